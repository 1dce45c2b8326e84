/*
 * Parses small configuration texts through Parse and checks what the accessors then return for
 * RADIUS and accounting servers, user databases and authentication rules, or which report a faulty
 * text leaves in the captured output. The parser keeps its result and its module switches in state
 * shared by the whole program, so a test turns the modules on first, parses, reads the records by
 * index and calls Cfg_Cleanup before the next parse. Reports are matched by their (Snnn) number,
 * some also by line number and wording. Rule tests put a common set of sections in front of the
 * rule, because a rule can only refer to names defined earlier in the text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/sections/CfgRouteTables.h"
#include "cfgparser/sections/CfgUserAuth.h"

namespace {

using cfgtest::Parse;
using cfgtest::Parsed;

// Switches on the modules that the sections under test depend on and returns the shared parser
// state to empty after each test. It also holds ExpectFailure, which the tables of faulty input
// run through.
class CfgUserAuthTest : public ::testing::Test {
protected:
    void SetUp() override {
        Cfg_SetModule("USERAUTH", 1);
        Cfg_SetModule("USERDB", 1);
    }
    // Runs even when an ASSERT has left a test early, so a parse that was never cleaned up does
    // not reach the next test. IKEV2 is in the list although SetUp does not set it, because
    // EapMethodNumbers turns it on.
    void TearDown() override {
        Cfg_Cleanup();
        for (const char* m : {"USERAUTH", "USERDB", "IKEV2"}) Cfg_SetModule(m, 0);
    }
    // Parses text, requires failure and looks for report as a plain substring of the output. An
    // empty report would match any output, so callers must pass real text. The closing Cfg_Cleanup
    // lets callers run it in a loop without carrying objects from one case to the next.
    static void ExpectFailure(const std::string& text, const std::string& report) {
        SCOPED_TRACE(text);
        Parsed parsed = Parse(text);
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find(report), std::string::npos) << parsed.output;
        Cfg_Cleanup();
    }
};

std::string Section(const std::string& name, const std::string& lines) { return name + "\n" + lines + "END\n"; }

TEST_F(CfgUserAuthTest, ServersTakeTheirDefaultsAndKeepTheirNames) {
    // Longer than a stored server name: both servers written with it are cut to the same 31
    // characters and so end up sharing a name.
    const std::string longName(40, 'n');
    Parsed parsed = Parse(
        Section("USERAUTHSERVERS",
                "NAME r1 RADIUS { SHAREDSECRET \"s1\" IP 10.0.0.1 }\n"
                "NAME " + longName + " RADIUS { SHAREDSECRET \"s2\" ip 10.0.0.2 PORT 65535 RETRYTIME 0 TIMEOUT 5 }\n"
                "NAME " + longName + " RADIUS { SHAREDSECRET \"s3\" IP 10.0.0.3 }\n"
                "NAME kw RADIUS { SHAREDSECRET \"PORT\" IP 10.0.0.4 }\n"
                "REM NAME old RADIUS { IP 10.0.0.5 SHAREDSECRET \"s5\" PBRTABLE MAIN } words behind\n") +
        Section("ACCOUNTINGSERVERS", "NAME a1 radius { sharedsecret \"t1\" IP 10.0.0.9 }\n"));
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(parsed.output, "");
    // The REM line counts too: it is stored as a disabled server and not skipped like a remark.
    ASSERT_EQ(Cfg_GetAuthServerCount(), 5u);
    CfgOrigin origin{};
    CfgAuthServerRec r{};
    ASSERT_EQ(Cfg_GetAuthServer(&origin, &r, 0), 1);
    EXPECT_EQ(origin.line, 2);
    EXPECT_EQ(r.type, 1);
    // r1 gives neither PORT nor RETRYTIME, so 1812 and 2 are the defaults. Accounting servers
    // differ in the port, 1813, but share the retry time.
    EXPECT_EQ(r.port, 1812);
    EXPECT_EQ(r.retryTime, 2);
    EXPECT_STREQ(r.routingTable, "");
    EXPECT_STREQ(r.address, "10.0.0.1");
    EXPECT_STREQ(r.secret, "s1");
    ASSERT_EQ(Cfg_GetAuthServer(&origin, &r, 1), 1);
    EXPECT_EQ(std::string(r.name), longName.substr(0, 31));
    // The largest port accepted; 65536 fails with (S248) in the table of faulty lines.
    EXPECT_EQ(r.port, 65535);
    // An explicit 0 is kept and not taken as "not given", which would read back as 2.
    EXPECT_EQ(r.retryTime, 0);
    // Two servers of one name: the first answers.
    EXPECT_EQ(Cfg_FindAuthServer(longName.substr(0, 31).c_str(), 1), Cfg_AuthServerAt(1));
    ASSERT_EQ(Cfg_GetAuthServer(&origin, &r, 3), 1);
    // A quoted word is a value even when it spells a keyword. Were "PORT" read as the keyword, the
    // port checked next would not be the default.
    EXPECT_STREQ(r.secret, "PORT");
    EXPECT_EQ(r.port, 1812);
    ASSERT_EQ(Cfg_GetAuthServer(&origin, &r, 4), 1);
    EXPECT_EQ(origin.disabled, 1);
    // The table named on the REM line is resolved as on an active line, and the words behind the
    // closing brace have no effect.
    EXPECT_EQ(Cfg_AuthServerAt(4)->routingTable, Cfg_MainRouteTable());
    EXPECT_EQ(Cfg_FindAuthServer("old", 1), Cfg_AuthServerAt(4));
    // Server names are matched with case, unlike database names, where "sTaFf" finds Staff.
    EXPECT_EQ(Cfg_FindAuthServer("R1", 1), nullptr);
    // Index 5 equals the count, so it is the first one past the end; the getter returns 0 there.
    EXPECT_EQ(Cfg_GetAuthServer(&origin, &r, 5), 0);

    CfgAcctServerRec a{};
    ASSERT_EQ(Cfg_GetAcctServerCount(), 1u);
    ASSERT_EQ(Cfg_GetAcctServer(&origin, &a, 0), 1);
    EXPECT_EQ(a.port, 1813);
    EXPECT_EQ(a.retryTime, 2);
    EXPECT_STREQ(a.address, "10.0.0.9");
    EXPECT_STREQ(a.secret, "t1");
}

TEST_F(CfgUserAuthTest, FaultyServerLinesFailWithTheirCheck) {
    const std::string objects = Section("NETOBJECTS", "u 10.0.0.0/24 USERAUTH { admin }\n");
    // One faulty line is tried in both server sections, since each section reports the same fault
    // under its own number. The PBRTABLE case also fixes that the report shows only the first 20
    // characters of an unknown table name.
    const struct {
        const char* line;
        const char* auth;  // report in USERAUTHSERVERS
        const char* acct;  // report in ACCOUNTINGSERVERS
    } cases[] = {
        {"NAME r RADIUS { SHAREDSECRET \"s\" IP 10.0.0.1 PORT 65536 }", "(S248)", "(S237)"},
        {"NAME r RADIUS { SHAREDSECRET \"s\" IP 10.0.0.1 PORT x }",
         "(S248) line 5 section 'USERAUTHSERVERS'\r\n  - Expected numerical 16-bit value", "(S237)"},
        {"NAME r RADIUS { SHAREDSECRET \"s\" IP 10.0.0.1 RETRYTIME }", "(S251)", "(S240)"},
        {"NAME r RADIUS { TIMEOUT 5 }", "(S265) line 5 section 'USERAUTHSERVERS'\r\n  - No Shared Secret specified",
         "(S254)"},
        {"NAME r RADIUS { SHAREDSECRET \"s\" }", "(S268)", "(S257)"},
        {"NAME r RADIUS { SHAREDSECRET \"s\" IP 0.0.0.0 }", "", "(S257)"},
        {"NAME r RADIUS { SHAREDSECRET \"s\" IP 10.0.0.1 PBRTABLE nosuch-table-with-a-long-name }",
         "(S258) line 5 section 'USERAUTHSERVERS'\r\n  - Unable to find the routing table \"nosuch-table-with-a-\"",
         "(S247)"},
        {"NAME r RADIUS { SHAREDSECRET s IP 10.0.0.1 }", "(S230)", "(S229)"},
        {"NAME r RADIUS { SHAREDSECRET \"s\" IP }", "(S236)", "(S234)"},
        {"NAME r RADIUS { SHAREDSECRET \"s\" IP 10.0.0.0/24 }", "(S244)", "(S234)"},
        {"NAME r RADIUS { SHAREDSECRET \"s\" IP 10.0.0.1, 10.0.0.3 }", "(S242)", "(S234)"},
        {"NAME r RADIUS { SHAREDSECRET \"s\" IP u }", "(S240)", "(S234)"},
        {"ADDR r RADIUS { }", "(S205)", "(S204)"},
        {"NAME", "(S203)", "(S202)"},
        {"NAME r", "(S207)", "(S206)"},
        {"NAME r LDAP { }", "(S272) line 5 section 'USERAUTHSERVERS'\r\n  - Unknown Authentication Database specificiation",
         "(S261) line 5 section 'ACCOUNTINGSERVERS'\r\n  - Unknown Accounting server specificiation"},
        {"NAME r RADIUS", "(S220)", "(S219)"},
    };
    for (const auto& c : cases) {
        // An empty auth means the line is not tried in USERAUTHSERVERS at all. It must be skipped
        // here, because ExpectFailure would find an empty report in any output.
        if (*c.auth) ExpectFailure(objects + Section("USERAUTHSERVERS", std::string(c.line) + "\n"), c.auth);
        ExpectFailure(objects + Section("ACCOUNTINGSERVERS", std::string(c.line) + "\n"), c.acct);
    }
    // With the module off the section name alone is enough to fail, before any entry is read. This
    // has to come after the loop, which needs the module on; SetUp turns it on again for the next
    // test.
    Cfg_SetModule("USERAUTH", 0);
    ExpectFailure("USERAUTHSERVERS\nEND\n",
                  "(S108) line 1 section 'USERAUTHSERVERS'\r\n  - This firewall is not configured to support user "
                  "authentication\r\n  USERAUTHSERVERS\r\n");
    ExpectFailure("ACCOUNTINGSERVERS\nEND\n", "(S107)");
    ExpectFailure("USERAUTHRULES\nEND\n", "(S718)");
}

TEST_F(CfgUserAuthTest, UserDatabasesAndTheirUsers) {
    const std::string longUser(200, 'u');
    Parsed parsed = Parse(Section(
        "USERDB",
        "NAME Staff\n"
        "USERNAME \"alice\" PASSWORD \"pw-a\" GROUPS \"admins,users\" IPPOOL { POOL 10.1.1.1 }\n"
        "USERNAME \"alice\" PASSWORD \"pw-b\"\n"
        "USERNAME \"Alice\" PASSWORD \"pw-c\"\n"
        "USERNAME \"nopw\"\n"
        "USERNAME \"" + longUser + "\" PASSWORD \"x\" ROUTE { METRIC 5 }\n"
        "NAME STAFF ignored words\n"
        "REM USERNAME \"bob\" PASSWORD \"pw-d\" ROUTE { NET 10.2.0.0/16 METRIC 7 }\n"
        "REM NAME staff\n"
        "REM NAME guests\n"
        "USERNAME \"g\" PASSWORD \"pw-g\" IPPOOL { FOO POOL 10.1.1.2 }\n"));
    // A repeated user, a missing password and an unknown IPPOOL word are only warnings, so the
    // parse still succeeds.
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // Warnings have a colon behind the section name and failures do not, so the two kinds of text
    // cannot be swapped in these strings.
    for (const char* warning : {"(S303) line 4 section 'USERDB':\r\n  - Username alice is not unique in database Staff!",
                                "(S365) line 6 section 'USERDB':\r\n  - User nopw in database Staff has no password!",
                                "(S327) line 12 section 'USERDB':\r\n  - Unknown IPPOOL parameter \"FOO\""}) {
        EXPECT_NE(parsed.output.find(warning), std::string::npos) << warning << "\n" << parsed.output;
    }
    EXPECT_EQ(parsed.output.find("line 5 section"), std::string::npos) << parsed.output;  // "Alice" is another user
    EXPECT_TRUE(cfgtest::SecretsHidden(parsed, {"pw-a", "pw-b", "pw-c", "pw-d", "pw-g"}));

    // Five NAME lines give two databases: STAFF and the REM line for staff match Staff without
    // regard to case and make it current again.
    ASSERT_EQ(Cfg_GetUserDbCount(), 2u);
    CfgOrigin origin{};
    CfgUserDbRec db{};
    ASSERT_EQ(Cfg_GetUserDb(&origin, &db, 0), 1);
    EXPECT_STREQ(db.name, "Staff");
    EXPECT_EQ(origin.line, 2);
    // The later "REM NAME staff" does not disable a database that already exists; guests, first
    // named on a REM line, is created disabled.
    EXPECT_EQ(origin.disabled, 0);
    ASSERT_EQ(Cfg_GetUserDb(&origin, &db, 1), 1);
    EXPECT_STREQ(db.name, "guests");
    EXPECT_EQ(origin.disabled, 1);

    // Six users: both entries for alice, Alice, nopw, the long name and the disabled bob. The
    // duplicate is stored in spite of its warning, and the users behind "NAME STAFF" land here as
    // well.
    ASSERT_EQ(Cfg_GetUserCount("sTaFf"), 6u);
    CfgUserRec u{};
    ASSERT_EQ(Cfg_GetUser(&origin, &u, "staff", 0), 1);
    EXPECT_STREQ(u.poolAddress, "10.1.1.1");
    EXPECT_STREQ(u.groups, "admins,users");
    EXPECT_STREQ(u.password, "pw-a");
    ASSERT_EQ(Cfg_GetUser(&origin, &u, "staff", 3), 1);
    EXPECT_STREQ(u.name, "nopw");
    // The record u still held "pw-a" from the first read, so this also shows that the getter
    // overwrites the field when a user has no password.
    EXPECT_STREQ(u.password, "");
    ASSERT_EQ(Cfg_GetUser(&origin, &u, "staff", 4), 1);
    // User names are cut at 127 characters, far later than the 31 of server names.
    EXPECT_EQ(std::string(u.name), longUser.substr(0, 127));
    // METRIC may stand without NET: the network stays null while the metric is kept.
    EXPECT_EQ(u.routeNet, nullptr);
    EXPECT_EQ(u.routeMetric, 5u);
    ASSERT_EQ(Cfg_GetUser(&origin, &u, "staff", 5), 1);
    EXPECT_EQ(origin.disabled, 1);
    EXPECT_STREQ(u.routeNet, "10.2.0.0/16");
    EXPECT_EQ(u.routeMetric, 7u);
    ASSERT_EQ(Cfg_GetUserCount("guests"), 1u);
    ASSERT_EQ(Cfg_GetUser(&origin, &u, "guests", 0), 1);
    // The unknown word FOO is passed over and POOL behind it is still read. The user goes into
    // guests although that database is disabled.
    EXPECT_STREQ(u.poolAddress, "10.1.1.2");
    EXPECT_EQ(Cfg_GetUserCount("nosuch"), 0u);
    // An unknown database reads as an empty one: a count of 0 and no user at index 0.
    EXPECT_EQ(Cfg_GetUser(&origin, &u, "nosuch", 0), 0);
    EXPECT_EQ(Cfg_GetUser(&origin, &u, "staff", 6), 0);
    EXPECT_EQ(Cfg_UserDbExists("GUESTS"), 1);
    Cfg_Cleanup();

    // The value behind an unknown word is read as a word of its own and warns too.
    parsed = Parse(Section("USERDB", "NAME d\nUSERNAME \"h\" PASSWORD \"p\" IPPOOL { TIMEOUT 30 POOL 10.1.1.3 }\n"));
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_NE(parsed.output.find("Unknown IPPOOL parameter \"TIMEOUT\""), std::string::npos) << parsed.output;
    EXPECT_NE(parsed.output.find("Unknown IPPOOL parameter \"30\""), std::string::npos) << parsed.output;
    ASSERT_EQ(Cfg_GetUser(&origin, &u, "d", 0), 1);
    EXPECT_STREQ(u.poolAddress, "10.1.1.3");
}

TEST_F(CfgUserAuthTest, FaultyUserLinesFailWithTheirCheck) {
    // Cases about user options start with a NAME line, because a user needs a current database;
    // the first case leaves it out and fails for that reason.
    const struct {
        const char* lines;
        const char* report;
    } cases[] = {
        {"USERNAME \"a\" PASSWORD \"p\"\n", "(S295) line 2 section 'USERDB'\r\n  - Missing NAME!"},
        {"NAME\n", "(S262)"},
        {"NAME d\nUSERNAME a\n", "(S298)"},
        {"NAME d\nUSERNAME \"a\" PASSWORD p\n", "(S313)"},
        {"NAME d\nUSERNAME \"a\" GROUPS g\n", "(S355)"},
        {"NAME d\nUSERNAME \"a\" IPPOOL POOL\n", "(S319)"},
        {"NAME d\nUSERNAME \"a\" IPPOOL { POOL nowhere }\n", "(S324)"},
        {"NAME d\nUSERNAME \"a\" IPPOOL { POOL }\n", "(S324)"},
        {"NAME d\nUSERNAME \"a\" ROUTE NET\n", "(S335)"},
        {"NAME d\nUSERNAME \"a\" ROUTE { METRIC x }\n", "(S345)"},
        {"NAME d\nUSERNAME \"a\" FROB\n", "(S359) line 3 section 'USERDB'\r\n  - Unknown user option"},
        {"USER d\n", "(S375)"},
    };
    for (const auto& c : cases) ExpectFailure(Section("USERDB", c.lines), c.report);
    // A database of an earlier section is current at the start of the next one.
    Parsed parsed = Parse(Section("USERDB", "NAME d\n") + Section("USERDB", "USERNAME \"a\" PASSWORD \"p\"\n"));
    EXPECT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(Cfg_GetUserCount("d"), 1u);
    Cfg_Cleanup();
    // Must stay behind the parses above, which need the module. As with the server sections, an
    // empty section is enough to fail.
    Cfg_SetModule("USERDB", 0);
    ExpectFailure("USERDB\nEND\n", "(S104) line 1 section 'USERDB'\r\n  - This firewall is not configured to support local user db!");
}

// Interfaces, certificates, four servers of each kind and one database.
const std::string kRuleBase =
    Section("IFACES", "lan BUILTIN { } 10.1.0.1 10.1.255.255\n") +
    Section("IPSEC", "CERT host { CERTFILE h.cer PRIVKEYFILE h.key }\nCERT ca { CERTFILE ca.cer }\n") +
    Section("USERAUTHSERVERS",
            "NAME r1 RADIUS { SHAREDSECRET \"s1\" IP 10.0.0.1 }\nNAME r2 RADIUS { SHAREDSECRET \"s2\" IP 10.0.0.2 }\n"
            "NAME r3 RADIUS { SHAREDSECRET \"s3\" IP 10.0.0.3 }\nNAME r4 RADIUS { SHAREDSECRET \"s4\" IP 10.0.0.4 }\n") +
    Section("ACCOUNTINGSERVERS",
            "NAME a1 RADIUS { SHAREDSECRET \"t1\" IP 10.0.1.1 }\nNAME a2 RADIUS { SHAREDSECRET \"t2\" IP 10.0.1.2 }\n"
            "NAME a3 RADIUS { SHAREDSECRET \"t3\" IP 10.0.1.3 }\nNAME a4 RADIUS { SHAREDSECRET \"t4\" IP 10.0.1.4 }\n") +
    Section("USERDB", "NAME Staff\nUSERNAME \"u\" PASSWORD \"p\"\n");

// One rule that must parse. The loop in RulesAndTheirExport puts kRuleBase in front of it,
// compares the captured output and hands the exported record to check.
struct RuleCase {
    std::string rule;
    // An empty text demands that the parse prints nothing at all; any other text only has to occur
    // somewhere in the output.
    const char* output;  // a text the capture holds; "" for none
    std::function<void(const CfgAuthRuleRec&)> check;
};

TEST_F(CfgUserAuthTest, RulesAndTheirExport) {
    // The longest realm and HTML directory that are accepted; FaultyRulesFailWithTheirCheck uses
    // 100 and 30 characters, one more each. The checks that capture by reference rely on these
    // strings outliving the table.
    const std::string realm99(99, 'r'), dir29(29, 'd');
    // After a RADIUS or LOCAL source the rule needs at least one more word, or it fails with
    // (S1968). The trailing x fills that place without any report; USESERVERTIMEOUT does so too.
    // DISALLOW needs nothing behind it.
    const RuleCase cases[] = {
        {"lan 10.1.0.0/16 HTTP { } RADIUS { SERVER { r1 } } x", "",
         [](const CfgAuthRuleRec& r) {
             EXPECT_STREQ(r.name, "");
             EXPECT_STREQ(r.ifaces, "lan");
             EXPECT_STREQ(r.source, "10.1.0.0/16");
             // A missing DEST is exported as null, while a missing name or realm is an empty
             // string.
             EXPECT_EQ(r.dest, nullptr);
             EXPECT_EQ(r.agent, 0);
             EXPECT_STREQ(r.realm, "");
             EXPECT_EQ(r.multipleLogins, 1);
             EXPECT_STREQ(r.radiusServers, "r1");
             EXPECT_STREQ(r.logOptions.severity, "default");
         }},
        {"NAME web lan 10.1.0.0/16 DEST 10.2.0.0/16 LOG HTTPS { REALM \"Protected RESOURCES\" LOGINTYPE BASICAUTH "
         "HTMLDIR \"" + dir29 + "\" CERT { ROOTCERT ca HOSTCERT HOST } } LOCAL { DBNAME sTaFf } USESERVERTIMEOUT "
         "ONEUSERNAMELOGIN IDLETIMEOUT 30 SESSIONTIMEOUT 60 REPLACEIDLETIMEOUT 90",
         "(S2086)",
         [&](const CfgAuthRuleRec& r) {
             EXPECT_STREQ(r.name, "web");
             EXPECT_STREQ(r.dest, "10.2.0.0/16");
             EXPECT_EQ(r.agent, 2);
             // The realm "Protected RESOURCES" reads back as empty, just as if no REALM were
             // given, whereas the 99-character realm comes back whole.
             EXPECT_STREQ(r.realm, "");
             EXPECT_EQ(r.loginType, 1);
             EXPECT_EQ(std::string(r.htmlDir), dir29);
             EXPECT_STREQ(r.rootCert, "ca");
             // Written as HOST in the rule but exported as host, the spelling of its definition.
             // The database name below keeps the spelling of the rule.
             EXPECT_STREQ(r.hostCert, "host");
             EXPECT_EQ(r.authSource, 2);
             EXPECT_STREQ(r.localDb, "sTaFf");
             // USESERVERTIMEOUT has no effect with a LOCAL source: the parse succeeds with report
             // (S2086) and the flag stays 0. With RADIUS, as in the EAP case below, it becomes 1.
             EXPECT_EQ(r.useServerTimeouts, 0);
             EXPECT_EQ(r.multipleLogins, 0);
             EXPECT_EQ(r.idleTimeout, 30u);
             EXPECT_EQ(r.sessionTimeout, 60u);
             EXPECT_EQ(r.replaceIdleTimeout, 90u);
             // LOG without options gives "notice"; the first case, without LOG, gives "default".
             EXPECT_STREQ(r.logOptions.severity, "notice");
             EXPECT_STREQ(r.radiusServers, "");
         }},
        {"lan 10.1.0.0/16 HTTP { REALM \"" + realm99 + "\" } LOCAL { } x", "",
         [&](const CfgAuthRuleRec& r) {
             EXPECT_EQ(std::string(r.realm), realm99);
             EXPECT_STREQ(r.localDb, "");
         }},
        {"any 0.0.0.0/0 XAUTH { ignored } DISALLOW words are not read", "",
         [](const CfgAuthRuleRec& r) {
             EXPECT_EQ(r.authSource, 0);
             // DISALLOW leaves this at 0, while a rule with a source allows multiple logins unless
             // ONEUSERNAMELOGIN is given.
             EXPECT_EQ(r.multipleLogins, 0);
             EXPECT_EQ(r.agent, 1);
         }},
        {"lan 0.0.0.0/0 XAUTH { } DISALLOW", "(S1707)", [](const CfgAuthRuleRec&) {}},
        {"vpn:* 0.0.0.0/0 XAUTH { } DISALLOW", "(S1711)", [](const CfgAuthRuleRec&) {}},
        {"lan 0.0.0.0/0 EAP { } DISALLOW", "(S1734)", [](const CfgAuthRuleRec&) {}},
        {"phys:* 0.0.0.0/0 EAP { } DISALLOW", "(S1738)", [](const CfgAuthRuleRec&) {}},
        {"any 0.0.0.0/0 EAP { } RADIUS { SERVER { r1 } } USESERVERTIMEOUT", "",
         [](const CfgAuthRuleRec& r) {
             EXPECT_EQ(r.agent, 4);
             // No AUTHMETHOD is written here, so the 4 follows from the EAP agent.
             EXPECT_EQ(r.radiusMethod, 4);
             EXPECT_EQ(r.useServerTimeouts, 1);
             EXPECT_EQ(r.eapMethod, 0);
         }},
        {"any 0.0.0.0/0 PPP { AUTHTYPE PAP AUTHTYPE MSCHAPV2 authtype pap } RADIUS { SERVER { r1, r2 ,r3 } "
         "CHALLENGEEXPIRE 30 } RADIUS { BYTESSENT BYTESSENT SERVER { a2 } INTERIMINTERVAL 30000 } x",
         "",
         [](const CfgAuthRuleRec& r) {
             EXPECT_EQ(r.agent, 3);
             // The types are combined as bits, 2 + 16 = 18. PAP is named twice, in different case,
             // and counts once.
             EXPECT_EQ(r.pppAuthTypes, 18u);
             // Exported without the spaces of the input, in the order written.
             EXPECT_STREQ(r.radiusServers, "r1,r2,r3");
             EXPECT_STREQ(r.acctServers, "a2");
             EXPECT_EQ(r.challengeExpire, 30u);
             // Naming BYTESSENT twice sets the same bit once.
             EXPECT_EQ(r.acctStatistics, 1u);
             // An interval of 30000 is accepted but exported as 0, because it counts only together
             // with DOINTERIM.
             EXPECT_EQ(r.interimInterval, 0u);  // no DOINTERIM
         }},
        {"any 0.0.0.0/0 HTTP { } RADIUS { SERVER { r2 } AUTHMETHOD CHAP } RADIUS { DOINTERIM SERVER { a1, a3 } "
         "INTERIMINTERVAL 600 } x",
         "",
         [](const CfgAuthRuleRec& r) {
             EXPECT_EQ(r.radiusMethod, 1);
             EXPECT_EQ(r.acctStatistics, 32u);
             EXPECT_EQ(r.interimInterval, 600u);
             EXPECT_STREQ(r.acctServers, "a1,a3");
         }},
        {"any 0.0.0.0/0 HTTP { } RADIUS { SERVER { r2 } } RADIUS { DOINTERIM SERVER { a1 } INTERIMINTERVAL 60 } x",
         "(S2004)", [](const CfgAuthRuleRec& r) { EXPECT_EQ(r.interimInterval, 60u); }},
        {"any 0.0.0.0/0 HTTP { } LOCAL { DBNAME staff } RADIUS { SERVER { a4 } } x", "(S2063)",
         [](const CfgAuthRuleRec& r) {
             EXPECT_STREQ(r.acctServers, "a4");
             // Accounting without any statistic is allowed, but it gives report (S2063).
             EXPECT_EQ(r.acctStatistics, 0u);
         }},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.rule);
        Parsed parsed = Parse(kRuleBase + Section("USERAUTHRULES", c.rule + "\n"));
        // An ASSERT leaves the whole test, so the remaining cases are not run and TearDown does
        // the cleanup.
        ASSERT_EQ(parsed.ok, 1) << parsed.output;
        if (*c.output) {
            EXPECT_NE(parsed.output.find(c.output), std::string::npos) << parsed.output;
        } else {
            EXPECT_EQ(parsed.output, "");
        }
        ASSERT_EQ(Cfg_GetAuthRuleCount(), 1u);
        CfgOrigin origin{};
        CfgAuthRuleRec r{};
        ASSERT_EQ(Cfg_GetAuthRule(&origin, &r, 0), 1);
        c.check(r);
        Cfg_Cleanup();
    }
}

// An AUTHTYPE without a number takes the last number plus one, starting from 0: MD5 twice gives 2,
// and 7 followed by a bare md5 gives 8. A given 0 stays 0, and 300 ends up as 255.
TEST_F(CfgUserAuthTest, EapMethodNumbers) {
    // Needed for AUTHTYPE inside an EAP block; without this module the same block fails with
    // (S1753), as the table of faulty rules expects.
    Cfg_SetModule("IKEV2", 1);
    const struct {
        const char* block;
        uint32_t number;
    } cases[] = {{"AUTHTYPE MD5 AUTHTYPE MD5", 2}, {"AUTHTYPE MD5 300", 255}, {"AUTHTYPE MD5 0", 0},
                 {"AUTHTYPE MD5 7 AUTHTYPE md5", 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        Parsed parsed =
            Parse(kRuleBase + Section("USERAUTHRULES", std::string("any 0.0.0.0/0 EAP { ") + c.block + " } DISALLOW\n"));
        ASSERT_EQ(parsed.ok, 1) << parsed.output;
        CfgOrigin origin{};
        CfgAuthRuleRec r{};
        ASSERT_EQ(Cfg_GetAuthRule(&origin, &r, 0), 1);
        EXPECT_EQ(r.eapMethod, 4);
        EXPECT_EQ(r.eapMethodNumber, c.number);
        Cfg_Cleanup();
    }
}

TEST_F(CfgUserAuthTest, FaultyRulesFailWithTheirCheck) {
    const std::string realm100(100, 'r'), dir30(30, 'd');
    const struct {
        std::string rule;
        const char* report;
    } cases[] = {
        {"lan 10.1.0.0/16 HTTP { } RADIUS { SERVER { r1 } }", "(S1968)"},
        {"lan 10.1.0.0/16 HTTP { } LOCAL { DBNAME staff }", "(S1968)"},
        {"lan 10.1.0.0/16 HTTP { REALM \"" + realm100 + "\" } DISALLOW",
         "  - Realm must be less than 100 characters"},
        {"lan 10.1.0.0/16 HTTP { HTMLDIR \"" + dir30 + "\" } DISALLOW",
         "(S1480) line 25 section 'USERAUTHRULES'\r\n  - The HTML Directory must be less than 30 characters"},
        {"any 0.0.0.0/0 PPP { } DISALLOW", "(S1828)"},
        {"any 0.0.0.0/0 PPP { PAP } DISALLOW", "(S1822)"},
        {"any 0.0.0.0/0 PPP { AUTHTYPE SPAP } DISALLOW", "(S1819)"},
        {"any 0.0.0.0/0 EAP { AUTHTYPE MD5 } DISALLOW", "(S1753)"},
        {"any 0.0.0.0/0 HTTP { } RADIUS { SERVER { r1, r2, r3, r4 } } x",
         "(S1923) line 25 section 'USERAUTHRULES'\r\n  - The maximum allowed number of RADIUS servers are 3"},
        {"any 0.0.0.0/0 HTTP { } RADIUS { SERVER { r1, } } x", "(S1904)"},
        {"any 0.0.0.0/0 HTTP { } RADIUS { SERVER { } } x", "(S1904)"},
        {"any 0.0.0.0/0 HTTP { } RADIUS { SERVER { R1 } } x", "(S1917)"},
        {"any 0.0.0.0/0 HTTP { } RADIUS { } x", "(S1937)"},
        {"any 0.0.0.0/0 PPP { AUTHTYPE PAP } RADIUS { AUTHMETHOD CHAP SERVER { r1 } } x", "(S1871)"},
        {"any 0.0.0.0/0 HTTP { } RADIUS { AUTHMETHOD MSCHAP SERVER { r1 } } x", "(S1882)"},
        {"any 0.0.0.0/0 HTTP { } RADIUS { SERVER { r1 } } RADIUS { SERVER { a1, a2, a3, a4 } BYTESSENT } x",
         "(S2041)"},
        {"any 0.0.0.0/0 HTTP { } RADIUS { SERVER { r1 } } RADIUS { SERVER { a1, } BYTESSENT } x", "(S2022)"},
        {"any 0.0.0.0/0 HTTP { } RADIUS { SERVER { r1 } } RADIUS { BYTESSENT } x", "(S2055)"},
        {"any 0.0.0.0/0 HTTP { } RADIUS { SERVER { r1 } } RADIUS { DOINTERIM SERVER { a1 } INTERIMINTERVAL 59 } x",
         "(S2001) line 25 section 'USERAUTHRULES'\r\n  - Interim intervall must be atleast 60 seconds"},
        {"any 0.0.0.0/0 HTTP { } LOCAL { DBNAME nosuch } x", "  - Local user database nosuch not found!"},
        {"any 0.0.0.0/0 HTTP { } LOCAL { NAME staff } x", "(S1956)"},
        {"any 0.0.0.0/0 HTTP { CERT { HOSTCERT ca } } DISALLOW", "(S1608)"},
        {"any 0.0.0.0/0 HTTP { CERT { ROOTCERT ca ROOTCERT ca } } DISALLOW", "(S1557)"},
        {"any 0.0.0.0/0 HTTP { CERT { ROOTCERT nosuch } } DISALLOW", "(S1563)"},
        {"any 0.0.0.0/0 HTTP { LOGINTYPE DIGEST } DISALLOW", "(S1473)"},
        {"any 0.0.0.0/0 TELNET { } DISALLOW", "(S1831)"},
        {"any 0.0.0.0/0 HTTP { } ALLOW", "(S1962)"},
        {"any 0.0.0.0/0 HTTP { }", "(S1834)"},
        {"any 0.0.0.0/0", "(S1375)"},
        {"NAME", "(S1353)"},
        {"any 0.0.0.0/0 HTTP { } RADIUS { SERVER { r1 } } IDLETIMEOUT x", "(S2093)"},
    };
    for (const auto& c : cases) ExpectFailure(kRuleBase + Section("USERAUTHRULES", c.rule + "\n"), c.report);
    // Names must be defined before the rule that uses them.
    ExpectFailure(Section("USERAUTHRULES", "any 0.0.0.0/0 HTTP { } RADIUS { SERVER { late } } x\n") +
                      Section("USERAUTHSERVERS", "NAME late RADIUS { SHAREDSECRET \"s\" IP 10.0.0.1 }\n"),
                  "(S1917)");
    ExpectFailure(Section("USERAUTHRULES", "any 0.0.0.0/0 HTTP { } LOCAL { DBNAME later } x\n") +
                      Section("USERDB", "NAME later\n"),
                  "(S1953)");
}

// Some of these texts fail and others only warn, so ok is not compared; what matters is that no
// listed secret turns up. The misspelt keywords are the hard part, since the secret behind them is
// then read as an unknown word. planted-10 is not in its list, so nothing is checked about it.
TEST_F(CfgUserAuthTest, PlantedSecretsNeverShow) {
    const struct {
        std::string text;
        std::vector<std::string> secrets;
    } cases[] = {
        {Section("USERAUTHSERVERS", "NAME r RADIUS { SHAREDSECRET \"planted-1\" IP 10.0.0.1 PORT 65536 }\n"),
         {"planted-1"}},
        {Section("ACCOUNTINGSERVERS", "NAME r RADIUS { SHAREDSECRET \"planted-2\" BOGUS \"planted-3\" }\n"),
         {"planted-2", "planted-3"}},
        {Section("USERAUTHSERVERS", "NAME r RADIUS { SHAREDSECRT planted-4 IP 10.0.0.1 }\n"), {"planted-4"}},
        {Section("USERDB",
                 "NAME d\nUSERNAME \"a\" PASSWORD \"planted-5\"\nUSERNAME \"a\" PASSWORD \"planted-6\" IPPOOL { X }\n"
                 "USERNAME \"b\" ROUTE { Y } GROUPS \"g\"\n"),
         {"planted-5", "planted-6"}},
        {Section("USERDB", "NAME d\nUSERNAME \"a\" PASWORD \"planted-7\"\n"), {"planted-7"}},
        {Section("USERDB", "NAME d\nUSERNAME \"a\" PASSWORD \"planted-9\" ROUTE { Z planted-10 }\n"),
         {"planted-9"}},
        {Section("USERDB", "NAME d\nUSERNAME \"a\" PASWORD planted-8\n"), {"planted-8"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Parsed parsed = Parse(c.text);
        EXPECT_TRUE(cfgtest::SecretsHidden(parsed, c.secrets));
        Cfg_Cleanup();
    }
}

}  // namespace
