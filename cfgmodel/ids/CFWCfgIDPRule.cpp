/*
 * Turns IDP and threshold rules from parser records into the model, and writes them back as 8.x
 * rows and as 9.x elements. Each Parse hands ParseRules its parser functions and two lambdas: one
 * fills the rule's own fields, the other builds and adds an action from each action row. Both
 * output forms go the same way, with a shared opening for the filter part and then one row or
 * child element per stored action. The log and blacklist options of an action are likewise loaded
 * and written by shared code, so a change there affects both rule kinds.
 */
#include "cfgmodel/ids/CFWCfgIDPRule.h"

#include <cstring>
#include <memory>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgValueTables.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/logs/CfgLogSeverity.h"
#include "cfgparser/CfgAccessors.h"

namespace {

// The longest signature list 9.x takes; a longer one disables its action.
constexpr int kMaxSignatures = 4096;

CString NetText(const CFWCfgNetObject* object) { return object ? object->GetDisplayText() : CString(); }

// The FILTER row: name, the rule's own flags, schedule, filter and service.
CString FilterRowText(const CFWCfgServiceRule& rule, const char* flags)
{
    // Each flag passed in carries its own trailing blank, as in "ALWAYSINSPECT ", and the schedule
    // is trimmed and given one, so either may be absent without joining its neighbours.
    CString text;
    if (!rule.GetName().IsEmpty())
        text = "NAME " + rule.GetName() + " ";
    text += "FILTER ";
    text += flags;
    CString schedule = rule.GetScheduleText();
    schedule.Trim(" ");
    if (!schedule.IsEmpty())
        text += schedule + " ";
    // A rule without a destination interface is written with "any"; the source interface has no
    // such default and gives an empty text.
    CString destination = ItemNameOf(rule.GetDestinationInterface());
    text.AppendFormat(" %s %s %s %s ", static_cast<const char*>(ItemNameOf(rule.GetSourceInterface())),
                      static_cast<const char*>(NetText(rule.GetSourceNetwork())),
                      destination.IsEmpty() ? "any" : static_cast<const char*>(destination),
                      static_cast<const char*>(NetText(rule.GetDestinationNetwork())));
    return text + rule.GetServiceText() + "\r\n";
}

// The start of an action row. A disabled rule's rows carry no REM of their own: the parser
// reads a REM row as a rule of its own and refuses it, while the rows after a REM FILTER row
// belong to that (disabled) rule.
const char kActionRowStart[] = "    ";

// " XLOG { ... } " and " BLACKLIST { ... } " of an action row.
CString LogBlacklistText(const CFWCfgDetectionAction& action)
{
    // Empty when the action neither logs nor blacklists. The destination is always "All" because
    // LoadFromRecord keeps only whether one was named, not its name.
    CString text;
    if (action.log)
        text += "XLOG { Dest All " + GetLogSeverityName(action.logSeverity) + " } ";
    if (action.blacklist) {
        text += "BLACKLIST { ";
        // Zero means no limit was given, so TIMELIMIT is left out; 600 gives "BLACKLIST {
        // TIMELIMIT 600  } ".
        if (action.blacklistTimeLimit)
            text.AppendFormat("TIMELIMIT %lu ", static_cast<unsigned long>(action.blacklistTimeLimit));
        if (action.blacklistBlockService)
            text += "BLOCKSERVICE ";
        if (action.blacklistExceptEstablished)
            text += "EXCEPTESTABLISHED ";
        text += " } ";
    }
    return text;
}

// Adds attributes to an element whose start tag is still open, so it has to run before the caller
// writes "/>". The conditions mirror LogBlacklistText: the blacklist options appear only together
// with BlackList itself.
void AppendLogBlacklistXml(CString& xml, const CFWCfgDetectionAction& action, const CFWCfgItem* rule)
{
    if (action.log) {
        AppendXmlAttr(xml, "LogEnabled", "True");
        AppendXmlAttr(xml, "LogSeverity", GetLogSeverityName(action.logSeverity));
    }
    if (action.blacklist) {
        AppendXmlAttr(xml, "BlackList", "True");
        if (action.blacklistTimeLimit)
            AppendXmlLimitAttr(xml, "BlackListTimeToBlock", action.blacklistTimeLimit, rule);
        if (action.blacklistBlockService)
            AppendXmlAttr(xml, "BlackListBlockOnlyService", "True");
        if (action.blacklistExceptEstablished)
            AppendXmlAttr(xml, "BlackListIgnoreEstablished", "True");
    }
}

// "<element> Name=... [InsertionEvasion=...] SourceInterface=... ... >\r\n", after the
// auto-created service and schedule.
CString RuleElementStart(CFWCfgServiceRule& rule, const char* element, const char* insertionEvasion)
{
    // Both names are filled in by AddAutoCreatedObjects, which must therefore run before the
    // Schedule and Service attributes are written below.
    CString service, schedule;
    rule.AddAutoCreatedObjects(service, schedule);
    CFWCfg* document = rule.GetDocument();
    CString xml = CString("<") + element + " ";
    AppendXmlAttr(xml, "Name", RuleXmlName(&rule, element));
    // Null leaves the attribute out altogether; threshold rules pass null because they have no
    // such setting.
    if (insertionEvasion)
        AppendXmlAttr(xml, "InsertionEvasion", insertionEvasion);
    if (CFWCfgItem* source = rule.GetSourceInterface())
        AppendXmlAttr(xml, "SourceInterface", source->GetName());
    if (CFWCfgNetObject* network = rule.GetSourceNetwork())
        AppendXmlNetObjectAttr(xml, "SourceNetwork", network, false, document, true);
    CString destination = ItemNameOf(rule.GetDestinationInterface());
    AppendXmlAttr(xml, "DestinationInterface", destination.IsEmpty() ? CString("any") : destination);
    if (CFWCfgNetObject* network = rule.GetDestinationNetwork())
        AppendXmlNetObjectAttr(xml, "DestinationNetwork", network, false, document, true);
    if (!schedule.IsEmpty())
        AppendXmlAttr(xml, "Schedule", schedule);
    // Written unconditionally, whereas an empty schedule name means that no Schedule attribute is
    // wanted.
    AppendXmlAttr(xml, "Service", service);
    if (!rule.GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", rule.GetOwnComment());
    AppendXmlEntryState(xml, &rule);
    // The element stays open here for the action children; the caller closes it with
    // RuleElementEnd and the same element name.
    return xml + ">\r\n";
}

CString RuleElementEnd(const char* element) { return CString("  </") + element + ">\r\n"; }

}  // namespace

// Fills just the fields both action kinds share. The callers set severity and signatures, or the
// limit fields, themselves afterwards.
void CFWCfgDetectionAction::LoadFromRecord(const CfgRuleActionRec& record)
{
    action = record.action;
    CString severityName = FieldText(record.logOptions.severity);
    severityName.Trim();
    logSeverity = GetCfgLogSeverity(severityName);
    CString destination = FieldText(record.logOptions.receiver);
    destination.Trim();
    // The receiver text is reduced to a flag: a name that stands for none switches logging off,
    // and another one switches it on. The severity is stored either way, but the writers use it
    // only when log is set.
    log = CFWCfgRef::IsNoneName(destination) ? 0 : 1;
    blacklist = record.blacklist != 0;
    blacklistTimeLimit = record.timeLimit;
    blacklistBlockService = record.blockService != 0;
    blacklistExceptEstablished = record.exceptEstablished != 0;
}

// ---- the rule sets ----

template <class Rule, class Fill, class Add>
bool CFWCfgDetectionRulesSect::ParseRules(RuleCount count, RuleGet get, ActionCount actionCount, ActionGet getAction,
                                          Fill fill, Add add)
{
    // The template body lives in this source file, so only code here can instantiate it; a rule
    // set parsed from another source file would fail to link.
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    // One record serves all action rows of all rules; it is cleared before each read so that no
    // field of the previous row carries over.
    auto actionRecord = std::make_unique<CfgRuleActionRec>();
    // The action rows are found by their rule's index.
    uint32_t i = 0;
    // The handler below receives only the origin and the record, so the index is noted as the row
    // is fetched. This relies on each row being handled before the next one is fetched.
    auto getRow = [&](CfgOrigin* origin, CfgRuleRec* record, uint32_t index) {
        i = index;
        return get(origin, record, index);
    };
    return LoadRules(ParserRows<CfgRuleRec>{count(), getRow}, [&](const CfgOrigin& origin, const CfgRuleRec& record) -> CFWCfgItem* {
        // The cast needs Rule to be the type that the section's own CreateItem makes; keep the two
        // in step when adding a rule set.
        auto* rule = static_cast<Rule*>(LoadRuleBases(origin, record));
        if (!rule)
            return nullptr;
        fill(*rule, record);
        const uint32_t actions = actionCount(i);
        for (uint32_t j = 0; j < actions; ++j) {
            CfgOrigin actionOrigin{};
            std::memset(actionRecord.get(), 0, sizeof(CfgRuleActionRec));
            // An unreadable row costs only itself: the warning counts from 1, so j = 0 is reported
            // as "action row 1", and the loop goes on with the next row. The rule's line is marked
            // since the failed read gives no dependable line of its own.
            if (!getAction(&actionOrigin, actionRecord.get(), i, j)) {
                CString reason;
                reason.Format("action row %lu could not be read; it is left out.", static_cast<unsigned long>(j + 1));
                AddCfgItemMessage(CFGMSG_WARNING, rule, reason);
                document->AddUnconvertedLine(static_cast<uint32_t>(origin.line));
                continue;
            }
            if (!add(*rule, *actionRecord))
                document->AddUnconvertedLine(static_cast<uint32_t>(actionOrigin.line ? actionOrigin.line : origin.line));
        }
        return rule;
    });
}

// ---- IDP rules ----

const char* CFWCfgIDPRule::GetSeverityName(uint32_t mask)
{
    switch (mask) {
    case 1:
        return "Scan";
    case 2:
        return "Notice";
    case 4:
        return "Attack";
    case 8:
        return "Virus";
    case 15:
        return "All";
    default:
        return "???";
    }
}

CString CFWCfgIDPRule::GetCfgText() const
{
    // Only departures from the defaults are written: inspection is off and evasion protection is
    // on in a new rule, so a default rule has no flags here.
    CString flags;
    if (m_alwaysInspect)
        flags += "ALWAYSINSPECT ";
    if (!m_insertionEvasion)
        flags += "DISABLEINSERTIONEVASION ";
    CString text = FilterRowText(*this, flags);
    for (const auto& action : m_actions) {
        text += kActionRowStart + GetIdsActionName(action->action) + " SIGS { " + action->signatures + " } ";
        // Action 0 (Ignore) carries nothing but its signatures; AppendXml skips the log and
        // blacklist options for it too.
        if (action->action != 0)
            text += CString("SEVERITY ") + GetSeverityName(action->severity) + " " + LogBlacklistText(*action);
        text += "\r\n";
    }
    return text;
}

// The whole element is built in a local string and added to out at the end. The position counts
// actions from 1 for the error message.
void CFWCfgIDPRule::AppendXml(CString& out, int)
{
    CString xml = RuleElementStart(*this, "IDPRule", m_insertionEvasion ? "True" : "False");
    int position = 0;
    for (const auto& action : m_actions) {
        ++position;
        xml += "    <IDPRuleAction ";
        AppendXmlAttr(xml, "Action", GetIdsActionName(action->action));
        AppendXmlAttr(xml, "Signatures", action->signatures);
        // The limit itself is still accepted: 4096 characters pass, 4097 file the error.
        if (action->signatures.GetLength() > kMaxSignatures) {
            // Written all the same, so that the validation shows the action it disables.
            CString reason;
            reason.Format("the signatures of action %d are %d characters long; 9.x takes at most %d and disables "
                          "the action.",
                          position, action->signatures.GetLength(), kMaxSignatures);
            AddCfgItemMessage(CFGMSG_ERROR, this, reason);
        }
        if (action->action != 0)
            AppendLogBlacklistXml(xml, *action, this);
        // Actions have no state of their own, so each child element takes the rule's.
        AppendXmlEntryState(xml, this);
        xml += "/>\r\n";
    }
    out += xml + RuleElementEnd("IDPRule");
}

CFWCfgIDRulesSect::CFWCfgIDRulesSect(CFWCfg* document) : CFWCfgDetectionRulesSect(document)
{
    SetName("IDRULES");
    SetDescription(Cfg_GetSectionDescription("IDRULES"));
}

CFWCfgItem* CFWCfgIDRulesSect::CreateItem() { return new CFWCfgIDPRule(this); }

bool CFWCfgIDRulesSect::Parse()
{
    // The first lambda runs once per rule, before its actions are read; the second runs once per
    // action row that could be read.
    return ParseRules<CFWCfgIDPRule>(
        Cfg_GetIdRuleCount, Cfg_GetIdRule, Cfg_GetIdRuleActionCount, Cfg_GetIdRuleAction,
        [](CFWCfgIDPRule& rule, const CfgRuleRec& record) {
            rule.SetAlwaysInspect(record.alwaysInspect != 0);
            rule.SetInsertionEvasion(record.evasionProtection != 0);
        },
        [](CFWCfgIDPRule& rule, const CfgRuleActionRec& record) {
            CFWCfgIDPAction action;
            action.LoadFromRecord(record);
            action.severity = record.severity;
            action.signatures = FieldText(record.signatures);
            // AddAction stores a copy, so the local may go. It comes before the mask test so that
            // the model keeps the action even when its line is marked.
            rule.AddAction(action);
            // The 8.x row of another mask reads "SEVERITY ???", which the parser refuses.
            return std::strcmp(CFWCfgIDPRule::GetSeverityName(record.severity), "???") != 0;
        });
}

// ---- threshold rules ----

CString CFWCfgThresholdRule::GetCfgText() const
{
    // A rate limit of 200 per source address reads "CONNS { RATE 200 PER SRCIP }"; a mode other
    // than 0 or 1 gets no keyword before the number. Unlike IDP rows, the log and blacklist blocks
    // do not depend on the action value.
    CString text = FilterRowText(*this, "");
    for (const auto& action : m_actions) {
        text += kActionRowStart + GetIdsActionName(action->action) + " CONNS { ";
        if (action->mode == 1)
            text += "COUNT ";
        else if (action->mode == 0)
            text += "RATE ";
        text.AppendFormat("%lu PER ", static_cast<unsigned long>(action->threshold));
        text += action->perFilter ? "FILTER" : "SRCIP";
        text += " } " + LogBlacklistText(*action) + "\r\n";
    }
    return text;
}

void CFWCfgThresholdRule::AppendXml(CString& out, int)
{
    CString xml = RuleElementStart(*this, "ThresholdRule", nullptr);
    for (const auto& action : m_actions) {
        xml += "    <ThresholdAction ";
        AppendXmlAttr(xml, "Action", GetIdsActionName(action->action));
        // With another mode the element is still written, without a ThresholdUnit, and an error is
        // filed on the rule.
        if (action->mode == 0)
            AppendXmlAttr(xml, "ThresholdUnit", "ConnsSec");
        else if (action->mode == 1)
            AppendXmlAttr(xml, "ThresholdUnit", "Conns");
        else
            AddCfgItemMessage(CFGMSG_ERROR, this, "Not handled");
        AppendXmlAttr(xml, "GroupBy", action->perFilter ? "Filter" : "SourceIP");
        AppendXmlLimitAttr(xml, "Threshold", action->threshold, this);
        AppendLogBlacklistXml(xml, *action, this);
        AppendXmlEntryState(xml, this);
        xml += "/>\r\n";
    }
    out += xml + RuleElementEnd("ThresholdRule");
}

CFWCfgThreshRulesSect::CFWCfgThreshRulesSect(CFWCfg* document) : CFWCfgDetectionRulesSect(document)
{
    SetName("THRESHRULES");
    SetDescription(Cfg_GetSectionDescription("THRESHRULES"));
}

CFWCfgItem* CFWCfgThreshRulesSect::CreateItem() { return new CFWCfgThresholdRule(this); }

bool CFWCfgThreshRulesSect::Parse()
{
    // The fill lambda is empty because a threshold rule adds no fields beyond the rule bases and
    // its actions.
    return ParseRules<CFWCfgThresholdRule>(
        Cfg_GetThreshRuleCount, Cfg_GetThreshRule, Cfg_GetThreshRuleActionCount, Cfg_GetThreshRuleAction,
        [](CFWCfgThresholdRule&, const CfgRuleRec&) {},
        [](CFWCfgThresholdRule& rule, const CfgRuleActionRec& record) {
            CFWCfgThresholdAction action;
            action.LoadFromRecord(record);
            action.mode = record.limitKind;
            action.perFilter = record.limitFilter != 0;
            action.threshold = record.limitValue;
            rule.AddAction(action);
            // Another mode writes a CONNS block the parser refuses.
            return record.limitKind == 0 || record.limitKind == 1;
        });
}
