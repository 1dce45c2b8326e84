/*
 * Collects the conversion's messages in one list per kind until FlushCfgMessages empties them into
 * XML comments and passes each one to the sink, if there is one. Every way of adding ends in
 * Append, which also remembers the texts filed since the last flush. The item being written is
 * kept beside the lists, so that code without access to it can still name it. All of this state is
 * process-wide and has no lock.
 */
#include "cfgmodel/CfgMessages.h"

#include <unordered_set>

#include "cfgmodel/CFWCfgItem.h"
#include "cfgmodel/CFWCfgSect.h"
#include "cfgmodel/CfgXml.h"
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
    std::unordered_set<CString> filed;  // texts of the list, for the once-only kinds
};

MessageList* Lists()
{
    // Built on first use, so a message may be filed even while other globals are still being
    // constructed.
    static MessageList lists[CFGMSG_KIND_COUNT];
    return lists;
}

ICfgMessageSink* g_sink = nullptr;
const CFWCfgItem* g_writingItem = nullptr;

void Append(CfgMessageKind kind, const CString& text, bool once)
{
    if (kind < 0 || kind >= CFGMSG_KIND_COUNT)
        return;
    MessageList& list = Lists()[kind];
    // The text is remembered for plain messages too: a once-only call after a plain one with the
    // same text adds nothing, while two plain calls list it twice.
    bool isNew = list.filed.insert(text).second;
    if (once && !isNew)
        return;
    list.texts.Add(text);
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
    AddCfgMessage(kind, GetCfgItemName(entry) + ": " + CString(reason));
}

CString GetCfgItemName(const CFWCfgItem* entry)
{
    if (!entry)
        return CString("<unnamed>");
    CString name = entry->GetName();
    if (!name.IsEmpty())
        return name;
    CFWCfgSect* section = entry->GetSection();
    // -1 also stands for an entry that has no section.
    long position = section ? section->IndexOfItem(entry) : -1;
    CString label;
    label.Format("cfgitem (position: %ld)", position);
    return label;
}

void SetCfgMessageSink(ICfgMessageSink* sink)
{
    g_sink = sink;
}

CString FlushCfgMessages()
{
    CString result;
    for (int k = 0; k < CFGMSG_KIND_COUNT; ++k) {
        CfgMessageKind kind = static_cast<CfgMessageKind>(k);
        MessageList& list = Lists()[kind];
        CStringArray messages;
        // The list is copied and emptied before the sink runs, so a message the sink files under
        // this kind waits for the next flush instead of changing the list being walked.
        messages.Copy(list.texts);
        list.texts.RemoveAll();
        list.filed.clear();
        for (INT_PTR i = 0; i < messages.GetSize(); ++i) {
            const CString& message = messages[i];
            if (g_sink)
                g_sink->OnConvertMessage(SheetText(kind, message));
            // The sheet gets the text as filed; the comment only what a comment may hold.
            result += kKindTexts[kind].xmlPrefix;
            result += XmlCommentText(message);
            result += " -->\r\n";
        }
    }
    return result;
}

CfgWritingItemScope::CfgWritingItemScope(const CFWCfgItem* entry) : m_previous(g_writingItem)
{
    g_writingItem = entry;
}

CfgWritingItemScope::~CfgWritingItemScope()
{
    // Scopes nest: the outer item is current again once an inner one has been written.
    g_writingItem = m_previous;
}

const CFWCfgItem* GetCfgWritingItem()
{
    return g_writingItem;
}
