// A datagram from the network, opened under fixed ping keys.
#include <cstring>

#include "link/SealedDgram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LinkKeyBlock keys = {};
    keys.encKeyLen = keys.macKeyLen = 16;
    std::memset(keys.encKey, 0x11, 16);
    std::memset(keys.macKey, 0x22, 16);
    static uint8_t out[2048];
    uint32_t cap = size ? data[0] * 8u : 0;
    Dgram_Open(data, uint32_t(size > 65535 ? 65535 : size), out, cap < sizeof out ? cap : sizeof out, &keys);
    return 0;
}
