/*
 * Loads multicast rules from parser rows, checks them, and writes each one as an 8.x configuration
 * line or a 9.x XML element. The section's Parse creates a rule per row and hands the row to
 * LoadFromRecord, which turns names into references through the document. Names that resolve
 * nowhere are collected in m_lost and come out when AppendXml runs. Validate lets the filter rule
 * base check first and adds the multicast rules on top. A rule needs its document for loading,
 * while the setters also work one by one.
 */
#include "cfgmodel/rules/CFWCfgIGMPRule.h"

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/core/CfgRefChecks.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/interfaces/CFWCfgIfaceGroup.h"
#include "cfgmodel/helpers/CfgKeywordTable.h"
#include "cfgmodel/logs/CfgLogSeverity.h"
#include "cfgparser/CfgAccessors.h"

namespace {

// One table serves both directions: words are looked up in it on input, and values are turned into
// words and descriptions on output. It is also the range check of SetAction, so an action missing
// here cannot be set through it: SetAction(3) finds no row and changes nothing.
constexpr CfgKeywordRow<UINT> kActions[] = {
    {CFGIGMP_SNOOP, "Snoop", IDS_CFG_IGMP_SNOOP},
    {CFGIGMP_PROXY, "Proxy", IDS_CFG_IGMP_PROXY},
    {CFGIGMP_DROP, "Drop", IDS_CFG_IGMP_DROP},
};


// An address's display text, or "0.0.0.0/0" (every address) without one.
CString AddressOrAll(const CFWCfgNetObject* object)
{
    // Both writers use this text for a missing group or source, so the two outputs agree.
    return object ? object->GetDisplayText() : CString("0.0.0.0/0");
}

}  // namespace

// The references get their owner before anything is assigned. The two destination defaults need a
// lookup in the document, so without one they are not set here.
CFWCfgIGMPRule::CFWCfgIGMPRule(CFWCfgSect* section) : CFWCfgFilterRule(section)
{
    m_relayInterface.SetOwner(this);
    m_group.SetOwner(this);
    m_source.SetOwner(this);
    m_logReceiver.SetOwner(this);
    m_newGroup.SetOwner(this);
    m_newSource.SetOwner(this);
    if (CFWCfg* document = GetDocument()) {
        SetDestinationInterface(document->FindInterface("core"));
        SetDestinationNetwork(document->ResolveAddress("0.0.0.0"));
    }
}

CFWCfgIGMPRule::~CFWCfgIGMPRule() = default;

void CFWCfgIGMPRule::SetType(int32_t type)
{
    if (type & 3)
        SetDword(m_type, type);
}

void CFWCfgIGMPRule::SetActionByName(const char* word)
{
    CString text(word ? word : "");
    text.Trim();
    const auto* row = FindKeywordRow(kActions, std::string_view(text));
    // The fallback hides that a word was unknown. LoadFromRecord therefore compares the word with
    // GetActionKeyword afterwards to find out.
    SetDword(m_action, row ? row->value : CFGIGMP_SNOOP);
}

void CFWCfgIGMPRule::SetAction(int32_t action)
{
    if (FindKeywordRow(kActions, action))
        SetDword(m_action, action);
}

const char* CFWCfgIGMPRule::GetTypeKeyword() const
{
    return m_type == CFGIGMP_REPORT ? "Report" : m_type == CFGIGMP_QUERY ? "Query" : "???";
}

const char* CFWCfgIGMPRule::GetActionKeyword() const
{
    return KeywordOf(kActions, m_action);
}

CString CFWCfgIGMPRule::GetActionDescription() const
{
    const auto* action = FindKeywordRow(kActions, m_action);
    return action ? LoadStringFormat(action->description) : CString("???");
}

CString CFWCfgIGMPRule::GetDescription(int flags) const
{
    if (flags == 0)
        return GetActionKeyword();
    if (flags == 1)
        return GetActionDescription();
    return CString();
}

void CFWCfgIGMPRule::SetTranslateGroup(uint32_t on, CFWCfgObject* address, uint32_t allToOne)
{
    // The flags are reduced to 0 or 1. The address is stored even when translation is off:
    // Validate still checks it then, but neither writer puts it out.
    SetDword(m_translateGroup, on != 0);
    m_newGroup.SetTarget(address);
    SetDword(m_groupAllToOne, allToOne != 0);
}

void CFWCfgIGMPRule::SetTranslateSource(uint32_t on, CFWCfgObject* address, uint32_t allToOne)
{
    SetDword(m_translateSource, on != 0);
    m_newSource.SetTarget(address);
    SetDword(m_sourceAllToOne, allToOne != 0);
}

void CFWCfgIGMPRule::SetLogReceiverByName(const char* name)
{
    CString text(name ? name : "");
    text.Trim();
    // Without a document a real name cannot be looked up, so the holder keeps what it had. The
    // words that empty it need no lookup and work in either case.
    if (GetDocument() || text.IsEmpty() || CFWCfgRef::IsNoneName(text))
        m_logReceiver.SetTargetByName(text);
}

CString CFWCfgIGMPRule::GetLogReceiverName() const { return ItemNameOf(m_logReceiver.CFWCfgRef::GetTarget()); }

void CFWCfgIGMPRule::SetLogSeverityName(const char* name)
{
    CString text(name ? name : "");
    text.Trim();
    SetLogSeverity(GetCfgLogSeverity(text));
}

CString CFWCfgIGMPRule::GetLogSeverityText() const
{
    return GetCfgLogSeverityText(m_logSeverity);
}

// Fills the rule from one parser row, field by field. A name that cannot be resolved does not stop
// the load: it is noted in m_lost and the remaining fields are still read. Without a document
// nothing is changed at all.
void CFWCfgIGMPRule::LoadFromRecord(const CfgRuleRec& record, int32_t line)
{
    CFWCfg* document = GetDocument();
    if (!document)
        return;
    auto marked = [&]() {
        // A row without a real line number has nothing to mark, and a negative one would become a
        // huge number in the unsigned cast.
        if (line > 0)
            document->AddUnconvertedLine(static_cast<uint32_t>(line));
    };
    // A null field becomes an empty string here, so missing and blank fields take the same path
    // below.
    auto text = [](const char* value) {
        CString trimmed(value ? value : "");
        trimmed.Trim();
        return trimmed;
    };
    SetName(FieldText(record.name));
    SetType(record.igmp.type);
    const CString action = text(FieldText(record.action));
    SetActionByName(action);
    // Tells whether SetActionByName had to fall back. "DROP" is stored as Drop and compares equal
    // without case; "forward" is stored as Snoop and differs, so it is noted. An empty action
    // differs from "Snoop" too and is noted the same way.
    if (action.CompareNoCase(GetActionKeyword()) != 0) {
        // An action the parser did not know: the rule snoops, which may not be what it meant.
        m_lost.Note("action " + action + " is not known; written as Snoop");
        marked();
    }
    // Interfaces: an empty destination or relay is "any".
    const CString source = text(record.srcIface);
    // The line number goes along with the name in these lookups. Only the action and the
    // translated addresses, which are handled without it, call marked() themselves.
    if (!m_sourceInterface.SetTargetByName(source, line))
        m_lost.NoteUnknown("interface", source);
    CString destination = text(record.dstIface);
    if (destination.IsEmpty())
        destination = "any";
    if (!m_destinationInterface.SetTargetByName(destination, line))
        m_lost.NoteUnknown("interface", destination);
    // These four fields are treated alike, so each holder is paired with its raw text. The order
    // of the pairs is the order of the notes.
    const std::pair<CFWCfgNetObjectRef*, const char*> networks[] = {
        {&m_sourceNetwork, record.srcNet}, {&m_destinationNetwork, record.dstNet},
        {&m_group, record.igmp.groups}, {&m_source, record.igmp.sources}};
    for (const auto& [holder, value] : networks) {
        if (!holder->SetTargetByName(text(value), line))
            m_lost.NoteUnknown("network", text(value));
    }
    // LoadRuleLog fills the receiver and adds its own notes to m_lost; what it returns is the
    // severity.
    SetLogSeverity(LoadRuleLog(m_logReceiver, record.logOptions, line, m_lost));
    CString relay = text(record.igmp.relayIface);
    if (relay.IsEmpty())
        relay = "any";
    if (!m_relayInterface.SetTargetByName(relay, line))
        m_lost.NoteUnknown("relay interface", relay);
    // The translated group or source address; one that resolves nowhere is noted.
    auto translation = [&](int32_t on, const char (&address)[32], const char* what) {
        const CString value = text(FieldText(address));
        CFWCfgItem* found = value.IsEmpty() ? nullptr : document->ResolveAddress(value);
        // An unknown address matters only when translation is on; with it off the text is dropped
        // without a note. With it on, the rule keeps a null address, so both writers leave the
        // translation out and the note is what remains of it.
        if (on && !found && !value.IsEmpty()) {
            m_lost.NoteUnknown(what, value);
            marked();
        }
        return found;
    };
    SetTranslateGroup(record.igmp.groupTranslation, translation(record.igmp.groupTranslation, record.igmp.groupAddress,
                                                                "group address"),
                      record.igmp.groupAllToOne);
    SetTranslateSource(record.igmp.sourceTranslation,
                       translation(record.igmp.sourceTranslation, record.igmp.sourceAddress, "source address"),
                       record.igmp.sourceAllToOne);
    SetFilter(record.igmp.filter);
}

bool CFWCfgIGMPRule::Validate()
{
    // The base check runs first and ends the method when it fails. The error text is cleared only
    // after that, so whatever the base reported is kept.
    if (!CFWCfgFilterRule::Validate())
        return false;
    SetErrorText(CString());
    // The entry kept for a relay text that binds to nothing is no relay.
    CFWCfgItem* relay = IsUnboundIfaceText(GetRelayInterface()) ? nullptr : GetRelayInterface();
    // A rule of any type but Query may not relay to an interface group. Having no relay passes
    // here, because the cast of a null pointer gives null.
    if (m_type != CFGIGMP_QUERY && dynamic_cast<CFWCfgIfaceGroup*>(relay)) {
        SetErrorText(LoadStringFormat(IDS_CFG_IGMP_REPORT_GROUP));
        return false;
    }
    // The opposite case: a query may use a group as its relay but cannot do without a relay.
    if (m_type == CFGIGMP_QUERY && !relay) {
        SetErrorText(LoadStringFormat(IDS_CFG_IGMP_NO_OUTPUT_IFACE));
        return false;
    }
    CString error;
    // Role, flags and object of each address to check, in the order in which errors are reported;
    // the first failure ends the check. A translated address is optional only while its
    // translation is off, but CFGREF_SINGLE_HOST is passed either way, so a leftover address is
    // still held to it.
    const struct {
        const CFWCfgNetObject* object;
        UINT role;
        int flags;
    } checks[] = {
        {GetMulticastGroup(), IDS_CFG_IGMP_GROUP_NET, 0},
        {GetMulticastSource(), IDS_CFG_IGMP_SOURCE_NET, CFGREF_USER_AUTH_OK},
        {m_newGroup.GetTarget(), IDS_CFG_IGMP_GROUP_SAT,
         CFGREF_SINGLE_HOST | CFGREF_USER_AUTH_OK | (m_translateGroup ? 0 : CFGREF_OPTIONAL)},
        {m_newSource.GetTarget(), IDS_CFG_IGMP_SOURCE_SAT,
         CFGREF_SINGLE_HOST | CFGREF_USER_AUTH_OK | (m_translateSource ? 0 : CFGREF_OPTIONAL)},
    };
    for (const auto& check : checks) {
        if (!ValidateObjectRef(check.object, check.role, IDS_CFG_RULE, error, check.flags)) {
            SetErrorText(error);
            return false;
        }
    }
    return true;
}

CString CFWCfgIGMPRule::GetCfgText() const
{
    CString line;
    if (!m_name.IsEmpty())
        line = "NAME " + m_name + " ";
    line += RuleLogText(m_logReceiver, m_logSeverity);
    line += CString(GetTypeKeyword()) + " " + GetActionKeyword() + " ";
    if (GetSourceInterface())
        line += ItemNameOf(GetSourceInterface()) + " ";
    if (GetSourceNetwork())
        line += GetSourceNetwork()->GetDisplayText() + " ";
    // A missing destination interface still has to fill its place, or the following words would
    // move up by one.
    line += (GetDestinationInterface() ? ItemNameOf(GetDestinationInterface()) : CString("any")) + " ";
    if (GetDestinationNetwork())
        line += GetDestinationNetwork()->GetDisplayText() + " ";
    line += AddressOrAll(GetMulticastGroup()) + " " + AddressOrAll(GetMulticastSource()) + " ";
    // Both the flag and an address are needed, since the block is always followed by the new
    // address. The cast gives the variadic call a plain character pointer; the temporary string
    // behind it lives until the call is done.
    if (m_translateGroup && m_newGroup.GetTarget())
        line.AppendFormat("SETMGROUP { SATMETHOD %s } %s ", m_groupAllToOne ? "ALLTOONE" : "TRANSPOSE",
                          static_cast<const char*>(m_newGroup.GetTarget()->GetDisplayText(true)));
    if (m_translateSource && m_newSource.GetTarget())
        line.AppendFormat("SETMSRC { SATMETHOD %s } %s ", m_sourceAllToOne ? "ALLTOONE" : "TRANSPOSE",
                          static_cast<const char*>(m_newSource.GetTarget()->GetDisplayText(true)));
    // The parser reads no relay on a Drop row: the word there would take FILTER's place.
    if (m_action != CFGIGMP_DROP)
        line += GetRelayInterface() ? ItemNameOf(GetRelayInterface()) + " " : CString("any ");
    if (m_filter)
        line += "FILTER ";
    return line + "\r\n";
}

void CFWCfgIGMPRule::AppendXml(CString& out, int)
{
    CFWCfg* document = GetDocument();
    const CString name = RuleXmlName(this, "IGMPRule");
    // The notes are reported under the same name the element gets, so a message can be matched to
    // its rule. This happens on each call, not once per load.
    m_lost.Report(name);
    CString xml = "<IGMPRule ";
    AppendXmlAttr(xml, "Name", name);
    AppendXmlAttr(xml, "Type", GetTypeKeyword());
    AppendXmlAttr(xml, "Action", GetActionKeyword());
    if (GetSourceInterface())
        AppendXmlAttr(xml, "SourceInterface", ItemNameOf(GetSourceInterface()));
    if (GetSourceNetwork())
        AppendXmlNetObjectAttr(xml, "SourceNetwork", GetSourceNetwork(), false, document, true);
    AppendXmlAttr(xml, "DestinationInterface",
                  GetDestinationInterface() ? ItemNameOf(GetDestinationInterface()) : CString("any"));
    AppendRuleLogXml(xml, m_logReceiver, m_logSeverity);
    // Group and source are written in either case, with the full range standing in for a missing
    // one, as in GetCfgText.
    for (const auto& [attribute, object] : {std::pair{"MulticastGroup", GetMulticastGroup()},
                                            std::pair{"MulticastSource", GetMulticastSource()}}) {
        if (object)
            AppendXmlNetObjectAttr(xml, attribute, object, false, document, true);
        else
            AppendXmlAttr(xml, attribute, "0.0.0.0/0");
    }
    // Unlike the configuration line, the XML names the relay on a Drop rule too, and leaves the
    // attribute out when there is none instead of writing "any".
    if (GetRelayInterface())
        AppendXmlAttr(xml, "RelayInterface", ItemNameOf(GetRelayInterface()));
    // The attributes of a translation appear together or not at all. GrpAllToOne "True"
    // corresponds to SATMETHOD ALLTOONE in the configuration line, "False" to TRANSPOSE.
    if (m_translateGroup && m_newGroup.GetTarget()) {
        AppendXmlAttr(xml, "TranslateMGroup", "True");
        AppendXmlAttr(xml, "GrpAllToOne", m_groupAllToOne ? "True" : "False");
        AppendXmlNetObjectAttr(xml, "NewGrpIP", m_newGroup.GetTarget(), true, document, true);
    }
    if (m_translateSource && m_newSource.GetTarget()) {
        AppendXmlAttr(xml, "TranslateMSource", "True");
        AppendXmlAttr(xml, "SrcAllToOne", m_sourceAllToOne ? "True" : "False");
        AppendXmlNetObjectAttr(xml, "NewSrcIP", m_newSource.GetTarget(), true, document, true);
    }
    AppendXmlAttr(xml, "Filter", m_filter ? "True" : "False");
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    out += xml + "/>\r\n";
}

// ---- the section ----

CFWCfgIGMPRulesSect::CFWCfgIGMPRulesSect(CFWCfg* document) : CFWCfgRuleListSectBase(document, nullptr)
{
    SetName("IGMPRULES");
    SetDescription(Cfg_GetSectionDescription("IGMPRULES"));
}

bool CFWCfgIGMPRulesSect::HasContent()
{
    CFWCfg* document = GetDocument();
    // The document is needed as an argument for the search, so a section without one counts as
    // empty.
    return document && HasUsedObjects(true, document);
}

CFWCfgItem* CFWCfgIGMPRulesSect::CreateItem() { return new CFWCfgIGMPRule(this); }

bool CFWCfgIGMPRulesSect::Parse()
{
    if (!GetDocument())
        return false;
    // LoadRules walks the rows and calls back for each. The callback only creates and fills the
    // rule; the line number from the origin goes into LoadFromRecord so that problems can be
    // marked there.
    return LoadRules(ParserRows<CfgRuleRec>{Cfg_GetIgmpRuleCount(), Cfg_GetIgmpRule},
                     [&](const CfgOrigin& origin, const CfgRuleRec& record) -> CFWCfgItem* {
        auto* rule = static_cast<CFWCfgIGMPRule*>(CreateItem());
        if (!rule)
            return nullptr;
        rule->SetDisabled(origin.disabled);
        rule->LoadFromRecord(record, origin.line);
        return rule;
    });
}
