/*
 * Holds DHCP relay rules, loaded from parser rows and written as 8.x text lines or 9.x XML
 * elements. Parse fills a rule through its setters, resolving names to objects of the document and
 * recording the line number of a row when a lookup reports it as not convertible. The gateway,
 * routing table, log receiver and kept proxy ARP text live in a separate part, made when first
 * needed, so their getters must cope with its absence. The action steers the rest: an Ignore rule
 * is checked and written without its server, filter, route and options.
 */
#include "cfgmodel/interfaces/CFWCfgDHCPRelay.h"

#include <string>
#include <string_view>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/core/CfgRefChecks.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgPartMadeOnUse.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgValueTables.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/interfaces/CFWCfgIfaceBase.h"
#include "cfgmodel/interfaces/CFWCfgIfaceGroup.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgparser/CfgAccessors.h"
#include "foundation/IdTable.h"

namespace {

const char kDescription[] =
    "################### DHCPRELAY - Setup dhcprelay rules\r\n"
    "#Syntax:\r\n"
    "# [NAME <name>] <action> [<log settings>] <iffilter> <macfilter> <serverip> <allowedips> [NAMED SECTIONS]\r\n"
    "#Where NAMED SECTIONS can be:\r\n"
    "#   OPTIONS { MAXPERIFACE <number> AGENTIP <send|recv> ALLOWNULLOFFERS <yes|no> }\r\n"
    "#   ADDROUTE { LOCALIP <ipaddr> GW <ipaddr> PROXYARP <ifgrp> PBRTABLE <table> }\r\n"
    "#\r\n";

}  // namespace

CFWCfgDHCPRelay::CFWCfgDHCPRelay(CFWCfgSect* section)
    : CFWCfgItem(section),
      m_sourceIface(this),
      m_server(this),
      m_offerFilter(this),
      m_localIp(this),
      m_proxyArpIfaces(this, 0)
{
}

CFWCfgDHCPRelay::~CFWCfgDHCPRelay() = default;

CFWCfgDHCPRelay::RareParts& CFWCfgDHCPRelay::Rare()
{
    // Makes the part if it is not there yet, so calling this has a side effect. Code that only
    // reads tests m_rare first, which is what keeps ordinary relays free of the part.
    return CfgPartMadeOnUse(m_rare, this);
}

CString CFWCfgDHCPRelay::GetIfaceFieldName(const CFWCfgRefHolder* holder) const
{
    // The holder is recognised by its address, not its content; other holders get the base class's
    // name.
    return holder == &m_sourceIface ? CString("source interface") : CFWCfgItem::GetIfaceFieldName(holder);
}

void CFWCfgDHCPRelay::SetRoutingTable(CFWCfgSect* table)
{
    // A null table must still reach an existing part, or the old table would stay set; without a
    // part there is nothing to clear.
    if (table || m_rare)
        Rare().routingTable.SetTarget(table);
}

void CFWCfgDHCPRelay::SetAction(int32_t action)
{
    // A value out of range leaves the action as it was: on a freshly made rule, 3 leaves the
    // default CFGRELAY_IGNORE.
    if (action >= CFGRELAY_IGNORE && action <= CFGRELAY_BOOTPFWD)
        SetDword(m_action, action);
}

CString CFWCfgDHCPRelay::GetActionText() const
{
    switch (m_action) {
    case CFGRELAY_IGNORE:
        return "IGNORE";
    case CFGRELAY_RELAY:
        return "RELAY";
    case CFGRELAY_BOOTPFWD:
        return "BOOTPFWD";
    default:
        return "Invalid DHCPRelay action";
    }
}

void CFWCfgDHCPRelay::SetServer(CFWCfgItem* object) { m_server.SetTarget(dynamic_cast<CFWCfgNetObject*>(object)); }
void CFWCfgDHCPRelay::SetOfferFilter(CFWCfgItem* object)
{
    // Null, or an object that is no network object, empties the filter.
    m_offerFilter.SetTarget(dynamic_cast<CFWCfgNetObject*>(object));
}
void CFWCfgDHCPRelay::SetLocalIP(CFWCfgItem* object) { m_localIp.SetTarget(dynamic_cast<CFWCfgNetObject*>(object)); }
void CFWCfgDHCPRelay::SetGatewayIP(CFWCfgItem* object)
{
    auto* address = dynamic_cast<CFWCfgNetObject*>(object);
    // The test is on the cast result, so an object of another kind counts as null: it clears an
    // existing gateway but does not make the part.
    if (address || m_rare)
        Rare().gatewayIp.SetTarget(address);
}

CFWCfgSect* CFWCfgDHCPRelay::GetRoutingTable() const
{
    // The unchecked cast relies on SetRoutingTable, which takes nothing but a CFWCfgSect.
    return m_rare ? static_cast<CFWCfgSect*>(m_rare->routingTable.CFWCfgRef::GetTarget()) : nullptr;
}

void SetLogReceiverByName(CFWCfgLogReceiverRef& receiver, CFWCfg* document, const char* name)
{
    // With a real name but no document the receiver keeps its earlier target, since there is
    // nowhere to look the name up.
    if (CFWCfgRef::IsNoneName(name))
        receiver.SetTarget(nullptr);
    else if (document)
        receiver.SetTarget(document->FindLogHost(name, true));
}

// A none name on a relay without the part clears nothing: no part is made for it.
void CFWCfgDHCPRelay::SetLogReceiver(const char* name)
{
    if (m_rare || !CFWCfgRef::IsNoneName(name))
        SetLogReceiverByName(Rare().logReceiver, GetDocument(), name);
}
CString CFWCfgDHCPRelay::GetLogReceiverName() const { return ItemNameOf(LogReceiver()); }

int CFWCfgDHCPRelay::SetProxyARPIfaces(const char* text)
{
    CFWCfg* document = GetDocument();
    if (!text || !document)
        return 0;
    CString kept;
    // The result carries two things: 1 means all interfaces, and -2 is passed on to the caller as
    // -1. On -1 the all-interfaces flag is left as it was; any other result sets or clears it. For
    // example, -2 clears the flag and answers -1, which makes Parse record the row's line.
    const int all = ReadProxyArpList(document, text, m_proxyArpIfaces, kept);
    if (all != -1)
        SetProxyARPAll(all == 1);
    // An empty kept text is also stored when the part exists, because the text of an earlier list
    // would otherwise be written for the new one.
    if (!kept.IsEmpty() || m_rare)
        Rare().proxyArpText = kept;
    return all == -2 ? -1 : 1;
}

void CFWCfgDHCPRelay::RenameIfaceInKeptText(const CString& oldName, const CString& newName, bool refit)
{
    // Without the part there is no kept text to rename in. The list and the text are handed over
    // together, as the text describes what the list was expanded from.
    if (m_rare)
        RenameInProxyArpList(this, m_proxyArpIfaces, m_rare->proxyArpText, oldName, newName, refit);
}

void CFWCfgDHCPRelay::ListKeptIfaceTexts(std::vector<const CString*>& texts) const
{
    // The caller gets a pointer to the member itself, not a copy: it must not outlive the relay,
    // and a later SetProxyARPIfaces can change the text behind it.
    if (m_rare && !m_rare->proxyArpText.IsEmpty())
        texts.push_back(&m_rare->proxyArpText);
}

CString CFWCfgDHCPRelay::GetProxyARPText() const { return ProxyArpCfgText(m_proxyArpIfaces, KeptProxyARPText()); }

bool CFWCfgDHCPRelay::Validate()
{
    SetErrorText(CString());
    CString error;
    CString name = m_name;
    // An empty name is accepted, since the 8.x syntax makes NAME optional and AppendXml supplies a
    // name where there is none.
    if (!ValidateObjectName(name, LoadStringFormat(IDS_CFG_DHCPRELAY_RULE), 32, error, CFGNAME_EMPTY_OK)) {
        SetErrorText(error);
        return false;
    }
    if (!GetSourceIface()) {
        SetErrorText(LoadStringFormat(IDS_CFG_DHCPRELAY_NO_IFACE));
        return false;
    }
    // An ignored request is never relayed, so the rule is complete with its interface; addresses
    // it may still hold are not checked, and the writers leave them out.
    if (m_action == CFGRELAY_IGNORE)
        return true;
    // The server and the offer filter carry no CFGREF_OPTIONAL, while the local and gateway
    // addresses may be absent but must be single hosts when given. The first failing check sets
    // the error text, so the order of this table decides which problem is reported.
    struct RefCheck {
        const CFWCfgNetObject* object;
        UINT role;
        int flags;
    } refs[] = {
        {GetServer(), IDS_CFG_SERVER_IP_ADDRESS, 0},
        {GetOfferFilter(), IDS_CFG_IP_RANGE, 0},
        {GetLocalIP(), IDS_CFG_LOCAL_IP_ADDRESS, CFGREF_OPTIONAL | CFGREF_SINGLE_HOST},
        {GetGatewayIP(), IDS_CFG_GATEWAY_IP_ADDRESS, CFGREF_OPTIONAL | CFGREF_SINGLE_HOST},
    };
    for (const RefCheck& ref : refs) {
        if (!ValidateObjectRef(ref.object, ref.role, IDS_CFG_DHCPRELAY_RULE, error, ref.flags)) {
            SetErrorText(error);
            return false;
        }
    }
    return true;
}

CString CFWCfgDHCPRelay::GetCfgText() const
{
    CString name, log, source, server, filter, route, options;
    if (!m_name.IsEmpty())
        name.Format("NAME %s", static_cast<const char*>(m_name));
    // The log block depends on the receiver alone: a severity set without a receiver does not
    // appear in the line.
    if (LogReceiver())
        log.Format(" XLOG { Dest %s %s } ", static_cast<const char*>(GetLogReceiverName()),
                   static_cast<const char*>(GetLogSeverityText()));
    source = GetSourceIface() ? GetSourceIface()->GetName() : CString();
    // For Ignore, the server, filter, route and options stay empty strings, whatever the members
    // hold.
    if (m_action != CFGRELAY_IGNORE) {
        if (GetServer())
            server = GetServer()->GetDisplayText(false);
        if (GetOfferFilter())
            filter = GetOfferFilter()->GetDisplayText(false);
        if (m_addRoute) {
            route = "ADDROUTE { ";
            if (GetLocalIP())
                route += CString("LOCALIP ") + GetLocalIP()->GetDisplayText(true) + " ";
            if (GetGatewayIP())
                route += CString("GW ") + GetGatewayIP()->GetDisplayText(true) + " ";
            // The parser finds PBRTABLE by name only: the main table is the default and left out.
            CFWCfgSect* table = GetRoutingTable();
            if (table && table->GetSubSectName().CompareNoCase("main") != 0)
                route += CString("PBRTABLE ") + table->GetSubSectName() + " ";
            // The all-interfaces flag wins over the list and its kept text, which may both still
            // be filled.
            if (m_proxyArpAll)
                route += "PROXYARP ALL ";
            else if (!GetProxyARPText().IsEmpty())
                route += CString("PROXYARP ") + GetProxyARPText();
            route += " }";
        }
        // The block appears only when at least one option differs from its default. A limit of 10
        // with the agent address sent gives "OPTIONS { MAXPERIFACE 10 AGENTIP SEND  }"; a limit of
        // 0 is not written.
        if (m_maxPerIface || m_sendAgentIp || m_allowNullOffers) {
            options = " OPTIONS { ";
            if (m_maxPerIface)
                options.AppendFormat("MAXPERIFACE %u ", m_maxPerIface);
            if (m_sendAgentIp)
                options += "AGENTIP SEND ";
            if (m_allowNullOffers)
                options += "ALLOWNULLOFFERS YES ";
            options += " }";
        }
    }
    CString line;
    // The MAC filter column has no member behind it and is written as "*", keeping the server and
    // offer filter in their places. Empty parts only leave extra spaces.
    line.Format("%s %s %s %s * %s %s %s %s\r\n", static_cast<const char*>(name),
                static_cast<const char*>(GetActionText()), static_cast<const char*>(log),
                static_cast<const char*>(source), static_cast<const char*>(server), static_cast<const char*>(filter),
                static_cast<const char*>(route), static_cast<const char*>(options));
    return line;
}

void CFWCfgDHCPRelay::AppendXml(CString& out, int)
{
    // Put together on its own; the section's text takes it at once.
    XmlElementText element;
    std::string& xml = element.Text();
    CFWCfg* document = GetDocument();
    xml += "<DHCPRelay ";
    // 9.x names every relay; an unnamed 8.x row gets its position as its name.
    AppendXmlAttr(xml, "Name", XmlNameOf(this, "DHCPRelay"));
    if (LogReceiver()) {
        AppendXmlAttr(xml, "LogEnabled", "True");
        AppendXmlAttr(xml, "LogSeverity", GetLogSeverityName(m_logSeverity));
    } else {
        AppendXmlAttr(xml, "LogEnabled", "False");
    }
    if (GetSourceIface())
        AppendXmlAttr(xml, "SourceInterface", GetSourceIface()->GetName());
    // Both flags are settled before the closing attributes: details opens the relay settings for
    // Relay and BOOTP forwarding, and heldOff carries a proxy ARP list that could not be named to
    // the entry state.
    bool details = false;
    bool heldOff = false;
    switch (m_action) {
    case CFGRELAY_IGNORE:
        xml += "Action=\"Ignore\" ";
        break;
    case CFGRELAY_RELAY:
        xml += "Action=\"Relay\" ";
        details = true;
        break;
    case CFGRELAY_BOOTPFWD:
        xml += "Action=\"bootpforward\" ";
        details = true;
        break;
    default:
        AddCfgItemMessage(CFGMSG_ERROR, this, "Unknown action");
        break;
    }
    if (details) {
        if (GetServer())
            AppendXmlAttr(xml, "TargetDHCPServer", GetServer()->GetDisplayText(false));
        if (GetOfferFilter())
            AppendXmlAttr(xml, "IPOfferFilter", GetOfferFilter()->GetDisplayText(false));
        if (m_addRoute) {
            AppendXmlAttr(xml, "AddRoute", "True");
            if (GetLocalIP())
                AppendXmlNetObjectAttr(xml, "AddRouteLocalIP", GetLocalIP(), true, document, true);
            if (GetGatewayIP())
                AppendXmlNetObjectAttr(xml, "AddRouteGatewayIP", GetGatewayIP(), true, document, true);
            // Unlike the 8.x line, which leaves out the main table, the XML names whichever table
            // is set.
            if (GetRoutingTable())
                AppendXmlAttr(xml, "RoutingTable", GetRoutingTable()->GetSubSectName());
        }
        if (m_maxPerIface)
            AppendXmlLimitAttr(xml, "MaxRelaysPerInterface", m_maxPerIface, this);
        if (m_allowNullOffers)
            AppendXmlAttr(xml, "AllowNULLOffers", "True");
        if (m_sendAgentIp)
            AppendXmlAttr(xml, "AgentIP", "Send");
        if (m_addRoute) {
            CString names;
            if (m_proxyArpAll)
                AppendXmlAttr(xml, "ProxyARPAllInterfaces", "True");
            else if (!ProxyArpXmlNames(this, m_proxyArpIfaces, KeptProxyARPText(), names))
                heldOff = true;
            else if (!names.IsEmpty())
                AppendXmlAttr(xml, "ProxyARPInterfaces", names);
        }
    }
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    // Has to follow the proxy ARP step, which may still set heldOff.
    AppendXmlEntryStateHeldOff(xml, this, heldOff);
    xml += "/>\r\n";
    element.Flush(out);
}

// ---- the section ----

CFWCfgDHCPRelaySect::CFWCfgDHCPRelaySect(CFWCfg* document, CFWCfgSect* parentSection)
    : CFWCfgSect(document, parentSection)
{
    SetName("DHCPRELAY");
    SetDescription(kDescription);
}

CFWCfgItem* CFWCfgDHCPRelaySect::CreateItem() { return new CFWCfgDHCPRelay(this); }

bool CFWCfgDHCPRelaySect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    // The lambda turns one parser row into one rule. The origin supplies the disabled state and
    // the line number used when something in the row cannot be converted.
    return LoadParserRows(*this, Cfg_GetDhcpRelayCount, Cfg_GetDhcpRelay, [&](const CfgOrigin& origin, const CfgDhcpRelayRec& record) -> CFWCfgItem* {
        auto* rule = static_cast<CFWCfgDHCPRelay*>(CreateItem());
        if (!rule)
            return nullptr;
        rule->SetDisabled(origin.disabled);
        rule->SetName(FieldText(record.name));
        rule->SetAction(record.action);
        CString receiver = FieldText(record.logOptions.receiver);
        rule->SetLogReceiver(receiver);
        // Without a receiver the row's own severity text is not used; the document's fallback is
        // stored instead, so the rule has a severity if a receiver is set later.
        if (receiver.IsEmpty())
            rule->SetLogSeverity(SeverityWithoutReceiver(document));
        else
            rule->SetLogSeverityName(FieldText(record.logOptions.severity));
        // An empty interface text is not bound, so the source stays null and Validate reports the
        // missing interface.
        if (record.srcIface && *record.srcIface)
            rule->SetSourceIfaceByName(record.srcIface, origin.line);
        int status = 1;
        if (record.servers) {
            rule->SetServer(document->FindNetObject(record.servers, &status));
            // Status 2 marks a text that could not be converted: the row is still loaded, and its
            // line number is recorded in the document.
            if (status == 2)
                document->AddUnconvertedLine(static_cast<uint32_t>(origin.line));
        }
        if (record.offerFilter) {
            // Set back to 1 so that a 2 left by the server lookup is not counted against the offer
            // filter.
            status = 1;
            rule->SetOfferFilter(document->FindNetObject(record.offerFilter, &status));
            if (status == 2)
                document->AddUnconvertedLine(static_cast<uint32_t>(origin.line));
        }
        rule->SetMaxRelaysPerIface(record.maxPerIface);
        rule->SetSendAgentIP(record.agentIp);
        rule->SetAllowNullOffers(record.allowNullOffers);
        rule->SetAddRoute(record.addRoute);
        // Route details are read only when the row adds a route. Otherwise the new rule keeps
        // empty references, and the calls that could make the rarely used part are skipped.
        if (record.addRoute) {
            rule->SetLocalIP(ResolveAddressField(document, RecordView(record.localIp)));
            rule->SetGatewayIP(ResolveAddressField(document, RecordView(record.gateway)));
            rule->SetRoutingTable(record.routingTable && *record.routingTable ? document->FindPbrTable(record.routingTable) : nullptr);
            // Only a negative answer records the line; 0, for a missing text or document, cannot
            // occur here because both were tested before.
            if (record.proxyArp && *record.proxyArp && rule->SetProxyARPIfaces(record.proxyArp) < 0)
                document->AddUnconvertedLine(static_cast<uint32_t>(origin.line));
        }
        return rule;
    });
}
