/*
 * Keeps one configuration document: a root node with its tree, the schemas it is read against, and
 * the tables that speed up look-ups. A load first gets its schemas, reads the elements with checks
 * switched off, merges the schemas' static nodes and then switches checks on, which resolves
 * references and validates the tree. Inline reference texts become shared objects in a table of
 * their own. Name and unique-value tables answer only inside a look-up scope and have to be told
 * of changes and attachments. Failed look-ups and loads leave their reason in one last-error slot,
 * which later calls overwrite.
 */
#include "schemaengine/nodes/NodeSet.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <typeinfo>

#include "schemaengine/nodes/ChangeEvents.h"

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeBase.h"
#include "schemaengine/nodes/NodeCollection.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/EngineRun.h"
#include "schemaengine/runtime/ErrorCode.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/runtime/HashTable.h"
#include "schemaengine/runtime/NoCase.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/ConditionParser.h"
#include "schemaengine/schema/IndexableHashtable.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/NodeClassPropertyEnum.h"
#include "schemaengine/schema/NodeClassPropertyString.h"
#include "schemaengine/schema/Schema.h"
#include "schemaengine/schema/SchemaCollection.h"

namespace {

// Whether a schema item has an include condition.
bool HasIncludeCondition(const Object* item) noexcept {
    // The const is cast away only for the Cast calls; the item is just read. An object of none of
    // the four types has no condition.
    Object* object = const_cast<Object*>(item);
    if (const NodeClassPropertyEnum* entry = NodeClassPropertyEnum::Cast(object)) {
        return entry->get_IncludeIf() != nullptr;
    }
    if (const NodeClassProperty* definition = NodeClassProperty::Cast(object)) {
        return definition->get_IncludeIf() != nullptr;
    }
    if (const NodeClass* nodeClass = NodeClass::Cast(object)) {
        return nodeClass->get_IncludeIf() != nullptr;
    }
    if (const NodeClassChild* child = NodeClassChild::Cast(object)) {
        return child->get_IncludeIf() != nullptr;
    }
    return false;
}

}  // namespace

NodeSet::NodeSet() : NodeSet(nullptr) {}

NodeSet::NodeSet(ISchemaCache* cache)
    : m_options(new HashTable(NoCase::get_Default().Get())),
      m_loadMessages(new ErrorCollection()) {
    m_schemas = new SchemaCollection(this, cache);
    if (m_schemas != nullptr) {
        // Removal is locked from the start; LoadSchema lifts the lock for the length of one load.
        m_schemas->set_RemovalLock(true);
    }
    m_root = new RootNode(this);
}

void NodeSet::RaiseChanged(int kind, Node* node) {
    // The event object exists only after somebody asked for it through get_Changed, so a document
    // without listeners makes no argument objects.
    if (m_changed == nullptr) {
        return;
    }
    RefPtr<NodeSetChangedEventArgs> arguments = new NodeSetChangedEventArgs(kind, node);
    if (arguments != nullptr) {
        m_changed->Invoke(this, arguments);
    }
}

ChangeEvent* NodeSet::get_Changed() {
    if (m_changed == nullptr) {
        // Made on the first request. From then on m_changed is set even if nobody subscribes,
        // which is why other methods also test its count.
        m_changed = std::make_unique<ChangeEvent>();
    }
    return m_changed.get();
}

// Searches from the given node, or from the root when start is null. Each way out sets the last
// error: a found node clears it, a miss stores the reason.
RefPtr<Node> NodeSet::ResolvePath(NodeBase* start, const String* path, const NodeClass* classFilter,
                                  bool includeDerived, ConditionParser* condition, bool strict,
                                  bool looseNames) {
    NodeBase* from = start != nullptr ? start : m_root.Get();
    NodeCollection* children = from != nullptr ? from->get_Children() : nullptr;
    if (children == nullptr) {
        m_lastError.SetInvalidPath(path);
        return nullptr;
    }
    RefPtr<Error> error;
    bool namesNothing = false;
    RefPtr<Node> node = children->FindByPath(path, classFilter, includeDerived, condition, strict,
                                             looseNames, &error, &namesNothing);
    // Here only the path is noted; the error object is made when somebody reads it.
    if (namesNothing) {
        m_lastError.SetInvalidPath(path);
    } else {
        m_lastError = node == nullptr ? error : nullptr;
    }
    return node;
}

// Setting an error drops a noted path, so at most one of the two members is set at a time.
NodeSet::LastError& NodeSet::LastError::operator=(Error* error) {
    m_error = error;
    m_invalidPath = nullptr;
    return *this;
}

void NodeSet::LastError::SetInvalidPath(const String* path) {
    // A null m_invalidPath means that nothing is noted, so a null path cannot be put off and its
    // error is made at once.
    if (path == nullptr) {
        *this = ErrorInvalidPath(path).Get();
        return;
    }
    m_error = nullptr;
    m_invalidPath = const_cast<String*>(path);
}

// Turns a noted path into its error on the first read and keeps it, so later reads give the same
// object. The pointer is borrowed: the slot holds the reference until the error is replaced.
Error* NodeSet::LastError::Get() const {
    if (m_invalidPath != nullptr) {
        m_error = ErrorInvalidPath(m_invalidPath);
        m_invalidPath = nullptr;
    }
    return m_error;
}

RefPtr<Node> NodeSet::FindNode(const char* path) {
    return ResolvePath(nullptr, String::New(path), nullptr, true, nullptr, true, false);
}

// Like FindNode but limited to the given class and classes derived from it, and not strict. A null
// class gives null and leaves the last error as it was.
RefPtr<Node> NodeSet::FindNodeFrom(const NodeClass* nodeClass, const char* path) {
    if (nodeClass == nullptr) {
        return nullptr;
    }
    return ResolvePath(nullptr, String::New(path), nodeClass, true, nullptr, false, false);
}

void NodeSet::set_LastError(Error* error) { m_lastError = error; }
void NodeSet::set_HardwareModel(String* model) { m_hardwareModel = model; }

namespace {

// Candidate classes for an inline object, depth first from the referenced class: not virtual,
// with default properties, and taking a list only when a default property holds several values.
void CollectInlineClasses(NodeClass* nodeClass, bool list, std::vector<NodeClass*>* out) {
    if (nodeClass == nullptr) {
        return;
    }
    const ArrayList* defaults = nodeClass->get_DefaultProperties();
    // Indexed classes are left out as well as virtual ones. A class that is passed over here still
    // has its derived classes visited below.
    if (nodeClass->get_Kind() != kClassVirtual && nodeClass->get_Kind() != kClassIndexed &&
        defaults != nullptr && defaults->get_Count() > 0) {
        // Without a list any default property will do; with one, at least one default property
        // must take more than one value.
        bool fits = !list;
        for (int i = 0; !fits && i < defaults->get_Count(); ++i) {
            fits = static_cast<const NodeClassProperty*>(defaults->get_Item(i))->get_MaxOccurs() > 1;
        }
        if (fits) {
            out->push_back(nodeClass);
        }
    }
    const ArrayList* derived = nodeClass->get_Derived();
    // The class itself was added before its derived classes, so ResolveReference tries the more
    // general class first.
    for (int i = 0; derived != nullptr && i < derived->get_Count(); ++i) {
        CollectInlineClasses(static_cast<NodeClass*>(derived->get_Item(i)), list, out);
    }
}

// Splits "{a;b\;c}" into its trimmed values; a text without braces is its only value.
bool SplitInlineValues(const String* text, std::vector<std::string>* values) {
    const std::string whole = text->get_Text();
    // A text that does not start with a brace is kept as it stands, without trimming.
    if (whole.empty() || whole[0] != '{') {
        values->push_back(whole);
        return true;
    }
    // An opening brace needs a closing one at the end; "{" alone and "{a;b" are refused.
    if (whole.size() < 2 || whole.back() != '}') {
        return false;
    }
    const std::string inner = whole.substr(1, whole.size() - 2);
    std::string current;
    auto finish = [&] {
        // A value of blanks only becomes an empty one instead of being dropped, since values are
        // matched to properties by position.
        const size_t first = current.find_first_not_of(" \t\r\n");
        const size_t last = current.find_last_not_of(" \t\r\n");
        values->push_back(first == std::string::npos ? std::string()
                                                     : current.substr(first, last - first + 1));
        current.clear();
    };
    for (size_t i = 0; i < inner.size(); ++i) {
        // Only a backslash right before a semicolon is an escape; other backslashes stay in the
        // value. "{a; b\;c }" gives "a" and "b;c".
        if (inner[i] == '\\' && i + 1 < inner.size() && inner[i + 1] == ';') {
            current += ';';
            ++i;
        } else if (inner[i] == ';') {
            finish();
        } else {
            current += inner[i];
        }
    }
    // The last value has no semicolon behind it and is closed here; "{}" therefore gives one empty
    // value.
    finish();
    return true;
}

// Class and every value apart from the name: objects with equal keys are one inline object.
// An untouched property answers a default of its definition, whose text `defaults` keeps.
RefPtr<String> InlineKey(const Node* node,
                         std::map<std::pair<const Object*, const Object*>, std::string>* defaults) {
    const NodeClass* nodeClass = node->get_NodeClass();
    std::string key = nodeClass->get_Name()->get_Text();
    // The name is left out because ResolveReference makes up a new one for each trial object; with
    // it, no two keys would be equal.
    const NodeClassProperty* dn = nodeClass->get_DNProperty();
    for (int i = 0; i < node->get_PropertyCount(); ++i) {
        NodeClassProperty* definition = nodeClass->GetProperty(i);
        if (definition == dn) {
            continue;
        }
        // The separator is added even for a property without a value, so the same text in two
        // different properties gives two different keys.
        key += '\x1f';
        RefPtr<Object> value = node->GetPropertyValueAtIndex(i, kSelectedInstance, 0);
        if (value == nullptr || value.Get() == DBNull::Value) {
            continue;
        }
        std::string* known = nullptr;
        if (node->IsPropertyUntouched(i)) {
            // The text of a default is kept under the pair of definition and value object, so it
            // is made once and then appended from the table.
            auto [entry, added] = defaults->try_emplace(std::make_pair(definition, value.Get()));
            known = &entry->second;
            if (!added) {
                key += *known;
                continue;
            }
        }
        RefPtr<String> text = definition->ValueToString(value);
        const char* bytes = text != nullptr ? text->get_Text() : "";
        if (known != nullptr) {
            *known = bytes;
        }
        key += bytes;
    }
    return String::New(key.c_str());
}

// The request an inline answer is kept under: both classes and the text as written.
std::string InlineRequest(const NodeClass* referenced, const NodeClass* owner, const String* text) {
    // The bytes of the two pointers serve only as a key within this process. Their length is
    // fixed, so the text behind them cannot run into them.
    std::string request(reinterpret_cast<const char*>(&referenced), sizeof referenced);
    request.append(reinterpret_cast<const char*>(&owner), sizeof owner);
    request.append(text->get_Text(), static_cast<size_t>(text->get_Length()));
    return request;
}

// Whether a node's attaching and detaching touch no other node: it refers to none.
bool RefersToNothing(const Node* node) {
    // An untouched property holds its default, which names no node.
    for (int i = 0; i < node->get_PropertyCount(); ++i) {
        if (node->IsPropertyUntouched(i)) {
            continue;
        }
        RefPtr<ArrayList> targets = node->GetNodePropertyAt(i)->GetAllReferencedNodes();
        if (targets != nullptr && targets->get_Count() > 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Makes a trial object of each candidate class in turn and answers the first that takes the values
// and has no errors. If an object with the same class and values is already in the table, that one
// is answered and the trial is detached. A null text gives null without an error.
RefPtr<Node> NodeSet::ResolveReference(NodeClass* referenced, const NodeClass* owner,
                                       const String* text) {
    if (text == nullptr) {
        return nullptr;
    }
    // A literal that an earlier request of the same kind answered gets the same object: the
    // trial object below would take the same values, pass the same checks and find it under
    // the same key. With subscribers the trial's attach and detach are seen, so they stay.
    const bool answersKept = m_changed == nullptr || m_changed->get_Count() == 0;
    std::string request;
    if (answersKept) {
        request = InlineRequest(referenced, owner, text);
        const auto kept = m_inlineAnswers.find(request);
        // A kept answer counts only while its node still belongs to this document and is still the
        // object stored under its key; after a removal a new trial is made.
        if (kept != m_inlineAnswers.end() && kept->second.node->get_Document() == this &&
            m_referenceObjects != nullptr &&
            m_referenceObjects->Get(kept->second.key) == kept->second.node.Get()) {
            return kept->second.node;
        }
    }
    bool sideEffects = false;
    // Adds the failure to the last error if there is a different one, else becomes the last error
    // itself. Either way the request has left a trace, so its answer is not kept.
    auto record = [&](RefPtr<Error> failure) {
        sideEffects = true;
        if (Error* last = m_lastError.Get(); last != nullptr && last != failure) {
            last->AddInnerError(failure);
        } else {
            m_lastError = failure;
        }
    };
    // Kept only when the first trial object answered, set nothing else and touched no other
    // node; a failure stays uncached, so its report is made again.
    auto keep = [&](Node* node, String* key) {
        if (!answersKept || sideEffects || !RefersToNothing(node)) {
            return;
        }
        try {
            m_inlineAnswers[request] = InlineAnswer{node, key};
        } catch (const std::bad_alloc&) {
            // Only an answer is lost: the next request makes its trial object again.
        }
    };
    std::vector<NodeClass*> candidates;
    // A comma marks the text as a list, so "1,2" is offered only to classes with a default
    // property that takes several values.
    CollectInlineClasses(referenced, text->IndexOf(',') >= 0, &candidates);
    if (candidates.empty()) {
        m_lastError = ErrorInvalidValueRef(text);
        return nullptr;
    }
    std::vector<std::string> values;
    if (!SplitInlineValues(text, &values)) {
        record(ErrorInvalidValueRef(text));
        return nullptr;
    }
    if (m_referenceObjects == nullptr) {
        m_referenceObjects = new HashTable();
    }
    // What the first candidate class that took no object found wrong: the error the request
    // answers when no class takes it.
    RefPtr<Error> firstFailure;
    for (NodeClass* nodeClass : candidates) {
        // The class that holds the reference is no candidate for its own inline value; classes
        // derived from it are still tried.
        if (nodeClass == owner) {
            continue;
        }
        RefPtr<Node> node;
        if (nodeClass->get_Kind() == kClassNamed) {
            char text[32] = "AddedByRef";
            // The digits go behind the 10 letters of the prefix: with 4 objects stored so far the
            // name is "AddedByRef5". The 22 characters left in the buffer hold any 32-bit number.
            char* const end =
                std::to_chars(text + 10, text + sizeof text, m_referenceObjectCount + 1).ptr;
            RefPtr<String> name = String::New(text, 0, static_cast<int>(end - text));
            node = Node::CreateWithName(name, nodeClass);
        } else {
            node = Node::Create(nodeClass);
        }
        if (node == nullptr) {
            record(ErrorInvalidValueRef(text));
            return nullptr;
        }
        // The inline mark matters to ListNode, which keeps such nodes out of the tables by name.
        // The reading mark covers only the setting of the values and is taken off before the
        // attach.
        node->SetFlag(kNodeInlineNamed, true);
        node->SetFlag(kNodeReadOnly, true);
        node->SetFlag(kNodeReading, true);
        const ArrayList* defaults = nodeClass->get_DefaultProperties();
        bool set = true;
        // Values go to the default properties by position. For "{a}" and two default properties
        // the second gets an empty text; values beyond the last default property are not looked
        // at.
        for (int k = 0; set && k < defaults->get_Count(); ++k) {
            const auto* definition = static_cast<const NodeClassProperty*>(defaults->get_Item(k));
            NodeProperty* property = node->GetNodeProperty(definition->get_Name());
            if (property == nullptr) {
                record(ErrorInvalidValueRef(text));
                set = false;
                break;
            }
            RefPtr<String> value = String::New(k < static_cast<int>(values.size())
                                                   ? values[static_cast<size_t>(k)].c_str()
                                                   : "");
            // The error is nested from the whole text over the property to the cause. It is the
            // last error for now, but the first failure is what counts if no class fits.
            if (!property->SetValue(value)) {
                RefPtr<Error> failure = ErrorInvalidValueRef(text);
                failure->AddInnerError(
                    Error::AddInner(ErrorInProperty(property).Get(), property->get_Error()).Get());
                m_lastError = failure;
                if (firstFailure == nullptr) {
                    firstFailure = failure;
                }
                sideEffects = true;
                set = false;
            }
        }
        // A refused value rules out only this class. The trial was not attached yet, so there is
        // nothing to detach.
        if (!set) {
            continue;
        }
        node->SetFlag(kNodeReading, false);
        // Attaching and checking may resolve further inline texts. If the count has moved by the
        // time it is compared, the answer depends on more than this text and is not kept.
        const int32_t madeBefore = m_referenceObjectCount;
        node->Attach(this);
        node->EndEdit();
        // The object has to be attached and its edit closed before it is asked for errors; a trial
        // that has some is detached again and the next class is tried.
        if (node->HasErrors(true, false, false)) {
            // The trial's own errors name the part that is wrong (an unknown interface), not
            // what a look-up of another part left behind (an address that became an object).
            if (firstFailure == nullptr) {
                firstFailure = ErrorInvalidValueRef(text);
                RefPtr<ErrorCollection> causes = node->GetErrorList(false, false);
                for (int i = 0; causes != nullptr && i < causes->get_Count(); ++i) {
                    firstFailure->AddInnerError(causes->get_Item(i));
                }
            }
            node->Detach();
            sideEffects = true;
            continue;
        }
        node->AcceptChanges();
        sideEffects = sideEffects || m_referenceObjectCount != madeBefore;
        RefPtr<String> key = InlineKey(node, &m_inlineDefaultTexts);
        // An equal object exists, so the trial goes and the stored one is shared. The count stays
        // as it is, so the made-up number is used again for the next trial.
        if (Object* stored = m_referenceObjects->Get(key)) {
            node->Detach();
            RefPtr<Node> found(static_cast<Node*>(stored));
            keep(found, key);
            return found;
        }
        m_referenceObjects->Set(key, node);
        ++m_referenceObjectCount;
        keep(node, key);
        return node;
    }
    // Replaces what later candidates left in the last error. If the only candidate was the owner,
    // there is no failure to report and the last error stays as it was.
    if (firstFailure != nullptr) {
        m_lastError = firstFailure;
    }
    return nullptr;
}

void NodeSet::RemoveReferenceObject(Node* node) {
    if (node == nullptr) {
        return;
    }
    // The table may hold the last other reference, so the node is kept alive here until Detach
    // below has run.
    RefPtr<Node> keep = node;
    // While the document goes, nothing can ask the table any more (no subscriber is told of
    // the leaving): it goes whole with the document, and the key needs no reckoning.
    if (m_referenceObjects != nullptr && !m_releasingUnseen) {
        RefPtr<String> key = InlineKey(node, &m_inlineDefaultTexts);
        if (m_referenceObjects->Get(key) == node) {
            m_referenceObjects->Remove(key);
        } else {
            // The values no longer give the key it was stored under: find it by the object.
            for (int i = 0; i < m_referenceObjects->get_Count(); ++i) {
                if (m_referenceObjects->GetByIndex(i) == node) {
                    m_referenceObjects->RemoveAt(i);
                    break;
                }
            }
        }
    }
    node->Detach();
}

// A use count of 1 means that the caller's pointer is the only holder, so letting go of it
// destroys the document. The flag tells the destructor that no one else can reach the document.
void NodeSet::ReleaseUnheld(RefPtr<NodeSet>* document) {
    if (NodeSet* set = document->Get(); set != nullptr && set->get_UseCount() == 1) {
        set->m_releasingUnheld = true;
    }
    *document = nullptr;
}

NodeSet::~NodeSet() {
    if (m_changed != nullptr) {
        RefPtr<NodeSetChangedEventArgs> final = new NodeSetChangedEventArgs(kDocumentChanged, nullptr);
        if (final != nullptr) {
            // Listeners are told while the tree is still whole and before the checks go off.
            final->set_Disposing(true);
            m_changed->Invoke(this, final);
        }
    }
    // Validation off, then the top-level nodes leave: their references turn back into texts,
    // so nodes that reference each other let go. The last leaves first: a child taken from
    // the front would renumber every sibling behind it, which costs a square of the count.
    m_releasingUnseen = m_changed == nullptr || m_changed->get_Count() == 0;
    m_checksEnabled = false;
    m_dependentChecksEnabled = false;
    m_structureChecksEnabled = false;
    // The short way needs both: no other holder of the document and no subscriber. Otherwise the
    // nodes are removed one by one below.
    if (m_releasingUnheld && m_releasingUnseen) {
        // Nobody can look at a node any more: each drops its links, and the tree and the
        // inline objects' table free them with the document's members.
        std::vector<Node*> pending;
        auto addChildren = [&pending](const NodeBase* owner) {
            RefPtr<ArrayList> children = owner->GetChildren(2);
            for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
                pending.push_back(static_cast<Node*>(children->get_Item(i)));
            }
        };
        if (m_root != nullptr) {
            addChildren(m_root);
        }
        for (int i = 0; m_referenceObjects != nullptr && i < m_referenceObjects->get_Count(); ++i) {
            pending.push_back(static_cast<Node*>(m_referenceObjects->GetByIndex(i)));
        }
        // A work list instead of recursion, so a deep tree does not use up the stack.
        while (!pending.empty()) {
            Node* node = pending.back();
            pending.pop_back();
            // The children are collected after the node has dropped its links, so DropLinks has to
            // leave the child collection in place.
            node->DropLinks();
            if (node->get_Children() != nullptr) {
                addChildren(node);
            }
        }
        return;
    }
    if (m_root != nullptr) {
        RefPtr<ArrayList> children = m_root->GetChildren(2);
        for (int i = children != nullptr ? children->get_Count() - 1 : -1; i >= 0; --i) {
            Node* node = static_cast<Node*>(children->get_Item(i));
            // The list is a snapshot: a node may have lost its parent through an earlier removal,
            // and is then left alone.
            if (node->get_Parent() != nullptr) {
                node->set_State(kStateDeleted);
                m_root->RemoveChild(node);
            }
        }
    }
}

// Switching off only clears the three flags. Switching on is the expensive direction: it checks
// the structure, resolves references and validates the trees and the inline objects. Asking for
// the present state does nothing, so an on without an off before it starts no second pass.
void NodeSet::set_ChecksEnabled(bool enabled) {
    if (enabled == m_checksEnabled) {
        return;
    }
    m_checksEnabled = enabled;
    m_dependentChecksEnabled = enabled;
    m_structureChecksEnabled = enabled;
    if (!enabled || m_root == nullptr) {
        return;
    }
    // The references of the trees are resolved before any tree is validated, so a reference to a
    // node further down is not mistaken for a missing one.
    m_root->ValidateStructure(false);
    RefPtr<ArrayList> top = m_root->GetChildren(2);
    for (int i = 0; top != nullptr && i < top->get_Count(); ++i) {
        static_cast<Node*>(top->get_Item(i))->ResolveReferences(true, true);
    }
    // The inline objects the pass above made (or found) are checked like the rest; a snapshot,
    // since resolving may add more.
    std::vector<RefPtr<Node>> inlineObjects;
    for (int i = 0; m_referenceObjects != nullptr && i < m_referenceObjects->get_Count(); ++i) {
        inlineObjects.emplace_back(static_cast<Node*>(m_referenceObjects->GetByIndex(i)));
    }
    for (const RefPtr<Node>& node : inlineObjects) {
        node->ResolveReferences(true, true);
    }
    // The look-up tables are held for the validation, so many nodes can share them. Each enter
    // needs its leave.
    EnterLookupScope();
    for (int i = 0; top != nullptr && i < top->get_Count(); ++i) {
        static_cast<Node*>(top->get_Item(i))->ValidateTree();
    }
    for (const RefPtr<Node>& node : inlineObjects) {
        node->ValidateTree();
    }
    LeaveLookupScope();
}

void NodeSet::NoteUniqueChange(const Node* node, bool withSubtree) noexcept {
    // A node's name does not depend on its state: only the node itself is listed again.
    NoteNameChange(node, false);
    // A detached node is in no unique table, so its edits cannot make one wrong.
    if (m_uniqueIndex.empty() || node == nullptr || node->get_State() == kStateDetached) {
        return;
    }
    // A node whose attach is still running is left out here, because EndUniqueAttach enters it or
    // drops the tables when the attach ends.
    for (const Node* attaching : m_attaching) {
        if (attaching == node) {
            return;
        }
    }
    // With a whole subtree affected, nodes of many classes may change, so the tables are dropped
    // and built anew on demand.
    if (withSubtree) {
        m_uniqueIndex.clear();
        return;
    }
    // A table holds only nodes of its definition's class: an edit of an interface keeps the
    // address objects' table, so adding objects while interfaces are updated stays linear.
    std::erase_if(m_uniqueIndex, [node](const auto& entry) {
        const NodeClass* owner = entry.first.first->get_Owner();
        return owner == nullptr || owner->IsBaseOf(node->get_NodeClass());
    });
}

// Closes the attach of a node: takes it off the stack of running attaches, then brings the name
// and unique tables up to date. It has to run for a failed attach too, or the node would stay on
// the stack and its changes be ignored.
void NodeSet::EndUniqueAttach(Node* node, bool attached) {
    if (!m_attaching.empty() && m_attaching.back() == node) {
        m_attaching.pop_back();
    }
    if (!m_nameTables.empty()) {
        // After a failed attach the tables might still point to nodes that did not stay in the
        // tree, so they go as a whole.
        if (!attached) {
            m_nameTables.clear();
        } else {
            // The children came in with the node, so each member of the subtree is noted. Listing
            // waits until the next GetNameCandidates.
            std::vector<Node*> subtree{node};
            while (!subtree.empty()) {
                Node* member = subtree.back();
                subtree.pop_back();
                NoteNameChange(member, true);
                NodeCollection* children = member->get_Children();
                RefPtr<ArrayList> list = children != nullptr ? children->GetChildren(2) : nullptr;
                for (int i = 0; list != nullptr && i < list->get_Count(); ++i) {
                    subtree.push_back(static_cast<Node*>(list->get_Item(i)));
                }
            }
        }
    }
    if (m_uniqueIndex.empty()) {
        return;
    }
    if (!attached) {
        m_uniqueIndex.clear();
        return;
    }
    // A table belongs to a definition and a start node. Only tables whose start is an ancestor of
    // the new node take it in: one started at the root does, one started at a sibling does not.
    for (auto& [key, buckets] : m_uniqueIndex) {
        bool below = false;
        for (const NodeBase* up = node->get_Parent(); up != nullptr && !below; up = up->get_Parent()) {
            below = up == key.second;
        }
        if (below) {
            key.first->AddToUniqueIndex(&buckets, node);
        }
    }
}

namespace {

// Whether every text a node of the class answers as its name comes from its name property's
// committed or edited value or from the name it cached, so that edits of the node itself are
// the only changes of its name: a named class whose name is a plain string of one instance.
bool NamesFollowOwnEdits(const NodeClass* nodeClass) {
    // The exact type is asked for, not a derived one, since a derived property class could form
    // its name in another way. A null class has no name property and gives false.
    const NodeClassProperty* dn = nodeClass != nullptr ? nodeClass->get_DNProperty() : nullptr;
    return dn != nullptr && nodeClass->get_Kind() == kClassNamed &&
           typeid(*dn) == typeid(NodeClassPropertyString) && dn->get_Instances() == 1 &&
           dn->get_MaxOccurs() <= 1 && !dn->get_Dynamic() && dn->GetDefaultDisabled() == nullptr;
}

}  // namespace

// Tables are per exact class. They are held by pointer, so a returned table stays where it is when
// the vector grows.
NodeSet::NameTable* NodeSet::FindNameTable(const NodeClass* nodeClass) noexcept {
    for (const std::unique_ptr<NameTable>& table : m_nameTables) {
        if (table->nodeClass == nodeClass) {
            return table.get();
        }
    }
    return nullptr;
}

// Only queues the node; GetNameCandidates does the listing later. Without a table for the class
// nothing is noted, because a later table is built from the tree itself.
void NodeSet::NoteNameChange(const Node* node, bool joins) {
    if (m_nameTables.empty() || node == nullptr) {
        return;
    }
    if (NameTable* table = FindNameTable(node->get_NodeClass())) {
        (joins ? table->joined : table->changed).push_back(const_cast<Node*>(node));
    }
}

// Enters a node under the names it can answer. Old entries are not taken out when a name changes,
// so a bucket may hold nodes that no longer have that name, and the caller has to compare.
void NodeSet::ListNode(NameTable* table, Node* node) {
    // Inline objects are kept in a separate list that is added to each answer, so they are not
    // listed by name at all.
    if (node->HasFlag(kNodeInlineNamed)) {
        if (std::find(table->inlineNamed.begin(), table->inlineNamed.end(), node) ==
            table->inlineNamed.end()) {
            table->inlineNamed.push_back(node);
        }
        return;
    }
    std::vector<std::string>& listed = table->listedUnder[node];
    // Remembers under which texts the node already stands, so listing it again after an edit adds
    // only new names and no duplicates.
    auto list = [&](const String* text) {
        if (text == nullptr) {
            return;
        }
        std::string key(text->get_Text(), static_cast<size_t>(text->get_Length()));
        if (std::find(listed.begin(), listed.end(), key) == listed.end()) {
            table->byName[key].push_back(node);
            listed.push_back(std::move(key));
        }
    };
    list(node->get_CachedName());
    if (const NodeProperty* dn = node->GetDNNodeProperty()) {
        // Both versions of the name property are listed, so the node is found whichever of the two
        // names is asked for.
        for (const uint32_t version : {2u, 4u}) {
            RefPtr<Object> value = dn->GetValueAtVersion(kSelectedInstance, version);
            list(node->DNValueToText(value).Get());
        }
    }
    list(node->GetName(node->HasFlag(kNodeEditing) ? 4 : 2).Get());
}

// False means that the tables cannot answer and the caller has to search in another way; true with
// an empty list means that no listed node has the name. It answers only inside a look-up scope and
// for classes whose names change by their own edits alone.
bool NodeSet::GetNameCandidates(const NodeClass* nodeClass, const String* name,
                                std::vector<Node*>* candidates) {
    candidates->clear();
    if (m_uniqueIndexScope == 0 || m_root == nullptr || name == nullptr ||
        !NamesFollowOwnEdits(nodeClass)) {
        return false;
    }
    NameTable* table = FindNameTable(nodeClass);
    // The first request for a class walks the whole tree once; later ones only work off the queued
    // nodes.
    if (table == nullptr) {
        m_nameTables.push_back(std::make_unique<NameTable>());
        table = m_nameTables.back().get();
        table->nodeClass = nodeClass;
        std::vector<Node*> walk;
        NodeCollection* top = m_root->get_Children();
        RefPtr<ArrayList> list = top != nullptr ? top->GetChildren(2) : nullptr;
        // Pushed last to first, so the first child is taken off the stack first: with children A
        // and B, A and all below it come before B.
        for (int i = list != nullptr ? list->get_Count() - 1 : -1; i >= 0; --i) {
            walk.push_back(static_cast<Node*>(list->get_Item(i)));
        }
        while (!walk.empty()) {
            Node* node = walk.back();
            walk.pop_back();
            // The class has to match exactly; nodes of derived classes belong to tables of their
            // own.
            if (node->get_NodeClass() == nodeClass) {
                ListNode(table, node);
            }
            NodeCollection* children = node->get_Children();
            RefPtr<ArrayList> below = children != nullptr ? children->GetChildren(2) : nullptr;
            for (int i = below != nullptr ? below->get_Count() - 1 : -1; i >= 0; --i) {
                walk.push_back(static_cast<Node*>(below->get_Item(i)));
            }
        }
    }
    // A member leaves only by a removal, which drops the table, so members are never freed
    // while listed; a changed node that is no member is not even looked at.
    for (Node* node : table->joined) {
        ListNode(table, node);
    }
    table->joined.clear();
    // Joined nodes were listed just before, so a node that joined and then changed already counts
    // as a member here.
    for (Node* node : table->changed) {
        if (table->listedUnder.count(node) != 0) {
            ListNode(table, node);
        }
    }
    table->changed.clear();
    auto bucket = table->byName.find(std::string(name->get_Text(), static_cast<size_t>(name->get_Length())));
    if (bucket != table->byName.end()) {
        *candidates = bucket->second;
    }
    candidates->insert(candidates->end(), table->inlineNamed.begin(), table->inlineNamed.end());
    return true;
}

// Gives the table of one definition below one start node, or null outside a look-up scope. When
// fresh comes back true the table is new and empty, and the caller has to fill it.
NodeSet::UniqueBuckets* NodeSet::GetUniqueIndex(const NodeClassProperty* definition,
                                                const NodeBase* start, bool* fresh) {
    *fresh = false;
    if (m_uniqueIndexScope == 0) {
        return nullptr;
    }
    auto [entry, inserted] = m_uniqueIndex.try_emplace({definition, start});
    *fresh = inserted;
    return &entry->second;
}

// The dependent flag is set first, so it already holds during the pass that the structure setter
// may start.
void NodeSet::set_DependentChecksEnabled(bool enabled) {
    m_dependentChecksEnabled = enabled;
    set_StructureChecksEnabled(enabled);
}

void NodeSet::set_StructureChecksEnabled(bool enabled) {
    const bool was = m_structureChecksEnabled;
    m_structureChecksEnabled = enabled;
    // Only the change from off to on starts a pass; setting it on twice does the work once.
    if (!enabled || was || m_root == nullptr) {
        return;
    }
    m_root->ValidateStructure(false);
    RefPtr<ArrayList> top = m_root->GetChildren(2);
    for (int i = 0; top != nullptr && i < top->get_Count(); ++i) {
        static_cast<Node*>(top->get_Item(i))->ResolveReferences(false, true);
    }
}

// The removal lock is lifted only around the load itself. A success clears the last error, a
// failure copies the collection's own.
RefPtr<Schema> NodeSet::LoadSchema(const String* name, const String* version) {
    m_schemas->set_RemovalLock(false);
    RefPtr<Schema> schema = m_schemas->LoadSchema(name, version);
    m_schemas->set_RemovalLock(true);
    m_lastError = schema == nullptr ? m_schemas->get_LastError() : nullptr;
    return schema;
}

NodeClass* NodeSet::FindNodeClassByName(const String* name) const {
    return m_schemas != nullptr ? m_schemas->FindNodeClass(name, this, false) : nullptr;
}

// Holds a look-up scope open for the whole load, so the tables last from element to element. They
// are invalidated once the scope is closed, on success and failure alike.
bool NodeSet::LoadXml(NodeParser* parser) {
    ++m_uniqueIndexScope;
    const bool loaded = LoadXmlInScope(parser);
    --m_uniqueIndexScope;
    InvalidateUniqueIndex();
    return loaded;
}

// Does the load in a fixed order: main schema, top element, included schemas, the elements, the
// schemas' static data, then checks and acceptance. False ends the load.
bool NodeSet::LoadXmlInScope(NodeParser* parser) {
    if (parser == nullptr) {
        return false;
    }
    // Taken before anything is read: only a load into an empty document accepts its changes at the
    // end, while a load into a filled one leaves them open.
    const bool fresh = m_root->GetChildCount() == 0;
    m_loadMessages->Clear();
    m_lastError = nullptr;
    if (Error* pending = parser->GetPendingError()) {
        m_lastError = pending;
        return false;
    }
    RefPtr<String> top = parser->get_ElementName();
    // A "configData" element names no schema. Any other top element is itself the schema's name,
    // with "1.00.00" as the version if the attribute is missing.
    if (String::Compare(top, "configData", false) != 0) {
        parser->LoadAttributes();
        RefPtr<String> version = parser->GetAttribute(String::FromLiteral("SchemaVersion"), false,
                                                      String::FromLiteral("1.00.00"), nullptr);
        // The main schema stays from the first load; a later text does not replace it.
        if (m_mainSchema == nullptr) {
            m_mainSchema = LoadSchema(top, version);
            if (m_mainSchema == nullptr) {
                return false;
            }
        }
    }
    // The top element is merged into an existing node and read without its children, because the
    // includes among them have to be handled before any class can be looked up.
    if (m_mainSchema != nullptr && m_mainSchema->get_TopLevelClass() != nullptr) {
        RefPtr<Error> error;
        RefPtr<Node> device = Node::ReadXml(m_root, m_mainSchema->get_TopLevelClass(), parser,
                                            true, false, false, m_loadMessages, &error);
        if (device == nullptr) {
            m_lastError = error;
            return false;
        }
    }
    int32_t id = parser->FirstChild(0);
    // Includes count only at the front: the first element with another name ends this loop and is
    // the first one read as a node.
    while (id != 0 && String::Compare(parser->get_ElementName(), "include", false) == 0) {
        parser->LoadAttributes();
        RefPtr<String> name = parser->GetAttribute(String::FromLiteral("schema"), true, nullptr, nullptr);
        RefPtr<String> version =
            parser->GetAttribute(String::FromLiteral("version"), true, nullptr, nullptr);
        // An include with wrong attributes is a message and the load goes on; a schema that cannot
        // be loaded ends it.
        if (!parser->CheckUnreadAttributes()) {
            m_loadMessages->Add(parser->GetPendingError());
            parser->ClearError();
        } else if (LoadSchema(name, version) == nullptr) {
            return false;
        }
        id = parser->NextSibling(id);
    }
    if (m_schemas->get_Count() <= 0) {
        m_lastError = ErrorCustom(String::FromLiteral("No schema was loaded"));
        return false;
    }
    // Checks stay off while elements are read, since a reference may name an element further down.
    // The exits from here on switch them on again.
    set_ChecksEnabled(false);
    // The present setting is saved so that each exit can put it back.
    const bool vetoes = m_helperVetoesEnabled;
    m_helperVetoesEnabled = false;
    bool readAny = false;
    for (; id != 0 && !Engine_StopRequested(); id = parser->NextSibling(id)) {
        RefPtr<Error> error;
        // Read without merging: a second element of the same class and name is refused and goes to
        // the messages instead of overwriting the first.
        RefPtr<Node> node = Node::ReadElement(m_root, parser, m_loadMessages, false, false, true, &error);
        if (node != nullptr) {
            readAny = true;
            continue;
        }
        if (!parser->ClearError()) {
            m_helperVetoesEnabled = vetoes;
            set_ChecksEnabled(true);
            m_lastError = error;
            return false;
        }
        if (error != nullptr) {
            m_loadMessages->Add(error);
        }
        // With a limit of 10 the load ends at 11 messages. The test is reached only after a failed
        // element, but messages about attributes count too.
        if (m_loadMessages->get_Count() > m_warningLimit) {
            m_helperVetoesEnabled = vetoes;
            set_ChecksEnabled(true);
            m_lastError = ErrorCustom(String::FromLiteral("Warning limit exceeded, aborting..."));
            return false;
        }
    }
    m_helperVetoesEnabled = vetoes;
    // Static data comes after the text's own nodes, so MergeStaticNodes finds those and leaves
    // most of their values alone, and before the checks, so references to static nodes can be
    // resolved.
    if (!ApplySchemaData(m_root)) {
        set_ChecksEnabled(true);
        return false;
    }
    set_ChecksEnabled(true);
    // A parser error that ended the loop early shows only here, after the checks are on again.
    if (Error* pending = parser->GetPendingError()) {
        m_lastError = pending;
        return false;
    }
    // If errors stand in the way, the nodes that carry them are disabled and the changes accepted
    // once more.
    if (fresh && !AcceptChanges()) {
        if (!DisableNodesWithErrors(m_loadMessages)) {
            // Schema functions may have left a failed look-up behind.
            m_lastError = nullptr;
            return false;
        }
        AcceptChanges();
        // Objects the text itself holds count even when the static data carries them too
        // (the settings objects): a document of refused settings is not an empty one.
        bool anyObject = readAny;
        RefPtr<ArrayList> children = m_root->GetChildren(2);
        for (int i = 0; children != nullptr && i < children->get_Count() && !anyObject; ++i) {
            anyObject = !static_cast<Node*>(children->get_Item(i))->HasFlag(kNodeStatic);
        }
        // A document with nothing but static nodes, and from whose text nothing was read, counts
        // as a failed parse.
        if (!anyObject) {
            m_lastError = ErrorConfigParseFailed();
            return false;
        }
    }
    // Drops what look-ups during the checks left behind, so a successful load ends without an
    // error.
    m_lastError = nullptr;
    return true;
}

bool NodeSet::ApplySchemaData(NodeBase* parent) {
    RefPtr<ArrayList> list = new ArrayList();
    if (list == nullptr || !m_schemas->ReadAllData(list, this)) {
        m_lastError = m_schemas->get_LastError();
        return false;
    }
    return MergeStaticNodes(parent, list, true);
}

// Brings the listed nodes into the tree. A node the document already has wins, unless it was
// deleted or the incoming one is read-only; then state and values are taken over. Failures become
// load messages, and the answer is true in each case.
bool NodeSet::MergeStaticNodes(NodeBase* parent, ArrayList* list, bool markStatic) {
    const bool checks = m_checksEnabled;
    if (checks) {
        set_ChecksEnabled(false);
    }
    const bool vetoes = m_helperVetoesEnabled;
    m_helperVetoesEnabled = false;
    for (int i = 0; list != nullptr && i < list->get_Count(); ++i) {
        Node* incoming = Node::Cast(list->get_Item(i));
        if (incoming == nullptr) {
            continue;
        }
        const bool readOnly = incoming->HasFlag(kNodeReadOnly) && !incoming->HasFlag(kNodeReading);
        // A counterpart is a child of the same class with the same name.
        Node* existing = parent->FindChild(incoming->get_NodeClass(), incoming->GetName(0));
        bool undeleted = false;
        if (existing != nullptr && existing->get_State() == kStateDeleted) {
            if (!existing->Undelete(false, false)) {
                continue;
            }
            undeleted = true;
        }
        if (existing != nullptr) {
            if (markStatic) {
                existing->SetFlag(kNodeStatic, true);
            }
            // An ordinary static node changes nothing on a live counterpart except the static mark
            // set above.
            if (!undeleted && !readOnly) {
                continue;
            }
            existing->SetFlag(kNodeReadOnly, readOnly);
            if (incoming->HasFlag(kNodeDisabled)) {
                existing->Disable(false, true);
            } else {
                existing->Enable(false, false, true);
            }
            // Equal nodes are not opened for editing, so they show no change.
            if (incoming->CompareTo(existing, 0) != 0) {
                existing->SetFlag(kNodeReading, true);
                existing->BeginEdit();
                for (int p = 0; p < incoming->get_PropertyCount(); ++p) {
                    const NodeProperty* property = incoming->GetNodePropertyAt(p);
                    const NodeClassProperty* definition = property->get_Definition();
                    const uint32_t instances =
                        definition->get_Instances() <= 1 ? 1 : definition->get_Instances();
                    for (uint32_t k = 0; k < instances; ++k) {
                        RefPtr<Object> value = property->GetValueAt(static_cast<int32_t>(k));
                        // Null values are not copied: the existing node keeps its own value for
                        // that instance.
                        if (value != nullptr) {
                            existing->SetPropertyValue(definition->get_Name(), static_cast<int32_t>(k), value);
                        }
                    }
                }
                existing->EndEdit();
            }
            continue;
        }
        if (markStatic) {
            incoming->SetFlag(kNodeStatic, true);
        }
        if (NodeProperty* dn = incoming->GetDNNodeProperty()) {
            dn->SetExcluded(true);
        }
        RefPtr<Error> error;
        // A name that is already taken is passed over in silence; other refusals are reported with
        // the node they belong to.
        if (!parent->AddChild(incoming, &error, true) && error != nullptr &&
            (error->get_Code() == nullptr || error->get_Code()->get_Number() != ErrorNumber::NameCollision)) {
            m_loadMessages->Add(Error::AddInner(ErrorInNode(incoming).Get(), error.Get()));
        }
    }
    if (checks) {
        set_ChecksEnabled(true);
    }
    m_helperVetoesEnabled = vetoes;
    return true;
}

// Refuses while checks are off, because errors are then not up to date, and while the tree has
// any. The flag tells other code that an accept is running.
bool NodeSet::AcceptChanges() {
    if (!m_checksEnabled || m_root->HasErrors(true)) {
        return false;
    }
    m_acceptingChanges = true;
    m_root->AcceptChanges();
    m_acceptingChanges = false;
    return true;
}

// Lets each top-level node disable what has errors, and answers whether any did. Dependent checks
// rest meanwhile, so one disabled node does not start checks of others at each step.
bool NodeSet::DisableNodesWithErrors(ErrorCollection* messages) {
    const bool dependent = m_dependentChecksEnabled;
    if (dependent) {
        m_dependentChecksEnabled = false;
        // Cleared here as well, because the setter below starts its pass only when this flag
        // changes from off to on.
        m_structureChecksEnabled = false;
    }
    bool any = false;
    RefPtr<ArrayList> top = m_root->GetChildren(2);
    for (int i = 0; top != nullptr && i < top->get_Count(); ++i) {
        // The call stands before the "||", so each node is asked even after one has answered true.
        any = static_cast<Node*>(top->get_Item(i))->DisableOnErrors(messages) || any;
    }
    if (dependent) {
        set_DependentChecksEnabled(true);
    }
    return any;
}

// Gives a new collection: first the root's own error, then those of the top-level trees.
RefPtr<ErrorCollection> NodeSet::GetErrors() const {
    RefPtr<ErrorCollection> errors = new ErrorCollection();
    if (Error* own = m_root->GetErrors()) {
        errors->Add(own);
    }
    RefPtr<ArrayList> top = m_root->GetChildren(2);
    for (int i = 0; top != nullptr && i < top->get_Count(); ++i) {
        static_cast<Node*>(top->get_Item(i))->CollectErrors(errors, true, true);
    }
    return errors;
}

bool NodeSet::PathsEqual(const String* first, const String* second) {
    // Two null paths are equal; a null path and a text are not.
    if (first == nullptr || second == nullptr) {
        return first == second;
    }
    // Equal texts name the same path whatever their parts; asked for every reference value
    // the document compares between its versions.
    if (first->Equals(second)) {
        return true;
    }
    // Otherwise part by part, where the texts stand: the names before each part's first '.'
    // must match, and a part of the first text with two dots (a name that holds one) takes
    // the texts as they are, which differ.
    const char* a = first->get_Text();
    const char* const aEnd = a + first->get_Length();
    const char* b = second->get_Text();
    const char* const bEnd = b + second->get_Length();
    // With equally many slashes both texts reach their last part together, so the end test below
    // needs to look only at the first.
    if (std::count(a, aEnd, '/') != std::count(b, bEnd, '/')) {
        return false;
    }
    for (;;) {
        const char* const aPart = std::find(a, aEnd, '/');
        const char* const bPart = std::find(b, bEnd, '/');
        const char* const aDot = std::find(a, aPart, '.');
        if (aDot != aPart && std::find(aDot + 1, aPart, '.') != aPart) {
            return false;
        }
        const char* const bDot = std::find(b, bPart, '.');
        // The text behind the first dot is not compared: "A.x/B.y" equals "A.z/B.y", since "A" and
        // "B" match. Lengths are compared first, so std::equal does not read beyond the second
        // name.
        if (aDot - a != bDot - b || !std::equal(a, aDot, b)) {
            return false;
        }
        if (aPart == aEnd) {
            return true;
        }
        a = aPart + 1;
        b = bPart + 1;
    }
}

void NodeSet::SetOption(const String* text) {
    if (text == nullptr || m_options == nullptr) {
        return;
    }
    RefPtr<String> name = const_cast<String*>(text);
    RefPtr<String> value = String::Empty;
    // Split at the first "=": "a=b=c" sets option "a" to "b=c". A text without "=" is stored under
    // its whole text, so HasOption finds it.
    const int equals = text->IndexOf('=');
    if (equals >= 0) {
        name = text->Substring(0, equals);
        value = text->Substring(equals + 1);
    }
    m_options->Set(name, value);
}

bool NodeSet::HasOption(const String* name) const {
    return m_options != nullptr && m_options->ContainsKey(name);
}

String* NodeSet::GetOption(const String* name) const {
    return m_options != nullptr ? String::Cast(m_options->Get(name)) : nullptr;
}

int32_t NodeSet::GetHelperNumber(const Object* helper, int32_t fallback) const {
    const auto found = m_helperNumbers.find(helper);
    return found != m_helperNumbers.end() ? found->second : fallback;
}

bool NodeSet::IsIncluded(const Object* item) const noexcept {
    // The table first: asking an item for its condition takes several casts, and most items
    // are not in the table.
    if (item == nullptr || m_excludedItems.count(item) == 0) {
        return true;
    }
    // An entry in the table counts only for an item that has an include condition; an item without
    // one is included.
    return !HasIncludeCondition(item);
}

bool NodeSet::IsChildIncluded(const NodeClassChild* child) const noexcept {
    return IsIncluded(child);
}

// Without a document there is nothing to exclude by, so the property counts as included.
bool NodeSet::IsPropertyIncluded(const NodeSet* document, const NodeClassProperty* definition) {
    return document == nullptr || document->IsIncluded(definition);
}

void NodeSet::Exclude(Object* item) {
    if (item != nullptr) {
        m_excludedItems.try_emplace(item, item);
    }
}

// Answers whether the item stays. No condition means yes; a condition that fails enters the item
// in the table of excluded ones. The schema's helper takes part in the evaluation and may be null.
bool NodeSet::EvaluateInclude(Object* item, Object* condition, Schema* schema) {
    auto* parser = static_cast<ConditionParser*>(condition);
    if (parser == nullptr) {
        return true;
    }
    if (parser->Evaluate(this, schema != nullptr ? schema->get_Helper() : nullptr)) {
        return true;
    }
    Exclude(item);
    return false;
}

// Works in two rounds: first classes, properties and enum entries, then the child definitions from
// the context class down. The second round asks whether child classes are included, so it needs
// the results of the first.
void NodeSet::ApplyIncludeConditions(Schema* schema) {
    if (schema == nullptr) {
        return;
    }
    NodeClass* context = schema->get_ContextClass();
    if (context != nullptr) {
        ApplyClassIncludes(context, schema);
    }
    for (int i = 0; i < schema->get_ClassCount(); ++i) {
        ApplyClassIncludes(schema->GetClass(i), schema);
    }
    if (context != nullptr) {
        // The classes entered in one walk: child definitions that form a cycle cannot make it
        // run forever.
        RefPtr<HashTable> visited = new HashTable();
        if (visited != nullptr) {
            ApplyChildIncludes(context, schema, visited);
        }
    }
}

// An excluded class does not end the work: its properties and their enum entries are still
// evaluated.
void NodeSet::ApplyClassIncludes(NodeClass* nodeClass, Schema* schema) {
    EvaluateInclude(nodeClass, nodeClass->get_IncludeIf(), schema);
    for (int p = 0; p < nodeClass->get_PropertyCount(); ++p) {
        NodeClassProperty* definition = nodeClass->GetProperty(p);
        // The declaring schema's helper answers the condition.
        Schema* declaring = definition->get_Owner() != nullptr ? definition->get_Owner()->get_Schema()
                                                               : schema;
        EvaluateInclude(definition, definition->get_IncludeIf(), declaring);
        NodeClassPropertyEnumCollection* enums = definition->get_Enums();
        for (int e = 0; enums != nullptr && e < enums->get_Count(); ++e) {
            NodeClassPropertyEnum* entry = enums->get_Item(e);
            EvaluateInclude(entry, entry->get_IncludeIf(), declaring);
        }
    }
}

void NodeSet::ApplyChildIncludes(NodeClass* nodeClass, Schema* schema, HashTable* visited) {
    if (visited->ContainsKey(nodeClass)) {
        return;
    }
    // Entered before the children are walked, so a cycle back to this class stops at the test
    // above.
    visited->Set(nodeClass, nodeClass);
    IndexableHashtable* children = nodeClass->get_ChildTable();
    for (int i = 0; children != nullptr && i < children->get_Count(); ++i) {
        auto* entry = static_cast<NodeClassChild*>(children->GetByIndex(i));
        NodeClass* child = entry->get_Class();
        const bool childIncluded = child != nullptr && IsIncluded(child);
        // The entry's own condition and its class are separate questions. An entry that fails its
        // condition is excluded, but an included class behind it is still walked, because its own
        // child entries have conditions too.
        if (!EvaluateInclude(entry, entry->get_IncludeIf(), schema)) {
            if (childIncluded) {
                ApplyChildIncludes(child, schema, visited);
            }
        } else if (childIncluded) {
            ApplyChildIncludes(child, schema, visited);
        } else {
            // The entry's condition holds, but its class is missing or excluded, so the entry goes
            // into the table as well.
            Exclude(entry);
        }
    }
}
