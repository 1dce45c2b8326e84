// Reference holders: an entry points at another configuration object only through
// one of these, which keep the owner registered on the target so that the target can
// tell its referrers when it is replaced or deleted. Writers print the target's
// current name, so renaming a target needs no work here.
#pragma once

#include <cstdint>
#include <vector>

#include "cfgmodel/core/CFWCfgObject.h"

// One reference: an owner and one target or none. Only the typed holders below exist.
class CFWCfgRef : public CFWCfgRefHolder {
public:
    ~CFWCfgRef() override;
    CFWCfgRef(const CFWCfgRef&) = delete;
    CFWCfgRef& operator=(const CFWCfgRef&) = delete;

    void SetOwner(CFWCfgObject* owner) { m_owner = owner; }
    CFWCfgObject* GetOwner() const { return m_owner; }
    CFWCfgObject* GetTarget() const { return m_target; }
    bool IsEmpty() const { return m_target == nullptr; }

    // No effect when unchanged; otherwise moves the registration and marks the owner
    // modified (also when the reference becomes empty).
    void SetTarget(CFWCfgObject* target);

    // Replacing the target by itself changes nothing and marks nothing.
    int ReplaceTarget(CFWCfgObject* oldTarget, CFWCfgObject* newTarget) override;
    void DropTarget(CFWCfgObject* target) override;

    // Points the holder at what the owner's document finds under the name for this
    // holder's kind (the document's lookup of that kind). A none name (below) empties it;
    // a name that nothing answers leaves it empty too, and with a line (above 0) marks that
    // 8.x line unconverted, as does an address expression the model cannot represent.
    // Without a document nothing changes. 1 when a target was found.
    int SetTargetByName(const char* name, int32_t line = 0);

    // An 8.x name that stands for no object: empty (after leading blanks and tabs),
    // "none" or "(none)" in any letter case.
    static bool IsNoneName(const char* name);

protected:
    explicit CFWCfgRef(CFWCfgObject* owner = nullptr) : m_owner(owner) {}
    // The lookup of this holder's kind; a kind without one finds nothing.
    virtual CFWCfgObject* FindByName(CFWCfg& document, const char* name, int32_t line) const;

private:
    void Unlink();
    void Link(CFWCfgObject* target);

    CFWCfgObject* m_owner;
    CFWCfgObject* m_target = nullptr;
};

// An ordered list of targets owned by one object.
class CFWCfgRefList : public CFWCfgRefHolder {
public:
    explicit CFWCfgRefList(CFWCfgObject* owner = nullptr, int allowDuplicates = 0)
        : m_owner(owner), m_allowDuplicates(allowDuplicates) {}
    ~CFWCfgRefList() override;
    CFWCfgRefList(const CFWCfgRefList&) = delete;
    CFWCfgRefList& operator=(const CFWCfgRefList&) = delete;

    void SetOwner(CFWCfgObject* owner) { m_owner = owner; }
    CFWCfgObject* GetOwner() const { return m_owner; }
    void SetAllowDuplicates(int allow) { m_allowDuplicates = allow; }
    int AllowsDuplicates() const { return m_allowDuplicates; }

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
    int ReplaceTarget(CFWCfgObject* oldTarget, CFWCfgObject* newTarget) override;
    void DropTarget(CFWCfgObject* target) override;

private:
    void Unlink(CFWCfgObject* target);
    void Link(CFWCfgObject* target);

    // Most lists hold one or two targets (a group "a, b", an interface list): kept in place.
    using TargetList = CfgInlineList<CFWCfgObject*, 2>;
    CFWCfgObject* m_owner;
    TargetList m_targets;
    int m_allowDuplicates;
    size_t m_dropHint = 0;
};

// Typed holders: the same behaviour, the target handed out as its own class.
template <class T>
class CFWCfgTypedRef : public CFWCfgRef {
public:
    explicit CFWCfgTypedRef(CFWCfgObject* owner = nullptr) : CFWCfgRef(owner) {}
    T* GetTarget() const { return static_cast<T*>(CFWCfgRef::GetTarget()); }
};

template <class T>
class CFWCfgTypedRefList : public CFWCfgRefList {
public:
    explicit CFWCfgTypedRefList(CFWCfgObject* owner = nullptr, int allowDuplicates = 0)
        : CFWCfgRefList(owner, allowDuplicates) {}
    T* GetAt(int index) const { return static_cast<T*>(CFWCfgRefList::GetAt(index)); }
};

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

class CFWCfgNetObjectRef : public CFWCfgTypedRef<CFWCfgNetObject> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
protected:
    CFWCfgObject* FindByName(CFWCfg& document, const char* name, int32_t line) const override;
};
// An interface or an interface group.
class CFWCfgIfaceRef : public CFWCfgTypedRef<CFWCfgItem> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
protected:
    CFWCfgObject* FindByName(CFWCfg& document, const char* name, int32_t line) const override;
};
class CFWCfgEthernetRef : public CFWCfgTypedRef<CFWCfgEthernet> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
protected:
    CFWCfgObject* FindByName(CFWCfg& document, const char* name, int32_t line) const override;
};
class CFWCfgLogReceiverRef : public CFWCfgTypedRef<CFWCfgLogReceiverBase> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
protected:
    CFWCfgObject* FindByName(CFWCfg& document, const char* name, int32_t line) const override;
};
class CFWCfgScheduleRef : public CFWCfgTypedRef<CFWCfgSchedule> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
protected:
    CFWCfgObject* FindByName(CFWCfg& document, const char* name, int32_t line) const override;
};
class CFWCfgServiceRef : public CFWCfgTypedRef<CFWCfgService> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
protected:
    CFWCfgObject* FindByName(CFWCfg& document, const char* name, int32_t line) const override;
};
class CFWCfgRoutingTableRef : public CFWCfgTypedRef<CFWCfgPBRTableSect> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
protected:
    CFWCfgObject* FindByName(CFWCfg& document, const char* name, int32_t line) const override;
};
class CFWCfgIPPoolRef : public CFWCfgTypedRef<CFWCfgIPPool> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
protected:
    CFWCfgObject* FindByName(CFWCfg& document, const char* name, int32_t line) const override;
};
class CFWCfgNATPoolRef : public CFWCfgTypedRef<CFWCfgNATPool> {
public:
    using CFWCfgTypedRef::CFWCfgTypedRef;
protected:
    CFWCfgObject* FindByName(CFWCfg& document, const char* name, int32_t line) const override;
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
