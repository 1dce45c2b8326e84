// REMOTES loaded from 8.x text through the real parser: each entry's 8.x line by firmware (read
// back by the parser to the same records), the one management-protocol element 9.x holds, the
// SNMP elements and the checks.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "IoFixture.h"
#include "ReportTexts.h"
#include "SectionRoundTrip.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/monitors/CFWCfgRemotes.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr int kXml = 0x102;

const char kObjects[] = "NETOBJECTS\r\n"
                        "  lan-net 10.0.0.0/24\r\n"
                        "END\r\n"
                        "IFACES\r\n"
                        "  lan BUILTIN { DRIVER \"e1000\" TYPE \"PCI\" SLOT 3 BUS 1 PORT 1 } 10.0.0.1 10.0.0.255\r\n"
                        "END\r\n";

std::unique_ptr<CFWCfg> LoadRemotes(const std::string& rows, uint32_t firmware)
{
    return roundtrip::LoadAt(std::string(kObjects) + "REMOTES\r\n" + rows + "END\r\n", firmware);
}

std::string Rows(CFWCfg& doc, int flags) { return roundtrip::SectionText(doc, "REMOTES", flags); }

void ExpectRoundTrip(CFWCfg& doc) { roundtrip::ExpectRoundTrip(doc, "REMOTES"); }

TEST(Remotes, LinesByFirmwareAndLogging)
{
    const struct {
        const char* row;
        uint32_t firmware;
        const char* line;
    } cases[] = {
        // Before 8.65 no log part at all.
        {"CONSOLE XLOG { Dest All notice } lan lan-net", 8600000, "  Console    lan  lan-net  \r\n"},
        // "All" at the default severity is the default: nothing written; another severity is.
        {"CONFIG lan lan-net", 8700000, "  Configure    lan  lan-net  \r\n"},
        {"CONFIG XLOG { Dest All notice } lan lan-net", 8700000,
         "  Configure  XLOG { Dest All notice }   lan  lan-net  \r\n"},
        // An unknown kind is an uptime poll.
        {"DUMMY lan lan-net", 8700000, "  Uptimepoll    lan  lan-net  \r\n"},
        // The community keeps its quote and backslash escaped.
        {"SNMP lan lan-net RCOMM \"pub\\\"li\\\\c\"", 8700000, "  SNMP    lan  lan-net  RCOMM \"pub\\\"li\\\\c\" \r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        auto doc = LoadRemotes(std::string("  ") + c.row + "\r\n", c.firmware);
        EXPECT_NE(std::string::npos, Rows(*doc, 0).find(c.line)) << Rows(*doc, 0);
        ExpectRoundTrip(*doc);
    }
}

// 9.x holds one management-protocol entry: the first enabled one of the strongest mode.
TEST(Remotes, OneManagementEntryIsWrittenAndTheOthersAreNamed)
{
    auto doc = LoadRemotes("  CONSOLE lan lan-net\r\n"
                           "  SNMP lan lan-net RCOMM \"c0mm\"\r\n"
                           "  CONFIG lan 10.0.1.0/24\r\n"
                           "  REM CONFIG lan lan-net\r\n",
                           8700000);
    cfgmodeltest::MessageLog log;
    const std::string xml = Rows(*doc, kXml);
    EXPECT_NE(std::string::npos, xml.find("<RemoteMgmtSNMP Name=\"RemoteMgmtSNMP_2\" SNMPGetCommunity=\"c0mm\" "
                                          "Interface=\"lan\" Network=\"lan-net\" />"))
        << xml;
    EXPECT_NE(std::string::npos, xml.find("<RemoteMgmtTolvex Name=\"RemoteMgmtTolvex\" Mode=\"Configure\" "
                                          "Interface=\"lan\" Network=\"10.0.1.0/24\" />"))
        << xml;
    EXPECT_EQ(1u, [&] {
        size_t n = 0;
        for (size_t at = xml.find("<RemoteMgmtTolvex"); at != std::string::npos; at = xml.find("<RemoteMgmtTolvex", at + 1))
            ++n;
        return n;
    }());
    EXPECT_EQ("WARNING: remote entry Console lan lan-net: only one management entry is written (the first with the "
              "strongest mode); this one is left out.\n"
              "WARNING: remote entry Configure lan lan-net: only one management entry is written (the first with the "
              "strongest mode); this one is left out.\n",
              log.all);
    // Without a stronger entry the console entry is the one.
    auto console = LoadRemotes("  PING lan lan-net\r\n  CONSOLE lan lan-net\r\n", 8700000);
    cfgmodeltest::MessageLog consoleLog;
    EXPECT_NE(std::string::npos, Rows(*console, kXml).find("<RemoteMgmtTolvex Name=\"RemoteMgmtTolvex\" Mode=\"Console\""));
    EXPECT_EQ("WARNING: remote entry Uptimepoll lan lan-net: only one management entry is written (the first with the "
              "strongest mode); this one is left out.\n",
              consoleLog.all);
    // The wizard's page finds the enabled Configure entry.
    auto* remotes = dynamic_cast<CFWCfgRemotesSect*>(doc->FindSection("REMOTES"));
    ASSERT_NE(nullptr, remotes->FindConfigureEntry());
    EXPECT_EQ("10.0.1.0/24", std::string(remotes->FindConfigureEntry()->GetNetworkText().Str()));
}

// A set is made for an interface list only when an entry the XML writes names it: before the
// mend the uptime poll's "mgmt, lan" had an AutoInterfaceGroup written although the entry was
// left out, and the warning named that group instead of the 8.x text. Deleting the one entry
// that named a set through the model leaves the set unwritten as well.
TEST(Remotes, AListMakesASetOnlyForAnEntryThatIsWritten)
{
    const std::string text = std::string(kObjects).insert(std::string(kObjects).rfind("END\r\n"),
                                                           "  mgmt BUILTIN { DRIVER \"e1000\" TYPE \"PCI\" SLOT 4 BUS 1 "
                                                           "PORT 1 } 10.1.0.1 10.1.0.255\r\n");
    auto write = [](CFWCfg& doc) {
        CString out;
        EXPECT_EQ(1, doc.Write(out, kXml, 4, "2024-05-06 07:08", nullptr));
        return std::string(out.Str());
    };
    auto doc = roundtrip::LoadAt(text + "REMOTES\r\n  CONFIG lan lan-net\r\n  PING mgmt, lan lan-net\r\nEND\r\n",
                                 8700000);
    std::string xml = write(*doc);
    EXPECT_EQ(std::string::npos, xml.find("AutoInterfaceGroup_")) << xml;
    EXPECT_NE(std::string::npos, xml.find("WARNING: remote entry Uptimepoll mgmt, lan lan-net: only one management entry "
                                          "is written"))
        << xml;
    // The entry that is written gets its set; deleted, nothing names the set any more.
    auto chosen = roundtrip::LoadAt(text + "REMOTES\r\n  CONFIG mgmt, lan lan-net\r\nEND\r\n", 8700000);
    xml = write(*chosen);
    const size_t group = xml.find("<InterfaceGroup Name=\"AutoInterfaceGroup_");
    ASSERT_NE(std::string::npos, group) << xml;
    EXPECT_NE(std::string::npos, xml.find("Members=\"mgmt,lan\"", group)) << xml;
    CFWCfgSect* remotes = chosen->FindSection("REMOTES");
    ASSERT_EQ(1, remotes->GetItemCount());
    remotes->GetItem(0)->Delete();
    xml = write(*chosen);
    EXPECT_EQ(std::string::npos, xml.find("AutoInterfaceGroup_")) << xml;
    FlushCfgMessages();
}

// 9.x asks for a remote-management key of 512 bits or more, which its validation does not
// check: a shorter key is kept and named by its length in a WARNING, never shown.
TEST(Remotes, AKeyBelow512BitsIsNamedByItsLength)
{
    const std::string shortKey = "5eb63bbbe01eeed093cb22bb8f5acdc3";
    for (const std::string& key : {shortKey, std::string(127, 'c'), std::string(128, 'c')}) {
        SCOPED_TRACE(key.size());
        FlushCfgMessages();
        auto doc = fltest::NewDocument({.capabilities = 0x11});
        doc->SetRemoteKey(key.c_str());
        ASSERT_EQ(1, doc->Load((std::string(kObjects) + "REMOTES\r\n  CONFIG lan lan-net\r\n"
                                                        "  SNMP lan lan-net RCOMM \"c0mm\"\r\nEND\r\n").c_str()));
        CString xml;
        ASSERT_EQ(1, doc->Write(xml, kXml, 3, "2024-05-06 07:08", nullptr));
        EXPECT_NE(std::string::npos, xml.Str().find("Mode=\"Configure\" Key=\"RemoteTolvexKey\" ")) << xml.Str();
        const size_t bits = key.size() * 4;
        const std::string warning = "<!-- WARNING: remote entry Configure lan lan-net: the remote-management key has " +
                                    std::to_string(bits) + " bits; 9.x asks for at least 512. It is written as it is. -->";
        EXPECT_EQ(bits < 512, xml.Str().find(warning) != std::string::npos) << xml.Str();
        EXPECT_EQ(std::string::npos, xml.Str().find("key has 512")) << xml.Str();
        // The key stands in its PSK element only.
        const size_t psk = xml.Str().find("PSKHex=\"" + key + "\"");
        ASSERT_NE(std::string::npos, psk);
        EXPECT_EQ(std::string::npos, xml.Str().find(key, psk + 8 + key.size()));
    }
    FlushCfgMessages();
}

TEST(Remotes, Checks)
{
    auto doc = LoadRemotes("  SNMP lan lan-net RCOMM \"c0mm\"\r\n  CONSOLE lan lan-net\r\n", 8700000);
    CFWCfgSect* section = doc->FindSection("REMOTES");
    auto* snmp = static_cast<CFWCfgRemoteMgmt*>(section->GetItem(0));
    auto* console = static_cast<CFWCfgRemoteMgmt*>(section->GetItem(1));
    EXPECT_TRUE(snmp->Validate()) << snmp->GetErrorText();
    EXPECT_TRUE(console->Validate()) << console->GetErrorText();
    snmp->SetCommunity("");
    EXPECT_FALSE(snmp->Validate());
    EXPECT_EQ("The community has to be specified.", std::string(snmp->GetErrorText().Str()));
    snmp->SetIface(nullptr);
    EXPECT_FALSE(snmp->Validate());
    EXPECT_EQ("There is no valid interface specified for this Remotes item.", std::string(snmp->GetErrorText().Str()));
}

}  // namespace
