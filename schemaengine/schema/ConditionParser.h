// The condition language of the schemas: includeIf (does an item exist for this gateway),
// enabledIf (is a property in force for this object), asserts (what must hold for every object
// of a class) and reference conditions (which objects a reference may point to). Every check of
// a document evaluates them again and again, so a condition is compiled on its first evaluation
// and kept with it (the schema's definitions hold their conditions); each run has its own state,
// so a schema function called during a run cannot disturb it. The text interpreter (Run) stays
// the reference: check mode runs there, and so does a text that does not compile, which then
// reports its error where the interpreter meets it.
//
// Errors are Custom errors with the message; their inner error shows the condition with a
// caret line under the failing place.
#pragma once

#include <memory>

#include "schemaengine/runtime/Object.h"

class ArrayList;
class ConditionProgram;
class Error;
class NodeClass;
class NodeClassProperty;
class NodeSet;
class SchemaHelper;
class String;

// What a condition sees of an object: its class, its document and its property values. The
// node layer implements it.
class IConditionHelper : public Interface {
    ENGINE_INTERFACE(IConditionHelper)

public:
    virtual NodeClass* GetConditionClass() = 0;
    virtual NodeSet* GetConditionDocument() = 0;
    // The current value of the object's property of that name (none for no value), with its
    // definition; false when the object has no such property.
    virtual bool GetConditionVariable(const String* name, RefPtr<Object>* value,
                                      NodeClassProperty** definition) = 0;

protected:
    ~IConditionHelper() = default;
};

// Keeps the objects that pass (path look-ups take one).
class IConditionFilter : public Interface {
    ENGINE_INTERFACE(IConditionFilter)

public:
    // `node` answers the condition's variables through IConditionHelper.
    virtual bool Filter(Object* node) = 0;

protected:
    ~IConditionFilter() = default;
};

class ConditionParser : public Object, public IConditionFilter {
    ENGINE_OBJECT(ConditionParser)
    ENGINE_IMPLEMENTS_INTERFACES

public:
    explicit ConditionParser(const String* text);

    const String* get_Text() const noexcept { return m_text; }
    // The error of the last call; none after a success.
    Error* get_Error() const noexcept { return m_error; }
    // Why the last evaluation answered false without an error, when a schema function that
    // answered false gave its reason; none otherwise.
    Error* get_Reason() const noexcept { return m_reason; }

    // Each answers false on failure and keeps the reason (get_Error); a condition that is
    // simply false answers false with no error.
    // With no class and no object (include conditions of schema items and data sections).
    bool Evaluate(NodeSet* document, SchemaHelper* helper);
    // Check mode without a class: the condition parses and its functions accept their
    // arguments.
    bool Check(SchemaHelper* helper);
    // Check mode with the class's properties as variables (sample values of their types).
    bool CheckForClass(NodeClass* nodeClass);
    // For one object: its class, document and values, and the helper of its class's schema.
    bool Filter(Object* node) override;

    // Whether the text compiled (it does unless it has a syntax error); compiles it first.
    bool IsCompiled();
    // Whether an object's answer depends on nothing but its properties not named `name`: the
    // text compiles, calls no function and reads no variable of that name (letter case
    // ignored). A change of that property alone leaves such an answer as it was.
    bool ReadsOnlyPropertiesOtherThan(const String* name);

    // The text interpreter, one pass over the text; `error` receives the run's error, and
    // `reason`, when given, the reason of a false answer (see get_Reason).
    static bool Run(const String* text, SchemaHelper* helper, NodeClass* nodeClass,
                    NodeSet* document, IConditionHelper* node, bool checkOnly,
                    RefPtr<Error>* error, RefPtr<Error>* reason = nullptr);

protected:
    ~ConditionParser() override;

    RefPtr<String> m_text;
    RefPtr<Error> m_error;
    RefPtr<Error> m_reason;

private:
    // Evaluation (not check mode): compiled when the text compiles, else interpreted.
    bool Answer(SchemaHelper* helper, NodeClass* nodeClass, NodeSet* document, IConditionHelper* node);

    std::unique_ptr<ConditionProgram> m_program;
    bool m_compileTried = false;
};

// An "assert" of a class: a condition every object of the class must meet. An assert that a
// derived class inherits keeps its declaring class.
class ConditionParserAssert : public ConditionParser {
    ENGINE_OBJECT(ConditionParserAssert)

public:
    ConditionParserAssert(const String* text, NodeClass* declaringClass);

    NodeClass* get_Class() const noexcept { return m_class; }
    // The resource "*S.{class}.*A{position}.*D", else "Condition false".
    RefPtr<String> GetMessage() const;

protected:
    ~ConditionParserAssert() override = default;

private:
    NodeClass* m_class;  // not counted: the class holds its asserts
};
