// Runs the wizard as the program does (its day's log included) with a test driving the
// sheet while it is up, and reads back the day's records.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/CWizardApp.h"
#include "app/WizSheet.h"
#include "link/crypto/SeedFile.h"
#include "platform/MessageLoop.h"
#include "platform/ui/WinApp.h"
#include "tests/support/TestSupport.h"

namespace apptest {

inline void Pump() {
    for (int i = 0; i < 3; ++i) fl::PumpMessages();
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
        if (record.size() >= 3 && record.compare(record.size() - 3, 3, "\r\r\n") == 0) record.resize(record.size() - 3);
        records.push_back(record);
        at = next;
    }
    return records;
}

// A text as its record reaches the disk: a line feed becomes CR LF and the next line is
// indented under the text after the time stamp.
inline std::string OnDisk(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? "\r\n" + std::string(22, ' ') : std::string(1, c);
    return out;
}

}  // namespace apptest
