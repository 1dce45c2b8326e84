/*
 * Turns parsed records of PPTP and L2TP server interfaces into entries, writes those entries back
 * as 8.x lines and XML elements, and checks them for clashes. Loading takes two steps: the section
 * fills an entry from its record and notes it as pending when its listening interface or proxy ARP
 * names do not resolve yet, and Link later tries those texts again. Link must therefore run after
 * the interfaces those texts name are present. Both writers read the same references and flags,
 * where an unset reference means that its keyword or attribute is left out.
 */
#include "cfgmodel/interfaces/CFWCfgL2TPServer.h"

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/core/CfgRefChecks.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/interfaces/CFWCfgPPPIface.h"
#include "cfgparser/CfgAccessors.h"

namespace {

// Null reads as empty, so callers test for emptiness alone.
CString Text(const char* text) { return CString(text ? text : ""); }

}  // namespace

CFWCfgL2TPServer::CFWCfgL2TPServer(CFWCfgSect* section)
    : CFWCfgIPIface(section),
      m_serverAddress(this),
      m_listen(this),
      m_pool(this),
      m_dns1(this),
      m_dns2(this),
      m_nbns1(this),
      m_nbns2(this),
      m_allowedRoutes(this),
      m_proxyArp(this, 0)
{
    CFWCfg* document = GetDocument();
    if (!document)
        return;
    m_listen.SetTarget(document->FindInterface("any"));
    SetAddressRef(m_allowedRoutes, document->FindNetObject("0.0.0.0/0", nullptr));
}

// Answers 1 when no name was unknown. Null text or a missing document gives 0 with nothing
// changed, while an unknown name gives 0 after the list and the all-interfaces flag were already
// updated; the section then keeps the entry pending and sets the whole text again. Empty text is
// valid input.
int CFWCfgL2TPServer::SetProxyARP(const char* text)
{
    CFWCfg* document = GetSection() ? GetSection()->GetDocument() : nullptr;
    if (!text || !document)
        return 0;
    int unknown = 0;
    int all = SetProxyArpList(document, text, m_proxyArp, &unknown);
    SetProxyARPAll(all == 1);
    return unknown == 0 ? 1 : 0;
}

CString CFWCfgL2TPServer::GetDescription(int flags) const
{
    if (flags == 0)
        return HostText(GetAddress());
    return flags == 1 ? CString(GetProtocolName()) : CString();
}

// The name and routing table come first, and the addresses are not looked at when that check
// fails. The name servers are the optional ones; the pool is the one address not held to a single
// host.
bool CFWCfgL2TPServer::Validate()
{
    return ValidateNameAndTable() &&
           ValidateAddresses({
               {GetAddress(), IDS_CFG_IP_ADDRESS, CFGREF_SINGLE_HOST},
               {m_pool.GetTarget(), IDS_CFG_IP_POOL, 0},
               {m_dns1.GetTarget(), IDS_CFG_PRIMARY_DNS, CFGREF_OPTIONAL | CFGREF_SINGLE_HOST},
               {m_dns2.GetTarget(), IDS_CFG_SECONDARY_DNS, CFGREF_OPTIONAL | CFGREF_SINGLE_HOST},
               {m_nbns1.GetTarget(), IDS_CFG_PRIMARY_NBNS, CFGREF_OPTIONAL | CFGREF_SINGLE_HOST},
               {m_nbns2.GetTarget(), IDS_CFG_SECONDARY_NBNS, CFGREF_OPTIONAL | CFGREF_SINGLE_HOST},
               {GetServerAddress(), IDS_CFG_OUTER_SERVER_IP, CFGREF_SINGLE_HOST},
           });
}

// Joins the words of the set bits in table order. Each word brings its own ", ", so the last one
// is trimmed: "A, B, " becomes "A, B", and no bits give an empty text.
CString CFWCfgL2TPServer::GetMppeText() const
{
    CString text;
    for (const CfgBitName& algorithm : kMppeAlgorithms) {
        if (m_mppe & algorithm.bit)
            text += CString(algorithm.cfgWord) + ", ";
    }
    text.TrimRight(", ");
    return text;
}

CString CFWCfgL2TPServer::GetCfgText() const
{
    // The names "any" and "core", in any case, and an entry without a section or document have no
    // line of their own; "?" stands in for it.
    if (m_name.CompareNoCase("any") == 0 || m_name.CompareNoCase("core") == 0 || !GetSection() || !GetDocument())
        return "?";
    CString pbr = GetPbrText();
    CString connect = CString(GetProtocolName()) + " { ";
    if (GetServerAddress())
        connect += CString("LOCALIP ") + HostText(GetServerAddress()) + " ";
    if (GetListenIface())
        connect += CString("SRCIF ") + GetListenIface()->GetName() + " ";
    if (GetAllowedRoutes())
        connect += CString("ALLOWEDROUTES ") + GetAllowedRoutes()->GetDisplayText(false) + " ";
    else if (m_allowedRoutesZero)
        connect += "ALLOWEDROUTES 0.0.0.0 ";
    if (m_proxyArpAll || m_proxyArp.GetCount() > 0) {
        connect += "ProxyARP ";
        if (m_proxyArpAll) {
            connect += "ANY ";
        } else {
            for (int i = 0; i < m_proxyArp.GetCount(); ++i)
                connect += m_proxyArp.GetAt(i)->GetName() + ", ";
        }
        // Strips the comma after the last name, as in "ProxyARP lan, dmz, ", and the blank after
        // ANY; the next line puts one blank back so that PPP does not run into the word before it.
        connect.TrimRight(", ");
        connect += " ";
    }
    connect += CString("PPP { USEUSERAUTH ") + (m_userAuth ? "yes" : "no") + " ";
    if (m_mppe != 0)
        connect += CString(" MPPE { ALGORITHMS ") + GetMppeText() + " } ";
    // The block appears as soon as one of the five references is set, so name servers without a
    // pool are still written.
    if (m_pool.GetTarget() || m_dns1.GetTarget() || m_dns2.GetTarget() || m_nbns1.GetTarget() || m_nbns2.GetTarget()) {
        connect += " IPPOOL { ";
        if (m_pool.GetTarget())
            connect += CString("POOL ") + m_pool.GetTarget()->GetDisplayText(false) + " ";
        const std::pair<const char*, const CFWCfgNetObjectRef*> servers[] = {
            {"DNS1 ", &m_dns1}, {"DNS2 ", &m_dns2}, {"NBNS1 ", &m_nbns1}, {"NBNS2 ", &m_nbns2}};
        for (const auto& [keyword, ref] : servers) {
            if (ref->GetTarget())
                connect += CString(keyword) + HostText(ref->GetTarget()) + " ";
        }
        connect += " } ";
    }
    // Closes two blocks, PPP first and then the protocol block opened at the start; MPPE and
    // IPPOOL have closed their own.
    connect += " }  } ";
    CString broadcast = GetBroadcast() ? HostText(GetBroadcast()) : CString("255.255.255.255");
    CString line;
    line.Format("%s  %s %s %s  %s  %s  %s  %s  ", static_cast<const char*>(m_name), static_cast<const char*>(pbr),
                static_cast<const char*>(GetMTUText()), static_cast<const char*>(connect),
                static_cast<const char*>(HostText(GetAddress())), "", "", static_cast<const char*>(broadcast));
    return line + "\r\n";
}

void CFWCfgL2TPServer::AppendXml(CString& xml, int)
{
    CFWCfg* document = GetDocument();
    if (!document)
        return;
    xml += "<L2TPServer ";
    if (!m_name.IsEmpty())
        AppendXmlAttr(xml, "Name", m_name);
    AppendXmlAttr(xml, "TunnelProtocol", m_protocol == 0 ? "PPTP" : "L2TP");
    if (GetAddress())
        AppendXmlNetObjectAttr(xml, "IP", GetAddress(), true, document, true);
    // During the XML pass an auto entry answers GetName with its XML name, so the attribute names
    // what the XML holds and not the 8.x text.
    if (GetListenIface())
        AppendXmlAttr(xml, "Interface", GetListenIface()->GetName());
    if (GetServerAddress())
        AppendXmlNetObjectAttr(xml, "ServerIP", GetServerAddress(), true, document, true);
    AppendXmlAttr(xml, "UseUserAuth", m_userAuth ? "True" : "False");
    for (const CfgBitName& algorithm : kMppeAlgorithms)
        AppendXmlAttr(xml, algorithm.xmlAttribute, (m_mppe & algorithm.bit) ? "True" : "False");
    if (m_pool.GetTarget())
        AppendXmlNetObjectAttr(xml, "IPPool", m_pool.GetTarget(), false, document, true);
    const std::pair<const char*, const CFWCfgNetObjectRef*> servers[] = {
        {"DNS1", &m_dns1}, {"DNS2", &m_dns2}, {"NBNS1", &m_nbns1}, {"NBNS2", &m_nbns2}};
    for (const auto& [name, ref] : servers) {
        if (ref->GetTarget())
            AppendXmlNetObjectAttr(xml, name, ref->GetTarget(), true, document, true);
    }
    if (GetAllowedRoutes())
        AppendXmlNetObjectAttr(xml, "AllowedRoutes", GetAllowedRoutes(), false, document, true);
    else if (m_allowedRoutesZero)
        AppendXmlAttr(xml, "AllowedRoutes", "0.0.0.0");
    // The all-interfaces flag wins over the list. A list is written when its names can be given
    // and are not empty; otherwise the attribute is left out.
    CString proxyArp;
    if (m_proxyArpAll)
        AppendXmlAttr(xml, "ProxyARPAllInterfaces", "True");
    else if (m_proxyArp.GetCount() > 0 && ProxyArpXmlNames(this, m_proxyArp, CString(), proxyArp) && !proxyArp.IsEmpty())
        AppendXmlAttr(xml, "ProxyARPInterfaces", proxyArp);
    AppendXmlRoutingTable(xml, m_routingTable);
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    // Must come before the closing "/>", while the element's tag is still open.
    AppendXmlEntryState(xml, this);
    xml += "/>\r\n";
}

void CFWCfgL2TPServer::Load(const CfgIfaceRec& record, int32_t line)
{
    CFWCfg* document = GetDocument();
    const CfgIfaceKindRec& kind = record.kind;
    // Resolves a text that may have no 9.x equivalent: status 2 files the entry's line as
    // unconverted. Empty text clears the reference and leaves the status at 1, so nothing is
    // filed.
    auto resolveMarked = [&](CFWCfgNetObjectRef& ref, const char* text) {
        int status = 1;
        SetAddressRef(ref, text && *text ? document->FindNetObject(text, &status) : nullptr);
        if (status == 2)
            document->AddUnconvertedLine(static_cast<uint32_t>(line));
    };
    SetProtocol(FieldText(kind.kindName).CompareNoCase("l2tpserver") == 0 ? 1 : 0);
    SetAddressRef(m_serverAddress, document->ResolveAddress(FieldText(kind.serverLocalIp)));
    // An unresolved name leaves the target null, just as empty text does; LoadEntry tells the two
    // apart by the text and keeps the first for Link.
    CString listen = Text(kind.srcIface);
    m_listen.SetTarget(listen.IsEmpty() ? nullptr : document->FindInterfaceOrGroup(listen));
    if (record.routingTable && *record.routingTable)
        SetRoutingTable(record.routingTable);
    SetDword(m_userAuth, static_cast<uint32_t>(kind.useUserAuth));
    SetDword(m_mppe, kind.serverMppe);
    resolveMarked(m_pool, kind.ipPool);
    SetAddressRef(m_dns1, document->ResolveAddress(FieldText(kind.poolDns1)));
    SetAddressRef(m_dns2, document->ResolveAddress(FieldText(kind.poolDns2)));
    SetAddressRef(m_nbns1, document->ResolveAddress(FieldText(kind.poolNbns1)));
    SetAddressRef(m_nbns2, document->ResolveAddress(FieldText(kind.poolNbns2)));
    CString routes = Text(kind.allowedRoutes);
    routes.Trim();
    if (routes.CompareNoCase("0.0.0.0") == 0) {
        SetDword(m_allowedRoutesZero, 1);
        SetAddressRef(m_allowedRoutes, nullptr);
    } else {
        resolveMarked(m_allowedRoutes, routes);
    }
    SetAddress(document->ResolveAddress(FieldText(record.ip)));
    SetBroadcast(document->ResolveAddress(FieldText(record.broadcast)));
    SetMTU(record.mtu);
}

// Second try with the texts kept by LoadEntry. The answer rests on the proxy ARP names alone; an
// unresolved listening interface does not make it false.
bool CFWCfgL2TPServer::Relink(const CString& listen, const CString& routingTable, const CString& proxyArp,
                              int32_t line)
{
    m_listen.SetTargetByName(listen, line);
    if (!routingTable.IsEmpty())
        SetRoutingTable(routingTable);
    return proxyArp.IsEmpty() || SetProxyARP(proxyArp);
}

// ---- the section ----

CFWCfgPPTPL2TPServerIfacesSect::CFWCfgPPTPL2TPServerIfacesSect(CFWCfg* document)
    : CFWCfgTunnelIfacesSect(document, "PPTPL2TPSERVERIFACES", CfgIfaceSectKind::PPTPL2TPServer)
{
}

CFWCfgItem* CFWCfgPPTPL2TPServerIfacesSect::CreateItem() { return new CFWCfgL2TPServer(this); }

// Unresolved names are no failure here, as they may belong to entries read later, so the answer is
// true either way. The cast relies on CreateItem making this section's items.
bool CFWCfgPPTPL2TPServerIfacesSect::LoadEntry(CFWCfgItem* item, const CfgOrigin& origin, const CfgIfaceRec& record)
{
    auto* server = static_cast<CFWCfgL2TPServer*>(item);
    server->Load(record, origin.line);
    CString listen = Text(record.kind.srcIface);
    bool pending = !listen.IsEmpty() && !server->GetListenIface();
    const char* proxyArp = record.kind.proxyArp;
    if (proxyArp && *proxyArp) {
        if (!server->SetProxyARP(proxyArp))
            pending = true;
    } else {
        server->SetProxyARP("");
    }
    // The texts are copied into strings, so the pending link does not lean on the record's
    // pointers. The entry itself is held by plain pointer and must still exist when Link runs.
    if (pending)
        m_pending.push_back({server, origin.line, listen, Text(record.routingTable), Text(proxyArp)});
    return true;
}

// Stops at the first entry whose proxy ARP names still do not resolve, records its line as the
// failed one and answers -1 with the pending list kept. Success empties the list and gives its
// memory back.
int CFWCfgPPTPL2TPServerIfacesSect::Link()
{
    for (const PendingLink& pending : m_pending) {
        if (!pending.server->Relink(pending.listen, pending.routingTable, pending.proxyArp, pending.line)) {
            if (CFWCfg* document = GetDocument())
                document->SetFailedLine(static_cast<uint32_t>(pending.line));
            return -1;
        }
    }
    m_pending.clear();
    m_pending.shrink_to_fit();
    return 0;
}

bool CFWCfgPPTPL2TPServerIfacesSect::Validate()
{
    // Clears the message of an earlier run, so that a passing check leaves none behind.
    SetErrorText(CString());
    for (int i = 0; i < GetItemCount(); ++i) {
        auto* later = dynamic_cast<CFWCfgL2TPServer*>(GetItem(i));
        if (!later || !later->GetServerAddress())
            continue;
        // Compares with earlier entries only, so each pair is met once. With PPTP, L2TP and PPTP
        // servers on one address, the second passes because its protocol differs, and the third
        // fails against the first; the message names those two in that order.
        for (int j = 0; j < i; ++j) {
            auto* earlier = dynamic_cast<CFWCfgL2TPServer*>(GetItem(j));
            if (!earlier || earlier->GetProtocol() != later->GetProtocol() ||
                !ItemsEqual(earlier->GetServerAddress(), later->GetServerAddress()))
                continue;
            const char* protocol = later->GetProtocol() == 0 ? "PPTP" : later->GetProtocol() == 1 ? "L2TP" : "???";
            SetErrorText(LoadStringFormat(IDS_CFG_SERVERS_SHARE_ADDRESS, protocol,
                                          static_cast<const char*>(earlier->GetName()),
                                          static_cast<const char*>(later->GetName()),
                                          static_cast<const char*>(HostText(later->GetServerAddress()))));
            return false;
        }
    }
    return true;
}
