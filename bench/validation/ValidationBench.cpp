// Validating generated converted configurations against the real gateway schemas, as the
// conversion page does, against libxml2's parse and its parse plus XSD validation of the same
// bytes. 10,000 address objects come with 1,000 groups, 200 services, 1,000 rules, eight
// interfaces and 100 routes; 20,000 doubles everything but the interfaces. growth_vs_half at
// 20,000 is how much the validation's multiple of the parse grew when the objects doubled.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "bench/support/DocumentPeers.h"
#include "bench/support/GeneratedConfig.h"
#include "validation/NodeEngineHost.h"

namespace {

const GeneratedConfigShape& Shape(int addresses) {
    static std::map<int, GeneratedConfigShape> shapes;
    auto found = shapes.find(addresses);
    if (found == shapes.end()) {
        found = shapes.emplace(addresses, GeneratedConfigShape::ForAddresses(
                                              "  <include schema=\"Wardhollow\" version=\"9.15.00\"/>\n",
                                              addresses, 8))
                    .first;
    }
    return found->second;
}

const std::string& Document(int addresses) {
    static std::map<int, std::string> texts;
    auto found = texts.find(addresses);
    if (found == texts.end()) {
        found = texts.emplace(addresses, GenerateConfig(Shape(addresses))).first;
    }
    return found->second;
}

// One validation as the conversion page runs it; "" or what went wrong.
std::string Validate(const std::string& text) {
    if (!ValidateConvertedConfig(text.c_str(), false, false)) {
        return std::string("validation failed: ") + GetValidationLog();
    }
    const std::string report = GetValidationLog();
    return report.empty() ? "" : "report not empty: " + report.substr(0, 600);
}

void BM_ValidationAgainstLibxml2(benchmark::State& state) {
    static const bool started = InitNodeEngine();
    if (!started) {
        state.SkipWithError("the engine did not start");
        return;
    }
    static Libxml2Peer peer(GenerateConfigXsd());
    const int addresses = static_cast<int>(state.range(0));
    MeasureAgainstLibxml2(state, Document(addresses), peer, addresses, Shape(addresses).Elements(),
                          &Validate);
    state.counters["objects"] = Shape(addresses).Elements();
}
BENCHMARK(BM_ValidationAgainstLibxml2)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
