// Names and free texts as hostile 8.x input gives them, shared by the tests of every section
// writer: each writer must keep its XML well-formed (fltest::XmlProblems empty), add no
// attribute it did not write (fltest::XmlShape against the same input with plain texts), and
// never let a text reach an XML comment unneutralised.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fltest {

// Every character the XML escapes (" < > & '), the converter's '#', "--" (which an XML comment
// must not hold), CR, LF, a tab, and bytes above 127 (UTF-8 and bare Latin-1). Each fits a
// parser name field (at most 31 bytes), so the test fake can hand them out as names.
const std::vector<std::string>& HostileTexts();

// A plain name of the same position, for the shape comparison ("plain0", "plain1", ...).
std::string PlainText(size_t index);

// The hostile texts as 8.x comment lines, as the grammar allows them ("  # <text>\r\n" each): a
// comment ends at its line break, so CR and LF inside become blanks.
std::string HostileCommentLines();

// The 8.x text a test hands to the parser fake beside its records: section lines as given and,
// per record, the hostile comment lines and one row line, with the line number of that row for
// the record's origin.
struct HostileRecordText {
    explicit HostileRecordText(std::string rowLine) : row(std::move(rowLine)) {}
    void Header(const char* lines);
    int32_t Row();

    std::string text;
    int32_t line = 0;
    const std::string comments = HostileCommentLines();
    const std::string row;
};

}  // namespace fltest
