// The parser's headline figure: a generated configuration of network objects and rules (names,
// object names in both networks, interface references, services by name, a few hundred pipes
// and schedules), parsed and read through every rule accessor. Its lines per second are set
// against BM_ParseConfiguration of CfgParseBench.cpp in the same run (goal: at least 1/250 of
// its rate at 50,000 lines), and BM_RulesRatio times 20,000/20,000 against 40,000/40,000 (goal:
// at most 2.3).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/GrowthRatio.h"
#include "bench/cfgparser/SectionParse.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"

namespace {

constexpr int kPipes = 300;
constexpr int kSchedules = 200;
constexpr int kServices = 100;

template <typename... Args>
void AppendLine(std::string* text, const char* format, Args... args) {
    char line[512];
    std::snprintf(line, sizeof line, format, args...);
    *text += line;
}

// `n` network objects and `n` rules.
std::string Config(int n) {
    std::string text;
    text.reserve(size_t(n) * 160);
    text += "IFACES\r\n";
    for (int i = 0; i < 16; ++i) AppendLine(&text, "  if%d BUILTIN { } 172.16.%d.1 172.16.%d.255\r\n", i, i, i);
    text += "END\r\nNETOBJECTS\r\n";
    for (int i = 0; i < n; ++i) {
        unsigned a = unsigned(i / 256 % 256), b = unsigned(i % 256);
        AppendLine(&text, i % 3 ? "  obj%d 10.%u.%u.0/24\r\n" : "  obj%d 10.%u.%u.1-10.%u.%u.99\r\n", i, a, b, a, b);
    }
    text += "END\r\nSERVICES\r\n";
    for (int i = 0; i < kServices; ++i) AppendLine(&text, "  svc%d tcp dest %d\r\n", i, 1000 + i);
    text += "END\r\nPIPES\r\n";
    for (int i = 0; i < kPipes; ++i) AppendLine(&text, "  NAME pipe%d LIMITS { totals kbps %d }\r\n", i, 100 + i);
    text += "END\r\nSCHEDULES\r\n";
    for (int i = 0; i < kSchedules; ++i) AppendLine(&text, "  sch%d TIMESPEC { MON %d-%d }\r\n", i, i % 12, i % 12 + 8);
    text += "END\r\nRULES\r\n";
    for (int i = 0; i < n; ++i) {
        int s = (i * 7) % n, d = (i * 13 + 5) % n;
        switch (i % 4) {
        case 0:
            AppendLine(&text, "  NAME r%d ALLOW if%d obj%d if%d obj%d svc%d\r\n", i, i % 16, s, (i + 1) % 16, d, i % kServices);
            break;
        case 1:
            AppendLine(&text, "  NAME r%d DROP LOG SCHEDULE { NAME sch%d } if%d obj%d any obj%d TCP HIGH %d %d\r\n", i,
                       i % kSchedules, i % 16, s, d, 80 + i % 100, 80 + i % 100);
            break;
        case 2:
            AppendLine(&text, "  NAME r%d FWDFAST PIPE { fwdchain { pipe%d pipe%d } } if%d obj%d, obj%d if%d obj%d ALL\r\n",
                       i, i % kPipes, (i + 1) % kPipes, i % 16, s, d, (i + 3) % 16, d);
            break;
        default:
            AppendLine(&text, "  NAME r%d SAT if%d obj%d any obj%d TCP ALL 80 80 SETDEST 192.168.%u.%u 8080\r\n", i, i % 16,
                       s, d, unsigned(i / 256 % 256), unsigned(i % 256));
            break;
        }
    }
    text += "END\r\n";
    return text;
}

int64_t Lines(const std::string& text) {
    int64_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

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
    const std::string text = Config(int(state.range(0)));
    for (auto _ : state) {
        if (!ParseAndRead(text, &state)) return;
    }
    state.SetItemsProcessed(state.iterations() * Lines(text));
    state.counters["lines"] = double(Lines(text));
}
BENCHMARK(BM_Rules)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_RulesRatio(benchmark::State& state) {
    const std::string small = Config(20000);
    const std::string large = Config(40000);
    MeasureGrowth(state, 20000, [&](size_t n) { ParseAndRead(n == 20000 ? small : large, nullptr); });
}
BENCHMARK(BM_RulesRatio)->Unit(benchmark::kMillisecond);

}  // namespace
