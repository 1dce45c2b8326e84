#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CfgTestSupport.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"

namespace {

using cfgtest::Parse;

TEST(CfgSecrets, ValuesBehindSecretKeywordsAreMaskedInEveryExcerpt) {
    const struct {
        const char* text;
        const char* excerpt;
        const char* secret;
    } cases[] = {
        {"USERDB\nUSERNAME bob PASSWORD \"hunter2 x\" GROUPS a\nEND\n",
         "  USERNAME bob PASSWORD \"*********\" GROUPS a\r\n", "hunter2"},
        {"USERAUTHSERVERS\nNAME r1 {SHAREDSECRET abc123} IP 1.2.3.4\nEND\n",
         "  NAME r1 {SHAREDSECRET ******* IP 1.2.3.4\r\n", "abc123"},
        {"LOGHOSTS\nNAME s SNMP2C 1.2.3.4 { community=\"pub\\\"lic\" }\nEND\n",
         "  NAME s SNMP2C 1.2.3.4 { community=\"********\" }\r\n", "lic"},
        {"IPSEC\nPSK k { ASCII \"unterminated secret\nEND\n",
         "  PSK k { ASCII \"*******************\r\n", "secret"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = Parse(c.text);
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find(c.excerpt), std::string::npos) << parsed.output;
        EXPECT_EQ(parsed.output.find(c.secret), std::string::npos) << parsed.output;
    }
}

TEST(CfgSecrets, HandlersMarkPositionalSecretsAndNeverEchoThem) {
    cfgtest::RecordingTable table;
    std::string echoed, echoedQuoted, echoedPlain;
    table.react = [&](int32_t phase, const std::string&, char* rest, char* name, CfgParseCtx* ctx) {
        if (phase != CfgPhase_Line) return 1;
        char* secret = Cfg_NextToken(&rest);
        Cfg_MarkSecret(ctx, secret, std::strlen(secret));
        char* quoted = Cfg_NextToken(&rest);
        echoed = Cfg_EchoWord(ctx, secret);
        echoedQuoted = Cfg_EchoWord(ctx, quoted);
        echoedPlain = Cfg_EchoWord(ctx, name);
        Cfg_Warn(ctx, 5, "look");
        return Cfg_Error(ctx, 6, secret, "bad secret");
    };
    auto parsed = Parse("BETA\n\tcommunity  topsecret \"quoted\" KEY hidden\nEND\n");
    EXPECT_EQ(echoed, "*********");
    EXPECT_EQ(echoedQuoted, "********");
    EXPECT_EQ(echoedPlain, "community");
    EXPECT_EQ(parsed.output,
              "\r\nCfg Warning (S5) line 2 section 'BETA':\r\n  - look\r\n"
              "  community ********* \"quoted\" KEY ******\r\n"
              "\r\nCFG ERROR (S6) line 2 section 'BETA'\r\n  - bad secret\r\n"
              "  \tcommunity  ********* \"quoted\" KEY ******\r\n"
              "  \t           ^^^^^^^^^\r\n");
}

}  // namespace
