// Root of every object of the configuration model (sections and entries): the list
// of objects that refer to it, each with the holder through which it refers, and the
// property setters that store a changed value and mark the object modified.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "cfgmodel/helpers/CfgInlineList.h"
#include "platform/CString.h"

class CFWCfg;
class CFWCfgObject;
struct CFWCfgNameIndexLink;
struct CFWCfgRegIndex;
struct CFWCfgRegExtras;

// What a target needs of a reference holder (single reference or reference list):
// redirect it to another object, or empty it because the target is going away. No
// vtable: a model holds holders by the ten thousand (seven in each IP rule), so the
// holder's kind is a bit beside its owner, and these calls go to the kind's own.
class CFWCfgRefHolder {
public:
    CFWCfgRefHolder(const CFWCfgRefHolder&) = delete;
    CFWCfgRefHolder& operator=(const CFWCfgRefHolder&) = delete;

    // 1 when the holder pointed at oldTarget and now points at newTarget.
    int ReplaceTarget(CFWCfgObject* oldTarget, CFWCfgObject* newTarget);
    // The target is being deleted: every slot that points at it is emptied, the
    // owner unregistered from it and marked modified.
    void DropTarget(CFWCfgObject* target);

    CFWCfgObject* GetOwner() const { return reinterpret_cast<CFWCfgObject*>(m_ownerAndKind & ~kListBit); }
    // A target's registration names its referrer through the holder, so a holder that already
    // points somewhere is registered again under the new owner.
    void SetOwner(CFWCfgObject* owner);

protected:
    CFWCfgRefHolder(CFWCfgObject* owner, bool isList)
        : m_ownerAndKind(reinterpret_cast<uintptr_t>(owner) | (isList ? kListBit : 0)) {}
    ~CFWCfgRefHolder() = default;
    bool IsList() const { return (m_ownerAndKind & kListBit) != 0; }
    void StoreOwner(CFWCfgObject* owner) { m_ownerAndKind = reinterpret_cast<uintptr_t>(owner) | (m_ownerAndKind & kListBit); }

private:
    // Objects are aligned to at least 8 bytes, so the lowest bit of the owner's address is free.
    static constexpr uintptr_t kListBit = 1;
    uintptr_t m_ownerAndKind;
};

class CFWCfgObject {
public:
    CFWCfgObject();
    CFWCfgObject(const CFWCfgObject&) = delete;
    CFWCfgObject& operator=(const CFWCfgObject&) = delete;
    virtual ~CFWCfgObject();

    virtual int Delete();
    virtual CFWCfgObject* GetOwner() const;
    virtual const char* GetNameSz() const;
    virtual bool IsGroup() const;
    virtual bool Validate();
    virtual bool IsItem() const;
    virtual bool IsAutoCreated() const;
    virtual bool HasPendingError() const;
    virtual CString GetErrorText() const;
    virtual void SetModified(int value);
    virtual CFWCfg* GetDocument() const;
    virtual bool IsComment() const;
    virtual bool IsDisabled() const;

    // Referrers. Two objects never refer to each other, and an object never to itself.
    // A holder refers for its owner: a registration through a holder owned by another
    // object is refused. 1 when registered, 0 when refused.
    int AddReferrer(CFWCfgObject* referrer, CFWCfgRefHolder* holder);
    void RemoveReferrer(CFWCfgObject* referrer);
    // Removes a registration made through that holder only; 1 when one was found.
    int RemoveReferrer(CFWCfgObject* referrer, CFWCfgRefHolder* holder);
    CFWCfgObject* GetReferrer(int index);
    int GetReferrerCount() const { return static_cast<int>(m_regLive); }
    bool IsReferrer(const CFWCfgObject* object);
    int NotifyReferrer(CFWCfgObject* referrer, CFWCfgObject* replacement);

    // Property setters: store only a changed value, then SetModified(1); 1 when stored.
    int SetByte(uint8_t& field, uint8_t value);
    int SetShort(uint16_t& field, uint16_t value);
    int SetDword(uint32_t& field, uint32_t value);
    int SetDword(int32_t& field, int32_t value);
    int SetPair(uint32_t& first, uint32_t& second, uint32_t value1, uint32_t value2);
    // Trims the text first; compared case-sensitively.
    int SetString(CString& field, const CString& value);
    // For passwords, keys and shared secrets: stored exactly as given, never trimmed.
    int SetSecret(CString& field, const CString& value);
    // Blanks (ASCII white space) at either end: what Trim would take away.
    static bool HasOuterSpace(const CString& text);

    // A holder that points at this object without a registration (refused because the
    // two objects would refer to each other, or removed by RemoveReferrer without the
    // holder) is kept here, so that deleting the object can empty every holder.
    void AttachHolder(CFWCfgRefHolder* holder);
    void DetachHolder(CFWCfgRefHolder* holder);

    // What a CFWCfgNameIndex keeps in the object: only the classes it files (network
    // objects) carry one.
    virtual CFWCfgNameIndexLink* NameIndexLink() { return nullptr; }

    // Gives back the room the registrations' list grew beyond what it holds (growth by
    // doubling leaves up to half of it unused), for a model done growing for a while.
    void FitRegistrations();

protected:
    // A live registration as GetRegistrations hands it out: the referrer and the holder
    // through which it refers (none for a follower registered without one).
    struct Referral {
        CFWCfgObject* referrer;
        CFWCfgRefHolder* holder;
    };

    // Snapshot of the live registrations, in registration order; callbacks may change
    // the registrations while the caller walks it. The usual few are copied in place.
    using RegistrationList = CfgInlineList<Referral, 4>;
    RegistrationList GetRegistrations() const;

    // Before an object goes away: empties every holder slot that points at it (the
    // referrers stay), then deletes the referrers that registered without a holder.
    void ReleaseReferrers();

    // Hook for string setters on entries (the name index of the section follows names).
    virtual void OnStringStored() {}

    // A change propagates once per object and top-level change, so reference cycles
    // and shared referrers cannot make it run forever or repeat. The objects a change has
    // visited are kept on the thread while it runs (rather than a mark in every object: a
    // load makes them by the ten thousand, and a change visits a few). Inline: every stored
    // value of a load passes here twice (entry and section).
    bool BeginModifiedVisit()
    {
        Visits& visits = t_visits;
        if (visits.many)
            return VisitMany();
        for (uint32_t i = 0; i < visits.fewCount; ++i) {
            if (visits.few[i] == this)
                return false;
        }
        if (visits.fewCount == kFewVisits)
            return VisitMany();
        visits.few[visits.fewCount++] = this;
        return true;
    }

    class PropagationScope {
    public:
        PropagationScope()
        {
            if (t_visits.depth++ == 0)
                t_visits.fewCount = 0;
        }
        ~PropagationScope()
        {
            if (--t_visits.depth == 0 && t_visits.many)
                ForgetManyVisits();
        }
        PropagationScope(const PropagationScope&) = delete;
        PropagationScope& operator=(const PropagationScope&) = delete;
    };

private:
    // A registration is one word: its holder, whose owner is the referrer, or the referrer
    // itself with the low bit set for one registered without a holder (both are aligned to
    // 8, so the bit is free). Zero: removed, awaiting compaction. Plain data, as its list
    // moves it by copying bytes.
    class Registration {
    public:
        static Registration Of(CFWCfgObject* referrer, CFWCfgRefHolder* holder)
        {
            Registration reg;
            reg.m_word = holder ? reinterpret_cast<uintptr_t>(holder) : reinterpret_cast<uintptr_t>(referrer) | kBare;
            return reg;
        }
        bool IsLive() const { return m_word != 0; }
        void Clear() { m_word = 0; }
        bool operator==(const Registration& other) const { return m_word == other.m_word; }
        CFWCfgRefHolder* Holder() const
        {
            return (m_word & kBare) ? nullptr : reinterpret_cast<CFWCfgRefHolder*>(m_word);
        }
        // Null for a hole.
        CFWCfgObject* Referrer() const
        {
            if (m_word & kBare)
                return reinterpret_cast<CFWCfgObject*>(m_word & ~kBare);
            return m_word ? reinterpret_cast<CFWCfgRefHolder*>(m_word)->GetOwner() : nullptr;
        }

    private:
        static constexpr uintptr_t kBare = 1;
        uintptr_t m_word;
    };

    size_t FindRegistration(const CFWCfgObject* referrer);
    size_t FindRegistration(const CFWCfgObject* referrer, Registration reg);
    void EraseRegistration(size_t index);
    void Compact();
    void BuildIndex();
    void FileNewRegistrations();
    // Once no registration is left: the list's memory goes, and the extras unless they
    // still keep a holder.
    void ReleaseEmptyRegistrations();
    CFWCfgRegExtras& Extras();
    // The index, when built: referrer -> its first and last registration, the others
    // chained through `next`.
    CFWCfgRegIndex* RegIndex();

    // Registrations in order, holes included. Removed ones leave a hole until the next
    // compaction, so removing the referrers of a much-used object one by one stays linear.
    // Most objects have no referrer or one (a literal address, an auto-created service): that
    // one is kept in place.
    CfgInlineList<Registration, 1> m_regs;
    // What few objects need besides (the index of the referrers of a much-used object, the
    // holders that point here without a registration), made on first use.
    std::unique_ptr<CFWCfgRegExtras> m_regExtras;
    // Live registrations: the list's size without its holes.
    uint32_t m_regLive = 0;

    // The change propagation running on this thread: its nesting and the objects it has
    // visited, the first few in place, all of them in a hash set once there are more (made
    // by the change that needs it and gone with it). Plain data, zero to begin with.
    static constexpr uint32_t kFewVisits = 16;
    struct Visits {
        int depth;
        uint32_t fewCount;
        const CFWCfgObject* few[kFewVisits];
        std::unordered_set<const CFWCfgObject*>* many;
    };
    static inline thread_local Visits t_visits;
    // BeginModifiedVisit past the few.
    bool VisitMany();
    static void ForgetManyVisits();
};
