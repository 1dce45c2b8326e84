/*
 * Keeps the receivers of log messages and their groups, and writes them as 8.x text or 9.x XML.
 * The top section creates three built-in groups; CreateItem puts a new receiver into "All", and
 * SetType moves it when its type changes. Parse fills receivers from the parser's records and
 * notes those whose routing table is not found yet, which Link resolves in a second pass over the
 * same records. Firmware 8.67 divides the output: from it on severity filters and message
 * exceptions are written, and groups are not.
 */
#include "cfgmodel/logs/CFWCfgLogReceiver.h"

#include <cstring>
#include <string>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgSharedNames.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/core/CfgRefChecks.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgSecretWipe.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgValueTables.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgparser/CfgAccessors.h"

namespace {

const char kDescription[] =
    "################### LOGHOSTS - define hosts to receive log messages\r\n"
    "#Syntax:\r\n"
    "# NAME <name> <type> <ipaddr> { <params> }\r\n"
    "#Where <type> is one of\r\n"
    "# SYSLOG, FWLOG, SNMP2C or GROUP\r\n"
    "#<params> consists of the following parameters:\r\n"
    "#  For SYSLOG\r\n"
    "#    PORT <port>\r\n"
    "#    FACILITY <facility>\r\n"
    "#  For FWLOG\r\n"
    "#    PORT <port>\r\n"
    "#  For SNMP2C\r\n"
    "#    PORT <port>            - Destination port, default 162\r\n"
    "#    COMMUNITY \"<string>\"   - Community string to use\r\n"
    "#    REPEAT <num>           - Number of copies to send, default 0\r\n"
    "#    ALARMTRIGGER <level>   - Severity level to reach, default is a unreachable level\r\n"
    "#  For GROUP\r\n"
    "#    <name of loghost>\r\n"
    "#\r\n";

// Compared with FirmwareOf. The text and XML writers, CanWriteItem and the messages in Write all
// test this one value, so they must change together.
constexpr uint32_t kLogRulesVersion = 8670000;

// Ties a type number to its word in the 8.x text, its element name in 9.x and the port a receiver
// starts with.
struct ReceiverType {
    int32_t id;
    const char* name;
    const char* element;
    uint32_t defaultPort;
};

constexpr ReceiverType kTypes[] = {
    {CFGLOG_FWLOG, "FWLog", "LogReceiverFWLog", 999},
    {CFGLOG_SYSLOG, "Syslog", "LogReceiverSyslog", 514},
    {CFGLOG_SNMP2C, "SNMP2c", "EventReceiverSNMP2c", 162},
    {CFGLOG_GROUP, "Group", "LogReceiverGroup", 999},
};

// Gives null for a number outside the table; SetType relies on this to turn unknown types into -1.
const ReceiverType* FindType(int32_t id)
{
    for (const ReceiverType& type : kTypes) {
        if (type.id == id)
            return &type;
    }
    return nullptr;
}

// The codes are syslog facility numbers times 8, which leaves the low three bits for the severity:
// local0 is facility 16, and 16 * 8 = 128. Code 32 stands under two names, so "auth" and
// "security" read as the same facility.
constexpr CfgIdText kFacilities[] = {
    {32, "auth"},     {32, "security"}, {80, "authpriv"}, {72, "cron"},     {24, "daemon"},   {88, "ftp"},
    {0, "kern"},      {48, "lpr"},      {16, "mail"},     {56, "news"},     {40, "syslog"},   {8, "user"},
    {64, "uucp"},     {128, "local0"},  {136, "local1"},  {144, "local2"},  {152, "local3"},  {160, "local4"},
    {168, "local5"},  {176, "local6"},  {184, "local7"},  {-1, nullptr},
};
constexpr CfgIdTextTable kFacilityTable(kFacilities);

// The index is the bit number in the severity mask, so the order must not change. Mask 9 has bits
// 0 and 3 set and gives "emergency" and "error".
const char* const kSeverityWords[8] = {"emergency", "alert", "critical", "error", "warning", "notice", "info", "debug"};

// The default group a receiver of this type belongs to.
const char* HomeGroupName(int32_t type)
{
    // Syslog and FWLog have a group of their own; the rest, groups and untyped receivers included,
    // belong to "All".
    return type == CFGLOG_SYSLOG ? "All-Syslog" : type == CFGLOG_FWLOG ? "All-FWLog" : "All";
}

// Tests the name alone. A user's receiver may bear one of these names too, so IsDefaultGroup also
// asks for the auto-created mark and the group type.
bool IsDefaultGroupName(const CString& name)
{
    return name.CompareNoCase("All") == 0 || name.CompareNoCase("All-Syslog") == 0 ||
           name.CompareNoCase("All-FWLog") == 0;
}

}  // namespace

// ---- the receiver base ----

CFWCfgLogReceiverBase::CFWCfgLogReceiverBase(CFWCfgSect* section)
    : CFWCfgItem(section), m_address(this), m_members(this), m_routingTable(this)
{
}

CFWCfgLogReceiverBase::~CFWCfgLogReceiverBase() = default;

void CFWCfgLogReceiverBase::SetAddress(CFWCfgNetObject* address) { m_address.SetTarget(address); }
CFWCfgNetObject* CFWCfgLogReceiverBase::GetAddress() const { return m_address.GetTarget(); }

// Returns 0 and keeps the old port when the number is above 65535; 0 itself is accepted.
int CFWCfgLogReceiverBase::SetPort(uint32_t port)
{
    if (port > 65535)
        return 0;
    SetDword(m_port, port);
    return 1;
}

// Returns 0 for null and for a receiver already in the list, so the list holds no member twice;
// IsEqualReceiver counts on that. Adding a group to itself returns 1 but stores nothing, so 1 does
// not prove membership.
int CFWCfgLogReceiverBase::AddMember(CFWCfgLogReceiverBase* receiver)
{
    if (!receiver || m_members.Contains(receiver))
        return 0;
    if (receiver == this)
        return 1;
    return m_members.Add(receiver);
}

int CFWCfgLogReceiverBase::RemoveMember(CFWCfgLogReceiverBase* receiver)
{
    int index = m_members.Find(receiver);
    if (index < 0)
        return 0;
    m_members.RemoveAt(index);
    return 1;
}

void CFWCfgLogReceiverBase::RemoveAllMembers()
{
    // Removing from the front until the list is empty avoids an index that would skip entries as
    // the list shrinks.
    while (m_members.GetCount() > 0)
        m_members.RemoveAt(0);
}

CString CFWCfgLogReceiverBase::GetMemberText() const
{
    CString text;
    // Each name is followed by a separator and the last one is trimmed off afterwards: "a, b, "
    // becomes "a, b". A group without members gives an empty text.
    for (int i = 0; i < m_members.GetCount(); ++i)
        text += m_members.GetAt(i)->GetName() + ", ";
    text.TrimRight(", ");
    return text;
}

CString CFWCfgLogReceiverBase::GetDescription(int) const
{
    if (IsGroup()) {
        CString text = GetMemberText();
        // A text of 31 characters is shown whole; from 32 on the first 27 and three dots are
        // shown, 30 in all.
        return text.GetLength() >= 32 ? text.Left(27) + "..." : text;
    }
    return GetAddress() ? GetAddress()->GetDisplayText() : CString();
}

void CFWCfgLogReceiverBase::RefuseName(const CString& name) const
{
    if (IsRenameChecked(name))
        RefuseSharedName(name, IDS_CFG_RECEIVER, 0, {this});
}

// Tests what receivers of each type share: the name, its uniqueness in the section, then members
// or address. The first failure sets the error text and ends the check; the text is cleared at the
// start, so success leaves it empty.
bool CFWCfgLogReceiverBase::Validate()
{
    SetErrorText(CString());
    CString error;
    CString name = m_name;
    if (!ValidateObjectName(name, LoadStringFormat(IDS_CFG_RECEIVER), 32, error, 0)) {
        SetErrorText(error);
        return false;
    }
    CFWCfgSect* section = GetSection();
    // The section may report a clash by returning false or by throwing, and both end in the same
    // message. The exception arrives as a pointer, so it has to be deleted here.
    try {
        if (section && !section->ValidateItem(this)) {
            SetErrorText(LoadStringFormat(IDS_CFG_HOST_NAME_IN_USE));
            return false;
        }
    } catch (CFWCfgItemException* e) {
        delete e;
        SetErrorText(LoadStringFormat(IDS_CFG_HOST_NAME_IN_USE));
        return false;
    }
    // A group needs at least one member and is not asked for an address. Any other receiver must
    // have an address, and it must be a single host.
    if (IsGroup()) {
        if (m_members.GetCount() == 0) {
            SetErrorText(LoadStringFormat(IDS_CFG_RECEIVER_NO_HOST));
            return false;
        }
    } else if (!ValidateObjectRef(GetAddress(), IDS_CFG_IP_ADDRESS, IDS_CFG_RECEIVER, error, CFGREF_SINGLE_HOST)) {
        SetErrorText(error);
        return false;
    }
    // Groups stay one level deep: a member that is itself a group fails the check.
    for (int i = 0; i < m_members.GetCount(); ++i) {
        if (m_members.GetAt(i)->IsGroup()) {
            SetErrorText(LoadStringFormat(IDS_CFG_RECEIVER_GROUP_IN_GROUP));
            return false;
        }
    }
    return true;
}

// ---- the receiver ----

CFWCfgLogReceiver::CFWCfgLogReceiver(CFWCfgSect* section) : CFWCfgLogReceiverBase(section)
{
    // The default is taken once, for the type at creation. SetType does not touch the port, so
    // code that changes the type sets the port itself, as Parse does.
    m_port = GetDefaultPort();
}

CFWCfgLogReceiver::~CFWCfgLogReceiver()
{
    m_exceptions.clear();
    // The community is a secret: its bytes go before the text is released. The holders
    // unregister as they go (routing table, members, address).
    WipeSecretText(m_community);
}

uint32_t CFWCfgLogReceiver::GetDefaultPort() const
{
    const ReceiverType* type = FindType(m_type);
    return type ? type->defaultPort : 999;
}

CString CFWCfgLogReceiver::GetTypeName() const
{
    const ReceiverType* type = FindType(m_type);
    return type ? CString(type->name) : CString();
}

// A null or empty name sets -1, meaning no facility, which Validate refuses for a Syslog receiver.
void CFWCfgLogReceiver::SetFacilityName(const char* name)
{
    int32_t code = name && *name ? FindItemId(&kFacilityTable, name) : -1;
    SetFacility(code);
}

CString CFWCfgLogReceiver::GetFacilityName() const
{
    const char* name = m_facility >= 0 ? FindItemText(&kFacilityTable, m_facility, nullptr) : nullptr;
    return name ? CString(name) : CString();
}

// A non-zero absent means that no filter is set, and the mask then counts neither in the writers
// nor in IsEqualReceiver. The flag is brought to 0 or 1 so that equal settings compare as equal.
void CFWCfgLogReceiver::SetSeverityFilter(uint32_t absent, uint32_t mask)
{
    SetDword(m_filterAbsent, absent ? 1u : 0u);
    SetDword(m_severityMask, mask);
}

// Gives null when the receiver does not belong to a LOGHOSTS section; callers then leave the group
// lists as they are.
CFWCfgLogReceiver* CFWCfgLogReceiver::FindDefaultGroup(const char* name) const
{
    auto* section = dynamic_cast<CFWCfgLogHostsSect*>(GetSection());
    return section ? section->FindDefaultGroup(name) : nullptr;
}

bool CFWCfgLogReceiver::IsDefaultGroup() const { return IsAutoCreated() && IsGroup() && IsDefaultGroupName(m_name); }

// Changes the type and keeps the built-in groups in step with it. An unknown type is stored as -1.
void CFWCfgLogReceiver::SetType(int32_t type)
{
    if (!FindType(type))
        type = -1;
    const int32_t old = m_type;
    // Nothing moves when SetDword answers zero or when the entry is auto-created, so the built-in
    // groups are not sorted into each other.
    if (!SetDword(m_type, type) || IsAutoCreated())
        return;
    CFWCfgLogReceiver* from = FindDefaultGroup(HomeGroupName(old));
    if (!from)
        return;
    // Syslog to SNMP2c moves the receiver from "All-Syslog" to "All", and SNMP2c to FWLog from
    // "All" to "All-FWLog". A change between two types that both belong to "All" gives null here,
    // and nothing moves.
    const char* toName = type == CFGLOG_SYSLOG || type == CFGLOG_FWLOG ? HomeGroupName(type)
                         : old == CFGLOG_SYSLOG || old == CFGLOG_FWLOG ? "All"
                                                                       : nullptr;
    CFWCfgLogReceiver* to = toName ? FindDefaultGroup(toName) : nullptr;
    if (!to)
        return;
    // Both groups have been found by now, so a missing one cannot leave the receiver taken out of
    // one list and absent from the other.
    from->RemoveMember(this);
    to->AddMember(this);
}

// Appends an exception, with its comment trimmed and the include flag brought to 0 or 1. A
// severity of -1 is stored as 100, the value for which both writers leave the severity out.
void CFWCfgLogReceiver::AddException(uint32_t id, int32_t include, int32_t severity, const CString& comment)
{
    auto exception = std::make_unique<CFWCfgLogMessageException>();
    exception->id = id;
    exception->include = include ? 1 : 0;
    exception->severity = severity == -1 ? 100 : severity;
    exception->comment = comment;
    exception->comment.Trim();
    m_exceptions.push_back(std::move(exception));
    SetModified(1);
}

// The receiver keeps ownership, so the pointer is good until the exception is removed. An index
// out of range gives null.
const CFWCfgLogMessageException* CFWCfgLogReceiver::GetException(int index) const
{
    if (index < 0 || index >= GetExceptionCount())
        return nullptr;
    return m_exceptions[size_t(index)].get();
}

// Looks for this very object, not for one with equal values, and destroys it, so the caller's
// pointer is dead afterwards. A pointer that is not in the list changes nothing and sets no
// modified mark.
void CFWCfgLogReceiver::RemoveException(const CFWCfgLogMessageException* exception)
{
    for (size_t i = 0; i < m_exceptions.size(); ++i) {
        if (m_exceptions[i].get() == exception) {
            m_exceptions.erase(m_exceptions.begin() + static_cast<std::ptrdiff_t>(i));
            SetModified(1);
            return;
        }
    }
}

void CFWCfgLogReceiver::RemoveAllExceptions()
{
    // Each removal goes through RemoveException and so marks the receiver modified; an empty list
    // leaves it unmarked.
    while (!m_exceptions.empty())
        RemoveException(m_exceptions.front().get());
}

bool CFWCfgLogReceiver::IsEqualReceiver(const CFWCfgLogReceiver& other) const
{
    // The community and the repeat count take no part: a receiver repeating an inherited one
    // in everything else is the inherited one.
    if (!IsEqual(&other) || m_name.CompareNoCase(other.m_name) != 0 || m_port != other.m_port ||
        !ItemsEqual(GetAddress(), other.GetAddress()) || m_members.GetCount() != other.m_members.GetCount() ||
        GetRoutingTable() != other.GetRoutingTable() || m_type != other.m_type || m_facility != other.m_facility ||
        m_filterAbsent != other.m_filterAbsent || (m_filterAbsent == 0 && m_severityMask != other.m_severityMask) ||
        m_exceptions.size() != other.m_exceptions.size())
        return false;
    // The order of members does not matter. The counts are equal and no member stands twice, so
    // finding each member in the other list is enough: a, b equals b, a.
    for (int i = 0; i < m_members.GetCount(); ++i) {
        if (!other.m_members.Contains(m_members.GetAt(i)))
            return false;
    }
    // Exceptions are compared position by position, so the same ones in another order make the
    // receivers differ.
    for (size_t i = 0; i < m_exceptions.size(); ++i) {
        const CFWCfgLogMessageException& a = *m_exceptions[i];
        const CFWCfgLogMessageException& b = *other.m_exceptions[i];
        if (a.include != b.include || a.id != b.id || a.severity != b.severity || a.comment != b.comment)
            return false;
    }
    return true;
}

// Runs the shared checks first, then those that depend on the type: Syslog needs a facility, and
// SNMP2c a community that passes the text check.
bool CFWCfgLogReceiver::Validate()
{
    if (!CFWCfgLogReceiverBase::Validate())
        return false;
    if (m_type == CFGLOG_SYSLOG && m_facility == -1) {
        SetErrorText(LoadStringFormat(IDS_CFG_RECEIVER_NO_FACILITY));
        return false;
    }
    if (m_type == CFGLOG_SNMP2C) {
        // A copy is checked: the community is kept exactly as given.
        CString error;
        if (!ValidateStringValue(m_community, LoadStringFormat(IDS_CFG_COMMUNITY), 256, error,
                                 CFGSTR_BLANKS_OK | CFGSTR_BACKSLASH_OK | CFGSTR_QUOTE_OK)) {
            SetErrorText(error);
            return false;
        }
    }
    return true;
}

CString CFWCfgLogReceiver::GetDescription(int flags) const
{
    // The built-in groups get a fixed text instead of their member list; an auto-created entry
    // with another name gets none.
    if (IsAutoCreated()) {
        if (m_name.CompareNoCase("All") == 0)
            return "All receivers";
        if (m_name.CompareNoCase("All-Syslog") == 0)
            return "All Syslog receivers";
        if (m_name.CompareNoCase("All-FWLog") == 0)
            return "All FWLog receivers";
        return CString();
    }
    if (IsGroup())
        return CFWCfgLogReceiverBase::GetDescription(flags);
    CString text = GetTypeName();
    if (GetAddress())
        text += ": " + GetAddress()->GetDisplayText();
    return text;
}

// The type picks the form of the line: group, SNMP2c, Syslog or FWLog, or an untyped entry. The
// routing table follows for each form, then, from 8.67 firmware on, the severity filter and the
// exceptions for typed receivers that are not groups.
CString CFWCfgLogReceiver::GetCfgText() const
{
    CString line;
    const CString address = GetAddress() ? GetAddress()->GetDisplayText() : CString();
    if (m_type == CFGLOG_GROUP) {
        CString members;
        // Each name brings its own leading blank, so a group without members still gives a
        // well-formed pair of braces.
        for (int i = 0; i < m_members.GetCount(); ++i)
            members += " " + m_members.GetAt(i)->GetName();
        line.Format("NAME %s %s { %s } ", static_cast<const char*>(m_name), static_cast<const char*>(GetTypeName()),
                    static_cast<const char*>(members));
    } else if (m_type == CFGLOG_SNMP2C) {
        // The casts to unsigned long match %lu: arguments to Format are not converted, and
        // uint32_t need not be that type.
        line.Format("NAME %s SNMP2c %s { COMMUNITY \"%s\" PORT %lu ", static_cast<const char*>(m_name),
                    static_cast<const char*>(address), static_cast<const char*>(EscapeCfgString(m_community, 0)),
                    static_cast<unsigned long>(m_port));
        // A count of 0 is left out, since the syntax names it as the default.
        if (m_repeat)
            line.AppendFormat("REPEAT %lu ", static_cast<unsigned long>(m_repeat));
        line += " } ";
    } else if (m_type == CFGLOG_SYSLOG || m_type == CFGLOG_FWLOG) {
        // The port is always written: left out, the parser would read its own default back.
        CString facility, port, braced;
        // The facility goes to Syslog alone; for FWLog its place in the braces stays blank.
        if (m_type == CFGLOG_SYSLOG)
            facility.Format("facility %s", static_cast<const char*>(GetFacilityName()));
        port.Format("port %u", unsigned(m_port));
        braced.Format(" { %s %s } ", static_cast<const char*>(facility), static_cast<const char*>(port));
        line.Format("NAME %s  %s  %s  %s ", static_cast<const char*>(m_name), static_cast<const char*>(GetTypeName()),
                    static_cast<const char*>(address), static_cast<const char*>(braced));
    } else {
        // An old SNMPTRAP line: the parser keeps it without a type, so it goes back as it came.
        line.Format("%s SNMPTRAP ", static_cast<const char*>(address));
    }
    if (GetRoutingTable())
        line.AppendFormat("PBRTABLE %s ", static_cast<const char*>(GetRoutingTable()->GetSubSectName()));
    if (FirmwareOf(GetDocument()) >= kLogRulesVersion && m_type != CFGLOG_GROUP && m_type != -1) {
        // No filter and an empty filter are different things: without a filter the word is left
        // out, while a filter with mask 0 is written with empty braces.
        if (m_filterAbsent == 0) {
            line += "SEVERITYFILTER { ";
            for (int bit = 0; bit < 8; ++bit) {
                if (m_severityMask & (1u << bit))
                    line.AppendFormat("%s ", kSeverityWords[bit]);
            }
            line += " } ";
        }
        line += "\r\n";
        for (const auto& exception : m_exceptions) {
            line += "    ";
            line += exception->include ? "INCLUDE " : "EXCLUDE ";
            // The number is padded with zeros to eight digits, so 600012 is written as 00600012.
            line.AppendFormat("%.8lu ", static_cast<unsigned long>(exception->id));
            // A severity belongs to INCLUDE lines alone, and 100 means that none was given.
            if (exception->include && exception->severity != 100)
                line.AppendFormat("%s ", static_cast<const char*>(GetLogSeverityName(exception->severity)));
            // The trimmed copy only decides whether there is a comment at all; the stored text is
            // what gets written.
            CString comment = exception->comment;
            comment.Trim();
            if (!comment.IsEmpty())
                line.AppendFormat("COMMENT \"%s\"", static_cast<const char*>(EscapeCfgString(exception->comment, 0)));
            line += "\r\n";
        }
    }
    return line + "\r\n";
}

// Builds one element with the exceptions as its children. The text is gathered in a buffer and
// added to the output at the end, so a receiver that is left out adds nothing.
void CFWCfgLogReceiver::AppendXml(CString& out, int)
{
    const ReceiverType* type = FindType(m_type);
    if (!type) {
        AddCfgItemMessage(CFGMSG_WARNING, this, "SNMP traps do not exist in 9.x; the receiver is left out.");
        return;
    }
    // 9.x has no receiver groups: the section files its message once.
    if (m_type == CFGLOG_GROUP)
        return;
    CFWCfg* document = GetDocument();
    std::string xml = "<";
    xml += type->element;
    xml += " ";
    if (!m_name.IsEmpty())
        AppendXmlAttr(xml, "Name", m_name);
    if (GetAddress())
        AppendXmlNetObjectAttr(xml, "IPAddress", GetAddress(), false, document, true);
    else
        AddCfgItemMessage(CFGMSG_ERROR, this, "the receiver has no address the model knows; written without one.");
    AppendXmlKeyAttr(xml, "Port", m_port, this, 65535);
    if (GetRoutingTable())
        AppendXmlAttr(xml, "RoutingTable", GetRoutingTable()->GetSubSectName());
    if (m_type == CFGLOG_SYSLOG && m_facility >= 0)
        AppendXmlAttr(xml, "Facility", GetFacilityName());
    if (m_type == CFGLOG_SNMP2C) {
        AppendXmlAttr(xml, "Community", m_community);
        AppendXmlLimitAttr(xml, "RepeatCount", m_repeat, this);
    }
    // The same firmware limit as in the 8.x text, so both outputs carry filters and exceptions for
    // the same documents.
    const bool withFilters = FirmwareOf(document) >= kLogRulesVersion;
    if (withFilters && m_filterAbsent == 0) {
        std::string words;
        for (int bit = 0; bit < 8; ++bit) {
            if (m_severityMask & (1u << bit)) {
                words += kSeverityWords[bit];
                words += ",";
            }
        }
        // Each word was added with a comma, and the last one goes here: mask 9 gives
        // "emergency,error". The test for empty matters, because a filter may have no bit set, and
        // pop_back on an empty string is undefined.
        if (!words.empty())
            words.pop_back();
        xml += "LogSeverity=\"" + words + "\" ";
    }
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    xml += ">\r\n";
    if (withFilters) {
        for (const auto& exception : m_exceptions) {
            xml += "    <LogReceiverMessageException ";
            // The last five digits of the number are the log ID and the digits before them the
            // category: 600012 gives category 6 and ID 12. With 600000 the remainder is 0 and the
            // category is written alone.
            AppendXmlKeyAttr(xml, "LogCategory", exception->id / 100000, this);
            if (exception->id % 100000 != 0)
                AppendXmlKeyAttr(xml, "LogID", exception->id % 100000, this, 99999);
            AppendXmlAttr(xml, "LogType", exception->include ? "INCLUDE" : "EXCLUDE");
            if (exception->include && exception->severity != 100)
                AppendXmlAttr(xml, "LogSeverity", GetLogSeverityName(exception->severity));
            CString comment = exception->comment;
            comment.Trim();
            if (!comment.IsEmpty())
                AppendXmlAttr(xml, "Comments", exception->comment);
            AppendXmlEntryState(xml, this);
            xml += "/>\r\n";
        }
    }
    xml += "  </";
    xml += type->element;
    xml += ">\r\n";
    out += xml.c_str();
}

// Called with the object that changed. Anything but a built-in group takes the base class's way;
// for a built-in group the mark is passed on to the objects that refer to it.
void CFWCfgLogReceiver::MarkModified(CFWCfgObject* object)
{
    auto* group = dynamic_cast<CFWCfgLogReceiver*>(object);
    if (!group || !group->IsDefaultGroup()) {
        CFWCfgLogReceiverBase::MarkModified(object);
        return;
    }
    // A built-in group takes no change itself: what refers to it is marked, within this
    // receiver's document and the documents below it. Nothing is marked while a load runs.
    CFWCfg* document = GetDocument();
    if (!document || document->IsLoading())
        return;
    auto markReferrersOf = [&](CFWCfgLogReceiver* target) {
        if (!target)
            return;
        for (int i = 0; i < target->GetReferrerCount(); ++i) {
            CFWCfgObject* referrer = target->GetReferrer(i);
            // This receiver is passed over, so it does not mark itself through its own link to the
            // group.
            if (!referrer || referrer == this)
                continue;
            CFWCfg* where = referrer->GetDocument();
            if (where == document || document->IsAncestorOf(where))
                referrer->SetModified(1);
        }
    };
    CFWCfgLogReceiver* all = FindDefaultGroup("All");
    if (!all)
        return;
    // Referrers of "All" are marked in each case. When "All" is itself the changed group, this
    // test keeps its referrers from being walked twice.
    if (group->GetName().CompareNoCase("All") != 0)
        markReferrersOf(group);
    markReferrersOf(all);
}

void CFWCfgLogReceiver::OnReferencedObjectDeleted(CFWCfgObject* object)
{
    // Only the built-in groups act here, dropping a deleted receiver from their lists; other
    // receivers return at once.
    if (!IsAutoCreated() || !IsDefaultGroupName(m_name))
        return;
    if (object)
        object->SetModified(1);
    auto* receiver = dynamic_cast<CFWCfgLogReceiverBase*>(object);
    if (receiver && HasMember(receiver))
        RemoveMember(receiver);
    else if (object)
        object->NotifyReferrer(this, nullptr);
}

// A receiver that is commented out leaves "All" and comes back when the flag is cleared. AddMember
// refuses duplicates, so clearing the flag twice does no harm.
void CFWCfgLogReceiver::OnCommentFlag(int flag)
{
    CFWCfgLogReceiver* all = FindDefaultGroup("All");
    if (!all || all == this)
        return;
    if (flag)
        all->RemoveMember(this);
    else
        all->AddMember(this);
}

// ---- the section ----

CFWCfgLogHostsSect::CFWCfgLogHostsSect(CFWCfg* document, CFWCfgSect* parentSection)
    : CFWCfgSect(document, parentSection)
{
    SetName("LOGHOSTS");
    SetDescription(kDescription);
    // A section below another gets no built-in groups of its own; FindDefaultGroup climbs to the
    // top section for them.
    if (parentSection)
        return;
    for (const char* name : {"All", "All-FWLog", "All-Syslog"}) {
        auto* group = static_cast<CFWCfgLogReceiver*>(CreateItem());
        group->SetName(name);
        // The mark must be set before the type: SetType leaves auto-created entries out of its
        // moves between groups.
        group->SetAutoCreated(1);
        group->SetType(CFGLOG_GROUP);
    }
}

CFWCfgLogHostsSect::~CFWCfgLogHostsSect() = default;

CFWCfgItem* CFWCfgLogHostsSect::CreateItem()
{
    auto* receiver = new CFWCfgLogReceiver(this);
    // A new receiver joins "All" before it has a name or its final type. Parse therefore empties
    // the member list of a group, not of "All", when it fills one.
    if (CFWCfgLogReceiver* all = FindAllGroup())
        all->AddMember(receiver);
    return receiver;
}

CFWCfgLogReceiver* CFWCfgLogHostsSect::FindDefaultGroup(const char* name) const
{
    CFWCfgSect* top = const_cast<CFWCfgLogHostsSect*>(this);
    // Climbs to the outermost section, where the built-in groups live. The limit of 1000 steps
    // ends the climb even if the parent links formed a ring.
    for (int steps = 0; top->GetParentSection() && steps < 1000; ++steps)
        top = top->GetParentSection();
    // The built-in groups come first in their section: the index finds them before any
    // receiver that took one of their names.
    auto* found = dynamic_cast<CFWCfgLogReceiver*>(top->FindItem(name));
    if (found && found->IsAutoCreated() && found->IsGroup())
        return found;
    // Reached when the lookup by name found nothing or an ordinary receiver. The scan passes over
    // those and takes the auto-created group with the name in any case.
    for (int i = 0; i < top->GetItemCount(); ++i) {
        auto* each = dynamic_cast<CFWCfgLogReceiver*>(top->GetItem(i));
        if (each && each->IsAutoCreated() && each->IsGroup() && each->GetName().CompareNoCase(name) == 0)
            return each;
    }
    return nullptr;
}

// Answers false when another receiver of the same name is equal in all that IsEqualReceiver
// compares. The parent sections are asked as well, so a receiver that repeats an inherited one is
// not unique either. Same name with different content is still unique here.
bool CFWCfgLogHostsSect::IsItemUnique(CFWCfgItem* entry)
{
    auto* receiver = dynamic_cast<CFWCfgLogReceiver*>(entry);
    if (!receiver)
        return true;
    // Equal receivers have equal names: only those are compared.
    std::vector<CFWCfgItem*> same;
    GetItemsNamed(receiver->GetNameSz(), same);
    for (CFWCfgItem* other : same) {
        auto* candidate = dynamic_cast<CFWCfgLogReceiver*>(other);
        if (candidate && candidate != receiver && receiver->IsEqualReceiver(*candidate))
            return false;
    }
    return GetParentSection() ? GetParentSection()->IsItemUnique(entry) : true;
}

bool CFWCfgLogHostsSect::CanWriteItem(CFWCfgItem* entry, CFWCfg* writtenDocument)
{
    if (!CFWCfgSect::CanWriteItem(entry, writtenDocument))
        return false;
    // Groups are held back from 8.67 on. The document being written decides, and the section's own
    // one stands in when none is given.
    return !(entry->IsGroup() && FirmwareOf(writtenDocument ? writtenDocument : GetDocument()) >= kLogRulesVersion);
}

// Files messages about what the output will not hold, then leaves the writing to the base class.
// The messages come only when the section's own document is the one JoinWrittenDocuments gives.
bool CFWCfgLogHostsSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    if (GetDocument() && GetDocument() == JoinWrittenDocuments(documents)) {
        // What the output cannot hold is said before the footer flushes the messages: the
        // XML holds no group, the 8.x text of 8.67 firmware none either.
        const bool xml = flags & CFGWRITE_XML;
        const bool before867 = FirmwareOf(GetDocument()) < kLogRulesVersion;
        uint32_t groups = 0;
        for (int i = 0; i < GetItemCount(); ++i) {
            auto* receiver = dynamic_cast<CFWCfgLogReceiver*>(GetItem(i));
            // Built-in groups and commented-out receivers are not reported, so they do not add to
            // the group count either.
            if (!receiver || receiver->IsAutoCreated() || receiver->IsComment())
                continue;
            // Message exceptions are written from 8.67 on only.
            if (before867 && receiver->GetExceptionCount() > 0) {
                CString reason;
                reason.Format("%d message exceptions are left out: they are written for firmware 8.67 and later only.",
                              receiver->GetExceptionCount());
                AddCfgItemMessage(CFGMSG_WARNING, receiver, reason);
            }
            if (!receiver->IsGroup())
                continue;
            ++groups;
            if (!xml)
                continue;
            // These names were noted by Parse when it found no receiver for them.
            for (const CString& name : receiver->GetLostMembers()) {
                CString reason;
                reason.Format("member \"%s\" names no log receiver; it is left out.", static_cast<const char*>(name));
                AddCfgItemMessage(CFGMSG_WARNING, receiver, reason);
            }
        }
        if (groups && xml)
            AddCfgMessage(CFGMSG_IGNORED, "Log receiver groups do not exist in 9.x");
        if (groups && !before867) {
            CString reason;
            reason.Format("LOGHOSTS: %lu receiver groups are not written back to the 8.x text: from 8.67 on "
                          "the firmware reads every group as empty.",
                          static_cast<unsigned long>(groups));
            AddCfgMessage(CFGMSG_WARNING, reason);
        }
    }
    return CFWCfgSect::Write(out, documents, flags);
}

// Loads the receivers row by row. A routing table that is not found does not fail the row but is
// left to Link, which has to run after the tables are loaded and while the parser still holds its
// rows.
bool CFWCfgLogHostsSect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    // The list holds plain pointers to receivers, so what an earlier run left must not reach Link.
    m_pending.clear();
    // A group's member list is the parser's until it is released.
    const ParserRows<CfgLogReceiverRec> rows{Cfg_GetLogReceiverCount(), Cfg_GetLogReceiver, Cfg_FreeLogReceiver};
    uint32_t row = 0;
    auto load = [&](const CfgOrigin& origin, const CfgLogReceiverRec& record) -> RowAnswer {
        // Counted at the top, before any return, so that the number stays in step with the
        // parser's rows; Link uses it to fetch the same record again.
        const uint32_t i = row++;
        auto* receiver = static_cast<CFWCfgLogReceiver*>(CreateItem());
        if (!receiver)
            return nullptr;
        receiver->SetDisabled(origin.disabled);
        receiver->SetName(FieldText(record.name));
        receiver->SetType(record.kind);
        if (record.kind == CFGLOG_GROUP) {
            // The list is cleared so that the group holds just the members its record names.
            receiver->RemoveAllMembers();
            for (uint32_t k = 0; record.members && k < record.memberCount; ++k) {
                CString name = FieldText(record.members[k]);
                // Members are looked up now and Link does not try again, so a member must be
                // findable by the time its group's row is read.
                auto* member = dynamic_cast<CFWCfgLogReceiverBase*>(document->FindLogHost(name, true));
                if (member) {
                    receiver->AddMember(member);
                } else {
                    // Not dropped without a word: named in the XML write, and the line marked.
                    receiver->NoteLostMember(name);
                    document->AddUnconvertedLine(uint32_t(origin.line));
                }
            }
        } else {
            CString addressText = FieldText(record.address);
            // An address that cannot be resolved marks the line but keeps the receiver, with no
            // address; Validate refuses it in that state.
            auto* address = dynamic_cast<CFWCfgNetObject*>(document->ResolveAddress(addressText));
            if (!address)
                document->AddUnconvertedLine(uint32_t(origin.line));
            receiver->SetAddress(address);
            receiver->SetFacilityName(FieldText(record.facility));
            receiver->SetPort(record.port);
            receiver->SetCommunity(FieldText(record.community));
            receiver->SetRepeatCount(record.repeat);
        }
        CString table = FieldText(record.routingTable);
        if (!table.IsEmpty()) {
            CFWCfgSect* found = document->FindPbrTable(table);
            receiver->SetRoutingTable(found);
            if (!found)
                m_pending.push_back(PendingLink{receiver, i});
        }
        receiver->SetSeverityFilter(uint32_t(record.defaultFilter), record.severityFilter);
        // The parser's list is in ascending id order and ends; a cap keeps a broken list finite.
        size_t guard = 0;
        for (const CfgLogIdFilter* filter = record.messageFilters; filter && guard < 1000000;
             filter = filter->next, ++guard)
            receiver->AddException(filter->id, filter->include == 1 ? 1 : 0, filter->severity,
                                   FieldText(filter->comment));
        return receiver;
    };
    // A duplicate goes with its pending routing-table link.
    return LoadParserRows(*this, rows, load, RowKeeping([this](CFWCfgItem* entry) {
        // The pending link must go before DoDelete, or Link would later set a routing table on a
        // deleted receiver.
        if (!IsItemUnique(entry)) {
            RemovePendingOf(static_cast<CFWCfgLogReceiver*>(entry));
            entry->DoDelete();
            return false;
        }
        return KeepCheckedRow(*this, entry);
    }));
}

void CFWCfgLogHostsSect::RemovePendingOf(const CFWCfgLogReceiver* receiver)
{
    // Erasing moves the next link into position i, so i advances only when nothing was erased.
    for (size_t i = 0; i < m_pending.size();) {
        if (m_pending[i].receiver == receiver)
            m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

// Gives the waiting receivers their routing tables. The name was not stored, so each record is
// read again by its row. Returns 0 when all are set and -1 at the first that fails.
int CFWCfgLogHostsSect::Link()
{
    CFWCfg* document = GetDocument();
    for (const PendingLink& pending : m_pending) {
        CfgOrigin origin{};
        CfgLogReceiverRec record{};
        if (!document || !Cfg_GetLogReceiver(&origin, &record, pending.row))
            return -1;
        Cfg_FreeLogReceiver(&record);
        CString name = FieldText(record.routingTable);
        CFWCfgSect* table = name.IsEmpty() ? nullptr : document->FindPbrTable(name);
        pending.receiver->SetRoutingTable(table);
        // A table still missing at this point is an error: its line is recorded and the links
        // after it are not tried.
        if (!table) {
            document->SetFailedLine(uint32_t(origin.line));
            return -1;
        }
    }
    // Emptied after success, so a second call has nothing to do and returns 0.
    m_pending.clear();
    return 0;
}
