// The peak resident memory of the wizard's conversion path on the generated gateway: the 8.x text
// loaded into the model, the 9.x XML written, and that XML validated with the document and the
// XML kept alive, as the conversion page keeps them. Each size runs in a child process of its
// own (a fork with the text made and the engine started, as in the program), so no document
// before it has grown the heap. Before each step malloc gives its free pages back and the peak
// is set to the resident size (ProcessMemory.h): a step's peak less the resident size before it
// is its own share. The trims do not lower the path's peak: what they give back was resident at
// the earlier step's peak already. libxml2's tree of the same XML (`xmlReadMemory` of the text
// with "&num;" declared, then `xmlFreeDoc`: what `xmllint --noout` does) is measured the same
// way in a child of its own. Figures only; nothing is timed.
// Counters, for N (the argument) and for 2N (the names ending in "_2n"):
//   lines, text_mb, xml_mb           the 8.x text's lines and size, the XML's size
//   path_peak_mb                     the child's peak resident size over the whole path (the
//                                    program, the engine and the text included: what the user
//                                    pays; goal at 100,000 lines, the 2N of argument 28,000:
//                                    under 250)
//   path_over_xml                    the path's peak less the resident size before the load, in
//                                    bytes per byte of XML
//   model_bpb                        the load's and the XML write's peak over the resident size
//                                    before the load, in bytes per byte of 8.x text
//   load_bpb, write_bpb              the two peaks model_bpb takes the larger of: the load's (the
//                                    model beside the parser's stores still held) and the write's
//                                    (the model beside the XML text), the same way
//   model_kept_bpb                   what stays resident after the load (the model), the same way
//   validation_bpb                   the validation's own peak, in bytes per byte of XML
//   libxml2_bpb                      libxml2's tree of the same XML, the same way
//   validation_x_libxml2             validation_bpb over libxml2_bpb (goal: at most 1.0)
//   growth                           the path's own peak (less the start) at 2N over N (linear:
//                                    about 2; goal at most 2.3)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "bench/cfgmodel/GeneratedGateway.h"
#include "bench/support/InstalledConversion.h"
#include "bench/support/Libxml2Peer.h"
#include "bench/support/ProcessMemory.h"
#include "cfgmodel/core/CFWCfg.h"
#include "validation/NodeEngineHost.h"

namespace {

using Figures = std::map<std::string, double>;

// Parses the "name value" lines a child answers; a child that failed answers its complaint,
// which goes into `failure`.
Figures ReadFigures(const std::string& answer, std::string& failure)
{
    Figures figures;
    std::istringstream lines(answer);
    std::string name;
    double value = 0;
    while (lines >> name >> value)
        figures[name] = value;
    if (figures.empty() || answer.rfind("failed: ", 0) == 0)
        failure += answer.empty() ? "a child answered nothing\n" : answer + "\n";
    return figures;
}

std::string Line(const char* name, double value)
{
    char text[128];
    std::snprintf(text, sizeof text, "%s %.6f\n", name, value);
    return text;
}

// The wizard's path in this process (a child): every figure in MB, or "failed: ...".
std::string MeasurePath(const std::string& text)
{
    if (!StartPeakHere())
        return "failed: the kernel does not reset the peak resident size (/proc/self/clear_refs)";
    const double start = StatusMb("VmRSS");
    auto doc = std::make_unique<CFWCfg>("gw", "192.0.2.1", 1, "2024-05-06 07:08", 0, 0x11, 8700000, nullptr, "",
                                        nullptr);
    doc->CreateDefaultSections();
    if (doc->Load(text.c_str(), text.size()) != 1)
        return std::string("failed: the text did not load: ") + doc->GetParserOutput().Str();
    const double loadPeak = StatusMb("VmHWM");
    StartPeakHere();
    const double modelKept = StatusMb("VmRSS");
    CString xml;
    if (doc->Write(xml, 0x102, 2, "2024-05-06 07:08", nullptr) != 1)
        return "failed: the XML write failed";
    const double writePeak = StatusMb("VmHWM");
    StartPeakHere();
    const double beforeValidation = StatusMb("VmRSS");
    const bool valid = ValidateConvertedConfig(xml, false, false);
    const double validationPeak = StatusMb("VmHWM");
    if (!valid)
        return std::string("failed: the validation failed: ") + GetValidationLog();
    return Line("start_mb", start) + Line("xml_bytes", static_cast<double>(xml.GetLength())) +
           Line("load_peak_mb", loadPeak) + Line("model_kept_mb", modelKept) + Line("write_peak_mb", writePeak) +
           Line("before_validation_mb", beforeValidation) + Line("validation_peak_mb", validationPeak);
}

// libxml2's tree of the XML in this process (a child): its own peak in MB.
std::string MeasureLibxml2(const std::string& declared)
{
    Libxml2Peer peer("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"/>");
    if (!StartPeakHere())
        return "failed: the kernel does not reset the peak resident size (/proc/self/clear_refs)";
    const double before = StatusMb("VmRSS");
    if (!peer.Parse(declared))
        return "failed: libxml2: " + peer.Error();
    return Line("tree_mb", StatusMb("VmHWM") - before);
}

// The written XML, for libxml2's side, or "failed: ...". Written in a child too, so this
// process stays the one the path ran in.
std::string WrittenXml(const std::string& text)
{
    auto doc = std::make_unique<CFWCfg>("gw", "192.0.2.1", 1, "2024-05-06 07:08", 0, 0x11, 8700000, nullptr, "",
                                        nullptr);
    doc->CreateDefaultSections();
    CString xml;
    if (doc->Load(text.c_str(), text.size()) != 1 || doc->Write(xml, 0x102, 2, "2024-05-06 07:08", nullptr) != 1)
        return "failed: the XML for libxml2 was not written";
    return xml.Str();
}

// Every figure of one size; the names as in the header, with `suffix` appended.
void MeasureSize(size_t size, const char* suffix, Figures& counters, std::string& failure)
{
    const std::string text = GeneratedGatewayText(size);
    const Figures path = ReadFigures(RunInChild([&] { return MeasurePath(text); }), failure);
    const std::string xml = RunInChild([&] { return WrittenXml(text); });
    if (xml.rfind("failed: ", 0) == 0)
        failure += xml + "\n";
    const std::string declared = WithNumEntity(xml);
    const Figures tree = ReadFigures(RunInChild([&] { return MeasureLibxml2(declared); }), failure);
    if (!failure.empty())
        return;
    constexpr double kMb = 1024.0 * 1024.0;
    const double textMb = static_cast<double>(text.size()) / kMb;
    const double xmlMb = path.at("xml_bytes") / kMb;
    const double start = path.at("start_mb");
    const double peak = std::max({path.at("load_peak_mb"), path.at("write_peak_mb"), path.at("validation_peak_mb")});
    const double validation = path.at("validation_peak_mb") - path.at("before_validation_mb");
    const std::string s = suffix;
    counters["lines" + s] = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
    counters["text_mb" + s] = textMb;
    counters["xml_mb" + s] = xmlMb;
    counters["path_peak_mb" + s] = peak;
    counters["path_over_xml" + s] = (peak - start) / xmlMb;
    counters["model_bpb" + s] = (std::max(path.at("load_peak_mb"), path.at("write_peak_mb")) - start) / textMb;
    counters["load_bpb" + s] = (path.at("load_peak_mb") - start) / textMb;
    counters["write_bpb" + s] = (path.at("write_peak_mb") - start) / textMb;
    counters["model_kept_bpb" + s] = (path.at("model_kept_mb") - start) / textMb;
    counters["validation_bpb" + s] = validation / xmlMb;
    counters["libxml2_bpb" + s] = tree.at("tree_mb") / xmlMb;
    counters["validation_x_libxml2" + s] = tree.at("tree_mb") > 0 ? validation / tree.at("tree_mb") : 0;
    counters["own_peak_mb" + s] = peak - start;  // for the growth
}

void BM_WizardPathMemory(benchmark::State& state)
{
    static const bool started = InitNodeEngine();
    if (!started) {
        state.SkipWithError("the validation engine did not start");
        return;
    }
    const size_t size = static_cast<size_t>(state.range(0));
    Figures counters;
    std::string failure;
    for (auto _ : state) {
        MeasureSize(size, "", counters, failure);
        if (failure.empty())
            MeasureSize(2 * size, "_2n", counters, failure);
        if (!failure.empty()) {
            state.SkipWithError(failure.substr(0, 4000).c_str());
            return;
        }
    }
    counters["growth"] = counters["own_peak_mb"] > 0 ? counters["own_peak_mb_2n"] / counters["own_peak_mb"] : 0;
    counters.erase("own_peak_mb");
    counters.erase("own_peak_mb_2n");
    for (const auto& [name, value] : counters)
        state.counters[name] = value;
}
// 50,000 and 100,000 objects (about 91,000 and 182,000 lines), and 28,000 and 56,000 (about
// 51,000 and 102,000 lines: the 100,000-line configuration of the path's goal).
BENCHMARK(BM_WizardPathMemory)->Arg(50000)->Arg(28000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
