#include "app/CLogFile.h"

#include <cstdarg>
#include <cstring>

#include "foundation/Format.h"
#include "platform/Process.h"

namespace {

const char kStartBanner[] = "\n=============== APPLICATION STARTED ================\n\n";
const char kCloseBanner[] = "\n=============== APPLICATION CLOSED ================\n\n";
// Longest full name accepted; a longer one is an open failure.
constexpr size_t kPathMax = 4095;

// The original took short relative names beside the program; absolute names (and the old
// drive-letter form) stand as given.
CString ResolveLogName(const char* fileName) {
    size_t len = std::strlen(fileName);
    if (len <= 3 || fileName[0] == '/' || fileName[1] == ':') return CString(fileName);
    return fl::ProgramFolder() + "/" + fileName;
}

}  // namespace

CLogFile::CLogFile() { m_line[0] = '\0'; }

CLogFile::~CLogFile() {
    if (m_stream) m_stream->Abort();
}

int CLogFile::Open(const char* fileName, int append) {
    if (!fileName) return 0;
    m_fileName = fileName;
    CString full = ResolveLogName(fileName);
    if (static_cast<size_t>(full.GetLength()) > kPathMax) return 0;
    UINT flags = CFile::modeCreate | CFile::modeWrite | CFile::shareDenyNone;
    if (append) flags |= CFile::modeNoTruncate | CFile::modeAppend;
    auto stream = std::make_unique<CStdioFile>();
    if (!stream->Open(full, flags)) return 0;
    m_stream = std::move(stream);
    WriteRaw(kStartBanner);
    return 1;
}

void CLogFile::Printf(const char* format, ...) {
    if (!m_stream) return;
    m_lock.Lock();
    va_list args;
    va_start(args, format);
    Str_FormatV(m_line, sizeof m_line, format, args);
    va_end(args);
    m_line[kLineMax - 1] = '\0';
    WriteRaw(m_line);
    m_lock.Unlock();
}

void CLogFile::Close() {
    if (!m_stream) return;
    WriteRaw(kCloseBanner);
    try {
        m_stream->Close();
    } catch (const CFileException&) {
        m_stream->Abort();
    }
    m_stream.reset();
}

bool CLogFile::FormatRecord(const char* text, const SYSTEMTIME& when, CString* record) {
    CString body(text ? text : "");
    body.Trim(" \r\n");
    if (body.IsEmpty()) return false;
    // The stream is in text mode: a line ends in LF here and CR LF on disk. A CR LF of the
    // text would reach the disk as CR CR LF, which a pager shows as a stray CR.
    body.Replace("\r\n", "\n");
    // Continuation lines stand under the first line's text, past "[YYYY-MM-DD hh:mm:ss] ".
    body.Replace("\n", "\n                      ");
    record->Format("[%02u-%02u-%02u %02u:%02u:%02u] %s\n", unsigned(when.wYear), unsigned(when.wMonth),
                   unsigned(when.wDay), unsigned(when.wHour), unsigned(when.wMinute), unsigned(when.wSecond),
                   body.GetString());
    return true;
}

void CLogFile::WriteRaw(const char* text) {
    // A log that cannot be written must not stop the program: the record is lost.
    try {
        m_stream->WriteString(text);
        m_stream->Flush();
    } catch (const CFileException&) {
    }
}
