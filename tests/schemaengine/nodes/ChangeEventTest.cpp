// Change events: what a document tells its subscribers, the texts of the event arguments, a
// subscriber list that changes while an event is under way, and the document's final event.
#include <memory>
#include <string>
#include <vector>

#include "schemaengine/nodes/ChangeEvents.h"
#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeBase.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/String.h"
#include "tests/schemaengine/schema/SchemaFixture.h"

using namespace enginetest;

namespace {

const char* kEventSchema = R"xml(<configSchema name="Ev" version="1">
  <context><child class="Iface"/></context>
  <schema>
    <class name="Iface" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
    </class>
  </schema>
</configSchema>)xml";

// What one subscriber heard. The event gets a plain pointer to it as target and the document sends
// a last event when released, so a test must release the document before its Log goes out of
// scope.
struct Log {
    std::vector<std::string> lines;
    ChangeEvent* event = nullptr;
    std::shared_ptr<ChangeHandler> removeOnCall;
};

// Logs the argument text, with " (last)" added when the document is being disposed; arguments of
// another type become "<other>".
void Record(void* target, Object*, EventArgs* arguments) {
    auto* log = static_cast<Log*>(target);
    auto* args = NodeSetChangedEventArgs::Cast(arguments);
    log->lines.push_back(args == nullptr ? "<other>"
                                         : Text(args->ToString()) + (args->get_Disposing() ? " (last)" : ""));
    if (log->removeOnCall != nullptr && log->event != nullptr) {
        log->event->Remove(log->removeOnCall);
        // Cleared so that later events only log and do not remove the handler again.
        log->removeOnCall = nullptr;
    }
}

class ChangeEventTest : public SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        SetSchemas({{"Ev", kEventSchema}});
        document = new NodeSet();
        ASSERT_NE(document->LoadSchema(S("Ev"), S("1")), nullptr);
    }
    void TearDown() override {
        // Released before the base fixture is taken down, the reverse of the order in SetUp; a
        // test may have done so already.
        document = nullptr;
        SchemaTest::TearDown();
    }
    RefPtr<Node> Add(const char* name) {
        RefPtr<Node> node = Node::CreateWithName(S(name), document->FindNodeClassByName(S("Iface")));
        EXPECT_TRUE(document->get_Root()->AddChild(node, nullptr, true)) << name;
        return node;
    }

    RefPtr<NodeSet> document;
};

TEST_F(ChangeEventTest, TheDocumentReportsItsChanges) {
    // Added before anyone subscribes, so it must not appear in the log.
    RefPtr<Node> before = Add("quiet");
    Log log;
    document->get_Changed()->Add(&log, &Record);
    RefPtr<Node> lan = Add("lan");
    RefPtr<Error> none = Error::NoMessage;
    ASSERT_TRUE(lan->Delete(false, &none));
    // 5 and 6 have no text of their own and print as Unknown. The node was deleted, but lan still
    // holds it, so its name can be printed.
    document->RaiseChanged(5, lan);
    document->RaiseChanged(6, lan);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Type: Attached  Node: lan.Iface",
                                                   "Type: Deleted  Node: lan.Iface",
                                                   "Type: Unknown  Node: lan.Iface",
                                                   "Type: Unknown  Node: lan.Iface"}));
    document = nullptr;  // while the log still exists: it gets the last event
}

TEST_F(ChangeEventTest, ViewArgumentTexts) {
    RefPtr<Node> lan = Add("lan");
    // The move prints its indexes, 1 and 3, while the 0 given for the added node below is left out
    // of its text.
    RefPtr<NodeViewChangedEventArgs> moved = new NodeViewChangedEventArgs(kViewMoved, lan, 1, 3);
    EXPECT_EQ(Text(moved->ToString()), "Type: Moved  Node: lan.Iface  Old index: 1  New index: 3");
    RefPtr<NodeViewChangedEventArgs> added = new NodeViewChangedEventArgs(kViewAdded, lan, -1, 0);
    EXPECT_EQ(Text(added->ToString()), "Type: Added  Node: lan.Iface");
    RefPtr<NodeViewChangedEventArgs> odd = new NodeViewChangedEventArgs(5, lan, -1, -1);
    EXPECT_EQ(Text(odd->ToString()), "Type: Unknown  Node: lan.Iface");
    document->get_Root()->RemoveChild(lan);
}

TEST_F(ChangeEventTest, HandlersRemovedDuringAnEventAreSkipped) {
    Log first;
    Log second;
    ChangeEvent* event = document->get_Changed();
    event->Add(&first, &Record);
    // Handlers run in the order they were added, so first can take second away before its turn.
    // Adding the same target and function again returns the same handler, which is why one removal
    // leaves a count of 1.
    std::shared_ptr<ChangeHandler> secondHandler = event->Add(&second, &Record);
    EXPECT_EQ(event->Add(&second, &Record), secondHandler) << "a handler is held once";
    first.event = event;
    first.removeOnCall = secondHandler;
    document->RaiseChanged(kDocumentChanged, nullptr);
    EXPECT_EQ(first.lines.size(), 1u);
    EXPECT_TRUE(second.lines.empty()) << "removed by the first handler before its turn";
    EXPECT_EQ(event->get_Count(), 1);
    document = nullptr;
    // Without a node the name is empty, so "Node: " is followed directly by " (last)", hence the
    // two spaces.
    EXPECT_EQ(first.lines.back(), "Type: Changed  Node:  (last)");
}

TEST_F(ChangeEventTest, ReleasingTheDocumentSendsTheLastEvent) {
    Log log;
    document->get_Changed()->Add(&log, &Record);
    document = nullptr;
    ASSERT_FALSE(log.lines.empty());
    // The first line is already the last event, so subscribing by itself reported nothing.
    EXPECT_EQ(log.lines.front(), "Type: Changed  Node:  (last)");
}

}  // namespace
