// Schema loading through an in-memory opener: includes, versions, circular inclusion, the
// top-level layout of a schema document, named definitions across includes, and the failure
// paths with their messages.
#include <map>
#include <string>

#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/IndexableHashtable.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/Schema.h"
#include "schemaengine/schema/SchemaCollection.h"
#include "tests/schemaengine/schema/SchemaFixture.h"

using namespace enginetest;

namespace {

// Several tests count on details of this text: the version 1.06.00, the top-level class Root, the
// named types Ident and OffLowMediumHigh, and exactly two classes that extend Node. Adding a class
// that extends Node or another context child changes the numbers they expect.
const char* kWardroot = R"(<?xml version="1.0"?>
<configSchema name="Wardroot" version="1.06.00">
  <definitions>
    <string name="OffLowMediumHigh" default="Off">
      <enum name="Off"/><enum name="Low"/><enum name="Medium"/><enum name="High"/>
    </string>
    <string name="Ident" restrictChars="identifier" maxLength="64"/>
  </definitions>
  <context topLevel="Root">
    <child class="Root" maxOccurs="1"/>
  </context>
  <schema>
    <class name="Node" virtual="1">
      <string name="Comments" allowNull="1"/>
    </class>
    <class name="Root" singular="1" extends="Node"/>
    <class name="Address" dnProperty="Name" extends="Node">
      <property name="Name" type="Ident"/>
      <ip4 name="Address"/>
    </class>
  </schema>
  <data><!-- static objects are read with the document --></data>
</configSchema>
)";

// Depends on its include for the base class Node and for two of the named types it uses.
// LocalLevel is defined here to contrast with the included types, and Address repeats a class name
// of Wardroot so that the look-up order can be observed.
const char* kWardhollow = R"(<?xml version="1.0"?>
<configSchema name="Wardhollow" version="9.15.00">
  <include schema="Wardroot" version="1.06.00"/>
  <definitions>
    <string name="LocalLevel" default="Low"><enum name="Low"/><enum name="High"/></string>
  </definitions>
  <context>
    <child class="Service"/>
  </context>
  <schema>
    <class name="Service" dnProperty="Name" extends="Node">
      <property name="Name" type="Ident"/>
      <property name="Speed" type="OffLowMediumHigh"/>
      <property name="Local" type="LocalLevel"/>
    </class>
    <class name="Address" dnProperty="Name">
      <string name="Name" maxLength="32" restrictChars="identifier"/>
    </class>
  </schema>
</configSchema>
)";

class SchemaLoadTest : public SchemaTest {};

TEST_F(SchemaLoadTest, IncludedSchemasComeFirstAndLoadOnce) {
    SetSchemas({{"Wardroot", kWardroot}, {"Wardhollow", kWardhollow}});
    RefPtr<Schema> hollow = Load("Wardhollow", "9.15.00");
    ASSERT_NE(hollow, nullptr) << LastError();
    // One load brings in two schemas. The include is finished before the schema that asked for it,
    // so Wardroot takes index 0.
    ASSERT_EQ(collection->get_Count(), 2);
    EXPECT_EQ(Text(collection->get_Item(0)->get_Name()), "Wardroot");
    EXPECT_EQ(collection->get_Item(1), hollow.Get());
    // The top-level list holds the schema that was asked for by name; the one that came in through
    // an include is left out.
    ASSERT_EQ(collection->get_TopLevelSchemas()->get_Count(), 1);
    EXPECT_EQ(collection->get_TopLevelSchemas()->get_Item(0), hollow.Get());
    EXPECT_EQ(Opens("Wardhollow"), 1);
    EXPECT_EQ(Load("Wardhollow", "9.15.00").Get(), hollow.Get());
    // Schema names ignore case, and an empty version accepts whichever version is loaded. The
    // fixture's opener matches names exactly and has nothing under this spelling, so the answer
    // can come from the collection alone.
    EXPECT_EQ(Load("WARDHOLLOW", "").Get(), hollow.Get());
    EXPECT_EQ(Opens("Wardhollow"), 1) << "found without reading the XML again";

    // The global context gathers the context children of both schemas.
    NodeClass* global = collection->get_GlobalContext();
    ASSERT_NE(global->get_ChildTable(), nullptr);
    // The two entries are Root, from the context of Wardroot, and Service, from the context of
    // Wardhollow.
    EXPECT_EQ(global->get_ChildTable()->get_Count(), 2);
    EXPECT_EQ(global->get_ChildSlotCount(), 2);

    // Named types: a finished type of an included schema is copied with its default; a type of
    // the schema being read is not finished yet when it is copied.
    NodeClass* service = hollow->FindClass(S("service"), false);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(Text(service->FindProperty(S("Speed"))->GetDefault()->ToString()), "Off");
    // LocalLevel has the default "Low", but it was copied while its own schema was still being
    // read, so the copy has none. The definition itself does report "Low" after the load, as the
    // next check shows, whereas Speed took "Off" from a type in the finished include.
    EXPECT_EQ(service->FindProperty(S("Local"))->GetDefault(), nullptr);
    EXPECT_EQ(Text(hollow->FindDefinition(S("LocalLevel"), false)->GetDefault()->ToString()), "Low");

    // Class look-ups: load order across the collection, depth first through includes.
    NodeClass* rootAddress = collection->get_Item(0)->FindClass(S("Address"), false);
    // Both schemas define Address. The collection goes through its schemas in load order and so
    // finds the one of Wardroot first, while Wardhollow, when asked directly, finds its own.
    EXPECT_EQ(collection->FindNodeClass(S("Address"), nullptr, false), rootAddress);
    EXPECT_NE(hollow->FindClass(S("Address"), true), rootAddress) << "a schema asks itself first";
    // The last argument decides whether includes are searched. Root exists in Wardroot alone, so
    // it is missed with false and found with true.
    EXPECT_EQ(hollow->FindClass(S("Root"), false), nullptr);
    EXPECT_NE(hollow->FindClass(S("Root"), true), nullptr);
}

TEST_F(SchemaLoadTest, VersionsOfTheFileWin) {
    SetSchemas({{"Wardroot", kWardroot}});
    // Version 1.00.00 is asked for and the document says 1.06.00. The load succeeds and the schema
    // keeps the version written in the document.
    RefPtr<Schema> old = Load("Wardroot", "1.00.00");
    ASSERT_NE(old, nullptr) << LastError();
    EXPECT_EQ(Text(old->get_Version()), "1.06.00");
    EXPECT_EQ(Load("Wardroot", "1.06.00").Get(), old.Get());
    EXPECT_EQ(Load("Wardroot", "1.00.00").Get(), old.Get()) << "found through the file's version";
    // Three loads, two openings. The request for 1.06.00 matches the loaded schema at once; the
    // repeated request for 1.00.00 matches nothing, so the document is opened again and its own
    // version then leads back to the schema already held.
    EXPECT_EQ(Opens("Wardroot"), 2);
    // The second reading must not leave a duplicate behind.
    EXPECT_EQ(collection->get_Count(), 1);
}

// The first field of a row is both the name asked for and the key under which the document is
// served, so the row "Named" can hold a document that calls itself "Other" and trigger the
// mismatch.
TEST_F(SchemaLoadTest, RefusesBadSchemaDocuments) {
    struct Case {
        const char* name;
        std::string xml;
        std::string error;
    };
    const Case cases[] = {
        {"Upper", R"(<ConfigSchema name="Upper"/>)", "ExpectedXmlElement(configSchema).\r\n"},
        {"Named", R"(<configSchema name="Other"/>)",
         "Custom(Expected schema name \"Named\", got \"Other\").\r\n"},
        {"Extra", R"(<configSchema name="Extra" author="x"/>)",
         "UnknownXmlAttrInElem(author, configSchema).\r\n"},
        {"Order",
         R"(<configSchema name="Order"><context/><definitions/></configSchema>)",
         "Custom(In schema Order.): Line(1): UnknownXmlElem(definitions).\r\n"},
        {"Twice",
         R"(<configSchema name="Twice"><schema/><schema/></configSchema>)",
         "Custom(In schema Twice.): Line(1): UnknownXmlElem(schema).\r\n"},
        {"Stray",
         R"(<configSchema name="Stray"><schema><!-- ok --><table/></schema></configSchema>)",
         "Custom(In schema Stray.): Line(1): UnknownXmlElem(table).\r\n"},
        {"Missing",
         "<configSchema name=\"Missing\" version=\"2\">\n\n<include schema=\"Nowhere\" "
         "version=\"7\"/>\n</configSchema>",
         "Custom(In schema Missing.2): Line(3): Custom(Unable to find XML for schema "
         "Nowhere.7).\r\n"},
        {"Dup",
         R"(<configSchema name="Dup"><include schema="Wardroot"/><definitions>
            <string name="Ident"/></definitions></configSchema>)",
         "Custom(In schema Dup.): Line(2): Custom(In definition): Custom(Duplicate definition of "
         "Ident, allready defined in Wardroot.1.06.00).\r\n"},
        {"Top", R"(<configSchema name="Top"><context topLevel="Nothing"/></configSchema>)",
         "Custom(In schema Top.): Line(1): Custom(Cannot find top-level class).\r\n"},
        {"BadDef",
         R"(<configSchema name="BadDef"><definitions><widget name="w"/></definitions></configSchema>)",
         "Custom(In schema BadDef.): Line(1): Custom(In definition): Custom(In element "
         "\"widget\"): UnknownError().\r\n"},
    };
    std::map<std::string, std::string> schemas{{"Wardroot", kWardroot}};
    for (const Case& c : cases) {
        schemas[c.name] = c.xml;
    }
    // The documents go in together because SetSchemas replaces the whole map. Wardroot has to be
    // among them for the row "Dup", whose clash over Ident arises only with the included
    // definition.
    SetSchemas(schemas);
    for (const Case& c : cases) {
        EXPECT_EQ(Load(c.name, ""), nullptr) << c.name;
        // The rows share one collection, so this also shows that a new failure replaces the error
        // of the load before it.
        EXPECT_EQ(LastError(), c.error) << c.name;
    }
    // Wardroot came in through "Dup" and loaded without error. It stays when the schema that
    // included it fails, and none of the failed schemas is added.
    EXPECT_EQ(collection->get_Count(), 1) << "only the included Wardroot stays";
}

// The direct case is a schema that includes itself; the indirect one goes from A to B and back to
// A. The error is nested along that path, and the innermost part names the schema that was met a
// second time.
TEST_F(SchemaLoadTest, CircularInclusionAddsNoSchemaOfTheCycle) {
    SetSchemas({{"Self", R"(<configSchema name="Self"><include schema="Self"/></configSchema>)"},
                {"A", R"(<configSchema name="A"><include schema="B"/></configSchema>)"},
                {"B", R"(<configSchema name="B"><include schema="A"/></configSchema>)"}});
    EXPECT_EQ(Load("Self", ""), nullptr);
    EXPECT_EQ(LastError(),
              "Custom(In schema Self.): Line(1): Custom(Circular inclusion of schema \"Self\").\r\n");
    EXPECT_EQ(Load("A", ""), nullptr);
    EXPECT_EQ(LastError(),
              "Custom(In schema A.): Line(1): Custom(In schema B.): Line(1): Custom(Circular "
              "inclusion of schema \"A\").\r\n");
    // B is left out as well, although it is A that closes the circle: a schema whose include fails
    // is not added.
    EXPECT_EQ(collection->get_Count(), 0);
}

// V is virtual and is the class named in the context, while W is the concrete class derived from
// it. After the load, the entry for V has been replaced by one for W, so the child count remains
// 1.
TEST_F(SchemaLoadTest, AVirtualContextChildStandsForItsConcreteClasses) {
    SetSchemas({{"Virtual", R"(<configSchema name="Virtual"><context><child class="V"/></context>
        <schema><class name="V" virtual="1"/><class name="W" extends="V" singular="1"/></schema>
        </configSchema>)"}});
    RefPtr<Schema> schema = Load("Virtual", "");
    ASSERT_NE(schema, nullptr) << LastError();
    NodeClass* context = schema->get_ContextClass();
    ASSERT_EQ(context->get_ChildTable()->get_Count(), 1);
    NodeClassChild* entry = context->FindChild(nullptr, schema->FindClass(S("W"), false));
    ASSERT_NE(entry, nullptr);
    // The flag tells an entry that was derived from a virtual child apart from one written in the
    // schema.
    EXPECT_TRUE(entry->HasFlag(kChildDerivedCopy));
    EXPECT_EQ(context->FindChild(nullptr, schema->FindClass(S("V"), false)), nullptr);
}

TEST_F(SchemaLoadTest, ALaterClassOfTheSameNameReplacesTheFirst) {
    // "C" and "c" count as the same name because class names ignore case. Both are singular, so
    // neither needs a DN property and the load does not fail for that reason.
    SetSchemas({{"Two", R"(<configSchema name="Two"><schema>
        <class name="C" singular="1"><string name="First"/></class>
        <class name="c" singular="1"><string name="Second"/></class>
        </schema></configSchema>)"}});
    RefPtr<Schema> schema = Load("Two", "");
    ASSERT_NE(schema, nullptr) << LastError();
    EXPECT_EQ(schema->get_ClassCount(), 1);
    NodeClass* c = schema->FindClass(S("C"), false);
    ASSERT_NE(c, nullptr);
    // The later class replaces the earlier one outright. Its properties are not merged, which is
    // why Second is found and First is gone.
    EXPECT_NE(c->FindProperty(S("Second")), nullptr);
    EXPECT_EQ(c->FindProperty(S("First")), nullptr);
}

TEST_F(SchemaLoadTest, AFailedSchemaLeavesNoClassInItsIncludes) {
    // Good is valid and extends Node of the included schema before Bad stops the load. By then
    // Node may already list Good as derived, and that entry has to be gone once Broken is refused.
    SetSchemas({{"Wardroot", kWardroot},
                {"Broken", R"(<configSchema name="Broken"><include schema="Wardroot"/><schema>
        <class name="Good" dnProperty="Name" extends="Node"><property name="Name" type="Ident"/></class>
        <class name="Bad" extends="Node"/>
        </schema></configSchema>)"}});
    EXPECT_EQ(Load("Broken", ""), nullptr);
    EXPECT_EQ(LastError(),
              "Custom(In schema Broken.): Line(3): Custom(In nodeclass Bad): Custom(No DN property "
              "specified, must be declared virtual, indexed or singular).\r\n");
    ASSERT_EQ(collection->get_Count(), 1);
    NodeClass* node = collection->get_Item(0)->FindClass(S("Node"), false);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->get_Derived(), nullptr);
    // The schema of each derived class is checked as well as the count, so that a leftover is
    // reported by name instead of as a wrong number.
    for (int i = 0; i < node->get_Derived()->get_Count(); ++i) {
        const auto* derived = static_cast<NodeClass*>(node->get_Derived()->get_Item(i));
        EXPECT_EQ(derived->get_Schema(), collection->get_Item(0)) << Text(derived->get_Name());
    }
    EXPECT_EQ(node->get_Derived()->get_Count(), 2) << "Root and Address only";
}

// Collections over one cache share the schemas read: the next collection gets the very same
// schemas, includes first, without reading them again, and merges its own global context.
TEST_F(SchemaLoadTest, ACacheHandsItsSchemasToTheNextCollection) {
    SetSchemas({{"Wardroot", kWardroot}, {"Wardhollow", kWardhollow}});
    // The cache is handed to both collections below, and what the first one reads is what the
    // second one finds.
    RefPtr<SchemaCache> cache = new SchemaCache();
    RefPtr<SchemaCollection> first = new SchemaCollection(nullptr, cache.Get());
    RefPtr<Schema> hollow = first->LoadSchema(S("Wardhollow"), S("9.15.00"));
    ASSERT_NE(hollow, nullptr) << Render(first->get_LastError());
    // The included Wardroot is cached in its own right, next to the schema that was asked for.
    EXPECT_EQ(cache->get_Count(), 2);

    RefPtr<SchemaCollection> second = new SchemaCollection(nullptr, cache.Get());
    // The look-up through the cache follows the same rules as one in a collection: case is ignored
    // and an empty version matches. The result is the same object, not an equal copy.
    EXPECT_EQ(second->LoadSchema(S("WARDHOLLOW"), S("")).Get(), hollow.Get());
    EXPECT_EQ(Opens("Wardhollow"), 1);
    EXPECT_EQ(Opens("Wardroot"), 1);
    ASSERT_EQ(second->get_Count(), 2);
    EXPECT_EQ(second->get_Item(0), first->get_Item(0)) << "the included schema comes first";
    EXPECT_EQ(second->get_Item(1), hollow.Get());
    ASSERT_EQ(second->get_TopLevelSchemas()->get_Count(), 1);
    EXPECT_EQ(second->get_TopLevelSchemas()->get_Item(0), hollow.Get());
    // The schemas are shared but the global context is not. Each collection merges its own, and
    // the count of 2 below shows that the second merge neither lost children nor added them twice
    // to a common table.
    EXPECT_NE(second->get_GlobalContext(), first->get_GlobalContext());
    ASSERT_NE(second->get_GlobalContext()->get_ChildTable(), nullptr);
    EXPECT_EQ(second->get_GlobalContext()->get_ChildTable()->get_Count(), 2);
    EXPECT_EQ(cache->get_Count(), 2);

    // The session's cache is kept until a schema source changes.
    struct Change {
        const char* label;
        // A plain function pointer is enough here, as the lambdas in the table capture nothing.
        void (*change)();
    };
    // Each setter is given the value that is already in place. The cache must therefore be emptied
    // by the act of setting, without a comparison of old and new.
    const Change changes[] = {
        {"schema opener", [] { NodeEngine::SetOpenSchemaXmlCallback(NodeEngine::GetOpenSchemaXmlCallback()); }},
        {"helper factory", [] { NodeEngine::SetSchemaHelperFactory(NodeEngine::GetSchemaHelperFactory()); }},
        {"string provider",
         [] { NodeEngine::SetStringResourceProvider(NodeEngine::GetStringResourceProvider()); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.label);
        // The cache is filled afresh in each round, because the change made in the round before
        // has emptied it.
        SchemaCache::ForSession()->Add(hollow.Get());
        EXPECT_EQ(SchemaCache::ForSession()->get_Count(), 1);
        c.change();
        EXPECT_EQ(SchemaCache::ForSession()->get_Count(), 0);
    }
    // The engine's shutdown releases it (the fixture finds no object left alive).
    SchemaCache::ForSession()->Add(hollow.Get());
}

TEST_F(SchemaLoadTest, FixturesAreWellFormedXml) {
    if (!fltest::RequirePeerTool("xmllint")) {
        return;
    }
    // The two shared documents are passed to xmllint directly, since this test installs no schemas
    // through the fixture.
    for (const char* xml : {kWardroot, kWardhollow}) {
        fltest::CommandResult result = fltest::RunCommand({"xmllint", "--noout", "-"}, xml);
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }
    CheckFixturesWithXmllint();
}

}  // namespace
