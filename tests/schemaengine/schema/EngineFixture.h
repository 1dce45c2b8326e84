// Fixtures of the engine proper: the runtime fixture with the engine context started before
// and shut down after every test, and helpers that read property elements from XML snippets.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/Object.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/Schema.h"
#include "tests/schemaengine/runtime/RuntimeFixture.h"

class String;

// The engine as the host starts it, with default callbacks and an empty string provider.
class EngineTest : public RuntimeTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

namespace enginetest {

std::string Text(const String* s);
inline std::string Text(const RefPtr<String>& s) { return Text(s.Get()); }
RefPtr<String> S(const char* text);
// The error's full text as the engine renders it ("<none>" for none).
std::string Render(const Error* error);
inline std::string Render(const RefPtr<Error>& error) { return Render(error.Get()); }

// Parses the text with the definition and checks the value: "=" and the value's text when both
// pass, else the rendered error.
std::string ParseAndCheck(NodeClassProperty* definition, const std::string& text);

// The bytes of a resource container holding the entries in order.
std::string Container(const std::vector<std::pair<std::string, std::string>>& entries);
// Installs a new provider filled with the entries; false when it would not load.
bool InstallProvider(const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace enginetest

// A schema with one bare class ("Host") into which property elements are read.
class PropertyTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Reads one property element as the class reader does: "property" takes its "type" as a
    // type name or a named type; any other element name is the type name. The definition is
    // added to `owner` (the class "Host" by default) and finished. Null with `error` filled
    // when any step fails.
    RefPtr<NodeClassProperty> Read(const std::string& xml, RefPtr<Error>* error,
                                   NodeClass* owner = nullptr);
    // Reads a named type into the schema's context class ("definitions" when `exported`).
    RefPtr<NodeClassProperty> ReadNamedType(const std::string& xml, RefPtr<Error>* error,
                                            bool exported = true);
    // Read that must succeed.
    RefPtr<NodeClassProperty> MustRead(const std::string& xml);
    // The rendered error of a read that must fail.
    std::string ReadError(const std::string& xml);

    RefPtr<Schema> schema;
    RefPtr<NodeClass> host;
};
