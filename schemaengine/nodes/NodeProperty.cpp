#include "schemaengine/nodes/NodeProperty.h"

#include <algorithm>
#include <vector>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodePropertyValueCollection.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/HashTable.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/StringBuilder.h"
#include "schemaengine/schema/ErrorCell.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/NodeClassPropertyEnum.h"
#include "schemaengine/schema/NodeClassPropertyRef.h"
#include "schemaengine/schema/SchemaHelper.h"

namespace {

RefPtr<String> PropertyNameText(const Object* argument) {
    const NodeClassProperty* definition =
        static_cast<const NodeProperty*>(argument)->get_Definition();
    return definition != nullptr ? RefPtr<String>(const_cast<String*>(definition->get_Name()))
                                 : RefPtr<String>(String::Empty);
}

bool IsNull(const Object* value) { return value == DBNull::Value; }

}  // namespace

// The nodes the versions of a reference hold, each once, in the order a walk of the accepted,
// committed and edited versions meets them, counted so that none goes while a change is
// made. Most values hold a node or two: the first eight stay in place (no allocation for a
// change of a value), the rest go to an engine list with a table for the look-ups. A shortage
// leaves the collection incomplete, and an incomplete one updates nothing, as a missing list
// did.
namespace {

// Whether a version may hold a text that resolving would replace: a text, or a list (of
// instances, of values) holding one. None, nodes and lists of them change nothing; any other
// object is taken as if it might.
bool HoldsText(const Object* value) {
    if (value == nullptr || value == DBNull::Value) {
        return false;
    }
    const Type& type = value->GetType();
    if (&type == &Node::StaticType()) {
        return false;
    }
    if (&type == &String::StaticType()) {
        return true;
    }
    if (const ArrayList* list = ArrayList::Cast(const_cast<Object*>(value))) {
        for (int i = 0; i < list->get_Count(); ++i) {
            if (HoldsText(list->get_Item(i))) {
                return true;
            }
        }
        return false;
    }
    return true;
}

}  // namespace

class NodeProperty::Targets {
public:
    Targets() noexcept = default;
    Targets(const Targets&) = delete;
    Targets& operator=(const Targets&) = delete;
    ~Targets() {
        for (int i = (m_count < kInPlace ? m_count : kInPlace) - 1; i >= 0; --i) {
            m_inPlace[i]->Release();
        }
    }

    // The nodes of the versions in the mask (1 accepted, 2 committed, 4 edited); none for a
    // property that is not a reference.
    void Collect(const NodeProperty& property, uint32_t mask) {
        m_taken = true;
        if (!property.IsReference()) {
            return;
        }
        const Object* taken[3] = {};
        int takenCount = 0;
        auto take = [&](const Object* version) {
            for (int i = 0; i < takenCount; ++i) {
                if (taken[i] == version) {
                    return;
                }
            }
            taken[takenCount++] = version;
            if (property.Instances() == 1) {
                AddFrom(version);
                return;
            }
            const ArrayList* list = ArrayList::Cast(const_cast<Object*>(version));
            for (int i = 0; list != nullptr && i < list->get_Count(); ++i) {
                AddFrom(list->get_Item(i));
            }
        };
        if ((mask & 1) != 0) {
            take(property.m_accepted);
        }
        if ((mask & 2) != 0) {
            take(property.m_committed);
        }
        if ((mask & 4) != 0) {
            take(property.m_editCopy);
        }
    }
    // The nodes one value holds (a node, or the node items of a list).
    void CollectValue(const Object* value) {
        m_taken = true;
        AddFrom(value);
    }
    bool Whole() const noexcept { return m_taken && !m_short; }
    // The nodes as an engine list; none when they were not taken whole or on a shortage.
    RefPtr<ArrayList> ToList() const {
        if (!Whole()) {
            return nullptr;
        }
        RefPtr<ArrayList> nodes = new ArrayList();
        for (int i = 0; nodes != nullptr && i < m_count; ++i) {
            nodes->Add(At(i));
        }
        return nodes;
    }
    int Count() const noexcept { return m_count; }
    Node* At(int index) const {
        return index < kInPlace ? m_inPlace[index]
                                : static_cast<Node*>(m_more->get_Item(index - kInPlace));
    }
    bool Contains(const Node* node) const {
        if (m_seen != nullptr) {
            return m_seen->ContainsKey(node);
        }
        for (int i = 0; i < m_count && i < kInPlace; ++i) {
            if (m_inPlace[i] == node) {
                return true;
            }
        }
        return false;
    }

private:
    static constexpr int kInPlace = 8;

    // Every node the value holds (a node, or the node items of a list) not collected yet.
    void AddFrom(const Object* value) {
        Object* object = const_cast<Object*>(value);
        // Most values that hold no node are none or a text not resolved yet: answered without
        // the casts' searches of the type tree.
        if (object == nullptr || object == DBNull::Value ||
            &object->GetType() == &String::StaticType()) {
            return;
        }
        if (Node* node = Node::Cast(object)) {
            if (!Contains(node)) {
                Add(node);
            }
            return;
        }
        if (const auto* list = NodePropertyValueCollection::Cast(object)) {
            for (int i = 0; i < list->get_Count(); ++i) {
                AddFrom(list->get_Item(i));
            }
        }
    }
    void Add(Node* node) {
        if (m_short) {
            return;
        }
        if (m_count < kInPlace) {
            node->AddRef();
            m_inPlace[m_count++] = node;
            return;
        }
        if (m_more == nullptr) {
            m_more = new ArrayList();
            m_seen = new HashTable();
            for (int i = 0; m_seen != nullptr && i < kInPlace; ++i) {
                m_seen->Set(m_inPlace[i], m_inPlace[i]);
            }
            if (m_more == nullptr || m_seen == nullptr) {
                m_short = true;
                return;
            }
        }
        m_more->Add(node);
        m_seen->Set(node, node);
        ++m_count;
    }

    Node* m_inPlace[kInPlace];  // counted from Add until the collection goes (the first m_count)
    RefPtr<ArrayList> m_more;
    RefPtr<HashTable> m_seen;
    int m_count = 0;
    bool m_taken = false;
    bool m_short = false;
};

NodeProperty::NodeProperty(Node* owner, NodeClassProperty* definition)
    : m_owner(owner), m_definition(definition) {
    // Errors that name a property print its definition's name.
    Error::SetArgumentText(TypeId::NodeProperty, &PropertyNameText);
    if (definition == nullptr) {
        return;
    }
    const uint32_t instances = DefinitionInstances();
    m_instances = instances <= 0xFFFF ? static_cast<uint16_t>(instances) : 0;
    m_isReference = definition->IsReferenceDefinition();
    if (Instances() == 1) {
        RefPtr<Object> value = definition->GetDefaultValue();
        m_accepted = value;
        m_committed = value;
        m_editCopy = value;
        return;
    }
    RefPtr<ArrayList> list = new ArrayList(static_cast<int>(Instances()));
    for (uint32_t i = 0; list != nullptr && i < Instances(); ++i) {
        list->Add(definition->GetDefaultValue());
    }
    m_accepted = list.Get();
    m_committed = list != nullptr ? RefPtr<Object>(list->Clone().Get()) : nullptr;
    m_editCopy = list != nullptr ? RefPtr<Object>(list->Clone().Get()) : nullptr;
}

Object* NodeProperty::FixedDefault(NodeClassProperty* definition) {
    if (definition == nullptr || definition->get_Instances() > 1 || definition->get_Dynamic()) {
        return nullptr;
    }
    Object* value = definition->get_Default();
    if (value == nullptr) {
        const NodeClass* owner = definition->get_Owner();
        NodeClassHelper* helper = owner != nullptr ? owner->get_ClassHelper() : nullptr;
        if (helper != nullptr && helper->GetDefault(definition) != nullptr) {
            return nullptr;
        }
        return definition->IsMultiValued() ? static_cast<Object*>(NodePropertyValueCollection::Empty())
                                           : DBNull::Value;
    }
    if (!definition->IsMultiValued()) {
        return value;
    }
    // A list default is cloned for every property.
    return NodePropertyValueCollection::Cast(value) != nullptr
               ? nullptr
               : static_cast<Object*>(NodePropertyValueCollection::Empty());
}

bool NodeProperty::DefaultPassesAnywhere(NodeClassProperty* definition) {
    const int8_t known = definition->get_DefaultPasses();
    if (known >= 0) {
        return known == 1;
    }
    Object* fixed = FixedDefault(definition);
    // A single reference that may hold none and holds none refers to nothing: the check of
    // its none is the same in every document (a rule's unused schedule, NAT pool...).
    const bool reference = definition->IsReferenceDefinition();
    const bool passes = fixed != nullptr &&
                        (!reference || (fixed == DBNull::Value && !definition->IsMultiValued())) &&
                        definition->get_UniqueMode() == 0 &&
                        definition->GetDefaultDisabled() == nullptr &&
                        !(definition->HasEnums() && definition->get_EnumOnly()) &&
                        definition->CheckValue(fixed, nullptr, nullptr, nullptr);
    definition->set_DefaultPasses(passes);
    return passes;
}

RefPtr<Object> NodeProperty::UntouchedValue(NodeClassProperty* definition, uint8_t flags,
                                            int32_t index, uint32_t version) {
    if (definition == nullptr) {
        return nullptr;
    }
    if (index == kSelectedInstance) {
        index = 0;
    }
    if ((flags & kPropertyEnabled) == 0 && definition->GetDefaultDisabled() != nullptr) {
        return definition->GetDefaultDisabled();
    }
    if (index != 0 || (version != 0 && version != 1 && version != 2 && version != 4)) {
        return nullptr;
    }
    return FixedDefault(definition);
}

bool NodeProperty::IsUntouched() const noexcept {
    const Object* fixed = m_error == nullptr ? FixedDefault(m_definition) : nullptr;
    return fixed != nullptr && m_accepted.Get() == fixed && m_committed.Get() == fixed &&
           m_editCopy.Get() == fixed;
}

NodeProperty::~NodeProperty() {
    m_error = nullptr;
    m_editCopy = nullptr;
    m_committed = nullptr;
    m_accepted = nullptr;
}

void NodeProperty::set_Error(Error* error) { m_error = error; }

void NodeProperty::SetFlag(uint8_t flag, bool on) noexcept {
    m_flags = on ? static_cast<uint8_t>(m_flags | flag) : static_cast<uint8_t>(m_flags & ~flag);
}

uint32_t NodeProperty::DefinitionInstances() const noexcept {
    const uint32_t instances = m_definition != nullptr ? m_definition->get_Instances() : 1;
    return instances <= 1 ? 1 : instances;
}

bool NodeProperty::MultiValued() const noexcept {
    return m_definition != nullptr && m_definition->IsMultiValued();
}

uint32_t NodeProperty::CurrentVersion() const noexcept {
    return m_owner != nullptr && m_owner->HasFlag(kNodeEditing) ? 4 : 2;
}

RefPtr<Object>* NodeProperty::VersionCell(uint32_t version) {
    switch (version) {
        case 1:
            return &m_accepted;
        case 2:
            return &m_committed;
        case 4:
            return &m_editCopy;
        default:
            return nullptr;
    }
}

RefPtr<Object> NodeProperty::CopyOf(const Object* value) const {
    if (Instances() == 1) {
        return const_cast<Object*>(value);
    }
    const ArrayList* list = ArrayList::Cast(const_cast<Object*>(value));
    return list != nullptr ? RefPtr<Object>(list->Clone().Get()) : nullptr;
}

bool NodeProperty::IsDNProperty() const noexcept {
    const NodeClass* nodeClass = m_owner != nullptr ? m_owner->get_NodeClass() : nullptr;
    return nodeClass != nullptr && nodeClass->get_DNProperty() == m_definition.Get();
}

void NodeProperty::CheckedInstances(uint32_t* first, uint32_t* last) const {
    const auto* reference = NodeClassPropertyRef::Cast(m_definition.Get());
    if (reference != nullptr && Instances() > 1 &&
        (reference->get_ReferenceFlags() & kRefValidateCurInstOnly) != 0) {
        // A selection beyond the instances checks none.
        *first = std::min(static_cast<uint32_t>(GetHelperInstanceIndex()), Instances());
        *last = std::min(*first + 1, Instances());
        return;
    }
    *first = 0;
    *last = Instances();
}

int32_t NodeProperty::GetHelperInstanceIndex() const {
    if (Instances() <= 1 || m_owner == nullptr || m_owner->get_NodeClass() == nullptr) {
        return 0;
    }
    NodeClassHelper* helper = m_owner->get_NodeClass()->get_ClassHelper();
    return helper != nullptr ? helper->GetInstanceIndex(m_owner->get_Document(), m_definition) : 0;
}

// ---------------------------------------------------------------------------------------------
// Reading

RefPtr<Object> NodeProperty::GetValue() const { return GetValueAtVersion(kSelectedInstance, 0); }

RefPtr<Object> NodeProperty::GetValueOfVersion(uint32_t version) const {
    return GetValueAtVersion(kSelectedInstance, version);
}

RefPtr<Object> NodeProperty::GetValueAt(int32_t index) const { return GetValueAtVersion(index, 0); }

RefPtr<Object> NodeProperty::GetDynamicValue() const {
    NodeClass* nodeClass = m_owner != nullptr ? m_owner->get_NodeClass() : nullptr;
    NodeClassHelper* helper = nodeClass != nullptr ? nodeClass->get_ClassHelper() : nullptr;
    RefPtr<Object> value =
        helper != nullptr ? helper->GetDynamicValue(const_cast<NodeProperty*>(this)) : nullptr;
    return value != nullptr ? value : RefPtr<Object>(DBNull::Value);
}

RefPtr<Object> NodeProperty::GetValueAtVersion(int32_t index, uint32_t version) const {
    if (m_definition == nullptr) {
        return nullptr;
    }
    if (version == 0) {
        version = CurrentVersion();
    }
    if (index == kSelectedInstance) {
        index = GetHelperInstanceIndex();
    }
    if (!HasFlag(kPropertyEnabled) && m_definition->GetDefaultDisabled() != nullptr) {
        return m_definition->GetDefaultDisabled();
    }
    if (static_cast<uint32_t>(index) >= Instances()) {
        return nullptr;
    }
    if (m_definition->get_Dynamic()) {
        return GetDynamicValue();
    }
    RefPtr<Object>* cell = const_cast<NodeProperty*>(this)->VersionCell(version);
    if (cell == nullptr) {
        return nullptr;
    }
    if (Instances() == 1) {
        return *cell;
    }
    const ArrayList* list = ArrayList::Cast(cell->Get());
    return list != nullptr ? RefPtr<Object>(list->get_Item(index)) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Writing

bool NodeProperty::SetValue(Object* value) { return SetValueAt(GetHelperInstanceIndex(), value); }

bool NodeProperty::PrepareValue(int32_t index, Object* item, RefPtr<Object>* prepared) {
    *prepared = item;
    if (IsNull(item)) {
        return true;
    }
    if (IsReference() && String::Cast(item) != nullptr) {
        NodeSet* document = m_owner->get_Document();
        if (m_owner->get_State() == kStateDetached || document == nullptr ||
            !document->get_ChecksEnabled()) {
            return true;
        }
        const auto* reference = NodeClassPropertyRef::Cast(m_definition.Get());
        if ((reference->get_ReferenceFlags() & kRefValidateCurInstOnly) != 0 &&
            index != GetHelperInstanceIndex()) {
            return true;
        }
    }
    // The type's name compared with the definition's value type, without making either text.
    if (!m_definition->HoldsValueType(item)) {
        m_error = ErrorPropertyBadDataType();
        return false;
    }
    return true;
}

bool NodeProperty::SetValueAt(int32_t index, Object* value) {
    if (value == nullptr || m_definition == nullptr || m_owner == nullptr) {
        return false;
    }
    if (index == kSelectedInstance) {
        index = GetHelperInstanceIndex();
    }
    if (static_cast<uint32_t>(index) >= Instances()) {
        return false;
    }
    const bool reading = m_owner->HasFlag(kNodeReading);
    if ((HasFlag(kPropertyExcluded) || m_definition->get_ReadOnly() || m_owner->IsReadOnly() ||
         m_owner->HasFlag(kNodeDisabled)) &&
        !reading) {
        return false;
    }
    if (m_definition->get_Dynamic() || !m_owner->HasFlag(kNodeEditing)) {
        return false;
    }
    RefPtr<Object> newValue = value;
    if (IsReference()) {
        if (Node* node = Node::Cast(value)) {
            if (node->get_Document() == nullptr || node->get_Document() != m_owner->get_Document()) {
                newValue = node->GetReferenceText().Get();
            }
        }
    }
    if (const String* text = String::Cast(newValue.Get())) {
        RefPtr<Object> parsed;
        if (!ParseText(text, &parsed, index)) {
            return false;
        }
        newValue = parsed;
    }
    if (newValue == nullptr) {
        return false;
    }
    if (IsNull(newValue)) {
        if (MultiValued()) {
            newValue = new NodePropertyValueCollection();
        }
    } else if (MultiValued()) {
        auto* list = NodePropertyValueCollection::Cast(newValue.Get());
        if (list == nullptr) {
            return false;
        }
        if (list != NodePropertyValueCollection::Empty()) {
            RefPtr<NodePropertyValueCollection> own = list;
            if (own->get_Frozen()) {
                own = own->Clone();
            }
            for (int i = 0; own != nullptr && i < own->get_Count(); ++i) {
                RefPtr<Object> prepared;
                if (!PrepareValue(index, own->get_Item(i), &prepared)) {
                    return false;
                }
                own->set_Item(i, prepared);
            }
            if (own == nullptr) {
                return false;
            }
            own->set_Frozen(true);
            newValue = own.Get();
        }
    } else {
        RefPtr<Object> prepared;
        if (!PrepareValue(index, newValue, &prepared)) {
            return false;
        }
        newValue = prepared;
    }
    SetFlag(kPropertyStandIn, false);
    if (!m_owner->HasFlag(kNodeDisabled) && m_error != nullptr) {
        SetFlag(kPropertyModified, true);
        m_error = nullptr;
    }
    ArrayList* editList = Instances() == 1 ? nullptr : ArrayList::Cast(m_editCopy.Get());
    if (Instances() > 1 && editList == nullptr) {
        return false;
    }
    RefPtr<Object> old = Instances() == 1 ? m_editCopy : RefPtr<Object>(editList->get_Item(index));
    if (old.Get() == newValue.Get()) {
        return true;
    }
    if (!IsNull(old) && !IsNull(newValue) && old != nullptr &&
        m_definition->CompareValues(newValue, old) == 0) {
        return true;
    }
    Targets before;
    if (IsReference()) {
        const Object* edit = m_editCopy.Get();
        const bool newIsOwn = newValue.Get() != edit && newValue.Get() != m_committed.Get() &&
                              newValue.Get() != m_accepted.Get() && !IsNull(newValue);
        const bool editIsOwn = edit != m_committed.Get() && edit != m_accepted.Get() && !IsNull(edit);
        if (newIsOwn || editIsOwn || Instances() > 1) {
            before.Collect(*this, 7);
        }
    }
    TouchUniqueIndex();
    if (Instances() == 1) {
        m_editCopy = newValue;
    } else {
        editList->set_Item(index, newValue);
    }
    UpdateReferrers(before);
    SetFlag(kPropertyModified, true);
    return true;
}

bool NodeProperty::ParseText(const String* text, RefPtr<Object>* out, int32_t index) {
    RefPtr<Error> error;
    if (!m_definition->ParseValueList(text, m_owner != nullptr ? m_owner->get_Document() : nullptr,
                                      this, out, index, &error)) {
        m_error = error;
        return false;
    }
    return true;
}

RefPtr<String> NodeProperty::ToString() const {
    return m_definition != nullptr ? m_definition->ValueToString(GetValue())
                                   : RefPtr<String>(String::Empty);
}

// ---------------------------------------------------------------------------------------------
// Versions

void NodeProperty::TouchUniqueIndex() const noexcept {
    NodeSet* document = m_owner != nullptr ? m_owner->get_Document() : nullptr;
    if (document != nullptr) {
        document->NoteUniqueChange(m_owner);
    }
}

void NodeProperty::OverwriteVersion(RefPtr<Object>* target, const Object* source) {
    TouchUniqueIndex();
    Targets before;
    if (IsReference()) {
        const Object* old = target->Get();
        bool own = !IsNull(old);
        for (RefPtr<Object>* cell : {&m_accepted, &m_committed, &m_editCopy}) {
            if (cell != target && cell->Get() == old) {
                own = false;
            }
        }
        if (own) {
            before.Collect(*this, 7);
        }
    }
    *target = CopyOf(source);
    UpdateReferrers(before);
}

bool NodeProperty::BeginEdit() {
    if (m_owner->HasFlag(kNodeEditing)) {
        return false;
    }
    OverwriteVersion(&m_editCopy, m_committed);
    return true;
}

bool NodeProperty::EndEdit() {
    if (!m_owner->HasFlag(kNodeEditing)) {
        return false;
    }
    if (m_error != nullptr && !m_owner->HasFlag(kNodeDisabled)) {
        return false;
    }
    if (!HasFlag(kPropertyModified)) {
        return true;
    }
    if (IsDNProperty()) {
        m_owner->OnDNChanged(2, 4);
    }
    const NodeClass* declaring = m_definition->get_Owner();
    const bool nameIndexed = declaring != nullptr && declaring->HasFlag(kClassNameIndexed) &&
                             String::Compare(m_definition->get_Name(), "Name", true) == 0;
    if (m_owner->HasFlag(kNodeHasCommitted) && nameIndexed) {
        m_owner->OnNameChanged(2, 4);
    }
    OverwriteVersion(&m_committed, m_editCopy);
    SetFlag(kPropertyModified, false);
    return true;
}

bool NodeProperty::CancelEdit() {
    if (!m_owner->HasFlag(kNodeEditing)) {
        return false;
    }
    OverwriteVersion(&m_editCopy, m_committed);
    SetFlag(kPropertyModified, false);
    return true;
}

bool NodeProperty::AcceptChanges() {
    if (m_owner->HasFlag(kNodeEditing)) {
        return false;
    }
    OverwriteVersion(&m_accepted, m_committed);
    return true;
}

bool NodeProperty::RejectChanges() {
    if (m_owner->HasFlag(kNodeEditing)) {
        return false;
    }
    m_error = nullptr;
    SetFlag(kPropertyStandIn, false);
    if (m_committed.Get() == m_accepted.Get()) {
        return true;
    }
    if (IsDNProperty()) {
        m_owner->OnDNChanged(2, 1);
    }
    const NodeClass* declaring = m_definition->get_Owner();
    if (declaring != nullptr && declaring->HasFlag(kClassNameIndexed) &&
        String::Compare(m_definition->get_Name(), "Name", true) == 0) {
        m_owner->OnNameChanged(2, 1);
    }
    Targets before;
    if (IsReference() &&
        ((m_committed.Get() != m_accepted.Get() && !IsNull(m_committed)) ||
         (m_accepted.Get() != m_editCopy.Get() && !IsNull(m_editCopy)))) {
        before.Collect(*this, 7);
    }
    TouchUniqueIndex();
    m_committed = CopyOf(m_accepted);
    m_editCopy = CopyOf(m_accepted);
    UpdateReferrers(before);
    return true;
}

void NodeProperty::ResetAccepted() {
    if (m_owner->get_State() != kStateDetached) {
        return;
    }
    if (Instances() == 1) {
        m_accepted = m_definition->GetDefaultValue();
        return;
    }
    RefPtr<ArrayList> list = new ArrayList(static_cast<int>(Instances()));
    for (uint32_t i = 0; list != nullptr && i < Instances(); ++i) {
        list->Add(m_definition->GetDefaultValue());
    }
    m_accepted = list.Get();
}

// ---------------------------------------------------------------------------------------------
// Checks

bool NodeProperty::IsEnabled() const { return IsEnabledFor(m_owner, m_definition); }

bool NodeProperty::IsEnabledFor(Node* owner, NodeClassProperty* definition) {
    if (!NodeSet::IsPropertyIncluded(owner->get_Document(), definition)) {
        return false;
    }
    ConditionParser* enabledIf = definition->get_EnabledIf();
    return enabledIf == nullptr || enabledIf->Filter(owner);
}

RefPtr<Error> NodeProperty::CheckFailure(Error* error, const Object* value) const {
    if (error != nullptr) {
        return error;
    }
    // A reference text still standing as text did not resolve; the check refuses it without a
    // word, but the text names the fault.
    if (IsReference()) {
        if (const String* text = String::Cast(const_cast<Object*>(value))) {
            return ErrorInvalidPath(text);
        }
        // The none a text that named nothing left behind (an object's name may not be none,
        // which its check refuses without a word): the resolver's error names the text.
        if (IsNull(value) && m_error != nullptr) {
            return m_error;
        }
    }
    return ErrorUnknownError();
}

void NodeProperty::SetCheckError(Error* error, const Object* value) {
    auto code = [](const Error* e) -> uint32_t {
        return e != nullptr && e->get_Code() != nullptr ? e->get_Code()->get_Number() : 0;
    };
    // A null value keeps the error it already has against NullNotAllowed.
    if (IsNull(value) && m_error != nullptr && code(error) == ErrorNumber::NullNotAllowed) {
        return;
    }
    // A collection that lost its unresolved items keeps the resolver's error, which names the
    // texts, against the count that their removal left too small.
    if (code(m_error) == ErrorNumber::InCollection && code(error) == ErrorNumber::CollectionToFewValues) {
        return;
    }
    m_error = error;
}

bool NodeProperty::Validate(bool force) {
    if (!force && !m_owner->HasFlag(kNodeEditing)) {
        return false;
    }
    if (m_owner->get_State() == kStateDeleted) {
        return false;
    }
    if (!IsEnabled()) {
        m_error = nullptr;
        SetFlag(kPropertyEnabled, false);
        return true;
    }
    const bool wasEnabled = HasFlag(kPropertyEnabled);
    SetFlag(kPropertyEnabled, true);
    // A stand-in is not what the document holds: judged again, a nullable reference would pass
    // and a default text would fail without a cause, so the refusal of the value it replaced
    // stands (a later edit of another object rechecks its referrers, and the report must not
    // depend on whether one happened).
    if (HasFlag(kPropertyStandIn) && m_error != nullptr) {
        return false;
    }
    if (HasFlag(kPropertyModified) && IsDNProperty() && m_owner->get_Parent() != nullptr) {
        const uint32_t version = CurrentVersion();
        if (m_owner->get_Parent()->HasNameCollision(m_owner, version)) {
            RefPtr<String> name = m_owner->GetName(version);
            m_error = ErrorNameCollision(name != nullptr ? name.Get() : String::Empty);
            return false;
        }
    }
    if (!IsReference() && !force && !HasFlag(kPropertyModified) && wasEnabled) {
        m_error = nullptr;
        return true;
    }
    uint32_t first = 0;
    uint32_t last = 0;
    CheckedInstances(&first, &last);
    for (uint32_t i = first; i < last; ++i) {
        RefPtr<Object> value = GetValueAtVersion(static_cast<int32_t>(i), 0);
        RefPtr<Error> error;
        if (!m_definition->CheckValue(value, m_owner->get_Document(), this, &error)) {
            SetCheckError(CheckFailure(error, value), value);
            return false;
        }
    }
    m_error = nullptr;
    return true;
}

int NodeProperty::ValidateUntouched(Node* owner, int index, bool force) {
    // The steps of Validate for a value that is the definition's default and no error. A
    // reference to an object resolves and may close a cycle, a unique value and the name look
    // at the owner: those are checked on the object. A reference holding none refers to
    // nothing (the referrers' recheck meets many: a rule's unused NAT pool, schedule...).
    const NodeClass* nodeClass = owner->get_NodeClass();
    NodeClassProperty* definition = nodeClass->GetProperty(index);
    const bool reference = definition->IsReferenceDefinition();
    if ((reference && (definition->IsMultiValued() || FixedDefault(definition) != DBNull::Value)) ||
        definition->get_UniqueMode() != 0 || definition == nodeClass->get_DNProperty()) {
        return -1;
    }
    if ((!force && !owner->HasFlag(kNodeEditing)) || owner->get_State() == kStateDeleted) {
        return 0;
    }
    // Conditions and checks may ask for the property's object meanwhile: what they made
    // takes the rest.
    auto flags = [&]() { return Node::SlotFlags(owner->m_slots.words[index]); };
    auto setFlags = [&](uint8_t value) {
        if (owner->IsPropertyUntouched(index)) {
            owner->m_slots.words[index] = Node::UntouchedSlot(value);
        } else {
            owner->GetNodePropertyAt(index)->m_flags = value;
        }
    };
    const bool enabled = IsEnabledFor(owner, definition);
    if (!owner->IsPropertyUntouched(index)) {
        return owner->GetNodePropertyAt(index)->Validate(force) ? 1 : 0;
    }
    if (!enabled) {
        setFlags(static_cast<uint8_t>(flags() & ~kPropertyEnabled));
        return 1;
    }
    const bool wasEnabled = (flags() & kPropertyEnabled) != 0;
    setFlags(static_cast<uint8_t>(flags() | kPropertyEnabled));
    // A reference is checked even when nothing changed, as Validate does.
    if (!reference && !force && (flags() & kPropertyModified) == 0 && wasEnabled) {
        return 1;
    }
    RefPtr<Object> value = owner->GetPropertyValueAtIndex(index, 0, 0);
    RefPtr<Error> error;
    if (definition->CheckValue(value, owner->get_Document(), nullptr, &error)) {
        if (!owner->IsPropertyUntouched(index)) {
            owner->GetNodePropertyAt(index)->m_error = nullptr;
        }
        return 1;
    }
    NodeProperty* property = owner->GetNodePropertyAt(index);
    if (property != nullptr) {
        property->SetCheckError(property->CheckFailure(error, value), value);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Referenced nodes

RefPtr<ArrayList> NodeProperty::GetReferencedNodes(uint32_t mask) const {
    if (!IsReference()) {
        return nullptr;
    }
    Targets targets;
    targets.Collect(*this, mask);
    return targets.ToList();
}

void NodeProperty::UpdateReferrers(const Targets& before) {
    if (!IsReference() || !before.Whole()) {
        return;
    }
    Targets after;
    after.Collect(*this, 7);
    if (!after.Whole()) {
        return;
    }
    for (int i = 0; i < after.Count(); ++i) {
        if (!before.Contains(after.At(i))) {
            after.At(i)->AddReferrer(this);
        }
    }
    for (int i = 0; i < before.Count(); ++i) {
        if (!after.Contains(before.At(i))) {
            before.At(i)->RemoveReferrer(this);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Resolving references

bool NodeProperty::IsEnabledOnce(int8_t* enabled) const {
    if (*enabled < 0) {
        *enabled = IsEnabled() ? 1 : 0;
    }
    return *enabled == 1;
}

bool NodeProperty::ResolveValue(RefPtr<Object>* value, RefPtr<Error>* error, int8_t* enabled) {
    const auto* reference = NodeClassPropertyRef::Cast(m_definition.Get());
    NodeSet* document = m_owner->get_Document();
    if (*value == nullptr) {
        return Fail(error, [] { return ErrorInvalidValueNullRef(); });
    }
    if (IsNull(*value)) {
        return m_definition->get_AllowNull() || !IsEnabledOnce(enabled) ||
               Fail(error, [] { return ErrorInvalidValueNullRef(); });
    }
    auto keyword = [&](const String* text) {
        return m_definition->get_Enums() != nullptr &&
               m_definition->get_Enums()->GetValuesFor(document, text) != nullptr;
    };
    auto resolve = [&](const String* text, RefPtr<Error>* cause) -> RefPtr<Object> {
        SetFlag(kPropertyResolved, true);
        RefPtr<Node> node = reference->ResolveReference(text, document, cause);
        if (node == nullptr && WantsError(cause) && *cause == nullptr) {
            *cause = ErrorInvalidValueRef(text);
        }
        return RefPtr<Object>(node.Get());
    };
    if (!MultiValued()) {
        if (Node::Cast(*value) != nullptr) {
            return true;
        }
        if (const String* text = String::Cast(*value)) {
            if (keyword(text)) {
                return true;
            }
            RefPtr<String> keep = const_cast<String*>(text);
            RefPtr<Error> cause;
            RefPtr<Object> node = resolve(keep, WantsError(error) ? &cause : error);
            if (node != nullptr) {
                *value = node;
                return true;
            }
            *value = DBNull::Value;
            if (WantsError(error)) {
                *error = cause;
            }
            return false;
        }
        RefPtr<String> text = (*value)->ToString();
        return Fail(error, [&] { return ErrorInvalidValueRef(text); });
    }
    auto* list = NodePropertyValueCollection::Cast(value->Get());
    if (list == nullptr) {
        RefPtr<String> text = (*value)->ToString();
        return Fail(error, [&] { return ErrorInvalidValueRef(text); });
    }
    bool result = true;
    auto addInner = [&](RefPtr<Error> cause) {
        if (!WantsError(error)) {
            return;
        }
        if (*error == nullptr) {
            *error = ErrorInCollection();
        }
        (*error)->AddInnerError(cause);
    };
    const bool frozen = list->get_Frozen();
    for (int i = 0; i < list->get_Count();) {
        Object* item = list->get_Item(i);
        if (Node::Cast(item) != nullptr) {
            ++i;
            continue;
        }
        if (const String* text = String::Cast(item)) {
            if (keyword(text)) {
                ++i;
                continue;
            }
            RefPtr<String> keep = const_cast<String*>(text);
            RefPtr<Error> cause;
            RefPtr<Object> node = resolve(keep, &cause);
            list->set_Frozen(false);
            if (node != nullptr) {
                list->set_Item(i, node);
                ++i;
            } else {
                addInner(cause);
                list->RemoveAt(i);
                result = false;
            }
            list->set_Frozen(frozen);
            continue;
        }
        if (item == nullptr) {
            addInner(ErrorInvalidValueNullRef());
        } else {
            addInner(ErrorInvalidValueRef(item->ToString()));
        }
        ++i;
    }
    return result;
}

void NodeProperty::ResolveVersion(RefPtr<Object>* version, RefPtr<Error>* error, int8_t* enabled,
                                  bool* ok) {
    if (Instances() == 1) {
        if (!ResolveValue(version, error, enabled)) {
            *ok = false;
        }
        return;
    }
    ArrayList* list = ArrayList::Cast(version->Get());
    uint32_t first = 0;
    uint32_t last = 0;
    CheckedInstances(&first, &last);
    for (uint32_t i = first; list != nullptr && i < last; ++i) {
        RefPtr<Object> item = list->get_Item(static_cast<int>(i));
        if (!ResolveValue(&item, error, enabled)) {
            *ok = false;
        }
        list->set_Item(static_cast<int>(i), item);
    }
}

bool NodeProperty::ResolveReferences() {
    if (!IsReference()) {
        return true;
    }
    // Only a text is resolved: a property whose versions hold none keeps every value and its
    // targets, and their referrer lists need no update (most of a whole-document pass).
    const bool texts = HoldsText(m_accepted) || HoldsText(m_committed) || HoldsText(m_editCopy);
    Targets before;
    if (texts) {
        before.Collect(*this, 7);
    }
    // The condition matters only for a value that stays unresolved or a null one, which few
    // are. Resolving changes this property's values alone, so a condition that reads only the
    // others (and calls nothing that could look further) is asked when first needed; any other
    // is asked before anything changes, as ever.
    int8_t enabled = -1;
    ConditionParser* condition = m_definition->get_EnabledIf();
    if (condition != nullptr && !condition->ReadsOnlyPropertiesOtherThan(m_definition->get_Name())) {
        IsEnabledOnce(&enabled);
    }
    RefPtr<Error> error;
    bool ok = true;
    const bool committed = m_owner->HasFlag(kNodeHasCommitted);
    if (committed) {
        ResolveVersion(&m_committed, &error, &enabled, &ok);
    }
    if (!committed || m_editCopy.Get() != m_committed.Get()) {
        ResolveVersion(&m_editCopy, &error, &enabled, &ok);
    }
    if (texts) {
        UpdateReferrers(before);
    }
    if (!ok && IsEnabledOnce(&enabled)) {
        m_error = error != nullptr ? error.Get() : ErrorUnknownError().Get();
        // The none (or the shorter list) left in place of a text that named nothing is a
        // stand-in: a nullable reference would pass a later check, which an edit of any object
        // the owner refers to runs (an Ethernet's broadcast rechecks every rule naming it), and
        // the text the gateway lacks would go through without a word.
        SetFlag(kPropertyStandIn, true);
        return false;
    }
    return true;
}

void NodeProperty::CheckOrResetValue(int8_t* enabled, RefPtr<Object>* value) {
    NodeSet* document = m_owner->get_Document();
    if (m_definition->CheckValue(*value, document, this, nullptr)) {
        return;
    }
    // Asked at the first refusal, before any value of the recheck changed.
    if (*enabled < 0) {
        *enabled = IsEnabled() ? 1 : 0;
    }
    // Most refusals are of disabled properties (a rule's empty multiplex list, refused by its
    // minimum on every rule) and report nothing: the check that names the cause runs again,
    // on the same values, only for a refusal that is reported.
    RefPtr<Error> error;
    if (*enabled == 1) {
        m_definition->CheckValue(*value, document, this, &error);
    }
    Targets before;
    before.Collect(*this, 7);
    TouchUniqueIndex();
    // The error rule looks at the value that failed: a null left by a reference that did not
    // resolve keeps the resolver's error, which names the text, even when a default replaces it.
    const RefPtr<Object> failed = *value;
    *value = m_definition->GetDefaultValue();
    UpdateReferrers(before);
    if (*enabled == 1) {
        SetCheckError(CheckFailure(error, failed), failed);
        SetFlag(kPropertyStandIn, true);
    }
}

bool NodeProperty::RecheckUntouched(Node* owner, int index) {
    // Every version holds none, which the check passes: the recheck changes nothing but the
    // flag it clears. (Refused, or holding a text or an object, it takes the object.)
    NodeClassProperty* definition = owner->get_NodeClass()->GetProperty(index);
    if (!definition->IsReferenceDefinition() || definition->IsMultiValued() ||
        !definition->get_AllowNull() || definition->get_UniqueMode() != 0 ||
        FixedDefault(definition) != DBNull::Value) {
        return false;
    }
    uintptr_t& slot = owner->m_slots.words[index];
    slot = Node::UntouchedSlot(static_cast<uint8_t>(Node::SlotFlags(slot) & ~kPropertyResolved));
    return true;
}

void NodeProperty::RecheckReferences() {
    if (!IsReference()) {
        return;
    }
    // The condition matters only for a value the check refuses, which few are (a check reads
    // values and changes none, so the answer is the one it would have been here).
    int8_t enabled = -1;
    const bool committed = m_owner->HasFlag(kNodeHasCommitted);
    auto stateRule = [&](const Object* committedValue, const Object* acceptedValue) {
        if (HasFlag(kPropertyResolved) && m_owner->HasFlag(kNodeHasOriginal) &&
            m_definition->CompareValues(committedValue, acceptedValue) != 0 &&
            m_owner->get_State() == kStateUnchanged) {
            m_owner->set_State(kStateModified);
        }
    };
    if (Instances() == 1) {
        if (committed) {
            CheckOrResetValue(&enabled, &m_committed);
        }
        if (!committed || m_editCopy.Get() != m_committed.Get()) {
            CheckOrResetValue(&enabled, &m_editCopy);
        }
        stateRule(m_committed, m_accepted);
    } else {
        ArrayList* edit = ArrayList::Cast(m_editCopy.Get());
        ArrayList* committedList = ArrayList::Cast(m_committed.Get());
        ArrayList* accepted = ArrayList::Cast(m_accepted.Get());
        // An instance the helper does not select keeps its unresolved text.
        uint32_t first = 0;
        uint32_t last = 0;
        CheckedInstances(&first, &last);
        for (uint32_t i = first; i < last; ++i) {
            const int at = static_cast<int>(i);
            if (m_owner->HasFlag(kNodeEditing) && edit != nullptr) {
                RefPtr<Object> item = edit->get_Item(at);
                CheckOrResetValue(&enabled, &item);
                edit->set_Item(at, item);
            }
            if (committed && committedList != nullptr) {
                RefPtr<Object> item = committedList->get_Item(at);
                CheckOrResetValue(&enabled, &item);
                committedList->set_Item(at, item);
            }
            stateRule(committedList != nullptr ? committedList->get_Item(at) : nullptr,
                      accepted != nullptr ? accepted->get_Item(at) : nullptr);
        }
    }
    SetFlag(kPropertyResolved, false);
}

// ---------------------------------------------------------------------------------------------
// Dropping references

bool NodeProperty::ReplaceInValue(RefPtr<Object>* value, Node* node) {
    auto replacement = [&](Object* item) -> RefPtr<Object> {
        Node* itemNode = Node::Cast(item);
        if (itemNode == nullptr) {
            return item;
        }
        if (node != nullptr) {
            return itemNode == node ? RefPtr<Object>(DBNull::Value) : RefPtr<Object>(item);
        }
        return RefPtr<Object>(itemNode->GetReferenceText().Get());
    };
    if (auto* list = NodePropertyValueCollection::Cast(value->Get())) {
        const bool frozen = list->get_Frozen();
        for (int i = 0; i < list->get_Count();) {
            RefPtr<Object> item = list->get_Item(i);
            RefPtr<Object> replaced = replacement(item);
            if (replaced.Get() == item.Get()) {
                ++i;
                continue;
            }
            list->set_Frozen(false);
            if (IsNull(replaced)) {
                list->RemoveAt(i);
            } else {
                list->set_Item(i, replaced);
                ++i;
            }
            list->set_Frozen(frozen);
        }
        return false;
    }
    RefPtr<Object> replaced = replacement(*value);
    if (replaced.Get() != value->Get()) {
        *value = replaced;
        return true;
    }
    return false;
}

void NodeProperty::ReplaceReferences(Node* node, bool editedOnly) {
    auto walk = [&](RefPtr<Object>* version) {
        if (Instances() == 1) {
            ReplaceInValue(version, node);
            return;
        }
        ArrayList* list = ArrayList::Cast(version->Get());
        for (int i = 0; list != nullptr && i < list->get_Count(); ++i) {
            RefPtr<Object> item = list->get_Item(i);
            if (ReplaceInValue(&item, node)) {
                list->set_Item(i, item);
            }
        }
    };
    // Versions that share one object are walked once; a replaced single value goes to every
    // version that held it.
    const Object* accepted = m_accepted.Get();
    const Object* committed = m_committed.Get();
    const Object* edit = m_editCopy.Get();
    if (!editedOnly) {
        walk(&m_accepted);
    }
    if (editedOnly || committed != accepted) {
        walk(&m_committed);
    } else {
        m_committed = m_accepted;
    }
    if (edit != committed && (editedOnly || edit != accepted)) {
        walk(&m_editCopy);
    } else {
        m_editCopy = edit == committed ? m_committed : m_accepted;
    }
}

void NodeProperty::ClearReferencesTo(Node* node) {
    if (!IsReference() || node == nullptr) {
        return;
    }
    Targets before;
    before.Collect(*this, 7);
    ReplaceReferences(node, false);
    UpdateReferrers(before);
}

void NodeProperty::UnresolveReferences() {
    if (!IsReference()) {
        return;
    }
    Targets before;
    before.Collect(*this, 7);
    ReplaceReferences(nullptr, false);
    UpdateReferrers(before);
}

void NodeProperty::DropReferences() {
    // No referrer list is told: a target's list goes with the target.
    if (IsReference()) {
        m_accepted = nullptr;
        m_committed = nullptr;
        m_editCopy = nullptr;
    }
}

void NodeProperty::UnresolveEditedReferences() {
    if (!IsReference()) {
        return;
    }
    Targets before;
    before.Collect(*this, 7);
    ReplaceReferences(nullptr, true);
    UpdateReferrers(before);
}

// ---------------------------------------------------------------------------------------------
// Circular references

bool NodeProperty::FindCycle(Node* node, ArrayList* path) const {
    // Depth first over the references with an explicit stack, so a long chain cannot exhaust
    // the call stack; the path's members are also kept in a table, so a long path is not
    // searched from the front at every step.
    struct Frame {
        Node* node;
        int property;
        RefPtr<ArrayList> targets;
        int next;
    };
    std::vector<Frame> stack;
    RefPtr<HashTable> onPath = new HashTable();
    if (node == nullptr || path == nullptr || onPath == nullptr) {
        return true;
    }
    for (int i = 0; i < path->get_Count(); ++i) {
        onPath->Set(path->get_Item(i), path->get_Item(i));
    }
    // 0: nothing to follow, 1: entered, -1: back at the owner.
    auto enter = [&](Node* next) {
        if (onPath->ContainsKey(next)) {
            return 0;
        }
        if (next == m_owner) {
            return -1;
        }
        if (next->get_NodeClass() == nullptr ||
            !next->get_NodeClass()->HasFlag(kClassInReferenceCycle)) {
            return 0;
        }
        path->Add(next);
        onPath->Set(next, next);
        stack.push_back(Frame{next, 0, nullptr, 0});
        return 1;
    };
    if (enter(node) == -1) {
        return false;
    }
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.targets != nullptr && top.next < top.targets->get_Count()) {
            Node* next = static_cast<Node*>(top.targets->get_Item(top.next++));
            if (enter(next) == -1) {
                return false;  // the path keeps the chain that leads back
            }
            continue;
        }
        Node* current = top.node;
        top.targets = nullptr;
        while (top.targets == nullptr && top.property < current->get_PropertyCount()) {
            const int at = top.property++;
            const auto* reference = NodeClassPropertyRef::Cast(current->get_NodeClass()->GetProperty(at));
            if (reference == nullptr ||
                (reference->get_ReferenceFlags() & kRefAllowCircularReference) != 0) {
                continue;
            }
            Targets collected;
            collected.CollectValue(current->GetPropertyValueAtIndex(at, kSelectedInstance, 0));
            RefPtr<ArrayList> targets = collected.ToList();
            if (targets == nullptr) {
                continue;
            }
            top.targets = targets;
            top.next = 0;
        }
        if (top.targets != nullptr) {
            continue;
        }
        onPath->Remove(current);
        path->RemoveAt(path->get_Count() - 1);
        stack.pop_back();
    }
    return true;
}

bool NodeProperty::CheckCircularReference(Object* target) {
    Node* start = Node::Cast(target);
    if (!IsReference() || start == nullptr) {
        return true;
    }
    const NodeClass* ownerClass = m_owner->get_NodeClass();
    if (ownerClass == nullptr || !ownerClass->HasFlag(kClassInReferenceCycle)) {
        return true;
    }
    RefPtr<ArrayList> path = new ArrayList();
    if (path == nullptr || FindCycle(start, path)) {
        return true;
    }
    if (path->get_Count() == 0) {
        m_error = ErrorDirectCircularRef(m_owner);
        return false;
    }
    Local<StringBuilder> chain;
    chain.Append(m_owner->GetReferenceText().Get());
    chain.Append(" --> ");
    for (int i = 0; i < path->get_Count(); ++i) {
        chain.Append(static_cast<Node*>(path->get_Item(i))->GetReferenceText().Get());
        chain.Append(" --> ");
    }
    chain.Append(m_owner->GetReferenceText().Get());
    m_error = ErrorCircularRef(chain.ToString());
    return false;
}
