// The public key of whoever signs the upgrade packages. It is a setting, not a
// built-in value: PublisherKeyModulus and PublisherKeyExponent (hexadecimal
// text) under HKEY_CURRENT_USER\Software\Norvellen\FerryLift.
#pragma once

#include "platform/CString.h"

// Fills both texts and answers TRUE, or FALSE when the key is not set.
using PublisherKeyProvider = BOOL (*)(CString& modulusHex, CString& exponentHex);

// Replaces where the key comes from (null restores the registry settings).
void PublisherKey_SetProvider(PublisherKeyProvider provider);
BOOL PublisherKey_Get(CString& modulusHex, CString& exponentHex);

// The message a verification gives when the key is not set.
extern const char* const kPublisherKeyMissingText;
