// The 8.x comment blocks that the converter writes before sections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"

namespace {

// One expected comment block. The name is the key given to Cfg_GetSectionDescription, firstLine
// must equal the whole first line, and the keywords are matched with their case and anywhere in
// the block, so an entry may be a single word or a longer piece of a syntax line.
struct Block {
    const char* name;
    const char* firstLine;
    std::vector<const char*> keywords;  // each must appear in the block
};

// Title lines are compared to the last character: the HWM and DEVICEMONITOR titles end in a blank
// that must stay. Spellings and case follow the block text, as with Name in IGMPRULES and name in
// ALG. All three tests but the lookup test walk this table, so a new block needs an entry here to
// be covered.
const Block kBlocks[] = {
    {"RULES", "################### RULES - Firewall rule set",
     {"LOG", "XLOG", "PIPE", "SECURE", "SCHEDULE", "SYNRELAY", "ICMPRET", "NONEW", "SETDEST",
      "SATMETHOD", "LOADBALANCE", "MULTIPLEX"}},
    {"ACCESS", "################### ACCESS - IP Access / spoofing safeguard",
     {"[NAME <name>] <action> [LOG|XLOG {...}] <iface> <net>", "ACCEPT", "DROP", "EXPECT"}},
    {"ROUTES", "################### ROUTES - Routing table",
     {"SWITCHED", "PBRTABLE", "MONITOR", "PROXYARP", "LOCALIP", "METRIC", "HOST"}},
    {"PBRRULES", "################### PBRRULES - Policy-based routing rule set",
     {"NAME <name>", "ROUTE {", "FWD", "RET"}},
    {"DYNROUTINGPOLICY",
     "################### DYNROUTINGPOLICY - Dynamic routing policy filter rule list",
     {"FILTER", "EXPORT_OSPF", "ADDROUTE"}},
    {"OSPFROUTER", "################### OSPFROUTER - Open Shortest Path First router process",
     {"#Syntax:", "NAME", "ROUTERID", "ROUTERID_HAMASTER", "ROUTERID_HASLAVE", "RFC1583",
      "SPF_HOLDTIME", "SPF_DELAY", "LSA_GROUP_PACING", "REFERENCE_BANDWITH", "MEMORYMAXUSAGE",
      "ROUTES_HOLDTIME", "LOG|XLOG", "DEBUG", "AUTH TYPE null", "AUTH TYPE authentication-key",
      "AUTH TYPE message-digest-key", "AREA", "AGGREGATE", "IFACE", "NEIGHBOR", "VLINK"}},
    {"IGMPRULES",
     "################### IGMPRULES - Internet Group Management Protocol Rule Set",
     {"Name", "LOG|XLOG", "REPORT", "QUERY", "SNOOP", "PROXY", "DROP", "FILTER", "SETMGROUP",
      "SETMSRC", "{ SATMETHOD <TRANSPOSE|ALLTOONE> }"}},
    {"IGMPSETTINGS",
     "################### IGMPSETTINGS - Internet Group Management Protocol Interface Settings",
     {"OPTIONS {", "MAXREQUESTSPERSECOND", "ROUTERVERSION", "ROBUSTNESSVARIABLE",
      "QUERYINTERVAL", "QUERYRESPONSEINTERVAL", "LOWESTCOMPATIBLEVERSION",
      "LASTMEMBERQUERYINTERVAL", "STARTUPQUERYINT", "STARTUPQUERYCOUNT", "UNSOLICATEDREPORTINT",
      "REACTTOOWNQUERIES", "#Note: Default values will be used if a setting is not specified"}},
    {"IPSEC", "################### IPSEC - Configured IPSec connections",
     {"ALGORITHM", "\"des-cbc\"", "\"3des-cbc\"", "\"cast128-cbc\"", "\"blowfish-cbc\" 40..448",
      "\"twofish-cbc\" 128..256", "\"aes-cbc\" 128|192|256", "DEFAULT_KEY_SIZE", "MIN_KEY_SIZE",
      "MAX_KEY_SIZE", "\"<sha1|md5|xcbc-aes>\"", "\"<hmac-md5-96|hmac-sha1-96|xcbc-aes>\"",
      "PROPOSAL", "IKE", "ESP", "AH", "PROPOSALCHAIN", "PROPOSALLIST", "ID", "EMAIL", "DNS",
      "LDAP_DN", "IDLIST", "PSK", "ASCII", "HEX", "CERT", "HOSTCERT", "ROOTCERT", "LIFE",
      "CONN", "LOCAL_NET", "REMOTE_NET", "IKEPROPLIST", "IPSECPROPLIST", "REMOTE_GW", "TUNNEL",
      "TRANSPORT", "AGGRESSIVE_MODE", "MAIN_MODE", "IKEGROUP", "SA_PER_HOST", "SA_PER_NET",
      "SA_PER_PROTOCOL", "SA_PER_PORT", "PFS PFSGROUP", "KEEPALIVE", "DONT_VERIFY_PAD",
      "XAUTH", "XAUTHCLIENT", "DHCPOVERIPSEC", "ADDROUTE", "MTU", "PBR"}},
    {"ALG", "################### ALG - Application Layer Gateway",
     {"name", "type", "FTP", "TFTP", "HTTP", "H323", "SMTP", "POP3", "ANTIVIRUS", "DNSBL",
      "FILE_LIST_TYPE", "CATEGORIES"}},
    {"IDRULES", "################### IDRULES - Rule set for intrusion detection",
     {"[NAME <name>] FILTER [ALWAYSINSPECT] [LOG|XLOG {...}] [SCHEDULE {...}]",
      "<recvif> <srcnet> [<destif>] <destnet> <proto|servicename>",
      "IGNORE SIGS { <siglist> } [SEVERITY <severity>]",
      "PROTECT|AUDIT SIGS { <siglist> } [SEVERITY <severity>] [USEFILTERLOG|LOG|XLOG {...}]",
      "[BLACKLIST { <params> }]", "TIMELIMIT", "BLOCKSERVICE", "EXCEPTESTABLISHED"}},
    {"THRESHRULES", "################### THRESHRULES - Rule set for misc. thresholds",
     {"FILTER", "PROTECT|AUDIT CONNS { <connthresholdblock> } [USEFILTERLOG|LOG|XLOG {...}]",
      "RATE <conns/second> PER SRCIP|FILTER", "COUNT <conns> PER SRCIP|FILTER", "TIMELIMIT",
      "BLOCKSERVICE", "EXCEPTESTABLISHED"}},
    {"LINKMON", "################### LINKMON - what to monitor and how to react",
     {"USESHAREDIP", "LOSSBEFOREDOWN", "(default 7)", "INITGRACEPERIOD", "PBRTABLE", "ACTION",
      "RECONFIGURE", "HAFAILOVER", "HAFAILOVER_RECONFIGURE"}},
    {"HWM", "################### HWM - Hardware Monitor ",
     {"SENSOR", "NAME", "MIN", "MAX", "ENABLE", "DISABLE", "TEMP", "VOLT", "FANRPM", "GPIO"}},
    {"DEVICEMONITOR", "################### DEVICEMONITOR - Device Monitor ",
     {"NAME", "MESSAGE_ID", "HIGH_THRESHOLD", "LOW_THRESHOLD", "SAMPLE_TIME", "BACKOFF_SECONDS",
      "CONTINUOUS"}},
};

// Splits a block at its CR LF pairs and drops the pairs. A block that ends in CR LF yields no
// empty last entry, because start then equals the size and the loop stops: "#A\r\n#\r\n" gives
// "#A" and "#". A CR or LF standing alone does not split and stays inside its line, where the test
// looks for it.
std::vector<std::string> Lines(const std::string& block) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < block.size()) {
        size_t end = block.find("\r\n", start);
        if (end == std::string::npos) {
            // The tag makes an unterminated last line differ from the "#" that the test expects at
            // the end, so a missing final CR LF is reported as a failure.
            lines.push_back(block.substr(start) + "<no CR LF>");
            break;
        }
        lines.push_back(block.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

TEST(CfgSectionDescriptionTest, EachBlockBeginsWithItsTitleAndNamesItsKeywords) {
    for (const Block& b : kBlocks) {
        SCOPED_TRACE(b.name);
        const char* text = Cfg_GetSectionDescription(b.name);
        ASSERT_NE(text, nullptr);
        const std::string block = text;
        std::vector<std::string> lines = Lines(block);
        // Must come before front(), back() and lines[1], which are undefined on a vector that is
        // too short. A failed ASSERT ends the whole test, so later blocks are then not looked at.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines.front(), b.firstLine);
        EXPECT_EQ(lines.back(), "#");
        EXPECT_EQ(lines[1], "#Syntax:") << "the syntax follows the title";
        for (const std::string& line : lines) {
            // On an empty line substr(0, 1) gives an empty string instead of throwing, so a blank
            // line inside a block fails here like any other line without a leading #.
            EXPECT_EQ(line.substr(0, 1), "#") << line;
            EXPECT_EQ(line.find('\r'), std::string::npos) << "a lone CR in " << line;
            EXPECT_EQ(line.find('\n'), std::string::npos) << "a lone LF in " << line;
        }
        for (const char* keyword : b.keywords) {
            EXPECT_NE(block.find(keyword), std::string::npos) << keyword;
        }
    }
}

// The const char* results are compared as pointers, so both spellings must return the very same
// text. Two null results would be equal too; that these two names have a description is
// established by the test above.
TEST(CfgSectionDescriptionTest, NamesAreMatchedIgnoringCaseAndNothingElseAnswers) {
    EXPECT_EQ(Cfg_GetSectionDescription("ospfRouter"), Cfg_GetSectionDescription("OSPFROUTER"));
    EXPECT_EQ(Cfg_GetSectionDescription("alg"), Cfg_GetSectionDescription("ALG"));
    // SERVICES and SETTINGS are sections the parser knows but that have no block. OSPF is only the
    // beginning of a known name, and ALGS and RULES2 are known names with something added, so the
    // match has to cover the full name.
    for (const char* other : {"SERVICES", "", "ALGS", "OSPF", "SETTINGS", "RULES2"}) {
        EXPECT_EQ(Cfg_GetSectionDescription(other), nullptr) << other;
    }
    EXPECT_EQ(Cfg_GetSectionDescription(nullptr), nullptr);
}

TEST(CfgSectionDescriptionTest, TheBlocksAreCommentsToTheParser) {
    std::string text;
    // Appending a null pointer to a std::string is undefined, so each name in the table must have
    // a description. The blocks can be joined without separators because each ends in CR LF.
    for (const Block& b : kBlocks) text += Cfg_GetSectionDescription(b.name);
    text += "SETTINGS\r\nTTLMin 4\r\nEND\r\n";
    auto parsed = cfgtest::Parse(text);
    EXPECT_EQ(parsed.ok, 1);
    EXPECT_EQ(parsed.output, "");
    Cfg_Cleanup();
}

}  // namespace
