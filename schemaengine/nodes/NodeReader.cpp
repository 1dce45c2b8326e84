// The node reader: one element of a 9.x configuration (or of a schema's data section) becomes a
// node, its attributes property values, its child elements child nodes.
#include "schemaengine/nodes/Node.h"

#include "schemaengine/nodes/NodeCollection.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/EngineRun.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/ErrorCell.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/Schema.h"
#include "schemaengine/schema/SchemaCollection.h"

namespace {

// Splits "Name.3" or "Name:3" into the property name and the instance text; false without a
// separator (the whole name is the property).
bool SplitInstance(const String* name, RefPtr<String>* property, RefPtr<String>* instance) {
    // The dot is looked for first and the colon only when there is no dot, so "A:1.2" splits into
    // "A:1" and "2".
    int at = name->IndexOf('.');
    if (at < 0) {
        at = name->IndexOf(':');
    }
    // A separator at either end does not split. "Name.3" has its dot at 4 and length 6, so it
    // gives "Name" and "3"; "Name." (dot at 4, length 5) and ".3" (dot at 0) stay whole.
    if (at <= 0 || at >= name->get_Length() - 1) {
        return false;
    }
    *property = name->Substring(0, at);
    *instance = name->Substring(at + 1);
    return true;
}

}  // namespace

// Looks the element's name up in the schema of the parent's class, then in the collection, then in
// the given schema, and takes the first hit; each of the three may be null. An unknown element is
// skipped in the parser and reported through error, with null as the answer.
NodeClass* Node::FindElementClass(NodeParser* parser, SchemaCollection* collection, Schema* schema,
                                  NodeBase* parent, RefPtr<Error>* error) {
    RefPtr<String> name = parser->get_ElementName();
    NodeClass* found = nullptr;
    if (parent != nullptr && parent->get_NodeClass() != nullptr &&
        parent->get_NodeClass()->get_Schema() != nullptr) {
        found = parent->get_NodeClass()->get_Schema()->FindClass(name, true);
    }
    if (found == nullptr && collection != nullptr) {
        found = collection->FindNodeClass(name, nullptr, false);
    }
    if (found == nullptr && schema != nullptr) {
        found = schema->FindClass(name, true);
    }
    if (found != nullptr) {
        return found;
    }
    // The line is read before the skip, so the error names the place where the parser stood at the
    // unknown element.
    const uint32_t line = static_cast<uint32_t>(parser->get_LineNumber());
    parser->SkipElement(0);
    Fail(error, [&] {
        return Error::AddInner(ErrorLine(line).Get(), ErrorNoNodeClass(name).Get());
    });
    return nullptr;
}

// Reads an element with its children but without a parent, so ReadXml neither looks for an
// existing child nor attaches the result. Only the top node gets the static mark here.
RefPtr<Node> Node::CreateStaticFromXml(Schema* schema, NodeParser* parser,
                                       ErrorCollection* messages, RefPtr<Error>* error) {
    NodeClass* nodeClass = FindElementClass(parser, nullptr, schema, nullptr, error);
    if (nodeClass == nullptr) {
        return nullptr;
    }
    RefPtr<Node> node = ReadXml(nullptr, nodeClass, parser, false, false, true, messages, error);
    if (node != nullptr) {
        node->SetFlag(kNodeStatic, true);
    }
    return node;
}

// The class is sought only in the schemas of the parent's document, so a null parent, or one
// without a document, ends in the unknown-class error.
RefPtr<Node> Node::ReadElement(NodeBase* parent, NodeParser* parser, ErrorCollection* messages,
                               bool merge, bool skipNonSyncable, bool readChildren,
                               RefPtr<Error>* error) {
    NodeSet* document = parent != nullptr ? parent->get_Document() : nullptr;
    NodeClass* nodeClass = FindElementClass(
        parser, document != nullptr ? document->get_Schemas() : nullptr, nullptr, nullptr, error);
    if (nodeClass == nullptr) {
        return nullptr;
    }
    return ReadXml(parent, nodeClass, parser, merge, skipNonSyncable, readChildren, messages, error);
}

// Finds or creates the node for the current element, takes its attributes, settles its place among
// its siblings, attaches it and then reads the children by calling itself. A refused element gives
// null and an error; a bad attribute only gives a message, and the node is kept.
RefPtr<Node> Node::ReadXml(NodeBase* parent, NodeClass* nodeClass, NodeParser* parser, bool merge,
                           bool skipNonSyncable, bool readChildren, ErrorCollection* messages,
                           RefPtr<Error>* error) {
    if (nodeClass->HasFlag(kClassNonSyncable) && skipNonSyncable) {
        Fail(error, [&] { return ErrorIgnoringNonSyncable(nodeClass); });
        return nullptr;
    }
    // Every attribute is taken by position below: no table of them is needed.
    parser->CheckAttributeNames();
    RefPtr<String> name;
    RefPtr<Node> node;
    // A named class takes its name from the attribute of its name property; a singular one uses
    // the class's own text, so a second element of it meets the first. Classes of other kinds have
    // no name here and start out as new nodes.
    if (nodeClass->get_Kind() == kClassNamed && nodeClass->get_DNProperty() != nullptr) {
        name = parser->GetAttribute(nodeClass->get_DNProperty()->get_Name(), true, nullptr, nullptr);
        if (Error* pending = parser->GetPendingError()) {
            FailWithError(error, pending);
            return nullptr;
        }
    } else if (nodeClass->get_Kind() == kClassSingular) {
        name = nodeClass->ToString();
    }
    if (name != nullptr && parent != nullptr) {
        node = parent->FindChild(nodeClass, name);
    }
    bool existing = node != nullptr;
    if (existing) {
        if (!merge) {
            Fail(error, [&] { return ErrorDuplicateDN(name); });
            return nullptr;
        }
        if (node->get_State() == kStateDeleted) {
            node->Undelete(false, false);
        }
        node->SetFlag(kNodeReading, true);
        node->BeginEdit();
        // The read marks are cleared so that, after the attributes, an unmarked property is one
        // that this element did not set.
        for (int i = 0; i < node->get_PropertyCount(); ++i) {
            node->GetNodePropertyAt(i)->SetFlag(kPropertyRead, false);
        }
    } else {
        if (parent != nullptr) {
            RefPtr<Error> refusal;
            if (!parent->CanAddChild(nodeClass, WantsError(error) ? &refusal : error)) {
                FailWithError(error, refusal);
                return nullptr;
            }
        }
        node = nodeClass->get_Kind() == kClassNamed ? CreateWithName(name, nodeClass)
                                                    : Create(nodeClass);
        if (node == nullptr) {
            Fail(error, [&] { return ErrorCannotCreateNode(nodeClass); });
            return nullptr;
        }
        node->SetFlag(kNodeReading, true);
    }

    bool readOnly = false;
    bool disabled = false;
    const Schema* schema = nodeClass->get_Schema();
    auto message = [&](RefPtr<Error> cause) {
        if (messages != nullptr) {
            messages->Add(Error::AddInner(ErrorInNode(node).Get(), cause.Get()));
        }
    };
    // A refused value becomes a message and leaves the read mark unset, so on a merged node the
    // default loop below may replace the old value.
    auto take = [&](NodeProperty* property, int32_t instance, String* value) {
        if (property->SetValueAt(instance, value)) {
            property->SetFlag(kPropertyRead, true);
        } else {
            message(property->get_Error() != nullptr ? RefPtr<Error>(property->get_Error())
                                                     : ErrorInvalidValue(value));
        }
    };
    const int32_t count = parser->get_AttributeCount();
    for (int32_t i = 0; i < count; ++i) {
        // A name met at this position before names the same property: no table look-up.
        const char* text = parser->PeekAttributeNameAt(i);
        NodeClass::AttributeAnswer* answer = text != nullptr ? nodeClass->AttributeAnswerAt(i) : nullptr;
        // The kept answer counts only while the class has as many properties as when it was stored
        // and the name at this position matches. Otherwise the look-up below is made.
        if (answer != nullptr && answer->propertyCount == nodeClass->get_PropertyCount() &&
            answer->name == text) {
            NodeProperty* property = node->GetNodePropertyAt(answer->property);
            RefPtr<String> value = parser->GetAttributeValueAt(i);
            if (property != nullptr && value != nullptr) {
                take(property, answer->instance, value);
                continue;
            }
        }
        RefPtr<String> attribute = parser->GetAttributeNameAt(i);
        RefPtr<String> value = parser->GetAttributeValueAt(i);
        if (attribute == nullptr || value == nullptr) {
            continue;
        }
        bool flag = false;
        if (String::Compare(attribute, "Parent", false) == 0) {
            continue;
        }
        const bool readOnlyName = String::Compare(attribute, "readOnly", false) == 0;
        // Only a value that parses as a Boolean is taken as the node's own flag. With another text
        // the attribute goes on as an ordinary property of that name; "disabled" below works the
        // same way.
        if (readOnlyName && Boolean::TryParse(value, &flag)) {
            readOnly = flag;
            continue;
        }
        const bool disabledName = String::Compare(attribute, "disabled", false) == 0;
        if (disabledName && Boolean::TryParse(value, &flag)) {
            disabled = flag;
            continue;
        }
        const bool versionName = String::Compare(attribute, "SchemaVersion", false) == 0;
        // The version is dropped only on the schema's top-level class; on another class it is
        // looked up as a property.
        if (versionName && schema != nullptr && schema->get_TopLevelClass() == nodeClass) {
            continue;
        }
        // These names answer by their value or the class, so a property of that name is never
        // resolved once for all.
        const bool special = readOnlyName || disabledName || versionName;
        RefPtr<String> propertyName = attribute;
        RefPtr<String> instanceText;
        int32_t instance = 0;
        // "Speed.2" sets instance 2 of Speed, and a name without a separator sets instance 0. For
        // "Speed.x" the message is a wrong instance if Speed exists, else an unknown property; the
        // other attributes are still read.
        if (SplitInstance(attribute, &propertyName, &instanceText) &&
            !Int32::TryParse(instanceText, &instance)) {
            NodeProperty* named = node->GetNodeProperty(propertyName);
            if (named != nullptr) {
                message(ErrorInvalidInstanceNr(instanceText, named));
            } else {
                message(ErrorPropertyNotFound(propertyName, nodeClass));
            }
            continue;
        }
        const int index = node->IndexOfProperty(propertyName);
        NodeProperty* property = node->GetNodePropertyAt(index);
        if (property == nullptr) {
            message(ErrorPropertyNotFound(propertyName, nodeClass));
            continue;
        }
        // Stored before the value is tried: the answer says where the name leads, not whether the
        // value is accepted.
        if (answer != nullptr && !special) {
            *answer = {text, index, instance, nodeClass->get_PropertyCount()};
        }
        take(property, instance, value);
    }
    if (existing) {
        // Properties the element did not give fall back to their defaults.
        for (int i = 0; i < node->get_PropertyCount(); ++i) {
            NodeProperty* property = node->GetNodePropertyAt(i);
            const NodeClassProperty* definition = property->get_Definition();
            // The mark belongs to the property, not to an instance: one accepted instance keeps
            // the defaults away from the others too.
            if (property->HasFlag(kPropertyRead) ||
                (skipNonSyncable && definition->get_NonSyncable())) {
                continue;
            }
            // A count of 0 is handled like 1; a count of 4 resets instances 0 to 3.
            const uint32_t instances = definition->get_Instances() <= 1 ? 1 : definition->get_Instances();
            for (uint32_t k = 0; k < instances; ++k) {
                RefPtr<Object> fallback = const_cast<NodeClassProperty*>(definition)->GetDefaultValue();
                property->SetValueAt(static_cast<int32_t>(k), fallback);
            }
        }
    }
    // A merged element takes the place of a deleted sibling of its class that stood before it.
    int32_t mergePosition = -1;
    Index* siblings = merge && parent != nullptr && parent->get_Children() != nullptr
                          ? parent->get_Children()->GetIndex(nodeClass)
                          : nullptr;
    // The walk ends at the node itself, so only siblings before it count. A new node is not
    // attached yet, so its walk can run through the whole index.
    for (int i = 0; siblings != nullptr && i < siblings->get_Count(); ++i) {
        Node* sibling = static_cast<Node*>(siblings->get_Item(i));
        if (sibling == node.Get()) {
            break;
        }
        if (sibling->get_NodeClass() != nodeClass || sibling->get_State() != kStateDeleted) {
            continue;
        }
        if (mergePosition < 0) {
            mergePosition = i;
        }
        // A new node of an indexed class had no name to be found by, so it is compared with the
        // deleted siblings. With deleted A at 0 and B at 1 and an element equal to B,
        // mergePosition stays 0, and B is undeleted and moved to 0 below.
        if (!existing && nodeClass->get_Kind() == kClassIndexed && sibling->CompareTo(node, 0) == 0 &&
            sibling->Undelete(false, false)) {
            // The deleted twin comes back instead of a new node.
            node->CancelEdit();
            node = sibling;
            existing = true;
            node->SetFlag(kNodeReading, true);
            node->BeginEdit();
            break;
        }
        if (existing || nodeClass->get_Kind() != kClassIndexed) {
            break;
        }
    }
    if (existing) {
        if (mergePosition >= 0) {
            parent->get_Children()->MoveTo(node, mergePosition);
            mergePosition = -1;
        }
        for (int i = 0; i < node->get_PropertyCount(); ++i) {
            node->GetNodePropertyAt(i)->UnresolveEditedReferences();
        }
    }
    if (parent != nullptr) {
        // A detached node is attached only now, with its values in place; one already in the tree
        // just closes the edit begun above. Without a parent neither happens.
        if (node->get_State() == kStateDetached) {
            RefPtr<Error> refusal;
            // Kept even when its values fail: the load disables and reports it afterwards.
            if (!parent->AddChild(node, WantsError(error) ? &refusal : error, true)) {
                FailWithError(error, refusal);
                return nullptr;
            }
            if (mergePosition >= 0) {
                parent->get_Children()->MoveTo(node, mergePosition);
            }
        } else {
            node->EndEdit();
        }
    }
    node->SetFlag(kNodeReading, false);
    // Only a true attribute acts: a merged element without it leaves an existing read-only mark in
    // place.
    if (readOnly) {
        node->SetFlag(kNodeReadOnly, true);
    }
    if (!existing) {
        node->SetFlag(kNodeDisabledOriginally, disabled);
    }
    // A missing "disabled" attribute counts as false, so merging an element without it tries to
    // enable a disabled node.
    if (disabled && !node->HasFlag(kNodeDisabled)) {
        node->Disable(false, true);
    } else if (!disabled && node->HasFlag(kNodeDisabled)) {
        node->Enable(false, false, true);
    }
    if (disabled != node->HasFlag(kNodeDisabled)) {
        // Refused above (a deleted node, a parent that stays off): the flag follows the element
        // all the same, and the parent's count with it.
        if (node->get_Parent() != nullptr && node->get_State() != kStateDeleted) {
            // The count follows the flag by hand here: down by 1 when the node is to be disabled,
            // up by 1 when it is to be enabled.
            node->get_Parent()->AdjustClassCount(node, disabled ? -1 : 1);
        }
        node->SetFlag(kNodeDisabled, disabled);
    }
    if (readChildren) {
        // A stop request ends the loop between two children, and the node is returned with the
        // children read so far.
        for (int32_t id = parser->FirstChild(0); id != 0 && !Engine_StopRequested(); id = parser->NextSibling(id)) {
            RefPtr<Error> childError;
            NodeClass* childClass =
                FindElementClass(parser, nullptr, nodeClass->get_Schema(), node, &childError);
            if (childClass == nullptr) {
                FailWithError(error, childError);
                return nullptr;
            }
            RefPtr<Node> child = ReadXml(node, childClass, parser, merge, skipNonSyncable, true,
                                         messages, &childError);
            if (child == nullptr) {
                // ClearError decides how far a failed child reaches. If it answers false, the
                // failure goes up to the caller; otherwise the child's error joins the messages,
                // its element is skipped and the next sibling is read.
                if (!parser->ClearError()) {
                    FailWithError(error, childError);
                    return nullptr;
                }
                if (childError != nullptr && messages != nullptr) {
                    messages->Add(childError);
                }
                parser->SkipElement(id);
            }
        }
    }
    return node;
}
