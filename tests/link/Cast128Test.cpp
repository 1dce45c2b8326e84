// CAST-128 against the RFC 2144 vectors and OpenSSL's cast5 ciphers.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "link/crypto/Cast128.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Hex(const std::string& hex)
{
    const std::string raw = fltest::FromHex(hex);
    return Bytes(raw.begin(), raw.end());
}

std::string ToHex(const Bytes& b) { return fltest::ToHex(b.data(), b.size()); }

Bytes RandomBytes(std::mt19937& rng, size_t n)
{
    Bytes v(n);
    for (auto& b : v) {
        b = uint8_t(rng());
    }
    return v;
}

// A failed setup is reported with EXPECT because ASSERT can only be used in a function that
// returns void; the test then goes on.
Cast128Key Schedule(const Bytes& key)
{
    Cast128Key ks;
    EXPECT_EQ(Cast128_SetKey(&ks, key.data(), key.size()), 1);
    return ks;
}

Bytes Ecb(const Bytes& key, const Bytes& in, int encrypt)
{
    Cast128Key ks = Schedule(key);
    Bytes out(in.size());
    EXPECT_EQ(Cast128_EcbCrypt(&ks, out.data(), out.size(), in.data(), in.size(), encrypt), 1);
    return out;
}

// OpenSSL's CAST5 from the legacy provider, key zero-padded to 16 bytes (so it
// also runs 16 rounds), without padding of the data.
class OpenSslCast5 {
public:
    OpenSslCast5()
    {
        legacy_ = OSSL_PROVIDER_load(nullptr, "legacy");
        // Once a provider has been loaded explicitly, OpenSSL no longer loads the default one by
        // itself, so it has to be asked for here too.
        default_ = OSSL_PROVIDER_load(nullptr, "default");
    }
    ~OpenSslCast5()
    {
        if (legacy_) {
            OSSL_PROVIDER_unload(legacy_);
        }
        if (default_) {
            OSSL_PROVIDER_unload(default_);
        }
    }
    bool available() const { return legacy_ != nullptr; }

    Bytes Crypt(const char* mode, const Bytes& key, const Bytes& iv, const Bytes& in, int encrypt)
    {
        Bytes k(key);
        // The cipher reads 16 key bytes, its default length, from this buffer, so a shorter key
        // must be extended first or the read would run past its end.
        k.resize(16, 0);
        EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, mode, nullptr);
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        Bytes out(in.size() + 16);
        int n1 = 0, n2 = 0;
        // The chain stops at the first failure, so a missing cipher or context is not used.
        // Padding must be off before the final call, which would otherwise add a block of 8 bytes
        // that the functions under test do not produce.
        bool ok = cipher && ctx &&
                  EVP_CipherInit_ex(ctx, cipher, nullptr, k.data(), iv.empty() ? nullptr : iv.data(), encrypt) &&
                  EVP_CIPHER_CTX_set_padding(ctx, 0) &&
                  EVP_CipherUpdate(ctx, out.data(), &n1, in.data(), int(in.size())) &&
                  EVP_CipherFinal_ex(ctx, out.data() + n1, &n2);
        EXPECT_TRUE(ok) << mode;
        EVP_CIPHER_CTX_free(ctx);
        EVP_CIPHER_free(cipher);
        out.resize(size_t(n1 + n2));
        return out;
    }

private:
    OSSL_PROVIDER* legacy_ = nullptr;
    OSSL_PROVIDER* default_ = nullptr;
};

const Bytes kRfcKey = Hex("0123456712345678234567893456789A");
const Bytes kRfcPlain = Hex("0123456789ABCDEF");

TEST(Cast128, EncryptsAndDecryptsTheRfcVectorWithA128BitKey)
{
    EXPECT_EQ(ToHex(Ecb(kRfcKey, kRfcPlain, 1)), "238b4fe5847e44b2");
    EXPECT_EQ(ToHex(Ecb(kRfcKey, Hex("238B4FE5847E44B2"), 0)), "0123456789abcdef");
}

// The two keys have 80 and 40 bits. RFC 2144 gives keys of up to 80 bits only 12 rounds, while
// OpenSslCast5::Crypt extends them to 128 bits and so makes OpenSSL run 16.
TEST(Cast128, ShortKeysRunSixteenRoundsOnTheZeroExtendedKey)
{
    OpenSslCast5 ossl;
    ASSERT_TRUE(ossl.available()) << "OpenSSL legacy provider missing";
    // The RFC's results for these keys come from 12 rounds; ours must differ
    // from them and equal the 16-round cipher under the zero-padded key.
    struct {
        const char* key;
        const char* rfc12Rounds;
    } const cases[] = {
        {"01234567123456782345", "eb6a711a2c02271b"},
        {"0123456712", "7ac816d16e9b302e"},
    };
    for (const auto& c : cases) {
        const Bytes key = Hex(c.key);
        const Bytes ours = Ecb(key, kRfcPlain, 1);
        EXPECT_NE(ToHex(ours), c.rfc12Rounds);
        EXPECT_EQ(ours, ossl.Crypt("CAST5-ECB", key, {}, kRfcPlain, 1)) << c.key;
        EXPECT_EQ(Ecb(key, ours, 0), kRfcPlain);
    }
}

TEST(Cast128, UsesOnlyTheFirstSixteenBytesOfALongerKey)
{
    Bytes longKey = kRfcKey;
    longKey.insert(longKey.end(), {0xAA, 0xBB, 0xCC, 0xDD});
    Cast128Key a = Schedule(longKey), b = Schedule(kRfcKey);
    // All bytes of both schedules are compared, so the four extra key bytes must leave no trace; a
    // field that Cast128_SetKey left unset could also make this fail.
    EXPECT_EQ(memcmp(&a, &b, sizeof a), 0);
}

TEST(Cast128, EveryModeEqualsOpenSslOnRandomData)
{
    OpenSslCast5 ossl;
    ASSERT_TRUE(ossl.available()) << "OpenSSL legacy provider missing";
    struct {
        const char* name;
        Cast128ModeFn fn;
    } const modes[] = {
        {"CAST5-CBC", Cast128_CbcCrypt},
        {"CAST5-CFB", Cast128_CfbCrypt},
        {"CAST5-OFB", Cast128_OfbCrypt},
    };
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        // Keys have 1 to 16 bytes and messages 0 to 39 whole blocks, so the empty message can come
        // up too.
        const Bytes key = RandomBytes(rng, 1 + rng() % 16);
        const Bytes iv = RandomBytes(rng, 8);
        const Bytes plain = RandomBytes(rng, 8 * (rng() % 40));
        const Cast128Key ks = Schedule(key);

        const Bytes ecb = ossl.Crypt("CAST5-ECB", key, {}, plain, 1);
        ASSERT_EQ(Ecb(key, plain, 1), ecb);
        ASSERT_EQ(Ecb(key, ecb, 0), plain);

        for (const auto& m : modes) {
            const Bytes expected = ossl.Crypt(m.name, key, iv, plain, 1);
            // The mode functions overwrite the chain, so each direction starts from a fresh copy
            // of the IV.
            Bytes chain = iv;
            Bytes out(plain.size());
            ASSERT_EQ(m.fn(&ks, out.data(), out.size(), plain.data(), plain.size(), chain.data(), 1), 1);
            ASSERT_EQ(out, expected) << m.name << " " << plain.size() << " bytes";
            // An empty message has no last block, and end() - 8 would point before its start.
            if (!plain.empty()) {
                // The chain ends on the last ciphertext block (CBC, CFB) or the last key-stream block (OFB).
                const Bytes lastCipher(expected.end() - 8, expected.end());
                // OFB encrypts by xor with the key stream, so the last plaintext block xor the
                // last ciphertext block gives back the last key-stream block; lastPlain holds it
                // after the loop.
                if (m.fn == Cast128_OfbCrypt) {
                    Bytes lastPlain(plain.end() - 8, plain.end());
                    for (int i = 0; i < 8; ++i) {
                        lastPlain[i] ^= lastCipher[i];
                    }
                    ASSERT_EQ(chain, lastPlain) << m.name;
                } else {
                    ASSERT_EQ(chain, lastCipher) << m.name;
                }
            }
            chain = iv;
            Bytes back(out.size());
            ASSERT_EQ(m.fn(&ks, back.data(), back.size(), out.data(), out.size(), chain.data(), 0), 1);
            ASSERT_EQ(back, plain) << m.name;
        }
    }
}

TEST(Cast128, ChainedModesContinueAStreamAcrossCalls)
{
    std::mt19937 rng(8);
    const Cast128Key ks = Schedule(RandomBytes(rng, 16));
    const Bytes iv = RandomBytes(rng, 8);
    const Bytes plain = RandomBytes(rng, 8 * 37);
    for (Cast128ModeFn fn : {Cast128_CbcCrypt, Cast128_CfbCrypt, Cast128_OfbCrypt}) {
        for (int encrypt : {1, 0}) {
            // When encrypt is 0 the random data simply serves as ciphertext; the test needs only
            // that one call and many calls give the same output and final chain.
            Bytes whole(plain.size()), chainWhole = iv;
            ASSERT_EQ(fn(&ks, whole.data(), 0, plain.data(), plain.size(), chainWhole.data(), encrypt), 1);
            Bytes pieces(plain.size()), chain = iv;
            size_t pos = 0;
            while (pos < plain.size()) {
                // Pieces have 0 to 4 blocks, cut to what is left. Each length must be a multiple
                // of 8, and the rest is one as well because the total of 296 and pos both are. An
                // empty piece must leave the chain as it was.
                const size_t take = std::min<size_t>(8 * (rng() % 5), plain.size() - pos);
                ASSERT_EQ(fn(&ks, pieces.data() + pos, 0, plain.data() + pos, take, chain.data(), encrypt), 1);
                pos += take;
            }
            EXPECT_EQ(pieces, whole);
            EXPECT_EQ(chain, chainWhole);
        }
    }
}

TEST(Cast128, InPlaceGivesTheSameResultAsASeparateBuffer)
{
    std::mt19937 rng(9);
    const Cast128Key ks = Schedule(RandomBytes(rng, 16));
    const Bytes iv = RandomBytes(rng, 8);
    const Bytes data = RandomBytes(rng, 8 * 20);
    for (Cast128ModeFn fn : {Cast128_CbcCrypt, Cast128_CfbCrypt, Cast128_OfbCrypt}) {
        // Decrypting in place is the delicate case for CBC and CFB: the plaintext overwrites the
        // ciphertext block that is to become the next chain value, so that block must be saved
        // before the write.
        for (int encrypt : {1, 0}) {
            Bytes separate(data.size()), chainA = iv, chainB = iv;
            ASSERT_EQ(fn(&ks, separate.data(), 0, data.data(), data.size(), chainA.data(), encrypt), 1);
            Bytes inPlace = data;
            ASSERT_EQ(fn(&ks, inPlace.data(), 0, inPlace.data(), inPlace.size(), chainB.data(), encrypt), 1);
            EXPECT_EQ(inPlace, separate);
            EXPECT_EQ(chainA, chainB);
        }
    }
    Bytes inPlace = data;
    ASSERT_EQ(Cast128_EcbCrypt(&ks, inPlace.data(), 0, inPlace.data(), inPlace.size(), 1), 1);
    Bytes separate(data.size());
    ASSERT_EQ(Cast128_EcbCrypt(&ks, separate.data(), 0, data.data(), data.size(), 1), 1);
    EXPECT_EQ(inPlace, separate);
}

TEST(Cast128, RefusedLengthsLeaveOutputAndChainUntouched)
{
    const Cast128Key ks = Schedule(kRfcKey);
    const Bytes in(24, 0x11);
    // None of these is a multiple of 8. 12 and 23 contain one and two whole blocks, so the length
    // must be checked before the first block is written.
    for (size_t len : {size_t(12), size_t(1), size_t(7), size_t(23)}) {
        Bytes out(24, 0xEE), chain(8, 0x5A);
        EXPECT_EQ(Cast128_EcbCrypt(&ks, out.data(), out.size(), in.data(), len, 1), 0);
        for (Cast128ModeFn fn : {Cast128_CbcCrypt, Cast128_CfbCrypt, Cast128_OfbCrypt}) {
            EXPECT_EQ(fn(&ks, out.data(), out.size(), in.data(), len, chain.data(), 1), 0);
        }
        // One output and one chain serve all the calls for a length, so a write by any of them
        // shows here.
        EXPECT_EQ(out, Bytes(24, 0xEE));
        EXPECT_EQ(chain, Bytes(8, 0x5A));
    }
    Bytes chain(8, 0x5A);
    // Zero is a multiple of 8: the call succeeds even with null buffers, and the chain stays
    // unchanged.
    EXPECT_EQ(Cast128_CbcCrypt(&ks, nullptr, 0, nullptr, 0, chain.data(), 1), 1);
    EXPECT_EQ(chain, Bytes(8, 0x5A));
}

}  // namespace
