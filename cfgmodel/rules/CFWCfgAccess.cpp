/*
 * Turns the parser's ACCESS records into rule objects and writes each rule back as an 8.x text
 * line or a 9.x Access element. Parse makes a rule per record and LoadFromRecord fills it,
 * resolving interface and network by name. What cannot be carried over is collected in m_lost
 * during loading and reported only when AppendXml writes the rule, so loading has to come first.
 * Validate checks the name and the references separately from loading.
 */
#include "cfgmodel/rules/CFWCfgAccess.h"

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/core/CfgRefChecks.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/interfaces/CFWCfgIfaceGroup.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/helpers/CfgKeywordTable.h"
#include "cfgmodel/logs/CfgLogSeverity.h"
#include "cfgparser/CfgAccessors.h"

namespace {

// One table serves both directions: keyword to value when reading, value to keyword or description
// when writing.
constexpr CfgKeywordRow<UINT> kActions[] = {
    {CFGACCESS_DROP, "Drop", IDS_CFG_ACCESS_DROP},
    {CFGACCESS_ACCEPT, "Accept", IDS_CFG_ACCESS_ACCEPT},
    {CFGACCESS_EXPECT, "Expect", IDS_CFG_ACCESS_EXPECT},
};

}  // namespace

CFWCfgAccessRule::CFWCfgAccessRule(CFWCfgSect* section) : CFWCfgItem(section)
{
    m_interface.SetOwner(this);
    m_network.SetOwner(this);
    m_logReceiver.SetOwner(this);
}

CFWCfgAccessRule::~CFWCfgAccessRule() = default;

void CFWCfgAccessRule::SetActionByName(const char* keyword)
{
    // Null becomes an empty word, which matches no row and therefore gives Drop, as any unknown
    // keyword does.
    CString word(keyword ? keyword : "");
    word.Trim();
    const auto* row = FindKeywordRow(kActions, std::string_view(word));
    SetAction(row ? row->value : CFGACCESS_DROP);
}

const char* CFWCfgAccessRule::GetActionKeyword() const
{
    return KeywordOf(kActions, m_action);
}

CString CFWCfgAccessRule::GetActionDescription() const
{
    const auto* action = FindKeywordRow(kActions, m_action);
    return action ? LoadStringFormat(action->description) : CString("???");
}

CString CFWCfgAccessRule::GetDescription(int flags) const
{
    // 0 asks for the keyword and 1 for the readable description; other values give an empty
    // string.
    if (flags == 0)
        return GetActionKeyword();
    if (flags == 1)
        return GetActionDescription();
    return CString();
}

CString CFWCfgAccessRule::GetLogReceiverName() const
{
    const CFWCfgObject* target = m_logReceiver.CFWCfgRef::GetTarget();
    return target ? CString(target->GetNameSz()) : CString();
}

void CFWCfgAccessRule::SetLogSeverityName(const char* name)
{
    CString text(name ? name : "");
    text.Trim();
    SetLogSeverity(GetCfgLogSeverity(text));
}

CString CFWCfgAccessRule::GetLogSeverityText() const
{
    return GetCfgLogSeverityText(m_logSeverity);
}

void CFWCfgAccessRule::LoadFromRecord(const CfgAccessRec& record, int32_t line)
{
    SetName(FieldText(record.name));
    // A name that is not found does not stop the load; it is noted and the remaining fields are
    // still read.
    if (!m_interface.SetTargetByName(record.iface, line))
        m_lost.NoteUnknown("interface", record.iface ? record.iface : "");
    CString action = FieldText(record.action);
    action.Trim();
    SetActionByName(action);
    // Comparing the text with the resulting keyword reveals the fallback: "Drop" matches, while
    // "foo" has become Drop and differs. An empty action differs too, so it is also noted.
    if (action.CompareNoCase(GetActionKeyword()) != 0) {
        // An action the parser did not know: the row becomes Drop, which may not be what it meant.
        m_lost.Note("action " + action + " is not known; written as Drop");
        // The check for a positive line also protects the cast, as a negative number would turn
        // into a huge unsigned one.
        if (GetDocument() && line > 0)
            GetDocument()->AddUnconvertedLine(static_cast<uint32_t>(line));
    }
    if (!m_network.SetTargetByName(record.network, line))
        m_lost.NoteUnknown("network", record.network ? record.network : "");
    SetLogSeverity(LoadRuleLog(m_logReceiver, record.logOptions, line, m_lost));
}

bool CFWCfgAccessRule::Validate()
{
    // Clears the message of an earlier check, so a rule corrected since then does not keep it. The
    // checks below stop at the first failure.
    SetErrorText(CString());
    CString error;
    CString name = m_name;
    if (!ValidateObjectName(name, LoadStringFormat(IDS_CFG_ACCESS_RULE), 32, error,
                            CFGNAME_EMPTY_OK | CFGNAME_RESERVED_OK)) {
        SetErrorText(error);
        return false;
    }
    // An interface for which IsUnboundIfaceText holds counts as none. The emptiness test comes
    // first, so that function runs only on a filled reference.
    if (m_interface.IsEmpty() || IsUnboundIfaceText(m_interface.GetTarget())) {
        SetErrorText(LoadStringFormat(IDS_CFG_ACCESS_NO_IFACE));
        return false;
    }
    if (!ValidateObjectRef(m_network.GetTarget(), IDS_CFG_NETWORK, IDS_CFG_ACCESS_RULE, error, 0)) {
        SetErrorText(error);
        return false;
    }
    return true;
}

CString CFWCfgAccessRule::GetCfgText() const
{
    CString line;
    if (!m_name.IsEmpty())
        line = "NAME " + m_name;
    const CString xlog = RuleLogText(m_logReceiver, m_logSeverity);
    const CFWCfgItem* iface = GetInterface();
    const CFWCfgNetObject* network = GetNetwork();
    // An unnamed Drop rule without logging on lan for lannet gives " Drop    lan  lannet"; the
    // leading space separates a NAME part when there is one. The temporaries behind the char
    // pointers live until the call ends.
    line.AppendFormat(" %s  %s  %s  %s\r\n", GetActionKeyword(),
                      static_cast<const char*>(xlog.IsEmpty() ? xlog : " " + xlog),
                      iface ? iface->GetNameSz() : "",
                      static_cast<const char*>(network ? network->GetDisplayText() : CString()));
    return line;
}

void CFWCfgAccessRule::AppendXml(CString& out, int)
{
    const CString name = RuleXmlName(this, "Access");
    // Losses are reported under the name the element gets, so a warning can be matched to its
    // rule.
    m_lost.Report(name);
    CString xml = "<Access ";
    AppendXmlAttr(xml, "Name", name);
    AppendXmlAttr(xml, "Action", GetActionKeyword());
    AppendRuleLogXml(xml, m_logReceiver, m_logSeverity);
    if (const CFWCfgItem* iface = GetInterface())
        AppendXmlAttr(xml, "Interface", iface->GetNameSz());
    if (const CFWCfgNetObject* network = GetNetwork())
        AppendXmlNetObjectAttr(xml, "Network", network, false, GetDocument(), true);
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    out += xml + "/>\r\n";
}

// ---- the section ----

CFWCfgAccessSect::CFWCfgAccessSect(CFWCfg* document) : CFWCfgRuleListSectBase(document, nullptr)
{
    SetName("ACCESS");
    SetDescription(Cfg_GetSectionDescription("ACCESS"));
}

CFWCfgItem* CFWCfgAccessSect::CreateItem() { return new CFWCfgAccessRule(this); }

bool CFWCfgAccessSect::Parse()
{
    if (!GetDocument())
        return false;
    return LoadRules(ParserRows<CfgAccessRec>{Cfg_GetAccessCount(), Cfg_GetAccess},
                     [&](const CfgOrigin& origin, const CfgAccessRec& record) -> CFWCfgItem* {
        // The static cast relies on CreateItem making a CFWCfgAccessRule; change both together.
        auto* rule = static_cast<CFWCfgAccessRule*>(CreateItem());
        if (!rule)
            return nullptr;
        // The disabled state comes from the row's origin, not from the record, so LoadFromRecord
        // does not set it.
        rule->SetDisabled(origin.disabled);
        rule->LoadFromRecord(record, origin.line);
        return rule;
    });
}
