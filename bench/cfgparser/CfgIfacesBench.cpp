// Parse time of generated IFACES and IFACEGROUPS sections, read back through the accessors:
// interfaces of every built attach method and groups of 20 members mixing names, exclusions,
// kind filters and (a few) wildcards. Doubling the interfaces and the groups must about double
// the time: BM_IfacesRatio measures both sizes in one run and reports the ratio (goal: at
// most 2.3).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/GrowthRatio.h"
#include "bench/cfgparser/SectionParse.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"

namespace {

template <typename... Args>
void AppendLine(std::string* text, const char* format, Args... args) {
    char line[256];
    std::snprintf(line, sizeof line, format, args...);
    *text += line;
}

// `ifaces` interfaces and half as many groups.
std::string Config(int ifaces) {
    std::string text = "IFACES\r\n";
    text.reserve(size_t(ifaces) * 160);
    for (int i = 0; i < ifaces; ++i) {
        unsigned a = unsigned(i / 256 % 256), b = unsigned(i % 256);
        switch (i % 4) {
        case 0:
            AppendLine(&text, "  if%d BUILTIN { DRIVER \"e1000\" TYPE \"PCI\" BUS 1 SLOT %d } 10.%u.%u.1 10.%u.%u.255\r\n", i,
                       i % 32, a, b, a, b);
            break;
        case 1:
            AppendLine(&text, "  if%d MTU 1400 LOG BUILTIN { } 10.%u.%u.1 10.%u.%u.255\r\n", i, a, b, a, b);
            break;
        case 2:
            AppendLine(&text, "  if%d GRE { REMOTEIP 192.0.%u.%u } 10.%u.%u.1 10.%u.%u.255\r\n", i, a, b, a, b, a, b);
            break;
        default:
            AppendLine(&text, "  if%d LOOPBACK if%d 10.%u.%u.1 10.%u.%u.255\r\n", i, i - 1, a, b, a, b);
            break;
        }
    }
    text += "END\r\nIFACEGROUPS\r\n";
    int groups = ifaces / 2;
    for (int g = 0; g < groups; ++g) {
        AppendLine(&text, "  g%d", g);
        for (int m = 0; m < 20; ++m) {
            int member = (g * 7 + m * 13) % ifaces;
            AppendLine(&text, m == 0 ? " if%d" : m % 5 == 4 ? ", -if%d" : ", if%d", member);
        }
        if (g % 10 == 0 && g > 0) AppendLine(&text, ", g%d", g - 1);
        if (g < 4) AppendLine(&text, ", if1%d*", g);  // a few wildcards: each visits every interface
        text += "\r\n";
    }
    text += "END\r\n";
    return text;
}

bool ParseAndRead(const std::string& text, benchmark::State* state) {
    return ParseThenRead(text, state, [] {
        CfgOrigin origin;
        CfgIfaceRec iface;
        for (uint32_t i = 0; Cfg_GetIface(&origin, &iface, i); ++i) benchmark::DoNotOptimize(iface.mtu);
        CfgIfaceGroupRec group;
        for (uint32_t i = 0; Cfg_GetIfaceGroup(&origin, &group, i); ++i) benchmark::DoNotOptimize(group.members);
    });
}

void BM_Ifaces(benchmark::State& state) {
    const std::string text = Config(int(state.range(0)));
    for (auto _ : state) {
        if (!ParseAndRead(text, &state)) return;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Ifaces)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_IfacesRatio(benchmark::State& state) {
    const std::string small = Config(2000);
    const std::string large = Config(4000);
    MeasureGrowth(state, 2000, [&](size_t n) { ParseAndRead(n == 2000 ? small : large, nullptr); });
}
BENCHMARK(BM_IfacesRatio)->Unit(benchmark::kMillisecond);

}  // namespace
