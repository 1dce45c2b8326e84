// Records from the gateway, fed into an established session's slot: nothing may read or
// write outside the buffers, whatever the lengths say. Most inputs are records sealed with the
// session's keys, so they pass the MAC and sequence checks and reach what follows them (data
// records handed to the owner, header lines, skippable and unknown types); a share stays raw
// bytes for the checks themselves.
#include "SessionFuzzSupport.h"

namespace {

// The record type a sealed record takes, from the low bits of its control byte.
uint16_t TypeOf(uint8_t control)
{
    switch (control & 3) {
        case 0: return REC_TYPE_DATA;
        case 1: return REC_TYPE_HEADER;
        case 2: return uint16_t(REC_TYPE_IGNORABLE | (control >> 2));
        default: return uint16_t(2 + (control >> 2));   // unknown, not skippable
    }
}

// The rest of the input as records: a control byte (type; 0x40 leaves a sequence number
// out), a length byte and that many payload bytes, each sealed as the gateway would. What
// does not make a whole record is appended raw, so cut records are read too.
uint32_t SealRecords(LinkSession* s, const uint8_t* data, size_t size, uint8_t* out, uint32_t cap)
{
    uint32_t used = 0;
    size_t pos = 0;
    while (pos + 2 <= size && used + SESS_BUFFER_SIZE <= cap) {
        const uint8_t control = data[pos];
        size_t len = data[pos + 1];
        pos += 2;
        if (len > size - pos) len = size - pos;
        const uint16_t type = TypeOf(control);
        if (control & 0x40) ++s->sendSeq;
        uint32_t n = Rec_Seal(s, type, data + pos, uint32_t(len), out + used, cap - used);
        if (!n) break;
        // A skippable record takes no sequence number on the receiving side.
        if (type & REC_TYPE_IGNORABLE) --s->sendSeq;
        used += n;
        pos += len;
    }
    size_t rest = size - pos < cap - used ? size - pos : cap - used;
    std::memcpy(out + used, data + pos, rest);
    return used + uint32_t(rest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!FuzzSeeded() || size < 1) {
        return 0;
    }
    LinkSession* s = FuzzSession(data[0]);
    SockSlot* slot = Sock_SlotAt(0);
    slot->state = SOCK_STATE_CONNECTED;
    s->slot = slot;
    if ((data[0] >> 1 & 7) == 0) {
        // One input in eight: raw bytes, as a peer without the keys would send them.
        size_t n = size - 1 < SOCK_BUFFER_SIZE ? size - 1 : SOCK_BUFFER_SIZE;
        std::memcpy(slot->recvBuf, data + 1, n);
        slot->recvCount = uint32_t(n);
    } else {
        slot->recvCount = SealRecords(s, data + 1, size - 1, slot->recvBuf, SOCK_BUFFER_SIZE);
    }
    Rec_ProcessWaiting(s);
    Sock_Close(slot);
    return 0;
}
