// OSPF processes and areas through the real parser: the written 8.x text reads back to the
// same tree and writes the same bytes again.
#include <gtest/gtest.h>

#include <string>

#include "cfgmodel/CFWCfg.h"
#include "cfgmodel/routing/CFWCfgOSPF.h"

namespace {

constexpr const char* kDate = "2024-05-06 07:08";

std::string LoadAndWrite(const std::string& input, CString* xml = nullptr)
{
    CFWCfg doc("gw", "192.0.2.1", 3, kDate, 0, 0x400, 8700000, nullptr, "", nullptr);
    doc.CreateDefaultSections();
    EXPECT_EQ(1, doc.Load(input.c_str())) << doc.GetParserOutput();
    EXPECT_TRUE(doc.GetErrorLines().empty());
    CString written;
    int recheck = -1;
    EXPECT_EQ(1, doc.Write(written, 0, 4, kDate, &recheck)) << doc.GetParserOutput();
    EXPECT_EQ(1, recheck);
    if (xml)
        doc.Write(*xml, CFGWRITE_XML, 4, kDate, nullptr);
    return written.Str();
}

// The OSPFROUTER sections of a written text.
std::string OspfPart(const std::string& text)
{
    const size_t begin = text.find("\r\nOSPFROUTER\r\n");
    const size_t end = text.rfind("END\r\n", text.find("\r\nACCESS") == std::string::npos ? text.size() : text.size());
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin);
}

TEST(OspfParser, TheTreeReadsBackTheSame)
{
    const std::string text =
        "NETOBJECTS\r\n"
        "  ext_net  10.9.0.0/16\r\n"
        "END\r\n"
        "IFACES\r\n"
        "lan BUILTIN { } 192.168.0.1 192.168.0.255\r\n"
        "wan BUILTIN { } 10.0.0.2 10.0.0.255\r\n"
        "dmz BUILTIN { } 10.2.0.1 10.2.0.255\r\n"
        "opt BUILTIN { } 10.3.0.1 10.3.0.255\r\n"
        "ext BUILTIN { } 10.4.0.1 10.4.0.255\r\n"
        "END\r\n"
        "OSPFROUTER\r\n"
        "  NAME p1\r\n"
        "  ROUTERID 10.1.1.1\r\n"
        "  ROUTERID_HAMASTER 10.1.1.2\r\n"
        "  ROUTERID_HASLAVE 10.1.1.3\r\n"
        "  RFC1583 yes\r\n"
        "  SPF_HOLDTIME 11\r\n"
        "  SPF_DELAY 6\r\n"
        "  LSA_GROUP_PACING 12\r\n"
        "  REFERENCE_BANDWITH 100Mbps\r\n"
        "  MEMORYMAXUSAGE 4096\r\n"
        "  ROUTES_HOLDTIME 46\r\n"
        "  DEBUG { PACKET 1 LSA 2 ROUTE 3 }\r\n"
        "  AUTH TYPE message-digest-key ID 7 METHOD MD5 KEY Md5-k3y\r\n"
        "  AREA bb ID 0.0.0.0\r\n"
        "  # a stub that does not summarise\r\n"
        "  AREA quiet ID 0.0.0.3 STUB { yes SUMMARIZE no METRIC 20 NSSA yes }\r\n"
        "  AREA filtered ID 0.0.0.4 IMPORTFILTER { EXTERNAL ext_net INTERAREA 10.8.0.0/16 }\r\n"
        "  # the LAN side\r\n"
        "  IFACE lan AREA bb NETWORK 192.168.0.0/24 BANDWIDTH 10Mbps\r\n"
        "  IFACE wan AREA bb NETWORK 10.0.0.0/24 IFACETYPE POINT-TO-MULTIPOINT HELLOINTERVAL 10 METRIC 20 PASSIVE yes "
        "AUTH { TYPE authentication-key KEY if-pass }\r\n"
        "  REM IFACE opt AREA quiet NETWORK 10.3.0.0/24 RTRPRIO 5 IGNOREMTU yes\r\n"
        "  IFACE dmz AREA filtered NETWORK 10.2.0.0/24\r\n"
        "  NEIGHBOR wan IP 10.0.0.9 METRIC 3\r\n"
        "  AGGREGATE bb 192.168.0.0/16 ADVERTISE yes\r\n"
        "  AGGREGATE filtered 10.7.0.0/16 ADVERTISE no\r\n"
        "  VLINK v1 TRANSITAREA filtered NEIGHBORID 10.1.1.9 AUTH { TYPE message-digest-key ID 3 METHOD MD5 KEY vl-k3y }\r\n"
        "END\r\n"
        "OSPFROUTER\r\n"
        "  NAME p2\r\n"
        "  REFERENCE_BANDWITH 1500Kbps\r\n"
        "  AUTH TYPE authentication-key KEY pass1\r\n"
        "  AREA edge ID 0.0.0.8 STUB { yes METRIC 1 }\r\n"
        "  IFACE ext AREA edge NETWORK 10.4.0.0/24\r\n"
        "END\r\n";
    CString xml;
    const std::string first = LoadAndWrite(text, &xml);
    const std::string second = LoadAndWrite(first);
    EXPECT_EQ(OspfPart(first), OspfPart(second));
    EXPECT_TRUE(first == second);
    for (const char* piece :
         {"OSPFROUTER\r\n  NAME p1\r\n  ROUTERID 10.1.1.1\r\n  ROUTERID_HAMASTER 10.1.1.2\r\n"
          "  ROUTERID_HASLAVE 10.1.1.3\r\n  RFC1583 yes\r\n  SPF_HOLDTIME 11\r\n  SPF_DELAY 6\r\n"
          "  LSA_GROUP_PACING 12\r\n  REFERENCE_BANDWITH 100Mbps\r\n  MEMORYMAXUSAGE 4096\r\n"
          "  ROUTES_HOLDTIME 46\r\n  DEBUG { PACKET 1 LSA 2 ROUTE 3 }\r\n"
          "  AUTH TYPE message-digest-key ID 7 METHOD MD5 KEY Md5-k3y \r\n\r\n  AREA bb ID 0.0.0.0 \r\n",
          "  # the LAN side\r\n  IFACE lan AREA bb NETWORK 192.168.0.0/24 BANDWIDTH 10Mbps WAITINTERVAL 40 \r\n",
          "  IFACE wan AREA bb NETWORK 10.0.0.0/24 IFACETYPE POINT-TO-MULTIPOINT METRIC 20 HELLOINTERVAL 10 WAITINTERVAL 120 ",
          "PASSIVE yes AUTH { TYPE authentication-key KEY if-pass } \r\n  NEIGHBOR wan IP 10.0.0.9 METRIC 3 \r\n"
          "  AGGREGATE bb 192.168.0.0/16 ADVERTISE yes\r\n\r\n",
          "  AREA quiet ID 0.0.0.3 STUB { yes SUMMARIZE no METRIC 20 NSSA yes } \r\n"
          "  REM IFACE opt AREA quiet NETWORK 10.3.0.0/24 RTRPRIO 5 WAITINTERVAL 40 IGNOREMTU yes \r\n\r\n",
          "  AREA filtered ID 0.0.0.4 IMPORTFILTER { EXTERNAL ext_net INTERAREA 10.8.0.0/16 } \r\n"
          "  IFACE dmz AREA filtered NETWORK 10.2.0.0/24 WAITINTERVAL 40 \r\n"
          "  AGGREGATE filtered 10.7.0.0/16 ADVERTISE no\r\n"
          "  VLINK v1 TRANSITAREA filtered NEIGHBORID 10.1.1.9 AUTH { TYPE message-digest-key ID 3 METHOD MD5 KEY vl-k3y } "
          "\r\n\r\nEND\r\n",
          "  NAME p2\r\n  REFERENCE_BANDWITH 1500Kbps\r\n  AUTH TYPE authentication-key KEY pass1 \r\n\r\n"
          "  AREA edge ID 0.0.0.8 STUB { yes SUMMARIZE yes METRIC 1  } \r\n"})
        EXPECT_NE(std::string::npos, first.find(piece)) << piece << "\n" << OspfPart(first);
    for (const char* piece :
         {"<OSPFProcess Name=\"p1\" RouterID=\"10.1.1.1\" PrivRouterID=\"", "AuthMD5ID=\"7\" AuthMD5Key=\"Md5-k3y\" >", "<OSPFArea Name=\"quiet\" AreaID=\"0.0.0.3\" Stub=\"True\" "
          "StubSummarize=\"False\" StubMetric=\"20\" Comments=\"a stub that does not summarise\" >",
          "FilterExternal=\"ext_net\" FilterInterArea=\"", "quiet: NSSA not supported", "RefBandwidthValue=\"1500\" ",
          "<OSPFInterface Interface=\"lan\" Type=\"Auto\" MetricType=\"Bandwidth\" BandwidthValue=\"10\" "
          "BandwidthUnit=\"Mbps\" UseDefaultAuth=\"True\" HelloInterval=\"10\" RtrDeadInterval=\"40\" ",
          "<OSPFNeighbor Interface=\"p1/bb/wan\" IPAddress=\"10.0.0.9\" Metric=\"3\" />",
          "<OSPFVLink Name=\"v1\" RouterID=\"10.1.1.9\" UseDefaultAuth=\"False\" AuthType=\"MD5Digest\" AuthMD5ID=\"3\" "
          "AuthMD5Key=\"vl-k3y\" />",
          "<OSPFAggregate Network=\"192.168.0.0/16\" Advertise=\"True\" />"})
        EXPECT_NE(std::string::npos, xml.Str().find(piece)) << piece << "\n" << xml.Str().substr(xml.Str().find("<!-- OSPFROUTER"), 6000);
}

}  // namespace
