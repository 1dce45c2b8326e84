// The conversion page in a real sheet, its steps driven by the injected clock: the write
// flags of each gateway role, the rows, images and logs, the failures that end a run, the
// return from the pages around it, secrets masked in the logs, and one run through the
// real validation host.
#include "app/pages/CConvertCfgPage.h"

#include <ctime>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/WizSheet.h"
#include "app/controls/CTaskList.h"
#include "app/pages/CAdditionalCfgBPage.h"
#include "bench/cfgmodel/GeneratedGateway.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "foundation/ThreadOwner.h"
#include "platform/Sanitizers.h"
#include "platform/ui/Wnd.h"
#include "tests/app/ConfigFixture.h"
#include "tests/app/PrivateRegistry.h"
#include "tests/app/WizardRun.h"
#include "tests/support/ThreadMisuse.h"
#include "validation/NodeEngineHost.h"

namespace {

using apptest::CountOf;
using apptest::Pump;

constexpr int kConvertPage = 7;   // first, welcome, gateway, backup, settings 1-3
constexpr int kRows = 3;

// The validation host as a script: the answers to give and what it was asked. It runs on the
// page's worker; held, it waits there until released (or asked to stop), so that a test acts
// on the window while a validation runs.
class ScriptedValidator : public IConfigValidator {
public:
    ValidationReport ValidateConvertedConfig(const char* text, bool clusterMember, bool ikev2,
                                             ValidationControl& control) override {
        validated = text;
        member = clusterMember;
        this->ikev2 = ikev2;
        std::unique_lock<std::mutex> lock(mutex_);
        ++calls;
        entered_.notify_all();
        while (held_ && !control.stop) released_.wait_for(lock, std::chrono::milliseconds(1));
        ValidationReport answer;
        answer.loaded = loads;
        answer.stopped = control.stop;
        answer.log = report;
        answer.allEthernetDisabled = allEthernet;
        answer.interfacesDisabled = interfaces;
        answer.objectsDisabled = objects;
        return answer;
    }
    void Hold() { held_ = true; }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
        released_.notify_all();
    }
    // Waits until the worker has made its n-th call.
    bool WaitForCall(int n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return entered_.wait_for(lock, std::chrono::minutes(1), [&] { return calls >= n; });
    }
    bool Held() const { return held_; }

    bool loads = true;
    std::string report = "No errors";
    bool allEthernet = false, interfaces = false, objects = false;
    std::atomic<int> calls{0};
    std::string validated;
    bool member = false, ikev2 = false;

private:
    std::mutex mutex_;
    std::condition_variable entered_, released_;
    std::atomic<bool> held_{false};
};

class ConvertCfgPageTest : public apptest::WizardTest {
protected:
    // One timer period on the injected clock, and the messages it lets through; a write the
    // tick started runs to its text, a validation to its report unless the validator is held.
    void Tick() {
        clock_.Advance(kConvertTimerMs);
        Pump();
        if (page_ && !validator_.Held()) {
            EXPECT_TRUE(apptest::PumpUntilValidated(*page_));
        } else if (page_) {
            EXPECT_TRUE(apptest::PumpWhile([&] { return page_->IsWorking() && !page_->IsValidating(); }));
        }
    }
    // Shows the conversion page for the entry (its document loaded from the text, none for
    // an empty text) and hands page and sheet to `drive`.
    void Run(const char* entryName, const std::string& config,
             const std::function<void(WizSheet&, CConvertCfgPage&, CGatewayEntry*)>& drive) {
        apptest::RunWizard([&](WizSheet& sheet) {
            CGatewayEntry* entry = apptest::PagesDatasource::Entry(entryName);
            ASSERT_NE(entry, nullptr) << entryName;
            if (!config.empty()) entry->SetCfgDocument(apptest::LoadConfig(config, entryName).release());
            sheet.SetConfigValidator(&validator_);
            sheet.SetChosenEntry(entry);
            sheet.SetActivePage(kConvertPage);
            Pump();
            auto* page = dynamic_cast<CConvertCfgPage*>(sheet.GetPage(kConvertPage));
            ASSERT_NE(page, nullptr);
            page_ = page;
            drive(sheet, *page, entry);
            validator_.Release();
            page_ = nullptr;
            sheet.SetChosenEntry(nullptr);
        });
    }
    static bool Enabled(WizSheet& sheet, int id) { return sheet.GetButton(id)->IsWindowEnabled() != FALSE; }
    static std::string RowLog(CConvertCfgPage& page, int row) { return page.GetTasks().GetAt(row)->GetLog().GetString(); }
    static std::string Cell(CConvertCfgPage& page, int row) { return page.GetTaskList().GetItemText(row, 1).GetString(); }
    static std::vector<int> Images(CConvertCfgPage& page) {
        std::vector<int> images;
        for (int row = 0; row < kRows; ++row) images.push_back(page.GetTaskList().GetItemImage(row));
        return images;
    }
    bool DayLogHas(const std::string& text) const { return DayLogText().find(text) != std::string::npos; }

    apptest::PagesDatasource datasource_;
    ScriptedValidator validator_;
    CConvertCfgPage* page_ = nullptr;
};

// The small configuration without its REMOTES rows: every row of it converts without a
// message, so the conversion row ends done.
std::string ConvertedConfig() {
    std::string text = apptest::kSmallConfig;
    const size_t remotes = text.find("REMOTES\r\n");
    return remotes == std::string::npos ? text : text.substr(0, remotes);
}

std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

TEST_F(ConvertCfgPageTest, EachRoleConvertsWithItsFlagsThenValidatesAndSaves) {
    struct Row {
        const char* entry;
        bool useDefaults;
        int flags;
        const char* type;
    } rows[] = {
        {"gw1", true, 0x106, "Stand-alone"}, {"gw1", false, 0x102, "Stand-alone"},
        {"m1", true, 0x5106, "HA Master"},   {"m1", false, 0x5102, "HA Master"},
        {"s1", true, 0x6106, "HA Slave"},    {"s1", false, 0x6102, "HA Slave"},
    };
    std::vector<std::string> expectedTexts;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.entry << " flags " << std::hex << r.flags);
        // The document written by hand with the flags, version 7 + 1 and the entry's date.
        auto expectedDoc = apptest::LoadConfig(ConvertedConfig(), r.entry);
        ASSERT_TRUE(expectedDoc);
        CString expected;
        ASSERT_EQ(expectedDoc->Write(expected, r.flags, 8, "2026-11-30 10:15", nullptr), 1);
        expectedTexts.push_back(expected.GetString());
        validator_.calls = 0;
        Run(r.entry, ConvertedConfig(), [&](WizSheet& sheet, CConvertCfgPage& page, CGatewayEntry* entry) {
            sheet.SetUseDefaultAdvancedSettings(r.useDefaults);
            EXPECT_EQ(page.GetPageEntry(), entry);
            EXPECT_EQ(page.GetTimerId(), kConvertTimerId);
            EXPECT_TRUE(Enabled(sheet, ID_WIZBACK));
            EXPECT_FALSE(Enabled(sheet, ID_WIZNEXT));
            EXPECT_EQ(Images(page), (std::vector<int>{TASK_IMAGE_WORKING, TASK_IMAGE_WAITING, TASK_IMAGE_WAITING}));
            Tick();
            EXPECT_EQ(RowLog(page, 0), "START converting configuration\r\n");
            EXPECT_EQ(Cell(page, 0), "Working");
            Tick();
            EXPECT_EQ(std::string(CConvertCfgPage::GetConvertedText()), expected.GetString());
            EXPECT_NE(RowLog(page, 0).find("END converting configuration"), std::string::npos);
            EXPECT_EQ(Cell(page, 0), "Done");
            EXPECT_EQ(page.GetTaskList().GetPercent(0, 1), 100);
            EXPECT_EQ(Images(page), (std::vector<int>{TASK_IMAGE_DONE, TASK_IMAGE_WORKING, TASK_IMAGE_WAITING}));
            EXPECT_EQ(validator_.calls, 0);
            Tick();
            EXPECT_EQ(validator_.calls, 1);
            EXPECT_EQ(validator_.validated, expected.GetString());
            EXPECT_EQ(validator_.member, r.flags > 0x1000);
            EXPECT_FALSE(validator_.ikev2);
            EXPECT_EQ(RowLog(page, 1), "START validating configuration\r\nNo errors\r\nEND validating configuration\r\n");
            Tick();
            EXPECT_EQ(Images(page), (std::vector<int>{TASK_IMAGE_DONE, TASK_IMAGE_DONE, TASK_IMAGE_DONE}));
            EXPECT_EQ(Cell(page, 2), "Done");
            EXPECT_EQ(page.GetTimerId(), 0u);
            EXPECT_TRUE(Enabled(sheet, ID_WIZBACK));
            EXPECT_TRUE(Enabled(sheet, ID_WIZNEXT));
            const std::string saved = datasource_.BackupFile(r.entry, "core.cfg");
            EXPECT_EQ(RowLog(page, 2), "The file \"core.cfg\" was successfully saved in:\r\n    " +
                                           datasource_.Dir().path() + "/backup/" + r.entry + "/.\r\n");
            EXPECT_EQ(fltest::ReadFile(saved), WithCrLf(expected.GetString()));
            struct stat st {};
            ASSERT_EQ(stat(saved.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            if (r.flags > 0x1000) {
                EXPECT_TRUE(entry->GetModules() & 0x2);
            }
            // More ticks change nothing.
            Tick();
            EXPECT_EQ(validator_.calls, 1);
        });
        EXPECT_TRUE(DayLogHas(std::string("Entry Type: \"") + r.type + "\"."));
        EXPECT_TRUE(DayLogHas("Entered Page 6 of 9"));
        EXPECT_NE(expected.Find("LocalCfgVersion=\"8\""), -1) << expected.GetString();
        EXPECT_NE(expected.Find("2026-11-30 10:15:00"), -1);
    }
    // The comparison tells the flags apart: the six texts differ from each other.
    for (size_t i = 0; i < expectedTexts.size(); ++i)
        for (size_t j = i + 1; j < expectedTexts.size(); ++j) EXPECT_NE(expectedTexts[i], expectedTexts[j]) << i << " " << j;
}

TEST_F(ConvertCfgPageTest, MessagesLandOnTheCurrentRowWithThePasswordAndKeyMasked) {
    const std::string password = "Pw-7xq!secret";
    std::string key;
    // A second management entry, which 9.x cannot hold: the conversion names it in a WARNING.
    std::string config = apptest::kSmallConfig;
    config.insert(config.rfind("END\r\n"), "  CONSOLE lan lan_net\r\n");
    Run("gw1", config.c_str(), [&](WizSheet& sheet, CConvertCfgPage& page, CGatewayEntry*) {
        dynamic_cast<CAdditionalCfgBPage*>(sheet.GetPage(5))->m_password = password.c_str();
        CString error;
        const HttpsCertificate* certificate = sheet.GetHttpsCertificate(error);
        ASSERT_NE(certificate, nullptr) << error.GetString();
        key = certificate->GetPrivateKey().GetString();
        validator_.report = "INFO: user admin, password " + password + "\r\nINFO: key " + key;
        validator_.Hold();
        for (int i = 0; i < 3; ++i) Tick();
        // A message told while the validation runs lands on its row.
        ASSERT_TRUE(validator_.WaitForCall(1));
        AddCfgMessage(CFGMSG_WARNING, ("While validating: plain:" + password).c_str());
        FlushCfgMessages();
        validator_.Release();
        ASSERT_TRUE(apptest::PumpUntilValidated(page));
        Tick();
        EXPECT_TRUE(Enabled(sheet, ID_WIZNEXT));
        // The writer's own messages belong to the conversion row, the flushed one to validation.
        EXPECT_NE(RowLog(page, 0).find("INFO: lan: 10.0.0.255"), std::string::npos) << RowLog(page, 0);
        // The left-out management entry is named, and the conversion row shows the warning.
        EXPECT_NE(RowLog(page, 0).find("WARNING: remote entry Console lan lan_net: only one management entry is "
                                       "written (the first with the strongest mode); this one is left out.\r\n"),
                  std::string::npos) << RowLog(page, 0);
        EXPECT_EQ(page.GetTaskList().GetItemImage(0), TASK_IMAGE_WARNING);
        const std::string validation = RowLog(page, 1);
        EXPECT_NE(validation.find("WARNING: While validating: plain:" + std::string(password.size(), '*')),
                  std::string::npos) << validation;
        EXPECT_NE(validation.find("INFO: user admin, password " + std::string(password.size(), '*')), std::string::npos);
        EXPECT_NE(validation.find("INFO: key " + std::string(key.size(), '*')), std::string::npos);
        for (int row = 0; row < kRows; ++row) {
            EXPECT_EQ(RowLog(page, row).find(password), std::string::npos) << row;
            EXPECT_EQ(RowLog(page, row).find(key.substr(0, 40)), std::string::npos) << row;
        }
        EXPECT_EQ(std::string(page.m_logText).find(password), std::string::npos);
    });
    ASSERT_GT(key.size(), 1000u);
    const std::string day = DayLogText();
    EXPECT_NE(day.find("While validating"), std::string::npos);
    EXPECT_EQ(day.find(password), std::string::npos);
    EXPECT_EQ(day.find(key.substr(0, 40)), std::string::npos);
}

// A short password is masked where it stands whole, never inside a word of a message: the
// settings the conversion names ("The following objects will use recommended (default)
// values") keep their names on the row and in the day's log, where stars inside them would
// both mangle the names and show which letters the password is.
TEST_F(ConvertCfgPageTest, APasswordInsideASettingsNameLeavesTheNameWhole) {
    const struct {
        const char* password;
        const char* name;     // a name on the conversion row that holds the password
        const char* mangled;  // the name as substring masking made it
    } cases[] = {
        {"ab", "ARPTableSettings", "ARPT**leSettings"},
        {"Set", "TCPSettings", "TCP***tings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        const std::string password = c.password;
        const std::string stars(password.size(), '*');
        const size_t earlier = DayLogText().size();
        Run("gw1", ConvertedConfig(), [&](WizSheet& sheet, CConvertCfgPage& page, CGatewayEntry*) {
            dynamic_cast<CAdditionalCfgBPage*>(sheet.GetPage(5))->m_password = c.password;
            validator_.report = "INFO: user admin, password " + password + "\r\nINFO: \"" + password + "\", (" +
                                password + ") and " + password;
            for (int i = 0; i < 4; ++i) Tick();
            ASSERT_TRUE(Enabled(sheet, ID_WIZNEXT));
            const std::string conversion = RowLog(page, 0);
            EXPECT_NE(conversion.find(c.name), std::string::npos) << conversion;
            EXPECT_EQ(conversion.find(c.mangled), std::string::npos) << conversion;
            // Where it stands whole it is masked: at the end of a line, in quotes, by punctuation.
            const std::string validation = RowLog(page, 1);
            EXPECT_NE(validation.find("INFO: user admin, password " + stars + "\r\n"), std::string::npos) << validation;
            EXPECT_NE(validation.find("INFO: \"" + stars + "\", (" + stars + ") and " + stars + "\r\n"),
                      std::string::npos) << validation;
            EXPECT_EQ(validation.find("password " + password), std::string::npos);
        });
        const std::string day = DayLogText().substr(earlier);
        EXPECT_NE(day.find(c.name), std::string::npos);
        EXPECT_EQ(day.find(c.mangled), std::string::npos);
        EXPECT_EQ(day.find("password " + password), std::string::npos);
    }
}

// The conversion row shows the worst of its messages: an ERROR the error image, a WARNING
// the warning image; notes leave it done.
TEST_F(ConvertCfgPageTest, TheConversionRowShowsItsWorstMessage) {
    const struct {
        const char* what;
        std::vector<const char*> messages;
        int image;
    } cases[] = {
        {"notes only", {"INFO: kept", "IGNORED: old"}, TASK_IMAGE_DONE},
        {"a warning", {"INFO: kept", "WARNING: Setting X: odd"}, TASK_IMAGE_WARNING},
        {"an error before a warning", {"ERROR: ARP entry 3: dynamic entries cannot be converted", "WARNING: w"},
         TASK_IMAGE_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Run("gw1", ConvertedConfig(), [&](WizSheet& sheet, CConvertCfgPage& page, CGatewayEntry*) {
            Tick();   // the conversion row starts
            for (const char* m : c.messages) sheet.NotifyConvertMessage(m);
            Tick();   // the conversion ends
            EXPECT_EQ(page.GetTaskList().GetItemImage(0), c.image) << RowLog(page, 0);
            for (int i = 0; i < 3; ++i) Tick();
            EXPECT_EQ(page.GetTaskList().GetItemImage(0), c.image) << "kept to the end of the run";
            EXPECT_EQ(page.GetTaskList().GetItemImage(2), TASK_IMAGE_DONE);
        });
    }
}

// A step's lines go into the row's log as they come, and reach the log pane once the step is
// done: one refresh of the whole text a step, not one per line (a large gateway files
// thousands of lines in the conversion step, and each refresh set the whole text again).
TEST_F(ConvertCfgPageTest, TheLogPaneShowsAStepsLinesOnceTheStepIsDone) {
    Run("gw1", ConvertedConfig(), [&](WizSheet&, CConvertCfgPage& page, CGatewayEntry*) {
        const auto pane = [&] { return std::string(page.GetDlgItem(IDC_CONVERT_LOG)->GetWindowTextString()); };
        validator_.loads = false;
        validator_.Hold();
        for (int i = 0; i < 3; ++i) Tick();   // start, conversion, validation (which fails)
        ASSERT_TRUE(validator_.WaitForCall(1));
        Tick();
        const std::string whileValidating = pane();
        validator_.Release();
        ASSERT_TRUE(apptest::PumpUntilValidated(page));
        EXPECT_EQ(whileValidating.find("START validating configuration"), std::string::npos)
            << "the pane followed a line while its step ran";
        EXPECT_NE(RowLog(page, 1).find("START validating configuration"), std::string::npos);
        EXPECT_EQ(pane(), RowLog(page, 1)) << "the failed row's lines once the step is done";
        EXPECT_NE(pane().find("Validation of the converted configuration failed."), std::string::npos);
    });
}

TEST_F(ConvertCfgPageTest, ValidationOutcomesGiveTheRowImageAndDecideWhetherTheRunGoesOn) {
    struct Row {
        const char* label;
        bool loads, allEthernet, interfaces, objects;
        int image;
        bool saved;
    } rows[] = {
        {"the load failed", false, false, false, false, TASK_IMAGE_ERROR, false},
        {"every Ethernet disabled", true, true, true, true, TASK_IMAGE_ERROR, true},
        {"an interface disabled", true, false, true, true, TASK_IMAGE_WARNING, true},
        {"an object disabled", true, false, false, true, TASK_IMAGE_INFO, true},
        {"nothing disabled", true, false, false, false, TASK_IMAGE_DONE, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        validator_.loads = r.loads;
        validator_.allEthernet = r.allEthernet;
        validator_.interfaces = r.interfaces;
        validator_.objects = r.objects;
        validator_.report = "ERROR: something\r\nFATAL: worse";
        std::remove(datasource_.BackupFile("gw1", "core.cfg").c_str());
        Run("gw1", ConvertedConfig(), [&](WizSheet& sheet, CConvertCfgPage& page, CGatewayEntry*) {
            for (int i = 0; i < 5; ++i) Tick();
            EXPECT_EQ(page.GetTaskList().GetItemImage(1), r.image);
            EXPECT_EQ(page.GetTimerId(), 0u);
            EXPECT_TRUE(Enabled(sheet, ID_WIZBACK));
            EXPECT_EQ(Enabled(sheet, ID_WIZNEXT), r.saved);
            if (r.saved) {
                EXPECT_EQ(Cell(page, 1), "Done");
                EXPECT_EQ(page.GetTaskList().GetItemImage(2), TASK_IMAGE_DONE);
            } else {
                EXPECT_EQ(Cell(page, 1), "Error");
                EXPECT_EQ(page.GetTaskList().GetPercent(1, 1), 100);
                EXPECT_EQ(RowLog(page, 1),
                          "START validating configuration\r\nERROR: something\r\n    FATAL: worse\r\n"
                          "END validating configuration\r\n"
                          "Validation of the converted configuration failed. See log for details.\r\n");
                EXPECT_EQ(page.GetTaskList().GetItemImage(2), TASK_IMAGE_WAITING);
                EXPECT_EQ(RowLog(page, 2), "");
            }
        });
        EXPECT_EQ(std::filesystem::exists(datasource_.BackupFile("gw1", "core.cfg")), r.saved);
    }
}

TEST_F(ConvertCfgPageTest, ASaveFailureEndsTheRunOnTheSaveRow) {
    // A file where the gateway's backup folder belongs.
    std::filesystem::create_directories(datasource_.Dir().path() + "/backup");
    fltest::WriteFile(datasource_.Dir().path() + "/backup/gw1", "in the way");
    Run("gw1", ConvertedConfig(), [&](WizSheet& sheet, CConvertCfgPage& page, CGatewayEntry*) {
        for (int i = 0; i < 5; ++i) Tick();
        EXPECT_EQ(Images(page), (std::vector<int>{TASK_IMAGE_DONE, TASK_IMAGE_DONE, TASK_IMAGE_ERROR}));
        EXPECT_EQ(Cell(page, 2), "Error");
        const std::string log = RowLog(page, 2);
        EXPECT_EQ(log.rfind("The file \"core.cfg\" could not be saved.\r\n    (", 0), 0u) << log;
        EXPECT_NE(log.find("backup/gw1"), std::string::npos) << log;
        EXPECT_EQ(log.substr(log.size() - 3), ")\r\n");
        EXPECT_EQ(page.GetTimerId(), 0u);
        EXPECT_FALSE(Enabled(sheet, ID_WIZNEXT));
    });
}

TEST_F(ConvertCfgPageTest, WithoutADocumentNothingRunsAndADocumentGoneStopsTheRun) {
    Run("gw1", "", [&](WizSheet& sheet, CConvertCfgPage& page, CGatewayEntry*) {
        EXPECT_EQ(page.GetTimerId(), 0u);
        EXPECT_TRUE(Enabled(sheet, ID_WIZBACK));
        EXPECT_FALSE(Enabled(sheet, ID_WIZNEXT));
        Tick();
        EXPECT_EQ(Images(page), (std::vector<int>{TASK_IMAGE_WAITING, TASK_IMAGE_WAITING, TASK_IMAGE_WAITING}));
        EXPECT_EQ(RowLog(page, 0), "");
    });
    Run("gw1", ConvertedConfig(), [&](WizSheet& sheet, CConvertCfgPage& page, CGatewayEntry* entry) {
        Tick();
        entry->SetCfgDocument(nullptr);
        Tick();
        EXPECT_EQ(Images(page), (std::vector<int>{TASK_IMAGE_ERROR, TASK_IMAGE_WAITING, TASK_IMAGE_WAITING}));
        EXPECT_EQ(Cell(page, 0), "Error");
        EXPECT_EQ(RowLog(page, 0), "START converting configuration\r\nError: could not load configuration\r\n");
        EXPECT_EQ(page.GetTimerId(), 0u);
        EXPECT_FALSE(Enabled(sheet, ID_WIZNEXT));
        EXPECT_EQ(validator_.calls, 0);
    });
}

TEST_F(ConvertCfgPageTest, ATickWhileAStepRunsOrOfAnotherTimerDoesNothing) {
    Run("gw1", ConvertedConfig(), [&](WizSheet& sheet, CConvertCfgPage& page, CGatewayEntry*) {
        page.OnTimer(kConvertTimerId + 1);
        EXPECT_EQ(page.GetStep(), 0);
        validator_.Hold();
        Tick();
        Tick();
        Tick();
        ASSERT_TRUE(validator_.WaitForCall(1));
        // Ticks while the validation runs start no other and leave the step as it is.
        page.OnTimer(kConvertTimerId);
        page.OnTimer(kConvertTimerId);
        Tick();
        Tick();
        EXPECT_EQ(validator_.calls, 1);
        EXPECT_EQ(page.GetStep(), 2);
        EXPECT_TRUE(page.IsValidating());
        // The text went to the validation whole: the page keeps no copy of it meanwhile.
        EXPECT_TRUE(CConvertCfgPage::GetConvertedText().IsEmpty());
        validator_.Release();
        ASSERT_TRUE(apptest::PumpUntilValidated(page));
        EXPECT_EQ(validator_.calls, 1);
        EXPECT_EQ(std::string(CConvertCfgPage::GetConvertedText()), validator_.validated);
        EXPECT_EQ(page.GetStep(), 3);
        EXPECT_EQ(page.GetTaskList().GetItemImage(2), TASK_IMAGE_WORKING);
        Tick();
        EXPECT_TRUE(Enabled(sheet, ID_WIZNEXT));
    });
}

// The page lends the document to its worker for the write and takes it back when it joins it: a
// read of the document on the window's thread meanwhile is refused whether the write still runs
// or has already ended, and once the answer is taken the document is the window's again.
TEST_F(ConvertCfgPageTest, TheDocumentIsLentToTheWriteUntilThePageJoinsIt) {
    fltest::ThreadMisuseRecorder misuse;
    Run("gw1", ConvertedConfig(), [&](WizSheet&, CConvertCfgPage& page, CGatewayEntry* entry) {
        auto* document = dynamic_cast<CFWCfg*>(entry->GetCfgDocument());
        ASSERT_NE(document, nullptr);
        validator_.Hold();
        page.OnTimer(page.GetTimerId());
        page.OnTimer(page.GetTimerId());
        ASSERT_EQ(page.GetStep(), 1);
        ASSERT_TRUE(page.IsWorking());
        {
            ThreadOwner::Use reading(document->GetThreadOwner(), "a read while the write is lent");
            EXPECT_TRUE(reading.Refused());
        }
        ASSERT_TRUE(apptest::PumpWhile([&] { return page.IsWorking(); }));
        EXPECT_EQ(page.GetStep(), 2);
        ThreadOwner::Use reading(document->GetThreadOwner(), "a read after the join");
        EXPECT_FALSE(reading.Refused());
    });
    EXPECT_EQ(misuse.Seen(), (std::vector<std::string>{"a read while the write is lent"}));
}

TEST_F(ConvertCfgPageTest, ComingBackAfterNextShowsTheRunAfterBackConvertsAgain) {
    Run("gw1", ConvertedConfig(), [&](WizSheet& sheet, CConvertCfgPage& page, CGatewayEntry* entry) {
        for (int i = 0; i < 4; ++i) Tick();
        ASSERT_TRUE(Enabled(sheet, ID_WIZNEXT));
        const std::string firstLog = RowLog(page, 2);
        sheet.OnButton(ID_WIZNEXT);
        Pump();
        EXPECT_EQ(sheet.GetActiveIndex(), kConvertPage + 1);
        sheet.OnButton(ID_WIZBACK);
        Pump();
        ASSERT_EQ(sheet.GetActiveIndex(), kConvertPage);
        EXPECT_EQ(page.GetPageEntry(), entry);
        EXPECT_EQ(page.GetTimerId(), 0u);
        EXPECT_TRUE(Enabled(sheet, ID_WIZNEXT));
        Tick();
        EXPECT_EQ(validator_.calls, 1);
        EXPECT_EQ(RowLog(page, 2), firstLog);
        EXPECT_EQ(Images(page), (std::vector<int>{TASK_IMAGE_DONE, TASK_IMAGE_DONE, TASK_IMAGE_DONE}));

        sheet.OnButton(ID_WIZBACK);
        Pump();
        EXPECT_EQ(sheet.GetActiveIndex(), kConvertPage - 1);
        EXPECT_EQ(page.GetPageEntry(), nullptr);
        sheet.OnButton(ID_WIZNEXT);
        Pump();
        ASSERT_EQ(sheet.GetActiveIndex(), kConvertPage);
        EXPECT_EQ(page.GetTimerId(), kConvertTimerId);
        EXPECT_FALSE(Enabled(sheet, ID_WIZNEXT));
        EXPECT_EQ(Images(page), (std::vector<int>{TASK_IMAGE_WORKING, TASK_IMAGE_WAITING, TASK_IMAGE_WAITING}));
        EXPECT_EQ(RowLog(page, 2), "");
        for (int i = 0; i < 4; ++i) Tick();
        EXPECT_EQ(validator_.calls, 2);
        EXPECT_TRUE(Enabled(sheet, ID_WIZNEXT));
    });
}

// The real validation host, started from the program's embedded container, checks what the
// page converted.
TEST_F(ConvertCfgPageTest, TheRealValidationHostChecksTheConvertedDocument) {
    ASSERT_TRUE(InitNodeEngine());
    Run("gw1", ConvertedConfig(), [&](WizSheet& sheet, CConvertCfgPage& page, CGatewayEntry*) {
        sheet.SetConfigValidator(&NodeEngineValidator());
        for (int i = 0; i < 4; ++i) Tick();
        // An empty report: nothing between the row's first and last line.
        const std::string log = RowLog(page, 1);
        EXPECT_EQ(log, "START validating configuration\r\nEND validating configuration\r\n");
        EXPECT_EQ(Images(page), (std::vector<int>{TASK_IMAGE_DONE, TASK_IMAGE_DONE, TASK_IMAGE_DONE})) << log;
        EXPECT_TRUE(Enabled(sheet, ID_WIZNEXT));
    });
    EXPECT_TRUE(std::filesystem::exists(datasource_.BackupFile("gw1", "core.cfg")));
    EXPECT_EQ(ExitNodeEngine(), 0);
}

// The generated large gateway's size for the tests of the worker: its validation takes a
// couple of seconds (a sanitizer's build runs several times slower, so it gets less).
#if defined(FL_ADDRESS_SANITIZER) || defined(FL_THREAD_SANITIZER)
constexpr size_t kLargeGateway = 7000;
#else
constexpr size_t kLargeGateway = 28000;
#endif

// What the window's thread did while a validation ran: the ticks of a 50 ms timer of its own,
// the longest wait between two of them, the most processor time the thread itself spent between
// two, and the validation row's bar as the ticks saw it. A loaded machine can stretch a wait
// without the thread doing anything; work on the thread shows in its own time.
struct WindowWhileValidating {
    size_t ticks = 0;
    double longestGapMs = 0;
    double longestBusyMs = 0;
    std::vector<int> percents;
};

struct TimerTick {
    std::chrono::steady_clock::time_point at;
    double threadCpuMs;
};

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

std::vector<TimerTick>& TimerTicks() {
    static std::vector<TimerTick> ticks;
    return ticks;
}

void OnFiftyMsTimer(HWND, UINT, UINT_PTR, DWORD) { TimerTicks().push_back({std::chrono::steady_clock::now(), ThreadCpuMs()}); }

// The program's validation host, watched from the window's thread: how far the running
// validation is, the nodes a whole validation of its text passes, and the nodes it had passed
// when it returned. The whole count comes from a validation of the text of its own, made on the
// worker before the first one of each text (the text after Back and Next is not the first
// one: the settings pages were shown again).
class WatchedValidator : public IConfigValidator {
public:
    ValidationReport ValidateConvertedConfig(const char* text, bool clusterMember, bool ikev2,
                                             ValidationControl& control) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            returned_ = false;
        }
        uint32_t& whole = wholeNodes_[text];
        if (whole == 0) {
            ValidationControl wholeRun;
            EXPECT_FALSE(NodeEngineValidator().ValidateConvertedConfig(text, clusterMember, ikev2, wholeRun).stopped);
            whole = wholeRun.nodesPassed.load();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            running_ = &control;
            whole_ = whole;
        }
        ValidationReport report = NodeEngineValidator().ValidateConvertedConfig(text, clusterMember, ikev2, control);
        std::lock_guard<std::mutex> lock(mutex_);
        passedAtReturn_ = control.nodesPassed.load();
        running_ = nullptr;
        returned_ = true;
        ended_.notify_all();
        return report;
    }
    // The share of its whole count the running validation has passed; 0 when none runs.
    double SharePassed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return running_ != nullptr ? double(running_->nodesPassed.load()) / whole_ : 0;
    }
    // Waits until the last validation has returned: did it pass all the nodes of its text?
    bool PassedAll() {
        std::unique_lock<std::mutex> lock(mutex_);
        EXPECT_TRUE(ended_.wait_for(lock, std::chrono::minutes(2), [&] { return returned_; }));
        return passedAtReturn_ == whole_;
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    ValidationControl* running_ = nullptr;
    bool returned_ = true;
    uint32_t whole_ = 0;
    uint32_t passedAtReturn_ = 0;
    // Read and written on the page's worker, one validation at a time.
    std::map<std::string, uint32_t> wholeNodes_;
};

class ConvertCfgPageWorkerTest : public ConvertCfgPageTest {
protected:
    void SetUp() override {
        ConvertCfgPageTest::SetUp();
        ASSERT_TRUE(InitNodeEngine());
        large_ = GeneratedGatewayText(kLargeGateway);
    }
    void TearDown() override {
        EXPECT_EQ(ExitNodeEngine(), 0);
        ConvertCfgPageTest::TearDown();
    }
    // The loop of the window's thread, the injected clock moving with the real one, from the
    // tick that starts the validation (the conversion done) until `until` answers true (the
    // report taken, by default).
    WindowWhileValidating RunTheLoop(CConvertCfgPage& page, const std::function<bool()>& until = nullptr) {
        WindowWhileValidating seen;
        TimerTicks().clear();
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, &OnFiftyMsTimer);
        auto last = std::chrono::steady_clock::now();
        const auto limit = last + std::chrono::minutes(2);
        clock_.Advance(kConvertTimerMs);
        for (bool started = false; std::chrono::steady_clock::now() < limit;) {
            fl::PumpMessages();
            started = started || page.IsValidating() || page.GetStep() != 2;
            if (started && (until ? until() : !page.IsValidating())) break;
            if (page.GetTaskList().IsProgressOn(1, 1)) {
                const int percent = page.GetTaskList().GetPercent(1, 1);
                if (seen.percents.empty() || seen.percents.back() != percent) seen.percents.push_back(percent);
            }
            usleep(2000);
            const auto now = std::chrono::steady_clock::now();
            const auto moved = std::chrono::duration_cast<std::chrono::milliseconds>(now - last);
            if (moved.count() > 0) {
                clock_.Advance(uint64_t(moved.count()));
                last += moved;
            }
        }
        ::KillTimer(nullptr, timer);
        const auto& ticks = TimerTicks();
        for (size_t i = 1; i < ticks.size(); ++i) {
            seen.longestGapMs = std::max(seen.longestGapMs,
                                         std::chrono::duration<double, std::milli>(ticks[i].at - ticks[i - 1].at).count());
            seen.longestBusyMs = std::max(seen.longestBusyMs, ticks[i].threadCpuMs - ticks[i - 1].threadCpuMs);
        }
        seen.ticks = ticks.size();
        return seen;
    }
    // The large gateway's text as the page writes it for gw1 (stand-alone, the default settings).
    CString WrittenText() const {
        auto written = apptest::LoadConfig(large_, "gw1");
        CString text;
        EXPECT_TRUE(written && written->Write(text, 0x106, 8, "2026-11-30 10:15", nullptr) == 1);
        return text;
    }

    std::string large_;
};

// The XML write, the validation and the save of a large gateway run beside the window: a 50 ms
// timer of the window's thread keeps its pace and the validation row's bar moves; the text, the
// report, the flags and the saved core.cfg are those of the writer's and the host's calls on the
// window's thread. Before, the validation held the window for its whole length (seconds at
// this size), and the write and the save for their own.
TEST_F(ConvertCfgPageWorkerTest, TheWindowStaysLiveWhileALargeGatewayConvertsAndValidates) {
    const CString expectedText = WrittenText();
    Run("gw1", large_, [&](WizSheet& sheet, CConvertCfgPage& page, CGatewayEntry* entry) {
        sheet.SetConfigValidator(&NodeEngineValidator());
        Tick();
        ASSERT_EQ(page.GetStep(), 1) << RowLog(page, 0);
        const WindowWhileValidating seen = RunTheLoop(page, [&] { return page.GetTimerId() == 0 && !page.IsWorking(); });
        Pump();   // the buttons the save's answer posted
        ASSERT_EQ(page.GetStep(), 3) << RowLog(page, 0) << RowLog(page, 1);
        EXPECT_GE(seen.ticks, 2u) << "the 50 ms timer never ran twice";
        EXPECT_LT(seen.longestBusyMs, 250) << "longest wait between ticks " << seen.longestGapMs << " ms";
        EXPECT_GE(seen.percents.size(), 3u) << "the bar did not move";
        EXPECT_TRUE(std::is_sorted(seen.percents.begin(), seen.percents.end()));
        ASSERT_TRUE(Enabled(sheet, ID_WIZNEXT)) << RowLog(page, 1) << RowLog(page, 2);
        const std::string converted = CConvertCfgPage::GetConvertedText().GetString();
        EXPECT_EQ(fltest::ReadFile(datasource_.BackupFile("gw1", "core.cfg")), WithCrLf(converted));
        // The writer's and the host's calls on this thread, as the page made them before.
        EXPECT_TRUE(converted == expectedText.GetString()) << "the written text differs";
        auto* document = dynamic_cast<CFWCfg*>(entry->GetCfgDocument());
        ASSERT_NE(document, nullptr);
        const bool loaded = ::ValidateConvertedConfig(converted.c_str(), false, document->HasCapability("IKEV2") != 0);
        ASSERT_TRUE(loaded);
        CTaskItem expected("core.cfg", 0x4000, 1, "");
        for (const char* line : {"START validating configuration", GetValidationLog(), "END validating configuration"})
            expected.AppendLog(line);
        EXPECT_EQ(RowLog(page, 1), expected.GetLog().GetString());
        const int image = AllEthernetDisabled()     ? TASK_IMAGE_ERROR
                          : HasDisabledInterfaces() ? TASK_IMAGE_WARNING
                          : HasDisabledObjects()    ? TASK_IMAGE_INFO
                                                    : TASK_IMAGE_DONE;
        EXPECT_EQ(page.GetTaskList().GetItemImage(1), image);
    });
}

// Back, Cancel and the close box stop a running step at once: the XML write (the tick that
// starts it returns before it ends), the validation in each of its phases (the share of its
// nodes passed picks the point) and the save. A stopped validation ends before it has passed all
// its nodes (the window does not wait for the rest of it); the write and the save stop between
// their sections and megabytes. The window's thread itself does no large work meanwhile (its own
// processor time, which a loaded machine does not stretch), the row says nothing of a result,
// no converted text is left of a stopped step, and no core.cfg is written, then or later; a save
// stopped before its end leaves none either (one that ended first leaves it whole), and no part
// of a file is left beside it. After Back, the page converts and validates again from the start.
TEST_F(ConvertCfgPageWorkerTest, BackCancelAndTheCloseBoxStopARunningStepAtOnce) {
    const auto back = [](WizSheet& sheet) { sheet.OnButton(ID_WIZBACK); };
    const auto cancel = [](WizSheet& sheet) { sheet.OnButton(IDCANCEL); };
    const auto close = [](WizSheet& sheet) { fl::RequestClose(&sheet); };
    const struct {
        const char* what;
        int step;      // the step running when the user acts: 1 the write, 2 the validation, 3 the save
        double share;  // the share of the validation's nodes passed when the user acts
        std::function<void(WizSheet&)> act;
        const char* rowLog;   // the running row's log when the user acts, and after
    } cases[] = {
        {"Back while the XML is written", 1, 0, back, "START converting configuration\r\n"},
        {"the close box while the XML is written", 1, 0, close, "START converting configuration\r\n"},
        {"Back while the text loads", 2, 0.02, back, "START validating configuration\r\n"},
        {"Cancel while the references resolve", 2, 0.3, cancel, "START validating configuration\r\n"},
        {"the close box while the changes are accepted", 2, 0.9, close, "START validating configuration\r\n"},
        {"Back while core.cfg is saved", 3, 0, back, ""},
        {"Cancel while core.cfg is saved", 3, 0, cancel, ""},
        {"the close box while core.cfg is saved", 3, 0, close, ""},
    };
    const std::string core = datasource_.BackupFile("gw1", "core.cfg");
    const std::string written = WrittenText().GetString();
    WatchedValidator validator;
    // core.cfg is there whole, alone in its folder (no temporary file left beside it).
    const auto savedWhole = [&](const std::string& text) {
        EXPECT_TRUE(fltest::ReadFile(core) == WithCrLf(text)) << "core.cfg differs from the written text";
        for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(core).parent_path()))
            EXPECT_EQ(file.path().filename(), "core.cfg");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // On a loaded machine the step can end before the user acts: the write while its tick's
        // messages are pumped, or a short phase of the validation between two of the ticks that
        // move the bar, or the validation's last nodes just as the user acts. Such a run tests
        // nothing and is made again; a step that ends every time (run on the window's thread, or
        // a validation that does not stop) fails.
        bool missed = true;
        for (int attempt = 0; attempt < 3 && missed; ++attempt) {
            missed = false;
            std::remove(core.c_str());
            bool ranAgain = false;
            // The wizard's end shuts the engine down.
            ASSERT_TRUE(InitNodeEngine());
            Run("gw1", large_, [&](WizSheet& sheet, CConvertCfgPage& page, CGatewayEntry*) {
                sheet.SetConfigValidator(&validator);
                Tick();
                if (c.step == 1) {
                    // The tick that hands the document to the writer, and no other message.
                    clock_.Advance(kConvertTimerMs);
                    fl::PumpMessages();
                    ASSERT_EQ(page.GetStep(), 1) << RowLog(page, 0);
                    if (!page.IsWorking()) {
                        missed = true;
                        return;
                    }
                } else {
                    Tick();
                    ASSERT_EQ(page.GetStep(), 2) << RowLog(page, 0);
                    if (c.step == 2) {
                        RunTheLoop(page, [&] { return validator.SharePassed() >= c.share || !page.IsValidating(); });
                    } else {
                        RunTheLoop(page, [&] { return page.GetStep() == 3; });
                        // The tick that hands the text to the save, unless the loop's last one did.
                        if (!page.IsWorking()) {
                            clock_.Advance(kConvertTimerMs);
                            fl::PumpMessages();
                        }
                    }
                    if (page.GetStep() != c.step || !page.IsWorking()) {
                        missed = true;
                        return;
                    }
                }
                EXPECT_EQ(RowLog(page, c.step - 1), c.rowLog);
                const double cpuBefore = ThreadCpuMs();
                c.act(sheet);
                EXPECT_LT(ThreadCpuMs() - cpuBefore, 250) << "processor time of the window's thread in the stop";
                if (c.step == 2 && validator.PassedAll()) {
                    missed = true;
                    return;
                }
                EXPECT_FALSE(page.IsWorking());
                EXPECT_EQ(page.GetTimerId(), 0u);
                Pump();
                EXPECT_EQ(RowLog(page, c.step - 1), c.rowLog);
                EXPECT_TRUE(CConvertCfgPage::GetConvertedText().IsEmpty());
                if (c.step == 1) {
                    EXPECT_EQ(RowLog(page, 1), "");
                }
                EXPECT_EQ(page.GetTaskList().GetItemImage(2), c.step == 3 ? TASK_IMAGE_WORKING : TASK_IMAGE_WAITING);
                if (c.step == 3 && std::filesystem::exists(core))
                    savedWhole(written);
                else
                    EXPECT_TRUE(!std::filesystem::exists(std::filesystem::path(core).parent_path()) ||
                                std::filesystem::is_empty(std::filesystem::path(core).parent_path()));
                if (sheet.GetActiveIndex() != kConvertPage - 1) return;
                ranAgain = true;
                // Next converts again; the stopped validation's late report changes nothing.
                sheet.OnButton(ID_WIZNEXT);
                Pump();
                ASSERT_EQ(sheet.GetActiveIndex(), kConvertPage);
                for (int i = 0; i < 4; ++i) Tick();
                EXPECT_TRUE(Enabled(sheet, ID_WIZNEXT)) << RowLog(page, 1);
                EXPECT_EQ(RowLog(page, 1), "START validating configuration\r\nEND validating configuration\r\n");
                // A whole validation passes the nodes that tell a stopped one from it.
                EXPECT_TRUE(validator.PassedAll());
                savedWhole(CConvertCfgPage::GetConvertedText().GetString());
            });
            // A save stopped at its end may have left core.cfg whole; any other stop leaves none.
            if (!missed && (ranAgain || c.step != 3)) {
                EXPECT_EQ(std::filesystem::exists(core), ranAgain) << "written after the wizard closed";
            }
        }
        EXPECT_FALSE(missed) << "the step ended before the user acted, three times"
                             << (c.step == 2 ? ": the validation passed all its nodes each time" : "");
    }
}

// The wizard ended while the XML write runs on the page's worker, with no Cancel before (the
// harness ends it so): the write still runs with the sheet's conversion lent to it, so the sheet
// joins it before its conversion, the conversion's sink and the entries it frees go. Afterwards
// the conversion installed before the wizard is this thread's again and usable, and no use of a
// conversion or of the document was refused. Before, the page joined its worker only in its own
// destructor, after the sheet's conversion was destroyed: the worker filed into it and the loan
// was given back to it (an AddressSanitizer build reports the use after free).
TEST_F(ConvertCfgPageWorkerTest, TheWizardEndedWhileTheXmlIsWrittenJoinsTheWriteBeforeItsConversionGoes) {
    fltest::ThreadMisuseRecorder misuse;
    CfgConversion* const before = CfgConversion::Installed();
    ASSERT_NE(before, nullptr);
    bool running = false;
    for (int attempt = 0; attempt < 3 && !running; ++attempt) {
        Run("gw1", large_, [&](WizSheet&, CConvertCfgPage& page, CGatewayEntry*) {
            // What the load left: the write takes it on the worker.
            AddCfgMessage(CFGMSG_WARNING, "gw1: left by the load");
            Tick();
            // The tick that hands the document to the writer, and no other message.
            clock_.Advance(kConvertTimerMs);
            fl::PumpMessages();
            ASSERT_EQ(page.GetStep(), 1) << RowLog(page, 0);
            running = page.IsWorking();
        });
    }
    ASSERT_TRUE(running) << "the write ended before the wizard, three times";
    EXPECT_EQ(CfgConversion::Installed(), before);
    // Refused here, it would fail the test.
    AddCfgMessage(CFGMSG_WARNING, "after the wizard");
    const CStringArray& warnings = GetCfgMessages(CFGMSG_WARNING);
    ASSERT_GT(warnings.GetSize(), 0);
    EXPECT_EQ(std::string(warnings[warnings.GetSize() - 1].GetString()), "after the wizard");
    DropCfgMessages();
    EXPECT_EQ(DayLogText().find(" refused: no conversion"), std::string::npos) << DayLogText();
    EXPECT_TRUE(misuse.Seen().empty());
}

}  // namespace

namespace {

// A gateway the conversion has something to tell of: the parser warns of a PPPoE line that
// holds a password (line 7), SCHEDULES names one schedule twice in two spellings (lines 10 and
// 11), and `groups` interface groups name exclusions the model cannot hold (lines 14 on).
std::string ToldConfig(int groups, bool warning = true, bool twice = true) {
    std::string text =
        "NETOBJECTS\r\n"
        "  lan_net  10.0.0.0/24\r\n"
        "END\r\n"
        "IFACES\r\n"
        "  lan BUILTIN { DRIVER \"e1000\" TYPE \"PCI\" SLOT 3 BUS 1 PORT 1 } 10.0.0.1 10.0.0.255\r\n"
        "  wan BUILTIN { DRIVER \"e1000\" TYPE \"PCI\" SLOT 4 BUS 1 PORT 1 } 192.0.2.1 192.0.2.255\r\n";
    text += warning ? "  dmz MTU 100 PPPOE { PHYSIFACE wan USERNAME \"dsl-user\" PASSWORD \"Pppoe-S3cret-77\" "
                      "AUTHTYPE PAP IPNAME ip_dmz } ip_dmz 0.0.0.0\r\n"
                    : "  dmz BUILTIN { DRIVER \"e1000\" TYPE \"PCI\" SLOT 5 BUS 1 PORT 1 } 10.1.0.1 10.1.0.255\r\n";
    text += "END\r\nSCHEDULES\r\n";
    text += twice ? "  office TIMESPEC { MON 08-17 }\r\n  Office TIMESPEC { TUE 08-17 }\r\n"
                  : "  office TIMESPEC { MON 08-17 }\r\n  lunch TIMESPEC { TUE 12-13 }\r\n";
    text += "END\r\n";
    if (groups > 0) {
        text += "IFACEGROUPS\r\n";
        for (int i = 0; i < groups; ++i) text += "  g" + std::to_string(i) + " *, -lan\r\n";
        text += "END\r\n";
    }
    return text;
}

// Before, the page read nothing of the load: the parser's warnings, the rows the model could
// not hold and the entries its own checks refuse never reached the conversion row, which ended
// done. Now the row tells them in this order, the password of the warned line hidden as the
// parser hides it, each once, and shows the error image of the name used twice.
TEST_F(ConvertCfgPageTest, TheConversionRowTellsTheParsersWarningsTheUnconvertedLinesAndTheRefusedEntries) {
    const std::string secret = "Pppoe-S3cret-77";
    std::string row, pane;
    Run("gw1", ToldConfig(2), [&](WizSheet&, CConvertCfgPage& page, CGatewayEntry*) {
        Tick();
        Tick();
        row = RowLog(page, 0);
        pane = std::string(page.m_logText);
        EXPECT_EQ(page.GetTaskList().GetItemImage(0), TASK_IMAGE_ERROR) << row;
        EXPECT_EQ(Cell(page, 0), "Done");
        const std::string xml = CConvertCfgPage::GetConvertedText().GetString();
        EXPECT_EQ(CountOf(xml, "<!-- ERROR: office: The name \"office\" is already in use by another item. -->"), 1u);
    });
    const std::string warned =
        "Cfg Warning (S3990) line 7 section 'IFACES':\r\n"
        "      - Nonsensical MTU. Using default.\r\n"
        "      dmz MTU 100 PPPOE { PHYSIFACE wan USERNAME \"********\" PASSWORD \"" + std::string(secret.size(), '*') +
        "\" AUTHTYPE PAP";
    const std::vector<std::string> inOrder = {
        "START converting configuration\r\n",
        warned,
        "ERROR: office: The name \"office\" is already in use by another item.\r\n",
        "ERROR: Office: The name \"Office\" is already in use by another item.\r\n",
        "WARNING: This configuration can only be edited via the text-mode editor.\r\n"
        "WARNING: Line 14 (section IFACEGROUPS) could not be converted.\r\n"
        "WARNING: Line 15 (section IFACEGROUPS) could not be converted.\r\n"
        "END converting configuration\r\n",
    };
    size_t at = 0;
    for (const std::string& part : inOrder) {
        const size_t found = row.find(part, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << part << "\n" << row;
        EXPECT_EQ(CountOf(row, part), 1u) << part;
        at = found + part.size();
    }
    EXPECT_EQ(CountOf(row, "This configuration can only be edited via the text-mode editor."), 1u) << row;
    EXPECT_EQ(row.find(secret), std::string::npos);
    EXPECT_EQ(pane.find(secret), std::string::npos);
    EXPECT_EQ(DayLogText().find(secret), std::string::npos);
    EXPECT_TRUE(DayLogHas(warned.substr(0, warned.find("\r\n"))));
}

// The load files into the sheet's conversion on the window's thread; the write on the worker runs
// the same conversion, so what the load left reaches the write's first footer and the conversion
// row, once: a second conversion after Back says it no more, and nothing is left pending. A write
// stopped by Back drops only what it filed itself: what the load left reaches the next, whole
// write once, whether the stop came between two sections or after the last.
TEST_F(ConvertCfgPageTest, WhatTheLoadFiledReachesTheWriteOnTheWorkerOnce) {
    const std::string left = "gw1: left by the load";
    const auto wholeRunTellsItOnce = [&](WizSheet& sheet, CConvertCfgPage& page) {
        const std::string xml = CConvertCfgPage::GetConvertedText().GetString();
        EXPECT_EQ(CountOf(xml, "<!-- WARNING: " + left + " -->"), 1u);
        EXPECT_EQ(CountOf(RowLog(page, 0), "WARNING: " + left + "\r\n"), 1u) << RowLog(page, 0);
        for (int k = 0; k < CFGMSG_KIND_COUNT; ++k)
            EXPECT_EQ(GetCfgMessages(static_cast<CfgMessageKind>(k)).GetSize(), 0) << k;
        sheet.OnButton(ID_WIZBACK);
        Pump();
        sheet.OnButton(ID_WIZNEXT);
        Pump();
        ASSERT_EQ(sheet.GetActiveIndex(), kConvertPage);
        Tick();
        Tick();
        ASSERT_FALSE(CConvertCfgPage::GetConvertedText().IsEmpty());
        EXPECT_EQ(CountOf(CConvertCfgPage::GetConvertedText().GetString(), left), 0u);
        EXPECT_EQ(CountOf(RowLog(page, 0), left), 0u) << RowLog(page, 0);
    };
    SCOPED_TRACE("whole");
    Run("gw1", ToldConfig(2), [&](WizSheet& sheet, CConvertCfgPage& page, CGatewayEntry*) {
        AddCfgMessage(CFGMSG_WARNING, left.c_str());
        Tick();
        Tick();
        wholeRunTellsItOnce(sheet, page);
    });
    SCOPED_TRACE("stopped, then whole");
    // The tick that starts the write returns before the write's answer is taken on most runs;
    // a run whose answer came first stopped nothing and is made again.
    bool stopped = false;
    for (int attempt = 0; attempt < 5 && !stopped; ++attempt) {
        Run("gw1", ToldConfig(100), [&](WizSheet& sheet, CConvertCfgPage& page, CGatewayEntry*) {
            AddCfgMessage(CFGMSG_WARNING, left.c_str());
            Tick();
            clock_.Advance(kConvertTimerMs);
            fl::PumpMessages();
            ASSERT_EQ(page.GetStep(), 1);
            if (!page.IsWorking()) return;
            stopped = true;
            sheet.OnButton(ID_WIZBACK);
            Pump();
            EXPECT_TRUE(CConvertCfgPage::GetConvertedText().IsEmpty());
            EXPECT_EQ(CountOf(RowLog(page, 0), left), 0u) << RowLog(page, 0);
            // Pending again, once, for the next write.
            int pending = 0;
            const CStringArray& warnings = GetCfgMessages(CFGMSG_WARNING);
            for (INT_PTR i = 0; i < warnings.GetSize(); ++i) pending += warnings[i].Str() == left;
            EXPECT_EQ(pending, 1);
            sheet.OnButton(ID_WIZNEXT);
            Pump();
            ASSERT_EQ(sheet.GetActiveIndex(), kConvertPage);
            Tick();
            Tick();
            wholeRunTellsItOnce(sheet, page);
        });
    }
    EXPECT_TRUE(stopped) << "the write ended before Back, five times";
}

// The row's image follows its worst line, whichever part of the report it comes from.
TEST_F(ConvertCfgPageTest, TheConversionRowsImageFollowsTheWorstOfTheLoadsReport) {
    const struct {
        const char* what;
        std::string config;
        int image;
    } cases[] = {
        {"nothing to tell", ToldConfig(0, false, false), TASK_IMAGE_DONE},
        {"a parser warning", ToldConfig(0, true, false), TASK_IMAGE_WARNING},
        {"an unconverted line", ToldConfig(1, false, false), TASK_IMAGE_WARNING},
        {"a name used twice", ToldConfig(0, false, true), TASK_IMAGE_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Run("gw1", c.config, [&](WizSheet&, CConvertCfgPage& page, CGatewayEntry*) {
            Tick();
            Tick();
            EXPECT_EQ(page.GetTaskList().GetItemImage(0), c.image) << RowLog(page, 0);
        });
    }
}

// At most a hundred unconverted lines are named, in line order; the rest are counted.
TEST_F(ConvertCfgPageTest, AHundredUnconvertedLinesAreNamedAndTheRestCounted) {
    const struct {
        int groups;
        const char* countLine;  // the last line before the end; empty: none
    } cases[] = {
        {100, ""},
        {101, "WARNING: 1 more line could not be converted.\r\n"},
        {105, "WARNING: 5 more lines could not be converted.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.groups);
        Run("gw1", ToldConfig(c.groups, false, false), [&](WizSheet&, CConvertCfgPage& page, CGatewayEntry*) {
            Tick();
            Tick();
            const std::string row = RowLog(page, 0);
            std::string expected = "WARNING: This configuration can only be edited via the text-mode editor.\r\n";
            for (int line = 14; line < 114; ++line)
                expected += "WARNING: Line " + std::to_string(line) + " (section IFACEGROUPS) could not be converted.\r\n";
            expected += std::string(c.countLine) + "END converting configuration\r\n";
            ASSERT_GE(row.size(), expected.size());
            EXPECT_EQ(row.substr(row.size() - expected.size()), expected);
            EXPECT_EQ(CountOf(row, "could not be converted."), 100u + (*c.countLine ? 1 : 0));
        });
    }
}

}  // namespace
