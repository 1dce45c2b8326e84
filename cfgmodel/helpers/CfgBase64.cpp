/*
 * Converts between bytes and Base64 text in buffers the caller owns, three bytes to four
 * characters at a time. Both directions return the count written or a negative code, and take a
 * negative length to mean null-terminated input. Neither terminates its output, so a caller that
 * wants a string adds the zero itself.
 */
#include "cfgmodel/helpers/CfgBase64.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeChar(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}  // namespace

// Null data with a negative length counts as empty and gives 0. A buffer that is too small gives
// -1, with the groups before that already written.
int Base64Encode(char* output, size_t size, const void* data, long length)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t count = length < 0 ? (bytes ? std::strlen(static_cast<const char*>(data)) : 0)
                              : static_cast<size_t>(length);
    if (count > 0 && (!bytes || !output))
        return -1;
    size_t written = 0;
    for (size_t i = 0; i < count; i += 3) {
        // Cannot wrap, since written never exceeds size.
        if (size - written < 4)
            return -1;
        uint32_t group = uint32_t(bytes[i]) << 16;
        size_t left = count - i;
        if (left > 1)
            group |= uint32_t(bytes[i + 1]) << 8;
        if (left > 2)
            group |= bytes[i + 2];
        // "Man" gives "TWFu"; a lone "M" gives "TQ==".
        output[written++] = kAlphabet[(group >> 18) & 63];
        output[written++] = kAlphabet[(group >> 12) & 63];
        output[written++] = left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        output[written++] = left > 2 ? kAlphabet[group & 63] : '=';
    }
    return static_cast<int>(written);
}

// Returns -1 for malformed text and -2 when the output is too small.
int Base64Decode(void* output, size_t size, const char* text, long length)
{
    if (!text || (!output && size > 0))
        return -1;
    auto* out = static_cast<uint8_t*>(output);
    bool toEnd = length < 0;
    size_t limit = toEnd ? std::strlen(text) : static_cast<size_t>(length);
    size_t written = 0;
    for (size_t pos = 0; pos < limit; pos += 4) {
        int a = DecodeChar(text[pos]);
        // With a negative length, a foreign character at the start of a group, such as a line
        // break, ends the text normally; with a given length it is an error.
        if (a < 0)
            return toEnd ? static_cast<int>(written) : -1;
        // Keeps the three reads below inside the text.
        if (pos + 4 > limit)
            return -1;
        int b = DecodeChar(text[pos + 1]);
        if (b < 0)
            return -1;
        char third = text[pos + 2];
        char fourth = text[pos + 3];
        if (third == '=') {
            if (fourth != '=')
                return -1;
            if (size - written < 1)
                return -2;
            // "TQ==" has a = 19 and b = 16, so 76 | 1 = 77, "M".
            out[written++] = static_cast<uint8_t>((a << 2) | (b >> 4));
            // Padding ends the decoding; characters after it are not looked at.
            return static_cast<int>(written);
        }
        int c = DecodeChar(third);
        if (c < 0)
            return -1;
        if (fourth == '=') {
            if (size - written < 2)
                return -2;
            out[written++] = static_cast<uint8_t>((a << 2) | (b >> 4));
            out[written++] = static_cast<uint8_t>(((b & 15) << 4) | (c >> 2));
            return static_cast<int>(written);
        }
        int d = DecodeChar(fourth);
        if (d < 0)
            return -1;
        if (size - written < 3)
            return -2;
        out[written++] = static_cast<uint8_t>((a << 2) | (b >> 4));
        out[written++] = static_cast<uint8_t>(((b & 15) << 4) | (c >> 2));
        out[written++] = static_cast<uint8_t>(((c & 3) << 6) | d);
    }
    return static_cast<int>(written);
}
