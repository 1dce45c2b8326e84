// Conversion messages: five lists filled while the model is loaded and written as 9.x XML,
// flushed at the end of every section as XML comments and to the wizard. Each thread has its
// own lists (and sink, journal and entry being written): what one thread files, only that
// thread sees and flushes.
#pragma once

#include <string>
#include <unordered_set>

#include "platform/CArray.h"
#include "platform/CString.h"

class CFWCfgItem;

enum CfgMessageKind {
    CFGMSG_ERROR,
    CFGMSG_WARNING,
    CFGMSG_INFO,
    CFGMSG_TODO,
    CFGMSG_IGNORED,
    CFGMSG_KIND_COUNT
};

// The list of one kind (plain texts without the kind prefix, in filing order).
const CStringArray& GetCfgMessages(CfgMessageKind kind);

// Appends the text. IGNORED texts are filed only once (exact comparison); the other
// kinds are always appended.
void AddCfgMessage(CfgMessageKind kind, const CString& text);
// Appends the text unless the list holds it already (for INFO texts reported once).
void AddCfgMessageOnce(CfgMessageKind kind, const CString& text);
// "%s: %s" of the entry's label and the reason.
void AddCfgItemMessage(CfgMessageKind kind, const CFWCfgItem* entry, const char* reason);

// The entry's name; for an unnamed one its own label (a route's 8.x line), else
// "cfgitem (position: %ld)"; "<unnamed>" without.
CString GetCfgItemName(const CFWCfgItem* entry);

// What the messages read of an entry. The helpers sit below the model's core and cannot read
// an entry themselves: the core installs its reader once (CFWCfgItem.cpp).
class ICfgEntryReader {
public:
    virtual ~ICfgEntryReader() = default;
    // The entry's name, empty for a nameless one.
    virtual CString NameOf(const CFWCfgItem* entry) const = 0;
    // How a nameless entry is named in messages, empty for its position.
    virtual CString UnnamedLabelOf(const CFWCfgItem* entry) const = 0;
    // Its place in its section, -1 outside one.
    virtual long PositionOf(const CFWCfgItem* entry) const = 0;
};
void SetCfgEntryReader(const ICfgEntryReader* reader);

// The wizard side of the flush: receives each message as "ERROR: %s" and so on. The
// application installs it on the window's thread while its main window is the wizard sheet;
// a flush on another thread never reaches it.
class ICfgMessageSink {
public:
    virtual ~ICfgMessageSink() = default;
    virtual void OnConvertMessage(const char* text) = 0;
};
void SetCfgMessageSink(ICfgMessageSink* sink);
ICfgMessageSink* GetCfgMessageSink();
// While it lives, the messages this thread hands over go to `sink` instead of the installed
// one: a write on a worker collects them, and the window's thread passes them on after it.
class CfgThreadMessageSinkScope {
public:
    explicit CfgThreadMessageSinkScope(ICfgMessageSink* sink);
    ~CfgThreadMessageSinkScope();
    CfgThreadMessageSinkScope(const CfgThreadMessageSinkScope&) = delete;
    CfgThreadMessageSinkScope& operator=(const CfgThreadMessageSinkScope&) = delete;

private:
    ICfgMessageSink* m_previous;
};

// Every pending message as an XML comment line, in the order ERROR, WARNING, INFO,
// TODO, IGNORED; each is handed to the sink as well. Empties the lists.
CString FlushCfgMessages();

// The lengths of the lists at one moment. The messages filed after it are handed to the sink
// and dropped by HandOverCfgMessagesSince; those filed before stay pending. An 8.x write hands
// over its own messages this way, so that they never reach the footer of a later XML write.
struct CfgMessageMark {
    INT_PTR counts[CFGMSG_KIND_COUNT] = {};
};
CfgMessageMark MarkCfgMessages();
void HandOverCfgMessagesSince(const CfgMessageMark& mark);
// The messages filed after the mark as FlushCfgMessages gives them (the sink gets each); those
// filed before stay pending.
CString FlushCfgMessagesSince(const CfgMessageMark& mark);

// This thread's pending messages, taken off it, for a write on another thread: a document
// loaded on the window's thread and written on a worker takes what its load left along.
struct CfgPendingMessages {
    CStringArray texts[CFGMSG_KIND_COUNT];
};
CfgPendingMessages TakeCfgMessages();
// Files them on this thread after the messages pending here, as they were filed.
void FileCfgMessages(const CfgPendingMessages& messages);

// Which entries the ERROR and WARNING texts filed while it lives name, so that a later check
// does not tell the same entry twice. A text names the entry its label opens ("<label>: ..."):
// a named entry by that name, an unnamed one ("cfgitem (position: n)", which many sections
// share) only when the text was filed for it (AddCfgItemMessage) or while it was written
// (CfgWritingItemScope). One journal at a time on a thread.
class CfgMessageJournal {
public:
    CfgMessageJournal();
    ~CfgMessageJournal();
    CfgMessageJournal(const CfgMessageJournal&) = delete;
    CfgMessageJournal& operator=(const CfgMessageJournal&) = delete;

    bool NamesEntry(const CFWCfgItem* entry) const;
    bool NamesLabel(const CString& label) const;
    // Called for every text filed: remembers what an ERROR or WARNING names.
    void Note(CfgMessageKind kind, const CString& text, const CFWCfgItem* about);

private:
    std::unordered_set<std::string> m_labels;
    std::unordered_set<const CFWCfgItem*> m_entries;
    CfgMessageJournal* m_previous;
};

// The entry being written: text escaped while it is in scope names it in warnings.
class CfgWritingItemScope {
public:
    explicit CfgWritingItemScope(const CFWCfgItem* entry);
    ~CfgWritingItemScope();
    CfgWritingItemScope(const CfgWritingItemScope&) = delete;
    CfgWritingItemScope& operator=(const CfgWritingItemScope&) = delete;

private:
    const CFWCfgItem* m_previous;
};
const CFWCfgItem* GetCfgWritingItem();
