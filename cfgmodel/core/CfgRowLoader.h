// The loop every section loader runs over one accessor pair of the parser: one entry (or
// named sub-section) per record, the comment lines before each row, the present flag, and the
// comment lines after the last row. A row that fails ends the load with its line named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgException.h"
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

// What the load of one row answers: its entry, the named sub-section the row makes (its
// comment lines go to the sub-section; it takes no present flag and is no last row), a row
// left out on purpose (the load said why, or the row is not the section's), a row the load
// kept whole itself (comment lines included), or null: the row failed and the load ends.
class RowAnswer {
public:
    RowAnswer(CFWCfgItem* entry) : m_entry(entry) {}
    RowAnswer(CFWCfgSect* subSect) : m_subSect(subSect), m_done(subSect != nullptr) {}
    RowAnswer(std::nullptr_t) {}
    static RowAnswer LeftOut() { return Done(); }
    static RowAnswer KeptByLoad() { return Done(); }
    // The comment lines before `line` are the entry's, not those before the row's own line
    // (a list whose first member stands before its own line).
    RowAnswer& CommentsBefore(int32_t line)
    {
        m_commentLine = line;
        m_commentLineSet = true;
        return *this;
    }
    CFWCfgItem* Entry() const { return m_entry; }
    CFWCfgSect* SubSect() const { return m_subSect; }
    bool Failed() const { return !m_entry && !m_done; }
    int32_t CommentLine(int32_t rowLine) const { return m_commentLineSet ? m_commentLine : rowLine; }

private:
    static RowAnswer Done()
    {
        RowAnswer answer(nullptr);
        answer.m_done = true;
        return answer;
    }
    CFWCfgItem* m_entry = nullptr;
    CFWCfgSect* m_subSect = nullptr;
    bool m_done = false;
    bool m_commentLineSet = false;
    int32_t m_commentLine = 0;
};

// One accessor pair of the parser with the arguments it takes (a table, a database...) bound,
// and, for records that hold memory of the parser's (a member list), its release.
template <class Rec>
struct ParserRows {
    uint32_t count;
    std::function<int32_t(CfgOrigin*, Rec*, uint32_t)> get;
    // Called on every delivered record once its load has answered.
    std::function<void(Rec*)> release = {};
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

// The keep steps sections share. A name clash found by the checks stays the entry's pending
// error, and the entry is kept.
inline bool KeepCheckedRow(CFWCfgSect& section, CFWCfgItem* entry)
{
    try {
        section.ValidateItem(entry);
    } catch (CFWCfgItemException* e) {
        HandleCfgItemException(e);
    }
    return true;
}

// The same, but an entry equal to one held already (IsItemUnique) is deleted instead.
inline bool KeepUniqueRow(CFWCfgSect& section, CFWCfgItem* entry)
{
    if (!section.IsItemUnique(entry)) {
        entry->DoDelete();
        return false;
    }
    return KeepCheckedRow(section, entry);
}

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
        RowAnswer answer(nullptr);
        if (rows.get(&origin, record.get(), i)) {
            // Released however the load ends (it may throw).
            struct Release {
                const ParserRows<Rec>& rows;
                Rec* record;
                ~Release()
                {
                    if (rows.release)
                        rows.release(record);
                }
            } release{rows, record.get()};
            answer = load(origin, *record);
        }
        if (answer.Failed()) {
            if (CFWCfg* document = section.GetDocument())
                document->SetFailedLine(static_cast<uint32_t>(origin.line));
            return false;
        }
        const int32_t commentLine = answer.CommentLine(origin.line);
        if (CFWCfgSect* subSect = answer.SubSect()) {
            commentIndex = section.AttachSubSectComments(subSect, commentLine, comment, commentIndex);
            continue;
        }
        CFWCfgItem* entry = answer.Entry();
        if (!entry)
            continue;
        commentIndex = section.AttachComments(entry, commentLine, comment, commentIndex);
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
