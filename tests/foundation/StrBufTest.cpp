/*
 * Checks a bounded text buffer laid over the caller's memory and a constant table that maps ids to
 * texts and back. The buffer tests chain calls on one StrBuf and compare the returned length or
 * fit flag with the stored text, because the next call continues from that length. The table tests
 * look up from both sides and fall back on the terminator row's id when no text matches.
 */
#include "foundation/StrBuf.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <type_traits>

#include "foundation/IdTable.h"

namespace {

TEST(StrBuf, AppendsStopAtTheCapacityAndStayTerminated) {
    char mem[4];
    StrBuf b = StrBuf_Make(mem, sizeof mem);
    EXPECT_EQ(StrBuf_Append(&b, "abcdef"), 3);
    EXPECT_STREQ(b.data, "abc");
    EXPECT_EQ(StrBuf_Append(&b, "x"), 3);
    StrBuf_AppendChar(&b, 'y');
    EXPECT_EQ(b.length, 3);
    EXPECT_STREQ(b.data, "abc");

    EXPECT_EQ(StrBuf_Set(&b, "q"), 1);
    EXPECT_EQ(StrBuf_AppendN(&b, "rstu", 1), 2);
    // With q and r stored, one place is left before the terminator, so s goes in and the count of
    // 4 adds nothing more.
    EXPECT_EQ(StrBuf_AppendN(&b, "s\0tu", 4), 3);
    EXPECT_STREQ(b.data, "qrs");
    EXPECT_EQ(StrBuf_AppendN(&b, "z", -1), 3);
}

TEST(StrBuf, AppendCharNeedsTerminateBeforeReading) {
    char mem[8] = "zzzzzzz";
    // Built by hand, so the z bytes stay in place and show that appending a character writes no
    // terminator.
    StrBuf b{mem, 8, 0};
    StrBuf_AppendChar(&b, 'x');
    EXPECT_EQ(b.length, 1);
    EXPECT_EQ(mem[1], 'z');
    EXPECT_EQ(StrBuf_Terminate(&b), 1);
    EXPECT_STREQ(b.data, "x");
    b.length = 50;  // a length past the end is clamped
    EXPECT_EQ(StrBuf_Terminate(&b), 7);
    EXPECT_EQ(mem[7], '\0');
}

TEST(StrBuf, TruncateTailAndSeparators) {
    char mem[16];
    StrBuf b = StrBuf_Make(mem, sizeof mem);
    StrBuf_Set(&b, "abcde");
    StrBuf_Truncate(&b, 10);
    EXPECT_STREQ(b.data, "abcde");
    // A negative length counts as zero and empties the text.
    StrBuf_Truncate(&b, -3);
    EXPECT_STREQ(b.data, "");
    EXPECT_EQ(b.length, 0);

    StrBuf_Set(&b, "abcdef");
    EXPECT_STREQ(StrBuf_Tail(&b, 3), "def");
    EXPECT_STREQ(StrBuf_Tail(&b, 10), "abcdef");
    EXPECT_STREQ(StrBuf_Tail(&b, -1), "");

    StrBuf_Clear(&b);
    // An empty buffer takes no separator, so a joined list cannot begin with one.
    EXPECT_EQ(StrBuf_AppendUnlessEndsWith(&b, ", "), 0);
    StrBuf_Set(&b, "a, ");
    EXPECT_EQ(StrBuf_AppendUnlessEndsWith(&b, ", "), 3);
    StrBuf_Set(&b, "a");
    EXPECT_EQ(StrBuf_AppendUnlessEndsWith(&b, ", "), 3);
    EXPECT_STREQ(b.data, "a, ");
    StrBuf_Set(&b, "0123456789abcd");  // 14 of 15 characters: a 2-character separator does not fit
    EXPECT_EQ(StrBuf_AppendUnlessEndsWith(&b, ", "), 14);
}

TEST(StrBuf, FormatReportsWhetherTheTextFitted) {
    char mem[8];
    StrBuf b = StrBuf_Make(mem, sizeof mem);
    EXPECT_EQ(StrBuf_Format(&b, "%d-%s", 12, "ab"), 1);
    EXPECT_STREQ(b.data, "12-ab");
    EXPECT_EQ(b.length, 5);
    EXPECT_EQ(StrBuf_AppendFormat(&b, "%c", 'x'), 1);
    // The y is stored all the same: a 0 here means the 7 usable places are full, not that text was
    // lost.
    EXPECT_EQ(StrBuf_AppendFormat(&b, "%c", 'y'), 0);  // would reach the last byte
    EXPECT_EQ(b.length, 7);
    EXPECT_STREQ(b.data, "12-abxy");
    EXPECT_EQ(StrBuf_Format(&b, "%s", "a much longer text"), 0);
    EXPECT_EQ(b.length, 7);
    EXPECT_STREQ(b.data, "a much ");
}

// Several texts may share an id: each finds it, while the id gives back its first row, so 2 reads
// crit and not critical.
constexpr IdTextTable kSeverities{-1, {{0, "emerg"}, {0, "emergency"}, {0, "panic"}, {1, "alert"},
                                       {2, "crit"}, {2, "critical"}, {3, "err"}, {3, "error"},
                                       {4, "warning"}, {4, "warn"}, {5, "notice"}, {6, "info"},
                                       {7, "debug"}, {100, "default"}}};
constexpr IdTextTable kActions{0, {{1, "Drop"}, {2, "Allow"}}};

TEST(IdTable, LooksUpBothWaysWithTheTerminatorAsTheMissAnswer) {
    static_assert(kSeverities.size() == 14);
    static_assert(kSeverities.rows()[14].text == nullptr && kSeverities.notFoundId() == -1);
    // Only a table that carries its terminator reaches the lookups; a bare row array does not.
    static_assert(!std::is_convertible_v<const IdTextRow*, IdTableRef>);
    static_assert(!std::is_convertible_v<const IdTextRow (&)[2], IdTableRef>);
    EXPECT_STREQ(IdTable_GetText(kSeverities, 2, "?"), "crit");
    EXPECT_STREQ(IdTable_GetText(kSeverities, 100, "?"), "default");
    // The terminator's own id is no row, so the caller's fallback comes back.
    EXPECT_STREQ(IdTable_GetText(kSeverities, -1, "?"), "?");
    EXPECT_STREQ(IdTable_GetText(kSeverities, 9, nullptr), nullptr);
    EXPECT_EQ(IdTable_GetIdNoCase(kSeverities, "WARN"), 4);
    EXPECT_EQ(IdTable_GetIdNoCase(kSeverities, "Panic"), 0);
    EXPECT_EQ(IdTable_GetIdNoCase(kSeverities, "nope"), -1);
    EXPECT_EQ(IdTable_GetIdNoCase(kSeverities, ""), -1);
    EXPECT_EQ(IdTable_GetIdNoCase(kActions, "DROP"), 1);
    EXPECT_EQ(IdTable_GetIdNoCase(kActions, nullptr), 0);
}

TEST(IdTable, FoldsCaseTheSameInAUtf8Locale) {
    if (!std::setlocale(LC_ALL, "C.UTF-8")) GTEST_SKIP() << "no UTF-8 locale";
    constexpr IdTextTable table{-1, {{1, "INFO"}, {2, "\xc3\x84nd"}}};
    EXPECT_EQ(IdTable_GetIdNoCase(table, "info"), 1);
    // ASCII letters alone fold; the second bytes 84 and a4 of the two umlauts stay different.
    EXPECT_EQ(IdTable_GetIdNoCase(table, "\xc3\xa4nd"), -1);
    std::setlocale(LC_ALL, "C");
}

}  // namespace
