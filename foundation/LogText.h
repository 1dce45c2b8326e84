// Outside text placed into a log line or a report: names from a folder, texts from a
// gateway. A control byte would start a new line or steer the terminal that shows the
// log, so each one (and the backslash that introduces the escape) is written as "\xNN".
#pragma once

#include <string>
#include <string_view>

// The text with every byte below 0x20, 0x7F and '\' written as "\xNN" (upper-case hex);
// every other byte is kept.
std::string LogText_Escape(std::string_view text);
