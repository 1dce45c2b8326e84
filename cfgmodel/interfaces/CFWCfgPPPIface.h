// Interfaces that reach their peer over PPP (PPPoE tunnels, PPTP/L2TP clients): the PPP
// account, the objects that receive the addresses learned over PPP, authentication types
// and dial on demand. The account is written in clear, as the gateway needs it; it never
// goes into a conversion message.
#pragma once

#include <cstdint>

#include "cfgmodel/interfaces/CFWCfgEthernet.h"
#include "cfgmodel/interfaces/CFWCfgTunnelIfaces.h"

struct CfgIfaceKindRec;

// Authentication types (one bit each) and the MPPE algorithm set.
enum : uint32_t {
    CFGPPP_AUTH_NOAUTH = 0x01,
    CFGPPP_AUTH_PAP = 0x02,
    CFGPPP_AUTH_CHAP = 0x04,
    CFGPPP_AUTH_MSCHAP = 0x08,
    CFGPPP_AUTH_MSCHAPV2 = 0x10,
    CFGPPP_AUTH_DEFAULT = 0x1E,
};

struct CfgBitName {
    uint32_t bit;
    const char* cfgWord;
    const char* xmlAttribute;
};
// In writing order.
extern const CfgBitName kPPPAuthTypes[5];
extern const CfgBitName kMppeAlgorithms[4];

class CFWCfgPPPIface : public CFWCfgIPIface {
public:
    explicit CFWCfgPPPIface(CFWCfgSect* section);

    bool Validate() override;
    virtual CString GetAuthTypeText() const;

    void SetUsername(const CString& text) { SetString(m_username, text); }
    void SetPassword(const CString& text) { SetString(m_password, text); }
    const CString& GetUsername() const { return m_username; }
    const CString& GetPassword() const { return m_password; }
    void SetAutoNames(int flag) { SetDword(m_autoNames, static_cast<uint32_t>(flag != 0)); }
    CFWCfgNetObject* GetIPName() const { return m_ipName.GetTarget(); }
    void SetIPName(CFWCfgItem* object) { m_ipName.SetTarget(dynamic_cast<CFWCfgNetObject*>(object)); }
    void SetDnsNames(const CString& first, const CString& second);
    void SetAuthTypes(uint32_t bits) { SetDword(m_authTypes, bits); }
    uint32_t GetAuthTypes() const { return m_authTypes; }
    void SetDialOnDemand(int flag) { SetDword(m_dialOnDemand, static_cast<uint32_t>(flag != 0)); }
    void SetActivitySensing(uint32_t code) { SetDword(m_activitySensing, code); }
    void SetIdleTimeout(uint32_t seconds) { SetDword(m_idleTimeout, seconds); }

    // The PPP part of the 8.x connect string.
    CString GetPPPText() const;
    // DNSNAME1 and DNSNAME2 (IPNAME is a reference, which names the object as it is named).
    void RenameFilledObject(const CString& oldName, const CString& newName) override;

protected:
    // Loads the PPP fields of a record's kind block; parser-made objects named by the IP
    // and DNS names are marked as filled over PPP with the label.
    void LoadPPPFields(const CfgIfaceKindRec& kind, const CString& label);
    // Attributes after the kind's own: DNS1 and DNS2; then, after what the kind puts
    // between (the service name), the account, authentication, dial on demand, routing
    // table, metric, comment and state.
    void AppendDnsXml(CString& xml) const;
    void AppendCommonXml(CString& xml, const CString& beforeAccount, const CString& afterAuth = CString()) const;
    // The string rules of the firmware for the account and service names.
    int GetStringRules() const;
    // The comment of the parser-made objects the tunnel fills, naming it as `name`.
    virtual CString GetFilledObjectsComment(const CString&) const { return CString(); }
    // AUTONAMES: the parser names the tunnel's address "ip_<name>"; that object, and the
    // rules that name it, follow a rename; the objects it fills take the new name in their
    // comment.
    void RenameAutoNames(const CString& oldName) override;
    // With AUTONAMES: "ip_<name>".
    void GetAutoNames(const CString& name, CStringArray& names) const override;

    uint32_t m_autoNames = 1;
    CFWCfgNetObjectRef m_ipName;
    CString m_username;
    CString m_password;
    CString m_dnsName1;
    CString m_dnsName2;
    uint32_t m_authTypes = CFGPPP_AUTH_DEFAULT;
    uint32_t m_dialOnDemand = 0;
    uint32_t m_activitySensing = 3;
    uint32_t m_idleTimeout = 0;
};

class CFWCfgPPPoETunnel : public CFWCfgPPPIface {
public:
    explicit CFWCfgPPPoETunnel(CFWCfgSect* section);

    bool Validate() override;
    CString GetCfgText() const override;
    void AppendXml(CString& xml, int flags) override;
    CString GetDescription(int flags) const override;
    CString GetAuthTypeText() const override;
    CString GetFilledObjectsComment(const CString& name) const override;

    void SetServiceName(const CString& text) { SetString(m_serviceName, text); }
    CFWCfgEthernet* GetEthernet() const { return m_ethernet.GetTarget(); }
    // An Ethernet interface replaces a PHYSIFACE text kept as written.
    void SetEthernet(CFWCfgItem* iface);
    // The PHYSIFACE as written when it names no Ethernet interface of IFACES (a VLAN, a tunnel,
    // a group, nothing): kept for the 8.x line; empty otherwise.
    const CString& GetPhysIfaceText() const { return m_physIfaceText; }
    const CFWCfgItem* GetCarrier() const override;
    CString GetConnectText() const;
    // A PHYSIFACE that names no Ethernet interface of IFACES marks the row's line unconverted.
    void Load(const CfgIfaceRec& record, int32_t line);
    void RenameIfaceInKeptText(const CString& oldName, const CString& newName, bool refit) override;
    void ListKeptIfaceTexts(std::vector<const CString*>& texts) const override;

private:
    // The ERROR of a PHYSIFACE text kept as written: what it names, and that 9.x needs an Ethernet.
    void TellPhysIfaceLeftOut() const;

    CFWCfgEthernetRef m_ethernet;
    CString m_physIfaceText;
    CString m_serviceName;
};

// A PPTP or L2TP client: a tunnel the gateway dials out to a PPTP or L2TP server.
class CFWCfgL2TPClient : public CFWCfgPPPIface {
public:
    explicit CFWCfgL2TPClient(CFWCfgSect* section);

    bool Validate() override;
    CString GetCfgText() const override;
    void AppendXml(CString& xml, int flags) override;
    CString GetDescription(int flags) const override;

    // 0 PPTP, 1 L2TP.
    void SetProtocol(int32_t protocol) { SetDword(m_protocol, protocol); }
    const char* GetProtocolName() const { return m_protocol == 0 ? "PPTP" : "L2TP"; }
    // As the load makes it, with the protocol's name as the 8.x text writes it.
    CString GetFilledObjectsComment(const CString& name) const override;
    void SetOriginator(CFWCfgItem* object) { m_originator.SetTarget(dynamic_cast<CFWCfgNetObject*>(object)); }
    void SetRemoteGateway(CFWCfgItem* object) { m_remoteGw.SetTarget(dynamic_cast<CFWCfgNetObject*>(object)); }
    void SetRemoteGatewayName(int byName, const CString& name);
    void SetMppe(uint32_t bits) { SetDword(m_mppe, bits); }
    void SetNbnsNames(const CString& first, const CString& second);
    // The DNS names, then NBNSNAME1 and NBNSNAME2.
    void RenameFilledObject(const CString& oldName, const CString& newName) override;
    void SetNoReconf(int flag) { SetDword(m_noReconf, static_cast<uint32_t>(flag != 0)); }
    void Load(const CfgIfaceRec& record, int32_t line);

private:
    CString GetConnectText() const;

    int32_t m_protocol = 0;
    CFWCfgNetObjectRef m_originator;
    uint32_t m_remoteGwByName = 0;
    CFWCfgNetObjectRef m_remoteGw;
    CString m_remoteGwName;
    uint32_t m_mppe = 0xFFFFFFFFu;
    CString m_nbnsName1;
    CString m_nbnsName2;
    uint32_t m_noReconf = 0;
};

// The sections of the PPP interfaces, whose entries load themselves from their record.
template <class Entry>
class CFWCfgPPPIfacesSect : public CFWCfgTunnelIfacesSect {
public:
    using CFWCfgTunnelIfacesSect::CFWCfgTunnelIfacesSect;

    CFWCfgItem* CreateItem() override { return new Entry(this); }

protected:
    bool LoadEntry(CFWCfgItem* entry, const CfgOrigin& origin, const CfgIfaceRec& record) override
    {
        static_cast<Entry*>(entry)->Load(record, origin.line);
        return true;
    }
};

class CFWCfgPPTPL2TPIfacesSect : public CFWCfgPPPIfacesSect<CFWCfgL2TPClient> {
public:
    explicit CFWCfgPPTPL2TPIfacesSect(CFWCfg* document);
};

class CFWCfgPPPoEIfacesSect : public CFWCfgPPPIfacesSect<CFWCfgPPPoETunnel> {
public:
    explicit CFWCfgPPPoEIfacesSect(CFWCfg* document);
};
