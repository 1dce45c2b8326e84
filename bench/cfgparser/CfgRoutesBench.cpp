// Parse time of generated ROUTES and VLAN sections, read back through the accessors: routes
// of single addresses and of ranges with scattered sizes and metrics, in the main table and
// two PBR tables, and VLANs spread over the core interfaces. Doubling the routes and the VLANs
// must about double the time: BM_RoutesRatio measures both sizes in one run and reports the
// ratio (goal: at most 2.3).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/GrowthRatio.h"
#include "bench/cfgparser/SectionParse.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"

namespace {

constexpr int kParents = 8;

template <typename... Args>
void AppendLine(std::string* text, const char* format, Args... args) {
    char line[256];
    std::snprintf(line, sizeof line, format, args...);
    *text += line;
}

// `routes` routes (half single addresses, half ranges) and a tenth as many VLANs.
std::string Config(int routes) {
    std::string text = "IFACES\r\n";
    text.reserve(size_t(routes) * 64);
    for (int p = 0; p < kParents; ++p) AppendLine(&text, "  p%d BUILTIN { } 172.16.%d.1 172.16.%d.255\r\n", p, p, p);
    text += "END\r\nVLAN\r\n";
    for (int v = 0; v < routes / 10; ++v) {
        unsigned a = unsigned(v / 256 % 256), b = unsigned(v % 256);
        AppendLine(&text, "  v%d p%d %d 10.%u.%u.1 10.%u.%u.255\r\n", v, v % kParents, v / kParents % 4096, a, b, a, b);
    }
    text += "END\r\n";
    const char* headers[] = {"", "PBRTABLE isp1 ORDERING FIRST\r\n", "PBRTABLE isp2 ORDERING ONLY NOIFACEROUTES\r\n"};
    unsigned seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int t = 0; t < 3; ++t) {
        text += "ROUTES\r\n";
        text += headers[t];
        for (int i = t; i < routes; i += 3) {
            unsigned host = next();
            unsigned a = host >> 16 & 255, b = host >> 8 & 255, c = host & 255;
            if (i % 2 == 0) {
                AppendLine(&text, "  p%d 192.%u.%u.%u 10.0.0.1 METRIC %u\r\n", i % kParents, a, b, c, next() % 50);
            } else {
                AppendLine(&text, "  p%d 192.%u.%u.0-192.%u.%u.%u 10.0.0.1 METRIC %u\r\n", i % kParents, a, b, a, b,
                           next() % 256, next() % 50);
            }
        }
        text += "END\r\n";
    }
    return text;
}

bool ParseAndRead(const std::string& text, benchmark::State* state) {
    return ParseThenRead(text, state, [] {
        CfgOrigin origin;
        CfgVlanRec vlan;
        for (uint32_t i = 0; Cfg_GetVlan(&origin, &vlan, i); ++i) benchmark::DoNotOptimize(vlan.vlanId);
        CfgRouteTableRec table;
        for (uint32_t t = 0; Cfg_GetRouteTable(&origin, &table, t); ++t) {
            CfgRouteRec route;
            uint32_t count = Cfg_GetRouteCount(table.name);
            for (uint32_t i = 0; i < count && Cfg_GetRoute(&origin, &route, table.name, i); ++i) {
                benchmark::DoNotOptimize(route.metric);
            }
        }
    });
}

void BM_Routes(benchmark::State& state) {
    const std::string text = Config(int(state.range(0)));
    for (auto _ : state) {
        if (!ParseAndRead(text, &state)) return;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Routes)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

void BM_RoutesRatio(benchmark::State& state) {
    const std::string small = Config(20000);
    const std::string large = Config(40000);
    MeasureGrowth(state, 20000, [&](size_t n) { ParseAndRead(n == 20000 ? small : large, nullptr); });
}
BENCHMARK(BM_RoutesRatio)->Unit(benchmark::kMillisecond);

}  // namespace
