// The "crypt1:" password encoding: lengths, known answers against openssl and python3, and
// the failures (no generator, no key, empty password).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SeedEnvironmentFixture.h"
#include "cfgmodel/helpers/CfgPassword.h"
#include "link/crypto/SeedFile.h"
#include "platform/Settings.h"
#include "tests/support/TestSupport.h"

namespace {

const uint8_t kKey[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
const uint8_t kBlock[8] = {1, 2, 3, 4, 250, 251, 252, 253};

using TestEnvironment = cfgmodeltest::TestSeedEnvironment;

std::string Encode(const std::string& password, size_t size = 128)
{
    std::string out(size, '\0');
    if (!EncryptPasswordWith(out.data(), size, password.c_str(), kKey, kBlock))
        return "";
    return out.c_str();
}

TEST(Password, LengthsAndBlocks)
{
    for (size_t n = 1; n <= 72; ++n) {
        std::string encoded = Encode(std::string(n, 'p'));
        ASSERT_FALSE(encoded.empty()) << n;
        EXPECT_EQ(std::string::npos, encoded.find_first_of(" \"")) << n;
        EXPECT_LE(encoded.size(), 123u);
    }
    EXPECT_EQ("", Encode(std::string(73, 'p')));
    EXPECT_EQ("", Encode(""));
    for (size_t n : {7u, 8u}) {
        std::string encoded = Encode(std::string(n, 'x'));
        EXPECT_EQ(0u, encoded.find("crypt1:"));
        EXPECT_EQ(12u, encoded.size() - encoded.rfind(':') - 1) << n;
        EXPECT_EQ(':', encoded[7 + 12]);
    }
    EXPECT_EQ(24u, Encode(std::string(9, 'x')).size() - 20);  // 16 bytes of cipher text
}

// Only the encoded form's exact shape is an encoding: every length the encoder writes is one,
// a clear text that merely begins "crypt1:" is not.
TEST(Password, OnlyTheEncodedShapeIsAnEncoding)
{
    for (size_t n = 1; n <= 72; ++n)
        EXPECT_TRUE(IsEncodedPassword(Encode(std::string(n, 'p')).c_str())) << n;
    const struct {
        const char* text;
        bool encoded;
    } cases[] = {
        {"crypt1:AQIDBPr7/P0=:7MXUeRXAq3c=", true},
        {"crypt1:AQIDBPr7/P0=:7MXU", true},  // groups of four
        {"crypt1:x", false},
        {"crypt1:", false},
        {"crypt1:AQIDBPr7/P0=:", false},                 // no cipher text
        {"crypt1:AQIDBPr7/P0=:7MXUeRXAq3c", false},      // not in groups of four
        {"crypt1:AQIDBPr7/P0=:7MXUeRX=q3c=", false},     // padding inside
        {"crypt1:AQIDBPr7/P0:7MXUeRXAq3c=", false},      // a block of 11 characters
        {"crypt1:AQIDBPr7/P==:7MXUeRXAq3c=", false},     // 7 bytes of block
        {"crypt1:AQIDBPr7 P0=:7MXUeRXAq3c=", false},     // not base64
        {"crypt1:AQIDBPr7/P0=:7MXUeRXAq3c= ", false},    // a blank after it
        {"Crypt1:AQIDBPr7/P0=:7MXUeRXAq3c=", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.encoded, IsEncodedPassword(c.text)) << c.text;
    EXPECT_FALSE(IsEncodedPassword(nullptr));
}

TEST(Password, KnownAnswersAgainstOpenSslAndPython)
{
    if (!fltest::RequirePeerTool("openssl")) return;
    const std::string password = "s3cret pass";
    std::string encoded = Encode(password);
    ASSERT_FALSE(encoded.empty());
    std::string blockPart = encoded.substr(7, 12);
    std::string cipherPart = encoded.substr(20);

    std::string padded = password + std::string(16 - password.size(), '\0');
    auto cipher = fltest::RunCommand({"openssl", "enc", "-cast5-cbc", "-nopad", "-K", fltest::ToHex(kKey, 16), "-iv",
                                      fltest::ToHex(kBlock, 8), "-provider", "legacy", "-provider", "default"},
                                     padded);
    if (cipher.exitCode != 0)
        GTEST_SKIP() << "openssl has no CAST5 here: " << cipher.err;
    auto b64 = fltest::RunPython("import base64,sys\n"
                                 "d=sys.stdin.buffer.read()\n"
                                 "print(base64.b64encode(d[:8]).decode())\n"
                                 "print(base64.b64encode(d[8:]).decode())\n",
                                 {}, std::string(reinterpret_cast<const char*>(kBlock), 8) + cipher.out);
    ASSERT_EQ(0, b64.exitCode) << b64.err;
    EXPECT_EQ(blockPart + "\n" + cipherPart + "\n", b64.out);
}

TEST(Password, ProcessKeyAndGenerator)
{
    fltest::TempDir dir;
    cfgmodeltest::TestSettingsStore store(dir.path());
    char out[128] = {};
    TestEnvironment env(dir.path());
    Seed_SetEnvironment(&env);
    Seed_Release();
    ASSERT_EQ(nullptr, Seed_Generator());
    EXPECT_EQ(0, EncryptPassword(out, sizeof out, "pw"));  // no generator

    ASSERT_EQ(1, Seed_Init());
    EXPECT_EQ(0, EncryptPassword(out, sizeof out, "pw"));  // no key
    for (const char* bad : {"short", "0123456789abcdefX", "0123456789abcd\x01" "f"}) {
        fl::SetSettingString(fl::kSettingPasswordEncodingKey, bad);
        EXPECT_EQ(0, EncryptPassword(out, sizeof out, "pw")) << bad;
    }
    fl::SetSettingString(fl::kSettingPasswordEncodingKey, "0123456789abcdef");
    ASSERT_EQ(1, EncryptPassword(out, sizeof out, "pw"));
    std::string first = out;
    ASSERT_EQ(1, EncryptPassword(out, sizeof out, "pw"));
    EXPECT_NE(first, std::string(out));  // a fresh block each time
    EXPECT_EQ(0, EncryptPassword(out, sizeof out, ""));

    Seed_Release();
    Seed_SetEnvironment(nullptr);
}

}  // namespace
