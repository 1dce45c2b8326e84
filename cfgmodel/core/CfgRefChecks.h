// The check of a reference every entry's Validate makes: the target is there and of the
// kind the role needs. It never throws; the message goes to the caller's error text.
#pragma once

#include "platform/CString.h"
#include "platform/WinTypes.h"

class CFWCfgObject;

// ValidateObjectRef flags.
enum : int {
    CFGREF_OPTIONAL = 0x1,
    CFGREF_SINGLE_HOST = 0x2,
    CFGREF_USER_AUTH_OK = 0x4,
    CFGREF_NETMASK = 0x8,
    CFGREF_NAMED = 0x10,
    CFGREF_NO_GROUPS = 0x20,
};

// The role and owner are string-table ids of the words the messages name. The error
// text is emptied first. 1 valid; 0 with the message set.
int ValidateObjectRef(const CFWCfgObject* object, UINT roleId, UINT ownerId, CString& errorText, int flags);
