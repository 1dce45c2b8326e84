// Zeroing and masking of secret material (keys, passwords, key texts) for every layer that
// holds secrets.
#pragma once

#include <cstddef>
#include <string_view>

// Zeroes the bytes in a way the compiler may not drop as a dead store.
void Secret_Wipe(void* p, size_t len);

// The one masking rule where a text that showed a secret must keep its layout: the secret's
// bytes become '*', as many as it had. Masks the span of `length` bytes at `span`.
void Secret_MaskSpan(char* span, size_t length);

// Masks every occurrence of the secret in the text of `length` bytes (an empty secret
// masks nothing).
void Secret_MaskText(char* text, size_t length, std::string_view secret);

// Masks every occurrence of the secret that stands whole, so that a short password does not
// mangle the names of a message: an occurrence an ASCII letter or digit touches is left alone,
// on each side where the secret's own edge is a letter or digit (an edge of punctuation is a
// boundary already, so a secret made of punctuation is masked wherever it stands). Occurrences
// may overlap; each whole one is masked in full.
void Secret_MaskWholeText(char* text, size_t length, std::string_view secret);
