// Typed-variable declarations, value decoding and the key-change reply.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/TypedVar.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The left operand is taken by value, so a chain of sums can build wire data without changing its
// parts.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Adds no terminator; tests append Bytes{0} where the wire format needs one, and leave it off to
// test its absence.
Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A "bin" value on the wire: 16-bit big-endian length, then the bytes.
Bytes Bin(const Bytes& b) { return Bytes{uint8_t(b.size() >> 8), uint8_t(b.size())} + b; }

// The count column matters for refusals too: a variable parsed before the fault stays in the list,
// as in the case with a stray "b" after a complete element, which gives result 0 and count 1.
TEST(TypedVarHeader, ParsesOrRefusesDeclarations)
{
    struct {
        const char* text;
        int result;
        uint32_t count;
    } const cases[] = {
        {"key \"\" bin -1", 1, 1},
        {"key \"\" bin 2", 0, 0},                    // size differs from the type's
        {"key \"a key\"bin -1", 0, 0},               // closing quote not followed by a blank
        {"key \"a key\" bin -1", 1, 1},
        {"a \"\" u16 2, b \"\" str 0", 1, 2},
        {"\ta\r\n\"\"\nu16\t2\n,\n b \"x\" u32 4\n", 1, 2},  // blanks and control characters around elements
        {"a \"\" nosuchtype 7", 1, 1},               // unknown type keeps any size
        {"a \"\" u16 -", 0, 0},
        {"a \"\" u16 2x", 0, 0},
        {"a \"\" u16 2 b", 0, 1},
        {"a \"unterminated bin -1", 0, 0},
        {"a bin -1", 0, 0},                          // no description
        {"a \"\" u16", 0, 0},                        // no size
        {"", 1, 0},
        {"  \n", 1, 0},
    };
    for (const auto& c : cases) {
        // A new list for each case, because one that has been completed takes no further
        // declarations.
        VarList list;
        Var_ListInit(&list);
        EXPECT_EQ(Var_ParseHeader(&list, c.text), c.result) << c.text;
        EXPECT_EQ(list.count, c.count) << c.text;
    }
}

TEST(TypedVarHeader, KeepsWhatWasDeclared)
{
    VarList list;
    Var_ListInit(&list);
    const std::string longName(80, 'n');
    const std::string text = longName + " \"the description\" sflt 2, b \"\" bin -1, c \"\" str 0";
    ASSERT_EQ(Var_ParseHeader(&list, text.c_str()), 1);
    ASSERT_EQ(list.count, 3u);
    // A name of 80 characters is accepted and cut to 64, not refused.
    EXPECT_EQ(std::string(list.vars[0].name), std::string(64, 'n'));
    EXPECT_STREQ(list.vars[0].description, "the description");
    EXPECT_EQ(list.vars[0].type, VAR_SFLT);
    EXPECT_EQ(list.vars[1].type, VAR_BIN);
    // The declared -1 reads back as 0xFFFF.
    EXPECT_EQ(list.vars[1].size, 0xFFFF);
    EXPECT_EQ(list.vars[2].type, VAR_STR);
    EXPECT_EQ(list.vars[2].size, 0);
}

TEST(TypedVarHeader, ATrailingCommaWaitsForMoreAndACompleteListTakesNothing)
{
    VarList list;
    Var_ListInit(&list);
    // 2 means that the text was good but ended in a comma, so another call may continue the list.
    // 1 means that the list is complete.
    EXPECT_EQ(Var_ParseHeader(&list, "a \"\" u16 2, "), 2);
    EXPECT_EQ(Var_ParseHeader(&list, "b \"\" u32 4"), 1);
    EXPECT_EQ(list.count, 2u);
    // The refused text is valid in itself; it fails because the previous call finished the list.
    EXPECT_EQ(Var_ParseHeader(&list, "c \"\" u32 4"), 0);
    EXPECT_EQ(list.count, 2u);
}

TEST(TypedVarHeader, RefusesAThirtySecondVariable)
{
    VarList list;
    Var_ListInit(&list);
    std::string text;
    for (int i = 0; i < 31; ++i) {
        text += (i ? ", v" : "v") + std::to_string(i) + " \"\" u16 2";
    }
    // The trailing comma keeps the list open. Without it the next call would be refused for a
    // complete list and would say nothing about the limit of 31.
    ASSERT_EQ(Var_ParseHeader(&list, (text + ",").c_str()), 2);
    EXPECT_EQ(Var_ParseHeader(&list, "v31 \"\" u16 2"), 0);
    EXPECT_EQ(list.count, 31u);
}

// The list and its bindings live side by side in the fixture, so both last for the whole test.
class TypedVarDecode : public ::testing::Test {
protected:
    VarList list;
    VarBindings bindings;

    // May be called again within a test: it starts the list and the bindings over, which drops
    // earlier destinations. A failed assertion here leaves this helper but not the test that
    // called it.
    void Declare(const char* text)
    {
        Var_ListInit(&list);
        ASSERT_EQ(Var_ParseHeader(&list, text), 1) << text;
        Var_BindInit(&bindings, &list);
    }
};

TEST_F(TypedVarDecode, StoresEveryTypeInHostOrder)
{
    Declare("s \"\" str 0, a \"\" u16 2, b \"\" u32 4, c \"\" i16 2, d \"\" i32 4, e \"\" bool 1, "
            "f \"\" bin -1, g \"\" ip4 4, h \"\" ip4r 8, i \"\" enet 6, j \"\" sflt 2, k \"\" u64 8, "
            "skipped \"\" str 0");
    char s[16];
    uint16_t a = 0;
    uint32_t b = 0;
    int16_t c = 0;
    // The 7 shows that the bool is really written: its wire byte 0x20 must arrive as 1, not as
    // 0x20 and not as the old value.
    int32_t d = 0, e = 7;
    uint8_t f[8] = {}, g[4] = {}, h[8] = {}, i[6] = {}, j[2] = {};
    uint64_t k = 0x5555;
    // Text and byte destinations pass their capacity, numbers pass 0.
    ASSERT_EQ(Var_Bind(&bindings, "s", VAR_STR, s, sizeof s), 1);
    ASSERT_EQ(Var_Bind(&bindings, "a", VAR_U16, &a, 0), 1);
    ASSERT_EQ(Var_Bind(&bindings, "b", VAR_U32, &b, 0), 1);
    ASSERT_EQ(Var_Bind(&bindings, "c", VAR_I16, &c, 0), 1);
    ASSERT_EQ(Var_Bind(&bindings, "d", VAR_I32, &d, 0), 1);
    ASSERT_EQ(Var_Bind(&bindings, "e", VAR_BOOL, &e, 0), 1);
    ASSERT_EQ(Var_Bind(&bindings, "f", VAR_BIN, f, sizeof f), 1);
    ASSERT_EQ(Var_Bind(&bindings, "g", VAR_IP4, g, sizeof g), 1);
    ASSERT_EQ(Var_Bind(&bindings, "h", VAR_IP4R, h, sizeof h), 1);
    ASSERT_EQ(Var_Bind(&bindings, "i", VAR_ENET, i, sizeof i), 1);
    ASSERT_EQ(Var_Bind(&bindings, "j", VAR_SFLT, j, sizeof j), 1);
    ASSERT_EQ(Var_Bind(&bindings, "k", VAR_U64, &k, 0), 1);
    // Values stand in declaration order with nothing between them. The eight bytes for k and the
    // text of the undeclared-to-bind "skipped" still have to be present, although neither reaches
    // a destination.
    const Bytes values = Str("hello") + Bytes{0} + Bytes{0x12, 0x34} + Bytes{0xDE, 0xAD, 0xBE, 0xEF} +
                         Bytes{0xFF, 0xFE} + Bytes{0x80, 0, 0, 1} + Bytes{0x20} + Bin({1, 2, 3}) +
                         Bytes{10, 0, 0, 1} + Bytes{10, 0, 0, 1, 10, 0, 0, 9} + Bytes{0, 1, 2, 3, 4, 5} +
                         Bytes{0x04, 0x01} + Bytes(8, 0x77) + Str("unbound") + Bytes{0};
    ASSERT_EQ(Var_Decode(&bindings, values.data(), values.size()), 1);
    EXPECT_STREQ(s, "hello");
    EXPECT_EQ(a, 0x1234);
    EXPECT_EQ(b, 0xDEADBEEFu);
    EXPECT_EQ(c, -2);
    EXPECT_EQ(d, int32_t(0x80000001u));
    EXPECT_EQ(e, 1);
    // Three bytes were sent; the fourth still holds its initial zero.
    EXPECT_EQ(Bytes(f, f + 4), (Bytes{1, 2, 3, 0}));
    EXPECT_EQ(Bytes(g, g + 4), (Bytes{10, 0, 0, 1}));
    EXPECT_EQ(Bytes(h, h + 8), (Bytes{10, 0, 0, 1, 10, 0, 0, 9}));
    EXPECT_EQ(Bytes(i, i + 6), (Bytes{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Bytes(j, j + 2), (Bytes{0x04, 0x01}));
    EXPECT_EQ(k, 0x5555u);  // 64-bit destinations receive nothing
}

// Small types widen by their own sign: u16 0xFFFF becomes 65535, while i16 0xFFFE is extended to
// 0xFFFFFFFE, which reads as -2.
TEST_F(TypedVarDecode, ConvertsNumbersToUnsignedAndFloatDestinations)
{
    Declare("a \"\" u16 2, b \"\" i16 2, c \"\" sflt 2, d \"\" i32 4, e \"\" sflt 2");
    uint32_t a = 0, b = 0, c = 0;
    float bf = 0, cf = 0, df = 0, ef = 0;
    ASSERT_EQ(Var_Bind(&bindings, "a", VAR_U32, &a, 0), 1);
    ASSERT_EQ(Var_Bind(&bindings, "b", VAR_U32, &b, 0), 1);
    // A second binding of the same name is accepted, but the zero checks below show that it gets
    // no value.
    ASSERT_EQ(Var_Bind(&bindings, "b", VAR_FLOAT, &bf, 0), 1);
    ASSERT_EQ(Var_Bind(&bindings, "c", VAR_U32, &c, 0), 1);
    ASSERT_EQ(Var_Bind(&bindings, "c", VAR_FLOAT, &cf, 0), 1);
    ASSERT_EQ(Var_Bind(&bindings, "d", VAR_FLOAT, &df, 0), 1);
    ASSERT_EQ(Var_Bind(&bindings, "e", VAR_FLOAT, &ef, 0), 1);
    // An sflt holds a multiplier in its low ten bits and a power of two in the five bits above.
    // 0x5801 is 1 with exponent 22, so 1 << 22; 0x7FFF is 1023 with exponent 31.
    const Bytes values = Bytes{0xFF, 0xFF} + Bytes{0xFF, 0xFE} + Bytes{0x58, 0x01} + Bytes{0xFF, 0xFF, 0xFF, 0x9C} +
                         Bytes{0x7F, 0xFF};
    ASSERT_EQ(Var_Decode(&bindings, values.data(), values.size()), 1);
    EXPECT_EQ(a, 0xFFFFu);
    EXPECT_EQ(int32_t(b), -2);
    EXPECT_EQ(c, 1u << 22);
    // Only the first binding of a name receives its value.
    EXPECT_EQ(bf, 0.0f);
    EXPECT_EQ(cf, 0.0f);
    EXPECT_EQ(df, -100.0f);
    EXPECT_EQ(ef, 1023.0f * 2147483648.0f);  // beyond 32 bits is fine as a float
}

TEST_F(TypedVarDecode, AScaledNumberBeyondThirtyTwoBitsIsRefusedForAnInteger)
{
    Declare("c \"\" sflt 2");
    uint32_t c = 42;
    ASSERT_EQ(Var_Bind(&bindings, "c", VAR_U32, &c, 0), 1);
    // 1023 * 2^31 does not fit in 32 bits. Decoding must fail and leave the 42 in place instead of
    // storing a truncated number.
    const Bytes values{0x7F, 0xFF};
    EXPECT_EQ(Var_Decode(&bindings, values.data(), values.size()), 0);
    EXPECT_EQ(c, 42u);
}

TEST_F(TypedVarDecode, BindRefusesIncompatibleOrUnknownNames)
{
    Declare("s \"\" str 0, a \"\" u16 2, x \"\" foo 3");
    uint32_t u = 0;
    int32_t i = 0;
    EXPECT_EQ(Var_Bind(&bindings, "s", VAR_U32, &u, 0), 0);
    // A u16 may go to an unsigned 32-bit destination, as the loop below does, but not to a signed
    // one.
    EXPECT_EQ(Var_Bind(&bindings, "a", VAR_I32, &i, 0), 0);
    EXPECT_EQ(Var_Bind(&bindings, "x", VAR_U32, &u, 0), 0);
    EXPECT_EQ(Var_Bind(&bindings, "nope", VAR_U32, &u, 0), 0);
    EXPECT_EQ(Var_Bind(&bindings, "a", VAR_NONE, &u, 0), 0);
    // All VAR_BIND_MAX places must still be free here, which shows that the refused calls above
    // used none. The next bind fails for lack of room, since the same call has just succeeded.
    for (uint32_t n = 0; n < VAR_BIND_MAX; ++n) {
        ASSERT_EQ(Var_Bind(&bindings, "a", VAR_U32, &u, 0), 1);
    }
    EXPECT_EQ(Var_Bind(&bindings, "a", VAR_U32, &u, 0), 0);
}

TEST_F(TypedVarDecode, CopiesNeverPassTheCapacity)
{
    Declare("key \"\" bin -1, s \"\" str 0");
    uint8_t key[20];
    char s[6];
    memset(key, 0xEE, sizeof key);
    memset(s, 'Z', sizeof s);
    // The buffers are larger than the capacities given, so the fill bytes behind them reveal an
    // overrun.
    ASSERT_EQ(Var_Bind(&bindings, "key", VAR_BIN, key, 16), 1);
    ASSERT_EQ(Var_Bind(&bindings, "s", VAR_STR, s, 4), 1);  // the capacity includes the terminator
    Bytes twenty(20);
    for (size_t n = 0; n < twenty.size(); ++n) {
        twenty[n] = uint8_t(n + 1);
    }
    // The key is 20 bytes long and only 16 are stored, yet decoding must step over all 20 to find
    // the text after it. Cutting a value short is not an error: the result is still 1.
    const Bytes values = Bin(twenty) + Str("abcdef") + Bytes{0};
    ASSERT_EQ(Var_Decode(&bindings, values.data(), values.size()), 1);
    EXPECT_EQ(Bytes(key, key + 16), Bytes(twenty.begin(), twenty.begin() + 16));
    EXPECT_EQ(Bytes(key + 16, key + 20), Bytes(4, 0xEE));
    // The explicit length of 6 brings the zero and the two untouched bytes into the comparison.
    EXPECT_EQ(std::string(s, 6), std::string("abc\0ZZ", 6));
}

TEST_F(TypedVarDecode, ShortOrEmptyValuesStopDecoding)
{
    Declare("a \"\" u16 2, s \"\" str 0, b \"\" u32 4");
    uint16_t a = 0;
    char s[8];
    // b is declared last, so its 99 must survive wherever decoding stops before it.
    uint32_t b = 99;
    ASSERT_EQ(Var_Bind(&bindings, "a", VAR_U16, &a, 0), 1);
    ASSERT_EQ(Var_Bind(&bindings, "s", VAR_STR, s, sizeof s), 1);
    ASSERT_EQ(Var_Bind(&bindings, "b", VAR_U32, &b, 0), 1);
    const Bytes cases[] = {
        Bytes{0, 5} + Str("hi") + Bytes{0} + Bytes{0, 0, 1},  // last value one byte short
        Bytes{0, 5} + Str("hi"),                              // text without its zero byte
        Bytes{0, 5} + Bytes{0} + Bytes{0, 0, 0, 1},           // empty text
        Bytes{0},
    };
    // The same bindings serve all the cases. The last case is too short even for a, so the 5
    // checked afterwards comes from an earlier one.
    for (const Bytes& values : cases) {
        EXPECT_EQ(Var_Decode(&bindings, values.data(), values.size()), 0);
        EXPECT_EQ(b, 99u);
    }
    EXPECT_EQ(a, 5);  // values before the break were stored

    Declare("k \"\" bin -1");
    uint8_t k[4];
    ASSERT_EQ(Var_Bind(&bindings, "k", VAR_BIN, k, sizeof k), 1);
    // The length says nine bytes, but eight follow.
    const Bytes longLength = Bytes{0, 9} + Bytes(8, 1);
    EXPECT_EQ(Var_Decode(&bindings, longLength.data(), longLength.size()), 0);
}

// The two key blocks start with different fill patterns, so a write to either of them shows.
class NewKeys : public ::testing::Test {
protected:
    LinkKeyBlock mgmt;
    LinkKeyBlock ping;

    void SetUp() override
    {
        memset(&mgmt, 0xAA, sizeof mgmt);
        memset(&ping, 0xBB, sizeof ping);
    }

    // Bytes count up from first. The tests start at 1, 21, 41 and 61, so four 16-byte keys share
    // no value and a swapped key cannot go unnoticed.
    static Bytes Key(uint8_t first, size_t len = 16)
    {
        Bytes k(len);
        for (size_t n = 0; n < len; ++n) {
            k[n] = uint8_t(first + n);
        }
        return k;
    }

    // Builds a whole reply: prefix and declarations as text, a zero byte, the marker 'I', then the
    // values in declared order. The version between the first two keys is one the reader has to
    // step over to reach the rest.
    static Bytes Reply(const std::string& prefix, const Bytes& fwe, const Bytes& fwh, const Bytes& pinge,
                       const Bytes& pingh)
    {
        return Str(prefix + "fwekey \"\" bin -1, version \"\" u32 4, fwhkey \"\" bin -1, "
                            "pingekey \"the ping key\" bin -1, pinghkey \"\" bin -1") +
               Bytes{0, 'I'} + Bin(fwe) + Bytes{0, 0, 0, 9} + Bin(fwh) + Bin(pinge) + Bin(pingh);
    }

    void ExpectUnchanged()
    {
        // Compares the whole structures, so a changed length field counts as much as a changed key
        // byte.
        LinkKeyBlock a, b;
        memset(&a, 0xAA, sizeof a);
        memset(&b, 0xBB, sizeof b);
        EXPECT_EQ(memcmp(&mgmt, &a, sizeof a), 0);
        EXPECT_EQ(memcmp(&ping, &b, sizeof b), 0);
    }
};

TEST_F(NewKeys, ReadsTheFourKeysIntoTheKeyBlocks)
{
    // The prefix is in lower case here and in upper case in the fault test, whose cases start from
    // the upper-case form.
    const Bytes msg = Reply("++var ", Key(1), Key(21), Key(41), Key(61));
    ASSERT_EQ(Var_ReadNewKeys(&mgmt, &ping, msg.data(), msg.size()), 1);
    EXPECT_EQ(mgmt.encKeyLen, 16);
    EXPECT_EQ(mgmt.macKeyLen, 16);
    EXPECT_EQ(ping.encKeyLen, 16);
    EXPECT_EQ(ping.macKeyLen, 16);
    EXPECT_EQ(Bytes(mgmt.encKey, mgmt.encKey + 16), Key(1));
    EXPECT_EQ(Bytes(mgmt.macKey, mgmt.macKey + 16), Key(21));
    EXPECT_EQ(Bytes(ping.encKey, ping.encKey + 16), Key(41));
    EXPECT_EQ(Bytes(ping.macKey, ping.macKey + 16), Key(61));
    // The byte after the 16 copied ones keeps its fill.
    EXPECT_EQ(mgmt.encKey[16], 0xAA);
}

TEST_F(NewKeys, AnyFaultLeavesBothKeyBlocksAsTheyWere)
{
    const Bytes good = Reply("++VAR ", Key(1), Key(21), Key(41), Key(61));
    std::vector<Bytes> bad = {
        Reply("++VAR ", Key(1), Key(21), Key(41), Key(61, 15)),  // a short key
        Reply("++VAR ", Key(1, 17), Key(21), Key(41), Key(61)),  // a long key
        Reply("++VAX ", Key(1), Key(21), Key(41), Key(61)),
        Bytes(good.begin(), good.end() - 1),                     // values end early
        Str("++VAR "),
        Str("++VAR a \"\" u16 2") + Bytes{0, 'I', 0, 1},        // fewer than three bytes after the marker
        Str("++VAR fwekey \"\" bin -1") + Bytes{0, 'I'} + Bin(Key(1)),  // other keys not declared
        Str("++VAR fwekey \"\" bin -1"),                         // no zero byte
    };
    Bytes noMarker = good;
    // The prefix and declarations contain no zero, so the first one found is the terminator and
    // the marker is the byte after it.
    const size_t zero = size_t(std::find(noMarker.begin(), noMarker.end(), 0) - noMarker.begin());
    noMarker[zero + 1] = 'J';
    bad.push_back(noMarker);
    // The blocks are not refilled between cases, so after a first failure the later ones may fail
    // as well; the index n names the case.
    for (size_t n = 0; n < bad.size(); ++n) {
        EXPECT_EQ(Var_ReadNewKeys(&mgmt, &ping, bad[n].data(), bad[n].size()), 0) << n;
        ExpectUnchanged();
    }
}

}  // namespace
