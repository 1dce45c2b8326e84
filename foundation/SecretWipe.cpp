#include "foundation/SecretWipe.h"

#include <string.h>

#include "foundation/Ascii.h"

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

void Secret_MaskWholeText(char* text, size_t length, std::string_view secret)
{
    if (!text || secret.empty())
        return;
    const std::string_view whole(text, length);
    const size_t size = secret.size();
    const bool checkBefore = Ascii_IsAlnum(secret.front()), checkAfter = Ascii_IsAlnum(secret.back());
    // Judged on the text as it came: the stars of one occurrence must not decide whether the
    // next, overlapping one stands whole, nor hide it from the search. So a run of whole
    // occurrences is masked once the search has passed it.
    size_t runFrom = 0, runTo = 0;
    for (size_t at = whole.find(secret); at != std::string_view::npos; at = whole.find(secret, at + 1)) {
        if (checkBefore && at > 0 && Ascii_IsAlnum(whole[at - 1]))
            continue;
        if (checkAfter && at + size < length && Ascii_IsAlnum(whole[at + size]))
            continue;
        if (runTo != 0 && at <= runTo) {
            runTo = at + size;
            continue;
        }
        Secret_MaskSpan(text + runFrom, runTo - runFrom);
        runFrom = at;
        runTo = at + size;
    }
    Secret_MaskSpan(text + runFrom, runTo - runFrom);
}
