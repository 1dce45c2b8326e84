// IFACEGROUPS: named sets of interfaces that other entries may name like an interface; an
// equivalent group's interfaces are security and transport equivalent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cfgmodel/interfaces/CFWCfgIfaceBase.h"

// The interfaces an 8.x interface text names, in the text's order, each once: interface and
// group names, "vpn:NAME" (the IPsec tunnel), kind filters and wildcards ("vpn:*", "br-*",
// expanded to the interfaces they match now, in table order; *expanded is set), and a lone
// "*", "any" or "all" (the interface "any"). False, with `members` empty, when a token finds
// nothing, a wildcard matches nothing, or the text holds an exclusion ("-lan"): 9.x cannot
// hold the rest without changing what the text meant.
bool ResolveIfaceSetText(CFWCfg& document, const char* text, std::vector<CFWCfgItem*>& members, bool* expanded);

// The interfaces an 8.x interface text stands for as the 8.x gateway reads it: its items in
// order, each adding (or, behind "-", taking away) an interface, a group's members, the
// interfaces of a kind filter or wildcard, or for "*", "any" and "all" every interface of the
// kind. False, with `members` empty, when a name finds nothing or a kind word is unknown. A
// wildcard that matches nothing adds nothing, as in 8.x.
bool ExpandIfaceText(CFWCfg& document, const char* text, std::vector<CFWCfgItem*>& members);

// An interface the configuration switched off (a REM line) carries no traffic, nor does one
// whose carrier is switched off (GetCarrier), nor a group whose members all are; an entry this
// XML write holds off carries none in 9.x. The sets the XML writes leave them out.
bool IsSwitchedOffIface(const CFWCfgItem* iface);

// The interfaces a set left out, named by cause for its message.
class CfgLeftOutIfaces {
public:
    // Files `iface` under its cause (IsSwitchedOffIface answered true for it).
    void Add(const CFWCfgItem* iface);
    bool IsEmpty() const { return m_switchedOff.IsEmpty() && m_heldOff.IsEmpty(); }
    // Only interfaces switched off in 8.x, which carried nothing there either.
    bool AllSwitchedOffIn8x() const { return !m_switchedOff.IsEmpty() && m_heldOff.IsEmpty(); }
    // The sentences that name them (each beginning with a blank); empty for none.
    CString Sentence() const;

private:
    CString m_switchedOff;
    CString m_heldOff;
};

// The interfaces of `ifaces` that carry traffic, in order; the others go to *leftOut.
std::vector<CFWCfgItem*> KeepSwitchedOn(const std::vector<CFWCfgItem*>& ifaces, CfgLeftOutIfaces* leftOut);

// The messages about an interface text of a holder: its field, the text as written and the
// interfaces the XML writes for it.
CString IfaceTextNamesNothing(const CString& field, const CString& text);
CString IfaceTextExpanded(const CString& field, const CString& text, const std::vector<CFWCfgItem*>& written);
CString IfaceTextWrittenAs(const CString& field, const CString& text, const std::vector<CFWCfgItem*>& written);

// The interface text with every token that names `oldName` (any case; also behind a kind
// filter "vpn:" or an exclusion "-") naming `newName`, blanks and order kept. Patterns stay.
CString RenameIfaceInText(const CString& text, const CString& oldName, const CString& newName);
// Each name the items of an interface text hold, where RenameIfaceInText looks for one.
void ForEachNameInIfaceText(const CString& text, const std::function<void(std::string_view)>& visit);

// The interfaces of a reference list, in order.
std::vector<CFWCfgItem*> IfaceListOf(const CFWCfgIfaceRefList& list);
// After `newName`'s rename a set read from `pattern` holds `after` instead of `before`: each
// member that left it is named in a WARNING filed for `holder` ("... and leaves <set>"). False,
// with nothing filed, when the two are the same.
bool TellRenamedOut(const CFWCfgItem* holder, const std::vector<CFWCfgItem*>& before,
                    const std::vector<CFWCfgItem*>& after, const CString& newName, const CString& pattern,
                    const char* set);

class CFWCfgIfaceGroup : public CFWCfgIfaceBase {
public:
    // Entries the document makes itself for interface texts of other entries (never written
    // in 8.x; named by the text as written, so the 8.x line of a holder keeps its text):
    // a list or pattern that resolves (written in XML as the group it matches, its one
    // interface, or an InterfaceGroup of its own in AUTOCREATED_XMLOBJECTS), or a text that
    // resolves to nothing the 9.x configuration can hold (its holders are written disabled).
    enum class AutoKind : uint8_t { None, Set, Unbound };

    explicit CFWCfgIfaceGroup(CFWCfgSect* section);
    ~CFWCfgIfaceGroup() override;

    CString GetName() const override;
    const char* GetNameSz() const override;
    // The 8.x text an auto entry stands for (GetName answers its XML name during the pass);
    // a group's own name.
    CString GetText() const { return CFWCfgIfaceBase::GetName(); }
    AutoKind GetAutoKind() const { return m_auto; }
    bool IsAutoEntry() const { return m_auto != AutoKind::None; }
    bool IsUnboundText() const { return m_auto == AutoKind::Unbound; }
    // The text was a kind filter or wildcard, expanded when it was read.
    bool IsExpandedPattern() const { return m_expanded; }
    void MakeAuto(AutoKind kind, bool expanded);
    // Whether the XML pass may hold this entry's holders off, so that their lines are kept: an
    // auto entry, or a group whose members are all switched off.
    bool KeepsHolderLines() const;
    // A holder's 8.x line bound this entry (kept for the XML pass's unconverted lines; ignored
    // where KeepsHolderLines is false).
    void NoteHolderLine(const CFWCfgItem* holder, int32_t line);

    bool Validate() override;
    // Also tells the section that its member index is out of date.
    void SetModified(int value) override;
    CString GetCfgText() const override;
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
    // The members as the 8.x line gave them (pattern or list, blanks kept) while they are the
    // ones read; GetMemberText after a change.
    CString GetMembersAsRead() const;

    void SetEquivalent(int flag) { SetDword(m_equivalent, static_cast<uint32_t>(flag != 0)); }
    bool IsEquivalent() const { return m_equivalent != 0; }

    // The XML pass of a group: for an auto entry its name there; for every group the holders
    // it cannot serve held off (a group of switched-off members is held off itself), their
    // messages and an auto entry's own element; EndXmlPass undoes what BeginXmlPass set.
    void BeginXmlPass();
    void WriteXmlPass();
    void EndXmlPass();

    // An interface or group was renamed: this entry's texts (an auto entry's text, a group's
    // pattern and list kept as written) name it by the new name; with refitPatterns a set read
    // from a pattern holds what it matches after the rename.
    void RenameInOwnTexts(const CString& oldName, const CString& newName, bool refitPatterns);
    void ListKeptIfaceTexts(std::vector<const CString*>& texts) const override;

private:
    friend class CFWCfgIfaceGroupsSect;
    int ReplaceMembers(const char* list, bool takeRepeatsOnce);
    // The group this auto entry's members equal, or its members switched on, else null.
    CFWCfgIfaceGroup* MatchingGroup(const std::vector<CFWCfgItem*>& on) const;
    // The members the XML writes (those not switched off); the others named in *leftOut.
    std::vector<CFWCfgItem*> SwitchedOnMembers(CfgLeftOutIfaces* leftOut) const;
    // Whether the text matched traffic in 8.x, for the holders this entry holds off; `count`
    // members are written.
    bool Matched8xTraffic(const CfgLeftOutIfaces& leftOut, int count) const;
    // After a member was renamed: a set read from a pattern holds what its written pattern
    // matches now, as the text read again would; a member that leaves it is named in a WARNING.
    void RefitPattern(const CString& pattern, const CString& newName);

    uint32_t m_equivalent = 0;
    CFWCfgIfaceRefList m_members;
    AutoKind m_auto = AutoKind::None;
    bool m_expanded = false;
    bool m_writesElement = false;
    int32_t m_line = 0;
    // IFACEGROUPS lines whose members were a pattern keep the pattern for their 8.x line.
    CString m_patternText;
    // Plain lists as read, for the messages (the 8.x line writes the names joined by ",").
    CString m_listText;
    CString m_xmlName;
    mutable CString m_xmlNameSz;
    CFWCfgItem* m_xmlTarget = nullptr;
    // What an auto entry keeps of its holders: those the XML pass holds off, and the 8.x line
    // each bound it at. Looked up once per holder: hashed, as a text may be shared by
    // thousands of rules. Made with the first holder noted: a group of IFACEGROUPS has none,
    // and two empty tables in each took 112 bytes.
    struct HolderState {
        std::unordered_set<CFWCfgItem*> heldOff;
        std::unordered_map<const CFWCfgItem*, int32_t> lines;
    };
    HolderState& Holders();
    std::unique_ptr<HolderState> m_holders;
};

// The text an interface holder's 8.x line gives for its target: an auto entry's text, else
// the target's name.
CString IfaceTextOf(const CFWCfgItem* target);

// The entry kept for an interface text that binds to nothing.
inline bool IsUnboundIfaceText(const CFWCfgObject* target)
{
    const auto* group = dynamic_cast<const CFWCfgIfaceGroup*>(target);
    return group && group->IsUnboundText();
}

class CFWCfgIfaceGroupsSect : public CFWCfgSect {
public:
    explicit CFWCfgIfaceGroupsSect(CFWCfg* document);

    bool Parse() override;
    CFWCfgItem* CreateItem() override;
    void SetModified(int value) override;
    bool FindsByIndex() const override { return true; }
    // Named like an interface: the parser keeps 31 characters of it.
    CfgNameLimit GetCfgNameLimit() const override { return {kCfgNameMax, IDS_CFG_IFACE_GROUP}; }
    // The first group whose members are the list's interfaces in the list's order; null when
    // any name of the list finds nothing (ResolveIfaceSetText), and for an empty list.
    CFWCfgIfaceGroup* FindGroup(const char* list);
    // The group of exactly these members (auto entries of plain lists too), else null; never a
    // group switched off in 8.x, which no live set may stand for.
    CFWCfgIfaceGroup* FindGroupOf(const std::vector<CFWCfgItem*>& members);
    // What FindInterfaceOrGroup answers for a text no interface or group is named by: the
    // interface, group or auto entry of a list or pattern that resolves; null otherwise.
    CFWCfgItem* BindText(const char* text);
    // The auto entry of a text that resolves to nothing 9.x can hold (made once per text).
    CFWCfgIfaceGroup* UnboundEntry(const char* text);
    void BeginWrite(int flags) override;
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;
    void EndWrite(int flags) override;
    // A group or the list of groups changed: the member index is built again when next used.
    void NoteChange() { ++m_changes; }
    // An interface or group was renamed: every text this section keeps (auto entries' texts,
    // groups' patterns and lists kept as written) names it by the new name.
    // With refitPatterns, sets read from a pattern hold what it matches after the rename.
    void RenameInTexts(const CString& oldName, const CString& newName, bool refitPatterns);

private:
    CFWCfgIfaceGroup* MakeAutoEntry(const CString& text, CFWCfgIfaceGroup::AutoKind kind, bool expanded,
                                    const std::vector<CFWCfgItem*>& members);

    // The first group (not a comment) of each member list, keyed by the members' addresses;
    // valid while m_indexedChanges equals m_changes.
    std::unordered_map<std::string, CFWCfgIfaceGroup*> m_byMembers;
    uint64_t m_changes = 0;
    uint64_t m_indexedChanges = ~uint64_t{0};
};
