/*
 * Supplies the two hexadecimal texts of the publisher key, taken from an installed provider
 * function or else from the settings. A pair with an empty half counts as no key, whichever source
 * gave it.
 */
#include "link/packages/PublisherKey.h"

#include "platform/Settings.h"

#include <atomic>

const char* const kPublisherKeyMissingText =
    "Error: No publisher key to check the signature: set PublisherKeyModulus and "
    "PublisherKeyExponent (hexadecimal) under HKEY_CURRENT_USER\\Software\\Norvellen\\FerryLift\r\n";

namespace {

BOOL FromSettings(CString& modulusHex, CString& exponentHex)
{
    modulusHex = fl::GetSettingString(fl::kSettingPublisherKeyModulus, "");
    exponentHex = fl::GetSettingString(fl::kSettingPublisherKeyExponent, "");
    return !modulusHex.IsEmpty() && !exponentHex.IsEmpty();
}

// Atomic, so one thread may swap the provider while another asks for the key; null selects
// FromSettings.
std::atomic<PublisherKeyProvider> g_provider{nullptr};

}  // namespace

void PublisherKey_SetProvider(PublisherKeyProvider provider)
{
    g_provider.store(provider);
}

BOOL PublisherKey_Get(CString& modulusHex, CString& exponentHex)
{
    // Loaded once, so the null test and the call see the same pointer even if the provider is
    // replaced in between.
    PublisherKeyProvider provider = g_provider.load();
    BOOL ok = provider ? provider(modulusHex, exponentHex) : FromSettings(modulusHex, exponentHex);
    return ok && !modulusHex.IsEmpty() && !exponentHex.IsEmpty();
}
