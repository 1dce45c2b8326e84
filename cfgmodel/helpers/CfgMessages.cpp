/*
 * Files conversion messages by kind and later hands them over as XML comments, as calls on a sink,
 * or both. The adding functions build a text and pass it to Append, which tells the journal first
 * and then the kind's list. Flushing goes through TakeMessages, given a mark to start from, a
 * string for the comments, or both. State is found through CfgConversion::ForUse when a function
 * is called; the entry reader alone is global. Journals and writing-item scopes swap a pointer in
 * the conversion and restore it, so nested ones must end in reverse order.
 */
#include "cfgmodel/helpers/CfgMessages.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

#include "cfgmodel/helpers/CfgConversion.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "foundation/Format.h"

namespace {

struct MessageKindText {
    const char* sheetPrefix;  // "ERROR: %s" without the "%s"
    const char* xmlPrefix;    // "<!-- ERROR: %s -->\r\n" up to the "%s"
};

// Rows stand in the order of CfgMessageKind, which indexes them; a new kind needs its row at the
// same place.
constexpr MessageKindText kKindTexts[CFGMSG_KIND_COUNT] = {
    {"ERROR: ", "<!-- ERROR: "},   {"WARNING: ", "<!-- WARNING: "}, {"INFO: ", "<!-- INFO: "},
    {"TODO: ", "<!-- TODO: "},     {"IGNORED: ", "<!-- IGNORED: "},
};

using MessageList = CfgConversion::MessageList;

// Installed once, before any entry exists, and only read afterwards.
const ICfgEntryReader* g_entryReader = nullptr;

CString EntryName(const CFWCfgItem* entry)
{
    return g_entryReader ? g_entryReader->NameOf(entry) : CString();
}

void Append(CfgMessageKind kind, const CString& text, bool once, const CFWCfgItem* about = nullptr)
{
    if (kind < 0 || kind >= CFGMSG_KIND_COUNT)
        return;
    CfgConversion* conversion = CfgConversion::ForUse("AddCfgMessage", text);
    if (!conversion)
        return;
    CfgConversion::State& state = conversion->Helpers();
    // The journal hears of the text before the duplicate test below, so a text refused as already
    // filed still names its entry for the running check.
    if (state.journal)
        state.journal->Note(kind, text, about ? about : state.writingItem);
    MessageList& list = state.lists[kind];
    // The set is brought up to date only here, so plain appends cost no hashing. With three
    // different plain texts in the list and filedCount 0, the loop inserts three; a new text then
    // makes the count 4, matching the list once it is added below.
    if (once) {
        for (; list.filedCount < list.texts.GetSize(); ++list.filedCount)
            list.filed.insert(list.texts[list.filedCount]);
        if (!list.filed.insert(text).second)
            return;
        ++list.filedCount;
    }
    list.texts.Add(text);
}

// The entry's label (see GetCfgItemName) appended to out.
void AppendCfgItemName(std::string& out, const CFWCfgItem* entry)
{
    if (!entry) {
        out += "<unnamed>";
        return;
    }
    CString name = EntryName(entry);
    if (name.IsEmpty() && g_entryReader)
        name = g_entryReader->UnnamedLabelOf(entry);
    if (!name.IsEmpty()) {
        out += name.View();
        return;
    }
    const long position = g_entryReader ? g_entryReader->PositionOf(entry) : -1;
    out += "cfgitem (position: ";
    out += DecimalDigits(position).View();
    out += ')';
}

const char* SheetText(CfgMessageKind kind, const CString& message)
{
    // The format ring keeps at most 4094 characters and cuts trailing line ends.
    return FormatTemp("%s%s", kKindTexts[kind].sheetPrefix, static_cast<const char*>(message));
}

}  // namespace

// The result refers to the live list, so later filing or flushing changes what the caller sees. A
// kind out of range, or a thread without a conversion, gets the shared empty list.
const CStringArray& GetCfgMessages(CfgMessageKind kind)
{
    static const CStringArray none;
    if (kind < 0 || kind >= CFGMSG_KIND_COUNT)
        return none;
    CfgConversion* conversion = CfgConversion::ForUse("GetCfgMessages");
    return conversion ? conversion->Helpers().lists[kind].texts : none;
}

void AddCfgMessage(CfgMessageKind kind, const CString& text)
{
    Append(kind, text, kind == CFGMSG_IGNORED);
}

void AddCfgMessageOnce(CfgMessageKind kind, const CString& text)
{
    Append(kind, text, true);
}

void AddCfgItemMessage(CfgMessageKind kind, const CFWCfgItem* entry, const char* reason)
{
    std::string text;
    AppendCfgItemName(text, entry);
    text += ": ";
    text += reason ? reason : "";
    // Passing the entry on lets the journal recognise it even when its label is a position that
    // other sections share.
    Append(kind, CString(std::move(text)), kind == CFGMSG_IGNORED, entry);
}

CString GetCfgItemName(const CFWCfgItem* entry)
{
    std::string name;
    AppendCfgItemName(name, entry);
    return CString(std::move(name));
}

void SetCfgEntryReader(const ICfgEntryReader* reader)
{
    g_entryReader = reader;
}

void SetCfgMessageSink(ICfgMessageSink* sink)
{
    if (CfgConversion* conversion = CfgConversion::ForUse("SetCfgMessageSink"))
        conversion->SetSink(sink);
}

ICfgMessageSink* GetCfgMessageSink()
{
    CfgConversion* conversion = CfgConversion::ForUse("GetCfgMessageSink");
    return conversion ? conversion->GetSink() : nullptr;
}

namespace {

// The texts of each list from its index in `from` on (all of them without `from`), handed to
// the sink and dropped; their XML comments appended to `xml` when it is given.
void TakeMessages(const INT_PTR* from, CString* xml)
{
    CfgConversion* conversion = CfgConversion::ForUse("FlushCfgMessages");
    if (!conversion)
        return;
    for (int k = 0; k < CFGMSG_KIND_COUNT; ++k) {
        CfgMessageKind kind = static_cast<CfgMessageKind>(k);
        MessageList& list = conversion->Helpers().lists[kind];
        // A list emptied since the mark can be shorter than the mark: with from[k] 5 and two texts
        // in the list, first becomes 2 and nothing is taken.
        const INT_PTR first = from ? std::clamp<INT_PTR>(from[k], 0, list.texts.GetSize()) : 0;
        // The texts are copied out and removed before the sink runs, so a message of this kind
        // that the sink files lands in the list and not in this walk.
        CStringArray messages;
        for (INT_PTR i = first; i < list.texts.GetSize(); ++i)
            messages.Add(list.texts[i]);
        list.texts.RemoveAt(first, list.texts.GetSize() - first);
        // The set may still hold removed texts, which would keep them from being filed again. A
        // count of 0 makes the next once-only filing rebuild it from the texts that stayed.
        list.filed.clear();
        list.filedCount = 0;
        for (INT_PTR i = 0; i < messages.GetSize(); ++i) {
            const CString& message = messages[i];
            if (ICfgMessageSink* sink = conversion->GetSink())
                sink->OnConvertMessage(SheetText(kind, message));
            if (!xml)
                continue;
            // The sheet gets the text as filed; the comment only what a comment may hold.
            *xml += kKindTexts[kind].xmlPrefix;
            *xml += XmlCommentText(message);
            *xml += " -->\r\n";
        }
    }
}

}  // namespace

CString FlushCfgMessages()
{
    CString result;
    TakeMessages(nullptr, &result);
    return result;
}

CfgMessageMark MarkCfgMessages()
{
    CfgMessageMark mark;
    if (CfgConversion* conversion = CfgConversion::ForUse("MarkCfgMessages")) {
        for (int k = 0; k < CFGMSG_KIND_COUNT; ++k)
            mark.counts[k] = conversion->Helpers().lists[k].texts.GetSize();
    }
    return mark;
}

void HandOverCfgMessagesSince(const CfgMessageMark& mark)
{
    TakeMessages(mark.counts, nullptr);
}

CString FlushCfgMessagesSince(const CfgMessageMark& mark)
{
    CString result;
    TakeMessages(mark.counts, &result);
    return result;
}

CfgPendingMessages PendingCfgMessages()
{
    CfgPendingMessages pending;
    if (CfgConversion* conversion = CfgConversion::ForUse("PendingCfgMessages")) {
        for (int k = 0; k < CFGMSG_KIND_COUNT; ++k)
            pending.texts[k].Copy(conversion->Helpers().lists[k].texts);
    }
    return pending;
}

void DropCfgMessages(const CfgPendingMessages& before)
{
    CfgConversion* conversion = CfgConversion::ForUse("DropCfgMessages");
    if (!conversion)
        return;
    for (int k = 0; k < CFGMSG_KIND_COUNT; ++k) {
        MessageList& list = conversion->Helpers().lists[k];
        // Replaces the whole list, whatever a flush took meanwhile: with A pending in `before`, A
        // then flushed and B filed, the list goes from B back to A.
        list.texts.Copy(before.texts[k]);
        list.filed.clear();
        list.filedCount = 0;
    }
}

void DropCfgMessages()
{
    DropCfgMessages(CfgPendingMessages());
}

// The conversion found here is kept, so the destructor restores the pointer in the same one even
// if another is installed on the thread by then; it must outlive the journal.
CfgMessageJournal::CfgMessageJournal() : m_conversion(CfgConversion::ForUse("CfgMessageJournal"))
{
    if (m_conversion) {
        m_previous = std::exchange(m_conversion->Helpers().journal, this);
    }
}

CfgMessageJournal::~CfgMessageJournal()
{
    if (m_conversion)
        m_conversion->Helpers().journal = m_previous;
}

CfgMessageJournal::Checking::Checking(CfgMessageJournal& journal, CfgCheck check)
    : m_journal(journal), m_previous(std::exchange(journal.m_check, check))
{
}

CfgMessageJournal::Checking::~Checking()
{
    m_journal.m_check = m_previous;
}

void CfgMessageJournal::Note(CfgMessageKind kind, const CString& text, const CFWCfgItem* about)
{
    if (m_check == CFGCHECK_NONE || (kind != CFGMSG_ERROR && kind != CFGMSG_WARNING))
        return;
    Named& named = m_named[m_check];
    const std::string_view view = text.View();
    // Names hold no colon: what stands before the first one is a label.
    const size_t colon = view.find(':');
    if (colon != std::string_view::npos && colon > 0)
        named.labels.emplace(view.substr(0, colon));
    // The entry may be just the one being written and not the one the text is about, so it is kept
    // only if the text opens with its label and a colon.
    if (about) {
        const CString label = GetCfgItemName(about);
        const std::string_view name = label.View();
        if (view.size() > name.size() && view.substr(0, name.size()) == name && view[name.size()] == ':')
            named.entries.insert(about);
    }
}

bool CfgMessageJournal::NamesLabel(const CString& label, CfgCheck check) const
{
    return !label.IsEmpty() && m_named[check].labels.count(std::string(label.View())) != 0;
}

bool CfgMessageJournal::NamesEntry(const CFWCfgItem* entry, CfgCheck check) const
{
    if (!entry)
        return false;
    if (m_named[check].entries.count(entry))
        return true;
    // Finds another entry of the same name too. A nameless entry gives an empty label, which
    // NamesLabel refuses, so it is found through the set of entries alone.
    return NamesLabel(EntryName(entry), check);
}

CfgWritingItemScope::CfgWritingItemScope(const CFWCfgItem* entry)
    : m_conversion(CfgConversion::ForUse("CfgWritingItemScope"))
{
    // A null entry clears the writing entry until the scope ends.
    if (m_conversion)
        m_previous = std::exchange(m_conversion->Helpers().writingItem, entry);
}

CfgWritingItemScope::~CfgWritingItemScope()
{
    if (m_conversion)
        m_conversion->Helpers().writingItem = m_previous;
}

const CFWCfgItem* GetCfgWritingItem()
{
    CfgConversion* conversion = CfgConversion::ForUse("GetCfgWritingItem");
    return conversion ? conversion->Helpers().writingItem : nullptr;
}
