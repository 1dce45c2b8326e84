// VLAN: "<name> <parent> <vlan-id> <address> <broadcast> [SLAVE_IP a] [SHARED_IP a] [PBR table]".
// Each line puts a VLAN interface on a core interface; the comment line just before it
// becomes its comment, and PBR names are resolved once the whole text is read.
#include <cstdlib>
#include <cstring>

#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgNameSpace.h"
#include "cfgparser/sections/CfgIfaceStore.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgRouteTables.h"
#include "cfgparser/sections/CfgSections.h"
#include "cfgparser/sections/CfgValueForms.h"
#include "foundation/StrNumber.h"

namespace {

constexpr const char* kEndOfLine = "Unexpected end of line";
constexpr size_t kCommentMax = 199;

// Carries the comment from the Comment phase to the next VLAN line. An empty string means there is
// none.
char s_comment[kCommentMax + 1];

// Collects the whole line in a local header and registers it at the end, so a line that fails part
// way adds no VLAN. The interface name is the line's first word and therefore arrives as `token`,
// not in `rest`.
int32_t ReadVlanLine(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    CfgIfaceHeader header{};
    header.logOptions = Cfg_DefaultLogOptions();
    if (!Cfg_CheckNewName(token, nullptr, ctx)) return 0;
    Str_CopyN(header.name, sizeof header.name, token, kCfgIfaceNameMax);

    char* cursor = rest;
    char* parentName = Cfg_NextToken(&cursor);
    if (*parentName == '\0') return Cfg_Error(ctx, 262, parentName, kEndOfLine);
    // The lookup is limited to core interfaces, so a VLAN cannot be the parent of another VLAN.
    // The cast depends on that kind filter: a found entry must really be a CfgCoreIface.
    auto* parent = reinterpret_cast<CfgCoreIface*>(Cfg_FindIface(parentName, CfgIfaceKind_Core));
    if (parent == nullptr) return Cfg_Error(ctx, 262, parentName, "Unknown interface name");

    char* idWord = Cfg_NextToken(&cursor);
    uint32_t id = 0;
    if (*idWord == '\0') return Cfg_Error(ctx, 271, idWord, kEndOfLine);
    // The range is tested in two steps with different messages: 70000 fails here as not 16-bit,
    // while 5000 passes here and fails the VLAN range test below.
    if (Str_ParseULong(&id, idWord, -1, nullptr, 10) == 0 || id > 0xFFFF) {
        return Cfg_Error(ctx, 271, idWord, "Expected numerical 16-bit value");
    }
    if (id >= kCfgVlanIds) return Cfg_Error(ctx, 276, idWord, "VLAN ID out of range (0-4095)");

    if (!cfgvalue::ReadAddress(ctx, &cursor, 280, &header.address, header.addressText)) return 0;
    if (!cfgvalue::ReadAddress(ctx, &cursor, 283, &header.broadcast, header.broadcastText)) return 0;
    for (char* word = Cfg_NextToken(&cursor); *word; word = Cfg_NextToken(&cursor)) {
        // SLAVE_IP and SHARED_IP exist only while HA is in use. Otherwise they fall through to the
        // last branch and end the line as unknown parameters.
        if (Cfg_HaInUse() && Str_EqualNoCase(word, "SLAVE_IP")) {
            if (!cfgvalue::ReadAddress(ctx, &cursor, 299, &header.slaveAddress, header.slaveAddressText)) return 0;
        } else if (Cfg_HaInUse() && Str_EqualNoCase(word, "SHARED_IP")) {
            if (!cfgvalue::ReadAddress(ctx, &cursor, 316, &header.sharedAddress, header.sharedAddressText)) return 0;
        } else if (Str_EqualNoCase(word, "PBR")) {
            char* table = Cfg_NextToken(&cursor);
            if (*table == '\0') return Cfg_Error(ctx, 321, table, kEndOfLine);
            // Only the name is kept for now, as the table may be defined further down in the text.
            // Finish turns it into a pointer.
            Str_CopyN(header.routingTableName, sizeof header.routingTableName, table, kCfgIfaceNameMax);
        } else {
            return Cfg_Error(ctx, 326, word, "Unknown VLAN parameter");
        }
    }

    header.line = ctx->line;
    header.disabled = phase == CfgPhase_RemLine ? 1 : 0;
    // The buffer is emptied once used, so the comment is not given to the following VLAN as well.
    // If the allocation fails, the VLAN is simply registered without a comment.
    if (s_comment[0]) {
        header.comment = static_cast<char*>(std::malloc(std::strlen(s_comment) + 1));
        if (header.comment) std::strcpy(header.comment, s_comment);
        s_comment[0] = '\0';
    }
    if (Cfg_AddVlan(&header, parent, id) == nullptr) {
        // After a failed registration the comment copy still belongs to this function and is
        // released here; after a successful one it is left to the VLAN store. A null comment is
        // fine for free.
        std::free(header.comment);
        return Cfg_ErrorF(ctx, 348, nullptr, "Could not register VLAN %s\r\n", header.name);
    }
    return 1;
}

// Needs the route tables to be complete, which is why it runs in the Finish phase. VLANs without a
// PBR name are skipped, "main" in any case means the main table, and the first name that cannot be
// resolved ends the loop with an error.
int32_t Finish(CfgParseCtx* ctx) {
    for (uint32_t i = 0; i < Cfg_VlanCount(); ++i) {
        CfgIfaceHeader& vlan = Cfg_VlanAt(i)->header;
        if (vlan.routingTableName[0] == '\0') continue;
        vlan.routingTable = Str_EqualNoCase(vlan.routingTableName, "main") ? Cfg_MainRouteTable()
                                                                           : Cfg_FindRouteTable(vlan.routingTableName);
        if (vlan.routingTable == nullptr) {
            // This error belongs to no line being read, so the displayed line is dropped, unless
            // an earlier error is already recorded and still needs it.
            if (!ctx->errorSet) ctx->display = nullptr;
            return Cfg_ErrorF(ctx, 94, nullptr, "Unknown routing table \"%s\" specified for VLAN \"%s\"",
                              vlan.routingTableName, vlan.name);
        }
    }
    return 1;
}

}  // namespace

int32_t CfgSect_Vlan(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_SectionStart:
        // Drops a comment left over from before the section, which would otherwise attach to its
        // first VLAN.
        s_comment[0] = '\0';
        return 1;
    case CfgPhase_Comment:
        // Each comment line replaces the one before, so of several in a row only the last reaches
        // the VLAN. A null `rest` clears the buffer, and longer text is cut to kCommentMax
        // characters.
        Str_CopyN(s_comment, sizeof s_comment, rest ? rest : "", kCommentMax);
        return 1;
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        return ReadVlanLine(phase, rest, token, ctx);
    case CfgPhase_Finish:
        return Finish(ctx);
    case CfgPhase_Free:
        Cfg_FreeVlans();
        return 1;
    default:
        return 1;
    }
}
