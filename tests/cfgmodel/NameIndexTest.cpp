// The name index of large sections: growth, lookups by lower-case name, removal, and a
// model-based run against std::unordered_multimap.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "ModelFixture.h"
#include "cfgmodel/core/CFWCfgNameIndex.h"

namespace {

// Changes only ASCII letters, so a byte such as 0xC9 passes through unchanged. Add, Find and
// Remove are given keys that are already lower case, which is why the tests run mixed-case names
// through this first.
std::string Lower(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

class NameIndexTest : public ::testing::Test {
protected:
    // Creates the item in the section only; a test files it in its own index separately, under
    // whatever key it chooses.
    TestItem* Make(const std::string& name) { return m_sect->Add(name.c_str()); }

    CFWCfg m_doc;
    // Declared after m_doc because members are initialized in declaration order and this
    // initializer passes the document's address.
    TestSect* m_sect = new TestSect(&m_doc, "NETOBJECTS");
};

TEST_F(NameIndexTest, EveryEntryIsFoundAfterEachAddAsTheIndexGrows)
{
    // After every entry added, wherever the index grows on the way, each entry is found and
    // two entries of one key, filed first, answer latest first.
    CFWCfgNameIndex index;
    TestItem* earlier = Make("Twin");
    TestItem* later = Make("twin");
    index.Add("twin", earlier);
    index.Add("twin", later);
    std::vector<TestItem*> entries;
    for (int i = 0; i < 300; ++i) {
        entries.push_back(Make("Net" + std::to_string(i)));
        index.Add(Lower(entries.back()->m_name.Str()).c_str(), entries.back());
        // Two twins plus the i + 1 entries added so far: 3 on the first pass, 302 on the last.
        const uint32_t n = static_cast<uint32_t>(i + 3);
        // Looking up every earlier entry again after each add makes the test stop at the very add
        // that loses one.
        for (TestItem* entry : entries)
            ASSERT_EQ(entry, index.Find(Lower(entry->m_name.Str()).c_str())) << n;
        ASSERT_EQ(later, index.Find("twin")) << n;
    }
    EXPECT_EQ(302u, index.GetCount());
    EXPECT_EQ(1, index.Remove("twin"));
    EXPECT_EQ(earlier, index.Find("twin"));
    EXPECT_FALSE(index.Contains(later));
    EXPECT_TRUE(index.Contains(earlier));
    // Another index holds none of them, whatever their links say.
    CFWCfgNameIndex other;
    // With an entry of its own this index is not empty, so the refusals below do not rest on
    // having nothing to search.
    other.Add("lone", Make("lone"));
    EXPECT_FALSE(other.Contains(earlier));
    EXPECT_EQ(0, other.RemoveObject(entries[7]));
    EXPECT_EQ(entries[7], index.Find("net7"));
}

TEST_F(NameIndexTest, NamesDifferingInCaseAndEdgeCases)
{
    CFWCfgNameIndex index;
    TestItem* upper = Make("LAN");
    TestItem* lower = Make("lan");
    index.Add("lan", upper);
    index.Add("lan", lower);
    EXPECT_EQ(2u, index.GetCount());
    EXPECT_EQ(lower, index.Find("lan"));  // the head of the chain
    EXPECT_EQ(0, index.Remove("wan"));
    EXPECT_EQ(2u, index.GetCount());
    EXPECT_EQ(nullptr, index.Find(""));
    EXPECT_EQ(nullptr, index.Find(nullptr));
    // An empty key and a null object are ignored, as is the repeated add below; the count of 2
    // afterwards covers all three calls.
    index.Add("", Make("x"));
    index.Add("x", nullptr);
    index.Add("lan", lower);  // already indexed
    EXPECT_EQ(2u, index.GetCount());
    EXPECT_EQ(1, index.Remove("lan"));
    EXPECT_EQ(upper, index.Find("lan"));
    EXPECT_EQ(1, index.Remove("lan"));
    EXPECT_EQ(1, index.IsEmpty());
    EXPECT_EQ(nullptr, index.Find("lan"));

    // An object of a class the index does not file has nowhere to keep its link.
    CFWCfgObject unfiled;
    index.Add("lan", &unfiled);
    // Null alone does not show that the object was filed, since a free name gives null as well;
    // the IsEmpty check settles it.
    EXPECT_EQ(nullptr, index.FindOrAddLowered("LAN", &unfiled));
    EXPECT_EQ(1, index.IsEmpty());
    EXPECT_FALSE(index.Contains(&unfiled));
    EXPECT_EQ(0, index.RemoveObject(&unfiled));
}

TEST_F(NameIndexTest, HashTakesBytesAsSigned)
{
    // h = h * 31 + c with c read as a signed byte.
    EXPECT_EQ(uint32_t{'a'} * 31u + uint32_t{'b'}, CFWCfgNameIndex::HashName("ab"));
    // 0xE9 is 233 unsigned and 233 - 256 = -23 signed, which wraps to 4294967273 as uint32_t.
    // Reading the byte as unsigned would give 233 instead.
    EXPECT_EQ(static_cast<uint32_t>(-23), CFWCfgNameIndex::HashName("\xE9"));
}

TEST_F(NameIndexTest, LoweredCallsActAsOnALowerCaseCopy)
{
    // Only ASCII letters change case; other bytes (also those above 0x7F) stay as they are.
    const char* names[] = {"Net1", "net1", "LAN_GW", "a", "Z", "\xC9t\xE9-Host", "x.Y-z_9"};
    // Both hashes must agree, or an entry filed through AddLowered could not be found by Find with
    // the lower-case key.
    for (const char* name : names) {
        const std::string lower = Lower(name);
        EXPECT_EQ(CFWCfgNameIndex::HashName(lower.c_str()), CFWCfgNameIndex::HashLowered(name)) << name;
    }
    CFWCfgNameIndex index;
    std::vector<TestItem*> entries;
    for (int round = 0; round < 40; ++round) {  // 240 entries: the index grows on the way
        for (const char* name : names) {
            // "Net1" and "net1" share one key. With both filed, the checks below would get the
            // later one for either, not the exact entry they expect.
            if (std::string(name) == "net1")
                continue;  // one entry per lower-case name
            // The first round files the bare names and later rounds add a suffix, such as
            // "Net1_1", so each key stays unique.
            std::string named = round == 0 ? std::string(name) : name + ("_" + std::to_string(round));
            entries.push_back(Make(named));
            index.AddLowered(named.c_str(), entries.back());
        }
    }
    for (TestItem* entry : entries) {
        const std::string name = entry->m_name.Str();
        EXPECT_EQ(entry, index.FindLowered(name.c_str())) << name;
        EXPECT_EQ(entry, index.Find(Lower(name).c_str())) << name;
        EXPECT_EQ(entry, index.FindLowered(Lower(name).c_str())) << name;
    }
    EXPECT_EQ(nullptr, index.FindLowered(""));
    EXPECT_EQ(nullptr, index.FindLowered(nullptr));
}

TEST_F(NameIndexTest, AnEntryRenamedAfterFilingKeepsItsKey)
{
    // An entry answers under the key it was filed under only, through growth too, and
    // RemoveObject takes it out whatever its name became, leaving the other chains whole.
    CFWCfgNameIndex index;
    TestItem* first = Make("alpha");
    TestItem* renamed = Make("beta");
    index.Add("alpha", first);
    index.Add("beta", renamed);
    // The name now lowers to the key of the first entry, while the item is still filed under
    // "beta".
    renamed->m_name = "ALPHA";
    std::vector<TestItem*> others;
    for (int i = 0; i < 300; ++i) {
        others.push_back(Make("n" + std::to_string(i)));
        index.Add(others.back()->m_name.Str().c_str(), others.back());
        // Checked once with few entries and once with many. The renamed item answers to neither
        // key: "alpha" still gives the first entry, and "beta" gives null because the item no
        // longer bears that name.
        if (i == 2 || i == 130) {
            EXPECT_EQ(first, index.Find("alpha")) << i;
            EXPECT_EQ(nullptr, index.Find("beta")) << i;
        }
    }
    EXPECT_EQ(first, index.FindOrAddLowered("Alpha", renamed));  // taken: stays under "beta"
    renamed->m_name = "Gamma";
    EXPECT_EQ(nullptr, index.FindOrAddLowered("Gamma", renamed));  // moves to "gamma"
    EXPECT_EQ(renamed, index.Find("gamma"));
    // The first entry, the renamed one and 300 others. The move replaced the old filing; a second
    // one would make 303.
    EXPECT_EQ(302u, index.GetCount());
    EXPECT_EQ(0, index.RemoveObject(Make("stranger")));
    EXPECT_EQ(1, index.RemoveObject(renamed));
    EXPECT_EQ(0, index.RemoveObject(renamed));
    EXPECT_FALSE(index.Contains(renamed));
    EXPECT_EQ(301u, index.GetCount());
    EXPECT_EQ(first, index.Find("alpha"));
    for (TestItem* entry : others)
        ASSERT_EQ(entry, index.Find(entry->m_name.Str().c_str())) << entry->m_name.Str();
}

TEST_F(NameIndexTest, RandomOperationsAgreeWithAMultimap)
{
    // The fixed seed makes a failing run repeatable with the same build.
    std::mt19937 rng(40);
    CFWCfgNameIndex index;
    std::unordered_multimap<std::string, TestItem*> model;
    std::vector<TestItem*> live;
    // "Net" and "net" lower to the same stem, so there are 4 * 300 = 1200 possible keys. Thousands
    // of adds over them give many chains of several entries.
    const char* stems[] = {"Net", "net", "Host", "GW", "a"};
    for (int step = 0; step < 20000; ++step) {
        // Of ten values, 0 to 4 add, 5 to 7 look up and 8 to 9 remove, so the index tends to grow.
        // An empty live list forces an add, because the removal branch takes a remainder by its
        // size.
        int op = static_cast<int>(rng() % 10);
        if (op < 5 || live.empty()) {
            std::string name = std::string(stems[rng() % 5]) + std::to_string(rng() % 300);
            TestItem* entry = Make(name);
            index.Add(Lower(name).c_str(), entry);
            model.emplace(Lower(name), entry);
            live.push_back(entry);
        } else if (op < 8) {
            std::string key = Lower(std::string(stems[rng() % 5]) + std::to_string(rng() % 300));
            CFWCfgObject* found = index.Find(key.c_str());
            auto range = model.equal_range(key);
            if (range.first == range.second) {
                ASSERT_EQ(nullptr, found) << key;
            } else {
                // The multimap does not record which entry of a key was filed last, so any entry
                // it holds under that key is accepted.
                bool known = false;
                for (auto it = range.first; it != range.second; ++it)
                    known = known || it->second == found;
                ASSERT_TRUE(known) << key;
            }
        } else {
            // The key comes from a live entry, so Remove must succeed, though with duplicates it
            // may take out a different entry than the one picked.
            std::string key = Lower(live[rng() % live.size()]->m_name.Str());
            // Remove returns only a count, so the object it will take is found beforehand; both
            // act on the head of the chain.
            CFWCfgObject* found = index.Find(key.c_str());
            ASSERT_EQ(1, index.Remove(key.c_str()));
            auto range = model.equal_range(key);
            bool erased = false;
            for (auto it = range.first; it != range.second; ++it) {
                // Matching by pointer erases exactly the removed entry and leaves others of the
                // same key. The loop must end here, as erase invalidates the iterator.
                if (it->second == found) {
                    model.erase(it);
                    erased = true;
                    break;
                }
            }
            ASSERT_TRUE(erased);
            for (size_t i = 0; i < live.size(); ++i) {
                if (live[i] == found) {
                    // The order of live does not matter, so the last element fills the gap and
                    // nothing has to be shifted.
                    live[i] = live.back();
                    live.pop_back();
                    break;
                }
            }
        }
        ASSERT_EQ(model.size(), index.GetCount());
    }
    // Only a non-null answer is required, since an entry sharing its key with a later one is
    // hidden behind it.
    for (TestItem* entry : live)
        ASSERT_NE(nullptr, index.Find(Lower(entry->m_name.Str()).c_str()));
}

}  // namespace
