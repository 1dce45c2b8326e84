// An established session with fixed keys and a socket slot that nothing is connected to,
// so fuzz input can be fed to the record layer without a network.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "link/Session.h"
#include "link/SockLayer.h"
#include "link/crypto/SeedFile.h"

// The process's random generator, which sealing records needs, seeded in a folder of its own
// (never the user's data folder).
class FuzzSeedEnvironment : public SystemSeedEnvironment {
public:
    std::string InstallDir() override
    {
        static std::string dir = [] {
            char tmpl[] = "/tmp/fuzzlinkXXXXXX";
            const char* made = mkdtemp(tmpl);
            return std::string(made ? made : "/tmp");
        }();
        return dir;
    }
};

inline bool FuzzSeeded()
{
    static FuzzSeedEnvironment env;
    static bool seeded = [] {
        Seed_SetEnvironment(&env);
        return Seed_Init() == 1;
    }();
    return seeded;
}

inline int FuzzReleaseRecords(SessHandle h, void*)
{
    if (h->code == SESS_EVENT_RECORD) {
        Sess_ReleaseRecord(h);
    }
    return 0;
}

inline LinkSession* FuzzSession(unsigned suiteIndex)
{
    static bool started = false;
    if (!started) {
        Sock_Init();
        Sess_Init();
        started = true;
    }
    LinkSession* s = Sess_At(0);
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    s->inUse = true;
    s->callback = FuzzReleaseRecords;
    s->suite = &g_sessSuites[suiteIndex % SESS_SUITE_COUNT];
    s->longTerm.encKeyLen = s->longTerm.macKeyLen = 16;
    for (int i = 0; i < 16; ++i) {
        s->longTerm.encKey[i] = uint8_t(i + 1);
        s->longTerm.macKey[i] = uint8_t(0xA0 + i);
    }
    static const uint8_t kSessEnc[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    static uint8_t kSessMac[32];
    for (int i = 0; i < 32; ++i) {
        kSessMac[i] = uint8_t(i * 5);
    }
    Cast128_SetKey(&s->cipher, kSessEnc, sizeof kSessEnc);
    Mac_SetKey(&s->mac, kSessMac, sizeof kSessMac, &s->suite->mac);
    s->keysReady = true;
    s->toldEstablished = true;
    s->state = HS_ESTABLISHED;
    s->maxPacket = SESS_OWN_PACKET_SIZE;
    s->maxPayload = Sess_PayloadFor(SESS_OWN_PACKET_SIZE);
    return s;
}
