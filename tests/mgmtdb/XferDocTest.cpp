/*
 * Exercises the transfer document from the request to the final report, partly against a simulated
 * gateway on loopback addresses and partly with fake entries that count what they are told.
 * UploadFile, DownloadFile or SetOperation chooses the operation, SetEntry and AddPending name the
 * entries, and StartPending opens the streams, whose events reach a recording listener while the
 * message loop is pumped. A report of level 4 ends a transfer, and closing a stream makes room for
 * the next pending entry. Further tests cover stop notices, whose records pass from the document
 * to the window, and the splitting of boot packages built byte by byte.
 */
#include "link/XferDoc.h"

#include <algorithm>
#include <map>
#include <memory>

#include "link/packages/CPackage.h"
#include "mgmtdb/CDataSource.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/CGatewayEntry.h"
#include "platform/FileSystem.h"
#include "platform/MessageLoop.h"
#include "platform/Registry.h"
#include "platform/WinError.h"
#include "tests/link/ChanTestSupport.h"
#include "tests/link/TestEntries.h"
#include "tests/mgmtdb/XferDocFixture.h"

namespace {

using socktest::ChanFixture;

struct Heard {
    int code, level;
    std::string text;
};

class Sheet : public IXferDocListener {
public:
    void OnTransferEvent(int code, XferEntryStatus* r) override {
        // An event without a record gets level -1, which cannot be mistaken for a final report.
        // The text is copied, since the document replaces and removes its records.
        heard.push_back({code, r ? r->level : -1, r ? r->text.Str() : std::string()});
    }
    // Looks at the last event only, so heard must be cleared before each transfer. Otherwise the
    // previous final report would end the wait at once.
    bool Final() const { return !heard.empty() && heard.back().code == XFER_EVENT_REPORT && heard.back().level == 4; }
    std::vector<Heard> heard;
};

using xfertest::LoadingDoc;

class XferDocTest : public xfertest::XferDocFixture {};

TEST_F(XferDocTest, BackupAndRestoreEndToEnd) {
    // The entry names this datasource, which is how its downloads and backups come to lie under
    // dbDir.
    ASSERT_GE(GetDataSourceList().Add("E2EDs", dbDir.path().c_str(), CDataSourceList::kFlagOpen, ""), 0);
    std::string every;
    // Holds each byte value once, including zero, CR and LF, so a transfer that treated the file
    // as text would change it and be noticed.
    for (int i = 0; i < 256; ++i) every.push_back(char(i));
    const std::map<std::string, std::string> served = {
        {"FIREWALL_CFG", "[SETTINGS]\r\nA=1\r\n\r\n[INTERFACES]\r\n"},
        {"fwldr.cfg", "FirewallType=WH-100\r\nSerialConsoleBaudRate=9600\r\n"},
        {"fwcore.cfx", every + every},
        {"bootsect.s2", std::string(512, '\x55')},
        {"cli.cfx", "cli\n\r\n"},
        {"license.lic", "LICENSE\r\nkey=1\r\n"},
    };
    gwsim::Simulator sim(CommandGateway(served));
    ASSERT_TRUE(StartSim(sim));
    // Possible only now, because the simulator must be running before its port can be passed on.
    // The fixture's TearDown sets it back to 0.
    Link_SetGatewayPortForTests(sim.Port());
    auto gw = Entry("E2EDs", "gw1", "127.0.0.1");
    CXferDoc doc;
    Sheet sheet;
    doc.SetListener(&sheet);
    doc.CloseAll();
    const char* files[] = {"fwcore.cfg", "fwldr.cfg", "fwcore.cfx", "bootsect.s2", "cli.cfx", "license.lic"};
    for (const char* f : files) {
        SCOPED_TRACE(f);
        // Cleared before DownloadFile, so that the first event kept belongs to this file.
        sheet.heard.clear();
        doc.DownloadFile(gw.get(), f);
        doc.SetEntry(gw.get());
        doc.StartPending();
        ASSERT_TRUE(PumpUntil([&] { return sheet.Final(); }));
        EXPECT_EQ(sheet.heard.front().code, XFER_EVENT_PREPARED);
        EXPECT_NE(sheet.heard.back().text.find("success"), std::string::npos) << sheet.heard.back().text;
    }
    EXPECT_TRUE(gw->HasConfigDocument());   // fwcore.cfg loaded through the document class
    std::string temp = dbDir.path() + "/backup/gw1/temp/";
    for (auto& [name, body] : served) {
        // The configuration is asked for and stored as fwcore.cfg, while the gateway serves it as
        // FIREWALL_CFG. The other names are the same on both sides.
        std::string stored = temp + (name == "FIREWALL_CFG" ? std::string("fwcore.cfg") : name);
        EXPECT_EQ(fltest::ReadFile(stored), body) << name;
        std::string original = work.file("served-" + name);
        fltest::WriteFile(original, body);
        // Compares the files once more with an outside program, so the result does not rest on
        // ReadFile alone.
        EXPECT_EQ(fltest::RunCommand({"cmp", original, stored}).exitCode, 0) << name;
    }
    CString message;
    ASSERT_EQ(gw->CreateBackupPackage(&message), 1) << message.GetString();
    std::string package = dbDir.path() + "/backup/gw1/gw1.pkg";
    // The package is read by a separate Python reader, so an error shared by the program's own
    // writer and reader would still show.
    fltest::CommandResult r = fltest::RunCommand({fltest::Python(), fltest::SourceDir() + "/tests/link/fpkg.py", "read", package});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("checksum ok"), std::string::npos);
    EXPECT_FALSE(PathFileExists(temp.c_str()));

    // Restore: unpack (checksum first), upload in listing order, both flags on the last.
    std::string unpacked = work.file("unpacked");
    CPackage pkg;
    ASSERT_TRUE(pkg.Create(package.c_str(), FALSE, 0));
    ASSERT_TRUE(pkg.Extract(unpacked.c_str(), PackageTrust::Backup)) << pkg.GetErrorText().GetString();
    std::vector<std::string> names;
    CFileFind find;
    for (BOOL more = find.FindFile((unpacked + "/*").c_str()); more;) {
        // FindNextFile must run before the file's properties are read, and it returns whether
        // another follows. The last file therefore still goes through the body when more has
        // become false.
        more = find.FindNextFile();
        if (!find.IsDirectory()) names.push_back(find.GetFileName().Str());
    }
    ASSERT_EQ(names.size(), 6u);
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        sheet.heard.clear();
        std::string bytes = fltest::ReadFile(unpacked + "/" + names[i]);
        doc.UploadFile(gw.get(), names[i].c_str(), reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
        doc.SetEntry(gw.get());
        // Set only for the last file, so that no restart or reboot falls between the uploads.
        if (i + 1 == names.size()) doc.m_restartAfterUpload = doc.m_reboot = 1;
        doc.StartPending();
        ASSERT_TRUE(PumpUntil([&] { return sheet.Final(); }));
        EXPECT_EQ(sheet.heard.back().level, 4);
    }
    auto uploaded = sim.Uploaded();
    ASSERT_EQ(uploaded.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(uploaded[i].first, names[i]);
        EXPECT_EQ(uploaded[i].second, fltest::ReadFile(unpacked + "/" + names[i])) << names[i];
    }
    std::vector<std::string> commands;
    for (auto& e : sim.EventsOf(gwsim::EventKind::Channel))
        if (e.type == 0 && e.seq == 1) commands.push_back(e.data);
    // With both flags set on the last upload, this is the last command the gateway receives. The
    // loop above counts the first message of type 0 on a channel as its command.
    EXPECT_EQ(commands.back(), "CFGLOG");
}

TEST_F(XferDocTest, FiveAtOnceAndTheSixthWhenOneCloses) {
    gwsim::Config cfg = ChannelGateway();
    cfg.commands = true;
    cfg.addresses = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7"};
    cfg.uploadVerdict = "";   // the gateways hold on to their verdicts
    gwsim::Simulator sim(cfg);
    ASSERT_TRUE(StartSim(sim));
    Link_SetGatewayPortForTests(sim.Port());
    std::vector<std::unique_ptr<CGatewayEntry>> gws;
    for (int i = 2; i <= 7; ++i) gws.push_back(Entry("NoDs", ("gw" + std::to_string(i)).c_str(), ("127.0.0." + std::to_string(i)).c_str()));
    CXferDoc doc;
    Sheet sheet;
    doc.SetListener(&sheet);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    doc.UploadFile(gws[0].get(), "FIREWALL_CFG", bytes, 4);
    doc.SetEntry(gws[0].get());
    for (size_t i = 1; i < gws.size(); ++i) doc.AddPending(gws[i].get());
    doc.StartPending();
    EXPECT_EQ(doc.OpenStreamCount(), 5u);
    EXPECT_EQ(doc.PendingCount(), 1u);
    // All five files have arrived, but with no verdict sent the streams stay open and the sixth
    // entry keeps waiting.
    ASSERT_TRUE(PumpUntil([&] { return sim.Uploaded().size() == 5; }));
    // One gateway answers: its stream closes and the sixth starts.
    auto first = sim.Uploaded()[0];
    (void)first;
    sim.Configure([](gwsim::Config& c) { c.uploadVerdict = "+"; });
    // CloseStream starts the next pending entry itself: the counts below hold with no message
    // pumped in between.
    doc.CloseStream(CNamedDataStream::Find(doc.GetStreamKey(gws[0].get())));
    EXPECT_EQ(doc.PendingCount(), 0u);
    EXPECT_EQ(doc.OpenStreamCount(), 5u);
    doc.CloseAll();
}

TEST_F(XferDocTest, OperationTextsAndTypesWithoutAStarter) {
    CXferDoc doc;
    doc.SetOperation(20);
    EXPECT_STREQ(doc.GetOperationText(false), "Upgrade Wardhollow core");
    EXPECT_STREQ(doc.GetOperationText(true), "This wizard will upgrade the selected Wardhollow with a new core.");
    // The limit depends on the operation: one stream for 20 and two for 22, while the upload of
    // the test above ran five at once.
    EXPECT_EQ(doc.GetMaxConcurrent(), 1);
    doc.SetOperation(3);
    EXPECT_STREQ(doc.GetOperationText(false), "Unknown Operation");
    EXPECT_STREQ(doc.GetOperationText(true), "");
    doc.SetOperation(22);
    EXPECT_EQ(doc.GetMaxConcurrent(), 2);
    auto gw = Entry("NoDs", "gw", "127.0.0.1");
    Sheet sheet;
    doc.SetListener(&sheet);
    // Operation 4 has no starter, so StartPending opens nothing and the listener hears nothing,
    // not even a failure.
    doc.SetOperation(4);
    doc.SetEntry(gw.get());
    doc.StartPending();
    EXPECT_EQ(doc.OpenStreamCount(), 0u);
    EXPECT_TRUE(sheet.heard.empty());
    // The key joins a prefix, the datasource and the entry's name. The prefix follows the
    // operation, so the same entry has another key under operation 17.
    EXPECT_STREQ(doc.GetStreamKey(gw.get()), "TOLVEX_XFER_DATASTREAM;NoDs;gw");
    doc.SetOperation(17);
    EXPECT_STREQ(doc.GetStreamKey(gw.get()), "DISK_XFER_DATASTREAM;NoDs;gw");
}

TEST_F(XferDocTest, AnEntryBusyInAnotherWizard) {
    gwsim::Config cfg = ChannelGateway();
    cfg.commands = true;
    // The gateway never answers, which keeps the first download open for as long as the test needs
    // it.
    cfg.listen = gwsim::ListenMode::Silent;
    gwsim::Simulator sim(cfg);
    ASSERT_TRUE(StartSim(sim));
    Link_SetGatewayPortForTests(sim.Port());
    auto gw = Entry("NoDs", "gw", "127.0.0.1");
    CXferDoc first, second;
    Sheet one, two;
    first.SetListener(&one);
    second.SetListener(&two);
    first.DownloadFile(gw.get(), "cli.cfx");
    first.SetEntry(gw.get());
    first.StartPending();
    EXPECT_EQ(first.OpenStreamCount(), 1u);
    const uint8_t b[1] = {0};
    second.UploadFile(gw.get(), "cli.cfx", b, 1);
    second.SetEntry(gw.get());
    // UploadFile and SetEntry may already have raised events, so only what StartPending adds is
    // measured.
    size_t heardBefore = two.heard.size();
    second.StartPending();
    EXPECT_EQ(two.heard.size(), heardBefore);   // not told
    // The refusal appears in the document's record alone, as a final level 4. Its text names the
    // refused operation first and the running one second.
    XferEntryStatus* s = second.FindStatus(gw.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->code, 2);
    EXPECT_EQ(s->level, 4);
    EXPECT_STREQ(s->text, "Could not \\Upload File\\ since this\r\nWardhollow already has a \\Download File\\\r\ntaking place in another wizard.");
    first.CloseAll();
}

using FakeXferEntry = socktest::FakeEntry;

TEST_F(XferDocTest, MembersOfOneClusterRunOneAfterTheOther) {
    // Only the address of this variable matters: entries given the same pointer belong to one
    // cluster, and nullptr means none.
    int cluster = 0;
    FakeXferEntry a("a", &cluster), b("b", &cluster), loner("c", nullptr);
    CXferDoc doc;
    const uint8_t bytes[1] = {1};
    doc.UploadFile(&a, "cli.cfx", bytes, 1);
    doc.SetEntry(&a);
    doc.AddPending(&b);
    doc.AddPending(&loner);
    doc.StartPending();
    EXPECT_EQ(doc.OpenStreamCount(), 2u);   // a and the loner; b waits for a
    EXPECT_EQ(doc.PendingCount(), 1u);
    // Frees the cluster, so b may start. With the loner still running, two streams are open again.
    doc.CloseStream(CNamedDataStream::Find(doc.GetStreamKey(&a)));
    EXPECT_EQ(doc.PendingCount(), 0u);
    EXPECT_EQ(doc.OpenStreamCount(), 2u);
    doc.CloseAll();
}

TEST_F(XferDocTest, AnEntryHearsOfTheEndOfItsUpload) {
    // Types 4 and 10 tell the entry that an upload is done, type 11 hands it the file's name
    // instead, and 8, 2 and 12 tell it nothing.
    const struct {
        int type;
        int uploadsDone;
        std::vector<std::string> files;
    } cases[] = {{4, 1, {}}, {10, 1, {}}, {11, 0, {"cli.cfx"}}, {8, 0, {}}, {2, 0, {}}, {12, 0, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        FakeXferEntry e("gw", nullptr);
        CXferDoc doc;
        const uint8_t bytes[1] = {1};
        doc.UploadFile(&e, "cli.cfx", bytes, 1);
        // Comes after UploadFile, which chooses an operation of its own. The file stays in the
        // document and only the type is replaced.
        doc.SetOperation(c.type);
        // Opened directly rather than through StartPending, because a type without a starter, such
        // as 4, would get no stream there.
        CXferDataStream* stream = doc.OpenStream(CXferDataStream::kKind, &e);
        ASSERT_NE(stream, nullptr);
        // Polling alone neither closes the stream nor tells the entry; that happens in
        // CloseStream.
        doc.PollStreams();
        EXPECT_EQ(doc.OpenStreamCount(), 1u);
        EXPECT_EQ(e.uploadsDone, 0);
        doc.CloseStream(stream);
        EXPECT_EQ(e.uploadsDone, c.uploadsDone);
        EXPECT_EQ(e.filesUploaded, c.files);
    }
}

TEST_F(XferDocTest, ClosingAllStartsNothingPendingAndTheEndTellsThePendingEntries) {
    int cluster = 0;
    // Declared outside the block, so the entries outlive the document and can still be told by its
    // destructor.
    FakeXferEntry a("a", &cluster), b("b", &cluster), c("c", nullptr);
    {
        CXferDoc doc;
        const uint8_t bytes[1] = {1};
        doc.UploadFile(&a, "cli.cfx", bytes, 1);
        doc.SetOperation(11);
        doc.SetEntry(&a);
        doc.AddPending(&b);   // waits for a, its cluster member
        doc.StartPending();
        ASSERT_EQ(doc.OpenStreamCount(), 1u);
        // Closing a's stream would normally let b start. CloseAll must drop the waiting entries
        // instead, and b stays untold even when the document is destroyed.
        doc.CloseAll();
        EXPECT_EQ(doc.OpenStreamCount(), 0u);
        EXPECT_EQ(a.filesUploaded, std::vector<std::string>{"cli.cfx"});
        EXPECT_TRUE(b.filesUploaded.empty());   // never started, not told
        // Added after CloseAll and never started, so c is still pending when the block ends, and
        // the document's destructor tells it.
        doc.AddPending(&c);
    }
    EXPECT_EQ(c.filesUploaded, std::vector<std::string>{"cli.cfx"});
    EXPECT_TRUE(b.filesUploaded.empty());
}

TEST_F(XferDocTest, AFinalReportAfterAnUploadWithRestartPingsTheEntry) {
    // Only type 8 with the restart flag pings the entry, and it does so once. Types 13, 12 and 15
    // do not ping even with the flag set.
    const struct {
        int type;
        int restart;
        int pings;
    } cases[] = {{8, 1, 1}, {8, 0, 0}, {13, 1, 0}, {12, 1, 0}, {15, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        FakeXferEntry e("gw", nullptr);
        CXferDoc doc;
        Sheet sheet;
        doc.SetListener(&sheet);
        const uint8_t bytes[1] = {1};
        doc.UploadFile(&e, "cli.cfx", bytes, 1);
        // The record made for event 33 is replaced by SetEntry.
        XferEntryStatus* prepared = doc.FindStatus(&e);
        ASSERT_NE(prepared, nullptr);
        // A marker: if SetEntry kept the old record, this text would still be there below.
        prepared->text = "old";
        doc.SetOperation(c.type);
        doc.SetEntry(&e);
        EXPECT_STREQ(doc.FindStatus(&e)->text, "");
        doc.m_restartAfterUpload = c.restart;
        doc.StartPending();
        CXferDataStream* stream = dynamic_cast<CXferDataStream*>(CNamedDataStream::Find(doc.GetStreamKey(&e)));
        ASSERT_NE(stream, nullptr);
        // Level 4 makes the report final and the document closes the stream during the call, so
        // the stream pointer must not be used afterwards.
        stream->Report(3, 4, 0, "done");
        EXPECT_EQ(e.pings, c.pings);
        EXPECT_EQ(doc.OpenStreamCount(), 0u);   // the final report closed it
        EXPECT_EQ(sheet.heard.back().level, 4);
        EXPECT_EQ(sheet.heard.back().text, "done");
    }
}

// A sheet with a window for the stop notices; the window hands each notice back to the
// document, as the wizard's sheet does, and keeps what it got.
class NoticeSheet : public Sheet {
public:
    struct Notice {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        std::unique_ptr<XferEntryStatus> record;
    };
    explicit NoticeSheet(CXferDoc& doc) {
        // The handler keeps references to the sheet and the document, so no message may be
        // dispatched to this window once either is gone.
        window = fl::CreateMessageTarget([this, &doc](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            // TakeStopNotice hands over ownership of the record, so it now lives as long as this
            // notice does.
            notices.push_back({msg, w, l, doc.TakeStopNotice(l)});
            return 0;
        });
    }
    ~NoticeSheet() override { Close(); }
    void Close() {
        if (window) fl::DestroyMessageTarget(window);
        // A null handle lets Close run twice, from a test and again from the destructor, and makes
        // GetNoticeWindow report that there is no window.
        window = nullptr;
    }
    HWND GetNoticeWindow() const override { return window; }
    HWND window = nullptr;
    std::vector<Notice> notices;
};

TEST_F(XferDocTest, StoppingTellsTheGatewayAndPostsACopyOfTheRecordToTheSheet) {
    ASSERT_GE(GetDataSourceList().Add("StopDs", dbDir.path().c_str(), CDataSourceList::kFlagOpen, ""), 0);
    gwsim::Config config = CommandGateway();
    config.uploadVerdict = "*";   // a reply the session passes over while it waits for the verdict
    gwsim::Simulator sim(config);
    ASSERT_TRUE(StartSim(sim));
    Link_SetGatewayPortForTests(sim.Port());
    auto gw = Entry("StopDs", "gw1", "127.0.0.1");
    CXferDoc doc;
    NoticeSheet sheet(doc);
    doc.SetListener(&sheet);
    const std::string bytes(3000, 'x');
    doc.UploadFile(gw.get(), "cli.cfx", reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
    doc.SetEntry(gw.get());
    doc.StartPending();
    ASSERT_TRUE(PumpUntil([&] { return sim.Uploaded().size() == 1; }));
    // Gives the session time to handle the gateway's reply, so that a stream still open afterwards
    // is truly waiting for the verdict.
    for (int i = 0; i < 10; ++i) fl::PumpMessages();
    ASSERT_EQ(doc.OpenStreamCount(), 1u) << "the upload waits for the gateway's verdict";
    // Copied by value, because StopAll removes the document's record and a pointer to it would
    // dangle.
    const XferEntryStatus before = *doc.FindStatus(gw.get());

    doc.StopAll();
    EXPECT_EQ(doc.OpenStreamCount(), 0u);
    EXPECT_EQ(doc.FindStatus(gw.get()), nullptr) << "the document's own records are gone";
    // The notice is posted but not yet dispatched, so the document still owns the record.
    EXPECT_EQ(doc.PendingStopNotices(), 1u);
    EXPECT_TRUE(sim.WaitFor([](const gwsim::Simulator& s) {
        for (auto& e : s.EventsOf(gwsim::EventKind::Channel))
            if (e.data == "-Stop") return true;
        return false;
    })) << "the gateway is told to stop";
    ASSERT_TRUE(PumpUntil([&] { return !sheet.notices.empty(); }));
    // Goes on pumping after the first notice, so that a second one would be seen by the count
    // below.
    for (int i = 0; i < 10; ++i) fl::PumpMessages();
    ASSERT_EQ(sheet.notices.size(), 1u);
    const NoticeSheet::Notice& notice = sheet.notices[0];
    EXPECT_EQ(notice.msg, 1034u);
    EXPECT_EQ(notice.wParam, 0u);
    ASSERT_NE(notice.record, nullptr);
    // lParam is the record's own address, which stays the same while ownership moves from the
    // document to the notice.
    EXPECT_EQ(notice.lParam, reinterpret_cast<LPARAM>(notice.record.get()));
    EXPECT_EQ(notice.record->entry, gw.get());
    EXPECT_STREQ(notice.record->key, "TOLVEX_XFER_DATASTREAM;StopDs;gw1");
    EXPECT_STREQ(notice.record->address, "127.0.0.1");
    EXPECT_EQ(notice.record->code, before.code);
    EXPECT_EQ(notice.record->level, before.level);
    EXPECT_STREQ(notice.record->text, before.text);
    // Taken once; a value that is no notice of the document is never read.
    EXPECT_EQ(doc.PendingStopNotices(), 0u);
    // The record still exists here, held by the notice, yet the document no longer knows its
    // address and returns null.
    EXPECT_EQ(doc.TakeStopNotice(notice.lParam), nullptr);
    EXPECT_EQ(doc.TakeStopNotice(0x30000), nullptr);
}

TEST_F(XferDocTest, StopNoticesThatAreNeverDispatchedGoWithTheDocument) {
    const struct {
        const char* what;
        bool window;        // the sheet has a window
        bool dropped;       // its window goes before the notice is dispatched
        size_t pending;     // records the document still holds after the loop ran
    } cases[] = {
        {"no window: nothing is posted", false, false, 0},
        {"the window goes first: the record waits for the document", true, true, 1},
        {"dispatched: the window took it back", true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeXferEntry e("gw", nullptr);
        // On the heap, so the test decides when the document goes. As a plain local declared
        // before the sheet, it would be destroyed after it.
        auto doc = std::make_unique<CXferDoc>();
        NoticeSheet sheet(*doc);
        // Without a window StopAll posts nothing and keeps no record, hence 0 pending in the first
        // case.
        if (!c.window) sheet.Close();
        doc->SetListener(&sheet);
        const uint8_t bytes[1] = {1};
        doc->UploadFile(&e, "cli.cfx", bytes, 1);
        doc->SetEntry(&e);
        doc->StartPending();
        ASSERT_EQ(doc->OpenStreamCount(), 1u);
        doc->StopAll();
        // Falls between posting and pumping: the message is never dispatched, so the record stays
        // with the document until its destructor runs.
        if (c.dropped) sheet.Close();
        for (int i = 0; i < 10; ++i) fl::PumpMessages();
        EXPECT_EQ(doc->PendingStopNotices(), c.pending);
        EXPECT_EQ(sheet.notices.size(), c.window && !c.dropped ? 1u : 0u);
        // Under the address sanitizer, a record left behind here would be a leak.
        doc.reset();
    }
}

}  // namespace

namespace {

using socktest::ChanFixture;

class XferStarterTest : public XferDocTest {};

TEST_F(XferStarterTest, StartersReportTheirOwnFailures) {
    socktest::FakeEntry e("gw", nullptr);
    CXferDoc doc;
    Sheet sheet;
    doc.SetListener(&sheet);
    // The fixture gives each test a registry store of its own, and no directory is set in it. The
    // starter therefore fails before any stream stays open, but still sends a final report.
    for (int type : {XFER_OP_WEBAUTH, XFER_OP_HTTPALG}) {
        sheet.heard.clear();
        doc.SetOperation(type);
        doc.SetEntry(&e);
        doc.StartPending();
        ASSERT_FALSE(sheet.heard.empty());
        EXPECT_EQ(sheet.heard.back().level, 4);
        EXPECT_EQ(sheet.heard.back().text, "No directory specified\r\nPlease select directory in properties for the Wardhollow in Pellmark.");
        EXPECT_EQ(doc.OpenStreamCount(), 0u);
    }
    // No firmware folder with a boot package: the no-firmware text.
    fltest::TempDir empty;
    // The folder exists but holds no boot package, which leads to a different failure from having
    // no folder set.
    ASSERT_EQ(fl::RegWriteString(HKEY_CURRENT_USER, "Software\\Norvellen\\Pellmark\\Directories", "FirmwareDir",
                                   empty.path().c_str()), ERROR_SUCCESS);
    sheet.heard.clear();
    doc.SetOperation(XFER_OP_FIRMWARE);
    doc.SetEntry(&e);
    doc.StartPending();
    ASSERT_FALSE(sheet.heard.empty());
    EXPECT_EQ(sheet.heard.back().text.substr(0, 18), "No Firmware found.");
}

TEST_F(XferStarterTest, TheFirmwareGoesOutBootPackageEntriesFirstThenTheImages) {
    fltest::TempDir firmware;
    // Entry type 1 is the boot sector and type 0 an ordinary file; their contents are given in
    // hex. The order here is the order in which they must be uploaded.
    std::string layout = "record 1 00000002\nentry 1 BOOTSECT.S2 55aa55aa\nentry 0 FWLOADER.CFX 010203\nchecksum\n";
    fltest::WriteFile(firmware.file("layout.txt"), layout);
    fltest::CommandResult built = fltest::RunCommand(
        {fltest::Python(), fltest::SourceDir() + "/tests/link/fpkg.py", "build", firmware.file("layout.txt"), firmware.file("boot.pkg")});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    ASSERT_TRUE(CreateDirectory(firmware.file("BootImg").c_str()));
    fltest::WriteFile(firmware.file("BootImg/FWCORE.BIN"), std::string(3000, 'c'));
    // This file and core.def lie beside the image but must not be sent, so three uploads are
    // expected: two from the package and one image.
    fltest::WriteFile(firmware.file("BootImg/stage2.bin"), "left out");
    fltest::WriteFile(firmware.file("BootImg/core.def"), "left out too");
    ASSERT_EQ(fl::RegWriteString(HKEY_CURRENT_USER, "Software\\Norvellen\\Pellmark\\Directories", "FirmwareDir",
                                   firmware.path().c_str()), ERROR_SUCCESS);
    gwsim::Config cfg = ChannelGateway();
    cfg.commands = true;
    gwsim::Simulator sim(cfg);
    ASSERT_TRUE(StartSim(sim));
    Link_SetGatewayPortForTests(sim.Port());
    auto gw = Entry("NoDs", "gw", "127.0.0.1");
    CXferDoc doc;
    Sheet sheet;
    doc.SetListener(&sheet);
    doc.SetOperation(XFER_OP_FIRMWARE);
    doc.SetEntry(gw.get());
    doc.StartPending();
    ASSERT_TRUE(PumpUntil([&] { return sheet.Final(); }));
    EXPECT_EQ(sheet.heard.back().text, "Upload successful.");
    auto uploaded = sim.Uploaded();
    ASSERT_EQ(uploaded.size(), 3u);
    // The type 1 entry goes out under this fixed name, not as BOOTSECT.S2, while type 0 entries
    // keep their own names.
    EXPECT_EQ(uploaded[0].first, "BOOTSECTOR");
    EXPECT_EQ(uploaded[0].second, std::string("\x55\xaa\x55\xaa", 4));
    EXPECT_EQ(uploaded[1].first, "FWLOADER.CFX");
    EXPECT_EQ(uploaded[1].second, std::string("\x01\x02\x03", 3));
    EXPECT_EQ(uploaded[2].first, "FWCORE.BIN");
    // Stored as FWLOADER.CFX and found in lower case: the names of files in memory are compared
    // without regard to case.
    ASSERT_NE(doc.FindMemoryFile("fwloader.cfx"), nullptr);
}

TEST_F(XferStarterTest, BootPackagesThatDoNotReadAreRefused) {
    fltest::TempDir firmware;
    // The second package has a 12-byte header and 27 bytes after it, one too few for an entry
    // head. The third has a complete head of 28 bytes whose type, 7, is unknown.
    const struct {
        std::string bytes;
        const char* start;
    } cases[] = {
        {"short", "Could not read package file"},
        {std::string("OLD!") + std::string(8, '\0') + std::string(27, 'x'), "Could not read package file"},
        // An entry head of type 7 and no data.
        {std::string(12, '\0') + std::string("\0\0\0\0\0\x07", 6) + std::string(22, '\0'), "Could not read package file"},
    };
    for (const auto& c : cases) {
        fltest::WriteFile(firmware.file("boot.pkg"), c.bytes);
        socktest::FakeEntry e("gw", nullptr);
        CXferDoc doc;
        CXferDataStream stream(&e);
        CString error;
        EXPECT_FALSE(doc.ReadBootPackages(&stream, (firmware.path() + "/").c_str(), &error));
        // rfind with position 0 can match only at the start, so this checks the beginning of the
        // message and leaves the rest open.
        EXPECT_EQ(std::string(error).rfind(c.start, 0), 0u) << error.GetString();
    }
}

// One entry head (28 bytes) and its data: type at byte 5, big-endian length at 8, name at 12.
std::string PkgEntry(uint8_t type, const std::string& name, const std::string& data) {
    std::string head(28, '\0');
    head[5] = char(type);
    uint32_t n = uint32_t(data.size());
    // Writes the highest byte first: a length of 3000, which is 0x0BB8, becomes 00 00 0B B8.
    for (int i = 0; i < 4; i++) head[8 + i] = char(n >> (24 - 8 * i));
    // Replaces as many bytes as it writes, 16 at most, so the head stays 28 bytes long. A name of
    // 16 characters fills it to the end and leaves no zero behind it.
    head.replace(12, std::min<size_t>(name.size(), 16), name.substr(0, 16));
    return head + data;
}

std::string FpkgHeader(uint32_t length) {
    std::string h = "FPKG" + std::string(4, '\0');
    for (int i = 0; i < 4; i++) h += char(length >> (24 - 8 * i));
    // The length counts the 12 bytes already written, so 20 adds 8 zeros. Below 12 nothing is
    // added; without the test, 11 - 12 would wrap round to a huge unsigned count.
    return h + std::string(length > 12 ? length - 12 : 0, '\0');
}

TEST(SplitBootPackageTest, EntriesAndFailures) {
    const std::string old = std::string(12, '\0');
    // The sizes of the cut cases sit just below what is needed. The cut head has 27 of its 28
    // bytes. The cut data has 30 bytes, a head and 2 of the 4 it announces. The header length past
    // the end claims 64 bytes in a package of 12.
    const struct {
        const char* what;
        std::string bytes;
        int result;
        // Entries read before a failure remain in the list: the case with the unknown type still
        // yields A.
        std::vector<std::string> names;  // file and boot entries, in order
    } cases[] = {
        {"fewer than twelve bytes", "short", BOOT_PKG_SHORT, {}},
        {"header only, old format", old, BOOT_PKG_OK, {}},
        {"old format entries start at twelve", old + PkgEntry(1, "BOOTSECT.S2", "ab") + PkgEntry(0, "LOADER", ""),
         BOOT_PKG_OK, {"BOOTSECT.S2", "LOADER"}},
        {"current format skips its longer header", FpkgHeader(20) + PkgEntry(0, "A", "xyz"), BOOT_PKG_OK, {"A"}},
        {"checksum and signature entries are left out",
         old + PkgEntry(2, "", "cccc") + PkgEntry(0, "B", "1") + PkgEntry(3, "", "ssss"), BOOT_PKG_OK, {"B"}},
        {"a sixteen-byte name has no terminator in the head", old + PkgEntry(0, "ABCDEFGHIJKLMNOP", "z"), BOOT_PKG_OK,
         {"ABCDEFGHIJKLMNOP"}},
        // An entry would fit from byte eleven on; the header length is refused all the same.
        {"header length below twelve", FpkgHeader(11).substr(0, 11) + "\x0b" + PkgEntry(0, "A", "").substr(1),
         BOOT_PKG_SHORT, {}},
        {"header length past the end", FpkgHeader(12).substr(0, 8) + std::string("\0\0\0\x40", 4), BOOT_PKG_SHORT, {}},
        {"a cut entry head", old + PkgEntry(0, "A", "").substr(0, 27), BOOT_PKG_SHORT, {}},
        {"data past the end", old + PkgEntry(0, "A", "abcd").substr(0, 30), BOOT_PKG_SHORT, {}},
        {"unknown entry type", old + PkgEntry(0, "A", "1") + PkgEntry(7, "X", ""), BOOT_PKG_UNKNOWN_TYPE, {"A"}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        std::vector<BootPackageEntry> entries;
        EXPECT_EQ(SplitBootPackage(bytes, &entries), c.result) << c.what;
        std::vector<std::string> names;
        for (const auto& e : entries) names.push_back(std::string(e.name));
        EXPECT_EQ(names, c.names) << c.what;
    }
    // The entries point at their data inside the bytes given.
    std::string one = old + PkgEntry(1, "S", "hello") + PkgEntry(0, "T", "");
    // Must outlive the entries, which hold pointers into this buffer and no copies.
    std::vector<uint8_t> bytes(one.begin(), one.end());
    std::vector<BootPackageEntry> entries;
    ASSERT_EQ(SplitBootPackage(bytes, &entries), BOOT_PKG_OK);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].type, 1);
    // Built from pointer and length, because the data is followed directly by the next entry and
    // has no terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entries[0].data), entries[0].length), "hello");
    // The first entry's data begins after the 12-byte header and its own 28-byte head, at byte 40.
    EXPECT_EQ(entries[0].data, bytes.data() + 12 + 28);
    EXPECT_EQ(entries[1].type, 0);
    // An entry without data is still listed, with length 0.
    EXPECT_EQ(entries[1].length, 0u);
}

}  // namespace
