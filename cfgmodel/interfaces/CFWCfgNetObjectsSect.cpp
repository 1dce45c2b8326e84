#include "cfgmodel/interfaces/CFWCfgNetObjectsSect.h"

#include <algorithm>
#include <cstring>

#include "cfgmodel/CFWCfg.h"
#include "cfgmodel/CFWCfgException.h"
#include "cfgmodel/CfgText.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgparser/CfgAccessors.h"
#include "foundation/Ascii.h"

namespace {

const char kDescription[] =
    "################### NETOBJECTS - setup netobject names and expressions\r\n"
    "#Syntax:\r\n"
    "# <name> <expression>\r\n"
    "#\r\n"
    "# Example expressions:\r\n"
    "#   Host:  <ipaddr>\r\n"
    "#   Net:   <netaddr>/<0..32>\r\n"
    "#   Net:   <netaddr>/<netmask>\r\n"
    "#   Range: <ipaddr> - <ipaddr>\r\n"
    "#   Group: <addr|name>[, <addr|name>, ...]\r\n"
    "#\r\n";

CString Trimmed(const char* text)
{
    CString t(text);
    TrimString(t);
    return t;
}

bool StartsWithLetter(const CString& text)
{
    char c = text.IsEmpty() ? '\0' : text[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Short enough to need no allocation.
std::string RangeKey(uint32_t low, uint32_t high)
{
    char key[1 + sizeof low + sizeof high] = {'R'};
    std::memcpy(key + 1, &low, sizeof low);
    std::memcpy(key + 1 + sizeof low, &high, sizeof high);
    return std::string(key, sizeof key);
}

// Groups with the same members in the same order, with the same exclusion marks, share a key.
std::string GroupKey(const CFWCfgNetObject* group)
{
    std::vector<std::pair<uintptr_t, bool>> members;
    for (int i = 0; i < group->GetMemberCount(); ++i)
        members.emplace_back(reinterpret_cast<uintptr_t>(group->GetMember(i)), group->IsExcluded(group->GetMember(i)));
    std::string key = "G";
    for (const auto& [pointer, excluded] : members) {
        key.append(reinterpret_cast<const char*>(&pointer), sizeof pointer);
        key += excluded ? '-' : '+';
    }
    return key;
}

// The lists a,b and b,a stay two groups: equal groups list their members in one order.
bool SameOrder(const CFWCfgNetObject* a, const CFWCfgNetObject* b)
{
    for (int i = 0; i < a->GetMemberCount(); ++i) {
        if (a->GetMember(i) != b->GetMember(i))
            return false;
    }
    return true;
}

CFWCfgNetObject* AsNetObject(CFWCfgObject* object) { return dynamic_cast<CFWCfgNetObject*>(object); }

}  // namespace

std::string NetObjectKey(const char* name)
{
    std::string key = name ? name : "";
    for (char& c : key)
        c = static_cast<char>(Ascii_ToLower(c));
    return key;
}

CFWCfgNetObjectsSect::CFWCfgNetObjectsSect(CFWCfg* document, CFWCfgSect* parentSection)
    : CFWCfgSect(document, parentSection)
{
    SetName("NETOBJECTS");
    SetDescription(kDescription);
}

CFWCfgNetObjectsSect::~CFWCfgNetObjectsSect()
{
    m_filed.clear();
    m_dirty.clear();
}

CFWCfgItem* CFWCfgNetObjectsSect::CreateItem() { return new CFWCfgNetObject(this); }
CFWCfgNetObject* CFWCfgNetObjectsSect::NewObject() { return static_cast<CFWCfgNetObject*>(CreateItem()); }

CFWCfgItem* CFWCfgNetObjectsSect::FindItem(const char* name) { return FindByName(name, true, false); }

// ---- the range and member indexes ----

void CFWCfgNetObjectsSect::MarkDirty(CFWCfgNetObject* object)
{
    if (object && !object->m_dirty) {
        object->m_dirty = true;
        object->m_dirtyPos = m_dirty.size();
        m_dirty.push_back(object);
    }
}

void CFWCfgNetObjectsSect::Unfile(CFWCfgNetObject* object)
{
    if (object->m_dirty) {
        // The last dirty object takes its place.
        CFWCfgNetObject* last = m_dirty.back();
        m_dirty[object->m_dirtyPos] = last;
        last->m_dirtyPos = object->m_dirtyPos;
        m_dirty.pop_back();
        object->m_dirty = false;
    }
    if (!object->m_filed)
        return;
    auto it = m_filed.find(object->m_filedKey);
    if (it != m_filed.end()) {
        Unlist(it->second, object);
        if (it->second.objects.empty())
            m_filed.erase(it);
    }
    object->m_filed = false;
    object->m_filedKey.clear();
}

// Out of its key's list in one step: the last of the list takes its place (lookups pick the
// first in section order, whatever the list's order).
void CFWCfgNetObjectsSect::Unlist(FiledList& list, CFWCfgNetObject* object)
{
    if (list.first == object)
        list.first = nullptr;
    std::vector<CFWCfgNetObject*>& objects = list.objects;
    size_t pos = object->m_filedPos;
    if (pos >= objects.size() || objects[pos] != object)
        return;
    objects[pos] = objects.back();
    objects[pos]->m_filedPos = pos;
    objects.pop_back();
}

void CFWCfgNetObjectsSect::RefreshFiling()
{
    std::vector<CFWCfgNetObject*> dirty;
    dirty.swap(m_dirty);
    for (CFWCfgNetObject* object : dirty) {
        object->m_dirty = false;
        if (object->m_filed) {
            auto it = m_filed.find(object->m_filedKey);
            if (it != m_filed.end())
                Unlist(it->second, object);
            object->m_filed = false;
        }
        if (object->IsComment())
            continue;
        IpRange own = object->GetOwnRange();
        object->m_filedKey = object->IsGroup() ? GroupKey(object) : RangeKey(own.first, own.last);
        FiledList& list = m_filed[object->m_filedKey];
        object->m_filedPos = list.objects.size();
        list.objects.push_back(object);
        object->m_filed = true;
        if (list.first && IndexOfItem(object) < IndexOfItem(list.first))
            list.first = nullptr;  // the remembered answer is no longer the first
    }
}

template <class Test>
CFWCfgNetObject* CFWCfgNetObjectsSect::FirstFiled(const std::string& key, bool remember, Test test)
{
    RefreshFiling();
    auto it = m_filed.find(key);
    if (it == m_filed.end())
        return nullptr;
    FiledList& list = it->second;
    if (remember && list.first && list.firstOrder == GetOrderChanges() && test(list.first))
        return list.first;
    CFWCfgNetObject* best = nullptr;
    int bestIndex = 0;
    for (CFWCfgNetObject* object : list.objects) {
        if (!test(object))
            continue;
        int index = IndexOfItem(object);
        if (index >= 0 && (!best || index < bestIndex)) {
            best = object;
            bestIndex = index;
        }
    }
    if (remember) {
        list.first = best;
        list.firstOrder = GetOrderChanges();
    }
    return best;
}

// ---- lookups ----

CFWCfgNetObject* CFWCfgNetObjectsSect::FindByName(const char* text, bool namesOnly, bool searchParent)
{
    CString name = Trimmed(text);
    if (name.IsEmpty())
        return nullptr;
    if (IsPlainToken(name)) {
        if (CFWCfgNetObject* hit = AsNetObject(m_index.Find(NetObjectKey(name).c_str())))
            return hit;
        auto* parent = dynamic_cast<CFWCfgNetObjectsSect*>(GetParentSection());
        return searchParent && parent ? parent->FindByName(name, namesOnly, true) : nullptr;
    }
    if (namesOnly)
        return nullptr;
    // Objects named by a literal: the first of this section's entries of that name.
    return AsNetObject(CFWCfgSect::FindItem(name));
}

CFWCfgNetObject* CFWCfgNetObjectsSect::FindByRangeText(const char* text)
{
    IpRange range;
    if (!text || !Ip_ParseRange(&range, text, nullptr, nullptr))
        return nullptr;
    return FindByRange(range.first, range.last);
}

CFWCfgNetObject* CFWCfgNetObjectsSect::FindByRange(uint32_t low, uint32_t high)
{
    CFWCfgNetObject* found = FirstFiled(RangeKey(low, high), true, [&](CFWCfgNetObject* object) {
        IpRange own = object->GetOwnRange();
        return !object->IsGroup() && !object->IsComment() && own.first == low && own.last == high;
    });
    if (found)
        return found;
    auto* parent = dynamic_cast<CFWCfgNetObjectsSect*>(GetParentSection());
    return parent ? parent->FindByRange(low, high) : nullptr;
}

CFWCfgNetObject* CFWCfgNetObjectsSect::FindEqualGroup(CFWCfgNetObject* group)
{
    if (!group || group->GetMemberCount() == 0)
        return nullptr;
    std::string key = GroupKey(group);
    for (CFWCfgNetObjectsSect* section = this; section;
         section = dynamic_cast<CFWCfgNetObjectsSect*>(section->GetParentSection())) {
        CFWCfgNetObject* found = section->FirstFiled(key, false, [&](CFWCfgNetObject* object) {
            return object != group && object->IsGroup() && !object->IsComment() && object->HasSameMembers(group) &&
                   SameOrder(object, group);
        });
        if (found)
            return found;
    }
    return nullptr;
}

CFWCfgNetObject* CFWCfgNetObjectsSect::FindByText(const char* text) { return FindByText(text, nullptr); }

CFWCfgNetObject* CFWCfgNetObjectsSect::FindByText(const char* text, CFWCfgNetObject** unmatchedGroup)
{
    CString t = Trimmed(text);
    if (t.IsEmpty())
        return nullptr;
    // A text without letters, commas or wildcards is a plain literal: what a scratch object
    // would make of it is the range parsed whole.
    if (t.FindOneOf("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz,*?") < 0) {
        IpRange range;
        const char* end = nullptr;
        if (!Ip_ParseRange(&range, t, &end, nullptr) || (end && *end))
            return nullptr;
        return FindByRange(range.first, range.last);
    }
    CFWCfgNetObject* scratch = NewObject();
    if (!scratch)
        return nullptr;
    if (scratch->SetAddress(t) != 0) {
        scratch->DoDelete();
        return nullptr;
    }
    if (scratch->IsGroup()) {
        CFWCfgNetObject* equal = FindEqualGroup(scratch);
        if (!equal && unmatchedGroup) {
            *unmatchedGroup = scratch;
            return nullptr;
        }
        scratch->DoDelete();
        return equal;
    }
    scratch->DoDelete();
    return StartsWithLetter(t) ? FindByName(t, true, true) : FindByRangeText(t);
}

CFWCfgNetObject* CFWCfgNetObjectsSect::ResolveAddress(const char* text, int* status)
{
    if (status)
        *status = 1;
    CString t = Trimmed(text);
    if (t.IsEmpty())
        return nullptr;
    bool plain = IsPlainToken(t) != 0;
    if (plain) {
        if (CFWCfgNetObject* named = FindByName(t, true, true))
            return named;
    }
    CFWCfgNetObject* parsedGroup = nullptr;
    CFWCfgNetObject* existing = FindByText(t, &parsedGroup);
    if (parsedGroup) {
        // A group no group equals: the object parsed for the search becomes the new group,
        // placed at the end behind its members as a new object would be.
        RemoveItem(parsedGroup);
        AddItem(parsedGroup);
        MarkDirty(parsedGroup);
        return NewAutoGroup(parsedGroup);
    }
    if (existing && !IsPlainToken(existing->GetName()))
        return existing;  // literal objects are shared by every referrer
    CFWCfgNetObject* object = NewObject();
    if (!object)
        return nullptr;
    int result = object->SetAddress(t);
    if (result != 0) {
        if (status)
            *status = result;
        object->DoDelete();
        return nullptr;
    }
    if (!existing) {
        if (object->IsGroup())
            return NewAutoGroup(object);
        if (plain) {
            object->DoDelete();
            return nullptr;
        }
    }
    // A literal never answers a named object: it gets its own object named by the text.
    object->SetName(t);
    object->SetAutoCreated(1);
    object->SetPresent(1);
    return object;
}

CFWCfgNetObject* CFWCfgNetObjectsSect::NewAutoGroup(CFWCfgNetObject* group)
{
    group->SetName(group->GetText());
    group->SetAutoCreated(1);
    group->SetPresent(1);
    return group;
}

CFWCfgNetObject* CFWCfgNetObjectsSect::FindOrCreateLiteral(const char* text)
{
    if (!GetDocument())
        return nullptr;
    CString t = Trimmed(text);
    if (t.IsEmpty())
        return nullptr;
    if (IsPlainToken(t)) {
        if (CFWCfgNetObject* named = FindByName(t, true, true))
            return named;
        char identifier[32];
        if (!Str_ScanIdentifier(identifier, sizeof identifier, t, nullptr))
            return nullptr;
        CFWCfgNetObject* named = FindByName(identifier, true, true);
        return named && named->IsSingleAddress() ? named : nullptr;
    }
    if (CFWCfgNetObject* found = FindByRangeText(t))
        return found;
    IpRange range;
    if (!Ip_ParseRange(&range, t, nullptr, nullptr))
        return nullptr;
    CFWCfgNetObject* object = NewObject();
    if (!object)
        return nullptr;
    object->SetRange(range.first, range.last);
    object->SetName(object->GetRangeText());
    return object;
}

CFWCfgNetObject* CFWCfgNetObjectsSect::FindOrCreateHost(const char* text)
{
    CString t = Trimmed(text);
    if (t.IsEmpty())
        return nullptr;
    if (IsPlainToken(t)) {
        CFWCfgNetObject* named = FindByName(t, true, true);
        if (named && named->IsSingleAddress())
            return named;
        char identifier[32];
        if (!Str_ScanIdentifier(identifier, sizeof identifier, t, nullptr))
            return nullptr;
        named = FindByName(identifier, true, true);
        return named && named->IsSingleAddress() ? named : nullptr;
    }
    CFWCfgNetObject* existing = FindByName(t, false, true);
    if (existing && existing->IsSingleAddress() && existing->GetReferrerCount() == 0)
        return existing;
    IpRange range;
    if (!Ip_ParseRange(&range, t, nullptr, nullptr) || range.first != range.last)
        return nullptr;
    CFWCfgNetObject* object = NewObject();
    if (!object)
        return nullptr;
    char name[16];
    object->SetName(CString(Ip_ToText(name, sizeof name, range.first)));
    object->SetRange(range.first, range.last);
    object->SetPresent(1);
    return object;
}

// ---- loading ----

bool CFWCfgNetObjectsSect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    int commentIndex = 0;
    CString comment;
    CFWCfgItem* last = nullptr;
    // Literal addresses become objects of this section too: in group member lists here, and
    // in the address fields of the rows loaded later. Room for them now saves growing the
    // indexes several times over (each growth files every object again).
    const size_t expected = size_t{2} * Cfg_GetNetObjectCount() + Cfg_GetArpCount() + size_t{3} * Cfg_GetDhcpRelayCount() +
                            size_t{4} * Cfg_GetDhcpServerCount() + Cfg_GetIpPoolCount() + Cfg_GetNatPoolCount();
    ReserveItems(expected);
    m_index.Reserve(m_index.GetCount() + Cfg_GetNetObjectCount());
    m_filed.reserve(m_filed.size() + expected);
    for (uint32_t i = 0; i < Cfg_GetNetObjectCount(); ++i) {
        CfgOrigin origin;
        CfgNetObjectRec record;
        if (!Cfg_GetNetObject(&origin, &record, i))
            return false;
        CFWCfgNetObject* object = NewObject();
        if (!object)
            return false;
        char name[sizeof record.name + 1] = {};
        std::memcpy(name, record.name, sizeof record.name);
        if (origin.line == 0) {
            // Made by the parser itself (interface addresses): kept once, without an address.
            if (FindByName(name, true, true)) {
                object->DoDelete();
                continue;
            }
            object->SetName(name);
            object->SetParserDefault(1);
            object->SetPresent(1);
            continue;
        }
        try {
            object->SetDisabled(origin.disabled);
            object->SetName(name);
            const char* expression = record.address ? record.address : "";
            if (object->SetAddress(expression) == 2) {
                object->SetRawText(expression);
                document->AddUnconvertedLine(static_cast<uint32_t>(origin.line));
            }
            object->SetUserAuthGroups(Trimmed(record.userAuth ? record.userAuth : ""));
            commentIndex = AttachComments(object, origin.line, comment, commentIndex);
            if (!IsItemUnique(object)) {
                object->DoDelete();
                continue;
            }
            ValidateItem(object);
        } catch (CFWCfgItemException* e) {
            HandleCfgItemException(e);
        }
        object->SetPresent(1);
        last = object;
    }
    AttachTrailingComments(last, commentIndex);
    return true;
}

bool CFWCfgNetObjectsSect::IsItemUnique(CFWCfgItem* entry)
{
    auto* object = AsNetObject(entry);
    if (!object)
        return true;
    // Equal objects have equal names: only those are compared. The list is kept for the
    // next call (every loaded object asks).
    std::vector<CFWCfgItem*>& sameName = m_sameName;
    sameName.clear();
    GetItemsNamed(object->GetNameSz(), sameName);
    for (CFWCfgItem* other : sameName) {
        auto* candidate = AsNetObject(other);
        if (candidate && candidate != object && object->IsEqualObject(candidate))
            return false;
    }
    if (GetParentSection())
        return GetParentSection()->IsItemUnique(entry);
    return true;
}

bool CFWCfgNetObjectsSect::CheckUniqueName(CFWCfgItem* entry)
{
    if (!entry)
        return true;
    CFWCfgObject* hit = m_index.Find(NetObjectKey(entry->GetName()).c_str());
    if (hit && hit != entry)
        ThrowCfgItemError(CFGERR_DUPLICATE_NAME, entry, static_cast<CFWCfgItem*>(hit), nullptr);
    return true;
}

// ---- the name index ----

void CFWCfgNetObjectsSect::OnItemRenaming(CFWCfgItem* entry, const CString& newName)
{
    auto* object = AsNetObject(entry);
    // Only an object filed under its name has anything to leave (new objects have not).
    if (!object || !object->m_named)
        return;
    CString oldName = entry->GetName();
    std::string oldKey = NetObjectKey(oldName);
    std::string newKey = NetObjectKey(newName);
    if (oldKey == newKey || m_index.Find(newKey.c_str()))
        return;
    if (IsPlainToken(oldName) && object->m_named) {
        m_index.RemoveObject(object->m_nameKey.c_str(), entry);
        object->m_named = false;
    }
}

void CFWCfgNetObjectsSect::OnItemRenamed(CFWCfgItem* entry, const CString&)
{
    auto* object = AsNetObject(entry);
    if (!object)
        return;
    // Only plain names are filed (literal names, the most made while loading, are not).
    CString name = entry->GetName();
    if (name.IsEmpty() || !IsPlainToken(name))
        return;
    std::string key = NetObjectKey(name);
    if (m_index.Find(key.c_str()))
        return;
    // An entry sits under one key: one left behind by a clashing rename goes first.
    if (object->m_named)
        m_index.RemoveObject(object->m_nameKey.c_str(), entry);
    m_index.Add(key.c_str(), entry);
    object->m_nameKey = key;
    object->m_named = true;
    // The ALG entries that name the object by its old name follow with their own section.
}

void CFWCfgNetObjectsSect::OnItemRemoving(CFWCfgItem* entry)
{
    auto* object = AsNetObject(entry);
    if (!object)
        return;
    if (object->m_named) {
        m_index.RemoveObject(object->m_nameKey.c_str(), entry);
        object->m_named = false;
    }
    Unfile(object);
}
