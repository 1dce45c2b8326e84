// IFACEGROUPS: named sets of interfaces that other entries may name like an interface; an
// equivalent group's interfaces are security and transport equivalent.
#pragma once

#include "cfgmodel/interfaces/CFWCfgIfaceBase.h"

class CFWCfgIfaceGroup : public CFWCfgIfaceBase {
public:
    explicit CFWCfgIfaceGroup(CFWCfgSect* section);
    ~CFWCfgIfaceGroup() override;

    bool Validate() override;
    CString GetCfgText() const override;
    CString GetXml(int flags) override;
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
    // The list names exactly the members, in the same order (names that find nothing are
    // left out of the comparison).
    bool HasMembersOf(const char* list) const;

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
    // The first group whose members are the list's interfaces in the list's order.
    CFWCfgIfaceGroup* FindGroup(const char* list);
};
