// Text that came from outside (a gateway's reply, a name it sent) on its way into a report,
// a task row's log or the day's log. Control bytes there could move the cursor of whoever
// reads the log in a terminal, hide the rest of a line or forge a line of its own, so each
// one is written as "\xNN" (two upper-case hexadecimal digits). Every other byte, the
// backslash included, is kept as it stands.
#pragma once

#include <string>
#include <string_view>

enum : unsigned {
    // TAB, CR and LF stay as they are: for texts whose lines are theirs by nature (a
    // gateway's configuration log). Without it every control byte is escaped.
    TEXTESCAPE_KEEP_LINES = 1,
};

// The text with its control bytes (0x00-0x1F and 0x7F) escaped.
std::string TextEscape_Controls(std::string_view text, unsigned flags = 0);
