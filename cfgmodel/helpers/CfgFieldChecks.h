// Field checks shared by every entry's Validate: free text, object names and
// references. They never throw; the message goes to the caller's error text.
#pragma once

#include "platform/CString.h"
#include "platform/WinTypes.h"

class CFWCfgObject;

// ValidateStringValue flags.
enum : int {
    CFGSTR_EMPTY_OK = 0x1,
    CFGSTR_BLANKS_OK = 0x2,
    CFGSTR_BACKSLASH_OK = 0x4,
    CFGSTR_QUOTE_OK = 0x8,
};

// ValidateObjectName flags.
enum : int {
    CFGNAME_EMPTY_OK = 0x1,
    CFGNAME_RESERVED_OK = 0x2,
    CFGNAME_NO_TRIM = 0x4,
    CFGNAME_BLANKS_OK = 0x8,
};

// ValidateObjectRef flags.
enum : int {
    CFGREF_OPTIONAL = 0x1,
    CFGREF_SINGLE_HOST = 0x2,
    CFGREF_USER_AUTH_OK = 0x4,
    CFGREF_NETMASK = 0x8,
    CFGREF_NAMED = 0x10,
    CFGREF_NO_GROUPS = 0x20,
};

// The value is checked trimmed but never changed (it may be a password or a key). The
// limit is exclusive: 32 admits 31 characters. 1 valid; 0 with the message set.
int ValidateStringValue(const CString& value, const CString& label, int maxLength, CString& errorText,
                        int flags);

// Unless CFGNAME_NO_TRIM, the name is trimmed in place. 1 valid; 0 with the message set.
int ValidateObjectName(CString& name, const CString& label, int maxLength, CString& errorText, int flags);

// The role and owner are string-table ids of the words the messages name. The error
// text is emptied first. 1 valid; 0 with the message set.
int ValidateObjectRef(const CFWCfgObject* object, UINT roleId, UINT ownerId, CString& errorText, int flags);
