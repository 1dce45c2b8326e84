// ROUTES: the main routing table, one entry per static route. The route data, its check and
// both writers live in CFWCfgRouteBase, which the routes of the other routing tables share.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/core/CFWCfgSect.h"

struct CfgRouteHost;
class CFWCfgNetObject;

// Route monitor modes.
enum : uint32_t {
    CFGROUTE_MONITOR_IFACE = 0x1,
    CFGROUTE_MONITOR_ARP = 0x2,
    CFGROUTE_MONITOR_PING = 0x4,
    CFGROUTE_MONITOR_HOST = 0x8,
};

// Polling protocols of a monitored host.
enum : uint32_t {
    CFGROUTE_HOST_ICMP = 1,
    CFGROUTE_HOST_TCP = 4,
    CFGROUTE_HOST_HTTP = 8,
};

// One monitored host of a route: how it is polled.
struct CFWCfgRouteHostParams {
    uint32_t required = 0;
    uint32_t protocol = 0;
    uint16_t port = 0;
    int32_t interval = 0;
    int32_t samples = 0;
    int32_t maxPollFails = 0;
    int32_t maxAverageLatency = 0;
    CString url;                // HTTP only, as written in 8.x ("$(name)" references kept)
    CString requestUrl;         // HTTP only, as the 8.x gateway requested it; empty: the url
    CString expectedResponse;   // HTTP only, base64 as written in 8.x
};

class CFWCfgRouteBase : public CFWCfgItem {
public:
    explicit CFWCfgRouteBase(CFWCfgSect* section);
    ~CFWCfgRouteBase() override;
    // Its 9.x attribute names one interface: a list is a text it cannot hold.
    bool TakesIfaceGroup(const CFWCfgRefHolder*) const override { return false; }

    bool Validate() override;
    // The 8.x line without its line end.
    CString GetCfgText() const override;
    // Routes have no name: "route <interface> <network>" as the 8.x line opens, and the line
    // it was read from, when it was.
    CString GetUnnamedLabel() const override;
    void SetLine(int32_t line) { m_line = line; }
    void AppendXml(CString& out, int flags) override;
    // A monitored host goes with its address.
    void OnReferencedObjectDeleted(CFWCfgObject* object) override;

    CFWCfgItem* GetIface() const { return m_iface.GetTarget(); }
    void SetIface(CFWCfgObject* iface) { m_iface.SetTarget(iface); }
    CFWCfgNetObject* GetNetwork() const { return m_network.GetTarget(); }
    void SetNetwork(CFWCfgItem* object);
    CFWCfgNetObject* GetGateway() const { return m_gateway.GetTarget(); }
    void SetGateway(CFWCfgItem* object);
    CFWCfgNetObject* GetLocalIP() const { return m_localIp.GetTarget(); }
    void SetLocalIP(CFWCfgItem* object);

    uint32_t GetMetric() const { return m_metric; }
    void SetMetric(uint32_t metric) { SetDword(m_metric, metric); }

    void SetSwitched() { SetByte(m_switched, 1); }
    bool IsSwitched() const { return m_switched != 0; }
    // Names not found are dropped and kept for the route's warning; 0 without a document.
    int SetSwitchedIfacesText(const char* text);
    CString GetSwitchedIfacesText() const;
    void AddSwitchedIface(CFWCfgObject* iface)
    {
        if (iface)
            Rare().switchedIfaces.Add(iface);
    }
    void ClearSwitchedIfaces()
    {
        if (m_rare)
            m_rare->switchedIfaces.RemoveAll();
    }

    // "ALL", "ANY" or "*" set the all-interfaces flag; otherwise the names found are listed
    // once each, and names not found are kept for the route's warning. 0 for a null text or
    // without a document.
    // A text with a pattern or exclusion is expanded and kept for the 8.x line
    // (ReadProxyArpList); -1 when it cannot be held (kept, and the route is written disabled).
    int SetProxyARPText(const char* text);
    void RenameIfaceInKeptText(const CString& oldName, const CString& newName, bool refit) override;
    void ListKeptIfaceTexts(std::vector<const CString*>& texts) const override;
    void AddProxyARPIface(CFWCfgObject* iface) { m_proxyArpIfaces.Add(iface); }
    int HasProxyARPIface(const CFWCfgObject* iface) const { return m_proxyArpIfaces.Contains(iface) ? 1 : 0; }
    bool ProxyARPOnAll() const { return m_proxyArpAll != 0; }
    // The interface names of the switched and proxy-ARP lists that found no interface.
    const CStringArray& GetUnknownIfaceNames() const;

    uint32_t GetMonitorModes() const { return m_monitor; }
    // The record's monitor values; required reachable is -1 ("all") without a monitor.
    void SetMonitor(uint32_t modes, int32_t gracePeriod, int32_t reqReachable);
    void SetArpInterval(bool given, uint32_t interval);
    void SetPingInterval(bool given, uint32_t interval);
    uint32_t GetArpInterval() const { return m_arpInterval; }
    uint32_t GetPingInterval() const { return m_pingInterval; }
    int32_t GetReqReachable() const { return m_reqReachable; }

    // The parser's HOST blocks of a route: other protocols and hosts without an address are
    // skipped; an HTTP host polls the any-address.
    void LoadMonitoredHosts(const CfgRouteHost* const* hosts, uint32_t count);
    // 1 when stored; 0 without an address.
    int AddMonitoredHost(CFWCfgItem* address, const CFWCfgRouteHostParams& params);
    int GetHostCount() const;
    CFWCfgNetObject* GetHostAddress(int index) const;
    CFWCfgRouteHostParams GetHostParams(int index) const;

protected:
    // The element name: "SwitchRoute" or "Route".
    const char* XmlElementName() const { return m_switched ? "SwitchRoute" : "Route"; }

private:
    void AppendMonitorText(CString& line) const;
    void AppendMonitorXml(CString& xml) const;
    void AppendHostXml(CString& xml, int index) const;

    // Yes-or-no flags, a byte each, and the metric: three flags and the metric first, in the
    // entry base's tail, the last flag behind the monitor's numbers, so that no hole is left
    // between the holders.
    uint8_t m_switched = 0;
    uint8_t m_proxyArpAll = 0;
    uint8_t m_arpIntervalGiven = 0;
    uint32_t m_metric = 0;
    CFWCfgIfaceRef m_iface;
    CFWCfgNetObjectRef m_network;
    CFWCfgNetObjectRef m_gateway;
    CFWCfgIfaceRefList m_proxyArpIfaces;
    CFWCfgNetObjectRef m_localIp;
    uint32_t m_monitor = 0;
    uint32_t m_arpInterval = 0;
    uint32_t m_pingInterval = 0;
    int32_t m_gracePeriod = 0;
    int32_t m_reqReachable = -1;
    uint8_t m_pingIntervalGiven = 0;
    // The line of the 8.x text the route was read from; 0 for one made otherwise.
    int32_t m_line = 0;
    CFWCfgNetObject* m_anyAddress = nullptr;

    // What few routes hold (monitored hosts, switched interfaces, interface names that found
    // nothing), made by the first load or setter that stores any. Targets register on the
    // holders by their address: the part never moves them.
    // A monitored host: its address and parameters, a block of its own, as its holder is
    // registered on the address by its own address.
    struct MonitoredHost {
        explicit MonitoredHost(CFWCfgObject* owner) : address(owner) {}
        CFWCfgNetObjectRef address;
        CFWCfgRouteHostParams params;
    };
    struct RareParts {
        explicit RareParts(CFWCfgObject* owner) : switchedIfaces(owner) {}
        std::vector<std::unique_ptr<MonitoredHost>> hosts;
        CFWCfgIfaceRefList switchedIfaces;
        CStringArray unknownIfaces;
        // The ProxyARP text as written, when the list holds what it expanded to or finds nothing.
        CString proxyArpText;
    };
    RareParts& Rare();
    std::unique_ptr<RareParts> m_rare;
};

// A route of the main routing table.
class CFWCfgRoute : public CFWCfgRouteBase {
public:
    explicit CFWCfgRoute(CFWCfgSect* section) : CFWCfgRouteBase(section) {}
    CString GetCfgText() const override;
};

// The common base of the routing table sections.
class CFWCfgRoutingTableSectBase : public CFWCfgSect {
public:
    using CFWCfgSect::CFWCfgSect;

    // Every table's routes stand in an 8.x ROUTES block (a policy table's opened by its
    // PBRTABLE line).
    CString GetTextBlockName() const override { return "ROUTES"; }

    // True while ParseRoutes makes its routes: each takes both monitoring intervals from its
    // row, so a new route leaves the SETTINGS defaults unread.
    bool IsReadingRows() const { return m_readingRows; }

protected:
    // Reads the routes of the parser's table of that key ("" for main); routes the parser
    // added itself (line 0) are skipped when `skipAdded`.
    bool ParseRoutes(const char* table, bool skipAdded);

private:
    bool m_readingRows = false;
};

// ROUTES. In XML the routes are the RoutingTable "main"; the section is written even without
// routes, so the 9.x configuration always has its main table.
class CFWCfgRoutesSect : public CFWCfgRoutingTableSectBase {
public:
    explicit CFWCfgRoutesSect(CFWCfg* document);

    bool Parse() override;
    CFWCfgItem* CreateItem() override;
    CString GetHeader(int flags) override;
    CString GetFooter(int flags) override;
};
