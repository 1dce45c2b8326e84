// A document's memory over its life: documents loaded in turn write as one loaded alone, what
// outlives its document stays readable, entries made or deleted after the load work as any,
// and a document gives back everything its load and write took.
#include <gtest/gtest.h>

#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "platform/Sanitizers.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

#if defined(FL_ADDRESS_SANITIZER) || defined(FL_THREAD_SANITIZER)
#include <sanitizer/allocator_interface.h>
#endif

namespace {

constexpr const char* kDate = "2024-05-06 07:08";

std::string Office() { return fltest::ReadFile(fltest::SourceDir() + "/tests/cfgmodel/fixtures/office.cfg"); }

std::unique_ptr<CFWCfg> Loaded(const std::string& text)
{
    return fltest::LoadDocument(text, {.capabilities = 0x11});
}

CString Xml(CFWCfg& doc)
{
    CString out;
    EXPECT_EQ(1, doc.Write(out, 0x102, 3, kDate, nullptr));
    return out;
}

// Every entry's name and comment, copies that share the entries' texts.
// Bytes the process holds in allocated blocks (the sanitizer's allocator stands in for the C
// library's under a sanitizer).
size_t BytesInUse()
{
#if defined(FL_ADDRESS_SANITIZER) || defined(FL_THREAD_SANITIZER)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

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

TEST(DocumentLifetime, DocumentsLoadedInTurnWriteAsAloneAndTheirTextsOutliveThem)
{
    const std::string text = Office();
    auto alone = Loaded(text);
    std::vector<CString> expectedTexts;
    for (const CString& t : Texts(*alone))
        expectedTexts.push_back(CString(t.View()));  // own copies
    const CString expected = Xml(*alone);
    alone.reset();

    auto first = Loaded(text);
    auto second = Loaded(text);
    EXPECT_EQ(expected, Xml(*second));
    std::vector<CString> texts = Texts(*first);
    ASSERT_GT(texts.size(), 100u);

    // An entry made after the load and one of the load deleted.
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
}

TEST(DocumentLifetime, ADocumentGivesBackEverythingItsLoadAndWriteTook)
{
    const std::string text = Office();
    // The first round sets up what is made once for the process (names listed once); the
    // conversion messages are the process's, not the document's, and are emptied each round.
    Xml(*Loaded(text));
    FlushCfgMessages();
    // The C library counts the blocks its per-thread caches hold as in use: a few KiB of
    // noise against the document's hundreds.
    for (int round = 0; round < 3; ++round) {
        const size_t before = BytesInUse();
        size_t loaded = 0;
        {
            auto doc = Loaded(text);
            EXPECT_GT(Xml(*doc).GetLength(), 1000);
            loaded = BytesInUse() - before;
        }
        FlushCfgMessages();
        const size_t after = BytesInUse();
        EXPECT_GT(loaded, 100000u);
        EXPECT_LT(after, before + loaded / 20) << "round " << round << ": the load took " << loaded;
    }
}

}  // namespace
