// Whole configurations through the real parser: loading, the 8.x fixed point (writing a
// loaded configuration, loading that and writing again gives the same bytes, and the
// re-parse check passes), and the XML as the wizard writes it for each gateway role.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cfgmodel/CFWCfg.h"
#include "schemaengine/runtime/EngineMessages.h"
#include "schemaengine/runtime/Type.h"
#include "schemaengine/runtime/XmlDoc.h"
#include "tests/support/TestSupport.h"

namespace {

std::string Fixture(const char* name)
{
    return fltest::ReadFile(fltest::SourceDir() + "/tests/cfgmodel/fixtures/" + name);
}

struct Gateway {
    uint32_t capabilities;  // 0x1 VPN, 0x2 HA, 0x10 user authentication
    uint32_t firmware;
};

constexpr Gateway kGateways[] = {{0x11, 8499999}, {0x11, 8700000}, {0x13, 8500000}, {0x13, 8700000}};

// Loads the text into a new document of the gateway; empty on failure (with the reason).
std::unique_ptr<CFWCfg> LoadFor(const Gateway& gateway, const std::string& text, std::string& failure)
{
    auto doc = std::make_unique<CFWCfg>("gw", "192.0.2.1", 3, "2024-05-06 07:08", 0, gateway.capabilities,
                                        gateway.firmware, nullptr, "", nullptr);
    doc->CreateDefaultSections();
    if (doc->Load(text.c_str()) != 1) {
        failure = doc->GetParserOutput().Str();
        return nullptr;
    }
    return doc;
}

int SinkMessage(const char* text) { return static_cast<int>(std::string(text).size()); }

// Every element of the document read by the schema engine's reader; false on its first error.
bool EngineReads(const std::string& xml, std::string& report)
{
    XmlDoc* doc = XmlDoc_FromText("converted.xml", xml.c_str());
    if (!doc)
        return false;
    XmlDoc_SetQuiet(doc, true);
    int32_t top = XmlDoc_Begin(doc);
    // Depth-first: each child is read before its next sibling.
    std::function<void(int32_t)> walk = [&](int32_t id) {
        for (int32_t child = XmlDoc_FirstChild(doc, id); child != 0; child = XmlDoc_NextSibling(doc, child))
            walk(child);
    };
    if (top != 0)
        walk(top);
    bool ok = top != 0 && !XmlDoc_HasError(doc);
    if (!ok)
        report = XmlDoc_GetErrorText(doc) ? XmlDoc_GetErrorText(doc) : "";
    XmlDoc_Free(doc);
    return ok;
}

TEST(EndToEnd, GatewayFixtureIsAFixedPointAndConvertsForEveryRole)
{
    Engine_SetMessageSink(&SinkMessage);
    Runtime::Initialize();
    const std::string text = Fixture("gateway.cfg");
    ASSERT_FALSE(text.empty());
    for (const Gateway& gateway : kGateways) {
        SCOPED_TRACE(testing::Message() << "capabilities " << gateway.capabilities << " firmware " << gateway.firmware);
        std::string failure;
        auto doc = LoadFor(gateway, text, failure);
        ASSERT_TRUE(doc) << failure;
        CString first;
        int recheck = -1;
        ASSERT_EQ(1, doc->Write(first, 0, 4, "2024-05-06 07:08", &recheck)) << doc->GetParserOutput();
        EXPECT_EQ(1, recheck) << doc->GetParserOutput();
        auto again = LoadFor(gateway, first.Str(), failure);
        ASSERT_TRUE(again) << failure << "\n" << first.Str();
        CString second;
        ASSERT_EQ(1, again->Write(second, 0, 4, "2024-05-06 07:08", nullptr));
        EXPECT_EQ(first.Str(), second.Str());

        bool ha = gateway.capabilities & 0x2;
        std::vector<int> roles = {0x102, 0x106};
        if (ha) {
            roles.push_back(0x5102);
            roles.push_back(0x6102);
        }
        for (int flags : roles) {
            SCOPED_TRACE(testing::Message() << "flags " << flags);
            CString xml;
            ASSERT_EQ(1, doc->Write(xml, flags, 4, "2024-05-06 07:08", nullptr));
            CString twice;
            ASSERT_EQ(1, doc->Write(twice, flags, 4, "2024-05-06 07:08", nullptr));
            EXPECT_EQ(xml.Str(), twice.Str());
            std::string report;
            EXPECT_TRUE(EngineReads(xml.Str(), report)) << report;
            if (fltest::HaveTool("xmllint")) {
                EXPECT_EQ("", fltest::XmlProblems(xml.Str()));
            }
        }
    }
    Runtime::ReleaseMemory();
    Engine_SetMessageSink(nullptr);
}

}  // namespace
