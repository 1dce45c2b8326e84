// The FTP and HTTP ALG converters.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/alg/AlgParamText.h"
#include "cfgparser/CfgTokenizer.h"
#include "foundation/StrNumber.h"

namespace {

// The same constant goes to ReadContentScanKeyword when parsing and to AppendContentScanXml when
// writing, so both directions work from one description of the FTP scan settings.
constexpr ContentScanKind kFtpScan{0, false, true};
constexpr ContentScanKind kHttpScan{30660, true, false};

// CLIENT_PORT_RANGE / SERVER_PORT_RANGE: HIGH, ALL (server only), or low high.
int ReadPortRange(AlgLine& line, uint16_t& low, uint16_t& high, bool server)
{
    // Returns 1 when a range was read and 0 when the words are missing, not numbers, above 65535
    // or in falling order. The low port is stored before the high one is read, so after a 0 the
    // two fields may hold half a range.
    const char* first = Cfg_NextToken(&line.cursor);
    if (first[0] == '\0')
        return 0;
    // ALL is tried for the server side only. On a CLIENT_PORT_RANGE line the word gets no special
    // meaning and goes on to the number reading below.
    if (server && AlgKeywordIs(first, "ALL")) {
        low = 0;
        high = 65535;
        return 1;
    }
    if (AlgKeywordIs(first, "HIGH")) {
        low = 1024;
        high = 65535;
        return 1;
    }
    uint32_t value = 0;
    // The value is held in 32 bits and checked before the cast, because a number such as 65557
    // would otherwise wrap to port 21 in a uint16_t.
    if (!ReadAlgNumber(first, &value) || value > 65535)
        return 0;
    low = static_cast<uint16_t>(value);
    if (!ReadAlgNumber(Cfg_NextToken(&line.cursor), &value) || value > 65535)
        return 0;
    high = static_cast<uint16_t>(value);
    if (high < low)
        return 0;
    // Since high is not below low here, a high of 0 means the line said "0 0", which stands for
    // the widest range: 0 to 65535 for the server and 1024 to 65535 for the client. "0 5" is not
    // changed and stays 0 to 5.
    if (high == 0) {
        low = server ? 0 : 1024;
        high = 65535;
    }
    return 1;
}

void AppendPorts(std::string& out, const char* name, uint16_t low, uint16_t high)
{
    // A range of one port is written as a plain number: 21 and 21 give 21, while 1024 and 65535
    // give "1024 - 65535".
    if (low == high) {
        AppendXmlIntAttr(out, name, low);
        return;
    }
    // The longest text is "65535 - 65535", 13 characters and the terminator, so the buffer cannot
    // be outgrown by two 16-bit ports.
    char range[32];
    std::snprintf(range, sizeof range, "%u - %u", static_cast<unsigned>(low), static_cast<unsigned>(high));
    AppendXmlAttr(out, name, range);
}

}  // namespace

// Resets the whole struct to its defaults, then lets ReadAlgLines call the lambda for the lines of
// the text. The lambda offers the line to one reader after another, and the first that knows the
// keyword decides the result. A null params gives 0 and nothing is parsed.
int ParseFtpAlgParams(const char* text, FtpAlgParams* params, CString* unreadLine)
{
    // Emptied before params is checked, so the caller never finds the text of an earlier call in
    // it, even when this call returns at once.
    if (unreadLine)
        unreadLine->Empty();
    if (!params)
        return 0;
    *params = FtpAlgParams();
    FtpAlgParams& p = *params;
    return ReadAlgLines(text, unreadLine, [&p](AlgLine& line) -> int {
        // A negative result means the keyword is not a content scan word and the next reader may
        // try it. Zero or more is the result for the line and must be passed on as it is.
        const int scan = ReadContentScanKeyword(line, p.scan, kFtpScan);
        if (scan >= 0)
            return scan;
        const int flag = ReadAlgKeywordValue(line, {{"ALLOW_SERVER_PASSIVE", &p.allowServerPassive},
                                                    {"ALLOW_CLIENT_ACTIVE", &p.allowClientActive},
                                                    {"ALLOW_UNKNOWN_COMMANDS", &p.allowUnknownCommands},
                                                    {"ALLOW_SITE_EXEC", &p.allowSiteExec},
                                                    {"ALLOW_HIGH_BIT", &p.allowHighBit}});
        if (flag >= 0)
            return flag;
        if (AlgKeywordIs(line.keyword, "MAX_LINE_LENGTH"))
            return ReadAlgNumber(Cfg_NextToken(&line.cursor), &p.maxLineLength) ? 1 : 0;
        if (AlgKeywordIs(line.keyword, "MAX_CMD_RATE")) {
            // Records that the keyword was there, whatever its number. GetFtpAlgXml tests this
            // flag and not the rate, so a given rate of 0 is still handed on for writing.
            p.maxCommandRateGiven = 1;
            return ReadAlgNumber(Cfg_NextToken(&line.cursor), &p.maxCommandRate) ? 1 : 0;
        }
        if (AlgKeywordIs(line.keyword, "CLIENT_PORT_RANGE"))
            return ReadPortRange(line, p.clientPortLow, p.clientPortHigh, false);
        if (AlgKeywordIs(line.keyword, "SERVER_PORT_RANGE"))
            return ReadPortRange(line, p.serverPortLow, p.serverPortHigh, true);
        // An unknown keyword counts as read, so it is skipped without failing the text.
        return 1;
    });
}

// Builds one ALG_FTP element from the parsed fields, or an empty string for null params.
// Attributes are appended to a start tag that stays open until EndAlgStartTag, so whatever is to
// be an attribute has to be added before that call.
CString GetFtpAlgXml(const FtpAlgParams* params, const char* name, const char* comment, int32_t firmware,
                     int disabled, AlgNotes* notes)
{
    if (!params)
        return CString();
    const FtpAlgParams& p = *params;
    std::string out;
    BeginAlgElement(out, "ALG_FTP", name);
    // The port range is written only along with the flag it belongs to. A SERVER_PORT_RANGE
    // without ALLOW_SERVER_PASSIVE leaves no trace in the element, and the client range depends on
    // its own flag in the same way.
    if (p.allowServerPassive) {
        AppendXmlAttr(out, "AllowServerPassive", "True");
        AppendPorts(out, "ServerPorts", p.serverPortLow, p.serverPortHigh);
    }
    if (p.allowClientActive) {
        AppendXmlAttr(out, "AllowClientActive", "True");
        AppendPorts(out, "ClientPorts", p.clientPortLow, p.clientPortHigh);
    }
    if (p.allowUnknownCommands)
        AppendXmlAttr(out, "AllowUnknownCommands", "True");
    if (p.allowSiteExec)
        AppendXmlAttr(out, "AllowSITEEXEC", "True");
    AppendAlgCountAttr(out, "MaxLineLength", p.maxLineLength, notes);
    if (p.maxCommandRateGiven)
        AppendAlgCountAttr(out, "MaxCommandRate", p.maxCommandRate, notes);
    if (p.allowHighBit)
        AppendXmlAttr(out, "Allow8BitStrings", "True");
    // Below 8800000 the scan settings are left out entirely, even when the text held some.
    if (firmware >= 8800000)
        AppendContentScanXml(out, p.scan, kFtpScan, true, notes);
    EndAlgStartTag(out, comment, disabled, false);
    return CString(std::move(out));
}

// --- HTTP

const WebCategory WebCategoryTable[33] = {
    {1u << 0, "UNKNOWN", 29600},
    {1u << 1, "ADULT_CONTENT", 29601},
    {1u << 2, "NEWS", 29602},
    {1u << 3, "JOB_SEARCH", 29603},
    {1u << 4, "GAMBLING", 29604},
    {1u << 5, "TRAVEL_TOURISM", 29605},
    {1u << 6, "SHOPPING", 29606},
    {1u << 7, "ENTERTAINMENT", 29607},
    {1u << 8, "CHATROOMS", 29608},
    {1u << 9, "DATING_SITES", 29609},
    {1u << 10, "GAMES_SITES", 29610},
    {1u << 11, "INVESTMENT_SITES", 29611},
    {1u << 12, "E_BANKING", 29612},
    {1u << 13, "CRIME_TERRORISM", 29613},
    {1u << 14, "PERSONAL_BELIEFS_CULTS", 29614},
    {1u << 15, "POLITICS", 29615},
    {1u << 16, "SPORTS", 29616},
    {1u << 17, "WWW_EMAIL_SITES", 29617},
    {1u << 18, "VIOLENCE_UNDESIRABLE", 29618},
    {1u << 19, "MALICIOUS", 29619},
    {1u << 20, "SEARCH_SITES", 29620},
    {1u << 21, "HEALTH_SITES", 29621},
    {1u << 22, "CLUBS_AND_SOCIETIES", 29622},
    {1u << 23, "MUSIC_DOWNLOAD", 29623},
    {1u << 24, "BUSINESS_ORIENTED", 29624},
    {1u << 25, "GOVERNMENT_BLOCKING_LIST", 29625},
    {1u << 26, "EDUCATIONAL", 29626},
    {1u << 27, "ADVERTISING", 29627},
    {1u << 28, "DRUGS_ALCOHOL", 29628},
    {1u << 29, "COMPUTING_IT", 29629},
    {1u << 30, "SWIMSUIT_LINGERIE_MODELS", 29630},
    {1u << 31, "SPAM", 29631},
    {0, nullptr, 0},
};

namespace {

// Walks stop at the end row and after at most 100 rows.
constexpr size_t kMaxCategoryRows = 100;

// The visitor returns true to go on and false to stop. It is never handed the end row, so it may
// use row.name without a null check, and with the present table it sees at most 32 rows.
template <class Visit>
void ForEachWebCategory(Visit visit)
{
    for (size_t i = 0; i < std::size(WebCategoryTable) && i < kMaxCategoryRows; ++i) {
        if (!WebCategoryTable[i].name)
            return;
        if (!visit(WebCategoryTable[i]))
            return;
    }
}

// The categories of a braced group: positions below 65536 or names; others name nothing.
uint32_t ReadCategoryGroup(char* group)
{
    // Numbers and names can be mixed and the bits are merged, so repeats do no harm. "3 NEWS"
    // gives 8 for the row at position 3 and 4 for NEWS, together 12. An empty group gives 0.
    uint32_t bits = 0;
    char* cursor = group;
    for (char* word = Cfg_NextToken(&cursor); word[0] != '\0'; word = Cfg_NextToken(&cursor)) {
        uint32_t position = 0;
        if (ReadAlgNumber(word, &position) && position < 65536)
            bits |= WebCategoryBitAt(position);
        else
            bits |= WebCategoryBitByName(word);
    }
    return bits;
}

// FOLDER_LEVEL, AUDIT_MODE and the override keywords, on a line of their own or inside
// CATEGORIES. -1 when the word is none of them.
int ReadFilteringKeyword(const char* word, AlgLine& line, HttpAlgParams& p)
{
    // The word is passed apart from the line because ReadCategoriesLine also tries words from the
    // middle of a line here. In both uses line.cursor must stand just behind the word, since
    // FOLDER_LEVEL and LOG read what follows from there.
    if (AlgKeywordIs(word, "AUDIT_MODE")) {
        p.auditMode = 1;
        return 1;
    }
    // Both keywords set the same flag, so the XML cannot tell which of them was used.
    if (AlgKeywordIs(word, "RESTRICTED_SITE_NOTICE") || AlgKeywordIs(word, "ALLOW_OVERRIDE")) {
        p.allowOverride = 1;
        return 1;
    }
    if (AlgKeywordIs(word, "ALLOW_RECLASSIFICATION")) {
        p.allowReclassification = 1;
        return 1;
    }
    if (AlgKeywordIs(word, "FOLDER_LEVEL")) {
        uint32_t level = 0;
        if (!ReadAlgNumber(Cfg_NextToken(&line.cursor), &level) || level > 65535)
            return 0;
        p.folderLevel = static_cast<uint16_t>(level);
        return 1;
    }
    // The braced group after LOG is read only to move the cursor past it, so its words are not
    // taken for keywords of the CATEGORIES line. Nothing in it is kept, and a missing group gives
    // 0.
    if (AlgKeywordIs(word, "LOG"))
        return Cfg_NextBraced(&line.cursor) ? 1 : 0;
    return -1;
}

int ReadCategoriesLine(AlgLine& line, HttpAlgParams& p)
{
    // Set before any word is read, so a bare CATEGORIES line is enough for GetHttpAlgXml to write
    // the filtering attributes.
    p.categoriesGiven = 1;
    for (char* word = Cfg_NextToken(&line.cursor); word[0] != '\0'; word = Cfg_NextToken(&line.cursor)) {
        const bool allowed = AlgKeywordIs(word, "ALLOWED");
        if (allowed || AlgKeywordIs(word, "BLOCKED")) {
            char* group = Cfg_NextBraced(&line.cursor);
            if (!group)
                return 0;
            const uint32_t bits = ReadCategoryGroup(group);
            // The mask holds what is allowed, so a BLOCKED group is inverted. BLOCKED with
            // positions 1 and 2 reads as 6 and is stored as 0xFFFFFFF9, which allows all other
            // categories, UNKNOWN at bit 0 included. Each group replaces the mask of the one
            // before it instead of adding to it.
            p.allowedCategories = allowed ? bits : ~bits;
            continue;
        }
        // Only 0 fails the line. The -1 for an unknown word is passed over and the loop goes on
        // with the next word.
        if (ReadFilteringKeyword(word, line, p) == 0)
            return 0;
    }
    return 1;
}

bool IsListMarker(const char* text, const char* marker)
{
    // The first character is stepped over without a look, so the text must not be empty. The rest
    // has to match the marker to its end, in any case; trailing words make it an ordinary comment.
    ++text;  // the '#'
    while (*text == ' ' || *text == '\t')
        ++text;
    return Str_EqualNoCase(text, marker);
}

void AppendUrlChildren(std::string& out, const CString& list, const char* action, int disabled)
{
    // Works on a copy, because the replacements below would otherwise change the caller's list.
    // Turning each '\r' into '\n' makes one kind of line end out of all, and blank lines that
    // remain are skipped in the loop.
    CString lines = list;
    lines.Replace('\r', '\n');
    lines.Replace("\n\n", "\n");
    int start = 0;
    while (start < lines.GetLength()) {
        int end = lines.Find('\n', start);
        if (end < 0)
            end = lines.GetLength();
        CString url = lines.Mid(start, end - start);
        // For the last line without a line end, end is the length, so start passes it and the loop
        // stops.
        start = end + 1;
        url.Trim();
        // Comment lines gathered from a list block by ParseHttpAlgParams are kept in the list but
        // get no URL element.
        if (url.IsEmpty() || url[0] == '#')
            continue;
        out += "    <ALG_HTTP_URL ";
        AppendXmlAttr(out, "Action", action);
        AppendXmlAttr(out, "URL", url);
        EndAlgChild(out, disabled);
    }
}

}  // namespace

uint32_t WebCategoryBitByName(const char* name)
{
    // Returns 0 for a null or unknown name. A row's bit is never 0, so a found bit also serves as
    // the signal that ends the walk at the first match.
    uint32_t bit = 0;
    ForEachWebCategory([&](const WebCategory& row) {
        if (name && Str_EqualNoCase(name, row.name))
            bit = row.bit;
        return bit == 0;
    });
    return bit;
}

uint32_t WebCategoryBitAt(uint32_t position)
{
    // Counts visited rows from 0: position 2 is NEWS and gives 4. Positions of 32 and above run
    // out of rows and give 0, which adds nothing to a group.
    uint32_t bit = 0;
    uint32_t i = 0;
    ForEachWebCategory([&](const WebCategory& row) {
        if (i++ == position)
            bit = row.bit;
        return bit == 0;
    });
    return bit;
}

// Works like ParseFtpAlgParams, with one difference: lines are not independent of each other,
// since comment markers open and close list blocks that reach over the lines between them.
int ParseHttpAlgParams(const char* text, HttpAlgParams* params, CString* unreadLine)
{
    if (unreadLine)
        unreadLine->Empty();
    if (!params)
        return 0;
    *params = HttpAlgParams();
    HttpAlgParams& p = *params;
    // Declared outside the lambda so that it survives from one line to the next. It points to the
    // list of the open block, or is null outside a block.
    CString* listBlock = nullptr;
    return ReadAlgLines(text, unreadLine, [&](AlgLine& line) -> int {
        // Comments must be handled first, as the white and black lists can stand in comment lines
        // between markers. An opening marker switches lists even when the other block is still
        // open, and either closing marker ends whichever is open.
        if (IsAlgCommentWord(line.keyword)) {
            if (IsListMarker(line.text, "@BEGIN_WHITELIST@"))
                listBlock = &p.whitelist;
            else if (IsListMarker(line.text, "@BEGIN_BLACKLIST@"))
                listBlock = &p.blacklist;
            else if (IsListMarker(line.text, "@END_WHITELIST@") || IsListMarker(line.text, "@END_BLACKLIST@"))
                listBlock = nullptr;
            else if (listBlock) {
                *listBlock += line.text;
                *listBlock += "\r\n";
            }
            return 1;
        }
        const int scan = ReadContentScanKeyword(line, p.scan, kHttpScan);
        if (scan >= 0)
            return scan;
        // These keywords take no value here: being present sets the flag to 1, and any words
        // behind them are not read.
        const struct {
            const char* keyword;
            int32_t* flag;
        } flags[] = {{"REMOVE_ACTIVEX", &p.removeActiveX},
                     {"REMOVE_APPLETS", &p.removeApplets},
                     {"REMOVE_SCRIPTS", &p.removeScripts},
                     {"REMOVE_COOKIES", &p.removeCookies},
                     {"UTF8VERIFYURL", &p.verifyUtf8Url}};
        for (const auto& row : flags) {
            if (AlgKeywordIs(line.keyword, row.keyword)) {
                *row.flag = 1;
                return 1;
            }
        }
        if (AlgKeywordIs(line.keyword, "URL")) {
            const char* url = Cfg_NextToken(&line.cursor);
            const char* list = Cfg_NextToken(&line.cursor);
            // Any other list word, or none, leaves the target null. The URL is then dropped while
            // the line still counts as read.
            CString* target = AlgKeywordIs(list, "white") ? &p.whitelist
                              : AlgKeywordIs(list, "black") ? &p.blacklist
                                                             : nullptr;
            if (target) {
                *target += url;
                *target += "\r\n";
            }
            return 1;
        }
        if (AlgKeywordIs(line.keyword, "WEBPAGES")) {
            const char* folder = Cfg_NextQuoted(&line.cursor);
            if (!folder)
                return 0;
            p.webPagesDir = folder;
            return 1;
        }
        if (AlgKeywordIs(line.keyword, "CATEGORIES"))
            return ReadCategoriesLine(line, p);
        // The same keywords are accepted outside CATEGORIES. Used that way they do not set
        // categoriesGiven, so without a CATEGORIES line they do not bring filtering into the XML.
        const int filtering = ReadFilteringKeyword(line.keyword, line, p);
        return filtering >= 0 ? filtering : 1;
    });
}

// Writes the ALG_HTTP start tag with its attributes, then one child for each listed URL, then the
// end tag. The firmware number decides which attribute groups are written; the URL children do not
// depend on it.
CString GetHttpAlgXml(const HttpAlgParams* params, const char* name, const char* comment, int32_t firmware,
                      int disabled, AlgNotes* notes)
{
    if (!params)
        return CString();
    const HttpAlgParams& p = *params;
    std::string out;
    BeginAlgElement(out, "ALG_HTTP", name);
    const struct {
        const char* attribute;
        int32_t flag;
    } flags[] = {{"RemoveCookies", p.removeCookies},
                 {"RemoveScripts", p.removeScripts},
                 {"RemoveApplets", p.removeApplets},
                 {"RemoveActiveX", p.removeActiveX},
                 {"VerifyUTF8URL", p.verifyUtf8Url}};
    for (const auto& row : flags) {
        if (row.flag)
            AppendXmlAttr(out, row.attribute, "True");
    }
    if (firmware >= 8700000) {
        // Trimmed before blanks become underscores, so " my pages " gives "my_pages" without
        // underscores at the ends. A name made only of blanks becomes empty and is left out.
        CString banners = p.webPagesDir;
        banners.Trim();
        banners.Replace(' ', '_');
        if (!banners.IsEmpty())
            AppendXmlAttr(out, "HTTPBanners", banners);
        if (p.categoriesGiven) {
            // Only breaks the long start tag for reading; XML allows a line break between
            // attributes.
            out += "\r\n    ";
            AppendXmlAttr(out, "WebContentFilteringMode", p.auditMode ? "Audit" : "Enabled");
            std::string blocked;
            ForEachWebCategory([&](const WebCategory& row) {
                // Lists categories whose bit is missing from the mask: 0xFFFFFFF9 gives
                // "ADULT_CONTENT, NEWS". UNKNOWN at bit 0 is kept out of the list because
                // NonManagedAction reports it below.
                if (row.bit != 1u && (p.allowedCategories & row.bit) == 0) {
                    if (!blocked.empty())
                        blocked += ", ";
                    blocked += row.name;
                }
                // All rows are wanted here, so the walk is never stopped early.
                return true;
            });
            if (!blocked.empty())
                AppendXmlAttr(out, "FilteringCategories", blocked.c_str());
            AppendXmlAttr(out, "NonManagedAction", (p.allowedCategories & 1u) ? "Allow" : "Block");
            // In audit mode the two override attributes are left out, even if their keywords were
            // given.
            if (!p.auditMode) {
                AppendXmlAttr(out, "AllowFilteringOverride", AlgFlagText(p.allowOverride));
                AppendXmlAttr(out, "AllowFilteringReclassification", AlgFlagText(p.allowReclassification));
            }
        }
    }
    if (firmware >= 8800000)
        AppendContentScanXml(out, p.scan, kHttpScan, true, notes);
    // The last argument is true here because children follow, and CloseAlgElement then writes the
    // end tag. The FTP converter passes false and calls no closing function.
    EndAlgStartTag(out, comment, disabled, true);
    AppendUrlChildren(out, p.whitelist, "Whitelist", disabled);
    AppendUrlChildren(out, p.blacklist, "Blacklist", disabled);
    CloseAlgElement(out, "ALG_HTTP");
    return CString(std::move(out));
}
