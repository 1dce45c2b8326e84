// OSPF processes and areas through the real parser: the written 8.x text reads back to the
// same tree and writes the same bytes again.
#include <gtest/gtest.h>

#include <string>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/routing/CFWCfgOSPF.h"
#include "tests/support/HostileTexts.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

// One fixed date goes into each write, so two writes that are compared byte for byte can't differ
// because of the clock.
constexpr const char* kDate = "2024-05-06 07:08";

// Loads the text, writes it back as 8.x text and returns that, so a test can feed the result in
// again and look for a fixed point. The two pointers are optional extra outputs taken from the
// same loaded document. The checks are EXPECT rather than ASSERT because gtest's fatal assertions
// need a function returning void; a failed check therefore still returns a text, and the caller's
// own checks run on it.
std::string LoadAndWrite(const std::string& input, CString* xml = nullptr, uint32_t firmware = 8700000,
                         std::string* receiver = nullptr)
{
    auto doc = fltest::LoadDocument(input, {.capabilities = 0x400, .firmware = firmware});
    EXPECT_TRUE(doc->GetErrorLines().empty());
    CString written;
    // Starts at a value the check below rejects, so a Write that never sets it fails the test
    // instead of passing by accident.
    int recheck = -1;
    EXPECT_EQ(1, doc->Write(written, 0, 4, kDate, &recheck)) << doc->GetParserOutput();
    EXPECT_EQ(1, recheck);
    if (xml)
        doc->Write(*xml, CFGWRITE_XML, 4, kDate, nullptr);
    if (receiver) {
        // The "?" marks a document with no OSPF section, a section of another type or no process.
        // It has to differ from the empty name, which is a valid result for a process whose
        // receiver is "none"; otherwise a lost process would pass for that case.
        auto* ospf = dynamic_cast<CFWCfgOSPFSect*>(doc->FindSection("OSPF"));
        *receiver = ospf && ospf->GetProcessCount() ? ospf->GetProcess(0)->GetLogReceiverName().Str() : "?";
    }
    return written.Str();
}

// The OSPFROUTER sections of a written text.
std::string OspfPart(const std::string& text)
{
    // The line breaks on both sides make this match a header on a line of its own, not the word
    // inside another row. The slice keeps the leading break.
    const size_t begin = text.find("\r\nOSPFROUTER\r\n");
    const size_t end = text.rfind("END\r\n", text.find("\r\nACCESS") == std::string::npos ? text.size() : text.size());
    // Without a header, substr would throw std::out_of_range for npos, so the guard gives an empty
    // string instead. Two texts that both lost the section then compare equal here, which is why
    // the tests also search for concrete pieces.
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin);
}

// The input is deliberately not in the writer's own layout, so it is never compared with the
// output directly. The first write normalises it, the second must reproduce the first, and the
// piece lists pin what the normalised form and the XML look like.
TEST(OspfParser, TheTreeReadsBackTheSame)
{
    // Rows are grouped by kind here, while the writer groups them by area, so each row has to find
    // its area by name. p1 sets nearly every option; p2 leaves most out and shows that a second
    // process keeps its own settings. The REM row checks that a disabled interface survives along
    // with its options.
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
    // Compares the narrower slice first so that a failure prints only the OSPF rows. The
    // whole-text check after it is a plain bool, which keeps gtest from dumping both full texts.
    EXPECT_EQ(OspfPart(first), OspfPart(second));
    EXPECT_TRUE(first == second);
    // Order is checked inside a piece but not between pieces. The spaces before line ends count,
    // as does the double space after METRIC 1 in p2's stub. Defaults are filled in: p2's area
    // gains SUMMARIZE yes, and lan gains WAITINTERVAL 40. The wan row gets 120 although its
    // HELLOINTERVAL is 10, so that value is not simply four times the row's own interval. NEIGHBOR
    // wan lands under bb because wan belongs to bb.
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
    // The XML spells out what the 8.x text leaves implicit. BANDWIDTH 10Mbps is split into a
    // metric type, the value 10 and a unit; lan has no AUTH and so uses the default, while v1 has
    // its own and does not. A neighbor refers to its interface by the path process/area/interface.
    // The HA router IDs and NSSA must each leave a note.
    for (const char* piece :
         {"<OSPFProcess Name=\"p1\" RouterID=\"10.1.1.1\" RFC1583=\"True\" ", "p1: The HA router IDs have no 9.x form", "AuthMD5ID=\"7\" AuthMD5Key=\"Md5-k3y\" >", "<OSPFArea Name=\"quiet\" AreaID=\"0.0.0.3\" Stub=\"True\" "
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

namespace {

// Interface prefix shared by the two tests below, whose IFACE rows name lan and wan.
constexpr const char* kTwoIfaces =
    "IFACES\r\n"
    "lan BUILTIN { } 192.168.0.1 192.168.0.255\r\n"
    "wan BUILTIN { } 10.0.0.2 10.0.0.255\r\n"
    "END\r\n";

// Every comment line of an OSPF section comes back in the 8.x text where it stood (the head of
// the process before NAME, before an area, before a member row, after the last row), so the
// second write is the first; the XML carries them in the Comments of their elements (a member
// row's earlier lines as a comment group).
TEST(OspfParser, EveryCommentLineIsKept)
{
    // Puts comments at each kind of place: before the section header, before NAME, between process
    // lines, before an area, before a member row and after the last row. Most places get two
    // lines, so that keeping only the nearest one would show.
    const std::string text = std::string(kTwoIfaces) +
                             "# before the header\r\n"
                             "OSPFROUTER\r\n"
                             "  # own one\r\n"
                             "  # own two\r\n"
                             "  NAME p1\r\n"
                             "  # between process lines\r\n"
                             "  ROUTERID 10.1.1.1\r\n"
                             "  # area one\r\n"
                             "  # area two\r\n"
                             "  AREA bb ID 0.0.0.0\r\n"
                             "  IFACE lan AREA bb\r\n"
                             "  # wan one\r\n"
                             "  # wan two\r\n"
                             "  IFACE wan AREA bb\r\n"
                             "  # trailing one\r\n"
                             "  # trailing two\r\n"
                             "END\r\n";
    CString xml;
    const std::string first = LoadAndWrite(text, &xml);
    EXPECT_EQ(first, LoadAndWrite(first));
    // Two of these lines move: the one before the header goes inside the section, and the one
    // between NAME and ROUTERID goes up ahead of NAME. Once all four stand at the head, in input
    // order, a further write has nothing left to move.
    EXPECT_NE(std::string::npos,
              first.find("OSPFROUTER\r\n  # before the header\r\n  # own one\r\n  # own two\r\n"
                         "  # between process lines\r\n  NAME p1\r\n"))
        << OspfPart(first);
    EXPECT_NE(std::string::npos, first.find("  # area one\r\n  # area two\r\n  AREA bb ID 0.0.0.0 \r\n")) << OspfPart(first);
    EXPECT_NE(std::string::npos, first.find("  # wan one\r\n  # wan two\r\n  IFACE wan ")) << OspfPart(first);
    // The blank line and the place before END keep these two apart from the wan row, so the next
    // read doesn't attach them to an interface.
    EXPECT_NE(std::string::npos, first.find("WAITINTERVAL 40 \r\n\r\n  # trailing one\r\n  # trailing two\r\nEND\r\n"))
        << OspfPart(first);
    const std::string x = xml.Str();
    // The process element takes the four head lines and then the two trailing ones, six in all,
    // joined by escaped CR LF pairs. For the wan row the earlier line becomes the group's
    // description and only the last one stays in the row's own Comments.
    for (const char* piece :
         {"AuthType=\"None\" Comments=\"before the header&#13;&#10;own one&#13;&#10;own two&#13;&#10;between process "
          "lines&#13;&#10;trailing one&#13;&#10;trailing two\" >",
          "<OSPFArea Name=\"bb\" AreaID=\"0.0.0.0\" Comments=\"area one&#13;&#10;area two\" >",
          "<CommentGroup Description=\"wan one\" ", "IgnoreMTU=\"False\" Comments=\"wan two\" CommentGroup=\""})
        EXPECT_NE(std::string::npos, x.find(piece)) << piece << "\n" << x.substr(x.find("<!-- OSPFROUTER"));
}

// A process's XLOG names a log receiver of LOGHOSTS: before 8.67 the receiver itself, from
// 8.67 on every receiver ("All", the parser's rule, with its warning). The 8.x text names it
// again; a receiver named "none" leaves the setting empty.
TEST(OspfParser, XlogNamesAReceiverOfTheLogHosts)
{
    // 8600000 stands for the side before 8.67 and 8700000 for the side after it. SYSLOG1 finds
    // syslog1 regardless of case and is written with the declared spelling, and a missing level
    // becomes "default". A bare LOG comes back as XLOG { Dest All notice }.
    const struct {
        uint32_t firmware;
        const char* xlog;
        const char* receiver;  // the receiver the process holds
        const char* written;   // the process's XLOG line in the 8.x text; empty: none
    } cases[] = {
        {8600000, "XLOG { Dest syslog1 warning }", "syslog1", "  XLOG { Dest syslog1 warning }\r\n"},
        {8600000, "XLOG { Dest SYSLOG1 }", "syslog1", "  XLOG { Dest syslog1 default }\r\n"},
        {8600000, "XLOG { Dest fwlog1 crit }", "fwlog1", "  XLOG { Dest fwlog1 crit }\r\n"},
        {8600000, "XLOG { Dest none }", "", ""},
        {8700000, "XLOG { Dest syslog1 warning }", "All", "  XLOG { Dest All warning }\r\n"},
        {8700000, "LOG", "All", "  XLOG { Dest All notice }\r\n"},
    };
    for (const auto& c : cases) {
        // Names the row in failures, including those raised inside LoadAndWrite.
        SCOPED_TRACE(std::string(c.xlog) + " on " + std::to_string(c.firmware));
        // Both receivers are declared for each row, so the difference between syslog1 and All
        // comes from the firmware alone.
        const std::string text = std::string(kTwoIfaces) +
                                 "LOGHOSTS\r\n"
                                 "  NAME syslog1 SYSLOG 10.0.0.9 { }\r\n"
                                 "  NAME fwlog1 FWLOG 10.0.0.12 { }\r\n"
                                 "END\r\n"
                                 "OSPFROUTER\r\n  NAME p1\r\n  " +
                                 c.xlog + "\r\n  AREA bb ID 0.0.0.0\r\n  IFACE lan AREA bb\r\nEND\r\n";
        std::string receiver;
        CString xml;
        // LoadAndWrite expects no error lines, so the warning given from 8.67 on must not be
        // counted as one.
        const std::string first = LoadAndWrite(text, &xml, c.firmware, &receiver);
        EXPECT_EQ(c.receiver, receiver);
        // 9.x gets no log setting of a process from the converter: a receiver is named, never dropped.
        const std::string ignored = "IGNORED: p1: XLOG { Dest " + std::string(c.receiver) +
                                    " } is not converted; the process keeps the 9.x default log setting.";
        // Checks both directions: a process that holds a receiver must have the note, and one with
        // an empty receiver must not.
        EXPECT_EQ(*c.receiver != 0, xml.Str().find(ignored) != std::string::npos) << xml.Str();
        // Cuts out the whole XLOG line up to and including its newline, so the level and the line
        // end are compared too. No XLOG at all gives an empty string, the value expected for
        // "none".
        const size_t xlog = first.find("  XLOG");
        EXPECT_EQ(c.written, xlog == std::string::npos ? "" : first.substr(xlog, first.find('\n', xlog) + 1 - xlog))
            << OspfPart(first);
        // The second read needs the same firmware, since the receiver rule depends on it. It also
        // covers the normalised spelling: the LOG row is now read as an XLOG that names All, and
        // must still give All.
        std::string again;
        EXPECT_EQ(first, LoadAndWrite(first, nullptr, c.firmware, &again));
        EXPECT_EQ(c.receiver, again);
    }
}

}  // namespace
