// IPsec tunnels: the CONN lines of the IPSEC section with the ID and AUTH lines written for
// them, and the 9.x IPsecTunnel elements. A tunnel is an interface too: VPNIFACES is one of
// the sections the document searches when a group, an ARP row, a route or a rule names an
// interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/interfaces/CFWCfgIfaceBase.h"
#include "cfgmodel/vpn/CFWCfgIPsecSect.h"

struct CfgOrigin;
struct CfgTunnelRec;
class CFWCfgIKEPropList;
class CFWCfgIPsecPropList;
class CFWCfgIDListSect;
class CFWCfgPSK;
class CFWCfgCertificate;
class CFWCfgCfgModePool;

// The holders of what a tunnel names, one class per kind of target.
class CFWCfgIKEPropListRef : public CFWCfgTypedRef<CFWCfgIKEPropList> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
};
class CFWCfgIPsecPropListRef : public CFWCfgTypedRef<CFWCfgIPsecPropList> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
};
class CFWCfgIDListRef : public CFWCfgTypedRef<CFWCfgIDListSect> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
};
class CFWCfgPSKRef : public CFWCfgTypedRef<CFWCfgPSK> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
};
class CFWCfgCertificateRef : public CFWCfgTypedRef<CFWCfgCertificate> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
};
class CFWCfgCertificateRefList : public CFWCfgTypedRefList<CFWCfgCertificate> {
public:
    using CFWCfgTypedRefList::CFWCfgTypedRefList;
};
class CFWCfgCfgModePoolRef : public CFWCfgTypedRef<CFWCfgCfgModePool> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
};

enum : uint16_t { CFGTUNNEL_NO_LOCAL_ID = 0xffff };
enum : uint32_t {
    CFGTUNNEL_SA_PER_NET = 0,
    CFGTUNNEL_SA_PER_HOST = 1,
    CFGTUNNEL_SA_PER_PORT = 3,
};

class CFWCfgIPsecTunnel : public CFWCfgIfaceBase {
public:
    explicit CFWCfgIPsecTunnel(CFWCfgSect* section);
    ~CFWCfgIPsecTunnel() override;

    bool Validate() override;
    // Also refused: a rename that makes the name of the tunnel's own local ID ("loc_id_<name>")
    // or certificate AUTH line ("Auth_<name>") longer than the parser keeps.
    void RefuseName(const CString& name) const override;
    // The CONN line.
    CString GetCfgText() const override;
    void AppendXml(CString& xml, int flags) override;
    CString GetRoutingTable() const override { return m_routingTable; }
    void SetRoutingTable(const CString& name) override { SetString(m_routingTable, name); }

    // The AUTH names one write has made: the names (lower case), and per key the next
    // suffix to try, so that thousands of tunnels of one key take no quadratic time.
    struct AuthNames {
        std::unordered_set<std::string> made;
        std::unordered_map<std::string, long> nextSuffix;
    };
    // The ID and AUTH lines the CONN line refers to (as comments in XML, the key masked),
    // with the AUTH name made for this write.
    void WriteAuthLines(CString& out, AuthNames& authNames, int flags);
    // A key tunnel with a local ID or an ID list writes an AUTH line of its own for its key,
    // named after the key and numbered per tunnel ("<key>_0", "<key>_1", ...).
    bool WritesOwnPskAuth() const;
    // The name the last of `lines` such lines gives `key` when it is named `name` (the longest);
    // empty for none.
    static CString GetLastPskAuthName(const CFWCfgPSK& key, const CString& name, int lines);

    // Fills the tunnel from the parser's record of the row at `line`.
    void Load(const CfgTunnelRec& record, int32_t line);

    // Setters with the normalisations of the model.
    void SetAggressiveMode(uint32_t mode) { SetDword(m_aggressiveMode, mode == 1 ? 1u : 0u); }
    void SetPFS(uint32_t pfs) { SetDword(m_pfs, pfs == 1 || pfs == 2 ? 1u : 0u); }
    // 0 per net, 1 per host, 3 per port (9.x "Port"); per protocol has no 9.x form and
    // becomes per net.
    void SetSAGranularity(uint32_t value);
    void SetConfigMode(uint32_t on);
    // By name through the IPSEC group; a name that finds nothing empties the holder.
    void SetIKEPropList(const CString& name);
    void SetIPsecPropList(const CString& name);
    void SetIDList(const CString& name);
    void SetXAuthPassword(const CString& password) { SetSecret(m_xauthPassword, password); }
    const CString& GetXAuthPassword() const { return m_xauthPassword; }

    CFWCfgPSK* GetPSK() const;
    CFWCfgCertificate* GetHostCert() const;
    CFWCfgIDListSect* GetIDList() const;
    CFWCfgCfgModePool* GetConfigModePool() const;
    CFWCfgNetObject* GetRemoteGateway() const { return m_remoteGw.GetTarget(); }
    const CString& GetPSKAuthName() const { return m_pskAuthName; }
    const CString& GetCertAuthName() const { return m_certAuthName; }

    uint32_t m_certAuth = 0;
    uint16_t m_localIdType = CFGTUNNEL_NO_LOCAL_ID;
    CString m_localId;
    uint32_t m_enforceLocalId = 0;
    CFWCfgPSKRef m_psk;
    CFWCfgCertificateRefList m_rootCerts;
    CFWCfgCertificateRef m_hostCert;
    uint32_t m_dontVerifyPad = 0;
    uint32_t m_ikeGroup = 2;
    uint32_t m_aggressiveMode = 0;
    uint32_t m_pfs = 0;
    uint32_t m_pfsGroup = 2;
    uint32_t m_saGranularity = CFGTUNNEL_SA_PER_NET;
    uint32_t m_keepAlive = 0;  // 0 off, 1 automatic, 2 with source and destination
    CFWCfgNetObjectRef m_keepAliveSource;
    CFWCfgNetObjectRef m_keepAliveDest;
    uint32_t m_natTraversal = 0;  // 0 automatic, 1 forced, 2 disabled
    CFWCfgNetObjectRef m_localNet;
    CFWCfgNetObjectRef m_remoteNet;
    CFWCfgNetObjectRef m_localIp;
    CFWCfgNetObjectRef m_slaveLocalIp;
    CFWCfgNetObjectRef m_sharedLocalIp;
    uint32_t m_gatewayByDns = 0;
    CFWCfgNetObjectRef m_remoteGw;
    CString m_gatewayDns;
    uint32_t m_xauth = 0;
    uint32_t m_xauthClient = 0;
    CString m_xauthUser;
    uint32_t m_dhcpOverIpsec = 0;
    uint32_t m_addRoute = 0;
    uint32_t m_encapsulation = 2;  // 1 transport, 2 tunnel
    uint32_t m_configMode = 0;
    uint32_t m_deadPeerDetection = 0;
    uint32_t m_eap = 0;
    uint32_t m_scip = 0;
    uint32_t m_forceOpen = 0;
    uint32_t m_maxIpsecPerIke = 0;
    uint32_t m_maxIpsecLimitViolations = 0;

    // What the 8.x line named but the model does not hold, written back as it was read (so
    // that the text reads again) and named in an ERROR of the XML write. Made by the first
    // such part (few lines have one; held in every tunnel it took 88 bytes); none answers
    // empty texts.
    struct Unresolved {
        CString localNet, remoteNet, gateway;  // address texts the model cannot represent
        CString ikeList, ipsecList, idList, key, hostCert;
        CStringArray rootCerts;
        bool saPerProtocol = false;  // SA_PER_PROTOCOL, written as SA_PER_NET
    };
    const Unresolved& GetUnresolved() const;
    Unresolved& UnresolvedParts();
    std::unique_ptr<Unresolved> m_unresolved;

private:
    CFWCfgIPsecSect* GetGroup() const;
    bool HasCapability(const char* name) const;
    // The local ID keyword and text of the ID line (certificate tunnels on IKEv2 take them
    // from the gateway certificate's first alternative name when either is empty).
    void GetLocalIdForText(CString& keyword, CString& text) const;
    CString GetIdLine(const CString& keyword, const CString& text) const;
    void AppendOriginatorIP(CString& xml, int flags);
    void ReportUnresolved() const;

    CFWCfgIKEPropListRef m_ikeList;
    CFWCfgIPsecPropListRef m_ipsecList;
    CFWCfgIDListRef m_idList;
    CFWCfgCfgModePoolRef m_pool;
    CString m_certAuthName;
    CString m_pskAuthName;
    CString m_xauthPassword;
    CString m_routingTable;
};

// VPNIFACES: the tunnels in the order of the 8.x text. Never inherited.
class CFWCfgVPNIfacesSect : public CFWCfgIPsecSubSect {
public:
    CFWCfgVPNIfacesSect(CFWCfg* document, CFWCfgIPsecSect* owner);

    CFWCfgItem* CreateItem() override;
    bool Parse() override;
    // Named like an interface: the parser keeps 31 characters of it.
    CfgNameLimit GetCfgNameLimit() const override { return {kCfgNameMax, IDS_CFG_IPSEC_TUNNEL}; }
    // The ID, AUTH and CONN lines (8.x) or the elements (XML) of every tunnel; no header or
    // footer of its own.
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;
};
