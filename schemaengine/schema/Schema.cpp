/*
 * Turns a parsed configSchema document into linked class objects and, on a later request, into
 * static nodes. Load drives Read, which takes the sections of the document in a fixed order and
 * then resolves, expands and validates the classes in separate passes, each relying on the one
 * before. Lookups try the schema's own tables first and then recurse into its includes. What is
 * only needed during reading sits in scratch tables and a list of derived links; Load undoes the
 * links after a failure and empties the scratch data either way. ReadData opens the XML a second
 * time, because Read merely steps over the data sections.
 */
#include "schemaengine/schema/Schema.h"

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/schema/ConditionParser.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/HashTable.h"
#include "schemaengine/runtime/NoCase.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/ErrorCell.h"
#include "schemaengine/schema/IndexableHashtable.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/NodeClassPropertyRef.h"
#include "schemaengine/schema/SchemaCollection.h"
#include "schemaengine/schema/SchemaHelper.h"

namespace {

RefPtr<String> Lit(const char* text) { return String::FromLiteral(text); }

// The comparison respects case, so "Class" does not pass for "class".
bool IsElement(const String* name, const char* expected) {
    return String::Compare(name, expected, false) == 0;
}

}  // namespace

// The class table gets a comparer that ignores case, so two spellings of a class name that differ
// only in case share one key. Name and version start as the empty string, not null, until Read or
// the setters fill them.
Schema::Schema()
    : m_name(String::Empty),
      m_version(String::Empty),
      m_includes(new ArrayList(0)),
      m_classes(new HashTable(NoCase::get_Default().Get())) {}

Schema::~Schema() = default;

void Schema::set_Name(const String* name) { m_name = const_cast<String*>(name); }
void Schema::set_Version(const String* version) { m_version = const_cast<String*>(version); }
void Schema::set_Helper(SchemaHelper* helper) { m_helper = helper; }

// The order of adding matters, because FindClassEx and FindDefinition return the first match they
// meet among the includes. A null schema is ignored.
void Schema::AddInclude(Schema* schema) {
    if (schema != nullptr && m_includes != nullptr) {
        m_includes->Add(schema);
    }
}

// Made on first demand, so a schema without definitions or a context section keeps a null context
// class. Code that uses the field directly must test for that, as FindDefinition and Read do.
NodeClass* Schema::GetOrCreateContextClass() {
    if (m_contextClass == nullptr) {
        m_contextClass = new NodeClass(this, Lit("SchemaContext").Get());
    }
    return m_contextClass;
}

int Schema::get_ClassCount() const noexcept { return m_classes != nullptr ? m_classes->get_Count() : 0; }

// The index is a position in the class table, from 0 to get_ClassCount() - 1.
NodeClass* Schema::GetClass(int index) const noexcept {
    return m_classes != nullptr ? NodeClass::Cast(m_classes->GetByIndex(index)) : nullptr;
}

NodeClass* Schema::FindClass(const String* name, bool searchIncludes) const {
    return FindClassEx(name, searchIncludes, nullptr, false);
}

// Searches the schema's own classes, then each include depth-first. An excluded class that matches
// the name ends the search of that schema, and its own includes are not tried. The caller one
// level up only sees null and goes on: if the first include holds an excluded match and the second
// an included one, the second is returned.
NodeClass* Schema::FindClassEx(const String* name, bool searchIncludes, const NodeSet* document,
                               bool checkExclusion) const {
    if (name == nullptr) {
        return nullptr;
    }
    if (NodeClass* found = NodeClass::Cast(m_classes->Get(name))) {
        if (checkExclusion && document != nullptr && !document->IsIncluded(found)) {
            return nullptr;
        }
        return found;
    }
    if (!searchIncludes) {
        return nullptr;
    }
    // Passing true makes the includes of an include take part as well. A schema reached along two
    // paths may be searched twice, which costs time but does not change the result.
    for (int i = 0; i < m_includes->get_Count(); ++i) {
        const Schema* included = Schema::Cast(m_includes->get_Item(i));
        if (NodeClass* found = included->FindClassEx(name, true, document, checkExclusion)) {
            return found;
        }
    }
    return nullptr;
}

NodeClassProperty* Schema::FindDefinition(const String* name, bool searchIncludes) const noexcept {
    if (name == nullptr) {
        return nullptr;
    }
    if (m_contextClass != nullptr) {
        if (NodeClassProperty* found = m_contextClass->FindProperty(name)) {
            return found;
        }
    }
    if (!searchIncludes || m_includes == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < m_includes->get_Count(); ++i) {
        if (const Schema* included = Schema::Cast(m_includes->get_Item(i))) {
            if (NodeClassProperty* found = included->FindDefinition(name, true)) {
                return found;
            }
        }
    }
    return nullptr;
}

// The search covers the includes, so a new definition can neither repeat a name of this schema nor
// hide one it inherits. The includes must therefore be in m_includes before the first definition
// is added.
bool Schema::AddDefinition(NodeClassProperty* definition, RefPtr<Error>* error) {
    if (NodeClassProperty* existing = FindDefinition(definition->get_Name(), true)) {
        return Fail(error, [&] {
            // The owner of a named definition is the context class of the schema that defined it,
            // which leads to the name and version shown in the message.
            const NodeClass* owner = existing->get_Owner();
            const Schema* schema = owner != nullptr ? owner->get_Schema() : nullptr;
            RefPtr<String> where =
                schema != nullptr
                    ? String::Format("{0}.{1}", schema->get_Name(), schema->get_Version())
                    : RefPtr<String>(String::Empty);
            return ErrorCustom(String::Format("Duplicate definition of {0}, allready defined in {1}",
                                              definition->get_Name(), where));
        });
    }
    GetOrCreateContextClass()->AddOwnProperty(definition);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Scratch tables

HashTable* Schema::GetPendingTable() {
    // ClearPending empties this table but does not replace it, so it is created at most once for
    // each schema.
    if (m_pending == nullptr) {
        m_pending = new HashTable();
    }
    return m_pending;
}

// Returns null when the record is absent and `create` is false, or when it cannot be made or
// stored. The table's entry keeps the record alive after the return, so the pointer must not be
// used once RemoveLoadRecord or ClearPending has run.
PropertyLoadRecord* Schema::GetLoadRecord(const NodeClassProperty* definition, bool create) {
    if (definition == nullptr) {
        return nullptr;
    }
    if (m_loadRecords == nullptr) {
        if (!create) {
            return nullptr;
        }
        m_loadRecords = new HashTable();
        if (m_loadRecords == nullptr) {
            return nullptr;
        }
    }
    auto* key = const_cast<NodeClassProperty*>(definition);
    if (auto* record = static_cast<PropertyLoadRecord*>(m_loadRecords->Get(key))) {
        return record;
    }
    if (!create) {
        return nullptr;
    }
    RefPtr<PropertyLoadRecord> record = new PropertyLoadRecord();
    if (record == nullptr || !m_loadRecords->Set(key, record)) {
        return nullptr;
    }
    return record;
}

void Schema::RemoveLoadRecord(const NodeClassProperty* definition) {
    if (m_loadRecords != nullptr && definition != nullptr) {
        m_loadRecords->Remove(definition);
    }
}

// Drops the derived links without undoing them. After a failed read UndoDerivedLinks has to come
// first, or the pairs it needs are gone.
void Schema::ClearPending() {
    if (m_pending != nullptr) {
        m_pending->Clear();
    }
    if (m_loadRecords != nullptr) {
        m_loadRecords->Clear();
    }
    m_derivedLinks = nullptr;
}

// Stores the pair flat in one list, the base at an even index and the derived class right after
// it. Two links give base, derived, base, derived at indexes 0 to 3.
void Schema::NoteDerivedLink(NodeClass* base, NodeClass* derived) {
    if (m_derivedLinks == nullptr) {
        m_derivedLinks = new ArrayList();
    }
    if (m_derivedLinks != nullptr) {
        m_derivedLinks->Add(base);
        m_derivedLinks->Add(derived);
    }
}

// Steps through the list two at a time; with four items i takes the values 0 and 2. The test on i
// + 1 keeps a half-written pair from being read past the end. Dropping the list afterwards makes a
// second call do nothing.
void Schema::UndoDerivedLinks() {
    for (int i = 0; m_derivedLinks != nullptr && i + 1 < m_derivedLinks->get_Count(); i += 2) {
        auto* base = static_cast<NodeClass*>(m_derivedLinks->get_Item(i));
        base->RemoveDerived(static_cast<NodeClass*>(m_derivedLinks->get_Item(i + 1)));
    }
    m_derivedLinks = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Reading

RefPtr<Schema> Schema::Load(NodeParser* parser, SchemaCollection* collection,
                            RefPtr<Error>* error) {
    RefPtr<Schema> schema = new Schema();
    if (schema == nullptr) {
        return nullptr;
    }
    const bool read = schema->Read(parser, collection, error);
    if (!read) {
        // A base class may belong to an included schema that lives on after this one is dropped,
        // so it must not keep pointing to a derived class of the failed schema. This has to happen
        // before ClearPending discards the pairs.
        schema->UndoDerivedLinks();
    }
    schema->ClearPending();
    if (read) {
        return schema;
    }
    // Wraps the cause from the inside out: the original error, then the line where the parser
    // stopped, then the schema's name and version. The cause is held in a reference of its own
    // because *error is overwritten below.
    if (WantsError(error)) {
        const uint32_t line = parser != nullptr ? static_cast<uint32_t>(parser->get_LineNumber()) : 0;
        RefPtr<Error> cause = *error;
        RefPtr<Error> located = Error::AddInner(ErrorLine(line).Get(), cause.Get());
        *error = Error::AddInner(
            ErrorCustom(String::Format("In schema {0}.{1}", schema->m_name, schema->m_version)).Get(),
            located.Get());
    }
    return nullptr;
}

// Serves both the top-level "definitions" section, with `exported` true, and the "definition"
// sections inside "schema", with false. The flag is handed to the created property; both kinds end
// up in the context class and share one set of names.
bool Schema::ReadDefinitions(NodeParser* parser, bool exported, RefPtr<Error>* error) {
    for (int32_t id = parser->FirstChild(0); id != 0; id = parser->NextSibling(id)) {
        RefPtr<String> element = parser->get_ElementName();
        RefPtr<NodeClassProperty> definition = NodeClassProperty::Create(element, this, exported);
        if (definition == nullptr) {
            return WrapError(error, String::Format("In element \"{0}\"", element).Get());
        }
        if (!definition->ReadCommonAttributes(parser, error)) {
            // Reading the attributes can fail before the name is known, and then the message has
            // to do without it.
            if (definition->get_Name() == nullptr) {
                return WrapError(error, "In element");
            }
            return WrapError(error, String::Format("In {0}", definition->get_Name()).Get());
        }
        if (!AddDefinition(definition, error)) {
            return false;
        }
    }
    // The loop ends on an id of 0, which alone does not tell the end of the list from a parser
    // that gave up, so the pending error decides.
    if (Error* pending = parser->GetPendingError()) {
        return FailWithError(error, pending);
    }
    return true;
}

// Classes and definition sections may be mixed in any order and number. Comments are skipped, and
// other elements are refused.
bool Schema::ReadSchemaElement(NodeParser* parser, RefPtr<Error>* error) {
    for (int32_t id = parser->FirstChild(0); id != 0; id = parser->NextSibling(id)) {
        RefPtr<String> element = parser->get_ElementName();
        if (IsElement(element, "class")) {
            // The class starts without a name and gets it while reading, so a null name afterwards
            // means the failure came too early to name the class in the message.
            RefPtr<NodeClass> nodeClass = new NodeClass(this, nullptr);
            if (nodeClass == nullptr) {
                return Fail(error, [] { return ErrorUnknownError(); });
            }
            if (!nodeClass->Read(parser, error)) {
                if (nodeClass->get_Name() != nullptr) {
                    return WrapError(
                        error, String::Format("In nodeclass {0}", nodeClass->get_Name()).Get());
                }
                return false;
            }
            // A class enters the table only once it has been read successfully, so it cannot be
            // found by name while its own element is being read. Links between classes wait for
            // the passes in Read.
            m_classes->Set(const_cast<String*>(nodeClass->get_Name()), nodeClass);
        } else if (IsElement(element, "definition")) {
            if (!ReadDefinitions(parser, false, error)) {
                return WrapError(error, "In definition section");
            }
        } else if (!IsElement(element, "#comment")) {
            return Fail(error, [&] { return ErrorUnknownXmlElem(element); });
        }
    }
    if (Error* pending = parser->GetPendingError()) {
        return FailWithError(error, pending);
    }
    return true;
}

// Expects any number of "include" elements, then at most one each of "definitions", "context" and
// "schema", then any number of "data" elements. Each step only moves on when its element matches,
// so an element out of place stays current and is reported near the end.
bool Schema::Read(NodeParser* parser, SchemaCollection* collection, RefPtr<Error>* error) {
    if (parser == nullptr || !IsElement(parser->get_ElementName(), "configSchema")) {
        return Fail(error, [] { return ErrorExpectedXmlElement(Lit("configSchema")); });
    }
    parser->LoadAttributes();
    m_name = parser->GetAttribute(Lit("name"), true, nullptr, nullptr);
    m_version = parser->GetAttribute(Lit("version"), false, String::Empty, nullptr);
    if (!parser->CheckUnreadAttributes()) {
        return FailWithError(error, parser->GetPendingError());
    }
    NodeSet* document = collection != nullptr ? collection->get_Document() : nullptr;

    int32_t id = parser->FirstChild(0);
    RefPtr<String> element = id != 0 ? parser->get_ElementName() : nullptr;
    // Moves id and element together; after the last sibling id is 0 and element is null, which is
    // why the tests below look at id first.
    auto next = [&] {
        id = parser->NextSibling(id);
        element = id != 0 ? parser->get_ElementName() : nullptr;
    };
    while (id != 0 && IsElement(element, "include")) {
        parser->LoadAttributes();
        RefPtr<String> name = parser->GetAttribute(Lit("schema"), true, nullptr, nullptr);
        RefPtr<String> version = parser->GetAttribute(Lit("version"), false, String::Empty, nullptr);
        if (!parser->CheckUnreadAttributes()) {
            return FailWithError(error, parser->GetPendingError());
        }
        // Includes can only be found through a collection. A schema without includes can be read
        // without one.
        if (collection == nullptr) {
            return Fail(error, [] { return ErrorUnknownError(); });
        }
        // The collection may in turn load the included schema from XML, which leads back into Read
        // for that schema. When this returns, the include is complete and its classes and
        // definitions can be looked up.
        RefPtr<Schema> included = collection->LoadSchema(name, version);
        if (included == nullptr) {
            return FailWithError(error, collection->get_LastError());
        }
        m_includes->Add(included);
        next();
    }
    if (id != 0 && IsElement(element, "definitions")) {
        // Makes the context class even when the section turns out to be empty.
        GetOrCreateContextClass();
        if (!ReadDefinitions(parser, true, error)) {
            return WrapError(error, "In definition");
        }
        next();
    }
    // Only the name is kept here, because the classes have not been read yet; it is looked up
    // after the children are resolved.
    RefPtr<String> topLevel;
    if (id != 0 && IsElement(element, "context")) {
        NodeClass* context = GetOrCreateContextClass();
        parser->LoadAttributes();
        topLevel = parser->FindAttribute(Lit("topLevel"), false, nullptr);
        if (!parser->CheckUnreadAttributes()) {
            return FailWithError(error, parser->GetPendingError());
        }
        if (!context->ReadContext(parser, error)) {
            return WrapError(error, "In schemaContext");
        }
        next();
    }
    if (id != 0 && IsElement(element, "schema")) {
        if (!ReadSchemaElement(parser, error)) {
            return false;
        }
        next();
    }

    // By now all classes of the schema are in the table, so a lookup during this pass finds a
    // class wherever it stands in the document.
    for (int i = 0; i < get_ClassCount(); ++i) {
        NodeClass* nodeClass = GetClass(i);
        if (!nodeClass->ResolveChildren(error)) {
            return WrapError(error, String::Format("In nodeclass {0}", nodeClass->get_Name()).Get());
        }
    }
    if (m_contextClass != nullptr && !m_contextClass->ResolveChildren(error)) {
        return WrapError(error, "In schema context");
    }
    if (topLevel != nullptr) {
        // The includes are not searched: the top-level class must be one of this schema's own.
        m_topLevelClass = FindClass(topLevel, false);
        if (m_topLevelClass == nullptr) {
            return Fail(error, [] { return ErrorCustom(Lit("Cannot find top-level class")); });
        }
    }
    // A loop of its own, so that no class is expanded while another is still unresolved.
    for (int i = 0; i < get_ClassCount(); ++i) {
        GetClass(i)->ExpandChildren();
    }
    if (m_contextClass != nullptr) {
        m_contextClass->ExpandChildren();
    }
    // Helpers are optional. A class that already has one keeps it, and all of this is done before
    // Validate runs.
    if (NodeEngine::GetSchemaHelperFactory() != nullptr) {
        m_helper = NodeEngine::CreateSchemaHelper(document, m_name, m_version);
        for (int i = 0; m_helper != nullptr && i < get_ClassCount(); ++i) {
            NodeClass* nodeClass = GetClass(i);
            if (nodeClass->get_ClassHelper() == nullptr) {
                nodeClass->set_ClassHelper(m_helper->CreateClassHelper(nodeClass));
            }
        }
    }
    for (int i = 0; i < get_ClassCount(); ++i) {
        NodeClass* nodeClass = GetClass(i);
        if (!nodeClass->Validate(error)) {
            return WrapError(error, String::Format("In nodeclass {0}", nodeClass->get_Name()).Get());
        }
    }
    if (m_contextClass != nullptr && !m_contextClass->Validate(error)) {
        return WrapError(error, "In schema context");
    }
    IndexableHashtable* contextChildren =
        m_contextClass != nullptr ? m_contextClass->get_ChildTable() : nullptr;
    // Entries the document excludes are passed over, so a virtual class is refused only where it
    // would really be a member. Without a document each entry is checked.
    for (int i = 0; contextChildren != nullptr && i < contextChildren->get_Count(); ++i) {
        auto* entry = static_cast<NodeClassChild*>(contextChildren->GetByIndex(i));
        if (document != nullptr && !document->IsIncluded(entry)) {
            continue;
        }
        NodeClass* child = entry->get_Class();
        if (child != nullptr && child->get_Kind() == kClassVirtual) {
            return Fail(error, [&] {
                return ErrorCustom(String::Format(
                    "In schema context: NodeClass {0} is virtual, cannot be member of schema "
                    "context",
                    child->get_Name()));
            });
        }
    }
    // Needs the target classes of the reference properties, so it comes after the resolving
    // passes.
    MarkReferenceCycles();
    while (id != 0 && IsElement(element, "data")) {
        next();
    }
    // Whatever is still current here was unknown or out of order, for example an "include" that
    // follows "schema".
    if (id != 0) {
        return Fail(error, [&] { return ErrorUnknownXmlElem(element); });
    }
    if (Error* pending = parser->GetPendingError()) {
        return FailWithError(error, pending);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reference cycles

namespace {

constexpr uint16_t kVisited = 1;

// Walks depth-first along reference properties, with `path` holding the chain of classes now being
// visited. Meeting a class that is already on the path closes a cycle, made of that class and
// those after it. With path A, B, C and a reference from C back to B, IndexOf gives 1, so B and C
// are flagged and A is not.
void Visit(NodeClass* nodeClass, const Schema* schema, ArrayList* path) {
    const int onPath = path->IndexOf(nodeClass);
    if (onPath >= 0) {
        for (int i = onPath; i < path->get_Count(); ++i) {
            static_cast<NodeClass*>(path->get_Item(i))->SetFlag(kClassInReferenceCycle, true);
        }
        return;
    }
    if (nodeClass->get_VisitMark() == kVisited) {
        return;
    }
    path->Add(nodeClass);
    for (int p = 0; p < nodeClass->get_PropertyCount(); ++p) {
        const auto* reference = NodeClassPropertyRef::Cast(nodeClass->GetProperty(p));
        NodeClass* target = reference != nullptr ? reference->get_TargetClass() : nullptr;
        if (target == nullptr) {
            continue;
        }
        // A reference leads to each class in this list, not just to the declared target.
        RefPtr<ArrayList> successors = target->GetClassAndDerived(true, true);
        for (int s = 0; successors != nullptr && s < successors->get_Count(); ++s) {
            auto* successor = static_cast<NodeClass*>(successors->get_Item(s));
            // Stays within the schema being read; MarkReferenceCycles resets the visit marks of
            // this schema's classes only.
            if (successor->get_Schema() == schema) {
                Visit(successor, schema, path);
            }
        }
    }
    // The mark is set on leaving, so a class still on the path is recognised by IndexOf and not by
    // its mark. Nested visits have removed their own entries by now, so the last one on the path
    // is this class.
    nodeClass->set_VisitMark(kVisited);
    path->RemoveAt(path->get_Count() - 1);
}

}  // namespace

void Schema::MarkReferenceCycles() {
    // The marks live in the classes themselves and must all be 0 before the first visit, or
    // classes would be skipped.
    for (int i = 0; i < get_ClassCount(); ++i) {
        GetClass(i)->set_VisitMark(0);
    }
    RefPtr<ArrayList> path = new ArrayList();
    if (path == nullptr) {
        return;
    }
    // The path holds classes by identity; a class's Equals is its identity.
    for (int i = 0; i < get_ClassCount(); ++i) {
        // Each class serves as a starting point, since some may not be reachable from others;
        // those already visited return at once.
        Visit(GetClass(i), this, path);
    }
}

// ---------------------------------------------------------------------------------------------
// Static data

bool Schema::ReadData(ArrayList* list, NodeSet* document, RefPtr<Error>* error) {
    if (list == nullptr) {
        return false;
    }
    RefPtr<NodeParser> parser = NodeEngine::OpenSchemaXml(document, m_name, m_version);
    if (parser == nullptr) {
        return false;
    }
    // Only the data sections matter here; the other elements were dealt with by Read.
    for (int32_t id = parser->FirstChild(0); id != 0; id = parser->NextSibling(id)) {
        if (IsElement(parser->get_ElementName(), "data") &&
            !ReadDataSection(parser, list, document, error)) {
            return WrapError(error, "In data section");
        }
    }
    // Adds the missing nodes of singular classes with a static instance. The list may already hold
    // nodes from data sections or from other schemas, so a class gets a new node only if no node
    // in the list has exactly that class.
    for (int i = 0; i < get_ClassCount(); ++i) {
        NodeClass* nodeClass = GetClass(i);
        if (nodeClass->get_Kind() != kClassSingular || !nodeClass->HasFlag(kClassHasStaticInstance) ||
            (document != nullptr && !document->IsIncluded(nodeClass))) {
            continue;
        }
        bool present = false;
        for (int k = 0; k < list->get_Count() && !present; ++k) {
            const Node* node = Node::Cast(list->get_Item(k));
            present = node != nullptr && node->get_NodeClass() == nodeClass;
        }
        if (!present) {
            RefPtr<Node> node = Node::Create(nodeClass);
            if (node != nullptr) {
                list->Add(node);
            }
        }
    }
    return true;
}

bool Schema::ReadDataSection(NodeParser* parser, ArrayList* list, NodeSet* document,
                             RefPtr<Error>* error) {
    parser->LoadAttributes();
    RefPtr<String> includeIf = parser->FindAttribute(Lit("includeIf"), false, nullptr);
    if (!parser->CheckUnreadAttributes()) {
        return FailWithError(error, parser->GetPendingError());
    }
    // The condition needs a document to be judged against; without one the section is read
    // whatever it says.
    if (document != nullptr && includeIf != nullptr) {
        RefPtr<ConditionParser> condition = new ConditionParser(includeIf);
        if (!condition->Evaluate(document, m_helper)) {
            // Evaluate returns false both for a condition that does not hold and for one that
            // could not be evaluated. Only the second is a failure; the first skips the section
            // and counts as success.
            if (condition->get_Error() != nullptr) {
                return FailWithError(error, condition->get_Error());
            }
            return true;
        }
    }
    // Errors are gathered so that one bad element does not hide the others. Nodes created before
    // or after it stay in the list even though the section fails at the end.
    RefPtr<ErrorCollection> collected = new ErrorCollection();
    for (int32_t id = parser->FirstChild(0); id != 0; id = parser->NextSibling(id)) {
        RefPtr<String> element = parser->get_ElementName();
        if (IsElement(element, "#comment")) {
            continue;
        }
        // Looks the class up without the exclusion check, so that an excluded class is quietly
        // skipped below and not reported as missing.
        NodeClass* nodeClass = FindClassEx(element, true, nullptr, false);
        if (nodeClass == nullptr) {
            collected->Add(ErrorCustom(String::Format("Nodeclass \"{0}\" not found", element)));
            continue;
        }
        if (document != nullptr && !document->IsIncluded(nodeClass)) {
            continue;
        }
        RefPtr<Error> cause;
        RefPtr<Node> node = Node::CreateStaticFromXml(this, parser, nullptr, &cause);
        if (node != nullptr) {
            list->Add(node);
        } else {
            collected->Add(Error::AddInner(ErrorCustom(Lit("Could not add static node")).Get(),
                                           cause.Get()));
            // Clears the failure of this element from the parser so that the next siblings can
            // still be read.
            parser->ClearError();
        }
    }
    if (collected->get_Count() > 0) {
        return Fail(error, [&] { return ErrorCustom(collected->ToString()); });
    }
    return true;
}
