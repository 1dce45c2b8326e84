// Integer, range, float, boolean and date properties, and integer enumerations.
#include <cstdlib>
#include <string>

#include "schemaengine/runtime/DateTime.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/Int32Range.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/NodeClassPropertyEnum.h"
#include "tests/schemaengine/schema/EngineFixture.h"
#include "tests/support/TestSupport.h"

using namespace enginetest;

namespace {

// Covers the properties whose values are numbers, ranges, flags or dates. Most checks go through
// text in both directions; comparisons, copies and host-supplied floats use value objects
// directly.
class ValueTypePropertyTest : public PropertyTest {
protected:
    // Accepted values come back as "=" and their normalised text, so " 10 - 20 " gives "=10-20".
    // Refused values come back as the rendered error.
    static std::string Value(NodeClassProperty* definition, const std::string& text) {
        return ParseAndCheck(definition, text);
    }
};

TEST_F(ValueTypePropertyTest, ParsesChecksAndWritesValues) {
    struct Case {
        const char* element;
        const char* text;
        const char* expected;
    };
    // An integer may have a leading blank or "+", but no trailing blank. 3000000000 exceeds the
    // 32-bit maximum 2147483647 and already fails in parsing. A range must lie wholly within the
    // limits: 50-150 breaks max 100 by its upper end, 5-15 breaks min 10 by its lower end. "-5" is
    // no range because "-" separates the two ends. Dates without limits of their own must lie
    // between 2000-01-01 and 2030-01-01, and explicit min and max replace both bounds, so 2035
    // passes in that row.
    const Case cases[] = {
        {"<integer name=\"a\"/>", "42", "=42"},
        {"<integer name=\"a\"/>", " 42", "=42"},
        {"<integer name=\"a\"/>", "+42", "=42"},
        {"<integer name=\"a\"/>", "42 ", "InvalidValueInteger(42 ).\r\n"},
        {"<integer name=\"a\"/>", "4x", "InvalidValueInteger(4x).\r\n"},
        {"<integer name=\"a\" allowNull=\"1\"/>", "", "="},
        {"<integer name=\"a\"/>", "3000000000", "InvalidValueInteger(3000000000).\r\n"},
        {"<integer name=\"a\"/>", "-2147483648", "=-2147483648"},
        {"<integer name=\"a\"/>", "2147483647", "=2147483647"},
        {"<integer name=\"a\" min=\"0\" max=\"65535\"/>", "65536",
         "MustBeLesserThanOrEqual(65536, 65535).\r\n"},
        {"<integer name=\"a\" min=\"0\" max=\"65535\"/>", "-1",
         "MustBeGreaterThanOrEqual(-1, 0).\r\n"},
        {"<integerRange name=\"a\"/>", "10-20", "=10-20"},
        {"<integerRange name=\"a\"/>", " 10 - 20 ", "=10-20"},
        {"<integerRange name=\"a\"/>", "15", "=15"},
        {"<integerRange name=\"a\"/>", "5-5", "=5"},
        {"<integerRange name=\"a\"/>", "20-10", "InvalidValueIntegerRange(20-10).\r\n"},
        {"<integerRange name=\"a\"/>", "-5", "InvalidValueIntegerRange(-5).\r\n"},
        {"<integerRange name=\"a\"/>", "1-2-3", "InvalidValueIntegerRange(1-2-3).\r\n"},
        {"<integerRange name=\"a\"/>", "1-3000000000",
         "InvalidValueIntegerRange(1-3000000000).\r\n"},
        {"<integerRange name=\"a\" max=\"100\"/>", "50-150",
         "MustBeLesserThanOrEqual(50-150, 100).\r\n"},
        {"<integerRange name=\"a\" min=\"10\"/>", "5-15",
         "MustBeGreaterThanOrEqual(5-15, 10).\r\n"},
        {"<boolean name=\"a\"/>", "Yes", "=True"},
        {"<boolean name=\"a\"/>", "on", "=True"},
        {"<boolean name=\"a\"/>", "1", "=True"},
        {"<boolean name=\"a\"/>", "n", "=False"},
        {"<boolean name=\"a\"/>", "TRUE ", "InvalidValueBoolean(TRUE ).\r\n"},
        {"<boolean name=\"a\"/>", "2", "InvalidValueBoolean(2).\r\n"},
        {"<float name=\"a\"/>", "1.5", "InvalidValueFloat(1.5).\r\n"},
        {"<dateTime name=\"a\"/>", "2005-06-07", "=2005-06-07 00:00:00"},
        {"<dateTime name=\"a\"/>", " 2005-06-07 13:14:15 ", "=2005-06-07 13:14:15"},
        {"<dateTime name=\"a\"/>", "1999-12-31 23:59:59",
         "MustBeGreaterThanOrEqual(1999-12-31 23:59:59, 2000-01-01 00:00:00).\r\n"},
        {"<dateTime name=\"a\"/>", "2030-01-01 00:00:01",
         "MustBeLesserThanOrEqual(2030-01-01 00:00:01, 2030-01-01 00:00:00).\r\n"},
        {"<dateTime name=\"a\"/>", "2106-02-08", "InvalidValueDateTime(2106-02-08).\r\n"},
        {"<dateTime name=\"a\" min=\"1990-01-01\" max=\"2040-01-01\"/>", "2035-01-01",
         "=2035-01-01 00:00:00"},
        {"<dateTime name=\"a\"/>", "2005-6-7", "InvalidValueDateTime(2005-6-7).\r\n"},
    };
    for (const Case& c : cases) {
        RefPtr<NodeClassProperty> definition = MustRead(c.element);
        ASSERT_NE(definition, nullptr) << c.element;
        EXPECT_EQ(Value(definition, c.text), c.expected) << c.element << " with " << c.text;
    }
}

// Uses Python's time functions as an independent reference, so the expected seconds follow the
// zone in force and are not fixed in the test.
TEST_F(ValueTypePropertyTest, DatesAreLocalTimeAsPythonReadsThem) {
    // The test program runs with TZ set; python3 is told the same zone.
    fltest::RequiredEnv("TZ", "UTC");
    // Prints two lines: the seconds for a local date and time, 1118063655 if the zone is UTC, and
    // the local text of 946684800, which is 2000-01-01 00:00:00 UTC. The second is the reference
    // for the default lower limit of dates.
    fltest::CommandResult python = fltest::RunPython(
        "import os,time\n"
        "os.environ['TZ']=os.environ.get('TZ','UTC'); time.tzset()\n"
        "print(int(time.mktime(time.strptime('2005-06-07 13:14:15','%Y-%m-%d %H:%M:%S'))))\n"
        "print(time.strftime('%Y-%m-%d %H:%M:%S', time.localtime(946684800)))\n");
    ASSERT_EQ(python.exitCode, 0) << python.err;
    RefPtr<NodeClassProperty> definition = MustRead("<dateTime name=\"a\"/>");
    RefPtr<Object> value;
    RefPtr<Error> error;
    ASSERT_TRUE(definition->ParseValueText(S("2005-06-07 13:14:15"), &value, &error));
    // Built in the order of the script's output, with a line break after each part as print adds
    // one. GetMin is read from a definition without a min attribute, so this is the default limit.
    const std::string expected = std::to_string(DateTime::Cast(value)->get_Value()) + "\n" +
                                 Text(definition->GetMin()->ToString()) + "\n";
    EXPECT_EQ(python.out, expected);
}

// A single integer and a range can stand in the same property, so both have to fit into one order.
TEST_F(ValueTypePropertyTest, ComparesIntegersWithRanges) {
    RefPtr<NodeClassProperty> ranges = MustRead("<integerRange name=\"a\"/>");
    RefPtr<Int32> ten = new Int32(10);
    RefPtr<Int32Range> tenToTwenty = new Int32Range(10, 20);
    RefPtr<Int32Range> elevenToTwelve = new Int32Range(11, 12);
    // 10 compares like the range 10-10: the starts are equal, so the ends decide, 10 against 20.
    // Two lines below, the starts 10 and 11 decide, although 20 is greater than 12.
    EXPECT_LT(ranges->CompareValue(ten, tenToTwenty), 0);
    EXPECT_GT(ranges->CompareValue(tenToTwenty, ten), 0);
    EXPECT_LT(ranges->CompareValue(tenToTwenty, elevenToTwelve), 0);
    // A null operand gives 0, so a result of 0 alone does not prove that two values are equal.
    EXPECT_EQ(ranges->CompareValue(tenToTwenty, nullptr), 0);
    // CreateValue makes a separate, equal range, whereas CopyValue returns null for the same
    // object. Code that needs a copy of a range cannot rely on CopyValue.
    RefPtr<Object> copy = ranges->CreateValue(tenToTwenty);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.Get(), tenToTwenty.Get());
    EXPECT_TRUE(copy->Equals(tenToTwenty.Get()));
    EXPECT_EQ(ranges->CopyValue(tenToTwenty), nullptr) << "a range is no box";
    // The hash is the bitwise OR of both ends: 01010 | 10100 = 11110, which is 30.
    EXPECT_EQ(tenToTwenty->GetHashCode(), 10 | 20);
}

// First come elements refused on reading, then limits applied to a value object that never was
// text.
TEST_F(ValueTypePropertyTest, SchemaProblemsOfTheTypes) {
    struct Case {
        const char* element;
        const char* error;
    };
    // Errors nest from the outside in: the attribute or entry first, then the reason its text was
    // refused. An enum entry without a value uses its name as the value, so "x" in an integer
    // property fails like any other bad number. The order of min and max is checked for lists as
    // well as for single values.
    const Case cases[] = {
        {"<integer name=\"a\" min=\"x\"/>", "InvalidPropVal(min): InvalidInt(x).\r\n"},
        {"<integer name=\"a\" min=\"5\" max=\"3\"/>",
         "Custom(Min value cannot exceed max value).\r\n"},
        {"<integer name=\"a\" maxOccurs=\"3\" min=\"5\" max=\"3\"/>",
         "Custom(Min value cannot exceed max value).\r\n"},
        {"<integer name=\"a\" default=\"x\"/>",
         "Custom(Invalid default value): InvalidValueInteger(x).\r\n"},
        {"<integer name=\"a\" defaultDisabled=\"y\"/>",
         "Custom(Invalid default disabled value): InvalidValueInteger(y).\r\n"},
        {"<dateTime name=\"a\" max=\"2005-13-01\"/>",
         "InvalidPropVal(max): InvalidDate(2005-13-01).\r\n"},
        {"<float name=\"a\" min=\"0\"/>", "InvalidPropVal(min): InvalidFloat(0).\r\n"},
        {"<float name=\"a\" default=\"1\"/>",
         "Custom(Invalid default value): InvalidValueFloat(1).\r\n"},
        {"<boolean name=\"a\" min=\"0\"/>", "UnknownXmlAttrInElem(min, boolean).\r\n"},
        {"<integer name=\"a\"><enum name=\"x\"/></integer>",
         "Custom(In enum x): InvalidValueInteger(x).\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadError(c.element), c.error) << c.element;
    }
    // A value a host supplies to a float property is checked against the stored limits.
    RefPtr<NodeClassProperty> number = MustRead("<float name=\"f\" allowNull=\"1\"/>");
    // 1e39 lies above the largest single-precision number, about 3.4e38, yet the message shows it
    // as 1e+39, so the object keeps the number without turning it into infinity.
    RefPtr<Single> huge = new Single(1e39);
    RefPtr<Error> error;
    EXPECT_FALSE(number->CheckValue(huge, nullptr, nullptr, &error));
    // rfind with position 0 can match only at the start, which makes this a prefix test. The
    // limit's own text after the comma is left open.
    EXPECT_EQ(Render(error).rfind("MustBeLesserThanOrEqual(1e+39, ", 0), 0u) << Render(error);
    RefPtr<Single> small = new Single(2.5);
    EXPECT_TRUE(number->CheckValue(small, nullptr, nullptr, &error));
    RefPtr<Error> dn;
    EXPECT_FALSE(number->CanBeDN(&dn));
    EXPECT_EQ(Render(dn), "Custom(Norvellen.NodeEngine.NodeClassPropertyFloat not allowed as DN).\r\n");
}

// Shows how enum entries and numeric limits work together, first with a closed list and then with
// enumOnly="0".
TEST_F(ValueTypePropertyTest, IntegerEnumerations) {
    RefPtr<NodeClassProperty> day = MustRead(
        "<integer name=\"Day\" min=\"1\" max=\"7\">"
        "<enum name=\"mon\" value=\"1\"/><enum name=\"tue\" value=\"2\"/>"
        "<enum name=\"never\" value=\"0\"/></integer>");
    ASSERT_NE(day, nullptr);
    // The entry is found by name without regard to case, or by its value, and is written back
    // under its declared name.
    for (const char* text : {"mon", "MON", "1"}) {
        EXPECT_EQ(Value(day, text), "=mon") << text;
    }
    EXPECT_EQ(Value(day, "never"), "=never") << "an entry's value outside the limits is accepted";
    // 5 lies within 1 to 7, but no entry has that value, and a closed list accepts only its
    // entries.
    EXPECT_EQ(Value(day, "5"), "InvalidEnumValue(5).\r\n");

    RefPtr<NodeClassProperty> zone = MustRead(
        "<integer name=\"TimeZone\" min=\"-720\" max=\"720\" enumOnly=\"0\">"
        "<enum name=\"GMT\" value=\"0\"/><enum name=\"Far\" value=\"900\"/></integer>");
    ASSERT_NE(zone, nullptr);
    // With an open list a number that matches no entry is allowed, but then the limits apply: 60
    // passes and 721 fails. "far" stands for 900 and passes because entries are exempt from the
    // limits. The number 0 is recognised as an entry's value and written as "GMT".
    EXPECT_EQ(Value(zone, "60"), "=60");
    EXPECT_EQ(Value(zone, "721"), "MustBeLesserThanOrEqual(721, 720).\r\n");
    EXPECT_EQ(Value(zone, "far"), "=Far");
    EXPECT_EQ(Value(zone, "0"), "=GMT");
}

}  // namespace
