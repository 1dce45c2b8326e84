// Field checks shared by every entry's Validate: free text and object names (the checks of
// references are core/CfgRefChecks.h). They never throw; the message goes to the caller's
// error text.
#pragma once

#include "platform/CString.h"
#include "platform/WinTypes.h"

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

// The value is checked trimmed but never changed (it may be a password or a key). The
// limit is exclusive: 32 admits 31 characters. 1 valid; 0 with the message set.
int ValidateStringValue(const CString& value, const CString& label, int maxLength, CString& errorText,
                        int flags);

// Unless CFGNAME_NO_TRIM, the name is trimmed in place. 1 valid; 0 with the message set.
int ValidateObjectName(CString& name, const CString& label, int maxLength, CString& errorText, int flags);
