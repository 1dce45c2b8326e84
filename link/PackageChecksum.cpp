/*
 * Computes the package checksum in two steps: a table is built once from the generator, then the
 * bytes run through it, in one call or in successive calls that hand the value on.
 */
#include "link/PackageChecksum.h"

int Crc32_MakeTable(uint8_t* table, size_t size, uint32_t generator)
{
    if (!table || size < CRC32_TABLE_SIZE || generator == 0) return 0;
    for (uint32_t i = 0; i < CRC32_TABLE_SIZE; i++) {
        uint32_t v = i << 24;
        for (int k = 0; k < 8; k++) v = (v & 0x80000000u) ? (v << 1) ^ generator : v << 1;
        // Only the low byte of the 32-bit remainder is kept. For i = 1 and the package generator,
        // seven shifts bring the bit to the top, the eighth gives 0x04C11DB7, and the entry is
        // 0xB7.
        table[i] = static_cast<uint8_t>(v);
    }
    return 1;
}

uint32_t Crc32_Update(const void* bytes, size_t count, const uint8_t* table, size_t tableSize,
                      uint32_t crc)
{
    (void)tableSize;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // Each step shifts the oldest byte out and appends table[oldest ^ input], so
    // four steps replace all four bytes from four independent look-ups.
    while (count >= 4) {
        uint32_t x = crc ^ (static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                            static_cast<uint32_t>(p[2]) << 8 | p[3]);
        crc = static_cast<uint32_t>(table[x >> 24]) << 24 |
              static_cast<uint32_t>(table[(x >> 16) & 0xFF]) << 16 |
              static_cast<uint32_t>(table[(x >> 8) & 0xFF]) << 8 | table[x & 0xFF];
        p += 4;
        count -= 4;
    }
    while (count--) crc = (crc << 8) ^ table[(crc >> 24) ^ *p++];
    return crc;
}
