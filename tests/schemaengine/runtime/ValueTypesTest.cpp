/*
 * Pins the behaviour of the engine's boxed value types, its character helpers and its message
 * output. The value tests go through parsing, formatting, equality with hashing, comparison, the
 * shared constants and boxing, mostly as tables whose failures name the text or the case number.
 * The last tests cover where Engine_Printf delivers its text: to one sink shared by the process,
 * or to the EngineRun of the calling thread when there is one. A test that installs a sink has to
 * remove it again, because the sink outlives the test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <clocale>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "schemaengine/runtime/EngineMessages.h"
#include "schemaengine/runtime/EngineRun.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/Type.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "tests/schemaengine/runtime/RuntimeFixture.h"

namespace {

using EngineValueTypesTest = RuntimeTest;

// Preset for output variables. No table below expects this number, so finding it afterwards proves
// that a failed parse wrote nothing.
constexpr int32_t kUntouched = 12345;

// Blanks may stand before the sign and between sign and digits, so "- 5" gives -5, but nothing may
// follow the digits. One sign at most is taken, and leading zeros do not mean octal. Values out of
// range fail instead of wrapping: 4294967296 is 2 to the power of 32 and would become 0 in 32
// bits.
TEST_F(EngineValueTypesTest, Int32TryParseAcceptsOneSignedDecimalInRange) {
    const struct {
        const char* text;  // nullptr: a null String
        bool ok;
        int32_t value;
    } cases[] = {
        {"42", true, 42},
        {" 42", true, 42},
        {"\t-7", true, -7},
        {"+5", true, 5},
        {"- 5", true, -5},
        {"007", true, 7},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"3000000000", false, 0},
        {"4294967296", false, 0},
        {"42a", false, 0},
        {"42 ", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"0x10", false, 0},
        {"+-5", false, 0},
        {nullptr, false, 0},
    };
    for (const auto& c : cases) {
        int32_t value = kUntouched;
        RefPtr<String> text = c.text == nullptr ? RefPtr<String>() : String::New(c.text);
        EXPECT_EQ(Int32::TryParse(text, &value), c.ok) << (c.text ? c.text : "<null>");
        EXPECT_EQ(value, c.ok ? c.value : kUntouched) << (c.text ? c.text : "<null>");
    }
}

// A minus sign is refused outright; converted, -1 would turn into 4294967295, which is a valid
// value and would hide the error.
TEST_F(EngineValueTypesTest, UInt32TryParseAcceptsTheUnsignedRange) {
    const struct {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"4294967295", true, 4294967295u},
        {" 7", true, 7},
        {"0", true, 0},
        {"4294967296", false, 0},
        {"-1", false, 0},
        {"1x", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        uint32_t value = kUntouched;
        EXPECT_EQ(UInt32::TryParse(String::New(c.text), &value), c.ok) << c.text;
        // The cast gives both branches the same unsigned type as value.
        EXPECT_EQ(value, c.ok ? c.value : static_cast<uint32_t>(kUntouched)) << c.text;
    }
    uint32_t value = 0;
    EXPECT_FALSE(UInt32::TryParse(nullptr, &value));
}

// The whole text must be one of the known words, in upper or lower case. Blanks are not skipped as
// they are for numbers, and abbreviations are limited to y and n: t is refused, and so is 01.
TEST_F(EngineValueTypesTest, BooleanTryParseKnowsItsWords) {
    const struct {
        const char* text;
        bool ok;
        bool value;
    } cases[] = {
        {"1", true, true},       {"on", true, true},     {"On", true, true},
        {"YES", true, true},     {"y", true, true},      {"True", true, true},
        {"0", true, false},      {"off", true, false},   {"NO", true, false},
        {"n", true, false},      {"false", true, false}, {"true ", false, false},
        {" true", false, false}, {"01", false, false},   {"", false, false},
        {"t", false, false},     {"yess", false, false}, {"2", false, false},
    };
    for (const auto& c : cases) {
        // Starts with the opposite of the listed value, so a successful parse passes only if it
        // really writes. For failing rows this start value is true and has to remain.
        bool value = !c.value;
        const bool before = value;
        EXPECT_EQ(Boolean::TryParse(String::New(c.text), &value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : before) << c.text;
    }
    bool value = false;
    EXPECT_FALSE(Boolean::TryParse(nullptr, &value));
}

TEST_F(EngineValueTypesTest, SingleTryParseAcceptsNothing) {
    double value = 0;
    EXPECT_FALSE(Single::TryParse(String::New("1.5"), &value));
    EXPECT_FALSE(Single::TryParse(nullptr, &value));
}

// INT32_MIN is the critical case, because its positive counterpart does not fit into 32 bits. The
// largest UInt32 shows that the value is not printed as signed, which would give -1.
TEST_F(EngineValueTypesTest, NumbersToText) {
    EXPECT_STREQ(Int32::ToString(-42)->get_Text(), "-42");
    EXPECT_STREQ(Int32::ToString(INT32_MIN)->get_Text(), "-2147483648");
    EXPECT_STREQ(Int32::ToString(0)->get_Text(), "0");
    EXPECT_STREQ(Int32::ToString(INT32_MAX)->get_Text(), "2147483647");
    EXPECT_STREQ(Int32::ToString(7)->get_Text(), "7");
    EXPECT_STREQ(UInt32::ToString(4294967295u)->get_Text(), "4294967295");
}

// Equality needs the same box type and the same value, so Int32 5 and UInt32 5 differ in both
// directions. Single follows floating-point rules: 0.0 equals -0.0, and NaN does not equal another
// NaN.
TEST_F(EngineValueTypesTest, BoxesEqualOnlyBoxesOfTheirOwnTypeWithTheSameValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    RefPtr<Object> five = new Int32(5);
    const struct {
        RefPtr<Object> a;
        RefPtr<Object> b;
        bool equal;
    } cases[] = {
        {five, new Int32(5), true},
        {five, five, true},
        {five, new Int32(6), false},
        {five, new UInt32(5), false},
        {new UInt32(5), five, false},
        {new UInt32(5), new UInt32(5), true},
        {Int32::MaxValue, new Int32(INT32_MAX), true},
        {UInt32::MaxValue, new UInt32(UINT32_MAX), true},
        {new Boolean(true), Boolean::True, true},
        {Boolean::True, new Int32(1), false},
        {Boolean::False, Boolean::True, false},
        {new Char('a'), new Char('a'), true},
        {new Char('a'), new Int32('a'), false},
        {new Single(1.5), new Single(1.5), true},
        {new Single(0.0), new Single(-0.0), true},
        {new Single(nan), new Single(nan), false},
        {new Single(1.0), new Int32(1), false},
        {five, String::New("5"), false},
        {five, nullptr, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(c.a->Equals(c.b), c.equal) << "case " << i;
        // Equal boxes must share a hash code or a hash table could not find them. This matters for
        // 0.0 and -0.0, whose bits differ. Unequal boxes may collide, so nothing is asked of them.
        if (c.equal) {
            EXPECT_EQ(c.a->GetHashCode(), c.b->GetHashCode()) << "case " << i;
        }
        EXPECT_TRUE(c.a->IsValueType());
    }
}

// Integer boxes hash to their 32 bits read as signed, so 4294967295 gives -1. A Char is widened
// without its sign: 0xe9 gives 233, not -23. For Single 1.5 the double is 0x3FF8000000000000,
// whose upper half is the expected hash and whose lower half is zero.
TEST_F(EngineValueTypesTest, BoxHashCodesAndTexts) {
    const struct {
        RefPtr<Object> box;
        int32_t hash;
        const char* text;
    } cases[] = {
        {new Int32(-42), -42, "-42"},
        {Int32::MinValue, INT32_MIN, "-2147483648"},
        {new UInt32(4294967295u), -1, "4294967295"},
        {Boolean::True, 1, "True"},
        {new Boolean(false), 0, "False"},
        {new Char('\xe9'), 0xe9, "\xe9"},
        {new Single(1.5), 0x3FF80000, "1.5"},
        {Single::MaxValue, 0, "3.40282e+38"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // Zero in the table means that the hash is not compared, which applies to the False row as
        // well as to Single::MaxValue.
        if (c.hash != 0) {
            EXPECT_EQ(c.box->GetHashCode(), c.hash) << "case " << i;
        }
        RefPtr<String> text = c.box->ToString();
        EXPECT_STREQ(text->get_Text(), c.text) << "case " << i;
    }
    // ToString returns a string that owns its text, while the TrueString constant borrows its own,
    // so the two must be different objects.
    RefPtr<String> truth = Boolean::True->ToString();
    EXPECT_NE(truth.Get(), Boolean::TrueString) << "a new String each time";
    EXPECT_FALSE(truth->IsBorrowed());
    EXPECT_TRUE(Boolean::TrueString->IsBorrowed());
}

// These results do not form one consistent order across types. Int32 returns 0 for null and for
// boxes it cannot read as 32 bits, while Boolean returns -1 for null and Single returns -1 for
// null, NaN and foreign boxes. Thus Int32 5 against Single 1 gives 0, but the reverse gives -1,
// and NaN and 1 each come out below the other.
TEST_F(EngineValueTypesTest, BoxComparisonsFollowTheirOwnRules) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    RefPtr<Int32> five = new Int32(5);
    RefPtr<Int32> seven = new Int32(7);
    RefPtr<Int32> minusOne = new Int32(-1);
    RefPtr<Boolean> no = new Boolean(false);
    RefPtr<Single> one = new Single(1);
    RefPtr<Single> two = new Single(2);
    RefPtr<Single> notANumber = new Single(nan);
    const struct {
        int actual;
        int expected;
    } cases[] = {
        {five->CompareTo(seven), -1},
        {seven->CompareTo(five), 1},
        {five->CompareTo(RefPtr<Int32>(new Int32(5))), 0},
        {Int32::MinValue->CompareTo(Int32::MaxValue), -1},
        {Int32::MaxValue->CompareTo(Int32::MinValue), 1},
        // Another 32-bit box compares by its value taken as signed.
        {minusOne->CompareTo(UInt32::MaxValue), 0},
        {five->CompareTo(UInt32::MaxValue), 1},
        {five->CompareTo(Boolean::True), 1},
        {five->CompareTo(nullptr), 0},
        {five->CompareTo(String::Empty), 0},
        {five->CompareTo(one), 0},
        {no->CompareTo(Boolean::True), -1},
        {Boolean::True->CompareTo(no), 1},
        {Boolean::True->CompareTo(Boolean::True), 0},
        {no->CompareTo(nullptr), -1},
        {two->CompareTo(one), 1},
        {one->CompareTo(two), -1},
        {one->CompareTo(RefPtr<Single>(new Single(1))), 0},
        {notANumber->CompareTo(one), -1},
        {one->CompareTo(notANumber), -1},
        {one->CompareTo(nullptr), -1},
        {one->CompareTo(five), -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].actual, cases[i].expected) << "case " << i;
    }
}

TEST_F(EngineValueTypesTest, ConstantsAreImmortalWithTheirLimits) {
    EXPECT_EQ(Int32::MinValue->get_Value(), INT32_MIN);
    EXPECT_EQ(Int32::MaxValue->get_Value(), INT32_MAX);
    EXPECT_EQ(UInt32::MinValue->get_Value(), 0u);
    EXPECT_EQ(UInt32::MaxValue->get_Value(), 0xFFFFFFFFu);
    EXPECT_EQ(Single::MinValue->get_Value(), -3.402823e38);
    // The limit is a decimal rounded to seven digits and held as a double, so it is slightly below
    // the exact largest float.
    EXPECT_EQ(Single::MaxValue->get_Value(), 3.402823e38);
    EXPECT_FALSE(Boolean::False->get_Value());
    EXPECT_TRUE(Boolean::True->get_Value());
    EXPECT_STREQ(Boolean::FalseString->get_Text(), "False");
    EXPECT_STREQ(Boolean::TrueString->get_Text(), "True");
    // The element type is spelled out because the constants are pointers to different classes,
    // from which no common type could be deduced.
    for (Object* constant : std::initializer_list<Object*>{
             Int32::MinValue, UInt32::MaxValue, Boolean::True, Single::MinValue,
             Boolean::TrueString}) {
        { RefPtr<Object> held = constant; }
        // Taking and dropping a reference must leave the marker in place; a constant that was
        // counted normally could reach zero and be destroyed.
        EXPECT_EQ(constant->get_UseCount(), StaticObjectMarker);
    }
    EXPECT_EQ(TypeTable::get_LiveInstances(), 0u) << "constants are not counted as live";
}

// Copies the 32 bits of another box without a range check, so the largest UInt32 becomes -1 and
// 'A' becomes 65. Single, String and null give a null result instead of a conversion.
TEST_F(EngineValueTypesTest, Int32BoxTakesThe32BitValueOfAnotherBox) {
    const struct {
        RefPtr<Object> source;
        bool made;
        int32_t value;
    } cases[] = {
        {new Int32(-3), true, -3},        {UInt32::MaxValue, true, -1},
        {Boolean::True, true, 1},         {new Char('A'), true, 65},
        {new Single(2.0), false, 0},      {String::New("7"), false, 0},
        {nullptr, false, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        RefPtr<Int32> box = Int32::Box(cases[i].source);
        ASSERT_EQ(box != nullptr, cases[i].made) << "case " << i;
        if (box != nullptr) {
            EXPECT_EQ(box->get_Value(), cases[i].value) << "case " << i;
            // A new box is made even if the source is already an Int32, so the result never shares
            // its identity with the source.
            EXPECT_NE(box.Get(), cases[i].source.Get());
        }
    }
}

// The C library in the "C" locale is the reference for the ASCII range; above it nothing is
// classified or mapped, whatever locale the process runs in.
TEST(EngineCharTest, ClassesMatchTheCLocaleAndIgnoreBytesAbove127) {
    // Passing null only asks for the current locale. The reference functions depend on it, so the
    // comparison is meaningful only while it is "C".
    ASSERT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
    // Runs over int values from 0 to 255 because the C functions require an unsigned char value,
    // whereas the char passed to the engine may be negative for 128 and above.
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const bool ascii = b < 128;
        SCOPED_TRACE(b);
        EXPECT_EQ(Char::IsWhiteSpace(c), ascii && isspace(b) != 0);
        EXPECT_EQ(Char::IsLetter(c), ascii && isalpha(b) != 0);
        EXPECT_EQ(Char::IsDigit(c), ascii && isdigit(b) != 0);
        EXPECT_EQ(Char::IsLetterOrDigit(c), ascii && isalnum(b) != 0);
        EXPECT_EQ(Char::IsControl(c), ascii && iscntrl(b) != 0);
        EXPECT_EQ(static_cast<unsigned char>(Char::ToUpper(c)), ascii ? toupper(b) : b);
        EXPECT_EQ(static_cast<unsigned char>(Char::ToLower(c)), ascii ? tolower(b) : b);
    }
}

TEST(EngineMessagesTest, DroppedUntilASinkIsInstalled) {
    Engine_SetMessageSink(nullptr);
    EXPECT_EQ(Engine_Printf("%s", "nobody listens"), 0);
    // Static because the sink is a plain function pointer: a lambda converts to one only if it
    // captures nothing, and a static can be used without capture. It keeps its content between
    // repeated runs, hence the clear.
    static std::string received;
    received.clear();
    Engine_SetMessageSink([](const char* text) {
        received += text;
        return static_cast<int>(std::string(text).size());
    });
    // 18 characters of fixed text, 3 for "bad" and 2 for CR LF make 23.
    EXPECT_EQ(Engine_Printf("XML parser error: %s\r\n", "bad"), 23);
    EXPECT_EQ(received, "XML parser error: bad\r\n");
    received.clear();
    std::string longText(600, 'm');
    EXPECT_EQ(Engine_Printf("%s", longText.c_str()), 511) << "the capture keeps 511 characters";
    Engine_SetMessageSink(nullptr);
    EXPECT_EQ(Engine_GetMessageSink(), nullptr);
}

// A thread's run keeps that thread's messages, so a validation on a worker never writes into
// the host's sink (the parser's capture, which the main thread uses meanwhile); other threads
// still reach the sink. The run counts the nodes its loops pass and answers its host's stop.
TEST(EngineMessagesTest, AThreadsRunKeepsItsMessagesCountsItsNodesAndAnswersItsStop) {
    // Static for the sink's sake, as in the test before, and cleared for the same reason.
    static std::string received;
    received.clear();
    Engine_SetMessageSink([](const char* text) {
        received += text;
        return static_cast<int>(std::string(text).size());
    });
    // Both atomics are handed to the run by address, so they are declared before the thread and
    // live until after the join.
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> nodes{0};
    std::string kept;
    std::vector<bool> answers;
    std::thread worker([&] {
        // Asked before the run exists, so the answer is false and the question is not counted.
        answers.push_back(Engine_StopRequested());
        EngineRun run(&stop, &nodes);
        EXPECT_EQ(Engine_Printf("worker %d\r\n", 1), 10);
        answers.push_back(Engine_StopRequested());
        answers.push_back(Engine_StopRequested());
        // Set by the worker itself, which fixes the order: the two questions before it must get
        // false and the one after it true.
        stop = true;
        answers.push_back(Engine_StopRequested());
        // The messages belong to the run, which ends with this lambda, so they have to be taken
        // out here.
        kept = run.TakeMessages();
    });
    // The string and the vector are not atomic; the join makes it valid for the main thread to
    // read them.
    worker.join();
    EXPECT_EQ(Engine_Printf("main %d\r\n", 2), 8);
    EXPECT_EQ(received, "main 2\r\n");
    EXPECT_EQ(kept, "worker 1\r\n");
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false, true})) << "outside a run, never; inside, once asked";
    // Four questions were asked in the worker, the first of them outside the run, which leaves 3.
    EXPECT_EQ(nodes.load(), 3u) << "every question inside the run counts a node";
    // The stop flag is still true here, so this shows that it reaches only the thread whose run
    // was given it.
    EXPECT_FALSE(Engine_StopRequested()) << "the main thread has no run";
    Engine_SetMessageSink(nullptr);
}

}  // namespace
