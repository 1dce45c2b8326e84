#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

// The helpers every other suite leans on: an outside peer gets our bytes
// unchanged and its answer comes back whole.
TEST(TestSupport, PythonPeerRoundTripsBinaryStdin) {
    std::string bytes;
    for (int i = 0; i < 70000; ++i) bytes.push_back(char(i * 7));
    auto r = fltest::RunPython("import sys,hashlib; print(hashlib.sha1(sys.stdin.buffer.read()).hexdigest())",
                               {}, bytes);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto r2 = fltest::RunCommand({"sha1sum"}, bytes);
    ASSERT_EQ(r2.exitCode, 0);
    EXPECT_EQ(r.out.substr(0, 40), r2.out.substr(0, 40));
}

TEST(TestSupport, HexRoundTripAndTempDirCleanup) {
    std::string path;
    {
        fltest::TempDir d;
        path = d.path();
        fltest::WriteFile(d.file("x"), fltest::FromHex("00ff10"));
        EXPECT_EQ(fltest::ToHex(fltest::ReadFile(d.file("x"))), "00ff10");
    }
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

// RequirePeerTool asks it whether a peer is there, so one that is must be found: FL_PYTHON holds a
// path, which is not looked up on PATH.
TEST(TestSupport, HaveToolFindsToolsByNameAndByPath) {
    const struct {
        std::string tool;
        bool found;
    } cases[] = {
        {"sh", true},
        {"/bin/sh", true},
        {fltest::Python(), true},
        {"no-such-tool-here", false},
        {"/no/such/dir/python3", false},
    };
    for (const auto& c : cases) EXPECT_EQ(fltest::HaveTool(c.tool), c.found) << c.tool;
}

// The XML check of the converter's texts: xmllint's complaint and python3's strict decoding,
// each on the text it belongs to, for texts checked one by one (one python3 serves them all)
// and together.
TEST(TestSupport, XmlProblemsNameTheTextThatIsWrong) {
    if (!fltest::RequirePeerTool("xmllint")) return;
    const std::string sound = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<a x=\"&num;\">\xc3\xa9</a>\n";
    const std::string latin1 = "<a>caf\xe9</a>";
    const std::string unclosed = "<a><b></a>";
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(fltest::XmlProblems(sound), "");
        EXPECT_NE(fltest::XmlProblems(latin1).find("not strict UTF-8: "), std::string::npos);
        EXPECT_NE(fltest::XmlProblems(unclosed).find("xmllint: "), std::string::npos);
    }
    const std::vector<std::string> problems = fltest::XmlProblems({latin1, sound, unclosed, sound});
    ASSERT_EQ(problems.size(), 4u);
    EXPECT_NE(problems[0].find("can't decode byte 0xe9"), std::string::npos) << problems[0];
    EXPECT_EQ(problems[1], "");
    EXPECT_NE(problems[2].find("xmllint: "), std::string::npos);
    EXPECT_EQ(problems[2].find("UTF-8"), std::string::npos) << problems[2];
    EXPECT_EQ(problems[3], "");
}

namespace {

// Sets an environment variable (or removes it) for one scope, and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// What one call reports to the test: its answer and the results it recorded.
struct Reported {
    bool answer = false;
    std::vector<testing::TestPartResult> results;
};

template <typename Call>
Reported Report(Call call) {
    testing::TestPartResultArray recorded;
    Reported reported;
    {
        testing::ScopedFakeTestPartResultReporter fake(testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                      &recorded);
        reported.answer = call();
    }
    for (int i = 0; i < recorded.size(); ++i) reported.results.push_back(recorded.GetTestPartResult(i));
    return reported;
}

}  // namespace

// scripts/bootstrap installs every peer tool, so a missing one fails the test that needs it,
// naming the tool; FL_ALLOW_MISSING_TOOLS=1 turns that into a skip with the same name. A tool
// that is there lets the test go on without a word.
TEST(TestSupport, AMissingPeerToolFailsUnlessTheRunAllowsIt) {
    {
        ScopedEnv strict("FL_ALLOW_MISSING_TOOLS", nullptr);
        const Reported present = Report([] { return fltest::RequirePeerTool("sh"); });
        EXPECT_TRUE(present.answer);
        EXPECT_TRUE(present.results.empty());
    }
    for (const char* allow : {static_cast<const char*>(nullptr), "", "0", "1"}) {
        SCOPED_TRACE(allow ? allow : "(unset)");
        ScopedEnv env("FL_ALLOW_MISSING_TOOLS", allow);
        const Reported missing = Report([] { return fltest::RequirePeerTool("no-such-peer-tool"); });
        EXPECT_FALSE(missing.answer);
        ASSERT_EQ(missing.results.size(), 1u);
        const testing::TestPartResult& result = missing.results.front();
        EXPECT_NE(std::string(result.message()).find("no-such-peer-tool is not installed"), std::string::npos)
            << result.message();
        if (allow && std::string(allow) == "1") {
            EXPECT_TRUE(result.skipped());
        } else {
            EXPECT_TRUE(result.fatally_failed());
            // The failure points at the caller's line, not at the helper's.
            EXPECT_NE(std::string(result.file_name()).find("TestSupportTest.cpp"), std::string::npos)
                << result.file_name();
        }
    }
    // python3 is the build's FL_PYTHON, which may be a path off PATH.
    ScopedEnv python("FL_PYTHON", "/no/such/dir/python3");
    ScopedEnv strict("FL_ALLOW_MISSING_TOOLS", nullptr);
    EXPECT_FALSE(Report([] { return fltest::RequirePeerTool("python3"); }).answer);
}

// A program run by hand, without the variables ctest sets, names the one it misses.
TEST(TestSupport, AMissingVariableIsNamedWithWhatToSetItTo) {
    ScopedEnv source("FL_SOURCE_DIR", nullptr);
    ScopedEnv binary("FL_BINARY_DIR", "");
    for (const auto& [call, expected] :
         {std::pair<std::string (*)(), std::string>{fltest::SourceDir,
                                                     "FL_SOURCE_DIR is not set: run through ctest or set it to the source tree"},
          {fltest::BinaryDir, "FL_BINARY_DIR is not set: run through ctest or set it to the build tree"}}) {
        try {
            call();
            ADD_FAILURE() << "no error for: " << expected;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), expected);
        }
    }
}

// A golden compares byte for byte (a CR LF against an LF is a difference) and names the first
// line that differs; FL_UPDATE_GOLDENS=1 writes it and says how many lines changed, and says
// nothing for a golden that stays as it was.
TEST(TestSupport, GoldensCompareBytesAndAnUpdateSaysWhatChanged) {
    fltest::TempDir tree;
    ScopedEnv source("FL_SOURCE_DIR", tree.path().c_str());
    fltest::WriteFile(tree.file("g.txt"), "one\r\ntwo\r\nthree\r\n");
    {
        ScopedEnv compare("FL_UPDATE_GOLDENS", nullptr);
        EXPECT_TRUE(fltest::Golden("g.txt", "one\r\ntwo\r\nthree\r\n"));
        const testing::AssertionResult differs = fltest::Golden("g.txt", "one\r\ntwo\nthree\r\n");
        EXPECT_FALSE(differs);
        EXPECT_NE(std::string(differs.message()).find("g.txt differs at line 2\n"), std::string::npos) << differs.message();
        EXPECT_NE(std::string(differs.message()).find("FL_UPDATE_GOLDENS=1"), std::string::npos) << differs.message();
        EXPECT_FALSE(fltest::Golden("none.txt", ""));
    }
    ScopedEnv update("FL_UPDATE_GOLDENS", "1");
    const struct {
        const char* file;
        std::string written;
        std::string printed;
    } cases[] = {
        {"g.txt", "one\r\ntwo\r\nthree\r\n", ""},
        {"g.txt", "zero\r\none\r\n2\r\nthree\r\nfour\r\n", "golden updated: g.txt (+3 -1 lines)\n"},
        {"g.txt", "zero\r\none\r\n2\r\nthree\r\nfour\r\n", ""},
        {"new.txt", "a\nb\n", "golden updated: new.txt (+2 -0 lines)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        testing::internal::CaptureStdout();
        const bool same = fltest::Golden(c.file, c.written);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_TRUE(same);
        EXPECT_EQ(fltest::ReadFile(tree.file(c.file)), c.written);
    }
}
