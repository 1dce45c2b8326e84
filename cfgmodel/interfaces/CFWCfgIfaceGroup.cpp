#include "cfgmodel/interfaces/CFWCfgIfaceGroup.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cfgmodel/core/CFWCfgAutoObjectsSect.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "foundation/StrNumber.h"

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgPartMadeOnUse.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/interfaces/CFWCfgARPEntry.h"
#include "cfgmodel/monitors/CFWCfgRemotes.h"
#include "cfgmodel/rules/CFWCfgIGMPSetting.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgNameWords.h"

namespace {

const char kDescription[] =
    "################### IFACEGROUPS - define groups of interfaces\r\n"
    "#Syntax:\r\n"
    "# <groupname> <ifname1>[, <ifname2>, ...] [<params>]\r\n"
    "#Where <params> may be:\r\n"
    "#  EQUIVALENT {yes|no}   - These interfaces are security/transport equivalent\r\n"
    "#\r\n";

}  // namespace

CFWCfgIfaceGroup::CFWCfgIfaceGroup(CFWCfgSect* section) : CFWCfgIfaceBase(section), m_members(this, 0) {}

CFWCfgIfaceGroup::~CFWCfgIfaceGroup() = default;

CFWCfgIfaceGroup::HolderState& CFWCfgIfaceGroup::Holders()
{
    return CfgPartMadeOnUse(m_holders);
}

void CFWCfgIfaceGroup::AddMember(CFWCfgItem* iface)
{
    if (!iface || iface == this || m_members.Contains(iface))
        return;
    m_members.Add(iface);
    m_listText.Empty();
}

void CFWCfgIfaceGroup::ClearMembers()
{
    m_listText.Empty();
    while (m_members.GetCount() > 0)
        m_members.RemoveAt(m_members.GetCount() - 1);
}

int CFWCfgIfaceGroup::SetMembers(const char* list) { return ReplaceMembers(list, false); }
int CFWCfgIfaceGroup::LoadMembers(const char* list) { return ReplaceMembers(list, true); }

int CFWCfgIfaceGroup::ReplaceMembers(const char* list, bool takeRepeatsOnce)
{
    CFWCfg* document = GetDocument();
    if (!GetSection() || !document)
        return 0;
    CStringArray tokens;
    SplitTokens(list, tokens, ',', 0);
    std::vector<CFWCfgItem*> work;
    std::unordered_set<CFWCfgItem*> seen;
    for (INT_PTR i = 0; i < tokens.GetSize(); ++i) {
        CString token = tokens[i];
        token.Trim();
        CFWCfgItem* iface = document->FindInterface(token);
        if (!iface)
            return 0;
        // A group that holds this one already stays out, so groups never hold each other.
        if (IsReferrer(iface))
            continue;
        if (!seen.insert(iface).second) {
            if (takeRepeatsOnce)
                continue;
            return 0;
        }
        work.push_back(iface);
    }
    ClearMembers();
    for (CFWCfgItem* iface : work)
        AddMember(iface);
    return 1;
}

CString CFWCfgIfaceGroup::GetName() const
{
    if (m_xmlTarget)
        return m_xmlTarget->GetName();
    if (!m_xmlName.IsEmpty())
        return m_xmlName;
    return CFWCfgIfaceBase::GetName();
}

const char* CFWCfgIfaceGroup::GetNameSz() const
{
    if (!m_xmlTarget && m_xmlName.IsEmpty())
        return CFWCfgIfaceBase::GetNameSz();
    m_xmlNameSz = GetName();
    return m_xmlNameSz;
}

void CFWCfgIfaceGroup::MakeAuto(AutoKind kind, bool expanded)
{
    m_auto = kind;
    m_expanded = expanded;
    SetAutoCreated(kind != AutoKind::None);
}

bool CFWCfgIfaceGroup::KeepsHolderLines() const
{
    return IsAutoEntry() || IsSwitchedOffIface(this);
}

void CFWCfgIfaceGroup::NoteHolderLine(const CFWCfgItem* holder, int32_t line)
{
    if (!holder || line <= 0 || !KeepsHolderLines())
        return;
    Holders().lines[holder] = line;
}

CFWCfgIfaceGroup* CFWCfgIfaceGroup::MatchingGroup(const std::vector<CFWCfgItem*>& on) const
{
    auto* section = dynamic_cast<CFWCfgIfaceGroupsSect*>(GetSection());
    if (!section)
        return nullptr;
    std::vector<CFWCfgItem*> members;
    for (int m = 0; m < m_members.GetCount(); ++m)
        members.push_back(m_members.GetAt(m));
    // A group of the same members, else one of the members written (the switched-off ones
    // left out, as that group writes its own).
    const std::vector<CFWCfgItem*>* const lists[] = {&members, &on};
    for (const std::vector<CFWCfgItem*>* wanted : lists) {
        CFWCfgIfaceGroup* group = section->FindGroupOf(*wanted);
        if (group && group != this && !group->IsAutoEntry())
            return group;
    }
    return nullptr;
}

namespace {

CString JoinNames(const std::vector<CFWCfgItem*>& members, const char* separator)
{
    CString text;
    for (size_t i = 0; i < members.size(); ++i) {
        if (i > 0)
            text += separator;
        text += members[i]->GetName();
    }
    return text;
}

// Entries without a name of their own are named as their sections name them in messages.
void AddHolderMessage(CfgMessageKind kind, const CFWCfgItem* holder, const CString& reason)
{
    if (const auto* arp = dynamic_cast<const CFWCfgARPEntry*>(holder))
        AddCfgMessage(kind, arp->GetMessageLabel() + ": " + reason);
    else if (const auto* remote = dynamic_cast<const CFWCfgRemoteMgmt*>(holder))
        AddCfgMessage(kind, remote->GetMessageLabel() + ": " + reason);
    else if (const auto* setting = dynamic_cast<const CFWCfgIGMPSetting*>(holder))
        AddCfgMessage(kind, setting->GetMessageLabel() + ": " + reason);
    else
        AddCfgItemMessage(kind, holder, reason);
}

const char kLetsThrough[] = " The 9.x policy now lets through what the 8.x rule dropped.";

// Why an interface carries no traffic: switched off in 8.x, or held off by this XML write
// (an entry live in 8.x whose text 9.x cannot hold).
enum class OffCause : uint8_t { On, SwitchedOff, HeldOff };

OffCause OffCauseOf(const CFWCfgItem* iface, int depth)
{
    const auto* group = dynamic_cast<const CFWCfgIfaceGroup*>(iface);
    // A group of members is judged by them (the pass holds off a group whose members all are
    // switched off); the bound only guards a model built by hand, as groups never hold each
    // other in a circle and carriers run one way.
    if (group && group->GetMemberCount() > 0 && !(group->IsDisabled() && !group->IsHeldOff())) {
        if (depth >= 16)
            return OffCause::On;
        OffCause cause = OffCause::HeldOff;
        for (int m = 0; m < group->GetMemberCount(); ++m) {
            const OffCause member = OffCauseOf(group->GetMember(m), depth + 1);
            if (member == OffCause::On)
                return OffCause::On;
            if (member == OffCause::SwitchedOff)
                cause = OffCause::SwitchedOff;
        }
        return cause;
    }
    // The pass holds off only entries that 8.x had switched on.
    if (iface->IsHeldOff())
        return OffCause::HeldOff;
    if (iface->IsDisabled())
        return OffCause::SwitchedOff;
    const auto* base = dynamic_cast<const CFWCfgIfaceBase*>(iface);
    const CFWCfgItem* carrier = base ? base->GetCarrier() : nullptr;
    return carrier && depth < 16 ? OffCauseOf(carrier, depth + 1) : OffCause::On;
}

void AppendName(CString& names, const CString& name)
{
    if (!names.IsEmpty())
        names += ", ";
    names += name;
}

}  // namespace

CString IfaceTextNamesNothing(const CString& field, const CString& text)
{
    CString reason;
    reason.Format("%s \"%s\" names no interface or interface group that 9.x can hold; the entry is written disabled.",
                  static_cast<const char*>(field), static_cast<const char*>(text));
    return reason;
}

CString IfaceTextExpanded(const CString& field, const CString& text, const std::vector<CFWCfgItem*>& written)
{
    CString reason;
    reason.Format("%s \"%s\" is written as the interfaces it matches now, \"%s\"; the 9.x set is fixed: tunnels and "
                  "interfaces added later will not join it.",
                  static_cast<const char*>(field), static_cast<const char*>(text),
                  static_cast<const char*>(JoinNames(written, ", ")));
    return reason;
}

CString IfaceTextWrittenAs(const CString& field, const CString& text, const std::vector<CFWCfgItem*>& written)
{
    CString reason;
    reason.Format("%s \"%s\" is written as \"%s\".", static_cast<const char*>(field), static_cast<const char*>(text),
                  static_cast<const char*>(JoinNames(written, ", ")));
    return reason;
}

bool IsSwitchedOffIface(const CFWCfgItem* iface) { return iface && OffCauseOf(iface, 0) != OffCause::On; }

void CfgLeftOutIfaces::Add(const CFWCfgItem* iface)
{
    AppendName(OffCauseOf(iface, 0) == OffCause::HeldOff ? m_heldOff : m_switchedOff, IfaceTextOf(iface));
}

CString CfgLeftOutIfaces::Sentence() const
{
    CString sentence;
    if (!m_switchedOff.IsEmpty())
        sentence += " The interfaces switched off in 8.x carry no traffic and are left out: \"" + m_switchedOff + "\".";
    if (!m_heldOff.IsEmpty())
        sentence += " The interfaces this conversion writes disabled (see their ERRORs) are left out: \"" + m_heldOff +
                    "\".";
    return sentence;
}

std::vector<CFWCfgItem*> KeepSwitchedOn(const std::vector<CFWCfgItem*>& ifaces, CfgLeftOutIfaces* leftOut)
{
    std::vector<CFWCfgItem*> on;
    for (CFWCfgItem* iface : ifaces) {
        if (!IsSwitchedOffIface(iface))
            on.push_back(iface);
        else if (leftOut)
            leftOut->Add(iface);
    }
    return on;
}

CString IfaceTextOf(const CFWCfgItem* target)
{
    if (const auto* group = dynamic_cast<const CFWCfgIfaceGroup*>(target))
        return group->GetText();
    return target ? target->GetName() : CString();
}

std::vector<CFWCfgItem*> CFWCfgIfaceGroup::SwitchedOnMembers(CfgLeftOutIfaces* leftOut) const
{
    std::vector<CFWCfgItem*> members;
    for (int m = 0; m < m_members.GetCount(); ++m)
        members.push_back(m_members.GetAt(m));
    return KeepSwitchedOn(members, leftOut);
}

void CFWCfgIfaceGroup::BeginXmlPass()
{
    EndXmlPass();
    const std::vector<CFWCfgItem*> on = SwitchedOnMembers(nullptr);
    const int count = static_cast<int>(on.size());
    // A group of the text whose members are all switched off stands for no interface: its
    // holders cannot be served, and the group itself is written disabled.
    const bool allOff = count == 0 && m_members.GetCount() > 0;
    if (m_auto == AutoKind::None) {
        if (!allOff || IsDisabled())
            return;
        SetHeldOff(true);
    }
    // Holders this entry cannot serve are written disabled: a text that names nothing, a set
    // whose members are gone or switched off, or a list where the holder's attribute takes
    // one interface.
    bool referred = false;
    for (const Referral& registration : GetRegistrations()) {
        auto* holder = dynamic_cast<CFWCfgItem*>(registration.referrer);
        // Groups that hold this one leave it out themselves when it stands for nothing.
        if (!holder || dynamic_cast<CFWCfgIfaceGroup*>(holder))
            continue;
        referred = referred || holder->IsWrittenToXml();
        const bool cannotHold = m_auto == AutoKind::Unbound || count == 0 ||
                                (count > 1 && !holder->TakesIfaceGroup(registration.holder));
        if (!cannotHold || holder->IsDisabled())
            continue;
        holder->SetHeldOff(true);
        Holders().heldOff.insert(holder);
    }
    if (m_auto == AutoKind::Set && count == 1) {
        m_xmlTarget = on[0];
    } else if (m_auto == AutoKind::Set && count > 1) {
        m_xmlTarget = MatchingGroup(on);
        // Only a set an entry of the XML names is written.
        if (!m_xmlTarget && referred) {
            CString base;
            base.Format("AutoInterfaceGroup_%ld", NextAutoObjectNumber());
            m_xmlName = MakeUniqueAutoName(base, GetSection());
            m_writesElement = true;
        }
    }
}

// Whether the 8.x entry holding this text matched any traffic: the text named an interface
// that 8.x had switched on (one this write holds off counts; a text 9.x cannot hold that finds
// nothing now is taken to have named something, as the 8.x parser read it).
bool CFWCfgIfaceGroup::Matched8xTraffic(const CfgLeftOutIfaces& leftOut, int count) const
{
    if (m_auto != AutoKind::Unbound)
        return count > 0 || !leftOut.AllSwitchedOffIn8x();
    CFWCfg* document = GetDocument();
    std::vector<CFWCfgItem*> named;
    if (!document || !ExpandIfaceText(*document, GetText(), named))
        return true;
    return std::any_of(named.begin(), named.end(), [](const CFWCfgItem* iface) {
        return OffCauseOf(iface, 0) != OffCause::SwitchedOff;
    });
}

void CFWCfgIfaceGroup::WriteXmlPass()
{
    CFWCfg* document = GetDocument();
    const CString text = GetText();
    CfgLeftOutIfaces leftOut;
    const std::vector<CFWCfgItem*> on = SwitchedOnMembers(&leftOut);
    const int count = static_cast<int>(on.size());
    for (const Referral& registration : GetRegistrations()) {
        auto* holder = dynamic_cast<CFWCfgItem*>(registration.referrer);
        if (!holder || dynamic_cast<CFWCfgIfaceGroup*>(holder))
            continue;
        const CString field = holder->GetIfaceFieldName(registration.holder);
        CString reason;
        if (m_holders && m_holders->heldOff.count(holder)) {
            if (m_auto == AutoKind::Unbound || count == 0)
                reason = IfaceTextNamesNothing(field, text);
            else
                reason.Format("%s \"%s\" is a list of interfaces where 9.x takes one interface; the entry is "
                              "written disabled.",
                              static_cast<const char*>(field), static_cast<const char*>(text));
            reason += leftOut.Sentence();
            // A rule whose text matched nothing in 8.x (a wildcard matching nothing, switched-off
            // interfaces only) dropped nothing there either.
            if (holder->DropsMatches() && Matched8xTraffic(leftOut, count))
                reason += kLetsThrough;
            AddHolderMessage(CFGMSG_ERROR, holder, reason);
            const auto known = m_holders->lines.find(holder);
            if (known != m_holders->lines.end() && document)
                document->AddUnconvertedLineOnce(static_cast<uint32_t>(known->second), holder);
            continue;
        }
        if (holder->IsDisabled() || m_auto == AutoKind::None)
            continue;
        if (m_expanded) {
            reason = IfaceTextExpanded(field, text, on);
        } else if (!leftOut.IsEmpty()) {
            reason = IfaceTextWrittenAs(field, text, on);
        }
        if (!reason.IsEmpty())
            AddHolderMessage(CFGMSG_WARNING, holder, reason + leftOut.Sentence());
    }
    if (!m_writesElement)
        return;
    CString element = "<InterfaceGroup ";
    AppendXmlAttr(element, "Name", m_xmlName);
    AppendXmlAttr(element, "Members", JoinNames(on, ","));
    AppendXmlAttr(element, "Equivalent", "False");
    element += "/>\r\n";
    if (CFWCfgAutoObject* object = AddAutoXmlObject(document, element))
        object->SetPresent(1);
}

void CFWCfgIfaceGroup::EndXmlPass()
{
    if (m_holders) {
        for (CFWCfgItem* holder : m_holders->heldOff)
            holder->SetHeldOff(false);
        m_holders->heldOff.clear();
    }
    if (m_auto == AutoKind::None)
        SetHeldOff(false);
    m_xmlTarget = nullptr;
    m_xmlName.Empty();
    m_writesElement = false;
}

CString CFWCfgIfaceGroup::GetMemberText() const
{
    if (HasRawText() && m_members.GetCount() == 0)
        return GetRawText();
    CString text;
    for (int i = 0; i < m_members.GetCount(); ++i) {
        if (i > 0)
            text += ",";
        text += m_members.GetAt(i)->GetName();
    }
    return text;
}

CString CFWCfgIfaceGroup::GetMembersAsRead() const
{
    if (!m_patternText.IsEmpty())
        return m_patternText;
    return m_listText.IsEmpty() ? GetMemberText() : m_listText;
}

namespace {

// The 8.x kinds of an interface text: 1 physical (every interface that is neither a tunnel
// nor a VLAN), 2 IPsec tunnel, 4 VLAN; 0 for a group.
int IfaceKindOf(const CFWCfgItem* iface)
{
    const CFWCfgSect* section = iface->GetSection();
    if (!section)
        return 1;
    const CString& name = section->GetSectionName();
    if (name.CompareNoCase("VPNIFACES") == 0)
        return 2;
    if (name.CompareNoCase("VLAN") == 0)
        return 4;
    if (name.CompareNoCase("IFACEGROUPS") == 0)
        return 0;
    return 1;
}

CString Trimmed(const char* text)
{
    CString trimmed(text ? text : "");
    trimmed.Trim();
    return trimmed;
}

int KindOfWord(const CString& word)
{
    if (word.CompareNoCase("phys") == 0)
        return 1;
    if (word.CompareNoCase("vpn") == 0)
        return 2;
    if (word.CompareNoCase("vlan") == 0)
        return 4;
    return -1;
}

bool IsAutoIfaceEntry(const CFWCfgItem* item)
{
    const auto* group = dynamic_cast<const CFWCfgIfaceGroup*>(item);
    return group && group->IsAutoEntry();
}

std::string MemberKey(const std::vector<CFWCfgItem*>& members)
{
    return std::string(reinterpret_cast<const char*>(members.data()), members.size() * sizeof(CFWCfgItem*));
}

// One item of an interface text: an exclusion mark, a kind filter ("vpn:") and a name or pattern.
struct IfaceTextItem {
    bool include = true;
    int kind = 0;  // KindOfWord; 0 for no filter
    CString word;
    bool every = false;    // "*", "any" or "all" (Cfg_IsEveryIfaceWord)
    bool pattern = false;  // every, or a wildcard
};

// False for a blank item, an unknown kind word or a filter without a name.
bool ReadIfaceTextItem(const CString& piece, IfaceTextItem& item)
{
    CString token = Trimmed(piece);
    item.include = token.IsEmpty() || token[0] != '-';
    if (!item.include)
        token = Trimmed(token.Mid(1));
    item.word = token;
    const int colon = token.Find(':');
    if (colon >= 0) {
        item.kind = KindOfWord(Trimmed(token.Left(colon)));
        item.word = Trimmed(token.Mid(colon + 1));
    }
    item.every = Cfg_IsEveryIfaceWord(item.word.GetString()) != 0;
    item.pattern = item.every || item.word.FindOneOf("*?") >= 0;
    return !item.word.IsEmpty() && item.kind >= 0;
}

// The interfaces a pattern item matches now, in table order (`table` is read on first use).
void MatchIfaceTable(CFWCfg& document, std::vector<CFWCfgItem*>& table, const IfaceTextItem& item,
                     std::vector<CFWCfgItem*>& matched)
{
    if (table.empty())
        document.ListInterfaces(table);
    for (CFWCfgItem* iface : table) {
        if ((item.kind == 0 || IfaceKindOf(iface) == item.kind) &&
            (item.every || Str_MatchWildcard(iface->GetNameSz(), item.word, "*", "?")))
            matched.push_back(iface);
    }
}

// The interface or group a plain item names, of its kind; null when none (auto entries stand
// for texts, not names).
CFWCfgItem* FindNamedIface(CFWCfg& document, const IfaceTextItem& item)
{
    CFWCfgItem* iface = document.FindInterface(item.word);
    if (!iface || IsAutoIfaceEntry(iface) || (item.kind != 0 && IfaceKindOf(iface) != item.kind))
        return nullptr;
    return iface;
}

}  // namespace

bool ResolveIfaceSetText(CFWCfg& document, const char* text, std::vector<CFWCfgItem*>& members, bool* expanded)
{
    members.clear();
    if (expanded)
        *expanded = false;
    CStringArray tokens;
    SplitTokens(text ? text : "", tokens, ',', 0);
    auto add = [&](CFWCfgItem* iface) {
        if (std::find(members.begin(), members.end(), iface) == members.end())
            members.push_back(iface);
    };
    std::vector<CFWCfgItem*> table;  // the interfaces in table order, read once when needed
    for (INT_PTR i = 0; i < tokens.GetSize(); ++i) {
        IfaceTextItem item;
        // An exclusion takes interfaces away from a set 9.x would have to hold as it stands.
        if (!ReadIfaceTextItem(tokens[i], item) || !item.include) {
            members.clear();
            return false;
        }
        if (item.every && item.kind == 0) {
            CFWCfgItem* any = document.FindInterface("any");
            if (!any) {
                members.clear();
                return false;
            }
            add(any);
            continue;
        }
        if (item.pattern) {
            std::vector<CFWCfgItem*> matched;
            MatchIfaceTable(document, table, item, matched);
            if (matched.empty()) {
                members.clear();
                return false;
            }
            for (CFWCfgItem* iface : matched)
                add(iface);
            if (expanded)
                *expanded = true;
            continue;
        }
        CFWCfgItem* iface = FindNamedIface(document, item);
        if (!iface) {
            members.clear();
            return false;
        }
        add(iface);
    }
    return !members.empty();
}

namespace {

void ExpandGroupMembers(const CFWCfgItem* iface, std::vector<CFWCfgItem*>& out, int depth)
{
    const auto* group = dynamic_cast<const CFWCfgIfaceGroup*>(iface);
    if (!group || depth >= 16) {
        out.push_back(const_cast<CFWCfgItem*>(iface));
        return;
    }
    for (int m = 0; m < group->GetMemberCount(); ++m)
        ExpandGroupMembers(group->GetMember(m), out, depth + 1);
}

}  // namespace

bool ExpandIfaceText(CFWCfg& document, const char* text, std::vector<CFWCfgItem*>& members)
{
    members.clear();
    CStringArray tokens;
    SplitTokens(text ? text : "", tokens, ',', 0);
    std::vector<CFWCfgItem*> table;  // the interfaces in table order, read once when needed
    for (INT_PTR i = 0; i < tokens.GetSize(); ++i) {
        IfaceTextItem item;
        std::vector<CFWCfgItem*> named;
        if (!ReadIfaceTextItem(tokens[i], item)) {
            members.clear();
            return false;
        }
        if (item.pattern) {
            MatchIfaceTable(document, table, item, named);
        } else if (CFWCfgItem* iface = FindNamedIface(document, item)) {
            ExpandGroupMembers(iface, named, 0);
        } else {
            members.clear();
            return false;
        }
        for (CFWCfgItem* iface : named) {
            const auto at = std::find(members.begin(), members.end(), iface);
            if (item.include && at == members.end())
                members.push_back(iface);
            else if (!item.include && at != members.end())
                members.erase(at);
        }
    }
    return true;
}

namespace {

// Where the name of one item of an interface text lies (`begin` and `end`): behind a kind filter
// ("vpn:") and an exclusion mark ("-"), blanks trimmed. False for an item that holds none.
bool IfaceItemName(std::string_view item, size_t& begin, size_t& end)
{
    begin = item.find(':');
    begin = begin == std::string_view::npos ? 0 : begin + 1;
    begin = item.find_first_not_of(" \t", begin);
    if (begin != std::string_view::npos && item[begin] == '-')
        begin = item.find_first_not_of(" \t", begin + 1);
    if (begin == std::string_view::npos)
        return false;
    end = item.find_last_not_of(" \t") + 1;
    return true;
}

}  // namespace

CString RenameIfaceInText(const CString& text, const CString& oldName, const CString& newName)
{
    const std::string in(text.Str());
    std::string out;
    size_t start = 0;
    for (;;) {
        const size_t comma = in.find(',', start);
        std::string piece = in.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t begin = 0;
        size_t end = 0;
        if (IfaceItemName(piece, begin, end) &&
            CString(piece.substr(begin, end - begin).c_str()).CompareNoCase(oldName) == 0)
            piece.replace(begin, end - begin, newName.Str());
        out += piece;
        if (comma == std::string::npos)
            break;
        out += ',';
        start = comma + 1;
    }
    return CString(out.c_str());
}

void ForEachNameInIfaceText(const CString& text, const std::function<void(std::string_view)>& visit)
{
    const std::string_view in = text.View();
    size_t start = 0;
    for (;;) {
        const size_t comma = in.find(',', start);
        const std::string_view piece = in.substr(start, comma == std::string_view::npos ? comma : comma - start);
        size_t begin = 0;
        size_t end = 0;
        if (IfaceItemName(piece, begin, end))
            visit(piece.substr(begin, end - begin));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
}

std::vector<CFWCfgItem*> IfaceListOf(const CFWCfgIfaceRefList& list)
{
    std::vector<CFWCfgItem*> ifaces;
    ifaces.reserve(static_cast<size_t>(list.GetCount()));
    for (int i = 0; i < list.GetCount(); ++i)
        ifaces.push_back(list.GetAt(i));
    return ifaces;
}

bool TellRenamedOut(const CFWCfgItem* holder, const std::vector<CFWCfgItem*>& before,
                    const std::vector<CFWCfgItem*>& after, const CString& newName, const CString& pattern,
                    const char* set)
{
    if (before == after)
        return false;
    for (const CFWCfgItem* member : before) {
        if (std::find(after.begin(), after.end(), member) != after.end())
            continue;
        CString reason;
        reason.Format("%s, renamed, no longer matches the pattern %s and leaves %s", static_cast<const char*>(newName),
                      static_cast<const char*>(pattern), set);
        AddCfgItemMessage(CFGMSG_WARNING, holder, reason);
    }
    return true;
}

// A pattern holds what it matches: after a rename the set holds what its written pattern
// matches (as the text read again would), and a member that leaves it is named in a WARNING.
void CFWCfgIfaceGroup::RefitPattern(const CString& pattern, const CString& newName)
{
    CFWCfg* document = GetDocument();
    std::vector<CFWCfgItem*> members;
    bool expanded = false;
    if (!document || !m_expanded || !ResolveIfaceSetText(*document, pattern, members, &expanded))
        return;
    if (!TellRenamedOut(this, IfaceListOf(m_members), members, newName, pattern, "the set"))
        return;
    m_members.RemoveAll();
    for (CFWCfgItem* member : members)
        m_members.Add(member);
}

void CFWCfgIfaceGroup::RenameInOwnTexts(const CString& oldName, const CString& newName, bool refitPatterns)
{
    if (IsComment())
        return;
    if (IsAutoEntry()) {
        const CString renamed = RenameIfaceInText(GetText(), oldName, newName);
        if (renamed != GetText())
            SetName(renamed);
        if (refitPatterns)
            RefitPattern(GetText(), newName);
        return;
    }
    if (!m_patternText.IsEmpty()) {
        SetString(m_patternText, RenameIfaceInText(m_patternText, oldName, newName));
        if (refitPatterns)
            RefitPattern(m_patternText, newName);
    }
    if (HasRawText())
        SetRawText(RenameIfaceInText(GetRawText(), oldName, newName));
    if (!m_listText.IsEmpty())
        m_listText = RenameIfaceInText(m_listText, oldName, newName);
}

void CFWCfgIfaceGroup::ListKeptIfaceTexts(std::vector<const CString*>& texts) const
{
    if (IsComment())
        return;
    if (IsAutoEntry()) {
        texts.push_back(&m_name);
        return;
    }
    if (!m_patternText.IsEmpty())
        texts.push_back(&m_patternText);
    if (HasRawText())
        texts.push_back(&GetRawText());
    if (!m_listText.IsEmpty())
        texts.push_back(&m_listText);
}

void CFWCfgIfaceGroupsSect::RenameInTexts(const CString& oldName, const CString& newName, bool refitPatterns)
{
    for (int i = 0; i < GetItemCount(); ++i) {
        if (auto* group = dynamic_cast<CFWCfgIfaceGroup*>(GetItem(i)))
            group->RenameInOwnTexts(oldName, newName, refitPatterns);
    }
}

void CFWCfgIfaceGroup::SetModified(int value)
{
    if (auto* section = dynamic_cast<CFWCfgIfaceGroupsSect*>(GetSection()))
        section->NoteChange();
    CFWCfgIfaceBase::SetModified(value);
}

CString CFWCfgIfaceGroup::GetDescription(int flags) const
{
    if (flags != 0)
        return CString();
    CString text;
    for (int i = 0; i < m_members.GetCount(); ++i) {
        text += m_members.GetAt(i)->GetName();
        if (text.GetLength() >= 20) {
            text += ", ...";
            break;
        }
        text += ", ";
    }
    text.TrimRight(", ");
    return text;
}

bool CFWCfgIfaceGroup::Validate()
{
    SetErrorText(CString());
    if (IsAutoEntry())
        return true;
    CString error;
    CString name = m_name;
    if (!ValidateObjectName(name, LoadStringFormat(IDS_CFG_IFACE_GROUP), 32, error, 0)) {
        SetErrorText(error);
        return false;
    }
    CFWCfgSect* section = GetSection();
    if (!m_equivalent || !section)
        return true;
    for (int i = 0; i < section->GetItemCount(); ++i) {
        auto* earlier = dynamic_cast<CFWCfgIfaceGroup*>(section->GetItem(i));
        if (earlier == this)
            break;
        if (!earlier || !earlier->m_equivalent)
            continue;
        for (int m = 0; m < earlier->GetMemberCount(); ++m) {
            CFWCfgItem* iface = earlier->GetMember(m);
            if (IsMember(iface)) {
                SetErrorText(LoadStringFormat(IDS_CFG_EQUIVALENT_MEMBER, static_cast<const char*>(iface->GetName())));
                return false;
            }
        }
    }
    return true;
}

CString CFWCfgIfaceGroup::GetCfgText() const
{
    if (IsAutoEntry())
        return CString();
    CString line = m_name + "  " + (m_patternText.IsEmpty() ? GetMemberText() : m_patternText);
    if (m_equivalent)
        line += "  EQUIVALENT yes";
    return line + "\r\n";
}

void CFWCfgIfaceGroup::AppendXml(CString& xml, int)
{
    if (IsAutoEntry())
        return;
    CfgLeftOutIfaces leftOut;
    const std::vector<CFWCfgItem*> on = SwitchedOnMembers(&leftOut);
    // A list kept as text (no members) is written as it was read.
    CString members = GetMemberText();
    if (m_members.GetCount() > 0 && !on.empty())
        members = JoinNames(on, ",");
    CString reason;
    if (!m_patternText.IsEmpty() && m_expanded)
        reason.Format("members \"%s\" are written as the interfaces they match now, \"%s\"; the 9.x set is fixed: "
                      "tunnels and interfaces added later will not join it.",
                      static_cast<const char*>(m_patternText), static_cast<const char*>(JoinNames(on, ", ")));
    else if (!leftOut.IsEmpty() && !on.empty())
        reason.Format("members \"%s\" are written as \"%s\".", static_cast<const char*>(GetMembersAsRead()),
                      static_cast<const char*>(JoinNames(on, ", ")));
    else if (leftOut.AllSwitchedOffIn8x())
        reason.Format("members \"%s\" are all switched off; the group is written disabled.",
                      static_cast<const char*>(GetMembersAsRead()));
    else if (!leftOut.IsEmpty())
        reason.Format("members \"%s\" all carry no traffic; the group is written disabled.",
                      static_cast<const char*>(GetMembersAsRead()));
    // Members this conversion holds off were live in 8.x: the sentence says so.
    const bool named = !on.empty() || !leftOut.AllSwitchedOffIn8x();
    if (!reason.IsEmpty() && (!IsDisabled() || IsHeldOff()))
        AddCfgItemMessage(CFGMSG_WARNING, this, reason + (named ? leftOut.Sentence() : CString()));
    xml += "<InterfaceGroup ";
    if (!m_name.IsEmpty())
        AppendXmlAttr(xml, "Name", m_name);
    AppendXmlAttr(xml, "Members", members);
    AppendXmlAttr(xml, "Equivalent", m_equivalent ? "True" : "False");
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    xml += "/>\r\n";
}

// ---- the section ----

CFWCfgIfaceGroupsSect::CFWCfgIfaceGroupsSect(CFWCfg* document) : CFWCfgSect(document, nullptr)
{
    SetName("IFACEGROUPS");
    SetDescription(kDescription);
}

CFWCfgItem* CFWCfgIfaceGroupsSect::CreateItem() { return new CFWCfgIfaceGroup(this); }

void CFWCfgIfaceGroupsSect::SetModified(int value)
{
    NoteChange();
    CFWCfgSect::SetModified(value);
}

CFWCfgIfaceGroup* CFWCfgIfaceGroupsSect::FindGroup(const char* list)
{
    CFWCfg* document = GetDocument();
    if (!list || !document)
        return nullptr;
    // A name that finds nothing makes the list match no group: left out, it would bind the
    // rest (or, for a list of unknown names, nothing at all) to a group that means less.
    std::vector<CFWCfgItem*> members;
    bool expanded = false;
    if (!ResolveIfaceSetText(*document, list, members, &expanded) || expanded)
        return nullptr;
    CFWCfgIfaceGroup* group = FindGroupOf(members);
    return group && !group->IsAutoEntry() ? group : nullptr;
}

CFWCfgIfaceGroup* CFWCfgIfaceGroupsSect::FindGroupOf(const std::vector<CFWCfgItem*>& members)
{
    if (members.empty())
        return nullptr;
    if (m_indexedChanges != m_changes) {
        m_byMembers.clear();
        for (int i = 0; i < GetItemCount(); ++i) {
            auto* group = dynamic_cast<CFWCfgIfaceGroup*>(GetItem(i));
            // An entry of an expanded pattern or of a text that finds nothing stands for its
            // text, not for a set another text may name.
            if (!group || group->IsComment() || group->GetMemberCount() == 0 || group->IsUnboundText() ||
                (group->IsAutoEntry() && group->IsExpandedPattern()) || (group->IsDisabled() && !group->IsHeldOff()))
                continue;
            std::vector<CFWCfgItem*> held;
            for (int m = 0; m < group->GetMemberCount(); ++m)
                held.push_back(group->GetMember(m));
            m_byMembers.try_emplace(MemberKey(held), group);
        }
        m_indexedChanges = m_changes;
    }
    auto it = m_byMembers.find(MemberKey(members));
    return it != m_byMembers.end() ? it->second : nullptr;
}

CFWCfgItem* CFWCfgIfaceGroupsSect::BindText(const char* text)
{
    CFWCfg* document = GetDocument();
    const CString trimmed = Trimmed(text);
    if (!document || trimmed.IsEmpty())
        return nullptr;
    if (auto* known = dynamic_cast<CFWCfgIfaceGroup*>(FindItem(trimmed)); known && known->IsAutoEntry())
        return known->IsUnboundText() ? nullptr : known;
    std::vector<CFWCfgItem*> members;
    bool expanded = false;
    if (!ResolveIfaceSetText(*document, trimmed, members, &expanded))
        return nullptr;
    // A pattern keeps an entry of its own even when it matches one interface or a group:
    // its holders are told that the 9.x set no longer follows the pattern.
    if (!expanded) {
        if (members.size() == 1)
            return members[0];
        if (CFWCfgIfaceGroup* group = FindGroupOf(members))
            return group;
    }
    return MakeAutoEntry(trimmed, CFWCfgIfaceGroup::AutoKind::Set, expanded, members);
}

CFWCfgIfaceGroup* CFWCfgIfaceGroupsSect::UnboundEntry(const char* text)
{
    const CString trimmed = Trimmed(text);
    if (trimmed.IsEmpty())
        return nullptr;
    if (auto* known = dynamic_cast<CFWCfgIfaceGroup*>(FindItem(trimmed)); known && known->IsUnboundText())
        return known;
    return MakeAutoEntry(trimmed, CFWCfgIfaceGroup::AutoKind::Unbound, false, {});
}

CFWCfgIfaceGroup* CFWCfgIfaceGroupsSect::MakeAutoEntry(const CString& text, CFWCfgIfaceGroup::AutoKind kind,
                                                       bool expanded, const std::vector<CFWCfgItem*>& members)
{
    auto* entry = static_cast<CFWCfgIfaceGroup*>(CreateItem());
    if (!entry)
        return nullptr;
    entry->MakeAuto(kind, expanded);
    entry->SetName(text);
    for (CFWCfgItem* iface : members)
        entry->AddMember(iface);
    NoteChange();
    return entry;
}

void CFWCfgIfaceGroupsSect::BeginWrite(int flags)
{
    CFWCfgSect::BeginWrite(flags);
    if (!(flags & CFGWRITE_XML))
        return;
    // Texts that bind to nothing first: the interfaces they hold off (a server whose SRCIF names
    // nothing) are then left out of the sets that name them.
    for (const bool unbound : {true, false}) {
        for (int i = 0; i < GetItemCount(); ++i) {
            auto* group = dynamic_cast<CFWCfgIfaceGroup*>(GetItem(i));
            if (group && !group->IsComment() && group->IsUnboundText() == unbound)
                group->BeginXmlPass();
        }
    }
}

bool CFWCfgIfaceGroupsSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    // Before the section's footer, which takes the pending messages.
    if (flags & CFGWRITE_XML) {
        for (int i = 0; i < GetItemCount(); ++i) {
            if (auto* group = dynamic_cast<CFWCfgIfaceGroup*>(GetItem(i)); group && !group->IsComment())
                group->WriteXmlPass();
        }
    }
    return CFWCfgSect::Write(out, documents, flags);
}

void CFWCfgIfaceGroupsSect::EndWrite(int flags)
{
    for (int i = 0; i < GetItemCount(); ++i) {
        if (auto* group = dynamic_cast<CFWCfgIfaceGroup*>(GetItem(i)); group && !group->IsComment())
            group->EndXmlPass();
    }
    CFWCfgSect::EndWrite(flags);
}

bool CFWCfgIfaceGroupsSect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    return LoadParserRows(*this, Cfg_GetIfaceGroupCount, Cfg_GetIfaceGroup, [&](const CfgOrigin& origin, const CfgIfaceGroupRec& record) -> CFWCfgItem* {
        auto* group = static_cast<CFWCfgIfaceGroup*>(CreateItem());
        if (!group)
            return nullptr;
        group->SetDisabled(origin.disabled);
        group->SetName(FieldText(record.name));
        group->SetEquivalent(record.flags & 1);
        CString members(record.members ? record.members : "");
        members.Trim();
        // Kind filters and wildcards ("vpn:br-*") are expanded to the interfaces they match
        // now; the 8.x line keeps the pattern. A list the model cannot hold even so (an
        // unknown name, an exclusion) is kept as written, and the line can then only be
        // edited as text.
        std::vector<CFWCfgItem*> resolved;
        bool expanded = false;
        if (members.FindOneOf("*?:") < 0 && group->LoadMembers(members)) {
            // plain names, held as they are; messages quote them as written
            group->m_listText = members;
        } else if (ResolveIfaceSetText(*document, members, resolved, &expanded)) {
            group->ClearMembers();
            for (CFWCfgItem* iface : resolved)
                group->AddMember(iface);
            group->m_patternText = members;
            group->m_expanded = expanded;
        } else {
            group->ClearMembers();
            group->SetRawText(members);
            document->AddUnconvertedLine(static_cast<uint32_t>(origin.line));
        }
        return group;
    });
}
