// DYNROUTINGPOLICY loaded from 8.x text through the real parser: filters and both action kinds
// in 8.x (read back by the parser to the same records) and as DynamicRoutingRule elements, the
// generated filter names, the checks and renames.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "IoFixture.h"
#include "ReportTexts.h"
#include "SectionRoundTrip.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/routing/CFWCfgDynRouting.h"
#include "cfgmodel/logs/CfgLogSeverity.h"
#include "tests/support/TestSupport.h"

namespace {

// Passed as the flags of a section write, this gives the DynamicRoutingRule elements; flags of 0
// give the 8.x text.
constexpr int kXml = 0x102;

// Declares what the policy rows refer to: the interfaces lan and wan, the network lan-net and the
// routing table isp2. The table main is named by some rows without being declared here, and
// filters on it still validate. A new case that names another object needs it added here.
const char kObjects[] = "NETOBJECTS\r\n"
                        "  lan-net 10.0.0.0/24\r\n"
                        "  gw-isp 192.0.2.254\r\n"
                        "END\r\n"
                        "IFACES\r\n"
                        "  lan BUILTIN { DRIVER \"e1000\" TYPE \"PCI\" SLOT 3 BUS 1 PORT 1 } 10.0.0.1 10.0.0.255\r\n"
                        "  wan BUILTIN { DRIVER \"e1000\" TYPE \"PCI\" SLOT 4 BUS 1 PORT 1 } 192.0.2.1 192.0.2.255\r\n"
                        "END\r\n"
                        "LOGHOSTS\r\n"
                        "  NAME syslog1 SYSLOG 10.0.0.5 { FACILITY local3 PORT 514 }\r\n"
                        "END\r\n"
                        "ROUTES\r\n"
                        "  PBRTABLE isp2 ORDERING FIRST\r\n"
                        "  wan 0.0.0.0/0 192.0.2.253\r\n"
                        "END\r\n";

// The process ospf1 that FROMSYS and EXPORT_OSPF name. It is kept apart from the other objects
// because LoadPolicy puts it after the policy section, so the rows name the process before the
// text declares it.
const char kOspf[] = "OSPFROUTER\r\n"
                     "  NAME ospf1\r\n"
                     "  ROUTERID 10.0.0.1\r\n"
                     "  AREA backbone ID 0.0.0.0\r\n"
                     "  IFACE lan AREA backbone\r\n"
                     "END\r\n";

// Wraps the rows in their section header and END, between the objects and the OSPF process, and
// loads the whole as one configuration. END is appended directly, so the last row must bring its
// own line break.
std::unique_ptr<CFWCfg> LoadPolicy(const std::string& rows, uint32_t firmware = 8700000)
{
    return roundtrip::LoadAt(std::string(kObjects) + "DYNROUTINGPOLICY\r\n" + rows + "END\r\n" + kOspf, firmware);
}

std::string Rows(CFWCfg& doc, int flags) { return roundtrip::SectionText(doc, "DYNROUTINGPOLICY", flags); }

void ExpectRoundTrip(CFWCfg& doc) { roundtrip::ExpectRoundTrip(doc, "DYNROUTINGPOLICY"); }

// The reference points into the document, so the document must outlive it. The section has to
// exist, which holds for a document loaded through LoadPolicy, as that writes its header every
// time.
CFWCfgDynRoutingPolicySect& Policies(CFWCfg& doc)
{
    return *dynamic_cast<CFWCfgDynRoutingPolicySect*>(doc.FindSection("DYNROUTINGPOLICY"));
}

TEST(DynRouting, FiltersAndActionsInBothForms)
{
    // Each case holds one filter with its actions. The expected strings are searched for inside
    // the written section, so they cover the filter's block and not what surrounds it.
    const struct {
        const char* rows;
        uint32_t firmware;
        // The written order is fixed and need not be that of the input: in the first case METRIC
        // 10-20 comes first in the row, but is written after DESTIFACE, DESTNET_IN and TAG.
        // DESTNET itself is read and comes back as DESTNET_IN.
        const char* text;
        // Values are translated as well as renamed: ROUTETYPE 2 becomes External2 and
        // OVERRIDESTATIC yes becomes True. LIMITMETRIC 5-100 appears as LimitMetricRange, while
        // 0-100 leaves no attribute.
        const char* xml;
    } cases[] = {
        // Ranges, route type and both actions; LIMITMETRIC 0-100 is not written.
        {"  FILTER FROMSYS ospf1 NAME f1 METRIC 10-20 TAG 1-2 ROUTETYPE 2 DESTIFACE lan DESTNET lan-net\r\n"
         "  ACTION EXPORT_OSPF ospf1 SETTAG 7 LIMITMETRIC 0-100 SETFORWARD 10.0.0.9\r\n"
         "  ACTION ADDROUTE isp2 OFFSMETRIC 2 LIMITMETRIC 0-100 OVERRIDESTATIC yes PROXYARP lan, wan\r\n",
         8700000,
         "  FILTER FROMSYS ospf1 NAME f1 DESTIFACE lan DESTNET_IN lan-net TAG 1-2 METRIC 10-20 ROUTETYPE 2 \r\n"
         "  ACTION EXPORT_OSPF ospf1 SETTAG 7 SETFORWARD 10.0.0.9 \r\n"
         "  ACTION ADDROUTE isp2 OVERRIDESTATIC yes OFFSMETRIC 2 PROXYARP lan, wan \r\n\r\n",
         "  <DynamicRoutingRule Name=\"f1\" From=\"OSPFProcess\" OSPFProcess=\"ospf1\" DestinationInterface=\"lan\" "
         "DestinationNetworkIn=\"lan-net\" OSPFTagRange=\"1-2\" MetricRange=\"10-20\" OSPFRouteType=\"External2\" >\r\n"
         "  <DynamicRoutingRuleExportOSPF ExportToProcess=\"ospf1\" SetTag=\"7\" SetForward=\"10.0.0.9\" />\r\n"
         "  <DynamicRoutingRuleAddRoute Destination=\"isp2\" OffsetMetric=\"2\" OverrideStatic=\"True\" "
         "ProxyARPInterfaces=\"lan, wan\" />\r\n"
         "  </DynamicRoutingRule>\r\n"},
        // With a receiver the FILTER line ends in its XLOG and an empty line.
        {"  FILTER FROMTABLE main NAME f2 XLOG { Dest All warning }\r\n"
         "  ACTION ADDROUTE isp2 LIMITMETRIC 5-100\r\n",
         8700000,
         "  FILTER FROMTABLE main NAME f2 XLOG { Dest All warning }  \r\n\r\n"
         "  ACTION ADDROUTE isp2 LIMITMETRIC 5-100 \r\n\r\n",
         "  <DynamicRoutingRule Name=\"f2\" From=\"RoutingTable\" RoutingTable=\"main\" LogEnabled=\"True\" "
         "LogSeverity=\"Warning\" >\r\n"
         "  <DynamicRoutingRuleAddRoute Destination=\"isp2\" LimitMetricRange=\"5-100\" />\r\n"
         "  </DynamicRoutingRule>\r\n"},
        // Without a receiver nothing about logging, whatever the default severity.
        {"  FILTER FROMTABLE isp2 NAME f3\r\n  ACTION EXPORT_OSPF ospf1\r\n", 8600000,
         "  FILTER FROMTABLE isp2 NAME f3 \r\n  ACTION EXPORT_OSPF ospf1 \r\n\r\n",
         "  <DynamicRoutingRule Name=\"f3\" From=\"RoutingTable\" RoutingTable=\"isp2\" >\r\n"
         "  <DynamicRoutingRuleExportOSPF ExportToProcess=\"ospf1\" />\r\n"
         "  </DynamicRoutingRule>\r\n"},
        // A FILTER row under REM stays disabled, with the actions that follow it.
        {"REM FILTER FROMTABLE isp2 NAME f4\r\n  ACTION EXPORT_OSPF ospf1\r\n", 8700000,
         "  REM FILTER FROMTABLE isp2 NAME f4 \r\n  ACTION EXPORT_OSPF ospf1 \r\n\r\n",
         "  <DynamicRoutingRule Name=\"f4\" From=\"RoutingTable\" RoutingTable=\"isp2\" disabled=\"1\" >\r\n"
         "  <DynamicRoutingRuleExportOSPF ExportToProcess=\"ospf1\" />\r\n"
         "  </DynamicRoutingRule>\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        auto doc = LoadPolicy(c.rows, c.firmware);
        const std::string text = Rows(*doc, 0);
        EXPECT_NE(std::string::npos, text.find(c.text)) << text;
        const std::string xml = Rows(*doc, kXml);
        EXPECT_NE(std::string::npos, xml.find(c.xml)) << xml;
        // Index 0 is the case's only filter. The REM case relies on a disabled filter still being
        // counted and still validating.
        CFWCfgDRPolicySect* filter = Policies(*doc).GetFilter(0);
        EXPECT_TRUE(filter->Validate()) << filter->GetErrorText();
        // The two action kinds live in sections of different types, so both are cast to the common
        // base to share one loop. Cases with a single kind of action leave the other section
        // without one, and that section must validate too.
        for (CFWCfgSect* actions : {static_cast<CFWCfgSect*>(filter->GetOSPFActions()),
                                    static_cast<CFWCfgSect*>(filter->GetAddRouteActions())}) {
            EXPECT_TRUE(actions->Validate());
            // The section's own check and those of its rows are separate calls, so the rows are
            // asked one by one, which also gives the error text of the row that failed.
            for (int i = 0; i < actions->GetItemCount(); ++i)
                EXPECT_TRUE(actions->GetItem(i)->Validate()) << actions->GetItem(i)->GetErrorText();
        }
        ExpectRoundTrip(*doc);
    }
}

// A comment line belongs to the row after it, or to the section's end: written once, and the
// written text reads back to the same text.
TEST(DynRouting, CommentsBetweenFiltersAndBeforeEndAreKeptOnce)
{
    // The comments stand where their owner is least clear: between two actions of different kinds,
    // before the next filter and before END. Both filters carry both kinds of action, so a comment
    // could be written by more than one section.
    auto doc = LoadPolicy("  FILTER FROMTABLE main NAME a\r\n"
                          "  ACTION ADDROUTE isp2\r\n"
                          "  # between the actions\r\n"
                          "  ACTION EXPORT_OSPF ospf1\r\n"
                          "  # before b\r\n"
                          "  FILTER FROMTABLE main NAME b\r\n"
                          "  ACTION ADDROUTE isp2\r\n"
                          "  ACTION EXPORT_OSPF ospf1\r\n"
                          "  # at the end\r\n");
    const std::string text = Rows(*doc, 0);
    for (const char* comment : {"# between the actions", "# before b", "# at the end"}) {
        const size_t at = text.find(comment);
        EXPECT_NE(std::string::npos, at) << comment << "\n" << text;
        // If the first search failed, at + 1 wraps round to 0 and this search finds nothing
        // either, so a missing comment fails only the check above.
        EXPECT_EQ(std::string::npos, text.find(comment, at + 1)) << comment << "\n" << text;
    }
    ExpectRoundTrip(*doc);
}

TEST(DynRouting, SeverityByFirmware)
{
    for (uint32_t firmware : {8600000u, 8700000u}) {
        auto doc = LoadPolicy("  FILTER FROMTABLE main\r\n", firmware);
        // The filter has no XLOG, so its severity is the default. The expected value is taken from
        // the loaded document, not written out per firmware.
        EXPECT_EQ(SeverityWithoutReceiver(doc.get()), Policies(*doc).GetFilter(0)->GetLogSeverity()) << firmware;
    }
}

TEST(DynRouting, ChecksAndRenames)
{
    // The steps below change this one document in turn, and each starts from the state the last
    // one left. The closing comment follows an EXPORT_OSPF action, so it becomes the last row of
    // the OSPF action section.
    auto doc = LoadPolicy("  FILTER FROMTABLE isp2 NAME f1\r\n"
                          "  ACTION ADDROUTE isp2\r\n"
                          "  ACTION EXPORT_OSPF ospf1\r\n"
                          "  # after the last action\r\n");
    CFWCfgDRPolicySect* filter = Policies(*doc).GetFilter(0);
    // The filter passes although its OSPF action section fails its own check further down:
    // validating a filter does not report a trailing comment row among its actions.
    EXPECT_TRUE(filter->Validate());
    filter->SetSourceName("nosuchtable");
    EXPECT_FALSE(filter->Validate());
    EXPECT_EQ("No valid routing table is specified", std::string(filter->GetErrorText().Str()));
    // Only the kind of source changes here. The name is still nosuchtable, now looked up as an
    // OSPF process, hence the different message.
    filter->SetFromTable(0);
    EXPECT_FALSE(filter->Validate());
    EXPECT_EQ("No valid AS is specified", std::string(filter->GetErrorText().Str()));
    // A blank name counts as no source given, which is reported differently from a name that
    // matches nothing.
    filter->SetSourceName(" ");
    EXPECT_FALSE(filter->Validate());
    EXPECT_EQ("From \"system\" has to be specified for this filter", std::string(filter->GetErrorText().Str()));
    // A last comment row.
    CFWCfgDRAOSPFSect* exports = filter->GetOSPFActions();
    // Fatal on purpose, since an empty section would make the last-row check below meaningless.
    ASSERT_GE(exports->GetItemCount(), 1);
    EXPECT_FALSE(exports->Validate());
    EXPECT_EQ("Last row cannot be a commentrow", std::string(exports->GetErrorText().Str()));
    // An action naming only unknown tables ends with none.
    auto* addRoute = static_cast<CFWCfgDRAddRoute*>(filter->GetAddRouteActions()->GetItem(0));
    // Passes while the destination is still isp2, so the failure below comes from the new table
    // list alone.
    EXPECT_TRUE(addRoute->Validate());
    EXPECT_EQ(0, addRoute->SetDestTablesText("nosuch, other"));
    EXPECT_FALSE(addRoute->Validate());
    EXPECT_EQ("No valid routing table is specified", std::string(addRoute->GetErrorText().Str()));
    // Renaming the filter renames its action sections.
    filter->RenameSubSect("renamed");
    // RenameSubSect takes the bare name, and each section puts its own prefix before it. The
    // filter's source is still blank at this point, so a rename does not depend on the filter
    // being valid.
    EXPECT_EQ("DRP_renamed", std::string(filter->GetName().Str()));
    EXPECT_EQ("DRA_OSPF_renamed", std::string(filter->GetOSPFActions()->GetName().Str()));
    EXPECT_EQ("DRA_ADDROUTE_renamed", std::string(filter->GetAddRouteActions()->GetName().Str()));
}

}  // namespace
