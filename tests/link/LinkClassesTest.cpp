/*
 * These tests drive the link and channel classes against a simulated gateway, with a clock that
 * moves when a test says so. Results from the network wait in a queue, and a notice to the main
 * window makes it drain them, which calls the virtual handlers. The test classes override those
 * handlers to write lines to a shared log, and the tests wait for counts of those lines. Holding
 * back the drain keeps a result queued, and advancing the clock ends pauses and time limits
 * without real waiting.
 */
#include "ChanTestSupport.h"
#include "link/GatewayLink.h"

namespace {

using gwsim::EventKind;
using socktest::ChanFixture;

// Link and channel write to the same log, so the order of its lines is the order of events across
// both. Count matches whole lines. The log must outlive the objects that hold a reference to it.
struct Log {
    std::vector<std::string> lines;
    size_t Count(const std::string& what) const { return size_t(std::count(lines.begin(), lines.end(), what)); }
};

// Logs each handler call and lets a test change the reconnection settings at set moments.
class TestLink : public CGatewayLink {
public:
    explicit TestLink(Log& log) : log_(log) {}
    // The base OnOpened is what switches reconnection on, so skipping it leaves the link without
    // retries. Set this before the link opens.
    bool keepRetryOff = false;
    uint32_t pause = 0;
    void OnOpened() override {
        log_.lines.push_back("link opened");
        if (!keepRetryOff) CGatewayLink::OnOpened();
        // Comes after the base call so that these settings are the ones that stay: three attempts,
        // a limit of 20 seconds for each and the given pause in seconds.
        if (pause) SetRetry(true, 3, 20, pause);
    }
    void OnClosed() override {
        log_.lines.push_back("link closed");
        CGatewayLink::OnClosed();
    }
    void OnReconnected() override { log_.lines.push_back("link reconnected"); }
    void OnRetrying() override {
        log_.lines.push_back("link retrying");
        // Runs inside the handler, after the line is logged, so a hook that counts the lines
        // already sees the current loss.
        if (retrying) retrying();
    }
    std::function<void()> retrying;

private:
    Log& log_;
};

// Logs the channel's events and keeps what the log cannot show: the address of the last data and
// the timers that fired.
class TestChan : public CMgmtChannel {
public:
    // The flag, if given, is set by the destructor, so it must outlive the channel.
    explicit TestChan(Log& log, bool* deleted = nullptr) : log_(log), deleted_(deleted) {}
    ~TestChan() override {
        if (deleted_) *deleted_ = true;
    }
    void OnOpened() override { log_.lines.push_back("chan opened"); }
    void OnClosed() override {
        log_.lines.push_back("chan closed");
        CMgmtChannel::OnClosed();
    }
    void OnData(const uint8_t* bytes, uint32_t length) override {
        log_.lines.push_back("data " + std::string(reinterpret_cast<const char*>(bytes), length));
        // Kept for its address, which a test compares with the session's buffer; the bytes are not
        // read through it later.
        lastData = bytes;
        // Reads one byte past the reported length, which relies on the zero that is expected to
        // follow the data.
        zeroAfter = bytes[length] == 0;
    }
    void OnReopened() override { log_.lines.push_back("chan reopened"); }
    void OnRetrying() override {
        log_.lines.push_back("chan retrying");
        if (retrying) retrying();
    }
    std::function<void()> retrying;
    // Keeps each firing in order, so a timer that fires twice appears twice.
    void OnTimer(SessionTimer* t) override { fired.push_back(t); }
    const uint8_t* lastData = nullptr;
    bool zeroAfter = false;
    std::vector<SessionTimer*> fired;

private:
    Log& log_;
    bool* deleted_;
};

class LinkClassesTest : public ChanFixture {
protected:
    void SetUp() override {
        ChanFixture::SetUp();
        // Stands in for the wizard sheet: drains the queue when told results are waiting.
        main_ = fl::CreateMessageTarget([this](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            // The marker may come in either message parameter. While drain is false the notice is
            // used up without effect, so a test that switches drain back on must empty the queue
            // itself.
            if (msg == WM_USER && (w == LINK_EVENTS_QUEUED || WPARAM(l) == LINK_EVENTS_QUEUED) && drain) Link_DrainEvents();
            return 0;
        });
        fl::SetMainWindow(main_);
    }
    // Takes down the window before the base fixture, the reverse of SetUp.
    void TearDown() override {
        fl::DestroyMessageTarget(main_);
        ChanFixture::TearDown();
    }
    // The channel must be attached before it is opened, and it is opened while the link may still
    // be connecting; it follows once the link is up. Returns false if either Open refuses or the
    // two opened lines do not arrive.
    bool OpenBoth(TestLink& link, TestChan& chan, Log& log, uint16_t port) {
        uint32_t addr = socktest::Loopback();
        chan.Attach(&link);
        if (!link.Open(&addr, &keys, port) || !chan.Open()) return false;
        return PumpUntil([&] { return log.Count("link opened") == 1 && log.Count("chan opened") == 1; });
    }
    // Moves injected time on and lets the timer service fire.
    void Elapse(uint32_t ms) {
        clock.Advance(ms);
        Timer_Pump();
        // Several rounds, so that messages posted by the timers are delivered and so are those
        // their handlers post in turn.
        for (int i = 0; i < 5; ++i) fl::PumpMessages();
    }
    bool drain = true;

private:
    HWND main_ = nullptr;
};

TEST_F(LinkClassesTest, ALostLinkIsRetriedThreeTimesThenGivenUp) {
    gwsim::Config cfg = ChannelGateway();
    cfg.downAttempts = -1;   // after the drop, every attempt meets silence
    gwsim::Simulator sim(cfg);
    ASSERT_TRUE(StartSim(sim));
    Log log;
    TestLink link(log);
    TestChan chan(log);
    EXPECT_FALSE(link.IsRetryEnabled());
    ASSERT_TRUE(OpenBoth(link, chan, log, sim.Port()));
    EXPECT_TRUE(link.IsRetryEnabled());   // switched on by the first established session
    EXPECT_EQ(CGatewayLink::OpenCount(), 1);
    // The simulator answers this text by dropping the connection.
    ASSERT_EQ(chan.SendText("DROP"), 1);
    ASSERT_TRUE(PumpUntil([&] { return log.Count("link retrying") == 1; }));
    // Each attempt meets silence and lasts the full 20 seconds. The drop logs the first retrying
    // line and the ends of attempts 1 and 2 log the second and third; when attempt 3 ends the link
    // closes instead.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(PumpUntil([&] { return sim.Count(EventKind::Down) == size_t(attempt); })) << attempt;
        // One millisecond short of the limit the attempt must still be running; the next
        // millisecond ends it.
        Elapse(19999);
        EXPECT_EQ(log.Count("link closed"), 0u);
        Elapse(1);
        ASSERT_TRUE(PumpUntil([&] { return log.Count("link retrying") == size_t(attempt + 1) || log.Count("link closed"); }));
    }
    EXPECT_EQ(log.Count("link retrying"), 3u);
    EXPECT_EQ(log.Count("link closed"), 1u);
    // Giving up also switches reconnection off and gives back the link's place in the open count.
    EXPECT_FALSE(link.IsRetryEnabled());
    EXPECT_EQ(CGatewayLink::OpenCount(), 0);
    EXPECT_GE(log.Count("chan retrying"), 1u);
}

TEST_F(LinkClassesTest, WithoutRetryTheFirstLossClosesAtOnce) {
    gwsim::Simulator sim(ChannelGateway());
    ASSERT_TRUE(StartSim(sim));
    Log log;
    TestLink link(log);
    // Must be set before OpenBoth, because OnOpened reads it when the session is established.
    link.keepRetryOff = true;
    TestChan chan(log);
    ASSERT_TRUE(OpenBoth(link, chan, log, sim.Port()));
    ASSERT_EQ(chan.SendText("DROP"), 1);
    ASSERT_TRUE(PumpUntil([&] { return log.Count("link closed") == 1; }));
    EXPECT_EQ(log.Count("link retrying"), 0u);
    EXPECT_TRUE(link.IsClosed());
}

TEST_F(LinkClassesTest, RetryNowReconnectsAndReopensTheChannels) {
    gwsim::Simulator sim(ChannelGateway());
    ASSERT_TRUE(StartSim(sim));
    Log log;
    TestLink link(log);
    TestChan chan(log);
    ASSERT_TRUE(OpenBoth(link, chan, log, sim.Port()));
    // The arguments are attempts, time limit in seconds and pause. The link is still connected
    // here, so the call itself has to end the connection, and the simulator then counts a second
    // one.
    ASSERT_EQ(link.RetryNow(21, 24, 0), 1);
    ASSERT_TRUE(PumpUntil([&] { return log.Count("link reconnected") == 1 && log.Count("chan reopened") == 1; }));
    auto retrying = std::find(log.lines.begin(), log.lines.end(), "chan retrying");
    auto reopened = std::find(log.lines.begin(), log.lines.end(), "chan reopened");
    // The channel hears of the loss before it is open again. If the retrying line were missing,
    // find would return the end and this would fail as well.
    EXPECT_LT(retrying, reopened);
    EXPECT_EQ(sim.Count(EventKind::Connected), 2u);
    ASSERT_EQ(chan.SendText("ECHO again"), 1);
    ASSERT_TRUE(PumpUntil([&] { return log.Count("data again") == 1; }));
}

// A gateway that answers and drops the link at once (its reboot command): the session asks
// for its reconnect cycle while the loss is still queued for the link. The cycle's settings
// apply to that loss; before, the link kept its own three attempts and gave up early.
TEST_F(LinkClassesTest, RetryNowAppliesToALossThatIsStillQueued) {
    gwsim::Simulator sim(ChannelGateway());
    ASSERT_TRUE(StartSim(sim));
    Log log;
    TestLink link(log);
    TestChan chan(log);
    ASSERT_TRUE(OpenBoth(link, chan, log, sim.Port()));
    // From here the loss is noticed but not handled: the link already says it is not open, while
    // OnRetrying has not run.
    drain = false;
    ASSERT_EQ(chan.SendText("DROP"), 1);
    ASSERT_TRUE(PumpUntil([&] { return !link.IsOpen(); }));
    EXPECT_EQ(log.Count("link retrying"), 0u) << "the loss waits in the queue";
    EXPECT_EQ(link.RetryNow(21, 8, 0), 1);
    drain = true;
    // The notice for the loss came while draining was off and was used up, so the queue has to be
    // emptied by hand.
    Link_DrainEvents();
    ASSERT_TRUE(PumpUntil([&] { return log.Count("link reconnected") == 1; }));
    // One line, so the queued loss and the call to RetryNow started one cycle between them, not
    // two.
    EXPECT_EQ(log.Count("link retrying"), 1u);
    EXPECT_EQ(link.GetMaxAttempts(), 21);
    EXPECT_EQ(link.GetTimeLimit(), 8u);
    EXPECT_EQ(log.Count("link closed"), 0u);
}

// A link waiting between two attempts has no connection, only the timer that starts the
// next. Its user switching reconnection off, or closing it, in that wait ends it there:
// before, the timer still started the attempt (and the cycle's others after it). New settings
// are the reconnection's from the loss on, whoever gives them: SetRetry or RetryNow in the wait,
// SetRetry from the link's or a channel's OnRetrying at the first loss. An allowance of N is N
// attempts, the one the wait leads to being the first. Before, SetRetry in the wait or from the
// link's OnRetrying switched the reconnection off (the first attempt that failed gave up),
// RetryNow in the wait answered 0 and changed nothing, and four attempts given in the wait made five.
TEST_F(LinkClassesTest, APauseDelaysEachAttemptUnlessRetryGoesOffOrTheLinkClosesMeanwhile) {
    // What happens in the pause after the drop or, for the last two values, inside OnRetrying at
    // the first loss.
    enum class During { Nothing, RetryOff, Close, NewAllowance, RetryNow, LinkRetrying, ChanRetrying };
    const struct {
        const char* what;
        During during;
        // How many closed lines there must be at the end; read in the cases that do not reconnect.
        size_t closedTold;
        int refused;     // attempts the gateway refuses after the drop
        int allowance;   // attempts the new settings give (each after a pause of 5 s)
    } cases[] = {{"the attempt starts when the pause ends", During::Nothing, 0, 0, 0},
                 {"reconnection switched off: the link gives up when the pause ends", During::RetryOff, 1, 0, 0},
                 {"closed: ended at once, without a word", During::Close, 0, 0, 0},
                 // Three refusals: more than the first allowance had left (two of three).
                 {"four attempts and pauses of 5 s given: the fourth gets through", During::NewAllowance, 0, 3, 4},
                 {"four attempts given in the pause are four: the fourth refusal ends them", During::NewAllowance, 1, 4, 4},
                 {"RetryNow in the pause with four attempts and pauses of 5 s: the fourth gets through",
                  During::RetryNow, 0, 3, 4},
                 {"three attempts and pauses of 5 s given by the link's OnRetrying at the first loss: the third gets in",
                  During::LinkRetrying, 0, 2, 3},
                 {"three attempts and pauses of 5 s given by a channel's OnRetrying at the first loss: the third gets in",
                  During::ChanRetrying, 0, 2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gwsim::Config cfg = ChannelGateway();
        cfg.downAttempts = c.refused;
        // Failed attempts are refused instead of met with silence, so the clock has to cover the
        // pauses and no time limits.
        cfg.downSilent = false;
        gwsim::Simulator sim(cfg);
        ASSERT_TRUE(StartSim(sim));
        Log log;
        TestLink link(log);
        // Applied in OnOpened, so it has to be set before the link opens; it is the pause in force
        // when the drop comes.
        link.pause = 7;
        TestChan chan(log);
        // Builds a hook that gives the new settings when the named line has been logged once, so
        // later losses leave them alone. The line is captured by value because the parameter is
        // gone when the hook runs; the other captures refer to objects of this pass through the
        // loop.
        const auto atFirstLoss = [&](const char* line) {
            return [&, line] {
                if (log.Count(line) == 1) link.SetRetry(true, c.allowance, 0, 5);
            };
        };
        if (c.during == During::LinkRetrying) link.retrying = atFirstLoss("link retrying");
        if (c.during == During::ChanRetrying) chan.retrying = atFirstLoss("chan retrying");
        ASSERT_TRUE(OpenBoth(link, chan, log, sim.Port()));
        ASSERT_EQ(chan.SendText("DROP"), 1);
        ASSERT_TRUE(PumpUntil([&] { return log.Count("link retrying") == 1; }));
        EXPECT_TRUE(link.IsClosed());   // no connection during the pause
        // One of the next four actions at most applies, and it happens inside the pause, when just
        // the timer for the next attempt is left.
        if (c.during == During::Close) link.Close();
        if (c.during == During::RetryOff) link.SetRetry(false, 0, 0, 0);
        if (c.during == During::NewAllowance) link.SetRetry(true, c.allowance, 0, 5);
        if (c.during == During::RetryNow) {
            EXPECT_EQ(link.RetryNow(c.allowance, 0, 5), 1);
        }
        // Settings given at the loss set the first pause too; given in it, they set the next.
        const uint32_t firstPause = c.during == During::LinkRetrying || c.during == During::ChanRetrying ? 5 : 7;
        // One millisecond before the pause ends the simulator must still count the first
        // connection alone.
        Elapse(firstPause * 1000 - 1);
        EXPECT_EQ(sim.Count(EventKind::Connected), 1u);
        Elapse(1);
        if (c.during == During::Nothing) {
            ASSERT_TRUE(PumpUntil([&] { return log.Count("link reconnected") == 1; }));
            EXPECT_EQ(sim.Count(EventKind::Connected), 2u);
            continue;
        }
        if (c.allowance) {
            // Follows the refusals one by one. The drop gave one retrying line, so after refusal 1
            // there are two, unless the link has closed.
            for (int refused = 1; refused <= c.refused; ++refused) {
                ASSERT_TRUE(PumpUntil([&] { return log.Count("link retrying") == size_t(refused + 1) || log.Count("link closed"); }))
                    << refused;
                EXPECT_EQ(sim.Count(EventKind::Down), size_t(refused));
                // The allowance is used up, so no further pause follows. With four attempts and
                // four refusals this leaves at the fourth, and the final checks take over.
                if (refused == c.allowance) break;
                ASSERT_EQ(log.Count("link closed"), 0u) << "given up after refusal " << refused;
                // The new pause of 5 seconds holds between attempts. Just before its end the count
                // is still the first connection plus one for each refusal.
                Elapse(4999);
                EXPECT_EQ(sim.Count(EventKind::Connected), size_t(refused + 1));
                Elapse(1);
            }
            if (c.refused < c.allowance) {
                ASSERT_TRUE(PumpUntil([&] { return log.Count("link reconnected") == 1 || log.Count("link closed"); }));
                EXPECT_EQ(log.Count("link reconnected"), 1u);
                // The first connection, the refused ones and the one that got through: three
                // refusals make 3 + 2 = 5.
                EXPECT_EQ(sim.Count(EventKind::Connected), size_t(c.refused + 2));
                // The settings given during the loss must stay in force after the reconnection.
                EXPECT_TRUE(link.IsRetryActive());
                EXPECT_EQ(link.GetMaxAttempts(), c.allowance);
                EXPECT_EQ(link.GetPause(), 5u);
                continue;
            }
        }
        // Reached when the link was closed, switched off or ran out of attempts. This is longer
        // than any pause used here, so a timer left running would start another attempt and raise
        // the count.
        Elapse(30000);
        EXPECT_EQ(sim.Count(EventKind::Connected), size_t(1 + c.allowance));
        // Switching off or running out of attempts is reported once; a link closed by its own user
        // is not told.
        EXPECT_EQ(log.Count("link closed"), c.closedTold);
        EXPECT_EQ(log.Count("link reconnected"), 0u);
        EXPECT_FALSE(link.IsReconnecting());
        EXPECT_FALSE(link.IsRetryEnabled());
        EXPECT_EQ(CGatewayLink::OpenCount(), 0);
    }
}

TEST_F(LinkClassesTest, AFirstConnectionHasATimeLimitToo) {
    gwsim::Config silentCfg = ChannelGateway();
    // The connection is accepted but never answered, so nothing except the time limit can end the
    // attempt.
    silentCfg.listen = gwsim::ListenMode::Silent;
    gwsim::Simulator silent(silentCfg);
    ASSERT_TRUE(StartSim(silent));
    Log log;
    TestLink link(log);
    uint32_t addr = socktest::Loopback();
    ASSERT_TRUE(link.Open(&addr, &keys, silent.Port()));
    ASSERT_TRUE(PumpUntil([&] { return silent.Count(EventKind::Connected) == 1; }));
    Elapse(19999);
    EXPECT_EQ(log.Count("link closed"), 0u);
    Elapse(1);
    ASSERT_TRUE(PumpUntil([&] { return log.Count("link closed") == 1; }));
    // Reconnection is switched on by an established session, and this link never had one, so it
    // closes without a retry.
    EXPECT_EQ(log.Count("link retrying"), 0u);

    gwsim::Config refuseCfg = ChannelGateway();
    // A refused first connection closes without the clock being moved.
    refuseCfg.listen = gwsim::ListenMode::Refuse;
    gwsim::Simulator refuser(refuseCfg);
    ASSERT_TRUE(StartSim(refuser));
    Log log2;
    TestLink refused(log2);
    ASSERT_TRUE(refused.Open(&addr, &keys, refuser.Port()));
    ASSERT_TRUE(PumpUntil([&] { return log2.Count("link closed") == 1; }));
}

TEST_F(LinkClassesTest, DataArrivesAsACopyAndPeerClosedChannelsReopen) {
    gwsim::Simulator sim(ChannelGateway());
    ASSERT_TRUE(StartSim(sim));
    Log log;
    TestLink link(log);
    TestChan chan(log);
    ASSERT_TRUE(OpenBoth(link, chan, log, sim.Port()));
    ASSERT_EQ(chan.SendText("ECHO 0123456789"), 1);
    ASSERT_TRUE(PumpUntil([&] { return log.Count("data 0123456789") == 1; }));
    EXPECT_TRUE(chan.zeroAfter);
    const LinkSession* s = Sess_FromHandle(link.GetChanLink()->session);
    ASSERT_NE(s, nullptr);
    // The data's address must lie outside the session's receive buffer, or later records could
    // overwrite what the channel was given.
    EXPECT_TRUE(chan.lastData < s->recvBuf || chan.lastData >= s->recvBuf + sizeof s->recvBuf);
    // The gateway closes the channel; the link stays up and retry is active.
    ASSERT_TRUE(PumpUntil([&] { return chan.GetSendSize() > 0 || Chan_CanQueue(chan.GetChanNode(), 5); }));
    ASSERT_EQ(chan.SendText("CLOSE"), 1);
    ASSERT_TRUE(PumpUntil([&] { return log.Count("chan reopened") == 1; }));
    // The channel alone goes through one retry and opens again; it is never told closed, and the
    // link stays open throughout.
    EXPECT_EQ(log.Count("chan retrying"), 1u);
    EXPECT_EQ(log.Count("chan closed"), 0u);
    EXPECT_TRUE(link.IsOpen());
}

TEST_F(LinkClassesTest, StaleResultsAreDroppedAndTheDeleteResultDeletes) {
    gwsim::Simulator sim(ChannelGateway());
    ASSERT_TRUE(StartSim(sim));
    Log log;
    TestLink link(log);
    bool deleted = false;
    // On the heap, because the channel is destroyed by way of DeleteLater below.
    auto* chan = new TestChan(log, &deleted);
    ASSERT_TRUE(OpenBoth(link, *chan, log, sim.Port()));
    CLinkResult stale;
    stale.ownsData = true;
    stale.event = CHAN_EVENT_DATA;
    // An address that is not the channel's current node, as a result left over from an earlier
    // node would carry. It must be recognised as stale by comparison, without being followed.
    stale.source = reinterpret_cast<ChanNode*>(0x12345678);
    stale.channel = chan;
    chan->HandleResult(&stale);
    // The two lines are those of the link and the channel opening.
    EXPECT_EQ(log.lines.size(), 2u);   // nothing handled
    chan->DeleteLater();
    // The deletion does not happen inside the call but when its result comes out of the queue, so
    // the test has to pump for it.
    ASSERT_TRUE(PumpUntil([&] { return deleted; }));
    EXPECT_EQ(Link_QueuedResults(), 0u);
}

TEST_F(LinkClassesTest, SixtyNineGatewayLinksAtMost) {
    gwsim::Config cfg = ChannelGateway();
    // Links to a gateway that never answers stay in their first attempt and keep their places, so
    // the count holds still while the rest are opened.
    cfg.listen = gwsim::ListenMode::Silent;
    gwsim::Simulator sim(cfg);
    ASSERT_TRUE(StartSim(sim));
    Log log;
    std::vector<std::unique_ptr<TestLink>> links;
    uint32_t addr = socktest::Loopback();
    for (int i = 0; i < GATEWAY_LINK_MAX_OPEN; ++i) {
        links.push_back(std::make_unique<TestLink>(log));
        ASSERT_TRUE(links.back()->Open(&addr, &keys, sim.Port())) << i;
    }
    EXPECT_EQ(CGatewayLink::OpenCount(), 69);
    TestLink extra(log);
    EXPECT_FALSE(extra.Open(&addr, &keys, sim.Port()));
    EXPECT_EQ(CGatewayLink::OpenCount(), 69);
    // The open count falls at once, but the slot underneath is free when its session has gone, so
    // the test waits for that before opening another. The links were opened in order, so index 10
    // is the same one in both places.
    links[10]->Close();
    EXPECT_EQ(CGatewayLink::OpenCount(), 68);
    ASSERT_TRUE(PumpUntil([&] { return Chan_LinkAt(10)->session == nullptr; }));
    EXPECT_TRUE(extra.Open(&addr, &keys, sim.Port()));
    EXPECT_EQ(CGatewayLink::OpenCount(), 69);
    extra.Close();
    // Destroying the links must give back their places even though none of them was closed first.
    links.clear();
    EXPECT_EQ(CGatewayLink::OpenCount(), 0);
}

TEST_F(LinkClassesTest, SessionTimersByKind) {
    Log log;
    TestChan chan(log);
    // The arguments are the kind, the period in seconds and whether the timer repeats. Two timers
    // may share a kind.
    SessionTimer* first = chan.AddTimer(1, 5, true);
    SessionTimer* second = chan.AddTimer(1, 5, true);
    SessionTimer* other = chan.AddTimer(2, 5, false);
    // Of two timers of a kind the newer one is found, and KillTimer removes that one alone, after
    // which the older is found again.
    EXPECT_EQ(chan.FindTimer(1), second);
    EXPECT_EQ(chan.FindTimer(3), nullptr);
    chan.KillTimer(1);
    EXPECT_EQ(chan.FindTimer(1), first);
    Elapse(5000);
    ASSERT_EQ(chan.fired.size(), 2u);
    // Both are due at the same moment, and either order is accepted.
    EXPECT_TRUE((chan.fired == std::vector<SessionTimer*>{first, other}) || (chan.fired == std::vector<SessionTimer*>{other, first}));
    Elapse(5000);
    EXPECT_EQ(chan.fired.size(), 3u);   // the periodic one again; the one-shot stays, silent
    EXPECT_EQ(chan.TimerCount(), 2u);
    chan.KillAllTimers();
    Elapse(5000);
    EXPECT_EQ(chan.fired.size(), 3u);
    EXPECT_EQ(chan.TimerCount(), 0u);
}

TEST_F(LinkClassesTest, AChannelDeletedWithEventsQueuedDrainsThemFirst) {
    gwsim::Simulator sim(ChannelGateway());
    ASSERT_TRUE(StartSim(sim));
    Log log;
    TestLink link(log);
    auto* chan = new TestChan(log);
    ASSERT_TRUE(OpenBoth(link, *chan, log, sim.Port()));
    drain = false;
    ASSERT_EQ(chan->SendText("ECHO queued"), 1);
    // Waits until the gateway has the text and at least one result is in the queue, so the channel
    // is deleted with work still pending.
    ASSERT_TRUE(PumpUntil([&] { return Link_QueuedResults() >= 1 && DataSeen(sim).size() == 1; }));
    delete chan;
    // No result may stay behind, since it would point to the deleted channel.
    EXPECT_EQ(Link_QueuedResults(), 0u);
    drain = true;
}

TEST_F(LinkClassesTest, SendTextSendsNothingInPart) {
    gwsim::Simulator sim(ChannelGateway());
    ASSERT_TRUE(StartSim(sim));
    Log log;
    TestLink link(log);
    TestChan chan(log);
    ASSERT_TRUE(OpenBoth(link, chan, log, sim.Port()));
    // Waits until a message of the full size could go out, so that the refusal below is due to the
    // length and not to a record in flight.
    ASSERT_TRUE(PumpUntil([&] { return chan.GetSendSize() == chan.MaxData(); }));
    std::string big(chan.MaxData() + 1, 'z');
    EXPECT_EQ(chan.SendText(big.c_str()), 0);
    // The room is unchanged, so no part of the text that was too long has been taken.
    EXPECT_EQ(chan.GetSendSize(), chan.MaxData());
    EXPECT_EQ(chan.SendText("ECHO fits"), 1);
    // The accepted text is now in flight, which leaves no room until it is done.
    EXPECT_EQ(chan.GetSendSize(), 0u);
    ASSERT_TRUE(PumpUntil([&] { return log.Count("data fits") == 1; }));
    // The gateway saw one message, so nothing of the refused one went out.
    EXPECT_EQ(DataSeen(sim).size(), 1u);
    // A channel that was never attached must answer 0 to each call instead of failing on the
    // absent link.
    CMgmtChannel lonely;
    EXPECT_EQ(lonely.Open(), 0);   // no link
    EXPECT_EQ(lonely.SendText("x"), 0);
    EXPECT_EQ(lonely.Report(1, 2, 3, "nobody"), 0);
}

}  // namespace
