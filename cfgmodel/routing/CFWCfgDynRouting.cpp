/*
 * Turns the parser's dynamic routing policy rows into a tree and writes that tree back as 8.x text
 * or 9.x XML. The group makes one filter per row, and each filter owns two action sections, OSPF
 * exports and added routes, which fetch their own rows through the parser key stored in the
 * filter. Addresses, interfaces, log receivers and tables are bound while rows are read, but
 * source and OSPF process names stay as text and are looked up at each use, with Link marking the
 * lines of those that find nothing. Parse therefore has to come before Link and Write. A name the
 * model cannot hold marks its line as unconverted, and in XML costs a message and sometimes the
 * whole element.
 */
#include "cfgmodel/routing/CFWCfgDynRouting.h"

#include <algorithm>
#include <string>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgValueTables.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/interfaces/CFWCfgIfaceGroup.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/interfaces/CFWCfgIfaceBase.h"
#include "cfgmodel/monitors/MonitorStringIds.h"
#include "cfgmodel/routing/CFWCfgOSPF.h"
#include "cfgmodel/logs/CfgLogSeverity.h"
#include "cfgparser/CfgAccessors.h"

namespace {

// Gives null for a missing document, a missing OSPF section, a blank name or an unknown process
// alike. It trims a copy, so the stored name keeps its blanks. Callers look the process up each
// time instead of holding a pointer, so the answer follows the OSPF section as it stands now.
CFWCfgOSPFASSect* FindOspfProcess(CFWCfg* document, const CString& name)
{
    auto* ospf = document ? dynamic_cast<CFWCfgOSPFSect*>(document->FindSection("OSPF")) : nullptr;
    CString trimmed = name;
    trimmed.Trim();
    return ospf && !trimmed.IsEmpty() ? ospf->FindProcess(trimmed) : nullptr;
}

// Adds the error but stops nothing: the caller has to return before it writes any part of the
// element.
void ReportLeftOut(const CString& label, const char* what, const CString& text)
{
    AddCfgMessage(CFGMSG_ERROR, LoadStringFormat(IDS_CFG_ENTRY_UNRESOLVED, static_cast<const char*>(label), what,
                                                 static_cast<const char*>(text)));
}

// The text of an address reference: the object's name, a literal kept as it stands, or a
// generated object for a list.
CString AddressValue(CFWCfg* document, const CFWCfgNetObject* object, bool single)
{
    return AddAutoNetObject(object->GetDisplayText(single), document, true);
}

// Closes the element, so every other attribute has to be appended before this call.
void AppendEntryEnd(std::string& xml, CFWCfgItem* entry, bool heldOff = false)
{
    // The row's own comment (GetComment is the merged text of comment entries, escaped).
    if (!entry->GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", entry->GetOwnComment());
    AppendXmlEntryStateHeldOff(xml, entry, heldOff);
    xml += "/>\r\n";
}

}  // namespace

// ---- the group ----

CFWCfgDynRoutingPolicySect::CFWCfgDynRoutingPolicySect(CFWCfg* document) : CFWCfgSect(document, nullptr)
{
    SetName("DYNROUTINGPOLICY");
    SetDescription(Cfg_GetSectionDescription("DYNROUTINGPOLICY"));
    SetFlags(kGroup | kInitValue);
}

// The filters are created with new in Parse and handed over by AddSubSect, so the group deletes
// them with itself.
CFWCfgDynRoutingPolicySect::~CFWCfgDynRoutingPolicySect() { DeleteAllSubSects(); }

// The static_cast holds as long as nothing but filters is added to this group, which is so in
// Parse. FindFilter tests the type instead and can give null.
CFWCfgDRPolicySect* CFWCfgDynRoutingPolicySect::GetFilter(int index) const
{
    return static_cast<CFWCfgDRPolicySect*>(GetSubSect(index));
}

CFWCfgDRPolicySect* CFWCfgDynRoutingPolicySect::FindFilter(const char* name) const
{
    return dynamic_cast<CFWCfgDRPolicySect*>(FindSubSect(name));
}

// Works in two passes: first a filter for each policy row, then the action rows of each filter.
// Without a document, or when the rows fail to load, it returns false before the second pass.
bool CFWCfgDynRoutingPolicySect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    uint32_t row = 0;
    const bool loaded = LoadParserRows(*this, Cfg_GetDynRoutingPolicyCount, Cfg_GetDynRoutingPolicy,
                                       [&](const CfgOrigin& origin, const CfgDynRoutingPolicyRec& record) -> RowAnswer {
        // Counted before the line test, so rows that are left out still use up a number and a
        // generated name shows the row's place in the parser's table.
        const uint32_t i = row++;
        if (origin.line == 0)
            return RowAnswer::LeftOut();
        CString name = FieldText(record.name);
        if (name.IsEmpty()) {
            // For the row with i = 2 the first try is f_2; if that is taken, f_2_0 follows, then
            // f_2_1, for at most 10000 further tries. Names given in the row itself are not
            // checked for duplicates here.
            name.Format("f_%u", i);
            // The last candidate stays even when it is taken.
            for (uint32_t j = 0; FindSubSect(name) && j < 10000; ++j)
                name.Format("f_%u_%u", i, j);
        }
        auto* filter = new CFWCfgDRPolicySect(document, name, this);
        AddSubSect(filter);
        filter->SetLine(origin.line);
        filter->SetFilterDisabled(origin.disabled != 0);
        // The action sections find their rows through this handle in the second pass; with a key
        // of 0 LoadActions returns false.
        filter->SetParserKey(record.handle);
        filter->SetSourceName(record.source ? record.source : "");
        filter->SetFromTable(static_cast<uint32_t>(record.fromTable));
        filter->SetTagRange(record.tagLow, record.tagHigh);
        filter->SetMetricRange(record.metricLow, record.metricHigh);
        filter->SetRouteType(record.routeType);
        CString iface(record.destIface ? record.destIface : "");
        iface.Trim();
        // A text that binds to nothing keeps an entry of its own: the 8.x line keeps it, and
        // the XML leaves the filter out with an ERROR (without it, it would export more).
        CFWCfgObject* destIface = iface.IsEmpty() ? nullptr : document->BindIfaceText(iface);
        filter->SetDestIface(destIface);
        if (IsUnboundIfaceText(destIface))
            document->AddUnconvertedLineOnce(static_cast<uint32_t>(origin.line));
        // A blank address gives a null reference, and Write then leaves out the keyword or
        // attribute altogether.
        const CString nextHop = FieldText(record.nextHop);
        const CString routerId = FieldText(record.routerId);
        filter->SetNextHop(nextHop.IsEmpty() ? nullptr : document->ResolveAddress(nextHop));
        filter->SetRouterID(routerId.IsEmpty() ? nullptr : document->ResolveAddress(routerId));
        const CString receiver = FieldText(record.log.receiver);
        filter->SetLogReceiverByName(receiver);
        // The row's severity text counts only when the row names a receiver; without one the
        // severity comes from SeverityWithoutReceiver. The test is on the text, so a receiver that
        // is named but not found still takes the row's severity.
        if (receiver.IsEmpty())
            filter->SetLogSeverity(SeverityWithoutReceiver(document));
        else
            filter->SetLogSeverityName(FieldText(record.log.severity));
        filter->SetDestNetIn(document->FindNetObjectMarking(record.destNet, origin.line));
        filter->SetDestNetExactly(document->FindNetObjectMarking(record.destNetExactly, origin.line));
        // What the row names and the model cannot hold marks the line (the 8.x text would
        // otherwise lose it).
        if ((!iface.IsEmpty() && !destIface) || (record.destNet && *record.destNet && !filter->HasDestNetIn()) ||
            (record.destNetExactly && *record.destNetExactly && !filter->HasDestNetExactly()) ||
            (!receiver.IsEmpty() && !CFWCfgRef::IsNoneName(receiver) && filter->GetLogReceiverName().IsEmpty()))
            document->AddUnconvertedLine(static_cast<uint32_t>(origin.line));
        return filter;
    });
    if (!loaded)
        return false;
    // The actions have to wait until all filters are in the group. LoadActions asks IsLastFilter
    // who takes the trailing comments, and while the list was still growing each new filter would
    // be the last one. Parse stands to the left of && so that a filter that fails does not keep
    // the later ones from being read.
    bool parsed = true;
    for (int i = 0; i < GetFilterCount(); ++i)
        parsed = GetFilter(i)->Parse() && parsed;
    return parsed;
}

// Checks the names that point into other sections and are kept as text: the source of each filter
// and the process of each export action. Added routes need no check here, as their tables were
// bound and their losses marked while the rows were read. Entries without a line number have no
// source line to mark. The result is 0 in every case.
int CFWCfgDynRoutingPolicySect::Link()
{
    CFWCfg* document = GetDocument();
    for (int i = 0; document && i < GetFilterCount(); ++i) {
        CFWCfgDRPolicySect* filter = GetFilter(i);
        if (!filter->SourceResolves() && filter->GetLine() > 0)
            document->AddUnconvertedLine(static_cast<uint32_t>(filter->GetLine()));
        CFWCfgDRAOSPFSect* exports = filter->GetOSPFActions();
        for (int j = 0; exports && j < exports->GetItemCount(); ++j) {
            auto* action = dynamic_cast<CFWCfgDRExportOSPF*>(exports->GetItem(j));
            if (action && !action->IsComment() && !action->ProcessResolves() && action->m_line > 0)
                document->AddUnconvertedLine(static_cast<uint32_t>(action->m_line));
        }
    }
    return 0;
}

bool CFWCfgDynRoutingPolicySect::HasUsedObjects(bool, CFWCfg*) { return GetFilterCount() > 0; }
bool CFWCfgDynRoutingPolicySect::HasContent() { return GetDocument() && GetFilterCount() > 0; }

bool CFWCfgDynRoutingPolicySect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    if (!GetDocument())
        return false;
    // Header and footer are written only when JoinWrittenDocuments gives back this section's own
    // document. Otherwise the filters are still appended, without a frame of their own.
    const bool own = JoinWrittenDocuments(documents) == GetDocument();
    if (own)
        out += GetHeader(flags);
    for (int i = 0; i < GetFilterCount(); ++i)
        GetFilter(i)->Write(out, documents, flags);
    if (own)
        out += GetFooter(flags);
    return true;
}

// ---- filters ----

CFWCfgDRPolicySect::CFWCfgDRPolicySect(CFWCfg* document, const char* name, CFWCfgDynRoutingPolicySect* group)
    : CFWCfgSect(document, nullptr),
      m_destIface(this),
      m_destNetIn(this),
      m_destNetExactly(this),
      m_nextHop(this),
      m_routerId(this),
      m_logReceiver(this),
      m_group(group)
{
    SetFlags(kNamedSubSect | kGroup | kInitValue);
    // The name has to be set before the action sections are made, because their constructors build
    // their names from it. A filter f_2 gives DRP_f_2, DRA_OSPF_f_2 and DRA_ADDROUTE_f_2.
    RenameSubSect(CString(name ? name : ""));
    SetName("DRP_" + GetSubSectName());
    // The order is fixed: GetOSPFActions reads index 0 and GetAddRouteActions index 1. If the two
    // were swapped, the dynamic_cast in both getters would give null and no action would be
    // written.
    AddSubSect(new CFWCfgDRAOSPFSect(document, this));
    AddSubSect(new CFWCfgDRAAddRouteSect(document, this));
}

CFWCfgDRPolicySect::~CFWCfgDRPolicySect() { DeleteAllSubSects(); }

CFWCfgDRAOSPFSect* CFWCfgDRPolicySect::GetOSPFActions() const
{
    return dynamic_cast<CFWCfgDRAOSPFSect*>(GetSubSect(0));
}

CFWCfgDRAAddRouteSect* CFWCfgDRPolicySect::GetAddRouteActions() const
{
    return dynamic_cast<CFWCfgDRAAddRouteSect*>(GetSubSect(1));
}

CString CFWCfgDRPolicySect::GetMessageLabel() const { return "DYNROUTINGPOLICY FILTER " + GetSubSectName(); }

// Carries a new filter name into the section names derived from it, the filter's own and those of
// its action sections. The old name is not needed, as all of them are built afresh.
void CFWCfgDRPolicySect::OnSubSectRenamed(const CString&)
{
    SetName("DRP_" + GetSubSectName());
    for (int i = 0; i < GetSubSectCount(); ++i) {
        if (auto* actions = dynamic_cast<CFWCfgDRActionSectBase*>(GetSubSect(i)))
            actions->OnOwnerRenamed();
    }
}

// Skips leading blanks and tabs before the test for a none name, and treats null as empty text.
// Without a document, a name that is not a none name leaves the reference as it was.
void CFWCfgDRPolicySect::SetLogReceiverByName(const char* name)
{
    const char* text = name ? name : "";
    while (*text == ' ' || *text == '\t')
        ++text;
    if (CFWCfgRef::IsNoneName(text))
        m_logReceiver.SetTarget(nullptr);
    else if (CFWCfg* document = GetDocument())
        m_logReceiver.SetTarget(document->FindLogHost(text, true));
}

void CFWCfgDRPolicySect::SetLogSeverityName(const char* name)
{
    SetLogSeverity(GetCfgLogSeverity(name));
}

// Parse relies on an empty result here to tell that a receiver named in the row was not found.
CString CFWCfgDRPolicySect::GetLogReceiverName() const
{
    return ItemNameOf(static_cast<const CFWCfgRef&>(m_logReceiver).GetTarget());
}

CString CFWCfgDRPolicySect::GetLogSeverityText() const
{
    return GetCfgLogSeverityText(m_logSeverity);
}

// One stored name has two meanings: with m_fromTable set it is a routing table, otherwise an OSPF
// process. Changing the flag without the name can therefore turn a source that resolves into one
// that does not.
bool CFWCfgDRPolicySect::SourceResolves() const
{
    return m_fromTable ? !RoutingTableNameOf(GetDocument(), m_sourceName).IsEmpty()
                       : FindOspfProcess(GetDocument(), m_sourceName) != nullptr;
}

// Trims the stored source name itself, not a copy, so a check can change what the 8.x line writes.
// A blank source is tested first to get its own message; an unknown one is reported as a missing
// table or a missing process, depending on m_fromTable.
bool CFWCfgDRPolicySect::Validate()
{
    SetErrorText(CString());
    m_sourceName.Trim();
    if (m_sourceName.IsEmpty()) {
        SetErrorText(LoadStringFormat(IDS_CFG_DRP_NO_SOURCE));
        return false;
    }
    if (!SourceResolves()) {
        SetErrorText(LoadStringFormat(m_fromTable ? UINT(IDS_CFG_NO_ROUTING_TABLE) : UINT(IDS_CFG_DRP_NO_AS)));
        return false;
    }
    return true;
}

bool CFWCfgDRPolicySect::Parse()
{
    return ParseSubSects();
}

// Writes one filter and its actions in either form, with the two forms sharing most of the path
// through the put and address helpers. A filter left out of the XML still returns true, so it does
// not count as a failed write.
bool CFWCfgDRPolicySect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    JoinWrittenDocuments(documents);
    const bool xml = (flags & CFGWRITE_XML) != 0;
    const CString& name = GetSubSectName();
    // Both tests for leaving the filter out stand before the first output, so that neither its
    // comment nor a half-open element stays behind. Its actions go with it. The 8.x text skips
    // these tests and writes the names as they are stored.
    if (xml && IsUnboundIfaceText(m_destIface.GetTarget())) {
        ReportLeftOut(GetMessageLabel(), "destination interface", m_destIface.GetTarget()->GetName());
        return true;
    }
    if (xml && !SourceResolves()) {
        // A rule naming a table or process 9.x does not hold would be refused: left out, named.
        ReportLeftOut(GetMessageLabel(), m_fromTable ? "routing table" : "OSPF process", m_sourceName);
        return true;
    }
    const CString comment = GetSubSectComment();
    if (!comment.IsEmpty())
        out += xml ? "  <!-- " + XmlCommentText(comment) + " -->\r\n" : "  # " + comment + "\r\n";
    if (xml) {
        out += "  <DynamicRoutingRule ";
        AppendXmlAttr(out, "Name", name);
        if (m_fromTable) {
            AppendXmlAttr(out, "From", "RoutingTable");
            AppendXmlAttr(out, "RoutingTable", RoutingTableNameOf(document, m_sourceName));
        } else {
            // FindOspfProcess cannot give null here, since SourceResolves has just found the same
            // name. The XML takes the name held by the process, while the 8.x line repeats the
            // stored text.
            AppendXmlAttr(out, "From", "OSPFProcess");
            AppendXmlAttr(out, "OSPFProcess", FindOspfProcess(document, m_sourceName)->GetSubSectName());
        }
    } else {
        // A disabled filter stays in the 8.x text as a REM line; in XML the same state becomes an
        // attribute further down.
        out += m_disabled ? "  REM FILTER " : "  FILTER ";
        out += (m_fromTable ? "FROMTABLE " : "FROMSYS ") + m_sourceName + " ";
        out += "NAME " + name + " ";
    }
    // Writes one value in the form asked for: a tag range of 5 to 9 becomes TAG 5-9 and a blank in
    // 8.x, or an OSPFTagRange attribute of 5-9 in XML.
    auto put = [&](const char* keyword, const char* attribute, const CString& value) {
        if (xml)
            AppendXmlAttr(out, attribute, value);
        else
            out += CString(keyword) + " " + value + " ";
    };
    // A null object writes nothing. In XML the text goes through AddressValue, which may add a
    // generated object to the document, so writing XML is not a pure read of the model.
    auto address = [&](const char* keyword, const char* attribute, const CFWCfgNetObject* object, bool single) {
        if (object)
            put(keyword, attribute, xml ? AddressValue(document, object, single) : object->GetDisplayText(single));
    };
    if (const CFWCfgItem* iface = m_destIface.GetTarget())
        put("DESTIFACE", "DestinationInterface", iface->GetName());
    address("DESTNET_IN", "DestinationNetworkIn", m_destNetIn.GetTarget(), false);
    address("DESTNET_EXACTLY", "DestinationNetworkExactly", m_destNetExactly.GetTarget(), false);
    address("NEXTHOP", "NextHop", m_nextHop.GetTarget(), true);
    CString range;
    // One end other than zero is enough: 0 and 9 give 0-9, while 0 and 0 mean that no range is
    // set. The metric range below follows the same rule.
    if (m_tagLow || m_tagHigh) {
        range.Format("%u-%u", m_tagLow, m_tagHigh);
        put("TAG", "OSPFTagRange", range);
    }
    if (m_metricLow || m_metricHigh) {
        range.Format("%u-%u", m_metricLow, m_metricHigh);
        put("METRIC", "MetricRange", range);
    }
    // Any value other than 1 or 2 means no route type, and nothing is written for it.
    if (m_routeType == 1 || m_routeType == 2) {
        range.Format("%u", m_routeType);
        // The schema names the two external route types.
        put("ROUTETYPE", "OSPFRouteType", xml ? CString(m_routeType == 1 ? "External1" : "External2") : range);
    }
    address("ROUTERID", "RouterID", m_routerId.GetTarget(), true);
    // Without a receiver no log setting is written, whatever the severity. The XML says that
    // logging is on and at which severity, but the receiver's name goes into the 8.x text alone.
    if (!m_logReceiver.IsEmpty()) {
        if (xml) {
            AppendXmlAttr(out, "LogEnabled", "True");
            AppendXmlAttr(out, "LogSeverity", GetLogSeverityName(m_logSeverity));
        } else {
            out += "XLOG { Dest " + GetLogReceiverName() + " " + GetLogSeverityText() + " }  \r\n";
        }
    }
    // Has to come before the closing bracket of the start tag, which is written next.
    if (xml && m_disabled)
        AppendXmlAttr(out, "disabled", "1");
    if (xml)
        out += ">";
    out += "\r\n";
    // Exports are written first and added routes second, whatever their order was in the source.
    // Rows that alternated between the two kinds come back grouped by kind. Sections without
    // content are skipped.
    for (CFWCfgSect* actions : {static_cast<CFWCfgSect*>(GetOSPFActions()), static_cast<CFWCfgSect*>(GetAddRouteActions())}) {
        if (actions && actions->HasContent())
            actions->Write(out, documents, flags);
    }
    if (xml)
        out += "  </DynamicRoutingRule>";
    out += "\r\n";
    return true;
}

// ---- action sections ----

CFWCfgDRActionSectBase::CFWCfgDRActionSectBase(CFWCfg* document, CFWCfgDRPolicySect* filter)
    : CFWCfgSect(document, nullptr), m_filter(filter)
{
    SetFlags(kNamedSubSect | kInitValue);
}

// Only the last item is looked at: a comment entry has to be followed by an action row. An empty
// section passes.
bool CFWCfgDRActionSectBase::Validate()
{
    SetErrorText(CString());
    const int count = GetItemCount();
    if (count > 0 && GetItem(count - 1)->IsComment()) {
        SetErrorText(LoadStringFormat(IDS_CFG_LAST_ROW_COMMENT));
        return false;
    }
    return true;
}

bool CFWCfgDRActionSectBase::HasContent() { return GetDocument() && HasUsedObjects(false, nullptr); }

// Null when the entry does not lie in an action section; callers have to test for it, as the
// message labels do.
CFWCfgDRPolicySect* CFWCfgDRActionBase::GetFilter() const
{
    auto* actions = dynamic_cast<CFWCfgDRActionSectBase*>(GetSection());
    return actions ? actions->GetFilter() : nullptr;
}

namespace {

// The line of a policy's last action row, of either kind (0 without actions).
int32_t LastActionLine(uintptr_t key)
{
    int32_t last = 0;
    for (uint32_t i = 0; i < Cfg_GetDrpExportOspfCount(key); ++i) {
        CfgOrigin origin{};
        CfgDrpExportOspfRec record{};
        if (Cfg_GetDrpExportOspf(&origin, &record, key, i))
            last = std::max(last, origin.line);
    }
    for (uint32_t i = 0; i < Cfg_GetDrpAddRouteCount(key); ++i) {
        CfgOrigin origin{};
        CfgDrpAddRouteRec record{};
        if (Cfg_GetDrpAddRoute(&origin, &record, key, i))
            last = std::max(last, origin.line);
    }
    return last;
}

// Whether the filter is the last of its group.
bool IsLastFilter(const CFWCfgDRPolicySect& filter)
{
    // A filter whose parent is not the policy group counts as not last, and so takes no trailing
    // comments.
    const auto* group = dynamic_cast<const CFWCfgDynRoutingPolicySect*>(filter.GetParentObject());
    return group && group->GetFilterCount() > 0 && group->GetFilter(group->GetFilterCount() - 1) == &filter;
}

// The rows of one policy's action pair, through the filter's parser key; null key: nothing.
template <class Rec, class Load>
bool LoadActions(CFWCfgDRActionSectBase& section, uint32_t (*count)(uintptr_t),
                 int32_t (*get)(CfgOrigin*, Rec*, uintptr_t, uint32_t), Load load)
{
    // A filter that did not come from a parser row has key 0; this returns false without reading
    // or changing anything.
    CFWCfgDRPolicySect* filter = section.GetFilter();
    if (!section.GetDocument() || !filter || filter->GetParserKey() == 0)
        return false;
    const uintptr_t key = filter->GetParserKey();
    // Both are carried from row to row: the index AttachComments returns for one action is handed
    // in again for the next.
    CString comment;
    int commentIndex = 0;
    CFWCfgItem* last = nullptr;
    for (uint32_t i = 0; i < count(key); ++i) {
        CfgOrigin origin{};
        Rec record{};
        // A row that cannot be read ends the load with false, but the actions made before it stay
        // in the section.
        if (!get(&origin, &record, key, i))
            return false;
        if (origin.line == 0)
            continue;
        // The static_casts here and in the load callbacks hold because each section's CreateItem
        // makes the one action class that its own callback expects.
        auto* action = static_cast<CFWCfgDRActionBase*>(section.CreateItem());
        if (!action)
            return false;
        action->SetDisabled(origin.disabled);
        action->m_line = origin.line;
        load(*action, record, origin);
        commentIndex = section.AttachComments(action, origin.line, comment, commentIndex);
        action->SetPresent(1);
        last = action;
    }
    // The comment lines after a filter's last action row stand before the next FILTER row,
    // which takes them, or before END: only the last action row of the last filter takes
    // them, so that they are kept once.
    if (last && IsLastFilter(*filter) && static_cast<CFWCfgDRActionBase*>(last)->m_line == LastActionLine(key))
        section.AttachTrailingComments(last, commentIndex);
    // Done after all the setters, so that reading does not leave the section marked as changed.
    section.SetModified(0);
    return true;
}

}  // namespace

CFWCfgDRAOSPFSect::CFWCfgDRAOSPFSect(CFWCfg* document, CFWCfgDRPolicySect* filter)
    : CFWCfgDRActionSectBase(document, filter)
{
    RenameSubSect(LoadStringFormat(IDS_CFG_DRA_OSPF));
    // Works inside the constructor because the base class has already stored m_filter, and because
    // the filter was named before its action sections were made.
    OnOwnerRenamed();
}

void CFWCfgDRAOSPFSect::OnOwnerRenamed()
{
    if (m_filter)
        SetName("DRA_OSPF_" + m_filter->GetSubSectName());
}

CFWCfgItem* CFWCfgDRAOSPFSect::CreateItem() { return new CFWCfgDRExportOSPF(this); }

bool CFWCfgDRAOSPFSect::Parse()
{
    // The callback uses this pointer without a test: LoadActions returns before the first row when
    // the section has no document.
    CFWCfg* document = GetDocument();
    return LoadActions(*this, Cfg_GetDrpExportOspfCount, Cfg_GetDrpExportOspf,
                       [&](CFWCfgDRActionBase& entry, const CfgDrpExportOspfRec& record, const CfgOrigin&) {
        auto& action = static_cast<CFWCfgDRExportOSPF&>(entry);
        // Kept as text even when no such process is held. Link marks the line later, and the 8.x
        // line still carries the name.
        action.SetProcessName(FieldText(record.process));
        action.SetTag(record.setTag);
        action.SetRouteType(record.setRouteType);
        action.SetOffsetMetric(record.offsMetric);
        action.SetLimitMetric(record.limitMetricLow, record.limitMetricHigh);
        const CString forward = FieldText(record.setForward);
        action.SetForward(forward.IsEmpty() ? nullptr : document->ResolveAddress(forward));
    });
}

CFWCfgDRAAddRouteSect::CFWCfgDRAAddRouteSect(CFWCfg* document, CFWCfgDRPolicySect* filter)
    : CFWCfgDRActionSectBase(document, filter)
{
    RenameSubSect(LoadStringFormat(IDS_CFG_DRA_ROUTING));
    OnOwnerRenamed();
}

void CFWCfgDRAAddRouteSect::OnOwnerRenamed()
{
    if (m_filter)
        SetName("DRA_ADDROUTE_" + m_filter->GetSubSectName());
}

CFWCfgItem* CFWCfgDRAAddRouteSect::CreateItem() { return new CFWCfgDRAddRoute(this); }

bool CFWCfgDRAAddRouteSect::Parse()
{
    CFWCfg* document = GetDocument();
    return LoadActions(*this, Cfg_GetDrpAddRouteCount, Cfg_GetDrpAddRoute,
                       [&](CFWCfgDRActionBase& entry, const CfgDrpAddRouteRec& record, const CfgOrigin& origin) {
        auto& action = static_cast<CFWCfgDRAddRoute&>(entry);
        const char* tables = record.table ? record.table : "";
        action.SetDestTablesText(tables);
        action.SetOffsetMetric(record.offsMetric);
        action.SetOffsetMetricType2(record.offsMetricType2);
        action.SetLimitMetric(record.limitMetricLow, record.limitMetricHigh);
        action.SetOverrideStatic(static_cast<uint32_t>(record.overrideStatic));
        action.SetAllowDefault(static_cast<uint32_t>(record.allowDefault));
        // A row without a proxy ARP list has lost nothing. SetProxyARPText is called only for text
        // that is not empty, and a negative result means that some of it could not be held.
        const bool ifacesLost = record.proxyArp && *record.proxyArp && action.SetProxyARPText(record.proxyArp) < 0;
        // Tables or interfaces the model cannot hold: the row is written back as read.
        CStringArray tokens;
        CStringArray held;
        // Compares the number of names in the row with the number of tables bound. For "main, t2,
        // t9" with t9 unknown that is 3 against 2, so the row's whole text is kept beside the two
        // tables found.
        const bool tablesLost = SplitTokens(tables, tokens, ',', 0) > SplitTokens(action.GetDestTablesText(), held, ',', 0);
        if (tablesLost)
            action.SetUnresolvedTables(tables);
        if (tablesLost || ifacesLost)
            document->AddUnconvertedLine(static_cast<uint32_t>(origin.line));
    });
}

// ---- ADDROUTE ----

CFWCfgDRAddRoute::CFWCfgDRAddRoute(CFWCfgSect* section)
    : CFWCfgDRActionBase(section), m_tables(this), m_proxyArpIfaces(this)
{
}

CFWCfgDRAddRoute::~CFWCfgDRAddRoute() = default;

// Replaces the list with the tables found and returns how many are held. Unknown names are dropped
// without a message, so a caller that cares has to compare counts, as Parse does. Names can be
// found only once PBR_TABLES holds its tables; without that section the list ends up empty.
int CFWCfgDRAddRoute::SetDestTablesText(const char* text)
{
    CStringArray tokens;
    SplitTokens(text ? text : "", tokens, ',', 0);
    // Empty text on an empty list changes nothing, so the entry is not marked as modified.
    if (tokens.GetSize() == 0 && m_tables.GetCount() == 0)
        return 0;
    m_tables.RemoveAll();
    auto* tables = GetDocument() ? dynamic_cast<CFWCfgPBRTablesSect*>(GetDocument()->FindSection("PBR_TABLES")) : nullptr;
    for (INT_PTR i = 0; tables && i < tokens.GetSize(); ++i) {
        CString name = tokens[i];
        name.Trim();
        if (CFWCfgPBRTableSect* table = tables->FindTable(name))
            m_tables.Add(table);
    }
    SetModified(1);
    return m_tables.GetCount();
}

// Built from the bound tables, so a table renamed since reading comes out under its present name.
CString CFWCfgDRAddRoute::GetDestTablesText() const
{
    CString text;
    for (int i = 0; i < m_tables.GetCount(); ++i) {
        if (i > 0)
            text += ", ";
        text += m_tables.GetAt(i)->GetSubSectName();
    }
    return text;
}

// Returns 0 without text or document, 1 when the list is held in full, and -1 when part of it is
// not. If any name is unknown, the whole trimmed text is kept in place of what ReadProxyArpList
// left: with "lan, foo" and foo unknown, that is "lan, foo".
int CFWCfgDRAddRoute::SetProxyARPText(const char* text)
{
    if (!text || !GetDocument())
        return 0;
    CString kept;
    CStringArray unknown;
    const int all = ReadProxyArpList(GetDocument(), text, m_proxyArpIfaces, kept, &unknown);
    // A result of -1 leaves the setting for all interfaces as it was; 1 turns it on and any other
    // result turns it off.
    if (all != -1)
        SetDword(m_proxyArpAll, all == 1);
    m_proxyArpUnknown = unknown.GetSize() > 0;
    if (m_proxyArpUnknown) {
        kept = text;
        kept.Trim();
    }
    SetString(m_proxyArpText, kept);
    return all == -2 || m_proxyArpUnknown ? -1 : 1;
}

void CFWCfgDRAddRoute::RenameIfaceInKeptText(const CString& oldName, const CString& newName, bool refit)
{
    // A text kept for its names that find nothing is no pattern: its list stays as it was read.
    RenameInProxyArpList(this, m_proxyArpIfaces, m_proxyArpText, oldName, newName, refit && !m_proxyArpUnknown);
}

// Hands out the address of the member and not a copy, so the pointer is good only while this entry
// lives.
void CFWCfgDRAddRoute::ListKeptIfaceTexts(std::vector<const CString*>& texts) const
{
    if (!m_proxyArpText.IsEmpty())
        texts.push_back(&m_proxyArpText);
}

// For filter f_2 this gives "DYNROUTINGPOLICY FILTER f_2 ADDROUTE". An entry without a filter is
// left with the keyword alone.
CString CFWCfgDRAddRoute::GetUnnamedLabel() const
{
    CFWCfgDRPolicySect* filter = GetFilter();
    return (filter ? filter->GetMessageLabel() : CString()) + " ADDROUTE";
}

bool CFWCfgDRAddRoute::Validate()
{
    SetErrorText(CString());
    if (m_tables.GetCount() == 0) {
        SetErrorText(LoadStringFormat(IDS_CFG_NO_ROUTING_TABLE));
        return false;
    }
    return true;
}

CString CFWCfgDRAddRoute::GetCfgText() const
{
    // Kept table text wins over the bound tables, so names that found nothing survive in the 8.x
    // line.
    CString line = "ACTION ADDROUTE " + (m_tablesText.IsEmpty() ? GetDestTablesText() : m_tablesText) + " ";
    if (m_overrideStatic)
        line += "OVERRIDESTATIC yes ";
    if (m_allowDefault)
        line += "ALLOWDEFAULT yes ";
    // Signed, so a negative offset is written too. Zero counts as not set and drops the keyword.
    if (m_offsetMetric)
        line.AppendFormat("OFFSMETRIC %i ", m_offsetMetric);
    if (m_offsetMetricType2)
        line.AppendFormat("OFFSMETRICTYPE2 %i ", m_offsetMetricType2);
    if (m_limitLow && m_limitHigh)
        line.AppendFormat("LIMITMETRIC %u-%u ", m_limitLow, m_limitHigh);
    // The setting for all interfaces wins over a list or a kept text, which is then not written.
    if (m_proxyArpAll)
        line += "PROXYARP ANY ";
    else if (m_proxyArpIfaces.GetCount() > 0 || !m_proxyArpText.IsEmpty())
        line += "PROXYARP " + ProxyArpCfgText(m_proxyArpIfaces, m_proxyArpText, ", ") + " ";
    line += "\r\n";
    return line;
}

void CFWCfgDRAddRoute::AppendXml(CString& out, int)
{
    const CString label = GetUnnamedLabel();
    // With no table bound there is no destination to write, so the entry is left out with an
    // error. If some were bound, the entry is written with those and the step below gives a
    // warning.
    if (m_tables.GetCount() == 0) {
        ReportLeftOut(label, "routing table", m_tablesText);
        return;
    }
    if (IsUnresolved()) {
        // The message quotes the texts as they were read, so it also shows names that were found.
        const CString lost = m_tablesText + " " + (m_proxyArpUnknown ? m_proxyArpText : CString());
        AddCfgMessage(CFGMSG_WARNING, LoadStringFormat(IDS_CFG_DRP_NAMES_DROPPED, static_cast<const char*>(label),
                                                       static_cast<const char*>(lost)));
    }
    std::string xml = "<DynamicRoutingRuleAddRoute ";
    AppendXmlAttr(xml, "Destination", GetDestTablesText());
    if (m_offsetMetric)
        AppendXmlIntAttr(xml, "OffsetMetric", m_offsetMetric);
    // The schema has no type-2 offset for added routes (only for exports): named, left out.
    if (m_offsetMetricType2)
        AddCfgMessage(CFGMSG_WARNING, LoadStringFormat(IDS_CFG_DRP_NAMES_DROPPED, static_cast<const char*>(label),
                                                       "OFFSMETRICTYPE2"));
    if (m_limitLow && m_limitHigh)
        AppendXmlAttr(xml, "LimitMetricRange", (std::to_string(m_limitLow) + "-" + std::to_string(m_limitHigh)).c_str());
    if (m_overrideStatic)
        AppendXmlAttr(xml, "OverrideStatic", "True");
    if (m_allowDefault)
        AppendXmlAttr(xml, "OverwriteDefault", "True");
    // Becomes true when ProxyArpXmlNames returns false, and is passed on with the row's state when
    // the element is closed.
    bool heldOff = false;
    CString proxyArp;
    // Names that found nothing are told above; the names found are written as a plain list.
    const CString pattern = m_proxyArpUnknown ? CString() : m_proxyArpText;
    if (m_proxyArpAll)
        AppendXmlAttr(xml, "ProxyARPAllInterfaces", "True");
    else if (m_proxyArpIfaces.GetCount() > 0 || !pattern.IsEmpty())
        heldOff = !ProxyArpXmlNames(this, m_proxyArpIfaces, pattern, proxyArp, ", ");
    // The list can still be empty here, for all interfaces or when nothing was found; no attribute
    // is written then.
    if (!proxyArp.IsEmpty())
        AppendXmlAttr(xml, "ProxyARPInterfaces", proxyArp);
    AppendEntryEnd(xml, this, heldOff);
    out += std::string_view(xml);
}

// ---- EXPORT_OSPF ----

CFWCfgDRExportOSPF::CFWCfgDRExportOSPF(CFWCfgSect* section) : CFWCfgDRActionBase(section), m_forward(this) {}
CFWCfgDRExportOSPF::~CFWCfgDRExportOSPF() = default;

bool CFWCfgDRExportOSPF::ProcessResolves() const { return FindOspfProcess(GetDocument(), m_process) != nullptr; }

bool CFWCfgDRExportOSPF::Validate()
{
    SetErrorText(CString());
    if (!ProcessResolves()) {
        SetErrorText(LoadStringFormat(IDS_CFG_DRP_NO_AS));
        return false;
    }
    return true;
}

CString CFWCfgDRExportOSPF::GetCfgText() const
{
    // The stored name goes out whether or not the process is held, so an unknown one is not lost
    // from the 8.x text.
    CString line = "ACTION EXPORT_OSPF " + m_process + " ";
    if (m_setTag > 0)
        line.AppendFormat("SETTAG %u ", m_setTag);
    if (m_setRouteType == 1 || m_setRouteType == 2)
        line.AppendFormat("SETROUTETYPE %u ", m_setRouteType);
    if (m_offsetMetric)
        line.AppendFormat("OFFSMETRIC %i ", m_offsetMetric);
    if (m_limitLow && m_limitHigh)
        line.AppendFormat("LIMITMETRIC %u-%u ", m_limitLow, m_limitHigh);
    if (const CFWCfgNetObject* forward = m_forward.GetTarget())
        line += "SETFORWARD " + forward->GetDisplayText(true) + " ";
    line += "\r\n";
    return line;
}

void CFWCfgDRExportOSPF::AppendXml(CString& out, int)
{
    // A single lookup serves both the test and the name, so the XML carries the name of the
    // process as held and not the row's spelling.
    CFWCfgOSPFASSect* process = FindOspfProcess(GetDocument(), m_process);
    CFWCfgDRPolicySect* filter = GetFilter();
    const CString label = (filter ? filter->GetMessageLabel() : CString()) + " EXPORT_OSPF";
    if (!process) {
        ReportLeftOut(label, "OSPF process", m_process);
        return;
    }
    std::string xml = "<DynamicRoutingRuleExportOSPF ";
    AppendXmlAttr(xml, "ExportToProcess", process->GetSubSectName());
    if (m_setTag > 0)
        AppendXmlKeyAttr(xml, "SetTag", m_setTag, this);
    // These names differ from those of the filter's own route type, which are External1 and
    // External2, so the two mappings cannot be shared.
    if (m_setRouteType == 1 || m_setRouteType == 2)
        AppendXmlAttr(xml, "SetRouteType", m_setRouteType == 1 ? "Type1" : "Type2");
    if (m_offsetMetric)
        AppendXmlIntAttr(xml, "OffsetMetric", m_offsetMetric);
    if (m_limitLow && m_limitHigh)
        AppendXmlAttr(xml, "LimitMetricRange", (std::to_string(m_limitLow) + "-" + std::to_string(m_limitHigh)).c_str());
    // Asks for a single address, as the 8.x line does, and may add a generated object through
    // AddressValue.
    if (const CFWCfgNetObject* forward = m_forward.GetTarget())
        AppendXmlAttr(xml, "SetForward", AddressValue(GetDocument(), forward, true));
    AppendEntryEnd(xml, this);
    out += std::string_view(xml);
}
