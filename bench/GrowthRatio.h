// Growth of a cost with its input: each iteration times the work at one size and at
// twice that size, and the run reports both times and their ratio (about 2 when the
// work is linear, 4 when quadratic) as counters beside the usual figures.
//
// The model's benchmarks time each size right after an untimed run of its own size
// (`TimeBothSizes`, `MeasureGrowthAfterOwnSize`). A document made right after a larger one
// finds the heap that one left and takes no fresh pages: timed so, a load of 20,000 IP rules
// came out at 54 ms after a load of 40,000 and at 81-88 ms after one of its own size, and
// linear loads showed ratios near 3.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <utility>

// One iteration's two timed runs, each after an untimed run of its own size. `run(size)`
// answers what the caller sums (its timed seconds, or a record of them).
template <typename Run>
auto TimeBothSizes(size_t small, Run&& run)
{
    run(small);
    auto atSmall = run(small);
    run(2 * small);
    auto atDouble = run(2 * small);
    return std::pair{atSmall, atDouble};
}

inline void ReportGrowth(benchmark::State& state, double smallSeconds, double largeSeconds)
{
    const double n = static_cast<double>(state.iterations());
    state.counters["small_ms"] = smallSeconds * 1000 / n;
    state.counters["double_ms"] = largeSeconds * 1000 / n;
    state.counters["ratio"] = smallSeconds > 0 ? largeSeconds / smallSeconds : 0;
}

template <typename Work>
double SecondsOf(Work&& work, size_t size)
{
    const auto start = std::chrono::steady_clock::now();
    work(size);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The work at N and then at 2N in each iteration.
template <typename Work>
void MeasureGrowth(benchmark::State& state, size_t small, Work&& work)
{
    double smallSeconds = 0, largeSeconds = 0;
    for (auto _ : state) {
        smallSeconds += SecondsOf(work, small);
        largeSeconds += SecondsOf(work, 2 * small);
    }
    ReportGrowth(state, smallSeconds, largeSeconds);
}

// Each timed run after an untimed run of its own size; `timed(size)` answers the seconds of
// the part it times.
template <typename Timed>
void MeasureTimedGrowthAfterOwnSize(benchmark::State& state, size_t small, Timed&& timed)
{
    double smallSeconds = 0, largeSeconds = 0;
    for (auto _ : state) {
        const auto [atSmall, atDouble] = TimeBothSizes(small, timed);
        smallSeconds += atSmall;
        largeSeconds += atDouble;
    }
    ReportGrowth(state, smallSeconds, largeSeconds);
}

// The same with the whole of `work(size)` timed.
template <typename Work>
void MeasureGrowthAfterOwnSize(benchmark::State& state, size_t small, Work&& work)
{
    MeasureTimedGrowthAfterOwnSize(state, small, [&](size_t size) { return SecondsOf(work, size); });
}
