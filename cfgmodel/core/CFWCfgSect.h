// Base of every section of the configuration model: one section of the 8.x text and
// one part of the 9.x XML. Owns its entries and, as a group, its named sub-sections.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "cfgmodel/core/CFWCfgException.h"
#include "cfgmodel/core/CFWCfgObject.h"
#include "cfgmodel/helpers/CfgFlatTable.h"
#include "platform/CArray.h"

class CFWCfgItem;
class CFWCfgNetObjectsSect;
class CFWCfgSubSectException;

// The documents of one write: the document being written is the first one added (the
// last element); documents whose sections are inherited are added at the front.
using CFWCfgDocList = std::vector<CFWCfg*>;

// Write flags, passed unchanged to every section and entry writer.
enum : int {
    CFGWRITE_NO_DESCRIPTIONS = 0x2,
    CFGWRITE_DEFAULT_ADVANCED = 0x4,
    CFGWRITE_XML = 0x100,
    CFGWRITE_CLUSTER_MASTER = 0x1000,
    CFGWRITE_CLUSTER_SLAVE = 0x2000,
    CFGWRITE_CLUSTER_MEMBER = 0x4000,
};

class CFWCfgSect : public CFWCfgObject {
public:
    // Flag bits.
    static constexpr uint32_t kNamedSubSect = 0x1;
    static constexpr uint32_t kGroup = 0x2;
    static constexpr uint32_t kInitValue = 0x4;

    CFWCfgSect(CFWCfg* document, CFWCfgSect* parentSection);
    ~CFWCfgSect() override;

    int Delete() override;
    CFWCfgObject* GetOwner() const override;
    const char* GetNameSz() const override;
    bool IsGroup() const override;
    bool Validate() override;
    bool IsItem() const override;
    bool IsAutoCreated() const override;
    bool HasPendingError() const override;
    CString GetErrorText() const override;
    void SetModified(int value) override;
    // Unmarks the section and its sub-sections but not their entries: after a load, which
    // marks no entry (CFWCfg::IsLoading).
    void ClearSectionMarks();
    // Closes the places the load's removals left and gives back the room the lists of entries,
    // the name chains' table and the registration blocks of the section and its entries grew
    // beyond what they hold (a load grows them by doubling, and the model is kept through the
    // write), in the sub-sections too.
    void FitToEntries();
    CFWCfg* GetDocument() const override;
    bool IsComment() const override;
    bool IsDisabled() const override;

    // A named sub-section answers the group that holds it.
    virtual CFWCfgSect* GetParentObject() const;
    // The section as the network objects' section, or null: every change of a network object
    // asks it (a virtual call where a dynamic_cast took a hundred instructions).
    virtual CFWCfgNetObjectsSect* AsNetObjectsSect() { return nullptr; }
    virtual void OnSubSectRenamed(const CString& oldName);
    virtual CFWCfgSect* FindByName(const char* name, bool withParents);
    virtual bool HasUsedObjects(bool withParents, CFWCfg* document);
    virtual bool HasContent();
    virtual void BeginWrite(int flags);
    virtual void EndWrite(int flags);
    virtual bool Parse();
    virtual int Link();
    virtual bool IsItemUnique(CFWCfgItem* entry);
    virtual CFWCfgItem* CreateItem();
    virtual void OnItemRenaming(CFWCfgItem* entry, const CString& newName);
    // The most characters of a name the 8.x parser keeps: entries' names and the names it
    // makes after them (auto names, ID and AUTH lines).
    static constexpr int kCfgNameMax = 31;
    // The most characters of an entry's name that the 8.x parser keeps and the string id of
    // the entry's label: a rename past it is refused, since the written text would name an
    // entry the parser cannot find. A length of 0: the section checks none.
    struct CfgNameLimit {
        int length = 0;
        uint32_t labelId = 0;
    };
    virtual CfgNameLimit GetCfgNameLimit() const { return {}; }
    virtual void OnItemRenamed(CFWCfgItem* entry, const CString& oldName);
    virtual bool WantsComments();
    virtual void RebuildSectionName();
    virtual CString GetHeader(int flags);
    // The default header with another name on the section's line.
    CString GetHeaderNamed(int flags, const CString& name) const;
    virtual CString GetFooter(int flags);
    virtual bool CanWriteItem(CFWCfgItem* entry, CFWCfg* writtenDocument);
    virtual bool CollectDependentSections(CStringArray& names);
    virtual void OnItemRemoving(CFWCfgItem* entry);
    // Raises the duplicate-name error (code 2) on a clash; true otherwise.
    virtual bool CheckUniqueName(CFWCfgItem* entry);
    virtual CFWCfgItem* FindItem(const char* name);
    // True for a section whose FindItem is the name index's lookup, which a search over many
    // sub-sections then runs with one hash of the name.
    virtual bool FindsByIndex() const { return false; }
    // FindItem with the name's index hash given, for a caller that asks several sections.
    static uint32_t NameHash(const char* name) { return HashNameKey(name); }
    CFWCfgItem* FindItemHashed(const char* name, uint32_t hash)
    {
        return FindsByIndex() ? FindIndexedHashed(name, hash, nullptr, false) : FindItem(name);
    }
    // Step 2 of every writer: the section's document joins the list (at the front) when
    // missing. Answers the document being written.
    CFWCfg* JoinWrittenDocuments(CFWCfgDocList& documents) const;
    // Appends the section (header, entries, footer) to the text; false without a document.
    virtual bool Write(CString& out, CFWCfgDocList& documents, int flags);
    // The write of a group that has no text of its own: each sub-section's Write in order.
    bool WriteSubSects(CString& out, CFWCfgDocList& documents, int flags);
    // The parse of a group: each sub-section's Parse, all of them even after a failure;
    // false when any failed.
    bool ParseSubSects();

    void Init(CFWCfg* document, CFWCfgSect* parentSection);
    // Changes whenever a section or sub-section is named, made, deleted, placed in or taken
    // out of a document or group: what a section lookup by name answered may have changed.
    static uint64_t NamingGeneration();
    static void NoteNamingChange();
    void SetName(const CString& name)
    {
        m_sectionName = name;
        NoteNamingChange();
    }
    CString GetName() const { return m_sectionName; }
    const CString& GetSectionName() const { return m_sectionName; }
    // The 8.x block the section's lines stand in, which names the lines it cannot convert (the
    // section's own name where it has a block of its own).
    virtual CString GetTextBlockName() const { return m_sectionName; }
    void SetDescription(const char* description) { m_description = description; }
    const char* GetDescriptionText() const { return m_description; }
    CString GetDescription(int flags) const;
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    CFWCfgSect* GetParentSection() const { return m_parent; }
    bool IsModified() const { return m_modified != 0; }

    // Entries.
    void AddItem(CFWCfgItem* entry);
    void RemoveItem(CFWCfgItem* entry);
    CFWCfgItem* GetItem(int index) const;
    int IndexOfItem(const CFWCfgItem* entry) const;
    int GetItemCount() const { return static_cast<int>(m_items.size() - m_holes); }
    // Room for this many more entries, before a loader adds them.
    void ReserveItems(size_t count);
    bool MoveItemBefore(CFWCfgItem* entry, CFWCfgItem* next);
    // Counts the moves: entries keep their relative order while it stays the same.
    uint64_t GetOrderChanges() const { return m_orderChanges; }
    CFWCfgItem* FindItemInherited(const char* name, bool withParents);
    // FindItemInherited by the name as the 8.x text writes it, also while the XML pass holds
    // entries under their dot-free names: an entry the pass renamed is found by its name before
    // the pass only, any other by its name.
    CFWCfgItem* FindItemBeforeXmlPass(const char* name, bool withParents);
    bool IsNameUsed(const char* name, bool withParents, const CFWCfgItem* except);
    bool ValidateItem(CFWCfgItem* entry);
    void DeleteAllItems();
    // Whether the XML holds the name (any letters) in the 9.x name space of this section's
    // entries (CFWCfg::GetXmlNameSpace): an entry of a section of that space, or of its parent
    // sections, holds it under the name it holds now, or one of those sections reserves it.
    bool IsXmlNameTaken(const char* name);

    // Named sub-sections. During the XML pass a sub-section holds the dot-free name its
    // elements and every reference write; the name the 8.x text gives it is kept beside it.
    const CString& GetSubSectName() const { return m_subSectName; }
    // The name the 8.x text gives the sub-section: the one it held before the XML pass.
    const CString& GetSubSectNameAsRead() const
    {
        return m_savedSubSectName.IsEmpty() ? m_subSectName : m_savedSubSectName;
    }
    bool IsSubSectRenamedForXml() const { return !m_savedSubSectName.IsEmpty(); }
    const CString& GetSubSectComment() const { return m_subSectComment; }
    int SetSubSectComment(const CString& text) { return SetString(m_subSectComment, text); }
    void RenameSubSect(const CString& newName);
    void SetSubSectError(const CFWCfgSubSectException* exception);
    void ClearSubSectError();
    bool HasSubSectError() const { return m_pending.active != 0; }
    uint32_t GetSubSectErrorCode() const { return m_pending.code; }
    const CString& GetSubSectErrorText() const { return m_pending.text; }
    CFWCfgObject* GetSubSectErrorOther() const { return m_pending.other; }
    void AddSubSect(CFWCfgSect* subSect);
    void DetachSubSect(CFWCfgSect* subSect);
    int RemoveSubSect(CFWCfgSect* subSect);
    void DeleteAllSubSects();
    CFWCfgSect* GetSubSect(int index) const;
    int IndexOfSubSect(const CFWCfgSect* subSect) const;
    int GetSubSectCount() const;
    // The sub-section the 8.x text names so (any case): found by the name it held before the
    // XML pass, also during the pass, where it answers the name it holds for the pass. With
    // withParents the groups of the parent documents follow.
    CFWCfgSect* FindSubSect(const char* name, bool withParents = true) const;
    // The first entry of that name (any case) in the first sub-section that holds one; with
    // alsoParents the sub-sections of the parent sections follow.
    CFWCfgItem* FindInSubSects(const char* name, bool alsoParents) const;
    // Raises the duplicate-name sub-section error (code 2) on a clash.
    bool CheckUniqueSubSect(CFWCfgSect* subSect);
    // A name a group's own element holds beside its sub-sections, which none of them may take
    // in the XML pass (the main rule set's "main").
    virtual bool ReservesSubSectName(const char*) const { return false; }
    // A name (any letters) the XML write gives a built-in object in place of an entry of the
    // section, which no entry takes for the XML pass ("all-nets" for the network objects).
    virtual bool ReservesItemName(const char*) const { return false; }
    // Whether an entry whose name has no dot gives it up for the XML pass, because the XML
    // cannot hold it there: true with `passName` set to the name it holds instead, or left
    // empty for the first free numbered form of its name. Asked only in a pass whose start found
    // that the section may hold such an entry (MayGiveUpNamesForXml), so that a section without
    // one skips the walk over its entries.
    virtual bool GivesUpNameForXml(const CFWCfgItem&, CString& /*passName*/) { return false; }
    virtual bool MayGiveUpNamesForXml() { return false; }

    int DoDelete();

    bool HasUsedItems(CFWCfg* document);
    static bool IsUsedByDocument(CFWCfg* document, CFWCfgObject* object);

    // Comment lines of the parsed 8.x text (see the definitions for the answers).
    int GetCommentLines(int32_t line, CString& text, int startIndex);
    int AttachComments(CFWCfgItem* entry, int32_t line, CString& text, int startIndex);
    // `limit` caps the comment lines taken (a block whose next row claims the last of them).
    int AttachTrailingComments(CFWCfgItem* lastEntry, int index, size_t limit = SIZE_MAX);
    bool AddCommentItems(CFWCfgItem* anchor, int rowIndex, bool before, size_t limit = SIZE_MAX);
    int AttachSubSectComments(CFWCfgSect* subSect, int32_t line, CString& text, int startIndex);
    // Writes the comment line of an entry (8.x) or hands its comment group to the
    // auto-created objects (XML); true for a comment entry, which writes nothing else.
    virtual bool WriteCommentGroup(CFWCfgItem* entry, CString& out, int& commentState, int flags);
    // True where the XML holds an element named by each entry's name, so that 9.x refuses a
    // name used twice in the section; a section that writes no entry answers false.
    virtual bool WritesNamedElements() const { return true; }
    // The 8.x writer puts "REM " before a disabled entry's text (unless its text says it).
    virtual bool WritesRemPrefix() const { return true; }

    // The XML pass bracket: dot-free names and merged comments before, and back after. The
    // walk before reaches every entry, which are many and cold after a load; the end gives
    // back only the names the walk changed (every entry's when entries went or came with a
    // changed name meanwhile) and ends the comment state of all entries at once.
    void PrepareItemsForXml();
    void RestoreItemsAfterXml();

protected:
    // True when one of the (at most 20) documents after this section's document in the
    // list is served by the object.
    bool IsUsedByLaterDocument(const CFWCfgDocList& documents, CFWCfgObject* object) const;
    // True when the document is one of the (at most 20) after this section's document.
    bool IsLaterDocument(const CFWCfgDocList& documents, const CFWCfg* document) const;
    // Deletes every entry the predicate picks, in one pass over the list.
    template <class Pred>
    void DeleteItemsIf(Pred pick)
    {
        std::vector<CFWCfgItem*> picked;
        for (CFWCfgItem* entry : m_items) {
            if (entry && pick(entry))
                picked.push_back(entry);
        }
        DeleteItems(picked);
    }
    void DeleteItems(const std::vector<CFWCfgItem*>& entries);
    // Every entry of this section whose name equals the name in any case, in no order.
    void GetItemsNamed(const char* name, std::vector<CFWCfgItem*>& out);
    void SetErrorText(const CString& text) { m_errorText = text; }
    bool IsNamedSubSect() const { return (m_flags & kNamedSubSect) != 0; }
    bool IsGroupSect() const { return (m_flags & kGroup) != 0; }

private:
    friend class CFWCfgItem;

    // Name index: every lookup by entry name goes through it, so that loading and
    // checking tens of thousands of entries stays linear.
    void QueueReindex(CFWCfgItem* entry);
    void Unqueue(CFWCfgItem* entry);
    void IndexRemove(CFWCfgItem* entry);
    void RefreshIndex();
    void OrderChains();
    void ForgetNameHints();
    // Closes the places removals left and numbers the entries again: at the end of a load or
    // of a run of deletions, and before an edit that counts slots as places.
    void CompactItems();
    void NumberFrom(size_t slot);
    size_t SlotOf(const CFWCfgItem* entry) const;
    void BuildLiveTree();
    void DropLiveTree();
    void AppendToLiveTree();
    size_t LiveBefore(size_t slot) const;
    size_t SlotOfLive(size_t index) const;
    void MarkHole(size_t slot);
    CFWCfgItem* FindIndexed(const char* name, const CFWCfgItem* except, bool skipAutoCreated);
    CFWCfgItem* FindIndexedHashed(const char* name, uint32_t hash, const CFWCfgItem* except,
                                  bool skipAutoCreated);

    uint32_t m_flags = kInitValue;
    CString m_subSectName;
    // The name the sub-section held before the XML pass while the pass gives it another; empty
    // outside the pass and for a name the pass leaves alone.
    CString m_savedSubSectName;
    CString m_subSectComment;
    CfgPendingError m_pending;
    std::vector<CFWCfgSect*> m_subSects;
    CFWCfgSect* m_ownerGroup = nullptr;
    CString m_sectionName;
    const char* m_description = nullptr;
    CString m_errorText;
    CFWCfg* m_document = nullptr;
    CFWCfgSect* m_parent = nullptr;
    uint32_t m_modified = 0;
    // Entries in order, each numbered by its slot. A removal leaves a null slot behind
    // instead of shifting the rest, so that deleting many entries one by one stays linear;
    // while holes wait, a Fenwick tree (m_liveTree) counts live slots, kept by every change
    // so that a read changes nothing, and the list is compacted and renumbered once holes
    // outnumber entries, at the end of a load or of a run of deletions, and before a move.
    // The last slot is never a hole.
    std::vector<CFWCfgItem*> m_items;
    size_t m_holes = 0;
    std::vector<uint32_t> m_liveTree;

    // The name index: one chain per hash of a lower-cased name (HashNameKey), its entries in
    // list order while m_chainsOrdered holds (a move clears it). It keeps no key of its own:
    // a slot holds the chain's first entry, each entry the hash it was filed under, and a
    // chain answers to the names of its entries, compared case-blind; a chain whose entries
    // all went leaves the table at once. Two names of one hash share a chain.
    static uint32_t HashNameKey(const char* name);
    // Files the entry in the chain of its hash, behind the last entry that stands before it.
    void FileInChain(CFWCfgItem* entry);
    // A filed entry's predecessor in its chain; null for the first, whose link holds the last.
    static CFWCfgItem* EarlierInChain(const CFWCfgItem* entry);

    // A chain's slot: its first entry and the hash the chain is filed under. The hash is kept
    // here, not read through the entry, so that a probe passing other chains and the table's
    // growth touch the table alone.
    struct ChainSlot {
        CFWCfgItem* first = nullptr;
        uint32_t hash = 0;
        bool Used() const { return first != nullptr; }
        uint64_t Key() const { return hash; }
    };
    // The chains' first entries; fitted to them after a load (FitToEntries).
    CfgFlatTable<ChainSlot> m_chains;
    bool m_chainsOrdered = true;
    std::vector<CFWCfgItem*> m_reindexQueue;
    // Next suffix to try per lower-case base name, within one XML pass.
    std::unordered_map<std::string, long> m_nameHints;
    uint64_t m_orderChanges = 0;
    // The XML pass: the entries that took a dot-free name (valid while m_renamedListed holds:
    // a removal, or an entry added with a changed name, clears it), and the pass number the
    // entries' comment state belongs to (CFWCfgItem::m_commentPass), a new one at the start
    // and at the end of each pass.
    std::vector<CFWCfgItem*> m_renamedForXml;
    bool m_renamedListed = false;
    // The same entries by their lower-case names before the pass (the first of a name), for
    // the finds by the 8.x name: filed when such a find asks (the first m_renamedIndexed of the
    // list are), so that a pass no find asks of pays nothing for it; valid with the list.
    std::unordered_map<std::string, CFWCfgItem*> m_renamedBySavedName;
    size_t m_renamedIndexed = 0;
    // Between the start and the end of the XML pass.
    bool m_inXmlPass = false;
    // This pass may give plain names up (MayGiveUpNamesForXml), and has given one up.
    bool m_mayGiveUpNames = false;
    bool m_plainNameGivenUp = false;
    // The sections whose names a pass name must keep clear of (IsXmlNameTaken), gathered in a
    // pass at its first ask; emptied at both ends of the pass.
    std::vector<CFWCfgSect*> m_xmlNameSpace;
    uint32_t m_commentPass = 0;
    // What the walk before the XML pass has to do: the entries filed under a dotted key, and
    // whether an entry was ever a comment here (never cleared). A section with neither, and
    // no dotted name among the entries waiting to be filed, skips the walk.
    size_t m_dottedEntries = 0;
    bool m_mayHoldComments = false;
    // Starts with an ASCII letter and holds a dot: the XML pass gives it a dot-free name.
    static bool TakesDotFreeName(const char* name);
    bool NeedsXmlWalk() const;
    // The first of base, then base followed by next, next + 1 ... ("%s%ld"), that `taken` does
    // not answer true for; `next` is left at the number after the one given.
    template <class Taken>
    static CString FirstFreeName(const CString& base, long& next, Taken taken);
    // The first of base, then base followed by 1, 2, 3 ... ("%s%ld"), that the XML does not hold
    // in the entries' name space (IsXmlNameTaken): the pass name of an entry that gives up its
    // own. A helper of the XML pass alone.
    CString MakeFreeName(const CString& base);
    // The sections of the entries' 9.x name space: in a pass kept from its first ask, else
    // gathered into `local`.
    const std::vector<CFWCfgSect*>& XmlNameSpace(std::vector<CFWCfgSect*>& local);
    static bool IsTakenIn(const std::vector<CFWCfgSect*>& space, const char* name);
    // The entry the pass renamed from that name (any letters), the first of the list.
    CFWCfgItem* FindRenamedForXml(const char* name);
    void ForgetRenamedIndex();
    // The XML pass of the group's named sub-sections: each whose name takes a dot-free form
    // holds for the pass the first such name that no sub-section of the group or of its parent
    // groups holds in any case and the group does not reserve; its end gives each its name back.
    void GiveSubSectsDotFreeNames();
    void GiveBackSubSectName();
};
