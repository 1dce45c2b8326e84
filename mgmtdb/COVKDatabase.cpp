/*
 * Gives the four descriptive texts of a database one rule: a text is stored whole or refused.
 */
#include "mgmtdb/COVKDatabase.h"

#include <cstring>

namespace {

BOOL SetLimited(CSString& field, const char* text, int limit) {
    if (!text) text = "";
    // Looking one character past the limit is enough: a 63-character name passes, a 64-character
    // one fails before the field changes.
    if (strnlen(text, limit + 1) > static_cast<size_t>(limit)) return FALSE;
    field.SetText(text);
    return TRUE;
}

}  // namespace

BOOL COVKDatabase::SetDirectory(const char* path) { return SetLimited(m_directory, path, kOvkMaxDirectory); }
BOOL COVKDatabase::SetName(const char* name) { return SetLimited(m_name, name, kOvkMaxName); }
BOOL COVKDatabase::SetComments(const char* comments) { return SetLimited(m_comments, comments, kOvkMaxComments); }
BOOL COVKDatabase::SetExtraText(const char* text) { return SetLimited(m_extra, text, kOvkMaxComments); }
