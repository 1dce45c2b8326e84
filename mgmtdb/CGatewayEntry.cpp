/*
 * Keeps the state of one gateway, cluster or member: its address, keys, modules, version,
 * management link and ping credit. An address comes either fixed from the user or through the
 * resolver, and a change of it reconnects the link. Keys pass from hexadecimal text into two key
 * blocks, the management one is handed to the link, and the save methods write fields back into
 * the entry's database record. Clusters answer the module and up/down questions from their first
 * two members. Entries delete themselves through Release or Free, so they must live on the heap
 * and must not be touched after either call has deleted them.
 */
#include "mgmtdb/CGatewayEntry.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "foundation/Ascii.h"
#include "foundation/IpAddress.h"
#include "foundation/StrNumber.h"
#include "link/LinkLog.h"
#include "link/XferStream.h"
#include "link/crypto/CryptoUtil.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/COVKDBException.h"
#include "mgmtdb/COVKQuery.h"
#include "mgmtdb/GatewayPing.h"
#include "mgmtdb/GatewayResolver.h"

namespace {

// Not owned here: whoever installs the receiver keeps it alive until it is replaced. While it is
// null, Release does nothing.
IGatewayEntryEvents* g_events = nullptr;
// Counts up with each construction and is not taken back on deletion, so a new entry does not
// inherit the serial of a deleted one.
uint32_t g_nextSerial = 0;

// A row with bit 0 is a name that is recognised but has no stored bit, so SetModule refuses it
// while IsModuleName accepts it.
struct ModuleRow {
    const char* name;
    uint32_t bit;
};

// Table order is the order SetModules walks (VPN and HA first, handled apart).
const ModuleRow kModules[] = {
    {"VPN", MODULE_VPN},           {"HA", 0},
    {"USERAUTH", MODULE_USERAUTH}, {"WEBAUTH", MODULE_WEBAUTH},       {"XAUTH", MODULE_XAUTH},
    {"RADIUS", MODULE_RADIUS},     {"SWEBAUTH", MODULE_SWEBAUTH},     {"FTPALG", MODULE_FTPALG},
    {"HTTPALG", MODULE_HTTPALG},   {"H323ALG", MODULE_H323ALG},       {"DYNROUTING", MODULE_DYNROUTING},
    {"IXP", MODULE_IXP},           {"X86", MODULE_X86},               {"MULTICAST", MODULE_MULTICAST},
    {"IKEV2", MODULE_IKEV2},       {"HWM_SENSORS", MODULE_HWM_SENSORS}, {"SMTPALG", MODULE_SMTPALG},
    {"TFTPALG", MODULE_TFTPALG},   {"SIPALG", MODULE_SIPALG},         {"POP3ALG", MODULE_POP3ALG},
};

// Compares without regard to case or surrounding blanks. An empty or null name matches no row and
// gives null.
const ModuleRow* FindModule(const char* name) {
    CString n = name ? name : "";
    n.Trim();
    for (const auto& row : kModules)
        if (n.CompareNoCase(row.name) == 0) return &row;
    return nullptr;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Exactly 16 bytes from 32 hexadecimal digits.
bool ParseKey(const char* text, uint8_t out[16]) {
    // The length is checked first, so the loop can read 32 characters without meeting the end of
    // the text.
    if (!text || std::strlen(text) != 32) return false;
    for (int i = 0; i < 16; ++i) {
        int hi = HexValue(text[2 * i]), lo = HexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        // The first digit is the high half: "3F" gives 3 and 15, and 3 << 4 | 15 is 0x3F.
        out[i] = uint8_t(hi << 4 | lo);
    }
    return true;
}

void KeyHex(const uint8_t* key, uint16_t len, char* out, size_t size) {
    static const char kDigits[] = "0123456789ABCDEF";
    size_t n = 0;
    // Stops at 16 bytes, the size of a key, whatever the length field says. The test n + 2 < size
    // keeps one place for the terminator: a whole key needs 33 characters, and a smaller buffer
    // gets fewer whole bytes, not half of one.
    for (uint16_t i = 0; i < len && i < 16 && n + 2 < size; ++i) {
        out[n++] = kDigits[key[i] >> 4];
        out[n++] = kDigits[key[i] & 15];
    }
    if (size) out[n] = '\0';
}

// The version check of both text forms: 1 and the number when the text starts with digits.
int ParseVersionNumber(const char* text, uint32_t* number) {
    *number = 1;
    // Parsed into a local, so that a failed parse leaves the caller's number at 1 and not at a
    // partial value.
    uint32_t v = 0;
    if (!text || Str_ParseULong(&v, text, -1, nullptr, 10) <= 0) return 0;
    *number = v;
    return 1;
}

}  // namespace

// The previous receiver is handed back so that a caller can restore it later.
IGatewayEntryEvents* SetGatewayEntryEvents(IGatewayEntryEvents* events) {
    IGatewayEntryEvents* old = g_events;
    g_events = events;
    return old;
}

IGatewayEntryEvents* GetGatewayEntryEvents() { return g_events; }

CGatewayEntry::CGatewayEntry(const char* dataSourceName)
    : m_dataSourceName(dataSourceName ? dataSourceName : ""), m_serial(g_nextSerial++) {
    // The link keeps a way back to this entry, one reason why an entry can't be copied.
    m_link.SetEntry(this);
}

// The ping list and the resolver were given this pointer by AddToPingList and SetHostName, so both
// must drop it before the memory goes. The keys and the challenge are overwritten so that they
// don't stay behind in freed memory. Members are not deleted here; DeleteWithMembers sees to them
// first.
CGatewayEntry::~CGatewayEntry() {
    delete m_cfg;
    Ping_RemoveEntry(this);
    Resolver_Withdraw(this);
    Secret_Wipe(&m_mgmtKeys, sizeof m_mgmtKeys);
    Secret_Wipe(&m_pingKeys, sizeof m_pingKeys);
    Secret_Wipe(m_challenge, sizeof m_challenge);
}

void CGatewayEntry::SetCfgDocument(CCfgDocument* cfg) {
    // Setting the same document again must not delete it, or the entry would keep a dangling
    // pointer.
    if (cfg == m_cfg) return;
    delete m_cfg;
    m_cfg = cfg;
}

CCfgDocument* CGatewayEntry::TakeCfgDocument() {
    CCfgDocument* cfg = m_cfg;
    m_cfg = nullptr;
    return cfg;
}

CString CGatewayEntry::GetExtraAlgName(int i) const {
    return i >= 0 && size_t(i) < m_extraAlgs.size() ? m_extraAlgs[size_t(i)] : CString();
}

// Finds the given member by a search from the start, and answers null for the last one and for one
// not in the list. A loop that removes members must therefore fetch the next before it removes the
// current one.
CGatewayEntry* CGatewayEntry::GetNextMember(const CGatewayEntry* member) const {
    for (size_t i = 0; i < m_members.size(); ++i)
        if (m_members[i] == member) return i + 1 < m_members.size() ? m_members[i + 1] : nullptr;
    return nullptr;
}

// Null and duplicates are ignored. The member's own parent pointer is not set here; the caller
// does that with SetParentEntry, and DeleteWithMembers relies on it to take the member out of its
// parent again.
void CGatewayEntry::AddMember(CGatewayEntry* member) {
    if (!member || IsMember(member)) return;
    m_members.push_back(member);
}

bool CGatewayEntry::IsMember(const CGatewayEntry* member) const {
    for (const CGatewayEntry* m : m_members)
        if (m == member) return true;
    return false;
}

void CGatewayEntry::RemoveMember(CGatewayEntry* member) {
    for (auto it = m_members.begin(); it != m_members.end(); ++it)
        if (*it == member) {
            m_members.erase(it);
            return;
        }
}

CString CGatewayEntry::GetIPAddressText() const {
    // The address lies in memory with its first byte first, so reading it byte by byte gives the
    // right order on any machine.
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&m_address);
    CString text;
    text.Format("%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

void CGatewayEntry::SetIPAddressText(const char* text) {
    uint32_t parsed = 0;
    const char* end = nullptr;
    uint32_t address = 0;
    // Only a whole dotted address counts; anything else is no address.
    if (text && Ip_ParseAddress(&parsed, text, &end, nullptr) == 1 && end && *end == '\0') address = parsed;
    // A text that did not parse still takes effect: the address becomes 0 and counts as fixed,
    // which ends a pending name lookup.
    SetIPAddress(address);
}

void CGatewayEntry::SetIPAddress(uint32_t address) {
    // The same address is no reason to stop while it came from a host name: it must still become
    // fixed and the lookup must be withdrawn.
    if (address == m_address && m_addressFixed) return;
    m_address = address;
    m_addressFixed = true;
    Resolver_Withdraw(this);
    // A link that already aims at this address and port is left alone, so its connection is not
    // torn down for nothing.
    if (m_link.GetTargetAddress() != address || m_link.GetTargetPort() != Link_GatewayPort())
        m_link.Reconnect(&m_address, Link_GatewayPort());
}

// Takes the resolver's answer. Unlike SetIPAddress it leaves m_addressFixed alone, so the entry
// still counts as one found by its host name.
void CGatewayEntry::SetResolvedAddress(uint32_t address) {
    if (address == m_address) return;
    m_address = address;
    m_link.Reconnect(&m_address, Link_GatewayPort());
}

void CGatewayEntry::SetHostName(const char* name) {
    if (!name) name = "";
    // The name alone is not enough for the test: SetIPAddress leaves the old host name in place,
    // so after a fixed address the same name must be queued again.
    if (!m_addressFixed && m_hostName.CompareNoCase(name) == 0) return;
    m_hostName = name;
    // Without a name there is nothing to look up, so the last known address stays and becomes the
    // fixed one.
    if (m_hostName.IsEmpty()) {
        m_addressFixed = true;
        Resolver_Withdraw(this);
    } else {
        m_addressFixed = false;
        Resolver_Queue(this);
    }
}

// Splits the text at ';' and sets or clears the bits of the known modules by it. With
// "VPN;FTPALG;DNSALG" the VPN and FTPALG bits are set, the other listed modules are cleared, and
// DNSALG, which is not in the table, goes into m_extraAlgs. A text without VPN does not clear the
// VPN bit.
void CGatewayEntry::SetModules(const char* text) {
    CString stored = text ? text : "";
    stored.Trim();
    m_modulesText = stored;
    std::vector<CString> names;
    int start = 0;
    const int len = stored.GetLength();
    // Runs one step past the last character so that the last name, which has no ';' after it, is
    // stored too. The test i == len must come first, as it keeps stored[i] within the text.
    for (int i = 0; i <= len; ++i)
        if (i == len || stored[i] == ';') {
            CString name = stored.Mid(start, i - start);
            name.Trim();
            names.push_back(name);
            start = i + 1;
        }
    // Removes the first matching name and tells whether there was one. What is left in names
    // afterwards is unknown names and repeated ones.
    auto take = [&](const char* module) {
        for (auto it = names.begin(); it != names.end(); ++it)
            if (it->CompareNoCase(module) == 0) {
                names.erase(it);
                return true;
            }
        return false;
    };
    if (take("VPN")) m_moduleWord |= MODULE_VPN;
    // HA gets no stored bit; GetModules adds it by the entry's type.
    take("HA");
    for (const auto& row : kModules) {
        if (row.bit == MODULE_VPN || row.bit == 0) continue;
        if (take(row.name))
            m_moduleWord |= row.bit;
        else
            m_moduleWord &= ~row.bit;
    }
    std::vector<CString> extra;
    for (const CString& name : names) {
        // IsModuleName drops second mentions of known modules, which take left behind. The length
        // test drops a bare "ALG".
        if (name.GetLength() <= 3 || IsModuleName(name)) continue;
        if (name.Right(3).CompareNoCase("ALG") == 0) extra.push_back(name);
    }
    bool differs = extra.size() != m_extraAlgs.size();
    for (size_t i = 0; !differs && i < extra.size(); ++i) differs = extra[i] != m_extraAlgs[i];
    if (differs) m_extraAlgs = extra;
}

int CGatewayEntry::SetModule(const char* name, bool on) {
    const ModuleRow* row = FindModule(name);
    if (!row || row->bit == 0) return 0;
    // VPN can be set but not switched off: the value of on is not looked at, as in SetModules.
    if (row->bit == MODULE_VPN) {
        m_moduleWord |= MODULE_VPN;
        return 1;
    }
    if (on)
        m_moduleWord |= row->bit;
    else
        m_moduleWord &= ~row->bit;
    return 1;
}

// Answers 0 when the word stayed as it was, so a caller can tell whether there is a change to act
// on.
int CGatewayEntry::ChangeModuleBits(uint32_t bits, bool on) {
    if (on) {
        if (m_moduleWord & bits) return 0;
        m_moduleWord |= bits;
        return 1;
    }
    bool any = (m_moduleWord & bits) != 0;
    m_moduleWord &= ~bits;
    return any ? 1 : 0;
}

int CGatewayEntry::IsModuleName(const char* name) {
    // A ';' separates names in the module text, so a text that contains one is a list and not a
    // name.
    if (!name || std::strchr(name, ';')) return 0;
    return FindModule(name) ? 1 : 0;
}

// Computes the effective modules without storing them. A cluster has its own bits, HA, and what
// its first two members have in common; a single member counts by itself. For example, own bits
// 0x5 with members at 0x17 and 0x1F give 0x7 | 0x17 = 0x17: HTTPALG (0x8) is left out because just
// one member has it.
uint32_t CGatewayEntry::GetModules() const {
    if (m_entryType.CompareNoCase("CLUSTER") == 0) {
        uint32_t word = m_moduleWord | MODULE_HA;
        if (!m_members.empty()) {
            uint32_t joined = m_members[0]->GetModules();
            if (m_members.size() > 1) joined &= m_members[1]->GetModules();
            word |= joined;
        }
        return word;
    }
    if (m_entryType.CompareNoCase("CLUSTER_MEMBER") == 0) return m_moduleWord | MODULE_HA;
    if (m_entryType.CompareNoCase("NAMESPACE") == 0) return m_moduleWord | MODULE_NAMESPACE_ADDS;
    return m_moduleWord;
}

CString CGatewayEntry::GetCoreVersion() const {
    if (m_entryType.CompareNoCase("CLUSTER") != 0) return m_coreVersion;
    const CGatewayEntry* first = m_members.empty() ? nullptr : m_members[0];
    const CGatewayEntry* second = m_members.size() > 1 ? m_members[1] : nullptr;
    uint32_t a = first ? first->GetCoreVersionNumber() : 10000000;
    uint32_t b = second ? second->GetCoreVersionNumber() : 10000000;
    if (a < b) return second ? second->GetCoreVersion() : CString();
    return first ? first->GetCoreVersion() : CString();
}

void CGatewayEntry::SetCoreVersion(const char* text) {
    m_coreVersion = text ? text : "";
    m_coreVersion.Trim();
}

// Turns a dotted version into a number that can be compared, with 8000000 as the floor for short,
// unreadable or lower ones. "8.12.34" is split into 8, 12 and 34, joined with "00" to "81233400"
// without its dots, and read as a decimal number.
uint32_t CGatewayEntry::ParseCoreVersion(const char* text) {
    CString t = text ? text : "";
    t.Trim();
    if (t.GetLength() <= 6) return 8000000;
    // Just the first seven characters count, so whatever follows them has no influence on the
    // number.
    t = t.Left(7);
    if (Ascii_IsAlpha(t[0])) return 8000000;
    int firstDot = t.Find('.');
    CString a = firstDot < 0 ? t : t.Left(firstDot);
    CString b, c;
    if (firstDot >= 0) {
        int secondDot = t.Find('.', firstDot + 1);
        b = secondDot < 0 ? t.Mid(firstDot + 1) : t.Mid(firstDot + 1, secondDot - firstDot - 1);
        if (secondDot >= 0) c = t.Mid(secondDot + 1);
    }
    CString joined = a + b + c + "00";
    uint32_t v = 0;
    if (Str_ParseULong(&v, joined, -1, nullptr, 10) <= 0 || v < 8000000) return 8000000;
    return v;
}

int CGatewayEntry::SetDBConfigVersion(const char* text) { return ParseVersionNumber(text, &m_dbConfigVersion); }

int CGatewayEntry::SetFWConfigVersion(const char* text) { return ParseVersionNumber(text, &m_fwConfigVersion); }

bool GatewayKeys_FromText(const char* fwEncKey, const char* fwMacKey, const char* pingEncKey, const char* pingMacKey,
                          LinkKeyBlock* management, LinkKeyBlock* ping) {
    const char* texts[4] = {fwEncKey, fwMacKey, pingEncKey, pingMacKey};
    uint8_t keys[4][16];
    bool ok = true;
    // The keys are parsed into local storage first, and the blocks are filled after the fourth one
    // has succeeded, so a bad last key can't leave a mix of old and new keys.
    for (int i = 0; i < 4 && ok; ++i) ok = ParseKey(texts[i], keys[i]);
    if (ok) {
        *management = LinkKeyBlock{};
        *ping = LinkKeyBlock{};
        management->encKeyLen = management->macKeyLen = ping->encKeyLen = ping->macKeyLen = 16;
        std::memcpy(management->encKey, keys[0], 16);
        std::memcpy(management->macKey, keys[1], 16);
        std::memcpy(ping->encKey, keys[2], 16);
        std::memcpy(ping->macKey, keys[3], 16);
    }
    // Runs after success and failure alike, since keys parsed before a bad one are in the buffer
    // too.
    Secret_Wipe(keys, sizeof keys);
    return ok;
}

int CGatewayEntry::SetKeys(const char* fwEncKey, const char* fwMacKey, const char* pingEncKey, const char* pingMacKey) {
    const char* texts[4] = {fwEncKey, fwMacKey, pingEncKey, pingMacKey};
    // A missing key marks the entry as having no valid keys. A malformed one also answers 0, but
    // leaves the stored blocks and m_keysValid as they were.
    for (const char* t : texts)
        if (!t || !*t) {
            m_keysValid = false;
            return 0;
        }
    LinkKeyBlock mgmt{}, ping{};
    if (!GatewayKeys_FromText(fwEncKey, fwMacKey, pingEncKey, pingMacKey, &mgmt, &ping)) return 0;
    SetKeyBlocks(&mgmt, &ping);
    Secret_Wipe(&mgmt, sizeof mgmt);
    Secret_Wipe(&ping, sizeof ping);
    return 1;
}

// A null block keeps the one already stored. The link gets the management keys alone; the ping
// keys stay with the entry.
void CGatewayEntry::SetKeyBlocks(const LinkKeyBlock* management, const LinkKeyBlock* ping) {
    if (management) m_mgmtKeys = *management;
    if (ping) m_pingKeys = *ping;
    m_link.SetKeyBlock(&m_mgmtKeys);
    m_keysValid = true;
}

void CGatewayEntry::GetKeyText(int which, char* buffer, size_t size) const {
    if (!buffer || !size) return;
    // Keys 0 and 1 come from the management block and 2 and 3 from the ping block; even numbers
    // are the encryption key, odd ones the MAC key. So 2 is the ping encryption key.
    const LinkKeyBlock& block = which < 2 ? m_mgmtKeys : m_pingKeys;
    const uint8_t* key = which % 2 == 0 ? block.encKey : block.macKey;
    uint16_t len = which % 2 == 0 ? block.encKeyLen : block.macKeyLen;
    // A number out of range gives an empty text, because a length of 0 makes KeyHex write just the
    // terminator.
    if (which < 0 || which > 3) len = 0;
    KeyHex(key, len, buffer, size);
}

CString CGatewayEntry::GetKeysText() const {
    CString all;
    char text[65];
    for (int i = 0; i < 4; ++i) {
        GetKeyText(i, text, sizeof text);
        all += text;
    }
    Secret_Wipe(text, sizeof text);
    return all;
}

void CGatewayEntry::SetUserAuthHtmlRoot(const char* text) {
    // The comparison ignores case, so a root that differs in case alone is neither stored nor
    // announced.
    if (m_userAuthHtmlRoot.CompareNoCase(text ? text : "") == 0) return;
    m_userAuthHtmlRoot = text ? text : "";
    OnUserAuthHtmlRootChanged();
}

void CGatewayEntry::SetHttpAlgHtmlRoot(const char* text) {
    if (m_httpAlgHtmlRoot.CompareNoCase(text ? text : "") == 0) return;
    m_httpAlgHtmlRoot = text ? text : "";
    OnHttpAlgHtmlRootChanged();
}

// Brings the link in line with the streams registered for this entry. m_linkOpen says that the
// link is wanted, not that it is connected: it can stay true after the link has closed by itself,
// and that pair of states leads to the reopening below. With force the search for streams is
// skipped.
int CGatewayEntry::UpdateLink(bool force) {
    if (!force) {
        bool registered = false;
        for (int i = 0; i < GetStreamKindCount() && !registered; ++i)
            registered = CNamedDataStream::Find(Xfer_StreamKey(GetStreamKindName(i), this)) != nullptr;
        if (!registered) {
            m_linkOpen = false;
            // Also a link without a connection: between two reconnection attempts it would
            // still start the next.
            m_link.Close();
            return 1;
        }
    }
    if (!m_link.IsClosed() || m_linkOpen) {
        if (m_link.IsClosed() && m_linkOpen) {
            // The link gave up while streams still want it: open it again, with its channels.
            if (m_link.Open(&m_address, &m_mgmtKeys, Link_GatewayPort()))
                for (CChannel* c = m_link.GetFirstChannel(); c; c = m_link.GetNextChannel(c)) c->Open();
        }
        return 1;
    }
    // The flag is set after a successful opening, so after a failure the next call tries again.
    if (m_link.Open(&m_address, &m_mgmtKeys, Link_GatewayPort())) m_linkOpen = true;
    return 1;
}

void CGatewayEntry::AddToPingList() {
    // Clusters are left out because IsUp derives their state from their members, and folders and
    // the namespace root are not gateways.
    if (m_entryType.CompareNoCase("FIREWALL") == 0 || m_entryType.CompareNoCase("CLUSTER_MEMBER") == 0)
        Ping_AddEntry(this);
}

void CGatewayEntry::Release() {
    // Without an active sheet the entry is left untouched and still belongs to the caller; Free is
    // the way to delete it then.
    if (!g_events || !g_events->SheetIsActive()) return;
    // The receiver is told first, while the entry still has its document, members and parent.
    g_events->EntryReleased(this);
    SetCfgDocument(nullptr);
    DeleteWithMembers(&CGatewayEntry::Release);
}

void CGatewayEntry::Free() { DeleteWithMembers(&CGatewayEntry::Free); }

// Leaves the parent, hands every member to `each` and deletes the entry.
void CGatewayEntry::DeleteWithMembers(void (CGatewayEntry::*each)()) {
    // Must come before the deletion, or the parent's list would keep a pointer to a deleted entry.
    if (m_parentEntry && m_parentEntry->IsMember(this)) m_parentEntry->RemoveMember(this);
    std::vector<CGatewayEntry*> members;
    // The list is moved into a local one, so the loop does not depend on m_members while the
    // members delete themselves.
    members.swap(m_members);
    for (CGatewayEntry* m : members) {
        // Cleared so that the member does not try to take itself out of this entry's list. After
        // the call the member may be gone, so nothing may use it.
        m->m_parentEntry = nullptr;
        (m->*each)();
    }
    // Must stay the last statement, and callers must not use the entry after it.
    delete this;
}

// Writes the named fields of this entry's record; 1 when one was written.
int CGatewayEntry::WriteEntryFields(const char* const* names, const char* const* values, int count) {
    // The datasource is looked up by name on each call, so an entry whose datasource is no longer
    // listed gets 0 and not a stale pointer.
    CDataSource* ds = GetDataSourceList().Find(m_dataSourceName);
    if (!ds) return 0;
    COVKQuery query(ds);
    try {
        query.Open(m_dataSourceName, "FIREWALL", m_name, -1);
    } catch (COVKDBException* e) {
        LinkLog_Write("ERROR: Could not open database for entry: %s. (%.4095s)", m_name.GetString(), e->GetErrorMessage().GetString());
        // This exception arrives as a pointer, so the handler has to delete it; the other kind is
        // caught by reference and needs no deletion.
        delete e;
        return 0;
    } catch (const CException& e) {
        LinkLog_Write("ERROR: Could not open database for entry: %s. (%.4095s)", m_name.GetString(), e.GetErrorMessage().GetString());
        return 0;
    }
    int result = 0;
    try {
        char name[51] = {};
        // The query is given the addresses of these buffers, so the vectors must not be resized
        // after the binding.
        std::vector<std::vector<char>> buffers(size_t(count), std::vector<char>(65, '\0'));
        query.BindField("Name", name, sizeof name);
        for (int i = 0; i < count; ++i) query.BindField(names[i], buffers[size_t(i)].data(), 65);
        // A pattern with '*' or '?' in the entry's own name matches only that name.
        while (query.Fetch()) {
            if (m_name.CompareNoCase(name) != 0) continue;
            bool edited = false;
            // Opening the record for editing is tried up to six times; if it still fails, nothing
            // is written and the result stays 0.
            for (int attempt = 0; attempt < 6 && !edited; ++attempt) edited = query.Edit() == 1;
            if (!edited) break;
            for (int i = 0; i < count; ++i) {
                // The new values go into the bound buffers after Edit and before Update, which
                // writes from them. A value longer than 64 characters is cut.
                std::snprintf(buffers[size_t(i)].data(), 65, "%s", values[i]);
            }
            result = query.Update() == 1 ? 1 : 0;
            break;
        }
        for (auto& b : buffers) Secret_Wipe(b.data(), b.size());
    } catch (COVKDBException* e) {
        LinkLog_Write("ERROR: Could not save entry: %s to database. (%.4095s)", m_name.GetString(), e->GetErrorMessage().GetString());
        delete e;
        result = 0;
    } catch (const CException& e) {
        LinkLog_Write("ERROR: Could not save entry: %s to database. (%.4095s)", m_name.GetString(), e.GetErrorMessage().GetString());
        result = 0;
    }
    query.Close();
    return result;
}

int CGatewayEntry::SaveCoreVersion() {
    // The local keeps the text alive while values points into it.
    CString version = GetCoreVersion().Left(49);
    const char* names[] = {"FWCOREVERSION"};
    const char* values[] = {version};
    return WriteEntryFields(names, values, 1);
}

int CGatewayEntry::SaveKeyBlocks(const LinkKeyBlock* management, const LinkKeyBlock* ping) {
    // The blocks are stored first and their text is read back from the entry, so a null block
    // writes the key already in use. The new keys apply in memory and on the link even when the
    // record can't be written; the result speaks for the record alone.
    SetKeyBlocks(management, ping);
    char keys[4][65];
    for (int i = 0; i < 4; ++i) GetKeyText(i, keys[i], sizeof keys[i]);
    const char* names[] = {"FWEKEY", "FWHKEY", "PINGEKEY", "PINGHKEY"};
    const char* values[] = {keys[0], keys[1], keys[2], keys[3]};
    int result = WriteEntryFields(names, values, 4);
    Secret_Wipe(keys, sizeof keys);
    return result;
}

// --- Ping bookkeeping -------------------------------------------------------------------

int CGatewayEntry::OnPingSent() {
    if (!IsUp()) return 0;
    --m_pingCredit;
    return IsUp() ? 0 : 1;
}

// One reply restores the full credit, however many were missed. A new entry starts with credit 1
// and so is down until its first reply.
int CGatewayEntry::OnPingReply() {
    bool wasDown = !IsUp();
    m_pingCredit = 5;
    return wasDown ? 1 : 0;
}

// A cluster is up when its first two members are, and one without members counts as up. Other
// entries need a credit of at least 2.
bool CGatewayEntry::IsUp() const {
    if (m_entryType.CompareNoCase("CLUSTER") == 0) {
        if (m_members.empty()) return true;
        if (!m_members[0]->IsUp()) return false;
        return m_members.size() < 2 || m_members[1]->IsUp();
    }
    return m_pingCredit >= 2;
}

void CGatewayEntry::KeepChallenge(const uint8_t* bytes) {
    if (bytes) std::memcpy(m_challenge, bytes, 4);
}

int CGatewayEntry::CheckChallenge(const uint8_t* bytes, size_t length) const {
    // The length is tested before the bytes are read, so a short reply can't cause a read past its
    // end.
    return length == 4 && bytes && Crypto_EqualConst(bytes, m_challenge, 4) ? 1 : 0;
}

void CGatewayEntry::StampReply() { m_lastReply = Ping_Now(); }

// Answers 1 when the text differs from the stored one, so that a caller can act on changes and not
// on every ping.
int CGatewayEntry::SetModulesFromPing(const char* text) {
    if (m_modulesText.CompareNoCase(text ? text : "") == 0) return 0;
    SetModules(text);
    return 1;
}

int CGatewayEntry::SetCoreVersionFromPing(const char* text) {
    if (m_coreVersion.CompareNoCase(text ? text : "") == 0) return 0;
    m_coreVersion = text ? text : "";
    return 1;
}
