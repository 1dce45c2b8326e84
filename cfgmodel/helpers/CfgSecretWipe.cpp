/*
 * Overwrites a secret text's characters while its length is still known, then empties it.
 */
#include "cfgmodel/helpers/CfgSecretWipe.h"

void WipeSecretText(CString& text)
{
    if (const int length = text.GetLength())
        Secret_Wipe(text.GetBuffer(length), static_cast<size_t>(length));
    text.Empty();
}
