// The gateway simulator: plays a gateway's side of the link on loopback addresses (or in
// a network namespace a test made), for the link's tests and for trying the wizard by
// hand. It is written on POSIX, the C++ library and OpenSSL only and shares no code with
// the program, so a misreading of the protocol cannot hide on both sides at once.
//
// One thread runs its own poll(2) loop. Behaviour comes from a Config that the test may
// change while it runs (Configure); it never waits in wall-clock time: what it does is
// driven by what arrives and by the test's commands. A journal records what it saw.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PingResponder.h"

namespace gwsim {

enum class ListenMode {
    Accept,   // accept connections and serve them
    Refuse,   // the port is taken but nothing listens: connections are refused
    Silent,   // the kernel completes connections and nothing ever answers or reads
};

enum class StreamMode {
    Sink,             // read and drop
    Echo,             // send every byte back
    SendThenFinish,   // send sendBytes bytes on accept, then finish the sending side
    ResetAfter,       // reset the connection once resetAfterBytes have arrived
    Gateway,          // the gateway's side of the management protocol (handshake, records)
};

// Which suite the gateway answers with.
enum class SuitePolicy {
    FirstKnown,   // the first offered block whose suite it knows
    Older,        // the older suite, when offered
    NotOffered,   // a suite nobody offered (a fault)
};

// A fault put on one record the gateway sends.
enum class RecordFault {
    None,
    BadMac,
    RepeatSequence,   // the previous record's sequence number again
    SkipSequence,     // one number left out
    LengthBelow4,     // a head claiming 3 bytes
    LengthAbove4096,  // a head claiming 5000 bytes
    Ignorable,        // type 0x8000 with an arbitrary sequence number
    UnknownType,      // type 7, top bit clear
    ResetMidRecord,   // half the record, then a reset
};

struct Config {
    std::vector<std::string> addresses{"127.0.0.1"};
    uint16_t port = 0;   // 0: an ephemeral port, the same on every address
    ListenMode listen = ListenMode::Accept;
    StreamMode stream = StreamMode::Sink;
    size_t sendBytes = 0;
    size_t resetAfterBytes = 0;
    bool finishWhenPeerFinishes = true;   // finish our side (and close) after the peer's
    bool oneByteAtATime = false;          // every send carries one byte
    // Received bytes kept per connection for queries; so are, up to the same amount per
    // connection, the payloads of data records and of an upload's data messages in the journal.
    size_t keepBytes = 1 << 20;

    // Gateway mode.
    std::string encKey{};                        // long-term keys shared with the opener
    std::string macKey{};
    SuitePolicy suitePolicy = SuitePolicy::FirstKnown;
    std::string headerText = "MaxPacketSize: 4096\r";   // the header record's payload
    bool echoRecords = true;                     // send every data payload back
    bool badAnswerMac = false;                   // spoil the MAC of the answer key block
    bool reflectKeyBlock = false;                // answer with the opener's own block
    // Channels over the records (instead of echoing raw payloads).
    bool channels = false;
    uint8_t dataFlags = 0;                       // flags byte of the data messages it sends
    // Drop mode: after this many channel messages (or a "DROP" command, or the answer to the
    // command dropAfterCommand names), finish (or reset) the connection; then the next
    // downAttempts connections (-1: until ReleaseDown) are reset at once or left silent.
    size_t dropAfterMessages = 0;
    std::string dropAfterCommand{};   // a command word ("BIDIROK"), case ignored; empty: none
    bool dropReset = false;
    bool downSilent = true;
    int downAttempts = 0;
    // The command interpreter over the channels (DOWNLOAD, UPLOAD, GETOSVER, restarts, ...).
    bool commands = false;
    std::map<std::string, std::string> files{};   // what DOWNLOAD serves, by name
    std::set<std::string> refuseDownloads{};      // names DOWNLOAD answers with "-Access denied"
    enum class DownloadMode { Len, Chunked, LenZero, LenNoDigits, MoreThanAnnounced, EOutsideChunked } downloadMode =
        DownloadMode::Len;
    size_t chunkSize = 1000;
    std::string uploadAnswer = "+";     // to "UPLOAD ..." and "NEWBOOTSECTOR PC"
    std::string uploadVerdict = "+";    // after the last byte
    size_t refuseUploadAfter = 0;       // non-zero: "-Disk full" once this many bytes arrived
    bool keepUploads = true;            // keep what arrives for Uploaded() (a benchmark need not)
    std::string osVersionReply = "+OSTYPE:Fwloader;OSVER:1A2B";
    bool restartAnswers = true;         // restartAnswer to a restart command (else silence)
    std::string restartAnswer = "+";    // a "-" answer refuses: no restart, the connection stays
    bool restartDrops = true;           // the connection drops after a restart command
    std::string bidirReply = "+";
    std::string newCfgInfoReply = "+";
    std::string cfgLogReply = "++str Configuration loaded.";
    // Command words ("UPLOAD", "GETOSVER", "CFGLOG", ...; case ignored) that are read and
    // journaled and never answered, nor acted on: a gateway that hangs on them.
    std::set<std::string> silentTo{};
    // After "CHANGEKEYS": which keys the handshake accepts.
    enum class KeyPolicy { NewOnly, Both, OldAfterFailures } keyPolicy = KeyPolicy::NewOnly;
    int oldAfterFailures = 3;
    // The status ping: a UDP responder on the same addresses and port.
    bool ping = false;
    PingConfig pingConfig{};
    // A restart command switches what the ping answers (an 8.x gateway coming back as 9.x).
    bool switchPingOnRestart = false;
    PingConfig pingAfterRestart{};
    // A gateway that goes away or hangs in the middle of a transfer. After this many data
    // bytes of an upload (received) or a download (sent), or of either (Any): vanish resets
    // every connection and refuses new ones from then on (a killed gateway); stall leaves
    // the connection open and moves no further byte of that transfer (an upload is no
    // longer read; a download sends nothing more, while commands such as "-Stop" are
    // still read).
    enum class Direction { Upload, Download, Any };
    size_t vanishAfterBytes = 0;   // 0: never
    Direction vanishDirection = Direction::Upload;
    size_t stallAfterBytes = 0;    // 0: never
    Direction stallDirection = Direction::Upload;
};

enum class EventKind {
    Connected,      // a connection was accepted (bytes: 0)
    Data,           // bytes arrived
    PeerFinished,   // the peer finished its sending side
    PeerReset,      // the peer reset the connection
    Finished,       // we finished our sending side
    Reset,          // we reset the connection
    Closed,         // we closed the connection after both sides finished
    Offered,        // the key-block list arrived (data: its bytes)
    Answered,       // the answer key block went out (data: the suite name)
    Record,         // a record was opened (type, seq, data: payload; bytes: its length)
    Header,         // the opener's header record (data: its text)
    Failed,         // the handshake or a record was refused (data: why); the connection is reset
    Channel,        // a channel message arrived (type: kind, seq: flags, channelId, data)
    Down,           // a connection attempt met the down phase of the drop mode
    Vanished,       // the gateway went away (bytes: data bytes of the transfer so far)
    Stalled,        // a transfer stopped moving (bytes: its data bytes so far)
    // The command interpreter's steps.
    Command,        // a command arrived on a channel (data: its text; upload data is not one)
    Uploaded,       // an upload arrived whole (data: its name; bytes: its size; seq: its index
                    // in Uploaded())
    Restarted,      // a restart command was obeyed (data: the command)
    Refused,        // a download, upload or restart was refused (data: the command and the answer)
};

struct Event {
    EventKind kind = EventKind::Connected;
    int connection = 0;    // numbered from 1 in accept order
    std::string address;   // the local address the connection came to
    size_t bytes = 0;
    uint16_t type = 0;
    uint32_t seq = 0;
    uint16_t channelId = 0;
    std::string data;
};

// A channel message: kind, flags, identifier, and for data the text and a zero byte.
std::string ChannelMessage(uint8_t kind, uint8_t flags, uint16_t id, const std::string& text = "", bool endMark = true);

// The byte at offset i of what SendThenFinish sends, so a receiver can check it.
inline uint8_t PatternByte(size_t i) { return static_cast<uint8_t>((i * 7 + (i >> 8)) & 0xFF); }

class Simulator {
public:
    explicit Simulator(Config config = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Binds every address and starts the loop; false with a reason on failure.
    bool Start(std::string* error = nullptr);
    void Stop();
    uint16_t Port() const { return port_; }

    Config GetConfig() const;
    // Changes the behaviour while running; new connections and the next events use it.
    void Configure(const std::function<void(Config&)>& change);

    // Commands to one connection, carried out by the loop.
    void Send(int connection, std::string bytes);
    void Finish(int connection);
    void Reset(int connection);
    // Gateway mode: seals and sends one record (with a fault, if any) once established.
    void SendRecord(int connection, uint16_t type, std::string payload, RecordFault fault = RecordFault::None);
    // The ping requests the UDP responder received.
    std::vector<PingRequest> PingRequests() const { return responder_.Requests(); }
    // The management keys handed out by the last "CHANGEKEYS" (empty before one).
    std::pair<std::string, std::string> NewKeys() const;
    // Files the command interpreter received (name, bytes), in order.
    std::vector<std::pair<std::string, std::string>> Uploaded() const;
    // Ends the down phase of the drop mode.
    void ReleaseDown();
    // Events of one kind, in order.
    std::vector<Event> EventsOf(EventKind kind) const;
    // One file of Uploaded() by its index (empty name when there is none).
    std::pair<std::string, std::string> UploadedAt(size_t index) const;
    // Called on the simulator's thread with every event as it is recorded (runs of data
    // come one by one), outside the simulator's lock. Set before Start.
    void SetObserver(std::function<void(const Event&)> observer) { observer_ = std::move(observer); }

    // Journal.
    std::vector<Event> Events() const;
    size_t Count(EventKind kind) const;
    uint64_t BytesReceived() const;
    std::string Received(int connection) const;
    // The most bytes ever queued on one connection waiting for the peer to take them: a
    // download is sealed as the peer reads it, so this stays small whatever the file size.
    size_t PeakQueued() const;
    // Blocks until the journal satisfies pred, or maxMs of real time passed (a guard for
    // broken tests only). True when it held.
    bool WaitFor(const std::function<bool(const Simulator&)>& pred, int maxMs = 20000) const;

private:
    struct Conn;
    struct Command {
        enum Kind { SendBytes, FinishSide, ResetConn, SealRecord } kind;
        int connection;
        std::string bytes;
        uint16_t type = 0;
        RecordFault fault = RecordFault::None;
    };

    void Loop();
    void Wake();
    std::shared_ptr<const Config> Snapshot() const;
    void PumpDownload(Conn& c);
    void Vanish(size_t bytes);
    void Stall(Conn& c, size_t bytes);
    void Record(EventKind kind, const Conn& c, size_t bytes);
    void Accept(int listener, const std::string& address);
    void ReadFrom(Conn& c);
    void WriteTo(Conn& c);
    void ResetConnection(Conn& c);
    void CloseConnection(Conn& c);
    void RunCommands();
    void AnswerPing(int fd);
    void GatewayInput(Conn& c, const Config& cfg);
    bool GatewayHandshake(Conn& c, const Config& cfg);
    void GatewaySend(Conn& c, uint16_t type, const std::string& payload, RecordFault fault);
    void ChannelInput(Conn& c, const Config& cfg, const std::string& payload);
    void Fail(Conn& c, const std::string& why);
    // Drop mode's drop of one connection; afterOut: once what is queued has gone.
    void Drop(Conn& c, const Config& cfg, bool afterOut);
    void RecordEvent(Event e);
    std::function<void(const Event&)> observer_;

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    Config config_;
    // What the loop reads: a copy made once per change, so the served files are not
    // copied on every turn of the loop.
    std::shared_ptr<const Config> snapshot_;
    std::vector<Event> events_;
    size_t peakQueued_ = 0;
    std::map<int, std::string> received_;
    uint64_t bytesReceived_ = 0;
    std::deque<Command> commands_;

    // Loop thread only.
    std::vector<std::pair<int, std::string>> listeners_;
    std::vector<int> udp_;
    PingResponder responder_;
    std::map<int, std::unique_ptr<Conn>> conns_;
    int nextConn_ = 1;
    size_t channelMessages_ = 0;
    std::vector<std::pair<std::string, std::string>> uploaded_;
    std::string newEnc_, newMac_;   // after "CHANGEKEYS"
    int newKeyFailures_ = 0;
    void CommandInput(Conn& c, const Config& cfg, uint16_t id, const std::string& text);
    int downLeft_ = 0;   // connections still to meet the down phase (-1: until released)

    int wakeFd_ = -1;
    bool stop_ = false;
    uint16_t port_ = 0;
    std::thread thread_;
};

}  // namespace gwsim
