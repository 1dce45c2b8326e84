// Parse time of a generated user database and user-authentication rules, read back through
// the accessors: one database of `users` users and a tenth as many rules over 50 RADIUS
// servers of each kind (names looked up byte for byte, every user name checked for
// uniqueness). Doubling users and rules must about double the time: BM_UserAuthRatio
// measures both sizes in one run and reports the ratio (goal: at most 2.3).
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

constexpr int kServers = 50;

std::string Config(int users) {
    std::string text = "IFACES\r\n  lan BUILTIN { } 10.1.0.1 10.1.255.255\r\nEND\r\nUSERAUTHSERVERS\r\n";
    text.reserve(size_t(users) * 200);
    for (int s = 0; s < kServers; ++s) {
        AppendLine(&text, "  NAME radius%d RADIUS { SHAREDSECRET \"secret-%d\" IP 10.2.0.%d }\r\n", s, s, s + 1);
    }
    text += "END\r\nACCOUNTINGSERVERS\r\n";
    for (int s = 0; s < kServers; ++s) {
        AppendLine(&text, "  NAME acct%d RADIUS { SHAREDSECRET \"secret-%d\" IP 10.3.0.%d }\r\n", s, s, s + 1);
    }
    text += "END\r\nUSERDB\r\n  NAME staff\r\n";
    for (int u = 0; u < users; ++u) {
        AppendLine(&text, "  USERNAME \"user%d\" PASSWORD \"pw%d\" GROUPS \"g%d\" IPPOOL { POOL 10.4.%d.%d }\r\n", u, u,
                   u % 10, u / 250 % 256, u % 250 + 1);
    }
    text += "END\r\nUSERAUTHRULES\r\n";
    for (int r = 0; r < users / 10; ++r) {
        int s = r % kServers;
        if (r % 2) {
            AppendLine(&text,
                       "  NAME rule%d lan 10.1.%d.0/24 HTTP { REALM \"realm %d\" } RADIUS { SERVER { radius%d, radius%d } } "
                       "RADIUS { BYTESSENT SERVER { acct%d } } IDLETIMEOUT 600\r\n",
                       r, r % 256, r, s, (s + 7) % kServers, (s + 3) % kServers);
        } else {
            AppendLine(&text, "  lan 10.1.%d.0/24 HTTPS { } LOCAL { DBNAME STAFF } RADIUS { SESSIONTIME SERVER { acct%d } } x\r\n",
                       r % 256, s);
        }
    }
    text += "END\r\n";
    return text;
}

bool ParseAndRead(const std::string& text, benchmark::State* state) {
    return ParseThenRead(text, state, [] {
        CfgOrigin origin;
        static CfgUserRec user;
        for (uint32_t i = 0; Cfg_GetUser(&origin, &user, "staff", i); ++i) benchmark::DoNotOptimize(user.routeMetric);
        static CfgAuthRuleRec rule;
        for (uint32_t i = 0; Cfg_GetAuthRule(&origin, &rule, i); ++i) benchmark::DoNotOptimize(rule.agent);
    });
}

void BM_UserAuth(benchmark::State& state) {
    Cfg_SetModule("USERAUTH", 1);
    Cfg_SetModule("USERDB", 1);
    const std::string text = Config(int(state.range(0)));
    for (auto _ : state) {
        if (!ParseAndRead(text, &state)) return;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UserAuth)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_UserAuthRatio(benchmark::State& state) {
    Cfg_SetModule("USERAUTH", 1);
    Cfg_SetModule("USERDB", 1);
    const std::string small = Config(10000);
    const std::string large = Config(20000);
    MeasureGrowth(state, 10000, [&](size_t n) { ParseAndRead(n == 10000 ? small : large, nullptr); });
}
BENCHMARK(BM_UserAuthRatio)->Unit(benchmark::kMillisecond);

}  // namespace
