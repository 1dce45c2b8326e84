// One configuration document of the engine. So far it holds the options the host passes in and
// the schema items that its include conditions left out; the nodes and the loading of a
// configuration come with the node layer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "schemaengine/nodes/NodeBase.h"
#include "schemaengine/runtime/Object.h"
#include "schemaengine/schema/Schema.h"
#include "schemaengine/schema/SchemaCollection.h"

class Error;
class ErrorCollection;
class HashTable;
class NodeClass;
class NodeClassChild;
class ChangeEvent;
class NodeClassProperty;
class ConditionParser;
class Node;
class NodeParser;
class NodeClass;
class RootNode;
class Schema;
class ISchemaCache;
class SchemaCollection;
class String;

class NodeSet : public Object {
    ENGINE_OBJECT(NodeSet)

public:
    NodeSet();
    // A document whose schemas come from the cache when it holds them, and join it when read.
    explicit NodeSet(ISchemaCache* cache);

    // "name" or "name=value" (the value may hold further "="); nothing is trimmed. A name
    // that differs from a stored one only in letter case replaces its value.
    void SetOption(const String* text);
    // An option counts as set when its name is stored, whatever the value.
    bool HasOption(const String* name) const;
    // The stored value; null when the option is not set.
    String* GetOption(const String* name) const;
    HashTable* get_Options() const noexcept { return m_options; }
    // The gateway's hardware model ("SOFTWARE" for a software gateway); none when unknown,
    // which is the case for every converted configuration.
    String* get_HardwareModel() const noexcept { return m_hardwareModel; }
    void set_HardwareModel(String* model);

    // A number a schema's helper keeps about this document (`fallback` before it set one). A
    // helper lives as long as its schema, which may serve one document after another, so what
    // it learns of one document stays with that document.
    int32_t GetHelperNumber(const Object* helper, int32_t fallback) const;
    void SetHelperNumber(const Object* helper, int32_t value) { m_helperNumbers[helper] = value; }

    // Evaluates the include conditions of the schema's items against this document and stores
    // the items whose condition is false.
    void ApplyIncludeConditions(Schema* schema);

    // False when the item (class, property definition, enumeration value, child definition)
    // has an include condition and this document excluded it; true otherwise.
    bool IsIncluded(const Object* item) const noexcept;
    bool IsChildIncluded(const NodeClassChild* child) const noexcept;
    // Whether a node of the document has the property at all (false only for an excluded
    // definition); a null document includes everything.
    static bool IsPropertyIncluded(const NodeSet* document, const NodeClassProperty* definition);
    // Records an item whose include condition answered false for this document.
    void Exclude(Object* item);
    const std::unordered_map<const Object*, RefPtr<Object>>& get_ExcludedItems() const noexcept {
        return m_excludedItems;
    }

    // Validation switches. Turning checks on again resolves and checks the whole document
    // once documents hold nodes.
    bool get_ChecksEnabled() const noexcept { return m_checksEnabled; }
    // Off: checks, dependent checks and structure checks stop. On again: the root's structure
    // check runs, every top-level node resolves its references and the whole tree is checked.
    void set_ChecksEnabled(bool enabled);
    void set_DependentChecksEnabled(bool enabled);
    void set_StructureChecksEnabled(bool enabled);
    bool get_DependentChecksEnabled() const noexcept { return m_dependentChecksEnabled; }
    bool get_StructureChecksEnabled() const noexcept { return m_structureChecksEnabled; }
    bool get_HelperVetoesEnabled() const noexcept { return m_helperVetoesEnabled; }
    void set_HelperVetoesEnabled(bool enabled) noexcept { m_helperVetoesEnabled = enabled; }
    bool get_ClassScopedReferences() const noexcept { return m_classScopedReferences; }
    bool get_RejectingChanges() const noexcept { return m_rejectingChanges; }
    bool get_AcceptingChanges() const noexcept { return m_acceptingChanges; }
    int32_t get_WarningLimit() const noexcept { return m_warningLimit; }
    // Inline objects made for reference values so far.
    int32_t get_ReferenceObjectCount() const noexcept { return m_referenceObjectCount; }
    // The error of the last failed load, path lookup or inline-object creation.
    Error* get_LastError() const { return m_lastError.Get(); }
    void set_LastError(Error* error);
    // The inline object for a reference text that names no object: an object of the first
    // fitting class derived from (or equal to) the referenced class, other than the owning
    // class, with its default properties set from the text ("v" or "{v1;v2}", "\;" for a
    // literal ";"). Equal values share one object. None, with the last error set, when no
    // class takes the text.
    RefPtr<Node> ResolveReference(NodeClass* referenced, const NodeClass* owner, const String* text);
    // Takes an inline object out of the table and out of the document.
    void RemoveReferenceObject(Node* node);
    // Lets go of a document whose caller holds nothing of it (no node, property, value or
    // list of its children) and drops its last hold on it: with no subscriber either, nobody
    // can look at its nodes afterwards, so they break their links to each other (references,
    // referrers, generation) and go, instead of each leaving the document and turning its
    // references back into texts. Any other document is released as usual.
    static void ReleaseUnheld(RefPtr<NodeSet>* document);
    // The inline objects, keyed by class and values.
    HashTable* get_ReferenceObjects() const noexcept { return m_referenceObjects; }
    ErrorCollection* get_LoadMessages() const noexcept { return m_loadMessages; }
    Schema* get_MainSchema() const noexcept { return m_mainSchema; }
    SchemaCollection* get_Schemas() const noexcept { return m_schemas; }
    RootNode* get_Root() const noexcept { return m_root; }
    // Loads a configuration document from the parser standing on its top element (load mode
    // 0): the schemas it names, then every element below the root with checks off; then the
    // whole document is checked, objects with errors are disabled with their dependants
    // (reported in the load messages) and the values are accepted.
    bool LoadXml(NodeParser* parser);
    RefPtr<Schema> LoadSchema(const String* name, const String* version);
    // Accepts every change of the document; false while checks are off or when the root has
    // errors.
    bool AcceptChanges();
    // Reads the static data of every schema and merges it below the parent.
    bool ApplySchemaData(NodeBase* parent);
    // Static nodes join the parent: an existing object keeps the user's values unless the
    // static one is read-only; a new one is added with its name protected.
    bool MergeStaticNodes(NodeBase* parent, ArrayList* list, bool markStatic);
    bool DisableNodesWithErrors(ErrorCollection* messages);
    // The root's own error, then each top-level node's errors, wrapped, with their subtrees.
    RefPtr<ErrorCollection> GetErrors() const;
    // Whether two reference texts name the same path (class suffixes aside).
    static bool PathsEqual(const String* first, const String* second);
    NodeClass* FindNodeClassByName(const String* name) const;

    // The node the path names from the start node (the root when none); none with the reason
    // in the last error.
    RefPtr<Node> ResolvePath(NodeBase* start, const String* path, const NodeClass* classFilter,
                             bool includeDerived, ConditionParser* condition, bool strict,
                             bool looseNames);
    // From the root, strict.
    RefPtr<Node> FindNode(const char* path);
    // From the root with the class as filter (derived classes too), not strict.
    RefPtr<Node> FindNodeFrom(const NodeClass* nodeClass, const char* path);
    // Tells the document's subscribers of a change (0 changed, 1 attached, 2 detached,
    // 3 deleted, 4 undeleted, 7 moved) with a NodeSetChangedEventArgs; nothing happens before
    // the subscriber list has been asked for. The final event (kind 0, no node, disposing) is
    // sent when the document goes away.
    void RaiseChanged(int kind, Node* node);
    ChangeEvent* get_Changed();

    // Uniqueness answers while a document is loaded and checked: for one definition and one
    // start, the nodes of the definition's class below the start by value text. None outside
    // a load; `fresh` tells the caller to fill a new table. A node that is attached is added
    // to the tables; a change of an attached node's values or edit state drops the tables of
    // the classes it belongs to; a change of its state (its subtree goes with it), and any
    // removal or move, drops every table.
    using UniqueBuckets = std::unordered_map<std::string, std::vector<Node*>>;
    UniqueBuckets* GetUniqueIndex(const NodeClassProperty* definition, const NodeBase* start,
                                  bool* fresh);
    void InvalidateUniqueIndex() noexcept {
        if (!m_uniqueIndex.empty()) {
            m_uniqueIndex.clear();
        }
        m_nameTables.clear();
    }
    // Opens and closes a scope in which the document keeps these tables (a load and a check
    // of the whole document open one); closing the last drops them.
    void EnterLookupScope() noexcept { ++m_uniqueIndexScope; }
    void LeaveLookupScope() noexcept {
        if (--m_uniqueIndexScope == 0) {
            InvalidateUniqueIndex();
        }
    }
    // Look-ups by name in the same scope, so that a helper looking objects up while the
    // document is checked does not walk it each time: the nodes of exactly the class below the
    // root that may answer the name in some version (a node is listed under the text of its
    // name property in the committed and the edited version and under the name it cached).
    // A superset: the caller checks each candidate's class and name. False outside a scope,
    // and for a class whose names can change without an edit of the node (a reference or
    // per-instance name, a default for a disabled one): the caller walks. The members are
    // the nodes the child lists hold (as a walk finds them), kept by the notices the
    // uniqueness tables get: an attached node and its subtree join, a changed member is listed
    // again before the next answer, and a removal, a move or a rejected child list drops the
    // tables.
    bool GetNameCandidates(const NodeClass* nodeClass, const String* name,
                           std::vector<Node*>* candidates);
    void DropNameTables() noexcept { m_nameTables.clear(); }
    // A change of this node: drops the tables that hold it (every table when its subtree
    // changes with it) unless the node is not in them yet.
    void NoteUniqueChange(const Node* node, bool withSubtree = false) noexcept;
    // Attaching a node: changes while it is attached do not count; afterwards it (with its
    // subtree) joins the tables it belongs to.
    void BeginUniqueAttach(Node* node) { m_attaching.push_back(node); }
    void EndUniqueAttach(Node* node, bool attached);

protected:
    ~NodeSet() override;

private:
    void ApplyClassIncludes(NodeClass* nodeClass, Schema* schema);
    void ApplyChildIncludes(NodeClass* nodeClass, Schema* schema, HashTable* visited);
    // Stores the item when its condition answers false.
    bool EvaluateInclude(Object* item, Object* condition, Schema* schema);

    RefPtr<SchemaCollection> m_schemas;
    RefPtr<RootNode> m_root;
    // Asked for every property of every node read: a plain pointer table answers far faster
    // than the engine's hash table, whose keys here compare by identity anyway. The value
    // keeps the item alive as long as it is listed.
    std::unordered_map<const Object*, RefPtr<Object>> m_excludedItems;
    RefPtr<HashTable> m_options;
    RefPtr<HashTable> m_referenceObjects;
    int32_t m_referenceObjectCount = 0;
    bool m_checksEnabled = true;
    bool m_dependentChecksEnabled = true;
    bool m_structureChecksEnabled = true;
    bool m_rejectingChanges = false;
    bool m_acceptingChanges = false;
    bool m_helperVetoesEnabled = true;
    bool m_classScopedReferences = true;
    int32_t m_warningLimit = 50;
    // The last error; after a path that named nothing only its text, until the error is read
    // (most such texts are literals that become inline objects, and their error is never read).
    class LastError {
    public:
        LastError& operator=(Error* error);
        void SetInvalidPath(const String* path);
        Error* Get() const;

    private:
        mutable RefPtr<Error> m_error;
        mutable RefPtr<String> m_invalidPath;
    };
    LastError m_lastError;
    RefPtr<String> m_model;
    RefPtr<String> m_hardwareModel;
    std::unordered_map<const Object*, int32_t> m_helperNumbers;
    RefPtr<String> m_oemName;
    RefPtr<Schema> m_mainSchema;
    RefPtr<ErrorCollection> m_loadMessages;
    bool LoadXmlInScope(NodeParser* parser);

    struct NameTable {
        const NodeClass* nodeClass = nullptr;
        std::unordered_map<std::string, std::vector<Node*>> byName;
        std::unordered_map<const Node*, std::vector<std::string>> listedUnder;
        std::vector<Node*> joined;       // attached since the last answer
        std::vector<Node*> changed;      // changed since the last answer (members or not)
        std::vector<Node*> inlineNamed;  // named by their values: always candidates
    };
    NameTable* FindNameTable(const NodeClass* nodeClass) noexcept;
    void NoteNameChange(const Node* node, bool joins);
    static void ListNode(NameTable* table, Node* node);

    std::map<std::pair<const NodeClassProperty*, const NodeBase*>, UniqueBuckets> m_uniqueIndex;
    std::vector<std::unique_ptr<NameTable>> m_nameTables;
    std::vector<Node*> m_attaching;
    std::unique_ptr<ChangeEvent> m_changed;
    int32_t m_uniqueIndexScope = 0;

    // Inline objects by the request that found them (referenced class, owning class, text as
    // written), with the key they are stored under: a repeated literal needs no trial object.
    // Only requests whose answer had no side effect but the object itself are kept, and an
    // entry counts only while the table still holds its object under its key.
    struct InlineAnswer {
        RefPtr<Node> node;
        RefPtr<String> key;
    };
    std::unordered_map<std::string, InlineAnswer> m_inlineAnswers;
    // The key texts of untouched properties of inline objects, by definition and the value
    // it answers (its default, or its default for the disabled state): they never change.
    std::map<std::pair<const Object*, const Object*>, std::string> m_inlineDefaultTexts;
    // The document is being released and no subscriber sees it go.
    bool m_releasingUnseen = false;
    // Released by ReleaseUnheld: nothing outside holds any of its objects.
    bool m_releasingUnheld = false;
};
