// The table of the engine's resource container: named byte blocks read from a RESFILE
// container ("RESFILE", 0x01, 0x00, then entries of a zero-terminated name of 1 to 255 bytes,
// a 4-byte big-endian length and that many data bytes, up to the end). Names compare
// ignoring ASCII case; a later entry replaces an earlier one of the same name. The table keeps
// the entries in insertion order and in hash chains sorted by name.
//
// A container that is truncated or inconsistent anywhere (a length past the end, a name
// without its terminator or its length, an empty or over-long name, stray bytes at the end)
// does not load at all: the load answers false and the table stays as it was.
#pragma once

#include <cstddef>
#include <cstdint>

struct ResFile;

struct ResFileEntry {
    char* name;      // own heap copy
    uint32_t length;
    char* data;      // own block of length + 1 bytes, the last one zero
    ResFileEntry* chainNext;
    ResFileEntry* listNext;
    ResFileEntry* listPrev;
    ResFile* owner;
};

struct ResFile {
    ResFileEntry** buckets;  // the inline buckets, or an array from Mem_Alloc once grown
    uint32_t bits;           // log2 of the bucket count
    uint32_t loadCounter;    // entries linked at the end of their chain; drives growth
    uint32_t threshold;
    ResFileEntry* inlineBuckets[4];
    ResFileEntry* listHead;
    ResFileEntry* listTail;
    uint32_t count;
};

inline constexpr char kResFileMagic[7] = {'R', 'E', 'S', 'F', 'I', 'L', 'E'};
inline constexpr size_t kResFileHeaderSize = 9;
inline constexpr size_t kResFileMaxNameLength = 255;
// Largest container file ResFile_LoadFile reads.
inline constexpr size_t kResFileMaxFileSize = 64u << 20;

// A table sized for `wantedNames`; null when memory runs out.
ResFile* ResFile_Create(uint32_t wantedNames);
void ResFile_Destroy(ResFile* table);
// Frees every entry; the buckets stay.
void ResFile_Clear(ResFile* table);

bool ResFile_LoadFile(ResFile* table, const char* path);
bool ResFile_LoadMemory(ResFile* table, const void* bytes, size_t size);

bool ResFile_Lookup(const ResFile* table, const char* name, const char** data, uint32_t* length);
ResFileEntry* ResFile_Find(const ResFile* table, const char* name);
// Links the entry; returns the entry of the same name it replaced (unlinked, for the caller
// to free with ResFile_FreeEntry), or null.
ResFileEntry* ResFile_Insert(ResFile* table, ResFileEntry* entry);
ResFileEntry* ResFile_Remove(ResFile* table, const char* name);
uint32_t ResFile_Count(const ResFile* table);

// A new unlinked entry with copies of the name and the data; null when memory runs out.
ResFileEntry* ResFile_NewEntry(const char* name, const void* data, uint32_t length);
void ResFile_FreeEntry(ResFileEntry* entry);

uint32_t ResFile_Hash(const char* name);
