// Interface texts of rules through the real parser: which interface, group or auto-created
// group each binds to in the XML, which ones cannot be held (disabled with an ERROR, line
// marked), the warning of an expanded pattern, and the 8.x text that keeps every text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/interfaces/CFWCfgIfaceGroup.h"
#include "tests/cfgmodel/SwitchedOffCases.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

// Three office networks, two branch tunnels and a road-warrior tunnel, the group of the LAN
// and the DMZ, and the branches by a pattern. One rule per interface text (line 30 on).
const char kHead[] =
    "NETOBJECTS\r\n"
    "  road-net 10.30.0.0/24\r\n"
    "END\r\n"
    "IFACES\r\n"
    "  lan BUILTIN { DRIVER \"e1000\" SLOT 3 } 10.10.0.1 10.10.255.255\r\n"
    "  voice BUILTIN { DRIVER \"e1000\" SLOT 4 } 10.40.0.1 10.40.0.255\r\n"
    "  dmz BUILTIN { DRIVER \"e1000\" SLOT 5 } 10.20.0.1 10.20.0.255\r\n"
    "  wan BUILTIN { DRIVER \"e1000\" SLOT 6 } 198.51.100.2 198.51.100.255\r\n"
    "END\r\n"
    "IPSEC\r\n"
    "  ALGORITHM aes CIPHER TYPE \"aes-cbc\"\r\n"
    "  ALGORITHM sha HASH TYPE \"sha1\"\r\n"
    "  ALGORITHM hsha HMAC TYPE \"hmac-sha1-96\"\r\n"
    "  LIFE ike-life HARD 28800 0\r\n"
    "  LIFE esp-life HARD 3600 50000\r\n"
    "  PROPOSAL ike-aes IKE CIPHER aes HASH sha LIFE ike-life\r\n"
    "  PROPOSALLIST ike-list ike-aes\r\n"
    "  PROPOSAL esp-aes ESP CIPHER aes HMAC hsha LIFE esp-life TUNNEL\r\n"
    "  PROPOSALLIST esp-list esp-aes\r\n"
    "  AUTH k PSK { ASCII \"Test-PSK-k3y\" }\r\n"
    "  CONN br-east LOCAL_NET 10.10.0.0/16 REMOTE_NET 172.16.1.0/24 REMOTE_GW 203.0.113.21 IKEPROPLIST ike-list "
    "IPSECPROPLIST esp-list AUTH k\r\n"
    "  CONN br-west LOCAL_NET 10.10.0.0/16 REMOTE_NET 172.16.2.0/24 REMOTE_GW 203.0.113.22 IKEPROPLIST ike-list "
    "IPSECPROPLIST esp-list AUTH k\r\n"
    "  CONN rw-vpn LOCAL_NET 10.10.0.0/16 REMOTE_NET road-net IKEPROPLIST ike-list IPSECPROPLIST esp-list AUTH k "
    "AGGRESSIVE_MODE\r\n"
    "END\r\n"
    "IFACEGROUPS\r\n"
    "  lan_dmz  lan, dmz\r\n"
    "  branches  vpn:br-*\r\n"
    "END\r\n"
    "RULES\r\n";

struct TextCase {
    const char* action;
    const char* text;     // the rule's source interface
    const char* source;   // the SourceInterface it is written with; "Auto:<members>" an auto-created group
    const char* message;  // a piece of the rule's message ("" none)
    bool disabled;        // written disabled, its line marked
};

// Before the mend, "vpn:rw-vpn" and "vpn:*" bound to "branches" (every token dropped leaves the
// same empty list as the wildcard group's), "lan, voice" and "*, -lan" were written without a
// source interface and without a word, and "lan, nosuch"-like lists bound to the group of what
// was left.
const TextCase kCases[] = {
    {"ALLOW", "lan", "lan", "", false},
    {"ALLOW", "lan, dmz", "lan_dmz", "", false},
    {"ALLOW", "dmz, lan", "Auto:dmz,lan", "", false},
    {"ALLOW", "lan, voice", "Auto:lan,voice", "", false},
    {"ALLOW", "lan, lan", "lan", "", false},
    {"ALLOW", "vpn:rw-vpn", "rw-vpn", "", false},
    {"ALLOW", "vpn:br-east, vpn:rw-vpn", "Auto:br-east,rw-vpn", "", false},
    {"ALLOW", "vpn:*", "Auto:br-east,br-west,rw-vpn",
     "source interface \"vpn:*\" is written as the interfaces it matches now, \"br-east, br-west, rw-vpn\"; the 9.x set "
     "is fixed",
     false},
    {"ALLOW", "vpn:br-*", "branches", "source interface \"vpn:br-*\" is written as the interfaces it matches now", false},
    {"ALLOW", "vpn:rw*", "rw-vpn", "is written as the interfaces it matches now, \"rw-vpn\"", false},
    {"ALLOW", "gre*", "gre*",
     "source interface \"gre*\" names no interface or interface group that 9.x can hold; the entry is written "
     "disabled.",
     true},
    {"DROP", "*, -lan", "*, -lan",
     "source interface \"*, -lan\" names no interface or interface group that 9.x can hold; the entry is written "
     "disabled. The 9.x policy now lets through what the 8.x rule dropped.",
     true},
    // "lan, -lan" matched nothing in 8.x: the rule rejected nothing there either.
    {"REJECT", "lan, -lan", "lan, -lan",
     "source interface \"lan, -lan\" names no interface or interface group that 9.x can hold; the entry is written "
     "disabled. -->",
     true},
};

std::unique_ptr<CFWCfg> Load(const std::string& text)
{
    FlushCfgMessages();
    return fltest::LoadDocument(text, {.capabilities = 0x11});
}

std::string RuleText(const std::string& head, const TextCase* cases, size_t count)
{
    std::string text = head;
    for (size_t n = 0; n < count; ++n)
        text += "  NAME r" + std::to_string(n) + " " + cases[n].action + " " + cases[n].text +
                " 0.0.0.0/0 wan 0.0.0.0/0 ALL\r\n";
    return text + "END\r\n";
}

std::string RuleText() { return RuleText(kHead, kCases, std::size(kCases)); }

// The value of an attribute in the element that names the rule.
std::string AttributeOf(const std::string& xml, const std::string& element, const std::string& attribute)
{
    const size_t at = xml.find(element);
    if (at == std::string::npos)
        return "<no element>";
    const size_t end = xml.find("/>", at);
    const std::string tag = xml.substr(at, end - at);
    const size_t value = tag.find(" " + attribute + "=\"");
    if (value == std::string::npos)
        return "<none>";
    const size_t begin = value + attribute.size() + 3;
    return tag.substr(begin, tag.find('"', begin) - begin);
}

// Writes the XML of `doc`, loaded from RuleText(head, cases, count), and checks each rule's
// source interface, state, marked line and message; answers the XML.
std::string ExpectEveryCase(CFWCfg& doc, const std::string& head, const TextCase* cases, size_t count)
{
    CString out;
    EXPECT_EQ(1, doc.Write(out, 0x102, 4, "2024-05-06 07:08", nullptr));
    const std::string xml = out.Str();
    const std::vector<uint32_t> marked = doc.GetErrorLines();
    const uint32_t firstRuleLine = static_cast<uint32_t>(std::count(head.begin(), head.end(), '\n')) + 1;
    for (size_t i = 0; i < count; ++i) {
        const TextCase& c = cases[i];
        SCOPED_TRACE(c.text);
        const std::string name = "r" + std::to_string(i);
        const std::string element = "<IPRule Name=\"" + name + "\"";
        const std::string source = AttributeOf(xml, element, "SourceInterface");
        const std::string expected = c.source;
        if (expected.rfind("Auto:", 0) == 0) {
            EXPECT_EQ(0u, source.rfind("AutoInterfaceGroup_", 0)) << source;
            EXPECT_NE(std::string::npos, xml.find("<InterfaceGroup Name=\"" + source + "\" Members=\"" +
                                                   expected.substr(5) + "\" Equivalent=\"False\" />"))
                << xml;
        } else {
            EXPECT_EQ(expected, source);
        }
        EXPECT_EQ(c.disabled, AttributeOf(xml, element, "disabled") == "1");
        const bool lineMarked = std::find(marked.begin(), marked.end(), firstRuleLine + i) != marked.end();
        EXPECT_EQ(c.disabled, lineMarked);
        if (*c.message) {
            EXPECT_NE(std::string::npos, xml.find(c.message)) << xml;
        }
        EXPECT_EQ(c.disabled, xml.find("ERROR: " + name + ": ") != std::string::npos) << xml;
    }
    return xml;
}

TEST(InterfaceSets, EveryTextBindsToWhatItNamesOrIsHeldOffWithAnError)
{
    auto doc = Load(RuleText());
    const std::string xml = ExpectEveryCase(*doc, kHead, kCases, std::size(kCases));
    // The pattern group is written as what it matches now, with its warning.
    EXPECT_NE(std::string::npos, xml.find("<InterfaceGroup Name=\"branches\" Members=\"br-east,br-west\"")) << xml;
    EXPECT_NE(std::string::npos, xml.find("WARNING: branches: members \"vpn:br-*\" are written as the interfaces they "
                                          "match now"))
        << xml;
    // The same text twice shares one group; the groups are made anew at every write.
    CString again;
    ASSERT_EQ(1, doc->Write(again, 0x102, 4, "2024-05-06 07:08", nullptr));
    EXPECT_EQ(xml, again.Str());
}

// The head with a branch tunnel switched off (REM), a group that names it beside a tunnel that
// is on, a group of it alone, and a Drop rule on that group.
std::string SwitchedOffHead()
{
    std::string head = kHead;
    head.insert(head.find("  CONN rw-vpn"),
                "REM CONN br-oldham LOCAL_NET 10.10.0.0/16 REMOTE_NET 172.16.3.0/24 REMOTE_GW 192.0.2.40 "
                "IKEPROPLIST ike-list IPSECPROPLIST esp-list AUTH k\r\n");
    const std::string branches = "  branches  vpn:br-*\r\n";
    head.insert(head.find(branches) + branches.size(), "  old_east  br-east, br-oldham\r\n  retired  br-oldham\r\n");
    return head + "  NAME on-retired DROP retired 0.0.0.0/0 wan 0.0.0.0/0 ALL\r\n";
}

#define LEFT_OUT " The interfaces switched off in 8.x carry no traffic and are left out: \"br-oldham\"."

// Before the mend the switched-off tunnel stood in every set that matched it ("vpn:*", the
// "branches" pattern, the lists), and the validation disabled each such set with every rule
// on it. Now it is left out and named; a set left empty holds its rule off, and a Drop rule
// on switched-off interfaces is not said to let anything through (it dropped nothing).
const TextCase kSwitchedOffCases[] = {
    {"ALLOW", "vpn:*", "Auto:br-east,br-west,rw-vpn",
     "WARNING: r0: source interface \"vpn:*\" is written as the interfaces it matches now, \"br-east, br-west, "
     "rw-vpn\"; the 9.x set is fixed: tunnels and interfaces added later will not join it." LEFT_OUT " -->",
     false},
    {"ALLOW", "vpn:br-*", "branches",
     "WARNING: r1: source interface \"vpn:br-*\" is written as the interfaces it matches now, \"br-east, "
     "br-west\"; the 9.x set is fixed: tunnels and interfaces added later will not join it." LEFT_OUT " -->",
     false},
    {"ALLOW", "vpn:br-oldham, vpn:rw-vpn", "rw-vpn",
     "WARNING: r2: source interface \"vpn:br-oldham, vpn:rw-vpn\" is written as \"rw-vpn\"." LEFT_OUT " -->", false},
    {"ALLOW", "br-oldham, lan, dmz", "lan_dmz", "is written as \"lan, dmz\"." LEFT_OUT " -->", false},
    {"ALLOW", "br-east, br-oldham", "old_east", "", false},
    {"DROP", "vpn:br-old*", "vpn:br-old*",
     "ERROR: r5: source interface \"vpn:br-old*\" names no interface or interface group that 9.x can hold; the "
     "entry is written disabled." LEFT_OUT " -->",
     true},
};

TEST(InterfaceSets, ASwitchedOffInterfaceIsLeftOutOfEverySetAndNamed)
{
    const std::string head = SwitchedOffHead();
    auto doc = Load(RuleText(head, kSwitchedOffCases, std::size(kSwitchedOffCases)));
    const std::string xml = ExpectEveryCase(*doc, head, kSwitchedOffCases, std::size(kSwitchedOffCases));
    EXPECT_NE(std::string::npos, xml.find("<InterfaceGroup Name=\"branches\" Members=\"br-east,br-west\"")) << xml;
    EXPECT_NE(std::string::npos, xml.find("WARNING: branches: members \"vpn:br-*\" are written as the interfaces they "
                                          "match now, \"br-east, br-west\"; the 9.x set is fixed: tunnels and "
                                          "interfaces added later will not join it." LEFT_OUT " -->"))
        << xml;
    // A group line that names it keeps its 8.x text in the warning.
    EXPECT_NE(std::string::npos, xml.find("<InterfaceGroup Name=\"old_east\" Members=\"br-east\"")) << xml;
    EXPECT_NE(std::string::npos,
              xml.find("WARNING: old_east: members \"br-east, br-oldham\" are written as \"br-east\"." LEFT_OUT " -->"))
        << xml;
    // A group of switched-off interfaces alone is written disabled, and so is its rule, whose
    // message says nothing of letting through.
    EXPECT_EQ("br-oldham", AttributeOf(xml, "<InterfaceGroup Name=\"retired\"", "Members"));
    EXPECT_EQ("1", AttributeOf(xml, "<InterfaceGroup Name=\"retired\"", "disabled"));
    EXPECT_EQ("1", AttributeOf(xml, "<IPRule Name=\"on-retired\"", "disabled"));
    EXPECT_NE(std::string::npos, xml.find("ERROR: on-retired: source interface \"retired\" names no interface or "
                                          "interface group that 9.x can hold; the entry is written disabled." LEFT_OUT
                                          " -->"))
        << xml;
    // No set that is written enabled names the tunnel.
    for (size_t at = xml.find("<InterfaceGroup "); at != std::string::npos; at = xml.find("<InterfaceGroup ", at + 1)) {
        const std::string element = xml.substr(at, xml.find("/>", at) - at);
        EXPECT_TRUE(element.find("br-oldham") == std::string::npos || element.find("disabled=\"1\"") != std::string::npos)
            << element;
    }
    // The 8.x text keeps every text and the switched-off line, and loads again.
    CString text;
    int recheck = -1;
    ASSERT_EQ(1, doc->Write(text, 0, 4, "2024-05-06 07:08", &recheck));
    EXPECT_EQ(1, recheck) << doc->GetParserOutput().Str();
    EXPECT_NE(std::string::npos, text.Str().find("REM CONN br-oldham")) << text.Str();
}

#undef LEFT_OUT

// The 8.x text keeps every interface text it could not bind to a name, the group's pattern
// too, so the document's own text parses again and loads to the same text (before the mend
// "*, -lan" was written as an empty column and the recheck failed).
TEST(InterfaceSets, The8xTextKeepsEveryTextAndIsAFixedPoint)
{
    auto doc = Load(RuleText());
    CString first;
    int recheck = -1;
    ASSERT_EQ(1, doc->Write(first, 0, 4, "2024-05-06 07:08", &recheck)) << doc->GetParserOutput().Str();
    EXPECT_EQ(1, recheck) << doc->GetParserOutput().Str();
    const std::string text = first.Str();
    EXPECT_NE(std::string::npos, text.find("branches  vpn:br-*")) << text;
    // A text bound to one interface or a group by its members is written by that name; every
    // other text (an auto-created group, a pattern, a text 9.x cannot hold) as it was read.
    for (const TextCase& c : kCases) {
        const bool asRead = std::string(c.source).rfind("Auto:", 0) == 0 || c.disabled || std::strpbrk(c.text, "*?");
        const std::string written = asRead ? c.text : c.source;
        EXPECT_NE(std::string::npos, text.find(" " + written + " 0.0.0.0/0 wan")) << c.text << "\n" << text;
    }
    auto again = Load(text);
    CString second;
    ASSERT_EQ(1, again->Write(second, 0, 4, "2024-05-06 07:08", &recheck));
    EXPECT_EQ(text, second.Str());
}

// A rename through the model reaches every interface text kept as written: before the mend the
// auto entries' texts ("lan, voice", "*, -lan") and the group's list kept the old name, and the
// 8.x text then named an interface that no longer exists (S1866 on the recheck).
TEST(InterfaceSets, ARenameReachesEveryTextThatNamesTheInterface)
{
    // An ARP and a management entry whose texts found nothing keep them as written too.
    auto doc = Load(RuleText() + "ARP\r\n  PUB lan, -lan 10.10.0.6\r\nEND\r\n"
                                 "REMOTES\r\n  PING lan, -lan 10.10.0.0/16\r\nEND\r\n");
    doc->FindInterface("lan")->SetName("inside");
    doc->FindInterface("br-east")->SetName("east");
    CString text;
    int recheck = -1;
    ASSERT_EQ(1, doc->Write(text, 0, 4, "2024-05-06 07:08", &recheck));
    EXPECT_EQ(1, recheck) << doc->GetParserOutput().Str() << text.Str();
    const std::string written = text.Str();
    for (const char* kept : {" inside, voice 0.0.0.0/0", " dmz, inside 0.0.0.0/0", " *, -inside 0.0.0.0/0",
                             " inside, -inside 0.0.0.0/0", " vpn:east, vpn:rw-vpn 0.0.0.0/0", "lan_dmz  inside,dmz",
                             "inside, -inside  10.10.0.6", "inside, -inside  10.10.0.0/16"})
        EXPECT_NE(std::string::npos, written.find(kept)) << kept << "\n" << written;
    // Patterns name no interface and stay as they are.
    EXPECT_NE(std::string::npos, written.find("branches  vpn:br-*")) << written;
    // The text loads again to the same text, and the XML binds what it named before.
    auto again = Load(written);
    CString second;
    ASSERT_EQ(1, again->Write(second, 0, 4, "2024-05-06 07:08", &recheck));
    EXPECT_EQ(written, second.Str());
    CString xml;
    ASSERT_EQ(1, doc->Write(xml, 0x102, 4, "2024-05-06 07:08", nullptr));
    EXPECT_NE(std::string::npos, xml.Str().find("Members=\"inside,voice\"")) << xml.Str();
}

// The lookup itself: every token must resolve; the empty list and a list of unknown names
// match no group (before the mend both matched the wildcard group, whose resolved members
// were none).
TEST(InterfaceSets, TheLookupNeverDropsAToken)
{
    auto doc = Load(RuleText());
    auto* groups = dynamic_cast<CFWCfgIfaceGroupsSect*>(doc->FindSection("IFACEGROUPS"));
    ASSERT_NE(nullptr, groups);
    CFWCfgObject* lanDmz = doc->FindInterface("lan_dmz");
    ASSERT_NE(nullptr, lanDmz);
    EXPECT_EQ(lanDmz, groups->FindGroup("lan, dmz"));
    EXPECT_EQ(nullptr, groups->FindGroup("lan, nosuch, dmz"));
    EXPECT_EQ(nullptr, groups->FindGroup("nosuch, other"));
    EXPECT_EQ(nullptr, groups->FindGroup(""));
    EXPECT_EQ(nullptr, doc->FindInterfaceOrGroup("lan, nosuch"));
    EXPECT_EQ(nullptr, doc->FindInterfaceOrGroup("vpn:nosuch"));
    EXPECT_EQ(nullptr, doc->FindInterfaceOrGroup("vpn:lan"));  // lan is no tunnel
    EXPECT_EQ(doc->FindInterface("rw-vpn"), doc->FindInterfaceOrGroup("VPN:rw-vpn"));
    EXPECT_EQ(doc->FindInterface("any"), doc->FindInterfaceOrGroup("*"));
}

}  // namespace

namespace {

// A dynamic-routing filter whose destination interface 9.x cannot hold was written without
// the filter, exporting every route of its source: now the XML leaves the filter out with an
// ERROR, its line is unconverted and the 8.x text keeps the text.
TEST(InterfaceSets, ADynamicRoutingFilterOnATextNothingHoldsIsLeftOutAndNamed)
{
    const std::string text = std::string(kHead) +
                             "END\r\n"
                             "ROUTES\r\n"
                             "  PBRTABLE isp ORDERING FIRST\r\n"
                             "  wan 0.0.0.0/0 198.51.100.254\r\n"
                             "END\r\n"
                             "DYNROUTINGPOLICY\r\n"
                             "  FILTER FROMTABLE isp NAME to-lan DESTIFACE *, -lan\r\n"
                             "  ACTION ADDROUTE main\r\n"
                             "END\r\n";
    auto doc = Load(text);
    CString xml;
    ASSERT_EQ(1, doc->Write(xml, 0x102, 4, "2024-05-06 07:08", nullptr));
    EXPECT_EQ(std::string::npos, xml.Str().find("Name=\"to-lan\"")) << xml.Str();
    EXPECT_NE(std::string::npos, xml.Str().find("ERROR: ")) << xml.Str();
    EXPECT_NE(std::string::npos, xml.Str().find("*, -lan")) << xml.Str();
    CString again;
    int recheck = -1;
    ASSERT_EQ(1, doc->Write(again, 0, 4, "2024-05-06 07:08", &recheck));
    EXPECT_EQ(1, recheck) << doc->GetParserOutput().Str();
    EXPECT_NE(std::string::npos, again.Str().find("DESTIFACE *, -lan")) << again.Str();
}

}  // namespace

namespace {

// An interface on a switched-off carrier, a switched-off group, an interface the conversion
// itself writes disabled, proxy-ARP lists with switched-off members and patterns, multiplex
// targets on a switched-off interface, and a Drop on a wildcard that matched nothing: each whole
// configuration writes what 8.x ran (tests/cfgmodel/SwitchedOffCases.h), and its 8.x text keeps
// every text and loads to the same text.
TEST(InterfaceSets, SwitchedOffCarriersListsAndTargetsKeepWhat8xRan)
{
    for (const fltest::SwitchedOffCase& c : fltest::kSwitchedOffCases) {
        SCOPED_TRACE(c.label);
        auto doc = Load(c.text);
        CString out;
        ASSERT_EQ(1, doc->Write(out, 0x102, 4, "2024-05-06 07:08", nullptr));
        const std::string xml = out.Str();
        for (const char* const* piece = c.present; *piece; ++piece)
            EXPECT_NE(std::string::npos, xml.find(*piece)) << *piece << "\n" << xml;
        for (const char* const* piece = c.absent; *piece; ++piece)
            EXPECT_EQ(std::string::npos, xml.find(*piece)) << *piece << "\n" << xml;
        CString text;
        int recheck = -1;
        ASSERT_EQ(1, doc->Write(text, 0, 4, "2024-05-06 07:08", &recheck));
        EXPECT_EQ(1, recheck) << doc->GetParserOutput().Str() << text.Str();
        auto again = Load(text.Str());
        CString second;
        ASSERT_EQ(1, again->Write(second, 0, 4, "2024-05-06 07:08", nullptr));
        EXPECT_EQ(text.Str(), second.Str());
    }
}

// The 8.x reading of a text with exclusions and patterns, which tells whether a rule on it
// matched anything in 8.x.
TEST(InterfaceSets, AnInterfaceTextExpandsAsThe8xGatewayReadsIt)
{
    auto doc = Load(RuleText());
    const struct {
        const char* text;
        const char* members;  // "" for none; "!" when the text names something that finds nothing
    } rows[] = {
        {"*, -lan", "voice,dmz,wan,br-east,br-west,rw-vpn"},
        {"lan, -lan", ""},
        {"lan_dmz, -dmz, wan", "lan,wan"},
        {"vpn:br-*, -br-west", "br-east"},
        {"zz*", ""},
        {"lan, nosuch", "!"},
        {"vpn:lan", "!"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        std::vector<CFWCfgItem*> members;
        const bool held = ExpandIfaceText(*doc, row.text, members);
        EXPECT_EQ(std::string(row.members) != "!", held);
        std::string names;
        for (const CFWCfgItem* iface : members)
            names += (names.empty() ? "" : ",") + std::string(iface->GetName().Str());
        EXPECT_EQ(std::string(row.members) == "!" ? "" : row.members, names);
    }
}

}  // namespace

namespace {

// A proxy-ARP text kept for its 8.x line follows a rename of an interface it names, so the
// document's own text still loads (before, the kept texts did not exist: the lists were lost).
TEST(InterfaceSets, ARenameReachesTheProxyArpTextsKeptAsWritten)
{
    auto doc = Load(fltest::switched_off::kProxyArpText);
    doc->FindInterface("dmz")->SetName("servers");
    doc->FindInterface("lan")->SetName("inside");
    CString text;
    int recheck = -1;
    ASSERT_EQ(1, doc->Write(text, 0, 4, "2024-05-06 07:08", &recheck));
    EXPECT_EQ(1, recheck) << doc->GetParserOutput().Str() << text.Str();
    const std::string written = text.Str();
    for (const char* kept : {"PROXYARP *, -servers", "ProxyARP *, -servers", "PROXYARP w*, -inside"})
        EXPECT_NE(std::string::npos, written.find(kept)) << kept << "\n" << written;
}

}  // namespace
