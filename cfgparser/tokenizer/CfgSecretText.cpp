#include "cfgparser/CfgSecretText.h"

#include <cstring>
#include <initializer_list>

#include "foundation/Ascii.h"
#include "foundation/SecretWipe.h"
#include "foundation/StrNumber.h"

namespace {

// The user and password of the URL whose "://" is at `scheme`: from behind it to the last '@'
// before the host part ends ('/', a blank, a brace, a quote or the end). Null when the URL
// carries none.
const char* UrlCredentials(const char* scheme, size_t* length) {
    const char* start = scheme + 3;
    size_t span = std::strcspn(start, "/ \t{}\"");
    const char* at = nullptr;
    for (const char* q = start; q < start + span; ++q) {
        if (*q == '@') at = q;
    }
    if (at == nullptr || at == start) return nullptr;
    *length = size_t(at - start);
    return start;
}

bool ContainsNoCase(const char* text, const char* word) {
    size_t n = std::strlen(word);
    for (const char* p = text; *p; ++p) {
        if (Str_CompareNoCaseN(p, word, n) == 0) return true;
    }
    return false;
}

}  // namespace

const char* Cfg_NextHiddenSpan(const char** cursor, size_t* length) {
    if (cursor == nullptr || *cursor == nullptr) return nullptr;
    for (const char* p = *cursor; *p; ++p) {
        if (*p == '"') {
            // A quote right behind the opening one closes an empty text.
            const char* inside = p + 1;
            const char* close = inside;
            while (*close && !(*close == '"' && (close == inside || close[-1] != '\\'))) ++close;
            *length = size_t(close - inside);
            *cursor = *close ? close + 1 : close;
            return inside;
        }
        if (p[0] == ':' && p[1] == '/' && p[2] == '/') {
            if (const char* credentials = UrlCredentials(p, length)) {
                *cursor = credentials + *length;
                return credentials;
            }
            p += 2;
        }
    }
    *cursor += std::strlen(*cursor);
    return nullptr;
}

void Cfg_MaskHiddenSpans(char* text) {
    const char* cursor = text;
    size_t length = 0;
    while (const char* span = Cfg_NextHiddenSpan(&cursor, &length)) {
        Secret_MaskSpan(text + (span - text), length);
    }
}

int32_t Cfg_NameMarksSecret(const char* name) {
    if (name == nullptr) return 0;
    for (const char* word : {"password", "passwd", "passphrase", "secret", "community", "psk"}) {
        if (ContainsNoCase(name, word)) return 1;
    }
    // "Key" as the end of a word part (MgmtKey, Key1, AUTH_KEY_2), not KeyFile or KeySize.
    for (const char* p = name; *p; ++p) {
        if (Str_CompareNoCaseN(p, "key", 3) == 0 && !Ascii_IsAlpha(p[3])) return 1;
    }
    return 0;
}
