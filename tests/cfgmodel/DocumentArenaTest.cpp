// The memory of a document's load (platform/BlockArena.h): the entries and names a load makes
// lie in the document's arena. Documents loaded in turn write as one loaded alone, what
// outlives its document stays readable, entries made or deleted after the load work as any,
// and documents loaded one after another reuse the same memory.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "platform/BlockArena.h"
#include "tests/support/TestSupport.h"

namespace {

using fl::BlockArena;

constexpr const char* kDate = "2024-05-06 07:08";

std::string Office() { return fltest::ReadFile(fltest::SourceDir() + "/tests/cfgmodel/fixtures/office.cfg"); }

std::unique_ptr<CFWCfg> Loaded(const std::string& text)
{
    auto doc = std::make_unique<CFWCfg>("gw", "192.0.2.1", 3, kDate, 0, 0x11, 8700000, nullptr, "", nullptr);
    doc->CreateDefaultSections();
    EXPECT_EQ(1, doc->Load(text.c_str())) << doc->GetParserOutput().Str();
    return doc;
}

CString Xml(CFWCfg& doc)
{
    CString out;
    EXPECT_EQ(1, doc.Write(out, 0x102, 3, kDate, nullptr));
    return out;
}

// Every entry's name and comment, copies that share the entries' texts.
std::vector<CString> Texts(const CFWCfg& doc)
{
    std::vector<CString> texts;
    for (int i = 0; i < doc.GetSectionCount(); ++i) {
        const CFWCfgSect* section = doc.GetSection(i);
        for (int j = 0; j < section->GetItemCount(); ++j) {
            texts.push_back(section->GetItem(j)->GetName());
            texts.push_back(section->GetItem(j)->GetOwnComment());
        }
    }
    return texts;
}

TEST(DocumentArena, DocumentsLoadedInTurnWriteAsAloneAndTheirTextsOutliveThem)
{
    const std::string text = Office();
    const size_t held = BlockArena::HeldBytes();
    auto alone = Loaded(text);
    std::vector<CString> expectedTexts;
    for (const CString& t : Texts(*alone))
        expectedTexts.push_back(CString(t.View()));  // own copies, outside any arena
    const CString expected = Xml(*alone);
    alone.reset();

    auto first = Loaded(text);
    auto second = Loaded(text);
    EXPECT_EQ(expected, Xml(*second));
    std::vector<CString> texts = Texts(*first);
    ASSERT_GT(texts.size(), 100u);

    // An entry made after the load and one of the load deleted: the C library's block and
    // the arena's go back as any.
    CFWCfgSect* objects = first->FindSection("NETOBJECTS");
    ASSERT_NE(nullptr, objects);
    const int count = objects->GetItemCount();
    CFWCfgItem* made = objects->CreateItem();
    ASSERT_NE(nullptr, made);
    made->SetName("made-after-load");
    EXPECT_EQ(count + 1, objects->GetItemCount());
    EXPECT_EQ(1, made->DoDelete());
    ASSERT_GT(objects->GetItemCount(), 1);
    CFWCfgItem* loaded = objects->GetItem(objects->GetItemCount() - 1);
    CString name = loaded->GetName();
    EXPECT_EQ(1, loaded->DoDelete());
    EXPECT_EQ(count - 1, objects->GetItemCount());

    first.reset();  // its texts are still read below
    EXPECT_EQ(expectedTexts, texts);
    EXPECT_FALSE(name.IsEmpty());
    EXPECT_EQ(expected, Xml(*second));
    second.reset();
    texts.clear();
    name.Empty();
    // Nothing a load made for the whole process (names listed once) keeps a chunk.
    EXPECT_EQ(held, BlockArena::HeldBytes());
}

TEST(DocumentArena, DocumentsOneAfterAnotherReuseTheSameMemory)
{
    if (!BlockArena::Enabled())
        GTEST_SKIP() << "arenas are off under the address sanitizer (blocks come from the C library)";
    const std::string text = Office();
    const size_t held = BlockArena::HeldBytes();
    size_t loadedBytes = 0;
    for (int round = 0; round < 12; ++round) {
        auto doc = Loaded(text);
        Xml(*doc);
        if (round == 0)
            loadedBytes = BlockArena::HeldBytes() - held;
        else
            EXPECT_EQ(loadedBytes, BlockArena::HeldBytes() - held);
        doc.reset();
        EXPECT_EQ(held, BlockArena::HeldBytes());
    }
    EXPECT_GT(loadedBytes, 0u);
}

}  // namespace
