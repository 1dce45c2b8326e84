// Answers of the interface lookup kept for the rows of one section's load. A rule set
// names the same few interfaces in thousands of rows ("any", the LAN and WAN interfaces),
// and each lookup probes every interface section and reads the entries it passes, which a
// load of that size has long pushed out of the caches.
//
// Only a load whose rows make, rename and remove no interfaces and no interface groups may
// keep one (IP rule sets): the answers are those of `CFWCfg::FindInterfaceOrGroup` as long
// as those sections stay as they are. One per thread at a time, for one document.
#pragma once

#include <cstdint>
#include <memory>

class CFWCfg;
class CFWCfgObject;

class CfgIfaceLookupMemo {
public:
    explicit CfgIfaceLookupMemo(CFWCfg& document);
    ~CfgIfaceLookupMemo();
    CfgIfaceLookupMemo(const CfgIfaceLookupMemo&) = delete;
    CfgIfaceLookupMemo& operator=(const CfgIfaceLookupMemo&) = delete;

    // `document.FindInterfaceOrGroup(name)`, answered from the memo of this thread when one
    // is kept for that document.
    static CFWCfgObject* FindInterfaceOrGroup(CFWCfg& document, const char* name);

private:
    // Names up to this length are kept (byte for byte; a name in another letter case is
    // another key with the same answer). The table starts small and doubles at three
    // quarters full, up to kMaxSlots: a rule set of 20,000 rows names a few thousand
    // interfaces, most of them a few dozen times.
    static constexpr uint32_t kMaxName = 33;
    static constexpr uint32_t kFirstSlots = 256;
    static constexpr uint32_t kMaxSlots = 16384;
    struct Slot {
        CFWCfgObject* answer = nullptr;
        uint32_t hash = 0;
        uint8_t length = 0;
        bool used = false;
        char name[kMaxName + 1] = {};
    };

    CFWCfgObject* Find(const char* name);
    Slot& FreeSlotOf(uint32_t hash);
    void Grow();

    CFWCfg& m_document;
    CfgIfaceLookupMemo* m_outer;
    std::unique_ptr<Slot[]> m_slots;
    uint32_t m_slotCount = kFirstSlots;
    uint32_t m_used = 0;
};
