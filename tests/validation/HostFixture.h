// Documents over one small fixture schema, loaded with the validation host's helpers chosen
// by schema name as the host chooses them.
#pragma once

#include <string>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "tests/schemaengine/schema/SchemaFixture.h"
#include "validation/SHWardhol.h"
#include "validation/SHWardroot.h"

class HostDocumentTest : public SchemaTest {
protected:
    // The schema's name ("Wardroot" or "Wardhollow"), version and text.
    HostDocumentTest(const char* name, const char* version, const char* schema)
        : m_name(name), m_version(version), m_schema(schema) {}

    void SetUp() override {
        SchemaTest::SetUp();
        NodeEngine::SetSchemaHelperFactory(&MakeHelper);
        SetSchemas({{m_name, m_schema}});
        document = new NodeSet();
    }
    void TearDown() override {
        document = nullptr;
        SchemaTest::TearDown();
    }
    // A document of the schema holding the body's elements.
    void Load(const std::string& body) {
        std::string xml = "<" + m_name + " SchemaVersion=\"" + m_version + "\">" + body + "</" +
                          m_name + ">";
        RefPtr<NodeParser> parser =
            NodeParser::FromText(enginetest::S("config"), enginetest::S(xml.c_str()));
        ASSERT_TRUE(document->LoadXml(parser)) << enginetest::Render(document->get_LastError());
    }
    Node* Find(const std::string& path) { return document->FindNode(path.c_str()).Get(); }

    static RefPtr<SchemaHelper> MakeHelper(Object*, const String* name, const String*) {
        if (String::Compare(name, "Wardhollow", true) == 0) {
            return RefPtr<SchemaHelper>(new SHWardhol());
        }
        return RefPtr<SchemaHelper>(new SHWardroot());
    }

    RefPtr<NodeSet> document;

private:
    std::string m_name, m_version, m_schema;
};
