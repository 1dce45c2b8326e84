// Reads arbitrary bytes as a ".reg" file; what it keeps must survive a write and a
// second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/RegFile.h"

// Parses the input into a hive, formats it, parses that text again and compares both text and
// contents. Input refused by the first parse ends the run, but a refusal of the formatted text
// aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    fl::reg::Hive first;
    if (!fl::reg::ParseRegFile(text, "HKEY_CURRENT_USER", first)) return 0;
    std::string written = fl::reg::FormatRegFile(first, "HKEY_CURRENT_USER");
    fl::reg::Hive second;
    if (!fl::reg::ParseRegFile(written, "HKEY_CURRENT_USER", second)) std::abort();
    if (fl::reg::FormatRegFile(second, "HKEY_CURRENT_USER") != written) std::abort();
    for (const auto& item : first.keys) {
        const fl::reg::Key& k = item.second;
        // Keys neither listed nor holding values are exempt from having to reappear.
        if (!k.listed && k.values.empty()) continue;
        fl::reg::Key* again = second.Find(k.path);
        if (!again || again->values.size() != k.values.size()) std::abort();
        // Values are compared by index, so their order must survive too.
        for (size_t i = 0; i < k.values.size(); ++i) {
            const fl::reg::Value& a = k.values[i];
            const fl::reg::Value& b = again->values[i];
            if (a.name != b.name || a.type != b.type || a.data != b.data) std::abort();
        }
    }
    return 0;
}
