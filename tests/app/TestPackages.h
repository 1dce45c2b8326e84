// Packages for the page tests, built by the independent writer (tests/link/fpkg.py) and,
// for upgrade packages, signed by the test signer, whose key is set as the publisher key.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/Settings.h"
#include "platform/WinError.h"
#include "tests/link/TestSigner.h"
#include "tests/support/TestSupport.h"

namespace apptest {

inline void UseTestSigner() {
    const fltest::TestSigner& signer = fltest::TestSigner::Get();
    ASSERT_EQ(fl::SetSettingString(fl::kSettingPublisherKeyModulus, signer.ModulusHex().c_str()), ERROR_SUCCESS);
    ASSERT_EQ(fl::SetSettingString(fl::kSettingPublisherKeyExponent, signer.ExponentHex().c_str()), ERROR_SUCCESS);
}

// Writes the package that `layout` describes (fpkg.py's format) to `out`; a layout with a signature entry
// is signed when `sign` holds.
inline void BuildPackage(const std::string& layout, const std::string& out, const std::string& workFolder,
                         bool sign = true) {
    const std::string layoutPath = workFolder + "/layout.txt";
    fltest::WriteFile(layoutPath, layout);
    fltest::CommandResult r =
        fltest::RunCommand({fltest::Python(), fltest::SourceDir() + "/tests/link/fpkg.py", "build", layoutPath, out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string digest = r.out.substr(7, 40);
    const long offset = std::stol(r.out.substr(r.out.find("sigoffset ") + 10));
    if (!sign || offset < 0) return;
    const std::string signature = fltest::TestSigner::Get().SignDigest(fltest::FromHex(digest));
    std::fstream f(out, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    f.write(signature.data(), static_cast<std::streamsize>(signature.size()));
}

// The layout of a signed upgrade package for the platform (1 IXP, 2 X86) and core version,
// holding the files (name, bytes).
inline std::string UpgradeSpec(int platform, const std::string& version,
                               const std::vector<std::pair<std::string, std::string>>& files) {
    std::string layout = "record 1 " + fltest::ToHex("W100") + "\nrecord 2 00000003\nrecord 3 0000000" +
                       std::to_string(platform) + "\nrecord 6 " + fltest::ToHex(version) + "\n";
    for (const auto& [name, bytes] : files) layout += "entry 0 " + name + " " + fltest::ToHex(bytes) + "\n";
    return layout + "checksum\nsignature signature 256\nchecksum\n";
}

// The layout of a backup package (checksummed, never signed).
inline std::string BackupSpec(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string layout = "record 3 00000002\nrecord 2 00000002\n";
    for (const auto& [name, bytes] : files) layout += "entry 0 " + name + " " + fltest::ToHex(bytes) + "\n";
    return layout + "checksum\n";
}

}  // namespace apptest
