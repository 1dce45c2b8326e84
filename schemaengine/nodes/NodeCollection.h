// The children of one node: a name table and one entry per child slot (the null marker, a
// singular child itself, or an Index of the children sharing an index class), in a current and
// an accepted state, with the counts, the error list of the owner's structure check, the
// modified and check-pending marks and the per-definition counters the owner keeps.
//
// Adding, naming, the collision test, finding a child and the position of an indexed child cost
// no walk over the siblings: names go through the hash table, positions are cached in the
// nodes and confirmed.
#pragma once

#include <cstdint>
#include <vector>

#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/HashTable.h"

class ConditionParser;
class Error;
class ErrorCollection;
class Node;
class NodeBase;
class NodeClass;
class String;

// Names to children: keys compare without regard to case; an entry holds one node, or a list of
// the nodes that share the key, in order of registration.
class NodeHashtable : public HashTable {
    ENGINE_OBJECT(NodeHashtable)

public:
    NodeHashtable();

    void Add(const String* key, Node* node);
    // The node taken out; null when it was not under the key.
    Node* Remove(const String* key, Node* node);
    bool Contains(const String* key, const Node* node) const;
    // The entry's list, a new list of one, or null.
    RefPtr<ArrayList> GetAll(const String* key) const;
    // The first node under the key whose class is exactly the class and whose name in the
    // version equals the key exactly.
    Node* Find(const NodeClass* nodeClass, const String* key, uint32_t version) const;
    bool Equals(const Object* other) const noexcept override;
    using Object::Equals;
    virtual RefPtr<NodeHashtable> Clone() const;

protected:
    ~NodeHashtable() override = default;
};

// The children of one child slot, in order.
class Index : public ArrayList {
    ENGINE_OBJECT(Index)

public:
    explicit Index(NodeClass* indexClass);

    NodeClass* get_IndexClass() const noexcept { return m_indexClass; }
    bool get_Reordered() const noexcept { return m_reordered != 0; }
    void set_Reordered(bool reordered) noexcept { m_reordered = reordered ? 1 : 0; }
    // The index class's name.
    RefPtr<String> ToString() const override;
    RefPtr<Index> Copy() const;

    // Position of the node; -1 when absent. The node's cached position is tried first.
    int PositionOf(const Node* node) const;
    // Keeps the cached positions current from `from` on.
    void Renumber(int from) const;

protected:
    ~Index() override = default;

private:
    NodeClass* m_indexClass;  // not counted
    uint8_t m_reordered = 0;
};

class NodeCollection : public Object {
    ENGINE_OBJECT(NodeCollection)

public:
    explicit NodeCollection(NodeBase* owner);

    // Work counter of the look-ups (name-table probes and position steps), for tests of cost.
    static uint64_t s_work;

    void SyncWithClass();
    int GetSlot(const NodeClass* nodeClass) const;
    bool Add(Node* node);
    void Remove(Node* node);
    void Rename(Node* node, const String* oldName, const String* newName);
    void RenameByNameText(Node* node, const String* oldName, const String* newName);
    bool HasNameCollision(const Node* node, uint32_t version) const;
    Node* FindChild(const NodeClass* nodeClass, const String* name) const;
    Node* GetAt(const NodeClass* nodeClass, int position) const;
    RefPtr<ArrayList> FindChildren(const String* name, const NodeClass* filter,
                                   bool includeDerived, bool exactName, bool current) const;
    bool Contains(const Node* node, uint32_t version) const;
    // State 1: the accepted children; else the current ones.
    RefPtr<ArrayList> GetChildren(int state) const;
    // The current children, in the order GetChildren(0) gives them, appended to `out`: no
    // counted list for a walk that only reads them.
    void AppendChildren(std::vector<Node*>* out) const;
    Index* GetIndex(const NodeClass* nodeClass) const;
    RefPtr<ArrayList> GetChildrenOfClass(const NodeClass* nodeClass) const;
    int GetChildCount(const NodeClass* nodeClass) const;
    int IndexOf(const Node* node) const;
    void AcceptChanges();
    void RejectChanges();
    void RefreshModified();
    void CheckOrder();
    void Move(Index* index, int from, int to);
    void MoveTo(Node* node, int position);

    // The node the path names below the owner; none with InvalidPath or AmbiguousPath. Strict:
    // parts without a class only match singular classes, names must match exactly and indexed
    // children are not matched by their "Name" text; otherwise names must match exactly unless
    // `looseNames`. Given `namesNothing`, a path that names nothing sets it instead of building
    // InvalidPath(path) in the cell: the caller builds that error only if it is ever read.
    RefPtr<Node> FindByPath(const String* path, const NodeClass* classFilter, bool includeDerived,
                            ConditionParser* condition, bool strict, bool looseNames,
                            RefPtr<Error>* error, bool* namesNothing = nullptr) const;
    // The item at the position of every current Index, in slot order.
    RefPtr<ArrayList> GetPositionCandidates(int position) const;
    // The children registered under the name (any letter case): the one child, the table's
    // list of them (ArrayList), or null when none.
    Object* GetNamed(const String* name) const;

    // Comment groups. For a node of the class "CommentGroup" each works on the block of its
    // members (in their collection); for any other node on the node alone, keeping group
    // members inside their group.
    bool CanMoveUp(Node* node);
    bool CanMoveDown(Node* node);
    void MoveUp(Node* node);
    void MoveDown(Node* node);
    void MoveFirst(Node* node);
    void MoveLast(Node* node);
    void MoveToInGroup(Node* node, int position);
    void MoveBlockTo(Node* group, int position);
    // The member's Index and the run of adjacent items around it in the group.
    bool GetBlock(const Object* group, Node* member, Index** index, int* first, int* last) const;
    // A member of the group node and its collection, found through the group's referrers.
    static bool FindGroupMembers(const Node* group, Node** member, NodeCollection** collection);

    NodeBase* get_Owner() const noexcept { return m_owner; }
    int32_t get_Count() const noexcept { return m_count; }
    bool get_Modified() const noexcept { return m_modified != 0; }
    void set_Modified(bool modified) noexcept { m_modified = modified ? 1 : 0; }
    bool get_CheckPending() const noexcept { return m_checkPending != 0; }
    void set_CheckPending(bool pending) noexcept { m_checkPending = pending ? 1 : 0; }
    Error* get_Errors() const noexcept { return m_errors; }
    void set_Errors(Error* error);
    int32_t GetCounter(int definition) const noexcept;
    void AdjustCounter(int definition, int32_t delta) noexcept;

protected:
    ~NodeCollection() override;

private:
    // The name a node is registered under (null: not registered).
    RefPtr<String> KeyOf(const Node* node, uint32_t version) const;
    NodeClass* OwnerClass() const;

    NodeBase* m_owner;  // not counted
    RefPtr<NodeHashtable> m_names;
    RefPtr<NodeHashtable> m_acceptedNames;
    RefPtr<ArrayList> m_acceptedSlots;
    RefPtr<ArrayList> m_slots;
    int32_t m_acceptedCount = 0;
    int32_t m_count = 0;
    // The owner's node-level error (the structure check's).
    RefPtr<Error> m_errors;
    uint8_t m_modified = 1;
    uint8_t m_checkPending = 1;
    int32_t* m_definitionCounters = nullptr;
    int32_t m_counterCount = 0;
};
