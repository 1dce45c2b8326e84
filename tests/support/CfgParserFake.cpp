/*
 * Acts as a scripted configuration parser for tests: a test fills the value behind Next(), and
 * Cfg_ParseBuffer moves it into the live state that the row getters read. The buffer handed in is
 * recorded and indexed by line but not otherwise interpreted. Everything shared sits in one State
 * object reached through S(), which does no locking of its own. Texts made by Text() or a
 * SettingsBuilder wait for the next parse, so they must be made before it and after any Reset().
 * Cfg_Cleanup, or another parse, ends the life of the rows and of pointers into them.
 */
#include "tests/support/CfgParserFake.h"

#include "cfgparser/CfgParserLock.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <deque>
#include <memory>

namespace cfgfake {
namespace {

// Keeps the script for the coming parse apart from the rows of the current one, so a test can
// prepare the next answer while the last one is still being read.
struct State {
    NextParse next;
    NextParse live;
    // Tells a parse that gave no rows from no parse at all; Get and Count answer 0 while it is
    // false.
    bool isLive = false;
    // Survives Release, so a test can still check the calls after the clean-up.
    Calls calls;
    std::deque<std::unique_ptr<char[]>> pendingTexts;  // for the next parse
    std::deque<std::unique_ptr<char[]>> texts;         // of the live parse, freed at Cfg_Cleanup
    std::unique_ptr<char[]> parsedText;         // the line index points into it
    // Backing store of indexHeader, which holds a bare pointer to its data: a change here calls
    // for the header to be set again.
    std::vector<CfgLineIndexEntry> index;
    CfgLineIndex indexHeader = {};
    std::string output;
    // Cfg_Printf adds to output while this is true; a parse turns it on and Cfg_TakeOutput turns
    // it off.
    bool capturing = true;
};

State& S()
{
    // Built on the first call, so code that runs during static initialisation of another source
    // file can use it too.
    static State state;
    return state;
}

// Copies the text, with its terminator, into storage the fake owns. The characters sit in their
// own heap block, so the pointer stays good when the deque grows or is moved from pendingTexts to
// texts. With live false the copy belongs to the next parse, with live true to the current one.
const char* Keep(const std::string& text, bool live = false)
{
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    const char* p = copy.get();
    (live ? S().texts : S().pendingTexts).push_back(std::move(copy));
    return p;
}

// Changes the ASCII letters a to z and leaves other bytes alone, whatever the locale. Null gives
// an empty string. Cfg_SetModule and Cfg_HasModule both build their key here, which makes module
// names match regardless of case.
std::string Upper(const char* name)
{
    std::string s = name ? name : "";
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// Fills the line index from the script if it supplies one, otherwise by scanning the text. Expects
// live and texts to belong to the new parse already, since it reads the first and may add to the
// second.
void BuildIndex(const char* text, size_t length)
{
    State& s = S();
    s.index.clear();
    if (s.live.lineIndex) {
        // The comment texts are kept as live ones: filed as pending, they would be tied to the
        // parse after this one.
        for (const auto& [line, comment] : *s.live.lineIndex)
            s.index.push_back({line, comment ? Keep(*comment, true) : nullptr});
    } else {
        int32_t line = 1;
        size_t at = 0;
        while (at < length) {
            size_t end = at;
            while (end < length && text[end] != '\n')
                ++end;
            // Carriage return counts as blank here, so an empty line ending in "\r\n" gets no
            // entry.
            size_t p = at;
            while (p < end && (text[p] == ' ' || text[p] == '\t' || text[p] == '\r'))
                ++p;
            if (p < end) {
                bool comment = text[p] == '#' || text[p] == ';';
                // The pointer goes into the text itself, which is not cut at the line end: the
                // comment runs on to the following lines, and a reader has to stop at the newline.
                s.index.push_back({line, comment ? text + p : nullptr});
            }
            // Steps over the newline. A text that ends in one leaves at equal to length, so no
            // extra line is seen.
            at = end + 1;
            ++line;
        }
    }
    // Taken after the last push_back, because a growing vector moves its entries and would leave
    // this pointer dangling.
    s.indexHeader.entries = s.index.data();
    s.indexHeader.count = static_cast<uint32_t>(s.index.size());
    s.indexHeader.capacity = s.indexHeader.count;
}

// Copies one scripted row out and answers 1. With nothing live, or an index past the end, it
// answers 0 and leaves origin and record untouched. Pointers inside a record are copied as they
// are and still refer to what the script pointed at.
template <class Rec>
int32_t Get(const Rows<Rec>& rows, CfgOrigin* origin, Rec* record, uint32_t index)
{
    if (!S().isLive || index >= rows.size())
        return 0;
    *origin = rows[index].first;
    *record = rows[index].second;
    return 1;
}

// Gives the bound that Get checks against, and 0 when nothing is live.
template <class Rec>
uint32_t Count(const Rows<Rec>& rows)
{
    return S().isLive ? static_cast<uint32_t>(rows.size()) : 0;
}

// Drops what belongs to the current parse. It leaves next and pendingTexts alone, because
// Cfg_ParseBuffer calls it when the script for the new parse is already in place.
void Release()
{
    State& s = S();
    s.live = NextParse();
    s.isLive = false;
    s.index.clear();
    s.indexHeader = {};
    s.texts.clear();
    s.parsedText.reset();
}

}  // namespace

NextParse& Next() { return S().next; }
const char* Text(const std::string& text) { return Keep(text); }
Calls& Recorded() { return S().calls; }
bool Live() { return S().isLive; }

// Returns the fake to a blank script and an empty record between tests. Unlike Release it also
// frees the pending texts, so pointers from Text() made earlier must not be used afterwards.
void Reset()
{
    Release();
    S().pendingTexts.clear();
    S().next = NextParse();
    S().calls = Calls();
    S().output.clear();
}

// Appends room for one entry and counts it. With 40 bytes present and a size of 24, the group
// grows to 64 bytes and the result points at byte 40. The pointer holds until the next Start,
// which may move the buffer, so an entry is written in full before another begins.
uint8_t* SettingsBuilder::Start(size_t size)
{
    size_t at = m_group.entries.size();
    m_group.entries.resize(at + size);
    ++m_group.count;
    return m_group.entries.data() + at;
}

// Name and description must not be null, since Keep takes a std::string; the same holds for the
// other setting kinds. Returning the builder lets calls be chained, and entries lie in the order
// of the calls.
SettingsBuilder& SettingsBuilder::Number(const char* name, const char* description, int32_t min,
                                         int32_t max, int32_t value, uint32_t isSet, uint32_t dynamic)
{
    uint8_t* e = Start(cfgdesc::kNumberSize);
    CfgSettingDesc_WriteHeader(e, isSet, dynamic, Keep(name), Keep(description), CfgSettingType_Number,
                               cfgdesc::kNumberSize);
    CfgSettingDesc_WriteNumber(e, min, max, value);
    return *this;
}

SettingsBuilder& SettingsBuilder::Bool(const char* name, const char* description, uint32_t value, uint32_t isSet)
{
    uint8_t* e = Start(cfgdesc::kBoolSize);
    CfgSettingDesc_WriteHeader(e, isSet, 0, Keep(name), Keep(description), CfgSettingType_Bool,
                               cfgdesc::kBoolSize);
    CfgSettingDesc_WriteBool(e, static_cast<int32_t>(value));
    return *this;
}

SettingsBuilder& SettingsBuilder::Short(const char* name, const char* description, uint16_t min,
                                        uint16_t max, uint16_t value, uint32_t isSet)
{
    uint8_t* e = Start(cfgdesc::kShortSize);
    CfgSettingDesc_WriteHeader(e, isSet, 0, Keep(name), Keep(description), CfgSettingType_Short,
                               cfgdesc::kShortSize);
    CfgSettingDesc_WriteShort(e, min, max, value);
    return *this;
}

// The value must be given, but the default may be null. A null default and an empty one are
// different cases: both have length 0, and the flag passed to the size function tells them apart.
SettingsBuilder& SettingsBuilder::Text(const char* name, const char* description, const char* value,
                                       const char* defaultText, int32_t maxLength, uint32_t isSet)
{
    size_t valueLength = std::strlen(value);
    size_t defaultLength = defaultText ? std::strlen(defaultText) : 0;
    // The entry has no fixed size, so it is worked out first and the same figure goes to Start and
    // to the header.
    size_t size = CfgSettingDesc_TextSize(valueLength, defaultText != nullptr, defaultLength);
    uint8_t* e = Start(size);
    CfgSettingDesc_WriteHeader(e, isSet, 0, Keep(name), Keep(description), CfgSettingType_Text,
                               static_cast<uint32_t>(size));
    CfgSettingDesc_WriteText(e, value, valueLength, defaultText, defaultLength, maxLength);
    return *this;
}

// The entry grows with the number of keywords; the count is written first and then the keywords by
// position.
SettingsBuilder& SettingsBuilder::Enum(const char* name, const char* description, int32_t defaultValue,
                                       int32_t value, const std::vector<CfgSettingKeyword>& keywords,
                                       uint32_t isSet)
{
    size_t size = CfgSettingDesc_EnumSize(static_cast<uint32_t>(keywords.size()));
    uint8_t* e = Start(size);
    CfgSettingDesc_WriteHeader(e, isSet, 0, Keep(name), Keep(description), CfgSettingType_Enum,
                               static_cast<uint32_t>(size));
    CfgSettingDesc_WriteEnum(e, defaultValue, value, static_cast<uint32_t>(keywords.size()));
    for (size_t i = 0; i < keywords.size(); ++i) {
        // Works on a copy, so the caller's list keeps its own pointers while the entry gets texts
        // the fake owns. A null keyword or description becomes an empty text.
        CfgSettingKeyword k = keywords[i];
        k.keyword = Keep(k.keyword ? k.keyword : "");
        k.description = Keep(k.description ? k.description : "");
        CfgSettingDesc_WriteKeyword(e, static_cast<uint32_t>(i), k);
    }
    return *this;
}

}  // namespace cfgfake

using cfgfake::S;

// ---- the parser's interface ----

int32_t Cfg_GlobalInit() { return 1; }
// Leaves the state alone; Reset is what clears it between tests.
void Cfg_GlobalShutdown() {}

// Uses up the script in next, whether the parse succeeds or fails, so a test sets it again for
// each parse. The rows of the previous parse go first, even if this one then fails.
int32_t Cfg_ParseBuffer(const char* text, size_t length)
{
    auto& s = S();
    cfgfake::Release();
    s.calls.order.push_back("parse");
    ++s.calls.parses;
    // Assigned by length, so the text need not be terminated and bytes after an embedded zero are
    // recorded too. Null is recorded as an empty text.
    s.calls.lastText.assign(text ? text : "", text ? length : 0);
    // Copied before the answer is looked at, so the messages of a failed parse can be read as
    // well.
    s.output = s.next.output;
    s.capturing = true;
    // Any scripted answer other than 1 is reported as 0. The pending texts go with the script that
    // used them.
    if (s.next.answer != 1) {
        s.next = cfgfake::NextParse();
        s.pendingTexts.clear();
        return 0;
    }
    s.live = std::move(s.next);
    // A moved-from value has no dependable content, so a new one is put in its place.
    s.next = cfgfake::NextParse();
    // From here the texts share the life of the live rows that point to them, until Release.
    s.texts = std::move(s.pendingTexts);
    s.pendingTexts.clear();
    s.isLive = true;
    // A copy of its own, so the comment pointers in the index do not depend on how long the caller
    // keeps the buffer.
    s.parsedText = std::make_unique<char[]>(length + 1);
    if (text)
        std::memcpy(s.parsedText.get(), text, length);
    s.parsedText[length] = '\0';
    // Comes last because it reads live.lineIndex and files scripted comments in texts; run before
    // the moves above, it would see the old script and lose those comments.
    cfgfake::BuildIndex(s.parsedText.get(), length);
    return 1;
}

// One mutex for the process. The functions here do not lock it, so a caller that holds it can call
// them without blocking on itself.
std::mutex& Cfg_ParserLock()
{
    static std::mutex lock;
    return lock;
}

// Counted and logged even when nothing is live, so a test can see a clean-up too many. The
// version, the modules and the captured output stay.
void Cfg_Cleanup()
{
    S().calls.order.push_back("cleanup");
    ++S().calls.cleanups;
    cfgfake::Release();
}

// The fake keeps every row until the clean-up: a store given back earlier changes nothing here.
void Cfg_ReleaseRuleStores() {}
void Cfg_ReleaseRoutes() {}
void Cfg_ReleaseNetObjects() {}
void Cfg_ReleaseServices() {}
void Cfg_ReleaseArpEntries() {}
void Cfg_ReleaseIpPools() {}
void Cfg_ReleaseNatPools() {}
void Cfg_ReleaseIfaces() {}

// Ends the capture, so later Cfg_Printf calls cannot move the string under the returned pointer.
// The pointer holds until the next parse or Reset changes the output.
const char* Cfg_TakeOutput()
{
    S().capturing = false;
    return S().output.c_str();
}

// Formats into a fixed buffer, so a message is cut at 511 characters. The result is the number of
// characters stored, not the length wanted: a message of 600 adds 511 and returns 511. Outside a
// capture, or on a formatting error, nothing is added and the result is 0.
int32_t Cfg_Printf(const char* format, ...)
{
    if (!S().capturing)
        return 0;
    char buffer[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return 0;
    S().output += buffer;
    return static_cast<int32_t>(std::strlen(buffer));
}

// Logged with its value, so that a test can check whether it came before the parse.
void Cfg_SetVersion(uint32_t version)
{
    S().calls.version = version;
    S().calls.order.push_back("version " + std::to_string(version));
}

uint32_t Cfg_GetVersion() { return S().calls.version; }

// Setting "ipsec" to 1 logs "module IPSEC 1". A second call for the same name replaces the value
// but adds another line to the order.
void Cfg_SetModule(const char* name, int32_t enabled)
{
    std::string key = cfgfake::Upper(name);
    S().calls.modules[key] = enabled;
    S().calls.order.push_back("module " + key + " " + std::to_string(enabled));
}

// Returns the stored value itself, and 0 for a name that was not set. Using find keeps a mere
// question from adding the name to the recorded modules.
int32_t Cfg_HasModule(const char* name)
{
    auto it = S().calls.modules.find(cfgfake::Upper(name));
    return it != S().calls.modules.end() ? it->second : 0;
}

// Hands the blocks over once: the list belongs to the caller, to be freed with
// Cfg_FreePlaintextSections, and a second call for the same parse returns null.
CfgPlaintextSection* Cfg_TakePlaintextSections()
{
    auto& blocks = S().live.plaintext;
    if (!S().isLive || blocks.empty())
        return nullptr;
    // The extra, zeroed element has an empty name, which marks the end of the list. A scripted
    // block therefore needs a name, or the list would seem to end at it.
    auto* list = static_cast<CfgPlaintextSection*>(std::calloc(blocks.size() + 1, sizeof(CfgPlaintextSection)));
    for (size_t i = 0; i < blocks.size(); ++i) {
        std::snprintf(list[i].name, sizeof list[i].name, "%s", blocks[i].name.c_str());
        std::snprintf(list[i].after, sizeof list[i].after, "%s", blocks[i].after.c_str());
        // Capacity counts the terminator and length does not: "abc" gives 4 and 3.
        int capacity = static_cast<int>(blocks[i].text.size() + 1);
        list[i].text.data = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
        list[i].text.capacity = capacity;
        std::memcpy(list[i].text.data, blocks[i].text.c_str(), blocks[i].text.size() + 1);
        list[i].text.length = capacity - 1;
    }
    blocks.clear();
    return list;
}

// Must be given the start of the list, as it walks to the empty name and then frees the array
// itself.
void Cfg_FreePlaintextSections(CfgPlaintextSection* sections)
{
    if (!sections)
        return;
    for (size_t i = 0; sections[i].name[0]; ++i)
        std::free(sections[i].text.data);
    std::free(sections);
}

// The same address on each call, and not null. After a clean-up the header is zeroed, so its count
// is 0.
const CfgLineIndex* Cfg_GetLineIndex() { return &S().indexHeader; }

// ---- accessors ----

uint32_t Cfg_GetCertCount() { return cfgfake::Count(S().live.certs); }
int32_t Cfg_GetCert(CfgOrigin* o, CfgCertRec* r, uint32_t i) { return cfgfake::Get(S().live.certs, o, r, i); }
uint32_t Cfg_GetIfaceCount() { return cfgfake::Count(S().live.ifaces); }
int32_t Cfg_GetIface(CfgOrigin* o, CfgIfaceRec* r, uint32_t i) { return cfgfake::Get(S().live.ifaces, o, r, i); }
uint32_t Cfg_GetVlanCount() { return cfgfake::Count(S().live.vlans); }
int32_t Cfg_GetVlan(CfgOrigin* o, CfgVlanRec* r, uint32_t i) { return cfgfake::Get(S().live.vlans, o, r, i); }
uint32_t Cfg_GetNetObjectCount() { return cfgfake::Count(S().live.netObjects); }
int32_t Cfg_GetNetObject(CfgOrigin* o, CfgNetObjectRec* r, uint32_t i) { return cfgfake::Get(S().live.netObjects, o, r, i); }
uint32_t Cfg_GetIfaceGroupCount() { return cfgfake::Count(S().live.ifaceGroups); }
int32_t Cfg_GetIfaceGroup(CfgOrigin* o, CfgIfaceGroupRec* r, uint32_t i) { return cfgfake::Get(S().live.ifaceGroups, o, r, i); }
uint32_t Cfg_GetArpCount() { return cfgfake::Count(S().live.arps); }
int32_t Cfg_GetArp(CfgOrigin* o, CfgArpRec* r, uint32_t i) { return cfgfake::Get(S().live.arps, o, r, i); }
uint32_t Cfg_GetRouteTableCount() { return cfgfake::Count(S().live.routeTables); }
int32_t Cfg_GetRouteTable(CfgOrigin* o, CfgRouteTableRec* r, uint32_t i) { return cfgfake::Get(S().live.routeTables, o, r, i); }
uint32_t Cfg_GetDhcpRelayCount() { return cfgfake::Count(S().live.dhcpRelays); }
int32_t Cfg_GetDhcpRelay(CfgOrigin* o, CfgDhcpRelayRec* r, uint32_t i) { return cfgfake::Get(S().live.dhcpRelays, o, r, i); }
uint32_t Cfg_GetDhcpServerCount() { return cfgfake::Count(S().live.dhcpServers); }
int32_t Cfg_GetDhcpServer(CfgOrigin* o, CfgDhcpServerRec* r, uint32_t i) { return cfgfake::Get(S().live.dhcpServers, o, r, i); }
uint32_t Cfg_GetIpPoolCount() { return cfgfake::Count(S().live.ipPools); }
int32_t Cfg_GetIpPool(CfgOrigin* o, CfgIpPoolRec* r, uint32_t i) { return cfgfake::Get(S().live.ipPools, o, r, i); }
uint32_t Cfg_GetLogReceiverCount() { return cfgfake::Count(S().live.logReceivers); }
// The member names are scripted apart from the row, in logReceiverMembers at the same index, and
// are allocated anew for each call. The caller gives them back with Cfg_FreeLogReceiver.
int32_t Cfg_GetLogReceiver(CfgOrigin* o, CfgLogReceiverRec* r, uint32_t i)
{
    if (!cfgfake::Get(S().live.logReceivers, o, r, i))
        return 0;
    // Clears the pointer copied from the row, so that the free function is not handed memory the
    // script owns.
    r->members = nullptr;
    const auto& names = S().live.logReceiverMembers;
    if (i >= names.size() || names[i].empty())
        return 1;
    r->memberCount = static_cast<uint32_t>(names[i].size());
    r->members = static_cast<char(*)[32]>(std::calloc(names[i].size(), 32));
    if (r->members == nullptr)
        return 0;
    // Copies at most 31 characters into a zeroed field of 32, so the last byte stays zero; a name
    // of 40 characters is cut.
    for (size_t k = 0; k < names[i].size(); ++k)
        std::strncpy(r->members[k], names[i][k].c_str(), 31);
    return 1;
}
// Setting the pointer to null makes a second call on the same record harmless.
void Cfg_FreeLogReceiver(CfgLogReceiverRec* r)
{
    if (r == nullptr)
        return;
    std::free(r->members);
    r->members = nullptr;
}
uint32_t Cfg_GetIkeProposalListCount() { return cfgfake::Count(S().live.ikeProposalLists); }
int32_t Cfg_GetIkeProposalList(CfgOrigin* o, CfgProposalListRec* r, uint32_t i) { return cfgfake::Get(S().live.ikeProposalLists, o, r, i); }
uint32_t Cfg_GetIpsecProposalListCount() { return cfgfake::Count(S().live.ipsecProposalLists); }
int32_t Cfg_GetIpsecProposalList(CfgOrigin* o, CfgProposalListRec* r, uint32_t i) { return cfgfake::Get(S().live.ipsecProposalLists, o, r, i); }
uint32_t Cfg_GetIdListCount() { return cfgfake::Count(S().live.idLists); }
int32_t Cfg_GetIdList(CfgOrigin* o, CfgIdListRec* r, uint32_t i) { return cfgfake::Get(S().live.idLists, o, r, i); }
namespace {
// Finds the rows by list name, ignoring case, and returns null for an unknown or null name. The
// result points into the live state and ends with it.
const cfgfake::Rows<CfgIdRec>* IdsOf(const char* listName)
{
    if (listName == nullptr)
        return nullptr;
    for (const auto& [name, rows] : S().live.ids) {
        if (strcasecmp(name.c_str(), listName) == 0)
            return &rows;
    }
    return nullptr;
}
}  // namespace
uint32_t Cfg_GetIdCount(const char* listName)
{
    const auto* rows = IdsOf(listName);
    return rows ? cfgfake::Count(*rows) : 0;
}
// An unknown list and an index past the end both give 0, so a caller cannot tell them apart.
int32_t Cfg_GetId(CfgOrigin* o, CfgIdRec* r, const char* listName, uint32_t i)
{
    const auto* rows = IdsOf(listName);
    return rows ? cfgfake::Get(*rows, o, r, i) : 0;
}
uint32_t Cfg_GetLdapCount() { return cfgfake::Count(S().live.ldaps); }
int32_t Cfg_GetLdap(CfgOrigin* o, CfgLdapRec* r, uint32_t i) { return cfgfake::Get(S().live.ldaps, o, r, i); }
uint32_t Cfg_GetRemoteIdCount() { return cfgfake::Count(S().live.remoteIds); }
int32_t Cfg_GetRemoteId(CfgOrigin* o, CfgRemoteIdRec* r, uint32_t i) { return cfgfake::Get(S().live.remoteIds, o, r, i); }
uint32_t Cfg_GetPskCount() { return cfgfake::Count(S().live.psks); }
int32_t Cfg_GetPsk(CfgOrigin* o, CfgPskRec* r, uint32_t i) { return cfgfake::Get(S().live.psks, o, r, i); }
uint32_t Cfg_GetAuthServerCount() { return cfgfake::Count(S().live.authServers); }
int32_t Cfg_GetAuthServer(CfgOrigin* o, CfgAuthServerRec* r, uint32_t i) { return cfgfake::Get(S().live.authServers, o, r, i); }
uint32_t Cfg_GetAcctServerCount() { return cfgfake::Count(S().live.acctServers); }
int32_t Cfg_GetAcctServer(CfgOrigin* o, CfgAcctServerRec* r, uint32_t i) { return cfgfake::Get(S().live.acctServers, o, r, i); }
uint32_t Cfg_GetUserDbCount() { return cfgfake::Count(S().live.userDbs); }
int32_t Cfg_GetUserDb(CfgOrigin* o, CfgUserDbRec* r, uint32_t i) { return cfgfake::Get(S().live.userDbs, o, r, i); }
namespace {
// The same look-up as IdsOf, for the users of one database.
const cfgfake::Rows<CfgUserRec>* UsersOf(const char* dbName)
{
    if (dbName == nullptr)
        return nullptr;
    for (const auto& [name, rows] : S().live.users) {
        if (strcasecmp(name.c_str(), dbName) == 0)
            return &rows;
    }
    return nullptr;
}
}  // namespace
uint32_t Cfg_GetUserCount(const char* dbName)
{
    const auto* rows = UsersOf(dbName);
    return rows ? cfgfake::Count(*rows) : 0;
}
int32_t Cfg_GetUser(CfgOrigin* o, CfgUserRec* r, const char* dbName, uint32_t i)
{
    const auto* rows = UsersOf(dbName);
    return rows ? cfgfake::Get(*rows, o, r, i) : 0;
}
uint32_t Cfg_GetAuthRuleCount() { return cfgfake::Count(S().live.authRules); }
int32_t Cfg_GetAuthRule(CfgOrigin* o, CfgAuthRuleRec* r, uint32_t i) { return cfgfake::Get(S().live.authRules, o, r, i); }
// Defines the count and the getter for a kind whose rows need no key and whose records own nothing
// the caller must free.
#define FL_FAKE_PAIR(Kind, Rec, member)                                                        \
    uint32_t Cfg_Get##Kind##Count() { return cfgfake::Count(S().live.member); }                 \
    int32_t Cfg_Get##Kind(CfgOrigin* o, Rec* r, uint32_t i) { return cfgfake::Get(S().live.member, o, r, i); }
FL_FAKE_PAIR(Alg, CfgAlgRec, algs)
FL_FAKE_PAIR(Schedule, CfgScheduleRec, schedules)
FL_FAKE_PAIR(Service, CfgServiceRec, services)
FL_FAKE_PAIR(Access, CfgAccessRec, access)
FL_FAKE_PAIR(Blacklist, CfgListEntryRec, blacklist)
FL_FAKE_PAIR(Whitelist, CfgListEntryRec, whitelist)
FL_FAKE_PAIR(HwmSensor, CfgHwmSensorRec, hwmSensors)
FL_FAKE_PAIR(DevMonitor, CfgDevMonitorRec, devMonitors)
FL_FAKE_PAIR(LinkMon, CfgLinkMonRec, linkMons)
FL_FAKE_PAIR(IgmpSetting, CfgIgmpSettingRec, igmpSettings)
FL_FAKE_PAIR(Pipe, CfgPipeRec, pipes)
#undef FL_FAKE_PAIR
uint32_t Cfg_GetRemoteCount() { return cfgfake::Count(S().live.remotes); }
int32_t Cfg_GetRemote(CfgOrigin* o, CfgRemoteRec* r, uint32_t i) { return cfgfake::Get(S().live.remotes, o, r, i); }
uint32_t Cfg_GetTunnelCount() { return cfgfake::Count(S().live.tunnels); }
// Builds the certificate names from tunnelRootCerts at the same index. The array and its strings
// are allocated for the caller, who returns them through Cfg_FreeTunnel.
int32_t Cfg_GetTunnel(CfgOrigin* o, CfgTunnelRec* r, uint32_t i)
{
    if (!cfgfake::Get(S().live.tunnels, o, r, i))
        return 0;
    // Without this, a row with no scripted names would pass its own pointer on to be freed.
    r->auth.rootCerts = nullptr;
    const auto& names = S().live.tunnelRootCerts;
    if (i >= names.size() || names[i].empty())
        return 1;
    r->auth.rootCertCount = static_cast<uint32_t>(names[i].size());
    r->auth.rootCerts = static_cast<char**>(std::calloc(names[i].size(), sizeof(char*)));
    if (r->auth.rootCerts == nullptr)
        return 0;
    for (size_t k = 0; k < names[i].size(); ++k)
        r->auth.rootCerts[k] = strdup(names[i][k].c_str());
    return 1;
}
// Relies on rootCertCount still being the count the getter set, as it frees that many strings
// before the array.
void Cfg_FreeTunnel(CfgTunnelAuthRec* a)
{
    if (a == nullptr || a->rootCerts == nullptr)
        return;
    for (uint32_t k = 0; k < a->rootCertCount; ++k)
        std::free(a->rootCerts[k]);
    std::free(a->rootCerts);
    a->rootCerts = nullptr;
}
// There is one such record, not a list, so there is no index to check. With nothing live it still
// answers 1 and gives the default values of NextParse.
int32_t Cfg_GetConfigModePool(CfgOrigin* o, CfgConfigModePoolRec* r)
{
    if (o == nullptr || r == nullptr)
        return 0;
    *o = S().live.configModePool.first;
    *r = S().live.configModePool.second;
    return 1;
}
uint32_t Cfg_GetDynRoutingPolicyCount() { return cfgfake::Count(S().live.dynRoutingPolicies); }
int32_t Cfg_GetDynRoutingPolicy(CfgOrigin* o, CfgDynRoutingPolicyRec* r, uint32_t i) { return cfgfake::Get(S().live.dynRoutingPolicies, o, r, i); }
namespace {
// Matches the policy handle exactly, so a script must file the actions under the same value that
// the caller will pass.
template <class Rec>
const cfgfake::Rows<Rec>* ActionsOf(const std::map<uintptr_t, cfgfake::Rows<Rec>>& actions, uintptr_t policy)
{
    auto it = actions.find(policy);
    return it == actions.end() ? nullptr : &it->second;
}
}  // namespace
uint32_t Cfg_GetDrpAddRouteCount(uintptr_t policy)
{
    const auto* rows = ActionsOf(S().live.drpAddRoutes, policy);
    return rows ? cfgfake::Count(*rows) : 0;
}
int32_t Cfg_GetDrpAddRoute(CfgOrigin* o, CfgDrpAddRouteRec* r, uintptr_t policy, uint32_t i)
{
    const auto* rows = ActionsOf(S().live.drpAddRoutes, policy);
    return rows ? cfgfake::Get(*rows, o, r, i) : 0;
}
uint32_t Cfg_GetDrpExportOspfCount(uintptr_t policy)
{
    const auto* rows = ActionsOf(S().live.drpExportOspfs, policy);
    return rows ? cfgfake::Count(*rows) : 0;
}
int32_t Cfg_GetDrpExportOspf(CfgOrigin* o, CfgDrpExportOspfRec* r, uintptr_t policy, uint32_t i)
{
    const auto* rows = ActionsOf(S().live.drpExportOspfs, policy);
    return rows ? cfgfake::Get(*rows, o, r, i) : 0;
}
uint32_t Cfg_GetOspfProcessCount() { return cfgfake::Count(S().live.ospfProcesses); }
int32_t Cfg_GetOspfProcess(CfgOrigin* o, CfgOspfProcessRec* r, uint32_t i) { return cfgfake::Get(S().live.ospfProcesses, o, r, i); }
namespace {
// The key is the process name alone, or process and area joined by a slash: "ospf1" and "backbone"
// look for "ospf1/backbone". It walks the map instead of using find, because the map's order tells
// upper from lower case and the match must not.
template <class Rec>
const cfgfake::Rows<Rec>* Keyed(const std::map<std::string, cfgfake::Rows<Rec>>& rows, const char* process,
                                const char* area = nullptr)
{
    if (process == nullptr)
        return nullptr;
    std::string key = area ? std::string(process) + "/" + area : std::string(process);
    for (const auto& [name, found] : rows) {
        if (strcasecmp(name.c_str(), key.c_str()) == 0)
            return &found;
    }
    return nullptr;
}
}  // namespace
uint32_t Cfg_GetRuleTableCount() { return cfgfake::Count(S().live.ruleTables); }
int32_t Cfg_GetRuleTable(CfgOrigin* o, CfgRuleTableRec* r, uint32_t i) { return cfgfake::Get(S().live.ruleTables, o, r, i); }
namespace {
// The rules of the main table are scripted under an empty key: "main" in any case is turned into
// "". Rows filed under "main" itself would not be found.
const cfgfake::Rows<CfgRuleRec>* RulesOf(const char* table)
{
    if (table == nullptr)
        return nullptr;
    std::string key = strcasecmp(table, "main") == 0 ? std::string() : std::string(table);
    return Keyed(S().live.rules, key.c_str());
}
// Finds the actions by the rule number the caller passes; a rule without an entry gives null,
// which the callers turn into 0.
template <class Rec>
const cfgfake::Rows<Rec>* ActionsAt(const std::map<uint32_t, cfgfake::Rows<Rec>>& rows, uint32_t rule)
{
    auto found = rows.find(rule);
    return found == rows.end() ? nullptr : &found->second;
}
}  // namespace
// Does not look at failingRuleTables, so a table can report its rules and then fail when they are
// read.
uint32_t Cfg_GetRuleCount(const char* table)
{
    const auto* rows = RulesOf(table);
    return rows ? cfgfake::Count(*rows) : 0;
}
// The failing names are compared with the name as the caller gives it, before RulesOf changes it,
// so the main table is listed there as "main" and not as an empty name.
int32_t Cfg_GetRule(CfgOrigin* o, CfgRuleRec* r, const char* table, uint32_t i)
{
    for (const std::string& failing : S().live.failingRuleTables) {
        if (table && strcasecmp(failing.c_str(), table) == 0)
            return 0;
    }
    const auto* rows = RulesOf(table);
    return rows ? cfgfake::Get(*rows, o, r, i) : 0;
}
// Reads the targets through the record itself, not the live state, so whatever multiplexTargets
// points to must still exist. A null rule or a rule without targets has 0.
uint32_t Cfg_GetMultiplexTargetCount(const CfgRuleRec* rule)
{
    return rule && rule->multiplexTargets ? static_cast<uint32_t>(rule->multiplexTargets->targets.size()) : 0;
}
int32_t Cfg_GetMultiplexTarget(const CfgRuleRec* rule, CfgMultiplexTargetRec* record, uint32_t index)
{
    // The count is 0 for a null rule, so this test also guards the access below.
    if (!record || index >= Cfg_GetMultiplexTargetCount(rule))
        return 0;
    *record = rule->multiplexTargets->targets[index];
    return 1;
}
uint32_t Cfg_GetPbrRuleCount() { return cfgfake::Count(S().live.pbrRules); }
int32_t Cfg_GetPbrRule(CfgOrigin* o, CfgRuleRec* r, uint32_t i) { return cfgfake::Get(S().live.pbrRules, o, r, i); }
uint32_t Cfg_GetPipeRuleCount() { return cfgfake::Count(S().live.pipeRules); }
int32_t Cfg_GetPipeRule(CfgOrigin* o, CfgRuleRec* r, uint32_t i) { return cfgfake::Get(S().live.pipeRules, o, r, i); }
uint32_t Cfg_GetIdRuleCount() { return cfgfake::Count(S().live.idRules); }
int32_t Cfg_GetIdRule(CfgOrigin* o, CfgRuleRec* r, uint32_t i) { return cfgfake::Get(S().live.idRules, o, r, i); }
uint32_t Cfg_GetThreshRuleCount() { return cfgfake::Count(S().live.threshRules); }
int32_t Cfg_GetThreshRule(CfgOrigin* o, CfgRuleRec* r, uint32_t i) { return cfgfake::Get(S().live.threshRules, o, r, i); }
uint32_t Cfg_GetIgmpRuleCount() { return cfgfake::Count(S().live.igmpRules); }
int32_t Cfg_GetIgmpRule(CfgOrigin* o, CfgRuleRec* r, uint32_t i) { return cfgfake::Get(S().live.igmpRules, o, r, i); }
uint32_t Cfg_GetIdRuleActionCount(uint32_t rule)
{
    const auto* rows = ActionsAt(S().live.idRuleActions, rule);
    return rows ? cfgfake::Count(*rows) : 0;
}
int32_t Cfg_GetIdRuleAction(CfgOrigin* o, CfgRuleActionRec* r, uint32_t rule, uint32_t i)
{
    const auto* rows = ActionsAt(S().live.idRuleActions, rule);
    return rows ? cfgfake::Get(*rows, o, r, i) : 0;
}
uint32_t Cfg_GetThreshRuleActionCount(uint32_t rule)
{
    const auto* rows = ActionsAt(S().live.threshRuleActions, rule);
    return rows ? cfgfake::Count(*rows) : 0;
}
int32_t Cfg_GetThreshRuleAction(CfgOrigin* o, CfgRuleActionRec* r, uint32_t rule, uint32_t i)
{
    const auto* rows = ActionsAt(S().live.threshRuleActions, rule);
    return rows ? cfgfake::Get(*rows, o, r, i) : 0;
}
// Looks the table name up as it is: unlike the rules, routes of a table called "main" are scripted
// under "main".
uint32_t Cfg_GetRouteCount(const char* table)
{
    const auto* rows = Keyed(S().live.routes, table);
    return rows ? cfgfake::Count(*rows) : 0;
}
int32_t Cfg_GetRoute(CfgOrigin* o, CfgRouteRec* r, const char* table, uint32_t i)
{
    const auto* rows = Keyed(S().live.routes, table);
    return rows ? cfgfake::Get(*rows, o, r, i) : 0;
}
uint32_t Cfg_GetOspfAreaCount(const char* p)
{
    const auto* rows = Keyed(S().live.ospfAreas, p);
    return rows ? cfgfake::Count(*rows) : 0;
}
int32_t Cfg_GetOspfArea(CfgOrigin* o, CfgOspfAreaRec* r, const char* p, uint32_t i)
{
    const auto* rows = Keyed(S().live.ospfAreas, p);
    return rows ? cfgfake::Get(*rows, o, r, i) : 0;
}
// Like the pair above, but for rows filed under process and area together. The functions use
// Keyed, so names match without regard to case.
#define FL_FAKE_AREA_PAIR(Kind, Rec, member)                                                   \
    uint32_t Cfg_GetOspf##Kind##Count(const char* p, const char* a)                            \
    {                                                                                          \
        const auto* rows = Keyed(S().live.member, p, a);                                       \
        return rows ? cfgfake::Count(*rows) : 0;                                               \
    }                                                                                          \
    int32_t Cfg_GetOspf##Kind(CfgOrigin* o, Rec* r, const char* p, const char* a, uint32_t i) \
    {                                                                                          \
        const auto* rows = Keyed(S().live.member, p, a);                                       \
        return rows ? cfgfake::Get(*rows, o, r, i) : 0;                                        \
    }
FL_FAKE_AREA_PAIR(Aggregate, CfgOspfAggregateRec, ospfAggregates)
FL_FAKE_AREA_PAIR(Iface, CfgOspfIfaceRec, ospfIfaces)
FL_FAKE_AREA_PAIR(Neighbor, CfgOspfNeighborRec, ospfNeighbors)
FL_FAKE_AREA_PAIR(Vlink, CfgOspfVlinkRec, ospfVlinks)
#undef FL_FAKE_AREA_PAIR
uint32_t Cfg_GetNatPoolCount() { return cfgfake::Count(S().live.natPools); }
int32_t Cfg_GetNatPool(CfgOrigin* o, CfgNatPoolRec* r, uint32_t i) { return cfgfake::Get(S().live.natPools, o, r, i); }

uint32_t Cfg_GetSettingsGroupCount() { return S().isLive ? static_cast<uint32_t>(S().live.settings.size()) : 0; }

// Writes at most capacity names but returns the full count: with 3 groups and room for 2 it fills
// 2 and returns 3. A capacity of 0 touches neither array, so it can be used to ask for the size
// first.
uint32_t Cfg_GetSettingsGroups(const char** shortNames, const char** longNames, uint32_t capacity)
{
    uint32_t count = Cfg_GetSettingsGroupCount();
    for (uint32_t i = 0; i < count && i < capacity; ++i) {
        // Points into the live group, so the names hold until the next parse or clean-up.
        shortNames[i] = S().live.settings[i].shortName.c_str();
        longNames[i] = S().live.settings[i].longName.c_str();
    }
    return count;
}

// Gives the caller a copy of one group, to be freed with Cfg_FreeSettingsList, or null if no short
// name matches. The bytes are copied as they are: a text that an entry points to stays with the
// live parse and goes when it does.
CfgSettingsList* Cfg_GetSettingsList(const char* groupShortName)
{
    if (!S().isLive || !groupShortName)
        return nullptr;
    for (const cfgfake::SettingsGroup& group : S().live.settings) {
        if (strcasecmp(group.shortName.c_str(), groupShortName) != 0)
            continue;
        auto* list = static_cast<CfgSettingsList*>(std::calloc(1, sizeof(CfgSettingsList)));
        list->count = group.count;
        // The extra byte keeps the request above zero, as malloc may return null for a size of 0
        // and an empty group should still have a buffer.
        list->entries = static_cast<uint8_t*>(std::malloc(group.entries.size() + 1));
        if (!group.entries.empty())
            std::memcpy(list->entries, group.entries.data(), group.entries.size());
        return list;
    }
    return nullptr;
}

// The entries go first, since their address is read from the list.
void Cfg_FreeSettingsList(CfgSettingsList* list)
{
    if (!list)
        return;
    std::free(list->entries);
    std::free(list);
}
