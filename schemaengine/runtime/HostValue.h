// Flat access to engine values for a host that holds raw object pointers and no RefPtr.
// Nothing in the program needs them today; they keep the engine usable from plain C-style code.
#pragma once

#include <cstdint>

class Object;

// The text of the object's ToString ("" for null). The String stays alive in a ring of 100
// slots, so the text is valid for the next 99 calls.
const char* HostValue_GetText(Object* object);
// The box's value; 0 or false for null and for another type.
int32_t HostValue_GetInt32(Object* object);
bool HostValue_GetBoolean(Object* object);
double HostValue_GetSingle(Object* object);
// An ArrayList's count and raw item; 0 or null for another object or an index outside it.
int HostValue_GetListCount(Object* object);
Object* HostValue_GetListItem(Object* object, int index);
// True for null and for DBNull::Value.
bool HostValue_IsNull(Object* object);
// Gives back one handed-out count.
void HostValue_Release(Object* object);
// Copies the text into the buffer through the project's one XML escape (foundation/XmlText.h:
// & < > ' " CR LF # written as entities, "&num;" for the number sign, which the gateway reads;
// text made UTF-8; control characters XML cannot carry left out). Returns the length written;
// -1 when the buffer is too small (nothing usable is left in it), -2 for a missing text or buffer.
int HostValue_EscapeXml(const char* text, char* buffer, int size);
// Releases the Strings of the text ring and starts it over; called when the engine stops.
void HostValue_ResetRing();
