/*
 * Carries LDAP servers from the parser's rows into entries, checks them, and writes each as an 8.x
 * text line or a 9.x XML element. The section's loader fills an entry through its setters and
 * hands it to KeepLoaded. Both writers use the same tests for address against DNS name and for a
 * port that was not given, so the two outputs agree on these points. Neither writer calls
 * Validate, which also trims the stored host.
 */
#include "cfgmodel/auth/CFWCfgLDAPServer.h"

#include <memory>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgSecretWipe.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgparser/CfgAccessors.h"
#include "foundation/IpAddress.h"

namespace {

// A dotted IPv4 address and nothing after it (a DNS name may begin like one).
bool IsDottedAddress(const CString& host)
{
    // A successful parse is not enough: end must also stand on the terminating zero. If parsing
    // stops after the numeric start of 10.0.0.1.example, the rest is not empty and the host counts
    // as a name.
    uint32_t address = 0;
    const char* end = nullptr;
    return Ip_ParseAddress(&address, host, &end, nullptr) && end && *end == '\0';
}

}  // namespace

CFWCfgLDAPServer::~CFWCfgLDAPServer() { WipeSecretText(m_password); }

// This compares text, not a number: "0" counts as not given, while "00" would be written.
bool CFWCfgLDAPServer::HasPort() const { return !m_port.IsEmpty() && m_port != "0"; }

bool CFWCfgLDAPServer::IsEqualServer(const CFWCfgLDAPServer* other) const
{
    return other && IsEqual(other) && m_userName.CompareNoCase(other->m_userName) == 0 &&
           m_password == other->m_password && m_port.CompareNoCase(other->m_port) == 0 &&
           m_host.CompareNoCase(other->m_host) == 0 && GetOwnComment().CompareNoCase(other->GetOwnComment()) == 0;
}

bool CFWCfgLDAPServer::Validate()
{
    SetErrorText(CString());
    m_host.Trim(" \t\r\n");
    if (m_host.IsEmpty()) {
        SetErrorText(LoadStringFormat(IDS_CFG_LDAP_NO_HOST));
        return false;
    }
    // Backslashes and quotes are allowed from 8500100 on: 8500099 still gets the strict set, and
    // so does an entry without a document.
    CFWCfg* document = GetDocument();
    const int rules = document && document->GetFirmwareVersion() > 8500099
                          ? CFGSTR_EMPTY_OK | CFGSTR_BLANKS_OK | CFGSTR_BACKSLASH_OK | CFGSTR_QUOTE_OK
                          : CFGSTR_EMPTY_OK | CFGSTR_BLANKS_OK;
    CString error;
    // The first failing check ends the condition, so error holds the message for that field.
    if (!ValidateStringValue(m_userName, LoadStringFormat(IDS_CFG_USERNAME), 32, error, rules) ||
        !ValidateStringValue(m_password, LoadStringFormat(IDS_CFG_PASSWORD), 32, error, rules)) {
        SetErrorText(error);
        return false;
    }
    // GetCfgText writes PASSWORD only inside the USERNAME branch, so a password alone would be
    // lost there. A user name without a password passes.
    if (!m_password.IsEmpty() && m_userName.IsEmpty()) {
        SetErrorText(LoadStringFormat(IDS_CFG_LDAP_PASSWORD_NEEDS_USER));
        return false;
    }
    // An empty port passes because the loop has nothing to look at; a blank or a sign fails.
    for (char c : m_port.View()) {
        if (c < '0' || c > '9') {
            SetErrorText(LoadStringFormat(IDS_CFG_LDAP_PORT_NOT_NUMBER));
            return false;
        }
    }
    return true;
}

CString CFWCfgLDAPServer::GetCfgText() const
{
    CString line;
    if (IsDottedAddress(m_host))
        line = CString("LDAP ") + m_host + " { ";
    else
        line = CString("LDAP DNS { ") + m_host + " } { ";
    if (!m_userName.IsEmpty()) {
        line += CString("USERNAME \"") + EscapeCfgString(m_userName, 0) + "\" ";
        if (!m_password.IsEmpty())
            line += CString("PASSWORD \"") + EscapeCfgString(m_password, 0) + "\" ";
    }
    if (HasPort())
        line += CString("PORT ") + m_port + " ";
    return line + "}\r\n";
}

void CFWCfgLDAPServer::AppendXml(CString& out, int)
{
    CString xml = "<LDAPServer ";
    // Every DNS name carries "dns:", also one that begins with a digit: 9.x takes such a
    // host for a malformed address and disables the server.
    const bool name = !m_host.IsEmpty() && !IsDottedAddress(m_host);
    // An empty host is passed on empty, not as a bare "dns:".
    AppendXmlAttr(xml, "Host", name ? CString("dns:") + m_host : m_host);
    // Backslashes doubled as in the 8.x text, as the other account writers do.
    AppendXmlAttr(xml, "Username", EscapeCfgString(m_userName, 0));
    if (!m_password.IsEmpty())
        AppendXmlAttr(xml, "Password", EscapeCfgString(m_password, 0));
    if (HasPort())
        AppendXmlAttr(xml, "Port", m_port);
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    xml += "/>\r\n";
    out += xml;
}

// Parse casts the result statically, so this must return a CFWCfgLDAPServer or null.
CFWCfgItem* CFWCfgDirServiceSect::CreateItem() { return new CFWCfgLDAPServer(this); }

bool CFWCfgDirServiceSect::IsItemUnique(CFWCfgItem* entry)
{
    auto* server = dynamic_cast<CFWCfgLDAPServer*>(entry);
    if (!server)
        return false;
    for (int i = 0; i < GetItemCount(); ++i) {
        auto* other = dynamic_cast<CFWCfgLDAPServer*>(GetItem(i));
        // The entry may already be in the list, where it would match itself; the pointer test
        // prevents that.
        if (other && other != server && server->IsEqualServer(other))
            return false;
    }
    return IsUniqueInParent(entry);
}

bool CFWCfgDirServiceSect::Parse()
{
    if (!GetDocument())
        return false;
    return LoadParserRows(
        *this, Cfg_GetLdapCount, Cfg_GetLdap,
        [&](const CfgOrigin& origin, const CfgLdapRec& record) -> CFWCfgItem* {
            auto* server = static_cast<CFWCfgLDAPServer*>(CreateItem());
            if (!server)
                return nullptr;
            server->SetDisabled(origin.disabled);
            server->SetUserName(FieldText(record.bindName));
            server->SetPassword(FieldText(record.password));
            server->SetHost(FieldText(record.server));
            // A record port of 0 becomes "0", which HasPort treats as not given. The member's
            // initial "389" therefore does not survive a load.
            CString port;
            port.Format("%d", static_cast<int>(record.port));
            server->SetPort(port);
            return server;
        },
        RowKeeping([this](CFWCfgItem* entry) { return KeepLoaded(entry, false); }, false));
}
