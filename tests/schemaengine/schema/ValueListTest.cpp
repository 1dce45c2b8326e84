// Value lists of multi-valued properties: parsing, checks, comparison and text, and the
// collections that hold them.
#include <string>

#include "schemaengine/nodes/NodePropertyValueCollection.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "tests/schemaengine/schema/EngineFixture.h"

using namespace enginetest;

namespace {

// Properties with maxOccurs above 1 hold a collection instead of a single value. The tests follow
// such a list from text through parsing, checking and writing, then compare lists, and finally
// work on the collection classes directly.
class ValueListTest : public PropertyTest {
protected:
    // "=" and the written text of the parsed list (with "!" before excluded items' positions
    // in `marks`), or the rendered error of the parse or the check.
    static std::string List(NodeClassProperty* definition, const std::string& text,
                            std::string* marks = nullptr) {
        RefPtr<Object> value;
        RefPtr<Error> error;
        // A parse error ends the run here and leaves marks untouched, so rows that fail to parse
        // expect empty marks.
        if (!definition->ParseValueText(S(text.c_str()), &value, &error)) {
            return Render(error);
        }
        // The marks are taken before CheckValue so that they are also known for lists the check
        // refuses: "1,2,3" with maxOccurs 2 gives "..." along with its error. An excluded item
        // adds "x", any other item ".".
        if (marks != nullptr) {
            marks->clear();
            if (const auto* list = NodePropertyValueCollection::Cast(value)) {
                for (int i = 0; i < list->get_Count(); ++i) {
                    *marks += list->IsExcluded(i) ? "x" : ".";
                }
            }
        }
        if (!definition->CheckValue(value, nullptr, nullptr, &error)) {
            return Render(error);
        }
        return "=" + Text(definition->ValueToString(value));
    }
};

// Each row is tested twice, on the outcome of List and on the marks, which show how many items
// were parsed and which of them are excluded.
TEST_F(ValueListTest, ParsesChecksAndWritesLists) {
    struct Case {
        const char* element;
        std::string text;
        std::string expected;
        std::string marks;
    };
    const Case cases[] = {
        {"<string name=\"a\" maxOccurs=\"9\"/>", "a\\,b, c", "=a\\,b, c", ".."},
        {"<string name=\"a\" maxOccurs=\"9\"/>", "x###32###y, z", "=x###32###y, z", ".."},
        {"<string name=\"a\" maxOccurs=\"9\" allowNull=\"1\" minOccurs=\"0\"/>", ", 5", "=, 5",
         ".."},
        {"<integer name=\"a\" maxOccurs=\"9\"/>", ", 5",
         "InCollectionItem(0): InvalidValueInteger().\r\n", ""},
        {"<integer name=\"a\" maxOccurs=\"9\"/>", "1, 2, x",
         "InCollectionItem(2): InvalidValueInteger(x).\r\n", ""},
        {"<ip4 name=\"a\" maxOccurs=\"9\" allowExclude=\"1\"/>", "-10.0.0.1, 10.0.0.2",
         "=-10.0.0.1, 10.0.0.2", "x."},
        {"<ip4 name=\"a\" maxOccurs=\"9\"/>", "-10.0.0.1, 10.0.0.2",
         "InCollectionItem(0): InvalidValueIp4(-10.0.0.1).\r\n", ""},
        {"<integer name=\"a\" maxOccurs=\"2\"/>", "1,2,3", "CollectionToManyValues(3, 2).\r\n",
         "..."},
        {"<integer name=\"a\" maxOccurs=\"5\" minOccurs=\"2\"/>", "7",
         "CollectionToFewValues(1, 2).\r\n", "."},
        {"<integer name=\"a\" maxOccurs=\"9\"/>", "", "CollectionToFewValues(0, 1).\r\n", ""},
        {"<integer name=\"a\" maxOccurs=\"9\"/>", "1, 2, 3, 2, 1",
         "CollectionDuplicateValues(1).\r\n", "....."},
        {"<integer name=\"a\" maxOccurs=\"9\"/>", "5, 2, 3, 2, 9",
         "CollectionDuplicateValues(2).\r\n", "....."},
        {"<integer name=\"a\" maxOccurs=\"9\" allowDuplicates=\"1\"/>", "1, 1", "=1, 1", ".."},
        {"<integer name=\"a\" maxOccurs=\"9\" max=\"5\"/>", "1, 6",
         "InCollectionItem(1): MustBeLesserThanOrEqual(6, 5).\r\n", ".."},
        {"<ip4 name=\"a\" maxOccurs=\"9\"/>", "10.0.0.0/24, 10.0.0.0-10.0.0.255",
         "CollectionDuplicateValues(10.0.0.0/24).\r\n", ".."},
        {"<string name=\"a\" maxOccurs=\"9\" password=\"1\"/>", "secret, secret",
         "CollectionDuplicateValues(********).\r\n", ".."},
        {"<string name=\"a\" maxOccurs=\"9\"><enum name=\"on\" value=\"1\"/></string>", "ON, 1",
         "CollectionDuplicateValues(1).\r\n", ".."},
    };
    for (const Case& c : cases) {
        RefPtr<NodeClassProperty> definition = MustRead(c.element);
        ASSERT_NE(definition, nullptr) << c.element;
        std::string marks;
        EXPECT_EQ(List(definition, c.text, &marks), c.expected) << c.element << " with " << c.text;
        EXPECT_EQ(marks, c.marks) << c.element << " with " << c.text;
    }
}

// Covers what stands for "no value" in a list property, and the value a new node starts with when
// the schema gives a default.
TEST_F(ValueListTest, EmptyValuesAndStartValues) {
    RefPtr<NodeClassProperty> numbers = MustRead("<integer name=\"a\" maxOccurs=\"9\"/>");
    RefPtr<Object> value;
    ASSERT_TRUE(numbers->ParseValueText(S(""), &value, nullptr));
    // Empty text yields the one shared empty list, checked by address. GetDefaultValue returns the
    // same object below when the schema has no default.
    EXPECT_EQ(value.Get(), NodePropertyValueCollection::Empty());
    EXPECT_FALSE(numbers->HasValue(value));
    EXPECT_EQ(numbers->GetDefaultValue().Get(), NodePropertyValueCollection::Empty());
    RefPtr<Error> error;
    // DBNull and a string are refused for different reasons: DBNull is a missing value, which
    // allowNull could permit, while a string is not a list at all.
    EXPECT_FALSE(numbers->CheckValue(DBNull::Value, nullptr, nullptr, &error));
    EXPECT_EQ(Render(error), "NullNotAllowed().\r\n");
    EXPECT_FALSE(numbers->CheckValue(String::Empty, nullptr, nullptr, &error));
    EXPECT_EQ(Render(error), "InvalidValue().\r\n");

    RefPtr<NodeClassProperty> nullable =
        MustRead("<integer name=\"b\" maxOccurs=\"9\" minOccurs=\"3\" allowNull=\"1\"/>");
    EXPECT_TRUE(nullable->CheckValue(DBNull::Value, nullptr, nullptr, &error))
        << "no occurrence checks for an empty value";

    RefPtr<NodeClassProperty> withDefault =
        MustRead("<integer name=\"c\" maxOccurs=\"9\" default=\"1, 2\"/>");
    // The start value equals the schema's default but is a separate object, and it is frozen, so
    // code that wants to change it has to work on a clone.
    RefPtr<Object> start = withDefault->GetDefaultValue();
    auto* list = NodePropertyValueCollection::Cast(start);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->get_Frozen());
    EXPECT_NE(start.Get(), withDefault->get_Default());
    EXPECT_TRUE(start->Equals(withDefault->get_Default()));
    EXPECT_EQ(Text(withDefault->ValueToString(start)), "1, 2");
    EXPECT_TRUE(withDefault->HasValue(start));

    RefPtr<String> single = S("x");
    EXPECT_EQ(Text(MustRead("<string name=\"d\" allowNull=\"1\"/>")->ValueToString(DBNull::Value)),
              "");
    EXPECT_TRUE(MustRead("<string name=\"e\"/>")->HasValue(single));
}

// Lists are compared item by item, and the length decides only when one list is the beginning of
// the other.
TEST_F(ValueListTest, ComparesLists) {
    RefPtr<NodeClassProperty> numbers = MustRead("<integer name=\"a\" maxOccurs=\"9\"/>");
    // Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a
    // function that returns one.
    auto parse = [&](const char* text) {
        RefPtr<Object> value;
        EXPECT_TRUE(numbers->ParseValueText(S(text), &value, nullptr)) << text;
        return value;
    };
    RefPtr<Object> oneTwo = parse("1, 2");
    // DBNull, a null pointer and an object that is no list all count as empty, and an empty list
    // sorts before a filled one.
    EXPECT_EQ(numbers->CompareValues(DBNull::Value, oneTwo), -1);
    EXPECT_EQ(numbers->CompareValues(oneTwo, DBNull::Value), 1);
    EXPECT_EQ(numbers->CompareValues(DBNull::Value, nullptr), 0);
    EXPECT_LT(numbers->CompareValues(oneTwo, parse("1, 2, 3")), 0);
    // The second item settles this, 3 against 2, before the greater length of the other list
    // matters.
    EXPECT_GT(numbers->CompareValues(parse("1, 3"), parse("1, 2, 9")), 0);
    EXPECT_EQ(numbers->CompareValues(oneTwo, parse("1,2")), 0);
    EXPECT_EQ(numbers->CompareValues(S("not a list"), oneTwo), -1) << "no list counts as empty";
}

// Pins down that writing and parsing are not inverse for items that begin with a blank: the
// backslashes written for the blanks become part of the value when the text is read again.
TEST_F(ValueListTest, WritesEscapesThatTheParserDoesNotReadBack) {
    RefPtr<NodeClassProperty> strings = MustRead("<string name=\"a\" maxOccurs=\"9\"/>");
    RefPtr<NodePropertyValueCollection> list = new NodePropertyValueCollection();
    list->Add(S(" a b"));
    list->Add(S("c d"));
    // Only the item starting with a blank is escaped, and then its inner blank as well. "c d" is
    // written unchanged.
    EXPECT_EQ(Text(strings->ValueToString(list)), "\\ a\\ b, c d");
    RefPtr<Object> back;
    ASSERT_TRUE(strings->ParseValueText(strings->ValueToString(list), &back, nullptr));
    // ToString joins items with "," alone, whereas ValueToString uses ", ". The backslashes shown
    // here belong to the item itself.
    EXPECT_EQ(Text(back->ToString()), "\\ a\\ b,c d");
}

// An exclude list keeps one flag per item. Removing, inserting and reversing must move flags and
// items together, and a frozen list must ignore changes without reporting them.
TEST_F(ValueListTest, CollectionsKeepFlagsWithTheirItemsAndIgnoreChangesWhenFrozen) {
    RefPtr<NodePropertyValueCollection> plain = new NodePropertyValueCollection();
    RefPtr<NodePropertyValueCollectionExclude> exclude = new NodePropertyValueCollectionExclude();
    for (const char* item : {"a", "b", "c"}) {
        plain->Add(S(item));
        exclude->AddWithFlag(S(item), item[0] == 'b');
    }
    EXPECT_EQ(Text(plain->ToString()), "a,b,c");
    EXPECT_EQ(Text(exclude->ToString()), "a,-b,c");
    EXPECT_EQ(Text(RefPtr<NodePropertyValueCollection>(new NodePropertyValueCollection())->ToString()),
              "");

    RefPtr<NodePropertyValueCollectionExclude> unflagged = new NodePropertyValueCollectionExclude();
    for (const char* item : {"a", "b", "c"}) {
        unflagged->Add(S(item));
    }
    // Equality depends on which side is asked. A plain list compares the items alone, while an
    // exclude list also requires the other side to be an exclude list with the same flags.
    EXPECT_TRUE(plain->Equals(unflagged.Get()));
    EXPECT_FALSE(unflagged->Equals(plain.Get())) << "only an exclude list equals an exclude list";
    EXPECT_FALSE(exclude->Equals(unflagged.Get())) << "flags differ";
    EXPECT_NE(exclude->GetHashCode(), unflagged->GetHashCode());

    exclude->RemoveAt(0);
    EXPECT_EQ(Text(exclude->ToString()), "-b,c");
    // Remove finds the item by its value, and the exclude flag does not keep "b" from matching.
    exclude->Remove(S("b"));
    EXPECT_EQ(Text(exclude->ToString()), "c");
    // Inserting z gives "z,c", adding the flagged y gives "z,c,-y", and reversing gives "-y,c,z".
    // The flag has to travel from the last place to the first.
    exclude->Insert(0, S("z"));
    exclude->AddWithFlag(S("y"), true);
    exclude->Reverse();
    EXPECT_EQ(Text(exclude->ToString()), "-y,c,z");

    exclude->set_Frozen(true);
    // On a frozen list the adding calls return 0 and the others do nothing. The unchanged text
    // after all five calls is the proof.
    EXPECT_EQ(exclude->Add(S("w")), 0);
    EXPECT_EQ(exclude->AddWithFlag(S("w"), true), 0);
    exclude->RemoveAt(0);
    exclude->Clear();
    exclude->set_Item(0, S("q"));
    EXPECT_EQ(Text(exclude->ToString()), "-y,c,z");
    RefPtr<NodePropertyValueCollection> clone = exclude->Clone();
    EXPECT_FALSE(clone->get_Frozen());
    EXPECT_TRUE(clone->Equals(exclude.Get()));
    // Add returns the new number of items, 4 here, and not the index 3. That is why 0 can stand
    // for "nothing added".
    EXPECT_EQ(clone->Add(S("w")), 4);
    EXPECT_EQ(Text(clone->ToString()), "-y,c,z,w");
    EXPECT_EQ(Text(exclude->ToString()), "-y,c,z") << "the original stays unchanged";

    NodePropertyValueCollection* empty = NodePropertyValueCollection::Empty();
    EXPECT_TRUE(empty->get_Frozen());
    // The empty list is shared by its users, so being frozen is what keeps one of them from
    // filling it for the others.
    EXPECT_EQ(empty->Add(S("x")), 0);
    EXPECT_EQ(empty->get_Count(), 0);
    EXPECT_EQ(NodePropertyValueCollectionExclude::Empty()->get_Count(), 0);
    EXPECT_TRUE(NodePropertyValueCollectionExclude::Empty()->get_Frozen());
    EXPECT_NE(NodeEngine::SharedEmptyValueListCell(), nullptr);
}

}  // namespace
