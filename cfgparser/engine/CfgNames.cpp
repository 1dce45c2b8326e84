/*
 * Checks the names given to the parser's objects and reads address ranges from a line. A new name
 * must first have a valid form and then be unused in the shared name space, whose stores are asked
 * one after the other. Failures are recorded in the parse context through Cfg_Error, whose 0 goes
 * straight back to the caller.
 */
#include <algorithm>
#include <array>
#include <cstring>

#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgNameSpace.h"
#include "foundation/Ascii.h"
#include "foundation/Format.h"

namespace {

bool IsNameChar(char c) {
    return Ascii_IsAlpha(c) || Ascii_IsDigit(c) || c == '-' || c == '.' || c == '_';
}

}  // namespace

int32_t Cfg_CheckName(const char* name, CfgParseCtx* ctx) {
    char* at = const_cast<char*>(name);
    // An empty name fails here too, since its first character is the terminator.
    if (!Ascii_IsAlpha(name[0])) return Cfg_Error(ctx, 823, at, "Names have to begin with a letter");
    for (const char* p = name; *p; ++p) {
        if (!IsNameChar(*p)) {
            return Cfg_Error(ctx, 837, at, Str_FormatTemp("Invalid character '%c' in name", *p));
        }
    }
    // A reserved word only brings a warning; the name still passes.
    if (Cfg_IsReservedWord(name)) {
        Cfg_Warn(ctx, 841, Str_FormatTemp("'%s' is a reserved word", name));
    }
    return 1;
}

int32_t Cfg_CheckNewName(const char* name, const char*, CfgParseCtx* ctx) {
    if (!Cfg_CheckName(name, ctx)) return 0;
    const char* owner = Cfg_FindNameOwner(name);
    if (owner == nullptr) return 1;
    return Cfg_Error(ctx, 880, const_cast<char*>(name),
                     Str_FormatTemp("Name collides with previously defined %s name", owner));
}

const char* Cfg_FindNameOwner(const char* name) {
    using Owner = const char* (*)(const char*);
    static const Owner owners[] = {Cfg_NetObjectNameOwner, Cfg_IfaceNameOwner,
                                   Cfg_IfaceGroupNameOwner, Cfg_ServiceNameOwner,
                                   Cfg_LogReceiverNameOwner};
    for (Owner owner : owners) {
        if (const char* kind = owner(name)) return kind;
    }
    return nullptr;
}

int32_t Cfg_NextAddrRange(char** cursor, IpRange* range) {
    if (cursor == nullptr || *cursor == nullptr || range == nullptr) return 0;
    // The end of the range is kept apart from the cursor, so a failed parse leaves the cursor
    // where it was.
    const char* end = *cursor;
    if (!Ip_ParseRange(range, *cursor, &end, Cfg_ResolveAddrName)) return 0;
    *cursor += end - *cursor;
    return 1;
}
