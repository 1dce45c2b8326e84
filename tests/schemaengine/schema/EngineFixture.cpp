/*
 * Starts and stops the engine around each test and gives the tests short ways to build strings,
 * render errors, install string resources and read property definitions from XML snippets.
 * PropertyTest adds an empty schema with one class, host, on top of the running engine, and
 * takedown goes in the opposite order. A snippet passes from the parser to a new definition, which
 * reads its attributes, joins its owning class and only then finishes loading. MustRead and
 * ReadError both go through Read and differ in the outcome they expect.
 */
#include "tests/schemaengine/schema/EngineFixture.h"

#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/ResParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/NodeClass.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "schemaengine/schema/Schema.h"

void EngineTest::SetUp() {
    RuntimeTest::SetUp();
    ASSERT_TRUE(NodeEngine::Initialize(nullptr, nullptr, nullptr));
}

void EngineTest::TearDown() {
    NodeEngine::Shutdown();
    NodeEngine::ClearGlobals();
    RuntimeTest::TearDown();
}

namespace enginetest {

std::string Text(const String* s) {
    return s == nullptr ? "<none>" : std::string(s->get_Text(), s->get_Length());
}

RefPtr<String> S(const char* text) { return String::New(text); }

std::string Render(const Error* error) {
    return error == nullptr ? "<none>" : Text(Error::Format(error));
}

// Parses the text, checks the value without any object and writes it back. The leading "=" marks
// success, so a value can't be mistaken for an error text; an integer 5 comes back as "=5".
std::string ParseAndCheck(NodeClassProperty* definition, const std::string& text) {
    RefPtr<Object> value;
    RefPtr<Error> error;
    if (!definition->ParseValueText(S(text.c_str()), &value, &error)) {
        return Render(error);
    }
    if (!definition->CheckValue(value, nullptr, nullptr, &error)) {
        return Render(error);
    }
    return "=" + Text(definition->ValueToString(value));
}

std::string Container(const std::vector<std::pair<std::string, std::string>>& entries) {
    // The length 9 is needed: seven letters, the byte 1 and a zero byte. Built from the literal
    // alone, the string would end before the zero.
    std::string bytes("RESFILE\x01\x00", 9);
    for (const auto& [name, data] : entries) {
        bytes += name;
        // The zero ends the name, so a name must not contain one; the data may, since its length
        // comes first.
        bytes.push_back('\0');
        const uint32_t length = static_cast<uint32_t>(data.size());
        // Writes the length as four bytes, highest first: 300 is 0x12C and gives 00 00 01 2C.
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<char>((length >> shift) & 0xff));
        }
        bytes += data;
    }
    return bytes;
}

bool InstallProvider(const std::vector<std::pair<std::string, std::string>>& entries) {
    RefPtr<IStringResourceProvider> provider = ResParser::Create();
    const std::string bytes = Container(entries);
    if (provider == nullptr || !provider->LoadMemory(bytes.data(), bytes.size())) {
        return false;
    }
    // Reached only after the container has loaded; on a failure the provider set before stays in
    // place.
    NodeEngine::SetStringResourceProvider(provider);
    return true;
}

}  // namespace enginetest

using namespace enginetest;

// The schema must exist before the class, whose constructor takes it as its owner.
void PropertyTest::SetUp() {
    EngineTest::SetUp();
    schema = new Schema();
    schema->set_Name(S("Test"));
    schema->set_Version(S("1.00.00"));
    host = new NodeClass(schema, S("Host"));
}

void PropertyTest::TearDown() {
    host = nullptr;
    schema = nullptr;
    EngineTest::TearDown();
}

namespace {

// Reads the element the parser stands on into a new definition owned by `owner`.
RefPtr<NodeClassProperty> ReadElement(NodeParser* parser, NodeClass* owner, RefPtr<Error>* error) {
    RefPtr<String> element = parser->get_ElementName();
    RefPtr<NodeClassProperty> definition;
    // Two spellings are accepted: a property element that names its type in an attribute, or an
    // element whose own name is the type.
    if (Text(element) == "property") {
        RefPtr<String> type = parser->GetAttributeByName(S("type"));
        if (type == nullptr) {
            *error = ErrorXmlAttrMissingInElem(S("type").Get(), element.Get());
            return nullptr;
        }
        definition = NodeClassProperty::CreateByTypeName(type, owner);
        // Built-in types are tried first, then the named ones. An element that is itself the type
        // name has no such second try.
        if (definition == nullptr) {
            definition = NodeClassProperty::CreateFromNamedType(type, owner);
        }
        if (definition == nullptr) {
            *error = ErrorCustom(String::Format("Invalid type \"{0}\"", type));
            return nullptr;
        }
    } else {
        definition = NodeClassProperty::CreateByTypeName(element, owner);
        if (definition == nullptr) {
            *error = ErrorCustom(String::Format("Invalid type \"{0}\"", element));
            return nullptr;
        }
    }
    if (!definition->ReadCommonAttributes(parser, error)) {
        return nullptr;
    }
    return definition;
}

}  // namespace

RefPtr<NodeClassProperty> PropertyTest::Read(const std::string& xml, RefPtr<Error>* error,
                                             NodeClass* owner) {
    if (owner == nullptr) {
        owner = host;
    }
    RefPtr<NodeParser> parser = NodeParser::FromText(S("snippet"), S(xml.c_str()));
    // Text that can't be parsed shows up here as an error on the parser, so this comes before the
    // element is asked for its name.
    if (Error* pending = parser->GetPendingError()) {
        *error = pending;
        return nullptr;
    }
    RefPtr<NodeClassProperty> definition = ReadElement(parser, owner, error);
    if (definition == nullptr) {
        schema->ClearPending();
        return nullptr;
    }
    // The definition joins its class before FinishLoad and isn't taken out again here if that
    // fails.
    owner->AddOwnProperty(definition);
    const bool finished = definition->FinishLoad(error);
    // Pending work is cleared on success and failure alike, so that one snippet leaves nothing for
    // the next read on the same schema.
    schema->ClearPending();
    return finished ? definition : nullptr;
}

RefPtr<NodeClassProperty> PropertyTest::ReadNamedType(const std::string& xml, RefPtr<Error>* error,
                                                      bool exported) {
    RefPtr<NodeParser> parser = NodeParser::FromText(S("snippet"), S(xml.c_str()));
    RefPtr<NodeClassProperty> definition =
        NodeClassProperty::Create(parser->get_ElementName(), schema, exported);
    if (definition == nullptr) {
        *error = ErrorCustom(S("no such type"));
        return nullptr;
    }
    if (!definition->ReadCommonAttributes(parser, error)) {
        schema->ClearPending();
        return nullptr;
    }
    // Named types belong to the schema's context class, made on first use, and not to host.
    schema->GetOrCreateContextClass()->AddOwnProperty(definition);
    const bool finished = definition->FinishLoad(error);
    schema->ClearPending();
    return finished ? definition : nullptr;
}

RefPtr<NodeClassProperty> PropertyTest::MustRead(const std::string& xml) {
    RefPtr<Error> error;
    RefPtr<NodeClassProperty> definition = Read(xml, &error);
    // EXPECT and not ASSERT, which can't be used in a function that returns a value. After a
    // failure the caller gets null.
    EXPECT_NE(definition, nullptr) << xml << "\n" << Render(error);
    return definition;
}

std::string PropertyTest::ReadError(const std::string& xml) {
    RefPtr<Error> error;
    RefPtr<NodeClassProperty> definition = Read(xml, &error);
    EXPECT_EQ(definition, nullptr) << xml;
    return Render(error);
}
