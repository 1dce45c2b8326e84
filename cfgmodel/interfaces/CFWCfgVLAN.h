// VLAN: the gateway's VLAN interfaces, each riding on an Ethernet interface of IFACES with
// an identifier unique per parent. Written as 8.x VLAN lines or 9.x VLAN elements, which
// take the parent's addresses where the VLAN has none.
#pragma once

#include <cstdint>

#include "cfgmodel/interfaces/CFWCfgEthernet.h"
#include "cfgmodel/interfaces/CFWCfgIfaceBase.h"

class CFWCfgVLAN : public CFWCfgIPIface {
public:
    explicit CFWCfgVLAN(CFWCfgSect* section);
    ~CFWCfgVLAN() override;

    bool Validate() override;
    CString GetCfgText() const override;
    void AppendXml(CString& xml, int flags) override;
    CString GetDescription(int flags) const override;

    void SetVlanId(uint16_t id) { SetShort(m_vlanId, id); }
    uint16_t GetVlanId() const { return m_vlanId; }
    CFWCfgEthernet* GetParentIface() const { return m_parent.GetTarget(); }
    void SetParentIface(CFWCfgItem* iface);
    const CFWCfgItem* GetCarrier() const override;
    CFWCfgNetObject* GetSlaveAddress() const { return m_slave.GetTarget(); }
    CFWCfgNetObject* GetSharedAddress() const { return m_shared.GetTarget(); }
    void SetSlaveAddress(CFWCfgItem* object);
    void SetSharedAddress(CFWCfgItem* object);

private:
    uint16_t m_vlanId = 0;
    CFWCfgEthernetRef m_parent;
    CFWCfgNetObjectRef m_slave;
    CFWCfgNetObjectRef m_shared;
};

class CFWCfgVLANSect : public CFWCfgIfaceSectBase {
public:
    explicit CFWCfgVLANSect(CFWCfg* document);

    bool Parse() override;
    CFWCfgItem* CreateItem() override;
    // Blanks around the name are not part of it.
    CFWCfgItem* FindItem(const char* name) override;
    bool FindsByIndex() const override { return false; }
    // The first entry of the name (any case) is the one that keeps it; a later one clashes.
    bool CheckUniqueName(CFWCfgItem* entry) override;
};
