/*
 * Models the gateway's Ethernet interfaces: a card, its addresses, an optional DHCP client and,
 * with the HA capability, the second node's card and a shared address. The section's constructor
 * makes the entries "any" and "core"; Parse then sorts the parser's interface records by kind and
 * loads the rows of its own kind. The DHCP client names its objects by text and not by reference,
 * so renames have to be carried into it by hand. GetCfgText gives the 8.x line, while AppendXml
 * gives two 9.x elements, the device and the interface that names it.
 */
#include "cfgmodel/interfaces/CFWCfgEthernet.h"

#include <algorithm>
#include <cstdlib>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgSettingsSect.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/core/CfgRefChecks.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgparser/CfgAccessors.h"

namespace {

const char kDescription[] =
    "################### IFACES - Configure interfaces\r\n"
    "#Syntax:\r\n"
    "# <name> [PBR <pbrtable>] [MTU <mtu>] [DHCPCLIENT {...}] <connectstring> <ip address> <broadcast address>\r\n"
    "#\r\n"
    "# <connectstring> is one of:\r\n"
    "#   NULL                       - an interface without a network card\r\n"
    "#   BUILTIN { <params> }       - a network card driven by a built-in driver\r\n"
    "#   PPTP { <params> }          - PPTP client\r\n"
    "#   L2TP { <params> }          - L2TP client\r\n"
    "#   PPTPSERVER { <params> }    - PPTP server\r\n"
    "#   L2TPSERVER { <params> }    - L2TP server\r\n"
    "#   PPPOE { <params> }         - PPP over Ethernet client\r\n"
    "#   GRE { <params> }           - GRE tunnel\r\n"
    "#\r\n"
    "# BUILTIN parameters:\r\n"
    "#   DRIVER \"<name>\"            - driver of the card (e1000, 3c905, Tulip ...)\r\n"
    "#   TYPE \"PCI\"                 - bus type of the card\r\n"
    "#   SLOT <n> BUS <n> [PORT <n>] - PCI position of the card\r\n"
    "#   MEDIA \"<media>\"            - auto, 10baseT, 100baseTx, 1000baseTx, 2500baseTx\r\n"
    "#   HALF_DUPLEX | FULL_DUPLEX  - duplex mode (default: auto)\r\n"
    "#   RECVMCAST {AUTO|OFF|ON}    - receive multicast traffic\r\n"
    "#\r\n"
    "# High availability, after the interface address:\r\n"
    "#   SLAVE { <connectstring> <ip address> } - the second node's card and address\r\n"
    "#   NOCHB                      - no cluster heartbeats on this interface\r\n"
    "#   SHARED { IP <ip address> } - the cluster's shared address\r\n"
    "#\r\n"
    "# PPTP, L2TP, PPTPSERVER, L2TPSERVER, PPPOE and GRE parameters are documented\r\n"
    "# with their own sections.\r\n"
    "#\r\n"
    "# DHCPCLIENT parameters:\r\n"
    "#   ENABLED {YES|NO}           - take the address from a DHCP server\r\n"
    "#   AUTONAMES TRUE             - name the address objects after the interface\r\n"
    "#   IPNAME, BRNAME, NETNAME <name> - objects that receive the lease's address,\r\n"
    "#                                broadcast and network\r\n"
    "#   AUTOGWNAME TRUE | GWNAME <name> - object that receives the default gateway\r\n"
    "#   DNSNAME1, DNSNAME2 <name>  - objects that receive the DNS servers\r\n"
    "#   PREFIP <ip address>        - address to ask for\r\n"
    "#   PREFLEASETIME <minutes>    - lease time to ask for\r\n"
    "#   ALLOW_STAT_ROUTES {YES|NO} - the server may add routes\r\n"
    "#   DISALLOW_IP_CONFLICTS {YES|NO}  - refuse a lease that clashes with local addresses\r\n"
    "#   DISALLOW_NET_CONFLICTS {YES|NO} - refuse a lease that clashes with local networks\r\n"
    "#   LEASEFILTER <addresses>    - addresses that may be leased\r\n"
    "#   SERVERFILTER <addresses>   - servers whose offers are accepted\r\n"
    "#\r\n";

struct DriverClass {
    const char* driver;
    const char* xmlClass;
};

// Compared without regard to case by AppendDeviceXml. A driver that has no row here is written as
// NullEthernetDriver and reported as an error.
constexpr DriverClass kDriverClasses[] = {
    {"PacketDLL", "PacketEthernetDriver"},
    {"SwitchDLL", "SwitchEthernetDriver"},
    {"3c905", "X3C905EthernetPCIDriver"},
    {"Tulip", "TulipEthernetPCIDriver"},
    {"b5700", "BroadcomEthernetPCIDriver"},
    {"IXP4NPE", "IXP4NPEEthernetDriver"},
    {"ST201", "ST201EthernetPCIDriver"},
    {"R8139", "R8139EthernetPCIDriver"},
    {"e100", "E100EthernetPCIDriver"},
    {"e1000", "E1000EthernetPCIDriver"},
    {"bne2", "BNE2EthernetPCIDriver"},
};

struct WordValue {
    const char* word;
    const char* value;
};

// The empty word has a row of its own, so a card without a media setting gives Auto and no error,
// while a word that is missing here is reported as unsupported.
constexpr WordValue kMedia[] = {
    {"", "Auto"}, {"auto", "Auto"}, {"2500baseTx", "2500"}, {"1000baseTx", "1000"}, {"100baseTx", "100"}, {"10baseT", "10"},
};
constexpr WordValue kDuplex[] = {{"", "Auto"}, {"auto", "Auto"}, {"half", "Half"}, {"full", "Full"}};

// Compares whole words without regard to case. Null means that the word has no row, which callers
// treat as a bad value; an empty word is found, as both tables list it.
template <size_t N>
const char* LookUp(const WordValue (&table)[N], const CString& word)
{
    for (const WordValue& row : table) {
        if (word.CompareNoCase(row.word) == 0)
            return row.value;
    }
    return nullptr;
}

// Works on a copy because Trim changes the string it is called on.
CString Trimmed(const CString& text)
{
    CString t = text;
    t.Trim();
    return t;
}

// A blank driver counts as the null driver, just like the word NULL in upper or lower case, so a
// card that was never set is written as one without hardware.
bool IsNullDriver(const CString& driver)
{
    CString d = Trimmed(driver);
    return d.IsEmpty() || d.CompareNoCase("NULL") == 0;
}

// The object AUTOGWNAME makes the parser name a DHCP client's default gateway with.
constexpr char kAutoGatewayName[] = "gw-world";

const char* TrueFalse(uint32_t flag) { return flag ? "True" : "False"; }
// The blank at the end separates the word from the keyword that follows it in the DHCPCLIENT text.
const char* YesNo(uint32_t flag) { return flag ? "YES " : "NO "; }

// Marks an object the parser made for a DHCP client's names as filled by the lease.
void ClaimParserObject(CFWCfg* document, const CString& name, uint32_t low, uint32_t high, const CString& comment)
{
    if (name.IsEmpty())
        return;
    auto* object = dynamic_cast<CFWCfgNetObject*>(document->FindNetObjectByName(name, true));
    // Only an object still marked as the parser's default is changed. One that the configuration
    // defines itself keeps its range and comment, and a name that finds no object is passed over.
    if (object && object->IsParserDefault()) {
        object->SetRange(low, high);
        object->SetComment(comment);
    }
}

}  // namespace

// ---- the DHCP client ----

CFWCfgDhcpClient CFWCfgDhcpClient::FromRecord(const CfgDhcpClientRec& record)
{
    CFWCfgDhcpClient client;
    // Flags are brought down to 0 or 1, so that operator== compares their meaning: a raw 4 and a
    // raw 1 both become 1.
    client.enabled = record.enabled != 0;
    client.autoNames = record.autoNames != 0;
    client.autoGwName = record.autoGwName != 0;
    client.ipName = FieldText(record.ipName);
    client.netName = FieldText(record.netName);
    client.brName = FieldText(record.brName);
    client.gwName = FieldText(record.gwName);
    client.dnsName1 = FieldText(record.dnsName1);
    client.dnsName2 = FieldText(record.dnsName2);
    client.prefIp = FieldText(record.prefIp);
    // A negative time becomes 0, which the writers take as not set. Cast as it is, -1 would turn
    // into 4294967295 minutes.
    client.prefLeaseTime = record.prefLeaseTime > 0 ? static_cast<uint32_t>(record.prefLeaseTime) : 0;
    client.allowStaticRoutes = record.allowStaticRoutes != 0;
    client.disallowIpConflicts = record.refuseIpConflicts != 0;
    client.disallowNetConflicts = record.refuseNetConflicts != 0;
    return client;
}

// SetDhcpClient uses this to decide whether anything has changed. A new field has to be added here
// too, or a change in that field alone would be dropped without being stored.
bool CFWCfgDhcpClient::operator==(const CFWCfgDhcpClient& o) const
{
    return enabled == o.enabled && autoNames == o.autoNames && autoGwName == o.autoGwName && ipName == o.ipName &&
           netName == o.netName && brName == o.brName && gwName == o.gwName && dnsName1 == o.dnsName1 &&
           dnsName2 == o.dnsName2 && prefIp == o.prefIp && prefLeaseTime == o.prefLeaseTime &&
           allowStaticRoutes == o.allowStaticRoutes && disallowIpConflicts == o.disallowIpConflicts &&
           disallowNetConflicts == o.disallowNetConflicts;
}

// ---- the entry ----

CFWCfgEthernet::CFWCfgEthernet(CFWCfgSect* section)
    : CFWCfgIPIface(section), m_leaseFilter(this), m_serverFilter(this), m_shared(this), m_slave(this)
{
}

CFWCfgEthernet::~CFWCfgEthernet() = default;

bool CFWCfgEthernet::IsBuiltinName() const
{
    // These are the two entries the section's constructor makes. Both writers test for them and
    // write nothing.
    return m_name.CompareNoCase("any") == 0 || m_name.CompareNoCase("core") == 0;
}

bool CFWCfgEthernet::HasHA() const
{
    CFWCfg* document = GetDocument();
    // An entry without a document counts as one without HA, so the slave and shared parts are left
    // out.
    return document && document->HasCapability("HA") != 0;
}

// Common setter of both nodes' cards. Each field goes through the entry's own setter helpers
// instead of being assigned to the card directly.
void CFWCfgEthernet::StoreCard(CFWCfgEthernetCard& card, const char* driver, const char* duplex, const char* media,
                               uint16_t slot, uint16_t bus, uint16_t port)
{
    SetString(card.driver, driver);
    SetString(card.duplex, duplex);
    SetString(card.media, media);
    // The bus type is the same for each card and not a parameter; the 8.x text has the fixed word
    // PCI to match.
    SetShort(card.busType, 3);
    SetShort(card.slot, slot);
    SetShort(card.bus, bus);
    SetShort(card.port, port);
}

void CFWCfgEthernet::SetCard(const char* driver, const char* duplex, const char* media, uint16_t slot, uint16_t bus,
                             uint16_t port)
{
    StoreCard(m_card, driver, duplex, media, slot, bus, port);
}

void CFWCfgEthernet::SetSlaveCard(const char* driver, const char* duplex, const char* media, uint16_t slot,
                                  uint16_t bus, uint16_t port)
{
    StoreCard(m_slaveCard, driver, duplex, media, slot, bus, port);
}

// For an interface called wan this adds ip_wan, br_wan and wannet. RenameAutoNames pairs them by
// position with the address, broadcast and network names, so the order must not change. Without an
// enabled client that uses AUTONAMES nothing is added.
void CFWCfgEthernet::GetAutoNames(const CString& name, CStringArray& names) const
{
    if (!m_dhcp.enabled || !m_dhcp.autoNames)
        return;
    names.Add("ip_" + name);
    names.Add("br_" + name);
    names.Add(name + "net");
}

void CFWCfgEthernet::GetDerivedNames(std::vector<CfgDerivedName>& names) const
{
    CFWCfgIPIface::GetDerivedNames(names);
    // This name is fixed and does not contain the interface's name, so it is not among those
    // GetAutoNames gives.
    if (m_dhcp.enabled && m_dhcp.autoGwName)
        names.push_back({kAutoGatewayName, "AUTOGWNAME"});
}

// Carries the new name of an object into the client, which holds plain texts. One object may fill
// several roles, so all six names are compared. The work is done on a copy, and SetDhcpClient
// marks the entry only if a name did change.
void CFWCfgEthernet::RenameFilledObject(const CString& oldName, const CString& newName)
{
    // Needed before the call at the end: SetDhcpClient turns the client on, so an interface
    // without one would gain it through a mere rename.
    if (!m_dhcp.enabled)
        return;
    CFWCfgDhcpClient client = m_dhcp;
    for (CString* name : {&client.ipName, &client.brName, &client.netName, &client.gwName, &client.dnsName1,
                          &client.dnsName2}) {
        if (name->CompareNoCase(oldName) == 0)
            *name = newName;
    }
    SetDhcpClient(client);
}

// Follows a rename of the interface itself, so m_name must already hold the new name. From wan to
// ext, the automatic names ip_wan, br_wan and wannet become ip_ext, br_ext and extnet.
void CFWCfgEthernet::RenameAutoNames(const CString& oldName)
{
    if (!m_dhcp.enabled)
        return;
    // In the order GetAutoNames gives them.
    const CString named[] = {m_dhcp.ipName, m_dhcp.brName, m_dhcp.netName};
    // The names above are copies taken before any rename. Renaming an object can change m_dhcp
    // through RenameFilledObject, and both loops still have to compare with the old names.
    CStringArray was, now;
    // With AUTONAMES off both lists stay empty, so the two loops do nothing and only the comments
    // are brought up to date.
    GetAutoNames(oldName, was);
    GetAutoNames(m_name, now);
    // The objects first: their renames reach every name of the client that names them.
    for (INT_PTR i = 0; i < was.GetSize(); ++i) {
        // An object is renamed only while the client's name for it equals the one derived from the
        // old interface name; a name chosen otherwise is kept.
        if (named[i].CompareNoCase(was[i]) == 0)
            RenameParserObject(named[i], now[i]);
    }
    // Copied only now, so that it starts from the names which the object renames have already
    // changed.
    CFWCfgDhcpClient client = m_dhcp;
    CString* held[] = {&client.ipName, &client.brName, &client.netName};
    for (INT_PTR i = 0; i < was.GetSize(); ++i) {
        // Tests the early copies and not the client, which may hold the new names by now. This
        // also covers a name whose object was not renamed.
        if (named[i].CompareNoCase(was[i]) == 0)
            *held[i] = now[i];
    }
    // Every object the lease fills names the interface in its comment.
    const CString wasComment = LoadStringFormat(IDS_CFG_DHCP_AUTOCREATED, static_cast<const char*>(oldName));
    // Made from the same string and interface name as the comment Parse gives the objects it
    // claims. Both places have to keep the same form, or the old comment would not be recognised.
    const CString comment = LoadStringFormat(IDS_CFG_DHCP_AUTOCREATED, static_cast<const char*>(m_name));
    for (const CString* name : {&client.ipName, &client.brName, &client.netName, &client.gwName, &client.dnsName1,
                                &client.dnsName2})
        RenameInParserObjectComment(*name, wasComment, comment);
    SetDhcpClient(client);
}

// Storing a client turns it on, whatever its own flag says, so this method cannot switch one off.
// The flag is set before the comparison; otherwise the same client passed with the flag off would
// look like a change.
void CFWCfgEthernet::SetDhcpClient(const CFWCfgDhcpClient& client)
{
    CFWCfgDhcpClient stored = client;
    stored.enabled = 1;
    if (stored == m_dhcp)
        return;
    m_dhcp = stored;
    SetModified(1);
}

// An object of another class, like a null one, comes out of the cast as null and sets no filter.
// The three setters that follow work the same way.
void CFWCfgEthernet::SetLeaseFilter(CFWCfgItem* object) { m_leaseFilter.SetTarget(dynamic_cast<CFWCfgNetObject*>(object)); }
void CFWCfgEthernet::SetServerFilter(CFWCfgItem* object)
{
    m_serverFilter.SetTarget(dynamic_cast<CFWCfgNetObject*>(object));
}
void CFWCfgEthernet::SetSharedAddress(CFWCfgItem* object) { m_shared.SetTarget(dynamic_cast<CFWCfgNetObject*>(object)); }
void CFWCfgEthernet::SetSlaveAddress(CFWCfgItem* object) { m_slave.SetTarget(dynamic_cast<CFWCfgNetObject*>(object)); }

CString CFWCfgEthernet::GetDescription(int flags) const
{
    // Only flags of 0 are answered; any other value gives an empty text, also for the two built-in
    // names.
    if (flags != 0)
        return CString();
    if (m_name.CompareNoCase("any") == 0)
        return "Any interface";
    if (m_name.CompareNoCase("core") == 0)
        return "Local";
    return HostText(GetAddress());
}

// Checks the name and table, then each address alone, then the rules between fields. The first
// failure ends the run and leaves its message.
bool CFWCfgEthernet::Validate()
{
    if (!ValidateNameAndTable() ||
        !ValidateAddresses({
            {GetAddress(), IDS_CFG_IP_ADDRESS, CFGREF_SINGLE_HOST},
            {GetBroadcast(), IDS_CFG_BROADCAST_ADDRESS, CFGREF_SINGLE_HOST},
            {GetSharedAddress(), IDS_CFG_SHARED_ADDRESS, CFGREF_SINGLE_HOST | CFGREF_OPTIONAL},
            {GetSlaveAddress(), IDS_CFG_SLAVE_ADDRESS, CFGREF_SINGLE_HOST | CFGREF_OPTIONAL},
        }))
        return false;
    CString error;
    auto fail = [&](const CString& text) {
        SetErrorText(text);
        return false;
    };
    if (GetAddress() && GetBroadcast()) {
        IpRange address = GetAddress()->GetRange();
        IpRange broadcast = GetBroadcast()->GetRange();
        if (address.first == broadcast.first && address.last == broadcast.last &&
            !(address.first == 0 && address.last == 0))
            return fail(LoadStringFormat(IDS_CFG_BROADCAST_IS_ADDRESS));
    }
    if (m_dhcp.enabled) {
        // A time of 0 means that none is asked for, so there is nothing to compare with the
        // minimum.
        if (m_dhcp.prefLeaseTime > 0) {
            uint32_t minimum = 1;
            const CFWCfgSetting* setting = nullptr;
            CFWCfg* document = GetDocument();
            if (CFWCfgSect* settings = document ? document->FindSection("SETTINGS") : nullptr)
                setting = dynamic_cast<const CFWCfgSetting*>(settings->FindInSubSects("DHCP_MinimumLeaseTime", false));
            if (setting && !setting->GetValueText().IsEmpty()) {
                unsigned long seconds = std::strtoul(setting->GetValueText(), nullptr, 10);
                // The setting is in seconds and the client's time in minutes. The division rounds
                // down but the result stays at 1 or more: 30 gives 1 and 150 gives 2. A text that
                // is no number reads as 0 and also gives 1. The cap matters where unsigned long is
                // wider than 32 bits.
                minimum = seconds / 60 > 1 ? static_cast<uint32_t>(std::min<unsigned long>(seconds / 60, 0xFFFFFFFFu)) : 1;
            }
            // A dynamic setting switches this test off. Without a setting, or with an empty one,
            // the minimum is one minute, which any time above 0 meets.
            if (m_dhcp.prefLeaseTime < minimum && !(setting && setting->IsDynamic()))
                return fail(LoadStringFormat(IDS_CFG_MINIMUM_LEASE_TIME, minimum));
        }
        // The filters are optional and belong to the client, so they are not checked on an
        // interface without one.
        if (!ValidateObjectRef(GetLeaseFilter(), IDS_CFG_LEASE_FILTER, IDS_CFG_INTERFACE, error, CFGREF_OPTIONAL) ||
            !ValidateObjectRef(GetServerFilter(), IDS_CFG_SERVER_FILTER, IDS_CFG_INTERFACE, error, CFGREF_OPTIONAL))
            return fail(error);
    }
    return true;
}

// ---- the 8.x line ----

CString CFWCfgEthernet::GetDriverText(const CFWCfgEthernetCard& card, bool slave) const
{
    // Leaves the BUILTIN block open. The caller adds the closing brace, and for the slave also the
    // address and the brace of the SLAVE block around it.
    CString text;
    text.Format("BUILTIN {DRIVER \"%s\" TYPE \"%s\" SLOT %u BUS %u ", static_cast<const char*>(card.driver), "PCI",
                card.slot, card.bus);
    // The port is written only for drivers with several ports; for the others slot and bus are
    // enough.
    if (IsMultiPortDriver(card.driver))
        text.AppendFormat(" PORT %u ", card.port);
    // A copy, so that the change to auto below affects this text alone and the card keeps its
    // setting.
    CString duplex = card.duplex;
    // Gigabit copper is always full duplex; the master's line leaves the word out.
    if (!slave && card.media.CompareNoCase("1000baseTx") == 0 && duplex.CompareNoCase("full") == 0)
        duplex = "auto";
    if (!card.media.IsEmpty() && card.media.CompareNoCase("auto") != 0)
        text.AppendFormat(" MEDIA \"%s\" ", static_cast<const char*>(card.media));
    // Auto, empty and unknown words write nothing, which the syntax text gives as the default.
    if (duplex.CompareNoCase("half") == 0)
        text += " HALF_DUPLEX ";
    else if (duplex.CompareNoCase("full") == 0)
        text += " FULL_DUPLEX ";
    // The multicast setting belongs to the interface and not to a card, so both nodes' blocks
    // carry the same word. The value 0 leaves it out.
    if (m_recvMcast != 0)
        text += CString(" RECVMCAST ") + GetRecvMcastText() + " ";
    return text;
}

CString CFWCfgEthernet::GetDhcpText() const
{
    // Used only for an enabled client, which is why YES is a fixed word here.
    CString text = "DHCPCLIENT { ENABLED YES ";
    // A name keyword without its name would take the next keyword as the name when the text
    // is read again: an empty name is left out, which the parser reads as empty.
    auto name = [&text](const char* keyword, const CString& value) {
        if (!value.IsEmpty())
            text.AppendFormat("%s %s ", keyword, static_cast<const char*>(value));
    };
    // The automatic form and the three written names exclude each other, so names still stored in
    // the client do not appear while AUTONAMES is on. The gateway name below follows the same
    // rule.
    if (m_dhcp.autoNames) {
        text += "AUTONAMES TRUE ";
    } else {
        name("IPNAME", m_dhcp.ipName);
        name("BRNAME", m_dhcp.brName);
        name("NETNAME", m_dhcp.netName);
    }
    if (m_dhcp.autoGwName)
        text += "AUTOGWNAME TRUE ";
    else
        name("GWNAME", m_dhcp.gwName);
    if (!m_dhcp.prefIp.IsEmpty())
        text.AppendFormat("PREFIP %s ", static_cast<const char*>(m_dhcp.prefIp));
    // A time of 0 means that the client asks for none, so the keyword is left out with it.
    if (m_dhcp.prefLeaseTime != 0)
        text.AppendFormat("PREFLEASE %u ", m_dhcp.prefLeaseTime);
    text += CString("ALLOW_STAT_ROUTES ") + YesNo(m_dhcp.allowStaticRoutes);
    text += CString("DISALLOW_IP_CONFLICTS ") + YesNo(m_dhcp.disallowIpConflicts);
    text += CString("DISALLOW_NET_CONFLICTS ") + YesNo(m_dhcp.disallowNetConflicts);
    // Unlike the names, the filters are held as references, so their text is made from the object
    // at the time of writing.
    if (GetLeaseFilter())
        text += CString(" LEASEFILTER ") + GetLeaseFilter()->GetDisplayText(false);
    if (GetServerFilter())
        text += CString(" SERVERFILTER ") + GetServerFilter()->GetDisplayText(false);
    if (!m_dhcp.dnsName1.IsEmpty())
        text.AppendFormat(" DNSNAME1 %s ", static_cast<const char*>(m_dhcp.dnsName1));
    if (!m_dhcp.dnsName2.IsEmpty())
        text.AppendFormat(" DNSNAME2 %s ", static_cast<const char*>(m_dhcp.dnsName2));
    return text + " } ";
}

CString CFWCfgEthernet::GetCfgText() const
{
    // The built-in entries have no line in the text, and an empty result stands for that.
    if (!GetDocument() || IsBuiltinName())
        return CString();
    CString pbr = GetPbrText();
    CString mtu = GetMTUText();
    // GetDriverText does not close its block, hence the brace; the null driver has no block and
    // needs none.
    CString driver = IsNullDriver(m_card.driver) ? CString("Null") : GetDriverText(m_card, false) + "}";
    CString address = HostText(GetAddress());
    CString broadcast = HostText(GetBroadcast());
    CString line;
    // A DHCP client's line has no SLAVE, NOCHB or SHARED part, even with HA, so it is finished
    // here.
    if (m_dhcp.enabled) {
        line.Format("%s %s %s %s  %s  %s  %s  ", static_cast<const char*>(m_name), static_cast<const char*>(pbr),
                    static_cast<const char*>(mtu), static_cast<const char*>(GetDhcpText()),
                    static_cast<const char*>(driver), static_cast<const char*>(address),
                    static_cast<const char*>(broadcast));
        return line + "\r\n";
    }
    // Without HA these stay empty, and the common format below then leaves only blanks in their
    // places.
    CString slave, noHeartbeat, shared;
    if (HasHA()) {
        CString slaveAddress = GetSlaveAddress() ? HostText(GetSlaveAddress()) : CString("127.0.0.1");
        // The null form has one block and one closing brace. In the other form the brace after the
        // driver text closes BUILTIN, and the one after the address closes SLAVE.
        if (IsNullDriver(m_slaveCard.driver))
            slave.Format("SLAVE { Null %s } ", static_cast<const char*>(slaveAddress));
        else
            slave = CString("SLAVE { ") + GetDriverText(m_slaveCard, true) + "} " + slaveAddress + "}";
        if (m_noHeartbeat)
            noHeartbeat = "NOCHB";
        if (GetSharedAddress())
            shared.Format("SHARED {ip %s }", static_cast<const char*>(HostText(GetSharedAddress())));
    }
    // The HA parts stand between the address and the broadcast address, so the broadcast comes
    // last on the line.
    line.Format("%s %s %s %s  %s  %s %s %s  %s  ", static_cast<const char*>(m_name), static_cast<const char*>(pbr),
                static_cast<const char*>(mtu), static_cast<const char*>(driver), static_cast<const char*>(address),
                static_cast<const char*>(slave), static_cast<const char*>(noHeartbeat),
                static_cast<const char*>(shared), static_cast<const char*>(broadcast));
    return line + "\r\n";
}

// ---- the 9.x elements ----

namespace {

// The schema's maxima of the Ethernet interface (MTU in bytes, the preferred lease in minutes).
constexpr int32_t kXmlMaxMTU = 65535;
// 1440 minutes are one day. Validate tests only the lower limit of the lease time, so this upper
// one comes into play in the XML alone.
constexpr int32_t kXmlMaxPreferredLease = 1440;

void AppendPciAttributes(CString& xml, const CFWCfgEthernetCard& card)
{
    AppendXmlIntAttr(xml, "PCIBus", card.bus);
    AppendXmlIntAttr(xml, "PCISlot", card.slot);
    AppendXmlIntAttr(xml, "PCIPort", card.port);
}

}  // namespace

// Writes the card as an element of its own, which the interface element then refers to by the same
// name. A value the 9.x tables lack is replaced by a default and reported, so the element is
// complete in either case.
void CFWCfgEthernet::AppendDeviceXml(CString& xml, int flags)
{
    xml += "<EthernetDevice ";
    if (!m_name.IsEmpty())
        AppendXmlAttr(xml, "Name", m_name);
    // The second node's card is used only when the document has HA and the slave's configuration
    // is being written; in each other case it is the entry's own card.
    const CFWCfgEthernetCard& card = HasHA() && (flags & CFGWRITE_CLUSTER_SLAVE) ? m_slaveCard : m_card;
    CString driver = Trimmed(card.driver);
    // Gathered while the element is written and turned into messages after it is closed. One card
    // can set more than one of them.
    bool badDriver = false, badMedia = false, badDuplex = false;
    // A null driver is a valid choice, so unlike an unknown one it gives no message. Media, duplex
    // and multicast are not written for it, but the PCI position is.
    if (IsNullDriver(driver)) {
        AppendXmlAttr(xml, "EthernetDriver", "NullEthernetDriver");
        AppendPciAttributes(xml, card);
    } else {
        const char* xmlClass = nullptr;
        for (const DriverClass& row : kDriverClasses) {
            if (driver.CompareNoCase(row.driver) == 0) {
                xmlClass = row.xmlClass;
                break;
            }
        }
        badDriver = xmlClass == nullptr;
        AppendXmlAttr(xml, "EthernetDriver", xmlClass ? xmlClass : "NullEthernetDriver");
        AppendPciAttributes(xml, card);
        const char* media = LookUp(kMedia, Trimmed(card.media));
        badMedia = media == nullptr;
        AppendXmlAttr(xml, "Media", media ? media : "Auto");
        const char* duplex = LookUp(kDuplex, Trimmed(card.duplex));
        badDuplex = duplex == nullptr;
        AppendXmlAttr(xml, "Duplex", duplex ? duplex : "Auto");
        // 0 leaves the attribute out, 2 gives On and any other value gives Off.
        if (m_recvMcast != 0)
            AppendXmlAttr(xml, "ReceiveMulticastTraffic", m_recvMcast == 2 ? "On" : "Off");
    }
    if (IsDisabled())
        xml += " disabled=\"1\" ";
    xml += "/>\r\n";
    if (badDriver)
        AddCfgItemMessage(CFGMSG_ERROR, this, "Unsupported Ethernet Driver, defaulting to NullEthernetDriver");
    if (badMedia)
        AddCfgItemMessage(CFGMSG_ERROR, this, "Unsupported Media, defaulting to auto");
    if (badDuplex)
        AddCfgItemMessage(CFGMSG_ERROR, this, "Unsupported Duplex, defaulting to auto");
    if (badDriver || badMedia || badDuplex)
        xml += "\r\n";
}

// Writes the device element first, then the interface element that names it. The meaning of the
// address attributes depends on HA, and the network comes either from the client's named object or
// from the address and broadcast.
void CFWCfgEthernet::AppendXml(CString& xml, int flags)
{
    CFWCfg* document = GetDocument();
    if (!document || IsBuiltinName())
        return;
    AppendDeviceXml(xml, flags);
    xml += "  <Ethernet ";
    if (!m_name.IsEmpty())
        AppendXmlAttr(xml, "Name", m_name);
    AppendXmlRoutingTable(xml, m_routingTable);
    // The text decides whether there is an MTU to write, while the number itself is what goes into
    // the attribute, held to the schema's maximum.
    if (!GetMTUText().IsEmpty())
        AppendXmlLimitAttr(xml, "MTU", m_mtu, this, kXmlMaxMTU);
    if (m_dhcp.enabled) {
        AppendXmlAttr(xml, "DHCPEnabled", "True");
        if (!m_dhcp.prefIp.IsEmpty())
            AppendXmlAttr(xml, "DHCPPreferedIP", m_dhcp.prefIp);
        if (m_dhcp.prefLeaseTime != 0)
            AppendXmlLimitAttr(xml, "DHCPPreferedLeaseTime", m_dhcp.prefLeaseTime, this, kXmlMaxPreferredLease);
        AppendXmlAttr(xml, "DHCPAllowStaticRoutes", TrueFalse(m_dhcp.allowStaticRoutes));
        AppendXmlAttr(xml, "DHCPDisallowIPConflicts", TrueFalse(m_dhcp.disallowIpConflicts));
        AppendXmlAttr(xml, "DHCPDisallowNetConflicts", TrueFalse(m_dhcp.disallowNetConflicts));
        if (GetLeaseFilter())
            AppendXmlNetObjectAttr(xml, "DHCPLeaseFilter", GetLeaseFilter(), false, document, true);
        if (GetServerFilter())
            AppendXmlNetObjectAttr(xml, "DHCPServerFilter", GetServerFilter(), false, document, true);
        // An empty name would be a reference to nothing, which disables the interface in 9.x.
        if (!m_dhcp.autoGwName && !m_dhcp.gwName.IsEmpty())
            AppendXmlAttr(xml, "DefaultGateway", XmlNameOfNamedObject(m_dhcp.gwName));
        // The DNS names follow the same rule as the gateway: an empty one leaves its attribute
        // out.
        if (!m_dhcp.dnsName1.IsEmpty())
            AppendXmlAttr(xml, "DHCPDNS1", XmlNameOfNamedObject(m_dhcp.dnsName1));
        if (!m_dhcp.dnsName2.IsEmpty())
            AppendXmlAttr(xml, "DHCPDNS2", XmlNameOfNamedObject(m_dhcp.dnsName2));
    }
    if (HasHA()) {
        // The suffix tells the nodes apart: 0 for the master and 1 for the slave. Without either
        // flag the plain attribute is used, and if both were set the master would win.
        const char* device = (flags & CFGWRITE_CLUSTER_MASTER)  ? "EthernetDevice.0"
                             : (flags & CFGWRITE_CLUSTER_SLAVE) ? "EthernetDevice.1"
                                                                : "EthernetDevice";
        AppendXmlAttr(xml, device, m_name);
        // With HA the two nodes' own addresses go together into PrivateIP, and IP is left to the
        // shared address. Without HA the interface's own address is the IP.
        AppendXmlAttr(xml, "PrivateIP",
                         AddAutoHAAddress(HostText(GetAddress()), HostText(GetSlaveAddress()), document, flags));
        if (GetSharedAddress())
            AppendXmlNetObjectAttr(xml, "IP", GetSharedAddress(), true, document, true);
        if (m_noHeartbeat)
            AppendXmlAttr(xml, "NOCHB", "True");
    } else {
        AppendXmlAttr(xml, "EthernetDevice", m_name);
        if (GetAddress())
            AppendXmlNetObjectAttr(xml, "IP", GetAddress(), true, document, true);
    }
    // The client's network object is used only if its name was given outright. With AUTONAMES, or
    // with no name, the network is worked out from the address and broadcast like that of a static
    // interface.
    if (m_dhcp.enabled && !m_dhcp.autoNames && !m_dhcp.netName.IsEmpty()) {
        AppendXmlAttr(xml, "Network", XmlNameOfNamedObject(m_dhcp.netName));
        // The element gets no attribute for the broadcast address, so its name is passed on in a
        // message. The other branch does the same with the address text.
        if (!m_dhcp.brName.IsEmpty())
            AddCfgItemMessage(CFGMSG_INFO, this, m_dhcp.brName);
    } else {
        // The network can be computed only from both values. If one is missing, all-nets fills the
        // attribute and a warning tells of it.
        if (GetAddress() && GetBroadcast()) {
            AppendXmlAttr(xml, "Network", AddAutoNetwork(this, GetAddress(), GetBroadcast()));
        } else {
            AppendXmlAttr(xml, "Network", "all-nets");
            AddCfgItemMessage(CFGMSG_WARNING, this,
                              "Impossible to calculate the Network, since broadcast address is invalid. Network is "
                              "set to \"all-nets\" (0.0.0.0/0)");
        }
        if (GetBroadcast())
            AddCfgItemMessage(CFGMSG_INFO, this, HostText(GetBroadcast()));
    }
    // The three are written as False for each interface, so that none of them is left to a default
    // on the reading side.
    AppendXmlAttr(xml, "AutoSwitchRoute", "False");
    AppendXmlAttr(xml, "AutoInterfaceNetworkRoute", "False");
    AppendXmlAttr(xml, "AutoDefaultGatewayRoute", "False");
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    xml += "/>\r\n";
}

// ---- the section ----

CFWCfgIfacesSect::CFWCfgIfacesSect(CFWCfg* document) : CFWCfgIfaceSectBase(document)
{
    SetName("IFACES");
    SetDescription(kDescription);
    // Made before any row is read, so both entries exist even in an empty configuration. A virtual
    // call in a constructor reaches this class's own CreateItem and not an override further down.
    for (const char* name : {"any", "core"}) {
        CFWCfgItem* entry = CreateItem();
        if (!entry)
            continue;
        entry->SetName(name);
        // No row of the text stands behind these two, so the marks are set here by hand.
        entry->SetAutoCreated(1);
        entry->SetPresent(1);
    }
}

CFWCfgItem* CFWCfgIfacesSect::CreateItem() { return new CFWCfgEthernet(this); }

// Works out the kind of each interface record once, in the parser's order, so that position i in
// the list belongs to record i.
void CFWCfgIfacesSect::ReadRecordKinds()
{
    m_recordKinds.clear();
    m_recordKindsKnown = false;
    const uint32_t count = Cfg_GetIfaceCount();
    std::vector<int8_t> kinds(count);
    for (uint32_t i = 0; i < count; ++i) {
        CfgOrigin origin{};
        CfgIfaceRec record{};
        if (!Cfg_GetIface(&origin, &record, i))
            return;  // the sections read every record and fail where they did
        // -1 marks the parser's own core interface in place of a section kind. Kinds are kept in
        // one signed byte, so their values have to stay below 128.
        kinds[i] = IsParserCoreIface(origin, record) ? int8_t(-1) : static_cast<int8_t>(GetIfaceSectKind(record));
    }
    // The list is taken over only when complete. After a failed read the method has returned
    // already, with an empty list and the flag still false.
    m_recordKinds = std::move(kinds);
    m_recordKindsKnown = true;
}

int CFWCfgIfacesSect::Link()
{
    // The parser's list is gone after the load.
    m_recordKinds.clear();
    // List and flag are reset together, before the base class links, so that kinds from this load
    // cannot be taken for those of another.
    m_recordKindsKnown = false;
    return CFWCfgIfaceSectBase::Link();
}

bool CFWCfgIfacesSect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    // Has to come before the rows are loaded, since GetRecordKinds hands its result to
    // LoadIfaceRows.
    ReadRecordKinds();
    bool ha = document->HasCapability("HA") != 0;
    // Fills one entry from its record. The entry must have its name by then, because the comment
    // for the lease's objects is built from it.
    auto load = [&](CFWCfgItem* item, const CfgOrigin& origin, const CfgIfaceRec& record, uint32_t) {
        auto* entry = static_cast<CFWCfgEthernet*>(item);
        const CfgIfaceKindRec& kind = record.kind;
        entry->SetCard(FieldText(kind.kindName), FieldText(kind.duplex), FieldText(kind.media), kind.slot,
                       kind.bus, kind.port);
        // Without HA the record's slave and shared fields are not read, and the entry keeps its
        // initial values for them.
        if (ha) {
            entry->SetSlaveAddress(document->ResolveAddress(FieldText(record.slaveIp)));
            entry->SetSharedAddress(document->ResolveAddress(FieldText(record.sharedIp)));
            const CfgIfaceKindRec& slave = record.slaveKind;
            entry->SetSlaveCard(FieldText(slave.kindName), FieldText(slave.duplex), FieldText(slave.media),
                                slave.slot, slave.bus, slave.port);
            // The lowest bit of the record's flags becomes the setting that is written as NOCHB.
            entry->SetNoHeartbeat(record.flags & 1);
        }
        entry->SetRecvMcast(kind.recvMcast);
        const CfgDhcpClientRec& dhcp = record.dhcpClient;
        // The test has to stand before SetDhcpClient, which turns the client on no matter what the
        // record says.
        if (dhcp.enabled) {
            CString autoComment = LoadStringFormat(IDS_CFG_DHCP_AUTOCREATED, static_cast<const char*>(entry->GetName()));
            CFWCfgDhcpClient client = CFWCfgDhcpClient::FromRecord(dhcp);
            entry->SetDhcpClient(client);
            // Until a lease fills them, these objects stand at 0.0.0.0. The network object gets 0
            // to 0xFFFFFFFF instead, which covers each IPv4 address.
            for (const CString* name : {&client.ipName, &client.brName, &client.gwName, &client.dnsName1, &client.dnsName2})
                ClaimParserObject(document, *name, 0, 0, autoComment);
            ClaimParserObject(document, client.netName, 0, 0xFFFFFFFFu, autoComment);
            // The filter texts are read here and not kept.
            int status = 1;
            CFWCfgItem* filter = document->FindNetObject(dhcp.leaseFilter, &status);
            // The status counts only if the row gave a filter text, so a client without a filter
            // is not listed as an unconverted line.
            if (dhcp.leaseFilter && status == 2)
                document->AddUnconvertedLine(static_cast<uint32_t>(origin.line));
            entry->SetLeaseFilter(filter);
            // Set back before the second lookup; a 2 left over from the lease filter could
            // otherwise be reported again for the server filter.
            status = 1;
            filter = document->FindNetObject(dhcp.serverFilter, &status);
            if (dhcp.serverFilter && status == 2)
                document->AddUnconvertedLine(static_cast<uint32_t>(origin.line));
            entry->SetServerFilter(filter);
        }
        entry->LoadAddressFields(record);
        return true;
    };
    // Only records of the Ifaces kind are asked for here, which is what makes the plain cast to
    // CFWCfgEthernet in the loader hold.
    return LoadIfaceRows(GetRecordKinds(), CfgIfaceSectKind::Ifaces, load);
}
