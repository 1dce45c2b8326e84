// The engine context: start and shutdown, the host callbacks, the global table and the
// default schema opener, which reads schemas from the string resources and never from files.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/File.h"
#include "schemaengine/runtime/ErrorCode.h"
#include "schemaengine/runtime/HostValue.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/ResParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/Type.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/SchemaHelper.h"
#include "tests/schemaengine/schema/EngineFixture.h"

using namespace enginetest;

namespace {

// Exercises the engine's static context: what a start installs, what a host can replace, what a
// shutdown clears, and how the default opener finds schemas in the string resources. The fixture
// starts the engine before each test and shuts it down afterwards, so a test that shuts it down
// itself starts it again before it ends. Because this state is shared by the whole process, the
// order of the calls inside a test matters. The opener tests add an in-memory container as the
// provider, and the last one watches for file access while schemas are opened.
class TestHelper : public SchemaHelper {};

RefPtr<SchemaHelper> MakeHelper(Object*, const String*, const String*) {
    return RefPtr<SchemaHelper>(new TestHelper());
}

// Opens no schema at all; the tests install it to recognise its address among the callbacks.
RefPtr<NodeParser> OpenNothing(Object*, const String*, const String*) { return nullptr; }

using NodeEngineTest = EngineTest;

TEST_F(NodeEngineTest, StartWithoutHostArgumentsLeavesTheDefaults) {
    IStringResourceProvider* provider = NodeEngine::GetStringResourceProvider();
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(Text(provider->Self()->GetTypeName()), "Norvellen.NodeEngine.ResParser");
    EXPECT_EQ(NodeEngine::GetOpenSchemaXmlCallback(), &NodeEngine::DefaultOpenSchemaXml);
    EXPECT_EQ(NodeEngine::GetDynamicNameCallback(), &NodeEngine::DefaultDynamicName);
    // There is no default factory, so without one from the host the result is null, unlike the
    // opener and the dynamic name, which have defaults.
    EXPECT_EQ(NodeEngine::CreateSchemaHelper(nullptr, S("Wardroot"), S("1.00.00")), nullptr);
    EXPECT_EQ(Text(NodeEngine::GetDynamicName(nullptr)), "(dynamic)");
    EXPECT_NE(ErrorCategory::Find(0), nullptr) << "the error table is built";
}

TEST_F(NodeEngineTest, HostProviderReplacesTheDefaultAndOutlivesTheCallersReference) {
    // The fixture has already started the engine with a default provider. It has to go first, or
    // the count of live ResParser objects below would include it.
    NodeEngine::Shutdown();
    RefPtr<IStringResourceProvider> own = ResParser::Create();
    const std::string bytes = Container({{"Greeting", "hello"}});
    ASSERT_TRUE(own->LoadMemory(bytes.data(), bytes.size()));
    Object* object = own->Self();
    // Taken while only the caller holds the provider, so the comparison after the start shows that
    // the engine adds exactly one reference.
    const int32_t before = object->get_UseCount();

    NodeEngine::Initialize(&MakeHelper, &OpenNothing, own);
    EXPECT_EQ(NodeEngine::GetStringResourceProvider(), own.Get());
    EXPECT_EQ(object->get_UseCount(), before + 1);
    EXPECT_EQ(TypeOf(TypeId::ResParser).get_LiveInstances(), 1u)
        << "the default ResParser made during the start is given back";
    // From here on the engine's reference alone keeps the provider alive, and the string must
    // still be found.
    own = nullptr;
    EXPECT_EQ(Text(NodeEngine::GetString("Greeting")), "hello");

    EXPECT_EQ(NodeEngine::GetOpenSchemaXmlCallback(), &OpenNothing);
    RefPtr<SchemaHelper> helper = NodeEngine::CreateSchemaHelper(nullptr, S("x"), S("1"));
    EXPECT_NE(helper, nullptr);

    // A later start without a factory keeps the one installed before.
    NodeEngine::Initialize(nullptr, nullptr, nullptr);
    EXPECT_EQ(NodeEngine::GetSchemaHelperFactory(), &MakeHelper);
    // A null opener is treated differently from a null factory: it brings the default back instead
    // of keeping the host's.
    EXPECT_EQ(NodeEngine::GetOpenSchemaXmlCallback(), &NodeEngine::DefaultOpenSchemaXml);
}

TEST_F(NodeEngineTest, GlobalTableIsMadeOnFirstUseAndSurvivesShutdown) {
    EXPECT_EQ(NodeEngine::GetGlobal(S("key")), nullptr);
    NodeEngine::RemoveGlobal(S("key"));
    EXPECT_FALSE(NodeEngine::HasGlobalTable()) << "reading and removing make no table";

    RefPtr<String> key = S("key");
    RefPtr<String> value = S("value");
    NodeEngine::SetGlobal(key, value);
    // The entry is found through another string with the same text, and the object returned is the
    // one stored, not a copy.
    EXPECT_EQ(NodeEngine::GetGlobal(S("key")).Get(), value.Get());
    NodeEngine::Shutdown();
    EXPECT_TRUE(NodeEngine::HasGlobalTable());
    EXPECT_EQ(NodeEngine::GetGlobal(S("key")).Get(), value.Get());
    // The table does not depend on a running engine: entries can be read and removed between a
    // shutdown and the next start.
    NodeEngine::RemoveGlobal(key);
    EXPECT_EQ(NodeEngine::GetGlobal(key), nullptr);
    NodeEngine::Initialize(nullptr, nullptr, nullptr);
    // Since a shutdown keeps the table, it would still be there for the next test, and the check
    // above that no table exists yet could fail. Clearing drops the table itself, not only its
    // entries.
    NodeEngine::ClearGlobals();
    EXPECT_FALSE(NodeEngine::HasGlobalTable());
}

TEST_F(NodeEngineTest, ShutdownEmptiesEverythingAndAStartAfterItWorks) {
    NodeEngine::Initialize(&MakeHelper, &OpenNothing, nullptr);
    // Puts a string into the text ring, so that the shutdown has something to empty there.
    HostValue_GetText(String::New("ring text"));
    NodeEngine::Shutdown();

    EXPECT_EQ(NodeEngine::GetStringResourceProvider(), nullptr);
    EXPECT_EQ(NodeEngine::GetSchemaHelperFactory(), nullptr);
    // After a shutdown the callbacks are null, not the defaults; only the next start sets those
    // again.
    EXPECT_EQ(NodeEngine::GetOpenSchemaXmlCallback(), nullptr);
    EXPECT_EQ(NodeEngine::GetDynamicNameCallback(), nullptr);
    EXPECT_EQ(NodeEngine::CreateSchemaHelper(nullptr, S("x"), S("1")), nullptr);
    EXPECT_EQ(NodeEngine::OpenSchemaXml(nullptr, S("Wardroot"), S("1")), nullptr);
    EXPECT_EQ(NodeEngine::GetDynamicName(nullptr), nullptr);
    EXPECT_EQ(ErrorCategory::Find(0), nullptr);
    RefPtr<String> out;
    EXPECT_FALSE(NodeEngine::GetStringResource(S("x"), &out));
    // Counts the live objects of all types, so no reference may be held at this point. The strings
    // made in the calls above are gone by the end of their statements, and `out` was never filled.
    EXPECT_EQ(TypeTable::get_LiveInstances(), 0u) << "the text ring is empty too";

    NodeEngine::Initialize(nullptr, nullptr, nullptr);
    EXPECT_NE(NodeEngine::GetStringResourceProvider(), nullptr);
    EXPECT_NE(ErrorCategory::Find(0), nullptr);
}

// The default opener over an in-memory container.
class DefaultOpenerTest : public EngineTest {
protected:
    void SetUp() override {
        // The base class starts the engine first, because the provider is installed into the
        // running engine.
        EngineTest::SetUp();
        ASSERT_TRUE(InstallProvider({{"Wardhol.xml", "<configSchema name=\"Wardhollow\"/>"},
                                     {"Wardroot.xml", "<configSchema name=\"Wardroot\"/>"}}));
    }

    // The root's name attribute of the opened document, or "<none>".
    static std::string Open(const char* name) {
        RefPtr<NodeParser> parser = NodeEngine::OpenSchemaXml(nullptr, S(name), S("9.15.00"));
        if (parser == nullptr) {
            return "<none>";
        }
        return Text(parser->GetAttributeByName(S("name")));
    }
};

TEST_F(DefaultOpenerTest, MapsSchemaNamesToContainerEntries) {
    // This name is mapped to the shorter entry "Wardhol.xml"; the other names just get ".xml"
    // appended, so "Wardroot" leads to "Wardroot.xml".
    EXPECT_EQ(Open("Wardhollow"), "Wardhollow");
    EXPECT_EQ(Open("Wardroot"), "Wardroot");
    // Only the exact name maps to the short entry; other spellings look for their own name.
    EXPECT_EQ(Open("wardhollow"), "<none>");
    EXPECT_EQ(Open("Wardhol"), "Wardhollow") << "\"Wardhol\" names the entry itself";
    EXPECT_EQ(Open("Missing"), "<none>");
}

TEST_F(DefaultOpenerTest, RefusesNamesThatAreNotIdentifiers) {
    // The names break the identifier rule in different ways: path separators, a dot, no characters
    // at all, and a digit in front.
    for (const char* name : {"../Wardroot", "/tmp/x", "a.b", "", "x/", "1x"}) {
        EXPECT_EQ(Open(name), "<none>") << name;
    }
    EXPECT_EQ(NodeEngine::OpenSchemaXml(nullptr, nullptr, nullptr), nullptr);
}

// Kept at file scope because the hook is a plain function pointer and cannot carry any state of
// its own.
std::vector<std::string> g_opened;

int RecordOpen(const char* path, int) {
    g_opened.emplace_back(path);
    return 0;
}

TEST_F(DefaultOpenerTest, NeverOpensAFile) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char directory[] = "/tmp/schema-opener-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(directory), 0);
    FILE* file = std::fopen("x.xml", "w");
    ASSERT_NE(file, nullptr);
    std::fputs("<configSchema name=\"x\"/>", file);
    std::fclose(file);

    g_opened.clear();
    FileHooks hooks{};
    hooks.vetoOpen = &RecordOpen;
    File_SetHooks(&hooks);
    EXPECT_EQ(Open("x"), "<none>") << "a file beside the program is not a schema source";
    EXPECT_EQ(Open("Wardroot"), "Wardroot");
    // The hooks are a local variable, so they must be taken out before the test returns. The
    // checks in between are EXPECT and not ASSERT, so a failure there cannot skip this line.
    File_SetHooks(nullptr);
    // The message is evaluated only when the check fails, that is, when the list has a first
    // element to show.
    EXPECT_TRUE(g_opened.empty()) << g_opened.front();

    // The order matters: the file is removed by its relative name while the directory is still
    // current, and rmdir needs the directory to be empty.
    std::remove("x.xml");
    ASSERT_EQ(chdir(previous), 0);
    rmdir(directory);
}

}  // namespace
