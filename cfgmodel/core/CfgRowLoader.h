// The loop every section loader runs over one accessor pair of the parser: one entry per
// record, the comment lines before each row, the present flag, and the comment lines
// after the last row. A row that fails ends the load with its line named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgparser/CfgAccessors.h"
#include "foundation/SecretWipe.h"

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

// What the load of one row answers: its entry, a row left out on purpose (the load said why,
// or the row is not the section's), or null: the row failed and the load ends.
class RowAnswer {
public:
    RowAnswer(CFWCfgItem* entry) : m_entry(entry) {}
    static RowAnswer LeftOut()
    {
        RowAnswer answer(nullptr);
        answer.m_leftOut = true;
        return answer;
    }
    CFWCfgItem* Entry() const { return m_entry; }
    bool Failed() const { return !m_entry && !m_leftOut; }

private:
    CFWCfgItem* m_entry;
    bool m_leftOut = false;
};

// One accessor pair of the parser with the arguments it takes (a table, a database...) bound.
template <class Rec>
struct ParserRows {
    uint32_t count;
    std::function<int32_t(CfgOrigin*, Rec*, uint32_t)> get;
};

// How a section keeps what a row made, once its comment lines are attached.
struct RowKeeping {
    RowKeeping(std::function<bool(CFWCfgItem*)> keepEntry = {}, bool trailing = true,
               std::function<size_t(int)> limit = {})
        : keep(std::move(keepEntry)), trailingComments(trailing), trailingLimit(std::move(limit))
    {
    }
    // Whether the entry stays; one that does not was deleted by it (a duplicate, say).
    std::function<bool(CFWCfgItem*)> keep;
    // The comment lines after the last row go to it (a few sections leave them to the text).
    bool trailingComments;
    // How many of them, given the index past the rows' comments (all when empty).
    std::function<size_t(int)> trailingLimit;
};

// `load` makes and fills the entry of a record. A record the accessor cannot deliver, or a
// load that answers null, fails the section at the record's line.
template <class Rec, class Load>
bool LoadParserRows(CFWCfgSect& section, const ParserRows<Rec>& rows, Load load, const RowKeeping& keeping = {})
{
    static_assert(std::is_trivially_copyable_v<Rec>, "parser records are plain data");
    int commentIndex = 0;
    CString comment;
    CFWCfgItem* last = nullptr;
    section.ReserveItems(rows.count);
    // Some records are large (key texts, server lists): off the stack. They may hold secrets:
    // wiped when the load ends.
    auto record = std::make_unique<Rec>();
    struct Wipe {
        Rec* record;
        ~Wipe() { Secret_Wipe(record, sizeof(Rec)); }
    } wipe{record.get()};
    for (uint32_t i = 0; i < rows.count; ++i) {
        CfgOrigin origin{};
        std::memset(static_cast<void*>(record.get()), 0, sizeof(Rec));
        const RowAnswer answer = rows.get(&origin, record.get(), i) ? RowAnswer(load(origin, *record)) : RowAnswer(nullptr);
        if (answer.Failed()) {
            if (CFWCfg* document = section.GetDocument())
                document->SetFailedLine(static_cast<uint32_t>(origin.line));
            return false;
        }
        CFWCfgItem* entry = answer.Entry();
        if (!entry)
            continue;
        commentIndex = section.AttachComments(entry, origin.line, comment, commentIndex);
        if (keeping.keep && !keeping.keep(entry))
            continue;
        entry->SetPresent(1);
        last = entry;
    }
    if (keeping.trailingComments)
        section.AttachTrailingComments(last, commentIndex, keeping.trailingLimit ? keeping.trailingLimit(commentIndex) : SIZE_MAX);
    return true;
}

template <class Rec, class Load>
bool LoadParserRows(CFWCfgSect& section, uint32_t (*count)(), int32_t (*get)(CfgOrigin*, Rec*, uint32_t), Load load,
                    const RowKeeping& keeping = {})
{
    return LoadParserRows(section, ParserRows<Rec>{count(), get}, load, keeping);
}
