/*
 * Holds the fixed hostile texts and turns them into 8.x comment lines and counted record rows.
 * Header and Row append to the same text and move `line` along with it, so they must be called in
 * the order the text is to have.
 */
#include "tests/support/HostileTexts.h"

namespace fltest {

const std::vector<std::string>& HostileTexts()
{
    static const std::vector<std::string> texts = {
        "q\"<b>&'c'#d",
        "x--y\r\nz\tw-",
        "\xE9t\xE9 \xC3\xA9 <!-- -->",
        "]]> &amp; &num; &#0; -",
        "<>'\"\t\r\n#--&\xFF\x80",
    };
    return texts;
}

std::string PlainText(size_t index) { return "plain" + std::to_string(index); }

// A comment's text starts after its marks (blanks, '#', ';', '\''), so no text here starts with one.
std::string HostileCommentLines()
{
    std::string lines;
    for (std::string text : HostileTexts()) {
        for (char& c : text)
            if (c == '\r' || c == '\n') c = ' ';
        lines += "  # " + text + "\r\n";
    }
    return lines;
}

void HostileRecordText::Header(const char* lines)
{
    for (const char* at = lines; *at; ++at)
        line += *at == '\n';
    text += lines;
}

int32_t HostileRecordText::Row()
{
    text += comments + row + "\r\n";
    line += static_cast<int32_t>(HostileTexts().size()) + 1;
    return line;
}

}  // namespace fltest
