/*
 * Models the gateway's DHCP server rows: takes them from the parser's records, checks them and
 * writes them as 8.x text or 9.x XML. The section's Parse fills one entry per row, binds its
 * addresses to objects of the document and hands the linked option and host lists to the entry's
 * loaders, which bring them back into text order. Validate, GetCfgText and AppendXml then work
 * from these stored fields and references. An 8.x write first goes over the servers with static
 * hosts and gives each pool a name, which has to be stored before the row that refers to it is
 * turned into text.
 */
#include "cfgmodel/interfaces/CFWCfgDHCPServer.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/core/CfgRefChecks.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgPartMadeOnUse.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgValueTables.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/interfaces/CFWCfgDHCPRelay.h"
#include "cfgmodel/interfaces/CFWCfgIfaceBase.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgmodel/logs/CfgLogSeverity.h"
#include "cfgparser/CfgAccessors.h"
#include "foundation/IpAddress.h"

namespace {

const char kDescription[] =
    "################### DHCPSERVER - DHCPserver rules\r\n"
    "#Syntax:\r\n"
    "# [NAME <name>] <ifgroup> <ippoolnetobject> <netmask> <options> [POOL <pool>] [<log settings>]\r\n"
    "# OPTIONS:\r\n"
    "#   OPTIONS { LEASETIME <number> [GW <ipaddr>] [DNS1 <ipaddr>] [DNS2 <ipaddr>] [DOMAIN <str>]\r\n"
    "#             [NBNS1 <ipaddr>] [NBNS2 <ipaddr>] [TFTPSERVER \"<str>\"] [BOOTFILE \"<str>\"]\r\n"
    "#             [NEXTSERVER <ipaddr>]\r\n"
    "#             [CUSTOM { CODE <code> TYPE <UINT8|UINT16|UINT32|IP4|STRING|BINARY> PARAM <data> }]\r\n"
    "#           }\r\n"
    "#\r\n";

// Indexed by the CFGDHCPOPT_ value itself, so the order has to match the enum: entry 6 is IP4 and
// entry 9 BINARY. A new type needs its name here and a new upper bound wherever CFGDHCPOPT_BINARY
// is the limit.
constexpr const char* kTypeNames[] = {"UINT8",      "UINT8LIST", "UINT16", "UINT16LIST", "UINT32",
                                      "UINT32LIST", "IP4",       "IP4LIST", "STRING",    "BINARY"};

// The 8.x keyword of each server address, in writing order.
constexpr const char* kServerKeywords[] = {"GW ", "DNS1 ", "DNS2 ", "NBNS1 ", "NBNS2 ", "NEXTSERVER "};
// Runs parallel to kServerKeywords and to the Server enum, with 0 for the gateway and 5 for the
// next server. The writers use the slot number as the index, so a new order in one has to be made
// in all three.
constexpr const char* kServerAttributes[] = {"DefaultGateway", "DNS1", "DNS2", "NBNS1", "NBNS2", "NextServer"};

// Firmware from which the TFTP server and boot file may hold quotes and backslashes.
constexpr uint32_t kQuotedFileNamesFirmware = 8500100;

// Folds the bytes into one number, most significant first: 0x01 0x2C gives 1 << 8 | 44 = 300. Four
// bytes fill the result; a fifth would push the first one out.
uint32_t BigEndian(const uint8_t* p, uint32_t size)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < size; ++i)
        value = value << 8 | p[i];
    return value;
}

CString MacText(const CfgMac& mac) { return Mac_ToTextTemp(mac.data()); }

// The disabled and comment-group attributes of the server, repeated on its children.
CString ChildState(const CFWCfgItem* server)
{
    CString text;
    if (server->IsDisabled())
        text += " disabled=\"1\" ";
    // Only a positive group number is written; 0 and below leave the attribute out.
    if (server->GetCommentGroup() > 0)
        text.AppendFormat("CommentGroup=\"%ld\" ", server->GetCommentGroup());
    return text;
}

}  // namespace

const char* GetDhcpOptionTypeName(int32_t type)
{
    // The range is tested before the table is read, so a type outside the ten names gives the
    // question marks and no read past the end.
    return type >= 0 && type <= CFGDHCPOPT_BINARY ? kTypeNames[type] : "???";
}

// Turns an option's raw bytes into its PARAM text: strings as they are, binary as hex digits, the
// rest as a comma-separated list of whole units. The type is an output too, so the caller has to
// store it as it stands after the call. The bytes 00 50 01 BB as UINT16 give "80, 443" and change
// the type to UINT16LIST.
CString DhcpOptionText(int32_t& type, const uint8_t* value, uint32_t length)
{
    // A null value counts as zero bytes, so none of the loops below runs.
    if (!value)
        length = 0;
    // The length field of a DHCP option is one byte, so 255 is the most a value can hold.
    length = std::min<uint32_t>(length, 255);
    uint32_t unit = 0;
    switch (type) {
    case CFGDHCPOPT_UINT8:
    case CFGDHCPOPT_UINT8LIST:
        unit = 1;
        break;
    case CFGDHCPOPT_UINT16:
    case CFGDHCPOPT_UINT16LIST:
        unit = 2;
        break;
    case CFGDHCPOPT_UINT32:
    case CFGDHCPOPT_UINT32LIST:
    case CFGDHCPOPT_IP4:
    case CFGDHCPOPT_IP4LIST:
        unit = 4;
        break;
    case CFGDHCPOPT_STRING:
        return CString(reinterpret_cast<const char*>(value), static_cast<int>(length));
    case CFGDHCPOPT_BINARY: {
        static const char kHex[] = "0123456789ABCDEF";
        std::string hex;
        hex.reserve(2 * length);
        for (uint32_t i = 0; i < length; ++i) {
            // The high half of the byte comes first: 0x2F becomes "2F".
            hex += kHex[value[i] >> 4];
            hex += kHex[value[i] & 15];
        }
        return CString(std::move(hex));
    }
    // An unknown type leaves with an empty text, which also keeps a unit of 0 away from the
    // division below.
    default:
        return CString();
    }
    // Whole units only: 7 bytes of IP4 give one address and the last 3 are dropped, and less than
    // one unit gives an empty text. The step to the list type just below relies on the enum, where
    // each list type is its single type plus one.
    uint32_t count = length / unit;
    // A single-value type holding more than one value is its list type.
    if (count > 1 && (type == CFGDHCPOPT_UINT8 || type == CFGDHCPOPT_UINT16 || type == CFGDHCPOPT_UINT32 ||
                      type == CFGDHCPOPT_IP4))
        ++type;
    std::string text;
    auto put = [&](uint32_t n) { text += DecimalDigits(n).View(); };
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0)
            text += ", ";
        const uint8_t* p = value + i * unit;
        if (type == CFGDHCPOPT_IP4 || type == CFGDHCPOPT_IP4LIST) {
            for (int k = 0; k < 4; ++k) {
                if (k > 0)
                    text += '.';
                put(p[k]);
            }
        } else {
            put(BigEndian(p, unit));
        }
    }
    return CString(std::move(text));
}

// ---- the entry ----

CFWCfgDHCPServer::CFWCfgDHCPServer(CFWCfgSect* section)
    : CFWCfgItem(section), m_iface(this), m_pool(this), m_netmask(this), m_logReceiver(this)
{
    // The references in the array are made without an owner, unlike the single ones above. Each
    // gets this entry as its owner here, before SetServer can bind a target to it.
    for (CFWCfgNetObjectRef& server : m_servers)
        server.SetOwner(this);
}

CFWCfgDHCPServer::~CFWCfgDHCPServer() = default;

// An object of another class, like a null one, comes out of the cast as null, so the call then
// sets no pool instead of keeping the old one. SetNetmask and SetServer follow the same rule.
void CFWCfgDHCPServer::SetAddressPool(CFWCfgItem* object) { m_pool.SetTarget(dynamic_cast<CFWCfgNetObject*>(object)); }
void CFWCfgDHCPServer::SetNetmask(CFWCfgItem* object) { m_netmask.SetTarget(dynamic_cast<CFWCfgNetObject*>(object)); }
// Meant for setters: it makes the part when it is missing. Code that only reads tests m_uncommon
// first, as the getters do, or a mere read would allocate the part.
CFWCfgDHCPServer::Uncommon& CFWCfgDHCPServer::UncommonParts() { return CfgPartMadeOnUse(m_uncommon); }

// Lets the getters that return a reference answer when the uncommon part is missing. The static
// object outlives the call, where a local CString would leave the reference dangling.
const CString& CFWCfgDHCPServer::NoText()
{
    static const CString none;
    return none;
}

void CFWCfgDHCPServer::SetPoolName(const CString& name)
{
    // Once the part exists an empty name is stored as well, so an old name can be cleared. The
    // name is assigned without SetModified, so the names generated during a write do not by
    // themselves mark the entry as changed.
    if (m_uncommon || !name.IsEmpty())
        UncommonParts().poolName = name;
}

// Common setter of the TFTP server and the boot file, which the member pointer tells apart. A
// blank text does not create the part, but once the part exists any text goes through, so a value
// can be emptied again.
void CFWCfgDHCPServer::SetUncommonText(CString Uncommon::*field, const CString& text)
{
    // Trim works on a copy here: the blanks matter for the test alone, and the text is stored with
    // them.
    if (m_uncommon || !CString(text).Trim().IsEmpty())
        SetString(UncommonParts().*field, text);
}

// The argument must be one of the six slots; kServerCount is the size of the array and not a slot.
CFWCfgNetObject* CFWCfgDHCPServer::GetServer(Server which) const { return m_servers[which].GetTarget(); }

void CFWCfgDHCPServer::SetServer(Server which, CFWCfgItem* object)
{
    m_servers[which].SetTarget(dynamic_cast<CFWCfgNetObject*>(object));
}

void CFWCfgDHCPServer::SetLogSeverityName(const char* name) { SetLogSeverity(GetCfgLogSeverity(name)); }
CString CFWCfgDHCPServer::GetLogSeverityText() const { return GetCfgLogSeverityText(m_logSeverity); }
void CFWCfgDHCPServer::SetLogReceiver(const char* name) { SetLogReceiverByName(m_logReceiver, GetDocument(), name); }
CString CFWCfgDHCPServer::GetLogReceiverName() const { return ItemNameOf(m_logReceiver.CFWCfgRef::GetTarget()); }

bool CFWCfgDHCPServer::HasCustomOption(int32_t code) const
{
    return std::any_of(m_options.begin(), m_options.end(), [&](const auto& option) { return option.m_code == code; });
}

// Keeps the codes unique: the first option added under a code stays, and a later one is refused
// without marking the entry as changed.
int CFWCfgDHCPServer::AddCustomOption(int32_t code, int32_t type, const CString& param)
{
    if (HasCustomOption(code))
        return 0;
    m_options.emplace_back(code, type, param);
    SetModified(1);
    return 1;
}

void CFWCfgDHCPServer::RemoveAllCustomOptions()
{
    // An already empty list returns before SetModified, so clearing nothing is no change.
    if (m_options.empty())
        return;
    m_options.clear();
    SetModified(1);
}

// The pointer leads into the vector's storage, so adding, loading or removing options can make it
// invalid. Fetch it again after such a call.
const CFWCfgDHCPCustomOption* CFWCfgDHCPServer::GetCustomOption(int index) const
{
    return index >= 0 && index < GetCustomOptionCount() ? &m_options[static_cast<size_t>(index)] : nullptr;
}

void CFWCfgDHCPServer::LoadCustomOptions(const CfgDhcpCustomOption* options)
{
    // Kept as a count and not as an iterator, since reserve may move the storage. It marks where
    // the new options begin: those held before keep their places, and only the added part is
    // turned round at the end.
    size_t first = m_options.size();
    // The parser's list is finite; the bound only guards a list that loops. Room for the
    // whole list first: a row's few options then cost no regrowth of the vector.
    size_t count = 0;
    for (const CfgDhcpCustomOption* option = options; option && count < 256; option = option->next)
        ++count;
    m_options.reserve(first + count);
    // Counts the skipped nodes too, so the bound limits the walk itself and not just the number of
    // options kept.
    size_t seen = 0;
    for (const CfgDhcpCustomOption* option = options; option && seen < 256; option = option->next, ++seen) {
        // A type without a name in the table is dropped, so GetDhcpOptionTypeName can name the
        // type of each option loaded here.
        if (option->type < 0 || option->type > CFGDHCPOPT_BINARY)
            continue;
        // A copy, because DhcpOptionText may step it to the list type while the parser's record
        // stays as it is.
        int32_t type = option->type;
        CString text = DhcpOptionText(type, option->value, option->length);
        // The list runs newest first, so of two options with the same code the one later in the
        // text is kept and the earlier one is refused.
        AddCustomOption(option->code, type, text);
    }
    // A list of C, B, A ends as A, B, C behind the options that were there before.
    std::reverse(m_options.begin() + static_cast<std::ptrdiff_t>(first), m_options.end());
}

void CFWCfgDHCPServer::LoadStaticHosts(const CfgDhcpStaticHost* hosts)
{
    CFWCfg* document = GetDocument();
    if (!document)
        return;
    // The list is linked in one direction only, so its nodes are collected first and then walked
    // backwards. The bound of 65536 ends the walk over a list that loops.
    std::vector<const CfgDhcpStaticHost*> list;
    for (const CfgDhcpStaticHost* host = hosts; host && list.size() < 65536; host = host->next)
        list.push_back(host);
    // The parser lists the last STATIC line first: taken back into text order.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        // A host whose address text resolves to no object is skipped, and its MAC goes with it.
        if (CFWCfgItem* address = document->ResolveAddress(FieldText((*it)->addressText)))
            AddStaticHost(address, (*it)->mac);
    }
}

int CFWCfgDHCPServer::AddStaticHost(CFWCfgItem* address, const uint8_t mac[6])
{
    auto* object = dynamic_cast<CFWCfgNetObject*>(address);
    // Refuses null, objects of another class and the server itself. The cast to the common base
    // lets the two pointers be compared.
    if (!object || object == static_cast<CFWCfgObject*>(this))
        return 0;
    // The host stays in its own heap block: moving the unique_ptr into the list, or growing the
    // list later, does not move the reference that SetTarget has bound.
    auto host = std::make_unique<StaticHost>(this);
    host->address.SetTarget(object);
    // The caller has to pass six readable bytes; the count is not known here.
    std::copy(mac, mac + 6, host->mac.begin());
    UncommonParts().hosts.push_back(std::move(host));
    SetModified(1);
    return 1;
}

// A host whose address goes goes with it.
void CFWCfgDHCPServer::OnReferencedObjectDeleted(CFWCfgObject* object)
{
    if (!m_uncommon)
        return;
    // Several hosts may share the address, so each one bound to the object is erased. The test
    // compares live targets, so this must run while the references still point at the object. A
    // count of 0 leaves the entry unmodified.
    if (std::erase_if(m_uncommon->hosts, [&](const std::unique_ptr<StaticHost>& host) {
            return static_cast<CFWCfgObject*>(host->address.GetTarget()) == object;
        }))
        SetModified(1);
}

int CFWCfgDHCPServer::GetStaticHostCount() const { return m_uncommon ? static_cast<int>(m_uncommon->hosts.size()) : 0; }

// Without the uncommon part the count is 0, so the range test fails for each index and the part is
// not dereferenced. GetStaticHostMac relies on the same test and answers with six zero bytes.
CFWCfgNetObject* CFWCfgDHCPServer::GetStaticHostAddress(int index) const
{
    return index >= 0 && index < GetStaticHostCount() ? m_uncommon->hosts[size_t(index)]->address.GetTarget() : nullptr;
}

CfgMac CFWCfgDHCPServer::GetStaticHostMac(int index) const
{
    return index >= 0 && index < GetStaticHostCount() ? m_uncommon->hosts[size_t(index)]->mac : CfgMac{};
}

// Stops at the first rule that is broken and leaves its message as the error text. The text is
// cleared on entry, so a message from an earlier run does not outlive a pass.
bool CFWCfgDHCPServer::Validate()
{
    SetErrorText(CString());
    CString error;
    auto fail = [&](const CString& text) {
        SetErrorText(text);
        return false;
    };
    CString label = LoadStringFormat(IDS_CFG_DHCPSERVER_RULE);
    CString name = m_name;
    if (!ValidateObjectName(name, label, 32, error, CFGNAME_EMPTY_OK))
        return fail(error);
    if (!GetIface())
        return fail(LoadStringFormat(IDS_CFG_DHCPSERVER_NO_IFACE));
    // One row per reference: the object, the string that names its role in a message, and the
    // rules for it. The address pool is the only row with flags 0, so neither CFGREF_OPTIONAL nor
    // CFGREF_SINGLE_HOST applies to it.
    struct RefCheck {
        const CFWCfgNetObject* object;
        UINT role;
        int flags;
    } refs[] = {
        {GetAddressPool(), IDS_CFG_SERVER_IP_ADDRESS, 0},
        {GetNetmask(), IDS_CFG_NETMASK, CFGREF_OPTIONAL | CFGREF_SINGLE_HOST | CFGREF_NETMASK},
        {GetServer(kGateway), IDS_CFG_GATEWAY_IP_ADDRESS, CFGREF_OPTIONAL | CFGREF_SINGLE_HOST},
        {GetServer(kDns1), IDS_CFG_PRIMARY_DNS, CFGREF_OPTIONAL | CFGREF_SINGLE_HOST},
        {GetServer(kDns2), IDS_CFG_SECONDARY_DNS, CFGREF_OPTIONAL | CFGREF_SINGLE_HOST},
        {GetServer(kNbns1), IDS_CFG_PRIMARY_NBNS, CFGREF_OPTIONAL | CFGREF_SINGLE_HOST},
        {GetServer(kNbns2), IDS_CFG_SECONDARY_NBNS, CFGREF_OPTIONAL | CFGREF_SINGLE_HOST},
        {GetServer(kNextServer), IDS_CFG_NEXT_SERVER, CFGREF_OPTIONAL | CFGREF_SINGLE_HOST},
    };
    for (const RefCheck& ref : refs) {
        if (!ValidateObjectRef(ref.object, ref.role, IDS_CFG_DHCPSERVER_RULE, error, ref.flags))
            return fail(error);
    }
    // The value is unsigned, so 0 fails here as well: 29 is refused and 30 passes.
    if (m_leaseTime < 30)
        return fail(LoadStringFormat(IDS_CFG_LEASE_TIME_MIN));
    if (!ValidateStringValue(m_domain, LoadStringFormat(IDS_CFG_DOMAIN), 256, error, CFGSTR_EMPTY_OK))
        return fail(error);
    CFWCfg* document = GetDocument();
    // Blanks are allowed for each firmware, quotes and backslashes only from
    // kQuotedFileNamesFirmware on. Without a document the version is unknown and the narrower rule
    // holds.
    int fileFlags = CFGSTR_EMPTY_OK | CFGSTR_BLANKS_OK;
    if (document && document->GetFirmwareVersion() >= kQuotedFileNamesFirmware)
        fileFlags |= CFGSTR_QUOTE_OK | CFGSTR_BACKSLASH_OK;
    if (!ValidateStringValue(TftpServer(), LoadStringFormat(IDS_CFG_TFTP_SERVER), 256, error, fileFlags) ||
        !ValidateStringValue(BootFile(), LoadStringFormat(IDS_CFG_BOOT_FILE), 256, error, fileFlags))
        return fail(error);
    return true;
}

// Builds the row piece by piece and leaves out what is not set, though the OPTIONS braces are
// written even when nothing stands between them. The pool's name is not made here: it has to be
// stored through SetPoolName first, as the section's Write does.
CString CFWCfgDHCPServer::GetCfgText() const
{
    CString line;
    if (!m_name.IsEmpty())
        line.Format("NAME %s  ", static_cast<const char*>(m_name));
    if (GetIface())
        line += GetIface()->GetName() + "  ";
    if (GetAddressPool())
        line += GetAddressPool()->GetDisplayText(false) + "  ";
    if (GetNetmask())
        line += GetNetmask()->GetDisplayText(true) + "  ";
    // Both tests are needed. A server that has lost its last host keeps its old pool name, and the
    // row would then refer to a pool section that is not written.
    if (GetStaticHostCount() > 0 && !GetPoolName().IsEmpty())
        line.AppendFormat("POOL %s ", static_cast<const char*>(GetPoolName()));
    line += "OPTIONS { ";
    for (int i = 0; i < kServerCount; ++i) {
        if (CFWCfgNetObject* server = GetServer(static_cast<Server>(i)))
            line += CString(kServerKeywords[i]) + server->GetDisplayText(true) + " ";
    }
    if (m_leaseTime > 0)
        line.AppendFormat("LEASETIME %u ", m_leaseTime);
    // Only the test for blank uses the trimmed copy; the stored text is what goes into the row.
    CString domain = m_domain;
    domain.Trim();
    if (!domain.IsEmpty())
        line += CString("DOMAIN ") + m_domain + " ";
    // The pairs hold pointers to the texts, not copies. TftpServer and BootFile return references
    // that outlive the loop, which makes this possible.
    for (const auto& [keyword, value] : {std::pair<const char*, const CString*>{"TFTPSERVER ", &TftpServer()},
                                         std::pair<const char*, const CString*>{"BOOTFILE ", &BootFile()}}) {
        CString trimmed = *value;
        trimmed.Trim();
        if (!trimmed.IsEmpty())
            line += CString(keyword) + "\"" + EscapeCfgString(*value, 0) + "\" ";
    }
    for (const auto& option : m_options) {
        line.AppendFormat("CUSTOM { CODE %u TYPE %s PARAM ", static_cast<unsigned>(option.m_code),
                          GetDhcpOptionTypeName(option.m_type));
        // The form of the parameter follows the type: strings go through EscapeCfgString, hex
        // digits stand in quotes, and numbers and addresses are written bare with the commas
        // DhcpOptionText put between them.
        if (option.m_type == CFGDHCPOPT_STRING)
            line += EscapeCfgString(option.m_param, 1);
        else if (option.m_type == CFGDHCPOPT_BINARY)
            line += CString("\"") + option.m_param + "\"";
        else
            line += option.m_param;
        line += " } ";
    }
    line += "}  ";
    // Without a receiver the whole XLOG block is left out, and the stored severity does not show
    // in the text.
    if (m_logReceiver.CFWCfgRef::GetTarget())
        line.AppendFormat("XLOG { Dest %s %s }", static_cast<const char*>(GetLogReceiverName()),
                          static_cast<const char*>(GetLogSeverityText()));
    return line + "\r\n";
}

void CFWCfgDHCPServer::AppendXml(CString& out, int)
{
    // Put together on its own; the section's text takes it at once.
    XmlElementText element;
    std::string& xml = element.Text();
    CFWCfg* document = GetDocument();
    xml += "<DHCPServer ";
    // 9.x names every server; an unnamed 8.x row gets its position as its name.
    AppendXmlAttr(xml, "Name", XmlNameOf(this, "DHCPServer"));
    if (GetIface())
        AppendXmlAttr(xml, "Interface", GetIface()->GetName());
    if (GetAddressPool())
        AppendXmlNetObjectAttr(xml, "IPAddressPool", GetAddressPool(), false, document, true);
    if (GetNetmask())
        AppendXmlNetObjectAttr(xml, "Netmask", GetNetmask(), true, document, true);
    for (int i = 0; i < kServerCount; ++i) {
        if (CFWCfgNetObject* server = GetServer(static_cast<Server>(i)))
            AppendXmlNetObjectAttr(xml, kServerAttributes[i], server, true, document, true);
    }
    if (m_leaseTime > 0)
        AppendXmlLimitAttr(xml, "LeaseTime", m_leaseTime, this);
    CString domain = m_domain;
    domain.Trim();
    if (!domain.IsEmpty())
        AppendXmlAttr(xml, "Domain", domain);
    // LogEnabled is written either way, the severity only together with a receiver.
    if (m_logReceiver.CFWCfgRef::GetTarget()) {
        AppendXmlAttr(xml, "LogEnabled", "True");
        AppendXmlAttr(xml, "LogSeverity", GetLogSeverityName(m_logSeverity));
    } else {
        AppendXmlAttr(xml, "LogEnabled", "False");
    }
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    xml += ">\r\n";
    // Made once, since the disabled state and comment group are the server's and so the same for
    // each child.
    const CString childState = ChildState(this);
    for (const auto& option : m_options) {
        xml += "    <DHCPServerCustomOption ";
        AppendXmlIntAttr(xml, "Code", option.m_code);
        AppendXmlAttr(xml, "Type", GetDhcpOptionTypeName(option.m_type));
        AppendXmlAttr(xml, "Param", option.m_param);
        xml += childState.View();
        xml += "/>\r\n";
    }
    for (int i = 0; i < GetStaticHostCount(); ++i) {
        xml += "    <DHCPServerPoolStaticHost ";
        // A host without an address object still gets its element, with the MAC but no Host
        // attribute.
        if (CFWCfgNetObject* host = GetStaticHostAddress(i))
            AppendXmlNetObjectAttr(xml, "Host", host, true, document, true);
        AppendXmlAttr(xml, "StaticHostType", "MACAddress");
        char mac[20];
        AppendXmlAttr(xml, "MACAddress", Mac_ToText(mac, sizeof mac, GetStaticHostMac(i).data()));
        xml += childState.View();
        xml += "/>\r\n";
    }
    xml += "  </DHCPServer>\r\n";
    element.Flush(out);
}

// ---- the section ----

CFWCfgDHCPServerSect::CFWCfgDHCPServerSect(CFWCfg* document, CFWCfgSect* parentSection)
    : CFWCfgSect(document, parentSection)
{
    SetName("DHCPSERVER");
    SetDescription(kDescription);
}

CFWCfgItem* CFWCfgDHCPServerSect::CreateItem() { return new CFWCfgDHCPServer(this); }

bool CFWCfgDHCPServerSect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    return LoadParserRows(*this, Cfg_GetDhcpServerCount, Cfg_GetDhcpServer, [&](const CfgOrigin& origin, const CfgDhcpServerRec& record) -> CFWCfgItem* {
        auto* server = static_cast<CFWCfgDHCPServer*>(CreateItem());
        if (!server)
            return nullptr;
        server->SetDisabled(origin.disabled);
        server->SetName(FieldText(record.name));
        // A null and an empty name both leave the interface unset, which Validate then reports.
        if (record.iface && *record.iface)
            server->SetIfaceByName(record.iface, origin.line);
        // Sets range and netmask together. A status of 2 from the range lookup lists the row as an
        // unconverted line; the netmask has no such report.
        auto setPool = [&](const char* rangeName, const CString& netmask) {
            int status = 1;
            server->SetAddressPool(document->FindNetObject(rangeName, &status));
            if (status == 2)
                document->AddUnconvertedLine(static_cast<uint32_t>(origin.line));
            server->SetNetmask(document->ResolveAddress(netmask));
        };
        const CfgDhcpServerPool* pool = record.pool;
        // With both a range and hosts, the pool's range and netmask take the place of the row's
        // own. Static hosts are loaded in this branch alone.
        if (pool && pool->rangeName && pool->hosts) {
            setPool(pool->rangeName, FieldText(pool->netmaskText));
            server->LoadStaticHosts(pool->hosts);
        } else if (record.network) {
            // Also a pool without static hosts: the row carries the pool's range and netmask.
            setPool(record.network, FieldText(record.netmask));
        }
        // Most rows leave most of the six servers out.
        const std::string_view servers[] = {RecordView(record.gateway), RecordView(record.dns1),
                                            RecordView(record.dns2),    RecordView(record.nbns1),
                                            RecordView(record.nbns2),   RecordView(record.nextServer)};
        // The array above has to follow the order of the Server enum, because one number serves as
        // its index and as the slot.
        for (int s = 0; s < CFWCfgDHCPServer::kServerCount; ++s)
            server->SetServer(static_cast<CFWCfgDHCPServer::Server>(s), ResolveAddressField(document, servers[s]));
        server->SetLeaseTime(record.leaseTime);
        server->SetDomain(FieldText(record.domain));
        server->SetTftpServer(FieldText(record.tftpServer));
        server->SetBootFile(FieldText(record.bootFile));
        server->LoadCustomOptions(record.customOptions);
        CString receiver = FieldText(record.logOptions.receiver);
        server->SetLogReceiver(receiver);
        // With no receiver the severity in the record is not looked at; SeverityWithoutReceiver
        // supplies the value from the document.
        if (receiver.IsEmpty())
            server->SetLogSeverity(SeverityWithoutReceiver(document));
        else
            server->SetLogSeverityName(FieldText(record.logOptions.severity));
        return server;
    });
}

// The pools have to come before the base class call, since GetCfgText reads the names stored here.
// XML skips the step, because AppendXml writes the static hosts as children of their server.
bool CFWCfgDHCPServerSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    if (!GetDocument())
        return false;
    if (!(flags & CFGWRITE_XML)) {
        long number = 0;
        for (int i = 0; i < GetItemCount(); ++i) {
            auto* server = dynamic_cast<CFWCfgDHCPServer*>(GetItem(i));
            // The IPRANGE line needs both the range and the netmask, so a server without one of
            // them gets no pool section, nor does one without hosts.
            if (!server || !server->GetAddressPool() || !server->GetNetmask() || server->GetStaticHostCount() <= 0)
                continue;
            CString name;
            // The number counts only servers that get a pool, so names depend on the order of the
            // rows and are given anew on each write. With hosts on the first and third server the
            // names are DHCPServerPool_0 and DHCPServerPool_1.
            name.Format("DHCPServerPool_%ld", number++);
            server->SetPoolName(name);
            out += "DHCPSERVERPOOL\r\n";
            out.AppendFormat("  NAME %s\r\n", static_cast<const char*>(name));
            out.AppendFormat("  IPRANGE { %s NETMASK %s }\r\n",
                             static_cast<const char*>(server->GetAddressPool()->GetDisplayText(false)),
                             static_cast<const char*>(server->GetNetmask()->GetDisplayText(true)));
            for (int h = 0; h < server->GetStaticHostCount(); ++h) {
                CFWCfgNetObject* host = server->GetStaticHostAddress(h);
                out.AppendFormat("  STATIC { %s MAC %s }\r\n",
                                 static_cast<const char*>(host ? host->GetDisplayText(true) : CString()),
                                 static_cast<const char*>(MacText(server->GetStaticHostMac(h))));
            }
            out += "\r\nEND\r\n\r\n";
        }
    }
    return CFWCfgSect::Write(out, documents, flags);
}
