#include "foundation/SecretWipe.h"

#include <string.h>

void Secret_Wipe(void* p, size_t len)
{
    if (p && len != 0)
        explicit_bzero(p, len);
}
