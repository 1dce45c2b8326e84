/*
 * Creates the process's one generator and carries seed bytes from run to run in a file. Seed_Init
 * builds a record from the file, names, ids and clock, adds system randomness and hands it to
 * Rng_Create. Seed_Release destroys the generator, which calls back into Seed_Save with fresh
 * bytes for the next run. The generator and environment pointers are plain globals without a lock,
 * so setup and release must not overlap other use.
 */
#include "link/crypto/SeedFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/Tick.h"
#include "link/crypto/CryptoUtil.h"
#include "platform/FileSystem.h"
#include "platform/SafeFile.h"
#include "platform/Settings.h"

namespace {

const char kSeedFileName[] = "OVKSeed.bin";

SystemSeedEnvironment g_systemEnv;
SeedEnvironment* g_env = &g_systemEnv;
RngContext* g_rng = nullptr;

// A NUL-terminated name in a 32-byte field, cut to 31 characters.
void PutName(uint8_t* field, const std::string& name)
{
    // The record starts zeroed, so the bytes after a short name stay zero.
    const size_t n = name.size() < 31 ? name.size() : 31;
    memcpy(field, name.data(), n);
    field[n] = 0;
}

void SaveCallback(const uint8_t* bytes, uint32_t count, void*) { Seed_Save(bytes, count); }

bool WriteAll(int fd, const uint8_t* bytes, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = write(fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write that makes no progress counts as failure, so the loop can't spin forever.
        if (n <= 0) {
            return false;
        }
        done += size_t(n);
    }
    return true;
}

}  // namespace

std::string SeedEnvironment::DataDir()
{
    CString folder;
    return fl::ProgramDataFolder(folder) ? folder.Str() : std::string();
}

// An empty answer sends Seed_GetPath to the data folder.
std::string SystemSeedEnvironment::InstallDir() { return std::string(); }

std::string SystemSeedEnvironment::UserName()
{
    struct passwd pw;
    struct passwd* found = nullptr;
    char buf[1024];
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name) {
        // The name points into the local buffer; returning a string copies it before the buffer
        // goes away.
        return found->pw_name;
    }
    return std::string();
}

std::string SystemSeedEnvironment::ComputerName()
{
    char buf[256] = {};
    // The last byte is held back and stays zero, so a cut name is still terminated.
    if (gethostname(buf, sizeof buf - 1) != 0) {
        return std::string();
    }
    return buf;
}

uint32_t SystemSeedEnvironment::ThreadId() { return uint32_t(gettid()); }

uint32_t SystemSeedEnvironment::ProcessId() { return uint32_t(getpid()); }

uint32_t SystemSeedEnvironment::TickCount() { return Sys_GetTickCount(); }

bool SystemSeedEnvironment::SystemRandom(uint8_t* out, size_t len)
{
    size_t got = 0;
    while (got < len) {
        // getrandom may return fewer bytes than asked or be interrupted, hence the loop.
        const ssize_t n = getrandom(out + got, len - got, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        got += size_t(n);
    }
    return true;
}

void Seed_SetEnvironment(SeedEnvironment* env) { g_env = env ? env : &g_systemEnv; }

// Builds the path and also creates an empty file when none exists. Callers must go by the result,
// since a failed creation leaves the path in the buffer.
int Seed_GetPath(char* buf, size_t size)
{
    if (Util_IsBadPtr(buf) || size == 0) {
        return 0;
    }
    buf[0] = 0;
    std::string dir = g_env->InstallDir();
    const bool ownFolder = dir.empty();
    if (ownFolder) {
        dir = g_env->DataDir();
        if (dir.empty()) {
            return 0;
        }
    }
    const std::string path = dir + "/" + kSeedFileName;
    // A cut path would name another file: refuse instead.
    if (path.size() >= size || path.size() >= SEED_PATH_MAX) {
        return 0;
    }
    // The program's own folder is made private when missing; the install folder is not ours.
    if (ownFolder && !CreateDirectoryTree(dir.c_str())) {
        return 0;
    }
    memcpy(buf, path.c_str(), path.size() + 1);
    struct stat st;
    // Anything with this name counts as present, even a link, which lstat doesn't follow;
    // Seed_Init decides whether it may be read.
    if (lstat(buf, &st) == 0) {
        return 1;
    }
    const int fd = open(buf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // EEXIST means someone else created the file after the lstat, which serves just as well.
    if (fd < 0 && errno != EEXIST) {
        return 0;
    }
    if (fd >= 0) {
        close(fd);
    }
    return 1;
}

void Seed_Save(const uint8_t* bytes, uint32_t count)
{
    char path[SEED_PATH_MAX];
    const int havePath = Seed_GetPath(path, sizeof path);
    if (!havePath || Util_IsBadPtr(bytes)) {
        return;
    }
    // The temporary file sits in the same folder, so the rename stays on one file system and a
    // reader finds either the old content or the new.
    std::string temp = std::string(path) + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    bool ok = fchmod(fd, 0600) == 0 && WriteAll(fd, bytes, count);
    // close comes first in the expression so that it runs even after a failed write; its own error
    // also stops the rename.
    ok = close(fd) == 0 && ok;
    // rename() replaces whatever has the name, a link included, without following it.
    if (!ok || rename(temp.c_str(), path) != 0) {
        unlink(temp.c_str());
    }
}

// Answers 1 at once when a generator exists. A missing or short seed file is no failure, but
// missing system randomness is.
int Seed_Init(void)
{
    if (g_rng) {
        return 1;
    }
    // File bytes come first, then the thread id at 32, process id at 36, user name at 40, computer
    // name at 72 and clock at 104; system randomness follows the record. Parts that can't be read
    // stay zero.
    uint8_t seed[SEED_RECORD_LEN + SEED_SYSTEM_RANDOM] = {};
    char path[SEED_PATH_MAX];
    if (Seed_GetPath(path, sizeof path)) {
        // Only a regular file is read, and never through a link.
        int fd = -1;
        if (fl::OpenRegularFile(AT_FDCWD, path, O_RDONLY | O_NOFOLLOW, &fd) == fl::SafeResult::ok) {
            size_t got = 0;
            while (got < SEED_FILE_BYTES) {
                const ssize_t n = read(fd, seed + got, SEED_FILE_BYTES - got);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    break;
                }
                got += size_t(n);
            }
            close(fd);
        }
    }
    PutName(seed + 40, g_env->UserName());
    PutName(seed + 72, g_env->ComputerName());
    uint32_t stamp = 0;
    // Without a timestamp counter the stamp is 0, and the tick count alone fills the clock field.
    Rng_ReadTimestamp(&stamp);
    Crypto_StoreLe32(seed + 32, g_env->ThreadId());
    Crypto_StoreLe32(seed + 36, g_env->ProcessId());
    Crypto_StoreLe32(seed + 104, stamp + g_env->TickCount());

    // Without the system's randomness a first run with an empty seed file
    // would be predictable from names, ids and the clock.
    if (!g_env->SystemRandom(seed + SEED_RECORD_LEN, SEED_SYSTEM_RANDOM)) {
        Secret_Wipe(seed, sizeof seed);
        return 0;
    }
    g_rng = Rng_Create(seed, sizeof seed, SaveCallback, nullptr);
    Secret_Wipe(seed, sizeof seed);
    return g_rng ? 1 : 0;
}

// The generator stays owned here, and the pointer is good only until Seed_Release.
RngContext* Seed_Generator(void) { return g_rng; }

void Seed_Release(void)
{
    RngContext* rng = g_rng;
    // Cleared first, so Seed_Generator already answers null while the generator saves its seed and
    // is freed. A second release does nothing.
    g_rng = nullptr;
    if (rng) {
        Rng_Destroy(rng);
    }
}
