// The network objects' name index against std::unordered_map keyed by the lower-cased name:
// 100,000 adds, finds and removes each. Compare items_per_second of the two.
//
// The index files real network objects of a real NETOBJECTS section, whose link lives in the
// section's side parts, with the calls the section makes: the name as written, lower-cased on
// the way (FindOrAddLowered when an object is named, FindLowered for a lookup, RemoveObject
// when it leaves). The objects join the section already named, so the section's own index
// holds none of them and this one is theirs alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/support/InstalledConversion.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgNameIndex.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/interfaces/CFWCfgNetObjectsSect.h"

namespace {

constexpr int kCount = 100000;

std::string Lower(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::string Upper(std::string s)
{
    for (char& c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

struct Fixture {
    std::unique_ptr<CFWCfg> document;
    CFWCfgNetObjectsSect* section = nullptr;
    std::vector<CFWCfgNetObject*> objects;
    std::vector<std::string> names;   // as a text writes them
    std::vector<std::string> lookups;  // the same names in other cases, as references give them
    std::string error;                 // why the figures would say nothing; empty when none

    Fixture()
    {
        document = std::make_unique<CFWCfg>("gw", "192.0.2.1", 1, "2024-05-06 07:08", 0, 0x1, 8700000, nullptr, "",
                                            nullptr);
        document->CreateDefaultSections();
        CFWCfgSect* found = document->FindSection("NETOBJECTS");
        section = found ? found->AsNetObjectsSect() : nullptr;
        if (!section) {
            error = "the document has no NETOBJECTS section";
            return;
        }
        section->ReserveItems(kCount);
        for (int i = 0; i < kCount; ++i) {
            std::string name = "HostNet_" + std::to_string(i * 7919 % 1000003);
            auto* object = new CFWCfgNetObject(nullptr);
            object->SetName(CString(name.c_str()));
            section->AddItem(object);
            objects.push_back(object);
            lookups.push_back(Upper(name));
            names.push_back(std::move(name));
        }
        if (section->FindItem(names.front().c_str()))
            error = "the section filed the objects itself: they would be in two indexes";
    }
};

Fixture& Data()
{
    static Fixture fixture;
    return fixture;
}

// One untimed round with every answer checked: a link that files nothing, a lookup that
// misses or a removal that finds nothing would make the timed rounds meaningless.
std::string CheckIndex(Fixture& f)
{
    CFWCfgNameIndex index;
    for (int i = 0; i < kCount; ++i) {
        if (index.FindOrAddLowered(f.names[i].c_str(), f.objects[i]))
            return "a new name was found before it was added";
    }
    if (index.GetCount() != static_cast<uint32_t>(kCount))
        return "the index holds " + std::to_string(index.GetCount()) + " of " + std::to_string(kCount) + " objects";
    for (int i = 0; i < kCount; ++i) {
        if (index.FindLowered(f.lookups[i].c_str()) != f.objects[i] || index.FindLowered(f.names[i].c_str()) != f.objects[i])
            return "the name " + f.names[i] + " does not find its object";
    }
    // A second object of a taken name is not filed: the name stays with the first.
    if (index.FindOrAddLowered(f.lookups[0].c_str(), f.objects[1]) != f.objects[0])
        return "a taken name did not answer its first object";
    for (int i = 0; i < kCount; ++i) {
        if (index.RemoveObject(f.objects[i]) != 1)
            return "the object named " + f.names[i] + " was not there to remove";
    }
    if (!index.IsEmpty() || index.FindLowered(f.lookups[0].c_str()))
        return "the index is not empty after every removal";
    return {};
}

void BM_NameIndex(benchmark::State& state)
{
    Fixture& f = Data();
    std::string error = f.error.empty() ? CheckIndex(f) : f.error;
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    int64_t found = 0;
    for (auto _ : state) {
        CFWCfgNameIndex index;
        for (int i = 0; i < kCount; ++i)
            benchmark::DoNotOptimize(index.FindOrAddLowered(f.names[i].c_str(), f.objects[i]));
        for (int i = 0; i < kCount; ++i)
            found += index.FindLowered(f.lookups[i].c_str()) == f.objects[i];
        for (int i = 0; i < kCount; ++i)
            benchmark::DoNotOptimize(index.RemoveObject(f.objects[i]));
    }
    if (found != state.iterations() * kCount)
        state.SkipWithError("a timed lookup missed its object");
    state.SetItemsProcessed(state.iterations() * 3 * kCount);
}
BENCHMARK(BM_NameIndex)->Unit(benchmark::kMillisecond);

// The same three steps with a map keyed by the lower-cased name: each call lowers the name
// given, as the index does on the way.
void BM_UnorderedMapLowerKey(benchmark::State& state)
{
    Fixture& f = Data();
    if (!f.error.empty()) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    int64_t found = 0;
    for (auto _ : state) {
        std::unordered_map<std::string, CFWCfgNetObject*> index;
        for (int i = 0; i < kCount; ++i)
            benchmark::DoNotOptimize(index.emplace(Lower(f.names[i]), f.objects[i]));
        for (int i = 0; i < kCount; ++i) {
            auto hit = index.find(Lower(f.lookups[i]));
            found += hit != index.end() && hit->second == f.objects[i];
        }
        for (int i = 0; i < kCount; ++i)
            benchmark::DoNotOptimize(index.erase(Lower(f.names[i])));
    }
    if (found != state.iterations() * kCount)
        state.SkipWithError("a timed lookup missed its object");
    state.SetItemsProcessed(state.iterations() * 3 * kCount);
}
BENCHMARK(BM_UnorderedMapLowerKey)->Unit(benchmark::kMillisecond);

}  // namespace
