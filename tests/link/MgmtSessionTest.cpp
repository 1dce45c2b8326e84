#include "ChanTestSupport.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <poll.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <vector>
#include "KeyFile.h"
#include "link/MgmtSession.h"
#include "link/XferStream.h"
#include "TestEntries.h"
#include "platform/CFile.h"

namespace {

using gwsim::EventKind;
using socktest::ChanFixture;

struct ReportLine {
    int code, level, value;
    std::string text;
};

class RecordingStream : public CXferProgressStream {
public:
    RecordingStream() : CXferProgressStream(nullptr, "TEST") {}
    void NotifyKeysUnreadable() override { ++unreadableKeys; }
    int unreadableKeys = 0;
    int Report(int code, int level, int value, const char* text) override {
        reports.push_back({code, level, value, text ? text : ""});
        return 1;
    }
    bool Has(int code, int level, const std::string& text) const {
        for (auto& r : reports)
            if (r.code == code && r.level == level && r.text == text) return true;
        return false;
    }
    // The reports of a code; each "back" report must be a bare step.
    size_t Count(int code) const {
        size_t n = 0;
        for (auto& r : reports) n += r.code == code;
        return n;
    }
    const ReportLine* Final() const {
        for (auto& r : reports)
            if (r.level == XFER_LEVEL_FINAL) return &r;
        return nullptr;
    }
    std::vector<ReportLine> reports;
};

using socktest::FakeEntry;

// The gwsim program on 127.0.0.1 in gateway mode with the command interpreter, the given
// management keys and more options. Its standard input stays open (a pipe), so only a
// signal, or its vanishing, ends it.
class GwsimProgram {
public:
    ~GwsimProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (in_ >= 0) close(in_);
    }
    // False when it did not start or print its port. Ping keys make it answer the ping too.
    bool Start(const std::string& enc, const std::string& mac, const std::vector<std::string>& options,
               const std::string& pingEnc = "", const std::string& pingMac = "") {
        const std::string keyFile = keys_.file("keys");
        std::string error;
        if (!gwsim::WriteKeyFile(keyFile,
                                 gwsim::KeyFileText(fltest::ToHex(enc), fltest::ToHex(mac), fltest::ToHex(pingEnc),
                                                    fltest::ToHex(pingMac)),
                                 &error))
            return false;
        std::vector<std::string> words = {GWSIM_PROGRAM, "--address",  "127.0.0.1", "--mode", "gateway",
                                          "--commands",  "--key-file", keyFile};
        words.insert(words.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        int in[2], out[2];
        if (pipe(in) != 0) return false;
        if (pipe(out) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            execv(GWSIM_PROGRAM, argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        char line[64] = {};
        ssize_t got = 0;
        while (got < ssize_t(sizeof line) - 1 && (got == 0 || line[got - 1] != '\n')) {
            ssize_t n = read(out[0], line + got, sizeof line - 1 - size_t(got));
            if (n <= 0) break;
            got += n;
        }
        close(out[0]);
        unsigned port = 0;
        if (pid_ < 0 || std::sscanf(line, "port %u", &port) != 1) return false;
        port_ = uint16_t(port);
        return true;
    }
    uint16_t Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    // Whether it ended (by itself or after a signal), with its wait status.
    bool Ended(int* status) {
        if (pid_ <= 0 || waitpid(pid_, status, WNOHANG) != pid_) return false;
        pid_ = -1;
        return true;
    }

private:
    fltest::TempDir keys_;
    pid_t pid_ = -1;
    int in_ = -1;
    uint16_t port_ = 0;
};

class MgmtSessionTest : public ChanFixture {
protected:
    void SetUp() override {
        ChanFixture::SetUp();
        main_ = fl::CreateMessageTarget([](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            if (msg == WM_USER && (w == LINK_EVENTS_QUEUED || WPARAM(l) == LINK_EVENTS_QUEUED)) Link_DrainEvents();
            return 0;
        });
        fl::SetMainWindow(main_);
    }
    void TearDown() override {
        fl::DestroyMessageTarget(main_);
        ChanFixture::TearDown();
    }
    gwsim::Config Commands() {
        gwsim::Config cfg = ChannelGateway();
        cfg.commands = true;
        return cfg;
    }
    // The session's link to the simulator, its channel opened with the armed command.
    void Start(CGatewayLink& link, CMgmtSession& session, uint16_t port) {
        uint32_t addr = socktest::Loopback();
        link.SetEntry(&entry);
        session.SetOwner(&stream);
        session.Attach(&link);
        ASSERT_TRUE(link.Open(&addr, &keys, port));
        ASSERT_EQ(session.Open(), 1);
    }
    bool WaitFinal() { return PumpUntil([&] { return stream.Final() != nullptr; }); }
    // A session on a link that is never opened, armed with a 130,000-byte configuration upload
    // (the reconnect watch's limit is then (100 + 175) / 8 = 34 expiries).
    void ArmOfflineUpload(CGatewayLink& link, CMgmtSession& session) {
        session.SetOwner(&stream);
        link.SetEntry(&entry);
        session.Attach(&link);
        const std::vector<uint8_t> data(130000, 1);
        session.ArmUpload("FIREWALL_CFG", data.data(), uint32_t(data.size()));
    }
    // Moves only the injected clock, a second at a time, until the final report or `seconds`;
    // the seconds it moved.
    int SecondsToFinal(int seconds) {
        int second = 0;
        while (second < seconds && !stream.Final()) {
            clock.Advance(1000);
            Timer_Pump();
            ++second;
            fltest::PumpUntil([&] { return stream.Final() != nullptr; }, std::chrono::milliseconds(10));
        }
        return second;
    }
    // The gateway reads a command whose text begins with `command` and then answers nothing:
    // from there only the injected clock moves, and the final report comes once `limit`
    // seconds have passed, not before (nor more than 2 s after).
    ::testing::AssertionResult EndsAfterSilence(const gwsim::Simulator& sim, const std::string& command, int limit) {
        const auto read = [&] {
            for (const auto& e : sim.EventsOf(EventKind::Command))
                if (e.data.rfind(command, 0) == 0) return true;
            return false;
        };
        if (!PumpUntil([&] { return read() || stream.Final(); }) || !read())
            return ::testing::AssertionFailure() << "\"" << command << "\" was never sent";
        if (stream.Final()) return ::testing::AssertionFailure() << "ended at once: " << stream.Final()->text;
        const int second = SecondsToFinal(limit + 2);
        if (!stream.Final()) return ::testing::AssertionFailure() << "no final report after " << second << " s";
        if (second < limit) return ::testing::AssertionFailure() << "ended after " << second << " s, before " << limit;
        return ::testing::AssertionSuccess();
    }
    // A three-byte configuration upload after which the gateway reboots.
    static void ArmRebootUpload(CMgmtSession& session) {
        session.m_restartAfterUpload = true;
        session.m_reboot = true;
        const uint8_t bytes[3] = {1, 2, 3};
        session.ArmUpload("FIREWALL_CFG", bytes, 3);
    }
    std::vector<std::pair<uint32_t, std::string>> SentWithFlags(const gwsim::Simulator& sim) {
        std::vector<std::pair<uint32_t, std::string>> out;
        for (auto& e : sim.EventsOf(EventKind::Channel))
            if (e.type == 0) out.emplace_back(e.seq, e.data);
        return out;
    }

    FakeEntry entry;
    RecordingStream stream;

private:
    HWND main_ = nullptr;
};

TEST_F(MgmtSessionTest, DownloadsByLengthAndChunked) {
    const struct {
        const char* name;
        gwsim::Config::DownloadMode mode;
        size_t size;
    } cases[] = {
        {"by length", gwsim::Config::DownloadMode::Len, 2500},
        {"chunked ends with what arrived", gwsim::Config::DownloadMode::Chunked, 2500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gwsim::Config cfg = Commands();
        std::string body;
        for (size_t i = 0; i < c.size; ++i) body.push_back(char('a' + i % 26));
        cfg.files["FIREWALL_CFG"] = body;
        cfg.downloadMode = c.mode;
        gwsim::Simulator sim(cfg);
        ASSERT_TRUE(StartSim(sim));
        stream.reports.clear();
        entry.config.clear();
        CGatewayLink link;
        CMgmtSession session;
        ASSERT_EQ(session.ArmDownload("FIREWALL_CFG"), 1);
        EXPECT_TRUE(session.IsBusy());
        EXPECT_EQ(session.ArmDownload("again"), 0);
        Start(link, session, sim.Port());
        ASSERT_TRUE(WaitFinal());
        EXPECT_EQ(entry.config, body);
        EXPECT_TRUE(entry.terminated);
        EXPECT_TRUE(stream.Has(XFER_CODE_INFO, XFER_LEVEL_LOG, "Download complete."));
        EXPECT_EQ(stream.Final()->text, "Configuration saved.");
        EXPECT_EQ(SentWithFlags(sim).at(0), std::make_pair(1u, std::string("DOWNLOAD FIREWALL_CFG")));
    }
}

TEST_F(MgmtSessionTest, DownloadRepliesAreCheckedOneByOne) {
    const struct {
        const char* name;
        std::vector<std::string> replies;
        const char* finalText;
    } cases[] = {
        {"size 0", {"++DATA LEN 0"}, "The Wardhollow sent invalid headers."},
        {"no digits", {"++DATA LEN x"}, "The Wardhollow sent invalid headers."},
        {"lower case header", {"++data len 12", "Dhello ", "Dworld!"}, "File saved."},
        {"ten and one more", {"++DATA LEN 10", "D0123456789", "Dx"}, "File saved."},
        {"E outside chunked", {"++DATA LEN 10", "D01234", "E"}, "Received malformated packet."},
        {"E with nothing", {"++DATA CHUNKED", "E"}, "Received too little data."},
        {"refused", {"-No such file"}, "No such file"},
        {"refused later", {"++DATA LEN 10", "-Disk error"}, "\"Disk error\""},
        {"garbage header", {"what?"}, "Unable to parse the reply from the Wardhollow."},
        {"garbage data", {"++DATA LEN 10", "Q"}, "Unable to parse the reply from the Wardhollow."},
        {"too large", {"++DATA LEN 300000000"}, "FerryLift was unable to allocate enough memory for this operation."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stream.reports.clear();
        CMgmtSession session;
        session.SetOwner(&stream);
        CGatewayLink link;
        link.SetEntry(&entry);
        session.Attach(&link);
        ASSERT_EQ(session.ArmDownload("notes.txt"), 1);
        session.SetPhase(1);
        for (const auto& r : c.replies) session.OnReply(r.c_str(), uint32_t(r.size()));
        ASSERT_NE(stream.Final(), nullptr);
        EXPECT_EQ(stream.Final()->text, c.finalText);
        if (std::string(c.name) == "lower case header") {
            EXPECT_EQ(entry.file, "hello world!");
        }
        if (std::string(c.name) == "ten and one more") {
            EXPECT_EQ(entry.file, "0123456789");
            EXPECT_TRUE(stream.Has(XFER_CODE_ERROR, XFER_LEVEL_FINAL, "Received more data than expected.\r\n"));
        }
    }
    // Data with no header before it has nowhere to go (it used to be written through a
    // missing buffer).
    {
        stream.reports.clear();
        CMgmtSession stray;
        stray.SetOwner(&stream);
        stray.ArmDownload("notes.txt");
        stray.SetPhase(2);
        stray.OnReply("D", 1);
        ASSERT_NE(stream.Final(), nullptr);
        EXPECT_EQ(stream.Final()->text, "Unable to parse the reply from the Wardhollow.");
    }
    // A handler that throws: its message follows the save text.
    stream.reports.clear();
    entry.throwOnFile = true;
    CMgmtSession session;
    session.SetOwner(&stream);
    CGatewayLink link;
    link.SetEntry(&entry);
    session.Attach(&link);
    session.ArmDownload("notes.txt");
    session.SetPhase(1);
    session.OnReply("++DATA LEN 2", 12);
    session.OnReply("Dok", 3);
    EXPECT_EQ(stream.Final()->text,
              "FerryLift was unable to save the downloaded file,\r\ndue to the following error:\r\nOut of memory.");
    entry.throwOnFile = false;
}

TEST_F(MgmtSessionTest, UploadsGoOutInDataMessagesOfTheChannelsSize) {
    for (size_t size : {size_t(10000), size_t(0)}) {
        SCOPED_TRACE(size);
        gwsim::Simulator sim(Commands());
        ASSERT_TRUE(StartSim(sim));
        stream.reports.clear();
        std::string data;
        for (size_t i = 0; i < size; ++i) data.push_back(char(i * 13));
        CGatewayLink link;
        CMgmtSession session;
        session.m_restartAfterUpload = false;
        ASSERT_EQ(session.ArmUpload("FIREWALL_CFG", reinterpret_cast<const uint8_t*>(data.data()), uint32_t(size)), 1);
        EXPECT_EQ(session.GetCommand(), CMgmtSession::cmdUploadConfig);
        Start(link, session, sim.Port());
        ASSERT_TRUE(WaitFinal());
        EXPECT_EQ(stream.Final()->code, XFER_CODE_SUCCESS);
        EXPECT_EQ(stream.Final()->text, "Upload successful.");
        ASSERT_EQ(sim.Uploaded().size(), 1u);
        EXPECT_EQ(sim.Uploaded()[0].first, "FIREWALL_CFG");
        EXPECT_EQ(sim.Uploaded()[0].second, data);
        auto sent = SentWithFlags(sim);
        EXPECT_EQ(sent[0], std::make_pair(1u, "UPLOAD FIREWALL_CFG LEN " + std::to_string(size)));
        std::vector<size_t> chunks;
        for (size_t i = 1; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].first, 0u);   // data messages travel with flags 0
            chunks.push_back(sent[i].second.size() - 1);
        }
        if (size == 10000) {
            EXPECT_EQ(chunks, (std::vector<size_t>{4048, 4048, 1904}));
        } else {
            EXPECT_EQ(chunks, std::vector<size_t>{0});
        }
        size_t progress = 0;
        for (auto& r : stream.reports) progress += r.code == XFER_CODE_UPLOADING && r.level == XFER_LEVEL_PROGRESS;
        EXPECT_LE(progress, 3u);   // once per burst at most
    }
}

TEST_F(MgmtSessionTest, ATransferCutOffOrStalledEndsWithItsFinalReport) {
    using Dir = gwsim::Config::Direction;
    const uint32_t limit = 20;   // the link's attempt time limit, in seconds
    const struct {
        const char* name;
        bool vanish;   // else stall
        Dir direction;
        size_t size, after;
        uint32_t seconds;   // how long a stall is waited on
        size_t handed;      // bytes the session hands on before the stall stands (0: not waited for)
    } cases[] = {
        {"gateway gone during the upload's data", true, Dir::Upload, 4u << 20, 256 * 1024, limit, 0},
        {"upload no longer read", false, Dir::Upload, 32u << 20, 256 * 1024, limit, 0},
        {"gateway gone during the download", true, Dir::Download, 1u << 20, 300000, limit, 0},
        {"download stalled after its header", false, Dir::Download, 1u << 20, 300000, limit, 300000},
        // A file smaller than the buffers on the way leaves the session whole: what stands
        // still is the verdict, waited for the attempt limit, a minute and a second per 512 KB.
        {"no verdict on a file that went out whole", false, Dir::Upload, 16384, 8000, limit + 60, 16384},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool upload = c.direction == Dir::Upload;
        gwsim::Config cfg = Commands();
        cfg.keepBytes = 0;
        std::string body(c.size, 'q');
        cfg.files["core.cfg"] = body;
        (c.vanish ? cfg.vanishAfterBytes : cfg.stallAfterBytes) = c.after;
        (c.vanish ? cfg.vanishDirection : cfg.stallDirection) = c.direction;
        gwsim::Simulator sim(cfg);
        ASSERT_TRUE(StartSim(sim));
        stream.reports.clear();
        entry.file.clear();
        CGatewayLink link;
        CMgmtSession session;
        session.m_restartAfterUpload = false;
        if (upload) {
            ASSERT_EQ(session.ArmUpload("FIREWALL_CORE", reinterpret_cast<const uint8_t*>(body.data()), uint32_t(body.size())), 1);
        } else {
            ASSERT_EQ(session.ArmDownload("core.cfg"), 1);
        }
        Start(link, session, sim.Port());
        const gwsim::EventKind fault = c.vanish ? EventKind::Vanished : EventKind::Stalled;
        // A vanished gateway's reset can reach the link, and its refused reconnections end
        // the transfer, before the simulator's thread has recorded the vanish: only a stall
        // waits for the clock.
        ASSERT_TRUE(PumpUntil([&] { return sim.Count(fault) > 0 || (!c.vanish && stream.Final()); }));
        if (!c.vanish) {
            ASSERT_EQ(stream.Final(), nullptr) << stream.Final()->text;
        }
        // What goes out before the stall arrives first.
        if (c.handed) {
            ASSERT_TRUE(PumpUntil([&] { return session.GetBytesDone() == c.handed || stream.Final(); }));
            ASSERT_EQ(stream.Final(), nullptr) << stream.Final()->text;
        }
        // Then only the injected clock moves: the final report must come within the bound.
        int second = 0, lastMove = 0;
        uint32_t done = session.GetBytesDone();
        const int bound = c.vanish ? int(3 * limit) + 2 : int(c.seconds) + 2;
        for (; second - lastMove <= bound && !stream.Final(); ++second) {
            fltest::PumpUntil([&] { return stream.Final() != nullptr; }, std::chrono::milliseconds(20));
            if (session.GetBytesDone() != done) {
                done = session.GetBytesDone();
                lastMove = second;
            }
            if (stream.Final()) break;
            clock.Advance(1000);
            Timer_Pump();
        }
        ASSERT_NE(stream.Final(), nullptr) << "no final report after " << second << " s";
        EXPECT_EQ(stream.Final()->code, XFER_CODE_ERROR);
        EXPECT_EQ(stream.Final()->text, "FerryLift was unable to contact the Wardhollow.");
        EXPECT_EQ(stream.Final()->value, XFER_ERROR_NO_CONTACT);
        // A stall is waited on for its limit, not less.
        if (!c.vanish) {
            EXPECT_GE(second - lastMove, int(c.seconds) - 1);
        }
        if (c.handed < c.size) {
            EXPECT_LT(session.GetBytesDone(), uint32_t(c.size));
        }
        // Nothing reached the entry's save handler, so nothing was stored.
        EXPECT_TRUE(entry.file.empty());
        EXPECT_EQ(session.TimerCount(), 0u);
    }
}

TEST_F(MgmtSessionTest, TheSimulatorSealsALargeDownloadAsThePeerTakesIt) {
    // Sealed all at once, a large file kept the simulator busy long before its first byte
    // and copied the queue on every send; served as the peer reads it, the queue stays
    // small whatever the size.
    gwsim::Config cfg = Commands();
    cfg.keepBytes = 0;
    cfg.chunkSize = 4000;
    std::string body(8u << 20, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = char(gwsim::PatternByte(i));
    cfg.files["big.bin"] = body;
    gwsim::Simulator sim(cfg);
    ASSERT_TRUE(StartSim(sim));
    CGatewayLink link;
    CMgmtSession session;
    ASSERT_EQ(session.ArmDownload("big.bin"), 1);
    Start(link, session, sim.Port());
    ASSERT_TRUE(WaitFinal());
    EXPECT_EQ(stream.Final()->text, "File saved.");
    EXPECT_TRUE(entry.file == body);
    EXPECT_LT(sim.PeakQueued(), size_t(1) << 20);
    // Progress is told when its percentage moves, not once per data message (2,098 here).
    size_t progress = 0;
    int last = -1;
    for (const auto& r : stream.reports)
        if (r.code == XFER_CODE_DOWNLOADING && r.level == XFER_LEVEL_PROGRESS) {
            ++progress;
            EXPECT_GT(r.value, last);
            last = r.value;
        }
    EXPECT_LE(progress, 101u);
    EXPECT_EQ(last, 99);
}

TEST_F(MgmtSessionTest, TheSimulatorProgramEndsOnSigtermWhileServing) {
    fltest::TempDir dir;
    const std::string path = dir.path() + "/big.bin";
    {
        CFile out;
        ASSERT_TRUE(out.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
        std::string block(1u << 20, 'z');
        for (int i = 0; i < 16; ++i) out.Write(block.data(), UINT(block.size()));
    }
    GwsimProgram program;
    ASSERT_TRUE(program.Start(encKey, macKey, {"--file", "big.bin=" + path}));
    CGatewayLink link;
    CMgmtSession session;
    ASSERT_EQ(session.ArmDownload("big.bin"), 1);
    Start(link, session, program.Port());
    ASSERT_TRUE(PumpUntil([&] { return session.GetBytesDone() > 0; }));
    ASSERT_EQ(kill(program.Pid(), SIGTERM), 0);
    // Its standard input stays open: only the signal can end it. The bound stops a broken
    // test only.
    int status = 0;
    ASSERT_TRUE(PumpUntil([&] { return program.Ended(&status); }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(MgmtSessionTest, UploadRefusals) {
    // After the data: the verdict's reason, quoted once.
    gwsim::Config cfg = Commands();
    cfg.uploadVerdict = "-Bad image";
    gwsim::Simulator sim(cfg);
    ASSERT_TRUE(StartSim(sim));
    CGatewayLink link;
    CMgmtSession session;
    session.m_restartAfterUpload = false;
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    session.ArmUpload("webauth.tar", bytes, 5);
    Start(link, session, sim.Port());
    ASSERT_TRUE(WaitFinal());
    EXPECT_EQ(stream.Final()->text, "ERROR:\r\n\r\nThe Wardhollow failed to receive the file.\r\n\r\nReason:\r\n\"Bad image\"");

    // While sending: "-STOP" and the abort text.
    stream.reports.clear();
    CMgmtSession local;
    local.SetOwner(&stream);
    local.ArmUpload("FIREWALL_CFG", bytes, 5);
    local.SetPhase(2);
    local.OnReply("-Disk full", 10);
    EXPECT_EQ(local.GetPhase(), 16);
    EXPECT_EQ(stream.Final()->text.substr(0, 37), "The Wardhollow aborted the operation.");
    // A name that cannot travel in a command is refused before anything goes out.
    stream.reports.clear();
    gwsim::Simulator sim2(Commands());
    ASSERT_TRUE(StartSim(sim2));
    CGatewayLink link2;
    CMgmtSession badName;
    badName.ArmUpload("two words", bytes, 5);
    Start(link2, badName, sim2.Port());
    ASSERT_TRUE(WaitFinal());
    EXPECT_EQ(stream.Final()->text, "FerryLift cannot send a file named \"two words\" to the Wardhollow.");
    for (int i = 0; i < 10; ++i) fl::PumpMessages();
    EXPECT_TRUE(SentWithFlags(sim2).empty());
}

TEST_F(MgmtSessionTest, TheLoaderVersionIsChecked) {
    const struct {
        uint32_t minimum;
        std::string reply;
        const char* error;   // null: passes
    } cases[] = {
        {0x1A2B, "+OSTYPE:Fwloader;OSVER:1A2B", nullptr},
        {0x1A2C, "+OSTYPE:Fwloader;OSVER:1A2B",
         "The Wardhollow core you are about to upload requires a newer version of the Wardhollow firmware than the one "
         "currently being used."},
        {0, "+" + std::string(254, 'x'), "Invalid firmware version."},
        {0, "+ostype:fwloader;osver:1A2B", "Unrecognized firmware version."},
    };
    const uint8_t core[3] = {7, 8, 9};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.substr(0, 30));
        stream.reports.clear();
        CMgmtSession session;
        session.SetOwner(&stream);
        ASSERT_EQ(session.ArmCoreUpload(c.minimum, "FIREWALL_CORE", core, 3), 1);
        EXPECT_EQ(session.GetCommandText(), CString("GETOSVER"));
        session.SetPhase(1);
        session.OnReply(c.reply.c_str(), uint32_t(c.reply.size()));
        if (c.error) {
            ASSERT_NE(stream.Final(), nullptr);
            EXPECT_EQ(stream.Final()->text, c.error);
            EXPECT_FALSE(session.IsBusy());
        } else {
            EXPECT_EQ(stream.Final(), nullptr);
            EXPECT_EQ(session.GetCommand(), CMgmtSession::cmdCoreData);
            EXPECT_EQ(session.GetCommandText(), CString("UPLOAD FIREWALL_CORE LEN 3"));
        }
    }
}

TEST_F(MgmtSessionTest, AFirstConnectionToASilentGatewayEndsAfterTwentySeconds) {
    gwsim::Config cfg = Commands();
    cfg.listen = gwsim::ListenMode::Silent;
    gwsim::Simulator sim(cfg);
    ASSERT_TRUE(StartSim(sim));
    CGatewayLink link;
    CMgmtSession session;
    session.ArmDownload("FIREWALL_CFG");
    Start(link, session, sim.Port());
    ASSERT_TRUE(PumpUntil([&] { return sim.Count(EventKind::Connected) == 1; }));
    clock.Advance(19999);
    Timer_Pump();
    for (int i = 0; i < 5; ++i) fl::PumpMessages();
    EXPECT_EQ(stream.Final(), nullptr);
    clock.Advance(1);
    Timer_Pump();
    ASSERT_TRUE(WaitFinal());
    EXPECT_EQ(stream.Final()->code, XFER_CODE_ERROR);
    EXPECT_EQ(stream.Final()->text, "FerryLift was unable to contact the Wardhollow.");
}

TEST_F(MgmtSessionTest, AnUploadWithRebootWaitsForTheGatewayAndReadsItsLog) {
    const struct {
        const char* log;
        int level;   // of the log line before the final report; 0: none
    } cases[] = {
        {"++str Configuration loaded.", 0},
        {"++str Cfg Warning: line 3", XFER_CODE_WARNING},
        {"++str CFG ERROR: line 9", XFER_CODE_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        gwsim::Config cfg = Commands();
        cfg.cfgLogReply = c.log;
        gwsim::Simulator sim(cfg);
        ASSERT_TRUE(StartSim(sim));
        stream.reports.clear();
        CGatewayLink link;
        CMgmtSession session;
        session.m_restartAfterUpload = true;
        session.m_reboot = true;
        const uint8_t bytes[4] = {1, 2, 3, 4};
        session.ArmUpload("FIREWALL_CFG", bytes, 4);
        Start(link, session, sim.Port());
        ASSERT_TRUE(WaitFinal());
        std::vector<std::string> commands;
        for (auto& [flags, text] : SentWithFlags(sim))
            if (flags == 1) commands.push_back(text);
        EXPECT_EQ(commands, (std::vector<std::string>{"UPLOAD FIREWALL_CFG LEN 4", "Shutdown Reboot 1", "BIDIROK",
                                                      "NEWCFGINFO", "CFGLOG"}));
        EXPECT_GE(sim.Count(EventKind::Connected), 2u);
        EXPECT_TRUE(stream.Has(XFER_CODE_REBOOTING, XFER_LEVEL_STEP, "Rebooting Wardhollow."));
        EXPECT_EQ(stream.Final()->code, XFER_CODE_SUCCESS);
        EXPECT_EQ(stream.Final()->text, "\"" + std::string(c.log + 6) + "\"");
        // The page hears once, without a line for the row's log, that the gateway is back.
        EXPECT_EQ(stream.Count(XFER_CODE_BACK), 1u);
        EXPECT_TRUE(stream.Has(XFER_CODE_BACK, XFER_LEVEL_STEP, ""));
        if (c.level) {
            EXPECT_TRUE(stream.Has(c.level, XFER_LEVEL_LOG, stream.Final()->text));
        }
    }
}

TEST_F(MgmtSessionTest, KeyChangeSavesTheNewKeysAfterTheGatewayTookThem) {
    gwsim::Simulator sim(Commands());
    ASSERT_TRUE(StartSim(sim));
    CGatewayLink link;
    CMgmtSession session;
    std::memcpy(entry.mgmt.encKey, keys.encKey, 16);
    entry.mgmt.encKeyLen = entry.mgmt.macKeyLen = 16;
    ASSERT_EQ(session.ArmChangeKeys(), 1);
    EXPECT_TRUE(session.IsBusy());
    Start(link, session, sim.Port());
    ASSERT_TRUE(WaitFinal());
    EXPECT_EQ(stream.Final()->code, XFER_CODE_SUCCESS);
    EXPECT_EQ(stream.Final()->text, "The remote mamagement keys were sucessfully saved and verified.");
    auto newKeys = sim.NewKeys();
    ASSERT_EQ(newKeys.first.size(), 16u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.mgmt.encKey), 16), newKeys.first);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.mgmt.macKey), 16), newKeys.second);
    EXPECT_GE(sim.Count(EventKind::Connected), 2u);
    // The key text never reaches a report.
    for (auto& r : stream.reports) EXPECT_EQ(r.text.find("CHANGEKEYS"), std::string::npos);
    auto sent = SentWithFlags(sim);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].second.size(), 140u);   // the text and its zero byte
    EXPECT_EQ(sent.back().second, "NEWKEYSOK");

    // From now on the gateway takes only the new keys.
    auto tryKeys = [&](const LinkKeyBlock& k) {
        socktest::LinkOwner& owner = NewLinkOwner();
        uint32_t addr = socktest::Loopback();
        ChanLink* l = Chan_OpenLink(&addr, sim.Port(), &socktest::LinkOwner::Callback, &owner, &k);
        if (!l) return false;
        PumpUntil([&] { return !owner.events.empty(); });
        bool up = !owner.events.empty() && owner.events[0] == CHAN_EVENT_OPENED;
        if (up) Chan_CloseLink(l);
        return up;
    };
    EXPECT_FALSE(tryKeys(keys));
    LinkKeyBlock fresh = keys;
    std::memcpy(fresh.encKey, newKeys.first.data(), 16);
    std::memcpy(fresh.macKey, newKeys.second.data(), 16);
    EXPECT_TRUE(tryKeys(fresh));
}

TEST_F(MgmtSessionTest, KeyChangeRepliesThatAreRefusedOrUnreadable) {
    // A malformed answer may still carry the keys: it is named, never quoted. A refusal's
    // reason is quoted with its control bytes escaped.
    const std::string key = "00112233445566778899aabbccddeeff";
    const struct {
        int phase;
        std::string reply;
        std::string text;
    } cases[] = {
        {1, "-not now", "ERROR: The Wardhollow refused to change its\r\nremote management keys.\r\n\r\n\"not now\""},
        {1, "-not\x1b[2J now\r\n", "ERROR: The Wardhollow refused to change its\r\nremote management keys.\r\n\r\n\"not\\x1B[2J now\\x0D\\x0A\""},
        {1, "what", "ERROR: The Wardhollow sent a response that FerryLift did not understand.\r\n\r\n"
                    "(the answer to \"CHANGEKEYS\", 4 bytes, is not shown: it may carry keys)"},
        {1, "+VAR FWEKEY " + key, "ERROR: The Wardhollow sent a response that FerryLift did not understand.\r\n\r\n"
                    "(the answer to \"CHANGEKEYS\", 44 bytes, is not shown: it may carry keys)"},
        {13, "?VAR FWEKEY " + key, "ERROR: The Wardhollow sent a response that FerryLyft did not understand.\r\n\r\n"
                    "(the answer to \"NEWKEYSOK\", 44 bytes, is not shown: it may carry keys)"},
        {1, "++VAR fwekey \"\" bin -1", "Unable to parse the keys sent from Wardhollow."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        stream.reports.clear();
        CMgmtSession session;
        session.SetOwner(&stream);
        CGatewayLink link;
        link.SetEntry(&entry);
        session.Attach(&link);
        session.ArmChangeKeys();
        session.SetPhase(c.phase);
        session.OnReply(c.reply.c_str(), uint32_t(c.reply.size()));
        ASSERT_NE(stream.Final(), nullptr);
        EXPECT_EQ(stream.Final()->text, c.text);
        for (const auto& r : stream.reports) EXPECT_EQ(r.text.find(key), std::string::npos) << r.text;
        EXPECT_EQ(stream.unreadableKeys, c.reply.rfind("++VAR", 0) == 0 && c.phase == 1 ? 1 : 0);
        stream.unreadableKeys = 0;
    }
}

TEST_F(MgmtSessionTest, GatewayTextReachesReportsWithItsControlBytesEscaped) {
    const struct {
        const char* name;
        bool download;
        int phase;
        std::vector<std::string> replies;
        std::string text;   // of the last report
    } cases[] = {
        {"refused download", true, 1, {"-No\x1b[31m file"}, "No\\x1B[31m file"},
        {"refused during the data", true, 1, {"++DATA LEN 10", "-Disk\x07 error"}, "\"Disk\\x07 error\""},
        {"refused upload", false, 1, {"-Bad\rname"}, "\"Bad\\x0Dname\""},
        {"rejected after the data", false, 3, {"-Bad\x01sum"},
         "ERROR:\r\n\r\nThe Wardhollow failed to receive the file.\r\n\r\nReason:\r\n\"Bad\\x01sum\""},
        {"restart refused", false, 11, {"-no\x1b"}, "\"no\\x1B\""},
        {"configuration log keeps its lines", false, 14, {"++str line 1\r\nline\x1b 2"}, "\"line 1\r\nline\\x1B 2\""},
        {"configuration log missing", false, 14, {"?\x1b"},
         "\r\n\r\nFailed to get configuration log.\r\n?\\x1B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stream.reports.clear();
        CMgmtSession session;
        session.SetOwner(&stream);
        CGatewayLink link;
        link.SetEntry(&entry);
        session.Attach(&link);
        const uint8_t bytes[3] = {1, 2, 3};
        if (c.download)
            session.ArmDownload("notes.txt");
        else
            session.ArmUpload("FIREWALL_CFG", bytes, 3);
        session.SetPhase(c.phase);
        for (const auto& r : c.replies) session.OnReply(r.c_str(), uint32_t(r.size()));
        ASSERT_FALSE(stream.reports.empty());
        EXPECT_EQ(stream.reports.back().text, c.text);
        for (const auto& r : stream.reports)
            for (char ch : r.text) EXPECT_TRUE(ch == '\r' || ch == '\n' || (unsigned char)ch >= 0x20) << r.text;
    }
}

TEST_F(MgmtSessionTest, TheRebootRoadWithoutAnAnswer) {
    const struct {
        const char* name;
        bool answers;
        bool drops;
    } cases[] = {
        {"dropped without an answer", false, true},
        {"sixteen seconds of silence", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gwsim::Config cfg = Commands();
        cfg.restartAnswers = c.answers;
        cfg.restartDrops = c.drops;
        gwsim::Simulator sim(cfg);
        ASSERT_TRUE(StartSim(sim));
        stream.reports.clear();
        CGatewayLink link;
        CMgmtSession session;
        ArmRebootUpload(session);
        Start(link, session, sim.Port());
        ASSERT_TRUE(PumpUntil([&] { return session.GetPhase() == 11; }));
        if (!c.drops) {
            for (int i = 0; i < 5; ++i) fl::PumpMessages();
            EXPECT_EQ(session.GetPhase(), 11);   // still waiting
            for (int s = 0; s < 16; ++s) {
                clock.Advance(1000);
                Timer_Pump();
            }
        }
        ASSERT_TRUE(WaitFinal());
        EXPECT_EQ(stream.Final()->code, XFER_CODE_SUCCESS) << stream.Final()->text;
        EXPECT_GE(sim.Count(EventKind::Connected), 2u);
        // The restart ticks reported the seconds since the request.
        if (!c.drops) {
            EXPECT_TRUE(stream.Has(XFER_CODE_REBOOTING, XFER_LEVEL_STEP, ""));
        }
    }
}

TEST_F(MgmtSessionTest, TheReconnectWatchGivesUpAtTheRightExpiry) {
    // 130,000 bytes with reboot: the limit is (100 + 175) / 8 = 34; the 36th expiry gives up.
    CMgmtSession session;
    CGatewayLink link;
    ArmOfflineUpload(link, session);
    session.SetPhase(13);
    SessionTimer watch{&session, 3, false};
    for (int expiry = 1; expiry <= 35; ++expiry) {
        session.OnTimer(&watch);
        ASSERT_EQ(stream.Final(), nullptr) << expiry;
    }
    session.OnTimer(&watch);
    ASSERT_NE(stream.Final(), nullptr);
    EXPECT_EQ(stream.Final()->text,
              "FerryLift was unable to contact the\r\nWardhollow 'gw1' (127.0.0.1) after reconfiguration.\r\n");
    EXPECT_EQ(session.GetReconnectTimeout(), 8u);
}

// The gateway's answer to BIDIROK on its new connection: it is back. The page hears so, the
// reconnect watch stops, and the configuration's two answers are each waited for (size / 1300
// + 175) s, the first from that answer on. A watch that runs out tells a gateway that came
// back and did not report its configuration. Before, the reconnect watch went on from the
// reboot and its expiry told a gateway that answered as one that could not be contacted.
TEST_F(MgmtSessionTest, TheReconnectWatchStopsWhenTheGatewayAnswersOnItsNewConnection) {
    CMgmtSession session;
    CGatewayLink link;
    ArmOfflineUpload(link, session);
    session.SetPhase(11);
    session.OnReply("+", 1);   // the reboot accepted: the reconnect watch runs
    ASSERT_EQ(session.GetPhase(), 13);
    SessionTimer watch{&session, 3, false};
    for (int expiry = 1; expiry <= 30; ++expiry) session.OnTimer(&watch);   // 6 short of giving up
    ASSERT_NE(session.FindTimer(3), nullptr);
    session.OnReply("+", 1);
    EXPECT_EQ(session.GetPhase(), 12);
    EXPECT_EQ(session.FindTimer(3), nullptr);
    ASSERT_FALSE(stream.reports.empty());
    const ReportLine back = stream.reports.front();
    EXPECT_EQ(back.code, XFER_CODE_BACK);
    EXPECT_EQ(back.level, XFER_LEVEL_STEP);
    EXPECT_EQ(back.value, 0);
    EXPECT_EQ(back.text, "");
    const auto elapse = [&](int seconds) {
        for (int s = 0; s < seconds && !stream.Final(); ++s) {
            clock.Advance(1000);
            Timer_Pump();
        }
    };
    // The configuration info answers after 200 s; the log is then waited for 275 s more.
    const int limit = 130000 / 1300 + 175;
    elapse(200);
    ASSERT_EQ(stream.Final(), nullptr);
    session.OnReply("+", 1);
    EXPECT_EQ(session.GetPhase(), 14);
    elapse(limit - 1);
    ASSERT_EQ(stream.Final(), nullptr) << stream.Final()->text;
    elapse(1);
    ASSERT_NE(stream.Final(), nullptr);
    EXPECT_EQ(stream.Final()->code, XFER_CODE_ERROR);
    EXPECT_EQ(stream.Final()->value, XFER_ERROR_NO_CONTACT);
    EXPECT_EQ(stream.Final()->text, "The Wardhollow came back but did not report its configuration.");
    EXPECT_EQ(stream.Count(XFER_CODE_BACK), 1u);
    EXPECT_EQ(session.TimerCount(), 0u);
}

// A final error says in its value why the operation ended: the gateway out of contact (the
// reboot wait ran out, the link gave up), a command it refused with "-", or anything else.
TEST_F(MgmtSessionTest, AFinalErrorSaysWhyTheOperationEnded) {
    enum Action { kReply, kLinkClosed, kLinkChanged, kWaitRunsOut };
    const char* const backWithoutReport = "The Wardhollow came back but did not report its configuration.";
    const struct {
        const char* name;
        bool download;
        int phase;
        Action action;
        std::string reply;
        int value;
        const char* text = nullptr;   // checked when given
    } cases[] = {
        {"upload refused", false, 1, kReply, "-Disk full", XFER_ERROR_REFUSED},
        {"upload answered with nonsense", false, 1, kReply, "?", XFER_ERROR_OTHER},
        {"upload stopped by the gateway during the data", false, 2, kReply, "-Disk full", XFER_ERROR_REFUSED},
        {"file rejected after the data", false, 3, kReply, "-Bad sum", XFER_ERROR_REFUSED},
        {"reboot refused", false, 11, kReply, "-Access denied", XFER_ERROR_REFUSED},
        {"verification answered with nonsense", false, 13, kReply, "?", XFER_ERROR_OTHER},
        {"download refused", true, 1, kReply, "-No such file", XFER_ERROR_REFUSED},
        {"download refused during the data", true, 2, kReply, "-Disk error", XFER_ERROR_REFUSED},
        {"download header unreadable", true, 1, kReply, "++DATA LEN x", XFER_ERROR_OTHER},
        {"link given up while reconnecting after the reboot", false, 13, kLinkClosed, "", XFER_ERROR_NO_CONTACT},
        {"link given up during the data", false, 2, kLinkClosed, "", XFER_ERROR_NO_CONTACT},
        {"reboot wait ran out", false, 13, kWaitRunsOut, "", XFER_ERROR_NO_CONTACT},
        {"link lost and back before the command's answer", false, 1, kLinkChanged, "", XFER_ERROR_NO_CONTACT,
         "Connection to Wardhollow lost."},
        {"link lost and back during the download", true, 2, kLinkChanged, "", XFER_ERROR_NO_CONTACT,
         "Connection to Wardhollow lost."},
        // Once the gateway has answered on its new connection it is back: a loss before its
        // configuration report is told so, never as a gateway out of reach.
        {"link lost and back before the configuration info", false, 12, kLinkChanged, "", XFER_ERROR_NO_CONTACT,
         backWithoutReport},
        {"link lost and back before the configuration log", false, 14, kLinkChanged, "", XFER_ERROR_NO_CONTACT,
         backWithoutReport},
        {"link given up before the configuration info", false, 12, kLinkClosed, "", XFER_ERROR_NO_CONTACT,
         backWithoutReport},
        {"link given up before the configuration log", false, 14, kLinkClosed, "", XFER_ERROR_NO_CONTACT,
         backWithoutReport},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stream.reports.clear();
        CMgmtSession session;
        session.SetOwner(&stream);
        CGatewayLink link;
        link.SetEntry(&entry);
        session.Attach(&link);
        if (c.download)
            session.ArmDownload("notes.txt");
        else
            ArmRebootUpload(session);
        session.SetPhase(c.phase);
        SessionTimer watch{&session, 3, false};
        switch (c.action) {
            case kReply: session.OnReply(c.reply.c_str(), uint32_t(c.reply.size())); break;
            case kLinkClosed: session.OnLinkClosed(); break;
            case kLinkChanged: session.OnLinkChanged(); break;
            case kWaitRunsOut:
                for (int expiry = 0; expiry < 100 && !stream.Final(); ++expiry) session.OnTimer(&watch);
                break;
        }
        ASSERT_NE(stream.Final(), nullptr);
        EXPECT_EQ(stream.Final()->code, XFER_CODE_ERROR) << stream.Final()->text;
        EXPECT_EQ(stream.Final()->value, c.value) << stream.Final()->text;
        if (c.text) {
            EXPECT_EQ(stream.Final()->text, c.text);
        }
    }

    // A gateway that refuses the reboot keeps its connection and never restarts: the session
    // ends on the refusal at once, without waiting for it.
    gwsim::Config cfg = Commands();
    cfg.restartAnswer = "-Access denied";
    gwsim::Simulator sim(cfg);
    ASSERT_TRUE(StartSim(sim));
    stream.reports.clear();
    CGatewayLink link;
    CMgmtSession session;
    ArmRebootUpload(session);
    Start(link, session, sim.Port());
    ASSERT_TRUE(WaitFinal());
    EXPECT_EQ(stream.Final()->code, XFER_CODE_ERROR);
    EXPECT_EQ(stream.Final()->value, XFER_ERROR_REFUSED);
    EXPECT_EQ(stream.Final()->text, "\"Access denied\"");
    EXPECT_EQ(sim.Count(EventKind::Restarted), 0u);
    const std::vector<gwsim::Event> refused = sim.EventsOf(EventKind::Refused);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].data, "Shutdown Reboot 1: -Access denied");
    EXPECT_EQ(sim.Count(EventKind::Connected), 1u) << "the gateway kept its connection";
}

class MemoryFiles : public IXferMemoryFiles {
public:
    bool GetMemoryFile(const char* name, std::vector<uint8_t>* bytes) override {
        if (CString(name).CompareNoCase("BOOT.BIN") != 0) return false;
        bytes->assign(700, 0xB0);
        return true;
    }
};

TEST_F(MgmtSessionTest, AFileListGoesOutInOrderThenTheRebootCommand) {
    fltest::TempDir dir;
    fltest::WriteFile(dir.file("FWCORE.BIN"), std::string(5000, 'c'));
    fltest::WriteFile(dir.file("FWLDR.BIN"), "loader");
    gwsim::Simulator sim(Commands());
    ASSERT_TRUE(StartSim(sim));
    CGatewayLink link;
    CMgmtSession session;
    MemoryFiles memory;
    session.SetMemoryFiles(&memory);
    session.m_reboot = true;
    session.AddFile(dir.file("FWCORE.BIN").c_str());
    session.AddFile(dir.file("FWLDR.BIN").c_str());
    session.AddMemoryFile("boot.bin", 1);
    ASSERT_EQ(session.ArmFileListUpload(false), 1);
    Start(link, session, sim.Port());
    ASSERT_TRUE(WaitFinal());
    EXPECT_EQ(stream.Final()->text, "Upload successful.");
    ASSERT_TRUE(PumpUntil([&] {
        for (auto& [flags, text] : SentWithFlags(sim))
            if (text == "Shutdown Reboot") return true;
        return false;
    }));
    std::vector<std::string> commands;
    for (auto& [flags, text] : SentWithFlags(sim))
        if (flags == 1) commands.push_back(text);
    EXPECT_EQ(commands, (std::vector<std::string>{"UPLOAD FWCORE.BIN LEN 5000", "UPLOAD FWLDR.BIN LEN 6",
                                                  "NEWBOOTSECTOR PC", "Shutdown Reboot"}));
    auto uploaded = sim.Uploaded();
    ASSERT_EQ(uploaded.size(), 3u);
    EXPECT_EQ(uploaded[0].second, std::string(5000, 'c'));
    EXPECT_EQ(uploaded[1].second, "loader");
    EXPECT_EQ(uploaded[2].first, "BOOTSECTOR");
    EXPECT_EQ(uploaded[2].second, std::string(700, char(0xB0)));
    EXPECT_TRUE(stream.Has(XFER_CODE_INFO, XFER_LEVEL_LOG, "Uploading files:\r\n\r\n"));
    EXPECT_TRUE(stream.Has(XFER_CODE_INFO, XFER_LEVEL_LOG, "FWLDR.BIN\r\n"));
}

// A gateway that reads a command and never answers it. The first answer to any command is
// waited for the link's attempt limit (20 s) and a minute, then the command ends as with a
// gateway out of contact. Before, the session waited without end.
TEST_F(MgmtSessionTest, ACommandNeverAnsweredEndsAfterTheAttemptLimitAndAMinute) {
    const int limit = 20 + 60;
    enum Arm { kUpload, kCoreUpload, kBootSector, kDownload, kChangeKeys };
    const struct {
        const char* word;   // the command the gateway stays silent to
        Arm arm;
        const char* sent;   // how that command's text begins
    } cases[] = {
        {"UPLOAD", kUpload, "UPLOAD FIREWALL_CFG LEN 3"},
        {"GETOSVER", kCoreUpload, "GETOSVER"},
        {"UPLOAD", kCoreUpload, "UPLOAD FIREWALL_CORE LEN 3"},   // the core's, after GETOSVER
        {"NEWBOOTSECTOR", kBootSector, "NEWBOOTSECTOR PC"},
        {"DOWNLOAD", kDownload, "DOWNLOAD FIREWALL_CFG"},
        {"CHANGEKEYS", kChangeKeys, "CHANGEKEYS "},
        {"NEWKEYSOK", kChangeKeys, "NEWKEYSOK"},
    };
    const uint8_t bytes[3] = {1, 2, 3};
    MemoryFiles memory;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        gwsim::Config cfg = Commands();
        cfg.silentTo = {c.word};
        gwsim::Simulator sim(cfg);
        ASSERT_TRUE(StartSim(sim));
        stream.reports.clear();
        entry.mgmt = keys;
        CGatewayLink link;
        CMgmtSession session;
        session.m_restartAfterUpload = false;
        switch (c.arm) {
            case kUpload: ASSERT_EQ(session.ArmUpload("FIREWALL_CFG", bytes, 3), 1); break;
            case kCoreUpload: ASSERT_EQ(session.ArmCoreUpload(0, "FIREWALL_CORE", bytes, 3), 1); break;
            case kBootSector:
                session.SetMemoryFiles(&memory);
                session.AddMemoryFile("boot.bin", 1);
                ASSERT_EQ(session.ArmFileListUpload(false), 1);
                break;
            case kDownload: ASSERT_EQ(session.ArmDownload("FIREWALL_CFG"), 1); break;
            case kChangeKeys: ASSERT_EQ(session.ArmChangeKeys(), 1); break;
        }
        Start(link, session, sim.Port());
        EXPECT_TRUE(EndsAfterSilence(sim, c.sent, limit));
        if (!stream.Final()) continue;
        EXPECT_EQ(stream.Final()->code, XFER_CODE_ERROR);
        EXPECT_EQ(stream.Final()->value, XFER_ERROR_NO_CONTACT);
        EXPECT_EQ(stream.Final()->text, "FerryLift was unable to contact the Wardhollow.");
        EXPECT_EQ(session.TimerCount(), 0u);
        EXPECT_FALSE(session.IsBusy());
    }
}

// After the reboot the gateway answers BIDIROK on its new connection, then loses its link or
// never answers what follows. Both wizard roads upload their last file with a reboot (an upload
// command of any other target); a core upload restarts the gateway, and a reboot may be asked
// alone. Each ends with one "back" report and the final error of a gateway that came back and
// did not report its configuration, value 1; silence is waited for (size / 1300 + 175) s.
// Before, a loss there was told as a lost connection (value 0), and silence ran into the
// reconnect watch started at the reboot: "unable to contact" a gateway that had answered.
TEST_F(MgmtSessionTest, AGatewayBackThatFallsSilentOrLosesItsLinkEndsAsBackWithoutItsConfiguration) {
    enum Command { kRoadsLastFile, kCoreUpload, kReboot };
    const struct {
        const char* name;
        Command command;
        const char* drop;     // the command after whose answer the connection drops
        const char* silent;   // the command never answered
    } cases[] = {
        {"last file, link dropped after BIDIROK", kRoadsLastFile, "BIDIROK", nullptr},
        {"last file, configuration log never sent", kRoadsLastFile, nullptr, "CFGLOG"},
        {"last file, configuration info never sent", kRoadsLastFile, nullptr, "NEWCFGINFO"},
        {"core, link dropped after BIDIROK", kCoreUpload, "BIDIROK", nullptr},
        {"core, configuration log never sent", kCoreUpload, nullptr, "CFGLOG"},
        {"reboot alone, link dropped after BIDIROK", kReboot, "BIDIROK", nullptr},
        {"reboot alone, configuration log never sent", kReboot, nullptr, "CFGLOG"},
    };
    const std::string file(16384, 'f');
    const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gwsim::Config cfg = Commands();
        if (c.drop) cfg.dropAfterCommand = c.drop;
        if (c.silent) cfg.silentTo = {c.silent};
        gwsim::Simulator sim(cfg);
        ASSERT_TRUE(StartSim(sim));
        stream.reports.clear();
        CGatewayLink link;
        CMgmtSession session;
        session.m_restartAfterUpload = true;
        switch (c.command) {
            case kRoadsLastFile:
                session.m_reboot = true;
                ASSERT_EQ(session.ArmUpload("fwcore.cfx", bytes, uint32_t(file.size())), 1);
                ASSERT_EQ(session.GetCommand(), CMgmtSession::cmdUploadOther);
                break;
            case kCoreUpload:
                session.m_reboot = false;
                ASSERT_EQ(session.ArmCoreUpload(0, "FIREWALL_CORE", bytes, uint32_t(file.size())), 1);
                break;
            case kReboot: ASSERT_EQ(session.ArmReboot(), 1); break;
        }
        const int limit = int(c.command == kReboot ? 0 : file.size() / 1300) + 175;
        Start(link, session, sim.Port());
        if (c.drop) {
            ASSERT_TRUE(WaitFinal());
        } else {
            // Counted from the answer before the unanswered command.
            EXPECT_TRUE(EndsAfterSilence(sim, c.silent, limit));
            if (!stream.Final()) continue;
        }
        EXPECT_EQ(stream.Count(XFER_CODE_BACK), 1u);
        EXPECT_EQ(stream.Final()->code, XFER_CODE_ERROR);
        EXPECT_EQ(stream.Final()->value, XFER_ERROR_NO_CONTACT);
        EXPECT_EQ(stream.Final()->text, "The Wardhollow came back but did not report its configuration.");
    }
}

TEST_F(MgmtSessionTest, AnAddressMovedWhileTheGatewayWasAwayIsTakenOver) {
    gwsim::Config cfg = Commands();
    cfg.addresses = {"127.0.0.1", "127.0.0.2"};
    cfg.restartAnswers = false;
    cfg.restartDrops = false;   // the gateway goes quiet; the test moves the address meanwhile
    gwsim::Simulator sim(cfg);
    ASSERT_TRUE(StartSim(sim));
    CGatewayLink link;
    CMgmtSession session;
    session.m_restartAfterUpload = true;
    session.m_reboot = true;
    const uint8_t bytes[2] = {1, 2};
    session.ArmUpload("FIREWALL_CFG", bytes, 2);
    Start(link, session, sim.Port());
    ASSERT_TRUE(PumpUntil([&] { return session.GetPhase() == 11; }));
    uint32_t moved = socktest::Loopback("127.0.0.2");
    link.Reconnect(&moved, sim.Port());
    for (int s = 0; s < 16; ++s) {
        clock.Advance(1000);
        Timer_Pump();
        for (int i = 0; i < 20; ++i) fl::PumpMessages();
    }
    ASSERT_TRUE(WaitFinal());
    EXPECT_EQ(stream.Final()->code, XFER_CODE_SUCCESS) << stream.Final()->text;
    EXPECT_EQ(entry.address, moved);
    // The gateway is back before anything its answer brings is told.
    const auto at = [&](int code, const std::string& text) {
        for (size_t i = 0; i < stream.reports.size(); ++i)
            if (stream.reports[i].code == code && stream.reports[i].text == text) return i;
        return stream.reports.size();
    };
    const size_t saved = at(XFER_CODE_INFO, "The new management IP address has been saved.");
    ASSERT_LT(saved, stream.reports.size());
    EXPECT_LT(at(XFER_CODE_BACK, ""), saved);
}

TEST_F(MgmtSessionTest, AnHaMemberIsWaitedForOnTimerKindFour) {
    CMgmtSession session;
    session.SetOwner(&stream);
    const uint8_t bytes[2] = {1, 2};
    session.ArmUpload("FIREWALL_CFG", bytes, 2);
    session.m_haWait = true;
    session.SetPhase(14);
    session.OnReply("++str fine", 10);
    EXPECT_EQ(stream.Final(), nullptr);   // waits for the member
    EXPECT_TRUE(stream.Has(XFER_CODE_INFO, XFER_LEVEL_RESULT,
                           "Waiting for this HA member to get active before uploading to next HA member."));
    ASSERT_NE(session.FindTimer(4), nullptr);
    clock.Advance(15000);
    Timer_Pump();
    ASSERT_NE(stream.Final(), nullptr);
    EXPECT_EQ(stream.Final()->text, "Done");
    EXPECT_EQ(stream.Final()->code, XFER_CODE_SUCCESS);

    // The whole road through the gateway: the member is back, reports its configuration, and
    // is waited for; nothing else of the restart's waits is left running.
    const struct {
        const char* name;
        bool core;
        int seconds;
    } members[] = {{"configuration with reboot", false, 15}, {"core with restart", true, 25}};
    const uint8_t data[3] = {1, 2, 3};
    for (const auto& m : members) {
        SCOPED_TRACE(m.name);
        gwsim::Simulator sim(Commands());
        ASSERT_TRUE(StartSim(sim));
        stream.reports.clear();
        CGatewayLink link;
        CMgmtSession member;
        member.m_haWait = true;
        member.m_restartAfterUpload = true;
        member.m_reboot = !m.core;
        if (m.core)
            ASSERT_EQ(member.ArmCoreUpload(0, "FIREWALL_CORE", data, 3), 1);
        else
            ASSERT_EQ(member.ArmUpload("FIREWALL_CFG", data, 3), 1);
        Start(link, member, sim.Port());
        const char* waiting = "Waiting for this HA member to get active before uploading to next HA member.";
        ASSERT_TRUE(
            PumpUntil([&] { return stream.Has(XFER_CODE_INFO, XFER_LEVEL_RESULT, waiting) || stream.Final(); }));
        ASSERT_EQ(stream.Final(), nullptr) << stream.Final()->text;
        EXPECT_EQ(SecondsToFinal(m.seconds + 2), m.seconds);
        ASSERT_NE(stream.Final(), nullptr);
        EXPECT_EQ(stream.Final()->code, XFER_CODE_SUCCESS);
        EXPECT_EQ(stream.Final()->text, "Done");
        EXPECT_EQ(stream.Count(XFER_CODE_BACK), 1u);
        EXPECT_EQ(member.TimerCount(), 0u);
    }
}

TEST_F(MgmtSessionTest, KeyChangeLossesChangeTheRetrySettings) {
    CGatewayLink link;
    link.SetEntry(&entry);
    CMgmtSession session;
    session.SetOwner(&stream);
    session.Attach(&link);
    ASSERT_EQ(session.ArmChangeKeys(), 1);
    session.SetPhase(11);
    for (int loss = 1; loss <= 15; ++loss) {
        session.OnRetrying();
        if (loss == 3) {
            EXPECT_EQ(link.GetMaxAttempts(), 10);
            EXPECT_EQ(link.GetPause(), 7u);
        }
        if (loss == 8) {
            EXPECT_EQ(link.GetPause(), 1u);
        }
    }
    EXPECT_FALSE(session.IsBusy());   // given up at the fifteenth, without a report
    EXPECT_EQ(stream.Final(), nullptr);
    // A reconnection after the third loss keeps the old keys.
    CMgmtSession late;
    late.SetOwner(&stream);
    late.ArmChangeKeys();
    late.SetPhase(11);
    for (int loss = 0; loss < 3; ++loss) late.OnRetrying();
    late.OnLinkChanged();
    ASSERT_NE(stream.Final(), nullptr);
    EXPECT_EQ(stream.Final()->code, XFER_CODE_WARNING);
    EXPECT_EQ(stream.Final()->text,
              "The Wardhollow failed to change it's Wardhollow\r\nkeys and will continue communication using\r\nold keys");
}

// Counts the channel losses the link reports to the session while it reconnects.
class LossCountingSession : public CMgmtSession {
public:
    void OnRetrying() override {
        ++losses;
        CMgmtSession::OnRetrying();
    }
    int losses = 0;
};

// The key change's reconnection, run by the link: the third loss gives it 10 attempts with
// pauses of 7 s, the eighth 10 with pauses of 1 s and the old keys, and the link goes on with
// those settings. A gateway that takes only the old keys is reached at the eighth loss's attempt
// and the run ends in the warning that the old keys stay; one that never answers again is
// given up at the fifteenth loss, without a report. Before, the third loss's settings switched
// the reconnection off: the next failed attempt ended it.
TEST_F(MgmtSessionTest, AKeyChangeReconnectionGoesOnWithTheSettingsItsLossesGive) {
    const struct {
        const char* what;
        bool answers;   // false: silent from the key change on
        int attempts;   // after the first loss: until the run ends, or the session gives up
    } cases[] = {{"a gateway that takes only the old keys", true, 8}, {"a gateway that never answers again", false, 14}};
    const auto elapse = [&](uint32_t ms) {
        clock.Advance(ms);
        Timer_Pump();
        for (int i = 0; i < 5; ++i) fl::PumpMessages();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gwsim::Config cfg = Commands();
        cfg.keyPolicy = gwsim::Config::KeyPolicy::OldAfterFailures;
        cfg.oldAfterFailures = 0;   // the old keys only, from the first attempt on
        gwsim::Simulator sim(cfg);
        if (!c.answers)
            sim.SetObserver([&sim](const gwsim::Event& e) {
                if (e.kind == EventKind::Command && e.data.rfind("CHANGEKEYS ", 0) == 0)
                    sim.Configure([](gwsim::Config& k) { k.listen = gwsim::ListenMode::Silent; });
            });
        ASSERT_TRUE(StartSim(sim));
        stream.reports.clear();
        entry.mgmt = keys;
        CGatewayLink link;
        LossCountingSession session;
        ASSERT_EQ(session.ArmChangeKeys(), 1);
        Start(link, session, sim.Port());
        ASSERT_TRUE(PumpUntil([&] { return session.losses == 1 || stream.Final(); }));
        ASSERT_EQ(stream.Final(), nullptr) << stream.Final()->text;
        for (int loss = 1; loss <= c.attempts; ++loss) {
            SCOPED_TRACE(loss);
            // The pause before the attempt that follows this loss.
            const uint32_t pause = loss < 3 ? 0 : loss < 8 ? 7 : 1;
            if (pause) {
                elapse(pause * 1000 - 1);
                EXPECT_EQ(sim.Count(EventKind::Connected), size_t(loss));
                elapse(1);
            }
            ASSERT_TRUE(PumpUntil([&] { return sim.Count(EventKind::Connected) == size_t(loss + 1) || stream.Final(); }));
            ASSERT_EQ(stream.Final(), nullptr) << stream.Final()->text;
            if (c.answers && loss == 8) break;   // the old keys' attempt gets in
            if (!c.answers) {
                elapse(19999);   // the attempt's time limit
                EXPECT_EQ(session.losses, loss);
                elapse(1);
            }
            ASSERT_TRUE(PumpUntil([&] { return session.losses == loss + 1 || stream.Final(); }));
            ASSERT_EQ(stream.Final(), nullptr) << stream.Final()->text;
        }
        if (c.answers) {
            ASSERT_TRUE(WaitFinal());
            EXPECT_EQ(stream.Final()->code, XFER_CODE_WARNING);
            EXPECT_EQ(stream.Final()->text, "The Wardhollow failed to change it's Wardhollow\r\nkeys and will continue "
                                            "communication using\r\nold keys");
            EXPECT_EQ(session.losses, 8);
            // Seven attempts with the new keys were refused; the eighth loss's, with the old, got in.
            EXPECT_EQ(sim.Count(EventKind::Connected), 9u);
            EXPECT_EQ(sim.Count(EventKind::Failed), 7u);
            EXPECT_EQ(sim.Count(EventKind::Answered), 2u);
            EXPECT_EQ(0, std::memcmp(&entry.mgmt, &keys, sizeof keys)) << "the old keys stay";
            continue;
        }
        EXPECT_EQ(session.losses, 15);
        EXPECT_EQ(sim.Count(EventKind::Connected), 15u);
        EXPECT_FALSE(session.IsBusy());
        EXPECT_EQ(stream.Final(), nullptr);
    }
}

// One ping request to the simulator's UDP port on loopback; the whole reply.
std::string PingReply(uint16_t port, const std::string& enc, const std::string& mac) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = socktest::Loopback();
    std::string request = "pingreq2" + gwsim::SealDatagram(enc, mac, gwsim::RandomBytes(32));
    sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    pollfd p{fd, POLLIN, 0};
    char buf[2048];
    std::string reply;
    if (poll(&p, 1, 20000) == 1) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n > 0) reply.assign(buf, size_t(n));
    }
    close(fd);
    return reply;
}

TEST_F(MgmtSessionTest, ARebootCanChangeWhatThePingAnswers) {
    gwsim::Config cfg = Commands();
    cfg.ping = true;
    cfg.pingConfig.encKey = cfg.pingAfterRestart.encKey = encKey;
    cfg.pingConfig.macKey = cfg.pingAfterRestart.macKey = macKey;
    cfg.switchPingOnRestart = true;
    cfg.pingAfterRestart.answerV3 = true;
    gwsim::Simulator sim(cfg);
    ASSERT_TRUE(StartSim(sim));
    EXPECT_EQ(PingReply(sim.Port(), encKey, macKey).substr(0, 8), "pingrep2");
    CGatewayLink link;
    CMgmtSession session;
    ASSERT_EQ(session.ArmReboot(), 1);
    Start(link, session, sim.Port());
    ASSERT_TRUE(WaitFinal());
    EXPECT_EQ(stream.Final()->code, XFER_CODE_SUCCESS) << stream.Final()->text;
    EXPECT_TRUE(stream.Has(XFER_CODE_REBOOTING, XFER_LEVEL_STEP, "Rebooting Wardhollow."));
    EXPECT_EQ(PingReply(sim.Port(), encKey, macKey).substr(0, 8), "pingrep3");
}

TEST_F(MgmtSessionTest, TheRetryCycleAfterARestartAndItsRenewals) {
    gwsim::Simulator sim(Commands());
    ASSERT_TRUE(StartSim(sim));
    CGatewayLink link;
    CMgmtSession session;
    std::vector<uint8_t> data(130000, 1);
    session.m_restartAfterUpload = true;
    session.ArmUpload("FIREWALL_CFG", data.data(), uint32_t(data.size()));
    uint32_t addr = socktest::Loopback();
    link.SetEntry(&entry);
    session.SetOwner(&stream);
    session.Attach(&link);
    ASSERT_TRUE(link.Open(&addr, &keys, sim.Port()));
    // Open, and its opening handled (retry is on from then).
    ASSERT_TRUE(PumpUntil([&] { return link.IsOpen() && link.IsRetryEnabled(); }));
    // The gateway accepted the restart: 21 attempts of 8 s each.
    session.SetPhase(11);
    session.OnReply("+", 1);
    EXPECT_EQ(session.GetPhase(), 13);
    EXPECT_EQ(link.GetMaxAttempts(), 21);
    EXPECT_EQ(link.GetTimeLimit(), 8u);
    EXPECT_NE(session.FindTimer(3), nullptr);
    // Every 120 s (15 expiries of 8 s) the retry cycle starts again, at the 16th and the
    // 31st: each renewal closes the link and connects anew.
    ASSERT_TRUE(PumpUntil([&] { return link.IsOpen() && sim.Count(EventKind::Connected) == 2; }));
    SessionTimer watch{&session, 3, false};
    size_t connections = 2;
    for (int expiry = 1; expiry <= 31; ++expiry) {
        session.OnTimer(&watch);
        if (expiry == 16 || expiry == 31) ++connections;
        ASSERT_TRUE(PumpUntil([&] { return link.IsOpen() && sim.Count(EventKind::Connected) == connections; }))
            << expiry;
        for (int i = 0; i < 5; ++i) fl::PumpMessages();
        EXPECT_EQ(sim.Count(EventKind::Connected), connections) << expiry;
    }
    EXPECT_EQ(stream.Final(), nullptr);
}

// After the restart command the gateway's address may refuse its management port for a while
// (services starting). A refused attempt ends at once; the next starts only once the attempt's
// time-out has passed, so the wait spans its time: a gateway back after ten refusals finishes the
// run, and one that never comes back is given up by the reconnect watch, not by the attempts
// running out within a second. Time moves only while nothing happens.
TEST_F(MgmtSessionTest, RefusedAttemptsAfterARestartWaitOutTheirTimeOut) {
    const struct {
        const char* what;
        int downAttempts;   // -1: never back
    } cases[] = {{"back after ten refusals", 10}, {"never back", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gwsim::Config cfg = Commands();
        cfg.downAttempts = c.downAttempts;
        cfg.downSilent = false;   // reset at once, as a port not yet listening refuses
        gwsim::Simulator sim(cfg);
        ASSERT_TRUE(StartSim(sim));
        stream.reports.clear();
        CGatewayLink link;
        CMgmtSession session;
        ArmRebootUpload(session);
        Start(link, session, sim.Port());
        ASSERT_TRUE(PumpUntil([&] { return sim.Count(EventKind::Restarted) == 1; }));
        const uint64_t restarted = clock.NowMs();
        const std::vector<uint64_t> refusedAt = DownAttemptTimes(sim, [&] { return stream.Final() != nullptr; }, &link);
        ASSERT_NE(stream.Final(), nullptr);
        ASSERT_GE(refusedAt.size(), 2u);
        EXPECT_EQ(session.GetReconnectTimeout(), 8u);
        for (size_t i = 1; i < refusedAt.size(); ++i)
            EXPECT_GE(refusedAt[i] - refusedAt[i - 1], 8000u) << "attempt " << i + 1;
        if (c.downAttempts > 0) {
            EXPECT_EQ(stream.Final()->code, XFER_CODE_SUCCESS) << stream.Final()->text;
            EXPECT_EQ(refusedAt.size(), size_t(c.downAttempts));
            continue;
        }
        // The watch's limit, (3 / 1300 + 175) / 8 = 21 expiries of 8 s, is what ends the wait.
        EXPECT_EQ(stream.Final()->code, XFER_CODE_ERROR);
        EXPECT_EQ(stream.Final()->text,
                  "FerryLift was unable to contact the\r\nWardhollow 'gw1' (127.0.0.1) after reconfiguration.\r\n");
        EXPECT_GE(clock.NowMs() - restarted, 22u * 8000);
        // The run is over: its stream ends (resetting the session, as the stream's close
        // does). The link knocks no more, though its last reconnection cycle had attempts
        // left: nothing connects in another 200 s.
        session.Reset();
        // An attempt already under way when the watch gave up ends first (refused).
        ASSERT_TRUE(PumpUntil([&] { return link.IsClosed(); }));
        const size_t connections = sim.Count(EventKind::Connected);
        size_t seen = connections;
        for (int second = 0; second < 200; ++second) {
            clock.Advance(1000);
            Timer_Pump();
            fltest::PumpUntil([&] { return sim.Count(EventKind::Connected) != seen; }, std::chrono::milliseconds(20));
            seen = sim.Count(EventKind::Connected);
        }
        EXPECT_EQ(seen, connections);
        EXPECT_TRUE(link.IsClosed());
        EXPECT_FALSE(link.IsRetryEnabled());
    }
}

// The journal of the gwsim program, one event a line.
std::vector<std::string> JournalLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream text(fltest::ReadFile(path));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

// The first line matching `pattern` at or after `from`; lines.size() when none does.
size_t FindLine(const std::vector<std::string>& lines, const std::string& pattern, size_t from = 0) {
    const std::regex re(pattern);
    for (size_t i = from; i < lines.size(); ++i)
        if (std::regex_match(lines[i], re)) return i;
    return lines.size();
}

// Whether a line of the journal at `path` matches the pattern.
bool Journaled(const std::string& path, const std::string& pattern) {
    const std::vector<std::string> lines = JournalLines(path);
    return FindLine(lines, pattern) < lines.size();
}

// Whether the journal holds lines matching the patterns in this order (others between).
::testing::AssertionResult InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& patterns) {
    size_t at = 0;
    for (const std::string& pattern : patterns) {
        at = FindLine(lines, pattern, at);
        if (at == lines.size()) {
            std::string all;
            for (const auto& l : lines) all += l + "\n";
            return ::testing::AssertionFailure() << "no line \"" << pattern << "\" in order in:\n" << all;
        }
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// The opened fields of the program's ping answer (core version and modules among them).
std::string PingFields(uint16_t port, const std::string& enc, const std::string& mac) {
    const std::string reply = PingReply(port, enc, mac);
    std::string fields;
    if (reply.size() <= 8 || !gwsim::OpenDatagram(reply.substr(8), enc, mac, &fields)) return "";
    return fields;
}

// The program serves a folder, refuses a download by name, stores and journals an upload,
// reboots through its down attempts and answers the ping as the new version afterwards.
TEST_F(MgmtSessionTest, TheSimulatorProgramServesStoresAndJournalsAnUpgrade) {
    fltest::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("serve").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.file("uploads").c_str(), 0700), 0);
    std::string config;
    for (int i = 0; i < 256; ++i) config.push_back(char(i));
    config += "\r\nEND\r\n";
    fltest::WriteFile(dir.file("serve/FIREWALL_CFG"), config);
    fltest::WriteFile(dir.file("serve/notes.txt"), "kept back");
    const std::string journal = dir.file("journal");
    GwsimProgram program;
    ASSERT_TRUE(program.Start(
        encKey, macKey,
        {"--serve", dir.file("serve"), "--upload-dir", dir.file("uploads"), "--journal", journal, "--core-version",
         "8.90.00", "--modules", "X86", "--after-restart-version", "9.00.00", "--after-restart-modules", "X86;VPN",
         "--down-attempts", "2", "--down-reset", "--refuse-download", "notes.txt"},
        encKey, macKey));
    const std::string before = PingFields(program.Port(), encKey, macKey);
    EXPECT_NE(before.find("8.90.00"), std::string::npos);
    EXPECT_EQ(before.find("9.00.00"), std::string::npos);

    // Served byte for byte under its name; the refused name answers the program's refusal.
    for (const char* name : {"FIREWALL_CFG", "notes.txt"}) {
        SCOPED_TRACE(name);
        stream.reports.clear();
        entry.config.clear();
        entry.file.clear();
        CGatewayLink link;
        CMgmtSession session;
        ASSERT_EQ(session.ArmDownload(name), 1);
        Start(link, session, program.Port());
        ASSERT_TRUE(WaitFinal());
        if (std::string(name) == "FIREWALL_CFG") {
            EXPECT_EQ(stream.Final()->text, "Configuration saved.");
            EXPECT_EQ(entry.config, config);
        } else {
            EXPECT_EQ(stream.Final()->text, "Access denied");
            EXPECT_TRUE(entry.file.empty());
        }
    }

    // An upload with a reboot: the two connections after the restart are reset, the third
    // finds the gateway back.
    stream.reports.clear();
    std::string data;
    for (size_t i = 0; i < 10000; ++i) data.push_back(char(i * 13));
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    {
        CGatewayLink link;
        CMgmtSession session;
        session.m_restartAfterUpload = true;
        session.m_reboot = true;
        ASSERT_EQ(session.ArmUpload("core.cfg", bytes, uint32_t(data.size())), 1);
        Start(link, session, program.Port());
        // The injected clock moves only while nothing happens (the retry pauses), so a slow
        // machine cannot run the link out of its attempts.
        size_t seen = 0;
        for (int second = 0; second < 300 && !stream.Final();) {
            const bool moved = fltest::PumpUntil(
                [&] { return stream.Final() != nullptr || JournalLines(journal).size() != seen; },
                std::chrono::milliseconds(50));
            seen = JournalLines(journal).size();
            if (!moved) {
                clock.Advance(1000);
                Timer_Pump();
                ++second;
            }
        }
        ASSERT_NE(stream.Final(), nullptr);
        EXPECT_EQ(stream.Final()->code, XFER_CODE_SUCCESS) << stream.Final()->text;
    }
    const std::string after = PingFields(program.Port(), encKey, macKey);
    EXPECT_NE(after.find("9.00.00"), std::string::npos);
    EXPECT_NE(after.find("X86;VPN"), std::string::npos);

    ASSERT_EQ(kill(program.Pid(), SIGTERM), 0);
    int status = 0;
    ASSERT_TRUE(PumpUntil([&] { return program.Ended(&status); }));
    const std::vector<std::string> lines = JournalLines(journal);
    EXPECT_TRUE(InOrder(lines, {"start [0-9]+", "connect 1 127\\.0\\.0\\.1", "command 1 DOWNLOAD FIREWALL_CFG",
                                "command [0-9]+ DOWNLOAD notes\\.txt",
                                "refuse [0-9]+ DOWNLOAD notes\\.txt: -Access denied",
                                "command [0-9]+ UPLOAD core\\.cfg LEN 10000",
                                "upload [0-9]+ core\\.cfg 10000 [0-9a-f]{64} 0001-core\\.cfg",
                                "restart [0-9]+ Shutdown Reboot 1", "down [0-9]+", "down [0-9]+",
                                "command [0-9]+ BIDIROK", "exit"}));
    EXPECT_EQ(FindLine(lines, "down .*", FindLine(lines, "down .*", FindLine(lines, "down .*") + 1) + 1), lines.size())
        << "more than two down attempts";
    EXPECT_EQ(lines.back(), "exit");

    // The stored upload: the same bytes, 0600, and the digest python3 computes.
    const std::string stored = dir.file("uploads/0001-core.cfg");
    EXPECT_TRUE(fltest::ReadFile(stored) == data);
    struct stat st {};
    ASSERT_EQ(stat(stored.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    if (!fltest::RequirePeerTool("openssl")) {
        return;
    }
    const fltest::CommandResult digest = fltest::RunCommand({"openssl", "dgst", "-sha256", "-r", stored});
    ASSERT_EQ(digest.exitCode, 0) << digest.err;
    const std::string& upload = lines[FindLine(lines, "upload .*")];
    EXPECT_NE(upload.find(" " + digest.out.substr(0, 64) + " "), std::string::npos) << upload;
}

// Each transfer fault of the program shows in its journal: a refused upload, stalls both
// ways (a stalled download still reads the Cancel's "-Stop"), and a gateway that vanishes,
// which ends the program as a power cut would.
TEST_F(MgmtSessionTest, TheSimulatorProgramsFaultsShowInItsJournal) {
    const struct {
        const char* name;
        std::vector<std::string> options;
        bool upload;
        const char* fault;   // the journal line
        bool cancel;         // Cancel after the fault: "-Stop" must be journaled
        bool exits;
    } rows[] = {
        {"upload refused half-way", {"--refuse-upload-after", "6000"}, true,
         "refuse [0-9]+ UPLOAD core\\.cfg: -Disk full", false, false},
        {"download stalled, then cancelled", {"--stall-after-bytes", "3000"}, false, "stall [0-9]+ 3000", true, false},
        {"upload no longer read", {"--stall-after-bytes", "5000:upload"}, true, "stall [0-9]+ 8096", false, false},
        {"upload never answered",
         {"--silent-to", "GETOSVER,upload", "--silent-to", "CFGLOG", "--drop-after-command", "BIDIROK"},
         true,
         "command [0-9]+ UPLOAD core\\.cfg LEN 10000", false, false},
        {"vanished during the download", {"--vanish-after-bytes", "3000"}, false, "vanish 3000", false, true},
        {"vanished during the upload", {"--vanish-after-bytes", "4000:upload"}, true, "vanish 4048", false, true},
    };
    std::string data;
    for (size_t i = 0; i < 10000; ++i) data.push_back(char(i * 7));
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fltest::TempDir dir;
        ASSERT_EQ(mkdir(dir.file("serve").c_str(), 0700), 0);
        fltest::WriteFile(dir.file("serve/big.bin"), data);
        const std::string journal = dir.file("journal");
        std::vector<std::string> options = {"--serve", dir.file("serve"), "--journal", journal};
        options.insert(options.end(), row.options.begin(), row.options.end());
        GwsimProgram program;
        ASSERT_TRUE(program.Start(encKey, macKey, options));
        stream.reports.clear();
        CGatewayLink link;
        CMgmtSession session;
        session.m_restartAfterUpload = false;
        if (row.upload) {
            ASSERT_EQ(session.ArmUpload("core.cfg", bytes, uint32_t(data.size())), 1);
        } else {
            ASSERT_EQ(session.ArmDownload("big.bin"), 1);
        }
        Start(link, session, program.Port());
        ASSERT_TRUE(PumpUntil([&] { return Journaled(journal, row.fault); })) << fltest::ReadFile(journal);
        if (row.cancel) {
            session.Abort();
            EXPECT_TRUE(PumpUntil([&] { return Journaled(journal, "command [0-9]+ -Stop"); }))
                << fltest::ReadFile(journal);
        }
        int status = 0;
        if (row.exits) {
            // Its standard input is still open: it ended by itself.
            ASSERT_TRUE(PumpUntil([&] { return program.Ended(&status); }));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(JournalLines(journal).back(), "exit");
        } else {
            ASSERT_EQ(kill(program.Pid(), SIGTERM), 0);
            ASSERT_TRUE(PumpUntil([&] { return program.Ended(&status); }));
        }
        EXPECT_FALSE(Journaled(journal, "upload .*")) << "nothing arrived whole";
    }
}

// The program takes its keys from a file of its own only (as ssh takes a private key): one
// that others could read or write, a missing one, a link, a folder and a malformed one are
// refused before it listens, with a message naming the file and never the key.
TEST(GwsimProgram, RefusesAKeyFileOthersCouldReadOrThatIsMissing) {
    fltest::TempDir dir;
    const std::string key = fltest::ToHex(std::string(16, '\x5a'));
    const std::string text = gwsim::KeyFileText(key, key, key, key);
    const struct {
        const char* name;
        mode_t mode;           // 0: not written by the row
        const char* content;   // nullptr: the key file's text
        const char* message;   // nullptr: accepted
    } rows[] = {
        {"private", 0600, nullptr, nullptr},
        {"read-only", 0400, nullptr, nullptr},
        {"world-readable", 0644, nullptr, "can be read or written by others (mode 0644); keys must be private"},
        {"group-readable", 0640, nullptr, "can be read or written by others (mode 0640)"},
        {"others may write", 0602, nullptr, "can be read or written by others (mode 0602)"},
        {"missing", 0, nullptr, "cannot read the key file DIR/missing: No such file or directory"},
        {"link", 0, nullptr, "cannot read the key file DIR/link: "},
        {"folder", 0, nullptr, "the key file DIR/folder is not a regular file"},
        {"bad line", 0600, "management K K\nping K\n", "line 2: expected \"management ENCHEX MACHEX\""},
        {"twice", 0600, "ping K K\nping K K\n", "line 2: expected"},
        {"not hex", 0600, "management K K0\n", "line 1: expected"},
        {"empty", 0600, "# nothing\n\n", "holds no keys"},
    };
    ASSERT_EQ(symlink(dir.file("private").c_str(), dir.file("link").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.file(row.name);
        if (row.mode != 0) {
            std::string content = row.content ? row.content : text;
            for (size_t at; (at = content.find('K')) != std::string::npos;) content.replace(at, 1, key);
            std::string error;
            ASSERT_TRUE(gwsim::WriteKeyFile(path, content, &error)) << error;
            ASSERT_EQ(chmod(path.c_str(), row.mode), 0);
        }
        // Standard input ends at once, so an accepted file ends the program after "port".
        const fltest::CommandResult run =
            fltest::RunCommand({GWSIM_PROGRAM, "--address", "127.0.0.1", "--mode", "gateway", "--key-file", path});
        if (row.message == nullptr) {
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(run.out.rfind("port ", 0), 0u) << run.out;
            continue;
        }
        std::string message = row.message;
        if (message.find("DIR") != std::string::npos) message.replace(message.find("DIR"), 3, dir.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "") << "it must not listen";
        EXPECT_EQ(run.err.rfind("gwsim: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(key), std::string::npos) << "the key is in the message";
    }
}

TEST(XferNames, BaseNamesAndNamesThatMayTravel) {
    EXPECT_STREQ(Xfer_BaseName("/tmp/pkg/FIREWALL_CORE"), "FIREWALL_CORE");
    EXPECT_STREQ(Xfer_BaseName("plain"), "plain");
    const struct {
        const char* name;
        bool ok;
    } rows[] = {{"FWCORE.BIN", true}, {"two words", false}, {"", false}, {"..", false}, {"a/b", false},
                {"tab\there", false}, {"caf\xc3\xa9", false}, {"back\\slash", false}};
    for (const auto& r : rows) EXPECT_EQ(Xfer_IsSendableName(r.name), r.ok) << r.name;
}

}  // namespace
