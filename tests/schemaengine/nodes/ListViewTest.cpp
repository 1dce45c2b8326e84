// List views: what a filled view lists (class, state and position filters), how an open view
// follows the document's changes, and how views close.
#include <string>
#include <vector>

#include "schemaengine/nodes/ChangeEvents.h"
#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeBase.h"
#include "schemaengine/nodes/NodeCollection.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/nodes/NodeView.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/String.h"
#include "tests/schemaengine/schema/SchemaFixture.h"

using namespace enginetest;

namespace {

// Base is virtual; C derives from A, so a filter from Base takes A, C and B.
const char* kViewSchema = R"xml(<configSchema name="Vw" version="1">
  <context>
    <child class="Base"/>
    <child class="Zone"/>
    <child class="Iface"/>
  </context>
  <schema>
    <class name="Base" virtual="1"><string name="Name" restrictChars="identifier" maxLength="64"/></class>
    <class name="A" extends="Base" dnProperty="Name"/>
    <class name="C" extends="A" dnProperty="Name"/>
    <class name="B" extends="Base" dnProperty="Name"/>
    <class name="Zone" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <child class="Base"/>
    </class>
    <class name="Iface" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
    </class>
  </schema>
</configSchema>)xml";

// Holds one text line per event in the order of arrival, so comparing the whole vector checks the
// number, the order and the content of the events at once.
struct ViewLog {
    std::vector<std::string> lines;
};

// The changed event hands back as target the pointer given to Add, here a ViewLog. The view does
// not own that log, so the log has to exist for as long as events can still arrive.
void RecordView(void* target, Object*, EventArgs* arguments) {
    auto* args = NodeViewChangedEventArgs::Cast(arguments);
    ASSERT_NE(args, nullptr);
    // A closing event is reduced to "last". Other events give the old and the new index, with -1
    // for a place outside the view: "-1,4" is a node that entered at index 4, "1,-1" one that left
    // index 1.
    std::string line = args->get_Disposing() ? std::string("last")
                                             : Text(args->ToString()) + " " + std::to_string(args->get_OldIndex()) +
                                                   "," + std::to_string(args->get_NewIndex());
    static_cast<ViewLog*>(target)->lines.push_back(line);
}

// The members are public because the change functions in FollowsTheDocument reach them through a
// ListViewTest reference, and a test class derived from this one could not use protected members
// that way.
class ListViewTest : public SchemaTest {
public:
    // Builds one small tree for each test. a1 is added first but listed after zone and lan, so the
    // expected texts check the order the root keeps and not the order of adding.
    void SetUp() override {
        SchemaTest::SetUp();
        SetSchemas({{"Vw", kViewSchema}});
        document = new NodeSet();
        ASSERT_NE(document->LoadSchema(S("Vw"), S("1")), nullptr);
        // Document order as the root keeps it: zone (b1, c1), lan, a1, a2.
        a1 = Add(document->get_Root(), "A", "a1");
        zone = Add(document->get_Root(), "Zone", "zone");
        b1 = Add(zone, "B", "b1");
        c1 = Add(zone, "C", "c1");
        Add(document->get_Root(), "Iface", "lan");
        a2 = Add(document->get_Root(), "A", "a2");
    }
    // Lets go of the nodes before the document, and of the document before the base fixture.
    // Assigning null twice does no harm, which matters because one test has already released
    // everything itself when this runs.
    void TearDown() override {
        a1 = a2 = b1 = c1 = zone = nullptr;
        document = nullptr;
        SchemaTest::TearDown();
    }
    // Resolves the name through the document, so it works after SetUp has loaded the schema and
    // while the document is still held.
    NodeClass* Class(const char* name) { return document->FindNodeClassByName(S(name)); }
    // Uses EXPECT and not ASSERT because a gtest ASSERT can stand only in a function that returns
    // void. After a refused add the node is still returned and the test goes on.
    RefPtr<Node> Add(NodeBase* parent, const char* className, const char* name) {
        RefPtr<Node> node = Node::CreateWithName(S(name), Class(className));
        EXPECT_TRUE(parent->AddChild(node, nullptr, true)) << name;
        return node;
    }
    // A view of Base and everything derived from it.
    RefPtr<ListView> BaseView(NodeBase* source) {
        // The view comes back unfilled. The caller sets further options first and then calls
        // Refresh, which builds the list from the filters in force at that moment.
        RefPtr<ListView> view = new ListView(source);
        view->AddClassFilter(Class("Base"), true);
        return view;
    }
    // Joins the names in view order with single spaces and none at the end. An empty view gives an
    // empty text, which is what the row for the virtual class without derived classes expects.
    static std::string Names(ListView* view) {
        std::string names;
        for (int i = 0; i < view->get_Count(); ++i) {
            names += (names.empty() ? "" : " ") + Text(view->get_Item(i)->get_Name());
        }
        return names;
    }

    RefPtr<NodeSet> document;
    RefPtr<Node> a1, a2, b1, c1, zone;
};

TEST_F(ListViewTest, FillsByClassAndPosition) {
    // Each row pairs a source node and filter with the names expected in document order. The
    // filter "A" shows what withDerived does: without it c1 is left out, with it c1 comes first
    // because its zone precedes a1.
    struct Case {
        const char* what;
        bool fromZone;
        const char* filter;  // nullptr: no class filter
        bool withDerived;
        bool recursive;
        const char* expected;
    };
    const Case cases[] = {
        {"virtual base with derived, whole tree", false, "Base", true, true, "b1 c1 a1 a2"},
        {"direct children of the root only", false, "Base", true, false, "a1 a2"},
        {"subtree of a zone", true, "Base", true, true, "b1 c1"},
        {"one concrete class, no inheritance test", false, "A", false, true, "a1 a2"},
        {"a class with its derived class", false, "A", true, true, "c1 a1 a2"},
        {"a virtual class without derived matches nothing", false, "Base", false, true, ""},
        {"no filter lists every node", false, nullptr, false, true, "zone b1 c1 lan a1 a2"},
    };
    for (const Case& c : cases) {
        // The cast gives both branches of the conditional a common type, since the zone is held as
        // a Node and the root has its own class.
        RefPtr<ListView> view = new ListView(c.fromZone ? static_cast<NodeBase*>(zone) : document->get_Root());
        // With no class filter added the view takes nodes of unrelated classes too, so zone and
        // lan appear in the last row.
        if (c.filter != nullptr) {
            view->AddClassFilter(Class(c.filter), c.withDerived);
        }
        view->set_Recursive(c.recursive);
        ASSERT_TRUE(view->Refresh()) << c.what;
        EXPECT_EQ(Names(view), c.expected) << c.what;
    }
}

TEST_F(ListViewTest, StateFilterAndInlineObjects) {
    RefPtr<Error> none = Error::NoMessage;
    // One node is deleted and another disabled, so each option removes a different name: b1 goes
    // without includeDeleted, a2 without includeDisabled, and c1 and a1 remain when both are off.
    ASSERT_TRUE(b1->Delete(false, &none));
    ASSERT_TRUE(a2->Disable(false, true));
    struct Case {
        bool includeDeleted;
        bool includeDisabled;
        const char* expected;
    };
    const Case cases[] = {
        {true, true, "b1 c1 a1 a2"},  // a fresh view's options
        {false, true, "c1 a1 a2"},
        {true, false, "b1 c1 a1"},
        {false, false, "c1 a1"},
    };
    for (const Case& c : cases) {
        RefPtr<ListView> view = BaseView(document->get_Root());
        // The first row leaves the setters alone and so tests the defaults of a new view. Calling
        // them there with true would hide a changed default.
        if (!c.includeDeleted || !c.includeDisabled) {
            view->set_IncludeDeleted(c.includeDeleted);
            view->set_IncludeDisabled(c.includeDisabled);
        }
        ASSERT_TRUE(view->Refresh());
        EXPECT_EQ(Names(view), c.expected) << c.includeDeleted << c.includeDisabled;
    }
    // The flag is set on a node that is attached and matches the filter, so its absence from the
    // new view can come only from the flag. It is cleared at the end so that c1 goes into teardown
    // as it was attached.
    c1->SetFlag(kNodeInlineNamed, true);
    RefPtr<ListView> view = BaseView(document->get_Root());
    ASSERT_TRUE(view->Refresh());
    EXPECT_EQ(Names(view), "b1 a1 a2") << "an inline object is never listed";
    c1->SetFlag(kNodeInlineNamed, false);
}

TEST_F(ListViewTest, FollowsTheDocument) {
    struct Case {
        const char* what;
        bool includeDeleted;
        bool includeDisabled;
        // A plain function pointer is enough because the lambdas capture nothing and get the
        // fixture as their argument.
        void (*change)(ListViewTest&);
        const char* expectedItems;
        std::vector<std::string> expectedEvents;
    };
    // Indexes count within the view, not within the parent. In the disable and enable row a1
    // leaves index 2 of b1 c1 a1 a2, three items remain, and its return is appended at index 3
    // instead of its old place.
    const Case cases[] = {
        {"attached node appended at the old count", true, true,
         [](ListViewTest& t) { t.Add(t.zone, "A", "a3"); }, "b1 c1 a1 a2 a3",
         {"Type: Added  Node: zone.Zone/a3.A -1,4"}},
        {"deleted node dropped without includeDeleted", false, true,
         [](ListViewTest& t) {
             RefPtr<Error> none = Error::NoMessage;
             ASSERT_TRUE(t.b1->Delete(false, &none));
         },
         "c1 a1 a2", {"Type: Removed  Node: zone.Zone/b1.B 0,-1"}},
        {"deleted node kept with includeDeleted", true, true,
         [](ListViewTest& t) {
             RefPtr<Error> none = Error::NoMessage;
             ASSERT_TRUE(t.b1->Delete(false, &none));
         },
         "b1 c1 a1 a2", {"Type: Changed  Node: zone.Zone/b1.B 0,0"}},
        {"disabled node dropped without includeDisabled", true, false,
         [](ListViewTest& t) { ASSERT_TRUE(t.c1->Disable(false, true)); }, "b1 a1 a2",
         {"Type: Removed  Node: zone.Zone/c1.C 1,-1"}},
        {"enabled node comes back at the end", true, false,
         [](ListViewTest& t) {
             ASSERT_TRUE(t.a1->Disable(false, true));
             ASSERT_TRUE(t.a1->Enable(false, false, true));
         },
         "b1 c1 a2 a1", {"Type: Removed  Node: a1.A 2,-1", "Type: Added  Node: a1.A -1,3"}},
        {"a move keeps the view's order", true, true,
         [](ListViewTest& t) { t.document->get_Root()->get_Children()->MoveUp(t.a2); }, "b1 c1 a1 a2", {}},
        {"a removed node leaves the view", true, true,
         [](ListViewTest& t) { t.zone->RemoveChild(t.c1); }, "b1 a1 a2", {"Type: Removed  Node: c1.C 1,-1"}},
        {"a node of another class is ignored", false, false,
         [](ListViewTest& t) { t.Add(t.document->get_Root(), "Iface", "wan"); }, "b1 c1 a1 a2", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row changes the tree, so each needs a new document. TearDown has to come first to
        // release the one made by the previous SetUp, at the start the one gtest made for this
        // test.
        TearDown();
        SetUp();
        RefPtr<ListView> view = BaseView(document->get_Root());
        view->set_IncludeDeleted(c.includeDeleted);
        view->set_IncludeDisabled(c.includeDisabled);
        ASSERT_TRUE(view->Refresh());
        // The handler is added after Refresh, so the log starts with the change under test and not
        // with the filling of the view.
        ViewLog log;
        view->get_Changed()->Add(&log, &RecordView);
        c.change(*this);
        EXPECT_EQ(Names(view), c.expectedItems);
        // An empty expected list demands that no event was raised, so the rows for the move and
        // for the other class also fail on a superfluous notification.
        EXPECT_EQ(log.lines, c.expectedEvents);
        // Update closes the view, which raises the disposing event while the log still exists; the
        // log is declared after the view and is destroyed before it. This also gives back() an
        // element in the rows that expect no events.
        view->Update();
        EXPECT_EQ(log.lines.back(), "last");
    }
}

TEST_F(ListViewTest, ViewOfASubtreeIgnoresNodesOutsideIt) {
    RefPtr<ListView> view = BaseView(zone);
    ASSERT_TRUE(view->Refresh());
    // This node passes the class filter, so only its place outside the zone can keep it out of the
    // view.
    Add(document->get_Root(), "B", "outside");
    Add(zone, "B", "inside");
    EXPECT_EQ(Names(view), "b1 c1 inside");
    zone->RemoveChild(b1);
    EXPECT_EQ(Names(view), "c1 inside");
}

TEST_F(ListViewTest, AClosedViewNoLongerFollows) {
    RefPtr<ListView> view = BaseView(document->get_Root());
    ASSERT_TRUE(view->Refresh());
    ViewLog log;
    view->get_Changed()->Add(&log, &RecordView);
    // Counted while the view is open and listening. The check after closing compares against this
    // number, so it does not depend on how many other handlers the document has.
    const int handlersOpen = document->get_Changed()->get_Count();
    // After closing, the view answers as an empty one: item 0 is null, the count is 0, and its
    // handler has left the document. The log must hold the single closing event, with no Removed
    // event for the four items dropped.
    view->Update();
    EXPECT_TRUE(view->get_Closed());
    EXPECT_EQ(view->get_Item(0), nullptr);
    EXPECT_EQ(view->get_Count(), 0);
    EXPECT_EQ(document->get_Changed()->get_Count(), handlersOpen - 1);
    EXPECT_EQ(log.lines, std::vector<std::string>{"last"});
    Add(document->get_Root(), "A", "late");
    EXPECT_EQ(view->get_Count(), 0);
    EXPECT_FALSE(view->Refresh()) << "a closed view stays closed";
}

TEST_F(ListViewTest, EnumeratorWalksTheItems) {
    RefPtr<ListView> view = BaseView(document->get_Root());
    ASSERT_TRUE(view->Refresh());
    RefPtr<IEnumerator> cursor = view->GetEnumerator();
    // The cursor starts before the first item, so MoveNext has to be called before the first read.
    // Current is null at both ends.
    EXPECT_EQ(cursor->get_Current(), nullptr) << "before the first item";
    std::string names;
    while (cursor->MoveNext()) {
        names += Text(static_cast<Node*>(cursor->get_Current())->get_Name()) + " ";
    }
    EXPECT_EQ(names, "b1 c1 a1 a2 ");
    EXPECT_EQ(cursor->get_Current(), nullptr) << "after the last item";
    // Reset goes back to the place before the first item and not onto it, hence the MoveNext
    // before b1 can be read.
    cursor->Reset();
    ASSERT_TRUE(cursor->MoveNext());
    EXPECT_EQ(cursor->get_Current(), b1.Get());
}

TEST_F(ListViewTest, ReleasingTheDocumentClosesEveryOpenView) {
    RefPtr<ListView> first = BaseView(document->get_Root());
    RefPtr<ListView> second = BaseView(zone);
    ASSERT_TRUE(first->Refresh());
    ASSERT_TRUE(second->Refresh());
    ViewLog firstLog, secondLog;
    first->get_Changed()->Add(&firstLog, &RecordView);
    second->get_Changed()->Add(&secondLog, &RecordView);
    // The test gives up its own references to nodes and document while both views are open. The
    // views must not keep the document alive, or they would still be open in the checks that
    // follow.
    a1 = a2 = b1 = c1 = zone = nullptr;
    document = nullptr;
    EXPECT_TRUE(first->get_Closed());
    EXPECT_TRUE(second->get_Closed());
    EXPECT_EQ(first->get_Document(), nullptr);
    EXPECT_EQ(second->get_Document(), nullptr);
    // Closing reports one event per view, even though the nodes listed in it go away with the
    // document.
    EXPECT_EQ(firstLog.lines, std::vector<std::string>{"last"});
    EXPECT_EQ(secondLog.lines, std::vector<std::string>{"last"});
    EXPECT_EQ(first->get_Count(), 0);
}

TEST_F(ListViewTest, AReleasedOpenViewLeavesTheDocument) {
    const int before = document->get_Changed()->get_Count();
    {
        // The inner scope releases the view without a call to Update, so its destruction alone has
        // to take the handler off the document.
        RefPtr<ListView> view = BaseView(document->get_Root());
        ASSERT_TRUE(view->Refresh());
        EXPECT_EQ(document->get_Changed()->get_Count(), before + 1);
    }
    EXPECT_EQ(document->get_Changed()->get_Count(), before);
    // If the released view had left its handler behind, this change would call into a destroyed
    // object.
    Add(document->get_Root(), "A", "after");  // no view left to call
}

}  // namespace
