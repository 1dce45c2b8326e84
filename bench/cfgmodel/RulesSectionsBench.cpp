// SERVICES and SCHEDULES at scale: N services of every kind (a group on every tenth line)
// and N / 5 schedules loaded through the parser and written as XML. "ratio" is the time for
// 2N over the time for N (about 2 when linear; the goal is at most 2.3).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/GrowthRatio.h"
#include "cfgmodel/CFWCfg.h"

namespace {

std::string Text(size_t services)
{
    std::string text = "SERVICES\r\n";
    for (size_t i = 0; i < services; ++i) {
        std::string name = "svc" + std::to_string(i);
        switch (i % 10) {
        case 0: text += "  " + name + " TCP DEST " + std::to_string(i % 65535 + 1) + "\r\n"; break;
        case 1: text += "  " + name + " TCPUDP SRC 53,1024-65535 DEST 53," + std::to_string(i % 60000 + 1000) + "\r\n"; break;
        case 2: text += "  " + name + " ICMP TYPECODE dest_unreach 0-3 TYPE echo\r\n"; break;
        case 3: text += "  " + name + " IPPROTO PROTO " + std::to_string(i % 250) + "\r\n"; break;
        case 4: text += "  " + name + " UDP DEST " + std::to_string(i % 65535 + 1) + "\r\n"; break;
        case 9: text += "  " + name + " GROUP SERVICES { svc" + std::to_string(i - 9) + " svc" + std::to_string(i - 5) + " }\r\n"; break;
        default: text += "  " + name + " TIMEOUT { INITIAL 30 } TCP DEST " + std::to_string(i % 65535 + 1) + "\r\n"; break;
        }
    }
    text += "END\r\nSCHEDULES\r\n";
    for (size_t i = 0; i < services / 5; ++i)
        text += "  sch" + std::to_string(i) + " TIMESPEC { MON 08-17 FRI 08:30-12, 13-16:45 START 2004-09-05 }\r\n";
    return text + "END\r\n";
}

// The text is made, the document loaded and written, and destroyed: all of it grows with N.
void LoadWrite(size_t services)
{
    std::string text = Text(services);
    auto doc = std::make_unique<CFWCfg>("gw", "192.0.2.1", 1, "2024-05-06 07:08", 0, 0x1, 8700000, nullptr, "",
                                        nullptr);
    doc->CreateDefaultSections();
    doc->Load(text.c_str());
    CString out;
    doc->Write(out, 0x102, 2, "2024-05-06 07:08", nullptr);
    benchmark::DoNotOptimize(out.GetLength());
}

void BM_ServicesSchedulesLoadWrite(benchmark::State& state)
{
    MeasureGrowth(state, static_cast<size_t>(state.range(0)), LoadWrite);
}
BENCHMARK(BM_ServicesSchedulesLoadWrite)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
