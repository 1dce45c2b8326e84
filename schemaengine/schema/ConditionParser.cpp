#include "schemaengine/schema/ConditionParser.h"

#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/String.h"

ConditionParser::ConditionParser(const String* text) : m_text(const_cast<String*>(text)) {}

ConditionParser::~ConditionParser() = default;

// The condition language is not wired in yet: every condition is accepted as written.
bool ConditionParser::Check(SchemaHelper*) {
    m_error = nullptr;
    return true;
}

bool ConditionParser::CheckForClass(NodeClass*) {
    m_error = nullptr;
    return true;
}

ConditionParserAssert::ConditionParserAssert(const String* text, NodeClass* declaringClass)
    : ConditionParser(text), m_class(declaringClass) {}
