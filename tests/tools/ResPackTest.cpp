// The packer of the engine's resource container: the built container against its sources,
// read back by an independent python3 reader, and the inputs the packer refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Resources.h"
#include "tests/support/TestSupport.h"

namespace {

// Runs the packer and an independent python3 reader as child processes and judges them by exit
// code, output and the bytes they leave. The checks go from the container the build made, through
// the copy embedded in the program, to small manifests written into temporary directories, where
// the exact layout and the refusals can be pinned down.
std::string Manifest() { return fltest::SourceDir() + "/resources/nodeengine/NodeEngine.manifest"; }
std::string Unpacker() { return fltest::SourceDir() + "/tests/tools/resunpack.py"; }

TEST(ResourcePacker, TheBuiltContainerHoldsEverySourceInManifestOrder) {
    fltest::CommandResult r =
        fltest::RunCommand({fltest::Python(), Unpacker(), NODEENGINE_CONTAINER, Manifest()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // Two schemas, 15 banner pages, 125 message templates and the display strings.
    EXPECT_EQ(r.out.rfind("ok ", 0), 0u) << r.out;
    // The count follows the three characters of "ok ", and stoi stops at the space after it. The
    // fixed entries make 142, so passing takes at least one display string on top.
    EXPECT_GT(std::stoi(r.out.substr(3)), 2 + 15 + 125);
}

TEST(ResourcePacker, TheProgramEmbedsTheBuiltContainer) {
    const void* data = nullptr;
    size_t size = 0;
    // An assertion, because the next check reads through data and size.
    ASSERT_TRUE(FindBinaryResource("NODEENGINE_RES", "#147", &data, &size));
    EXPECT_EQ(std::string(static_cast<const char*>(data), size),
              fltest::ReadFile(NODEENGINE_CONTAINER));
}

TEST(ResourcePacker, PacksFilesAndStringsInManifestOrder) {
    fltest::TempDir dir;
    // The explicit length keeps the zero byte, which would otherwise end the literal after "x".
    fltest::WriteFile(dir.file("a.bin"), std::string("x\0y", 3));
    fltest::WriteFile(dir.file("empty.txt"), "");
    // The comment and the blank line yield no entry, the CR is dropped, and only the first "="
    // splits, so k1 holds "v=1" and k2 is empty.
    fltest::WriteFile(dir.file("s.txt"), "# comment\r\n\r\nk1=v=1\r\nk2=\n");
    fltest::WriteFile(dir.file("m"), "strings s.txt\nfile Z/a.bin a.bin\nfile e empty.txt\n");
    fltest::CommandResult r = fltest::RunCommand({RESPACK_PATH, dir.file("m"), dir.file("out")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // After the nine-byte header each entry is its name, a zero byte, a four-byte big-endian
    // length and the data: k1 takes 2 + 1 + 4 + 3 = 10 bytes.
    std::string want = std::string("RESFILE\x01\x00", 9) +
                       std::string("k1\0\0\0\0\3v=1", 10) + std::string("k2\0\0\0\0\0", 7) +
                       std::string("Z/a.bin\0\0\0\0\3x\0y", 15) + std::string("e\0\0\0\0\0", 6);
    EXPECT_EQ(fltest::ToHex(fltest::ReadFile(dir.file("out"))), fltest::ToHex(want));

    r = fltest::RunCommand({fltest::Python(), Unpacker(), dir.file("out"), dir.file("m")});
    EXPECT_EQ(r.out, "ok 4 entries\n") << r.err;
}

// Every refusal names the place and leaves no container behind.
TEST(ResourcePacker, RefusesBadManifestsAndWritesNothing) {
    struct Case {
        const char* manifest;
        const char* strings;
        const char* error;
    };
    // One byte over the longest name allowed.
    const std::string longName(256, 'n');
    // A named string, since the table keeps only a pointer into it.
    const std::string longManifest = "file " + longName + " s.txt\n";
    // Names that differ only in case count as duplicates. An error inside a strings file gives
    // that file and its line, not the manifest's.
    const Case cases[] = {
        {"strings s.txt\n", "Key=1\nkey=2\n", "s.txt:2: duplicate name \"key\""},
        {"file S.TXT s.txt\nfile s.txt s.txt\n", "", "m:2: duplicate name"},
        {longManifest.c_str(), "", "a name must be 1 to 255 bytes"},
        {"strings s.txt\n", "=no key\n", "s.txt:1: a name must be 1 to 255 bytes"},
        {"strings s.txt\n", "a=1\nno separator\n", "s.txt:2: expected key=text"},
        {"file a missing.txt\n", "", "m:1: cannot read"},
        {"file a\n", "", "m:1: expected"},
        {"strings s.txt extra\n", "", "m:1: expected"},
        {"include s.txt\n", "", "m:1: expected"},
    };
    for (const Case& c : cases) {
        // A new directory for each case, so no earlier output can affect the existence checks.
        fltest::TempDir dir;
        fltest::WriteFile(dir.file("m"), c.manifest);
        fltest::WriteFile(dir.file("s.txt"), c.strings);
        fltest::CommandResult r = fltest::RunCommand({RESPACK_PATH, dir.file("m"), dir.file("out")});
        EXPECT_EQ(r.exitCode, 1) << c.manifest;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out"))) << c.manifest;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.tmp"))) << c.manifest;
    }
}

}  // namespace
