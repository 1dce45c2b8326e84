// The parser's headline figure: a generated configuration of network objects and rules (names,
// object names in both networks, interface references, services by name, a few hundred pipes
// and schedules), parsed and read through every rule accessor. BM_RulesPerLine sets its time
// per line against the whole-file parse of CfgParseBench.cpp (50,000 lines) in the same
// iteration (goal: at most 7.5 times), and BM_RulesRatio times 20,000/20,000 against
// 40,000/40,000 (goal: at most 2.3).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/GrowthRatio.h"
#include "bench/PeerRatio.h"
#include "bench/cfgparser/GeneratedTexts.h"
#include "bench/cfgparser/SectionParse.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"

namespace {

bool ParseAndRead(const std::string& text, benchmark::State* state) {
    Cfg_SetVersion(8600000);
    return ParseThenRead(text, state, [] {
        CfgOrigin origin;
        static CfgRuleRec rule;
        uint32_t count = Cfg_GetRuleCount("");
        for (uint32_t i = 0; i < count && Cfg_GetRule(&origin, &rule, "", i); ++i) benchmark::DoNotOptimize(rule.service[0]);
        CfgNetObjectRec object;
        for (uint32_t i = 0; Cfg_GetNetObject(&origin, &object, i); ++i) benchmark::DoNotOptimize(object.address);
    });
}

void BM_Rules(benchmark::State& state) {
    const std::string text = CfgBench_RulesText(int(state.range(0)));
    for (auto _ : state) {
        if (!ParseAndRead(text, &state)) return;
    }
    state.SetItemsProcessed(state.iterations() * CfgBench_Lines(text));
    state.counters["lines"] = double(CfgBench_Lines(text));
}
BENCHMARK(BM_Rules)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_RulesRatio(benchmark::State& state) {
    const std::string small = CfgBench_RulesText(20000);
    const std::string large = CfgBench_RulesText(40000);
    // Both texts once untimed: a refused text stops the run, and the first iteration does not
    // pay alone for the memory the parser keeps for the next parse.
    if (!ParseAndRead(small, &state) || !ParseAndRead(large, &state)) return;
    MeasureGrowth(state, 20000, [&](size_t n) { ParseAndRead(n == 20000 ? small : large, nullptr); });
}
BENCHMARK(BM_RulesRatio)->Unit(benchmark::kMillisecond);

// The rules text against the whole-file text per line, parsed one after the other in each
// iteration: `ratio` is the rules parse's time per line over the whole-file parse's.
void BM_RulesPerLine(benchmark::State& state) {
    const std::string rules = CfgBench_RulesText(20000);
    const std::string whole = CfgBench_WholeFileText(50000);
    auto parseWhole = [&] {
        Cfg_SetVersion(8400000);
        return ParseThenRead(whole, &state, [] { Cfg_FreePlaintextSections(Cfg_TakePlaintextSections()); });
    };
    if (!ParseAndRead(rules, &state) || !parseWhole()) return;
    MeasureAgainstPeer(state, double(CfgBench_Lines(rules)), double(CfgBench_Lines(whole)),
                       [&] { return ParseAndRead(rules, &state); }, parseWhole);
}
BENCHMARK(BM_RulesPerLine)->Unit(benchmark::kMillisecond);

}  // namespace
