#include "schemaengine/schema/ConditionParser.h"

#include <string>

#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/NodeClassPropertyInteger.h"
#include "schemaengine/schema/NodeClassPropertyRef.h"
#include "schemaengine/schema/NodeClassPropertySimple.h"
#include "schemaengine/schema/NodeClassPropertyString.h"
#include "schemaengine/schema/Schema.h"
#include "schemaengine/schema/SchemaHelper.h"

namespace {

// Token codes. Bit 0x1000 marks a comparison, bit 0x100 among those an equality test.
enum : int32_t {
    kTokError = 0x0,
    kTokEnd = 0x1,
    kTokIdentifier = 0x2,
    kTokString = 0x3,
    kTokNumber = 0x4,
    kTokComma = 0x5,
    kTokOpen = 0x6,
    kTokClose = 0x7,
    kTokDot = 0x8,
    kTokOpenBrace = 0x9,
    kTokCloseBrace = 0xA,
    kTokLessEqual = 0x1004,
    kTokLess = 0x1005,
    kTokGreater = 0x1006,
    kTokGreaterEqual = 0x1007,
    kTokEqual = 0x1101,
    kTokNotEqual = 0x1102,
    kTokIn = 0x1103,
    kTokAnd = 0x2001,
    kTokOr = 0x2002,
    kTokNot = 0x4003,
    kTokMinus = 0x4004,
};

constexpr int kMaxNesting = 100;

struct Symbol {
    const char* text;
    int32_t code;
};

// Two-character operators before one-character ones.
constexpr Symbol kSymbols[] = {
    {"==", kTokEqual}, {"!=", kTokNotEqual}, {"!", kTokNot},         {"&&", kTokAnd},
    {"||", kTokOr},    {"<=", kTokLessEqual}, {"<", kTokLess},       {">=", kTokGreaterEqual},
    {">", kTokGreater}, {"-", kTokMinus},     {".", kTokDot},        {",", kTokComma},
    {"(", kTokOpen},   {")", kTokClose},      {"{", kTokOpenBrace},  {"}", kTokCloseBrace},
};

constexpr Symbol kKeywords[] = {
    {"NOT", kTokNot}, {"AND", kTokAnd}, {"OR", kTokOr}, {"IN", kTokIn}};

bool IsNameChar(char c) { return Char::IsLetterOrDigit(c) || c == '_'; }

RefPtr<String> Lit(const char* text) { return String::FromLiteral(text); }

// The registered name without its namespace.
RefPtr<String> ShortTypeName(const Object* object) {
    return object != nullptr ? String::New(object->GetType().get_Name()) : Lit("null");
}

RefPtr<String> ShortName(const char* fullName) {
    const char* dot = nullptr;
    for (const char* p = fullName; *p != '\0'; ++p) {
        if (*p == '.' && p[1] != '\0') {
            dot = p;
        }
    }
    return String::New(dot != nullptr ? dot + 1 : fullName);
}

// An operand: a value object (none when there is no value), and the definition of the
// property it was read from.
struct Operand {
    RefPtr<Object> value;
    NodeClassProperty* definition = nullptr;
};

class Run {
public:
    Run(const String* text, SchemaHelper* helper, NodeClass* nodeClass, NodeSet* document,
        IConditionHelper* node, bool checkOnly)
        : m_bytes(text != nullptr ? text->get_Text() : ""),
          m_length(text != nullptr ? text->get_Length() : 0),
          m_helper(helper),
          m_class(nodeClass),
          m_document(document),
          m_node(node),
          m_check(checkOnly) {}

    bool Evaluate(RefPtr<Error>* error) {
        Next();
        bool result = false;
        if (m_code == kTokEnd) {
            Fail(ErrorCustom(Lit("Empty condition is not allowed")), 0, 1);
        } else {
            result = OrChain(false);
            if (m_code != kTokEnd) {
                FailHere("Expected end of condition");
            }
        }
        if (m_error != nullptr) {
            if (error != nullptr) {
                *error = Report();
            }
            return false;
        }
        return result;
    }

private:
    // ---- Tokens ----

    void Next() {
        if (m_code == kTokEnd || m_code == kTokError) {
            return;
        }
        m_prevStart = m_start;
        m_prevEnd = m_cursor;
        while (m_cursor < m_length && m_bytes[m_cursor] == ' ') {
            ++m_cursor;
        }
        m_start = m_cursor;
        if (m_cursor >= m_length || m_bytes[m_cursor] == '\0') {
            m_code = kTokEnd;
            return;
        }
        const char* at = m_bytes + m_cursor;
        const int rest = m_length - m_cursor;
        for (const Symbol& symbol : kSymbols) {
            const int size = symbol.text[1] == '\0' ? 1 : 2;
            if (rest >= size && at[0] == symbol.text[0] && (size == 1 || at[1] == symbol.text[1])) {
                m_cursor += size;
                m_code = symbol.code;
                return;
            }
        }
        for (const Symbol& keyword : kKeywords) {
            const int size = static_cast<int>(std::char_traits<char>::length(keyword.text));
            if (rest >= size && String::Compare(String::New(at, 0, size), keyword.text, true) == 0 &&
                (rest == size || !IsNameChar(at[size]))) {
                m_cursor += size;
                m_code = keyword.code;
                return;
            }
        }
        if (at[0] == '\'') {
            int end = m_cursor + 1;
            while (end < m_length && m_bytes[end] != '\'') {
                ++end;
            }
            if (end >= m_length) {
                m_cursor += 1;
                Lexical("Missing end quote");
                return;
            }
            m_cursor = end + 1;
            m_code = kTokString;
            return;
        }
        if (Char::IsDigit(at[0])) {
            while (m_cursor < m_length && Char::IsDigit(m_bytes[m_cursor])) {
                ++m_cursor;
            }
            m_code = kTokNumber;
            return;
        }
        if (Char::IsLetter(at[0]) || at[0] == '_') {
            while (m_cursor < m_length && IsNameChar(m_bytes[m_cursor])) {
                ++m_cursor;
            }
            m_code = kTokIdentifier;
            return;
        }
        m_cursor += 1;
        Lexical("Unknown symbol");
    }

    void Lexical(const char* message) {
        m_code = kTokError;
        FailHere(message);
    }

    RefPtr<String> TokenText() const { return String::New(m_bytes, m_start, m_cursor - m_start); }

    // ---- Errors ----

    // The first error of a run wins.
    void Fail(RefPtr<Error> error, int start, int length) {
        if (m_error == nullptr) {
            m_error = error != nullptr ? error : ErrorUnknownError();
            m_errorStart = start;
            m_errorLength = length < 1 ? 1 : length;
        }
    }
    // At the current token: lexical and structure errors.
    void FailHere(const char* message) {
        Fail(ErrorCustom(Lit(message)), m_start, m_cursor - m_start);
    }
    // At the token before: operator, type and variable errors.
    void FailBefore(RefPtr<Error> error) {
        Fail(std::move(error), m_prevStart, m_prevEnd - m_prevStart);
    }
    void FailBefore(const char* message) { FailBefore(ErrorCustom(Lit(message))); }

    RefPtr<Error> Report() {
        std::string layout = "\r\nCondition:   ";
        layout.append(m_bytes, static_cast<size_t>(m_length));
        layout += "\r\nFailed here: ";
        layout.append(static_cast<size_t>(m_errorStart), ' ');
        layout.append(static_cast<size_t>(m_errorLength), '^');
        RefPtr<Error> where = ErrorCustom(String::New(layout.data(), 0, static_cast<int>(layout.size())));
        return Error::AddInner(m_error, where);
    }

    bool Failed() const { return m_error != nullptr; }

    bool Enter() {
        if (++m_depth > kMaxNesting) {
            FailHere("Condition nested too deeply");
            return false;
        }
        return true;
    }
    void Leave() { --m_depth; }

    // ---- Grammar ----

    bool OrChain(bool skip) {
        bool result = AndChain(skip);
        while (m_code == kTokOr && !Failed()) {
            const bool skipRest = skip || (result && !m_check);
            Next();
            const bool value = AndChain(skipRest);
            if (!skipRest) {
                result = result || value;
            }
        }
        return result;
    }

    bool AndChain(bool skip) {
        bool result = Unary(skip);
        bool skipping = skip || (!result && !m_check);
        while (m_code == kTokAnd && !Failed()) {
            Next();
            const bool value = Unary(skipping);
            if (!skipping) {
                result = result && value;
                skipping = !result && !m_check;
            } else if (m_check) {
                result = result && value;
            }
        }
        return result;
    }

    bool Body(bool skip) {
        if (!Enter()) {
            return false;
        }
        const bool value = OrChain(skip);
        Leave();
        if (m_code != kTokClose) {
            FailHere("Expected ')'");
            return false;
        }
        Next();
        return value;
    }

    bool Unary(bool skip) {
        if (Failed()) {
            return false;
        }
        bool negate = false;
        if (m_code == kTokNot) {
            Next();
            if (m_code == kTokOpen) {
                Next();
                return !Body(skip);
            }
            negate = true;
        } else if (m_code == kTokOpen) {
            Next();
            return Body(skip);
        }
        Operand left = Primary(skip);
        if (Failed()) {
            return false;
        }
        if (negate && !skip) {
            const Boolean* flag = Boolean::Cast(left.value);
            if (flag == nullptr) {
                FailBefore("'!' must be given a boolean value");
                return false;
            }
            left.value = flag->get_Value() ? Boolean::False : Boolean::True;
        }
        if ((m_code & 0x1000) != 0) {
            const int32_t op = m_code;
            Next();
            Operand right = Primary(skip);
            if (Failed()) {
                return false;
            }
            if ((m_code & 0x1000) != 0) {
                FailHere("Expected end of condition");
                return false;
            }
            return skip ? false : Compare(left, right, op);
        }
        if (skip) {
            return false;
        }
        if (m_check && left.value == nullptr && left.definition != nullptr) {
            return false;
        }
        const Boolean* flag = Boolean::Cast(left.value);
        if (flag == nullptr) {
            FailBefore("Expected boolean value");
            return false;
        }
        return flag->get_Value();
    }

    // The values of "{a, b}" or "f(a, b)" from the opening token to the closing one (both
    // consumed); none items are left out.
    RefPtr<ArrayList> ValueList(bool skip, int32_t closing) {
        if (!Enter()) {
            return nullptr;
        }
        Next();
        RefPtr<ArrayList> list = new ArrayList();
        if (m_code != closing) {
            while (!Failed()) {
                Operand element = Primary(skip);
                if (list != nullptr && element.value != nullptr) {
                    list->Add(element.value);
                }
                if (m_code == kTokComma) {
                    Next();
                    continue;
                }
                if (m_code != closing) {
                    FailHere("Expected ','");
                }
                break;
            }
        }
        Leave();
        if (!Failed()) {
            Next();
        }
        return list;
    }

    Operand Primary(bool skip) {
        Operand operand;
        if (Failed()) {
            return operand;
        }
        switch (m_code) {
            case kTokOpenBrace: {
                RefPtr<ArrayList> list = ValueList(skip, kTokCloseBrace);
                if (!Failed()) {
                    operand.value = list.Get();
                }
                return operand;
            }
            case kTokNot: {
                if (!Enter()) {
                    return operand;
                }
                Next();
                Operand inner = Primary(skip);
                Leave();
                if (Failed() || skip) {
                    return operand;
                }
                const Boolean* flag = Boolean::Cast(inner.value);
                if (flag == nullptr) {
                    FailBefore("Operator '!' must be given a boolean");
                    return operand;
                }
                operand.value = flag->get_Value() ? Boolean::False : Boolean::True;
                return operand;
            }
            case kTokMinus: {
                if (!Enter()) {
                    return operand;
                }
                Next();
                Operand inner = Primary(skip);
                Leave();
                if (Failed() || skip) {
                    return operand;
                }
                const Int32* number = Int32::Cast(inner.value);
                if (number == nullptr) {
                    FailBefore("Operator '-' must be given a number");
                    return operand;
                }
                // Two's complement: the most negative number stays as it is.
                const uint32_t negated = 0u - static_cast<uint32_t>(number->get_Value());
                operand.value = new Int32(static_cast<int32_t>(negated));
                return operand;
            }
            case kTokString: {
                operand.value = String::New(m_bytes, m_start + 1, m_cursor - m_start - 2);
                Next();
                return operand;
            }
            case kTokNumber: {
                int32_t number = 0;
                if (!Int32::TryParse(TokenText(), &number)) {
                    FailHere("invalid number");
                    return operand;
                }
                operand.value = new Int32(number);
                Next();
                return operand;
            }
            case kTokIdentifier:
                return Identifier(skip);
            default:
                FailHere("Expected string, number or identifier");
                return operand;
        }
    }

    Operand Identifier(bool skip) {
        Operand operand;
        RefPtr<String> name = TokenText();
        const int nameStart = m_start;
        const int nameEnd = m_cursor;
        Next();
        if (m_code == kTokOpen) {
            RefPtr<ArrayList> arguments = ValueList(skip, kTokClose);
            if (Failed()) {
                return operand;
            }
            if (!skip) {
                operand.value = Call(name, arguments, nameStart, nameEnd);
            }
            return operand;
        }
        if (skip) {
            return operand;
        }
        bool flag = false;
        if (Boolean::TryParse(name, &flag)) {
            operand.value = flag ? Boolean::True : Boolean::False;
            return operand;
        }
        if (String::Compare(name, "NULL", true) == 0) {
            operand.value = DBNull::Value;
            return operand;
        }
        return Variable(name);
    }

    RefPtr<Object> Call(const String* name, ArrayList* arguments, int start, int end) {
        if (String::Compare(name, "Class", true) == 0) {
            if (arguments != nullptr && arguments->get_Count() > 0) {
                Fail(ErrorInvalidNumberOfParameters(name, 0u), start, end - start);
                return nullptr;
            }
            if (m_check) {
                return String::Empty;
            }
            if (m_node != nullptr) {
                NodeClass* nodeClass = m_node->GetConditionClass();
                return nodeClass != nullptr ? nodeClass->ToString() : RefPtr<String>(String::Empty);
            }
            Fail(ErrorCustom(Lit("Class() undefined without a node")), start, end - start);
            return nullptr;
        }
        RefPtr<Error> cell;
        RefPtr<Object> result;
        if (m_helper != nullptr) {
            Object* node = m_node != nullptr ? m_node->Self() : nullptr;
            result = m_helper->CallFunction(name, m_document, m_class, node, arguments, m_check,
                                            &cell);
        }
        if (result == nullptr) {
            if (cell == nullptr || cell.Get() == Error::NoMessage) {
                cell = ErrorCustom(String::Format("Unknown function \"{0}\"", name));
            }
            Fail(cell, start, end - start);
        }
        return result;
    }

    static RefPtr<Object> Sample(const NodeClassProperty* definition) {
        Object* object = const_cast<NodeClassProperty*>(definition);
        if (NodeClassPropertyBoolean::Cast(object) != nullptr) {
            return Boolean::False;
        }
        if (NodeClassPropertyInteger::Cast(object) != nullptr) {
            return new Int32(0);
        }
        if (NodeClassPropertyString::Cast(object) != nullptr) {
            return String::Empty;
        }
        if (NodeClassPropertyRef::Cast(object) != nullptr) {
            return DBNull::Value;
        }
        return nullptr;
    }

    Operand Variable(const String* name) {
        Operand operand;
        if (m_class != nullptr) {
            operand.definition = m_class->FindProperty(name);
            if (operand.definition == nullptr) {
                FailBefore(ErrorCustom(String::Format("Variable \"{0}\" not found", name)));
                return operand;
            }
            if (m_check) {
                operand.value = Sample(operand.definition);
                return operand;
            }
        }
        if (!m_check && m_node != nullptr) {
            NodeClassProperty* definition = nullptr;
            if (!m_node->GetConditionVariable(name, &operand.value, &definition)) {
                FailBefore(ErrorCustom(String::Format("Variable {0} not found", name)));
                return operand;
            }
            operand.definition = definition;
        } else if (m_class == nullptr) {
            FailBefore(ErrorCustom(String::Format("Variable {0} not found", name)));
            return operand;
        }
        if (operand.value == nullptr && !(m_check && operand.definition != nullptr)) {
            FailBefore("null value");
        }
        return operand;
    }

    // ---- Comparison ----

    // Brings the operand to the definition's value type; false with the error recorded.
    bool Convert(const NodeClassProperty* definition, RefPtr<Object>* value) {
        if (*value == nullptr || value->Get() == DBNull::Value ||
            NodeClassPropertyRef::Cast(const_cast<NodeClassProperty*>(definition)) != nullptr) {
            return true;
        }
        RefPtr<String> wanted = definition->GetValueTypeName();
        if (String::Compare(wanted, (*value)->GetType().get_FullName(), false) == 0) {
            return true;
        }
        if (const String* text = String::Cast(value->Get())) {
            RefPtr<Object> parsed;
            RefPtr<Error> error;
            if (!definition->ParseValue(text, m_document, nullptr, &parsed, 0, &error)) {
                FailBefore(error);
                return false;
            }
            *value = parsed;
            return true;
        }
        FailBefore(ErrorCustom(String::Format(
            "Expected a value of the type {0}, but \"{1}\" is of the type {2}",
            ShortName(wanted->get_Text()), (*value)->ToString(), ShortTypeName(*value))));
        return false;
    }

    static bool SameType(const Object* a, const Object* b) {
        if (a == nullptr || b == nullptr) {
            return a == b;
        }
        return &a->GetType() == &b->GetType();
    }

    // The comparison result of two operands, or false with the error recorded.
    bool CompareOne(const Operand& left, const Object* rightValue,
                    const NodeClassProperty* rightDefinition, int32_t op, int32_t* result) {
        const NodeClassProperty* definition =
            left.definition != nullptr ? left.definition : rightDefinition;
        if (definition != nullptr) {
            RefPtr<Object> a = left.value;
            RefPtr<Object> b = const_cast<Object*>(rightValue);
            if (!Convert(definition, &a) || !Convert(definition, &b)) {
                return false;
            }
            const bool equality = (op & 0x100) != 0;
            if (!equality && NodeClassPropertyInteger::Cast(const_cast<NodeClassProperty*>(definition)) == nullptr) {
                FailBefore("Operands must be of the same type");
                return false;
            }
            if (m_check && (a == nullptr || b == nullptr)) {
                *result = 1;
                return true;
            }
            *result = definition->CompareValues(a, b);
            return true;
        }
        if ((op & 0x100) != 0) {
            if (!SameType(left.value, rightValue)) {
                FailBefore("Operands must be of the same type");
                return false;
            }
            *result = Object::Equals(left.value, rightValue) ? 0 : 1;
            return true;
        }
        const Int32* a = Int32::Cast(left.value);
        const Int32* b = Int32::Cast(const_cast<Object*>(rightValue));
        if (a == nullptr || b == nullptr) {
            FailBefore("Operands must be numeric");
            return false;
        }
        *result = a->get_Value() < b->get_Value() ? -1 : (a->get_Value() > b->get_Value() ? 1 : 0);
        return true;
    }

    bool Compare(const Operand& left, const Operand& right, int32_t op) {
        if (left.definition != nullptr && right.definition != nullptr &&
            &left.definition->GetType() != &right.definition->GetType()) {
            FailBefore(ErrorCustom(String::Format(
                "Type missmatch, a {0} cannot be compared with a {1}",
                ShortTypeName(left.definition), ShortTypeName(right.definition))));
            return false;
        }
        if (op == kTokIn) {
            const ArrayList* list = ArrayList::Cast(right.value);
            if (list == nullptr) {
                FailBefore("Expected a list of values after \"IN\"");
                return false;
            }
            for (int i = 0; i < list->get_Count(); ++i) {
                int32_t c = 1;
                if (!CompareOne(left, list->get_Item(i), nullptr, kTokEqual, &c)) {
                    return false;
                }
                if (c == 0) {
                    return true;
                }
            }
            return false;
        }
        int32_t c = 0;
        if (!CompareOne(left, right.value, right.definition, op, &c)) {
            return false;
        }
        switch (op) {
            case kTokLess:
                return c < 0;
            case kTokLessEqual:
                return c <= 0;
            case kTokGreater:
                return c > 0;
            case kTokGreaterEqual:
                return c >= 0;
            case kTokEqual:
                return c == 0;
            default:
                return c != 0;
        }
    }

    const char* m_bytes;
    int m_length;
    SchemaHelper* m_helper;
    NodeClass* m_class;
    NodeSet* m_document;
    IConditionHelper* m_node;
    bool m_check;

    int m_start = 0;
    int m_cursor = 0;
    int m_prevStart = 0;
    int m_prevEnd = 0;
    int32_t m_code = -1;
    int m_depth = 0;
    RefPtr<Error> m_error;
    int m_errorStart = 0;
    int m_errorLength = 1;
};

SchemaHelper* HelperOf(const NodeClass* nodeClass) {
    const Schema* schema = nodeClass != nullptr ? nodeClass->get_Schema() : nullptr;
    return schema != nullptr ? schema->get_Helper() : nullptr;
}

}  // namespace

ConditionParser::ConditionParser(const String* text) : m_text(const_cast<String*>(text)) {}

ConditionParser::~ConditionParser() = default;

bool ConditionParser::Run(const String* text, SchemaHelper* helper, NodeClass* nodeClass,
                          NodeSet* document, IConditionHelper* node, bool checkOnly,
                          RefPtr<Error>* error) {
    ::Run run(text, helper, nodeClass, document, node, checkOnly);
    return run.Evaluate(error);
}

bool ConditionParser::Evaluate(NodeSet* document, SchemaHelper* helper) {
    m_error = nullptr;
    return Run(m_text, helper, nullptr, document, nullptr, false, &m_error);
}

bool ConditionParser::Check(SchemaHelper* helper) {
    m_error = nullptr;
    const bool result = Run(m_text, helper, nullptr, nullptr, nullptr, true, &m_error);
    return result || m_error == nullptr;
}

bool ConditionParser::CheckForClass(NodeClass* nodeClass) {
    m_error = nullptr;
    const bool result = Run(m_text, HelperOf(nodeClass), nodeClass, nullptr, nullptr, true, &m_error);
    return result || m_error == nullptr;
}

bool ConditionParser::Filter(Object* node) {
    m_error = nullptr;
    auto* helper = dynamic_cast<IConditionHelper*>(node);
    if (helper == nullptr) {
        return false;
    }
    NodeClass* nodeClass = helper->GetConditionClass();
    return Run(m_text, HelperOf(nodeClass), nodeClass, helper->GetConditionDocument(), helper,
               false, &m_error);
}

ConditionParserAssert::ConditionParserAssert(const String* text, NodeClass* declaringClass)
    : ConditionParser(text), m_class(declaringClass) {}

RefPtr<String> ConditionParserAssert::GetMessage() const {
    int position = -1;
    ArrayList* asserts = m_class != nullptr ? m_class->get_Asserts() : nullptr;
    for (int i = 0; asserts != nullptr && i < asserts->get_Count(); ++i) {
        if (asserts->get_Item(i) == this) {
            position = i;
            break;
        }
    }
    RefPtr<String> text;
    if (m_class != nullptr &&
        NodeEngine::GetStringResource(
            String::Format("*S.{0}.*A{1}.*D", m_class->get_Name(), Int32::ToString(position)), &text)) {
        return text;
    }
    return Lit("Condition false");
}
