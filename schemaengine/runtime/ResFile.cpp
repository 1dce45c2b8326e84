/*
 * Reads a container into a hash table of named byte blocks and answers lookups by name. A linked
 * entry sits in two structures at once: a bucket chain sorted by name for searching, and a doubly
 * linked list in insertion order for walking, rebuilding and freeing. Loading a file gathers its
 * bytes and passes them to the memory loader, which inserts through the same path as single
 * entries. The table owns linked entries; one that is replaced or removed goes back to the caller
 * to free.
 */
#include "schemaengine/runtime/ResFile.h"

#include <cstdlib>
#include <cstring>

#include "foundation/File.h"
#include "foundation/StrNumber.h"
#include "schemaengine/runtime/Memory.h"

namespace {

constexpr uint32_t kMinBits = 8;
constexpr uint32_t kMaxBits = 25;

// The multiplication spreads the hash into its high bits and the shift keeps the top `bits` of
// them: with bits = 2 it shifts by 30 and gives 0 to 3. bits must not be 0, as a shift by 32 is
// undefined.
uint32_t BucketOf(const ResFile* table, const char* name) {
    return static_cast<uint32_t>(ResFile_Hash(name) * 0x9E3779B9u) >> (32 - table->bits);
}

void InitBuckets(ResFile* table) {
    std::memset(table->inlineBuckets, 0, sizeof table->inlineBuckets);
    table->buckets = table->inlineBuckets;
    table->bits = 2;
    table->threshold = 4;
    table->loadCounter = 0;
}

// Forgets the chains but leaves the entries alone, so they must be relinked from the list or
// already freed.
void ReleaseBuckets(ResFile* table) {
    if (table->buckets != table->inlineBuckets) {
        Mem_Free(table->buckets);
    }
    InitBuckets(table);
}

// Links the entry into its sorted chain; an entry of an equal name is unlinked from the chain
// and returned.
ResFileEntry* LinkInChain(ResFile* table, ResFileEntry* entry) {
    ResFileEntry** link = &table->buckets[BucketOf(table, entry->name)];
    while (*link != nullptr) {
        int order = Str_CompareNoCase((*link)->name, entry->name);
        if (order == 0) {
            ResFileEntry* old = *link;
            entry->chainNext = old->chainNext;
            *link = entry;
            old->chainNext = nullptr;
            return old;
        }
        if (order > 0) {
            entry->chainNext = *link;
            *link = entry;
            return nullptr;
        }
        link = &(*link)->chainNext;
    }
    entry->chainNext = nullptr;
    *link = entry;
    // Reached only when the name goes at the end of a chain, an empty bucket included. A name
    // linked before a greater one, or in place of an equal one, is not counted.
    ++table->loadCounter;
    return nullptr;
}

void UnlinkFromList(ResFile* table, ResFileEntry* entry) {
    (entry->listPrev != nullptr ? entry->listPrev->listNext : table->listHead) = entry->listNext;
    (entry->listNext != nullptr ? entry->listNext->listPrev : table->listTail) = entry->listPrev;
    entry->listNext = entry->listPrev = nullptr;
    entry->owner = nullptr;
    --table->count;
}

// Grows the bucket array for `wanted` names; nothing when the threshold already reaches it or
// memory runs out (the chains then just grow longer).
void Resize(ResFile* table, uint32_t wanted) {
    if (table->threshold >= wanted) {
        return;
    }
    // Picks the smallest power of two, within the limits, that holds twice the wanted names: 100
    // names need 200 and get the minimum of 256 with threshold 128; 200 names need 400 and get
    // 512.
    uint32_t bits = kMinBits;
    while (bits < kMaxBits && (uint64_t{1} << bits) < uint64_t{2} * wanted) {
        ++bits;
    }
    size_t bucketCount = size_t{1} << bits;
    auto* buckets = static_cast<ResFileEntry**>(Mem_Alloc(bucketCount * sizeof(ResFileEntry*)));
    if (buckets == nullptr) {
        return;
    }
    std::memset(buckets, 0, bucketCount * sizeof(ResFileEntry*));
    // The old buckets go only once the new array exists, so a failed allocation leaves the table
    // usable. This also zeroes loadCounter, which the relinking below counts afresh.
    ReleaseBuckets(table);
    table->buckets = buckets;
    table->bits = bits;
    table->threshold = static_cast<uint32_t>(bucketCount / 2);
    for (ResFileEntry* e = table->listHead; e != nullptr; e = e->listNext) {
        LinkInChain(table, e);
    }
}

bool HeaderIsValid(const unsigned char* bytes, size_t size) {
    return size >= kResFileHeaderSize && std::memcmp(bytes, kResFileMagic, 7) == 0 &&
           bytes[7] == 0x01 && bytes[8] == 0x00;
}

void FreeChain(ResFileEntry* first) {
    while (first != nullptr) {
        ResFileEntry* next = first->listNext;
        ResFile_FreeEntry(first);
        first = next;
    }
}

}  // namespace

uint32_t ResFile_Hash(const char* name) {
    uint32_t h = 0x12345678u;
    for (const char* p = name; *p != '\0'; ++p) {
        // The cast makes bytes from 0x80 up hash alike whether plain char is signed or not.
        // Folding A to Z puts names that differ only in ASCII case into the same bucket.
        int32_t c = static_cast<int8_t>(*p);
        if (c >= 'A' && c <= 'Z') {
            c += 32;
        }
        h = h * 31u + static_cast<uint32_t>(c);
    }
    return h;
}

ResFile* ResFile_Create(uint32_t wantedNames) {
    auto* table = static_cast<ResFile*>(std::calloc(1, sizeof(ResFile)));
    if (table == nullptr) {
        return nullptr;
    }
    InitBuckets(table);
    Resize(table, wantedNames);
    return table;
}

void ResFile_Destroy(ResFile* table) {
    if (table == nullptr) {
        return;
    }
    ResFile_Clear(table);
    ReleaseBuckets(table);
    std::free(table);
}

void ResFile_Clear(ResFile* table) {
    FreeChain(table->listHead);
    table->listHead = table->listTail = nullptr;
    table->count = 0;
    table->loadCounter = 0;
    // The chain heads would otherwise still point at freed entries. The bucket count and threshold
    // stay as they are.
    std::memset(table->buckets, 0, (size_t{1} << table->bits) * sizeof(ResFileEntry*));
}

ResFileEntry* ResFile_NewEntry(const char* name, const void* data, uint32_t length) {
    auto* entry = static_cast<ResFileEntry*>(std::calloc(1, sizeof(ResFileEntry)));
    if (entry == nullptr) {
        return nullptr;
    }
    entry->name = Str_Dup(name);
    entry->data = static_cast<char*>(std::malloc(size_t{length} + 1));
    if (entry->name == nullptr || entry->data == nullptr) {
        // calloc cleared the entry and free accepts null, so a half-built entry can be released
        // the same way.
        ResFile_FreeEntry(entry);
        return nullptr;
    }
    if (length != 0) {
        std::memcpy(entry->data, data, length);
    }
    entry->data[length] = '\0';
    entry->length = length;
    return entry;
}

void ResFile_FreeEntry(ResFileEntry* entry) {
    if (entry != nullptr) {
        std::free(entry->name);
        std::free(entry->data);
        std::free(entry);
    }
}

ResFileEntry* ResFile_Insert(ResFile* table, ResFileEntry* entry) {
    // Growth comes before the new entry joins the list, because Resize relinks the whole list and
    // ignores any entry a duplicate name would push out. With the inline buckets the threshold is
    // 4, so an insert that finds loadCounter at 5 asks for 6 names and gets 256 buckets.
    if (table->loadCounter > table->threshold) {
        Resize(table, table->loadCounter + 1);
    }
    entry->owner = table;
    entry->listNext = nullptr;
    entry->listPrev = table->listTail;
    (table->listTail != nullptr ? table->listTail->listNext : table->listHead) = entry;
    table->listTail = entry;
    ++table->count;
    ResFileEntry* old = LinkInChain(table, entry);
    // On a replacement the new entry stands at the tail, not in the old one's place, and count
    // ends where it began.
    if (old != nullptr) {
        UnlinkFromList(table, old);
    }
    return old;
}

ResFileEntry* ResFile_Find(const ResFile* table, const char* name) {
    if (table == nullptr || name == nullptr) {
        return nullptr;
    }
    for (ResFileEntry* e = table->buckets[BucketOf(table, name)]; e != nullptr; e = e->chainNext) {
        int order = Str_CompareNoCase(e->name, name);
        if (order == 0) {
            return e;
        }
        // Chains ascend by name, so no match can follow a greater one.
        if (order > 0) {
            break;
        }
    }
    return nullptr;
}

bool ResFile_Lookup(const ResFile* table, const char* name, const char** data, uint32_t* length) {
    ResFileEntry* entry = ResFile_Find(table, name);
    if (entry == nullptr) {
        return false;
    }
    if (data != nullptr) {
        *data = entry->data;
    }
    if (length != nullptr) {
        *length = entry->length;
    }
    return true;
}

ResFileEntry* ResFile_Remove(ResFile* table, const char* name) {
    ResFileEntry* entry = ResFile_Find(table, name);
    if (entry == nullptr) {
        return nullptr;
    }
    // Find has just met the entry in this same chain, so the walk needs no null check.
    ResFileEntry** link = &table->buckets[BucketOf(table, name)];
    while (*link != entry) {
        link = &(*link)->chainNext;
    }
    *link = entry->chainNext;
    entry->chainNext = nullptr;
    UnlinkFromList(table, entry);
    return entry;
}

uint32_t ResFile_Count(const ResFile* table) { return table == nullptr ? 0 : table->count; }

bool ResFile_LoadMemory(ResFile* table, const void* buffer, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    if (table == nullptr || bytes == nullptr || !HeaderIsValid(bytes, size)) {
        return false;
    }
    // Every entry is read and checked before any goes into the table, so a bad container
    // leaves the table as it was.
    ResFileEntry* first = nullptr;
    ResFileEntry* last = nullptr;
    size_t pos = kResFileHeaderSize;
    bool valid = true;
    // Each round reads one entry. With a two-letter name and three data bytes at pos 9, the length
    // field is at 9 + 2 + 1 = 12, the data at 16 and the next entry at 19. A bare header skips the
    // loop and loads successfully with no entries.
    while (pos < size) {
        const void* zero = std::memchr(bytes + pos, 0, size - pos);
        size_t nameLength = zero == nullptr ? 0 : static_cast<size_t>(
                                                      static_cast<const unsigned char*>(zero) - (bytes + pos));
        if (zero == nullptr || nameLength == 0 || nameLength > kResFileMaxNameLength ||
            size - pos - nameLength - 1 < 4) {
            valid = false;
            break;
        }
        size_t lengthAt = pos + nameLength + 1;
        uint32_t length = (uint32_t{bytes[lengthAt]} << 24) | (uint32_t{bytes[lengthAt + 1]} << 16) |
                          (uint32_t{bytes[lengthAt + 2]} << 8) | uint32_t{bytes[lengthAt + 3]};
        size_t dataAt = lengthAt + 4;
        // The check above ensures dataAt is at most size, so this subtraction cannot wrap, while
        // dataAt + length could where size_t has 32 bits.
        if (length > size - dataAt) {
            valid = false;
            break;
        }
        ResFileEntry* entry =
            ResFile_NewEntry(reinterpret_cast<const char*>(bytes + pos), bytes + dataAt, length);
        if (entry == nullptr) {
            valid = false;
            break;
        }
        (last != nullptr ? last->listNext : first) = entry;
        last = entry;
        pos = dataAt + length;
    }
    if (!valid) {
        FreeChain(first);
        return false;
    }
    while (first != nullptr) {
        // Until now listNext linked the private chain; Insert overwrites it, so the successor must
        // be read first.
        ResFileEntry* next = first->listNext;
        ResFile_FreeEntry(ResFile_Insert(table, first));
        first = next;
    }
    return true;
}

bool ResFile_LoadFile(ResFile* table, const char* path) {
    int file = path == nullptr ? 0 : File_Open(path, FILE_READ);
    if (file == 0) {
        return false;
    }
    size_t capacity = 64 * 1024;
    size_t size = 0;
    auto* bytes = static_cast<unsigned char*>(std::malloc(capacity));
    bool complete = bytes != nullptr;
    while (complete) {
        if (size == capacity) {
            // The buffer doubles from 64 KiB up to 64 MiB, ten doublings on. A failed realloc
            // leaves the old block valid, so `bytes` keeps it for the free at the end.
            void* grown = capacity >= kResFileMaxFileSize ? nullptr : std::realloc(bytes, capacity * 2);
            if (grown == nullptr) {
                complete = false;
                break;
            }
            bytes = static_cast<unsigned char*>(grown);
            capacity *= 2;
        }
        size_t read = File_Read(bytes + size, capacity - size, file);
        if (read == 0) {
            break;
        }
        size += read;
    }
    File_Close(file);
    bool loaded = complete && ResFile_LoadMemory(table, bytes, size);
    std::free(bytes);
    return loaded;
}
