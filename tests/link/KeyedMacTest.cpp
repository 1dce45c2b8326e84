// The link's keyed MACs against OpenSSL's HMAC and a digest built here.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <random>
#include <string>
#include <vector>

#include "link/crypto/KeyedMac.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Block size, digest size and construction. Both descriptors use SHA-1, with 64-byte blocks and
// 20-byte digests, and differ in how the key goes in.
const MacDesc kHmac = {64, 20, MAC_HMAC_SHA1};
const MacDesc kOlder = {64, 20, MAC_KEYED_SHA1};

// Each test seeds its generator with a constant, so the bytes, and any failure, are the same on
// every run.
Bytes RandomBytes(std::mt19937& rng, size_t n)
{
    Bytes v(n);
    for (auto& b : v) {
        b = uint8_t(rng());
    }
    return v;
}

// Returns the full 20 bytes; callers cut them to the length of the field they compare.
Bytes OpenSslHmac(const Bytes& key, const Bytes& msg)
{
    uint8_t out[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    static const uint8_t kEmpty = 0;  // OpenSSL refuses a null key even when it is empty
    EXPECT_NE(HMAC(EVP_sha1(), key.empty() ? &kEmpty : key.data(), int(key.size()),
                   msg.empty() ? &kEmpty : msg.data(), msg.size(), out, &len),
              nullptr);
    return Bytes(out, out + len);
}

Bytes OpenSslSha1(const Bytes& msg)
{
    uint8_t out[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_Digest(msg.data(), msg.size(), out, &len, EVP_sha1(), nullptr);
    return Bytes(out, out + len);
}

// The covered bytes without the 16-byte field at `at`.
Bytes WithoutField(const Bytes& covered, size_t at)
{
    // Needs at + 16 to lie within the covered bytes. With 34 bytes and the field at 4, bytes 0 to
    // 3 and 20 to 33 remain, 18 in all.
    Bytes msg(covered.begin(), covered.begin() + long(at));
    msg.insert(msg.end(), covered.begin() + long(at + 16), covered.end());
    return msg;
}

TEST(KeyedMac, HmacSkipsTheFieldAndEqualsOpenSslTruncated)
{
    std::mt19937 rng(11);
    // Keys up to and beyond the 64-byte block (longer keys are hashed first).
    for (size_t keyLen : {0, 1, 16, 20, 63, 64, 65, 100}) {
        for (size_t coveredLen : {16, 34, 64, 200}) {
            const Bytes key = RandomBytes(rng, keyLen);
            Bytes covered = RandomBytes(rng, coveredLen);
            // The 34-byte case has its field at 4; the others place it at random where it still
            // fits. With 16 covered bytes the offset can only be 0, and the message is then empty.
            const size_t at = coveredLen == 34 ? 4 : rng() % (coveredLen - 15);
            MacState mac;
            ASSERT_EQ(Mac_SetKey(&mac, key.data(), key.size(), &kHmac), 1);
            // The last argument 0 writes the MAC into the field; the call with 1 further down
            // compares instead. The field lies inside the covered bytes, so it must be skipped or
            // writing it would change its own input.
            ASSERT_EQ(Mac_Compute(&mac, covered.data() + at, 16, covered.data(), covered.size(), 0), 1);
            // The field has been overwritten by now, but the reference leaves those 16 bytes out,
            // so the rest is still the original message.
            Bytes expected = OpenSslHmac(key, WithoutField(covered, at));
            expected.resize(16);
            EXPECT_EQ(Bytes(covered.begin() + long(at), covered.begin() + long(at + 16)), expected)
                << keyLen << "-byte key over " << coveredLen << " bytes";
            EXPECT_EQ(Mac_Compute(&mac, covered.data() + at, 16, covered.data(), covered.size(), 1), 1);
        }
    }
}

TEST(KeyedMac, OlderConstructionIsTheDigestOfOuterBlockAndMessage)
{
    std::mt19937 rng(12);
    for (size_t keyLen : {16, 64, 90}) {
        const Bytes key = RandomBytes(rng, keyLen);
        Bytes covered = RandomBytes(rng, 34);
        MacState mac;
        ASSERT_EQ(Mac_SetKey(&mac, key.data(), key.size(), &kOlder), 1);
        ASSERT_EQ(Mac_Compute(&mac, covered.data() + 4, 16, covered.data(), covered.size(), 0), 1);

        // A key longer than the block is replaced by its 20-byte digest, which the 90-byte key
        // exercises.
        const Bytes k = keyLen > 64 ? OpenSslSha1(key) : key;
        // The key is XORed over the start of a block of 0x5C, and bytes past its end keep that
        // value, as if it were padded with zeros. One digest over this block and the message gives
        // the MAC; there is no inner digest as in HMAC.
        Bytes input(64, 0x5C);
        for (size_t i = 0; i < k.size(); ++i) {
            input[i] ^= k[i];
        }
        const Bytes msg = WithoutField(covered, 4);
        input.insert(input.end(), msg.begin(), msg.end());
        Bytes expected = OpenSslSha1(input);
        expected.resize(16);
        EXPECT_EQ(Bytes(covered.begin() + 4, covered.begin() + 20), expected) << keyLen;
    }
}

TEST(KeyedMac, VerifyRefusesAnyChangedByte)
{
    std::mt19937 rng(13);
    const Bytes key = RandomBytes(rng, 16);
    Bytes record = RandomBytes(rng, 48);
    // The second pass seals the same record again, overwriting the field the first one left.
    for (const MacDesc* desc : {&kHmac, &kOlder}) {
        MacState mac;
        ASSERT_EQ(Mac_SetKey(&mac, key.data(), key.size(), desc), 1);
        ASSERT_EQ(Mac_Compute(&mac, record.data() + 8, 16, record.data(), record.size(), 0), 1);
        const Bytes sealed = record;
        // Flips one bit at a time and puts it back. Bytes 8 to 23 are the stored MAC and the
        // others the message, so damage to either must be noticed.
        for (size_t i = 0; i < record.size(); ++i) {
            record[i] ^= 0x01;
            EXPECT_EQ(Mac_Compute(&mac, record.data() + 8, 16, record.data(), record.size(), 1), 0) << i;
            record[i] ^= 0x01;
        }
        EXPECT_EQ(Mac_Compute(&mac, record.data() + 8, 16, record.data(), record.size(), 1), 1);
        // Verifying must not write to the record, whether it succeeds or fails.
        EXPECT_EQ(record, sealed);
    }
}

TEST(KeyedMac, FieldOutsideCoversEverythingAndAStraddlingFieldIsRefused)
{
    std::mt19937 rng(14);
    const Bytes key = RandomBytes(rng, 16);
    Bytes buf = RandomBytes(rng, 64);
    MacState mac;
    ASSERT_EQ(Mac_SetKey(&mac, key.data(), key.size(), &kHmac), 1);

    // Field after the covered bytes: the whole covered range is the message.
    ASSERT_EQ(Mac_Compute(&mac, buf.data() + 40, 16, buf.data(), 32, 0), 1);
    Bytes expected = OpenSslHmac(key, Bytes(buf.begin(), buf.begin() + 32));
    expected.resize(16);
    EXPECT_EQ(Bytes(buf.begin() + 40, buf.begin() + 56), expected);

    const Bytes before = buf;
    // The covered range here is bytes 0 to 31 and the field 24 to 39; in the next call they are 10
    // to 41 and 4 to 19. A field partly inside can be neither skipped nor left out of account.
    EXPECT_EQ(Mac_Compute(&mac, buf.data() + 24, 16, buf.data(), 32, 0), 0);   // over the end
    EXPECT_EQ(Mac_Compute(&mac, buf.data() + 4, 16, buf.data() + 10, 32, 0), 0);  // over the start
    // This field, bytes 0 to 20, lies clear of the covered bytes 32 to 63, so its length alone is
    // the reason for refusal.
    EXPECT_EQ(Mac_Compute(&mac, buf.data(), 21, buf.data() + 32, 32, 0), 0);    // longer than the digest
    EXPECT_EQ(buf, before);
    // An empty field proves nothing, in either mode.
    EXPECT_EQ(Mac_Compute(&mac, buf.data() + 40, 0, buf.data(), 32, 1), 0);
    EXPECT_EQ(Mac_Compute(&mac, buf.data() + 40, 0, buf.data(), 32, 0), 0);
}

}  // namespace
