// Where the conversion's reports point: the 8.x block an unconverted line is told with, and
// the name messages give an entry that has none, both as the user finds them in the 8.x text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

const char kLanDmzLab[] =
    "IFACES\r\n"
    "  lan BUILTIN { DRIVER \"e1000\" SLOT 3 } 10.10.0.1 10.10.255.255\r\n"
    "  dmz BUILTIN { DRIVER \"e1000\" SLOT 4 } 10.20.0.1 10.20.0.255\r\n"
    "REM lab BUILTIN { DRIVER \"e1000\" SLOT 5 } 10.50.0.1 10.50.0.255\r\n"
    "END\r\n";

std::string XmlOf(CFWCfg& doc)
{
    CString out;
    EXPECT_EQ(1, doc.Write(out, 0x102, 4, "2024-05-06 07:08", nullptr));
    return out.Str();
}

// Before the mend, the lines of entries held off for switched-off interfaces were told as
// IFACEGROUPS lines (the section being written when the pass found them), in files without
// that block; the line of a rule on a group of switched-off interfaces alone was not told at
// all; and an L2TP server's line was told as "PPTPL2TPSERVERIFACES", a block no 8.x file has.
TEST(MessagePlaces, AnUnconvertedLineIsToldWithTheBlockItStandsIn)
{
    const struct {
        const char* what;
        std::string text;
        std::vector<std::pair<uint32_t, const char*>> lines;  // every unconverted line and its block
        const char* message;                                  // a piece of the XML's messages
    } cases[] = {
        {"patterns matching a switched-off interface",
         std::string(kLanDmzLab) +
             "ACCESS\r\n"
             "  NAME acc-off DROP lab* 10.50.0.0/16\r\n"
             "END\r\n"
             "RULES\r\n"
             "  NAME t-off DROP lab* 0.0.0.0/0 dmz 10.20.0.0/24 ALL\r\n"
             "END\r\n",
         {{7, "ACCESS"}, {10, "RULES"}},
         "ERROR: t-off: source interface \"lab*\" names no interface or interface group that 9.x can hold"},
        {"a group of switched-off interfaces alone",
         std::string(kLanDmzLab) +
             "IFACEGROUPS\r\n"
             "  alloff lab\r\n"
             "END\r\n"
             "ACCESS\r\n"
             "  NAME acc-off DROP lab* 10.50.0.0/16\r\n"
             "END\r\n"
             "RULES\r\n"
             "  NAME t-alloff DROP alloff 0.0.0.0/0 dmz 10.20.0.0/24 ALL\r\n"
             "  NAME t-off DROP lab* 0.0.0.0/0 dmz 10.20.0.0/24 ALL\r\n"
             "END\r\n",
         {{10, "ACCESS"}, {13, "RULES"}, {14, "RULES"}},
         "ERROR: t-alloff: source interface \"alloff\" names no interface or interface group that 9.x can hold; the "
         "entry is written disabled."},
        {"an L2TP server listening on an exclusion",
         "IFACES\r\n"
         "  lan BUILTIN { DRIVER \"e1000\" SLOT 3 } 10.10.0.1 10.10.255.255\r\n"
         "  wan BUILTIN { DRIVER \"e1000\" SLOT 4 } 198.51.100.2 198.51.100.255\r\n"
         "  l2 L2TPSERVER { LOCALIP 198.51.100.2 SRCIF -wan PPP { IPPOOL { POOL 10.1.251.10-10.1.251.200 } } } "
         "10.1.251.1 255.255.255.255\r\n"
         "  l3 L2TPSERVER { LOCALIP 198.51.100.3 SRCIF wan PPP { IPPOOL { POOL 10.1.252.10-10.1.252.200 } } } "
         "10.1.252.1 255.255.255.255\r\n"
         "END\r\n"
         "RULES\r\n"
         "  NAME dial-in ALLOW l2, l3 10.1.0.0/16 lan 10.10.0.0/16 ALL\r\n"
         "END\r\n",
         {{4, "IFACES"}},
         "ERROR: l2: interface \"-wan\" names no interface"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FlushCfgMessages();
        auto doc = fltest::LoadDocument(c.text);
        const std::string xml = XmlOf(*doc);
        EXPECT_NE(std::string::npos, xml.find(c.message)) << xml;
        std::vector<uint32_t> marked = doc->GetErrorLines();
        std::sort(marked.begin(), marked.end());
        std::vector<uint32_t> expected;
        for (const auto& [line, block] : c.lines) {
            expected.push_back(line);
            EXPECT_EQ(block, std::string(doc->GetErrorLineSection(line).Str())) << "line " << line;
        }
        EXPECT_EQ(expected, marked);
        FlushCfgMessages();
    }
}

// Routes have no name: before the mend their messages named them "cfgitem (position: n)",
// which the user cannot find in the 8.x file. They are named as their line opens, with it.
TEST(MessagePlaces, ARouteIsNamedByItsInterfaceNetworkAndLine)
{
    const std::string text = std::string(kLanDmzLab) +
                             "ROUTES\r\n"
                             "  lan 10.60.0.0/16 10.10.0.254 MONITOR { PING }\r\n"
                             "  SWITCHED lan, dmz 10.70.0.0/16 0.0.0.0 METRIC 3000000000\r\n"
                             "  dmz 10.80.0.0/16 10.20.0.254 METRIC 3000000000\r\n"
                             "END\r\n";
    FlushCfgMessages();
    auto doc = fltest::LoadDocument(text);
    const std::string xml = XmlOf(*doc);
    for (const char* message :
         {"<!-- WARNING: route lan 10.60.0.0/16 (line 7): Ping poll is not valid in 9.x (replaced by HostMonitor)",
          "<!-- WARNING: route SWITCHED lan, dmz 10.70.0.0/16 (line 8): Metric 3000000000 is above the 9.x maximum",
          "<!-- WARNING: route dmz 10.80.0.0/16 (line 9): Metric 3000000000 is above the 9.x maximum"})
        EXPECT_NE(std::string::npos, xml.find(message)) << message << "\n" << xml;
    EXPECT_EQ(std::string::npos, xml.find("cfgitem (position: ")) << xml;
    FlushCfgMessages();
}

}  // namespace
