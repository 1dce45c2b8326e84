/*
 * Cuts one text buffer into lines and tokens by writing terminators into it, so the results point
 * into that buffer and last only until the text is replaced or the reader is destroyed. SetText
 * and SetBuffer load the text; GetLine, GetToken and GetRest then move one shared cursor, while
 * m_start remembers where the current piece began, for error excerpts. After GetLine the cursor is
 * already past the line, so splitting that line takes a second reader. A reader and its latest
 * exception point at each other, and whichever dies first clears the other's pointer.
 */
#include "mgmtdb/CParamStringParser.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "mgmtdb/CSString.h"

namespace {

char g_emptyText[1] = {'\0'};

}  // namespace

CParamStringParserException::~CParamStringParserException() {
    // Otherwise GetPendingException would return a deleted object.
    if (m_reader && m_reader->m_pending == this) m_reader->m_pending = nullptr;
}

CParamStringParser::~CParamStringParser() {
    FreeBuffer();
    if (m_pending) m_pending->m_reader = nullptr;
}

void CParamStringParser::FreeBuffer() {
    if (m_owned) free(m_buffer);
    m_buffer = nullptr;
    m_owned = false;
    m_capacity = m_length = m_cursor = m_start = 0;
}

bool CParamStringParser::Reserve(size_t length) {
    // Only an owned block is reused, so copying a text never writes into borrowed memory. The 80
    // spare bytes save allocations: after a 100-character text the capacity is 180, enough for up
    // to 179 characters.
    if (m_owned && m_capacity >= length + 1) return true;
    char* fresh = static_cast<char*>(malloc(length + 80));
    if (!fresh) throw std::bad_alloc();
    // Released only after the allocation succeeded, so a failure leaves the old text in place.
    FreeBuffer();
    m_buffer = fresh;
    m_capacity = length + 80;
    m_owned = true;
    return true;
}

void CParamStringParser::SetText(const char* text) {
    if (!text) text = "";
    size_t len = strlen(text);
    // The text may be our own buffer's content; copy it aside before replacing that.
    if (m_buffer && text >= m_buffer && text < m_buffer + m_capacity) {
        char* copy = strndup(text, len);
        if (!copy) throw std::bad_alloc();
        SetText(copy);
        free(copy);
        return;
    }
    Reserve(len);
    memcpy(m_buffer, text, len + 1);
    while (len > 0 && IsBlankByte(m_buffer[len - 1])) m_buffer[--len] = '\0';
    m_length = len;
    m_cursor = 0;
    while (m_cursor < m_length && IsBlankByte(m_buffer[m_cursor])) ++m_cursor;
    m_start = m_cursor;
}

void CParamStringParser::SetBuffer(char* buffer, size_t length, int mode) {
    if (mode == borrowBuffer || mode == adoptBuffer) {
        FreeBuffer();
        m_buffer = buffer;
        m_capacity = length;
        // Adopted memory is later released with free. Borrowed memory stays the caller's, but
        // reading still writes terminators into it.
        m_owned = mode == adoptBuffer;
    } else {
        if (!buffer) length = 0;
        if (m_buffer && buffer >= m_buffer && buffer < m_buffer + m_capacity) {
            // Copying from our own buffer: take the bytes aside before it is replaced.
            std::string copy(buffer, length);
            SetBuffer(copy.data(), length, copyBuffer);
            return;
        }
        Reserve(length);
        if (length) memcpy(m_buffer, buffer, length);
        m_buffer[length] = '\0';
    }
    m_length = length;
    // Unlike SetText, this keeps leading and trailing blanks.
    m_cursor = m_start = 0;
}

const char* CParamStringParser::GetLine(bool allowEnd) {
    char* b = m_buffer;
    while (b && m_cursor < m_length) {
        // Set before the blanks are skipped, which keeps a line's indent. The text "ab\r\n\n  cd"
        // gives "ab", passes over the empty line and then gives "  cd".
        m_start = m_cursor;
        size_t p = m_cursor;
        while (p < m_length && IsBlankByte(b[p]) && b[p] != '\n') ++p;
        if (p >= m_length || b[p] == '\0') {
            m_cursor = m_length;   // a NUL ends the text
            break;
        }
        if (b[p] == '\n') {
            m_cursor = p + 1;
            continue;
        }
        size_t e = p;
        while (e < m_length && b[e] != '\0' && b[e] != '\n') ++e;
        if (e < m_length && b[e] == '\n') {
            b[e] = '\0';
            m_cursor = e + 1;
        } else {
            m_cursor = e;
        }
        while (e > m_start && b[e - 1] == '\r') b[--e] = '\0';
        return b + m_start;
    }
    if (allowEnd) return g_emptyText;
    ThrowParamStringError(CParamStringParserException::noLine);
}

const char* CParamStringParser::GetToken(bool allowEnd, const char* separators, char* terminator) {
    if (terminator) *terminator = '\0';
    char* b = m_buffer;
    if (!b || m_cursor >= m_length) return g_emptyText;
    size_t p = m_cursor;
    while (p < m_length && IsBlankByte(b[p])) ++p;
    if (p >= m_length || b[p] == '\0') {
        m_cursor = p;
        if (allowEnd) return g_emptyText;
        ThrowParamStringError(CParamStringParserException::noToken);
    }
    m_start = p;
    size_t e = p;
    // With "," as separators, "a b,c" gives "a b" and then "c"; without separators the first token
    // is "a".
    if (separators && *separators) {
        while (e < m_length && b[e] != '\0' && !strchr(separators, b[e])) ++e;
    } else {
        while (e < m_length && b[e] != '\0' && !IsBlankByte(b[e])) ++e;
    }
    char end = e < m_length ? b[e] : '\0';
    if (terminator) *terminator = end;
    if (end != '\0') {
        b[e] = '\0';
        // Only the one ending character is consumed, so "a,,b" split at "," yields an empty token
        // in the middle. Its terminator is ',', which tells it from the "" at the end of the text.
        m_cursor = e + 1;
    } else {
        m_cursor = e;
    }
    return b + m_start;
}

const char* CParamStringParser::GetRest() {
    if (!m_buffer) return g_emptyText;
    while (m_cursor < m_length && IsBlankByte(m_buffer[m_cursor])) ++m_cursor;
    m_start = m_cursor;
    // The cursor stays at the start of the rest and nothing is cut, so a second call returns the
    // same text.
    return m_buffer + m_cursor;
}

void CParamStringParser::ThrowParamStringError(int32_t code) {
    auto* error = new CParamStringParserException(code);
    // Position and excerpt are filled only if something other than blanks follows m_start. When
    // GetLine is called with the cursor at the end, m_start still marks the piece read before,
    // which then supplies the excerpt.
    bool textLeft = false;
    if (m_buffer && m_start < m_length) {
        for (size_t i = m_start; i < m_length && m_buffer[i] != '\0'; ++i)
            if (!IsBlankByte(m_buffer[i])) {
                textLeft = true;
                break;
            }
    }
    if (textLeft) {
        error->m_position = static_cast<int32_t>(m_cursor);
        size_t n = strnlen(m_buffer + m_start, 19);
        if (m_start + n > m_length) n = m_length - m_start;
        memcpy(error->m_excerpt, m_buffer + m_start, n);
        error->m_excerpt[n] = '\0';
        // The dots and their terminator fill bytes 16 to 19. A text of 17 characters is shown
        // whole; from 18 on, the first 16 are kept and "..." follows.
        if (n == 18 || n == 19) memcpy(error->m_excerpt + 16, "...", 4);
    }
    // Only the newest exception stays linked; an older one not yet deleted must no longer reach
    // for this reader.
    if (m_pending) m_pending->m_reader = nullptr;
    m_pending = error;
    error->m_reader = this;
    throw error;
}
