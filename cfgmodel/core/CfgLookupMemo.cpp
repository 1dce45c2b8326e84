/*
 * Remembers interface lookups for one document on one thread. The newest live memo on a thread is
 * the one in use. It points to the memo it displaced, and its destructor puts that one back, so
 * memos must end in reverse order of creation. The static lookup goes to the document itself
 * unless that memo was made for the same document and the name is not null. Otherwise an
 * open-addressed hash table answers, and a first miss is stored too, null answers included.
 */
#include "cfgmodel/core/CfgLookupMemo.h"

#include <cstring>

#include "cfgmodel/core/CFWCfg.h"

namespace {

thread_local CfgIfaceLookupMemo* t_ifaceMemo = nullptr;

// The mask stands in for a modulo, so slotCount must be a power of two.
uint32_t HomeOf(uint32_t hash, uint32_t slotCount) { return (hash ^ (hash >> 15)) & (slotCount - 1); }

}  // namespace

CfgIfaceLookupMemo::CfgIfaceLookupMemo(CFWCfg& document)
    : m_document(document), m_outer(t_ifaceMemo), m_slots(new Slot[kFirstSlots])
{
    t_ifaceMemo = this;
}

CfgIfaceLookupMemo::~CfgIfaceLookupMemo() { t_ifaceMemo = m_outer; }

CFWCfgObject* CfgIfaceLookupMemo::FindInterfaceOrGroup(CFWCfg& document, const char* name)
{
    CfgIfaceLookupMemo* memo = t_ifaceMemo;
    if (!memo || &memo->m_document != &document || !name)
        return document.FindInterfaceOrGroup(name);
    CFWCfgObject* answer = memo->Find(name);
    document.NoteIfaceAnswer(answer);
    return answer;
}

CfgIfaceLookupMemo::Slot& CfgIfaceLookupMemo::FreeSlotOf(uint32_t hash)
{
    const uint32_t mask = m_slotCount - 1;
    uint32_t i = HomeOf(hash, m_slotCount);
    while (m_slots[i].used)
        i = (i + 1) & mask;
    return m_slots[i];
}

void CfgIfaceLookupMemo::Grow()
{
    std::unique_ptr<Slot[]> old(std::move(m_slots));
    const uint32_t oldCount = m_slotCount;
    m_slotCount *= 2;
    m_slots.reset(new Slot[m_slotCount]);
    for (uint32_t i = 0; i < oldCount; ++i) {
        if (old[i].used)
            FreeSlotOf(old[i].hash) = old[i];
    }
}

CFWCfgObject* CfgIfaceLookupMemo::Find(const char* name)
{
    uint32_t hash = 2166136261u;
    size_t length = 0;
    for (; name[length]; ++length) {
        if (length == kMaxName)
            return m_document.FindInterfaceOrGroup(name);  // too long to keep
        hash = (hash ^ static_cast<uint8_t>(name[length])) * 16777619u;
    }
    const uint32_t mask = m_slotCount - 1;
    for (uint32_t i = HomeOf(hash, m_slotCount);; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (!slot.used)
            break;
        if (slot.hash == hash && slot.length == length && std::memcmp(slot.name, name, length) == 0)
            return slot.answer;
    }
    CFWCfgObject* answer = m_document.FindInterfaceOrGroup(name);
    // With 256 slots the 193rd name doubles the table (193 * 4 = 772 > 768). At 16384 slots 12288
    // names are kept. Free slots thus remain, which is what ends the probe loops.
    if ((m_used + 1) * 4 > m_slotCount * 3) {
        if (m_slotCount == kMaxSlots)
            return answer;  // full: the rest are looked up each time
        Grow();
    }
    Slot& slot = FreeSlotOf(hash);
    slot.used = true;
    slot.hash = hash;
    slot.length = static_cast<uint8_t>(length);
    std::memcpy(slot.name, name, length);
    slot.name[length] = '\0';
    slot.answer = answer;
    ++m_used;
    return answer;
}
