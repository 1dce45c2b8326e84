/*
 * Loads the config-mode pool row from the parser, links it to address and pool objects of the
 * model, checks those links and writes the pool as configuration text or XML. Whether GetIPPool()
 * answers an object decides the form: with one, the range, netmask, DNS and NBNS references are
 * neither checked nor written; without one, they describe a static pool. The DHCP server and the
 * subnets belong to both forms. The section holds a single pool, so CreateItem() and Parse() both
 * refuse once an item is there.
 */
#include "cfgmodel/vpn/CFWCfgCfgModePool.h"

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/core/CfgRefChecks.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/interfaces/CFWCfgPools.h"
#include "cfgmodel/vpn/CFWCfgIPsecSect.h"
#include "cfgparser/CfgAccessors.h"

namespace {

// Takes a null field of the parser record as an empty string, so that the lookups below get a
// valid CString.
CString Text(const char* text) { return CString(text ? text : ""); }

void SetNetObject(CFWCfgNetObjectRef& ref, CFWCfgItem* object)
{
    // An object of another kind, or none, casts to null, so the reference is then set to no
    // target.
    ref.SetTarget(dynamic_cast<CFWCfgNetObject*>(object));
}

}  // namespace

CFWCfgCfgModePool::CFWCfgCfgModePool(CFWCfgSect* section)
    : CFWCfgItem(section),
      m_pool(this),
      m_netmask(this),
      m_dnsServer(this),
      m_nbnsServer(this),
      m_dhcpServer(this),
      m_subnets(this),
      m_ipPool(this)
{
}

void CFWCfgCfgModePool::SetIPPool(CFWCfgItem* pool) { m_ipPool.SetTarget(dynamic_cast<CFWCfgIPPool*>(pool)); }
// The qualified call uses the base reference's GetTarget(), and the cast turns its result into a
// plain item. Null is the mark of a static pool for the check and both writers.
CFWCfgItem* CFWCfgCfgModePool::GetIPPool() const { return dynamic_cast<CFWCfgItem*>(m_ipPool.CFWCfgRef::GetTarget()); }

bool CFWCfgCfgModePool::Validate()
{
    SetErrorText(CString());
    struct RefCheck {
        const CFWCfgNetObject* object;
        UINT role;
        int flags;
        bool staticOnly;
    } refs[] = {
        {m_pool.GetTarget(), IDS_CFG_IP_POOL, 0, true},
        {m_netmask.GetTarget(), IDS_CFG_NETMASK, CFGREF_NETMASK, true},
        {m_dnsServer.GetTarget(), IDS_CFG_PRIMARY_DNS_NAME, CFGREF_OPTIONAL | CFGREF_SINGLE_HOST, true},
        {m_nbnsServer.GetTarget(), IDS_CFG_PRIMARY_NBNS, CFGREF_OPTIONAL | CFGREF_SINGLE_HOST, true},
        {m_dhcpServer.GetTarget(), IDS_CFG_PRIMARY_DHCP, CFGREF_OPTIONAL | CFGREF_SINGLE_HOST, false},
        {m_subnets.GetTarget(), IDS_CFG_SUBNETS, CFGREF_OPTIONAL, false},
    };
    const bool predefined = GetIPPool() != nullptr;
    // Stops at the first reference that fails, so the error text names one problem at a time, in
    // table order.
    for (const RefCheck& ref : refs) {
        // With a predefined pool the four static references may be unset or stale without failing
        // the check, since neither writer puts them out.
        if (predefined && ref.staticOnly)
            continue;
        CString error;
        if (!ValidateObjectRef(ref.object, ref.role, IDS_CFG_CFGMODE_POOL, error, ref.flags)) {
            SetErrorText(error);
            return false;
        }
    }
    return true;
}

CString CFWCfgCfgModePool::GetCfgText() const
{
    auto display = [](const CFWCfgNetObjectRef& ref) {
        return ref.GetTarget() ? ref.GetTarget()->GetDisplayText(false) : CString();
    };
    auto single = [](const CFWCfgNetObjectRef& ref) {
        return ref.GetTarget() ? ref.GetTarget()->GetDisplayText(true) : CString();
    };
    CString line;
    // A pool named "vpn" gives "CFGMODEPOOL  IPPOOL vpn ", to which the DHCP and subnet parts
    // below may still be added.
    if (CFWCfgItem* pool = GetIPPool()) {
        line = CString("CFGMODEPOOL  IPPOOL ") + pool->GetName() + " ";
    } else {
        line = CString("CFGMODEPOOL  POOL ") + display(m_pool) + "  NET_MASK " + single(m_netmask) + " ";
        // Optional references drop keyword and value together; a keyword left alone would take the
        // next word as its value.
        if (m_dnsServer.GetTarget())
            line += CString("DNS1 ") + single(m_dnsServer) + " ";
        if (m_nbnsServer.GetTarget())
            line += CString("NBNS1 ") + single(m_nbnsServer) + " ";
    }
    if (m_dhcpServer.GetTarget())
        line += CString("DHCP1 ") + single(m_dhcpServer) + " ";
    if (m_subnets.GetTarget())
        line += CString("SUBNETS ") + display(m_subnets) + " ";
    return line + "\r\n";
}

void CFWCfgCfgModePool::AppendXml(CString& out, int)
{
    CFWCfg* document = GetDocument();
    CString xml = "<ConfigModePool ";
    // An unset reference writes no attribute at all rather than an empty one.
    auto address = [&](const char* attribute, const CFWCfgNetObjectRef& ref, bool single) {
        if (ref.GetTarget())
            AppendXmlNetObjectAttr(xml, attribute, ref.GetTarget(), single, document, true);
    };
    if (CFWCfgItem* pool = GetIPPool()) {
        AppendXmlAttr(xml, "IPPoolType", "PreDefined");
        AppendXmlAttr(xml, "IPPool", pool->GetName());
    } else {
        AppendXmlAttr(xml, "IPPoolType", "Static");
        address("IPPoolAddress", m_pool, false);
        address("IPPoolNetmask", m_netmask, true);
        address("DNS", m_dnsServer, true);
        address("NBNSIP", m_nbnsServer, true);
    }
    address("DHCP", m_dhcpServer, true);
    address("Subnets", m_subnets, false);
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    xml += "/>\r\n";
    out += xml;
}

CFWCfgCfgModePool* CFWCfgCfgModePoolSect::GetPool() const
{
    return GetItemCount() > 0 ? dynamic_cast<CFWCfgCfgModePool*>(GetItem(0)) : nullptr;
}

CFWCfgItem* CFWCfgCfgModePoolSect::CreateItem()
{
    return GetItemCount() > 0 ? nullptr : new CFWCfgCfgModePool(this);
}

bool CFWCfgCfgModePoolSect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document || GetItemCount() > 0)
        return false;
    CfgOrigin origin{};
    CfgConfigModePoolRec record{};
    // A configuration without this line is no error: the section stays empty and the load counts
    // as done.
    if (!Cfg_GetConfigModePool(&origin, &record) || origin.line == 0)
        return true;
    auto* pool = static_cast<CFWCfgCfgModePool*>(CreateItem());
    if (!pool)
        return false;
    pool->SetDisabled(origin.disabled);
    const CString ipPoolName = Text(record.ipPoolName);
    CFWCfgSect* ipPools = document->FindSection("IPPOOL");
    if (!ipPoolName.IsEmpty()) {
        // Without an IPPOOL section the name is treated like an unknown one: the reference stays
        // null and the line is reported below.
        pool->SetIPPool(ipPools ? ipPools->FindItemInherited(ipPoolName, true) : nullptr);
        // A pool the model does not hold would turn the line into an empty static pool.
        if (!pool->GetIPPool())
            document->AddUnconvertedLine(static_cast<uint32_t>(origin.line));
    }
    // The static references are filled even when a predefined pool was found; GetIPPool() then
    // keeps them out of the output. The range and subnets are looked up as objects together with
    // the line number, while the netmask and servers are resolved from their address text.
    SetNetObject(pool->m_pool, document->FindNetObjectMarking(record.pool, origin.line));
    SetNetObject(pool->m_netmask, document->ResolveAddress(Text(record.netmask)));
    SetNetObject(pool->m_subnets, document->FindNetObjectMarking(record.subnets, origin.line));
    SetNetObject(pool->m_dhcpServer, document->ResolveAddress(Text(record.dhcpServer)));
    SetNetObject(pool->m_dnsServer, document->ResolveAddress(Text(record.dnsServer)));
    SetNetObject(pool->m_nbnsServer, document->ResolveAddress(Text(record.nbnsServer)));
    CString comment;
    AttachComments(pool, origin.line, comment, 0);
    pool->SetPresent(1);
    return true;
}
