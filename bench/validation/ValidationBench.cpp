// Validating generated converted configurations against the real gateway schemas, as the
// conversion page does, against libxml2's parse and its parse plus XSD validation of the same
// bytes. 10,000 address objects come with 1,000 groups, 200 services, 1,000 rules, eight
// interfaces and 100 routes; 20,000 doubles everything but the interfaces. growth_vs_half at
// 20,000 is how much the validation's multiple of the parse grew when the objects doubled.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/DocumentPeers.h"
#include "bench/support/GeneratedConfig.h"
#include "validation/NodeEngineHost.h"

namespace {

GeneratedConfigs g_documents("  <include schema=\"Wardhollow\" version=\"9.15.00\"/>\n", 8);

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
    MeasureAgainstLibxml2(state, g_documents, &Validate);
}
BENCHMARK(BM_ValidationAgainstLibxml2)->Apply(DocumentSizes);

}  // namespace
