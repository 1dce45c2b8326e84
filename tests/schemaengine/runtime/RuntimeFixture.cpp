/*
 * Collects the engine's messages in one string shared by all tests, emptied as each test starts.
 * Setup and teardown bracket the test with runtime start and leak checks.
 */
#include "tests/schemaengine/runtime/RuntimeFixture.h"

#include "schemaengine/runtime/EngineMessages.h"
#include "schemaengine/runtime/Memory.h"
#include "schemaengine/runtime/Type.h"

namespace {

std::string g_messages;

int CaptureMessage(const char* text) {
    g_messages += text;
    return static_cast<int>(std::string(text).size());
}

}  // namespace

void RuntimeTest::SetUp() {
    g_messages.clear();
    // Installed before Initialize so that messages printed during startup are captured too.
    Engine_SetMessageSink(&CaptureMessage);
    Runtime::Initialize();
}

void RuntimeTest::TearDown() {
    // Failures still pending must not carry over into the next test.
    Mem_InjectHeapFailures(0);
    EXPECT_EQ(Mem_LiveBlocks(), 0u) << "memory blocks left allocated";
    EXPECT_EQ(Runtime::ReleaseMemory(), 0u) << "engine objects left alive";
    Engine_SetMessageSink(nullptr);
}

const std::string& RuntimeTest::Messages() { return g_messages; }

void RuntimeTest::ClearMessages() { g_messages.clear(); }
