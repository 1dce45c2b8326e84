// Zeroing of secret material (keys, passwords, key texts) that the compiler may not drop as
// a dead store, for every layer that holds secrets.
#pragma once

#include <cstddef>

void Secret_Wipe(void* p, size_t len);
