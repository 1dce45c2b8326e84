/*
 * Drives the link session through real loopback connections to a simulated gateway and checks both
 * ends: the events an owner's callback hears, and the records the gateway logs. A test starts a
 * simulator, opens a session to it, then pumps messages until a condition holds, since session
 * work advances in passes and not in the calling line. Keep-alive time comes from the fixture's
 * clock, which tests advance by hand. Sends must wait for Sess_CanSend, because one record is in
 * flight at a time, and a received record stays held until the owner releases it.
 */
#include "SessTestSupport.h"

#include <poll.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace {

using gwsim::EventKind;
using socktest::SessFixture;
using socktest::SessOwner;

class SessionTest : public SessFixture {
protected:
    // Asks for at least n because more records may arrive while waiting; callers that need an
    // exact number check the count afterwards.
    bool WaitRecords(gwsim::Simulator& sim, size_t n) {
        return sim.WaitFor([n](const gwsim::Simulator& g) { return g.Count(EventKind::Record) >= n; });
    }
    // Waits, without running a pass, until the slot's socket holds `bytes` unread bytes; the
    // real-time bound only stops a broken test.
    static bool EchoWaiting(SockSlot* slot, uint32_t bytes) {
        // The steady clock is used because the fixture's own clock stands still unless a test
        // moves it.
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int waiting = 0;
        // FIONREAD counts unread bytes without taking them, so the session still finds them all.
        // If ioctl fails, the loop ends and the last count decides the result.
        while (ioctl(slot->handle, FIONREAD, &waiting) == 0 && uint32_t(waiting) < bytes) {
            if (std::chrono::steady_clock::now() > limit) return false;
            // With some bytes already there but too few, poll returns at once and the loop spins;
            // with none it sleeps at most 100 ms, so the limit is looked at regularly.
            pollfd p{slot->handle, POLLIN, 0};
            poll(&p, 1, 100);
        }
        return uint32_t(waiting) >= bytes;
    }
};

// Runs one session from handshake to orderly close for each suite the gateway may pick. The record
// sizes checked below are the same for both, so the two MAC constructions take the same room in a
// record.
TEST_F(SessionTest, HandshakeAndRecordsWithEachSuite) {
    const struct {
        gwsim::SuitePolicy policy;
        const char* suite;
        uint8_t construction;
    } cases[] = {
        {gwsim::SuitePolicy::FirstKnown, "cast-128-cbc-sha1-128-128-2", MAC_HMAC_SHA1},
        {gwsim::SuitePolicy::Older, "cast-128-cbc-sha1-128-128", MAC_KEYED_SHA1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suite);
        gwsim::Config cfg = GatewayConfig();
        cfg.suitePolicy = c.policy;
        gwsim::Simulator sim(cfg);
        ASSERT_TRUE(StartSim(sim));
        SessOwner owner;
        ASSERT_TRUE(OpenAndWait(owner, sim.Port()));
        LinkSession* s = Sess_FromHandle(owner.handle);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s->suite->name, c.suite);
        EXPECT_EQ(s->suite->mac.construction, c.construction);

        auto offered = sim.EventsOf(EventKind::Offered);
        ASSERT_EQ(offered.size(), 1u);
        EXPECT_EQ(offered[0].data.size(), 156u);
        EXPECT_EQ(offered[0].data.substr(154), std::string(2, '\0'));
        EXPECT_EQ(sim.EventsOf(EventKind::Answered).at(0).data, c.suite);
        // The session reports itself established without waiting for the gateway to read its
        // header, so record 0 may not be logged yet when OpenAndWait returns.
        ASSERT_TRUE(sim.WaitFor([](const gwsim::Simulator& g) { return g.Count(EventKind::Header) == 1; }));
        auto header = sim.EventsOf(EventKind::Record).at(0);
        EXPECT_EQ(header.type, 1);
        EXPECT_EQ(header.seq, 1u);
        EXPECT_EQ(header.data, "MaxPacketSize: 4096\r");

        // Sizes: 10 bytes of payload need no padding, 6 bytes need 4, the keep-alive 2.
        ASSERT_TRUE(PumpUntil([&] { return Sess_CanSend(owner.handle) == 1; }));
        // The gateway and the session both work with 4096-byte packets here, and 4096 - 42 = 4054.
        EXPECT_EQ(Sess_MaxPayload(owner.handle), 4054u);
        // Without this release the first echo would stay held and the second would never be
        // announced.
        owner.react = [](SessHandle h) {
            if (h->code == SESS_EVENT_RECORD) Sess_ReleaseRecord(h);
        };
        const std::string payloads[] = {"0123456789", "abcdef"};
        for (const auto& p : payloads) {
            ASSERT_TRUE(PumpUntil([&] { return Sess_CanSend(owner.handle) == 1; }));
            ASSERT_EQ(Sess_Send(owner.handle, p.data(), uint32_t(p.size())), 1);
            // Waiting for the echo, not just for the drain, shows the payload survived both
            // directions before the next one is sent.
            ASSERT_TRUE(PumpUntil([&] { return !owner.records.empty() && owner.records.back() == p; }));
        }
        ASSERT_TRUE(PumpUntil([&] { return Sess_CanSend(owner.handle) == 1; }));
        // The wait above leaves no record in flight, so when the timer comes due the keep-alive
        // has a free send buffer.
        clock.Advance(SESS_KEEPALIVE_SECONDS * 1000);
        Timer_Pump();
        ASSERT_TRUE(WaitRecords(sim, 4));
        auto records = sim.EventsOf(EventKind::Record);
        // The four are the session's header, the two payloads and the keep-alive.
        ASSERT_EQ(records.size(), 4u);
        // Payload and padding come to 10 bytes for both payloads (10 + 0 and 6 + 4), and 34
        // further bytes make 44. The keep-alive has 0 + 2, hence 36.
        EXPECT_EQ(records[1].bytes, 44u);
        EXPECT_EQ(records[1].seq, 2u);
        EXPECT_EQ(records[2].bytes, 44u);
        EXPECT_EQ(records[2].seq, 3u);
        EXPECT_EQ(records[3].bytes, 36u);   // the keep-alive
        EXPECT_EQ(records[3].data, "");
        EXPECT_EQ(s->recvSeq, 3u);          // the gateway's header and two echoes
        EXPECT_EQ(owner.Count(SESS_EVENT_ESTABLISHED), 1u);
        EXPECT_EQ(owner.Count(SESS_EVENT_CLOSED), 0u);

        // A soft close tells the owner before it returns, but the handle stays valid until the
        // connection has finished, so the code is checked at once and the handle only after
        // pumping. The count afterwards shows that the later finish is not reported again.
        ASSERT_EQ(Sess_Close(owner.handle, 0), 1);
        EXPECT_EQ(owner.codes.back(), SESS_EVENT_CLOSED);
        ASSERT_TRUE(PumpUntil([&] { return Sess_FromHandle(owner.handle) == nullptr; }));
        EXPECT_EQ(owner.Count(SESS_EVENT_CLOSED), 1u);
    }
}

// Two sessions share one timer: the first is established, the second is stuck waiting for an
// answer that never comes. When the timer fires, one keep-alive must reach the first gateway and
// nothing may change in the second session.
TEST_F(SessionTest, KeepAliveGoesOnlyToEstablishedSessions) {
    gwsim::Simulator gateway(GatewayConfig());
    ASSERT_TRUE(StartSim(gateway));
    gwsim::Config silentCfg = GatewayConfig();
    silentCfg.listen = gwsim::ListenMode::Silent;
    gwsim::Simulator silent(silentCfg);
    ASSERT_TRUE(StartSim(silent));
    SessOwner up, waiting;
    ASSERT_TRUE(OpenAndWait(up, gateway.Port()));
    ASSERT_NE(Open(waiting, silent.Port()), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return Sess_CanSend(up.handle) == 1 && Sess_At(1)->state == HS_WAIT_ANSWER; }));
    // The session's own header is record 1, so it has to be logged before the counts below mean
    // anything.
    ASSERT_TRUE(WaitRecords(gateway, 1));
    // One millisecond short of the 60000 at which the timer comes due. The pumping after it gives
    // a keep-alive sent too early the chance to show up.
    clock.Advance(59999);
    Timer_Pump();
    for (int i = 0; i < 10; ++i) fl::PumpMessages();
    EXPECT_EQ(gateway.Count(EventKind::Record), 1u);   // not yet
    clock.Advance(1);
    Timer_Pump();
    ASSERT_TRUE(WaitRecords(gateway, 2));
    EXPECT_EQ(gateway.EventsOf(EventKind::Record).back().bytes, 36u);
    EXPECT_EQ(waiting.codes.size(), 0u);
    EXPECT_EQ(Sess_At(1)->state, HS_WAIT_ANSWER);
    // A keep-alive sent in the middle of the handshake would have used up a sequence number.
    EXPECT_EQ(Sess_At(1)->sendSeq, 0u);
}

TEST_F(SessionTest, MaximumPayloadFollowsThePeersHeader) {
    // The limit is the smaller of the peer's size and 4096, less 42: 2048 gives 2006, 3000 gives
    // 2958, and 8192 is cut to 4096 and gives 4054. Without a size from the peer, the starting
    // 1024 gives 982. The fourth row also shows that the field may follow another line, have
    // several spaces before the number and text after it.
    const struct {
        const char* header;
        uint32_t max;
    } cases[] = {
        {"Version: 1\r", 982},   // no packet size from the peer: the starting one holds
        {"MaxPacketSize: 2048\r", 2006},
        {"MaxPacketSize: 8192\r", 4054},
        {"Name: x\nMaxPacketSize:   3000  extra\n", 2958},
        {"MaxPacketSize: 99999999999999999999\r", 4054},   // saturates rather than wraps
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        gwsim::Config cfg = GatewayConfig();
        cfg.headerText = c.header;
        gwsim::Simulator sim(cfg);
        ASSERT_TRUE(StartSim(sim));
        SessOwner owner;
        ASSERT_NE(Open(owner, sim.Port()), nullptr);
        EXPECT_EQ(Sess_Send(owner.handle, "x", 1), 0);   // not established
        // Being established is not enough: the limit follows the gateway's header, which is the
        // first record received, so recvSeq must reach 1 before the limit is read.
        ASSERT_TRUE(PumpUntil([&] { return owner.Count(SESS_EVENT_ESTABLISHED) == 1 && Sess_At(0)->recvSeq == 1; }));
        EXPECT_EQ(Sess_MaxPayload(owner.handle), c.max);
        // One byte over the limit, so the same buffer serves the refused send and the largest
        // accepted one.
        std::string big(c.max + 1, 'p');
        ASSERT_TRUE(PumpUntil([&] { return Sess_CanSend(owner.handle) == 1; }));
        EXPECT_EQ(Sess_Send(owner.handle, big.data(), c.max + 1), 0);
        ASSERT_EQ(Sess_Send(owner.handle, big.data(), c.max), 1);
        EXPECT_EQ(Sess_Send(owner.handle, "y", 1), 0);   // one record at a time
        // The echo is let in before any pass runs, so one pass serves it and the send's drain
        // (on a busy machine that happens by chance): the record is announced on arrival and,
        // still held, once more with the ready event.
        ASSERT_TRUE(EchoWaiting(Sess_At(0)->slot, Sess_At(0)->sendLen));
        ASSERT_TRUE(PumpUntil([&] { return owner.Count(SESS_EVENT_READY) == 1; }));
        EXPECT_EQ(owner.records, std::vector<std::string>(2, big.substr(0, c.max)));
        // The next case finds its session through Sess_At(0), so this one has to give up its place
        // before the loop comes round.
        Sess_Close(owner.handle, 1);
    }
}

// Sess_Send takes a record even when the slot cannot hold it all; the session then keeps the rest
// and stays in the sending state. Until that is gone, a second send is refused and Sess_CanSend
// answers 0.
TEST_F(SessionTest, ARecordStillInFlightRefusesTheNext) {
    gwsim::Simulator sim(GatewayConfig());
    ASSERT_TRUE(StartSim(sim));
    SessOwner owner;
    ASSERT_TRUE(OpenAndWait(owner, sim.Port()));
    // The session's header must have drained first, or the filler would not fit into the slot's
    // buffer whole.
    ASSERT_TRUE(PumpUntil([&] { return Sess_CanSend(owner.handle) == 1; }));
    // Leave the slot's send buffer all but full, so a record goes out in parts.
    SockSlot* slot = Sess_FromHandle(owner.handle)->slot;
    Sock_Calls().send = [](int, const void*, size_t, int) -> ssize_t {
        errno = EAGAIN;
        return -1;
    };
    // Leaves 8 free bytes. A 10-byte payload makes a 44-byte record, so 36 bytes have to wait in
    // the session.
    std::string filler(SOCK_BUFFER_SIZE - 8, 'f');
    ASSERT_EQ(Sock_Send(slot, filler.data(), int32_t(filler.size())), int32_t(filler.size()));
    ASSERT_EQ(Sess_Send(owner.handle, "0123456789", 10), 1);
    EXPECT_TRUE(Sess_FromHandle(owner.handle)->sending);
    EXPECT_EQ(Sess_Send(owner.handle, "0123456789", 10), 0);
    EXPECT_EQ(Sess_CanSend(owner.handle), 0);
    Sock_ResetCalls();
    Sess_Close(owner.handle, 1);
}

// Each row breaks one rule of the protocol. The first six send a faulty record into an established
// session; the others set up the gateway so that its header or its handshake answer is at fault,
// and need no record. All must end alike: one closed event, no record handed over, a dead handle
// and a reset connection.
TEST_F(SessionTest, FaultsAbortTheSessionAndCloseTheSlot) {
    enum class Stage { Handshake, Record };
    const struct {
        const char* name;
        std::function<void(gwsim::Config&)> configure;
        gwsim::RecordFault fault;
    } cases[] = {
        {"repeated sequence number", nullptr, gwsim::RecordFault::RepeatSequence},
        {"skipped sequence number", nullptr, gwsim::RecordFault::SkipSequence},
        {"bad record MAC", nullptr, gwsim::RecordFault::BadMac},
        {"record length 3", nullptr, gwsim::RecordFault::LengthBelow4},
        {"record length 5000", nullptr, gwsim::RecordFault::LengthAbove4096},
        {"unknown type without the top bit", nullptr, gwsim::RecordFault::UnknownType},
        {"MaxPacketSize 0", [](gwsim::Config& c) { c.headerText = "MaxPacketSize: 0\r"; }, gwsim::RecordFault::None},
        {"suite not offered", [](gwsim::Config& c) { c.suitePolicy = gwsim::SuitePolicy::NotOffered; }, gwsim::RecordFault::None},
        {"reflected key block", [](gwsim::Config& c) { c.reflectKeyBlock = true; }, gwsim::RecordFault::None},
        {"bad answer MAC", [](gwsim::Config& c) { c.badAnswerMac = true; }, gwsim::RecordFault::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gwsim::Config cfg = GatewayConfig();
        if (c.configure) c.configure(cfg);
        gwsim::Simulator sim(cfg);
        ASSERT_TRUE(StartSim(sim));
        SessOwner owner;
        ASSERT_NE(Open(owner, sim.Port()), nullptr);
        if (c.fault != gwsim::RecordFault::None) {
            // The gateway's header is taken in first, so the faulty record is the second one and
            // the session's state is settled when it arrives.
            ASSERT_TRUE(PumpUntil([&] { return Sess_CanSend(owner.handle) == 1 && Sess_At(0)->recvSeq == 1; }));
            sim.SendRecord(1, 0, "late", c.fault);
        }
        ASSERT_TRUE(PumpUntil([&] { return owner.Count(SESS_EVENT_CLOSED) == 1; }));
        // A bad record strikes after the established event and a bad answer before it, so both
        // none and one are allowed.
        EXPECT_LE(owner.Count(SESS_EVENT_ESTABLISHED), 1u);
        EXPECT_EQ(owner.codes.back(), SESS_EVENT_CLOSED);
        EXPECT_EQ(owner.Count(SESS_EVENT_RECORD), 0u);
        // Unlike a soft close, an abort frees the session by the time the closed event has been
        // heard, with no further passes.
        EXPECT_EQ(Sess_FromHandle(owner.handle), nullptr);
        // Closed at once: the gateway sees a reset, not an orderly finish.
        EXPECT_TRUE(sim.WaitFor([](const gwsim::Simulator& g) { return g.Count(EventKind::PeerReset) == 1; }));
        EXPECT_EQ(sim.Count(EventKind::PeerFinished), 0u);
        // Further passes would bring out a second closed event if the slot's end were reported on
        // top of the abort.
        for (int i = 0; i < 5; ++i) fl::PumpMessages();
        EXPECT_EQ(owner.Count(SESS_EVENT_CLOSED), 1u);
    }
}

// Recognises a skipped record by two signs: the owner never hears it, and recvSeq ends at 2, for
// the header and "counted". Had the ignorable record moved the number, the next one would have
// looked out of sequence and closed the session.
TEST_F(SessionTest, IgnorableRecordsAreSkippedWithoutCountingThem) {
    gwsim::Simulator sim(GatewayConfig());
    ASSERT_TRUE(StartSim(sim));
    SessOwner owner;
    owner.react = [](SessHandle h) {
        if (h->code == SESS_EVENT_RECORD) Sess_ReleaseRecord(h);
    };
    ASSERT_TRUE(OpenAndWait(owner, sim.Port()));
    ASSERT_TRUE(PumpUntil([&] { return Sess_At(0)->recvSeq == 1; }));
    sim.SendRecord(1, 0, "skipped", gwsim::RecordFault::Ignorable);
    sim.SendRecord(1, 0, "counted");
    ASSERT_TRUE(PumpUntil([&] { return owner.records.size() == 1; }));
    EXPECT_EQ(owner.records[0], "counted");
    EXPECT_EQ(Sess_At(0)->recvSeq, 2u);
    EXPECT_EQ(owner.Count(SESS_EVENT_CLOSED), 0u);
}

// Shows flow control by the owner: while a record is held, later ones stay in the slot's receive
// buffer. A release outside the callback only frees the place, and the next record comes with the
// next socket event; a release inside the callback lets the same pass carry on.
TEST_F(SessionTest, AHeldRecordKeepsTheNextWaiting) {
    gwsim::Simulator sim(GatewayConfig());
    ASSERT_TRUE(StartSim(sim));
    SessOwner owner;
    bool releaseInside = false;
    owner.react = [&](SessHandle h) {
        if (h->code == SESS_EVENT_RECORD && releaseInside) Sess_ReleaseRecord(h);
    };
    ASSERT_TRUE(OpenAndWait(owner, sim.Port()));
    ASSERT_TRUE(PumpUntil([&] { return Sess_At(0)->recvSeq == 1; }));
    for (const char* p : {"first", "second", "third", "fourth"}) sim.SendRecord(1, 0, p);
    // All four payloads are padded to 10 bytes, so each record has 44. With "first" taken out, the
    // other three leave 132 bytes in the slot.
    ASSERT_TRUE(PumpUntil([&] { return Sess_At(0)->slot && Sess_At(0)->slot->recvCount >= 3 * 44; }));
    for (int i = 0; i < 10; ++i) fl::PumpMessages();
    ASSERT_EQ(owner.records, std::vector<std::string>{"first"});
    ASSERT_EQ(Sess_ReleaseRecord(owner.handle), 1);
    for (int i = 0; i < 10; ++i) fl::PumpMessages();
    EXPECT_EQ(owner.records.size(), 1u);   // waits for the next socket event
    ASSERT_TRUE(PumpUntil([&] { return Sess_CanSend(owner.handle) == 1; }));
    ASSERT_EQ(Sess_Send(owner.handle, "poke", 4), 1);   // its drain is such an event
    ASSERT_TRUE(PumpUntil([&] { return owner.records.size() >= 2; }));
    EXPECT_EQ(owner.records[1], "second");
    // A release inside the callback lets the loop go on at once.
    releaseInside = true;
    Sess_ReleaseRecord(owner.handle);
    ASSERT_TRUE(PumpUntil([&] { return Sess_CanSend(owner.handle) == 1; }));
    ASSERT_EQ(Sess_Send(owner.handle, "poke", 4), 1);
    // Both echoes of "poke" queue behind "fourth", so two of them prove that the backlog was
    // worked off. The total is not checked, since a held record can be announced more than once.
    ASSERT_TRUE(PumpUntil([&] {
        return std::count(owner.records.begin(), owner.records.end(), std::string("fourth")) == 1 &&
               std::count(owner.records.begin(), owner.records.end(), std::string("poke")) == 2;
    }));
}

// Closes the session while its own receive loop is calling the owner. The loop must notice and
// stop, so the second record is not delivered with either kind of close.
TEST_F(SessionTest, ClosingFromInsideACallbackIsSafe) {
    for (int hard = 0; hard <= 1; ++hard) {
        SCOPED_TRACE(hard);
        gwsim::Simulator sim(GatewayConfig());
        ASSERT_TRUE(StartSim(sim));
        SessOwner owner;
        owner.react = [&](SessHandle h) {
            // The test of the event code matters: a soft close calls the owner again from inside
            // this call, and that nested closed event must not close a second time.
            if (h->code == SESS_EVENT_RECORD) Sess_Close(h, hard);
        };
        ASSERT_TRUE(OpenAndWait(owner, sim.Port()));
        sim.SendRecord(1, 0, "bye");
        sim.SendRecord(1, 0, "never seen");
        ASSERT_TRUE(PumpUntil([&] { return Sess_FromHandle(owner.handle) == nullptr; }));
        for (int i = 0; i < 10; ++i) fl::PumpMessages();
        EXPECT_EQ(owner.records, std::vector<std::string>{"bye"});
        // A hard close is silent towards the owner who asked for it; a soft one is confirmed with
        // one closed event.
        EXPECT_EQ(owner.Count(SESS_EVENT_CLOSED), hard ? 0u : 1u);
    }
}

// With single bytes arriving, the handshake answer, the header and the echo each have to be
// gathered over many reads, so parsing may not count on a whole message being there.
TEST_F(SessionTest, SlowAndFragmentedGatewaysStillConnect) {
    gwsim::Config cfg = GatewayConfig();
    cfg.oneByteAtATime = true;
    gwsim::Simulator sim(cfg);
    ASSERT_TRUE(StartSim(sim));
    SessOwner owner;
    owner.react = [](SessHandle h) {
        if (h->code == SESS_EVENT_RECORD) Sess_ReleaseRecord(h);
    };
    ASSERT_TRUE(OpenAndWait(owner, sim.Port()));
    ASSERT_TRUE(PumpUntil([&] { return Sess_CanSend(owner.handle) == 1; }));
    ASSERT_EQ(Sess_Send(owner.handle, "one byte at a time", 18), 1);
    ASSERT_TRUE(PumpUntil([&] { return owner.records.size() == 1; }));
    EXPECT_EQ(owner.records[0], "one byte at a time");
}

// Loses the gateway at two points, in the middle of a record and before the handshake answer. Both
// must give the owner one closed event and no part of a record.
TEST_F(SessionTest, AGatewayThatGoesAwayClosesTheSessionOnce) {
    const struct {
        const char* name;
        gwsim::RecordFault fault;
        bool silent;
    } cases[] = {
        {"reset in the middle of a record", gwsim::RecordFault::ResetMidRecord, false},
        {"silent after accepting", gwsim::RecordFault::None, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gwsim::Config cfg = GatewayConfig();
        if (c.silent) cfg.listen = gwsim::ListenMode::Silent;
        gwsim::Simulator sim(cfg);
        ASSERT_TRUE(StartSim(sim));
        SessOwner owner;
        ASSERT_NE(Open(owner, sim.Port()), nullptr);
        if (c.silent) {
            // Waits until the offer has left completely, so what follows tests waiting for the
            // answer and not an unfinished send.
            ASSERT_TRUE(PumpUntil([&] { return Sess_At(0)->state == HS_WAIT_ANSWER && !Sess_At(0)->sending; }));
            for (int i = 0; i < 20; ++i) fl::PumpMessages();
            EXPECT_TRUE(owner.codes.empty());   // the session sets no limit of its own
            // The simulator must have logged the connection before it can be told to reset it.
            ASSERT_TRUE(sim.WaitFor([](const gwsim::Simulator& g) { return g.Count(EventKind::Connected) == 1; }));
            sim.Reset(1);
        } else {
            ASSERT_TRUE(PumpUntil([&] { return owner.Count(SESS_EVENT_ESTABLISHED) == 1; }));
            sim.SendRecord(1, 0, "cut short", c.fault);
        }
        ASSERT_TRUE(PumpUntil([&] { return owner.Count(SESS_EVENT_CLOSED) == 1; }));
        EXPECT_EQ(owner.Count(SESS_EVENT_RECORD), 0u);
        EXPECT_EQ(Sess_FromHandle(owner.handle), nullptr);
    }
}

// Each call has one bad argument and is refused before a connection is tried, so port 1 needs no
// listener.
TEST_F(SessionTest, OpenRefusesBadArguments) {
    uint32_t addr = socktest::Loopback();
    SessOwner owner;
    EXPECT_EQ(Sess_Open(nullptr, 1, &keys, &SessOwner::Callback, &owner), nullptr);
    EXPECT_EQ(Sess_Open(&addr, 1, nullptr, &SessOwner::Callback, &owner), nullptr);
    EXPECT_EQ(Sess_Open(&addr, 1, &keys, nullptr, &owner), nullptr);
    // A copy of working keys with only the length changed, so the refusal can come from nothing
    // else.
    LinkKeyBlock tooLong = keys;
    tooLong.macKeyLen = 129;
    EXPECT_EQ(Sess_Open(&addr, 1, &tooLong, &SessOwner::Callback, &owner), nullptr);
    EXPECT_EQ(Sess_Send(nullptr, "x", 1), 0);
    // A made-up handle that is not null must be turned down without being followed as a pointer.
    EXPECT_EQ(Sess_Close(reinterpret_cast<SessHandle>(0x200), 0), 0);
    EXPECT_EQ(Sess_MaxPayload(nullptr), 0u);
    EXPECT_EQ(Sess_GetPeerAddress(nullptr), nullptr);
}

// The limit is the packet size less 42, held at 0 for smaller packets: 41 - 42 in unsigned
// arithmetic would otherwise give a huge limit.
TEST_F(SessionTest, PayloadLimitsForPacketSizes) {
    const uint32_t rows[][2] = {{1024, 982}, {4096, 4054}, {2048, 2006}, {42, 0}, {41, 0}, {0, 0}};
    for (const auto& r : rows) EXPECT_EQ(Sess_PayloadFor(r[0]), r[1]) << r[0];
}

}  // namespace
