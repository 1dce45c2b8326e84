// Change events of a document and of its views: the argument objects that describe one change,
// and the subscriber list that hands them on.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "schemaengine/runtime/Object.h"

class Node;
class String;

class EventArgs : public Object {
    ENGINE_OBJECT(EventArgs)
};

class UnmanagedEventArgs : public EventArgs {
    ENGINE_OBJECT(UnmanagedEventArgs)

public:
    // True in the last event a sender raises before it goes away.
    bool get_Disposing() const noexcept { return m_disposing; }
    void set_Disposing(bool disposing) noexcept { m_disposing = disposing; }

private:
    bool m_disposing = false;
};

// Document change kinds.
inline constexpr int32_t kDocumentChanged = 0;
inline constexpr int32_t kDocumentAttached = 1;
inline constexpr int32_t kDocumentDetached = 2;
inline constexpr int32_t kDocumentDeleted = 3;
inline constexpr int32_t kDocumentUndeleted = 4;
inline constexpr int32_t kDocumentMoved = 7;

class NodeSetChangedEventArgs : public UnmanagedEventArgs {
    ENGINE_OBJECT(NodeSetChangedEventArgs)

public:
    NodeSetChangedEventArgs(int32_t kind, Node* node) noexcept : m_kind(kind), m_node(node) {}
    int32_t get_Kind() const noexcept { return m_kind; }
    Node* get_Node() const noexcept { return m_node; }
    // "Type: {kind name}  Node: {display text}".
    RefPtr<String> ToString() const override;

private:
    int32_t m_kind;
    Node* m_node;  // not counted; none in the final event
};

// View change kinds.
inline constexpr int32_t kViewChanged = 0;
inline constexpr int32_t kViewAdded = 1;
inline constexpr int32_t kViewRemoved = 2;
inline constexpr int32_t kViewMoved = 3;

class NodeViewChangedEventArgs : public UnmanagedEventArgs {
    ENGINE_OBJECT(NodeViewChangedEventArgs)

public:
    NodeViewChangedEventArgs(int32_t kind, Node* node, int32_t oldIndex, int32_t newIndex) noexcept
        : m_kind(kind), m_node(node), m_oldIndex(oldIndex), m_newIndex(newIndex) {}
    int32_t get_Kind() const noexcept { return m_kind; }
    Node* get_Node() const noexcept { return m_node; }
    int32_t get_OldIndex() const noexcept { return m_oldIndex; }
    int32_t get_NewIndex() const noexcept { return m_newIndex; }
    // "Type: {kind name}  Node: {display text}", for a move followed by the two indexes.
    RefPtr<String> ToString() const override;

private:
    int32_t m_kind;
    Node* m_node;  // not counted
    int32_t m_oldIndex;
    int32_t m_newIndex;
};

// One subscriber: a function called with its target, the sender and the arguments.
using ChangeFunction = void (*)(void* target, Object* sender, EventArgs* arguments);

struct ChangeHandler {
    void* target = nullptr;
    ChangeFunction function = nullptr;
    void Invoke(Object* sender, EventArgs* arguments) const {
        if (function != nullptr && target != nullptr) {
            function(target, sender, arguments);
        }
    }
};

// The subscriber list of a sender. Handlers are called over a snapshot of the list taken when
// the event starts; a handler removed meanwhile is skipped, one added meanwhile waits for the
// next event.
class ChangeEvent {
public:
    // Appends the handler unless the list holds it already; answers the handler.
    std::shared_ptr<ChangeHandler> Add(void* target, ChangeFunction function);
    void Remove(const std::shared_ptr<ChangeHandler>& handler);
    int32_t get_Count() const noexcept { return static_cast<int32_t>(m_handlers.size()); }
    void Invoke(Object* sender, EventArgs* arguments);

private:
    std::vector<std::shared_ptr<ChangeHandler>> m_handlers;
};
