/*
 * Checks lookups of string and binary resources, through the library's own calls and the
 * Win32-style ones, and what the generator script refuses. The tables are shared by the whole
 * process: the texts from 65001 and the NODEENGINE_RES container are there before the tests run,
 * and two tests add entries that nothing here removes, so a new test must pick an id or name of
 * its own.
 */
#include "platform/CString.h"
#include "platform/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

TEST(StringTable, CompiledTextsAreFoundById) {
    struct Case {
        UINT id;
        const char* want;
    } cases[] = {
        {65001, "plain"},
        {65002, "tab \"quoted\" \\ back\tslash"},
        {65003, "joined from two\r\n"},
        {65004, "AB\xe4"},
    };
    for (const Case& c : cases) {
        CString s;
        EXPECT_TRUE(s.LoadString(c.id)) << c.id;
        EXPECT_EQ(s, c.want) << c.id;
        EXPECT_STREQ(FindStringResource(c.id), c.want);
    }
}

// A failed load empties the target, so the old text cannot pass for the result. FindStringResource
// instead reports a missing id with null.
TEST(StringTable, MissingIdGivesEmptyTextAndFalse) {
    CString s("old");
    EXPECT_FALSE(s.LoadString(65099));
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(FindStringResource(0), nullptr);
    CString out("x");
    EXPECT_FALSE(LoadString(65099, out));
    EXPECT_TRUE(out.IsEmpty());
}

TEST(StringTable, Win32FormCutsToTheBuffer) {
    // Room for five characters and the terminator: "joined from two" is cut to "joine" and the
    // result is 5, the terminator not counted. The fill with z shows that the terminator is really
    // written.
    char buf[6];
    std::memset(buf, 'z', sizeof buf);
    EXPECT_EQ(LoadString(nullptr, 65003, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "joine");
    EXPECT_EQ(LoadString(nullptr, 65099, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(LoadString(nullptr, 65001, buf, 0), 0);
}

TEST(StringTable, FormatIdUsesTheTextAsFormat) {
    // Static, so the table lives on with its registration, which lasts beyond this test.
    static const StringResource extra[] = {{65050, "Unknown parameter \"%s\" (%d)"}};
    ASSERT_TRUE(RegisterStringTable(extra, 1));
    EXPECT_FALSE(RegisterStringTable(extra, 1));   // the id is taken now
    CString s;
    EXPECT_TRUE(s.FormatId(65050, "MTU", 7));
    EXPECT_EQ(s, "Unknown parameter \"MTU\" (7)");
    EXPECT_FALSE(s.FormatId(65098, "x"));
}

TEST(BinaryResources, ContainerIsFoundByTypeAndNumberedName) {
    // The length is given because the data goes on after a NUL: nine letters and four more bytes
    // make 13.
    std::string want("container\0\1\2\xff", 13);
    const void* data = nullptr;
    size_t size = 0;
    ASSERT_TRUE(FindBinaryResource("NODEENGINE_RES", "#147", &data, &size));
    EXPECT_EQ(std::string(static_cast<const char*>(data), size), want);

    HMODULE self = GetModuleHandleA(nullptr);
    ASSERT_NE(self, nullptr);
    // Three ways to name resource 147: text, text with a leading zero, and the number carried in
    // the pointer itself. The last does not point to text, so do not print name in a failure
    // message.
    for (const char* name : {"#147", "#0147", static_cast<const char*>(MAKEINTRESOURCEA(147))}) {
        HRSRC r = FindResourceA(self, name, "nodeengine_res");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(SizeofResource(self, r), want.size());
        const void* p = LockResource(LoadResource(self, r));
        EXPECT_EQ(std::string(static_cast<const char*>(p), want.size()), want);
    }
    EXPECT_EQ(FindResourceA(self, "#148", "NODEENGINE_RES"), nullptr);
    EXPECT_EQ(FindResourceA(self, "#147", "OTHER"), nullptr);
    EXPECT_EQ(FindResourceA(self, nullptr, "NODEENGINE_RES"), nullptr);
    EXPECT_EQ(LockResource(nullptr), nullptr);
    EXPECT_EQ(GetModuleHandleA("other.dll"), nullptr);
}

TEST(BinaryResources, RegistrationRefusesASecondResourceOfTheSameName) {
    static const char bytes[] = "abc";
    EXPECT_TRUE(RegisterBinaryResource("TEST", "Name", bytes, 3));
    // Type and name are compared without regard to case, so this is the first resource again.
    EXPECT_FALSE(RegisterBinaryResource("test", "NAME", bytes, 3));
    EXPECT_FALSE(RegisterBinaryResource("NODEENGINE_RES", "#147", bytes, 3));
    EXPECT_FALSE(RegisterBinaryResource(nullptr, "x", bytes, 3));
}

// The generator behind the build: malformed files and duplicate ids stop it.
struct GeneratorCase {
    const char* a;
    const char* b;
    const char* error;   // null: accepted
};

TEST(StringTableGenerator, RefusesDuplicatesAndMalformedLines) {
    const GeneratorCase cases[] = {
        {"1 \"a\"\n", "2 \"b\"\n", nullptr},
        {"1 \"a\"\n", "# c\n\n1 \"b\"\n", "duplicate string id 1"},
        {"7 \"a\"\n7 \"b\"\n", "", "duplicate string id 7"},
        {"x \"a\"\n", "", "expected a decimal id"},
        {"0 \"a\"\n", "", "outside 1-65535"},
        {"65536 \"a\"\n", "", "outside 1-65535"},
        {"3 \"open\n", "", "unterminated text"},
        {"3 \"a\" junk\n", "", "unexpected"},
        {"3 \"\\q\"\n", "", "unknown escape"},
        {"3 \"a\\0b\"\n", "", "NUL byte"},
        {"3\n", "", "expected a decimal id"},
    };
    fltest::TempDir dir;
    std::string gen = fltest::SourceDir() + "/tools/rcgen.py";
    for (const GeneratorCase& c : cases) {
        fltest::WriteFile(dir.file("a.txt"), c.a);
        fltest::WriteFile(dir.file("b.txt"), c.b);
        fltest::CommandResult r = fltest::RunCommand(
            {fltest::Python(), gen, "strings", dir.file("out.cpp"), dir.file("a.txt"), dir.file("b.txt")});
        if (!c.error) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
        } else {
            // The message is checked along with the exit code, so a script that fails for some
            // other reason does not count as a refusal.
            EXPECT_NE(r.exitCode, 0) << c.a;
            EXPECT_NE(r.err.find(c.error), std::string::npos) << c.a << " -> " << r.err;
        }
    }
}

}  // namespace
