// The interface a PPPoE tunnel runs over (PHYSIFACE), through the real parser: a 9.x tunnel runs
// over an Ethernet interface only. Any other PHYSIFACE is kept for the 8.x text, told in an
// ERROR, and its line marked; the tunnel and what names it are written as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/interfaces/CFWCfgPPPIface.h"
#include "tests/support/ReferenceCheck.h"
#include "tests/support/TestDocument.h"

namespace {

constexpr const char* kDate = "2024-05-06 07:08";

// A VLAN on a live and on a switched-off Ethernet, a GRE tunnel and a group, then the tunnel
// (line 15, over the PHYSIFACE given) and a rule through it.
std::string TunnelOver(const std::string& physIface)
{
    return "IFACES\r\n"
           "  lan BUILTIN { DRIVER \"e1000\" SLOT 3 } 10.10.0.1 10.10.255.255\r\n"
           "  wan BUILTIN { DRIVER \"e1000\" SLOT 4 } 198.51.100.2 198.51.100.255\r\n"
           "REM lab BUILTIN { DRIVER \"e1000\" SLOT 5 } 10.50.0.1 10.50.0.255\r\n"
           "  gre1 GRE { REMOTEIP 198.51.100.7 LOCALIP 198.51.100.2 } 10.9.1.1 10.9.1.255\r\n"
           "END\r\n"
           "VLAN\r\n"
           "  v7 wan 7 10.57.0.1 10.57.0.255\r\n"
           "  v5 lab 5 10.55.0.1 10.55.0.255\r\n"
           "END\r\n"
           "IFACEGROUPS\r\n"
           "  uplinks wan, v7\r\n"
           "END\r\n"
           "IFACES\r\n"
           "  dsl PPPOE { PHYSIFACE " +
           physIface +
           " USERNAME \"u\" PASSWORD \"p\" AUTHTYPE PAP IPNAME ip_dsl } ip_dsl 0.0.0.0\r\n"
           "END\r\n"
           "RULES\r\n"
           "  NAME t-up NAT lan 10.10.0.0/16 dsl 0.0.0.0/0 ALL\r\n"
           "END\r\n";
}

constexpr uint32_t kTunnelLine = 15;

// The conversion messages the XML holds, one a line ("ERROR: ..."), of the kinds given.
std::string MessagesOf(const std::string& xml, std::initializer_list<const char*> kinds)
{
    std::string lines;
    for (const char* kind : kinds) {
        const std::string opening = std::string("<!-- ") + kind + ": ";
        for (size_t at = xml.find(opening); at != std::string::npos; at = xml.find(opening, at + 1))
            lines += xml.substr(at + 5, xml.find(" -->", at) - at - 5) + "\n";
    }
    return lines;
}

// Before the mend a PHYSIFACE naming a VLAN, a tunnel, a group or nothing was dropped without a
// word: the tunnel had no line in 9.x, and its 8.x text lost PHYSIFACE and did not load again.
TEST(PppoeCarrier, APhysIfaceThatIsNoEthernetIsKeptToldAndMarked)
{
    const char* const tail =
        ". The tunnel is written without an Ethernet interface: set it up again on the 9.x side before traffic over "
        "it can flow.\n";
    const struct {
        const char* physIface;
        const char* cause;  // the ERROR's cause; null for an Ethernet, which the tunnel runs over
    } cases[] = {
        {"wan", nullptr},
        {"v7", "is a VLAN, which a 9.x PPPoE tunnel cannot run over"},
        {"v5", "is a VLAN, which a 9.x PPPoE tunnel cannot run over"},
        {"gre1", "is a GRE tunnel, which a 9.x PPPoE tunnel cannot run over"},
        {"uplinks", "is an interface group, which a 9.x PPPoE tunnel cannot run over"},
        {"nosuch", "names no interface; a 9.x PPPoE tunnel runs over an Ethernet interface only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.physIface);
        auto doc = fltest::LoadDocument(TunnelOver(c.physIface), {.capabilities = 0x11});
        CString out;
        ASSERT_EQ(1, doc->Write(out, 0x102, 4, kDate, nullptr));
        const std::string xml = out.Str();
        const size_t tunnel = xml.find("<PPPoETunnel Name=\"dsl\" ");
        ASSERT_NE(std::string::npos, tunnel) << xml;
        const std::string element = xml.substr(tunnel, xml.find("/>", tunnel) - tunnel);
        EXPECT_EQ(std::string::npos, element.find("disabled")) << element;
        // The rule over the tunnel is written as it was, whatever the tunnel runs over.
        EXPECT_NE(std::string::npos, xml.find("<IPRule Name=\"t-up\" Action=\"NAT\" LogEnabled=\"False\" "
                                              "SourceInterface=\"lan\" SourceNetwork=\"10.10.0.0/16\" "
                                              "DestinationInterface=\"dsl\" DestinationNetwork=\"0.0.0.0/0\" "
                                              "Service=\"all_services\" />"))
            << xml;
        if (!c.cause) {
            EXPECT_NE(std::string::npos, element.find("EthernetInterface=\"wan\" ")) << element;
            EXPECT_EQ("", MessagesOf(xml, {"ERROR"}));
            EXPECT_TRUE(doc->GetErrorLines().empty());
        } else {
            EXPECT_EQ(std::string::npos, element.find("EthernetInterface")) << element;
            EXPECT_EQ(std::string("ERROR: dsl: PHYSIFACE \"") + c.physIface + "\" " + c.cause + tail,
                      MessagesOf(xml, {"ERROR"}));
            EXPECT_EQ(std::vector<uint32_t>{kTunnelLine}, doc->GetErrorLines());
            EXPECT_EQ("IFACES", std::string(doc->GetErrorLineSection(kTunnelLine).Str()));
        }
        // The reference check reads the PHYSIFACE from the parser: bound, or named with the text.
        std::vector<fltest::ParsedReference> references;
        std::string report;
        ASSERT_TRUE(fltest::ParsedReferences(TunnelOver(c.physIface), *doc, references, &report)) << report;
        EXPECT_TRUE(std::any_of(references.begin(), references.end(), [&](const fltest::ParsedReference& r) {
            return r.entry == "dsl" && r.field == "PHYSIFACE" && r.text == c.physIface;
        }));
        const std::string messages = MessagesOf(xml, {"ERROR", "WARNING", "INFO", "IGNORED"});
        EXPECT_EQ(std::vector<std::string>{}, fltest::UnaccountedReferences(references, xml, messages));
        // The 8.x text keeps the PHYSIFACE, passes the parser's recheck and is a fixed point.
        CString text;
        int recheck = -1;
        ASSERT_EQ(1, doc->Write(text, 0, 4, kDate, &recheck));
        EXPECT_EQ(1, recheck) << doc->GetParserOutput().Str();
        EXPECT_NE(std::string::npos, text.Str().find(std::string("PPPOE { PHYSIFACE ") + c.physIface + " "))
            << text.Str();
        auto again = fltest::LoadDocument(text.Str(), {.capabilities = 0x11});
        CString second, xmlAgain;
        ASSERT_EQ(1, again->Write(second, 0, 4, kDate, nullptr));
        EXPECT_EQ(text.Str(), second.Str());
        ASSERT_EQ(1, again->Write(xmlAgain, 0x102, 4, kDate, nullptr));
        EXPECT_EQ(xml, xmlAgain.Str());
    }
}

// The kept PHYSIFACE names the interface by its name (a rename is in the model-edit table): a
// tunnel given an Ethernet interface, or an Ethernet interface that takes the name, lets it go.
TEST(PppoeCarrier, AKeptPhysIfaceGivesWayToAnEthernet)
{
    auto doc = fltest::LoadDocument(TunnelOver("nosuch"), {.capabilities = 0x11});
    auto* tunnel = dynamic_cast<CFWCfgPPPoETunnel*>(doc->FindInterface("dsl"));
    ASSERT_NE(nullptr, tunnel);
    doc->FindInterface("lan")->SetName("nosuch");
    EXPECT_EQ("", std::string(tunnel->GetPhysIfaceText().Str()));
    ASSERT_NE(nullptr, tunnel->GetEthernet());
    EXPECT_EQ("nosuch", std::string(tunnel->GetEthernet()->GetName().Str()));
    doc = fltest::LoadDocument(TunnelOver("v7"), {.capabilities = 0x11});
    tunnel = dynamic_cast<CFWCfgPPPoETunnel*>(doc->FindInterface("dsl"));
    ASSERT_NE(nullptr, tunnel);
    tunnel->SetEthernet(doc->FindEthernetIface("wan"));
    EXPECT_EQ("", std::string(tunnel->GetPhysIfaceText().Str()));
    EXPECT_NE(std::string::npos, tunnel->GetCfgText().Str().find("PHYSIFACE wan ")) << tunnel->GetCfgText().Str();
}

}  // namespace
