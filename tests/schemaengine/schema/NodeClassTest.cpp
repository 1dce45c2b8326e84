// Node classes read from small schemas: naming kinds, inheritance, property tables, asserts,
// child tables with their slots, validation, and the schema side of reference properties.
#include <string>

#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/IndexableHashtable.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/NodeClassPropertyRef.h"
#include "schemaengine/schema/Schema.h"
#include "schemaengine/schema/SchemaCollection.h"
#include "tests/schemaengine/schema/SchemaFixture.h"

using namespace enginetest;

namespace {

// Loads small schemas from text and checks the classes that come out: which definitions are
// refused and with what message, how properties and asserts are inherited, how child entries get
// their slots, and how references find their target and scope. LoadBody wraps the class elements
// in a complete schema and loads it; BodyError builds on it for schemas that must fail and cuts
// the message down to the part that differs. The class pointers used in the tests are plain ones,
// so each test holds the loaded schema in a RefPtr while it works with them.
class NodeClassTest : public SchemaTest {
protected:
    // Loads a schema made of the definitions and classes given; the rendered error when it
    // fails is left in `error`.
    RefPtr<Schema> LoadBody(const std::string& classes, std::string* error = nullptr,
                            const std::string& definitions = "") {
        // RefusesBadClasses loads one schema after another within a single test, so every call
        // takes a new name: T1, T2 and so on.
        const std::string name = "T" + std::to_string(++m_count);
        std::string xml = "<configSchema name=\"" + name + "\">";
        // The definitions element is written only when there is something to put in it, so the
        // other cases load a schema without one.
        if (!definitions.empty()) {
            xml += "<definitions>" + definitions + "</definitions>";
        }
        xml += "<schema>" + classes + "</schema></configSchema>";
        // The text is registered under the same name that its root element carries, and Load then
        // asks for it by that name.
        SetSchemas({{name, xml}});
        RefPtr<Schema> schema = Load(name.c_str(), "");
        // The error is fetched right after the load, before another load can replace it. It is
        // also filled when the load succeeds.
        if (error != nullptr) {
            *error = LastError();
        }
        return schema;
    }
    // Loads a body that must fail and returns the error from the class or definition context
    // onwards, so the expected texts need not know the generated schema name or the line.
    std::string BodyError(const std::string& classes, const std::string& definitions = "") {
        std::string error;
        EXPECT_EQ(LoadBody(classes, &error, definitions), nullptr) << classes;
        // Searching backwards from position 0 can only match at the start, so this is a test for
        // the prefix. The generated number follows the "T".
        EXPECT_EQ(error.rfind("Custom(In schema T", 0), 0u) << error;
        // Drop the schema and line context, the same for every case.
        const size_t line = error.find("): Line(");
        // "): Line(" is 8 characters long, so the second search starts behind it and finds the "):
        // " that closes the line part. From "Custom(In schema T1...): Line(...): Custom(In
        // nodeclass C)..." the text from the last "Custom" on is returned. If either mark is
        // absent, the whole error comes back, and the comparison prints it in full.
        const size_t at = line == std::string::npos ? line : error.find("): ", line + 8);
        return at == std::string::npos ? error : error.substr(at + 3);
    }
    static NodeClass* Class(Schema* schema, const char* name) {
        return schema->FindClass(S(name), true);
    }

private:
    int m_count = 0;
};

// Compares complete rendered errors, with their nesting and the closing line break. The outer
// Custom parts give the context, the innermost one the reason, so a change of wording or of
// context order shows up here.
TEST_F(NodeClassTest, RefusesBadClasses) {
    struct Case {
        std::string classes;
        std::string error;
        // Empty by default, so that only the case that needs a named definition has to give one.
        std::string definitions = "";
    };
    // Some cases rest on small details. In the diamond, D gets P through L and again through R,
    // hence "defined in B, but already defined in B". The integer "p" clashes with the inherited
    // string "P" because property names ignore case. The base list "A, B" is split at the comma
    // alone, so the second name is " B" with its blank. A string can be the DN property only with
    // a length limit of at most 256. A scope must be a class that can contain the referring one,
    // which P is not.
    const Case cases[] = {
        {R"(<class name="C"/>)",
         "Custom(In nodeclass C): Custom(No DN property specified, must be declared virtual, "
         "indexed or singular).\r\n"},
        {R"(<class name="C" singular="1" indexed="1"/>)",
         "Custom(In nodeclass C): Custom(cannot specify more than one of: dnProperty, singular "
         "and indexed).\r\n"},
        {R"(<class name="C" singular="1" noDNProperty="1"/>)",
         "Custom(In nodeclass C): Custom(cannot specify more than one of: dnProperty, singular "
         "and indexed).\r\n"},
        {R"(<class name="B" virtual="1"><string name="P"/></class>
            <class name="L" virtual="1" extends="B"/><class name="R" virtual="1" extends="B"/>
            <class name="D" singular="1" extends="L,R"/>)",
         "Custom(In nodeclass D): Custom(Multiple definition of property P: defined in B, but "
         "already defined in B).\r\n"},
        {R"(<class name="B" virtual="1"><string name="P"/></class>
            <class name="D" singular="1" extends="B"><integer name="p"/></class>)",
         "Custom(In nodeclass D): Custom(Multiple definition of property P: defined in B, but "
         "already defined in D).\r\n"},
        {R"(<class name="A" virtual="1"/><class name="B" virtual="1"/>
            <class name="C" singular="1" extends="A, B"/>)",
         "Custom(In nodeclass C): Custom(The specified base class \" B\" is undefined).\r\n"},
        {R"(<class name="C" singular="1"><child class="C" instantiate="fixed"/></class>)",
         "Custom(In nodeclass C): Custom(In child element): Custom(invalid value for "
         "'instantiate').\r\n"},
        {R"(<class name="C" singular="1"><child class="X"/></class>)",
         "Custom(In nodeclass C): Custom(In child): Custom(Can't locate child nodeclass X in "
         "schema).\r\n"},
        {R"(<class name="C" dnProperty="Nope"><string name="Name"/></class>)",
         "Custom(In nodeclass C): Custom(Can't find DN property \"Nope\").\r\n"},
        {R"(<class name="C" dnProperty="F"><float name="F"/></class>)",
         "Custom(In nodeclass C): Custom(Property F is not allowed as DN property): "
         "Custom(Norvellen.NodeEngine.NodeClassPropertyFloat not allowed as DN).\r\n"},
        {R"(<class name="C" dnProperty="Name"><string name="Name"/></class>)",
         "Custom(In nodeclass C): Custom(Property Name is not allowed as DN property): "
         "Custom(Can't be DN: must be max 256 characters).\r\n"},
        {R"(<class name="T" singular="1"/>
            <class name="C" dnProperty="R"><reference name="R" class="T" addByRef="1"/></class>)",
         "Custom(In nodeclass C): Custom(Property R: A reference that is a DN property cannot "
         "allow \"add by ref\".).\r\n"},
        {R"(<class name="C" singular="1" defaultProperty="A,B"><string name="A"/></class>)",
         "Custom(In nodeclass C): Custom(The specified add-by-ref property \"B\" cannot be "
         "found).\r\n"},
        {R"(<class name="C" singular="1"><table/></class>)",
         "Custom(In nodeclass C): UnknownXmlElem(table).\r\n"},
        {R"(<class name="C" singular="1"><property name="P"/></class>)",
         "Custom(In nodeclass C): XmlAttrMissingInElem(type, property).\r\n"},
        {R"(<class name="C" singular="1"><property name="P" type="Colour"/></class>)",
         "Custom(In nodeclass C): Custom(Invalid type \"Colour\").\r\n"},
        {R"(<class name="C" singular="1"><assert condition="1" message="x"/></class>)",
         "Custom(In nodeclass C): Custom(In assert): UnknownXmlAttrInElem(message, "
         "assert).\r\n"},
        {R"(<class name="C" singular="1" colour="red"/>)",
         "Custom(In nodeclass C): UnknownXmlAttrInElem(colour, class).\r\n"},
        {R"(<class name="C" singular="1"><string name="1x"/></class>)",
         "Custom(In nodeclass C): Custom(In property 1x): Custom(Property name must be a valid "
         "identifier.).\r\n"},
        {R"(<class name="C" singular="1"><reference name="R" class="Nowhere"/></class>)",
         "Custom(In nodeclass C): Custom(In property R): Custom(Can't find reference-target "
         "nodeclass \"Nowhere\").\r\n"},
        {R"(<class name="P" singular="1"/><class name="C" singular="1">
            <reference name="R" class="P" scope="P"/></class>)",
         "Custom(In nodeclass C): Custom(In property R): Custom(Invalid scope).\r\n"},
        {R"(<class name="P" singular="1"/>)",
         "Custom(In schema context): Custom(In property Ref): Custom(Invalid scope).\r\n",
         R"(<reference name="Ref" class="P" scope="P"/>)"},
    };
    for (const Case& c : cases) {
        // The class text is printed with a mismatch, since the loop gives no other hint of which
        // case failed.
        EXPECT_EQ(BodyError(c.classes, c.definitions), c.error) << c.classes;
    }
}

// Covers the ways a class can be named, then what a class gathers from two bases: property order,
// DN property and asserts.
TEST_F(NodeClassTest, NamingKindsInheritanceAndAsserts) {
    // "Named" declares only "Own" and takes its DN property from Base. The maxLength of 64 keeps
    // that name within the 256 characters a DN string may have.
    RefPtr<Schema> schema = LoadBody(R"(
        <class name="V" virtual="1"/>
        <class name="IB" virtual="1" indexed="1"/>
        <class name="Base" virtual="1">
          <assert condition="Class() != ''"/>
          <string name="First"/>
          <string name="Name" restrictChars="identifier" maxLength="64"/>
        </class>
        <class name="Other" virtual="1"><assert condition="Class() != ''"/><assert condition="TRUE"/></class>
        <class name="Named" dnProperty="Name" extends="Base,Other"><integer name="Own"/></class>
        <class name="Rule" extends="IB" indexed="1">
          <string name="Name" restrictChars="identifier" maxLength="64"/>
        </class>
        <class name="Plain" noDNProperty="1"/>)");
    ASSERT_NE(schema, nullptr) << LastError();
    EXPECT_EQ(Class(schema, "V")->get_Kind(), kClassVirtual);
    // A class that is both virtual and indexed serves as an index base: the classes derived from
    // it are numbered together.
    EXPECT_TRUE(Class(schema, "IB")->HasFlag(kClassIndexBase));
    EXPECT_EQ(Class(schema, "Plain")->get_Kind(), kClassWithoutDN);

    NodeClass* named = Class(schema, "Named");
    EXPECT_EQ(named->get_Kind(), kClassNamed);
    ASSERT_EQ(named->get_PropertyCount(), 3);
    // Base declares First before Name, and Named adds Own. The table still reads Name, Own, First:
    // the DN property is brought to the front, then the class's own property stands before the
    // inherited one. Code that uses property positions depends on this order.
    EXPECT_EQ(Text(named->GetProperty(0)->get_Name()), "Name") << "the DN property comes first";
    EXPECT_EQ(Text(named->GetProperty(1)->get_Name()), "Own");
    EXPECT_EQ(Text(named->GetProperty(2)->get_Name()), "First");
    EXPECT_EQ(named->get_DNProperty(), named->GetProperty(0));
    // The XML asks for no uniqueness; being the DN property is what gives this one the local mode.
    EXPECT_EQ(named->get_DNProperty()->get_UniqueMode(), kUniqueLocal);
    ASSERT_NE(named->get_Asserts(), nullptr);
    // Base brings one assert and Other two, and the condition "Class() != ''" is in both, so three
    // become two.
    EXPECT_EQ(named->get_Asserts()->get_Count(), 2) << "the same condition text counts once";
    EXPECT_EQ(named->get_Bases()->get_Count(), 2);
    EXPECT_TRUE(Class(schema, "Base")->IsBaseOf(named));
    EXPECT_FALSE(named->IsBaseOf(Class(schema, "Base")));
    // The lookup by name ignores case: "named" stands for the class "Named".
    EXPECT_TRUE(Class(schema, "Other")->IsBaseOfName(S("named")));

    NodeClass* rule = Class(schema, "Rule");
    EXPECT_EQ(rule->get_Kind(), kClassIndexed);
    // The index base is the virtual indexed class that Rule extends, not Rule itself.
    EXPECT_EQ(rule->get_IndexBase(), Class(schema, "IB"));
    EXPECT_TRUE(rule->HasFlag(kClassNameIndexed));
    EXPECT_TRUE(rule->HasFlag(kClassFinalised));

    RefPtr<Error> error;
    // Loading has already validated the class. The second call returns false but leaves the error
    // empty, so a caller cannot take a null error as a sign of success.
    EXPECT_FALSE(named->Validate(&error)) << "a finished class refuses a second validation";
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(Render(ErrorCannotCreateNode(named)), "CannotCreateNode(Named).\r\n");
}

// A child element that names a virtual class stands for the concrete classes below it. This
// follows such an element through entries, slots and limits, and then changes the table to check
// that positions keep up.
TEST_F(NodeClassTest, ChildTablesExpandOverDerivedClassesAndShareIndexSlots) {
    // V is the virtual indexed base of A and B. The limit of 5 on the singular class C is there to
    // be cut down.
    RefPtr<Schema> schema = LoadBody(R"(
        <class name="V" virtual="1" indexed="1"/>
        <class name="A" extends="V" indexed="1"/>
        <class name="B" extends="V" indexed="1"/>
        <class name="C" singular="1"/>
        <class name="Parent" singular="1">
          <child class="V" ordered="1" maxOccurs="7"/>
          <child class="C" maxOccurs="5" instantiate="Static"/>
        </class>)");
    ASSERT_NE(schema, nullptr) << LastError();
    NodeClass* parent = Class(schema, "Parent");
    NodeClass* a = Class(schema, "A");
    NodeClass* b = Class(schema, "B");
    NodeClass* c = Class(schema, "C");
    ASSERT_EQ(parent->get_ChildTable()->get_Count(), 3) << "A, B and C; V stands for them";
    // A virtual class has no nodes of its own, so it gets no entry even though the child element
    // names it.
    EXPECT_EQ(parent->FindChild(nullptr, Class(schema, "V")), nullptr);
    NodeClassChild* entryA = parent->FindChild(nullptr, a);
    NodeClassChild* entryB = parent->FindChild(nullptr, b);
    NodeClassChild* entryC = parent->FindChild(nullptr, c);
    ASSERT_NE(entryA, nullptr);
    ASSERT_NE(entryB, nullptr);
    ASSERT_NE(entryC, nullptr);
    // A and B come from one child element and share the index base V, so they use one slot. With C
    // in its own slot, three entries need two slots.
    EXPECT_EQ(entryA->get_Slot(), entryB->get_Slot());
    EXPECT_NE(entryC->get_Slot(), entryA->get_Slot());
    EXPECT_EQ(parent->get_ChildSlotCount(), 2);
    // The entry was made from the element for V; the flag tells it from one written for A
    // directly, and the ordering and the limit of 7 are taken over.
    EXPECT_TRUE(entryA->HasFlag(kChildDerivedCopy));
    EXPECT_EQ(entryA->get_MaxOccurs(), 7u);
    EXPECT_TRUE(parent->IsChildOrdered(a));
    EXPECT_EQ(entryC->get_MaxOccurs(), 1u) << "a singular child occurs once";
    EXPECT_TRUE(entryC->HasFlag(kChildStatic));
    // A static child marks two places: the entry in the parent and the child class itself.
    EXPECT_TRUE(c->HasFlag(kClassHasStaticInstance));
    ASSERT_EQ(a->get_Parents()->get_Count(), 1);
    // The link is also kept in the other direction, so a class knows which classes may contain it,
    // and A names Parent although only V was listed there.
    EXPECT_EQ(a->get_Parents()->get_Item(0), parent);
    EXPECT_TRUE(a->SharesIndexWith(b));
    EXPECT_FALSE(a->SharesIndexWith(c));

    // Joins the names in list order with a blank after each, so one comparison checks both the
    // members and their order.
    auto names = [](const RefPtr<ArrayList>& list) {
        std::string text;
        for (int i = 0; i < list->get_Count(); ++i) {
            text += Text(static_cast<NodeClass*>(list->get_Item(i))->get_Name()) + " ";
        }
        return text;
    };
    NodeClass* v = Class(schema, "V");
    // The first argument lets virtual classes into the list, the second the class itself. V is
    // therefore missing here and present in the next call, while A without itself and with nothing
    // derived gives an empty list.
    EXPECT_EQ(names(v->GetClassAndDerived(false, true)), "A B ");
    EXPECT_EQ(names(v->GetClassAndDerived(true, true)), "V A B ");
    EXPECT_EQ(names(a->GetClassAndDerived(false, true)), "A ");
    EXPECT_EQ(names(a->GetClassAndDerived(false, false)), "");

    // The positions a class keeps for its child classes follow every change of the table:
    // a removal moves the last entry into the hole, an addition appends.
    IndexableHashtable* table = parent->get_ChildTable();
    ASSERT_EQ(parent->ChildPosition(c), table->IndexOfKey(c->get_Name()));
    // Remove gives up the table's reference, and the plain pointer entryA is used again below.
    // This reference keeps the entry alive until it is put back, so it must be taken before the
    // removal.
    RefPtr<NodeClassChild> keptA = entryA;
    table->Remove(a->get_Name());
    EXPECT_EQ(parent->ChildPosition(a), -1);
    EXPECT_EQ(parent->FindChild(nullptr, a), nullptr);
    // If A, B and C stand at 0, 1 and 2, removing A moves C from 2 to 0. A position remembered
    // from before would now be wrong, so it is compared with the table's own answer.
    EXPECT_EQ(parent->ChildPosition(c), table->IndexOfKey(c->get_Name()));
    EXPECT_EQ(parent->FindChild(nullptr, c), entryC);
    // The cast is needed because get_Name gives a const string while the table takes a key that is
    // not const.
    ASSERT_TRUE(table->Set(const_cast<String*>(a->get_Name()), keptA));
    // The entry does not return to its old place: it is appended, so it now has the last position.
    EXPECT_EQ(parent->ChildPosition(a), table->get_Count() - 1);
    EXPECT_EQ(parent->FindChild(nullptr, a), entryA);
    EXPECT_EQ(parent->FindChild(nullptr, b), entryB);
}

TEST_F(NodeClassTest, ReferenceDefinitions) {
    // Two structures in one schema. The first is a containment chain in which Process holds Area,
    // and Area holds Neighbor and Iface. The second is a ring of references: A points to B, B to
    // Base, and Derived, which extends Base, points back to A.
    RefPtr<Schema> schema = LoadBody(R"(
        <class name="Process" dnProperty="Name"><string name="Name" restrictChars="identifier" maxLength="64"/>
          <child class="Area"/></class>
        <class name="Area" dnProperty="Name"><string name="Name" restrictChars="identifier" maxLength="64"/>
          <child class="Neighbor"/><child class="Iface"/></class>
        <class name="Iface" dnProperty="Name"><string name="Name" restrictChars="identifier" maxLength="64"/></class>
        <class name="Neighbor" dnProperty="Name"><string name="Name" restrictChars="identifier" maxLength="64"/>
          <reference name="Interface" class="Iface" scope="Process" condition="Name != ''"
                     allowCircularReference="1"/></class>
        <class name="A" singular="1"><reference name="ToB" class="B"/></class>
        <class name="B" singular="1"><reference name="ToBase" class="Base"/></class>
        <class name="Base" virtual="1"/>
        <class name="Derived" extends="Base" singular="1"><reference name="ToA" class="A"/></class>
        <class name="Outside" singular="1"><reference name="ToA" class="A"/></class>)");
    ASSERT_NE(schema, nullptr) << LastError();
    auto* reference =
        NodeClassPropertyRef::Cast(Class(schema, "Neighbor")->FindProperty(S("Interface")));
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->get_TargetClass(), Class(schema, "Iface"));
    // The scope is found by climbing the parents: Neighbor is a child of Area, and Area of
    // Process. A class outside that chain is refused as "Invalid scope".
    EXPECT_EQ(reference->get_ScopeClass(), Class(schema, "Process")) << "through Area";
    ASSERT_NE(reference->get_Condition(), nullptr);
    // Compared for equality, so no other reference flag may be set along with this one.
    EXPECT_EQ(reference->get_ReferenceFlags(), kRefAllowCircularReference);
    EXPECT_EQ(Text(reference->GetValueTypeName()), "Norvellen.NodeEngine.Node");
    EXPECT_EQ(Text(reference->GetTypeDisplayName()), "Reference");
    // A reference may be a DN property as long as it does not allow "add by ref"; that combination
    // is among the refused classes above.
    EXPECT_TRUE(reference->CanBeDN(nullptr));

    RefPtr<NodeClassProperty> copy = reference->Clone(Class(schema, "Area"));
    auto* copied = NodeClassPropertyRef::Cast(copy);
    // The clone belongs to another class but still points to the same target class and the same
    // condition.
    EXPECT_EQ(copied->get_TargetClass(), reference->get_TargetClass());
    EXPECT_EQ(copied->get_Condition(), reference->get_Condition());

    // Without a document a reference text stays a text.
    RefPtr<Object> value;
    ASSERT_TRUE(reference->ParseValueText(S("Area1/Iface2"), &value, nullptr));
    EXPECT_EQ(Text(value->ToString()), "Area1/Iface2");

    // B refers only to Base, but a reference to Base can hold a Derived node, and that leads back
    // to A. The search for cycles therefore has to follow derived classes too.
    for (const char* name : {"A", "B", "Derived"}) {
        EXPECT_TRUE(Class(schema, name)->HasFlag(kClassInReferenceCycle)) << name;
    }
    // Outside points into the ring, but nothing leads back to it. Base lies on the path but
    // declares no reference itself and stays unmarked.
    for (const char* name : {"Outside", "Base", "Neighbor", "Iface"}) {
        EXPECT_FALSE(Class(schema, name)->HasFlag(kClassInReferenceCycle)) << name;
    }
}

}  // namespace
