// A seed environment inside a test folder with fixed answers, so the process-wide generator
// can be made and released by a test (the "crypt1:" encoding draws its block from it), and
// the settings store of that folder for the encoding's key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "link/crypto/SeedFile.h"
#include "platform/Registry.h"

namespace cfgmodeltest {

class TestSeedEnvironment : public SeedEnvironment {
public:
    explicit TestSeedEnvironment(std::string dir) : m_dir(std::move(dir)) {}
    std::string InstallDir() override { return m_dir; }
    std::string UserName() override { return "tester"; }
    std::string ComputerName() override { return "box"; }
    uint32_t ThreadId() override { return 1; }
    uint32_t ProcessId() override { return 2; }
    uint32_t TickCount() override { return 3; }
    bool SystemRandom(uint8_t* out, size_t len) override
    {
        for (size_t i = 0; i < len; ++i)
            out[i] = static_cast<uint8_t>(i * 7 + 1);
        return true;
    }

private:
    std::string m_dir;
};

// The settings store in `dir` while the object lives. The store is read once per process, so
// it is read again at both ends: a key a test sets never reaches the tests after it.
class TestSettingsStore {
public:
    explicit TestSettingsStore(const std::string& dir)
    {
        setenv("FERRYLIFT_REGISTRY_DIR", dir.c_str(), 1);
        fl::RegistryReload();
    }
    ~TestSettingsStore()
    {
        unsetenv("FERRYLIFT_REGISTRY_DIR");
        fl::RegistryReload();
    }
    TestSettingsStore(const TestSettingsStore&) = delete;
    TestSettingsStore& operator=(const TestSettingsStore&) = delete;
};

}  // namespace cfgmodeltest
