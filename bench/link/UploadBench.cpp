// A 100 MB upload through the command session to the simulator on loopback, against
// OpenSSL's one-core CAST5-CBC throughput over the same amount, in the same run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <arpa/inet.h>
#include <cstring>
#include <vector>

#include "GwCrypto.h"
#include "GwSim.h"
#include "foundation/Timer.h"
#include "link/Channel.h"
#include "link/MgmtSession.h"
#include "link/Session.h"
#include "link/SockLayer.h"
#include "link/XferStream.h"
#include "link/crypto/SeedFile.h"
#include "platform/Clock.h"
#include "platform/MessageLoop.h"

namespace {

constexpr uint32_t kTotal = 100u * 1024 * 1024;

class BenchSeed : public SystemSeedEnvironment {
public:
    std::string InstallDir() override { return "/tmp"; }
};

class Stream : public CXferProgressStream {
public:
    Stream() : CXferProgressStream(nullptr, "BENCH") {}
    int Report(int, int level, int, const char*) override {
        if (level == XFER_LEVEL_FINAL) done = true;
        return 1;
    }
    bool done = false;
};

uint64_t Tick() { return GetTickCount64(); }

void BM_SessionUpload_100MB(benchmark::State& state) {
    fl::EnsureMessageLoop();
    static BenchSeed seed;
    Seed_SetEnvironment(&seed);
    Seed_Init();
    Timer_InitEx(TIMER_APP_MAX_BLOCKS, TIMER_APP_PER_BLOCK, TIMER_APP_TICKS_PER_SECOND, Tick);
    Sock_Init();
    Sess_Init();
    Chan_InitPool();
    HWND main = fl::CreateMessageTarget([](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
        if (msg == WM_USER && w == LINK_EVENTS_QUEUED) Link_DrainEvents();
        return 0;
    });
    fl::SetMainWindow(main);
    gwsim::Config cfg;
    cfg.stream = gwsim::StreamMode::Gateway;
    cfg.channels = cfg.commands = true;
    cfg.keepBytes = 0;
    cfg.encKey = gwsim::RandomBytes(16);
    cfg.macKey = gwsim::RandomBytes(16);
    gwsim::Simulator sim(cfg);
    sim.Start();
    LinkKeyBlock keys{};
    keys.encKeyLen = keys.macKeyLen = 16;
    std::memcpy(keys.encKey, cfg.encKey.data(), 16);
    std::memcpy(keys.macKey, cfg.macKey.data(), 16);
    std::vector<uint8_t> data(kTotal, 0x5A);
    uint32_t addr = htonl(INADDR_LOOPBACK);
    for (auto _ : state) {
        CGatewayLink link;
        CMgmtSession session;
        Stream stream;
        session.SetOwner(&stream);
        session.m_restartAfterUpload = false;
        session.ArmUpload("FIREWALL_CORE", data.data(), kTotal);
        session.Attach(&link);
        link.Open(&addr, &keys, sim.Port());
        session.Open();
        while (!stream.done) fl::PumpMessages();
        link.Close();
        Link_DrainEvents();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kTotal);
    fl::DestroyMessageTarget(main);
    Chan_Shutdown();
    Sess_Shutdown();
    Sock_Exit();
    Timer_Exit();
}
BENCHMARK(BM_SessionUpload_100MB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_OpenSslCast5Cbc_100MB(benchmark::State& state) {
    OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER_load(nullptr, "default");
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "CAST5-CBC", nullptr);
    std::vector<uint8_t> in(kTotal, 0x5A), out(kTotal + 16);
    uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, iv[8] = {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int n1 = 0, n2 = 0;
        EVP_EncryptInit_ex(ctx, cipher, nullptr, key, iv);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_EncryptUpdate(ctx, out.data(), &n1, in.data(), int(kTotal));
        EVP_EncryptFinal_ex(ctx, out.data() + n1, &n2);
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    state.SetBytesProcessed(int64_t(state.iterations()) * kTotal);
}
BENCHMARK(BM_OpenSslCast5Cbc_100MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
