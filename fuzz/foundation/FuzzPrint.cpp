// The print engine with arbitrary formats over a fixed set of arguments: it must never
// write past its buffer, and its count must match what a large buffer receives.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "foundation/FormatArgs.h"

namespace {

// Prints each format twice, first into a 64 KiB buffer and then into one of 1 to 40 bytes, and
// compares the two results. FixedArgs supplies the arguments by cycling through tables of edge
// values, so the format alone decides what is printed. Both runs must return the same total, and
// the short text must be a prefix of the long one.
class FixedArgs : public FmtArgs {
public:
    uint64_t NextInteger(FmtIntKind kind, bool isSigned) override {
        static const int64_t values[] = {0, 1, -1, 42, -42, INT32_MAX, INT32_MIN, INT64_MAX, INT64_MIN, 0xbeef};
        // One counter serves all three getters, so a value depends on how many arguments of any
        // kind were taken before it.
        int64_t v = values[next_++ % (sizeof values / sizeof values[0])];
        // Int arguments are narrowed to 32 bits: INT64_MAX becomes -1 when signed and 0xFFFFFFFF
        // when unsigned.
        if (kind == FmtIntKind::Int) {
            return isSigned ? static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v)))
                            : static_cast<uint32_t>(v);
        }
        return static_cast<uint64_t>(v);
    }
    double NextDouble(bool) override {
        static const double values[] = {0.0, -0.0, 1.5, -2.5, 1e300, -1e-300, 5e-324, 1.7976931348623157e308,
                                        std::numeric_limits<double>::infinity(), std::nan(""), 0.1, 123456.789};
        return values[next_++ % (sizeof values / sizeof values[0])];
    }
    const void* NextPointer() override {
        static const char* const values[] = {"text", "", nullptr, reinterpret_cast<const char*>(0x1234),
                                             "a longer text argument"};
        return values[next_++ % (sizeof values / sizeof values[0])];
    }

private:
    unsigned next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    // Cap widths and precisions so that one input cannot ask for gigabytes of padding.
    std::string format(reinterpret_cast<const char*>(data), size);
    for (size_t i = 0, digits = 0; i < format.size(); ++i) {
        digits = (format[i] >= '0' && format[i] <= '9') ? digits + 1 : 0;
        // The run keeps counting after a replacement, so "1234567" becomes "1234ddd".
        if (digits > 4) format[i] = 'd';
    }

    std::vector<char> large(1 << 16);
    StrBuf big = StrBuf_Make(large.data(), static_cast<int>(large.size()));
    FixedArgs a1;
    int total = Fmt_PrintArgs(&big, format.c_str(), a1);
    if (total < 0 || big.length > total || big.data[big.length] != '\0') __builtin_trap();

    const int capacity = static_cast<int>(data[0] % 40) + 1;
    std::vector<char> exact(static_cast<size_t>(capacity));  // ASan sees any overrun
    StrBuf small = StrBuf_Make(exact.data(), capacity);
    // A fresh object restarts the counter at 0; reusing a1 would feed the second run different
    // arguments.
    FixedArgs a2;
    if (Fmt_PrintArgs(&small, format.c_str(), a2) != total) __builtin_trap();
    // One byte of the capacity is kept for the terminator.
    if (small.length > capacity - 1 || std::strncmp(small.data, big.data, static_cast<size_t>(small.length)) != 0) {
        __builtin_trap();
    }
    return 0;
}
