// The configuration document as the gateway entry builds it from a downloaded 8.x
// configuration, with the application's own factory (a CFWCfg) and the real parser: the
// entry's values and keys reach the document, a good text loads, a broken one gives the
// parser's reason, a text that warns gives the warnings, and the keys go into no report or log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "link/CfgDocument.h"
#include "link/LinkLog.h"
#include "link/MgmtSession.h"
#include "link/XferStream.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/CGatewayEntry.h"
#include "platform/Registry.h"
#include "tests/mgmtdb/ReportLines.h"
#include "tests/support/TestSupport.h"

namespace {

// The four keys of the entry as the database holds them; the document gets them joined.
const char* const kKeys[] = {"00112233445566778899AABBCCDDEEFF", "FFEEDDCCBBAA99887766554433221100",
                             "0123456789ABCDEF0123456789ABCDEF", "FEDCBA9876543210FEDCBA9876543210"};

std::vector<std::string> g_logged;

void KeepLinkLine(const char* line) { g_logged.emplace_back(line); }

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

class KeepConvertMessages : public ICfgMessageSink {
public:
    void OnConvertMessage(const char* text) override { g_logged.emplace_back(text); }
};

// What the entry reports while it stores and loads the configuration.
using Reports = xfertest::ReportLines;

class DocumentOps : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("FERRYLIFT_REGISTRY_DIR", regDir.path().c_str(), 1);
        fl::RegistryReload();
        static int n = 0;
        dsName = "DocOpsDs" + std::to_string(n++);
        ASSERT_GE(GetDataSourceList().Add(dsName.c_str(), dbDir.path().c_str(), CDataSourceList::kFlagOpen, ""), 0);
        entry = std::make_unique<CGatewayEntry>(dsName.c_str());
        entry->SetName("gw1");
        entry->SetIPAddressText("192.0.2.9");
        entry->SetCoreVersion("8.70.00");
        entry->SetLastModified("2026-12-01 10:20");
        ASSERT_EQ(entry->SetKeys(kKeys[0], kKeys[1], kKeys[2], kKeys[3]), 1);
        entry->SetHttpAlgHtmlRoot("/srv/httpalg");
        entry->SetUserAuthHtmlRoot("/srv/userauth");
        // What the application installs at start-up.
        CfgDocument_SetFactory([]() -> CCfgDocument* { return new CFWCfg; });
        g_logged.clear();
        LinkLog_SetSink(KeepLinkLine);
        SetCfgMessageSink(&messages);
    }
    void TearDown() override {
        SetCfgMessageSink(nullptr);
        LinkLog_SetSink(nullptr);
        CfgDocument_SetFactory(nullptr);
        entry.reset();
        CDataSourceList& list = GetDataSourceList();
        for (int i = list.GetCount() - 1; i >= 0; --i)
            if (list.GetAt(i) == list.Find(dsName.c_str())) list.Remove(i);
        unsetenv("FERRYLIFT_REGISTRY_DIR");
        fl::RegistryReload();
    }
    // The download's handler on the text, as the transfer stream calls it.
    int Downloaded(const std::string& text) {
        return entry->ConfigDownloaded(&reports, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
    }
    CFWCfg* Document() const { return dynamic_cast<CFWCfg*>(entry->GetCfgDocument()); }

    fltest::TempDir regDir, dbDir;
    std::string dsName;
    std::unique_ptr<CGatewayEntry> entry;
    Reports reports;
    KeepConvertMessages messages;
};

const std::string kGood =
    "SETTINGS\r\n"
    "  MaxConnections  4096\r\n"
    "END\r\n"
    "NETOBJECTS\r\n"
    "  srv1  10.0.0.10\r\n"
    "  lan_net  10.0.0.0/24\r\n"
    "END\r\n"
    "IFACES\r\n"
    "  lan BUILTIN { DRIVER \"e1000\" SLOT 3 } 10.0.0.1 10.0.0.255\r\n"
    "END\r\n";

TEST_F(DocumentOps, ADownloadedConfigurationLoadsIntoTheEntrysDocument) {
    ASSERT_EQ(Downloaded(kGood), 1);
    CFWCfg* doc = Document();
    ASSERT_NE(doc, nullptr) << "the entry keeps the loaded document";
    // The entry's values, in the order the document takes them.
    EXPECT_STREQ(doc->GetName(), "gw1");
    EXPECT_STREQ(doc->GetAddress(), "192.0.2.9");
    EXPECT_STREQ(doc->GetLastModified(), "2026-12-01 10:20");
    EXPECT_EQ(doc->GetFirmwareVersion(), 8700000u);
    EXPECT_STREQ(doc->GetFolder(), dbDir.path().c_str());
    EXPECT_FALSE(doc->IsDomain());
    EXPECT_EQ(doc->GetParentDocument(), nullptr);
    EXPECT_EQ(doc->GetRemoteKey().Str(), std::string(kKeys[0]) + kKeys[1] + kKeys[2] + kKeys[3]);
    EXPECT_STREQ(doc->GetHttpAlgHtmlRoot(), "/srv/httpalg");
    EXPECT_STREQ(doc->GetUserAuthHtmlRoot(), "/srv/userauth");
    // The default sections, filled from the text.
    EXPECT_EQ(doc->GetSectionCount(), 47) << "the entry's default modules include VPN";
    EXPECT_NE(doc->FindNetObjectByName("srv1", false), nullptr);
    EXPECT_NE(doc->FindEthernetIface("lan"), nullptr);
    EXPECT_TRUE(doc->GetParserOutput().IsEmpty()) << doc->GetParserOutput().GetString();
    // Capabilities through the entry's question, as the backup package asks it.
    EXPECT_TRUE(entry->HasDocumentCapability(" vpn "));
    EXPECT_FALSE(entry->HasDocumentCapability("X86"));
    ASSERT_FALSE(reports.lines.empty());
    EXPECT_EQ(reports.lines.back().code, XFER_CODE_SUCCESS);
    EXPECT_EQ(reports.lines.back().text, "The downloaded configuration was successfully loaded");
    for (const auto& line : reports.lines) EXPECT_NE(line.code, XFER_CODE_ENTRY_INFO) << line.text;

    // A second download replaces the document, with the entry's modules of then.
    entry->SetModules("X86");
    ASSERT_EQ(Downloaded(kGood), 1);
    ASSERT_NE(Document(), nullptr);
    EXPECT_TRUE(entry->HasDocumentCapability("X86"));
    EXPECT_EQ(Document()->HasCapability("FTPALG"), 0u);
}

TEST_F(DocumentOps, BrokenAndWarningConfigurationsGiveTheParsersWords) {
    const struct {
        const char* what;
        std::string text;
        int loaded;
        int code;                 // the entry's report of the load's messages
        const char* message;      // in the report
        uint32_t errorLine;       // 0: none
    } cases[] = {
        {"a value the parser refuses", "SETTINGS\r\n  TTLMin abc\r\nEND\r\n", 0, XFER_CODE_ERROR,
         "CFG ERROR (S226) line 2 section 'SETTINGS'", 2},
        {"a value the parser clamps", "SETTINGS\r\n  TTLMin 0\r\nEND\r\n", 1, XFER_CODE_ENTRY_INFO,
         "Cfg Warning (S226) line 2 section 'SETTINGS':\r\n  - TTLMin minimum value is 1", 0},
        {"a NUL inside the text", std::string("SETTINGS\r\n  TTL", 16) + '\0' + "Min 3\r\nEND\r\n", 0,
         XFER_CODE_ERROR, "CFG ERROR", 0},
        // The excerpt quotes the gateway's line: its escape sequence and DEL are written escaped.
        {"control bytes in the refused line", "SETTINGS\r\n  TTLMin a\x1b[2Jb\x7f\r\nEND\r\n", 0, XFER_CODE_ERROR,
         "TTLMin a\\x1B[2Jb\\x7F", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reports.lines.clear();
        ASSERT_EQ(Downloaded(c.text), c.loaded);
        const Reports::Line* hit = nullptr;
        for (const auto& line : reports.lines)
            if (line.code == c.code && line.text.find(c.message) != std::string::npos) hit = &line;
        ASSERT_NE(hit, nullptr) << "no report holds " << c.message;
        for (const auto& line : reports.lines)
            for (size_t i = 0; i < line.text.size(); ++i) {
                const unsigned char b = static_cast<unsigned char>(line.text[i]);
                const bool lineBreak = b == '\n' || (b == '\r' && i + 1 < line.text.size() && line.text[i + 1] == '\n');
                EXPECT_TRUE(b == '\t' || lineBreak || (b >= 0x20 && b != 0x7F)) << "byte " << int(b) << " in " << line.text;
            }
        if (c.loaded) {
            ASSERT_NE(Document(), nullptr);
            EXPECT_EQ(hit->level, XFER_LEVEL_LOG);
            EXPECT_EQ(reports.lines.back().code, XFER_CODE_SUCCESS) << "a warning does not fail the load";
            EXPECT_EQ(Document()->GetWarningLines(), std::vector<uint32_t>{2});
        } else {
            EXPECT_EQ(Document(), nullptr) << "a configuration that does not load leaves no document";
            EXPECT_EQ(hit->level, XFER_LEVEL_FINAL);
            EXPECT_EQ(hit->text.rfind("Failed to parse the downloaded file \"fwcore.cfg\"\r\nReason: ", 0), 0u) << hit->text;
        }
    }
    // The same reason straight from the builder.
    CString reason;
    EXPECT_EQ(entry->BuildConfigDocument("SETTINGS\r\n  TTLMin abc\r\nEND\r\n", 30, &reason), nullptr);
    EXPECT_NE(reason.Str().find("line 2"), std::string::npos) << reason.GetString();
}

TEST_F(DocumentOps, TheKeysReachNoReportAndNoLog) {
    // A load that fails and one that warns: both write the most text.
    Downloaded("SETTINGS\r\n  TTLMin abc\r\nEND\r\n");
    Downloaded("SETTINGS\r\n  TTLMin 0\r\nEND\r\n");
    ASSERT_EQ(Downloaded(kGood), 1);
    std::vector<std::string> seen = g_logged;
    for (const auto& line : reports.lines) seen.push_back(line.text);
    seen.push_back(Document()->DocMessageText().Str());
    for (const std::string& text : seen)
        for (const char* key : kKeys) {
            EXPECT_EQ(Lower(text).find(Lower(key)), std::string::npos) << text;
        }
}

}  // namespace
