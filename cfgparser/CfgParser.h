// The 8.x configuration parser as its callers drive it: program start and exit, one parse,
// the captured report text, the target version and modules, and the by-products of a parse
// (PLAINTEXT blocks and the comment-line index). The parsed objects are read through the
// accessors of cfgparser/CfgAccessors.h.
//
// One parse at a time, on the calling thread; the parser is not re-entrant.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/StrBuf.h"

// Phase 0 to every section row. 1, or 0 when a row failed: its error report is then left in
// the capture (switched on for it), for the caller to take with Cfg_TakeOutput and log.
int32_t Cfg_GlobalInit();
// Phase 16 to every section row, in reverse order.
void Cfg_GlobalShutdown();

// Parses `length` bytes of 8.x configuration text. text[length] must be readable and NUL
// (as std::string::c_str() gives); a NUL before it is refused with a "CFG ERROR" line. The
// text is not changed; the comment-line index points into it, so the caller keeps it alive
// until it has read the index. 1: the stores hold the configuration until Cfg_Cleanup.
// 0: the parse failed and everything is released already. Either way the capture holds the
// warnings and the error report (Cfg_TakeOutput).
int32_t Cfg_ParseBuffer(const char* text, size_t length);
// Releases every store of the last parse (phases 14 and 15).
void Cfg_Cleanup();
// Releases the records of the rule sections (RULES with its rule sets, PBRRULES, PIPERULES,
// IDRULES, THRESHRULES: the largest store of a parse) before Cfg_Cleanup, for a reader that has
// read them all, so that what it builds afterwards takes their memory instead of growing beside
// it. The rule accessors answer no records afterwards; every other store stays.
void Cfg_ReleaseRuleStores();
// The same for the routes (every table's route lines, their monitors' HOST blocks of about 6 KB
// each, and the look-up records), for a reader that has read every route and routing table: the
// tables answer no routes afterwards (the hosts' passwords wiped as at the clean-up); the tables
// themselves stay, since other records point to them.
void Cfg_ReleaseRoutes();
// The same for the records of the NETOBJECTS section, their values and their name index, for a
// reader that has read every object: the accessors answer no objects afterwards. Other sections'
// values that hold them as sub-values keep dangling pointers, which only the parse followed (the
// accessors read a value's own text; nothing walks the values when they are freed).
void Cfg_ReleaseNetObjects();
// The same for the SERVICES records (definitions, port lists, name index), for a reader that has
// read every service and every record that names one (rules, BLACKLIST and WHITELIST entries).
void Cfg_ReleaseServices();
// The same for the ARP entries, the IPPOOL records and the NATPOOL records (which rules name),
// each for a reader that has read every record of it and every record pointing to one.
void Cfg_ReleaseArpEntries();
void Cfg_ReleaseIpPools();
void Cfg_ReleaseNatPools();
// The same for the interfaces (core interfaces with their attach methods, PPP servers' listen
// addresses and DHCP clients, VLANs, the interface table), for a reader that has read every
// interface and every record naming one by pointer (IP pools, ARP entries, routes, OSPF
// interfaces): the interface accessors answer none afterwards. Interface sets keep their texts;
// IPsec tunnels stay with their own store, out of the table.
void Cfg_ReleaseIfaces();

// Switches the capture off and returns its text, valid until the capture is switched on again.
const char* Cfg_TakeOutput();
// The message sink: formats into the capture while it is on (at most 511 characters a call);
// returns the number of characters kept, 0 when the capture is off.
int32_t Cfg_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The firmware version the configuration is meant for, A.BB.CC as A*1000000 + BB*10000 +
// CC*100; 8000000 until set.
void Cfg_SetVersion(uint32_t version);
uint32_t Cfg_GetVersion();
// Flags of the gateway's optional feature modules (names matched in any case).
void Cfg_SetModule(const char* name, int32_t enabled);
int32_t Cfg_HasModule(const char* name);
// The name of the module table's row `index`, in table order; null past the last row.
const char* Cfg_ModuleName(uint32_t index);

// One PLAINTEXT block: its name, the section it is placed after (empty: last) and its lines,
// each ended by CR LF (heap text).
struct CfgPlaintextSection {
    char name[32];
    char after[32];
    StrBuf text;
};
// The blocks of the last parse, ended by an item with an empty name, or null when there were
// none. The caller owns the array and frees it with Cfg_FreePlaintextSections.
CfgPlaintextSection* Cfg_TakePlaintextSections();
void Cfg_FreePlaintextSections(CfgPlaintextSection* sections);

// One line of the parsed text that carries meaning: comment lines point at their start in
// the parsed text, other lines have a null text. In ascending line order.
struct CfgLineIndexEntry {
    int32_t line;
    const char* text;
};
struct CfgLineIndex {
    CfgLineIndexEntry* entries;
    uint32_t count;
    uint32_t capacity;
};
// The index of the last parse, valid until Cfg_Cleanup.
const CfgLineIndex* Cfg_GetLineIndex();
// The clean text of a comment line: its first line, at most 255 characters, without leading
// blanks, tabs, '#', ';' and apostrophes. Valid until the next call.
const char* Cfg_CommentText(const char* text);
