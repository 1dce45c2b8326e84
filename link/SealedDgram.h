// Sealed datagrams of the gateway status ping: one payload sealed once per cipher suite
// under the entry's ping keys (no handshake), so that a gateway knowing only the older
// suite can still open it; and the reply's tag-length-value fields.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/LinkKeyBlock.h"

enum : uint32_t {
    DGRAM_MAX_COPIES = 100,
};

// Seals the payload into out; the total length with the two-byte terminator, or 0 when a
// pointer or the capacity is unusable, the payload is empty, or a copy does not fit.
uint32_t Dgram_Seal(uint8_t* out, uint32_t cap, const uint8_t* payload, uint32_t length, const LinkKeyBlock* keys);
// Opens the first copy whose suite is known; the bytes copied to out (payload and its
// padding, at most cap), or 0. A failure of that copy is final.
uint32_t Dgram_Open(const uint8_t* datagram, uint32_t length, uint8_t* out, uint32_t cap, const LinkKeyBlock* keys);

// What a reply's fields carry. A text or byte buffer that is null or of capacity 0 is not
// filled; a text buffer's capacity includes its terminating zero.
struct PingReply {
    uint32_t field1;     // tag 1
    char* text2;         // tag 2
    uint32_t text2Cap;
    uint32_t address3;   // tag 3, host order
    char* text4;         // tag 4
    uint32_t text4Cap;
    uint8_t* bytes5;     // tag 5
    uint32_t bytes5Cap;
    uint32_t bytes5Len;  // bytes copied
    uint32_t field6;     // tag 6
    uint32_t field7;     // tag 7
};

// 1 when the fields were read to the end or to a zero tag; 0 on a malformed field.
int PingReply_Parse(const uint8_t* bytes, uint32_t length, PingReply* reply);
