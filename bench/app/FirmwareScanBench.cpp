// The firmware page's scan of the package folder: three signed 100 MB upgrade packages
// verified on the user-interface thread, against `openssl dgst -sha1` over the same three
// files in the same run (the scan reads each file once for its checksum and its signature).
//   build-bench/bench/app/bench_app_firmware_scan
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "mgmtdb/CGatewayEntry.h"
#include "app/WizSheet.h"
#include "cfgmodel/core/CFWCfg.h"
#include "platform/MessageLoop.h"
#include "platform/Settings.h"
#include "tests/link/TestSigner.h"
#include "tests/support/TestSupport.h"

namespace {

// The shift gives 104,857,600 bytes of payload; the package file is larger by its records,
// checksums and signature.
constexpr size_t kPackageBytes = 100u << 20;
constexpr int kFirmwarePageIndex = 8;

// Held as a function-local static in the benchmark, so the three packages are built once and their
// folders last through every later call.
struct Packages {
    fltest::TempDir registry, folder, work;
    std::vector<std::string> paths;

    Packages() {
        // The overwrite flag 1 forces the registry into the temporary folder before the settings
        // below are written; the two calls after it pass 0 and keep a value the caller has already
        // set.
        setenv("FERRYLIFT_REGISTRY_DIR", registry.path().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("FL_SOURCE_DIR", FL_BENCH_SOURCE_DIR, 0);   // where fpkg.py is
        const fltest::TestSigner& signer = fltest::TestSigner::Get();
        fl::SetSettingString(fl::kSettingPublisherKeyModulus, signer.ModulusHex().c_str());
        fl::SetSettingString(fl::kSettingPublisherKeyExponent, signer.ExponentHex().c_str());
        fl::SetSettingString(fl::kSettingPackageDir, folder.path().c_str());

        // One signed package built by the independent writer, copied three times.
        std::string data(kPackageBytes, '\0');
        // A fixed seed gives the same bytes in every run. The top byte is taken because the low
        // bits of this generator repeat quickly: seed 7 becomes 3429651764 modulo 2^32, so the
        // first byte is 204.
        uint32_t seed = 7;
        for (char& c : data) {
            seed = seed * 1103515245u + 12345u;
            c = static_cast<char>(seed >> 24);
        }
        const std::string spec = work.file("spec.txt");
        {
            // The inner scope closes the stream, so the whole spec is on disk before the command
            // below reads it.
            std::ofstream out(spec, std::ios::binary);
            out << "record 1 " << fltest::ToHex("W100") << "\nrecord 2 00000003\nrecord 3 00000002\nrecord 6 "
                << fltest::ToHex("9.20.00") << "\nentry 0 fwcore.cfx " << fltest::ToHex(data)
                << "\nchecksum\nsignature signature 256\nchecksum\n";
        }
        const std::string first = folder.file("fw1.upg");
        fltest::CommandResult r =
            fltest::RunCommand({fltest::Python(), fltest::SourceDir() + "/tests/link/fpkg.py", "build", spec, first});
        if (r.exitCode != 0) throw std::runtime_error("fpkg.py: " + r.err);
        // Skips seven characters of the tool's output and takes 40 hex digits, the 20 bytes of a
        // SHA-1 digest.
        const std::string signature = signer.SignDigest(fltest::FromHex(r.out.substr(7, 40)));
        {
            // Opening for both reading and writing keeps the package's contents; the signature is
            // then written in place at the offset printed after "sigoffset ", whose length is the
            // 10 added.
            std::fstream f(first, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(std::stol(r.out.substr(r.out.find("sigoffset ") + 10)));
            f.write(signature.data(), static_cast<std::streamsize>(signature.size()));
        }
        std::filesystem::remove(spec);
        paths = {first, folder.file("fw2.upg"), folder.file("fw3.upg")};
        // Copied only after the signature is in place, so all three files carry it.
        std::filesystem::copy_file(first, paths[1]);
        std::filesystem::copy_file(first, paths[2]);
    }
};

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FirmwareScanAgainstOpenssl(benchmark::State& state) {
    // Built before the application starts, because Qt reads its platform variable at that point.
    static Packages packages;
    fl::EnsureUiApplication();
    CGatewayEntry* entry = new CGatewayEntry;
    // The entry owns its document and deletes it on release.
    entry->SetCfgDocument(new CFWCfg("gw1", "127.0.0.1", 1, "", 0, 0x100000, 8900000, nullptr, "", nullptr));
    double scan = 0, openssl = 0;
    bool chosen = true;
    for (auto _ : state) {
        // A new sheet in each iteration makes the page, and so the scan, start afresh.
        WizSheet sheet;
        sheet.SetChosenEntry(entry);
        sheet.Create();
        auto start = std::chrono::steady_clock::now();
        sheet.SetActivePage(kFirmwarePageIndex);   // the page is made: its scan runs
        scan += Seconds(start);
        // Checked outside both timed spans; one wrong choice keeps the flag false until the end.
        chosen = chosen && sheet.GetPage(kFirmwarePageIndex)->GetDlgItem(1004)->GetWindowTextString() == packages.paths[2].c_str();
        start = std::chrono::steady_clock::now();
        // This time includes starting the openssl process.
        fltest::CommandResult r = fltest::RunCommand({"openssl", "dgst", "-sha1", packages.paths[0], packages.paths[1],
                                                      packages.paths[2]});
        openssl += Seconds(start);
        if (r.exitCode != 0) state.SkipWithError("openssl dgst failed");
    }
    entry->Release();
    if (!chosen) state.SkipWithError("the scan did not choose the last package");
    const double n = static_cast<double>(state.iterations());
    state.counters["scan_ms"] = scan * 1000 / n;
    state.counters["openssl_ms"] = openssl * 1000 / n;
    // Below 1 means the scan took less time than openssl.
    state.counters["ratio"] = openssl > 0 ? scan / openssl : 0;
}
// The count is fixed because each iteration goes through about 600 MB, half in the scan and half
// in openssl.
BENCHMARK(BM_FirmwareScanAgainstOpenssl)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
