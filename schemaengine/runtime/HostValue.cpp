#include "schemaengine/runtime/HostValue.h"

#include <cstring>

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

const char* EntityOf(char c) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '\'':
            return "&apos;";
        case '"':
            return "&quot;";
        case '\r':
            return "&#13;";
        case '\n':
            return "&#10;";
        case '#':
            return "&num;";
        default:
            return nullptr;
    }
}

}  // namespace

const char* HostValue_GetText(Object* object) {
    if (object == nullptr) {
        return "";
    }
    RefPtr<String> text = object->ToString();
    if (text == nullptr) {
        return "";
    }
    String*& slot = g_ring[g_ringPosition];
    g_ringPosition = (g_ringPosition + 1) % kRingSlots;
    if (slot != nullptr) {
        slot->Release();
    }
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
    int length = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        const char* entity = EntityOf(*p);
        const int count = entity == nullptr ? 1 : static_cast<int>(strlen(entity));
        if (size - length <= count) {
            if (size > 0) {
                buffer[0] = '\0';
            }
            return -1;
        }
        if (entity == nullptr) {
            buffer[length] = *p;
        } else {
            memcpy(buffer + length, entity, static_cast<size_t>(count));
        }
        length += count;
    }
    if (size <= length) {
        return -1;
    }
    buffer[length] = '\0';
    return length;
}

void HostValue_ResetRing() {
    for (String*& slot : g_ring) {
        if (slot != nullptr) {
            String* text = slot;
            slot = nullptr;
            text->Release();
        }
    }
    g_ringPosition = 0;
}
