// Parse time of generated SERVICES, SCHEDULES and BLACKLIST sections: services of every type
// and groups of 100 members naming them, schedules, and list entries naming services and
// schedules. Doubling every count must about double the time: BM_ServicesRatio measures both
// sizes in one run and reports the ratio (goal: at most 2.3).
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
    char line[512];
    std::snprintf(line, sizeof line, format, args...);
    *text += line;
}

// `services` services with a tenth as many groups, and half as many schedules and entries.
std::string Config(int services) {
    std::string text = "SCHEDULES\r\n";
    int schedules = services / 2;
    for (int i = 0; i < schedules; ++i) {
        AppendLine(&text, "  s%d TIMESPEC { MON %d-%d TUE 8:30 - 12, 13-17:30 START 2005-01-01 }\r\n", i, i % 12,
                   i % 12 + 9);
    }
    text += "END\r\nSERVICES\r\n";
    for (int i = 0; i < services; ++i) {
        switch (i % 4) {
        case 0: AppendLine(&text, "  v%d tcp dest %d\r\n", i, i % 65536); break;
        case 1: AppendLine(&text, "  v%d tcpudp src 1024-65535 dest %d,%d-%d\r\n", i, i % 1000, 2000, 2100); break;
        case 2: AppendLine(&text, "  v%d icmp type echo typecode dest_unreach 0-1,3\r\n", i); break;
        default: AppendLine(&text, "  v%d ipproto proto 6,17,%d\r\n", i, i % 256); break;
        }
    }
    for (int g = 0; g < services / 10; ++g) {
        AppendLine(&text, "  grp%d group services {", g);
        for (int m = 0; m < 100; ++m) AppendLine(&text, " v%d", (g * 31 + m * 7) % services);
        text += " }\r\n";
    }
    text += "END\r\nBLACKLIST\r\n";
    for (int i = 0; i < schedules; ++i) {
        unsigned a = unsigned(i / 256 % 256), b = unsigned(i % 256);
        if (i % 2) {
            AppendLine(&text, "  IP { 10.%u.%u.0/24 v%d } SCHEDULE { NAME s%d }\r\n", a, b, i % services, i);
        } else {
            AppendLine(&text, "  IP { 10.%u.%u.1 TCP 80 } SCHEDULE { NAME s%d }\r\n", a, b, schedules - 1 - i);
        }
    }
    text += "END\r\n";
    return text;
}

bool ParseAndRead(const std::string& text, benchmark::State* state) {
    return ParseThenRead(text, state, [] {
        CfgOrigin origin;
        CfgServiceRec service;
        for (uint32_t i = 0; Cfg_GetService(&origin, &service, i); ++i) benchmark::DoNotOptimize(service.definition);
        CfgListEntryRec entry;
        for (uint32_t i = 0; Cfg_GetBlacklist(&origin, &entry, i); ++i) benchmark::DoNotOptimize(entry.port);
    });
}

void BM_Services(benchmark::State& state) {
    const std::string text = Config(int(state.range(0)));
    for (auto _ : state) {
        if (!ParseAndRead(text, &state)) return;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Services)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ServicesRatio(benchmark::State& state) {
    const std::string small = Config(10000);
    const std::string large = Config(20000);
    MeasureGrowth(state, 10000, [&](size_t n) { ParseAndRead(n == 10000 ? small : large, nullptr); });
}
BENCHMARK(BM_ServicesRatio)->Unit(benchmark::kMillisecond);

}  // namespace
