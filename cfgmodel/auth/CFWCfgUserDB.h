// USERDBLIST: the local user databases, one named sub-section USERDB_<name> per database with
// one entry per user. Inherited: a database of the parent document that a child repeats
// exactly is dropped from the child. In 8.x each database is a USERDB block of its own; in
// 9.x a `LocalUserDatabase` with a `User` per user.
//
// Passwords are secrets: stored exactly as given (never trimmed), compared with regard to
// case, checked on copies, wiped with the user, written only in the PASSWORD of the 8.x line
// and `Password`. Each write decides the written password from one reading of the encoding
// key: the "crypt1:" encoding of the whole password when the key is set (a text of the encoded
// form as read stays), else the 8.x text as read, encoded only where the clear text cannot
// stand (blanks at its ends). A user whose
// written password is empty (no password, or the encoding failed) is left out of the XML
// with an ERROR naming it and the cause (a password longer than the encoding holds is told
// as such); its 8.x line stays. A password the parser cut to its field is named by a WARNING
// of every write that puts it out.
#pragma once

#include <cstdint>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/core/CFWCfgSectGroup.h"
#include "cfgmodel/helpers/CfgPassword.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"

class CFWCfgUser : public CFWCfgItem {
public:
    explicit CFWCfgUser(CFWCfgSect* section);
    ~CFWCfgUser() override;

    bool Validate() override;
    CString GetName() const override { return m_name; }
    const char* GetNameSz() const override { return m_name; }
    void SetName(const CString& name) override { Rename(m_name, name); }
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;
    CString GetDescription(int) const override { return CString(); }

    // Stored unchanged, without a modified mark.
    void SetWrittenPassword(const CString& text);
    // Stores the password exactly, and as the written password until the next write decides.
    void SetPassword(const CString& password);
    // The password as read is the first characters of a longer one (the parser's field ends).
    void SetPasswordCut(bool cut) { m_passwordCut = cut; }
    // The written password for a write with this key: an encoded text stays; a clear one is
    // encoded with a valid key (or when it has blanks at its ends), else goes as it is; empty
    // when the encoding fails.
    void PrepareWrittenPassword(const PasswordEncodingKey& key);
    const CString& GetPassword() const { return m_password; }
    const CString& GetWrittenPassword() const { return m_writtenPassword; }
    void SetGroups(const CString& groups) { SetString(m_groups, groups); }
    const CString& GetGroups() const { return m_groups; }
    void SetIpPool(CFWCfgNetObject* pool) { m_ipPool.SetTarget(pool); }
    CFWCfgNetObject* GetIpPool() const { return m_ipPool.GetTarget(); }
    void SetRouteNet(CFWCfgNetObject* network) { m_routeNet.SetTarget(network); }
    CFWCfgNetObject* GetRouteNet() const { return m_routeNet.GetTarget(); }
    void SetRouteMetric(uint32_t metric) { SetDword(m_routeMetric, metric); }
    uint32_t GetRouteMetric() const { return m_routeMetric; }

    // The base comparison; name and groups in any case, the password byte for byte, the
    // same pool, route network and metric. The written password is not compared.
    bool IsEqualUser(const CFWCfgUser* other) const;

    // Files the WARNING that names a user whose cut password a write puts out.
    void NoteCutPassword() const;

private:
    // Why the written password is empty though a password is set.
    CString GetNotEncodedText() const;

    CString m_name;
    CString m_password;
    CString m_writtenPassword;
    CString m_groups;
    CFWCfgNetObjectRef m_ipPool;
    CFWCfgNetObjectRef m_routeNet;
    uint32_t m_routeMetric = 0;
    bool m_passwordCut = false;
};

class CFWCfgUserDBListSect;

// One database; its sub-section name is the database name.
class CFWCfgUserDBSect : public CFWCfgSect {
public:
    CFWCfgUserDBSect(CFWCfg* document, CFWCfgUserDBListSect* owner, CFWCfgSect* parentSection);

    // A database whose NAME line was under REM: its users stay read, and both writers keep it
    // switched off.
    bool IsDisabled() const override { return m_disabled != 0; }
    void SetDisabled(int disabled) { SetDword(m_disabled, static_cast<uint32_t>(disabled != 0)); }
    CFWCfgSect* GetParentObject() const override;
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;
    bool Parse() override;
    CFWCfgItem* CreateItem() override { return new CFWCfgUser(this); }
    int Link() override { return 0; }
    // The same name (any case), the same state and users equal in order.
    bool IsEqualDb(CFWCfgUserDBSect* other);

private:
    CFWCfgUserDBListSect* m_owner;
    uint32_t m_disabled = 0;
};

class CFWCfgUserDBListSect : public CFWCfgSectGroup {
public:
    CFWCfgUserDBListSect(CFWCfg* document, CFWCfgSect* parentSection);

    bool HasUsedObjects(bool withParents, CFWCfg* document) override;
    bool HasContent() override { return HasUsedObjects(true, GetDocument()); }
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;
    bool Parse() override;
    bool IsSubSectUnique(CFWCfgSect* subSect) override;
    int Link() override { return 0; }
};

// A reference to a database (the USERDB_<name> sub-section).
class CFWCfgUserDBRef : public CFWCfgTypedRef<CFWCfgUserDBSect> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
};
