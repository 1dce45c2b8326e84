// Rules on the text of string values: identifiers, URLs, e-mail addresses (optionally with
// one wildcard), file extensions and hexadecimal digits. The normalising rules write their
// result only when they accept the text. Character classes are ASCII-only.
#pragma once

#include "schemaengine/runtime/Object.h"

class String;

namespace StringCheck {

// 1 to 64 characters: a letter, then letters, digits, "-" and "_".
bool IsIdentifier(const String* text) noexcept;

// No blank and not empty. A text without "://" gets "http://" in front; one with it needs a
// scheme of at least three letters before it and stays as it is.
bool NormalizeUrl(const String* text, RefPtr<String>& normalized);

// localpart@domain.tld with a top-level part of 2 to 6 letters. With wildcards one "*" may
// stand for the local part (*@domain.tld), for the label before the top-level part
// (localpart@*.tld) or for the top-level part (localpart@domain.*).
bool IsEmail(const String* text, bool wildcardsAllowed) noexcept;

// "*.ext", ".ext" and "ext" give "ext"; the result may not contain any of " * . / : < > ? \ |.
bool NormalizeFileExtension(const String* text, RefPtr<String>& normalized);

// Only 0-9, A-F and a-f; the empty text passes.
bool IsHex(const String* text) noexcept;

}  // namespace StringCheck
