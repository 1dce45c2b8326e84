/*
 * Serves schema documents from memory to the engine and records what was served. SetUp empties the
 * records and installs the opener before it creates the collection; a test then fills the map
 * through SetSchemas, and loads made by the collection come back through the opener. Texts are
 * gathered along the way and handed to xmllint at the end of the test.
 */
#include "tests/schemaengine/schema/SchemaFixture.h"

#include <set>

#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"

using namespace enginetest;

namespace {

// Kept at file level because the opener is a plain function and has no fixture object to reach.
std::map<std::string, std::string> g_schemas;
std::map<std::string, int> g_opens;
std::set<std::string> g_fixtures;

RefPtr<NodeParser> OpenFixture(Object*, const String* name, const String*) {
    auto found = g_schemas.find(Text(name));
    if (found == g_schemas.end()) {
        // A name that is not served yields null and is not counted.
        return nullptr;
    }
    ++g_opens[found->first];
    return NodeParser::FromText(name, S(found->second.c_str()));
}

}  // namespace

void SchemaTest::SetUp() {
    EngineTest::SetUp();
    g_schemas.clear();
    g_opens.clear();
    g_fixtures.clear();
    NodeEngine::SetOpenSchemaXmlCallback(&OpenFixture);
    collection = new SchemaCollection(nullptr, nullptr);
}

void SchemaTest::TearDown() {
    CheckFixturesWithXmllint();
    collection = nullptr;
    g_schemas.clear();
    EngineTest::TearDown();
}

void SchemaTest::SetSchemas(const std::map<std::string, std::string>& schemas) {
    g_schemas = schemas;
    for (const auto& [name, xml] : schemas) {
        g_fixtures.insert(xml);
    }
}

RefPtr<NodeParser> SchemaTest::ReadDocument(const std::string& xml) {
    g_fixtures.insert(xml);
    return NodeParser::FromText(S("config"), S(xml.c_str()));
}

RefPtr<Schema> SchemaTest::Load(const char* name, const char* version) {
    return collection->LoadSchema(S(name), S(version));
}

std::string SchemaTest::LastError() const { return Render(collection->get_LastError()); }

int SchemaTest::Opens(const std::string& name) const {
    auto found = g_opens.find(name);
    return found == g_opens.end() ? 0 : found->second;
}

void SchemaTest::CheckFixturesWithXmllint() {
    if (g_fixtures.empty() || !fltest::RequirePeerTool("xmllint")) {
        return;
    }
    for (const std::string& xml : g_fixtures) {
        fltest::CommandResult result = fltest::RunCommand({"xmllint", "--noout", "-"}, xml);
        EXPECT_EQ(result.exitCode, 0) << result.err << "\n" << xml;
    }
    // Emptied so that TearDown does not check the same texts again after an explicit call.
    g_fixtures.clear();
}
