// The fields of a ping reply, read into small buffers of varying capacity.
#include "link/SealedDgram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    char text2[64], text4[64];
    uint8_t bytes5[64];
    PingReply r = {};
    r.text2 = text2;
    r.text2Cap = data[0] % (sizeof text2 + 1);
    r.text4 = text4;
    r.text4Cap = data[1] % (sizeof text4 + 1);
    r.bytes5 = bytes5;
    r.bytes5Cap = data[2] % (sizeof bytes5 + 1);
    PingReply_Parse(data + 3, uint32_t(size - 3), &r);
    return 0;
}
