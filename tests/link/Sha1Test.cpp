// SHA-1 against the published FIPS 180-1 digests and against OpenSSL.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/ErrorCode.h"
#include "link/crypto/Sha1.h"
#include "link/crypto/Sha1Compress.h"
#include "tests/support/TestSupport.h"

namespace {

// EXPECT is used because gtest's ASSERT macros need a function that returns void; a failure is
// recorded and the comparison in the caller still runs.
std::string Digest(const std::string& data)
{
    uint8_t d[SHA1_DIGEST_LEN];
    EXPECT_EQ(Sha1_Digest(data.data(), data.size(), d), 1);
    return fltest::ToHex(d, sizeof d);
}

std::string OpenSslDigest(const std::vector<uint8_t>& data)
{
    uint8_t d[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), d, &len, EVP_sha1(), nullptr), 1);
    return fltest::ToHex(d, len);
}

// Takes the low byte of each draw. The generator is passed by reference so that successive calls
// go on in its sequence, and with the tests' fixed seeds a failure repeats on every run.
std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n)
{
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        b = uint8_t(rng());
    }
    return v;
}

// Every target that links OpenSSL reads its headers at the 3.0 API with the deprecated calls
// hidden, so none of them can creep back in.
TEST(OpenSslHeaders, AreReadAtTheThreeZeroApiWithoutDeprecatedCalls)
{
#if defined(OPENSSL_API_COMPAT) && defined(OPENSSL_NO_DEPRECATED)
    // OpenSSL writes this as major * 10000 + minor * 100, so 3.0 is 30000. Its headers work out
    // OPENSSL_API_LEVEL from it, so the second check shows that they took the setting over.
    EXPECT_EQ(OPENSSL_API_COMPAT, 30000);
    EXPECT_EQ(OPENSSL_API_LEVEL, 30000);
#else
    ADD_FAILURE() << "OPENSSL_API_COMPAT=30000 and OPENSSL_NO_DEPRECATED are not set for this target";
#endif
}

TEST(Sha1, GivesThePublishedDigestsOfTheStandardMessages)
{
    // The third message has 56 bytes: with the 0x80 byte and the 8-byte length it needs 65, so the
    // padding runs into a second block.
    struct {
        std::string message;
        const char* digest;
    } const cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Digest(c.message), c.digest) << c.message.size() << " bytes";
    }
}

TEST(Sha1, EqualsOpenSslOnEveryLengthUpTo300)
{
    std::mt19937 rng(1);
    // The range passes each place where padding changes shape, such as 55 bytes, which still fit
    // one block, and 56, which need two. Length 0 is covered as well.
    for (size_t n = 0; n <= 300; ++n) {
        auto data = RandomBytes(rng, n);
        uint8_t d[SHA1_DIGEST_LEN];
        ASSERT_EQ(Sha1_Digest(data.data(), data.size(), d), 1);
        ASSERT_EQ(fltest::ToHex(d, sizeof d), OpenSslDigest(data)) << n << " bytes";
    }
}

TEST(Sha1, SplitUpdatesGiveTheDigestOfTheWhole)
{
    std::mt19937 rng(2);
    for (int round = 0; round < 200; ++round) {
        auto data = RandomBytes(rng, rng() % 700);
        Sha1Context ctx;
        ASSERT_EQ(Sha1_Init(&ctx), 1);
        size_t pos = 0;
        // A piece of 0 bytes leaves pos where it is and the loop simply draws again, so empty
        // updates in mid-message are tested too.
        while (pos < data.size()) {
            // Pieces of 0 to 130 bytes cross the block edges in every way.
            size_t take = std::min<size_t>(rng() % 131, data.size() - pos);
            ASSERT_EQ(Sha1_Update(&ctx, data.data() + pos, take), 1);
            pos += take;
        }
        uint8_t d[SHA1_DIGEST_LEN];
        ASSERT_EQ(Sha1_Final(&ctx, d), 1);
        ASSERT_EQ(fltest::ToHex(d, sizeof d), OpenSslDigest(data)) << data.size() << " bytes";
    }
}

TEST(Sha1, FinalWipesTheContextSoASecondFinalDiffers)
{
    Sha1Context ctx;
    Sha1_Init(&ctx);
    Sha1_Update(&ctx, "abc", 3);
    uint8_t first[SHA1_DIGEST_LEN], second[SHA1_DIGEST_LEN];
    ASSERT_EQ(Sha1_Final(&ctx, first), 1);
    // Looks at the raw bytes of the whole context, so a length or a buffered piece of the message
    // left behind would show as well as the hash state.
    const std::vector<uint8_t> raw(reinterpret_cast<uint8_t*>(&ctx),
                                   reinterpret_cast<uint8_t*>(&ctx) + sizeof ctx);
    EXPECT_EQ(raw, std::vector<uint8_t>(sizeof ctx, 0));
    ASSERT_EQ(Sha1_Final(&ctx, second), 1);
    EXPECT_NE(fltest::ToHex(first, 20), fltest::ToHex(second, 20));
}

TEST(Sha1, ProcessorInstructionsAndPortableStepsAgree)
{
    if (!Sha1_HaveShaExtensions()) {
        GTEST_SKIP() << "processor without SHA instructions";
    }
    std::mt19937 rng(3);
    for (int round = 0; round < 100; ++round) {
        // Makes 1 to 8 whole blocks, 64 to 512 bytes, because the compression functions count
        // blocks and do no padding.
        auto data = RandomBytes(rng, 64 * (1 + rng() % 8));
        uint32_t a[5], b[5];
        for (int i = 0; i < 5; ++i) {
            // Both start from the same random state, so agreement does not depend on the standard
            // starting values.
            a[i] = b[i] = uint32_t(rng());
        }
        Sha1_CompressPortable(a, data.data(), data.size() / 64);
        Sha1_CompressShaExt(b, data.data(), data.size() / 64);
        ASSERT_EQ(fltest::ToHex(a, sizeof a), fltest::ToHex(b, sizeof b));
    }
}

TEST(Sha1, RefusesBadPointers)
{
    Sha1Context ctx;
    uint8_t d[SHA1_DIGEST_LEN];
    // Clears the error first, so the ERR_BADARG read below must come from the refused Init.
    Err_Set(ERR_NONE);
    EXPECT_EQ(Sha1_Init(nullptr), 0);
    EXPECT_EQ(Err_Get(), ERR_BADARG);
    Sha1_Init(&ctx);
    EXPECT_EQ(Sha1_Update(&ctx, reinterpret_cast<const void*>(0x100), 4), 0);
    // A null pointer is accepted when the length is 0, as there is nothing to read.
    EXPECT_EQ(Sha1_Update(&ctx, nullptr, 0), 1);
    EXPECT_EQ(Sha1_Final(&ctx, nullptr), 0);
    // The refused Final must leave the context usable. Getting the digest of the empty message
    // also shows that the refused Update added nothing.
    EXPECT_EQ(Sha1_Final(&ctx, d), 1);
    EXPECT_EQ(fltest::ToHex(d, sizeof d), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

}  // namespace
