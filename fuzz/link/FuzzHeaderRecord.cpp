// The text of a header record: lines, names and numbers come from outside.
#include "SessionFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LinkSession* s = FuzzSession(0);
    Rec_OnHeader(s, data, uint32_t(size > SESS_BUFFER_SIZE ? SESS_BUFFER_SIZE : size));
    if (s->maxPayload > Sess_PayloadFor(SESS_OWN_PACKET_SIZE)) {
        __builtin_trap();   // a payload limit past what one record can carry
    }
    return 0;
}
