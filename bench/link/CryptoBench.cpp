// Throughput of our SHA-1 and CAST-128-CBC against OpenSSL's EVP on 16 KiB
// blocks, in the same run so the ratio is meaningful.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <vector>

#include "link/crypto/Cast128.h"
#include "link/crypto/Sha1.h"
#include "link/crypto/Sha1Compress.h"

namespace {

constexpr size_t kBlock = 16 * 1024;

// A peer call that fails would be timed as if it worked: the figure stops there.
bool PeerOk(benchmark::State& state, bool ok, const char* what)
{
    if (!ok) state.SkipWithError(what);
    return ok;
}

// The CAST-128 peer needs the legacy provider, and loading any provider by hand stops
// OpenSSL from loading the default one by itself: both stay loaded for the whole run.
bool LoadProviders()
{
    static const bool loaded = OSSL_PROVIDER_load(nullptr, "default") && OSSL_PROVIDER_load(nullptr, "legacy");
    return loaded;
}

std::vector<uint8_t> Data()
{
    std::vector<uint8_t> v(kBlock);
    for (size_t i = 0; i < v.size(); ++i) {
        v[i] = uint8_t(i * 131 + 7);
    }
    return v;
}

void BM_Sha1_Ours(benchmark::State& state)
{
    const auto data = Data();
    uint8_t d[SHA1_DIGEST_LEN];
    for (auto _ : state) {
        Sha1_Digest(data.data(), data.size(), d);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock));
}
BENCHMARK(BM_Sha1_Ours);

void BM_Sha1_OpenSsl(benchmark::State& state)
{
    const auto data = Data();
    uint8_t d[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    for (auto _ : state) {
        if (!PeerOk(state, EVP_Digest(data.data(), data.size(), d, &len, EVP_sha1(), nullptr) == 1 && len == 20,
                    "EVP_Digest failed"))
            break;
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock));
}
BENCHMARK(BM_Sha1_OpenSsl);

// The fallback for processors without SHA instructions, blocks only.
void BM_Sha1_PortableBlocks(benchmark::State& state)
{
    const auto data = Data();
    uint32_t words[5] = {};
    for (auto _ : state) {
        Sha1_CompressPortable(words, data.data(), data.size() / SHA1_BLOCK_LEN);
        benchmark::DoNotOptimize(words);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock));
}
BENCHMARK(BM_Sha1_PortableBlocks);

void BM_Cast128Cbc_Ours(benchmark::State& state)
{
    auto data = Data();
    Cast128Key ks;
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Cast128_SetKey(&ks, key, sizeof key);
    uint8_t iv[8] = {};
    for (auto _ : state) {
        Cast128_CbcCrypt(&ks, data.data(), data.size(), data.data(), data.size(), iv, 1);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock));
}
BENCHMARK(BM_Cast128Cbc_Ours);

void BM_Cast128Cbc_OpenSsl(benchmark::State& state)
{
    if (!LoadProviders()) {
        state.SkipWithError("OpenSSL legacy provider missing");
        return;
    }
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "CAST5-CBC", nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    auto data = Data();
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const uint8_t iv[8] = {};
    if (PeerOk(state, cipher && ctx, "CAST5-CBC not available") &&
        PeerOk(state, EVP_EncryptInit_ex(ctx, cipher, nullptr, key, iv) == 1 && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1,
               "EVP_EncryptInit_ex failed")) {
        int n = 0;
        for (auto _ : state) {
            if (!PeerOk(state, EVP_EncryptUpdate(ctx, data.data(), &n, data.data(), int(data.size())) == 1 &&
                                   n == int(data.size()),
                        "EVP_EncryptUpdate failed"))
                break;
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock));
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
}
BENCHMARK(BM_Cast128Cbc_OpenSsl);

}  // namespace
