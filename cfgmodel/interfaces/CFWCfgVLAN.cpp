/*
 * Loads, checks and writes the VLAN interfaces of a gateway. The section's Parse turns each parser
 * record into an entry, finding the Ethernet parent and the addresses through the document, so
 * both must be loaded before it runs. Validate then tests the entry alone and against the other
 * VLANs of its section. GetCfgText writes an 8.x line from the entry's own values, while AppendXml
 * borrows the parent's addresses where the entry has none. The document's "HA" capability decides
 * in Parse and in both writers whether the slave and shared addresses take part.
 */
#include "cfgmodel/interfaces/CFWCfgVLAN.h"

#include <typeinfo>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/core/CfgRefChecks.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/interfaces/CFWCfgEthernet.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgparser/CfgAccessors.h"

namespace {

const char kDescription[] =
    "################### VLAN - Setup VLAN \"interfaces\"\r\n"
    "#Syntax:\r\n"
    "# <name> <iface> <0..4095> <ipaddr> <broadcast> [MTU <mtu>] [PBR <pbrtable>]\r\n"
    "#\r\n";

// The highest number Validate accepts, so 0 to 4095 pass. The field is 16 bits wide and could hold
// up to 65535, which is why the limit needs a test of its own.
constexpr uint16_t kMaxVlanId = 4095;

}  // namespace

CFWCfgVLAN::CFWCfgVLAN(CFWCfgSect* section)
    : CFWCfgIPIface(section), m_parent(this), m_slave(this), m_shared(this)
{
}

CFWCfgVLAN::~CFWCfgVLAN() = default;

// An item that is not an Ethernet interface becomes null in the cast and leaves the VLAN without a
// parent, which Validate refuses.
void CFWCfgVLAN::SetParentIface(CFWCfgItem* iface) { m_parent.SetTarget(dynamic_cast<CFWCfgEthernet*>(iface)); }
const CFWCfgItem* CFWCfgVLAN::GetCarrier() const { return GetParentIface(); }
// As with the parent, an item of another class becomes null; a VLAN without this address is still
// valid.
void CFWCfgVLAN::SetSlaveAddress(CFWCfgItem* object) { m_slave.SetTarget(dynamic_cast<CFWCfgNetObject*>(object)); }
void CFWCfgVLAN::SetSharedAddress(CFWCfgItem* object) { m_shared.SetTarget(dynamic_cast<CFWCfgNetObject*>(object)); }

CString CFWCfgVLAN::GetDescription(int flags) const
{
    if (flags != 0)
        return CString();
    // With parent "ext" the text is "ext", a blank and the ID text; without a parent it starts
    // with the blank.
    CString text = GetParentIface() ? GetParentIface()->GetName() : CString();
    return text + " " + LoadStringFormat(IDS_CFG_VLAN_ID_TEXT, static_cast<int>(m_vlanId));
}

// The tests run from the entry itself to its neighbours, and the first failure ends them with its
// text as the error text. The text is cleared first, so a valid entry carries no message from an
// earlier run.
bool CFWCfgVLAN::Validate()
{
    SetErrorText(CString());
    CString error;
    auto fail = [&](const CString& text) {
        SetErrorText(text);
        return false;
    };
    // The name test gets a copy, so m_name stays as it was whatever the test does to its argument.
    CString name = m_name;
    if (!ValidateObjectName(name, LoadStringFormat(IDS_CFG_VLAN), 32, error, CFGNAME_NO_TRIM))
        return fail(error);
    if (m_vlanId > kMaxVlanId)
        return fail(LoadStringFormat(IDS_CFG_VLAN_ID_TOO_BIG, static_cast<int>(kMaxVlanId)));
    if (!GetParentIface())
        return fail(LoadStringFormat(IDS_CFG_VLAN_NO_IFACE));
    if (!IsRoutingTableValid())
        return fail(LoadStringFormat(IDS_CFG_NO_ROUTING_TABLE));
    // The slave and shared addresses are tested whether or not the document has the HA capability.
    // Each of the four may be missing, but one that is set must stand for a single host.
    struct RefCheck {
        const CFWCfgNetObject* object;
        UINT role;
    } refs[] = {
        {GetAddress(), IDS_CFG_IP_ADDRESS},
        {GetBroadcast(), IDS_CFG_BROADCAST_ADDRESS},
        {GetSharedAddress(), IDS_CFG_SHARED_ADDRESS},
        {GetSlaveAddress(), IDS_CFG_SLAVE_ADDRESS},
    };
    for (const RefCheck& ref : refs) {
        if (!ValidateObjectRef(ref.object, ref.role, IDS_CFG_VLAN, error, CFGREF_OPTIONAL | CFGREF_SINGLE_HOST))
            return fail(error);
    }
    // Every VLAN is checked against every other on each write: the test of each pair stays
    // cheap (the exact type, the number and the name's length before its letters).
    CFWCfgSect* section = GetSection();
    // The parent is known to be set here, since a missing one has already failed above.
    const CFWCfgEthernet* parent = GetParentIface();
    for (int i = 0; section && i < section->GetItemCount(); ++i) {
        CFWCfgItem* item = section->GetItem(i);
        // The exact type test also makes the static_cast below valid. An entry of a derived class
        // would be passed over.
        if (item == this || !item || typeid(*item) != typeid(CFWCfgVLAN))
            continue;
        auto* other = static_cast<CFWCfgVLAN*>(item);
        // Both must match: ID 10 may stand on two different Ethernet interfaces, but not twice on
        // one. Disabled entries count too, as their state is not looked at.
        if (other->m_vlanId == m_vlanId && other->GetParentIface() == parent)
            return fail("The ID specified is already in use by another virtual LAN.");
        if (other->m_name.GetLength() == m_name.GetLength() && other->m_name.CompareNoCase(m_name) == 0)
            return fail(LoadStringFormat(IDS_CFG_VLAN_NAME_IN_USE));
    }
    return true;
}

// Builds one line with fields in fixed order: name, parent, ID, address, broadcast, then the
// cluster addresses, MTU and routing table. An entry without a document gives an empty text.
CString CFWCfgVLAN::GetCfgText() const
{
    CFWCfg* document = GetDocument();
    if (!document)
        return CString();
    bool ha = document->HasCapability("HA") != 0;
    CString address = GetAddress() ? HostText(GetAddress()) : CString("0.0.0.0");
    CString broadcast = GetBroadcast() ? HostText(GetBroadcast()) : CString("0.0.0.0");
    // Both stay empty on a document without HA, even if the entry holds the addresses; the line
    // then has just extra blanks there.
    CString slave, shared;
    if (ha && GetSlaveAddress())
        slave = CString("Slave_IP ") + HostText(GetSlaveAddress());
    if (ha && GetSharedAddress())
        shared = CString("Shared_IP ") + HostText(GetSharedAddress());
    CString line;
    // The casts are needed because Format takes variable arguments. The temporary holding the
    // parent's name lives until the whole statement ends, so its pointer holds for the call.
    line.Format("%s  %s  %d  %s  %s  %s  %s  ", static_cast<const char*>(m_name),
                static_cast<const char*>(GetParentIface() ? GetParentIface()->GetName() : CString()),
                static_cast<int>(m_vlanId), static_cast<const char*>(address), static_cast<const char*>(broadcast),
                static_cast<const char*>(slave), static_cast<const char*>(shared));
    return line + GetMTUText() + " " + GetPbrText() + "\r\n";
}

void CFWCfgVLAN::AppendXml(CString& xml, int flags)
{
    CFWCfg* document = GetDocument();
    if (!document) {
        AddCfgItemMessage(CFGMSG_ERROR, this, "no cfg object");
        return;
    }
    CFWCfgEthernet* parent = GetParentIface();
    xml += "<VLAN ";
    if (!m_name.IsEmpty())
        AppendXmlAttr(xml, "Name", m_name);
    if (parent)
        AppendXmlAttr(xml, "Ethernet", parent->GetName());
    AppendXmlIntAttr(xml, "VLANID", m_vlanId);
    AppendXmlRoutingTable(xml, m_routingTable);
    bool ha = document->HasCapability("HA") != 0;
    CFWCfgNetObject* address = GetAddress();
    // Without HA the parent's address is borrowed only if there is one; otherwise address stays
    // null and the error branch below reports it.
    if (!address && (ha || (parent && parent->GetAddress()))) {
        AddCfgItemMessage(CFGMSG_INFO, this, "No IPAddress configured, using interface IP");
        address = parent ? parent->GetAddress() : nullptr;
    }
    // On a cluster the two nodes' own addresses go together into PrivateIP, and the IP attribute
    // is left to the shared address. Without HA, IP holds the VLAN's address or the borrowed one.
    if (ha) {
        CFWCfgNetObject* slave = GetSlaveAddress();
        if (!slave) {
            AddCfgItemMessage(CFGMSG_INFO, this, "No slave IPAddress configured, using interface slave IP");
            slave = parent ? parent->GetSlaveAddress() : nullptr;
        }
        AppendXmlAttr(xml, "PrivateIP", AddAutoHAAddress(HostText(address), HostText(slave), document, flags));
        if (GetSharedAddress())
            AppendXmlNetObjectAttr(xml, "IP", GetSharedAddress(), true, document, true);
    } else if (address) {
        AppendXmlNetObjectAttr(xml, "IP", address, true, document, true);
    } else {
        AddCfgItemMessage(CFGMSG_ERROR, this, "No IPAddress or Interface configured");
    }
    CFWCfgNetObject* broadcast = GetBroadcast();
    // The network is worked out from address and broadcast. When neither the VLAN nor its parent
    // has a broadcast address, all-nets is written, so the attribute is present in every case.
    if (!broadcast && !(parent && parent->GetBroadcast())) {
        AppendXmlAttr(xml, "Network", "0.0.0.0/0");
        AddCfgItemMessage(CFGMSG_WARNING, this,
                          "Impossible to calculate the Network, since broadcast address is invalid. Network is set "
                          "to \"all-nets\" (0.0.0.0/0)");
    } else {
        if (!broadcast) {
            // No null test is needed: this branch with no broadcast of its own is reached only
            // when the parent exists and has one.
            broadcast = parent->GetBroadcast();
            AddCfgItemMessage(CFGMSG_INFO, this,
                              "No broadcast address configured, using interface broadcast address to calculate Network");
        }
        AppendXmlAttr(xml, "Network", AddAutoNetwork(this, address, broadcast));
    }
    // These four are the same for each VLAN; no field of the entry feeds them.
    AppendXmlAttr(xml, "Metric", "100");
    AppendXmlAttr(xml, "AutoSwitchRoute", "False");
    AppendXmlAttr(xml, "AutoInterfaceNetworkRoute", "False");
    AppendXmlAttr(xml, "AutoDefaultGatewayRoute", "False");
    if (GetBroadcast())
        AddCfgItemMessage(CFGMSG_INFO, this, "Broadcast property not written to configuration");
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    xml += "/>\r\n";
}

// ---- the section ----

CFWCfgVLANSect::CFWCfgVLANSect(CFWCfg* document) : CFWCfgIfaceSectBase(document)
{
    SetName("VLAN");
    SetDescription(kDescription);
}

CFWCfgItem* CFWCfgVLANSect::CreateItem() { return new CFWCfgVLAN(this); }

// Trims a copy of the name before the base lookup. Null and all-blank names find nothing.
CFWCfgItem* CFWCfgVLANSect::FindItem(const char* name)
{
    if (!name)
        return nullptr;
    CString trimmed(name);
    trimmed.Trim();
    return trimmed.IsEmpty() ? nullptr : CFWCfgSect::FindItem(trimmed);
}

// FindItem gives the first holder of the name, so an entry that is not that holder is the later
// one and clashes. A clash is thrown, not returned; null and unnamed entries pass.
bool CFWCfgVLANSect::CheckUniqueName(CFWCfgItem* entry)
{
    if (!entry)
        return true;
    CString name = entry->GetName();
    name.Trim();
    CFWCfgItem* first = name.IsEmpty() ? nullptr : FindItem(name);
    if (first && first != entry)
        ThrowCfgItemError(CFGERR_DUPLICATE_NAME, entry, first, nullptr);
    return true;
}

bool CFWCfgVLANSect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    bool ha = document->HasCapability("HA") != 0;
    // Called for a parser record; a null answer reports that the row could not be loaded.
    auto load = [&](const CfgOrigin& origin, const CfgVlanRec& record) -> RowAnswer {
        auto* entry = static_cast<CFWCfgVLAN*>(CreateItem());
        if (!entry)
            return nullptr;
        entry->SetDisabled(origin.disabled);
        entry->SetName(FieldText(record.name));
        // A VLAN without its Ethernet interface fails the section at its line.
        auto* parent = dynamic_cast<CFWCfgEthernet*>(document->FindEthernetIface(FieldText(record.parent)));
        if (!parent)
            return nullptr;
        entry->SetParentIface(parent);
        entry->SetAddress(document->ResolveAddress(FieldText(record.ip)));
        entry->SetBroadcast(document->ResolveAddress(FieldText(record.broadcast)));
        // The number is stored as read; its range is tested in Validate.
        entry->SetVlanId(record.vlanId);
        // On a document without HA the record's cluster addresses are not looked at, so a later
        // write cannot bring them back.
        if (ha) {
            entry->SetSlaveAddress(document->ResolveAddress(FieldText(record.slaveIp)));
            entry->SetSharedAddress(document->ResolveAddress(FieldText(record.sharedIp)));
        }
        entry->SetMTU(record.mtu);
        // A null or empty name leaves the routing table the entry was created with.
        if (record.routingTable && *record.routingTable)
            entry->SetRoutingTable(record.routingTable);
        return entry;
    };
    return LoadParserRows(*this, Cfg_GetVlanCount, Cfg_GetVlan, load,
                          RowKeeping([this](CFWCfgItem* entry) { return KeepCheckedRow(*this, entry); }));
}
