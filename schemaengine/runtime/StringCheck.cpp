/*
 * Tests string values against fixed text rules and, for URLs and file extensions, also produces a
 * normal form. Each rule rejects a null text. The two normalising rules assign their output only
 * on success, so a caller's reference keeps its old value when the text is refused or memory runs
 * out.
 */
#include "schemaengine/runtime/StringCheck.h"

#include <cstring>

#include "foundation/Ascii.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"

namespace {

constexpr int kMaxIdentifierLength = 64;
constexpr int kMinSchemeLength = 3;
constexpr int kMinTopLevelLength = 2;
constexpr int kMaxTopLevelLength = 6;
constexpr const char kDefaultScheme[] = "http://";
// strchr also finds the terminator, so an embedded NUL is refused as well.
constexpr const char kFileExtensionRefused[] = "\"*./:<>?\\|";

bool HasBlank(const String* text) {
    for (int i = 0; i < text->get_Length(); ++i) {
        if (Ascii_IsBlank(text->get_Text()[i])) {
            return true;
        }
    }
    return false;
}

bool IsEmpty(const String* text) { return text == nullptr || text->get_Length() == 0; }

}  // namespace

namespace StringCheck {

// The first character is checked apart because digits, "-" and "_" are allowed only after it:
// "a-1" passes, "1a" does not.
bool IsIdentifier(const String* text) noexcept {
    if (IsEmpty(text) || text->get_Length() > kMaxIdentifierLength) {
        return false;
    }
    const char* p = text->get_Text();
    if (!Char::IsLetter(p[0])) {
        return false;
    }
    for (int i = 1; i < text->get_Length(); ++i) {
        if (!Char::IsLetterOrDigit(p[i]) && p[i] != '-' && p[i] != '_') {
            return false;
        }
    }
    return true;
}

bool NormalizeUrl(const String* text, RefPtr<String>& normalized) {
    if (IsEmpty(text) || HasBlank(text)) {
        return false;
    }
    const int scheme = text->IndexOf("://", 0);
    if (scheme < 0) {
        RefPtr<String> result = String::Concat(String::FromLiteral(kDefaultScheme), text);
        if (result == nullptr) {
            return false;
        }
        normalized = result;
        return true;
    }
    if (scheme < kMinSchemeLength) {
        return false;
    }
    for (int i = 0; i < scheme; ++i) {
        if (!Char::IsLetter(text->get_Text()[i])) {
            return false;
        }
    }
    // An accepted URL is returned as the same String, without a copy.
    normalized = const_cast<String*>(text);
    return true;
}

bool IsEmail(const String* text, bool wildcardsAllowed) noexcept {
    if (IsEmpty(text)) {
        return false;
    }
    const int length = text->get_Length();
    const char* p = text->get_Text();
    const int at = text->IndexOf('@');
    int dot = text->IndexOf('.');
    const int star = text->IndexOf('*');
    if (at < 1 || dot < 0) {
        return false;
    }
    // A second "*" is refused even when wildcards are allowed. Searching from star + 1 is valid
    // for a "*" at the very end, since IndexOf accepts a start equal to the length.
    if (star >= 0 && (!wildcardsAllowed || text->IndexOf("*", star + 1) >= 0)) {
        return false;
    }
    if (HasBlank(text) || dot == at - 1) {
        return false;
    }
    if (dot < at) {
        dot = text->IndexOf(".", at + 1);
        if (dot < 0) {
            return false;
        }
    }
    // A dot after the "@" is certain by now, so the result is above index 1 and LastIndexOf's
    // skipping of index 0 does not matter.
    const int last = text->LastIndexOf('.');
    // Between "@" and the last dot the "*" must be the entire label. "a@*.com" has at 1, star 2,
    // last 3 and passes; "a@b*.com" has star 3, which is not at + 1, and fails.
    if (star > at && star < last && (star != at + 1 || star != last - 1)) {
        return false;
    }
    // In "a@b.*" the "*" is the whole top-level part. It is accepted here because the length and
    // letter checks below would refuse it.
    if (star > last && star == length - 1 && last == length - 2) {
        return true;
    }
    const int topLevel = length - last - 1;
    if (topLevel < kMinTopLevelLength || topLevel > kMaxTopLevelLength) {
        return false;
    }
    for (int i = last + 1; i < length; ++i) {
        if (!Char::IsLetter(p[i])) {
            return false;
        }
    }
    return true;
}

bool NormalizeFileExtension(const String* text, RefPtr<String>& normalized) {
    if (IsEmpty(text)) {
        return false;
    }
    int skip = 0;
    // The length conditions keep at least one character after the prefix. A bare "*." or "." is
    // not stripped, and the loop then refuses it for its own characters.
    if (text->get_Length() > 2 && text->StartsWith("*.")) {
        skip = 2;
    } else if (text->get_Length() >= 2 && text->StartsWith(".")) {
        skip = 1;
    }
    const char* rest = text->get_Text() + skip;
    for (int i = skip; i < text->get_Length(); ++i, ++rest) {
        if (strchr(kFileExtensionRefused, *rest) != nullptr) {
            return false;
        }
    }
    RefPtr<String> result = text->Substring(skip);
    if (result == nullptr) {
        return false;
    }
    normalized = result;
    return true;
}

// Unlike the other rules it does not use IsEmpty: null fails, but an empty text passes because no
// character breaks the rule.
bool IsHex(const String* text) noexcept {
    if (text == nullptr) {
        return false;
    }
    for (int i = 0; i < text->get_Length(); ++i) {
        if (!Ascii_IsXDigit(text->get_Text()[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace StringCheck
