// Every test program of the wizard gets an empty registry store of its own, made before
// anything reads the store, so that parallel test processes and earlier runs never meet.
#pragma once

#include <cstdlib>

#include "tests/support/TestSupport.h"

namespace apptest {

struct PrivateRegistry {
    PrivateRegistry() { setenv("FERRYLIFT_REGISTRY_DIR", folder.path().c_str(), 1); }
    fltest::TempDir folder;
};
inline PrivateRegistry g_privateRegistry;

}  // namespace apptest
