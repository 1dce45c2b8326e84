/*
 * Loads RADIUS authentication and accounting servers into their two sections, checks them and
 * writes them as 8.x lines or 9.x elements. One template loads both kinds of record; the section's
 * CreateItem chooses the entry class and with it the default port and the element name. A
 * validation exception is passed to HandleCfgItemException, and the entry is still returned when
 * that call comes back. The writers therefore handle a missing address themselves. Both leave out
 * a port or retry time that equals the entry's default.
 */
#include "cfgmodel/auth/CFWCfgRadiusServer.h"

#include <memory>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/core/CfgRefChecks.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgmodel/helpers/CfgSecretWipe.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/auth/AuthStringIds.h"
#include "cfgmodel/interfaces/CFWCfgIfaceBase.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/vpn/CFWCfgIPsecSect.h"

namespace {

const char kUserAuthServersDescription[] =
    "################### USERAUTHSERVERS - Define sources for authentication data\r\n"
    "#Syntax:\r\n"
    "# NAME <name> <authDB> { <authDB-options> }\r\n"
    "#\r\n"
    "# <authdb> is currently only RADIUS\r\n"
    "# <authdb-options>:\r\n"
    "#   For RADIUS: IP <ipaddr> [PORT <port>] [RETRYTIME <retry-sec>] SHAREDSECRET \"<secret>\" [PBRTABLE <table>]\r\n"
    "#               (default port = 1812)\r\n"
    "#               (default retry-sec = 2 sec)\r\n"
    "#\r\n";

const char kAccountingServersDescription[] =
    "################### ACCOUNTINGSERVERS - Define sources for authentication data\r\n"
    "#Syntax:\r\n"
    "# NAME <name> <accountingDB> { <accountingDB-options> }\r\n"
    "#\r\n"
    "# <accountingDB> is currently only RADIUS\r\n"
    "# <accountingDB-options>:\r\n"
    "#   For RADIUS: IP <ipaddr> [PORT <port>] [RETRYTIME <retry-sec>] SHAREDSECRET \"<secret>\" [PBRTABLE <table>]\r\n"
    "#               (default port = 1813)\r\n"
    "#               (default retry-sec = 2 sec)\r\n"
    "#\r\n";

// The retry time exists in the 8.x text from this version on.
constexpr uint32_t kRetryTimeVersion = 8400000;
// Backslashes and double quotes in secrets from this version on.
constexpr uint32_t kQuotesVersion = 8500100;

// The two overloads hide the different record types from ParseServers. The CString one returns a
// temporary, which lives until the call that uses it has finished.
const char* AddressOf(const CfgAuthServerRec& record) { return record.address ? record.address : ""; }
CString AddressOf(const CfgAcctServerRec& record) { return FieldText(record.address); }

}  // namespace

// The port is an argument because a virtual call in this constructor would reach the base's
// GetDefaultPort and give 1812, even for an accounting entry whose default is 1813.
CFWCfgRadiusServerBase::CFWCfgRadiusServerBase(CFWCfgSect* section, uint32_t port)
    : CFWCfgItem(section), m_address(this), m_port(port)
{
}

CFWCfgRadiusServerBase::~CFWCfgRadiusServerBase() { WipeSecretText(m_secret); }

void CFWCfgRadiusServerBase::SetAddress(CFWCfgNetObject* address) { m_address.SetTarget(address); }

bool CFWCfgRadiusServerBase::Validate()
{
    SetErrorText(CString());
    // The table name is trimmed in the entry itself, before the lookup, so that blanks around it
    // cannot make the name fail.
    m_routingTable.Trim();
    if (!IsValidRoutingTableName(GetDocument(), m_routingTable)) {
        SetErrorText(LoadStringFormat(IDS_CFG_NO_ROUTING_TABLE));
        return false;
    }
    CString error;
    if (!ValidateNameAndUniqueness(this, m_name, IDS_CFG_AUTH_SERVER, error)) {
        SetErrorText(error);
        return false;
    }
    // Neither set contains CFGSTR_EMPTY_OK, so unlike the LDAP credentials the secret is not
    // allowed to be empty. Version 8500100 is the first to get the wider set.
    const int rules = FirmwareOf(GetDocument()) >= kQuotesVersion
                          ? CFGSTR_BLANKS_OK | CFGSTR_BACKSLASH_OK | CFGSTR_QUOTE_OK
                          : CFGSTR_BLANKS_OK;
    // Checked on a copy: the secret itself is never trimmed.
    if (!ValidateStringValue(m_secret, LoadStringFormat(IDS_CFG_SHARED_SECRET), 100, error, rules) ||
        !ValidateObjectRef(GetAddress(), IDS_CFG_IP_ADDRESS, IDS_CFG_AUTH_SERVER, error, CFGREF_SINGLE_HOST)) {
        SetErrorText(error);
        return false;
    }
    return true;
}

CString CFWCfgRadiusServerBase::GetCfgText() const
{
    CString line = CString("NAME ") + m_name + " " + GetTypeName() + " { IP ";
    // The placeholder keeps the word after IP occupied, so the line keeps its form when no address
    // was resolved.
    line += GetAddress() ? GetAddress()->GetDisplayText() : CString("???");
    CString number;
    // The default comes from the entry's class: 1813 is left out for an accounting server but
    // written as PORT 1813 for an authentication server.
    if (m_port != GetDefaultPort()) {
        number.Format(" PORT %u ", m_port);
        line += number;
    }
    // Below 8400000 a retry time other than 2 is dropped, because the 8.x text of those versions
    // has no word for it.
    if (FirmwareOf(GetDocument()) >= kRetryTimeVersion && m_retryTime != GetDefaultRetryTime()) {
        number.Format(" RETRYTIME %u ", m_retryTime);
        line += number;
    }
    line += CString(" SHAREDSECRET \"") + QuoteCfgString(m_secret, 0) + "\" ";
    // This method is const, so it trims a copy; Validate and AppendXml trim the member.
    CString table = m_routingTable;
    table.Trim();
    if (!table.IsEmpty())
        line += CString("PBRTABLE ") + table + " ";
    return line + " }\r\n";
}

void CFWCfgRadiusServerBase::AppendXml(CString& out, int)
{
    CString xml = CString("<") + GetElementName() + " ";
    if (!m_name.IsEmpty())
        AppendXmlAttr(xml, "Name", m_name);
    if (GetAddress())
        AppendXmlNetObjectAttr(xml, "IPAddress", GetAddress(), false, GetDocument(), true);
    else
        // The 8.x line keeps "???" in its place; 9.x has no server without an address.
        AddCfgItemMessage(CFGMSG_ERROR, this, "The server has no IP address; it is written without one");
    // The omission rules match those of GetCfgText, so a value missing from one output is missing
    // from the other as well.
    if (m_port != GetDefaultPort())
        AppendXmlLimitAttr(xml, "Port", m_port, this);
    if (FirmwareOf(GetDocument()) >= kRetryTimeVersion && m_retryTime != GetDefaultRetryTime())
        AppendXmlLimitAttr(xml, "RetryTimeout", m_retryTime, this);
    // The secret is passed without QuoteCfgString, which serves the quoting of the 8.x text.
    AppendXmlAttr(xml, "SharedSecret", m_secret);
    m_routingTable.Trim();
    if (!m_routingTable.IsEmpty())
        AppendXmlAttr(xml, "RoutingTable", XmlRoutingTableText(GetDocument(), m_routingTable));
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    xml += "/>\r\n";
    out += xml;
}

// ---- the sections ----

CFWCfgServerListSectBase::CFWCfgServerListSectBase(CFWCfg* document, const char* name, const char* description)
    : CFWCfgSect(document, nullptr)
{
    SetName(name);
    SetDescription(description);
}

bool CFWCfgServerListSectBase::HasContent() { return HasUsedObjects(true, GetDocument()); }

CFWCfgRadiusServerBase* CFWCfgServerListSectBase::FindServer(const char* name)
{
    // An item of that name but of another class gives null too, just like a name that is not
    // found.
    return dynamic_cast<CFWCfgRadiusServerBase*>(FindItem(name));
}

// The template body lives in this source file and is instantiated by the two Parse methods below.
// A call from another source file would find no definition to instantiate.
template <class Rec>
bool CFWCfgServerListSectBase::ParseServers(uint32_t (*count)(), int32_t (*get)(CfgOrigin*, Rec*, uint32_t))
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    // The records hold the shared secrets: wiped when the load is done with them.
    return LoadParserRows(*this, count, get, [&](const CfgOrigin& origin, const Rec& record) -> CFWCfgItem* {
        // Declared first so that the record is wiped on each way out, including the early return
        // and an exception. The secret has to be taken over before the lambda ends. The cast is
        // needed because the loader passes the record as const.
        const CfgRecordWipe<Rec> wipe(const_cast<Rec*>(&record));
        // The static cast relies on both sections creating classes derived from
        // CFWCfgRadiusServerBase.
        auto* server = static_cast<CFWCfgRadiusServerBase*>(CreateItem());
        if (!server)
            return nullptr;
        server->SetDisabled(origin.disabled);
        server->SetName(FieldText(record.name));
        server->SetType(record.type);
        server->SetAddress(dynamic_cast<CFWCfgNetObject*>(document->ResolveAddress(AddressOf(record))));
        server->SetPort(record.port);
        server->SetSharedSecret(FieldText(record.secret));
        server->SetRetryTime(record.retryTime);
        server->SetRoutingTable(FieldText(record.routingTable));
        // Validation runs after the last setter, since it looks at several fields together.
        // Catching here keeps one bad server from ending the load by its exception alone.
        try {
            ValidateItem(server);
        } catch (CFWCfgItemException* e) {
            HandleCfgItemException(e);
        }
        return server;
    });
}

CFWCfgUserAuthServersSect::CFWCfgUserAuthServersSect(CFWCfg* document)
    : CFWCfgServerListSectBase(document, "USERAUTHSERVERS", kUserAuthServersDescription)
{
}

bool CFWCfgUserAuthServersSect::Parse() { return ParseServers(Cfg_GetAuthServerCount, Cfg_GetAuthServer); }

CFWCfgAccountingServersSect::CFWCfgAccountingServersSect(CFWCfg* document)
    : CFWCfgServerListSectBase(document, "ACCOUNTINGSERVERS", kAccountingServersDescription)
{
}

bool CFWCfgAccountingServersSect::Parse() { return ParseServers(Cfg_GetAcctServerCount, Cfg_GetAcctServer); }
