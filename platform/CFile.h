// Files with the class library's interface over POSIX descriptors.
//
// CFile is always binary. CStdioFile is text mode unless opened with typeBinary: a write
// turns every LF into CR LF (so "a\r\n" reaches the disk as 61 0D 0D 0A) and a read turns
// CR LF into LF. Share modes are accepted and ignored. Files the layer creates get mode
// 0600; rewriting an existing file keeps its mode. Only a regular file opens: a pipe,
// device or socket in its place is refused at once (never waited on), as is a folder.
// Errors are thrown as CFileException (by value) or reported through the optional
// exception of Open.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "platform/CString.h"
#include "platform/WinTypes.h"

typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;

// Base of the layer's exceptions; what() and GetErrorMessage give a readable text.
class CException : public std::exception {
public:
    ~CException() override = default;
    // Copies at most maxLen - 1 bytes and a terminator; FALSE when there is no text.
    virtual BOOL GetErrorMessage(char* buffer, UINT maxLen, UINT* helpContext = nullptr) const;
    virtual CString GetErrorMessage() const = 0;
    const char* what() const noexcept override;

private:
    mutable std::string what_;
};

class CMemoryException : public CException {
public:
    CString GetErrorMessage() const override { return "Out of memory."; }
};

class CFileException : public CException {
public:
    enum {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
        // Our own: the name is there but is no regular file (a pipe, device or socket).
        notRegularFile,
    };

    CFileException(int cause = none, LONG osError = 0, const char* fileName = nullptr)
        : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

    // "<file>: <what went wrong>" in plain words, e.g. "/x/y: the file was not found".
    CString GetErrorMessage() const override;
    using CException::GetErrorMessage;

    // The cause for an errno value.
    static int OsErrorToException(LONG osError);
    [[noreturn]] static void ThrowOsError(LONG osError, const char* fileName = nullptr);

    int m_cause;
    LONG m_lOsError;       // errno, 0 when none
    CString m_strFileName;
};

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
        // Our own additions: fail when the file exists (O_EXCL), and write at the end
        // whatever else wrote meanwhile (O_APPEND).
        modeCreateNew = 0x10000,
        modeAppend = 0x20000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile() = default;
    // Throws CFileException when the file cannot be opened.
    CFile(const char* fileName, UINT openFlags);
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    virtual BOOL Open(const char* fileName, UINT openFlags, CFileException* error = nullptr);
    // Takes over a descriptor opened elsewhere (for example by SafeFile.h), closing any
    // file held; binary, like every CFile.
    void Attach(int fd, const char* fileName);
    virtual void Close();            // throws when a buffered write fails
    virtual void Abort();            // closes without throwing
    virtual void Flush();

    // Bytes read, 0 at the end of the file.
    virtual UINT Read(void* buffer, UINT count);
    virtual void Write(const void* buffer, UINT count);
    virtual ULONGLONG Seek(LONGLONG offset, UINT from);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetPosition() const;
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG newLength);

    CString GetFilePath() const { return m_strFileName; }
    CString GetFileName() const;     // the last path component
    BOOL IsOpen() const { return m_fd >= 0; }
    int GetDescriptor() const { return m_fd; }

    static void Rename(const char* oldName, const char* newName);
    static void Remove(const char* fileName);

    // Reads a whole file of at most maxBytes bytes (binary). FALSE with the error filled
    // in when it cannot be read, is no regular file (cause notRegularFile: a pipe is never
    // waited on) or is larger than the cap (cause genericException, m_lOsError EFBIG).
    static BOOL ReadWholeFile(const char* fileName, std::string& out, size_t maxBytes, CFileException* error = nullptr);
    // The same for the rest of an open file, from its position.
    BOOL ReadToEnd(std::string& out, size_t maxBytes, CFileException* error = nullptr);

protected:
    [[noreturn]] void ThrowErrno(int err) const;

    int m_fd = -1;
    CString m_strFileName;
};

class CStdioFile : public CFile {
public:
    CStdioFile() = default;
    CStdioFile(const char* fileName, UINT openFlags);
    ~CStdioFile() override;

    BOOL Open(const char* fileName, UINT openFlags, CFileException* error = nullptr) override;
    void Close() override;
    void Abort() override;
    void Flush() override;
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetPosition() const override;
    ULONGLONG GetLength() const override;
    void SetLength(ULONGLONG newLength) override;

    // Next line without its LF; FALSE at the end of the file.
    BOOL ReadString(CString& line);
    // Next line with its LF, at most maxLen - 1 bytes and a terminator; null at the end.
    char* ReadString(char* buffer, UINT maxLen);
    void WriteString(const char* text);

    BOOL IsTextMode() const { return text_; }

private:
    bool FillBuffer();
    void FlushWrites();
    void DropReadBuffer();

    bool text_ = true;
    std::string rbuf_;       // bytes read from the descriptor, not yet handed out
    size_t rpos_ = 0;
    std::string wbuf_;       // translated bytes not yet written
};
