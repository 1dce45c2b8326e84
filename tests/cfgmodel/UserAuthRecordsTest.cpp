// User authentication from the fake parser's records: the shared hostile texts as server,
// database, user and rule names, shared secrets, passwords, groups, realms and HTML folders
// (the fake hands out any bytes; the real parser's rules let few of them through), and as the
// comments before every row: the writer's side of the hostile-names check
// (HostileNamesTest.cpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "tests/cfgmodel/HostileSections.h"
#include "tests/support/CfgParserFake.h"
#include "tests/support/HostileTexts.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

template <size_t N>
void Put(char (&field)[N], const std::string& text)
{
    std::snprintf(field, N, "%s", text.c_str());
}

// The shared hostile texts as server names, secrets, databases, users, passwords, groups,
// realms and rules' names, with the hostile comment lines before every row; checked in
// HostileNamesTest.cpp.
hostilesections::Written UserAuthHostile(bool useHostile)
{
    const std::vector<std::string>& hostile = fltest::HostileTexts();
    auto text = [&](size_t k) { return useHostile ? hostile[k] : fltest::PlainText(k); };
    std::string cfg;
    int32_t line = 0;
    auto header = [&](const char* name) {
        cfg += std::string(name) + "\r\n";
        ++line;
    };
    auto row = [&]() {
        cfg += fltest::HostileCommentLines() + "  x\r\n";
        line += static_cast<int32_t>(hostile.size()) + 1;
        return CfgOrigin{0, line};
    };
    cfgfake::NextParse& next = cfgfake::Next();
    header("USERAUTHSERVERS");
    for (size_t k = 0; k < hostile.size(); ++k) {
        CfgAuthServerRec server{};
        Put(server.name, text(k));
        server.type = 1;
        server.port = 1812;
        server.retryTime = 2;
        Put(server.secret, text(k));
        server.address = cfgfake::Text("10.0.0." + std::to_string(k + 1));
        next.authServers.push_back({row(), server});
    }
    header("END");
    header("ACCOUNTINGSERVERS");
    CfgAcctServerRec account{};
    Put(account.name, text(0));
    account.type = 1;
    account.port = 1813;
    account.retryTime = 2;
    Put(account.secret, text(1));
    Put(account.address, "10.0.1.1");
    next.acctServers.push_back({row(), account});
    header("END");
    header("USERDB");
    CfgUserDbRec db{};
    Put(db.name, text(0));
    next.userDbs.push_back({row(), db});
    for (size_t k = 0; k < hostile.size(); ++k) {
        CfgUserRec user{};
        Put(user.name, text(k));
        Put(user.password, text(k));
        Put(user.groups, text(k));
        next.users[text(0)].push_back({row(), user});
    }
    header("END");
    header("USERAUTHRULES");
    for (size_t k = 0; k < hostile.size(); ++k) {
        auto rule = std::make_unique<CfgAuthRuleRec>();
        Put(rule->name, text(k));
        rule->ifaces = cfgfake::Text("any");
        rule->source = cfgfake::Text("0.0.0.0/0");
        rule->agent = 0;
        rule->authSource = k % 2 ? 1 : 2;
        Put(rule->radiusServers, text(k));
        Put(rule->acctServers, text(0));
        rule->acctStatistics = 1;
        Put(rule->localDb, text(0));
        Put(rule->realm, text(k));
        Put(rule->htmlDir, text(k));
        rule->idleTimeout = 60;
        rule->multipleLogins = 1;
        Put(rule->logOptions.severity, "default");
        next.authRules.push_back({row(), *rule});
    }
    header("END");
    auto doc = fltest::LoadDocument(cfg, {.capabilities = 0x1f1});
    CString out;
    EXPECT_EQ(1, doc->Write(out, 0x102, 3, "2024-05-06 07:08", nullptr));
    FlushCfgMessages();
    return {out.Str(), ""};
}

}  // namespace

hostilesections::Written hostilesections::UserAuth(bool hostile) { return UserAuthHostile(hostile); }
