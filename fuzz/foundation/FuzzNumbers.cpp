// Number, range and list parsers, wildcard matching and case-insensitive search.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/StrNumber.h"

// Turns one input into arguments for a chain of text helpers: the first two bytes give a base of 0
// to 39 and a limit of -1 to 14, the rest is the text. The first three parsers must leave their
// end pointer inside that text, and any broken expectation traps. The number from the first parse
// is later printed back into a tiny buffer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int base = data[0] % 40;
    const int limit = static_cast<int>(data[1] % 16) - 1;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    const char* s = text.c_str();
    const char* end = nullptr;

    uint32_t u = 0;
    int n = Str_ParseULong(&u, s, limit, &end, base);
    if (end < s || end > s + text.size()) __builtin_trap();
    // A limit of -1 sets no upper bound here; from 0 up, the returned count may not exceed it.
    if (n < 0 || (limit >= 0 && n > limit)) __builtin_trap();
    int32_t l = 0;
    Str_ParseLong(&l, s, limit, &end, base);
    if (end < s || end > s + text.size()) __builtin_trap();

    NumRange ranges[8];
    // Capacity on the way in, number of ranges on the way out, which RangeList_Normalize then
    // updates in place.
    int count = 8;
    Str_ParseRangeList(ranges, &count, s, &end, base);
    if (count < 0 || count > 8 || end < s || end > s + text.size()) __builtin_trap();
    RangeList_Normalize(ranges, &count);

    uint32_t numbers[100];
    count = 100;
    if (Str_ParseNumberList(numbers, &count, s, &end, base)) {
        if (count < 0 || count > 100) __builtin_trap();
        for (int i = 1; i < count; ++i) {
            if (numbers[i] <= numbers[i - 1]) __builtin_trap();  // ascending, merged
        }
    }

    // The text split in two at the first NUL-free midpoint: a text and a pattern.
    const size_t half = text.size() / 2;
    const std::string a = text.substr(0, half);
    const std::string b = text.substr(half);
    Str_MatchWildcard(a.c_str(), b.c_str(), "*", "?");
    Str_MatchWildcardN(a.c_str(), b.c_str(), "*%", "?_", data[0] % 25);
    const char* found = Str_FindNoCase(a.c_str(), b.c_str());
    if (found && (found < a.c_str() || found > a.c_str() + a.size())) __builtin_trap();

    char small[5];
    Str_FromULong(small, sizeof small, u, base, data[1] & 1);
    // Five bytes leave room for four characters and the terminator, so longer numbers test the
    // cut.
    if (std::strlen(small) >= sizeof small) __builtin_trap();
    return 0;
}
