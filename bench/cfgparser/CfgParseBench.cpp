// Parse time of generated 8.x configurations: a text of comments, PLAINTEXT blocks and
// CERTIFICATES lines, and a rules-heavy gateway (objects and groups, services and service
// groups, pipes, schedules, routes and rules naming thousands of them). The time per line must
// not grow with the size of the text: BM_ParseRulesHeavyRatio parses 50,000 and 100,000 lines
// in one iteration and reports their ratio (goal: at most 2.15).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/GrowthRatio.h"
#include "bench/cfgparser/GeneratedTexts.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"

namespace {

// One parse and its clean-up; false (the report on the state) when the parser refuses the text.
bool ParseOnce(const std::string& text, benchmark::State* state) {
    if (!Cfg_ParseBuffer(text.c_str(), text.size())) {
        if (state) state->SkipWithError(Cfg_TakeOutput());
        return false;
    }
    Cfg_TakeOutput();
    benchmark::DoNotOptimize(Cfg_GetCertCount());
    Cfg_FreePlaintextSections(Cfg_TakePlaintextSections());
    Cfg_Cleanup();
    return true;
}

void ParseLoop(benchmark::State& state, const std::string& text) {
    const int64_t lines = CfgBench_Lines(text);
    for (auto _ : state) {
        if (!ParseOnce(text, &state)) break;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * lines);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["lines"] = double(lines);
}

void BM_ParseConfiguration(benchmark::State& state) {
    Cfg_SetVersion(8400000);
    ParseLoop(state, CfgBench_WholeFileText(int(state.range(0))));
}
BENCHMARK(BM_ParseConfiguration)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ParseRulesHeavy(benchmark::State& state) {
    Cfg_SetVersion(8600000);
    ParseLoop(state, CfgBench_RulesHeavyText(int(state.range(0))));
}
BENCHMARK(BM_ParseRulesHeavy)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ParseRulesHeavyRatio(benchmark::State& state) {
    Cfg_SetVersion(8600000);
    const std::string small = CfgBench_RulesHeavyText(50000);
    const std::string large = CfgBench_RulesHeavyText(100000);
    // Both texts once untimed, as BM_RulesRatio does.
    if (!ParseOnce(small, &state) || !ParseOnce(large, &state)) return;
    MeasureGrowth(state, 50000, [&](size_t n) { ParseOnce(n == 50000 ? small : large, nullptr); });
}
BENCHMARK(BM_ParseRulesHeavyRatio)->Unit(benchmark::kMillisecond);

}  // namespace
