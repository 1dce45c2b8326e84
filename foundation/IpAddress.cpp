/*
 * Converts IPv4 addresses, address ranges and MAC addresses to text and back. Addresses stay in
 * network order in memory, and arithmetic, ordering and block tests first go through Ip_ToHost.
 * The printers have a direct path for buffers with room for the longest text and fall back on
 * Str_Format for other sizes, while the Temp forms call them with per-thread ring slots. The
 * parsers build on ReadBytes for numbers and ResolveName for names; they collect into locals and
 * write the caller's result only on success, with the end pointer set to the start of the text
 * beforehand.
 */
#include "foundation/IpAddress.h"

#include <bit>
#include <cstring>

#include "foundation/ErrorCode.h"
#include "foundation/Format.h"
#include "foundation/StrNumber.h"

namespace {

constexpr size_t kMaxNameSize = 128;

void SetEnd(const char** end, const char* p) {
    if (end) *end = p;
}

const char* SkipBlanks(const char* p) {
    while (Ascii_IsBlank(*p)) ++p;
    return p;
}

// n must be 0 to 32. Zero is handled apart because shifting a 32-bit value by 32 is undefined.
// PrefixMask(24) is 0xffffff00.
uint32_t PrefixMask(unsigned n) { return n == 0 ? 0 : 0xffffffffu << (32 - n); }

bool IsNameChar(char c) {
    // Plain char may be signed, so the test against 0x80 needs the unsigned value. NUL is not
    // accepted, which ends a scan at the end of the text.
    unsigned char b = static_cast<unsigned char>(c);
    return Ascii_IsAlnum(b) || b == '-' || b == '.' || b == '_' || b >= 0x80;
}

// Reads `count` numbers of the base joined by `separator`, each at most 255.
bool ReadBytes(uint8_t* out, int count, char separator, const char* p, const char** end) {
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (*p != separator) return false;
            ++p;
        }
        uint32_t v = 0;
        // A dot means decimal parts, any other separator hexadecimal ones. A failure midway leaves
        // earlier bytes in out, so callers pass a local array, and *end is set only after the last
        // part.
        if (!Str_ParseULong(&v, p, -1, &p, separator == '.' ? 10 : 16) || v > 255) return false;
        out[i] = static_cast<uint8_t>(v);
    }
    *end = p;
    return true;
}

// What a resolver answers, reduced to one range; false for an unknown name or a list of
// other than one range.
bool ResolveName(AddrResolveFn resolve, const char* text, IpRange* range, const char** after) {
    char name[kMaxNameSize];
    if (!Str_ScanIdentifier(name, sizeof name, text, after)) return false;
    AddrResolveResult result{ADDR_UNKNOWN, 0, 0};
    // The returned kind selects the case; result.kind is not read. By now *after is already past
    // the name, even if the resolver does not know it, so callers use it only on success.
    switch (resolve(&result, name)) {
    case ADDR_SINGLE:
        range->first = range->last = static_cast<uint32_t>(result.a);
        return true;
    case ADDR_RANGE:
        range->first = static_cast<uint32_t>(result.a);
        range->last = static_cast<uint32_t>(result.b);
        return true;
    case ADDR_LIST: {
        const IpRange* list = reinterpret_cast<const IpRange*>(result.b);
        if (result.a != 1 || Util_IsBadPtr(list)) return false;
        *range = list[0];
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

uint32_t Ip_ToHost(uint32_t address) {
    uint8_t b[4];
    // Going through the bytes in memory gives the same value on little- and big-endian machines.
    std::memcpy(b, &address, 4);
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

uint32_t Ip_FromHost(uint32_t host) {
    uint8_t b[4] = {static_cast<uint8_t>(host >> 24), static_cast<uint8_t>(host >> 16),
                    static_cast<uint8_t>(host >> 8), static_cast<uint8_t>(host)};
    uint32_t address;
    std::memcpy(&address, b, 4);
    return address;
}

char* Ip_ToText(char* buffer, size_t size, uint32_t address) {
    uint32_t h = Ip_ToHost(address);
    // The longest address takes 15 characters and a NUL. Other sizes go to Str_Format, which does
    // its own bounding.
    if (size < 16 || size > 0x3fffffff) {
        Str_Format(buffer, size, "%u.%u.%u.%u", h >> 24, (h >> 16) & 0xff, (h >> 8) & 0xff, h & 0xff);
        return buffer;
    }
    // Always room for "255.255.255.255": written without the formatter, which addresses keep
    // busy, from a table of the 256 byte texts.
    struct ByteTexts {
        // Each entry holds the digits from the left and their count in byte 3: 42 is '4', '2', 0,
        // 2. A three-digit entry therefore has no NUL.
        char text[256][4] = {};
        constexpr ByteTexts() {
            for (unsigned b = 0; b < 256; ++b) {
                char* t = text[b];
                if (b >= 100) *t++ = static_cast<char>('0' + b / 100);
                if (b >= 10) *t++ = static_cast<char>('0' + b / 10 % 10);
                *t = static_cast<char>('0' + b % 10);
                text[b][3] = static_cast<char>(b >= 100 ? 3 : b >= 10 ? 2 : 1);
            }
        }
    };
    static constexpr ByteTexts kBytes;
    char* out = buffer;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char* t = kBytes.text[(h >> shift) & 0xff];
        // Copies three bytes whatever the length, then advances by the real digit count, so the
        // next dot, octet or NUL overwrites the surplus. The last octet starts at offset 12 at
        // most, which keeps the copy within 15 bytes.
        std::memcpy(out, t, 3);
        out += t[3];
        if (shift) *out++ = '.';
    }
    *out = '\0';
    return buffer;
}

const char* Ip_ToTextTemp(uint32_t address) {
    thread_local char ring[4][16];
    thread_local unsigned next = 0;
    return Ip_ToText(ring[++next % 4], sizeof ring[0], address);
}

char* Ip_RangeToText(char* buffer, size_t size, const IpRange* range, int style) {
    if (Util_IsBadPtr(range)) {
        Str_Format(buffer, size, "%s", "");
        return buffer;
    }
    char first[16];
    char last[16];  // written only for the forms that show it
    Ip_ToText(first, sizeof first, range->first);
    uint32_t f = Ip_ToHost(range->first);
    uint32_t l = Ip_ToHost(range->last);
    // The longest form is 15 + 3 + 15 = 33 characters plus the NUL.
    if (size >= 40 && size <= 0x3fffffff) {
        // Room for the longest form ("a.b.c.d - e.f.g.h"): put together without the formatter.
        char* out = buffer;
        auto put = [&out](const char* text) {
            while (*text) *out++ = *text++;
        };
        auto number = [&out](unsigned value) {
            // Ten digits hold any 32-bit value. They are produced last digit first and copied out
            // in reverse.
            char digits[10];
            int n = 0;
            do {
                digits[n++] = static_cast<char>('0' + value % 10);
                value /= 10;
            } while (value);
            while (n) *out++ = digits[--n];
        };
        put(first);
        // 0xffff marks a range that is not an aligned block. It is also used for style 0 and
        // below, so those fall through to the "first - last" form.
        uint16_t prefix = style > 0 && f != l ? Ip_RangePrefixLen(range) : 0xffff;
        // Nothing to add for a single address: its text is already in the buffer.
        if (style > 0 && f == l) {
        } else if (prefix != 0xffff) {
            put("/");
            number(prefix);
        } else if (style > 2 && (f >> 8) == (l >> 8)) {
            put("-.");
            number(l & 0xff);
        } else if (style > 2 && (f >> 16) == (l >> 16)) {
            put("-.");
            number((l >> 8) & 0xff);
            put(".");
            number(l & 0xff);
        } else {
            put(" - ");
            put(Ip_ToText(last, sizeof last, range->last));
        }
        *out = '\0';
        return buffer;
    }
    // The same choice of forms as above, for buffers where the text may have to be cut.
    if (style > 0) {
        if (f == l) {
            Str_Format(buffer, size, "%s", first);
            return buffer;
        }
        uint16_t prefix = Ip_RangePrefixLen(range);
        if (prefix != 0xffff) {
            Str_Format(buffer, size, "%s/%u", first, prefix);
            return buffer;
        }
    }
    if (style > 2 && (f >> 8) == (l >> 8)) {
        Str_Format(buffer, size, "%s-.%u", first, l & 0xff);
    } else if (style > 2 && (f >> 16) == (l >> 16)) {
        Str_Format(buffer, size, "%s-.%u.%u", first, (l >> 8) & 0xff, l & 0xff);
    } else {
        Str_Format(buffer, size, "%s - %s", first, Ip_ToText(last, sizeof last, range->last));
    }
    return buffer;
}

const char* Ip_RangeToTextTemp(const IpRange* range, int style) {
    // Slots of 40 bytes meet the size test of the direct path in Ip_RangeToText.
    thread_local char ring[2][40];
    thread_local unsigned next = 0;
    return Ip_RangeToText(ring[++next % 2], sizeof ring[0], range, style);
}

char* Mac_ToText(char* buffer, size_t size, const uint8_t mac[6]) {
    if (Util_IsBadPtr(mac)) {
        Str_Format(buffer, size, "%s", "");
        return buffer;
    }
    // Six pairs of digits, five separators and the NUL make 18.
    if (size < 18 || size > 0x3fffffff) {
        Str_Format(buffer, size, "%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
        return buffer;
    }
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 6; ++i) {
        buffer[3 * i] = kHex[mac[i] >> 4];
        buffer[3 * i + 1] = kHex[mac[i] & 15];
        buffer[3 * i + 2] = i < 5 ? '-' : '\0';
    }
    return buffer;
}

const char* Mac_ToTextTemp(const uint8_t mac[6]) {
    thread_local char ring[4][20];
    thread_local unsigned next = 0;
    return Mac_ToText(ring[++next % 4], sizeof ring[0], mac);
}

uint16_t Ip_MaskToPrefixLen(uint32_t mask, int* contiguous) {
    uint32_t m = Ip_ToHost(mask);
    unsigned zeros = 0;
    while (zeros < 32 && (m & (1u << zeros)) == 0) ++zeros;
    if (contiguous) *contiguous = (m | ~PrefixMask(32 - zeros)) == 0xffffffffu;
    return static_cast<uint16_t>(32 - zeros);
}

uint16_t Ip_RangePrefixLen(const IpRange* range) {
    if (Util_IsBadPtr(range)) return 0xffff;
    uint32_t f = Ip_ToHost(range->first);
    uint32_t l = Ip_ToHost(range->last);
    // A block of prefix n spans host bits 2^(32-n)-1 from an aligned first address.
    uint32_t hostBits = l - f;
    if ((hostBits & (hostBits + 1)) != 0 || (f & hostBits) != 0) return 0xffff;
    return static_cast<uint16_t>(32 - std::popcount(hostBits));
}

int Str_ScanIdentifier(char* buffer, size_t size, const char* text, const char** end) {
    if (Util_IsBadPtr(buffer) || Util_IsBadPtr(text) || size > kStrMaxSize) {
        SetEnd(end, text);
        Err_Set(ERR_BADARG);
        return 0;
    }
    const char* name = SkipBlanks(text);
    const char* p = name;
    while (IsNameChar(*p)) ++p;
    size_t n = static_cast<size_t>(p - name);
    // A name that is too long is refused, not cut, and the buffer stays untouched. Size 0 fails
    // here even for an empty name.
    if (n + 1 > size) {
        SetEnd(end, name);
        return 0;
    }
    std::memcpy(buffer, name, n);
    buffer[n] = '\0';
    SetEnd(end, p);
    return 1;
}

int Ip_ParseAddress(uint32_t* address, const char* text, const char** end, AddrResolveFn resolve) {
    // Set before any check, so each failing return below leaves the end at the text as given.
    SetEnd(end, text);
    if (Util_IsBadPtr(address) || Util_IsBadPtr(text)) {
        Err_Set(ERR_BADARG);
        return 0;
    }
    const char* p = SkipBlanks(text);
    uint8_t octets[4];
    const char* after = p;
    if (ReadBytes(octets, 4, '.', p, &after)) {
        std::memcpy(address, octets, 4);
        SetEnd(end, after);
        return 1;
    }
    IpRange range;
    // The numeric form was tried first; only text starting with a letter reaches the resolver. The
    // order of the tests matters, because range is filled only when ResolveName succeeds.
    if (resolve && Ascii_IsAlpha(*p) && ResolveName(resolve, p, &range, &after) && range.first == range.last) {
        *address = range.first;
        SetEnd(end, after);
        return 1;
    }
    return 0;
}

int Ip_ParseRange(IpRange* range, const char* text, const char** end, AddrResolveFn resolve) {
    SetEnd(end, text);
    if (Util_IsBadPtr(range) || Util_IsBadPtr(text)) {
        Err_Set(ERR_BADARG);
        return 0;
    }
    const char* p = SkipBlanks(text);
    IpRange result;
    const char* after = p;
    if (resolve && Ascii_IsAlpha(*p)) {
        if (!ResolveName(resolve, p, &result, &after)) return 0;
        // A name that covers several addresses is already a complete range, so a following "/" or
        // "-" is left to the caller. A name for one address goes on like a numeric one.
        if (result.first != result.last) {
            *range = result;
            SetEnd(end, after);
            return 1;
        }
    } else if (!Ip_ParseAddress(&result.first, p, &after, nullptr)) {
        return 0;
    }
    const uint32_t first = Ip_ToHost(result.first);
    p = SkipBlanks(after);
    if (*p == '/') {
        uint32_t mask = 0;
        unsigned prefix = 0;
        // The dotted mask is tried first. A bare "24" fails there for want of dots and is then
        // read as a prefix length.
        if (Ip_ParseAddress(&mask, p + 1, &after, nullptr)) {
            int contiguous = 0;
            prefix = Ip_MaskToPrefixLen(mask, &contiguous);
            if (!contiguous) return 0;
        } else {
            int32_t n = -1;
            if (!Str_ParseLong(&n, p + 1, -1, &after, 10) || n < 0 || n > 32) return 0;
            prefix = static_cast<unsigned>(n);
        }
        const uint32_t hostBits = ~PrefixMask(prefix);
        if (first & hostBits) return 0;
        range->first = result.first;
        range->last = Ip_FromHost(first | hostBits);
        SetEnd(end, after);
        return 1;
    }
    if (*p == '-') {
        uint32_t last = 0;
        // The last address may be a name if it stands for one address. The order is compared in
        // host order, and equal ends are accepted.
        if (!Ip_ParseAddress(&last, p + 1, &after, resolve) || Ip_ToHost(last) < first) return 0;
        range->first = result.first;
        range->last = last;
        SetEnd(end, after);
        return 1;
    }
    range->first = range->last = result.first;
    // Here the end lies after any blanks that follow the address, as p has already skipped them.
    SetEnd(end, p);
    return 1;
}

int Mac_Parse(uint8_t mac[6], const char* text, const char** end) {
    SetEnd(end, text);
    if (Util_IsBadPtr(mac) || Util_IsBadPtr(text)) {
        Err_Set(ERR_BADARG);
        return 0;
    }
    uint8_t bytes[6];
    const char* after = text;
    // The second attempt starts again from text and overwrites whatever the first left in bytes.
    bool ok = ReadBytes(bytes, 6, '-', text, &after) || ReadBytes(bytes, 6, ':', text, &after);
    if (!ok) {
        // Three groups: two digits for one byte, then the next byte's digits.
        const char* p = text;
        ok = true;
        for (int g = 0; ok && g < 3; ++g) {
            if (g > 0 && *p++ != ':') {
                ok = false;
                break;
            }
            uint32_t hi = 0;
            uint32_t lo = 0;
            // The first read is limited to two digits and must return 2; the second takes the rest
            // of the group. "0011" gives 0x00 and 0x11.
            ok = Str_ParseULong(&hi, p, 2, &p, 16) == 2 && Str_ParseULong(&lo, p, -1, &p, 16) && lo <= 255;
            bytes[2 * g] = static_cast<uint8_t>(hi);
            bytes[2 * g + 1] = static_cast<uint8_t>(lo);
        }
        after = p;
    }
    // bytes may be partly filled at this point, so mac is written only after this check.
    if (!ok) return 0;
    std::memcpy(mac, bytes, 6);
    SetEnd(end, after);
    return 1;
}
