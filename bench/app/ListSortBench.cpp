// Sorting the gateway list by a text column: 10,000 and 20,000 rows in the same run. Each
// sort walks the rows once to look them up, so doubling the rows should cost little more
// than twice the time (n log n), not four times.
//   QT_QPA_PLATFORM=offscreen build/bench/app/bench_app_list_sort
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/controls/CListCtrlEx.h"
#include "platform/MessageLoop.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

struct ListWindow {
    CPropertySheet sheet{"Sort"};
    uitest::RecordingPage page{uitest::kFormPage};
    CListCtrlEx list;
    ListWindow() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);   // no display needed
        uitest::ShowPage(sheet, page);
        uitest::Bind(page, 1006, list);
        list.ModifyStyle(LVS_OWNERDRAWFIXED, 0);
        list.InsertColumn(0, "Name", LVCFMT_LEFT, 160);
        list.InsertColumn(1, "Address", LVCFMT_LEFT, 160);
    }
    // Rows with names in a scrambled order, each with its own item data.
    void Fill(int rows) {
        list.DeleteAllItems();
        uint32_t seed = 12345;
        char name[32];
        for (int i = 0; i < rows; ++i) {
            seed = seed * 1103515245u + 12345u;
            std::snprintf(name, sizeof name, " Gateway-%08X ", seed);
            list.InsertItem(i, name);
            list.SetItemText(i, 1, "192.0.2.1");
            list.SetItemData(i, static_cast<DWORD_PTR>(0x10000 + i));
        }
    }
};

double SortSeconds(ListWindow& window, int rows) {
    window.Fill(rows);
    const auto start = std::chrono::steady_clock::now();
    window.list.SortByColumn(0, TRUE);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_SortByTextColumn(benchmark::State& state) {
    ListWindow window;
    double small = 0, large = 0;
    for (auto _ : state) {
        small += SortSeconds(window, 10000);
        large += SortSeconds(window, 20000);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["rows10k_ms"] = small * 1000 / n;
    state.counters["rows20k_ms"] = large * 1000 / n;
    state.counters["ratio"] = small > 0 ? large / small : 0;
}
BENCHMARK(BM_SortByTextColumn)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
