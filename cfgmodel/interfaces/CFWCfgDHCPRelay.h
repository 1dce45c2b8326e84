// DHCPRELAY: which DHCP/BOOTP requests arriving on an interface are ignored, relayed to the
// DHCP servers or forwarded as BOOTP, which offers are accepted, and whether a route (with
// proxy ARP) is added for each relayed lease.
#pragma once

#include <cstdint>
#include <memory>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/logs/CfgLogSeverity.h"

class CFWCfgNetObject;

enum : int32_t { CFGRELAY_IGNORE = 0, CFGRELAY_RELAY = 1, CFGRELAY_BOOTPFWD = 2 };

// The log receiver of an entry's log settings: a none name clears it, any other is looked
// up in LOGHOSTS (with parent documents) when the owner belongs to a document.
void SetLogReceiverByName(CFWCfgLogReceiverRef& receiver, CFWCfg* document, const char* name);

class CFWCfgDHCPRelay : public CFWCfgItem {
public:
    explicit CFWCfgDHCPRelay(CFWCfgSect* section);
    ~CFWCfgDHCPRelay() override;

    bool Validate() override;
    CString GetName() const override { return m_name; }
    // The stored name itself (no copy): valid until the entry is renamed.
    const char* GetNameSz() const override { return m_name; }
    void SetName(const CString& name) override { SetString(m_name, name); }
    CString GetCfgText() const override;
    void AppendXml(CString& xml, int flags) override;

    // Values other than 0 to 2 are refused.
    void SetAction(int32_t action);
    int32_t GetAction() const { return m_action; }
    CString GetActionText() const;
    void SetMaxRelaysPerIface(uint32_t value) { SetDword(m_maxPerIface, value); }
    // Yes-or-no: any value but 0 is yes.
    void SetSendAgentIP(int32_t flag) { SetByte(m_sendAgentIp, flag != 0); }
    void SetAllowNullOffers(int32_t flag) { SetByte(m_allowNullOffers, flag != 0); }
    void SetAddRoute(int32_t flag) { SetByte(m_addRoute, flag != 0); }
    void SetProxyARPAll(int32_t flag) { SetByte(m_proxyArpAll, flag != 0); }
    void SetLogSeverity(int32_t severity) { SetDword(m_logSeverity, severity); }
    void SetLogSeverityName(const char* name) { SetLogSeverity(GetCfgLogSeverity(name)); }
    int32_t GetLogSeverity() const { return m_logSeverity; }
    CString GetLogSeverityText() const { return GetCfgLogSeverityText(m_logSeverity); }
    // A none name clears the receiver; any other is looked up in LOGHOSTS.
    void SetLogReceiver(const char* name);
    CString GetLogReceiverName() const;

    // 0 for no text or no document; "ALL", "ANY", "*" set the all-interfaces flag. A text with
    // a pattern or exclusion is expanded and kept for the 8.x line (ReadProxyArpList); -1 when
    // it names something that finds nothing (kept, and the relay is written disabled).
    int SetProxyARPIfaces(const char* text);
    void RenameIfaceInKeptText(const CString& oldName, const CString& newName, bool refit) override;
    void ListKeptIfaceTexts(std::vector<const CString*>& texts) const override;
    void AddProxyARPIface(CFWCfgItem* iface) { m_proxyArpIfaces.Add(iface); }
    bool HasProxyARPIface(const CFWCfgItem* iface) const { return m_proxyArpIfaces.Contains(iface); }
    CFWCfgItem* GetProxyARPIface(int index) const { return m_proxyArpIfaces.GetAt(index); }
    int GetProxyARPIfaceCount() const { return m_proxyArpIfaces.GetCount(); }
    bool IsProxyARPAll() const { return m_proxyArpAll != 0; }

    CFWCfgItem* GetSourceIface() const { return m_sourceIface.GetTarget(); }
    void SetSourceIface(CFWCfgObject* iface) { m_sourceIface.SetTarget(iface); }
    // An interface text as the rules bind theirs: a list becomes a set, a text that binds to
    // nothing an entry whose holders are written disabled (CFWCfgRef::SetTargetByName).
    int SetSourceIfaceByName(const char* text, int32_t line = 0) { return m_sourceIface.SetTargetByName(text, line); }
    CString GetIfaceFieldName(const CFWCfgRefHolder* holder) const override;
    CFWCfgNetObject* GetServer() const { return m_server.GetTarget(); }
    CFWCfgNetObject* GetOfferFilter() const { return m_offerFilter.GetTarget(); }
    CFWCfgNetObject* GetLocalIP() const { return m_localIp.GetTarget(); }
    CFWCfgNetObject* GetGatewayIP() const { return m_rare ? m_rare->gatewayIp.GetTarget() : nullptr; }
    CFWCfgSect* GetRoutingTable() const;
    void SetServer(CFWCfgItem* object);
    void SetOfferFilter(CFWCfgItem* object);
    void SetLocalIP(CFWCfgItem* object);
    void SetGatewayIP(CFWCfgItem* object);
    // Emptying a holder that was never made changes nothing: no part is made for it.
    void SetRoutingTable(CFWCfgSect* table);

private:
    CString GetProxyARPText() const;

    CString m_name;
    int32_t m_action = CFGRELAY_IGNORE;
    int32_t m_logSeverity = -1;
    CFWCfgIfaceRef m_sourceIface;
    CFWCfgNetObjectRef m_server;
    CFWCfgNetObjectRef m_offerFilter;
    CFWCfgNetObjectRef m_localIp;
    CFWCfgIfaceRefList m_proxyArpIfaces;
    uint32_t m_maxPerIface = 0;
    // A byte each, beside the last number, so that no hole is left.
    uint8_t m_addRoute = 0;
    uint8_t m_proxyArpAll = 0;
    uint8_t m_sendAgentIp = 0;
    uint8_t m_allowNullOffers = 0;

    // What few rows give (a gateway address, a routing table of the added route, a log
    // receiver), made by the first setter that stores any. Targets register on the holders by
    // their address: the part never moves them.
    struct RareParts {
        explicit RareParts(CFWCfgObject* owner) : gatewayIp(owner), routingTable(owner), logReceiver(owner) {}
        CFWCfgNetObjectRef gatewayIp;
        CFWCfgRoutingTableRef routingTable;
        CFWCfgLogReceiverRef logReceiver;
        // The ProxyARP text as written, when the list holds what it expanded to or finds nothing.
        CString proxyArpText;
    };
    RareParts& Rare();
    CFWCfgObject* LogReceiver() const { return m_rare ? m_rare->logReceiver.CFWCfgRef::GetTarget() : nullptr; }
    CString KeptProxyARPText() const { return m_rare ? m_rare->proxyArpText : CString(); }
    std::unique_ptr<RareParts> m_rare;
};

class CFWCfgDHCPRelaySect : public CFWCfgSect {
public:
    CFWCfgDHCPRelaySect(CFWCfg* document, CFWCfgSect* parentSection);

    bool Parse() override;
    CFWCfgItem* CreateItem() override;
};
