// A bad entry or a bad named sub-section carried out of a section parser. Both are
// thrown and caught by pointer; the handler that catches one deletes it.
#pragma once

#include <cstdint>

#include "platform/CString.h"

class CFWCfgItem;
class CFWCfgObject;
class CFWCfgSect;

// Codes of both exceptions.
enum : uint32_t {
    CFGERR_MESSAGE = 0,       // plain message
    CFGERR_INTERNAL = 1,      // internal error
    CFGERR_DUPLICATE_NAME = 2 // the name is already in use
};

class CFWCfgItemException {
public:
    // Records the error on the entry at once (its pending error).
    CFWCfgItemException(uint32_t code, CFWCfgItem* target, const CString& text, CFWCfgItem* other);
    virtual ~CFWCfgItemException();

    CFWCfgItem* m_target;
    uint32_t m_code;
    CString m_text;
    CFWCfgItem* m_other;
};

class CFWCfgSubSectException {
public:
    // Records the error on the named sub-section at once.
    CFWCfgSubSectException(uint32_t code, CFWCfgSect* target, const CString& text, CFWCfgSect* other);
    virtual ~CFWCfgSubSectException();

    CFWCfgSect* m_target;
    uint32_t m_code;
    CString m_text;
    CFWCfgSect* m_other;
};

// The error an entry or a named sub-section keeps after its exception was handled, so
// that the sheet and the XML writer can still report it.
struct CfgPendingError {
    uint32_t active = 0;
    uint32_t code = 0;
    CString text;
    CFWCfgObject* other = nullptr;

    void Record(uint32_t errorCode, const CString& errorText, CFWCfgObject* otherObject)
    {
        code = errorCode;
        text = errorText;
        other = otherObject;
        active = 1;
    }
    void Clear() { *this = CfgPendingError(); }
};

// "Error: " + reason + CR LF, then the text of the code.
CString FormatCfgErrorMessage(uint32_t code, const char* reason);

[[noreturn]] void ThrowCfgItemError(uint32_t code, CFWCfgItem* entry, CFWCfgItem* other, const char* reason);
[[noreturn]] void ThrowCfgSubSectError(uint32_t code, CFWCfgSect* subSect, CFWCfgSect* other,
                                       const char* reason);

// Catch-block bodies of the section parsers: a duplicate name stays recorded on its
// object and the exception is deleted; any other code is thrown on.
void HandleCfgItemException(CFWCfgItemException* exception);
void HandleCfgSubSectException(CFWCfgSubSectException* exception);
