// Unsigned counters and limits of the 8.x text written into 9.x integer attributes, which
// hold signed 32-bit values: a larger value is written as the maximum, with a WARNING.
#pragma once

#include <cstdint>
#include <string>

class CFWCfgItem;

constexpr uint64_t kXmlIntegerMax = 2147483647;

// Appends name="value" (the maximum when above it; the WARNING names the entry).
void AppendXmlLimit(std::string& out, const char* name, uint64_t value, const CFWCfgItem* entry);
