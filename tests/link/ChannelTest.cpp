/*
 * These tests run channels that share one link against a simulated gateway on a local port. A test
 * opens the link, then its channels, and pumps messages until the owner objects have recorded the
 * events or data it waits for. What went over the wire is read back from the simulator's own event
 * list, so both ends of an exchange are checked. Sends that the link cannot take at once go to a
 * queue, and several tests depend on not pumping between sends so that this queue fills.
 */
#include "ChanTestSupport.h"

#include <cerrno>
#include <map>

namespace {

using gwsim::EventKind;
using socktest::ChanFixture;
using socktest::ChanOwner;
using socktest::LinkOwner;

// Adds nothing to the fixture; it exists so that the tests run under their own suite name.
class ChannelTest : public ChanFixture {};

TEST_F(ChannelTest, FirstExchangeOpensTheChannelAndCarriesData) {
    // Runs the whole exchange once for each flags value, because the value the gateway puts on its
    // data must reach the owner unchanged.
    for (uint8_t dataFlags : {0, 1}) {
        SCOPED_TRACE(int(dataFlags));
        gwsim::Config cfg = ChannelGateway();
        cfg.dataFlags = dataFlags;
        gwsim::Simulator sim(cfg);
        ASSERT_TRUE(StartSim(sim));
        LinkOwner& lo = NewLinkOwner();
        ChanLink* link = OpenLink(lo, sim.Port());
        ASSERT_NE(link, nullptr);
        ChanOwner& co = NewChanOwner();
        ChanNode* c = Chan_Open(link, &ChanOwner::Callback, &co);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->id, 0);
        EXPECT_EQ(c->pending, CHAN_PENDING_OPEN);
        EXPECT_EQ(Chan_Send(c, "early", -1, 0), 0);   // not open yet
        ASSERT_TRUE(PumpUntil([&] { return co.Count(CHAN_EVENT_READY) >= 1; }));
        // The link's owner has been told once by now, although the channel's owner has already had
        // two events, opened and then ready.
        EXPECT_EQ(lo.events, std::vector<uint32_t>{CHAN_EVENT_OPENED});
        EXPECT_EQ(co.events.front(), CHAN_EVENT_OPENED);
        EXPECT_EQ(co.events.at(1), CHAN_EVENT_READY);
        auto first = sim.EventsOf(EventKind::Channel).at(0);
        EXPECT_EQ(first.type, 1);
        EXPECT_EQ(first.seq, 1u);
        EXPECT_EQ(first.channelId, 0);
        // With the peer's header received the limit is 4049 bytes; the next test shows the smaller
        // limit that applies without it.
        EXPECT_EQ(Chan_MaxData(c), 4049u);
        // A length of -1 takes the text up to its terminating zero, which is not sent: the gateway
        // sees exactly "ECHO hello" and returns what follows the command word.
        ASSERT_EQ(Chan_Send(c, "ECHO hello", -1, 0), 1);
        ASSERT_TRUE(PumpUntil([&] { return co.data.size() == 1; }));
        EXPECT_EQ(co.data[0], "hello");
        EXPECT_EQ(co.flags[0], dataFlags);
        EXPECT_EQ(DataSeen(sim).at(0), std::make_pair(uint16_t(0), std::string("ECHO hello")));
        Chan_CloseLink(link);
        ASSERT_TRUE(PumpUntil([&] { return lo.events.size() == 2; }));
        // Checked without further pumping, so the channel must have been told of the close by the
        // time the link's owner has its second event.
        EXPECT_EQ(co.events.back(), CHAN_EVENT_CLOSED);
    }
}

TEST_F(ChannelTest, MaximumDataBeforeThePeersHeader) {
    gwsim::Config cfg = ChannelGateway();
    // The header line ends in a carriage return without a line feed, and the channel then stays at
    // the 977-byte limit instead of 4049.
    cfg.headerText = "Version: 1\r";
    gwsim::Simulator sim(cfg);
    ASSERT_TRUE(StartSim(sim));
    LinkOwner& lo = NewLinkOwner();
    ChanLink* link = OpenLink(lo, sim.Port());
    ChanOwner& co = NewChanOwner();
    ChanNode* c = Chan_Open(link, &ChanOwner::Callback, &co);
    ASSERT_TRUE(PumpUntil([&] { return co.Count(CHAN_EVENT_OPENED) == 1; }));
    EXPECT_EQ(Chan_MaxData(c), 977u);
    // One byte over the limit: both the query and the send must refuse it whole, and the 977-byte
    // send below must pass, which fixes the boundary from both sides.
    std::string big(978, 'b');
    EXPECT_FALSE(Chan_CanQueue(c, 978));
    EXPECT_EQ(Chan_Send(c, big.data(), 978, 0), 0);
    ASSERT_TRUE(PumpUntil([&] { return Sess_CanSend(link->session) == 1; }));
    EXPECT_EQ(Chan_Send(c, big.data(), 977, 0), 1);
}

TEST_F(ChannelTest, OpenRequestsGoOutOnePerTurnInListOrder) {
    gwsim::Simulator sim(ChannelGateway());
    ASSERT_TRUE(StartSim(sim));
    LinkOwner& lo = NewLinkOwner();
    ChanLink* link = OpenLink(lo, sim.Port());
    ChanOwner& a = NewChanOwner();
    ChanOwner& b = NewChanOwner();
    ChanNode* ca = Chan_Open(link, &ChanOwner::Callback, &a);
    ChanNode* cb = Chan_Open(link, &ChanOwner::Callback, &b);
    ASSERT_TRUE(ca && cb);
    // Ids count up from 0 in the order of opening, while the requests below leave in the opposite
    // order.
    EXPECT_EQ(cb->id, 1);
    ASSERT_TRUE(PumpUntil([&] { return a.Count(CHAN_EVENT_OPENED) && b.Count(CHAN_EVENT_OPENED); }));
    auto msgs = sim.EventsOf(EventKind::Channel);
    auto records = sim.EventsOf(EventKind::Record);
    ASSERT_GE(msgs.size(), 2u);
    // Newest first in the list, one record each.
    EXPECT_EQ(msgs[0].channelId, 1);
    EXPECT_EQ(msgs[1].channelId, 0);
    // Consecutive sequence numbers show that the two requests travelled in separate records, one
    // right after the other.
    EXPECT_EQ(records.at(1).seq + 1, records.at(2).seq);
}

TEST_F(ChannelTest, QueuedChannelsTakeTurns) {
    gwsim::Simulator sim(ChannelGateway());
    ASSERT_TRUE(StartSim(sim));
    std::vector<ChanOwner*> owners;
    std::vector<ChanNode*> nodes;
    ASSERT_NE(OpenChannels(sim, owners, nodes, 3), nullptr);
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 3; ++i) {
            // The text names its sender and its round, so "m12" is the third message of nodes[1];
            // the check below reads the round back from the third character.
            std::string text = "m" + std::to_string(i) + std::to_string(round);
            ASSERT_EQ(Chan_Send(nodes[i], text.c_str(), -1, 0), 1) << text;
        }
    ASSERT_TRUE(PumpUntil([&] { return DataSeen(sim).size() == 9; }));
    auto seen = DataSeen(sim);
    // The first went out at once; of the queued ones no channel is served twice in a row
    // while another waits, and each keeps its own order.
    std::map<uint16_t, int> lastRound;
    // Starts at 1 because the message at 0 never waited. The eight others are two from the first
    // channel and three from each of the others, so a fair rotation never has to serve one channel
    // twice running, even at the end.
    for (size_t i = 1; i + 1 < seen.size(); ++i) EXPECT_NE(seen[i].first, seen[i + 1].first) << i;
    for (auto& [id, text] : seen) {
        int r = text[2] - '0';
        auto it = lastRound.find(id);
        if (it != lastRound.end()) {
            // Rounds on one channel must rise by exactly one, which catches a lost, repeated or
            // swapped message.
            EXPECT_EQ(r, it->second + 1);
        }
        lastRound[id] = r;
    }
}

TEST_F(ChannelTest, QueueLimitsAndTheDoNotQueueFlag) {
    gwsim::Simulator sim(ChannelGateway());
    ASSERT_TRUE(StartSim(sim));
    std::vector<ChanOwner*> owners;
    std::vector<ChanNode*> nodes;
    ChanLink* link = OpenChannels(sim, owners, nodes, 1);
    ASSERT_NE(link, nullptr);
    ChanNode* c = nodes[0];
    std::string big(4049, 'q');
    ASSERT_EQ(Chan_Send(c, big.data(), 4049, 0), 1);   // goes out at once: now one is in flight
    // With a record in flight the message could only be queued, and this flag forbids that, so the
    // send is refused and the queue stays empty.
    EXPECT_EQ(Chan_Send(c, "x", 1, CHAN_SEND_NO_QUEUE), 0);
    EXPECT_EQ(c->queueUsed, 0u);
    // Nothing is pumped while this loop runs, so the queue cannot drain and the loop ends when the
    // next message no longer fits.
    int queued = 0;
    while (Chan_Send(c, big.data(), 4049, 0) == 1) ++queued;
    // Each queued message takes 4049 + 5 + 2 = 4056 bytes of the queue, and the division rounds
    // down because a message is queued whole or not at all.
    EXPECT_EQ(queued, int(CHAN_QUEUE_SPACE / (4049 + 5 + 2)));
    EXPECT_FALSE(Chan_CanQueue(c, 4049));
    // One more than was queued, for the first message, which went out directly.
    ASSERT_TRUE(PumpUntil([&] { return DataSeen(sim).size() == size_t(queued + 1); }));
    EXPECT_EQ(c->queueUsed, 0u);
}

TEST_F(ChannelTest, AMessageThatWantsAnAnswerWaitsUntilTheLinkCanSend) {
    gwsim::Simulator sim(ChannelGateway());
    ASSERT_TRUE(StartSim(sim));
    std::vector<ChanOwner*> owners;
    std::vector<ChanNode*> nodes;
    ChanLink* link = OpenChannels(sim, owners, nodes, 1);
    ASSERT_NE(link, nullptr);
    ChanOwner& co = *owners[0];
    ChanNode* c = nodes[0];
    // Our record stays in flight while the socket takes nothing.
    Sock_Calls().send = [](int, const void*, size_t, int) -> ssize_t {
        errno = EAGAIN;
        return -1;
    };
    ASSERT_EQ(Chan_Send(c, "stuck", -1, 0), 1);
    EXPECT_FALSE(Sess_CanSend(link->session));
    // The receive counter tells the test when the gateway's record has been taken in, which the
    // owner's data cannot show while the message is held back.
    uint32_t seqBefore = Sess_FromHandle(link->session)->recvSeq;
    sim.SendRecord(1, 0, gwsim::ChannelMessage(0, CHAN_FLAG_ANSWER_AT_ONCE, c->id, "answer me"));
    ASSERT_TRUE(PumpUntil([&] { return Sess_FromHandle(link->session)->recvSeq == seqBefore + 1; }));
    // Extra rounds give a wrongly early delivery the chance to show before the check that nothing
    // came.
    for (int i = 0; i < 10; ++i) fl::PumpMessages();
    EXPECT_TRUE(co.data.empty());
    // With the real calls back the stuck record can leave, and the held message must then arrive
    // once, with its flag intact.
    Sock_ResetCalls();
    ASSERT_TRUE(PumpUntil([&] { return co.data.size() == 1; }));
    EXPECT_EQ(co.data[0], "answer me");
    EXPECT_EQ(co.flags[0], CHAN_FLAG_ANSWER_AT_ONCE);
}

TEST_F(ChannelTest, GatewayFaultsAreAnsweredOrCloseTheLink) {
    gwsim::Simulator sim(ChannelGateway());
    ASSERT_TRUE(StartSim(sim));
    LinkOwner& lo = NewLinkOwner();
    ChanLink* link = OpenLink(lo, sim.Port());
    ChanOwner& co = NewChanOwner();
    ChanOwner& other = NewChanOwner();
    ChanNode* c = Chan_Open(link, &ChanOwner::Callback, &co);
    Chan_Open(link, &ChanOwner::Callback, &other);
    ASSERT_TRUE(PumpUntil([&] { return co.Count(CHAN_EVENT_OPENED) && other.Count(CHAN_EVENT_OPENED); }));
    // Counts the close messages (type 3) the gateway received for an id; the condition adds 1 or 0
    // for each event.
    auto closesFor = [&](uint16_t id) {
        size_t n = 0;
        for (auto& e : sim.EventsOf(EventKind::Channel)) n += e.type == 3 && e.channelId == id;
        return n;
    };
    // All cases go over the same link, so each one also shows that those before it did not close
    // it.
    const struct {
        std::string message;
        uint16_t answeredId;   // 0xFFFF: no answer expected
    } cases[] = {
        {gwsim::ChannelMessage(1, 1, 7), 7},              // the gateway's own open request
        {gwsim::ChannelMessage(0, 0, 9, "lost"), 9},       // data for an unknown channel
        {gwsim::ChannelMessage(5, 0, 11), 11},             // unknown kind
        {gwsim::ChannelMessage(0x85, 0, 12), 0xFFFF},      // unknown kind, top bit: dropped
        {std::string("\x00\x00", 2), 0xFFFF},              // shorter than a head: ignored
    };
    for (const auto& k : cases) {
        sim.SendRecord(1, 0, k.message);
        if (k.answeredId != 0xFFFF) {
            ASSERT_TRUE(PumpUntil([&] { return closesFor(k.answeredId) == 1; })) << k.answeredId;
        }
    }
    // Records arrive in order, so once this data is delivered the two unanswered cases before it
    // have been handled too. That is why the check for id 12 comes after it.
    sim.SendRecord(1, 0, gwsim::ChannelMessage(0, 0, c->id, "ECHO after"));
    ASSERT_TRUE(PumpUntil([&] { return co.data.size() == 1; }));
    EXPECT_EQ(closesFor(12), 0u);
    // A data message without its end mark closes the whole link.
    sim.SendRecord(1, 0, gwsim::ChannelMessage(0, 0, c->id, "no end", false));
    ASSERT_TRUE(PumpUntil([&] { return lo.events.size() == 2; }));
    EXPECT_EQ(lo.events.back(), CHAN_EVENT_CLOSED);
    EXPECT_EQ(co.events.back(), CHAN_EVENT_CLOSED);
    EXPECT_EQ(other.events.back(), CHAN_EVENT_CLOSED);
    EXPECT_FALSE(Chan_HasSession(link));
    // Closing the link must give back the nodes of both channels, not just that of the channel
    // with the bad message.
    EXPECT_EQ(Chan_FreeNodes(), unsigned(CHAN_POOL_NODES));
}

TEST_F(ChannelTest, AChannelClosedInsideItsCallbackGoesAfterwards) {
    gwsim::Simulator sim(ChannelGateway());
    ASSERT_TRUE(StartSim(sim));
    LinkOwner& lo = NewLinkOwner();
    ChanLink* link = OpenLink(lo, sim.Port());
    ChanOwner& co = NewChanOwner();
    unsigned freeInside = 0;
    bool stillThere = false;
    // Runs inside the channel's own callback. The node must stay allocated until the callback
    // returns, so both values are noted here and checked later.
    co.react = [&](ChanNode* c) {
        if (c->event != CHAN_EVENT_DATA) return;
        Chan_Close(c);
        freeInside = Chan_FreeNodes();
        stillThere = c->inUse;
    };
    ChanNode* c = Chan_Open(link, &ChanOwner::Callback, &co);
    ASSERT_TRUE(PumpUntil([&] { return co.Count(CHAN_EVENT_OPENED) && Sess_CanSend(link->session); }));
    // Taken with the channel open: the count must be the same inside the callback and one higher
    // once the node has been released.
    unsigned before = Chan_FreeNodes();
    ASSERT_EQ(Chan_Send(c, "ECHO bye", -1, 0), 1);
    ASSERT_TRUE(PumpUntil([&] { return co.data.size() == 1; }));
    EXPECT_TRUE(stillThere);
    EXPECT_EQ(freeInside, before);
    ASSERT_TRUE(PumpUntil([&] { return Chan_FreeNodes() == before + 1; }));
    // The close must also reach the gateway, not just free the node on this side.
    EXPECT_TRUE(PumpUntil([&] {
        for (auto& e : sim.EventsOf(EventKind::Channel))
            if (e.type == 3) return true;
        return false;
    }));
}

}  // namespace
