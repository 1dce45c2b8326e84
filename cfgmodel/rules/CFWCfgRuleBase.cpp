/*
 * Loads, checks and writes the parts that rules have in common, each class adding one part to the
 * class below it. A parser row enters through LoadRuleBases, which makes the rule with the set's
 * CreateItem and then fills filter, schedule and service; pipes and logging are loaded by separate
 * calls. Names become references to objects of the document, and what cannot be resolved marks the
 * row's line as unconverted. From the same fields come the 8.x text and the 9.x XML, where an
 * inline service or schedule first has to become an object of its own through
 * AddAutoCreatedObjects. Schedule and pipe data sit in blocks made on first use, so readers have
 * to work without them.
 */
#include "cfgmodel/rules/CFWCfgRuleBase.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgAutoObjectsSect.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/core/CfgRefChecks.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgmodel/helpers/CfgPartMadeOnUse.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgValueTables.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/interfaces/CFWCfgIfaceGroup.h"
#include "cfgmodel/rules/CFWCfgPipe.h"
#include "cfgmodel/logs/CfgLogSeverity.h"
#include "cfgparser/CfgAccessors.h"

namespace {

struct ServiceKeyword {
    uint16_t kind;
    const char* keyword;
};

// Searched from both sides: by kind when the 8.x text is written, by word when a row is loaded.
// CFGRULESVC_NONE has no row on purpose, so an unknown word and a missing service both end as kind
// 0.
const ServiceKeyword kServiceKeywords[] = {
    {CFGRULESVC_TCP, "TCP"},         {CFGRULESVC_UDP, "UDP"},       {CFGRULESVC_PORTS, "Ports"},
    {CFGRULESVC_ICMP, "ICMP"},       {CFGRULESVC_IPPROTO, "IPProto"}, {CFGRULESVC_ALL, "All"},
    {CFGRULESVC_STANDARD, "Standard"}, {CFGRULESVC_NONSTD, "NonStd"}, {CFGRULESVC_IPSEC, "IPsec"},
};

// Relies on TCP, UDP and Ports being the consecutive values 1 to 3; a kind put between them would
// be taken as one with ports.
bool IsTcpUdpKind(uint16_t kind) { return kind >= CFGRULESVC_TCP && kind <= CFGRULESVC_PORTS; }

// "low" or "low-high".
void AppendPortsAttr(std::string& xml, const char* attribute, uint16_t low, uint16_t high)
{
    std::string value(DecimalDigits(low).View());
    // Ports 80 and 80 give "80", ports 1024 and 65535 give "1024-65535".
    if (low != high) {
        value += '-';
        value += DecimalDigits(high).View();
    }
    AppendXmlAttrText(xml, XmlAttrName(attribute), value);
}

const char* PrecedenceKeyword(int32_t mode, bool xml)
{
    // The default case is the normal one for mode 0, and it also gives any other value a valid
    // word.
    switch (mode) {
    case CFGRULEPREC_FIXED:
        return xml ? "Fixed" : "FIXED";
    case CFGRULEPREC_MAP_DSCP:
        return xml ? "MapIPDSCP" : "MAPDSCP";
    default:
        return xml ? "FromPipe" : "PIPEDEF";
    }
}

CString PipeNames(const CFWCfgPipeRefList& chain, const char* separator, bool trailing)
{
    CString text;
    for (int i = 0; i < chain.GetCount(); ++i) {
        if (i > 0 && !trailing)
            text += separator;
        text += chain.GetAt(i)->GetName();
        if (trailing)
            text += separator;
    }
    return text;
}

}  // namespace

// ---- names a row gave that the model does not hold ----

void CfgLostParts::NoteUnknown(const char* kind, const CString& name)
{
    // Trim works in place, so the caller's name is left as it was and the message shows the
    // trimmed one.
    CString trimmed = name;
    trimmed.Trim();
    if (!trimmed.IsEmpty() && !CFWCfgRef::IsNoneName(trimmed))
        Note(CString(kind) + " " + trimmed + " is not known and is left out");
}

void CfgLostParts::Note(const CString& what)
{
    if (!m_lost)
        m_lost = std::make_unique<std::vector<CString>>();
    m_lost->push_back(what);
}

const std::vector<CString>& CfgLostParts::Get() const
{
    // One empty list serves every object without losses, so a reference can be returned and
    // reading makes no list.
    static const std::vector<CString> none;
    return m_lost ? *m_lost : none;
}

void CfgLostParts::Report(const CString& label) const
{
    // The list is not emptied here: each call puts out the same warnings again.
    for (const CString& what : Get())
        AddCfgMessage(CFGMSG_WARNING, LoadStringFormat(IDS_CFG_RULE_PART_LOST, static_cast<const char*>(label),
                                                       static_cast<const char*>(what)));
}

// ---- logging of rule-like rows ----

int32_t LoadRuleLog(CFWCfgLogReceiverRef& receiver, const CfgLogOptionsRec& log, int32_t line, CfgLostParts& lost)
{
    CString name = FieldText(log.receiver);
    name.Trim();
    // A row without a receiver may fail here too; NoteUnknown drops empty and "none" names, so
    // only a real name is noted as lost.
    if (!receiver.SetTargetByName(name, line))
        lost.NoteUnknown("log receiver", name);
    // The test is on the name and not on the target found: a row whose receiver is unknown still
    // keeps the severity it gave.
    if (!name.IsEmpty()) {
        CString severity = FieldText(log.severity);
        severity.Trim();
        return GetCfgLogSeverity(severity);
    }
    // The default severity depends on the document, which is reached through the receiver's owner;
    // a receiver without an owner passes a null document on.
    const CFWCfgObject* owner = receiver.GetOwner();
    return SeverityWithoutReceiver(owner ? owner->GetDocument() : nullptr);
}

CString RuleLogText(const CFWCfgLogReceiverRef& receiver, int32_t severity)
{
    const CFWCfgObject* target = receiver.CFWCfgRef::GetTarget();
    if (!target)
        return CString();
    return CString("XLOG { Dest ") + target->GetNameSz() + " " + GetCfgLogSeverityText(severity) + " } ";
}

void AppendRuleLogXml(CString& xml, const CFWCfgLogReceiverRef& receiver, int32_t severity)
{
    if (!receiver.CFWCfgRef::GetTarget()) {
        AppendXmlAttr(xml, "LogEnabled", "False");
        return;
    }
    AppendXmlAttr(xml, "LogEnabled", "True");
    AppendXmlAttr(xml, "LogSeverity", GetLogSeverityName(severity));
}

// ---- the traffic filter ----

CFWCfgFilterRule::CFWCfgFilterRule(CFWCfgSect* section) : CFWCfgItem(section)
{
    // The holders get their owner here and not from the caller; LoadRuleLog shows the use of it,
    // finding the document through a holder's owner.
    m_sourceNetwork.SetOwner(this);
    m_sourceInterface.SetOwner(this);
    m_destinationNetwork.SetOwner(this);
    m_destinationInterface.SetOwner(this);
}

CFWCfgFilterRule::~CFWCfgFilterRule() = default;

CString CFWCfgFilterRule::GetCfgText() const { return CString(); }
CString CFWCfgFilterRule::GetDescription(int) const { return CString(); }

bool CFWCfgFilterRule::Validate()
{
    // Clears the error of an earlier check, so a rule that has been corrected does not keep its
    // old message. The derived checks call this one first and rely on that.
    SetErrorText(CString());
    CString error;
    // The check gets a copy, so m_name stays as it is whatever the check does with its argument.
    CString name = m_name;
    if (!ValidateObjectName(name, LoadStringFormat(IDS_CFG_RULE), 32, error, CFGNAME_EMPTY_OK | CFGNAME_RESERVED_OK)) {
        SetErrorText(error);
        return false;
    }
    // Only the source interface is required. A missing destination interface passes, and the 8.x
    // line writes it as "ANY".
    if (m_sourceInterface.IsEmpty() || IsUnboundIfaceText(m_sourceInterface.GetTarget())) {
        SetErrorText(LoadStringFormat(IDS_CFG_RULE_NO_SOURCE_IFACE));
        return false;
    }
    // The source network is checked first and the second check is skipped when it fails, so
    // `error` holds the message of the first failure.
    if (!ValidateObjectRef(m_sourceNetwork.GetTarget(), IDS_CFG_SOURCE_NETWORK, IDS_CFG_RULE, error, CFGREF_USER_AUTH_OK) ||
        !ValidateObjectRef(m_destinationNetwork.GetTarget(), IDS_CFG_DESTINATION_NETWORK, IDS_CFG_RULE, error,
                           CFGREF_USER_AUTH_OK)) {
        SetErrorText(error);
        return false;
    }
    return true;
}

CString CFWCfgFilterRule::GetIfaceFieldName(const CFWCfgRefHolder* holder) const
{
    // The holder is recognised by its address, so the caller has to pass the rule's own member and
    // not a copy of it.
    if (holder == &m_sourceInterface)
        return "source interface";
    if (holder == &m_destinationInterface)
        return "destination interface";
    return CFWCfgItem::GetIfaceFieldName(holder);
}

void CFWCfgFilterRule::LoadFilterFromRecord(const CfgRuleRec& record, int32_t line)
{
    SetName(FieldText(record.name));
    m_sourceInterface.SetTargetByName(record.srcIface, line);
    m_sourceNetwork.SetTargetByName(record.srcNet, line);
    m_destinationInterface.SetTargetByName(record.dstIface, line);
    m_destinationNetwork.SetTargetByName(record.dstNet, line);
}

// ---- schedule and service ----

CFWCfgServiceRule::CFWCfgServiceRule(CFWCfgSect* section) : CFWCfgFilterRule(section)
{
    m_service.SetOwner(this);
}

CFWCfgServiceRule::~CFWCfgServiceRule() = default;

CString CFWCfgServiceRule::GetExtraServiceText() const { return CString(); }
CString CFWCfgServiceRule::GetExtraPortText() const { return CString(); }

const char* CFWCfgServiceRule::GetServiceKeyword(uint16_t kind)
{
    for (const ServiceKeyword& row : kServiceKeywords) {
        if (row.kind == kind)
            return row.keyword;
    }
    return "";
}

void CFWCfgServiceRule::SetServiceType(const char* keyword)
{
    // A null keyword is taken as an empty word, which matches no row and gives kind 0.
    const std::string_view word(keyword ? keyword : "");
    uint16_t kind = CFGRULESVC_NONE;
    for (const ServiceKeyword& row : kServiceKeywords) {
        if (fl::CompareNoCase(word, row.keyword) == 0) {
            kind = row.kind;
            break;
        }
    }
    // Stored even when nothing matched: an unknown word replaces an earlier kind with
    // CFGRULESVC_NONE, which Validate refuses unless a service is named.
    SetServiceKind(kind);
}

// Calling this makes the block, so setters call it only when there is something to store and the
// getters test m_extras instead.
CFWCfgServiceRule::Extras& CFWCfgServiceRule::ExtrasParts() { return CfgPartMadeOnUse(m_extras, this); }

// Emptying a holder that was never made changes nothing: no parts are made for it.
void CFWCfgServiceRule::SetSchedule(CFWCfgObject* schedule)
{
    if (schedule || m_extras)
        ExtrasParts().schedule.SetTarget(schedule);
}

int CFWCfgServiceRule::SetScheduleByName(const char* name, int32_t line)
{
    // Every row without a time specification of its own names a schedule or none.
    if (!m_extras && CFWCfgRef::IsNoneName(name))
        return 0;
    return ExtrasParts().schedule.SetTargetByName(name, line);
}

// Every row sets it, nearly all to 0: clearing it on a rule without the parts makes none.
void CFWCfgServiceRule::SetUseOwnTimeSpec(uint32_t on)
{
    // The flag is reduced to 0 or 1 before it goes into a byte; a value such as 256 would
    // otherwise be cut to 0 and read as off.
    if (on || m_extras)
        SetByte(ExtrasParts().useOwnTimeSpec, on != 0);
}

const CFWCfgTimeSpec& CFWCfgServiceRule::GetTimeSpec() const
{
    // Shared by all rules without a time specification of their own, and const for that reason:
    // changes go through TimeSpecToChange.
    static const CFWCfgTimeSpec kUnset;
    return m_extras && m_extras->ownTimeSpec ? *m_extras->ownTimeSpec : kUnset;
}

// Makes the block and the time specification in it when missing. It does not switch the rule over
// to them: without SetUseOwnTimeSpec the stored values stay unused.
CFWCfgTimeSpec& CFWCfgServiceRule::TimeSpecToChange()
{
    return CfgPartMadeOnUse(ExtrasParts().ownTimeSpec);
}

void CFWCfgServiceRule::SetScheduleStart(const CFWCfgDateTime* value)
{
    // The time specification is made without an owner and cannot mark the rule itself. It reports
    // a change through the flag, and only then is the rule marked modified; the stop and day
    // setters work the same way.
    int changed = 0;
    TimeSpecToChange().SetStart(value, &changed);
    if (changed)
        SetModified(1);
}

void CFWCfgServiceRule::SetScheduleStop(const CFWCfgDateTime* value)
{
    int changed = 0;
    TimeSpecToChange().SetStop(value, &changed);
    if (changed)
        SetModified(1);
}

void CFWCfgServiceRule::SetScheduleDay(const CFWCfgDayRecord* day, int index)
{
    int changed = 0;
    TimeSpecToChange().SetDay(day, index, &changed);
    if (changed)
        SetModified(1);
}

bool CFWCfgServiceRule::HasNoSchedule() const
{
    // The own time specification hides a named schedule completely: when it is switched on but
    // unset, the rule counts as having no schedule even if one is named.
    return UsesOwnTimeSpec() ? GetTimeSpec().IsUnset() : !GetSchedule();
}

bool CFWCfgServiceRule::Validate()
{
    if (!CFWCfgFilterRule::Validate())
        return false;
    // The inline fields count only when no service is named, so leftovers in them never make a
    // rule with a named service fail.
    if (m_service.IsEmpty()) {
        // The first failure wins. For TCP, source ports 1024 to 80 are refused, while equal ends
        // such as 80 to 80 pass; for IPProto, 255 passes and 256, which the 16-bit field can hold,
        // does not.
        UINT failure = 0;
        if (m_serviceKind == CFGRULESVC_NONE)
            failure = IDS_CFG_RULE_NO_SERVICE;
        else if (IsTcpUdpKind(m_serviceKind) && m_sourcePortHigh < m_sourcePortLow)
            failure = IDS_CFG_RULE_SOURCE_PORTS;
        else if (IsTcpUdpKind(m_serviceKind) && m_destPortHigh < m_destPortLow)
            failure = IDS_CFG_RULE_DEST_PORTS;
        else if (m_serviceKind == CFGRULESVC_IPPROTO && m_ipProto >= 256)
            failure = IDS_CFG_RULE_IP_PROTOCOL;
        if (failure) {
            SetErrorText(LoadStringFormat(failure));
            return false;
        }
    }
    // IsEmpty is not the IsUnset of HasNoSchedule: an unset specification is simply left out by
    // the writers, an empty one is an error.
    if (UsesOwnTimeSpec() && GetTimeSpec().IsEmpty()) {
        SetErrorText(LoadStringFormat(IDS_CFG_RULE_SCHEDULE_EMPTY));
        return false;
    }
    return true;
}

CString CFWCfgServiceRule::GetScheduleText() const
{
    if (HasNoSchedule())
        return CString();
    if (UsesOwnTimeSpec())
        return "SCHEDULE { " + GetTimeSpec().WriteText() + " }";
    // The pointer cannot be null here: HasNoSchedule returned false and no own time specification
    // is in use, so a schedule is named.
    return "SCHEDULE { NAME " + GetSchedule()->GetName() + " }";
}

CString CFWCfgServiceRule::GetScheduleFilterAndServiceText() const
{
    // Both helpers turn a null object into empty text, so a rule with missing parts can still be
    // written, with a gap where the word would be.
    auto nameOf = [](const CFWCfgObject* object) { return object ? CString(object->GetNameSz()) : CString(); };
    auto displayOf = [](const CFWCfgNetObject* object) { return object ? object->GetDisplayText() : CString(); };
    CString line;
    CString schedule = GetScheduleText();
    schedule.Trim();
    if (!schedule.IsEmpty())
        line += " " + schedule + " ";
    const CString destination = GetDestinationInterface() ? nameOf(GetDestinationInterface()) : CString("ANY");
    line += " " + nameOf(GetSourceInterface()) + " " + displayOf(GetSourceNetwork()) + " " + destination + " " +
            displayOf(GetDestinationNetwork()) + " ";
    return line + GetServiceText() + " \r\n";
}

CString CFWCfgServiceRule::GetServiceText() const
{
    // A named service replaces the whole inline description: ports, ICMP types and the option
    // texts of a derived class are not written.
    if (CFWCfgService* service = m_service.GetTarget())
        return service->GetName();
    CString text;
    if (m_serviceKind == CFGRULESVC_IPPROTO)
        text.Format("IPProto %d", m_ipProto);
    else
        text = GetServiceKeyword(m_serviceKind);
    text += GetExtraServiceText();
    if (IsTcpUdpKind(m_serviceKind)) {
        text += " " + GetExtraPortText();
        // The full source range is the default and is left out. TCP to port 80 from any port gives
        // "TCP 80 80 ", and from ports 1024 to 65535 it gives "TCP 1024 65535 80 80 ".
        if (m_sourcePortLow != 0 || m_sourcePortHigh != 65535)
            text.AppendFormat("%d %d ", m_sourcePortLow, m_sourcePortHigh);
        text.AppendFormat("%d %d ", m_destPortLow, m_destPortHigh);
    } else if (m_serviceKind == CFGRULESVC_ICMP) {
        text += " ";
        // The all-types bit goes before the single ones, which may be set beside it. Without it,
        // echo request and echo reply give "ICMP EchoReply Echo ", in the order of the table.
        if (HasIcmpTypeBit(kIcmpAllTypes)) {
            text += "All";
        } else {
            for (const IcmpTypeFlag& type : GetIcmpTypeFlags()) {
                if (type.set) {
                    text += type.word;
                    text += " ";
                }
            }
        }
    }
    return text;
}

std::array<CFWCfgServiceRule::IcmpTypeFlag, 7> CFWCfgServiceRule::GetIcmpTypeFlags() const
{
    // The all-types bit is not in the table; callers have to test it first. Both writers follow
    // this row order, so moving a row changes the written text.
    return {{
        {HasIcmpTypeBit(kIcmpEchoReply), "EchoReply", "EchoReply"},
        {HasIcmpTypeBit(kIcmpDestUnreachable), "DestUnreach", "DestinationUnreachable"},
        {HasIcmpTypeBit(kIcmpSourceQuench), "Quench", "SourceQuenching"},
        {HasIcmpTypeBit(kIcmpRedirect), "Redirect", "Redirect"},
        {HasIcmpTypeBit(kIcmpEchoRequest), "Echo", "EchoRequest"},
        {HasIcmpTypeBit(kIcmpTimeExceeded), "TimeExceed", "TimeExceeded"},
        {HasIcmpTypeBit(kIcmpParamProblem), "ParamProb", "ParameterProblem"},
    }};
}

CString CFWCfgServiceRule::GetAutoCreatedComment() const
{
    std::string comment;
    AppendAutoCreatedComment(comment);
    return CString(std::move(comment));
}

void CFWCfgServiceRule::AppendAutoCreatedComment(std::string& comment) const
{
    // "Autocreated (rule name: %s, rule pos: %ld)", the name up to a NUL as %s takes it.
    CFWCfgSect* section = GetSection();
    comment += "Autocreated (rule name: ";
    comment += static_cast<const char*>(m_name);
    comment += ", rule pos: ";
    // A rule that is in no section gets position -1.
    comment += DecimalDigits(section ? section->IndexOfItem(this) : -1).View();
    comment += ')';
}

// Looks only at the inline fields, so the caller has to rule out a named service first. There are
// three results: a name and an element to add, a name alone when a predefined service fits, or
// neither when the rule has no service.
CString CFWCfgServiceRule::GetAutoServiceXML(CString& name) const
{
    // The kinds that name a predefined service make no element (most rules of a large
    // configuration): answered before the element's string is lent.
    static const CString kAllIcmp(kCfgAllIcmpService);
    static const CString kAllServices(kCfgAllServicesService);
    static const CString kAllTcpUdpIcmp(kCfgAllTcpUdpIcmpService);
    switch (m_serviceKind) {
    case CFGRULESVC_ICMP:
        // Only ICMP with all types equals the predefined service. Listed types leave this switch
        // and get an element of their own in the next one.
        if (!HasIcmpTypeBit(kIcmpAllTypes))
            break;
        name = kAllIcmp;
        return CString();
    case CFGRULESVC_ALL:
        name = kAllServices;
        return CString();
    case CFGRULESVC_STANDARD:
        name = kAllTcpUdpIcmp;
        return CString();
    default:
        break;
    }
    // Clears what the caller's string held, so that the case without a service does not return an
    // old name.
    name.Empty();
    // Put together in the thread's element string: one string for the auto object's text.
    XmlElementText element;
    std::string& xml = element.Text();
    switch (m_serviceKind) {
    case CFGRULESVC_TCP:
    case CFGRULESVC_UDP:
    case CFGRULESVC_PORTS:
        xml = "<ServiceTCPUDP ";
        AppendXmlAttr(xml, "Type",
                      m_serviceKind == CFGRULESVC_TCP ? "TCP" : m_serviceKind == CFGRULESVC_UDP ? "UDP" : "TCPUDP");
        AppendPortsAttr(xml, "SourcePorts", m_sourcePortLow, m_sourcePortHigh);
        AppendPortsAttr(xml, "DestinationPorts", m_destPortLow, m_destPortHigh);
        break;
    case CFGRULESVC_ICMP:
        // Left out, MessageTypes is "All" in 9.x and the listed types would not narrow it.
        xml = "<ServiceICMP ";
        AppendXmlAttr(xml, "MessageTypes", "Specific");
        for (const IcmpTypeFlag& type : GetIcmpTypeFlags()) {
            if (type.set)
                AppendXmlAttr(xml, type.attribute, "True");
        }
        break;
    case CFGRULESVC_IPPROTO:
        xml = "<ServiceIPProto ";
        AppendXmlIntAttr(xml, "IPProto", m_ipProto);
        break;
    // 9.x has no element of these kinds: the protocol sets they stand for.
    case CFGRULESVC_NONSTD:
        xml = "<ServiceIPProto ";
        // Leaves out 1, 6 and 17, the protocol numbers of ICMP, TCP and UDP.
        AppendXmlAttr(xml, "IPProto", "2-5,7-16,18-255");
        break;
    case CFGRULESVC_IPSEC:
        xml = "<ServiceIPProto ";
        // 50 is ESP and 51 is AH.
        AppendXmlAttr(xml, "IPProto", "50-51");
        break;
    default:
        // No service at all (Validate refuses it): no element, and the rule names none, so
        // the 9.x check refuses the rule itself.
        return CString();
    }
    std::string base = "AutoRuleService_";
    base += DecimalDigits(NextAutoObjectNumber()).View();
    CFWCfg* document = GetDocument();
    // With number 12 the wanted name is "AutoRuleService_12"; it is matched against the SERVICES
    // section, or against none when there is no document.
    name = MakeUniqueAutoName(CString(std::move(base)), document ? document->FindSection("SERVICES") : nullptr);
    AppendXmlAttr(xml, "Name", name);
    XmlElementText comment;
    AppendAutoCreatedComment(comment.Text());
    AppendXmlAttrText(xml, "Comments", comment.Text());
    xml += "/>\r\n";
    // `xml` refers to the lent string, which is gone for this method once `element` ends, so the
    // result has to be a copy.
    return CString(std::string_view(xml));
}

CString CFWCfgServiceRule::GetAutoScheduleXML(CString& name) const
{
    name.Empty();
    // A named schedule also ends here with an empty name; filling that in is left to
    // AddAutoCreatedObjects.
    if (!UsesOwnTimeSpec() || GetTimeSpec().IsUnset())
        return CString();
    CString base;
    base.Format("AutoRuleSchedule_%ld", NextAutoObjectNumber());
    CFWCfg* document = GetDocument();
    name = MakeUniqueAutoName(base, document ? document->FindSection("SCHEDULES") : nullptr);
    CString xml = "<ScheduleProfile ";
    AppendXmlAttr(xml, "Name", name);
    xml += GetTimeSpec().WriteXML(this);
    AppendXmlAttr(xml, "Comments", GetAutoCreatedComment());
    // The entry state comes from this rule, as the schedule has no object of its own to take it
    // from.
    AppendXmlEntryState(xml, this);
    xml += "/>\r\n";
    return xml;
}

// Although const, this changes the document: inline parts are added to its auto-created objects on
// each call, so it belongs once before each written element.
void CFWCfgServiceRule::AddAutoCreatedObjects(CString& serviceName, CString& scheduleName) const
{
    CFWCfg* document = GetDocument();
    if (CFWCfgService* service = m_service.GetTarget()) {
        serviceName = service->GetName();
    } else {
        CString xml = GetAutoServiceXML(serviceName);
        if (!xml.IsEmpty())
            AddAutoXmlObject(document, xml);
    }
    // A named schedule is passed over while the own time specification is in use. With neither of
    // the two, GetAutoScheduleXML returns no element and leaves the name empty.
    if (CFWCfgSchedule* schedule = UsesOwnTimeSpec() ? nullptr : GetSchedule()) {
        scheduleName = schedule->GetName();
    } else {
        CString xml = GetAutoScheduleXML(scheduleName);
        if (!xml.IsEmpty())
            AddAutoXmlObject(document, xml);
    }
}

void CFWCfgServiceRule::LoadServiceFromRecord(const CfgRuleRec& record, int32_t line)
{
    const FieldChars word(record.service);
    // The document's services go before the keywords, so a service object named like a keyword
    // wins. No line is passed, because a miss is normal here: the word may still be a keyword, and
    // the line is marked only at the end if it is not.
    if (m_service.SetTargetByName(word))
        return;
    SetServiceType(word);
    SetSourcePortLow(record.srcPortLow);
    SetSourcePortHigh(record.srcPortHigh);
    SetDestPortLow(record.dstPortLow);
    SetDestPortHigh(record.dstPortHigh);
    SetICMPEchoReply(record.icmpEchoReply != 0);
    SetICMPDestUnreachable(record.icmpDestUnreachable != 0);
    SetICMPSourceQuench(record.icmpSourceQuench != 0);
    SetICMPRedirect(record.icmpRedirect != 0);
    SetICMPEchoRequest(record.icmpEchoRequest != 0);
    SetICMPTimeExceeded(record.icmpTimeExceeded != 0);
    SetICMPParamProblem(record.icmpParamProblem != 0);
    // Has to be stored even when it is 0: a new rule starts with the all-types bit set, and the
    // writers look at that bit before the single types.
    SetAllICMPTypes(record.icmpAll != 0);
    SetIPProto(record.ipProtocol);
    // Neither a service nor a keyword: the rule's 8.x line cannot be written back.
    CFWCfg* document = GetDocument();
    // A line of 0 or less means the row has no place in a source text, so there is nothing to
    // mark.
    if (m_serviceKind == CFGRULESVC_NONE && document && line > 0)
        document->AddUnconvertedLine(static_cast<uint32_t>(line));
}

// ---- pipe chains ----

CFWCfgPipeChainRule::CFWCfgPipeChainRule(CFWCfgSect* section) : CFWCfgServiceRule(section) {}

CFWCfgPipeChainRule::~CFWCfgPipeChainRule() = default;

// Makes the block when it is missing. The getters never call it: they answer mode 0, precedence 0
// and the shared empty chain instead.
CFWCfgPipeChainRule::Pipes& CFWCfgPipeChainRule::PipeParts() { return CfgPartMadeOnUse(m_pipes, this); }

const CFWCfgPipeRefList& CFWCfgPipeChainRule::NoChain()
{
    static const CFWCfgPipeRefList none;
    return none;
}

// Every row sets both, nearly all to 0: a rule without the parts makes none for it.
void CFWCfgPipeChainRule::SetPrecedence(int32_t mode)
{
    if (mode < CFGRULEPREC_FROM_PIPE || mode > CFGRULEPREC_MAP_DSCP)
        mode = CFGRULEPREC_FROM_PIPE;
    if (mode != CFGRULEPREC_FROM_PIPE || m_pipes)
        SetByte(PipeParts().precedenceMode, static_cast<uint8_t>(mode));
}

void CFWCfgPipeChainRule::SetFixedPrecedence(uint16_t precedence)
{
    // The value is kept whatever the mode is, so the order of the two precedence setters does not
    // matter; the writers use it only in mode CFGRULEPREC_FIXED.
    if (precedence || m_pipes)
        SetShort(PipeParts().fixedPrecedence, precedence);
}

CString CFWCfgPipeChainRule::GetPipeText(bool emptyBlock) const
{
    // The precedence belongs to the pipes: without a pipe in either chain it is not written, even
    // if it was set.
    if (!HasPipes())
        return emptyBlock ? "PIPE { }" : " ";
    // Forward pipes p1 and p2 with fixed precedence 3 give " PIPE { FWDCHAIN { p1 p2 }  PREC {
    // FIXED 3 } } ". An empty chain has no block of its own.
    CString text = " PIPE { ";
    if (GetForwardChain().GetCount() > 0)
        text += "FWDCHAIN { " + PipeNames(GetForwardChain(), " ", true) + "} ";
    if (GetReturnChain().GetCount() > 0)
        text += "RETCHAIN { " + PipeNames(GetReturnChain(), " ", true) + "} ";
    text += " PREC { ";
    text += PrecedenceKeyword(GetPrecedence(), false);
    text += " ";
    if (GetPrecedence() == CFGRULEPREC_FIXED)
        text.AppendFormat("%d ", GetFixedPrecedence());
    text += "} } ";
    return text;
}

CString CFWCfgPipeChainRule::GetPipeXml() const
{
    CString xml;
    if (!HasPipes())
        return xml;
    if (GetForwardChain().GetCount() > 0)
        AppendXmlAttr(xml, "ForwardChain", PipeNames(GetForwardChain(), ", ", false));
    if (GetReturnChain().GetCount() > 0)
        AppendXmlAttr(xml, "ReturnChain", PipeNames(GetReturnChain(), ", ", false));
    // Written whenever there are pipes, for mode 0 as "FromPipe"; the same two pipes with fixed
    // precedence 3 give ForwardChain "p1, p2", Precedence "Fixed" and FixedPrecedence 3.
    AppendXmlAttr(xml, "Precedence", PrecedenceKeyword(GetPrecedence(), true));
    if (GetPrecedence() == CFGRULEPREC_FIXED)
        AppendXmlIntAttr(xml, "FixedPrecedence", GetFixedPrecedence());
    return xml;
}

void CFWCfgPipeChainRule::LoadPipesFromRecord(const CfgRuleRec& record, int32_t line)
{
    // Pipes can only be found through the document, so without one neither the chains nor the
    // precedence are loaded.
    CFWCfg* document = GetDocument();
    if (!document)
        return;
    // One loop for both chains, with the adding method passed in. The row's count is not relied on
    // alone: a count of 10 reads the first 8 names, a negative one reads none.
    auto load = [&](const char (*names)[32], int32_t count, int (CFWCfgPipeChainRule::*add)(CFWCfgObject*)) {
        for (int32_t i = 0; i < count && i < kMaxChainPipes; ++i) {
            // An unknown pipe is skipped and the loop goes on, so the pipes that are found keep
            // the order of the row.
            CFWCfgItem* pipe = document->FindPipe(FieldText(names[i]));
            if (pipe)
                (this->*add)(pipe);
            else if (line > 0)
                document->AddUnconvertedLine(static_cast<uint32_t>(line));
        }
    };
    load(record.fwdChain, record.fwdChainCount, &CFWCfgPipeChainRule::AddForwardPipe);
    load(record.retChain, record.retChainCount, &CFWCfgPipeChainRule::AddReturnPipe);
    SetPrecedence(record.precedenceMode);
    SetFixedPrecedence(record.precedence);
}

// ---- the rule-set section base ----

CFWCfgRuleListSectBase::CFWCfgRuleListSectBase(CFWCfg* document, CFWCfgSect* parentSection)
    : CFWCfgSect(document, parentSection)
{
}

bool CFWCfgRuleListSectBase::Parse() { return true; }
// With this version LoadRuleBases gets no rule and returns null, so a rule set that loads rows has
// to override it.
CFWCfgItem* CFWCfgRuleListSectBase::CreateItem() { return nullptr; }

CFWCfgServiceRule* CFWCfgRuleListSectBase::LoadRuleBases(const CfgOrigin& origin, const CfgRuleRec& record)
{
    // Null when the set makes no item or one that is not a service rule; callers have to test the
    // result.
    auto* rule = dynamic_cast<CFWCfgServiceRule*>(CreateItem());
    if (!rule)
        return nullptr;
    rule->SetDisabled(origin.disabled);
    // The filter goes before the schedule because it sets the rule's name, and ApplyRuleSchedule
    // may put out a warning about the rule.
    rule->LoadFilterFromRecord(record, origin.line);
    ApplyRuleSchedule(rule, &record, origin.line);
    rule->LoadServiceFromRecord(record, origin.line);
    return rule;
}

void CFWCfgRuleListSectBase::ApplyRuleSchedule(CFWCfgServiceRule* rule, const CfgRuleRec* record, int32_t line)
{
    if (!rule || !record)
        return;
    const CfgScheduleRec& schedule = record->schedule;
    if (!schedule.isInline) {
        // Switched off first, as an own time specification would hide the schedule named next.
        rule->SetUseOwnTimeSpec(0);
        rule->SetScheduleByName(FieldText(record->scheduleName), line);
        return;
    }
    // The setters below store the values but do not switch them on, so the flag has to be set
    // here.
    rule->SetUseOwnTimeSpec(1);
    CFWCfgDateTime start = DateTimeFromRecord(schedule.start), stop = DateTimeFromRecord(schedule.stop);
    rule->SetScheduleStart(&start);
    rule->SetScheduleStop(&stop);
    bool clamped = false;
    for (int d = 0; d < 7; ++d) {
        CFWCfgDayRecord day = DayFromRecord(schedule.days[d]);
        // Stays set once one day is over the limit, so a schedule with several such days gives one
        // warning and marks the line once. With the limit of 12, a day of 14 ranges sets it and a
        // day of exactly 12 does not.
        clamped = clamped || schedule.days[d].count > CFWCfgDayRecord::kMaxRanges;
        rule->SetScheduleDay(&day, d);
    }
    if (clamped) {
        CString reason;
        reason.Format("a day of its schedule holds more than %u time ranges; the rest are left out.",
                      CFWCfgDayRecord::kMaxRanges);
        AddCfgItemMessage(CFGMSG_WARNING, rule, reason);
        if (GetDocument() && line > 0)
            GetDocument()->AddUnconvertedLine(static_cast<uint32_t>(line));
    }
}

bool CFWCfgRuleListSectBase::KeepLoadedRule(CFWCfgItem* rule) { return KeepCheckedRow(*this, rule); }
