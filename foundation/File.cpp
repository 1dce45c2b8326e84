/*
 * Wraps POSIX descriptors in handles and passes opens, reads and closes through an optional table
 * of host hooks. Opening records text-mode descriptors in a shared map; reads and writes look
 * there to choose between raw bytes and line-end translation, while seeking and closing keep the
 * map in step with the descriptor. One mutex guards the map.
 */
#include "foundation/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "foundation/ErrorCode.h"

namespace {

// Stored with release and loaded with acquire, so a thread that sees a table also sees the members
// filled in before it was installed.
std::atomic<const FileHooks*> g_hooks{nullptr};

// Text-mode files, by descriptor, with the byte a CR look-ahead read too far.
struct TextState {
    // -1 means none; a kept byte is stored as 0 to 255, so that 0xFF cannot be mistaken for none.
    int pending = -1;
};
std::mutex g_textMutex;
std::unordered_map<int, TextState> g_textFiles;

// Takes the mutex itself, and the mutex is not recursive, so a caller must not hold it.
bool IsText(int fd)
{
    std::lock_guard<std::mutex> hold(g_textMutex);
    return g_textFiles.count(fd) != 0;
}

// The handle keeps 0 free for failure.
int ToHandle(int fd) { return fd + 1; }

// Handle 1 is descriptor 0. Zero and negative handles give -1 and set error 9, the code of EBADF.
int ToFd(int file)
{
    if (file <= 0) {
        Err_FromErrno(EBADF);
        return -1;
    }
    return file - 1;
}

ssize_t ReadRetry(int fd, void* buffer, size_t size)
{
    ssize_t n;
    do {
        n = read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

// One write may take only part of the data, so the loop goes on from where the last one stopped.
// On false, some of the data may already be in the file.
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            Err_FromErrno(errno);
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads raw bytes and turns every CR LF into LF; a CR at the end of the buffer looks one
// byte ahead and keeps that byte for the next read when it is not LF.
size_t ReadText(int fd, char* out, size_t size)
{
    size_t total = 0;
    {
        std::lock_guard<std::mutex> hold(g_textMutex);
        auto it = g_textFiles.find(fd);
        if (it != g_textFiles.end() && it->second.pending >= 0) {
            // The kept byte precedes the unread ones in the file and counts towards size. It can
            // itself be a CR, so it joins the buffer before the translation below.
            out[total++] = static_cast<char>(it->second.pending);
            it->second.pending = -1;
        }
    }
    if (total < size) {
        const ssize_t n = ReadRetry(fd, out + total, size - total);
        if (n < 0) {
            // When a kept byte is already in the buffer, a failed read is not reported and the
            // call delivers that byte.
            if (total == 0) {
                Err_FromErrno(errno);
                return 0;
            }
        } else {
            total += static_cast<size_t>(n);
        }
    }
    // Translates in place: w never passes i, as each step writes at most one byte. In "a\r\nb" the
    // CR writes nothing and the LF is copied on the next step, which leaves "a\nb" and returns 3.
    size_t w = 0;
    for (size_t i = 0; i < total; ++i) {
        if (out[i] != '\r') {
            out[w++] = out[i];
        } else if (i + 1 < total) {
            if (out[i + 1] != '\n') out[w++] = '\r';
        } else {
            // The CR ends the buffer, so its LF may still be in the file. Reading 2 bytes of
            // "a\rb" fetches the b here, finds no LF and keeps the b for the next call. At the end
            // of the file or on an error the CR stands alone.
            char next;
            if (ReadRetry(fd, &next, 1) == 1) {
                if (next == '\n') {
                    out[w++] = '\n';
                } else {
                    out[w++] = '\r';
                    std::lock_guard<std::mutex> hold(g_textMutex);
                    g_textFiles[fd].pending = static_cast<unsigned char>(next);
                }
            } else {
                out[w++] = '\r';
            }
        }
    }
    return w;
}

// Counts the caller's bytes, not the added CRs. A chunk that fails is not counted at all, though
// part of it may have been written.
size_t WriteText(int fd, const char* data, size_t size)
{
    char chunk[8192];
    size_t done = 0;
    while (done < size) {
        size_t used = 0;
        size_t taken = 0;
        // Each character needs room for two bytes, as LF becomes CR LF; 4096 LFs fill the chunk
        // exactly.
        while (done + taken < size && used + 2 <= sizeof chunk) {
            const char c = data[done + taken++];
            if (c == '\n') chunk[used++] = '\r';
            chunk[used++] = c;
        }
        if (!WriteAll(fd, chunk, used)) return done;
        done += taken;
    }
    return done;
}

}  // namespace

void File_SetHooks(const FileHooks* hooks) { g_hooks.store(hooks, std::memory_order_release); }

// Starts in text mode and lets "b" take it away: "rb+" begins as FILE_READ | FILE_TEXT, loses
// FILE_TEXT at the b and gains FILE_WRITE at the plus sign. Other characters after the first
// letter are skipped.
int File_OpenMode(const char* path, const char* mode)
{
    if (Util_IsBadPtr(mode)) {
        Err_Set(ERR_BADARG);
        return 0;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(mode);
    while (*p >= 0x01 && *p <= 0x20) ++p;
    int flags;
    switch (*p) {
    case 'r': flags = FILE_READ | FILE_TEXT; break;
    case 'w': flags = FILE_WRITE | FILE_CREATE | FILE_TRUNCATE | FILE_TEXT; break;
    case 'a': flags = FILE_WRITE | FILE_CREATE | FILE_APPEND | FILE_TEXT; break;
    default: return 0;
    }
    for (++p; *p; ++p) {
        if (*p == '+') {
            flags |= FILE_READ | FILE_WRITE;
            break;
        }
        if (*p == 'b') {
            flags &= ~FILE_TEXT;
            if (p[1] == '+') {
                flags |= FILE_READ | FILE_WRITE;
                break;
            }
        }
    }
    return File_Open(path, flags);
}

int File_Open(const char* path, int flags)
{
    if (Util_IsBadPtr(path)) {
        Err_Set(ERR_BADARG);
        return 0;
    }
    const FileHooks* hooks = g_hooks.load(std::memory_order_acquire);
    if (!hooks) return File_OpenRaw(path, flags);

    // Lives outside the block below because path may point into it until the function returns.
    char rewritten[FILE_HOOK_PATH_SIZE];
    if (hooks->rewritePath) {
        memset(rewritten, 0, sizeof rewritten);
        if (hooks->rewritePath(path, rewritten, sizeof rewritten)) {
            // The buffer was zeroed, so finding no NUL means the hook filled all 256 bytes and the
            // path has no end. ENAMETOOLONG has no code of its own, so the caller gets 38.
            if (!memchr(rewritten, 0, sizeof rewritten)) {
                Err_FromErrno(ENAMETOOLONG);
                return 0;
            }
            path = rewritten;
        }
    }
    if (hooks->vetoOpen && hooks->vetoOpen(path, flags)) {
        Err_Set(ERR_BUSY);
        return 0;
    }
    const int file = File_OpenRaw(path, flags);
    if (file && hooks->checkOpened && hooks->checkOpened(path, file)) {
        // File_Close also tells the onClose hook. The error code is set afterwards, so nothing
        // done while closing can replace it.
        File_Close(file);
        Err_Set(ERR_BUSY);
        return 0;
    }
    return file;
}

int File_OpenRaw(const char* path, int flags)
{
    if (Util_IsBadPtr(path)) {
        Err_Set(ERR_BADARG);
        return 0;
    }
    const int access = flags & (FILE_READ | FILE_WRITE);
    int oflags = O_CLOEXEC;
    if (access == FILE_READ) oflags |= O_RDONLY;
    else if (access == FILE_WRITE) oflags |= O_WRONLY;
    else oflags |= O_RDWR;
    if (flags & FILE_CREATE) oflags |= O_CREAT;
    if (flags & FILE_TRUNCATE) oflags |= O_TRUNC;
    if (flags & FILE_APPEND) oflags |= O_APPEND;
    if (flags & FILE_EXCLUSIVE) oflags |= O_EXCL;
    int fd;
    do {
        fd = open(path, oflags, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        Err_FromErrno(errno);
        return 0;
    }
    std::lock_guard<std::mutex> hold(g_textMutex);
    // Descriptor numbers are reused, so both branches replace whatever an earlier file left under
    // this number.
    if (flags & FILE_TEXT) g_textFiles[fd] = TextState{};
    else g_textFiles.erase(fd);
    return ToHandle(fd);
}

size_t File_Read(void* buffer, size_t size, int file)
{
    if (Util_IsBadPtr(buffer)) {
        Err_Set(ERR_BADARG);
        return 0;
    }
    const int fd = ToFd(file);
    // An empty read returns before the read hook is asked.
    if (fd < 0 || size == 0) return 0;
    const FileHooks* hooks = g_hooks.load(std::memory_order_acquire);
    if (hooks && hooks->vetoRead && hooks->vetoRead(file, size)) {
        Err_Set(ERR_BUSY);
        return 0;
    }
    if (IsText(fd)) return ReadText(fd, static_cast<char*>(buffer), size);
    const ssize_t n = ReadRetry(fd, buffer, size);
    if (n < 0) {
        Err_FromErrno(errno);
        return 0;
    }
    return static_cast<size_t>(n);
}

size_t File_Write(const void* buffer, size_t size, int file)
{
    if (Util_IsBadPtr(buffer)) {
        Err_Set(ERR_BADARG);
        return 0;
    }
    const int fd = ToFd(file);
    if (fd < 0) return 0;
    const char* data = static_cast<const char*>(buffer);
    if (IsText(fd)) return WriteText(fd, data, size);
    // In binary mode a failure counts as 0 bytes, even if part of the data was written.
    return WriteAll(fd, data, size) ? size : 0;
}

// Offsets count the file's raw bytes in text mode too, with CR LF as two. After 2 bytes of "a\rb"
// were read, the descriptor stands at 3 but the caller at 2, so a relative move by 0 is sent as -1
// and gives 2. The kept byte is dropped only once lseek has succeeded, so a failed seek loses
// nothing.
int64_t File_Seek(int file, int64_t offset, int origin)
{
    const int fd = ToFd(file);
    if (fd < 0) return -1;
    std::lock_guard<std::mutex> hold(g_textMutex);
    auto it = g_textFiles.find(fd);
    // A byte kept from a look-ahead was read from the descriptor but not by the caller.
    if (it != g_textFiles.end() && it->second.pending >= 0 && origin == SEEK_CUR) --offset;
    const off_t pos = lseek(fd, static_cast<off_t>(offset), origin);
    if (pos < 0) {
        Err_FromErrno(errno);
        return -1;
    }
    if (it != g_textFiles.end()) it->second.pending = -1;
    return pos;
}

// Counts bytes as stored, so a text-mode file with CR LF line ends yields fewer bytes through
// File_Read.
int64_t File_Size(int file)
{
    const int fd = ToFd(file);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        Err_FromErrno(errno);
        return -1;
    }
    return st.st_size;
}

void File_Close(int file)
{
    const int fd = ToFd(file);
    if (fd < 0) return;
    const FileHooks* hooks = g_hooks.load(std::memory_order_acquire);
    // Runs while the descriptor is still open, so the hook can still use the handle.
    if (hooks && hooks->onClose) hooks->onClose(file);
    {
        // The entry must go before the descriptor does: once closed, the number can be given to an
        // open in another thread, and a later erase would remove that file's new entry.
        std::lock_guard<std::mutex> hold(g_textMutex);
        g_textFiles.erase(fd);
    }
    close(fd);
}
