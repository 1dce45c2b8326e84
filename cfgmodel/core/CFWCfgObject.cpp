#include "cfgmodel/core/CFWCfgObject.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "cfgmodel/helpers/CfgFlatTable.h"

// Referrer -> its first and last registration, in a flat table keyed by the pointer.
struct CFWCfgRegIndex {
    struct Chain {
        size_t first;
        size_t last;
    };
    struct Slot {
        uint64_t key = 0;  // the referrer; none in a free slot
        Chain chain{0, 0};
        bool Used() const { return key != 0; }
    };

    CfgFlatTable<Slot> table;
    // Registrations before this place are filed; later ones are filed by the next lookup,
    // so that adding referrers (thousands to an interface during a load) costs no probe.
    size_t filed = 0;
    // The next registration of the same referrer, for each filed one: kept here rather than
    // in every registration, since few objects have an index.
    std::vector<size_t> next;

    static uint64_t KeyOf(const CFWCfgObject* referrer) { return reinterpret_cast<uintptr_t>(referrer); }

    void Reset(size_t expected)
    {
        table.Clear();
        table.Reserve(expected);
        filed = 0;
        next.clear();
    }

    Slot* Find(const CFWCfgObject* referrer) { return table.Find(KeyOf(referrer)); }

    // The chain of the referrer, added as {index, index} when new; `added` tells which.
    Chain& Insert(const CFWCfgObject* referrer, size_t index, bool& added)
    {
        Slot& slot = table.Insert(KeyOf(referrer), &added);
        if (added)
            slot.chain = Chain{index, index};
        return slot.chain;
    }

    void Erase(Slot* slot) { table.Erase(slot); }
};

struct CFWCfgRegExtras {
    std::optional<CFWCfgRegIndex> index;  // built for objects with many referrers
    // Holder -> number of its slots that point at the object without a registration.
    std::unordered_map<CFWCfgRefHolder*, uint32_t> holders;
};

namespace {

constexpr size_t kNoRegistration = static_cast<size_t>(-1);
// Objects with more referrers than this find a referrer through an index.
constexpr size_t kIndexThreshold = 16;
// Holes are compacted away once they outnumber the live registrations.
constexpr size_t kMinHolesToCompact = 32;

}  // namespace

CFWCfgObject::CFWCfgObject() = default;

CFWCfgObject::~CFWCfgObject()
{
    // No holder may keep pointing at a destroyed object.
    ReleaseReferrers();
}

int CFWCfgObject::Delete() { return 0; }
CFWCfgObject* CFWCfgObject::GetOwner() const { return nullptr; }
const char* CFWCfgObject::GetNameSz() const { return nullptr; }
bool CFWCfgObject::IsGroup() const { return false; }
bool CFWCfgObject::Validate() { return true; }
bool CFWCfgObject::IsItem() const { return false; }
bool CFWCfgObject::IsAutoCreated() const { return false; }
bool CFWCfgObject::HasPendingError() const { return false; }
CString CFWCfgObject::GetErrorText() const { return CString(); }
void CFWCfgObject::SetModified(int) {}
CFWCfg* CFWCfgObject::GetDocument() const { return nullptr; }
bool CFWCfgObject::IsComment() const { return false; }
bool CFWCfgObject::IsDisabled() const { return false; }

CFWCfgRegExtras& CFWCfgObject::Extras() const
{
    if (!m_extras)
        m_extras = std::make_unique<CFWCfgRegExtras>();
    return *m_extras;
}

CFWCfgRegIndex* CFWCfgObject::RegIndex() const
{
    return m_extras && m_extras->index ? &*m_extras->index : nullptr;
}

void CFWCfgObject::BuildIndex() const
{
    std::optional<CFWCfgRegIndex>& index = Extras().index;
    if (!index)
        index.emplace();
    index->Reset(m_regLive);
    FileNewRegistrations();
}

void CFWCfgObject::FileNewRegistrations() const
{
    CFWCfgRegIndex& index = *RegIndex();
    index.next.resize(m_regs.size(), kNoRegistration);
    for (size_t i = std::max<size_t>(index.filed, m_regHead); i < m_regs.size(); ++i) {
        Registration& reg = m_regs[i];
        if (!reg.referrer)
            continue;
        index.next[i] = kNoRegistration;
        bool added = false;
        CFWCfgRegIndex::Chain& chain = index.Insert(reg.referrer, i, added);
        if (!added) {
            index.next[chain.last] = i;
            chain.last = i;
        }
    }
    index.filed = m_regs.size();
}

void CFWCfgObject::Compact() const
{
    size_t out = 0;
    for (size_t i = m_regHead; i < m_regs.size(); ++i) {
        if (m_regs[i].referrer)
            m_regs[out++] = m_regs[i];
    }
    m_regs.resize(out);
    m_regHead = 0;
    if (RegIndex())
        BuildIndex();
}

size_t CFWCfgObject::FindRegistration(const CFWCfgObject* referrer) const
{
    if (!referrer || m_regLive == 0)
        return kNoRegistration;
    if (!RegIndex() && m_regLive > kIndexThreshold)
        BuildIndex();
    if (CFWCfgRegIndex* regIndex = RegIndex()) {
        if (regIndex->filed < m_regs.size())
            FileNewRegistrations();
        const CFWCfgRegIndex::Slot* slot = regIndex->Find(referrer);
        return slot ? slot->chain.first : kNoRegistration;
    }
    for (size_t i = m_regHead; i < m_regs.size(); ++i) {
        if (m_regs[i].referrer == referrer)
            return i;
    }
    return kNoRegistration;
}

void CFWCfgObject::EraseRegistration(size_t index)
{
    Registration& reg = m_regs[index];
    // One not filed yet is only taken out of the list: filing skips removed ones.
    CFWCfgRegIndex* regIndex = RegIndex();
    if (regIndex && index < regIndex->filed) {
        if (CFWCfgRegIndex::Slot* slot = regIndex->Find(reg.referrer)) {
            CFWCfgRegIndex::Chain& chain = slot->chain;
            size_t previous = kNoRegistration;
            for (size_t i = chain.first; i != kNoRegistration && i != index; i = regIndex->next[i])
                previous = i;
            if (previous == kNoRegistration)
                chain.first = regIndex->next[index];
            else
                regIndex->next[previous] = regIndex->next[index];
            if (chain.last == index)
                chain.last = previous;
            if (chain.first == kNoRegistration)
                regIndex->Erase(slot);
        }
    }
    reg.referrer = nullptr;
    reg.holder = nullptr;
    --m_regLive;
    if (m_regLive == 0) {
        m_regs.clear();
        m_regHead = 0;
        if (m_extras)
            m_extras->index.reset();
        return;
    }
    while (m_regHead < m_regs.size() && !m_regs[m_regHead].referrer)
        ++m_regHead;
    size_t holes = m_regs.size() - m_regLive;
    if (holes >= kMinHolesToCompact && holes > m_regLive)
        Compact();
}

int CFWCfgObject::AddReferrer(CFWCfgObject* referrer, CFWCfgRefHolder* holder)
{
    if (!referrer || referrer == this)
        return 0;
    if (referrer->IsReferrer(this))
        return 0;
    // Filed in the index (built once there are many) by the next lookup.
    m_regs.push_back({referrer, holder});
    ++m_regLive;
    return 1;
}

void CFWCfgObject::RemoveReferrer(CFWCfgObject* referrer)
{
    size_t index = FindRegistration(referrer);
    if (index == kNoRegistration)
        return;
    // Its holder still points here; it must be emptied should this object go away.
    if (CFWCfgRefHolder* holder = m_regs[index].holder)
        AttachHolder(holder);
    EraseRegistration(index);
}

int CFWCfgObject::RemoveReferrer(CFWCfgObject* referrer, CFWCfgRefHolder* holder)
{
    size_t index = FindRegistration(referrer);
    while (index != kNoRegistration) {
        if (m_regs[index].holder == holder) {
            EraseRegistration(index);
            return 1;
        }
        if (CFWCfgRegIndex* regIndex = RegIndex()) {
            index = regIndex->next[index];
            continue;
        }
        size_t next = kNoRegistration;
        for (size_t i = index + 1; i < m_regs.size(); ++i) {
            if (m_regs[i].referrer == referrer) {
                next = i;
                break;
            }
        }
        index = next;
    }
    return 0;
}

void CFWCfgObject::AttachHolder(CFWCfgRefHolder* holder)
{
    ++Extras().holders[holder];
}

void CFWCfgObject::DetachHolder(CFWCfgRefHolder* holder)
{
    if (!m_extras)
        return;
    auto it = m_extras->holders.find(holder);
    if (it == m_extras->holders.end())
        return;
    if (--it->second == 0)
        m_extras->holders.erase(it);
}

CFWCfgObject* CFWCfgObject::GetReferrer(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_regLive)
        return nullptr;
    if (m_regHead != 0 || m_regs.size() != m_regLive)
        Compact();
    return m_regs[static_cast<size_t>(index)].referrer;
}

bool CFWCfgObject::IsReferrer(const CFWCfgObject* object) const
{
    return FindRegistration(object) != kNoRegistration;
}

CFWCfgObject::RegistrationList CFWCfgObject::GetRegistrations() const
{
    RegistrationList live;
    live.reserve(m_regLive);
    for (size_t i = m_regHead; i < m_regs.size(); ++i) {
        if (m_regs[i].referrer)
            live.push_back(m_regs[i]);
    }
    return live;
}

int CFWCfgObject::NotifyReferrer(CFWCfgObject* referrer, CFWCfgObject* replacement)
{
    if (!referrer)
        return 0;
    std::vector<CFWCfgRefHolder*> holders;
    for (size_t i = FindRegistration(referrer); i != kNoRegistration && i < m_regs.size(); ++i) {
        if (m_regs[i].referrer == referrer)
            holders.push_back(m_regs[i].holder);
    }
    for (CFWCfgRefHolder* holder : holders) {
        if (holder && holder->ReplaceTarget(this, replacement))
            return 1;
    }
    return 0;
}

void CFWCfgObject::ReleaseReferrers()
{
    if (m_regLive == 0 && (!m_extras || m_extras->holders.empty()))
        return;
    std::vector<CFWCfgRefHolder*> holders;
    for (const Registration& reg : GetRegistrations()) {
        if (reg.holder)
            holders.push_back(reg.holder);
    }
    if (m_extras) {
        for (const auto& entry : m_extras->holders)
            holders.push_back(entry.first);
    }
    // Emptying is idempotent: a holder met twice finds nothing the second time.
    for (CFWCfgRefHolder* holder : holders)
        holder->DropTarget(this);
    if (m_extras)
        m_extras->holders.clear();
    // What is left registered without a holder goes with this object.
    while (m_regLive > 0) {
        CFWCfgObject* referrer = m_regs[m_regHead].referrer;
        if (m_regs[m_regHead].holder) {
            EraseRegistration(m_regHead);  // stale: the holder no longer points here
            continue;
        }
        referrer->Delete();
        // A referrer that did not unregister must not be met again.
        for (size_t left = FindRegistration(referrer); left != kNoRegistration;
             left = FindRegistration(referrer))
            EraseRegistration(left);
    }
}

template <typename T>
static int StoreIfChanged(CFWCfgObject* object, T& field, T value)
{
    if (field == value)
        return 0;
    field = value;
    object->SetModified(1);
    return 1;
}

int CFWCfgObject::SetByte(uint8_t& field, uint8_t value) { return StoreIfChanged(this, field, value); }
int CFWCfgObject::SetShort(uint16_t& field, uint16_t value) { return StoreIfChanged(this, field, value); }
int CFWCfgObject::SetDword(uint32_t& field, uint32_t value) { return StoreIfChanged(this, field, value); }
int CFWCfgObject::SetDword(int32_t& field, int32_t value) { return StoreIfChanged(this, field, value); }

int CFWCfgObject::SetPair(uint32_t& first, uint32_t& second, uint32_t value1, uint32_t value2)
{
    if (first == value1 && second == value2)
        return 0;
    first = value1;
    second = value2;
    SetModified(1);
    return 1;
}

int CFWCfgObject::SetSecret(CString& field, const CString& value)
{
    if (field == value)
        return 0;
    field = value;
    OnStringStored();
    SetModified(1);
    return 1;
}

bool CFWCfgObject::HasOuterSpace(const CString& text)
{
    int length = text.GetLength();
    return length > 0 && (fl::AsciiSpace(text[0]) || fl::AsciiSpace(text[length - 1]));
}

int CFWCfgObject::SetString(CString& field, const CString& value)
{
    // Most values come trimmed: those are stored without a trimmed copy.
    if (!HasOuterSpace(value))
        return SetSecret(field, value);
    CString trimmed = value;
    trimmed.Trim();
    return SetSecret(field, trimmed);
}
