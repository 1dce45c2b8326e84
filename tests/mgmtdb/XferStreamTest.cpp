/*
 * Runs the transfer stream of a gateway entry against a simulated gateway, from the table of
 * stream kinds up to a complete key change. The fixture starts the simulator, points the link code
 * at its port and supplies an entry with matching keys. A test gets its stream from the entry and
 * attaches listeners. When the last listener leaves, the stream is unregistered but not freed, so
 * the test deletes it.
 */
#include "link/XferStream.h"

#include <cctype>

#include "mgmtdb/CDataSource.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/CGatewayEntry.h"
#include "platform/Registry.h"
#include "tests/link/ChanTestSupport.h"

namespace {

using socktest::ChanFixture;

class Listener : public CXferStreamUser {
public:
    // Optional: when empty, the listener only records. The code is stored before this runs, so a
    // reaction that removes listeners doesn't lose the event.
    std::function<void(int)> react;
    std::vector<int> events;
    void OnStreamEvent(CXferEntry*, int code, void*) override {
        events.push_back(code);
        if (react) react(code);
    }
};

class XferStreamTest : public ChanFixture {
protected:
    // The base fixture goes first because the simulator is built from its gateway, and the port is
    // read once the simulator runs. A failed ASSERT here skips the test body, yet TearDown still
    // runs, possibly with a null entry.
    void SetUp() override {
        ChanFixture::SetUp();
        sim = std::make_unique<gwsim::Simulator>(ChannelGateway());
        ASSERT_TRUE(StartSim(*sim));
        Link_SetGatewayPortForTests(sim->Port());
        entry = std::make_unique<CGatewayEntry>("StreamDs");
        entry->SetName("gw1");
        entry->SetIPAddressText("127.0.0.1");
        std::string e = fltest::ToHex(encKey), m = fltest::ToHex(macKey);
        ASSERT_EQ(entry->SetKeys(e.c_str(), m.c_str(), e.c_str(), m.c_str()), 1);
    }
    // Undoes SetUp in reverse: the entry goes while its peer still exists, and the port override
    // is cleared so that it doesn't carry over into the next test.
    void TearDown() override {
        entry.reset();
        Link_SetGatewayPortForTests(0);
        sim.reset();
        ChanFixture::TearDown();
    }
    std::unique_ptr<gwsim::Simulator> sim;
    std::unique_ptr<CGatewayEntry> entry;
};

TEST(XferStreamKinds, TheTableAndTheKeys) {
    EXPECT_EQ(GetStreamKindCount(), 6);
    EXPECT_STREQ(GetStreamKindName(0), "CONSOLE_DATASTREAM");
    EXPECT_STREQ(GetStreamKindName(4), "TOLVEX_XFER_DATASTREAM");
    EXPECT_STREQ(GetStreamKindName(5), "DISK_XFER_DATASTREAM");
    // Valid indexes are 0 to 5; the first one past the end and a negative one both give null.
    EXPECT_EQ(GetStreamKindName(6), nullptr);
    EXPECT_EQ(GetStreamKindName(-1), nullptr);
    CGatewayEntry e("ds");
    e.SetName("gw");
    EXPECT_STREQ(Xfer_StreamKey("TOLVEX_XFER_DATASTREAM", &e), "TOLVEX_XFER_DATASTREAM;ds;gw");
}

TEST_F(XferStreamTest, OneEntryOneStreamWhoseStateIsResetForTheNextUse) {
    bool created = false;
    CXferDataStream* first = CXferDataStream::Get(entry.get(), &created);
    EXPECT_TRUE(created);
    Listener doc;
    first->AddListener(&doc);
    EXPECT_EQ(CNamedDataStream::Find(first->GetKey()), first);
    EXPECT_FALSE(entry->GetLink().IsClosed());   // the entry opened its link for the stream
    // Leaves a command in the session and, with the Report below, a non-default level, code, value
    // and text, so the reset checks have something to clear.
    ASSERT_EQ(first->Download("FIREWALL_CFG"), 1);
    first->Report(XFER_CODE_ERROR, XFER_LEVEL_LOG, 7, "something");
    EXPECT_EQ(doc.events, std::vector<int>{XFER_EVENT_REPORT});
    // The stream is still registered under its key, so this returns the same object, cleared, and
    // sets created to false.
    CXferDataStream* again = CXferDataStream::Get(entry.get(), &created);
    EXPECT_FALSE(created);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->GetLevel(), XFER_LEVEL_RESULT);
    EXPECT_EQ(again->GetCode(), 0);
    EXPECT_EQ(again->GetValue(), 0);
    EXPECT_STREQ(again->GetText(), "");
    EXPECT_TRUE(again->GetSession().GetCommandText().IsEmpty());

    // The last listener leaves: the key goes, the session is reset, the link closes.
    first->RemoveListener(&doc);
    EXPECT_EQ(CNamedDataStream::Find(first->GetKey()), nullptr);
    EXPECT_FALSE(first->GetSession().IsBusy());
    EXPECT_TRUE(entry->GetLink().IsClosed());
    delete first;
}

TEST_F(XferStreamTest, TheLinkStaysWhileAnotherStreamOfTheEntryIsRegistered) {
    CXferDataStream* data = CXferDataStream::Get(entry.get());
    // A second kind of stream on the same entry. The link closes when the entry's last registered
    // stream loses its last listener, whichever stream that is.
    CNamedDataStream other(entry.get(), "COMMAND_DATASTREAM");
    Listener a, b;
    data->AddListener(&a);
    other.AddListener(&b);
    data->RemoveListener(&a);
    EXPECT_FALSE(entry->GetLink().IsClosed());
    other.RemoveListener(&b);
    EXPECT_TRUE(entry->GetLink().IsClosed());
    delete data;
}

TEST_F(XferStreamTest, ListenersMayLeaveWhileTheyAreTold) {
    CXferDataStream* stream = CXferDataStream::Get(entry.get());
    auto* a = new Listener;
    auto* b = new Listener;
    Listener c;
    stream->AddListener(a);
    stream->AddListener(b);
    stream->AddListener(&c);
    // Frees b in the middle of a round, so the notifying loop must neither touch b afterwards nor
    // skip c. The listener a is deleted only after Report returns, because this lambda is stored
    // inside it and is still running.
    a->react = [&](int) {
        // Leaves, and takes the next one with it.
        stream->RemoveListener(a);
        stream->RemoveListener(b);
        delete b;
        b = nullptr;
    };
    stream->Report(XFER_CODE_INFO, XFER_LEVEL_LOG, 0, "hello");
    EXPECT_EQ(c.events, std::vector<int>{XFER_EVENT_REPORT});
    EXPECT_EQ(stream->ListenerCount(), 1u);
    stream->RemoveListener(&c);
    delete a;
    delete stream;
}

TEST_F(XferStreamTest, AKeyChangeEndsWithTheNewKeysInTheEntryFile) {
    fltest::TempDir regDir, dbDir;
    setenv("FERRYLIFT_REGISTRY_DIR", regDir.path().c_str(), 1);
    fl::RegistryReload();
    std::string e = fltest::ToHex(encKey), m = fltest::ToHex(macKey);
    fltest::WriteFile(dbDir.file("GLOBAL.ovk"), "ENTRYTYPE NAMESPACE\r\nDBCONFIGVERSION 1\r\n");
    // The file starts with the same keys that SetKeys gives the entry below, so file, entry and
    // simulator agree before the change.
    fltest::WriteFile(dbDir.file("gw1.ovk"), "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nIPADDRESS 127.0.0.1\r\nFWEKEY " + e +
                                                 "\r\nFWHKEY " + m + "\r\nPINGEKEY " + e + "\r\nPINGHKEY " + m +
                                                 "\r\nDBCONFIGVERSION 1\r\n");
    ASSERT_GE(GetDataSourceList().Add("KeyChangeDs", dbDir.path().c_str(), CDataSourceList::kFlagOpen, ""), 0);
    sim->Configure([](gwsim::Config& c) { c.commands = true; });
    CGatewayEntry gw("KeyChangeDs");
    gw.SetName("gw1");
    gw.SetIPAddressText("127.0.0.1");
    ASSERT_EQ(gw.SetKeys(e.c_str(), m.c_str(), e.c_str(), m.c_str()), 1);
    CXferDataStream* stream = CXferDataStream::Get(&gw);
    // A return of 1 means the change has started; its outcome arrives while PumpUntil runs.
    ASSERT_EQ(stream->ChangeKeys(), 1);
    Listener doc;
    stream->AddListener(&doc);
    // The final level says only that the exchange has ended, so success is checked separately
    // through the code.
    ASSERT_TRUE(PumpUntil([&] { return stream->GetLevel() == XFER_LEVEL_FINAL; }));
    EXPECT_EQ(stream->GetCode(), XFER_CODE_SUCCESS) << stream->GetText().GetString();
    auto newKeys = sim->NewKeys();
    // A separate script reads the entry file, so the check against the simulator's new keys
    // doesn't depend on the library's own reader.
    fltest::CommandResult r = fltest::RunCommand(
        {fltest::Python(), fltest::SourceDir() + "/tests/mgmtdb/ovkdb.py", "entry", dbDir.file("gw1.ovk")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto upper = [](std::string t) {
        for (char& ch : t) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        return t;
    };
    EXPECT_NE(r.out.find("FWEKEY\t" + upper(fltest::ToHex(newKeys.first))), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("FWHKEY\t" + upper(fltest::ToHex(newKeys.second))), std::string::npos) << r.out;
    // Removing the listener and deleting the stream come before gw leaves scope, as the stream was
    // made for that entry.
    stream->RemoveListener(&doc);
    delete stream;
    unsetenv("FERRYLIFT_REGISTRY_DIR");
    fl::RegistryReload();
}

}  // namespace
