// Test stand-ins shared by the link and database tests: a seed folder of the test's own and
// a gateway entry that records what the transfer code asks of it.
#pragma once

#include <string>
#include <vector>

#include "link/GatewayLink.h"
#include "link/XferEntry.h"
#include "link/XferStream.h"
#include "link/crypto/SeedFile.h"
#include "platform/CFile.h"

namespace socktest {

// The process's seed file lives in the test's temporary folder.
class TempSeedEnvironment : public SystemSeedEnvironment {
public:
    explicit TempSeedEnvironment(std::string dir) : dir_(std::move(dir)) {}
    std::string InstallDir() override { return dir_; }

private:
    std::string dir_;
};

// Stands in for a gateway without a database. A test sets the flags to choose an outcome, hands
// the entry to the code under test and then reads the public fields to see what was asked.
class FakeEntry : public CXferEntry {
public:
    // The parent is kept as a bare address: it is compared with null and handed back, but not
    // dereferenced here.
    FakeEntry(const char* n = "gw1", const void* clusterParent = nullptr) : name(n), parent(clusterParent) {}
    const CString& GetName() const override { return name; }
    const CString& GetDataSourceName() const override { return dataSource; }
    // Fixed to loopback, whatever SetIPAddress has recorded.
    CString GetIPAddressText() const override { return "127.0.0.1"; }
    void SetIPAddress(uint32_t a) override { address = a; }
    const LinkKeyBlock& GetManagementKeys() const override { return mgmt; }
    const LinkKeyBlock& GetPingKeys() const override { return ping; }
    // Both blocks are copied before the result is chosen, so the new keys are in mgmt and ping
    // even when saveWorks is false. Neither pointer may be null.
    int SaveKeyBlocks(const LinkKeyBlock* m, const LinkKeyBlock* p) override {
        mgmt = *m;
        ping = *p;
        return saveWorks ? 1 : 0;
    }
    void OnConfigDownloaded(CXferProgressStream* s, const uint8_t* bytes, uint32_t length) override {
        config.assign(reinterpret_cast<const char*>(bytes), length);
        // Reads one byte past the given length, so the caller's buffer must hold at least length +
        // 1 bytes. The flag tells a test whether the content was followed by a zero.
        terminated = bytes[length] == 0;
        s->Report(3, 4, 0, "Configuration saved.");
    }
    void OnFileDownloaded(CXferProgressStream* s, const char* n, const uint8_t* bytes, uint32_t length) override {
        fileName = n;
        file.assign(reinterpret_cast<const char*>(bytes), length);
        // Thrown after the name and content are recorded, so a test can still inspect them; the
        // progress report is skipped.
        if (throwOnFile) throw CMemoryException();
        s->Report(3, 4, 0, "File saved.");
    }
    CGatewayLink& GetLink() override { return ownLink; }
    int UpdateLink(bool) override { return 1; }
    bool IsClusterMember() const override { return parent != nullptr; }
    const void* ClusterParent() const override { return parent; }
    // Returns the running count, so the first call gives 1.
    int PingNow() override { return ++pings; }
    int OnUploadDone() override { return ++uploadsDone; }
    int OnFileUploaded(const char* target) override {
        filesUploaded.push_back(target);
        return 1;
    }

    CString name;
    const void* parent;
    CString dataSource = "ds";
    CGatewayLink ownLink;
    uint32_t address = 0;
    LinkKeyBlock mgmt{}, ping{};
    bool saveWorks = true;
    bool throwOnFile = false;
    bool terminated = false;
    int pings = 0;
    int uploadsDone = 0;
    std::vector<std::string> filesUploaded;
    std::string config, file, fileName;
};

}  // namespace socktest
