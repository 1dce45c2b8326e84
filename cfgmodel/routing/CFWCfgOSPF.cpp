/*
 * Loads OSPF router processes, their areas and the areas' members from the parser's rows, checks
 * them, and writes them back as 8.x text or 9.x XML. The objects form a tree: the OSPF section
 * holds processes, a process holds areas, and an area holds four member sections with the
 * interface, neighbour, aggregate and virtual link entries. Parse runs down that tree after each
 * level's rows are loaded, because the lower accessors are asked by process and area name.
 * Interfaces have to be loaded before neighbours, which point at interface entries of their own
 * area. Comment lines are found through the parser's line index and shared out between process and
 * area. Section names contain the names of their owners, so a rename is passed down.
 */
#include "cfgmodel/routing/CFWCfgOSPF.h"

#include <algorithm>
#include <memory>
#include <string>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgmodel/core/CfgRefChecks.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgSecretWipe.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/logs/CfgLogSeverity.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"
#include "foundation/IpAddress.h"
#include "foundation/StrNumber.h"

namespace {

// Bits per second. The 8.x writer leaves the reference bandwidth out when it equals this value, so
// a reader of that text has to assume the same one.
constexpr uint64_t kDefaultReferenceBandwidth = 1000000000;
constexpr uint32_t kMaxMd5KeyId = 255;

// Turns a null field of a parser record into an empty string, so the setters can be called without
// testing each field.
CString Text(const char* text) { return CString(text ? text : ""); }

// An unsigned value of a process in a signed 9.x integer: above the maximum it is written as
// the maximum, with the WARNING every limit gives.
void AppendCappedAttr(CString& out, const char* name, uint64_t value, const CString& owner)
{
    // Compared in 64 bits before the cast below. An unsigned value such as 3000000000 would
    // otherwise turn negative in the int32_t.
    if (value > static_cast<uint64_t>(kXmlIntMax)) {
        AddCfgMessage(CFGMSG_WARNING, LoadStringFormat(IDS_CFG_VALUE_CAPPED, static_cast<const char*>(owner), name,
                                                       std::to_string(value).c_str(), static_cast<long>(kXmlIntMax)));
        value = kXmlIntMax;
    }
    AppendXmlIntAttr(out, name, static_cast<int32_t>(value));
}

// Gives the message only; the caller has already decided not to write the attribute.
void ReportLeftOut(const CString& owner, const char* name, const CString& value)
{
    AddCfgMessage(CFGMSG_ERROR, LoadStringFormat(IDS_CFG_VALUE_LEFT_OUT, static_cast<const char*>(owner), name,
                                                 static_cast<const char*>(value)));
}

// Both arrays are indexed by the Kind of a member section, so their order has to follow that enum.
// FindIfacesSect also recognises the interface section by the text "OSPFIFACES_".
const char* const kMemberPrefixes[] = {"OSPFIFACES_", "OSPFNEIGHBORS_", "OSPFAGGREGATES_", "OSPFVLINKS_"};
const char* const kMemberNames[] = {"Interfaces", "Neighbors", "Aggregates", "VLinks"};

// Joins prefix, process name and area name: the interfaces of area "a1" in process "p1" become
// "OSPFIFACES_p1_a1". The name has to be built again whenever either owner is renamed.
CString MemberSectionName(CFWCfgOSPFMemberSect::Kind kind, const CFWCfgOSPFAreaSect& area)
{
    CString name(kMemberPrefixes[kind]);
    if (area.GetProcess())
        name += area.GetProcess()->GetSubSectName() + "_";
    return name + area.GetSubSectName();
}

// ---- comment lines of the 8.x text ----
// A process's own comment lines and those after its last row have no entry to attach to, and
// an area keeps every line before its AREA row: such texts hold their lines joined by CR LF.

constexpr const char* kCommentBreak = "\r\n";

// The index of the row of that line in the parser's line index; -1 when it has none.
int RowIndexOf(int32_t line)
{
    const CfgLineIndex* index = Cfg_GetLineIndex();
    if (!index || !index->entries || line <= 0)
        return -1;
    const CfgLineIndexEntry* begin = index->entries;
    const CfgLineIndexEntry* end = begin + index->count;
    const CfgLineIndexEntry* row = std::lower_bound(
        begin, end, line, [](const CfgLineIndexEntry& e, int32_t wanted) { return e.line < wanted; });
    return row != end && row->line == line ? static_cast<int>(row - begin) : -1;
}

bool IsCommentRow(int row)
{
    // The bounds test lets callers step one row past either end of the index: row -1 or row count
    // simply answers false, which is what ends their loops.
    const CfgLineIndex* index = Cfg_GetLineIndex();
    return index && index->entries && row >= 0 && static_cast<uint32_t>(row) < index->count &&
           index->entries[row].text != nullptr;
}

void AppendCommentLine(CString& joined, int row)
{
    // The row has to have passed IsCommentRow, because the index and its text are used here
    // without another test. A line whose comment text is empty is dropped, so the joined text
    // never gets an empty line from here.
    const CString text(Cfg_CommentText(Cfg_GetLineIndex()->entries[row].text));
    if (text.IsEmpty())
        return;
    if (!joined.IsEmpty())
        joined += kCommentBreak;
    joined += text;
}

// The comment lines of the rows first..last (those that are comments), in file order.
CString CommentLinesBetween(int first, int last)
{
    CString joined;
    // A range whose last row lies before its first gives an empty text. The callers depend on that
    // when no comment lies between two rows.
    for (int row = std::max(first, 0); row <= last; ++row) {
        if (IsCommentRow(row))
            AppendCommentLine(joined, row);
    }
    return joined;
}

// The first row of the run of comment rows that ends just before the row.
int CommentRunStart(int row)
{
    // With comments in rows 4 and 5, row 6 gives 4. When row 5 is no comment the answer is 6
    // itself, so the range from the result to row - 1 is empty.
    int first = row;
    while (IsCommentRow(first - 1))
        --first;
    return first;
}

// The comment lines as 8.x comment rows.
void AppendCommentRows(CString& out, const CString& comment)
{
    // Splits at CR LF and gives each piece a row of its own. For "a\r\nb", the first pass finds
    // the break at 1, writes "  # a" and goes on at 3; the second finds none, writes "  # b" and
    // moves past the end, which stops the loop. An empty comment writes nothing.
    const std::string text = comment.Str();
    for (size_t at = 0; at < text.size();) {
        size_t next = text.find(kCommentBreak, at);
        if (next == std::string::npos)
            next = text.size();
        out += CString("  # ") + CString(text.substr(at, next - at).c_str()) + "\r\n";
        at = next + 2;
    }
}

}  // namespace

// ---- authentication and router IDs ----

void StoreOspfAuth(CFWCfgObject& owner, CfgOspfAuth& held, const CfgOspfAuth& auth)
{
    // The fields go through the owner's setters instead of a plain struct copy, and the key takes
    // the setter for secrets. The owner has to be the object that contains the held struct.
    owner.SetDword(held.type, auth.type);
    owner.SetDword(held.keyId, auth.keyId);
    owner.SetDword(held.method, auth.method);
    owner.SetSecret(held.key, auth.key);
}

// Used with braces for an entry's own authentication and without them for a process. Type 2 with
// ID 5, method 1 and key K gives "AUTH TYPE message-digest-key ID 5 METHOD MD5 KEY K "; type 1 in
// braces gives "AUTH { TYPE authentication-key KEY K } ". Types other than 1 and 2 are written as
// null.
CString GetOspfAuthCfgText(const CfgOspfAuth& auth, bool braces)
{
    CString text(braces ? "AUTH { TYPE " : "AUTH TYPE ");
    const char* close = braces ? "} " : "";
    if (auth.type == 1) {
        text += "authentication-key ";
        text += "KEY " + auth.key + " " + close;
    } else if (auth.type == 2) {
        text.AppendFormat("message-digest-key ID %lu ", static_cast<unsigned long>(auth.keyId));
        text += "METHOD ";
        text += auth.method == 1 ? "MD5 " : "??? ";
        text += "KEY " + auth.key + " " + close;
    } else {
        text += braces ? "null }" : "null";
    }
    return text;
}

void AppendOspfAuthXml(CString& out, const CfgOspfAuth& auth, const CString& owner)
{
    if (auth.type == 1) {
        AppendXmlAttr(out, "AuthType", "Passphrase");
        AppendXmlAttr(out, "AuthPassphrase", auth.key);
    } else if (auth.type == 2) {
        AppendXmlAttr(out, "AuthType", "MD5Digest");
        // An ID of 256 or more is not capped like other numbers, since a different ID would name
        // another key to the neighbour. The attribute is left out with an error, and the key
        // itself is still written.
        if (auth.keyId <= kMaxMd5KeyId)
            AppendXmlIntAttr(out, "AuthMD5ID", static_cast<int32_t>(auth.keyId));
        else
            ReportLeftOut(owner, "AuthMD5ID", CString(std::to_string(auth.keyId).c_str()));
        AppendXmlAttr(out, "AuthMD5Key", auth.key);
    } else {
        AppendXmlAttr(out, "AuthType", "None");
    }
}

// Returns 1 when the setting can be used, or 0 with the reason in errorText. The key is checked
// even when the process default applies, but then it may be empty.
int ValidateOspfAuth(const CfgOspfAuth& auth, bool useDefault, const CString& ownerKind, const CString& ownerName,
                     CString& errorText)
{
    // OSPF has room for 8 bytes of simple password and for a 16 byte MD5 key. The limit follows
    // the method alone, so anything but method 1 gets the short one.
    const int limit = auth.method == 1 ? 16 : 8;
    const int flags = useDefault || auth.type == 0 ? CFGSTR_EMPTY_OK : 0;
    if (!ValidateStringValue(auth.key, LoadStringFormat(IDS_CFG_OSPF_PASSPHRASE), limit, errorText, flags))
        return 0;
    // The ID matters only for a message digest that the entry uses itself, so a leftover ID under
    // another type or under the default does not block the object.
    if (!useDefault && auth.type == 2 && auth.keyId > kMaxMd5KeyId) {
        errorText = LoadStringFormat(IDS_CFG_OSPF_MD5_ID_RANGE, static_cast<unsigned long>(auth.keyId),
                                     static_cast<const char*>(ownerKind), static_cast<const char*>(ownerName));
        return 0;
    }
    return 1;
}

bool IsOspfRouterIdText(const CString& text)
{
    // An empty ID passes because a process may go without one. CFWCfgOSPFVLink::Validate needs an
    // ID and so tests for an empty text itself.
    if (text.IsEmpty())
        return true;
    const char* begin = text;
    uint32_t number = 0;
    const char* end = nullptr;
    if (begin[0] >= '0' && begin[0] <= '9' && Str_ParseULong(&number, begin, -1, &end, 10) > 0)
        return true;
    uint32_t address = 0;
    // The parse has to end on the terminator, so an address followed by further characters is
    // refused.
    return Ip_ParseAddress(&address, begin, &end, nullptr) == 1 && end && *end == '\0';
}

bool IsXmlRouterId(const CString& text)
{
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *p++ != '.')
            return false;
        int digits = 0;
        unsigned value = 0;
        const char* first = p;
        // Reads up to four digits, one more than allowed, so that "1000" is seen as too long.
        // Stopping there also keeps the value at 9999 or less, so it cannot overflow.
        while (*p >= '0' && *p <= '9' && digits < 4) {
            value = value * 10 + static_cast<unsigned>(*p++ - '0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && *first == '0'))
            return false;
    }
    return *p == '\0';
}

void AppendOspfRouterIdXml(CString& out, const char* attribute, const CString& routerId, const CString& owner)
{
    // An ID written as a plain number, such as "1", is valid in the model but has no dotted form
    // to write, so it ends in the message. The quotes make an empty ID visible there.
    if (IsXmlRouterId(routerId))
        AppendXmlAttr(out, attribute, routerId);
    else
        ReportLeftOut(owner, attribute, CString("\"") + routerId + "\"");
}

// ---- the OSPF section ----

CFWCfgOSPFSect::CFWCfgOSPFSect(CFWCfg* document, CFWCfgSect* parentSection) : CFWCfgSect(document, parentSection)
{
    SetName("OSPF");
    // The description is looked up by the 8.x keyword, which differs from the name the section has
    // in the model.
    SetDescription(Cfg_GetSectionDescription("OSPFROUTER"));
    SetFlags(kGroup | kInitValue);
}

// The processes go first, while the objects their areas name live.
CFWCfgOSPFSect::~CFWCfgOSPFSect() { DeleteAllSubSects(); }

CFWCfgOSPFASSect* CFWCfgOSPFSect::GetProcess(int index) const
{
    // The cast is unchecked, so nothing but processes may be added to this section as
    // sub-sections.
    return static_cast<CFWCfgOSPFASSect*>(GetSubSect(index));
}

CFWCfgOSPFASSect* CFWCfgOSPFSect::FindProcess(const char* name) const
{
    return name ? static_cast<CFWCfgOSPFASSect*>(FindSubSect(name, false)) : nullptr;
}

// Works in two passes. The rows first create the processes with their own settings, then each
// process loads its areas, which needs the process name to be in place.
bool CFWCfgOSPFSect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    const bool loaded = LoadParserRows(*this, Cfg_GetOspfProcessCount, Cfg_GetOspfProcess,
                                       [&](const CfgOrigin& origin, const CfgOspfProcessRec& record) {
        auto* process = new CFWCfgOSPFASSect(document, this);
        AddSubSect(process);
        CString name;
        // The same form that OnSubSectRenamed builds when the process is renamed later; the two
        // have to stay in step.
        name.Format("OSPFAS_%s", static_cast<const char*>(FieldChars(record.name)));
        process->SetName(name);
        process->RenameSubSect(Text(record.name));
        process->m_line = origin.line;
        process->SetRouterIds(Text(record.routerId), Text(record.routerIdHaMaster), Text(record.routerIdHaSlave));
        process->SetReferenceBandwidth(record.referenceBandwidth);
        process->SetDword(process->m_rfc1583, record.rfc1583);
        process->SetDword(process->m_spfHoldTime, record.spfHoldTime);
        process->SetDword(process->m_spfDelay, record.spfDelay);
        process->SetDword(process->m_lsaGroupPacing, record.lsaGroupPacing);
        process->SetDword(process->m_memoryMaxUsage, record.memoryMaxUsage);
        process->SetDword(process->m_routesHoldTime, record.routesHoldTime);
        // The order is the one of m_debug: packet, hello, database description, exchange, LSA,
        // SPF, route. Both name tables in CFWCfgOSPFASSect::Write are indexed by it.
        const uint32_t levels[7] = {record.debugPacket, record.debugHello, record.debugDdesc, record.debugExchange,
                                    record.debugLsa,    record.debugSpf,   record.debugRoute};
        process->SetDebugLevels(levels);
        CfgOspfAuth auth;
        auth.type = record.authType;
        auth.keyId = record.authId;
        auth.method = record.authMd5;
        auth.key = record.authKey;
        process->SetAuth(auth);
        // The local copy of the key is wiped once the process has stored its own, so the loader
        // leaves no second copy behind. It has to come after SetAuth, which reads it.
        WipeSecretText(auth.key);
        process->SetLogReceiverByName(record.log.receiver, origin.line);
        // The severity of the row counts only together with a receiver. Without one the document
        // decides which value stands for "not set".
        if (record.log.receiver[0])
            process->SetLogSeverityName(record.log.severity);
        else
            process->SetLogSeverity(SeverityWithoutReceiver(document));
        return process;
    });
    if (!loaded)
        return false;
    // Filling in the fields is not a change to the configuration, so the mark left by loading is
    // cleared.
    SetModified(0);
    bool parsed = true;
    for (int i = 0; i < GetProcessCount(); ++i)
        parsed = GetProcess(i)->Parse() && parsed;
    return parsed;
}

bool CFWCfgOSPFSect::HasUsedObjects(bool withParents, CFWCfg* document)
{
    // With withParents set, use of the parent section is enough; otherwise the section counts as
    // used as soon as it holds a process.
    if (withParents && GetParentSection() && GetParentSection()->HasUsedObjects(true, document))
        return true;
    return GetProcessCount() > 0;
}

bool CFWCfgOSPFSect::HasContent() { return GetDocument() && HasUsedObjects(true, GetDocument()); }

bool CFWCfgOSPFSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    if (!GetDocument())
        return false;
    // Having no process is a success that writes nothing, not even the description line.
    if (GetProcessCount() == 0)
        return true;
    out += GetDescription(flags) + "\r\n";
    bool written = true;
    for (int i = 0; i < GetProcessCount(); ++i)
        written = GetProcess(i)->Write(out, documents, flags) && written;
    return written;
}

// ---- router processes ----

CFWCfgOSPFASSect::CFWCfgOSPFASSect(CFWCfg* document, CFWCfgOSPFSect* ospf)
    : CFWCfgSect(document, nullptr), m_logReceiver(this), m_ospf(ospf)
{
    SetFlags(kNamedSubSect | kGroup | kInitValue);
}

CFWCfgOSPFASSect::~CFWCfgOSPFASSect()
{
    // The reference is let go and the areas are deleted here in the body, while this object's
    // members still exist. Left to the base class, the areas would go after those members were
    // destroyed, though they reach back to their process.
    m_logReceiver.SetTarget(nullptr);
    WipeSecretText(m_auth.key);
    DeleteAllSubSects();
}

CFWCfgOSPFAreaSect* CFWCfgOSPFASSect::GetArea(int index) const
{
    return static_cast<CFWCfgOSPFAreaSect*>(GetSubSect(index));
}

CFWCfgOSPFAreaSect* CFWCfgOSPFASSect::FindArea(const char* name) const
{
    return name ? static_cast<CFWCfgOSPFAreaSect*>(FindSubSect(name, false)) : nullptr;
}

void CFWCfgOSPFASSect::SetRouterIds(const CString& routerId, const CString& haMaster, const CString& haSlave)
{
    SetString(m_routerId, routerId);
    SetString(m_haMaster, haMaster);
    SetString(m_haSlave, haSlave);
}

void CFWCfgOSPFASSect::SetReferenceBandwidth(uint64_t bitsPerSecond)
{
    // The rate is 64 bits wide, because 10 Gbit/s is 10000000000 and does not fit in 32. It
    // therefore compares and marks the change itself instead of using SetDword.
    if (m_referenceBandwidth == bitsPerSecond)
        return;
    m_referenceBandwidth = bitsPerSecond;
    SetModified(1);
}

void CFWCfgOSPFASSect::SetDebugLevels(const uint32_t (&levels)[7])
{
    for (int i = 0; i < 7; ++i)
        SetDword(m_debug[i], levels[i]);
}

void CFWCfgOSPFASSect::SetAuth(const CfgOspfAuth& auth) { StoreOspfAuth(*this, m_auth, auth); }

void CFWCfgOSPFASSect::SetLogReceiverByName(const char* name, int32_t line)
{
    // A name that stands for "none" clears the reference instead of being looked up, so it is not
    // treated as an unknown receiver.
    if (CFWCfgRef::IsNoneName(name))
        m_logReceiver.SetTarget(nullptr);
    else
        m_logReceiver.SetTargetByName(name, line);
}

CString CFWCfgOSPFASSect::GetLogReceiverName() const
{
    const CFWCfgObject* target = static_cast<const CFWCfgRef&>(m_logReceiver).GetTarget();
    return target ? CString(target->GetNameSz()) : CString();
}

void CFWCfgOSPFASSect::SetLogSeverityName(const char* name)
{
    SetLogSeverity(GetCfgLogSeverity(name));
}

CString CFWCfgOSPFASSect::GetLogSeverityText() const
{
    // A severity without a name in the table, such as the value for "not set", is written as
    // "default".
    const char* name = Cfg_LogLevelName(m_logSeverity);
    return CString(name ? name : "default");
}

void CFWCfgOSPFASSect::OnSubSectRenamed(const CString&)
{
    // The process name is part of the section names below it. Renaming "p1" to "p2" gives
    // OSPFAS_p2, then OSPFAREA_p2_a1 for the area, and OSPFIFACES_p2_a1 and the like for its
    // members.
    SetName(CString("OSPFAS_") + GetSubSectName());
    for (int i = 0; i < GetAreaCount(); ++i)
        GetArea(i)->OnOwnerRenamed();
}

// Stops at the first problem and leaves its message as the error text. Success clears the text, so
// an old error does not stay on the object.
bool CFWCfgOSPFASSect::Validate()
{
    CString error;
    CString name = GetSubSectName();
    const CString label = LoadStringFormat(IDS_CFG_OSPF_ROUTER_PROCESS);
    if (!ValidateObjectName(name, label, 32, error, 0)) {
        SetErrorText(error);
        return false;
    }
    if (!IsOspfRouterIdText(m_routerId)) {
        SetErrorText(LoadStringFormat(IDS_CFG_OSPF_NO_ROUTER_ID, static_cast<const char*>(label)));
        return false;
    }
    if (!ValidateOspfAuth(m_auth, false, label, name, error)) {
        SetErrorText(error);
        return false;
    }
    SetErrorText(CString());
    return true;
}

bool CFWCfgOSPFASSect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    // A copy that lives for the whole method: the row accessor below holds it by reference and
    // asks the parser by this name.
    const CString processName = GetSubSectName();
    int32_t firstAreaLine = 0;
    const ParserRows<CfgOspfAreaRec> rows{Cfg_GetOspfAreaCount(processName),
                                          [&](CfgOrigin* origin, CfgOspfAreaRec* record, uint32_t i) {
                                              return Cfg_GetOspfArea(origin, record, processName, i);
                                          }};
    const bool loaded = LoadParserRows(*this, rows, [&](const CfgOrigin& origin, const CfgOspfAreaRec& record) {
        // The constructor also creates the four member sections, which stay empty until the area's
        // own Parse runs further down.
        auto* area = new CFWCfgOSPFAreaSect(document, record.name, this);
        AddSubSect(area);
        area->SetAreaId(Text(record.id));
        area->SetDword(area->m_stub, record.stub);
        area->SetDword(area->m_summarize, record.summarize);
        area->SetDword(area->m_stubMetric, record.stubMetric);
        area->SetDword(area->m_nssa, record.nssa);
        // A filter text the model cannot hold leaves the filter empty and marks the line.
        area->m_externalFilter.SetTarget(document->FindNetObjectMarking(record.externalFilter ? record.externalFilter : "", origin.line));
        area->m_interAreaFilter.SetTarget(document->FindNetObjectMarking(record.interAreaFilter ? record.interAreaFilter : "", origin.line));
        // Every comment line right before the AREA row is the area's.
        const int row = RowIndexOf(origin.line);
        // Row 0 has nothing above it, and -1 means the line has no row. When the row above is no
        // comment, the range is empty and the area gets an empty comment.
        if (row > 0)
            area->SetSubSectComment(CommentLinesBetween(CommentRunStart(row), row - 1));
        // Keeps the smallest known line instead of trusting the order of the rows.
        // AttachOwnComments uses it as the end of the head of the process.
        if (origin.line > 0 && (firstAreaLine == 0 || origin.line < firstAreaLine))
            firstAreaLine = origin.line;
        NoteRowLine(origin.line);
        return RowAnswer::KeptByLoad();
    });
    if (!loaded)
        return false;
    // Has to wait until the area rows are loaded, since only then is the first area's line known.
    // It stays 0 when there is no area with a line.
    AttachOwnComments(firstAreaLine);
    SetModified(0);
    bool parsed = true;
    for (int i = 0; i < GetAreaCount(); ++i)
        parsed = GetArea(i)->Parse() && parsed;
    // The comment lines after the process's last row have no row to go before.
    const int last = RowIndexOf(m_lastRowLine);
    if (last >= 0) {
        // With the last row at 12 and comments at 13 and 14, end becomes 14 and rows 13 to 14 are
        // kept. Without a comment at 13 the range is 13 to 12, which is empty.
        int end = last;
        while (IsCommentRow(end + 1))
            ++end;
        SetString(m_trailingComment, CommentLinesBetween(last + 1, end));
    }
    // Cleared once more because the areas' contents and the trailing comment were filled in after
    // the first time.
    SetModified(0);
    return parsed;
}

// The comment lines in the head of the process (after OSPFROUTER, before the run of lines
// that belongs to the first area) follow the one before the header: between OSPFROUTER and NAME
// is where the 8.x text writes them.
void CFWCfgOSPFASSect::AttachOwnComments(int32_t firstAreaLine)
{
    // A process that was not read from a line has no row, so it has no comments to collect.
    const int own = RowIndexOf(m_line);
    if (own < 0)
        return;
    int end = own;
    if (const int area = RowIndexOf(firstAreaLine); area > own) {
        // Stops before the comments that belong to the area. With the process at row 10, a comment
        // at 11, another kind of row at 12, comments at 13 and 14 and the area at 15, the run
        // starts at 13 and rows 11 to 12 are searched, which gives the comment at 11. If rows 11
        // to 14 are all comments, the area keeps them all.
        end = CommentRunStart(area) - 1;
    } else {
        // Without an area after the process row, only the unbroken run of comments right below
        // that row is taken.
        while (IsCommentRow(end + 1))
            ++end;
    }
    const CString head = CommentLinesBetween(own + 1, end);
    if (head.IsEmpty())
        return;
    // The existing comment stays in front and the new lines follow after a break, which keeps the
    // order of the file.
    CString comment = GetSubSectComment();
    if (!comment.IsEmpty())
        comment += kCommentBreak;
    SetSubSectComment(comment + head);
}

CString CFWCfgOSPFASSect::GetHeader(int flags)
{
    if (flags & CFGWRITE_XML)
        return CString("<!-- OSPFROUTER -->\r\n");
    return CString("OSPFROUTER\r\n");
}

bool CFWCfgOSPFASSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    // Header and footer are written only when the list of written documents leads back to this
    // section's own document. The body is written in either case.
    const bool own = JoinWrittenDocuments(documents) == document;
    if (own)
        out += GetHeader(flags);
    const CString& name = GetSubSectName();
    const CString& comment = GetSubSectComment();
    if (flags & CFGWRITE_XML) {
        // The XML element has a single Comments attribute, so the leading and trailing comments
        // are joined in it. The 8.x branch writes them apart, before NAME and after the last area.
        CString comments = comment;
        if (!comments.IsEmpty() && !m_trailingComment.IsEmpty())
            comments += kCommentBreak;
        comments += m_trailingComment;
        out += "  <OSPFProcess ";
        AppendXmlAttr(out, "Name", name);
        // An empty ID is skipped here because AppendOspfRouterIdXml would report it as a value
        // left out, although having none is allowed.
        if (!m_routerId.IsEmpty())
            AppendOspfRouterIdXml(out, "RouterID", m_routerId, name);
        // 9.x has HA addresses only on a gateway with High Availability: a PrivRouterID naming one
        // elsewhere disables the whole process there.
        if (!m_haMaster.IsEmpty() || !m_haSlave.IsEmpty()) {
            if (document->HasCapability("HA"))
                AppendXmlAttr(out, "PrivRouterID", AddAutoHAAddress(m_haMaster, m_haSlave, document, flags));
            else
                AddCfgMessage(CFGMSG_IGNORED, name + ": The HA router IDs have no 9.x form on a gateway without "
                                                     "High Availability; PrivRouterID is left out.");
        }
        // The converter writes no log setting of a process: the XLOG would go without a word.
        if (!m_logReceiver.IsEmpty())
            AddCfgMessage(CFGMSG_IGNORED, name + ": XLOG { Dest " + GetLogReceiverName() +
                                              " } is not converted; the process keeps the 9.x default log setting.");
        AppendXmlAttr(out, "RFC1583", m_rfc1583 ? "True" : "False");
        AppendCappedAttr(out, "SPFHoldTime", m_spfHoldTime, name);
        AppendCappedAttr(out, "SPFDelayTime", m_spfDelay, name);
        AppendCappedAttr(out, "LSAGroupPacing", m_lsaGroupPacing, name);
        AppendCappedAttr(out, "RoutesHoldtime", m_routesHoldTime, name);
        // The 64-bit rate is split into a number and a unit, which go out as two attributes that
        // have to be read together.
        uint32_t value = 0;
        CString unit;
        FormatLinkSpeed(m_referenceBandwidth, value, unit);
        AppendCappedAttr(out, "RefBandwidthValue", value, name);
        AppendXmlAttr(out, "RefBandwidthUnit", unit);
        AppendCappedAttr(out, "MemoryMaxUsage", m_memoryMaxUsage, name);
        static const char* const kDebugAttrs[7] = {"DebugPacket",   "DebugHello", "DebugDDesc", "DebugExchange",
                                                   "DebugLSA",      "DebugSPF",   "DebugRoute"};
        for (int i = 0; i < 7; ++i)
            AppendXmlAttr(out, kDebugAttrs[i], GetPriorityName(m_debug[i] <= 3 ? static_cast<int>(m_debug[i]) : 0));
        AppendOspfAuthXml(out, m_auth, name);
        // The comments are the last attribute. The start tag is closed right after them, and the
        // areas follow as child elements.
        if (!comments.IsEmpty())
            AppendXmlAttr(out, "Comments", comments);
        out += ">\r\n";
        for (int i = 0; i < GetAreaCount(); ++i)
            GetArea(i)->Write(out, documents, flags);
        out += "  </OSPFProcess>\r\n";
    } else {
        AppendCommentRows(out, comment);
        out += "  NAME " + name + "\r\n";
        if (!m_routerId.IsEmpty())
            out += "  ROUTERID " + m_routerId + "\r\n";
        if (!m_haMaster.IsEmpty())
            out += "  ROUTERID_HAMASTER " + m_haMaster + "\r\n";
        if (!m_haSlave.IsEmpty())
            out += "  ROUTERID_HASLAVE " + m_haSlave + "\r\n";
        // From here on, a setting is written only when it differs from the value it is compared
        // with. These values have to equal those a reader assumes for a missing keyword, or a
        // round trip would change the process.
        if (m_rfc1583)
            out += "  RFC1583 yes\r\n";
        if (m_spfHoldTime != 10)
            out.AppendFormat("  SPF_HOLDTIME %lu\r\n", static_cast<unsigned long>(m_spfHoldTime));
        if (m_spfDelay != 5)
            out.AppendFormat("  SPF_DELAY %lu\r\n", static_cast<unsigned long>(m_spfDelay));
        if (m_lsaGroupPacing != 10)
            out.AppendFormat("  LSA_GROUP_PACING %lu\r\n", static_cast<unsigned long>(m_lsaGroupPacing));
        if (m_referenceBandwidth != kDefaultReferenceBandwidth) {
            uint32_t value = 0;
            CString unit;
            FormatLinkSpeed(m_referenceBandwidth, value, unit);
            out.AppendFormat("  REFERENCE_BANDWITH %lu%s\r\n", static_cast<unsigned long>(value),
                             static_cast<const char*>(unit));
        }
        if (m_memoryMaxUsage != 0)
            out.AppendFormat("  MEMORYMAXUSAGE %lu\r\n", static_cast<unsigned long>(m_memoryMaxUsage));
        if (m_routesHoldTime != 45)
            out.AppendFormat("  ROUTES_HOLDTIME %lu\r\n", static_cast<unsigned long>(m_routesHoldTime));
        // The severity is written only inside XLOG, so without a receiver it does not appear at
        // all.
        if (!m_logReceiver.IsEmpty())
            out += "  XLOG { Dest " + GetLogReceiverName() + " " + GetLogSeverityText() + " }\r\n";
        static const char* const kDebugWords[7] = {"PACKET", "HELLO", "DDESC", "EXCHANGE", "LSA", "SPF", "ROUTE"};
        CString debug;
        // Level 0 is left out. With HELLO at 2 and LSA at 1 the line reads "DEBUG { HELLO 2 LSA 1
        // }"; with all seven at 0 there is no DEBUG line.
        for (int i = 0; i < 7; ++i) {
            if (m_debug[i] != 0)
                debug.AppendFormat("%s %u ", kDebugWords[i], m_debug[i]);
        }
        if (!debug.IsEmpty())
            out += "  DEBUG { " + debug + "}\r\n";
        // Written for any type, so a process without authentication says "AUTH TYPE null"
        // outright.
        out += "  " + GetOspfAuthCfgText(m_auth, false) + "\r\n";
        out += "\r\n";
        for (int i = 0; i < GetAreaCount(); ++i)
            GetArea(i)->Write(out, documents, flags);
        AppendCommentRows(out, m_trailingComment);
    }
    if (own)
        out += GetFooter(flags);
    return true;
}

// ---- areas ----

CFWCfgOSPFAreaSect::CFWCfgOSPFAreaSect(CFWCfg* document, const char* name, CFWCfgOSPFASSect* process)
    : CFWCfgSect(document, nullptr), m_externalFilter(this), m_interAreaFilter(this), m_process(process)
{
    SetFlags(kNamedSubSect | kGroup | kInitValue);
    // The area gets its name before the member sections are made, because their constructor builds
    // its section name from it.
    RenameSubSect(Text(name));
    // Without a document or a process the area stays an empty shell with no member sections, and
    // the Find methods then return null.
    if (!document || !process)
        return;
    // The order matters. Interfaces come before neighbours because CFWCfgOSPFMemberSect::Parse
    // looks up a neighbour's interface among the entries already loaded. The members are also
    // written in this order.
    for (auto kind : {CFWCfgOSPFMemberSect::kIfaces, CFWCfgOSPFMemberSect::kNeighbors,
                      CFWCfgOSPFMemberSect::kAggregates, CFWCfgOSPFMemberSect::kVLinks})
        AddSubSect(new CFWCfgOSPFMemberSect(document, this, kind));
}

CFWCfgOSPFAreaSect::~CFWCfgOSPFAreaSect()
{
    // The members go first, while the area they point back to is still whole; then the filter
    // references are let go.
    DeleteAllSubSects();
    m_externalFilter.SetTarget(nullptr);
    m_interAreaFilter.SetTarget(nullptr);
}

void CFWCfgOSPFAreaSect::OnSubSectRenamed(const CString&) { OnOwnerRenamed(); }

void CFWCfgOSPFAreaSect::OnOwnerRenamed()
{
    // Gives "OSPFAREA_p1_a1" for area "a1" of process "p1", then lets the member sections build
    // their names from the same two parts. It serves a rename of the area as well as one of the
    // process.
    CString name("OSPFAREA_");
    if (m_process)
        name += m_process->GetSubSectName() + "_";
    SetName(name + GetSubSectName());
    for (int i = 0; i < GetSubSectCount(); ++i) {
        if (auto* members = dynamic_cast<CFWCfgOSPFMemberSect*>(GetSubSect(i)))
            members->OnOwnerRenamed();
    }
}

CFWCfgSect* CFWCfgOSPFAreaSect::FindIfacesSect() const
{
    for (int i = 0; i < GetSubSectCount(); ++i) {
        // Compares the first 11 characters, which is the length of "OSPFIFACES_". Changing the
        // prefix in kMemberPrefixes means changing both the text and the length here.
        if (GetSubSect(i)->GetName().Left(11) == "OSPFIFACES_")
            return GetSubSect(i);
    }
    return nullptr;
}

CFWCfgSect* CFWCfgOSPFAreaSect::FindMembers(int kind) const
{
    for (int i = 0; i < GetSubSectCount(); ++i) {
        // Goes by the kind instead of the name, so it does not depend on how the sections are
        // called. Sub-sections of another type are passed over.
        auto* members = dynamic_cast<CFWCfgOSPFMemberSect*>(GetSubSect(i));
        if (members && members->GetKind() == kind)
            return members;
    }
    return nullptr;
}

CFWCfgItem* CFWCfgOSPFAreaSect::FindInterface(const char* name) const
{
    auto* ifaces = dynamic_cast<CFWCfgOSPFMemberSect*>(FindIfacesSect());
    return ifaces ? ifaces->FindInterface(name) : nullptr;
}

bool CFWCfgOSPFAreaSect::Parse()
{
    return ParseSubSects();
}

bool CFWCfgOSPFAreaSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    // Called for its effect on the list of documents. An area has no header or footer of its own,
    // so the result is not needed.
    JoinWrittenDocuments(documents);
    const CString& name = GetSubSectName();
    const CString& comment = GetSubSectComment();
    auto* external = m_externalFilter.GetTarget();
    auto* interArea = m_interAreaFilter.GetTarget();
    if (flags & CFGWRITE_XML) {
        out += "    <OSPFArea ";
        AppendXmlAttr(out, "Name", name);
        AppendXmlAttr(out, "AreaID", m_areaId);
        // Summarising and the stub metric have a meaning only in a stub area, so both outputs
        // leave them out for a normal one.
        if (m_stub) {
            AppendXmlAttr(out, "Stub", "True");
            AppendXmlAttr(out, "StubSummarize", m_summarize ? "True" : "False");
            AppendCappedAttr(out, "StubMetric", m_stubMetric, name);
            if (m_nssa)
                AddCfgMessageOnce(CFGMSG_INFO, name + ": NSSA not supported");
        }
        // A filter is written as an object made from its display text, not under the name of the
        // object it refers to. An empty filter gives no attribute.
        if (external)
            AppendXmlAttr(out, "FilterExternal", AddAutoNetObject(external->GetDisplayText(false), document, true));
        if (interArea)
            AppendXmlAttr(out, "FilterInterArea", AddAutoNetObject(interArea->GetDisplayText(false), document, true));
        if (!comment.IsEmpty())
            AppendXmlAttr(out, "Comments", comment);
        out += ">\r\n";
        for (int i = 0; i < GetSubSectCount(); ++i)
            GetSubSect(i)->Write(out, documents, flags);
        out += "    </OSPFArea>\r\n";
        return true;
    }
    AppendCommentRows(out, comment);
    out += "  AREA " + name + " ID " + m_areaId + " ";
    // The parser takes a stub area as summarising unless told otherwise, so "no" is written.
    if (m_stub) {
        // A stub area with summarising off, metric 10 and NSSA on gives "STUB { yes SUMMARIZE no
        // METRIC 10 NSSA yes } ".
        out.AppendFormat("STUB { %s %s METRIC %u %s } ", "yes", m_summarize ? "SUMMARIZE yes" : "SUMMARIZE no",
                         m_stubMetric, m_nssa ? "NSSA yes" : "");
    }
    // The block appears when at least one filter is set, and names only those that are.
    if (external || interArea) {
        out += "IMPORTFILTER { ";
        if (external)
            out += "EXTERNAL " + external->GetDisplayText(false) + " ";
        if (interArea)
            out += "INTERAREA " + interArea->GetDisplayText(false) + " ";
        out += "} ";
    }
    out += "\r\n";
    for (int i = 0; i < GetSubSectCount(); ++i)
        GetSubSect(i)->Write(out, documents, flags);
    out += "\r\n";
    return true;
}

// ---- member sections ----

CFWCfgOSPFMemberSect::CFWCfgOSPFMemberSect(CFWCfg* document, CFWCfgOSPFAreaSect* area, Kind kind)
    : CFWCfgSect(document, nullptr), m_area(area), m_kind(kind)
{
    SetFlags(kNamedSubSect | kInitValue);
    // The sub-section name is fixed by the kind, for example "Interfaces". The full section name
    // that tells one area's members from another's is built in the next step.
    RenameSubSect(kMemberNames[kind]);
    OnOwnerRenamed();
}

void CFWCfgOSPFMemberSect::OnOwnerRenamed()
{
    // Without an area and a process there is nothing to build the name from, so the section name
    // is left as it is.
    if (m_area && m_area->GetProcess())
        SetName(MemberSectionName(m_kind, *m_area));
}

CFWCfgItem* CFWCfgOSPFMemberSect::CreateItem()
{
    // The class made here has to match the kind, because Parse casts the new entry to the class of
    // that kind without a check.
    switch (m_kind) {
    case kIfaces:
        return new CFWCfgOSPFIface(this);
    case kNeighbors:
        return new CFWCfgOSPFNeighbor(this);
    case kAggregates:
        return new CFWCfgOSPFAggregate(this);
    case kVLinks:
        return new CFWCfgOSPFVLink(this);
    }
    return nullptr;
}

CFWCfgItem* CFWCfgOSPFMemberSect::FindInterface(const char* name) const
{
    if (m_kind != kIfaces || !name)
        return nullptr;
    for (int i = 0; i < GetItemCount(); ++i) {
        auto* iface = dynamic_cast<CFWCfgOSPFIface*>(GetItem(i));
        if (!iface)
            continue;
        // An entry is known by its own trimmed name, or by its interface when it has none. An
        // unnamed entry on "if1" is found as "IF1", but an entry named "A" on "if1" is found only
        // as "A". The first match wins.
        CString own = iface->GetName();
        own.Trim();
        if (own.IsEmpty() && iface->m_iface.GetTarget())
            own = iface->m_iface.GetTarget()->GetName();
        if (own.CompareNoCase(name) == 0)
            return iface;
    }
    return nullptr;
}

bool CFWCfgOSPFMemberSect::Validate()
{
    SetErrorText(CString());
    const int count = GetItemCount();
    // A comment row belongs to an entry below it, so one at the very end has nothing to go with
    // and is refused.
    if (count > 0 && GetItem(count - 1)->IsComment()) {
        SetErrorText(LoadStringFormat(IDS_CFG_LAST_ROW_COMMENT));
        return false;
    }
    return true;
}

namespace {

CfgOspfMemberAuth MemberAuth(int32_t given, int32_t type, uint32_t keyId, int32_t method, const char* key)
{
    CfgOspfMemberAuth auth;
    // Without an AUTH of its own, the entry keeps the initial state of the struct, in which the
    // process setting applies. The other arguments are then ignored.
    if (given) {
        auth.useDefault = 0;
        auth.auth.type = type;
        auth.auth.keyId = keyId;
        auth.auth.method = method;
        auth.auth.key = key;
    }
    return auth;
}

void WipeAuth(CfgOspfMemberAuth& auth)
{
    WipeSecretText(auth.auth.key);
}

// The rows of one kind of an area's members, the accessor pair bound to the process and area.
template <class Rec>
ParserRows<Rec> AreaRows(uint32_t (*count)(const char*, const char*),
                         int32_t (*get)(CfgOrigin*, Rec*, const char*, const char*, uint32_t), const CString& process,
                         const CString& area)
{
    // The accessor pointer is copied, but the two names are held by reference. They have to
    // outlive the returned rows, so callers pass strings of their own and not temporaries.
    return {count(process, area), [get, &process, &area](CfgOrigin* origin, Rec* record, uint32_t i) {
                return get(origin, record, process, area, i);
            }};
}

}  // namespace

bool CFWCfgOSPFMemberSect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document || !m_area || !m_area->GetProcess())
        return false;
    const CString process = m_area->GetProcess()->GetSubSectName();
    const CString area = m_area->GetSubSectName();
    auto rows = [&](auto count, auto get) { return AreaRows(count, get, process, area); };
    // The steps common to the four kinds: take over the disabled state, and tell the process about
    // the line so that it can find the comments after its last row.
    auto made = [&](CFWCfgItem* entry, const CfgOrigin& origin) {
        entry->SetDisabled(origin.disabled);
        m_area->GetProcess()->NoteRowLine(origin.line);
        return entry;
    };
    const RowKeeping noTrailing({}, false);
    bool loaded = false;
    switch (m_kind) {
    case kIfaces:
        loaded = LoadParserRows(*this, rows(Cfg_GetOspfIfaceCount, Cfg_GetOspfIface),
                                [&](const CfgOrigin& origin, const CfgOspfIfaceRec& record) {
            auto* iface = static_cast<CFWCfgOSPFIface*>(made(CreateItem(), origin));
            // Metric and bandwidth exclude each other, and a metric of 0 means that the bandwidth
            // counts. A row with bandwidth 100000000 and metric 10 is kept as that bandwidth with
            // metric 0. Both writers choose by the metric alone, so code that sets one has to
            // clear the other.
            if (record.bandwidth != 0) {
                iface->m_bandwidth = record.bandwidth;
                iface->m_metric = 0;
            } else {
                iface->m_metric = record.metric;
                iface->m_bandwidth = 0;
            }
            iface->m_helloInterval = record.helloInterval;
            iface->m_deadInterval = record.rtrDeadInterval;
            iface->m_rxmtInterval = record.rxmtInterval;
            iface->m_priority = record.rtrPrio;
            iface->m_transmitDelay = record.infTransDelay;
            iface->m_waitInterval = record.waitInterval;
            iface->m_passive = record.passive;
            iface->m_ignoreMtu = record.ignoreMtu;
            iface->m_type = record.ifaceType;
            CString ifaceName = Text(record.name);
            ifaceName.Trim();
            CFWCfgObject* target = document->FindInterfaceOrGroup(ifaceName);
            iface->m_iface.SetTarget(target);
            // An interface the model does not know would be lost: the line is marked.
            if (!target)
                document->AddUnconvertedLine(static_cast<uint32_t>(origin.line));
            iface->m_network.SetTarget(document->FindNetObjectMarking(record.network, origin.line));
            CfgOspfMemberAuth auth = MemberAuth(record.authGiven, record.authType, record.authId, record.authMd5,
                                                record.authKey);
            iface->SetAuth(auth);
            // The temporary holds a copy of the key, which is wiped as soon as the entry has its
            // own.
            WipeAuth(auth);
            return iface;
        }, noTrailing);
        break;
    case kNeighbors:
        loaded = LoadParserRows(*this, rows(Cfg_GetOspfNeighborCount, Cfg_GetOspfNeighbor),
                                [&](const CfgOrigin& origin, const CfgOspfNeighborRec& record) {
            auto* neighbor = static_cast<CFWCfgOSPFNeighbor*>(made(CreateItem(), origin));
            // Searches only the neighbour's own area and finds only interfaces already loaded. If
            // nothing matches, the reference stays empty and the line is marked.
            CFWCfgItem* ospfIface = m_area->FindInterface(record.iface);
            neighbor->m_ospfIface.SetTarget(ospfIface);
            if (!ospfIface)
                document->AddUnconvertedLine(static_cast<uint32_t>(origin.line));
            neighbor->m_address.SetTarget(document->FindNetObjectMarking(record.ip, origin.line));
            neighbor->m_metric = record.metric;
            return neighbor;
        }, noTrailing);
        break;
    case kAggregates:
        loaded = LoadParserRows(*this, rows(Cfg_GetOspfAggregateCount, Cfg_GetOspfAggregate),
                                [&](const CfgOrigin& origin, const CfgOspfAggregateRec& record) {
            auto* aggregate = static_cast<CFWCfgOSPFAggregate*>(made(CreateItem(), origin));
            aggregate->m_network.SetTarget(document->FindNetObjectMarking(record.network, origin.line));
            aggregate->m_advertise = record.advertise;
            return aggregate;
        }, noTrailing);
        break;
    case kVLinks:
        loaded = LoadParserRows(*this, rows(Cfg_GetOspfVlinkCount, Cfg_GetOspfVlink),
                                [&](const CfgOrigin& origin, const CfgOspfVlinkRec& record) {
            auto* link = static_cast<CFWCfgOSPFVLink*>(made(CreateItem(), origin));
            link->SetName(Text(record.name));
            link->SetString(link->m_neighborId, Text(record.neighborId));
            CfgOspfMemberAuth auth = MemberAuth(record.authGiven, record.authType, record.authId, record.authMd5,
                                                record.authKey);
            link->SetAuth(auth);
            WipeAuth(auth);
            return link;
        }, noTrailing);
        break;
    }
    SetModified(0);
    return loaded;
}

// ---- member entries ----

namespace {

CFWCfgOSPFMemberSect* MembersOf(const CFWCfgItem* entry)
{
    // Gives null for an entry that stands in another kind of section or in none. AreaOf passes the
    // null on, and several GetCfgText methods then return an empty text.
    return dynamic_cast<CFWCfgOSPFMemberSect*>(entry->GetSection());
}

CFWCfgOSPFAreaSect* AreaOf(const CFWCfgItem* entry)
{
    CFWCfgOSPFMemberSect* members = MembersOf(entry);
    return members ? members->GetArea() : nullptr;
}

CString AreaNameOf(const CFWCfgItem* entry)
{
    CFWCfgOSPFAreaSect* area = AreaOf(entry);
    return area ? area->GetSubSectName() : CString();
}

CString TargetName(const CFWCfgRef& ref)
{
    const CFWCfgObject* target = ref.GetTarget();
    return target ? CString(target->GetNameSz()) : CString();
}

CString NetText(const CFWCfgNetObjectRef& ref, bool preferSingle)
{
    const CFWCfgNetObject* object = ref.GetTarget();
    return object ? object->GetDisplayText(preferSingle) : CString();
}

CString MemberAuthCfgText(const CfgOspfMemberAuth& auth)
{
    // An entry that uses the process setting writes nothing, since a missing AUTH is read back as
    // the default by MemberAuth.
    return auth.useDefault ? CString() : GetOspfAuthCfgText(auth.auth, true);
}

void AppendMemberAuthXml(CString& out, const CfgOspfMemberAuth& auth, const CString& owner)
{
    if (auth.useDefault) {
        AppendXmlAttr(out, "UseDefaultAuth", "True");
        return;
    }
    AppendXmlAttr(out, "UseDefaultAuth", "False");
    AppendOspfAuthXml(out, auth.auth, owner);
}

// Comments, disabled, comment group and the end of an entry element.
void AppendEntryEnd(CString& out, const CFWCfgItem* entry)
{
    const CString& comment = entry->GetOwnComment();
    if (!comment.IsEmpty())
        AppendXmlAttr(out, "Comments", comment);
    AppendXmlEntryState(out, entry);
    out += "/>\r\n";
}

void AppendNetAttr(CString& out, const char* name, const CFWCfgNetObjectRef& ref, bool preferSingle,
                   CFWCfg* document)
{
    // A reference without a target gives no attribute at all instead of an empty one.
    if (ref.GetTarget())
        AppendXmlNetObjectAttr(out, name, ref.GetTarget(), preferSingle, document, true);
}

}  // namespace

CFWCfgOSPFIface::CFWCfgOSPFIface(CFWCfgSect* section) : CFWCfgItem(section), m_iface(this), m_network(this) {}

CFWCfgOSPFIface::~CFWCfgOSPFIface()
{
    // The key is wiped before the string that holds it is freed by the member's own destructor.
    WipeAuth(m_auth);
    m_iface.SetTarget(nullptr);
    m_network.SetTarget(nullptr);
}

void CFWCfgOSPFIface::SetAuth(const CfgOspfMemberAuth& auth)
{
    // The key, ID and method are stored even when the default applies; the writers and
    // ValidateOspfAuth look at useDefault to decide whether they count.
    SetDword(m_auth.useDefault, auth.useDefault);
    StoreOspfAuth(*this, m_auth.auth, auth.auth);
}

CString CFWCfgOSPFIface::GetCfgText() const
{
    // The line has to name its area, so an entry outside an area has no 8.x text.
    if (!AreaOf(this))
        return CString();
    CString text;
    CString name = m_name;
    name.Trim();
    if (!name.IsEmpty())
        text += "NAME " + name + " ";
    text += "IFACE " + TargetName(m_iface) + " ";
    text += "AREA " + AreaNameOf(this) + " ";
    // The parser reads the next word as the network: without one the keyword stays out.
    if (m_network.GetTarget())
        text += "NETWORK " + NetText(m_network, false) + " ";
    if (m_type != 0) {
        const char* type = m_type == 1 ? "BROADCAST" : m_type == 3 ? "POINT-TO-MULTIPOINT" : m_type == 4 ? "POINT-TO-POINT" : "???";
        text += CString("IFACETYPE ") + type + " ";
    }
    // Metric 0 selects the bandwidth form. A metric of 10 is the assumed value and is left out, so
    // the line then has neither keyword.
    if (m_metric == 0) {
        uint32_t value = 0;
        CString unit;
        FormatLinkSpeed(m_bandwidth, value, unit);
        text.AppendFormat("BANDWIDTH %lu%s ", static_cast<unsigned long>(value), static_cast<const char*>(unit));
    } else if (m_metric != 10) {
        text.AppendFormat("METRIC %u ", m_metric);
    }
    // The assumed timers depend on the type: hello 30 and dead 120 for point-to-multipoint, 10 and
    // 40 for the others. A hello interval of 10 is therefore written for type 3 and left out for
    // type 4.
    const bool multipoint = m_type == 3;
    if (m_helloInterval != (multipoint ? 30 : 10))
        text.AppendFormat("HELLOINTERVAL %u ", m_helloInterval);
    if (m_deadInterval != (multipoint ? 120u : 40u))
        text.AppendFormat("RTRDEADINTERVAL %lu ", static_cast<unsigned long>(m_deadInterval));
    if (m_rxmtInterval != 5)
        text.AppendFormat("RXMTINTERVAL %lu ", static_cast<unsigned long>(m_rxmtInterval));
    if (m_priority != 1)
        text.AppendFormat("RTRPRIO %u ", m_priority);
    if (m_transmitDelay != 1)
        text.AppendFormat("INFTRANSDELAY %lu ", static_cast<unsigned long>(m_transmitDelay));
    // Unlike the other timers this one is compared with no default and is written each time.
    text.AppendFormat("WAITINTERVAL %lu ", static_cast<unsigned long>(m_waitInterval));
    if (m_passive)
        text += "PASSIVE yes ";
    if (m_ignoreMtu)
        text += "IGNOREMTU yes ";
    text += MemberAuthCfgText(m_auth);
    return text + "\r\n";
}

// Messages name the entry by its own name, else by its interface's.
namespace {

// The enabled entries of an area's member section of that kind, less the one given.
int EnabledMembersBut(const CFWCfgOSPFAreaSect& area, int kind, const CFWCfgItem* but, CFWCfgItem** first = nullptr)
{
    // Passing null for the entry to skip counts them all. The first entry found is stored only
    // when the count is above 0, so the caller has to test the count before using it. A missing
    // section counts as 0.
    CFWCfgSect* members = area.FindMembers(kind);
    int count = 0;
    for (int i = 0; members && i < members->GetItemCount(); ++i) {
        CFWCfgItem* entry = members->GetItem(i);
        if (entry && entry != but && !entry->IsDisabled()) {
            if (first && count == 0)
                *first = entry;
            ++count;
        }
    }
    return count;
}

}  // namespace

int CFWCfgOSPFIface::Delete()
{
    CFWCfgOSPFAreaSect* area = AreaOf(this);
    CFWCfgOSPFASSect* process = area ? area->GetProcess() : nullptr;
    // A disabled entry does not count as an interface of the process, so it can go without the
    // checks below, as can one outside a process.
    if (!process || IsDisabled())
        return CFWCfgItem::Delete();
    CString reason;
    CFWCfgItem* vlink = nullptr;
    int left = 0;
    // Counts what would be left in the whole process. With one enabled interface in each of two
    // areas, deleting either leaves 1, so the first check passes and the test for the area's
    // virtual links decides.
    for (int i = 0; i < process->GetAreaCount(); ++i)
        left += process->GetArea(i) ? EnabledMembersBut(*process->GetArea(i), CFWCfgOSPFMemberSect::kIfaces, this) : 0;
    if (left == 0) {
        reason.Format("OSPF interface %s is the last interface of OSPF process \"%s\", which needs one; it is not "
                      "deleted.",
                      static_cast<const char*>(GetLabel()), static_cast<const char*>(process->GetSubSectName()));
    } else if (EnabledMembersBut(*area, CFWCfgOSPFMemberSect::kIfaces, this) == 0 &&
               EnabledMembersBut(*area, CFWCfgOSPFMemberSect::kVLinks, nullptr, &vlink) > 0) {
        reason.Format("OSPF interface %s is the last interface of area \"%s\", which virtual link %s transits; it is "
                      "not deleted.",
                      static_cast<const char*>(GetLabel()), static_cast<const char*>(area->GetSubSectName()),
                      static_cast<const char*>(vlink->GetName()));
    }
    if (!reason.IsEmpty())
        ThrowCfgItemError(CFGERR_MESSAGE, nullptr, nullptr, reason);
    return CFWCfgItem::Delete();
}

CString CFWCfgOSPFIface::GetLabel() const
{
    // Prefers the entry's own name, then that of its interface, and falls back to the general item
    // name so that a message always has something to show.
    CString label = m_name;
    label.Trim();
    if (label.IsEmpty())
        label = TargetName(m_iface);
    return label.IsEmpty() ? GetCfgItemName(this) : label;
}

void CFWCfgOSPFIface::AppendXml(CString& out, int)
{
    out += "  <OSPFInterface ";
    if (!m_name.IsEmpty())
        AppendXmlAttr(out, "Name", m_name);
    if (m_iface.GetTarget())
        AppendXmlAttr(out, "Interface", TargetName(m_iface));
    // Types other than 1, 3 and 4 are written as "Auto".
    AppendXmlAttr(out, "Type", m_type == 1 ? "Broadcast" : m_type == 3 ? "Point-to-multipoint"
                                                          : m_type == 4 ? "Point-to-point" : "Auto");
    // MetricType tells which of the two forms follows, and the test is the same as in GetCfgText.
    if (m_metric != 0) {
        AppendXmlAttr(out, "MetricType", "MetricValue");
        AppendXmlIntAttr(out, "Metric", m_metric);
    } else {
        uint32_t value = 0;
        CString unit;
        FormatLinkSpeed(m_bandwidth, value, unit);
        AppendXmlAttr(out, "MetricType", "Bandwidth");
        AppendXmlLimitAttr(out, "BandwidthValue", value, this);
        AppendXmlAttr(out, "BandwidthUnit", unit);
    }
    AppendMemberAuthXml(out, m_auth, GetLabel());
    AppendXmlIntAttr(out, "HelloInterval", m_helloInterval);
    AppendXmlLimitAttr(out, "RtrDeadInterval", m_deadInterval, this);
    AppendXmlLimitAttr(out, "RxmtInterval", m_rxmtInterval, this);
    AppendXmlIntAttr(out, "RtrPrio", m_priority);
    AppendXmlLimitAttr(out, "InfTransDelay", m_transmitDelay, this);
    AppendXmlLimitAttr(out, "WaitInterval", m_waitInterval, this);
    AppendXmlAttr(out, "Passive", m_passive ? "True" : "False");
    AppendXmlAttr(out, "IgnoreMTU", m_ignoreMtu ? "True" : "False");
    AppendNetAttr(out, "Network", m_network, false, GetDocument());
    AppendEntryEnd(out, this);
}

bool CFWCfgOSPFIface::Validate()
{
    CString error;
    const CString owner = LoadStringFormat(IDS_CFG_OSPF_INTERFACE);
    // Without an interface the entry means nothing, so this is checked before the optional parts.
    if (!m_iface.GetTarget()) {
        SetErrorText(LoadStringFormat(IDS_CFG_NO_LOOP_TARGET, static_cast<const char*>(owner)));
        return false;
    }
    if (!ValidateObjectRef(m_network.GetTarget(), IDS_CFG_NETWORK, IDS_CFG_OSPF_INTERFACE, error, 0) ||
        !ValidateOspfAuth(m_auth.auth, m_auth.useDefault != 0, owner, GetLabel(), error)) {
        SetErrorText(error);
        return false;
    }
    CFWCfgOSPFAreaSect* area = AreaOf(this);
    // OSPF derives the cost as reference bandwidth divided by interface bandwidth. With a
    // reference of 1000000000 and an interface of 10000000000 that falls below 1, which is no
    // valid cost. Entries loaded with a metric have bandwidth 0 and pass.
    if (area && area->GetProcess() && m_bandwidth > area->GetProcess()->GetReferenceBandwidth()) {
        SetErrorText(LoadStringFormat(IDS_CFG_OSPF_BANDWIDTH_ABOVE_REFERENCE));
        return false;
    }
    SetErrorText(CString());
    return true;
}

CFWCfgOSPFNeighbor::CFWCfgOSPFNeighbor(CFWCfgSect* section) : CFWCfgItem(section), m_ospfIface(this), m_address(this)
{
}

CString CFWCfgOSPFNeighbor::GetCfgText() const
{
    CString ifaceName;
    // Uses the entry's own name and then the interface's, the same order as FindInterface, so that
    // the written line finds its interface again when read.
    if (const CFWCfgOSPFIface* iface = m_ospfIface.GetTarget()) {
        ifaceName = iface->GetName();
        if (ifaceName.IsEmpty())
            ifaceName = TargetName(iface->m_iface);
    }
    CString text = "NEIGHBOR " + ifaceName + " IP " + NetText(m_address, true) + " ";
    if (m_metric != 0)
        text.AppendFormat("METRIC %lu ", static_cast<unsigned long>(m_metric));
    return text + "\r\n";
}

void CFWCfgOSPFNeighbor::AppendXml(CString& out, int)
{
    out += "  <OSPFNeighbor ";
    CFWCfgOSPFAreaSect* area = AreaOf(this);
    const CFWCfgOSPFIface* iface = m_ospfIface.GetTarget();
    // The XML names the interface by its path, such as "p1/a1/if1", and always by the interface
    // object, not by the entry's own name. If any part is missing the attribute is left out.
    if (area && area->GetProcess() && iface && iface->m_iface.GetTarget())
        AppendXmlAttr(out, "Interface", area->GetProcess()->GetSubSectName() + "/" + area->GetSubSectName() + "/" +
                                            TargetName(iface->m_iface));
    AppendNetAttr(out, "IPAddress", m_address, true, GetDocument());
    if (m_metric != 0)
        AppendXmlLimitAttr(out, "Metric", m_metric, this);
    AppendEntryEnd(out, this);
}

bool CFWCfgOSPFNeighbor::Validate()
{
    CString error;
    if (!m_ospfIface.GetTarget()) {
        SetErrorText(LoadStringFormat(IDS_CFG_NO_LOOP_TARGET,
                                      static_cast<const char*>(LoadStringFormat(IDS_CFG_OSPF_NEIGHBOR))));
        return false;
    }
    // A neighbour is one router, so the reference has to stand for a single host; a network or
    // range is not enough.
    if (!ValidateObjectRef(m_address.GetTarget(), IDS_CFG_NETWORK, IDS_CFG_OSPF_NEIGHBOR, error, CFGREF_SINGLE_HOST)) {
        SetErrorText(error);
        return false;
    }
    SetErrorText(CString());
    return true;
}

CFWCfgOSPFAggregate::CFWCfgOSPFAggregate(CFWCfgSect* section) : CFWCfgItem(section), m_network(this) {}

CString CFWCfgOSPFAggregate::GetCfgText() const
{
    if (!AreaOf(this))
        return CString();
    // Both answers are written out, so the line does not depend on what a reader assumes when
    // ADVERTISE is missing.
    return "AGGREGATE " + AreaNameOf(this) + " " + NetText(m_network, false) + " ADVERTISE " +
           (m_advertise ? "yes" : "no") + "\r\n";
}

void CFWCfgOSPFAggregate::AppendXml(CString& out, int)
{
    out += "  <OSPFAggregate ";
    AppendNetAttr(out, "Network", m_network, false, GetDocument());
    AppendXmlAttr(out, "Advertise", m_advertise ? "True" : "False");
    AppendEntryEnd(out, this);
}

bool CFWCfgOSPFAggregate::Validate()
{
    CString error;
    if (!ValidateObjectRef(m_network.GetTarget(), IDS_CFG_NETWORK, IDS_CFG_OSPF_AGGREGATE, error, 0)) {
        SetErrorText(error);
        return false;
    }
    SetErrorText(CString());
    return true;
}

CFWCfgOSPFVLink::CFWCfgOSPFVLink(CFWCfgSect* section) : CFWCfgItem(section) {}

CFWCfgOSPFVLink::~CFWCfgOSPFVLink() { WipeAuth(m_auth); }

void CFWCfgOSPFVLink::SetAuth(const CfgOspfMemberAuth& auth)
{
    SetDword(m_auth.useDefault, auth.useDefault);
    StoreOspfAuth(*this, m_auth.auth, auth.auth);
}

CString CFWCfgOSPFVLink::GetCfgText() const
{
    if (!AreaOf(this))
        return CString();
    return "VLINK " + m_name + " TRANSITAREA " + AreaNameOf(this) + " NEIGHBORID " + m_neighborId + " " +
           MemberAuthCfgText(m_auth) + "\r\n";
}

void CFWCfgOSPFVLink::AppendXml(CString& out, int)
{
    out += "  <OSPFVLink ";
    if (!m_name.IsEmpty())
        AppendXmlAttr(out, "Name", m_name);
    // Called even for an empty ID, which is then reported as left out, because a virtual link
    // cannot do without its neighbour.
    AppendOspfRouterIdXml(out, "RouterID", m_neighborId, GetCfgItemName(this));
    AppendMemberAuthXml(out, m_auth, GetCfgItemName(this));
    AppendEntryEnd(out, this);
}

bool CFWCfgOSPFVLink::Validate()
{
    CString error;
    CFWCfgOSPFAreaSect* area = AreaOf(this);
    // OSPF does not allow a stub area as the transit area of a virtual link. This is checked
    // first, since no change to the link itself would help.
    if (area && area->m_stub) {
        SetErrorText(LoadStringFormat(IDS_CFG_OSPF_VLINK_IN_STUB));
        return false;
    }
    const CString owner = LoadStringFormat(IDS_CFG_OSPF_VLINK);
    CString name = m_name;
    if (!ValidateObjectName(name, owner, 32, error, 0)) {
        SetErrorText(error);
        return false;
    }
    // The name has to be unique within this area's links; the entry itself is left out of the
    // comparison.
    if (GetSection() && GetSection()->IsNameUsed(name, false, this)) {
        SetErrorText(LoadStringFormat(IDS_CFG_NAME_USED_BY_OTHER, static_cast<const char*>(name)));
        return false;
    }
    // The empty text is tested here because IsOspfRouterIdText accepts it for processes.
    if (m_neighborId.IsEmpty() || !IsOspfRouterIdText(m_neighborId)) {
        SetErrorText(LoadStringFormat(IDS_CFG_OSPF_NO_ROUTER_ID, static_cast<const char*>(owner)));
        return false;
    }
    if (!ValidateOspfAuth(m_auth.auth, m_auth.useDefault != 0, owner, m_name, error)) {
        SetErrorText(error);
        return false;
    }
    SetErrorText(CString());
    return true;
}
