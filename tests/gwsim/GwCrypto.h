// The simulator's side of the management protocol's crypto, on OpenSSL only: CAST5-CBC
// (legacy provider), SHA-1 and HMAC. Byte strings are std::string.
#pragma once

#include <cstdint>
#include <string>

namespace gwsim {

using Bytes = std::string;

enum class MacKind {
    Hmac,    // HMAC-SHA1
    Older,   // SHA-1 over the 64-byte outer block (key XOR 0x5C) followed by the message
};

struct Suite {
    const char* name;
    MacKind mac;
};

// The suites a gateway knows, newest first.
extern const Suite kSuites[2];
const Suite* FindSuite(const std::string& name);

Bytes RandomBytes(size_t n);
// CAST5-CBC over len bytes in place (a multiple of 8) from a zero chaining value.
bool Cast5Cbc(const Bytes& key, uint8_t* data, size_t len, bool encrypt);
// The first 16 bytes of the MAC over a followed by b.
Bytes Mac16(MacKind kind, const Bytes& key, const uint8_t* a, size_t alen, const uint8_t* b, size_t blen);

// A key block: length, name, MAC, the two halves, sealed under the long-term keys.
// corruptMac spoils the MAC before sealing.
Bytes SealKeyBlock(const std::string& name, MacKind kind, const Bytes& ltEnc, const Bytes& ltMac,
                   const Bytes& encHalf, const Bytes& macHalf, bool corruptMac = false);
// Opens a block of a known suite; false when its MAC or form is wrong.
bool OpenKeyBlock(const uint8_t* block, size_t n, const Suite& suite, const Bytes& ltEnc, const Bytes& ltMac,
                  Bytes* encHalf, Bytes* macHalf);

struct RecordKeys {
    Bytes enc;   // 16 bytes
    Bytes mac;   // 32 bytes
    MacKind kind = MacKind::Hmac;
};
// Session keys from the acceptor's and the opener's halves.
RecordKeys DeriveKeys(MacKind kind, const Bytes& aEnc, const Bytes& aMac, const Bytes& oEnc, const Bytes& oMac);
Bytes SealRecord(const RecordKeys& keys, uint16_t type, uint32_t seq, const Bytes& payload, bool corruptMac = false);
// Opens a whole record in place; false on a bad length, cipher or MAC.
bool OpenRecord(const RecordKeys& keys, Bytes record, uint16_t* type, uint32_t* seq, Bytes* payload);

// Sealed datagrams: one copy per suite (both, in table order) and a zero terminator.
Bytes SealDatagram(const Bytes& enc, const Bytes& mac, const Bytes& payload);
// One copy of a suite name that need not be known (for unknown-copy tests).
Bytes SealDatagramCopy(const std::string& name, MacKind kind, const Bytes& enc, const Bytes& mac, const Bytes& payload);
// Opens the first copy with a known suite: payload and padding. False when none opens.
bool OpenDatagram(const Bytes& datagram, const Bytes& enc, const Bytes& mac, Bytes* out);
// One reply field: tag (2 bytes), length with the head (1 byte), value.
Bytes ReplyField(uint16_t tag, const Bytes& value);

}  // namespace gwsim
