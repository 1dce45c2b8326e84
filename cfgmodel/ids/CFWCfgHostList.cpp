/*
 * Reads the 8.x BLACKLIST and WHITELIST sections into host entries, writes them back as 8.x text
 * and converts whitelist hosts to 9.x XML. Parse passes a pair of parser accessors to ParseHosts,
 * and ReadHostRow fills each host, keeping the text as read beside the object it resolves to.
 * GetMissingText is the common gate: on reading it marks a line as unconverted, on export it stops
 * the host. References are looked up while reading, so the objects they name must be in the
 * document by then. Export may add generated services and schedules to the document, which the
 * host element then names.
 */
#include "cfgmodel/ids/CFWCfgHostList.h"

#include <cstring>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgAutoObjectsSect.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/core/CfgRefChecks.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/rules/CFWCfgService.h"
#include "cfgparser/CfgAccessors.h"

namespace {

// A macro rather than a constant, so that the literals join at compile time into one description
// for each list.
#define FL_HOSTLIST_SYNTAX                     \
    "#Syntax:\r\n"                             \
    "# IP { <ip_addr> [<proto|servicename>] } [SCHEDULE {...}]\r\n" \
    "#\r\n"                                    \
    "# <proto>, with parameters:\r\n"          \
    "#   TCP    <destport>\r\n"                \
    "#   UDP    <destport>\r\n"                \
    "#   TCPUDP <destport>\r\n"                \
    "#   ICMP\r\n"                             \
    "#   OTHER\r\n"                            \
    "#   ALL\r\n"                              \
    "#\r\n"

const char kBlacklistDescription[] = "################### BLACKLIST - Blocked hosts\r\n" FL_HOSTLIST_SYNTAX;
const char kWhitelistDescription[] =
    "################### WHITELIST - Hosts excluded from being blacklisted\r\n" FL_HOSTLIST_SYNTAX;

#undef FL_HOSTLIST_SYNTAX

// Every protocol but ICMP, TCP and UDP.
const char kOtherProtocols[] = "2-5,7-16,18-255";

// Tells for which protocol kinds m_port counts; for the others the port is neither checked nor
// written.
bool IsPortProtocol(uint32_t protocol)
{
    return protocol == CFWCfgHostEntryBase::kTcp || protocol == CFWCfgHostEntryBase::kUdp ||
           protocol == CFWCfgHostEntryBase::kTcpUdp;
}

}  // namespace

// ---- the host ----

CFWCfgHostEntryBase::CFWCfgHostEntryBase(CFWCfgSect* section)
    : CFWCfgItem(section), m_address(this), m_service(this), m_schedule(this)
{
}

void CFWCfgHostEntryBase::SetStart(const CFWCfgDateTime* value)
{
    // The time specification reports through the flag whether the value really differed, so
    // setting the same start again does not mark the entry as modified. SetStop and SetDay work
    // the same way.
    int changed = 0;
    m_timeSpec.SetStart(value, &changed);
    if (changed)
        SetModified(1);
}

void CFWCfgHostEntryBase::SetStop(const CFWCfgDateTime* value)
{
    int changed = 0;
    m_timeSpec.SetStop(value, &changed);
    if (changed)
        SetModified(1);
}

void CFWCfgHostEntryBase::SetDay(const CFWCfgDayRecord* day, int index)
{
    int changed = 0;
    m_timeSpec.SetDay(day, index, &changed);
    if (changed)
        SetModified(1);
}

// Asks only the source in use: the host's own time specification or the referenced schedule. A
// schedule name that was not found also counts as no schedule here; GetMissingText is what reports
// it.
bool CFWCfgHostEntryBase::HasNoSchedule() const
{
    if (m_ownTimeSpec)
        return m_timeSpec.IsUnset();
    return m_schedule.IsEmpty();
}

bool CFWCfgHostEntryBase::Validate()
{
    // Cleared first, so that an entry which now passes does not keep the error of an earlier
    // check.
    SetErrorText(CString());
    if (m_ownTimeSpec && m_timeSpec.IsEmpty()) {
        SetErrorText(LoadStringFormat(IDS_CFG_RULE_SCHEDULE_EMPTY));
        return false;
    }
    CString error;
    // Of the references only the address is checked here; an unresolved service or schedule name
    // is found by GetMissingText.
    int ok = ValidateObjectRef(m_address.GetTarget(), IDS_CFG_IP_ADDRESS,
                               IsWhitelistHost() ? IDS_CFG_WHITELIST_ITEM : IDS_CFG_BLACKLIST_ITEM, error,
                               CFGREF_NO_GROUPS);
    SetErrorText(error);
    return ok != 0;
}

bool CFWCfgBlacklistHost::Validate() { return CFWCfgHostEntryBase::Validate(); }
bool CFWCfgWhitelistHost::Validate() { return CFWCfgHostEntryBase::Validate(); }

// Gives the first reason why 9.x cannot hold the host, or an empty text when there is none.
// ReadHostRow and AppendXml both rely on the empty answer, so a new condition here affects the
// marking of 8.x lines as well as the export.
CString CFWCfgHostEntryBase::GetMissingText() const
{
    CString missing;
    if (m_address.IsEmpty()) {
        if (m_addressText.IsEmpty())
            missing = "it has no address";
        else
            missing.Format("its address \"%s\" names no network object", static_cast<const char*>(m_addressText));
    } else if (m_protocol == kNamedService && m_service.IsEmpty()) {
        missing.Format("its service \"%s\" names no service", static_cast<const char*>(m_serviceName));
    } else if (m_service.IsEmpty() && (m_protocol < kTcp || m_protocol > kAll)) {
        // Protocol and port matter only without a resolved service. The range test takes kTcp and
        // kAll as the lowest and highest valid kinds, so a new kind must be numbered between them.
        missing.Format("its protocol %lu is not one 9.x can hold", static_cast<unsigned long>(m_protocol));
    } else if (m_service.IsEmpty() && IsPortProtocol(m_protocol) && m_port > 65535) {
        // Port 70000 is reported; port 0 passes and means that no port was given.
        missing.Format("its port %lu is above 65535", static_cast<unsigned long>(m_port));
    } else if (!m_ownTimeSpec && m_schedule.IsEmpty() && !m_scheduleName.IsEmpty()) {
        // Reached only with a name that was read but not found; a host with its own time
        // specification has no use for the name.
        missing.Format("its schedule \"%s\" names no schedule", static_cast<const char*>(m_scheduleName));
    }
    return missing;
}

// Prefers the resolved objects to the text that was read, so a later change of an object's name
// shows up here. The text as read is the fallback that keeps an unresolved host recognizable in
// messages and in the 8.x line.
CString CFWCfgHostEntryBase::GetHostText() const
{
    CString text;
    if (auto* address = m_address.GetTarget())
        text += address->GetDisplayText() + " ";
    else if (!m_addressText.IsEmpty())
        text += m_addressText + " ";
    if (auto* service = m_service.GetTarget()) {
        text += service->GetName() + " ";
    } else if (m_protocol == kNamedService && !m_serviceName.IsEmpty()) {
        text += m_serviceName + " ";
    } else {
        CString protocol;
        if (!FindProtocolText(static_cast<int>(m_protocol), protocol))
            protocol = "???";
        text += protocol + " ";
        // Port 0 is left out: host1 with protocol text TCP and port 80 gives "host1 TCP 80", with
        // port 0 "host1 TCP".
        if (IsPortProtocol(m_protocol) && m_port != 0)
            text.AppendFormat("%ld ", static_cast<long>(m_port));
    }
    text.TrimRight(" ");
    return text;
}

CString CFWCfgHostEntryBase::GetUnnamedLabel() const
{
    CString label = "IP { " + GetHostText() + " }";
    if (m_line > 0)
        label.AppendFormat(" (line %ld)", static_cast<long>(m_line));
    return label;
}

CString CFWCfgHostEntryBase::GetCfgText() const
{
    // The pieces bring their own blanks, so two stand before the closing brace and two before a
    // SCHEDULE clause.
    CString text = "IP { " + GetHostText() + " ";
    text += " } ";
    CString clause;
    if (m_ownTimeSpec) {
        if (!m_timeSpec.IsUnset())
            clause = "SCHEDULE { " + m_timeSpec.WriteText() + " }";
    } else if (auto* schedule = m_schedule.GetTarget()) {
        clause = "SCHEDULE { NAME " + schedule->GetName() + " }";
    } else if (!m_scheduleName.IsEmpty()) {
        // A schedule name that was not found is written back as read, so saving the 8.x text does
        // not lose it.
        clause = "SCHEDULE { NAME " + m_scheduleName + " }";
    }
    clause.Trim(" ");
    if (!clause.IsEmpty())
        text += " " + clause;
    text += "\r\n";
    return text;
}

CString CFWCfgHostEntryBase::AutoComment() const
{
    // The same text for both lists.
    CString comment;
    CFWCfgSect* section = GetSection();
    // The position is the host's index in its section, or -1 without a section. The text is a
    // finished attribute with a blank at the end, so callers append it without escaping or a
    // separator.
    comment.Format("Comments=\"Autocreated (whitelist item pos: %ld)\" ",
                   static_cast<long>(section ? section->IndexOfItem(this) : -1));
    return comment;
}

// Gives the name of a service that stands for the host's protocol and port. ICMP and ALL use
// predefined names and add nothing to the document; the other kinds add a generated service
// object. The empty answer is for kinds without such a service, and AppendXml has GetMissingText
// turn away named services and protocols out of range before it calls this.
CString CFWCfgHostEntryBase::AddAutoService()
{
    CString kind;
    CString attributes;
    switch (m_protocol) {
    case kIcmp:
        return kCfgAllIcmpService;
    case kAll:
        return kCfgAllServicesService;
    case kOther:
        kind = "IPProto";
        AppendXmlAttr(attributes, "IPProto", kOtherProtocols);
        break;
    case kTcp:
    case kUdp:
    case kTcpUdp: {
        kind = "TCPUDP";
        CString type;
        FindProtocolText(static_cast<int>(m_protocol), type);
        AppendXmlAttr(attributes, "Type", type);
        AppendXmlAttr(attributes, "SourcePorts", "0-65535");
        // Without a port the host is exempt on every port; 9.x needs the ports written out
        // (an empty list disables the service, and the host with it).
        if (m_port != 0)
            AppendXmlIntAttr(attributes, "DestinationPorts", static_cast<int32_t>(m_port));
        else
            AppendXmlAttr(attributes, "DestinationPorts", "0-65535");
        break;
    }
    default:
        return CString();
    }
    CFWCfg* document = GetDocument();
    CString base;
    base.Format("AutoStaticHostService_%ld", NextAutoObjectNumber());
    // The base only carries the next number; the final name is settled against the SERVICES
    // section. The element and the host must both use this result, not the base.
    CString name = MakeUniqueAutoName(base, document ? document->FindSection("SERVICES") : nullptr);
    // The kind completes the element name, giving ServiceTCPUDP or ServiceIPProto.
    CString element = "<Service" + kind + " " + attributes;
    AppendXmlAttr(element, "Name", name);
    element += AutoComment() + "/>\r\n";
    if (CFWCfgAutoObject* object = AddAutoXmlObject(document, element))
        object->SetPresent(1);
    return name;
}

CString CFWCfgHostEntryBase::AddAutoSchedule()
{
    // An empty name tells AppendXml to leave out the Schedule attribute.
    if (!m_ownTimeSpec || HasNoSchedule())
        return CString();
    CFWCfg* document = GetDocument();
    CString base;
    // Services and schedules draw from the same counter. Starting at 0, a TCP host with its own
    // schedule gets service number 0 and schedule number 1.
    base.Format("AutoStaticHostSchedule_%ld", NextAutoObjectNumber());
    CString name = MakeUniqueAutoName(base, document ? document->FindSection("SCHEDULES") : nullptr);
    CString element = "<ScheduleProfile ";
    AppendXmlAttr(element, "Name", name);
    element += m_timeSpec.WriteXML(this);
    element += AutoComment();
    // The schedule takes over the entry state of the host it was made for; the generated service
    // is written without one.
    AppendXmlEntryState(element, this);
    element += "/>\r\n";
    if (CFWCfgAutoObject* object = AddAutoXmlObject(document, element))
        object->SetPresent(1);
    return name;
}

void CFWCfgHostEntryBase::AppendXml(CString& out, int)
{
    // Blacklist hosts leave here with a warning, before any service or schedule is generated for
    // them.
    if (!IsWhitelistHost()) {
        CString address = m_address.GetTarget() ? m_address.GetTarget()->GetDisplayText() : m_addressText;
        CString reason;
        reason.Format("blacklisted host %s is not converted: 9.x has no static blacklist, and its only host "
                      "element exempts a host from blocking.",
                      static_cast<const char*>(address));
        AddCfgMessage(CFGMSG_WARNING, GetUnnamedLabel() + ": " + reason);
        return;
    }
    // Must come before AddAutoService and AddAutoSchedule: both add objects to the document, and a
    // host refused after them would leave objects that nothing uses.
    CString missing = GetMissingText();
    if (!missing.IsEmpty()) {
        AddCfgMessage(CFGMSG_ERROR, GetUnnamedLabel() + ": " + missing + "; the whitelisted host is left out.");
        return;
    }
    CFWCfg* document = GetDocument();
    // A resolved service wins over protocol and port, and a resolved schedule over a generated
    // one. The service is settled first, which also fixes the order of the generated numbers.
    CString serviceName = m_service.GetTarget() ? m_service.GetTarget()->GetName() : AddAutoService();
    CString scheduleName = m_schedule.GetTarget() ? m_schedule.GetTarget()->GetName() : AddAutoSchedule();
    CString xml = "<BlacklistWhiteHost ";
    AppendXmlNetObjectAttr(xml, "Addresses", m_address.GetTarget(), false, document, false);
    AppendXmlAttr(xml, "Service", serviceName);
    if (!scheduleName.IsEmpty())
        AppendXmlAttr(xml, "Schedule", scheduleName);
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    xml += "/>\r\n";
    out += xml;
}

// ---- the sections ----

bool CFWCfgHostListSectBase::HasContent()
{
    CFWCfg* document = GetDocument();
    return document && HasUsedObjects(true, document);
}

// Fills one of the two schedule forms and sets m_ownTimeSpec to match, which HasNoSchedule,
// GetCfgText and GetMissingText use to choose between them.
void CFWCfgHostListSectBase::ApplyHostSchedule(CFWCfgHostEntryBase* host, const CfgListEntryRec& record)
{
    if (record.schedule.isInline) {
        host->m_ownTimeSpec = 1;
        CFWCfgDateTime start = DateTimeFromRecord(record.schedule.start);
        CFWCfgDateTime stop = DateTimeFromRecord(record.schedule.stop);
        host->SetStart(&start);
        host->SetStop(&stop);
        for (int d = 0; d < 7; ++d) {
            CFWCfgDayRecord day = DayFromRecord(record.schedule.days[d]);
            host->SetDay(&day, d);
        }
        return;
    }
    host->m_ownTimeSpec = 0;
    host->m_scheduleName = FieldText(record.scheduleName);
    host->m_scheduleName.Trim();
    CFWCfg* document = GetDocument();
    // When the lookup finds nothing, m_scheduleName still holds the name for GetMissingText to
    // report.
    if (!host->m_scheduleName.IsEmpty() && document)
        host->m_schedule.SetTarget(document->FindSchedule(host->m_scheduleName));
}

// Copies one parser row into the host. Each name is kept as trimmed text even when its object is
// found, because messages and the 8.x text fall back on it.
void CFWCfgHostListSectBase::ReadHostRow(CFWCfgHostEntryBase* host, const CfgOrigin& origin, const CfgListEntryRec& record)
{
    CFWCfg* document = GetDocument();
    host->SetDisabled(origin.disabled);
    host->m_line = origin.line;
    host->m_addressText = FieldText(record.address);
    host->m_addressText.Trim();
    if (document && !host->m_addressText.IsEmpty())
        host->m_address.SetTarget(document->FindNetObject(host->m_addressText, nullptr));
    host->m_serviceName = FieldText(record.service);
    host->m_serviceName.Trim();
    if (document && !host->m_serviceName.IsEmpty())
        host->m_service.SetTarget(document->FindService(host->m_serviceName, true));
    host->m_protocol = static_cast<uint32_t>(record.protocol);
    host->m_port = record.port;
    // Has to run before the check below, since GetMissingText also looks at the schedule fields.
    ApplyHostSchedule(host, record);
    // A row the model cannot hold whole stays in the 8.x text as read; only the text editor
    // can change it.
    if (document && !host->GetMissingText().IsEmpty())
        document->AddUnconvertedLine(origin.line);
}

// Shared by both lists: the two function pointers choose the parser's list, and CreateItem chooses
// the host type. Without a document nothing is read and the answer is false.
bool CFWCfgHostListSectBase::ParseHosts(uint32_t (*count)(), int32_t (*get)(CfgOrigin*, CfgListEntryRec*, uint32_t))
{
    if (!GetDocument())
        return false;
    return LoadParserRows(*this, count, get, [&](const CfgOrigin& origin, const CfgListEntryRec& record) -> CFWCfgItem* {
        // The cast holds because the CreateItem of both sections makes a host derived from
        // CFWCfgHostEntryBase; another section using ParseHosts must do the same.
        auto* host = static_cast<CFWCfgHostEntryBase*>(CreateItem());
        if (!host)
            return nullptr;
        ReadHostRow(host, origin, record);
        return host;
    });
}

CFWCfgBlacklistSect::CFWCfgBlacklistSect(CFWCfg* document) : CFWCfgHostListSectBase(document)
{
    SetName("BLACKLIST");
    SetDescription(kBlacklistDescription);
}

// The count and the row accessor must belong to the same list, since the count bounds the rows
// asked for.
bool CFWCfgBlacklistSect::Parse() { return ParseHosts(Cfg_GetBlacklistCount, Cfg_GetBlacklist); }
CFWCfgItem* CFWCfgBlacklistSect::CreateItem() { return new CFWCfgBlacklistHost(this); }

// Differs from the blacklist section only in name, description, parser accessors and host type;
// whether a host is exported is decided in AppendXml by asking the host itself.
CFWCfgWhitelistSect::CFWCfgWhitelistSect(CFWCfg* document) : CFWCfgHostListSectBase(document)
{
    SetName("WHITELIST");
    SetDescription(kWhitelistDescription);
}

bool CFWCfgWhitelistSect::Parse() { return ParseHosts(Cfg_GetWhitelistCount, Cfg_GetWhitelist); }
CFWCfgItem* CFWCfgWhitelistSect::CreateItem() { return new CFWCfgWhitelistHost(this); }
