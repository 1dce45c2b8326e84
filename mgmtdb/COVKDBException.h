// A failure of the management database layer: one of fifteen codes and an optional text.
// Thrown as a heap object (`throw new COVKDBException`), caught by pointer and deleted by
// the catcher with Delete().
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/CFile.h"
#include "platform/WinTypes.h"

class COVKDBException : public CException {
public:
    enum : int32_t {
        outOfMemory = 0,
        accessDenied = 1,
        connectFailed = 2,
        noConnectString = 3,
        updateFailed = 4,
        truncation = 5,
        wrongSequence = 6,
        addNewFailed = 7,
        readOnly = 8,
        writeOnly = 9,
        deleteFailed = 10,
        unknown = 11,
        missingTables = 12,
        corruptFileName = 13,
        allocFailed = 14,
    };
    static constexpr size_t kMaxText = 255;

    COVKDBException(int32_t code, const char* text);

    void Delete() { delete this; }

    // The exception's own text, or that of its code; nothing for an unknown code.
    void GetMessageText(char* buffer, size_t size) const;
    CString GetErrorMessage() const override;
    using CException::GetErrorMessage;

    // The fixed text of a code, or null outside 0 to 14.
    static const char* CodeText(int32_t code);

    int32_t m_code;
    char m_text[kMaxText + 1];
};

[[noreturn]] void RaiseDBError(int32_t code, const char* text);
[[noreturn]] void RaiseDBErrorFormat(int32_t code, const char* format, ...) FL_PRINTF(2, 3);
