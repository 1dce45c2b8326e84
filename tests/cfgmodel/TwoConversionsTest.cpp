// The 8.x parser's stores are the process's: two conversions on two threads at once, parses
// included, each give exactly what they give alone (the document's lock over the parser). Run
// under ThreadSanitizer (make check-tsan) a read of the stores outside the lock is reported even
// when the two parses happen not to overlap in time.
#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgConversion.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

struct Conversion {
    int loaded = 0;
    std::string loadReport;
    std::vector<uint32_t> errorLines;
    int xmlWritten = 0;
    std::string xml;
    int textWritten = 0;
    int recheck = 0;
    std::string text;
    std::string recheckReport;

    bool operator==(const Conversion&) const = default;
};

// Load, the XML the wizard writes, and the 8.x text with its recheck parse.
Conversion Convert(const std::string& input)
{
    Conversion c;
    // Each conversion files into its own state, as each run of the page does.
    CfgConversion conversion;
    CfgConversion::Scope installed(conversion);
    auto doc = fltest::NewDocument({.capabilities = 0x11, .firmware = 8700000});
    c.loaded = doc->Load(input.c_str());
    c.loadReport = doc->GetParserOutput().Str();
    c.errorLines = doc->GetErrorLines();
    CString xml;
    c.xmlWritten = doc->Write(xml, CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS, 42, "2024-05-06 07:08", nullptr);
    c.xml = xml.Str();
    CString text;
    c.textWritten = doc->Write(text, 0, 42, "2024-05-06 07:08", &c.recheck);
    c.text = text.Str();
    c.recheckReport = doc->GetParserOutput().Str();
    return c;
}

// Each conversion on a fresh thread, alone and side by side alike.
Conversion ConvertAlone(const std::string& input)
{
    Conversion c;
    std::thread([&] { c = Convert(input); }).join();
    return c;
}

TEST(TwoConversions, TwoThreadsConvertingDifferentTextsAtOnceEachGiveWhatTheyGiveAlone)
{
    const std::string dir = fltest::SourceDir() + "/tests/cfgmodel/fixtures/";
    const std::string inputs[2] = {fltest::ReadFile(dir + "whole-gateway.cfg"), fltest::ReadFile(dir + "routing.cfg")};
    const Conversion alone[2] = {ConvertAlone(inputs[0]), ConvertAlone(inputs[1])};
    ASSERT_EQ(alone[0].loaded, 1) << alone[0].loadReport;
    ASSERT_EQ(alone[1].loaded, 1) << alone[1].loadReport;
    ASSERT_EQ(alone[0].recheck, 1) << alone[0].recheckReport;
    ASSERT_EQ(alone[1].recheck, 1) << alone[1].recheckReport;
    ASSERT_NE(alone[0].xml, alone[1].xml);
    // Several rounds, each started together, so that the parses of the two meet in most runs.
    for (int round = 0; round < 8; ++round) {
        Conversion together[2];
        std::latch start(2);
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                together[i] = Convert(inputs[i]);
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(together[i] == alone[i]) << "round " << round << ", input " << i << "\n"
                                                 << together[i].loadReport << together[i].recheckReport;
        }
    }
}

}  // namespace
