/*
 * Text services for reading and writing configurations: escaping, splitting and comparing texts,
 * looking up ids and keywords in tables, and naming drivers, speeds, sections and priorities. The
 * table lookups walk the rows until a terminating row, the table's count or kMaxTableRows,
 * whichever comes first. The two number counters live in the conversion found through
 * CfgConversion::ForUse, so a sequence runs there from one reset to the next; the other functions
 * keep no state between calls.
 */
#include "cfgmodel/helpers/CfgText.h"

#include <cstring>
#include <string_view>

#include "cfgmodel/helpers/CfgConversion.h"
#include "cfgmodel/helpers/CfgStringIds.h"

namespace {

// Table scans stop here even without a terminating row.
constexpr size_t kMaxTableRows = 1000;

bool IsWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string_view TrimWhite(std::string_view s)
{
    while (!s.empty() && IsWhite(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsWhite(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view StripSeparators(std::string_view s, char separator)
{
    while (!s.empty() && s.front() == separator)
        s.remove_prefix(1);
    while (!s.empty() && s.back() == separator)
        s.remove_suffix(1);
    return s;
}

// A row of kind 2 fits whatever kind is asked for, the others only their own: id 6 gives "Group"
// for kind 0 and nothing for kind 1. The null keyword ends the table.
constexpr CfgTypedName kServiceTypes[] = {
    {1, 2, "TCP"}, {2, 2, "UDP"},     {3, 2, "TCPUDP"}, {4, 2, "ICMP"}, {8, 1, "Standard"},
    {7, 2, "All"}, {5, 2, "IPProto"}, {6, 0, "Group"},  {0, 0, nullptr},
};

// The ids are not those of kServiceTypes: 3 is "ICMP" here and "TCPUDP" there, so an id must go to
// the lookup of its own table.
constexpr CfgTypedName kProtocols[] = {
    {1, 2, "TCP"}, {2, 2, "UDP"}, {5, 2, "TCPUDP"}, {3, 2, "ICMP"}, {4, 2, "OTHER"}, {6, 2, "ALL"}, {0, 0, nullptr},
};

// Drivers of the 8.x BUILTIN cards.
constexpr const char* kBuiltinDrivers[] = {"3c905", "Tulip", "e1000", "e100", "R8139",
                                           "ST201", "IXP4NPE", "b5700", "bne2", "Null"};
constexpr const char* kMultiPortDrivers[] = {"e1000", "IXP4NPE", "b5700", "bne2"};

struct IfaceSectionFlag {
    int flag;
    const char* name;
};

// CFGIFSECT_PPP stands twice, so that one flag yields two names and the count returned can exceed
// the number of flags set. Names are added in row order.
constexpr IfaceSectionFlag kIfaceSections[] = {
    {CFGIFSECT_IFACES, "IFACES"},
    {CFGIFSECT_LOOPBACK, "LOOPBACKIFACES"},
    {CFGIFSECT_GRE, "GREIFACES"},
    {CFGIFSECT_PPP, "PPPOEIFACES"},
    {CFGIFSECT_PPP, "PPTPL2TPIFACES"},
    {CFGIFSECT_PPTPL2TP_SERVER, "PPTPL2TPSERVERIFACES"},
    {CFGIFSECT_VLAN, "VLAN"},
    {CFGIFSECT_VPN, "VPNIFACES"},
    {CFGIFSECT_GROUPS, "IFACEGROUPS"},
};

constexpr const char* kPriorityNames[] = {"Off", "Low", "Medium", "High"};

}  // namespace

// A backslash goes before each backslash and double quote, also when no outer quotes are asked
// for; line breaks pass unchanged. With quote set, a"b becomes "a\"b".
CString EscapeCfgString(const CString& text, int quote)
{
    CString out;
    if (quote)
        out += '"';
    for (char c : text.View()) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    if (quote)
        out += '"';
    return out;
}

CString QuoteCfgString(const CString& text, int quote)
{
    CString copy = text;
    return EscapeCfgString(copy, quote);
}

void TrimString(CString& text)
{
    text.Trim(" \t\r\n");
}

// Outer blanks and empty tokens are dropped; quotes stay in the token. With quoteAware, a,"b,c",d
// gives a, "b,c" and d: in the second pass the quotes stand at 0 and 4, so the comma at 2 is
// passed over and the one at 5 splits. The text must not point into tokens, which is emptied
// first.
int SplitTokens(const char* text, CStringArray& tokens, char separator, int quoteAware)
{
    tokens.RemoveAll();
    std::string_view rest = text ? text : "";
    for (;;) {
        rest = TrimWhite(StripSeparators(TrimWhite(rest), separator));
        if (rest.empty())
            break;
        size_t split = std::string_view::npos;
        size_t open = quoteAware ? rest.find('"') : std::string_view::npos;
        if (open == std::string_view::npos) {
            split = rest.find(separator);
        } else {
            size_t close = rest.find('"', open + 1);
            // A quote left open shields everything after it from being split.
            if (close == std::string_view::npos)
                close = rest.size();
            for (size_t i = 0; i < rest.size(); ++i) {
                if (rest[i] == separator && (i <= open || i >= close)) {
                    split = i;
                    break;
                }
            }
        }
        std::string_view token = TrimWhite(rest.substr(0, split));
        // The token can be empty: for "x, ,y" the second pass strips the first comma and the blank
        // but leaves ",y", which splits at 0. The next pass strips that comma, so the loop still
        // moves on.
        if (!token.empty())
            tokens.Add(CString(token));
        if (split == std::string_view::npos)
            break;
        rest.remove_prefix(split);
    }
    return static_cast<int>(tokens.GetSize());
}

// The wanted text is trimmed but the array's texts are not, so a stored text with outer blanks is
// not found. Case does not matter.
int StringArrayFind(const CStringArray& array, const char* text)
{
    CString wanted(text);
    TrimString(wanted);
    for (INT_PTR i = 0; i < array.GetSize(); ++i) {
        if (array[i].CompareNoCase(wanted) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

int StringArraysEqual(const CStringArray& a, const CStringArray& b)
{
    if (a.GetSize() != b.GetSize())
        return 0;
    for (INT_PTR i = 0; i < a.GetSize(); ++i) {
        if (a[i].CompareNoCase(b[i]) != 0)
            return 0;
    }
    return 1;
}

// Unlike StringArrayFind, this is exact in case and blanks; a null text looks for an empty one.
int StringArrayContains(const CStringArray& array, const char* text)
{
    for (INT_PTR i = 0; i < array.GetSize(); ++i) {
        if (array[i] == (text ? text : ""))
            return 1;
    }
    return 0;
}

int FindTableText(const CfgTypedNameTable* table, int id, CString& text, int kind)
{
    text.Empty();
    if (!table)
        return 0;
    for (size_t i = 0; i < table->Count() && i < kMaxTableRows; ++i) {
        const CfgTypedName& row = table->Rows()[i];
        if (!row.keyword)
            break;
        if (row.id == id && (row.kind == 2 || row.kind == kind)) {
            text = row.keyword;
            return 1;
        }
    }
    return 0;
}

int FindServiceTypeText(int id, CString& text, int kind)
{
    static constexpr CfgTypedNameTable table(kServiceTypes);
    return FindTableText(&table, id, text, kind);
}

int FindProtocolText(int id, CString& text)
{
    static constexpr CfgTypedNameTable table(kProtocols);
    return FindTableText(&table, id, text, 2);
}

const char* FindItemText(const CfgIdTextTable* table, int32_t id, const char* defaultText)
{
    if (!table)
        return defaultText;
    for (size_t i = 0; i < table->Count() && i < kMaxTableRows; ++i) {
        const CfgIdText& row = table->Rows()[i];
        // An id of -1 ends the table, so asking for -1 gives the default text.
        if (row.id == -1 || !row.text)
            break;
        if (row.id == id)
            return row.text;
    }
    return defaultText;
}

// A missing table and a missing name are told apart: IDS_CFG_NO_TABLE for the one, -1 for the
// other. The comparison ignores case.
int32_t FindItemId(const CfgIdTextTable* table, const char* name)
{
    if (!table)
        return IDS_CFG_NO_TABLE;
    const std::string_view wanted = name ? std::string_view(name) : std::string_view();
    for (size_t i = 0; i < table->Count() && i < kMaxTableRows; ++i) {
        const CfgIdText& row = table->Rows()[i];
        if (row.id == -1 || !row.text)
            break;
        if (fl::CompareNoCase(wanted, row.text) == 0)
            return row.id;
    }
    return -1;
}

int32_t GetItemIdAt(const CfgIdTextTable* table, int position)
{
    if (!table)
        return IDS_CFG_NO_TABLE;
    if (position < 0)
        return -1;
    for (size_t i = 0; i < table->Count() && i < kMaxTableRows; ++i) {
        const CfgIdText& row = table->Rows()[i];
        if (row.id == -1 || !row.text)
            break;
        if (i == static_cast<size_t>(position))
            return row.id;
    }
    return -1;
}

int IsPlainToken(const char* text)
{
    // One pass (asked for every name a load looks up): the text without its outer white must
    // start with a letter and hold no '*', '?', ',' or blank; a blank is allowed only in the
    // white at the end.
    const char* p = text ? text : "";
    while (IsWhite(*p))
        ++p;
    if (!IsAsciiLetter(*p))
        return 0;
    for (; *p; ++p) {
        if (*p == '*' || *p == '?' || *p == ',')
            return 0;
        // The first blank settles the answer: "ab  " gives 1, "ab c" and "ab ," give 0.
        if (*p == ' ') {
            const char* rest = p;
            while (IsWhite(*rest))
                ++rest;
            return *rest == '\0' ? 1 : 0;
        }
    }
    return 1;
}

// Copies only when white stands at the end: " ab" returns a pointer into text, " ab " puts "ab" in
// room and returns that. The result is good only as long as the one it points into stays
// unchanged.
const char* TrimmedText(const char* text, CString& room)
{
    const char* begin = text ? text : "";
    while (fl::AsciiSpace(*begin))
        ++begin;
    const char* end = begin + std::strlen(begin);
    if (end == begin || !fl::AsciiSpace(end[-1]))
        return begin;
    while (end > begin && fl::AsciiSpace(end[-1]))
        --end;
    room = CString(begin, static_cast<int>(end - begin));
    return room;
}

// The multi-port list goes first because its names stand among the built-in ones too. A driver in
// neither list counts as multi-port.
int IsMultiPortDriver(const char* driver)
{
    CString name(driver);
    for (const char* multi : kMultiPortDrivers) {
        if (name.CompareNoCase(multi) == 0)
            return 1;
    }
    for (const char* builtin : kBuiltinDrivers) {
        if (name.CompareNoCase(builtin) == 0)
            return 0;
    }
    return 1;
}

int FormatLinkSpeed(uint64_t bitsPerSecond, uint32_t& value, CString& unit)
{
    struct Unit {
        uint64_t size;
        const char* name;
    };
    static constexpr Unit kUnits[] = {{1000000000ull, "Gbps"}, {1000000ull, "Mbps"}, {1000ull, "Kbps"}};
    // Below 2^32 a unit is taken only if it divides evenly: 2500000000 gives 2500 Mbps, 1500000
    // gives 1500 Kbps, 1234 stays in bps. From 2^32 on the speed is rounded down to whole Gbps,
    // 4294967296 to 4, so the bps case at the end sees just numbers that fit 32 bits.
    bool large = bitsPerSecond >= (uint64_t(1) << 32);
    for (const Unit& u : kUnits) {
        if (bitsPerSecond / u.size >= 1 && (large || bitsPerSecond % u.size == 0)) {
            value = static_cast<uint32_t>(bitsPerSecond / u.size);
            unit = u.name;
            return 1;
        }
    }
    value = static_cast<uint32_t>(bitsPerSecond);
    unit = "bps";
    return 1;
}

int GetIfaceSections(CStringArray& names, int flags)
{
    int added = 0;
    for (const IfaceSectionFlag& section : kIfaceSections) {
        if (flags & section.flag) {
            names.Add(CString(section.name));
            ++added;
        }
    }
    return added;
}

const char* GetPriorityName(int level)
{
    // Levels out of range are named like level 0, "Off".
    if (level < 0 || level > 3)
        return kPriorityNames[0];
    return kPriorityNames[level];
}

long NextAutoObjectNumber()
{
    CfgConversion* conversion = CfgConversion::ForUse("NextAutoObjectNumber");
    return conversion ? conversion->Helpers().autoObjectNumber++ : 0;
}

void ResetAutoObjectNumber()
{
    if (CfgConversion* conversion = CfgConversion::ForUse("ResetAutoObjectNumber"))
        conversion->Helpers().autoObjectNumber = 0;
}

// Counts from 1 after a reset, where the object number counts from 0. Without a conversion nothing
// is counted and the result stays 1.
long NextCommentGroupId()
{
    CfgConversion* conversion = CfgConversion::ForUse("NextCommentGroupId");
    return conversion ? conversion->Helpers().commentGroupId++ : 1;
}

void ResetCommentGroupId()
{
    if (CfgConversion* conversion = CfgConversion::ForUse("ResetCommentGroupId"))
        conversion->Helpers().commentGroupId = 1;
}
