// Fixture of the channel and link tests: the session fixture plus the channel pool, and a
// gateway simulator that speaks channels.
#pragma once

#include <deque>

#include "SessTestSupport.h"
#include "foundation/Timer.h"
#include "link/Channel.h"
#include "link/LinkClasses.h"

namespace socktest {

struct ChanOwner {
    std::vector<uint32_t> events;
    std::vector<std::string> data;
    std::vector<uint8_t> flags;
    std::function<void(ChanNode*)> react;

    size_t Count(uint32_t e) const { return size_t(std::count(events.begin(), events.end(), e)); }
    static int Callback(ChanNode* c, void* self) {
        auto* o = static_cast<ChanOwner*>(self);
        o->events.push_back(c->event);
        if (c->event == CHAN_EVENT_DATA) {
            o->data.emplace_back(reinterpret_cast<const char*>(c->data), c->length);
            o->flags.push_back(c->flags);
        }
        if (o->react) o->react(c);
        return 0;
    }
};

struct LinkOwner {
    std::vector<uint32_t> events;
    static int Callback(ChanLink* l, void* self) {
        static_cast<LinkOwner*>(self)->events.push_back(l->event);
        return 0;
    }
};

class ChanFixture : public SessFixture {
protected:
    void SetUp() override {
        SessFixture::SetUp();
        ASSERT_EQ(Chan_InitPool(), 1);
    }
    void TearDown() override {
        Chan_Shutdown();
        SessFixture::TearDown();
    }
    // Owners live as long as the fixture: the channel layer's shutdown still calls them.
    ChanOwner& NewChanOwner() { return chanOwners_.emplace_back(); }
    LinkOwner& NewLinkOwner() { return linkOwners_.emplace_back(); }

    gwsim::Config ChannelGateway() {
        gwsim::Config cfg = GatewayConfig();
        cfg.channels = true;
        return cfg;
    }
    ChanLink* OpenLink(LinkOwner& owner, uint16_t port) {
        uint32_t addr = Loopback();
        return Chan_OpenLink(&addr, port, &LinkOwner::Callback, &owner, &keys);
    }
    // A link to the simulator with `count` channels, pumped until every channel is open
    // and the session can send.
    ChanLink* OpenChannels(gwsim::Simulator& sim, std::vector<ChanOwner*>& owners, std::vector<ChanNode*>& nodes,
                           size_t count) {
        ChanLink* link = OpenLink(NewLinkOwner(), sim.Port());
        if (!link) return nullptr;
        for (size_t i = 0; i < count; ++i) {
            owners.push_back(&NewChanOwner());
            nodes.push_back(Chan_Open(link, &ChanOwner::Callback, owners.back()));
        }
        bool ready = PumpUntil([&] {
            for (auto* o : owners)
                if (!o->Count(CHAN_EVENT_OPENED)) return false;
            return Sess_CanSend(link->session) == 1;
        });
        return ready ? link : nullptr;
    }

    // The data messages the gateway received, as (channel, text).
    static std::vector<std::pair<uint16_t, std::string>> DataSeen(const gwsim::Simulator& sim) {
        std::vector<std::pair<uint16_t, std::string>> out;
        for (const auto& e : sim.EventsOf(gwsim::EventKind::Channel))
            if (e.type == 0) out.emplace_back(e.channelId, e.data);
        return out;
    }

    // Pumps until `ended`, moving the injected clock a second at a time only while nothing
    // happens (no new connection in the simulator's down phase within 50 ms), for at most
    // `seconds` of that clock; the clock's reading at each connection the down phase met.
    // `link`, when given, is the link that knocks: the clock does not move while an attempt
    // of it is under way (for at most a few real seconds), so a loaded machine's slow refusal
    // is not read as one a second later.
    std::vector<uint64_t> DownAttemptTimes(const gwsim::Simulator& sim, const std::function<bool()>& ended,
                                           const CLink* link = nullptr, int seconds = 400) {
        std::vector<uint64_t> at;
        const auto attempting = [&] { return link && !link->IsClosed() && !link->IsOpen(); };
        for (int second = 0; second < seconds && !ended();) {
            bool moved = fltest::PumpUntil(
                [&] { return ended() || sim.Count(gwsim::EventKind::Down) != at.size(); }, std::chrono::milliseconds(50));
            if (!moved && attempting())
                moved = fltest::PumpUntil(
                    [&] { return ended() || sim.Count(gwsim::EventKind::Down) != at.size() || !attempting(); },
                    std::chrono::seconds(5));
            while (sim.Count(gwsim::EventKind::Down) > at.size()) at.push_back(clock.NowMs());
            if (!moved) {
                clock.Advance(1000);
                Timer_Pump();
                ++second;
            }
        }
        return at;
    }

private:
    std::deque<ChanOwner> chanOwners_;
    std::deque<LinkOwner> linkOwners_;
};

}  // namespace socktest
