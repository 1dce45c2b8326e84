// USERAUTHSERVERS and ACCOUNTINGSERVERS: the RADIUS servers the user-authentication rules
// authenticate against and send accounting to. One entry form for both (name, address,
// port, retry time, shared secret, routing table); they differ in section name,
// description, default port and 9.x element. Both belong to one document: no parent
// section, nothing inherited. The shared secret is stored exactly as given, never trimmed,
// compared byte for byte, written only in its 8.x line and `SharedSecret`, wiped with the
// entry.
#pragma once

#include <cstdint>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgparser/CfgAccessors.h"

class CFWCfgRadiusServerBase : public CFWCfgItem {
public:
    ~CFWCfgRadiusServerBase() override;

    bool IsGroup() const override { return false; }
    bool Validate() override;
    CString GetName() const override { return m_name; }
    const char* GetNameSz() const override { return m_name; }
    void SetName(const CString& name) override { Rename(m_name, name); }
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;
    CString GetDescription(int) const override { return CString(); }
    virtual uint32_t GetDefaultPort() const { return 1812; }
    virtual uint32_t GetDefaultRetryTime() const { return 2; }
    // "RadiusServer" or "RadiusAccounting".
    virtual const char* GetElementName() const = 0;

    void SetType(int32_t type) { SetDword(m_type, type); }
    int32_t GetType() const { return m_type; }
    // "RADIUS" for type 1, "???" for any other.
    const char* GetTypeName() const { return m_type == 1 ? "RADIUS" : "???"; }
    void SetAddress(CFWCfgNetObject* address);
    CFWCfgNetObject* GetAddress() const { return m_address.GetTarget(); }
    void SetPort(uint32_t port) { SetDword(m_port, port); }
    uint32_t GetPort() const { return m_port; }
    void SetRetryTime(uint32_t seconds) { SetDword(m_retryTime, seconds); }
    uint32_t GetRetryTime() const { return m_retryTime; }
    void SetSharedSecret(const CString& secret) { SetSecret(m_secret, secret); }
    const CString& GetSharedSecret() const { return m_secret; }
    void SetRoutingTable(const CString& table) { SetString(m_routingTable, table); }
    const CString& GetRoutingTable() const { return m_routingTable; }

protected:
    CFWCfgRadiusServerBase(CFWCfgSect* section, uint32_t port);

private:
    CString m_name;
    int32_t m_type = 1;
    CFWCfgNetObjectRef m_address;
    uint32_t m_port;
    uint32_t m_retryTime = 2;
    CString m_secret;
    CString m_routingTable;
};

class CFWCfgRadiusServer : public CFWCfgRadiusServerBase {
public:
    explicit CFWCfgRadiusServer(CFWCfgSect* section) : CFWCfgRadiusServerBase(section, 1812) {}
    const char* GetElementName() const override { return "RadiusServer"; }
};

class CFWCfgRadiusAccounting : public CFWCfgRadiusServerBase {
public:
    explicit CFWCfgRadiusAccounting(CFWCfgSect* section) : CFWCfgRadiusServerBase(section, 1813) {}
    uint32_t GetDefaultPort() const override { return 1813; }
    const char* GetElementName() const override { return "RadiusAccounting"; }
};

// Written in 8.x only while it holds a server; in XML always.
class CFWCfgServerListSectBase : public CFWCfgSect {
public:
    bool HasContent() override;
    int Link() override { return 0; }
    // The server of that name (any case) in this section only; null when none.
    CFWCfgRadiusServerBase* FindServer(const char* name);

protected:
    CFWCfgServerListSectBase(CFWCfg* document, const char* name, const char* description);
    // Reads the servers of one accessor pair; false when a row cannot be read or made.
    template <class Rec>
    bool ParseServers(uint32_t (*count)(), int32_t (*get)(CfgOrigin*, Rec*, uint32_t));
};

class CFWCfgUserAuthServersSect : public CFWCfgServerListSectBase {
public:
    explicit CFWCfgUserAuthServersSect(CFWCfg* document);
    bool Parse() override;
    CFWCfgItem* CreateItem() override { return new CFWCfgRadiusServer(this); }
};

class CFWCfgAccountingServersSect : public CFWCfgServerListSectBase {
public:
    explicit CFWCfgAccountingServersSect(CFWCfg* document);
    bool Parse() override;
    CFWCfgItem* CreateItem() override { return new CFWCfgRadiusAccounting(this); }
};
