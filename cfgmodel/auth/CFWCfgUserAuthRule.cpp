/*
 * Holds the rules on who may authenticate and how, and carries them from parser rows to an 8.x
 * line or a 9.x element. Parse turns the names in a row into references to objects of the
 * document; the server lists need their two server sections filled beforehand. Validate checks
 * which fields fit the chosen agent and authentication source, but neither writer calls it, so
 * both test for missing targets themselves. The word tables and the joined server names are shared
 * by the two writers, which keeps their wording in step.
 */
#include "cfgmodel/auth/CFWCfgUserAuthRule.h"

#include <memory>
#include <vector>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgAutoObjectsSect.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/core/CfgRefChecks.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgValueTables.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/auth/AuthStringIds.h"
#include "cfgmodel/certs/CFWCfgCertificates.h"
#include "cfgmodel/interfaces/CFWCfgDHCPRelay.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/logs/CfgLogSeverity.h"

namespace {

const char kDescription[] =
    "################### USERAUTHRULES - Who gets to authenticate, and how\r\n"
    "#Syntax:\r\n"
    "# <recvif> <srcnetobj> [DEST <destnetobj>] [<logoptions>] <agent> { <agent-options> }\r\n"
    "# <authdb> { <authdb-options> } [<accountdb> { <accountdb-options> }] <restrictions>\r\n"
    "# \r\n"
    "# <agent> is HTTP, HTTPS, XAUTH or PPP\r\n"
    "# <agent-options>:\r\n"
    "#   For HTTP:  [FORM/BASICAUTH] [REALM \"<string>\"] [HTMLDIR \"<string>\"]\r\n"
    "#   For HTTPS: same as above, but also: CERT { HOSTCERT <certname> [ROOTCERT <certname>] }\r\n"
    "#   For XAUTH: (none)\r\n"
    "#   For PPP: AUTHTYPE <type> AUTHTYPE <type> ...\r\n"
    "#            type is one of: NOAUTH PAP CHAP MSCHAP MSCHAPV2\r\n"
    "# \r\n"
    "# <authdb> is RADIUS, LOCAL or DISALLOW\r\n"
    "# <authdb-options>:\r\n"
    "#   For RADIUS:   AUTHMETHOD <pap|chap> SERVER { <USERAUTHSERVER1>[, <USERAUTHSERVER2>, ...] }\r\n"
    "#   For LOCAL:    DBNAME <dbname>\r\n"
    "#   For DISALLOW: (none)\r\n"
    "# \r\n"
    "# <accountdb> is RADIUS, or NONE\r\n"
    "# <accountdb-options>:\r\n"
    "#   For RADIUS: BYTESSENT <true|false> BYTESRECV <true|false> PACKETSSENT <true|false> PACKETSRECV <true|false> "
    "SESSIONTIME <true|false>\r\n"
    "#               [DOINTERIM <true|false>] [INTERIMINTERVAL <interim-interval>]\r\n"
    "#               SERVER { <USERAUTHSERVER1>[, <USERAUTHSERVER2>, ...] }\r\n"
    "#               (interim-interval must not be less than 60, and should not be less than 600)\r\n"
    "#\r\n"
    "# <restrictions> is zero or more of:\r\n"
    "#   IDLETIMEOUT <seconds>\r\n"
    "#   SESSIONTIMEOUT <seconds>\r\n"
    "#   USESERVERTIMEOUT\r\n"
    "#   ONEUSERNAMELOGIN [REPLACEIDLETIMEOUT <seconds>]\r\n"
    "#\r\n";

// These words go unchanged into both the 8.x line and the Agent attribute, so a new spelling
// changes both outputs. The row with -1 and null ends the table and has to stay last, here and in
// the tables below.
constexpr CfgIdText kAgents[] = {{CFGAUTH_AGENT_HTTP, "HTTP"}, {CFGAUTH_AGENT_XAUTH, "XAUTH"},
                                 {CFGAUTH_AGENT_HTTPS, "HTTPS"}, {CFGAUTH_AGENT_PPP, "PPP"},
                                 {CFGAUTH_AGENT_EAP, "EAP"},     {-1, nullptr}};
constexpr CfgIdText kSources[] = {{CFGAUTH_SOURCE_DISALLOW, "Disallow"},
                                  {CFGAUTH_SOURCE_RADIUS, "Radius"},
                                  {CFGAUTH_SOURCE_LOCAL, "Local"},
                                  {-1, nullptr}};
constexpr CfgIdText kMethods[] = {{0, "PAP"}, {1, "CHAP"}, {-1, nullptr}};
// Used for the 8.x line only. AppendXml has its own words for the same values, HtmlForm and
// BasicAuth, so a new type needs a change there as well.
constexpr CfgIdText kLoginTypes[] = {{0, "FORM"}, {1, "BASICAUTH"}, {-1, nullptr}};

// One bit of a flag word with its 8.x text and its XML attribute name. The texts are appended one
// after another without a separator, so each must end in a blank.
struct FlagWords {
    uint32_t bit;
    const char* text;
    const char* attribute;
};

// The five bits together make 0x1f, the mask Validate uses; a type added here needs its bit in
// that mask too. A value of 0x06 writes AUTHTYPE pap AUTHTYPE chap.
constexpr FlagWords kPppTypes[] = {
    {0x01, "AUTHTYPE noauth ", "PPPAuthNoAuth"},   {0x02, "AUTHTYPE pap ", "PPPAuthPAP"},
    {0x04, "AUTHTYPE chap ", "PPPAuthCHAP"},       {0x08, "AUTHTYPE mschap ", "PPPAuthMSCHAP"},
    {0x10, "AUTHTYPE mschapv2 ", "PPPAuthMSCHAPv2"},
};

// The statistics in the 8.x order (bit order) and the order of their XML attributes.
constexpr FlagWords kStatistics[] = {
    {CFGAUTH_ACCT_BYTES_SENT, "BYTESSENT ", "BytesSent"},
    {CFGAUTH_ACCT_BYTES_RECEIVED, "BYTESRECV ", "BytesReceived"},
    {CFGAUTH_ACCT_PACKETS_SENT, "PACKETSSENT ", "PacketsSent"},
    {CFGAUTH_ACCT_PACKETS_RECEIVED, "PACKETSRECV ", "PacketsReceived"},
    {CFGAUTH_ACCT_SESSION_TIME, "SESSIONTIME ", "SessionTime"},
};
// Indexes into kStatistics, giving BytesSent, PacketsSent, BytesReceived, PacketsReceived,
// SessionTime. A statistic added to that table reaches the XML only when its index is added here.
constexpr int kXmlStatisticsOrder[] = {0, 2, 1, 3, 4};

// The EAP method the 8.x text names MD5, which 9.x cannot hold.
constexpr int32_t kEapMd5 = 4;
// The limit for RADIUS authentication servers in Validate: three pass, a fourth is refused.
constexpr uint32_t kMaxServers = 3;
constexpr uint32_t kQuotesVersion = 8500100;

// An id with no row gives an empty text instead of null, so the callers can build a CString from
// the result without a test.
template <size_t N>
const char* TableText(const CfgIdText (&rows)[N], int32_t id)
{
    const CfgIdTextTable table(rows);
    return FindItemText(&table, id, "");
}

// Joined by a bare comma, the separator SetServers splits at, so the result can be given back to
// the setters. An empty list gives an empty text.
CString JoinNames(const CFWCfgUserAuthServerRefList& list)
{
    CString text;
    for (int i = 0; i < list.GetCount(); ++i) {
        if (i > 0)
            text += ",";
        text += list.GetAt(i)->GetName();
    }
    return text;
}

// The format must take exactly one long value, as in %lu, because the argument is passed on as
// unsigned long whatever the type of the field.
CString Number(const char* format, unsigned long value)
{
    CString text;
    text.Format(format, value);
    return text;
}

}  // namespace

CFWCfgUserAuthRule::CFWCfgUserAuthRule(CFWCfgSect* section)
    : CFWCfgItem(section),
      m_interface(this),
      m_source(this),
      m_destination(this),
      m_hostCert(this),
      m_rootCert(this),
      m_logReceiver(this),
      m_authServers(this),
      m_userDb(this),
      m_accountingServers(this)
{
    if (CFWCfg* document = GetDocument()) {
        m_interface.SetTarget(document->FindInterface("any"));
        m_source.SetTarget(document->FindNetObject("0.0.0.0/0", nullptr));
    }
}

CFWCfgUserAuthRule::~CFWCfgUserAuthRule()
{
    // The lists are emptied in the destructor body, while the other members and the base part of
    // the rule still exist.
    m_authServers.RemoveAll();
    m_accountingServers.RemoveAll();
}

const char* CFWCfgUserAuthRule::GetAgentName() const { return TableText(kAgents, m_agent); }
const char* CFWCfgUserAuthRule::GetAuthSourceName() const { return TableText(kSources, m_authSource); }
const char* CFWCfgUserAuthRule::GetRadiusMethodName() const { return TableText(kMethods, m_radiusMethod); }
const char* CFWCfgUserAuthRule::GetLoginTypeName() const { return TableText(kLoginTypes, m_loginType); }

void CFWCfgUserAuthRule::SetHtmlDir(const CString& folder)
{
    // The folder is stored in lower case, so two spellings that differ only in case give the same
    // stored value.
    CString lower = folder;
    lower.MakeLower();
    SetString(m_htmlDir, lower);
}

void CFWCfgUserAuthRule::SetHostCertificate(CFWCfgCertificate* certificate) { m_hostCert.SetTarget(certificate); }
void CFWCfgUserAuthRule::SetRootCertificate(CFWCfgCertificate* certificate) { m_rootCert.SetTarget(certificate); }
CFWCfgCertificate* CFWCfgUserAuthRule::GetHostCertificate() const { return m_hostCert.GetTarget(); }
CFWCfgCertificate* CFWCfgUserAuthRule::GetRootCertificate() const { return m_rootCert.GetTarget(); }

void CFWCfgUserAuthRule::SetLogReceiverName(const CString& name)
{
    SetLogReceiverByName(m_logReceiver, GetDocument(), name);
}

CString CFWCfgUserAuthRule::GetLogReceiverName() const { return ItemNameOf(m_logReceiver.CFWCfgRef::GetTarget()); }

void CFWCfgUserAuthRule::SetInterimAccounting(bool on)
{
    // The interim switch shares one word with the statistics bits, so the other bits have to be
    // kept. SetAccountingFlags by itself replaces the whole word, interim bit included.
    SetAccountingFlags(on ? m_accountingFlags | CFGAUTH_ACCT_INTERIM : m_accountingFlags & ~uint32_t{CFGAUTH_ACCT_INTERIM});
}

int CFWCfgUserAuthRule::SetAuthServers(const CString& names)
{
    return SetServers(m_authServers, "USERAUTHSERVERS", names);
}

int CFWCfgUserAuthRule::SetAccountingServers(const CString& names)
{
    return SetServers(m_accountingServers, "ACCOUNTINGSERVERS", names);
}

// Replaces the list completely or leaves it as it was. The result is 1 after a replacement and 0
// when the section is missing, a name is unknown or a server appears twice. Names that are all
// blank clear the list and still give 1.
int CFWCfgUserAuthRule::SetServers(CFWCfgUserAuthServerRefList& list, const char* sectionName, const CString& names)
{
    CFWCfg* document = GetDocument();
    auto* section = document ? dynamic_cast<CFWCfgServerListSectBase*>(document->FindSection(sectionName)) : nullptr;
    if (!section)
        return 0;
    CStringArray pieces;
    SplitTokens(names, pieces, ',', 0);
    std::vector<CFWCfgRadiusServerBase*> found;
    for (int i = 0; i < pieces.GetSize(); ++i) {
        CString name = pieces[i];
        name.Trim();
        // Blank pieces are skipped, so "a, ,b" gives the two servers a and b.
        if (name.IsEmpty())
            continue;
        CFWCfgRadiusServerBase* server = section->FindServer(name);
        if (!server)
            return 0;
        // Servers are compared by pointer, not by text. FindServer ignores case, so "Rad1,rad1"
        // finds one server twice and is refused.
        for (CFWCfgRadiusServerBase* other : found) {
            if (other == server)
                return 0;
        }
        found.push_back(server);
    }
    // The old list is touched only now that all names are resolved; clearing it earlier would lose
    // it on a bad name.
    list.RemoveAll();
    for (CFWCfgRadiusServerBase* server : found)
        list.Add(server);
    return 1;
}

CString CFWCfgUserAuthRule::GetAuthServersText() const { return JoinNames(m_authServers); }
CString CFWCfgUserAuthRule::GetAccountingServersText() const { return JoinNames(m_accountingServers); }

void CFWCfgUserAuthRule::AppendXmlBannerAttr(CString& xml)
{
    CString folder = m_htmlDir;
    folder.Trim();
    folder.MakeLower();
    // No folder means no attribute and no message. A folder without a matching set also gets no
    // attribute, but it is reported by the warning at the end.
    if (folder.IsEmpty())
        return;
    // The engine resolves the reference by exact name: the set's own spelling, when the
    // write has one of that name in any case. A name no set answers would disable the whole
    // rule, so the rule keeps the set "Default" instead, as the HTTP ALG does.
    const CString set = FindUserAuthBannerSet(GetDocument(), folder);
    if (!set.IsEmpty()) {
        AppendXmlAttr(xml, "HTTPBanners", set);
        return;
    }
    CString reason;
    reason.Format("the login-page folder \"%s\" matches no HTTP authentication banner set; the rule uses the "
                  "set \"Default\".",
                  static_cast<const char*>(folder));
    AddCfgItemMessage(CFGMSG_WARNING, this, reason);
}

// Stops at the first problem, and its message becomes the error text. The text is cleared at the
// start so that a successful run leaves no old message behind. The order matters where a later
// check uses what an earlier one has established.
bool CFWCfgUserAuthRule::Validate()
{
    SetErrorText(CString());
    auto fail = [this](const CString& text) {
        SetErrorText(text);
        return false;
    };
    CString error;
    // The check gets a copy, so whatever it does to the text, the rule's own name stays unchanged.
    // An empty name is allowed; AppendXml makes one up for the XML.
    CString name = m_name;
    if (!ValidateObjectName(name, LoadStringFormat(IDS_CFG_AUTH_RULE), 32, error, CFGNAME_EMPTY_OK))
        return fail(error);
    // A rule that disallows needs no servers, database or timeouts, so just its name is checked.
    // Such a rule passes even without an interface or a source, which is one reason the writers
    // test for them.
    if (m_authSource == CFGAUTH_SOURCE_DISALLOW)
        return true;
    // From version 8500100 on, the realm and the folder may contain backslashes and quotes. Both
    // may be empty in any version.
    const int rules = FirmwareOf(GetDocument()) >= kQuotesVersion
                          ? CFGSTR_EMPTY_OK | CFGSTR_BLANKS_OK | CFGSTR_BACKSLASH_OK | CFGSTR_QUOTE_OK
                          : CFGSTR_EMPTY_OK | CFGSTR_BLANKS_OK;
    if (!ValidateStringValue(m_realm, LoadStringFormat(IDS_CFG_REALM), 100, error, rules) ||
        !ValidateStringValue(m_htmlDir, LoadStringFormat(IDS_CFG_HTML_DIR), 30, error, rules))
        return fail(error);
    if (m_agent == CFGAUTH_AGENT_HTTPS && !GetHostCertificate())
        return fail(LoadStringFormat(IDS_CFG_AUTH_NO_HOST_CERT));
    // The server list matters for a RADIUS source alone; a rule with the LOCAL source may leave it
    // empty.
    if (m_authSource == CFGAUTH_SOURCE_RADIUS) {
        if (m_authServers.GetCount() == 0)
            return fail(LoadStringFormat(IDS_CFG_AUTH_NO_SERVER));
        if (static_cast<uint32_t>(m_authServers.GetCount()) > kMaxServers)
            return fail(LoadStringFormat(IDS_CFG_AUTH_TOO_MANY_SERVERS, kMaxServers));
    }
    // This has to come before the XAUTH check below, which reads the interface's name without
    // testing for null.
    if (!GetInterface())
        return fail(LoadStringFormat(IDS_CFG_AUTH_NO_IFACE));
    if (!ValidateObjectRef(GetSource(), IDS_CFG_NETWORK, IDS_CFG_AUTH_RULE, error, 0))
        return fail(error);
    if (m_agent == CFGAUTH_AGENT_XAUTH && GetInterface()->GetName().CompareNoCase("any") != 0)
        return fail(LoadStringFormat(IDS_CFG_AUTH_XAUTH_NEEDS_ANY));
    // Only the five known bits count. A value of 0x20 is not zero but names no type that could be
    // written, so it fails here.
    if (m_agent == CFGAUTH_AGENT_PPP && (m_pppAuthTypes & 0x1f) == 0)
        return fail(LoadStringFormat(IDS_CFG_AUTH_NO_PPP_TYPE));
    if (m_agent == CFGAUTH_AGENT_HTTP) {
        // An HTTP login needs something that ends it: an idle time, a session time or the times
        // from the server. One of the three is enough.
        if (!m_useServerTimeouts && m_idleTimeout == 0 && m_sessionTimeout == 0)
            return fail(LoadStringFormat(IDS_CFG_AUTH_NO_TIMEOUT));
        // A replace time of 30 with an idle time of 0 is refused; with both at 0 this check
        // passes.
        if (m_idleTimeout == 0 && m_replaceIdleTime != 0)
            return fail(LoadStringFormat(IDS_CFG_AUTH_REPLACE_NEEDS_IDLE));
    }
    if (m_authSource == CFGAUTH_SOURCE_LOCAL && !GetUserDb())
        return fail(LoadStringFormat(IDS_CFG_AUTH_NO_USER_DB));
    // Either certificate may be missing and is then skipped. The host certificate is looked at
    // first, so its name is in the message when both have DSA keys.
    for (CFWCfgCertificate* certificate : {GetHostCertificate(), GetRootCertificate()}) {
        if (certificate && certificate->GetFields().dsaKey)
            return fail(LoadStringFormat(IDS_CFG_AUTH_DSA_CERT, static_cast<const char*>(certificate->GetName())));
    }
    // With interim accounting on, 1 to 59 seconds are refused and 60 passes. Zero passes too,
    // because it stands for no interval of the rule's own: AppendXml then leaves the interval to
    // the server.
    if ((m_accountingFlags & CFGAUTH_ACCT_INTERIM) && m_interimInterval >= 1 && m_interimInterval <= 59)
        return fail(LoadStringFormat(IDS_CFG_AUTH_INTERIM_TOO_SHORT));
    return true;
}

CString CFWCfgUserAuthRule::GetCfgText() const
{
    CString line;
    if (!m_name.IsEmpty())
        line += CString("NAME ") + m_name + "  ";
    line += (GetInterface() ? GetInterface()->GetName() : CString("???")) + "  ";
    line += (GetSource() ? GetSource()->GetDisplayText() : CString("???")) + "  ";
    if (GetDestination())
        line += CString("DEST ") + GetDestination()->GetDisplayText() + "  ";
    if (!m_logReceiver.IsEmpty())
        line += CString("XLOG { Dest ") + GetLogReceiverName() + " " + GetCfgLogSeverityText(m_logSeverity) + " }  ";

    line += CString(GetAgentName()) + " { ";
    if (m_agent == CFGAUTH_AGENT_HTTP || m_agent == CFGAUTH_AGENT_HTTPS) {
        // Type 0, the form login, is what a line without LOGINTYPE stands for, so just the other
        // types are written.
        if (m_loginType != 0)
            line += CString("LOGINTYPE ") + GetLoginTypeName() + "  ";
        // Written with either login type: the text keeps what it was read with.
        CString realm = m_realm;
        realm.Trim();
        if (!realm.IsEmpty())
            line += CString("REALM \"") + QuoteCfgString(realm, 0) + "\"  ";
        CString folder = m_htmlDir;
        folder.Trim();
        folder.MakeLower();
        if (!folder.IsEmpty())
            line += CString("HTMLDIR \"") + QuoteCfgString(folder, 0) + "\" ";
        // ROOTCERT can stand only inside the CERT block, which needs a host certificate. A root
        // certificate alone is therefore not written.
        if (m_agent == CFGAUTH_AGENT_HTTPS && GetHostCertificate()) {
            line += CString("CERT { HOSTCERT ") + GetHostCertificate()->GetName();
            if (GetRootCertificate())
                line += CString(" ROOTCERT ") + GetRootCertificate()->GetName();
            line += " } ";
        }
    } else if (m_agent == CFGAUTH_AGENT_PPP) {
        for (const FlagWords& type : kPppTypes) {
            if (m_pppAuthTypes & type.bit)
                line += type.text;
        }
    } else if (m_agent == CFGAUTH_AGENT_EAP && m_eapMethod == kEapMd5) {
        line += Number("AUTHTYPE MD5 %ld ", static_cast<unsigned long>(m_eapParameter));
    }
    line += "}  ";

    line += CString(GetAuthSourceName()) + " { ";
    if (m_authSource == CFGAUTH_SOURCE_RADIUS) {
        // PPP and EAP rules get no AUTHMETHOD. The pieces after it start with two blanks of their
        // own, so with CHAP and servers a and b the block reads AUTHMETHOD CHAP  SERVER { a,b }.
        if (m_agent != CFGAUTH_AGENT_PPP && m_agent != CFGAUTH_AGENT_EAP)
            line += CString("AUTHMETHOD ") + GetRadiusMethodName();
        if (m_challengeExpire != 0)
            line += Number("  CHALLENGEEXPIRE %lu", m_challengeExpire);
        line += CString("  SERVER { ") + GetAuthServersText() + " }";
    } else if (m_authSource == CFGAUTH_SOURCE_LOCAL) {
        line += CString("DBNAME ") + (GetUserDb() ? GetUserDb()->GetSubSectName() : CString());
    }
    line += " }  ";

    // The block depends on having a server, so without one the statistics and the interim settings
    // are not written, even if they are set. AppendXml applies the same condition.
    if (m_authSource != CFGAUTH_SOURCE_DISALLOW && m_accountingServers.GetCount() > 0) {
        line += " RADIUS { ";
        for (const FlagWords& statistic : kStatistics) {
            if (m_accountingFlags & statistic.bit)
                line += statistic.text;
        }
        // The interim bit has no row in kStatistics, so the loop above does not write it. An
        // interval of 0 is left out and just DOINTERIM remains.
        if (m_accountingFlags & CFGAUTH_ACCT_INTERIM) {
            line += "DOINTERIM yes ";
            if (m_interimInterval != 0)
                line += Number("INTERIMINTERVAL %lu ", m_interimInterval);
        }
        line += CString("SERVER { ") + GetAccountingServersText() + " } }  ";
    }
    // Remembers where the restrictions begin. An unchanged length further down proves that none
    // was written.
    const int restrictionsAt = line.GetLength();
    // The server's times have a meaning only with a RADIUS source; with another source the flag is
    // not written.
    if (m_useServerTimeouts && m_authSource == CFGAUTH_SOURCE_RADIUS)
        line += "USESERVERTIMEOUT  ";
    if (m_idleTimeout != 0)
        line += Number("IDLETIMEOUT %lu  ", m_idleTimeout);
    if (m_sessionTimeout != 0)
        line += Number("SESSIONTIMEOUT %lu  ", m_sessionTimeout);
    // The replace time belongs to ONEUSERNAMELOGIN. When several logins are allowed, it is left
    // out even if it is not zero.
    if (m_multipleLogins == 0) {
        line += "ONEUSERNAMELOGIN  ";
        if (m_replaceIdleTime != 0)
            line += Number("REPLACEIDLETIMEOUT %lu  ", m_replaceIdleTime);
    }
    // The parser wants a word behind a RADIUS or LOCAL source: a rule with nothing to say
    // there says its idle timeout of 0, which reads back as the same rule.
    if (m_authSource != CFGAUTH_SOURCE_DISALLOW && m_accountingServers.GetCount() == 0 &&
        line.GetLength() == restrictionsAt)
        line += "IDLETIMEOUT 0  ";
    return line + "\r\n";
}

void CFWCfgUserAuthRule::AppendXml(CString& out, int)
{
    CString name = m_name;
    // The element gets a name even if the rule has none. It goes into a local copy, so the 8.x
    // line stays unnamed, and a second write of the same rule takes another number from
    // NextAutoObjectNumber.
    if (name.IsEmpty()) {
        CString base;
        base.Format("UserAuthRule_%ld", NextAutoObjectNumber());
        name = MakeUniqueAutoName(base, GetSection());
    }
    CFWCfg* document = GetDocument();
    CString xml = "<UserAuthRule ";
    AppendXmlAttr(xml, "Name", name);
    AppendXmlAttr(xml, "Agent", GetAgentName());
    AppendXmlAttr(xml, "AuthSource", GetAuthSourceName());
    if (GetInterface())
        AppendXmlAttr(xml, "Interface", GetInterface()->GetName());
    if (GetSource())
        AppendXmlNetObjectAttr(xml, "OriginatorIP", GetSource(), false, document, true);
    if (GetDestination())
        AppendXmlNetObjectAttr(xml, "TerminatorIP", GetDestination(), false, document, true);
    // LogEnabled is written either way, while the severity is added only when there is a receiver.
    if (!m_logReceiver.IsEmpty()) {
        AppendXmlAttr(xml, "LogEnabled", "True");
        AppendXmlAttr(xml, "LogSeverity", GetLogSeverityName(m_logSeverity));
    } else {
        AppendXmlAttr(xml, "LogEnabled", "False");
    }
    if (m_agent == CFGAUTH_AGENT_HTTP || m_agent == CFGAUTH_AGENT_HTTPS) {
        // The realm goes out with the form login only, although GetCfgText writes it with both
        // types. A type other than 0 and 1 is reported and gets no LoginType attribute, and the
        // rest of the element is still written.
        if (m_loginType == 0) {
            AppendXmlAttr(xml, "LoginType", "HtmlForm");
            m_realm.Trim();
            if (!m_realm.IsEmpty())
                AppendXmlAttr(xml, "RealmString", m_realm);
        } else if (m_loginType == 1) {
            AppendXmlAttr(xml, "LoginType", "BasicAuth");
        } else {
            AddCfgItemMessage(CFGMSG_ERROR, this, "Unknown LoginType");
        }
        AppendXmlBannerAttr(xml);
        if (m_agent == CFGAUTH_AGENT_HTTPS && GetHostCertificate()) {
            AppendXmlAttr(xml, "HostCertificate", GetHostCertificate()->GetName());
            if (GetRootCertificate())
                AppendXmlAttr(xml, "RootCertificate", GetRootCertificate()->GetName());
        }
    }
    if (m_agent == CFGAUTH_AGENT_PPP) {
        // Only the types that are set appear, as "True". The statistics below differ in this: each
        // of them is written, with "True" or "False".
        for (const FlagWords& type : kPppTypes) {
            if (m_pppAuthTypes & type.bit)
                AppendXmlAttr(xml, type.attribute, "True");
        }
    }
    // This reports the method that cannot be carried over. The element itself is still written,
    // with EAP as its agent.
    if (m_agent == CFGAUTH_AGENT_EAP && m_eapMethod == kEapMd5)
        AddCfgItemMessage(CFGMSG_ERROR, this, "EAP not implemented in core (schema/cfgparser)");
    if (m_authSource == CFGAUTH_SOURCE_RADIUS) {
        if (m_agent != CFGAUTH_AGENT_PPP && m_agent != CFGAUTH_AGENT_EAP)
            AppendXmlAttr(xml, "RadiusMethod", GetRadiusMethodName());
        if (m_challengeExpire != 0)
            AppendXmlLimitAttr(xml, "ChallengeExpire", m_challengeExpire, this);
        AppendXmlAttr(xml, "RadiusServers", GetAuthServersText());
    } else if (m_authSource == CFGAUTH_SOURCE_LOCAL) {
        AppendXmlAttr(xml, "LocalUserDB", GetUserDb() ? GetUserDb()->GetSubSectName() : CString());
    }
    if (m_authSource != CFGAUTH_SOURCE_DISALLOW && m_accountingServers.GetCount() > 0) {
        AppendXmlAttr(xml, "AccountingServers", GetAccountingServersText());
        // The order comes from the index list, but bit and attribute come from the same
        // kStatistics row, so the two cannot drift apart.
        for (int index : kXmlStatisticsOrder) {
            const FlagWords& statistic = kStatistics[index];
            AppendXmlAttr(xml, statistic.attribute, (m_accountingFlags & statistic.bit) ? "True" : "False");
        }
        if (m_accountingFlags & CFGAUTH_ACCT_INTERIM) {
            AppendXmlAttr(xml, "SupportInterimAccounting", "True");
            // An interval of 600 gives ServerInterimControl "False" and InterimValue 600. An
            // interval of 0 gives ServerInterimControl "True" and no value.
            if (m_interimInterval != 0) {
                AppendXmlAttr(xml, "ServerInterimControl", "False");
                AppendXmlLimitAttr(xml, "InterimValue", m_interimInterval, this);
            } else {
                AppendXmlAttr(xml, "ServerInterimControl", "True");
            }
        }
    }
    if (m_useServerTimeouts && m_authSource == CFGAUTH_SOURCE_RADIUS)
        AppendXmlAttr(xml, "UseServerTimeouts", "True");
    if (m_idleTimeout != 0)
        AppendXmlLimitAttr(xml, "IdleTimeout", m_idleTimeout, this);
    if (m_sessionTimeout != 0)
        AppendXmlLimitAttr(xml, "SessionTimeout", m_sessionTimeout, this);
    // Several logins per user name unless ONEUSERNAMELOGIN; a replace idle time makes the
    // new login replace the old one. Left out, 9.x would take "AllowOne".
    if (m_multipleLogins != 0) {
        AppendXmlAttr(xml, "MultipleUsernameLogins", "Allow");
    } else if (m_replaceIdleTime != 0) {
        AppendXmlAttr(xml, "MultipleUsernameLogins", "ReplaceExisting");
        AppendXmlLimitAttr(xml, "ReplaceIdleTime", m_replaceIdleTime, this);
    } else {
        AppendXmlAttr(xml, "MultipleUsernameLogins", "AllowOne");
    }
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    xml += "/>\r\n";
    out += xml;
}

// ---- the section ----

CFWCfgUserAuthRulesSect::CFWCfgUserAuthRulesSect(CFWCfg* document) : CFWCfgSect(document, nullptr)
{
    SetName("USERAUTHRULES");
    SetDescription(kDescription);
}

bool CFWCfgUserAuthRulesSect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    // The lambda makes one rule from one row and does not validate it. The record's texts may be
    // null, so they go through FieldText or are replaced by "" before a lookup.
    return LoadParserRows(*this, Cfg_GetAuthRuleCount, Cfg_GetAuthRule, [&](const CfgOrigin& origin, const CfgAuthRuleRec& r) -> CFWCfgItem* {
        auto* rule = static_cast<CFWCfgUserAuthRule*>(CreateItem());
        if (!rule)
            return nullptr;
        rule->SetDisabled(origin.disabled);
        rule->SetName(FieldText(r.name));
        // A text nothing answers keeps an entry of its own (the rule is written disabled in
        // 9.x and keeps the text in 8.x); an empty one leaves the holder empty. Both mark the line.
        rule->SetInterface(document->BindIfaceText(r.ifaces ? r.ifaces : ""));
        if (!rule->GetInterface())
            document->AddUnconvertedLine(static_cast<uint32_t>(origin.line));
        rule->SetSource(dynamic_cast<CFWCfgNetObject*>(document->FindNetObjectMarking(r.source ? r.source : "", origin.line)));
        rule->SetDestination(dynamic_cast<CFWCfgNetObject*>(document->FindNetObjectMarking(r.dest ? r.dest : "", origin.line)));
        rule->SetAgent(r.agent);
        rule->SetAuthSource(r.authSource);
        rule->SetRadiusMethod(r.radiusMethod);
        rule->SetUseServerTimeouts(r.useServerTimeouts);
        rule->SetIdleTimeout(r.idleTimeout);
        rule->SetSessionTimeout(r.sessionTimeout);
        rule->SetMultipleLogins(r.multipleLogins);
        rule->SetReplaceIdleTime(r.replaceIdleTimeout);
        rule->SetRealm(FieldText(r.realm));
        rule->SetHtmlDir(FieldText(r.htmlDir));
        rule->SetLoginType(r.loginType);
        rule->SetChallengeExpire(r.challengeExpire);
        const CString hostCert = FieldText(r.hostCert);
        const CString rootCert = FieldText(r.rootCert);
        // An empty name means that the row gives no certificate. It sets a null reference
        // directly, so no lookup is made under an empty name.
        rule->SetHostCertificate(hostCert.IsEmpty() ? nullptr
                                                    : dynamic_cast<CFWCfgCertificate*>(document->FindCertificate(hostCert, true)));
        rule->SetRootCertificate(rootCert.IsEmpty() ? nullptr
                                                    : dynamic_cast<CFWCfgCertificate*>(document->FindCertificate(rootCert, true)));
        rule->SetPppAuthTypes(r.pppAuthTypes);
        const CString dbName = FieldText(r.localDb);
        // The database is a sub-section of USERDBLIST, found by its name. An empty name again
        // skips the lookup; Validate refuses the missing database only for a LOCAL source.
        rule->SetUserDb(dbName.IsEmpty() ? nullptr
                                         : dynamic_cast<CFWCfgUserDBSect*>(document->FindSubSect("USERDBLIST", dbName, true)));
        const CString receiver = FieldText(r.logOptions.receiver);
        rule->SetLogReceiverName(receiver);
        // Without a receiver the severity in the row is not used, and the rule takes the one
        // SeverityWithoutReceiver gives for this document.
        if (CFWCfgRef::IsNoneName(receiver))
            rule->SetLogSeverity(SeverityWithoutReceiver(document));
        else
            rule->SetLogSeverity(GetCfgLogSeverity(FieldText(r.logOptions.severity)));
        // The names are looked up in the server sections at once, so those sections must already
        // be loaded. The results are not tested: one unknown or repeated name leaves the new
        // rule's list empty. Validate then refuses a RADIUS rule without authentication servers,
        // and without accounting servers the accounting block is left out.
        rule->SetAuthServers(FieldText(r.radiusServers));
        rule->SetAccountingServers(FieldText(r.acctServers));
        // This sets the whole word from the row, including the interim bit, so no separate call of
        // SetInterimAccounting is needed.
        rule->SetAccountingFlags(r.acctStatistics);
        rule->SetInterimInterval(r.interimInterval);
        rule->SetEapMethod(r.eapMethod, static_cast<int32_t>(r.eapMethodNumber));
        return rule;
    });
}
