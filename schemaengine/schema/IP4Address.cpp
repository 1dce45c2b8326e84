/*
 * Turns address text into a low and a high bound, or a name, and derives the rest from those.
 * TryParse trims the text and tries one form after another while `value` is still null; the pieces
 * it cuts are views into the trimmed string, which stays alive until the end of the call. GetKind
 * tells the four kinds apart, Compare and ToString branch on its result, and Equals rests on
 * Compare. A range typed with two bounds therefore equals the network that covers the same block.
 */
#include "schemaengine/schema/IP4Address.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"

namespace {

// Prefix length of a contiguous mask (leading one bits only); -1 otherwise.
int MaskPrefix(uint32_t mask) noexcept {
    const uint32_t inverted = ~mask;
    if ((inverted & (inverted + 1)) != 0) {
        return -1;
    }
    int prefix = 0;
    for (uint32_t bit = 0x80000000u; bit != 0 && (mask & bit) != 0; bit >>= 1) {
        ++prefix;
    }
    return prefix;
}

// A part of a text, its bytes as the text holds them. An address is read from such parts in
// place: most values of a document are addresses, and a String for every piece was most of
// their reading.
struct Piece {
    // Borrowed and not closed by a NUL: valid only while the text it points into lives.
    const char* text;
    int length;
};

// The piece without white space at either end, as String::Trim cuts it.
Piece Trimmed(Piece piece) {
    int begin = 0;
    int end = piece.length;
    while (begin < end && Char::IsWhiteSpace(piece.text[begin])) {
        ++begin;
    }
    while (end > begin && Char::IsWhiteSpace(piece.text[end - 1])) {
        --end;
    }
    return Piece{piece.text + begin, end - begin};
}

// Int32::TryParse of the piece as a String of its bytes would read it (up to a NUL).
bool ParseNumber(Piece piece, int32_t* value) {
    char small[32];
    // Strictly less, to leave a place for the NUL; longer pieces take the slower way through a
    // std::string.
    if (piece.length < static_cast<int>(sizeof small)) {
        std::memcpy(small, piece.text, static_cast<size_t>(piece.length));
        small[piece.length] = '\0';
        return Int32::TryParseText(small, value);
    }
    const std::string large(piece.text, static_cast<size_t>(piece.length));
    return Int32::TryParseText(large.c_str(), value);
}

// The first two pieces of the text split at the separator, trimmed; false for one piece.
bool TwoPieces(Piece text, char separator, Piece* first, Piece* second) {
    auto find = [separator](Piece piece) {
        return static_cast<const char*>(std::memchr(piece.text, separator, static_cast<size_t>(piece.length)));
    };
    const char* split = find(text);
    if (split == nullptr) {
        return false;
    }
    const Piece rest{split + 1, text.length - static_cast<int>(split + 1 - text.text)};
    const char* next = find(rest);
    *first = Trimmed(Piece{text.text, static_cast<int>(split - text.text)});
    *second = Trimmed(Piece{rest.text, next != nullptr ? static_cast<int>(next - rest.text) : rest.length});
    return true;
}

// "a.b.c.d": exactly four pieces, each a number within 0 .. 255.
bool ParseBytes(Piece text, IP4Bytes* out) {
    uint32_t value = 0;
    int count = 0;
    int start = 0;
    // Goes one step past the last character, so that the end of the text closes the final piece as
    // a dot would.
    for (int i = 0; i <= text.length; ++i) {
        if (i < text.length && text.text[i] != '.') {
            continue;
        }
        int32_t part = 0;
        // The count is tested before the piece is read, so a fifth piece ends the parse at once.
        // `out` is written only after all four have passed.
        if (++count > 4 || !ParseNumber(Piece{text.text + start, i - start}, &part) || part < 0 ||
            part > 255) {
            return false;
        }
        value = (value << 8) | static_cast<uint32_t>(part);
        start = i + 1;
    }
    if (count != 4) {
        return false;
    }
    out->value = value;
    return true;
}

}  // namespace

bool IP4Bytes::TryParse(const String* text, IP4Bytes* out) {
    return text != nullptr && ParseBytes(Piece{text->get_Text(), text->get_Length()}, out);
}

RefPtr<String> IP4Bytes::ToString() const {
    // Asked for the text of every address an inline object's key holds: written without the
    // formatting machinery of snprintf.
    char text[16];
    char* out = text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out = std::to_chars(out, text + sizeof text, (value >> shift) & 0xffU).ptr;
        if (shift > 0) {
            *out++ = '.';
        }
    }
    return String::New(text, 0, static_cast<int>(out - text));
}

IP4Address::IP4Address(IP4Bytes a, IP4Bytes b) noexcept
    : m_low(a.value <= b.value ? a : b), m_high(a.value <= b.value ? b : a) {}

// The copy shares the name string with `other` instead of duplicating its text.
IP4Address::IP4Address(const IP4Address& other)
    : Object(), m_low(other.m_low), m_high(other.m_high), m_name(other.m_name) {}

IP4Address::~IP4Address() = default;

bool IP4Address::TryParse(const String* text, RefPtr<IP4Address>* out) {
    if (text == nullptr) {
        return false;
    }
    RefPtr<String> trimmed = text->Trim();
    if (trimmed == nullptr) {
        return false;
    }
    const Piece whole{trimmed->get_Text(), trimmed->get_Length()};
    RefPtr<IP4Address> value;
    Piece first{};
    Piece second{};
    IP4Bytes low;
    IP4Bytes high;
    // A failure in this block does not end the call: `value` stays null and the later forms get
    // their turn.
    if (TwoPieces(whole, '/', &first, &second) && ParseBytes(first, &low)) {
        int prefix = -1;
        IP4Bytes mask;
        int32_t number = 0;
        // The dotted mask is tried before the plain number. For the number, the unsigned cast
        // turns a negative value into a huge one, so a single comparison keeps it within 0 .. 32.
        if (ParseBytes(second, &mask)) {
            prefix = MaskPrefix(mask.value);
        } else if (ParseNumber(second, &number) && static_cast<uint32_t>(number) <= 32) {
            prefix = number;
        }
        if (prefix == 32) {
            value = new IP4Address(low);
        } else if (prefix >= 0) {
            const uint32_t hostBits = prefix == 0 ? 0xffffffffu : (1u << (32 - prefix)) - 1;
            if ((low.value & hostBits) == 0) {
                value = new IP4Address(low, IP4Bytes{low.value | hostBits});
            }
        }
    }
    // Bounds in falling order are refused here, although the constructor would swap them. Equal
    // bounds pass and make a host.
    if (value == nullptr && TwoPieces(whole, '-', &first, &second) && ParseBytes(first, &low) &&
        ParseBytes(second, &high) &&
        low.value <= high.value) {
        value = new IP4Address(low, high);
    }
    if (value == nullptr && trimmed->StartsWith("dns:")) {
        value = new IP4Address();
        if (value != nullptr) {
            // The name keeps its "dns:" mark, so ToString returns text that parses again. Both
            // bounds stay 0; a name that is not null is what marks this kind.
            value->m_name = trimmed;
        }
    }
    if (value == nullptr && !trimmed->StartsWith("dns:") && ParseBytes(whole, &low)) {
        value = new IP4Address(low);
    }
    if (value == nullptr) {
        return false;
    }
    if (out != nullptr) {
        *out = value;
    }
    return true;
}

bool IP4Address::IsNetwork(int* prefix) const noexcept {
    if (m_name != nullptr) {
        return false;
    }
    const uint64_t size = uint64_t{m_high.value} - m_low.value + 1;
    if (size < 2 || (size & (size - 1)) != 0 || (m_low.value & (size - 1)) != 0) {
        return false;
    }
    int bits = 0;
    while ((uint64_t{1} << bits) < size) {
        ++bits;
    }
    if (prefix != nullptr) {
        *prefix = 32 - bits;
    }
    return true;
}

uint32_t IP4Address::GetKind() const noexcept {
    // The name comes first: a DNS name has equal bounds (both 0) and would otherwise pass for a
    // host.
    if (m_name != nullptr) {
        return kIP4DnsName;
    }
    if (m_low.value == m_high.value) {
        return kIP4Host;
    }
    return IsNetwork(nullptr) ? kIP4Network : kIP4Range;
}

bool IP4Address::ContainsHost(IP4Bytes address) const noexcept {
    return m_name == nullptr && m_low.value <= address.value && address.value <= m_high.value;
}

int32_t IP4Address::Compare(const IP4Address* other) const noexcept {
    if (other == nullptr) {
        return 1;
    }
    const uint32_t kind = GetKind();
    const uint32_t otherKind = other->GetKind();
    if (kind != otherKind) {
        return static_cast<int32_t>(kind) - static_cast<int32_t>(otherKind);
    }
    if (kind == kIP4DnsName) {
        return m_name->CompareTo(other->m_name);
    }
    const int byLow = m_low.Compare(other->m_low);
    return byLow != 0 ? byLow : m_high.Compare(other->m_high);
}

bool IP4Address::Equals(const Object* other) const noexcept {
    const IP4Address* address = IP4Address::Cast(const_cast<Object*>(other));
    return address != nullptr && Compare(address) == 0;
}

int32_t IP4Address::GetHashCode() const noexcept {
    if (m_name != nullptr) {
        return m_name->GetHashCode();
    }
    // Built from the fields Compare looks at, so equal values hash alike; for a host it is the
    // address itself.
    return static_cast<int32_t>(m_low.value | m_high.value);
}

RefPtr<String> IP4Address::ToString() const {
    switch (GetKind()) {
        case kIP4DnsName:
            return m_name;
        case kIP4Host:
            return m_low.ToString();
        case kIP4Network: {
            int prefix = 0;
            IsNetwork(&prefix);
            return String::Format("{0}/{1}", m_low.ToString(), Int32::ToString(prefix));
        }
        default:
            return String::Format("{0}-{1}", m_low.ToString(), m_high.ToString());
    }
}
