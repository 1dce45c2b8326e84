/*
 * Models one address value that takes one of three shapes: a range of its own, a group of member
 * objects, or raw text kept in place of an address. SetAddress reads a written expression, trying
 * a name first, then a comma list through SetMembers, then a literal through ParseLiteral; the
 * text and XML methods write the value back out. Members and user-authentication groups sit in
 * side parts held by the section and found through m_side, so storing them needs a section. The
 * section files objects by range or by members, so TouchIndex runs before a range is overwritten.
 * Because groups nest, address questions follow a chain of single members or walk all that is
 * reachable.
 */
#include "cfgmodel/interfaces/CFWCfgNetObject.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgSharedNames.h"
#include "cfgmodel/helpers/CfgInlineList.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/interfaces/CFWCfgIfaceBase.h"
#include "cfgmodel/interfaces/CFWCfgNetObjectsSect.h"

namespace {

// Groups nest; a chain this deep is a broken model, not a configuration.
constexpr int kMaxDepth = 256;

bool StartsWithLetter(const char* text)
{
    char c = text[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The two ends of a name range, without the white space next to the dash.
std::string_view WithoutTrailingSpace(std::string_view text)
{
    while (!text.empty() && fl::AsciiSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string_view WithoutLeadingSpace(std::string_view text)
{
    while (!text.empty() && fl::AsciiSpace(text.front()))
        text.remove_prefix(1);
    return text;
}

bool SameRange(const IpRange& a, const IpRange& b) { return a.first == b.first && a.last == b.last; }

}  // namespace

CFWCfgNetObject::CFWCfgNetObject(CFWCfgNetObjectsSect* section)
    : CFWCfgItem(section)
{
    TouchIndex();
}

CFWCfgNetObject::~CFWCfgNetObject()
{
    // Out of the section while this object is still whole, so that its indexes can see it
    // (the section drops its side parts then).
    if (GetSection())
        GetSection()->RemoveItem(this);
}

CFWCfgNetObject::SideParts* CFWCfgNetObject::SideInSection() const
{
    // Only a NETOBJECTS section makes network objects, and an object never changes sections.
    auto* section = static_cast<CFWCfgNetObjectsSect*>(GetSection());
    // m_side is one more than the place in the section's table, so the stored value 1 means place
    // 0. Side() calls this with a nonzero m_side, which keeps the subtraction from wrapping.
    return section ? &section->SideAt(m_side - 1) : nullptr;
}

CFWCfgNetObject::SideParts* CFWCfgNetObject::MakeSide()
{
    if (m_side)
        return Side();
    CFWCfgNetObjectsSect* section = Section();
    if (!section)
        return nullptr;
    // The added one keeps 0 free to mean that no side parts exist: a first place of 0 is stored as
    // 1.
    m_side = section->NewSide() + 1;
    return &section->SideAt(m_side - 1);
}

// Asking for the link creates the side parts when they are missing, so this is not a plain getter;
// out of a section it answers null.
CFWCfgNameIndexLink* CFWCfgNetObject::NameIndexLink()
{
    SideParts* side = MakeSide();
    return side ? &side->link : nullptr;
}

CFWCfgNetObjectsSect* CFWCfgNetObject::Section() const
{
    CFWCfgSect* section = GetSection();
    return section ? section->AsNetObjectsSect() : nullptr;
}

void CFWCfgNetObject::TouchIndex()
{
    if (CFWCfgNetObjectsSect* section = Section())
        section->MarkDirty(this);
}

bool CFWCfgNetObject::IsGroup() const { return GetMemberCount() > 0; }

// For a range the key is the low end in the upper 32 bits and the high end in the lower: ends 1
// and 2 give 0x0000000100000002. For members the stored key is read without a null check, since
// SetFiledMembersKey has made the rare parts by then.
uint64_t CFWCfgNetObject::FiledKey() const
{
    if (m_filedKind == kFiledByMembers)
        return RareOrNull()->filedKey;
    return uint64_t{m_low} << 32 | m_high;
}

CFWCfgNetObject::RareParts& CFWCfgNetObject::Rare()
{
    // MakeSide is dereferenced unchecked, so callers must know that the object is in a section or
    // already has side parts.
    SideParts& side = *MakeSide();
    if (!side.rare)
        side.rare = std::make_unique<RareParts>(this);
    return *side.rare;
}

const CString& CFWCfgNetObject::GetUserAuthGroups() const
{
    // The result is a reference, so objects without rare parts share this one empty string instead
    // of answering a temporary.
    static const CString none;
    const RareParts* rare = RareOrNull();
    return rare ? rare->userAuth : none;
}

void CFWCfgNetObject::SetUserAuthGroups(const CString& text)
{
    // The load sets every row's groups, nearly always none: nothing is made to store none.
    if (!RareOrNull() && (text.IsEmpty() || !MakeSide()))
        return;
    SetString(Rare().userAuth, text);
}

// An auto-created plain address is the one case that cannot be edited; an auto-created group can,
// and OnModified then renames it after its members.
bool CFWCfgNetObject::IsEditable() const { return !(IsAutoCreated() && !IsGroup()); }

void CFWCfgNetObject::OnModified()
{
    // An auto-created group is named by its members.
    if (IsAutoCreated() && IsGroup()) {
        CString text = GetMemberText();
        if (text != m_name)
            StoreName(m_name, text);
    }
}

void CFWCfgNetObject::OnCommentFlag(int) { TouchIndex(); }

void CFWCfgNetObject::OnReferencedObjectDeleted(CFWCfgObject* object)
{
    auto* member = dynamic_cast<CFWCfgNetObject*>(object);
    if (!member || !IsMember(member))
        return;
    // Taken while the member is still listed, because the text is built from the members' names.
    // For a group holding only "web", this is what keeps "web" as its raw text once the list is
    // empty.
    CString before = GetMemberText();
    RareParts& rare = *RareOrNull();
    rare.members.RemoveAt(rare.members.Find(member));
    auto& excluded = rare.excluded;
    // The exclusion list holds bare pointers, so the mark has to go together with the member or it
    // would point at a deleted object.
    excluded.resize(static_cast<size_t>(std::remove(excluded.begin(), excluded.end(), member) - excluded.begin()));
    // A group left without members keeps what it was, so it is never written as an address.
    if (GetMemberCount() == 0)
        SetRawText(before);
    TouchIndex();
}

void CFWCfgNetObject::SetName(const CString& name)
{
    // Rename is used in a section; outside one the name is just trimmed and stored. Either way a
    // changed name that does not begin with a letter marks the object auto-created. A later name
    // with a letter does not clear that mark here.
    int changed;
    if (GetSection()) {
        changed = Rename(m_name, name);
    } else {
        CString trimmed = name;
        trimmed.Trim();
        changed = trimmed != m_name;
        StoreName(m_name, trimmed);
    }
    if (changed && !StartsWithLetter(m_name))
        SetAutoCreated(1);
}

void CFWCfgNetObject::RefuseName(const CString& name) const
{
    if (!IsRenameChecked(name))
        return;
    RefuseSharedName(name, IDS_CFG_NETOBJECT, kCfgNameFirstOnLine, {this});
    RefuseDerivedObjectRename(*this, name);
}

// ---- ranges and members ----

int CFWCfgNetObject::SetRange(uint32_t low, uint32_t high)
{
    if (low != m_low || high != m_high) {
        TouchIndex();  // out of the range index while it still holds the range it is filed by
        m_low = low;
        m_high = high;
        if (CFWCfgNetObjectsSect* section = Section())
            section->PrefetchRange(low, high);
        SetModified(1);
    }
    return 1;
}

// Follows groups of exactly one member down to the object that holds the address. A group of
// several members ends the walk and answers its own range, which SetMembers leaves at 0.0.0.0. The
// depth limit ends the loop even if the chain were circular.
IpRange CFWCfgNetObject::GetRange() const
{
    const CFWCfgNetObject* object = this;
    for (int depth = 0; depth < kMaxDepth && object->GetMemberCount() == 1; ++depth)
        object = object->GetMember(0);
    return object->GetOwnRange();
}

bool CFWCfgNetObject::CoversEveryAddress() const
{
    // Both limits read the same in network and host byte order, so no conversion is needed. The
    // raw text test matters because an unresolved address can still hold the default full range.
    return !IsGroup() && !HasRawText() && m_low == 0 && m_high == 0xFFFFFFFFu;
}

bool CFWCfgNetObject::IsBuiltInAllNets() const
{
    return m_name.CompareNoCase(kCfgAllNetsName) == 0 && CoversEveryAddress();
}

// Makes the same walk as GetRange, so a group of one counts as single when its member does, while
// a group of several does not, even if its members were one address.
bool CFWCfgNetObject::IsSingleAddress() const
{
    const CFWCfgNetObject* object = this;
    for (int depth = 0; depth < kMaxDepth && object->GetMemberCount() == 1; ++depth)
        object = object->GetMember(0);
    if (object->GetMemberCount() > 1)
        return false;
    return object->m_low == object->m_high;
}

bool CFWCfgNetObject::IsNetmask() const
{
    if (!IsSingleAddress())
        return false;
    int contiguous = 0;
    Ip_MaskToPrefixLen(GetRange().first, &contiguous);
    return contiguous != 0;
}

namespace {

// Visits the start and all it reaches through members, stopping at the first object for which
// visit answers true. The explicit stack avoids deep recursion, and the seen set makes an object
// shared by several groups count once and keeps a cycle from looping.
template <class Visit>
bool AnyReachable(const CFWCfgNetObject* start, Visit visit)
{
    if (start->GetMemberCount() == 0)
        return visit(start);  // nothing else to reach: no walk to set up
    std::unordered_set<const CFWCfgNetObject*> seen;
    std::vector<const CFWCfgNetObject*> pending{start};
    while (!pending.empty()) {
        const CFWCfgNetObject* object = pending.back();
        pending.pop_back();
        if (!seen.insert(object).second)
            continue;
        if (visit(object))
            return true;
        for (int i = 0; i < object->GetMemberCount(); ++i)
            pending.push_back(object->GetMember(i));
    }
    return false;
}

}  // namespace

bool CFWCfgNetObject::Contains(uint32_t address) const
{
    uint32_t host = Ip_ToHost(address);
    return AnyReachable(this, [&](const CFWCfgNetObject* object) {
        return !object->IsGroup() && Ip_ToHost(object->m_low) <= host && host <= Ip_ToHost(object->m_high);
    });
}

bool CFWCfgNetObject::HasUserAuth() const
{
    return AnyReachable(this, [](const CFWCfgNetObject* object) { return !object->GetUserAuthGroups().IsEmpty(); });
}

// The start itself counts, so an object reaches itself. Callers that test for cycles rely on this;
// a null target answers false.
bool CFWCfgNetObject::Reaches(const CFWCfgNetObject* target) const
{
    return target && AnyReachable(this, [&](const CFWCfgNetObject* object) { return object == target; });
}

bool CFWCfgNetObject::IsMember(const CFWCfgNetObject* object) const
{
    const RareParts* rare = RareOrNull();
    return rare && rare->members.Contains(object);
}

bool CFWCfgNetObject::IsExcluded(const CFWCfgNetObject* object) const
{
    const RareParts* rare = RareOrNull();
    return rare && std::find(rare->excluded.begin(), rare->excluded.end(), object) != rare->excluded.end();
}

std::vector<CFWCfgNetObject*> CFWCfgNetObject::ExcludedMembers() const
{
    const RareParts* rare = RareOrNull();
    return rare ? std::vector<CFWCfgNetObject*>(rare->excluded.begin(), rare->excluded.end())
                : std::vector<CFWCfgNetObject*>();
}

int CFWCfgNetObject::AddMember(CFWCfgNetObject* object, bool excluded)
{
    // Out of a section there is nowhere to keep members (the section is going away).
    if (!object || !MakeSide())
        return 0;
    // The result 1 does not mean that something was added: the object itself or an existing member
    // is left out quietly, and an existing member keeps its exclusion mark as it was. Callers that
    // need a count test IsMember first, as SetMembers does.
    if (object != this && !IsMember(object)) {
        SetModified(1);
        RareParts& group = Rare();
        group.members.Add(object);
        if (excluded)
            group.excluded.push_back(object);
        TouchIndex();
    }
    return 1;
}

// Empties the lists but keeps the rare parts, because the user-authentication groups are stored
// there too and must survive a change of members.
void CFWCfgNetObject::ClearMembers()
{
    RareParts* rare = RareOrNull();
    if (!rare || (rare->members.GetCount() == 0 && rare->excluded.empty()))
        return;
    rare->members.RemoveAll();
    rare->excluded.clear();
    TouchIndex();
}

bool CFWCfgNetObject::HasSameMembers(const CFWCfgNetObject* other) const
{
    if (!other || other->GetMemberCount() != GetMemberCount())
        return false;
    // Order does not matter here. Checking one direction is enough because the counts are equal
    // and AddMember lets no object in twice.
    for (int i = 0; i < GetMemberCount(); ++i) {
        CFWCfgNetObject* member = GetMember(i);
        if (!other->IsMember(member) || other->IsExcluded(member) != IsExcluded(member))
            return false;
    }
    return true;
}

// Stricter than HasSameMembers: groups are compared by their member text, so "a,b" and "b,a"
// differ. Names and member texts ignore case, while the user-authentication groups must match
// exactly.
bool CFWCfgNetObject::IsEqualObject(const CFWCfgNetObject* other) const
{
    if (!other || !IsEqual(other) || m_name.CompareNoCase(other->m_name) != 0)
        return false;
    if (IsGroup()) {
        if (GetMemberCount() != other->GetMemberCount() || GetMemberText().CompareNoCase(other->GetMemberText()) != 0)
            return false;
    } else if (!SameRange(GetOwnRange(), other->GetRange())) {
        return false;
    }
    return GetUserAuthGroups().Compare(other->GetUserAuthGroups()) == 0;
}

// Puts back a saved state, members in their old order and with their marks. The range is written
// directly rather than through SetRange, so TouchIndex has to come first, while the old range is
// still in place.
void CFWCfgNetObject::RestoreMembers(const std::vector<CFWCfgNetObject*>& members,
                                     const std::vector<CFWCfgNetObject*>& excluded, IpRange range)
{
    ClearMembers();
    for (CFWCfgNetObject* member : members)
        AddMember(member, std::find(excluded.begin(), excluded.end(), member) != excluded.end());
    TouchIndex();
    m_low = range.first;
    m_high = range.last;
}

// ---- expressions ----

int CFWCfgNetObject::SetAddress(const char* expression)
{
    CFWCfgNetObjectsSect* section = Section();
    if (!section)
        return 2;
    if (!expression)
        return 1;
    CString room;
    const char* text = NetObjectTrimmed(expression, room);
    if (!*text)
        return 1;
    // A plain name makes this object a group of one, so later changes to the named object show
    // through GetRange. When the whole text names nothing, its leading identifier is tried, but
    // accepted only if that object is a single address.
    if (IsPlainToken(text)) {
        CFWCfgNetObject* found = section->FindByName(text, true, true);
        if (!found) {
            char identifier[32];
            if (!Str_ScanIdentifier(identifier, sizeof identifier, text, nullptr))
                return 2;
            found = section->FindByName(identifier, true, true);
            if (!found || !found->IsSingleAddress())
                return 2;
        }
        // Refuses a name that leads back here. If this object were a member of "servers",
        // accepting "servers" would make the group contain itself.
        if (found == this || found->Reaches(this))
            return 2;
        ClearMembers();
        AddMember(found, false);
        return 0;
    }
    if (std::strchr(text, '*') || std::strchr(text, '?'))
        return 2;
    if (std::strchr(text, ',')) {
        std::vector<CFWCfgNetObject*> members;
        // Copied before SetMembers empties the object, for the case below where it adds nothing.
        for (int i = 0; i < GetMemberCount(); ++i)
            members.push_back(GetMember(i));
        std::vector<CFWCfgNetObject*> excluded = ExcludedMembers();
        IpRange before = GetOwnRange();
        TouchIndex();
        m_low = 0;
        m_high = 0;
        int count = SetMembers(text);
        if (count == -1)
            return 2;
        // Items that were all left out (each would close a cycle) do not make an address.
        if (count == 0 && GetMemberCount() == 0) {
            RestoreMembers(members, excluded, before);
            return 2;
        }
        return 0;
    }
    // The literal is parsed first and the members are dropped only on success, so text that cannot
    // be read leaves a group's members alone.
    if (ParseLiteral(text)) {
        ClearMembers();
        return 0;
    }
    return 2;
}

// Takes an address text or a range whose ends may be names, and answers 1 when the range was set.
// A bare name is turned down here, since SetAddress stores that as a member instead.
int CFWCfgNetObject::ParseLiteral(const char* literal)
{
    CFWCfgNetObjectsSect* section = Section();
    CString room;
    const char* text = NetObjectTrimmed(literal, room);
    if (!*text || IsPlainToken(text))
        return 0;
    auto parseWhole = [&]() {
        IpRange range;
        const char* end = nullptr;
        // The parser must use up the whole text; anything left over after a valid range makes the
        // literal fail.
        if (!Ip_ParseRange(&range, text, &end, nullptr) || (end && *end))
            return 0;
        SetRange(range.first, range.last);
        return 1;
    };
    const char* dash = std::strchr(text, '-');
    if (!StartsWithLetter(text) && !dash)
        return parseWhole();
    if (!dash)
        return 0;
    const std::string left(WithoutTrailingSpace(std::string_view(text, static_cast<size_t>(dash - text))));
    const std::string right(WithoutLeadingSpace(dash + 1));
    if (left.empty() || right.empty())
        return 0;
    // With no name at either end, the text goes to the address parser in one piece. As soon as one
    // end begins with a letter, both are looked up separately, so a name and an address may be
    // mixed.
    if (!StartsWithLetter(left.c_str()) && !StartsWithLetter(right.c_str()))
        return parseWhole();
    if (!section)
        return 0;
    // A name range: each end names a single address.
    auto resolve = [&](const std::string& part) -> CFWCfgNetObject* {
        // A name wins. Otherwise an end such as "gw/32" is tried again as "gw", and a bare "/32"
        // has no name left to look up. An end without that suffix is searched for by its range
        // text.
        CFWCfgNetObject* object = section->FindByName(part.c_str(), true, true);
        if (!object) {
            if (part.find("/32") != std::string::npos) {
                if (part.size() <= 3)
                    return nullptr;
                object = section->FindByName(part.substr(0, part.size() - 3).c_str(), true, true);
            } else {
                object = section->FindByRangeText(part.c_str());
            }
        }
        return object && object->IsSingleAddress() ? object : nullptr;
    };
    CFWCfgNetObject* first = resolve(left);
    CFWCfgNetObject* last = first ? resolve(right) : nullptr;
    if (!first || !last)
        return 0;
    // The two addresses are copied, so unlike a member this range does not follow later changes to
    // the objects that were named.
    SetRange(first->GetRange().first, last->GetRange().first);
    return 1;
}

int CFWCfgNetObject::SetMembers(const char* list)
{
    CFWCfgNetObjectsSect* section = Section();
    if (!section)
        return -1;
    if (!list)
        return 0;
    // The list without the commas and blanks around it, copied only when its end moves.
    std::string_view listView(list);
    const size_t first = listView.find_first_not_of(", ");
    if (first == std::string_view::npos)
        return 0;
    const size_t last = listView.find_last_not_of(", ");
    std::string listRoom;
    // The text is also used as a C string, so it must end in a terminator. Dropping leading
    // separators, as in ", a,b", can stay within the caller's buffer; dropping trailing ones, as
    // in "a,b, ", needs a copy.
    if (last + 1 == listView.size()) {
        listView.remove_prefix(first);
    } else {
        listRoom.assign(listView.substr(first, last + 1 - first));
        listView = listRoom;
    }
    const char* text = listView.data();
    std::vector<CFWCfgNetObject*> savedMembers;
    for (int i = 0; i < GetMemberCount(); ++i)
        savedMembers.push_back(GetMember(i));
    std::vector<CFWCfgNetObject*> savedExcluded = ExcludedMembers();
    IpRange savedRange = GetOwnRange();
    // Each refusal after the object has been emptied must leave through here, or the caller would
    // lose the old members.
    auto fail = [&]() {
        RestoreMembers(savedMembers, savedExcluded, savedRange);
        return -1;
    };
    // Out of the section's index while the old range still matches the key it is filed under.
    TouchIndex();
    m_low = 0;
    m_high = 0;
    ClearMembers();

    if (IsPlainToken(text)) {
        if (CFWCfgNetObject* named = section->FindByName(text, true, true)) {
            // When the whole list is one name, a cycle fails the call; inside a longer list the
            // same item is merely skipped.
            if (named == this || named->Reaches(this))
                return fail();
            AddMember(named, false);
            return GetMemberCount();
        }
    }
    auto newLiteral = [&](IpRange range) {
        auto* object = static_cast<CFWCfgNetObject*>(section->CreateItem());
        // The range must be set before the name, because the name is made from the range text.
        object->SetRange(range.first, range.last);
        object->SetName(object->GetRangeText());
        object->SetAutoCreated(1);
        object->SetPresent(1);
        return object;
    };
    // A list names a few objects: they are gathered in place.
    CfgInlineList<CFWCfgNetObject*, 8> work;
    CfgInlineList<CFWCfgNetObject*, 4> workExcluded;
    bool selfReplaced = false;
    const std::string_view all = listView;
    size_t at = 0;
    // Reads one item per pass: separators are skipped, leading dashes mark an exclusion, and the
    // item runs to the next comma. So "a,-b,c" gives a, b excluded, and c.
    while (at < all.size()) {
        while (at < all.size() && (all[at] == ',' || all[at] == ' '))
            ++at;
        bool excluded = false;
        while (at < all.size() && all[at] == '-') {
            excluded = true;
            ++at;
        }
        size_t end = all.find(',', at);
        if (end == std::string_view::npos)
            end = all.size();
        std::string item(all.substr(at, end - at));
        at = end;
        while (!item.empty() && (item.back() == ',' || item.back() == ' '))
            item.pop_back();
        if (item.empty())
            continue;
        CFWCfgNetObject* object = section->FindByName(item.c_str(), true, true);
        if (object) {
            if (object == this || Reaches(object) || object->Reaches(this))
                continue;
        } else {
            object = section->FindOrCreateLiteral(item.c_str());
            if (!object)
                return fail();
            // The lookup may answer a named object that happens to have this range. A separate
            // literal is used instead, because GetMemberText writes members by name and the typed
            // address would otherwise come back as that name.
            if (IsPlainToken(object->GetName()))
                object = newLiteral(object->GetRange());
            if (object == this) {
                if (selfReplaced || !IsSingleAddress() || m_low != 0)
                    continue;
                selfReplaced = true;
                object = newLiteral(GetOwnRange());
            }
        }
        work.push_back(object);
        if (excluded)
            workExcluded.push_back(object);
    }
    int count = 0;
    // Members are added after the whole list has been read, so marks and repeats are settled
    // together. "a,b,a" counts 2, and "a,-a" adds a once, as excluded.
    for (CFWCfgNetObject* object : work) {
        if (IsMember(object))
            continue;
        AddMember(object, std::find(workExcluded.begin(), workExcluded.end(), object) != workExcluded.end());
        ++count;
    }
    return count;
}

// ---- texts ----

const char* CFWCfgNetObject::RangeText(char (&buffer)[64]) const
{
    // The text lives in the caller's buffer, so the returned pointer is good only as long as that
    // buffer. AppendXml uses this to avoid building a string.
    IpRange range = GetRange();
    Ip_RangeToText(buffer, sizeof buffer, &range, 1);
    return buffer;
}

CString CFWCfgNetObject::GetRangeText() const
{
    char buffer[64];
    return CString(RangeText(buffer));
}

CString CFWCfgNetObject::GetMemberText() const
{
    CString text;
    // Writes the form that SetMembers reads: names joined by commas, with a dash before an
    // excluded one, as in "a,-b". A last member with an empty name would leave a comma behind,
    // which the trim removes.
    for (int i = 0; i < GetMemberCount(); ++i) {
        CFWCfgNetObject* member = GetMember(i);
        if (i > 0)
            text += ",";
        if (IsExcluded(member))
            text += "-";
        text += member->m_name.View();
    }
    text.TrimRight(',');
    return text;
}

CString CFWCfgNetObject::GetText() const
{
    // Raw text comes before both members and range, because the range of an object that did not
    // resolve says nothing about what was written.
    if (HasRawText())
        return GetRawText();
    return IsGroup() ? GetMemberText() : GetRangeText();
}

CString CFWCfgNetObject::GetSingleIPText() const
{
    if (!IsSingleAddress())
        return CString();
    char buffer[16];
    return CString(Ip_ToText(buffer, sizeof buffer, GetRange().first));
}

CString CFWCfgNetObject::GetDisplayText(bool preferSingle) const
{
    // Names are stored trimmed; a name with white space around it is trimmed here.
    std::string_view stored = m_name.View();
    // The first thing that fits is shown: a name beginning with a letter, raw text, the comment of
    // a comment entry, the single address if preferred, then the full text. Testing the ends for
    // white space avoids a copy for names that are already trimmed.
    if (!stored.empty() && !fl::AsciiSpace(stored.front()) && !fl::AsciiSpace(stored.back())) {
        if (StartsWithLetter(m_name))
            return m_name;
    } else {
        CString name = m_name;
        name.Trim();
        if (!name.IsEmpty() && StartsWithLetter(name))
            return name;
    }
    if (HasRawText())
        return GetRawText();
    if (IsComment())
        return GetOwnComment();
    if (preferSingle && IsSingleAddress())
        return GetSingleIPText();
    return GetText();
}

CString CFWCfgNetObject::GetDescription(int noText) const
{
    CString text;
    if (!noText)
        text = m_parserDefault ? CString("Autocreated") : GetText();
    // A group without a plain name shows "..." even when the caller asked for no text. Text of 32
    // characters or more is cut to 27 plus three dots, 30 in all; 31 characters stay whole.
    if (IsGroup() && !IsPlainToken(m_name))
        text = "...";
    if (text.GetLength() >= 32)
        text = text.Left(27) + "...";
    return text;
}

CString CFWCfgNetObject::GetCfgText() const
{
    // Objects the parser makes from interface lines come back from those lines; a line of
    // their own would define the name twice.
    if (IsAutoCreated() || m_parserDefault || !StartsWithLetter(m_name))
        return CString();
    // The line holds the name, two blanks and the value, then the groups if there are some:
    // "servers  web,-mail USERAUTH { staff }".
    CString line = m_name + "  " + GetText();
    if (!GetUserAuthGroups().IsEmpty())
        line += CString(" USERAUTH { ") + GetUserAuthGroups() + " }";
    return line + "\r\n";
}

void CFWCfgNetObject::AppendXml(CString& out, int)
{
    // Unlike GetCfgText, this does not leave out the parser's default objects, provided they are
    // not auto-created and have a name beginning with a letter.
    if (IsAutoCreated() || m_name.IsEmpty() || !StartsWithLetter(m_name))
        return;
    if (IsBuiltInAllNets()) {
        AddCfgItemMessage(CFGMSG_INFO, this, "Already exists as a static node");
        return;
    }
    // The pass took its name from an object of another range (NETOBJECTS' GivesUpNameForXml).
    if (IsRenamedForXml() && GetSavedName().CompareNoCase(kCfgAllNetsName) == 0)
        AddCfgItemMessage(CFGMSG_INFO, this,
                          LoadStringFormat(IDS_CFG_NOT_BUILTIN_ALL_NETS, static_cast<const char*>(GetSavedName()),
                                           static_cast<const char*>(m_name)));
    XmlElementText element;  // put together on its own; the section's text takes it at once
    std::string& xml = element.Text();
    xml += IsGroup() ? "<IP4Group " : "<IP4Address ";
    AppendXmlAttr(xml, "Name", m_name);
    const char* attribute = IsGroup() ? "Members" : "Address";
    // A plain object with raw text is still written as an address element, with that text as its
    // Address; only objects holding a real range take the buffer path.
    if (HasRawText() || IsGroup()) {
        AppendXmlAttr(xml, attribute, GetText());
    } else {
        char buffer[64];
        AppendXmlAttr(xml, attribute, RangeText(buffer));
    }
    // The groups text "ANY", in any case, becomes a flag instead of a list. It must be the whole
    // text: "staff,ANY" is written as UserAuthGroups.
    if (GetUserAuthGroups().CompareNoCase("ANY") == 0)
        AppendXmlAttr(xml, "NoDefinedCredentials", "True");
    else if (!GetUserAuthGroups().IsEmpty())
        AppendXmlAttr(xml, "UserAuthGroups", GetUserAuthGroups());
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    xml += "/>\r\n";
    element.Flush(out);
}

bool CFWCfgNetObject::Validate()
{
    // Cleared first so that a successful check leaves no message from an earlier one. The first
    // failure ends the checks, so one error is reported at a time; the test against the section's
    // other entries is skipped when there is no section.
    SetErrorText(CString());
    CString error;
    CString name = m_name;
    CString label;
    label.LoadString(IDS_CFG_NETOBJECT);
    if (!ValidateObjectName(name, label, 32, error, 0)) {
        SetErrorText(error);
        return false;
    }
    if (CFWCfgSect* section = GetSection()) {
        if (!section->ValidateItem(this)) {
            SetErrorText(LoadStringFormat(IDS_CFG_NAME_USED_BY_OTHER, static_cast<const char*>(m_name)));
            return false;
        }
    }
    CString userAuthLabel;
    userAuthLabel.LoadString(IDS_CFG_USER_AUTH);
    if (!ValidateStringValue(GetUserAuthGroups(), userAuthLabel, 1024, error, CFGSTR_EMPTY_OK | CFGSTR_BLANKS_OK)) {
        SetErrorText(error);
        return false;
    }
    return true;
}

int ItemsEqual(const CFWCfgNetObject* a, const CFWCfgNetObject* b)
{
    // Two nulls count as equal and a null never equals an object, so callers can compare optional
    // references directly.
    if (!a || !b)
        return !a && !b ? 1 : 0;
    return a == b || a->IsEqualObject(b) ? 1 : 0;
}
