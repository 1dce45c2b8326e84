// The clean text of a comment line. Stateless apart from its answer buffer, so the
// configuration model's tests can use it without the parse engine.
#include <cstddef>

#include "cfgparser/CfgParser.h"

namespace {
constexpr size_t kCommentMax = 255;
}  // namespace

// The leading blanks, tabs, '#', ';' and apostrophes go before the length is counted: a
// comment written back as "  # text" then reads as the same text however its line began.
const char* Cfg_CommentText(const char* text) {
    static char buffer[kCommentMax + 1];
    if (text == nullptr) return "";
    while (*text == ' ' || *text == '\t' || *text == '#' || *text == ';' || *text == '\'') ++text;
    size_t n = 0;
    while (n < kCommentMax && text[n] && text[n] != '\r' && text[n] != '\n') {
        buffer[n] = text[n];
        ++n;
    }
    buffer[n] = '\0';
    return buffer;
}
