// The RSA operation: its refusals, and the public operation undoing OpenSSL's
// raw private operation with a generated 2048-bit key.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "link/crypto/Rng.h"
#include "link/crypto/Rsa.h"
#include "tests/link/TestSigner.h"
#include "tests/support/TestSupport.h"

namespace {

struct Key {
    BigNumShort modulus, exponent;
    RsaKey key;
    Key(const char* n, const char* e)
    {
        Big_FromHex(&modulus, n);
        Big_FromHex(&exponent, e);
        Rsa_KeyClear(&key);
        Rsa_KeySetNumber(&key, &modulus, RSA_SLOT_MODULUS);
        Rsa_KeySetNumber(&key, &exponent, RSA_SLOT_EXPONENT);
    }
};

std::string Compute(const std::string& in, const RsaKey& key, size_t capacity = 1024)
{
    std::string out(capacity, '\0');
    size_t n = Rsa_Compute(reinterpret_cast<const uint8_t*>(in.data()), in.size(), &key,
                           reinterpret_cast<uint8_t*>(out.data()), capacity);
    out.resize(n);
    return out;
}

TEST(Rsa, ComputesTheTextbookExample)
{
    Key k("CA1", "11");  // n = 3233, e = 17
    EXPECT_EQ(fltest::ToHex(Compute("\x41", k.key)), "00000ae6");  // 65^17 mod 3233 = 2790
}

TEST(Rsa, RefusesWhatItCannotCompute)
{
    Key k("CA1", "11");
    EXPECT_EQ(Compute(std::string(3, '\0'), k.key), "");           // only zero bytes
    EXPECT_EQ(Compute(std::string("\x01\x00\x00\x00\x00", 5), k.key), "");  // more words than the modulus
    EXPECT_EQ(Compute("\x41", k.key, 3), "");                       // output too small

    Key missing("CA1", "0");
    EXPECT_EQ(Compute("\x41", missing.key), "");
    RsaKey noModulus = k.key;
    Rsa_KeySetNumber(&noModulus, nullptr, RSA_SLOT_MODULUS);
    EXPECT_EQ(Compute("\x41", noModulus), "");
    EXPECT_EQ(Rsa_KeySetNumber(&noModulus, &k.modulus, 8), 0);

    RsaKey blinded = k.key;
    Rsa_KeySetNumber(&blinded, &k.exponent, RSA_SLOT_PUBLIC_EXPONENT);
    Rsa_KeySetBlinding(&blinded, 1);
    EXPECT_EQ(Compute("\x41", blinded), "");
    RsaKey padded = k.key;
    Rsa_KeySetPadding(&padded, 1);
    EXPECT_EQ(Compute("\x41", padded), "");
    Rsa_KeySetPadding(&padded, 2);  // ignored: padding stays on
    EXPECT_EQ(padded.padding, 1);
}

TEST(Rsa, PublicOperationUndoesOpenSslsRawPrivateOperation)
{
    const fltest::TestSigner& signer = fltest::TestSigner::Get();
    Key k(signer.ModulusHex().c_str(), signer.ExponentHex().c_str());
    EXPECT_EQ(k.modulus.count, 64);
    std::mt19937 rng(5);
    for (int i = 0; i < 4; i++) {
        std::string block(256, '\0');
        for (size_t j = 1; j < block.size(); j++) block[j] = static_cast<char>(rng());
        std::string sig = signer.SignRaw(block);
        ASSERT_EQ(sig.size(), 256u);
        EXPECT_EQ(fltest::ToHex(Compute(sig, k.key)), fltest::ToHex(block));
    }
}

// A generator from a fixed seed and a fixed clock, for the options that need one: its
// output is the same on every run (a small textbook modulus refuses blinding factors
// that share one of its primes, so a drawn factor must not change from run to run).
struct Generator {
    RngContext* rng;
    Generator()
    {
        static const RngTimeHooks fixedTime = {
            [] { return 0; },
            [] { return uint32_t{0}; },
            [] { return uint32_t{1000000}; },
        };
        Rng_SetTimeHooks(&fixedTime);
        Rng_Startup();
        uint8_t seed[32] = {1, 2, 3};
        rng = Rng_Create(seed, sizeof seed, nullptr, nullptr);
    }
    ~Generator()
    {
        Rng_Destroy(rng);
        Rng_SetTimeHooks(nullptr);
    }
};

TEST(Rsa, BlindedPrivateOperationGivesTheUnblindedResult)
{
    Generator g;
    ASSERT_NE(g.rng, nullptr);
    Key textbook("CA1", "AC1");  // d = 2753
    BigNumShort e;
    Big_FromHex(&e, "11");
    Rsa_KeySetNumber(&textbook.key, &e, RSA_SLOT_PUBLIC_EXPONENT);
    Rsa_KeySetBlinding(&textbook.key, 1);
    Rsa_KeySetGenerator(&textbook.key, g.rng);
    EXPECT_EQ(fltest::ToHex(Compute(fltest::FromHex("0ae6"), textbook.key)), "00000041");

    const fltest::TestSigner& signer = fltest::TestSigner::Get();
    Key k(signer.ModulusHex().c_str(), signer.PrivateExponentHex().c_str());
    BigNumShort pub;
    Big_FromHex(&pub, signer.ExponentHex().c_str());
    Rsa_KeySetNumber(&k.key, &pub, RSA_SLOT_PUBLIC_EXPONENT);
    Rsa_KeySetBlinding(&k.key, 1);
    Rsa_KeySetGenerator(&k.key, g.rng);
    std::string block = std::string(200, '\0') + std::string(56, '\x5c');
    EXPECT_EQ(fltest::ToHex(Compute(block, k.key)), fltest::ToHex(signer.SignRaw(block)));
}

TEST(Rsa, TypeTwoPaddedPublicOperationIsDecryptedByOpenSsl)
{
    Generator g;
    const fltest::TestSigner& signer = fltest::TestSigner::Get();
    Key k(signer.ModulusHex().c_str(), signer.ExponentHex().c_str());
    Rsa_KeySetPadding(&k.key, 1);
    Rsa_KeySetGenerator(&k.key, g.rng);
    EXPECT_EQ(signer.DecryptPkcs1(Compute("secret message", k.key)), "secret message");

    // With the exponent 1 the result is the padded block itself.
    Key one(signer.ModulusHex().c_str(), "1");
    Rsa_KeySetPadding(&one.key, 1);
    Rsa_KeySetGenerator(&one.key, g.rng);
    std::string block = Compute("abc", one.key);
    ASSERT_EQ(block.size(), 256u);
    EXPECT_EQ(block.substr(0, 2), std::string("\0\x02", 2));
    EXPECT_EQ(block.find('\0', 2), 252u);
    EXPECT_EQ(block.substr(253), "abc");

    // The input must leave room for the frame.
    EXPECT_EQ(Compute(std::string(253, 'x'), one.key), "");
    EXPECT_EQ(Compute(std::string(252, 'x'), one.key).size(), 256u);
}

}  // namespace
