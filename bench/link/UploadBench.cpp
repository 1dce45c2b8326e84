// A 100 MB upload and a 100 MB download through the command session and the simulator on
// loopback, against OpenSSL's one-core CAST5-CBC throughput over the same amount, in the
// same run. Goals: the upload at least 0.6 of OpenSSL's bytes/s, the download at least 0.8
// of the upload's.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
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
    int Report(int code, int level, int, const char* text) override {
        // The first final report ends the command; closing the link afterwards adds another.
        if (level == XFER_LEVEL_FINAL && !done) {
            done = true;
            success = code == XFER_CODE_SUCCESS;
            if (!success) std::fprintf(stderr, "%s\n", text ? text : "");
        }
        return 1;
    }
    bool done = false;
    bool success = false;
};

uint64_t Tick() { return GetTickCount64(); }

// What the download asks of an entry: the bytes arrive and the transfer ends.
class BenchEntry : public CXferEntry {
public:
    const CString& GetName() const override { return name_; }
    const CString& GetDataSourceName() const override { return name_; }
    CString GetIPAddressText() const override { return "127.0.0.1"; }
    void SetIPAddress(uint32_t) override {}
    const LinkKeyBlock& GetManagementKeys() const override { return keys_; }
    const LinkKeyBlock& GetPingKeys() const override { return keys_; }
    int SaveKeyBlocks(const LinkKeyBlock*, const LinkKeyBlock*) override { return 0; }
    void OnConfigDownloaded(CXferProgressStream* s, const uint8_t*, uint32_t) override { s->Report(2, 4, 0, "unexpected"); }
    void OnFileDownloaded(CXferProgressStream* s, const char*, const uint8_t*, uint32_t length) override {
        received = length;
        s->Report(3, 4, 0, "saved");
    }
    CGatewayLink& GetLink() override { return link_; }
    int UpdateLink(bool) override { return 1; }
    uint32_t received = 0;

private:
    CString name_ = "bench";
    LinkKeyBlock keys_{};
    CGatewayLink link_;
};

// The link layer, the message loop and a simulator on loopback that serves kTotal bytes,
// set up once for both directions.
struct LinkBench {
    LinkBench() {
        fl::EnsureMessageLoop();
        Seed_SetEnvironment(&seed);
        Seed_Init();
        Timer_InitEx(TIMER_APP_MAX_BLOCKS, TIMER_APP_PER_BLOCK, TIMER_APP_TICKS_PER_SECOND, Tick);
        Sock_Init();
        Sess_Init();
        Chan_InitPool();
        main = fl::CreateMessageTarget([](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
            if (msg == WM_USER && w == LINK_EVENTS_QUEUED) Link_DrainEvents();
            return 0;
        });
        fl::SetMainWindow(main);
        gwsim::Config cfg;
        cfg.stream = gwsim::StreamMode::Gateway;
        cfg.channels = cfg.commands = true;
        cfg.keepBytes = 0;
        cfg.keepUploads = false;
        // As a gateway sends them: data messages as large as a record carries.
        cfg.chunkSize = 4000;
        cfg.encKey = gwsim::RandomBytes(16);
        cfg.macKey = gwsim::RandomBytes(16);
        cfg.files["big.bin"] = std::string(kTotal, '\x5A');
        sim = std::make_unique<gwsim::Simulator>(cfg);
        sim->Start();
        keys.encKeyLen = keys.macKeyLen = 16;
        std::memcpy(keys.encKey, cfg.encKey.data(), 16);
        std::memcpy(keys.macKey, cfg.macKey.data(), 16);
    }
    // One command through a fresh link; true when it ended with success.
    bool Run(const std::function<void(CMgmtSession&)>& arm) {
        uint32_t addr = htonl(INADDR_LOOPBACK);
        CGatewayLink link;
        link.SetEntry(&entry);
        CMgmtSession session;
        Stream stream;
        session.SetOwner(&stream);
        session.m_restartAfterUpload = false;
        arm(session);
        session.Attach(&link);
        link.Open(&addr, &keys, sim->Port());
        session.Open();
        while (!stream.done) fl::PumpMessages();
        link.Close();
        Link_DrainEvents();
        return stream.success;
    }

    BenchSeed seed;
    HWND main = nullptr;
    std::unique_ptr<gwsim::Simulator> sim;
    LinkKeyBlock keys{};
    BenchEntry entry;
};

LinkBench& Bench() {
    static LinkBench bench;
    return bench;
}

void BM_SessionUpload_100MB(benchmark::State& state) {
    LinkBench& bench = Bench();
    // Shared with the session, as the transfer document hands its data to every entry.
    auto data = std::make_shared<const std::vector<uint8_t>>(kTotal, 0x5A);
    for (auto _ : state)
        if (!bench.Run([&](CMgmtSession& s) { s.ArmUpload("FIREWALL_CORE", data); }))
            state.SkipWithError("the upload failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * kTotal);
}
BENCHMARK(BM_SessionUpload_100MB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_SessionDownload_100MB(benchmark::State& state) {
    LinkBench& bench = Bench();
    for (auto _ : state) {
        bench.entry.received = 0;
        if (!bench.Run([](CMgmtSession& s) { s.ArmDownload("big.bin"); }) || bench.entry.received != kTotal)
            state.SkipWithError("the download failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kTotal);
}
BENCHMARK(BM_SessionDownload_100MB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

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
