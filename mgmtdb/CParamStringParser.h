// Reads a text line by line and a line token by token, cutting the text in place. Reading
// past the end where the caller does not allow it throws a heap CParamStringParserException
// (caught by pointer, deleted by the catcher).
#pragma once

#include <cstddef>
#include <cstdint>

class CParamStringParser;

class CParamStringParserException {
public:
    enum : int32_t { noToken = 1, noLine = 16 };

    explicit CParamStringParserException(int32_t code) : m_code(code) {}
    ~CParamStringParserException();
    CParamStringParserException(const CParamStringParserException&) = delete;
    CParamStringParserException& operator=(const CParamStringParserException&) = delete;

    void Delete() { delete this; }

    int32_t m_code;
    int32_t m_position = -1;     // the cursor's offset, -1 when there is none
    char m_excerpt[20] = {};     // text at the current line or token start
    CParamStringParser* m_reader = nullptr;
};

class CParamStringParser {
public:
    CParamStringParser() = default;
    ~CParamStringParser();
    CParamStringParser(const CParamStringParser&) = delete;
    CParamStringParser& operator=(const CParamStringParser&) = delete;

    enum BufferMode { copyBuffer = 0, borrowBuffer = 1, adoptBuffer = 2 };

    // Copies the text (null counts as ""), drops trailing blanks (codes 1 to 32) and puts
    // the cursor on the first character above code 32.
    void SetText(const char* text);
    // borrowBuffer reads the caller's memory in place (it must hold length + 1 bytes, the
    // last a terminator); adoptBuffer takes over malloc'ed memory of that size; any other
    // mode copies the bytes.
    void SetBuffer(char* buffer, size_t length, int mode);

    // Next non-empty line, leading blanks kept, trailing CRs dropped; "" at the end when
    // allowEnd is set, else code 16.
    const char* GetLine(bool allowEnd);
    // Next token ending at a blank, or at a character of `separators` when given (blanks
    // then belong to the token). `terminator` receives the character that ended it.
    const char* GetToken(bool allowEnd, const char* separators = nullptr, char* terminator = nullptr);
    // The rest of the text after the blanks at the cursor.
    const char* GetRest();

    CParamStringParserException* GetPendingException() const { return m_pending; }

private:
    friend class CParamStringParserException;
    [[noreturn]] void ThrowParamStringError(int32_t code);
    void FreeBuffer();
    bool Reserve(size_t length);

    CParamStringParserException* m_pending = nullptr;
    size_t m_start = 0;          // start of the current line or token
    size_t m_capacity = 0;
    size_t m_length = 0;
    char* m_buffer = nullptr;
    size_t m_cursor = 0;
    bool m_owned = false;
};
