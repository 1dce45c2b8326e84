// Reading a datasource the size of a large installation, and the string pool beside the heap.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "mgmtdb/CDataSource.h"
#include "mgmtdb/COVKQuery.h"
#include "mgmtdb/CSString.h"

namespace {

// A datasource folder of `count` entry files, each with one revision.
class Folder {
public:
    explicit Folder(int count) {
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/fl-bench-ovk-XXXXXX";
        path_ = mkdtemp(tmpl);
        for (int i = 0; i < count; ++i) {
            std::string name = path_ + "/GW" + std::to_string(i);
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before anything reads it. The address is split over two bytes: entry 300
            // gets 10.0.1.44.
            std::ofstream(name + ".ovk", std::ios::binary)
                << "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nIPADDRESS 10.0." << i / 256 << "." << i % 256
                << "\r\nFWEKEY 5F07E19B3CA4D82E60B97F1C3E5A2D84\r\nMODULES HA;FTPALG;H323ALG;HTTPALG\r\n"
                << "STATUS ACTIVE\r\nCOMMENTS gateway number " << i << "\r\n";
            // The 20,000-byte body after CONFIGURATION makes a reader that goes past the header
            // visibly slower.
            std::ofstream(name + ".00001.ovc", std::ios::binary)
                << "USER admin\r\nCONFIGURATION\r\n" << std::string(20000, '#') << "\r\n";
        }
    }
    ~Folder() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Runs a complete query on each pass: open, bind four buffers, fetch until no entry is left. The
// folder is written before the loop and removed after it, so neither is timed.
void BM_FetchAllEntries(benchmark::State& state) {
    Folder folder(static_cast<int>(state.range(0)));
    CDataSource ds;
    ds.SetDirectory(folder.path().c_str());
    char name[50], type[50], address[50], modules[1500];
    for (auto _ : state) {
        COVKQuery q(&ds);
        q.Open("bench", "FIREWALL", "*");
        // The entry files hold no Name line; the name appears only in the file name, as in
        // GW12.ovk.
        q.BindField("Name", name, sizeof(name));
        q.BindField("ENTRYTYPE", type, sizeof(type));
        q.BindField("IPADDRESS", address, sizeof(address));
        q.BindField("MODULES", modules, sizeof(modules));
        int n = 0;
        while (q.Fetch()) ++n;
        benchmark::DoNotOptimize(n);
    }
    // Counts entries, not queries, so the rates for 100 and 1,000 entries compare directly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FetchAllEntries)->Arg(100)->Arg(1000);

// Listing revision headers reads only as far as the "CONFIGURATION" line.
void BM_FetchRevisionHeaders(benchmark::State& state) {
    Folder folder(static_cast<int>(state.range(0)));
    CDataSource ds;
    ds.SetDirectory(folder.path().c_str());
    char user[50], revision[20];
    for (auto _ : state) {
        COVKQuery q(&ds);
        q.Open("bench", "FIREWALLCFG", "*");
        q.BindField("USER", user, sizeof(user));
        // The revision files have no such line either; the number stands only in the name, as
        // 00001.
        q.BindField("RevisionCounter", revision, sizeof(revision));
        int n = 0;
        while (q.Fetch()) ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FetchRevisionHeaders)->Arg(1000);

// Builds the 10-character "GW1234.ovk" in four steps and copies it, so growing, copying and
// freeing short strings are all in the figure.
void BM_CSStringBuildShort(benchmark::State& state) {
    for (auto _ : state) {
        CSString s("GW");
        s += "1234";
        s.AppendChar('.');
        s += "ovk";
        CSString copy(s);
        benchmark::DoNotOptimize(copy.GetText());
    }
}
BENCHMARK(BM_CSStringBuildShort);

void BM_StdStringBuildShort(benchmark::State& state) {
    for (auto _ : state) {
        std::string s("GW");
        s += "1234";
        s.push_back('.');
        // The long tail brings the text to 47 characters, beyond the inline buffer of the common
        // standard libraries. A 10-character string would fit inside the object and never reach
        // the heap, which is what this benchmark is meant to time.
        s += "ovk-and-enough-to-leave-the-small-buffer";
        std::string copy(s);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_StdStringBuildShort);

}  // namespace
