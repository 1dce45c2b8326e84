// Parse time of generated IPSEC sections with tunnels, read back through the tunnel accessor:
// CONN lines over a quarter as many proposal lists (half IKE, half IPsec) and one AUTH entry
// each, behind as many interfaces, every tunnel with a single-address remote gateway (the
// own-address test) and a keepalive block. Doubling everything must about double the time:
// BM_TunnelsRatio measures both sizes in one run and reports the ratio (goal: at most 2.3).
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

std::string Config(int tunnels) {
    std::string text = "IFACES\r\n";
    text.reserve(size_t(tunnels) * 400);
    for (int i = 0; i < tunnels; ++i) {
        AppendLine(&text, "  if%d BUILTIN { } 10.%u.%u.1 10.%u.%u.255\r\n", i, unsigned(i / 256 % 256),
                   unsigned(i % 256), unsigned(i / 256 % 256), unsigned(i % 256));
    }
    text += "END\r\nIPSEC\r\n  ALGORITHM aes CIPHER TYPE \"aes-cbc\"\r\n  ALGORITHM sha HASH TYPE \"sha1\"\r\n"
            "  ALGORITHM hm HMAC TYPE \"hmac-sha1-96\"\r\n  LIFE l HARD 3600 0\r\n"
            "  PROPOSAL k IKE CIPHER aes HASH sha LIFE l\r\n  PROPOSAL e ESP CIPHER aes HMAC hm LIFE l\r\n";
    int lists = tunnels / 8;
    for (int l = 0; l < lists; ++l) AppendLine(&text, "  PROPOSALLIST ike%d k\r\n  PROPOSALLIST esp%d e\r\n", l, l);
    for (int a = 0; a < tunnels; ++a) AppendLine(&text, "  AUTH a%d PSK { ASCII \"key-%d\" }\r\n", a, a);
    for (int t = 0; t < tunnels; ++t) {
        unsigned hi = unsigned(t / 256 % 256), lo = unsigned(t % 256);
        AppendLine(&text,
                   "  CONN t%d LOCAL_NET 172.16.%u.0/24 REMOTE_NET 172.20.%u.0/24 REMOTE_GW 198.%u.%u.1 "
                   "IKEPROPLIST ike%d IPSECPROPLIST esp%d AUTH a%d KEEPALIVE { 172.16.%u.1 172.20.%u.1 } NATT { AUTO }\r\n",
                   t, lo, lo, hi, lo, t % lists, (t * 7) % lists, t, lo, lo);
    }
    text += "END\r\n";
    return text;
}

bool ParseAndRead(const std::string& text, benchmark::State* state) {
    return ParseThenRead(text, state, [] {
        CfgOrigin origin;
        static CfgTunnelRec tunnel;
        for (uint32_t i = 0; Cfg_GetTunnel(&origin, &tunnel, i); ++i) {
            benchmark::DoNotOptimize(tunnel.mtu);
            Cfg_FreeTunnel(&tunnel.auth);
        }
    });
}

void BM_Tunnels(benchmark::State& state) {
    const std::string text = Config(int(state.range(0)));
    for (auto _ : state) {
        if (!ParseAndRead(text, &state)) return;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Tunnels)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_TunnelsRatio(benchmark::State& state) {
    const std::string small = Config(2000);
    const std::string large = Config(4000);
    MeasureGrowth(state, 2000, [&](size_t n) { ParseAndRead(n == 2000 ? small : large, nullptr); });
}
BENCHMARK(BM_TunnelsRatio)->Unit(benchmark::kMillisecond);

}  // namespace
