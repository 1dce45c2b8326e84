/*
 * Loads the rules that send matching traffic through pipe chains and writes them as text and XML.
 * Parse fills each rule through the loaders of its base classes, then compares what the row named
 * with what the rule now holds, and notes every gap in the rule's lost parts for AppendXml to
 * report. A row whose action is not "pipe" makes no rule; it waits in m_notPipes until GetFooter
 * warns about it.
 */
#include "cfgmodel/rules/CFWCfgPipeRule.h"

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgparser/CfgAccessors.h"

namespace {

const char kDescription[] =
    "################### PIPERULES - Rule set for traffic shaping (pipes)\r\n"
    "#Syntax:\r\n"
    "#  NAME <name> PIPE {...}   (... and then exactly as RULES)\r\n"
    "#\r\n"
    "# The arguments in the \"PIPE\" subsection are the same as in the standard\r\n"
    "# ruleset.  See the description of the RULES config section.\r\n"
    "#\r\n"
    "# Note that pipes specified in the regular ruleset take precedence over pipes\r\n"
    "# specified in this ruleset; if pipe settings are found in the triggering RULES\r\n"
    "# rule, the PIPERULES ruleset will not be examined at all.\r\n"
    "#\r\n";

// Null gives an empty string, so callers can test for a missing field with IsEmpty alone.
CString Trimmed(const char* text)
{
    CString value(text ? text : "");
    value.Trim();
    return value;
}


}  // namespace

// When the base check fails, its error text stays for the caller. When it passes, the text is
// cleared, so a rule that passes carries none.
bool CFWCfgPipeRule::Validate()
{
    if (!CFWCfgServiceRule::Validate())
        return false;
    SetErrorText(CString());
    return true;
}

// The pipe part must come before the filter and service, as the section's syntax text lays down.
CString CFWCfgPipeRule::GetCfgText() const
{
    CString line;
    if (!m_name.IsEmpty())
        line = "NAME " + m_name + " ";
    line += GetPipeText(true);
    return line + GetScheduleFilterAndServiceText();
}

void CFWCfgPipeRule::AppendXml(CString& out, int)
{
    CFWCfg* document = GetDocument();
    CString service, schedule;
    // Must run before the attributes are written, since it supplies the service and schedule names
    // used below. An empty schedule drops its attribute, while Service is written in any case.
    AddAutoCreatedObjects(service, schedule);
    // The same name goes to the lost-parts report and the Name attribute, so a warning can be
    // matched to its element.
    const CString name = RuleXmlName(this, "PipeRule");
    m_lost.Report(name);
    CString xml = "<PipeRule ";
    AppendXmlAttr(xml, "Name", name);
    if (GetSourceInterface())
        AppendXmlAttr(xml, "SourceInterface", ItemNameOf(GetSourceInterface()));
    // Literal addresses become address objects of their own here (IP rules keep them).
    if (GetSourceNetwork())
        AppendXmlNetObjectAttr(xml, "SourceNetwork", GetSourceNetwork(), false, document, false);
    // A missing destination interface is written as "any", whereas a missing source interface
    // simply leaves its attribute out.
    AppendXmlAttr(xml, "DestinationInterface",
                  GetDestinationInterface() ? ItemNameOf(GetDestinationInterface()) : CString("any"));
    if (GetDestinationNetwork())
        AppendXmlNetObjectAttr(xml, "DestinationNetwork", GetDestinationNetwork(), false, document, false);
    if (!schedule.IsEmpty())
        AppendXmlAttr(xml, "Schedule", schedule);
    AppendXmlAttr(xml, "Service", service);
    xml += GetPipeXml();
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    out += xml + "/>\r\n";
}

// ---- the section ----

CFWCfgPipeRulesSect::CFWCfgPipeRulesSect(CFWCfg* document) : CFWCfgRuleListSectBase(document, nullptr)
{
    SetName("PIPERULES");
    SetDescription(kDescription);
}

// Without a document there is nothing to ask, and the section counts as empty.
bool CFWCfgPipeRulesSect::HasContent()
{
    CFWCfg* document = GetDocument();
    return document && HasUsedObjects(true, document);
}

CFWCfgItem* CFWCfgPipeRulesSect::CreateItem() { return new CFWCfgPipeRule(this); }

bool CFWCfgPipeRulesSect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    // Drops the rows of an earlier parse, which GetFooter would otherwise report again.
    m_notPipes.clear();
    return LoadRules(ParserRows<CfgRuleRec>{Cfg_GetPipeRuleCount(), Cfg_GetPipeRule},
                     [&](const CfgOrigin& origin, const CfgRuleRec& record) -> RowAnswer {
        const int32_t line = origin.line;
        CString action = FieldText(record.action);
        action.Trim();
        // Compared trimmed and without regard to case, so " Pipe " is accepted. An empty action is
        // not a pipe and the row is left out.
        if (action.CompareNoCase("pipe") != 0) {
            m_notPipes.emplace_back(line, action);
            // The line number is cast to unsigned, so zero and negative values are kept out; a
            // line of -1 would turn into a huge number.
            if (line > 0)
                document->AddUnconvertedLine(static_cast<uint32_t>(line));
            return RowAnswer::LeftOut();
        }
        auto* rule = static_cast<CFWCfgPipeRule*>(CreateItem());
        if (!rule)
            return nullptr;
        rule->SetDisabled(origin.disabled);
        rule->LoadFilterFromRecord(record, line);
        const CString destination = Trimmed(record.dstIface);
        // A row without a destination interface means any interface. This has to happen before the
        // checks below, or such a row would be noted as having lost its destination.
        if (destination.IsEmpty())
            rule->SetDestinationInterface(document->FindInterfaceOrGroup("any"));
        ApplyRuleSchedule(rule, &record, line);
        rule->LoadServiceFromRecord(record, line);
        rule->LoadPipesFromRecord(record, line);
        // The loaders left out what the model does not hold; each is named at the XML write.
        CfgLostParts& lostParts = rule->GetLost();
        auto lost = [&](bool missing, const char* what, const CString& text) {
            if (missing)
                lostParts.NoteUnknown(what, text);
        };
        lost(!rule->GetSourceInterface(), "interface", Trimmed(record.srcIface));
        lost(!rule->GetSourceNetwork(), "network", Trimmed(record.srcNet));
        lost(!rule->GetDestinationInterface(), "interface", destination);
        lost(!rule->GetDestinationNetwork(), "network", Trimmed(record.dstNet));
        // A rule can hold its service as a kind without a service object, so the service is lost
        // only when both are absent.
        lost(!rule->GetService() && rule->GetServiceKind() == CFGRULESVC_NONE, "service", FieldText(record.service));
        // A rule with a time specification of its own needs no schedule object, so the missing
        // object is no loss there.
        lost(!rule->UsesOwnTimeSpec() && !rule->GetSchedule(), "schedule", FieldText(record.scheduleName));
        // Checks one chain of the row against what the rule kept. Each name within the limit that
        // the document does not know is noted, then any names beyond the limit as a count, and
        // finally a chain that named pipes but kept none.
        auto chain = [&](const char (*names)[32], int32_t count, const CFWCfgPipeRefList& kept, const char* which) {
            for (int32_t k = 0; k < count && k < CFWCfgPipeChainRule::kMaxChainPipes; ++k) {
                const CString pipe = FieldText(names[k]);
                // The lookup is made in the document at this moment, so the pipes have to be
                // loaded before these rules.
                lost(!document->FindPipe(pipe), "pipe", pipe);
            }
            CString reason;
            // A chain of exactly kMaxChainPipes names is read whole; one more name brings this
            // note.
            if (count > CFWCfgPipeChainRule::kMaxChainPipes) {
                reason.Format("its %s chain names %ld pipes; only the first %d are read", which,
                              static_cast<long>(count), CFWCfgPipeChainRule::kMaxChainPipes);
                lostParts.Note(reason);
            }
            if (count > 0 && kept.GetCount() == 0)
                lostParts.Note(CString("its ") + which + " chain lost every pipe");
        };
        chain(record.fwdChain, record.fwdChainCount, rule->GetForwardChain(), "forward");
        chain(record.retChain, record.retChainCount, rule->GetReturnChain(), "return");
        return rule;
    });
}

// Reports the rows Parse left out, then hands over to the base for the footer itself. The list is
// not emptied, so a later write goes through the same rows again.
CString CFWCfgPipeRulesSect::GetFooter(int flags)
{
    for (const auto& [line, action] : m_notPipes)
        AddCfgMessageOnce(CFGMSG_WARNING, LoadStringFormat(IDS_CFG_PIPERULE_NOT_PIPE, static_cast<long>(line),
                                                           static_cast<const char*>(action)));
    return CFWCfgRuleListSectBase::GetFooter(flags);
}
