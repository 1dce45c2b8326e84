// Reading the registry store's text: a value continued over many lines, as exports wrap
// hex data, and a key with many values. Each reports the time at two sizes and their
// ratio (goal: at most 2.3 for twice the lines or values).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>

#include "bench/GrowthRatio.h"
#include "platform/CString.h"
#include "platform/RegFile.h"

namespace {

// One hex value continued over `lines` lines of 76 bytes.
std::string ContinuedValue(size_t lines)
{
    std::string text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Bench]\r\n\"Blob\"=hex:";
    for (size_t line = 0; line < lines; ++line) {
        if (line) text += "  ";
        for (int i = 0; i < 24; ++i) text += i ? ",a5" : "5a";
        text += line + 1 < lines ? ",\\\r\n" : "\r\n";
    }
    return text;
}

// One key with `count` values.
std::string ManyValues(size_t count)
{
    std::string text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Bench]\r\n";
    for (size_t i = 0; i < count; ++i) text += fl::Format("\"Value%zu\"=dword:%08zx\r\n", i, i);
    return text;
}

void Parse(const std::string& text, size_t expectValues)
{
    fl::reg::Hive hive;
    fl::reg::Key* key = fl::reg::ParseRegFile(text, "HKEY_CURRENT_USER", hive) ? hive.Find("Software\\Bench") : nullptr;
    // A figure for a parse that failed would measure nothing.
    if (!key || key->values.size() != expectValues) std::abort();
    benchmark::DoNotOptimize(key);
}

void BM_RegFileContinuedValue(benchmark::State& state)
{
    const size_t lines = static_cast<size_t>(state.range(0));
    std::map<size_t, std::string> texts{{lines, ContinuedValue(lines)}, {2 * lines, ContinuedValue(2 * lines)}};
    MeasureGrowth(state, lines, [&](size_t n) { Parse(texts[n], 1); });
}
BENCHMARK(BM_RegFileContinuedValue)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_RegFileValuesInOneKey(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    std::map<size_t, std::string> texts{{count, ManyValues(count)}, {2 * count, ManyValues(2 * count)}};
    MeasureGrowth(state, count, [&](size_t n) { Parse(texts[n], n); });
}
BENCHMARK(BM_RegFileValuesInOneKey)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
