/*
 * Reads hardware addresses from text, and orders, hashes and prints them. TryParse brings both
 * accepted forms down to six pieces, so one loop turns them into bytes. Comparison, equality and
 * hash read those same bytes, and printing uses capitals and dashes whatever form was read, so a
 * value need not print as it was typed.
 */
#include "schemaengine/schema/EthernetAddress.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/StrNumber.h"
#include "schemaengine/runtime/String.h"

EthernetAddress::EthernetAddress(const uint8_t bytes[6]) noexcept {
    std::memcpy(m_bytes, bytes, sizeof m_bytes);
}

bool EthernetAddress::TryParse(const String* text, RefPtr<EthernetAddress>* out) {
    if (text == nullptr) {
        return false;
    }
    char separator = 0;
    // The order of this list decides, not the position in the text: "00:0A-95" is split at the
    // dash into two pieces and refused.
    for (char candidate : {'-', ':', '.'}) {
        if (text->IndexOf(candidate) >= 0) {
            separator = candidate;
            break;
        }
    }
    if (separator == 0) {
        return false;
    }
    std::vector<std::string> pieces;
    const char* begin = text->get_Text();
    const char* end = begin + text->get_Length();
    // Runs on to `p == end` so that the last piece is stored too. Empty pieces are kept, so a
    // doubled separator raises the count.
    for (const char* p = begin;; ++p) {
        if (p == end || *p == separator) {
            pieces.emplace_back(begin, p);
            if (p == end) {
                break;
            }
            begin = p + 1;
        }
    }
    // aabb.ccdd.eeff becomes aa, bb, cc, dd, ee, ff and then meets the same checks as the
    // six-piece form.
    if (pieces.size() == 3) {
        std::vector<std::string> halves;
        for (const std::string& piece : pieces) {
            if (piece.size() != 4) {
                return false;
            }
            halves.push_back(piece.substr(0, 2));
            halves.push_back(piece.substr(2, 2));
        }
        pieces.swap(halves);
    }
    if (pieces.size() != 6) {
        return false;
    }
    uint8_t bytes[6];
    for (size_t i = 0; i < 6; ++i) {
        uint32_t value = 0;
        if (Str_ParseULong(&value, pieces[i].c_str(), 2, nullptr, 16) != 2) {
            return false;
        }
        bytes[i] = static_cast<uint8_t>(value);
    }
    RefPtr<EthernetAddress> address = new EthernetAddress(bytes);
    if (address == nullptr) {
        return false;
    }
    if (out != nullptr) {
        *out = address;
    }
    return true;
}

int32_t EthernetAddress::Compare(const EthernetAddress* other) const noexcept {
    if (other == nullptr) {
        return 1;
    }
    auto half = [](const uint8_t* b) {
        return (uint32_t{b[0]} << 16) | (uint32_t{b[1]} << 8) | b[2];
    };
    // The first half that differs decides, which gives the same order as comparing byte by byte
    // from the front.
    for (int offset : {0, 3}) {
        const uint32_t a = half(m_bytes + offset);
        const uint32_t b = half(other->m_bytes + offset);
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
    return 0;
}

bool EthernetAddress::Equals(const Object* other) const noexcept {
    const EthernetAddress* address = EthernetAddress::Cast(const_cast<Object*>(other));
    return address != nullptr && std::memcmp(address->m_bytes, m_bytes, sizeof m_bytes) == 0;
}

// The shifted bytes overlap and the unsigned sum may wrap: different addresses can share a hash,
// equal ones get the same.
int32_t EthernetAddress::GetHashCode() const noexcept {
    const uint32_t hash = (uint32_t{m_bytes[0]} << 24) + (uint32_t{m_bytes[1]} << 20) +
                          (uint32_t{m_bytes[2]} << 16) + (uint32_t{m_bytes[3]} << 8) +
                          (uint32_t{m_bytes[4]} << 4) + m_bytes[5];
    return static_cast<int32_t>(hash);
}

RefPtr<String> EthernetAddress::ToString() const {
    std::string text;
    // Room for a dash, two digits and the closing NUL.
    char piece[4];
    for (int i = 0; i < 6; ++i) {
        std::snprintf(piece, sizeof piece, i == 0 ? "%02X" : "-%02X", unsigned{m_bytes[i]});
        text += piece;
    }
    return String::New(text.c_str());
}
