// Reading a package of many empty entries, at two sizes in one run with their ratio
// (goal: at most 2.3 for twice the entries). The package has no signature, so the
// verification reads every entry and then refuses it; the refusal is checked.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "bench/GrowthRatio.h"
#include "link/packages/CPackage.h"
#include "link/packages/PublisherKey.h"

namespace {

void PutBe32(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// A package file of `count` empty file entries named F0, F1, ...
std::string WritePackage(const std::string& folder, size_t count)
{
    std::string bytes = "FPKG";
    bytes += '\1';
    bytes.append(3, '\0');
    PutBe32(bytes, 12);
    for (size_t i = 0; i < count; ++i) {
        PutBe32(bytes, 28);
        bytes += '\1';
        bytes.append(3, '\0');   // a file entry, two reserved bytes
        PutBe32(bytes, 0);
        char name[16] = {};
        snprintf(name, sizeof name, "F%u", static_cast<unsigned>(i % 100000));
        bytes.append(name, sizeof name);
    }
    std::string path = folder + "/p" + std::to_string(count) + ".upg";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) std::abort();
    return path;
}

BOOL SmallKey(CString& modulus, CString& exponent)
{
    modulus = "CA1";
    exponent = "11";
    return TRUE;
}

void BM_PackageVerifyEntries(benchmark::State& state)
{
    char tmpl[] = "/tmp/fl-bench-pkg-XXXXXX";
    const std::string folder = mkdtemp(tmpl);
    const size_t count = static_cast<size_t>(state.range(0));
    std::map<size_t, std::string> paths{{count, WritePackage(folder, count)}, {2 * count, WritePackage(folder, 2 * count)}};
    PublisherKey_SetProvider(SmallKey);
    MeasureGrowth(state, count, [&](size_t n) {
        CPackage pkg;
        CString models;
        int platform = 0, kind = 0;
        DWORD extra = 0;
        pkg.Create(paths[n].c_str(), FALSE, 0);
        // Anything but the missing signature would mean the entries were not all read.
        if (pkg.Verify(models, platform, kind, extra) || pkg.GetErrorText() != "Signature: Invalid!\r\n") std::abort();
    });
    PublisherKey_SetProvider(nullptr);
    for (const auto& item : paths) unlink(item.second.c_str());
    rmdir(folder.c_str());
}
BENCHMARK(BM_PackageVerifyEntries)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
