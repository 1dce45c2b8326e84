// The whole-configuration fixtures with planted secrets through the conversion page as the
// wizard runs it (the real validation host): the rows' logs the sheet shows, the page's log
// and the day's log hold no planted secret, and the saved core.cfg holds each only in its own
// attributes. python3 scans them (tests/support/planted_secrets.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "app/WizSheet.h"
#include "app/pages/CConvertCfgPage.h"
#include "tests/app/ConfigFixture.h"
#include "tests/app/PrivateRegistry.h"
#include "tests/app/WizardRun.h"
#include "validation/NodeEngineHost.h"

namespace {

using apptest::Pump;

constexpr int kConvertPage = 7;
constexpr int kRows = 3;

// The gateway of a fixture as the end-to-end test of the model runs it on 8.70 firmware: VPN
// and user authentication, the fixture's certificate folder and its own capabilities.
struct FixtureGateway {
    const char* fixture;
    uint32_t capabilities;
};
constexpr uint32_t kBase = 0x100011;  // VPN, user authentication, X86
constexpr FixtureGateway kGateways[] = {
    {"vpn-hub.cfg", kBase | 0x20 | 0x40 | 0x80 | 0x100},
    {"vpn-hub-hostile.cfg", kBase | 0x20 | 0x40 | 0x80 | 0x100 | 0x1000},
};

uint32_t CapabilitiesOf(const std::string& fixture) {
    for (const FixtureGateway& gateway : kGateways)
        if (fixture == gateway.fixture) return gateway.capabilities;
    return kBase;
}

class ConvertSecretsTest : public apptest::WizardTest {
protected:
    apptest::PagesDatasource datasource_;
};

TEST_F(ConvertSecretsTest, TheSheetTheDayLogAndCoreCfgKeepThePlantedSecretsInTheirPlaces) {
    if (!fltest::RequirePeerTool("python3")) return;
    const std::string fixtures = fltest::SourceDir() + "/tests/cfgmodel/fixtures";
    const std::string secrets = fltest::ReadFile(fixtures + "/planted-secrets.tsv");
    std::set<std::string> names;
    std::istringstream lines(secrets);
    for (std::string line; std::getline(lines, line);) {
        const std::string name = line.substr(0, line.find('\t'));
        if (!line.empty() && line[0] != '#' && name != "*") names.insert(name);
    }
    ASSERT_FALSE(names.empty());
    fltest::TempDir dir;
    std::string manifest;
    for (const std::string& name : names) {
        const std::string text = fltest::ReadFile(fixtures + "/" + name);
        if (text.empty()) continue;  // a fixture of another branch, not here yet
        SCOPED_TRACE(name);
        std::string rows;
        // The application shuts the engine down when it ends, as the program does.
        ASSERT_TRUE(InitNodeEngine());
        std::remove(datasource_.BackupFile("gw1", "core.cfg").c_str());
        apptest::RunWizard([&](WizSheet& sheet) {
            CGatewayEntry* entry = apptest::PagesDatasource::Entry("gw1");
            ASSERT_NE(entry, nullptr);
            auto doc = std::make_unique<CFWCfg>("gw1", "127.0.0.8", 7, "2026-11-30 10:15", 0, CapabilitiesOf(name),
                                                8700000, nullptr, (fixtures + "/certificates").c_str(), nullptr);
            doc->CreateDefaultSections();
            ASSERT_EQ(doc->Load(text.c_str()), 1) << doc->GetParserOutput().Str();
            entry->SetCfgDocument(doc.release());
            sheet.SetConfigValidator(&NodeEngineValidator());
            sheet.SetChosenEntry(entry);
            sheet.SetActivePage(kConvertPage);
            Pump();
            auto* page = dynamic_cast<CConvertCfgPage*>(sheet.GetPage(kConvertPage));
            ASSERT_NE(page, nullptr);
            for (int i = 0; i < 4; ++i) {
                clock_.Advance(kConvertTimerMs);
                ASSERT_TRUE(apptest::PumpUntilValidated(*page));
            }
            for (int row = 0; row < kRows; ++row) rows += page->GetTasks().GetAt(row)->GetLog().GetString();
            rows += std::string(page->m_logText);
            sheet.SetChosenEntry(nullptr);
        });
        const std::string core = fltest::ReadFile(datasource_.BackupFile("gw1", "core.cfg"));
        EXPECT_NE(core.find("</Wardhollow>"), std::string::npos) << rows;
        const std::string base = dir.file(name);
        fltest::WriteFile(base + ".rows", rows);
        fltest::WriteFile(base + ".xml", core);
        manifest += name + "\treport\t" + base + ".rows\t" + name + ": the sheet's rows and the page's log\n";
        manifest += name + "\txml\t" + base + ".xml\t" + name + ": core.cfg\n";
    }
    // The day's log of every run, scanned for every fixture's secrets with no place to reach.
    std::string dayLog;
    std::istringstream all(secrets);
    for (std::string line; std::getline(all, line);) {
        const size_t secret = line.find('\t'), places = line.rfind('\t');
        if (line.empty() || line[0] == '#' || secret == places) continue;
        dayLog += "day\t" + line.substr(secret + 1, places - secret - 1) + "\t-\n";
    }
    fltest::WriteFile(dir.file("day.log"), DayLogText());
    manifest += "day\treport\t" + dir.file("day.log") + "\tthe day's log\n";
    fltest::WriteFile(dir.file("secrets.tsv"), secrets + dayLog);
    fltest::WriteFile(dir.file("manifest.tsv"), manifest);
    const fltest::CommandResult scan =
        fltest::RunCommand({fltest::Python(), fltest::SourceDir() + "/tests/support/planted_secrets.py",
                            dir.file("secrets.tsv"), dir.file("manifest.tsv"), fixtures});
    ASSERT_EQ(scan.exitCode, 0) << scan.err;
    EXPECT_EQ(scan.out.substr(0, scan.out.find_last_not_of('\n') + 1), "");
}

}  // namespace
