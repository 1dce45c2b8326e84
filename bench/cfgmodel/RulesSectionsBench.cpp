// SERVICES and SCHEDULES at scale: N services of every kind (a group on every tenth line)
// and N / 5 schedules loaded through the parser and written as XML; IP rules with their log
// receivers, and the rule sets beside them (below). "ratio" is the time for 2N over the time for N (about 2 when linear; the
// goal is at most 2.3).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/GrowthRatio.h"
#include "bench/support/InstalledConversion.h"
#include "cfgmodel/core/CFWCfg.h"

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
    MeasureGrowthAfterOwnSize(state, static_cast<size_t>(state.range(0)), LoadWrite);
}
BENCHMARK(BM_ServicesSchedulesLoadWrite)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

// IP rules at scale: N rules and N / 20 log receivers, every rule logging to one receiver
// (firmware 8.66, where a rule still names its receiver) and naming the interface "any", so
// one receiver and one interface gain N referrers each. Load, XML write and destruction are
// separate benchmarks; each runs N and then 2N in one iteration ("ratio": 2N over N).
std::string IPRulesText(size_t rules)
{
    std::string text = "LOGHOSTS\r\n";
    for (size_t i = 0; i < rules / 20; ++i)
        text += "  NAME log" + std::to_string(i) + " SYSLOG 10.200." + std::to_string(i / 250) + "." +
                std::to_string(i % 250 + 1) + " { FACILITY local" + std::to_string(i % 8) + " PORT 514 }\r\n";
    text += "END\r\nNATPOOL\r\n  NAME pool1 IPRANGE 192.0.2.10-192.0.2.20 TYPE STATEFUL\r\nEND\r\nRULES\r\n";
    for (size_t i = 0; i < rules; ++i) {
        const std::string net = "10." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) + ".0/24";
        const std::string head = "  NAME r" + std::to_string(i) + " ";
        const std::string log = " XLOG { Dest log0 notice } any " + net + " any ";
        switch (i % 5) {
        case 0: text += head + "ALLOW" + log + "0.0.0.0/0 TCP ALL\r\n"; break;
        case 1: text += head + "NAT" + log + "0.0.0.0/0 ALL SETSRC NATPOOL pool1\r\n"; break;
        case 2: text += head + "SAT" + log + "192.0.2.5 TCP ALL SETDEST 10.1.0." + std::to_string(i % 250 + 1) + " 8080\r\n"; break;
        case 3: text += head + "FWDFAST" + log + "10.9.0.0/16 ICMP ALL\r\n"; break;
        default: text += head + "DROP" + log + "0.0.0.0/0 ALL\r\n"; break;
        }
    }
    return text + "END\r\n";
}

const std::string& IPRulesTextOf(size_t rules)
{
    static std::map<size_t, std::string> texts;
    auto found = texts.find(rules);
    return found != texts.end() ? found->second : texts.emplace(rules, IPRulesText(rules)).first->second;
}

std::unique_ptr<CFWCfg> LoadIPRules(size_t rules)
{
    const std::string& text = IPRulesTextOf(rules);
    auto doc = std::make_unique<CFWCfg>("gw", "192.0.2.1", 1, "2024-05-06 07:08", 0, 0x1, 8660000, nullptr, "",
                                        nullptr);
    doc->CreateDefaultSections();
    if (doc->Load(text.c_str(), text.size()) != 1)
        return nullptr;
    return doc;
}

// Documents made before the timed loop (the benchmarks run a fixed number of iterations) and
// destroyed after it, so that each benchmark times its own part only: two of each size an
// iteration, the untimed run before each timed one included (bench/GrowthRatio.h).
class IPRuleDocs {
public:
    // False when a generated text did not load.
    bool Make(size_t rules, int64_t count)
    {
        for (int64_t i = 0; i < count; ++i) {
            m_docs[rules].push_back(LoadIPRules(rules));
            if (!m_docs[rules].back())
                return false;
        }
        return true;
    }
    std::unique_ptr<CFWCfg> Take(size_t rules)
    {
        std::unique_ptr<CFWCfg> doc = std::move(m_docs[rules].back());
        m_docs[rules].pop_back();
        return doc;
    }

private:
    std::map<size_t, std::vector<std::unique_ptr<CFWCfg>>> m_docs;
};

constexpr int64_t kIPRuleRounds = 3;

void BM_IPRulesLoad(benchmark::State& state)
{
    const size_t rules = static_cast<size_t>(state.range(0));
    std::vector<std::unique_ptr<CFWCfg>> loaded;  // destroyed after the timed loop
    MeasureGrowthAfterOwnSize(state, rules, [&](size_t n) { loaded.push_back(LoadIPRules(n)); });
    for (const auto& doc : loaded) {
        if (!doc) {
            state.SkipWithError("the generated rules did not load");
            return;
        }
    }
}
BENCHMARK(BM_IPRulesLoad)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(kIPRuleRounds);

void BM_IPRulesXmlWrite(benchmark::State& state)
{
    const size_t rules = static_cast<size_t>(state.range(0));
    IPRuleDocs docs;
    if (!docs.Make(rules, 2 * kIPRuleRounds) || !docs.Make(2 * rules, 2 * kIPRuleRounds)) {
        state.SkipWithError("the generated rules did not load");
        return;
    }
    std::vector<std::unique_ptr<CFWCfg>> written;  // destroyed after the timed loop
    auto write = [&](size_t n) {
        written.push_back(docs.Take(n));
        CString out;
        written.back()->Write(out, 0x102, 2, "2024-05-06 07:08", nullptr);
        benchmark::DoNotOptimize(out.GetLength());
    };
    MeasureGrowthAfterOwnSize(state, rules, write);
}
BENCHMARK(BM_IPRulesXmlWrite)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(kIPRuleRounds);

void BM_IPRulesDestruction(benchmark::State& state)
{
    const size_t rules = static_cast<size_t>(state.range(0));
    IPRuleDocs docs;
    if (!docs.Make(rules, 2 * kIPRuleRounds) || !docs.Make(2 * rules, 2 * kIPRuleRounds)) {
        state.SkipWithError("the generated rules did not load");
        return;
    }
    auto destroy = [&](size_t n) { docs.Take(n).reset(); };
    MeasureGrowthAfterOwnSize(state, rules, destroy);
}
BENCHMARK(BM_IPRulesDestruction)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(kIPRuleRounds);

// The rule sets beside the IP rules at scale: N access rules, N pipe rules and N IGMP rules on
// N / 20 interfaces with one IGMP setting each, and N rules in N / 100 rule tables, each table
// reached by a Goto from the main set and jumping on to the next. Half the rows are unnamed, so
// the generated names (Access_, PipeRule_, IGMPRule_) go through the sections' name indexes.
std::string RuleSetsText(size_t rows)
{
    const size_t ifaces = rows / 20 + 1;
    const size_t tables = rows / 100 + 1;
    auto iface = [](size_t k) { return "if" + std::to_string(k); };
    auto net = [](size_t i) { return "10." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) + ".0/24"; };
    auto name = [](const char* prefix, size_t i) { return i % 2 ? std::string() : "NAME " + (prefix + std::to_string(i)) + " "; };
    std::string text = "IFACES\r\n";
    for (size_t k = 0; k < ifaces; ++k) {
        const std::string prefix = "172." + std::to_string(16 + k / 256 % 16) + "." + std::to_string(k % 256) + ".";
        text += "  " + iface(k) + " BUILTIN { } " + prefix + "1 " + prefix + "255\r\n";
    }
    text += "END\r\nPIPES\r\n  NAME p0 LIMITS { total kbps 1000 }\r\n  NAME p1 LIMITS { total kbps 2000 }\r\nEND\r\n";
    text += "ACCESS\r\n";
    for (size_t i = 0; i < rows; ++i)
        text += "  " + name("acc", i) + (i % 3 ? "ACCEPT " : "EXPECT ") + iface(i % ifaces) + " " + net(i) + "\r\n";
    text += "END\r\nPIPERULES\r\n";
    for (size_t i = 0; i < rows; ++i)
        text += "  " + name("pr", i) + "PIPE { fwdchain { p0 p1 } retchain { p1 } } " + iface(i % ifaces) + " " + net(i) +
                " any 0.0.0.0/0 TCP 80 80\r\n";
    text += "END\r\nIGMPSETTINGS\r\n";
    for (size_t k = 0; k < ifaces; ++k)
        text += "  " + iface(k) + " OPTIONS { ROBUSTNESSVARIABLE 3 QUERYINTERVAL 200000 }\r\n";
    text += "END\r\nIGMPRULES\r\n";
    for (size_t i = 0; i < rows; ++i)
        text += "  " + name("ig", i) + "REPORT SNOOP " + iface(i % ifaces) + " " + net(i) +
                " core 0.0.0.0/0 239.0.0.0/8 0.0.0.0/0\r\n";
    text += "END\r\nRULES\r\n";
    for (size_t t = 0; t < tables; ++t)
        text += "  NAME to" + std::to_string(t) + " GOTO { TABLE T" + std::to_string(t) + " } any 0.0.0.0/0 any 0.0.0.0/0 ALL\r\n";
    for (size_t t = 0; t < tables; ++t) {
        text += "  RULESET t" + std::to_string(t) + "\r\n";
        for (size_t i = t * 100; i < std::min(rows, (t + 1) * 100); ++i)
            text += "  NAME r" + std::to_string(i) + " ALLOW " + iface(i % ifaces) + " " + net(i) + " any 0.0.0.0/0 ALL\r\n";
        text += "  GOTO { TABLE t" + std::to_string((t + 1) % tables) + " } any 0.0.0.0/0 any 0.0.0.0/0 ALL\r\n";
    }
    return text + "END\r\n";
}

// Made, loaded, written as XML and destroyed: all of it grows with N.
void RuleSetsLoadWrite(size_t rows)
{
    const std::string text = RuleSetsText(rows);
    auto doc = std::make_unique<CFWCfg>("gw", "192.0.2.1", 1, "2024-05-06 07:08", 0, 0x2001, 8700000, nullptr, "",
                                        nullptr);
    doc->CreateDefaultSections();
    if (doc->Load(text.c_str(), text.size()) != 1)
        return;
    CString out;
    doc->Write(out, 0x102, 2, "2024-05-06 07:08", nullptr);
    benchmark::DoNotOptimize(out.GetLength());
}

void BM_RuleSetsLoadWrite(benchmark::State& state)
{
    const size_t rows = static_cast<size_t>(state.range(0));
    {
        const std::string text = RuleSetsText(100);
        CFWCfg doc("gw", "192.0.2.1", 1, "2024-05-06 07:08", 0, 0x2001, 8700000, nullptr, "", nullptr);
        doc.CreateDefaultSections();
        if (doc.Load(text.c_str(), text.size()) != 1) {
            state.SkipWithError(("the generated rule sets did not load: " + std::string(doc.GetParserOutput().Str())).c_str());
            return;
        }
    }
    MeasureGrowthAfterOwnSize(state, rows, RuleSetsLoadWrite);
}
BENCHMARK(BM_RuleSetsLoadWrite)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
