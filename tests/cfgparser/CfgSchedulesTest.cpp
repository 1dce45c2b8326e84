// SCHEDULES and the TIMESPEC reader: day ranges, date-times, the store and its look-up.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/sections/CfgSchedules.h"
#include "tests/support/TestSupport.h"

namespace {

using cfgtest::Parse;
using Ranges = std::vector<std::pair<int, int>>;

// Feeds small SCHEDULES texts to the parser and checks the stored schedules, the messages for bad
// lines and the look-up by name. Most checks go through Parse and then read the store with the two
// helpers below, while the last two tests call the date and range readers directly and compare
// them with python3. The store is global, so it has to be cleared between parses: TearDown does it
// after a test, and loops that parse repeatedly do it in every round.
class CfgSchedulesTest : public ::testing::Test {
protected:
    void TearDown() override { Cfg_Cleanup(); }
};

// Copies the first count ranges of one day into pairs, so a whole day can be compared in one
// check. Day 0 is Monday and day 6 Sunday; times are minutes after midnight.
Ranges DayOf(const CfgScheduleRec& rec, int day) {
    Ranges out;
    for (uint32_t i = 0; i < rec.days[day].count; ++i) {
        out.emplace_back(rec.days[day].ranges[i].start, rec.days[day].ranges[i].end);
    }
    return out;
}

// Also checks for every schedule read this way that the origin and the record agree on line and
// disabled mark. EXPECT is used because ASSERT needs a function that returns void.
CfgScheduleRec Schedule(uint32_t index) {
    CfgOrigin origin;
    CfgScheduleRec rec{};
    EXPECT_EQ(Cfg_GetSchedule(&origin, &rec, index), 1);
    EXPECT_EQ(origin.line, int32_t(rec.line));
    EXPECT_EQ(origin.disabled, rec.disabled);
    return rec;
}

TEST_F(CfgSchedulesTest, DaysAreReadSortedAndMerged) {
    auto parsed = Parse("SCHEDULES\r\n"
                        "Office TIMESPEC { MON 8-17 TUE 8:30 - 12, 13-17:30 }\r\n"
                        "Merged TIMESPEC { mon 13-17,8-12,11-14 SUN 0-24 sat 10-10 }\r\n"
                        "REM Empty TIMESPEC {}\r\n"
                        "END\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(parsed.output, "");
    ASSERT_EQ(Cfg_GetScheduleCount(), 3u);
    CfgScheduleRec office = Schedule(0);
    EXPECT_STREQ(office.name, "Office");
    // 8 * 60 = 480 and 17 * 60 = 1020. On Tuesday 8:30 gives 510 and 17:30 gives 1050, and the gap
    // from 720 to 780 keeps its two ranges apart.
    EXPECT_EQ(DayOf(office, 0), (Ranges{{480, 1020}}));
    EXPECT_EQ(DayOf(office, 1), (Ranges{{510, 720}, {780, 1050}}));
    for (int d = 2; d < 7; ++d) EXPECT_EQ(office.days[d].count, 0u);
    // A schedule without a START has year 0, which is how a missing date can be told from a real
    // one.
    EXPECT_EQ(office.start.year, 0);
    EXPECT_EQ(office.line, 2u);
    EXPECT_EQ(office.isInline, 0);
    CfgScheduleRec merged = Schedule(1);
    // 13-17, 8-12 and 11-14 are sorted to 480-720, 660-840 and 780-1020. Each begins before the
    // previous one ends, so one range from 480 to 1020 is left.
    EXPECT_EQ(DayOf(merged, 0), (Ranges{{480, 1020}}));
    EXPECT_EQ(DayOf(merged, 6), (Ranges{{0, 1440}}));
    // A range whose start equals its end is accepted and kept, with no length.
    EXPECT_EQ(DayOf(merged, 5), (Ranges{{600, 600}}));
    CfgScheduleRec empty = Schedule(2);
    // REM disables a schedule but does not remove it, so it keeps its index.
    EXPECT_EQ(empty.disabled, 1);
    for (int d = 0; d < 7; ++d) EXPECT_EQ(empty.days[d].count, 0u);
}

TEST_F(CfgSchedulesTest, BadLinesFailWithTheirCheckSite) {
    // Twelve ranges are the most a day can hold. They have gaps between them, so none could be
    // merged to make room.
    const std::string twelve = "1-2,3-4,5-6,7-8,9-10,11-12,13-14,15-16,17-18,19-20,21-22,23-24";
    // Each line is paired with the number printed after S in the message, so changing a check's
    // number in the parser means changing it here. A thirteenth range is reported as an unknown
    // parameter, 285, and not as a bad Monday. 2100 is no leap year, being divisible by 100 but
    // not by 400. THU or TUE straight after a date counts as a bad start date, T being also the
    // letter that joins a date to its time.
    const struct {
        std::string line;
        int site;
        const char* message;
    } cases[] = {
        {"A TIMESPEC { MON 24:30-24:30 }", 244, "Failed to parse schedule for Mon"},
        {"A TIMESPEC { MON 10-24:30 }", 244, "Failed to parse schedule for Mon"},
        {"A TIMESPEC { MON 17-8 }", 244, "Failed to parse schedule for Mon"},
        {"A TIMESPEC { SUN 8-9, }", 268, "Failed to parse schedule for Sun"},
        {"A TIMESPEC { WED 8 }", 252, "Failed to parse schedule for Wed"},
        {"A TIMESPEC { MON " + twelve + ",1-2 }", 285, "Unknown parameter in TIMESPEC section"},
        {"A TIMESPEC { START 2005-02-29 }", 274, "Failed to parse start date"},
        {"A TIMESPEC { START 2100-02-29 }", 274, "Failed to parse start date"},
        {"A TIMESPEC { START 2005-13-01 }", 274, "Failed to parse start date"},
        {"A TIMESPEC { START 2005-01-01 THU 8-17 }", 274, "Failed to parse start date"},
        {"A TIMESPEC { START 2005-01-01 TUE 8-17 }", 274, "Failed to parse start date"},
        {"A TIMESPEC { STOP 05-01-01 }", 281, "Failed to parse end date"},
        {"A TIMESPEC { HOURLY }", 285, "Unknown parameter in TIMESPEC section"},
        {"A TIMESPEC", 222, "Expected braced section"},
        {"A TIMESPEC { MON 8-9", 222, "Expected braced section"},
        {"A WHEN { MON 8-9 }", 215, "Expected TIMESPEC"},
        {"A", 903, "Unexpected end of line"},
        {"1A TIMESPEC {}", 823, "Names have to begin with a letter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto parsed = Parse("SCHEDULES\r\n" + c.line + "\r\nEND\r\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find("CFG ERROR (S" + std::to_string(c.site) +
                                     ") line 2 section 'SCHEDULES'\r\n  - " + c.message),
                  std::string::npos)
            << parsed.output;
        // Needed in every round, or entries of one case could reach the next. TearDown clears once
        // more afterwards, so clearing an empty store must do no harm.
        Cfg_Cleanup();
    }
}

TEST_F(CfgSchedulesTest, TwelveRangesAndDatesAtTheirLimits) {
    auto parsed = Parse("SCHEDULES\r\n"
                        "Full TIMESPEC { FRI 1-2,3-4,5-6,7-8,9-10,11-12,13-14,15-16,17-18,19-20,"
                        "21-22,23-24, START 2004-02-29T23:59:59 STOP 2104 }\r\n"
                        "Year TIMESPEC { START 2000-02-29 STOP 2005 }\r\n"
                        "END\r\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    CfgScheduleRec full = Schedule(0);
    // The comma after the twelfth range is accepted here, while the same comma after a shorter
    // list, as in "SUN 8-9, }", is an error.
    EXPECT_EQ(full.days[4].count, 12u);
    EXPECT_EQ(full.start.year, 2004);
    EXPECT_EQ(full.start.month, 2);
    EXPECT_EQ(full.start.day, 29);
    EXPECT_EQ(full.start.hour, 23);
    EXPECT_EQ(full.start.second, 59);
    EXPECT_EQ(full.stop.year, 2104);
    // A year alone is a valid date; the month then stays 0, so code that uses a date has to allow
    // for that.
    EXPECT_EQ(full.stop.month, 0);
    EXPECT_EQ(parsed.output, "");
    CfgScheduleRec year = Schedule(1);
    EXPECT_EQ(year.start.year, 2000);
    EXPECT_EQ(year.stop.year, 2005);
}

TEST_F(CfgSchedulesTest, AStartAfterTheStopWarnsAndIsKept) {
    // The second block has no STOP at all and is expected to draw the same warning.
    for (const char* block : {"START 2006-01-01 STOP 2005-12-31T23:59", "START 2005-01-01"}) {
        SCOPED_TRACE(block);
        auto parsed = Parse(std::string("SCHEDULES\r\nLate TIMESPEC { ") + block + " }\r\nEND\r\n");
        // The warning does not fail the parse, and the schedule is stored in spite of it.
        ASSERT_EQ(parsed.ok, 1);
        EXPECT_NE(parsed.output.find("Cfg Warning (S344) line 2 section 'SCHEDULES':\r\n  - "
                                     "Schedule start date is greater then schedule end date, "
                                     "this schedule will never trigger"),
                  std::string::npos)
            << parsed.output;
        EXPECT_EQ(Cfg_GetScheduleCount(), 1u);
        Cfg_Cleanup();
    }
}

TEST_F(CfgSchedulesTest, TheFirstScheduleOfANameIsFound) {
    std::string lines;
    for (int i = 0; i < 100; ++i) lines += "S" + std::to_string(i) + " TIMESPEC { MON 1-2 }\r\n";
    // Differs from S5 in case only and has its range on Tuesday instead of Monday. That shows
    // below which of the two is found: days[0].count is 1 for S5 and would be 0 for this one.
    lines += "s5 TIMESPEC { TUE 3-4 }\r\n";
    ASSERT_EQ(Parse("SCHEDULES\r\n" + lines + "END\r\n").ok, 1);
    ASSERT_EQ(Cfg_GetScheduleCount(), 101u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(Cfg_FindSchedule(("s" + std::to_string(i)).c_str()), Cfg_ScheduleAt(uint32_t(i)));
    }
    EXPECT_EQ(Cfg_FindSchedule("S5")->days[0].count, 1u);
    EXPECT_EQ(Cfg_FindSchedule("S100"), nullptr);
    Cfg_Cleanup();
    EXPECT_EQ(Cfg_GetScheduleCount(), 0u);
    // Clearing has to empty the look-up by name together with the list; otherwise it could still
    // lead to a removed entry.
    EXPECT_EQ(Cfg_FindSchedule("S1"), nullptr);
}

// Generated dates, judged by python3's calendar and datetime.
TEST_F(CfgSchedulesTest, DateValidityAgreesWithPython) {
    // The seed is fixed and the sequence of std::mt19937 is laid down by the C++ standard, so a
    // failing date turns up again in the next run.
    std::mt19937 rng(20261214);
    std::vector<std::string> dates;
    for (int i = 0; i < 600; ++i) {
        // About half the years are full centuries from 2000 to 2400, to exercise the rule that
        // 2000 and 2400 are leap years but 2100, 2200 and 2300 are not.
        int year = int(rng() % 2) ? 1900 + int(rng() % 300) : 2000 + int(rng() % 5) * 100;
        int month = 1 + int(rng() % 12);
        // Runs to 31 whatever the month, so impossible dates such as 30 February occur too.
        int day = 1 + int(rng() % 31);
        dates.push_back(std::to_string(year) + "-" + std::to_string(month) + "-" +
                        std::to_string(day));
    }
    std::string input;
    for (const std::string& d : dates) input += d + "\n";
    // The script reads one date per line and prints 1 or 0 for it. It also checks datetime against
    // a table of month lengths; a disagreement ends it with an error, which the exit code shows.
    auto peer = fltest::RunPython(
        "import sys, datetime, calendar\n"
        "for line in sys.stdin:\n"
        "    y, m, d = map(int, line.split('-'))\n"
        "    try:\n"
        "        datetime.date(y, m, d); ok = 1\n"
        "    except ValueError:\n"
        "        ok = 0\n"
        "    assert ok == (d <= [31, 29 if calendar.isleap(y) else 28, 31, 30, 31, 30, 31, 31, "
        "30, 31, 30, 31][m - 1])\n"
        "    print(ok)\n",
        {}, input);
    ASSERT_EQ(peer.exitCode, 0) << peer.err;
    std::istringstream answers(peer.out);
    for (const std::string& d : dates) {
        // -1 is neither answer, so output that ends too early fails the comparison instead of
        // passing as 0.
        int expected = -1;
        answers >> expected;
        CfgDateTime when;
        const char* end = nullptr;
        EXPECT_EQ(Cfg_ParseDateTime(d.c_str(), &when, &end), expected) << d;
    }
}

// Generated range lists merged by python3 and by the reader.
TEST_F(CfgSchedulesTest, MergedRangesAgreeWithPython) {
    std::mt19937 rng(1214);
    std::vector<Ranges> lists;
    std::string input;
    for (int i = 0; i < 300; ++i) {
        Ranges list;
        size_t n = 1 + rng() % 12;
        for (size_t k = 0; k < n; ++k) {
            int a = int(rng() % 1441);
            int b = int(rng() % 1441);
            if (a > b) std::swap(a, b);
            // Rounds the start down to a half hour and the end down to a full hour, so that ranges
            // often touch or overlap. From 500 and 700 come 480 and 660. From 640 and 650 come 630
            // and 600, and the next line lifts the end to 630.
            list.emplace_back(a - a % 60 + (a % 60 < 30 ? 0 : 30), b - b % 60);
            if (list.back().first > list.back().second) list.back().second = list.back().first;
        }
        lists.push_back(list);
        for (auto [a, b] : list) input += std::to_string(a) + "-" + std::to_string(b) + " ";
        input += "\n";
    }
    // Sorts the ranges and joins one to its predecessor when it starts at or before that one's
    // end. 480-720 and 720-1020 therefore become 480-1020.
    auto peer = fltest::RunPython(
        "import sys\n"
        "for line in sys.stdin:\n"
        "    rs = sorted(tuple(map(int, r.split('-'))) for r in line.split())\n"
        "    out = []\n"
        "    for a, b in rs:\n"
        "        if out and a <= out[-1][1]:\n"
        "            out[-1][1] = max(out[-1][1], b)\n"
        "        else:\n"
        "            out.append([a, b])\n"
        "    print(' '.join('%d-%d' % (a, b) for a, b in out))\n",
        {}, input);
    ASSERT_EQ(peer.exitCode, 0) << peer.err;
    std::istringstream answers(peer.out);
    for (const Ranges& list : lists) {
        std::string text;
        for (auto [a, b] : list) {
            if (!text.empty()) text += ",";
            // Writes minutes as clock text: 480 becomes 8 and 510 becomes 8:30. Minutes are 0 or
            // 30 here, so no leading zero is needed.
            auto time = [](int m) {
                return std::to_string(m / 60) + (m % 60 ? ":" + std::to_string(m % 60) : "");
            };
            text += time(a) + " - " + time(b);
        }
        CfgTimespecDay day{};
        // Goes in as the room in the array and comes back as the number of ranges read, so it has
        // to be set before the call.
        day.count = kCfgTimespecRanges;
        const char* end = nullptr;
        ASSERT_EQ(Cfg_ParseDayRanges(text.c_str(), day.ranges, &day.count, &end), 1) << text;
        // Reading alone keeps the ranges as they were written; this step sorts and joins them, and
        // python's answer is in that form.
        Cfg_MergeDayRanges(&day);
        std::string got;
        for (uint32_t i = 0; i < day.count; ++i) {
            if (i) got += " ";
            got += std::to_string(day.ranges[i].start) + "-" + std::to_string(day.ranges[i].end);
        }
        std::string expected;
        // Answers come one line per list in the order sent, so a line has to be taken in every
        // round to stay in step.
        std::getline(answers, expected);
        EXPECT_EQ(got, expected) << text;
    }
}

}  // namespace
