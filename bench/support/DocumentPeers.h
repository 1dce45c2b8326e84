// Times a document's treatment by the engine against libxml2 on the same bytes, interleaved in
// every iteration so that a busy machine weighs on both alike. The run's time is the
// engine's; counters give each side's milliseconds, the engine's time as a multiple of
// libxml2's parse and of its parse plus XSD validation, the time per object, and how much the
// parse ratio grew against the size with half as many objects measured before in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "bench/support/GeneratedConfig.h"
#include "bench/support/Libxml2Peer.h"

// Lets the heap merge the small blocks that the side timed before freed, so that the next side
// does not pay for that in its own time: a request for a large block makes malloc merge them
// first, and no memory goes back to the system.
inline void SettleHeap() {
    void* block = std::malloc(64 * 1024);
    benchmark::DoNotOptimize(block);
    std::free(block);
}

// The sizes (address objects) every document benchmark runs, in this order, with the engine's
// time as the run's time: BENCHMARK(...)->Apply(DocumentSizes).
inline void DocumentSizes(benchmark::internal::Benchmark* family) {
    family->Arg(5000)->Arg(10000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// Times the document of `documents` whose size (address objects) is the benchmark's argument.
// `work` treats a text once and answers "" or what went wrong.
template <typename EngineWork>
void MeasureAgainstLibxml2(benchmark::State& state, GeneratedConfigs& documents, EngineWork&& work) {
    using Clock = std::chrono::steady_clock;
    static Libxml2Peer peer(GenerateConfigXsd());
    const int size = static_cast<int>(state.range(0));
    const std::string& text = documents.Text(size);
    const int objects = documents.Shape(size).Elements();
    static std::map<int, double> parseRatioBySize;  // one table per benchmark program
    // Both sides must refuse the last rule once its destination names a missing object, or
    // they are not doing the work the figures claim. Checked once for each text.
    static std::set<const std::string*> probed;
    if (probed.count(&text) == 0) {
        const std::string broken = WithMissingReference(text);
        const std::string report = work(broken);
        if (report.find("DestinationNetwork") == std::string::npos) {
            state.SkipWithError(
                ("the engine did not refuse a reference to a missing object: " + report).c_str());
            return;
        }
        if (peer.ParseAndValidate(broken)) {
            state.SkipWithError("the XSD did not refuse a reference to a missing object");
            return;
        }
        probed.insert(&text);
    }
    double engine = 0, parse = 0, validate = 0;
    for (auto _ : state) {
        SettleHeap();
        const auto start = Clock::now();
        const std::string failure = work(text);
        const auto engineEnd = Clock::now();
        SettleHeap();
        const auto parseStart = Clock::now();
        const bool parsed = peer.Parse(text);
        const auto parseEnd = Clock::now();
        SettleHeap();
        const auto validateStart = Clock::now();
        const bool valid = peer.ParseAndValidate(text);
        const auto end = Clock::now();
        if (!failure.empty() || !parsed || !valid) {
            state.SkipWithError(!failure.empty() ? failure.c_str() : peer.Error().c_str());
            return;
        }
        const double engineSeconds = std::chrono::duration<double>(engineEnd - start).count();
        state.SetIterationTime(engineSeconds);
        engine += engineSeconds;
        parse += std::chrono::duration<double>(parseEnd - parseStart).count();
        validate += std::chrono::duration<double>(end - validateStart).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["engine_ms"] = engine * 1000 / n;
    state.counters["parse_ms"] = parse * 1000 / n;
    state.counters["xsd_ms"] = validate * 1000 / n;
    state.counters["x_parse"] = engine / parse;
    state.counters["x_xsd"] = engine / validate;
    state.counters["us_per_object"] = engine * 1e6 / n / objects;
    state.counters["objects"] = objects;
    parseRatioBySize[size] = engine / parse;
    auto half = parseRatioBySize.find(size / 2);
    if (half != parseRatioBySize.end()) {
        state.counters["growth_vs_half"] = (engine / parse) / half->second;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
