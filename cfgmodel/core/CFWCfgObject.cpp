#include "cfgmodel/core/CFWCfgObject.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cfgmodel/helpers/CfgFlatTable.h"
#include "cfgmodel/helpers/CfgPartMadeOnUse.h"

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
        uint64_t Key() const { return key; }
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
        if (added) {
            slot.key = KeyOf(referrer);
            slot.chain = Chain{index, index};
        }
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

bool CFWCfgObject::VisitMany()
{
    Visits& visits = t_visits;
    if (!visits.many) {
        visits.many = new std::unordered_set<const CFWCfgObject*>(visits.few, visits.few + visits.fewCount);
        visits.fewCount = 0;
    }
    return visits.many->insert(this).second;
}

void CFWCfgObject::ForgetManyVisits()
{
    delete t_visits.many;
    t_visits.many = nullptr;
}

CFWCfgObject::CFWCfgObject() = default;

CFWCfgObject::~CFWCfgObject()
{
    // An object made later at the same address is not visited yet.
    if (t_visits.depth > 0) {
        Visits& visits = t_visits;
        const CFWCfgObject** end = std::remove(visits.few, visits.few + visits.fewCount, this);
        visits.fewCount = static_cast<uint32_t>(end - visits.few);
        if (visits.many)
            visits.many->erase(this);
    }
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

void CFWCfgObject::FitRegistrations() { m_regs.shrink_to_fit(); }

void CFWCfgObject::ReleaseEmptyRegistrations()
{
    if (m_regLive != 0)
        return;
    m_regs = {};
    if (m_regExtras && m_regExtras->holders.empty())
        m_regExtras.reset();
    else if (m_regExtras)
        m_regExtras->index.reset();
}

CFWCfgRegExtras& CFWCfgObject::Extras() { return CfgPartMadeOnUse(m_regExtras); }

CFWCfgRegIndex* CFWCfgObject::RegIndex() { return m_regExtras && m_regExtras->index ? &*m_regExtras->index : nullptr; }

void CFWCfgObject::BuildIndex()
{
    std::optional<CFWCfgRegIndex>& index = Extras().index;
    if (!index)
        index.emplace();
    index->Reset(m_regLive);
    FileNewRegistrations();
}

void CFWCfgObject::FileNewRegistrations()
{
    CFWCfgRegIndex& index = *RegIndex();
    const size_t size = m_regs.size();
    const Registration* regs = m_regs.data();
    index.next.resize(size, kNoRegistration);
    for (size_t i = index.filed; i < size; ++i) {
        CFWCfgObject* referrer = regs[i].Referrer();
        if (!referrer)
            continue;
        index.next[i] = kNoRegistration;
        bool added = false;
        CFWCfgRegIndex::Chain& chain = index.Insert(referrer, i, added);
        if (!added) {
            index.next[chain.last] = i;
            chain.last = i;
        }
    }
    index.filed = size;
}

void CFWCfgObject::Compact()
{
    size_t out = 0;
    for (size_t i = 0; i < m_regs.size(); ++i) {
        if (m_regs[i].IsLive())
            m_regs[out++] = m_regs[i];
    }
    m_regs.resize(out);
    if (RegIndex())
        BuildIndex();
}

size_t CFWCfgObject::FindRegistration(const CFWCfgObject* referrer)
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
    const Registration* regs = m_regs.data();
    for (size_t i = 0, size = m_regs.size(); i < size; ++i) {
        if (regs[i].Referrer() == referrer)
            return i;
    }
    return kNoRegistration;
}

size_t CFWCfgObject::FindRegistration(const CFWCfgObject* referrer, Registration wanted)
{
    if (m_regLive == 0)
        return kNoRegistration;
    if (m_regLive <= kIndexThreshold && !RegIndex()) {
        // Compared as words: no holder is read.
        const Registration* regs = m_regs.data();
        for (size_t i = 0, size = m_regs.size(); i < size; ++i) {
            if (regs[i] == wanted)
                return i;
        }
        return kNoRegistration;
    }
    size_t index = FindRegistration(referrer);  // files what is new
    const Registration* regs = m_regs.data();
    const CFWCfgRegIndex* regIndex = RegIndex();
    while (index != kNoRegistration && !(regs[index] == wanted))
        index = regIndex->next[index];
    return index;
}

void CFWCfgObject::EraseRegistration(size_t index)
{
    Registration& reg = m_regs.data()[index];
    // One not filed yet is only taken out of the list: filing skips removed ones.
    CFWCfgRegIndex* regIndex = RegIndex();
    if (regIndex && index < regIndex->filed) {
        if (CFWCfgRegIndex::Slot* slot = regIndex->Find(reg.Referrer())) {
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
    reg.Clear();
    --m_regLive;
    if (m_regLive == 0) {
        ReleaseEmptyRegistrations();
        return;
    }
    size_t holes = m_regs.size() - m_regLive;
    if (holes >= kMinHolesToCompact && holes > m_regLive)
        Compact();
}

int CFWCfgObject::AddReferrer(CFWCfgObject* referrer, CFWCfgRefHolder* holder)
{
    if (!referrer || referrer == this)
        return 0;
    // The registration keeps the holder only, and finds the referrer as its owner.
    if (holder && holder->GetOwner() != referrer)
        return 0;
    if (referrer->IsReferrer(this))
        return 0;
    // Filed in the index (built once there are many) by the next lookup.
    m_regs.push_back(Registration::Of(referrer, holder));
    ++m_regLive;
    return 1;
}

void CFWCfgObject::RemoveReferrer(CFWCfgObject* referrer)
{
    size_t index = FindRegistration(referrer);
    if (index == kNoRegistration)
        return;
    // Its holder still points here; it must be emptied should this object go away.
    if (CFWCfgRefHolder* holder = m_regs.data()[index].Holder())
        AttachHolder(holder);
    EraseRegistration(index);
}

int CFWCfgObject::RemoveReferrer(CFWCfgObject* referrer, CFWCfgRefHolder* holder)
{
    if (!referrer || (holder && holder->GetOwner() != referrer))
        return 0;  // never registered so
    size_t index = FindRegistration(referrer, Registration::Of(referrer, holder));
    if (index == kNoRegistration)
        return 0;
    EraseRegistration(index);
    return 1;
}

void CFWCfgObject::AttachHolder(CFWCfgRefHolder* holder)
{
    ++Extras().holders[holder];
}

void CFWCfgObject::DetachHolder(CFWCfgRefHolder* holder)
{
    if (!m_regExtras)
        return;
    auto it = m_regExtras->holders.find(holder);
    if (it == m_regExtras->holders.end())
        return;
    if (--it->second == 0) {
        m_regExtras->holders.erase(it);
        ReleaseEmptyRegistrations();
    }
}

CFWCfgObject* CFWCfgObject::GetReferrer(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_regLive)
        return nullptr;
    if (m_regs.size() != m_regLive)
        Compact();
    return m_regs.data()[static_cast<size_t>(index)].Referrer();
}

bool CFWCfgObject::IsReferrer(const CFWCfgObject* object)
{
    return FindRegistration(object) != kNoRegistration;
}

CFWCfgObject::RegistrationList CFWCfgObject::GetRegistrations() const
{
    RegistrationList live;
    live.reserve(m_regLive);
    const Registration* regs = m_regs.data();
    for (size_t i = 0, size = m_regs.size(); i < size; ++i) {
        if (regs[i].IsLive())
            live.push_back(Referral{regs[i].Referrer(), regs[i].Holder()});
    }
    return live;
}

int CFWCfgObject::NotifyReferrer(CFWCfgObject* referrer, CFWCfgObject* replacement)
{
    if (!referrer)
        return 0;
    std::vector<CFWCfgRefHolder*> holders;
    const Registration* regs = m_regs.data();
    for (size_t i = FindRegistration(referrer), size = m_regs.size(); i != kNoRegistration && i < size; ++i) {
        if (regs[i].Referrer() == referrer)
            holders.push_back(regs[i].Holder());
    }
    for (CFWCfgRefHolder* holder : holders) {
        if (holder && holder->ReplaceTarget(this, replacement))
            return 1;
    }
    return 0;
}

void CFWCfgObject::ReleaseReferrers()
{
    CFWCfgRegExtras* extras = m_regExtras.get();
    if (m_regLive == 0 && (!extras || extras->holders.empty()))
        return;
    std::vector<CFWCfgRefHolder*> holders;
    const Registration* regs = m_regs.data();
    for (size_t i = 0, size = m_regs.size(); i < size; ++i) {
        if (CFWCfgRefHolder* holder = regs[i].Holder())
            holders.push_back(holder);
    }
    if (extras) {
        for (const auto& entry : extras->holders)
            holders.push_back(entry.first);
    }
    // Emptying is idempotent: a holder met twice finds nothing the second time.
    for (CFWCfgRefHolder* holder : holders)
        holder->DropTarget(this);
    if (m_regExtras) {
        m_regExtras->holders.clear();
        ReleaseEmptyRegistrations();
    }
    // What is left registered without a holder goes with this object. The walk goes on from
    // where it stands (the holes before it stay until a compaction); a compaction moves the rest
    // to the front, where it begins again.
    size_t at = 0;
    while (m_regLive > 0) {
        const Registration* regs = m_regs.data();
        const size_t size = m_regs.size();
        while (at < size && !regs[at].IsLive())
            ++at;
        if (at >= size) {
            at = 0;
            continue;
        }
        const Registration& first = regs[at];
        CFWCfgObject* referrer = first.Referrer();
        if (first.Holder()) {
            EraseRegistration(at);  // stale: the holder no longer points here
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
