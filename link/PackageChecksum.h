// The package checksum (called CRC-32 by the system): generator 0x04C11DB7 taken
// most significant bit first, with a table of 256 one-byte entries, start value 0
// and no final XOR. It is not the usual CRC-32; packages depend on this form.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t { CRC32_PACKAGE_GENERATOR = 0x04C11DB7u };
enum : size_t { CRC32_TABLE_SIZE = 256 };

// Fills the table; 0 when the size is below 256 or the generator is 0.
int Crc32_MakeTable(uint8_t* table, size_t size, uint32_t generator);
// Runs the checksum over the bytes from `crc` and answers the new value
// (tableSize is not used).
uint32_t Crc32_Update(const void* bytes, size_t count, const uint8_t* table, size_t tableSize,
                      uint32_t crc);
