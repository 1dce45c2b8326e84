// IPPOOL and NATPOOL: address pools leased from a DHCP server, and the NAT pools that take
// their translation addresses from an address range or from an IP pool.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "cfgmodel/interfaces/CFWCfgIfaceBase.h"

class CFWCfgIPPool : public CFWCfgItem {
public:
    explicit CFWCfgIPPool(CFWCfgSect* section);

    bool Validate() override;
    CString GetName() const override { return m_name; }
    // The stored name itself (no copy): valid until the entry is renamed.
    const char* GetNameSz() const override { return m_name; }
    void SetName(const CString& name) override { SetString(m_name, name); }
    CString GetCfgText() const override;
    void AppendXml(CString& xml, int flags) override;

    void SetServerOnIface(int flag) { SetDword(m_serverOnIface, static_cast<uint32_t>(flag != 0)); }
    void SetIface(CFWCfgObject* iface) { m_iface.SetTarget(iface); }
    void SetRecvIface(CFWCfgObject* iface);
    void SetRoutingTable(CFWCfgSect* table) { m_routingTable.SetTarget(table); }
    CFWCfgItem* GetIface() const { return m_iface.GetTarget(); }
    CFWCfgItem* GetRecvIface() const { return m_uncommon ? m_uncommon->recvIface.GetTarget() : nullptr; }
    CFWCfgSect* GetRoutingTable() const;
    void SetServer(CFWCfgItem* object) { m_server.SetTarget(dynamic_cast<CFWCfgNetObject*>(object)); }
    void SetServerFilter(CFWCfgItem* object) { SetUncommonAddress(&Uncommon::serverFilter, object); }
    void SetSender(CFWCfgItem* object) { SetUncommonAddress(&Uncommon::sender, object); }
    void SetAddressFilter(CFWCfgItem* object) { SetUncommonAddress(&Uncommon::addressFilter, object); }
    // 0 (all-zero address stored) for no text or a text that is no MAC address.
    int SetMacRangeStart(const char* text);
    int SetMacRangeEnd(const char* text);
    CString GetMacRangeStartText() const;
    CString GetMacRangeEndText() const;
    void SetCounters(uint32_t maxFree, uint32_t prefetch, uint32_t maxClients);

private:
    int SetMac(std::array<uint8_t, 6>& field, const char* text);
    bool HasMacRange() const;

    // The holders few pools use (server and address filters, sender address, receiving
    // interface), made by the first setter that stores one. An emptied holder that was never
    // made stays unmade.
    struct Uncommon {
        explicit Uncommon(CFWCfgObject* owner) : serverFilter(owner), sender(owner), recvIface(owner), addressFilter(owner) {}
        CFWCfgNetObjectRef serverFilter;
        CFWCfgNetObjectRef sender;
        CFWCfgIfaceRef recvIface;
        CFWCfgNetObjectRef addressFilter;
    };
    Uncommon& UncommonParts();
    void SetUncommonAddress(CFWCfgNetObjectRef Uncommon::*holder, CFWCfgItem* object);
    CFWCfgNetObject* UncommonAddress(CFWCfgNetObjectRef Uncommon::*holder) const
    {
        return m_uncommon ? (m_uncommon.get()->*holder).GetTarget() : nullptr;
    }

    uint32_t m_serverOnIface = 1;
    CString m_name;
    uint32_t m_maxFree = 0;
    uint32_t m_prefetch = 0;
    uint32_t m_maxClients = 0;
    std::array<uint8_t, 6> m_macStart{};
    std::array<uint8_t, 6> m_macEnd{};
    CFWCfgNetObjectRef m_server;
    CFWCfgIfaceRef m_iface;
    CFWCfgRoutingTableRef m_routingTable;
    std::unique_ptr<Uncommon> m_uncommon;
};

class CFWCfgIPPoolSect : public CFWCfgSect {
public:
    explicit CFWCfgIPPoolSect(CFWCfg* document);

    bool Parse() override;
    // Interfaces, groups and routing tables of sections parsed after this one.
    int Link() override;
    CFWCfgItem* CreateItem() override;
    bool HasContent() override;

private:
    struct Pending {
        CFWCfgIPPool* pool;
        int32_t line;
        CString iface;
        CString recvIface;
        CString routingTable;
    };
    std::vector<Pending> m_pending;
};

class CFWCfgNATPool : public CFWCfgItem {
public:
    explicit CFWCfgNATPool(CFWCfgSect* section);

    bool Validate() override;
    CString GetName() const override { return m_name; }
    // The stored name itself (no copy): valid until the entry is renamed.
    const char* GetNameSz() const override { return m_name; }
    void SetName(const CString& name) override { SetString(m_name, name); }
    CString GetCfgText() const override;
    void AppendXml(CString& xml, int flags) override;

    void SetIPPool(CFWCfgItem* pool);
    CFWCfgItem* GetIPPool() const;
    void SetCount(uint16_t count) { SetShort(m_count, count); }
    void SetRange(CFWCfgItem* object) { m_range.SetTarget(dynamic_cast<CFWCfgNetObject*>(object)); }
    void SetFlags(uint16_t flags) { SetShort(m_flags, flags); }
    void SetExpire(uint16_t seconds) { SetShort(m_expire, seconds); }
    void SetMaxStates(uint32_t count) { SetDword(m_maxStates, count); }
    void SetProxyARPAll(int flag) { SetDword(m_proxyArpAll, static_cast<uint32_t>(flag != 0)); }
    // 0 for no text or no document. A text with a pattern or exclusion is expanded and kept for
    // the 8.x line (ReadProxyArpList); -1 when it names something that finds nothing (kept, and
    // the pool is written disabled).
    int SetProxyARPInterfaces(const char* text);
    void RenameIfaceInKeptText(const CString& oldName, const CString& newName, bool refit) override;
    void ListKeptIfaceTexts(std::vector<const CString*>& texts) const override;
    CFWCfgItem* GetProxyARPInterface(int index) const { return m_proxyArp.GetAt(index); }
    bool HasProxyARPInterface(const CFWCfgItem* iface) const { return m_proxyArp.Contains(iface); }

private:
    uint16_t m_count = 0;
    uint16_t m_flags = 0x08;
    uint16_t m_expire = 180;
    CString m_name;
    CFWCfgIPPoolRef m_ipPool;
    CFWCfgNetObjectRef m_range;
    uint32_t m_proxyArpAll = 0;
    uint32_t m_maxStates = 16368;
    CFWCfgIfaceRefList m_proxyArp;
    // The ProxyARP text as written, when the list holds what it expanded to or finds nothing.
    CString m_proxyArpText;
};

class CFWCfgNATPoolSect : public CFWCfgSect {
public:
    explicit CFWCfgNATPoolSect(CFWCfg* document);

    bool Parse() override;
    CFWCfgItem* CreateItem() override;
    bool HasContent() override;
};
