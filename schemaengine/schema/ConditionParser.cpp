/*
 * Decides whether a boolean condition text holds for an object or a document, or checks that the
 * text is well formed without real values. A text is compiled on first use into a tree of steps
 * that later evaluations walk again; a text that does not compile, and check mode, go through an
 * interpreter that parses and evaluates in one pass. Both read their tokens from the same scanner
 * and inherit the same handling of variables, functions, comparisons and errors. The two grammars
 * therefore have to be changed together, or a condition would answer differently depending on the
 * path it takes. The parser object keeps the compiled tree between calls, while the error and the
 * reason belong to the latest evaluation.
 */
#include "schemaengine/schema/ConditionParser.h"

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeProperty.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/IndexableHashtable.h"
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
    // IN carries the comparison bit, so the term grammar reads it like any operator; Compare
    // branches it off before it tells the other operators apart.
    kTokIn = 0x1103,
    // The joints and prefixes leave bit 0x1000 clear (0x2001 & 0x1000 is 0), so they end a term
    // instead of being read as its operator.
    kTokAnd = 0x2001,
    kTokOr = 0x2002,
    kTokNot = 0x4003,
    kTokMinus = 0x4004,
};

// Parentheses, value lists and prefix operators count together against this limit. It bounds the
// recursion of both grammars and, since a deeper text does not compile, that of the compiled tree
// as well.
constexpr int kMaxNesting = 100;

// In the operator table a text must be one or two characters long, because the scanner looks no
// further than the second one.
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

// Matched without regard to case, and only as whole words; they give the same codes as "!", "&&"
// and "||", so the grammars do not know which spelling was used.
constexpr Symbol kKeywords[] = {
    {"NOT", kTokNot}, {"AND", kTokAnd}, {"OR", kTokOr}, {"IN", kTokIn}};

// A digit may continue a name but not begin one: the scanner tests for digits first, so "2a" is
// the number 2 followed by the identifier "a".
bool IsNameChar(char c) { return Char::IsLetterOrDigit(c) || c == '_'; }

RefPtr<String> Lit(const char* text) { return String::FromLiteral(text); }

// The registered name without its namespace.
RefPtr<String> ShortTypeName(const Object* object) {
    return object != nullptr ? String::New(object->GetType().get_Name()) : Lit("null");
}

// Cuts after the last dot that has something behind it: "a.b" gives "b", "a.b." gives "b.", and a
// name without a dot comes back whole.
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
    // May stay null without an error, for skipped text and for a property that has no sample in
    // check mode.
    RefPtr<Object> value;
    // Borrowed from the class. When it is set, a comparison converts both sides to this property's
    // type; literals and function results leave it null.
    NodeClassProperty* definition = nullptr;
};

// The bytes of the condition a message points at.
struct Span {
    // The end is exclusive: in "a == 'x'" the quoted literal spans 5 to 8 and gets three carets.
    int start = 0;
    int end = 0;
};

// Where a compiled variable was found last: the class and the property's position in the
// class's table, which is also its position among an object's properties.
struct VariableSlot {
    // Compared by address and never followed from here, so the slot can tell another class from
    // the one it was filled for.
    const NodeClass* nodeClass = nullptr;
    int index = -1;
    // The table's key at that position when it was compared with the name, held so that its
    // address names that key alone.
    RefPtr<Object> key;
};

// The tokens of a condition text, one at a time. A lexical error ends the tokens with
// kTokError and keeps its message.
struct Scanner {
    // Borrows the bytes, so the condition text must outlive the scanner. No token is read yet;
    // Next has to be called once before the code means anything.
    Scanner(const char* bytes, int length) : bytes(bytes), length(length) {}

    void Next() {
        // End and error are final. Further calls change nothing, so the positions a message needs
        // stay put while the grammar unwinds.
        if (code == kTokEnd || code == kTokError) {
            return;
        }
        prevStart = start;
        prevEnd = cursor;
        // Only the space character separates tokens; a tab or a line break reaches the end of this
        // method and becomes an unknown symbol.
        while (cursor < length && bytes[cursor] == ' ') {
            ++cursor;
        }
        start = cursor;
        // A zero byte ends the condition even when the given length goes further.
        if (cursor >= length || bytes[cursor] == '\0') {
            code = kTokEnd;
            return;
        }
        const char* at = bytes + cursor;
        const int rest = length - cursor;
        // The first match wins, so the order of the table decides: with "<" ahead of "<=", the "="
        // would be left over as a token of its own. A single "=", "&" or "|" matches nothing here
        // and ends as an unknown symbol.
        for (const Symbol& symbol : kSymbols) {
            const int size = symbol.text[1] == '\0' ? 1 : 2;
            if (rest >= size && at[0] == symbol.text[0] && (size == 1 || at[1] == symbol.text[1])) {
                cursor += size;
                code = symbol.code;
                return;
            }
        }
        for (const Symbol& keyword : kKeywords) {
            const int size = static_cast<int>(std::char_traits<char>::length(keyword.text));
            // The character after the word must not belong to a name: "INDEX" starts with IN but
            // goes on with 'D' and becomes an identifier, while "in(" is the keyword followed by a
            // parenthesis.
            if (rest >= size && String::Compare(String::New(at, 0, size), keyword.text, true) == 0 &&
                (rest == size || !IsNameChar(at[size]))) {
                cursor += size;
                code = keyword.code;
                return;
            }
        }
        // There is no escape, so a literal cannot contain a quote. The token covers both quotes,
        // and the readers cut them off.
        if (at[0] == '\'') {
            int end = cursor + 1;
            while (end < length && bytes[end] != '\'') {
                ++end;
            }
            // The cursor moves just one byte, so the error points at the opening quote instead of
            // the whole rest of the text.
            if (end >= length) {
                cursor += 1;
                Lexical("Missing end quote");
                return;
            }
            cursor = end + 1;
            code = kTokString;
            return;
        }
        // A number is digits alone. A sign arrives as a separate minus token, and "1.5" falls into
        // a number, a dot and a number, which the grammar refuses.
        if (Char::IsDigit(at[0])) {
            while (cursor < length && Char::IsDigit(bytes[cursor])) {
                ++cursor;
            }
            code = kTokNumber;
            return;
        }
        if (Char::IsLetter(at[0]) || at[0] == '_') {
            while (cursor < length && IsNameChar(bytes[cursor])) {
                ++cursor;
            }
            code = kTokIdentifier;
            return;
        }
        cursor += 1;
        Lexical("Unknown symbol");
    }

    void Lexical(const char* message) {
        code = kTokError;
        problem = message;
    }

    RefPtr<String> TokenText() const { return String::New(bytes, start, cursor - start); }
    // Here is the token the grammar is looking at, Before the one it has just consumed. The
    // grammar reads one token ahead, so after an operand Before names that operand's last token;
    // for "f(a)" this is the closing parenthesis.
    Span Here() const { return {start, cursor}; }
    Span Before() const { return {prevStart, prevEnd}; }

    const char* bytes;
    int length;
    int start = 0;
    int cursor = 0;
    int prevStart = 0;
    int prevEnd = 0;
    int32_t code = -1;
    const char* problem = nullptr;
};

// What one run of a condition reads and does with values: the object's variables, the schema's
// functions, comparisons and the first error with its place. The text interpreter and the
// compiled form share it, so both answer alike.
class Evaluation {
public:
    // Keeps plain pointers to everything it is given, the bytes of the text included, so these
    // must outlive the run. A null text reads as an empty one.
    Evaluation(const String* text, SchemaHelper* helper, NodeClass* nodeClass, NodeSet* document,
               IConditionHelper* node, bool checkOnly)
        : m_bytes(text != nullptr ? text->get_Text() : ""),
          m_length(text != nullptr ? text->get_Length() : 0),
          m_helper(helper),
          m_class(nodeClass),
          m_document(document),
          m_node(node),
          m_check(checkOnly) {}

protected:
    // The run's answer: false with the error and its caret line when it failed; a false answer
    // without an error brings the reason a function gave for its false, if one did.
    bool Answer(bool result, RefPtr<Error>* error, RefPtr<Error>* reason) {
        // The error is looked at before the result, because a failed branch may well have come
        // back as true, for instance under a negation.
        if (m_error != nullptr) {
            if (error != nullptr) {
                *error = Report();
            }
            return false;
        }
        if (!result && reason != nullptr) {
            *reason = m_reason;
        }
        return result;
    }

    // ---- Errors ----

    // The first error of a run wins.
    void Fail(RefPtr<Error> error, int start, int length) {
        // Callers unwinding from a failure may report again; without this test a follow-up message
        // would hide the cause. A null error is replaced, since a non-null m_error is what marks
        // the run as failed.
        if (m_error == nullptr) {
            m_error = error != nullptr ? error : ErrorUnknownError();
            m_errorStart = start;
            // The end token has no width. Raising the length to one still draws a caret, just
            // behind the text.
            m_errorLength = length < 1 ? 1 : length;
        }
    }
    void Fail(RefPtr<Error> error, Span at) { Fail(std::move(error), at.start, at.end - at.start); }
    void Fail(const char* message, Span at) { Fail(ErrorCustom(Lit(message)), at); }

    // Both labels are 13 characters wide, so the carets line up: for "a == b" failing at 5 to 6,
    // five spaces and one caret put the mark under the "b".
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

    // ---- Values ----

    // The truth of a value that must be a boolean; `message` at `at` otherwise.
    bool Truth(const Object* value, const char* message, Span at, bool* truth) {
        // There is no conversion to a truth value: a number or a text standing alone as a
        // condition is an error.
        const Boolean* flag = Boolean::Cast(const_cast<Object*>(value));
        if (flag == nullptr) {
            Fail(message, at);
            return false;
        }
        *truth = flag->get_Value();
        return true;
    }
    // The value negated in place: '!' of a boolean.
    bool Negate(RefPtr<Object>* value, const char* message, Span at) {
        // Only the pointer is exchanged, for one of the two shared Boolean objects. The object it
        // pointed to stays as it was, which matters because a compiled literal is used again by
        // the next run.
        bool truth = false;
        if (!Truth(*value, message, at, &truth)) {
            return false;
        }
        *value = truth ? Boolean::False : Boolean::True;
        return true;
    }
    // "!" (kTokNot) or "-" (kTokMinus) applied to an operand's value; none when it does not apply.
    RefPtr<Object> Prefixed(int32_t prefix, RefPtr<Object> value, Span at) {
        if (prefix == kTokNot) {
            return Negate(&value, "Operator '!' must be given a boolean", at) ? value : nullptr;
        }
        // The result is a new object for the same reason: the operand may be a literal kept in the
        // compiled tree.
        const Int32* number = Int32::Cast(value.Get());
        if (number == nullptr) {
            Fail("Operator '-' must be given a number", at);
            return nullptr;
        }
        // Two's complement: the most negative number stays as it is.
        const uint32_t negated = 0u - static_cast<uint32_t>(number->get_Value());
        // The subtraction is done unsigned to avoid signed overflow: for 5 it gives 4294967291,
        // which read as signed is -5.
        return new Int32(static_cast<int32_t>(negated));
    }

    // "Class" is answered here and therefore hides a schema function of the same name; any other
    // name goes to the schema helper. A null result is a failure, whereas an error that comes
    // along with a result is no more than a reason.
    RefPtr<Object> Call(const String* name, ArrayList* arguments, Span at) {
        if (String::Compare(name, "Class", true) == 0) {
            if (arguments != nullptr && arguments->get_Count() > 0) {
                Fail(ErrorInvalidNumberOfParameters(name, 0u), at);
                return nullptr;
            }
            // Check mode answers a text with or without a node, so that comparing Class() with a
            // string literal passes the test for equal types.
            if (m_check) {
                return String::Empty;
            }
            // A node without a class yields an empty text, not an error; only a missing node makes
            // the function undefined.
            if (m_node != nullptr) {
                NodeClass* nodeClass = m_node->GetConditionClass();
                return nodeClass != nullptr ? nodeClass->ToString() : RefPtr<String>(String::Empty);
            }
            Fail("Class() undefined without a node", at);
            return nullptr;
        }
        RefPtr<Error> cell;
        RefPtr<Object> result;
        // Without a helper the result stays null, and the function is reported as unknown below.
        if (m_helper != nullptr) {
            Object* node = m_node != nullptr ? m_node->Self() : nullptr;
            result = m_helper->CallFunction(name, m_document, m_class, node, arguments, m_check,
                                            &cell);
        }
        // The helper may fail without saying why. An absent error or the NoMessage marker is then
        // turned into one that names the function, so the run never fails silently.
        if (result == nullptr) {
            if (cell == nullptr || cell.Get() == Error::NoMessage) {
                cell = ErrorCustom(String::Format("Unknown function \"{0}\"", name));
            }
            Fail(cell, at);
        } else if (cell != nullptr && cell.Get() != Error::NoMessage && m_reason == nullptr &&
                   result.Get() == Boolean::False) {
            // A function that answers false may say why; the first such reason is kept.
            m_reason = cell;
        }
        return result;
    }

    // Stands in for a property's value in check mode, so that type errors show up without an
    // object. Other kinds of property give null, which the comparison and the bare term accept as
    // unknown.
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

    // `slot` (compiled conditions only) keeps where the name was found, so that the next run on
    // an object of the same class needs no look-up by name; the answers are those without it.
    Operand Variable(const String* name, Span at, VariableSlot* slot = nullptr) {
        // With a class, the name must be in its table before any object is asked, so a misspelt
        // name fails alike in check mode and in a real run. Without a class only the node can
        // answer.
        Operand operand;
        int index = -1;
        if (m_class != nullptr) {
            index = PropertyIndex(name, slot);
            operand.definition = index >= 0 ? m_class->GetProperty(index) : nullptr;
            if (operand.definition == nullptr) {
                Fail(ErrorCustom(String::Format("Variable \"{0}\" not found", name)), at);
                return operand;
            }
            if (m_check) {
                operand.value = Sample(operand.definition);
                return operand;
            }
        }
        if (!m_check && m_node != nullptr) {
            NodeClassProperty* definition = nullptr;
            // The interpreter passes no slot and so always asks by name; the position is handed
            // over only for compiled conditions.
            if (!NodeVariable(name, slot != nullptr ? index : -1, &operand.value, &definition)) {
                Fail(ErrorCustom(String::Format("Variable {0} not found", name)), at);
                return operand;
            }
            // The definition the node reports replaces the one from the class table, even if it is
            // null.
            operand.definition = definition;
        } else if (m_class == nullptr) {
            // Reached with neither class nor usable node: a condition checked or evaluated on its
            // own cannot contain variables.
            Fail(ErrorCustom(String::Format("Variable {0} not found", name)), at);
            return operand;
        }
        // A database null is the object DBNull::Value and passes. What fails here is the absence
        // of any value object.
        if (operand.value == nullptr && !(m_check && operand.definition != nullptr)) {
            Fail("null value", at);
        }
        return operand;
    }

    // The position of the class's property of that name (FindProperty's entry), -1 for none. A
    // slot of this class answers when the key at its position is the name (keys are unique
    // without regard to case, so that entry is the one a look-up finds).
    int PropertyIndex(const String* name, VariableSlot* slot) {
        // Tries the remembered position before the search by name, and proves it each time,
        // because the table may have changed since the slot was filled.
        const IndexableHashtable* table = m_class->get_PropertyTable();
        if (table == nullptr || name == nullptr) {
            return -1;
        }
        if (slot != nullptr && slot->nodeClass == m_class && slot->index >= 0) {
            // The same key object at that position was compared with the name before.
            const Object* at = table->GetKeyByIndex(slot->index);
            // The slot holds a count on the key, so its address cannot be reused by another
            // object; equal pointers thus prove the same name without comparing characters.
            if (at != nullptr && at == slot->key.Get()) {
                return slot->index;
            }
            // Another key object sits at the position, perhaps with the same name. If the text
            // agrees, the slot takes over the new key and the next run is back to comparing
            // pointers.
            const String* key = String::Cast(const_cast<Object*>(at));
            if (key != nullptr && String::Compare(key, name, true) == 0) {
                slot->key = const_cast<Object*>(at);
                return slot->index;
            }
        }
        // A name that is not found is remembered as -1, which the test above rejects, so it is
        // searched for again on the next run.
        const int index = table->IndexOfKey(name);
        if (slot != nullptr) {
            slot->nodeClass = m_class;
            slot->index = index;
            slot->key = index >= 0 ? table->GetKeyByIndex(index) : nullptr;
        }
        return index;
    }

    // The object's variable: a document object of the condition's class reads the property at
    // the position found, as its own look-up by name would; anything else answers by name.
    bool NodeVariable(const String* name, int index, RefPtr<Object>* value, NodeClassProperty** definition) {
        Object* self = m_node->Self();
        // The exact type is required: a class derived from Node may answer variables in its own
        // way and must be asked by name.
        if (index >= 0 && self != nullptr && typeid(*self) == typeid(Node)) {
            const Node* node = static_cast<const Node*>(self);
            // The position is valid only for objects of the class it was found in, and only if
            // this object has that many properties.
            if (node->get_NodeClass() == m_class && index < node->get_PropertyCount()) {
                *definition = m_class->GetProperty(index);
                *value = node->GetPropertyValueAtIndex(index, kSelectedInstance, 0);
                // Success means the property was found; its value may still be null, which the
                // caller reports as an error.
                return true;
            }
        }
        return m_node->GetConditionVariable(name, value, definition);
    }

    // ---- Comparison ----

    // Brings the operand to the definition's value type; false with the error recorded.
    bool Convert(const NodeClassProperty* definition, RefPtr<Object>* value, Span at) {
        // These pass unchanged. Null and the database null are left for the comparison to judge,
        // and a reference definition takes the value in whatever form it comes.
        if (*value == nullptr || value->Get() == DBNull::Value ||
            definition->IsReferenceDefinition() || definition->HoldsValueType(value->Get())) {
            return true;
        }
        RefPtr<String> wanted = definition->GetValueTypeName();
        // A text is read by the property's own parser, so a quoted literal can be compared with a
        // property of another type; if it does not parse, the parser's error becomes the
        // condition's.
        if (const String* text = String::Cast(value->Get())) {
            RefPtr<Object> parsed;
            RefPtr<Error> error;
            if (!definition->ParseValue(text, m_document, nullptr, &parsed, 0, &error)) {
                Fail(error, at);
                return false;
            }
            *value = parsed;
            return true;
        }
        // Nothing but texts is converted. A number that the definition does not hold as its own
        // type ends here.
        Fail(ErrorCustom(String::Format(
                 "Expected a value of the type {0}, but \"{1}\" is of the type {2}",
                 ShortName(wanted->get_Text()), (*value)->ToString(), ShortTypeName(*value))),
             at);
        return false;
    }

    // Types are compared by the address of their type objects, so a derived type does not count as
    // the same. Two nulls do.
    static bool SameType(const Object* a, const Object* b) {
        if (a == nullptr || b == nullptr) {
            return a == b;
        }
        return &a->GetType() == &b->GetType();
    }

    // The comparison result of two operands, or false with the error recorded.
    bool CompareOne(const Operand& left, const Object* rightValue,
                    const NodeClassProperty* rightDefinition, int32_t op, Span at, int32_t* result) {
        // The left property sets the type, the right one only if the left side has none. That way
        // "5 < size" and "size > 5" are both compared as the type of size.
        const NodeClassProperty* definition =
            left.definition != nullptr ? left.definition : rightDefinition;
        if (definition != nullptr) {
            RefPtr<Object> a = left.value;
            RefPtr<Object> b = const_cast<Object*>(rightValue);
            if (!Convert(definition, &a, at) || !Convert(definition, &b, at)) {
                return false;
            }
            const bool equality = (op & 0x100) != 0;
            // Only integer properties have an order; for any other property just ==, != and IN are
            // allowed.
            if (!equality && NodeClassPropertyInteger::Cast(const_cast<NodeClassProperty*>(definition)) == nullptr) {
                Fail("Operands must be of the same type", at);
                return false;
            }
            // A property without a sample leaves nothing to compare in check mode. Calling it
            // unequal avoids handing null to the definition, and a check does not care about the
            // answer.
            if (m_check && (a == nullptr || b == nullptr)) {
                *result = 1;
                return true;
            }
            *result = definition->CompareValues(a, b);
            return true;
        }
        // Without a property nothing is converted: 1 == '1' is a type error, not false. The result
        // is just 0 or 1, which is enough for equality.
        if ((op & 0x100) != 0) {
            if (!SameType(left.value, rightValue)) {
                Fail("Operands must be of the same type", at);
                return false;
            }
            *result = Object::Equals(left.value, rightValue) ? 0 : 1;
            return true;
        }
        const Int32* a = Int32::Cast(left.value);
        const Int32* b = Int32::Cast(const_cast<Object*>(rightValue));
        if (a == nullptr || b == nullptr) {
            Fail("Operands must be numeric", at);
            // Compared instead of subtracted, since a difference could overflow: 3 and 5 give -1,
            // two equal numbers 0.
            return false;
        }
        *result = a->get_Value() < b->get_Value() ? -1 : (a->get_Value() > b->get_Value() ? 1 : 0);
        return true;
    }

    // `at` is the right operand, where every comparison error points.
    bool Compare(const Operand& left, const Operand& right, int32_t op, Span at) {
        // Two properties must be of the same kind of definition, even for an equality test;
        // neither side is converted to the other's type.
        if (left.definition != nullptr && right.definition != nullptr &&
            &left.definition->GetType() != &right.definition->GetType()) {
            Fail(ErrorCustom(String::Format(
                     "Type missmatch, a {0} cannot be compared with a {1}",
                     ShortTypeName(left.definition), ShortTypeName(right.definition))),
                 at);
            return false;
        }
        // Each element is compared for equality under the left side's definition until one
        // matches: 2 IN {1, 2} gives 1, then 0, and is true. An empty list gives false. An element
        // of the wrong type before the match fails the whole condition, one after it is not looked
        // at.
        if (op == kTokIn) {
            const ArrayList* list = ArrayList::Cast(right.value);
            if (list == nullptr) {
                Fail("Expected a list of values after \"IN\"", at);
                return false;
            }
            for (int i = 0; i < list->get_Count(); ++i) {
                int32_t c = 1;
                if (!CompareOne(left, list->get_Item(i), nullptr, kTokEqual, at, &c)) {
                    return false;
                }
                if (c == 0) {
                    return true;
                }
            }
            return false;
        }
        int32_t c = 0;
        if (!CompareOne(left, right.value, right.definition, op, at, &c)) {
            // False here means an error, not the outcome of the comparison; callers tell the two
            // apart through Failed.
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
    // Null when the condition is evaluated or checked without a class; variables are then left to
    // the node.
    NodeClass* m_class;
    NodeSet* m_document;
    IConditionHelper* m_node;
    // In check mode both sides of every AND and OR are evaluated, with samples in place of values,
    // so that an error behind a false or true link is found too.
    bool m_check;

private:
    RefPtr<Error> m_error;
    // Set by the first function that answers false with a reason, and handed out only if the whole
    // condition is false.
    RefPtr<Error> m_reason;
    int m_errorStart = 0;
    int m_errorLength = 1;
};

// The text interpreter: parses and evaluates in one pass. Check mode runs here, and so does a
// text that does not compile, so that its error is reported where the run meets it.
class Run : public Evaluation {
public:
    // The scanner can be built from m_bytes and m_length because the base class is constructed
    // before the members.
    Run(const String* text, SchemaHelper* helper, NodeClass* nodeClass, NodeSet* document,
        IConditionHelper* node, bool checkOnly)
        : Evaluation(text, helper, nodeClass, document, node, checkOnly), m_scan(m_bytes, m_length) {}

    bool Evaluate(RefPtr<Error>* error, RefPtr<Error>* reason) {
        Next();
        bool result = false;
        if (m_scan.code == kTokEnd) {
            Fail(ErrorCustom(Lit("Empty condition is not allowed")), 0, 1);
        } else {
            // The chain stops at the first token it cannot use. Without the test below, trailing
            // text such as the "b" in "a b" would be ignored.
            result = OrChain(false);
            if (m_scan.code != kTokEnd) {
                FailHere("Expected end of condition");
            }
        }
        return Answer(result, error, reason);
    }

private:
    // Records a lexical error the moment it is read, so that Failed stops the loops of the grammar
    // and no later message takes its place.
    void Next() {
        m_scan.Next();
        if (m_scan.code == kTokError && !Failed()) {
            FailHere(m_scan.problem);
        }
    }

    // At the current token: lexical and structure errors.
    void FailHere(const char* message) { Fail(message, m_scan.Here()); }
    // At the token before: operator, type and variable errors.
    Span Before() const { return m_scan.Before(); }

    // The level after the hundredth fails. A failing Enter has no matching Leave, which does no
    // harm as the run is over by then.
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
        // AND binds tighter because each link of an OR is a whole AND chain: "a OR b AND c" reads
        // as "a OR (b AND c)".
        bool result = AndChain(skip);
        while (m_scan.code == kTokOr && !Failed()) {
            // Once a link is true the rest is parsed but not evaluated: in "true OR f()" the
            // function is never called, yet a syntax error in its arguments is still reported.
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
        // The mirror image of the OR rule: the first false link turns skipping on for the rest of
        // the chain.
        bool skipping = skip || (!result && !m_check);
        while (m_scan.code == kTokAnd && !Failed()) {
            Next();
            // Called even while skipping, because the scanner has to move past the link; the value
            // is then dropped.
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

    // The caller has consumed the opening parenthesis; this reads up to and including the closing
    // one.
    bool Body(bool skip) {
        if (!Enter()) {
            return false;
        }
        const bool value = OrChain(skip);
        Leave();
        if (m_scan.code != kTokClose) {
            FailHere("Expected ')'");
            return false;
        }
        Next();
        return value;
    }

    // Negation has two reaches. "!(a == b)" turns the whole group around, whereas "!a == b"
    // negates a and then compares. A group is a complete term and cannot be a side of a
    // comparison, so "(a) == b" stops with "Expected end of condition".
    bool Unary(bool skip) {
        if (Failed()) {
            return false;
        }
        bool negate = false;
        if (m_scan.code == kTokNot) {
            Next();
            if (m_scan.code == kTokOpen) {
                Next();
                // While skipping, or after a failure, this gives true out of a meaningless false;
                // the callers ignore it in both cases.
                return !Body(skip);
            }
            negate = true;
        } else if (m_scan.code == kTokOpen) {
            Next();
            return Body(skip);
        }
        Operand left = Primary(skip);
        if (Failed()) {
            return false;
        }
        // Has to come before the operator is consumed: Before still names the last token of the
        // left operand here.
        if (negate && !skip && !Negate(&left.value, "'!' must be given a boolean value", Before())) {
            return false;
        }
        if ((m_scan.code & 0x1000) != 0) {
            const int32_t op = m_scan.code;
            Next();
            Operand right = Primary(skip);
            if (Failed()) {
                return false;
            }
            // Comparisons do not chain: "a < b < c" is refused instead of comparing a truth value
            // with c.
            if ((m_scan.code & 0x1000) != 0) {
                FailHere("Expected end of condition");
                return false;
            }
            return skip ? false : Compare(left, right, op, Before());
        }
        if (skip) {
            return false;
        }
        // A property of unknown sample type may turn out to be a boolean, so a check lets it stand
        // as a condition without an error.
        if (m_check && left.value == nullptr && left.definition != nullptr) {
            return false;
        }
        bool truth = false;
        return Truth(left.value, "Expected boolean value", Before(), &truth) && truth;
    }

    // The values of "{a, b}" or "f(a, b)" from the opening token to the closing one (both
    // consumed); none items are left out.
    RefPtr<ArrayList> ValueList(bool skip, int32_t closing) {
        // Shared by brace lists and function arguments. The current token must be the opening one;
        // on success the scanner stands behind the closing one.
        if (!Enter()) {
            return nullptr;
        }
        Next();
        RefPtr<ArrayList> list = new ArrayList();
        if (m_scan.code != closing) {
            // After a comma another element is required, so "{1,}" fails while the empty list "{}"
            // is accepted.
            while (!Failed()) {
                Operand element = Primary(skip);
                if (list != nullptr && element.value != nullptr) {
                    list->Add(element.value);
                }
                if (m_scan.code == kTokComma) {
                    Next();
                    continue;
                }
                if (m_scan.code != closing) {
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

    // Reads one operand and leaves the scanner on the token after it, which the places taken from
    // Before rely on. While skipping, literals are still read, and a number out of range is still
    // an error, but no function or variable is touched.
    Operand Primary(bool skip) {
        Operand operand;
        if (Failed()) {
            return operand;
        }
        switch (m_scan.code) {
            case kTokOpenBrace: {
                RefPtr<ArrayList> list = ValueList(skip, kTokCloseBrace);
                if (!Failed()) {
                    operand.value = list.Get();
                }
                return operand;
            }
            case kTokNot:
            case kTokMinus: {
                const int32_t prefix = m_scan.code;
                // Prefixes can be stacked, as in "--5", and each one recurses; counting them as
                // nesting keeps a long row of them within the limit.
                if (!Enter()) {
                    return operand;
                }
                Next();
                Operand inner = Primary(skip);
                Leave();
                if (!Failed() && !skip) {
                    operand.value = Prefixed(prefix, inner.value, Before());
                }
                return operand;
            }
            case kTokString: {
                // Cuts the quotes off: a token from 4 to 8 holds the two characters starting at 5.
                // It must be done before Next moves the scanner.
                operand.value = String::New(m_bytes, m_scan.start + 1, m_scan.cursor - m_scan.start - 2);
                Next();
                return operand;
            }
            case kTokNumber: {
                int32_t number = 0;
                // The token carries no sign, so the digits have to fit an Int32 on their own
                // before a "-" is applied.
                if (!Int32::TryParse(m_scan.TokenText(), &number)) {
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
        RefPtr<String> name = m_scan.TokenText();
        // Saved before reading on, because a call is reported at its name and its arguments will
        // have moved the scanner far past it.
        const Span at = m_scan.Here();
        Next();
        // The next token decides: a name followed by a parenthesis is always a function, even if
        // it reads "true" or "null".
        if (m_scan.code == kTokOpen) {
            RefPtr<ArrayList> arguments = ValueList(skip, kTokClose);
            if (Failed()) {
                return operand;
            }
            if (!skip) {
                operand.value = Call(name, arguments, at);
            }
            return operand;
        }
        if (skip) {
            return operand;
        }
        bool flag = false;
        // The literal words come before the look-up, so a property of such a name cannot be read
        // as a variable.
        if (Boolean::TryParse(name, &flag)) {
            operand.value = flag ? Boolean::True : Boolean::False;
            return operand;
        }
        if (String::Compare(name, "NULL", true) == 0) {
            operand.value = DBNull::Value;
            return operand;
        }
        return Variable(name, Before());
    }

    Scanner m_scan;
    int m_depth = 0;
};

}  // namespace

// ---- The compiled form ----

// A condition as the grammar reads it, made once from the text: a tree of steps kept in one
// array, with the literals made and the places every error of an evaluation points at. Only a
// text the grammar reads without an error compiles (values play no part in reading it), so the
// steps take the same branches, call the same functions in the same order and fail at the same
// places as the interpreter; a text that does not compile is left to the interpreter.
class ConditionProgram {
public:
    enum class Kind : uint8_t {
        Or,        // operands: the chains, first true wins
        And,       // operands: the terms, first false wins
        NotBody,   // "!(...)": operand 0
        Term,      // [!] left [op right]
        List,      // "{...}": operands are the elements
        Prefixed,  // "!" or "-" (op) before an operand
        Literal,   // value made when compiled
        Call,      // name(operands)
        Variable,  // name
    };

    // Which fields count depends on the kind. The places are offsets into the condition text,
    // which the step itself does not hold.
    struct Step {
        Kind kind = Kind::Literal;
        bool negate = false;    // Term: "!" before the left operand
        int32_t op = 0;         // Term: the comparison, 0 for none; Prefixed: "!" or "-"
        int first = 0;          // first operand in `operands`
        int count = 0;          // operands
        Span at;                // Term: the left operand; Prefixed: its own; Call, Variable: the name
        Span right;             // Term: the right operand
        RefPtr<Object> value;   // Literal
        RefPtr<String> name;    // Call, Variable
        // Mutable because a const evaluation refreshes it; it speeds up the look-up and has no
        // influence on the answer.
        mutable VariableSlot slot;  // Variable: where it was found last
    };

    // Null when the text does not read without an error.
    static std::unique_ptr<ConditionProgram> Compile(const String* text);

    // The text must be the one the program was compiled from: error places are offsets into it,
    // and the program keeps no copy.
    bool Evaluate(const String* text, SchemaHelper* helper, NodeClass* nodeClass, NodeSet* document,
                  IConditionHelper* node, RefPtr<Error>* error, RefPtr<Error>* reason) const;

    const Step& StepAt(int index) const { return steps[static_cast<size_t>(index)]; }
    int OperandOf(const Step& step, int i) const { return operands[static_cast<size_t>(step.first + i)]; }

    // A step is added after its operands, so the root comes last. "a == 1 OR b" gives a, 1, a term
    // of (0, 1), b, a term of (3) and an Or of (2, 4), with `operands` holding 0, 1, 3, 2, 4 and
    // root 5.
    std::vector<Step> steps;
    std::vector<int> operands;
    int root = -1;
};

namespace {

using Kind = ConditionProgram::Kind;
using Step = ConditionProgram::Step;

// The grammar of the interpreter, reading instead of evaluating. Any error gives up.
class ConditionCompiler {
public:
    // The text must not be null. The program is filled while reading and is left half built on an
    // error, so the caller has to drop it then.
    ConditionCompiler(const String* text, ConditionProgram* program)
        : m_scan(text->get_Text(), text->get_Length()), m_program(program) {}

    bool Compile() {
        Next();
        // An empty text does not compile, which leaves its error message to the interpreter.
        if (m_scan.code == kTokEnd) {
            return false;
        }
        m_program->root = OrChain();
        return !m_failed && m_scan.code == kTokEnd;
    }

private:
    void Next() {
        m_scan.Next();
        m_failed = m_failed || m_scan.code == kTokError;
    }
    // The -1 stands where a step index is expected and may even be stored as an operand. It is
    // never followed, because a failed compilation gives no program.
    int Fail() {
        m_failed = true;
        return -1;
    }
    // Fail always answers -1, so the second half is false and is there to record the failure.
    bool Enter() { return ++m_depth <= kMaxNesting || Fail() != -1; }
    void Leave() { --m_depth; }

    // The operands must arrive as a finished list. Nested steps append their own entries while
    // they are being read, and adding one at a time would break up the unbroken range that `first`
    // and `count` describe.
    int Add(Step step, const std::vector<int>& operands = {}) {
        step.first = static_cast<int>(m_program->operands.size());
        step.count = static_cast<int>(operands.size());
        m_program->operands.insert(m_program->operands.end(), operands.begin(), operands.end());
        m_program->steps.push_back(std::move(step));
        return static_cast<int>(m_program->steps.size()) - 1;
    }
    int Add(Kind kind, const std::vector<int>& operands) {
        Step step;
        step.kind = kind;
        return Add(std::move(step), operands);
    }

    // A chain of `inner` joined by `joint`; one link stays as it is.
    template <class Inner>
    int Chain(int32_t joint, Kind kind, Inner inner) {
        // All links of one chain go into a single step: "a AND b AND c" becomes one And with three
        // operands, not two nested ones.
        std::vector<int> links{inner()};
        while (m_scan.code == joint && !m_failed) {
            Next();
            links.push_back(inner());
        }
        return links.size() == 1 ? links.front() : Add(kind, links);
    }
    int OrChain() {
        return Chain(kTokOr, Kind::Or, [this] { return AndChain(); });
    }
    int AndChain() {
        return Chain(kTokAnd, Kind::And, [this] { return Unary(); });
    }

    // Parentheses add no step; the grouping survives in the shape of the tree, since the group's
    // index is returned as the term.
    int Body() {
        if (!Enter()) {
            return -1;
        }
        const int inner = OrChain();
        Leave();
        if (m_scan.code != kTokClose) {
            return Fail();
        }
        Next();
        return inner;
    }

    int Unary() {
        if (m_failed) {
            return -1;
        }
        Step term;
        term.kind = Kind::Term;
        if (m_scan.code == kTokNot) {
            Next();
            if (m_scan.code == kTokOpen) {
                Next();
                return Add(Kind::NotBody, {Body()});
            }
            term.negate = true;
        } else if (m_scan.code == kTokOpen) {
            Next();
            return Body();
        }
        std::vector<int> operands{Primary()};
        // Taken before the operator is read, so it names the same token the interpreter would
        // point at.
        term.at = m_scan.Before();
        if (m_failed) {
            return -1;
        }
        if ((m_scan.code & 0x1000) != 0) {
            term.op = m_scan.code;
            Next();
            operands.push_back(Primary());
            // Likewise the last token of the right operand, where comparison errors are shown.
            term.right = m_scan.Before();
            if (m_failed || (m_scan.code & 0x1000) != 0) {
                return Fail();
            }
        }
        return Add(std::move(term), operands);
    }

    std::vector<int> ValueList(int32_t closing) {
        std::vector<int> elements;
        if (!Enter()) {
            return elements;
        }
        Next();
        if (m_scan.code != closing) {
            while (!m_failed) {
                elements.push_back(Primary());
                if (m_scan.code == kTokComma) {
                    Next();
                    continue;
                }
                if (m_scan.code != closing) {
                    Fail();
                }
                break;
            }
        }
        Leave();
        Next();
        return elements;
    }

    int Prefixed() {
        Step step;
        step.kind = Kind::Prefixed;
        step.op = m_scan.code;
        if (!Enter()) {
            return -1;
        }
        Next();
        const int inner = Primary();
        Leave();
        // After the operand, not at the prefix sign: the error is shown at the end of the operand,
        // as in the interpreter.
        step.at = m_scan.Before();
        return Add(std::move(step), {inner});
    }

    // The object is made once and shared by all later evaluations, so nothing that evaluates may
    // change a value in place.
    int Literal(RefPtr<Object> value) {
        Step step;
        step.kind = Kind::Literal;
        step.value = std::move(value);
        return Add(std::move(step));
    }

    int Primary() {
        if (m_failed) {
            return -1;
        }
        switch (m_scan.code) {
            case kTokOpenBrace:
                return Add(Kind::List, ValueList(kTokCloseBrace));
            case kTokNot:
            case kTokMinus:
                return Prefixed();
            case kTokString: {
                // Must come before Next, which overwrites the start and cursor the text is cut
                // from.
                const int literal = Literal(String::New(m_scan.bytes, m_scan.start + 1,
                                                        m_scan.cursor - m_scan.start - 2));
                Next();
                return literal;
            }
            case kTokNumber: {
                int32_t number = 0;
                if (!Int32::TryParse(m_scan.TokenText(), &number)) {
                    return Fail();
                }
                Next();
                return Literal(new Int32(number));
            }
            case kTokIdentifier:
                return Identifier();
            default:
                return Fail();
        }
    }

    int Identifier() {
        Step step;
        step.name = m_scan.TokenText();
        step.at = m_scan.Here();
        Next();
        // The same order of tests as in the interpreter: call, boolean word, NULL, variable.
        // Another order here would give such names a different meaning once compiled.
        if (m_scan.code == kTokOpen) {
            step.kind = Kind::Call;
            return Add(std::move(step), ValueList(kTokClose));
        }
        bool flag = false;
        if (Boolean::TryParse(step.name, &flag)) {
            return Literal(flag ? Boolean::True : Boolean::False);
        }
        if (String::Compare(step.name, "NULL", true) == 0) {
            return Literal(DBNull::Value);
        }
        step.kind = Kind::Variable;
        step.at = m_scan.Before();
        return Add(std::move(step));
    }

    Scanner m_scan;
    ConditionProgram* m_program;
    bool m_failed = false;
    int m_depth = 0;
};

}  // namespace

std::unique_ptr<ConditionProgram> ConditionProgram::Compile(const String* text) {
    if (text == nullptr) {
        return nullptr;
    }
    auto program = std::make_unique<ConditionProgram>();
    ConditionCompiler compiler(text, program.get());
    // The reason for the failure is not kept; the interpreter finds it again when the condition is
    // run.
    if (!compiler.Compile()) {
        return nullptr;
    }
    return program;
}

namespace {

// One evaluation of a compiled condition (never check mode).
class Execution : public Evaluation {
public:
    // Keeps a reference, so the program must outlive the run. The error state lives in this object
    // and not in the program, so each run starts clear.
    Execution(const ConditionProgram& program, const String* text, SchemaHelper* helper,
              NodeClass* nodeClass, NodeSet* document, IConditionHelper* node)
        : Evaluation(text, helper, nodeClass, document, node, false), m_program(program) {}

    bool Evaluate(int root, RefPtr<Error>* error, RefPtr<Error>* reason) {
        return Answer(Condition(root), error, reason);
    }

private:
    // A chain, a "!(...)" or a term; false once the run failed.
    bool Condition(int index) {
        const Step& step = m_program.StepAt(index);
        switch (step.kind) {
            case Kind::Or:
            case Kind::And: {
                // Or stops at the first true link, And at the first false one.
                const bool stopAt = step.kind == Kind::Or;
                // For an Or of false and true, the second link equals stopAt and ends the loop
                // with true; if no link does, the answer is the opposite. Links after the deciding
                // one are not evaluated, which matches what the interpreter skips.
                for (int i = 0; i < step.count; ++i) {
                    const bool value = Condition(m_program.OperandOf(step, i));
                    // Tested before the value, because a failed "!(...)" comes back as true and
                    // would otherwise count as a link that holds.
                    if (Failed()) {
                        return false;
                    }
                    if (value == stopAt) {
                        return stopAt;
                    }
                }
                return !stopAt;
            }
            case Kind::NotBody:
                return !Condition(m_program.OperandOf(step, 0));
            case Kind::Term:
                return Term(step);
            // Not reached by a compiled tree: the chains produce nothing but the four kinds above.
            default:
                return false;
        }
    }

    bool Term(const Step& step) {
        Operand left = Value(m_program.OperandOf(step, 0));
        if (Failed()) {
            return false;
        }
        // The negation comes before the right operand is evaluated, so if both sides are wrong the
        // left one is reported, as in the interpreter.
        if (step.negate && !Negate(&left.value, "'!' must be given a boolean value", step.at)) {
            return false;
        }
        if (step.op != 0) {
            Operand right = Value(m_program.OperandOf(step, 1));
            return !Failed() && Compare(left, right, step.op, step.right);
        }
        bool truth = false;
        return Truth(left.value, "Expected boolean value", step.at, &truth) && truth;
    }

    // The values of a list or of a call's arguments; none once the run failed.
    RefPtr<ArrayList> Values(const Step& step) {
        RefPtr<ArrayList> list = new ArrayList();
        for (int i = 0; i < step.count; ++i) {
            Operand element = Value(m_program.OperandOf(step, i));
            // Stops at the first failing element, so the functions behind it are not called.
            if (Failed()) {
                return nullptr;
            }
            if (element.value != nullptr) {
                list->Add(element.value);
            }
        }
        return list;
    }

    Operand Value(int index) {
        const Step& step = m_program.StepAt(index);
        Operand operand;
        switch (step.kind) {
            case Kind::Literal:
                // Hands out the kept object itself, not a copy.
                operand.value = step.value;
                break;
            case Kind::Variable:
                return Variable(step.name, step.at, &step.slot);
            case Kind::List:
                operand.value = Values(step).Get();
                break;
            case Kind::Call: {
                RefPtr<ArrayList> arguments = Values(step);
                // A function is not called with an incomplete list when one of its arguments
                // failed.
                if (!Failed()) {
                    operand.value = Call(step.name, arguments, step.at);
                }
                break;
            }
            case Kind::Prefixed: {
                Operand inner = Value(m_program.OperandOf(step, 0));
                if (!Failed()) {
                    operand.value = Prefixed(step.op, inner.value, step.at);
                }
                break;
            }
            default:
                break;
        }
        return operand;
    }

    const ConditionProgram& m_program;
};

}  // namespace

bool ConditionProgram::Evaluate(const String* text, SchemaHelper* helper, NodeClass* nodeClass,
                                NodeSet* document, IConditionHelper* node, RefPtr<Error>* error,
                                RefPtr<Error>* reason) const {
    Execution execution(*this, text, helper, nodeClass, document, node);
    return execution.Evaluate(root, error, reason);
}

namespace {

// Null for a missing class or schema; every function but Class() is then unknown.
SchemaHelper* HelperOf(const NodeClass* nodeClass) {
    const Schema* schema = nodeClass != nullptr ? nodeClass->get_Schema() : nullptr;
    return schema != nullptr ? schema->get_Helper() : nullptr;
}

}  // namespace

ConditionParser::ConditionParser(const String* text) : m_text(const_cast<String*>(text)) {}

// Defined here because destroying m_program needs the complete ConditionProgram, which exists only
// in this source.
ConditionParser::~ConditionParser() = default;

// Always interprets the text it is given, without looking at the compiled form. The leading "::"
// picks the interpreter class, which this method's own name would hide.
bool ConditionParser::Run(const String* text, SchemaHelper* helper, NodeClass* nodeClass,
                          NodeSet* document, IConditionHelper* node, bool checkOnly,
                          RefPtr<Error>* error, RefPtr<Error>* reason) {
    ::Run run(text, helper, nodeClass, document, node, checkOnly);
    return run.Evaluate(error, reason);
}

bool ConditionParser::IsCompiled() {
    // Set before compiling, so a text that does not compile is tried once and then goes straight
    // to the interpreter.
    if (!m_compileTried) {
        m_compileTried = true;
        m_program = ConditionProgram::Compile(m_text);
    }
    return m_program != nullptr;
}

// True is a promise, false just means it cannot be ruled out. For "a == 1" the name "b" gives true
// and "A" gives false, as case does not count.
bool ConditionParser::ReadsOnlyPropertiesOtherThan(const String* name) {
    if (!IsCompiled()) {
        return false;
    }
    for (const ConditionProgram::Step& step : m_program->steps) {
        // A function may read any property of the object it receives, so a single call is enough
        // to withhold the promise.
        if (step.kind == ConditionProgram::Kind::Call ||
            (step.kind == ConditionProgram::Kind::Variable && String::Compare(step.name, name, true) == 0)) {
            return false;
        }
    }
    return true;
}

bool ConditionParser::Answer(SchemaHelper* helper, NodeClass* nodeClass, NodeSet* document,
                             IConditionHelper* node) {
    // Cleared first, so that an error or reason from an earlier evaluation is not taken for this
    // one's.
    m_error = nullptr;
    m_reason = nullptr;
    if (IsCompiled()) {
        return m_program->Evaluate(m_text, helper, nodeClass, document, node, &m_error, &m_reason);
    }
    return Run(m_text, helper, nodeClass, document, node, false, &m_error, &m_reason);
}

// There is no object, so variables and Class() fail; what remains is literals and the helper's
// functions, which receive the document.
bool ConditionParser::Evaluate(NodeSet* document, SchemaHelper* helper) {
    return Answer(helper, nullptr, document, nullptr);
}

bool ConditionParser::Check(SchemaHelper* helper) {
    m_error = nullptr;
    const bool result = Run(m_text, helper, nullptr, nullptr, nullptr, true, &m_error);
    // A sample value may well make the condition false. The check fails only if there was an error
    // as well.
    return result || m_error == nullptr;
}

// Unlike Check, this knows a class, so variables are allowed and are tested against its
// properties.
bool ConditionParser::CheckForClass(NodeClass* nodeClass) {
    m_error = nullptr;
    const bool result = Run(m_text, HelperOf(nodeClass), nodeClass, nullptr, nullptr, true, &m_error);
    return result || m_error == nullptr;
}

bool ConditionParser::Filter(Object* node) {
    // Objects of a document are what filters see nearly always: no search of the class tree.
    IConditionHelper* helper = node != nullptr && typeid(*node) == typeid(Node)
                                   ? static_cast<Node*>(node)
                                   : dynamic_cast<IConditionHelper*>(node);
    // Null, or an object that cannot answer a condition, does not match and leaves no error.
    if (helper == nullptr) {
        m_error = nullptr;
        return false;
    }
    NodeClass* nodeClass = helper->GetConditionClass();
    return Answer(HelperOf(nodeClass), nodeClass, helper->GetConditionDocument(), helper);
}

ConditionParserAssert::ConditionParserAssert(const String* text, NodeClass* declaringClass)
    : ConditionParser(text), m_class(declaringClass) {}

// Looks for a text under the class name and the assert's zero-based position: the second assert of
// a class Order asks for "*S.Order.*A1.*D". Moving asserts within a class therefore changes which
// text belongs to which.
RefPtr<String> ConditionParserAssert::GetMessage() const {
    int position = -1;
    ArrayList* asserts = m_class != nullptr ? m_class->get_Asserts() : nullptr;
    for (int i = 0; asserts != nullptr && i < asserts->get_Count(); ++i) {
        // Found by identity, not by text, so two asserts with the same condition keep their own
        // messages.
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
    // Used when there is no class or no resource under that key, so the caller always gets a
    // message.
    return Lit("Condition false");
}
