// The conversion step end to end on the acceptance table (AcceptanceTable.cpp): every 8.x
// configuration parsed, loaded, written with the wizard's flags and validated as the conversion
// page validates it, with its expected report, flags and result, and no record lost without a
// word. Every converted text is also well-formed for xmllint and holds only elements and
// attributes of the inventory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "tests/cfgmodel/SwitchedOffCases.h"
#include "tests/support/TestSupport.h"
#include "tests/validation/ConvertAndValidate.h"
#include "validation/NodeEngineHost.h"

namespace {

std::string Data(const std::string& path) { return fltest::ReadFile(fltest::SourceDir() + "/tests/" + path); }

std::string Describe(const fltest::AcceptanceRow& row) {
    return std::string(row.label) + " (" + row.file + ", gateway \"" + row.gateway.gatewayName + "\", write flags 0x" +
           [](int flags) {
               char text[16];
               snprintf(text, sizeof text, "%x", flags);
               return std::string(text);
           }(row.gateway.writeFlags) +
           (row.gateway.clusterMember ? ", cluster member" : "") + ")";
}

// python3: every (element, attribute) pair of the documents named on the command line that the
// inventory (first argument) lacks, as "document<TAB>element<TAB>attribute".
const char* const kPairsNotInInventory = R"(
import re, sys, xml.etree.ElementTree as ET
known = set()
for line in open(sys.argv[1], encoding='utf-8'):
    cells = line.rstrip('\n').split('\t')
    if line.startswith('#') or len(cells) < 2:
        continue
    known.add((cells[0], cells[1]))
for path in sys.argv[2:]:
    text = open(path, encoding='utf-8').read()
    text = re.sub(r'^(<\?xml[^>]*\?>)', lambda m: m.group(1) + '\n<!DOCTYPE d [ <!ENTITY num "#"> ]>', text, count=1)
    missing = set()
    for element in ET.fromstring(text.encode('utf-8')).iter():
        for attribute in element.attrib:
            if (element.tag, attribute) not in known:
                missing.add((element.tag, attribute))
    for element, attribute in sorted(missing):
        print('\t'.join([path.rsplit('/', 1)[-1], element, attribute]))
)";

class AcceptanceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(InitNodeEngine()); }
    void TearDown() override { EXPECT_EQ(ExitNodeEngine(), 0); }
};

TEST_F(AcceptanceTest, ConvertedConfigurationsGiveTheirExpectedReports) {
    // Distinct converted texts, for the peers below, with the row that first wrote each.
    std::map<std::string, std::string> outputs;
    for (const fltest::AcceptanceRow& row : fltest::AcceptanceTable()) {
        const std::string label = Describe(row);
        SCOPED_TRACE(label);
        const std::string text = Data(row.file);
        ASSERT_FALSE(text.empty());
        const fltest::ConvertOutcome outcome = fltest::ConvertAndValidate(text, row.gateway);
        ASSERT_TRUE(outcome.loaded) << outcome.parserOutput;
        ASSERT_TRUE(outcome.written) << outcome.parserOutput;
        EXPECT_EQ(outcome.lostRecords, std::vector<std::string>{}) << "records lost without a word";
        const std::string expected = row.report ? Data(std::string("validation/data/acceptance/") + row.report) : "";
        ASSERT_TRUE(!row.report || !expected.empty()) << row.report;
        const bool same = outcome.report == expected && outcome.result == row.result &&
                          outcome.interfaces == row.interfaces && outcome.objects == row.objects &&
                          outcome.allEthernet == row.allEthernet;
        EXPECT_TRUE(same) << "report:\n"
                          << outcome.report << "\nexpected:\n"
                          << expected << "\nresult " << outcome.result << ", interfaces " << outcome.interfaces
                          << ", objects " << outcome.objects << ", all Ethernet " << outcome.allEthernet
                          << "\nthe lines the report names:\n"
                          << fltest::LinesNamedByReport(outcome.xml, outcome.report);
        outputs.emplace(outcome.xml, label);
    }

    if (!fltest::RequirePeerTool("xmllint")) {
        return;
    }
    std::vector<std::string> texts;
    for (const auto& entry : outputs) {
        texts.push_back(entry.first);
    }
    const std::vector<std::string> problems = fltest::XmlProblems(texts);
    fltest::TempDir dir;
    std::vector<std::string> arguments = {fltest::SourceDir() + "/tests/validation/data/converted-xml-inventory.tsv"};
    std::map<std::string, std::string> labels;
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string& label = outputs[texts[i]];
        EXPECT_EQ(problems[i], "") << label;
        const std::string name = "output" + std::to_string(i) + ".xml";
        fltest::WriteFile(dir.file(name), texts[i]);
        arguments.push_back(dir.file(name));
        labels[name] = label;
    }
    const fltest::CommandResult pairs = fltest::RunPython(kPairsNotInInventory, arguments);
    ASSERT_EQ(pairs.exitCode, 0) << pairs.err;
    std::istringstream lines(pairs.out);
    for (std::string line; std::getline(lines, line);) {
        const std::string name = line.substr(0, line.find('\t'));
        ADD_FAILURE() << "not in the inventory: " << line.substr(name.size() + 1) << " (" << labels[name] << ")";
    }
}

// A route monitor's URL may carry a user and a password. The converter writes it in
// RequestURL and nowhere else, and no report of the load, the conversion or the validation
// repeats it: with the route clean, disabled with REM, its response data refused, on a
// cluster member, and disabled by the validation with the interfaces it uses.
TEST_F(AcceptanceTest, AMonitorUrlPasswordStaysInRequestUrl) {
    const std::string fixture = Data("cfgmodel/fixtures/lan-services.cfg");
    const std::string host = "URL http://203.0.113.11/up RESPONSEDATA b2s=";
    const size_t at = fixture.find(host);
    ASSERT_NE(at, std::string::npos);
    const std::string planted = "Pl4ntedMonPw";
    const std::string url = "URL http://watch:" + planted + "@203.0.113.11/up RESPONSEDATA ";
    const std::string route = "  wan 203.0.113.0/24 198.51.100.1 MONITOR {";
    enum Gateway { alone, member, haWithoutClusterAddresses };
    const struct {
        const char* label;
        std::string response;
        bool disable;   // the route line under REM
        Gateway gateway;
        const char* reported;   // what the validation report must name; null: an empty report
    } rows[] = {
        {"clean", "b2s=", false, alone, nullptr},
        {"disabled route", "b2s=", true, alone, nullptr},
        {"bad response data", "!!!", false, alone, nullptr},
        {"cluster member", "b2s=", false, member, nullptr},
        {"route disabled by the validation", "b2s=", false, haWithoutClusterAddresses, "Route main/3 is disabled."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        std::string text = fixture.substr(0, at) + url + row.response + fixture.substr(at + host.size());
        if (row.disable) {
            const size_t line = text.find(route);
            ASSERT_NE(line, std::string::npos);
            text.replace(line, 2, "REM ");
        }
        fltest::ConvertCase gateway;
        gateway.capabilities = row.gateway == alone ? 0x11 : 0x13;
        if (row.gateway == member) {
            gateway.writeFlags = 0x5102;
            gateway.clusterMember = true;
        }
        const fltest::ConvertOutcome outcome = fltest::ConvertAndValidate(text, gateway);
        ASSERT_TRUE(outcome.loaded) << outcome.parserOutput;
        ASSERT_TRUE(outcome.written) << outcome.parserOutput;
        size_t seen = 0, inRequestUrl = 0;
        for (size_t pos = outcome.xml.find(planted); pos != std::string::npos; pos = outcome.xml.find(planted, pos + 1))
            ++seen;
        const std::string attribute = "RequestURL=\"http://watch:" + planted + "@";
        for (size_t pos = outcome.xml.find(attribute); pos != std::string::npos;
             pos = outcome.xml.find(attribute, pos + 1))
            ++inRequestUrl;
        EXPECT_EQ(inRequestUrl, 1u);
        EXPECT_EQ(seen, inRequestUrl) << "the password outside RequestURL";
        EXPECT_EQ(outcome.parserOutput.find(planted), std::string::npos) << outcome.parserOutput;
        EXPECT_EQ(outcome.report.find(planted), std::string::npos) << outcome.report;
        if (row.reported) {
            EXPECT_NE(outcome.report.find(row.reported), std::string::npos) << outcome.report;
        } else {
            EXPECT_EQ(outcome.report, "");
        }
    }
}

// Schedule dates the 9.x configuration cannot hold (2000-01-01 to 2030-01-01): the
// converter names the entry, writes a date past the range at its bound so the schedule and
// the rules naming it stay enabled, and keeps a start after the range as written (moved
// back, the schedule would be active earlier), which 9.x then disables. Before, every such
// date was written as it was without a word, and the validation disabled the schedule.
TEST_F(AcceptanceTest, ScheduleDatesOutsideTheGatewaysRangeAreNamed) {
    const std::string fixture = Data("cfgmodel/fixtures/lan-services.cfg");
    const std::string named = "START 2004-06-01 STOP 2004-08-31T23:59:59";
    const std::string own = "SCHEDULE { TIMESPEC { SAT 10-14 } }";
    const struct {
        const char* label;
        std::string from, to;
        std::vector<std::string> written;   // in the XML
        std::vector<std::string> warnings;
        const char* reported;   // null: an empty validation report
    } rows[] = {
        {"named schedule, both dates outside", named, "START 1999-06-01 STOP 2031-08-31T23:59:59",
         {"StartDate=\"2000-01-01 00:00:00\" EndDate=\"2030-01-01 00:00:00\""},
         {"WARNING: summer: StartDate 1999-06-01 00:00:00 is outside the dates 9.x can hold (2000-01-01 00:00:00 to "
          "2030-01-01 00:00:00); written as 2000-01-01 00:00:00.",
          "WARNING: summer: EndDate 2031-08-31 23:59:59 is outside the dates 9.x can hold (2000-01-01 00:00:00 to "
          "2030-01-01 00:00:00); written as 2030-01-01 00:00:00."},
         nullptr},
        {"named schedule starting after the range", named, "START 2035-01-01",
         {"StartDate=\"2035-01-01 00:00:00\""},
         {"WARNING: summer: StartDate 2035-01-01 00:00:00 is after the last date 9.x can hold (2030-01-01 00:00:00); "
          "written as it is, so 9.x disables the schedule and what uses it."},
         "ScheduleProfile summer was disabled"},
        {"a rule's own schedule", own, "SCHEDULE { TIMESPEC { SAT 10-14 STOP 2040-01-01 } }",
         {"Sat=\"10-14\" EndDate=\"2030-01-01 00:00:00\""},
         {"EndDate 2040-01-01 00:00:00 is outside the dates 9.x can hold"}, nullptr},
        {"the last dates inside", named, "START 2000-01-01 STOP 2030-01-01",
         {"StartDate=\"2000-01-01 00:00:00\" EndDate=\"2030-01-01 00:00:00\""}, {}, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const size_t at = fixture.find(row.from);
        ASSERT_NE(at, std::string::npos);
        const std::string text = fixture.substr(0, at) + row.to + fixture.substr(at + row.from.size());
        fltest::ConvertCase gateway;
        gateway.capabilities = 0x11;
        const fltest::ConvertOutcome outcome = fltest::ConvertAndValidate(text, gateway);
        ASSERT_TRUE(outcome.loaded) << outcome.parserOutput;
        ASSERT_TRUE(outcome.written) << outcome.parserOutput;
        for (const std::string& written : row.written) {
            EXPECT_NE(outcome.xml.find(written), std::string::npos) << written;
        }
        for (const std::string& warning : row.warnings) {
            EXPECT_NE(outcome.xml.find(warning), std::string::npos) << warning;
        }
        if (row.warnings.empty()) {
            EXPECT_EQ(outcome.xml.find("dates 9.x can hold"), std::string::npos);
        }
        if (row.reported) {
            EXPECT_NE(outcome.report.find(row.reported), std::string::npos) << outcome.report;
        } else {
            EXPECT_EQ(outcome.report, "");
        }
    }
}

// The start tag of the element of that kind carrying the name ("" when there is none).
std::string TagNamed(const std::string& xml, const std::string& element, const std::string& name) {
    const size_t at = xml.find("<" + element + " Name=\"" + name + "\"");
    return at == std::string::npos ? std::string() : xml.substr(at, xml.find('>', at) + 1 - at);
}

// An attribute's value in a start tag ("<none>" when it is not there).
std::string AttributeIn(const std::string& tag, const std::string& attribute) {
    const size_t at = tag.find(" " + attribute + "=\"");
    if (at == std::string::npos) {
        return "<none>";
    }
    const size_t begin = at + attribute.size() + 3;
    return tag.substr(begin, tag.find('"', begin) - begin);
}

// DHCP relays and servers bind an interface list as the rules do: to the group of the same
// members or an auto-created one (9.x takes an interface group there), and a text that binds to
// nothing leaves the entry disabled with an ERROR naming the entry, the field and the 8.x text.
// Before, both lists went out as raw text without a word; the server was then disabled by the
// validation, the relay not at all.
TEST_F(AcceptanceTest, DhcpRelaysAndServersBindTheirInterfaceListsAsTheRulesDo) {
    const std::string fixture = Data("cfgmodel/fixtures/lan-services.cfg");
    const struct {
        const char* label;
        const char* relay;   // to-srv's source interface
        const char* server;  // guest-dhcp's interface
        const char* relayWritten;
        const char* serverWritten;  // "Auto:<members>" an auto-created group
        bool disabled;
    } rows[] = {
        {"lists", "lan, dmz", "guest, lan", "inside", "Auto:guest,lan", false},
        {"texts that bind to nothing", "l*, -lab", "*, -lan", "l*, -lab", "*, -lan", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        std::string text = fixture;
        const std::pair<std::string, std::string> lines[] = {
            {"NAME to-srv RELAY lan * ", std::string("NAME to-srv RELAY ") + row.relay + " * "},
            {"NAME guest-dhcp guest guests ", std::string("NAME guest-dhcp ") + row.server + " guests "},
        };
        for (const auto& [was, now] : lines) {
            const size_t at = text.find(was);
            ASSERT_NE(at, std::string::npos) << was;
            text.replace(at, was.size(), now);
        }
        fltest::ConvertCase gateway;
        gateway.capabilities = 0x11;
        const fltest::ConvertOutcome outcome = fltest::ConvertAndValidate(text, gateway);
        ASSERT_TRUE(outcome.written) << outcome.parserOutput;
        EXPECT_EQ(outcome.lostRecords, std::vector<std::string>{});
        const std::string relay = TagNamed(outcome.xml, "DHCPRelay", "to-srv");
        const std::string server = TagNamed(outcome.xml, "DHCPServer", "guest-dhcp");
        EXPECT_EQ(AttributeIn(relay, "SourceInterface"), row.relayWritten) << relay;
        std::string serverIface = AttributeIn(server, "Interface");
        if (std::string(row.serverWritten).rfind("Auto:", 0) == 0) {
            EXPECT_EQ(serverIface.rfind("AutoInterfaceGroup_", 0), 0u) << server;
            EXPECT_EQ(AttributeIn(TagNamed(outcome.xml, "InterfaceGroup", serverIface), "Members"),
                      std::string(row.serverWritten).substr(5));
        } else {
            EXPECT_EQ(serverIface, row.serverWritten) << server;
        }
        EXPECT_EQ(AttributeIn(relay, "disabled"), row.disabled ? "1" : "<none>");
        EXPECT_EQ(AttributeIn(server, "disabled"), row.disabled ? "1" : "<none>");
        const std::string errors[] = {
            std::string("ERROR: to-srv: source interface \"") + row.relay +
                "\" names no interface or interface group that 9.x can hold; the entry is written disabled.",
            std::string("ERROR: guest-dhcp: interface \"") + row.server +
                "\" names no interface or interface group that 9.x can hold; the entry is written disabled.",
        };
        for (const std::string& error : errors) {
            EXPECT_EQ(outcome.xml.find(error) != std::string::npos, row.disabled) << error;
        }
        EXPECT_EQ(outcome.report, "");
    }
}

// The start tag of the first element of that kind whose attribute has that value ("" when none).
std::string TagWith(const std::string& xml, const std::string& element, const std::string& attribute,
                    const std::string& value) {
    for (size_t at = xml.find("<" + element + " "); at != std::string::npos;
         at = xml.find("<" + element + " ", at + 1)) {
        const std::string tag = xml.substr(at, xml.find('>', at) + 1 - at);
        if (AttributeIn(tag, attribute) == value) {
            return tag;
        }
    }
    return std::string();
}

// The other holders of an interface text nothing binds (an exclusion, a wildcard matching
// nothing) bind it as the rules do: the entry is written disabled with the ERROR naming it, the
// field and the 8.x text. Before, ARP entries and IGMP settings wrote the text raw without a
// word (only the validation disabled them), and a PPTP/L2TP server's SRCIF failed the whole
// load. The 8.x parser refuses such texts on routes, OSPF interfaces, IP pools and static ARP
// entries, so these are the holders they reach.
TEST_F(AcceptanceTest, InterfaceTextsThatBindToNothingLeaveEveryHolderDisabledWithAnError) {
    const struct {
        const char* label;
        const char* file;
        const char* was;
        const char* now;
        const char* element;  // found by the attribute and value below
        const char* attribute;
        const char* value;
        const char* text;   // the interface text as written
        const char* entry;  // how the ERROR names the entry
    } rows[] = {
        {"ARP entry (Publish)", "lan-services.cfg", "PUBLISH lan, dmz 10.0.0.7", "PUBLISH lan, -dmz 10.0.0.7", "ARP", "IP", "10.0.0.7",
         "lan, -dmz", "ARP entry lan, -dmz 10.0.0.7"},
        {"IGMP setting", "lan-services.cfg", "  guest OPTIONS {", "  zz* OPTIONS {", "IGMPSetting", "Name", "IGMPSetting_1", "zz*",
         "IGMP Setting zz*"},
        {"PPTP server", "ppp.cfg", "SRCIF wan ALLOWEDROUTES", "SRCIF -wan ALLOWEDROUTES", "L2TPServer", "Name", "ps",
         "-wan", "ps"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        std::string text = Data(std::string("cfgmodel/fixtures/") + row.file);
        const size_t at = text.find(row.was);
        ASSERT_NE(at, std::string::npos) << row.was;
        text.replace(at, std::string(row.was).size(), row.now);
        fltest::ConvertCase gateway;
        gateway.capabilities = 0x11;
        const fltest::ConvertOutcome outcome = fltest::ConvertAndValidate(text, gateway);
        ASSERT_TRUE(outcome.written) << outcome.parserOutput;
        EXPECT_EQ(outcome.lostRecords, std::vector<std::string>{});
        const std::string tag = TagWith(outcome.xml, row.element, row.attribute, row.value);
        ASSERT_NE(tag, "") << row.element;
        EXPECT_EQ(AttributeIn(tag, "Interface"), row.text) << tag;
        EXPECT_EQ(AttributeIn(tag, "disabled"), "1") << tag;
        const std::string error = std::string("ERROR: ") + row.entry + ": interface \"" + row.text +
                                  "\" names no interface or interface group that 9.x can hold; the entry is written disabled.";
        EXPECT_NE(outcome.xml.find(error), std::string::npos) << error;
        EXPECT_EQ(outcome.report, "");
    }
}

// A login rule names its banner set in the set's own spelling; a folder no set answers leaves
// the attribute out with a WARNING naming the rule and the folder, and the rule stays enabled
// (the bare folder name disabled the whole rule). The web interface moves off port 80, so
// nothing else disables the rule.
TEST_F(AcceptanceTest, ALoginRuleNamesItsBannerSetInTheSetsSpelling) {
    fltest::TempDir root;
    std::filesystem::create_directories(root.path() + "/My Dir");
    fltest::WriteFile(root.path() + "/My Dir/FormLogin", "<html>Sign in</html>");
    const std::string text =
        "SETTINGS\r\n  WWWSrv_HTTPPort 8080\r\nEND\r\n"
        "IFACES\r\n  lan BUILTIN { } 10.1.0.1 10.1.255.255\r\nEND\r\n"
        "USERDB\r\n  NAME db\r\n  USERNAME \"u\" PASSWORD \"p\"\r\nEND\r\n"
        "USERAUTHRULES\r\n  NAME web lan 10.1.0.0/16 XAUTH { } LOCAL { DBNAME db } IDLETIMEOUT 60\r\n"
        "  NAME page lan 10.1.0.0/16 HTTP { HTMLDIR \"My Dir\" } LOCAL { DBNAME db } IDLETIMEOUT 60\r\nEND\r\n";
    const std::string warning =
        "WARNING: page: the login-page folder \"my dir\" matches no HTTP authentication banner set; the rule uses "
        "the set \"Default\".";
    for (bool withSet : {true, false}) {
        SCOPED_TRACE(withSet ? "with the set" : "without a set");
        fltest::ConvertCase gateway;
        gateway.capabilities = 0x71;  // VPN, user authentication, web login, XAUTH
        if (withSet)
            gateway.userAuthHtmlRoot = root.path();
        const fltest::ConvertOutcome outcome = fltest::ConvertAndValidate(text, gateway);
        ASSERT_TRUE(outcome.loaded) << outcome.parserOutput;
        ASSERT_TRUE(outcome.written) << outcome.parserOutput;
        const size_t rule = outcome.xml.find("<UserAuthRule Name=\"page\"");
        ASSERT_NE(rule, std::string::npos) << outcome.xml;
        const std::string element = outcome.xml.substr(rule, outcome.xml.find("/>", rule) - rule);
        EXPECT_EQ(withSet, element.find("HTTPBanners=\"My_Dir\"") != std::string::npos) << element;
        EXPECT_EQ(withSet, element.find("HTTPBanners") != std::string::npos) << element;
        EXPECT_EQ(withSet, outcome.xml.find("<HTTPAuthBanners Name=\"My_Dir\"") != std::string::npos);
        EXPECT_EQ(!withSet, outcome.xml.find(warning) != std::string::npos) << outcome.xml;
        EXPECT_TRUE(outcome.result) << outcome.report;
        EXPECT_EQ("", outcome.report);
    }
}

// 8.x takes a HEX key with blanks between and around its digits; 9.x holds the digits alone.
// Written with the blanks, the validation refused the key and disabled every tunnel using it.
TEST_F(AcceptanceTest, AHexKeyWithBlanksValidatesWithTheTunnelUsingIt) {
    const std::string text =
        "NETOBJECTS\r\n  lannet 10.0.0.0/24\r\n  branchnet 172.16.0.0/16\r\nEND\r\n"
        "IFACES\r\n  lan BUILTIN { } 10.0.0.1 10.0.0.255\r\n  wan BUILTIN { } 198.51.100.2 198.51.100.255\r\nEND\r\n"
        "IPSEC\r\n"
        "  ALGORITHM aes CIPHER TYPE \"aes-cbc\" MIN_KEY_SIZE 128 MAX_KEY_SIZE 256 DEFAULT_KEY_SIZE 128\r\n"
        "  ALGORITHM sha HASH TYPE \"sha1\"\r\n"
        "  ALGORITHM hsha HMAC TYPE \"hmac-sha1-96\"\r\n"
        "  LIFE ike-life HARD 28800 0\r\n"
        "  PROPOSAL ike-aes IKE CIPHER aes HASH sha LIFE ike-life\r\n"
        "  PROPOSALLIST ike-list ike-aes\r\n"
        "  PROPOSAL esp-a ESP CIPHER aes HMAC hsha LIFE ike-life TUNNEL\r\n"
        "  PROPOSALLIST esp-list esp-a\r\n"
        "  AUTH spaced PSK { HEX \"0x 3f9a 41c7\t0a1b \" }\r\n"
        "  CONN branch LOCAL_NET lannet REMOTE_NET branchnet REMOTE_GW 203.0.113.7 IKEPROPLIST ike-list "
        "IPSECPROPLIST esp-list AUTH spaced\r\n"
        "END\r\n";
    fltest::ConvertCase gateway;
    gateway.capabilities = 0x1;  // VPN
    const fltest::ConvertOutcome outcome = fltest::ConvertAndValidate(text, gateway);
    ASSERT_TRUE(outcome.loaded) << outcome.parserOutput;
    ASSERT_TRUE(outcome.written) << outcome.parserOutput;
    EXPECT_NE(outcome.xml.find("<PSK Name=\"spaced\" Type=\"HEX\" PSKHex=\"3f9a41c70a1b\" />"), std::string::npos)
        << outcome.xml;
    EXPECT_TRUE(outcome.result) << outcome.report;
    EXPECT_EQ("", outcome.report);
}

// The converter input's Goto rules name their tables in another letter case ("WEB-IN",
// "Mail-In"): converted, each names the table in its own spelling, and no ERROR says a rule set
// is missing (the schema takes a Goto to nowhere without a word, so the report cannot tell).
TEST_F(AcceptanceTest, TheConverterInputsGotoRulesNameTheirTablesInTheirOwnSpelling) {
    const std::string text = fltest::ReadFile(fltest::SourceDir() + "/tests/validation/data/converter-input.cfg");
    fltest::ConvertCase gateway;
    gateway.folder = fltest::SourceDir() + "/tests/cfgmodel/fixtures/certificates";
    const fltest::ConvertOutcome outcome = fltest::ConvertAndValidate(text, gateway);
    ASSERT_TRUE(outcome.loaded) << outcome.parserOutput;
    ASSERT_TRUE(outcome.written) << outcome.parserOutput;
    for (const char* piece : {"<IPRule Name=\"to-web-in\" Action=\"Goto\" RuleSet=\"web-in\" ",
                              "<IPRule Name=\"web-in-mail\" Action=\"Goto\" RuleSet=\"mail-in\" ",
                              "<IPRuleSet Name=\"web-in\" Comments=\"the second web server, in tables of its own\" >",
                              "<IPRuleSet Name=\"mail-in\" Comments=\"\" >"})
        EXPECT_NE(outcome.xml.find(piece), std::string::npos) << piece;
    EXPECT_EQ(outcome.xml.find("does not exist"), std::string::npos);
}

// 9.x refuses a second element of one name (compared exactly) in one parent: a local user
// named twice in one database, a DHCP relay or server named twice. Each such name gets one
// ERROR from the conversion, the names 9.x takes (another letter case, another database) none,
// and the validation refuses exactly the names the conversion named.
TEST_F(AcceptanceTest, ANameUsedTwiceThatTheValidationRefusesGetsOneError) {
    const std::string text =
        "NETOBJECTS\r\n  dhcp-srv 10.0.1.53\r\n  offer-net 10.0.0.0/24\r\n  guests 10.0.20.100-10.0.20.199\r\nEND\r\n"
        "IFACES\r\n  lan BUILTIN { } 10.0.0.1 10.0.0.255\r\n  guest BUILTIN { } 10.0.20.1 10.0.20.255\r\nEND\r\n"
        "USERDB\r\n  NAME staff\r\n"
        "  USERNAME \"j\xc3\xbcrgen\" PASSWORD \"pw-1\"\r\n"
        "  USERNAME \"J\xc3\xbcrgen\" PASSWORD \"pw-2\"\r\n"
        "  USERNAME \"j\xc3\xbcrgen\" PASSWORD \"pw-3\"\r\n"
        "REM USERNAME \"j\xc3\xbcrgen\" PASSWORD \"pw-4\"\r\n"
        "  USERNAME \"ann\" PASSWORD \"pw-5\"\r\n"
        "REM USERNAME \"ann\" PASSWORD \"pw-6\"\r\nEND\r\n"
        "USERDB\r\n  NAME guests\r\n  USERNAME \"j\xc3\xbcrgen\" PASSWORD \"pw-7\"\r\nEND\r\n"
        "DHCPRELAY\r\n  NAME to-srv RELAY lan * dhcp-srv offer-net\r\n  NAME to-srv RELAY guest * dhcp-srv offer-net\r\nEND\r\n"
        "DHCPSERVER\r\n  NAME guest-dhcp guest guests 255.255.255.0 OPTIONS { LEASETIME 3600 }\r\n"
        "  NAME guest-dhcp guest guests 255.255.255.0 OPTIONS { LEASETIME 600 }\r\nEND\r\n";
    fltest::ConvertCase gateway;
    gateway.capabilities = 0x11;  // VPN, user authentication
    const fltest::ConvertOutcome outcome = fltest::ConvertAndValidate(text, gateway);
    ASSERT_TRUE(outcome.loaded) << outcome.parserOutput;
    ASSERT_TRUE(outcome.written) << outcome.parserOutput;
    const struct {
        const char* name;
        size_t errors;  // conversion ERRORs naming it as used twice
    } cases[] = {{"j\xc3\xbcrgen", 1}, {"J\xc3\xbcrgen", 0}, {"ann", 1}, {"to-srv", 1}, {"guest-dhcp", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = std::string("<!-- ERROR: ") + c.name + ": The name specified is already in use. -->";
        EXPECT_EQ(fltest::CountOf(outcome.xml, error), c.errors) << outcome.xml;
        const std::string refused = std::string("identifier \"") + c.name + "\"";
        EXPECT_EQ(outcome.report.find(refused) != std::string::npos, c.errors > 0) << outcome.report;
    }
}

}  // namespace

namespace {

// Interfaces on a switched-off carrier, switched-off members of proxy-ARP lists and multiplex
// targets, exclusions and wildcards in proxy-ARP lists: the conversion leaves out what carried
// no traffic in 8.x and expands the patterns, so the validation disables no set, rule, relay,
// route or pool (before, it disabled the PPPoE tunnel's set and rule, the VLAN set's rules, the
// relay, the route and the NAT pool naming lab, and the multiplex rule), only the interface on
// the switched-off carrier itself; what the conversion writes disabled (the server whose SRCIF
// names nothing, the rule whose only copy goes to lab) it holds off alone.
TEST_F(AcceptanceTest, WhatRanIn8xIsNotDisabledOverASwitchedOffInterface) {
    for (const fltest::SwitchedOffCase& c : fltest::kSwitchedOffCases) {
        SCOPED_TRACE(c.label);
        fltest::ConvertCase gateway;
        gateway.capabilities = 0x11;
        const fltest::ConvertOutcome outcome = fltest::ConvertAndValidate(c.text, gateway);
        ASSERT_TRUE(outcome.written) << outcome.parserOutput;
        EXPECT_EQ(outcome.lostRecords, std::vector<std::string>{});
        for (const char* const* piece = c.present; *piece; ++piece) {
            EXPECT_NE(outcome.xml.find(*piece), std::string::npos) << *piece;
        }
        if (c.validationDisables) {
            EXPECT_EQ(outcome.report.rfind(std::string(c.validationDisables) + "\r\n", 0), 0u) << outcome.report;
            EXPECT_EQ(outcome.report.find("was disabled", outcome.report.find('\n')), std::string::npos)
                << outcome.report;
        } else {
            EXPECT_EQ(outcome.report, "") << fltest::LinesNamedByReport(outcome.xml, outcome.report);
        }
    }
}

}  // namespace

namespace {

// Interface lines name the objects they fill (a DHCP client's gateway, network and DNS names, a
// PPPoE tunnel's DNS names) and the interface they loop to as text, as the 8.x text finds them:
// in any letters, and by the dotted names 9.x holds dot-free. Each is written as the element
// of its object is named (dns.wan beside dnswan numbered), so the validation disables no
// interface, nor the rules and routes over them.
TEST_F(AcceptanceTest, InterfaceLinesNameTheirObjectsAsTheirElementsAreNamed) {
    const std::string text = Data("validation/data/acceptance/interface-line-names.cfg");
    fltest::ConvertCase gateway;
    gateway.capabilities = 0x11;
    const fltest::ConvertOutcome outcome = fltest::ConvertAndValidate(text, gateway);
    ASSERT_TRUE(outcome.written) << outcome.parserOutput;
    EXPECT_EQ(outcome.report, "") << fltest::LinesNamedByReport(outcome.xml, outcome.report);
    EXPECT_FALSE(outcome.interfaces);
    EXPECT_FALSE(outcome.objects);
    const struct {
        const char* element;
        const char* name;
        const char* attribute;
        const char* target;  // the class of the element the value names
        const char* value;
    } cases[] = {
        {"Ethernet", "wan", "DefaultGateway", "IP4Address", "gwwan"},
        {"Ethernet", "wan", "DHCPDNS1", "IP4Address", "dnswan1"},
        {"Ethernet", "wan", "DHCPDNS2", "IP4Address", "dnslan"},
        {"Ethernet", "wan", "Network", "IP4Address", "netwan"},
        {"Ethernet", "wan2", "DHCPDNS1", "IP4Address", "dnswan1"},
        {"Ethernet", "wan2", "DHCPDNS2", "IP4Address", "dns2_wan"},
        {"Ethernet", "wan3", "DHCPDNS1", "IP4Address", "dns2_wan"},
        {"PPPoETunnel", "dsl", "DNS1", "IP4Address", "dnsdsl"},
        {"PPPoETunnel", "dsl", "DNS2", "IP4Address", "dns2dsl"},
        {"LoopbackInterface", "l1", "LoopTo", "Ethernet", "dmz"},
        {"LoopbackInterface", "l2", "LoopTo", "Ethernet", "outside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " " + c.name + " " + c.attribute);
        EXPECT_EQ(AttributeIn(TagNamed(outcome.xml, c.element, c.name), c.attribute), c.value);
        EXPECT_NE(TagNamed(outcome.xml, c.target, c.value), "");
    }
}

// An interface whose "<interface>net" object 8.x finds in other letters names that object as its
// element is named. Before, Network held the looked-up text ("DMZnet" for dmznet), which names
// nothing in 9.x: the interface was disabled, and the routes and rules over it with it.
TEST_F(AcceptanceTest, AnInterfaceNamesItsNetObjectInTheObjectsOwnLetters) {
    fltest::ConvertCase gateway;
    gateway.capabilities = 0x11;
    const fltest::ConvertOutcome outcome =
        fltest::ConvertAndValidate(Data("validation/data/acceptance/interface-net-other-letters.cfg"), gateway);
    ASSERT_TRUE(outcome.written) << outcome.parserOutput;
    EXPECT_EQ(outcome.report, "") << fltest::LinesNamedByReport(outcome.xml, outcome.report);
    EXPECT_FALSE(outcome.interfaces);
    const struct {
        const char* element;
        const char* name;
        const char* network;  // an IP4Address element's name, or the range written in its place
    } cases[] = {
        {"Ethernet", "wan", "WANnet"},
        {"Ethernet", "DMZ", "dmznet"},
        {"VLAN", "V9", "v9NET"},
        {"LoopbackInterface", "lb", "LbNet"},
        {"Ethernet", "lan", "10.0.0.0/24"},  // no "lannet": the interface's own range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " " + c.name);
        const std::string network = AttributeIn(TagNamed(outcome.xml, c.element, c.name), "Network");
        EXPECT_EQ(network, c.network);
        if (std::isalpha(static_cast<unsigned char>(c.network[0]))) {
            EXPECT_NE(TagNamed(outcome.xml, "IP4Address", network), "");
        }
    }
}

// Where `name` stands in the text in any letters from `from` on (npos when nowhere).
size_t FindInAnyLetters(const std::string& text, const std::string& name, size_t from = 0) {
    const auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    const auto at = std::search(text.begin() + static_cast<std::ptrdiff_t>(std::min(from, text.size())), text.end(),
                                name.begin(), name.end(), same);
    return at == text.end() ? std::string::npos : static_cast<size_t>(at - text.begin());
}

// The text with every spelling of `name` (any letters) replaced by `by`.
std::string ReplacedInAnyLetters(std::string text, const std::string& name, const std::string& by) {
    for (size_t at = FindInAnyLetters(text, name); at != std::string::npos;
         at = FindInAnyLetters(text, name, at + by.size())) {
        text.replace(at, name.size(), by);
    }
    return text;
}

// The conversion of `text`, checked against that of its twin in which each dotted name (any
// letters) is replaced by the name its element must take: the same report, result and XML.
template <size_t N>
fltest::ConvertOutcome ConvertedAsItsPlainTwin(const std::string& text,
                                               const std::pair<const char*, const char*> (&names)[N],
                                               const fltest::ConvertCase& gateway) {
    std::string twin = text;
    for (const auto& [dotted, plain] : names) {
        twin = ReplacedInAnyLetters(twin, dotted, plain);
    }
    fltest::ConvertOutcome outcome = fltest::ConvertAndValidate(text, gateway);
    const fltest::ConvertOutcome plain = fltest::ConvertAndValidate(twin, gateway);
    EXPECT_TRUE(outcome.written) << outcome.parserOutput;
    EXPECT_TRUE(plain.written) << plain.parserOutput;
    EXPECT_EQ(outcome.report, plain.report) << fltest::LinesNamedByReport(outcome.xml, outcome.report);
    EXPECT_EQ(outcome.result, plain.result);
    EXPECT_EQ(outcome.xml, plain.xml);
    return outcome;
}

// The name of every element of these classes, with its class; a name two of them hold (in one
// name space of 9.x) fails the test.
std::map<std::string, std::string> NamesHeldOnce(const std::string& xml, std::initializer_list<const char*> elements) {
    std::map<std::string, std::string> holders;
    for (const char* element : elements) {
        const std::string open = std::string("<") + element + " ";
        for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
            const std::string name = AttributeIn(xml.substr(at, xml.find('>', at) + 1 - at), "Name");
            const auto [held, fresh] = holders.emplace(name, element);
            EXPECT_TRUE(fresh) << name << ": " << element << " and " << held->second;
        }
    }
    return holders;
}

// Sub-sections named with a dot (routing tables, rule sets, OSPF processes and areas, a user
// database, an ID list, dynamic routing filters) take a dot-free name for the XML, numbered when
// another of their group holds it in any letters or it is "main"; every reference writes that
// name, and a table named in other letters is written in its own. Before, the elements kept the
// dotted names and the references the texts, so the validation refused the names and disabled
// everything using them. The conversion is the one of a twin named plainly with those names.
TEST_F(AcceptanceTest, DottedSubSectionsTakeDotFreeNamesThatEveryReferenceWrites) {
    const std::string text = Data("validation/data/acceptance/dotted-subsections.cfg");
    ASSERT_FALSE(text.empty());
    // The 8.x name and the one its element takes.
    const std::pair<const char*, const char*> names[] = {
        {"via.dsl", "viadsl1"}, {"ma.in", "main1"}, {"rs.admin", "rsadmin"}, {"ospf.a", "ospfa"}, {"ospf.b", "ospfb"},
        {"a.0", "a0"},          {"db.x", "dbx"},    {"id.l", "idl"},         {"f.1", "f1"},         {"f.2", "f2"},
    };
    fltest::ConvertCase gateway;
    gateway.capabilities = 0x11 | 0x1e0;
    gateway.folder = fltest::SourceDir() + "/tests/cfgmodel/fixtures/certificates";
    const fltest::ConvertOutcome outcome = ConvertedAsItsPlainTwin(text, names, gateway);
    ASSERT_TRUE(outcome.written);

    // Each reference and the element it names: found by an attribute of the referrer, the
    // target's element and the name it must hold.
    const struct {
        const char* element;
        const char* key;
        const char* keyValue;
        const char* attribute;
        const char* target;
        const char* name;
    } references[] = {
        {"Ethernet", "Name", "dmz", "RoutingTable", "RoutingTable", "viadsl1"},
        {"Ethernet", "Name", "lan", "RoutingTable", "RoutingTable", "main"},  // PBR MAIN
        {"Ethernet", "Name", "core2", "RoutingTable", "RoutingTable", "main1"},
        {"VLAN", "Name", "lan10", "RoutingTable", "RoutingTable", "viadsl1"},  // PBR VIA.DSL
        {"VLAN", "Name", "lan20", "RoutingTable", "RoutingTable", "viadsl"},   // PBR ViaDsl
        {"L2TPServer", "Name", "srv", "RoutingTable", "RoutingTable", "main"},  // PBR MAIN
        {"GRETunnel", "Name", "t1", "OuterPBRTable", "RoutingTable", "viadsl1"},
        {"IPsecTunnel", "Name", "branch", "RoutingTable", "RoutingTable", "viadsl1"},  // PBR Via.Dsl
        {"IPsecTunnel", "Name", "branch", "IDList", "IDList", "idl"},
        {"LogReceiverSyslog", "Name", "syslog1", "RoutingTable", "RoutingTable", "viadsl1"},
        {"IPPool", "Name", "dyn-pool", "RoutingTable", "RoutingTable", "viadsl1"},
        {"DHCPRelay", "Name", "fwd1", "RoutingTable", "RoutingTable", "viadsl1"},
        {"RadiusServer", "Name", "radius1", "RoutingTable", "RoutingTable", "viadsl1"},
        {"LinkMonitor", "Addresses", "198.51.100.254", "RoutingTable", "RoutingTable", "viadsl1"},
        {"IPRule", "Name", "farm", "SLBMonitorRoutingTable", "RoutingTable", "viadsl1"},
        {"RoutingRule", "Name", "b1", "ForwardRoutingTable", "RoutingTable", "viadsl1"},
        {"RoutingRule", "Name", "b1", "ReturnRoutingTable", "RoutingTable", "viadsl1"},
        {"RoutingRule", "Name", "b2", "ForwardRoutingTable", "RoutingTable", "main1"},
        {"DynamicRoutingRule", "Name", "f2", "RoutingTable", "RoutingTable", "viadsl1"},
        {"DynamicRoutingRuleAddRoute", "Destination", "viadsl1", "Destination", "RoutingTable", "viadsl1"},
        {"IPRule", "Name", "adm", "RuleSet", "IPRuleSet", "rsadmin"},
        {"IPRule", "Name", "more", "RuleSet", "IPRuleSet", "main1"},  // GOTO { TABLE MA.IN }
        {"DynamicRoutingRule", "Name", "f1", "OSPFProcess", "OSPFProcess", "ospfa"},
        {"DynamicRoutingRuleExportOSPF", "SetRouteType", "Type2", "ExportToProcess", "OSPFProcess", "ospfb"},
        {"UserAuthRule", "Name", "vpn-users", "LocalUserDB", "LocalUserDatabase", "dbx"},
    };
    for (const auto& r : references) {
        SCOPED_TRACE(std::string(r.element) + " " + r.keyValue + " " + r.attribute);
        const std::string tag = TagWith(outcome.xml, r.element, r.key, r.keyValue);
        ASSERT_NE(tag, "");
        EXPECT_EQ(AttributeIn(tag, r.attribute), r.name) << tag;
        EXPECT_NE(TagNamed(outcome.xml, r.target, r.name), "") << r.target << " " << r.name;
    }
    // The neighbour's path names its process and area; two processes each hold an area "a0".
    EXPECT_NE(TagWith(outcome.xml, "OSPFNeighbor", "Interface", "ospfa/a0/dmz"), "");
    EXPECT_EQ(fltest::CountOf(outcome.xml, "<OSPFArea Name=\"a0\""), 2u);
    for (const char* filter : {"f1", "f2"}) {
        EXPECT_NE(TagNamed(outcome.xml, "DynamicRoutingRule", filter), "") << filter;
    }
    for (const auto& [dotted, plainName] : names) {
        EXPECT_EQ(FindInAnyLetters(outcome.xml, std::string("\"") + dotted + "\""), std::string::npos) << dotted;
    }
}

// Interfaces of every kind named with a dot whose dot-free form another interface section holds,
// or a built-in interface: each takes the numbered form, since 9.x names every interface in one
// name space, and its routes and loop-to interfaces name it so. Before, two elements held one
// name (a VLAN "core" beside the built-in) and the routes written for one named the other,
// without a word. The conversion is the one of a twin named plainly with those names.
TEST_F(AcceptanceTest, DottedInterfacesTakeNamesNoOtherInterfaceHolds) {
    const std::string text = Data("validation/data/acceptance/dotted-interface-names.cfg");
    ASSERT_FALSE(text.empty());
    const std::pair<const char*, const char*> names[] = {
        {"lan.1", "lan11"}, {"dmz.10", "dmz101"}, {"lan.2", "lan21"}, {"insi.de", "inside1"}, {"g.1", "g11"},
        {"ls.1", "ls11"},   {"dsl.1", "dsl11"},   {"co.re", "core1"}, {"a.ny", "any1"},
    };
    fltest::ConvertCase gateway;
    gateway.capabilities = 0x11 | 0x1e0;
    const fltest::ConvertOutcome outcome = ConvertedAsItsPlainTwin(text, names, gateway);
    ASSERT_TRUE(outcome.written);

    // No two interface elements of any class share a name.
    const std::map<std::string, std::string> holders =
        NamesHeldOnce(outcome.xml, {"Ethernet", "VLAN", "PPPoETunnel", "L2TPClient", "PPTPClient", "L2TPServer",
                                    "GRETunnel", "LoopbackInterface", "IPsecTunnel", "InterfaceGroup"});
    for (const auto& [dotted, plainName] : names) {
        EXPECT_EQ(holders.count(plainName), 1u) << dotted;
        EXPECT_NE(TagWith(outcome.xml, "Route", "Interface", plainName), "") << dotted;
    }
    EXPECT_EQ(AttributeIn(TagNamed(outcome.xml, "LoopbackInterface", "l1"), "LoopTo"), "dmz101");
    EXPECT_EQ(AttributeIn(TagNamed(outcome.xml, "LoopbackInterface", "l2"), "LoopTo"), "dmz10");
    EXPECT_NE(TagNamed(outcome.xml, "VLAN", "dmz10"), "");
}

// A network object and services named with a dot whose dot-free forms are the names the XML
// gives built-ins in their place (all-nets, the services of ALL and ICMP ALL) take numbered
// names. Before, the object was dropped as the built-in, so its rule took every address, and
// two rules named one service for two different services.
TEST_F(AcceptanceTest, DottedObjectsKeepClearOfTheBuiltInsTheRulesName) {
    fltest::ConvertCase gateway;
    gateway.capabilities = 0x11;
    const fltest::ConvertOutcome outcome =
        fltest::ConvertAndValidate(Data("validation/data/acceptance/dotted-builtin-names.cfg"), gateway);
    ASSERT_TRUE(outcome.written) << outcome.parserOutput;
    EXPECT_EQ(outcome.report, "") << fltest::LinesNamedByReport(outcome.xml, outcome.report);
    EXPECT_EQ(outcome.xml.find("static node"), std::string::npos);
    const std::string network = AttributeIn(TagNamed(outcome.xml, "IPRule", "r1"), "SourceNetwork");
    EXPECT_EQ(AttributeIn(TagNamed(outcome.xml, "IP4Address", network), "Address"), "10.0.5.0/24") << network;
    const struct {
        const char* rule;
        const char* builtin;  // the name the rule's own service must not take
        const char* port;
    } services[] = {{"r1", "all_services", "8080"}, {"r3", "all_icmp", "8081"}, {"r5", "all_tcpudpicmp", "8082"}};
    for (const auto& c : services) {
        SCOPED_TRACE(c.rule);
        const std::string service = AttributeIn(TagNamed(outcome.xml, "IPRule", c.rule), "Service");
        std::string lower = service;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
        EXPECT_NE(lower, c.builtin);
        EXPECT_EQ(AttributeIn(TagWith(outcome.xml, "ServiceTCPUDP", "Name", service), "DestinationPorts"), c.port);
    }
    EXPECT_EQ(AttributeIn(TagNamed(outcome.xml, "IPRule", "r2"), "Service"), "all_services");
    EXPECT_EQ(AttributeIn(TagNamed(outcome.xml, "IPRule", "r4"), "Service"), "all_icmp");
}

// 8.x synchronizes a cluster over the Ethernet interface named "sync" in any letters; the 9.x
// high-availability settings name it as its element is named, on both members. Before, they
// always said "sync", which names no element of "Sync".
TEST_F(AcceptanceTest, TheSyncInterfaceIsNamedAsItsElementIs) {
    const std::string text = Data("validation/data/acceptance/ha-sync-other-letters.cfg");
    ASSERT_FALSE(text.empty());
    for (int flags : {0x5102, 0x6102}) {
        SCOPED_TRACE(flags);
        fltest::ConvertCase gateway;
        gateway.capabilities = 0x53;
        gateway.writeFlags = flags;
        gateway.clusterMember = true;
        const fltest::ConvertOutcome outcome = fltest::ConvertAndValidate(text, gateway);
        ASSERT_TRUE(outcome.written) << outcome.parserOutput;
        const size_t at = outcome.xml.find("<HighAvailability ");
        ASSERT_NE(at, std::string::npos);
        const std::string tag = outcome.xml.substr(at, outcome.xml.find('>', at) + 1 - at);
        EXPECT_EQ(AttributeIn(tag, "SyncIface"), "Sync");
        EXPECT_NE(TagNamed(outcome.xml, "Ethernet", "Sync"), "");
    }
}

// Pre-shared keys and certificates, which 8.x keeps apart and 9.x names in one name space: a
// dotted key or certificate takes a dot-free name neither holds, a key whose name a certificate
// holds takes the numbered name (the certificate keeps its own, which settings name by text), and
// no key takes the name of the header's remote-management key. Each tunnel names the element holding
// its own key or its certificates. Before, a key and a certificate shared a name, so the
// validation disabled the tunnels of three keys, and a fourth tunnel named the management key.
TEST_F(AcceptanceTest, KeysAndCertificatesTakeNamesNoneOfTheOthersHolds) {
    const std::string text = Data("validation/data/acceptance/key-certificate-names.cfg");
    ASSERT_FALSE(text.empty());
    fltest::ConvertCase gateway;
    gateway.capabilities = 0x51;
    gateway.folder = fltest::SourceDir() + "/tests/cfgmodel/fixtures/certificates";
    gateway.remoteKey = std::string(128, 'a');
    const fltest::ConvertOutcome outcome = fltest::ConvertAndValidate(text, gateway);
    ASSERT_TRUE(outcome.written) << outcome.parserOutput;
    EXPECT_EQ(outcome.report, "") << fltest::LinesNamedByReport(outcome.xml, outcome.report);
    EXPECT_FALSE(outcome.interfaces);
    NamesHeldOnce(outcome.xml, {"PSK", "Certificate"});
    const struct {
        const char* tunnel;
        const char* key;  // the key's text
        const char* name;
    } keys[] = {
        {"t1", "Branch-one-k3y-2026", "gw1"},
        {"t2", "Branch-two-k3y-2026", "ca1"},
        {"t3", "Branch-three-k3y-2026", "k1"},
        {"t6", "Branch-four-k3y-2026", "RemoteTolvexKey1"},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.tunnel);
        const std::string key = AttributeIn(TagNamed(outcome.xml, "IPsecTunnel", k.tunnel), "PSK");
        EXPECT_EQ(key, k.name);
        EXPECT_EQ(AttributeIn(TagNamed(outcome.xml, "PSK", key), "PSKAscii"), k.key);
    }
    const struct {
        const char* tunnel;
        const char* attribute;
        const char* name;
    } certificates[] = {
        {"t4", "GatewayCertificate", "gw"},
        {"t4", "RootCertificates", "ca"},
        {"t5", "GatewayCertificate", "gw"},
        {"t5", "RootCertificates", "k11"},
    };
    for (const auto& c : certificates) {
        SCOPED_TRACE(std::string(c.tunnel) + " " + c.attribute);
        const std::string name = AttributeIn(TagNamed(outcome.xml, "IPsecTunnel", c.tunnel), c.attribute);
        EXPECT_EQ(name, c.name);
        EXPECT_NE(TagNamed(outcome.xml, "Certificate", name), "");
    }
    EXPECT_EQ(AttributeIn(TagNamed(outcome.xml, "PSK", "RemoteTolvexKey"), "PSKHex"), gateway.remoteKey);

    // An IKEv2 gateway's remote identities name keys the write makes, clear of the certificates.
    std::string remote = text;
    remote.replace(remote.find("  CERT ca "), 0, "  CERT RemoteIDKey_0 { CERTFILE peer.cer }\r\n");
    remote.replace(remote.find("  CONN t1 "), 0, "  ID peer1 IP \"192.0.2.20\" REMOTE_ID\r\n"
                                                   "  REMOTE_ID PSK { ID peer1 ASCII \"Peer-one-k3y-2026\" }\r\n");
    gateway.capabilities |= 0x1000;
    const fltest::ConvertOutcome ikev2 = fltest::ConvertAndValidate(remote, gateway);
    ASSERT_TRUE(ikev2.written) << ikev2.parserOutput;
    NamesHeldOnce(ikev2.xml, {"PSK", "Certificate"});
    const std::string key = AttributeIn(TagWith(ikev2.xml, "RemoteIDList", "Value", "192.0.2.20"), "Key");
    EXPECT_EQ(AttributeIn(TagNamed(ikev2.xml, "PSK", key), "PSKAscii"), "Peer-one-k3y-2026") << key;
}

// 9.x's built-in all-nets covers every address. An 8.x object named all-nets (any letters) stands
// for it only when it is a plain object of every address, whatever form gave it: then it writes no
// element and the rules name the built-in in its own letters. Any other keeps its addresses under
// a numbered name, which the rules name. Before, every such object was dropped for the built-in,
// so rules over one network covered every address, and a rule over "All-Nets" named nothing.
TEST_F(AcceptanceTest, AnObjectAllNetsIsTheBuiltInOnlyWhenItCoversEveryAddress) {
    const std::string text = Data("validation/data/acceptance/all-nets-not-every-address.cfg");
    ASSERT_FALSE(text.empty());
    const struct {
        const char* object;  // the object's line
        const char* element; // the class of the element the rules name; null: the built-in
        const char* address;
    } cases[] = {
        {"all-nets 10.0.5.0/24", "IP4Address", "10.0.5.0/24"},
        {"ALL-NETS 10.0.5.0/24", "IP4Address", "10.0.5.0/24"},
        {"all-nets lan-net", "IP4Group", nullptr},  // a group of one object
        {"All-Nets 0.0.0.0/0", nullptr, nullptr},
        {"all-nets 0.0.0.0 - 255.255.255.255", nullptr, nullptr},
        {"ALL-NETS 0.0.0.0/0.0.0.0", nullptr, nullptr},
    };
    fltest::ConvertCase gateway;
    gateway.capabilities = 0x11;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        std::string config = text;
        config.replace(config.find("all-nets 10.0.5.0/24"), std::strlen("all-nets 10.0.5.0/24"), c.object);
        const fltest::ConvertOutcome outcome = fltest::ConvertAndValidate(config, gateway);
        ASSERT_TRUE(outcome.written) << outcome.parserOutput;
        EXPECT_EQ(outcome.report, "") << fltest::LinesNamedByReport(outcome.xml, outcome.report);
        EXPECT_FALSE(outcome.objects);
        const std::string source = AttributeIn(TagNamed(outcome.xml, "IPRule", "r1"), "SourceNetwork");
        EXPECT_EQ(AttributeIn(TagNamed(outcome.xml, "IPRule", "r2"), "DestinationNetwork"), source);
        if (!c.element) {
            EXPECT_EQ(source, "all-nets");
            EXPECT_EQ(FindInAnyLetters(outcome.xml, " Name=\"all-nets\""), std::string::npos);
            EXPECT_NE(outcome.xml.find("Already exists as a static node"), std::string::npos);
            continue;
        }
        EXPECT_NE(FindInAnyLetters(source, "all-nets"), std::string::npos);
        EXPECT_NE(source.size(), std::strlen("all-nets"));
        const std::string tag = TagNamed(outcome.xml, c.element, source);
        EXPECT_NE(tag, "") << source;
        if (c.address) {
            EXPECT_EQ(AttributeIn(tag, "Address"), c.address);
        }
        EXPECT_EQ(outcome.xml.find("static node"), std::string::npos);
        EXPECT_NE(outcome.xml.find("is not the built-in all-nets of every address: written as " + source),
                  std::string::npos);
    }
}

}  // namespace
