/*
 * Implements the route shared by the main and the policy-based tables: filled from a parser row,
 * checked, and written as 8.x text or as a 9.x element. ParseRoutes drives the loading: it creates
 * a route through the section's CreateItem, calls the setters in turn and marks source lines whose
 * names do not resolve. Switched interfaces, unknown names, kept proxy ARP text and monitored
 * hosts live in a part made on first use, so readers test m_rare and writers call Rare(). The two
 * output formats have separate code over the same fields, so a new field has to be added to both.
 */
#include "cfgmodel/routing/CFWCfgRoutes.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgSettingsSect.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/helpers/CfgBase64.h"
#include "cfgmodel/core/CfgRefChecks.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgmodel/helpers/CfgPartMadeOnUse.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/interfaces/CFWCfgIfaceBase.h"
#include "cfgmodel/interfaces/CFWCfgIfaceGroup.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgparser/CfgAccessors.h"
#include "foundation/StrNumber.h"

namespace {

// The longest URL and expected response a monitored HTTP host may hold, and the most bytes
// its decoded response may have.
constexpr int kMaxUrl = 1023;
constexpr int kMaxResponse = 1495;
// The two response limits measure different things: 1495 applies to the Base64 text in Validate,
// this one to the decoded bytes in AppendHostXml. As four characters carry three bytes, 1495
// characters can stand for about 1121 bytes, so a text that passes the first limit may still
// exceed the second.
constexpr size_t kMaxDecodedResponse = 1024;

// A route interval's default: the SETTINGS value of that name, 0 without one.
uint32_t SettingNumber(CFWCfg* document, const char* name)
{
    auto* settings = document ? dynamic_cast<CFWCfgSettingsSect*>(document->FindSection("SETTINGS")) : nullptr;
    auto* setting = settings ? dynamic_cast<CFWCfgSetting*>(settings->FindInSubSects(name, false)) : nullptr;
    if (!setting)
        return 0;
    // Reads the leading decimal digits: "10s" gives 10, and text that starts with no number gives
    // 0, the same answer as a missing setting.
    return static_cast<uint32_t>(std::strtoul(setting->GetValueText(), nullptr, 10));
}


CString HostDisplay(const CFWCfgNetObject* object) { return object ? object->GetDisplayText(true) : CString(); }

}  // namespace

CFWCfgRouteBase::CFWCfgRouteBase(CFWCfgSect* section)
    : CFWCfgItem(section), m_iface(this), m_network(this), m_gateway(this), m_proxyArpIfaces(this), m_localIp(this)
{
    CFWCfg* document = GetDocument();
    // The defaults of a new route; a route read from a row takes both intervals from it.
    auto* table = dynamic_cast<CFWCfgRoutingTableSectBase*>(section);
    // The flag is up only while ParseRoutes creates the route. Looking up the settings then would
    // be wasted, since SetArpInterval and SetPingInterval overwrite both values from the row.
    if (!table || !table->IsReadingRows()) {
        m_arpInterval = SettingNumber(document, "RFO_ARPPollInterval");
        m_pingInterval = SettingNumber(document, "RFO_PingPollInterval");
    }
    // Serves as the address of HTTP hosts, which have a URL instead of one of their own. Without a
    // document it is null, and AddMonitoredHost then refuses such hosts.
    m_anyAddress = document ? dynamic_cast<CFWCfgNetObject*>(document->ResolveAddress("0.0.0.0")) : nullptr;
}

CFWCfgRouteBase::~CFWCfgRouteBase() = default;

CFWCfgRouteBase::RareParts& CFWCfgRouteBase::Rare()
{
    // Makes the part when there is none yet, so it is for changes only. The const methods go
    // through m_rare and take null to mean empty.
    return CfgPartMadeOnUse(m_rare, this);
}

const CStringArray& CFWCfgRouteBase::GetUnknownIfaceNames() const
{
    // One shared empty list lets the method return a reference without making the part just to be
    // asked.
    static const CStringArray none;
    return m_rare ? m_rare->unknownIfaces : none;
}

// A host whose address goes goes with it.
void CFWCfgRouteBase::OnReferencedObjectDeleted(CFWCfgObject* object)
{
    if (!m_rare)
        return;
    if (std::erase_if(m_rare->hosts, [&](const std::unique_ptr<MonitoredHost>& host) {
            return static_cast<CFWCfgObject*>(host->address.GetTarget()) == object;
        }))
        SetModified(1);
}

// An item that is not a network object gives null in the cast, so in this and the next two setters
// it clears the reference instead of keeping the old one.
void CFWCfgRouteBase::SetNetwork(CFWCfgItem* object) { m_network.SetTarget(dynamic_cast<CFWCfgNetObject*>(object)); }
void CFWCfgRouteBase::SetGateway(CFWCfgItem* object) { m_gateway.SetTarget(dynamic_cast<CFWCfgNetObject*>(object)); }
void CFWCfgRouteBase::SetLocalIP(CFWCfgItem* object) { m_localIp.SetTarget(dynamic_cast<CFWCfgNetObject*>(object)); }

int CFWCfgRouteBase::SetSwitchedIfacesText(const char* text)
{
    CFWCfg* document = GetDocument();
    if (!document)
        return 0;
    // The new text replaces the old list; null or empty text leaves the route without switched
    // interfaces.
    ClearSwitchedIfaces();
    CStringArray tokens;
    SplitTokens(text ? text : "", tokens, ',', 0);
    for (INT_PTR i = 0; i < tokens.GetSize(); ++i) {
        CString token = tokens[i];
        token.Trim();
        if (token.IsEmpty())
            continue;
        // With "X1, foo" where only X1 exists, X1 joins the list and foo is kept as unknown.
        // GetSwitchedIfacesText then gives "X1" alone, and AppendXml warns about foo.
        if (CFWCfgObject* iface = document->FindInterfaceOrGroup(token))
            Rare().switchedIfaces.Add(iface);
        else
            Rare().unknownIfaces.Add(token);
    }
    return 1;
}

CString CFWCfgRouteBase::GetSwitchedIfacesText() const { return m_rare ? GetIfaceListText(m_rare->switchedIfaces, ", ") : CString(); }

int CFWCfgRouteBase::SetProxyARPText(const char* text)
{
    CFWCfg* document = GetDocument();
    if (!text || !document)
        return 0;
    CString trimmed(text);
    trimmed.Trim();
    // Braces of the "{names}" form are not part of the names.
    trimmed.Trim(" \t{}");
    CStringArray unknown;
    CString kept;
    // Answer 1 stands for all interfaces, and -2 is passed on as -1, on which ParseRoutes marks
    // the source line. Any other answer counts as read.
    const int all = ReadProxyArpList(document, trimmed, m_proxyArpIfaces, kept, &unknown);
    for (INT_PTR i = 0; i < unknown.GetSize(); ++i)
        Rare().unknownIfaces.Add(unknown[i]);
    // Empty text does not make the part, but if the part exists it is assigned all the same, as
    // text from an earlier call would otherwise stay and be written.
    if (!kept.IsEmpty() || m_rare)
        Rare().proxyArpText = kept;
    SetByte(m_proxyArpAll, all == 1);
    return all == -2 ? -1 : 1;
}

void CFWCfgRouteBase::RenameIfaceInKeptText(const CString& oldName, const CString& newName, bool refit)
{
    // Only the kept text needs the rename passed in: without the part there is none, and the
    // interfaces in m_proxyArpIfaces are asked for their names at the time of writing.
    if (m_rare)
        RenameInProxyArpList(this, m_proxyArpIfaces, m_rare->proxyArpText, oldName, newName, refit);
}

void CFWCfgRouteBase::ListKeptIfaceTexts(std::vector<const CString*>& texts) const
{
    // The caller gets a pointer into this route, not a copy, so it must not be used after the
    // route is gone.
    if (m_rare && !m_rare->proxyArpText.IsEmpty())
        texts.push_back(&m_rare->proxyArpText);
}

void CFWCfgRouteBase::SetMonitor(uint32_t modes, int32_t gracePeriod, int32_t reqReachable)
{
    SetDword(m_monitor, modes);
    SetDword(m_gracePeriod, gracePeriod);
    // Without a monitor mode the count falls back to -1, which the writers read as all hosts:
    // SetMonitor(0, 0, 2) stores -1, not 2. A value of 0 means none is required.
    SetDword(m_reqReachable, modes ? reqReachable : -1);
}

void CFWCfgRouteBase::SetArpInterval(bool given, uint32_t interval)
{
    // The interval is stored even when not given, but the writers put it out only when this flag
    // is set. This keeps a default from turning into an explicit setting.
    SetByte(m_arpIntervalGiven, given);
    SetDword(m_arpInterval, interval);
}

void CFWCfgRouteBase::SetPingInterval(bool given, uint32_t interval)
{
    SetByte(m_pingIntervalGiven, given);
    SetDword(m_pingInterval, interval);
}

namespace {

// The URL an HTTP monitor requested on the 8.x gateway: the text as written with its path (and a
// post's query, which the parser expands apart) replaced by the parser's expansions, where
// "$(name)" became the object's URL-encoded address. The text as written when the record holds
// no expansion (no path; a record the parser did not fill). The model expands nothing itself.
CString RequestedUrl(const CfgRouteHost& host)
{
    const std::string url = FieldText(host.url).Str();
    const std::string path = FieldText(host.path).Str();
    auto hasScheme = [&](const char* scheme) {
        const size_t length = std::strlen(scheme);
        return url.size() >= length && Str_CompareNoCaseN(url.c_str(), scheme, length) == 0;
    };
    // The number is both the length of the scheme and the place where the host begins; 0 means
    // neither scheme matched, and the URL is then returned as written.
    const size_t scheme = hasScheme("http://") ? 7 : hasScheme("httppost://") ? 11 : 0;
    // The search starts behind the scheme, or it would find the slashes of "//" instead of the
    // start of the path.
    const size_t slash = scheme ? url.find('/', scheme) : std::string::npos;
    if (slash == std::string::npos || path.empty())
        return CString(std::string_view(url));
    std::string requested = url.substr(0, slash) + path;
    if (scheme == 11 && url.find('?', slash) != std::string::npos)
        requested += "?" + std::string(FieldText(host.query).Str());
    return CString(std::string_view(requested));
}

}  // namespace

void CFWCfgRouteBase::LoadMonitoredHosts(const CfgRouteHost* const* hosts, uint32_t count)
{
    CFWCfg* document = GetDocument();
    // A null array loads nothing whatever the count says, and a null entry is skipped without
    // ending the loop.
    for (uint32_t i = 0; hosts && i < count; ++i) {
        const CfgRouteHost* host = hosts[i];
        if (!host)
            continue;
        // Hosts of another protocol are left out here, which matters because both writers treat
        // whatever is not ICMP or TCP as HTTP.
        if (host->protocol != CFGROUTE_HOST_ICMP && host->protocol != CFGROUTE_HOST_TCP &&
            host->protocol != CFGROUTE_HOST_HTTP)
            continue;
        CFWCfgItem* address = m_anyAddress;
        if (host->protocol != CFGROUTE_HOST_HTTP)
            address = document ? document->ResolveAddress(FieldText(host->addressText)) : nullptr;
        CFWCfgRouteHostParams params;
        params.required = host->required ? 1 : 0;
        params.protocol = host->protocol;
        params.port = static_cast<uint16_t>(host->port);
        params.interval = static_cast<int32_t>(host->interval);
        params.samples = static_cast<int32_t>(host->sample);
        params.maxPollFails = static_cast<int32_t>(host->maxLoss);
        params.maxAverageLatency = static_cast<int32_t>(host->maxLatency);
        // Both forms of the URL are kept: this one, as written, goes back into the 8.x text, while
        // the expanded requestUrl goes into the XML.
        params.url = FieldText(host->url);
        if (host->protocol == CFGROUTE_HOST_HTTP)
            params.requestUrl = RequestedUrl(*host);
        params.expectedResponse = FieldText(host->responseData);
        AddMonitoredHost(address, params);
    }
}

int CFWCfgRouteBase::AddMonitoredHost(CFWCfgItem* address, const CFWCfgRouteHostParams& params)
{
    auto* object = dynamic_cast<CFWCfgNetObject*>(address);
    // Null and items that are not network objects are refused before anything is changed, so the
    // rare part is not made for them.
    if (!object)
        return 0;
    // Held by pointer, so a host and the reference inside it stay at the same place in memory when
    // the vector grows.
    auto host = std::make_unique<MonitoredHost>(this);
    host->address.SetTarget(object);
    host->params = params;
    Rare().hosts.push_back(std::move(host));
    SetModified(1);
    return 1;
}

int CFWCfgRouteBase::GetHostCount() const { return m_rare ? static_cast<int>(m_rare->hosts.size()) : 0; }

CFWCfgNetObject* CFWCfgRouteBase::GetHostAddress(int index) const
{
    // The count is 0 when the rare part does not exist, so the index test also guards the access
    // through m_rare. An index out of range gives null.
    return index >= 0 && index < GetHostCount() ? m_rare->hosts[size_t(index)]->address.GetTarget() : nullptr;
}

CFWCfgRouteHostParams CFWCfgRouteBase::GetHostParams(int index) const
{
    // Returns a copy; an index out of range gives default parameters, which cannot be told apart
    // from a host that really holds them.
    return index >= 0 && index < GetHostCount() ? m_rare->hosts[size_t(index)]->params : CFWCfgRouteHostParams();
}

bool CFWCfgRouteBase::Validate()
{
    // Clears the text of an earlier check, so a route that has been corrected does not keep its
    // old error.
    SetErrorText(CString());
    // One resolved interface of either kind is enough. A switched route whose names were all
    // unknown fails here, as its list is empty.
    if (!GetIface() && (!m_rare || m_rare->switchedIfaces.GetCount() == 0)) {
        SetErrorText(LoadStringFormat(IDS_CFG_ROUTE_NO_IFACE));
        return false;
    }
    CString error;
    // The checks stop at the first failure, and error holds the text of that one. The network is
    // required; gateway and local IP may be missing but have to be a single host when present.
    if (!ValidateObjectRef(GetNetwork(), IDS_CFG_NETWORK, IDS_CFG_ROUTING_ENTRY, error, 0) ||
        !ValidateObjectRef(GetGateway(), IDS_CFG_GATEWAY_IP_ADDRESS, IDS_CFG_ROUTING_ENTRY, error,
                           CFGREF_OPTIONAL | CFGREF_SINGLE_HOST) ||
        !ValidateObjectRef(GetLocalIP(), IDS_CFG_LOCAL_IP_ADDRESS, IDS_CFG_ROUTING_ENTRY, error,
                           CFGREF_OPTIONAL | CFGREF_SINGLE_HOST)) {
        SetErrorText(error);
        return false;
    }
    for (int i = 0; i < GetHostCount(); ++i) {
        const CFWCfgRouteHostParams& params = m_rare->hosts[static_cast<size_t>(i)]->params;
        if (params.protocol == CFGROUTE_HOST_HTTP) {
            if (params.url.GetLength() > kMaxUrl) {
                SetErrorText(LoadStringFormat(IDS_CFG_ROUTE_URL_TOO_LONG, static_cast<long>(kMaxUrl)));
                return false;
            }
            if (params.expectedResponse.GetLength() > kMaxResponse) {
                SetErrorText(LoadStringFormat(IDS_CFG_ROUTE_RESPONSE_TOO_LONG, static_cast<long>(kMaxResponse)));
                return false;
            }
        } else if (!ValidateObjectRef(GetHostAddress(i), IDS_CFG_ROUTE_HOST_ADDRESS, IDS_CFG_ROUTING_ENTRY, error,
                                      CFGREF_SINGLE_HOST)) {
            SetErrorText(error);
            return false;
        }
    }
    return true;
}

// ---- 8.x ----

CString CFWCfgRouteBase::GetCfgText() const
{
    CString line;
    // A switched route has no single interface, as ParseRoutes sets that to null, so the list has
    // to be written in its place.
    if (m_switched)
        line = "SWITCHED " + GetSwitchedIfacesText() + " ";
    else
        line = GetIface() ? GetIface()->GetName() : CString("???");
    if (GetNetwork())
        line += "  " + GetNetwork()->GetDisplayText(false);
    if (GetGateway())
        line += "  " + HostDisplay(GetGateway());
    else
        line += " 0.0.0.0";
    if (m_metric) {
        CString metric;
        metric.Format(" METRIC %lu", static_cast<unsigned long>(m_metric));
        line += metric;
    }
    const CString keptProxyArp = m_rare ? m_rare->proxyArpText : CString();
    // The order of the cases matters: all interfaces win over the kept text, and the kept text
    // wins over the resolved list, which may hold less than the text did.
    if (m_proxyArpAll || m_proxyArpIfaces.GetCount() > 0 || !keptProxyArp.IsEmpty()) {
        line += "  ProxyARP";
        if (m_proxyArpAll) {
            line += " ANY";
        } else if (!keptProxyArp.IsEmpty()) {
            line += " " + keptProxyArp;
        } else {
            for (int i = 0; i < m_proxyArpIfaces.GetCount(); ++i)
                line += " " + m_proxyArpIfaces.GetAt(i)->GetName() + ",";
        }
        // Removes the comma the loop puts after the last name: " X0, X1," becomes " X0, X1".
        line.TrimRight(" ,");
        line += " ";
    }
    AppendMonitorText(line);
    if (GetLocalIP())
        line += "  LocalIP { " + HostDisplay(GetLocalIP()) + " } ";
    return line;
}

void CFWCfgRouteBase::AppendMonitorText(CString& line) const
{
    if (!m_monitor)
        return;
    CString part;
    line += " MONITOR { ";
    if (m_monitor & CFGROUTE_MONITOR_IFACE)
        line += "IFACE ";
    if (m_monitor & CFGROUTE_MONITOR_ARP)
        line += "ARP ";
    // Written even without the ARP mode, so an interval given on its own survives in the 8.x text.
    // The XML writes it only together with that mode. The ping interval below is handled alike.
    if (m_arpIntervalGiven) {
        part.Format("ARPINTERVAL %lu ", static_cast<unsigned long>(m_arpInterval));
        line += part;
    }
    if (m_monitor & CFGROUTE_MONITOR_PING)
        line += "PING ";
    if (m_pingIntervalGiven) {
        part.Format("PINGINTERVAL %lu ", static_cast<unsigned long>(m_pingInterval));
        line += part;
    }
    const int hosts = GetHostCount();
    // Grace period and required count apply to monitored hosts, so without hosts neither is
    // written, even if set.
    if (hosts > 0) {
        if (m_gracePeriod) {
            part.Format(" GRACEPERIOD %ld ", static_cast<long>(m_gracePeriod));
            line += part;
        }
        // A count of 0 gives NONE, -1 gives ALL, and another value is written as the number, such
        // as "REQREACHABLE 2".
        if (m_reqReachable == 0)
            line += " REQREACHABLE NONE ";
        else if (m_reqReachable == -1)
            line += " REQREACHABLE ALL ";
        else {
            part.Format(" REQREACHABLE %ld ", static_cast<long>(m_reqReachable));
            line += part;
        }
    }
    for (int i = 0; i < hosts; ++i) {
        const CFWCfgRouteHostParams& host = m_rare->hosts[static_cast<size_t>(i)]->params;
        line += " HOST { ";
        if (host.protocol != CFGROUTE_HOST_HTTP)
            line += "IP " + HostDisplay(GetHostAddress(i)) + " ";
        if (host.protocol == CFGROUTE_HOST_TCP) {
            part.Format("PORT %ld ", static_cast<long>(host.port));
            line += part;
        }
        part.Format("REQUIRED %s INTERVAL %ld SAMPLE %ld MAXLOSS %ld MAXLATENCY %ld PROTO ",
                    host.required ? "yes" : "no", static_cast<long>(host.interval), static_cast<long>(host.samples),
                    static_cast<long>(host.maxPollFails), static_cast<long>(host.maxAverageLatency));
        line += part;
        line += host.protocol == CFGROUTE_HOST_ICMP ? "ICMP " : host.protocol == CFGROUTE_HOST_TCP ? "TCP " : "HTTP ";
        if (!host.url.IsEmpty())
            line += "URL " + host.url + " ";
        // The response stays in its encoded form here; only the XML decodes it.
        if (!host.expectedResponse.IsEmpty())
            line += "RESPONSEDATA " + host.expectedResponse + " ";
        line += " } ";
    }
    line += " } ";
}

CString CFWCfgRouteBase::GetUnnamedLabel() const
{
    // The interface by its 8.x text: during the XML pass a list's entry answers its XML name.
    CString label = "route ";
    if (m_switched)
        label += "SWITCHED " + GetSwitchedIfacesText();
    else
        label += GetIface() ? IfaceTextOf(GetIface()) : CString("???");
    if (GetNetwork())
        label += " " + GetNetwork()->GetDisplayText(false);
    if (m_line > 0)
        label.AppendFormat(" (line %ld)", static_cast<long>(m_line));
    return label;
}

CString CFWCfgRoute::GetCfgText() const { return CFWCfgRouteBase::GetCfgText() + "\r\n"; }

// ---- 9.x ----

void CFWCfgRouteBase::AppendXml(CString& out, int)
{
    CFWCfg* document = GetDocument();
    const CString label = GetCfgItemName(this);
    const CStringArray& unknown = GetUnknownIfaceNames();
    // Covers the switched and the proxy ARP names alike, as both setters add to the same list.
    // Those names appear in no reference, so this warning is where the XML's reader learns of
    // them.
    for (INT_PTR i = 0; i < unknown.GetSize(); ++i)
        AddCfgMessage(CFGMSG_WARNING, LoadStringFormat(IDS_CFG_ROUTE_UNKNOWN_IFACE, static_cast<const char*>(label),
                                                       static_cast<const char*>(unknown[i])));
    CString xml = CString("  <") + XmlElementName() + " ";
    if (GetNetwork())
        AppendXmlNetObjectAttr(xml, "Network", GetNetwork(), false, document, true);
    if (m_metric)
        AppendXmlLimitAttr(xml, "Metric", m_metric, this);
    CString proxyArp;
    // Set when ProxyArpXmlNames answers false, and passed on to the entry state near the end of
    // the element. With proxy ARP on all interfaces no names are needed, so it stays false.
    bool heldOff = false;
    if (m_proxyArpAll)
        AppendXmlAttr(xml, "ProxyARPAllInterfaces", "True");
    else if (m_proxyArpIfaces.GetCount() > 0 || (m_rare && !m_rare->proxyArpText.IsEmpty()))
        heldOff = !ProxyArpXmlNames(this, m_proxyArpIfaces, m_rare ? m_rare->proxyArpText : CString(), proxyArp);
    if (!proxyArp.IsEmpty())
        AppendXmlAttr(xml, "ProxyARPInterfaces", proxyArp);
    if (m_switched)
        AppendXmlAttr(xml, "Interface", GetSwitchedIfacesText());
    else if (GetIface())
        AppendXmlAttr(xml, "Interface", GetIface()->GetName());
    if (GetGateway())
        AppendXmlNetObjectAttr(xml, "Gateway", GetGateway(), true, document, true);
    if (GetLocalIP())
        AppendXmlNetObjectAttr(xml, "LocalIP", GetLocalIP(), true, document, true);
    AppendMonitorXml(xml);
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryStateHeldOff(xml, this, heldOff);
    xml += ">\r\n";
    // The hosts are child elements, which is why the start tag is closed just before and an end
    // tag follows even for a route without hosts.
    for (int i = 0; i < GetHostCount(); ++i)
        AppendHostXml(xml, i);
    xml += CString("    </") + XmlElementName() + ">\r\n";
    out += xml;
}

void CFWCfgRouteBase::AppendMonitorXml(CString& xml) const
{
    if (!m_monitor)
        return;
    AppendXmlAttr(xml, "RouteMonitor", "True");
    if (m_monitor & CFGROUTE_MONITOR_IFACE)
        AppendXmlAttr(xml, "MonitorLinkStatus", "True");
    if (m_monitor & CFGROUTE_MONITOR_ARP) {
        AppendXmlAttr(xml, "MonitorGateway", "True");
        // Without a given interval the gateway is still monitored, but neither the manual flag nor
        // a number is written.
        if (m_arpIntervalGiven) {
            AppendXmlAttr(xml, "MonitorGatewayManualARP", "True");
            AppendXmlLimitAttr(xml, "MonitorGatewayARPInterval", m_arpInterval, this);
        }
    }
    // Ping monitoring gets no attribute of its own in the XML, only this warning, and its interval
    // is dropped with it.
    if (m_monitor & CFGROUTE_MONITOR_PING)
        AddCfgMessage(CFGMSG_WARNING, GetCfgItemName(this) + ": " + LoadStringFormat(IDS_CFG_ROUTE_PING_IGNORED));
    if (GetHostCount() > 0) {
        AppendXmlAttr(xml, "EnableHostMonitoring", "True");
        if (m_gracePeriod)
            AppendXmlIntAttr(xml, "GracePeriod", m_gracePeriod);
        // Same coding as in the 8.x text, but a number takes two attributes: 2 gives Reachability
        // "Specific" and ReachabilityCount 2.
        if (m_reqReachable == 0) {
            AppendXmlAttr(xml, "Reachability", "NONE");
        } else if (m_reqReachable == -1) {
            AppendXmlAttr(xml, "Reachability", "ALL");
        } else {
            AppendXmlAttr(xml, "Reachability", "Specific");
            AppendXmlIntAttr(xml, "ReachabilityCount", m_reqReachable);
        }
    }
}

void CFWCfgRouteBase::AppendHostXml(CString& xml, int index) const
{
    // The index is not checked here: the caller has to stay below GetHostCount, which also ensures
    // that m_rare exists.
    const CFWCfgRouteHostParams& host = m_rare->hosts[static_cast<size_t>(index)]->params;
    xml += "      <MonitoredHost ";
    if (host.protocol != CFGROUTE_HOST_HTTP && GetHostAddress(index))
        AppendXmlNetObjectAttr(xml, "IPAddress", GetHostAddress(index), true, GetDocument(), true);
    if (host.protocol == CFGROUTE_HOST_TCP)
        AppendXmlIntAttr(xml, "Port", host.port);
    AppendXmlAttr(xml, "ReachabilityRequired", host.required ? "True" : "False");
    // 8.x polls every so many seconds, 9.x every so many milliseconds.
    AppendXmlLimitAttr(xml, "PollingInterval", static_cast<uint64_t>(host.interval < 0 ? 0 : host.interval) * 1000u,
                       this);
    AppendXmlIntAttr(xml, "Samples", host.samples);
    AppendXmlIntAttr(xml, "MaxPollFails", host.maxPollFails);
    AppendXmlIntAttr(xml, "MaxAverageLatency", host.maxAverageLatency);
    AppendXmlAttr(xml, "Method", host.protocol == CFGROUTE_HOST_ICMP  ? "ICMP"
                                 : host.protocol == CFGROUTE_HOST_TCP ? "TCP"
                                                                      : "HTTP");
    if (host.protocol == CFGROUTE_HOST_HTTP) {
        // The expanded URL is preferred; a host added without one falls back to the URL as
        // written.
        AppendXmlAttr(xml, "RequestURL", host.requestUrl.IsEmpty() ? host.url : host.requestUrl);
        CString response;
        if (!host.expectedResponse.IsEmpty()) {
            char decoded[kMaxDecodedResponse];
            const int length = Base64Decode(decoded, sizeof decoded, host.expectedResponse,
                                            static_cast<long>(host.expectedResponse.GetLength()));
            // A negative length means the text could not be decoded. The error is reported and the
            // attribute is still written, but empty. Otherwise the length alone decides how much
            // of the buffer is used, so no terminating zero is needed.
            if (length < 0)
                AddCfgMessage(CFGMSG_ERROR, GetCfgItemName(this) + ": " + LoadStringFormat(IDS_CFG_ROUTE_BAD_RESPONSE));
            else
                response = CString(std::string_view(decoded, static_cast<size_t>(length)));
        }
        AppendXmlAttr(xml, "ExpectedResponse", response);
    }
    // A host has no state of its own in the model, so it takes that of its route.
    AppendXmlEntryState(xml, this);
    xml += "/>\r\n";
}

// ---- the sections ----

bool CFWCfgRoutingTableSectBase::ParseRoutes(const char* table, bool skipAdded)
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    // Captures the pointer and not the text, so the table name has to stay valid until
    // LoadParserRows returns.
    auto get = [table](CfgOrigin* origin, CfgRouteRec* record, uint32_t i) {
        return Cfg_GetRoute(origin, record, table, i);
    };
    const ParserRows<CfgRouteRec> rows{Cfg_GetRouteCount(table), get};
    return LoadParserRows(*this, rows, [&](const CfgOrigin& origin, const CfgRouteRec& record) -> RowAnswer {
        if (skipAdded && origin.line == 0)
            return RowAnswer::LeftOut();
        CFWCfgRouteBase* route = nullptr;
        {
            // Lowers the flag at the end of this block however it is left, even by an exception.
            // Were it to stay up, routes created later by hand would miss their default intervals.
            struct Reading {
                bool& flag;
                explicit Reading(bool& f) : flag(f) { flag = true; }
                ~Reading() { flag = false; }
            } reading(m_readingRows);
            route = static_cast<CFWCfgRouteBase*>(CreateItem());
        }
        if (!route)
            return nullptr;
        route->SetDisabled(origin.disabled);
        route->SetLine(origin.line);
        // A row is either switched or bound to one interface, and switched wins when its text is
        // not empty.
        if (record.switched && *record.switched) {
            route->SetSwitched();
            route->SetSwitchedIfacesText(record.switched);
            route->SetIface(nullptr);
        } else {
            route->SetIface(document->FindInterfaceOrGroup(FieldText(record.iface)));
            if (!route->GetIface())
                document->AddUnconvertedLine(origin.line);
        }
        route->SetGateway(document->ResolveAddress(FieldText(record.gateway)));
        route->SetLocalIP(document->ResolveAddress(FieldText(record.localIp)));
        int status = 0;
        route->SetNetwork(document->FindNetObject(record.network ? record.network : "", &status));
        // Only status 2 marks the line; a null network with another status is left for Validate to
        // refuse.
        if (status == 2)
            document->AddUnconvertedLine(origin.line);
        if (record.proxyArp && *record.proxyArp && route->SetProxyARPText(record.proxyArp) < 0)
            document->AddUnconvertedLine(origin.line);
        // Must come after both the switched and the proxy ARP texts are set, since each of them
        // can add unknown names.
        if (route->GetUnknownIfaceNames().GetSize() > 0)
            document->AddUnconvertedLine(origin.line);
        route->SetMetric(record.metric);
        // Has to be set for every row, as the constructor skipped the defaults while reading.
        route->SetArpInterval(record.arpIntervalSet != 0, record.arpInterval);
        route->SetPingInterval(record.pingIntervalSet != 0, record.pingInterval);
        route->SetMonitor(record.monitor, record.gracePeriod, record.reqReachable);
        route->LoadMonitoredHosts(record.hosts, record.hostCount);
        return route;
    });
}

CFWCfgRoutesSect::CFWCfgRoutesSect(CFWCfg* document) : CFWCfgRoutingTableSectBase(document, nullptr)
{
    SetName("ROUTES");
    SetDescription(Cfg_GetSectionDescription("ROUTES"));
}

CFWCfgItem* CFWCfgRoutesSect::CreateItem() { return new CFWCfgRoute(this); }

bool CFWCfgRoutesSect::Parse()
{
    if (!GetDocument())
        return false;
    // A parser without tables has no main table either, which counts as an empty section and not
    // as a failure.
    if (Cfg_GetRouteTableCount() == 0)
        return true;
    CfgOrigin origin{};
    CfgRouteTableRec table{};
    // Table 0 is the main one. The record is read only to see that it can be fetched; its contents
    // are not used.
    if (!Cfg_GetRouteTable(&origin, &table, 0))
        return false;
    // The empty name selects the main table's routes, and true leaves out the rows without a
    // source line.
    return ParseRoutes("", true);
}

CString CFWCfgRoutesSect::GetHeader(int flags)
{
    if (!(flags & CFGWRITE_XML))
        return CFWCfgSect::GetHeader(flags);
    // Opens the main table's element inside the section's own header. GetFooter closes it before
    // the section's footer, so the two have to be changed together.
    return CFWCfgSect::GetHeader(flags) +
           "  <RoutingTable Name=\"main\" Comments=\"The main routing table of the system.\">\r\n";
}

CString CFWCfgRoutesSect::GetFooter(int flags)
{
    if (!(flags & CFGWRITE_XML))
        return CFWCfgSect::GetFooter(flags);
    return CString("  </RoutingTable>\r\n") + CFWCfgSect::GetFooter(flags);
}
