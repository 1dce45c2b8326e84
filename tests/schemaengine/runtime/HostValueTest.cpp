/*
 * Exercises the flat HostValue calls that hand engine values to a host: texts lent from a ring of
 * 100 slots, typed reads that answer zero or null for the wrong type, and XML escaping into the
 * caller's buffer. A lent text lives as long as its slot, whatever becomes of the value it was
 * made from, so the ring is state shared by successive calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/XmlText.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/HostValue.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "tests/schemaengine/runtime/RuntimeFixture.h"

namespace {

class EngineHostValueTest : public RuntimeTest {
protected:
    // A slot may still hold a String when a test ends, so the ring lets go of it before the base
    // fixture tears down.
    void TearDown() override {
        HostValue_ResetRing();
        RuntimeTest::TearDown();
    }
};

TEST_F(EngineHostValueTest, TextsStayValidForTheNext99Calls) {
    RefPtr<Int32> box = new Int32(-17);
    const char* first = HostValue_GetText(box);
    EXPECT_STREQ(first, "-17");
    // If null took a slot, this call and the 99 below would make 100 and overwrite the slot of
    // "-17".
    EXPECT_STREQ(HostValue_GetText(nullptr), "") << "takes no slot";
    for (int i = 0; i < 99; ++i) {
        HostValue_GetText(String::Empty);
    }
    EXPECT_STREQ(first, "-17") << "still held after 99 calls";
    // The box dies here, but its text is a String of its own that the ring still counts.
    box.Reset();
    EXPECT_EQ(Int32::StaticType().get_LiveInstances(), 0u);
    EXPECT_GE(String::StaticType().get_LiveInstances(), 1u);
    // String::Empty is not counted as a live instance, so replacing "-17" with it brings the count
    // to 0.
    HostValue_GetText(String::Empty);
    EXPECT_EQ(String::StaticType().get_LiveInstances(), 0u) << "the 100th call reuses the slot";
}

TEST_F(EngineHostValueTest, ValuesOfTheRightTypeOnlyAndNullTests) {
    RefPtr<ArrayList> list = new ArrayList();
    RefPtr<Int32> box = new Int32(42);
    list->Add(box);
    EXPECT_EQ(HostValue_GetInt32(box), 42);
    EXPECT_EQ(HostValue_GetInt32(Boolean::True), 0);
    EXPECT_EQ(HostValue_GetInt32(nullptr), 0);
    EXPECT_TRUE(HostValue_GetBoolean(Boolean::True));
    EXPECT_FALSE(HostValue_GetBoolean(box));
    EXPECT_EQ(HostValue_GetSingle(Single::MaxValue), 3.402823e38);
    EXPECT_EQ(HostValue_GetSingle(box), 0.0);
    EXPECT_EQ(HostValue_GetListCount(list), 1);
    EXPECT_EQ(HostValue_GetListCount(box), 0);
    EXPECT_EQ(HostValue_GetListItem(list, 0), box.Get());
    EXPECT_EQ(HostValue_GetListItem(list, 1), nullptr);
    EXPECT_EQ(HostValue_GetListItem(box, 0), nullptr);
    EXPECT_TRUE(HostValue_IsNull(nullptr));
    EXPECT_TRUE(HostValue_IsNull(DBNull::Value));
    EXPECT_FALSE(HostValue_IsNull(String::Empty));
    // The box and the list hold one count each; this makes 3 and HostValue_Release brings it back
    // to 2.
    box->AddRef();
    HostValue_Release(box);
    EXPECT_EQ(box->get_UseCount(), 2);
}

TEST_F(EngineHostValueTest, EscapeXmlWritesEntitiesWithinTheBuffer) {
    char buffer[64];
    // The result counts characters without the terminator: 1 for a, 6 for &quot; and 1 for b make
    // 8.
    EXPECT_EQ(HostValue_EscapeXml("a\"b", buffer, sizeof buffer), 8);
    EXPECT_STREQ(buffer, "a&quot;b");
    EXPECT_EQ(HostValue_EscapeXml("<&>'#\r\n", buffer, sizeof buffer), 34);
    EXPECT_STREQ(buffer, "&lt;&amp;&gt;&apos;&num;&#13;&#10;");
    EXPECT_EQ(HostValue_EscapeXml("", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(HostValue_EscapeXml("abc", buffer, 4), 3) << "the terminator fits exactly";
    EXPECT_EQ(HostValue_EscapeXml("abc", buffer, 3), -1);
    // The text a&amp; is 6 characters and needs 7 bytes with its terminator, so 6 is refused and 7
    // below is enough.
    EXPECT_EQ(HostValue_EscapeXml("a&", buffer, 6), -1) << "an entity is never cut";
    EXPECT_EQ(HostValue_EscapeXml("a&", buffer, 7), 6);
    // Even an empty text needs a byte for the terminator; -1 means too little room, -2 a null
    // pointer.
    EXPECT_EQ(HostValue_EscapeXml("", buffer, 0), -1);
    EXPECT_EQ(HostValue_EscapeXml(nullptr, buffer, sizeof buffer), -2);
    EXPECT_EQ(HostValue_EscapeXml("a", nullptr, 10), -2);
}

// The engine's escape is the converter's: a control byte XML 1.0 cannot carry is left out
// and 8-bit text becomes UTF-8, so what it writes is well-formed.
TEST_F(EngineHostValueTest, EscapeXmlWritesWhatTheConvertersEscapeWrites) {
    // These 7 bytes become 14: caf stays 3, \xE9 becomes 2, \x01 vanishes, and the last two become
    // 4 and 5.
    const std::string text = "caf\xE9\x01<#";
    std::string converter;
    XmlText_AppendEscaped(converter, text, nullptr);
    char buffer[64];
    EXPECT_EQ(HostValue_EscapeXml(text.c_str(), buffer, sizeof buffer), int(converter.size()));
    EXPECT_EQ(std::string(buffer), converter);
    EXPECT_EQ(std::string(buffer), "caf\xC3\xA9&lt;&num;");
}

}  // namespace
