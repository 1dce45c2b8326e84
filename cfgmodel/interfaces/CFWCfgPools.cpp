/*
 * Turns parser rows for IP pools and NAT pools into entries that check themselves and write
 * themselves out as a configuration line or an XML element. Each section's Parse makes an entry
 * through CreateItem and fills it through setters, returning it to the row loader. An IP pool's
 * interfaces and routing table stay behind as names in m_pending until Link looks them up, so
 * those references are empty between the two calls. A NAT pool looks up its IP pool inside Parse,
 * which therefore depends on the IPPOOL entries being in place by then. Validate leaves its
 * finding in the entry's error text, empty after a pass.
 */
#include "cfgmodel/interfaces/CFWCfgPools.h"

#include <cstring>
#include <string>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/core/CfgRefChecks.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgPartMadeOnUse.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/interfaces/CFWCfgIfaceGroup.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgparser/CfgAccessors.h"
#include "foundation/IpAddress.h"

namespace {

// Help text that the section constructor hands to SetDescription. The option keywords are the same
// ones CFWCfgIPPool::GetCfgText writes, so an option added or renamed there has to be changed here
// too.
const char kIPPoolDescription[] =
    "################### IPPOOL - setup static or dhcp ippools\r\n"
    "#Syntax:\r\n"
    "# NAME <name> DHCP { <options> }\r\n"
    "#\r\n"
    "# DHCP options:\r\n"
    "#   SERVERIP <ipaddr> - IP address of the DHCP Server (if known).\r\n"
    "#                       Mutually exclusive with the \"IFACE\" configuration directive.\r\n"
    "#   IFACE <iface>     - Interface for which to reach the DHCP Server.\r\n"
    "#                       Mutually exclusive with the \"SERVERIP\" configuration directive.\r\n"
    "#   PBRTABLE <rtable>\r\n"
    "#   SENDERIP <ip>\r\n"
    "#   RECVIF <iface>\r\n"
    "#   PREFETCH <num>    - Number of leases to keep prefetched.\r\n"
    "#   MAXFREE <num>\r\n"
    "#   MAXCLIENTS <num>\r\n"
    "#   IPFILTER <netobject>\r\n"
    "#   SERVERFILTER <netobject>\r\n"
    "#   MACRANGE <macaddresses>\r\n"
    "#\r\n";

// Help text for the NAT pool section. The grammar shown is the one CFWCfgNATPool::GetCfgText
// writes, including EXPIRE and MAXSTATES being tied to the STATEFUL type.
const char kNATPoolDescription[] =
    "################### NATPOOL - setup static or dynamic(ippool) natpool \r\n"
    "#Syntax:\r\n"
    "# NAME <name> IPRANGE|IPPOOL {<ippoolparams>} TYPE <STATEFUL|STATELESS|FIXED> [PROXYARP <iface>]\r\n"
    "#       [EXPIRE <num>] [MAXSTATES <num>]\r\n"
    "#\r\n"
    "# IPPOOL params (only if keyword IPPOOL):\r\n"
    "#   NAME <name>    - Name of the associated IPPool.\r\n"
    "#   NUM <num>      - Number of IPs to fetch from the IPPool.\r\n"
    "#\r\n"
    "# TYPE <type>      - STATEFUL  The first connection from a host is translated to the least used IP\r\n"
    "#                              Subsequent connections from a host are translated using the same IP\r\n"
    "#                  - STATELESS A new connection will always be translated to the least used IP\r\n"
    "#                  - FIXED     All connections from a host are always mapped to the same IP\r\n"
    "# PROXYARP <iface> - The NATPool will automatically answer to ARP requests on the specified\r\n"
    "#                    interfaces for the IPs in the NATPool\r\n"
    "# EXPIRE <num>     - The number of seconds the host to translation-IP mapping will remain if no \r\n"
    "#                    connections are present (applies to STATEFUL only)\r\n"
    "# MAXSTATES <num>  - The maximum number of concurrent host to translation-IP states (applies to STATEFUL only)\r\n"
    "#\r\n";

// Bits of CFWCfgNATPool::m_flags. Parse copies the record's flags unchanged, so the values must
// agree with the parser's. Both writers test FIXED first, then STATELESS, and name the type
// stateful when neither is set. For example, 0x84 is a stateless pool fed from an IP pool.
constexpr uint16_t kNatFixed = 0x02;
constexpr uint16_t kNatStateless = 0x04;
constexpr uint16_t kNatStateful = 0x08;
constexpr uint16_t kNatFromIPPool = 0x80;

// Maps a null pointer to an empty string, so later code can test IsEmpty alone.
CString Text(const char* text) { return CString(text ? text : ""); }

}  // namespace

// ---- IP pools ----

CFWCfgIPPool::CFWCfgIPPool(CFWCfgSect* section) : CFWCfgItem(section), m_server(this), m_iface(this), m_routingTable(this)
{
}

// Gives the rarely used holders, making them on the first call with this pool as their owner.
// Since the call itself creates the part, the setters first check that there is something to store
// or an existing part to change.
CFWCfgIPPool::Uncommon& CFWCfgIPPool::UncommonParts()
{
    return CfgPartMadeOnUse(m_uncommon, this);
}

// Shared by the three setters for the server filter, sender and address filter; the member pointer
// says which holder is meant.
void CFWCfgIPPool::SetUncommonAddress(CFWCfgNetObjectRef Uncommon::*holder, CFWCfgItem* object)
{
    // An object that is not a CFWCfgNetObject becomes null here and so acts like a request to
    // clear the holder.
    auto* address = dynamic_cast<CFWCfgNetObject*>(object);
    // Null with no part made is a no-op, because an unmade holder already reads as null through
    // UncommonAddress. Null with the part present must go through, or the old target would stay.
    if (address || m_uncommon)
        (UncommonParts().*holder).SetTarget(address);
}

void CFWCfgIPPool::SetRecvIface(CFWCfgObject* iface)
{
    // Same rule as in SetUncommonAddress: clearing does not create the part, but does reach a
    // holder that exists.
    if (iface || m_uncommon)
        UncommonParts().recvIface.SetTarget(iface);
}

CFWCfgSect* CFWCfgIPPool::GetRoutingTable() const
{
    // The qualified call picks the base class getter, whose result still has to be cast. The
    // static cast holds because SetRoutingTable, which fills this holder, accepts nothing but a
    // CFWCfgSect.
    return static_cast<CFWCfgSect*>(m_routingTable.CFWCfgRef::GetTarget());
}

// Stores a parsed MAC address, or six zero bytes when the text gives none. The result tells the
// two apart: a text that parses to six zero bytes stores the same value as a failure but returns
// 1.
int CFWCfgIPPool::SetMac(std::array<uint8_t, 6>& field, const char* text)
{
    // Parsing goes into a local array, so the field does not see a half-parsed address.
    std::array<uint8_t, 6> mac{};
    // The order of the tests keeps a null or empty text from reaching Mac_Parse.
    int ok = text && *text && Mac_Parse(mac.data(), text, nullptr);
    // Wipes whatever a failed parse may have left in the array.
    if (!ok)
        mac.fill(0);
    // An unchanged address does not mark the entry as modified.
    if (mac != field) {
        field = mac;
        SetModified(1);
    }
    return ok ? 1 : 0;
}

int CFWCfgIPPool::SetMacRangeStart(const char* text) { return SetMac(m_macStart, text); }
int CFWCfgIPPool::SetMacRangeEnd(const char* text) { return SetMac(m_macEnd, text); }
CString CFWCfgIPPool::GetMacRangeStartText() const { return Mac_ToTextTemp(m_macStart.data()); }
CString CFWCfgIPPool::GetMacRangeEndText() const { return Mac_ToTextTemp(m_macEnd.data()); }

// All zeros at both ends stands for no range. One non-zero end is enough to count as a range: with
// only the end set, the range starts at the zero address, and with only the start set, Validate
// rejects it because the start is above the end.
bool CFWCfgIPPool::HasMacRange() const
{
    std::array<uint8_t, 6> zero{};
    return m_macStart != zero || m_macEnd != zero;
}

// The three values share one type, so a swapped argument compiles without complaint; the order is
// maximum free, prefetch, maximum clients. GetCfgText leaves out a counter that is 0.
void CFWCfgIPPool::SetCounters(uint32_t maxFree, uint32_t prefetch, uint32_t maxClients)
{
    SetDword(m_maxFree, maxFree);
    SetDword(m_prefetch, prefetch);
    SetDword(m_maxClients, maxClients);
}

// Runs the checks in order and stops at the first failure, so the error text describes one problem
// even when there are several.
bool CFWCfgIPPool::Validate()
{
    // Clears the message of an earlier run, which would otherwise outlive a pass.
    SetErrorText(CString());
    CString error;
    // Stores the message and yields false, letting each check below end in a single return.
    auto fail = [&](const CString& text) {
        SetErrorText(text);
        return false;
    };
    if (!ValidateNameAndUniqueness(this, m_name, IDS_CFG_IP_POOL, error))
        return fail(error);
    // The flag decides which of interface and server address is required. The other one is not
    // examined, even when it is set, and GetCfgText ignores it in the same way.
    if (m_serverOnIface) {
        if (!GetIface())
            return fail(LoadStringFormat(IDS_CFG_REF_MISSING, static_cast<const char*>(LoadStringFormat(IDS_CFG_INTERFACE)),
                                         static_cast<const char*>(LoadStringFormat(IDS_CFG_IP_POOL))));
    } else if (!ValidateObjectRef(m_server.GetTarget(), IDS_CFG_IP_ADDRESS, IDS_CFG_IP_POOL, error, 0)) {
        return fail(error);
    }
    // A missing sender passes, but one that is set has to be a single host. The server check above
    // uses neither of these flags.
    if (!ValidateObjectRef(UncommonAddress(&Uncommon::sender), IDS_CFG_IP_ADDRESS, IDS_CFG_IP_POOL, error,
                           CFGREF_OPTIONAL | CFGREF_SINGLE_HOST))
        return fail(error);
    // The first differing byte decides; equal ends pass.
    if (m_macStart > m_macEnd)
        return fail(LoadStringFormat(IDS_CFG_MAC_RANGE_ORDER));
    return true;
}

// Builds one line from pieces that each end in a space, so an option can be left out without
// upsetting its neighbours. A pool "lan" on interface "if1" with a prefetch of 4 becomes "NAME lan
// DHCP { IFACE if1 PREFETCH 4  } ", with two spaces before the brace since the closing piece
// starts with one.
CString CFWCfgIPPool::GetCfgText() const
{
    CString line;
    line.Format("NAME %s DHCP { ", static_cast<const char*>(m_name));
    // IFACE and SERVERIP exclude each other, so the flag selects one branch. Without a target the
    // keyword is dropped as well, because a keyword with no value would take the next word as its
    // value.
    if (m_serverOnIface) {
        if (GetIface())
            line += CString("IFACE ") + GetIface()->GetName() + " ";
    } else if (m_server.GetTarget()) {
        line += CString("SERVERIP ") + m_server.GetTarget()->GetDisplayText(false) + " ";
    }
    if (CFWCfgNetObject* filter = UncommonAddress(&Uncommon::serverFilter))
        line += CString("SERVERFILTER ") + filter->GetDisplayText(false) + " ";
    // The sender is asked for its text with true, the server and filters with false. It is also
    // the address Validate restricts to a single host, and AppendXml makes the same distinction.
    if (CFWCfgNetObject* sender = UncommonAddress(&Uncommon::sender))
        line += CString("SENDERIP ") + sender->GetDisplayText(true) + " ";
    if (GetRoutingTable())
        line += CString("PBRTABLE ") + GetRoutingTable()->GetSubSectName() + " ";
    if (GetRecvIface())
        line += CString("RECVIF ") + GetRecvIface()->GetName() + " ";
    if (HasMacRange()) {
        // Equal ends are written as one address, differing ends as start, dash, end.
        if (m_macStart == m_macEnd)
            line += CString("MACRANGE ") + GetMacRangeStartText() + " ";
        else
            line += CString("MACRANGE ") + GetMacRangeStartText() + "-" + GetMacRangeEndText() + " ";
    }
    if (CFWCfgNetObject* filter = UncommonAddress(&Uncommon::addressFilter))
        line += CString("IPFILTER ") + filter->GetDisplayText(false) + " ";
    // Unsigned, as the parser reads them.
    if (m_maxFree)
        line.AppendFormat("MAXFREE %lu ", static_cast<unsigned long>(m_maxFree));
    if (m_prefetch)
        line.AppendFormat("PREFETCH %lu ", static_cast<unsigned long>(m_prefetch));
    if (m_maxClients)
        line.AppendFormat("MAXCLIENTS %lu ", static_cast<unsigned long>(m_maxClients));
    return line + " } \r\n";
}

// Writes the same settings as GetCfgText in XML form. Two things differ: the server type is stated
// even when its target is missing, and the counters are handed over even when they are 0.
void CFWCfgIPPool::AppendXml(CString& out, int)
{
    // Put together on its own; the section's text takes it at once.
    XmlElementText element;
    // A reference into the element's own buffer, so element has to outlive each use of it.
    std::string& xml = element.Text();
    CFWCfg* document = GetDocument();
    xml += "<IPPool ";
    if (!m_name.IsEmpty())
        AppendXmlAttr(xml, "Name", m_name);
    if (m_serverOnIface) {
        AppendXmlAttr(xml, "DHCPServerType", "Interface");
        if (GetIface())
            AppendXmlAttr(xml, "Interface", GetIface()->GetName());
    } else {
        AppendXmlAttr(xml, "DHCPServerType", "ServerIP");
        if (m_server.GetTarget())
            AppendXmlNetObjectAttr(xml, "ServerIP", m_server.GetTarget(), false, document, false);
    }
    if (CFWCfgNetObject* filter = UncommonAddress(&Uncommon::serverFilter))
        AppendXmlNetObjectAttr(xml, "ServerFilter", filter, false, document, true);
    if (CFWCfgNetObject* filter = UncommonAddress(&Uncommon::addressFilter))
        AppendXmlNetObjectAttr(xml, "IPFilter", filter, false, document, true);
    if (GetRoutingTable())
        AppendXmlAttr(xml, "RoutingTable", GetRoutingTable()->GetSubSectName());
    if (GetRecvIface())
        AppendXmlAttr(xml, "ReceiveInterface", GetRecvIface()->GetName());
    AppendXmlLimitAttr(xml, "PrefetchLeases", m_prefetch, this);
    AppendXmlLimitAttr(xml, "MaxFree", m_maxFree, this);
    AppendXmlLimitAttr(xml, "MaxClients", m_maxClients, this);
    // Both ends are written here even when they are equal, unlike the single address in the text
    // form.
    if (HasMacRange()) {
        AppendXmlAttr(xml, "MacRangeStart", GetMacRangeStartText());
        AppendXmlAttr(xml, "MacRangeEnd", GetMacRangeEndText());
    }
    if (CFWCfgNetObject* sender = UncommonAddress(&Uncommon::sender))
        AppendXmlNetObjectAttr(xml, "SenderIP", sender, true, document, true);
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    // Adds to the still open tag, so it must come before the closing "/>".
    AppendXmlEntryState(xml, this);
    xml += "/>\r\n";
    // The caller's string is untouched until this call; leaving it out would lose the whole
    // element.
    element.Flush(out);
}

CFWCfgIPPoolSect::CFWCfgIPPoolSect(CFWCfg* document) : CFWCfgSect(document, nullptr)
{
    // CFWCfgNATPoolSect::Parse finds this section by exactly this name.
    SetName("IPPOOL");
    SetDescription(kIPPoolDescription);
}

// Parse casts the result to CFWCfgIPPool without a check, so the type made here and the cast there
// have to change together.
CFWCfgItem* CFWCfgIPPoolSect::CreateItem() { return new CFWCfgIPPool(this); }
bool CFWCfgIPPoolSect::HasContent() { return GetDocument() && HasUsedObjects(true, GetDocument()); }

bool CFWCfgIPPoolSect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    // The list holds plain pointers to pools. Entries left from an earlier Parse without a Link
    // must go, or Link would work on pools of the previous load.
    m_pending.clear();
    // The callback turns one row into one entry. What it captures is used during this call alone;
    // anything needed later is copied into m_pending.
    return LoadParserRows(*this, Cfg_GetIpPoolCount, Cfg_GetIpPool, [&](const CfgOrigin& origin, const CfgIpPoolRec& record) -> CFWCfgItem* {
        auto* pool = static_cast<CFWCfgIPPool*>(CreateItem());
        if (!pool)
            return nullptr;
        pool->SetDisabled(origin.disabled);
        pool->SetName(FieldText(record.name));
        // Whether the row names an interface decides the mode that Validate and both writers
        // follow.
        pool->SetServerOnIface(record.hasIface);
        pool->SetServerFilter(document->FindNetObjectMarking(record.serverFilter, origin.line));
        pool->SetServer(document->FindNetObjectMarking(record.server, origin.line));
        // The sender is resolved from its text by ResolveAddress, whereas the server and the
        // filters are looked up as net objects with the row's line passed along.
        pool->SetSender(document->ResolveAddress(FieldText(record.senderIp)));
        pool->SetMacRangeStart(FieldText(record.macLow));
        pool->SetMacRangeEnd(FieldText(record.macHigh));
        pool->SetAddressFilter(document->FindNetObjectMarking(record.ipFilter, origin.line));
        pool->SetCounters(record.maxFree, record.prefetch, record.maxClients);
        // Interfaces, groups and routing tables may belong to sections parsed later.
        Pending pending{pool, origin.line, FieldText(record.iface), FieldText(record.recvIface),
                        Text(record.routingTable)};
        // A pool that names none of the three is not queued, as its references are already empty.
        // A queued pool must stay alive until Link has run, since the pointer is not owned here.
        if (!pending.iface.IsEmpty() || !pending.recvIface.IsEmpty() || !pending.routingTable.IsEmpty())
            m_pending.push_back(pending);
        return pool;
    });
}

// Second half of loading: turns the names kept by Parse into references. It has to run after the
// sections holding interfaces, groups and routing tables are parsed, or their names count as
// missed. The result is 0 whatever is found.
int CFWCfgIPPoolSect::Link()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return 0;
    for (const Pending& pending : m_pending) {
        bool missed = false;
        // An empty name gives null without counting as missed, so a pool that names just a routing
        // table is not reported for its interfaces.
        auto resolve = [&](const CString& name) -> CFWCfgObject* {
            if (name.IsEmpty())
                return nullptr;
            CFWCfgObject* found = document->FindInterfaceOrGroup(name);
            // Accumulates instead of assigning, so a later hit cannot cancel an earlier miss.
            missed = missed || !found;
            return found;
        };
        pending.pool->SetIface(resolve(pending.iface));
        pending.pool->SetRecvIface(resolve(pending.recvIface));
        if (!pending.routingTable.IsEmpty()) {
            CFWCfgSect* table = document->FindPbrTable(pending.routingTable);
            missed = missed || !table;
            pending.pool->SetRoutingTable(table);
        }
        // One report per pool: a line with two unknown names is still added once. The names that
        // were found remain set.
        if (missed)
            document->AddUnconvertedLine(static_cast<uint32_t>(pending.line));
    }
    // Drops the pointers once used, so a second call without a new Parse does nothing.
    m_pending.clear();
    return 0;
}

// ---- NAT pools ----

CFWCfgNATPool::CFWCfgNATPool(CFWCfgSect* section)
    : CFWCfgItem(section), m_ipPool(this), m_range(this), m_proxyArp(this, 0)
{
}

// An item of another type is stored as null, the same as no pool.
void CFWCfgNATPool::SetIPPool(CFWCfgItem* pool) { m_ipPool.SetTarget(dynamic_cast<CFWCfgIPPool*>(pool)); }
CFWCfgItem* CFWCfgNATPool::GetIPPool() const { return dynamic_cast<CFWCfgItem*>(m_ipPool.CFWCfgRef::GetTarget()); }

// Reads the list into m_proxyArp and keeps the part of the text that the list alone cannot
// express. The document is reached through the section, so an entry without one returns 0 and
// changes nothing.
int CFWCfgNATPool::SetProxyARPInterfaces(const char* text)
{
    CFWCfg* document = GetSection() ? GetSection()->GetDocument() : nullptr;
    if (!text || !document)
        return 0;
    CString kept;
    // A result of 1 switches the all-interfaces flag on and -1 leaves it as it was; other values
    // switch it off. With -2 the flag goes off and the method returns -1, which Parse answers by
    // reporting the row.
    const int all = ReadProxyArpList(document, text, m_proxyArp, kept);
    if (all != -1)
        SetProxyARPAll(all == 1);
    // Runs even when kept is empty, so text from an earlier list does not linger beside the new
    // one.
    SetString(m_proxyArpText, kept);
    return all == -2 ? -1 : 1;
}

// Hands over the list and the kept text together, because both can describe the same interfaces
// and have to agree after a rename.
void CFWCfgNATPool::RenameIfaceInKeptText(const CString& oldName, const CString& newName, bool refit)
{
    RenameInProxyArpList(this, m_proxyArp, m_proxyArpText, oldName, newName, refit);
}

// Adds a pointer to the member itself, not a copy, so the caller must not use it beyond the life
// of this pool.
void CFWCfgNATPool::ListKeptIfaceTexts(std::vector<const CString*>& texts) const
{
    if (!m_proxyArpText.IsEmpty())
        texts.push_back(&m_proxyArpText);
}

bool CFWCfgNATPool::Validate()
{
    SetErrorText(CString());
    CString error;
    // The check works on a copy, which leaves m_name as it is whatever ValidateObjectName does
    // with its argument.
    CString name = m_name;
    if (!ValidateObjectName(name, LoadStringFormat(IDS_CFG_NAT_POOL), 32, error, 0)) {
        SetErrorText(error);
        return false;
    }
    CFWCfgSect* section = GetSection();
    if (section && !section->ValidateItem(this)) {
        SetErrorText(LoadStringFormat(IDS_CFG_NAME_USED_BY_OTHER, static_cast<const char*>(m_name)));
        return false;
    }
    // An IP pool needs a number of addresses to fetch, and a pool without one needs a range. If
    // both sources are set the entry passes with a non-zero count, and GetCfgText then writes the
    // IP pool.
    if (GetIPPool() && m_count == 0) {
        SetErrorText(LoadStringFormat(IDS_CFG_NAT_POOL_COUNT));
        return false;
    }
    if (!GetIPPool() && !m_range.GetTarget()) {
        SetErrorText(LoadStringFormat(IDS_CFG_NAT_POOL_SOURCE));
        return false;
    }
    return true;
}

// The source follows the IP pool reference and the type follows the flag bits. A stateful pool on
// its defaults ends in "EXPIRE 180 MAXSTATES 16368 ", while flags of 0x82 give "TYPE FIXED " and
// neither of the two.
CString CFWCfgNATPool::GetCfgText() const
{
    CString line;
    line.Format("NAME %s ", static_cast<const char*>(m_name));
    if (CFWCfgItem* pool = GetIPPool()) {
        line += CString("IPPOOL { NAME ") + pool->GetName() + " ";
        if (m_count)
            line.AppendFormat("NUM %lu ", static_cast<unsigned long>(m_count));
        line += " } ";
    } else {
        line += "IPRANGE ";
        if (m_range.GetTarget())
            line += m_range.GetTarget()->GetDisplayText(false) + " ";
    }
    line += "TYPE ";
    line += (m_flags & kNatFixed) ? "FIXED " : (m_flags & kNatStateless) ? "STATELESS " : "STATEFUL ";
    // The all-interfaces flag outranks the list. Otherwise kept text is enough to write PROXYARP
    // even if the list is empty, so names that found nothing are not lost from the line.
    if (m_proxyArpAll)
        line += "PROXYARP ALL ";
    else if (m_proxyArp.GetCount() > 0 || !m_proxyArpText.IsEmpty())
        line += CString("PROXYARP ") + ProxyArpCfgText(m_proxyArp, m_proxyArpText) + " ";
    if (m_flags & kNatStateful) {
        line.AppendFormat("EXPIRE %lu ", static_cast<unsigned long>(m_expire));
        // A limit of 0 is left out, while EXPIRE above is written even at 0.
        if (m_maxStates)
            line.AppendFormat("MAXSTATES %lu ", static_cast<unsigned long>(m_maxStates));
    }
    return line + "\r\n";
}

void CFWCfgNATPool::AppendXml(CString& out, int)
{
    // Put together on its own; the section's text takes it at once.
    XmlElementText element;
    std::string& xml = element.Text();
    xml += "<NATPool ";
    if (!m_name.IsEmpty())
        AppendXmlAttr(xml, "Name", m_name);
    // Here the source comes from the flag bit and not from the reference as in GetCfgText. A pool
    // flagged 0x80 whose IP pool was not found is still marked as "IPPool", just without a pool
    // name.
    if (m_flags & kNatFromIPPool) {
        AppendXmlAttr(xml, "IPSource", "IPPool");
        if (CFWCfgItem* pool = GetIPPool()) {
            AppendXmlAttr(xml, "IPPool", pool->GetName());
            if (m_count)
                AppendXmlIntAttr(xml, "IPPoolIPs", m_count);
        }
    } else {
        AppendXmlAttr(xml, "IPSource", "IPRange");
        if (m_range.GetTarget())
            AppendXmlNetObjectAttr(xml, "IPRange", m_range.GetTarget(), false, GetDocument(), true);
    }
    if (m_flags & kNatFixed) {
        AppendXmlAttr(xml, "Type", "fixed");
    } else if (m_flags & kNatStateless) {
        AppendXmlAttr(xml, "Type", "stateless");
    } else {
        AppendXmlAttr(xml, "Type", "stateful");
        AppendXmlIntAttr(xml, "StateKeepAlive", m_expire);
        if (m_maxStates)
            AppendXmlLimitAttr(xml, "MaxStates", m_maxStates, this);
    }
    CString names;
    bool heldOff = false;
    if (m_proxyArpAll) {
        AppendXmlAttr(xml, "ProxyARPAllInterfaces", "True");
    } else if (m_proxyArp.GetCount() > 0 || !m_proxyArpText.IsEmpty()) {
        // A false result means the names could not be given in full; it travels to
        // AppendXmlEntryStateHeldOff below, which writes the entry's state accordingly. Names that
        // were produced are still written.
        heldOff = !ProxyArpXmlNames(this, m_proxyArp, m_proxyArpText, names);
        if (!names.IsEmpty()) {
            AppendXmlAttr(xml, "ProxyARPAllInterfaces", "False");
            AppendXmlAttr(xml, "ProxyARPInterfaces", names);
        }
    }
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryStateHeldOff(xml, this, heldOff);
    xml += "/>\r\n";
    element.Flush(out);
}

CFWCfgNATPoolSect::CFWCfgNATPoolSect(CFWCfg* document) : CFWCfgSect(document, nullptr)
{
    SetName("NATPOOL");
    SetDescription(kNATPoolDescription);
}

// Passing this section to the entry is what lets SetProxyARPInterfaces reach the document while
// Parse is still running.
CFWCfgItem* CFWCfgNATPoolSect::CreateItem() { return new CFWCfgNATPool(this); }
bool CFWCfgNATPoolSect::HasContent() { return GetDocument() && HasUsedObjects(true, GetDocument()); }

bool CFWCfgNATPoolSect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    // Looked up once for all rows. Without the section, or for a name it does not know, the pool
    // gets no IP pool, which Validate reports unless a range is set.
    CFWCfgSect* ipPools = document->FindSection("IPPOOL");
    return LoadParserRows(*this, Cfg_GetNatPoolCount, Cfg_GetNatPool, [&](const CfgOrigin& origin, const CfgNatPoolRec& record) -> CFWCfgItem* {
        auto* pool = static_cast<CFWCfgNATPool*>(CreateItem());
        if (!pool)
            return nullptr;
        pool->SetDisabled(origin.disabled);
        pool->SetName(FieldText(record.name));
        pool->SetFlags(record.flags);
        CString ipPool = FieldText(record.ipPoolName);
        pool->SetIPPool(ipPools && !ipPool.IsEmpty() ? ipPools->FindItemInherited(ipPool, true) : nullptr);
        pool->SetCount(record.count);
        pool->SetRange(document->FindNetObjectMarking(record.addressRange, origin.line));
        pool->SetExpire(record.expire);
        pool->SetMaxStates(record.maxStates);
        // An absent list skips the call, leaving the defaults. A negative result reports the line,
        // but the pool is still returned and loaded.
        if (record.proxyArp && *record.proxyArp && pool->SetProxyARPInterfaces(record.proxyArp) < 0)
            document->AddUnconvertedLine(static_cast<uint32_t>(origin.line));
        return pool;
    });
}
