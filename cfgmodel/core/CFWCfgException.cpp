/*
 * Builds the text of a configuration error, throws it on the heap and settles it in the catch
 * block. The throw helpers format the message first, and the exception's constructor then hands
 * itself to its target, so the error is on record before the stack unwinds. The handlers end the
 * journey for a duplicate name and pass other codes outwards.
 */
#include "cfgmodel/core/CFWCfgException.h"

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/LoadStringFormat.h"

CFWCfgItemException::CFWCfgItemException(uint32_t code, CFWCfgItem* target, const CString& text,
                                         CFWCfgItem* other)
    : m_target(target), m_code(code), m_text(text), m_other(other)
{
    // Runs after the initializers because SetPendingError reads the code, text and other entry
    // from this object. Name checks pass a null target, which leaves nothing recorded.
    if (m_target)
        m_target->SetPendingError(this);
}

CFWCfgItemException::~CFWCfgItemException() = default;

CFWCfgSubSectException::CFWCfgSubSectException(uint32_t code, CFWCfgSect* target, const CString& text,
                                               CFWCfgSect* other)
    : m_target(target), m_code(code), m_text(text), m_other(other)
{
    if (m_target)
        m_target->SetSubSectError(this);
}

CFWCfgSubSectException::~CFWCfgSubSectException() = default;

CString FormatCfgErrorMessage(uint32_t code, const char* reason)
{
    CString message = LoadStringFormat(IDS_CFG_ERROR_PREFIX);
    if (reason)
        message += reason;
    message += "\r\n";
    switch (code) {
    case CFGERR_MESSAGE:
        // Replaces the prefix built above: reason "abc" gives just "abc", while a null or empty
        // one gives the internal error text.
        message = (reason && *reason) ? CString(reason) : LoadStringFormat(IDS_CFG_INTERNAL_ERROR);
        break;
    case CFGERR_INTERNAL:
        message += LoadStringFormat(IDS_CFG_INTERNAL_ERROR);
        break;
    case CFGERR_DUPLICATE_NAME:
        message += LoadStringFormat(IDS_CFG_NAME_IN_USE);
        break;
    // An unlisted code keeps the prefix, reason and line break.
    default:
        break;
    }
    return message;
}

void ThrowCfgItemError(uint32_t code, CFWCfgItem* entry, CFWCfgItem* other, const char* reason)
{
    throw new CFWCfgItemException(code, entry, FormatCfgErrorMessage(code, reason), other);
}

void ThrowCfgSubSectError(uint32_t code, CFWCfgSect* subSect, CFWCfgSect* other, const char* reason)
{
    throw new CFWCfgSubSectException(code, subSect, FormatCfgErrorMessage(code, reason), other);
}

void HandleCfgItemException(CFWCfgItemException* exception)
{
    if (!exception)
        return;
    if (exception->m_code != CFGERR_DUPLICATE_NAME)
        throw exception;
    // The entry copies the values, so they outlive the delete below.
    if (exception->m_target && exception->m_other)
        exception->m_target->SetPendingError(exception);
    delete exception;
}

void HandleCfgSubSectException(CFWCfgSubSectException* exception)
{
    if (!exception)
        return;
    // Ownership moves to the outer catcher here too; only a duplicate name reaches the delete.
    if (exception->m_code != CFGERR_DUPLICATE_NAME)
        throw exception;
    if (exception->m_target && exception->m_other)
        exception->m_target->SetSubSectError(exception);
    delete exception;
}
