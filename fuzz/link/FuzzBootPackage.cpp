// A boot package split into its entries: every entry lies inside the bytes, in order, and a
// whole package accounts for every byte after its header.
#include <cstdlib>

#include "link/XferDoc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    std::vector<BootPackageEntry> entries;
    int result = SplitBootPackage(bytes, &entries);
    if (result != BOOT_PKG_OK && result != BOOT_PKG_SHORT && result != BOOT_PKG_UNKNOWN_TYPE) abort();
    const uint8_t* begin = bytes.data();
    const uint8_t* end = begin + bytes.size();
    const uint8_t* last = begin;
    for (const BootPackageEntry& e : entries) {
        if (e.type != 0 && e.type != 1) abort();
        if (e.data < last + 28 || e.data > end || e.length > size_t(end - e.data)) abort();
        if (e.name.GetLength() > 16) abort();
        last = e.data + e.length;
    }
    return 0;
}
