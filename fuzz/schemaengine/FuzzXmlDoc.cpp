// The engine's XML reader over arbitrary bytes: walked like the element reader does, through
// the element reader itself, and with a sibling asked for while standing deep inside.
#include <cstddef>
#include <cstdint>
#include <string>

#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/ErrorCode.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/Type.h"
#include "schemaengine/runtime/XmlDoc.h"
#include "tests/schemaengine/runtime/XmlDocWalk.h"

namespace {

void ReadElement(NodeParser* parser, int depth) {
    parser->get_ElementName();
    parser->LoadAttributes();
    for (int32_t i = 0; i < parser->get_AttributeCount(); ++i) {
        RefPtr<String> name = parser->GetAttributeNameAt(i);
        parser->GetAttributeUInt(name, false, 0, nullptr);
    }
    parser->CheckUnreadAttributes();
    parser->ClearError();
    for (int32_t child = parser->FirstChild(0); child != 0; child = parser->NextSibling(child)) {
        if (depth % 2 == 0) {
            ReadElement(parser, depth + 1);
        } else {
            parser->SkipElement(child);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        Runtime::Initialize();
        return ErrorTable::Build();
    }();
    (void)started;
    const std::string text(reinterpret_cast<const char*>(data), size);

    XmlDoc* doc = XmlDoc_FromText("fuzz", text.c_str());
    XmlDoc_SetQuiet(doc, true);
    xmlwalk::WalkDocument(doc);
    XmlDoc_GetErrorText(doc);
    XmlDoc_Free(doc);

    // Asking for the sibling of an outer element while standing inside it reads past the rest.
    doc = XmlDoc_FromText("fuzz", text.c_str());
    XmlDoc_SetQuiet(doc, true);
    if (XmlDoc_Begin(doc) != 0) {
        const int32_t root = XmlDoc_NextSibling(doc, 0);
        const int32_t first = XmlDoc_FirstChild(doc, root);
        if (first != 0 && XmlDoc_FirstChild(doc, first) != 0) {
            XmlDoc_NextSibling(doc, first);
        }
    }
    XmlDoc_Free(doc);

    RefPtr<String> body = String::New(text.c_str());
    RefPtr<NodeParser> parser = NodeParser::FromText(String::FromLiteral("fuzz").Get(), body);
    if (parser != nullptr && parser->GetPendingError() == nullptr) {
        ReadElement(parser, 0);
    }
    if (parser != nullptr) {
        parser->GetPendingError();
    }
    return 0;
}
