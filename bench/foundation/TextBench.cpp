// The print engine and the number parser beside the C library's snprintf and strtoul.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "foundation/Format.h"
#include "foundation/IpAddress.h"
#include "foundation/StrNumber.h"

namespace {

// Must keep the same format, arguments and buffer size as BM_SnprintfMixed, or the two times no
// longer compare. The counter changes the text on each pass, and the padded string and zero-filled
// hex number exercise field widths as well as plain conversions.
void BM_StrFormatMixed(benchmark::State& state) {
    char buf[128];
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Str_Format(buf, sizeof buf, "S%i: %-12s %08x %lu", ++i, "interface", 0xbeefu, 42UL));
    }
}
BENCHMARK(BM_StrFormatMixed);

void BM_SnprintfMixed(benchmark::State& state) {
    char buf[128];
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "S%i: %-12s %08x %lu", ++i, "interface", 0xbeefu, 42UL));
    }
}
BENCHMARK(BM_SnprintfMixed);

// Both float benchmarks start from the same value and add 0.001 per pass, so the third decimal
// printed by %.3f keeps changing.
void BM_StrFormatFloat(benchmark::State& state) {
    char buf[64];
    double v = 1234.5678;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Str_Format(buf, sizeof buf, "%.3f %g", v, v));
        v += 0.001;
    }
}
BENCHMARK(BM_StrFormatFloat);

void BM_SnprintfFloat(benchmark::State& state) {
    char buf[64];
    double v = 1234.5678;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%.3f %g", v, v));
        v += 0.001;
    }
}
BENCHMARK(BM_SnprintfFloat);

// The number is above the signed 32-bit maximum of 2,147,483,647 but still fits uint32_t, and two
// leading spaces must be skipped first. BM_Strtoul reads the same text.
void BM_StrParseULong(benchmark::State& state) {
    uint32_t v;
    for (auto _ : state) benchmark::DoNotOptimize(Str_ParseULong(&v, "  4000000000", -1, nullptr, 0));
}
BENCHMARK(BM_StrParseULong);

void BM_Strtoul(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(std::strtoul("  4000000000", nullptr, 0));
}
BENCHMARK(BM_Strtoul);

void BM_IpParseRange(benchmark::State& state) {
    IpRange r;
    for (auto _ : state) benchmark::DoNotOptimize(Ip_ParseRange(&r, "192.168.10.0/255.255.255.0", nullptr, nullptr));
}
BENCHMARK(BM_IpParseRange);

}  // namespace
