// Backup and upgrade packages: the writer read back by an independent python3
// reader, verification of packages built by python3 and signed by OpenSSL, and
// extraction that leaves nothing behind when a check fails.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "link/LinkLog.h"
#include "link/crypto/Sha1.h"
#include "link/packages/CPackage.h"
#include "link/packages/PublisherKey.h"
#include "platform/Registry.h"
#include "tests/link/TestSigner.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// The sink is a plain function with no context argument, so the captured lines have to land in a
// global. SetUp empties it before each test.
std::vector<std::string> g_log;
void CaptureLog(const char* line) { g_log.push_back(line); }

// Key provider for the tests: hands out the public half of the key that Build signs with, as hex
// text, so packages signed there can verify. NoKey is its counterpart that reports no key at all.
BOOL TestKey(CString& modulus, CString& exponent)
{
    modulus = fltest::TestSigner::Get().ModulusHex().c_str();
    exponent = fltest::TestSigner::Get().ExponentHex().c_str();
    return TRUE;
}

BOOL NoKey(CString&, CString&) { return FALSE; }

// Hex digest in the form the python reader prints after each entry's name and size.
std::string Sha1Hex(const std::string& data)
{
    uint8_t d[SHA1_DIGEST_LEN];
    Sha1_Digest(data.data(), data.size(), d);
    return fltest::ToHex(d, sizeof d);
}

// Names are sorted because directory_iterator promises no order. Whatever lies in the folder is
// listed, not just expected names, so a comparison with the exact list also catches leftovers of a
// failed extraction.
std::vector<std::string> Listing(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Fixture for the package tests. Build makes a package from a text spec with the python tool and
// patches in a signature, Read lets the same tool describe a package that CPackage wrote, and
// VerifyError and ExtractError run CPackage on a file and boil the outcome down to one string.
// Files are created in dir_.
class PackageTest : public ::testing::Test {
protected:
    // The log sink and the key provider are set through free functions and outlive a test object,
    // so TearDown puts both back to nullptr. Without that, later tests would still log into g_log
    // and use the test key.
    void SetUp() override
    {
        g_log.clear();
        LinkLog_SetSink(CaptureLog);
        PublisherKey_SetProvider(TestKey);
    }
    void TearDown() override
    {
        LinkLog_SetSink(nullptr);
        PublisherKey_SetProvider(nullptr);
    }

    std::string Tool() const { return fltest::SourceDir() + "/tests/link/fpkg.py"; }

    // Builds a package with the python writer; `sign` fills the first signature
    // entry with OpenSSL's raw signature of the block `toSign` makes of the
    // digest (default: the digest right-aligned in zero bytes).
    using BlockFn = std::function<std::string(const std::string& digest)>;
    // Writes the spec to a file, runs the tool on it and takes the digest and the signature's file
    // offset from the tool's output. The signature goes in afterwards, since it can be made only
    // once the digest is known. Each call numbers its output file, so a test can hold several
    // packages, while the spec file is overwritten.
    std::string Build(const std::string& spec, bool sign = true, const BlockFn& toSign = nullptr)
    {
        std::string specPath = dir_.file("spec.txt");
        std::string out = dir_.file("p" + std::to_string(++count_) + ".upg");
        fltest::WriteFile(specPath, spec);
        fltest::CommandResult r = fltest::RunCommand({fltest::Python(), Tool(), "build", specPath, out});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The 40 hex digits of a SHA-1 digest start at character 7 of the output; the offset
        // follows the ten characters of "sigoffset ".
        std::string digest = r.out.substr(7, 40);
        long offset = std::stol(r.out.substr(r.out.find("sigoffset ") + 10));
        // A negative offset skips the signing, so specs without a signature entry can go through
        // Build with the default arguments.
        if (sign && offset >= 0) {
            const fltest::TestSigner& signer = fltest::TestSigner::Get();
            std::string raw = fltest::FromHex(digest);
            std::string sig = toSign ? signer.SignRaw(toSign(raw)) : signer.SignDigest(raw);
            // Opening with both in and out keeps the existing content; with out alone the stream
            // would truncate the package before the signature is written.
            std::fstream f(out, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(offset);
            f.write(sig.data(), static_cast<std::streamsize>(sig.size()));
        }
        return out;
    }

    std::string Read(const std::string& path)
    {
        fltest::CommandResult r = fltest::RunCommand({fltest::Python(), Tool(), "read", path});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }

    // Create with FALSE opens a package for reading and succeeds even for a path that does not
    // exist, so problems with the file itself show up in Verify's error text. Success is returned
    // as "(verified)", which lets a test compare one string for either outcome.
    std::string VerifyError(const std::string& path)
    {
        CPackage pkg;
        EXPECT_TRUE(pkg.Create(path.c_str(), FALSE, 0));
        CString models;
        int platform, kind;
        DWORD extra;
        BOOL ok = pkg.Verify(models, platform, kind, extra);
        if (!ok) {
            EXPECT_EQ(models, "");  // a failure empties the models text
        }
        return ok ? std::string("(verified)") : pkg.GetErrorText().Str();
    }

    // Same idea as VerifyError, for extraction. The trust argument picks what the package must
    // prove: Signed asks for a valid signature, Backup for a closing checksum.
    std::string ExtractError(const std::string& path, const std::string& folder, PackageTrust trust)
    {
        CPackage pkg;
        EXPECT_TRUE(pkg.Create(path.c_str(), FALSE, 0));
        return pkg.Extract(folder.c_str(), trust) ? std::string("(extracted)") : pkg.GetErrorText().Str();
    }

    // Makes an input file for AddFile. The "src-" prefix keeps it apart from packages and folders
    // that a test creates in the same directory.
    std::string Source(const std::string& name, const std::string& data)
    {
        std::string path = dir_.file("src-" + name);
        fltest::WriteFile(path, data);
        return path;
    }

    fltest::TempDir dir_;
    int count_ = 0;
};

// Exactly 512 bytes, because a boot entry of 511 bytes is already refused.
const std::string kBoot(512, '\x5a');
// A complete upgrade package. The two records of type 1 hold the letters A and B and come back
// from Verify as "A, B"; record 2 gives the kind 3, record 3 the platform 2, record 4 the extra
// value 7 and record 6 the version text. Record 99 has no counterpart in the results and must not
// disturb verification. The boot entry has type 1, unlike the two ordinary files of type 0.
const std::string kSigned =
    "record 1 41\nrecord 1 42\nrecord 2 00000003\nrecord 3 00000002\nrecord 4 00000007\n"
    "record 6 " + fltest::ToHex("9.15.00-build-1234") + "\n"
    "record 99 0102\n"
    "entry 0 core.bin " + fltest::ToHex(std::string(10000, 'c')) + "\n"
    "entry 1 boot " + fltest::ToHex(kBoot) + "\n"
    "entry 0 cfg.txt " + fltest::ToHex("hello") + "\n"
    "checksum\nsignature signature 256\nchecksum\n";

// ---- writing ----------------------------------------------------------------

TEST_F(PackageTest, EmptyBackupIsSixtyEightKnownBytes)
{
    std::string path = dir_.file("gw.pkg");
    CPackage pkg;
    ASSERT_TRUE(pkg.Create(path.c_str(), TRUE, 2)) << pkg.GetErrorText();
    ASSERT_TRUE(pkg.AddChecksum()) << pkg.GetErrorText();
    // The size is 36 bytes of header, 28 of checksum entry head and 4 of checksum value. The
    // header is 12 fixed bytes plus two records of 12: type, length 4 and a four-byte value. The
    // comparison stops at byte 64, and the value itself is left to the independent reader below.
    std::string bytes = fltest::ReadFile(path);
    ASSERT_EQ(bytes.size(), 68u);
    EXPECT_EQ(fltest::ToHex(bytes.substr(0, 64)),
              "46504b470100000000000024"                   // FPKG, version 1, header length 36
              "000000030000000400000002"                   // platform 2
              "000000020000000400000002"                   // full backup
              "0000001c0102000000000004636865636b73756d"  // checksum head
              "0000000000000000");
    EXPECT_NE(Read(path).find("checksum ok"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Only the owner may read or write a backup.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PackageTest, WrittenBackupReadsBackWithAnIndependentReader)
{
    // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, so a byte
    // that is altered or treated as text changes the digest.
    std::string big(9000, '\0');
    for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>(i * 7);
    std::string path = dir_.file("gw.pkg");
    CPackage pkg;
    ASSERT_TRUE(pkg.Create(path.c_str(), TRUE, 1));
    ASSERT_TRUE(pkg.AddFile(Source("a", big).c_str(), "CORE.BIN", 0)) << pkg.GetErrorText();
    ASSERT_TRUE(pkg.AddFile(Source("b", "x").c_str(), "config.cfg", 0)) << pkg.GetErrorText();
    ASSERT_TRUE(pkg.AddChecksum());
    // The platform passed to Create, here 1, comes back as record 3, and it stands ahead of record
    // 2. Entries keep the order in which they were added, and nothing follows the checksum.
    EXPECT_EQ(Read(path),
              "magic FPKG version 1 headerlen 36\n"
              "record 3 00000001\n"
              "record 2 00000002\n"
              "entry 0 CORE.BIN 9000 " + Sha1Hex(big) + "\n"
              "entry 0 config.cfg 1 " + Sha1Hex("x") + "\n"
              "checksum ok\n"
              "end 0\n");
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), "Checksum succesfully added to package"), g_log.end());

    // And it unpacks again as a backup.
    std::string out = dir_.file("out");
    EXPECT_EQ(ExtractError(path, out, PackageTrust::Backup), "(extracted)");
    EXPECT_EQ(Listing(out), (std::vector<std::string>{"CORE.BIN", "config.cfg"}));
    EXPECT_EQ(fltest::ReadFile(out + "/CORE.BIN"), big);
}

TEST_F(PackageTest, WriterRefusesBadNamesEmptyFilesAndASecondCreate)
{
    std::string path = dir_.file("gw.pkg");
    CPackage pkg;
    ASSERT_TRUE(pkg.Create(path.c_str(), TRUE, 0));
    std::string src = Source("f", "data");
    // The order of the cases matters: the last name collides with the first, which must have been
    // added by then, and shows that names are compared without regard to case. The others mark the
    // edges: ten letters, a dot and one more pass while eleven do not, nine letters without a dot
    // are too long, and so is a four-letter extension. A control character is shown as "?" in the
    // message.
    struct {
        const char* name;
        bool ok;
        const char* error;
    } cases[] = {
        {"abcdefghij.x", true, ""},
        {"abcdefghi", false, "Error: abcdefghi is not a correct 8.3 filename\r\n"},
        {"abc.defg", false, "Error: abc.defg is not a correct 8.3 filename"},
        {"abcdefghijk.x", false, "Error: abcdefghijk.x is not a correct 8.3 filename"},
        {"a/b.txt", false, "Error: a/b.txt is not a correct 8.3 filename"},
        {"..", false, "Error: .. is not a correct 8.3 filename"},
        {"", false, "Error:  is not a correct 8.3 filename\r\n"},
        {"a\tb.txt", false, "Error: a?b.txt is not a correct 8.3 filename"},
        {"ABCDEFGHIJ.X", false, "Error: ABCDEFGHIJ.X is already in the package\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pkg.AddFile(src.c_str(), c.name, 0), c.ok ? TRUE : FALSE) << c.name;
        if (!c.ok) {
            EXPECT_EQ(pkg.GetErrorText().Str(), c.error) << c.name;
        }
    }
    // The message gives the name meant for the package, not the path of the source file, unlike
    // the failures to open below.
    EXPECT_FALSE(pkg.AddFile(Source("empty", "").c_str(), "empty.txt", 0));
    EXPECT_EQ(pkg.GetErrorText().Str(), "Error: Failed to get length of input file empty.txt\r\n");
    EXPECT_FALSE(pkg.AddFile(dir_.file("missing").c_str(), "m.txt", 0));
    EXPECT_EQ(pkg.GetErrorText().Str(), "Error: Failed to open '" + dir_.file("missing") + "': No such file or directory");
    // A link is never followed to the file it names, nor is anything but a regular file read.
    std::string secret = Source("secret", "not for the package");
    ASSERT_EQ(symlink(secret.c_str(), dir_.file("linked").c_str()), 0);
    EXPECT_FALSE(pkg.AddFile(dir_.file("linked").c_str(), "l.txt", 0));
    EXPECT_EQ(pkg.GetErrorText().Str(),
              "Error: Failed to open '" + dir_.file("linked") + "': the path contains a symbolic link");
    // Opening a pipe for reading normally blocks until a writer appears, so code that opened it
    // that way would hang this test instead of failing it.
    ASSERT_EQ(mkfifo(dir_.file("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(pkg.AddFile(dir_.file("fifo").c_str(), "f.txt", 0));   // and never waits on it
    EXPECT_EQ(pkg.GetErrorText().Str(),
              "Error: Failed to open '" + dir_.file("fifo") + "': the name is not a regular file");
    // The object still holds its open package, so a second Create is refused rather than replacing
    // it.
    EXPECT_FALSE(pkg.Create(path.c_str(), TRUE, 0));
    EXPECT_EQ(pkg.GetErrorText().Str(), "Error: This Packet is already initialized");
    // The same link as the target of a new package: creating must not write through it, which the
    // check of the secret file's content confirms.
    CPackage overLink;
    EXPECT_FALSE(overLink.Create(dir_.file("linked").c_str(), TRUE, 0));
    EXPECT_EQ(overLink.GetErrorText().Str(),
              "Error: Failed to open '" + dir_.file("linked") + "': the path contains a symbolic link");
    EXPECT_EQ(fltest::ReadFile(secret), "not for the package");

    // An object without a package refuses to add anything, and a Create that fails because the
    // folder is missing must leave it ready for another try.
    CPackage unopened;
    EXPECT_FALSE(unopened.AddFile(src.c_str(), "a.txt", 0));
    EXPECT_EQ(unopened.GetErrorText().Str(), "Error: Could not initialize package");
    EXPECT_FALSE(unopened.AddChecksum());
    EXPECT_FALSE(unopened.Create(dir_.file("no/such/dir.pkg").c_str(), TRUE, 0));
    EXPECT_EQ(unopened.GetErrorText().Str(),
              "Error: Failed to open '" + dir_.file("no/such/dir.pkg") + "': No such file or directory");
    EXPECT_TRUE(unopened.Create(path.c_str(), FALSE, 0));  // a failed create leaves the object empty

    // Reset with TRUE removes the unfinished package from disk as well.
    ASSERT_TRUE(pkg.Reset(TRUE));
    EXPECT_FALSE(fs::exists(path));
}

// ---- verification -------------------------------------------------------------

TEST_F(PackageTest, SignedUpgradePackageVerifiesAndReportsItsRecords)
{
    std::string path = Build(kSigned);
    CPackage pkg;
    ASSERT_TRUE(pkg.Create(path.c_str(), FALSE, 0));
    CString models;
    int platform = 0, kind = 0;
    DWORD extra = 0;
    ASSERT_TRUE(pkg.Verify(models, platform, kind, extra)) << pkg.GetErrorText();
    EXPECT_EQ(models, "A, B");
    EXPECT_EQ(platform, 2);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(extra, 7u);
    // The record holds 18 characters, "9.15.00-build-1234", but GetVersion gives back the first
    // 15.
    EXPECT_EQ(pkg.GetVersion(), "9.15.00-build-1");
    EXPECT_EQ(pkg.GetErrorText().Str(), "");
    // Log lines pad the name to twelve characters, so "core.bin" is followed by four spaces before
    // the colon. The platform value 2 appears as X86.
    for (const char* line : {"PKG type: Upgrade", "Plattform: X86", "File: core.bin    : Verified Ok.",
                             ":     Checksum    : Verified Ok.", ":     Signature   : Verified Ok.",
                             "Supported Models: A, B"})
        EXPECT_NE(std::find(g_log.begin(), g_log.end(), line), g_log.end()) << line;
}

TEST_F(PackageTest, VerificationAcceptsTheFormatsOptionalParts)
{
    // No checksum at all, a longer entry head, a short tail, no platform record.
    std::string path = Build("record 2 00000003\n"
                             "entry 0 a.txt 616263 headlen=40\n"
                             "signature SIGNATURE 256\n"
                             "tail 0102030405\n");
    // The signature entry's name is in capitals here and is accepted like the lower-case one in
    // kSigned.
    CPackage pkg;
    ASSERT_TRUE(pkg.Create(path.c_str(), FALSE, 0));
    CString models;
    // The starting values differ from the expected ones, so the checks prove that Verify itself
    // sets -1 for a missing platform record and 0 for a missing extra record.
    int platform = 0, kind = 0;
    DWORD extra = 1;
    EXPECT_TRUE(pkg.Verify(models, platform, kind, extra)) << pkg.GetErrorText();
    EXPECT_EQ(platform, -1);
    EXPECT_EQ(extra, 0u);
}

TEST_F(PackageTest, VerificationRefusesEachFaultWithItsMessage)
{
    const std::string file = "entry 0 a.txt 616263\n";
    const std::string sig = "signature signature 256\n";
    // Both blocks are 256 bytes long, the size of the signature. This one has the right shape, 236
    // zeros and 20 bytes, but the wrong digest. The next one has the right digest and a wrong
    // first byte, so a check of just the last 20 bytes would let it pass.
    const BlockFn otherData = [](const std::string&) { return std::string(236, '\0') + std::string(20, 'x'); };
    // The digest right-aligned but with a stray bit above it.
    const BlockFn strayBit = [](const std::string& d) { return '\x01' + std::string(235, '\0') + d; };
    // Each spec has one fault, and cases without a toSign get a correct signature if they have a
    // signature entry. For "record beyond the header", the fixed part takes 12 bytes and the
    // record's type and length 8 more, which fills the claimed 20, so the one-byte value lies
    // outside. The name of thirteen letters is reported cut to twelve, and the bytes 61 0a 62
    // appear as "a?b".
    struct Case {
        const char* what;
        std::string spec;
        const char* error;
        BlockFn toSign = nullptr;
    } cases[] = {
        {"no signature", file + "checksum\n", "Signature: Invalid!\r\n"},
        {"file after the signature", file + sig + "entry 0 b.txt 00\n", "Signature: Invalid!\r\n"},
        {"two signatures", file + sig + sig, "Signature: Invalid!\r\n"},
        {"short signature", file + "signature signature 255\n", "Signature: Invalid!\r\n"},
        {"signature of other data", file + sig, "Signature: Invalid!\r\n", otherData},
        {"digest not preceded by zeros", file + sig, "Signature: Invalid!\r\n", strayBit},
        {"bad magic", "magic FPKH\n" + file + sig, "Error: Invalid package file!\r\n"},
        {"other version", "version 2\n" + file + sig, "Unsupported PKG file version"},
        {"header length below 12", "headerlen 5\n" + file + sig, "Error: Invalid package file!\r\n"},
        {"record beyond the header", "record 1 41\nheaderlen 20\n" + file, "Error: Failed to read pkg file extension data"},
        {"wrong checksum", file + "checksum bad\n" + sig, "Checksum: Invalid!\r\n"},
        {"short boot sector", "entry 1 boot " + fltest::ToHex(std::string(511, 'b')) + "\n" + sig,
         "Error: Bootsector file larger then 512 bytes!\r\n"},
        {"long name", "entry 0 abcdefghijklm 00\n" + sig, "abcdefghijkl: Invalid file name!\r\n"},
        {"climbing name", "entry 0 ../x 00\n" + sig, "../x        : Invalid file name!\r\n"},
        {"control character", "entry 0 hex:610a62 00\n" + sig, "a?b         : Invalid file name!\r\n"},
        {"names equal but for case", file + "entry 0 A.TXT 00\n" + sig,
         "Error: Duplicate file name 'A.TXT' in package archive!\r\n"},
        {"unknown entry type", "entry 7 x 00\n" + sig, "Error: Unknown file type 7\r\n"},
        {"data beyond the end", "entry 0 x.bin 00 datalen=1000\n", "x.bin       : Truncated!\r\n"},
        {"signature name", file + "signature sig 256\n", "Error: Signature header missmatch!\r\n"},
        {"signature too large", file + "signature signature 1025\n", "Error: Signature file to large!\r\n"},
        {"head too long", "entry 0 a.txt 00 headlen=9000\n" + sig, "Error: Invalid file length!\r\n"},
    };
    for (const Case& c : cases) {
        const std::string path = Build(c.spec, true, c.toSign);
        // Cleared after Build and before verifying, so the check on "Verified Ok." below sees the
        // lines of this case alone.
        g_log.clear();
        EXPECT_EQ(VerifyError(path), c.error) << c.what;
        // A package that fails calls nothing verified: not the file whose checksum then fails.
        for (const std::string& line : g_log)
            EXPECT_EQ(line.find("Verified Ok."), std::string::npos) << c.what << ": " << line;
    }
}

TEST_F(PackageTest, SignatureValueNotBelowTheModulusIsRefused)
{
    std::string path = Build("entry 0 a.txt 616263\nsignature signature 256\n", false);
    std::string bytes = fltest::ReadFile(path);
    // Nothing follows the signature entry, so its data are the last 256 bytes of the file. Filled
    // with ff they form the largest number of that length, which cannot be below a modulus of 256
    // bytes.
    std::fill(bytes.end() - 256, bytes.end(), '\xff');
    fltest::WriteFile(path, bytes);
    EXPECT_EQ(VerifyError(path), "Signature: Invalid!\r\n");
}

TEST_F(PackageTest, VerificationWithoutThePublisherKeyNamesTheSettings)
{
    // The package is the one that verifies elsewhere, so the failure comes from the key alone. The
    // user can mend that, hence the message must name both settings.
    PublisherKey_SetProvider(NoKey);
    std::string error = VerifyError(Build(kSigned));
    EXPECT_NE(error.find("PublisherKeyModulus"), std::string::npos) << error;
    EXPECT_NE(error.find("PublisherKeyExponent"), std::string::npos) << error;
    // Here the provider reports success but its modulus is not hex, which must give a different
    // message from a key that is not there.
    PublisherKey_SetProvider([](CString& m, CString& e) -> BOOL {
        m = "not hex";
        e = "10001";
        return TRUE;
    });
    EXPECT_NE(VerifyError(Build(kSigned)).find("do not hold"), std::string::npos);
}

TEST_F(PackageTest, PublisherKeyComesFromTheRegistrySettings)
{
    // Without a provider the key is taken from the registry settings, so this test undoes what
    // SetUp installed.
    PublisherKey_SetProvider(nullptr);
    std::string regDir = dir_.file("registry");
    fs::create_directory(regDir);
    // Points the registry at a folder of the test, so the user's real settings are neither read
    // nor changed.
    setenv("FERRYLIFT_REGISTRY_DIR", regDir.c_str(), 1);
    std::string path = Build(kSigned);
    // Rewrites the registry file with the given values and reloads it before verifying, so that
    // each call works with its own values and not those read earlier. The package stays the same
    // throughout.
    auto verifyWith = [&](const std::string& values) {
        fltest::WriteFile(regDir + "/HKCU.reg",
                          "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Norvellen\\FerryLift]\r\n" + values);
        fl::RegistryReload();
        return VerifyError(path);
    };
    const fltest::TestSigner& signer = fltest::TestSigner::Get();
    EXPECT_EQ(verifyWith("\"PublisherKeyModulus\"=\"" + signer.ModulusHex() + "\"\r\n\"PublisherKeyExponent\"=\"10001\"\r\n"),
              "(verified)");
    // With the exponent alone in the settings, the message must name the missing modulus.
    EXPECT_NE(verifyWith("\"PublisherKeyExponent\"=\"10001\"\r\n").find("PublisherKeyModulus"), std::string::npos);
    // The variable goes first and the reload second; the other way round, the reload would read
    // the test folder again and leave its values for later tests.
    unsetenv("FERRYLIFT_REGISTRY_DIR");
    fl::RegistryReload();
}

TEST_F(PackageTest, VerifyNeedsACompletePackage)
{
    CPackage pkg;
    CString models;
    int platform, kind;
    DWORD extra;
    // No package was ever opened, yet the outputs are still set: platform was uninitialised before
    // the call and must be -1 after it.
    EXPECT_FALSE(pkg.Verify(models, platform, kind, extra));
    EXPECT_EQ(pkg.GetErrorText().Str(), "Error: Could not verify checksum for this package");
    EXPECT_EQ(platform, -1);
    // Opening for reading does not touch the missing file yet; the failure is reported by Verify.
    ASSERT_TRUE(pkg.Create(dir_.file("none.upg").c_str(), FALSE, 0));
    EXPECT_FALSE(pkg.Verify(models, platform, kind, extra));
    EXPECT_EQ(pkg.GetErrorText().Str(), "  Error: Failed to open '" + dir_.file("none.upg") + "': No such file or directory\r\n");
}

// A pipe or a device named as the package: verifying and extracting refuse it at once,
// naming the path, and never wait on it or read it without end.
TEST_F(PackageTest, APipeOrADeviceAsThePackageIsRefusedAtOnce)
{
    fltest::FifoGuard fifo(dir_.file("pipe.upg"));
    // Reading /dev/zero never reaches an end. The link is followed here and the message is about
    // what it leads to, whereas AddFile refuses a link for being one.
    ASSERT_EQ(symlink("/dev/zero", dir_.file("zero.upg").c_str()), 0);
    for (const std::string& path : {fifo.path(), dir_.file("zero.upg")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(VerifyError(path), "  Error: Failed to open '" + path + "': the name is not a regular file\r\n");
        // The kind of file is checked before trust matters, so both levels must give the same
        // message.
        for (PackageTrust trust : {PackageTrust::Signed, PackageTrust::Backup})
            EXPECT_EQ(ExtractError(path, dir_.file("out"), trust),
                      "Error: Failed to open package " + path + ": the name is not a regular file");
    }
    EXPECT_FALSE(fifo.Fired()) << "the package was waited on";
    // A folder or no file at all: the reason again, not only the path.
    EXPECT_EQ(ExtractError(dir_.path(), dir_.file("out"), PackageTrust::Backup),
              "Error: Failed to open package " + dir_.path() + ": the name is not a regular file");
    EXPECT_EQ(ExtractError(dir_.file("none.pkg"), dir_.file("out"), PackageTrust::Backup),
              "Error: Failed to open package " + dir_.file("none.pkg") + ": No such file or directory");
}

// A backup package cut anywhere after its header (a copy or a download that broke off) is
// named incomplete or damaged with its path, never as a read of some byte count.
TEST_F(PackageTest, ACutPackageIsNamedIncompleteWhereverItEnds)
{
    std::string big(9000, 'b');
    const std::string path = dir_.file("gw.pkg");
    CPackage writer;
    ASSERT_TRUE(writer.Create(path.c_str(), TRUE, 1));
    ASSERT_TRUE(writer.AddFile(Source("a", big).c_str(), "CORE.BIN", 0)) << writer.GetErrorText();
    ASSERT_TRUE(writer.AddFile(Source("b", "x").c_str(), "config.cfg", 0)) << writer.GetErrorText();
    ASSERT_TRUE(writer.AddChecksum());
    // The whole package is 9125 bytes: 36 of header, 28 + 9000 for CORE.BIN, 28 + 1 for config.cfg
    // and 28 + 4 for the checksum. The cuts below are written as sums of these parts.
    const std::string whole = fltest::ReadFile(path);
    const std::string cutPath = dir_.file("cut.pkg");
    const std::string prefix = "Error: The package " + cutPath + " is incomplete or damaged: ";
    const struct {
        size_t length;
        const char* reason;
    } cuts[] = {
        {5, "it ends early"},
        {36 + 28 + 8192, "it ends inside the file 'CORE.BIN'"},
        {36 + 28 + 9000 + 10, "it ends before its checksum"},
        {36 + 28 + 9000 + 28 + 1, "it ends before its checksum"},
        {whole.size() - 2, "it ends early"},
    };
    for (const auto& c : cuts) {
        fltest::WriteFile(cutPath, whole.substr(0, c.length));
        EXPECT_EQ(ExtractError(cutPath, dir_.file("out"), PackageTrust::Backup), prefix + c.reason + ".\r\n")
            << c.length;
    }
    // Every other length after the header fails the same way.
    for (size_t length = 36; length < whole.size(); length += 97) {
        fltest::WriteFile(cutPath, whole.substr(0, length));
        // rfind from position 0 can match only at the start, so this tests for the prefix. The
        // reason after it depends on where the cut falls and is left open.
        EXPECT_EQ(ExtractError(cutPath, dir_.file("out"), PackageTrust::Backup).rfind(prefix, 0), 0u) << length;
    }
}

// ---- extraction ---------------------------------------------------------------

TEST_F(PackageTest, SignedExtractionWritesOnlyFilesPrivately)
{
    // The folder does not exist yet; extraction creates it, and the mode checked below is the one
    // it chose.
    std::string out = dir_.file("out");
    ASSERT_EQ(ExtractError(Build(kSigned), out, PackageTrust::Signed), "(extracted)");
    // The boot entry is part of the package and is verified, but it is not written out as a file.
    EXPECT_EQ(Listing(out), (std::vector<std::string>{"cfg.txt", "core.bin"}));
    EXPECT_EQ(fltest::ReadFile(out + "/core.bin"), std::string(10000, 'c'));
    struct stat st;
    ASSERT_EQ(stat((out + "/cfg.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), "File: core.bin extracted from package"), g_log.end());
}

TEST_F(PackageTest, FailedExtractionLeavesNothingOfThePackage)
{
    // Two good files come before each fault in the entries, so an extraction that placed files as
    // it read them would leave a.txt and b.txt behind.
    const std::string files = "entry 0 a.txt 616263\nentry 0 b.txt 646566\n";
    struct Case {
        const char* what;
        std::string spec;
        PackageTrust trust;
        const char* error;
    } cases[] = {
        {"unsigned upgrade", files + "checksum\n", PackageTrust::Signed, "Signature: Invalid!\r\n"},
        {"file after the signature", files + "signature signature 256\nentry 0 c.txt 00\n", PackageTrust::Signed,
         "Signature: Invalid!\r\n"},
        {"backup cut at an entry boundary", files, PackageTrust::Backup, "it ends before its checksum"},
        {"backup with a wrong checksum", files + "checksum bad\n", PackageTrust::Backup, "Checksum: Invalid!\r\n"},
        {"backup with a file after its checksum", files + "checksum\nentry 0 c.txt 00\n", PackageTrust::Backup,
         "Error: Entry after the checksum in package file!\r\n"},
        {"backup cut inside an entry", files + "entry 0 c.txt 0102 datalen=9\n", PackageTrust::Backup,
         "it ends inside the file 'c.txt'"},
        {"climbing name", files + "entry 0 ../evil 00\nchecksum\n", PackageTrust::Backup,
         "Error: Invalid file name '../evil' in package archive!\r\n"},
        {"separator", files + "entry 0 hex:615c62 00\nchecksum\n", PackageTrust::Backup,
         "Error: Invalid file name 'a\\b' in package archive!\r\n"},
        {"control character", files + "entry 0 hex:611b62 00\nchecksum\n", PackageTrust::Backup,
         "Error: Invalid file name 'a?b' in package archive!\r\n"},
        {"names equal but for case", files + "entry 0 B.TXT 00\nchecksum\n", PackageTrust::Backup,
         "Error: Duplicate file name 'B.TXT' in package archive!\r\n"},
        {"wrong magic", "magic XPKG\n" + files + "checksum\n", PackageTrust::Backup, "Error: Invalid package file!\r\n"},
    };
    for (const Case& c : cases) {
        std::string out = dir_.file("out");
        // The folder already exists and holds a file of the user. A failed extraction must remove
        // its own traces without touching that file or the folder.
        fs::create_directory(out);
        fltest::WriteFile(out + "/keep.txt", "mine");
        const std::string package = Build(c.spec);
        // A cut package is named with its path.
        const std::string error = std::string(c.error).rfind("it ends", 0) == 0
                                      ? "Error: The package " + package + " is incomplete or damaged: " + c.error + ".\r\n"
                                      : std::string(c.error);
        EXPECT_EQ(ExtractError(package, out, c.trust), error) << c.what;
        EXPECT_EQ(Listing(out), std::vector<std::string>{"keep.txt"}) << c.what;
        fs::remove_all(out);
    }
    // Seen from the target folder, "../evil" would land directly in the test directory, so that is
    // where to look for it.
    EXPECT_FALSE(fs::exists(dir_.file("evil")));
}

TEST_F(PackageTest, EntriesBeyondTheLimitAreRefusedBeforeAnythingIsPlaced)
{
    // Yields count files of one byte each plus the checksum, so the package has count + 1 entries.
    auto files = [](size_t count) {
        std::string spec;
        for (size_t i = 0; i < count; i++) spec += "entry 0 f" + std::to_string(i) + " 00\n";
        return spec + "checksum\n";
    };
    // The limit counts the checksum entry: 4,095 files and it still read.
    std::string out = dir_.file("out");
    EXPECT_EQ(ExtractError(Build(files(PKG_MAX_ENTRIES - 1)), out, PackageTrust::Backup), "(extracted)");
    EXPECT_EQ(Listing(out).size(), PKG_MAX_ENTRIES - 1);
    fs::remove_all(out);
    fs::create_directory(out);
    // One file more than before, which together with the checksum makes 4097 entries, one above
    // the limit. The folder was made anew, so it must still be empty.
    EXPECT_EQ(ExtractError(Build(files(PKG_MAX_ENTRIES)), out, PackageTrust::Backup),
              "Error: Invalid package file!\r\n");
    EXPECT_TRUE(Listing(out).empty());

    // The writer never makes a package the reader would refuse.
    CPackage pkg;
    ASSERT_TRUE(pkg.Create(dir_.file("big.pkg").c_str(), TRUE, 0));
    std::string src = Source("one", "1");
    // Adds 4095 files and leaves the last place for the checksum. The name "last" is new and short
    // enough, so its refusal below is due to the count alone.
    for (size_t i = 0; i + 1 < PKG_MAX_ENTRIES; i++)
        ASSERT_TRUE(pkg.AddFile(src.c_str(), ("f" + std::to_string(i)).c_str(), 0)) << i;
    EXPECT_FALSE(pkg.AddFile(src.c_str(), "last", 0));
    EXPECT_EQ(pkg.GetErrorText().Str(), "Error: A package holds at most 4095 files\r\n");
    ASSERT_TRUE(pkg.AddChecksum());
    // A backup carries no signature, so this is the expected failure; a package with too many
    // entries would have been called invalid instead.
    EXPECT_EQ(VerifyError(dir_.file("big.pkg")), "Signature: Invalid!\r\n");   // read to its end
}

TEST_F(PackageTest, ExtractionReplacesLinksAndCaseVariantsWithoutFollowingThem)
{
    std::string out = dir_.file("out");
    fs::create_directory(out);
    std::string outside = dir_.file("outside.txt");
    fltest::WriteFile(outside, "untouched");
    // The folder holds two traps: a link under the name of a packaged file, and an older file
    // whose name differs from a packaged one in case alone. Writing through the link would change
    // outside.txt.
    fs::create_symlink(outside, out + "/a.txt");
    fltest::WriteFile(out + "/B.TXT", "old");
    std::string path = Build("entry 0 a.txt 616263\nentry 0 b.txt 646566\nchecksum\n");
    ASSERT_EQ(ExtractError(path, out, PackageTrust::Backup), "(extracted)");
    EXPECT_EQ(fltest::ReadFile(outside), "untouched");
    EXPECT_FALSE(fs::is_symlink(out + "/a.txt"));
    EXPECT_EQ(fltest::ReadFile(out + "/a.txt"), "abc");
    // B.TXT is gone rather than standing beside b.txt, as a case-sensitive file system would
    // allow.
    EXPECT_EQ(Listing(out), (std::vector<std::string>{"a.txt", "b.txt"}));

    // A target folder that is itself a link is refused.
    std::string link = dir_.file("linked");
    // The folder behind the link is the one just extracted to, so the refusal is due to the link
    // alone.
    fs::create_directory_symlink(out, link);
    EXPECT_EQ(ExtractError(path, link, PackageTrust::Backup), "Error: Failed to create '" + link + "'!\r\n");
}

}  // namespace
