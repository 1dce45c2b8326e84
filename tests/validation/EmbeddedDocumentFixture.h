// Documents of the embedded schemas with their static data, loaded as a validation loads them:
// the engine is started from the program's container for each test and must let every object
// go at its end.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "tests/schemaengine/schema/EngineFixture.h"
#include "validation/NodeEngineHost.h"

class EmbeddedDocumentTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(InitNodeEngine()); }
    void TearDown() override {
        document = nullptr;
        EXPECT_EQ(ExitNodeEngine(), 0);
    }

    // A converted configuration holding the body, of a cluster member or a stand-alone
    // gateway; answers its load messages, one per line.
    std::string Load(const std::string& body, bool clusterMember = false) {
        document = new NodeSet();
        SetFeatureOptions(document, clusterMember, false);
        const std::string xml = "<configData>\n<include schema=\"Wardhollow\" version=\"9.15.00\"/>\n" + body +
                                "\n</configData>\n";
        RefPtr<NodeParser> parser = NodeParser::FromText(enginetest::S("converted"), enginetest::S(xml.c_str()));
        if (!document->LoadXml(parser)) {
            return "load failed: " + enginetest::Render(document->get_LastError());
        }
        std::string messages;
        ErrorCollection* list = document->get_LoadMessages();
        for (int i = 0; list != nullptr && i < list->get_Count(); ++i) {
            messages += enginetest::Render(list->get_Item(i));
        }
        return messages;
    }
    Node* Find(const char* path) { return document->FindNode(path).Get(); }

    RefPtr<NodeSet> document;
};
