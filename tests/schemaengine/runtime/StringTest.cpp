/*
 * Exercises the engine's immutable String and the StringBuilder that assembles text for it. Most
 * tests run a table of inputs through one operation and compare the resulting texts. Where the
 * result must be the shared String::Empty, or must reuse existing characters, they compare
 * pointers instead. The runtime fixture surrounds each test, so a reference leaked by an operation
 * also fails the test that used it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/Memory.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/StringBuilder.h"
#include "tests/schemaengine/runtime/RuntimeFixture.h"

namespace {

using EngineStringTest = RuntimeTest;

// Uses the stored length, so zero bytes would not shorten the text, and shows a null string as
// "<null>" to keep it apart from an empty one.
std::string Text(const String* s) {
    return s == nullptr ? "<null>" : std::string(s->get_Text(), s->get_Length());
}

RefPtr<String> S(const char* text) { return String::New(text); }

// A doubled opening brace yields one brace and starts no placeholder, while closing braces outside
// a placeholder are copied unchanged, so "{{0}}" gives "{0}}". The X format reads the argument as
// a decimal number up to the first other character and writes lowercase hex: "12abc" is read as 12
// and becomes "c".
TEST_F(EngineStringTest, FormatFillsPlaceholders) {
    const struct {
        const char* pattern;
        std::vector<const char*> args;  // nullptr: a null object
        const char* expected;
    } cases[] = {
        {"{0}-{1}", {"a", "b"}, "a-b"},
        {"{1}{0}{1}", {"a", "b"}, "bab"},
        {"{{0}}", {"a"}, "{0}}"},
        {"}}", {"a"}, "}}"},
        {"{ 1}", {"a", "b"}, "b"},
        {"[{0}]", {nullptr}, "[]"},
        {"{0:X}", {"255"}, "ff"},
        {"{0:x}", {"255"}, "ff"},
        {"<{0:X}>", {"12abc"}, "<c>"},
        {"{0:X}", {" 4294967295"}, "ffffffff"},
        {"{0:X}", {"0"}, "0"},
        {"no placeholder", {"a"}, "no placeholder"},
        {"{0}", {""}, ""},
    };
    for (const auto& c : cases) {
        std::vector<RefPtr<String>> texts;
        for (const char* arg : c.args) {
            // A default RefPtr keeps the argument null, which String::New would not, as it makes
            // an empty string from null.
            texts.push_back(arg == nullptr ? RefPtr<String>() : S(arg));
        }
        RefPtr<String> result;
        // The number of arguments selects the overload, so a row must supply one or two.
        if (texts.size() == 1) {
            result = String::Format(c.pattern, texts[0]);
        } else {
            result = String::Format(c.pattern, texts[0], texts[1]);
        }
        EXPECT_EQ(Text(result), c.expected) << c.pattern;
    }
}

// The 'x' and 'y' around the placeholders show that the text already produced is dropped as well.
// The index 4294967296 is 2 to the power of 32 and would wrap to 0 in 32 bits, naming a valid
// argument, so it has to be caught as too large.
TEST_F(EngineStringTest, MalformedPlaceholderEmptiesTheWholeResult) {
    const struct {
        const char* pattern;
        const char* argument;
    } cases[] = {
        {"x{2}y", "a"},             // index beyond the arguments
        {"x{}y", "a"},              // no digits
        {"x{a}y", "a"},             // no digits
        {"x{0:d}y", "5"},           // another format letter
        {"x{0:}y", "5"},            // format letter missing
        {"x{0:X}y", "abc"},         // not a decimal number
        {"x{0:X}y", "-1"},          // not an unsigned number
        {"x{0:X}y", "4294967296"},  // beyond 32 bits
        {"x{0", "a"},               // unterminated
        {"x{0 }y", "a"},            // blank before the brace
        {"x{0:", "a"},              // ':' at the end is no format
        {"x{4294967296}y", "a"},
    };
    for (const auto& c : cases) {
        // Two arguments are passed, which makes 2 the first index out of range.
        RefPtr<String> result = String::Format(c.pattern, S(c.argument), S("unused"));
        // Compares pointers, so the result has to be the shared empty string and not merely a text
        // of length zero.
        EXPECT_EQ(result.Get(), String::Empty) << c.pattern;
    }
}

// A builder contributes its current text, while a plain object and a null contribute nothing. The
// bars in the pattern show which position came out empty.
TEST_F(EngineStringTest, FormatUsesEachArgumentsText) {
    RefPtr<StringBuilder> builder = new StringBuilder("built");
    RefPtr<Object> plain = new Object();
    RefPtr<String> pattern = String::FromLiteral("{0}|{1}|{2}|{3}|{4}|{5}|{6}");
    RefPtr<String> result =
        String::Format(pattern.Get(), builder, plain, S("2"), nullptr, S("4"), S("5"), S("6"));
    EXPECT_EQ(Text(result), "built||2||4|5|6");
    // The cast selects the overload that takes a String pattern. A null pattern gives the shared
    // empty string.
    EXPECT_EQ(String::Format(static_cast<const String*>(nullptr), S("a")).Get(), String::Empty);
}

// The placeholder sits at offset 12000, beyond the cut, so nothing of "tail" may appear. Unlike a
// malformed pattern, an overlong one keeps the part that fits.
TEST_F(EngineStringTest, FormatCutsTheResultAt9999Bytes) {
    std::string pattern(12000, 'p');
    pattern += "{0}";
    RefPtr<String> result = String::Format(pattern.c_str(), S("tail"));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->get_Length(), 9999);
    EXPECT_EQ(Text(result), std::string(9999, 'p'));
}

TEST_F(EngineStringTest, Searches) {
    RefPtr<String> dotted = S("a.b.c");
    EXPECT_EQ(dotted->LastIndexOf('.'), 3);
    EXPECT_EQ(S(".abc")->LastIndexOf('.'), -1) << "index 0 is never examined";
    // The search runs backwards from the end and stops before index 0, so the second dot is found
    // here, while the lone dot in the next check is not.
    EXPECT_EQ(S("..")->LastIndexOf('.'), 1);
    EXPECT_EQ(S(".")->LastIndexOf('.'), -1);
    EXPECT_EQ(String::Empty->LastIndexOf('.'), -1);
    EXPECT_EQ(dotted->IndexOf('.'), 1);
    EXPECT_EQ(dotted->IndexOf('x'), -1);
    // The terminator is not part of the text, so looking for a zero byte in an empty string finds
    // nothing.
    EXPECT_EQ(String::Empty->IndexOf('\0'), -1);
    EXPECT_EQ(dotted->IndexOf("b.c", 0), 2);
    EXPECT_EQ(dotted->IndexOf(".", 2), 3);
    EXPECT_EQ(dotted->IndexOf("c.", 0), -1);
    // The text has five characters. An empty pattern matches at its start position, but only while
    // that position is inside the text: 4 is accepted and 5 is not.
    EXPECT_EQ(dotted->IndexOf("", 4), 4);
    EXPECT_EQ(dotted->IndexOf("", 5), -1);
    EXPECT_EQ(dotted->IndexOf("a", 6), -1);
    EXPECT_EQ(dotted->IndexOf("a", -1), -1);
    EXPECT_TRUE(dotted->StartsWith("a.b"));
    EXPECT_TRUE(dotted->StartsWith(S("a.b.c")));
    EXPECT_FALSE(dotted->StartsWith("a.b.c."));
    // The cast chooses between the overloads for characters and for strings, as a bare nullptr
    // would fit both. A null prefix never matches, whereas an empty suffix does.
    EXPECT_FALSE(dotted->StartsWith(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(dotted->EndsWith("b.c"));
    EXPECT_TRUE(dotted->EndsWith(""));
    // The suffix is longer than the text, so the comparison must be refused before it reaches in
    // front of the first character.
    EXPECT_FALSE(dotted->EndsWith("xa.b.c"));
}

// The number of pieces is the number of separators plus one, so ";" gives two empty pieces and an
// empty text gives one.
TEST_F(EngineStringTest, SplitKeepsEmptyPieces) {
    const struct {
        const char* text;
        char separator;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a;b", ';', {"a", "b"}}, {";", ';', {"", ""}}, {"a,,b", ',', {"a", "", "b"}},
        {"a,", ',', {"a", ""}},   {"", ',', {""}},      {"abc", ',', {"abc"}},
    };
    for (const auto& c : cases) {
        RefPtr<StringCollection> pieces = S(c.text)->Split(c.separator);
        ASSERT_NE(pieces, nullptr);
        std::vector<std::string> got;
        for (int i = 0; i < pieces->get_Count(); ++i) {
            got.push_back(Text(pieces->get_Item(i)));
        }
        EXPECT_EQ(got, c.pieces) << c.text;
    }
}

TEST_F(EngineStringTest, TrimRemovesSurroundingWhiteSpaceOnly) {
    EXPECT_EQ(Text(S("  \tinner  text\r\n")->Trim()), "inner  text");
    // When nothing remains, the shared empty string is returned instead of a new one.
    EXPECT_EQ(S(" \t\r\n\v\f ")->Trim().Get(), String::Empty);
    EXPECT_EQ(String::Empty->Trim().Get(), String::Empty);
    EXPECT_EQ(Text(S("\xA0x\xA0")->Trim()), "\xA0x\xA0") << "no folding above ASCII";
    RefPtr<String> clean = S("clean");
    EXPECT_EQ(Text(clean->Trim()), "clean");
}

// Bytes above 127 enter the hash as negative numbers: E9 is 233 unsigned but counts as -23. Using
// unsigned characters would change the hash of such texts while leaving pure ASCII ones alone.
TEST_F(EngineStringTest, HashMatchesTheSignedByteFormula) {
    const struct {
        const char* text;
        int32_t hash;
    } cases[] = {
        {"", 0},
        {"a", 97},
        {"\xE9", -23},
        {"Norvellen.NodeEngine.Node", 347432487},
        {"\xFF\xFE\x80"
         "abc",
         -34193087},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S(c.text)->GetHashCode(), c.hash) << c.text;
    }
    // An owned and a borrowed string with the same text must agree, because they are also equal to
    // each other.
    EXPECT_EQ(S("same")->GetHashCode(), String::FromLiteral("same")->GetHashCode());
}

// Null sorts before everything and equals null. Ignoring case folds to lowercase, which matters
// for characters between the two alphabets: '_' is 95 and sorts before 'a' at 97, though it would
// come after 'A' at 65. Bytes above ASCII are not folded, so C9 and E9 stay different. Here bytes
// count as unsigned, unlike in the hash, and E9 sorts after 'a'.
TEST_F(EngineStringTest, ComparisonsAreOrdinalOverUnsignedBytes) {
    const struct {
        const char* a;  // nullptr: a null String
        const char* b;
        bool ignoreCase;
        int expected;
    } cases[] = {
        {nullptr, nullptr, false, 0}, {nullptr, "x", false, -1}, {"x", nullptr, false, 1},
        {"a", "b", false, -1},        {"b", "a", false, 1},      {"ab", "abc", false, -1},
        {"abc", "ab", false, 1},      {"\xE9", "a", false, 1},   {"ABC", "abc", false, -1},
        {"ABC", "abc", true, 0},      {"_", "A", true, -1},      {"\xC9", "\xE9", true, -1},
        {"same", "same", false, 0},
    };
    for (const auto& c : cases) {
        RefPtr<String> a = c.a == nullptr ? RefPtr<String>() : S(c.a);
        RefPtr<String> b = c.b == nullptr ? RefPtr<String>() : S(c.b);
        EXPECT_EQ(String::Compare(a, b, c.ignoreCase), c.expected) << c.a << " / " << c.b;
        // The overload taking plain characters must give the same answers, including for null.
        EXPECT_EQ(String::Compare(a, c.b, c.ignoreCase), c.expected) << c.a << " / " << c.b;
    }
    RefPtr<Object> plain = new Object();
    EXPECT_EQ(S("a")->CompareTo(nullptr), 1);
    // An object that is not a string sorts like null, below the text.
    EXPECT_EQ(S("a")->CompareTo(plain), 1);
    EXPECT_EQ(S("a")->CompareTo(S("b")), -1);
}

TEST_F(EngineStringTest, EqualsComparesTextsOfStringsOnly) {
    RefPtr<String> a = S("text");
    EXPECT_TRUE(a->Equals(S("text")));
    EXPECT_TRUE(a->Equals(String::FromLiteral("text")));
    EXPECT_FALSE(a->Equals(S("text ")));
    EXPECT_FALSE(a->Equals(nullptr));
    RefPtr<StringBuilder> builder = new StringBuilder("text");
    // The builder holds the same characters but is another type, so it is not equal.
    EXPECT_FALSE(a->Equals(builder));
    // A string is its own text form, so ToString returns the same object and makes no copy.
    EXPECT_EQ(a->ToString().Get(), a.Get());
}

TEST_F(EngineStringTest, ConstructionCopiesOrBorrows) {
    char buffer[] = "copied";
    RefPtr<String> copy = String::New(buffer);
    RefPtr<String> borrowed = String::FromLiteral(buffer);
    // Changing the buffer afterwards tells the two apart: the copy keeps its 'c', while the
    // borrowed string shows the new 'C'. Whoever borrows must therefore keep the characters alive
    // and unchanged for as long as the string is used.
    buffer[0] = 'C';
    EXPECT_EQ(Text(copy), "copied");
    EXPECT_FALSE(copy->IsBorrowed());
    EXPECT_EQ(Text(borrowed), "Copied");
    EXPECT_TRUE(borrowed->IsBorrowed());
    // The arguments are start and count, so three characters from index 2 of "Copied" give "pie".
    EXPECT_EQ(Text(String::New(buffer, 2, 3)), "pie");
    RefPtr<String> none = String::New(nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->get_Length(), 0);
    EXPECT_STREQ(none->get_Text(), "");
    EXPECT_EQ(String::New("abc", 1, 0)->get_Length(), 0);
}

TEST_F(EngineStringTest, SubstringSharesBorrowedTextsAndChecksItsRange) {
    static const char kLiteral[] = "prefix.tail";
    RefPtr<String> borrowed = String::FromLiteral(kLiteral);
    RefPtr<String> tail = borrowed->Substring(7);
    // The tail of a borrowed text points into the same characters, which works because both end at
    // the same terminator. The tail of an owned text is a separate copy.
    EXPECT_EQ(tail->get_Text(), kLiteral + 7);
    EXPECT_TRUE(tail->IsBorrowed());
    RefPtr<String> owned = S(kLiteral);
    RefPtr<String> ownedTail = owned->Substring(7);
    EXPECT_EQ(Text(ownedTail), "tail");
    EXPECT_FALSE(ownedTail->IsBorrowed());
    // The text has 11 characters. A start of 11 is still valid and leaves nothing, while 12 is out
    // of range.
    EXPECT_EQ(owned->Substring(11)->get_Length(), 0);
    EXPECT_EQ(owned->Substring(12).Get(), String::Empty);
    EXPECT_EQ(owned->Substring(-1).Get(), String::Empty);
    EXPECT_EQ(Text(owned->Substring(1, 5)), "refix");
    EXPECT_EQ(Text(owned->Substring(7, 4)), "tail");
    // A range that runs past the end is refused outright and not shortened: 7 plus 5 is 12, one
    // more than the length.
    EXPECT_EQ(owned->Substring(7, 5).Get(), String::Empty);
    EXPECT_EQ(owned->Substring(-1, 2).Get(), String::Empty);
    EXPECT_EQ(owned->Substring(2, -1).Get(), String::Empty);
    // Start plus count would exceed the largest 32-bit integer here, so a range check that simply
    // added them could wrap to a negative end and let the range through.
    EXPECT_EQ(owned->Substring(1, 0x7fffffff).Get(), String::Empty) << "no overflow";
}

TEST_F(EngineStringTest, ReplaceScansLeftToRight) {
    EXPECT_EQ(Text(S("a.b.c")->Replace(S("."), S("::"))), "a::b::c");
    // After the match at index 0 the scan goes on at index 2, so matches never overlap and the
    // last 'a' is left over.
    EXPECT_EQ(Text(S("aaa")->Replace(S("aa"), S("b"))), "ba");
    // A null replacement deletes the matches. An empty search text, as in the next check, leaves
    // the string unchanged.
    EXPECT_EQ(Text(S("abc")->Replace(S("c"), nullptr)), "ab");
    EXPECT_EQ(Text(S("abc")->Replace(String::Empty, S("x"))), "abc");
    EXPECT_EQ(Text(S("ab")->Replace(S("abc"), S("x"))), "ab");
    std::string longText(1000, 'x');
    // The result is twice as long as the source, so its buffer cannot be sized from the original
    // text.
    EXPECT_EQ(Text(S(longText.c_str())->Replace(S("x"), S("yy"))), std::string(2000, 'y'));
}

TEST_F(EngineStringTest, ConcatJoinsTheTextsOfObjects) {
    RefPtr<StringBuilder> builder = new StringBuilder("B");
    EXPECT_EQ(Text(String::Concat(S("a"), nullptr)), "a");
    EXPECT_EQ(Text(String::Concat(S("a"), builder, S("c"))), "aBc");
    EXPECT_EQ(Text(String::Concat(S("1"), S("2"), S("3"), S("4"))), "1234");
    RefPtr<Object> plain = new Object();
    // Neither argument has any text, and the shared empty string comes back.
    EXPECT_EQ(String::Concat(nullptr, plain).Get(), String::Empty);
}

TEST_F(EngineStringTest, BuilderGrowsByDoublingAndCopiesOnToString) {
    RefPtr<StringBuilder> builder = new StringBuilder();
    EXPECT_EQ(builder->get_Capacity(), 148);
    std::string chunk(100, 'x');
    builder->Append(chunk.c_str())->Append(chunk.c_str());
    EXPECT_EQ(builder->get_Length(), 200);
    // The second chunk does not fit into 148, so the capacity doubles once to 296, which holds all
    // 200 characters.
    EXPECT_EQ(builder->get_Capacity(), 296);
    // The count is an upper limit: "abc" with 2 adds "ab", "z" with 5 adds just the one character
    // it has, and null adds nothing. With the "!" below, the length is 200 + 2 + 1 + 1 = 204.
    builder->Append("abc", 2)->Append("z", 5)->Append(static_cast<const char*>(nullptr));
    builder->Append(S("!"));
    EXPECT_EQ(builder->get_Length(), 204);
    EXPECT_EQ(builder->get_Chars(200), 'a');
    EXPECT_EQ(builder->get_Chars(203), '!');
    // Reading at the length or below zero returns a zero character instead of touching memory
    // outside the text.
    EXPECT_EQ(builder->get_Chars(204), '\0');
    EXPECT_EQ(builder->get_Chars(-1), '\0');
    RefPtr<String> text = builder->ToString();
    builder->Append("more");
    // The string made earlier keeps its 204 characters, so later appends do not reach it.
    EXPECT_EQ(text->get_Length(), 204);
    EXPECT_EQ(RefPtr<StringBuilder>(new StringBuilder(1000))->get_Capacity(), 1000);
    EXPECT_EQ(
        RefPtr<StringBuilder>(new StringBuilder(std::string(300, 'q').c_str()))->get_Capacity(),
        301);
}

TEST_F(EngineStringTest, BuilderKeepsItsTextWhenGrowthFails) {
    RefPtr<StringBuilder> builder = new StringBuilder("start");
    // Armed after the builder exists, so that the failure hits the growth and not the first
    // allocation.
    Mem_InjectHeapFailures(1);
    builder->Append(std::string(500, 'x').c_str());
    // The append that could not grow is dropped as a whole, leaving text and capacity as they
    // were.
    EXPECT_EQ(Text(builder->ToString()), "start");
    EXPECT_EQ(builder->get_Capacity(), 148);
    // Two more characters fit into the existing buffer, so the builder remains usable after the
    // failure.
    builder->Append("ed");
    EXPECT_EQ(Text(builder->ToString()), "started");
}

}  // namespace
