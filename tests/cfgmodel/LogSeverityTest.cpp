// The severity an entry logs at: the keyword of its log settings when it names a receiver,
// else 5 before firmware 8.7 and 100 (the receiver's default) from it on. Every section that
// logs (rules, DHCP entries, routing, remote management, authentication) uses these.
#include <gtest/gtest.h>

#include <memory>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/logs/CfgLogSeverity.h"

namespace {

TEST(LogSeverity, TheReceiverAndTheFirmwareDecide)
{
    struct Case {
        uint32_t firmware;  // 0: no document
        const char* receiver;
        const char* keyword;
        int32_t severity;
    } const cases[] = {
        {0, nullptr, nullptr, 5},  // a document-less entry counts as 8.0
        {8000000, nullptr, nullptr, 5},
        {8600000, nullptr, nullptr, 5},
        {8699999, nullptr, nullptr, 5},
        {8700000, nullptr, nullptr, 100},
        {8900000, nullptr, nullptr, 100},
        {8600000, "syslog1", "", 100},
        {8700000, "syslog1", "", 100},
        {8600000, "syslog1", "debug", 7},
        {8700000, "syslog1", "EMERG", 0},
        {8900000, "syslog1", "notice", 5},
        {8700000, "syslog1", "loud", -1},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CFWCfg> doc;
        if (c.firmware)
            doc = std::make_unique<CFWCfg>("gw", "192.0.2.1", 3, "2024-05-06 07:08", 0, 0, c.firmware, nullptr, "", nullptr);
        const int32_t severity = c.receiver ? GetCfgLogSeverity(c.keyword) : SeverityWithoutReceiver(doc.get());
        EXPECT_EQ(c.severity, severity) << c.firmware << " " << (c.receiver ? c.keyword : "(no receiver)");
    }
    // A document that names no firmware reads as 8.0 too.
    CFWCfg unknown("gw", "192.0.2.1", 3, "2024-05-06 07:08", 0, 0, 0, nullptr, "", nullptr);
    EXPECT_EQ(5, SeverityWithoutReceiver(&unknown));
}

TEST(LogSeverity, KeywordsReadBackAsTheFirstName)
{
    for (int32_t severity : {0, 2, 3, 4, 5, 7, 100})
        EXPECT_EQ(severity, GetCfgLogSeverity(GetCfgLogSeverityText(severity))) << severity;
    EXPECT_EQ("notice", GetCfgLogSeverityText(5).Str());
    EXPECT_EQ("", GetCfgLogSeverityText(42).Str());
}

}  // namespace
