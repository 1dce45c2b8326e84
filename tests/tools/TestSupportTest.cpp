#include <gtest/gtest.h>
#include <unistd.h>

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

// Tests skip when a peer is missing, so a peer that is there must be found: FL_PYTHON holds a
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
    if (!fltest::HaveTool("xmllint")) GTEST_SKIP() << "xmllint missing";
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
