// A network object: a named or auto-created IPv4 address, range, network or group of
// network objects, optionally with user-authentication groups. Every address reference of
// the model points at one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgNameIndex.h"
#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgInlineList.h"
#include "foundation/IpAddress.h"

class CFWCfgNetObjectsSect;

// The 9.x built-in network object of every address, which the XML names in place of an entry
// of that name.
inline constexpr const char kCfgAllNetsName[] = "all-nets";

// Final: the load and the XML write reach tens of thousands of objects, far apart in memory,
// through CFWCfgNetObject pointers; calls through them are direct (no fetch of the object's
// first line just to find the function).
class CFWCfgNetObject final : public CFWCfgItem {
public:
    // Network objects live in a NETOBJECTS section, which keeps what few of them hold (their
    // side parts).
    explicit CFWCfgNetObject(CFWCfgNetObjectsSect* section);
    ~CFWCfgNetObject() override;

    bool IsGroup() const override;
    bool Validate() override;
    CString GetName() const override { return m_name; }
    // The stored name itself (no copy): valid until the object is renamed.
    const char* GetNameSz() const override { return m_name; }
    void SetName(const CString& name) override;
    // A rename the 8.x text cannot hold is refused (CFWCfgItem::RefuseSharedName): the
    // object's line begins with its name. So is a rename of an object an interface's line names
    // only by a name it makes (RefuseDerivedObjectRename: AUTONAMES, AUTOGWNAME).
    void RefuseName(const CString& name) const override;
    CString GetCfgText() const override;
    void AppendXml(CString& xml, int flags) override;
    CString GetDescription(int flags) const override;
    bool IsEditable() const override;
    void OnModified() override;
    void OnReferencedObjectDeleted(CFWCfgObject* object) override;
    void OnCommentFlag(int flag) override;

    // 0 resolved, 1 empty, 2 not resolvable.
    int SetAddress(const char* expression);
    int ParseLiteral(const char* text);
    // Members added, or -1 (members, exclusion marks and range restored).
    int SetMembers(const char* list);
    int SetRange(uint32_t low, uint32_t high);
    // Network byte order; a group of one member answers its member's range.
    IpRange GetRange() const;
    IpRange GetOwnRange() const { return IpRange{m_low, m_high}; }

    // What 9.x's built-in all-nets is: a plain object (not a group, nor kept as raw text) of
    // 0.0.0.0 to 255.255.255.255. An address that did not resolve keeps that range as well.
    bool CoversEveryAddress() const;
    // Named all-nets in any letters and covering every address: the built-in in the XML,
    // which writes no element for it and names it "all-nets".
    bool IsBuiltInAllNets() const;

    bool IsSingleAddress() const override;
    bool IsNetmask() const override;
    bool HasUserAuth() const override;
    bool Contains(uint32_t address) const;
    bool IsEqualObject(const CFWCfgNetObject* other) const;
    bool HasSameMembers(const CFWCfgNetObject* other) const;

    int AddMember(CFWCfgNetObject* object, bool excluded);
    void ClearMembers();
    bool IsMember(const CFWCfgNetObject* object) const;
    bool IsExcluded(const CFWCfgNetObject* object) const;
    // This object, or reachable from it through members at any depth.
    bool Reaches(const CFWCfgNetObject* object) const;
    int GetMemberCount() const
    {
        const RareParts* rare = RareOrNull();
        return rare ? rare->members.GetCount() : 0;
    }
    CFWCfgNetObject* GetMember(int index) const
    {
        const RareParts* rare = RareOrNull();
        return rare ? rare->members.GetAt(index) : nullptr;
    }

    CString GetText() const;
    CString GetRangeText() const;
    CString GetMemberText() const;
    CString GetSingleIPText() const;
    CString GetDisplayText(bool preferSingle = false) const;

    const CString& GetUserAuthGroups() const;
    void SetUserAuthGroups(const CString& text);
    void SetParserDefault(int flag) { m_parserDefault = flag != 0; }
    bool IsParserDefault() const { return m_parserDefault != 0; }

    // Which of the section's indexes holds the object: by range, or (a group) by members.
    enum FiledKind : uint8_t { kNotFiled, kFiledByRange, kFiledByMembers };

    // Bookkeeping of the section's name index (whether the entry is filed under its name) and
    // of its range and member indexes, and the place of its side parts. These bytes lie in the
    // entry's tail (after CFWCfgItem's flags).
    bool m_named = false;
    bool m_dirty = false;
    uint8_t m_filedKind : 2 = kNotFiled;

private:
    uint8_t m_parserDefault : 1 = 0;  // in m_filedKind's byte

public:
    uint32_t m_side = 0;  // 1 + the place of its side parts in the section, 0 for none

    // The key it is filed under: its range (which stays as it is while the object is filed by
    // it: a change of range takes the object out first), or the members' key stored when it
    // was filed by them.
    uint64_t FiledKey() const;
    void SetFiledMembersKey(uint64_t key) { Rare().filedKey = key; }
    // Filed: the next of its key's chain. Waiting to be filed: the next of the section's list
    // of those. One link (no way back): a removal finds the one before it from the head.
    CFWCfgNetObject* m_filedNext = nullptr;
    // The section's index of plain names keeps its link in the side parts.
    CFWCfgNameIndexLink* NameIndexLink() override;

private:
    // The members of a group and the user-authentication groups, made by the first member or
    // groups stored. Kept until the object leaves its section, since the member list is
    // registered with the members.
    struct RareParts {
        explicit RareParts(CFWCfgNetObject* owner) : members(owner, 0) {}
        CFWCfgNetObjectRefList members;
        CfgInlineList<CFWCfgNetObject*, 1> excluded;  // few groups exclude; 16 bytes, not 24
        CString userAuth;
        uint64_t filedKey = 0;  // of the members, while filed by them
    };

public:
    // What named objects and groups hold beside the object, in their section's table: most
    // objects are literal addresses of one referrer, made by the ten thousand, and hold
    // neither a name-index link nor rare parts. Made when first needed, dropped when the
    // object leaves its section.
    struct SideParts {
        CFWCfgNameIndexLink link;
        std::unique_ptr<RareParts> rare;
    };

private:
    CFWCfgNetObjectsSect* Section() const;
    const char* RangeText(char (&buffer)[64]) const;
    void TouchIndex();
    // A copy of the excluded members, for a change that may have to put them back.
    std::vector<CFWCfgNetObject*> ExcludedMembers() const;
    void RestoreMembers(const std::vector<CFWCfgNetObject*>& members, const std::vector<CFWCfgNetObject*>& excluded,
                        IpRange range);

    // Null while there are none, and out of a section (the section is going away).
    SideParts* Side() const { return m_side ? SideInSection() : nullptr; }
    SideParts* SideInSection() const;
    // Null only out of a section.
    SideParts* MakeSide();
    const RareParts* RareOrNull() const
    {
        const SideParts* side = Side();
        return side ? side->rare.get() : nullptr;
    }
    RareParts* RareOrNull()
    {
        SideParts* side = Side();
        return side ? side->rare.get() : nullptr;
    }
    // Made when missing; only in a section (MakeSide answers).
    RareParts& Rare();

    CString m_name;
    uint32_t m_low = 0;
    uint32_t m_high = 0xFFFFFFFFu;
};
