/*
 * Drives the gateway pinger by hand: a manual clock supplies the time, an in-memory transport
 * takes the place of the socket, and simulated responders answer with the keys the entries hold. A
 * request sent by a tick or by a direct Ping() puts its reply into the transport's inbox at once,
 * but the entry learns of it only when a tick reads it. Transport, seed, time source and entry
 * events are process-wide, so the fixture installs its own before each test and withdraws them
 * afterwards. The resolver tests run look-ups on another thread and pump the message loop until a
 * result is there.
 */
#include "mgmtdb/GatewayPing.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <thread>

#include "GwCrypto.h"
#include "PingResponder.h"
#include "link/crypto/SeedFile.h"
#include "mgmtdb/CGatewayEntry.h"
#include "tests/link/TestEntries.h"
#include "mgmtdb/GatewayResolver.h"
#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "tests/support/PumpUntil.h"
#include "tests/support/TestSupport.h"

namespace {

uint32_t Addr(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    // This is in network byte order. The resolver's results differ: they are plain numbers with
    // the first octet in the highest byte.
    return a.s_addr;
}

// Hands every request to the responder of its address, inside the process; replies come
// back from that (documentation) address. Nothing leaves the process.
class InProcessTransport : public IPingTransport {
public:
    int SendTo(const uint8_t* bytes, size_t length, uint32_t address, uint16_t port) override {
        // Recorded before the responder is looked up, so requests that nobody answers are counted
        // too. The full length is returned either way, as for a datagram that left but got no
        // reply.
        sent.emplace_back(address, port);
        auto it = responders.find(address);
        if (it == responders.end()) return int(length);
        std::string reply = it->second->Answer(std::string(reinterpret_cast<const char*>(bytes), length));
        // An empty answer means the responder stays silent. It must not be queued, or Readable()
        // would announce a datagram that never came.
        if (!reply.empty()) inbox.emplace_back(address, reply);
        return int(length);
    }
    bool Readable() override { return !inbox.empty(); }
    int Receive(uint8_t* buffer, size_t size, uint32_t* from) override {
        // Needs a non-empty inbox, because front() of an empty deque is undefined; callers ask
        // Readable() first.
        auto [address, reply] = inbox.front();
        inbox.pop_front();
        // A reply longer than the buffer is cut to its size and the rest is lost, as with a UDP
        // datagram.
        size_t n = reply.size() < size ? reply.size() : size;
        std::memcpy(buffer, reply.data(), n);
        *from = address;
        return int(n);
    }
    size_t SentTo(uint32_t address) const {
        size_t n = 0;
        for (auto& s : sent) n += s.first == address;
        return n;
    }
    std::vector<std::pair<uint32_t, uint16_t>> sent;
    std::deque<std::pair<uint32_t, std::string>> inbox;
    // Not owned: the fixture's responders_ keeps the objects alive. There is one responder per
    // address, so a second gateway at the same address would take over its requests.
    std::map<uint32_t, gwsim::PingResponder*> responders;
};

using TempSeed = socktest::TempSeedEnvironment;

class Changes : public IGatewayEntryEvents {
public:
    bool SheetIsActive() override { return false; }
    void EntryChanged(CGatewayEntry* e) override { changed.push_back(e); }
    void EntryReleased(CGatewayEntry*) override {}
    std::vector<CGatewayEntry*> changed;
};

std::string Hex(const std::string& bytes) { return fltest::ToHex(bytes); }

class GatewayPingTest : public ::testing::Test {
protected:
    void SetUp() override {
        fl::EnsureMessageLoop();
        // The manual clock goes in before anything that may read the time, and the previous source
        // is kept for TearDown.
        previousClock_ = fl::SetTimeSource(&clock);
        clock.SetWallClock(1800000000);
        seed_ = std::make_unique<TempSeed>(dir_.path());
        Seed_SetEnvironment(seed_.get());
        ASSERT_EQ(Seed_Init(), 1);
        Ping_SetTransport(&transport);
        Ping_ResetForTests();
        previousEvents_ = SetGatewayEntryEvents(&changes);
        pingEnc = gwsim::RandomBytes(16);
        pingMac = gwsim::RandomBytes(16);
    }
    void TearDown() override {
        // The entries go first, while the test's events, transport and clock are still installed,
        // so their destructors meet live objects. The global pointers are put back next, since
        // they point at members that die with the fixture.
        entries_.clear();
        SetGatewayEntryEvents(previousEvents_);
        Ping_SetTransport(nullptr);
        Seed_Release();
        Seed_SetEnvironment(nullptr);
        fl::SetTimeSource(previousClock_);
    }

    // A pingable gateway at the address, answered by its own responder.
    CGatewayEntry* Gateway(const char* dotted, const char* core = "8.90.00") {
        auto e = std::make_unique<CGatewayEntry>("PingTest");
        e->SetEntryType("FIREWALL");
        e->SetName(dotted);
        e->SetIPAddressText(dotted);
        e->SetCoreVersion(core);
        std::string mgmt = Hex(gwsim::RandomBytes(16));
        // The first pair of keys is random and used nowhere else here. Only the second pair
        // matches the responder's, so an entry that signed pings with the wrong pair would get no
        // valid exchange.
        e->SetKeys(mgmt.c_str(), mgmt.c_str(), Hex(pingEnc).c_str(), Hex(pingMac).c_str());
        e->AddToPingList();
        auto r = std::make_unique<gwsim::PingResponder>(PingConfig());
        // The key is the address as the entry parsed it, so this must follow SetIPAddressText.
        transport.responders[e->GetIPAddress()] = r.get();
        responders_.push_back(std::move(r));
        entries_.push_back(std::move(e));
        return entries_.back().get();
    }
    gwsim::PingConfig PingConfig() const {
        gwsim::PingConfig c;
        c.encKey = pingEnc;
        c.macKey = pingMac;
        return c;
    }
    // Throws std::out_of_range when the entry's present address has no responder, for example
    // after the address was set to 0.
    gwsim::PingResponder& ResponderOf(CGatewayEntry* e) { return *transport.responders.at(e->GetIPAddress()); }
    // Moves time on by a tick and runs it.
    void Tick(uint32_t ms = 250) {
        // The clock moves before the pinger runs, so the tick already sees the new time. At the
        // default step four ticks make a second.
        clock.Advance(ms);
        Ping_Tick(reinterpret_cast<void*>(1));
    }

    fl::ManualTimeSource clock{100000};
    InProcessTransport transport;
    Changes changes;
    std::string pingEnc, pingMac;

private:
    fltest::TempDir dir_;
    std::unique_ptr<TempSeed> seed_;
    fl::ITimeSource* previousClock_ = nullptr;
    IGatewayEntryEvents* previousEvents_ = nullptr;
    std::vector<std::unique_ptr<gwsim::PingResponder>> responders_;
    std::vector<std::unique_ptr<CGatewayEntry>> entries_;
};

TEST_F(GatewayPingTest, OnePassPingsOneEntryPerTickAndTheNextComesThirtySecondsLater) {
    CGatewayEntry* a = Gateway("192.0.2.1");
    CGatewayEntry* b = Gateway("192.0.2.2");
    CGatewayEntry* c = Gateway("192.0.2.3");
    for (gwsim::PingResponder* r : {&ResponderOf(a), &ResponderOf(b), &ResponderOf(c)}) {
        gwsim::PingConfig silent = PingConfig();
        // Silent responders keep replies out of the picture, so only the timing of the requests is
        // measured.
        silent.silent = true;
        r->Configure(silent);
    }
    Tick();
    EXPECT_EQ(transport.sent.size(), 1u);
    Tick();
    Tick();
    ASSERT_EQ(transport.sent.size(), 3u);
    EXPECT_EQ(transport.sent[0].first, a->GetIPAddress());
    EXPECT_EQ(transport.sent[1].first, b->GetIPAddress());
    EXPECT_EQ(transport.sent[2].first, c->GetIPAddress());
    EXPECT_EQ(transport.sent[0].second, 999);
    // The pass began at the first tick; nothing more until more than 29 s have passed.
    for (int i = 0; i < 115; ++i) Tick();
    // The first tick came at 100250 ms. Two more and these 115 bring the clock to 129500 ms, 29.25
    // s later, and no new pass has begun.
    EXPECT_EQ(transport.sent.size(), 3u);
    while (transport.sent.size() == 3) Tick();
    EXPECT_EQ(transport.sent.size(), 4u);
    EXPECT_EQ(transport.sent[3].first, a->GetIPAddress());
    // Within 3 s of its last request an entry is not sent another.
    EXPECT_EQ(a->Ping(), 0);
    EXPECT_EQ(transport.sent.size(), 4u);
    EXPECT_EQ(ResponderOf(a).Requests().at(0).prefix, "pingreq2");
    EXPECT_EQ(ResponderOf(a).Requests().at(0).copies, 2);
    EXPECT_EQ(ResponderOf(a).Requests().at(0).payload.size(), 40u);   // 32 random bytes and padding
}

TEST_F(GatewayPingTest, RepliesBringEntriesUpAndSetTheirVersion) {
    CGatewayEntry* old = Gateway("192.0.2.4", "8.90.00");
    gwsim::PingConfig v3 = PingConfig();
    // Request and reply formats are crossed on purpose: the 8.90 entry is asked with pingreq2 and
    // answers in the newer form, the 9.00 entry is asked with pingreq3 and answers in the older
    // one. Both replies must count.
    v3.answerV3 = true;
    ResponderOf(old).Configure(v3);
    CGatewayEntry* modern = Gateway("192.0.2.5", "9.00.00");
    gwsim::PingConfig v2 = PingConfig();
    v2.coreVersion = "9.15.00";
    v2.modules = "VPN;HTTPALG;IKEV2";
    ResponderOf(modern).Configure(v2);
    EXPECT_FALSE(old->IsUp());
    for (int i = 0; i < 4; ++i) Tick();
    EXPECT_EQ(ResponderOf(old).Requests().at(0).prefix, "pingreq2");
    EXPECT_EQ(ResponderOf(modern).Requests().at(0).prefix, "pingreq3");
    EXPECT_TRUE(old->IsUp());
    EXPECT_STREQ(old->GetCoreVersion(), "9.00.00");
    EXPECT_TRUE(modern->IsUp());
    EXPECT_STREQ(modern->GetCoreVersion(), "9.15.00");
    EXPECT_EQ(modern->GetModules() & MODULE_IKEV2, MODULE_IKEV2);
    EXPECT_EQ(changes.changed.size(), 2u);
    // The same answers again change nothing, so the sheet hears nothing more.
    while (ResponderOf(modern).Requests().size() < 2) Tick();
    // The loop ends as soon as the second request is out. One more tick reads a reply that may
    // still be in the inbox before the changes are counted.
    Tick();
    EXPECT_EQ(changes.changed.size(), 2u);
}

TEST_F(GatewayPingTest, ChallengesAndBadRepliesAreTold) {
    // The last two rows echo the challenge correctly, so the malformed fields or the bad MAC alone
    // must be what keeps the entry down.
    const struct {
        const char* name;
        gwsim::PingChallenge challenge;
        bool malformed;
        bool badMac;
        bool up;
    } cases[] = {
        {"echoed", gwsim::PingChallenge::Echo, false, false, true},
        {"wrong challenge", gwsim::PingChallenge::Wrong, false, false, false},
        {"no challenge", gwsim::PingChallenge::Missing, false, false, true},
        {"short challenge", gwsim::PingChallenge::Short, false, false, true},
        {"malformed fields", gwsim::PingChallenge::Echo, true, false, false},
        {"bad MAC", gwsim::PingChallenge::Echo, false, true, false},
    };
    int n = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string address = "192.0.2." + std::to_string(n++);
        CGatewayEntry* e = Gateway(address.c_str());
        gwsim::PingConfig cfg = PingConfig();
        cfg.challenge = c.challenge;
        cfg.malformed = c.malformed;
        cfg.badMac = c.badMac;
        // Must come before Ping(), because the responder builds its answer while the request is
        // being sent.
        ResponderOf(e).Configure(cfg);
        ASSERT_EQ(e->Ping(), 1);
        Ping_ResetForTests();
        clock.Advance(250);
        Ping_Tick(reinterpret_cast<void*>(1));   // receives the one reply
        EXPECT_EQ(e->IsUp(), c.up);
        // The tick may also have sent requests of its own. Their replies would otherwise be read
        // first in the next case.
        transport.inbox.clear();
    }
}

TEST_F(GatewayPingTest, CreditKeepsAnEntryUpThroughThreeSilentRequests) {
    CGatewayEntry* e = Gateway("192.0.2.30");
    ASSERT_EQ(e->Ping(), 1);
    Tick();
    ASSERT_TRUE(e->IsUp());
    gwsim::PingConfig silent = PingConfig();
    silent.silent = true;
    // Silenced only after a first reply was read, so the entry starts the count with full credit.
    ResponderOf(e).Configure(silent);
    for (int request = 1; request <= 4; ++request) {
        // A repeat within 3 s is refused, so each round waits exactly that long. Requests 1 to 3
        // leave the entry up and the fourth takes it down.
        clock.Advance(3000);
        ASSERT_EQ(e->Ping(), 1);
        Ping_ResetForTests();
        EXPECT_EQ(e->IsUp(), request < 4) << request;
    }
    // A cluster is down when its second member is; without members it is up.
    CGatewayEntry* up = Gateway("192.0.2.31");
    up->OnPingReply();
    CGatewayEntry cluster("PingTest");
    cluster.SetEntryType("CLUSTER");
    EXPECT_TRUE(cluster.IsUp());
    cluster.AddMember(up);
    cluster.AddMember(e);
    EXPECT_FALSE(cluster.IsUp());
    e->OnPingReply();
    EXPECT_TRUE(cluster.IsUp());
    // The cluster is a local and dies before the fixture's entries, so the members leave it first.
    cluster.RemoveMember(up);
    cluster.RemoveMember(e);
}

TEST_F(GatewayPingTest, UnusableAddressesInactiveEntriesAndEntriesWithoutKeysAreSkipped) {
    for (const char* address : {"0.1.2.3", "127.0.0.5", "224.0.0.1", "240.1.1.1", "255.255.255.255"}) {
        CGatewayEntry* e = Gateway(address);
        // Moves past the 3 s interval, so that cannot be the reason for the 0.
        clock.Advance(3000);
        EXPECT_EQ(e->Ping(), 0) << address;
    }
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_TRUE(Ping_AddressUsable(Addr("192.0.2.1")));
    EXPECT_TRUE(Ping_AddressUsable(Addr("223.255.255.255")));
    CGatewayEntry* inactive = Gateway("192.0.2.40");
    inactive->m_status = "inactive";
    EXPECT_EQ(inactive->Ping(), 0);
    CGatewayEntry* keyless = Gateway("192.0.2.41");
    keyless->SetKeys("", "", "", "");
    // With nothing to send, the clock ends the loop below: five advances of 3000 ms brought it to
    // 115000, and 340 ticks reach 200000.
    Ping_ResetForTests();
    while (Ping_ListSize() && transport.sent.size() < 1 && clock.NowMs() < 200000) Tick();
    EXPECT_EQ(transport.SentTo(keyless->GetIPAddress()), 0u);
    EXPECT_EQ(transport.SentTo(inactive->GetIPAddress()), 0u);
}

TEST_F(GatewayPingTest, SettingTheClockBackStartsANewPassAtOnce) {
    CGatewayEntry* e = Gateway("192.0.2.50");
    Tick();
    ASSERT_EQ(transport.sent.size(), 1u);
    for (int i = 0; i < 20; ++i) Tick();
    EXPECT_EQ(transport.sent.size(), 1u);
    // Time now lies 100 million seconds before the start of the pass, so waiting for 29 s to
    // elapse would all but never end. The entry's own 3 s interval is over, since 5 s of ticks
    // have gone by.
    clock.SetWallClock(1700000000);
    Tick();
    EXPECT_EQ(transport.sent.size(), 2u);
    EXPECT_EQ(transport.sent[1].first, e->GetIPAddress());
}

TEST_F(GatewayPingTest, AHostNameEntryComesUpThroughTheResolver) {
    // Static, so the lambda reaches it without a capture, and atomic, because the look-up runs on
    // the resolver's thread.
    static std::atomic<int> lookups{0};
    Resolver_SetLookup([](const char* name) -> uint32_t {
        ++lookups;
        return std::string(name) == "gw.example" ? 0xC0000237u : RESOLVER_FAILED;   // 192.0.2.55
    });
    ASSERT_EQ(Resolver_Start(), 1);
    CGatewayEntry* e = Gateway("192.0.2.55");
    // Gateway() has already registered the responder under 192.0.2.55. Clearing the address
    // afterwards leaves the responder waiting there until the resolver supplies the same address
    // again.
    e->SetIPAddress(0);
    e->SetHostName("gw.example");
    EXPECT_FALSE(e->IsAddressFixed());
    EXPECT_EQ(e->GetIPAddress(), 0u);
    Tick();   // wakes the resolver; nothing to send to yet
    ASSERT_TRUE(fltest::PumpUntil([&] { return Resolver_GetResult(e->GetSerial()) != RESOLVER_NONE; }));
    EXPECT_EQ(Resolver_GetResult(e->GetSerial()), 0xC0000237u);
    Tick();   // a later tick applies the result
    EXPECT_STREQ(e->GetIPAddressText(), "192.0.2.55");
    clock.Advance(3000);
    Ping_ResetForTests();
    for (int i = 0; i < 3 && !e->IsUp(); ++i) Tick();
    EXPECT_STREQ(e->GetIPAddressText(), "192.0.2.55");
    EXPECT_TRUE(e->IsUp());
    // An empty host name withdraws the request; a later result is not kept.
    e->SetHostName("");
    EXPECT_EQ(Resolver_GetResult(e->GetSerial()), RESOLVER_NONE);
    // Stopped before the look-up function is withdrawn, so no look-up can still be using it.
    Resolver_Stop();
    EXPECT_FALSE(Resolver_IsRunning());
    Resolver_SetLookup(nullptr);
}

TEST_F(GatewayPingTest, FailedAndEmptyResultsLeaveTheAddress) {
    Resolver_SetLookup([](const char*) -> uint32_t { return RESOLVER_FAILED; });
    ASSERT_EQ(Resolver_Start(), 1);
    CGatewayEntry* e = Gateway("192.0.2.60");
    e->SetHostName("nowhere.example");
    Resolver_Wake();
    ASSERT_TRUE(fltest::PumpUntil([&] { return Resolver_GetResult(e->GetSerial()) == RESOLVER_FAILED; }));
    // Gives the pinger the chance to apply the failed result; the address typed in before must
    // survive it.
    Tick();
    EXPECT_STREQ(e->GetIPAddressText(), "192.0.2.60");
    Resolver_Stop();
    Resolver_SetLookup(nullptr);
}

TEST(GatewayResolver, StoppingDuringALookUpKeepsTheLoopRunning) {
    fl::EnsureMessageLoop();
    // The look-up thread raises inLookup and then spins until release is set, which holds it
    // inside the look-up while the test calls Stop.
    static std::atomic<bool> inLookup{false}, release{false};
    Resolver_SetLookup([](const char*) -> uint32_t {
        inLookup = true;
        while (!release) std::this_thread::yield();
        return 0x7F000001u;
    });
    ASSERT_EQ(Resolver_Start(), 1);
    CGatewayEntry a("R"), b("R");
    a.SetHostName("first.example");
    b.SetHostName("second.example");
    Resolver_Wake();
    while (!inLookup) std::this_thread::yield();
    // Only a message handled while Stop waits lets the look-up end.
    HWND target = fl::CreateMessageTarget([](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        release = true;
        return 0;
    });
    // Posted, not sent, so it stays queued until someone pumps messages. If Resolver_Stop() waited
    // without pumping, it would wait for the look-up and the look-up for release, without end.
    ASSERT_TRUE(PostMessage(target, WM_USER, 0, 0));
    Resolver_Stop();
    EXPECT_TRUE(release);
    EXPECT_FALSE(Resolver_IsRunning());
    // One request was being resolved; the other stays unresolved.
    int resolved = (Resolver_GetResult(a.GetSerial()) != RESOLVER_NONE) + (Resolver_GetResult(b.GetSerial()) != RESOLVER_NONE);
    // Either entry may have been taken first, so only the sum is checked: the look-up under way
    // keeps its result, and the queued one is not begun.
    EXPECT_EQ(resolved, 1);
    fl::DestroyMessageTarget(target);
    Resolver_SetLookup(nullptr);
}

TEST(GatewayResolver, TheRealLookUpResolvesLocalhost) {
    fl::EnsureMessageLoop();
    // Uses the built-in look-up, which relies on the tests that install their own passing nullptr
    // when they finish.
    ASSERT_EQ(Resolver_Start(), 1);
    CGatewayEntry e("R");
    e.SetHostName("localhost");
    Resolver_Wake();
    ASSERT_TRUE(fltest::PumpUntil([&] { return Resolver_GetResult(e.GetSerial()) != RESOLVER_NONE; }));
    EXPECT_EQ(Resolver_GetResult(e.GetSerial()), 0x7F000001u);
    Resolver_Stop();
}

}  // namespace
