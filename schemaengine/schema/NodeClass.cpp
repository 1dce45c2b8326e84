/*
 * Builds the classes of a configuration schema from their XML elements and then answers questions
 * about their properties, children and ancestry. Four steps run in a fixed order: reading takes in
 * attributes, properties and bases, resolving turns child class names into pointers, expanding
 * adds derived child classes and hands out slots, and validating checks conditions and settles the
 * DN. Texts that cannot be settled while reading wait in the schema's pending table, keyed by the
 * class or child entry, until resolving or validating removes them. A global generation counter,
 * raised whenever a class gains a base, tells each class when its remembered lineage is out of
 * date.
 */
#include "schemaengine/schema/NodeClass.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/HashTable.h"
#include "schemaengine/runtime/NoCase.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/BorrowedList.h"
#include "schemaengine/schema/ConditionParser.h"
#include "schemaengine/schema/ErrorCell.h"
#include "schemaengine/schema/IndexableHashtable.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/NodeClassPropertyRef.h"
#include "schemaengine/schema/NodeClassPropertyString.h"
#include "schemaengine/schema/Schema.h"
#include "schemaengine/schema/SchemaHelper.h"

namespace {

RefPtr<String> Lit(const char* text) { return String::FromLiteral(text); }

// The attribute texts of a class that are read once the whole schema is known.
class ClassLoadRecord : public Object {
    ENGINE_OBJECT_AS(ClassLoadRecord, Object)

public:
    ClassLoadRecord() = default;

    // Split and looked up while the class itself is still being read, so the bases it names have
    // to be known to the schema by then. The other two texts are needed again in Validate.
    RefPtr<String> extends;
    RefPtr<String> dnProperty;
    // A comma-separated list of property names, which Validate turns into m_defaultProperties.
    RefPtr<String> defaultProperty;

protected:
    ~ClassLoadRecord() override = default;
};

// The result is borrowed from the schema's pending table, so it must not be used once Validate has
// removed the entry. The unchecked cast holds because NodeClass::Read files a ClassLoadRecord
// under a class key, while the plain strings in the same table are filed under child entries.
ClassLoadRecord* RecordOf(const NodeClass* nodeClass) {
    Schema* schema = nodeClass->get_Schema();
    if (schema == nullptr) {
        return nullptr;
    }
    return static_cast<ClassLoadRecord*>(schema->GetPendingTable()->Get(nodeClass));
}

// Registered for TypeId::NodeClass alone, which is what allows the cast without a type check.
RefPtr<String> ClassNameText(const Object* argument) {
    return static_cast<const NodeClass*>(argument)->ToString();
}

// Bumped whenever a class takes a base: the lineages `IsBaseOf` keeps are gathered again.
// Starts at 1, so a class that never gathered one (generation 0) does at its first question.
std::atomic<uint32_t> g_basesGeneration{1};

bool IsElement(const String* name, const char* expected) {
    return String::Compare(name, expected, false) == 0;
}

}  // namespace

// A new class is its own index base until Read finds a marked one among its bases, so by default
// it shares an index with no other class. Property names go through the NoCase comparer, so two
// names that differ only in case collide.
NodeClass::NodeClass(Schema* schema, const String* name)
    : m_schema(schema),
      m_name(const_cast<String*>(name)),
      m_bases(new BorrowedList(0)),
      m_ownProperties(new ArrayList(2)),
      m_propertyTable(new IndexableHashtable(NoCase::get_Default().Get())),
      m_parents(new BorrowedList(1)),
      m_indexBase(this) {
    // Errors that name a class print its name.
    Error::SetArgumentText(TypeId::NodeClass, &ClassNameText);
}

NodeClass::~NodeClass() = default;

// Renaming does not rekey the child tables that already hold this class under its old name, and
// lookups there go by the current name. ChildPosition notices the new string and searches again.
void NodeClass::set_Name(const String* name) { m_name = const_cast<String*>(name); }
void NodeClass::set_ClassHelper(NodeClassHelper* helper) { m_classHelper = helper; }
void NodeClass::set_IncludeIf(ConditionParser* condition) { m_includeIf = condition; }

void NodeClass::SetFlag(uint8_t flag, bool on) noexcept {
    m_flags = on ? static_cast<uint8_t>(m_flags | flag) : static_cast<uint8_t>(m_flags & ~flag);
}

bool NodeClass::IsSchemaContext() const noexcept {
    return m_schema != nullptr && m_schema->get_ContextClass() == this;
}

// A class that has no name yet yields String::Empty rather than null, so callers can format the
// result directly.
RefPtr<String> NodeClass::ToString() const {
    return m_name != nullptr ? m_name : RefPtr<String>(String::Empty);
}

// For a class named "user" the resource key is "*S.user.*N"; without such a resource the plain
// class name is shown.
RefPtr<String> NodeClass::GetDisplayName() const {
    RefPtr<String> text;
    if (NodeEngine::GetStringResource(String::Format("*S.{0}.*N", m_name), &text)) {
        return text;
    }
    return ToString();
}

// Falls back in two steps: first to the display name resource, then to the class name.
RefPtr<String> NodeClass::GetDescription() const {
    RefPtr<String> text;
    if (NodeEngine::GetStringResource(String::Format("*S.{0}.*D", m_name), &text)) {
        return text;
    }
    return GetDisplayName();
}

// ---------------------------------------------------------------------------------------------
// Reading

bool NodeClass::Read(NodeParser* parser, RefPtr<Error>* error) {
    // Returns false without setting an error, so a caller cannot take a missing error for success.
    // A finalised class is refused because its property positions and DN are already settled.
    if (HasFlag(kClassFinalised) || parser == nullptr || m_schema == nullptr) {
        return false;
    }
    // The record goes into the pending table before anything is parsed, so that Validate can later
    // find the dnProperty and defaultProperty texts by this class.
    RefPtr<ClassLoadRecord> record = new ClassLoadRecord();
    if (record == nullptr || !m_schema->GetPendingTable()->Set(this, record)) {
        return Fail(error, [] { return ErrorUnknownError(); });
    }
    // The attribute reads below pass no error slot; a failure is picked up from the parser's
    // pending error after CheckUnreadAttributes. A new attribute must be read before that check,
    // or it counts as unread.
    parser->LoadAttributes();
    m_name = parser->GetAttribute(Lit("name"), true, nullptr, nullptr);
    record->dnProperty = parser->FindAttribute(Lit("dnProperty"), false, nullptr);
    record->extends = parser->FindAttribute(Lit("extends"), false, nullptr);
    const bool nonSyncable = parser->GetAttributeBool(Lit("nonSyncable"), false, false, nullptr);
    const bool runtimeOnly = parser->GetAttributeBool(Lit("runtimeOnly"), false, false, nullptr);
    record->defaultProperty = parser->FindAttribute(Lit("defaultProperty"), false, nullptr);
    const bool isVirtual = parser->GetAttributeBool(Lit("virtual"), false, false, nullptr);
    const bool singular = parser->GetAttributeBool(Lit("singular"), false, false, nullptr);
    bool indexed = parser->GetAttributeBool(Lit("indexed"), false, false, nullptr);
    const bool noDN = parser->GetAttributeBool(Lit("noDNProperty"), false, false, nullptr);
    RefPtr<String> includeIf = parser->FindAttribute(Lit("includeIf"), false, nullptr);
    if (!parser->CheckUnreadAttributes()) {
        return FailWithError(error, parser->GetPendingError());
    }
    SetFlag(kClassNonSyncable, nonSyncable);
    SetFlag(kClassRuntimeOnly, runtimeOnly);
    if (includeIf != nullptr) {
        m_includeIf = new ConditionParser(includeIf);
    }

    for (int32_t id = parser->FirstChild(0); id != 0; id = parser->NextSibling(id)) {
        RefPtr<String> element = parser->get_ElementName();
        if (IsElement(element, "assert")) {
            parser->LoadAttributes();
            RefPtr<String> condition = parser->GetAttribute(Lit("condition"), true, nullptr, nullptr);
            if (!parser->CheckUnreadAttributes()) {
                FailWithError(error, parser->GetPendingError());
                return WrapError(error, "In assert");
            }
            // The class's own asserts are appended without a test for duplicates. Those of the
            // bases come later through AddAssert, which drops a text that is already present.
            RefPtr<ConditionParserAssert> assert = new ConditionParserAssert(condition, this);
            if (m_asserts == nullptr) {
                m_asserts = new ArrayList(1);
            }
            if (assert == nullptr || m_asserts == nullptr) {
                return Fail(error, [] { return ErrorUnknownError(); });
            }
            m_asserts->Add(assert);
            continue;
        }
        if (IsElement(element, "child")) {
            if (!ReadChildEntry(parser, error)) {
                return WrapError(error, "In child element");
            }
            continue;
        }
        RefPtr<NodeClassProperty> definition;
        // A property can be written in two ways: a "property" element whose "type" attribute names
        // the type, or an element whose own name is the type. Only the first form falls back to
        // the named types when CreateByTypeName does not know the name.
        if (IsElement(element, "property")) {
            parser->LoadAttributes();
            RefPtr<String> type = parser->FindAttribute(Lit("type"), true, nullptr);
            if (Error* pending = parser->GetPendingError()) {
                return FailWithError(error, pending);
            }
            definition = NodeClassProperty::CreateByTypeName(type, this);
            if (definition == nullptr) {
                definition = NodeClassProperty::CreateFromNamedType(type, this);
            }
            if (definition == nullptr) {
                return Fail(error, [&] {
                    return ErrorCustom(String::Format("Invalid type \"{0}\"", type));
                });
            }
        } else {
            definition = NodeClassProperty::CreateByTypeName(element, this);
            if (definition == nullptr) {
                return Fail(error, [&] { return ErrorUnknownXmlElem(element); });
            }
        }
        // The definition joins the own properties before its name has been read. That is why the
        // property table is not filled here but after the loop, by BuildPropertyTable.
        m_ownProperties->Add(definition);
        if (!definition->ReadCommonAttributes(parser, error)) {
            return WrapError(error, String::Format("In property {0}", definition->get_Name()).Get());
        }
    }
    // The loop ends on id 0, so a parser error that stopped the walk would look like the end of
    // the children without this test.
    if (Error* pending = parser->GetPendingError()) {
        return FailWithError(error, pending);
    }

    // The DN candidate is the property the "dnProperty" attribute names; it goes first.
    RefPtr<NodeClassProperty> dn;
    // Collects the properties other than the DN in table order: the class's own first, then those
    // of each base in the order "extends" lists them. This order fixes the value index in every
    // node of the class.
    RefPtr<ArrayList> rest = new ArrayList();
    if (rest == nullptr) {
        return Fail(error, [] { return ErrorUnknownError(); });
    }
    auto isDN = [&](const NodeClassProperty* definition) {
        return record->dnProperty != nullptr &&
               String::Compare(definition->get_Name(), record->dnProperty, true) == 0;
    };
    for (int i = 0; i < m_ownProperties->get_Count(); ++i) {
        auto* definition = static_cast<NodeClassProperty*>(m_ownProperties->get_Item(i));
        if (isDN(definition)) {
            dn = definition;
        } else {
            rest->Add(definition);
        }
    }
    if (record->extends != nullptr) {
        RefPtr<StringCollection> names = record->extends->Split(',');
        for (int i = 0; names != nullptr && i < names->get_Count(); ++i) {
            String* baseName = names->get_Item(i);
            // Unlike child classes, which may be declared later and wait for ResolveChildren, a
            // base must already be found here, because its properties and asserts are taken over
            // at once.
            NodeClass* base = m_schema->FindClass(baseName, true);
            if (base == nullptr) {
                return Fail(error, [&] {
                    return ErrorCustom(String::Format(
                        "The specified base class \"{0}\" is undefined", baseName));
                });
            }
            // From here on the base points down to a class whose own reading may still fail. The
            // schema is told of the link below, and RemoveDerived is the way to take it back.
            if (base->m_derived == nullptr) {
                base->m_derived = new ArrayList(1);
            }
            if (base->m_derived != nullptr) {
                base->m_derived->Add(this);
            }
            m_bases->Add(base);
            // Raised after the base has been added, so a lineage gathered from now on includes it
            // and those gathered earlier no longer count as current.
            g_basesGeneration.fetch_add(1, std::memory_order_relaxed);
            m_schema->NoteDerivedLink(base, this);
            for (int a = 0; base->m_asserts != nullptr && a < base->m_asserts->get_Count(); ++a) {
                AddAssert(static_cast<ConditionParser*>(base->m_asserts->get_Item(a)));
            }
            // The base's table is already flat and includes what it inherited itself, so walking
            // the direct bases is enough. The definitions are shared with the base, not copied.
            for (int p = 0; p < base->get_PropertyCount(); ++p) {
                NodeClassProperty* definition = base->GetProperty(p);
                if (isDN(definition)) {
                    dn = definition;
                } else {
                    rest->Add(definition);
                }
            }
        }
    }
    if (!BuildPropertyTable(dn, rest, error)) {
        return false;
    }

    // The first match decides the kind, and a class that declares nothing keeps the default
    // kClassNamed until the check below rejects it. On a virtual class "indexed" means something
    // else: it marks the class as the common index base of the classes derived from it. The local
    // flag is then cleared so that it does not count as a naming declaration.
    if (isVirtual) {
        m_kind = kClassVirtual;
        if (indexed) {
            SetFlag(kClassIndexBase, true);
            indexed = false;
        }
    } else if (singular) {
        m_kind = kClassSingular;
    } else if (indexed) {
        m_kind = kClassIndexed;
    } else if (record->dnProperty != nullptr) {
        m_kind = kClassNamed;
    } else if (noDN) {
        m_kind = kClassWithoutDN;
    }
    // dnProperty and noDNProperty together count as one declaration. With dnProperty and indexed
    // the sum is 1 + 0 + 1 = 2, which is an error; on a virtual class the same pair gives 1 + 0 +
    // 0 = 1 and passes, as indexed was cleared above.
    const int declarations = ((record->dnProperty != nullptr || noDN) ? 1 : 0) +
                             (singular ? 1 : 0) + (indexed ? 1 : 0);
    if (declarations == 0 && m_kind != kClassVirtual) {
        return Fail(error, [] {
            return ErrorCustom(
                Lit("No DN property specified, must be declared virtual, indexed or singular"));
        });
    }
    if (declarations > 1) {
        return Fail(error, [] {
            return ErrorCustom(Lit("cannot specify more than one of: dnProperty, singular and indexed"));
        });
    }
    NodeClass* indexBase = nullptr;
    // The first base, in "extends" order, whose ancestry holds a marked class decides. Classes
    // that end up with the same index base share one child slot under a parent, see AssignSlots.
    for (int i = 0; i < m_bases->get_Count() && indexBase == nullptr; ++i) {
        indexBase = FindIndexBase(static_cast<NodeClass*>(m_bases->get_Item(i)));
    }
    m_indexBase = indexBase != nullptr ? indexBase : this;
    return true;
}

// Depth-first search that starts with the class itself, so a marked class is returned before its
// own bases are looked at. Null means that no class on the way up is marked.
NodeClass* NodeClass::FindIndexBase(NodeClass* nodeClass) {
    if (nodeClass->HasFlag(kClassIndexBase)) {
        return nodeClass;
    }
    for (int i = 0; i < nodeClass->m_bases->get_Count(); ++i) {
        if (NodeClass* found = FindIndexBase(static_cast<NodeClass*>(nodeClass->m_bases->get_Item(i)))) {
            return found;
        }
    }
    return nullptr;
}

// Returns false when nothing was added, be it for a null condition, a failed allocation or a text
// that is already there. Read ignores the result, since a repeated text is expected when two bases
// pass on the same assert.
bool NodeClass::AddAssert(ConditionParser* condition) {
    if (condition == nullptr) {
        return false;
    }
    if (m_asserts == nullptr) {
        m_asserts = new ArrayList(1);
        if (m_asserts == nullptr) {
            return false;
        }
    }
    for (int i = 0; i < m_asserts->get_Count(); ++i) {
        const auto* existing = static_cast<const ConditionParser*>(m_asserts->get_Item(i));
        if (String::Compare(existing->get_Text(), condition->get_Text(), false) == 0) {
            return false;
        }
    }
    m_asserts->Add(condition);
    return true;
}

// Rebuilds the table from nothing with the DN at position 0, followed by the rest in the given
// order. A name that is met twice is an error, even when both are the same definition reached
// through two bases.
bool NodeClass::BuildPropertyTable(NodeClassProperty* dn, ArrayList* rest, RefPtr<Error>* error) {
    m_propertyTable->Clear();
    auto enter = [&](NodeClassProperty* definition) {
        if (NodeClassProperty* existing = FindProperty(definition->get_Name())) {
            return Fail(error, [&] {
                return ErrorCustom(String::Format(
                    "Multiple definition of property {0}: defined in {1}, but already defined in "
                    "{2}",
                    definition->get_Name(),
                    definition->get_Owner() != nullptr ? definition->get_Owner()->get_Name() : nullptr,
                    existing->get_Owner() != nullptr ? existing->get_Owner()->get_Name() : nullptr));
            });
        }
        // The key is the definition's own name string, so the name has to be final by now. The
        // cast only removes const, because the table takes non-const keys.
        return m_propertyTable->Set(const_cast<String*>(definition->get_Name()), definition) ||
               Fail(error, [] { return ErrorUnknownError(); });
    };
    if (dn != nullptr && !enter(dn)) {
        return false;
    }
    for (int i = 0; i < rest->get_Count(); ++i) {
        if (!enter(static_cast<NodeClassProperty*>(rest->get_Item(i)))) {
            return false;
        }
    }
    return true;
}

// The entry's Read files it in this class's child table and in the pending table, so nothing more
// is done with it here.
bool NodeClass::ReadChildEntry(NodeParser* parser, RefPtr<Error>* error) {
    RefPtr<NodeClassChild> entry = new NodeClassChild();
    if (entry == nullptr) {
        return Fail(error, [] { return ErrorUnknownError(); });
    }
    return entry->Read(parser, this, error);
}

// The context has a fixed name and accepts nothing but "child" elements. It gets no load record,
// so Validate has no DN or default properties to settle for it.
bool NodeClass::ReadContext(NodeParser* parser, RefPtr<Error>* error) {
    m_name = Lit("SchemaContext");
    for (int32_t id = parser->FirstChild(0); id != 0; id = parser->NextSibling(id)) {
        RefPtr<String> element = parser->get_ElementName();
        if (!IsElement(element, "child")) {
            return Fail(error, [&] { return ErrorUnknownXmlElem(element); });
        }
        if (!ReadChildEntry(parser, error)) {
            return false;
        }
    }
    if (Error* pending = parser->GetPendingError()) {
        return FailWithError(error, pending);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Child tables

void NodeClass::AddChild(NodeClassChild* entry, const String* className) {
    if (entry == nullptr || className == nullptr) {
        return;
    }
    // The table is made with the first child, so a null table simply means a class without
    // children and the other methods test for it. Unlike the property table it is given no
    // comparer.
    if (m_childTable == nullptr) {
        m_childTable = new IndexableHashtable();
        if (m_childTable == nullptr) {
            return;
        }
    }
    m_childTable->Set(const_cast<String*>(className), entry);
}

NodeClassChild* NodeClass::FindChild(const NodeSet* document, const NodeClass* childClass) const {
    if (m_childTable == nullptr || childClass == nullptr) {
        return nullptr;
    }
    // A class without an entry gives position -1, which is passed on as it is; the test below
    // relies on a null entry coming back for it. With a null document the include condition is not
    // considered.
    auto* entry = static_cast<NodeClassChild*>(m_childTable->GetByIndex(ChildPosition(childClass)));
    if (entry != nullptr && document != nullptr && !document->IsIncluded(entry)) {
        return nullptr;
    }
    return entry;
}

int NodeClass::ChildPosition(const NodeClass* childClass) const {
    if (m_childTable == nullptr || childClass == nullptr) {
        return -1;
    }
    // Any change of the table (an entry added, replaced or removed) bumps its version.
    if (m_childPositionsVersion != m_childTable->get_Version()) {
        m_childPositions.clear();
        m_childPositionsVersion = m_childTable->get_Version();
    }
    // The name pointer is compared along with the class pointer, so an answer kept from before a
    // rename is not reused. It is a pointer comparison: an equal text in another string object
    // just leads to a new search.
    const String* name = childClass->get_Name();
    auto known = m_childPositions.find(childClass);
    if (known != m_childPositions.end() && known->second.name == name) {
        return known->second.position;
    }
    const int position = m_childTable->IndexOfKey(name);
    // Misses are remembered as well: a class without an entry is kept with -1 until the version of
    // the table changes.
    m_childPositions[childClass] = {name, position};
    return position;
}

// Passes no document, so an ordered entry counts even where a document would exclude it.
bool NodeClass::IsChildOrdered(const NodeClass* childClass) const {
    const NodeClassChild* entry = FindChild(nullptr, childClass);
    return entry != nullptr && entry->HasFlag(kChildOrdered);
}

// Has to run after the classes of the schema have been read, because each entry now looks up its
// class by name. It works once per entry, as Resolve refuses an entry that is already resolved.
bool NodeClass::ResolveChildren(RefPtr<Error>* error) {
    for (int i = 0; m_childTable != nullptr && i < m_childTable->get_Count(); ++i) {
        auto* entry = static_cast<NodeClassChild*>(m_childTable->GetByIndex(i));
        if (!entry->Resolve(this, error)) {
            return WrapError(error, "In child");
        }
    }
    return true;
}

// Lets a parent that accepts a class also accept the classes derived from it. With the single
// entry "shape", a virtual class with the derived classes "circle" and "square", the table grows
// to three entries and then loses "shape". It needs resolved entries and complete derived lists,
// so it comes after ResolveChildren.
void NodeClass::ExpandChildren() {
    if (m_childTable == nullptr) {
        return;
    }
    // The count is taken before the loop adds copies. Copies need no expansion of their own,
    // because GetClassAndDerived already reaches down to every depth.
    const int present = m_childTable->get_Count();
    for (int i = 0; i < present; ++i) {
        auto* entry = static_cast<NodeClassChild*>(m_childTable->GetByIndex(i));
        if (entry->get_Class() == nullptr) {
            continue;
        }
        RefPtr<ArrayList> derived = entry->get_Class()->GetClassAndDerived(true, false);
        for (int d = 0; derived != nullptr && d < derived->get_Count(); ++d) {
            auto* derivedClass = static_cast<NodeClass*>(derived->get_Item(d));
            // An entry that is already there wins, so limits written for a derived class are not
            // overwritten by those of its base. The test also absorbs a class that the derived
            // list holds twice.
            if (m_childTable->ContainsKey(derivedClass->get_Name())) {
                continue;
            }
            RefPtr<NodeClassChild> copy = entry->Clone();
            if (copy == nullptr) {
                continue;
            }
            // The clone brings along the limits, the include condition and the flags, among them
            // kChildResolved, so a copy must not go through Resolve. Only the class and the copy
            // mark differ from the original.
            copy->set_Class(derivedClass);
            copy->SetFlag(kChildDerivedCopy, true);
            AddChild(copy, derivedClass->get_Name());
        }
    }
    // Virtual entries can go only now, as the loop above needed them to find their derived
    // classes. The index stays put after a removal because the next entry has moved into its
    // place.
    for (int i = 0; i < m_childTable->get_Count();) {
        auto* entry = static_cast<NodeClassChild*>(m_childTable->GetByIndex(i));
        if (entry->get_Class() != nullptr && entry->get_Class()->get_Kind() == kClassVirtual) {
            m_childTable->RemoveAt(i);
        } else {
            ++i;
        }
    }
    // Slots are given out after the removal, so dropped virtual entries leave no gaps in the
    // numbering.
    AssignSlots(0);
    for (int i = 0; i < m_childTable->get_Count(); ++i) {
        NodeClass* child = static_cast<NodeClassChild*>(m_childTable->GetByIndex(i))->get_Class();
        // The parents list does not count its references, and a child class that belongs to
        // another schema is not told of this parent.
        if (child != nullptr && child->m_schema == m_schema && child->m_parents != nullptr) {
            child->m_parents->Add(this);
        }
    }
}

// Gives slots to the entries from the given position on. An entry shares the slot of an earlier
// one with the same index base, otherwise it gets the largest earlier slot plus one. For a, b, c,
// d where b and c share an index base the slots are 0, 1, 1, 2 and the slot count rises by 3.
// Entries before the start must have their slots already, and since the count is added to, the
// same entries must not be numbered twice.
void NodeClass::AssignSlots(int first) {
    if (m_childTable == nullptr) {
        return;
    }
    for (int k = first < 0 ? 0 : first; k < m_childTable->get_Count(); ++k) {
        auto* entry = static_cast<NodeClassChild*>(m_childTable->GetByIndex(k));
        const NodeClass* base = entry->get_Class() != nullptr ? entry->get_Class()->m_indexBase
                                                              : nullptr;
        int32_t largest = -1;
        bool shared = false;
        for (int j = 0; j < k; ++j) {
            auto* earlier = static_cast<NodeClassChild*>(m_childTable->GetByIndex(j));
            const NodeClass* earlierBase =
                earlier->get_Class() != nullptr ? earlier->get_Class()->m_indexBase : nullptr;
            // An entry without a class has a null base and never matches, so it gets a slot of its
            // own.
            if (base != nullptr && earlierBase == base) {
                entry->set_Slot(earlier->get_Slot());
                shared = true;
                break;
            }
            if (earlier->get_Slot() > largest) {
                largest = earlier->get_Slot();
            }
        }
        if (!shared) {
            entry->set_Slot(largest + 1);
            ++m_childSlotCount;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Validation

bool NodeClass::Validate(RefPtr<Error>* error) {
    // The flag is set before the checks, so a class that fails validation is not validated a
    // second time. A repeated call returns false and leaves the error alone.
    if (HasFlag(kClassFinalised)) {
        return false;
    }
    SetFlag(kClassFinalised, true);
    SchemaHelper* helper = m_schema != nullptr ? m_schema->get_Helper() : nullptr;
    if (m_includeIf != nullptr && !m_includeIf->Check(helper)) {
        return FailWithError(error, m_includeIf->get_Error());
    }
    for (int i = 0; m_childTable != nullptr && i < m_childTable->get_Count(); ++i) {
        ConditionParser* condition =
            static_cast<NodeClassChild*>(m_childTable->GetByIndex(i))->get_IncludeIf();
        if (condition != nullptr && !condition->Check(helper)) {
            return FailWithError(error, condition->get_Error());
        }
    }
    // Only the class's own definitions are finished here; inherited ones are shared objects that
    // belong to the own properties of a base.
    for (int i = 0; i < m_ownProperties->get_Count(); ++i) {
        auto* definition = static_cast<NodeClassProperty*>(m_ownProperties->get_Item(i));
        if (!definition->FinishLoad(error)) {
            return WrapError(error, String::Format("In property {0}", definition->get_Name()).Get());
        }
    }
    // The list includes the asserts taken over from the bases. They are checked again for this
    // class because its property table differs from theirs.
    for (int i = 0; m_asserts != nullptr && i < m_asserts->get_Count(); ++i) {
        auto* assert = static_cast<ConditionParser*>(m_asserts->get_Item(i));
        if (!assert->CheckForClass(this)) {
            return FailWithError(error, assert->get_Error());
        }
    }
    ClassLoadRecord* record = RecordOf(this);
    if (record != nullptr && record->dnProperty != nullptr) {
        const String* text = record->dnProperty;
        // The DN property may be inherited. A name that matched nothing was not reported while
        // reading, so this is where it fails.
        NodeClassProperty* dn = FindProperty(text);
        if (dn == nullptr) {
            return Fail(error, [&] {
                return ErrorCustom(String::Format("Can't find DN property \"{0}\"", text));
            });
        }
        if (!dn->CanBeDN(error)) {
            return WrapError(error,
                             String::Format("Property {0} is not allowed as DN property", text).Get());
        }
        m_dnProperty = dn;
        // This is 0 when Read found the property, since it places the DN first. It can be higher
        // when the property was added later through AddOwnProperty.
        m_dnIndex = m_propertyTable->IndexOfKey(dn->get_Name());
        // A DN property has to be at least locally unique, so a missing uniqueness rule is raised
        // here. An inherited definition is shared, which makes the change visible in the base
        // class too.
        if (dn->get_UniqueMode() == kUniqueNone) {
            dn->set_UniqueMode(kUniqueLocal);
        }
        if (const auto* reference = NodeClassPropertyRef::Cast(dn);
            reference != nullptr && reference->get_AddByRef()) {
            return Fail(error, [&] {
                return ErrorCustom(String::Format(
                    "Property {0}: A reference that is a DN property cannot allow \"add by ref\".",
                    text));
            });
        }
    }
    if (record != nullptr && record->defaultProperty != nullptr) {
        RefPtr<StringCollection> names = record->defaultProperty->Split(',');
        // The names are looked up one by one and keep the order in which the attribute lists them;
        // a single unknown name fails the whole class.
        m_defaultProperties = new ArrayList();
        for (int i = 0; names != nullptr && i < names->get_Count(); ++i) {
            String* name = names->get_Item(i);
            NodeClassProperty* definition = FindProperty(name);
            if (definition == nullptr) {
                return Fail(error, [&] {
                    return ErrorCustom(String::Format(
                        "The specified add-by-ref property \"{0}\" cannot be found", name));
                });
            }
            if (m_defaultProperties != nullptr) {
                m_defaultProperties->Add(definition);
            }
        }
    }
    // Drops the record now that its texts are used up. The raw record pointer and the text taken
    // from it must not be touched after this line. When a check above fails, the entry stays in
    // the pending table.
    if (m_schema != nullptr) {
        m_schema->GetPendingTable()->Remove(this);
    }
    // Cast gives null when "Name" is not a string property, so the flag is set just for indexed
    // classes whose "Name" is a string under the identifier text rule.
    if (m_kind == kClassIndexed) {
        const auto* name = NodeClassPropertyString::Cast(FindProperty(Lit("Name")));
        if (name != nullptr && name->get_TextRule() == kTextRuleIdentifier) {
            SetFlag(kClassNameIndexed, true);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Properties and class relations

bool NodeClass::AddOwnProperty(NodeClassProperty* definition) {
    if (definition == nullptr || m_ownProperties == nullptr || m_propertyTable == nullptr) {
        return false;
    }
    m_ownProperties->Add(definition);
    // A name that is already taken still counts as success: the definition then stands in the own
    // properties alone, and FindProperty keeps returning the earlier one. BuildPropertyTable
    // treats the same case as an error.
    if (m_propertyTable->ContainsKey(definition->get_Name())) {
        return true;
    }
    return m_propertyTable->Set(const_cast<String*>(definition->get_Name()), definition);
}

// The table holds definitions only (AddOwnProperty and BuildPropertyTable fill it; others see it
// read-only), so its values need no checked cast: objects are made with one definition each
// and every check asks for them many times.
NodeClassProperty* NodeClass::FindProperty(const String* name) const noexcept {
    if (m_propertyTable == nullptr || name == nullptr) {
        return nullptr;
    }
    return static_cast<NodeClassProperty*>(m_propertyTable->Get(name));
}

// The list grows on demand: with 2 answers held, position 4 resizes it to 5, and the new ones
// carry a property count of -1 that matches no table. The pointer is good until a later call makes
// the list grow, since that may move the elements.
NodeClass::AttributeAnswer* NodeClass::AttributeAnswerAt(int32_t position) const {
    if (position < 0) {
        return nullptr;
    }
    if (static_cast<size_t>(position) >= m_attributeAnswers.size()) {
        m_attributeAnswers.resize(static_cast<size_t>(position) + 1);
    }
    return &m_attributeAnswers[static_cast<size_t>(position)];
}

// True when the other class is this one or derives from it, directly or through further bases. The
// answer is searched in the other class's lineage, not in this one's.
bool NodeClass::IsBaseOf(const NodeClass* other) const noexcept {
    if (other == nullptr) {
        return false;
    }
    if (other == this) {
        return true;
    }
    // Read before the lineage is gathered. If another base is added in the meantime, the stored
    // generation is already old and the next question gathers again.
    const uint32_t generation = g_basesGeneration.load(std::memory_order_relaxed);
    if (other->m_lineageGeneration != generation) {
        // Gathered again after any class anywhere took a base, so a lineage never misses one.
        try {
            std::vector<const NodeClass*> lineage;
            std::vector<const NodeClass*> pending{other};
            while (!pending.empty()) {
                const NodeClass* next = pending.back();
                pending.pop_back();
                // A class reached through two bases is taken once; the test would also end the
                // walk if bases ever formed a circle.
                if (std::find(lineage.begin(), lineage.end(), next) != lineage.end()) {
                    continue;
                }
                lineage.push_back(next);
                for (int i = 0; next->m_bases != nullptr && i < next->m_bases->get_Count(); ++i) {
                    pending.push_back(static_cast<const NodeClass*>(next->m_bases->get_Item(i)));
                }
            }
            // Stored only when complete, so running out of memory halfway leaves the previous
            // lineage and its generation as they were.
            other->m_lineage = std::move(lineage);
            other->m_lineageGeneration = generation;
        } catch (const std::bad_alloc&) {
            // No room for the lineage: the answer comes from walking the bases as they stand.
            for (int i = 0; other->m_bases != nullptr && i < other->m_bases->get_Count(); ++i) {
                if (IsBaseOf(static_cast<const NodeClass*>(other->m_bases->get_Item(i)))) {
                    return true;
                }
            }
            return false;
        }
    }
    return std::find(other->m_lineage.begin(), other->m_lineage.end(), this) != other->m_lineage.end();
}

// An unknown name gives false, the same answer as for a class that exists but is unrelated.
bool NodeClass::IsBaseOfName(const String* name) const {
    const NodeClass* other = m_schema != nullptr ? m_schema->FindClass(name, true) : nullptr;
    return other != nullptr && IsBaseOf(other);
}

namespace {

// Leaving out a virtual class does not leave out its descendants, as the walk goes on below it. A
// class that extends two classes of the tree is listed once for each path to it, so callers have
// to cope with repeats.
void CollectDerived(const NodeClass* nodeClass, bool includeVirtual, ArrayList* out) {
    ArrayList* derived = nodeClass->get_Derived();
    for (int i = 0; derived != nullptr && i < derived->get_Count(); ++i) {
        auto* child = static_cast<NodeClass*>(derived->get_Item(i));
        if (includeVirtual || child->get_Kind() != kClassVirtual) {
            out->Add(child);
        }
        CollectDerived(child, includeVirtual, out);
    }
}

}  // namespace

// Returns null when the list cannot be made, which is different from an empty list for a class
// without derived ones.
RefPtr<ArrayList> NodeClass::GetClassAndDerived(bool includeVirtual, bool includeSelf) const {
    RefPtr<ArrayList> list = new ArrayList();
    if (list == nullptr) {
        return nullptr;
    }
    if (includeSelf && (includeVirtual || m_kind != kClassVirtual)) {
        list->Add(const_cast<NodeClass*>(this));
    }
    CollectDerived(this, includeVirtual, list);
    return list;
}

// Without a marked base the index base is the class itself, so two different classes of that sort
// never share.
bool NodeClass::SharesIndexWith(const NodeClass* other) const noexcept {
    return other != nullptr && other->m_indexBase == m_indexBase;
}

void NodeClass::RemoveDerived(const NodeClass* derived) {
    if (m_derived == nullptr) {
        return;
    }
    // Walks backwards because RemoveAt moves the later items down. It does not stop at the first
    // hit, since a class that names the same base twice in "extends" is listed twice.
    for (int i = m_derived->get_Count() - 1; i >= 0; --i) {
        if (m_derived->get_Item(i) == derived) {
            m_derived->RemoveAt(i);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Child entries

NodeClassChild::NodeClassChild() = default;
NodeClassChild::~NodeClassChild() = default;

void NodeClassChild::SetFlag(uint8_t flag, bool on) noexcept {
    m_flags = on ? static_cast<uint8_t>(m_flags | flag) : static_cast<uint8_t>(m_flags & ~flag);
}

// Reads the limits, flags and condition, but keeps the class as a name. The pointer is filled in
// by Resolve, so the child class may be declared after its parent.
bool NodeClassChild::Read(NodeParser* parser, NodeClass* owner, RefPtr<Error>* error) {
    Schema* schema = owner != nullptr ? owner->get_Schema() : nullptr;
    if (schema == nullptr) {
        return Fail(error, [] { return ErrorUnknownError(); });
    }
    parser->LoadAttributes();
    RefPtr<String> className = parser->GetAttribute(Lit("class"), true, nullptr, nullptr);
    // The current values serve as defaults: an absent maxOccurs stays at UINT32_MAX and an absent
    // minOccurs at 0.
    m_maxOccurs = parser->GetAttributeUInt(Lit("maxOccurs"), false, m_maxOccurs, nullptr);
    m_minOccurs = parser->GetAttributeUInt(Lit("minOccurs"), false, m_minOccurs, nullptr);
    const bool ordered = parser->GetAttributeBool(Lit("ordered"), false, false, nullptr);
    RefPtr<String> instantiate = parser->FindAttribute(Lit("instantiate"), false, nullptr);
    RefPtr<String> includeIf = parser->FindAttribute(Lit("includeIf"), false, nullptr);
    if (!parser->CheckUnreadAttributes()) {
        return FailWithError(error, parser->GetPendingError());
    }
    SetFlag(kChildOrdered, ordered);
    // Leaving the attribute out means the same as "dynamic": the static flag stays clear. Other
    // values are refused rather than ignored.
    if (instantiate != nullptr) {
        if (String::Compare(instantiate, "static", true) == 0) {
            SetFlag(kChildStatic, true);
        } else if (String::Compare(instantiate, "dynamic", true) != 0) {
            return Fail(error, [] { return ErrorCustom(Lit("invalid value for 'instantiate'")); });
        }
    }
    if (includeIf != nullptr) {
        m_includeIf = new ConditionParser(includeIf);
    }
    // The entry itself is the key under which Resolve finds the class name again. The child table
    // below uses the name as its key, which allows lookups by class name before the class is
    // known.
    schema->GetPendingTable()->Set(this, className);
    owner->AddChild(this, className);
    return true;
}

bool NodeClassChild::Resolve(NodeClass* owner, RefPtr<Error>* error) {
    Schema* schema = owner != nullptr ? owner->get_Schema() : nullptr;
    // A second call fails, because the name was removed from the pending table by the first one.
    if (HasFlag(kChildResolved) || schema == nullptr) {
        return Fail(error, [] { return ErrorUnknownError(); });
    }
    RefPtr<String> text = String::Cast(schema->GetPendingTable()->Get(this));
    NodeClass* nodeClass = schema->FindClass(text, true);
    if (nodeClass == nullptr) {
        return Fail(error, [&] {
            return ErrorCustom(String::Format("Can't locate child nodeclass {0} in schema", text));
        });
    }
    m_class = nodeClass;
    SetFlag(kChildResolved, true);
    // A singular class can have one object at most, so this overrides whatever maxOccurs the
    // element gave.
    if (nodeClass->get_Kind() == kClassSingular) {
        m_maxOccurs = 1;
    }
    // Tells the child class itself that some parent asks for a static instance of it.
    if (HasFlag(kChildStatic)) {
        nodeClass->SetFlag(kClassHasStaticInstance, true);
    }
    schema->GetPendingTable()->Remove(this);
    return true;
}

// The slot is not copied and stays at its initial 0, so a clone needs AssignSlots before its slot
// means anything. The include condition is shared with the original.
RefPtr<NodeClassChild> NodeClassChild::Clone() const {
    RefPtr<NodeClassChild> copy = new NodeClassChild();
    if (copy != nullptr) {
        copy->m_includeIf = m_includeIf;
        copy->m_class = m_class;
        copy->m_maxOccurs = m_maxOccurs;
        copy->m_minOccurs = m_minOccurs;
        copy->m_flags = m_flags;
    }
    return copy;
}
