// The property value parsers over arbitrary text: the first byte picks a property type and
// whether it takes a list, the rest is the value text. Every accepted value is checked,
// written back, and must read back as the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/NodeClassProperty.h"

namespace {

constexpr const char* kTypes[] = {"integer", "integerRange", "dateTime", "ip4",
                                  "ethernet", "string",       "boolean",  "base64binary"};
constexpr size_t kPropertyTypeCount = sizeof kTypes / sizeof kTypes[0];

// Definitions by type, single-valued and as lists (the list ones take excluded items).
RefPtr<NodeClassProperty> g_single[kPropertyTypeCount];
RefPtr<NodeClassProperty> g_list[kPropertyTypeCount];

bool Start() {
    NodeEngine::Initialize(nullptr, nullptr, nullptr);
    for (size_t i = 0; i < kPropertyTypeCount; ++i) {
        RefPtr<String> type = String::FromLiteral(kTypes[i]);
        g_single[i] = NodeClassProperty::CreateByTypeName(type, nullptr);
        g_list[i] = NodeClassProperty::CreateByTypeName(type, nullptr);
        g_list[i]->set_MinOccurs(0);
        g_list[i]->set_MaxOccurs(UINT32_MAX);
        g_list[i]->SetFlag(kPropAllowExclude | kPropAllowNull, true);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = Start();
    (void)started;
    if (size == 0) {
        return 0;
    }
    const size_t index = data[0] % kPropertyTypeCount;
    NodeClassProperty* definition = (data[0] & 0x80) != 0 ? g_list[index] : g_single[index];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    RefPtr<String> input = String::New(text.data(), 0, static_cast<int>(text.size()));

    RefPtr<Object> value;
    RefPtr<Error> error;
    if (!definition->ParseValueText(input, &value, &error)) {
        Error::Format(error);
        return 0;
    }
    definition->CheckValue(value, nullptr, nullptr, &error);
    Error::Format(error);
    RefPtr<String> written = definition->ValueToString(value);
    definition->HasValue(value);

    // A single value written back reads back equal (strings change only by their rules).
    if (!definition->IsMultiValued() && index != 5) {
        RefPtr<Object> again;
        RefPtr<Error> againError;
        if (!definition->ParseValueText(written, &again, &againError) ||
            definition->CompareValues(value, again) != 0) {
            std::abort();
        }
    }
    return 0;
}
