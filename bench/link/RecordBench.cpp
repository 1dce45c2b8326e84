// Sealing and opening the largest records of a session, against OpenSSL doing the same
// work (EVP CAST5-CBC and HMAC-SHA1 over the same bytes) in the same run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/Session.h"
#include "link/SockLayer.h"
#include "link/crypto/SeedFile.h"

namespace {

// Seals and opens one full-size record per pass, once through the link layer and once through
// OpenSSL with the same key bytes. The first benchmark fills in session 0 by hand, seals into a
// local buffer, copies the result into the slot's receive buffer and has the session process it,
// so no network is involved. The second runs the same steps directly on a 4,092-byte buffer. Both
// count payload bytes only, which keeps their rates comparable.
constexpr uint32_t kPayload = 4054;   // the largest payload: a 4,092-byte record

class BenchSeedEnvironment : public SystemSeedEnvironment {
public:
    std::string InstallDir() override { return "/tmp"; }
};

int Release(SessHandle h, void*) {
    if (h->code == SESS_EVENT_RECORD) Sess_ReleaseRecord(h);
    return 0;
}

LinkSession* BenchSession() {
    // Static, so that the address given to Seed_SetEnvironment stays valid after this function
    // returns.
    static BenchSeedEnvironment env;
    Seed_SetEnvironment(&env);
    Seed_Init();
    Sock_Init();
    Sess_Init();
    LinkSession* s = Sess_At(0);
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    s->inUse = true;
    s->callback = Release;
    // The suite has to be set before the keys, because Mac_SetKey takes its MAC from s->suite.
    s->suite = &g_sessSuites[0];
    uint8_t enc[16], mac[32];
    for (int i = 0; i < 32; ++i) mac[i] = uint8_t(i * 3);
    for (int i = 0; i < 16; ++i) enc[i] = uint8_t(i + 7);
    Cast128_SetKey(&s->cipher, enc, 16);
    Mac_SetKey(&s->mac, mac, 32, &s->suite->mac);
    // These flags and the state stand in for a handshake, and the slot is marked connected without
    // opening a socket.
    s->keysReady = true;
    s->toldEstablished = true;
    s->state = HS_ESTABLISHED;
    SockSlot* slot = Sock_SlotAt(0);
    slot->state = SOCK_STATE_CONNECTED;
    s->slot = slot;
    return s;
}

void BM_Record_SealOpen_Ours(benchmark::State& state) {
    LinkSession* s = BenchSession();
    std::vector<uint8_t> payload(kPayload, 0x5A);
    uint8_t record[SESS_BUFFER_SIZE];
    for (auto _ : state) {
        uint32_t len = Rec_Seal(s, REC_TYPE_DATA, payload.data(), kPayload, record, sizeof record);
        std::memcpy(s->slot->recvBuf, record, len);
        s->slot->recvCount = len;
        if (!Rec_ProcessWaiting(s)) {
            state.SkipWithError("record refused");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPayload);
}
BENCHMARK(BM_Record_SealOpen_Ours);

void BM_Record_SealOpen_OpenSsl(benchmark::State& state) {
    OSSL_PROVIDER_load(nullptr, "legacy");
    // Loading a provider explicitly turns off OpenSSL's automatic default one, so with legacy
    // loaded for CAST5 the default must be loaded too, for SHA-1.
    OSSL_PROVIDER_load(nullptr, "default");
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "CAST5-CBC", nullptr);
    uint8_t key[16], mac[32], iv[8] = {0};
    for (int i = 0; i < 32; ++i) mac[i] = uint8_t(i * 3);
    for (int i = 0; i < 16; ++i) key[i] = uint8_t(i + 7);
    std::vector<uint8_t> record(4092, 0x5A), work(4092);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        // Seal: MAC over the record without its MAC field, then encrypt from offset 4.
        uint8_t digest[EVP_MAX_MD_SIZE];
        unsigned int dlen = 0;
        // The MAC field takes offsets 4 to 19, so the HMAC covers 4,092 - 20 = 4,072 bytes. Only
        // the first 16 of SHA-1's 20 digest bytes are kept.
        HMAC(EVP_sha1(), mac, 32, record.data() + 20, record.size() - 20, digest, &dlen);
        std::memcpy(record.data() + 4, digest, 16);
        int n1 = 0, n2 = 0;
        EVP_EncryptInit_ex(ctx, cipher, nullptr, key, iv);
        // The encrypted part is 4,088 bytes, or 511 whole 8-byte blocks. With padding on, the
        // output would grow to 4,096 bytes and run past the end of work.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_EncryptUpdate(ctx, work.data() + 4, &n1, record.data() + 4, int(record.size() - 4));
        EVP_EncryptFinal_ex(ctx, work.data() + 4 + n1, &n2);
        // Open: decrypt and check the MAC again.
        EVP_DecryptInit_ex(ctx, cipher, nullptr, key, iv);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        // Decrypting back into record restores the bytes that the next pass seals.
        EVP_DecryptUpdate(ctx, record.data() + 4, &n1, work.data() + 4, int(record.size() - 4));
        EVP_DecryptFinal_ex(ctx, record.data() + 4 + n1, &n2);
        HMAC(EVP_sha1(), mac, 32, record.data() + 20, record.size() - 20, digest, &dlen);
        benchmark::DoNotOptimize(std::memcmp(digest, record.data() + 4, 16));
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    state.SetBytesProcessed(int64_t(state.iterations()) * kPayload);
}
BENCHMARK(BM_Record_SealOpen_OpenSsl);

}  // namespace
