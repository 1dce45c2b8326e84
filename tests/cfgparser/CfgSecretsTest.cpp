/*
 * Plants passwords, keys and URL logins in configuration text and checks that they do not show up
 * in what the parser reports. Some tests parse real sections, two install a RecordingTable whose
 * react callback plays the row handler for section BETA, and one calls the masking helpers
 * directly. The expected strings share one rule: a hidden span becomes as many asterisks as it had
 * characters, so the rest of an excerpt keeps its place.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CfgTestSupport.h"
#include "cfgparser/CfgSecretText.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"

namespace {

using cfgtest::Parse;

// Every input fails to parse, so the excerpt of the bad row is what gets checked. The word abc123}
// is hidden whole, closing brace included, hence seven asterisks. Quotes around a value stay
// visible, an escaped quote does not end it, and an unterminated value is hidden to the end of the
// line.
TEST(CfgSecrets, ValuesBehindSecretKeywordsAreMaskedInEveryExcerpt) {
    // The real rows; what they show of their other words depends on the keywords each row
    // lists, so only the secret's own place is compared.
    const struct {
        const char* text;
        const char* shown;
        const char* secret;
    } cases[] = {
        {"USERDB\nUSERNAME bob PASSWORD \"hunter2 x\" GROUPS a\nEND\n", "PASSWORD \"*********\"",
         "hunter2"},
        {"USERAUTHSERVERS\nNAME r1 {SHAREDSECRET abc123} IP 1.2.3.4\nEND\n", "{SHAREDSECRET ******* ",
         "abc123"},
        {"LOGHOSTS\nNAME s SNMP2C 1.2.3.4 { community=\"pub\\\"lic\" }\nEND\n",
         "{ community=\"********\" }", "lic"},
        {"IPSEC\nPSK k { ASCII \"unterminated secret\nEND\n", "ASCII \"*******************\r\n",
         "secret"},
        // A misspelt keyword in a row that has secret keywords.
        {"USERDB\nUSERNAME bob PASWORD Hunter2 GROUPS a\nEND\n", "  USERNAME ", "Hunter2"},
    };
    cfgtest::TargetPreset target(cfgtest::TargetPreset::kDefaultVersion, {"USERDB", "USERAUTH"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = Parse(c.text);
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find(c.shown), std::string::npos) << parsed.output;
        EXPECT_EQ(parsed.output.find(c.secret), std::string::npos) << parsed.output;
    }
}

// The login joe:pw gives six asterisks. An @ after the first slash of the address belongs to the
// path and hides nothing, and an empty login or empty quotes stay as they are. A URL inside quotes
// is hidden whole, as 13 asterisks here.
TEST(CfgSecrets, HiddenSpansAreQuotedInsidesAndUrlCredentials) {
    const struct {
        const char* text;
        const char* masked;
    } cases[] = {
        {"URL http://joe:pw@192.0.2.80/h }", "URL http://******@192.0.2.80/h }"},
        {"http://j%6Fe@srv/ httppost://a:b@c:81/p?x=@", "http://*****@srv/ httppost://***@c:81/p?x=@"},
        {"HOST { URL http://srv/a@b } x@y", "HOST { URL http://srv/a@b } x@y"},
        {"http://@srv/ ://", "http://@srv/ ://"},
        {"a \"b c\" d \"\" e", "a \"***\" d \"\" e"},
        {"\"x\\\"y\" http://u:p@h", "\"****\" http://***@h"},
        {"\"http://u:p@h/\" tail", "\"*************\" tail"},
        {"open \"to the end", "open \"**********"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        Cfg_MaskHiddenSpans(text.data());
        EXPECT_EQ(text, c.masked) << c.text;
    }
    const struct {
        const char* name;
        int32_t secret;
    } names[] = {
        {"MgmtPassword", 1}, {"ADMIN_PASSWD", 1}, {"SharedSecret2", 1}, {"SnmpCommunity", 1},
        {"Ike_Psk", 1},      {"Admin_Key", 1},    {"KEY", 1},           {"MasterKey2", 1},
        {"WWWSrv_KeyFile", 0}, {"KeySize", 0},    {"TTLMin", 0},        {"HTTPPoster_URL1", 0},
    };
    // Key marks a secret where it ends the name, a trailing digit aside (MasterKey2), but not
    // where another word follows, as in KeySize.
    for (const auto& n : names) EXPECT_EQ(Cfg_NameMarksSecret(n.name), n.secret) << n.name;
}

TEST(CfgSecrets, QuotedTextIsNeverEchoedWhereverTheHandlerCutsIt) {
    // Unknown words of a CERT block are echoed one by one in warnings: a quoted value with a
    // blank reaches them in two halves, one with an escaped quote as one word.
    Cfg_SetVersion(8400000);
    auto parsed = Parse(
        "CERTIFICATES\n"
        "CERT c1 { CERTFILE a.cer \"s3 Planted1\" PRIVKEYFILE b.key \"s3\\\"Planted2\" TRUSTED }\n"
        "CERT c2 { CERTFILE c.cer key=\"x Planted3\" NO_CRLS }\n"
        "END\n");
    EXPECT_EQ(parsed.ok, 1);
    for (const char* secret : {"Planted1", "Planted2", "Planted3"})
        EXPECT_EQ(parsed.output.find(secret), std::string::npos) << secret << "\n" << parsed.output;
    // The half "s3 with its opening quote has three characters, and Planted1" with its closing
    // quote has nine.
    EXPECT_NE(parsed.output.find("Unknonwn CERT arg '***'"), std::string::npos) << parsed.output;
    EXPECT_NE(parsed.output.find("Unknonwn CERT arg '*********'"), std::string::npos) << parsed.output;
    EXPECT_NE(parsed.output.find("CERT c1 { CERTFILE a.cer \"***********\" PRIVKEYFILE b.key"),
              std::string::npos)
        << parsed.output;
    Cfg_Cleanup();
}

TEST(CfgSecrets, RowsWithSecretsMaskTheValueBehindAWordTheyDoNotList) {
    // BETA has the secret keyword KEY and lists NAME, MODE and FAST (a listed word is read
    // as a keyword with a value behind it).
    cfgtest::RecordingTable table;
    // Rebuilds the row through Cfg_EchoWord and sends it as a warning, so the output holds the row
    // twice: as the handler echoed it and as the parser's own excerpt.
    table.react = [&](int32_t phase, const std::string&, char* rest, char* name, CfgParseCtx* ctx) {
        if (phase != CfgPhase_Line && phase != CfgPhase_RemLine) return 1;
        std::string echoed = Cfg_EchoWord(ctx, name);
        for (char* word = Cfg_NextToken(&rest); *word; word = Cfg_NextToken(&rest)) {
            echoed += ' ';
            echoed += Cfg_EchoWord(ctx, word);
        }
        Cfg_Warn(ctx, 5, echoed.c_str());
        return 1;
    };
    // {COMMENT} is not listed, so it counts as a keyword and KEYY is hidden as its value; Hunter2
    // behind KEYY is hidden all the same.
    const struct {
        const char* line;
        const char* report;
    } cases[] = {
        {"NAME n1 KEYY Hunter2 MODE FAST", "NAME n1 KEYY ******* MODE FAST"},
        {"NAME n1 KEYY \"Hunter2\" MODE slow", "NAME n1 KEYY \"*******\" MODE slow"},
        {"REM NAME n1 KEY=Hunter2 FAST", "REM NAME n1 KEY=******* FAST"},
        // A first word the row does not list is taken as a keyword too.
        {"n1 Hunter2 MODE slow", "n1 ******* MODE slow"},
        {"NAME n1 {COMMENT} KEYY Hunter2 MODE x", "NAME n1 {COMMENT} **** ******* MODE x"},
        {"NAME n1 key Hunter2 FAST MODE x", "NAME n1 key ******* FAST MODE x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto parsed = Parse(std::string("BETA\n") + c.line + "\nEND\n");
        EXPECT_EQ(parsed.ok, 1);
        // The two leading blanks pick out the excerpt line, since the message line has a dash
        // after its blanks.
        EXPECT_NE(parsed.output.find(std::string("  ") + c.report + "\r\n"), std::string::npos)
            << parsed.output;
        EXPECT_EQ(parsed.output.find("Hunter2"), std::string::npos) << parsed.output;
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
    // The warning's excerpt collapses blanks, while the error's keeps the tab and the double
    // blank. The caret line repeats the tab, adds 11 blanks for community and the gap, then puts
    // nine carets under topsecret.
    EXPECT_EQ(parsed.output,
              "\r\nCfg Warning (S5) line 2 section 'BETA':\r\n  - look\r\n"
              "  community ********* \"******\" KEY ******\r\n"
              "\r\nCFG ERROR (S6) line 2 section 'BETA'\r\n  - bad secret\r\n"
              "  \tcommunity  ********* \"******\" KEY ******\r\n"
              "  \t           ^^^^^^^^^\r\n");
}

}  // namespace
