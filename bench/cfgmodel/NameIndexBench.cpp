// The name index of large sections against std::unordered_map keyed by the lower-cased
// name: 100,000 adds, finds and removes each. Compare items_per_second of the two.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cfgmodel/core/CFWCfgNameIndex.h"
#include "cfgmodel/core/CFWCfgObject.h"

namespace {

constexpr int kCount = 100000;

class NamedObject : public CFWCfgObject {
public:
    explicit NamedObject(std::string name) : m_name(std::move(name)) {}
    const char* GetNameSz() const override { return m_name.c_str(); }

private:
    std::string m_name;
};

std::string Lower(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

struct Fixture {
    std::vector<std::unique_ptr<NamedObject>> objects;
    std::vector<std::string> names;  // what a section passes: the lower-cased name
    Fixture()
    {
        for (int i = 0; i < kCount; ++i) {
            std::string name = "HostNet_" + std::to_string(i * 7919 % 1000003);
            objects.push_back(std::make_unique<NamedObject>(name));
            names.push_back(Lower(name));
        }
    }
};

Fixture& Data()
{
    static Fixture fixture;
    return fixture;
}

void BM_NameIndex(benchmark::State& state)
{
    Fixture& f = Data();
    for (auto _ : state) {
        CFWCfgNameIndex index;
        for (int i = 0; i < kCount; ++i)
            index.Add(f.names[i].c_str(), f.objects[i].get());
        for (int i = 0; i < kCount; ++i)
            benchmark::DoNotOptimize(index.Find(f.names[i].c_str()));
        for (int i = 0; i < kCount; ++i)
            benchmark::DoNotOptimize(index.Remove(f.names[i].c_str()));
    }
    state.SetItemsProcessed(state.iterations() * 3 * kCount);
}
BENCHMARK(BM_NameIndex)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapLowerKey(benchmark::State& state)
{
    Fixture& f = Data();
    for (auto _ : state) {
        std::unordered_map<std::string, CFWCfgObject*> index;
        for (int i = 0; i < kCount; ++i)
            index.emplace(f.names[i], f.objects[i].get());
        for (int i = 0; i < kCount; ++i)
            benchmark::DoNotOptimize(index.find(f.names[i]));
        for (int i = 0; i < kCount; ++i)
            benchmark::DoNotOptimize(index.erase(f.names[i]));
    }
    state.SetItemsProcessed(state.iterations() * 3 * kCount);
}
BENCHMARK(BM_UnorderedMapLowerKey)->Unit(benchmark::kMillisecond);

}  // namespace
