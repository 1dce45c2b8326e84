// IPv4 values of "ip4" properties: a host, a network, a range of addresses, or a host name
// marked "dns:". The kind is derived from the bounds, never stored: a range that covers
// exactly one aligned block is a network.
#pragma once

#include <cstdint>

#include "schemaengine/runtime/Object.h"

class String;

// An address as a 32-bit number, the first byte in the top 8 bits.
struct IP4Bytes {
    uint32_t value = 0;

    // "a.b.c.d": exactly four pieces, each a decimal number (Int32::TryParse) within 0 .. 255.
    static bool TryParse(const String* text, IP4Bytes* out);
    RefPtr<String> ToString() const;
    // Unsigned: -1, 0 or 1.
    int Compare(IP4Bytes other) const noexcept {
        return value < other.value ? -1 : (value > other.value ? 1 : 0);
    }
};

// Kinds, as bit values.
inline constexpr uint32_t kIP4Host = 1;
inline constexpr uint32_t kIP4Network = 2;
inline constexpr uint32_t kIP4Range = 4;
inline constexpr uint32_t kIP4DnsName = 8;

class IP4Address : public Object {
    ENGINE_OBJECT(IP4Address)

public:
    explicit IP4Address(IP4Bytes host) noexcept : m_low(host), m_high(host) {}
    // The smaller becomes low.
    IP4Address(IP4Bytes a, IP4Bytes b) noexcept;
    explicit IP4Address(const IP4Address& other);

    // A network ("a.b.c.d/n" or "a.b.c.d/m.m.m.m"), a range ("a.b.c.d-e.f.g.h"), a DNS name
    // ("dns:" exactly, then anything) or a host, tried in this order on the trimmed text.
    // Pieces after the second "/" or "-" are ignored.
    static bool TryParse(const String* text, RefPtr<IP4Address>* out);

    IP4Bytes get_Low() const noexcept { return m_low; }
    IP4Bytes get_High() const noexcept { return m_high; }
    const String* get_Name() const noexcept { return m_name; }
    uint32_t GetKind() const noexcept;
    // One aligned block of 2^(32-n) addresses with n below 32; false for a DNS name.
    bool IsNetwork(int* prefix) const noexcept;
    bool ContainsHost(IP4Bytes address) const noexcept;

    // None: 1. Kinds first (host < network < range < DNS name), then the addresses (low, then
    // high), names by ordinal text.
    int32_t Compare(const IP4Address* other) const noexcept;
    bool Equals(const Object* other) const noexcept override;
    int32_t GetHashCode() const noexcept override;
    RefPtr<String> ToString() const override;
    using Object::Equals;

protected:
    ~IP4Address() override;

private:
    IP4Address() noexcept = default;

    IP4Bytes m_low;
    IP4Bytes m_high;
    RefPtr<String> m_name;
};
