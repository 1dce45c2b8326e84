// LOGHOSTS: NAME <name> <type> ... lines, INCLUDE and EXCLUDE filters of the receiver defined
// last, and old-style lines that begin with the address; LOGMSGS, which is only warned about;
// and the XLOG block parser of the sections that carry log options.
#include "cfgparser/sections/CfgLogReceivers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgNameWords.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgNameIndex.h"
#include "cfgparser/engine/CfgNameSpace.h"
#include "cfgparser/sections/CfgRouteTables.h"
#include "cfgparser/sections/CfgSections.h"
#include "foundation/Ascii.h"
#include "foundation/Format.h"
#include "foundation/IdTable.h"
#include "foundation/StrNumber.h"

namespace {

// Builds a store of log receivers with their id filters, and turns option blocks into a level and
// a receiver. The begin phase must come first; lines then append records and set the current
// receiver, which later filter lines extend. Resolving swaps table names for pointers, and
// finishing sorts the filters and fills the built-in groups. Those groups are static records
// outside the store, so an option block can point at one before its members are known. They hold
// pointers into the store and are reset whenever it is freed.
constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";
constexpr const char* kEndOfLine = "Unexpected end of line";
constexpr const char* kBraced = "Expected braced section";
constexpr const char* kExpectedAddress = "Expected IP address";
constexpr const char* kExpectedPort = "Expected numerical 16-bit value";
constexpr const char* kExpectedQuoted = "Expected quoted string value";


// The ids are syslog facility codes already multiplied by 8, which leaves the low three bits free
// for the severity: local0 is code 16, so 16 * 8 = 128.
constexpr IdTextTable kFacilities{-1,
                                  {{32, "auth"},    {32, "security"}, {80, "authpriv"}, {72, "cron"},
                                   {24, "daemon"},  {88, "ftp"},      {0, "kern"},      {48, "lpr"},
                                   {16, "mail"},    {56, "news"},     {40, "syslog"},   {8, "user"},
                                   {64, "uucp"},    {128, "local0"},  {136, "local1"},  {144, "local2"},
                                   {152, "local3"}, {160, "local4"},  {168, "local5"},  {176, "local6"},
                                   {184, "local7"}}};

// The syslog level words of the older XLOG form: a word names the first level it abbreviates
// with at least the given number of characters.
struct LevelAbbreviation {
    const char* word;
    // Keeps similar words apart: "de" is too short for both "debug" and "default", while "deb"
    // gives 7 and "def" the default level.
    size_t minimum;
    int32_t level;
};
constexpr LevelAbbreviation kSyslogLevels[] = {
    {"emergency", 5, 0}, {"alert", 5, 1},         {"critical", 4, 2}, {"error", 3, 3},
    {"warning", 4, 4},   {"notice", 3, 5},        {"informational", 4, 6},
    {"debug", 3, 7},     {"default", 3, kCfgLogLevelDefault},
};

constexpr uint16_t kFwlogPort = 999;
constexpr uint16_t kSyslogPort = 514;
constexpr uint16_t kSnmpPort = 162;
// This is local0 in the table above, the name the warnings about an unknown facility mention.
constexpr uint32_t kDefaultFacility = 128;
// Bit n stands for level n, so levels 0 and 1 give 1 + 2 = 3. The mask 127 below covers bits 0 to
// 6 and leaves out debug, level 7.
constexpr uint32_t kMaskAlarmDefault = 3;    // emergency and alert
constexpr uint32_t kMaskDefault = 127;       // emergency to informational

// The name index, the groups, s_current and each self pointer refer to records in here, so a
// record must stay at its address until the store is freed.
VChunk s_receivers;
// Holds the filter nodes of all receivers; they are released together when the pool is destroyed,
// not one by one.
CfgPool s_filterPool;
// True between a successful begin phase and the free phase. Allocation and name lookup test it
// before they touch the store or the index.
bool s_setUp = false;
// First number to try for the generated name of an old-style line.
int32_t s_autoName = 1;
// The receiver that INCLUDE and EXCLUDE lines apply to; null when there is none, which makes such
// a line an error.
CfgLogReceiver* s_current = nullptr;
bool s_logMsgsWarned = false;

CfgLogReceiver s_none;
CfgLogReceiver s_all;
CfgLogReceiver s_allFwlog;
CfgLogReceiver s_allSyslog;
// Carries the same name as s_all. Which of the two a name yields depends on whether the log or the
// alarm lookup is asked.
CfgLogReceiver s_alarmAll;

const CfgLogOptions s_defaultOptions = {kCfgLogLevelDefault, nullptr};

// The members pointer has three states: null, the address of the record's own self field, or a
// heap array. The last is the one that may be freed or reallocated, so ask here first.
bool OwnsMembers(const CfgLogReceiver* r) { return r->members && r->members != &r->self; }

void ResetBuiltin(CfgLogReceiver* r, const char* name, int16_t kind) {
    // The array has to go before the memset below wipes the pointer to it. On the first call the
    // static record is all zero and there is nothing to free.
    if (OwnsMembers(r)) std::free(r->members);
    std::memset(r, 0, sizeof *r);
    r->kind = kind;
    Str_CopyN(r->name, sizeof r->name, name, kCfgLogReceiverNameMax);
}

void ResetBuiltins() {
    ResetBuiltin(&s_none, kCfgNoLogReceiverName, CfgLogKind_Trap);
    ResetBuiltin(&s_all, kCfgAllLogReceiversName, CfgLogKind_Group);
    ResetBuiltin(&s_allFwlog, kCfgAllFwlogReceiversName, CfgLogKind_Group);
    ResetBuiltin(&s_allSyslog, kCfgAllSyslogReceiversName, CfgLogKind_Group);
    ResetBuiltin(&s_alarmAll, kCfgAllLogReceiversName, CfgLogKind_Group);
}

// The built-in receivers are set up at first use and at every clean-up.
void SetUpBuiltins() {
    // A built-in record gets its name in ResetBuiltin, so an empty name means that no reset has
    // run yet.
    if (s_all.name[0] == '\0') ResetBuiltins();
}

// Appends a member to the group's owned array, made at the first member (most receivers are no
// group: an array inside every record was 480 bytes each).
bool AppendMember(CfgLogReceiver* group, CfgLogReceiver* receiver) {
    // Capacity counts as 0 until the group has an array of its own, which sends the first append
    // into the allocation below.
    uint32_t capacity = OwnsMembers(group) ? group->memberCapacity : 0;
    if (group->memberCount == capacity) {
        // Keeps the doubling within 32 bits: with 8-byte pointers the limit is 134217727 entries,
        // and twice that times 8 is 2147483632.
        if (capacity > 0x3FFFFFFFu / sizeof(CfgLogReceiver*)) return false;
        uint32_t grown = capacity ? capacity * 2 : uint32_t(kCfgLogFirstMembers);
        // With a null pointer realloc acts as malloc. The result is stored after the check, so on
        // failure the group keeps its old array and members.
        auto* array = static_cast<CfgLogReceiver**>(
            std::realloc(OwnsMembers(group) ? group->members : nullptr, grown * sizeof(CfgLogReceiver*)));
        if (array == nullptr) return false;
        group->members = array;
        group->memberCapacity = grown;
    }
    group->members[group->memberCount++] = receiver;
    return true;
}

// ---- the name index ----

const char* ReceiverName(const CfgLogReceiver* r) { return r->name; }

// Finds stored receivers by the name kept in the record. A record must therefore carry its final
// name before it is entered.
CfgNameIndex<CfgLogReceiver, ReceiverName> s_index;

// Cuts a name to the stored length for both storing and searching, so a longer name finds the
// receiver that was stored under its shortened form.
void IndexKey(char* key, const char* name) { Str_CopyN(key, kCfgLogReceiverNameMax + 1, name, kCfgLogReceiverNameMax); }

// Enters the receiver appended last, once named.
void IndexReceiver() { s_index.Add(s_receivers, s_receivers.count - 1); }

// The stored receiver of that name (compared on the 31 characters kept) if the test accepts it;
// names are unique in the store, so there is no second one to look for.
template <typename Accept>
CfgLogReceiver* FindStored(const char* name, Accept accept) {
    // Without a begin phase, or after the free phase, there is nothing to search and each name
    // counts as unknown.
    if (!s_setUp || name == nullptr) return nullptr;
    char key[kCfgLogReceiverNameMax + 1];
    IndexKey(key, name);
    CfgLogReceiver* r = s_index.Find(key);
    return r && accept(r) ? r : nullptr;
}

// ---- small readers ----

bool AllDigits(const char* word) {
    // An empty word would otherwise pass the loop and count as a number.
    if (*word == '\0') return false;
    for (const char* p = word; *p; ++p) {
        if (!Ascii_IsDigit(*p)) return false;
    }
    return true;
}

// Testing the digits first rules out signs, blanks and prefixes that a number parser might accept.
// A word that fails this test leaves the value unchanged.
bool ParseWholeNumber(const char* word, uint32_t* value) {
    const char* end = word;
    return AllDigits(word) && Str_ParseULong(value, word, -1, &end, 10) && *end == '\0';
}

// Accepts 0 to 65535; 65536 is refused. The caller's port is written on success alone, so a
// default set beforehand survives a bad word.
int32_t ReadPort(CfgParseCtx* ctx, char** block, int32_t site, uint16_t* port) {
    char* word = Cfg_NextToken(block);
    if (*word == '\0') return Cfg_Error(ctx, site, word, kEndOfLine);
    uint32_t value = 0;
    if (!ParseWholeNumber(word, &value) || value > 0xFFFF) return Cfg_Error(ctx, site, word, kExpectedPort);
    *port = uint16_t(value);
    return 1;
}

// Accepts an address or a name that Cfg_ResolveAddrName can turn into one, and the whole word must
// be used up. The number and the text as written are stored together, after the check.
int32_t ReadAddress(CfgParseCtx* ctx, char** cursor, CfgLogReceiver* r, int32_t site) {
    char* word = Cfg_NextToken(cursor);
    if (*word == '\0') return Cfg_Error(ctx, site, word, kEndOfLine);
    const char* end = word;
    uint32_t address = 0;
    if (!Ip_ParseAddress(&address, word, &end, Cfg_ResolveAddrName) || *end != '\0') {
        return Cfg_Error(ctx, site, word, kExpectedAddress);
    }
    r->address = address;
    Str_CopyN(r->addressText, sizeof r->addressText, word, sizeof r->addressText - 1);
    return 1;
}

// Returns the inside of the braces as a cursor of its own, which callers read until the empty
// token, while the outer cursor serves the rest of the line. On null the error is already
// reported.
char* ReadBlock(CfgParseCtx* ctx, char** cursor, int32_t site) {
    char* at = *cursor;
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) Cfg_Error(ctx, site, at, kBraced);
    return block;
}

int32_t UnknownParameter(CfgParseCtx* ctx, int32_t site, char* word) {
    return Cfg_ErrorF(ctx, site, word, "Unknown parameter \"%s\"", Cfg_EchoWord(ctx, word));
}

// ---- NAME lines ----

int32_t ReadGroup(CfgParseCtx* ctx, char** cursor, CfgLogReceiver* r) {
    r->kind = CfgLogKind_Group;
    r->members = nullptr;
    // With newer configuration versions the block is read past and the group stays empty. Clearing
    // s_current makes a filter line that follows fail rather than attach to this group.
    if (Cfg_GetVersion() >= uint32_t(kCfgVersionLogRules)) {
        Cfg_Warn(ctx, 1728, "GROUP is depricated, will create a empty group for now");
        s_current = nullptr;
        return ReadBlock(ctx, cursor, 1737) ? 1 : 0;
    }
    char* block = ReadBlock(ctx, cursor, 1743);
    if (block == nullptr) return 0;
    for (char* name = Cfg_NextToken(&block); *name; name = Cfg_NextToken(&block)) {
        // Members must be defined earlier, since just the stored receivers are searched, and
        // groups are refused, so groups do not nest.
        CfgLogReceiver* member =
            FindStored(name, [](const CfgLogReceiver* each) { return each->kind != CfgLogKind_Group; });
        if (member == nullptr) {
            return Cfg_ErrorF(ctx, 1773, name, "Unknown loghost \"%s\"", Cfg_EchoWord(ctx, name));
        }
        // A name listed twice is accepted and adds nothing the second time.
        if (!Cfg_AddGroupMember(r, member)) return Cfg_ErrorNoLine(ctx, 1766, kOutOfMemory);
    }
    // Catches an empty block; a group read from the older form has at least one member.
    if (r->memberCount == 0) return Cfg_Error(ctx, 1782, block, "Expected loghost name");
    return 1;
}

int32_t ReadSyslog(CfgParseCtx* ctx, char** cursor, CfgLogReceiver* r) {
    r->kind = CfgLogKind_Syslog;
    // The shared fields depend on the kind: a SYSLOG receiver keeps its port here and its facility
    // in portOrFacility, an FWLOG one keeps its port in portOrFacility, and an SNMP2C one keeps
    // its alarm level here and its port in snmpPort.
    r->portOrAlarmLevel = kSyslogPort;
    r->portOrFacility = kDefaultFacility;
    if (!ReadAddress(ctx, cursor, r, 1797)) return 0;
    char* block = ReadBlock(ctx, cursor, 1799);
    if (block == nullptr) return 0;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (Str_EqualNoCase(word, "FACILITY")) {
            char* name = Cfg_NextToken(&block);
            if (*name == '\0') return Cfg_Error(ctx, 1810, name, kEndOfLine);
            int32_t facility = Cfg_LogFacilityId(name);
            if (facility < 0) {
                Cfg_Warn(ctx, 1816,
                         Str_FormatTemp("Unknown syslog facility \"%s\", setting to \"local0\"",
                                        Cfg_EchoWord(ctx, name)));
                // An unknown facility does not stop the parse; the receiver goes on with local0,
                // 128.
                facility = int32_t(kDefaultFacility);
            }
            r->portOrFacility = uint32_t(facility);
        } else if (Str_EqualNoCase(word, "PORT")) {
            uint16_t port = 0;
            if (!ReadPort(ctx, &block, 1821, &port)) return 0;
            r->portOrAlarmLevel = port;
        } else {
            return Cfg_Error(ctx, 1824, word, "Unknown argument to 'SYSLOG' loghost type");
        }
    }
    return 1;
}

int32_t ReadFwlog(CfgParseCtx* ctx, char** cursor, CfgLogReceiver* r) {
    r->kind = CfgLogKind_Fwlog;
    // Set before the block is read, so an empty block leaves the default port in place.
    r->portOrFacility = kFwlogPort;
    if (!ReadAddress(ctx, cursor, r, 1839)) return 0;
    char* block = ReadBlock(ctx, cursor, 1841);
    if (block == nullptr) return 0;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (!Str_EqualNoCase(word, "PORT")) {
            return Cfg_Error(ctx, 1855, word, "Unknown argument to 'FWLOG' loghost type");
        }
        uint16_t port = 0;
        if (!ReadPort(ctx, &block, 1852, &port)) return 0;
        r->portOrFacility = port;
    }
    return 1;
}

int32_t ReadSnmp2c(CfgParseCtx* ctx, char** cursor, CfgLogReceiver* r) {
    r->kind = CfgLogKind_Snmp2c;
    r->snmpPort = int16_t(kSnmpPort);
    if (!ReadAddress(ctx, cursor, r, 1963)) return 0;
    // Saved for the check after the loop, which reports a missing COMMUNITY at the start of the
    // block.
    char* blockAt = *cursor;
    char* block = ReadBlock(ctx, cursor, 1965);
    if (block == nullptr) return 0;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (Str_EqualNoCase(word, "PORT")) {
            uint16_t port = 0;
            if (!ReadPort(ctx, &block, 1976, &port)) return 0;
            // The field is signed, so ports above 32767 are stored as negative numbers: 40000
            // becomes -25536. A reader has to convert back to uint16_t to get the port.
            r->snmpPort = int16_t(port);
        } else if (Str_EqualNoCase(word, "COMMUNITY")) {
            char* at = block;
            char* text = Cfg_NextQuoted(&block);
            if (text == nullptr) return Cfg_Error(ctx, 1980, at, kExpectedQuoted);
            Str_CopyN(r->community, sizeof r->community, text, kCfgLogCommunityMax);
        } else if (Str_EqualNoCase(word, "REPEAT")) {
            char* number = Cfg_NextToken(&block);
            if (*number == '\0') return Cfg_Error(ctx, 1985, number, kEndOfLine);
            if (!ParseWholeNumber(number, &r->repeat)) return Cfg_Error(ctx, 1985, number, "Expected numerical value");
        } else if (Str_EqualNoCase(word, "ALARMTRIGGER")) {
            char* level = Cfg_NextToken(&block);
            if (*level == '\0') return Cfg_Error(ctx, 1989, level, kEndOfLine);
            // Newer versions take the level word off the block but do not use or check it; the
            // severity mask decides instead.
            if (Cfg_GetVersion() >= uint32_t(kCfgVersionLogRules)) {
                Cfg_Warn(ctx, 2000,
                         "ALARMTRIGGER in SNMP2C is depricated, specify levels for the loghost in "
                         "SEVERITYFILTER instead");
            } else if (Str_EqualNoCase(level, "NONE")) {
                // NONE is stored as 4294967295, which lies outside the syslog levels 0 to 7.
                r->portOrAlarmLevel = uint32_t(-1);
            } else {
                int32_t id = Cfg_LogLevelId(level);
                if (id < 0) return Cfg_Error(ctx, 2009, level, "Unknown log level");
                r->portOrAlarmLevel = uint32_t(id);
            }
        } else {
            return Cfg_Error(ctx, 2014, word, "Unknown argument to 'SNMP2C' loghost type");
        }
    }
    // An empty quoted string counts as missing too.
    if (r->community[0] == '\0') return Cfg_Error(ctx, 2018, blockAt, "Missing 'COMMUNITY'");
    return 1;
}

// Makes a single receiver look like a group of one, so code that walks members needs no special
// case and nothing is allocated. The pointer leads into the record itself, so a copied record
// would still refer to the original.
void SetSelfMember(CfgLogReceiver* r) {
    r->self = r;
    r->members = &r->self;
    r->memberCount = 1;
}

// The default filter and severities at the end of a receiver's line.
void SetDefaultSeverities(CfgLogReceiver* r, bool severityFilterGiven) {
    if (r->kind == CfgLogKind_Group) return;
    // Older versions get the default flag alone and leave the mask untouched.
    if (Cfg_GetVersion() < uint32_t(kCfgVersionLogRules)) {
        r->defaultFilter = 1;
    } else if (!severityFilterGiven) {
        r->severityMask = r->kind == CfgLogKind_Snmp2c ? kMaskAlarmDefault : kMaskDefault;
        r->defaultFilter = 1;
    }
}

// Reads the name, the type with its block, then the trailing options. The record is allocated up
// front but gets its name only after the type part succeeded, so lookups by name cannot return a
// half-read receiver.
int32_t ReadNameLine(int32_t phase, char* cursor, CfgParseCtx* ctx) {
    auto* r = static_cast<CfgLogReceiver*>(s_setUp ? VChunk_Alloc(&s_receivers) : nullptr);
    if (r == nullptr) return Cfg_ErrorNoLine(ctx, 1683, kOutOfMemory);
    // Set before the type is read, because ReadGroup may clear it again.
    s_current = r;
    char* name = Cfg_NextToken(&cursor);
    if (*name == '\0') return Cfg_Error(ctx, 1699, name, kEndOfLine);
    if (!Cfg_CheckNewName(name, cursor, ctx)) return 0;
    // Checked apart from the other names because Cfg_FindLogReceiver passes over SNMP2C receivers.
    if (Cfg_FindAlarmReceiver(name)) {
        return Cfg_Error(ctx, 1708, name, "Name collides with previously defined alarm receiver name");
    }
    char* type = Cfg_NextToken(&cursor);
    if (*type == '\0') return Cfg_Error(ctx, 1713, type, kEndOfLine);
    int32_t ok = 0;
    if (Str_EqualNoCase(type, "GROUP")) {
        ok = ReadGroup(ctx, &cursor, r);
    } else if (Str_EqualNoCase(type, "SYSLOG")) {
        ok = ReadSyslog(ctx, &cursor, r);
    } else if (Str_EqualNoCase(type, "OVKLOG") || Str_EqualNoCase(type, "FWLOG")) {
        ok = ReadFwlog(ctx, &cursor, r);
    } else if (Str_EqualNoCase(type, "SNMP2C")) {
        ok = ReadSnmp2c(ctx, &cursor, r);
    } else {
        return UnknownParameter(ctx, 2024, type);
    }
    if (!ok) return 0;
    // Groups are left out: their members pointer is either their own array or null.
    if (r->kind != CfgLogKind_Group) SetSelfMember(r);
    // Named (and found) from here on.
    IndexKey(r->name, name);
    IndexReceiver();

    bool severityFilter = false;
    for (char* word = Cfg_NextToken(&cursor); *word; word = Cfg_NextToken(&cursor)) {
        // A group takes no options, so any word after its block is an error.
        if (r->kind == CfgLogKind_Group) return UnknownParameter(ctx, 2035, word);
        if (Str_EqualNoCase(word, "PBRTABLE")) {
            char* table = Cfg_NextToken(&cursor);
            if (*table == '\0') return Cfg_Error(ctx, 2041, table, kEndOfLine);
            // Just the name is kept here. The lookup waits for the resolve phase, so the table may
            // be defined after this line.
            Str_CopyN(r->routingTableName, sizeof r->routingTableName, table, sizeof r->routingTableName - 1);
        } else if (Str_EqualNoCase(word, "SEVERITYFILTER")) {
            char* block = ReadBlock(ctx, &cursor, 2054);
            if (block == nullptr) return 0;
            // Tracked apart from the mask, since an empty block or one with just the default level
            // leaves the mask at 0 and must not be mistaken for a missing filter.
            severityFilter = true;
            // Bits add up over the words and over repeated blocks: levels 0 and 3 give 1 + 8 = 9.
            for (char* level = Cfg_NextToken(&block); *level; level = Cfg_NextToken(&block)) {
                int32_t id = Cfg_LogLevelId(level);
                if (id < 0) {
                    return Cfg_ErrorF(ctx, 2066, level, "Unknown severity \"%s\"", Cfg_EchoWord(ctx, level));
                }
                // "default" names no particular level and sets no bit.
                if (id < 8) r->severityMask |= 1u << id;
            }
        } else {
            return UnknownParameter(ctx, 2077, word);
        }
    }
    SetDefaultSeverities(r, severityFilter);
    r->line = ctx->line;
    r->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    return 1;
}

// ---- INCLUDE and EXCLUDE lines ----

int32_t ReadFilterLine(char* cursor, bool include, CfgParseCtx* ctx) {
    // Reads one filter for the current receiver: an id in one or two words, for INCLUDE an
    // optional severity, then an optional quoted comment.
    if (s_current == nullptr) return Cfg_Error(ctx, 2148, nullptr, "No loghost has been specified");
    char* first = Cfg_NextToken(&cursor);
    if (*first == '\0') return Cfg_Error(ctx, 2150, first, kEndOfLine);
    if (!AllDigits(first)) return Cfg_Error(ctx, 2156, first, "Log id may only contain numbers");
    uint32_t value = 0;
    if (!ParseWholeNumber(first, &value) || value == 0) {
        return Cfg_ErrorF(ctx, 2159, first, "Unable to parse the number %s", first);
    }
    uint32_t id = value;
    // Above 999 the word is the complete id. Up to 999 it is the first part and a message word
    // must follow: "12 345" gives 12 * 100000 + 345 = 1200345, the same id as the single word
    // 1200345.
    if (value > 999) {
        // The first part should be 1 to 998, so 5000 (part 0) and 99900000 (part 999) draw a
        // warning, but the filter is still added.
        if (value / 100000 == 0 || value / 100000 > 998) Cfg_Warn(ctx, 2198, "Not a valid log id number");
    } else {
        char* message = Cfg_NextToken(&cursor);
        if (*message == '\0') return Cfg_Error(ctx, 2172, message, kEndOfLine);
        uint32_t number = 0;
        // "*" leaves the number at 0, so "12 *" is stored as 1200000.
        if (std::strcmp(message, "*") != 0) {
            if (!AllDigits(message)) return Cfg_Error(ctx, 2182, message, "Log message id may only contain numbers");
            if (!ParseWholeNumber(message, &number)) {
                return Cfg_ErrorF(ctx, 2185, message, "Unable to parse the number %s", message);
            }
            // Five digits are the room the message part has; 100000 would run over into the next
            // first part.
            if (number > 99999) {
                return Cfg_ErrorF(ctx, 2188, message, "Log message id %lu is too large",
                                  static_cast<unsigned long>(number));
            }
        }
        // Cannot overflow: the largest result is 999 * 100000 + 99999 = 99999999.
        id = value * 100000 + number;
    }
    int32_t severity = kCfgLogLevelDefault;
    char* word = Cfg_NextToken(&cursor);
    // Only INCLUDE takes a severity. After EXCLUDE such a word falls through to the COMMENT test
    // and is refused there.
    if (include && *word && !Str_EqualNoCase(word, "COMMENT")) {
        severity = Cfg_LogLevelId(word);
        if (severity < 0) return Cfg_Error(ctx, 2216, word, "Unknown severity");
        word = Cfg_NextToken(&cursor);
    }
    char comment[kCfgLogCommentMax + 1] = "";
    if (*word) {
        if (!Str_EqualNoCase(word, "COMMENT")) return Cfg_Error(ctx, 2235, word, "Unknown argument");
        char* at = cursor;
        char* text = Cfg_NextQuoted(&cursor);
        if (text == nullptr) return Cfg_Error(ctx, 2228, at, kExpectedQuoted);
        Str_CopyN(comment, sizeof comment, text, kCfgLogCommentMax);
        // The comment must be the last thing on the line.
        char* extra = Cfg_NextToken(&cursor);
        if (*extra) return Cfg_Error(ctx, 2235, extra, "Unknown argument");
    }
    return Cfg_AddLogIdFilter(ctx, s_current, include ? 1 : 0, id, include ? severity : -1, comment);
}

// ---- old-style lines: <address> [OVKLOG | FWLOG | SYSLOG <facility> | SNMPTRAP] [PBRTABLE t] ----

bool NameTaken(const char* name) { return Cfg_FindLogReceiver(name) || Cfg_FindAlarmReceiver(name); }

// Takes a line that starts with the address and makes up a name for the receiver. The type word is
// optional.
int32_t ReadOldStyleLine(int32_t phase, char* address, char* cursor, CfgParseCtx* ctx) {
    auto* r = static_cast<CfgLogReceiver*>(s_setUp ? VChunk_Alloc(&s_receivers) : nullptr);
    if (r == nullptr) return Cfg_ErrorNoLine(ctx, 2257, kOutOfMemory);
    s_current = r;
    SetSelfMember(r);
    int32_t n = s_autoName;
    char name[kCfgLogReceiverNameMax + 1];
    // Skips numbers whose name is already in use: if a NAME line defined Loghost_1, the first
    // old-style line becomes Loghost_2 and the next search starts at 3.
    for (;; ++n) {
        Str_Format(name, sizeof name, "Loghost_%d", n);
        if (!NameTaken(name)) break;
    }
    const char* end = address;
    // Each line without a known directive ends up here, so a misspelled directive is reported as a
    // missing address.
    if (!Ip_ParseAddress(&r->address, address, &end, Cfg_ResolveAddrName) || *end != '\0') {
        return Cfg_Error(ctx, 2294, address, kExpectedAddress);
    }
    Str_CopyN(r->addressText, sizeof r->addressText, address, sizeof r->addressText - 1);
    Str_CopyN(r->name, sizeof r->name, name, kCfgLogReceiverNameMax);
    IndexReceiver();
    r->line = ctx->line;
    r->disabled = phase == CfgPhase_RemLine ? 1 : 0;

    // Reads ahead on a copy; the real cursor moves on only if the word turns out to be a type.
    char* peek = cursor;
    char* word = Cfg_NextToken(&peek);
    if (Str_EqualNoCase(word, "SNMPTRAP")) {
        r->kind = CfgLogKind_Trap;
        Cfg_Warn(ctx, 2319, "SNMP Traps not implemented yet.");
        // Leaves before the default severities are set. s_autoName is not advanced either, but the
        // name is indexed, so the next search steps over it.
        return 1;
    }
    if (Str_EqualNoCase(word, "SYSLOG")) {
        cursor = peek;
        r->kind = CfgLogKind_Syslog;
        r->portOrAlarmLevel = kSyslogPort;
        char* facilityName = Cfg_NextToken(&cursor);
        if (*facilityName == '\0') return Cfg_Error(ctx, 2306, facilityName, kEndOfLine);
        int32_t facility = Cfg_LogFacilityId(facilityName);
        if (facility < 0) {
            Cfg_Warn(ctx, 2313,
                     Str_FormatTemp("Unknown syslog facility \"%s\", setting to \"local0\"",
                                    Cfg_EchoWord(ctx, facilityName)));
            facility = int32_t(kDefaultFacility);
        }
        r->portOrFacility = uint32_t(facility);
    } else {
        // Also without a word: the receiver is an FWLOG one. A word that is no type is left
        // for PBRTABLE.
        if (Str_EqualNoCase(word, "OVKLOG") || Str_EqualNoCase(word, "FWLOG")) cursor = peek;
        r->kind = CfgLogKind_Fwlog;
        r->portOrFacility = kFwlogPort;
    }
    s_autoName = n + 1;
    if (Str_EqualNoCase(Cfg_NextToken(&cursor), "PBRTABLE")) {
        char* table = Cfg_NextToken(&cursor);
        if (*table == '\0') return Cfg_Error(ctx, 2337, table, kEndOfLine);
        Str_CopyN(r->routingTableName, sizeof r->routingTableName, table, sizeof r->routingTableName - 1);
    }
    // This form has no severity filter, so newer versions give the receiver the mask 127.
    SetDefaultSeverities(r, false);
    return 1;
}

// ---- phases ----

int32_t ResolveRoutingTables(CfgParseCtx* ctx) {
    // Runs after the lines have been read and swaps stored names for table pointers. The first
    // unknown name ends the phase with an error.
    for (uint32_t i = 0; i < s_receivers.count; ++i) {
        auto* r = VChunk_At<CfgLogReceiver>(s_receivers, i);
        if (r->kind == CfgLogKind_Group || r->routingTableName[0] == '\0') continue;
        if (Str_EqualNoCase(r->routingTableName, "main")) {
            r->routingTable = Cfg_MainRouteTable();
            continue;
        }
        r->routingTable = Cfg_FindRouteTable(r->routingTableName);
        if (r->routingTable == nullptr) {
            if (!ctx->errorSet) ctx->display = nullptr;
            return Cfg_ErrorF(ctx, 1229, nullptr, "Unable to find the routing table \"%.20s\"",
                              r->routingTableName);
        }
    }
    return 1;
}

// Puts the filters of every receiver in ascending id order (ids are unique per receiver).
void SortFilters() {
    for (uint32_t i = 0; i < s_receivers.count; ++i) {
        auto* r = VChunk_At<CfgLogReceiver>(s_receivers, i);
        // The mark is set when a filter follows one with a larger id, so a marked receiver has at
        // least two filters and the last-element access below is valid.
        if (!r->filtersUnsorted) continue;
        // The hash count is also the number of used entries in filterOrder; both grow by one per
        // filter.
        uint32_t count = r->filterIndex->count;
        CfgLogIdFilter** order = r->filterOrder;
        std::sort(order, order + count, [](const CfgLogIdFilter* a, const CfgLogIdFilter* b) { return a->id < b->id; });
        // Sorting moves just the array entries, so the list has to be linked anew: ids 100, 300,
        // 200 become 100, 200, 300. The hash chains use a separate link and stay valid.
        for (uint32_t k = 0; k + 1 < count; ++k) order[k]->next = order[k + 1];
        order[count - 1]->next = nullptr;
        r->filters = order[0];
        r->filtersUnsorted = 0;
    }
}

int32_t BuildGroups(CfgParseCtx* ctx) {
    SortFilters();
    // Empties the built-in groups first, so running this phase again would not enter receivers
    // twice.
    ResetBuiltins();
    // Stored names are unique, so the built-in groups need no member check.
    for (uint32_t i = 0; i < s_receivers.count; ++i) {
        auto* r = VChunk_At<CfgLogReceiver>(s_receivers, i);
        // Configured groups are passed over because their members are stored receivers that this
        // loop meets on its own.
        if (r->kind == CfgLogKind_Group) continue;
        if (r->kind == CfgLogKind_Snmp2c) {
            if (!AppendMember(&s_alarmAll, r)) return Cfg_ErrorNoLine(ctx, 1291, kOutOfMemory);
            // SNMP2C receivers go to the alarm group alone and are not part of the group of all
            // log receivers.
            continue;
        }
        // A trap receiver joins this group but neither of the two narrower ones below.
        if (!AppendMember(&s_all, r)) return Cfg_ErrorNoLine(ctx, 1297, kOutOfMemory);
        if (r->kind == CfgLogKind_Fwlog && !AppendMember(&s_allFwlog, r)) {
            return Cfg_ErrorNoLine(ctx, 1302, kOutOfMemory);
        }
        if (r->kind == CfgLogKind_Syslog && !AppendMember(&s_allSyslog, r)) {
            return Cfg_ErrorNoLine(ctx, 1307, kOutOfMemory);
        }
    }
    return 1;
}

// Frees what the records own while they can still be reached, then the store, the filter nodes and
// the index.
void FreeReceivers() {
    for (uint32_t i = 0; i < s_receivers.count; ++i) {
        auto* r = VChunk_At<CfgLogReceiver>(s_receivers, i);
        if (r->filterIndex) {
            // The hash has to release its own contents before the memory of the struct goes.
            CfgHash_Clear(r->filterIndex);
            std::free(r->filterIndex);
        }
        std::free(r->filterOrder);
        if (OwnsMembers(r)) std::free(r->members);
    }
    VChunk_Free(&s_receivers);
    CfgPool_Destroy(&s_filterPool);
    s_index.Clear();
    // The built-in groups still point at receivers that were just freed, so they are emptied here.
    ResetBuiltins();
    s_current = nullptr;
    s_setUp = false;
}

}  // namespace

const CfgLogOptions* Cfg_DefaultLogOptions() { return &s_defaultOptions; }

// Also works before any LOGHOSTS section was read; the group then has its name and no members.
CfgLogReceiver* Cfg_AllLogReceivers() {
    SetUpBuiltins();
    return &s_all;
}



int32_t Cfg_LogFacilityId(const char* name) { return name ? IdTable_GetIdNoCase(kFacilities, name) : -1; }

const char* Cfg_LogFacilityName(int32_t facility) { return IdTable_GetText(kFacilities, facility, nullptr); }

// Returns the cursor behind the block, or null on a null argument or a reported error. The block
// may be empty, meaning all receivers, may name one with DEST and an optional level, or may use
// the older FWLOG and SYSLOG words.
char* Cfg_ParseLogOptions(char* cursor, CfgLogOptions* options, CfgParseCtx* ctx) {
    if (cursor == nullptr || options == nullptr) return nullptr;
    char* at = cursor;
    char* block = Cfg_NextBraced(&cursor);
    if (block == nullptr) {
        Cfg_Error(ctx, 394, at, kBraced);
        return nullptr;
    }
    // Also makes sure the built-in records are set up before pointers to them are handed out.
    CfgLogReceiver* all = Cfg_AllLogReceivers();
    options->level = kCfgLogLevelDefault;
    options->receiver = nullptr;
    char* word = Cfg_NextToken(&block);
    if (*word == '\0') {
        options->receiver = all;
    } else if (Str_EqualNoCase(word, "DEST")) {
        char* name = Cfg_NextToken(&block);
        if (*name == '\0') {
            Cfg_Error(ctx, 420, name, kEndOfLine);
            return nullptr;
        }
        options->receiver = Cfg_FindLogReceiver(name);
        if (options->receiver == nullptr) {
            Cfg_ErrorF(ctx, 425, name, "Unknown log receiver \"%s\"", Cfg_EchoWord(ctx, name));
            return nullptr;
        }
        char* level = Cfg_NextToken(&block);
        if (*level) {
            int32_t id = Cfg_LogLevelId(level);
            if (id >= 0) {
                options->level = id;
            } else if (Cfg_GetVersion() < uint32_t(kCfgVersionLogRules)) {
                Cfg_Warn(ctx, 449,
                         Str_FormatTemp("Unknown log level \"%s\", setting to \"notice\"", Cfg_EchoWord(ctx, level)));
                options->level = 5;
            } else {
                Cfg_Warn(ctx, 444,
                         Str_FormatTemp("Unknown log level \"%s\", setting to \"default\"", Cfg_EchoWord(ctx, level)));
            }
        }
    } else {
        CfgLogReceiver* fwlog = &s_allFwlog;
        CfgLogReceiver* syslog = &s_allSyslog;
        for (; *word; word = Cfg_NextToken(&block)) {
            if (Str_EqualNoCase(word, "OVKLOG") || Str_EqualNoCase(word, "FWLOG")) {
                char* value = Cfg_NextToken(&block);
                int32_t on = 0;
                if (*value == '\0') {
                    Cfg_Error(ctx, 476, value, kEndOfLine);
                    return nullptr;
                }
                if (!Cfg_ParseBool(value, &on)) {
                    Cfg_Error(ctx, 476, value, "Expected boolean expression");
                    return nullptr;
                }
                // One word picks its own group, and the second one widens the choice to all: FWLOG
                // switched on gives the FWLOG group, a following SYSLOG then gives all. A
                // switched-off FWLOG changes nothing.
                if (on) options->receiver = options->receiver == syslog ? all : fwlog;
            } else if (Str_EqualNoCase(word, "SYSLOG")) {
                char* level = Cfg_NextToken(&block);
                if (*level == '\0') {
                    Cfg_Error(ctx, 492, level, kEndOfLine);
                    return nullptr;
                }
                options->receiver = options->receiver == fwlog ? all : syslog;
                size_t length = std::strlen(level);
                const LevelAbbreviation* match = nullptr;
                for (const auto& entry : kSyslogLevels) {
                    // The given word must be a prefix of the table word and reach its minimum:
                    // "warn" has 4 characters and gives level 4, "war" is too short and draws the
                    // warning.
                    if (length >= entry.minimum && length <= std::strlen(entry.word) &&
                        Str_CompareNoCaseN(level, entry.word, length) == 0) {
                        match = &entry;
                        break;
                    }
                }
                if (match) {
                    options->level = match->level;
                } else {
                    Cfg_Warn(ctx, 516,
                             Str_FormatTemp("Unknown syslog level \"%s\", setting to \"default\"",
                                            Cfg_EchoWord(ctx, level)));
                    options->level = kCfgLogLevelDefault;
                }
            } else {
                Cfg_Warn(ctx, 525, Str_FormatTemp("Unknown XLOG parameter \"%.20s\"", Cfg_EchoWord(ctx, word)));
            }
        }
    }
    // Newer versions send everything to all receivers. This also replaces the null left by a block
    // that chose no receiver, such as one with FWLOG switched off.
    if (Cfg_GetVersion() >= uint32_t(kCfgVersionLogRules) && options->receiver != all) {
        Cfg_Warn(ctx, 540, "Logging to specific loghost/group is depricated, defaulting to 'All'");
        options->receiver = all;
    }
    return cursor;
}

// Stored receivers come before the built-in ones. SNMP2C receivers are passed over;
// Cfg_FindAlarmReceiver is the lookup for them.
CfgLogReceiver* Cfg_FindLogReceiver(const char* name) {
    if (name == nullptr) return nullptr;
    CfgLogReceiver* stored =
        FindStored(name, [](const CfgLogReceiver* r) { return r->kind != CfgLogKind_Snmp2c; });
    if (stored) return stored;
    SetUpBuiltins();
    // s_alarmAll is absent on purpose of the lookup: it shares its name with s_all and belongs to
    // the alarm side.
    for (CfgLogReceiver* builtin : {&s_all, &s_allFwlog, &s_allSyslog, &s_none}) {
        if (Str_EqualNoCase(builtin->name, name)) return builtin;
    }
    return nullptr;
}

// The counterpart for SNMP2C receivers; the one built-in name it knows yields the alarm group.
CfgLogReceiver* Cfg_FindAlarmReceiver(const char* name) {
    if (name == nullptr) return nullptr;
    CfgLogReceiver* stored =
        FindStored(name, [](const CfgLogReceiver* r) { return r->kind == CfgLogKind_Snmp2c; });
    if (stored) return stored;
    SetUpBuiltins();
    return Str_EqualNoCase(name, kCfgAllLogReceiversName) ? &s_alarmAll : nullptr;
}

const char* Cfg_LogReceiverNameOwner(const char* name) {
    return Cfg_FindLogReceiver(name) ? "log receiver" : nullptr;
}

// Returns 1 also when the receiver is already a member, so 0 means that memory ran out.
int32_t Cfg_AddGroupMember(CfgLogReceiver* group, CfgLogReceiver* receiver) {
    // Stored names are unique: a member of the same name is this very receiver.
    for (uint32_t i = 0; i < group->memberCount; ++i) {
        if (group->members[i] == receiver || Str_EqualNoCase(group->members[i]->name, receiver->name)) return 1;
    }
    return AppendMember(group, receiver) ? 1 : 0;
}

// Adds one filter to a receiver in three places: the linked list, the array used for sorting, and
// the hash that detects duplicates. The checks and allocations come before the node is linked, so
// a failure leaves the existing filters intact.
int32_t Cfg_AddLogIdFilter(CfgParseCtx* ctx, CfgLogReceiver* r, int32_t include, uint32_t id,
                           int32_t severity, const char* comment) {
    if (include && !((severity >= 0 && severity <= 7) || severity == kCfgLogLevelDefault)) {
        return Cfg_Error(ctx, 2680, nullptr, "Invalid severity specified");
    }
    auto* node = static_cast<CfgLogIdFilter*>(CfgPool_Alloc(&s_filterPool));
    if (node == nullptr) return Cfg_ErrorNoLine(ctx, 2687, kOutOfMemory);
    // Made at the first filter, so a receiver without filters has a null index. Code that walks
    // receivers has to allow for that.
    if (r->filterIndex == nullptr) {
        r->filterIndex = static_cast<CfgHash*>(std::malloc(sizeof(CfgHash)));
        if (r->filterIndex == nullptr) return Cfg_ErrorNoLine(ctx, 2718, kOutOfMemory);
        CfgHash_Init(r->filterIndex);
    }
    CfgHash* index = r->filterIndex;
    // Walks just the chain of the id's bucket. It runs through indexNext, while next links the
    // receiver's whole list.
    for (auto* each = static_cast<CfgLogIdFilter*>(index->buckets[CfgHash_Bucket(index, id)]); each;
         each = each->indexNext) {
        if (each->id == id) {
            return Cfg_ErrorF(ctx, 2811, nullptr, "Multiple definitions of the same ID %lu (%lu)\n",
                              static_cast<unsigned long>(id), static_cast<unsigned long>(each->id));
        }
    }
    node->include = include ? 1 : 0;
    node->id = id;
    node->severity = include ? severity : -1;
    Str_CopyN(node->comment, sizeof node->comment, comment ? comment : "", kCfgLogCommentMax);

    // Filters come in id order as a rule and are simply appended; one that does not marks the
    // list for a single sort when the lines are read (no walk per line).
    uint32_t count = index->count;
    // The array starts with 16 slots and doubles when full.
    if (count == r->filterCapacity) {
        if (count > 0x3FFFFFFFu / sizeof(CfgLogIdFilter*)) return Cfg_ErrorNoLine(ctx, 2687, kOutOfMemory);
        uint32_t grown = count ? count * 2 : 16;
        auto* order = static_cast<CfgLogIdFilter**>(std::realloc(r->filterOrder, grown * sizeof(CfgLogIdFilter*)));
        if (order == nullptr) return Cfg_ErrorNoLine(ctx, 2687, kOutOfMemory);
        r->filterOrder = order;
        r->filterCapacity = grown;
    }
    r->filterOrder[count] = node;
    if (count == 0) {
        r->filters = node;
    } else {
        CfgLogIdFilter* last = r->filterOrder[count - 1];
        // Comparing with the previous filter is enough: if no filter has a smaller id than the one
        // before it, the whole list is ascending.
        if (last->id > id) r->filtersUnsorted = 1;
        // The new node's own next is not set here; it has to be null from the pool's zero fill, or
        // the list would have no end.
        last->next = node;
    }

    ++index->count;
    // When the table has grown, bucket numbers may change, so all filters are entered again from
    // the list. The new node is already linked there and goes in with them, which is why the list
    // comes first.
    if (CfgHash_Grow(index)) {
        for (CfgLogIdFilter* each = r->filters; each; each = each->next) {
            void** bucket = &index->buckets[CfgHash_Bucket(index, each->id)];
            each->indexNext = static_cast<CfgLogIdFilter*>(*bucket);
            *bucket = each;
        }
    } else {
        void** bucket = &index->buckets[CfgHash_Bucket(index, id)];
        node->indexNext = static_cast<CfgLogIdFilter*>(*bucket);
        *bucket = node;
    }
    return 1;
}

// Counts every stored record, so groups, alarm receivers and disabled ones are included, while the
// built-in ones are not.
uint32_t Cfg_LogReceiverCount() { return s_receivers.count; }

const CfgLogReceiver* Cfg_LogReceiverAt(uint32_t index) { return VChunk_At<CfgLogReceiver>(s_receivers, index); }

int32_t CfgSect_LogHosts(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        ResetBuiltins();
        s_index.Init();
        // The zero fill matters: Cfg_AddLogIdFilter relies on it for the null at the end of the
        // list.
        CfgPool_Init(&s_filterPool, sizeof(CfgLogIdFilter), 0, CFGPOOL_ZERO);
        if (!VChunk_Init(&s_receivers, sizeof(CfgLogReceiver), 0)) return Cfg_ErrorNoLine(ctx, 1134, kOutOfMemory);
        // Set after the store exists, so a failed start leaves lookups and allocation switched
        // off.
        s_setUp = true;
        s_autoName = 1;
        s_current = nullptr;
        return 1;
    case CfgPhase_SectionStart:
    case CfgPhase_SectionEnd:
        // A filter line cannot reach back to a receiver from an earlier section.
        s_current = nullptr;
        return 1;
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        if (Str_EqualNoCase(token, "NAME")) return ReadNameLine(phase, rest, ctx);
        if (Str_EqualNoCase(token, "INCLUDE")) return ReadFilterLine(rest, true, ctx);
        if (Str_EqualNoCase(token, "EXCLUDE")) return ReadFilterLine(rest, false, ctx);
        // With no directive matched, the first word itself is passed on as the address.
        return ReadOldStyleLine(phase, token, rest, ctx);
    case CfgPhase_Resolve:
        return ResolveRoutingTables(ctx);
    case CfgPhase_Finish:
        // Has to follow the last line, since the groups and the sorted lists are built from the
        // receivers stored by then.
        return BuildGroups(ctx);
    case CfgPhase_Free:
        FreeReceivers();
        return 1;
    default:
        return 1;
    }
}

int32_t CfgSect_LogMsgs(int32_t phase, char*, char*, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
    case CfgPhase_Free:
        // Cleared at both ends of a run, so the next run warns once again.
        s_logMsgsWarned = false;
        return 1;
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        // Lines of this section are accepted without being read; the first one draws the warning
        // and the others pass silently.
        if (!s_logMsgsWarned) {
            s_logMsgsWarned = true;
            Cfg_WarnSection(ctx, 832, "LOGMSGS is depricated");
        }
        return 1;
    default:
        return 1;
    }
}
