// One configuration object of a document: an instance of a node class with one NodeProperty
// per property definition of the class (at the definition's index in the class's property
// table), its place in the tree and the bookkeeping of the edit cycle, deletion and disabling.
// Most properties of a loaded document are never set: such a property gets its object only
// when something asks for it; until then the node keeps its flags alone and it answers its
// definition's default.
// A node answers the variables of conditions (IConditionHelper).
#pragma once

#include <cstdint>
#include <memory>

#include "schemaengine/nodes/NodeBase.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/ReferrerList.h"
#include "schemaengine/schema/ConditionParser.h"

class ArrayList;
class Error;
class ErrorCollection;
class HashTable;
class NodeClassProperty;
class NodeParser;
class NodeProperty;
class Schema;
class SchemaCollection;

// NodeFlags.
inline constexpr uint16_t kNodeInlineNamed = 0x1;
inline constexpr uint16_t kNodeStatic = 0x2;
inline constexpr uint16_t kNodeReadOnly = 0x4;
inline constexpr uint16_t kNodeEditing = 0x8;
inline constexpr uint16_t kNodeHasOriginal = 0x10;
inline constexpr uint16_t kNodeHasCommitted = 0x20;
inline constexpr uint16_t kNodeReading = 0x40;
inline constexpr uint16_t kNodeAttaching = 0x80;
inline constexpr uint16_t kNodeDisabledOriginally = 0x100;
inline constexpr uint16_t kNodeDisabled = 0x200;
inline constexpr uint16_t kNodeSaveNever = 0x400;
inline constexpr uint16_t kNodeSaveAllValues = 0x800;
inline constexpr uint16_t kNodeChangeHandlerRunning = 0x1000;
inline constexpr uint16_t kNodeChangeHandlerPending = 0x2000;
// Disabled by the load's error pass (its own errors or a disabled target), not by the user.
inline constexpr uint16_t kNodeDisabledByErrors = 0x4000;

// Display options.
inline constexpr uint32_t kDisplayQualifyWhereNeeded = 0x1;

// NodeState (bits, so that sets of states can be tested).
inline constexpr uint8_t kStateUnchanged = 1;
inline constexpr uint8_t kStateAdded = 2;
inline constexpr uint8_t kStateDeleted = 4;
inline constexpr uint8_t kStateModified = 8;
inline constexpr uint8_t kStateDetached = 16;

class Node : public NodeBase, public IConditionHelper {
    ENGINE_OBJECT(Node)
    ENGINE_IMPLEMENTS_INTERFACES

public:
    // Detached, with one property per definition of the class.
    explicit Node(NodeClass* nodeClass);

    // None for virtual classes and DN classes (those are made by CreateWithName); else a new
    // node in edit.
    static RefPtr<Node> Create(NodeClass* nodeClass);
    // Only for indexed classes: a new node in edit whose position is the instance number.
    static RefPtr<Node> CreateIndexed(NodeClass* nodeClass, int32_t instance);
    // Indexed classes: the name is a whole decimal number; DN classes: a non-empty name that
    // the DN property accepts.
    static RefPtr<Node> CreateWithName(const String* name, NodeClass* nodeClass);

    // --- Reading ---
    // The class of the element the parser stands on: from the parent's schema, the document's
    // collection, then the schema; none ("Line n" with NoNodeClass) skips the element.
    static NodeClass* FindElementClass(NodeParser* parser, SchemaCollection* collection,
                                       Schema* schema, NodeBase* parent, RefPtr<Error>* error);
    // One element of a schema's data section as a static node without parent.
    static RefPtr<Node> CreateStaticFromXml(Schema* schema, NodeParser* parser,
                                            ErrorCollection* messages, RefPtr<Error>* error);
    static RefPtr<Node> ReadElement(NodeBase* parent, NodeParser* parser,
                                    ErrorCollection* messages, bool merge, bool skipNonSyncable,
                                    bool readChildren, RefPtr<Error>* error);
    // Problems with single attributes go to `messages` and the element goes on; a node that
    // cannot be made or added gives none with the reason in `error`.
    static RefPtr<Node> ReadXml(NodeBase* parent, NodeClass* nodeClass, NodeParser* parser,
                                bool merge, bool skipNonSyncable, bool readChildren,
                                ErrorCollection* messages, RefPtr<Error>* error);

    // --- Properties ---
    NodeProperty* GetNodeProperty(const String* name) const;
    // The position of the property of that name in the class (-1: none).
    int IndexOfProperty(const String* name) const;
    bool TryGetNodeProperty(const String* name, NodeProperty** property) const;
    // The property's object, made now for an untouched property (none outside the class).
    NodeProperty* GetNodePropertyAt(int index) const {
        if (index < 0 || index >= m_slots.count) {
            return nullptr;
        }
        const uintptr_t slot = m_slots.words[index];
        return IsUntouchedSlot(slot) ? const_cast<Node*>(this)->MakeProperty(index)
                                     : reinterpret_cast<NodeProperty*>(slot);
    }
    NodeProperty* GetDNNodeProperty() const;
    int get_PropertyCount() const noexcept { return m_slots.count; }
    // Whether the property at the index still has no object of its own (tests and reports).
    bool IsPropertyUntouched(int index) const noexcept {
        return index >= 0 && index < m_slots.count && IsUntouchedSlot(m_slots.words[index]);
    }
    // The value of the property at the index, as NodeProperty::GetValueAtVersion answers it,
    // without making the object of an untouched property; none outside the class.
    RefPtr<Object> GetPropertyValueAtIndex(int index, int32_t instance, uint32_t version) const;
    // Version 4 of a node not in edit gives none; "Parent" gives the parent node.
    RefPtr<Object> GetPropertyValue(const String* name, uint32_t version) const;
    RefPtr<Object> GetPropertyValueAt(const String* name, uint32_t version, int32_t index) const;
    bool SetPropertyValue(const String* name, int32_t index, Object* value);
    // The same with the name as plain text (a null name finds nothing).
    RefPtr<Object> GetValueAtByName(const char* name, uint32_t version, int32_t index) const;
    bool SetValueAtByName(const char* name, int32_t index, Object* value);

    // --- Flags and state ---
    uint16_t get_Flags() const noexcept { return m_flags; }
    bool HasFlag(uint16_t flag) const noexcept { return (m_flags & flag) != 0; }
    void SetFlag(uint16_t flag, bool on) noexcept;
    uint8_t get_State() const noexcept { return m_state; }
    void set_State(uint8_t state) noexcept;
    uint8_t get_PreviousState() const noexcept { return m_previousState; }
    bool IsReadOnly() const noexcept { return HasFlag(kNodeReadOnly) && !HasFlag(kNodeReading); }
    bool IsDisabledInVersion(uint32_t version) const noexcept;
    bool HasVersion(uint32_t version) const noexcept;
    int get_SaveMode() const noexcept;
    void set_SaveMode(int mode) noexcept;

    // --- Edit cycle ---
    // Opens an edit (nothing for a deleted node or during an edit).
    bool BeginEdit();
    // Checks and commits; the edit stays open when a check fails (answer false), and a
    // detached node stays in edit until it is attached.
    bool EndEdit();
    bool CancelEdit();
    // Accepts the committed values of the node and its subtree, unless the node has errors.
    bool AcceptChanges();
    // Back to the accepted values (a deleted node is undeleted, the generated nodes follow);
    // false only when refused (no document, the accepted name is taken, or undeleting fails).
    bool RejectChanges(bool recursive = false);
    // Checked: the name-collision question first, then a recursive reject and a re-check of
    // the subtree; unchecked: RejectChanges of the node alone.
    bool RejectChangesChecked(bool checked);

    // --- Checks ---
    // Asserts and the class helper's check (references first when asked).
    bool CheckNode(bool checkReferences);
    bool ValidateStructure(bool force) override;
    bool HasErrors(bool recursive, bool editingCounts, bool ignoreNodeErrors) const;
    void CollectErrors(ErrorCollection* list, bool wrap, bool recursive) const;
    RefPtr<ErrorCollection> GetErrorList(bool wrap, bool recursive) const;
    bool HasChanges(bool recursive) const;
    // OnChanged of the class helper, re-run (never re-entered) while the node changes again,
    // at most ten runs in all for a counter starting at 1.
    void NotifyChanged(int* counter);
    void RevalidateReferrers();
    // Checks the listed nodes and everything that references them, each once; `seen` holds
    // the members of the list.
    void RevalidateRelated(ArrayList* list, HashTable* seen);
    void RecheckTree();
    void ResolveReferences(bool resolve, bool checkStructure);
    void ValidateTree();

    // --- Referrers: the properties whose values reference this node, each once, in the order
    // they registered (ReferrerList: leaving costs no search) ---
    void AddReferrer(NodeProperty* property);
    void RemoveReferrer(NodeProperty* property);
    // The referrers as a new list (GetReferrers unfiltered); null before the first registration.
    RefPtr<ArrayList> get_Referrers() const { return GetReferrers(false); }
    bool HasReferrer(const NodeProperty* property) const;
    int get_ReferrerCount() const noexcept { return m_referrers != nullptr ? m_referrers->get_Count() : 0; }
    // Calls `visit` with each referrer in registration order until it answers true; answers
    // whether one did.
    template <class Visit>
    bool FindReferrer(Visit visit) const {
        for (int i = 0; m_referrers != nullptr && i < m_referrers->get_SlotCount(); ++i) {
            NodeProperty* property = m_referrers->GetSlot(i);
            if (property != nullptr && visit(property)) {
                return true;
            }
        }
        return false;
    }

    // --- Relations ---
    // The referrer properties (a new list, in registration order), or (filtered) the distinct
    // nodes whose enabled current values reference this node; null unfiltered before the first
    // registration.
    RefPtr<ArrayList> GetReferrers(bool filtered) const;
    // Appends the owners of the referrer properties (each once, `seen` holding the list's
    // members); answers how many were counted at this level.
    int CollectRelated(ArrayList* list, HashTable* seen, bool currentOnly, bool excludeGenerated,
                       bool expandInline) const;
    RefPtr<ArrayList> GetRelated(bool currentOnly, bool excludeGenerated, bool expandInline) const;
    void SetGeneratingNode(Node* generating);
    ArrayList* get_GeneratedNodes() const noexcept {
        return m_rare != nullptr ? m_rare->generatedNodes.Get() : nullptr;
    }

    // --- Deleting and disabling ---
    bool CanDelete(RefPtr<Error>* error);
    bool Delete(bool recursive, RefPtr<Error>* error);
    void DoDelete();
    // Deletes the node and its subtree unless a nonSyncable class is in it; true when the node
    // is (or already was) deleted, false when it was kept for a kept descendant.
    bool DeleteSyncable();
    bool Undelete(bool force, bool recursive);
    bool Disable(bool cascade, bool force);
    bool Enable(bool cascade, bool recursive, bool force);
    // Disables the nodes of the subtree that have errors, with everything that depends on
    // them, and reports each in `messages`; true when something was disabled.
    bool DisableOnErrors(ErrorCollection* messages);
    bool DisableOnErrors(ErrorCollection* messages, HashTable* visited);
    static void DisableDependants(Node* node, ErrorCollection* list, HashTable* visited);

    // --- Names and display texts ---
    // Indexed: the 1-based position; singular: the class name; else the DN value's text.
    virtual RefPtr<String> GetName(uint32_t version) const;
    RefPtr<String> get_Name() const;
    RefPtr<String> GetQualifiedName() const;
    RefPtr<String> DNValueToText(const Object* value) const;
    // The path from below the root ("main.RoutingTable/2(r1).Route"); with
    // kDisplayQualifyWhereNeeded class names only where a level could sit in several classes.
    RefPtr<String> ToDisplayString(uint32_t options) const;
    RefPtr<String> GetDisplayText() const override;
    RefPtr<String> ToString() const override;
    // The path with class names only where needed.
    virtual RefPtr<String> GetReferenceText() const;
    // Class names, then positions or names, then the property values.
    int32_t CompareTo(const Object* other, uint32_t version) const;
    // Told when the DN value or the indexed name changes between two versions: the parent's
    // name table follows.
    virtual void OnDNChanged(uint32_t oldVersion, uint32_t newVersion);
    virtual void OnNameChanged(uint32_t oldVersion, uint32_t newVersion);
    // Nodes named after this one (their DN property references it) follow its renaming in
    // their parents' name tables, and so on down the chain of such nodes.
    void RekeyDNReferrers(const String* oldName, const String* newName);
    // Errors of the node's properties, its assert, its node-level error or a child's; with
    // `editingCounts` an open edit counts as an error.
    bool HasErrors(bool editingCounts = false) const override;
    // The nodes whose current values reference this node, appended once each.
    void CollectReferringNodes(ArrayList* out, HashTable* seen) const;

    // --- Document membership ---
    // Joins the document (state Added), ends an open edit and attaches the children in turn.
    void Attach(NodeSet* document);
    // Leaves the document (state Detached), children first.
    void Detach();
    // For a document going with nothing outside holding its objects: drops the node's links to
    // other nodes (its references, its referrers, its generating and generated nodes) and
    // marks it Detached, so the document's nodes free each other without being looked at.
    void DropLinks();
    // A new node's accepted values become fresh defaults.
    void ResetAccepted();
    const String* get_CachedName() const noexcept { return m_cachedName; }
    // Position in its Index, kept current by the child list (-1: unknown).
    int32_t get_IndexPosition() const noexcept { return m_indexPosition; }
    void set_IndexPosition(int32_t position) noexcept { m_indexPosition = position; }

    // --- Condition variables ---
    NodeClass* GetConditionClass() override;
    NodeSet* GetConditionDocument() override;
    bool GetConditionVariable(const String* name, RefPtr<Object>* value,
                              NodeClassProperty** definition) override;

    // Nothing sets the cached hash.
    int32_t get_CachedHash() const noexcept { return 0; }
    Node* get_GeneratingNode() const noexcept {
        return m_rare != nullptr ? m_rare->generatingNode : nullptr;
    }
    // Which of its generating node's objects this one is (set by the host that made it).
    Object* get_GeneratorTag() const noexcept {
        return m_rare != nullptr ? m_rare->generatorTag.Get() : nullptr;
    }
    void set_GeneratorTag(Object* tag);
    Error* get_AssertError() const noexcept {
        return m_rare != nullptr ? m_rare->assertError.Get() : nullptr;
    }

protected:
    ~Node() override;

    RefPtr<ArrayList> GeneratedCopy() const;
    void ClearErrors();

    uint16_t m_flags = 0;
    uint8_t m_state = kStateDetached;
    uint8_t m_previousState = kStateDetached;

private:
    // Beside the small fields above, in the room a pointer's alignment leaves.
    int32_t m_indexPosition = -1;

    // One word per property of the class: the property's object (counted), or for an untouched
    // property its flags shifted left by one with bit 0 set (objects are at least 8-aligned).
    struct PropertySlots {
        PropertySlots() noexcept = default;
        PropertySlots(const PropertySlots&) = delete;
        PropertySlots& operator=(const PropertySlots&) = delete;
        ~PropertySlots();
        std::unique_ptr<uintptr_t[]> words;
        int count = 0;
    };
    static bool IsUntouchedSlot(uintptr_t slot) noexcept { return (slot & 1) != 0; }
    static uintptr_t UntouchedSlot(uint8_t flags) noexcept {
        return (static_cast<uintptr_t>(flags) << 1) | 1;
    }
    static uint8_t SlotFlags(uintptr_t slot) noexcept { return static_cast<uint8_t>(slot >> 1); }
    // Gives the untouched property at the index its object (its flags go with it).
    NodeProperty* MakeProperty(int index);
    // Runs `step` on the property at the index; an untouched property gets an object for the
    // step only, and goes back to its flags when the step left it untouched and unshared.
    template <class Step>
    bool OnProperty(int index, Step step);
    // What copying one version into another does for an untouched property.
    void TouchUntouched() const noexcept;
    // The end or cancel of an untouched property's edit (the edit copy and the committed value
    // trade places): the mark of a change goes; the document hears of the node's change once
    // for the loop that keeps `touched`.
    void CopyUntouchedVersion(int index, bool* touched);
    // NodeProperty::Validate of the property at the index.
    bool ValidateProperty(int index, bool force);
    // The property holds its definition's fixed default, which passes in any document.
    bool HoldsPassingDefault(int index) const;
    // Ending the edit of the untouched property at the index tells the node of a renaming.
    bool NeedsObjectToEndEdit(int index) const;
    friend class NodeProperty;  // checks an untouched property in its slot

    // What few nodes have, out of line: made by the first write of something.
    struct Rare {
        Node* generatingNode = nullptr;  // not counted
        RefPtr<Object> generatorTag;
        RefPtr<ArrayList> generatedNodes;  // not owning
        RefPtr<Error> assertError;
    };
    Rare& MakeRare();
    void ClearAssertError() noexcept;

    PropertySlots m_slots;
    std::unique_ptr<ReferrerList> m_referrers;  // made at the first registration
    mutable RefPtr<String> m_cachedName;
    std::unique_ptr<Rare> m_rare;
};
