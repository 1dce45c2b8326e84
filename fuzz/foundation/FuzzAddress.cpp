// IPv4 address and range parsers (with and without a name resolver), MAC addresses and
// identifiers; a parsed range printed and read back must be the same range.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/IpAddress.h"

namespace {

// Resolve hands out the address of this array, so it has to outlive the call; the next list answer
// overwrites it.
IpRange g_list[2];

int Resolve(AddrResolveResult* r, const char* name) {
    size_t n = std::strlen(name);
    switch (n % 5) {
    case 1:
        r->a = Ip_FromHost(0x0a000000u + static_cast<uint32_t>(n));
        return ADDR_SINGLE;
    case 2:
        r->a = Ip_FromHost(0x0a000000u);
        r->b = Ip_FromHost(0x0a000000u + static_cast<uint32_t>(n));
        return ADDR_RANGE;
    case 3:
        g_list[0] = IpRange{Ip_FromHost(1), Ip_FromHost(static_cast<uint32_t>(n))};
        g_list[1] = g_list[0];
        // One or two entries, never more than g_list holds: length 3 gives 2, length 8 gives 1.
        r->a = 1 + n % 2;
        r->b = reinterpret_cast<uintptr_t>(g_list);
        return ADDR_LIST;
    default:
        return ADDR_UNKNOWN;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* s = text.c_str();
    const char* end = nullptr;

    IpRange range;
    for (AddrResolveFn resolve : {static_cast<AddrResolveFn>(nullptr), &Resolve}) {
        if (Ip_ParseRange(&range, s, &end, resolve)) {
            // The end may equal the terminator's position but not pass it.
            if (end < s || end > s + text.size()) __builtin_trap();
            for (int style = 0; style < 4; ++style) {
                char printed[40];
                Ip_RangeToText(printed, sizeof printed, &range, style);
                IpRange back;
                // Style 3 is printed but not read back, and neither is a range whose first address
                // is above its last.
                if (style < 3 && Ip_ToHost(range.first) <= Ip_ToHost(range.last)) {
                    // Read back without a resolver, so even a range that came from a name must
                    // print as plain addresses.
                    if (!Ip_ParseRange(&back, printed, nullptr, nullptr)) __builtin_trap();
                    if (back.first != range.first || back.last != range.last) __builtin_trap();
                }
            }
        } else if (end != s) {
            // A refused range must leave end at the start of the text.
            __builtin_trap();
        }
        uint32_t address;
        if (Ip_ParseAddress(&address, s, &end, resolve) && (end < s || end > s + text.size())) __builtin_trap();
    }

    uint8_t mac[6];
    if (Mac_Parse(mac, s, &end)) {
        uint8_t back[6];
        if (!Mac_Parse(back, Mac_ToTextTemp(mac), nullptr) || std::memcmp(mac, back, 6) != 0) __builtin_trap();
    }

    char name[16];
    if (Str_ScanIdentifier(name, sizeof name, s, &end) && std::strlen(name) >= sizeof name) __builtin_trap();
    int contiguous = 0;
    uint32_t mask = 0;
    // Shorter inputs keep the mask at 0.
    if (size >= 4) std::memcpy(&mask, data, 4);
    if (Ip_MaskToPrefixLen(mask, &contiguous) > 32) __builtin_trap();
    return 0;
}
