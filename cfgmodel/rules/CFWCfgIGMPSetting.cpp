/*
 * Holds the IGMP options of single interfaces, checks them, and writes them as an 8.x row or a 9.x
 * XML element. A new entry starts with the numbers of the document's global settings, or with
 * fixed defaults where those are not found; Parse then overwrites them from the parser's record.
 * The table kNumbers ties it together: its index selects the default, range, message label and
 * output names of a value. Validate asks the global settings again for the ranges, so the result
 * depends on their state at that moment.
 */
#include "cfgmodel/rules/CFWCfgIGMPSetting.h"

#include <string>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgSettingValue.h"
#include "cfgmodel/core/CFWCfgSettingsSect.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/interfaces/CFWCfgIfaceGroup.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/interfaces/CFWCfgIfaceGroup.h"
#include "cfgparser/CfgAccessors.h"

namespace {

// Per number: the global setting that gives its default and range, the fixed default and
// range without it, the label of its message, its 8.x keyword and its 9.x attribute. The
// gateway schema names the attributes of IGMPSetting after the global settings; it has no
// property by the short names (MaxRequestsPerSecond, ...), so those were dropped on load.
struct NumberRow {
    // Looked up in SETTINGS. When it is found there as a number, the default and limits of this
    // row are not used.
    const char* setting;
    uint32_t fixedDefault;
    uint32_t minimum;
    uint32_t maximum;
    UINT label;
    // Written as it stands into the 8.x row, while the attribute below goes into the XML.
    const char* keyword;
    const char* attribute;
};

// The index is CFWCfgIGMPSetting::Number, so the rows must keep the order of that enumeration and
// of the array in Parse. The order of output is set separately in the two writers. The strings are
// looked up and written letter for letter, the spelling "Unsolicated" included.
constexpr NumberRow kNumbers[CFWCfgIGMPSetting::kNumberCount] = {
    {"IGMPMaxReqsIf", 100, 1, 10000, IDS_CFG_IGMP_MAX_REQUESTS, "MAXREQUESTSPERSECOND", "IGMPMaxReqsIf"},
    {"IGMPRobustnessVariable", 2, 1, 7, IDS_CFG_IGMP_ROBUSTNESS, "ROBUSTNESSVARIABLE", "IGMPRobustnessVariable"},
    {"IGMPQueryInterval", 125000, 1000, 3600000, IDS_CFG_IGMP_QUERY_INTERVAL, "QUERYINTERVAL", "IGMPQueryInterval"},
    {"IGMPQueryResponseInterval", 10000, 1000, 3174400, IDS_CFG_IGMP_QUERY_RESPONSE, "QUERYRESPONSEINTERVAL",
     "IGMPQueryResponseInterval"},
    {"IGMPStartupQueryInterval", 30000, 1000, 1000000, IDS_CFG_IGMP_STARTUP_INTERVAL, "STARTUPQUERYINT",
     "IGMPStartupQueryInterval"},
    {"IGMPStartupQueryCount", 2, 1, 10, IDS_CFG_IGMP_STARTUP_COUNT, "STARTUPQUERYCOUNT", "IGMPStartupQueryCount"},
    {"IGMPLastMemberQueryInterval", 10000, 1000, 3174400, IDS_CFG_IGMP_LAST_MEMBER, "LASTMEMBERQUERYINTERVAL",
     "IGMPLastMemberQueryInterval"},
    {"IGMPUnsolicatedReportInterval", 1000, 500, 10000, IDS_CFG_IGMP_UNSOLICITED, "UNSOLICATEDREPORTINT",
     "IGMPUnsolicatedReportInterval"},
};

// The global setting's number, looked up in every group of the document's SETTINGS.
const CFWCfgNumberValue* GlobalNumber(const CFWCfgItem* entry, const char* name)
{
    // Each step gives null when the one before it did, and the last cast also gives null for a
    // setting that is not a number. Callers need only one test before falling back to the table.
    CFWCfg* document = entry->GetDocument();
    CFWCfgSect* settings = document ? document->FindSection("SETTINGS") : nullptr;
    auto* setting = settings ? dynamic_cast<CFWCfgSetting*>(settings->FindInSubSects(name, false)) : nullptr;
    return setting ? dynamic_cast<const CFWCfgNumberValue*>(setting->GetValue()) : nullptr;
}

// REACTTOOWNQUERIES of the document's SETTINGS (its default, no, without it).
uint32_t GlobalReactToOwnQueries(const CFWCfgItem* entry)
{
    CFWCfg* document = entry->GetDocument();
    CFWCfgSect* settings = document ? document->FindSection("SETTINGS") : nullptr;
    auto* setting = settings ? dynamic_cast<CFWCfgSetting*>(settings->FindInSubSects("IGMPReactToOwnQueries", false)) : nullptr;
    auto* value = setting ? dynamic_cast<const CFWCfgYesNoValue*>(setting->GetValue()) : nullptr;
    // Only a setting that is found and says yes gives 1. A missing document, section or setting,
    // or a value of another kind, counts as no.
    return value && value->GetValue() ? 1 : 0;
}

// Puts the value's label and a colon before the shared range text, so a single string resource
// serves the versions and all the numbers.
CString OutOfRange(UINT label, uint32_t minimum, uint32_t maximum)
{
    return LoadStringFormat(label) + ": " +
           LoadStringFormat(IDS_CFG_INTEGER_BETWEEN, static_cast<unsigned>(minimum), static_cast<unsigned>(maximum));
}

}  // namespace

// The defaults are copied once, at creation: a later change of the global setting does not reach
// an existing entry. Without a global IGMPQueryInterval, for example, the entry starts with
// 125000.
CFWCfgIGMPSetting::CFWCfgIGMPSetting(CFWCfgSect* section) : CFWCfgItem(section), m_iface(this)
{
    for (int i = 0; i < kNumberCount; ++i) {
        const CFWCfgNumberValue* global = GlobalNumber(this, kNumbers[i].setting);
        m_numbers[i] = global ? static_cast<uint32_t>(global->GetValue()) : kNumbers[i].fixedDefault;
    }
}

CFWCfgIGMPSetting::~CFWCfgIGMPSetting() = default;

// Limits come as a pair from one source, either both from the global setting or both from the
// table. They are read afresh on each call, unlike the defaults. The index is not checked, so it
// must be below kNumberCount.
void CFWCfgIGMPSetting::GetRange(Number which, uint32_t& minimum, uint32_t& maximum) const
{
    if (const CFWCfgNumberValue* global = GlobalNumber(this, kNumbers[which].setting)) {
        minimum = static_cast<uint32_t>(global->GetMinimum());
        maximum = static_cast<uint32_t>(global->GetMaximum());
    } else {
        minimum = kNumbers[which].minimum;
        maximum = kNumbers[which].maximum;
    }
}

// Checks the interface, then duplicates, the two versions and the numbers. The first problem sets
// the error text and ends the check, so later ones show up only after it is solved.
bool CFWCfgIGMPSetting::Validate()
{
    SetErrorText(CString());
    // The entry kept for a text that binds to nothing is no interface.
    CFWCfgItem* iface = IsUnboundIfaceText(GetIface()) ? nullptr : GetIface();
    if (!iface) {
        SetErrorText(LoadStringFormat(IDS_CFG_NO_LOOP_TARGET, static_cast<const char*>(LoadStringFormat(IDS_CFG_IGMP_SETTING))));
        return false;
    }
    CFWCfgSect* section = GetSection();
    // Looks only at entries before this one, so of two entries for the same interface just the
    // later is refused. With entries 0 and 2 on one interface, entry 0 meets itself at once and
    // stops, while entry 2 finds entry 0. An entry outside a section has nothing to compare with.
    for (int i = 0; section && i < section->GetItemCount(); ++i) {
        CFWCfgItem* other = section->GetItem(i);
        if (other == this)
            break;
        auto* earlier = dynamic_cast<CFWCfgIGMPSetting*>(other);
        // Interfaces are compared as objects, not by name. The pointer is known to be set here, so
        // an earlier entry without an interface cannot match.
        if (earlier && earlier->GetIface() == iface) {
            SetErrorText(LoadStringFormat(IDS_CFG_IGMP_IFACE_TWICE, static_cast<const char*>(iface->GetName())));
            return false;
        }
    }
    // Both versions are written as "IGMPv" plus the number, so a value outside 1 to 3 would give a
    // name the schema does not know.
    if (m_lowestVersion < 1 || m_lowestVersion > 3) {
        SetErrorText(OutOfRange(IDS_CFG_IGMP_LOWEST_VERSION, 1, 3));
        return false;
    }
    if (m_routerVersion < 1 || m_routerVersion > 3) {
        SetErrorText(OutOfRange(IDS_CFG_IGMP_ROUTER_VERSION, 1, 3));
        return false;
    }
    for (int i = 0; i < kNumberCount; ++i) {
        uint32_t minimum = 0;
        uint32_t maximum = 0;
        GetRange(static_cast<Number>(i), minimum, maximum);
        // Both limits are allowed values. With the table's range for IGMPRobustnessVariable, 7
        // passes and 8 is refused with a message naming 1 and 7.
        if (m_numbers[i] < minimum || m_numbers[i] > maximum) {
            SetErrorText(OutOfRange(kNumbers[i].label, minimum, maximum));
            return false;
        }
    }
    return true;
}

CString CFWCfgIGMPSetting::GetMessageLabel() const
{
    CString label = LoadStringFormat(IDS_CFG_IGMP_SETTING);
    // The entry kept for an unbound text is not filtered out here as it is in Validate, so a
    // message about such an entry can still show which interface was meant.
    if (GetIface())
        label += " " + IfaceTextOf(GetIface());
    return label;
}

// Writes the interface name followed by one OPTIONS block, for example "lan OPTIONS {
// MAXREQUESTSPERSECOND 100 " and so on. Without an interface name the row starts with OPTIONS.
CString CFWCfgIGMPSetting::GetCfgText() const
{
    const CString iface = GetIface() ? GetIface()->GetName() : CString();
    CString line;
    if (!iface.IsEmpty())
        line = iface + " ";
    // Every value, defaults included; unsigned as the parser reads them.
    auto number = [&](Number which) {
        // The cast makes the argument match %lu on platforms where a 32-bit unsigned integer is
        // not an unsigned long.
        line.AppendFormat("%s %lu ", kNumbers[which].keyword, static_cast<unsigned long>(m_numbers[which]));
    };
    line += "OPTIONS { ";
    number(kMaxRequestsPerSecond);
    line.AppendFormat("LOWESTCOMPATIBLEVERSION IGMPv%lu ", static_cast<unsigned long>(m_lowestVersion));
    line.AppendFormat("ROUTERVERSION IGMPv%lu ", static_cast<unsigned long>(m_routerVersion));
    number(kRobustnessVariable);
    number(kQueryInterval);
    number(kQueryResponseInterval);
    // The last member interval comes before the startup values here, although it follows them in
    // kNumbers. Since the index picks the keyword and the value together, the pairs stay right in
    // any order.
    number(kLastMemberQueryInterval);
    number(kStartupQueryInterval);
    number(kStartupQueryCount);
    number(kUnsolicitedReportInterval);
    line += m_reactToOwnQueries ? "REACTTOOWNQUERIES TRUE " : "REACTTOOWNQUERIES FALSE ";
    line += " } \r\n";
    return line;
}

// Builds the element in a buffer of its own and passes it to the output at the end through Flush,
// so text added after that call would not be part of it.
void CFWCfgIGMPSetting::AppendXml(CString& out, int)
{
    XmlElementText element;
    std::string& xml = element.Text();
    xml += "<IGMPSetting ";
    CFWCfgSect* section = GetSection();
    // The name is made from the position in the section, so the first entry is "IGMPSetting_0".
    // Moving or removing entries therefore changes the names of those behind them. An entry
    // without a section gets 0.
    AppendXmlAttr(xml, "Name", ("IGMPSetting_" + std::to_string(section ? section->IndexOfItem(this) : 0)).c_str());
    if (GetIface())
        AppendXmlAttr(xml, "Interface", GetIface()->GetName());
    auto number = [&](Number which) { AppendXmlLimitAttr(xml, kNumbers[which].attribute, m_numbers[which], this); };
    number(kRobustnessVariable);
    number(kMaxRequestsPerSecond);
    // The schema knows the versions 1 to 3 by name only.
    auto version = [&](const char* attribute, uint32_t value) {
        AppendXmlAttr(xml, attribute, ("IGMPv" + std::to_string(value)).c_str());
    };
    version("RouterVersion", m_routerVersion);
    version("LowestCompatibleVersion", m_lowestVersion);
    number(kQueryInterval);
    number(kQueryResponseInterval);
    number(kLastMemberQueryInterval);
    number(kStartupQueryInterval);
    number(kStartupQueryCount);
    number(kUnsolicitedReportInterval);
    // 9.x reacts to its own queries on every interface or on none (the global setting): an
    // interface that differs from it is named.
    if (m_reactToOwnQueries != GlobalReactToOwnQueries(this)) {
        const CString iface = GetIface() ? GetIface()->GetName() : CString();
        // The flag has no attribute in this element, so this message is the only sign of the
        // difference. An entry set to yes under a global no is reported with "TRUE"; one that
        // agrees with the global setting gives no message.
        AddCfgMessage(CFGMSG_WARNING, LoadStringFormat(IDS_CFG_IGMP_REACT_GLOBAL_ONLY,
                                                       static_cast<const char*>(LoadStringFormat(IDS_CFG_IGMP_SETTING)),
                                                       static_cast<const char*>(iface),
                                                       m_reactToOwnQueries ? "TRUE" : "FALSE"));
    }
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    xml += "/>\r\n";
    element.Flush(out);
}

// ---- the section ----

CFWCfgIGMPSettingsSect::CFWCfgIGMPSettingsSect(CFWCfg* document) : CFWCfgSect(document, nullptr)
{
    SetName("IGMPSETTINGS");
    SetDescription(Cfg_GetSectionDescription("IGMPSETTINGS"));
}

bool CFWCfgIGMPSettingsSect::HasContent()
{
    CFWCfg* document = GetDocument();
    // A domain document has no content of this kind, whatever entries the section holds.
    if (document && document->IsDomain())
        return false;
    return HasUsedObjects(true, nullptr);
}

CFWCfgItem* CFWCfgIGMPSettingsSect::CreateItem() { return new CFWCfgIGMPSetting(this); }

// Turns each parser row into an entry. The constructor has already filled in the defaults, but
// both versions, all the numbers and the flag are then set from the record, so the record's values
// are the ones that stay.
bool CFWCfgIGMPSettingsSect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    return LoadParserRows(*this, Cfg_GetIgmpSettingCount, Cfg_GetIgmpSetting,
                          [&](const CfgOrigin& origin, const CfgIgmpSettingRec& record) -> CFWCfgItem* {
        auto* entry = static_cast<CFWCfgIGMPSetting*>(CreateItem());
        if (!entry)
            return nullptr;
        entry->SetDisabled(origin.disabled);
        // A missing interface field becomes an empty text, and the line number goes along with it
        // into the lookup. An entry without a usable interface is still created; Validate is what
        // refuses it.
        CString ifaceText(record.interfaces ? record.interfaces : "");
        ifaceText.Trim();
        entry->SetIfaceByName(ifaceText, origin.line);
        entry->SetLowestCompatibleVersion(record.lowestCompatibleVersion);
        entry->SetRouterVersion(record.routerVersion);
        // The position in this array is the Number it is stored under. Swapping two fields would
        // still compile and would put one value under the other's keyword and range.
        const uint32_t numbers[CFWCfgIGMPSetting::kNumberCount] = {
            record.maxRequestsPerSecond, record.robustnessVariable,      record.queryInterval,
            record.queryResponseInterval, record.startupQueryInterval,  record.startupQueryCount,
            record.lastMemberQueryInterval, record.unsolicitedReportInterval,
        };
        for (int i = 0; i < CFWCfgIGMPSetting::kNumberCount; ++i)
            entry->SetNumber(static_cast<CFWCfgIGMPSetting::Number>(i), numbers[i]);
        entry->SetReactToOwnQueries(record.reactToOwnQueries);
        return entry;
    });
}
