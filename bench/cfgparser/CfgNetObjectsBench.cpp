// Parse time of a generated NETOBJECTS section (later objects naming earlier ones, with lists,
// wildcards and exclusions) and of one log receiver with many INCLUDE and EXCLUDE filters in
// scrambled id order, dynamic routing policies with two actions each, and OSPF processes of 50
// interfaces each. Doubling the size
// must about double the time:
// BM_*Ratio measure both sizes in one run and report the ratio (goal: at most 2.3).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"

namespace {

#include <cstdio>

// Appends one formatted line (std::string concatenation of literals trips g++ 12's overlap
// warnings in release builds).
template <typename... Args>
void AppendLine(std::string* text, const char* format, Args... args) {
    char line[256];
    std::snprintf(line, sizeof line, format, args...);
    *text += line;
}

// The address 10.a.b.last of object i.
unsigned A(int i) { return unsigned(i / 65536 % 256); }
unsigned B(int i) { return unsigned(i / 256 % 256); }

std::string NetObjects(int count) {
    std::string text = "NETOBJECTS\r\n";
    text.reserve(size_t(count) * 48);
    for (int i = 0; i < count; ++i) {
        switch (i % 6) {
        case 0: AppendLine(&text, "  o%d 10.%u.%u.0/24\r\n", i, A(i), B(i)); break;
        case 1: AppendLine(&text, "  o%d 10.%u.%u.1 - 10.%u.%u.50\r\n", i, A(i), B(i), A(i), B(i)); break;
        case 2: AppendLine(&text, "  o%d o%d, -10.%u.%u.7\r\n", i, i - 2, A(i - 2), B(i - 2)); break;
        case 3: AppendLine(&text, "  o%d 10.%u.%u.7, 10.%u.%u.9, o%d\r\n", i, A(i), B(i), A(i), B(i), i - 1); break;
        case 4:
            AppendLine(&text, "  o%d o%d, o%d, -10.%u.%u.20-10.%u.%u.30\r\n", i, i - 3, i - 1, A(i - 3), B(i - 3),
                       A(i - 3), B(i - 3));
            break;
        default: AppendLine(&text, "  o%d o%d, 10.%u.%u.200\r\n", i, i - 5, A(i), B(i)); break;
        }
    }
    // A few wildcards: each visits every object.
    for (int i = 0; i < 4; ++i) AppendLine(&text, "  w%d o1%d?\r\n", i, i);
    text += "END\r\n";
    return text;
}

std::string LogFilters(int count) {
    std::string text = "LOGHOSTS\r\n  NAME f1 FWLOG 10.0.0.7 { }\r\n";
    text.reserve(size_t(count) * 40);
    // i * 7919 mod count is a permutation when count is not a multiple of 7919.
    for (int i = 0; i < count; ++i) {
        unsigned long id = 100000 + (unsigned long)(i) * 7919 % (unsigned long)(count);
        if (i % 3) {
            AppendLine(&text, "  INCLUDE %lu notice COMMENT \"c\"\r\n", id);
        } else {
            AppendLine(&text, "  EXCLUDE %lu\r\n", id);
        }
    }
    text += "END\r\n";
    return text;
}

std::string Policies(int count) {
    std::string text = "DYNROUTINGPOLICY\r\n";
    text.reserve(size_t(count) * 120);
    for (int i = 0; i < count; ++i) {
        AppendLine(&text, "  FILTER FROMTABLE main DESTNET 10.%u.%u.0/24 TAG %d:%d METRIC 1-10\r\n", A(i), B(i), i, i + 5);
        AppendLine(&text, "  ACTION ADDROUTE t%d OFFSMETRIC -5 LIMITMETRIC 1:100\r\n", i % 7);
        AppendLine(&text, "  ACTION EXPORT_OSPF ospf1 SETTAG %d SETROUTETYPE 2\r\n", i);
    }
    text += "END\r\n";
    return text;
}

const char* const kAreas[5] = {"bb", "a1", "a2", "a3", "a4"};

// `interfaces` interfaces under OSPF, 50 to a process, in five areas each, with a neighbour each.
std::string Ospf(int interfaces) {
    std::string text = "IFACES\r\n";
    text.reserve(size_t(interfaces) * 160);
    for (int i = 0; i < interfaces; ++i) {
        AppendLine(&text, "  if%d BUILTIN { DRIVER \"e1000\" } 10.%u.%u.1 10.%u.%u.255\r\n", i, A(i * 256), B(i * 256),
                   A(i * 256), B(i * 256));
    }
    text += "END\r\n";
    for (int p = 0; p * 50 < interfaces; ++p) {
        AppendLine(&text, "OSPFROUTER\r\n  NAME ospf%d\r\n  AREA bb ID 0.0.0.0\r\n", p);
        for (int a = 1; a < 5; ++a) AppendLine(&text, "  AREA a%d ID 0.0.0.%d\r\n", a, a);
        for (int i = p * 50; i < (p + 1) * 50 && i < interfaces; ++i) {
            AppendLine(&text, "  IFACE if%d AREA %s BANDWIDTH 100mbps\r\n", i, kAreas[i % 5]);
            AppendLine(&text, "  NEIGHBOR if%d IP 10.%u.%u.2\r\n", i, A(i * 256), B(i * 256));
        }
        text += "END\r\n";
    }
    return text;
}

bool ParseOnce(const std::string& text, benchmark::State* state) {
    if (!Cfg_ParseBuffer(text.c_str(), text.size())) {
        if (state) state->SkipWithError(Cfg_TakeOutput());
        return false;
    }
    Cfg_TakeOutput();
    benchmark::DoNotOptimize(Cfg_GetNetObjectCount());
    Cfg_Cleanup();
    return true;
}

double BestSeconds(const std::string& text, int runs) {
    double best = 1e9;
    for (int r = 0; r < runs; ++r) {
        auto start = std::chrono::steady_clock::now();
        if (!ParseOnce(text, nullptr)) return -1;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void BM_NetObjects(benchmark::State& state) {
    const std::string text = NetObjects(int(state.range(0)));
    for (auto _ : state) {
        if (!ParseOnce(text, &state)) break;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_NetObjects)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_LogFilters(benchmark::State& state) {
    const std::string text = LogFilters(int(state.range(0)));
    for (auto _ : state) {
        if (!ParseOnce(text, &state)) break;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_LogFilters)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Both sizes in one run; the counters give the objects per second and the ratio of the times.
void Ratio(benchmark::State& state, std::string (*generate)(int), int size) {
    const std::string small = generate(size), large = generate(size * 2);
    double ratio = 0, perSecond = 0;
    for (auto _ : state) {
        double a = BestSeconds(small, 3), b = BestSeconds(large, 3);
        if (a <= 0 || b <= 0) {
            state.SkipWithError("the generated text did not parse");
            break;
        }
        ratio = b / a;
        perSecond = size * 2 / b;
    }
    state.counters["ratio"] = ratio;
    state.counters["per_second"] = perSecond;
}
void BM_NetObjectsRatio(benchmark::State& state) { Ratio(state, NetObjects, 20000); }
void BM_PoliciesRatio(benchmark::State& state) { Ratio(state, Policies, 5000); }
void BM_OspfRatio(benchmark::State& state) { Ratio(state, Ospf, 500); }
BENCHMARK(BM_OspfRatio)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoliciesRatio)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_LogFiltersRatio(benchmark::State& state) { Ratio(state, LogFilters, 5000); }
BENCHMARK(BM_NetObjectsRatio)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogFiltersRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
