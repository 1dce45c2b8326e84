// Loads arbitrary bytes as an engine resource container and reads back what loaded.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "schemaengine/runtime/Memory.h"
#include "schemaengine/runtime/ResFile.h"
#include "schemaengine/runtime/Type.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Runtime::Initialize();
    ResFile* table = ResFile_Create(256);
    if (table == nullptr) {
        return 0;
    }
    // A refused load skips the checks but still reaches ResFile_Destroy.
    if (ResFile_LoadMemory(table, data, size)) {
        for (const ResFileEntry* e = table->listHead; e != nullptr; e = e->listNext) {
            const char* found = nullptr;
            uint32_t length = 0;
            // Lookup must return the entry's own data pointer, not merely equal bytes, so two
            // listed entries with one name would trap. The byte just past the length must be
            // readable and zero.
            if (!ResFile_Lookup(table, e->name, &found, &length) || found != e->data ||
                length != e->length || found[length] != '\0') {
                __builtin_trap();
            }
        }
    }
    ResFile_Destroy(table);
    return 0;
}
