// A 6-byte hardware address, the value of "ethernet" properties.
#pragma once

#include <cstdint>

#include "schemaengine/runtime/Object.h"

class String;

class EthernetAddress : public Object {
    ENGINE_OBJECT(EthernetAddress)

public:
    explicit EthernetAddress(const uint8_t bytes[6]) noexcept;

    // Six two-digit hexadecimal pieces separated by "-", ":" or "." (the first of these the
    // text holds), or three four-digit pieces (aabb.ccdd.eeff) with that separator.
    static bool TryParse(const String* text, RefPtr<EthernetAddress>* out);

    const uint8_t* get_Bytes() const noexcept { return m_bytes; }
    // The first three bytes as one number, then the last three; -1, 0 or 1.
    int32_t Compare(const EthernetAddress* other) const noexcept;
    bool Equals(const Object* other) const noexcept override;
    int32_t GetHashCode() const noexcept override;
    // "00-0A-95-9D-68-16".
    RefPtr<String> ToString() const override;
    using Object::Equals;

protected:
    ~EthernetAddress() override = default;

private:
    uint8_t m_bytes[6];
};
