// LDAP servers of the IPSEC section (the DIRSERVICE sub-section): an address or DNS name, a
// port and optional bind credentials. The bind password is a secret: stored exactly, never
// in a message, wiped when the entry goes.
#pragma once

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/vpn/CFWCfgIPsecSect.h"

class CFWCfgLDAPServer : public CFWCfgItem {
public:
    explicit CFWCfgLDAPServer(CFWCfgSect* section) : CFWCfgItem(section) {}
    ~CFWCfgLDAPServer() override;

    bool Validate() override;
    CString GetName() const override { return CString(); }
    void SetName(const CString&) override {}
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;
    CString GetDescription(int) const override { return CString(); }

    void SetUserName(const CString& name) { SetString(m_userName, name); }
    void SetPassword(const CString& password) { SetSecret(m_password, password); }
    void SetHost(const CString& host) { SetString(m_host, host); }
    // Decimal digits; "0" is a port the line did not give.
    void SetPort(const CString& port) { SetString(m_port, port); }
    CString GetHost() const { return m_host; }
    CString GetPort() const { return m_port; }
    // The base comparison; host, port, user name and comment in any case, the password
    // byte for byte.
    bool IsEqualServer(const CFWCfgLDAPServer* other) const;

private:
    // The port to write: none for an empty port or "0" (not given; 9.x then takes 389).
    bool HasPort() const;

    CString m_userName;
    CString m_password;
    CString m_host;
    CString m_port = "389";
};

class CFWCfgDirServiceSect : public CFWCfgIPsecSubSect {
public:
    CFWCfgDirServiceSect(CFWCfg* document, CFWCfgIPsecSect* owner, CFWCfgSect* parentSection)
        : CFWCfgIPsecSubSect(document, owner, parentSection, "DIRSERVICE", "\r\n") {}

    bool Parse() override;
    bool IsItemUnique(CFWCfgItem* entry) override;
    CFWCfgItem* CreateItem() override;
};
