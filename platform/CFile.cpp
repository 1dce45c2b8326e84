/*
 * Implements file access over POSIX descriptors, with failed system calls turned into exceptions
 * that carry errno, a cause and the file name. CFile passes reads, writes and seeks straight to
 * the descriptor, while CStdioFile puts a read buffer and a write buffer in front of it and
 * translates line ends in text mode. Unread bytes and unwritten bytes never coexist: reading
 * flushes pending writes first, and writing first seeks back over what was read ahead. The
 * descriptor's own offset therefore differs from the caller's position, which GetPosition works
 * out from both buffers.
 */
#include "platform/CFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SafeFile.h"

namespace {

const size_t kIoChunk = 64 * 1024;

}  // namespace

BOOL CException::GetErrorMessage(char* buffer, UINT maxLen, UINT* helpContext) const {
    if (helpContext) *helpContext = 0;
    if (!buffer || maxLen == 0) return FALSE;
    CString text = GetErrorMessage();
    // One byte is kept for the terminator: with maxLen 5, "Out of memory." becomes "Out " and a
    // null. The result is still TRUE, so truncation is not reported.
    size_t n = std::min(static_cast<size_t>(text.GetLength()), static_cast<size_t>(maxLen - 1));
    std::memcpy(buffer, text.GetString(), n);
    buffer[n] = '\0';
    return !text.IsEmpty();
}

// The text is kept in what_ because the returned pointer must outlive this call; it stays valid
// until the next what() or the end of the exception. Building the text may itself throw, and in a
// noexcept function that would end the program, so a failure gives an empty text.
const char* CException::what() const noexcept {
    try {
        what_ = GetErrorMessage().Str();
    } catch (...) {
        what_.clear();
    }
    return what_.c_str();
}

// Groups errno values into the coarser causes. The grouping loses detail, so ThrowOsError stores
// the errno value next to the cause.
int CFileException::OsErrorToException(LONG osError) {
    switch (osError) {
        case 0: return none;
        case ENOENT: return fileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
        case EINVAL: return badPath;
        case EMFILE:
        case ENFILE: return tooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case EEXIST: return accessDenied;
        case EBADF: return invalidFile;
        case EBUSY:
        case ETXTBSY: return sharingViolation;
        case ESPIPE:
        case EOVERFLOW: return badSeek;
        case EIO: return hardIO;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return diskFull;
        default: return genericException;
    }
}

void CFileException::ThrowOsError(LONG osError, const char* fileName) {
    throw CFileException(OsErrorToException(osError), osError, fileName);
}

CString CFileException::GetErrorMessage() const {
    // Indexed by m_cause, so the order must match the enum in the header entry for entry. A new
    // cause needs its text at the same place, and the bound below must name the last one.
    static const char* const kCauses[] = {
        "no error",
        "an unspecified error occurred",
        "the file was not found",
        "the path is invalid",
        "too many files are open",
        "access was denied",
        "the file handle is invalid",
        "the current directory cannot be removed",
        "the directory is full",
        "the file position cannot be set",
        "a hardware input/output error occurred",
        "the file is in use",
        "the file is locked",
        "the disk is full",
        "the end of the file was reached unexpectedly",
        "the path does not name a regular file (it is a pipe, device or socket)",
    };
    // m_cause is a public int and may hold anything; a value outside the table reads as the
    // unspecified error.
    const char* cause = (m_cause >= 0 && m_cause <= notRegularFile) ? kCauses[m_cause] : kCauses[genericException];
    CString text;
    const char* name = m_strFileName.IsEmpty() ? "file" : m_strFileName.GetString();
    if (m_lOsError != 0 && m_cause != endOfFile)
        text.Format("%s: %s (%s)", name, cause, std::strerror(static_cast<int>(m_lOsError)));
    else
        text.Format("%s: %s", name, cause);
    return text;
}

CFile::CFile(const char* fileName, UINT openFlags) {
    CFileException error;
    // When this throws, the destructor does not run, but a failed Open has left no descriptor
    // behind to close.
    if (!Open(fileName, openFlags, &error)) throw error;
}

// Within a destructor the call reaches CFile's own Abort, not an override, and an error from
// closing goes unreported. Call Close to learn of one.
CFile::~CFile() { Abort(); }

// Any file already held is closed first, even if the new one then fails to open. After a failure
// m_fd is -1 but m_strFileName already holds the new name.
BOOL CFile::Open(const char* fileName, UINT openFlags, CFileException* error) {
    Abort();
    m_strFileName = fileName;
    int flags = 0;
    // The access mode sits in the two lowest bits; the unused value 3 opens for reading, like 0.
    switch (openFlags & 3) {
        case modeWrite: flags |= O_WRONLY; break;
        case modeReadWrite: flags |= O_RDWR; break;
        default: flags |= O_RDONLY; break;
    }
    // modeNoTruncate and modeCreateNew count only together with modeCreate. For example modeCreate
    // | modeWrite gives O_WRONLY | O_CREAT | O_TRUNC, which empties an existing file.
    if (openFlags & modeCreate) {
        flags |= O_CREAT;
        if (!(openFlags & modeNoTruncate)) flags |= O_TRUNC;
        if (openFlags & modeCreateNew) flags |= O_EXCL;
    }
    if (openFlags & modeAppend) flags |= O_APPEND;
    // Only a regular file: a pipe or a device in its place would hold the program (or
    // hand it endless bytes), and a directory opens read-only on Linux.
    int fd = -1;
    fl::SafeResult r = fl::OpenRegularFile(AT_FDCWD, fileName, flags, &fd);
    if (r != fl::SafeResult::ok) {
        // Saved at once, since building the exception below may call library functions that change
        // errno.
        const int err = errno;
        if (error) {
            // A folder is reported as accessDenied with EISDIR, matching OsErrorToException. Other
            // irregular files get errno 0, so their message ends after the cause without a system
            // text.
            if (r != fl::SafeResult::notRegular)
                *error = CFileException(CFileException::OsErrorToException(err), err, fileName);
            else if (err == EISDIR)
                *error = CFileException(CFileException::accessDenied, EISDIR, fileName);
            else
                *error = CFileException(CFileException::notRegularFile, 0, fileName);
        }
        return FALSE;
    }
    m_fd = fd;
    return TRUE;
}

void CFile::Attach(int fd, const char* fileName) {
    Abort();
    m_strFileName = fileName;
    m_fd = fd;
}

void CFile::Close() {
    if (m_fd < 0) return;
    int fd = m_fd;
    // Cleared before closing, so that the object counts as closed even when this throws and the
    // destructor does not close the same number again, which another open may have received by
    // then.
    m_fd = -1;
    // On Linux the descriptor is gone even when close reports EINTR, so that is neither retried
    // nor treated as an error.
    if (::close(fd) != 0 && errno != EINTR) ThrowErrno(errno);
}

void CFile::Abort() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

// CFile holds no bytes of its own, so there is only the open state to check. Nothing here forces
// data to the disk.
void CFile::Flush() {
    if (m_fd < 0) ThrowErrno(EBADF);
}

void CFile::ThrowErrno(int err) const { CFileException::ThrowOsError(err, m_strFileName); }

// Repeats short reads until count is met, so a result below count means the end of the file. An
// error after some bytes throws, and the number already read is lost to the caller.
UINT CFile::Read(void* buffer, UINT count) {
    if (m_fd < 0) ThrowErrno(EBADF);
    size_t done = 0;
    char* p = static_cast<char*>(buffer);
    while (done < count) {
        ssize_t n = ::read(m_fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(errno);
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<UINT>(done);
}

void CFile::Write(const void* buffer, UINT count) {
    if (m_fd < 0) ThrowErrno(EBADF);
    const char* p = static_cast<const char*>(buffer);
    size_t done = 0;
    // write may take only part of the bytes; the loop continues behind them. If a later round
    // fails, the earlier part is already in the file.
    while (done < count) {
        ssize_t n = ::write(m_fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(errno);
        }
        done += static_cast<size_t>(n);
    }
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
    if (m_fd < 0) ThrowErrno(EBADF);
    // Any value other than current and end counts from the beginning.
    int whence = from == current ? SEEK_CUR : (from == end ? SEEK_END : SEEK_SET);
    off_t pos = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (pos < 0) throw CFileException(CFileException::badSeek, errno, m_strFileName);
    return static_cast<ULONGLONG>(pos);
}

ULONGLONG CFile::GetPosition() const {
    if (m_fd < 0) ThrowErrno(EBADF);
    off_t pos = ::lseek(m_fd, 0, SEEK_CUR);
    if (pos < 0) ThrowErrno(errno);
    return static_cast<ULONGLONG>(pos);
}

ULONGLONG CFile::GetLength() const {
    if (m_fd < 0) ThrowErrno(EBADF);
    struct stat st;
    if (fstat(m_fd, &st) != 0) ThrowErrno(errno);
    return static_cast<ULONGLONG>(st.st_size);
}

void CFile::SetLength(ULONGLONG newLength) {
    if (m_fd < 0) ThrowErrno(EBADF);
    if (::ftruncate(m_fd, static_cast<off_t>(newLength)) != 0) ThrowErrno(errno);
}

CString CFile::GetFileName() const {
    // "/x/y" gives "y", a name without a slash is returned whole, and one ending in a slash gives
    // an empty string.
    int slash = m_strFileName.ReverseFind('/');
    return slash < 0 ? m_strFileName : m_strFileName.Mid(slash + 1);
}

void CFile::Rename(const char* oldName, const char* newName) {
    // A null name never reaches rename; it is reported as EINVAL, which maps to badPath. The
    // exception names the old file even if the new name caused the failure.
    if (!oldName || !newName || ::rename(oldName, newName) != 0)
        CFileException::ThrowOsError(oldName && newName ? errno : EINVAL, oldName);
}

void CFile::Remove(const char* fileName) {
    if (!fileName || ::unlink(fileName) != 0) CFileException::ThrowOsError(fileName ? errno : EINVAL, fileName);
}

BOOL CFile::ReadWholeFile(const char* fileName, std::string& out, size_t maxBytes, CFileException* error) {
    out.clear();
    CFile f;
    return f.Open(fileName, modeRead | shareDenyNone, error) && f.ReadToEnd(out, maxBytes, error);
}

BOOL CFile::ReadToEnd(std::string& out, size_t maxBytes, CFileException* error) {
    out.clear();
    // A file already larger than the cap is refused before a byte of it is read.
    struct stat st;
    // Only what lies behind the position counts: with a cap of 100, a file of 150 bytes read from
    // 60 has 90 left and passes. With no open file the check is skipped, and Read below reports
    // EBADF.
    off_t at = m_fd >= 0 ? ::lseek(m_fd, 0, SEEK_CUR) : -1;
    if (at >= 0 && fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > at &&
        static_cast<uint64_t>(st.st_size - at) > maxBytes) {
        if (error) *error = CFileException(CFileException::genericException, EFBIG, m_strFileName);
        return FALSE;
    }
    try {
        char chunk[kIoChunk];
        for (;;) {
            UINT n = Read(chunk, sizeof chunk);
            if (n == 0) break;
            // Checked again for each chunk because the file may grow after fstat, or have no
            // usable size there. Exactly maxBytes bytes are accepted; on refusal out is left
            // empty, never partly filled.
            if (out.size() + n > maxBytes) {
                out.clear();
                if (error) *error = CFileException(CFileException::genericException, EFBIG, m_strFileName);
                return FALSE;
            }
            out.append(chunk, n);
        }
        return TRUE;
    } catch (const CFileException& e) {
        out.clear();
        if (error) *error = e;
        return FALSE;
    }
}

CStdioFile::CStdioFile(const char* fileName, UINT openFlags) {
    CFileException error;
    if (!Open(fileName, openFlags, &error)) throw error;
}

CStdioFile::~CStdioFile() {
    try {
        // Must happen here, while the buffer and the descriptor both still exist: the base
        // destructor that follows only closes.
        FlushWrites();
    } catch (...) {
        // A destructor cannot report; Close() is where a failed write is seen.
    }
}

BOOL CStdioFile::Open(const char* fileName, UINT openFlags, CFileException* error) {
    // Drops buffered writes of a file still open instead of saving them; call Close before
    // reopening to keep them.
    Abort();
    text_ = !(openFlags & typeBinary);
    return CFile::Open(fileName, openFlags, error);
}

void CStdioFile::Close() {
    if (m_fd < 0) return;
    try {
        FlushWrites();
    } catch (...) {
        // The descriptor is released even though the flush failed, so the object ends up closed
        // before the caller sees the error.
        CFile::Abort();
        DropReadBuffer();
        throw;
    }
    DropReadBuffer();
    CFile::Close();
}

void CStdioFile::Abort() {
    wbuf_.clear();
    DropReadBuffer();
    CFile::Abort();
}

void CStdioFile::Flush() {
    FlushWrites();
    CFile::Flush();
}

void CStdioFile::FlushWrites() {
    if (wbuf_.empty() || m_fd < 0) return;
    std::string pending;
    // The buffer is emptied before writing, so that after a failure Close or the destructor does
    // not write the same bytes a second time.
    pending.swap(wbuf_);
    CFile::Write(pending.data(), static_cast<UINT>(pending.size()));
}

void CStdioFile::DropReadBuffer() {
    rbuf_.clear();
    rpos_ = 0;
}

// Drops the bytes already handed out and appends the next chunk behind the unread ones. Unread
// bytes move to the front and rpos_ becomes 0, so callers must not keep an index into rbuf_ across
// the call. False means the end of the file, though unread bytes may remain.
bool CStdioFile::FillBuffer() {
    if (rpos_ > 0) {
        rbuf_.erase(0, rpos_);
        rpos_ = 0;
    }
    char chunk[kIoChunk];
    UINT n = CFile::Read(chunk, sizeof chunk);
    rbuf_.append(chunk, n);
    return n > 0;
}

UINT CStdioFile::Read(void* buffer, UINT count) {
    FlushWrites();
    char* out = static_cast<char*>(buffer);
    UINT done = 0;
    while (done < count) {
        if (rpos_ >= rbuf_.size() && !FillBuffer()) break;
        char c = rbuf_[rpos_];
        if (text_ && c == '\r') {
            // A CR at the end of the buffer needs the next byte before it can be judged.
            // FillBuffer keeps the CR, now at index 0, so the test below still works; a CR with no
            // LF after it is handed out unchanged.
            if (rpos_ + 1 >= rbuf_.size()) FillBuffer();
            if (rpos_ + 1 < rbuf_.size() && rbuf_[rpos_ + 1] == '\n') {
                ++rpos_;
                c = '\n';
            }
        }
        ++rpos_;
        out[done++] = c;
    }
    return done;
}

void CStdioFile::Write(const void* buffer, UINT count) {
    if (m_fd < 0) ThrowErrno(EBADF);
    if (rpos_ < rbuf_.size()) {
        // Writing after reading continues at the logical position.
        Seek(0, current);
    }
    const char* p = static_cast<const char*>(buffer);
    for (UINT i = 0; i < count; ++i) {
        if (text_ && p[i] == '\n') wbuf_ += '\r';
        wbuf_ += p[i];
    }
    // Small writes gather until 64 KiB, so a disk error may show up only in a later Write, Flush
    // or Close.
    if (wbuf_.size() >= kIoChunk) FlushWrites();
}

ULONGLONG CStdioFile::Seek(LONGLONG offset, UINT from) {
    // Taken before the buffers are emptied, since dropping unread bytes would lose how far the
    // descriptor had read ahead. The flush must also precede the seek, so that pending bytes land
    // at the old place and count towards the end.
    ULONGLONG logical = GetPosition();
    FlushWrites();
    DropReadBuffer();
    if (from == current) {
        offset += static_cast<LONGLONG>(logical);
        from = begin;
    }
    return CFile::Seek(offset, from);
}

ULONGLONG CStdioFile::GetPosition() const {
    ULONGLONG pos = CFile::GetPosition();
    // With the descriptor at 1000 and 700 of the buffered bytes unread, the position is 300.
    // Pending writes add their translated size, so in text mode an LF counts as two.
    return pos - (rbuf_.size() - rpos_) + wbuf_.size();
}

ULONGLONG CStdioFile::GetLength() const {
    // Pending bytes must reach the file to be counted, so this const method may write and may
    // throw a write error.
    const_cast<CStdioFile*>(this)->FlushWrites();
    return CFile::GetLength();
}

void CStdioFile::SetLength(ULONGLONG newLength) {
    FlushWrites();
    DropReadBuffer();
    CFile::SetLength(newLength);
}

BOOL CStdioFile::ReadString(CString& line) {
    FlushWrites();
    std::string acc;
    // Tells an empty line from the end of the file: "a\n\nb" gives "a", "", "b" and only then
    // FALSE. A last line without LF is still returned.
    bool any = false;
    for (;;) {
        if (rpos_ >= rbuf_.size() && !FillBuffer()) break;
        any = true;
        size_t nl = rbuf_.find('\n', rpos_);
        size_t stop = nl == std::string::npos ? rbuf_.size() : nl;
        acc.append(rbuf_, rpos_, stop - rpos_);
        if (nl == std::string::npos) {
            rpos_ = rbuf_.size();
            continue;
        }
        rpos_ = nl + 1;
        // The CR of a CR LF pair may have come with an earlier buffer.
        if (text_ && !acc.empty() && acc.back() == '\r') acc.pop_back();
        break;
    }
    line = CString(std::string_view(acc));
    return any;
}

char* CStdioFile::ReadString(char* buffer, UINT maxLen) {
    if (!buffer || maxLen == 0) return nullptr;
    UINT n = 0;
    char c;
    // A line longer than the buffer comes in pieces: with maxLen 4, "hello\n" gives "hel", then
    // "lo\n". With maxLen 1 nothing can be read, and the result is null as at the end of the file.
    while (n + 1 < maxLen && Read(&c, 1) == 1) {
        buffer[n++] = c;
        if (c == '\n') break;
    }
    buffer[n] = '\0';
    return n ? buffer : nullptr;
}

void CStdioFile::WriteString(const char* text) {
    if (text) Write(text, static_cast<UINT>(std::strlen(text)));
}
