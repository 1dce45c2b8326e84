#include "cfgmodel/interfaces/CFWCfgNetObjectsSect.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgException.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/alg/CFWCfgALGs.h"
#include "cfgmodel/interfaces/CFWCfgIfaceBase.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgparser/CfgAccessors.h"
#include "foundation/Ascii.h"
#include "foundation/StrNumber.h"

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

bool StartsWithLetter(const char* text)
{
    char c = text[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A text with an ASCII letter, a comma or a wildcard: not a plain literal address.
bool HasLetterOrListMark(const char* text)
{
    for (; *text; ++text) {
        const char c = *text;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ',' || c == '*' || c == '?')
            return true;
    }
    return false;
}

constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;

uint64_t RangeKey(uint32_t low, uint32_t high) { return uint64_t{low} << 32 | high; }

// Groups with the same members in the same order, with the same exclusion marks, share a key;
// others may too, so every lookup compares the members.
uint64_t GroupKey(const CFWCfgNetObject* group)
{
    uint64_t key = 0;
    for (int i = 0; i < group->GetMemberCount(); ++i) {
        CFWCfgNetObject* member = group->GetMember(i);
        key = (key ^ reinterpret_cast<uintptr_t>(member) ^ (group->IsExcluded(member) ? 1u : 0u)) * kGolden;
        key ^= key >> 29;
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

// Takes the object out of the list of filing links that starts at `head`: the one before it
// is found by walking from the head.
void UnlinkFiled(CFWCfgNetObject*& head, CFWCfgNetObject* object)
{
    for (CFWCfgNetObject** link = &head; *link; link = &(*link)->m_filedNext) {
        if (*link == object) {
            *link = object->m_filedNext;
            break;
        }
    }
    object->m_filedNext = nullptr;
}

// Entries of this section are network objects; anything else is checked the long way.
CFWCfgNetObject* AsNetObject(CFWCfgObject* object)
{
    if (object && typeid(*object) == typeid(CFWCfgNetObject))
        return static_cast<CFWCfgNetObject*>(object);
    return dynamic_cast<CFWCfgNetObject*>(object);
}

}  // namespace

const char* NetObjectTrimmed(const char* text, CString& room)
{
    if (!text)
        return "";
    const size_t length = std::strlen(text);
    if (length == 0 || (!IsBlank(text[0]) && !IsBlank(text[length - 1])))
        return text;
    size_t begin = 0;
    size_t end = length;
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    room = CString(text + begin, static_cast<int>(end - begin));
    return room;
}

CFWCfgNetObjectsSect::CFWCfgNetObjectsSect(CFWCfg* document, CFWCfgSect* parentSection)
    : CFWCfgSect(document, parentSection)
{
    SetName("NETOBJECTS");
    SetDescription(kDescription);
}

// The side parts go first, while every object is still there: a group's member list leaves
// its members' referrers.
CFWCfgNetObjectsSect::~CFWCfgNetObjectsSect() = default;

uint32_t CFWCfgNetObjectsSect::NewSide()
{
    if (!m_freeSides.empty()) {
        const uint32_t place = m_freeSides.back();
        m_freeSides.pop_back();
        return place;
    }
    m_sides.emplace_back();
    return static_cast<uint32_t>(m_sides.size() - 1);
}

CFWCfgItem* CFWCfgNetObjectsSect::CreateItem() { return new CFWCfgNetObject(this); }
CFWCfgNetObject* CFWCfgNetObjectsSect::NewObject() { return static_cast<CFWCfgNetObject*>(CreateItem()); }

CFWCfgItem* CFWCfgNetObjectsSect::FindItem(const char* name) { return FindByName(name, true, false); }

// ---- the range and member indexes ----

uint64_t CFWCfgNetObjectsSect::FiledHead::Key() const { return head->FiledKey(); }

CFWCfgNetObjectsSect::FiledTable& CFWCfgNetObjectsSect::TableOf(uint8_t kind)
{
    return kind == CFWCfgNetObject::kFiledByRange ? m_byRange : m_byMembers;
}

void CFWCfgNetObjectsSect::File(CFWCfgNetObject* object)
{
    if (object->IsGroup()) {
        object->m_filedKind = CFWCfgNetObject::kFiledByMembers;
        object->SetFiledMembersKey(GroupKey(object));
    } else {
        object->m_filedKind = CFWCfgNetObject::kFiledByRange;
    }
    CFWCfgNetObject*& slot = TableOf(object->m_filedKind).Insert(object->FiledKey()).head;
    CFWCfgNetObject* head = slot;
    if (!head) {
        object->m_filedNext = nullptr;
        slot = object;
        return;
    }
    // The last entry of the section (a new one) never comes before the head; it goes right
    // behind it, where taking it out again finds it at once.
    const int index = IndexOfItem(object);
    if (index + 1 < GetItemCount() && index < IndexOfItem(head)) {
        object->m_filedNext = head;
        slot = object;
    } else {
        object->m_filedNext = head->m_filedNext;
        head->m_filedNext = object;
    }
}

void CFWCfgNetObjectsSect::Unfile(CFWCfgNetObject* object)
{
    if (object->m_filedKind == CFWCfgNetObject::kNotFiled)
        return;
    FiledTable& table = TableOf(object->m_filedKind);
    FiledHead* slot = table.Find(object->FiledKey());
    object->m_filedKind = CFWCfgNetObject::kNotFiled;
    if (!slot)
        return;
    const bool wasHead = slot->head == object;
    // One address of many referrers (0.0.0.0, a netmask, a DNS server: FindOrCreateHost makes
    // an object for each) chains thousands of objects, and taking one of them out walks the
    // chain as a lookup of the key does. Nothing the load or the write does often takes a long
    // chain apart one object at a time: new objects sit right behind the head, and a section
    // that goes away drops its objects without unfiling them.
    UnlinkFiled(slot->head, object);
    if (!slot->head)
        table.Erase(slot);
    else if (wasHead)
        PromoteFirst(slot->head);
}

void CFWCfgNetObjectsSect::PromoteFirst(CFWCfgNetObject*& head)
{
    CFWCfgNetObject* bestBefore = nullptr;  // the one before the best: no link leads back
    int bestIndex = IndexOfItem(head);
    for (CFWCfgNetObject* before = head; before->m_filedNext; before = before->m_filedNext) {
        const int index = IndexOfItem(before->m_filedNext);
        if (index < bestIndex) {
            bestBefore = before;
            bestIndex = index;
        }
    }
    if (!bestBefore)
        return;
    CFWCfgNetObject* best = bestBefore->m_filedNext;
    bestBefore->m_filedNext = best->m_filedNext;
    best->m_filedNext = head;
    head = best;
}

void CFWCfgNetObjectsSect::PrefetchRange(uint32_t low, uint32_t high) { m_byRange.Prefetch(RangeKey(low, high)); }

void CFWCfgNetObjectsSect::MarkDirty(CFWCfgNetObject* object)
{
    if (!object || object->m_dirty)
        return;
    // Out of the indexes now, while its range and members' key still find its slot.
    Unfile(object);
    object->m_dirty = true;
    // Newest first: an object deleted soon after it was made (FindByText's scratch object, a
    // duplicate row) is found at the head.
    object->m_filedNext = m_dirtyHead;
    m_dirtyHead = object;
}

// Leaves both indexes and the waiting list for good (the object is going away).
void CFWCfgNetObjectsSect::Forget(CFWCfgNetObject* object)
{
    if (!object->m_dirty) {
        Unfile(object);
        return;
    }
    UnlinkFiled(m_dirtyHead, object);
    object->m_dirty = false;
}

void CFWCfgNetObjectsSect::RefreshFiling()
{
    if (!m_dirtyHead && m_filedOrder == GetOrderChanges())
        return;
    // The list is taken over, so that nothing filed here can change the list being walked.
    CFWCfgNetObject* object = m_dirtyHead;
    m_dirtyHead = nullptr;
    while (object) {
        CFWCfgNetObject* next = object->m_filedNext;
        object->m_dirty = false;
        object->m_filedNext = nullptr;
        if (!object->IsComment())
            File(object);
        object = next;
    }
    if (m_filedOrder != GetOrderChanges()) {
        // Entries moved: each chain finds its first again.
        m_filedOrder = GetOrderChanges();
        for (FiledTable* table : {&m_byRange, &m_byMembers}) {
            for (FiledHead& slot : table->GetSlots()) {
                if (slot.head)
                    PromoteFirst(slot.head);
            }
        }
    }
}

int CFWCfgNetObjectsSect::Link()
{
    // The load made the section's objects: the indexes give back the room of their growth.
    RefreshFiling();
    m_byRange.Fit();
    m_byMembers.Fit();
    return CFWCfgSect::Link();
}

template <class Test>
CFWCfgNetObject* CFWCfgNetObjectsSect::FirstFiled(FiledTable& table, uint64_t key, Test test)
{
    RefreshFiling();
    FiledHead* slot = table.Find(key);
    if (!slot)
        return nullptr;
    CFWCfgNetObject* head = slot->head;
    if (test(head))
        return head;
    CFWCfgNetObject* best = nullptr;
    int bestIndex = 0;
    for (CFWCfgNetObject* object = head->m_filedNext; object; object = object->m_filedNext) {
        if (!test(object))
            continue;
        int index = IndexOfItem(object);
        if (index >= 0 && (!best || index < bestIndex)) {
            best = object;
            bestIndex = index;
        }
    }
    return best;
}

// ---- lookups ----

CFWCfgNetObject* CFWCfgNetObjectsSect::FindByName(const char* text, bool namesOnly, bool searchParent)
{
    CString room;
    const char* name = NetObjectTrimmed(text, room);
    if (!*name)
        return nullptr;
    if (IsPlainToken(name)) {
        if (CFWCfgNetObject* hit = FindNamed(name))
            return hit;
        auto* parent = dynamic_cast<CFWCfgNetObjectsSect*>(GetParentSection());
        return searchParent && parent ? parent->FindPlainName(name) : nullptr;
    }
    if (namesOnly)
        return nullptr;
    // Objects named by a literal: the first of this section's entries of that name.
    return AsNetObject(CFWCfgSect::FindItem(name));
}

CFWCfgNetObject* CFWCfgNetObjectsSect::FindPlainName(const char* name)
{
    for (CFWCfgNetObjectsSect* section = this; section;
         section = dynamic_cast<CFWCfgNetObjectsSect*>(section->GetParentSection())) {
        if (CFWCfgNetObject* hit = section->FindNamed(name))
            return hit;
    }
    return nullptr;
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
    CFWCfgNetObject* found = FirstFiled(m_byRange, RangeKey(low, high), [&](CFWCfgNetObject* object) {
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
    const uint64_t key = GroupKey(group);
    for (CFWCfgNetObjectsSect* section = this; section;
         section = dynamic_cast<CFWCfgNetObjectsSect*>(section->GetParentSection())) {
        CFWCfgNetObject* found = section->FirstFiled(section->m_byMembers, key, [&](CFWCfgNetObject* object) {
            return object != group && object->IsGroup() && !object->IsComment() && object->HasSameMembers(group) &&
                   SameOrder(object, group);
        });
        if (found)
            return found;
    }
    return nullptr;
}

CFWCfgNetObject* CFWCfgNetObjectsSect::FindByText(const char* text)
{
    return FindByText(text, nullptr, nullptr, nullptr);
}

CFWCfgNetObject* CFWCfgNetObjectsSect::FindByText(const char* text, CFWCfgNetObject** unmatchedGroup,
                                                  IpRange* literal, bool* isLiteral)
{
    CString room;
    const char* t = NetObjectTrimmed(text, room);
    if (!*t)
        return nullptr;
    // A text without letters, commas or wildcards is a plain literal: what a scratch object
    // would make of it is the range parsed whole.
    if (!HasLetterOrListMark(t)) {
        IpRange range;
        const char* end = nullptr;
        if (!Ip_ParseRange(&range, t, &end, nullptr) || (end && *end))
            return nullptr;
        if (literal) {
            *literal = range;
            *isLiteral = true;
        }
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
    CString room;
    const char* t = NetObjectTrimmed(text, room);
    if (!*t)
        return nullptr;
    bool plain = IsPlainToken(t) != 0;
    if (plain) {
        if (CFWCfgNetObject* named = FindPlainName(t))
            return named;
    }
    CFWCfgNetObject* parsedGroup = nullptr;
    IpRange literal{0, 0};
    bool isLiteral = false;
    CFWCfgNetObject* existing = FindByText(t, &parsedGroup, &literal, &isLiteral);
    if (parsedGroup) {
        // A group no group equals: the object parsed for the search becomes the new group,
        // placed at the end behind its members as a new object would be.
        m_moving = parsedGroup;
        RemoveItem(parsedGroup);
        AddItem(parsedGroup);
        m_moving = nullptr;
        MarkDirty(parsedGroup);
        return NewAutoGroup(parsedGroup);
    }
    if (existing && !IsPlainToken(existing->GetNameSz()))
        return existing;  // literal objects are shared by every referrer
    CFWCfgNetObject* object = NewObject();
    if (!object)
        return nullptr;
    int result;
    if (!isLiteral || std::strchr(t, '-')) {
        result = object->SetAddress(t);
    } else {
        // What SetAddress makes of a literal without a dash is the range parsed whole.
        object->SetRange(literal.first, literal.last);
        object->ClearMembers();
        result = 0;
    }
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
    object->SetName(t == text ? CString(t) : room);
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
    CString room;
    const char* t = NetObjectTrimmed(text, room);
    if (!*t)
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
    CString room;
    const char* t = NetObjectTrimmed(text, room);
    if (!*t)
        return nullptr;
    if (IsPlainToken(t)) {
        CFWCfgNetObject* named = FindPlainName(t);
        if (named && named->IsSingleAddress())
            return named;
        char identifier[32];
        if (!Str_ScanIdentifier(identifier, sizeof identifier, t, nullptr))
            return nullptr;
        named = FindByName(identifier, true, true);
        return named && named->IsSingleAddress() ? named : nullptr;
    }
    // A literal names objects of this section only.
    CFWCfgNetObject* existing = AsNetObject(CFWCfgSect::FindItem(t));
    if (existing && existing->IsSingleAddress() && existing->GetReferrerCount() == 0)
        return existing;
    IpRange range;
    if (!Ip_ParseRange(&range, t, nullptr, nullptr) || range.first != range.last)
        return nullptr;
    CFWCfgNetObject* object = NewObject();
    if (!object)
        return nullptr;
    char name[16];
    const char* shown = Ip_ToText(name, sizeof name, range.first);
    // The objects of one address (one per referrer) share the text of their name.
    object->SetName(existing && std::strcmp(existing->GetNameSz(), shown) == 0 ? existing->GetName() : CString(shown));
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
    // Literal addresses become objects of this section too: in group member lists here, and
    // in the address fields of the rows loaded later. Room for them now saves growing the
    // indexes several times over (each growth files every object again).
    const size_t expected = size_t{2} * Cfg_GetNetObjectCount() + Cfg_GetArpCount() + size_t{3} * Cfg_GetDhcpRelayCount() +
                            size_t{4} * Cfg_GetDhcpServerCount() + Cfg_GetIpPoolCount() + Cfg_GetNatPoolCount();
    ReserveItems(expected);
    m_index.Reserve(m_index.GetCount() + Cfg_GetNetObjectCount());
    // Literal objects of one address share its key: about half as many keys as objects.
    m_byRange.Reserve(m_byRange.GetCount() + expected / 2);
    auto load = [&](const CfgOrigin& origin, const CfgNetObjectRec& record) -> RowAnswer {
        CFWCfgNetObject* object = NewObject();
        if (!object)
            return nullptr;
        const FieldChars name(record.name);
        if (origin.line == 0) {
            // Made by the parser itself (interface addresses): kept once, without an address;
            // no row of the text, so it takes no comment lines and is no last row.
            if (FindByName(name, true, true)) {
                object->DoDelete();
                return RowAnswer::LeftOut();
            }
            object->SetName(CString(name));
            object->SetParserDefault(1);
            object->SetPresent(1);
            return RowAnswer::KeptByLoad();
        }
        object->SetDisabled(origin.disabled);
        object->SetName(CString(name));
        const char* expression = record.address ? record.address : "";
        if (object->SetAddress(expression) == 2) {
            object->SetRawText(expression);
            document->AddUnconvertedLine(static_cast<uint32_t>(origin.line));
        }
        CString userAuthRoom;
        const char* userAuth = NetObjectTrimmed(record.userAuth, userAuthRoom);
        object->SetUserAuthGroups(CString(userAuth));
        return object;
    };
    return LoadParserRows(*this, Cfg_GetNetObjectCount, Cfg_GetNetObject, load,
                          RowKeeping([this](CFWCfgItem* entry) { return KeepUniqueRow(*this, entry); }));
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
    CFWCfgNetObject* hit = FindNamed(entry->GetNameSz());
    if (hit && hit != entry)
        ThrowCfgItemError(CFGERR_DUPLICATE_NAME, entry, static_cast<CFWCfgItem*>(hit), nullptr);
    return true;
}

// ---- the name index ----

CFWCfgNetObject* CFWCfgNetObjectsSect::FindNamed(const char* name)
{
    // Only network objects are filed.
    return static_cast<CFWCfgNetObject*>(m_index.FindLowered(name));
}

void CFWCfgNetObjectsSect::UnfileName(CFWCfgNetObject* object)
{
    m_index.RemoveObject(object);
    object->m_named = false;
}

void CFWCfgNetObjectsSect::OnItemRenaming(CFWCfgItem* entry, const CString& newName)
{
    // The name's bucket is fetched ahead for OnItemRenamed.
    if (Ascii_IsAlpha(newName[0]))
        m_index.PrefetchLowered(newName);
    auto* object = AsNetObject(entry);
    // Only an object filed under its name has anything to leave (new objects have not).
    if (!object || !object->m_named)
        return;
    const char* oldName = object->GetNameSz();
    if (Str_EqualNoCase(oldName, newName) || FindNamed(newName))
        return;
    if (IsPlainToken(oldName))
        UnfileName(object);
}

bool CFWCfgNetObjectsSect::ReservesItemName(const char* name) const
{
    return name && fl::CompareNoCase(name, kCfgAllNetsName) == 0;
}

bool CFWCfgNetObjectsSect::GivesUpNameForXml(const CFWCfgItem& entry, CString& passName)
{
    const char* name = entry.GetNameSz();
    if (!name || fl::CompareNoCase(name, kCfgAllNetsName) != 0)
        return false;
    const CFWCfgNetObject* object = AsNetObject(const_cast<CFWCfgItem*>(&entry));
    if (!object || !object->CoversEveryAddress())
        return true;
    if (std::strcmp(name, kCfgAllNetsName) == 0)
        return false;
    passName = kCfgAllNetsName;
    return true;
}

bool CFWCfgNetObjectsSect::MayGiveUpNamesForXml()
{
    CString passName;
    const CFWCfgNetObject* object = FindNamed(kCfgAllNetsName);
    return object && GivesUpNameForXml(*object, passName);
}

void CFWCfgNetObjectsSect::OnItemRenamed(CFWCfgItem* entry, const CString& oldName)
{
    auto* object = AsNetObject(entry);
    if (!object)
        return;
    // Only plain names are filed (literal names, the most made while loading, are not).
    const char* name = object->GetNameSz();
    // A name another object holds stays with it. An entry sits under one name: one left
    // behind by a clashing rename goes first.
    if (*name && IsPlainToken(name) && !m_index.FindOrAddLowered(name, object))
        object->m_named = true;
    // The ALG entries that name the object by its old name follow, once the new name is filed.
    // They only follow a name that starts with a letter: an object named for the first time
    // (every object of a load) has nothing to tell them.
    if (oldName.IsEmpty() || !Ascii_IsAlpha(static_cast<unsigned char>(oldName[0])))
        return;
    CFWCfg* document = GetDocument();
    if (auto* algs = document ? dynamic_cast<CFWCfgALGsSect*>(document->FindSection("ALGS")) : nullptr)
        algs->RenameNetObject(object, oldName);
    // The interface lines that name the object they fill follow too; the XML pass's dot-free
    // names, given back at its end, leave them as they are.
    if (document && !object->IsRenamedForXml()) {
        const CString newName = object->GetName();
        ForEachFillingIface(*document,
                            [&](CFWCfgIfaceBase& iface) { iface.RenameFilledObject(oldName, newName); });
    }
}

void CFWCfgNetObjectsSect::OnItemRemoving(CFWCfgItem* entry)
{
    auto* object = AsNetObject(entry);
    if (!object)
        return;
    if (object->m_named)
        UnfileName(object);
    Forget(object);
    if (object->m_side && object != m_moving) {
        // Its member list leaves the members' referrers here, as the object leaves.
        const uint32_t place = object->m_side - 1;
        object->m_side = 0;
        m_sides[place] = CFWCfgNetObject::SideParts();
        m_freeSides.push_back(place);
    }
}
