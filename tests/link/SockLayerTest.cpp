/*
 * Tests the socket layer beneath the sessions: a fixed table of slots, each with a receive and a
 * send buffer, served by passes that report events to the slot's owner. Connections go to a
 * simulator over loopback, and tests run passes through PumpUntil, the message loop or
 * Sock_PollOnce. To force errors that a real socket gives rarely, they replace single entries of
 * Sock_Calls and put them back before traffic has to flow again. Slots live in the table, so their
 * state can still be read after a close.
 */
#include "SockTestSupport.h"

#include <cerrno>
#include <cstring>

namespace {

using socktest::Owner;
using socktest::SockFixture;

class SockLayerTest : public SockFixture {};

// Builds the string by count, not up to a zero byte; unread bytes start at the front of the
// buffer.
std::string Contents(SockSlot* s) { return std::string(reinterpret_cast<char*>(s->recvBuf), s->recvCount); }

TEST_F(SockLayerTest, ConnectsReceivesEchoAndReportsDrainedOncePerSend) {
    gwsim::Simulator sim({.stream = gwsim::StreamMode::Echo});
    ASSERT_TRUE(StartSim(sim));
    Owner owner;
    ASSERT_TRUE(ConnectAndWait(owner, sim.Port()));
    SockSlot* s = owner.slot;
    EXPECT_EQ(s->state, SOCK_STATE_CONNECTED);
    EXPECT_EQ(s->peerAddr, socktest::Loopback());
    EXPECT_EQ(s->peerPort, sim.Port());
    EXPECT_NE(s->localPort, 0);
    EXPECT_EQ(owner.Count(SOCK_EVENT_DRAINED), 0u);   // nothing sent yet

    for (int round = 1; round <= 3; ++round) {
        std::string text = "hello " + std::to_string(round);
        // A length of -1 makes Sock_Send measure the text itself; the result is the number of
        // bytes taken, 7 for "hello 1".
        ASSERT_EQ(Sock_Send(s, text.c_str(), -1), int32_t(text.size()));
        // The echo and the drained event can come in either order, so both are awaited before the
        // counts are compared.
        ASSERT_TRUE(PumpUntil([&] { return s->recvCount == text.size() && owner.Count(SOCK_EVENT_DRAINED) == size_t(round); }));
        EXPECT_EQ(Contents(s), text);
        // Asking for more than is there empties the buffer and still succeeds, which gives the
        // next round a count that starts from 0.
        ASSERT_EQ(Sock_Consume(s, 1000), 1);   // past the received count
        EXPECT_EQ(s->recvCount, 0u);
    }
    // Idle passes over a writable socket must not report drained again; the count stays at one per
    // send.
    for (int i = 0; i < 20; ++i) Sock_PollOnce();
    EXPECT_EQ(owner.Count(SOCK_EVENT_DRAINED), 3u);
    // A lower bound, because TCP may deliver one echo in several pieces.
    EXPECT_GE(owner.Count(SOCK_EVENT_DATA), 3u);
    EXPECT_EQ(owner.heard.front().first, SOCK_EVENT_CONNECTED);
}

// Consuming 600 of 1000 bytes moves the other 400 down, so byte 600 of the stream is now at index
// 0 and byte 999 at index 399. Consuming 0 succeeds and changes nothing.
TEST_F(SockLayerTest, ConsumeKeepsTheRestAtTheFront) {
    gwsim::Simulator sim({.stream = gwsim::StreamMode::SendThenFinish, .sendBytes = 1000});
    ASSERT_TRUE(StartSim(sim));
    Owner owner;
    ASSERT_TRUE(ConnectAndWait(owner, sim.Port()));
    SockSlot* s = owner.slot;
    ASSERT_TRUE(PumpUntil([&] { return s->recvCount == 1000; }));
    ASSERT_EQ(Sock_Consume(s, 0), 1);
    EXPECT_EQ(s->recvCount, 1000u);
    ASSERT_EQ(Sock_Consume(s, 600), 1);
    ASSERT_EQ(s->recvCount, 400u);
    for (size_t i = 0; i < 400; ++i) ASSERT_EQ(s->recvBuf[i], gwsim::PatternByte(600 + i)) << i;
}

TEST_F(SockLayerTest, SendIsAllOrNothing) {
    gwsim::Simulator sim;   // sink
    ASSERT_TRUE(StartSim(sim));
    Owner owner;
    ASSERT_TRUE(ConnectAndWait(owner, sim.Port()));
    SockSlot* s = owner.slot;
    std::string big(SOCK_BUFFER_SIZE, '\0');
    // A pattern instead of equal bytes, so that lost or reordered pieces would show in the
    // comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(gwsim::PatternByte(i));
    ASSERT_EQ(Sock_Send(s, big.data(), int32_t(big.size())), int32_t(SOCK_BUFFER_SIZE));
    ASSERT_TRUE(PumpUntil([&] { return sim.BytesReceived() == big.size() && s->sendCount == 0; }));
    EXPECT_EQ(sim.Received(1), big);

    // With the socket taking nothing, what it refuses stays queued, and a send that does
    // not fit beside it is refused whole.
    Sock_Calls().send = [](int, const void*, size_t, int) -> ssize_t {
        // EAGAIN is how a non-blocking socket says that it is full for now, so the layer keeps the
        // bytes for a later pass.
        errno = EAGAIN;
        return -1;
    };
    ASSERT_EQ(Sock_Send(s, "x", 1), 1);
    EXPECT_EQ(s->sendCount, 1u);
    EXPECT_EQ(Sock_Send(s, big.data(), int32_t(big.size())), 0);
    EXPECT_EQ(s->sendCount, 1u);
    EXPECT_EQ(Sock_SendSpace(s), SOCK_BUFFER_SIZE - 1);
    // One byte is queued already, so this is the largest send that still fits, and it fills the
    // buffer exactly.
    EXPECT_EQ(Sock_Send(s, big.data(), int32_t(big.size() - 1)), int32_t(big.size() - 1));
    EXPECT_EQ(s->sendCount, SOCK_BUFFER_SIZE);
    EXPECT_EQ(Sock_SendSpace(s), 0u);
    // A send that fails for another reason queues nothing and keeps the slot.
    Sock_ResetCalls();
    // Empties the queue first, so that a count of 0 after the failing send shows that it left
    // nothing behind.
    ASSERT_TRUE(PumpUntil([&] { return s->sendCount == 0; }));
    Sock_Calls().send = [](int, const void*, size_t, int) -> ssize_t {
        errno = ENOBUFS;
        return -1;
    };
    EXPECT_EQ(Sock_Send(s, "abc", 3), 0);
    EXPECT_EQ(s->sendCount, 0u);
    EXPECT_EQ(s->state, SOCK_STATE_CONNECTED);
    Sock_ResetCalls();
    // The buffer's size once from before, then 1 and size - 1 bytes, makes twice the size. The
    // refused sends would have added to this or changed the order checked below.
    ASSERT_TRUE(PumpUntil([&] { return sim.BytesReceived() == 2 * big.size(); }));
    std::string second = sim.Received(1).substr(big.size());
    EXPECT_EQ(second, "x" + big.substr(0, big.size() - 1));
}

// Goes through what each call turns down: pointers that are no slot, a slot not yet connected, an
// empty or null send, and a system without a socket to give.
TEST_F(SockLayerTest, ArgumentsAndStatesThatRefuseWork) {
    auto* bad = reinterpret_cast<SockSlot*>(0x100);
    EXPECT_EQ(Sock_Send(nullptr, "a", 1), 0);
    EXPECT_EQ(Sock_Send(bad, "a", 1), 0);
    EXPECT_EQ(Sock_Consume(bad, 1), 0);
    EXPECT_EQ(Sock_IsWritable(bad), 0);
    EXPECT_EQ(Sock_SendSpace(nullptr), 0u);
    EXPECT_EQ(Sock_Disconnect(bad), 0);
    EXPECT_EQ(Sock_Close(nullptr), 0);
    EXPECT_EQ(Sock_Connect(nullptr, 1, &Owner::Callback, nullptr), nullptr);
    // This address can be read without harm, so a refusal shows that the pointer is compared with
    // the table and not just tried.
    int local = 0;   // not a slot of the table
    EXPECT_EQ(Sock_Send(reinterpret_cast<SockSlot*>(&local), "a", 1), 0);

    gwsim::Simulator sim({.listen = gwsim::ListenMode::Silent});
    ASSERT_TRUE(StartSim(sim));
    Owner owner;
    ASSERT_NE(Connect(owner, sim.Port()), nullptr);
    // The state stays at connecting until a pass has seen the connection complete, even if
    // loopback has finished it already.
    EXPECT_EQ(owner.slot->state, SOCK_STATE_CONNECTING);
    EXPECT_EQ(Sock_Send(owner.slot, "a", 1), 0);   // not connected yet
    EXPECT_EQ(Sock_IsWritable(owner.slot), 0);
    ASSERT_TRUE(PumpUntil([&] { return owner.Count(SOCK_EVENT_CONNECTED) == 1; }));
    EXPECT_EQ(Sock_Send(owner.slot, "a", 0), 0);
    EXPECT_EQ(Sock_Send(owner.slot, nullptr, 4), 0);
    EXPECT_EQ(Sock_IsWritable(owner.slot), 1);
    EXPECT_EQ(Sock_SendSpace(owner.slot), SOCK_BUFFER_SIZE);

    // No socket to be had: null, and the slot stays free.
    Sock_Calls().socket = [](int, int, int) -> int {
        errno = EMFILE;
        return -1;
    };
    Owner none;
    EXPECT_EQ(Connect(none, sim.Port()), nullptr);
    // The first owner still has slot 0, so slot 1 is the one the failed attempt would have taken.
    EXPECT_EQ(Sock_SlotAt(1)->state, SOCK_STATE_FREE);
}

TEST_F(SockLayerTest, PeerFinishingThenOwnerDisconnectClosesNormally) {
    gwsim::Simulator sim({.stream = gwsim::StreamMode::SendThenFinish, .sendBytes = 100});
    ASSERT_TRUE(StartSim(sim));
    Owner owner;
    ASSERT_TRUE(ConnectAndWait(owner, sim.Port()));
    SockSlot* s = owner.slot;
    ASSERT_TRUE(PumpUntil([&] { return owner.Count(SOCK_EVENT_PEER_FINISHED) == 1; }));
    // The peer's finish does not throw away bytes that the owner has not yet consumed.
    EXPECT_EQ(s->recvCount, 100u);
    // Moves the clock so that PumpMessages runs the timer's passes besides the direct ones;
    // neither may repeat the finished event or close the slot by itself.
    clock.Advance(100);   // timer passes too
    for (int i = 0; i < 20; ++i) {
        fl::PumpMessages();
        Sock_PollOnce();
    }
    EXPECT_EQ(owner.Count(SOCK_EVENT_PEER_FINISHED), 1u);
    EXPECT_FALSE(owner.Closed());

    ASSERT_EQ(Sock_Disconnect(s), 1);
    // Disconnect shuts the sending side only. A later pass sees that both sides are done, reports
    // the normal close and frees the slot.
    EXPECT_EQ(s->state, SOCK_STATE_SEND_SHUT);
    ASSERT_TRUE(PumpUntil([&] { return owner.Closed(); }));
    EXPECT_EQ(owner.CloseReason(), SOCK_REASON_NORMAL);
    EXPECT_EQ(s->state, SOCK_STATE_FREE);
    EXPECT_EQ(s->callback, nullptr);
    EXPECT_TRUE(sim.WaitFor([](const gwsim::Simulator& g) { return g.Count(gwsim::EventKind::PeerFinished) == 1; }));
}

// Disconnects while 10 bytes are still queued because the socket took nothing. The finish has to
// wait behind them, or the peer would see the end of the stream before the text.
TEST_F(SockLayerTest, BytesQueuedBeforeADisconnectStillReachThePeer) {
    gwsim::Simulator sim({.finishWhenPeerFinishes = true});
    ASSERT_TRUE(StartSim(sim));
    Owner owner;
    ASSERT_TRUE(ConnectAndWait(owner, sim.Port()));
    SockSlot* s = owner.slot;
    auto realSend = Sock_Calls().send;
    Sock_Calls().send = [](int, const void*, size_t, int) -> ssize_t {
        errno = EAGAIN;
        return -1;
    };
    ASSERT_EQ(Sock_Send(s, "last words", -1), 10);
    ASSERT_EQ(s->sendCount, 10u);
    ASSERT_EQ(Sock_Disconnect(s), 1);
    // The real call has to be back before pumping, as the queue could not empty otherwise.
    Sock_Calls().send = realSend;
    ASSERT_TRUE(PumpUntil([&] { return owner.Closed(); }));
    EXPECT_EQ(owner.CloseReason(), SOCK_REASON_NORMAL);
    EXPECT_EQ(sim.Received(1), "last words");
}

TEST_F(SockLayerTest, CloseReasonsOfResetRefusalAndOwner) {
    gwsim::Simulator resetter({.stream = gwsim::StreamMode::ResetAfter, .resetAfterBytes = 4});
    ASSERT_TRUE(StartSim(resetter));
    Owner reset;
    ASSERT_TRUE(ConnectAndWait(reset, resetter.Port()));
    ASSERT_EQ(Sock_Send(reset.slot, "12345678", -1), 8);
    ASSERT_TRUE(PumpUntil([&] { return reset.Closed(); }));
    EXPECT_EQ(reset.CloseReason(), SOCK_REASON_RESET);

    gwsim::Simulator refuser({.listen = gwsim::ListenMode::Refuse});
    ASSERT_TRUE(StartSim(refuser));
    Owner refused;
    ASSERT_NE(Connect(refused, refuser.Port()), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return refused.Closed(); }));
    // The close is the one event heard: a refused connection never reports connected first.
    EXPECT_EQ(refused.heard.size(), 1u);
    EXPECT_EQ(refused.CloseReason(), SOCK_REASON_CONNECT_FAILED);

    // Owner closes: while connecting, and after shutting down its side.
    gwsim::Simulator silent({.listen = gwsim::ListenMode::Silent});
    ASSERT_TRUE(StartSim(silent));
    Owner connecting;
    ASSERT_NE(Connect(connecting, silent.Port()), nullptr);
    // With the connection still being made there is nothing to finish in order, so Disconnect
    // closes at once and the owner hears it before the call returns.
    ASSERT_EQ(Sock_Disconnect(connecting.slot), 1);
    ASSERT_EQ(connecting.heard.size(), 1u);
    EXPECT_EQ(connecting.CloseReason(), SOCK_REASON_OWNER);
    EXPECT_EQ(connecting.slot->state, SOCK_STATE_FREE);
    Owner shut;
    ASSERT_TRUE(ConnectAndWait(shut, silent.Port()));
    ASSERT_EQ(Sock_Disconnect(shut.slot), 1);
    EXPECT_EQ(shut.slot->state, SOCK_STATE_SEND_SHUT);
    // The silent peer will not finish its side, so the slot would stay half shut; a second
    // Disconnect ends it without waiting, with the owner as the reason.
    ASSERT_EQ(Sock_Disconnect(shut.slot), 1);
    EXPECT_EQ(shut.CloseReason(), SOCK_REASON_OWNER);
    EXPECT_EQ(Sock_Disconnect(shut.slot), 0);   // free now
}

TEST_F(SockLayerTest, AFailedConnectionEndsThePass) {
    gwsim::Simulator sim({.stream = gwsim::StreamMode::Echo});
    ASSERT_TRUE(StartSim(sim));
    Owner placeholder, busy;
    ASSERT_TRUE(ConnectAndWait(placeholder, sim.Port()));   // slot 0
    ASSERT_TRUE(ConnectAndWait(busy, sim.Port()));          // slot 1
    ASSERT_EQ(busy.slot->index, 1);
    // Frees slot 0 below the busy one. The refused connection then takes it and is served first in
    // the pass.
    Sock_Close(placeholder.slot);

    // A connection refused at once is reported by the next pass like a later refusal.
    Sock_Calls().connect = [](int, const sockaddr*, socklen_t) -> int {
        errno = ECONNREFUSED;
        return -1;
    };
    Owner refused;
    ASSERT_NE(Connect(refused, sim.Port()), nullptr);
    ASSERT_EQ(refused.slot->index, 0);
    Sock_ResetCalls();
    // The refusal is already known inside Connect, but the owner's callback is not called until a
    // pass runs.
    EXPECT_TRUE(refused.heard.empty());

    ASSERT_EQ(Sock_Send(busy.slot, "ping", -1), 4);
    // Waits on the simulator instead of pumping, because a pass here would already report the
    // failure that the single pass below is meant to show.
    ASSERT_TRUE(sim.WaitFor([](const gwsim::Simulator& g) { return g.BytesReceived() == 4; }));
    // Data is on its way back to slot 1, but the pass stops at slot 0's failure.
    size_t dataBefore = busy.Count(SOCK_EVENT_DATA);
    EXPECT_TRUE(Sock_PollOnce());
    ASSERT_EQ(refused.heard.size(), 1u);
    EXPECT_EQ(refused.CloseReason(), SOCK_REASON_CONNECT_FAILED);
    EXPECT_EQ(busy.Count(SOCK_EVENT_DATA), dataBefore);
    // The data was only put off: later passes deliver it to slot 1.
    ASSERT_TRUE(PumpUntil([&] { return busy.slot->recvCount == 4; }));
}

// The slot is closed while the pass is still serving it. The peer also finishes its side, so a
// pass that went on with the old state would report a third event.
TEST_F(SockLayerTest, ACallbackMayCloseItsOwnSlot) {
    gwsim::Simulator sim({.stream = gwsim::StreamMode::SendThenFinish, .sendBytes = 10});
    ASSERT_TRUE(StartSim(sim));
    Owner owner;
    owner.react = [&](SockSlot* s) {
        if (s->event == SOCK_EVENT_DATA) {
            EXPECT_EQ(Sock_Close(s), 1);
        }
    };
    ASSERT_TRUE(ConnectAndWait(owner, sim.Port()));
    ASSERT_TRUE(PumpUntil([&] { return owner.Count(SOCK_EVENT_DATA) == 1; }));
    for (int i = 0; i < 10; ++i) Sock_PollOnce();
    EXPECT_EQ(owner.heard.size(), 2u);   // connected, data; nothing after the close
    EXPECT_EQ(owner.slot->state, SOCK_STATE_FREE);
    EXPECT_EQ(owner.slot->handle, -1);
}

TEST_F(SockLayerTest, NestedLoopsInCallbacksStopAtTenPasses) {
    // 100 bytes more than the buffer holds, so it fills up completely with data still waiting in
    // the socket.
    gwsim::Simulator sim({.stream = gwsim::StreamMode::SendThenFinish, .sendBytes = SOCK_BUFFER_SIZE + 100});
    ASSERT_TRUE(StartSim(sim));
    Owner owner;
    int depth = 0, deepest = 0;
    bool nest = false;
    owner.react = [&](SockSlot* s) {
        // Nesting starts only when the test asks for it and the buffer is full; earlier data
        // events return at once and leave the depth alone.
        if (s->event != SOCK_EVENT_DATA || !nest || s->recvCount < SOCK_BUFFER_SIZE) return;
        ++depth;
        deepest = std::max(deepest, depth);
        // A full, unread buffer is reported by every pass; the timer's next pass runs in
        // this nested loop.
        clock.Advance(10);
        fl::PumpMessages();
        --depth;
    };
    ASSERT_TRUE(ConnectAndWait(owner, sim.Port()));
    ASSERT_TRUE(PumpUntil([&] { return owner.slot->recvCount == SOCK_BUFFER_SIZE; }));
    nest = true;
    clock.Advance(10);
    fl::PumpMessages();
    // The buffer is still full, so any later pass would start nesting again if this stayed set.
    nest = false;
    EXPECT_EQ(deepest, int(SOCK_MAX_PASS_DEPTH));
    // Every nested callback has returned, so the limit ended the recursion by letting it unwind.
    EXPECT_EQ(depth, 0);
}

TEST_F(SockLayerTest, AllSeventySlotsAreServedAndAShutSlotIsTakenOver) {
    // The simulator does not answer a finish with its own, so the slot shut down further on stays
    // half shut long enough to be taken over.
    gwsim::Simulator sim({.stream = gwsim::StreamMode::Echo, .finishWhenPeerFinishes = false});
    ASSERT_TRUE(StartSim(sim));
    // Built at its full size, because each slot is given its owner's address and a growing vector
    // would move the owners.
    std::vector<Owner> owners(SOCK_SLOT_COUNT);
    for (auto& o : owners) ASSERT_NE(Connect(o, sim.Port()), nullptr);
    ASSERT_TRUE(PumpUntil([&] {
        for (auto& o : owners)
            if (o.Count(SOCK_EVENT_CONNECTED) != 1) return false;
        return true;
    }));
    // The last six slots, beyond a 64-socket readiness set, get their echoes.
    for (unsigned i = 64; i < SOCK_SLOT_COUNT; ++i) ASSERT_EQ(Sock_Send(owners[i].slot, "abc", 3), 3);
    ASSERT_TRUE(PumpUntil([&] {
        for (unsigned i = 64; i < SOCK_SLOT_COUNT; ++i)
            if (owners[i].slot->recvCount != 3) return false;
        return true;
    }));

    Owner extra;
    EXPECT_EQ(Connect(extra, sim.Port()), nullptr);   // none free, none shut
    // With the table full, a new connection may take a slot whose owner has already shut its side.
    // That owner hears a close with the owner reason, and slot 5 goes to the new one.
    ASSERT_EQ(Sock_Disconnect(owners[5].slot), 1);
    ASSERT_EQ(owners[5].slot->state, SOCK_STATE_SEND_SHUT);
    SockSlot* taken = Connect(extra, sim.Port());
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->index, 5);
    EXPECT_EQ(owners[5].CloseReason(), SOCK_REASON_OWNER);
    ASSERT_TRUE(PumpUntil([&] { return extra.Count(SOCK_EVENT_CONNECTED) == 1; }));
}

TEST_F(SockLayerTest, StartsAgainAfterExit) {
    // After the exit, connecting and polling are refused without failing harder. A new Init brings
    // the table back with no handle in its first slot.
    Sock_Exit();
    Owner o;
    uint32_t addr = socktest::Loopback();
    EXPECT_EQ(Sock_Connect(&addr, 1, &Owner::Callback, &o), nullptr);   // stopped
    EXPECT_EQ(Sock_PollOnce(), false);
    ASSERT_EQ(Sock_Init(), 1);
    EXPECT_EQ(Sock_SlotAt(0)->handle, -1);
}

}  // namespace
