// Scale of the configuration model: named entries added and checked for unique names,
// the dot-free names of the XML pass, tearing down a document whose entries all refer to
// one target, and deleting entries one by one. Each benchmark runs its size and twice that
// size one after the other in one process, as the wizard loads one configuration after
// another; "ratio" is the time for 2N over the time for N (goal: at most 2.3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/GrowthRatio.h"
#include "bench/support/InstalledConversion.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgException.h"
#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/core/CFWCfgSect.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class NamedItem : public CFWCfgItem {
public:
    NamedItem(CFWCfgSect* section, const CString& name) : CFWCfgItem(section)
    {
        m_ref.SetOwner(this);
        StoreName(m_name, name);
    }
    CString GetName() const override { return m_name; }
    void SetName(const CString& name) override { StoreName(m_name, name); }

    CString m_name;
    CFWCfgNetObjectRef m_ref;
};

class PlainSect : public CFWCfgSect {
public:
    PlainSect(CFWCfg* document, const char* name) : CFWCfgSect(document, nullptr)
    {
        SetName(name);
        document->AddSection(this);
    }
};

// Each iteration times the work for N and for 2N (each call answers the seconds of its
// timed part), each after an untimed call of its own size (bench/GrowthRatio.h).
template <typename Work>
void PairOfSizes(benchmark::State& state, int64_t count, Work&& work)
{
    double small = 0, large = 0;
    for (auto _ : state) {
        const auto [first, second] = TimeBothSizes(static_cast<size_t>(count), [&](size_t size) {
            return work(static_cast<int64_t>(size));
        });
        small += first;
        large += second;
        state.SetIterationTime(first + second);
    }
    state.counters["ms_N"] = 1000 * small / static_cast<double>(state.iterations());
    state.counters["ms_2N"] = 1000 * large / static_cast<double>(state.iterations());
    state.counters["ratio"] = small > 0 ? large / small : 0;
    state.SetItemsProcessed(state.iterations() * 3 * count);
}

// What a section loader does per row: create, name, check the name (a duplicate stays
// with a pending error).
void LoadNamedEntries(PlainSect* section, int64_t count, const char* format)
{
    for (int64_t i = 0; i < count; ++i) {
        CString name;
        name.Format(format, static_cast<long>(i));
        auto* entry = new NamedItem(section, name);
        try {
            section->ValidateItem(entry);
        } catch (CFWCfgItemException* e) {
            HandleCfgItemException(e);
        }
    }
}

// A document of `count` named entries: the load timed, the teardown not (it has its own
// benchmark below).
double AddNamedEntries(int64_t count)
{
    auto* doc = new CFWCfg;
    auto* section = new PlainSect(doc, "NETOBJECTS");
    const auto start = Clock::now();
    LoadNamedEntries(section, count, "Host_%ld");
    benchmark::DoNotOptimize(section->GetItemCount());
    const double took = Seconds(start);
    delete doc;
    return took;
}

void BM_AddNamedEntries(benchmark::State& state)
{
    PairOfSizes(state, state.range(0), AddNamedEntries);
}
BENCHMARK(BM_AddNamedEntries)->Arg(50000)->UseManualTime()->MinWarmUpTime(0.5)->Unit(benchmark::kMillisecond);

// Every dotted name collapses onto the same base, the worst case for the suffixes.
double XmlPassDottedNames(int64_t count)
{
    CFWCfg doc;
    auto* section = new PlainSect(&doc, "NETOBJECTS");
    LoadNamedEntries(section, count, "n.et%.0ld");
    const auto start = Clock::now();
    section->BeginWrite(0x100);
    section->EndWrite(0x100);
    return Seconds(start);
}

void BM_XmlPassDottedNames(benchmark::State& state)
{
    PairOfSizes(state, state.range(0), XmlPassDottedNames);
}
BENCHMARK(BM_XmlPassDottedNames)->Arg(50000)->UseManualTime()->MinWarmUpTime(0.5)->Unit(benchmark::kMillisecond);

double TeardownReferrersOfOneTarget(int64_t count)
{
    auto* doc = new CFWCfg;
    auto* targets = new PlainSect(doc, "NETOBJECTS");
    auto* rules = new PlainSect(doc, "RULES");
    auto* target = new NamedItem(targets, "target");
    for (int64_t i = 0; i < count; ++i)
        (new NamedItem(rules, CString()))->m_ref.SetTarget(target);
    const auto start = Clock::now();
    delete doc;
    return Seconds(start);
}

void BM_TeardownReferrersOfOneTarget(benchmark::State& state)
{
    PairOfSizes(state, state.range(0), TeardownReferrersOfOneTarget);
}
BENCHMARK(BM_TeardownReferrersOfOneTarget)->Arg(20000)->UseManualTime()->MinWarmUpTime(0.5)->Unit(benchmark::kMillisecond);

// Both sizes start with cold caches: otherwise the smaller section, just built, is still
// in the cache and the larger one is not, which says nothing about the removals.
void EvictCaches()
{
    static std::vector<char> sweep(size_t{64} << 20);
    for (size_t i = 0; i < sweep.size(); i += 64)
        sweep[i] = static_cast<char>(sweep[i] + 1);
    benchmark::ClobberMemory();
}

// Deletes every other entry of a section of `count`, front to back; the time in seconds.
// With byIndex the next victim is looked up by its position, as a list view deleting
// its selected rows does, so every removal is followed by a read.
double RemoveEveryOther(int64_t count, bool byIndex)
{
    CFWCfg doc;
    auto* section = new PlainSect(&doc, "NETOBJECTS");
    LoadNamedEntries(section, count, "Host_%ld");
    std::vector<CFWCfgItem*> victims;
    for (int i = 0; i < section->GetItemCount(); i += 2)
        victims.push_back(section->GetItem(i));
    EvictCaches();
    const auto start = Clock::now();
    if (byIndex) {
        for (int i = 0; i < section->GetItemCount(); ++i)
            section->GetItem(i)->Delete();
    } else {
        for (CFWCfgItem* entry : victims)
            entry->Delete();
    }
    benchmark::DoNotOptimize(section->GetItemCount());
    return Seconds(start);
}

void BM_RemoveEveryOtherEntry(benchmark::State& state)
{
    const bool byIndex = state.range(1) != 0;
    PairOfSizes(state, state.range(0), [byIndex](int64_t count) { return RemoveEveryOther(count, byIndex); });
}
BENCHMARK(BM_RemoveEveryOtherEntry)
    ->ArgNames({"N", "by_index"})
    ->Args({10000, 0})
    ->Args({40000, 0})
    ->Args({10000, 1})
    ->Args({40000, 1})
    ->UseManualTime()
    ->MinWarmUpTime(0.5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
