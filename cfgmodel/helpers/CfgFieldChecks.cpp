/*
 * Checks free text and object names and words the refusal. Both validators trim first, unless told
 * not to for names, then share one test for presence and length, and go on to their own character
 * rules only when that test leaves the answer open. The first rule broken sets the error text and
 * ends the check; a valid value leaves that text as it was.
 */
#include "cfgmodel/helpers/CfgFieldChecks.h"

#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgparser/CfgAccessors.h"

namespace {

bool IsAsciiLetter(char c)
{
    // Plain ranges keep the answer independent of the locale; bytes above 127 fail whether char is
    // signed or not.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsNameCharacter(char c, bool blanksAllowed)
{
    // A tab passes in every case, unlike the blank.
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' || c == '.' || c == '_' || c == '\t' ||
           (blanksAllowed && c == ' ');
}

// The checks both start with: present unless empty is allowed, shorter than the limit.
// 1 valid and empty, 0 failed, -1 go on.
int CheckPresentAndShort(const CString& value, const CString& label, int maxLength, CString& errorText,
                         bool emptyAllowed, UINT requiredId, UINT tooLongId)
{
    if (value.IsEmpty()) {
        if (emptyAllowed)
            return 1;
        errorText = LoadStringFormat(requiredId, static_cast<const char*>(label));
        return 0;
    }
    if (value.GetLength() >= maxLength) {
        // The message names the longest length accepted: with a maxLength of 32, 32 characters
        // fail and the text says 31.
        errorText = LoadStringFormat(tooLongId, static_cast<const char*>(label), maxLength - 1);
        return 0;
    }
    return -1;
}

}  // namespace

int ValidateStringValue(const CString& value, const CString& label, int maxLength, CString& errorText,
                        int flags)
{
    CString trimmed = value;
    trimmed.Trim(" \t\r\n");
    int first = CheckPresentAndShort(trimmed, label, maxLength, errorText, (flags & CFGSTR_EMPTY_OK) != 0,
                                     IDS_CFG_VALUE_REQUIRED, IDS_CFG_VALUE_TOO_LONG);
    if (first >= 0)
        return first;
    // Each flag switches off one search. Only inner blanks count, as the outer ones are trimmed: "
    // ab " passes without CFGSTR_BLANKS_OK, "a b" does not.
    bool bad = (!(flags & CFGSTR_QUOTE_OK) && trimmed.Find('"') >= 0) ||
               (!(flags & CFGSTR_BACKSLASH_OK) && trimmed.Find('\\') >= 0) ||
               (!(flags & CFGSTR_BLANKS_OK) && trimmed.FindOneOf(" \t") >= 0);
    if (bad) {
        errorText = LoadStringFormat(IDS_CFG_VALUE_BAD_CHARS, static_cast<const char*>(label));
        return 0;
    }
    return 1;
}

int ValidateObjectName(CString& name, const CString& label, int maxLength, CString& errorText, int flags)
{
    if (!(flags & CFGNAME_NO_TRIM))
        name.Trim(" \t\r\n");
    int first = CheckPresentAndShort(name, label, maxLength, errorText, (flags & CFGNAME_EMPTY_OK) != 0,
                                     IDS_CFG_NAME_REQUIRED, IDS_CFG_NAME_TOO_LONG);
    if (first >= 0)
        return first;
    // The name has a first character here, since an empty one was answered above. An untrimmed
    // leading blank fails here, even with CFGNAME_BLANKS_OK.
    if (!IsAsciiLetter(name[0])) {
        errorText = LoadStringFormat(IDS_CFG_NAME_NOT_LETTER, static_cast<const char*>(name));
        return 0;
    }
    for (char c : name.View()) {
        if (!IsNameCharacter(c, (flags & CFGNAME_BLANKS_OK) != 0)) {
            errorText = LoadStringFormat(IDS_CFG_NAME_BAD_CHARS, static_cast<const char*>(name));
            return 0;
        }
    }
    if (!(flags & CFGNAME_RESERVED_OK) && Cfg_IsReservedWord(name)) {
        errorText = LoadStringFormat(IDS_CFG_NAME_RESERVED, static_cast<const char*>(name));
        return 0;
    }
    return 1;
}
