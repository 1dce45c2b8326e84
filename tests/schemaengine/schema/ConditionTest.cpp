// The condition language: tokens, grammar, short-circuit, variables of a node, typed
// comparisons, check mode, functions through schema helpers, error layout; the document's
// options and the include conditions of schemas.
#include <climits>
#include <map>
#include <string>

#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/HashTable.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/ConditionParser.h"
#include "schemaengine/schema/IndexableHashtable.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/NodeClassPropertyEnum.h"
#include "schemaengine/schema/SchemaHelper.h"
#include "tests/schemaengine/schema/SchemaFixture.h"

using namespace enginetest;

namespace {

// A schema helper with the function Supports (from the document's options), counting its calls,
// Broken, which fails with an error of its own, and Refuses, which answers false saying why.
class TestSchemaHelper : public SchemaHelper {
public:
    // The result and the error together tell the caller what happened. Null with *error set means
    // the function failed, and null without an error means the name or the argument count is not
    // known here, which the parser words as "Unknown function". A Boolean is the answer, and
    // Refuses returns one and sets *error as well, which makes the error a reason.
    RefPtr<Object> CallFunction(const String* name, NodeSet* document, NodeClass*, Object*,
                                ArrayList* arguments, bool typeCheckOnly,
                                RefPtr<Error>* error) override {
        // Counted before the name is looked at, so calls of unknown functions count as well.
        ++calls;
        if (String::Compare(name, "Broken", true) == 0) {
            *error = ErrorCustom(S("the helper's own reason"));
            return nullptr;
        }
        if (String::Compare(name, "Refuses", true) == 0) {
            *error = ErrorCustom(S("the helper's reason for false"));
            return Boolean::False;
        }
        if (String::Compare(name, "Supports", true) != 0 || arguments == nullptr ||
            arguments->get_Count() != 1) {
            return nullptr;
        }
        // Without options to look at, the answer is a plain true. The test of Check relies on
        // this, since it passes no document.
        if (typeCheckOnly || document == nullptr) {
            return Boolean::True;
        }
        return document->HasOption(String::Cast(arguments->get_Item(0))) ? Boolean::True
                                                                          : Boolean::False;
    }
    // Static because the tests don't hold the helpers that the engine makes through MakeHelper.
    // Each test that counts has to set it back to 0 before the run it measures.
    static int calls;
};
int TestSchemaHelper::calls = 0;

RefPtr<SchemaHelper> MakeHelper(Object*, const String*, const String*) {
    return RefPtr<SchemaHelper>(new TestSchemaHelper());
}

// An object whose variables are given by the test.
class FakeNode : public Object, public IConditionHelper {
    ENGINE_IMPLEMENTS_INTERFACES

public:
    // Both pointers are kept without a reference, so the class (through its schema) and the
    // document must outlive the node.
    FakeNode(NodeClass* nodeClass, NodeSet* document) : m_class(nodeClass), m_document(document) {}

    NodeClass* GetConditionClass() override { return m_class; }
    NodeSet* GetConditionDocument() override { return m_document; }
    // Three outcomes: false for a name the class doesn't define, true with a null value for a
    // property the test gave no value, and true with the value. The second is how Address reaches
    // the "null value" error.
    bool GetConditionVariable(const String* name, RefPtr<Object>* value,
                              NodeClassProperty** definition) override {
        NodeClassProperty* found = m_class->FindProperty(name);
        if (found == nullptr) {
            return false;
        }
        *definition = found;
        // Looked up by the name the class declares, not by the spelling in the condition, so the
        // keys of `values` must be written as in the schema.
        auto it = values.find(Text(found->get_Name()));
        *value = it != values.end() ? it->second : nullptr;
        return true;
    }

    std::map<std::string, RefPtr<Object>> values;

protected:
    // Protected, so a test can't delete a node or put one on the stack; its life ends with its
    // last reference.
    ~FakeNode() override = default;

private:
    NodeClass* m_class;
    NodeSet* m_document;
};

// One property for each kind of comparison the tests need. SetUp gives values to all but Address,
// which stays without one on purpose.
const char* kItemSchema = R"(<configSchema name="Cond" version="1">
  <schema>
    <class name="Item" dnProperty="Name">
      <string name="Name" restrictChars="identifier" maxLength="64"/>
      <integer name="Count"/>
      <boolean name="Enabled"/>
      <reference name="Peer" class="Item"/>
      <ip4 name="Address"/>
    </class>
  </schema>
</configSchema>)";

class ConditionTest : public SchemaTest {
protected:
    // The helper factory is set before the schema is loaded, so the schema's own helper can be a
    // TestSchemaHelper; conditions run on the node find Broken and Refuses through it.
    void SetUp() override {
        SchemaTest::SetUp();
        NodeEngine::SetSchemaHelperFactory(&MakeHelper);
        TestSchemaHelper::calls = 0;
        document = new NodeSet();
        SetSchemas({{"Cond", kItemSchema}});
        schema = Load("Cond", "");
        ASSERT_NE(schema, nullptr) << LastError();
        item = schema->FindClass(S("Item"), false);
        node = new FakeNode(item, document);
        node->values["Name"] = S("lan");
        node->values["Count"] = new Int32(5);
        node->values["Enabled"] = Boolean::False;
        // DBNull is a value, and a missing entry is not: Peer == NULL answers true, while Address
        // == NULL fails with "null value".
        node->values["Peer"] = DBNull::Value;
    }
    // The node goes first because it points to the class and the document without holding them;
    // the base class then takes down what all of these were built on.
    void TearDown() override {
        node = nullptr;
        schema = nullptr;
        document = nullptr;
        SchemaTest::TearDown();
    }

    // Turns a run into one string to compare: the rendered error if there is one, otherwise the
    // answer. A run with an error must also have answered false, so that a caller who looks at the
    // result alone doesn't take a failure for a match.
    static std::string Answer(bool result, const ConditionParser* condition) {
        if (condition->get_Error() != nullptr) {
            EXPECT_FALSE(result);
            return Render(condition->get_Error());
        }
        return result ? "true" : "false";
    }
    std::string Filter(const char* text) {
        RefPtr<ConditionParser> condition = new ConditionParser(S(text));
        const bool result = condition->Filter(node);
        return Answer(result, condition);
    }
    // "ok" when the condition passes the check (its sample value may well be false).
    std::string CheckClass(const char* text) {
        // CheckForClass answers whether the condition is well formed for the class, not what it
        // yields: "Count > 100" is false for the sample value and still gives "ok". The longer
        // text marks a false answer without an error, which no test expects.
        RefPtr<ConditionParser> condition = new ConditionParser(S(text));
        const bool result = condition->CheckForClass(item);
        return condition->get_Error() != nullptr ? Render(condition->get_Error())
                                                 : (result ? "ok" : "ok, but answered false");
    }
    // Evaluates with the document and a helper but without an object, the way include conditions
    // run. The helper may be null, and then no function is known.
    std::string Include(const char* text, SchemaHelper* helper) {
        RefPtr<ConditionParser> condition = new ConditionParser(S(text));
        const bool result = condition->Evaluate(document, helper);
        return Answer(result, condition);
    }
    // The message and the caret line of an error.
    static std::string Layout(const char* message, const char* condition, const char* caret) {
        // Both labels are 13 characters wide, so the caret line needs as many spaces as the offset
        // of the failing token. For "Count = 1" that is six spaces and one ^ under the "="; a
        // longer token gets one ^ for each of its characters.
        return std::string("Custom(") + message + "): Custom(\r\nCondition:   " + condition +
               "\r\nFailed here: " + caret + ").\r\n";
    }

    RefPtr<NodeSet> document;
    RefPtr<Schema> schema;
    // Not counted; it is valid only as long as `schema` holds the class.
    NodeClass* item = nullptr;
    RefPtr<FakeNode> node;
};

// Covers values, grammar and messages in one table. The caret part of an expected text matters as
// much as the message, since it pins down which token is blamed.
TEST_F(ConditionTest, EvaluatesForANode) {
    struct Case {
        const char* condition;
        std::string expected;
    };
    // Some rows fix rules that are easy to miss. A quoted literal beside a variable is read as the
    // variable's type, so Count == '5' holds and Count == 'x' fails as an integer, while 'a' == 1
    // has no variable to take a type from. NOT binds tighter than ==, so NOT Count == 1 blames
    // Count. Comparisons don't chain: Count == 1 == 2 stops at the second ==. A tab is an unknown
    // symbol, not a blank. A missing ')' is reported one place past the end, at offset 11 of
    // "(Count == 5".
    const Case cases[] = {
        {"Count == 5", "true"},
        {"Count == '5'", "true"},
        {"Count != 5 OR Name == 'lan'", "true"},
        {"(Count > 4) AND NOT (Count > 5)", "true"},
        {"Count >= 5 AND Count <= 5 AND Count < 6", "true"},
        {"NOT Enabled == TRUE", "true"},
        {"NOT Enabled", "true"},
        {"!Enabled && !!TRUE", "true"},
        {"Enabled || Name == 'wan'", "false"},
        {"TRUE AND yes AND On AND NOT off", "true"},
        {"Peer == NULL", "true"},
        {"Class() IN {'Other', 'Item'}", "true"},
        {"class() IN {'Other'}", "false"},
        {"Class() == 'Item'", "true"},
        {"Name IN {'wan', 'lan'}", "true"},
        {"-Count == -5", "true"},
        {"", Layout("Empty condition is not allowed", "", "^")},
        {"   ", Layout("Empty condition is not allowed", "   ", "^")},
        {"Count = 1", Layout("Unknown symbol", "Count = 1", "      ^")},
        {"Name == 'abc", Layout("Missing end quote", "Name == 'abc", "        ^")},
        {"Count\t== 1", Layout("Unknown symbol", "Count\t== 1", "     ^")},
        {"Count == 'x'",
         "InvalidValueInteger(x): Custom(\r\nCondition:   Count == 'x'\r\nFailed here:          ^^^).\r\n"},
        {"NOT Count == 1", Layout("'!' must be given a boolean value", "NOT Count == 1", "    ^^^^^")},
        {"Count", Layout("Expected boolean value", "Count", "^^^^^")},
        {"Count == Name",
         Layout("Type missmatch, a NodeClassPropertyInteger cannot be compared with a "
                "NodeClassPropertyString",
                "Count == Name", "         ^^^^")},
        {"Count == TRUE",
         Layout("Expected a value of the type Int32, but \"True\" is of the type Boolean",
                "Count == TRUE", "         ^^^^")},
        {"Name < 'b'", Layout("Operands must be of the same type", "Name < 'b'", "       ^^^")},
        {"'a' < 'b'", Layout("Operands must be numeric", "'a' < 'b'", "      ^^^")},
        {"'a' == 1", Layout("Operands must be of the same type", "'a' == 1", "       ^")},
        {"Count == 1 == 2", Layout("Expected end of condition", "Count == 1 == 2", "           ^^")},
        {"(Count == 5", Layout("Expected ')'", "(Count == 5", "           ^")},
        {"Count == 5)", Layout("Expected end of condition", "Count == 5)", "          ^")},
        {"Missing == 1", Layout("Variable \"Missing\" not found", "Missing == 1", "^^^^^^^")},
        {"Address == NULL", Layout("null value", "Address == NULL", "^^^^^^^")},
        {"Name IN 'lan'",
         Layout("Expected a list of values after \"IN\"", "Name IN 'lan'", "        ^^^^^")},
        {"{1 2}", Layout("Expected ','", "{1 2}", "   ^")},
        {"Count == 99999999999", Layout("invalid number", "Count == 99999999999", "         ^^^^^^^^^^^")},
        {"!Count", Layout("'!' must be given a boolean value", "!Count", " ^^^^^")},
        {"TRUE == !Count", Layout("Operator '!' must be given a boolean", "TRUE == !Count",
                                  "         ^^^^^")},
        {"-Name == 1", Layout("Operator '-' must be given a number", "-Name == 1", " ^^^^")},
        {"Count == ,", Layout("Expected string, number or identifier", "Count == ,", "         ^")},
        {"Class(1) == ''", "InvalidNumberOfParameters(Class, 0): Custom(\r\nCondition:   Class(1) == "
                           "''\r\nFailed here: ^^^^^).\r\n"},
        {"Nothing('x')", Layout("Unknown function \"Nothing\"", "Nothing('x')", "^^^^^^^")},
        {"Broken()", "Custom(the helper's own reason): Custom(\r\nCondition:   Broken()\r\nFailed "
                     "here: ^^^^^^).\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Filter(c.condition), c.expected) << c.condition;
    }
}

// A condition compiles on its first evaluation unless its text has a syntax error, which the
// text interpreter then reports where it meets it; compiled or not, the answer, the error with
// its place and the functions called are the interpreter's.
TEST_F(ConditionTest, CompiledRunsAnswerAsTheInterpreter) {
    RefPtr<SchemaHelper> helper = new TestSchemaHelper();
    // With X set and Y not, the rows with Supports reach both answers, and so both the taken and
    // the skipped side of AND and OR.
    document->SetOption(S("X"));
    struct Case {
        const char* condition;
        bool compiles;
    };
    // The flag is false for texts that break the grammar or hold a number that doesn't fit. An
    // unknown variable or a wrong type is no syntax error, so "Enabled OR Count" and "Name IN
    // {'a', Missing}" compile and fail, if at all, when they are evaluated.
    const Case cases[] = {
        {"Count == 5 AND (Name == 'lan' OR Broken())", true},
        {"Supports('Y') OR Supports('X') OR Broken()", true},
        {"Supports('X') AND Supports('Y') AND Broken()", true},
        {"Enabled OR Count", true},
        {"NOT Enabled AND !(Count < 5) AND -Count < 0", true},
        {"!(Count == 5) OR !!Enabled OR NOT (NOT Enabled)", true},
        {"Count IN {1, -5, 5} AND {Name} == {Name}", true},
        {"Supports(Name) AND Supports({'X'}) OR Class() == 'Item'", true},
        {"Name IN {'a', Missing}", true},
        {"Peer == NULL AND Peer != Name", true},
        {"!Supports('X') == Enabled", true},
        {"Count == 5 == 5", false},
        {"!(Count) == 5", false},
        {"Count == 99999999999 OR TRUE", false},
        {"Broken() AND (Count == 5", false},
        {"Missing == 1 AND 'open", false},
        {"{1, 2", false},
        {"", false},
        {"Count == 5 AND", false},
    };
    for (const Case& c : cases) {
        // Each text runs twice: with the document as an include condition, and, for the null
        // entry, as a filter on the node. The cast gives both list entries the same type, without
        // which the list could not be deduced.
        for (NodeSet* where : {document.Get(), static_cast<NodeSet*>(nullptr)}) {
            RefPtr<ConditionParser> condition = new ConditionParser(S(c.condition));
            // Asked before the condition has run, so the form must follow from the text alone.
            EXPECT_EQ(condition->IsCompiled(), c.compiles) << c.condition;
            // The counter is cleared before each of the two runs. Equal counts then show that both
            // forms skip the same operands, which equal answers alone would not.
            TestSchemaHelper::calls = 0;
            const bool compiled = where != nullptr ? condition->Evaluate(where, helper) : condition->Filter(node);
            const std::string fast = Answer(compiled, condition);
            const int fastCalls = TestSchemaHelper::calls;
            TestSchemaHelper::calls = 0;
            RefPtr<Error> error;
            // The interpreter gets the same surroundings as the run before: the test's helper
            // without class and node for an include condition, the schema's helper with class and
            // node for the object. Any difference here would show up as a false mismatch.
            const bool interpreted =
                where != nullptr ? ConditionParser::Run(S(c.condition), helper, nullptr, where, nullptr, false, &error)
                                 : ConditionParser::Run(S(c.condition), schema->get_Helper(), item, document, node, false, &error);
            EXPECT_EQ(fast, error != nullptr ? Render(error) : (interpreted ? "true" : "false"))
                << c.condition << (where != nullptr ? " (include)" : " (object)");
            EXPECT_EQ(fastCalls, TestSchemaHelper::calls) << c.condition;
        }
    }
}

TEST_F(ConditionTest, OrdersWholeNumbersOverTheWholeRange) {
    node->values["Count"] = new Int32(INT32_MIN);
    // The lowest number is -2147483648, one below the literal, so the first comparison has to tell
    // neighbours apart at the very end of the range.
    EXPECT_EQ(Filter("Count < -2147483647 AND Count < 0 AND Count <= Count"), "true");
    // The negated value would be 2147483648, one more than an Int32 holds, and it wraps round to
    // -2147483648.
    EXPECT_EQ(Filter("-Count == Count"), "true") << "negating the lowest number keeps it";
    node->values["Count"] = new Int32(INT32_MAX);
    EXPECT_EQ(Filter("Count > 2147483646 AND Count >= 2147483647 AND -Count < 0"), "true");
    // Guards against ordering by the sign of a 32-bit difference: -2147483647 - 2147483647 is
    // -4294967294, which wraps to 2 and would make the smaller number look larger.
    EXPECT_EQ(Filter("-2147483647 < 2147483647 AND 2147483647 > -2147483647"), "true");
}

TEST_F(ConditionTest, ShortCircuitSkipsCallsExceptInCheckMode) {
    RefPtr<SchemaHelper> helper = new TestSchemaHelper();
    // No option is set yet, so Supports('A') is false and settles the whole AND chain after one
    // call.
    EXPECT_EQ(Include("Supports('A') AND Supports('B') AND Supports('C')", helper), "false");
    EXPECT_EQ(TestSchemaHelper::calls, 1);
    document->SetOption(S("X"));
    TestSchemaHelper::calls = 0;
    EXPECT_EQ(Include("Supports('X') OR Supports('Y') OR (Supports('Z'))", helper), "true");
    EXPECT_EQ(TestSchemaHelper::calls, 1);

    TestSchemaHelper::calls = 0;
    // In a normal run with these answers C would be skipped, because A AND B is already true.
    // Check still calls all three, so that a mistake in an operand that is seldom reached is
    // found.
    RefPtr<ConditionParser> condition =
        new ConditionParser(S("Supports('A') AND Supports('B') OR Supports('C')"));
    EXPECT_TRUE(condition->Check(helper));
    EXPECT_EQ(TestSchemaHelper::calls, 3);

    // Skipped operands are still parsed.
    EXPECT_EQ(Include("Supports('A') AND (Supports('B') OR", helper),
              Layout("Expected string, number or identifier",
                     "Supports('A') AND (Supports('B') OR", std::string(35, ' ').append("^").c_str()));
}

// A function that answers false may say why: a false answer of the whole condition brings the
// first such reason, a true one none; the compiled form and the interpreter agree.
TEST_F(ConditionTest, AFalseAnswerBringsTheReasonAFunctionGave) {
    const std::string reason = "Custom(the helper's reason for false).\r\n";
    // The reason survives only if the final answer is false. In "Refuses() OR Count == 5" the
    // first operand leaves a reason, the second makes the whole true, and the reason is dropped.
    // "Count == 4 AND Refuses()" is false without one because the call is skipped.
    const struct {
        const char* text;
        bool answer;
        bool reasoned;
    } cases[] = {
        {"Refuses()", false, true},
        {"Refuses() AND Count == 5", false, true},
        {"!Refuses()", true, false},
        {"Refuses() OR Count == 5", true, false},
        {"Count == 4 AND Refuses()", false, false},  // never called
        {"Count == 4", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        RefPtr<ConditionParser> condition = new ConditionParser(S(c.text));
        EXPECT_EQ(condition->Filter(node), c.answer);
        EXPECT_TRUE(condition->IsCompiled());
        // A reason is not an error: the helper set its error argument, yet the condition counts as
        // evaluated and get_Error stays null.
        EXPECT_EQ(condition->get_Error(), nullptr);
        EXPECT_EQ(condition->get_Reason() != nullptr ? Render(condition->get_Reason()) : "", c.reasoned ? reason : "");
        RefPtr<Error> error;
        RefPtr<Error> interpreted;
        // The interpreter hands the reason out through its last argument, apart from the error, so
        // the two can be told from each other here too.
        EXPECT_EQ(ConditionParser::Run(S(c.text), schema->get_Helper(), item, document, node, false, &error,
                                       &interpreted),
                  c.answer);
        EXPECT_EQ(interpreted != nullptr ? Render(interpreted) : "", c.reasoned ? reason : "");
    }
}

TEST_F(ConditionTest, IncludeConditionsSeeNoObject) {
    RefPtr<SchemaHelper> helper = new TestSchemaHelper();
    // Class() is a known name but has nothing to answer for without an object, so it gets a
    // message of its own and not "Unknown function".
    EXPECT_EQ(Include("Class() == 'x'", helper),
              Layout("Class() undefined without a node", "Class() == 'x'", "^^^^^"));
    EXPECT_EQ(Include("Count == 1", helper), Layout("Variable Count not found", "Count == 1", "^^^^^"));
    // Supports is a function of the helper and not of the language, so without a helper it is
    // unknown.
    EXPECT_EQ(Include("Supports('x')", nullptr),
              Layout("Unknown function \"Supports\"", "Supports('x')", "^^^^^^^^"));
    // NULL == NULL is true, so the right side is evaluated. Class2 must be read as one identifier
    // and not as Class followed by a number; it starts at offset 17.
    EXPECT_EQ(Include("NULL == NULL AND Class2 == 1", helper),
              Layout("Variable Class2 not found", "NULL == NULL AND Class2 == 1",
                     "                 ^^^^^^"));
    // 150 open brackets, and below 150 negations, must end in an error and not use up the stack.
    // rfind with position 0 tests whether the text starts with the message, leaving the long
    // layout out of the comparison.
    std::string deep(150, '(');
    deep += "TRUE" + std::string(150, ')');
    EXPECT_EQ(Include(deep.c_str(), helper).rfind("Custom(Condition nested too deeply)", 0), 0u);
    std::string notDeep(150, '!');
    notDeep += "TRUE";
    EXPECT_EQ(Include(notDeep.c_str(), helper).rfind("Custom(Condition nested too deeply)", 0), 0u);
}

TEST_F(ConditionTest, CheckModeUsesSampleValues) {
    EXPECT_EQ(CheckClass("NOT Enabled AND Count == 0 AND Name == '' AND Peer == NULL"), "ok");
    EXPECT_EQ(CheckClass("Count > 100"), "ok") << "a false sample is no error";
    // Address has no value on the node, but the check works from the class alone, so there is no
    // "null value" error as there is in Filter.
    EXPECT_EQ(CheckClass("Address == '10.0.0.1' AND Class() == ''"), "ok");
    // Literals are still parsed by the property's type, so a bad address is found before any
    // object exists.
    EXPECT_EQ(CheckClass("Address == 'x'"),
              "InvalidValueIp4(x): Custom(\r\nCondition:   Address == 'x'\r\nFailed here:            ^^^).\r\n");
    EXPECT_EQ(CheckClass("Other == 1"), Layout("Variable \"Other\" not found", "Other == 1", "^^^^^"));
    EXPECT_EQ(CheckClass("Count == Name").rfind("Custom(Type missmatch", 0), 0u);
}

TEST_F(ConditionTest, OptionsOfADocument) {
    document->SetOption(S("HA"));
    // The name ends at the first "=", the rest is the value: "A=b=c" gives A the value "b=c".
    // Without an "=" the value is empty, as for HA.
    document->SetOption(S("A=b=c"));
    EXPECT_TRUE(document->HasOption(S("ha")));
    EXPECT_EQ(Text(document->GetOption(S("HA"))), "");
    EXPECT_EQ(Text(document->GetOption(S("a"))), "b=c");
    // Names ignore case, so this replaces the value of HA and adds no third option; the count
    // stays 2.
    document->SetOption(S("ha=1"));
    EXPECT_EQ(Text(document->GetOption(S("HA"))), "1");
    EXPECT_EQ(document->get_Options()->get_Count(), 2);
    EXPECT_FALSE(document->HasOption(S("B")));
}

// The class Ha has a condition; the entry for it in Always has none, while the one in the context
// does, which lets the test tell the two apart. Always and Loop contain each other, so a walk over
// the classes has to cope with a cycle. The xml delimiter is needed because the text itself
// contains )" after Supports('HA').
const char* kGateRoot = R"xml(<configSchema name="GateRoot" version="1">
  <context>
    <child class="Always"/>
    <child class="Ha" includeIf="Supports('HA')"/>
  </context>
  <schema>
    <class name="Always" singular="1">
      <string name="Mode" includeIf="Supports('Modes')" enumOnly="0">
        <enum name="fast" includeIf="Supports('Fast')"/>
        <enum name="slow"/>
      </string>
      <child class="Ha"/>
      <child class="Loop"/>
    </class>
    <class name="Ha" singular="1" includeIf="Supports('HA')"/>
    <class name="Loop" singular="1"><child class="Always"/></class>
  </schema>
</configSchema>)xml";

// Brings in GateRoot and adds two context entries of its own, one conditional and one plain, so
// the global context is merged from two schemas.
const char* kGate = R"xml(<configSchema name="Gate" version="1">
  <include schema="GateRoot" version="1"/>
  <context>
    <child class="Vpn" includeIf="Supports('VPN')"/>
    <child class="Plain"/>
  </context>
  <schema>
    <class name="Vpn" singular="1"/>
    <class name="Plain" singular="1"/>
  </schema>
</configSchema>)xml";

TEST_F(ConditionTest, IncludeConditionsExcludeItemsOfADocument) {
    RefPtr<NodeSet> gateway = new NodeSet();
    gateway->SetOption(S("VPN"));
    // The collection must be made anew with this document before the schemas are set and loaded,
    // since their conditions are to be judged by its options. Only VPN is set, so the conditions
    // on HA, Modes and Fast are false.
    collection = new SchemaCollection(gateway, nullptr);
    SetSchemas({{"GateRoot", kGateRoot}, {"Gate", kGate}});
    RefPtr<Schema> gate = Load("Gate", "1");
    ASSERT_NE(gate, nullptr) << LastError();
    // The included schema comes first in the collection, ahead of the one that includes it.
    Schema* root = collection->get_Item(0);
    NodeClass* always = root->FindClass(S("Always"), false);
    NodeClass* ha = root->FindClass(S("Ha"), false);
    NodeClassProperty* mode = always->FindProperty(S("Mode"));
    NodeClassPropertyEnum* fast = mode->get_Enums()->get_Item(0);

    EXPECT_FALSE(gateway->IsIncluded(ha));
    EXPECT_FALSE(gateway->IsIncluded(mode));
    EXPECT_FALSE(NodeSet::IsPropertyIncluded(gateway, mode));
    // Without a document there are no options to judge by, and nothing counts as excluded; the
    // look-ups below that pass null rely on the same rule.
    EXPECT_TRUE(NodeSet::IsPropertyIncluded(nullptr, mode));
    EXPECT_FALSE(gateway->IsIncluded(fast)) << "values of an excluded property are examined too";
    EXPECT_TRUE(gateway->IsIncluded(mode->get_Enums()->get_Item(1)));
    NodeClassChild* haEntry = always->FindChild(nullptr, ha);
    ASSERT_NE(haEntry, nullptr);
    // An entry of an excluded class is stored, but only an entry with a condition of its own
    // is hidden by the look-ups.
    EXPECT_EQ(gateway->get_ExcludedItems().count(haEntry), 1u);
    EXPECT_TRUE(gateway->IsChildIncluded(haEntry));
    EXPECT_EQ(always->FindChild(gateway, ha), haEntry);
    // The last argument decides whether the document's exclusions are applied: with true the class
    // is not found, with false the same call returns it.
    EXPECT_EQ(root->FindClassEx(S("Ha"), false, gateway, true), nullptr);
    EXPECT_EQ(root->FindClassEx(S("Ha"), false, gateway, false), ha);
    EXPECT_EQ(gate->FindClassEx(S("Ha"), true, gateway, true), nullptr);
    EXPECT_EQ(mode->get_Enums()->FindByName(gateway, S("fast")), nullptr);
    EXPECT_EQ(mode->get_Enums()->FindByName(nullptr, S("fast")), fast);

    // The global context leaves out the excluded context entries: Always, Vpn and Plain.
    NodeClass* global = collection->get_GlobalContext();
    // Of the four entries in the two contexts, Always, Ha, Vpn and Plain, only Ha fails its
    // condition, which leaves three.
    EXPECT_EQ(global->get_ChildTable()->get_Count(), 3);
    EXPECT_EQ(global->FindChild(nullptr, ha), nullptr);
    EXPECT_NE(global->FindChild(nullptr, gate->FindClass(S("Vpn"), false)), nullptr);

    // Every excluded item is there under itself.
    const auto& excluded = gateway->get_ExcludedItems();
    EXPECT_EQ(excluded.size(), 5u) << "Ha (class), Mode, fast, and the two Ha entries";
    // The loop's `item` hides the fixture's member of the same name.
    for (const auto& [key, item] : excluded) {
        EXPECT_EQ(key, item.Get());
    }
}

TEST_F(ConditionTest, AssertMessages) {
    SetSchemas({{"Asserts", R"(<configSchema name="Asserts"><schema>
        <class name="A" singular="1"><assert condition="TRUE"/><assert condition="yes"/></class>
        </schema></configSchema>)"}});
    RefPtr<Schema> asserts = Load("Asserts", "");
    ASSERT_NE(asserts, nullptr) << LastError();
    NodeClass* a = asserts->FindClass(S("A"), false);
    // Index 1 picks the second assert, whose message is looked up apart from that of the first.
    auto* second = static_cast<ConditionParserAssert*>(a->get_Asserts()->get_Item(1));
    EXPECT_EQ(Text(second->GetMessage()), "Condition false");
    // The same assert object answers differently before and after this call, so the message must
    // be looked up when it is asked for and not fixed while loading; "Condition false" is the
    // fallback.
    ASSERT_TRUE(InstallProvider({{"*S.A.*A1.*D", "Both ends must agree"}}));
    EXPECT_EQ(Text(second->GetMessage()), "Both ends must agree");
    EXPECT_EQ(second->get_Class(), a);
}

}  // namespace
