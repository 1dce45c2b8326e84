// The IKE config-mode pool: the single CFGMODEPOOL line of the IPSEC section, either naming a
// predefined IP pool or giving a static range with its netmask and servers. Never inherited,
// never disabled.
#pragma once

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/vpn/CFWCfgIPsecSect.h"

class CFWCfgCfgModePool : public CFWCfgItem {
public:
    explicit CFWCfgCfgModePool(CFWCfgSect* section);

    // A REM line loads as an active pool: the pool is written without REM.
    bool IsDisabled() const override { return false; }
    bool Validate() override;
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;

    void SetIPPool(CFWCfgItem* pool);
    CFWCfgItem* GetIPPool() const;

    CFWCfgNetObjectRef m_pool;
    CFWCfgNetObjectRef m_netmask;
    CFWCfgNetObjectRef m_dnsServer;
    CFWCfgNetObjectRef m_nbnsServer;
    CFWCfgNetObjectRef m_dhcpServer;
    CFWCfgNetObjectRef m_subnets;

private:
    CFWCfgIPPoolRef m_ipPool;
};

class CFWCfgCfgModePoolSect : public CFWCfgIPsecSubSect {
public:
    CFWCfgCfgModePoolSect(CFWCfg* document, CFWCfgIPsecSect* owner)
        : CFWCfgIPsecSubSect(document, owner, nullptr, "CFGMODEPOOL", "\r\n") {}

    // Null when the section holds its pool already.
    CFWCfgItem* CreateItem() override;
    bool Parse() override;

    CFWCfgCfgModePool* GetPool() const;
};
