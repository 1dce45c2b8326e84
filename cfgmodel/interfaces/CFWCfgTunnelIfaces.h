// The tunnel-interface sections: interfaces of the 8.x IFACES section that the model keeps
// in a section per kind (loopback, GRE, PPPoE, PPTP/L2TP clients and servers). Each is
// written back as a block of its own under an "IFACES" header, and only when it holds
// interfaces.
#pragma once

#include "cfgmodel/interfaces/CFWCfgIfaceBase.h"

class CFWCfgTunnelIfacesSect : public CFWCfgIfaceSectBase {
public:
    CFWCfgTunnelIfacesSect(CFWCfg* document, const char* name, CfgIfaceSectKind kind);

    bool HasContent() override;
    CString GetHeader(int flags) override;
    // Its lines stand in the 8.x IFACES block.
    CString GetTextBlockName() const override { return "IFACES"; }
    // Walks the parser's interface list and loads the records of the section's kind.
    bool Parse() override;

protected:
    // Fills a new entry from its record; false ends the parse with failure.
    virtual bool LoadEntry(CFWCfgItem* entry, const CfgOrigin& origin, const CfgIfaceRec& record) = 0;

private:
    CfgIfaceSectKind m_kind;
};

// A loopback interface: looped to another interface of LOOPBACKIFACES, named by text.
class CFWCfgLoopbackIface : public CFWCfgIPIface {
public:
    explicit CFWCfgLoopbackIface(CFWCfgSect* section) : CFWCfgIPIface(section) {}

    bool Validate() override;
    CString GetCfgText() const override;
    void AppendXml(CString& xml, int flags) override;
    CString GetDescription(int flags) const override;

    const CString& GetLoopTo() const { return m_loopTo; }
    // A plain store: the name follows renames through the section, not a reference.
    void SetLoopTo(const CString& name) { m_loopTo = name; }

private:
    CString m_loopTo;
};

class CFWCfgLoopbackIfacesSect : public CFWCfgTunnelIfacesSect {
public:
    explicit CFWCfgLoopbackIfacesSect(CFWCfg* document);

    CFWCfgItem* CreateItem() override;
    // Loopbacks looped to the renamed one follow its new name.
    void OnItemRenamed(CFWCfgItem* entry, const CString& oldName) override;

protected:
    bool LoadEntry(CFWCfgItem* entry, const CfgOrigin& origin, const CfgIfaceRec& record) override;
};

// A GRE tunnel, on a cluster with the second node's and the shared address.
class CFWCfgGRETunnel : public CFWCfgIPIface {
public:
    explicit CFWCfgGRETunnel(CFWCfgSect* section);

    bool Validate() override;
    CString GetCfgText() const override;
    void AppendXml(CString& xml, int flags) override;
    CString GetDescription(int flags) const override;

    void SetChecksum(int flag) { SetDword(m_checksum, static_cast<uint32_t>(flag != 0)); }
    void SetSessionKey(int set, uint32_t key);
    void SetOuterRoutingTable(const CString& name) { SetString(m_outerTable, name); }
    const CString& GetOuterRoutingTable() const { return m_outerTable; }
    CFWCfgNetObject* GetRemote() const { return m_remote.GetTarget(); }
    CFWCfgNetObject* GetLocal() const { return m_local.GetTarget(); }
    CFWCfgNetObject* GetSharedAddress() const { return m_shared.GetTarget(); }
    CFWCfgNetObject* GetSlaveAddress() const { return m_slave.GetTarget(); }
    void SetRemote(CFWCfgItem* object);
    void SetLocal(CFWCfgItem* object);
    void SetSharedAddress(CFWCfgItem* object);
    void SetSlaveAddress(CFWCfgItem* object);

private:
    CString GetGreBlock() const;

    uint32_t m_checksum = 0;
    CFWCfgNetObjectRef m_remote;
    CFWCfgNetObjectRef m_local;
    uint32_t m_sessionKeySet = 0;
    uint32_t m_sessionKey = 0;
    CString m_outerTable;
    CFWCfgNetObjectRef m_shared;
    CFWCfgNetObjectRef m_slave;
};

class CFWCfgGREIfacesSect : public CFWCfgTunnelIfacesSect {
public:
    explicit CFWCfgGREIfacesSect(CFWCfg* document);

    CFWCfgItem* CreateItem() override;

protected:
    bool LoadEntry(CFWCfgItem* entry, const CfgOrigin& origin, const CfgIfaceRec& record) override;
};
