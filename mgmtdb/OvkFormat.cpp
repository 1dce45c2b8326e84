/*
 * Defines how database records are laid out as text and converts between that text and the
 * caller's bound buffers. Ovk_SplitRevision divides a revision file at its CONFIGURATION line;
 * Ovk_ReadHeaderLines fills buffers from the key/value lines, and Ovk_BuildHeader merges bound
 * values back into them. Ovk_RoleOf decides which bound fields belong in the header; name,
 * revision and configuration are left to the caller. The functions keep no state between calls and
 * work on constant tables and their arguments.
 */
#include "mgmtdb/OvkFormat.h"

#include <cstring>

#include "foundation/StrNumber.h"
#include "mgmtdb/COVKDBException.h"
#include "mgmtdb/CParamStringParser.h"
#include "mgmtdb/CSString.h"
#include "platform/SafeFile.h"

namespace {

// In kind order. The proposal-list tables are never opened by the system; their
// extensions only need to differ from the others.
const OvkTable kTables[] = {
    {kOvkTableProposalList, "PROPOSALLIST", "ovp", false},
    {kOvkTableProposalListCfg, "PROPOSALLISTCFG", "ovr", true},
    {kOvkTableFirewall, "FIREWALL", "ovk", false},
    {kOvkTableFirewallCfg, "FIREWALLCFG", "ovc", true},
};

struct FieldSize {
    const char* field;
    int32_t size;
};

// Sizes in bytes by field name. NAME must agree with kOvkNameSize, which Ovk_IsValidEntryName
// checks against.
const FieldSize kFirewallFields[] = {
    {"ENTRYTYPE", 50},        {"IPADDRESS", 50},         {"HOSTNAME", 255},
    {"NAME", 50},             {"PARENT", 50},            {"FWCOREVERSION", 50},
    {"DBCONFIGVERSION", 20},  {"FWCONFIGVERSION", 20},   {"LASTMODIFIED", 50},
    {"CHECKOUTUSER", 255},    {"CHECKOUTCOMPUTER", 255}, {"CHECKOUTTIME", 50},
    {"CHECKOUTTOOL", 50},     {"STATUS", 50},            {"FWEKEY", 65},
    {"FWHKEY", 65},           {"PINGEKEY", 65},          {"PINGHKEY", 65},
    {"COMMENTS", 255},        {"SLAVEOF", 50},           {"MODULES", 1500},
    {"REGKEY", 50},           {"BOUND", 2},              {"FWTYPE", 20},
    {"TYPE", 20},             {"TUNNEL", 20},            {"AUTOINHERITANCE", 5},
    {"MEMBER_TYPE", 50},      {"USERAUTH_HTMLROOT", 255}, {"HTTPALG_HTMLROOT", 255},
    {"IDSDBDATE", 11},        {"IDSDB_NEEDSUPDATE", 2},
};

const FieldSize kFirewallCfgFields[] = {
    {"NAME", 50}, {"REVISIONCOUNTER", 20}, {"CONFIGURATION", 1050000},
    {"USER", 50}, {"DATE", 50},            {"TOOL", 50},
    {"COMMENTS", 255},
};

// May stand before the word on its line.
bool MayPrecedeWord(unsigned char c) { return (c >= 1 && c <= 9) || c == 13 || c == 32 || c >= 0x80; }

// Returns a pointer into the given text, which is not cut at the end: "  NAME " gives the N and a
// length of 4. Callers must use the length.
const char* Trimmed(const char* text, size_t* length) {
    while (IsBlankByte(*text)) ++text;
    size_t n = strlen(text);
    while (n > 0 && IsBlankByte(text[n - 1])) --n;
    *length = n;
    return text;
}

bool KeyMatches(const COVKBinding& row, const char* key) {
    size_t n = 0;
    const char* name = Trimmed(row.m_name, &n);
    // The lengths are compared first, because comparing n characters alone would let "NAME" match
    // the key "NAMES".
    return strlen(key) == n && Str_CompareNoCaseN(name, key, n) == 0;
}

// Walks the key/value lines of a header; calls fn(key, rest) for each.
template <typename Fn>
void ForEachHeaderLine(const char* text, size_t length, Fn fn) {
    CParamStringParser lines;
    // The cast relies on copyBuffer: the caller's text is const and must not be written to.
    lines.SetBuffer(const_cast<char*>(text), length, CParamStringParser::copyBuffer);
    // A second parser splits the line into words, so the first keeps its place in the text. The
    // pointers passed to fn belong to this parser and must not be kept after the call.
    CParamStringParser words;
    for (;;) {
        const char* line = lines.GetLine(true);
        if (!*line) break;
        words.SetText(line);
        const char* key = words.GetToken(true);
        if (!*key) continue;
        fn(key, words.GetRest());
    }
}

void Append(std::string& out, const char* text, size_t n) {
    // One byte of the work buffer is held back, so the text may reach 1049999 bytes, which equals
    // kOvkMaxRewriteSize: a header of that length can still be read back for rewriting.
    if (out.size() + n > kOvkWorkBufferSize - 1)
        RaiseDBError(COVKDBException::truncation, "The database entry exceeds the maximum allowed datasize");
    out.append(text, n);
}

size_t BoundValueLength(const COVKBinding& row) {
    if (!row.m_buffer || row.m_size == 0) return 0;
    // The length is bounded by the buffer size, so a value that fills its buffer without a
    // terminator is not read past the end.
    return strnlen(row.m_buffer, row.m_size);
}

// The format has no escaping: a line break in a value would start a new key.
void CheckValue(const COVKBinding& row, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (row.m_buffer[i] == '\r' || row.m_buffer[i] == '\n')
            RaiseDBErrorFormat(COVKDBException::truncation, "The value of the field '%s' holds a line break",
                               row.m_name);
}

}  // namespace

const OvkTable* Ovk_FindTable(const char* name) {
    if (!name) return nullptr;
    for (const OvkTable& t : kTables)
        if (Str_EqualNoCase(t.name, name)) return &t;
    return nullptr;
}

const OvkTable* Ovk_TableOfKind(int32_t kind) {
    for (const OvkTable& t : kTables)
        if (t.kind == kind) return &t;
    return nullptr;
}

const OvkTable* Ovk_FindTableByExtension(const char* extension) {
    if (!extension) return nullptr;
    for (const OvkTable& t : kTables)
        if (Str_EqualNoCase(t.extension, extension)) return &t;
    return nullptr;
}

int32_t Ovk_FieldSize(const char* table, const char* field) {
    if (!table || !field) return -1;
    // For other tables rows stays null and count 0, so the loop is skipped and the answer is -1.
    const FieldSize* rows = nullptr;
    size_t count = 0;
    if (Str_EqualNoCase(table, "FIREWALL")) {
        rows = kFirewallFields;
        count = sizeof(kFirewallFields) / sizeof(kFirewallFields[0]);
    } else if (Str_EqualNoCase(table, "FIREWALLCFG")) {
        rows = kFirewallCfgFields;
        count = sizeof(kFirewallCfgFields) / sizeof(kFirewallCfgFields[0]);
    }
    for (size_t i = 0; i < count; ++i)
        if (Str_EqualNoCase(rows[i].field, field)) return rows[i].size;
    return -1;
}

OvkRole Ovk_RoleOf(const char* field) {
    size_t n = 0;
    // A null field counts as an empty name and so falls through to the header role. Blanks around
    // the name and its case do not matter.
    const char* name = Trimmed(field ? field : "", &n);
    auto is = [&](const char* word) { return strlen(word) == n && Str_CompareNoCaseN(name, word, n) == 0; };
    if (is("Name")) return OvkRole::name;
    if (is("RevisionCounter")) return OvkRole::revision;
    if (is("Configuration")) return OvkRole::configuration;
    return OvkRole::header;
}

long Ovk_FindConfigurationLine(const char* text, size_t length) {
    static const char kWord[] = "CONFIGURATION";
    const size_t wordLength = sizeof(kWord) - 1;
    size_t lineStart = 0;
    while (lineStart < length) {
        // LF is not among the bytes that may precede the word, so this skip stays within the line.
        // Bytes from 0x80 are, so a UTF-8 byte order mark does not hide the word.
        size_t p = lineStart;
        while (p < length && MayPrecedeWord(static_cast<unsigned char>(text[p]))) ++p;
        if (length - p >= wordLength && Str_CompareNoCaseN(text + p, kWord, wordLength) == 0)
            return static_cast<long>(p);
        // The search starts at p, since the bytes skipped before it hold no LF. A last line
        // without LF ends the search.
        const void* lf = memchr(text + p, '\n', length - p);
        if (!lf) break;
        lineStart = static_cast<const char*>(lf) - text + 1;
    }
    return -1;
}

size_t Ovk_BodyStart(const char* text, size_t length, size_t wordOffset) {
    // 13 is the length of "CONFIGURATION". Empty lines straight after the word are skipped too,
    // and a file that ends there yields an empty body.
    size_t p = wordOffset + 13;
    while (p < length && (text[p] == '\r' || text[p] == '\n')) ++p;
    return p < length ? p : length;
}

OvkRevisionParts Ovk_SplitRevision(const char* text, size_t length) {
    OvkRevisionParts parts{false, 0, 0};
    // For "NAME a\r\nCONFIGURATION\r\nbody" the word is at 8, so the header has 8 bytes; the word
    // ends at 21 and, after CR and LF, the body starts at 23.
    long word = Ovk_FindConfigurationLine(text, length);
    if (word >= 0) {
        parts.hasLine = true;
        parts.headerLength = static_cast<size_t>(word);
        parts.bodyStart = Ovk_BodyStart(text, length, parts.headerLength);
    } else {
        while (parts.bodyStart < length && static_cast<unsigned char>(text[parts.bodyStart]) <= 32) ++parts.bodyStart;
    }
    return parts;
}

void Ovk_ReadHeaderLines(const char* text, size_t length, COVKBinding* rows, int count) {
    ForEachHeaderLine(text, length, [&](const char* key, const char* value) {
        // The loop does not stop at the first match, so each row bound to the key gets the value.
        // When a key repeats, its last line wins. A field absent from the text leaves its buffer
        // untouched, so the caller must set it beforehand.
        for (int i = 0; i < count; ++i) {
            COVKBinding& row = rows[i];
            if (Ovk_RoleOf(row.m_name) != OvkRole::header || !KeyMatches(row, key)) continue;
            if (row.m_buffer && row.m_size > 0) strlcpy(row.m_buffer, value, row.m_size);
        }
    });
}

std::string Ovk_BuildHeader(const char* oldHeader, size_t length, const COVKBinding* rows, int count) {
    // Values are checked before any text is built, so a line break in one is reported without a
    // partial result.
    for (int i = 0; i < count; ++i)
        if (Ovk_RoleOf(rows[i].m_name) == OvkRole::header) CheckValue(rows[i], BoundValueLength(rows[i]));
    std::string out;
    // One mark per row, set once its value has replaced an old line. The test on count keeps a
    // negative number from turning into a huge size.
    std::string written(count > 0 ? count : 0, '\0');
    if (oldHeader && length) {
        // Old lines keep their order, and keys that are not bound keep their text. With STATUS
        // bound to "down" and TUNNEL to "x", "STATUS up\nBOUND 1\n" becomes "STATUS down\nBOUND
        // 1\nTUNNEL x\n".
        ForEachHeaderLine(oldHeader, length, [&](const char* key, const char* rest) {
            Append(out, key, strlen(key));
            Append(out, " ", 1);
            int bound = -1;
            for (int i = 0; i < count && bound < 0; ++i)
                if (Ovk_RoleOf(rows[i].m_name) == OvkRole::header && KeyMatches(rows[i], key)) bound = i;
            if (bound >= 0) {
                Append(out, rows[bound].m_buffer, BoundValueLength(rows[bound]));
                written[bound] = 1;
            } else {
                Append(out, rest, strlen(rest));
            }
            Append(out, "\n", 1);
        });
    }
    for (int i = 0; i < count; ++i) {
        // Skips rows already put in place above; writing them again would give the key two lines.
        if (written[i] || Ovk_RoleOf(rows[i].m_name) != OvkRole::header) continue;
        size_t n = 0;
        const char* name = Trimmed(rows[i].m_name, &n);
        Append(out, name, n);
        Append(out, " ", 1);
        Append(out, rows[i].m_buffer, BoundValueLength(rows[i]));
        Append(out, "\n", 1);
    }
    return out;
}

std::string Ovk_ConvertLineEnds(const char* text, size_t length) {
    std::string out;
    // Leaves room for one added CR per 16 characters; text with shorter lines merely makes the
    // string grow.
    out.reserve(length + length / 16);
    for (size_t i = 0; i < length; ++i) {
        // The test for i == 0 comes first because there is no byte before the start. "a\nb\r\n"
        // becomes "a\r\nb\r\n", and converting that again changes nothing.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

bool Ovk_IsValidEntryName(const char* name) {
    if (!name || !fl::IsPlainFileName(name)) return false;
    if (strchr(name, '*')) return false;
    // A name of 49 characters passes and one of 50 does not, as the terminator needs the last
    // byte.
    return strlen(name) < kOvkNameSize;
}
