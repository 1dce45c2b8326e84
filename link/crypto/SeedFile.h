// The seed file "OVKSeed.bin" beside the management product, and the
// process's one random generator seeded from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/crypto/Rng.h"

enum : size_t {
    SEED_FILE_BYTES = 32,
    SEED_RECORD_LEN = 108,   // seed file, ids, names, time stamp
    SEED_SYSTEM_RANDOM = 32, // appended to the record from the system's random source
    SEED_PATH_MAX = 260,     // path buffer, terminator included
};

// What the seed needs of the system. The application installs one that reads
// the management product's registry; the default knows no install folder, so
// the seed file lives in the program's own data folder.
class SeedEnvironment {
public:
    virtual ~SeedEnvironment() = default;
    // The management product's "InstallDir"; empty when missing.
    virtual std::string InstallDir() = 0;
    // The folder of the seed file without an install folder: the program's own data
    // folder (platform/Settings.h); empty when there is none. Never the current folder.
    virtual std::string DataDir();
    virtual std::string UserName() = 0;
    virtual std::string ComputerName() = 0;
    virtual uint32_t ThreadId() = 0;
    virtual uint32_t ProcessId() = 0;
    virtual uint32_t TickCount() = 0;  // milliseconds
    // Fills `out` from the system's random source; false when it cannot.
    virtual bool SystemRandom(uint8_t* out, size_t len) = 0;
};

// The POSIX answers (getrandom(2), gettid, the host name, ...), no install folder.
class SystemSeedEnvironment : public SeedEnvironment {
public:
    std::string InstallDir() override;
    std::string UserName() override;
    std::string ComputerName() override;
    uint32_t ThreadId() override;
    uint32_t ProcessId() override;
    uint32_t TickCount() override;
    bool SystemRandom(uint8_t* out, size_t len) override;
};

// Null restores a SystemSeedEnvironment. The object must outlive its use.
void Seed_SetEnvironment(SeedEnvironment* env);

// Builds the seed record (with 32 bytes of system randomness after it) and
// creates the process's generator; 1 when it exists.
int Seed_Init(void);
// Writes the bytes to a new file (mode 0600) beside the seed file and renames it
// over the seed file: a symbolic link in its place is replaced, never written
// through. Failures go unreported.
void Seed_Save(const uint8_t* bytes, uint32_t count);
// The seed file's path: in the install folder, else in the data folder (made,
// 0700, when missing). Creates the file empty when nothing has its name (a link
// counts as taken and is not followed). 0 when that fails, there is no folder,
// or the path does not fit the buffer.
int Seed_GetPath(char* buf, size_t size);

// The process's generator, or null before Seed_Init.
RngContext* Seed_Generator(void);
// Destroys the process's generator, which writes the next seed file.
void Seed_Release(void);
