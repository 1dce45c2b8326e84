// Scale of the configuration model: named entries added and checked for unique names,
// the dot-free names of the XML pass, and tearing down a document whose entries all
// refer to one target, and deleting entries one by one. Doubling the count should about
// double the time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "cfgmodel/CFWCfg.h"
#include "cfgmodel/CFWCfgException.h"
#include "cfgmodel/CFWCfgItem.h"
#include "cfgmodel/CFWCfgRef.h"
#include "cfgmodel/CFWCfgSect.h"

namespace {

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

void BM_AddNamedEntries(benchmark::State& state)
{
    for (auto _ : state) {
        auto* doc = new CFWCfg;
        auto* section = new PlainSect(doc, "NETOBJECTS");
        LoadNamedEntries(section, state.range(0), "Host_%ld");
        benchmark::DoNotOptimize(section->GetItemCount());
        state.PauseTiming();
        delete doc;  // teardown is measured on its own below
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AddNamedEntries)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_XmlPassDottedNames(benchmark::State& state)
{
    CFWCfg doc;
    auto* section = new PlainSect(&doc, "NETOBJECTS");
    // Every dotted name collapses onto the same base, the worst case for the suffixes.
    LoadNamedEntries(section, state.range(0), "n.et%.0ld");
    for (auto _ : state) {
        section->BeginWrite(0x100);
        section->EndWrite(0x100);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_XmlPassDottedNames)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_TeardownReferrersOfOneTarget(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto* doc = new CFWCfg;
        auto* targets = new PlainSect(doc, "NETOBJECTS");
        auto* rules = new PlainSect(doc, "RULES");
        auto* target = new NamedItem(targets, "target");
        for (int64_t i = 0; i < state.range(0); ++i)
            (new NamedItem(rules, CString()))->m_ref.SetTarget(target);
        state.ResumeTiming();
        delete doc;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TeardownReferrersOfOneTarget)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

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
    auto start = std::chrono::steady_clock::now();
    if (byIndex) {
        for (int i = 0; i < section->GetItemCount(); ++i)
            section->GetItem(i)->Delete();
    } else {
        for (CFWCfgItem* entry : victims)
            entry->Delete();
    }
    benchmark::DoNotOptimize(section->GetItemCount());
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

// Both sizes in one run; "ratio" is the time for 2N entries over the time for N.
void BM_RemoveEveryOtherEntry(benchmark::State& state)
{
    const int64_t count = state.range(0);
    const bool byIndex = state.range(1) != 0;
    double small = 0, large = 0;
    for (auto _ : state) {
        double first = RemoveEveryOther(count, byIndex);
        double second = RemoveEveryOther(2 * count, byIndex);
        small += first;
        large += second;
        state.SetIterationTime(first + second);
    }
    state.counters["ms_N"] = 1000 * small / static_cast<double>(state.iterations());
    state.counters["ms_2N"] = 1000 * large / static_cast<double>(state.iterations());
    state.counters["ratio"] = small > 0 ? large / small : 0;
}
BENCHMARK(BM_RemoveEveryOtherEntry)
    ->ArgNames({"N", "by_index"})
    ->Args({10000, 0})
    ->Args({40000, 0})
    ->Args({10000, 1})
    ->Args({40000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
