// The file formats of the management database: tables and their extensions, field sizes,
// key/value lines, the "CONFIGURATION" line of revision files and line ends on writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct OvkTable {
    int32_t kind;
    const char* name;
    const char* extension;
    bool revisioned;
};

enum : int32_t {
    kOvkTableProposalList = 0,
    kOvkTableProposalListCfg = 1,
    kOvkTableFirewall = 2,
    kOvkTableFirewallCfg = 3,
};

// Limits of the layer, in bytes.
constexpr size_t kOvkMaxReadSize = 16777215;       // a file read for its fields
constexpr size_t kOvkMaxRewriteSize = 1049999;     // a file read back for rewriting
constexpr size_t kOvkWorkBufferSize = 1050000;     // the header text built for writing
constexpr size_t kOvkNameSize = 50;                // the NAME field, terminator included
constexpr size_t kOvkMaxSearchPattern = 66;
constexpr const char* kOvkCounterFile = "__ovkdb";
constexpr const char* kOvkNoConfiguration = "#Nothing";

// By name (ignoring case), by kind, or by extension (ignoring case); null when unknown.
const OvkTable* Ovk_FindTable(const char* name);
const OvkTable* Ovk_TableOfKind(int32_t kind);
const OvkTable* Ovk_FindTableByExtension(const char* extension);

// Size of a field of "FIREWALL" or "FIREWALLCFG", or -1 when the table has no such field.
int32_t Ovk_FieldSize(const char* table, const char* field);

// Binding row of a query: a field name and the caller's character buffer.
struct COVKBinding {
    char m_name[64];
    int32_t m_kind;        // always 0: a character buffer
    char* m_buffer;
    size_t m_size;
};

// How the layer treats a bound field.
enum class OvkRole { name, revision, configuration, header };
OvkRole Ovk_RoleOf(const char* field);

// Offset of the "CONFIGURATION" word that stands at the start of its line (only codes 1-9,
// 13, 32 and bytes from 0x80 may precede it there), or -1.
long Ovk_FindConfigurationLine(const char* text, size_t length);
// Where the body starts: after the word and every CR and LF that follows it.
size_t Ovk_BodyStart(const char* text, size_t length, size_t wordOffset);

// A revision file's parts: the header before the "CONFIGURATION" line (none without that
// line), and the body after the line or, without it, from the first character above code 32.
struct OvkRevisionParts {
    bool hasLine;
    size_t headerLength;
    size_t bodyStart;
};
OvkRevisionParts Ovk_SplitRevision(const char* text, size_t length);

// Copies the values of the key/value lines into the bound header buffers (cut to size - 1).
void Ovk_ReadHeaderLines(const char* text, size_t length, COVKBinding* rows, int count);

// The header text for writing: the old lines with bound values put in place, then the
// bound fields not yet written, each line ended by LF. Throws code 5 when a value holds a
// line break or the text grows beyond the work buffer.
std::string Ovk_BuildHeader(const char* oldHeader, size_t length, const COVKBinding* rows, int count);

// Every LF not preceded by CR becomes CR LF.
std::string Ovk_ConvertLineEnds(const char* text, size_t length);

// An entry name that may become a file name: one plain component, no '*', shorter than
// the NAME field.
bool Ovk_IsValidEntryName(const char* name);
