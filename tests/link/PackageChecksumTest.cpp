// The package checksum: its known values and a python3 reference on random data.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "link/PackageChecksum.h"
#include "tests/support/TestSupport.h"

namespace {

// Builds a fresh table and folds the whole input in with one call from start value 0, so it can
// stand as the one-piece result that piecewise runs are compared with.
uint32_t Checksum(const std::string& data)
{
    uint8_t table[CRC32_TABLE_SIZE];
    EXPECT_EQ(Crc32_MakeTable(table, sizeof table, CRC32_PACKAGE_GENERATOR), 1);
    return Crc32_Update(data.data(), data.size(), table, sizeof table, 0);
}

TEST(PackageChecksum, GivesTheKnownValues)
{
    EXPECT_EQ(Checksum(""), 0u);
    EXPECT_EQ(Checksum("abc"), 0x0020F94Eu);
    EXPECT_EQ(Checksum("123456789"), 0x21ED3BE5u);
}

TEST(PackageChecksum, TableRefusesASmallSizeOrAZeroGenerator)
{
    uint8_t table[CRC32_TABLE_SIZE];
    // The buffer has its full size here, so the refusal depends on the size passed in, not on the
    // memory behind it.
    EXPECT_EQ(Crc32_MakeTable(table, 255, CRC32_PACKAGE_GENERATOR), 0);
    EXPECT_EQ(Crc32_MakeTable(table, sizeof table, 0), 0);
}

TEST(PackageChecksum, PiecesOfAnySizeGiveTheWholeInputsValueAndMatchPython)
{
    std::mt19937 rng(11);
    std::string data(100003, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    uint8_t table[CRC32_TABLE_SIZE];
    ASSERT_EQ(Crc32_MakeTable(table, sizeof table, CRC32_PACKAGE_GENERATOR), 1);
    uint32_t crc = 0;
    // The pieces grow 1, 4, 13, 40 and so on, wrapping after 3280 to 1643. The added 1 keeps the
    // step above zero, so the loop advances, and std::min trims the last piece to the bytes left.
    // Each call continues from the crc of the one before.
    for (size_t pos = 0, step = 1; pos < data.size(); pos += step, step = step * 3 % 4099 + 1) {
        size_t n = std::min(step, data.size() - pos);
        crc = Crc32_Update(data.data() + pos, n, table, sizeof table, crc);
    }
    EXPECT_EQ(crc, Checksum(data));

    // The reference is the test package tool's own table-driven checksum.
    const char* reference = R"PY(
import sys
sys.path.insert(0, sys.argv[1])
import fpkg
print('%08X' % fpkg.crc_update(0, sys.stdin.buffer.read()))
)PY";
    fltest::CommandResult r = fltest::RunPython(reference, {fltest::SourceDir() + "/tests/link"}, data);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    char mine[16];
    // The newline is there because python's print ends its line with one.
    snprintf(mine, sizeof mine, "%08X\n", crc);
    EXPECT_EQ(r.out, mine);
}

}  // namespace
