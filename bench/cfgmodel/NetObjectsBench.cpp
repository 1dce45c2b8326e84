// NETOBJECTS at scale: a configuration of N named objects (hosts, networks, ranges, groups)
// loaded through the parser, then N literal references resolved as a rule section does, and
// the whole written as XML; the XML write of N interface lines that name dotted objects; and
// the XML write of N dotted tunnels beside tunnels of their dot-free names.
// "ratio" is the time for 2N over the time for N (about 2 when linear; the goal is at most 2.3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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

// The time of the XML write of the text alone; the load is not timed. The run stops when the text
// does not load or the XML lacks a piece of `wanted`.
double TimedXmlWrite(const std::string& text, const std::vector<std::string>& wanted)
{
    auto doc = std::make_unique<CFWCfg>("gw", "192.0.2.1", 1, "2024-05-06 07:08", 0, 0x1, 8700000, nullptr, "",
                                        nullptr);
    doc->CreateDefaultSections();
    if (doc->Load(text.c_str()) != 1) {
        std::fprintf(stderr, "the text does not load: %s\n", doc->GetParserOutput().Str().c_str());
        std::exit(1);
    }
    CString out;
    const auto start = std::chrono::steady_clock::now();
    doc->Write(out, 0x102, 2, "2024-05-06 07:08", nullptr);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    for (const std::string& piece : wanted) {
        if (out.Find(piece.c_str()) < 0) {
            std::fprintf(stderr, "the XML lacks %s\n", piece.c_str());
            std::exit(1);
        }
    }
    return took.count();
}

// Each object must be written under its dot-free name.
double WriteDottedDnsNames(size_t count)
{
    return TimedXmlWrite(DottedDnsNamesText(count), {"DNS1=\"dns" + std::to_string(count - 1) + "\""});
}

// Growth of the XML write with the lines that name dotted objects; "ratio" is the time for 2N
// over the time for N.
void BM_XmlWriteDottedDnsNames(benchmark::State& state)
{
    MeasureTimedGrowthAfterOwnSize(state, static_cast<size_t>(state.range(0)), WriteDottedDnsNames);
}
BENCHMARK(BM_XmlWriteDottedDnsNames)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Iterations(3);

// N dotted interfaces, half GRE tunnels ("gre<i>.x") and half PPPoE tunnels ("dsl<i>.x"), beside
// N plain ones of their dot-free names in the other section (PPPoE tunnels "gre<i>x", GRE tunnels
// "dsl<i>x"), so each takes a numbered name for the XML ("gre<i>x1"); a route for each dotted
// interface, and for every tenth pair a group of IFACEGROUPS of the plain ones (an 8.x list
// names no dotted interface), whose list the group keeps as written. No VLANs: their check
// compares each with every other (CFWCfgVLAN::Validate), which would set the figure.
std::string DottedInterfacesText(size_t count)
{
    const size_t half = count / 2;
    const auto gre = [](const std::string& name, size_t j) {
        const std::string net = "172." + std::to_string(16 + ((j >> 8) & 15)) + "." + std::to_string(j & 255) + ".";
        return "  " + name + " GRE { LOCALIP 10.0.0.1 REMOTEIP 198.51.100.9 } " + net + "1 " + net + "255\r\n";
    };
    const auto pppoe = [](const std::string& name) {
        return "  " + name + " PPPOE { PHYSIFACE wan USERNAME \"u\" PASSWORD \"p\" AUTHTYPE PAP } 0.0.0.0 0.0.0.0\r\n";
    };
    std::string ifaces = "IFACES\r\n  lan BUILTIN { DRIVER \"e1000\" SLOT 3 } 10.0.0.1 10.0.0.255\r\n"
                         "  wan BUILTIN { DRIVER \"e1000\" SLOT 4 } 198.51.100.2 198.51.100.255\r\n";
    std::string routes = "ROUTES\r\n";
    std::string groups = "IFACEGROUPS\r\n";
    for (size_t i = 0; i < half; ++i) {
        const std::string n = std::to_string(i);
        ifaces += gre("gre" + n + ".x", 2 * i) + pppoe("gre" + n + "x") + pppoe("dsl" + n + ".x") +
                  gre("dsl" + n + "x", 2 * i + 1);
        for (const char* kind : {"gre", "dsl"})
            routes += "  " + std::string(kind) + n + ".x 100." + std::to_string(i >> 8 & 255) + "." +
                      std::to_string(i & 255) + ".0/24\r\n";
        if (i % 10 == 0)
            groups += "  grp" + n + "  gre" + n + "x, dsl" + n + "x\r\n";
    }
    return ifaces + "END\r\n" + groups + "END\r\n" + routes + "END\r\n";
}

// The last GRE tunnel and its route must be written under its numbered name.
double WriteDottedInterfaces(size_t count)
{
    const std::string last = "gre" + std::to_string(count / 2 - 1) + "x1\"";
    return TimedXmlWrite(DottedInterfacesText(count), {"<GRETunnel Name=\"" + last, "Interface=\"" + last});
}

// Growth of the XML write with the dotted interfaces; "ratio" is the time for 2N over the time
// for N.
void BM_XmlWriteDottedInterfaces(benchmark::State& state)
{
    MeasureTimedGrowthAfterOwnSize(state, static_cast<size_t>(state.range(0)), WriteDottedInterfaces);
}
BENCHMARK(BM_XmlWriteDottedInterfaces)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
