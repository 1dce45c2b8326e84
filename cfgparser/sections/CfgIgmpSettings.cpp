// IGMPSETTINGS: "<interfaces> OPTIONS { <option> <value>... }" - the IGMP parameters of sets of
// interfaces; interfaces no line names keep the global record, refreshed from SETTINGS.
#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgIfaceSets.h"
#include "cfgparser/sections/CfgIfaceTable.h"
#include "cfgparser/sections/CfgSections.h"
#include "cfgparser/settings/CfgSettings.h"
#include "foundation/Ascii.h"
#include "foundation/Format.h"
#include "foundation/StrNumber.h"

namespace {

constexpr const char* kEndOfLine = "Unexpected end of line";

// A line is kept as it is handed out, with its origin; the global record has the same form.
struct CfgIgmpSetting {
    CfgIgmpSettingRec rec;
    int32_t line;
    // Set to 1 when the line arrived in the RemLine phase; such a line is parsed and checked like
    // a live one.
    int32_t disabled;
};

CfgIgmpSetting s_global;  // never freed; every interface points here until a line claims it
// Holds one record per line. Interfaces keep plain pointers to these records, so a record must
// stay at its address while the store grows.
VChunk s_settings;

// Copies the eleven numeric parameters and leaves interfaces, line and disabled alone. ReadLine
// calls it before copying s_global, so a line starts from the values SETTINGS holds at that
// moment.
void RefreshGlobal() {
    s_global.rec.lowestCompatibleVersion = uint32_t(Cfg_SettingValue(CfgSetting_IGMPLowestCompatibleVersion));
    s_global.rec.routerVersion = uint32_t(Cfg_SettingValue(CfgSetting_IGMPRouterVersion));
    s_global.rec.reactToOwnQueries = uint32_t(Cfg_SettingValue(CfgSetting_IGMPReactToOwnQueries));
    s_global.rec.maxRequestsPerSecond = uint32_t(Cfg_SettingValue(CfgSetting_IGMPMaxReqsIf));
    s_global.rec.robustnessVariable = uint32_t(Cfg_SettingValue(CfgSetting_IGMPRobustnessVariable));
    s_global.rec.queryInterval = uint32_t(Cfg_SettingValue(CfgSetting_IGMPQueryInterval));
    s_global.rec.queryResponseInterval = uint32_t(Cfg_SettingValue(CfgSetting_IGMPQueryResponseInterval));
    s_global.rec.startupQueryInterval = uint32_t(Cfg_SettingValue(CfgSetting_IGMPStartupQueryInterval));
    s_global.rec.startupQueryCount = uint32_t(Cfg_SettingValue(CfgSetting_IGMPStartupQueryCount));
    s_global.rec.lastMemberQueryInterval = uint32_t(Cfg_SettingValue(CfgSetting_IGMPLastMemberQueryInterval));
    s_global.rec.unsolicitedReportInterval = uint32_t(Cfg_SettingValue(CfgSetting_IGMPUnsolicatedReportInterval));
}

// "IGMPv1" to "IGMPv3", compared case-sensitively over six characters (IGMPv2x is IGMPv2).
bool Version(const char* word, uint32_t* version) {
    for (uint32_t v = 1; v <= 3; ++v) {
        // Six characters and the terminating null take seven bytes, so eight are enough.
        char name[8];
        Str_Format(name, sizeof name, "IGMPv%u", unsigned(v));
        // The comparison also ends at a null, so the shorter word "IGMPv" matches none of the
        // three names.
        if (std::strncmp(word, name, 6) == 0) {
            *version = v;
            return true;
        }
    }
    // The caller's field is left as it was when no name matches.
    return false;
}

// Takes option and value pairs from the block and writes each value straight into the record.
// Options may come in any order, a repeated one overwrites the earlier value, and an empty block
// leaves the SETTINGS values in place. Limits between options are left to Check, which sees the
// finished record.
bool ReadOptions(CfgIgmpSettingRec* record, char* block, CfgParseCtx* ctx) {
    struct Number {
        const char* keyword;
        int32_t site;
        uint32_t* into;  // null: read and dropped after a warning
        // Reported only when the obsolete text is set; the other rows hold 0 and null here.
        int32_t obsoleteSite;
        const char* obsolete;
    };
    // An obsolete option still has its value read as a number, so the value is not taken for the
    // next option name and a malformed one still fails the line.
    uint32_t dropped = 0;
    // Built on each call because the rows point into this very record.
    const Number numbers[] = {
        {"MAXREQUESTSPERSECOND", 1495, &record->maxRequestsPerSecond, 0, nullptr},
        {"DEFAULTVERSION", 1516, &dropped, 1515, "\"DEFAULTVERSION\" is obsolete"},
        {"ROBUSTNESSVARIABLE", 1533, &record->robustnessVariable, 0, nullptr},
        {"QUERYINTERVAL", 1536, &record->queryInterval, 0, nullptr},
        {"QUERYRESPONSEINTERVAL", 1539, &record->queryResponseInterval, 0, nullptr},
        {"LASTMEMBERQUERYINTERVAL", 1542, &record->lastMemberQueryInterval, 0, nullptr},
        {"LASTMEMBERQUERYCOUNT", 1548, &dropped, 1547, "\"LASTMEMBERQUERYCOUNT\" is obsolete"},
        {"STARTUPQUERYINT", 1551, &record->startupQueryInterval, 0, nullptr},
        {"STARTUPQUERYCOUNT", 1554, &record->startupQueryCount, 0, nullptr},
        {"UNSOLICATEDREPORTINT", 1557, &record->unsolicitedReportInterval, 0, nullptr},
    };
    // An empty word marks the end of the block.
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        const Number* number = nullptr;
        for (const Number& n : numbers) {
            if (Str_EqualNoCase(word, n.keyword)) number = &n;
        }
        if (number) {
            if (number->obsolete) Cfg_Warn(ctx, number->obsoleteSite, number->obsolete);
            char* value = Cfg_NextToken(&block);
            // The comma expression reports the error first and then yields false for the return.
            if (*value == '\0') return Cfg_Error(ctx, number->site, value, kEndOfLine), false;
            if (Str_ParseULong(number->into, value, -1, nullptr, 10) == 0) {
                return Cfg_Error(ctx, number->site, value, "Expected numerical value"), false;
            }
        } else if (Str_EqualNoCase(word, "ROUTERVERSION") || Str_EqualNoCase(word, "LOWESTCOMPATIBLEVERSION")) {
            // The two version options share one branch; this flag picks the field, the error site
            // and the message.
            bool router = Str_EqualNoCase(word, "ROUTERVERSION");
            char* value = Cfg_NextToken(&block);
            if (*value == '\0') return Cfg_Error(ctx, router ? 1500 : 1521, value, kEndOfLine), false;
            if (!Version(value, router ? &record->routerVersion : &record->lowestCompatibleVersion)) {
                return Cfg_Error(ctx, router ? 1508 : 1529, nullptr,
                                 router ? "IGMP router version must be one of IGMPv1, IGMPv2 or IGMPv3"
                                        : "Lowest compatible version must be one of IGMPv1, IGMPv2 or IGMPv3"),
                       false;
            }
        } else if (Str_EqualNoCase(word, "REACTTOOWNQUERIES")) {
            char* value = Cfg_NextToken(&block);
            // Cfg_ParseBool writes an int32_t while the record holds a uint32_t, hence the step
            // through a local.
            int32_t on = 0;
            if (*value == '\0') return Cfg_Error(ctx, 1560, value, kEndOfLine), false;
            if (!Cfg_ParseBool(value, &on)) return Cfg_Error(ctx, 1560, value, "Expected boolean expression"), false;
            record->reactToOwnQueries = uint32_t(on);
        } else {
            // The format echoes at most 20 characters of the unknown word.
            return Cfg_ErrorF(ctx, 1563, word, "Unknown OPTION \"%.20s\"", Cfg_EchoWord(ctx, word)), false;
        }
    }
    return true;
}

// Tests the merged record, not just what the line gave, so an option can also clash with a value
// inherited from SETTINGS. It runs after all options are read, which keeps their order on the line
// free.
bool Check(const CfgIgmpSettingRec* r, CfgParseCtx* ctx) {
    // Equal values are refused too: 10 against 10 fails, 11 against 10 passes.
    if (r->queryInterval <= r->queryResponseInterval) {
        return Cfg_ErrorF(ctx, 1571, nullptr, "QueryInterval %lu MUST be larger than QueryResponseInterval %lu",
                          static_cast<unsigned long>(r->queryInterval),
                          static_cast<unsigned long>(r->queryResponseInterval)),
               false;
    }
    // Only a startup interval above the query interval is refused: 31 against 30 fails, 30 against
    // 30 passes.
    if (r->startupQueryInterval > r->queryInterval) {
        return Cfg_ErrorF(ctx, 1574, nullptr, "StartupQueryInterval %lu MUST be smaller than QueryInterval %lu",
                          static_cast<unsigned long>(r->startupQueryInterval),
                          static_cast<unsigned long>(r->queryInterval)),
               false;
    }
    // Versions are plain numbers from 1 to 3 here, so IGMPv3 as the lowest version with an IGMPv2
    // router fails as 3 > 2.
    if (r->lowestCompatibleVersion > r->routerVersion) {
        return Cfg_ErrorF(ctx, 1577, nullptr,
                          "LowestIGMPVersion IGMPv%lu MUST be equal to, or smaller than RouterVersion IGMPv%lu",
                          static_cast<unsigned long>(r->lowestCompatibleVersion),
                          static_cast<unsigned long>(r->routerVersion)),
               false;
    }
    // A value of 1 is reported but does not fail the line.
    if (r->robustnessVariable == 1) Cfg_Warn(ctx, 1580, "RobustnessVariable is \"1\"");
    if (r->robustnessVariable > 8) {
        return Cfg_ErrorF(ctx, 1582, nullptr, "RobustnessVariable %lu MUST be larger than 0 and smaller than 8",
                          static_cast<unsigned long>(r->robustnessVariable)),
               false;
    }
    return true;
}

// Allocates a record, fills it with the SETTINGS values, claims the interfaces for it, then lays
// the options over it and checks the result. Returns 1 on success; every failure path returns 0 or
// the result of the error call.
int32_t ReadLine(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    auto* record = static_cast<CfgIgmpSetting*>(VChunk_Alloc(&s_settings));
    if (record == nullptr) return Cfg_ErrorNoLine(ctx, 1442, "Out of memory allocating configuration data");
    // Must come before the copy below; otherwise options the line leaves out would keep values
    // from an earlier refresh.
    RefreshGlobal();
    *record = s_global;
    char* cursor = rest;
    // The first word was split off before this call but belongs to the interface expression, so it
    // goes back before the expression is parsed.
    Cfg_PutBackToken(token, &cursor);
    CfgIfaceSet* set = Cfg_ParseIfaceRef(nullptr, -1, &cursor, ctx);
    if (set == nullptr) return 0;
    // Only the pointer is kept, so the text of the set has to outlive this record.
    record->rec.interfaces = set->text;
    for (CfgIfaceHeader* iface = Cfg_FirstIface(-1); iface; iface = Cfg_NextIface(iface, -1)) {
        if (!Cfg_IfaceSetHas(set, iface->index)) continue;
        // A pointer to anything but the global record means an earlier line claimed this
        // interface. If one line covers lan and a later one covers lan and wan, the later line
        // fails at lan. This relies on interfaces starting out with the address
        // Cfg_DefaultIgmpSettings returns.
        if (iface->igmpSettings != &s_global) {
            return Cfg_ErrorF(ctx, 1476, token, "Options for interface %s has allready been configured", iface->name);
        }
        iface->igmpSettings = record;
    }
    char* word = Cfg_NextToken(&cursor);
    // The interface expression alone is not enough; at least one more word must follow it.
    if (*word == '\0') return Cfg_Error(ctx, 1483, word, kEndOfLine);
    while (Ascii_IsBlank(*cursor)) ++cursor;
    if (Str_EqualNoCase(word, "OPTIONS") && *cursor == '{') {
        // Remembers where the section starts, so that the error can point there after
        // Cfg_NextBraced has been given the cursor.
        char* brace = cursor;
        char* block = Cfg_NextBraced(&cursor);
        if (block == nullptr) return Cfg_Error(ctx, 1491, brace, "Expected braced section");
        if (!ReadOptions(&record->rec, block, ctx)) return 0;
    }
    if (!Check(&record->rec, ctx)) return 0;
    // Until here line and disabled hold what was copied from the global record.
    record->line = ctx->line;
    record->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    return 1;
}

}  // namespace

// Gives out the address as an untyped pointer, so an interface can refer to the global record
// without knowing its type. ReadLine recognises an unclaimed interface by this same address.
void* Cfg_DefaultIgmpSettings() { return &s_global; }

// Begin must come before any line because it sets up the store that ReadLine allocates from.
// Phases without work here report success.
int32_t CfgSect_IgmpSettings(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        return VChunk_Init(&s_settings, sizeof(CfgIgmpSetting), 0)
                   ? 1
                   : Cfg_ErrorNoLine(ctx, 1288, "Out of memory allocating configuration data");
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        return ReadLine(phase, rest, token, ctx);
    case CfgPhase_Free:
        // Ends the life of the line records only; the global record has static storage and
        // remains.
        VChunk_Free(&s_settings);
        return 1;
    default:
        return 1;
    }
}

// Disabled lines are counted as well; valid indexes for Cfg_GetIgmpSetting run from 0 to one below
// this number.
uint32_t Cfg_GetIgmpSettingCount() { return s_settings.count; }

// Copies a record out by index. For an index without a record, or a null output pointer, it
// returns 0 and writes nothing.
int32_t Cfg_GetIgmpSetting(CfgOrigin* origin, CfgIgmpSettingRec* record, uint32_t index) {
    const CfgIgmpSetting* s = VChunk_At<CfgIgmpSetting>(s_settings, index);
    if (s == nullptr || origin == nullptr || record == nullptr) return 0;
    origin->disabled = s->disabled;
    origin->line = s->line;
    *record = s->rec;
    // A record has no interface text if its line failed before the interface set was known;
    // callers get an empty string instead of null.
    if (record->interfaces == nullptr) record->interfaces = "";
    return 1;
}
