// Base64 of the converter: standard alphabet, "=" padding, no line breaks.
#pragma once

#include <cstddef>

// Characters written (no terminator), or -1 as soon as a group of four does not fit.
// A length of -1 encodes up to the terminating NUL.
int Base64Encode(char* output, size_t size, const void* data, long length);

// Bytes written, -1 for bad input, -2 when the buffer is too small. With a length of
// -1 the input ends at the first character outside the alphabet at a group start.
// Padding ends decoding even when more text follows; white space is not skipped.
int Base64Decode(void* output, size_t size, const char* text, long length);
