// What a conversion leaves behind in the process: a generated gateway of 20,000 IP rules
// (`GeneratedGatewayText(50000)`) loaded and written to XML, the document and the parse
// released, then an unrelated 200 MB allocated in 4 KiB blocks (every page touched) and freed.
// Counters (resident sizes from VmRSS in /proc/self/status, in MB): "rss_before_churn_mb" after
// the release, "rss_after_churn_mb" after the churn, and "churn_left_mb" their difference (goal:
// at most 20; a library that keeps the heap it frees for later leaves most of the 200 MB).
// "rss_loaded_mb" is the resident size with the document loaded and written, for scale.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/cfgmodel/GeneratedGateway.h"
#include "bench/support/InstalledConversion.h"
#include "bench/support/ProcessMemory.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgparser/CfgParser.h"

namespace {

void BM_MemoryAfterConversion(benchmark::State& state)
{
    const std::string text = GeneratedGatewayText(static_cast<size_t>(state.range(0)));
    double loaded = 0, before = 0, after = 0;
    for (auto _ : state) {
        {
            auto doc = std::make_unique<CFWCfg>("gw", "192.0.2.1", 1, "2024-05-06 07:08", 0, 0x11, 8700000,
                                                nullptr, "", nullptr);
            doc->CreateDefaultSections();
            CString out;
            if (doc->Load(text.c_str(), text.size()) != 1 || doc->Write(out, 0x102, 2, "2024-05-06 07:08", nullptr) != 1) {
                state.SkipWithError("the generated gateway did not load and write");
                return;
            }
            benchmark::DoNotOptimize(out.GetLength());
            loaded = StatusMb("VmRSS");
        }
        Cfg_Cleanup();
        before = StatusMb("VmRSS");

        constexpr size_t kBlock = 4096, kChurn = size_t(200) << 20;
        std::vector<char*> blocks;
        blocks.reserve(kChurn / kBlock);
        for (size_t made = 0; made < kChurn; made += kBlock) {
            auto* block = static_cast<char*>(std::malloc(kBlock));
            if (!block) {
                state.SkipWithError("out of memory");
                return;
            }
            std::memset(block, 1, kBlock);
            blocks.push_back(block);
        }
        benchmark::DoNotOptimize(blocks.data());
        for (char* block : blocks)
            std::free(block);
        std::vector<char*>().swap(blocks);
        after = StatusMb("VmRSS");
    }
    state.counters["rss_loaded_mb"] = loaded;
    state.counters["rss_before_churn_mb"] = before;
    state.counters["rss_after_churn_mb"] = after;
    state.counters["churn_left_mb"] = after - before;
}

// One conversion a process: a second round would start from the heap the first left.
BENCHMARK(BM_MemoryAfterConversion)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
