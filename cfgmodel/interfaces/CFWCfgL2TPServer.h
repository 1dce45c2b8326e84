// PPTPL2TPSERVERIFACES: the gateway's PPTP and L2TP servers, which listen for incoming
// tunnels, hand the clients addresses from a pool and may proxy-ARP their routes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "cfgmodel/interfaces/CFWCfgTunnelIfaces.h"

class CFWCfgL2TPServer : public CFWCfgIPIface {
public:
    explicit CFWCfgL2TPServer(CFWCfgSect* section);

    bool Validate() override;
    CString GetCfgText() const override;
    void AppendXml(CString& xml, int flags) override;
    CString GetDescription(int flags) const override;

    void SetProtocol(int32_t protocol) { SetDword(m_protocol, protocol); }
    int32_t GetProtocol() const { return m_protocol; }
    const char* GetProtocolName() const { return m_protocol == 0 ? "PPTPSERVER" : "L2TPSERVER"; }
    // 0 for no text or no document, or when a name found no interface (an interface named
    // twice is taken once).
    int SetProxyARP(const char* text);
    void SetProxyARPAll(int flag) { SetDword(m_proxyArpAll, static_cast<uint32_t>(flag != 0)); }
    CFWCfgItem* GetProxyARPIface(int index) const { return m_proxyArp.GetAt(index); }
    int GetProxyARPIfaceCount() const { return m_proxyArp.GetCount(); }
    void SetListenIface(CFWCfgObject* iface) { m_listen.SetTarget(iface); }
    CFWCfgItem* GetListenIface() const { return m_listen.GetTarget(); }
    const CFWCfgItem* GetCarrier() const override { return GetListenIface(); }
    CFWCfgNetObject* GetServerAddress() const { return m_serverAddress.GetTarget(); }
    CFWCfgNetObject* GetAllowedRoutes() const { return m_allowedRoutes.GetTarget(); }
    void Load(const CfgIfaceRec& record, int32_t line);
    // The listen interface, routing table and ProxyARP interfaces its row named, bound again
    // after every section has parsed; false when a ProxyARP interface still finds nothing. A
    // listen text that binds to nothing then (an exclusion, a wildcard matching nothing) binds
    // as the rules' texts do: the server is written disabled (CFWCfgRef::SetTargetByName).
    bool Relink(const CString& listen, const CString& routingTable, const CString& proxyArp, int32_t line);

private:
    void SetAddressRef(CFWCfgNetObjectRef& ref, CFWCfgItem* object) { ref.SetTarget(dynamic_cast<CFWCfgNetObject*>(object)); }
    CString GetMppeText() const;

    int32_t m_protocol = 0;
    CFWCfgNetObjectRef m_serverAddress;
    CFWCfgIfaceRef m_listen;
    uint32_t m_userAuth = 1;
    uint32_t m_mppe = 0xFFFFFFFFu;
    CFWCfgNetObjectRef m_pool;
    CFWCfgNetObjectRef m_dns1;
    CFWCfgNetObjectRef m_dns2;
    CFWCfgNetObjectRef m_nbns1;
    CFWCfgNetObjectRef m_nbns2;
    CFWCfgNetObjectRef m_allowedRoutes;
    uint32_t m_allowedRoutesZero = 0;
    uint32_t m_proxyArpAll = 1;
    CFWCfgIfaceRefList m_proxyArp;
};

class CFWCfgPPTPL2TPServerIfacesSect : public CFWCfgTunnelIfacesSect {
public:
    explicit CFWCfgPPTPL2TPServerIfacesSect(CFWCfg* document);

    CFWCfgItem* CreateItem() override;
    // Two servers of one protocol must not listen on the same address.
    bool Validate() override;
    int Link() override;

protected:
    bool LoadEntry(CFWCfgItem* entry, const CfgOrigin& origin, const CfgIfaceRec& record) override;

private:
    // Rows whose listen interface or ProxyARP interfaces belong to sections parsed later: what
    // they named is kept, since the parser's interfaces are given back before the links.
    struct PendingLink {
        CFWCfgL2TPServer* server;
        int32_t line;
        CString listen;
        CString routingTable;
        CString proxyArp;
    };
    std::vector<PendingLink> m_pending;
};
