// The message templates the program carries, for node tests whose errors must render as the
// host shows them (their binary links the engine's resources).
#pragma once

#include <cstddef>

#include "platform/Resources.h"
#include "schemaengine/runtime/NodeEngine.h"

namespace enginetest {

// Fills the engine's string provider with the shipped templates; false when they would not load.
inline bool LoadShippedMessages() {
    const void* data = nullptr;
    size_t size = 0;
    return FindBinaryResource("NODEENGINE_RES", "#147", &data, &size) &&
           NodeEngine::GetStringResourceProvider()->LoadMemory(data, size);
}

}  // namespace enginetest
