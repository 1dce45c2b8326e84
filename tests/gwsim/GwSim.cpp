/*
 * Plays a gateway, or a plain TCP peer with chosen misbehaviour, on one background thread that
 * runs a poll loop. Bytes read from a connection pass through the handshake, then record opening,
 * channel messages and commands; answers are sealed into the connection's output buffer, which the
 * loop sends when the socket takes it. Other threads never touch a connection: they queue commands
 * or change the configuration under lock_ and wake the loop through an eventfd. What happens is
 * written to a journal of events, which callers read as copies or wait on.
 */
#include "GwSim.h"

#include "GwCrypto.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <strings.h>
#include <unistd.h>

namespace gwsim {

// State of one accepted connection, used by the loop thread and by Stop once that thread has
// ended. An fd of -1 marks it as closed; the object stays in conns_ until Loop erases it, so code
// further up the call stack can still test c.fd.
struct Simulator::Conn {
    int fd = -1;
    int id = 0;
    std::string address;
    std::string out;            // bytes waiting to be sent, from outPos on
    size_t outPos = 0;          // what went out is dropped in large steps, not per send
    size_t received = 0;
    size_t journaled = 0;         // payload bytes of records and upload data kept in the journal
    bool peerFinished = false;
    bool finishAfterOut = false;   // finish our side once `out` is empty
    bool finished = false;
    bool silent = false;
    bool resetAfterOut = false;   // reset once `out` has gone

    // Gateway mode.
    std::string in;               // bytes not yet read as a key block or record
    bool established = false;
    RecordKeys keys;
    // Both counters hold the last number used, so the first record in each direction carries 1.
    uint32_t sendSeq = 0;
    uint32_t recvSeq = 0;
    bool headerSeen = false;
    // Command interpreter: an upload being received on a channel.
    bool receiving = false;
    uint16_t uploadChannel = 0;
    std::string uploadName;
    size_t uploadSize = 0;
    std::string uploadBytes;
    size_t uploadDone = 0;
    bool uploadRefused = false;
    bool stalled = false;         // an upload that is no longer read
    // A download being served: sealed as the peer takes it, so the time is linear in the
    // size and nothing waits for the whole file to be sealed.
    std::shared_ptr<const Config> dlConfig;   // keeps the served body alive
    const std::string* dlBody = nullptr;
    size_t dlPos = 0;
    uint16_t dlChannel = 0;
    bool dlStalled = false;

    size_t Pending() const { return out.size() - outPos; }
    // Cutting the buffer only when at least 1 MiB and half of it has gone keeps the copying
    // linear. With 3 MiB queued, nothing is cut at 1 MiB sent; at 1.5 MiB the front goes and 1.5
    // MiB moves down.
    void Consumed(size_t n) {
        outPos += n;
        if (outPos == out.size()) {
            out.clear();
            outPos = 0;
        } else if (outPos >= (1u << 20) && outPos * 2 >= out.size()) {
            out.erase(0, outPos);
            outPos = 0;
        }
    }
};

namespace {

Event MakeEvent(EventKind kind, int connection, const std::string& address, size_t bytes) {
    Event e;
    e.kind = kind;
    e.connection = connection;
    e.address = address;
    e.bytes = bytes;
    return e;
}

// The casts to uint8_t keep a byte of 0x80 or more from being sign-extended into the other half.
uint16_t Be16(const std::string& b, size_t at) {
    return uint16_t(uint8_t(b[at]) << 8 | uint8_t(b[at + 1]));
}

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// How far a download's sealing runs ahead of what the peer has taken.
constexpr size_t kDownloadAhead = 256 * 1024;

// Lingering for zero seconds makes close discard unsent data and send a reset instead of the
// normal finish.
void AbortiveClose(int fd) {
    linger lg{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    close(fd);
}

// Whether a command's first word (up to a blank or its end) is `word`, case ignored.
bool CommandWordIs(const std::string& text, const std::string& word) {
    // Without a blank, find gives npos and substr takes the whole text, so a command without
    // arguments is compared as it is.
    return strcasecmp(text.substr(0, text.find(' ')).c_str(), word.c_str()) == 0;
}

}  // namespace

// snapshot_ is built from config_, so config_ has to be declared before it in the class: members
// are initialised in the order of declaration.
Simulator::Simulator(Config config) : config_(std::move(config)), snapshot_(std::make_shared<const Config>(config_)) {}

Simulator::~Simulator() { Stop(); }

// Opens the sockets for each configured address and starts the loop thread last, because Loop uses
// listeners_, udp_ and wakeFd_ without a lock. On failure the reason goes to error, if one was
// given, and no thread is started.
bool Simulator::Start(std::string* error) {
    auto fail = [&](const std::string& why) {
        for (auto& l : listeners_) close(l.first);
        listeners_.clear();
        if (error) *error = why;
        return false;
    };
    Config cfg = GetConfig();
    uint16_t port = cfg.port;
    for (const std::string& address : cfg.addresses) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return fail(std::string("socket: ") + strerror(errno));
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
            close(fd);
            return fail("not an IPv4 address: " + address);
        }
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            std::string why = "bind " + address + ": " + strerror(errno);
            close(fd);
            return fail(why);
        }
        // With port 0 the system picks a port for the first address; the later addresses and the
        // UDP sockets then bind that same number, and port_ reports it.
        if (port == 0) {
            socklen_t len = sizeof a;
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
            port = ntohs(a.sin_port);
        }
        // A bound socket that does not listen answers every connection with a reset.
        if (cfg.listen != ListenMode::Refuse && listen(fd, 128) != 0) {
            std::string why = "listen " + address + ": " + strerror(errno);
            close(fd);
            return fail(why);
        }
        // Accept calls accept4 until it fails, so a blocking listener would hang the loop once its
        // backlog is empty.
        SetNonBlocking(fd);
        listeners_.emplace_back(fd, address);
        if (cfg.ping) {
            int u = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            a.sin_port = htons(port);
            if (u < 0 || bind(u, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                std::string why = "bind udp " + address + ": " + strerror(errno);
                if (u >= 0) close(u);
                return fail(why);
            }
            udp_.push_back(u);
        }
    }
    responder_.Configure(cfg.pingConfig);
    port_ = port;
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) return fail(std::string("eventfd: ") + strerror(errno));
    // Cleared here so that a simulator that was stopped can be started again.
    stop_ = false;
    thread_ = std::thread([this] { Loop(); });
    return true;
}

// The order matters: set the flag, wake the loop out of its endless poll, join, and only then
// close what the thread was using. A second call, such as the destructor's after an explicit one,
// finds the containers empty and wakeFd_ at -1.
void Simulator::Stop() {
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> g(lock_);
            stop_ = true;
        }
        Wake();
        thread_.join();
    }
    for (auto& c : conns_) close(c.second->fd);
    conns_.clear();
    for (auto& l : listeners_) close(l.first);
    listeners_.clear();
    for (int u : udp_) close(u);
    udp_.clear();
    if (wakeFd_ >= 0) close(wakeFd_);
    wakeFd_ = -1;
}

Config Simulator::GetConfig() const {
    std::lock_guard<std::mutex> g(lock_);
    return config_;
}

// Hands out the current configuration without copying it, which matters when it holds large files.
// The holder keeps seeing the version it took, even if Configure publishes a new one meanwhile.
std::shared_ptr<const Config> Simulator::Snapshot() const {
    std::lock_guard<std::mutex> g(lock_);
    return snapshot_;
}

// The callback runs with lock_ held, so it must not call methods of the simulator that take the
// lock. The change is published as a new snapshot, and the wake makes the loop look at it at once
// instead of at the next traffic.
void Simulator::Configure(const std::function<void(Config&)>& change) {
    {
        std::lock_guard<std::mutex> g(lock_);
        change(config_);
        snapshot_ = std::make_shared<const Config>(config_);
    }
    Wake();
}

size_t Simulator::PeakQueued() const {
    std::lock_guard<std::mutex> g(lock_);
    return peakQueued_;
}

// Only queues the bytes; RunCommands appends them unsealed to the connection's output on the loop
// thread. They are dropped if the connection is gone by then.
void Simulator::Send(int connection, std::string bytes) {
    {
        std::lock_guard<std::mutex> g(lock_);
        commands_.push_back(Command{Command::SendBytes, connection, std::move(bytes)});
    }
    Wake();
}

// The finish is carried out only after the output queued so far has been sent, so Send followed by
// Finish delivers the bytes first.
void Simulator::Finish(int connection) {
    {
        std::lock_guard<std::mutex> g(lock_);
        commands_.push_back(Command{Command::FinishSide, connection, {}});
    }
    Wake();
}

void Simulator::Reset(int connection) {
    {
        std::lock_guard<std::mutex> g(lock_);
        commands_.push_back(Command{Command::ResetConn, connection, {}});
    }
    Wake();
}

std::vector<Event> Simulator::Events() const {
    std::lock_guard<std::mutex> g(lock_);
    return events_;
}

size_t Simulator::Count(EventKind kind) const {
    std::lock_guard<std::mutex> g(lock_);
    size_t n = 0;
    for (const auto& e : events_) n += e.kind == kind;
    return n;
}

uint64_t Simulator::BytesReceived() const {
    std::lock_guard<std::mutex> g(lock_);
    return bytesReceived_;
}

std::string Simulator::Received(int connection) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = received_.find(connection);
    return it == received_.end() ? std::string() : it->second;
}

// The predicate runs without the lock because it calls methods such as Count, which take lock_
// themselves; the mutex is not recursive. It is asked again after each wake-up and once more when
// the time is up, so a late success still counts.
bool Simulator::WaitFor(const std::function<bool(const Simulator&)>& pred, int maxMs) const {
    auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    std::unique_lock<std::mutex> g(lock_);
    while (true) {
        g.unlock();
        bool ok = pred(*this);
        g.lock();
        if (ok) return true;
        if (changed_.wait_until(g, limit) == std::cv_status::timeout) {
            g.unlock();
            return pred(*this);
        }
    }
}

// The eventfd stays readable until Loop reads it, so a wake sent while the loop is busy ends its
// next poll at once. Several wakes before that read merge into one.
void Simulator::Wake() {
    if (wakeFd_ < 0) return;
    uint64_t one = 1;
    ssize_t n = write(wakeFd_, &one, sizeof one);
    (void)n;
}

void Simulator::RecordEvent(Event e) {
    // A copy only for an observer: record payloads can be large.
    std::optional<Event> observed;
    if (observer_) observed = e;
    {
        std::lock_guard<std::mutex> g(lock_);
        events_.push_back(std::move(e));
    }
    changed_.notify_all();
    // Called on the thread that recorded the event and outside the lock, so an observer may read
    // the journal through the locking methods. A slow observer holds up the whole loop.
    if (observed) observer_(*observed);
}

std::vector<Event> Simulator::EventsOf(EventKind kind) const {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<Event> out;
    for (const auto& e : events_)
        if (e.kind == kind) out.push_back(e);
    return out;
}

// Only queues the payload. Sealing needs the connection's keys and sequence number, which belong
// to the loop thread, so RunCommands does it, and it skips a connection whose handshake is not
// complete.
void Simulator::SendRecord(int connection, uint16_t type, std::string payload, RecordFault fault) {
    {
        std::lock_guard<std::mutex> g(lock_);
        Command cmd{Command::SealRecord, connection, std::move(payload)};
        cmd.type = type;
        cmd.fault = fault;
        commands_.push_back(std::move(cmd));
    }
    Wake();
}

// Layout: kind, flags, channel id with the high byte first, then the text. With the end mark, kind
// 0, id 5 and "hi" give 7 bytes: 0, flags, 0, 5, 'h', 'i', 0. Other kinds get no end mark.
std::string ChannelMessage(uint8_t kind, uint8_t flags, uint16_t id, const std::string& text, bool endMark) {
    std::string m;
    m.push_back(char(kind));
    m.push_back(char(flags));
    m.push_back(char(id >> 8));
    m.push_back(char(id));
    m += text;
    if (kind == 0 && endMark) m.push_back('\0');
    return m;
}

// Zero is the state in which Accept lets connections through, so this also ends an outage that was
// set to last without a count.
void Simulator::ReleaseDown() {
    {
        std::lock_guard<std::mutex> g(lock_);
        downLeft_ = 0;
    }
    Wake();
}

// Handles one channel message from a record of type 0. The message is journaled before it is acted
// on, so the journal shows the request ahead of its effects. Kind 1 is answered with kind 2 on the
// same id; kind 0 goes to CommandInput or, when commands are off, to the small set of words below.
void Simulator::ChannelInput(Conn& c, const Config& cfg, const std::string& p) {
    if (p.size() < 4) return;
    uint8_t kind = uint8_t(p[0]), flags = uint8_t(p[1]);
    uint16_t id = Be16(p, 2);
    Event e = MakeEvent(EventKind::Channel, c.id, c.address, p.size());
    e.type = kind;
    e.seq = flags;
    e.channelId = id;
    std::string text;
    // Drops the 4-byte head and the end mark: "ECHO hi" arrives as 12 bytes and gives 7
    // characters. A message of 5 bytes or fewer leaves the text empty.
    if (kind == 0 && p.size() > 4) text = p.substr(4, p.size() - 5);
    // An upload's data messages are journaled like the bytes received: up to keepBytes per
    // connection, so a large upload does not fill the journal with copies of itself.
    const bool uploadData = c.receiving && id == c.uploadChannel && !text.empty() && text[0] == 'D';
    if (kind == 0 && (!uploadData || c.journaled < cfg.keepBytes)) e.data = text;
    if (uploadData) c.journaled += text.size();
    RecordEvent(e);
    ++channelMessages_;
    if (kind == 1) {
        GatewaySend(c, 0, ChannelMessage(2, 0, id), RecordFault::None);
    } else if (kind == 0 && cfg.commands) {
        CommandInput(c, cfg, id, text);
        if (c.fd >= 0 && !cfg.dropAfterCommand.empty() && CommandWordIs(text, cfg.dropAfterCommand))
            Drop(c, cfg, true);   // after its answer
        return;
    } else if (kind == 0) {
        if (text.rfind("ECHO ", 0) == 0) {
            GatewaySend(c, 0, ChannelMessage(0, cfg.dataFlags, id, text.substr(5)), RecordFault::None);
        } else if (text == "CLOSE") {
            GatewaySend(c, 0, ChannelMessage(3, 0, id), RecordFault::None);
        } else if (text == "DROP") {
            Drop(c, cfg, false);
            return;
        }
    }
    // The counter belongs to the simulator, not to the connection, so messages from several
    // connections add up. It starts again from zero after a drop.
    if (cfg.dropAfterMessages && channelMessages_ >= cfg.dropAfterMessages) {
        channelMessages_ = 0;
        Drop(c, cfg, false);
    }
}

// Sets how many of the next connections are turned away and then ends this one. With dropReset off
// the queued output is sent and our side finished; with it on, the connection is reset, at once or
// after the output, as afterOut says. Callers must expect c.fd to be -1 afterwards.
void Simulator::Drop(Conn& c, const Config& cfg, bool afterOut) {
    {
        std::lock_guard<std::mutex> g(lock_);
        downLeft_ = cfg.downAttempts;
    }
    if (!cfg.dropReset)
        c.finishAfterOut = true;
    else if (afterOut)
        c.resetAfterOut = true;
    else
        ResetConnection(c);
}

std::pair<std::string, std::string> Simulator::NewKeys() const {
    std::lock_guard<std::mutex> g(lock_);
    return {newEnc_, newMac_};
}

std::vector<std::pair<std::string, std::string>> Simulator::Uploaded() const {
    std::lock_guard<std::mutex> g(lock_);
    return uploaded_;
}

// The index is the one carried in seq by the Uploaded event, so a test can fetch one upload
// without copying the others. An index out of range gives a pair of empty strings.
std::pair<std::string, std::string> Simulator::UploadedAt(size_t index) const {
    std::lock_guard<std::mutex> g(lock_);
    return index < uploaded_.size() ? uploaded_[index] : std::pair<std::string, std::string>();
}

namespace {

bool EqualNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Whether a fault set for `fault` applies to a transfer in direction `transfer`.
bool Covers(Config::Direction fault, Config::Direction transfer) {
    return fault == Config::Direction::Any || fault == transfer;
}

}  // namespace

// Answers one line of the command interpreter. Data and stop messages of a running upload are
// taken first, then the words to be met with silence, then the commands in turn. Text that matches
// none of them is journaled but gets no answer.
void Simulator::CommandInput(Conn& c, const Config& cfg, uint16_t id, const std::string& text) {
    auto reply = [&](const std::string& t) { GatewaySend(c, 0, ChannelMessage(0, cfg.dataFlags, id, t), RecordFault::None); };
    auto note = [&](EventKind kind, const std::string& data, size_t bytes = 0) {
        Event e = MakeEvent(kind, c.id, c.address, bytes);
        e.channelId = id;
        e.data = data;
        RecordEvent(e);
    };
    auto refuse = [&](const std::string& answer) {
        note(EventKind::Refused, text + ": " + answer);
        reply(answer);
    };
    const bool uploadData = c.receiving && id == c.uploadChannel && !text.empty() && text[0] == 'D';
    if (!uploadData) note(EventKind::Command, text);
    if (c.receiving && id == c.uploadChannel) {
        if (text == "-STOP" || text == "-Stop") {
            c.receiving = false;
            return;
        }
        if (!text.empty() && text[0] == 'D') {
            // The leading 'D' marks the message as data and is not counted. The checks below run
            // in order of severity: vanish, stall, refuse, complete; the first that applies ends
            // the handling of this message.
            c.uploadDone += text.size() - 1;
            if (cfg.keepUploads) c.uploadBytes.append(text, 1, std::string::npos);
            if (cfg.vanishAfterBytes && Covers(cfg.vanishDirection, Config::Direction::Upload) &&
                c.uploadDone >= cfg.vanishAfterBytes) {
                Vanish(c.uploadDone);
                return;
            }
            if (cfg.stallAfterBytes && Covers(cfg.stallDirection, Config::Direction::Upload) &&
                c.uploadDone >= cfg.stallAfterBytes) {
                // Stops ReadFrom and takes this socket out of the poll for reading, so the peer's
                // data backs up until its sends no longer get through.
                c.stalled = true;
                Stall(c, c.uploadDone);
                return;
            }
            // The refusal is sent once. Later data still arrives and is counted, but it brings
            // neither a second refusal nor the final verdict.
            if (cfg.refuseUploadAfter && !c.uploadRefused && c.uploadDone >= cfg.refuseUploadAfter) {
                c.uploadRefused = true;
                note(EventKind::Refused, "UPLOAD " + c.uploadName + ": -Disk full", c.uploadDone);
                reply("-Disk full");
                return;
            }
            // Completion is tested only when a data message arrives. For an upload announced with
            // no length, such as NEWBOOTSECTOR PC, the size is 0 and the first data message
            // completes it.
            if (c.uploadDone >= c.uploadSize && !c.uploadRefused) {
                c.receiving = false;
                size_t index = 0;
                {
                    std::lock_guard<std::mutex> g(lock_);
                    // Taken under the same lock as the insertion, so the index in the event names
                    // exactly this entry.
                    index = uploaded_.size();
                    uploaded_.emplace_back(c.uploadName, std::move(c.uploadBytes));
                    c.uploadBytes.clear();
                }
                Event e = MakeEvent(EventKind::Uploaded, c.id, c.address, c.uploadDone);
                e.channelId = id;
                e.seq = static_cast<uint32_t>(index);
                e.data = c.uploadName;
                RecordEvent(e);
                reply(cfg.uploadVerdict);
            }
            return;
        }
    }
    // The command is already in the journal at this point, so a test can see that it arrived
    // although no answer follows.
    for (const std::string& word : cfg.silentTo)
        if (CommandWordIs(text, word)) return;
    if (text.rfind("DOWNLOAD ", 0) == 0) {
        auto it = cfg.files.find(text.substr(9));
        if (it == cfg.files.end()) {
            refuse("-No such file");
            return;
        }
        if (cfg.refuseDownloads.count(it->first)) {
            refuse("-Access denied");
            return;
        }
        const std::string& body = it->second;
        using Mode = Config::DownloadMode;
        // The first two modes end the exchange with their malformed or empty announcement. Chunked
        // gives no length; the other modes announce the true size, so the extra byte that
        // PumpDownload adds for MoreThanAnnounced really exceeds it.
        switch (cfg.downloadMode) {
            case Mode::LenZero: reply("++DATA LEN 0"); return;
            case Mode::LenNoDigits: reply("++DATA LEN x"); return;
            case Mode::Chunked: reply("++DATA CHUNKED"); break;
            default: reply("++DATA LEN " + std::to_string(body.size())); break;
        }
        c.dlConfig = Snapshot();
        c.dlBody = &c.dlConfig->files.at(it->first);
        c.dlPos = 0;
        c.dlChannel = id;
        c.dlStalled = false;
        PumpDownload(c);
        return;
    }
    if (text.rfind("UPLOAD ", 0) == 0 || text == "NEWBOOTSECTOR PC") {
        size_t len = 0;
        std::string name = "BOOTSECTOR";
        if (text[0] == 'U') {
            size_t at = text.find(" LEN ");
            name = text.substr(7, at == std::string::npos ? std::string::npos : at - 7);
            if (at != std::string::npos) len = std::strtoul(text.c_str() + at + 5, nullptr, 10);
        }
        reply(cfg.uploadAnswer);
        // Data is accepted only after a positive answer. After any other answer the channel stays
        // in command mode and a 'D' message is treated as an ordinary command.
        if (!cfg.uploadAnswer.empty() && cfg.uploadAnswer[0] == '+') {
            c.receiving = true;
            c.uploadChannel = id;
            c.uploadName = name;
            c.uploadSize = len;
            c.uploadBytes.clear();
            c.uploadDone = 0;
            // Room for what the line announced (up to the program's own file limit), so a
            // large upload is not copied again each time the string grows.
            if (cfg.keepUploads) c.uploadBytes.reserve(std::min(len, size_t(256) << 20));
            c.uploadRefused = false;
        }
        return;
    }
    if (text.rfind("CHANGEKEYS ", 0) == 0) {
        std::string keys[4];
        for (auto& k : keys) k = RandomBytes(16);
        std::string record = "++VAR fwekey \"\" bin -1, fwhkey \"\" bin -1, pingekey \"\" bin -1, pinghkey \"\" bin -1";
        record.push_back('\0');
        record.push_back('I');
        // Each value follows as a NUL, its length of 16 and the key bytes. Only the first two keys
        // are kept, for later handshakes; the other two exist just in this reply.
        for (auto& k : keys) {
            record.push_back('\0');
            record.push_back(char(16));
            record += k;
        }
        {
            std::lock_guard<std::mutex> g(lock_);
            newEnc_ = keys[0];
            newMac_ = keys[1];
            // The failures counted so far concern the earlier keys; starting from zero makes
            // OldAfterFailures count attempts made after this change.
            newKeyFailures_ = 0;
        }
        reply(record);
        return;
    }
    if (text == "NEWKEYSOK") {
        reply("+");
        return;
    }
    if (text == "GETOSVER") {
        reply(cfg.osVersionReply);
        return;
    }
    static const char* kRestarts[] = {"Shutdown Reboot 1", "Shutdown Restart 1", "Shutdown Reconfigure 1",
                                      "SHUTDOWN RESTART 1", "SHUTDOWN RECONFIGURE", "SHUTDOWN REBOOT", "Shutdown Reboot"};
    for (const char* r : kRestarts)
        if (text == r) {
            // A negative answer means that the restart does not take place: it is journaled as
            // refused, and the connection and the ping settings stay as they are.
            if (cfg.restartAnswers && !cfg.restartAnswer.empty() && cfg.restartAnswer[0] == '-') {
                refuse(cfg.restartAnswer);
                return;
            }
            note(EventKind::Restarted, text);
            if (cfg.restartAnswers) reply(cfg.restartAnswer);
            if (cfg.switchPingOnRestart) responder_.Configure(cfg.pingAfterRestart);
            if (!cfg.restartDrops) return;
            {
                std::lock_guard<std::mutex> g(lock_);
                downLeft_ = cfg.downAttempts;
            }
            c.finishAfterOut = true;
            return;
        }
    if (EqualNoCase(text, "BIDIROK")) {
        reply(cfg.bidirReply);
        return;
    }
    if (EqualNoCase(text, "NEWCFGINFO")) {
        reply(cfg.newCfgInfoReply);
        return;
    }
    if (EqualNoCase(text, "CFGLOG")) {
        reply(cfg.cfgLogReply);
        return;
    }
}

// Seals the next pieces of a download while less than kDownloadAhead is waiting. CommandInput
// starts it and WriteTo calls it again as the peer takes data. It works from the configuration
// held since the start of the download, so a later Configure does not change the file or the
// faults halfway.
void Simulator::PumpDownload(Conn& c) {
    if (!c.dlBody) return;
    const Config& cfg = *c.dlConfig;
    using Mode = Config::DownloadMode;
    const std::string& body = *c.dlBody;
    const size_t step = cfg.chunkSize ? cfg.chunkSize : 1;
    auto reply = [&](const std::string& t) {
        GatewaySend(c, 0, ChannelMessage(0, cfg.dataFlags, c.dlChannel, t), RecordFault::None);
    };
    while (c.fd >= 0 && !c.dlStalled && c.Pending() < kDownloadAhead && c.dlPos < body.size()) {
        size_t n = std::min(step, body.size() - c.dlPos);
        if (cfg.vanishAfterBytes && Covers(cfg.vanishDirection, Config::Direction::Download)) {
            if (c.dlPos >= cfg.vanishAfterBytes) {
                Vanish(c.dlPos);
                return;
            }
            // Cuts the piece so that the fault hits at the exact byte: with steps of 1000 and a
            // limit of 2500 the pieces are 1000, 1000 and 500, and the next pass vanishes. A body
            // no longer than the limit ends normally, because the loop stops first.
            n = std::min(n, cfg.vanishAfterBytes - c.dlPos);
        }
        if (cfg.stallAfterBytes && Covers(cfg.stallDirection, Config::Direction::Download)) {
            if (c.dlPos >= cfg.stallAfterBytes) {
                c.dlStalled = true;
                Stall(c, c.dlPos);
                return;
            }
            n = std::min(n, cfg.stallAfterBytes - c.dlPos);
        }
        reply("D" + body.substr(c.dlPos, n));
        c.dlPos += n;
    }
    // Leaving the loop because enough output is waiting is not the end: dlBody stays set and the
    // next call goes on from dlPos.
    if (c.fd < 0 || c.dlStalled || c.dlPos < body.size()) return;
    // The whole body went out: the trailer of the mode, then the download is over.
    if (cfg.downloadMode == Mode::MoreThanAnnounced) reply("Dx");
    if (cfg.downloadMode == Mode::Chunked || cfg.downloadMode == Mode::EOutsideChunked) reply("E");
    c.dlBody = nullptr;
    c.dlConfig.reset();
}

// Resets the open connections and closes the listeners, as if the host had gone. The entries stay
// in conns_ because callers still hold a reference to one of them or are iterating over the map;
// Loop removes them later.
void Simulator::Vanish(size_t bytes) {
    for (auto& item : conns_) {
        Conn& other = *item.second;
        if (other.fd >= 0) ResetConnection(other);
    }
    for (auto& l : listeners_) close(l.first);
    listeners_.clear();
    RecordEvent(MakeEvent(EventKind::Vanished, 0, std::string(), bytes));
}

void Simulator::Stall(Conn& c, size_t bytes) { Record(EventKind::Stalled, c, bytes); }

// The reason is journaled before the reset, so the journal shows Failed and then Reset. The caller
// must return without using the socket again.
void Simulator::Fail(Conn& c, const std::string& why) {
    Event e = MakeEvent(EventKind::Failed, c.id, c.address, 0);
    e.data = why;
    RecordEvent(e);
    ResetConnection(c);
}


bool Simulator::GatewayHandshake(Conn& c, const Config& cfg) {
    size_t pos = 0;
    int blocks = 0;
    size_t chosenAt = 0;
    const Suite* chosen = nullptr;
    while (true) {
        if (c.in.size() < pos + 2) return false;   // more to come
        size_t n = Be16(c.in, pos);
        if (n == 0) {
            pos += 2;
            break;
        }
        if (n < 16 || n > 1024) {
            Fail(c, "key block length");
            return false;
        }
        if (c.in.size() < pos + n) return false;
        if (++blocks > 20) {
            Fail(c, "more than 20 key blocks");
            return false;
        }
        size_t zero = c.in.find('\0', pos + 2);
        if (zero != std::string::npos && zero < pos + n) {
            const Suite* suite = FindSuite(c.in.substr(pos + 2, zero - pos - 2));
            // The first acceptable block in the opener's order wins. Under the Older policy a
            // block of the HMAC suite is passed over even if it comes first.
            bool wanted = suite && (cfg.suitePolicy != SuitePolicy::Older || suite->mac == MacKind::Older);
            if (wanted && !chosen) {
                chosen = suite;
                chosenAt = pos;
            }
        }
        pos += n;
    }
    // The opener has to wait for the answer before it sends records, so bytes after the terminator
    // are an error here and not the start of a record.
    if (pos != c.in.size()) {
        Fail(c, "the list does not end where the bytes end");
        return false;
    }
    if (!chosen) {
        Fail(c, "no known suite offered");
        return false;
    }
    {
        Event e = MakeEvent(EventKind::Offered, c.id, c.address, pos);
        e.data = c.in.substr(0, pos);
        RecordEvent(e);
    }
    size_t blockLen = Be16(c.in, chosenAt);
    const auto* block = reinterpret_cast<const uint8_t*>(c.in.data()) + chosenAt;
    Bytes oEnc, oMac;
    // The long-term keys to try: after a key change as the policy says.
    std::vector<std::pair<std::string, std::string>> candidates;
    {
        std::lock_guard<std::mutex> g(lock_);
        bool changed = !newEnc_.empty();
        // With a limit of 2, two failed handshakes after a key change bring the configured keys
        // back in place of the new ones. Under Both, the new pair is tried first and the
        // configured pair second.
        bool oldAgain = cfg.keyPolicy == Config::KeyPolicy::OldAfterFailures && newKeyFailures_ >= cfg.oldAfterFailures;
        if (changed && !oldAgain) candidates.emplace_back(newEnc_, newMac_);
        if (!changed || oldAgain || cfg.keyPolicy == Config::KeyPolicy::Both) candidates.emplace_back(cfg.encKey, cfg.macKey);
    }
    std::string ltEnc, ltMac;
    for (const auto& k : candidates)
        if (OpenKeyBlock(block, blockLen, *chosen, k.first, k.second, &oEnc, &oMac)) {
            ltEnc = k.first;
            ltMac = k.second;
            break;
        }
    if (ltEnc.empty()) {
        {
            std::lock_guard<std::mutex> g(lock_);
            ++newKeyFailures_;
        }
        Fail(c, "offered block does not open");
        return false;
    }
    std::string name = chosen->name;
    MacKind kind = chosen->mac;
    // Names a suite that is not in the table, and so one FindSuite would not know, while the block
    // itself is well formed and sealed with HMAC.
    if (cfg.suitePolicy == SuitePolicy::NotOffered) {
        name = "cast-128-cbc-sha1-128-128-3";
        kind = MacKind::Hmac;
    }
    Bytes aEnc = RandomBytes(16), aMac = RandomBytes(16);
    Bytes answer;
    if (cfg.reflectKeyBlock) {
        answer = c.in.substr(chosenAt, blockLen);
        // Both halves are then the opener's own, which gives the keys that a peer accepting its
        // reflected block would derive.
        aEnc = oEnc;
        aMac = oMac;
    } else {
        answer = SealKeyBlock(name, kind, ltEnc, ltMac, aEnc, aMac, cfg.badAnswerMac);
    }
    c.keys = DeriveKeys(kind, aEnc, aMac, oEnc, oMac);
    c.in.erase(0, pos);
    c.established = true;
    {
        Event e = MakeEvent(EventKind::Answered, c.id, c.address, answer.size());
        e.data = name;
        RecordEvent(e);
    }
    // The answer goes out unsealed and must precede the header record, which is the first one
    // sealed under the new keys and carries sequence number 1.
    c.out += answer;
    GatewaySend(c, 1, cfg.headerText, RecordFault::None);
    return true;
}

// Seals one record into the output buffer, with the asked fault built in. The sequence number
// normally moves on by one; SkipSequence moves it by two and later records continue from there,
// while RepeatSequence and Ignorable leave it alone, so a correct record can follow them.
void Simulator::GatewaySend(Conn& c, uint16_t type, const std::string& payload, RecordFault fault) {
    uint32_t seq = c.sendSeq + 1;
    Bytes record;
    switch (fault) {
        case RecordFault::RepeatSequence: seq = c.sendSeq; break;
        case RecordFault::SkipSequence: seq = c.sendSeq + 2; break;
        case RecordFault::Ignorable:
            type = 0x8000;
            seq = 999;
            break;
        case RecordFault::UnknownType: type = 7; break;
        default: break;
    }
    if (fault == RecordFault::LengthBelow4) {
        // Just a head whose length field says 3. The other form says 0x1388, which is 5000,
        // followed by 60 filler bytes. Neither is sealed, as the peer is to judge the length
        // first.
        record = std::string("\0\0\0\3", 4);
    } else if (fault == RecordFault::LengthAbove4096) {
        record = std::string("\0\0\x13\x88", 4) + std::string(60, 'z');
    } else {
        record = SealRecord(c.keys, type, seq, payload, fault == RecordFault::BadMac);
        if (fault != RecordFault::Ignorable && fault != RecordFault::RepeatSequence) c.sendSeq = seq;
    }
    if (fault == RecordFault::ResetMidRecord) {
        // Half a record is queued and the reset waits until it has been sent, so the peer sees the
        // start of a record and then the break.
        record.resize(record.size() / 2);
        c.resetAfterOut = true;
    }
    c.out += record;
}

// Consumes whole records from c.in; a partial one stays for the next read. Handling a record can
// close the connection, so c.fd is tested before each further record and before the buffer is cut.
void Simulator::GatewayInput(Conn& c, const Config& cfg) {
    if (!c.established && !GatewayHandshake(c, cfg)) return;
    // Records are taken from an offset and the buffer is cut once: cutting each record off
    // its front moved the rest of the buffer once per record.
    size_t pos = 0;
    while (c.fd >= 0 && c.in.size() - pos >= 4) {
        size_t len = Be16(c.in, pos + 2);
        if (len < 4 || len > 4096) return Fail(c, "record length");
        if (c.in.size() - pos < len) break;
        Bytes raw = c.in.substr(pos, len);
        pos += len;
        uint16_t type = 0;
        uint32_t seq = 0;
        Bytes payload;
        if (!OpenRecord(c.keys, raw, &type, &seq, &payload)) return Fail(c, "record does not open");
        // Records with the top bit of the type set are outside the numbering: their sequence
        // number is neither checked nor remembered. They are still journaled.
        if (!(type & 0x8000)) {
            if (seq != c.recvSeq + 1) return Fail(c, "sequence number");
            c.recvSeq = seq;
        }
        Event e = MakeEvent(EventKind::Record, c.id, c.address, len);
        e.type = type;
        e.seq = seq;
        if (type != 0 || c.journaled < cfg.keepBytes) e.data = payload;
        if (type == 0) c.journaled += payload.size();
        RecordEvent(e);
        if (type == 1 && !c.headerSeen) {
            c.headerSeen = true;
            Event h = MakeEvent(EventKind::Header, c.id, c.address, payload.size());
            h.data = payload;
            RecordEvent(h);
        }
        if (type == 0 && !payload.empty() && cfg.channels) {
            ChannelInput(c, cfg, payload);
        } else if (type == 0 && !payload.empty() && cfg.echoRecords) {
            GatewaySend(c, 0, payload, RecordFault::None);
        }
    }
    if (c.fd >= 0) c.in.erase(0, pos);
}

// Merging applies only when the newest entry is data of the same connection, so the order relative
// to other events is kept. The observer is still told of each piece separately, outside the lock.
void Simulator::Record(EventKind kind, const Conn& c, size_t bytes) {
    {
        std::lock_guard<std::mutex> g(lock_);
        // Runs of data merge into one entry, so a long transfer keeps a short journal.
        if (kind == EventKind::Data && !events_.empty() && events_.back().kind == EventKind::Data &&
            events_.back().connection == c.id)
            events_.back().bytes += bytes;
        else
            events_.push_back(MakeEvent(kind, c.id, c.address, bytes));
    }
    changed_.notify_all();
    if (observer_) observer_(MakeEvent(kind, c.id, c.address, bytes));
}

// Takes connections until the backlog is empty, reading the configuration afresh for each one. The
// connection is journaled as Connected even if an outage then turns it away.
void Simulator::Accept(int listener, const std::string& address) {
    while (true) {
        int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        const std::shared_ptr<const Config> snap = Snapshot();
        const Config& cfg = *snap;
        auto c = std::make_unique<Conn>();
        c->fd = fd;
        c->id = nextConn_++;
        c->address = address;
        c->silent = cfg.listen == ListenMode::Silent;
        Record(EventKind::Connected, *c, 0);
        bool down = false;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (downLeft_ != 0) {
                down = true;
                // A positive count is used up by one per connection; a negative one never changes
                // here and lasts until ReleaseDown.
                if (downLeft_ > 0) --downLeft_;
            }
        }
        if (down) {
            Record(EventKind::Down, *c, 0);
            if (cfg.downSilent) {
                // The connection stays open but Loop neither reads nor writes it, so the peer gets
                // no sign that anything is wrong.
                c->silent = true;
            } else {
                AbortiveClose(fd);
                continue;
            }
        }
        if (!c->silent && cfg.stream == StreamMode::SendThenFinish) {
            c->out.reserve(cfg.sendBytes);
            for (size_t i = 0; i < cfg.sendBytes; ++i) c->out.push_back(static_cast<char>(PatternByte(i)));
            c->finishAfterOut = true;
        }
        conns_[c->id] = std::move(c);
    }
}

void Simulator::ResetConnection(Conn& c) {
    AbortiveClose(c.fd);
    c.fd = -1;
    Record(EventKind::Reset, c, 0);
}

void Simulator::CloseConnection(Conn& c) {
    close(c.fd);
    c.fd = -1;
    Record(EventKind::Closed, c, 0);
}

// Reads until the socket is empty, the peer has finished or reset, or handling the data has closed
// or stalled the connection. Each piece is counted and journaled before it is interpreted.
void Simulator::ReadFrom(Conn& c) {
    const std::shared_ptr<const Config> snap = Snapshot();
    const Config& cfg = *snap;
    char buf[65536];
    while (c.fd >= 0 && !c.peerFinished && !c.stalled) {
        ssize_t n = recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) {
            size_t take = static_cast<size_t>(n);
            // Counts only up to the limit: with a limit of 100, 60 already received and 70 read,
            // 40 are taken, the total is exactly 100 and the reset follows below.
            if (cfg.stream == StreamMode::ResetAfter && c.received + take > cfg.resetAfterBytes)
                take = cfg.resetAfterBytes - c.received;
            c.received += take;
            {
                std::lock_guard<std::mutex> g(lock_);
                bytesReceived_ += take;
                std::string& kept = received_[c.id];
                if (kept.size() < cfg.keepBytes) kept.append(buf, std::min(take, cfg.keepBytes - kept.size()));
            }
            if (take) Record(EventKind::Data, c, take);
            if (cfg.stream == StreamMode::Echo) c.out.append(buf, take);
            if (cfg.stream == StreamMode::Gateway) {
                c.in.append(buf, take);
                GatewayInput(c, cfg);
                if (c.fd < 0) return;
            }
            if (cfg.stream == StreamMode::ResetAfter && c.received >= cfg.resetAfterBytes) {
                ResetConnection(c);
                return;
            }
            continue;
        }
        if (n == 0) {
            c.peerFinished = true;
            Record(EventKind::PeerFinished, c, 0);
            if (cfg.finishWhenPeerFinishes) c.finishAfterOut = true;
            return;
        }
        // Neither case is a failure: poll reports the socket again while data is waiting. Other
        // errors count as a reset by the peer.
        if (errno == EAGAIN || errno == EINTR) return;
        Record(EventKind::PeerReset, c, 0);
        close(c.fd);
        c.fd = -1;
        return;
    }
}

// Sends queued output and, once it is empty, carries out the pending reset or finish. The download
// is refilled inside the loop, so a fast peer is served without going back to poll for each piece.
void Simulator::WriteTo(Conn& c) {
    const std::shared_ptr<const Config> snap = Snapshot();
    const Config& cfg = *snap;
    size_t sent = 0;
    // A bounded turn: the loop comes back to its stop flag and the other connections.
    while (c.fd >= 0 && sent < (4u << 20)) {
        PumpDownload(c);
        if (c.fd < 0 || c.Pending() == 0) break;
        {
            std::lock_guard<std::mutex> g(lock_);
            peakQueued_ = std::max(peakQueued_, c.Pending());
        }
        size_t len = cfg.oneByteAtATime ? 1 : c.Pending();
        ssize_t n = send(c.fd, c.out.data() + c.outPos, len, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno != EAGAIN && errno != EINTR) {
                Record(EventKind::PeerReset, c, 0);
                close(c.fd);
                c.fd = -1;
            }
            return;
        }
        c.Consumed(static_cast<size_t>(n));
        sent += static_cast<size_t>(n);
        // One byte per turn of the loop: the peer sees them arrive apart.
        if (cfg.oneByteAtATime) return;
    }
    // Tested before the finish, so a connection with both flags set is reset. The finish closes
    // only the sending side; the socket is closed when the peer has finished as well.
    if (c.fd >= 0 && c.Pending() == 0 && c.resetAfterOut) {
        ResetConnection(c);
        return;
    }
    if (c.fd >= 0 && c.Pending() == 0 && c.finishAfterOut && !c.finished) {
        shutdown(c.fd, SHUT_WR);
        c.finished = true;
        Record(EventKind::Finished, c, 0);
    }
    if (c.fd >= 0 && c.finished && c.peerFinished) CloseConnection(c);
}

void Simulator::AnswerPing(int fd) {
    char buf[2048];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    // One datagram is taken per turn; poll reports the socket again if more are waiting. An empty
    // answer from the responder means that the ping is left unanswered.
    if (n <= 0) return;
    std::string reply = responder_.Answer(std::string(buf, size_t(n)));
    if (!reply.empty()) sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
}

void Simulator::RunCommands() {
    std::deque<Command> commands;
    {
        std::lock_guard<std::mutex> g(lock_);
        // The queue is taken over in one step so that the lock is free while the commands run:
        // ResetConnection takes lock_ itself to write its event and would deadlock otherwise.
        commands.swap(commands_);
    }
    for (Command& cmd : commands) {
        auto it = conns_.find(cmd.connection);
        if (it == conns_.end() || it->second->fd < 0) continue;
        Conn& c = *it->second;
        switch (cmd.kind) {
            case Command::SendBytes: c.out += cmd.bytes; break;
            case Command::FinishSide: c.finishAfterOut = true; break;
            case Command::ResetConn: ResetConnection(c); break;
            case Command::SealRecord:
                if (c.established) GatewaySend(c, cmd.type, cmd.bytes, cmd.fault);
                break;
        }
    }
}

// Each turn runs the queued commands, writes what is pending, rebuilds the poll set and then
// serves what poll reports. Commands come before the writes, so bytes queued by Send can leave in
// the same turn.
void Simulator::Loop() {
    std::vector<pollfd> fds;
    std::vector<int> owners;   // 0: wake fd, <0: listener -(index+1), >0: connection id
    while (true) {
        {
            std::lock_guard<std::mutex> g(lock_);
            if (stop_) break;
        }
        RunCommands();
        for (auto it = conns_.begin(); it != conns_.end();) {
            Conn& c = *it->second;
            if (c.fd >= 0 && !c.silent) WriteTo(c);
            // The one place where the running loop removes connections. No reference to a
            // connection is held here, so erasing cannot pull the object from under a caller.
            it = c.fd < 0 ? conns_.erase(it) : std::next(it);
        }
        fds.clear();
        owners.clear();
        fds.push_back(pollfd{wakeFd_, POLLIN, 0});
        owners.push_back(0);
        // A socket that is bound but not listening reports a hang-up at once, and polling it would
        // make the loop spin.
        if (Snapshot()->listen != ListenMode::Refuse)
            for (size_t i = 0; i < listeners_.size(); ++i) {
                fds.push_back(pollfd{listeners_[i].first, POLLIN, 0});
                owners.push_back(-static_cast<int>(i) - 1);
            }
        for (size_t i = 0; i < udp_.size(); ++i) {
            fds.push_back(pollfd{udp_[i], POLLIN, 0});
            // UDP sockets count down from -1000 and listeners from -1, so the two ranges stay
            // apart as long as there are fewer than 1000 listeners.
            owners.push_back(-1000 - int(i));
        }
        for (auto& item : conns_) {
            Conn& c = *item.second;
            if (c.silent) continue;
            short events = 0;
            if (!c.peerFinished && !c.stalled) events |= POLLIN;
            // Writing is asked for only while there is something to send, seal or finish; a socket
            // with free buffer space would otherwise end each poll at once.
            if (c.Pending() || (c.dlBody && !c.dlStalled) || (c.finishAfterOut && !c.finished)) events |= POLLOUT;
            if (!events) continue;
            fds.push_back(pollfd{c.fd, events, 0});
            owners.push_back(c.id);
        }
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            int owner = owners[i];
            if (owner == 0) {
                uint64_t v;
                ssize_t n = read(wakeFd_, &v, sizeof v);
                (void)n;
            } else if (owner <= -1000) {
                AnswerPing(udp_[size_t(-owner - 1000)]);
            } else if (owner < 0) {
                if (static_cast<size_t>(-owner - 1) >= listeners_.size()) continue;   // gone with a vanish
                auto& l = listeners_[static_cast<size_t>(-owner - 1)];
                Accept(l.first, l.second);
            } else {
                // Looked up again by id because an event served earlier in this pass may have
                // reset the connection, for instance when the simulator vanished.
                auto it = conns_.find(owner);
                if (it == conns_.end() || it->second->fd < 0) continue;
                // Errors and hang-ups go to ReadFrom as well, where recv tells an orderly finish
                // from a reset.
                if (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) ReadFrom(*it->second);
                if (it->second->fd >= 0 && (fds[i].revents & POLLOUT)) WriteTo(*it->second);
            }
        }
    }
}

}  // namespace gwsim
