// The conversion page itself on the model benchmark's generated gateway (bench/cfgmodel's
// generator): its three steps (write the 9.x XML, validate it, save core.cfg) run one a tick
// of the page's own timer, in a real sheet offscreen, with the validation host of the program.
// The write, the validation and the save run on the page's worker: a tick starts each, and the
// loop runs on (the injected clock moving with the real one, so the page's timer moves the bar)
// until its answer has been taken. What the user meets is the longest tick, the longest the window's loop was
// held by one message or timer: the window does not repaint meanwhile. Counters, for about
// 50,000 lines (GeneratedGatewayText(28000); `lines` counts them) and for twice that:
//   tick_ms, tick2_ms      the longest tick
//   parse_ms, parse2_ms    Cfg_ParseBuffer on the same text in the same iteration
//   ratio, ratio2          the longest tick over that parse
//   growth                 ratio2 over ratio (goal: at most 1.15; the stall grows no faster
//                          than reading the text does)
//   longest_step           which step held the longest tick (1 write, 2 validation, 3 save)
//   write_ms, validate_tick_ms, save_ms (and write2_ms ...)   each step's longest tick
//   validate_ms, validate2_ms   the validation's wait: from its tick to its report taken
//   host_ms, host2_ms      ValidateConvertedConfig alone on the page's converted text, after the
//                          run; validate_over_host the validation's wait over it (what the page
//                          adds)
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/WizSheet.h"
#include "app/pages/CConvertCfgPage.h"
#include "bench/cfgmodel/GeneratedGateway.h"
#include "bench/support/InstalledConversion.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgParserLock.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/CGatewayEntry.h"
#include "mgmtdb/GatewayEntryBuilder.h"
#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "platform/Registry.h"
#include "platform/ui/WinApp.h"
#include "validation/NodeEngineHost.h"

namespace {

constexpr int kConvertPage = 7;   // first, welcome, gateway, backup, settings 1-3
// The gateway the generated text is written for (GeneratedGateway.h): VPN and user
// authentication, firmware 8.70.
constexpr uint32_t kCapabilities = 0x11;
constexpr uint32_t kFirmware = 8700000;
constexpr int kSteps = 4;         // the run's start, then its three steps

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// A registry store, data folder and datasource of the benchmark's own, with one gateway whose
// backup folder takes core.cfg.
class Scene {
public:
    Scene() {
        char folder[] = "/tmp/ferrylift-bench.XXXXXX";
        root_ = mkdtemp(folder) ? folder : "";
        setenv("FERRYLIFT_REGISTRY_DIR", root_.c_str(), 1);
        setenv("XDG_DATA_HOME", root_.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        fl::RegistryReload();
        const std::string ds = root_ + "/ds";
        mkdir(ds.c_str(), 0700);
        Write(ds + "/GLOBAL.ovk", "ENTRYTYPE NAMESPACE\r\nPARENT \r\nDBCONFIGVERSION 1\r\n");
        Write(ds + "/gw.ovk", "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nIPADDRESS 192.0.2.1\r\nFWCOREVERSION 8.90.00\r\n"
                              "FWCONFIGVERSION 1\r\nLASTMODIFIED 2024-05-06 07:08\r\nDBCONFIGVERSION 1\r\n");
        Write(ds + "/gw.00001.ovc", " \r\n");
        const char* key = "Software\\Norvellen\\Pellmark\\Storage_Specifications";
        fl::RegWriteString(HKEY_CURRENT_USER, key, "Source_1_Name", "Bench");
        fl::RegWriteString(HKEY_CURRENT_USER, key, "Source_1_DSNString", ds.c_str());
        fl::RegWriteDword(HKEY_CURRENT_USER, key, "Source_1_Flags", 1);
        fl::EnsureUiApplication();
        fl::SetTimeSource(&clock_);
        CDataSourceList& list = GetDataSourceList();
        list.Load(0);
        if (CDataSource* source = list.Find("Bench")) {
            GatewayEntries_Load(source);
            if (source->m_root) entry_ = source->m_root->GetFirstMember();
        }
        started_ = InitNodeEngine();
        if (started_ && entry_) {
            sheet_ = std::make_unique<WizSheet>();
            sheet_->SetConfigValidator(&NodeEngineValidator());
            if (!sheet_->Create()) sheet_.reset();
        }
    }
    bool Ready() const { return sheet_ && entry_ && started_; }
    // The folder goes when the process ends (every repetition of the run saves core.cfg into
    // it); the scene itself lives until then.
    void RemoveFolder() {
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }

    struct Run {
        double longestTick = 0;
        int longestStep = 0;
        double steps[kSteps] = {};   // each step's longest tick
        double validation = 0;       // the validation's wait
        double parse = 0;
        double host = 0;   // the validation host alone on the page's converted text
        std::string failure;
    };

    // One run of the page on the text, and the parse of the same text.
    Run Measure(const std::string& text) {
        Run run;
        auto doc = std::make_unique<CFWCfg>("gw", "192.0.2.1", 1, "2024-05-06 07:08", 0, kCapabilities, kFirmware, nullptr, "", nullptr);
        doc->CreateDefaultSections();
        std::unique_lock<std::mutex> parserLock(Cfg_ParserLock());
        doc->SetParserSwitches(parserLock);
        auto start = Clock::now();
        const int32_t parsed = Cfg_ParseBuffer(text.c_str(), text.size());
        run.parse = Seconds(start);
        Cfg_Cleanup();
        parserLock.unlock();
        if (parsed != 1 || doc->Load(text.c_str(), text.size()) != 1) {
            run.failure = "the generated text does not load: " + std::string(doc->GetParserOutput().Str());
            return run;
        }
        entry_->SetCfgDocument(doc.release());
        // Back from the page forgets the run, so showing it again converts again.
        if (sheet_->GetActiveIndex() == kConvertPage) sheet_->OnButton(ID_WIZBACK);
        sheet_->SetChosenEntry(entry_);
        sheet_->SetActivePage(kConvertPage);
        fl::PumpMessages();
        auto* page = dynamic_cast<CConvertCfgPage*>(sheet_->GetPage(kConvertPage));
        for (int step = 0; page && step < kSteps; ++step) {
            clock_.Advance(kConvertTimerMs);
            const auto stepStart = Clock::now();
            start = stepStart;
            fl::PumpMessages();
            double tick = Seconds(start);
            // The worker posts the written text, the validation's report or the save's answer;
            // the page's timer moves the bar meanwhile.
            for (auto moved = Clock::now(); page->IsWorking();) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const auto now = Clock::now();
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - moved);
                clock_.Advance(uint64_t(ms.count()));
                moved += ms;
                start = Clock::now();
                fl::PumpMessages();
                tick = std::max(tick, Seconds(start));
            }
            if (step == 2) run.validation = Seconds(stepStart);
            run.steps[step] = tick;
            if (tick > run.longestTick) {
                run.longestTick = tick;
                run.longestStep = step;
            }
        }
        fl::PumpMessages();   // the buttons the save's answer posted
        if (!page || sheet_->GetButton(ID_WIZNEXT)->IsWindowEnabled() == FALSE) {
            run.failure = "the page did not finish its run";
            for (int row = 0; page && row < page->GetTasks().GetSize(); ++row)
                run.failure += std::string("\n") + page->GetTasks().GetAt(row)->GetLog().GetString();
        }
        if (run.failure.empty()) {
            const std::string converted = CConvertCfgPage::GetConvertedText().GetString();
            start = Clock::now();
            if (!ValidateConvertedConfig(converted.c_str(), false, false)) run.failure = "the host refused the text";
            run.host = Seconds(start);
        }
        entry_->SetCfgDocument(nullptr);
        return run;
    }

private:
    static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

    std::string root_;
    fl::ManualTimeSource clock_;
    CGatewayEntry* entry_ = nullptr;
    bool started_ = false;
    std::unique_ptr<WizSheet> sheet_;
};

void BM_ConvertPageLongestTick(benchmark::State& state) {
    // Made once and never destroyed: the sheet's windows must not outlive the window layer.
    static Scene& scene = *new Scene;
    static const bool folderGoesAtExit = std::atexit([] { scene.RemoveFolder(); }) == 0;
    (void)folderGoesAtExit;
    if (!scene.Ready()) {
        scene.RemoveFolder();
        state.SkipWithError("the sheet, its gateway or the validation engine did not start");
        return;
    }
    const size_t lines = static_cast<size_t>(state.range(0));
    const std::string small = GeneratedGatewayText(lines);
    const std::string large = GeneratedGatewayText(2 * lines);
    // The process's first documents grow the heap; the wizard's steady case follows others.
    scene.Measure(small);
    double tick = 0, tick2 = 0, parse = 0, parse2 = 0;
    double steps[kSteps] = {}, steps2[kSteps] = {}, host = 0, host2 = 0, validation = 0, validation2 = 0;
    int longestStep = 0;
    for (auto _ : state) {
        const Scene::Run a = scene.Measure(small);
        const Scene::Run b = scene.Measure(large);
        if (!a.failure.empty() || !b.failure.empty()) {
            state.SkipWithError((a.failure + b.failure).c_str());
            return;
        }
        tick += a.longestTick;
        tick2 += b.longestTick;
        parse += a.parse;
        parse2 += b.parse;
        longestStep = b.longestStep;
        host += a.host;
        host2 += b.host;
        validation += a.validation;
        validation2 += b.validation;
        for (int step = 1; step < kSteps; ++step) {
            steps[step] += a.steps[step];
            steps2[step] += b.steps[step];
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["lines"] = static_cast<double>(std::count(small.begin(), small.end(), '\n'));
    state.counters["tick_ms"] = tick * 1000 / n;
    state.counters["tick2_ms"] = tick2 * 1000 / n;
    state.counters["parse_ms"] = parse * 1000 / n;
    state.counters["parse2_ms"] = parse2 * 1000 / n;
    const double ratio = parse > 0 ? tick / parse : 0, ratio2 = parse2 > 0 ? tick2 / parse2 : 0;
    state.counters["ratio"] = ratio;
    state.counters["ratio2"] = ratio2;
    state.counters["growth"] = ratio > 0 ? ratio2 / ratio : 0;
    state.counters["longest_step"] = longestStep;
    static const char* const kStepNames[kSteps] = {"", "write", "validate_tick", "save"};
    for (int step = 1; step < kSteps; ++step) {
        state.counters[std::string(kStepNames[step]) + "_ms"] = steps[step] * 1000 / n;
        state.counters[std::string(kStepNames[step]) + "2_ms"] = steps2[step] * 1000 / n;
    }
    state.counters["validate_ms"] = validation * 1000 / n;
    state.counters["validate2_ms"] = validation2 * 1000 / n;
    state.counters["host_ms"] = host * 1000 / n;
    state.counters["host2_ms"] = host2 * 1000 / n;
    state.counters["validate_over_host"] = host > 0 ? validation / host : 0;
}
BENCHMARK(BM_ConvertPageLongestTick)->Arg(28000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
