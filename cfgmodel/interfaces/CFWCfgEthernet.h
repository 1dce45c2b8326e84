// IFACES: the gateway's network cards and null interfaces, with the built-in interfaces
// "any" and "core" (never written). Each entry writes an 8.x IFACES line, or the 9.x
// EthernetDevice and Ethernet elements.
#pragma once

#include <cstdint>

#include "cfgmodel/interfaces/CFWCfgIfaceBase.h"

struct CfgDhcpClientRec;

// The DHCP client of an interface: values only (the parser's filter texts are read while
// loading and not kept). Texts hold at most 31 characters.
struct CFWCfgDhcpClient {
    uint32_t enabled = 0;
    uint32_t autoNames = 1;
    uint32_t autoGwName = 1;
    CString ipName;
    CString netName;
    CString brName;
    CString gwName;
    CString dnsName1;
    CString dnsName2;
    CString prefIp;
    uint32_t prefLeaseTime = 0;  // minutes
    uint32_t allowStaticRoutes = 0;
    uint32_t disallowIpConflicts = 1;
    uint32_t disallowNetConflicts = 1;

    static CFWCfgDhcpClient FromRecord(const CfgDhcpClientRec& record);
    bool operator==(const CFWCfgDhcpClient& other) const;
};

// One card (or the second cluster node's card).
struct CFWCfgEthernetCard {
    CString driver = "NULL";
    CString duplex;
    CString media;
    uint16_t busType = 3;
    uint16_t slot = 0;
    uint16_t bus = 0;
    uint16_t port = 0;
};

class CFWCfgEthernet : public CFWCfgIPIface {
public:
    explicit CFWCfgEthernet(CFWCfgSect* section);
    ~CFWCfgEthernet() override;

    bool Validate() override;
    CString GetCfgText() const override;
    void AppendXml(CString& xml, int flags) override;
    CString GetDescription(int flags) const override;

    // Texts are trimmed; the bus type is always 3 (PCI).
    void SetCard(const char* driver, const char* duplex, const char* media, uint16_t slot, uint16_t bus,
                 uint16_t port);
    void SetSlaveCard(const char* driver, const char* duplex, const char* media, uint16_t slot, uint16_t bus,
                      uint16_t port);
    const CFWCfgEthernetCard& GetCard() const { return m_card; }
    const CFWCfgEthernetCard& GetSlaveCard() const { return m_slaveCard; }
    void SetNoHeartbeat(int flag) { SetDword(m_noHeartbeat, static_cast<uint32_t>(flag != 0)); }
    bool GetNoHeartbeat() const { return m_noHeartbeat != 0; }

    // Stores the client when it differs, always enabled.
    void SetDhcpClient(const CFWCfgDhcpClient& client);
    // AUTONAMES: the parser names the client's addresses "ip_<name>", "br_<name>" and
    // "<name>net"; those objects, and the rules that name them, follow a rename. The objects
    // the lease fills take the new name in their comment.
    void RenameAutoNames(const CString& oldName) override;
    // With the DHCP client on and AUTONAMES: "ip_<name>", "br_<name>", "<name>net".
    void GetAutoNames(const CString& name, CStringArray& names) const override;
    // The auto names, and with AUTOGWNAME the gateway's object "gw-world".
    void GetDerivedNames(std::vector<CfgDerivedName>& names) const override;
    // Every name of the DHCP client.
    void RenameFilledObject(const CString& oldName, const CString& newName) override;
    const CFWCfgDhcpClient& GetDhcpClient() const { return m_dhcp; }

    CFWCfgNetObject* GetLeaseFilter() const { return m_leaseFilter.GetTarget(); }
    CFWCfgNetObject* GetServerFilter() const { return m_serverFilter.GetTarget(); }
    CFWCfgNetObject* GetSharedAddress() const { return m_shared.GetTarget(); }
    CFWCfgNetObject* GetSlaveAddress() const { return m_slave.GetTarget(); }
    void SetLeaseFilter(CFWCfgItem* object);
    void SetServerFilter(CFWCfgItem* object);
    void SetSharedAddress(CFWCfgItem* object);
    void SetSlaveAddress(CFWCfgItem* object);

    // "any" and "core".
    bool IsBuiltinName() const;

private:
    void StoreCard(CFWCfgEthernetCard& card, const char* driver, const char* duplex, const char* media,
                   uint16_t slot, uint16_t bus, uint16_t port);
    CString GetDriverText(const CFWCfgEthernetCard& card, bool slave) const;
    CString GetDhcpText() const;
    void AppendDeviceXml(CString& xml, int flags);
    bool HasHA() const;

    CFWCfgEthernetCard m_card;
    CFWCfgEthernetCard m_slaveCard;
    uint32_t m_noHeartbeat = 0;
    CFWCfgDhcpClient m_dhcp;
    CFWCfgNetObjectRef m_leaseFilter;
    CFWCfgNetObjectRef m_serverFilter;
    CFWCfgNetObjectRef m_shared;
    CFWCfgNetObjectRef m_slave;
};

class CFWCfgIfacesSect : public CFWCfgIfaceSectBase {
public:
    explicit CFWCfgIfacesSect(CFWCfg* document);

    bool Parse() override;
    int Link() override;
    CFWCfgItem* CreateItem() override;

    // The kinds of the parser's interface records, from this load's Parse until Link.
    const std::vector<int8_t>* GetRecordKinds() const { return m_recordKindsKnown ? &m_recordKinds : nullptr; }

private:
    void ReadRecordKinds();

    std::vector<int8_t> m_recordKinds;
    bool m_recordKindsKnown = false;
};
