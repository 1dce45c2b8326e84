// Parse time of generated 8.x configurations: comments, PLAINTEXT blocks and CERTIFICATES
// lines. The time per line must not grow with the size of the text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"

namespace {

// About `lines` lines in groups of 50: comments, a CERTIFICATES section and a PLAINTEXT block.
std::string GenerateConfig(int lines) {
    std::string text;
    text.reserve(size_t(lines) * 48);
    int written = 0;
    int cert = 0;
    while (written < lines) {
        text += "# group " + std::to_string(written) + " of the generated configuration\r\n";
        text += "CERTIFICATES\r\n";
        for (int i = 0; i < 30; ++i) {
            std::string n = std::to_string(cert++);
            text += "  # certificate " + n + "\r\n";
            text += i % 7 ? "  CERT c" : "  REM CERT c";
            text += n;
            text += " { CERTFILE c";
            text += n;
            text += ".cer PRIVKEYFILE c";
            text += n;
            text += i % 3 ? ".key TRUSTED }\r\n" : ".key }\r\n";
            ++i;
        }
        text += "END\r\n";
        text += "notes" + std::to_string(written) + " PLAINTEXT AFTER CERTIFICATES\r\n";
        for (int i = 0; i < 16; ++i) text += "  free text line " + std::to_string(i) + "\r\n";
        text += "END\r\n\r\n";
        written += 1 + 1 + 30 + 1 + 1 + 16 + 1 + 1;
    }
    return text;
}

void BM_ParseConfiguration(benchmark::State& state) {
    const std::string text = GenerateConfig(int(state.range(0)));
    int64_t lines = 0;
    for (char c : text) lines += c == '\n';
    Cfg_SetVersion(8400000);
    for (auto _ : state) {
        if (!Cfg_ParseBuffer(text.c_str(), text.size())) {
            state.SkipWithError(Cfg_TakeOutput());
            break;
        }
        Cfg_TakeOutput();
        benchmark::DoNotOptimize(Cfg_GetCertCount());
        Cfg_FreePlaintextSections(Cfg_TakePlaintextSections());
        Cfg_Cleanup();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * lines);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["lines"] = double(lines);
}

BENCHMARK(BM_ParseConfiguration)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
