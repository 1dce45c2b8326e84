// Schema tests read small fixture schemas through an in-memory opener installed in the engine
// context. Every fixture a test installs, schema or document, is also checked for
// well-formedness by xmllint, a reader independent of ours.
#pragma once

#include <map>
#include <string>

#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/schema/Schema.h"
#include "schemaengine/schema/SchemaCollection.h"
#include "tests/schemaengine/schema/EngineFixture.h"
#include "tests/support/TestSupport.h"

class SchemaTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The schema documents the opener serves, by schema name.
    void SetSchemas(const std::map<std::string, std::string>& schemas);
    RefPtr<Schema> Load(const char* name, const char* version);
    // The collection's last error, rendered; "<none>" when none.
    std::string LastError() const;
    // How often the opener was asked for the schema.
    int Opens(const std::string& name) const;
    // A reader over a fixture document; xmllint checks the text as well.
    RefPtr<NodeParser> ReadDocument(const std::string& xml);
    // Runs xmllint over every fixture installed so far (TearDown does it as well).
    void CheckFixturesWithXmllint();

    RefPtr<SchemaCollection> collection;
};
