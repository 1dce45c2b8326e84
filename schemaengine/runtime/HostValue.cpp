/*
 * Lets a caller with raw object pointers read engine values. The typed getters cast the pointer
 * and fall back to 0, false or null when the cast fails. The text getter parks each String it
 * makes in one ring shared by all callers, where a later text pushes it out, and
 * HostValue_ResetRing gives the remaining counts back.
 */
#include "schemaengine/runtime/HostValue.h"

#include "foundation/XmlText.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"

namespace {

constexpr int kRingSlots = 100;

// Counted Strings; plain pointers, since the ring must be emptied before the engine's memory
// goes away and a static holder would release them too late.
String* g_ring[kRingSlots];
int g_ringPosition = 0;

}  // namespace

const char* HostValue_GetText(Object* object) {
    if (object == nullptr) {
        return "";
    }
    RefPtr<String> text = object->ToString();
    if (text == nullptr) {
        return "";
    }
    // The slot's old text was stored 100 texts ago and its pointer ends here. Calls that return ""
    // early use no slot.
    String*& slot = g_ring[g_ringPosition];
    g_ringPosition = (g_ringPosition + 1) % kRingSlots;
    if (slot != nullptr) {
        slot->Release();
    }
    // Detach hands the count over to the slot, so the returned pointer outlives `text`.
    slot = text.Detach();
    return slot->get_Text();
}

int32_t HostValue_GetInt32(Object* object) {
    const Int32* box = ObjectCast<Int32>(object);
    return box == nullptr ? 0 : box->get_Value();
}

bool HostValue_GetBoolean(Object* object) {
    const Boolean* box = ObjectCast<Boolean>(object);
    return box != nullptr && box->get_Value();
}

double HostValue_GetSingle(Object* object) {
    const Single* box = ObjectCast<Single>(object);
    return box == nullptr ? 0.0 : box->get_Value();
}

int HostValue_GetListCount(Object* object) {
    const ArrayList* list = ObjectCast<ArrayList>(object);
    return list == nullptr ? 0 : list->get_Count();
}

Object* HostValue_GetListItem(Object* object, int index) {
    const ArrayList* list = ObjectCast<ArrayList>(object);
    return list == nullptr ? nullptr : list->get_Item(index);
}

bool HostValue_IsNull(Object* object) { return object == nullptr || object == DBNull::Value; }

void HostValue_Release(Object* object) {
    if (object != nullptr) {
        object->Release();
    }
}

int HostValue_EscapeXml(const char* text, char* buffer, int size) {
    if (text == nullptr || buffer == nullptr) {
        return -2;
    }
    size_t written = 0;
    // The size is tested first because a negative one cast to size_t would become a huge limit.
    if (size <= 0 || !XmlText_EscapeInto(buffer, static_cast<size_t>(size), text, &written)) {
        if (size > 0) {
            buffer[0] = '\0';
        }
        return -1;
    }
    return static_cast<int>(written);
}

void HostValue_ResetRing() {
    for (String*& slot : g_ring) {
        if (slot != nullptr) {
            String* text = slot;
            // Emptied before the release, so the ring never points to a String whose count is
            // already given back.
            slot = nullptr;
            text->Release();
        }
    }
    g_ringPosition = 0;
}
