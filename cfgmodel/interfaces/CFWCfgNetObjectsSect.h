// NETOBJECTS: the network objects of the 8.x text, and the address resolver of the whole
// model: names find their objects, literals find or create auto-created objects.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "cfgmodel/core/CFWCfgNameIndex.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgFlatTable.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "foundation/IpAddress.h"

class CFWCfgNetObjectsSect : public CFWCfgSect {
public:
    CFWCfgNetObjectsSect(CFWCfg* document, CFWCfgSect* parentSection);
    ~CFWCfgNetObjectsSect() override;

    CFWCfgNetObjectsSect* AsNetObjectsSect() override { return this; }
    CFWCfgItem* CreateItem() override;
    CFWCfgItem* FindItem(const char* name) override;
    bool Parse() override;
    // After the load: the range and member indexes are filed and sized to what they hold.
    int Link() override;
    bool IsItemUnique(CFWCfgItem* entry) override;
    bool CheckUniqueName(CFWCfgItem* entry) override;
    void OnItemRenaming(CFWCfgItem* entry, const CString& newName) override;
    void OnItemRenamed(CFWCfgItem* entry, const CString& oldName) override;
    // "all-nets": the built-in's name in the XML, which no other object takes.
    bool ReservesItemName(const char* name) const override;
    // An object named all-nets in any letters stands for the built-in only when it covers
    // every address (CFWCfgNetObject::IsBuiltInAllNets), under the built-in's own letters for
    // the pass; any other takes a numbered name, so that no reference widens to every address.
    bool GivesUpNameForXml(const CFWCfgItem& entry, CString& passName) override;
    bool MayGiveUpNamesForXml() override;
    void OnItemRemoving(CFWCfgItem* entry) override;

    CFWCfgNetObject* FindByName(const char* text, bool namesOnly, bool searchParent);
    CFWCfgNetObject* FindByText(const char* text);
    CFWCfgNetObject* FindByRangeText(const char* text);
    CFWCfgNetObject* FindByRange(uint32_t low, uint32_t high);
    CFWCfgNetObject* FindEqualGroup(CFWCfgNetObject* group);
    CFWCfgNetObject* ResolveAddress(const char* text, int* status);
    CFWCfgNetObject* FindOrCreateLiteral(const char* text);
    CFWCfgNetObject* FindOrCreateHost(const char* text);

    // An object's range, kind or members changed: it is filed again before the next lookup.
    void MarkDirty(CFWCfgNetObject* object);
    // The slot an address range will be filed in or looked up at is fetched ahead (filing
    // waits for the next lookup; the work in between hides the memory latency).
    void PrefetchRange(uint32_t low, uint32_t high);

    // The side parts of this section's objects that have any (CFWCfgNetObject::m_side), by
    // place; a place is taken for an object's life in the section and then reused.
    CFWCfgNetObject::SideParts& SideAt(uint32_t place) { return m_sides[place]; }
    uint32_t NewSide();

private:
    CFWCfgNetObject* NewObject();
    // FindByText; with `unmatchedGroup`, a group text no group equals hands its parsed object
    // over instead of deleting it; with `literal`, a text that is a literal range gives the
    // range parsed and sets `isLiteral`.
    CFWCfgNetObject* FindByText(const char* text, CFWCfgNetObject** unmatchedGroup, IpRange* literal,
                                bool* isLiteral);
    // A group made from a literal list: named by its text, auto-created, present.
    CFWCfgNetObject* NewAutoGroup(CFWCfgNetObject* group);
    // The objects filed under one key, chained through the objects themselves: the head is
    // the first of them in section order, the others follow in no order. A slot holds the
    // head alone (null: free), whose FiledKey is the slot's key.
    struct FiledHead {
        CFWCfgNetObject* head = nullptr;
        bool Used() const { return head != nullptr; }
        uint64_t Key() const;
    };
    using FiledTable = CfgFlatTable<FiledHead>;

    FiledTable& TableOf(uint8_t kind);
    void File(CFWCfgNetObject* object);
    void Unfile(CFWCfgNetObject* object);
    void Forget(CFWCfgNetObject* object);
    // Makes the first of the chain in section order its head.
    void PromoteFirst(CFWCfgNetObject*& head);
    void RefreshFiling();
    // The first object filed under the key, in section order, that satisfies the test.
    template <class Test>
    CFWCfgNetObject* FirstFiled(FiledTable& table, uint64_t key, Test test);

    // The name index: the lower-cased plain names, each filed by the first object that took
    // it (literal names are not filed); a hit is confirmed by the object's name.
    CFWCfgNetObject* FindNamed(const char* name);
    // FindByName for a name known trimmed and plain, with the parent sections: the lookups
    // that checked the text themselves ask here without a second trim.
    CFWCfgNetObject* FindPlainName(const char* name);
    void UnfileName(CFWCfgNetObject* object);

    CFWCfgNameIndex m_index;
    // Plain objects by range, groups by a hash of their members: the indexes behind
    // FindByRange and FindEqualGroup. Entries are filed lazily and checked again on every
    // lookup.
    FiledTable m_byRange;
    FiledTable m_byMembers;
    // The objects waiting to be filed (out of both indexes), chained through their filing links.
    CFWCfgNetObject* m_dirtyHead = nullptr;
    // A deque: a place's parts stay where they are while others are added (the name index
    // holds links across calls).
    std::deque<CFWCfgNetObject::SideParts> m_sides;
    std::vector<uint32_t> m_freeSides;
    // An object taken out and put back at the end keeps its side parts.
    CFWCfgNetObject* m_moving = nullptr;
    uint64_t m_filedOrder = 0;  // the section's order count the chain heads hold for
    std::vector<CFWCfgItem*> m_sameName;    // IsItemUnique's candidates, kept for their room

};

// The text without the blanks, tabs and line ends around it (null reads as ""). A copy is
// made only when there is something to take off; `room` then holds it.
const char* NetObjectTrimmed(const char* text, CString& room);
