/*
 * Makes a property's value a link to another Node. While loading, ReadTypeAttributes records
 * class, scope and condition as text, and ResolveAfterLoad later turns them into classes and a
 * parsed condition. At run time ParseValue looks a path up through ResolveReference, and
 * CheckSingleValue then tests the found node's state, class, scope, circularity and condition.
 * With no document, or with checks switched off in it, the value stays plain text, so comparing,
 * printing and copying handle both a String and a Node.
 */
#include "schemaengine/schema/NodeClassPropertyRef.h"

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/StringCheck.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/ConditionParser.h"
#include "schemaengine/schema/ErrorCell.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/Schema.h"

namespace {

// One hook for all definitions, installed through SetResolver; null selects the lookup by path in
// the document.
ReferenceResolver g_resolver = nullptr;

RefPtr<String> Lit(const char* text) { return String::FromLiteral(text); }

// The first class named `name` (case counts) among the classes that contain `nodeClass`, depth
// first through their own containers. `depth` bounds a walk through containers that contain
// each other.
NodeClass* FindContainer(const NodeClass* nodeClass, const String* name, int depth) {
    ArrayList* parents = nodeClass->get_Parents();
    for (int i = 0; parents != nullptr && i < parents->get_Count() && depth < 64; ++i) {
        auto* parent = static_cast<NodeClass*>(parents->get_Item(i));
        if (String::Compare(parent->get_Name(), name, false) == 0) {
            return parent;
        }
        if (NodeClass* found = FindContainer(parent, name, depth + 1)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

NodeClassPropertyRef::NodeClassPropertyRef(NodeClass* owner) : NodeClassProperty(owner) {
    // Set in the constructor, so it also holds for the objects Clone creates.
    m_isReference = true;
}
NodeClassPropertyRef::~NodeClassPropertyRef() = default;

int32_t NodeClassPropertyRef::CompareValue(const Object* a, const Object* b) const {
    if (a == b) {
        return 0;
    }
    RefPtr<String> ta = a != nullptr ? a->ToString() : RefPtr<String>(String::Empty);
    RefPtr<String> tb = b != nullptr ? b->ToString() : RefPtr<String>(String::Empty);
    const bool bothNodes = Node::Cast(const_cast<Object*>(a)) != nullptr &&
                           Node::Cast(const_cast<Object*>(b)) != nullptr;
    // Two nodes are compared by text alone. If either side is not a node, paths that PathsEqual
    // accepts count as equal even when their texts differ; otherwise the case-sensitive text gives
    // the order.
    if (!bothNodes && NodeSet::PathsEqual(ta, tb)) {
        return 0;
    }
    return String::Compare(ta, tb, false);
}

void NodeClassPropertyRef::SetResolver(ReferenceResolver resolver) noexcept {
    g_resolver = resolver;
}

RefPtr<Node> NodeClassPropertyRef::ResolveReference(const String* text, NodeSet* document,
                                                    RefPtr<Error>* error) const {
    if (document == nullptr) {
        return nullptr;
    }
    // An installed resolver replaces the path lookup: when it finds nothing, ResolvePath isn't
    // tried, but the addByRef step below still is.
    if (g_resolver != nullptr) {
        RefPtr<Node> node = g_resolver(this, text, document);
        if (node != nullptr) {
            return node;
        }
    } else {
        // Exact names, from the root, within the target class and the classes derived from it.
        RefPtr<Node> node =
            document->ResolvePath(nullptr, text, m_targetClass, true, nullptr, false, false);
        if (node != nullptr) {
            return node;
        }
    }
    if (get_AddByRef()) {
        // A literal value (an address, a list, a range) becomes an inline object.
        RefPtr<Node> node = document->ResolveReference(m_targetClass, get_Owner(), text);
        if (node != nullptr) {
            return node;
        }
    }
    // The document's last error, if there is one, takes precedence over the general invalid-path
    // error.
    if (document->get_LastError() != nullptr) {
        FailWithError(error, document->get_LastError());
    } else {
        Fail(error, [&] { return ErrorInvalidPath(text); });
    }
    return nullptr;
}

bool NodeClassPropertyRef::ParseValue(const String* text, NodeSet* document, NodeProperty* property,
                                      RefPtr<Object>* out, int32_t instance,
                                      RefPtr<Error>* error) const {
    if (text == nullptr) {
        return false;
    }
    // Without checks nothing is looked up: the text itself becomes the value, and CheckSingleValue
    // lets it pass under the same condition.
    if (document == nullptr || !document->get_ChecksEnabled()) {
        if (out != nullptr) {
            *out = const_cast<String*>(text);
        }
        return true;
    }
    // Collected apart from error, since a failed lookup may still be accepted below and error must
    // then stay untouched.
    RefPtr<Error> cause;
    RefPtr<Node> node = ResolveReference(text, document, &cause);
    if (node != nullptr) {
        if (out != nullptr) {
            *out = RefPtr<Object>(node.Get());
        }
        return true;
    }
    if (property != nullptr && get_Instances() > 1 &&
        (m_referenceFlags & kRefValidateCurInstOnly) != 0 &&
        instance != property->GetHelperInstanceIndex()) {
        // An instance the helper does not select: only the form of the path counts.
        RefPtr<StringCollection> parts = text->Split('/');
        // Each part between slashes may be one identifier or two joined by a dot. For "a.b/c" the
        // parts are "a.b", split at index 1 into "a" and "b", and "c". Passing returns true with
        // out left as it was, as no node was found.
        for (int i = 0; parts != nullptr && i < parts->get_Count(); ++i) {
            String* part = parts->get_Item(i);
            const int dot = part->IndexOf('.');
            const bool good = dot < 0 ? StringCheck::IsIdentifier(part)
                                      : StringCheck::IsIdentifier(part->Substring(0, dot)) &&
                                            StringCheck::IsIdentifier(part->Substring(dot + 1));
            if (!good) {
                return Fail(error, [&] { return ErrorInvalidPath(text); });
            }
        }
        return true;
    }
    return FailWithError(error, cause);
}

bool NodeClassPropertyRef::CheckSingleValue(const Object* value, NodeSet* document,
                                            NodeProperty* property, RefPtr<Error>* error) const {
    // Must match the test in ParseValue: under it a value can be text, which the Node cast below
    // would turn down.
    if (document == nullptr || !document->get_ChecksEnabled()) {
        return true;
    }
    Node* target = Node::Cast(const_cast<Object*>(value));
    if (target == nullptr) {
        return false;
    }
    // Inline objects skip the disabled and deleted tests; their own errors are tested at the end
    // instead.
    const bool inlineTarget = target->HasFlag(kNodeInlineNamed);
    if (!inlineTarget) {
        if (target->HasFlag(kNodeDisabled)) {
            return Fail(error, [&] { return ErrorReferenceTargetDisabled(target); });
        }
        const uint8_t state = target->get_State();
        // Any state but these three counts as deleted.
        if (state != kStateUnchanged && state != kStateAdded && state != kStateModified) {
            return Fail(error, [&] { return ErrorReferenceTargetDeleted(target); });
        }
    }
    // A target whose class derives from m_targetClass is accepted too.
    if (m_targetClass != nullptr && !m_targetClass->IsBaseOf(target->get_NodeClass())) {
        return Fail(error, [&] { return ErrorReferenceTargetBadClass(target); });
    }
    if (m_scopeClass != nullptr && property != nullptr) {
        // The nearest enclosing object of the scope class, from the referring node's parent up.
        const NodeBase* scope = property->get_Owner() != nullptr ? property->get_Owner()->get_Parent()
                                                                 : nullptr;
        while (scope != nullptr && scope->get_NodeClass() != m_scopeClass) {
            scope = scope->get_Parent();
        }
        // Climbs from the target until it meets that same scope object. If the referring node sits
        // under S1 and the target under S2, the climb ends at null and the reference is refused,
        // though both scopes are of the same class. The scope object itself passes as a target.
        const NodeBase* walk = target;
        while (walk != nullptr && walk != scope) {
            walk = walk->get_Parent();
        }
        if (scope == nullptr || walk == nullptr) {
            return Fail(error, [&] { return ErrorReferenceTargetNotInScope(target); });
        }
    }
    if (property != nullptr && !property->CheckCircularReference(target)) {
        return FailWithError(error, property->get_Error());
    }
    // A refusal is explained by the most specific cause at hand: an evaluation error, then the
    // condition's stated reason, then a general message.
    if (m_condition != nullptr && !m_condition->Filter(target)) {
        if (m_condition->get_Error() != nullptr) {
            return FailWithError(error, m_condition->get_Error());
        }
        if (Error* reason = m_condition->get_Reason(); reason != nullptr) {
            return FailWithError(error, reason);
        }
        return Fail(error, [] { return ErrorConditionEvaluateFalse(); });
    }
    // The errors of an inline target become inner errors of one report, so the referring property
    // shows why it failed.
    if (inlineTarget && target->HasErrors(false, false, false)) {
        return Fail(error, [&] {
            RefPtr<Error> report = ErrorInNode(target);
            RefPtr<ErrorCollection> causes = target->GetErrorList(false, false);
            for (int i = 0; causes != nullptr && i < causes->get_Count(); ++i) {
                report->AddInnerError(causes->get_Item(i));
            }
            return report;
        });
    }
    return true;
}

bool NodeClassPropertyRef::ReadTypeAttributes(NodeParser* parser, PropertyLoadRecord* record,
                                              RefPtr<Error>* error) {
    RefPtr<String> target = parser->GetAttribute(Lit("class"), true, nullptr, nullptr);
    RefPtr<String> scope = parser->FindAttribute(Lit("scope"), false, nullptr);
    RefPtr<String> condition = parser->FindAttribute(Lit("condition"), false, nullptr);
    const uint8_t flags[] = {kRefAddByRef, kRefAllowCircularReference, kRefValidateCurInstOnly};
    const char* names[] = {"addByRef", "allowCircularReference", "validateCurInstOnly"};
    // flags and names are parallel: entry i of one belongs to entry i of the other. Bits are set
    // here but never cleared, so an attribute that is false or absent leaves a flag already there.
    for (int i = 0; i < 3; ++i) {
        if (parser->GetAttributeBool(Lit(names[i]), false, false, nullptr)) {
            m_referenceFlags = static_cast<uint8_t>(m_referenceFlags | flags[i]);
        }
    }
    // Just the texts are stored, because the classes they name may not be loaded yet;
    // ResolveAfterLoad reads this record.
    if (record != nullptr) {
        record->referenceClass = target;
        record->referenceScope = scope;
        record->referenceCondition = condition;
    }
    return ReadTypeTail(parser, true, error);
}

bool NodeClassPropertyRef::ResolveAfterLoad(RefPtr<Error>* error) {
    NodeClass* owner = get_Owner();
    Schema* schema = owner != nullptr ? owner->get_Schema() : nullptr;
    PropertyLoadRecord* record = schema != nullptr ? schema->GetLoadRecord(this, false) : nullptr;
    // Covers a missing owner or schema too, so the code below can use both without testing them.
    if (record == nullptr) {
        // A copy of a finished named type keeps what the type resolved.
        return m_targetClass != nullptr || Fail(error, [] { return ErrorUnknownError(); });
    }
    const String* targetText = record->referenceClass;
    m_targetClass = schema->FindClass(targetText, true);
    if (m_targetClass == nullptr) {
        return Fail(error, [&] {
            return ErrorCustom(
                String::Format("Can't find reference-target nodeclass \"{0}\"", targetText));
        });
    }
    // Needs m_targetClass, set above: CheckForClass tests the condition against that class.
    if (record->referenceCondition != nullptr) {
        m_condition = new ConditionParser(record->referenceCondition);
        if (m_condition != nullptr && !m_condition->CheckForClass(m_targetClass)) {
            return FailWithError(error, m_condition->get_Error());
        }
    }
    if (record->referenceScope != nullptr) {
        // The scope has to be a class that contains the owner, directly or through further
        // containers; a class of that name elsewhere in the schema doesn't count.
        m_scopeClass = FindContainer(owner, record->referenceScope, 0);
        if (m_scopeClass == nullptr) {
            return Fail(error, [] { return ErrorCustom(Lit("Invalid scope")); });
        }
    }
    return true;
}

// Handles both forms a value can take: text is returned as is, a node as its reference text;
// anything else gives String::Empty.
RefPtr<String> NodeClassPropertyRef::ValueToText(const Object* value) const {
    if (const String* text = dynamic_cast<const String*>(value)) {
        return const_cast<String*>(text);
    }
    if (const Node* node = Node::Cast(const_cast<Object*>(value))) {
        return node->GetReferenceText();
    }
    return String::Empty;
}

void NodeClassPropertyRef::PrepareValue(RefPtr<Object>* out, Object* value,
                                        NodeProperty* target) const {
    if (out == nullptr) {
        return;
    }
    // A referenced object travels as its path and is found again in the target's document.
    RefPtr<String> text;
    if (const Node* node = Node::Cast(value)) {
        text = node->ToDisplayString(0);
    } else if (String* plain = String::Cast(value)) {
        text = plain;
    }
    if (text == nullptr) {
        *out = nullptr;
        return;
    }
    NodeSet* document =
        target != nullptr && target->get_Owner() != nullptr ? target->get_Owner()->get_Document()
                                                            : nullptr;
    // Looks the path up again because the value may come from a different document than the
    // target's. A failed lookup stores null and reports nothing, as this method has no way to
    // return an error. If checks are off, the text itself is stored.
    if (document != nullptr && document->get_ChecksEnabled()) {
        RefPtr<Error> none = Error::NoMessage;
        RefPtr<Node> found = ResolveReference(text, document, &none);
        *out = RefPtr<Object>(found.Get());
        return;
    }
    *out = RefPtr<Object>(text.Get());
}

RefPtr<NodeClassProperty> NodeClassPropertyRef::Clone(NodeClass* owner) const {
    RefPtr<NodeClassPropertyRef> copy = new NodeClassPropertyRef(owner);
    if (copy != nullptr) {
        CopyTo(copy);
        // Carrying the resolved classes and condition over lets the copy work without a load
        // record; ResolveAfterLoad then accepts it as long as m_targetClass is set.
        copy->m_targetClass = m_targetClass;
        copy->m_scopeClass = m_scopeClass;
        copy->m_condition = m_condition;
        copy->m_referenceFlags = m_referenceFlags;
    }
    return copy;
}

bool NodeClassPropertyRef::CanBeDN(RefPtr<Error>*) const { return true; }

RefPtr<String> NodeClassPropertyRef::GetValueTypeName() const {
    return Lit("Norvellen.NodeEngine.Node");
}

RefPtr<String> NodeClassPropertyRef::GetTypeDisplayName() const { return Lit("Reference"); }
