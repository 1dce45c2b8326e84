// Identities of the IPSEC section: ID lists (the IDLISTS group, one "IDLIST_<name>"
// sub-section per IDLIST line with one entry per identity) and the IKEv2 remote identities
// bound to pre-shared keys (REMOTEID). Identity names are generated at every write from the
// list's place; tunnels name the list.
#pragma once

#include <cstdint>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSectGroup.h"
#include "cfgmodel/vpn/CFWCfgIPsecSect.h"

// Identity type codes: 0 IP, 1 DNS, 2 EMAIL, 5 LDAP_DN.
enum : uint16_t { CFGID_IP = 0, CFGID_DNS = 1, CFGID_EMAIL = 2, CFGID_DN = 5 };

// The 8.x keyword of an identity type ("IP", "DNS", "EMAIL", "LDAP_DN"), empty for others.
const char* GetIdTypeKeyword(uint32_t type);

class CFWCfgID : public CFWCfgItem {
public:
    explicit CFWCfgID(CFWCfgSect* section) : CFWCfgItem(section) {}

    bool Validate() override;
    // Identities have no name of their own: the list writer gives them one.
    CString GetName() const override { return CString(); }
    void SetName(const CString&) override {}
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;
    CString GetDescription(int) const override { return m_value; }

    void SetType(uint16_t type) { SetShort(m_type, type); }
    uint16_t GetType() const { return m_type; }
    void SetValue(const CString& value) { SetString(m_value, value); }
    const CString& GetValue() const { return m_value; }
    CString GetTypeText() const { return GetIdTypeKeyword(m_type); }
    // The base comparison, the same type, values in any case.
    bool IsEqualId(const CFWCfgID* other) const;
    // The name of the ID list that holds the identity.
    CString GetListName() const;

    // Set directly (the written name of this write).
    CString m_name;

private:
    uint16_t m_type = CFGID_IP;
    CString m_value;
};

class CFWCfgIDListsSect;

class CFWCfgIDListSect : public CFWCfgSect {
public:
    CFWCfgIDListSect(CFWCfg* document, CFWCfgIDListsSect* owner);

    bool Validate() override;
    bool IsDisabled() const override { return m_disabled != 0; }
    void SetDisabled(int disabled) { SetDword(m_disabled, static_cast<uint32_t>(disabled != 0)); }
    CFWCfgSect* GetParentObject() const override;
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;
    bool Parse() override;
    CFWCfgItem* CreateItem() override { return new CFWCfgID(this); }
    bool HasContent() override { return true; }
    bool WantsComments() override { return true; }
    int Link() override { return 0; }
    // Equal names (any case) and the same identities, position by position.
    bool IsEqualList(CFWCfgIDListSect* other);

private:
    uint32_t m_disabled = 0;
    CFWCfgIDListsSect* m_owner;
};

class CFWCfgIDListsSect : public CFWCfgSectGroup {
public:
    CFWCfgIDListsSect(CFWCfg* document, CFWCfgIPsecSect* owner, CFWCfgSect* parentSection);

    bool Parse() override;
    bool IsSubSectUnique(CFWCfgSect* subSect) override;
    CFWCfgSect* GetParentObject() const override;
    bool HasContent() override { return true; }
    bool WantsComments() override { return false; }
    int Link() override { return 0; }

private:
    CFWCfgIPsecSect* m_owner;
};

// A remote identity and the pre-shared key bound to it (REMOTE_ID PSK { ID ... }).
class CFWCfgRemoteID : public CFWCfgItem {
public:
    explicit CFWCfgRemoteID(CFWCfgSect* section) : CFWCfgItem(section) {}
    ~CFWCfgRemoteID() override;

    bool Validate() override;
    // The section writes the lines.
    CString GetCfgText() const override { return CString(); }

    void SetIdType(uint16_t type) { SetShort(m_idType, type); }
    void SetIdValue(const CString& value) { SetString(m_idValue, value); }
    // 0 ASCII, 1 HEX.
    void SetEncoding(uint16_t encoding) { SetShort(m_encoding, encoding); }
    // Exactly as given.
    void SetKey(const CString& key) { SetSecret(m_key, key); }
    uint16_t GetIdType() const { return m_idType; }
    const CString& GetIdValue() const { return m_idValue; }
    uint16_t GetEncoding() const { return m_encoding; }
    const CString& GetKey() const { return m_key; }
    CString GetIdTypeText() const { return GetIdTypeKeyword(m_idType); }
    CString GetEncodingText() const;

private:
    uint16_t m_idType = CFGID_IP;
    CString m_idValue;
    uint16_t m_encoding = 1;
    CString m_key;
};

class CFWCfgRemoteIDSect : public CFWCfgIPsecSubSect {
public:
    CFWCfgRemoteIDSect(CFWCfg* document, CFWCfgIPsecSect* owner, CFWCfgSect* parentSection);

    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;
    bool Parse() override;
    CFWCfgItem* CreateItem() override { return new CFWCfgRemoteID(this); }

private:
    void WriteCfg(CString& out, int flags);
    void WriteXml(CString& out);
};
