// Enumeration values (order, the three lookups, exclusion by a document, entries taken from a
// named type) and base64 properties.
#include <string>

#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/ConditionParser.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/NodeClassPropertyEnum.h"
#include "tests/schemaengine/schema/EngineFixture.h"

using namespace enginetest;

namespace {

// Checks how enumeration entries steer what a property reads, accepts and writes, and how a base64
// property treats its text. Each test reads a definition from an XML snippet through the fixture,
// then questions both the entry collection and the definition, so the lookups and the parsing
// built on them are held to the same rules. Where a document is passed, it filters the entries
// first. The static helpers turn values, errors and entries into plain strings, so that a hit, a
// miss and a refusal can all be compared as text.
class EnumPropertyTest : public PropertyTest {
protected:
    // The parsed value's text, or the rendered error.
    static std::string Parse(NodeClassProperty* definition, const char* text,
                             NodeSet* document = nullptr) {
        RefPtr<Object> value;
        RefPtr<Error> error;
        // Only the parsing step runs here. CheckValue is a separate call, so a text that the
        // enumeration would refuse can still come back as a value.
        if (!definition->ParseSingle(S(text), document, nullptr, &value, 0, &error)) {
            return Render(error);
        }
        return Text(value->ToString());
    }
    static std::string Name(const NodeClassPropertyEnum* entry) {
        return entry == nullptr ? "<none>" : Text(entry->get_Name());
    }
};

TEST_F(EnumPropertyTest, KeepsDeclarationOrderAndTheFirstMatchWins) {
    // The entries overlap on purpose: "Fast" and "Quick" share the value "f", "Fast" and "fast"
    // differ only in case, and "Slow" has no value. With enumOnly="0" the list is open to other
    // texts.
    RefPtr<NodeClassProperty> definition = MustRead(
        "<string name=\"Mode\" enumOnly=\"0\">"
        "<enum name=\"Fast\" value=\"f\"/>"
        "<enum name=\"Quick\" value=\"f\"/>"
        "<enum name=\"fast\" value=\"other\"/>"
        "<enum name=\"Slow\"/>"
        "</string>");
    ASSERT_NE(definition, nullptr);
    NodeClassPropertyEnumCollection* enums = definition->get_Enums();
    ASSERT_EQ(enums->get_Count(), 4);
    EXPECT_EQ(Name(enums->get_Item(0)), "Fast");
    EXPECT_EQ(Name(enums->get_Item(3)), "Slow");
    EXPECT_EQ(Text(enums->get_Item(3)->get_ValueText()), "Slow") << "the name stands for the value";

    // Names are compared without case, so "FAST" fits both the first and the third entry; the
    // earlier one is returned.
    EXPECT_EQ(Name(enums->FindByName(nullptr, S("FAST"))), "Fast");
    EXPECT_EQ(Name(enums->GetValuesFor(nullptr, S("f"))), "Fast");
    EXPECT_EQ(Name(enums->GetValuesFor(nullptr, S("F"))), "<none>") << "value texts are exact";
    EXPECT_EQ(Name(enums->FindByValue(nullptr, S("f"))), "Fast");

    EXPECT_EQ(Parse(definition, "quick"), "f") << "a name wins over the type's reading";
    // The spelling is exactly that of the third entry, whose value is "other", but the search
    // stops at "Fast" and gives "f".
    EXPECT_EQ(Parse(definition, "fast"), "f");
    // No entry is named "Other", and the value "other" differs in case, so the text is kept as
    // typed.
    EXPECT_EQ(Parse(definition, "Other"), "Other");
    // Reading and writing are not symmetric: "quick" is read as "f", and "f" is written as "Fast".
    EXPECT_EQ(Text(definition->ValueToString(S("f"))), "Fast") << "written with the first name";
    EXPECT_EQ(Text(definition->ValueToString(S("plain"))), "plain");
}

TEST_F(EnumPropertyTest, EntriesADocumentExcludesAreInvisible) {
    RefPtr<NodeClassProperty> definition = MustRead(
        "<string name=\"Cipher\">"
        "<enum name=\"AES\" value=\"aes\" includeIf=\"yes\"/>"
        "<enum name=\"DES\" value=\"des\"/>"
        "</string>");
    ASSERT_NE(definition, nullptr);
    NodeClassPropertyEnumCollection* enums = definition->get_Enums();
    NodeClassPropertyEnum* aes = enums->get_Item(0);
    NodeClassPropertyEnum* des = enums->get_Item(1);
    ASSERT_NE(aes->get_IncludeIf(), nullptr);
    EXPECT_EQ(Text(aes->get_IncludeIf()->get_Text()), "yes");

    RefPtr<NodeSet> document = new NodeSet();
    EXPECT_TRUE(document->IsIncluded(aes));
    // Both entries are excluded in the same way, but only the one with an includeIf condition
    // disappears.
    document->Exclude(aes);
    document->Exclude(des);
    EXPECT_FALSE(document->IsIncluded(aes));
    EXPECT_TRUE(document->IsIncluded(des)) << "an item without a condition is always included";

    EXPECT_EQ(Name(enums->FindByName(document, S("aes"))), "<none>");
    EXPECT_EQ(Name(enums->GetValuesFor(document, S("aes"))), "<none>");
    EXPECT_EQ(Name(enums->FindByValue(document, S("aes"))), "<none>");
    EXPECT_EQ(Name(enums->FindByName(nullptr, S("aes"))), "AES") << "no document, no exclusion";
    EXPECT_EQ(Name(enums->FindByName(document, S("des"))), "DES");

    // With its entry hidden, the name is no longer turned into "aes"; the string type keeps the
    // capitals. Parsing succeeds, and it is CheckValue that refuses.
    EXPECT_EQ(Parse(definition, "AES", document), "AES") << "the text goes to the type";
    RefPtr<Error> error;
    EXPECT_FALSE(definition->CheckValue(S("aes"), document, nullptr, &error));
    EXPECT_EQ(Render(error), "InvalidEnumValue(aes).\r\n");
    // The same value passes without a document, so the refusal above comes from the exclusion and
    // not from the entry list.
    EXPECT_TRUE(definition->CheckValue(S("aes"), nullptr, nullptr, &error));
}

TEST_F(EnumPropertyTest, EntriesMayTakeTheirValueFromANamedType) {
    RefPtr<Error> error;
    // The named type has to be in the schema before the property that mentions it is read, because
    // the entries look up their values there.
    ASSERT_NE(ReadNamedType("<string name=\"PacketAction\">"
                            "<enum name=\"Drop\" value=\"drop\"/><enum name=\"Allow\" value=\"ok\"/>"
                            "</string>",
                            &error),
              nullptr);
    RefPtr<NodeClassProperty> definition = MustRead(
        "<string name=\"Action\">"
        "<enum name=\"allow\" type=\"PacketAction\"/>"
        "<enum name=\"Drop\" type=\"PacketAction\" value=\"mine\"/>"
        "</string>");
    ASSERT_NE(definition, nullptr);
    // "allow" finds the entry "Allow" of the named type despite the case and takes over its value
    // "ok".
    EXPECT_EQ(Text(definition->get_Enums()->get_Item(0)->get_ValueText()), "ok");
    EXPECT_EQ(Text(definition->get_Enums()->get_Item(1)->get_ValueText()), "mine")
        << "a value of its own wins";
}

TEST_F(EnumPropertyTest, NoMessageCellsGetNothing) {
    RefPtr<NodeClassProperty> definition =
        MustRead("<string name=\"Level\"><enum name=\"low\"/></string>");
    // A cell that already holds the NoMessage marker asks for a yes or no only. The refusal must
    // leave the marker in place instead of building an error.
    RefPtr<Error> cell = Error::NoMessage;
    EXPECT_FALSE(definition->CheckValue(S("high"), nullptr, nullptr, &cell));
    EXPECT_EQ(cell.Get(), Error::NoMessage);
    EXPECT_TRUE(definition->CheckValue(S("low"), nullptr, nullptr, &cell));
}

TEST_F(EnumPropertyTest, Base64KeepsItsTextAndIsASecret) {
    RefPtr<NodeClassProperty> key =
        MustRead("<base64binary name=\"PrivateKey\" encoding=\"pem\" lineLength=\"64\"/>");
    ASSERT_NE(key, nullptr) << "unknown attributes are accepted";
    EXPECT_EQ(Text(key->GetTypeName()), "Norvellen.NodeEngine.NodeClassPropertyBase64Binary");
    EXPECT_EQ(Text(key->GetValueTypeName()), "System.String");
    EXPECT_EQ(Text(key->GetTypeDisplayName()), "String");

    RefPtr<Object> value;
    RefPtr<Error> error;
    // The blanks and the "!" are not base64, yet the text is accepted: nothing is decoded, and the
    // value is the string as given.
    ASSERT_TRUE(key->ParseValueText(S("MIIB not base64 at all!"), &value, &error));
    ASSERT_NE(String::Cast(value), nullptr);
    EXPECT_EQ(Text(value->ToString()), "MIIB not base64 at all!");
    EXPECT_TRUE(key->CheckValue(value, nullptr, nullptr, &error));
    // Copying hands back the same object, so the copy and the original are one string.
    EXPECT_EQ(key->CopyValue(value).Get(), value.Get());
    EXPECT_EQ(key->CompareValue(S("abc"), S("abc")), 0);
    EXPECT_LT(key->CompareValue(S("ABC"), S("abc")), 0) << "case counts";
    // The mask does not give away the length: 23 characters here and the 9 of "SECRETKEY" below
    // both become eight stars.
    EXPECT_EQ(Text(key->ValueTextForMessage(value)), "********");

    EXPECT_FALSE(key->CanBeDN(&error));
    EXPECT_EQ(Render(error),
              "Custom(Norvellen.NodeEngine.NodeClassPropertyBase64Binary not allowed as DN).\r\n");

    RefPtr<NodeClassProperty> certificate =
        MustRead("<base64binary name=\"Cert\"><enum name=\"none\" value=\"-\"/></base64binary>");
    ASSERT_NE(certificate, nullptr);
    // The mask reaches the error text as well, where a plain string property would show the
    // refused value.
    EXPECT_FALSE(certificate->CheckValue(S("SECRETKEY"), nullptr, nullptr, &error));
    EXPECT_EQ(Render(error), "InvalidEnumValue(********).\r\n");
}

}  // namespace
