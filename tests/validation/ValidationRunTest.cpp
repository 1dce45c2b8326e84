// A validation on a worker thread, as the conversion page runs it: the same report as the main
// thread's call on every configuration of the acceptance table, a stop at any point of a large
// gateway's validation answered as stopped with nothing left behind, and the engine's messages
// kept by the run instead of the parser's capture.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/cfgmodel/GeneratedGateway.h"
#include "platform/Sanitizers.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/schema/SchemaCollection.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ThreadMisuse.h"
#include "tests/validation/ConvertAndValidate.h"
#include "validation/NodeEngineHost.h"

namespace {

class ValidationRunTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(InitNodeEngine()); }
    // Nothing of a validation, stopped or not, stays alive.
    void TearDown() override { EXPECT_EQ(ExitNodeEngine(), 0); }
};

ValidationReport OnWorker(const std::string& xml, bool clusterMember, bool ikev2, ValidationControl& control) {
    ValidationReport report;
    std::thread worker([&] { report = ValidateConvertedConfig(xml.c_str(), clusterMember, ikev2, &control); });
    worker.join();
    return report;
}

TEST_F(ValidationRunTest, OnAWorkerEveryAcceptanceConfigurationGivesTheMainThreadsReport) {
    for (const fltest::AcceptanceRow& row : fltest::AcceptanceTable()) {
        SCOPED_TRACE(std::string(row.label) + " (" + row.file + ")");
        const std::string text = fltest::ReadFile(fltest::SourceDir() + "/tests/" + row.file);
        const fltest::ConvertOutcome main = fltest::ConvertAndValidate(text, row.gateway);
        ASSERT_TRUE(main.written) << main.parserOutput;
        ValidationControl control;
        const ValidationReport worker = OnWorker(main.xml, row.gateway.clusterMember, main.ikev2, control);
        EXPECT_FALSE(worker.stopped);
        EXPECT_EQ(worker.loaded, main.result);
        EXPECT_EQ(worker.log, main.report);
        EXPECT_EQ(worker.interfacesDisabled, main.interfaces);
        EXPECT_EQ(worker.objectsDisabled, main.objects);
        EXPECT_EQ(worker.allEthernetDisabled, main.allEthernet);
        EXPECT_GT(control.nodesPassed.load(), 0u);
    }
}

// The generated gateway converted for its capabilities (VPN, user authentication; 8.70).
std::string GeneratedXml(size_t lines) {
    fltest::ConvertCase gateway;
    gateway.capabilities = 0x11;
    std::string failure;
    const std::string xml = fltest::Convert(GeneratedGatewayText(lines), gateway, &failure);
    EXPECT_FALSE(xml.empty()) << failure;
    return xml;
}

// The generated gateway's size for the stops: a validation of several tenths of a second, less
// under a sanitizer, which runs several times slower.
#if defined(FL_ADDRESS_SANITIZER) || defined(FL_THREAD_SANITIZER)
constexpr size_t kStoppedGateway = 2000;
#else
constexpr size_t kStoppedGateway = 5000;
#endif

// Stopped in each of its phases (the load's element loops, the reference resolution and the
// whole-tree check, accepting the changes), a validation answers "stopped" and nothing else,
// leaves no engine object alive, and the engine validates the same text as before afterwards.
TEST_F(ValidationRunTest, AValidationStoppedAtAnyPointAnswersStoppedAndLeavesNothingBehind) {
    const std::string xml = GeneratedXml(kStoppedGateway);
    ValidationControl whole;
    const ValidationReport first = OnWorker(xml, false, false, whole);
    ASSERT_TRUE(first.loaded) << first.log;
    ASSERT_FALSE(first.stopped);
    const uint32_t nodes = whole.nodesPassed.load();
    // Shares of the whole run's node count: the load, the reference resolution, the tree
    // check, accepting the changes.
    for (const double share : {0.02, 0.3, 0.6, 0.9}) {
        SCOPED_TRACE(share);
        ValidationReport report;
        // A stop that a busy machine delays past the run's end is tried again.
        for (int attempt = 0; attempt < 3 && !report.stopped; ++attempt) {
            ValidationControl control;
            std::thread worker([&] { report = ValidateConvertedConfig(xml.c_str(), false, false, &control); });
            while (control.nodesPassed.load() < share * nodes) std::this_thread::yield();
            control.stop = true;
            worker.join();
            EXPECT_TRUE(control.answered.Lock(0));
        }
        EXPECT_TRUE(report.stopped);
        EXPECT_FALSE(report.loaded);
        EXPECT_EQ(report.log, "");
        EXPECT_FALSE(report.interfacesDisabled || report.objectsDisabled || report.allEthernetDisabled);
    }
    ValidationControl again;
    const ValidationReport last = OnWorker(xml, false, false, again);
    EXPECT_EQ(last.loaded, first.loaded);
    EXPECT_EQ(last.log, first.log);
    EXPECT_EQ(again.nodesPassed.load(), nodes);
}

// The engine is used by one thread at a time: while one thread is inside it, a validation, the
// session's schema cache or the engine's start on another is refused in every build and told:
// the validation answers a report that says so (its control answered, so no waiter hangs), the
// main thread's form leaves the last report as it was, the cache is not given and the engine not
// restarted. The hold is taken by hand here, as a validation running on the main thread would.
TEST_F(ValidationRunTest, TheEngineFromASecondThreadWhileOneUsesItIsRefused) {
    fltest::ThreadMisuseRecorder misuse;
    ValidateConvertedConfig("<broken", false, false);
    const std::string lastLog = GetValidationLog();
    {
        ThreadOwner::Use mainThread(NodeEngine::Owner(), "the main thread's validation");
        std::thread([] {
            ValidationControl control;
            const ValidationReport report = ValidateConvertedConfig("<Wardhollow/>", false, false, &control);
            EXPECT_FALSE(report.loaded);
            EXPECT_EQ(report.log, "ERROR The schema engine is in use by another validation; this one was refused.");
            EXPECT_EQ(WaitForSingleObject(control.answered, 0), WAIT_OBJECT_0);
            EXPECT_FALSE(ValidateConvertedConfig("<Wardhollow/>", false, false));
            EXPECT_EQ(SchemaCache::ForSession(), nullptr);
            EXPECT_FALSE(InitNodeEngine());
        }).join();
    }
    EXPECT_EQ(GetValidationLog(), lastLog);
    // Nested on the thread that holds it, and on a worker once it is free: nothing to tell.
    std::thread([] { ValidateConvertedConfig("<Wardhollow/>", false, false); }).join();
    EXPECT_EQ(misuse.Seen(), (std::vector<std::string>{"ValidateConvertedConfig", "ValidateConvertedConfig",
                                                       "SchemaCache::ForSession", "NodeEngine::Initialize"}));
}

// The engine's shutdown frees what a validation uses: while a validation on a worker is inside
// the engine (held here where it reads its first schema), ExitNodeEngine on the main thread
// releases nothing, is told and answers the refusal; the validation then completes with the
// report it gives alone, and the shutdown after it frees everything.
TEST_F(ValidationRunTest, ExitNodeEngineRefusesWhileAValidationIsInsideTheEngine) {
    static std::mutex mutex;
    static std::condition_variable changed;
    static bool entered = false, released = false;
    entered = released = false;
    NodeEngine::SetOpenSchemaXmlCallback([](Object* context, const String* name, const String* version) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            entered = true;
            changed.notify_all();
            changed.wait(lock, [] { return released; });
        }
        return OpenSchemaXml(context, name, version);
    });
    const std::string xml = "<Wardhollow SchemaVersion=\"9.15.00\" Name=\"gw\" />";
    fltest::ThreadMisuseRecorder misuse;
    ValidationControl control;
    ValidationReport held;
    std::thread worker([&] { held = ValidateConvertedConfig(xml.c_str(), false, false, &control); });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [] { return entered; });
    }
    EXPECT_EQ(ExitNodeEngine(), kExitNodeEngineRefused);
    EXPECT_EQ(misuse.Seen(), std::vector<std::string>{"ExitNodeEngine"});
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    worker.join();
    NodeEngine::SetOpenSchemaXmlCallback(&OpenSchemaXml);
    EXPECT_FALSE(held.stopped);
    ValidationControl again;
    const ValidationReport alone = ValidateConvertedConfig(xml.c_str(), false, false, &again);
    EXPECT_EQ(held.loaded, alone.loaded);
    EXPECT_EQ(held.log, alone.log);
}

}  // namespace
