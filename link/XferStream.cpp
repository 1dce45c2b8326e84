/*
 * Keeps a registry of transfer streams under "kind;datasource;entry" and ties each stream's life
 * to its listeners. The first listener registers the stream, has the entry update its link and
 * opens the channel; when the last one leaves, the stream is unregistered and closed. A report
 * travels from Report, which stores it in the stream, through Notify to the listeners.
 * CXferDataStream adds the command session that does the work on the entry's link.
 */
#include "link/XferStream.h"

#include <algorithm>
#include <map>
#include <string>

namespace {

const char* const kKinds[] = {"CONSOLE_DATASTREAM",     "COMMAND_DATASTREAM",     "REALTIMELOG_DATASTREAM",
                              "STAT_DATASTREAM",        "TOLVEX_XFER_DATASTREAM", "DISK_XFER_DATASTREAM", ""};

// The map is allocated once and never destroyed, so a stream that goes during static destruction
// at exit can still look itself up.
std::map<std::string, CNamedDataStream*>& Map() {
    static auto* map = new std::map<std::string, CNamedDataStream*>;
    return *map;
}

}  // namespace

int GetStreamKindCount() {
    int n = 0;
    while (kKinds[n][0]) ++n;
    return n;
}

const char* GetStreamKindName(int index) { return index >= 0 && index < GetStreamKindCount() ? kKinds[index] : nullptr; }

CString Xfer_StreamKey(const char* kind, const CXferEntry* entry) {
    CString key;
    // A missing part stays empty but keeps its separators: without an entry the key is the kind
    // followed by ";;".
    key.Format("%s;%s;%s", kind ? kind : "", entry ? entry->GetDataSourceName().GetString() : "",
               entry ? entry->GetName().GetString() : "");
    return key;
}

CNamedDataStream::CNamedDataStream(CXferEntry* entry, const char* kind)
    : m_entry(entry), m_kind(kind ? kind : ""), m_key(Xfer_StreamKey(kind, entry)) {}

CNamedDataStream::~CNamedDataStream() {
    auto it = Map().find(m_key.Str());
    // Another stream may hold the same key, so only this stream's own registration is removed.
    if (it != Map().end() && it->second == this) Map().erase(it);
}

CNamedDataStream* CNamedDataStream::Find(const char* key) {
    auto it = Map().find(key ? key : "");
    return it == Map().end() ? nullptr : it->second;
}

bool CNamedDataStream::IsListener(const CXferStreamUser* user) const {
    return std::find(m_listeners.begin(), m_listeners.end(), user) != m_listeners.end();
}

// Only the step from no listener to one opens the channel; later listeners share it, and adding
// one twice changes nothing.
void CNamedDataStream::AddListener(CXferStreamUser* user) {
    if (!user || IsListener(user)) return;
    m_listeners.push_back(user);
    if (m_listeners.size() != 1) return;
    // Registered first, so the entry finds the stream and opens its link for the channel.
    Register();
    UpdateEntryLink();
    Open();
}

void CNamedDataStream::RemoveListener(CXferStreamUser* user) {
    auto it = std::find(m_listeners.begin(), m_listeners.end(), user);
    if (it == m_listeners.end()) return;
    m_listeners.erase(it);
    if (m_listeners.empty()) {
        auto found = Map().find(m_key.Str());
        // Unregistered before UpdateEntryLink below, so the entry no longer finds this stream when
        // it decides about its link.
        if (found != Map().end() && found->second == this) Map().erase(found);
        Close();
    }
    UpdateEntryLink();
}

// Answers 1 when this stream holds the key, also on a repeated call, and 0 when another stream has
// it, which is not replaced.
int CNamedDataStream::Register() {
    auto& map = Map();
    if (map.count(m_key.Str())) return map[m_key.Str()] == this ? 1 : 0;
    map[m_key.Str()] = this;
    return 1;
}

void CNamedDataStream::UpdateEntryLink() {
    if (m_entry) m_entry->UpdateLink(false);
}

void CNamedDataStream::Notify(int code, void* object) {
    // A listener may leave (and go) while it is told: each is checked before its turn.
    std::vector<CXferStreamUser*> copy = m_listeners;
    // A count and not a flag, because a listener can cause a further report while it is told. Only
    // the outermost call deletes, so nobody may touch the stream after Notify returns.
    ++m_notifying;
    for (CXferStreamUser* user : copy)
        if (IsListener(user)) user->OnStreamEvent(m_entry, code, object);
    if (--m_notifying == 0 && m_deleteWhenIdle) delete this;
}

void CNamedDataStream::DeleteWhenIdle() {
    if (m_notifying)
        m_deleteWhenIdle = true;
    else
        delete this;
}

int CXferProgressStream::Report(int code, int level, int value, const char* text) {
    // Stored before Notify, whose object is only the entry: listeners read the report from the
    // stream.
    m_text = text ? text : "";
    m_code = code;
    m_level = level;
    m_value = value;
    Notify(XFER_EVENT_REPORT, m_entry);
    return 1;
}

CXferDataStream::CXferDataStream(CXferEntry* entry) : CXferProgressStream(entry, kKind) {}

CXferDataStream::~CXferDataStream() { m_session.Reset(); }

// A new stream is not registered until its first listener is added, so a second Get before that
// makes another object. Resetting an existing one also clears the report its present listeners
// would read.
CXferDataStream* CXferDataStream::Get(CXferEntry* entry, bool* created) {
    auto* existing = dynamic_cast<CXferDataStream*>(Find(Xfer_StreamKey(kKind, entry)));
    if (created) *created = existing == nullptr;
    if (existing) {
        existing->ResetState();
        return existing;
    }
    return new CXferDataStream(entry);
}

void CXferDataStream::Open() {
    m_session.SetOwner(this);
    if (m_entry) m_session.Attach(&m_entry->GetLink());
    m_session.Open();
}

void CXferDataStream::Close() { m_session.Reset(); }

void CXferDataStream::ResetState() {
    m_session.Clear();
    m_text.Empty();
    m_code = 0;
    m_level = XFER_LEVEL_RESULT;
    m_value = 0;
}

int CXferDataStream::SendText(const char* text) {
    if (!m_session.IsOpen()) return 0;
    m_session.SendText(text, -1, 1);
    return 1;
}

void CXferDataStream::Stop() {
    m_session.Abort();
    // Copied because a listener may remove itself, or another, while the notices are posted.
    std::vector<CXferStreamUser*> copy = m_listeners;
    for (CXferStreamUser* user : copy)
        if (IsListener(user)) user->PostStopNotice(this);
}

int CXferDataStream::RevertKeys(const LinkKeyBlock* management, const LinkKeyBlock* ping) {
    Report(XFER_CODE_INFO, XFER_LEVEL_LOG, 0, "Saving default keys in the data source.");
    if (m_entry) m_entry->SaveKeyBlocks(management, ping);
    return 1;
}
