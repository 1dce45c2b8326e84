/*
 * Tracks who refers to an object, so that referrers can be told when it is replaced or destroyed.
 * Registrations pair a referrer with a holder, while the separate holder set counts the slots that
 * point here. Registrations sit in a vector in order of adding; an erased one leaves a hole,
 * m_regHead skips the leading holes and m_regLive counts what remains. Once more than 16 are live,
 * an index maps referrers to their positions. The setters store a value and call SetModified only
 * when it differs.
 */
#include "cfgmodel/CFWCfgObject.h"

#include <unordered_map>

struct CFWCfgRegIndex {
    std::unordered_map<const CFWCfgObject*, std::vector<size_t>> slots;
};

struct CFWCfgHolderSet {
    // Holder -> number of its slots that point at the object.
    std::unordered_map<CFWCfgRefHolder*, uint32_t> count;
};

namespace {

constexpr size_t kNoRegistration = static_cast<size_t>(-1);
// Objects with more referrers than this find a referrer through an index.
constexpr size_t kIndexThreshold = 16;
// Holes are compacted away once they outnumber the live registrations.
constexpr size_t kMinHolesToCompact = 32;

thread_local int t_propagationDepth = 0;
thread_local uint64_t t_propagationEpoch = 0;

}  // namespace

CFWCfgObject::PropagationScope::PropagationScope()
{
    // Only the outermost scope on a thread starts a new epoch, so nested changes share one and
    // BeginModifiedVisit lets an object through once for all of them.
    if (t_propagationDepth++ == 0)
        ++t_propagationEpoch;
}

CFWCfgObject::PropagationScope::~PropagationScope()
{
    --t_propagationDepth;
}

CFWCfgObject::CFWCfgObject() = default;

// The derived part is already gone here, so a virtual call back on this object reaches the base
// version; GetNameSz, for example, answers null.
CFWCfgObject::~CFWCfgObject()
{
    // No holder may keep pointing at a destroyed object.
    ReleaseReferrers();
}

// Neutral answers for classes that do not override them. Delete does nothing and answers 0, and
// SetModified ignores the change.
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

// The index stores positions in m_regs, so whatever moves registrations must build it again.
void CFWCfgObject::BuildIndex() const
{
    m_regIndex = std::make_unique<CFWCfgRegIndex>();
    for (size_t i = m_regHead; i < m_regs.size(); ++i) {
        if (m_regs[i].referrer)
            m_regIndex->slots[m_regs[i].referrer].push_back(i);
    }
}

// Closes the holes and keeps the order of adding. Positions found earlier are no longer valid
// afterwards.
void CFWCfgObject::Compact() const
{
    size_t out = 0;
    for (size_t i = m_regHead; i < m_regs.size(); ++i) {
        if (m_regs[i].referrer)
            m_regs[out++] = m_regs[i];
    }
    m_regs.resize(out);
    m_regHead = 0;
    if (m_regIndex)
        BuildIndex();
}

size_t CFWCfgObject::FindRegistration(const CFWCfgObject* referrer) const
{
    if (!referrer || m_regLive == 0)
        return kNoRegistration;
    if (m_regIndex) {
        auto it = m_regIndex->slots.find(referrer);
        // The front position is the earliest, as in the plain search below. The list is not empty,
        // because EraseRegistration removes a referrer from the index along with its last
        // position.
        return it == m_regIndex->slots.end() ? kNoRegistration : it->second.front();
    }
    for (size_t i = m_regHead; i < m_regs.size(); ++i) {
        if (m_regs[i].referrer == referrer)
            return i;
    }
    return kNoRegistration;
}

void CFWCfgObject::EraseRegistration(size_t index)
{
    CFWCfgObject* referrer = m_regs[index].referrer;
    m_regs[index].referrer = nullptr;
    m_regs[index].holder = nullptr;
    --m_regLive;
    if (m_regIndex) {
        auto it = m_regIndex->slots.find(referrer);
        if (it != m_regIndex->slots.end()) {
            auto& slots = it->second;
            for (size_t k = 0; k < slots.size(); ++k) {
                if (slots[k] == index) {
                    slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(k));
                    break;
                }
            }
            if (slots.empty())
                m_regIndex->slots.erase(it);
        }
    }
    // With nothing live left the store starts afresh, without an index until more than 16 are
    // registered again.
    if (m_regLive == 0) {
        m_regs.clear();
        m_regHead = 0;
        m_regIndex.reset();
        return;
    }
    // Keeps m_regHead on a live registration while there is one; ReleaseReferrers reads that slot
    // without checking it.
    while (m_regHead < m_regs.size() && !m_regs[m_regHead].referrer)
        ++m_regHead;
    // Leading holes count too. Of 100 slots, 60 live ones leave 40 holes and nothing moves; at 49
    // live ones the 51 holes outnumber them and are closed.
    size_t holes = m_regs.size() - m_regLive;
    if (holes >= kMinHolesToCompact && holes > m_regLive)
        Compact();
}

void CFWCfgObject::AddReferrer(CFWCfgObject* referrer, CFWCfgRefHolder* holder)
{
    if (!referrer || referrer == this)
        return;
    // Two objects are not registered as referrers of each other: when this object already refers
    // to the other one, the call is ignored.
    if (referrer->IsReferrer(this))
        return;
    // The same referrer may be added several times, and each registration needs its own removal.
    m_regs.push_back({referrer, holder});
    ++m_regLive;
    if (m_regIndex)
        m_regIndex->slots[referrer].push_back(m_regs.size() - 1);
    else if (m_regLive > kIndexThreshold)
        BuildIndex();
}

void CFWCfgObject::RemoveReferrer(CFWCfgObject* referrer)
{
    size_t index = FindRegistration(referrer);
    if (index != kNoRegistration)
        EraseRegistration(index);
}

void CFWCfgObject::RemoveReferrer(CFWCfgObject* referrer, CFWCfgRefHolder* holder)
{
    if (!referrer || m_regLive == 0)
        return;
    if (m_regIndex) {
        auto it = m_regIndex->slots.find(referrer);
        if (it == m_regIndex->slots.end())
            return;
        for (size_t slot : it->second) {
            if (m_regs[slot].holder == holder) {
                // Erasing may drop the very list this loop runs over, so the function must return
                // at once.
                EraseRegistration(slot);
                return;
            }
        }
        return;
    }
    for (size_t i = m_regHead; i < m_regs.size(); ++i) {
        if (m_regs[i].referrer == referrer && m_regs[i].holder == holder) {
            EraseRegistration(i);
            return;
        }
    }
}

void CFWCfgObject::AttachHolder(CFWCfgRefHolder* holder)
{
    if (!m_holders)
        m_holders = std::make_unique<CFWCfgHolderSet>();
    // A holder with two slots on this object counts 2 and stays listed until both are detached.
    ++m_holders->count[holder];
}

void CFWCfgObject::DetachHolder(CFWCfgRefHolder* holder)
{
    if (!m_holders)
        return;
    auto it = m_holders->count.find(holder);
    if (it == m_holders->count.end())
        return;
    if (--it->second == 0)
        m_holders->count.erase(it);
}

CFWCfgObject* CFWCfgObject::GetReferrer(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_regLive)
        return nullptr;
    // Holes are closed first so that the index is also the position. Removing a registration
    // shifts the later indexes down by one.
    if (m_regHead != 0 || m_regs.size() != m_regLive)
        Compact();
    return m_regs[static_cast<size_t>(index)].referrer;
}

bool CFWCfgObject::IsReferrer(const CFWCfgObject* object) const
{
    return FindRegistration(object) != kNoRegistration;
}

std::vector<CFWCfgObject::Registration> CFWCfgObject::GetRegistrations() const
{
    std::vector<Registration> live;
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
    // The holders are collected first, so a ReplaceTarget that changes the registrations does not
    // disturb the loop. The first holder that reports success ends it.
    std::vector<CFWCfgRefHolder*> holders;
    if (m_regIndex) {
        auto it = m_regIndex->slots.find(referrer);
        if (it != m_regIndex->slots.end()) {
            for (size_t slot : it->second)
                holders.push_back(m_regs[slot].holder);
        }
    } else {
        for (size_t i = m_regHead; i < m_regs.size(); ++i) {
            if (m_regs[i].referrer == referrer)
                holders.push_back(m_regs[i].holder);
        }
    }
    for (CFWCfgRefHolder* holder : holders) {
        if (holder && holder->ReplaceTarget(this, replacement))
            return 1;
    }
    return 0;
}

void CFWCfgObject::ReleaseReferrers()
{
    if (m_holders) {
        // Works on a copy, since a holder that detaches itself during DropTarget changes the set.
        std::vector<CFWCfgRefHolder*> pointing;
        pointing.reserve(m_holders->count.size());
        for (const auto& entry : m_holders->count)
            pointing.push_back(entry.first);
        for (CFWCfgRefHolder* holder : pointing)
            holder->DropTarget(this);
        m_holders.reset();
    }
    // A registration naming a holder that no longer points here is stale.
    for (const Registration& reg : GetRegistrations()) {
        // The loop runs over a copy of the registrations, so erasing does not upset it.
        if (reg.holder)
            RemoveReferrer(reg.referrer, reg.holder);
    }
    // What is left registered without a holder goes with this object.
    while (m_regLive > 0) {
        CFWCfgObject* referrer = m_regs[m_regHead].referrer;
        // Delete may destroy the referrer, so afterwards the pointer is only compared, not
        // followed. When Delete does nothing, as in the base class, the erasing below is what lets
        // the outer loop end.
        referrer->Delete();
        // A referrer that did not unregister must not be met again.
        for (size_t left = FindRegistration(referrer); left != kNoRegistration;
             left = FindRegistration(referrer))
            EraseRegistration(left);
    }
}

bool CFWCfgObject::BeginModifiedVisit()
{
    if (m_visitEpoch == t_propagationEpoch)
        return false;
    m_visitEpoch = t_propagationEpoch;
    return true;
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
    // Both values are stored before the single notice, so an override of SetModified does not see
    // a half-changed pair.
    first = value1;
    second = value2;
    SetModified(1);
    return 1;
}

// Stores the value exactly as given, blanks at the ends included.
int CFWCfgObject::SetSecret(CString& field, const CString& value)
{
    if (field == value)
        return 0;
    field = value;
    OnStringStored();
    SetModified(1);
    return 1;
}

int CFWCfgObject::SetString(CString& field, const CString& value)
{
    CString trimmed = value;
    trimmed.Trim();
    // Because the comparison comes after trimming, " abc " set over "abc" is no change and answers
    // 0.
    return SetSecret(field, trimmed);
}
