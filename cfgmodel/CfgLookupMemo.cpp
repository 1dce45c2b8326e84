/*
 * Remembers the document's interface and group lookups by name for as long as a memo object lives.
 * The newest memo of the thread answers, and only for its own document; other lookups go straight
 * to the document. A null answer is kept like a found object, so interfaces and groups must not be
 * added, renamed or removed while a memo is alive.
 */
#include "cfgmodel/CfgLookupMemo.h"

#include <cstring>

#include "cfgmodel/CFWCfg.h"

namespace {

thread_local CfgIfaceLookupMemo* t_ifaceMemo = nullptr;

}  // namespace

CfgIfaceLookupMemo::CfgIfaceLookupMemo(CFWCfg& document)
    : m_document(document), m_outer(t_ifaceMemo), m_slots(new Slot[kSlots])
{
    t_ifaceMemo = this;
}

// Memos must end on their own thread in reverse order of creation, as each puts back the one it
// found.
CfgIfaceLookupMemo::~CfgIfaceLookupMemo() { t_ifaceMemo = m_outer; }

CFWCfgObject* CfgIfaceLookupMemo::FindInterfaceOrGroup(CFWCfg& document, const char* name)
{
    CfgIfaceLookupMemo* memo = t_ifaceMemo;
    if (!memo || &memo->m_document != &document || !name)
        return document.FindInterfaceOrGroup(name);
    return memo->Find(name);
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
    const uint32_t mask = kSlots - 1;
    uint32_t i = (hash ^ (hash >> 15)) & mask;
    // Ends because the fill limit below leaves free slots; the one it stops at takes the new
    // answer.
    for (;; i = (i + 1) & mask) {
        Slot& slot = m_slots[i];
        if (!slot.used)
            break;
        if (slot.hash == hash && slot.length == length && std::memcmp(slot.name, name, length) == 0)
            return slot.answer;
    }
    CFWCfgObject* answer = m_document.FindInterfaceOrGroup(name);
    // Three quarters full: the rest are looked up each time.
    if ((m_used + 1) * 4 <= kSlots * 3) {
        Slot& slot = m_slots[i];
        slot.used = true;
        slot.hash = hash;
        slot.length = static_cast<uint8_t>(length);
        std::memcpy(slot.name, name, length);
        slot.name[length] = '\0';
        slot.answer = answer;
        ++m_used;
    }
    return answer;
}
