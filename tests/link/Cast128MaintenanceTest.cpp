// The RFC 2144 maintenance test: a million rounds of encrypting two keys with
// each other. Slow, so it runs by `cmake --build build --target check-slow-link`.
#include <gtest/gtest.h>

#include <cstring>

#include "link/crypto/Cast128.h"
#include "tests/support/TestSupport.h"

namespace {

void EncryptHalves(uint8_t data[16], const uint8_t key[16])
{
    Cast128Key ks;
    ASSERT_EQ(Cast128_SetKey(&ks, key, 16), 1);
    ASSERT_EQ(Cast128_EcbCrypt(&ks, data, 16, data, 16, 1), 1);
}

TEST(Cast128Maintenance, AMillionRoundsGiveThePublishedKeys)
{
    const std::string start = fltest::FromHex("0123456712345678234567893456789A");
    uint8_t a[16], b[16];
    memcpy(a, start.data(), 16);
    memcpy(b, start.data(), 16);
    for (int i = 0; i < 1000000; ++i) {
        EncryptHalves(a, b);
        EncryptHalves(b, a);
    }
    EXPECT_EQ(fltest::ToHex(a, 16), "eea9d0a249fd3ba6b3436fb89d6dca92");
    EXPECT_EQ(fltest::ToHex(b, 16), "b2c95eb00c31ad7180ac05b8e83d696e");
}

}  // namespace
