/*
 * Checks the sealed datagram format against a simulator's implementation of it, and then the
 * parser for tagged reply fields. Seal and Open wrap the C calls with the fixture's keys so that
 * tests can cut, join and spoil whole byte strings; an empty string from either means the call
 * returned 0. A datagram is a chain of copies of one payload, each with a two-byte big-endian
 * length and a NUL-terminated method name in front, and a zero length ends the chain. Opening
 * walks the chain by those lengths until it meets a name it knows.
 */
#include "SessTestSupport.h"
#include "link/SealedDgram.h"

#include <random>

namespace {

using gwsim::Bytes;

class SealedDgramTest : public socktest::SessFixture {
protected:
    Bytes Seal(const Bytes& payload) {
        uint8_t out[4096];
        uint32_t n = Dgram_Seal(out, sizeof out, reinterpret_cast<const uint8_t*>(payload.data()), uint32_t(payload.size()), &keys);
        return Bytes(reinterpret_cast<char*>(out), n);
    }
    // cap is what Dgram_Open is told, not the real buffer size, so a test can shrink the output;
    // it must not exceed 4096.
    Bytes Open(const Bytes& datagram, uint32_t cap = 4096) {
        uint8_t out[4096];
        uint32_t n = Dgram_Open(reinterpret_cast<const uint8_t*>(datagram.data()), uint32_t(datagram.size()), out, cap, &keys);
        return Bytes(reinterpret_cast<char*>(out), n);
    }
    // The bytes go through uint8_t first, because a signed char of 0x80 or more would sign-extend
    // and spoil the sum.
    static uint16_t Be16(const Bytes& b, size_t at) { return uint16_t(uint8_t(b[at]) << 8 | uint8_t(b[at + 1])); }
};

TEST_F(SealedDgramTest, ThirtyTwoBytesSealIntoTwoCopiesAndATerminator) {
    Bytes payload = gwsim::RandomBytes(32);
    Bytes d = Seal(payload);
    // 86 for the first copy, 84 for the older one and 2 for the terminator. The copies differ by
    // the two extra characters in the first name; each has 56 bytes behind its name.
    ASSERT_EQ(d.size(), 172u);
    EXPECT_EQ(Be16(d, 0), 86);
    EXPECT_EQ(d.substr(2, 28), std::string("cast-128-cbc-sha1-128-128-2") + '\0');
    // A copy's length counts its own two bytes, so the first length, 86, is also the offset of the
    // second copy.
    EXPECT_EQ(Be16(d, 86), 84);
    EXPECT_EQ(d.substr(88, 26), std::string("cast-128-cbc-sha1-128-128") + '\0');
    EXPECT_EQ(d.substr(170), Bytes(2, '\0'));
    // The padding is not recorded, so it comes back behind the payload.
    Bytes opened = Open(d);
    ASSERT_EQ(opened.size(), 40u);
    EXPECT_EQ(opened.substr(0, 32), payload);
}

TEST_F(SealedDgramTest, OursAndTheSimulatorsOpenEachOther) {
    // The fixed seed repeats the payload sizes from run to run, and the trace prints the size of a
    // failing round.
    std::mt19937 gen(12345);
    std::uniform_int_distribution<int> size(1, 900);
    for (int round = 0; round < 40; ++round) {
        Bytes payload = gwsim::RandomBytes(size_t(size(gen)));
        SCOPED_TRACE(payload.size());
        // Ours, opened by the simulator: from the first copy, and from the older one alone.
        Bytes d = Seal(payload);
        ASSERT_FALSE(d.empty());
        Bytes out;
        ASSERT_TRUE(gwsim::OpenDatagram(d, encKey, macKey, &out));
        // Only the front is compared, since padding may follow the payload.
        EXPECT_EQ(out.substr(0, payload.size()), payload);
        // Skipping by the first length leaves the older copy and the terminator, which is a
        // complete datagram by itself.
        Bytes olderOnly = d.substr(Be16(d, 0));
        ASSERT_TRUE(gwsim::OpenDatagram(olderOnly, encKey, macKey, &out));
        EXPECT_EQ(out.substr(0, payload.size()), payload);
        // The simulator's, opened by ours: both copies, and the older copy alone.
        Bytes theirs = gwsim::SealDatagram(encKey, macKey, payload);
        EXPECT_EQ(Open(theirs).substr(0, payload.size()), payload);
        // SealDatagramCopy makes a bare copy, so the terminator is added by hand.
        Bytes older = gwsim::SealDatagramCopy("cast-128-cbc-sha1-128-128", gwsim::MacKind::Older, encKey, macKey, payload) +
                      Bytes(2, '\0');
        EXPECT_EQ(Open(older).substr(0, payload.size()), payload);
    }
}

TEST_F(SealedDgramTest, OnlyTheFirstKnownCopyIsTried) {
    Bytes payload = "status please";
    Bytes good = gwsim::SealDatagramCopy("cast-128-cbc-sha1-128-128-2", gwsim::MacKind::Hmac, encKey, macKey, payload);
    Bytes unknown = gwsim::SealDatagramCopy("aes-256-gcm", gwsim::MacKind::Hmac, encKey, macKey, payload);
    Bytes upper = gwsim::SealDatagramCopy("CAST-128-CBC-SHA1-128-128-2", gwsim::MacKind::Hmac, encKey, macKey, payload);
    Bytes spoiled = good;
    // The length and name take 2 + 28 bytes, so offset 40 lies behind them: the name is still
    // recognised and the damage is found only on opening.
    spoiled[40] = char(spoiled[40] ^ 1);
    Bytes end(2, '\0');
    EXPECT_EQ(Open(unknown + good + end).substr(0, payload.size()), payload);
    EXPECT_EQ(Open(upper + end).substr(0, payload.size()), payload);   // names ignore case
    EXPECT_EQ(Open(spoiled + good + end), "");                        // a failure there is final
    EXPECT_EQ(Open(end), "");
    EXPECT_EQ(Open(good.substr(0, good.size() - 1)), "");             // runs past the end
    Bytes truncatedLength = good;
    // The length now claims 8 bytes more than the copy has, while only the 2 bytes of the
    // terminator follow.
    truncatedLength[1] = char(truncatedLength[1] + 8);
    EXPECT_EQ(Open(truncatedLength + end), "");
    // 101 unknown copies: the walk stops after 100.
    Bytes many;
    for (int i = 0; i < 100; ++i) many += unknown;
    EXPECT_EQ(Open(many + good + end), "");
    // With one unknown copy dropped, 99 stand in front and the good one is the hundredth, still
    // within the walk. In the check above it came 101st and was not reached.
    EXPECT_EQ(Open(many.substr(unknown.size()) + good + end).substr(0, payload.size()), payload);
    // The output takes at most its capacity.
    EXPECT_EQ(Open(good + end, 5), payload.substr(0, 5));
    // Other keys: nothing.
    LinkKeyBlock other = keys;
    other.macKey[0] ^= 1;
    uint8_t out[64];
    EXPECT_EQ(Dgram_Open(reinterpret_cast<const uint8_t*>(good.data()), uint32_t(good.size()), out, sizeof out, &other), 0u);
}

TEST_F(SealedDgramTest, SealRefusesWhatDoesNotFit) {
    uint8_t out[256];
    uint8_t payload[32] = {1};
    // One byte less than the 172 needed is refused outright; no shortened chain with a single copy
    // is made.
    EXPECT_EQ(Dgram_Seal(out, 171, payload, 32, &keys), 0u);
    EXPECT_EQ(Dgram_Seal(out, 172, payload, 32, &keys), 172u);
    EXPECT_EQ(Dgram_Seal(out, 3, payload, 32, &keys), 0u);
    // An empty payload is refused like a missing pointer, so a result of 0 from sealing means that
    // nothing was sealed.
    EXPECT_EQ(Dgram_Seal(out, sizeof out, payload, 0, &keys), 0u);
    EXPECT_EQ(Dgram_Seal(nullptr, sizeof out, payload, 32, &keys), 0u);
    EXPECT_EQ(Dgram_Seal(out, sizeof out, nullptr, 32, &keys), 0u);
    EXPECT_EQ(Dgram_Seal(out, sizeof out, payload, 32, nullptr), 0u);
}

TEST_F(SealedDgramTest, ReplyFields) {
    using gwsim::ReplyField;
    // Big-endian 0x00895440 is 9000000. The explicit length is needed because the first byte is
    // NUL and would end a C string.
    const Bytes n4("\x00\x89\x54\x40", 4);
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
    };
    // A field is a two-byte length, a one-byte tag and the value, and the length includes those 3
    // bytes. A 3-byte value thus gives length 6, which tag 1 refuses because it needs a 4-byte
    // value. A zero tag ends parsing before its length is judged, so the malformed field behind it
    // does no harm. One leftover byte is too short for a header and is ignored.
    const Case cases[] = {
        {"all tags", ReplyField(1, n4) + ReplyField(2, "core-9") + ReplyField(3, Bytes("\x0a\x00\x00\x01", 4)) +
                         ReplyField(4, "modules") + ReplyField(5, "raw") + ReplyField(6, n4) + ReplyField(7, n4),
         1},
        {"tag 1 with length 6", ReplyField(1, Bytes(3, 'x')), 0},
        {"unknown tag 9 skipped", ReplyField(9, "anything") + ReplyField(1, n4), 1},
        {"zero tag ends", ReplyField(1, n4) + Bytes(3, '\0') + ReplyField(1, Bytes(1, 'x')), 1},
        {"length below 3", Bytes("\x00\x02\x02", 3), 0},
        {"field past the end", ReplyField(2, "text").substr(0, 5), 0},
        {"empty text", ReplyField(2, ""), 0},
        {"short tail ignored", ReplyField(1, n4) + Bytes("\x00", 1), 1},
        {"empty", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Deliberately small: "core-9" fits in 8, while "modules" and "raw" exceed their buffers
        // and show the cutting.
        char text2[8], text4[4];
        uint8_t raw[2];
        PingReply r{};
        r.text2 = text2;
        r.text2Cap = sizeof text2;
        r.text4 = text4;
        r.text4Cap = sizeof text4;
        r.bytes5 = raw;
        r.bytes5Cap = sizeof raw;
        EXPECT_EQ(PingReply_Parse(reinterpret_cast<const uint8_t*>(c.bytes.data()), uint32_t(c.bytes.size()), &r), c.result);
        if (std::string(c.name) == "all tags") {
            EXPECT_EQ(r.field1, 9000000u);
            EXPECT_STREQ(text2, "core-9");
            // The address comes out as a host-order number: bytes 0a 00 00 01 give 0x0A000001.
            EXPECT_EQ(r.address3, 0x0A000001u);
            EXPECT_STREQ(text4, "mod");   // cut to capacity - 1 and terminated
            EXPECT_EQ(r.bytes5Len, 2u);   // at most the capacity
            EXPECT_EQ(Bytes(reinterpret_cast<char*>(raw), 2), "ra");
            EXPECT_EQ(r.field6, 9000000u);
            EXPECT_EQ(r.field7, 9000000u);
        }
        if (std::string(c.name) == "zero tag ends") {
            EXPECT_EQ(r.field1, 9000000u);
        }
    }
    // Buffers of capacity 0 or null are left alone.
    PingReply none{};
    Bytes text = ReplyField(2, "hello") + ReplyField(5, "x");
    EXPECT_EQ(PingReply_Parse(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), &none), 1);
    // The length reports what was stored, not the one byte the field carried.
    EXPECT_EQ(none.bytes5Len, 0u);
    EXPECT_EQ(PingReply_Parse(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), nullptr), 0);
}

}  // namespace
