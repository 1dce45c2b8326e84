// Growth of a cost with its input: each iteration times the work at one size and at
// twice that size, and the run reports both times and their ratio (about 2 when the
// work is linear, 4 when quadratic) as counters beside the usual figures.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>

template <typename Work>
void MeasureGrowth(benchmark::State& state, size_t small, Work&& work)
{
    using Clock = std::chrono::steady_clock;
    double smallSeconds = 0, largeSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        work(small);
        const auto middle = Clock::now();
        work(2 * small);
        const auto end = Clock::now();
        smallSeconds += std::chrono::duration<double>(middle - start).count();
        largeSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["small_ms"] = smallSeconds * 1000 / n;
    state.counters["double_ms"] = largeSeconds * 1000 / n;
    state.counters["ratio"] = smallSeconds > 0 ? largeSeconds / smallSeconds : 0;
}
