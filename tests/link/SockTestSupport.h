// Shared fixture of the socket-layer tests: a headless loop, a manual clock, the layer
// started, and owners that record what they hear.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "GwSim.h"
#include "link/SockCalls.h"
#include "link/SockLayer.h"
#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "tests/support/PumpUntil.h"

namespace socktest {

// What one owner heard: (event, reason) pairs, and an optional reaction.
struct Owner {
    std::vector<std::pair<uint32_t, uint32_t>> heard;
    std::function<void(SockSlot*)> react;
    SockSlot* slot = nullptr;

    size_t Count(uint32_t event) const {
        size_t n = 0;
        for (auto& e : heard) n += e.first == event;
        return n;
    }
    bool Closed() const { return Count(SOCK_EVENT_CLOSED) > 0; }
    uint32_t CloseReason() const {
        for (auto& e : heard)
            if (e.first == SOCK_EVENT_CLOSED) return e.second;
        return 0xFFFFFFFFu;
    }
    static int Callback(SockSlot* slot, void* data) {
        auto* self = static_cast<Owner*>(data);
        self->heard.emplace_back(slot->event, slot->event == SOCK_EVENT_CLOSED ? slot->reason : 0);
        if (self->react) self->react(slot);
        return 0;
    }
};

inline uint32_t Loopback(const char* text = "127.0.0.1") {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

class SockFixture : public ::testing::Test {
protected:
    void SetUp() override {
        fl::EnsureMessageLoop();
        previous_ = fl::SetTimeSource(&clock);
        ASSERT_EQ(Sock_Init(), 1);
    }
    void TearDown() override {
        Sock_Exit();
        Sock_ResetCalls();
        fl::SetTimeSource(previous_);
    }

    bool StartSim(gwsim::Simulator& sim) {
        std::string error;
        bool ok = sim.Start(&error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }

    // Pumps the loop (passes run when a slot is ready) until done; the real-time bound
    // only stops a broken test.
    template <typename Pred>
    bool PumpUntil(Pred done) {
        return fltest::PumpUntil(done);
    }

    SockSlot* Connect(Owner& owner, uint16_t port, const char* address = "127.0.0.1") {
        uint32_t addr = Loopback(address);
        owner.slot = Sock_Connect(&addr, port, &Owner::Callback, &owner);
        return owner.slot;
    }

    bool ConnectAndWait(Owner& owner, uint16_t port, const char* address = "127.0.0.1") {
        if (!Connect(owner, port, address)) return false;
        return PumpUntil([&] { return owner.Count(SOCK_EVENT_CONNECTED) > 0 || owner.Closed(); }) &&
               owner.Count(SOCK_EVENT_CONNECTED) == 1;
    }

    fl::ManualTimeSource clock{5000};

private:
    fl::ITimeSource* previous_ = nullptr;
};

}  // namespace socktest
