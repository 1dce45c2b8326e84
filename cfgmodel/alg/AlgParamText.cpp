/*
 * Reads the keyword lines of an ALG's parameter text into fields and writes fields as XML
 * attributes. ReadAlgLines hands each line to a callback, which can try the keyword readers in
 * turn: they answer 1 for a line they read, 0 for a bad value and -1 for a keyword that is not
 * theirs. The writers only append to one string, so their order is the order of the XML:
 * BeginAlgElement, the attributes, then EndAlgStartTag or EndAlgChild.
 */
#include "cfgmodel/alg/AlgParamText.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "cfgmodel/helpers/CfgXml.h"
#include "cfgparser/CfgTokenizer.h"
#include "foundation/StrNumber.h"

namespace {

constexpr size_t kLineBuffer = 1024;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Joins the texts, each followed by the separator, then takes the separator's characters off
// the end again.
void AppendJoined(std::string& out, const char* name, const std::vector<CString>& texts, const char* separator)
{
    std::string joined;
    for (const CString& text : texts) {
        joined.append(text.View());
        joined += separator;
    }
    // Strips single characters, not whole separators: "exe, zip, " becomes "exe, zip", and a comma
    // or space that ended the last text would go as well.
    while (!joined.empty() && std::strchr(separator, joined.back()) != nullptr)
        joined.pop_back();
    AppendXmlAttr(out, name, joined.c_str());
}

}  // namespace

int ReadAlgLines(const char* text, CString* unreadLine, const std::function<int(AlgLine&)>& read)
{
    if (unreadLine)
        unreadLine->Empty();
    // A null text counts as fully read, like an empty one.
    if (!text)
        return 1;
    char buffer[kLineBuffer];
    const char* p = text;
    // Blank lines are numbered too, so the number is the line's place in the text, from 1.
    for (int32_t number = 1;; ++number) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '\0')
            return 1;
        const char* start = p;
        while (*p != '\0' && !IsLineEnd(*p))
            ++p;
        // CR LF and LF CR end a line as one; a lone CR or LF alone.
        if (IsLineEnd(*p)) {
            const char first = *p++;
            if (IsLineEnd(*p) && *p != first)
                ++p;
        }
        // The length still includes the line end, which the loop below trims with other trailing
        // blanks. A line over 1023 characters is cut, but `p` is already past it, so its rest is
        // not taken for a new line.
        size_t length = std::min(static_cast<size_t>(p - start), kLineBuffer - 1);
        std::memcpy(buffer, start, length);
        while (length > 0 && static_cast<unsigned char>(buffer[length - 1]) <= 32)
            --length;
        buffer[length] = '\0';
        // Copied before the tokenizer gets its writable pointer into the buffer, so an unread line
        // can be reported whole.
        const CString whole(buffer, static_cast<int>(length));
        char* cursor = buffer;
        char* keyword = Cfg_NextToken(&cursor);
        if (keyword[0] == '\0')
            continue;
        // The pointers lead into this round's buffer and copy; a callback must copy whatever it
        // wants to keep.
        AlgLine line{keyword, cursor, number, whole.GetString()};
        // Only 0 stops the reading. A -1 passed on from the keyword readers counts as read, so an
        // unknown keyword is skipped.
        if (!read(line)) {
            if (unreadLine)
                *unreadLine = whole;
            return 0;
        }
    }
}

bool AlgKeywordIs(const char* word, const char* keyword)
{
    return word != nullptr && Str_EqualNoCase(word, keyword);
}

bool ReadAlgNumber(const char* word, uint32_t* value)
{
    uint32_t read = 0;
    // The target is overwritten even when the reading fails; a null word sets it to 0.
    const int digits = word ? Str_ParseULong(&read, word, -1, nullptr, 10) : 0;
    *value = read;
    return digits > 0;
}

bool ReadAlgBool(const char* word, int32_t* value)
{
    return Cfg_ParseBool(word, value) != 0;
}

int ReadAlgKeywordValue(AlgLine& line, std::initializer_list<AlgBoolKeyword> rows)
{
    for (const AlgBoolKeyword& row : rows) {
        // The first matching row decides, even when its value is bad, so -1 is left for keywords
        // outside the rows.
        if (AlgKeywordIs(line.keyword, row.keyword))
            return ReadAlgBool(Cfg_NextToken(&line.cursor), row.flag) ? 1 : 0;
    }
    return -1;
}

int ReadAlgKeywordValue(AlgLine& line, std::initializer_list<AlgNumberKeyword> rows)
{
    for (const AlgNumberKeyword& row : rows) {
        if (AlgKeywordIs(line.keyword, row.keyword))
            return ReadAlgNumber(Cfg_NextToken(&line.cursor), row.field) ? 1 : 0;
    }
    return -1;
}

int ReadContentScanKeyword(AlgLine& line, ContentScanParams& scan, const ContentScanKind& kind)
{
    const char* keyword = line.keyword;
    if (AlgKeywordIs(keyword, "ANTIVIRUS")) {
        const char* value = Cfg_NextToken(&line.cursor);
        // A missing or unknown word keeps the earlier setting and the line still counts as read.
        if (AlgKeywordIs(value, "ENABLE"))
            scan.antivirus = 2;
        else if (AlgKeywordIs(value, "AUDIT"))
            scan.antivirus = 1;
        else if (AlgKeywordIs(value, "DISABLE"))
            scan.antivirus = 0;
        return 1;
    }
    if (AlgKeywordIs(keyword, "ANTIVIRUS_SCAN_EXCLUDE") || AlgKeywordIs(keyword, "FILE")) {
        // Each line brings one entry; repeated lines build the list in their order, duplicates
        // included.
        const char* value = Cfg_NextToken(&line.cursor);
        if (value[0] == '\0')
            return 0;
        (AlgKeywordIs(keyword, "FILE") ? scan.files : scan.scanExclude).push_back(CString(value));
        return 1;
    }
    if (AlgKeywordIs(keyword, "COMP_RATIO")) {
        uint32_t ratio = 0;
        // Checked before the cast to 16 bits, which would turn 65536 into 0.
        if (!ReadAlgNumber(Cfg_NextToken(&line.cursor), &ratio) || ratio > 65535)
            return 0;
        scan.compressionRatio = static_cast<uint16_t>(ratio);
        return 1;
    }
    if (AlgKeywordIs(keyword, "VERIFY_CONTENT_MIMETYPE"))
        return ReadAlgBool(Cfg_NextToken(&line.cursor), &scan.verifyContentMimetype) ? 1 : 0;
    // For a kind without a limit the keyword is not recognised and falls through to -1.
    if (kind.maxFileSizeToCacheLimit != 0 && AlgKeywordIs(keyword, "MAX_FILE_SIZE_TO_CACHE")) {
        if (!ReadAlgNumber(Cfg_NextToken(&line.cursor), &scan.maxFileSizeToCache))
            return 0;
        // Zero and anything too large both become the limit: with a limit of 1000, 0 and 5000 are
        // stored as 1000, while 300 stays.
        if (scan.maxFileSizeToCache == 0 || scan.maxFileSizeToCache > kind.maxFileSizeToCacheLimit)
            scan.maxFileSizeToCache = kind.maxFileSizeToCacheLimit;
        return 1;
    }
    if (kind.maxDownloadSize && AlgKeywordIs(keyword, "MAX_DOWNLOAD_SIZE"))
        return ReadAlgNumber(Cfg_NextToken(&line.cursor), &scan.maxDownloadSize) ? 1 : 0;

    // Keywords with a word list: a missing word fails the line, another word is ignored.
    struct WordKeyword {
        const char* keyword;
        const char* words[3];
        int32_t values[3];
        bool wanted;
    };
    int32_t action = -1;
    // Matched to the rows of `wordKeywords` by index, so both must keep the same order. The action
    // goes through a local because its field has only 16 bits.
    int32_t* const target[] = {&action, &scan.failModeAllow, &scan.fileListAllow, &scan.resumeTransferAllow};
    const WordKeyword wordKeywords[] = {
        {"COMP_RATIO_ACTION", {"ALLOW", "SCAN", "DROP"}, {0, 1, 2}, true},
        {"FAIL_MODE_BEHAVIOUR", {"ALLOW", "DENY", nullptr}, {1, 0, 0}, true},
        {"FILE_LIST_TYPE", {"ALLOW", "BLOCK", nullptr}, {1, 0, 0}, true},
        {"RESUME_TRANSFER", {"ALLOW", "BLOCK", nullptr}, {1, 0, 0}, kind.resumeTransfer},
    };
    for (size_t i = 0; i < std::size(wordKeywords); ++i) {
        const WordKeyword& row = wordKeywords[i];
        if (!row.wanted || !AlgKeywordIs(keyword, row.keyword))
            continue;
        const char* value = Cfg_NextToken(&line.cursor);
        if (value[0] == '\0')
            return 0;
        for (size_t w = 0; w < 3 && row.words[w]; ++w) {
            if (AlgKeywordIs(value, row.words[w]))
                *target[i] = row.values[w];
        }
        // Still -1 unless the COMP_RATIO_ACTION row matched a known word, so the other rows leave
        // the stored action alone.
        if (action >= 0)
            scan.compressionRatioAction = static_cast<uint16_t>(action);
        return 1;
    }
    return -1;
}

void AppendContentScanXml(std::string& out, const ContentScanParams& scan, const ContentScanKind& kind,
                          bool compression, AlgNotes* notes)
{
    if (scan.verifyContentMimetype)
        AppendXmlAttr(out, "VerifyContentMimetype", "True");
    if (scan.failModeAllow)
        AppendXmlAttr(out, "FailModeBehavior", "Allow");
    if (kind.maxDownloadSize && scan.maxDownloadSize != 0)
        AppendAlgCountAttr(out, "MaxDownloadSize", scan.maxDownloadSize, notes);
    // The list type is written only together with files; without them a FILE_LIST_TYPE that was
    // read leaves no trace.
    if (!scan.files.empty()) {
        AppendXmlAttr(out, "FileListType", scan.fileListAllow ? "Allow" : "Block");
        AppendJoined(out, "File", scan.files, ", ");
    }
    if (kind.resumeTransfer)
        AppendXmlAttr(out, "AllowResumeTransfer", AlgFlagText(scan.resumeTransferAllow));
    // What follows belongs to the virus scan. With it off, the cache size, the exclusions and the
    // compression settings are not written even if they were read.
    if (scan.antivirus == 0)
        return;
    AppendXmlAttr(out, "Antivirus", scan.antivirus == 2 ? "Protect" : "Audit");
    if (kind.maxFileSizeToCacheLimit != 0 && scan.maxFileSizeToCache != 0)
        AppendAlgCountAttr(out, "MaxFileSizeToCache", scan.maxFileSizeToCache, notes);
    if (!scan.scanExclude.empty())
        AppendJoined(out, "ScanExclude", scan.scanExclude, ",");
    if (compression) {
        AppendXmlIntAttr(out, "CompressionRatio", scan.compressionRatio);
        const uint16_t action = scan.compressionRatioAction;
        // The numbers are those of the word table above; a value over 1 is written as Drop.
        AppendXmlAttr(out, "CompressionRatioAction", action == 0 ? "Allow" : action == 1 ? "Scan" : "Drop");
    }
}

void AppendAlgCountAttr(std::string& out, const char* name, uint32_t value, AlgNotes* notes, uint32_t maximum)
{
    // With a maximum of 100, a value of 150 is written as 100 and noted if the caller passed a
    // list. The maximum must fit a signed 32-bit integer, or the cast below could turn the value
    // negative.
    if (value > maximum) {
        if (notes) {
            CString note;
            note.Format("%s %lu is above the 9.x maximum; written as %lu.", name, static_cast<unsigned long>(value),
                        static_cast<unsigned long>(maximum));
            notes->push_back(note);
        }
        value = maximum;
    }
    AppendXmlIntAttr(out, name, static_cast<int32_t>(value));
}

void BeginAlgElement(std::string& out, const char* element, const char* name)
{
    out += '<';
    out += element;
    out += ' ';
    // An element without a name gets no Name attribute; the tag stays open for more attributes.
    if (name && name[0])
        AppendXmlAttr(out, "Name", name);
}

void EndAlgStartTag(std::string& out, const char* comment, int disabled, bool children)
{
    if (comment && comment[0])
        AppendXmlAttr(out, "Comments", comment);
    if (disabled)
        out += " disabled=\"1\" ";
    // With children the element stays open, and CloseAlgElement must follow once they are written.
    out += children ? ">\r\n" : "/>\r\n";
}

void EndAlgChild(std::string& out, int disabled)
{
    if (disabled)
        out += " disabled=\"1\" ";
    out += "/>\r\n";
}

void CloseAlgElement(std::string& out, const char* element)
{
    out += "  </";
    out += element;
    out += ">\r\n";
}

CString AlgUnreadLineMessage(const char* label, const CString& line)
{
    CString message;
    // The wording relies on ReadAlgLines stopping at the first line it cannot read.
    message.Format("%s: the parameter line \"%s\" could not be read; it and the lines after it are not converted.",
                   label ? label : "", line.GetString());
    return message;
}
