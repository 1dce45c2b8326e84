// Reference holders: an entry points at another configuration object only through
// one of these, which keep the owner registered on the target so that the target can
// tell its referrers when it is replaced or deleted. Writers print the target's
// current name, so renaming a target needs no work here.
#pragma once

#include <cstdint>
#include <vector>

#include "cfgmodel/core/CFWCfgObject.h"

class CFWCfg;

// One reference: an owner and one target or none. Only the typed holders below exist.
class CFWCfgRef : public CFWCfgRefHolder {
public:
    ~CFWCfgRef();

    CFWCfgObject* GetTarget() const { return m_target; }
    bool IsEmpty() const { return m_target == nullptr; }

    // No effect when unchanged; otherwise moves the registration and marks the owner
    // modified (also when the reference becomes empty).
    void SetTarget(CFWCfgObject* target);

    // Replacing the target by itself changes nothing and marks nothing.
    int ReplaceTarget(CFWCfgObject* oldTarget, CFWCfgObject* newTarget);
    void DropTarget(CFWCfgObject* target);

    // Points the holder at what the owner's document finds under the name for this
    // holder's kind (the document's lookup of that kind, given by the typed holder). A none
    // name (below) empties it; a name that nothing answers leaves it empty too, and with a
    // line (above 0) marks that 8.x line unconverted, as does an address expression the
    // model cannot represent. Without a document nothing changes. 1 when a target was found.
    // A kind without a lookup finds nothing.
    int SetTargetByName(const char* name, int32_t line = 0) { return SetTargetFoundBy(name, line, nullptr); }

    // An 8.x name that stands for no object: empty (after leading blanks and tabs),
    // "none" or "(none)" in any letter case.
    static bool IsNoneName(const char* name);

    // The lookup of a holder's kind: what the document finds under the name.
    using Finder = CFWCfgObject* (*)(CFWCfg& document, const char* name, int32_t line, const CFWCfgRef& holder);

protected:
    explicit CFWCfgRef(CFWCfgObject* owner = nullptr) : CFWCfgRefHolder(owner, false) {}
    int SetTargetFoundBy(const char* name, int32_t line, Finder find);

private:
    friend class CFWCfgRefHolder;
    // SetOwner: the target registered again under the new owner.
    void MoveToOwner(CFWCfgObject* owner);
    void Unlink();
    void Link(CFWCfgObject* target);

    CFWCfgObject* m_target = nullptr;
};

// An ordered list of targets owned by one object.
class CFWCfgRefList : public CFWCfgRefHolder {
public:
    explicit CFWCfgRefList(CFWCfgObject* owner = nullptr, int allowDuplicates = 0)
        : CFWCfgRefHolder(owner, true), m_allowDuplicates(allowDuplicates != 0) {}
    ~CFWCfgRefList();

    void SetAllowDuplicates(int allow) { m_allowDuplicates = allow != 0; }
    int AllowsDuplicates() const { return m_allowDuplicates ? 1 : 0; }

    // Ignored for null, the owner itself, or a target already held (without repeats).
    // 1 when added.
    int Add(CFWCfgObject* target);
    int GetCount() const { return static_cast<int>(m_targets.size()); }
    CFWCfgObject* GetAt(int index) const;
    int Find(const CFWCfgObject* target) const;
    bool Contains(const CFWCfgObject* target) const { return Find(target) >= 0; }
    void RemoveAt(int index);
    void RemoveAll();

    // A replaced target leaves its place; the replacement goes to the end. Replacing
    // a target by itself leaves the list and the owner's mark as they are.
    int ReplaceTarget(CFWCfgObject* oldTarget, CFWCfgObject* newTarget);
    void DropTarget(CFWCfgObject* target);

private:
    friend class CFWCfgRefHolder;
    // SetOwner: every target registered again under the new owner.
    void MoveToOwner(CFWCfgObject* owner);
    void Unlink(CFWCfgObject* target);
    void Link(CFWCfgObject* target);

    // Most lists hold one or two targets (a group "a, b", an interface list): kept in place.
    using TargetList = CfgInlineList<CFWCfgObject*, 2>;
    TargetList m_targets;
    bool m_allowDuplicates;
    uint32_t m_dropHint = 0;  // a place in m_targets, which holds at most UINT32_MAX
};

// Typed holders: the same behaviour, the target handed out as its own class, and names
// looked up with the kind's finder (none: nothing is found).
template <class T, CFWCfgRef::Finder Find = nullptr>
class CFWCfgTypedRef : public CFWCfgRef {
public:
    explicit CFWCfgTypedRef(CFWCfgObject* owner = nullptr) : CFWCfgRef(owner) {}
    T* GetTarget() const { return static_cast<T*>(CFWCfgRef::GetTarget()); }
    int SetTargetByName(const char* name, int32_t line = 0) { return SetTargetFoundBy(name, line, Find); }
};

template <class T>
class CFWCfgTypedRefList : public CFWCfgRefList {
public:
    explicit CFWCfgTypedRefList(CFWCfgObject* owner = nullptr, int allowDuplicates = 0)
        : CFWCfgRefList(owner, allowDuplicates) {}
    T* GetAt(int index) const { return static_cast<T*>(CFWCfgRefList::GetAt(index)); }
};

// The lookups of the typed holders below: the document's finder for each kind.
CFWCfgObject* CfgRefFindNetObject(CFWCfg& document, const char* name, int32_t line, const CFWCfgRef& holder);
CFWCfgObject* CfgRefFindIface(CFWCfg& document, const char* name, int32_t line, const CFWCfgRef& holder);
CFWCfgObject* CfgRefFindEthernet(CFWCfg& document, const char* name, int32_t line, const CFWCfgRef& holder);
CFWCfgObject* CfgRefFindLogReceiver(CFWCfg& document, const char* name, int32_t line, const CFWCfgRef& holder);
CFWCfgObject* CfgRefFindSchedule(CFWCfg& document, const char* name, int32_t line, const CFWCfgRef& holder);
CFWCfgObject* CfgRefFindService(CFWCfg& document, const char* name, int32_t line, const CFWCfgRef& holder);
CFWCfgObject* CfgRefFindRoutingTable(CFWCfg& document, const char* name, int32_t line, const CFWCfgRef& holder);
CFWCfgObject* CfgRefFindIPPool(CFWCfg& document, const char* name, int32_t line, const CFWCfgRef& holder);
CFWCfgObject* CfgRefFindNATPool(CFWCfg& document, const char* name, int32_t line, const CFWCfgRef& holder);

class CFWCfgItem;
class CFWCfgNetObject;
class CFWCfgLogReceiverBase;
class CFWCfgSchedule;
class CFWCfgService;
class CFWCfgPipe;
class CFWCfgIPPool;
class CFWCfgNATPool;
class CFWCfgPBRTableSect;
class CFWCfgEthernet;

class CFWCfgNetObjectRef : public CFWCfgTypedRef<CFWCfgNetObject, &CfgRefFindNetObject> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
};
// An interface or an interface group.
class CFWCfgIfaceRef : public CFWCfgTypedRef<CFWCfgItem, &CfgRefFindIface> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
};
class CFWCfgEthernetRef : public CFWCfgTypedRef<CFWCfgEthernet, &CfgRefFindEthernet> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
};
class CFWCfgLogReceiverRef : public CFWCfgTypedRef<CFWCfgLogReceiverBase, &CfgRefFindLogReceiver> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
};
class CFWCfgScheduleRef : public CFWCfgTypedRef<CFWCfgSchedule, &CfgRefFindSchedule> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
};
class CFWCfgServiceRef : public CFWCfgTypedRef<CFWCfgService, &CfgRefFindService> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
};
class CFWCfgRoutingTableRef : public CFWCfgTypedRef<CFWCfgPBRTableSect, &CfgRefFindRoutingTable> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
};
class CFWCfgIPPoolRef : public CFWCfgTypedRef<CFWCfgIPPool, &CfgRefFindIPPool> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
};
class CFWCfgNATPoolRef : public CFWCfgTypedRef<CFWCfgNATPool, &CfgRefFindNATPool> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
};

// Interfaces or interface groups.
class CFWCfgIfaceRefList : public CFWCfgTypedRefList<CFWCfgItem> {
public:
    using CFWCfgTypedRefList::CFWCfgTypedRefList;
};
class CFWCfgNetObjectRefList : public CFWCfgTypedRefList<CFWCfgNetObject> {
public:
    using CFWCfgTypedRefList::CFWCfgTypedRefList;
};
class CFWCfgPipeRefList : public CFWCfgTypedRefList<CFWCfgPipe> {
public:
    using CFWCfgTypedRefList::CFWCfgTypedRefList;
};
