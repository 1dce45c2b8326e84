// The clean text of a comment line. Stateless apart from its answer buffer, so the
// configuration model's tests can use it without the parse engine.
#include <cstddef>

#include "cfgparser/CfgParser.h"

namespace {
constexpr size_t kCommentMax = 255;
}  // namespace

const char* Cfg_CommentText(const char* text) {
    static char buffer[kCommentMax + 1];
    if (text == nullptr) return "";
    size_t n = 0;
    while (n < kCommentMax && text[n] && text[n] != '\r' && text[n] != '\n') {
        buffer[n] = text[n];
        ++n;
    }
    buffer[n] = '\0';
    const char* p = buffer;
    while (*p == ' ' || *p == '\t' || *p == '#' || *p == ';' || *p == '\'') ++p;
    return p;
}
