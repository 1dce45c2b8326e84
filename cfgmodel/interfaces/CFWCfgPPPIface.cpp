/*
 * Loads, checks and writes the interfaces that run over PPP, which are PPPoE tunnels and PPTP or
 * L2TP clients, as a line of 8.x text and as a 9.x XML element. A section hands each parsed record
 * to the entry's Load, which fills the kind's own fields and leaves the account, learned
 * addresses, authentication and dialing to LoadPPPFields. Writing is split the same way:
 * GetConnectText wraps GetPPPText, and AppendXml opens an element that AppendCommonXml closes. The
 * IP name, gateway and carrier are references, while DNS and NBNS names are plain texts, so a
 * rename must be carried into the texts separately.
 */
#include "cfgmodel/interfaces/CFWCfgPPPIface.h"

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/core/CfgRefChecks.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/interfaces/CFWCfgEthernet.h"
#include "cfgmodel/interfaces/CFWCfgIfaceGroup.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgparser/CfgAccessors.h"

// Each row ties one bit to its word after AUTHTYPE and to its XML attribute, so a new type needs a
// bit in the enum, a row here and a larger size here and in the header. The header's extern
// declaration is what gives this const array external linkage.
const CfgBitName kPPPAuthTypes[5] = {
    {CFGPPP_AUTH_NOAUTH, "noauth", "PPPAuthNoAuth"}, {CFGPPP_AUTH_PAP, "pap", "PPPAuthPAP"},
    {CFGPPP_AUTH_CHAP, "chap", "PPPAuthCHAP"},       {CFGPPP_AUTH_MSCHAP, "mschap", "PPPAuthMSCHAP"},
    {CFGPPP_AUTH_MSCHAPV2, "mschapv2", "PPPAuthMSCHAPv2"},
};
// Bit 0x01 is an algorithm choice of its own, "none", and differs from an empty set: 0x01 writes
// "ALGORITHMS none", while 0 leaves the MPPE block out of the 8.x text.
const CfgBitName kMppeAlgorithms[4] = {
    {0x01, "none", "MPPENone"}, {0x02, "rc4-40", "MPPERC440"}, {0x04, "rc4-56", "MPPERC456"}, {0x08, "rc4-128", "MPPERC4128"},
};

namespace {

// From this firmware on, PPPoE tunnels offer no NOAUTH by default and always name their
// authentication types.
constexpr uint32_t kPPPoEAuthFirmware = 8500000;
// Above this firmware, account texts may hold backslashes and double quotes.
constexpr uint32_t kQuotedAccountFirmware = 8500099;

// Marks an object the parser made for a name the tunnel fills over PPP.
void ClaimParserObject(CFWCfg* document, const CString& name, const CString& comment)
{
    // An empty name means the record has no such field, so there is nothing to claim.
    if (name.IsEmpty())
        return;
    // Only an object the parser supplied itself is changed. One the configuration defines under
    // the same name keeps its range and comment, and a failed lookup or another item type ends as
    // null here.
    auto* object = dynamic_cast<CFWCfgNetObject*>(document->FindNetObjectByName(name, true));
    if (object && object->IsParserDefault()) {
        object->SetRange(0, 0);
        object->SetComment(comment);
    }
}

}  // namespace

// The reference is bound to this tunnel as its owner, so it is built with the object and starts
// without a target.
CFWCfgPPPIface::CFWCfgPPPIface(CFWCfgSect* section) : CFWCfgIPIface(section), m_ipName(this) {}

void CFWCfgPPPIface::SetDnsNames(const CString& first, const CString& second)
{
    SetString(m_dnsName1, first);
    SetString(m_dnsName2, second);
}

// Both results allow an empty text and blanks, so the account and the service name may be left out
// as far as these rules go. Firmware 8500099 still gets the shorter set and 8500100 the longer
// one; an entry without a document gets the shorter one too.
int CFWCfgPPPIface::GetStringRules() const
{
    CFWCfg* document = GetDocument();
    if (document && document->GetFirmwareVersion() > kQuotedAccountFirmware)
        return CFGSTR_EMPTY_OK | CFGSTR_BLANKS_OK | CFGSTR_BACKSLASH_OK | CFGSTR_QUOTE_OK;
    return CFGSTR_EMPTY_OK | CFGSTR_BLANKS_OK;
}

// Stops at the first failing check, so the error text speaks of one problem at a time. The derived
// classes call this first and add their own checks only when it passes.
bool CFWCfgPPPIface::Validate()
{
    if (!ValidateNameAndTable() || !ValidateAddresses({{GetAddress(), IDS_CFG_IP_ADDRESS, CFGREF_NAMED | CFGREF_SINGLE_HOST}}))
        return false;
    CString error;
    auto fail = [&](const CString& text) {
        SetErrorText(text);
        return false;
    };
    // The account follows the firmware's rules, but the DNS names allow only emptiness as an
    // exception, because they are written into the 8.x line without quotes.
    int rules = GetStringRules();
    if (!ValidateStringValue(m_username, LoadStringFormat(IDS_CFG_USERNAME), 64, error, rules) ||
        !ValidateStringValue(m_password, LoadStringFormat(IDS_CFG_PASSWORD), 64, error, rules) ||
        !ValidateStringValue(m_dnsName1, LoadStringFormat(IDS_CFG_PRIMARY_DNS_NAME), 32, error, CFGSTR_EMPTY_OK) ||
        !ValidateStringValue(m_dnsName2, LoadStringFormat(IDS_CFG_SECONDARY_DNS_NAME), 32, error, CFGSTR_EMPTY_OK))
        return fail(error);
    // An account may be missing only if NOAUTH is among the offered types. With the default 0x1E
    // both user name and password are required; with 0x1F either may be empty.
    if (!(m_authTypes & CFGPPP_AUTH_NOAUTH) && (m_username.IsEmpty() || m_password.IsEmpty()))
        return fail(LoadStringFormat(IDS_CFG_PPP_ACCOUNT_REQUIRED));
    return true;
}

// Each set type gets its own AUTHTYPE word and a trailing blank: 0x06 gives "AUTHTYPE pap AUTHTYPE
// chap ". With no known bit set the result is empty.
CString CFWCfgPPPIface::GetAuthTypeText() const
{
    CString text;
    for (const CfgBitName& type : kPPPAuthTypes) {
        if (m_authTypes & type.bit)
            text.AppendFormat("AUTHTYPE %s ", type.cfgWord);
    }
    return text;
}

// Builds the part that PPPoE and PPTP/L2TP connect strings share. Each piece ends in a blank, so
// the callers can append their own words directly. The account is joined with += and not through a
// format, so a percent sign in it is not read as a format code.
CString CFWCfgPPPIface::GetPPPText() const
{
    CString text = " ";
    if (!m_username.IsEmpty())
        text += CString("USERNAME \"") + EscapeCfgString(m_username, 0) + "\" ";
    if (!m_password.IsEmpty())
        text += CString("PASSWORD \"") + EscapeCfgString(m_password, 0) + "\" ";
    if (!m_dnsName1.IsEmpty())
        text += CString("DNSNAME1 ") + m_dnsName1 + " ";
    if (!m_dnsName2.IsEmpty())
        text += CString("DNSNAME2 ") + m_dnsName2 + " ";
    // AUTONAMES replaces IPNAME: while it is on, a referenced object is not named in the text,
    // even if one is set.
    if (m_autoNames)
        text += "AUTONAMES yes ";
    else if (GetIPName())
        text += CString("IPNAME ") + HostText(GetIPName()) + " ";
    // This is a virtual call: a PPPoE tunnel may answer with an empty text where its firmware's
    // default says the same.
    text += GetAuthTypeText();
    text += " ";
    if (m_dialOnDemand) {
        text += "DEMANDDIAL { ACTIVITYSENSING ";
        // Code 2 gives "recv" and 3, the member's initial value, gives "both"; any other code
        // gives "send".
        text += m_activitySensing == 2 ? "recv " : m_activitySensing == 3 ? "both " : "send ";
        // Zero means no timeout was set and writes nothing. The 8.x text has the timeout only
        // inside the DEMANDDIAL block, while the XML writes it whether or not dial on demand is
        // on.
        if (m_idleTimeout > 0)
            text.AppendFormat("IDLETIMEOUT %lu ", static_cast<unsigned long>(m_idleTimeout));
        text += "} ";
    }
    return text;
}

// The members hold names, not references, so each is turned into the object's XML name at this
// point. Call it after the element is opened and before AppendCommonXml.
void CFWCfgPPPIface::AppendDnsXml(CString& xml) const
{
    if (!m_dnsName1.IsEmpty())
        AppendXmlAttr(xml, "DNS1", XmlNameOfNamedObject(m_dnsName1));
    if (!m_dnsName2.IsEmpty())
        AppendXmlAttr(xml, "DNS2", XmlNameOfNamedObject(m_dnsName2));
}

// Must be the last attribute writer, because it ends the element. What a kind adds itself has to
// come in as text: beforeAccount lands ahead of the user name, afterAuth right behind the
// authentication types.
void CFWCfgPPPIface::AppendCommonXml(CString& xml, const CString& beforeAccount, const CString& afterAuth) const
{
    xml += beforeAccount;
    if (!m_username.IsEmpty())
        AppendXmlAttr(xml, "Username", EscapeCfgString(m_username, 0));
    if (!m_password.IsEmpty())
        AppendXmlAttr(xml, "Password", EscapeCfgString(m_password, 0));
    // Every type is written, also the ones that are off: 0x06 gives True for PAP and CHAP and
    // False for the other three.
    for (const CfgBitName& type : kPPPAuthTypes)
        AppendXmlAttr(xml, type.xmlAttribute, (m_authTypes & type.bit) ? "True" : "False");
    xml += afterAuth;
    if (m_dialOnDemand) {
        AppendXmlAttr(xml, "DialOnDemand", "True");
        AppendXmlAttr(xml, "ActivitySensing",
                         m_activitySensing == 1 ? "Outbound" : m_activitySensing == 2 ? "Inbound" : "BiDirectional");
    }
    if (m_idleTimeout > 0)
        AppendXmlLimitAttr(xml, "IdleTimeout", m_idleTimeout, this);
    AppendXmlRoutingTable(xml, m_routingTable);
    AppendXmlElementEnd(xml, "90");
}

// Adds nothing when AUTONAMES is off; RenameAutoNames takes that empty list as a sign that no
// object is named after the tunnel.
void CFWCfgPPPIface::GetAutoNames(const CString& name, CStringArray& names) const
{
    if (m_autoNames)
        names.Add("ip_" + name);
}

// Runs when m_name already holds the new name; the old one comes in as the argument. Renaming
// "wan" to "dsl" with AUTONAMES on turns the object "ip_wan" into "ip_dsl".
void CFWCfgPPPIface::RenameAutoNames(const CString& oldName)
{
    const CFWCfgNetObject* address = GetIPName();
    CStringArray was, now;
    GetAutoNames(oldName, was);
    GetAutoNames(m_name, now);
    // Only an address that still bears the automatic name is renamed; one called otherwise is left
    // alone. Both lists depend on the same flag, so now[0] exists whenever was[0] does.
    if (!was.IsEmpty() && address && address->GetName().CompareNoCase(was[0]) == 0)
        RenameParserObject(address->GetName(), now[0]);
    // Asked again after the rename, because the comments below are updated by object name and need
    // the name as it now stands.
    address = GetIPName();
    const CString wasComment = GetFilledObjectsComment(oldName);
    const CString comment = GetFilledObjectsComment(m_name);
    // The list holds copies of the names, so changes made during the loop do not disturb it.
    for (const CString& name : {address ? address->GetName() : CString(), m_dnsName1, m_dnsName2})
        RenameInParserObjectComment(name, wasComment, comment);
}

void CFWCfgPPPIface::RenameFilledObject(const CString& oldName, const CString& newName)
{
    // Pointers to the members, so that SetString changes the fields and not copies. Both fields
    // are tested because the two may name the same object.
    for (CString* name : {&m_dnsName1, &m_dnsName2}) {
        if (name->CompareNoCase(oldName) == 0)
            SetString(*name, newName);
    }
}

// Requires an entry with a document, and a label already built from the tunnel's name. The same
// label goes on each parser-made object among the IP and DNS names.
void CFWCfgPPPIface::LoadPPPFields(const CfgIfaceKindRec& kind, const CString& label)
{
    CFWCfg* document = GetDocument();
    SetUsername(FieldText(kind.userName));
    SetPassword(FieldText(kind.password));
    CString ipName = FieldText(kind.ipName);
    CString dns1 = FieldText(kind.dnsName1);
    CString dns2 = FieldText(kind.dnsName2);
    // Done while the names are still plain texts: the DNS names are never resolved to objects
    // here, so this is the step that reaches their objects.
    for (const CString* name : {&ipName, &dns1, &dns2})
        ClaimParserObject(document, *name, label);
    SetIPName(document->ResolveAddress(ipName));
    SetDnsNames(dns1, dns2);
    SetAuthTypes(kind.authTypes);
    SetDialOnDemand(kind.demandDial);
    SetActivitySensing(kind.activitySensing);
    SetIdleTimeout(kind.idleTimeout);
}

// ---- PPPoE ----

CFWCfgPPPoETunnel::CFWCfgPPPoETunnel(CFWCfgSect* section) : CFWCfgPPPIface(section), m_ethernet(this)
{
    // Older firmware also offers NOAUTH by default: 0x1F is the usual 0x1E plus 0x01. This holds
    // for a newly made tunnel; Load replaces it with the record's bits.
    CFWCfg* document = GetDocument();
    if (document && document->GetFirmwareVersion() < kPPPoEAuthFirmware)
        m_authTypes = 0x1F;
}

const CFWCfgItem* CFWCfgPPPoETunnel::GetCarrier() const { return GetEthernet(); }

// Keeps the rule that a tunnel has either an Ethernet interface or a kept text, not both. An item
// of another type counts as null, and then the kept text stays.
void CFWCfgPPPoETunnel::SetEthernet(CFWCfgItem* iface)
{
    m_ethernet.SetTarget(dynamic_cast<CFWCfgEthernet*>(iface));
    if (GetEthernet())
        SetString(m_physIfaceText, CString());
}

// Covers two cases: the interface named by the text was renamed, or another interface took the
// name the text already held. In the second case the first comparison fails and the one with
// newName still matches.
void CFWCfgPPPoETunnel::RenameIfaceInKeptText(const CString& oldName, const CString& newName, bool refit)
{
    if (m_physIfaceText.IsEmpty())
        return;
    if (m_physIfaceText.CompareNoCase(oldName) == 0)
        m_physIfaceText = newName;
    // An Ethernet interface that takes the name is what the 8.x line read again would find.
    CFWCfg* document = GetDocument();
    // If no Ethernet interface is found, SetEthernet gets null and the text stays for the 8.x
    // line.
    if (refit && document && m_physIfaceText.CompareNoCase(newName) == 0)
        SetEthernet(document->FindEthernetIface(newName));
}

// Hands out a pointer to the member itself, so it is valid only as long as the tunnel lives.
void CFWCfgPPPoETunnel::ListKeptIfaceTexts(std::vector<const CString*>& texts) const
{
    if (!m_physIfaceText.IsEmpty())
        texts.push_back(&m_physIfaceText);
}

// For older firmware the full set is the default and goes unwritten. Any narrower set is spelled
// out: 0x1E there gives four AUTHTYPE words, without "noauth".
CString CFWCfgPPPoETunnel::GetAuthTypeText() const
{
    CFWCfg* document = GetDocument();
    if (document && document->GetFirmwareVersion() < kPPPoEAuthFirmware && m_authTypes == 0x1F)
        return CString();
    return CFWCfgPPPIface::GetAuthTypeText();
}

// 0 asks for the address, 1 for the kind of interface; other values give an empty text.
CString CFWCfgPPPoETunnel::GetDescription(int flags) const
{
    if (flags == 0)
        return HostText(GetAddress());
    return flags == 1 ? CString("pppoe") : CString();
}

bool CFWCfgPPPoETunnel::Validate()
{
    if (!CFWCfgPPPIface::Validate())
        return false;
    SetErrorText(CString());
    // A kept PHYSIFACE text does not satisfy this check, so a tunnel loaded over a VLAN fails
    // validation until an Ethernet interface is set.
    if (!GetEthernet()) {
        SetErrorText(LoadStringFormat(IDS_CFG_PPPOE_NO_IFACE));
        return false;
    }
    CString error;
    if (!ValidateStringValue(m_serviceName, LoadStringFormat(IDS_CFG_SERVICE_NAME), 64, error, GetStringRules())) {
        SetErrorText(error);
        return false;
    }
    return true;
}

// The interface's current name comes first, so a rename shows up in the line. Without one, the
// kept text is written back as it was read, and with neither the PHYSIFACE word is left out.
CString CFWCfgPPPoETunnel::GetConnectText() const
{
    CString text = "PPPOE { ";
    if (GetEthernet())
        text += CString("PHYSIFACE ") + GetEthernet()->GetName() + " ";
    else if (!m_physIfaceText.IsEmpty())
        text += CString("PHYSIFACE ") + m_physIfaceText + " ";
    if (!m_serviceName.IsEmpty())
        text += CString("SERVICENAME \"") + EscapeCfgString(m_serviceName, 0) + "\" ";
    return text + GetPPPText() + " }";
}

CString CFWCfgPPPoETunnel::GetCfgText() const
{
    CString pbr = GetPbrText();
    CString line;
    // Format takes C-style variable arguments, so each CString is cast to a character pointer. The
    // temporaries behind the pointers live until the end of the statement, which covers the call.
    line.Format("%s %s %s %s  %s  0.0.0.0 ", static_cast<const char*>(m_name), static_cast<const char*>(pbr),
                static_cast<const char*>(GetMTUText()), static_cast<const char*>(GetConnectText()),
                static_cast<const char*>(HostText(GetAddress())));
    return line + "\r\n";
}

void CFWCfgPPPoETunnel::AppendXml(CString& xml, int)
{
    CFWCfg* document = GetDocument();
    if (!document)
        return;
    xml += "<PPPoETunnel ";
    if (!m_name.IsEmpty())
        AppendXmlAttr(xml, "Name", m_name);
    // A kept text never reaches the XML. It leads to an error message instead, and a disabled
    // tunnel is passed over without one.
    if (GetEthernet())
        AppendXmlAttr(xml, "EthernetInterface", GetEthernet()->GetName());
    else if (!m_physIfaceText.IsEmpty() && !IsDisabled())
        TellPhysIfaceLeftOut();
    if (GetAddress())
        AppendXmlNetObjectAttr(xml, "IP", GetAddress(), true, document, true);
    AppendDnsXml(xml);
    CString service;
    // Built apart and passed as beforeAccount, since the service name belongs between the DNS
    // names and the account.
    if (!m_serviceName.IsEmpty())
        service = XmlAttr("ServiceName", EscapeCfgString(m_serviceName, 0));
    AppendCommonXml(xml, service);
    AddCfgMessageOnce(CFGMSG_IGNORED,
                      "The property \"Network\" is not a valid setting in Wardhollow 8.x, not needed since "
                      "\"AutoInterfaceNetworkRoute\" is set to false");
}

CString CFWCfgPPPoETunnel::GetFilledObjectsComment(const CString& name) const
{
    return LoadStringFormat(IDS_CFG_PPPOE_AUTOCREATED, static_cast<const char*>(name));
}

namespace {

// What a 9.x PPPoE tunnel cannot run over, by the section of the interface a PHYSIFACE names.
struct NotAnEthernet {
    // Compared without regard to case with the name of the section that holds the interface.
    const char* section;
    // Carries its article, because it is set into the sentence "is %s, which a 9.x PPPoE tunnel
    // cannot run over".
    const char* kind;
};
// An interface whose section has no row is reported in the words for a name that matches nothing,
// so a new kind of interface section needs a row here.
constexpr NotAnEthernet kNotAnEthernet[] = {
    {"VLAN", "a VLAN"},
    {"GREIFACES", "a GRE tunnel"},
    {"PPPOEIFACES", "a PPPoE tunnel"},
    {"PPTPL2TPIFACES", "a PPTP or L2TP client"},
    {"PPTPL2TPSERVERIFACES", "a PPTP or L2TP server"},
    {"LOOPBACKIFACES", "a loopback interface"},
    {"VPNIFACES", "an IPsec tunnel"},
    {"IFACEGROUPS", "an interface group"},
};

}  // namespace

// Expects a non-empty kept text, as AppendXml ensures. For a text "vlan1" naming an entry of the
// VLAN section, the message reads: PHYSIFACE "vlan1" is a VLAN, which a 9.x PPPoE tunnel cannot
// run over.
void CFWCfgPPPoETunnel::TellPhysIfaceLeftOut() const
{
    CFWCfg* document = GetDocument();
    const CFWCfgItem* named = document ? document->FindInterface(m_physIfaceText) : nullptr;
    // The entries kept for other entries' interface texts are no interfaces of the configuration.
    if (const auto* group = dynamic_cast<const CFWCfgIfaceGroup*>(named); group && group->IsAutoEntry())
        named = nullptr;
    const char* kind = nullptr;
    // No row matches when nothing was found or the automatic group was dropped above, and kind
    // then stays null. The section names differ, so at most one row can match.
    for (const NotAnEthernet& row : kNotAnEthernet) {
        if (named && named->GetSection() && named->GetSection()->GetSectionName().CompareNoCase(row.section) == 0)
            kind = row.kind;
    }
    // Named as the 8.x text names it, also while the XML pass holds the interface dot-free.
    const CString text = named && named->IsRenamedForXml() ? named->GetSavedName() : m_physIfaceText;
    CString cause;
    if (kind)
        cause.Format("is %s, which a 9.x PPPoE tunnel cannot run over", kind);
    else
        cause = "names no interface; a 9.x PPPoE tunnel runs over an Ethernet interface only";
    CString reason;
    reason.Format("PHYSIFACE \"%s\" %s. The tunnel is written without an Ethernet interface: set it up again on "
                  "the 9.x side before traffic over it can flow.",
                  static_cast<const char*>(text), static_cast<const char*>(cause));
    AddCfgItemMessage(CFGMSG_ERROR, this, reason);
}

// Needs m_name to be set beforehand, because the comment on the parser-made objects is built from
// it.
void CFWCfgPPPoETunnel::Load(const CfgIfaceRec& record, int32_t line)
{
    CFWCfg* document = GetDocument();
    const CfgIfaceKindRec& kind = record.kind;
    const CString physIface = FieldText(kind.physIface);
    SetEthernet(document->FindEthernetIface(physIface));
    // An empty PHYSIFACE is not kept or reported here; only a name that found no Ethernet
    // interface marks the line.
    if (!GetEthernet() && !physIface.IsEmpty()) {
        SetString(m_physIfaceText, physIface);
        document->AddUnconvertedLine(static_cast<uint32_t>(line), this);
    }
    SetAutoNames(kind.autoNames);
    SetServiceName(FieldText(kind.serviceName));
    LoadPPPFields(kind, GetFilledObjectsComment(m_name));
    SetAddress(document->ResolveAddress(FieldText(record.ip)));
    SetMTU(record.mtu);
    // A null or empty name leaves the tunnel's routing table as it was.
    if (record.routingTable && *record.routingTable)
        SetRoutingTable(record.routingTable);
}

// The same section name stands in kNotAnEthernet, which recognizes a PPPoE tunnel by it; the two
// have to stay alike.
CFWCfgPPPoEIfacesSect::CFWCfgPPPoEIfacesSect(CFWCfg* document)
    : CFWCfgPPPIfacesSect(document, "PPPOEIFACES", CfgIfaceSectKind::PPPoE)
{
}

// ---- PPTP and L2TP clients ----

CFWCfgL2TPClient::CFWCfgL2TPClient(CFWCfgSect* section)
    : CFWCfgPPPIface(section), m_originator(this), m_remoteGw(this)
{
}

// The flag, stored as 0 or 1, decides whether the name or the gateway reference is used by
// Validate and both writers. The reference is not cleared here.
void CFWCfgL2TPClient::SetRemoteGatewayName(int byName, const CString& name)
{
    SetDword(m_remoteGwByName, static_cast<uint32_t>(byName != 0));
    SetString(m_remoteGwName, name);
}

void CFWCfgL2TPClient::SetNbnsNames(const CString& first, const CString& second)
{
    SetString(m_nbnsName1, first);
    SetString(m_nbnsName2, second);
}

// The base handles the DNS names; the NBNS names are plain texts as well and need the same
// treatment.
void CFWCfgL2TPClient::RenameFilledObject(const CString& oldName, const CString& newName)
{
    CFWCfgPPPIface::RenameFilledObject(oldName, newName);
    for (CString* name : {&m_nbnsName1, &m_nbnsName2}) {
        if (name->CompareNoCase(oldName) == 0)
            SetString(*name, newName);
    }
}

CString CFWCfgL2TPClient::GetDescription(int flags) const
{
    if (flags == 0)
        return HostText(GetAddress());
    return flags == 1 ? CString(GetProtocolName()) : CString();
}

bool CFWCfgL2TPClient::Validate()
{
    if (!CFWCfgPPPIface::Validate())
        return false;
    SetErrorText(CString());
    CString error;
    // Only the form in use is checked. The name is passed without CFGSTR_EMPTY_OK, unlike the DNS
    // names.
    if (m_remoteGwByName) {
        if (!ValidateStringValue(m_remoteGwName, LoadStringFormat(IDS_CFG_REMOTE_GATEWAY_NAME), 32, error, 0)) {
            SetErrorText(error);
            return false;
        }
    } else if (!ValidateObjectRef(m_remoteGw.GetTarget(), IDS_CFG_REMOTE_GATEWAY, IDS_CFG_INTERFACE, error, 0)) {
        SetErrorText(error);
        return false;
    }
    // Encryption without the choice "none" needs MSCHAP or MSCHAPv2. MPPE 0x08 with authentication
    // 0x06 is refused, while 0x09 passes because bit 0x01 is set. The initial value, with all bits
    // on, passes for the same reason.
    if (m_mppe != 0 && !(m_mppe & 0x01) && !(m_authTypes & (CFGPPP_AUTH_MSCHAP | CFGPPP_AUTH_MSCHAPV2))) {
        SetErrorText(LoadStringFormat(IDS_CFG_MPPE_NEEDS_MSCHAP));
        return false;
    }
    return true;
}

CString CFWCfgL2TPClient::GetConnectText() const
{
    CString text = CString(GetProtocolName()) + " { " + GetPPPText();
    if (m_mppe != 0) {
        text += " MPPE { ALGORITHMS ";
        // Each word is followed by a comma and a blank, and TrimRight takes off the last pair:
        // 0x0C becomes "rc4-56, rc4-128".
        for (const CfgBitName& algorithm : kMppeAlgorithms) {
            if (m_mppe & algorithm.bit)
                text += CString(algorithm.cfgWord) + ", ";
        }
        text.TrimRight(", ");
        text += " } ";
    }
    if (m_originator.GetTarget())
        text += CString("SRCIP ") + HostText(m_originator.GetTarget()) + " ";
    if (m_remoteGwByName) {
        if (!m_remoteGwName.IsEmpty())
            text += CString("REMOTEGW DNS { ") + m_remoteGwName + " } ";
    } else if (m_remoteGw.GetTarget()) {
        text += CString("REMOTEGW ") + HostText(m_remoteGw.GetTarget()) + " ";
    }
    if (!m_nbnsName1.IsEmpty())
        text += CString("NBNSNAME1 ") + m_nbnsName1 + " ";
    if (!m_nbnsName2.IsEmpty())
        text += CString("NBNSNAME2 ") + m_nbnsName2 + " ";
    if (m_noReconf)
        text += "NORECONF ";
    return text + " }";
}

CString CFWCfgL2TPClient::GetCfgText() const
{
    // "any" and "core" in any letters, and an entry outside a section or document, give a bare "?"
    // in place of a line.
    if (m_name.CompareNoCase("any") == 0 || m_name.CompareNoCase("core") == 0 || !GetSection() || !GetDocument())
        return "?";
    CString pbr = GetPbrText();
    CString line;
    line.Format("%s %s %s %s  %s  %s  %s  0.0.0.0  ", static_cast<const char*>(m_name), static_cast<const char*>(pbr),
                static_cast<const char*>(GetMTUText()), static_cast<const char*>(GetConnectText()),
                static_cast<const char*>(HostText(GetAddress())), "", "");
    return line + "\r\n";
}

void CFWCfgL2TPClient::AppendXml(CString& xml, int)
{
    CFWCfg* document = GetDocument();
    if (!document)
        return;
    xml += "<L2TPClient ";
    if (!m_name.IsEmpty())
        AppendXmlAttr(xml, "Name", m_name);
    AppendXmlAttr(xml, "TunnelProtocol", GetProtocolName());
    if (GetAddress())
        AppendXmlNetObjectAttr(xml, "IP", GetAddress(), true, document, true);
    if (m_remoteGwByName) {
        // The endpoint is an address reference that adds objects by reference: a bare host
        // name would be taken for an object name, so a name travels in its "dns:" form.
        if (!m_remoteGwName.IsEmpty())
            AppendXmlAttr(xml, "RemoteEndpoint", CString("dns:") + m_remoteGwName);
    } else if (m_remoteGw.GetTarget()) {
        AppendXmlNetObjectAttr(xml, "RemoteEndpoint", m_remoteGw.GetTarget(), true, document, true);
    }
    // The type "Manual" is written only together with an address; without an originator both
    // attributes are absent.
    if (m_originator.GetTarget()) {
        AppendXmlAttr(xml, "OriginatorIPType", "Manual");
        AppendXmlNetObjectAttr(xml, "OriginatorIP", m_originator.GetTarget(), true, document, true);
    }
    AppendDnsXml(xml);
    // Collected first and passed as afterAuth, because the element is already closed when
    // AppendCommonXml returns. All four algorithms are written, as True or False.
    CString mppe;
    for (const CfgBitName& algorithm : kMppeAlgorithms)
        AppendXmlAttr(mppe, algorithm.xmlAttribute, (m_mppe & algorithm.bit) ? "True" : "False");
    AppendCommonXml(xml, CString(), mppe);
    AddCfgMessageOnce(CFGMSG_IGNORED,
                      "L2TPClient: The property \"Network\" is not a valid setting in Wardhollow 8.x, not needed since "
                      "\"AutoInterfaceNetworkRoute\" is set to false");
}

CString CFWCfgL2TPClient::GetFilledObjectsComment(const CString& name) const
{
    // The inner sum is bracketed so that it yields a CString first; the protocol name and the
    // blank alone are two character pointers, which cannot be added.
    return LoadStringFormat(IDS_CFG_CLIENT_AUTOCREATED,
                            static_cast<const char*>(GetProtocolName() + (" " + LoadStringFormat(IDS_CFG_CLIENT))),
                            static_cast<const char*>(name));
}

// Needs the document and m_name in place, as the label is built from the name.
void CFWCfgL2TPClient::Load(const CfgIfaceRec& record, int32_t)
{
    CFWCfg* document = GetDocument();
    const CfgIfaceKindRec& kind = record.kind;
    CString word = FieldText(kind.kindName);
    // Any word other than "l2tp", an empty one included, selects PPTP.
    SetProtocol(word.CompareNoCase("l2tp") == 0 ? 1 : 0);
    SetOriginator(document->ResolveAddress(FieldText(kind.srcIp)));
    // Only one form is filled, in step with the flag: a DNS name is kept as text, an address is
    // resolved to an object.
    if (kind.remoteGwByName)
        SetRemoteGatewayName(1, FieldText(kind.remoteGwDns));
    else
        SetRemoteGateway(document->ResolveAddress(FieldText(kind.remoteGw)));
    SetAutoNames(kind.autoNames);
    CString label = LoadStringFormat(IDS_CFG_CLIENT_AUTOCREATED,
                                     static_cast<const char*>(word + " " + LoadStringFormat(IDS_CFG_CLIENT)),
                                     static_cast<const char*>(m_name));
    LoadPPPFields(kind, label);
    SetNbnsNames(FieldText(kind.nbnsName1), FieldText(kind.nbnsName2));
    SetMppe(kind.mppe);
    SetNoReconf(kind.noReconf);
    LoadAddressFields(record);
}

// Serves both protocols in one section; each entry learns which one it is from its record. The
// name also has a row in kNotAnEthernet and must match it.
CFWCfgPPTPL2TPIfacesSect::CFWCfgPPTPL2TPIfacesSect(CFWCfg* document)
    : CFWCfgPPPIfacesSect(document, "PPTPL2TPIFACES", CfgIfaceSectKind::PPTPL2TP)
{
}
