// Outside text placed into a log line or a report: names from a folder, texts from a
// gateway. A control byte would start a new line or steer the terminal that shows the
// log, so each one (and the backslash that introduces the escape) is written as "\xNN".
#pragma once

#include <string>
#include <string_view>

enum : unsigned {
    // TAB, CR and LF stay as they are: for texts whose lines are theirs by nature (a
    // gateway's configuration log).
    LOGTEXT_KEEP_LINES = 1,
};

// The text with every byte below 0x20, 0x7F and '\' written as "\xNN" (upper-case hex);
// every other byte is kept.
std::string LogText_Escape(std::string_view text, unsigned flags = 0);
