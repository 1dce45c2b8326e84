/*
 * Checks the comparer that NoCase shares out for keys whose ASCII case does not matter. Equality
 * and hash are tested side by side because a hashed lookup needs equal keys to have equal hashes.
 * Keys that are not Strings fall back to their own equality and hash.
 */
#include <gtest/gtest.h>

#include "schemaengine/runtime/NoCase.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "tests/schemaengine/runtime/RuntimeFixture.h"

namespace {

using EngineNoCaseTest = RuntimeTest;

// Null stays a null holder instead of becoming an empty String, since the cases tell the two
// apart.
RefPtr<String> S(const char* text) { return text == nullptr ? nullptr : String::New(text); }

TEST_F(EngineNoCaseTest, EqualityFoldsAsciiLettersOnly) {
    RefPtr<IEqualityComparer> noCase = NoCase::get_Default();
    ASSERT_NE(noCase, nullptr);
    const struct {
        const char* a;  // nullptr: a null String
        const char* b;
        bool equal;
    } cases[] = {
        {"InterfaceName", "interfacename", true},
        {"ABC-_09", "abc-_09", true},
        {"", "", true},
        {nullptr, nullptr, true},
        {nullptr, "", false},
        {"", nullptr, false},
        {"abc", "abd", false},
        {"abc", "abcd", false},
        {"\xc9t\xc9", "\xe9t\xe9", false},  // Latin-1 letters do not fold
        {"[", "{", false},                  // neighbours of the letters do not fold
        {"@", "`", false},
    };
    for (const auto& c : cases) {
        RefPtr<String> a = S(c.a);
        RefPtr<String> b = S(c.b);
        EXPECT_EQ(noCase->Equals(a, b), c.equal) << (c.a ? c.a : "<null>") << " / "
                                                 << (c.b ? c.b : "<null>");
        // Two nulls are equal too, but they are not asked for a hash.
        if (c.equal && a != nullptr) {
            EXPECT_EQ(noCase->GetHashCode(a), noCase->GetHashCode(b)) << c.a;
        }
    }
}

TEST_F(EngineNoCaseTest, HashStartsFrom0x12345678AndTakesBytesAsSigned) {
    RefPtr<IEqualityComparer> noCase = NoCase::get_Default();
    // The one-byte rows fit 0x34567888 plus the folded byte: 0x61 for a gives 0x345678e9, and \xff
    // as -1 gives 0x34567887. Taken as unsigned, \xff would give 0x34567987.
    const struct {
        const char* text;
        uint32_t hash;
    } cases[] = {
        {"", 0x12345678u},       {"a", 0x345678e9u},    {"A", 0x345678e9u},
        {"Name", 0x9ae7d503u},   {"NAME", 0x9ae7d503u}, {"\xff", 0x34567887u},
        {"\xc9", 0x34567851u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<uint32_t>(noCase->GetHashCode(S(c.text))), c.hash) << c.text;
    }
}

TEST_F(EngineNoCaseTest, OtherKeysKeepTheirOwnEquality) {
    RefPtr<IEqualityComparer> noCase = NoCase::get_Default();
    RefPtr<Int32> five = new Int32(5);
    // A new object starts with no count, so the temporary holder is what destroys it after the
    // comparison.
    EXPECT_TRUE(noCase->Equals(five, RefPtr<Int32>(new Int32(5))));
    EXPECT_FALSE(noCase->Equals(five, RefPtr<Int32>(new Int32(6))));
    EXPECT_FALSE(noCase->Equals(five, S("5")));
    EXPECT_EQ(noCase->GetHashCode(five), 5);
}

TEST_F(EngineNoCaseTest, OneSharedInstanceThatCountingNeverDestroys) {
    RefPtr<IEqualityComparer> first = NoCase::get_Default();
    RefPtr<IEqualityComparer> second = NoCase::get_Default();
    EXPECT_EQ(first.Get(), second.Get());
    Object* self = first->Self();
    // The count of an immortal starts at the marker instead of 0; each of the two holders adds one
    // to it.
    EXPECT_EQ(self->get_UseCount(), StaticObjectMarker + 2) << "two holders, no destruction";
    EXPECT_STREQ(self->GetType().get_FullName(), "Norvellen.Util.NoCase");
    EXPECT_EQ(ObjectCast<IEqualityComparer>(self), first.Get());
    EXPECT_EQ(NoCase::Cast(self), static_cast<NoCase*>(self));
}

}  // namespace
