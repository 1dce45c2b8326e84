/*
 * Turns parsed tunnel records into objects and writes them back as 8.x ID, AUTH and CONN lines or
 * as 9.x IPsecTunnel elements. Load resolves names and addresses to objects of the document; a
 * name that finds none is kept as text, so that the 8.x line can repeat it and the XML write can
 * report it. The section sets the order of a write: WriteAuthLines has to run before GetCfgText,
 * because it leaves in the tunnel the authentication name that the CONN line quotes. Generated
 * names are numbered across one write through a shared AuthNames.
 */
#include "cfgmodel/vpn/CFWCfgIPsecTunnel.h"

#include <memory>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/core/CfgRefChecks.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgPartMadeOnUse.h"
#include "cfgmodel/helpers/CfgSecretWipe.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/certs/CFWCfgCertificates.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/vpn/CFWCfgCfgModePool.h"
#include "cfgmodel/vpn/CFWCfgIDLists.h"
#include "cfgmodel/vpn/CFWCfgPSK.h"
#include "cfgmodel/vpn/CFWCfgPropLists.h"
#include "cfgparser/CfgAccessors.h"
#include "foundation/SecretWipe.h"

namespace {

// Works on a copy, so a test for blank text leaves the stored text with its spaces.
CString Trimmed(const CString& text)
{
    CString t = text;
    t.Trim();
    return t;
}

// The key under which WriteAuthLines files generated names: Site_0 and site_0 count as one name.
std::string LowerKey(const CString& text)
{
    std::string key(text.View());
    for (char& c : key)
        c = fl::AsciiLower(c);
    return key;
}

// The 8.x keyword of a local ID type; empty for none.
const char* LocalIdKeyword(uint16_t type)
{
    switch (type) {
    case 0: return "IP";
    case 1: return "DNS";
    case 2: return "EMAIL";
    case 5: return "LDAP_DN";
    // GetLocalIdForText takes this empty keyword as one of its reasons to look at the host
    // certificate.
    default: return "";
    }
}

// The 9.x LocalIDType; a distinguished name keeps its kind, an unknown type is "Auto".
const char* LocalIdXmlType(uint16_t type)
{
    switch (type) {
    case 0: return "IP";
    case 1: return "DNS";
    case 2: return "E-Mail";
    case 5: return "DistinguishedName";
    default: return "Auto";
    }
}

// The first item of a certificate's alternative-names text, when it is an e-mail address,
// a DNS name or an IP address ("email:", "DNS:", "IP Address:" as OpenSSL prints them):
// its 8.x keyword and text. An IPv6 address holds more colons and never matches.
bool SplitFirstAltName(const CString& altNames, CString& keyword, CString& text)
{
    // The first item alone decides: "DNS:gate, email:ops" gives DNS and gate. If the first item is
    // of another kind the answer is false, even when a later item would fit.
    CStringArray items;
    if (SplitTokens(altNames, items, ',', 0) == 0)
        return false;
    const CString& first = items[0];
    int colons = 0;
    for (int i = 0; i < first.GetLength(); ++i)
        colons += first[i] == ':';
    // An item without a colon is refused as well, so the Find below is sure to hit.
    if (colons != 1)
        return false;
    const int at = first.Find(':');
    CString kind = Trimmed(first.Left(at));
    CString value = Trimmed(first.Mid(at + 1));
    if (value.IsEmpty())
        return false;
    if (kind.CompareNoCase("email") == 0)
        keyword = "EMAIL";
    else if (kind.CompareNoCase("DNS") == 0)
        keyword = "DNS";
    else if (kind.CompareNoCase("IP Address") == 0)
        keyword = "IP";
    else
        return false;
    // Both outputs are set on success alone; after false they still hold what the caller put
    // there.
    text = value;
    return true;
}

// The names a tunnel's own ID and AUTH lines take after the tunnel's name.
CString LocalIdName(const CString& tunnel)
{
    return "loc_id_" + tunnel;
}
// Adds 5 characters to the tunnel's name, where LocalIdName adds 7. RefuseName measures with these
// same functions, so a changed prefix carries over to its length check.
CString CertAuthName(const CString& tunnel)
{
    return "Auth_" + tunnel;
}

// The name a tunnel's own AUTH line gives a key: "<key>_<n>" with the first n from `next` on
// that `taken` does not refuse; `next` moves past it.
template <class Taken>
CString NextPskAuthName(const CString& keyName, long& next, Taken taken)
{
    // With key site, next at 0 and site_0 refused, the loop moves on to 1, returns site_1 and
    // leaves next at 2. The following call for that key thus does not try the used numbers again.
    // The loop has no upper limit of its own; it ends when taken answers false.
    CString name;
    for (;; ++next) {
        name.Format("%s_%ld", static_cast<const char*>(keyName), next);
        if (!taken(name))
            break;
    }
    ++next;
    return name;
}

}  // namespace

// ---- the tunnel ----

CFWCfgIPsecTunnel::CFWCfgIPsecTunnel(CFWCfgSect* section)
    : CFWCfgIfaceBase(section),
      m_psk(this),
      m_rootCerts(this),
      m_hostCert(this),
      m_keepAliveSource(this),
      m_keepAliveDest(this),
      m_localNet(this),
      m_remoteNet(this),
      m_localIp(this),
      m_slaveLocalIp(this),
      m_sharedLocalIp(this),
      m_remoteGw(this),
      m_ikeList(this),
      m_ipsecList(this),
      m_idList(this),
      m_pool(this)
{
    // Without a document the version counts as 0, which selects the older defaults. From 8400000
    // on the MTU starts at 1420, and from 8600000 on dead peer detection starts switched on. Load
    // later puts the record's values in their place.
    const uint32_t firmware = GetDocument() ? GetDocument()->GetFirmwareVersion() : 0;
    m_mtu = firmware >= 8400000 ? 1420 : kDefaultIfaceMTU;
    m_deadPeerDetection = firmware >= 8600000 ? 1 : 0;
}

// The wipe has to happen here, while the password string still owns its buffer; the members are
// destroyed right after.
CFWCfgIPsecTunnel::~CFWCfgIPsecTunnel() { WipeSecretText(m_xauthPassword); }

CFWCfgPSK* CFWCfgIPsecTunnel::GetPSK() const { return m_psk.GetTarget(); }
CFWCfgCertificate* CFWCfgIPsecTunnel::GetHostCert() const { return m_hostCert.GetTarget(); }
CFWCfgIDListSect* CFWCfgIPsecTunnel::GetIDList() const { return m_idList.GetTarget(); }
CFWCfgCfgModePool* CFWCfgIPsecTunnel::GetConfigModePool() const { return m_pool.GetTarget(); }

// Null when the tunnel stands in no IPSEC sub-section; the setters that look up lists then change
// nothing.
CFWCfgIPsecSect* CFWCfgIPsecTunnel::GetGroup() const
{
    auto* section = dynamic_cast<CFWCfgIPsecSubSect*>(GetSection());
    return section ? section->GetOwnerGroup() : nullptr;
}

// A tunnel without a document counts as having no capability, so it follows the rules for
// documents without IKEv2.
bool CFWCfgIPsecTunnel::HasCapability(const char* name) const
{
    return GetDocument() && GetDocument()->HasCapability(name);
}

// Reading does not create the part: a tunnel without one answers with a shared empty record, so
// callers need no test for null.
const CFWCfgIPsecTunnel::Unresolved& CFWCfgIPsecTunnel::GetUnresolved() const
{
    static const Unresolved none;
    return m_unresolved ? *m_unresolved : none;
}

// Creates the part on first use. Call it to store something, and GetUnresolved to read.
CFWCfgIPsecTunnel::Unresolved& CFWCfgIPsecTunnel::UnresolvedParts()
{
    return CfgPartMadeOnUse(m_unresolved);
}

void CFWCfgIPsecTunnel::SetSAGranularity(uint32_t value)
{
    // The value 2 is remembered in saPerProtocol, for the warning of ReportUnresolved, and stored
    // as 0 below. A later value resets the flag if the part exists, but no part is created just to
    // hold false.
    if (value == 2 || m_unresolved)
        UnresolvedParts().saPerProtocol = value == 2;
    SetDword(m_saGranularity, value == CFGTUNNEL_SA_PER_HOST || value == CFGTUNNEL_SA_PER_PORT ? value : 0u);
}

void CFWCfgIPsecTunnel::SetConfigMode(uint32_t on)
{
    SetDword(m_configMode, on ? 1u : 0u);
    CFWCfgCfgModePool* pool = nullptr;
    // The tunnel is bound to the first entry of the pool section. If the mode is off, or the
    // group, the section or the entry is missing, the reference is cleared, while m_configMode
    // follows the argument in each case.
    if (on && GetGroup()) {
        CFWCfgSect* pools = GetGroup()->FindByName("CFGMODEPOOL", false);
        pool = pools && pools->GetItemCount() > 0 ? dynamic_cast<CFWCfgCfgModePool*>(pools->GetItem(0)) : nullptr;
    }
    m_pool.SetTarget(pool);
}

// Without a group the old reference stays. Otherwise a blank name, an unknown one or an item of
// another class clears it, and Load relies on that empty reference to notice a name that found
// nothing.
void CFWCfgIPsecTunnel::SetIKEPropList(const CString& name)
{
    if (!GetGroup())
        return;
    CFWCfgSect* lists = GetGroup()->FindByName("IKE_PROPLISTS", true);
    CFWCfgItem* found = lists && !Trimmed(name).IsEmpty() ? lists->FindItemInherited(name, true) : nullptr;
    m_ikeList.SetTarget(dynamic_cast<CFWCfgIKEPropList*>(found));
}

// Follows the rules of SetIKEPropList, with the lists of the IPSEC_PROPLISTS sub-section.
void CFWCfgIPsecTunnel::SetIPsecPropList(const CString& name)
{
    if (!GetGroup())
        return;
    CFWCfgSect* lists = GetGroup()->FindByName("IPSEC_PROPLISTS", true);
    CFWCfgItem* found = lists && !Trimmed(name).IsEmpty() ? lists->FindItemInherited(name, true) : nullptr;
    m_ipsecList.SetTarget(dynamic_cast<CFWCfgIPsecPropList*>(found));
}

void CFWCfgIPsecTunnel::SetIDList(const CString& name)
{
    if (!GetGroup())
        return;
    // ID lists are sub-sections and not items, so branch is looked up as IDLIST_branch. A blank
    // name clears the reference without a search for the bare prefix.
    CFWCfgSect* list = Trimmed(name).IsEmpty() ? nullptr : GetGroup()->FindByName(CString("IDLIST_") + name, true);
    m_idList.SetTarget(dynamic_cast<CFWCfgIDListSect*>(list));
}

// Needs a document, which is used without a test; Parse checks for it before any row is loaded.
// The line number marks the tunnel's source line as unconverted for each part that cannot be
// resolved. The other sections must be loaded by now, since a name looked up too early would end
// among the unresolved ones.
void CFWCfgIPsecTunnel::Load(const CfgTunnelRec& record, int32_t line)
{
    CFWCfg* document = GetDocument();
    SetDword(m_xauth, record.xauth ? 1u : 0u);
    SetDword(m_xauthClient, record.xauthClient ? 1u : 0u);
    SetString(m_xauthUser, FieldText(record.xauthUser));
    SetXAuthPassword(FieldText(record.xauthPassword));
    m_localIp.SetTarget(dynamic_cast<CFWCfgNetObject*>(document->ResolveAddress(FieldText(record.localIp))));
    m_slaveLocalIp.SetTarget(
        dynamic_cast<CFWCfgNetObject*>(document->ResolveAddress(FieldText(record.slaveLocalIp))));
    m_sharedLocalIp.SetTarget(
        dynamic_cast<CFWCfgNetObject*>(document->ResolveAddress(FieldText(record.sharedLocalIp))));
    // An address text the model cannot represent stays as read for the 8.x line, and marks it.
    auto address = [&](CFWCfgNetObjectRef& ref, const char* text, CString Unresolved::*keep) {
        int status = 0;
        ref.SetTarget(dynamic_cast<CFWCfgNetObject*>(document->FindNetObject(text ? text : "", &status)));
        // With any other status no text is kept and no line is marked, whether or not an object
        // was found.
        if (status == 2) {
            UnresolvedParts().*keep = text;
            document->AddUnconvertedLine(static_cast<uint32_t>(line));
        }
    };
    address(m_localNet, record.localNet, &Unresolved::localNet);
    address(m_remoteNet, record.remoteNet, &Unresolved::remoteNet);
    // The flag selects which form of the gateway is loaded, the DNS name or the address; the other
    // one is left alone.
    SetDword(m_gatewayByDns, record.gatewayByDns ? 1u : 0u);
    if (record.gatewayByDns)
        SetString(m_gatewayDns, FieldText(record.gatewayDns));
    else
        address(m_remoteGw, record.gateway, &Unresolved::gateway);
    // Pairs a setter with the reference it fills. The setter runs first; if the name is not blank
    // and the reference is still empty, the name is kept as read and the line is marked. A blank
    // name passes without a mark, and Validate later refuses a tunnel without its proposal lists.
    auto named = [&](auto setter, auto& ref, const CString& name, CString Unresolved::*keep) {
        (this->*setter)(name);
        if (ref.IsEmpty() && !Trimmed(name).IsEmpty()) {
            UnresolvedParts().*keep = name;
            document->AddUnconvertedLine(static_cast<uint32_t>(line));
        }
    };
    named(&CFWCfgIPsecTunnel::SetIKEPropList, m_ikeList, FieldText(record.ikeProposalList), &Unresolved::ikeList);
    named(&CFWCfgIPsecTunnel::SetIPsecPropList, m_ipsecList, FieldText(record.ipsecProposalList),
          &Unresolved::ipsecList);
    // Any code but 1 becomes 2, so the writers have two cases: 1 is transport and 2 is tunnel.
    SetDword(m_encapsulation, record.encapsulation == 1 ? 1u : 2u);

    const CfgTunnelAuthRec& auth = record.auth;
    SetDword(m_certAuth, auth.kind != 0 ? 1u : 0u);
    // The local ID of any AUTH entry is the tunnel's: a key's own AUTH line is written back
    // without it, so it would be lost otherwise.
    SetString(m_localId, Trimmed(FieldText(auth.localIdValue)));
    // An ID that is blank after trimming loses its type as well, so that no type is written
    // without a value.
    m_localIdType = m_localId.IsEmpty() ? uint16_t{CFGTUNNEL_NO_LOCAL_ID} : static_cast<uint16_t>(auth.localIdType);
    if (!m_certAuth) {
        CString name = FieldText(auth.entryName);
        if (auth.connAuth) {
            // A per-connection copy "site_12" of the key "site".
            int end = name.GetLength();
            // The digits go first and then the underscores before them, so site2_1 becomes site2.
            // This takes off the suffix that NextPskAuthName puts on, so that a tunnel's own AUTH
            // entry leads back to the key it was made from.
            while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9')
                --end;
            while (end > 0 && name[end - 1] == '_')
                --end;
            name = name.Left(end);
        }
        m_psk.SetTarget(dynamic_cast<CFWCfgPSK*>(document->FindPsk(name, true)));
        if (m_psk.IsEmpty()) {
            // Kept as read, suffix included, and not in the shortened form used for the search.
            UnresolvedParts().key = FieldText(auth.entryName);
            document->AddUnconvertedLine(static_cast<uint32_t>(line));
        }
    } else {
        const CString host = FieldText(auth.hostCert);
        m_hostCert.SetTarget(dynamic_cast<CFWCfgCertificate*>(document->FindCertificate(host, true)));
        // An entry that names no host certificate is not marked here; Validate refuses a tunnel
        // that has neither a key nor its certificates.
        if (m_hostCert.IsEmpty() && !Trimmed(host).IsEmpty()) {
            UnresolvedParts().hostCert = host;
            document->AddUnconvertedLine(static_cast<uint32_t>(line));
        }
        // The array and its entries may be null: a null array ends the loop at once, a null entry
        // reads as empty and is passed over. Found certificates and missing names go to separate
        // lists, so the missing ones are written after the found ones, whatever their order was.
        for (uint32_t i = 0; auth.rootCerts && i < auth.rootCertCount; ++i) {
            const char* root = auth.rootCerts[i] ? auth.rootCerts[i] : "";
            auto* cert = dynamic_cast<CFWCfgCertificate*>(document->FindCertificate(root, true));
            if (cert) {
                m_rootCerts.Add(cert);
            } else if (*root) {
                UnresolvedParts().rootCerts.Add(root);
                document->AddUnconvertedLine(static_cast<uint32_t>(line));
            }
        }
        // With IKEv2, an ID equal to the first alternative name of the host certificate can be
        // taken from the certificate again. Its type is dropped and its text kept: the XML then
        // leaves the ID out, and GetLocalIdForText fetches keyword and text from the certificate
        // for the 8.x lines.
        CString keyword, text;
        if (document->HasCapability("IKEV2") && GetHostCert() &&
            SplitFirstAltName(GetHostCert()->GetAlternativeNames(), keyword, text) &&
            text.CompareNoCase(m_localId) == 0)
            m_localIdType = CFGTUNNEL_NO_LOCAL_ID;
    }
    SetDword(m_enforceLocalId, auth.localIdEnforce ? 1u : 0u);
    const CString idList = FieldText(auth.idList);
    if (!Trimmed(idList).IsEmpty())
        named(&CFWCfgIPsecTunnel::SetIDList, m_idList, idList, &Unresolved::idList);

    SetDword(m_dontVerifyPad, record.dontVerifyPad ? 1u : 0u);
    SetDword(m_ikeGroup, static_cast<uint32_t>(record.ikeGroup));
    SetAggressiveMode(static_cast<uint32_t>(record.aggressiveMode));
    SetPFS(static_cast<uint32_t>(record.pfs));
    SetDword(m_pfsGroup, static_cast<uint32_t>(record.pfsGroup));
    SetSAGranularity(static_cast<uint32_t>(record.saGranularity));
    SetDword(m_keepAlive, static_cast<uint32_t>(record.keepalive));
    m_keepAliveSource.SetTarget(
        dynamic_cast<CFWCfgNetObject*>(document->ResolveAddress(FieldText(record.keepaliveSource))));
    m_keepAliveDest.SetTarget(dynamic_cast<CFWCfgNetObject*>(document->ResolveAddress(FieldText(record.keepaliveDest))));
    SetDword(m_dhcpOverIpsec, record.dhcpOverIpsec ? 1u : 0u);
    SetDword(m_addRoute, record.addRoute ? 1u : 0u);
    SetDword(m_natTraversal, static_cast<uint32_t>(record.natTraversal));
    SetMTU(record.mtu);
    SetConfigMode(static_cast<uint32_t>(record.configMode));
    SetDword(m_scip, record.scip ? 1u : 0u);
    SetDword(m_eap, record.eap ? 1u : 0u);
    SetDword(m_deadPeerDetection, record.deadPeerDetection ? 1u : 0u);
    SetDword(m_forceOpen, record.forceOpen ? 1u : 0u);
    // An absent or empty name leaves the routing table the tunnel already has.
    if (record.routingTable && *record.routingTable)
        SetRoutingTable(record.routingTable);
    SetDword(m_maxIpsecPerIke, record.maxIpsecPerIke);
    SetDword(m_maxIpsecLimitViolations, record.maxIpsecLimitViolations);
}

bool CFWCfgIPsecTunnel::Validate()
{
    // The error text is emptied first and the checks stop at the first failure, whose text it then
    // holds. References are judged by their objects, so a name that Load kept as unresolved counts
    // as missing here.
    SetErrorText(CString());
    CString error;
    auto fail = [&](const CString& text) {
        SetErrorText(text);
        return false;
    };
    const unsigned entity = IDS_CFG_IPSEC_TUNNEL;
    CFWCfg* document = GetDocument();
    // Both XAUTH roles and aggressive mode are refused with IKEv2; AppendXml leaves out their
    // attributes under the same capability.
    if (HasCapability("IKEV2")) {
        if (m_xauth || m_xauthClient)
            return fail(LoadStringFormat(IDS_CFG_NOT_WITH_IKEV2,
                                         static_cast<const char*>(LoadStringFormat(IDS_CFG_XAUTH_PARAMETERS))));
        if (m_aggressiveMode == 1)
            return fail(LoadStringFormat(IDS_CFG_NOT_WITH_IKEV2,
                                         static_cast<const char*>(LoadStringFormat(IDS_CFG_AGGRESSIVE_MODE))));
    }
    // The check gets a copy, so nothing it may do to the text reaches the tunnel's own name.
    CString name = m_name;
    if (!ValidateObjectName(name, LoadStringFormat(entity), 32, error, 0))
        return fail(error);
    auto* section = dynamic_cast<CFWCfgIPsecSubSect*>(GetSection());
    // CheckNameFree has already turned the exception of a clash into false, so the failure can be
    // reported like the others.
    if (section && !section->CheckNameFree(this))
        return fail(LoadStringFormat(IDS_CFG_NAME_USED_BY_OTHER, static_cast<const char*>(m_name)));
    if (!IsValidRoutingTableName(document, m_routingTable))
        return fail(LoadStringFormat(IDS_CFG_NO_ROUTING_TABLE));
    // The order of the rows is the order of the complaints. Local address and gateway carry the
    // optional flag and the two networks do not; a tunnel whose gateway is a DNS name has no
    // gateway object to offer.
    const struct {
        const CFWCfgNetObject* object;
        unsigned role;
        int flags;
    } refs[] = {
        {m_localIp.GetTarget(), IDS_CFG_LOCAL_IP, CFGREF_OPTIONAL | CFGREF_SINGLE_HOST},
        {m_localNet.GetTarget(), IDS_CFG_LOCAL_NETWORK, 0},
        {m_remoteNet.GetTarget(), IDS_CFG_REMOTE_NETWORK, 0},
        {m_remoteGw.GetTarget(), IDS_CFG_REMOTE_GATEWAY, CFGREF_OPTIONAL},
    };
    for (const auto& ref : refs) {
        if (!ValidateObjectRef(ref.object, ref.role, entity, error, ref.flags))
            return fail(error);
    }
    // A gateway given by DNS name is not compared, since it has no range to compare. A gateway of
    // one address must not be an address of the document's own interfaces: the same object is
    // refused, and so is another object whose first and last address are equal to it.
    const CFWCfgNetObject* gateway = m_gatewayByDns ? nullptr : m_remoteGw.GetTarget();
    if (gateway && gateway->IsSingleAddress() && document) {
        const IpRange range = gateway->GetRange();
        CFWCfgSect* ifaces = document->FindSection("IFACES");
        for (int i = 0; ifaces && i < ifaces->GetItemCount(); ++i) {
            auto* iface = dynamic_cast<CFWCfgIPIface*>(ifaces->GetItem(i));
            const CFWCfgNetObject* own = iface ? iface->GetAddress() : nullptr;
            if (!own)
                continue;
            const IpRange ownRange = own->GetRange();
            if (own == gateway || (ownRange.first == range.first && ownRange.last == range.last))
                return fail(LoadStringFormat(IDS_CFG_TUNNEL_OWN_IP, static_cast<const char*>(iface->GetName())));
        }
    }
    // Before firmware 8100000 the gateway has to be one address; from that version on a wider
    // object passes.
    if (gateway && !gateway->IsSingleAddress() && document && document->GetFirmwareVersion() < 8100000)
        return fail(LoadStringFormat(IDS_CFG_GATEWAY_SINGLE_HOST));
    // The flags for the XAUTH user and password depend on the firmware, 15 from 8500100 on and 3
    // before; the gateway name is checked with 3 in either case.
    const int textFlags = document && document->GetFirmwareVersion() >= 8500100 ? 15 : 3;
    if (m_gatewayByDns &&
        !ValidateStringValue(m_gatewayDns, LoadStringFormat(IDS_CFG_REMOTE_GATEWAY_NAME), 64, error, 3))
        return fail(error);
    if (m_xauthClient) {
        // Checked as copies: the password is never trimmed or changed by a check.
        const CString user = m_xauthUser;
        const CString password = m_xauthPassword;
        if (!ValidateStringValue(user, LoadStringFormat(IDS_CFG_USERNAME), 64, error, textFlags) ||
            !ValidateStringValue(password, LoadStringFormat(IDS_CFG_PASSWORD), 64, error, textFlags))
            return fail(error);
    }
    // A host certificate alone is not enough: without a key, at least one root certificate has to
    // be there too.
    if (!GetPSK() && !(GetHostCert() && m_rootCerts.GetCount() > 0))
        return fail(LoadStringFormat(IDS_CFG_TUNNEL_NO_AUTH));
    if (m_ikeList.IsEmpty())
        return fail(LoadStringFormat(IDS_CFG_TUNNEL_NO_IKE_LIST));
    if (m_ipsecList.IsEmpty())
        return fail(LoadStringFormat(IDS_CFG_TUNNEL_NO_IPSEC_LIST));
    // 0 and 0xFFFFFFFF pass without a range check, and AppendXml writes no MTU for them. Other
    // values must lie from 100 to 65500: 99 and 65501 are refused, both limits pass.
    if (m_mtu != 0 && m_mtu != 0xFFFFFFFFu && (m_mtu < 100 || m_mtu > 65500))
        return fail(LoadStringFormat(IDS_CFG_PLAINTEXT_MTU) + LoadStringFormat(IDS_CFG_COLON) + " " +
                    LoadStringFormat(IDS_CFG_INTEGER_BETWEEN, 100u, 65500u));
    return true;
}

void CFWCfgIPsecTunnel::GetLocalIdForText(CString& keyword, CString& text) const
{
    // The stored ID comes first. The certificate's first alternative name steps in for IKEv2
    // certificate tunnels whose keyword or text is missing, and it replaces both, so a keyword
    // from one source is not joined to a text from the other. If that name cannot be split, the
    // stored pair stays.
    keyword = LocalIdKeyword(m_localIdType);
    text = m_localId;
    if (m_certAuth && HasCapability("IKEV2") && (keyword.IsEmpty() || Trimmed(text).IsEmpty()) && GetHostCert()) {
        CString altKeyword, altText;
        if (SplitFirstAltName(GetHostCert()->GetAlternativeNames(), altKeyword, altText)) {
            keyword = altKeyword;
            text = altText;
        }
    }
}

CString CFWCfgIPsecTunnel::GetIdLine(const CString& keyword, const CString& text) const
{
    CString line;
    // Tunnel north with type DNS, text gate and enforcement gives ID loc_id_north DNS "gate"
    // ENFORCE CONN_ID. Without enforcement the word is missing and two spaces stand in its place.
    line.Format("  ID %s %s \"%s\" %s CONN_ID\r\n", static_cast<const char*>(LocalIdName(m_name)),
                static_cast<const char*>(keyword), static_cast<const char*>(EscapeCfgString(text, 0)),
                m_enforceLocalId ? "ENFORCE" : "");
    return line;
}

// Writes the ID and AUTH lines that belong to this tunnel alone and stores the name for its CONN
// line in m_pskAuthName or m_certAuthName. A key tunnel without a local ID or an ID list writes
// nothing and takes the name of the key itself. For XML the same lines go out as comments, by the
// same path and with the same numbering.
void CFWCfgIPsecTunnel::WriteAuthLines(CString& out, AuthNames& authNames, int flags)
{
    const bool xml = (flags & CFGWRITE_XML) != 0;
    CString keyText;  // masked in the XML comments
    auto put = [&](const CString& line) {
        if (!xml) {
            out += line;
            return;
        }
        // Wherever the key stands: a name may hold it too.
        CString masked = line;
        // The mask is applied in place to a copy, and the length is given back unchanged. The
        // keyText it searches for has to be filled before the AUTH line is put, or the key would
        // stay readable in the comment.
        const int length = masked.GetLength();
        Secret_MaskText(masked.GetBuffer(length), static_cast<size_t>(length), keyText.View());
        masked.ReleaseBuffer(length);
        out += "  <!-- ";
        out += XmlCommentText(masked);
        out += "  -->\r\n";
    };
    const CString localIdName = LocalIdName(m_name);
    if (!m_certAuth) {
        const bool hasLocalId = !Trimmed(m_localId).IsEmpty();
        CFWCfgPSK* key = GetPSK();
        if (!WritesOwnPskAuth()) {
            // Made at every write for that write's CONN line: no change to the tunnel.
            m_pskAuthName = key ? key->GetName() : CString();
            return;
        }
        if (hasLocalId)
            put(GetIdLine(LocalIdKeyword(m_localIdType), m_localId));
        CString line;
        if (key) {
            CFWCfg* document = GetDocument();
            // A candidate is refused when an earlier tunnel of this write took it or when the
            // document has a key of that name. If two tunnels use key site and another key is
            // called site_0, they get site_1 and site_2. The counter is kept per key name in lower
            // case, and a new key starts at 0.
            const CString name = NextPskAuthName(
                key->GetName(), authNames.nextSuffix[LowerKey(key->GetName())], [&](const CString& candidate) {
                    return authNames.made.count(LowerKey(candidate)) || (document && document->FindPsk(candidate, true));
                });
            authNames.made.insert(LowerKey(name));
            m_pskAuthName = name;
            // This must be the exact text that the line holds, with the 0x of a hex key or the
            // escapes of an ASCII key, because the mask looks for it in the finished line.
            keyText = key->GetEncoding() == CFGPSK_HEX ? CString("0x") + key->GetKey() : EscapeCfgString(key->GetKey(), 0);
            if (key->GetEncoding() == CFGPSK_HEX)
                line.Format("  AUTH %s PSK { %s \"0x%s\" ", static_cast<const char*>(name), "HEX",
                            static_cast<const char*>(key->GetKey()));
            else
                line.Format("  AUTH %s PSK { %s \"%s\" ", static_cast<const char*>(name), "ASCII",
                            static_cast<const char*>(keyText));
        } else {
            m_pskAuthName.Empty();
            line = "AUTH ???? PSK { ??? ??? ";
        }
        // A list that Load did not find is still written, under the name that was read.
        const CString idList = GetIDList() ? GetIDList()->GetSubSectName() : GetUnresolved().idList;
        if (!idList.IsEmpty())
            line += CString(" IDLIST ") + idList + " ";
        // CONN_AUTH stands once, behind the local ID or, without one, behind the ID list.
        if (hasLocalId)
            line += CString("LOCAL_ID ") + localIdName + " CONN_AUTH ";
        else if (!idList.IsEmpty())
            line += "CONN_AUTH ";
        line += " }\r\n";
        put(line);
        // Both strings hold the key in readable form. By now put has added its own text to the
        // output, so they can be wiped.
        WipeSecretText(line);
        WipeSecretText(keyText);
        return;
    }
    // From here on the tunnel uses certificates. The ID may come from the host certificate, so the
    // test below looks at the text found and not at m_localId.
    CString keyword, text;
    GetLocalIdForText(keyword, text);
    const bool hasLocalId = !Trimmed(text).IsEmpty();
    if (hasLocalId)
        put(GetIdLine(keyword, text));
    // No counter is needed here, unlike for keys: the name follows from the tunnel's own name.
    const CString authName = CertAuthName(m_name);
    m_certAuthName = authName;
    CString line = CString("  AUTH ") + authName + " CERT { HOSTCERT ";
    // A host certificate that was not found is written by the name that was read, and so are
    // missing roots below.
    line += GetHostCert() ? GetHostCert()->GetName() : GetUnresolved().hostCert;
    // The parser reads one name after each ROOTCERT.
    for (int i = 0; i < m_rootCerts.GetCount(); ++i)
        line += CString(" ROOTCERT ") + m_rootCerts.GetAt(i)->GetName();
    for (INT_PTR i = 0; i < GetUnresolved().rootCerts.GetSize(); ++i)
        line += CString(" ROOTCERT ") + GetUnresolved().rootCerts[i];
    line += " ";
    const CString idList = GetIDList() ? GetIDList()->GetSubSectName() : GetUnresolved().idList;
    if (!idList.IsEmpty())
        line += CString(" IDLIST ") + idList;
    if (hasLocalId)
        line += CString(" LOCAL_ID ") + localIdName + " CONN_AUTH ";
    line += " }\r\n";
    put(line);
}

void CFWCfgIPsecTunnel::RefuseName(const CString& name) const
{
    CFWCfgIfaceBase::RefuseName(name);
    // A tunnel that has no name yet, or keeps its name, is not measured further. A rename must
    // also leave room for the names made from it.
    if (m_name.IsEmpty() || name == m_name)
        return;
    CString keyword, text;
    GetLocalIdForText(keyword, text);
    // The test follows WriteAuthLines: a certificate tunnel may take its ID from the certificate,
    // so that ID counts too. LocalIdName adds 7 characters, so a new name 6 below kCfgNameMax is
    // one too long when there is a local ID.
    if (!Trimmed(m_certAuth ? text : m_localId).IsEmpty() && LocalIdName(name).GetLength() > CFWCfgSect::kCfgNameMax)
        RefuseMadeName(name, "its local ID", LocalIdName(name), false);
    if (m_certAuth && CertAuthName(name).GetLength() > CFWCfgSect::kCfgNameMax)
        RefuseMadeName(name, "its certificate authentication", CertAuthName(name), false);
}

bool CFWCfgIPsecTunnel::WritesOwnPskAuth() const
{
    // The key's own AUTH line is shared by its tunnels, so a local ID or an ID list of one tunnel
    // calls for a separate line. A list known just by its unresolved name counts as well, or it
    // would be lost from the text.
    return !m_certAuth && (!Trimmed(m_localId).IsEmpty() || !m_idList.IsEmpty() || !GetUnresolved().idList.IsEmpty());
}

// Runs the numbering of WriteAuthLines for a key that would be called name and returns the last
// name made. With 3 lines and no clash it passes x_0 and x_1 and answers x_2; with 0 lines the
// answer is empty.
CString CFWCfgIPsecTunnel::GetLastPskAuthName(const CFWCfgPSK& key, const CString& name, int lines)
{
    CFWCfg* document = key.GetDocument();
    long next = 0;
    CString last;
    for (int i = 0; i < lines; ++i) {
        // The key itself, renamed, no longer holds its old name.
        last = NextPskAuthName(name, next, [&](const CString& candidate) {
            const CFWCfgItem* found = document ? document->FindPsk(candidate, true) : nullptr;
            return found && found != &key;
        });
    }
    return last;
}

CString CFWCfgIPsecTunnel::GetCfgText() const
{
    // Builds the CONN line from pieces in a fixed order. The AUTH name is read from the tunnel and
    // not made here, so WriteAuthLines must have run for it in the same write; otherwise the line
    // would quote an older or empty name.
    CFWCfg* document = GetDocument();
    if (!document)
        return CString();
    auto fmt = [](const char* format, const CString& text) {
        CString part;
        part.Format(format, static_cast<const char*>(text));
        return part;
    };
    // The two helpers differ for a missing object: host gives an empty text, shown falls back to
    // the text that Load kept.
    auto host = [](const CFWCfgNetObjectRef& ref) {
        return ref.GetTarget() ? ref.GetTarget()->GetDisplayText(true) : CString();
    };
    auto shown = [](const CFWCfgNetObjectRef& ref, const CString& kept) {
        return ref.GetTarget() ? ref.GetTarget()->GetDisplayText(false) : kept;
    };
    const CString a = m_name.IsEmpty() ? CString() : fmt("CONN %s", m_name);
    CString b;
    if (m_dhcpOverIpsec)
        b += "DHCPOVERIPSEC ";
    if (m_addRoute)
        b += "ADDROUTE ";
    if (m_xauth)
        b += "XAUTH {} ";
    if (m_xauthClient) {
        b += "XAUTHCLIENT { ";
        if (!m_xauthUser.IsEmpty())
            b += fmt("USERNAME \"%s\" ", EscapeCfgString(m_xauthUser, 0));
        if (!m_xauthPassword.IsEmpty())
            b += fmt("PASSWORD \"%s\" ", EscapeCfgString(m_xauthPassword, 0));
        b += " } ";
    }
    CString c;
    if (!m_localIp.IsEmpty())
        c = fmt("LOCAL_IP %s", host(m_localIp));
    // Load reads the slave and shared addresses in any document, but they are written just with
    // the HA capability.
    if (document->HasCapability("HA")) {
        if (!m_slaveLocalIp.IsEmpty())
            c += CString(" SLAVE { LOCAL_IP ") + host(m_slaveLocalIp) + " } ";
        if (!m_sharedLocalIp.IsEmpty())
            c += CString(" SHARED { LOCAL_IP ") + host(m_sharedLocalIp) + " } ";
    }
    const CString localNet = shown(m_localNet, GetUnresolved().localNet);
    const CString remoteNet = shown(m_remoteNet, GetUnresolved().remoteNet);
    const CString d = localNet.IsEmpty() ? CString() : fmt("LOCAL_NET %s", localNet);
    const CString e = remoteNet.IsEmpty() ? CString() : fmt("REMOTE_NET %s", remoteNet);
    CString f;
    if (m_gatewayByDns) {
        if (!m_gatewayDns.IsEmpty())
            f = fmt("REMOTE_GW DNS { %s }", m_gatewayDns);
    } else {
        // A gateway that could not be converted is still written here from its kept text, although
        // AppendXml leaves the whole tunnel out.
        const CString gateway = shown(m_remoteGw, GetUnresolved().gateway);
        if (!gateway.IsEmpty())
            f = fmt("REMOTE_GW %s", gateway);
    }
    const CString g = m_aggressiveMode ? "AGGRESSIVE_MODE" : "MAIN_MODE";
    CString h;
    h.Format("%u", m_ikeGroup);
    const CString i = m_saGranularity == CFGTUNNEL_SA_PER_HOST   ? "SA_PER_HOST"
                      : m_saGranularity == CFGTUNNEL_SA_PER_PORT ? "SA_PER_PORT"
                                                                 : "SA_PER_NET";
    CString j;
    if (m_pfs)
        j.Format("%s PFSGROUP %u", "PFS", m_pfsGroup);
    CString k;
    // 0 writes nothing, 2 adds source and destination in braces, and any other value gives the
    // bare keyword. AppendXml maps the same values to Disabled, Manual and Auto.
    if (m_keepAlive) {
        k = "KEEPALIVE ";
        if (m_keepAlive == 2)
            k += CString("{ ") + host(m_keepAliveSource) + " " + host(m_keepAliveDest) + " } ";
    }
    if (m_dontVerifyPad)
        k += "DONT_VERIFY_PAD";
    // 1 is written as force and 2 as disable; other values, 0 among them, add nothing to the line.
    if (m_natTraversal == 1 || m_natTraversal == 2)
        k += CString(" NATT { ") + (m_natTraversal == 1 ? "force" : "disable") + " } ";
    // A proposal list that was not found is quoted by the name that was read.
    const CString ike = m_ikeList.GetTarget() ? m_ikeList.GetTarget()->GetName() : GetUnresolved().ikeList;
    const CString ipsec = m_ipsecList.GetTarget() ? m_ipsecList.GetTarget()->GetName() : GetUnresolved().ipsecList;
    const CString l = ike.IsEmpty() ? CString() : fmt("IKEPROPLIST %s", ike);
    const CString m = ipsec.IsEmpty() ? CString() : fmt("IPSECPROPLIST %s", ipsec);
    const CString n = m_certAuth ? m_certAuthName : m_pskAuthName;
    CString line;
    // The pieces a to n fill the fourteen places in order, so a new piece needs a place and an
    // argument at the same position. Numbers were made into text above, so each place is a %s. An
    // empty piece still leaves its space in the line.
    line.Format("%s %s %s %s %s %s %s IKEGROUP %s %s %s %s %s %s AUTH %s ", static_cast<const char*>(a),
                static_cast<const char*>(b), static_cast<const char*>(c), static_cast<const char*>(d),
                static_cast<const char*>(e), static_cast<const char*>(f), static_cast<const char*>(g),
                static_cast<const char*>(h), static_cast<const char*>(i), static_cast<const char*>(j),
                static_cast<const char*>(k), static_cast<const char*>(l), static_cast<const char*>(m),
                static_cast<const char*>(n));
    if (m_encapsulation == 1)
        line += "Transport ";
    if (m_configMode)
        line += "CFGMODE ";
    if (m_eap)
        line += "EAP {} ";
    if (m_scip)
        line += "SCIP ";
    if (m_deadPeerDetection)
        line += "DEAD_PEER_DETECTION ";
    if (m_forceOpen)
        line += "FORCE_OPEN ";
    line += GetMTUText() + " ";
    const CString table = Trimmed(m_routingTable);
    if (!table.IsEmpty())
        line += fmt("PBR %s ", table);
    // A limit of 0 writes no keyword, here and for the violations below; the XML leaves out the
    // same values.
    if (m_maxIpsecPerIke)
        line.AppendFormat("MAX_IPSEC_PER_IKE %u ", m_maxIpsecPerIke);
    if (m_maxIpsecLimitViolations)
        line.AppendFormat("MAX_IPSEC_LIMIT_VIOLATIONS %u ", m_maxIpsecLimitViolations);
    line += "\r\n";
    return line;
}

void CFWCfgIPsecTunnel::ReportUnresolved() const
{
    // AppendXml calls this, so the messages belong to the XML write and not to the 8.x text. The
    // gateway is absent from the table below because AppendXml reports it itself, as the one
    // missing part that drops the whole tunnel.
    const Unresolved& missing = GetUnresolved();
    auto error = [this](const char* what, const CString& name) {
        CString text;
        text.Format("the %s \"%s\" does not exist; the tunnel keeps it in its 8.x line only.", what,
                    static_cast<const char*>(name));
        AddCfgItemMessage(CFGMSG_ERROR, this, text);
    };
    // The rows refer to the strings inside missing and copy nothing, so the table must not outlive
    // that record.
    const struct {
        const char* what;
        const CString& name;
    } names[] = {
        {"IKE proposal list", missing.ikeList},   {"IPsec proposal list", missing.ipsecList},
        {"pre-shared key", missing.key},          {"host certificate", missing.hostCert},
        {"ID list", missing.idList},              {"local network", missing.localNet},
        {"remote network", missing.remoteNet},
    };
    for (const auto& name : names) {
        if (!name.name.IsEmpty())
            error(name.what, name.name);
    }
    for (INT_PTR i = 0; i < missing.rootCerts.GetSize(); ++i)
        error("root certificate", missing.rootCerts[i]);
    if (missing.saPerProtocol)
        AddCfgItemMessage(CFGMSG_WARNING, this, "SA_PER_PROTOCOL has no 9.x form; the tunnel sets up its SAs per net.");
}

void CFWCfgIPsecTunnel::AppendOriginatorIP(CString& xml, int flags)
{
    CFWCfg* document = GetDocument();
    const CFWCfgNetObject* address = m_localIp.GetTarget();
    // A slave takes its own address, else the shared one, else none. The warning appears when the
    // master has an address that is dropped in this way; a tunnel without any local address stays
    // silent.
    if (flags & CFGWRITE_CLUSTER_SLAVE) {
        // The slave's own document: the master's address would be wrong there.
        const CFWCfgNetObject* slave = m_slaveLocalIp.GetTarget() ? m_slaveLocalIp.GetTarget() : m_sharedLocalIp.GetTarget();
        if (!slave && address)
            AddCfgItemMessage(CFGMSG_WARNING, this,
                              "its LOCAL_IP belongs to the cluster master and it has no SLAVE or SHARED LOCAL_IP: "
                              "OriginatorIP is left out of the slave's configuration.");
        address = slave;
    }
    if (!address)
        return;
    AppendXmlAttr(xml, "OriginatorIPType", "Manual");
    AppendXmlNetObjectAttr(xml, "OriginatorIP", address, true, document, true);
}

void CFWCfgIPsecTunnel::AppendXml(CString& xml, int flags)
{
    CFWCfg* document = GetDocument();
    if (!document)
        return;
    // Comes before the gateway test, so a tunnel that is left out still has its other missing
    // names reported.
    ReportUnresolved();
    // Nothing may be appended to xml before this return: the section takes an unchanged length as
    // the sign that the tunnel was left out, and then removes the indent.
    if (!m_gatewayByDns && !GetUnresolved().gateway.IsEmpty()) {
        CString text;
        text.Format("the remote gateway \"%s\" cannot be converted; the tunnel is left out of the 9.x configuration "
                    "and keeps its 8.x line.",
                    static_cast<const char*>(GetUnresolved().gateway));
        AddCfgItemMessage(CFGMSG_ERROR, this, text);
        return;
    }
    const bool ikev2 = document->HasCapability("IKEV2");
    xml += "<IPsecTunnel ";
    if (!m_name.IsEmpty())
        AppendXmlAttr(xml, "Name", m_name);
    AppendXmlRoutingTable(xml, m_routingTable);
    // 0, 0xFFFFFFFF and the default MTU leave the attribute out, so it appears for a differing
    // value alone.
    if (m_mtu != 0 && m_mtu != 0xFFFFFFFFu && m_mtu != kDefaultIfaceMTU)
        AppendXmlLimitAttr(xml, "PlaintextMTU", m_mtu, this, 65535);
    AppendXmlNetObjectAttr(xml, "LocalNetwork", m_localNet.GetTarget(), false, document, true);
    AppendXmlNetObjectAttr(xml, "RemoteNetwork", m_remoteNet.GetTarget(), false, document, true);
    // The name gate is written as dns:gate, which sets it apart from the address objects of the
    // other branch.
    if (m_gatewayByDns && !m_gatewayDns.IsEmpty())
        AppendXmlAttr(xml, "RemoteEndpoint", CString("dns:") + m_gatewayDns);
    else if (!m_remoteGw.IsEmpty())
        AppendXmlNetObjectAttr(xml, "RemoteEndpoint", m_remoteGw.GetTarget(), false, document, true);
    if (m_configMode)
        AppendXmlAttr(xml, "IKEConfigModePool", "ConfigModePool");
    CFWCfgIKEPropList* ike = m_ikeList.GetTarget();
    CFWCfgIPsecPropList* ipsec = m_ipsecList.GetTarget();
    if (ike)
        AppendXmlAttr(xml, "IKEAlgorithms", ike->GetName());
    if (ipsec)
        AppendXmlAttr(xml, "IPsecAlgorithms", ipsec->GetName());
    // The lifetimes are kept in the proposal lists but written as attributes of the tunnel. For
    // IKE just the seconds are written; the kilobytes are answered with a message.
    if (ike) {
        AppendXmlLimitAttr(xml, "IKELifeTimeSeconds", ike->GetLifeSeconds(), this);
        AddCfgMessageOnce(CFGMSG_IGNORED, "\"IKELifeTimeKilobytes\" not configurable in 9.xx");
    }
    if (ipsec) {
        AppendXmlLimitAttr(xml, "IPsecLifeTimeSeconds", ipsec->GetLifeSeconds(), this);
        AppendXmlLimitAttr(xml, "IPsecLifeTimeKilobytes", ipsec->GetLifeKilobytes(), this);
    }
    if (m_encapsulation == 1)
        AppendXmlAttr(xml, "EncapsulationMode", "Transport");
    else if (m_encapsulation == 2)
        AppendXmlAttr(xml, "EncapsulationMode", "Tunnel");
    // Used by the certificate branch, where an ID whose type Load dropped must not appear. The key
    // branch goes by the text alone, and a type without a 9.x name becomes Auto there.
    const bool hasLocalId = !m_localId.IsEmpty() && m_localIdType != CFGTUNNEL_NO_LOCAL_ID;
    if (!m_certAuth) {
        AppendXmlAttr(xml, "AuthMethod", "PSK");
        if (GetPSK())
            AppendXmlAttr(xml, "PSK", GetPSK()->GetName());
        if (!m_localId.IsEmpty()) {
            AppendXmlAttr(xml, "LocalIDType", LocalIdXmlType(m_localIdType));
            AppendXmlAttr(xml, "LocalIDValue", m_localId);
        }
    } else {
        AppendXmlAttr(xml, "AuthMethod", "Certificate");
        if (GetHostCert())
            AppendXmlAttr(xml, "GatewayCertificate", GetHostCert()->GetName());
        if (m_rootCerts.GetCount() > 0) {
            CString roots;
            // Roots a and b give a,b. Names that were not found are absent here; ReportUnresolved
            // has named them.
            for (int r = 0; r < m_rootCerts.GetCount(); ++r)
                roots += (r ? "," : "") + m_rootCerts.GetAt(r)->GetName();
            AppendXmlAttr(xml, "RootCertificates", roots);
        }
        if (GetIDList())
            AppendXmlAttr(xml, "IDList", GetIDList()->GetSubSectName());
        // An identity other than the certificate's own (the load dropped the type of one
        // equal to its first alternative name) is what the peer checks: it is kept.
        if (hasLocalId) {
            AppendXmlAttr(xml, "LocalIDType", LocalIdXmlType(m_localIdType));
            AppendXmlAttr(xml, "LocalIDValue", m_localId);
        }
    }
    // With IKEv2 no XAUTH attribute is written. If both flags are set, the client form wins
    // because it is tested first.
    if ((m_xauth || m_xauthClient) && !ikev2) {
        if (m_xauthClient) {
            AppendXmlAttr(xml, "XAuth", "PassToPeerGateway");
            if (!m_xauthUser.IsEmpty())
                AppendXmlAttr(xml, "XAuthUsername", EscapeCfgString(m_xauthUser, 0));
            if (!m_xauthPassword.IsEmpty()) {
                // The escaped text is a second copy of the password and is wiped here; the
                // destructor wipes the member itself.
                CString escaped = EscapeCfgString(m_xauthPassword, 0);
                AppendXmlAttr(xml, "XAuthPassword", escaped);
                WipeSecretText(escaped);
            }
        } else {
            AppendXmlAttr(xml, "XAuth", "RequiredForInbound");
        }
    }
    AppendXmlAttr(xml, "DHCPOverIPsec", m_dhcpOverIpsec ? "True" : "False");
    AppendXmlAttr(xml, "AddRouteToRemoteNet", m_addRoute ? "True" : "False");
    if (!ikev2)
        AppendXmlAttr(xml, "IKEMode", m_aggressiveMode == 1 ? "Aggressive" : "Main");
    AppendXmlLimitAttr(xml, "DHGroup", m_ikeGroup, this, 32);
    if (m_pfs) {
        AppendXmlAttr(xml, "PFS", "PFS");
        AppendXmlLimitAttr(xml, "PFSDHGroup", m_pfsGroup, this, 32);
    }
    if (m_saGranularity == CFGTUNNEL_SA_PER_NET)
        AppendXmlAttr(xml, "SetupSAPer", "Net");
    else if (m_saGranularity == CFGTUNNEL_SA_PER_HOST)
        AppendXmlAttr(xml, "SetupSAPer", "Host");
    else if (m_saGranularity == CFGTUNNEL_SA_PER_PORT)
        AppendXmlAttr(xml, "SetupSAPer", "Port");
    if (!ikev2) {
        AppendXmlAttr(xml, "DeadPeerDetection", m_deadPeerDetection ? "True" : "False");
        // The stored value is the index: 0 gives OnIfNeeded, 1 AlwaysOn and 2 Off. The test keeps
        // a larger value from reading past the end of the table, and the attribute is then left
        // out.
        static const char* const kNatt[] = {"OnIfNeeded", "AlwaysOn", "Off"};
        if (m_natTraversal < 3)
            AppendXmlAttr(xml, "NATTraversal", kNatt[m_natTraversal]);
    }
    if (m_keepAlive == 0) {
        AppendXmlAttr(xml, "KeepAlive", "Disabled");
    } else if (m_keepAlive == 2) {
        AppendXmlAttr(xml, "KeepAlive", "Manual");
        if (!m_keepAliveSource.IsEmpty())
            AppendXmlNetObjectAttr(xml, "KeepAliveSourceIP", m_keepAliveSource.GetTarget(), true, document, true);
        if (!m_keepAliveDest.IsEmpty())
            AppendXmlNetObjectAttr(xml, "KeepAliveDestinationIP", m_keepAliveDest.GetTarget(), true, document, true);
    } else {
        AppendXmlAttr(xml, "KeepAlive", "Auto");
    }
    AppendXmlAttr(xml, "AutoInterfaceNetworkRoute", "False");
    AppendOriginatorIP(xml, flags);
    // The counterpart of the block without IKEv2 above: EAP and SCIP are stated in either state,
    // the two limits when they are not 0.
    if (ikev2) {
        AppendXmlAttr(xml, "EAP", m_eap ? "True" : "False");
        if (m_maxIpsecPerIke)
            AppendXmlLimitAttr(xml, "IKEIPsecPerIKELimit", m_maxIpsecPerIke, this);
        if (m_maxIpsecLimitViolations)
            AppendXmlLimitAttr(xml, "IKEMaxIPsecPerIKELimitViolations", m_maxIpsecLimitViolations, this);
        AppendXmlAttr(xml, "SCIP", m_scip ? "True" : "False");
    }
    if (m_forceOpen)
        AddCfgMessageOnce(CFGMSG_IGNORED, "FORCE_OPEN of IPsec tunnels is not configurable in 9.x");
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    xml += "/>\r\n";
}

// ---- the section ----

CFWCfgVPNIfacesSect::CFWCfgVPNIfacesSect(CFWCfg* document, CFWCfgIPsecSect* owner)
    : CFWCfgIPsecSubSect(document, owner, nullptr, "VPNIFACES", "")
{
    SetFlags(kNamedSubSect | kInitValue);
}

CFWCfgItem* CFWCfgVPNIfacesSect::CreateItem() { return new CFWCfgIPsecTunnel(this); }

bool CFWCfgVPNIfacesSect::Parse()
{
    // Load uses the document without a test of its own, so no row may be read without one.
    if (!GetDocument())
        return false;
    // The record holds the XAUTH password (the loader wipes it) and a root list of its own.
    const ParserRows<CfgTunnelRec> rows{Cfg_GetTunnelCount(), Cfg_GetTunnel,
                                        [](CfgTunnelRec* record) { Cfg_FreeTunnel(&record->auth); }};
    // Each row becomes a tunnel with its disabled mark, its name and the rest of the record, in
    // that order. The finished tunnel then goes to KeepCheckedRow.
    return LoadParserRows(*this, rows, [this](const CfgOrigin& origin, const CfgTunnelRec& record) -> RowAnswer {
        auto* tunnel = static_cast<CFWCfgIPsecTunnel*>(CreateItem());
        if (!tunnel)
            return nullptr;
        tunnel->SetDisabled(origin.disabled);
        tunnel->SetName(FieldText(record.name));
        tunnel->Load(record, origin.line);
        return tunnel;
    }, RowKeeping([this](CFWCfgItem* tunnel) { return KeepCheckedRow(*this, tunnel); }));
}

bool CFWCfgVPNIfacesSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    if (!GetDocument())
        return false;
    JoinWrittenDocuments(documents);
    const bool xml = (flags & CFGWRITE_XML) != 0;
    // One set of names serves all tunnels of this write, so two tunnels with the same key get
    // different AUTH names. The next write starts with an empty set and, if nothing has changed,
    // arrives at the same names.
    CFWCfgIPsecTunnel::AuthNames authNames;
    int commentState = 0;
    for (int i = 0; i < GetItemCount(); ++i) {
        CFWCfgItem* entry = GetItem(i);
        // Empty places and auto-created entries are left out of both outputs.
        if (!entry || entry->IsAutoCreated())
            continue;
        auto* tunnel = dynamic_cast<CFWCfgIPsecTunnel*>(entry);
        // The ID and AUTH lines go first, so that the comment lines stand right before the
        // CONN line they belong to when the text is read again.
        if (tunnel && !entry->IsComment()) {
            CfgWritingItemScope writing(entry);
            tunnel->WriteAuthLines(out, authNames, flags);
        }
        // Entries that are not tunnels end here. For a tunnel this call must come after its AUTH
        // lines and before its CONN line.
        if (WriteCommentGroup(entry, out, commentState, flags) || !tunnel)
            continue;
        CfgWritingItemScope writing(entry);
        out += "  ";
        if (xml) {
            const int start = out.GetLength();
            tunnel->AppendXml(out, flags);
            // Nothing was added, so the tunnel was left out. The two characters before start are
            // the indent written above; without the removal they would stay as stray spaces in
            // front of the next entry.
            if (out.GetLength() == start)
                out.Delete(start - 2, 2);
            else
                out += "\r\n";
            continue;
        }
        // A disabled tunnel keeps its full CONN line behind REM.
        if (tunnel->IsDisabled())
            out += "REM ";
        out += tunnel->GetCfgText();
        // GetCfgText ends its line itself, so this second line break leaves an empty line after
        // each tunnel.
        out += "\r\n";
    }
    return true;
}
