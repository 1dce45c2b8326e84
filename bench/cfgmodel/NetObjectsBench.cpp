// NETOBJECTS at scale: a configuration of N named objects (hosts, networks, ranges, groups)
// loaded through the parser, then N literal references resolved as a rule section does, and
// the whole written as XML; and the XML write of N interface lines that name dotted objects.
// "ratio" is the time for 2N over the time for N (about 2 when linear; the goal is at most 2.3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/GrowthRatio.h"
#include "bench/support/InstalledConversion.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/interfaces/CFWCfgNetObjectsSect.h"

namespace {

std::string Address(size_t i)
{
    return "10." + std::to_string((i >> 16) & 255) + "." + std::to_string((i >> 8) & 255) + "." +
           std::to_string(i & 255);
}

std::string Text(size_t count)
{
    std::string text = "NETOBJECTS\r\n";
    for (size_t i = 0; i < count; ++i) {
        std::string name = "obj" + std::to_string(i);
        switch (i % 4) {
        case 0: text += "  " + name + "  " + Address(i) + "\r\n"; break;
        case 1: text += "  " + name + "  172.16." + std::to_string(i % 250) + ".0/24\r\n"; break;
        case 2: text += "  " + name + "  " + Address(i) + " - " + Address(i + 1) + "\r\n"; break;
        default: text += "  " + name + "  obj" + std::to_string(i - 3) + ", obj" + std::to_string(i - 1) + "\r\n"; break;
        }
    }
    return text + "END\r\n";
}

// The time of loading `count` objects, resolving `count` literals and writing the XML; the
// text is made before and the document destroyed after the clock runs.
double LoadResolveWrite(size_t count)
{
    std::string text = Text(count);
    auto doc = std::make_unique<CFWCfg>("gw", "192.0.2.1", 1, "2024-05-06 07:08", 0, 0x1, 8700000, nullptr, "",
                                        nullptr);
    doc->CreateDefaultSections();
    auto start = std::chrono::steady_clock::now();
    doc->Load(text.c_str());
    auto* section = dynamic_cast<CFWCfgNetObjectsSect*>(doc->FindSection("NETOBJECTS"));
    for (size_t i = 0; i < count; ++i) {
        std::string literal = "192.168." + std::to_string((i >> 8) & 255) + "." + std::to_string(i & 255);
        benchmark::DoNotOptimize(section->ResolveAddress(literal.c_str(), nullptr));
    }
    CString out;
    doc->Write(out, 0x102, 2, "2024-05-06 07:08", nullptr);
    benchmark::DoNotOptimize(out.GetLength());
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

// Both sizes in one run, each after an untimed run of its size (bench/GrowthRatio.h); "ratio"
// is the time for 2N over the time for N.
void BM_NetObjectsLoadResolveWrite(benchmark::State& state)
{
    MeasureTimedGrowthAfterOwnSize(state, static_cast<size_t>(state.range(0)), LoadResolveWrite);
}
BENCHMARK(BM_NetObjectsLoadResolveWrite)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(5);

// N PPPoE lines, each naming its DNS server by a dotted name: the XML write finds each object by
// the name the 8.x text gives it while the pass holds it under its dot-free one.
std::string DottedDnsNamesText(size_t count)
{
    std::string text = "IFACES\r\n  wan BUILTIN { DRIVER \"e1000\" SLOT 4 } 198.51.100.2 198.51.100.255\r\n";
    for (size_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        text += "  dsl" + n + " PPPOE { PHYSIFACE wan USERNAME \"u\" PASSWORD \"p\" AUTHTYPE PAP DNSNAME1 dns." + n +
                " } 0.0.0.0 0.0.0.0\r\n";
    }
    return text + "END\r\n";
}

// The time of the XML write alone; the load is not timed. The run stops when an object is not
// written under its dot-free name.
double WriteDottedDnsNames(size_t count)
{
    const std::string text = DottedDnsNamesText(count);
    auto doc = std::make_unique<CFWCfg>("gw", "192.0.2.1", 1, "2024-05-06 07:08", 0, 0x1, 8700000, nullptr, "",
                                        nullptr);
    doc->CreateDefaultSections();
    doc->Load(text.c_str());
    CString out;
    const auto start = std::chrono::steady_clock::now();
    doc->Write(out, 0x102, 2, "2024-05-06 07:08", nullptr);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const std::string last = "DNS1=\"dns" + std::to_string(count - 1) + "\"";
    if (out.Find(last.c_str()) < 0) {
        std::fprintf(stderr, "the XML lacks %s\n", last.c_str());
        std::exit(1);
    }
    return took.count();
}

// Growth of the XML write with the lines that name dotted objects; "ratio" is the time for 2N
// over the time for N.
void BM_XmlWriteDottedDnsNames(benchmark::State& state)
{
    MeasureTimedGrowthAfterOwnSize(state, static_cast<size_t>(state.range(0)), WriteDottedDnsNames);
}
BENCHMARK(BM_XmlWriteDottedDnsNames)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
