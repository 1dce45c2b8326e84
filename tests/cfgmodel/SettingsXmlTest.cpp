// The SETTINGS section in the 9.x XML: the conversion table's rows, keyword checks, the
// user's default-settings option, the external elements and the summary messages.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ModelFixture.h"
#include "cfgmodel/core/CFWCfgSettingsSect.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/core/CfgSettingsTable.h"
#include "tests/support/CfgParserFake.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

// The tests fill a settings catalogue in the parser fake, load a document whose SETTINGS text is
// empty, write that section as XML and check the returned string. The elements and the
// conversion's messages come back in that one string, so a single search can look for either. The
// catalogue has to be filled before the load. The fake and the message lists outlive a document,
// so they are emptied around each test and before each pass of the loops that build several
// documents. Narrow cases compare single attributes or elements; the golden cases compare the
// complete text for a catalogue built from the conversion table.
struct Value {
    const char* name;
    const char* value;  // null: dynamic (unset, dynamic marker)
};

class SettingsXml : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing before as well as after keeps a test independent of whatever ran earlier,
        // including code that left messages without flushing them. The flush is called for its
        // side effect, emptying the lists; its text is dropped.
        cfgfake::Reset();
        FlushCfgMessages();
    }
    void TearDown() override
    {
        cfgfake::Reset();
        FlushCfgMessages();
    }

    // A document whose catalogue has one group holding the given settings as texts (or
    // every row of the table with its first keyword, less the names left out).
    std::unique_ptr<CFWCfg> Make(uint32_t capabilities, const std::vector<Value>& values, bool allRows = false,
                                 const std::set<std::string>& leaveOut = {})
    {
        // The settings reach the document through this group, not through the text loaded below,
        // which has no entries. Filling the group after LoadDocument would be too late.
        auto& group = cfgfake::Next().settings.emplace_back(cfgfake::SettingsGroup{"Misc", "Misc", {}, 0});
        cfgfake::SettingsBuilder builder(group);
        if (allRows) {
            // Walks the conversion table itself, so a row added there joins the catalogue without
            // a change here. A row without keywords gets "1". The sixth test relies on these
            // values passing their checks.
            for (size_t e = 0; e < kCfgSettingsElementCount; ++e) {
                for (size_t r = 0; r < kCfgSettingsElements[e].rowCount; ++r) {
                    const CfgSettingRow& row = kCfgSettingsElements[e].rows[r];
                    if (!leaveOut.count(row.name))
                        builder.Text(row.name, "", row.keywords ? row.keywords[0] : "1", "", -1);
                }
            }
        }
        // These are added after the table's rows and are not matched against them: a name given in
        // both places would be entered twice. The one caller that asks for all rows passes no
        // values.
        for (const Value& v : values) {
            // Only a null pointer means dynamic. An empty string is a set value and goes in as
            // text, which the time server cases below depend on.
            if (v.value)
                builder.Text(v.name, "", v.value, "", -1);
            else
                builder.Number(v.name, "", 0, 10, 0, 0, 1);
        }
        return fltest::LoadDocument("SETTINGS\r\nEND\r\n", {.capabilities = capabilities, .configVersion = 1});
    }

    // Writes just the SETTINGS section, so the document must have one. XML output without
    // descriptions is fixed here; callers add only the flags their case is about.
    static std::string Settings(CFWCfg& doc, int flags)
    {
        CString out;
        CFWCfgDocList documents;
        doc.FindSection("SETTINGS")->Write(out, documents, CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS | flags);
        return out.Str();
    }

    // Cuts one element out of the XML, from its two-space indent through its line end, or gives ""
    // when it is absent. It expects an element that closes itself on "/>" at the end of a line.
    static std::string Element(const std::string& xml, const char* name)
    {
        // The space after the name stops a short name from matching a longer one that begins with
        // it.
        size_t at = xml.find(std::string("  <") + name + " ");
        if (at == std::string::npos)
            return "";
        // The 4 covers "/>" and the CR LF. With the element at 10 and its "/>" at 30, the length
        // is 30 + 4 - 10 = 24, which ends just after the line feed.
        return xml.substr(at, xml.find("/>\r\n", at) + 4 - at);
    }
};

TEST_F(SettingsXml, RowsChecksAndSpecialRows)
{
    // Several values come in pairs to show that checks belong to the row: "Ignore" passes for
    // IPOPT_SR but not for TCPOPT_SACK, and 8192 passes for the e1000 ring but not for the e100
    // one. Others are here because their attribute has a different name from the setting, such as
    // TolvexSessionTimeout, written as TolvexIdleTimeout.
    auto doc = Make(0, {{"TCPOPT_SACK", "Ignore"},
                        {"TCPOPT_WSOPT", "droplog"},
                        {"IPOPT_SR", "Ignore"},
                        {"Log0000Src", "Log"},
                        {"MaxConnections", "8192"},
                        {"LogConnections", "LogOC"},
                        {"TolvexSessionTimeout", "30"},
                        {"SNMPifDescr", "NameHwCmnt"},
                        {"SNMPifAlias", "Everything"},
                        {"HTTPSCertificate", "my \"cert\""},
                        {"Ringsize_e100_rx", "8192"},
                        {"Ringsize_e1000_rx", "8192"},
                        {"Ringsize_yukon_tx", "32768"},
                        {"Ringsize_bne2_rx", "8"},
                        {"Ringsize_r8169_tx", "2048"},
                        {"Transparency_CAMSize", "512"},
                        {"RelayMPLS", "drop"},
                        {"DHCPServer_SaveLeasePolicy", "ReconfShutTimer"},
                        {"IGMPRouterVersion", "igmpv2"},
                        {"ARPRequests", "Notify"}});
    std::string xml = Settings(*doc, 0);
    // The "=" matters in these absence checks: a rejected setting is still named in its warning,
    // so a search for the bare name would find it there.
    EXPECT_EQ(std::string::npos, xml.find("TCPOPT_SACK="));
    EXPECT_NE(std::string::npos, xml.find("TCPOPT_WSOPT=\"droplog\" "));
    EXPECT_NE(std::string::npos, xml.find("IPOPT_SR=\"Ignore\" "));
    EXPECT_EQ(std::string::npos, xml.find("Log0000Src="));
    // Comparing the complete element also pins the attribute order, which is not the catalogue's:
    // MaxConnections was entered first. A fixed number brings a second attribute,
    // MaxConnections_Dynamic="false".
    EXPECT_EQ("  <StateSettings LogConnections=\"LogOC\" MaxConnections=\"8192\" MaxConnections_Dynamic=\"false\" />\r\n",
              Element(xml, "StateSettings"));
    EXPECT_NE(std::string::npos, xml.find("TolvexIdleTimeout=\"30\" "));
    EXPECT_NE(std::string::npos, xml.find("SNMPIfDescription=\"NameHwCmnt\" "));
    EXPECT_EQ(std::string::npos, xml.find("SNMPIfAlias="));
    EXPECT_NE(std::string::npos, xml.find("HTTPSCertificate=\"my &quot;cert&quot;\" "));
    EXPECT_EQ(std::string::npos, xml.find("Ringsize_e100_rx="));
    EXPECT_NE(std::string::npos, xml.find("Ringsize_e1000_rx=\"8192\" "));
    EXPECT_NE(std::string::npos, xml.find("Ringsize_yukon_tx=\"32768\" "));
    EXPECT_EQ(std::string::npos, xml.find("Ringsize_bne2_rx="));
    EXPECT_EQ(std::string::npos, xml.find("Ringsize_r8169_tx="));
    EXPECT_NE(std::string::npos, xml.find("Transp_CAMSize=\"512\" "));
    EXPECT_NE(std::string::npos, xml.find("Transp_RelayMPLS=\"drop\" "));
    EXPECT_NE(std::string::npos, xml.find("AutoSaveLeasePolicy=\"ReconfShutTimer\" "));
    EXPECT_NE(std::string::npos, xml.find("IGMPRouterVersion=\"igmpv2\" "));
    EXPECT_EQ(std::string::npos, xml.find("ARPRequests="));
    EXPECT_NE(std::string::npos, xml.find("WARNING: Setting TCPOPT_SACK: The value (Ignore) is not valid, ignoring this setting..."));
    // Unlike the rejected values, the certificate is both written and warned about, so this
    // warning does not mean that the attribute is missing.
    EXPECT_NE(std::string::npos, xml.find("WARNING: Setting HTTPSCertificate: Is the enumvalue correct?"));
    EXPECT_NE(std::string::npos, xml.find("WARNING: Setting Ringsize_e100_rx: The value (8192) is not valid"));
    if (fltest::RequirePeerTool("xmllint")) {
        EXPECT_EQ("", fltest::XmlProblems(xml));
    }
}

TEST_F(SettingsXml, DynamicSettingsAreListed)
{
    auto doc = Make(0, {{"MaxConnections", nullptr}, {"HTTPSCertificate", nullptr}});
    std::string xml = Settings(*doc, 0);
    // The element stays, without attributes, when its only setting is dynamic;
    // MaxConnections_Dynamic is left out too.
    EXPECT_EQ("  <StateSettings />\r\n", Element(xml, "StateSettings"));
    EXPECT_NE(std::string::npos,
              xml.find("INFO: The following settings are dynamic, and will not be written to configuration:\r\n"
                       "           MaxConnections, HTTPSCertificate\r\n"));
    // The certificate row asks its question even when there is no value to write.
    EXPECT_NE(std::string::npos, xml.find("Setting HTTPSCertificate: Is the enumvalue correct?"));
}

TEST_F(SettingsXml, TheProgramsOwnCertificateNameDrawsNoWarning)
{
    auto doc = Make(0, {{"HTTPSCertificate", "HTTPS_0"}});
    auto* settings = dynamic_cast<CFWCfgSettingsSect*>(doc->FindSection("SETTINGS"));
    ASSERT_NE(nullptr, settings);
    auto* setting = dynamic_cast<CFWCfgSetting*>(settings->FindInSubSects("HTTPSCertificate", false));
    ASSERT_NE(nullptr, setting);
    // The first write is the control: the same name draws the warning until the setting is marked
    // below, so it is the mark and not the text "HTTPS_0" that silences it.
    std::string xml = Settings(*doc, 0);
    EXPECT_NE(std::string::npos, xml.find("Setting HTTPSCertificate: Is the enumvalue correct?")) << "a name of the 8.x text";
    // Empties the lists between the two writes, so that a warning from the first cannot be taken
    // for one from the second.
    FlushCfgMessages();
    setting->SetProgramValue(1);
    xml = Settings(*doc, 0);
    EXPECT_NE(std::string::npos, xml.find("HTTPSCertificate=\"HTTPS_0\" "));
    EXPECT_EQ(std::string::npos, xml.find("HTTPSCertificate: Is the enumvalue correct?")) << xml;
}

TEST_F(SettingsXml, DefaultAdvancedSettingsOption)
{
    // Capability 0x2 is what makes the HighAvailability element appear; the external elements test
    // shows that it is missing with 0.
    auto doc = Make(0x2, {{"WebUIBeforeRules", "YES"}, {"TCPOPT_SACK", "Ignore"}, {"DNS_DNSServerIP1", "10.0.0.53"}});
    std::string xml = Settings(*doc, CFGWRITE_DEFAULT_ADVANCED | CFGWRITE_CLUSTER_MASTER);
    EXPECT_EQ(std::string::npos, xml.find("<IPSettings"));
    // The option does not reach every element: RemoteMgmtSettings and DNS still carry the user's
    // values, while the elements in the message below fall back to defaults.
    EXPECT_NE(std::string::npos, xml.find("  <RemoteMgmtSettings WebUIBeforeRules=\"YES\" />"));
    EXPECT_EQ(std::string::npos, xml.find("TCPOPT_SACK"));  // neither warned about nor listed
    EXPECT_NE(std::string::npos, xml.find("  <DNS DNSServer1=\"10.0.0.53\" />"));
    // Names are wrapped five to a line, so these 22 fill four lines and leave two on the fifth.
    // The closing marker in the expected text proves that nothing follows them.
    EXPECT_NE(std::string::npos,
              xml.find("INFO: The following objects will use recommended (default) values:\r\n"
                       "           IPSettings, TCPSettings, ICMPSettings, StateSettings, ConnTimeoutSettings\r\n"
                       "           LengthLimSettings, FragSettings, LocalReassSettings, SSLSettings, LogSettings\r\n"
                       "           DHCPServerSettings, DHCPRelaySettings, VLANSettings, IPsecTunnelSettings, L2TPServerSettings\r\n"
                       "           ARPTableSettings, RoutingSettings, MulticastSettings, MiscSettings, HWMSettings\r\n"
                       "           EthernetSettings, AuthenticationSettings\r\n -->"));
    EXPECT_NE(std::string::npos, xml.find("  <HighAvailability Enabled=\"true\" SyncIface=\"sync\" NodeID=\"0\" />"));
}

TEST_F(SettingsXml, SixNamesNotFound)
{
    // Six names are one more than a line holds, so the wrap is tested too. The message lists them
    // in its own order, not in that of the std::set, which would put ConnLife_UDP first. The DNS
    // name follows because Make adds only the table's rows, not the external settings.
    auto doc = Make(0x2, {}, true,
                    {"LogChecksumErrors", "TCPMSSMin", "ConnLife_UDP", "MaxTCPLen", "SSL_ProcessingPriority", "IGMPMaxReqs"});
    std::string xml = Settings(*doc, 0);
    EXPECT_NE(std::string::npos,
              xml.find("INFO: The following settings could not be found, and will not be written to configuration:\r\n"
                       "           LogChecksumErrors, TCPMSSMin, ConnLife_UDP, MaxTCPLen, SSL_ProcessingPriority\r\n"
                       "           IGMPMaxReqs, DNS_DNSServerIP1"))
        << xml;
    EXPECT_EQ(std::string::npos, xml.find("is not valid"));  // every first keyword passes its check
}

TEST_F(SettingsXml, ExternalElements)
{
    // The DateTime cases show two rules. An empty server is written as an empty attribute, but
    // TimeSyncEnable appears only once some server has a value. A date is split at the dash into
    // month and day, "03-27" giving 03 and 27; "-10", which lacks the month, and "0327", which
    // lacks the dash, write nothing.
    struct Case {
        std::vector<Value> values;
        // For HighAvailability the flags choose the node: master gives NodeID 0, even together
        // with slave, slave alone gives 1, and neither leaves the attribute out.
        int flags;
        const char* element;
        const char* expected;
    } cases[] = {
        {{{"TimeSync_TimeServerIP1", ""}, {"TimeSync_TimeServerIP2", "10.0.0.1"}}, 0, "DateTime",
         "  <DateTime TimeSyncServer1=\"\" TimeSyncServer2=\"10.0.0.1\" TimeSyncEnable=\"true\" />\r\n"},
        {{{"TimeSync_TimeServerIP1", ""}}, 0, "DateTime", "  <DateTime TimeSyncServer1=\"\" />\r\n"},
        {{{"TimeSync_DSTStartDate", "03-27"}, {"TimeSync_DSTEndDate", "-10"}}, 0, "DateTime",
         "  <DateTime DSTStartMonth=\"03\" DSTStartDay=\"27\" />\r\n"},
        {{{"TimeSync_DSTStartDate", "0327"}}, 0, "DateTime", "  <DateTime />\r\n"},
        {{{"ClusterID", "7"}}, CFGWRITE_CLUSTER_MASTER | CFGWRITE_CLUSTER_SLAVE, "HighAvailability",
         "  <HighAvailability Enabled=\"true\" SyncIface=\"sync\" ClusterID=\"7\" NodeID=\"0\" />\r\n"},
        {{{"ClusterID", "7"}}, CFGWRITE_CLUSTER_SLAVE, "HighAvailability",
         "  <HighAvailability Enabled=\"true\" SyncIface=\"sync\" ClusterID=\"7\" NodeID=\"1\" />\r\n"},
        {{{"HAUseUniqueSharedMacPerIface", "YES"}}, 0, "HighAvailability",
         "  <HighAvailability Enabled=\"true\" SyncIface=\"sync\" UseUniqueSharedMac=\"YES\" />\r\n"},
        {{{"HTTPPoster_URL1", "http://a/?x=1&y=2"}}, 0, "HTTPPoster",
         "  <HTTPPoster URL1=\"http://a/?x=1&amp;y=2\" />\r\n"},
    };
    for (const Case& c : cases) {
        // SetUp runs once for the test, not once per case, so each pass clears the fake and the
        // lists itself.
        cfgfake::Reset();
        FlushCfgMessages();
        auto doc = Make(0x2, c.values);
        EXPECT_EQ(c.expected, Element(Settings(*doc, c.flags), c.element));
    }
    // The not-converted message: the 16 names no row handles, four lines; without HA no HA
    // row is handled but those names leave the list all the same.
    cfgfake::Reset();
    FlushCfgMessages();
    // The catalogue group is empty here, so the 16 names expected below cannot come from settings
    // the document holds.
    auto plain = Make(0, {});
    std::string xml = Settings(*plain, 0);
    EXPECT_EQ(std::string::npos, xml.find("<HighAvailability"));
    EXPECT_NE(std::string::npos,
              xml.find("INFO: The following settings could not be converted (will use default values):\r\n"
                       "           HADeactivateBeforeReconf, ReconfFailoverTime, UpdateCenter_AVAutoUpdates, "
                       "UpdateCenter_IDPAutoUpdates, UpdateCenter_UpdateInterval\r\n"
                       "           TCPNewSynProtect, CfgWarn_NetobjWildcardMisses, UsageLogInterval, WWWSrv_CertFile, "
                       "WWWSrv_KeyFile\r\n"
                       "           NATPoolAutoProxyARP, NATPoolStateKeepAlive, NATPoolMaxStates, SIPConnections, "
                       "HASendSeqUpdateFreq\r\n"
                       "           HASeqJumpAHead\r\n -->"));
    // Searches the messages as well as the elements: without HA the name must not turn up in the
    // not-found list either.
    EXPECT_EQ(std::string::npos, xml.find("ClusterID"));
}

// A fixed catalogue: one group per element holding all its rows with typical values, and
// one group of the external settings.
std::unique_ptr<CFWCfg> FixedCatalogue(uint32_t capabilities)
{
    // Groups are appended to whatever the fake already holds, so the caller must reset it first.
    // As the rows come from the table, adding or renaming one changes the golden files' input.
    for (size_t e = 0; e < kCfgSettingsElementCount; ++e) {
        const CfgSettingsElement& element = kCfgSettingsElements[e];
        auto& group = cfgfake::Next().settings.emplace_back(cfgfake::SettingsGroup{element.name, element.name, {}, 0});
        cfgfake::SettingsBuilder builder(group);
        for (size_t r = 0; r < element.rowCount; ++r) {
            const CfgSettingRow& row = element.rows[r];
            // A row with a keyword list takes its first entry, so a list must not be empty. The
            // certificate row gets a name instead of a number, and the remaining rows get 7.
            const char* value = row.keywords ? row.keywords[0] : (row.special == CfgRowCertificateWarning ? "cert1" : "7");
            builder.Text(row.name, "", value, "", -1);
        }
    }
    const Value external[] = {
        {"DNS_DNSServerIP1", "10.0.0.53"}, {"DNS_DNSServerIP2", ""}, {"DNS_DNSServerIP3", "10.0.0.54"},
        {"TimeSync_DSTOffs", "60"}, {"TimeSync_TimeZoneOffs", "60"}, {"TimeSync_DSTEnabled", "YES"},
        {"TimeSync_ServerType", "SNTP"}, {"TimeSync_TimeServerIP1", ""}, {"TimeSync_TimeServerIP2", "ntp.example.org"},
        {"TimeSync_TimeServerIP3", ""}, {"TimeSync_SyncInterval", "86400"}, {"TimeSync_MaxAdjust", "600"},
        {"TimeSync_GroupIntervalSize", "10"}, {"TimeSync_DSTStartDate", "03-27"}, {"TimeSync_DSTEndDate", "10-30"},
        {"ClusterID", "5"}, {"HAInitialSilence", "5"}, {"HASyncBufSize", "1024"}, {"HASyncMaxPktBurst", "20"},
        {"HAUseUniqueSharedMacPerIface", "NO"}, {"HTTPPoster_RepDelay", "604800"},
        {"HTTPPoster_URL1", "http://dyn.example/?a=1&b=2"}, {"HTTPPoster_URL2", ""}, {"HTTPPoster_URL3", ""},
    };
    auto& group = cfgfake::Next().settings.emplace_back(cfgfake::SettingsGroup{"External", "External", {}, 0});
    cfgfake::SettingsBuilder builder(group);
    // The values go straight to Text, without the null test that Make has, so a dynamic setting
    // cannot be added to this list as it stands.
    for (const Value& v : external)
        builder.Text(v.name, "", v.value, "", -1);
    return fltest::LoadDocument("SETTINGS\r\nEND\r\n", {.capabilities = capabilities, .configVersion = 1});
}

TEST_F(SettingsXml, GoldenConversions)
{
    // The first two cases differ only in the default-settings flag and the last two only in the
    // cluster role, so comparing the golden files of a pair shows what that one flag changes.
    struct Case {
        uint32_t capabilities;
        int flags;
        const char* golden;
    } cases[] = {
        {0, 0, "settings-standalone.xml"},
        {0, CFGWRITE_DEFAULT_ADVANCED, "settings-defaults.xml"},
        {0x2, CFGWRITE_CLUSTER_MASTER | CFGWRITE_CLUSTER_MEMBER, "settings-master.xml"},
        {0x2, CFGWRITE_CLUSTER_SLAVE | CFGWRITE_CLUSTER_MEMBER, "settings-slave.xml"},
    };
    for (const Case& c : cases) {
        cfgfake::Reset();
        FlushCfgMessages();
        auto doc = FixedCatalogue(c.capabilities);
        std::string xml = Settings(*doc, c.flags);
        // The comparison covers the messages too, so rewording one means updating the golden
        // files. A mismatch does not stop the loop, and the remaining files are still compared in
        // the same run.
        EXPECT_TRUE(fltest::Golden(std::string("tests/cfgmodel/golden/") + c.golden, xml));
        if (fltest::RequirePeerTool("xmllint")) {
            EXPECT_EQ("", fltest::XmlProblems(xml)) << c.golden;
        }
    }
}

TEST_F(SettingsXml, DomainDocumentsWriteNothing)
{
    // The section exists in a domain document, as Settings writes through it, but the result must
    // be completely empty: no elements, and no messages about settings that were not found.
    auto domain = fltest::NewDocument(
        {.capabilities = 0, .domain = 1, .configVersion = 1, .name = "global", .address = "", .lastModified = ""});
    EXPECT_EQ("", Settings(*domain, 0));
}

}  // namespace
