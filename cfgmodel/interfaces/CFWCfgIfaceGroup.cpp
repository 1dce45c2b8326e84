#include "cfgmodel/interfaces/CFWCfgIfaceGroup.h"

#include <unordered_set>
#include <vector>

#include "cfgmodel/CFWCfg.h"
#include "cfgmodel/CfgFieldChecks.h"
#include "cfgmodel/CfgStringIds.h"
#include "cfgmodel/CfgText.h"
#include "cfgmodel/CfgXml.h"
#include "cfgmodel/LoadStringFormat.h"
#include "cfgmodel/CfgRowLoader.h"
#include "cfgparser/CfgAccessors.h"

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

void CFWCfgIfaceGroup::AddMember(CFWCfgItem* iface)
{
    if (!iface || iface == this || m_members.Contains(iface))
        return;
    m_members.Add(iface);
}

void CFWCfgIfaceGroup::ClearMembers()
{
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

namespace {

// The list's interfaces in the list's order; names that find nothing are left out.
std::vector<CFWCfgItem*> ResolveList(CFWCfg* document, const char* list)
{
    std::vector<CFWCfgItem*> found;
    CStringArray tokens;
    SplitTokens(list, tokens, ',', 0);
    for (INT_PTR i = 0; i < tokens.GetSize(); ++i) {
        tokens[i].Trim();
        if (CFWCfgItem* iface = document->FindInterface(tokens[i]))
            found.push_back(iface);
    }
    return found;
}

std::string MemberKey(const std::vector<CFWCfgItem*>& members)
{
    return std::string(reinterpret_cast<const char*>(members.data()), members.size() * sizeof(CFWCfgItem*));
}

}  // namespace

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
    CString line = m_name + "  " + GetMemberText();
    if (m_equivalent)
        line += "  EQUIVALENT yes";
    return line + "\r\n";
}

void CFWCfgIfaceGroup::AppendXml(CString& xml, int)
{
    xml += "<InterfaceGroup ";
    if (!m_name.IsEmpty())
        AppendXmlAttr(xml, "Name", m_name);
    AppendXmlAttr(xml, "Members", GetMemberText());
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
    if (m_indexedChanges != m_changes) {
        m_byMembers.clear();
        for (int i = 0; i < GetItemCount(); ++i) {
            auto* group = dynamic_cast<CFWCfgIfaceGroup*>(GetItem(i));
            if (!group || group->IsComment())
                continue;
            std::vector<CFWCfgItem*> members;
            for (int m = 0; m < group->GetMemberCount(); ++m)
                members.push_back(group->GetMember(m));
            m_byMembers.try_emplace(MemberKey(members), group);
        }
        m_indexedChanges = m_changes;
    }
    auto it = m_byMembers.find(MemberKey(ResolveList(document, list)));
    return it != m_byMembers.end() ? it->second : nullptr;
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
        group->SetName(RecordText(record.name));
        group->SetEquivalent(record.flags & 1);
        CString members(record.members ? record.members : "");
        members.Trim();
        // A list the model cannot hold (wildcards, unknown names) is kept as written, and
        // the line can then only be edited as text.
        if (members.FindOneOf("*?") >= 0 || !group->LoadMembers(members)) {
            group->ClearMembers();
            group->SetRawText(members);
            document->AddUnconvertedLine(static_cast<uint32_t>(origin.line));
        }
        return group;
    });
}
