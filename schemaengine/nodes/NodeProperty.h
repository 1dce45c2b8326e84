// The value of one property of a node in three versions: accepted (1), committed (2) and the
// edit copy (4); 0 means the current one (4 while the node is in edit, else 2). It refuses or
// accepts writes, turns texts into typed values through its definition, keeps the error of its
// last check, and for references keeps the referenced nodes' referrer lists up to date,
// resolves reference texts and detects circular references.
//
// Versions share value objects (instances = 1); "differs" between versions means identity.
// With several instances each version holds a list of instances, cloned on every copy.
#pragma once

#include <cstdint>

#include "schemaengine/runtime/Object.h"

class ArrayList;
class Error;
class Node;
class NodeClassProperty;
class String;

// Flag bits.
inline constexpr uint8_t kPropertyModified = 0x01;
inline constexpr uint8_t kPropertyEnabled = 0x02;
inline constexpr uint8_t kPropertyExcluded = 0x04;
inline constexpr uint8_t kPropertyResolved = 0x08;
inline constexpr uint8_t kPropertyRead = 0x10;
// The value is what stands in place of a refused one (the default the re-check of references put
// there, or the none or shorter list left by a text that resolved to nothing): the
// refusal stands until a value is written, whatever a later check thinks of the stand-in.
inline constexpr uint8_t kPropertyStandIn = 0x20;

// The selected instance.
inline constexpr int32_t kSelectedInstance = -1;

class NodeProperty : public Object {
    ENGINE_OBJECT(NodeProperty)

public:
    NodeProperty(Node* owner, NodeClassProperty* definition);

    // --- Untouched properties (the node keeps only their flags; Node.h) ---
    // The one object every version of an untouched property of the definition holds; none
    // when the definition's default is made anew at each request (a class helper's default,
    // a list of values), or for several instances or a dynamic value: such a property always
    // has an object of its own.
    static Object* FixedDefault(NodeClassProperty* definition);
    // Whether the fixed default passes the definition's check in every document: the check of
    // a property holding it answers true whether its condition enables it or not. A reference
    // resolves, a unique value looks at other nodes, a default for the disabled property
    // changes the value, and an enumeration-only value depends on the entries a document
    // includes: those answer false.
    static bool DefaultPassesAnywhere(NodeClassProperty* definition);
    // What GetValueAtVersion answers for an untouched property with these flags.
    static RefPtr<Object> UntouchedValue(NodeClassProperty* definition, uint8_t flags,
                                         int32_t index, uint32_t version);
    // Validate(force) of the untouched property at `index` of `owner`: -1 when the check needs
    // the property's object (nothing done then), else Validate's answer. A failure gives the
    // property its object, which holds the error.
    static int ValidateUntouched(Node* owner, int index, bool force);
    // The recheck of references (RecheckReferences) of an untouched reference that holds none
    // and may: false when the property needs its object for it.
    static bool RecheckUntouched(Node* owner, int index);
    static bool IsEnabledFor(Node* owner, NodeClassProperty* definition);
    // Every version holds the fixed default, and there is no error: the object can go.
    bool IsUntouched() const noexcept;

    Node* get_Owner() const noexcept { return m_owner; }
    NodeClassProperty* get_Definition() const noexcept { return m_definition; }
    Error* get_Error() const noexcept { return m_error; }
    void set_Error(Error* error);
    uint8_t get_Flags() const noexcept { return m_flags; }
    bool HasFlag(uint8_t flag) const noexcept { return (m_flags & flag) != 0; }
    void SetFlag(uint8_t flag, bool on) noexcept;
    void SetExcluded(bool excluded) noexcept { SetFlag(kPropertyExcluded, excluded); }

    // --- Reading ---
    RefPtr<Object> GetValue() const;
    RefPtr<Object> GetValueOfVersion(uint32_t version) const;
    RefPtr<Object> GetValueAt(int32_t index) const;
    RefPtr<Object> GetValueAtVersion(int32_t index, uint32_t version) const;
    RefPtr<Object> GetDynamicValue() const;
    int32_t GetHelperInstanceIndex() const;

    // --- Writing ---
    bool SetValue(Object* value);
    bool SetValueAt(int32_t index, Object* value);

    // --- Versions ---
    bool BeginEdit();
    bool EndEdit();
    bool CancelEdit();
    bool AcceptChanges();
    bool RejectChanges();
    void ResetAccepted();

    // --- Checks ---
    // True when the property has no error.
    bool Validate(bool force);
    bool IsReference() const noexcept { return m_isReference; }
    bool IsDNProperty() const noexcept;
    bool IsEnabled() const;

    // --- References ---
    // The nodes referenced by the versions of the mask (1, 2, 4), each once; none for a
    // property that is not a reference.
    RefPtr<ArrayList> GetReferencedNodes(uint32_t mask) const;
    RefPtr<ArrayList> GetAllReferencedNodes() const { return GetReferencedNodes(7); }
    bool ResolveReferences();
    void RecheckReferences();
    void ClearReferencesTo(Node* node);
    void UnresolveReferences();
    // A reference of a node nobody will look at again lets go of its values.
    void DropReferences();
    void UnresolveEditedReferences();
    // True when the reference to `target` closes no cycle back to the owner (only for owners
    // whose class can take part in one); else false with the cycle as the property's error.
    bool CheckCircularReference(Object* target);
    // The search from `node` through the references that do not allow cycles: false when it
    // reaches the owner, the path then holding the nodes between (the nodes already on the
    // path, and those of classes that cannot take part in a cycle, end a branch); true with
    // the path as it was given.
    bool FindCycle(Node* node, ArrayList* path) const;

    RefPtr<String> ToString() const override;
    bool ParseText(const String* text, RefPtr<Object>* out, int32_t index);

protected:
    ~NodeProperty() override;

private:
    friend class Node;  // carries an untouched property's flags into and out of its object

    // The nodes the versions hold, collected in place (NodeProperty.cpp).
    class Targets;
    // Registers with the nodes referenced now and unregisters from those of `before` that are
    // referenced no longer; nothing when `before` was not taken whole.
    void UpdateReferrers(const Targets& before);
    // At least 1. Both this and the reference mark are the definition's, which a schema fixes
    // before any node exists; kept here, since every value access asks them (a count beyond
    // 16 bits is asked of the definition).
    uint32_t Instances() const noexcept {
        return m_instances != 0 ? m_instances : DefinitionInstances();
    }
    uint32_t DefinitionInstances() const noexcept;
    // The instances that are checked and resolved: only the one the class helper selects for
    // a reference that validates its current instance only, else all of them.
    void CheckedInstances(uint32_t* first, uint32_t* last) const;
    bool MultiValued() const noexcept;
    uint32_t CurrentVersion() const noexcept;
    RefPtr<Object>* VersionCell(uint32_t version);
    // Copies version `from` into the cell (same object, or a clone of an instance list).
    RefPtr<Object> CopyOf(const Object* value) const;
    // Copies `source` into the version cell; for a reference, the nodes the overwritten value
    // held (when no other version holds it) are unregistered afterwards.
    void OverwriteVersion(RefPtr<Object>* target, const Object* source);
    bool PrepareValue(int32_t index, Object* item, RefPtr<Object>* prepared);
    // `enabled` is the answer of the property's condition: -1 until asked (IsEnabledOnce).
    bool ResolveValue(RefPtr<Object>* value, RefPtr<Error>* error, int8_t* enabled);
    void ResolveVersion(RefPtr<Object>* version, RefPtr<Error>* error, int8_t* enabled, bool* ok);
    bool IsEnabledOnce(int8_t* enabled) const;
    void CheckOrResetValue(int8_t* enabled, RefPtr<Object>* value);
    void ReplaceReferences(Node* node, bool editedOnly);
    bool ReplaceInValue(RefPtr<Object>* value, Node* node);
    void SetCheckError(Error* error, const Object* value);
    // The error a failed check stands for: its own, else what the value shows.
    RefPtr<Error> CheckFailure(Error* error, const Object* value) const;
    // Drops the document's uniqueness tables: a value cell is about to change.
    void TouchUniqueIndex() const noexcept;

    // The small fields first: they fill the room the use count leaves before the pointers (64
    // bytes an object instead of 72).
    uint8_t m_flags = kPropertyModified;
    bool m_isReference = false;
    uint16_t m_instances = 1;  // 0: more than 16 bits hold
    Node* m_owner;  // not counted: the node owns its properties
    RefPtr<NodeClassProperty> m_definition;
    RefPtr<Object> m_accepted;
    RefPtr<Object> m_committed;
    RefPtr<Object> m_editCopy;
    RefPtr<Error> m_error;
};
