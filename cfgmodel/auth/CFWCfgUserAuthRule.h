// USERAUTHRULES: who authenticates on which interface and from which network, through which
// agent (HTTP or HTTPS login pages, IKE XAuth, PPP, EAP), against which user store (RADIUS
// servers, a local user database, or nobody), with optional RADIUS accounting and session
// limits. One document only: no parent section, nothing inherited.
#pragma once

#include <cstdint>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/auth/CFWCfgRadiusServer.h"
#include "cfgmodel/auth/CFWCfgUserDB.h"

class CFWCfgCertificate;

enum : int32_t {
    CFGAUTH_AGENT_HTTP = 0,
    CFGAUTH_AGENT_XAUTH = 1,
    CFGAUTH_AGENT_HTTPS = 2,
    CFGAUTH_AGENT_PPP = 3,
    CFGAUTH_AGENT_EAP = 4,
};

enum : int32_t {
    CFGAUTH_SOURCE_DISALLOW = 0,
    CFGAUTH_SOURCE_RADIUS = 1,
    CFGAUTH_SOURCE_LOCAL = 2,
};

// Accounting flags; the first five are the statistics sent.
enum : uint32_t {
    CFGAUTH_ACCT_BYTES_SENT = 0x01,
    CFGAUTH_ACCT_BYTES_RECEIVED = 0x02,
    CFGAUTH_ACCT_PACKETS_SENT = 0x04,
    CFGAUTH_ACCT_PACKETS_RECEIVED = 0x08,
    CFGAUTH_ACCT_SESSION_TIME = 0x10,
    CFGAUTH_ACCT_INTERIM = 0x20,
};

class CFWCfgCertificateRef : public CFWCfgTypedRef<CFWCfgCertificate> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
};
class CFWCfgUserAuthServerRefList : public CFWCfgTypedRefList<CFWCfgRadiusServerBase> {
public:
    using CFWCfgTypedRefList::CFWCfgTypedRefList;
};
using CFWCfgAccountingServerRefList = CFWCfgUserAuthServerRefList;

class CFWCfgUserAuthRule : public CFWCfgItem {
public:
    explicit CFWCfgUserAuthRule(CFWCfgSect* section);
    ~CFWCfgUserAuthRule() override;

    bool IsGroup() const override { return false; }
    bool Validate() override;
    CString GetName() const override { return m_name; }
    const char* GetNameSz() const override { return m_name; }
    void SetName(const CString& name) override { SetString(m_name, name); }
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;
    CString GetDescription(int) const override { return CString(); }

    void SetInterface(CFWCfgObject* iface) { m_interface.SetTarget(iface); }
    CFWCfgItem* GetInterface() const { return m_interface.GetTarget(); }
    void SetSource(CFWCfgNetObject* network) { m_source.SetTarget(network); }
    CFWCfgNetObject* GetSource() const { return m_source.GetTarget(); }
    void SetDestination(CFWCfgNetObject* network) { m_destination.SetTarget(network); }
    CFWCfgNetObject* GetDestination() const { return m_destination.GetTarget(); }

    void SetAgent(int32_t agent) { SetDword(m_agent, agent); }
    int32_t GetAgent() const { return m_agent; }
    void SetAuthSource(int32_t source) { SetDword(m_authSource, source); }
    int32_t GetAuthSource() const { return m_authSource; }
    void SetRadiusMethod(int32_t method) { SetDword(m_radiusMethod, method); }
    void SetChallengeExpire(uint32_t seconds) { SetDword(m_challengeExpire, seconds); }
    void SetLoginType(int32_t type) { SetDword(m_loginType, type); }
    void SetUseServerTimeouts(int32_t use) { SetDword(m_useServerTimeouts, use); }
    void SetIdleTimeout(uint32_t seconds) { SetDword(m_idleTimeout, seconds); }
    void SetSessionTimeout(uint32_t seconds) { SetDword(m_sessionTimeout, seconds); }
    void SetMultipleLogins(int32_t multiple) { SetDword(m_multipleLogins, multiple); }
    void SetReplaceIdleTime(uint32_t seconds) { SetDword(m_replaceIdleTime, seconds); }
    void SetRealm(const CString& realm) { SetString(m_realm, realm); }
    const CString& GetRealm() const { return m_realm; }
    // Stored in lower case (ASCII).
    void SetHtmlDir(const CString& folder);
    const CString& GetHtmlDir() const { return m_htmlDir; }
    void SetHostCertificate(CFWCfgCertificate* certificate);
    void SetRootCertificate(CFWCfgCertificate* certificate);
    CFWCfgCertificate* GetHostCertificate() const;
    CFWCfgCertificate* GetRootCertificate() const;
    // A none name clears the receiver; any other is looked up in LOGHOSTS (with parents).
    void SetLogReceiverName(const CString& name);
    CString GetLogReceiverName() const;
    void SetLogSeverity(int32_t severity) { SetDword(m_logSeverity, severity); }
    int32_t GetLogSeverity() const { return m_logSeverity; }
    void SetPppAuthTypes(uint32_t bits) { SetDword(m_pppAuthTypes, bits); }
    void SetUserDb(CFWCfgUserDBSect* db) { m_userDb.SetTarget(db); }
    CFWCfgUserDBSect* GetUserDb() const { return m_userDb.GetTarget(); }
    void SetAccountingFlags(uint32_t flags) { SetDword(m_accountingFlags, flags); }
    void SetInterimAccounting(bool on);
    void SetInterimInterval(uint32_t seconds) { SetDword(m_interimInterval, seconds); }
    // Stored without a modified mark.
    void SetEapMethod(int32_t method, int32_t parameter)
    {
        m_eapMethod = method;
        m_eapParameter = parameter;
    }

    // Comma lists of server names, looked up in this document's USERAUTHSERVERS or
    // ACCOUNTINGSERVERS only. 1 when the list was replaced; 0, the list unchanged, when the
    // section is missing, a name finds no server or a server is named twice.
    int SetAuthServers(const CString& names);
    int SetAccountingServers(const CString& names);
    // The servers' names joined by "," without blanks.
    CString GetAuthServersText() const;
    CString GetAccountingServersText() const;
    int GetAuthServerCount() const { return m_authServers.GetCount(); }
    int GetAccountingServerCount() const { return m_accountingServers.GetCount(); }

    const char* GetAgentName() const;
    const char* GetAuthSourceName() const;
    const char* GetRadiusMethodName() const;
    const char* GetLoginTypeName() const;

private:
    int SetServers(CFWCfgUserAuthServerRefList& list, const char* sectionName, const CString& names);
    // HTTPBanners: the banner set named by the HTML directory (lower case, blanks as "_"), in
    // the set's own spelling; a directory no set answers is left out with a WARNING.
    void AppendXmlBannerAttr(CString& xml);

    CString m_name;
    CFWCfgIfaceRef m_interface;
    CFWCfgNetObjectRef m_source;
    CFWCfgNetObjectRef m_destination;
    int32_t m_agent = CFGAUTH_AGENT_HTTP;
    int32_t m_authSource = CFGAUTH_SOURCE_RADIUS;
    int32_t m_radiusMethod = 0;
    uint32_t m_challengeExpire = 0;
    int32_t m_loginType = 0;
    int32_t m_useServerTimeouts = 0;
    uint32_t m_idleTimeout = 1800;
    uint32_t m_sessionTimeout = 0;
    int32_t m_multipleLogins = 1;
    uint32_t m_replaceIdleTime = 0;
    CString m_realm;
    CString m_htmlDir;
    CFWCfgCertificateRef m_hostCert;
    CFWCfgCertificateRef m_rootCert;
    CFWCfgLogReceiverRef m_logReceiver;
    int32_t m_logSeverity = -1;
    CFWCfgUserAuthServerRefList m_authServers;
    uint32_t m_pppAuthTypes = 30;
    CFWCfgUserDBRef m_userDb;
    CFWCfgAccountingServerRefList m_accountingServers;
    uint32_t m_accountingFlags = ~uint32_t{CFGAUTH_ACCT_INTERIM};
    uint32_t m_interimInterval = 0;
    int32_t m_eapMethod = 0;
    int32_t m_eapParameter = 0;
};

class CFWCfgUserAuthRulesSect : public CFWCfgSect {
public:
    explicit CFWCfgUserAuthRulesSect(CFWCfg* document);

    bool HasContent() override { return HasUsedObjects(true, GetDocument()); }
    bool Parse() override;
    int Link() override { return 0; }
    CFWCfgItem* CreateItem() override { return new CFWCfgUserAuthRule(this); }
};
