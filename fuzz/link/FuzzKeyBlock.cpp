// The gateway's answer key block: lengths and names come from outside.
#include "SessionFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LinkSession* s = FuzzSession(0);
    unsigned index = 0;
    uint32_t used = 0;
    Hs_ReadKeyBlock(s, data, uint32_t(size > 65535 ? 65535 : size), &index, &used);
    return 0;
}
