/*
 * Keeps the parser's global state: the version number, the on/off table of modules, and the
 * SETTINGS lines with unknown names. Such a line is stored as two texts in one byte buffer plus a
 * record of their offsets, so reading it back takes both the record store and the buffer.
 * Cfg_InitStores must succeed before lines are added, and Cfg_FreeStores ends the life of all of
 * them, while version and module flags outlast both.
 */
#include "cfgparser/engine/CfgTarget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cfgparser/CfgParser.h"
#include "cfgparser/sections/CfgIfaceStore.h"
#include "foundation/StrNumber.h"

namespace {

constexpr int32_t kSettingsTextInitial = 1024;

uint32_t s_version = 8000000;

struct CfgModuleFlag {
    const char* name;
    int32_t enabled;
};

// Every module starts switched off until Cfg_SetModule sets it. Names are matched without regard
// to case.
CfgModuleFlag s_modules[] = {
    {"HA", 0}, {"HA_RECONF_FAILOVER_TIME", 0}, {"IPSEC", 0}, {"VLAN", 0},
    {"LOCALFRAGREASS", 0}, {"SNMP", 0}, {"DHCP", 0}, {"DHCPRELAY", 0}, {"DHCPSERVER", 0},
    {"TIMESYNC", 0}, {"DNS", 0}, {"FTPALG", 0}, {"HTTPALG", 0}, {"H323ALG", 0},
    {"PIPES", 0}, {"USERAUTH", 0}, {"WEBAUTH", 0}, {"XAUTH", 0}, {"USERDB", 0},
    {"RADIUS", 0}, {"SSL", 0}, {"HTTPPOSTER", 0}, {"ROUTEFAILOVER", 0}, {"DYNROUTING", 0},
    {"PPP_SERVER", 0}, {"L2TP_SERVER", 0}, {"PPTP_SERVER", 0}, {"CFGMODE", 0},
    {"TRANSPARENCY", 0}, {"TCPSEQNOTRACKING", 0}, {"IXP", 0}, {"X86", 0}, {"IKEV2", 0},
    {"MULTICAST", 0}, {"ALARMCENTER", 0}, {"HWM", 0}, {"HWM_SENSORS", 0},
    {"DEEPINSPECTION", 0}, {"IDSUPDATES", 0}, {"BLACKLIST", 0}, {"PSEUDOREASS", 0},
    {"SMTPALG", 0}, {"AVSE", 0}, {"MPLS_PASSTHROUGH", 0}, {"MSS_SYNRELAY", 0},
    {"TFTPALG", 0}, {"SIPALG", 0}, {"POP3ALG", 0}, {"NIC_NITROX2", 0},
    {"IPSEC_HWACCEL_NITROX2", 0},
};
static_assert(sizeof s_modules / sizeof s_modules[0] == 50, "the module table has 50 rows");

VChunk s_unknownSettings;
CfgBuf s_settingsText;

CfgModuleFlag* FindModule(const char* name) {
    if (name == nullptr) return nullptr;
    for (CfgModuleFlag& row : s_modules) {
        if (Str_EqualNoCase(row.name, name)) return &row;
    }
    return nullptr;
}

}  // namespace

void Cfg_SetVersion(uint32_t version) { s_version = version; }

uint32_t Cfg_GetVersion() { return s_version; }

void Cfg_SetModule(const char* name, int32_t enabled) {
    CfgModuleFlag* row = FindModule(name);
    if (row == nullptr) {
        std::printf("Unknown param name \"%s\"\r\n", name ? name : "");
        return;
    }
    row->enabled = enabled;
}

// Gives 0 for an unknown or null name too, so a misspelt name looks like a module that is off.
int32_t Cfg_HasModule(const char* name) {
    const CfgModuleFlag* row = FindModule(name);
    return row ? row->enabled : 0;
}

// Null past the last row lets a caller count up from 0 until the names end.
const char* Cfg_ModuleName(uint32_t index) {
    return index < sizeof s_modules / sizeof s_modules[0] ? s_modules[index].name : nullptr;
}

int32_t Cfg_InitStores() {
    if (!VChunk_Init(&s_unknownSettings, sizeof(CfgUnknownSetting), 0)) return 0;
    if (!Cfg_InitIfaceStores()) return 0;
    // A buffer left from an earlier parse is kept and only emptied, so its old offsets no longer
    // hold.
    if (s_settingsText.data) {
        s_settingsText.length = 0;
    } else {
        s_settingsText.data = static_cast<char*>(std::malloc(kSettingsTextInitial));
        if (s_settingsText.data == nullptr) return 0;
        s_settingsText.capacity = kSettingsTextInitial;
        s_settingsText.length = 0;
    }
    return 1;
}

void Cfg_FreeStores() {
    std::free(s_settingsText.data);
    s_settingsText = {};
    Cfg_FreeIfaceStores();
    VChunk_Free(&s_unknownSettings);
}

// Neither text may be null. With an empty buffer, "Foo" and "1 2" get the offsets 0 and 4, and the
// length becomes 8. Offsets are kept because a growing buffer may move. The record comes last, so
// it never refers to a text that was not stored.
void Cfg_AddUnknownSetting(const char* name, const char* rest) {
    auto nameOffset = uint32_t(s_settingsText.length);
    if (!CfgBuf_Append(&s_settingsText, name, int32_t(std::strlen(name)) + 1)) return;
    auto textOffset = uint32_t(s_settingsText.length);
    if (!CfgBuf_Append(&s_settingsText, rest, int32_t(std::strlen(rest)) + 1)) return;
    auto* item = static_cast<CfgUnknownSetting*>(VChunk_Alloc(&s_unknownSettings));
    if (item == nullptr) return;
    item->nameOffset = nameOffset;
    item->textOffset = textOffset;
}

const VChunk* Cfg_UnknownSettings() { return &s_unknownSettings; }

const CfgBuf* Cfg_UnknownSettingsText() { return &s_settingsText; }
