// Records from the gateway, fed into an established session's slot: nothing may read or
// write outside the buffers, whatever the lengths say.
#include "SessionFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    LinkSession* s = FuzzSession(data[0]);
    SockSlot* slot = Sock_SlotAt(0);
    slot->state = SOCK_STATE_CONNECTED;
    size_t n = size - 1 < SOCK_BUFFER_SIZE ? size - 1 : SOCK_BUFFER_SIZE;
    std::memcpy(slot->recvBuf, data + 1, n);
    slot->recvCount = uint32_t(n);
    s->slot = slot;
    Rec_ProcessWaiting(s);
    Sock_Close(slot);
    return 0;
}
