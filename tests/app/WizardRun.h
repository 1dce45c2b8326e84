// Runs the wizard as the program does (its day's log included) with a test driving the
// sheet while it is up, and reads back the day's records.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/CWizardApp.h"
#include "app/WizSheet.h"
#include "app/pages/CConvertCfgPage.h"
#include "link/crypto/SeedFile.h"
#include "mgmtdb/CDataSourceList.h"
#include "platform/Registry.h"
#include "platform/WinError.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "platform/ui/WinApp.h"
#include "tests/support/TestSupport.h"

namespace apptest {

inline void Pump() {
    for (int i = 0; i < 3; ++i) fl::PumpMessages();
}

// Presses a button of the sheet as a user does and answers the page it lands on.
inline int Press(WizSheet& sheet, int button) {
    sheet.OnButton(button);
    Pump();
    return sheet.GetActiveIndex();
}

// Pumps while `busy` answers true. False after two minutes.
inline bool PumpWhile(const std::function<bool()>& busy) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    Pump();
    while (busy()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        usleep(1000);
        Pump();
    }
    return true;
}

// Pumps until the conversion page has taken its worker's answer: the XML write, the validation
// and the save run on the page's worker, which posts the text, the report or the answer to the loop.
inline bool PumpUntilValidated(const CConvertCfgPage& page) {
    const bool answered = PumpWhile([&] { return page.IsWorking(); });
    // What the answer posted in turn (the sheet's buttons after the save).
    Pump();
    return answered;
}

inline std::function<void(WizSheet&)>& Driver() {
    static std::function<void(WizSheet&)> drive;
    return drive;
}

// Starts the wizard with the real start-up (random generator, datasources, entries; the
// node engine and the ping socket stay out), calls `drive`
// while the sheet is up, and closes the wizard.
inline void RunWizard(const std::function<void(WizSheet&)>& drive) {
    Driver() = drive;
    CWizardApp app;
    app.SetServices({[] { return true; }, ::SetTimer, Seed_Init, [] { return 1; }, [](WizSheet& sheet) -> INT_PTR {
                         if (sheet.Create()) {
                             Pump();
                             Driver()(sheet);
                         }
                         return IDCANCEL;
                     }});
    app.InitInstance();
    app.ExitInstance();
    Driver() = nullptr;
}

// The day's records of the log file, without their time stamp and record end; every
// record of the run carries the same stamp (the clock stands still).
inline std::vector<std::string> DayRecords(const std::string& logFile, const std::string& stamp) {
    std::vector<std::string> records;
    const std::string log = fltest::ReadFile(logFile);
    for (size_t at = log.find(stamp); at != std::string::npos;) {
        const size_t next = log.find(stamp, at + 1);
        std::string record = log.substr(at + stamp.size(), (next == std::string::npos ? log.size() : next) - at - stamp.size());
        // The last record of a run is followed by the closing banner.
        if (const size_t banner = record.find("\r\n=============== APPLICATION CLOSED"); banner != std::string::npos)
            record.resize(banner);
        if (record.size() >= 2 && record.compare(record.size() - 2, 2, "\r\n") == 0) record.resize(record.size() - 2);
        records.push_back(record);
        at = next;
    }
    return records;
}

// A text as its record reaches the disk: a line end (LF or CR LF) becomes CR LF and the
// next line is indented under the text after the time stamp.
inline std::string OnDisk(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i] == '\n' ? "\r\n" + std::string(22, ' ') : std::string(1, text[i]);
    }
    return out;
}

// Entry files in the management database's format, with one set of keys for all.
inline void WriteEntryFile(const std::string& folder, const std::string& name, const std::string& fields) {
    fltest::WriteFile(folder + "/" + name + ".ovk",
                      fields + "DBCONFIGVERSION 1\r\n"
                               "FWEKEY 5F07E19B3CA4D82E60B97F1C3E5A2D84\r\nFWHKEY A93E17F5C20B6D48E15F93C07B2E6DA9\r\n"
                               "PINGEKEY 3C6F0E2B9D47A15C83E06B2F7D91C54B\r\nPINGHKEY 1B7D58A2F3E09C64D2B7A81E5F06C39D\r\n");
    fltest::WriteFile(folder + "/" + name + ".00001.ovc", " \r\n");
}
inline void WriteEntryFile(const fltest::TempDir& dir, const std::string& name, const std::string& fields) {
    WriteEntryFile(dir.path(), name, fields);
}

inline constexpr char kDatasourceListKey[] = "Software\\Norvellen\\Pellmark\\Storage_Specifications";

// The management product's datasource list in the registry store: Source_<index>_...
inline void RegisterDatasource(int index, const std::string& name, const std::string& folder) {
    const std::string prefix = "Source_" + std::to_string(index) + "_";
    fl::RegWriteString(HKEY_CURRENT_USER, kDatasourceListKey, (prefix + "Name").c_str(), name.c_str());
    fl::RegWriteString(HKEY_CURRENT_USER, kDatasourceListKey, (prefix + "DSNString").c_str(), folder.c_str());
    fl::RegWriteDword(HKEY_CURRENT_USER, kDatasourceListKey, (prefix + "Flags").c_str(), 1);
    fl::RegWriteString(HKEY_CURRENT_USER, kDatasourceListKey, (prefix + "Comments").c_str(), "");
}
inline void RegisterDatasource(int index, const std::string& name, const fltest::TempDir& dir) {
    RegisterDatasource(index, name, dir.path());
}

// No datasource in the process's list or the registry store (entries built before stay
// alive: the ping list may still name them).
inline void ForgetDatasources() {
    CDataSourceList& list = GetDataSourceList();
    while (list.GetCount() > 0) list.Remove(0);
    RegDeleteKey(HKEY_CURRENT_USER, kDatasourceListKey);
}

// The fixture of the page tests: offscreen windows, the clock standing at 2026-12-14
// 12:00:00 UTC, the day's log in a folder of its own, boxes and dialogs answered by script.
class WizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        fl::EnsureUiApplication();
        previousClock_ = fl::SetTimeSource(&clock_);
        clock_.SetWallClock(1797249600);
        ASSERT_EQ(fl::RegWriteString(HKEY_CURRENT_USER,
                                     "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "AppData",
                                     data_.path().c_str()),
                  ERROR_SUCCESS);
    }
    void TearDown() override { fl::SetTimeSource(previousClock_); }
    // The whole day's log as it stands on disk (also after the clock moved on).
    std::string DayLogText() const { return fltest::ReadFile(data_.path() + "/Norvellen/FerryLift/2026-12-14.log"); }
    // The records of the day's log so far.
    std::vector<std::string> DayLog() const {
        return DayRecords(data_.path() + "/Norvellen/FerryLift/2026-12-14.log", "[2026-12-14 12:00:00] ");
    }

    fl::ManualTimeSource clock_;
    fl::ITimeSource* previousClock_ = nullptr;
    fltest::TempDir data_;
    fl::ScriptedDialogs dialogs_;
    fl::ScopedDialogAnswers answers_{&dialogs_};
};

}  // namespace apptest
