// Base of every entry of the configuration model: one object of the 8.x configuration
// (an address, an interface, a rule, a comment line ...), owned by its section.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cfgmodel/core/CFWCfgException.h"
#include "cfgmodel/core/CFWCfgObject.h"

class CFWCfgSect;
class CFWCfgItemException;

class CFWCfgItem : public CFWCfgObject {
public:
    // Appends the entry to the section (which marks itself modified).
    explicit CFWCfgItem(CFWCfgSect* section);
    ~CFWCfgItem() override;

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
    CFWCfg* GetDocument() const override;
    bool IsComment() const override;
    bool IsDisabled() const override;

    // A referred object is being deleted; a class that holds references may react here
    // (its holders are emptied afterwards in any case).
    virtual void OnReferencedObjectDeleted(CFWCfgObject* object);
    virtual CString GetName() const;
    // How messages name the entry when it has no name: empty for its place in its section
    // ("cfgitem (position: n)"); entries the user finds by their 8.x line answer as it reads.
    virtual CString GetUnnamedLabel() const;
    // Named classes store the name with StoreName (no notification, no modified mark).
    virtual void SetName(const CString& name);
    virtual CString GetCfgText() const;
    // Appends the entry's XML to the section's text, nothing when it has none (the one way an
    // entry writes its element: in place, without a string of its own).
    virtual void AppendXml(CString& out, int flags);
    virtual CString GetDescription(int flags) const;
    virtual bool IsEditable() const;
    virtual void OnModified();
    virtual void MarkModified(CFWCfgObject* object);
    virtual void OnCommentFlag(int flag);
    // How the entry holds an interface text, asked by the XML pass of the interface texts
    // the document completes (IFACEGROUPS): the holder's field for messages, whether its
    // 9.x attribute takes an interface group, and whether the entry drops what it matches.
    virtual CString GetIfaceFieldName(const CFWCfgRefHolder* holder) const;
    virtual bool TakesIfaceGroup(const CFWCfgRefHolder* holder) const;
    virtual bool DropsMatches() const;
    // Whether the XML write gives the entry an element (the sets it names are written only
    // for such entries).
    virtual bool IsWrittenToXml() const;
    // An interface was renamed: an interface text the entry keeps as written (a name that found
    // nothing) follows. `refit` is false for the XML pass's dot-free names, which are given back
    // at its end: what a text matches is then left as it is.
    virtual void RenameIfaceInKeptText(const CString& oldName, const CString& newName, bool refit);
    // The texts RenameIfaceInKeptText renames (an entry that overrides one overrides both): the
    // XML pass files the entry by the names they hold (CfgKeptIfaceTexts). Valid until the entry
    // changes.
    virtual void ListKeptIfaceTexts(std::vector<const CString*>& texts) const;
    // What the reference check asks of an address; network objects answer, every other entry
    // is none of these. (Here, not in an interface of their own: each network object would
    // carry its pointer.)
    virtual bool IsSingleAddress() const;  // a group of one member counts as that member
    virtual bool IsNetmask() const;        // a single address that is a contiguous mask
    virtual bool HasUserAuth() const;      // the object or a member carries user groups
    // Written disabled for one XML pass: an interface text 9.x cannot hold (IsDisabled
    // answers true meanwhile; the 8.x text is never written under it).
    void SetHeldOff(bool heldOff) { m_heldOff = heldOff; }
    bool IsHeldOff() const { return m_heldOff; }

    CFWCfgSect* GetSection() const { return m_section; }
    // The section's uniqueness check of this entry (true without a section); a check that
    // throws counts as a clash.
    bool IsUniqueInSection();
    // The merged comment of the XML pass (empty outside the pass that merged it).
    CString GetComment() const;
    // The comment attached from the 8.x text (a comment entry's own line).
    const CString& GetOwnComment() const { return m_comment; }
    int SetComment(const CString& text) { return SetString(m_comment, text); }
    void SetCommentFlag(int flag);
    int SetDisabled(int disabled);
    // An entry a load made and that takes no change (not editable) keeps the mark it was
    // made with (see m_markHeld).
    bool IsModified() const { return m_modified != 0 || (m_markHeld != 0 && !IsEditable()); }

    int DoDelete();
    // Renames through the section's rename notifications; 1 when the name changed.
    int Rename(CString& nameField, const CString& newName);
    // Throws a CFWCfgItemException (no entry recorded) naming the limit when the section's
    // 8.x text cannot hold the name.
    void RefuseNameTooLong(const CString& name) const;
    // Before a rename (not while the document loads, nor for the XML pass's dot-free names):
    // throws a CFWCfgItemException (no entry recorded) naming the limit or the conflict when the
    // 8.x text cannot hold the entry under that name, so that the name stays as it was. The base
    // checks the section's length limit (RefuseNameTooLong).
    virtual void RefuseName(const CString& name) const;
    // The XML pass holds the entry under a name of its own (or is giving its name back): a rename
    // it makes for its own text, which changes nothing else.
    bool IsRenamedForXml() const;

    void SetPendingError(const CFWCfgItemException* exception);
    void ClearPendingError();
    uint32_t GetPendingErrorCode() const { return m_rare ? m_rare->pending.code : 0; }
    const CString& GetPendingErrorText() const { return m_rare ? m_rare->pending.text : EmptyText(); }
    CFWCfgObject* GetPendingErrorOther() const { return m_rare ? m_rare->pending.other : nullptr; }

    bool IsEqual(const CFWCfgItem* other) const;

    // The XML pass: a dot-free unique name for a dotted name, or the name the section gives an
    // entry whose plain name it gives up (true when the entry took one), and back.
    bool MakeUniqueName();
    void ReapplyName();
    const CString& GetSavedName() const { return m_rare ? m_rare->savedName : EmptyText(); }

    // Comment groups of the XML pass.
    void MergeComment(CFWCfgItem* previous);
    void AppendCommentLine(const CString& text);
    void ClearComment();
    // The comment group of the XML pass (0 outside the pass that merged it).
    long GetCommentGroup() const;

    bool IsPresent() const { return m_present != 0; }
    void SetPresent(int present) { m_present = present != 0; }
    void SetAutoCreated(int autoCreated) { m_autoCreated = autoCreated != 0; }
    bool HasRawText() const { return m_rare && m_rare->rawTextFlag != 0; }
    const CString& GetRawText() const { return m_rare ? m_rare->rawText : EmptyText(); }
    void SetRawText(const CString& text);

protected:
    void StoreName(CString& field, const CString& name);
    // Whether a rename to `name` is checked: not for the document's own entries (never
    // written), nor for the entry's first name, its making (Validate checks that).
    bool IsRenameChecked(const CString& name) const;
    // Throws the refusal (no entry recorded) of a name the parser does not read as a name: past
    // the section's limit, then ValidateObjectName with the label and CFWCfgSect::kCfgNameMax
    // (reserved words pass: the parser only warns), and a tab.
    void RefuseUnreadableName(const CString& name, uint32_t labelId) const;
    // RefuseUnreadableName, then the refusal of a name of the parser's one set of interfaces
    // and groups, network objects, services and log receivers (CfgSharedNames.h): a word the
    // parser reads for itself at one of the `places` the text writes the name, a name another
    // entry of the set holds (NameHolder, with `passing`) or the parser makes itself.
    void RefuseSharedName(const CString& name, uint32_t labelId, uint32_t places,
                          const std::vector<const CFWCfgItem*>& passing) const;
    void SetErrorText(const CString& text);
    void OnStringStored() override;

private:
    friend class CFWCfgSect;

    static const CString& EmptyText();

    // Whether the comment state belongs to the section's current pass; taking it clears
    // what an ended pass left.
    bool HasCurrentCommentState() const;
    void TakeCurrentCommentState();
    // MergeComment in the section's walk, which has begun the pass; the entry before is
    // already merged in it.
    void MergeCommentInPass(CFWCfgItem* previous, uint32_t pass);
    // Holds the XML pass's name (its 8.x name is saved already).
    void TakePassName(const CString& name);

    // Bookkeeping of the section's name index: the hash of the name the entry was filed
    // under, first, in the tail of the base's last word (see m_index for the rest).
    uint32_t m_nameHash = 0;
    CFWCfgSect* m_section = nullptr;
    CString m_comment;

    // What few entries ever hold, made by the first setter that stores some: a load makes
    // entries by the ten thousand, and each would carry these empty. An entry without them
    // answers them empty (no error, no raw text, no saved name, no merged comment).
    struct RareParts {
        CString errorText;
        CfgPendingError pending;
        uint32_t rawTextFlag = 0;
        CString rawText;
        CString savedName;
        // The comment group and merged comment of the XML pass, valid while commentPass is
        // the section's pass number (CFWCfgSect::m_commentPass): a section's pass ends for all
        // its entries at once, without a walk over them.
        CString mergedComment;
        int32_t commentGroup = 0;
        uint32_t commentPass = 0;
        // Backs GetNameSz of the classes that keep no name text of their own (the named
        // ones answer their stored name).
        CString nameSz;
    };
    RareParts& Rare() const;
    mutable std::unique_ptr<RareParts> m_rare;  // mutable: GetNameSz keeps its answer there

    // The rest of the name index's bookkeeping, 24 bytes: every entry of a large load has
    // one. A section holds fewer than 2^31 entries (its count is an int), so a place leaves
    // its word's top bit to a flag.
    struct IndexState {
        uint32_t queuePos : 31 = 0;
        uint32_t dotted : 1 = 0;     // filed under a name the XML pass makes dot-free
        uint32_t position : 31 = 0;  // the slot in the section's entry list
        uint32_t hasDot : 1 = 0;     // filed under a name that holds a dot
        // The entries of one chain in list order: the next, and the one before, where the
        // first entry holds the chain's last instead (so a filed entry always has one).
        CFWCfgItem* prevSameName = nullptr;
        CFWCfgItem* nextSameName = nullptr;

        bool IsFiled() const { return prevSameName != nullptr; }
    };
    IndexState m_index;

    // The flags, a bit each, come last: every entry of a large load carries them, and the
    // bytes after them are the class's tail, where a derived class's first small fields go
    // (a network object's bookkeeping fits there).
    uint8_t m_commentFlag : 1 = 0;
    uint8_t m_disabled : 1 = 0;
    uint8_t m_modified : 1 = 1;
    uint8_t m_autoCreated : 1 = 0;
    // Made by a load, which leaves its entries unmarked without a walk over them at its end:
    // the mark the entry was made with, held back while it takes changes (until a change
    // clears it, as the load's end would).
    uint8_t m_markHeld : 1 = 0;
    uint8_t m_present : 1 = 0;
    uint8_t m_heldOff : 1 = 0;
    uint8_t m_queued : 1 = 0;  // name may have changed since it was filed
};

// The entry's XML as a string of its own (empty for none), for a caller that puts something
// before it or looks at it.
CString GetCfgItemXml(CFWCfgItem* entry, int flags);

// The name of the entry a holder refers to: empty for none (and for an object that is no entry).
CString ItemNameOf(const CFWCfgObject* object);

// The attributes every entry element ends with, in this order: " disabled=\"1\" " for a
// disabled entry and "CommentGroup=\"%ld\" " for an entry of a comment group.
CString XmlEntryStateAttributes(const CFWCfgItem* entry);
void AppendXmlEntryState(CString& out, const CFWCfgItem* entry);
void AppendXmlEntryState(std::string& out, const CFWCfgItem* entry);
