// File access of the C utility layer: descriptors with the layer's own open flags, an
// fopen-style mode parser, text-mode line ends, and optional host hooks.
//
// A file is an int handle that is never 0, so "0" always means failure; it is not the
// system's descriptor number. Failures set the calling thread's error code (ErrorCode.h).
#pragma once

#include <cstddef>
#include <cstdint>

enum : int {
    FILE_CREATE = 0x4,
    FILE_TEXT = 0x8,     // LF is written as CR LF and CR LF is read as LF
    FILE_WRITE = 0x10,   // read and write together, or neither, mean read-write
    FILE_READ = 0x20,
    FILE_APPEND = 0x40,
    FILE_EXCLUSIVE = 0x80,
    FILE_TRUNCATE = 0x400,
};

// The size of the buffer a path rewrite hook writes into.
constexpr size_t FILE_HOOK_PATH_SIZE = 256;

// Hooks a host may install around File_Open, File_Read and File_Close. Every member is
// optional. A refusal fails the call with error 16.
struct FileHooks {
    // Writes a replacement path into out (terminated within outSize); 1 when it did,
    // 0 to keep the path.
    int (*rewritePath)(const char* path, char* out, size_t outSize);
    // Non-zero refuses to open the (rewritten) path with these flags.
    int (*vetoOpen)(const char* path, int flags);
    // Non-zero refuses a file just opened; it is closed again.
    int (*checkOpened)(const char* path, int file);
    // Non-zero refuses a read.
    int (*vetoRead)(int file, size_t size);
    // Told before the file is closed.
    void (*onClose)(int file);
};

// Installs the hooks (the table must stay alive while installed); null removes them.
void File_SetHooks(const FileHooks* hooks);

// fopen-style modes: "r", "w" or "a", then "+" for read-write and "b" for binary; leading
// blanks and control characters are skipped. 0 on an unknown mode (no error code).
int File_OpenMode(const char* path, const char* mode);
// Opens through the host hooks, then File_OpenRaw.
int File_Open(const char* path, int flags);
// Opens without hooks. Files it creates get mode 0600.
int File_OpenRaw(const char* path, int flags);
// Bytes read, 0 at the end of the file or on failure.
size_t File_Read(void* buffer, size_t size, int file);
// Bytes of the buffer written; fewer than size on failure.
size_t File_Write(const void* buffer, size_t size, int file);
// Moves the position (SEEK_SET, SEEK_CUR, SEEK_END); the new position, or -1.
int64_t File_Seek(int file, int64_t offset, int origin);
// The file's size in bytes, or -1.
int64_t File_Size(int file);
void File_Close(int file);
