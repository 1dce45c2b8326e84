/*
 * Runs small IPSEC sections through the configuration parser and checks what comes out: stored
 * objects, accessor records, and the exact text of warnings and errors. The tests share one
 * fixture that wraps lines in a section, and blocks of valid definitions are put in front of a
 * single bad line so that its reported position is known. Objects are looked up by name after a
 * successful parse, while the Cfg_Get functions copy them out by index. Parser state and the IKEV2
 * switch are global, so the switch has to be set before parsing and both are reset after each
 * test. One test takes its expected results from python3 instead of a fixed table.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/sections/CfgIpsec.h"
#include "tests/support/TestSupport.h"

namespace {

using cfgtest::Parse;
using cfgtest::Parsed;

// Shared by all tests here. Lookups such as Cfg_FindProposal return pointers into the parser's
// global state, so they are used before the next parse or Cfg_Cleanup.
class CfgIpsecTest : public ::testing::Test {
protected:
    void TearDown() override {
        Cfg_Cleanup();
        // Several tests switch IKEV2 on, and the switch changes which words are accepted.
        // ProposalLinesFailWithTheirCheck, for one, expects REMOTE_ID to be refused with S6917 and
        // never sets the switch itself, so it relies on finding 0 here.
        Cfg_SetModule("IKEV2", 0);
    }
    static Parsed Ipsec(const std::string& lines) { return Parse("IPSEC\n" + lines + "END\n"); }
    // The report is matched as a substring after "CFG ERROR ", so a case may give just the check
    // number, such as "(S2418)", or go on through the message to the echoed line and its carets.
    // Warnings ahead of the error do not disturb the match.
    static void ExpectError(const std::string& lines, const std::string& report) {
        SCOPED_TRACE(lines);
        Parsed parsed = Ipsec(lines);
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find("CFG ERROR " + report), std::string::npos) << parsed.output;
    }
};

const std::string kAlgorithms =
    "ALGORITHM aes CIPHER TYPE \"aes-cbc\" MIN_KEY_SIZE 128 MAX_KEY_SIZE 256 DEFAULT_KEY_SIZE 192\n"
    "ALGORITHM sha HASH TYPE \"sha1\"\n"
    "ALGORITHM hm HMAC TYPE \"hmac-sha1-96\"\n"
    "ALGORITHM md5hm HMAC TYPE \"hmac-md5-96\"\n"
    "ALGORITHM des3 CIPHER TYPE \"3des-cbc\"\n"
    "ALGORITHM deflate IPCOMP TYPE \"deflate\"\n"
    "LIFE l1 HARD 3600 0\n"
    "LIFE l2 HARD 28800 1000\n";
// Lines 9 to 13 after the two above blocks (lines 1 to 8 hold the algorithms and lifetimes,
// the section header is line 1, so the first algorithm is on line 2).
const std::string kProposals =
    "PROPOSAL ike1 IKE CIPHER aes HASH sha LIFE l1\n"
    "PROPOSAL esp1 ESP CIPHER aes HMAC hm TUNNEL\n"
    "PROPOSAL ah1 AH HMAC hm TRANSPORT\n"
    "PROPOSALCHAIN ch1 LIFE l1 ah1 esp1\n";

// Covers accepted definitions and how odd but legal values are adjusted: sizes out of order,
// repeated words, a lifetime without values, a disabled proposal. The HMAC type of 31 characters
// is the longest that passes, since 32 are refused in the next test.
TEST_F(CfgIpsecTest, AlgorithmsLifetimesProposalsChainsAndLists) {
    const std::string lines =
        "ALGORITHM big CIPHER type \"aes-cbc\" MIN_KEY_SIZE 128 MAX_KEY_SIZE 256 DEFAULT_KEY_SIZE 512\n"
        "ALGORITHM inv HASH TYPE \"sha1\" MIN_KEY_SIZE 256 MAX_KEY_SIZE 128\n"
        "ALGORITHM onlymin CIPHER TYPE \"aes-cbc\" PREFERRED_KEY_SIZE 64 MIN_KEY_SIZE 128\n"
        "ALGORITHM hm HMAC TYPE \"" + std::string(31, 'h') + "\"\n"
        "LIFE l1 SOFT 100 200 HARD 3600 0\n"
        "LIFE l2 HARD 28800 1000 HARD 7200 5\n"
        "LIFE l0\n"
        "PROPOSAL ike1 IKE CIPHER big HASH inv LIFE l1\n"
        "PROPOSAL esp1 esp CIPHER big HMAC hm TUNNEL TRANSPORT TUNNEL\n"
        "PROPOSAL ah1 AH HMAC hm TRANSPORT\n"
        "PROPOSALCHAIN ch1 LIFE l2 ah1 esp1\n"
        "REM PROPOSAL espnull ESP CIPHER none HMAC hm LIFE l1\n"
        "PROPOSALCHAIN single espnull\n";
    // An IPCOMP proposal must name an algorithm of that kind.
    Parsed parsed = Ipsec(lines + "PROPOSAL comp IPCOMP IPCOMP nosuch\n");
    EXPECT_EQ(parsed.ok, 0);
    EXPECT_NE(parsed.output.find("(S2743) line 15 section 'IPSEC'\r\n  - Unknown IPComp algorithm"), std::string::npos)
        << parsed.output;

    // The same names are defined again with no Cfg_Cleanup in between. This parse succeeds only if
    // nothing of the failed one remains, as leftovers would trip the name collision checks.
    parsed = Ipsec(lines + "PROPOSALLIST ikel ike1\nPROPOSALLIST ipl ch1 esp1 single ah1 esp1\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // The whole capture is compared, so the absence of other warnings is checked too: algorithm
    // inv has a minimum of 256 above its maximum of 128, but as a HASH it draws none. For onlymin
    // the maximum is unset and counts as 0, so the minimum 128 is cut to 0 first and then the
    // preferred 64 is cut to 0. Quoted strings are masked in the echoed line even when they hold
    // no key.
    EXPECT_EQ(parsed.output,
              "\r\nCfg Warning (S2543) line 2 section 'IPSEC':\r\n"
              "  - Preferred key size is larger than max key size, adjusting preferred key size to 256 bits\r\n"
              "  ALGORITHM big CIPHER type \"*******\" MIN_KEY_SIZE 128 MAX_KEY_SIZE 256 DEFAULT_KEY_SIZE 512\r\n"
              "\r\nCfg Warning (S2531) line 4 section 'IPSEC':\r\n"
              "  - Min key size is larger than max key size, adjusting min key size to 0 bits\r\n"
              "  ALGORITHM onlymin CIPHER TYPE \"*******\" PREFERRED_KEY_SIZE 64 MIN_KEY_SIZE 128\r\n"
              "\r\nCfg Warning (S2543) line 4 section 'IPSEC':\r\n"
              "  - Preferred key size is larger than max key size, adjusting preferred key size to 0 bits\r\n"
              "  ALGORITHM onlymin CIPHER TYPE \"*******\" PREFERRED_KEY_SIZE 64 MIN_KEY_SIZE 128\r\n");
    // Values after adjustment: the default of big falls from 512 to its maximum of 256, while inv
    // keeps its 256 and 128 as written. Looking up "BIG" shows that names match without regard to
    // case.
    const struct {
        const char* name;
        int32_t kind;
        uint32_t min, max, def;
    } algorithms[] = {{"BIG", CfgAlgo_Cipher, 128, 256, 256}, {"inv", CfgAlgo_Hash, 256, 128, 0},
                      {"onlymin", CfgAlgo_Cipher, 0, 0, 0},   {"hm", CfgAlgo_Hmac, 0, 0, 0}};
    for (const auto& a : algorithms) {
        const CfgAlgorithm* found = Cfg_FindAlgorithm(a.name);
        ASSERT_NE(found, nullptr) << a.name;
        EXPECT_EQ(found->kind, a.kind) << a.name;
        EXPECT_EQ(found->minKeySize, a.min) << a.name;
        EXPECT_EQ(found->maxKeySize, a.max) << a.name;
        EXPECT_EQ(found->defaultKeySize, a.def) << a.name;
    }
    EXPECT_STREQ(Cfg_FindAlgorithm("big")->type, "aes-cbc");
    EXPECT_EQ(Cfg_FindLifetime("l1")->hardSeconds, 3600u);
    EXPECT_EQ(Cfg_FindLifetime("l1")->hardKilobytes, 0u);
    // With HARD given twice the last pair wins, so 7200 replaces 28800. A lifetime with no values
    // at all is legal and reads as 0.
    EXPECT_EQ(Cfg_FindLifetime("l2")->hardSeconds, 7200u);
    EXPECT_EQ(Cfg_FindLifetime("l0")->hardSeconds, 0u);

    const CfgProposal* esp1 = Cfg_FindProposal("esp1");
    EXPECT_EQ(esp1->type, CfgProposal_Esp);
    // Mode words replace each other instead of adding up: TUNNEL TRANSPORT TUNNEL ends as 2, the
    // value of the last word. Adding up would have given 3, the value a list summary shows when
    // its proposals use both modes.
    EXPECT_EQ(esp1->mode, 2);
    // The chain's lifetime went to its members, which had none.
    const CfgProposal* ch1 = Cfg_FindProposal("ch1");
    EXPECT_EQ(ch1->type, CfgProposal_Chain);
    EXPECT_EQ(ch1->memberCount, 2u);
    // The chain reports mode 2 although its members differ, ah1 being TRANSPORT and esp1 TUNNEL.
    EXPECT_EQ(ch1->mode, 2);
    EXPECT_EQ(Cfg_FindProposal("ah1")->lifetime, Cfg_FindLifetime("l2"));
    EXPECT_EQ(esp1->lifetime, Cfg_FindLifetime("l2"));
    // REM marks the proposal as disabled but does not remove it, so it can still be found, chained
    // and listed. "CIPHER none" is stored as a null cipher, which is valid here because the
    // proposal has an HMAC.
    EXPECT_EQ(Cfg_FindProposal("espnull")->disabled, 1);
    EXPECT_EQ(Cfg_FindProposal("espnull")->cipher, nullptr);
    EXPECT_EQ(Cfg_FindProposal("single")->type, CfgProposal_Chain);

    // A one-member chain stands for its member in a list.
    const CfgProposalList* ipl = Cfg_FindProposalList("IPL");
    ASSERT_NE(ipl, nullptr);
    // Repeats are kept in a list: esp1 appears twice, so five names give five entries. A chain, by
    // contrast, refuses a second ESP member.
    ASSERT_EQ(ipl->entryCount, 5u);
    EXPECT_EQ(ipl->entries[0], ch1);
    EXPECT_EQ(ipl->entries[2], Cfg_FindProposal("espnull"));
    EXPECT_EQ(ipl->entries[4], esp1);
    EXPECT_EQ(ipl->line, 16);
}

// Each case adds one faulty line, or a good line and a faulty one, to a valid base, so the check
// number shows which rule stopped the parse.
TEST_F(CfgIpsecTest, ProposalLinesFailWithTheirCheck) {
    const std::string defs = kAlgorithms + kProposals;
    // Some results depend on the base block. Chain ch1 hands l1 to ah1 and esp1, so the
    // missing-lifetime case needs a fresh proposal, e9. Proposals and chains share one set of
    // names, so both "PROPOSAL CH1" and "PROPOSALCHAIN ike1" collide. The chain ah1 esp1 ah1 esp1
    // is refused for its fourth member, not its second AH, because the limit of three is checked
    // before duplicates.
    const struct {
        std::string line;
        const char* report;
    } cases[] = {
        {"ALGORITHM a CIPHER TYPE \"" + std::string(32, 'a') + "\"",
         "(S2368) line 14 section 'IPSEC'\r\n  - Algorithm name too long. Max 32 characters"},
        {"ALGORITHM a HASH TYPE \"" + std::string(40, 'a') + "\"", "(S2418)"},
        {"ALGORITHM a HMAC TYPE \"" + std::string(32, 'a') + "\"", "(S2433)"},
        {"ALGORITHM a IPCOMP TYPE \"" + std::string(32, 'a') + "\"", "(S2448)"},
        {"ALGORITHM a", "(S2341) line 14 section 'IPSEC'\r\n  - Unexpected end of line"},
        {"ALGORITHM a FOO", "(S2352) line 14 section 'IPSEC'\r\n  - Unknown algorithm type \"FOO\""},
        {"ALGORITHM a CIPHER", "(S2357)"},
        {"ALGORITHM a CIPHER KIND \"x\"", "(S2360) line 14 section 'IPSEC'\r\n  - Expected \"TYPE\""},
        {"ALGORITHM a CIPHER TYPE x", "(S2362) line 14 section 'IPSEC'\r\n  - Expected quoted string value"},
        {"ALGORITHM a CIPHER TYPE \"x\" MIN_KEY_SIZE", "(S2484) line 14 section 'IPSEC'\r\n  - Unexpected end of line"},
        {"ALGORITHM a CIPHER TYPE \"x\" MAX_KEY_SIZE big", "(S2497) line 14 section 'IPSEC'\r\n  - Expected numerical value"},
        {"ALGORITHM a CIPHER TYPE \"x\" PREFERRED_KEY_SIZE", "(S2508)"},
        {"ALGORITHM a CIPHER TYPE \"x\" BOGUS", "(S2512) line 14 section 'IPSEC'\r\n  - Unknown parameter \"BOGUS\""},
        {"ALGORITHM AES HASH TYPE \"x\"", "(S2333) line 14 section 'IPSEC'\r\n  - Name collides with previously defined Algorithm name"},
        {"ALGORITHM 1a HASH TYPE \"x\"", "(S823)"},
        {"LIFE l SOFT 100", "(S2244) line 14 section 'IPSEC'\r\n  - Unexpected end of line\r\n"},
        {"LIFE l SOFT x 1", "(S2243) line 14 section 'IPSEC'\r\n  - Expected numerical value"},
        {"LIFE l HARD", "(S2249)"},
        {"LIFE l HARD 1", "(S2250)"},
        {"LIFE l X", "(S2254) line 14 section 'IPSEC'\r\n  - Unknown parameter \"X\""},
        {"LIFE L1", "(S2227) line 14 section 'IPSEC'\r\n  - Name collides with previously defined LIFE name"},
        {"PROPOSAL p", "(S2634)"},
        {"PROPOSAL p FOO", "(S2647) line 14 section 'IPSEC'\r\n  - Unknown proposal type \"FOO\""},
        {"PROPOSAL p ESP CIPHER none", "(S2804) line 14 section 'IPSEC'\r\n  - Neither HMAC nor CIPHER algorithm set for ESP proposal p"},
        {"PROPOSAL p ESP HASH sha", "(S2695) line 14 section 'IPSEC'\r\n  - HASH specified for non-IKE proposal\r\n  PROPOSAL p ESP HASH sha\r\n                 ^^^^"},
        {"PROPOSAL p AH HMAC hm CIPHER aes", "(S2792) line 14 section 'IPSEC'\r\n  - CIPHER algorithm set for AH proposal p"},
        {"PROPOSAL p IKE CIPHER aes", "(S2773) line 14 section 'IPSEC'\r\n  - HASH algorithm not set for IKE proposal p"},
        {"PROPOSAL p IKE HASH sha", "(S2779)"},
        {"PROPOSAL p AH", "(S2786)"},
        {"PROPOSAL p IPCOMP CIPHER aes", "(S2810) line 14 section 'IPSEC'\r\n  - Compression algorithm not set for IPCOMP proposal p"},
        {"PROPOSAL p ESP CIPHER", "(S2671)"},
        {"PROPOSAL p ESP CIPHER sha", "(S2683) line 14 section 'IPSEC'\r\n  - Unknown cipher algorithm"},
        {"PROPOSAL p IKE HASH none", "(S2701) line 14 section 'IPSEC'\r\n  - Unknown hash algorithm"},
        {"PROPOSAL p IKE HASH", "(S2697)"},
        {"PROPOSAL p ESP HMAC aes", "(S2725)"},
        {"PROPOSAL p ESP HMAC", "(S2713)"},
        {"PROPOSAL p IKE HMAC hm", "(S2711) line 14 section 'IPSEC'\r\n  - HMAC specified for non-IPsec proposal"},
        {"PROPOSAL p ESP IPCOMP deflate", "(S2737) line 14 section 'IPSEC'\r\n  - IPCOMP specified for non-IPcomp proposal"},
        {"PROPOSAL p IPCOMP IPCOMP", "(S2739)"},
        {"PROPOSAL p ESP CIPHER aes LIFE", "(S2753)"},
        {"PROPOSAL p ESP CIPHER aes LIFE nolife", "(S2757) line 14 section 'IPSEC'\r\n  - Unknown lifetime"},
        {"PROPOSAL p ESP CIPHER aes WHAT", "(S2763) line 14 section 'IPSEC'\r\n  - Unknown parameter \"WHAT\""},
        {"PROPOSAL CH1 ESP CIPHER aes", "(S2626) line 14 section 'IPSEC'\r\n  - Name collides with previously defined Proposal name"},
        {"PROPOSALCHAIN c ah1 LIFE l1", "(S2908) line 14 section 'IPSEC'\r\n  - Expected proposal name\r\n  PROPOSALCHAIN c ah1 LIFE l1\r\n                      ^^^^"},
        {"PROPOSALCHAIN c", "(S2946)"},
        {"PROPOSALCHAIN c LIFE l1", "(S2946)"},
        {"PROPOSALCHAIN c LIFE", "(S2890)"},
        {"PROPOSALCHAIN c LIFE x esp1", "(S2894) line 14 section 'IPSEC'\r\n  - Unknown lifetime"},
        {"PROPOSALCHAIN c ch1", "(S2965) line 14 section 'IPSEC'\r\n  - Nested proposal-chain"},
        {"PROPOSALCHAIN c ike1 esp1", "(S2984) line 14 section 'IPSEC'\r\n  - IKE- and IPsec-proposals mixed in proposal-chain c"},
        {"PROPOSALCHAIN c esp1 ike1", "(S2981)"},
        {"PROPOSALCHAIN c ah1 ah1", "(S2994) line 14 section 'IPSEC'\r\n  - More than one AH proposal in proposal-chain c"},
        {"PROPOSALCHAIN c esp1 esp1", "(S2996) line 14 section 'IPSEC'\r\n  - More than one ESP proposal in proposal-chain c"},
        {"PROPOSALCHAIN c ah1 esp1 ah1 esp1", "(S2911) line 14 section 'IPSEC'\r\n  - Too many chained proposals. Max allowed is 3"},
        {"PROPOSALCHAIN ike1 ah1", "(S2873)"},
        {"PROPOSALLIST pl", "(S3143) line 14 section 'IPSEC'\r\n  - Expected proposal name"},
        {"PROPOSALLIST pl nosuch", "(S3112) line 14 section 'IPSEC'\r\n  - Expected proposal name\r\n  PROPOSALLIST pl nosuch\r\n                  ^^^^^^"},
        {"PROPOSAL e9 ESP CIPHER aes\nPROPOSALLIST pl e9",
         "(S3173) line 15 section 'IPSEC'\r\n  - Lifetime undefined for proposal e9"},
        {"PROPOSALLIST pl ike1 ch1", "(S3166) line 14 section 'IPSEC'\r\n  - IKE- and IPsec-proposals mixed in proposal-list pl"},
        {"PROPOSALLIST pl ch1 ike1", "(S3169)"},
        {"ALGORITHM", "(S6842) line 14 section 'IPSEC'\r\n  - Unexpected end of line"},
        {"AUTH", "(S6848)"},
        {"CONN", "(S6854)"},
        {"LIFE", "(S6860)"},
        {"PROPOSAL", "(S6866)"},
        {"PROPOSALCHAIN", "(S6872)"},
        {"PROPOSALLIST", "(S6878)"},
        {"LDAP", "(S6897)"},
        {"ID", "(S6903)"},
        {"IDLIST", "(S6909)"},
        {"CFGMODEPOOL", "(S6928)"},
        {"REMOTE_ID PSK { ASCII \"abcd\" }",
         "(S6917) line 14 section 'IPSEC'\r\n  - This firewall is not configured to support REMOTE_ID (only supported in IKE v2)"},
        {"TUNNEL x", "(S6935) line 14 section 'IPSEC'\r\n  - Unknown parameter \"TUNNEL\""},
        {"CONN t1 x", "(S5896)"},
    };
    for (const auto& c : cases) ExpectError(defs + c.line + "\n", c.report);

    // A name longer than its field is stored cut and can no longer be named.
    const std::string longName(40, 'p');
    Parsed parsed = Ipsec(defs + "PROPOSAL " + longName + " ESP CIPHER aes LIFE l1\nPROPOSALLIST pl " + longName + "\n");
    EXPECT_NE(parsed.output.find("(S3112) line 15"), std::string::npos) << parsed.output;
    // The first 39 characters equal the stored name, so the same list now resolves.
    parsed = Ipsec(defs + "PROPOSAL " + longName + " ESP CIPHER aes LIFE l1\nPROPOSALLIST pl " + longName.substr(0, 39) + "\n");
    EXPECT_EQ(parsed.ok, 1) << parsed.output;
}

// The lifetime l2 is 28800 seconds and 1000 kilobytes. A kilobyte limit on an IKE list is not an
// error: the parse succeeds with a single note, which has neither a check number nor a line.
TEST_F(CfgIpsecTest, AnIkeListWithKilobytesIsNotedInTheCapture) {
    Parsed parsed = Ipsec(kAlgorithms + "PROPOSAL ik IKE CIPHER aes HASH sha LIFE l2\nPROPOSALLIST il ik\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(parsed.output,
              "CFG Warning: IKE proposal list \"il\" : Not possible to limit the IKE lifetime in kilobytes. "
              "Ignoring setting.\r\n");
    // The note leaves the lifetime object unchanged. It may also be used by ESP or AH proposals,
    // for which the note does not apply.
    EXPECT_EQ(Cfg_FindLifetime("l2")->hardKilobytes, 1000u);
}

// ---- identities, authentication, keys and LDAP ----

const std::string kCerts =
    "CERT gw { CERTFILE gw.cer PRIVKEYFILE gw.key }\n"
    "CERT ca { CERTFILE ca.cer }\n"
    "CERT nokey { CERTFILE n.cer }\n"
    "ID i1 DN \"cn=gw\"\n"
    "ID i2 IP \"10.0.0.1\" ENFORCE CONN_ID REMOTE_ID junk\n"
    "IDLIST il1 i1 i2 I1\n";

TEST_F(CfgIpsecTest, IdentitiesAuthenticationsAndLdapServers) {
    Cfg_SetModule("IKEV2", 1);
    Parsed parsed = Ipsec(kCerts +
                          "IDLIST empty\n"
                          "AUTH a1 PSK { HEX \"0x12 34\" LOCAL_ID i1 IDLIST il1 }\n"
                          "AUTH a2 PSK { ascii \"four\" CONN_AUTH HEX \"0xabcd\" }\n"
                          "AUTH c1 CERT { HOSTCERT gw ROOTCERT ca ROOTCERT gw AUTHTYPE dsssig PEER_ID i2 }\n"
                          "AUTH c2 CERT { HOSTCERT gw ROOTCERT ca AUTHTYPE weird }\n"
                          "AUTH c3 CERT { HOSTCERT gw ROOTCERT ca }\n"
                          "REMOTE_ID PSK { ID i2 ASCII \"remote-key\" }\n"
                          "LDAP 10.0.0.9 { PORT 389 }\n"
                          "LDAP DNS { ldap.example.com more } { port 636 }\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_NE(parsed.output.find("CFG Warning: ID list with no members\r\n"), std::string::npos);
    EXPECT_NE(parsed.output.find("Cfg Warning (S1873) line 12 section 'IPSEC':\r\n  - Unknown authentication type "
                                 "\"weird\", setting to \"rsasig\""),
              std::string::npos)
        << parsed.output;

    // These are the parser's own type numbers, 9 for DN and 1 for IP. The accessor records number
    // the types differently, giving 0 for IP and 5 for DN, so the two must not be mixed.
    EXPECT_EQ(Cfg_FindIpsecId("i1")->type, 9);
    const CfgIpsecId* i2 = Cfg_FindIpsecId("I2");
    EXPECT_EQ(i2->type, 1);
    // The three flags are summed, so 3 means that each is set. The unknown word junk at the end of
    // the ID line is passed over without an error.
    EXPECT_EQ(i2->enforce + i2->connId + i2->remoteId, 3);
    const CfgIdList* il1 = Cfg_FindIdList("il1");
    ASSERT_EQ(il1->memberCount, 3u);
    // The list names i1 twice, the second time as I1. Both entries are kept and point to the same
    // identity.
    EXPECT_EQ(il1->members[2], Cfg_FindIpsecId("i1"));
    EXPECT_EQ(Cfg_FindIdList("empty")->memberCount, 0u);

    const CfgAuth* a1 = Cfg_FindAuth("a1");
    EXPECT_EQ(a1->method, CfgAuth_Psk);
    EXPECT_EQ(a1->keyFormat, CfgKey_Hex);
    // The 0x prefix is dropped from the stored key, but the space between the digits stays.
    EXPECT_STREQ(a1->key, "12 34");
    EXPECT_EQ(a1->localId, Cfg_FindIpsecId("i1"));
    EXPECT_EQ(a1->idList, il1);
    const CfgAuth* a2 = Cfg_FindAuth("a2");
    EXPECT_STREQ(a2->key, "abcd");  // the second key replaces the first
    EXPECT_EQ(a2->connAuth, 1);
    EXPECT_EQ(Cfg_FindAuth("c1")->method, CfgAuth_DssSig);
    EXPECT_EQ(Cfg_FindAuth("c1")->rootCount, 2u);
    EXPECT_EQ(Cfg_FindAuth("c1")->peerId, i2);
    EXPECT_EQ(Cfg_FindAuth("c2")->method, CfgAuth_RsaSig);
    // Without AUTHTYPE the method stays CfgAuth_Cert. That differs from c2, where an unknown type
    // is given and falls back to rsasig with a warning.
    EXPECT_EQ(Cfg_FindAuth("c3")->method, CfgAuth_Cert);

    // Certificates named by ROOTCERT or HOSTCERT are trusted.
    CfgOrigin origin;
    CfgCertRec cert;
    ASSERT_EQ(Cfg_GetCertCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(Cfg_GetCert(&origin, &cert, i), 1);
        // The certificates come in the order they were defined: gw, ca, nokey. The first two are
        // named by an AUTH line and the third is not.
        EXPECT_EQ(cert.trusted, i < 2 ? 1 : 0) << cert.name;
    }

    CfgLdapRec ldap;
    ASSERT_EQ(Cfg_GetLdapCount(), 2u);
    ASSERT_EQ(Cfg_GetLdap(&origin, &ldap, 0), 1);
    EXPECT_EQ(ldap.addressKind, 1);
    EXPECT_STREQ(ldap.server, "10.0.0.9");
    EXPECT_EQ(ldap.port, 389);
    ASSERT_EQ(Cfg_GetLdap(&origin, &ldap, 1), 1);
    EXPECT_EQ(ldap.addressKind, 0);
    // Only the first word inside the DNS braces becomes the server, so "more" is dropped. The
    // address kind is 0 for a DNS name and 1 for an IP address.
    EXPECT_STREQ(ldap.server, "ldap.example.com");
    EXPECT_EQ(ldap.port, 636);
    EXPECT_EQ(origin.line, 16);

    CfgRemoteIdRec remote;
    ASSERT_EQ(Cfg_GetRemoteIdCount(), 1u);
    ASSERT_EQ(Cfg_GetRemoteId(&origin, &remote, 0), 1);
    EXPECT_EQ(remote.idType, 0);  // IP
    EXPECT_STREQ(remote.idValue, "10.0.0.1");
    EXPECT_EQ(remote.hexKey, 0);
    EXPECT_STREQ(remote.key, "remote-key");
}

TEST_F(CfgIpsecTest, IdentityAndAuthenticationLinesFailWithTheirCheck) {
    const struct {
        std::string line;
        bool ikev2;
        const char* report;
    } cases[] = {
        {"ID x EMAIL noquote", false, "(S937) line 8 section 'IPSEC'\r\n  - Expected quoted string value"},
        {"ID x", false, "(S918)"},
        {"ID x URL \"a\"", false, "(S932) line 8 section 'IPSEC'\r\n  - Unknown ID type \"URL\""},
        {"ID I1 IP \"a\"", false, "(S910) line 8 section 'IPSEC'\r\n  - Name collides with previously defined ID name"},
        {"IDLIST x i1 nobody", false, "(S1313) line 8 section 'IPSEC'\r\n  - Unknown ID '"},
        {"IDLIST IL1", false, "(S1284)"},
        {"AUTH 1a PSK { ASCII \"abcd\" }", false, "(S1689) line 8 section 'IPSEC'\r\n  - AUTH names have to start with a letter"},
        {"AUTH a", false, "(S1702)"},
        {"AUTH a RSA { }", false, "(S2124) line 8 section 'IPSEC'\r\n  - Unknown AUTH type \"RSA\""},
        {"AUTH a PSK ASCII", false, "(S1714) line 8 section 'IPSEC'\r\n  - Expected braced section"},
        {"AUTH a CERT", false, "(S1851)"},
        {"AUTH a PSK { }", false, "(S2146) line 8 section 'IPSEC'\r\n  - No pre-shared key specified!"},
        {"AUTH a PSK { ASCII \"abcd\" LOCAL_ID }", false, "(S1799)"},
        {"AUTH a PSK { ASCII \"abcd\" LOCAL_ID nobody }", false, "(S1805) line 8 section 'IPSEC'\r\n  - Unknown ID 'nobody'"},
        {"AUTH a PSK { ASCII \"abcd\" IDLIST }", false, "(S1820) line 8 section 'IPSEC'\r\n  - Unexpected end of line"},
        {"AUTH a PSK { ASCII \"abcd\" FOO }", false, "(S1825) line 8 section 'IPSEC'\r\n  - Unknown PSK parameter \"FOO\""},
        {"AUTH a PSK { ASCII }", false, "(S1766)"},
        {"AUTH a PSK { HEX }", false, "(S1731)"},
        {"AUTH a CERT { ROOTCERT ca }", false, "(S2138) line 8 section 'IPSEC'\r\n  - Host certificate not specified!"},
        {"AUTH a CERT { HOSTCERT gw }", false, "(S2141) line 8 section 'IPSEC'\r\n  - No root certificate(s) specified!"},
        {"AUTH a CERT { HOSTCERT nokey ROOTCERT ca }", false, "(S1929) line 8 section 'IPSEC'\r\n  - Host certificate has no private key!"},
        {"AUTH a CERT { HOSTCERT gw HOSTCERT gw }", false, "(S1918) line 8 section 'IPSEC'\r\n  - Only one hostcert per AUTH is allowed!"},
        {"AUTH a CERT { HOSTCERT }", false, "(S1920)"},
        {"AUTH a CERT { HOSTCERT who }", false, "(S1923) line 8 section 'IPSEC'\r\n  - Unknown host certificate"},
        {"AUTH a CERT { ROOTCERT }", false, "(S1879)"},
        {"AUTH a CERT { ROOTCERT who }", false, "(S1882) line 8 section 'IPSEC'\r\n  - Unknown root certificate"},
        {"AUTH a CERT { AUTHTYPE }", false, "(S1862)"},
        {"AUTH a CERT { PEER_ID i1 }", false,
         "(S2017) line 8 section 'IPSEC'\r\n  - This firewall is not configured to support PEER_ID (only supported in IKE v2)"},
        {"AUTH a CERT { CONN_AUTH }", false, "(S1988)"},
        {"AUTH a CERT { LOCAL_ID i1 }", false, "(S2003)"},
        {"AUTH a CERT { LOCAL_ID }", true, "(S2005)"},
        {"AUTH a CERT { LOCAL_ID x }", true, "(S2011)"},
        {"AUTH a CERT { PEER_ID }", true, "(S2019)"},
        {"AUTH a CERT { PEER_ID x }", true, "(S2025)"},
        {"AUTH a CERT { IDLIST }", false, "(S2035)"},
        {"AUTH a CERT { IDLIST nolist }", false, "(S2041) line 8 section 'IPSEC'\r\n  - Unknown ID list 'nolist'"},
        {"AUTH a CERT { WHAT }", false, "(S2044) line 8 section 'IPSEC'\r\n  - Unknown AUTH parameter \"WHAT\""},
        {"AUTH a PSK { ASCII \"abcd\" }\nAUTH A PSK { ASCII \"abcd\" }", false, "(S1695)"},
        {"REMOTE_ID PSK { ID i1 }", true, "(S1481) line 8 section 'IPSEC'\r\n  - No pre-shared key specified!"},
        {"REMOTE_ID RSA { ID i1 }", true, "(S1474) line 8 section 'IPSEC'\r\n  - Unknown AUTH type \"RSA\""},
        {"REMOTE_ID PSK", true, "(S1389)"},
        {"REMOTE_ID PSK { ID }", true, "(S1456)"},
        {"REMOTE_ID PSK { ID x }", true, "(S1462)"},
        {"REMOTE_ID PSK { KEY \"abcd\" }", true, "(S1465) line 8 section 'IPSEC'\r\n  - Unknown PSK parameter \"KEY\""},
        {"REMOTE_ID PSK { ASCII }", true, "(S1441)"},
        {"REMOTE_ID PSK { HEX \"0x1\" }", true, "(S1409)"},
        {"LDAP 10.0.0.9 { PORT 65536 }", false, "(S818) line 8 section 'IPSEC'\r\n  - Expected numerical 16-bit value"},
        {"LDAP 10.0.0.9 { PORT }", false, "(S818) line 8 section 'IPSEC'\r\n  - Unexpected end of line"},
        {"LDAP 10.0.0.9 { BINDNAME \"admin\" }", true,
         "(S824) line 8 section 'IPSEC'\r\n  - This firewall is not configured to support BINDNAME (only supported in IKE v1)"},
        {"LDAP 10.0.0.9 { PASSWORD \"pw\" }", true, "(S832)"},
        {"LDAP 10.0.0.9 { BINDNAME }", false, "(S826)"},
        {"LDAP 10.0.0.9 { PASSWORD }", false, "(S834)"},
        {"LDAP 10.0.0 { }", false, "(S799) line 8 section 'IPSEC'\r\n  - Expected IP address"},
        {"LDAP 10.0.0.9", false, "(S807)"},
        {"LDAP DNS x", false, "(S779)"},
        {"LDAP DNS { }", false, "(S781)"},
    };
    for (const auto& c : cases) {
        // The switch is read while parsing, so it is set before each case. It also keeps the value
        // of the previous case until changed.
        Cfg_SetModule("IKEV2", c.ikev2 ? 1 : 0);
        ExpectError(kCerts + c.line + "\n", c.report);
    }
    // Without IKEV2 a key block takes LOCAL_ID and CONN_AUTH; an unknown ID list is dropped.
    Cfg_SetModule("IKEV2", 0);
    Parsed parsed = Ipsec(kCerts + "AUTH a PSK { ASCII \"abcd\" LOCAL_ID i1 CONN_AUTH IDLIST nolist }\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // Check S1820 covers two outcomes: a PSK block with IDLIST and no name is an error, but with
    // an unknown name it gives only this warning and leaves the list null. In a CERT block an
    // unknown list is an error, S2041.
    EXPECT_NE(parsed.output.find("Cfg Warning (S1820) line 8 section 'IPSEC':\r\n  - Unknown ID list 'nolist'"),
              std::string::npos)
        << parsed.output;
    EXPECT_EQ(Cfg_FindAuth("a")->idList, nullptr);
}

// python3's binascii decides which HEX keys are accepted and which digits are kept.
TEST_F(CfgIpsecTest, HexKeysAgreeWithPythonBinascii) {
    // Without python3 the test returns here, so the fixed cases at its end are not run either.
    if (!fltest::RequirePeerTool("python3")) return;
    // The seed is fixed, so each run gets the same 300 keys. A key is accepted when it has at
    // least four characters counting the prefix, starts with 0x or 0X, and its remaining text with
    // spaces removed is an even number of hex digits. "0x12 34" passes and keeps "12 34", while
    // "0x12 3" leaves three digits and is refused. The letter g is in the alphabet to produce bad
    // digits, and prefixes such as "00" and "x0" to produce bad starts.
    auto r = fltest::RunPython(
        "import binascii, random\n"
        "rng = random.Random(7)\n"
        "alphabet = '0123456789abcdefABCDEF  g'\n"
        "for i in range(300):\n"
        "    prefix = rng.choice(['0x', '0X', '0x', '0x', '00', 'x0', ''])\n"
        "    body = ''.join(rng.choice(alphabet) for _ in range(rng.randrange(0, 12)))\n"
        "    key = prefix + body\n"
        "    ok = len(key) >= 4 and key[:2] in ('0x', '0X')\n"
        "    if ok:\n"
        "        try: binascii.unhexlify(body.replace(' ', ''))\n"
        "        except binascii.Error: ok = False\n"
        "    print('%s|%d|%s' % (key, ok, body if ok else ''))\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    int accepted = 0, refused = 0;
    while (std::getline(lines, line)) {
        // Each line reads key|ok|kept. No generated key contains a bar, so the first and last bars
        // are the separators even if the kept part is empty or has spaces.
        size_t a = line.find('|'), b = line.rfind('|');
        std::string key = line.substr(0, a);
        bool ok = line[a + 1] == '1';
        std::string kept = line.substr(b + 1);
        SCOPED_TRACE(key);
        Parsed parsed = Ipsec("AUTH k PSK { HEX \"" + key + "\" }\n");
        EXPECT_EQ(parsed.ok, ok ? 1 : 0) << parsed.output;
        if (ok) {
            // The spaces in the key have to survive as well, which is why the script prints the
            // body as generated and not the stripped form it gave to unhexlify.
            EXPECT_EQ(std::string(Cfg_FindAuth("k")->key), kept);
            ++accepted;
        } else {
            ++refused;
        }
        // Keys of fewer than four characters are not searched for. A key such as "a" occurs in the
        // ordinary words of a report and would look like a leak.
        EXPECT_TRUE(cfgtest::SecretsHidden(parsed, {key.size() >= 4 ? key : std::string()}));
        // Every accepted key defines the same name, k, so the state is cleared before the next
        // one.
        Cfg_Cleanup();
    }
    // Guards against an empty comparison: if the script printed nothing, or keys of just one sort,
    // the loop would pass without testing much.
    EXPECT_GT(accepted, 20);
    EXPECT_GT(refused, 20);
    // The key rules' own cases, with their checks.
    const struct {
        // One key for each rule: "0x123" has three digits, "0x12g4" a letter outside the hex
        // range, "1234" and "0123" are long enough but lack the prefix, and "0x1" is one character
        // short of four.
        const char* key;
        const char* report;
    } cases[] = {
        {"0x123", "(S1750) line 2 section 'IPSEC'\r\n  - Pre-shared key has an uneven number of characters!"},
        {"0x12g4", "(S1744) line 2 section 'IPSEC'\r\n  - Pre-shared key contains non-hexadecimal characters!"},
        {"1234", "(S1737) line 2 section 'IPSEC'\r\n  - PSK invalid; prefix \"0x\" missing"},
        {"0123", "(S1737)"},
        {"0x1", "(S1734) line 2 section 'IPSEC'\r\n  - PSK invalid; too short"},
    };
    for (const auto& c : cases) ExpectError(std::string("AUTH k PSK { HEX \"") + c.key + "\" }\n", c.report);
    // An ASCII key also needs four characters, but no prefix is involved: "abc" is refused and
    // "abcd" on the next line is accepted.
    ExpectError("AUTH k PSK { ASCII \"abc\" }\n", "(S1769) line 2 section 'IPSEC'\r\n  - PSK invalid; too short");
    EXPECT_EQ(Ipsec("AUTH k PSK { ASCII \"abcd\" }\n").ok, 1);
}

// Error reports echo the faulty line, so every way of failing near a key has to keep that key out
// of the output. IKEV2 is on so that the REMOTE_ID cases reach their key checks and are not
// refused at the first word.
TEST_F(CfgIpsecTest, PlantedKeysAndPasswordsNeverReachTheCapture) {
    Cfg_SetModule("IKEV2", 1);
    // When the key itself is at fault, the carets stand under its mask, one star for each
    // character after the 0x prefix: "0xS3cr3t0" gives seven. In the LDAP case the port fails
    // before PASSWORD has been parsed, so masking has to cover words further along the line than
    // the parser has got.
    const struct {
        const char* line;
        const char* secret;
        const char* caret;  // what the carets stand under ("" when the error has no position)
    } cases[] = {
        {"AUTH a PSK { HEX \"S3cr\" }", "S3cr", "****"},
        {"AUTH a PSK { HEX \"0xS3cr3t0\" }", "S3cr3t0", "*******"},
        {"AUTH a PSK { HEX \"0xabcS3cr3t\" }", "abcS3cr3t", "*********"},
        {"AUTH a PSK { HEX \"0xabc d3\" }", "abc d3", "******"},
        {"AUTH a PSK { ASCII \"S3c\" }", "S3c", "***"},
        {"AUTH a PSK { HEKS \"S3cr3t-key\" }", "S3cr3t-key", "****"},
        {"AUTH a PSK { ASCII \"S3cr 3t-key\" BOGUS }", "S3cr 3t-key", "BOGUS"},
        {"REMOTE_ID PSK { HEX \"0xS3cr3t\" }", "S3cr3t", "******"},
        {"REMOTE_ID PSK { ID i1 key \"S3cr3t-key\" }", "S3cr3t-key", "key"},
        {"LDAP 10.0.0.9 { PORT 65536 PASSWORD \"S3cr3t-pw\" }", "S3cr3t-pw", "65536"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Parsed parsed = Ipsec(std::string("ID i1 IP \"10.0.0.1\"\n") + c.line + "\n");
        EXPECT_EQ(parsed.ok, 0);
        // The fragment "S3c" is looked for besides the full secret, so a key that leaks only in
        // part is caught too.
        EXPECT_TRUE(cfgtest::SecretsHidden(parsed, {c.secret, "S3c"}, c.caret));
    }
}

// ---- accessors ----

TEST_F(CfgIpsecTest, ProposalListSummaries) {
    Parsed parsed = Ipsec(
        "ALGORITHM a1 CIPHER TYPE \"aes-cbc\" MIN_KEY_SIZE 128 MAX_KEY_SIZE 256\n"
        "ALGORITHM a2 CIPHER TYPE \"rijndael-cbc\" MIN_KEY_SIZE 192 MAX_KEY_SIZE 192 DEFAULT_KEY_SIZE 192\n"
        "ALGORITHM a0 CIPHER TYPE \"AES-CBC\"\n"
        "ALGORITHM bf CIPHER TYPE \"blowfish-cbc\" MIN_KEY_SIZE 40 MAX_KEY_SIZE 448 DEFAULT_KEY_SIZE 128\n"
        "ALGORITHM d3 CIPHER TYPE \"3des-cbc\"\n"
        "ALGORITHM nul CIPHER TYPE \"none\"\n"
        "ALGORITHM sha HASH TYPE \"sha1\"\n"
        "ALGORITHM md5 HASH TYPE \"md5\"\n"
        "ALGORITHM hsha HMAC TYPE \"hmac-sha1-96\"\n"
        "ALGORITHM hmd5 HMAC TYPE \"hmac-md5-96\"\n"
        "ALGORITHM x HMAC TYPE \"xcbc-aes\"\n"
        "LIFE short HARD 600 5000\n"
        "LIFE long HARD 86400 0\n"
        "PROPOSAL k1 IKE CIPHER a1 HASH sha LIFE long TUNNEL\n"
        "PROPOSAL k2 IKE CIPHER a2 HASH md5 LIFE short TRANSPORT\n"
        "PROPOSAL k3 IKE CIPHER d3 HASH sha LIFE long\n"
        "PROPOSAL k4 IKE CIPHER a0 HASH sha LIFE long\n"
        "PROPOSAL e1 ESP CIPHER bf HMAC hmd5 LIFE long\n"
        "PROPOSAL e2 ESP CIPHER none HMAC hsha LIFE short\n"
        "PROPOSAL h1 AH HMAC x LIFE long\n"
        "PROPOSAL e3 ESP CIPHER nul HMAC none LIFE long\n"
        "PROPOSALCHAIN c1 LIFE long h1 e1\n"
        "PROPOSALLIST ike_aes k1 k2\n"
        "PROPOSALLIST ipsec_chain c1 e2\n"
        "PROPOSALLIST ike_3des k3\n"
        "PROPOSALLIST ike_first_default k4 k2\n"
        "PROPOSALLIST ipsec_plain e3 h1\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // Lists are counted and indexed by kind. The file order is ike_aes, ipsec_chain, ike_3des,
    // ike_first_default, ipsec_plain, so ike_3des has index 1 among the IKE lists although it is
    // written third.
    ASSERT_EQ(Cfg_GetIkeProposalListCount(), 3u);
    ASSERT_EQ(Cfg_GetIpsecProposalListCount(), 2u);
    CfgOrigin origin;
    CfgProposalListRec r;

    ASSERT_EQ(Cfg_GetIkeProposalList(&origin, &r, 0), 1);
    EXPECT_STREQ(r.name, "ike_aes");
    // One flag and one key range cover all AES ciphers of a list. The type rijndael-cbc counts as
    // AES, and so does AES-CBC in capitals, which the third list shows with ranges taken from
    // exactly those two.
    EXPECT_EQ(r.aes, 1);
    // The first cipher's preferred size was raised to its minimum when it was read (S2538).
    EXPECT_EQ(r.aesKeys.minimum, 128u);
    // The range spans both ciphers: the lowest minimum of 128 and 192, and the highest maximum of
    // 256 and 192.
    EXPECT_EQ(r.aesKeys.maximum, 256u);
    EXPECT_EQ(r.aesKeys.preferred, 128u);
    // The three flags are packed into one number: sha1 gives 1, md5 gives 2 and xcbc would give 4,
    // so 3 means the first two and not the third.
    EXPECT_EQ(r.sha1 + r.md5 * 2 + r.xcbc * 4, 3);
    // The shortest lifetime in the list wins, 600 seconds against 86400.
    EXPECT_EQ(r.lifeSeconds, 600u);
    EXPECT_EQ(r.lifeKilobytes, 0u);
    // Modes are combined across the proposals, 2 for the TUNNEL of k1 and 1 for the TRANSPORT of
    // k2. A list whose proposals name no mode, such as ike_3des, has 0.
    EXPECT_EQ(r.mode, 3);
    EXPECT_EQ(r.firstLine, 15);
    EXPECT_EQ(origin.line, 24);
    // A cipher absent from the list leaves its range at the starting values: the largest 32-bit
    // number as the minimum, and 0 as the maximum and preferred size. The flag, not the range,
    // tells whether the cipher is present.
    EXPECT_EQ(r.blowfishKeys.minimum, 0xFFFFFFFFu);

    ASSERT_EQ(Cfg_GetIkeProposalList(&origin, &r, 1), 1);
    EXPECT_STREQ(r.name, "ike_3des");
    EXPECT_EQ(r.des3, 1);
    EXPECT_EQ(r.aes, 0);
    EXPECT_EQ(r.aesKeys.minimum, 0xFFFFFFFFu);
    EXPECT_EQ(r.aesKeys.maximum, 0u);
    EXPECT_EQ(r.aesKeys.preferred, 0u);
    EXPECT_EQ(r.mode, 0);

    // A cipher without sizes comes first: the first nonzero preferred size wins.
    ASSERT_EQ(Cfg_GetIkeProposalList(&origin, &r, 2), 1);
    // The cipher a0 has no sizes, so its 0 pulls the minimum below the 192 of a2. Its preferred
    // size of 0 is skipped and the 192 of a2 is taken.
    EXPECT_EQ(r.aesKeys.minimum, 0u);
    EXPECT_EQ(r.aesKeys.maximum, 192u);
    EXPECT_EQ(r.aesKeys.preferred, 192u);

    // A chain is summarised through its members: the AH member's HMAC, the ESP member's
    // cipher and HMAC; "none" ciphers and missing algorithms add nothing.
    ASSERT_EQ(Cfg_GetIpsecProposalList(&origin, &r, 0), 1);
    EXPECT_STREQ(r.name, "ipsec_chain");
    EXPECT_EQ(r.blowfish, 1);
    EXPECT_EQ(r.blowfishKeys.minimum, 40u);
    EXPECT_EQ(r.blowfishKeys.maximum, 448u);
    EXPECT_EQ(r.blowfishKeys.preferred, 128u);
    EXPECT_EQ(r.xcbc, 1);
    EXPECT_EQ(r.md5, 1);
    EXPECT_EQ(r.sha1, 1);
    // The "CIPHER none" of e2 is a missing algorithm and does not set this flag. In the next list,
    // e3 names an algorithm whose type is "none", and that does set it.
    EXPECT_EQ(r.nullCipher, 0);
    // The 600 seconds come from e2, as the chain and its members use 86400. The kilobytes are 0
    // here although the lifetime of e2 has 5000.
    EXPECT_EQ(r.lifeSeconds, 600u);
    EXPECT_EQ(r.lifeKilobytes, 0u);
    // The AH member is counted: its protection has no place in the summary.
    EXPECT_EQ(r.ahOrIpcompProposals, 1u);
    ASSERT_EQ(Cfg_GetIpsecProposalList(&origin, &r, 1), 1);
    EXPECT_EQ(r.nullCipher, 1);
    EXPECT_EQ(r.xcbc, 1);
    EXPECT_EQ(r.ahOrIpcompProposals, 1u);
    // An index equal to the count is refused with 0, so a caller can loop until the accessor
    // fails.
    EXPECT_EQ(Cfg_GetIpsecProposalList(&origin, &r, 2), 0);

    Cfg_Cleanup();
    EXPECT_EQ(Cfg_GetIkeProposalListCount(), 0u);
    EXPECT_EQ(Cfg_GetIkeProposalList(&origin, &r, 0), 0);
}

// Reads identities, plain pre-shared keys and remote identities through their records, including
// values longer than a short fixed field would hold and indexes past the end.
TEST_F(CfgIpsecTest, IdentityKeyAndPskAccessors) {
    Cfg_SetModule("IKEV2", 1);
    const std::string longValue(40, 'v');
    const std::string lines =
        "ID i1 EMAIL \"a@example.com\" CONN_ID\n"
        "ID i2 DNS \"" + longValue + "\" REMOTE_ID\n"
        "ID i3 DN \"cn=x\"\n"
        "IDLIST Peers i1 i2 i3\n"
        "REM IDLIST other i3\n"
        "AUTH p1 PSK { ASCII \"first-key\" CONN_AUTH }\n"
        "AUTH p2 PSK { HEX \"0x0102\" }\n"
        "CERT gw { CERTFILE gw.cer PRIVKEYFILE gw.key }\n"
        "AUTH c1 CERT { HOSTCERT gw ROOTCERT gw }\n"
        "AUTH p3 PSK { ASCII \"" + std::string(300, 'k') + "\" }\n"
        "REMOTE_ID PSK { ID i2 HEX \"0xabcd\" }\n"
        "REMOTE_ID PSK { ASCII \"no-id-key\" }\n";
    // Uses the same definitions as the successful parse that follows, so it also shows that a
    // failed parse leaves no names behind to collide.
    EXPECT_EQ(Ipsec(lines + "LDAP 10.0.0.1 { BINDNAME \"x\" }\n").ok, 0);  // BINDNAME on an IKEV2 gateway
    Parsed parsed = Ipsec(lines);
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    CfgOrigin origin;

    CfgIdListRec list;
    ASSERT_EQ(Cfg_GetIdListCount(), 2u);
    ASSERT_EQ(Cfg_GetIdList(&origin, &list, 1), 1);
    EXPECT_STREQ(list.name, "other");
    // A list under REM is still counted and returned. Callers have to look at the disabled flag in
    // the origin themselves.
    EXPECT_EQ(origin.disabled, 1);
    EXPECT_EQ(Cfg_GetIdList(&origin, &list, 2), 0);

    EXPECT_EQ(Cfg_GetIdCount("PEERS"), 3u);
    // An unknown list and a list without members both give 0, so the count alone cannot tell them
    // apart.
    EXPECT_EQ(Cfg_GetIdCount("nosuch"), 0u);
    CfgIdRec id;
    EXPECT_EQ(Cfg_GetId(&origin, &id, "nosuch", 0), 0);
    const struct {
        int32_t type;
        const char* name;
        int32_t connId, remoteId, line;
    } ids[] = {{2, "i1", 1, 0, 2}, {1, "i2", 0, 1, 3}, {5, "i3", 0, 0, 4}};
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(Cfg_GetId(&origin, &id, "peers", i), 1);
        EXPECT_EQ(id.type, ids[i].type);
        EXPECT_STREQ(id.name, ids[i].name);
        EXPECT_EQ(id.connId, ids[i].connId);
        EXPECT_EQ(id.remoteId, ids[i].remoteId);
        EXPECT_EQ(origin.line, ids[i].line);
    }
    EXPECT_EQ(Cfg_GetId(&origin, &id, "peers", 3), 0);
    // The refused call just before left the record alone, so it still holds the value of the third
    // identity.
    EXPECT_EQ(std::string(id.value), "cn=x");

    CfgPskRec psk;
    // Four AUTH lines are defined but two are returned: c1 uses certificates and p1 carries
    // CONN_AUTH, so neither counts as a plain key. Index 0 is therefore p2.
    ASSERT_EQ(Cfg_GetPskCount(), 2u);
    ASSERT_EQ(Cfg_GetPsk(&origin, &psk, 0), 1);
    EXPECT_STREQ(psk.name, "p2");
    EXPECT_EQ(psk.hexKey, 1);
    EXPECT_STREQ(psk.key, "0102");
    ASSERT_EQ(Cfg_GetPsk(&origin, &psk, 1), 1);
    EXPECT_STREQ(psk.name, "p3");
    EXPECT_EQ(std::string(psk.key).size(), 300u);  // the whole key, for the model's own length check
    EXPECT_EQ(Cfg_GetPsk(&origin, &psk, 2), 0);

    CfgRemoteIdRec remote;
    ASSERT_EQ(Cfg_GetRemoteId(&origin, &remote, 0), 1);
    EXPECT_EQ(remote.idType, 1);
    EXPECT_EQ(std::string(remote.idValue), longValue);
    EXPECT_EQ(remote.hexKey, 1);
    EXPECT_STREQ(remote.key, "abcd");
    ASSERT_EQ(Cfg_GetRemoteId(&origin, &remote, 1), 1);
    // The second block has no ID. Its type reads 0, the same number an IP identity has, so the
    // empty value is what sets it apart.
    EXPECT_EQ(remote.idType, 0);
    EXPECT_STREQ(remote.idValue, "");
    EXPECT_STREQ(remote.key, "no-id-key");
    EXPECT_EQ(Cfg_GetRemoteId(&origin, &remote, 2), 0);

    // Everything parsed is dropped, after which the counts are 0, including the one looked up by
    // list name.
    Cfg_Cleanup();
    EXPECT_EQ(Cfg_GetPskCount(), 0u);
    EXPECT_EQ(Cfg_GetIdCount("peers"), 0u);
    EXPECT_EQ(Cfg_GetRemoteIdCount(), 0u);
    EXPECT_EQ(Cfg_GetLdapCount(), 0u);
}

}  // namespace
