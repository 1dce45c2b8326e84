// Gateway configurations for the page tests: small 8.x texts loaded into documents by the
// real parser and model, and a datasource whose entries the pages work on.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cfgmodel/core/CFWCfg.h"
#include "mgmtdb/CDataSource.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/CGatewayEntry.h"
#include "tests/app/WizardRun.h"

namespace apptest {

// Capabilities of the documents: VPN, user authentication and the X86 platform.
inline constexpr uint32_t kDocCapabilities = 0x100011;

// The document of a gateway loaded from the text; null (with a failure) when it does not load.
inline std::unique_ptr<CFWCfg> LoadConfig(const std::string& text, const char* name = "gw1",
                                          const char* address = "127.0.0.8", CFWCfg* parent = nullptr) {
    auto doc = std::make_unique<CFWCfg>(name, address, 7, "2026-11-30 10:15", 0, kDocCapabilities, 8700000, nullptr, "",
                                        parent);
    doc->CreateDefaultSections();
    if (doc->Load(text.c_str()) != 1) {
        ADD_FAILURE() << "the configuration does not load: " << doc->GetParserOutput().Str();
        return nullptr;
    }
    return doc;
}

// How often the part stands in the text.
inline size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A small 8.x configuration: settings, network objects, two Ethernet interfaces, remote
// management from the inside network.
inline const char kSmallConfig[] =
    "SETTINGS\r\n"
    "  MaxConnections  4096\r\n"
    "END\r\n"
    "NETOBJECTS\r\n"
    "  lan_net  10.0.0.0/24\r\n"
    "  admin_pc  10.0.0.5\r\n"
    "END\r\n"
    "IFACES\r\n"
    "  lan BUILTIN { DRIVER \"e1000\" TYPE \"PCI\" SLOT 3 BUS 1 PORT 1 } 10.0.0.1 10.0.0.255\r\n"
    "  wan BUILTIN { DRIVER \"e1000\" TYPE \"PCI\" SLOT 4 BUS 1 PORT 1 } 192.0.2.1 192.0.2.255\r\n"
    "END\r\n"
    "REMOTES\r\n"
    "  CONFIG lan lan_net\r\n"
    "END\r\n";

// A datasource "Pages" in a folder of its own: a gateway gw1, and a cluster ha with a master
// m1 and a slave s1; configuration version 7, last modified 2026-11-30 10:15. The addresses
// are loopback, which the ping never sends to.
class PagesDatasource {
public:
    PagesDatasource() {
        ForgetDatasources();
        const std::string common = "FWCONFIGVERSION 7\r\nLASTMODIFIED 2026-11-30 10:15\r\nFWCOREVERSION 8.70.00\r\n";
        WriteEntryFile(dir_, "GLOBAL", "ENTRYTYPE NAMESPACE\r\nPARENT \r\n");
        WriteEntryFile(dir_, "gw1", "ENTRYTYPE FIREWALL\r\nPARENT GLOBAL\r\nIPADDRESS 127.0.0.8\r\n" + common);
        WriteEntryFile(dir_, "ha", "ENTRYTYPE CLUSTER\r\nPARENT GLOBAL\r\n");
        WriteEntryFile(dir_, "m1", "ENTRYTYPE CLUSTER_MEMBER\r\nPARENT ha\r\nMEMBER_TYPE HA_MS_MASTER\r\n"
                                   "IPADDRESS 127.0.0.9\r\n" + common);
        WriteEntryFile(dir_, "s1", "ENTRYTYPE CLUSTER_MEMBER\r\nPARENT ha\r\nMEMBER_TYPE HA_MS_SLAVE\r\n"
                                   "IPADDRESS 127.0.0.10\r\n" + common);
        RegisterDatasource(1, "Pages", dir_);
    }
    ~PagesDatasource() { ForgetDatasources(); }

    // An entry of the datasource by name (valid while the wizard runs).
    static CGatewayEntry* Entry(const char* name) {
        CDataSource* ds = GetDataSourceList().Find("Pages");
        return ds && ds->m_root ? Find(ds->m_root, name) : nullptr;
    }
    std::string BackupFile(const char* entry, const char* file) const {
        return dir_.path() + "/backup/" + entry + "/" + file;
    }
    const fltest::TempDir& Dir() const { return dir_; }

private:
    static CGatewayEntry* Find(CGatewayEntry* entry, const char* name) {
        if (entry->GetName() == name) return entry;
        for (CGatewayEntry* member = entry->GetFirstMember(); member; member = entry->GetNextMember(member))
            if (CGatewayEntry* found = Find(member, name)) return found;
        return nullptr;
    }
    fltest::TempDir dir_;
};

}  // namespace apptest
