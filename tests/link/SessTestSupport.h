// Fixture of the session tests: the socket fixture plus the random generator (seeded in
// a temporary folder), the timer service on the injected clock, the session table, and a
// simulator playing the gateway with fresh long-term keys.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>

#include "GwCrypto.h"
#include "SockTestSupport.h"
#include "TestEntries.h"
#include "tests/support/TestSupport.h"
#include "foundation/Timer.h"
#include "link/Session.h"
#include "link/crypto/SeedFile.h"

namespace socktest {


// Collects what a session reports to its owner. The session keeps a plain pointer to it, so it
// must outlive the session's callbacks.
struct SessOwner {
    std::vector<uint16_t> codes;
    std::vector<std::string> records;
    std::function<void(SessHandle)> react;
    SessHandle handle = nullptr;

    size_t Count(uint16_t code) const {
        size_t n = 0;
        for (auto c : codes) n += c == code;
        return n;
    }
    static int Callback(SessHandle h, void* data) {
        auto* self = static_cast<SessOwner*>(data);
        self->codes.push_back(h->code);
        // Copied into a string, so a record can be compared after the callback has returned.
        if (h->code == SESS_EVENT_RECORD)
            self->records.emplace_back(reinterpret_cast<const char*>(h->data), h->length);
        // Called last, so a reaction already finds the current event in the logs.
        if (self->react) self->react(h);
        return 0;
    }
};

inline uint64_t InjectedTick() { return GetTickCount64(); }

class SessFixture : public SockFixture {
protected:
    // The order matters: the environment must be in place before Seed_Init, and the generator and
    // timers are up before the session table starts.
    void SetUp() override {
        SockFixture::SetUp();
        env_ = std::make_unique<TempSeedEnvironment>(dir_.path());
        Seed_SetEnvironment(env_.get());
        ASSERT_EQ(Seed_Init(), 1);
        ASSERT_EQ(Timer_InitEx(TIMER_APP_MAX_BLOCKS, TIMER_APP_PER_BLOCK, TIMER_APP_TICKS_PER_SECOND, InjectedTick), 1);
        ASSERT_EQ(Sess_Init(), 1);
        // The same keys are kept twice, as strings for the simulator and as a key block for the
        // sessions; a test that changes one side creates a mismatch.
        encKey = gwsim::RandomBytes(16);
        macKey = gwsim::RandomBytes(16);
        keys = LinkKeyBlock{};
        keys.encKeyLen = 16;
        keys.macKeyLen = 16;
        std::memcpy(keys.encKey, encKey.data(), 16);
        std::memcpy(keys.macKey, macKey.data(), 16);
    }
    // Undoes SetUp in reverse, with the environment pointer cleared before env_ is destroyed.
    void TearDown() override {
        Sess_Shutdown();
        Timer_Exit();
        Seed_Release();
        Seed_SetEnvironment(nullptr);
        SockFixture::TearDown();
    }

    gwsim::Config GatewayConfig() {
        gwsim::Config cfg;
        cfg.stream = gwsim::StreamMode::Gateway;
        cfg.encKey = encKey;
        cfg.macKey = macKey;
        return cfg;
    }

    // Without k the fixture's own keys are used; another block lets a test open with different
    // ones.
    SessHandle Open(SessOwner& owner, uint16_t port, const LinkKeyBlock* k = nullptr) {
        uint32_t addr = Loopback();
        owner.handle = Sess_Open(&addr, port, k ? k : &keys, &SessOwner::Callback, &owner);
        return owner.handle;
    }

    bool OpenAndWait(SessOwner& owner, uint16_t port) {
        if (!Open(owner, port)) return false;
        // Waiting for either event lets a refused session end the wait early. Success needs
        // exactly one ESTABLISHED, so a repeated one counts as failure.
        return PumpUntil([&] { return owner.Count(SESS_EVENT_ESTABLISHED) || owner.Count(SESS_EVENT_CLOSED); }) &&
               owner.Count(SESS_EVENT_ESTABLISHED) == 1;
    }

    std::string encKey, macKey;
    LinkKeyBlock keys{};

private:
    // Declared before env_, so the folder is destroyed after the environment that was given its
    // path.
    fltest::TempDir dir_;
    std::unique_ptr<TempSeedEnvironment> env_;
};

}  // namespace socktest
