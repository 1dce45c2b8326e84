// A condition of a schema item (includeIf, enabledIf, assert, reference condition). It keeps
// its text; the language itself is parsed each time the condition is used.
#pragma once

#include "schemaengine/runtime/Object.h"

class Error;
class NodeClass;
class NodeSet;
class SchemaHelper;
class String;

class ConditionParser : public Object {
    ENGINE_OBJECT(ConditionParser)

public:
    explicit ConditionParser(const String* text);

    const String* get_Text() const noexcept { return m_text; }
    // The error of the last call; none after a success.
    Error* get_Error() const noexcept { return m_error; }

    // Both answer false on failure and keep the reason (get_Error).
    // Check mode without a class: the condition parses and its functions accept their
    // arguments.
    bool Check(SchemaHelper* helper);
    // Check mode with the class's properties as variables.
    bool CheckForClass(NodeClass* nodeClass);

protected:
    ~ConditionParser() override;

    RefPtr<String> m_text;
    RefPtr<Error> m_error;
};

// An "assert" of a class: a condition every object of the class must meet. An assert that a
// derived class inherits keeps its declaring class.
class ConditionParserAssert : public ConditionParser {
    ENGINE_OBJECT(ConditionParserAssert)

public:
    ConditionParserAssert(const String* text, NodeClass* declaringClass);

    NodeClass* get_Class() const noexcept { return m_class; }

protected:
    ~ConditionParserAssert() override = default;

private:
    NodeClass* m_class;  // not counted: the class holds its asserts
};
