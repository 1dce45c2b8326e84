#include "foundation/SecretWipe.h"

#include <string.h>

void Secret_Wipe(void* p, size_t len)
{
    if (p && len != 0)
        explicit_bzero(p, len);
}

void Secret_MaskSpan(char* span, size_t length)
{
    if (span && length != 0)
        memset(span, '*', length);
}

void Secret_MaskText(char* text, size_t length, std::string_view secret)
{
    if (!text || secret.empty())
        return;
    const std::string_view whole(text, length);
    for (size_t at = whole.find(secret); at != std::string_view::npos; at = whole.find(secret, at + secret.size()))
        Secret_MaskSpan(text + at, secret.size());
}
