// IFACEGROUPS: named sets of interfaces that other entries may name like an interface; an
// equivalent group's interfaces are security and transport equivalent.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "cfgmodel/interfaces/CFWCfgIfaceBase.h"

class CFWCfgIfaceGroup : public CFWCfgIfaceBase {
public:
    explicit CFWCfgIfaceGroup(CFWCfgSect* section);
    ~CFWCfgIfaceGroup() override;

    bool Validate() override;
    // Also tells the section that its member index is out of date.
    void SetModified(int value) override;
    CString GetCfgText() const override;
    CString GetXml(int flags) override { return XmlByAppending(flags); }
    void AppendXml(CString& xml, int flags) override;
    CString GetDescription(int flags) const override;

    // 1 and the members replaced, or 0 with the members unchanged (a name that finds no
    // interface, or an interface named twice).
    int SetMembers(const char* list);
    int SetMembersText(const char* list) { return list ? SetMembers(list) : 0; }
    // As the 8.x text is loaded: an interface named twice is taken once. 0 when a name finds
    // no interface (members unchanged).
    int LoadMembers(const char* list);
    // Ignored for null, a member already held, or the group itself.
    void AddMember(CFWCfgItem* iface);
    void ClearMembers();
    bool IsMember(const CFWCfgItem* iface) const { return m_members.Contains(iface); }
    CFWCfgItem* GetMember(int index) const { return m_members.GetAt(index); }
    int GetMemberCount() const { return m_members.GetCount(); }
    // The member names joined by ","; a list that did not resolve is kept as it was written.
    CString GetMemberText() const;

    void SetEquivalent(int flag) { SetDword(m_equivalent, static_cast<uint32_t>(flag != 0)); }
    bool IsEquivalent() const { return m_equivalent != 0; }

private:
    int ReplaceMembers(const char* list, bool takeRepeatsOnce);

    uint32_t m_equivalent = 0;
    CFWCfgIfaceRefList m_members;
};

class CFWCfgIfaceGroupsSect : public CFWCfgSect {
public:
    explicit CFWCfgIfaceGroupsSect(CFWCfg* document);

    bool Parse() override;
    CFWCfgItem* CreateItem() override;
    void SetModified(int value) override;
    bool FindsByIndex() const override { return true; }
    // The first group whose members are the list's interfaces in the list's order.
    CFWCfgIfaceGroup* FindGroup(const char* list);
    // A group or the list of groups changed: the member index is built again when next used.
    void NoteChange() { ++m_changes; }

private:
    // The first group (not a comment) of each member list, keyed by the members' addresses;
    // valid while m_indexedChanges equals m_changes.
    std::unordered_map<std::string, CFWCfgIfaceGroup*> m_byMembers;
    uint64_t m_changes = 0;
    uint64_t m_indexedChanges = ~uint64_t{0};
};
