// Property definitions read from property elements: the common attributes with their failures,
// the flags, named types and their copies, defaults and the display texts.
#include <string>

#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/NodeClassPropertyEnum.h"
#include "schemaengine/schema/NodeClassPropertyString.h"
#include "schemaengine/schema/Schema.h"
#include "schemaengine/schema/SchemaHelper.h"
#include "tests/schemaengine/schema/EngineFixture.h"

using namespace enginetest;

namespace {

using PropertyDefinitionTest = PropertyTest;

// Each row is read on its own through ReadError and the rendered error is compared in full, so the
// nesting, the wording and the closing line break are all part of what is pinned. A failure is
// reported with the row's XML and the loop goes on to the next row.
TEST_F(PropertyDefinitionTest, RefusesBadPropertyElements) {
    struct Case {
        const char* xml;
        const char* error;
    };
    // Several rows rest on attributes that are left out. With minOccurs="2" and no maxOccurs, the
    // maximum stays at its default of 1, so 2 exceeds 1 and the element is refused;
    // allowDuplicates="1" fails for the same reason, as it needs a maximum above 1. A bad
    // attribute value is reported in two layers: the attribute outside, the parse failure with the
    // offending text inside.
    const Case cases[] = {
        {"<string allowNull=\"1\"/>", "XmlAttrMissingInElem(name, string).\r\n"},
        {"<string name=\"a\" allowNull=\"maybe\"/>",
         "InvalidPropVal(allowNull): InvalidBool(maybe).\r\n"},
        {"<string name=\"a\" maxOccurs=\"lots\"/>",
         "InvalidPropVal(maxOccurs): InvalidUInt(lots).\r\n"},
        {"<string name=\"a\" colour=\"red\"/>", "UnknownXmlAttrInElem(colour, string).\r\n"},
        {"<string name=\"a\" allowDuplicates=\"1\"/>",
         "Custom('allowDuplicates' can only be used when maxOccurs > 1).\r\n"},
        {"<string name=\"a\" allowNull=\"1\" default=\"x\"/>",
         "Custom(AllowNull cannot be used together with a default value. Fix: Remove "
         "allowNull).\r\n"},
        {"<string name=\"a\" default=\"\"/>",
         "Custom(Null cannot be used as a default value. Fix: Replace default=\"\" with "
         "allowNull=\"1\").\r\n"},
        {"<string name=\"1a\"/>", "Custom(Property name must be a valid identifier.).\r\n"},
        {"<string name=\"a\" unique=\"Local\"/>", "Custom(invalid value for 'unique').\r\n"},
        {"<string name=\"a\" minOccurs=\"2\"/>", "Custom(minOccurs cannot exceed maxOccurs.).\r\n"},
        {"<string name=\"a\"><enum name=\"x\" type=\"Nowhere\"/></string>",
         "Custom(Property definition named \"Nowhere\" not found).\r\n"},
        {"<string name=\"a\"><enum name=\"x\" type=\"Colours\"/></string>",
         "Custom(Property definition named \"Colours\" does not define enum value \"x\").\r\n"},
        {"<string name=\"a\"><enum value=\"x\"/></string>",
         "XmlAttrMissingInElem(name, enum).\r\n"},
        {"<string name=\"a\"><enum name=\"x\" label=\"y\"/></string>",
         "UnknownXmlAttrInElem(label, enum).\r\n"},
        {"<string name=\"a\"><choice name=\"x\"/></string>", "UnknownXmlElem(choice).\r\n"},
        {"<base64binary name=\"a\"><enum name=\"x\"/><item/></base64binary>",
         "UnknownXmlElem(item).\r\n"},
        {"<base64binary name=\"a\" default=\"\"/>",
         "Custom(Null cannot be used as a default value. Fix: Replace default=\"\" with "
         "allowNull=\"1\").\r\n"},
    };
    RefPtr<Error> error;
    // The type has to be registered before the rows run. The row that refers to Colours expects
    // the complaint about an undefined value "x", while the row that refers to Nowhere expects the
    // type itself not to be found; without this step both would end the same way.
    ASSERT_NE(ReadNamedType("<string name=\"Colours\"><enum name=\"red\"/></string>", &error),
              nullptr)
        << Render(error);
    for (const Case& c : cases) {
        EXPECT_EQ(ReadError(c.xml), c.error) << c.xml;
    }
}

TEST_F(PropertyDefinitionTest, ReadsTheFlags) {
    RefPtr<NodeClassProperty> plain = MustRead("<string name=\"a\"/>");
    // An element with nothing but a name gives the baseline: enumOnly is the one flag set, and
    // both occurrence limits and the instance count are 1.
    EXPECT_EQ(plain->get_Flags(), kPropEnumOnly) << "enumOnly is on from the start";
    EXPECT_EQ(plain->get_MinOccurs(), 1u);
    EXPECT_EQ(plain->get_MaxOccurs(), 1u);
    EXPECT_EQ(plain->get_Instances(), 1u);

    RefPtr<NodeClassProperty> many = MustRead(
        "<string name=\"b\" minOccurs=\"0\" maxOccurs=\"unbounded\" instances=\"3\" "
        "allowDuplicates=\"1\" allowExclude=\"1\" unique=\"class\" system=\"1\" "
        "nonSyncable=\"1\" enumOnly=\"0\"/>");
    // The word "unbounded" is stored as 4294967295, the largest 32-bit unsigned value, so the
    // ordinary check of minimum against maximum needs no special case for it.
    EXPECT_EQ(many->get_MaxOccurs(), 4294967295u);
    EXPECT_EQ(many->get_MinOccurs(), 0u);
    EXPECT_EQ(many->get_Instances(), 3u);
    EXPECT_TRUE(many->IsMultiValued());
    // The whole flag word is compared, not single bits. That also proves enumOnly="0" removed the
    // flag that is on by default, and that the unique mode lives in the same word as the other
    // flags.
    EXPECT_EQ(many->get_Flags(), kUniqueClass | kPropAllowDuplicates | kPropAllowExclude |
                                     kPropSystem | kPropNonSyncable);

    RefPtr<NodeClassProperty> dynamic =
        MustRead("<string name=\"c\" dynamic=\"1\" readOnly=\"0\" allowNull=\"false\" "
                 "unique=\"local\"/>");
    EXPECT_TRUE(dynamic->get_Dynamic());
    // The element says readOnly="0" and allowNull="false", yet both read as true here: a dynamic
    // property is expected to be read-only and nullable whatever those two attributes say.
    EXPECT_TRUE(dynamic->get_ReadOnly());
    EXPECT_TRUE(dynamic->get_AllowNull());
    // The lower-case "local" is accepted, whereas "Local" is refused in the table of bad elements,
    // so the values of this attribute are case-sensitive even though property names are not.
    EXPECT_EQ(dynamic->get_UniqueMode(), kUniqueLocal);

    RefPtr<NodeClassProperty> nullable = MustRead("<string name=\"d\" allowNull=\"1\"/>");
    // The two getters differ when no default exists: GetDefaultValue answers with the shared
    // DBNull object, get_Default with a plain null pointer. Callers must test for the right one.
    EXPECT_EQ(nullable->GetDefaultValue().Get(), DBNull::Value);
    EXPECT_EQ(nullable->get_Default(), nullptr);

    RefPtr<NodeClassProperty> withDefault = MustRead("<string name=\"e\" default=\"abc\"/>");
    EXPECT_EQ(Text(withDefault->GetDefaultValue()->ToString()), "abc");

    EXPECT_EQ(Text(host->FindProperty(S("E"))->get_Name()), "e") << "names ignore case";
}

// A class helper that supplies a default for one property.
class DefaultingHelper : public NodeClassHelper {
public:
    // The call is counted before the name is looked at, so a question answered with null counts as
    // well. Null means that the helper has no default to offer.
    RefPtr<Object> GetDefault(NodeClassProperty* definition) override {
        ++calls;
        return String::Compare(definition->get_Name(), "fromHelper", false) == 0
                   ? String::New("helper value")
                   : nullptr;
    }
    int calls = 0;
};

TEST_F(PropertyDefinitionTest, OwnDefaultWinsOverTheClassHelpersWhichIsAskedEveryTime) {
    RefPtr<DefaultingHelper> helper = new DefaultingHelper();
    // The helper sits on the host class, and the properties read into that host reach it from
    // there when they have no default of their own.
    host->set_ClassHelper(helper);
    RefPtr<NodeClassProperty> own = MustRead("<string name=\"own\" default=\"mine\"/>");
    RefPtr<NodeClassProperty> fromHelper = MustRead("<string name=\"fromHelper\"/>");
    RefPtr<NodeClassProperty> none = MustRead("<string name=\"none\"/>");

    EXPECT_EQ(Text(own->GetDefault()->ToString()), "mine");
    // A property with its own default must not consult the helper at all, hence a count of zero
    // after the first look-up.
    EXPECT_EQ(helper->calls, 0);
    EXPECT_EQ(Text(fromHelper->GetDefault()->ToString()), "helper value");
    EXPECT_EQ(Text(fromHelper->GetDefaultValue()->ToString()), "helper value");
    // GetDefault and GetDefaultValue have asked once each, which makes two. A count of 1 would
    // mean that the first answer had been kept, and a helper whose answer changes over time would
    // then be ignored.
    EXPECT_EQ(helper->calls, 2);
    // The helper returns null for this name, and GetDefaultValue turns that into DBNull.
    EXPECT_EQ(none->GetDefaultValue().Get(), DBNull::Value);
    host->set_ClassHelper(nullptr);
}

TEST_F(PropertyDefinitionTest, NamedTypesAreCopiedAndOverridden) {
    RefPtr<Error> error;
    RefPtr<NodeClassProperty> type = ReadNamedType(
        "<string name=\"Level\" maxLength=\"8\" default=\"Off\">"
        "<enum name=\"Off\"/><enum name=\"High\"/></string>",
        &error);
    ASSERT_NE(type, nullptr) << Render(error);
    EXPECT_TRUE(type->get_Exported());
    EXPECT_TRUE(type->IsNamedType());
    // The type was declared as "Level" and is found as "level", so definition look-ups ignore
    // case.
    EXPECT_EQ(schema->FindDefinition(S("level"), false), type.Get());

    RefPtr<NodeClassProperty> copy =
        MustRead("<property name=\"Speed\" type=\"Level\" readOnly=\"1\"/>");
    ASSERT_NE(copy, nullptr);
    // The element is a bare "property", which says nothing about the kind of value. The kind comes
    // from the named type, here a string element, and the cast to the string class further down
    // depends on it.
    EXPECT_EQ(Text(copy->GetTypeName()), "Norvellen.NodeEngine.NodeClassPropertyString");
    EXPECT_EQ(copy->get_Owner(), host.Get());
    EXPECT_FALSE(copy->IsNamedType());
    EXPECT_TRUE(copy->get_ReadOnly());
    EXPECT_FALSE(type->get_ReadOnly()) << "the copy is independent";
    EXPECT_EQ(Text(copy->GetDefault()->ToString()), "Off") << "a finished type's default";
    EXPECT_EQ(static_cast<NodeClassPropertyString*>(copy.Get())->get_MaxLength(), 8u);
    ASSERT_NE(copy->get_Enums(), nullptr);
    // The copy gets its own list of enum values, so adding to one list leaves the other alone. The
    // entries in the two lists are the same objects, however, so a change to an entry shows in
    // both; index 1 is "High".
    EXPECT_NE(copy->get_Enums(), type->get_Enums());
    EXPECT_EQ(copy->get_Enums()->get_Item(1), type->get_Enums()->get_Item(1))
        << "entries are shared";
    EXPECT_EQ(ReadError("<property name=\"x\" type=\"Nothing\"/>"),
              "Custom(Invalid type \"Nothing\").\r\n");

    // A named type of a "definition" section is not exported.
    RefPtr<NodeClassProperty> local = ReadNamedType("<string name=\"Local\"/>", &error, false);
    ASSERT_NE(local, nullptr);
    EXPECT_FALSE(local->get_Exported());
}

TEST_F(PropertyDefinitionTest, DisplayKeysFallBackToTheName) {
    // This class is passed to Read as the owner in place of the fixture's host, which is why its
    // name appears in the keys below.
    RefPtr<NodeClass> group = new NodeClass(schema, S("CommentGroup"));
    RefPtr<Error> error;
    RefPtr<NodeClassProperty> description = Read("<string name=\"Description\"/>", &error, group);
    ASSERT_NE(description, nullptr) << Render(error);
    RefPtr<NodeClassProperty> extension = ReadNamedType(
        "<string name=\"FileExtension\"><enum name=\"3ds\"/><enum name=\"avi\"/></string>",
        &error);
    ASSERT_NE(extension, nullptr) << Render(error);
    NodeClassPropertyEnum* threeDs = extension->get_Enums()->get_Item(0);
    NodeClassPropertyEnum* avi = extension->get_Enums()->get_Item(1);

    // Keys are built from the outside in. A property of a class gives the class name and then its
    // own, a named type has *DEF where the class name would be, and an enum value adds *E and its
    // name to the key of its property. The endings *N and *D select the name and the description.
    EXPECT_EQ(Text(description->GetDisplayKey()), "*S.CommentGroup.Description");
    EXPECT_EQ(Text(description->GetNameKey()), "*S.CommentGroup.Description.*N");
    EXPECT_EQ(Text(extension->GetDisplayKey()), "*S.*DEF.FileExtension");
    EXPECT_EQ(Text(threeDs->GetDescriptionKey()), "*S.*DEF.FileExtension.*E.3ds.*D");
    RefPtr<NodeClassProperty> plain = MustRead("<string name=\"Plain\"><enum name=\"on\"/></string>");
    EXPECT_EQ(Text(plain->get_Enums()->get_Item(0)->GetDisplayKey()), "*S.Host.Plain.*E.on");

    // Without resources every text is the name.
    EXPECT_EQ(Text(description->GetDisplayName()), "Description");
    EXPECT_EQ(Text(description->GetDescription()), "Description");
    EXPECT_EQ(Text(threeDs->GetDescription()), "3ds");

    // The provider leaves gaps on purpose, so that the look-ups below stop at different steps of
    // the fallback: description text, then name text, then the bare name.
    ASSERT_TRUE(InstallProvider({{"*S.CommentGroup.Description.*N", "Remark"},
                                 {"*S.CommentGroup.Description.*D", "What the group is for"},
                                 {"*S.*DEF.FileExtension.*N", "Extension"},
                                 {"*S.*DEF.FileExtension.*E.3ds.*D", "3d Studio files"},
                                 {"*S.*DEF.FileExtension.*E.avi.*N", "Video"}}));
    EXPECT_EQ(Text(description->GetDisplayName()), "Remark");
    EXPECT_EQ(Text(description->GetDescription()), "What the group is for");
    EXPECT_EQ(Text(extension->GetDisplayName()), "Extension");
    EXPECT_EQ(Text(extension->GetDescription()), "Extension") << "falls back to the name key";
    EXPECT_EQ(Text(threeDs->GetDescription()), "3d Studio files");
    // The fallback runs one way. This value has a description text but no name text, and its
    // display name becomes the bare "3ds" instead of borrowing the description.
    EXPECT_EQ(Text(threeDs->GetDisplayName()), "3ds");
    // Here the gap is the other way round: with a name text and no description text, the
    // description takes the name text.
    EXPECT_EQ(Text(avi->GetDescription()), "Video");

    // A property made straight from a type name, without an element being read for it, has an
    // empty display key.
    RefPtr<NodeClassProperty> orphan = NodeClassProperty::CreateByTypeName(S("string"), nullptr);
    EXPECT_EQ(Text(orphan->GetDisplayKey()), "");
}

}  // namespace
