/*
 * Describes one change as text and delivers it to subscribers. A sender builds an argument object
 * around a change kind and a node, and ChangeEvent passes it to its handlers in the order they
 * were added. The text methods work without a node, which the final event of a document does not
 * have. The subscriber list may change while an event runs, because a handler can add or remove
 * handlers from inside its own call.
 */
#include "schemaengine/nodes/ChangeEvents.h"

#include <algorithm>
#include <string>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/runtime/String.h"

namespace {

std::string DisplayTextOf(const Node* node) {
    RefPtr<String> text = node != nullptr ? node->GetDisplayText() : nullptr;
    return text != nullptr ? std::string(text->get_Text(), static_cast<size_t>(text->get_Length()))
                           : std::string();
}

const char* DocumentKindName(int32_t kind) {
    switch (kind) {
        case kDocumentChanged:
            return "Changed";
        case kDocumentAttached:
            return "Attached";
        case kDocumentDetached:
            return "Detached";
        case kDocumentDeleted:
            return "Deleted";
        case kDocumentUndeleted:
            return "Undeleted";
        case kDocumentMoved:
            return "Moved";
        default:
            return "Unknown";
    }
}

// Views number their kinds apart from documents: 3 is a move here but a deletion in
// DocumentKindName, so the two tables cannot be merged.
const char* ViewKindName(int32_t kind) {
    switch (kind) {
        case kViewChanged:
            return "Changed";
        case kViewAdded:
            return "Added";
        case kViewRemoved:
            return "Removed";
        case kViewMoved:
            return "Moved";
        default:
            return "Unknown";
    }
}

}  // namespace

RefPtr<String> NodeSetChangedEventArgs::ToString() const {
    const std::string text =
        std::string("Type: ") + DocumentKindName(m_kind) + "  Node: " + DisplayTextOf(m_node);
    return String::New(text.c_str());
}

RefPtr<String> NodeViewChangedEventArgs::ToString() const {
    std::string text = std::string("Type: ") + ViewKindName(m_kind) + "  Node: " + DisplayTextOf(m_node);
    if (m_kind == kViewMoved) {
        text += "  Old index: " + std::to_string(m_oldIndex) + "  New index: " + std::to_string(m_newIndex);
    }
    return String::New(text.c_str());
}

std::shared_ptr<ChangeHandler> ChangeEvent::Add(void* target, ChangeFunction function) {
    for (const auto& handler : m_handlers) {
        // Target and function together identify a subscriber. Adding the same pair twice gives
        // back the first handler, so a single Remove ends the subscription for both callers.
        if (handler->target == target && handler->function == function) {
            return handler;
        }
    }
    auto handler = std::make_shared<ChangeHandler>();
    handler->target = target;
    handler->function = function;
    m_handlers.push_back(handler);
    return handler;
}

void ChangeEvent::Remove(const std::shared_ptr<ChangeHandler>& handler) {
    // Compares the shared pointers, not target and function: the caller has to keep what Add
    // returned. An unknown handler leaves the list as it is.
    m_handlers.erase(std::remove(m_handlers.begin(), m_handlers.end(), handler), m_handlers.end());
}

void ChangeEvent::Invoke(Object* sender, EventArgs* arguments) {
    // Copying the shared pointers keeps each handler object alive and the iteration valid even
    // when a called handler changes m_handlers.
    const std::vector<std::shared_ptr<ChangeHandler>> snapshot = m_handlers;
    for (const auto& handler : snapshot) {
        if (std::find(m_handlers.begin(), m_handlers.end(), handler) != m_handlers.end()) {
            handler->Invoke(sender, arguments);
        }
    }
}
