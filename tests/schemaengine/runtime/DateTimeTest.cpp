/*
 * Checks how DateTime turns local-time text into unsigned 32-bit seconds since 1970, prints them
 * back, and compares instants. The results depend on the TZ variable of the process, so the
 * fixture sets UTC before each test and single tests switch zone through UseZone. Fixed tables
 * cover the accepted forms and the limits, and a Python process recomputes random instants as an
 * independent check. A test that changes the zone need not undo it, because TearDown restores the
 * earlier setting.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <sstream>
#include <string>

#include "schemaengine/runtime/DateTime.h"
#include "schemaengine/runtime/String.h"
#include "tests/schemaengine/runtime/RuntimeFixture.h"
#include "tests/support/TestSupport.h"

namespace {

// Runs each test in a fixed time zone and puts the process's zone back afterwards.
class EngineDateTimeTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        const char* zone = getenv("TZ");
        // Kept apart from the text, because an unset TZ and an empty one are different settings
        // and TearDown must restore the right one.
        m_hadZone = zone != nullptr;
        // Copied into a string before UseZone runs, since setenv may invalidate the pointer that
        // getenv returned.
        m_zone = zone == nullptr ? "" : zone;
        UseZone("UTC0");
    }
    void TearDown() override {
        if (m_hadZone) {
            setenv("TZ", m_zone.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // The C library holds on to the zone it last read, so a change to TZ needs tzset to take
        // effect reliably.
        tzset();
        RuntimeTest::TearDown();
    }
    static void UseZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    bool m_hadZone = false;
    std::string m_zone;
};

// Central European time with its summer time, written out so no zone database is needed.
constexpr const char kCentralEurope[] = "CET-1CEST,M3.5.0,M10.5.0/3";
// Placed in the output beforehand, so a refused parse that still wrote something would show.
constexpr uint32_t kUntouched = 0xABCDEF01u;

TEST_F(EngineDateTimeTest, TryParseReadsTheTwoFormsAndRefusesEverythingElse) {
    // Days are checked only against 1 to 31, not against the month: 2000-02-31 is two days past
    // February 29 and becomes March 2. The upper limit is 4294967295 seconds, and one second more
    // is refused. In UTC, 12:30:45 adds 45,045 seconds to 1118102400, giving 1118147445.
    const struct {
        const char* text;  // nullptr: a null String
        bool ok;
        uint32_t seconds;
    } cases[] = {
        {"2005-06-07", true, 1118102400u},
        {"2005-06-07 ", true, 1118102400u},
        {" \t2005-06-07 12:30:45\r\n", true, 1118147445u},
        {"2005-06-07 00:00:00", true, 1118102400u},
        {"2004-12-31 23:59:59", true, 1104537599u},
        {"2000-02-31", true, 951955200u},  // carried into March
        {"1970-01-01 00:00:00", true, 0u},
        {"2106-02-07 06:28:15", true, 4294967295u},
        // Beyond 32 bits of seconds or before 1970: refused, never wrapped into another date.
        {"2106-02-07 06:28:16", false, 0},
        {"2140-01-01", false, 0},
        {"1969-12-31 23:59:59", false, 0},
        {"1900-01-01", false, 0},
        {"1899-12-31", false, 0},
        {"2005-6-7", false, 0},
        {"2005-13-01", false, 0},
        {"2005-00-10", false, 0},
        {"2005-06-00", false, 0},
        {"2005-06-32", false, 0},
        {"2005-06-07T12:30:45", false, 0},
        {"2005-06-07 24:00:00", false, 0},
        {"2005-06-07 23:60:00", false, 0},
        {"2005-06-07 23:59:60", false, 0},
        {"2005-06-07 1:30:45", false, 0},
        {"2005-06-07 12:30", false, 0},
        {"2005-06-07x", false, 0},
        {"2005/06/07", false, 0},
        {"2005-06- 7", false, 0},
        {"+005-06-07", false, 0},
        {"20o5-06-07", false, 0},
        {"2005-06-07 12:30:45 ", true, 1118147445u},
        {"2005-06-07 12:30:45x", false, 0},
        {"", false, 0},
        {nullptr, false, 0},
    };
    for (const auto& c : cases) {
        const char* label = c.text == nullptr ? "<null>" : c.text;
        uint32_t seconds = kUntouched;
        RefPtr<String> text = c.text == nullptr ? RefPtr<String>() : String::New(c.text);
        EXPECT_EQ(DateTime::TryParse(text, &seconds), c.ok) << label;
        EXPECT_EQ(seconds, c.ok ? c.seconds : kUntouched) << label;
    }
}

TEST_F(EngineDateTimeTest, TextIsLocalTimeInNineteenCharacters) {
    // MinValue and MaxValue are not the limits of the type: zero seconds prints as 1970 and the
    // largest value as 2106.
    EXPECT_STREQ(DateTime::MinValue->ToString()->get_Text(), "2000-01-01 00:00:00");
    EXPECT_STREQ(DateTime::MaxValue->ToString()->get_Text(), "2030-01-01 00:00:00");
    EXPECT_STREQ(RefPtr<DateTime>(new DateTime())->ToString()->get_Text(), "1970-01-01 00:00:00");
    EXPECT_STREQ(RefPtr<DateTime>(new DateTime(4294967295u))->ToString()->get_Text(),
                 "2106-02-07 06:28:15");
    // The sign in a TZ string is reversed, so -1 means ahead of UTC. The same MinValue object now
    // prints an hour later, which shows that the text follows the zone in force at the call.
    UseZone("XXX-1");  // one hour east of UTC
    EXPECT_STREQ(DateTime::MinValue->ToString()->get_Text(), "2000-01-01 01:00:00");
    UseZone(kCentralEurope);
    uint32_t summer = 0;
    uint32_t winter = 0;
    ASSERT_TRUE(DateTime::TryParse(String::New("2005-06-07 12:30:45"), &summer));
    ASSERT_TRUE(DateTime::TryParse(String::New("2005-01-07 12:30:45"), &winter));
    // 12:30:45 at two hours east is 10:30:45 UTC, so 1118102400 + 37,845 = 1118140245.
    EXPECT_EQ(summer, 1118140245u) << "two hours east in summer";
    EXPECT_EQ(winter, 1105097445u) << "one hour east in winter";
    EXPECT_STREQ(RefPtr<DateTime>(new DateTime(summer))->ToString()->get_Text(),
                 "2005-06-07 12:30:45");
}

// python's time module converts through the same C library rules but none of our code; random
// instants of a zone with summer time must read back alike both ways.
TEST_F(EngineDateTimeTest, ParseAndTextAgreeWithPythonInAZoneWithSummerTime) {
    UseZone(kCentralEurope);
    std::mt19937 random(11);
    auto pick = [&random](unsigned below) { return static_cast<unsigned>(random() % below); };
    std::ostringstream texts;
    std::string ours;
    for (int i = 0; i < 300; ++i) {
        char text[32];
        // Days stop at 28 so that each date exists in its month; strptime would reject one that
        // does not. Years run from 1971 to 2100, inside the 32-bit range in this zone. The
        // compiler may choose the order of the pick calls, which does no harm because both sides
        // work from the finished text.
        snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1971 + pick(130),
                 1 + pick(12), 1 + pick(28), pick(24), pick(60), pick(60));
        texts << text << "\n";
        uint32_t seconds = 0;
        ASSERT_TRUE(DateTime::TryParse(String::New(text), &seconds)) << text;
        // The text is rebuilt from the seconds instead of reusing the input, so both directions
        // are checked. The layout must match what Python's print writes: number, blank, text,
        // newline.
        ours += std::to_string(seconds) + " " +
                RefPtr<DateTime>(new DateTime(seconds))->ToString()->get_Text() + "\n";
    }
    // The -1 put in as the last field makes mktime decide for itself whether summer time applies.
    // The zone is passed as an argument and set in the script, so both sides use the same rules.
    fltest::CommandResult python = fltest::RunPython(
        "import os, sys, time\n"
        "os.environ['TZ'] = sys.argv[1]\n"
        "time.tzset()\n"
        "for line in sys.stdin.read().split('\\n'):\n"
        "    if line:\n"
        "        t = time.strptime(line, '%Y-%m-%d %H:%M:%S')\n"
        "        s = int(time.mktime(t[:8] + (-1,)))\n"
        "        print(s, time.strftime('%Y-%m-%d %H:%M:%S', time.localtime(s)))\n",
        {kCentralEurope}, texts.str());
    // Checked first, so that a script failure shows Python's error output instead of a long text
    // difference.
    ASSERT_EQ(python.exitCode, 0) << python.err;
    EXPECT_EQ(ours, python.out);
}

TEST_F(EngineDateTimeTest, ComparisonIsUnsignedAndIgnoresOtherTypes) {
    RefPtr<DateTime> early = new DateTime(5);
    // Has the top bit set: read as a signed number it would be negative and sort before 5.
    RefPtr<DateTime> late = new DateTime(0x80000000u);
    RefPtr<DateTime> lateAgain = new DateTime(0x80000000u);
    EXPECT_EQ(early->CompareTo(late), -1);
    EXPECT_EQ(late->CompareTo(early), 1);
    EXPECT_EQ(late->CompareTo(lateAgain), 0);
    EXPECT_EQ(late->CompareTo(nullptr), 1);
    // Zero here does not mean equal: an object of another type also compares as 0, while null
    // counts as earlier and gives 1.
    EXPECT_EQ(late->CompareTo(String::Empty), 0);
    EXPECT_TRUE(late->Equals(lateAgain));
    EXPECT_FALSE(late->Equals(early));
    // The hash is the seconds with their bits kept, so values from 0x80000000 up come out
    // negative.
    EXPECT_EQ(late->GetHashCode(), static_cast<int32_t>(0x80000000u));
    EXPECT_TRUE(late->IsValueType());
    RefPtr<DateTime> now = DateTime::Now();
    EXPECT_GT(now->CompareTo(DateTime::MinValue), 0);
}

}  // namespace
