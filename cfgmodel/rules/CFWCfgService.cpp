/*
 * Turns the parser's SERVICES records into service objects and writes them back as an 8.x text
 * line or a 9.x XML element. Parse makes a service for a row, names it and passes the definition
 * to LoadFromRecord, which picks the kind and fills the fields belonging to it; both writers then
 * branch on that kind. ALG, session limit, group members, ICMP types and a partial protocol set
 * sit in a block made on demand, so readers go through accessors that answer a shared default
 * while the block is absent. Parts that could not be held are remembered during the load and
 * reported when the XML is written.
 */
#include "cfgmodel/rules/CFWCfgService.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgSharedNames.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgPartMadeOnUse.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/alg/CFWCfgALGs.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgparser/CfgAccessors.h"

namespace {

// Syntax help the section's constructor passes to SetDescription. Every line ends in CR LF and
// starts with #.
const char kDescription[] =
    "################### SERVICES - Named protocol definitions\r\n"
    "#Syntax:\r\n"
    "# <name> [TIMEOUT {}] <type> <parameters> [ALG {...}] [ICMPRET {}] [SYNRELAY {}]\r\n"
    "#\r\n"
    "# Types and example parameters:\r\n"
    "#   <TCP|UDP|TCPUDP>  [SRC 53,1024-65535] DEST 53 [SYNRELAY {}]\r\n"
    "#   ICMP  TYPE icmptype1 TYPE icmptype2 TYPECODE icmptype3 code1,code2,...\r\n"
    "#   IPPROTO  1,2,3-7,9,...\r\n"
    "#   ALL\r\n"
    "#   GROUP  SERVICES name1, name2, ... \r\n"
    "#\r\n"
    "# TIMEOUT section parameters:\r\n"
    "#   TIMEOUT { [INITIAL <val>] [ESTABLISH <val>] [CLOSING <val>] }\r\n"
    "#\r\n"
    "# ICMP type names accepted in addition to numerical values:\r\n"
    "#   echo, echo_reply, dest_unreach, quench, redirect, \r\n"
    "#   router_advertise, router_solicitate, time_exceeded,\r\n"
    "#   param_problem, timestamp, time_reply,\r\n"
    "#   info_request, info_reply, addr_mask, addr_mask_reply\r\n"
    "#   mobile_reg_request, mobile_reg_reply\r\n"
    "#\r\n"
    "# ALG section parameters:\r\n"
    "#   ALG { <algdefinitionname> [MAXSESSIONS <num>] }\r\n"
    "#\r\n";

// The same value as PortRange(0, 65535), so a range can be tested for "every port" with one
// integer comparison.
constexpr uint32_t kAllPorts = 0xFFFF0000u;  // 0-65535

// Low port in the low 16 bits, high port in the upper 16: 1024-65535 becomes 0xFFFF0400, and the
// single port 53 becomes 0x00350035.
uint32_t PortRange(uint16_t low, uint16_t high) { return uint32_t(low) | (uint32_t(high) << 16); }

// "low" or "low-high" of every range, joined by commas.
void AppendPortList(std::string& text, const CfgPortRanges& ranges)
{
    for (size_t i = 0; i < ranges.size(); ++i) {
        // Undoes PortRange. Equal halves are a single port and print as one number, so 53-53 comes
        // out as "53".
        const unsigned low = ranges[i] & 0xFFFF, high = ranges[i] >> 16;
        if (i)
            text += ',';
        text += DecimalDigits(low).View();
        if (low != high) {
            text += '-';
            text += DecimalDigits(high).View();
        }
    }
}

// Compares position by position, so the same ranges in another order count as different lists.
bool SamePorts(const CfgPortRanges& one, const CfgPortRanges& other)
{
    return one.size() == other.size() && std::equal(one.begin(), one.end(), other.begin());
}

CString PortListText(const CfgPortRanges& ranges)
{
    std::string text;
    AppendPortList(text, ranges);
    return CString(std::move(text));
}

// Source ports are left out when the list is empty or is exactly the one full range, since neither
// narrows the service. Several ranges that together cover every port are still written.
bool WritesSourcePorts(const CfgPortRanges& ranges) { return !ranges.empty() && !(ranges.size() == 1 && ranges[0] == kAllPorts); }

// The XML attribute of an ICMP type number; null for a type 9.x has no attribute for.
const char* IcmpAttributeName(uint8_t type)
{
    // The names double as prefixes: AppendXml adds "Codes" to one of them to form the attribute
    // that holds the type's codes.
    switch (type) {
    case 0: return "EchoReply";
    case 3: return "DestinationUnreachable";
    case 4: return "SourceQuenching";
    case 5: return "Redirect";
    case 8: return "EchoRequest";
    case 11: return "TimeExceeded";
    case 12: return "ParameterProblem";
    default: return nullptr;
    }
}

bool IsAlgCheckedVersion(const CFWCfg* document)
{
    // False from 8670000 up to 8699999. For those versions LoadFromRecord takes no ALG from the
    // record and WritesAlgClause answers false, so reading and writing must keep using this same
    // test.
    const uint32_t version = FirmwareOf(document);
    return version < 8670000 || version >= 8700000;
}

}  // namespace

CFWCfgObject* CfgRefFindAlg(CFWCfg& document, const char* name, int32_t, const CFWCfgRef&)
{
    // The lookup CFWCfgAlgRef is instantiated with. The line and the holder are part of the
    // signature that template expects and are not needed here.
    return document.FindAlg(name, true);
}

// Gives a new service the one destination range 0-0. LoadFromRecord replaces it for port services;
// other kinds keep it, which does no harm because ports are written and compared just for the
// three port kinds.
CFWCfgService::CFWCfgService(CFWCfgSect* section) : CFWCfgItem(section) { m_destPorts.push_back(0); }

CFWCfgService::~CFWCfgService() = default;

CFWCfgService::RareParts& CFWCfgService::Rare()
{
    // Makes the block at the first call, so call this only when there is something to store. Code
    // that merely reads or clears should test m_rare first, otherwise every plain port service
    // would end up owning a block.
    return CfgPartMadeOnUse(m_rare, this);
}

const CString& CFWCfgService::AlgText() const
{
    // A shared empty value lets the accessor return a reference without making the block. The two
    // accessors below do the same.
    static const CString none;
    return m_rare ? m_rare->algText : none;
}

const std::vector<CFWCfgIcmpType>& CFWCfgService::GetIcmpTypes() const
{
    static const std::vector<CFWCfgIcmpType> none;
    return m_rare ? m_rare->icmpTypes : none;
}

const CFWCfgServiceRefList& CFWCfgService::GetMembers() const
{
    static const CFWCfgServiceRefList none;
    return m_rare ? m_rare->members : none;
}

const CFWCfgService::ProtocolSet& CFWCfgService::Protocols() const
{
    // Eight words of 32 set bits cover protocols 0 to 255. A service without a stored set
    // therefore answers true for each of them in IsProtocolSet.
    static const ProtocolSet every = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
    return m_rare && m_rare->protocols ? *m_rare->protocols : every;
}

void CFWCfgService::SetPorts(const CfgPortRanges& source, const CfgPortRanges& destination)
{
    // Marks the service modified only when a list really differs, so setting equal ports again
    // leaves the state alone.
    if (!SamePorts(m_srcPorts, source) || !SamePorts(m_destPorts, destination)) {
        m_srcPorts = source;
        m_destPorts = destination;
        SetModified(1);
    }
}

// Copies the fields common to all kinds, then the part belonging to the definition's type. Answers
// 1 even when some of the definition was lost; the loss shows in m_incomplete, algText or
// unknownMembers, which HasLostParts gathers for Parse.
int CFWCfgService::LoadFromRecord(const CfgServiceDef* definition)
{
    // Checked before any field is touched, so a refused definition leaves the service as it was.
    if (!definition || definition->type < CfgService_Ports || definition->type > CfgService_Group)
        return 0;
    CFWCfg* document = GetDocument();
    if (IsAlgCheckedVersion(document)) {
        if (definition->alg[0]) {
            // One byte longer than the record's field and zeroed, so the name is terminated even
            // when it fills the field completely.
            char name[sizeof definition->alg + 1] = {};
            std::memcpy(name, definition->alg, sizeof definition->alg);
            RareParts& rare = Rare();
            rare.alg.SetTargetByName(name);
            // Named in the XML's WARNING when the model holds no such definition.
            rare.algText = rare.alg.GetTarget() ? CString() : CString(name);
        }
        // The limit is stored only if a block exists already. A record without an ALG thus does
        // not cause one to be made just for a number that counts only beside an ALG.
        if (m_rare)
            m_rare->maxSessions = definition->algMaxSessions;
    }
    m_customTimeouts = definition->timeoutsGiven ? 1 : 0;
    m_initialTimeout = definition->initial;
    m_establishTimeout = definition->establish;
    m_closingTimeout = definition->closing;
    m_icmpRet = definition->icmpRet ? 1 : 0;
    m_incomplete = false;
    switch (definition->type) {
    case CfgService_Ports:
    case CfgService_PortLists: {
        if (definition->tcp && definition->udp)
            m_kind = CFGSVC_TCPUDP;
        else if (definition->tcp)
            m_kind = CFGSVC_TCP;
        else if (definition->udp)
            m_kind = CFGSVC_UDP;
        // Kept for UDP as well, although GetCfgText writes the SYNRelay clause only for TCP and
        // TCPUDP.
        m_synRelay = definition->synRelay ? 1 : 0;
        CfgPortRanges source, destination;
        if (definition->type == CfgService_Ports) {
            source.push_back(PortRange(definition->src.low, definition->src.high));
            destination.push_back(PortRange(definition->dest.low, definition->dest.high));
        } else if (definition->pairs) {
            // The array holds the source ranges first and the destination ranges right after them.
            // With srcCount 2 and destCount 1, pairs[0] and pairs[1] are sources and pairs[2] is
            // the destination.
            for (unsigned i = 0; i < definition->srcCount; ++i)
                source.push_back(PortRange(definition->pairs[i].low, definition->pairs[i].high));
            for (unsigned i = 0; i < definition->destCount; ++i) {
                const CfgPortRange& pair = definition->pairs[definition->srcCount + i];
                destination.push_back(PortRange(pair.low, pair.high));
            }
        } else if (definition->srcCount || definition->destCount) {
            // Ranges were counted but there is no array to read them from: both lists stay empty
            // and the service is marked as cut short.
            m_incomplete = true;
        }
        m_srcPorts = std::move(source);
        m_destPorts = std::move(destination);
        break;
    }
    case CfgService_Icmp: {
        m_kind = CFGSVC_ICMP;
        // Drops types left from an earlier load; the block itself stays, because reference targets
        // register on its members by address.
        if (m_rare)
            m_rare->icmpTypes.clear();
        // No expression means the service matches every ICMP type, which is different from an
        // expression that lists some.
        if (!definition->icmp) {
            m_allIcmpTypes = 1;
            break;
        }
        m_allIcmpTypes = 0;
        // The walk stays inside the declared length, and inside the record's own bytes when
        // the expression lives there.
        size_t length = std::min<size_t>(definition->icmpLength, kCfgIcmpExpressionMax);
        if (definition->icmp == definition->inlineIcmp)
            length = std::min<size_t>(length, sizeof definition->inlineIcmp);
        // The limits above shortened the declared length, so whatever lies past them is not read.
        if (length < definition->icmpLength)
            m_incomplete = true;
        const uint8_t* bytes = definition->icmp;
        std::vector<CFWCfgIcmpType> types;
        size_t at = 0;
        // An entry is a type byte, a count byte and then count pairs of code bytes. The bytes 3,
        // 1, 0, 4 are type 3 with the one pair 0 and 4, and move the position on by 2 + 2 * 1 = 4.
        // At least the two leading bytes must remain for another turn.
        while (at + 2 <= length) {
            uint8_t type = bytes[at];
            size_t count = bytes[at + 1];
            // An entry whose pairs would run past the end is dropped whole, before a type is added
            // for it; entries read earlier are kept.
            if (at + 2 + 2 * count > length) {
                m_incomplete = true;
                break;
            }
            // A type listed twice gets its codes merged into one entry. IsSameService relies on
            // types being unique, and AppendXml would otherwise write the same attribute twice in
            // one element, which XML forbids.
            auto found = std::find_if(types.begin(), types.end(), [type](const CFWCfgIcmpType& t) { return t.m_type == type; });
            if (found == types.end()) {
                types.emplace_back();
                types.back().m_type = type;
                found = types.end() - 1;
            }
            for (size_t i = 0; i < count; ++i)
                found->AddCodeRange(bytes[at + 2 + 2 * i], bytes[at + 3 + 2 * i]);
            at += 2 + 2 * count;
        }
        // Catches a single byte left at the end, too short to be an entry, as well as the early
        // stop above.
        if (at != length)
            m_incomplete = true;
        if (!types.empty())
            Rare().icmpTypes = std::move(types);
        break;
    }
    case CfgService_Protocols: {
        bool all = true;
        ProtocolSet protocols;
        for (int i = 0; i < 8; ++i) {
            // Bit p & 31 of word p >> 5 stands for protocol p: protocol 47 is bit 15 of word 1.
            protocols[i] = definition->protocols[i];
            all = all && protocols[i] == ~0u;
        }
        // A full set is stored as no set at all, and the kind becomes ALL. A reload from a partial
        // set to a full one must clear the old pointer, or Protocols() would go on answering the
        // partial set.
        if (!all)
            Rare().protocols = std::make_unique<ProtocolSet>(protocols);
        else if (m_rare)
            m_rare->protocols = nullptr;
        m_kind = all ? CFGSVC_ALL : CFGSVC_IPPROTO;
        break;
    }
    case CfgService_Group:
        m_kind = CFGSVC_GROUP;
    {
        // Kept only when a member found no service: few groups have one.
        auto unknown = std::make_unique<CStringArray>();
        SetMembersFromText(definition->memberText, unknown.get());
        // Names without a service are kept for AppendXml's warnings and make HasLostParts true.
        // The pointer is cleared when every name was found, since its mere presence counts as a
        // loss.
        if (unknown->GetSize() > 0)
            Rare().unknownMembers = std::move(unknown);
        else if (m_rare)
            m_rare->unknownMembers = nullptr;
        break;
    }
    }
    return 1;
}

// Splits the text into names and looks each one up in the document. Null text, blank text or a
// missing document answers 0 before the existing members are cleared; any other text replaces
// them.
int CFWCfgService::SetMembersFromText(const char* text, CStringArray* unknown)
{
    CFWCfg* document = GetDocument();
    if (!text || !document)
        return 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    CString rest(text);
    rest.TrimRight(' ');
    if (rest.IsEmpty())
        return 0;
    if (m_rare)
        m_rare->members.RemoveAll();
    int added = 0;
    // The parser joins the names with ", "; a group's own text separates them by blanks.
    const char* cursor = rest;
    while (*cursor) {
        // Stops at a blank or a comma and then steps over that one character. For "http, dns" the
        // pieces are "http", an empty one between the comma and the blank, and "dns"; the empty
        // one is skipped below.
        size_t length = std::strcspn(cursor, " ,");
        CString piece(std::string(cursor, length).c_str());
        cursor += length;
        if (*cursor)
            ++cursor;
        if (piece.IsEmpty())
            continue;
        CFWCfgItem* found = document->FindService(piece, false);
        if (!found) {
            if (unknown)
                unknown->Add(piece);
            continue;
        }
        // A group naming itself or repeating a member is passed over without being counted or
        // reported as unknown. Keeping members unique is also what lets IsSameService compare two
        // groups by count and containment.
        if (found == this || GetMembers().Contains(found))
            continue;
        Rare().members.Add(found);
        ++added;
    }
    return added;
}

// Compares the base entry first, then name, flags, ALG and timeouts, and finally only the fields
// that matter for the kind. Leftovers of another kind, such as the default port 0 in a group, do
// not make two services differ.
bool CFWCfgService::IsSameService(const CFWCfgService& other) const
{
    if (!IsEqual(&other))
        return false;
    if (m_name.CompareNoCase(other.m_name) != 0 || m_kind != other.m_kind || m_icmpRet != other.m_icmpRet ||
        m_synRelay != other.m_synRelay || GetAlg() != other.GetAlg() || AlgText().CompareNoCase(other.AlgText()) != 0)
        return false;
    // The session limit has no meaning without an ALG, so it is compared only when one is set or
    // named. Both sides have the same ALG by this point.
    if ((GetAlg() || !AlgText().IsEmpty()) && MaxSessions() != other.MaxSessions())
        return false;
    if (m_customTimeouts != other.m_customTimeouts || m_initialTimeout != other.m_initialTimeout ||
        m_establishTimeout != other.m_establishTimeout || m_closingTimeout != other.m_closingTimeout)
        return false;
    switch (m_kind) {
    case CFGSVC_TCP:
    case CFGSVC_UDP:
    case CFGSVC_TCPUDP:
        return SamePorts(m_srcPorts, other.m_srcPorts) && SamePorts(m_destPorts, other.m_destPorts);
    case CFGSVC_ICMP: {
        if (m_allIcmpTypes != other.m_allIcmpTypes)
            return false;
        const std::vector<CFWCfgIcmpType>& types = GetIcmpTypes();
        const std::vector<CFWCfgIcmpType>& otherTypes = other.GetIcmpTypes();
        if (types.size() != otherTypes.size())
            return false;
        // Every type in both, with equal code ranges: a service differing only in its types
        // is another service.
        for (const CFWCfgIcmpType& type : types) {
            // Types are unique within a loaded list and the sizes are equal, so looking in one
            // direction is enough. The order of the types does not matter.
            auto found = std::find_if(otherTypes.begin(), otherTypes.end(),
                                      [&](const CFWCfgIcmpType& t) { return t.m_type == type.m_type; });
            if (found == otherTypes.end() || !type.IsEqual(*found))
                return false;
        }
        return true;
    }
    case CFGSVC_IPPROTO:
    case CFGSVC_ALL:
        // Going through Protocols() makes a missing set equal to a stored one with every bit on.
        return Protocols() == other.Protocols();
    case CFGSVC_GROUP: {
        const CFWCfgServiceRefList& members = GetMembers();
        if (members.GetCount() != other.GetMembers().GetCount())
            return false;
        // Members may stand in any order; with equal counts and no repeats, containment one way
        // means the same set.
        for (int i = 0; i < members.GetCount(); ++i) {
            if (!other.GetMembers().Contains(members.GetAt(i)))
                return false;
        }
        return true;
    }
    default:
        return true;
    }
}

void CFWCfgService::RefuseName(const CString& name) const
{
    if (IsRenameChecked(name))
        RefuseSharedName(name, IDS_CFG_SERVICE, kCfgNameFirstOnLine | kCfgNameInRuleService, {this});
}

// Checks the name's form first, then whether the section accepts the service beside its other
// entries. The old error text is cleared at the start, so it is empty after a success. The name is
// checked on a copy, leaving m_name unchanged.
bool CFWCfgService::Validate()
{
    SetErrorText(CString());
    CString error;
    CString name = m_name;
    if (!ValidateObjectName(name, LoadStringFormat(IDS_CFG_SERVICE), 32, error, CFGNAME_NO_TRIM)) {
        SetErrorText(error);
        return false;
    }
    CFWCfgSect* section = GetSection();
    try {
        if (section && !section->ValidateItem(this)) {
            SetErrorText(LoadStringFormat(IDS_CFG_NAME_USED_BY_OTHER, static_cast<const char*>(m_name)));
            return false;
        }
    } catch (CFWCfgItemException* e) {
        // The exception is thrown as a pointer, so this handler has to free it. A throw and a
        // false answer from ValidateItem are reported with the same text.
        delete e;
        SetErrorText(LoadStringFormat(IDS_CFG_NAME_USED_BY_OTHER, static_cast<const char*>(m_name)));
        return false;
    }
    return true;
}

// Walks the 256 protocols and joins neighbours into runs. With 1, 6, 7 and 8 set the text is "1,
// 6-8"; a full set gives "0-255" and an empty one gives no text.
CString CFWCfgService::GetProtocolText() const
{
    CString text;
    unsigned p = 0;
    while (p < 256) {
        if (!IsProtocolSet(p)) {
            ++p;
            continue;
        }
        unsigned first = p;
        // The bound is tested before p + 1 is looked up. IsProtocolSet masks the word index, so
        // asking for 256 would wrap round and answer for protocol 0.
        while (p + 1 < 256 && IsProtocolSet(p + 1))
            ++p;
        if (!text.IsEmpty())
            text += ", ";
        if (first == p)
            text.AppendFormat("%u", first);
        else
            text.AppendFormat("%u-%u", first, p);
        ++p;
    }
    return text;
}

// Shared by the 8.x line and the short description. ALL has no parameters and gives an empty text.
CString CFWCfgService::GetParameterText() const
{
    CString text;
    switch (m_kind) {
    case CFGSVC_TCP:
    case CFGSVC_UDP:
    case CFGSVC_TCPUDP:
        if (WritesSourcePorts(m_srcPorts))
            text = "SRC " + PortListText(m_srcPorts);
        if (!m_destPorts.empty())
            text += " DEST " + PortListText(m_destPorts);
        break;
    case CFGSVC_ICMP:
        for (const CFWCfgIcmpType& type : GetIcmpTypes()) {
            // The keyword depends on whether codes follow: TYPE for a type standing alone,
            // TYPECODE for one with a code list.
            text += type.HasNoCodes() ? "TYPE" : "TYPECODE";
            text += " " + type.GetTypeName() + " " + type.GetCodesText() + " ";
        }
        break;
    case CFGSVC_IPPROTO:
        text = "PROTO " + GetProtocolText();
        break;
    case CFGSVC_GROUP: {
        text = "SERVICES { ";
        const CFWCfgServiceRefList& members = GetMembers();
        for (int i = 0; i < members.GetCount(); ++i)
            text += members.GetAt(i)->GetName() + " ";
        text += " }";
        break;
    }
    default:
        break;
    }
    return text;
}

bool CFWCfgService::WritesAlgClause() const
{
    // An ALG the model does not hold is not written back: the text holds no definition of it,
    // and the parser refuses a service naming an unknown ALG.
    return IsAlgCheckedVersion(GetDocument()) && GetAlg() && m_kind != CFGSVC_GROUP;
}

// Gives for example "ALG { ftp MAXSESSIONS 200 }". A limit of 0 is left out, and so is the whole
// clause when WritesAlgClause says no.
CString CFWCfgService::GetAlgClause() const
{
    if (!WritesAlgClause())
        return CString();
    CString clause = "ALG { " + GetAlg()->GetName();
    if (MaxSessions())
        clause.AppendFormat(" MAXSESSIONS %u", MaxSessions());
    return clause + " }";
}

CString CFWCfgService::GetCfgText() const
{
    // A group left without members is refused by the 8.x parser: it is left out.
    if (m_kind == CFGSVC_GROUP && GetMembers().GetCount() == 0)
        return CString();
    CString timeouts;
    // The flag decides whether the section appears, the values what stands in it. A timeout of 0
    // is not written, so the flag with three zeros still gives an empty TIMEOUT section.
    if (m_customTimeouts) {
        timeouts = "TIMEOUT { ";
        if (m_initialTimeout)
            timeouts.AppendFormat("INITIAL %u ", m_initialTimeout);
        if (m_establishTimeout)
            timeouts.AppendFormat("ESTABLISH %u ", m_establishTimeout);
        if (m_closingTimeout)
            timeouts.AppendFormat("CLOSING %u ", m_closingTimeout);
        timeouts += " }";
    }
    CString kind;
    FindServiceTypeText(m_kind, kind, 0);
    CString line;
    // The order follows the syntax in kDescription: name, timeouts, type, parameters, ALG, flags.
    // Parts that do not apply are empty strings and leave only extra blanks. The casts are needed
    // because Format takes variable arguments, and the temporaries live until the call has
    // returned.
    line.Format("%s %s %s %s %s %s %s\r\n", static_cast<const char*>(m_name), static_cast<const char*>(timeouts),
                static_cast<const char*>(kind), static_cast<const char*>(GetParameterText()),
                static_cast<const char*>(GetAlgClause()),
                m_kind != CFGSVC_GROUP && m_icmpRet ? "ICMPRet {}" : "",
                m_synRelay && (m_kind == CFGSVC_TCP || m_kind == CFGSVC_TCPUDP) ? "SYNRelay {}" : "");
    return line;
}

// A one-line summary of kind, parameters and ALG. From 32 characters on it is cut to 27 plus three
// dots, 30 in all.
CString CFWCfgService::GetDescription(int suppress) const
{
    if (suppress)
        return CString();
    CString kind;
    FindServiceTypeText(m_kind, kind, 0);
    CString text;
    text.Format("%s %s ", static_cast<const char*>(kind), static_cast<const char*>(GetParameterText()));
    text += GetAlgClause();
    if (text.GetLength() >= 32)
        text = text.Left(27) + "...";
    return text;
}

// Builds one element: the kind's own attributes first, then name, ALG, comment, flags, limits and
// entry state. Messages about lost parts are filed on the way, so an empty group, which returns
// early, files only its ERROR.
void CFWCfgService::AppendXml(CString& out, int)
{
    if (m_kind == CFGSVC_GROUP && GetMembers().GetCount() == 0) {
        AddCfgItemMessage(CFGMSG_ERROR, this, "Service group is empty; it is left out.");
        return;
    }
    XmlElementText element;  // put together on its own; the section's text takes it at once
    std::string& xml = element.Text();
    // No blank follows, because the kind completes the element's name: "<Service" and "TCPUDP "
    // make "<ServiceTCPUDP ".
    xml += "<Service";
    switch (m_kind) {
    case CFGSVC_TCP:
    case CFGSVC_UDP:
    case CFGSVC_TCPUDP:
        xml += "TCPUDP ";
        AppendXmlAttr(xml, "Type", m_kind == CFGSVC_TCP ? "TCP" : m_kind == CFGSVC_UDP ? "UDP" : "TCPUDP");
        // Port lists are digits, commas and dashes: nothing to escape.
        if (WritesSourcePorts(m_srcPorts)) {
            xml += "SourcePorts=\"";
            AppendPortList(xml, m_srcPorts);
            xml += "\" ";
        }
        if (!m_destPorts.empty()) {
            xml += "DestinationPorts=\"";
            AppendPortList(xml, m_destPorts);
            xml += "\" ";
        }
        break;
    case CFGSVC_ICMP: {
        xml += "ICMP ";
        // Left out, MessageTypes is "All" in 9.x and the listed types would no longer narrow
        // the service: written once whenever a type is listed.
        if (!GetIcmpTypes().empty())
            AppendXmlAttr(xml, "MessageTypes", "Specific");
        for (const CFWCfgIcmpType& type : GetIcmpTypes()) {
            // A type without an attribute is dropped with a warning. One warning is filed for each
            // such type.
            const char* name = IcmpAttributeName(type.m_type);
            if (!name) {
                AddCfgItemMessage(CFGMSG_WARNING, this, "ICMP types other than standard used, ignored...");
                continue;
            }
            // Type 3 with codes gives DestinationUnreachable="True" and then
            // DestinationUnreachableCodes with the list; without codes only the first is written.
            xml += name;
            xml += "=\"True\" ";
            if (!type.HasNoCodes()) {
                xml += name;
                xml += "Codes=\"";
                xml += type.GetCodesText().Str();
                xml += "\" ";
            }
        }
        break;
    }
    case CFGSVC_IPPROTO:
    case CFGSVC_ALL:
        xml += "IPProto IPProto=\"";
        // ALL holds no stored set and is written as the full range directly.
        xml += m_kind == CFGSVC_ALL ? std::string("0-255") : GetProtocolText().Str();
        xml += "\" ";
        break;
    case CFGSVC_GROUP: {
        xml += "Group ";
        CString members;
        for (int i = 0; i < GetMembers().GetCount(); ++i)
            members += GetMembers().GetAt(i)->GetName() + ",";
        // Removes the comma the loop leaves after the last name.
        members.TrimRight(',');
        AppendXmlAttr(xml, "Members", members);
        break;
    }
    default:
        break;
    }
    const CStringArray* unknown = m_rare ? m_rare->unknownMembers.get() : nullptr;
    for (int i = 0; unknown && i < unknown->GetSize(); ++i) {
        CString reason;
        reason.Format("member \"%s\" names no service; it is left out.", static_cast<const char*>((*unknown)[i]));
        AddCfgItemMessage(CFGMSG_WARNING, this, reason);
    }
    if (m_incomplete)
        AddCfgItemMessage(CFGMSG_WARNING, this, "the parser's definition was cut short; the rest is left out.");
    if (!m_name.IsEmpty())
        AppendXmlAttr(xml, "Name", m_name);
    // Null both for no ALG and for a target that is not a CFWCfgALG. The last branch below then
    // covers an ALG known only by its name.
    auto* alg = dynamic_cast<CFWCfgALG*>(GetAlg());
    if (alg && alg->WritesXmlElement()) {
        AppendXmlAttr(xml, "ALG", alg->GetName());
    } else if (alg) {
        // The definition's own ERROR says why it has no element; naming it would refuse the service.
        CString reason;
        reason.Format("ALG %s has no 9.x element; the service is written without it.", static_cast<const char*>(alg->GetName()));
        AddCfgItemMessage(CFGMSG_WARNING, this, reason);
    } else if (!AlgText().IsEmpty()) {
        CString reason;
        reason.Format("ALG %s is not converted; the service is written without it.", static_cast<const char*>(AlgText()));
        AddCfgItemMessage(CFGMSG_WARNING, this, reason);
    }
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    // A group has no flags, limits or timeouts of its own in the XML; its members' elements carry
    // theirs.
    if (m_kind != CFGSVC_GROUP) {
        if (m_synRelay)
            AppendXmlAttr(xml, "SYNRelay", "True");
        if (m_icmpRet)
            AppendXmlAttr(xml, "PassICMPReturn", "True");
        // Written under the same condition as the ALG attribute above, so a session limit never
        // appears without the ALG it belongs to.
        if (MaxSessions() > 0 && alg && alg->WritesXmlElement())
            AppendXmlLimitAttr(xml, "MaxSessions", MaxSessions(), this);
        if (m_customTimeouts) {
            AppendXmlAttr(xml, "UseCustomTimeouts", "True");
            if (m_initialTimeout)
                AppendXmlLimitAttr(xml, "InitialTimeout", m_initialTimeout, this);
            if (m_establishTimeout)
                AppendXmlLimitAttr(xml, "EstablishTimeout", m_establishTimeout, this);
            if (m_closingTimeout)
                AppendXmlLimitAttr(xml, "ClosingTimeout", m_closingTimeout, this);
        }
    }
    AppendXmlEntryState(xml, this);
    xml += "/>\r\n";
    // The element reaches the output only here, once it is closed.
    element.Flush(out);
}

// ---- the section ----

CFWCfgServicesSect::CFWCfgServicesSect(CFWCfg* document, CFWCfgSect* parentSection)
    : CFWCfgNamedRowsSect(document, parentSection)
{
    SetName("SERVICES");
    SetDescription(kDescription);
}

CFWCfgItem* CFWCfgServicesSect::CreateItem() { return new CFWCfgService(this); }

// Case is ignored, as in FindService, so "ALL_ICMP" is reserved too. A null name is not.
bool CFWCfgServicesSect::ReservesItemName(const char* name) const
{
    if (!name)
        return false;
    for (const char* builtin : {kCfgAllIcmpService, kCfgAllServicesService, kCfgAllTcpUdpIcmpService}) {
        if (fl::CompareNoCase(name, builtin) == 0)
            return true;
    }
    return false;
}

CFWCfgService* CFWCfgServicesSect::FindService(const char* name, bool searchParent)
{
    if (!name || !*name)
        return nullptr;
    // Blanks around the name are not part of it; a name without them is used as it stands
    // (every rule of a load asks here).
    std::string_view text(name);
    // Only blanks are trimmed, not tabs. For " http " begin is 1 and end is 4, and the key is the
    // 4 characters from position 1.
    const size_t begin = text.find_first_not_of(' ');
    const size_t end = text.find_last_not_of(' ');
    CString room;
    const char* key = name;
    if (begin == std::string_view::npos) {
        key = "";
    } else if (begin != 0 || end + 1 != text.size()) {
        // key points into room, so room is declared outside this block to stay alive through the
        // search below.
        room = CString(text.substr(begin, end + 1 - begin));
        key = room;
    }
    // Starts at this section and climbs to the parents only when asked. The base FindItem is
    // called by its qualified name because this class's override calls FindService again and would
    // recurse without end.
    for (CFWCfgSect* section = this; section; section = searchParent ? section->GetParentSection() : nullptr) {
        auto* services = dynamic_cast<CFWCfgServicesSect*>(section);
        CFWCfgItem* found = services ? services->CFWCfgSect::FindItem(key) : section->FindItem(key);
        // The nearest section holding the name ends the search, so an inner service hides one of
        // the same name further up.
        if (found)
            return dynamic_cast<CFWCfgService*>(found);
    }
    return nullptr;
}

// Entries that share a name are told apart by IsSameService, that is by their whole definition.
bool CFWCfgServicesSect::IsItemUnique(CFWCfgItem* entry)
{
    return IsUniqueAmongSameName(entry, &CFWCfgService::IsSameService);
}

// Answers false without a document. Otherwise LoadNamedRows runs the function below on the
// parser's rows, and its answer is the finished service, null when none could be made, or LeftOut
// for a row that was refused.
bool CFWCfgServicesSect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    return LoadNamedRows(ParserRows<CfgServiceRec>{Cfg_GetServiceCount(), Cfg_GetService},
                         [&](const CfgOrigin& origin, const CfgServiceRec& record) -> RowAnswer {
        auto* service = static_cast<CFWCfgService*>(CreateItem());
        if (!service)
            return nullptr;
        service->SetDisabled(origin.disabled);
        const CString name = FieldText(record.name);
        service->SetName(name);
        // A refused row gets a warning and has its line recorded as unconverted. The service made
        // for it is deleted here, since LeftOut hands nothing on that could own it.
        if (!service->LoadFromRecord(record.definition)) {
            // A kind the model does not know: the line stays in the text only.
            CString reason;
            reason.Format("SERVICES: %s: the definition's kind %u is not known; it is left out.",
                          static_cast<const char*>(name), record.definition ? unsigned(record.definition->type) : 0u);
            AddCfgMessage(CFGMSG_WARNING, reason);
            document->AddUnconvertedLine(origin.line);
            service->DoDelete();
            return RowAnswer::LeftOut();
        }
        // The service is kept with what could be read, but its line is recorded as not fully
        // converted. This has to follow LoadFromRecord, which sets what HasLostParts looks at.
        if (service->HasLostParts())
            document->AddUnconvertedLine(origin.line);
        return service;
    });
}
