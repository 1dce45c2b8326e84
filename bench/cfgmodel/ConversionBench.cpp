// A whole generated configuration of the interface and address sections through the real
// parser and the model: the parse alone, the model's part of the load (the load minus a parse
// of the same text), and the XML write. Counters: "model_over_parse" is (model load + XML
// write) over the parse (goal: at most 3), "ratio" the whole for 2N lines over N (goal: at
// most 2.3, no quadratic step).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "cfgmodel/CFWCfg.h"
#include "cfgparser/CfgParser.h"

namespace {

std::string Address(size_t i, int first = 10)
{
    return std::to_string(first) + "." + std::to_string((i >> 16) & 255) + "." + std::to_string((i >> 8) & 255) +
           "." + std::to_string(i & 255);
}

// About `lines` lines: network objects of every form, interfaces (cards, GRE, loopback
// pairs), groups, IP and NAT pools and comment lines, in the proportions of a large gateway.
std::string Text(size_t lines)
{
    const size_t objects = lines * 2 / 5;
    const size_t ifaces = lines / 25;
    const size_t groups = lines / 50;
    const size_t pools = lines / 100;
    std::string text = "SETTINGS\r\n  MaxConnections  8192\r\nEND\r\nNETOBJECTS\r\n";
    for (size_t i = 0; i < objects; ++i) {
        std::string name = "obj" + std::to_string(i);
        if (i % 10 == 0)
            text += "  # object block " + std::to_string(i) + "\r\n";
        switch (i % 4) {
        case 0: text += "  " + name + "  " + Address(i) + "\r\n"; break;
        case 1: text += "  " + name + "  172.16." + std::to_string(i % 250) + ".0/24\r\n"; break;
        case 2: text += "  " + name + "  " + Address(i) + " - " + Address(i + 1) + "\r\n"; break;
        default: text += "  " + name + "  obj" + std::to_string(i - 3) + ", obj" + std::to_string(i - 1) + "\r\n"; break;
        }
    }
    text += "END\r\nIFACES\r\n";
    for (size_t i = 0; i < ifaces; ++i) {
        std::string name = "if" + std::to_string(i);
        std::string address = Address(i * 4, 11);
        std::string broadcast = Address(i * 4 + 3, 11);
        if (i % 10 == 0)
            text += "  # interface block\r\n";
        switch (i % 4) {
        case 0:
            text += "  " + name + " BUILTIN { DRIVER \"e1000\" SLOT " + std::to_string(i % 32) + " } " + address + " " +
                    broadcast + "\r\n";
            break;
        case 1:
            text += "  " + name + " GRE { REMOTEIP " + Address(i, 12) + " } " + address + " " + broadcast + "\r\n";
            break;
        case 2:
            text += "  " + name + " LOOPBACK if" + std::to_string(i + 1) + " " + address + " " + broadcast + "\r\n";
            break;
        default:
            text += "  " + name + " LOOPBACK if" + std::to_string(i - 1) + " " + address + " " + broadcast + "\r\n";
            break;
        }
    }
    text += "END\r\nIFACEGROUPS\r\n";
    for (size_t i = 0; i < groups; ++i)
        text += "  grp" + std::to_string(i) + " if" + std::to_string((4 * i) % ifaces) + ", if" +
                std::to_string((4 * i + 4) % ifaces) + "\r\n";
    text += "END\r\nIPPOOL\r\n";
    for (size_t i = 0; i < pools; ++i)
        text += "  NAME pool" + std::to_string(i) + " DHCP { IFACE if" + std::to_string((4 * i) % ifaces) +
                " PREFETCH 5 MAXFREE 5 }\r\n";
    text += "END\r\nNATPOOL\r\n";
    for (size_t i = 0; i < pools; ++i)
        text += "  NAME nat" + std::to_string(i) + " IPRANGE " + Address(i * 8, 192) + "-" + Address(i * 8 + 7, 192) +
                " TYPE STATEFUL PROXYARP if" + std::to_string((4 * i) % ifaces) + "\r\n";
    return text + "END\r\n";
}

struct Times {
    double parse = 0;
    double load = 0;
    double write = 0;
};

Times Measure(const std::string& text)
{
    using Clock = std::chrono::steady_clock;
    Times times;
    auto doc = std::make_unique<CFWCfg>("gw", "192.0.2.1", 1, "2024-05-06 07:08", 0, 0x11, 8700000, nullptr, "",
                                        nullptr);
    doc->CreateDefaultSections();
    doc->SetParserSwitches();
    auto start = Clock::now();
    int32_t parsed = Cfg_ParseBuffer(text.c_str(), text.size());
    times.parse = std::chrono::duration<double>(Clock::now() - start).count();
    Cfg_Cleanup();
    if (parsed != 1)
        return times;
    start = Clock::now();
    doc->Load(text.c_str(), text.size());
    times.load = std::chrono::duration<double>(Clock::now() - start).count();
    CString out;
    start = Clock::now();
    doc->Write(out, 0x102, 2, "2024-05-06 07:08", nullptr);
    times.write = std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(out.GetLength());
    return times;
}

void BM_ConvertGeneratedGateway(benchmark::State& state)
{
    const size_t lines = static_cast<size_t>(state.range(0));
    const std::string small = Text(lines);
    const std::string large = Text(2 * lines);
    Times a, b;
    for (auto _ : state) {
        Times s = Measure(small);
        Times l = Measure(large);
        a.parse += s.parse;
        a.load += s.load;
        a.write += s.write;
        b.parse += l.parse;
        b.load += l.load;
        b.write += l.write;
    }
    const double n = static_cast<double>(state.iterations());
    const double modelLoad = (a.load - a.parse) / n;
    state.counters["parse_ms"] = a.parse * 1000 / n;
    state.counters["model_load_ms"] = modelLoad * 1000;
    state.counters["xml_write_ms"] = a.write * 1000 / n;
    state.counters["model_over_parse"] = a.parse > 0 ? (modelLoad + a.write / n) / (a.parse / n) : 0;
    const double smallTotal = a.load + a.write;
    state.counters["ratio"] = smallTotal > 0 ? (b.load + b.write) / smallTotal : 0;
}
BENCHMARK(BM_ConvertGeneratedGateway)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
