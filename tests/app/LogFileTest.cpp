// The day's log: its bytes on disk (banners, records, continuation lines, the cut), the
// record format, and the application texts it and the pages use.
#include "app/CLogFile.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "cfgmodel/helpers/LoadStringFormat.h"
#include "platform/Process.h"
#include "platform/Resources.h"
#include "tests/support/TestSupport.h"

namespace {

using fltest::ReadFile;
using fltest::TempDir;
using fltest::WriteFile;

// Opening the log puts this banner into the file, after the earlier bytes if it appends, and
// kCloseBanner follows on Close(). Both are spelled as the bytes on disk, so a test can compare
// the whole file with one string.
const std::string kStartBanner = "\r\n=============== APPLICATION STARTED ================\r\n\r\n";
const std::string kCloseBanner = "\r\n=============== APPLICATION CLOSED ================\r\n\r\n";

// A fixed time whose month, day, hour, minute and second have one digit each, so the expected
// stamp "[2026-03-07 09:05:02]" also proves the zero padding.
SYSTEMTIME When() {
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 3;
    t.wDay = 7;
    t.wHour = 9;
    t.wMinute = 5;
    t.wSecond = 2;
    return t;
}

// Writes one text the way the application does: the record handed on as data.
void LogText(CLogFile& log, const char* text) {
    CString record;
    // The text goes in as the argument of "%s", never as the format: "50% done, %s and %d stay"
    // would otherwise make Printf read arguments nobody passed. FormatRecord returns false for a
    // blank text, and then nothing is printed.
    if (CLogFile::FormatRecord(text, When(), &record)) log.Printf("%s", record.GetString());
}

TEST(LogFile, WritesBannersAndRecordsInTextModeBytes) {
    TempDir dir;
    const std::string path = dir.file("2026-03-07.log");
    WriteFile(path, "earlier run\r\n");
    CLogFile log;
    ASSERT_EQ(log.Open(path.c_str(), 1), 1);
    LogText(log, "Entered First Page");
    LogText(log, "  first line\nsecond line\r\nthird line\r\n");   // trimmed, later lines indented
    LogText(log, "50% done, %s and %d stay");
    LogText(log, " \r\n \n");                        // blank: no record at all
    log.Close();

    // Later lines of a record start under its text: the stamp takes 2 brackets, 19 characters of
    // date and time and 1 space, 22 in all.
    const std::string indent(22, ' ');
    // One CR LF ends every line: people read this file, and a pager shows a second CR.
    const std::string bytes = ReadFile(path);
    EXPECT_EQ(bytes, "earlier run\r\n" + kStartBanner +
                         "[2026-03-07 09:05:02] Entered First Page\r\n"
                         "[2026-03-07 09:05:02] first line\r\n" + indent + "second line\r\n" + indent + "third line\r\n"
                         "[2026-03-07 09:05:02] 50% done, %s and %d stay\r\n" + kCloseBanner);
    EXPECT_EQ(bytes.find("\r\r"), std::string::npos);
}

TEST(LogFile, CutsARecordAtTheLineBufferSoItLosesItsLineEnd) {
    TempDir dir;
    const std::string path = dir.file("long.log");
    CLogFile log;
    ASSERT_EQ(log.Open(path.c_str(), 0), 1);
    LogText(log, std::string(12000, 'x').c_str());
    // Read while the log is still open, so the record must reach the file without waiting for
    // Close().
    const std::string bytes = ReadFile(path);
    // Of the stamp, the 12000 characters and the line end, only the first kLineMax - 1 characters
    // are kept. The line end comes last and is lost, so the file ends in 'x'.
    ASSERT_EQ(bytes.size(), kStartBanner.size() + CLogFile::kLineMax - 1);
    EXPECT_EQ(bytes.substr(kStartBanner.size(), 22), "[2026-03-07 09:05:02] ");
    EXPECT_EQ(bytes.back(), 'x');
}

TEST(LogFile, WithoutAppendEmptiesTheFileFirst) {
    TempDir dir;
    const std::string path = dir.file("w.log");
    WriteFile(path, "old");
    CLogFile log;
    // With 0 as the second argument "old" is gone, where the 1 of the first test kept "earlier
    // run".
    ASSERT_EQ(log.Open(path.c_str(), 0), 1);
    log.Close();
    EXPECT_EQ(ReadFile(path), kStartBanner + kCloseBanner);
}

TEST(LogFile, AfterAnOpenFailureNothingIsEverWritten) {
    TempDir dir;
    const std::string path = dir.file("missing/x.log");
    CLogFile log;
    // The folder "missing" does not exist and Open does not make it. The record and the Close()
    // that follow must do nothing on the failed log.
    EXPECT_EQ(log.Open(path.c_str(), 1), 0);
    LogText(log, "lost");
    log.Close();
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(ReadFile(path), "");
}

TEST(LogFile, PlacesAShortRelativeNameBesideTheProgram) {
    const std::string name = "ferrylift-logfile-test.log";
    const std::string beside = std::string(fl::ProgramFolder().GetString()) + "/" + name;
    // A file left by an earlier run is removed first; otherwise it could pass for this run's if
    // Open had put the log somewhere else.
    std::remove(beside.c_str());
    {
        CLogFile log;
        ASSERT_EQ(log.Open(name.c_str(), 0), 1);
        log.Close();
    }
    EXPECT_EQ(ReadFile(beside), kStartBanner + kCloseBanner);
    // The program's folder is no TempDir, so the test removes its file itself.
    std::remove(beside.c_str());
}

// The expected texts: tests/app/data/app-strings.txt, one "id  \"C-escaped text\"" a line.
std::map<UINT, std::string> ExpectedApplicationTexts() {
    std::map<UINT, std::string> texts;
    std::istringstream lines(ReadFile(fltest::SourceDir() + "/tests/app/data/app-strings.txt"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t open = line.find('"');
        const size_t close = line.rfind('"');
        // A line with a single quote gives the same position from both searches, so close <= open
        // catches it as well as a line with none. ADD_FAILURE marks the test failed and lets the
        // reading go on.
        if (open == std::string::npos || close <= open) {
            ADD_FAILURE() << "bad line in the expected texts: " << line;
            continue;
        }
        std::string text;
        for (size_t i = open + 1; i < close; ++i) {
            char c = line[i];
            // A backslash directly before the closing quote has nothing left to escape and stays a
            // backslash.
            if (c == '\\' && i + 1 < close) {
                c = line[++i];
                c = c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
            }
            text += c;
        }
        // std::stoul reads the digits at the start of the line and stops at the space after them.
        // If an id is listed twice, the later line wins.
        texts[static_cast<UINT>(std::stoul(line))] = text;
    }
    return texts;
}

TEST(ApplicationTexts, EveryIdHoldsExactlyTheExpectedText) {
    const std::map<UINT, std::string> expected = ExpectedApplicationTexts();
    // Without this check a file that was not found would show up as a wrong result for each id the
    // wizard does have.
    ASSERT_GT(expected.size(), 80u) << "the expected texts were not found under FL_SOURCE_DIR";
    EXPECT_EQ(expected.at(71), " License File");
    // The check runs both ways: a listed id must have its exact text, and an id not listed must
    // give a null pointer, not an empty text.
    for (UINT id = 1; id <= 90; ++id) {
        const char* text = FindStringResource(id);
        auto it = expected.find(id);
        if (it == expected.end()) {
            EXPECT_EQ(text, nullptr) << "id " << id << " the wizard never had";
        } else {
            // This has to stop the test, because the next line builds a std::string from the
            // pointer, which must not be null.
            ASSERT_NE(text, nullptr) << "id " << id << " is missing";
            EXPECT_EQ(std::string(text), it->second) << "id " << id;
        }
    }
}

TEST(LoadStringFormat, FormatsTheTextOfAnIdAndGivesNothingForAMissingId) {
    EXPECT_STREQ(LoadStringFormat(88, "Norvellen"),
                 "FerryLift failed to collect initial entropy for tolvex connections to Norvellen Wardhollows.\r\n"
                 "FerryLift will terminate.");
    EXPECT_STREQ(LoadStringFormat(10, 3, "web"),
                 "HTTP Authentication (User Authentication rule 3: 'web') will collide with WebUI port 80\r\n"
                 "Please select another port for HTTP");
    // A missing id is empty, not its number, and its arguments are never read.
    EXPECT_STREQ(LoadStringFormat(62, static_cast<const char*>(nullptr)), "");
    // The expansion stops at 3999 characters.
    const std::string big(5000, 'y');
    EXPECT_EQ(LoadStringFormat(86, big.c_str()).GetLength(), 3999);
}

}  // namespace
