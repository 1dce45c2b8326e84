// The engine's resource container: reading, looking up, replacing and walking entries, and
// refusing containers that are cut short or inconsistent.
#include <string>
#include <utility>
#include <vector>

#include "schemaengine/runtime/ResFile.h"
#include "schemaengine/runtime/ResParser.h"
#include "schemaengine/runtime/String.h"
#include "tests/schemaengine/runtime/RuntimeFixture.h"
#include "tests/support/TestSupport.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The explicit length of 9 keeps the final zero byte, since a string built from the bare literal
// would stop in front of it.
std::string Header() { return std::string("RESFILE\x01\x00", 9); }

// Writes the length as four bytes, highest first, so 5 becomes 00 00 00 05. The order is fixed by
// the shifts and does not depend on the machine's byte order.
std::string Length(uint32_t n) {
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
            static_cast<char>(n)};
}

// Lays out the header and then, per entry, the name, a zero byte, the four length bytes and the
// raw data, with no terminator after the data. Nothing is validated here, so tests can also build
// containers the loader must refuse, such as one with a name of 256 bytes.
std::string Container(const Entries& entries) {
    std::string out = Header();
    for (const auto& [name, data] : entries) {
        out += name;
        out += '\0';
        out += Length(static_cast<uint32_t>(data.size()));
        out += data;
    }
    return out;
}

class ResContainerTest : public RuntimeTest {
protected:
    // The base class goes first because it initializes the runtime the provider is created in. A
    // failed creation ends the test here, before its body can dereference a null provider.
    void SetUp() override {
        RuntimeTest::SetUp();
        provider = ResParser::Create();
        ASSERT_NE(provider.Get(), nullptr);
    }
    // The provider has to be let go before the base class runs, because that is where blocks and
    // objects still alive are counted as leaks.
    void TearDown() override {
        provider.Reset();
        RuntimeTest::TearDown();
    }

    bool Load(const std::string& bytes) { return provider->LoadMemory(bytes.data(), bytes.size()); }

    // The text under the key, or "<none>".
    std::string Get(const char* key) {
        // Builds the result from text and length together, so data with zero bytes inside comes
        // back whole.
        RefPtr<String> k = String::New(key);
        RefPtr<String> value = provider->GetString(k);
        return value.Get() == nullptr ? "<none>"
                                      : std::string(value->get_Text(), value->get_Length());
    }

    // Names and data in list order.
    Entries Walk() {
        Entries seen;
        RefPtr<IStringResourceEnumerator> e = provider->GetEnumerator();
        while (e->MoveNext()) {
            RefPtr<String> key = e->get_Key();
            RefPtr<String> value = e->get_Value();
            // Copies both texts up to their first zero byte, so unlike Get this shows binary data
            // cut short.
            seen.emplace_back(key->get_Text(), value->get_Text());
        }
        return seen;
    }

    // Reaches the table behind the provider interface, so tests can check entry counts, bucket
    // bits and data pointers. The cast relies on the provider having come from ResParser::Create.
    const ResFile* Table() { return static_cast<ResParser*>(provider->Self())->get_Table(); }

    RefPtr<IStringResourceProvider> provider;
};

TEST_F(ResContainerTest, HeaderOnlyLoadsEmptyAndABadHeaderLoadsNothing) {
    EXPECT_TRUE(Load(Header()));
    EXPECT_EQ(ResFile_Count(Table()), 0u);

    const std::string bad[] = {
        std::string("RESFILE\x02\x00", 9),  // another version
        std::string("RESFILE\x01", 8),      // too short
        std::string("RESFILE\x01\x01", 9),
        std::string("resfile\x01\x00", 9),
        "",
    };
    for (const std::string& bytes : bad) {
        // The six extra bytes form a complete entry, name "a" with a length of zero, so a loader
        // that skipped the header check would find something to add. For the eight-byte header
        // they also supply a ninth byte, 'a', where a zero is required.
        EXPECT_FALSE(Load(bytes + std::string("a\0\0\0\0\0", 6))) << fltest::ToHex(bytes);
    }
    EXPECT_FALSE(provider->LoadMemory(nullptr, 20));
    EXPECT_EQ(ResFile_Count(Table()), 0u);
}

TEST_F(ResContainerTest, LooksNamesUpIgnoringCaseWithoutCopying) {
    ASSERT_TRUE(Load(Container({{"Wardroot.xml", "<root/>"}, {"Wardhol.xml", "<hol/>"}})));
    EXPECT_EQ(Get("WARDHOL.XML"), "<hol/>");
    EXPECT_EQ(Get("wardroot.xml"), "<root/>");
    // A name has to match in full, so leaving off the extension finds nothing.
    EXPECT_EQ(Get("Wardhol"), "<none>");

    RefPtr<String> key = String::New("wArDhOl.XmL");
    const char* data = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(provider->Lookup(key, &data, &length));
    EXPECT_EQ(std::string(data, length), "<hol/>");
    // Comparing the pointers, not the texts, shows that Lookup returns the address of the table's
    // own data. The caller gets a view that belongs to the table and must not free it.
    EXPECT_EQ(data, ResFile_Find(Table(), "Wardhol.xml")->data) << "handed out, not copied";
    EXPECT_FALSE(provider->Lookup(nullptr, &data, &length));
    EXPECT_EQ(provider->GetString(nullptr).Get(), nullptr);
    EXPECT_FALSE(provider->SetString(key, key)) << "the container is read-only";
}

TEST_F(ResContainerTest, ALaterNameDifferingInCaseReplacesTheEarlierAtTheEnd) {
    ASSERT_TRUE(Load(Container({{"Key", "first"}, {"other", "o"}, {"KEY", "second"}})));
    EXPECT_EQ(ResFile_Count(Table()), 2u);
    // "KEY" takes the place of "Key" in spelling and data, but it joins the end of the list
    // instead of inheriting the first position.
    EXPECT_EQ(Walk(), (Entries{{"other", "o"}, {"KEY", "second"}}));
    EXPECT_EQ(Get("key"), "second");

    // A second load adds to the table and replaces in the same way.
    ASSERT_TRUE(Load(Container({{"OTHER", "again"}})));
    EXPECT_EQ(Walk(), (Entries{{"KEY", "second"}, {"OTHER", "again"}}));
}

TEST_F(ResContainerTest, KeepsEmptyEntriesAndDataWithZeroBytes) {
    ASSERT_TRUE(Load(Container({{"empty", ""}, {"bin", std::string("a\0b", 3)}})));
    RefPtr<String> empty = provider->GetString(String::New("EMPTY"));
    ASSERT_NE(empty.Get(), nullptr);
    EXPECT_EQ(empty->get_Length(), 0);
    const char* data = nullptr;
    // Starts at a value other than zero, so a Lookup that forgot to write the length would be
    // noticed.
    uint32_t length = 99;
    ASSERT_TRUE(provider->Lookup(String::New("empty"), &data, &length));
    EXPECT_EQ(length, 0u);
    // In the container the byte after this empty entry is the 'b' of "bin", so reading a zero here
    // shows that the stored data has its own terminator.
    EXPECT_EQ(data[0], '\0');
    EXPECT_EQ(Get("bin"), std::string("a\0b", 3));
}

// This is the accepted side of the limit. The next test refuses a container whose second name has
// 256 bytes.
TEST_F(ResContainerTest, NamesUpTo255BytesLoad) {
    std::string longest(255, 'n');
    ASSERT_TRUE(Load(Container({{longest, "x"}})));
    EXPECT_EQ(Get(longest.c_str()), "x");
}

// A container that is cut short or inconsistent anywhere is refused as a whole; what the
// table held before stays, and nothing of the bad container is added.
TEST_F(ResContainerTest, RefusesTruncatedOrInconsistentContainersWhole) {
    ASSERT_TRUE(Load(Container({{"kept", "k"}})));
    // Each damaged container begins with this intact entry, so a loader that added entries while
    // still checking would leave "first" behind in the table.
    std::string good = Container({{"first", "1"}});
    const std::pair<const char*, std::string> cases[] = {
        {"name of 256 bytes", Container({{"first", "1"}, {std::string(256, 'n'), "x"}})},
        {"length past the end", good + "second" + std::string(1, '\0') + Length(5) + "abcd"},
        {"length of 4 GB", good + "second" + std::string(1, '\0') + Length(0xffffffffu) + "abcd"},
        {"name without its terminator", good + "second"},
        {"name without its length", good + "second" + std::string(3, '\0')},
        {"a stray byte after the last entry", good + "s"},
        {"a stray zero byte", good + std::string(1, '\0')},
        {"an empty name", good + std::string(1, '\0') + Length(1) + "x"},
    };
    for (const auto& [what, bytes] : cases) {
        EXPECT_FALSE(Load(bytes)) << what;
        // All cases run against the same provider, so the entry loaded at the start must survive
        // every refusal in turn.
        EXPECT_EQ(Walk(), (Entries{{"kept", "k"}})) << what;
    }
}

TEST_F(ResContainerTest, WalksEntriesInFileOrder) {
    ASSERT_TRUE(Load(Container({{"c", "3"}, {"a", "1"}, {"b", "2"}})));
    // The names are neither sorted nor reversed, so the expected order can come only from the
    // container itself.
    EXPECT_EQ(Walk(), (Entries{{"c", "3"}, {"a", "1"}, {"b", "2"}}));

    RefPtr<IStringResourceEnumerator> e = provider->GetEnumerator();
    // Outside the entries the enumerator returns an empty string, not null, so the result can be
    // dereferenced here and again after the end.
    EXPECT_EQ(e->get_Key()->get_Length(), 0) << "no current entry before the first";
    ASSERT_TRUE(e->MoveNext());
    ASSERT_TRUE(e->MoveNext());
    EXPECT_STREQ(e->get_Key()->get_Text(), "a");
    // Puts the enumerator back before the first entry, so one more MoveNext is needed to reach "c"
    // with its value "3".
    e->Reset();
    ASSERT_TRUE(e->MoveNext());
    EXPECT_STREQ(e->get_Value()->get_Text(), "3");
    while (e->MoveNext()) {
    }
    EXPECT_FALSE(e->MoveNext());
    EXPECT_EQ(e->get_Value()->get_Length(), 0);
}

// Thousands of names outgrow the first 512 buckets; every name stays reachable, and
// removing leaves the rest intact.
TEST_F(ResContainerTest, GrowsForManyNamesAndFindsEveryOne) {
    Entries entries;
    for (int i = 0; i < 5000; ++i) {
        entries.emplace_back("*S.Class" + std::to_string(i) + ".*N", std::to_string(i));
    }
    ASSERT_TRUE(Load(Container(entries)));
    // Nine bits stand for the 512 buckets at the start, so a larger value proves that the table
    // has grown.
    EXPECT_GT(Table()->bits, 9u);
    EXPECT_EQ(ResFile_Count(Table()), 5000u);
    for (int i = 0; i < 5000; i += 7) {
        // The changed capitals make the search depend on case folding in the grown table too.
        std::string key = "*s.CLASS" + std::to_string(i) + ".*n";
        EXPECT_EQ(Get(key.c_str()), std::to_string(i));
    }
    ResFile* table = const_cast<ResFile*>(Table());
    // Remove unlinks the entry and hands it to the caller, who then has to free it. Number 42 is a
    // multiple of 7, so the loop above has already found it once.
    ResFile_FreeEntry(ResFile_Remove(table, "*S.CLASS42.*N"));
    EXPECT_EQ(Get("*S.Class42.*N"), "<none>");
    EXPECT_EQ(Get("*S.Class43.*N"), "43");
    EXPECT_EQ(ResFile_Count(Table()), 4999u);
    EXPECT_EQ(Walk().front().first, "*S.Class0.*N");
}

// Values worked out with python3 from the hash's definition: capitals fold, bytes are signed.
TEST(ResFileHash, FoldsCapitalsAndTakesBytesAsSigned) {
    EXPECT_EQ(ResFile_Hash("Wardhol.xml"), 0x2fabfb7au);
    EXPECT_EQ(ResFile_Hash("WARDHOL.XML"), 0x2fabfb7au);
    // The literal is split because a hexadecimal escape takes in all hex digits that follow, and
    // 'A' would otherwise become part of it.
    EXPECT_EQ(ResFile_Hash("\xe9" "A"), 0x56789610u);
    EXPECT_EQ(ResFile_Hash(""), 0x12345678u);
}

TEST_F(ResContainerTest, LoadsAContainerFile) {
    fltest::TempDir dir;
    fltest::WriteFile(dir.file("c.res"), Container({{"a", "1"}}));
    EXPECT_TRUE(provider->LoadFile(String::New(dir.file("c.res").c_str())));
    EXPECT_EQ(Get("A"), "1");
    EXPECT_FALSE(provider->LoadFile(String::New(dir.file("missing.res").c_str())));
    // The full container has 17 bytes: 9 of header, 2 for the name and its terminator, 4 of length
    // and 2 of data. Cutting at 15 leaves a length that promises two bytes with none behind it.
    fltest::WriteFile(dir.file("cut.res"), Container({{"b", "22"}}).substr(0, 15));
    EXPECT_FALSE(provider->LoadFile(String::New(dir.file("cut.res").c_str())));
    EXPECT_EQ(Get("b"), "<none>");
}

}  // namespace
