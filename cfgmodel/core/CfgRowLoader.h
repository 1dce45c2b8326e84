// The loop every section loader runs over one accessor pair of the parser: one entry per
// record, the comment lines before each row, the present flag, and the comment lines
// after the last row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgparser/CfgAccessors.h"

// A fixed-size text field of a parser record, read within its size (it may fill the field
// without a terminating zero).
template <size_t N>
CString FieldText(const char (&field)[N])
{
    return CString(field, static_cast<int>(strnlen(field, N)));
}

// The same field as a terminated text on the stack, for lookups and keyword tests that keep
// nothing: no string is made per row.
template <size_t N>
class FieldChars {
public:
    explicit FieldChars(const char (&field)[N])
    {
        const size_t length = strnlen(field, N);
        std::memcpy(m_text, field, length);
        m_text[length] = '\0';
    }
    operator const char*() const { return m_text; }

private:
    char m_text[N + 1];
};

// `load` makes and fills the entry of a record and answers it, or null to end the load
// with failure (as does a record the accessor cannot deliver).
template <class Rec, class Load>
bool LoadParserRows(CFWCfgSect& section, uint32_t (*count)(), int32_t (*get)(CfgOrigin*, Rec*, uint32_t), Load load)
{
    int commentIndex = 0;
    CString comment;
    CFWCfgItem* last = nullptr;
    section.ReserveItems(count());
    for (uint32_t i = 0; i < count(); ++i) {
        CfgOrigin origin{};
        Rec record{};
        if (!get(&origin, &record, i))
            return false;
        CFWCfgItem* entry = load(origin, record);
        if (!entry)
            return false;
        commentIndex = section.AttachComments(entry, origin.line, comment, commentIndex);
        entry->SetPresent(1);
        last = entry;
    }
    section.AttachTrailingComments(last, commentIndex);
    return true;
}
