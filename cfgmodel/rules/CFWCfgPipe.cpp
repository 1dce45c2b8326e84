/*
 * Loads traffic-shaping pipes from the parser's records, checks them, and writes each one as an
 * 8.x text line or as a Pipe element in XML. Parse makes an entry per row and fills it through the
 * setters; both blocks of limits pass through LoadLimits into SetIn, which keeps one entry per
 * precedence. The setters store values unchecked, so ranges, precedence order and name clashes
 * come to light only in Validate. Rates the parser had to saturate travel as a text in the entry
 * until AppendXml reports them.
 */
#include "cfgmodel/rules/CFWCfgPipe.h"

#include <cstring>
#include <string>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgparser/CfgAccessors.h"
#include "foundation/StrNumber.h"

namespace {

const char kDescription[] =
    "################### PIPES - Configuring pipes for traffic shaping\r\n"
    "#Syntax:\r\n"
    "# NAME <pipename> [OPTIONS]\r\n"
    "#\r\n"
    "# Where OPTIONS can be:\r\n"
    "#   LIMITS { total kbps <number> pps <number> }\r\n"
    "#   LIMITS { prec <0..7> kbps <number> pps <number> }\r\n"
    "#   USERLIMITS { total kbps <number> pps <number> }\r\n"
    "#   USERLIMITS { prec <0..7> kbps <number> pps <number> }\r\n"
    "#   GROUPING { per <srcip|destip|srcport|destport|srcnet|destnet> [netsize <0..32>] }\r\n"
    "#   DYNAMIC {}\r\n"
    "#   PREC { min <0..7> def <0..7> max <0..7> }\r\n"
    "#\r\n";

// The index is the value held in m_grouping, and kGroupingXml follows the same order for its seven
// entries. The two interface groupings, 7 and 8, stand last so that a single "below 7" test tells
// whether an XML name exists.
const char* const kGroupingNames[9] = {"None",       "Per DestNet", "Per DestIP",   "Per DestPort", "Per SrcNet",
                                       "Per SrcIP",  "Per SrcPort", "Per SrcIface", "Per DestIface"};
const char* const kGroupingXml[7] = {"None",         "DestinationNetwork", "DestinationIP", "DestinationPort",
                                     "SourceNetwork", "SourceIP",          "SourcePort"};

// Gives 0 for null, empty or refused text, so a field the row leaves out reads as 0.
uint32_t ParseNumber(const char* text)
{
    uint32_t value = 0;
    const char* end = nullptr;
    if (!text || !*text || !Str_ParseULong(&value, text, -1, &end, 10))
        return 0;
    return value;
}

// A rate that is not given is left out, not written as a number. Precedence 3 with 512 kbps and no
// packet rate gives " { prec 3 kbps 512 } ".
void AppendLimitText(CString& text, const CFWCfgPipe::Limit& limit)
{
    text += " { ";
    if (limit.precedence == CFWCfgPipe::kTotal)
        text += "total ";
    else
        text.AppendFormat("prec %u ", unsigned(limit.precedence));
    if (limit.kbps < CFWCfgPipe::kUnset)
        text.AppendFormat("kbps %lu ", static_cast<unsigned long>(limit.kbps));
    if (limit.pps < CFWCfgPipe::kUnset)
        text.AppendFormat("pps %lu ", static_cast<unsigned long>(limit.pps));
    text += "} ";
}

// The attribute name is built from prefix, unit and precedence: prefix "Limit" with precedence 3
// gives LimitKbps3 and LimitPPS3, and "UserLimit" with the total gives UserLimitKbpsTotal and
// UserLimitPPSTotal.
void AppendLimitXml(std::string& xml, const char* prefix, const CFWCfgPipe::Limit& limit, const CFWCfgItem* entry)
{
    std::string suffix = limit.precedence == CFWCfgPipe::kTotal ? std::string("Total") : std::to_string(limit.precedence);
    if (limit.kbps < CFWCfgPipe::kUnset)
        AppendXmlLimitAttr(xml, (std::string(prefix) + "Kbps" + suffix).c_str(), limit.kbps, entry);
    if (limit.pps < CFWCfgPipe::kUnset)
        AppendXmlLimitAttr(xml, (std::string(prefix) + "PPS" + suffix).c_str(), limit.pps, entry);
}

}  // namespace

// The entry is marked modified even when the name is the same as before. Nothing is checked here;
// Validate judges the name.
void CFWCfgPipe::SetName(const CString& name)
{
    StoreName(m_name, name);
    SetModified(1);
}

const char* CFWCfgPipe::GetGroupingName(uint16_t index) { return index < 9 ? kGroupingNames[index] : ""; }

// Case is ignored. Null or an unknown name leaves the grouping as it was, which for a newly made
// pipe is 0 (None).
void CFWCfgPipe::SetGroupingByName(const char* text)
{
    if (!text)
        return;
    for (uint16_t i = 0; i < 9; ++i) {
        if (CString(text).CompareNoCase(kGroupingNames[i]) == 0) {
            SetShort(m_grouping, i);
            return;
        }
    }
}

// Sets, replaces or removes the limit of one precedence, and marks the pipe modified only when
// something changed. Both rates are replaced together: setting only kbps on an entry that had a
// pps rate drops that rate. The answer is 1 for every accepted precedence, even when nothing
// changed.
int CFWCfgPipe::SetIn(std::vector<Limit>& limits, uint16_t precedence, uint32_t kbps, uint32_t pps)
{
    // Only 0 to 7 and kTotal are keys; 8 is refused, for example, and the list stays untouched.
    if (precedence != kTotal && precedence >= 8)
        return 0;
    auto found = limits.begin();
    while (found != limits.end() && found->precedence != precedence)
        ++found;
    // One given rate is enough to keep an entry. With neither given the limit says nothing, so the
    // branch below erases it and the writers have no empty block to skip.
    if (kbps < kUnset || pps < kUnset) {
        if (found == limits.end()) {
            limits.push_back(Limit{precedence, kbps, pps});
            SetModified(1);
        } else if (found->kbps != kbps || found->pps != pps) {
            found->kbps = kbps;
            found->pps = pps;
            SetModified(1);
        }
    } else if (found != limits.end()) {
        limits.erase(found);
        SetModified(1);
    }
    return 1;
}

// Stops at the first fault and leaves its text as the error. The three range tests come before the
// two order tests, so an order error is reported only for values within 0 to 7. The rule is min <=
// def <= max: 0, 0, 7 passes, while 2, 1, 7 fails because min is above def.
bool CFWCfgPipe::Validate()
{
    // Clears the text of an earlier run, so a pipe that now passes does not keep an old error.
    SetErrorText(CString());
    CString error;
    CString name = m_name;
    if (!ValidateObjectName(name, "pipe", 32, error, 0)) {
        SetErrorText(error);
        return false;
    }
    // Through the name index: every other pipe of the name, in any case.
    if (GetSection() && GetSection()->IsNameUsed(m_name, false, this)) {
        SetErrorText(LoadStringFormat(IDS_CFG_PIPE_NAME_IN_USE));
        return false;
    }
    if (m_precMin > 7) {
        SetErrorText(LoadStringFormat(IDS_CFG_PIPE_MIN_PREC_TOO_BIG, 7));
        return false;
    }
    if (m_precDefault > 7) {
        SetErrorText(LoadStringFormat(IDS_CFG_PIPE_DEF_PREC_TOO_BIG, 7));
        return false;
    }
    if (m_precMax > 7) {
        SetErrorText(LoadStringFormat(IDS_CFG_PIPE_MAX_PREC_TOO_BIG, 7));
        return false;
    }
    if (m_precMin > m_precDefault) {
        SetErrorText(LoadStringFormat(IDS_CFG_PIPE_MIN_ABOVE_DEF));
        return false;
    }
    if (m_precDefault > m_precMax) {
        SetErrorText(LoadStringFormat(IDS_CFG_PIPE_DEF_ABOVE_MAX));
        return false;
    }
    return true;
}

// Limits come out in the order they are stored, and PREC is written even with default values. A
// pipe "std" with nothing else set gives "NAME std PREC { min 0 def 0 max 7 }".
CString CFWCfgPipe::GetCfgText() const
{
    CString line;
    if (!m_name.IsEmpty())
        line = "NAME " + m_name;
    for (const Limit& limit : m_limits) {
        line += " Limits";
        AppendLimitText(line, limit);
    }
    for (const Limit& limit : m_userLimits) {
        line += " UserLimits";
        AppendLimitText(line, limit);
    }
    if (m_grouping != 0)
        line.AppendFormat(" GROUPING { %s netsize %d } ", GetGroupingName(m_grouping), int(m_netSize));
    // DYNAMIC is written only beside a grouping, the same condition AppendXml uses; without one
    // the flag stays in the entry but is not seen in the output.
    if (m_dynamic && m_grouping != 0)
        line += " DYNAMIC {}";
    line.AppendFormat(" PREC { min %d def %d max %d }", int(m_precMin), int(m_precDefault), int(m_precMax));
    return line + "\r\n";
}

// Builds the element in a string of its own and appends it to the output at the end. The warnings
// are raised along the way, so each call raises them anew.
void CFWCfgPipe::AppendXml(CString& out, int)
{
    std::string xml = "<Pipe ";
    if (!m_name.IsEmpty())
        AppendXmlAttr(xml, "Name", m_name);
    AppendXmlIntAttr(xml, "PrecedenceMin", m_precMin);
    AppendXmlIntAttr(xml, "PrecedenceDefault", m_precDefault);
    AppendXmlIntAttr(xml, "PrecedenceMax", m_precMax);
    if (m_dynamic && m_grouping != 0)
        AppendXmlAttr(xml, "Dynamic", "True");
    // The schema's enum: "None" for no grouping and for the interface groupings, which
    // 9.x cannot express (the user limits then apply to the pipe as a whole).
    AppendXmlAttr(xml, "Grouping", m_grouping < 7 ? kGroupingXml[m_grouping] : "None");
    if (m_grouping >= 7) {
        CString reason;
        reason.Format("grouping \"%s\" does not exist in 9.x; written as None, so its user limits apply to the whole pipe.",
                      GetGroupingName(m_grouping));
        AddCfgItemMessage(CFGMSG_WARNING, this, reason);
    }
    // Only the two network groupings, Per DestNet (1) and Per SrcNet (4), have a network size in
    // XML. The text line gives netsize for every grouping.
    if (m_grouping == 1 || m_grouping == 4)
        AppendXmlIntAttr(xml, "GroupingNetworkSize", m_netSize);
    if (!m_saturated.IsEmpty())
        AddCfgItemMessage(CFGMSG_WARNING, this, m_saturated);
    for (const Limit& limit : m_limits)
        AppendLimitXml(xml, "Limit", limit, this);
    for (const Limit& limit : m_userLimits)
        AppendLimitXml(xml, "UserLimit", limit, this);
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    xml += "/>\r\n";
    out += xml.c_str();
}

// ---- the section ----

CFWCfgPipesSect::CFWCfgPipesSect(CFWCfg* document) : CFWCfgSect(document, nullptr)
{
    SetName("PIPES");
    SetDescription(kDescription);
}

CFWCfgItem* CFWCfgPipesSect::CreateItem() { return new CFWCfgPipe(this); }

// Null when the entry found is not a pipe.
CFWCfgPipe* CFWCfgPipesSect::FindPipe(const char* name) { return dynamic_cast<CFWCfgPipe*>(FindItem(name)); }

namespace {

// The limits of one block, precedences 0 to 7 then the total; the texts of what the parser
// could only deliver saturated.
template <class Set>
void LoadLimits(const CfgPipeLimitsRec& block, const char* clause, Set set, CString& saturated)
{
    for (int k = 0; k < 9; ++k) {
        // Slot 0 of the record holds the total and slots 1 to 8 hold precedences 0 to 7. So k = 0
        // reads slot 1, k = 7 reads slot 8, and the last round, k = 8, reads slot 0 as the total.
        const int slot = k < 8 ? k + 1 : 0;
        const uint16_t precedence = k < 8 ? uint16_t(k) : CFWCfgPipe::kTotal;
        const uint32_t kbps = block.bitRates[slot], pps = block.packetRates[slot];
        if (kbps < CFWCfgPipe::kUnset || pps < CFWCfgPipe::kUnset)
            set(precedence, kbps, pps);
        for (int unit = 0; unit < 2; ++unit) {
            // The saturation mask has nine bits for packet rates, then nine for bit rates, each
            // indexed by slot. For precedence 3 (slot 4), bit 4 marks pps and bit 13 marks kbps.
            if (!(block.saturated & (1u << (slot + (unit ? 9 : 0)))))
                continue;
            if (!saturated.IsEmpty())
                saturated += "; ";
            // The temporary string behind c_str() lives until the whole call ends, so the pointer
            // is valid while the text is formatted.
            saturated.AppendFormat("%s %s %s is beyond the 8.x parser's range and taken as %lu", clause,
                                   precedence == CFWCfgPipe::kTotal ? "total" : (std::string("prec ") + std::to_string(k)).c_str(),
                                   unit ? "kbps" : "pps", static_cast<unsigned long>(unit ? kbps : pps));
        }
    }
}

}  // namespace

bool CFWCfgPipesSect::Parse()
{
    // The return type is spelled out because the body returns both nullptr and a CFWCfgPipe
    // pointer, from which no common type could be deduced.
    return LoadParserRows(*this, Cfg_GetPipeCount, Cfg_GetPipe, [&](const CfgOrigin& origin, const CfgPipeRec& record) -> CFWCfgItem* {
        auto* pipe = static_cast<CFWCfgPipe*>(CreateItem());
        if (!pipe)
            return nullptr;
        pipe->SetDisabled(origin.disabled);
        pipe->SetName(FieldText(record.name));
        // A precedence above 7 is stored as read, so that Validate can report it; a missing
        // maximum becomes 0, not the 7 a new pipe starts with.
        pipe->SetPrecedenceMin(uint16_t(ParseNumber(FieldChars(record.minPrecedence))));
        pipe->SetPrecedenceDefault(uint16_t(ParseNumber(FieldChars(record.defPrecedence))));
        pipe->SetPrecedenceMax(uint16_t(ParseNumber(FieldChars(record.maxPrecedence))));
        pipe->SetGroupingByName(FieldChars(record.grouping));
        pipe->SetGroupingNetSize(uint16_t(ParseNumber(FieldChars(record.netSize))));
        // Only a positive value turns balancing on; zero and negative values both mean off.
        pipe->SetDynamic(record.dynamicBalancing > 0 ? 1 : 0);
        // Both blocks add to this one text, parted by "; ", so a pipe gets a single warning
        // however many of its rates were saturated.
        CString saturated;
        LoadLimits(record.limits, "LIMITS", [&](uint16_t p, uint32_t k, uint32_t s) { pipe->SetLimit(p, k, s); }, saturated);
        LoadLimits(record.userLimits, "USERLIMITS", [&](uint16_t p, uint32_t k, uint32_t s) { pipe->SetUserLimit(p, k, s); },
                   saturated);
        if (!saturated.IsEmpty())
            pipe->NoteSaturatedLimits(saturated + ".");
        return pipe;
    });
}
