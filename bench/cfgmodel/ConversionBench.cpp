// A whole generated gateway (the address, interface, routing, service, IPsec, log receiver and
// IP rule sections) through the real parser and the model: the parse alone, the model's part
// of the load (the load minus a parse of the same text), the XML write, and the validation of
// the written XML as the conversion page runs it. Counters: "model_over_parse" is (model load
// + XML write) over the parse (goal: at most 3), "ratio" the whole load and write for 2N lines
// over N (goal: at most 2.3, no quadratic step); "model_over_parse_cpu" and "ratio_cpu" are the
// same in the thread's processor time. The converted text is also parsed by libxml2
// (`xmlReadMemory`) in the same iteration: "x_parse" is the validation over that parse (goal: at
// most 15), "x_parse_growth" that multiple at 2N over N (goal: at most 1.15); "x_parse_cpu" and
// "x_parse_growth_cpu" are the same in the thread's processor time; "parse_x_xml" and
// "conversion_x_xml" give the 8.x parse and the whole conversion (load and write) against the
// same libxml2 parse. "parse_cleanup_ms" is the parser's release of its stores after the lone
// parse (`Cfg_Cleanup`, not part of "parse_ms"); the load runs it too, so "model_load_ms" holds
// it. Before anything is timed, both sizes must parse and load without a
// message and convert every row (the run fails otherwise), so no figure comes from skipped work.
// BM_ConvertDottedGateway converts the gateway with its names dotted beside the plain one, for
// callgrind's count of what the XML pass's names cost a conversion.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bench/GrowthRatio.h"
#include "bench/cfgmodel/GeneratedGateway.h"
#include "bench/support/DocumentPeers.h"
#include "bench/support/InstalledConversion.h"
#include "bench/support/Libxml2Peer.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgParserLock.h"
#include "validation/NodeEngineHost.h"

namespace {

// Collects the ERROR and WARNING messages the XML write hands to the wizard, but for the one the
// generator causes on purpose: its dynamic ARP entries have no 9.x mode and are written
// without one. (The INFO and IGNORED lines about settings and unwritten properties come with
// every conversion.)
class MessageCollector : public ICfgMessageSink {
public:
    void OnConvertMessage(const char* text) override
    {
        const std::string message = text;
        const bool serious = message.rfind("ERROR: ", 0) == 0 || message.rfind("WARNING: ", 0) == 0;
        const std::string dynamicArp = "Dynamic ARP entries have no 9.x mode; written without Mode.";
        const bool intended = message.rfind("ERROR: ARP entry ", 0) == 0 && message.size() > dynamicArp.size() &&
                              message.compare(message.size() - dynamicArp.size(), dynamicArp.size(), dynamicArp) == 0;
        if (serious && !intended)
            messages += message + "\n";
    }
    std::string messages;
};

// What is wrong with a generated text for the figures: the parser's output (errors and
// warnings), lines the model could not convert, and unintended ERROR and WARNING messages of
// the XML write. Empty when the text parses and loads without a word and converts every row, as
// every figure assumes.
std::string ConversionProblems(const std::string& text)
{
    auto doc = std::make_unique<CFWCfg>("gw", "192.0.2.1", 1, "2024-05-06 07:08", 0, 0x11, 8700000, nullptr, "",
                                        nullptr);
    doc->CreateDefaultSections();
    if (doc->Load(text.c_str(), text.size()) != 1)
        return "the text did not load: " + std::string(doc->GetParserOutput().Str());
    std::string problems = doc->GetParserOutput().Str();
    for (uint32_t line : doc->GetErrorLines())
        problems += "unconverted line " + std::to_string(line) + "\n";
    for (uint32_t line : doc->GetWarningLines())
        problems += "warning at line " + std::to_string(line) + "\n";
    MessageCollector collector;
    ICfgMessageSink* previous = GetCfgMessageSink();
    SetCfgMessageSink(&collector);
    CString out;
    const int written = doc->Write(out, 0x102, 2, "2024-05-06 07:08", nullptr);
    SetCfgMessageSink(previous);
    if (written != 1)
        problems += "the XML write failed\n";
    return problems + collector.messages;
}

struct Times {
    double parse = 0;
    double cleanup = 0;
    double load = 0;
    double write = 0;
    double parseCpu = 0;  // the same three in this thread's processor time
    double loadCpu = 0;
    double writeCpu = 0;
    double validate = 0;
    double xmlParse = 0;   // libxml2's parse of the converted text
    double validateCpu = 0;  // the same two in this thread's processor time
    double xmlParseCpu = 0;
    size_t reportBytes = 0;
    std::string failure;  // the parser's report when the text did not load, or the validation's
};

// This thread's processor time in seconds.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

Times Measure(const std::string& text, Libxml2Peer& peer)
{
    using Clock = std::chrono::steady_clock;
    Times times;
    auto doc = std::make_unique<CFWCfg>("gw", "192.0.2.1", 1, "2024-05-06 07:08", 0, 0x11, 8700000, nullptr, "",
                                        nullptr);
    doc->CreateDefaultSections();
    SettleHeap();
    auto start = Clock::now();
    double cpu = ThreadSeconds();
    std::unique_lock<std::mutex> parserLock(Cfg_ParserLock());
    doc->SetParserSwitches(parserLock);
    int32_t parsed = Cfg_ParseBuffer(text.c_str(), text.size());
    times.parseCpu = ThreadSeconds() - cpu;
    times.parse = std::chrono::duration<double>(Clock::now() - start).count();
    if (parsed != 1)
        times.failure = Cfg_TakeOutput();
    start = Clock::now();
    Cfg_Cleanup();
    times.cleanup = std::chrono::duration<double>(Clock::now() - start).count();
    parserLock.unlock();
    SettleHeap();
    start = Clock::now();
    cpu = ThreadSeconds();
    int loaded = parsed == 1 ? doc->Load(text.c_str(), text.size()) : 0;
    times.loadCpu = ThreadSeconds() - cpu;
    times.load = std::chrono::duration<double>(Clock::now() - start).count();
    if (loaded != 1) {
        times.failure += doc->GetParserOutput().Str();
        return times;
    }
    CString out;
    SettleHeap();
    start = Clock::now();
    cpu = ThreadSeconds();
    doc->Write(out, 0x102, 2, "2024-05-06 07:08", nullptr);
    times.writeCpu = ThreadSeconds() - cpu;
    times.write = std::chrono::duration<double>(Clock::now() - start).count();
    doc.reset();
    const std::string xml = out.Str();
    out.Empty();
    SettleHeap();
    start = Clock::now();
    cpu = ThreadSeconds();
    const bool valid = ValidateConvertedConfig(xml.c_str(), false, false);
    times.validateCpu = ThreadSeconds() - cpu;
    times.validate = std::chrono::duration<double>(Clock::now() - start).count();
    times.reportBytes = std::strlen(GetValidationLog());
    if (!valid)
        times.failure = std::string("the validation failed: ") + GetValidationLog();
    const std::string declared = WithNumEntity(xml);
    SettleHeap();
    start = Clock::now();
    cpu = ThreadSeconds();
    const bool wellFormed = peer.Parse(declared);
    times.xmlParseCpu = ThreadSeconds() - cpu;
    times.xmlParse = std::chrono::duration<double>(Clock::now() - start).count();
    if (!wellFormed)
        times.failure += peer.Error();
    return times;
}

void BM_ConvertGeneratedGateway(benchmark::State& state)
{
    const size_t lines = static_cast<size_t>(state.range(0));
    const std::string small = GeneratedGatewayText(lines);
    const std::string large = GeneratedGatewayText(2 * lines);
    static const bool started = InitNodeEngine();
    if (!started) {
        state.SkipWithError("the validation engine did not start");
        return;
    }
    const std::string problems = ConversionProblems(small) + ConversionProblems(large);
    if (!problems.empty()) {
        state.SkipWithError(("the generated gateway does not convert cleanly:\n" + problems.substr(0, 4000)).c_str());
        return;
    }
    Libxml2Peer peer("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"/>");
    // What is timed is the wizard's steady case, a document after others in one run: each
    // size after an untimed run of its own (bench/GrowthRatio.h).
    Times a, b;
    for (auto _ : state) {
        auto [s, l] = TimeBothSizes(lines, [&](size_t size) { return Measure(size == lines ? small : large, peer); });
        if (!s.failure.empty() || !l.failure.empty()) {
            state.SkipWithError((s.failure + l.failure).c_str());
            return;
        }
        for (auto [sum, one] : {std::pair{&a, &s}, std::pair{&b, &l}}) {
            sum->parse += one->parse;
            sum->cleanup += one->cleanup;
            sum->load += one->load;
            sum->write += one->write;
            sum->parseCpu += one->parseCpu;
            sum->loadCpu += one->loadCpu;
            sum->writeCpu += one->writeCpu;
            sum->validate += one->validate;
            sum->xmlParse += one->xmlParse;
            sum->validateCpu += one->validateCpu;
            sum->xmlParseCpu += one->xmlParseCpu;
            sum->reportBytes = one->reportBytes;
        }
    }
    const double n = static_cast<double>(state.iterations());
    const double modelLoad = (a.load - a.parse) / n;
    state.counters["lines"] = static_cast<double>(std::count(small.begin(), small.end(), '\n'));
    state.counters["parse_ms"] = a.parse * 1000 / n;
    state.counters["parse_cleanup_ms"] = a.cleanup * 1000 / n;
    state.counters["model_load_ms"] = modelLoad * 1000;
    state.counters["xml_write_ms"] = a.write * 1000 / n;
    state.counters["model_over_parse"] = a.parse > 0 ? (modelLoad + a.write / n) / (a.parse / n) : 0;
    const double smallTotal = a.load + a.write;
    state.counters["ratio"] = smallTotal > 0 ? (b.load + b.write) / smallTotal : 0;
    // The same two in the thread's processor time (the waits for a core left out).
    state.counters["model_over_parse_cpu"] =
        a.parseCpu > 0 ? (a.loadCpu - a.parseCpu + a.writeCpu) / a.parseCpu : 0;
    const double smallCpu = a.loadCpu + a.writeCpu;
    state.counters["ratio_cpu"] = smallCpu > 0 ? (b.loadCpu + b.writeCpu) / smallCpu : 0;
    state.counters["validate_ms"] = a.validate * 1000 / n;
    state.counters["xml_parse_ms"] = a.xmlParse * 1000 / n;
    state.counters["validate_2n_ms"] = b.validate * 1000 / n;
    state.counters["xml_parse_2n_ms"] = b.xmlParse * 1000 / n;
    state.counters["report_bytes"] = static_cast<double>(a.reportBytes);
    const double multiple = a.xmlParse > 0 ? a.validate / a.xmlParse : 0;
    const double multipleLarge = b.xmlParse > 0 ? b.validate / b.xmlParse : 0;
    state.counters["x_parse"] = multiple;
    state.counters["x_parse_growth"] = multiple > 0 ? multipleLarge / multiple : 0;
    // On a shared machine the wall clock also counts the time the process waited for a core;
    // the same multiples in this thread's processor time leave that out.
    const double multipleCpu = a.xmlParseCpu > 0 ? a.validateCpu / a.xmlParseCpu : 0;
    const double multipleLargeCpu = b.xmlParseCpu > 0 ? b.validateCpu / b.xmlParseCpu : 0;
    state.counters["x_parse_cpu"] = multipleCpu;
    state.counters["x_parse_growth_cpu"] = multipleCpu > 0 ? multipleLargeCpu / multipleCpu : 0;
    state.counters["parse_x_xml"] = a.xmlParse > 0 ? a.parse / a.xmlParse : 0;
    state.counters["conversion_x_xml"] = a.xmlParse > 0 ? (a.load + a.write) / a.xmlParse : 0;
}
BENCHMARK(BM_ConvertGeneratedGateway)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(5);

// One conversion as the conversion page makes it: a document of the gateway's capabilities, the
// load of the text and the XML write; the length of the XML, 0 when the text did not load. A
// function of its own, so that callgrind counts each conversion alone
// (--toggle-collect='*ConvertOnce*' --dump-after='*ConvertOnce*').
[[gnu::noinline]] size_t ConvertOnce(const std::string& text)
{
    auto doc = std::make_unique<CFWCfg>("gw", "192.0.2.1", 1, "2024-05-06 07:08", 0, 0x11, 8700000, nullptr, "",
                                        nullptr);
    doc->CreateDefaultSections();
    if (doc->Load(text.c_str(), text.size()) != 1)
        return 0;
    CString out;
    doc->Write(out, 0x102, 2, "2024-05-06 07:08", nullptr);
    return static_cast<size_t>(out.GetLength());
}

// What the names of the XML pass cost a whole conversion: the generated gateway with its names
// dotted (DottedGatewayText: every name the text takes dotted, and plain VLANs of the dotted
// interfaces' dot-free names) and the plain gateway, each converted once an iteration, the
// dotted one first. "dotted_ms" and "plain_ms" are the conversions, "dotted_x_plain" the first
// over the second. The goal is in instructions: callgrind's count of the dotted conversion
// against that of the same program built on an earlier commit (the calls alternate, dotted
// first). Both texts must convert without a message first.
void BM_ConvertDottedGateway(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const size_t lines = static_cast<size_t>(state.range(0));
    const std::string dotted = DottedGatewayText(lines);
    const std::string plain = GeneratedGatewayText(lines);
    const std::string problems = ConversionProblems(dotted) + ConversionProblems(plain);
    if (!problems.empty()) {
        state.SkipWithError(("the generated gateway does not convert cleanly:\n" + problems.substr(0, 4000)).c_str());
        return;
    }
    double dottedTime = 0, plainTime = 0;
    for (auto _ : state) {
        for (auto [text, sum] : {std::pair{&dotted, &dottedTime}, std::pair{&plain, &plainTime}}) {
            SettleHeap();
            const auto start = Clock::now();
            const size_t written = ConvertOnce(*text);
            *sum += std::chrono::duration<double>(Clock::now() - start).count();
            if (written == 0) {
                state.SkipWithError("a conversion wrote nothing");
                return;
            }
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["lines"] = static_cast<double>(std::count(dotted.begin(), dotted.end(), '\n'));
    state.counters["dotted_ms"] = dottedTime * 1000 / n;
    state.counters["plain_ms"] = plainTime * 1000 / n;
    state.counters["dotted_x_plain"] = plainTime > 0 ? dottedTime / plainTime : 0;
}
BENCHMARK(BM_ConvertDottedGateway)->Arg(2700)->Unit(benchmark::kMillisecond)->Iterations(5);

// How long the conversion page's Back, Cancel or close box waits for an XML write it stops: the
// write runs on a worker, the stop flag is set at a quarter, a half and three quarters of a
// whole write's time, and the wait is from the flag to the worker's end (the write ends before
// its next section). "write_ms" is a whole write, "stop_ms" the longest wait, "stop_mean_ms" the
// mean; the sizes are about 100,000 and 400,000 lines. Each stopped write must answer 0 with no
// text, and the whole ones the same length, before a figure counts; a write that ended before
// its stop counts as "missed".
void BM_StopTheXmlWrite(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const std::string text = GeneratedGatewayText(static_cast<size_t>(state.range(0)));
    auto doc = std::make_unique<CFWCfg>("gw", "192.0.2.1", 1, "2024-05-06 07:08", 0, 0x11, 8700000, nullptr, "",
                                        nullptr);
    doc->CreateDefaultSections();
    if (doc->Load(text.c_str(), text.size()) != 1) {
        state.SkipWithError("the generated gateway did not load");
        return;
    }
    // Writes on a worker, as the page does; the stop is set after `delay` (never without one).
    struct Outcome {
        int written = 0;
        bool empty = false;
        size_t length = 0;
        double total = 0;    // seconds from the start to the worker's end
        double waited = 0;   // seconds from the stop to the worker's end
    };
    const auto writeOnWorker = [&](const double* delay) {
        Outcome outcome;
        std::atomic<bool> stop{false};
        CString out;
        const auto start = Clock::now();
        // Lent to the worker until it is joined, as the page lends it.
        const CfgConversion::Loan lent(flbench::g_conversion);
        std::thread worker([&] {
            CfgConversion::Scope step(flbench::g_conversion);
            outcome.written = doc->Write(out, 0x102, 2, "2024-05-06 07:08", nullptr, &stop);
        });
        Clock::time_point stopped = start;
        if (delay) {
            std::this_thread::sleep_for(std::chrono::duration<double>(*delay));
            stopped = Clock::now();
            stop = true;
        }
        worker.join();
        const auto end = Clock::now();
        outcome.empty = out.IsEmpty();
        outcome.length = static_cast<size_t>(out.GetLength());
        outcome.total = std::chrono::duration<double>(end - start).count();
        outcome.waited = delay ? std::chrono::duration<double>(end - stopped).count() : 0;
        return outcome;
    };
    const Outcome whole = writeOnWorker(nullptr);
    if (whole.written != 1 || whole.empty) {
        state.SkipWithError("the XML write failed");
        return;
    }
    double longest = 0, sum = 0, writeSum = 0;
    int stops = 0, missed = 0;
    for (auto _ : state) {
        const Outcome again = writeOnWorker(nullptr);
        if (again.written != 1 || again.length != whole.length) {
            state.SkipWithError("a whole write differs from the first");
            return;
        }
        writeSum += again.total;
        for (const double share : {0.25, 0.5, 0.75}) {
            const double delay = share * again.total;
            const Outcome cut = writeOnWorker(&delay);
            if (cut.written == 1) {
                ++missed;   // it ended before the stop came
                continue;
            }
            if (!cut.empty) {
                state.SkipWithError("a stopped write left text");
                return;
            }
            longest = std::max(longest, cut.waited);
            sum += cut.waited;
            ++stops;
        }
    }
    if (stops == 0) {
        state.SkipWithError("no write was stopped");
        return;
    }
    state.counters["lines"] = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
    state.counters["write_ms"] = writeSum * 1000 / static_cast<double>(state.iterations());
    state.counters["stop_ms"] = longest * 1000;
    state.counters["stop_mean_ms"] = sum * 1000 / stops;
    state.counters["stops"] = stops;
    state.counters["missed"] = missed;
}
BENCHMARK(BM_StopTheXmlWrite)->Arg(55000)->Arg(219000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
