#include "cfgmodel/core/CFWCfgObject.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <unordered_map>
#include <unordered_set>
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

// The live count takes 31 bits of a word (the other holds where the registrations are).
constexpr size_t kMaxRegistrations = INT32_MAX;

// The registrations of an object that has more than one, or extras: the extras' pointer, the
// list's size and room, and the registrations behind them, in one allocation. Sixteen bytes of
// header: a block of n registrations takes malloc's chunk of 16 + 8 n + 8 bytes rounded up to
// 16, which an odd n fills exactly.
struct CFWCfgObject::RegBlock {
    std::unique_ptr<CFWCfgRegExtras> extras;
    uint32_t size = 0;  // registrations in the list, holes included
    uint32_t capacity = 0;

    Registration* Regs() { return reinterpret_cast<Registration*>(this + 1); }

    static RegBlock* Make(size_t capacity)
    {
        static_assert(sizeof(RegBlock) % alignof(Registration) == 0, "registrations follow the header");
        if (capacity > kMaxRegistrations)
            throw std::bad_alloc();
        RegBlock* block = new (::operator new(sizeof(RegBlock) + capacity * sizeof(Registration))) RegBlock;
        block->capacity = static_cast<uint32_t>(capacity);
        return block;
    }
    static void Free(RegBlock* block)
    {
        block->~RegBlock();
        ::operator delete(block);
    }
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
    if (m_regInBlock)
        RegBlock::Free(m_regStore.block);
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

CFWCfgObject::Registration* CFWCfgObject::RegData() const
{
    return m_regInBlock ? m_regStore.block->Regs() : &m_regStore.one;
}

size_t CFWCfgObject::RegSize() const { return m_regInBlock ? m_regStore.block->size : m_regLive; }

CFWCfgObject::RegBlock* CFWCfgObject::BlockWithRoom(size_t more) const
{
    if (m_regInBlock && size_t{m_regStore.block->size} + more <= m_regStore.block->capacity)
        return m_regStore.block;
    // Three (as cheap as two: the block's chunk), then doubling, each filling its chunk.
    size_t capacity = m_regInBlock ? size_t{m_regStore.block->capacity} * 2 + 1 : 3;
    return MoveToBlock(std::max(capacity, RegSize() + more));
}

CFWCfgObject::RegBlock* CFWCfgObject::MoveToBlock(size_t capacity) const
{
    const size_t size = RegSize();
    RegBlock* moved = RegBlock::Make(capacity);
    if (size)
        std::memcpy(static_cast<void*>(moved->Regs()), RegData(), size * sizeof(Registration));
    moved->size = static_cast<uint32_t>(size);
    if (m_regInBlock) {
        moved->extras = std::move(m_regStore.block->extras);
        RegBlock::Free(m_regStore.block);
    }
    // The registration in place, if any, is copied: the block's pointer takes its bytes.
    m_regStore.block = moved;
    m_regInBlock = true;
    return moved;
}

void CFWCfgObject::FitRegistrations() const
{
    if (!m_regInBlock)
        return;
    // An odd room fills its chunk: a smaller odd room than the block's is a smaller chunk.
    const size_t capacity = size_t{m_regStore.block->size} | 1;
    if (capacity < m_regStore.block->capacity)
        MoveToBlock(capacity);
}

void CFWCfgObject::DropEmptyBlock() const
{
    if (!m_regInBlock || m_regLive != 0)
        return;
    RegBlock* block = m_regStore.block;
    if (block->extras && !block->extras->holders.empty()) {
        block->size = 0;
        block->extras->index.reset();
        return;
    }
    RegBlock::Free(block);
    m_regStore.one.Clear();
    m_regInBlock = false;
}

CFWCfgRegExtras* CFWCfgObject::RegExtras() const
{
    return m_regInBlock ? m_regStore.block->extras.get() : nullptr;
}

CFWCfgRegExtras& CFWCfgObject::Extras() const
{
    RegBlock* block = BlockWithRoom(0);
    if (!block->extras)
        block->extras = std::make_unique<CFWCfgRegExtras>();
    return *block->extras;
}

CFWCfgRegIndex* CFWCfgObject::RegIndex() const
{
    CFWCfgRegExtras* extras = RegExtras();
    return extras && extras->index ? &*extras->index : nullptr;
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
    const size_t size = RegSize();
    Registration* regs = RegData();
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

void CFWCfgObject::Compact() const
{
    if (!m_regInBlock)
        return;  // one in place has no holes
    RegBlock* block = m_regStore.block;
    Registration* regs = block->Regs();
    size_t out = 0;
    for (size_t i = 0; i < block->size; ++i) {
        if (regs[i].IsLive())
            regs[out++] = regs[i];
    }
    block->size = static_cast<uint32_t>(out);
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
        if (regIndex->filed < RegSize())
            FileNewRegistrations();
        const CFWCfgRegIndex::Slot* slot = regIndex->Find(referrer);
        return slot ? slot->chain.first : kNoRegistration;
    }
    const Registration* regs = RegData();
    for (size_t i = 0, size = RegSize(); i < size; ++i) {
        if (regs[i].Referrer() == referrer)
            return i;
    }
    return kNoRegistration;
}

size_t CFWCfgObject::FindRegistration(const CFWCfgObject* referrer, Registration wanted) const
{
    if (m_regLive == 0)
        return kNoRegistration;
    if (m_regLive <= kIndexThreshold && !RegIndex()) {
        // Compared as words: no holder is read.
        const Registration* regs = RegData();
        for (size_t i = 0, size = RegSize(); i < size; ++i) {
            if (regs[i] == wanted)
                return i;
        }
        return kNoRegistration;
    }
    size_t index = FindRegistration(referrer);  // files what is new
    const Registration* regs = RegData();
    const CFWCfgRegIndex* regIndex = RegIndex();
    while (index != kNoRegistration && !(regs[index] == wanted))
        index = regIndex->next[index];
    return index;
}

void CFWCfgObject::EraseRegistration(size_t index)
{
    Registration& reg = RegData()[index];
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
    if (m_regLive == 0 || !m_regInBlock) {
        DropEmptyBlock();
        return;
    }
    size_t holes = m_regStore.block->size - m_regLive;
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
    if (!m_regInBlock && m_regLive == 0) {
        m_regStore.one = Registration::Of(referrer, holder);
    } else {
        RegBlock* block = BlockWithRoom(1);
        block->Regs()[block->size++] = Registration::Of(referrer, holder);
    }
    ++m_regLive;
    return 1;
}

void CFWCfgObject::RemoveReferrer(CFWCfgObject* referrer)
{
    size_t index = FindRegistration(referrer);
    if (index == kNoRegistration)
        return;
    // Its holder still points here; it must be emptied should this object go away.
    if (CFWCfgRefHolder* holder = RegData()[index].Holder())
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
    CFWCfgRegExtras* extras = RegExtras();
    if (!extras)
        return;
    auto it = extras->holders.find(holder);
    if (it == extras->holders.end())
        return;
    if (--it->second == 0) {
        extras->holders.erase(it);
        DropEmptyBlock();
    }
}

CFWCfgObject* CFWCfgObject::GetReferrer(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_regLive)
        return nullptr;
    if (RegSize() != m_regLive)
        Compact();
    return RegData()[static_cast<size_t>(index)].Referrer();
}

bool CFWCfgObject::IsReferrer(const CFWCfgObject* object) const
{
    return FindRegistration(object) != kNoRegistration;
}

CFWCfgObject::RegistrationList CFWCfgObject::GetRegistrations() const
{
    RegistrationList live;
    live.reserve(m_regLive);
    const Registration* regs = RegData();
    for (size_t i = 0, size = RegSize(); i < size; ++i) {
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
    const Registration* regs = RegData();
    for (size_t i = FindRegistration(referrer), size = RegSize(); i != kNoRegistration && i < size; ++i) {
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
    CFWCfgRegExtras* extras = RegExtras();
    if (m_regLive == 0 && (!extras || extras->holders.empty()))
        return;
    std::vector<CFWCfgRefHolder*> holders;
    const Registration* regs = RegData();
    for (size_t i = 0, size = RegSize(); i < size; ++i) {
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
    if (CFWCfgRegExtras* left = RegExtras()) {
        left->holders.clear();
        DropEmptyBlock();
    }
    // What is left registered without a holder goes with this object. The walk goes on from
    // where it stands (the holes before it stay until a compaction); a compaction moves the rest
    // to the front, where it begins again.
    size_t at = 0;
    while (m_regLive > 0) {
        const Registration* regs = RegData();
        const size_t size = RegSize();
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
