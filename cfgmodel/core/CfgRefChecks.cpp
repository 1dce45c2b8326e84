#include "cfgmodel/core/CfgRefChecks.h"

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "foundation/Ascii.h"

int ValidateObjectRef(const CFWCfgObject* object, UINT roleId, UINT ownerId, CString& errorText, int flags)
{
    errorText.Empty();
    // The names are formatted only for a failure: every entry of a write passes here.
    auto fail = [&](UINT messageId) {
        const CString role = LoadStringFormat(roleId);
        const CString owner = LoadStringFormat(ownerId);
        errorText = LoadStringFormat(messageId, static_cast<const char*>(role), static_cast<const char*>(owner));
        return 0;
    };
    if (!object)
        return (flags & CFGREF_OPTIONAL) ? 1 : fail(IDS_CFG_REF_MISSING);
    if (flags & CFGREF_NAMED) {
        const char* name = object->GetNameSz();
        if (!name || !Ascii_IsAlpha(name[0]))
            return fail(IDS_CFG_REF_MISSING);
    }
    // Objects that are no addresses are neither single hosts nor netmasks and carry
    // no user groups.
    const auto* address = dynamic_cast<const CFWCfgItem*>(object);
    if ((flags & CFGREF_SINGLE_HOST) && !(address && address->IsSingleAddress()))
        return fail(IDS_CFG_REF_SINGLE_HOST);
    if ((flags & CFGREF_NETMASK) && !(address && address->IsNetmask()))
        return fail(IDS_CFG_REF_NETMASK);
    if ((flags & CFGREF_NO_GROUPS) && object->IsGroup())
        return fail(IDS_CFG_REF_NETMASK);
    if (!(flags & CFGREF_USER_AUTH_OK) && address && address->HasUserAuth())
        return fail(IDS_CFG_REF_USER_AUTH);
    return 1;
}
