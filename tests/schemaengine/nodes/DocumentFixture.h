// A document over one schema for node tests: classes by name, objects added under a parent,
// and a teardown that lets go of references before the objects leave the root.
#pragma once

#include <string>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeBase.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/schema/NodeClass.h"
#include "tests/schemaengine/schema/SchemaFixture.h"

namespace enginetest {

// Gives each test a fresh document with one schema loaded, and takes it apart again afterwards. A
// derived fixture hands the schema's name and text to the constructor, SetUp loads version 1 of
// it, and Add then makes named objects from its classes. TearDown works in two passes, first
// dropping the references held by the objects and their children, then removing the root's
// children, before the document is released.
class DocumentTest : public SchemaTest {
protected:
    DocumentTest(const char* schemaName, const char* schemaText)
        : m_schemaName(schemaName), m_schemaText(schemaText) {}

    void SetUp() override {
        SchemaTest::SetUp();
        SetSchemas({{m_schemaName, m_schemaText}});
        document = new NodeSet();
        ASSERT_NE(document->get_Schemas()->LoadSchema(S(m_schemaName.c_str()), S("1")), nullptr)
            << Render(document->get_Schemas()->get_LastError());
        root = document->get_Root();
    }
    void TearDown() override {
        // root is still null when the schema failed to load, since SetUp then returns early and
        // GoogleTest runs TearDown all the same.
        if (root != nullptr) {
            RefPtr<ArrayList> all = root->GetChildren(2);
            for (int i = 0; all != nullptr && i < all->get_Count(); ++i) {
                Unresolve(static_cast<Node*>(all->get_Item(i)));
            }
            // Starts only after the first pass is complete, as an object may refer to a sibling
            // that is removed before it.
            for (int i = 0; all != nullptr && i < all->get_Count(); ++i) {
                root->RemoveChild(static_cast<Node*>(all->get_Item(i)));
            }
        }
        document = nullptr;
        SchemaTest::TearDown();
    }
    NodeClass* C(const char* name) {
        return document->get_Schemas()->FindNodeClass(S(name), nullptr, false);
    }
    RefPtr<Node> Add(NodeBase* parent, const char* className, const char* name) {
        RefPtr<Node> node = Node::CreateWithName(S(name), C(className));
        // EXPECT and not ASSERT, because the function returns a value; a refused child is reported
        // and still handed back.
        EXPECT_TRUE(parent->AddChild(node, nullptr, true)) << className << " " << name;
        return node;
    }

    RefPtr<NodeSet> document;
    RootNode* root = nullptr;

private:
    static void Unresolve(Node* node) {
        RefPtr<ArrayList> children = node->GetChildren(2);
        for (int k = 0; children != nullptr && k < children->get_Count(); ++k) {
            Unresolve(static_cast<Node*>(children->get_Item(k)));
        }
        for (int p = 0; p < node->get_PropertyCount(); ++p) {
            node->GetNodePropertyAt(p)->UnresolveReferences();
        }
    }

    std::string m_schemaName;
    std::string m_schemaText;
};

}  // namespace enginetest
