// The seed file and the process's generator seeded from it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "link/crypto/SeedFile.h"
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Global because the hooks below are lambdas without captures; SetUp resets it for each test.
uint32_t g_seconds = 0;
// Two hooks give a constant 0 and the third the chosen seconds, so the generator's stream can be
// repeated and computed by the model.
const RngTimeHooks kNoCounter = {[] { return 0; }, [] { return 0u; }, [] { return g_seconds; }};

// Gives constants for the machine-dependent parts of the seed record, which lets the model rebuild
// the same record.
class FixedEnvironment : public SeedEnvironment {
public:
    std::string installDir;
    uint8_t randomByte = 0xA5;
    bool randomWorks = true;

    std::string InstallDir() override { return installDir; }
    std::string UserName() override { return "operator"; }
    // 38 characters, more than the 31 kept in the record's 32-byte name field, so cutting is
    // tested along with padding.
    std::string ComputerName() override { return "a-computer-name-longer-than-thirty-one"; }
    uint32_t ThreadId() override { return 0x1111; }
    uint32_t ProcessId() override { return 0x2222; }
    uint32_t TickCount() override { return 0x01020304; }
    bool SystemRandom(uint8_t* out, size_t len) override
    {
        // The buffer is filled even when failure is reported, so a refusal can only come from the
        // return value.
        memset(out, randomByte, len);
        return randomWorks;
    }
};

class SeedFileTest : public ::testing::Test {
protected:
    fltest::TempDir dir;
    FixedEnvironment env;

    void SetUp() override
    {
        g_seconds = 1750000000u;
        // The hooks go in before Rng_Startup and the environment before a test calls Seed_Init, so
        // what those calls read through them is already fixed.
        Rng_SetTimeHooks(&kNoCounter);
        Rng_Startup();
        env.installDir = dir.path();
        Seed_SetEnvironment(&env);
    }
    void TearDown() override
    {
        // Released while the environment is still installed, because releasing writes the seed
        // file. The environment is a member of this fixture, so the pointer to it must be dropped
        // before the fixture goes away.
        Seed_Release();
        Seed_SetEnvironment(nullptr);
        Rng_SetTimeHooks(nullptr);
    }

    std::string SeedPath() const { return dir.file("OVKSeed.bin"); }

    // Each call moves the stream on, so how much a test draws decides which bytes are saved at
    // release.
    static Bytes Draw(size_t n)
    {
        Bytes out(n);
        EXPECT_EQ(Rng_GetBytes(Seed_Generator(), out.data(), out.size()), 1);
        return out;
    }

    static int Mode(const std::string& path)
    {
        // stat follows links; a test that cares whether the path itself is a link needs lstat.
        struct stat st {};
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        return int(st.st_mode & 0777);
    }

    // The generator's stream for the record Seed_Init must build from the
    // fixed environment: the record is built here and handed to the model.
    Bytes ModelStream(const std::string& seedFile, size_t n)
    {
        // This prelude packs 32 bytes of seed file, two 4-byte ids, two 32-byte names, a 4-byte
        // tick count and 32 random bytes, 140 in all, with the integers little-endian. It then
        // rewrites sys.argv, so the model script appended to it sees the record, the seconds and
        // the byte count as its own arguments.
        const std::string code = R"(
import struct, sys
seed_file = bytes.fromhex(sys.argv[1])[:32].ljust(32, b"\0")
def name(s):
    return s.encode()[:31].ljust(32, b"\0")
record = (seed_file + struct.pack("<II", 0x1111, 0x2222) + name("operator")
          + name("a-computer-name-longer-than-thirty-one") + struct.pack("<I", 0x01020304)
          + bytes([int(sys.argv[2])]) * 32)
sys.argv = [sys.argv[0], record.hex(), sys.argv[3], sys.argv[4]]
)";
        const std::string model = fltest::ReadFile(fltest::SourceDir() + "/tests/link/data/rng_model.py");
        const auto r = fltest::RunPython(code + model, {fltest::ToHex(seedFile), std::to_string(env.randomByte),
                                                        std::to_string(g_seconds), std::to_string(n)});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string raw = fltest::FromHex(r.out);  // the line end is not a digit
        return Bytes(raw.begin(), raw.end());
    }
};

TEST_F(SeedFileTest, GeneratorIsSeededFromTheFileTheRecordAndSystemRandomness)
{
    // Forty bytes are cut to the 32 used, five are padded with zeros, and an empty file counts as
    // 32 zeros.
    for (const std::string& content : {std::string(40, '\x5c'), std::string("short"), std::string()}) {
        fltest::WriteFile(SeedPath(), content);
        ASSERT_EQ(Seed_Init(), 1);
        // 64 bytes for the draw below plus the 32 that Seed_Release is expected to save.
        const Bytes expected = ModelStream(content, 96);
        EXPECT_EQ(Draw(64), Bytes(expected.begin(), expected.begin() + 64)) << content.size();

        // The next run's seed is the following 32 bytes of output, in a 0600 file.
        Seed_Release();
        EXPECT_EQ(Seed_Generator(), nullptr);
        const std::string saved = fltest::ReadFile(SeedPath());
        EXPECT_EQ(saved, std::string(expected.begin() + 64, expected.end()));
    }
}

TEST_F(SeedFileTest, FirstRunCreatesAnEmptyPrivateFileAndShutdownWritesThirtyTwoBytes)
{
    ASSERT_EQ(access(SeedPath().c_str(), F_OK), -1);
    ASSERT_EQ(Seed_Init(), 1);
    // Seed_Init creates the file but leaves it empty; the content comes only with the release.
    ASSERT_EQ(fltest::ReadFile(SeedPath()), "");
    EXPECT_EQ(Mode(SeedPath()), 0600);
    Seed_Release();
    EXPECT_EQ(fltest::ReadFile(SeedPath()).size(), 32u);
    EXPECT_EQ(Mode(SeedPath()), 0600);
}

TEST_F(SeedFileTest, WithoutAnInstallFolderTheFileIsInTheProgramsDataFolderNeverTheCurrentOne)
{
    // An empty install folder selects the fallback. The registry is reloaded after the variables
    // are set and again after they are removed, so later tests don't keep this folder's settings.
    env.installDir.clear();
    setenv("FERRYLIFT_REGISTRY_DIR", dir.file("reg").c_str(), 1);
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    fl::RegistryReload();
    ASSERT_EQ(mkdir(dir.file("cwd").c_str(), 0700), 0);
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    // The working directory is a fresh, empty folder, so a seed file found there can only come
    // from this run.
    ASSERT_EQ(chdir(dir.file("cwd").c_str()), 0);
    char path[SEED_PATH_MAX];
    const int ok = Seed_GetPath(path, sizeof path);
    ASSERT_EQ(Seed_Init(), 1);
    Seed_Release();
    // The name is relative, so this must be asked before changing back to the old directory.
    const bool inCurrent = access("OVKSeed.bin", F_OK) == 0;
    ASSERT_EQ(chdir(old), 0);
    unsetenv("FERRYLIFT_REGISTRY_DIR");
    unsetenv("XDG_DATA_HOME");
    fl::RegistryReload();

    const std::string folder = dir.file("data/Norvellen/FerryLift");
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(std::string(path), folder + "/OVKSeed.bin");
    EXPECT_EQ(Mode(folder), 0700);
    EXPECT_EQ(fltest::ReadFile(folder + "/OVKSeed.bin").size(), 32u);
    EXPECT_FALSE(inCurrent);
}

TEST_F(SeedFileTest, ALinkInTheSeedFilesPlaceIsReplacedNeverWrittenThrough)
{
    fltest::TempDir elsewhere;
    const std::string precious = elsewhere.file("precious");
    fltest::WriteFile(precious, "keep me");
    // A mode other than the seed file's 0600, so a permission change made through the link would
    // be noticed.
    chmod(precious.c_str(), 0644);
    const std::string target = elsewhere.file("never-made");
    // One link points to an existing file, which could be overwritten, and the other to a missing
    // one, which opening for creation could bring into being.
    for (const std::string& linkTo : {precious, target}) {
        unlink(SeedPath().c_str());
        ASSERT_EQ(symlink(linkTo.c_str(), SeedPath().c_str()), 0);
        char path[SEED_PATH_MAX];
        ASSERT_EQ(Seed_GetPath(path, sizeof path), 1);
        ASSERT_EQ(Seed_Init(), 1);
        Seed_Release();
        struct stat st;
        // lstat looks at the entry itself; stat would follow a surviving link and could report a
        // regular file.
        ASSERT_EQ(lstat(SeedPath().c_str(), &st), 0) << linkTo;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << linkTo;
        EXPECT_EQ(Mode(SeedPath()), 0600) << linkTo;
        EXPECT_EQ(fltest::ReadFile(SeedPath()).size(), 32u) << linkTo;
    }
    EXPECT_EQ(fltest::ReadFile(precious), "keep me");
    EXPECT_EQ(Mode(precious), 0644);
    EXPECT_NE(access(target.c_str(), F_OK), 0);
    // Nothing but the seed file is left in its folder.
    std::vector<std::string> names;
    // A temporary file left over from the replacement would appear in this list.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"OVKSeed.bin"});
}

TEST_F(SeedFileTest, SystemRandomnessMakesAFirstRunUnpredictable)
{
    ASSERT_EQ(Seed_Init(), 1);
    const Bytes first = Draw(32);
    Seed_Release();
    // The release stored 32 bytes. Emptying the file again leaves the system's random bytes as the
    // only input that differs between the two runs.
    fltest::WriteFile(SeedPath(), "");  // the same empty seed file again

    env.randomByte = 0x3C;
    ASSERT_EQ(Seed_Init(), 1);
    EXPECT_NE(Draw(32), first);
    Seed_Release();

    // Without system randomness the start is refused and no generator exists, even though the
    // other inputs are present.
    env.randomWorks = false;
    EXPECT_EQ(Seed_Init(), 0);
    EXPECT_EQ(Seed_Generator(), nullptr);
}

TEST_F(SeedFileTest, APathThatDoesNotFitIsRefusedRatherThanCut)
{
    char path[SEED_PATH_MAX];
    env.installDir = dir.path() + "/" + std::string(300, 'd');
    EXPECT_EQ(Seed_GetPath(path, sizeof path), 0);
    env.installDir = dir.path();
    // Eight bytes cannot hold even the file name, which has 11 characters.
    char small[8];
    EXPECT_EQ(Seed_GetPath(small, sizeof small), 0);
    EXPECT_EQ(Seed_GetPath(path, sizeof path), 1);
    EXPECT_EQ(std::string(path), SeedPath());
}

}  // namespace
