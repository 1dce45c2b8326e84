// String properties: length limits, text rules, reserved words, white space, the rules for
// naming objects, and secrets kept out of messages.
#include <string>

#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/NodeClassPropertyString.h"
#include "tests/schemaengine/schema/EngineFixture.h"

using namespace enginetest;

namespace {

// Each test reads a schema element into a property definition, runs text through it and compares
// the outcome with exact expected text, so a change in wording, quoting or the closing line break
// of an error fails here too. The tests cover accepted and refused values, elements that are
// refused themselves, the naming check, copies of named types and the masking of passwords.
class StringPropertyTest : public PropertyTest {
protected:
    // Gives one string for both outcomes: "=" and the value's text when parse and check succeed,
    // otherwise the rendered error. The "=" keeps an accepted empty value ("=") apart from an
    // error or an empty result.
    static std::string Value(NodeClassProperty* definition, const std::string& text) {
        return ParseAndCheck(definition, text);
    }
};

// One table row per rule. A row gives the element, the text to parse and the expected outcome, so
// a new rule needs only a new row.
TEST_F(StringPropertyTest, AcceptsAndRefusesValues) {
    struct Case {
        const char* element;
        std::string text;
        std::string expected;
    };
    // 20000 is the length limit of a string element that sets no maxLength. Exactly 20000
    // characters pass, and one more gives StringTooLong(20000).
    const std::string longest(20000, 'x');
    const Case cases[] = {
        {"<string name=\"a\"/>", longest, "=" + longest},
        {"<string name=\"a\"/>", longest + "x", "StringTooLong(20000).\r\n"},
        {"<string name=\"a\" minLength=\"2\" maxLength=\"3\"/>", "a", "StringTooShort(2).\r\n"},
        {"<string name=\"a\" minLength=\"2\" maxLength=\"3\"/>", "abcd", "StringTooLong(3).\r\n"},
        {"<string name=\"a\" maxLength=\"3\"/>", "\xc3\xa4\xc3\xa4", "StringTooLong(3).\r\n"},
        {"<string name=\"a\" restrictChars=\"identifier\"/>", "if-1_x", "=if-1_x"},
        {"<string name=\"a\" restrictChars=\"identifier\"/>", "1x",
         "InvalidIdentifier(1x).\r\n"},
        {"<string name=\"a\" restrictChars=\"URL\"/>", "www.example.org",
         "=http://www.example.org"},
        {"<string name=\"a\" restrictChars=\"URL\"/>", "ftp://host/x", "=ftp://host/x"},
        {"<string name=\"a\" restrictChars=\"URL\"/>", "a b", "InvalidURL(a b).\r\n"},
        {"<string name=\"a\" restrictChars=\"email\"/>", "a@b.org", "=a@b.org"},
        {"<string name=\"a\" restrictChars=\"email\"/>", "*@b.org", "InvalidEmail(*@b.org).\r\n"},
        {"<string name=\"a\" restrictChars=\"emailWildcard\"/>", "*@b.org", "=*@b.org"},
        {"<string name=\"a\" restrictChars=\"emailWildcard\"/>", "a@@b",
         "InvalidEmailWildcard(a@@b).\r\n"},
        {"<string name=\"a\" restrictChars=\"fileExtension\"/>", "exe", "=exe"},
        {"<string name=\"a\" restrictChars=\"fileExtension\"/>", ".exe", "=exe"},
        {"<string name=\"a\" restrictChars=\"fileExtension\"/>", "*.exe", "=exe"},
        {"<string name=\"a\" restrictChars=\"fileExtension\"/>", "a/b",
         "InvalidExtension(a/b).\r\n"},
        {"<string name=\"a\" restrictChars=\"hex\"/>", "09afAF", "=09afAF"},
        {"<string name=\"a\" restrictChars=\"hex\"/>", "0x1", "InvalidHex(0x1).\r\n"},
        {"<string name=\"a\" reservedWords=\"RuleActions,Protocols\"/>", "Drop",
         "ReservedWord(Drop).\r\n"},
        {"<string name=\"a\" reservedWords=\"RuleActions,Protocols\"/>", "TCP",
         "ReservedWord(TCP).\r\n"},
        {"<string name=\"a\" reservedWords=\"ruleactions\"/>", "dropped", "=dropped"},
        {"<string name=\"a\" reservedWords=\"IPSecGeneral\"/>", "UserCert",
         "ReservedWord(UserCert).\r\n"},
        {"<string name=\"a\" whitespace=\"collapse\"/>", "\ta  b\n", "=a  b"},
        {"<string name=\"a\" whitespace=\"replace\"/>", "\ta\r\nb\n", "= a  b "},
        {"<string name=\"a\"/>", "\ta\n", "=\ta\n"},
        {"<string name=\"a\" allowNull=\"1\"/>", "", "="},
        {"<string name=\"a\"/>", "", "NullNotAllowed().\r\n"},
    };
    for (const Case& c : cases) {
        RefPtr<NodeClassProperty> definition = MustRead(c.element);
        ASSERT_NE(definition, nullptr);
        // The failure message takes just the first 40 characters of the text, because two rows
        // carry about 20000 of them.
        EXPECT_EQ(Value(definition, c.text), c.expected)
            << c.element << " with " << c.text.substr(0, 40);
    }
}

// These elements must fail while the schema is being read, before any value is involved. The
// expected text is the error of that read.
TEST_F(StringPropertyTest, RefusesBadStringAttributes) {
    struct Case {
        const char* element;
        const char* error;
    };
    // Choices of restrictChars are matched with case: "identifier" is valid, "Identifier" is not.
    const char* restrictMessage =
        "Custom(restrictChars: \"Identifier\" is invalid, valid choices are \"identifier\", "
        "\"URL\", \"email\" and \"fileExtension\").\r\n";
    // The reservedWords list is split at the comma without trimming, so "RuleActions, Protocols"
    // yields the unknown name " Protocols" and the message shows two blanks. The rows with type=
    // show that a conflict also counts when one half comes from the named type: Ident brings
    // restrictChars, and Secret brings password.
    const Case cases[] = {
        {"<string name=\"a\" minLength=\"5\" maxLength=\"3\"/>",
         "Custom(minLength cannot be greater than maxLength).\r\n"},
        {"<string name=\"a\" restrictChars=\"Identifier\"/>", restrictMessage},
        {"<string name=\"a\" reservedWords=\"RuleActions, Protocols\"/>",
         "UnexpectedValue(reservedWords,  Protocols).\r\n"},
        {"<string name=\"a\" reservedWords=\"Nouns\"/>", "UnexpectedValue(reservedWords, Nouns).\r\n"},
        {"<string name=\"a\" restrictChars=\"hex\" reservedWords=\"LogHost\"/>",
         "Custom(Can't specify both restrictChars and reservedWords).\r\n"},
        {"<property name=\"a\" type=\"Ident\" reservedWords=\"LogHost\"/>",
         "Custom(Can't specify both restrictChars and reservedWords).\r\n"},
        {"<string name=\"a\" whitespace=\"trim\"/>", "UnexpectedValue(whitespace, trim).\r\n"},
        {"<string name=\"a\" password=\"1\" default=\"secret\"/>",
         "Custom(Cannot specify default for passwords).\r\n"},
        {"<property name=\"a\" type=\"Secret\" default=\"secret\"/>",
         "Custom(Cannot specify default for passwords).\r\n"},
    };
    RefPtr<Error> error;
    // Ident and Secret have to be registered before the loop, since two rows refer to them by
    // type=. Without them those rows would not reach the conflicts they are meant to test.
    ASSERT_NE(ReadNamedType("<string name=\"Ident\" restrictChars=\"identifier\"/>", &error),
              nullptr);
    ASSERT_NE(ReadNamedType("<string name=\"Secret\" password=\"1\"/>", &error), nullptr);
    for (const Case& c : cases) {
        EXPECT_EQ(ReadError(c.element), c.error) << c.element;
    }
}

// Checks CanBeDN, which decides whether a property's value may serve to name an object. The
// elements themselves are valid; what is tested is the later question put to the finished
// definition.
TEST_F(StringPropertyTest, NamingRules) {
    struct Case {
        const char* element;
        const char* error;  // null: accepted
    };
    // A length of 256 is still allowed, 300 is not. The values must also be confined, either by
    // restrictChars or by a closed enumeration: entries alone are enough, but enumOnly="0" opens
    // the list again and is refused. A "/" is refused both in an entry's value ("a/b") and in its
    // name ("x/y" with value "xy").
    const Case cases[] = {
        {"<string name=\"a\" maxLength=\"256\" restrictChars=\"identifier\"/>", nullptr},
        {"<string name=\"a\" maxLength=\"300\" restrictChars=\"identifier\"/>",
         "Custom(Can't be DN: must be max 256 characters).\r\n"},
        {"<string name=\"a\" maxLength=\"64\"/>",
         "Custom(Can't be DN: must have either restrictedChars or enumOnly set).\r\n"},
        {"<string name=\"a\" maxLength=\"64\" enumOnly=\"0\"><enum name=\"x\"/></string>",
         "Custom(Can't be DN: must have either restrictedChars or enumOnly set).\r\n"},
        {"<string name=\"a\" maxLength=\"64\"><enum name=\"x\"/><enum name=\"y\"/></string>",
         nullptr},
        {"<string name=\"a\" maxLength=\"64\"><enum name=\"x\"/><enum name=\"y\" "
         "value=\"a/b\"/></string>",
         "Custom(Can't be DN: enum value contains '/').\r\n"},
        {"<string name=\"a\" maxLength=\"64\"><enum name=\"x/y\" value=\"xy\"/></string>",
         "Custom(Can't be DN: enum value contains '/').\r\n"},
    };
    for (const Case& c : cases) {
        RefPtr<NodeClassProperty> definition = MustRead(c.element);
        ASSERT_NE(definition, nullptr);
        // Declared inside the loop so that an error from one row cannot be taken for the result of
        // the next.
        RefPtr<Error> error;
        const bool accepted = definition->CanBeDN(&error);
        if (c.error == nullptr) {
            EXPECT_TRUE(accepted) << c.element << Render(error);
        } else {
            EXPECT_FALSE(accepted) << c.element;
            EXPECT_EQ(Render(error), c.error) << c.element;
        }
    }
}

// A property made with type= must carry over the rules of its named type, and a value passed
// through CopyValue must be a new object with the same content.
TEST_F(StringPropertyTest, CopiesKeepTheTypesRulesAndValuesAreCopies) {
    RefPtr<Error> error;
    ASSERT_NE(ReadNamedType("<string name=\"Words\" reservedWords=\"LogHost,InterfaceName\" "
                            "minLength=\"1\" maxLength=\"10\" whitespace=\"collapse\"/>",
                            &error),
              nullptr);
    RefPtr<NodeClassProperty> copy = MustRead("<property name=\"n\" type=\"Words\"/>");
    // The cast is unchecked and relies on Words being a string type. The raw pointer is valid only
    // while copy holds the definition.
    auto* string = static_cast<NodeClassPropertyString*>(copy.Get());
    EXPECT_EQ(string->get_TextRule(), kTextRuleReservedWords);
    EXPECT_EQ(string->get_MinLength(), 1u);
    EXPECT_EQ(string->get_MaxLength(), 10u);
    EXPECT_EQ(string->get_WhiteSpaceRule(), kWhiteSpaceCollapse);
    // White space is handled before the reserved words are compared: " core " collapses to "core",
    // which is then refused, and the message quotes the collapsed form.
    EXPECT_EQ(Value(copy, " core "), "ReservedWord(core).\r\n");
    // The words of both lists are joined in one script array without removing repeats, which is
    // why "all" appears twice.
    EXPECT_EQ(Text(string->GetReservedWordsScript()),
              "new Array(\"all\", \"all-syslog\", \"all-fwlog\", \"any\", \"all\", \"none\", "
              "\"core\")");
    // The definition exists only as a temporary here. It lives until the end of the whole
    // expression, long enough for the script text to be fetched and compared. A property without
    // reserved words gives the script text "null".
    EXPECT_EQ(Text(static_cast<NodeClassPropertyString*>(MustRead("<string name=\"p\"/>").Get())
                       ->GetReservedWordsScript()),
              "null");

    RefPtr<String> original = S("text");
    RefPtr<Object> stored = copy->CopyValue(original);
    ASSERT_NE(stored, nullptr);
    // Compares addresses: the stored value must not be the caller's object, while the next check
    // asks for equal content.
    EXPECT_NE(stored.Get(), original.Get());
    EXPECT_TRUE(stored->Equals(original.Get()));
    EXPECT_EQ(Text(copy->GetValueTypeName()), "System.String");
    EXPECT_EQ(Text(copy->GetTypeDisplayName()), "String");
    // Only the sign of the result is tested, so the size of a negative number is not part of the
    // contract.
    EXPECT_LT(copy->CompareValue(S("a"), S("b")), 0);
    EXPECT_EQ(copy->CompareValue(S("a"), S("a")), 0);
}

// Errors normally quote the refused value. For a password property the quote must be replaced by a
// mask, whichever rule refuses the value.
TEST_F(StringPropertyTest, PasswordsNeverReachAMessage) {
    RefPtr<NodeClassProperty> hex = MustRead(
        "<string name=\"PSK\" password=\"1\" restrictChars=\"hex\" maxLength=\"20\"/>");
    // "12zz" fails the hex rule at "z". The message still names the rule but shows eight asterisks
    // in place of the text.
    EXPECT_EQ(Value(hex, "12zz"), "InvalidHex(********).\r\n");

    // Every rule that quotes the value, on a password property, with a secret it refuses.
    struct Case {
        const char* rule;
        const char* secret;
    };
    // Each secret must really be refused by its rule, or no message is produced to look at. "9
    // SECRET?/" starts with a digit and contains blanks and punctuation, which breaks the
    // character rules and matches no enumeration entry. The reserved-word row needs a word from
    // the list instead.
    const Case cases[] = {
        {"restrictChars=\"identifier\"", "9 SECRET?/"},
        {"restrictChars=\"URL\"", "9 SECRET?/"},
        {"restrictChars=\"email\"", "9 SECRET?/"},
        {"restrictChars=\"emailWildcard\"", "9 SECRET?/"},
        {"restrictChars=\"fileExtension\"", "9 SECRET?/"},
        {"restrictChars=\"hex\"", "9 SECRET?/"},
        {"reservedWords=\"RuleActions\"", "ForWard"},
        {"enumOnly=\"1\"", "9 SECRET?/"},
    };
    for (const Case& c : cases) {
        // The enumOnly row needs an entry to compare with, so only that element gets an enum
        // child. Wrapping the rule in std::string makes this a comparison of text and not of
        // pointers.
        const bool enumOnly = std::string(c.rule) == "enumOnly=\"1\"";
        std::string element = std::string("<string name=\"p\" password=\"1\" ") + c.rule + ">" +
                              (enumOnly ? "<enum name=\"one\"/>" : "") + "</string>";
        RefPtr<NodeClassProperty> definition = MustRead(element);
        ASSERT_NE(definition, nullptr);
        const std::string rendered = Value(definition, c.secret);
        // Both checks are needed: the first proves that an error with the mask came out, the
        // second that the secret does not stand elsewhere in the same text. The search is
        // case-sensitive, so it looks for the secret exactly as given.
        EXPECT_NE(rendered.find("(********)"), std::string::npos) << c.rule << ": " << rendered;
        EXPECT_EQ(rendered.find(c.secret), std::string::npos) << c.rule << ": " << rendered;
    }
}

}  // namespace
