// The engine's start and shutdown with the embedded container, the engine's messages reaching
// the parser's capture, and validations of small converted configurations against the real
// schemas: the report byte for byte, the three flags and the result.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "cfgparser/CfgParser.h"
#include "cfgparser/engine/CfgReport.h"
#include "platform/Resources.h"
#include "schemaengine/runtime/EngineMessages.h"
#include "schemaengine/runtime/Memory.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/SchemaHelper.h"
#include "tests/schemaengine/schema/EngineFixture.h"
#include "validation/NodeEngineHost.h"
#include "validation/SHWardhol.h"
#include "validation/SHWardroot.h"

namespace {

std::string EmbeddedContainer() {
    const void* data = nullptr;
    size_t size = 0;
    if (!FindBinaryResource("NODEENGINE_RES", "#147", &data, &size)) {
        return {};
    }
    return std::string(static_cast<const char*>(data), size);
}

TEST(NodeEngineHostStart, StartsFromTheEmbeddedContainerAndStopsCleanly) {
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_TRUE(InitNodeEngine());
        EXPECT_STREQ(GetValidationLog(), "No errors");
        EXPECT_EQ(ExitNodeEngine(), 0);
    }
}

TEST(NodeEngineHostStart, StoppingAnEngineThatNeverStartedIsSafe) {
    EXPECT_EQ(ExitNodeEngine(), 0);
    EXPECT_EQ(ExitNodeEngine(), 0);
    EXPECT_STREQ(GetValidationLog(), "No errors");
}

TEST(NodeEngineHostStart, RefusesUnusableContainers) {
    const std::string good = EmbeddedContainer();
    ASSERT_GT(good.size(), 9u);
    const std::string schemaText = "<configSchema/>";
    struct Case {
        const char* label;
        std::string bytes;
    };
    const Case cases[] = {
        {"shorter than the header", good.substr(0, 8)},
        {"bad header", "RESFILX" + good.substr(7)},
        {"truncated entry", good.substr(0, good.size() - 1)},
        {"without the gateway schema", enginetest::Container({{"Wardroot.xml", schemaText}})},
        {"without the base schema", enginetest::Container({{"Wardhol.xml", schemaText}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(InitNodeEngineFromContainer(c.bytes.data(), c.bytes.size()));
        EXPECT_EQ(ExitNodeEngine(), 0);
    }
    EXPECT_TRUE(InitNodeEngineFromContainer(good.data(), good.size()));
    EXPECT_EQ(ExitNodeEngine(), 0);
}

TEST(NodeEngineHostStart, EngineMessagesReachTheParsersCaptureUntilShutdown) {
    ASSERT_TRUE(InitNodeEngine());
    Cfg_SetCapture(1);
    Engine_Printf("engine says %d", 42);
    Mem_InjectHeapFailures(1);
    EXPECT_EQ(Mem_Alloc(size_t{1} << 24), nullptr);
    std::string output = Cfg_TakeOutput();
    EXPECT_NE(output.find("engine says 42"), std::string::npos) << output;
    EXPECT_NE(output.find(kEngineOutOfMemoryText), std::string::npos) << output;
    EXPECT_EQ(ExitNodeEngine(), 0);
    Cfg_SetCapture(0);
    Cfg_SetCapture(1);
    EXPECT_EQ(Engine_Printf("after shutdown"), 0);
    output = Cfg_TakeOutput();
    EXPECT_EQ(output.find("after shutdown"), std::string::npos) << output;
    Cfg_SetCapture(0);
}

TEST(NodeEngineHostStart, HelpersAreChosenByNameInAnyLetterCase) {
    ASSERT_TRUE(InitNodeEngine());
    {
        using namespace validation;
        struct Case {
            const char* name;
            const char* kind;
        };
        const Case cases[] = {{"Wardroot", "root"}, {"WARDROOT", "root"}, {"Wardhol", "gateway"},
                              {"wardHOLLOW", "gateway"}, {"DefaultConfig", "common"},
                              {"defaultconfig", "common"}, {"Other", "none"}, {"", "none"}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            RefPtr<SchemaHelper> helper = CreateSchemaHelper(nullptr, String::FromLiteral(c.name), nullptr);
            const std::string kind = helper == nullptr                                ? "none"
                                     : dynamic_cast<SHWardhol*>(helper.Get()) != nullptr  ? "gateway"
                                     : dynamic_cast<SHWardroot*>(helper.Get()) != nullptr ? "root"
                                     : dynamic_cast<SHCommon*>(helper.Get()) != nullptr   ? "common"
                                                                                          : "other";
            EXPECT_EQ(kind, c.kind);
        }
        // Only the exact name maps to the gateway schema's file.
        EXPECT_NE(OpenSchemaXml(nullptr, String::FromLiteral("Wardhollow"), nullptr), nullptr);
        EXPECT_NE(OpenSchemaXml(nullptr, String::FromLiteral("wardroot"), nullptr), nullptr);
        EXPECT_EQ(OpenSchemaXml(nullptr, String::FromLiteral("WARDHOLLOW"), nullptr), nullptr);
    }
    EXPECT_EQ(ExitNodeEngine(), 0);
}

}  // namespace
