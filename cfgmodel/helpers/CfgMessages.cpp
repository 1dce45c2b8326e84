#include "cfgmodel/helpers/CfgMessages.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "cfgmodel/helpers/CfgXml.h"
#include "foundation/Format.h"

namespace {

struct MessageKindText {
    const char* sheetPrefix;  // "ERROR: %s" without the "%s"
    const char* xmlPrefix;    // "<!-- ERROR: %s -->\r\n" up to the "%s"
};

constexpr MessageKindText kKindTexts[CFGMSG_KIND_COUNT] = {
    {"ERROR: ", "<!-- ERROR: "},   {"WARNING: ", "<!-- WARNING: "}, {"INFO: ", "<!-- INFO: "},
    {"TODO: ", "<!-- TODO: "},     {"IGNORED: ", "<!-- IGNORED: "},
};

struct MessageList {
    CStringArray texts;
    // The texts of the list for the once-only check, brought up to date when one is asked:
    // the first `filedCount` texts are in it.
    std::unordered_set<CString> filed;
    INT_PTR filedCount = 0;
};

// Every thread has its own lists, sink, journal and entry being written: a write files and
// flushes its messages on the thread it runs on, and no other thread ever sees them.
MessageList* Lists()
{
    thread_local MessageList lists[CFGMSG_KIND_COUNT];
    return lists;
}

thread_local ICfgMessageSink* t_sink = nullptr;
thread_local const CFWCfgItem* t_writingItem = nullptr;
thread_local CfgMessageJournal* t_journal = nullptr;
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
    if (t_journal)
        t_journal->Note(kind, text, about ? about : t_writingItem);
    MessageList& list = Lists()[kind];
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

const CStringArray& GetCfgMessages(CfgMessageKind kind)
{
    static const CStringArray none;
    if (kind < 0 || kind >= CFGMSG_KIND_COUNT)
        return none;
    return Lists()[kind].texts;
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
    t_sink = sink;
}

ICfgMessageSink* GetCfgMessageSink() { return t_sink; }

CfgThreadMessageSinkScope::CfgThreadMessageSinkScope(ICfgMessageSink* sink) : m_previous(t_sink) { t_sink = sink; }

CfgThreadMessageSinkScope::~CfgThreadMessageSinkScope() { t_sink = m_previous; }

namespace {

// The texts of each list from its index in `from` on (all of them without `from`), handed to
// the sink and dropped; their XML comments appended to `xml` when it is given.
void TakeMessages(const INT_PTR* from, CString* xml)
{
    for (int k = 0; k < CFGMSG_KIND_COUNT; ++k) {
        CfgMessageKind kind = static_cast<CfgMessageKind>(k);
        MessageList& list = Lists()[kind];
        const INT_PTR first = from ? std::clamp<INT_PTR>(from[k], 0, list.texts.GetSize()) : 0;
        CStringArray messages;
        for (INT_PTR i = first; i < list.texts.GetSize(); ++i)
            messages.Add(list.texts[i]);
        list.texts.RemoveAt(first, list.texts.GetSize() - first);
        list.filed.clear();
        list.filedCount = 0;
        for (INT_PTR i = 0; i < messages.GetSize(); ++i) {
            const CString& message = messages[i];
            if (ICfgMessageSink* sink = t_sink)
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
    for (int k = 0; k < CFGMSG_KIND_COUNT; ++k)
        mark.counts[k] = Lists()[k].texts.GetSize();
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

CfgPendingMessages TakeCfgMessages()
{
    CfgPendingMessages taken;
    for (int k = 0; k < CFGMSG_KIND_COUNT; ++k) {
        MessageList& list = Lists()[k];
        std::swap(taken.texts[k], list.texts);
        list.filed.clear();
        list.filedCount = 0;
    }
    return taken;
}

void FileCfgMessages(const CfgPendingMessages& messages)
{
    for (int k = 0; k < CFGMSG_KIND_COUNT; ++k)
        Lists()[k].texts.Append(messages.texts[k]);
}

CfgMessageJournal::CfgMessageJournal() : m_previous(t_journal)
{
    t_journal = this;
}

CfgMessageJournal::~CfgMessageJournal()
{
    t_journal = m_previous;
}

void CfgMessageJournal::Note(CfgMessageKind kind, const CString& text, const CFWCfgItem* about)
{
    if (kind != CFGMSG_ERROR && kind != CFGMSG_WARNING)
        return;
    const std::string_view view = text.View();
    // Names hold no colon: what stands before the first one is a label.
    const size_t colon = view.find(':');
    if (colon != std::string_view::npos && colon > 0)
        m_labels.emplace(view.substr(0, colon));
    if (about) {
        const CString label = GetCfgItemName(about);
        const std::string_view name = label.View();
        if (view.size() > name.size() && view.substr(0, name.size()) == name && view[name.size()] == ':')
            m_entries.insert(about);
    }
}

bool CfgMessageJournal::NamesLabel(const CString& label) const
{
    return !label.IsEmpty() && m_labels.count(std::string(label.View())) != 0;
}

bool CfgMessageJournal::NamesEntry(const CFWCfgItem* entry) const
{
    if (!entry)
        return false;
    if (m_entries.count(entry))
        return true;
    return NamesLabel(EntryName(entry));
}

CfgWritingItemScope::CfgWritingItemScope(const CFWCfgItem* entry) : m_previous(t_writingItem)
{
    t_writingItem = entry;
}

CfgWritingItemScope::~CfgWritingItemScope()
{
    t_writingItem = m_previous;
}

const CFWCfgItem* GetCfgWritingItem()
{
    return t_writingItem;
}
