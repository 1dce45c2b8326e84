// The key block of the management link: a gateway entry keeps one for its
// management keys and one for its ping keys; a pair of key halves has the same form.
#pragma once

#include <cstdint>

enum : uint16_t {
    LINK_KEY_MAX = 128,
};

struct LinkKeyBlock {
    uint16_t encKeyLen;  // bytes of encKey in use
    uint16_t macKeyLen;  // bytes of macKey in use
    uint8_t encKey[LINK_KEY_MAX];
    uint8_t macKey[LINK_KEY_MAX];
};
