// The day's log file: a start banner, time-stamped records, a closing banner. Written in
// text mode, so every LF reaches the disk as CR LF; people read it, so every line ends in one
// CR LF.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/CFile.h"
#include "platform/Clock.h"
#include "platform/CString.h"
#include "platform/Sync.h"

class CLogFile {
public:
    // One formatted record: at most kLineMax - 1 characters.
    static constexpr size_t kLineMax = 10240;

    CLogFile();
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // 1 when open. A relative name of more than three characters lies beside the program;
    // absolute names and names with a drive letter are used unchanged. Append keeps what
    // the file holds; otherwise it is emptied. Writes the start banner.
    int Open(const char* fileName, int append);
    // Formats a record and writes it at once; nothing without an open file.
    void Printf(const char* format, ...) FL_PRINTF(2, 3);
    // Writes the closing banner and closes.
    void Close();

    // The record of one log line: "[YYYY-MM-DD hh:mm:ss] text\n", the text trimmed of
    // blanks, CR and LF, its line ends (CR LF or LF) made LF and its later lines indented
    // under the first. False for a blank text.
    static bool FormatRecord(const char* text, const SYSTEMTIME& when, CString* record);

    bool IsOpen() const { return m_stream != nullptr; }
    const CString& GetFileName() const { return m_fileName; }

private:
    void WriteRaw(const char* text);

    std::unique_ptr<CStdioFile> m_stream;
    CCriticalSection m_lock;
    char m_line[kLineMax];
    CString m_fileName;
};
