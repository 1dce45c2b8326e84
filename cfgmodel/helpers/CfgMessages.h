// Conversion messages: five lists filled while the model is loaded and written as 9.x XML,
// flushed at the end of every section as XML comments and to the wizard. The lists (and the
// sink, the journal and the entry being written) are those of the conversion installed on the
// calling thread (CfgConversion.h); without one a message is refused, not filed.
#pragma once

#include <string>
#include <unordered_set>

#include "platform/CArray.h"
#include "platform/CString.h"

class CFWCfgItem;
class CfgConversion;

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

// The wizard side of the flush: receives each message as "ERROR: %s" and so on. It belongs to
// the conversion: the application sets the one of the wizard's conversion, and a step on a worker
// installs the conversion there with a sink that collects for the window's thread.
class ICfgMessageSink {
public:
    virtual ~ICfgMessageSink() = default;
    virtual void OnConvertMessage(const char* text) = 0;
};
void SetCfgMessageSink(ICfgMessageSink* sink);
ICfgMessageSink* GetCfgMessageSink();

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

// The messages pending at one moment, as texts: what a load left for the write that follows.
struct CfgPendingMessages {
    CStringArray texts[CFGMSG_KIND_COUNT];
};
CfgPendingMessages PendingCfgMessages();
// Drops unsaid what was filed after `before` was taken, and makes pending again, once, what was
// pending then and a footer took since: what a stopped write filed belongs to no text, and what
// the load filed before it reaches the next write of the document.
void DropCfgMessages(const CfgPendingMessages& before);
// Drops every pending message unsaid (a caller that read them itself).
void DropCfgMessages();

// The checks of a write that consult the journal; the texts filed outside them (a section's own
// write) are CFGCHECK_NONE's and not kept.
enum CfgCheck {
    CFGCHECK_NONE,
    CFGCHECK_NAME_IN_USE,   // a name used twice
    CFGCHECK_COUNT
};

// Which entries the ERROR and WARNING texts filed while it lives name, and which check filed
// them, so that a check does not tell the same entry twice and another check's message about an
// entry does not silence it. A text names the entry its label opens ("<label>: ..."): a named
// entry by that name, an unnamed one ("cfgitem (position: n)", which many sections share) only
// when the text was filed for it (AddCfgItemMessage) or while it was written
// (CfgWritingItemScope). One journal at a time in a conversion.
class CfgMessageJournal {
public:
    CfgMessageJournal();
    ~CfgMessageJournal();
    CfgMessageJournal(const CfgMessageJournal&) = delete;
    CfgMessageJournal& operator=(const CfgMessageJournal&) = delete;

    // While it lives, the texts filed are the check's.
    class Checking {
    public:
        Checking(CfgMessageJournal& journal, CfgCheck check);
        ~Checking();
        Checking(const Checking&) = delete;
        Checking& operator=(const Checking&) = delete;

    private:
        CfgMessageJournal& m_journal;
        CfgCheck m_previous;
    };

    bool NamesEntry(const CFWCfgItem* entry, CfgCheck check) const;
    bool NamesLabel(const CString& label, CfgCheck check) const;
    // Called for every text filed: remembers what an ERROR or WARNING of a check names.
    void Note(CfgMessageKind kind, const CString& text, const CFWCfgItem* about);

private:
    struct Named {
        std::unordered_set<std::string> labels;
        std::unordered_set<const CFWCfgItem*> entries;
    };
    Named m_named[CFGCHECK_COUNT];
    CfgCheck m_check = CFGCHECK_NONE;
    CfgConversion* m_conversion;
    CfgMessageJournal* m_previous = nullptr;
};

// The entry being written: text escaped while it is in scope names it in warnings.
class CfgWritingItemScope {
public:
    explicit CfgWritingItemScope(const CFWCfgItem* entry);
    ~CfgWritingItemScope();
    CfgWritingItemScope(const CfgWritingItemScope&) = delete;
    CfgWritingItemScope& operator=(const CfgWritingItemScope&) = delete;

private:
    CfgConversion* m_conversion;
    const CFWCfgItem* m_previous = nullptr;
};
const CFWCfgItem* GetCfgWritingItem();
