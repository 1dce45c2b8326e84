// RSA-2048 public operation (e = 65537) against OpenSSL's in the same run, and the package
// checksum over 64 MiB against zlib's crc32 over the same bytes in the same iteration.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <zlib.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/PeerRatio.h"
#include "link/PackageChecksum.h"
#include "link/crypto/Rsa.h"

namespace {

// Times two primitives, each against a library peer on identical input. The RSA benchmarks share
// one generated key and one input number through a static object; the link layer gets the modulus
// as hex text, while OpenSSL uses the key itself. The checksum benchmarks share one static block
// of pseudo-random bytes, and one of them runs both checksums through MeasureAgainstPeer. Keys,
// data and tables are prepared before the timed loops, so their cost stays out of the figures.
struct Fixture {
    EVP_PKEY* pkey = nullptr;
    std::string modulusHex;
    std::vector<uint8_t> input;  // a number below the modulus

    Fixture()
    {
        pkey = EVP_RSA_gen(2048);
        if (!pkey) throw std::runtime_error("EVP_RSA_gen failed");
        BIGNUM* n = nullptr;
        // With n null on entry, OpenSSL allocates the number, and BN_bn2hex allocates the text.
        // Both belong to this code, hence the copy into modulusHex and the two frees below.
        char* hex = EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_N, &n) == 1 ? BN_bn2hex(n) : nullptr;
        if (!hex) throw std::runtime_error("reading the modulus failed");
        modulusHex = hex;
        OPENSSL_free(hex);
        BN_free(n);
        std::mt19937 rng(3);
        input.assign(256, 0);
        // Byte 0 stays zero. The input is big-endian, so it is below 2^2040, while a 2048-bit
        // modulus is at least 2^2047. The fixed seed gives the same input in every run.
        for (size_t i = 1; i < input.size(); i++) input[i] = static_cast<uint8_t>(rng());
    }
};

Fixture& Keys()
{
    // Built on the first call. Both callers make that call before their loop, so key generation is
    // not timed.
    static Fixture f;
    return f;
}

void BM_RsaPublic2048_Ours(benchmark::State& state)
{
    Fixture& f = Keys();
    BigNumShort n, e;
    // The text is hexadecimal: 10001 is 65537.
    if (!Big_FromHex(&n, f.modulusHex.c_str()) || !Big_FromHex(&e, "10001")) {
        state.SkipWithError("Big_FromHex failed");
        return;
    }
    RsaKey key;
    Rsa_KeyClear(&key);
    Rsa_KeySetNumber(&key, &n, RSA_SLOT_MODULUS);
    Rsa_KeySetNumber(&key, &e, RSA_SLOT_EXPONENT);
    uint8_t out[1024];
    for (auto _ : state) {
        size_t len = Rsa_Compute(f.input.data(), f.input.size(), &key, out, sizeof out);
        // A result for a 2048-bit modulus fills 2048 / 8 = 256 bytes; another length ends the run
        // with an error instead of a figure.
        if (len != 256) {
            state.SkipWithError("Rsa_Compute failed");
            break;
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RsaPublic2048_OpenSsl(benchmark::State& state)
{
    Fixture& f = Keys();
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(f.pkey, nullptr);
    // Without padding, encryption is the bare power modulo n, the same work as Rsa_Compute. It
    // needs an input as long as the modulus, which the 256 bytes are.
    if (!ctx || EVP_PKEY_encrypt_init(ctx) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING) != 1) {
        state.SkipWithError("EVP_PKEY_encrypt_init failed");
        EVP_PKEY_CTX_free(ctx);
        return;
    }
    uint8_t out[512];
    for (auto _ : state) {
        // EVP_PKEY_encrypt reads the room in out from len and writes the result's length back, so
        // len is set again on each pass.
        size_t len = sizeof out;
        if (EVP_PKEY_encrypt(ctx, out, &len, f.input.data(), f.input.size()) != 1 || len != 256) {
            state.SkipWithError("EVP_PKEY_encrypt failed");
            break;
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
    EVP_PKEY_CTX_free(ctx);
}

const std::vector<uint8_t>& ChecksumData()
{
    static const std::vector<uint8_t> data = [] {
        // 64 << 20 is 67,108,864 bytes, filled once from a fixed seed and then shared by both
        // checksum benchmarks.
        std::vector<uint8_t> bytes(64u << 20);
        std::mt19937 rng(1);
        for (auto& b : bytes) b = static_cast<uint8_t>(rng());
        return bytes;
    }();
    return data;
}

void BM_PackageChecksum64MiB(benchmark::State& state)
{
    const std::vector<uint8_t>& data = ChecksumData();
    uint8_t table[CRC32_TABLE_SIZE];
    Crc32_MakeTable(table, sizeof table, CRC32_PACKAGE_GENERATOR);
    for (auto _ : state) {
        uint32_t crc = Crc32_Update(data.data(), data.size(), table, sizeof table, 0);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

// `ratio`: our checksum's time over zlib's crc32 (a table-driven CRC-32 too) on the same bytes
// (goal: at most 5).
void BM_PackageChecksumVsZlib(benchmark::State& state)
{
    const std::vector<uint8_t>& data = ChecksumData();
    uint8_t table[CRC32_TABLE_SIZE];
    Crc32_MakeTable(table, sizeof table, CRC32_PACKAGE_GENERATOR);
    const double bytes = static_cast<double>(data.size());
    // The byte count is passed twice because both sides read the same data. Each callback returns
    // true, as neither checksum has a failure to report; the two sums are not compared.
    MeasureAgainstPeer(
        state, bytes, bytes,
        [&] {
            benchmark::DoNotOptimize(Crc32_Update(data.data(), data.size(), table, sizeof table, 0));
            return true;
        },
        [&] {
            // crc32_z takes a size_t length, where crc32 takes a uInt.
            benchmark::DoNotOptimize(crc32_z(0L, data.data(), data.size()));
            return true;
        });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

}  // namespace

BENCHMARK(BM_RsaPublic2048_Ours);
BENCHMARK(BM_RsaPublic2048_OpenSsl);
BENCHMARK(BM_PackageChecksum64MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackageChecksumVsZlib)->Unit(benchmark::kMillisecond);
