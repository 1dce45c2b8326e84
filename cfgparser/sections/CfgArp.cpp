// ARP: "<type> <interface(s)> <address> [<hardware address>]" - static, published and
// dynamic ARP entries.
#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgNameSpace.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgIfaceSets.h"
#include "cfgparser/sections/CfgIfaceTable.h"
#include "cfgparser/sections/CfgSections.h"
#include "foundation/IdTable.h"
#include "foundation/IpAddress.h"
#include "foundation/StrNumber.h"

namespace {

// Reads ARP rows into a chunked store and exports them as text records. CfgSect_Arp passes active
// and REM rows to ReadLine, which takes the type first because it decides whether a set of
// interfaces or a single one follows, then the address and an optional hardware address.
// Cfg_GetArp turns an entry back into text. The store can be released ahead of the Free phase
// through Cfg_ReleaseArpEntries, so entries have to be read out before that call.
enum : uint32_t { kDynamic = 2, kStatic = 3, kPublish = 4, kXPublish = 5 };

// The type decides which of the two interface pointers is filled; the other is not assigned. Both
// point at objects this store does not free.
struct CfgArpEntry {
    uint32_t type;
    const CfgIfaceHeader* iface;  // dynamic and static
    const CfgIfaceSet* ifaces;    // publish and xpublish
    // Six zero bytes stand for no hardware address, and Cfg_GetArp then leaves the text empty.
    uint8_t mac[6];
    uint32_t address;
    char addressText[32];
    int32_t line;
    int32_t disabled;
};

// The keys must agree with the type constants above, since Cfg_GetArp looks up entry->type
// directly. The texts are all seven characters wide, hence the blank after STATIC.
constexpr IdTextTable kArpTypes{-1, {{0, "Reslvng"}, {1, "Unknown"}, {2, "Dynamic"}, {3, "STATIC "},
                                     {4, "PUBLISH"}, {5, "XPUBLSH"}}};

VChunk s_entries;
constexpr uint32_t kEntriesPerChunk = 512;  // about 40 KiB

// True when word is a beginning of keyword, in any case, with at least `least` characters. For
// PUBLISH with 3, "pub" passes, "pu" is too short and "pubx" differs. The length test comes first,
// so a word longer than the keyword fails.
bool Abbreviates(const char* word, const char* keyword, size_t least) {
    size_t n = std::strlen(word);
    return n >= least && n <= std::strlen(keyword) && Str_CompareNoCaseN(word, keyword, n) == 0;
}

// Returns 0 for an unknown word, which ReadLine reports. ADD must be written out, while the other
// words may be shortened.
uint32_t TypeOf(const char* word) {
    if (Str_EqualNoCase(word, "ADD") || Abbreviates(word, "NORMAL", 4) || Abbreviates(word, "DYNAMIC", 3)) {
        return kDynamic;
    }
    if (Abbreviates(word, "STATIC", 4)) return kStatic;
    if (Abbreviates(word, "PUBLISH", 3)) return kPublish;
    // Two spellings are needed: "XPUBL" begins both, but "XPUBLS" begins only the second.
    if (Abbreviates(word, "XPUBLISH", 4) || Abbreviates(word, "XPUBLSH", 4)) return kXPublish;
    return 0;
}

int32_t ReadLine(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    auto* entry = static_cast<CfgArpEntry*>(VChunk_Alloc(&s_entries));
    if (entry == nullptr) return Cfg_ErrorNoLine(ctx, 240, "Out of memory allocating configuration data");
    entry->type = TypeOf(token);
    if (entry->type == 0) return Cfg_Error(ctx, 253, token, "Unknown ARP type");
    char* cursor = rest;
    if (entry->type == kPublish || entry->type == kXPublish) {
        // Published entries may name several interfaces, so they take a set. A null result ends
        // the row without a further error from here.
        entry->ifaces = Cfg_ParseIfaceRef(nullptr, CfgIfaceKind_Core | CfgIfaceKind_Vlan, &cursor, ctx);
        if (entry->ifaces == nullptr) return 0;
    } else {
        char* name = Cfg_NextToken(&cursor);
        if (*name == '\0') return Cfg_Error(ctx, 260, name, "Unexpected end of line");
        entry->iface = Cfg_FindIface(name, -1);
        if (entry->iface == nullptr) return Cfg_Error(ctx, 260, name, "Unknown interface name");
        // A tunnel is found by name like other interfaces, so it has to be refused by its kind.
        if (entry->iface->kind == CfgIfaceKind_Tunnel) {
            return Cfg_Error(ctx, 263, name, "Expected ARP capable interface (not VPN)");
        }
    }
    char* address = Cfg_NextToken(&cursor);
    if (*address == '\0') return Cfg_Error(ctx, 267, address, "Unexpected end of line");
    const char* end = nullptr;
    if (!Ip_ParseAddress(&entry->address, address, &end, Cfg_ResolveAddrName) || *end != '\0') {
        return Cfg_Error(ctx, 267, address, "Expected IP address");
    }
    // Keeps the word as written, so an address given by name is exported by that name.
    Str_CopyN(entry->addressText, sizeof entry->addressText, address, 31);
    char* mac = Cfg_NextToken(&cursor);
    // The hardware address may be left out for each of the types; a word that is present has to
    // parse.
    if (*mac && !Mac_Parse(entry->mac, mac, &end)) {
        return Cfg_Error(ctx, 276, mac, "Expected hexadecimal ethernet address separated by hyphens (-)");
    }
    entry->line = ctx->line;
    entry->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    return 1;
}

}  // namespace

int32_t CfgSect_Arp(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        // A store that cannot be set up shows at the first entry (S240). Entries in chunks of
        // many pages: they go back before the clean-up (Cfg_ReleaseArpEntries), and the model
        // entries that take their place then fill whole pages, not holes between the chunks of
        // the sets and values that stay.
        VChunk_Init(&s_entries, sizeof(CfgArpEntry), kEntriesPerChunk);
        return 1;
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        return ReadLine(phase, rest, token, ctx);
    case CfgPhase_Free:
        Cfg_ReleaseArpEntries();
        return 1;
    default:
        return 1;
    }
}

// Called early to give the memory back and again from the Free phase, so it has to stay harmless
// on a store that is already released.
void Cfg_ReleaseArpEntries() {
    VChunk_Free(&s_entries);
    // Signalled after the chunks have gone back, not before.
    Cfg_StoresReleased();
}

uint32_t Cfg_GetArpCount() { return s_entries.count; }

int32_t Cfg_GetArp(CfgOrigin* origin, CfgArpRec* record, uint32_t index) {
    const CfgArpEntry* entry = VChunk_At<CfgArpEntry>(s_entries, index);
    if (entry == nullptr || origin == nullptr || record == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(record, 0, sizeof *record);
    origin->disabled = entry->disabled;
    origin->line = entry->line;
    Str_CopyN(record->address, sizeof record->address, entry->addressText, 31);
    // Must split the types the same way ReadLine does, since only the matching pointer was filled.
    if (entry->type == kPublish || entry->type == kXPublish) {
        if (entry->ifaces && entry->ifaces->text) Str_CopyN(record->iface, sizeof record->iface, entry->ifaces->text, 31);
    } else if (entry->iface) {
        Str_CopyN(record->iface, sizeof record->iface, entry->iface->name, 31);
    }
    Str_CopyN(record->type, sizeof record->type, IdTable_GetText(kArpTypes, int32_t(entry->type), "UNKNOWN"), 31);
    static const uint8_t kZero[6] = {};
    // The memcmp against zeros tells a row without a hardware address from one that has it.
    if (std::memcmp(entry->mac, kZero, 6) != 0) Str_CopyN(record->mac, sizeof record->mac, Mac_ToTextTemp(entry->mac), 31);
    return 1;
}
