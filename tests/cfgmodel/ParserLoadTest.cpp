// Sections loaded from the real 8.x parser: comment lines attach as with the fake, and the
// PLAINTEXT blocks of the text become plain-text sections that write back their lines.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "IoFixture.h"
#include "cfgmodel/core/CFWCfgPlainTextSect.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgmodel/core/CFWCfgSettingsSect.h"
#include "cfgmodel/interfaces/CFWCfgL2TPServer.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/routing/CFWCfgPBRTables.h"
#include "cfgmodel/routing/CFWCfgRoutes.h"
#include "ReportTexts.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(ParserLoad, CertificateRowsTakeTheirCommentsAndPlainTextBlocksComeBack)
{
    Cfg_SetVersion(8400000);
    const std::string text =
        "CERTIFICATES\r\n"
        "  # A\r\n"
        "  # B\r\n"
        "  # C\r\n"
        "  CERT R { CERTFILE r.cer }\r\n"
        "REM CERT old { CERTFILE o.cer }\r\n"
        "  # T\r\n"
        "END\r\n"
        "notes PLAINTEXT AFTER CERTIFICATES\r\n"
        "  first <line> & more\r\n"
        "# kept as it is\r\n"
        "END\r\n";
    ASSERT_EQ(1, Cfg_ParseBuffer(text.c_str(), text.size())) << Cfg_TakeOutput();

    CFWCfg doc;
    auto* sect = new IoSect(&doc, "CERTIFICATES");
    ASSERT_TRUE(sect->Parse());
    CfgPlaintextSection* blocks = Cfg_TakePlaintextSections();
    ASSERT_NE(nullptr, blocks);
    for (CfgPlaintextSection* block = blocks; block->name[0]; ++block)
        doc.AddSection(new CFWCfgPlainTextSect(&doc, block->name, block->after, block->text.data));
    Cfg_FreePlaintextSections(blocks);
    Cfg_Cleanup();
    Cfg_SetVersion(8000000);

    ASSERT_EQ(5, sect->GetItemCount());
    EXPECT_EQ("A", sect->GetItem(0)->GetOwnComment().Str());
    EXPECT_EQ("B", sect->GetItem(1)->GetOwnComment().Str());
    EXPECT_EQ("C", sect->GetItem(2)->GetOwnComment().Str());
    EXPECT_FALSE(sect->GetItem(2)->IsDisabled());
    EXPECT_TRUE(sect->GetItem(3)->IsDisabled());
    EXPECT_TRUE(sect->GetItem(4)->IsComment());

    EXPECT_EQ("\r\nCERTIFICATES\r\n"
              "  # A\r\n  # B\r\n  # C\r\n  CERT R { CERTFILE r.cer }\r\n"
              "  REM CERT old { CERTFILE o.cer }\r\n"
              "  # T\r\nEND\r\n\r\n"
              "notes PLAINTEXT AFTER CERTIFICATES\r\n"
              "  first <line> & more\r\n# kept as it is\r\nEND\r\n\r\n",
              WriteSections(doc, 0));
}

}  // namespace

namespace {

TEST(ParserLoad, AWrittenDocumentOfCommentsAndPlainTextParsesAgain)
{
    auto doc = fltest::NewDocument();
    const std::string text =
        "# a comment\r\n"
        "notes PLAINTEXT AFTER ROUTES\r\n"
        "  anything <at> all & more\r\n"
        "END\r\n"
        "last PLAINTEXT\r\n"
        "END\r\n";
    ASSERT_EQ(1, doc->Load(text.c_str())) << doc->GetParserOutput();
    CString out;
    int recheck = -1;
    EXPECT_EQ(1, doc->Write(out, 0, 4, "2024-05-06 07:08", &recheck)) << doc->GetParserOutput() << "\n" << out;
    EXPECT_EQ(1, recheck);
    EXPECT_NE(std::string::npos, out.Str().find("notes PLAINTEXT AFTER ROUTES\r\n  anything <at> all & more\r\nEND\r\n"));
    EXPECT_NE(std::string::npos, out.Str().find("last PLAINTEXT\r\nEND\r\n"));
}

}  // namespace

namespace {

// Loads the 8.x text into a gateway's document and writes it back as 8.x text.
void LoadAndWrite(const std::string& input, uint32_t capabilities, std::string& out)
{
    auto doc = fltest::NewDocument({.capabilities = capabilities});
    ASSERT_EQ(1, doc->Load(input.c_str())) << doc->GetParserOutput();
    CString written;
    ASSERT_EQ(1, doc->Write(written, 0, 4, "2024-05-06 07:08", nullptr));
    out = written.Str();
}

// Loads the 8.x text into a gateway's document with VPN and writes it as the wizard's XML.
std::string LoadAndWriteXml(const std::string& text)
{
    auto doc = fltest::LoadDocument(text);
    CString xml;
    EXPECT_EQ(1, doc->Write(xml, 0x102, 4, "2024-05-06 07:08", nullptr));
    return xml.Str();
}

// Loads the text, writes it, loads that and writes again: the two writes must be the same
// bytes and hold every piece. Answers the first write.
std::string ExpectStableRoundTrip(const std::string& text, uint32_t capabilities,
                                  std::initializer_list<const char*> pieces)
{
    std::string first;
    std::string second;
    LoadAndWrite(text, capabilities, first);
    LoadAndWrite(first, capabilities, second);
    EXPECT_EQ(first, second) << capabilities;
    for (const char* piece : pieces)
        EXPECT_NE(std::string::npos, first.find(piece)) << piece << "\n" << first;
    return first;
}

TEST(ParserLoad, SettingsRoundTripThroughTheRealCatalogue)
{
    const std::string text =
        "SETTINGS\r\n"
        "  MaxConnections  4096\r\n"
        "  LogChecksumErrors  NO\r\n"
        "  SomethingNew  with \"odd\" text\r\n"
        "END\r\n";
    ExpectStableRoundTrip(text, 0x3, {"  MaxConnections  4096\r\n", "  LogChecksumErrors  NO\r\n",
        "  SomethingNew  with \"odd\" text\r\n"});
}

}  // namespace

namespace {

TEST(ParserLoad, NetworkObjectsRoundTripThroughTheRealParser)
{
    const std::string text =
        "NETOBJECTS\r\n"
        "  # hosts\r\n"
        "  srv1  10.0.0.1\r\n"
        "  srv2  10.0.0.2\r\n"
        "  lan  192.168.1.0/24\r\n"
        "  pool  10.0.1.10 - 10.0.1.20\r\n"
        "  servers  srv1, srv2, -10.0.0.7 USERAUTH { staff }\r\n"
        "REM old  10.9.9.9\r\n"
        "END\r\n";
    ExpectStableRoundTrip(text, 0x13, {"  # hosts\r\n  srv1  10.0.0.1\r\n", "  lan  192.168.1.0/24\r\n",
        "  pool  10.0.1.10 - 10.0.1.20\r\n", "  servers  srv1,srv2,-10.0.0.7 USERAUTH { staff }\r\n",
        "  REM old  10.9.9.9\r\n"});
}

TEST(ParserLoad, IpAndNatPoolsRoundTripThroughTheRealParser)
{
    const std::string text =
        "IFACES\r\n"
        "  lan BUILTIN { } 10.0.0.1 10.0.0.255\r\n"
        "  dmz BUILTIN { } 10.2.0.1 10.2.0.255\r\n"
        "END\r\n"
        "IPPOOL\r\n"
        "  # leases\r\n"
        "  NAME dhcp DHCP { IFACE lan PREFETCH 5 MAXFREE 5 MAXCLIENTS 9 MACRANGE 00-10-00-00-00-01-00-10-00-00-00-09 }\r\n"
        "  NAME direct DHCP { SERVERIP 192.168.1.1 SENDERIP 10.0.0.1 IPFILTER 10.1.0.0/16 }\r\n"
        "END\r\n"
        "NATPOOL\r\n"
        "  NAME p1 IPRANGE 192.0.2.10-192.0.2.20 TYPE STATEFUL EXPIRE 300 PROXYARP lan, dmz\r\n"
        "  NAME p2 IPPOOL { NAME dhcp NUM 4 } TYPE STATELESS PROXYARP ALL\r\n"
        "END\r\n";
    ExpectStableRoundTrip(text, 0x11, {"  # leases\r\n  NAME dhcp DHCP { IFACE lan MACRANGE 00-10-00-00-00-01-00-10-00-00-00-09 "
        "MAXFREE 5 PREFETCH 5 MAXCLIENTS 9  } \r\n",
        "  NAME p1 IPRANGE 192.0.2.10 - 192.0.2.20 TYPE STATEFUL PROXYARP lan,dmz EXPIRE 300 ",
        "  NAME p2 IPPOOL { NAME dhcp NUM 4  } TYPE STATELESS PROXYARP ALL \r\n"});
}

TEST(ParserLoad, InterfacesTunnelsAndGroupsRoundTripThroughTheRealParser)
{
    const std::string text =
        "IFACES\r\n"
        "  # cards\r\n"
        "  lan MTU 1500 BUILTIN { DRIVER \"e1000\" TYPE \"PCI\" SLOT 3 BUS 1 PORT 1 MEDIA \"1000baseTx\" FULL_DUPLEX } "
        "10.0.0.1 SLAVE { BUILTIN { DRIVER \"e1000\" SLOT 4 HALF_DUPLEX } 10.0.0.2 } NOCHB SHARED { IP 10.0.0.3 } "
        "10.0.0.255\r\n"
        "  wan PBR main DHCPCLIENT { ENABLED YES AUTONAMES TRUE AUTOGWNAME TRUE PREFLEASETIME 120 } "
        "BUILTIN { DRIVER \"Tulip\" SLOT 5 RECVMCAST ON } 0.0.0.0 0.0.0.0\r\n"
        "  ext DHCPCLIENT { ENABLED YES IPNAME ext_ip BRNAME ext_br NETNAME ext_net GWNAME ext_gw "
        "LEASEFILTER 10.0.0.0/8 } NULL 0.0.0.0 0.0.0.0\r\n"
        "REM dmz NULL 192.168.9.1 192.168.9.255\r\n"
        "  # tunnels\r\n"
        "  t1 MTU 1400 GRE { REMOTEIP 198.51.100.1 LOCALIP 10.0.0.1 SESSIONKEY 3000000000 CHKSUM yes } "
        "10.9.1.1 10.9.1.255\r\n"
        "  l1 LOOPBACK lan 192.168.5.1 192.168.5.255\r\n"
        "  # dsl\r\n"
        "  dsl MTU 1492 PPPOE { PHYSIFACE lan SERVICENAME \"any service\" USERNAME \"user@isp\" PASSWORD \"pa ss\" "
        "IPNAME dsl_ip DNSNAME1 dsl_dns1 AUTHTYPE pap AUTHTYPE chap DEMANDDIAL { ACTIVITYSENSING both IDLETIMEOUT 300 } } "
        "0.0.0.0 0.0.0.0\r\n"
        "  dsl2 PPPOE { PHYSIFACE wan AUTONAMES yes AUTHTYPE noauth } 0.0.0.0 0.0.0.0\r\n"
        "  # dial out\r\n"
        "  vpn PPTP { USERNAME \"u\" PASSWORD \"p\" IPNAME vpn_ip AUTHTYPE mschapv2 MPPE { ALGORITHMS rc4-56, rc4-128 } "
        "REMOTEGW 198.51.100.1 NBNSNAME1 wins1 } 0.0.0.0 0.0.0.0\r\n"
        "REM l2 L2TP { AUTONAMES yes AUTHTYPE noauth DEMANDDIAL { ACTIVITYSENSING send IDLETIMEOUT 600 } SRCIP 10.0.0.1 "
        "REMOTEGW DNS { vpn.example.org } } 0.0.0.0 0.0.0.0\r\n"
        "  # dial in\r\n"
        "  srv L2TPSERVER { LOCALIP 10.0.0.1 SRCIF lan ALLOWEDROUTES 0.0.0.0/0 PROXYARP lan, dmz PPP { USEUSERAUTH no "
        "MPPE { ALGORITHMS rc4-128 } IPPOOL { POOL 10.8.0.100 - 10.8.0.199 DNS1 10.0.0.53 NBNS2 10.0.0.54 } } } "
        "10.8.0.1 255.255.255.255\r\n"
        "  psrv PPTPSERVER { LOCALIP 10.0.0.1 SRCIF wan PPP { IPPOOL { POOL 10.8.1.100 - 10.8.1.199 } } } 10.8.1.1 255.255.255.255\r\n"
        "END\r\n"
        "VLAN\r\n"
        "  # tagged\r\n"
        "  lan10 lan 10 10.10.0.1 10.10.0.255 SLAVE_IP 10.10.0.2 SHARED_IP 10.10.0.3 PBR main\r\n"
        "  lan20 lan 4095 0.0.0.0 0.0.0.0\r\n"
        "REM old lan 30 10.30.0.1 10.30.0.255\r\n"
        "END\r\n"
        "IFACEGROUPS\r\n"
        "  inside lan, dmz EQUIVALENT yes\r\n"
        "  outside wan\r\n"
        "END\r\n";
    for (uint32_t capabilities : {0x11u, 0x13u}) {
        std::string first = ExpectStableRoundTrip(text, capabilities, {"  # cards\r\n  lan  MTU 1500 BUILTIN {DRIVER \"e1000\" TYPE \"PCI\" SLOT 3 BUS 1  PORT 1 ",
            "PREFLEASE 120 ", "  REM dmz   Null  192.168.9.1", "  inside  lan,dmz  EQUIVALENT yes\r\n",
            "IPNAME ext_ip BRNAME ext_br NETNAME ext_net GWNAME ext_gw ", " LEASEFILTER 10.0.0.0/8",
            "IFACES\r\n  # tunnels\r\n  t1  MTU 1400 GRE { LOCALIP 10.0.0.1 REMOTEIP 198.51.100.1  CHKSUM yes "
            " SESSIONKEY 3000000000  } ",
            "IFACES\r\n  l1  LOOPBACK lan  192.168.5.1  192.168.5.255 \r\n",
            "VLAN\r\n  # tagged\r\n  lan10  lan  10  10.10.0.1  10.10.0.255  ",
            "  PBR main \r\n  lan20  lan  4095  0.0.0.0  0.0.0.0       \r\n"
            "  REM old  lan  30  10.30.0.1  10.30.0.255       \r\nEND\r\n",
            "IFACES\r\n  # dsl\r\n  dsl  MTU 1492 PPPOE { PHYSIFACE lan SERVICENAME \"any service\"  "
            "USERNAME \"user@isp\" PASSWORD \"pa ss\" DNSNAME1 dsl_dns1 IPNAME dsl_ip AUTHTYPE pap "
            "AUTHTYPE chap  DEMANDDIAL { ACTIVITYSENSING both IDLETIMEOUT 300 }  }  0.0.0.0  0.0.0.0 \r\n"
            "  dsl2   PPPOE { PHYSIFACE wan  AUTONAMES yes AUTHTYPE noauth   }  0.0.0.0  0.0.0.0 \r\n",
            "IFACES\r\n  # dial out\r\n  vpn   PPTP {  USERNAME \"u\" PASSWORD \"p\" IPNAME vpn_ip "
            "AUTHTYPE mschapv2   MPPE { ALGORITHMS rc4-56, rc4-128 } REMOTEGW 198.51.100.1 NBNSNAME1 wins1  }  "
            "0.0.0.0      0.0.0.0  \r\n  REM l2   L2TP {  AUTONAMES yes AUTHTYPE noauth  DEMANDDIAL { "
            "ACTIVITYSENSING send IDLETIMEOUT 600 } SRCIP 10.0.0.1 REMOTEGW DNS { vpn.example.org }  }  "
            "0.0.0.0      0.0.0.0  \r\n",
            "IFACES\r\n  # dial in\r\n  srv    L2TPSERVER { LOCALIP 10.0.0.1 SRCIF lan ALLOWEDROUTES 0.0.0.0/0 "
            "ProxyARP lan, dmz PPP { USEUSERAUTH no  MPPE { ALGORITHMS rc4-128 }  IPPOOL { POOL "
            "10.8.0.100 - 10.8.0.199 DNS1 10.0.0.53 NBNS2 10.0.0.54  }  }  }   10.8.0.1      "
            "255.255.255.255  \r\n  psrv    PPTPSERVER { LOCALIP 10.0.0.1 SRCIF wan PPP { USEUSERAUTH no  "
            "IPPOOL { POOL 10.8.1.100 - 10.8.1.199  }  }  }   10.8.1.1      255.255.255.255  \r\n"});
        bool ha = capabilities & 0x2;
        EXPECT_EQ(ha, first.find("SLAVE { BUILTIN {DRIVER \"e1000\"") != std::string::npos) << first;
        EXPECT_EQ(ha, first.find("SHARED {ip 10.0.0.3 }") != std::string::npos) << first;
        EXPECT_EQ(ha, first.find("Slave_IP 10.10.0.2  Shared_IP 10.10.0.3   PBR main") != std::string::npos) << first;
    }
}

// Rows that once did not read again after a write:
// - the interface kinds are written in blocks of their own, not in the text's order: comment
//   lines after the list's last row stay with it when its block ends before rows of other kinds;
// - DHCP relays and servers on an interface list (bound to a set, whose holders write its text)
//   keep the list as written;
// - ARP entries, IGMP settings and PPTP servers on a text that binds to nothing (an entry kept
//   for the text, whose holders write it) keep the text as written; the server failed the load.
TEST(ParserLoad, RowsThatMoveOrHoldSetsReadAgain)
{
    const std::string ifaces =
        "IFACES\r\n"
        "  lan BUILTIN { DRIVER \"e1000\" SLOT 3 } 10.0.0.1 10.0.0.255\r\n"
        "  dmz BUILTIN { DRIVER \"e1000\" SLOT 4 } 10.0.1.1 10.0.1.255\r\n";
    const struct {
        std::string text;
        std::initializer_list<const char*> pieces;
    } cases[] = {
        {ifaces + "  l1 LOOPBACK lan 192.168.5.1 192.168.5.255\r\n"
                  "  dsl PPPOE { PHYSIFACE lan AUTHTYPE NOAUTH } 0.0.0.0 0.0.0.0\r\n"
                  "  # after the DSL line\r\n"
                  "END\r\n",
         {"AUTHTYPE noauth   }  0.0.0.0  0.0.0.0 \r\n  # after the DSL line\r\nEND\r\n",
          "IFACES\r\n  l1  LOOPBACK lan  192.168.5.1  192.168.5.255 \r\nEND\r\n"}},
        {ifaces + "END\r\n"
                  "DHCPRELAY\r\n"
                  "  NAME r RELAY lan, dmz * 10.0.1.53 10.0.0.0/16\r\n"
                  "END\r\n"
                  "DHCPSERVER\r\n"
                  "  NAME s lan, dmz 10.0.0.100-10.0.0.199 255.255.255.0 OPTIONS { LEASETIME 600 }\r\n"
                  "END\r\n",
         {"  NAME r RELAY  lan, dmz * 10.0.1.53 10.0.0.0/16",
          "  NAME s  lan, dmz  10.0.0.100 - 10.0.0.199  255.255.255.0  "}},
        {ifaces + "  ps PPTPSERVER { LOCALIP 10.0.0.1 SRCIF -lan PPP { IPPOOL { POOL 10.9.0.10-10.9.0.50 } } } "
                  "10.9.0.1 10.9.0.255\r\n"
                  "END\r\n"
                  "ARP\r\n"
                  "  PUBLISH lan, -dmz 10.0.0.7\r\n"
                  "END\r\n"
                  "IGMPSETTINGS\r\n"
                  "  zz* OPTIONS { ROBUSTNESSVARIABLE 3 }\r\n"
                  "END\r\n",
         {"SRCIF -lan ", "  lan, -dmz  10.0.0.7", "  zz* "}},
    };
    for (const auto& c : cases)
        ExpectStableRoundTrip(c.text, 0x11, c.pieces);
}

// A load ends with nothing marked that it made or could change: the sections and the entries.
// Entries that take no change (auto-created objects of one address, made before or by the
// load) keep the mark they were made with. Marks follow changes again after it: up from an
// entry, and from an object to its users.
TEST(ParserLoad, ALoadEndsUnmarkedAndLaterChangesMarkAgain)
{
    const std::string text =
        "IFACES\r\n"
        "  lan BUILTIN { } 10.0.0.1 10.0.0.255\r\n"
        "END\r\n"
        "NETOBJECTS\r\n"
        "  srv  10.0.0.9\r\n"
        "  both  srv, 10.0.0.12\r\n"
        "END\r\n"
        "ARP\r\n"
        "  Static lan 10.0.0.5 00-11-22-33-44-55\r\n"
        "  Publish lan srv 00-11-22-33-44-56\r\n"
        "END\r\n";
    auto doc = fltest::NewDocument({.capabilities = 0x11});
    ASSERT_EQ(1, doc->Load(text.c_str())) << doc->GetParserOutput();
    EXPECT_FALSE(doc->IsLoading());
    EXPECT_FALSE(doc->IsModified());
    int entries = 0, keptMarks = 0;
    for (int i = 0; i < doc->GetSectionCount(); ++i) {
        CFWCfgSect* section = doc->GetSection(i);
        EXPECT_FALSE(section->IsModified()) << section->GetSectionName();
        for (int k = 0; k < section->GetItemCount(); ++k) {
            CFWCfgItem* entry = section->GetItem(k);
            EXPECT_EQ(!entry->IsEditable(), entry->IsModified())
                << section->GetSectionName() << " " << k << " " << entry->GetName().GetString();
            ++entries;
            keptMarks += !entry->IsEditable();
        }
    }
    EXPECT_GE(entries, 8);
    // "any" and "core" of IFACES; the objects of 10.0.0.5 and 10.0.0.12 in NETOBJECTS.
    EXPECT_GE(keptMarks, 4);
    CFWCfgItem* literal = doc->FindNetObject("10.0.0.5", nullptr);
    ASSERT_NE(nullptr, literal);
    ASSERT_TRUE(literal->IsAutoCreated());
    literal->SetModified(0);
    EXPECT_TRUE(literal->IsModified());  // takes no change, this one neither

    CFWCfgItem* srv = doc->FindNetObjectByName("srv", false);
    ASSERT_NE(nullptr, srv);
    CFWCfgSect* arp = doc->FindSection("ARP");
    ASSERT_NE(nullptr, arp);
    ASSERT_EQ(2, arp->GetItemCount());
    EXPECT_EQ(1, srv->SetComment("web"));
    EXPECT_TRUE(srv->IsModified());
    EXPECT_TRUE(srv->GetSection()->IsModified());
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(arp->GetItem(0)->IsModified());
    EXPECT_TRUE(arp->GetItem(1)->IsModified());  // it publishes srv
    EXPECT_TRUE(arp->IsModified());
}

// A section that fails by throwing out of its link step.
class ThrowingLinkSect : public CFWCfgSect {
public:
    using CFWCfgSect::CFWCfgSect;
    int Link() override { throw std::runtime_error("link failed"); }
};

TEST(ParserLoad, ALoadThatThrowsStillReleasesTheParsersStores)
{
    // The comment line is filed in the parser's line index, which points into this text.
    const std::string text =
        "NETOBJECTS\r\n"
        "  # the web server\r\n"
        "  srv  10.0.0.9\r\n"
        "END\r\n";
    auto doc = fltest::NewDocument({.capabilities = 0x11});
    doc->AddSection(new ThrowingLinkSect(doc.get(), nullptr));
    EXPECT_THROW(doc->Load(text.c_str()), std::runtime_error);
    EXPECT_EQ(0u, Cfg_GetLineIndex()->count);
    EXPECT_FALSE(doc->IsLoading());
}

// Each parser store that only some sections read goes back once the last section that reads it
// has loaded, so the sections after it build on that memory instead of beside it: when the chunk
// that held a canary is freed, a section loaded later is still empty. What every section loads
// stays the same.
struct FreedCanary {
    const char* text;        // in the parser's records
    const char* laterSection;
    int laterItemsWhenFreed;
};
FreedCanary g_canaries[] = {
    {"canary_object_7Q", "ROUTES", -1},     // a network object's name
    {"10.0.77.1-10.0.77.9", "ROUTES", -1},  // a network object's value as written
    {"canary_ippool_7Q", "ROUTES", -1},     // an IP pool's name
    {"10.0.0.77", "ROUTES", -1},            // an ARP entry's address as written
    {"canary_natpool_7Q", "DHCPRELAY", -1}, // a NAT pool (rules name NAT pools)
    {"Y2FuYXJ5X2hvc3RfN1E=", "RULES", -1},  // a monitor host's expected response
    {"10.0.0.254", "RULES", -1},            // a route's gateway as written
    {"canary_rule_7Q", "DHCPRELAY", -1},
    {"lan ,canary_ifaces_7Q", "DHCPRELAY", -1},  // a rule's interfaces as written
    {"canary_service_7Q", "DHCPRELAY", -1},      // a service the rule names
    {"canary_iface_7Q", "RULES", -1},            // an interface (routes and ARP entries name some)
};
CFWCfg* g_loadingDoc = nullptr;

void NoteCanaryChunkFreed(const void* chunk, size_t bytes)
{
    const std::string_view data(static_cast<const char*>(chunk), bytes);
    for (FreedCanary& canary : g_canaries) {
        if (canary.laterItemsWhenFreed < 0 && data.find(canary.text) != std::string_view::npos)
            canary.laterItemsWhenFreed = g_loadingDoc->FindSection(canary.laterSection)->GetItemCount();
    }
}

TEST(ParserLoad, StoresGoBackBeforeTheSectionsAfterTheirLastReaderLoad)
{
    const std::string text =
        "IFACES\r\n"
        "  lan BUILTIN { } 10.0.0.1 10.0.0.255\r\n"
        "  canary_iface_7Q BUILTIN { } 10.3.0.1 10.3.0.255\r\n"
        // Listens on a VLAN, which loads after it: bound again in the links, after the
        // interfaces went back.
        "  dialin L2TPSERVER { LOCALIP 10.0.0.1 SRCIF v10 PROXYARP v10, lan PPP { IPPOOL { POOL 10.8.0.100 - "
        "10.8.0.199 } } } 10.8.0.1 255.255.255.255\r\n"
        "END\r\n"
        "VLAN\r\n"
        "  v10 lan 10 10.10.0.1 10.10.0.255\r\n"
        "END\r\n"
        "IFACEGROUPS\r\n"
        "  canary_ifaces_7Q lan\r\n"
        "END\r\n"
        "NETOBJECTS\r\n"
        "  srv  10.0.0.9\r\n"
        "  canary_object_7Q  10.0.0.10\r\n"
        "  range7  10.0.77.1-10.0.77.9\r\n"
        "END\r\n"
        "SERVICES\r\n"
        "  canary_service_7Q TCP DEST 80\r\n"
        "END\r\n"
        "IPPOOL\r\n"
        "  NAME canary_ippool_7Q DHCP { IFACE lan PREFETCH 5 MAXFREE 5 }\r\n"
        "END\r\n"
        "NATPOOL\r\n"
        "  NAME canary_natpool_7Q IPRANGE 192.0.0.0-192.0.0.7 TYPE STATEFUL\r\n"
        "  NAME natp IPRANGE 192.0.1.0-192.0.1.7 TYPE STATEFUL\r\n"
        "END\r\n"
        "ARP\r\n"
        "  STATIC lan 10.0.0.77 00-10-00-00-00-00\r\n"
        "END\r\n"
        "ROUTES\r\n"
        "  lan 10.1.0.0/24 10.0.0.254 MONITOR { HOST { PROTO HTTP URL http://10.0.0.9/check "
        "RESPONSEDATA Y2FuYXJ5X2hvc3RfN1E= } }\r\n"
        "END\r\n"
        "RULES\r\n"
        "  NAME canary_rule_7Q ALLOW lan ,canary_ifaces_7Q 0.0.0.0/0 any srv canary_service_7Q\r\n"
        "  NAT lan 10.0.0.0/24 any 0.0.0.0/0 ALL SETSRC NATPOOL natp\r\n"
        "END\r\n"
        "DHCPRELAY\r\n"
        "  NAME quiet IGNORE lan * srv 10.0.0.0/24\r\n"
        "END\r\n";
    auto doc = fltest::NewDocument({.capabilities = 0x11});
    g_loadingDoc = doc.get();
    CfgPool_SetChunkObserver(NoteCanaryChunkFreed);
    const int loaded = doc->Load(text.c_str());
    CfgPool_SetChunkObserver(nullptr);
    g_loadingDoc = nullptr;
    ASSERT_EQ(1, loaded) << doc->GetParserOutput().Str();
    for (const FreedCanary& canary : g_canaries)
        EXPECT_EQ(0, canary.laterItemsWhenFreed) << canary.text;
    for (const char* section : {"SERVICES", "IPPOOL", "ARP", "ROUTES", "DHCPRELAY"})
        EXPECT_EQ(1, doc->FindSection(section)->GetItemCount()) << section;
    for (const char* section : {"NATPOOL", "RULES"})
        EXPECT_EQ(2, doc->FindSection(section)->GetItemCount()) << section;
    EXPECT_NE(nullptr, doc->FindNetObjectByName("canary_object_7Q", false));
    ASSERT_EQ(1, doc->FindSection("PPTPL2TPSERVERIFACES")->GetItemCount());
    auto* server = static_cast<CFWCfgL2TPServer*>(doc->FindSection("PPTPL2TPSERVERIFACES")->GetItem(0));
    ASSERT_NE(nullptr, server->GetListenIface());
    EXPECT_EQ("v10", server->GetListenIface()->GetName().Str());
    EXPECT_EQ(2, server->GetProxyARPIfaceCount());
}

TEST(ParserLoad, ArpAndDhcpRoundTripThroughTheRealParser)
{
    const std::string text =
        "IFACES\r\n"
        "  lan BUILTIN { } 10.0.0.1 10.0.0.255\r\n"
        "  dmz BUILTIN { } 10.2.0.1 10.2.0.255\r\n"
        "END\r\n"
        "NETOBJECTS\r\n"
        "  srv  10.0.0.9\r\n"
        "  pool_range  10.1.0.10 - 10.1.0.200\r\n"
        "END\r\n"
        "IFACEGROUPS\r\n"
        "  inside lan, dmz\r\n"
        "END\r\n"
        "ARP\r\n"
        "  # gateway\r\n"
        "  Static lan 10.0.0.5 00-11-22-33-44-55\r\n"
        "  Publish inside 10.0.0.6 00-11-22-33-44-56\r\n"
        "  XPublish lan, dmz srv 00-11-22-33-44-57\r\n"
        "REM Static dmz 10.2.0.8 00-11-22-33-44-58\r\n"
        "  Dynamic dmz 10.2.0.9\r\n"
        "END\r\n"
        "DHCPRELAY\r\n"
        "  # relays\r\n"
        "  NAME quiet IGNORE dmz * srv 10.2.0.0/24\r\n"
        "  NAME fwd1 RELAY lan * srv 10.0.0.0/24 ADDROUTE { LOCALIP 10.0.0.1 GW 10.0.0.254 PROXYARP lan, dmz } "
        "OPTIONS { MAXPERIFACE 10 AGENTIP SEND ALLOWNULLOFFERS YES }\r\n"
        "  NAME fwd2 BOOTPFWD inside * 10.0.0.7 10.0.0.0/8\r\n"
        "END\r\n"
        "DHCPSERVERPOOL\r\n"
        "  NAME hosts\r\n"
        "  IPRANGE { pool_range NETMASK 255.255.0.0 }\r\n"
        "  STATIC { 10.1.0.10 MAC 00-0a-00-00-00-01 }\r\n"
        "  STATIC { 10.1.0.11 MAC 00-0a-00-00-00-02 }\r\n"
        "END\r\n"
        "DHCPSERVER\r\n"
        "  # servers\r\n"
        "  NAME plain lan 10.0.0.100 - 10.0.0.199 255.255.255.0 OPTIONS { GW 10.0.0.1 LEASETIME 3600 "
        "DNS1 10.0.0.2 DOMAIN example.org TFTPSERVER \"boot\\\\srv\" BOOTFILE \"pxe.0\" "
        "CUSTOM { CODE 10 TYPE UINT8LIST PARAM 1, 2, 3 } CUSTOM { CODE 11 TYPE UINT32 PARAM 4000000000 } "
        "CUSTOM { CODE 12 TYPE BINARY PARAM \"0AFF\" } CUSTOM { CODE 13 TYPE STRING PARAM \"a b\" } "
        "CUSTOM { CODE 14 TYPE IP4LIST PARAM 10.0.0.1, 10.0.0.2 } }\r\n"
        "  dmz pool_range 255.255.0.0 POOL hosts OPTIONS { LEASETIME 3600 }\r\n"
        "REM NAME hostless dmz 10.3.0.0/24 255.255.255.0 OPTIONS { LEASETIME 600 }\r\n"
        "END\r\n";
    // The pool is written as the generated section the server row names; integer lists keep
    // their ", " separators, which the parser reads back.
    ExpectStableRoundTrip(text, 0x11, {"ARP\r\n  # gateway\r\n  Static  lan  10.0.0.5  00-11-22-33-44-55\r\n"
        "  Publish  inside  10.0.0.6  00-11-22-33-44-56\r\n"
        "  XPublsh  inside  srv  00-11-22-33-44-57\r\n"
        "  REM Static  dmz  10.2.0.8  00-11-22-33-44-58\r\n"
        "  Dynamic  dmz  10.2.0.9  00-00-00-00-00-00\r\nEND\r\n",
        "DHCPRELAY\r\n  # relays\r\n  NAME quiet IGNORE  dmz *    \r\n"
        "  NAME fwd1 RELAY  lan * srv 10.0.0.0/24 ADDROUTE { LOCALIP 10.0.0.1 GW 10.0.0.254 "
        "PROXYARP lan,dmz }  OPTIONS { MAXPERIFACE 10 AGENTIP SEND ALLOWNULLOFFERS YES  }\r\n"
        "  NAME fwd2 BOOTPFWD  inside * 10.0.0.7 10.0.0.0/8  \r\nEND\r\n",
        "DHCPSERVERPOOL\r\n  NAME DHCPServerPool_0\r\n  IPRANGE { pool_range NETMASK 255.255.0.0 }\r\n"
        "  STATIC { 10.1.0.10 MAC 00-0a-00-00-00-01 }\r\n"
        "  STATIC { 10.1.0.11 MAC 00-0a-00-00-00-02 }\r\n",
        "DHCPSERVER\r\n  # servers\r\n  NAME plain  lan  10.0.0.100 - 10.0.0.199  255.255.255.0  "
        "OPTIONS { GW 10.0.0.1 DNS1 10.0.0.2 LEASETIME 3600 DOMAIN example.org "
        "TFTPSERVER \"boot\\\\srv\" BOOTFILE \"pxe.0\" CUSTOM { CODE 10 TYPE UINT8LIST PARAM 1, 2, 3 } "
        "CUSTOM { CODE 11 TYPE UINT32 PARAM 4000000000 } CUSTOM { CODE 12 TYPE BINARY PARAM \"0AFF\" } "
        "CUSTOM { CODE 13 TYPE STRING PARAM \"a b\" } "
        "CUSTOM { CODE 14 TYPE IP4LIST PARAM 10.0.0.1, 10.0.0.2 } }  \r\n",
        "  dmz  pool_range  255.255.0.0  POOL DHCPServerPool_0 OPTIONS { LEASETIME 3600 }  \r\n"
        "  REM NAME hostless  dmz  10.3.0.0/24  255.255.255.0  OPTIONS { LEASETIME 600 }  \r\nEND\r\n"});
}

}  // namespace

namespace {

TEST(ParserLoad, SettingsConvertThroughTheRealCatalogue)
{
    const std::string text =
        "SETTINGS\r\n"
        "  MaxConnections  4096\r\n"
        "  LogChecksumErrors  NO\r\n"
        "  TCPOPT_SACK  StripLog\r\n"
        "  TimeSync_TimeServerIP1  \"ntp.example.org\"\r\n"
        "  TimeSync_TimeZoneOffs  2\r\n"
        "END\r\n";
    auto doc = fltest::NewDocument({.capabilities = 0x3});
    ASSERT_EQ(1, doc->Load(text.c_str())) << doc->GetParserOutput();
    CString out;
    ASSERT_EQ(1, doc->Write(out, CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS, 4, "2024-05-06 07:08", nullptr));
    std::string xml = out.Str();
    for (const char* piece : {"MaxConnections=\"4096\" MaxConnections_Dynamic=\"false\" />",
                              "  <IPSettings LogChecksumErrors=\"NO\" ", "TCPOPT_SACK=\"StripLog\" ",
                              "TimeSyncServer1=\"dns:ntp.example.org\" ", "TimeSyncEnable=\"true\" ",
                              "TimeZone=\"120\" ", "<HighAvailability Enabled=\"true\" SyncIface=\"sync\" "})
        EXPECT_NE(std::string::npos, xml.find(piece)) << piece;
    // The catalogue's own values all pass their keyword checks.
    EXPECT_EQ(std::string::npos, xml.find("is not valid"));
    if (fltest::RequirePeerTool("xmllint")) {
        EXPECT_EQ("", fltest::XmlProblems(xml));
    }
    // After the write the document holds the 8.x forms again.
    auto* server =
        static_cast<CFWCfgSetting*>(doc->FindSection("SETTINGS")->FindInSubSects("TimeSync_TimeServerIP1", false));
    EXPECT_STREQ("ntp.example.org", server->GetValueText());
}

}  // namespace

namespace {

// The algorithms, lifetime and proposal lists a tunnel of these tests names.
constexpr const char kIpsecProposals[] =
    "  ALGORITHM aes CIPHER TYPE \"aes-cbc\" MIN_KEY_SIZE 128 MAX_KEY_SIZE 256 DEFAULT_KEY_SIZE 128\r\n"
    "  ALGORITHM sha1 HASH TYPE \"sha1\"\r\n"
    "  ALGORITHM hmac-sha1 HMAC TYPE \"hmac-sha1-96\"\r\n"
    "  LIFE ike-life HARD 28800 0\r\n"
    "  PROPOSAL ike-aes IKE CIPHER aes HASH sha1 LIFE ike-life\r\n"
    "  PROPOSAL esp-aes ESP CIPHER aes HMAC hmac-sha1 LIFE ike-life TUNNEL\r\n"
    "  PROPOSALLIST ike-list ike-aes\r\n"
    "  PROPOSALLIST esp-list esp-aes\r\n";

// An interface group the model cannot hold (an exclusion) makes the document text-mode only; the parser's own warnings of the file stay in what the user sees,
// after the text-mode sentence.
TEST(ParserLoad, TextModeOnlyDocumentsKeepTheParsersWarnings)
{
    const std::string text =
        "NETOBJECTS\r\n"
        "  lan-net 10.0.0.0/24\r\n"
        "END\r\n"
        "LOGHOSTS\r\n"
        "  NAME syslog1 SYSLOG 10.0.0.5 { FACILITY local3 }\r\n"
        "  NAME both GROUP { syslog1 }\r\n"
        "END\r\n"
        "IPSEC\r\n"
        + std::string(kIpsecProposals) +
        "  AUTH psk1 PSK { ASCII \"group-test-secret\" }\r\n"
        "  CONN vpn-branch LOCAL_NET lan-net REMOTE_NET 172.16.0.0/16 REMOTE_GW 198.51.100.7 IKEPROPLIST ike-list "
        "IPSECPROPLIST esp-list AUTH psk1\r\n"
        "END\r\n"
        "IFACES\r\n"
        "  lan BUILTIN { DRIVER \"e1000\" } 10.0.0.1 10.0.0.255\r\n"
        "END\r\n"
        // An exclusion is kept as text (a wildcard is expanded now): the group's line is marked.
        "IFACEGROUPS\r\n"
        "  inside *, -lan\r\n"
        "END\r\n";
    auto doc = fltest::NewDocument({.configVersion = 1});
    ASSERT_EQ(1, doc->Load(text.c_str())) << doc->GetParserOutput();
    EXPECT_TRUE(doc->IsTextModeOnly());
    const std::string output = doc->GetParserOutput().Str();
    const std::string sentence = "This configuration can only be edited via the text-mode editor.";
    EXPECT_EQ(0u, output.find(sentence)) << output;
    EXPECT_NE(std::string::npos, output.find("Cfg Warning (S1728) line 6 section 'LOGHOSTS'", sentence.size()))
        << output;
    EXPECT_EQ(output.find(sentence), output.rfind(sentence)) << output;
    EXPECT_EQ(std::string::npos, output.find("group-test-secret"));
}

}  // namespace

namespace {

// A gateway without the VPN capability has no IPSEC section, yet its text may hold tunnels:
// before, they left both outputs without a word. Each write files one WARNING naming them
// and their lines are recorded as unconverted; the pre-shared key stays out of the message.
TEST(ParserLoad, TunnelsOfAGatewayWithoutVpnAreNamed)
{
    const std::string text =
        "NETOBJECTS\r\n"
        "  lan-net 10.0.0.0/24\r\n"
        "END\r\n"
        "IPSEC\r\n"
        + std::string(kIpsecProposals) +
        "  AUTH psk1 PSK { ASCII \"no-vpn-secret\" }\r\n"
        "  CONN east LOCAL_NET lan-net REMOTE_NET 172.16.0.0/16 REMOTE_GW 198.51.100.7 IKEPROPLIST ike-list "
        "IPSECPROPLIST esp-list AUTH psk1\r\n"
        "  CONN west LOCAL_NET lan-net REMOTE_NET 172.17.0.0/16 REMOTE_GW 198.51.100.8 IKEPROPLIST ike-list "
        "IPSECPROPLIST esp-list AUTH psk1\r\n"
        "END\r\n";
    for (uint32_t capabilities : {0x0u, 0x1u}) {
        SCOPED_TRACE(capabilities);
        FlushCfgMessages();
        auto doc = fltest::NewDocument({.capabilities = capabilities, .configVersion = 1});
        ASSERT_EQ(1, doc->Load(text.c_str())) << doc->GetParserOutput();
        CString written;
        ASSERT_EQ(1, doc->Write(written, 0x102, 4, "2024-05-06 07:08", nullptr));
        const std::string messages = FlushCfgMessages().Str() + written.Str();
        const std::string warning =
            "WARNING: IPSEC: This Wardhollow has no VPN capability: 2 tunnels are not converted (east, west)";
        if (capabilities) {
            EXPECT_EQ(std::string::npos, messages.find("IPSEC: This Wardhollow")) << messages;
            continue;
        }
        EXPECT_NE(std::string::npos, messages.find(warning)) << messages;
        EXPECT_EQ(std::string::npos, messages.find("no-vpn-secret"));
        EXPECT_TRUE(doc->IsTextModeOnly());
        EXPECT_EQ((std::vector<uint32_t>{14, 15}), doc->GetErrorLines());
    }
}

// Routes of every form read back from their own 8.x lines: switched, proxy ARP on all and on
// a list, local IP, metric, and a monitor polling ICMP, TCP and HTTP hosts.
TEST(ParserLoad, RoutesRoundTripThroughTheRealParser)
{
    const std::string text =
        "IFACES\r\n"
        "  lan BUILTIN { } 10.0.0.1 10.0.0.255\r\n"
        "  dmz BUILTIN { } 10.2.0.1 10.2.0.255\r\n"
        "  wan BUILTIN { } 192.0.2.1 192.0.2.255\r\n"
        "END\r\n"
        "ROUTES\r\n"
        "  # the office\r\n"
        "  lan 10.0.0.0/24\r\n"
        "  wan 0.0.0.0/0 192.0.2.254 METRIC 10 PROXYARP lan, dmz LOCALIP { 192.0.2.1 }\r\n"
        "REM dmz 10.2.0.0/24 10.2.0.254 PROXYARP ALL\r\n"
        "  SWITCHED lan, dmz 10.5.0.0/24\r\n"
        "  wan 198.51.100.0/24 192.0.2.253 MONITOR { IFACE ARP ARPINTERVAL 500 PING GRACEPERIOD 30 "
        "REQREACHABLE 2 HOST { IP 198.51.100.9 PROTO ICMP } HOST { IP 198.51.100.10 PORT 443 REQUIRED yes PROTO TCP } "
        "HOST { PROTO HTTP URL http://198.51.100.11/check RESPONSEDATA b2s= } }\r\n"
        "END\r\n";
    const std::string out = ExpectStableRoundTrip(text, 0x1, {
        "ROUTES\r\n  # the office\r\n  lan  10.0.0.0/24 0.0.0.0\r\n",
        "  wan  0.0.0.0/0  192.0.2.254 METRIC 10  ProxyARP lan, dmz   LocalIP { 192.0.2.1 } \r\n",
        "  REM dmz  10.2.0.0/24  10.2.0.254  ProxyARP ANY \r\n",
        "  SWITCHED lan, dmz   10.5.0.0/24 0.0.0.0\r\n",
        " MONITOR { IFACE ARP ARPINTERVAL 500 PING  GRACEPERIOD 30  REQREACHABLE 2 ",
        " HOST { IP 198.51.100.10 PORT 443 REQUIRED yes ",
        "PROTO HTTP URL http://198.51.100.11/check RESPONSEDATA b2s=  }  } \r\n",
    });
    EXPECT_EQ(std::string::npos, out.find("HOST { IP 0.0.0.0")) << out;
}

}  // namespace

namespace {

// An HTTP monitor's URL may name network objects, "$(name)", which the 8.x gateway replaced by
// the object's address, URL-encoded (a range "10.0.0.5 - 10.0.0.6" reads 10.0.0.5%20-%2010.0.0.6,
// as python3's urllib.parse.quote with "-._" safe gives it), before it asked: RequestURL carries
// the URL it asked for, in the main table and a policy table alike, while the 8.x line keeps the
// references as written.
// A name that is no single address or range fails the route line in the parser, as on the 8.x
// gateway, and the load with it: the error names the reference and its line.
TEST(ParserLoad, MonitorUrlsRequestWhatThe8xGatewayRequested)
{
    const std::string objects =
        "NETOBJECTS\r\n"
        "  gw-lan 10.0.0.1\r\n"
        "  farm 10.0.0.5-10.0.0.6\r\n"
        "  pair gw-lan, farm\r\n"
        "END\r\n"
        "IFACES\r\n"
        "  lan BUILTIN { } 10.0.0.1 10.0.0.255\r\n"
        "END\r\n";
    const std::string text = objects +
        "ROUTES\r\n"
        "  lan 10.0.0.0/24 0.0.0.0 MONITOR { HOST { PROTO HTTP URL http://10.0.0.9/probe?from=$(gw-lan)&to=$(farm) } "
        "HOST { PROTO HTTP URL httppost://u%41:pw@10.0.0.9:8080/a/$(farm)?b=$(gw-lan)&c } "
        "HOST { PROTO HTTP URL http://10.0.0.9 } }\r\n"
        "END\r\n"
        "ROUTES\r\n"
        "  PBRTABLE via-lan ORDERING ONLY\r\n"
        "  lan 0.0.0.0/0 10.0.0.254 MONITOR { HOST { PROTO HTTP URL http://10.0.0.9/$(gw-lan) } }\r\n"
        "END\r\n";
    auto doc = fltest::NewDocument();
    ASSERT_EQ(1, doc->Load(text.c_str())) << doc->GetParserOutput();

    CString xml;
    ASSERT_EQ(1, doc->Write(xml, CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS, 8, "2024-05-06 07:08", nullptr));
    std::vector<std::string> requested;
    const std::string key = "RequestURL=\"";
    for (size_t at = xml.Str().find(key); at != std::string::npos; at = xml.Str().find(key, at + 1)) {
        const size_t begin = at + key.size();
        requested.push_back(std::string(xml.Str()).substr(begin, std::string(xml.Str()).find('"', begin) - begin));
    }
    EXPECT_EQ((std::vector<std::string>{"http://10.0.0.9/probe?from=10.0.0.1&amp;to=10.0.0.5%20-%2010.0.0.6",
                                        "httppost://u%41:pw@10.0.0.9:8080/a/10.0.0.5%20-%2010.0.0.6?b=10.0.0.1&amp;c",
                                        "http://10.0.0.9", "http://10.0.0.9/10.0.0.1"}),
              requested)
        << xml.Str();

    CString back;
    ASSERT_EQ(1, doc->Write(back, 0, 8, "2024-05-06 07:08", nullptr));
    for (const char* written : {"URL http://10.0.0.9/probe?from=$(gw-lan)&to=$(farm) ",
                                "URL httppost://u%41:pw@10.0.0.9:8080/a/$(farm)?b=$(gw-lan)&c ",
                                "URL http://10.0.0.9/$(gw-lan) "})
        EXPECT_NE(std::string::npos, back.Str().find(written)) << written << "\n" << back.Str();

    const struct {
        const char* url;
        const char* error;
    } refused[] = {
        {"http://10.0.0.9/x?n=$(nosuch)", "HostMonitor: Path component: $(nosuch): No such netobject"},
        {"httppost://10.0.0.9/x?n=$(pair)", "HostMonitor: Querystring component: $(pair): Netobject is not a host / range"},
    };
    for (const auto& r : refused) {
        auto bad = fltest::NewDocument();
        const std::string line = std::string("  lan 10.0.2.0/24 0.0.0.0 MONITOR { HOST { PROTO HTTP URL ") + r.url + " } }\r\n";
        EXPECT_EQ(0, bad->Load((objects + "ROUTES\r\n" + line + "END\r\n").c_str())) << r.url;
        const std::string output = bad->GetParserOutput().Str();
        EXPECT_NE(std::string::npos, output.find("CFG ERROR (S2722) line 10 section 'ROUTES'")) << output;
        EXPECT_NE(std::string::npos, output.find(r.error)) << output;
    }
}

}  // namespace

namespace {

// A route read from a row takes both monitoring intervals from it (the load makes its routes
// without reading SETTINGS); a route made afterwards, in the main table or a policy table,
// starts from the SETTINGS values as the 8.x gateway does.
TEST(ParserLoad, LoadedRoutesKeepTheirRowsIntervalsAndNewRoutesTakeTheSettings)
{
    const std::string text =
        "SETTINGS\r\n"
        "  RFO_ARPPollInterval  1001\r\n"
        "  RFO_PingPollInterval  2002\r\n"
        "END\r\n"
        "IFACES\r\n"
        "  lan BUILTIN { } 10.0.0.1 10.0.0.255\r\n"
        "  wan BUILTIN { } 192.0.2.1 192.0.2.255\r\n"
        "END\r\n"
        "ROUTES\r\n"
        "  lan 10.0.0.0/24\r\n"
        "  wan 198.51.100.0/24 192.0.2.253 MONITOR { IFACE ARP ARPINTERVAL 500 PING PINGINTERVAL 700 }\r\n"
        "END\r\n"
        "ROUTES\r\n"
        "  PBRTABLE via-dsl ORDERING ONLY\r\n"
        "  wan 0.0.0.0/0 192.0.2.254 MONITOR { IFACE ARP ARPINTERVAL 300 }\r\n"
        "END\r\n";
    auto doc = fltest::NewDocument({.capabilities = 0x3});
    ASSERT_EQ(1, doc->Load(text.c_str())) << doc->GetParserOutput();
    auto* routes = dynamic_cast<CFWCfgRoutesSect*>(doc->FindSection("ROUTES"));
    ASSERT_NE(nullptr, routes);
    ASSERT_EQ(2, routes->GetItemCount());
    auto* plain = static_cast<CFWCfgRouteBase*>(routes->GetItem(0));
    auto* monitored = static_cast<CFWCfgRouteBase*>(routes->GetItem(1));
    EXPECT_EQ(0u, plain->GetArpInterval());
    EXPECT_EQ(0u, plain->GetPingInterval());
    EXPECT_EQ(500u, monitored->GetArpInterval());
    EXPECT_EQ(700u, monitored->GetPingInterval());
    auto* tables = dynamic_cast<CFWCfgPBRTablesSect*>(doc->FindSection("PBR_TABLES"));
    ASSERT_NE(nullptr, tables);
    CFWCfgPBRTableSect* dsl = tables->FindTable("via-dsl");
    ASSERT_NE(nullptr, dsl);
    ASSERT_EQ(1, dsl->GetItemCount());
    EXPECT_EQ(300u, static_cast<CFWCfgRouteBase*>(dsl->GetItem(0))->GetArpInterval());

    for (CFWCfgSect* table : {static_cast<CFWCfgSect*>(routes), static_cast<CFWCfgSect*>(dsl)}) {
        std::unique_ptr<CFWCfgRouteBase> made(static_cast<CFWCfgRouteBase*>(table->CreateItem()));
        EXPECT_EQ(1001u, made->GetArpInterval()) << table->GetName().Str();
        EXPECT_EQ(2002u, made->GetPingInterval()) << table->GetName().Str();
    }
}

}  // namespace

namespace {

// Policy-based routing tables read back from their own 8.x text, with the VLANs, the IP pool
// and the DHCP relay route that name them; in XML each table is a RoutingTable of its own,
// which the VLANs name.
TEST(ParserLoad, PolicyRoutingTablesRoundTripWithWhatNamesThem)
{
    const std::string text =
        "IFACES\r\n"
        "  lan BUILTIN { } 10.0.0.1 10.0.0.255\r\n"
        "  wan BUILTIN { } 192.0.2.1 192.0.2.255\r\n"
        "END\r\n"
        "VLAN\r\n"
        "  v10 lan 10 10.10.0.1 10.10.0.255 PBR via-dsl\r\n"
        "  v20 lan 20 10.20.0.1 10.20.0.255 PBR Via-Cable\r\n"
        "END\r\n"
        "ROUTES\r\n"
        "  lan 10.0.0.0/24\r\n"
        "END\r\n"
        "ROUTES\r\n"
        "  # the DSL line\r\n"
        "  PBRTABLE via-dsl ORDERING ONLY NOIFACEROUTES\r\n"
        "  wan 0.0.0.0/0 192.0.2.254\r\n"
        "  # guests\r\n"
        "REM v10 10.10.0.0/24\r\n"
        "END\r\n"
        "ROUTES\r\n"
        "  PBRTABLE via-cable ORDERING FIRST\r\n"
        "  wan 0.0.0.0/0 192.0.2.253 METRIC 5\r\n"
        "END\r\n"
        "IPPOOL\r\n"
        "  NAME p1 DHCP { IFACE lan PBRTABLE via-dsl }\r\n"
        "END\r\n"
        "DHCPRELAY\r\n"
        "  NAME r1 RELAY lan * 10.0.0.9 10.0.0.0/24 ADDROUTE { PBRTABLE via-cable }\r\n"
        "END\r\n";
    ExpectStableRoundTrip(text, 0x1, {
        "PBR via-dsl \r\n", "PBR Via-Cable \r\n", "PBRTABLE via-dsl ", "PBRTABLE via-cable ",
        "ROUTES\r\n  #the DSL line\r\n  PBRTABLE via-dsl ORDERING Only NOIFACEROUTES\r\n\r\n"
        "  wan  0.0.0.0/0  192.0.2.254\r\n  # guests\r\n  REM v10  10.10.0.0/24 0.0.0.0\r\nEND\r\n",
        "ROUTES\r\n  PBRTABLE via-cable ORDERING First \r\n\r\n  wan  0.0.0.0/0  192.0.2.253 METRIC 5\r\nEND\r\n",
    });

    const std::string x = LoadAndWriteXml(text);
    for (const char* piece : {
             "<VLAN Name=\"v10\" Ethernet=\"lan\" VLANID=\"10\" MemberOfRoutingTable=\"Specific\" RoutingTable=\"via-dsl\" ",
             // PBR Via-Cable names the table via-cable, in its own letters.
             "<VLAN Name=\"v20\" Ethernet=\"lan\" VLANID=\"20\" MemberOfRoutingTable=\"Specific\" RoutingTable=\"via-cable\" ",
             "<!-- ROUTES -->\r\n  <RoutingTable Name=\"via-dsl\" Ordering=\"Only\" Comments=\"the DSL line\" "
             "RemoveInterfaceIPRoutes=\"True\" >\r\n    <Route Network=\"0.0.0.0/0\" Interface=\"wan\" ",
             "<RoutingTable Name=\"via-cable\" Ordering=\"First\" Comments=\"\" >\r\n",
             "  </RoutingTable>\r\n<!-- END -->\r\n",
         }) {
        EXPECT_NE(std::string::npos, x.find(piece)) << piece << "\n" << x;
    }
    EXPECT_EQ(std::string::npos, x.find("Name=\"main\" Ordering")) << "the main table is ROUTES'";
}

}  // namespace

namespace {

// The parser takes "PBRTABLE main" as a table of its own, which no interface, pool or rule can
// name ("main" is the main table to them). The model keeps it in 8.x; 9.x has one table of
// that name, so its XML is left out with an ERROR, and the main table keeps its own routes.
TEST(ParserLoad, APolicyTableNamedMainStaysIn8xAndIsLeftOutOfTheXml)
{
    const std::string text =
        "IFACES\r\n  lan BUILTIN { } 10.0.0.1 10.0.0.255\r\nEND\r\n"
        "ROUTES\r\n  lan 10.0.0.0/24\r\nEND\r\n"
        "ROUTES\r\n  PBRTABLE main\r\n  lan 10.9.0.0/24 10.0.0.254\r\nEND\r\n";
    ExpectStableRoundTrip(text, 0x1, {"ROUTES\r\n  lan  10.0.0.0/24 0.0.0.0\r\nEND\r\n",
                                      "  PBRTABLE main ORDERING Default \r\n\r\n  lan  10.9.0.0/24  10.0.0.254\r\nEND\r\n"});
    FlushCfgMessages();
    const std::string x = LoadAndWriteXml(text);
    EXPECT_EQ(std::string::npos, x.find("10.9.0.0/24")) << x;
    EXPECT_EQ(x.find("<RoutingTable Name=\"main\""), x.rfind("<RoutingTable Name=\"main\"")) << x;
    EXPECT_NE(std::string::npos, x.find("<!-- ERROR: PBR_TABLE_main: in 9.x \"main\" is the main routing "
                                        "table; this table and its 1 routes are left out. -->"))
        << x;
}

}  // namespace

namespace {

// PBR rules read back from their own 8.x lines: tables in both directions or none (the main
// table, which the parser refuses by name), named and own schedules, named and inline services,
// a disabled rule; in XML each is a RoutingRule naming its tables, "main" for none.
TEST(ParserLoad, PolicyRoutingRulesRoundTripThroughTheRealParser)
{
    const std::string text =
        "IFACES\r\n  lan BUILTIN { } 10.0.0.1 10.0.0.255\r\n  wan BUILTIN { } 192.0.2.1 192.0.2.255\r\nEND\r\n"
        "SERVICES\r\n  http TCP DEST 80\r\nEND\r\nSCHEDULES\r\n  office TIMESPEC { MON 08-17 }\r\nEND\r\n"
        "ROUTES\r\n  PBRTABLE dsl\r\n  wan 0.0.0.0/0 192.0.2.254\r\nEND\r\n"
        "ROUTES\r\n  PBRTABLE cable ORDERING FIRST\r\n  wan 0.0.0.0/0 192.0.2.253\r\nEND\r\n"
        "PBRRULES\r\n"
        "  # web by DSL\r\n"
        "  NAME web ROUTE { FWD dsl RET cable } lan 10.0.0.0/24 wan 0.0.0.0/0 http\r\n"
        "  ROUTE { FWD cable } SCHEDULE { NAME office } lan 10.0.0.0/24 any 0.0.0.0/0 TCP 443 443\r\n"
        "  NAME timed ROUTE { } SCHEDULE { TIMESPEC { TUE 9-12 } } lan 10.0.0.0/24 any 0.0.0.0/0 ICMP Echo EchoReply\r\n"
        "REM NAME old ROUTE { RET dsl } lan 10.0.0.0/24 wan 0.0.0.0/0 ALL\r\n"
        "END\r\n";
    const std::string written = ExpectStableRoundTrip(text, 0x1, {
        "PBRRULES\r\n  # web by DSL\r\n  NAME web ROUTE { FWD dsl RET cable }  lan 10.0.0.0/24 wan 0.0.0.0/0 http \r\n",
        "  ROUTE { FWD cable }  SCHEDULE { NAME office }  lan 10.0.0.0/24 any 0.0.0.0/0 TCP 443 443  \r\n",
        "  NAME timed ROUTE { }  SCHEDULE { TIMESPEC { TUE 09-12  }  }  lan 10.0.0.0/24 any 0.0.0.0/0 ICMP EchoReply Echo  \r\n",
        "  REM NAME old ROUTE { RET dsl }  lan 10.0.0.0/24 wan 0.0.0.0/0 All \r\n",
    });
    // A rule's own time specification stays the rule's: SCHEDULES holds office alone.
    EXPECT_NE(std::string::npos, written.find("SCHEDULES\r\n  office TIMESPEC { MON 08-17  } \r\nEND\r\n")) << written;
    const std::string x = LoadAndWriteXml(text);
    for (const char* piece : {
             "<RoutingRule Name=\"web\" ForwardRoutingTable=\"dsl\" ReturnRoutingTable=\"cable\" SourceInterface=\"lan\" "
             "SourceNetwork=\"10.0.0.0/24\" DestinationInterface=\"wan\" DestinationNetwork=\"0.0.0.0/0\" Service=\"http\" "
             "Comments=\"web by DSL\" />",
             "ForwardRoutingTable=\"cable\" ReturnRoutingTable=\"main\" SourceInterface=\"lan\" ",
             "Schedule=\"office\" Service=\"AutoRuleService_",
             "<RoutingRule Name=\"timed\" ForwardRoutingTable=\"main\" ReturnRoutingTable=\"main\" ",
             "<RoutingRule Name=\"old\" ForwardRoutingTable=\"main\" ReturnRoutingTable=\"dsl\" ",
             "<!-- IGNORED: Log is not configurable in 8.x -->",
         }) {
        EXPECT_NE(std::string::npos, x.find(piece)) << piece << "\n" << x;
    }
}

}  // namespace

namespace {


// Before, nothing of the write ran the model's own checks: two schedules of one name reached
// the XML without a word, and only the validation log spoke of them. Now each entry the checks
// refuse is named once, after its section and to the sink: a name used twice as an ERROR, an
// entry the writer already named (an ALG the gateway cannot run) not again, a disabled
// one not at all. A line recorded as unconverted is told with the section that recorded it.
TEST(ParserLoad, EntriesTheModelRefusesAreNamedOnceInTheConversionMessages)
{
    const std::string text =
        "NETOBJECTS\r\n"
        "  lannet 10.0.0.0/24\r\n"
        "END\r\n"
        "SERVICES\r\n"
        "  http TCP DEST 80\r\n"
        "END\r\n"
        "IFACES\r\n"
        "  lan BUILTIN { DRIVER \"e1000\" } 10.0.0.1 10.0.0.255\r\n"
        "END\r\n"
        "SCHEDULES\r\n"
        "  office TIMESPEC { MON 08-17 }\r\n"
        "  Office TIMESPEC { TUE 08-17 }\r\n"
        "REM OFFICE TIMESPEC { WED 08-17 }\r\n"
        "END\r\n"
        "IFACEGROUPS\r\n"
        "  inside *, -lan\r\n"
        "END\r\n"
        "ALG\r\n"
        "  name m\r\n"
        "  type SMTP\r\n"
        "END\r\n";
    FlushCfgMessages();
    auto doc = fltest::NewDocument({.configVersion = 1});
    ASSERT_EQ(1, doc->Load(text.c_str())) << doc->GetParserOutput();
    EXPECT_EQ("IFACEGROUPS", std::string(doc->GetErrorLineSection(16).Str()));
    EXPECT_EQ("", std::string(doc->GetErrorLineSection(99).Str()));

    cfgmodeltest::MessageLog sink;
    CString out;
    ASSERT_EQ(1, doc->Write(out, 0x102, 2, "2024-05-06 07:08", nullptr));
    const std::string xml = out.Str();
    const std::string office = "ERROR: office: The name \"office\" is already in use by another item.";
    const std::string Office = "ERROR: Office: The name \"Office\" is already in use by another item.";
    for (const std::string& message : {office, Office}) {
        EXPECT_EQ(1u, fltest::CountOf(sink.all, message + "\n")) << sink.all;
        EXPECT_EQ(1u, fltest::CountOf(xml, "<!-- " + message + " -->\r\n")) << xml;
    }
    EXPECT_EQ(0u, fltest::CountOf(sink.all, "OFFICE:")) << sink.all;
    // After the schedules, before the next section.
    const size_t schedules = xml.find("<!-- SCHEDULES -->"), named = xml.find("<!-- " + office);
    ASSERT_NE(std::string::npos, schedules);
    EXPECT_LT(schedules, named);
    EXPECT_LT(xml.find("<!-- END -->", schedules), named);
    EXPECT_EQ(std::string::npos, xml.substr(schedules, named - schedules).find("<!-- BLACKLIST -->"));
    // The ALG this gateway cannot run is named by its writer only.
    EXPECT_EQ(1u, fltest::CountOf(sink.all, "m: ")) << sink.all;
    EXPECT_EQ(1u, fltest::CountOf(sink.all, "ERROR: m: This Wardhollow is not configured to support ALG definition type "
                                        "\"SMTP\". The definition is not converted")) << sink.all;
    // A second write says the same again, once.
    sink.all.clear();
    ASSERT_EQ(1, doc->Write(out, 0x102, 2, "2024-05-06 07:08", nullptr));
    EXPECT_EQ(1u, fltest::CountOf(sink.all, office + "\n")) << sink.all;
}

}  // namespace
