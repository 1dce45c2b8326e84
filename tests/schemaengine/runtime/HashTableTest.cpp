/*
 * Tests HashTable from its bucket sizes up to long random runs. Entries sit in positions 0 to
 * count - 1, and the tests check both access by key and access by position, since a removal has to
 * keep the two in step. Reference counts show when keys and values are taken and released, and an
 * injected heap failure shows that a failed Set changes nothing. Cursor tests cover walking the
 * pairs and what a change does to a walk. At the end RunAgainstModel applies the same random
 * operations to a table and a plain vector, once with FewChains to force collisions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "schemaengine/runtime/EngineMessages.h"
#include "schemaengine/runtime/HashTable.h"
#include "schemaengine/runtime/Memory.h"
#include "schemaengine/runtime/NoCase.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "tests/schemaengine/runtime/RuntimeFixture.h"

namespace {

// Int32 keys compared by value whose hashes collide in a few long chains, so removals meet
// predecessors and the moved last entry sits deep in its chain.
class FewChains : public Object, public IEqualityComparer {
    ENGINE_OBJECT_AS(FewChains, SharedIndexComparer)
    ENGINE_IMPLEMENTS_INTERFACES

public:
    // Lets the test confirm that the table really asked this comparer and did not compare keys on
    // its own.
    int equalsCalls = 0;

    bool Equals(const Object* first, const Object* second) noexcept override {
        ++equalsCalls;
        // Equality stays by value; only the hash is made poor, so lookups remain correct but slow.
        return Object::Equals(first, second);
    }
    int32_t GetHashCode(const Object* key) noexcept override {
        // For the non-negative keys used here the hash is 0, 1 or 2. Keys 0 to 119 therefore share
        // three hashes, forty keys to each.
        return static_cast<const Int32*>(key)->get_Value() % 3;
    }
    using Object::Equals;
    using Object::GetHashCode;

protected:
    ~FewChains() override = default;
};

using EngineHashTableTest = RuntimeTest;

// Makes a new object on each call, so a lookup with Box(k) succeeds only through value equality,
// never by identity.
RefPtr<Int32> Box(int value) { return new Int32(value); }

TEST_F(EngineHashTableTest, BucketsGrowWithTheCountInSteps) {
    RefPtr<HashTable> table = new HashTable();
    ASSERT_NE(table, nullptr);
    // The default constructor sets up buckets but reserves no entries until a key arrives.
    EXPECT_EQ(table->get_EntryCapacity(), 0);
    // The threshold is the highest count the current buckets accept, so the 16th key moves the
    // table from 64 to 128 buckets. While buckets are one byte wide it is a quarter of their
    // number less one (64 / 4 - 1 = 15); with wider ones it is half less one (2048 / 2 - 1 =
    // 1023). At 256 entries only the width changes, and the bucket count stays at 1024.
    const struct {
        int count;
        uint32_t buckets;
        int width;
        uint32_t threshold;
    } steps[] = {
        {0, 64, 1, 15},        {15, 64, 1, 15},         {16, 128, 1, 31},
        {31, 128, 1, 31},      {32, 256, 1, 63},        {64, 512, 1, 127},
        {128, 1024, 1, 255},   {255, 1024, 1, 255},     {256, 1024, 2, 511},
        {512, 2048, 2, 1023},  {65535, 131072, 2, 65535}, {65536, 262144, 4, 131071},
    };
    int added = 0;
    for (const auto& step : steps) {
        // The counter carries on from step to step, so a single table grows through all the sizes
        // instead of being built anew for each.
        for (; added < step.count; ++added) {
            ASSERT_TRUE(table->Set(Box(added), nullptr));
        }
        SCOPED_TRACE(step.count);
        EXPECT_EQ(table->get_Count(), step.count);
        EXPECT_EQ(table->get_BucketCount(), step.buckets);
        EXPECT_EQ(table->get_BucketWidth(), step.width);
        EXPECT_EQ(table->get_Threshold(), step.threshold);
    }
    EXPECT_EQ(table->get_EntryCapacity(), 65536);
    // The keys lie on both sides of the points where the bucket width changes, so an entry lost or
    // misplaced in a rebuild would show here.
    for (int key : {0, 255, 256, 65534, 65535}) {
        EXPECT_EQ(table->IndexOfKey(Box(key)), key) << "entries keep insertion order";
    }
}

TEST_F(EngineHashTableTest, PresizedTableAllocatesItsEntriesAtOnce) {
    const struct {
        int capacity;
        int entries;
        uint32_t buckets;
        uint32_t threshold;
    } cases[] = {{0, 8, 64, 15}, {15, 15, 64, 15}, {100, 100, 512, 127}, {300, 300, 1024, 511}};
    // The buckets are chosen so that the requested count fits without a rebuild: 100 needs the
    // threshold of 127 and thus 512 buckets. A capacity of zero still reserves 8 entries, unlike
    // the default constructor.
    for (const auto& c : cases) {
        RefPtr<HashTable> table = new HashTable(c.capacity, nullptr);
        EXPECT_EQ(table->get_EntryCapacity(), c.entries) << c.capacity;
        EXPECT_EQ(table->get_BucketCount(), c.buckets) << c.capacity;
        EXPECT_EQ(table->get_Threshold(), c.threshold) << c.capacity;
    }
}

TEST_F(EngineHashTableTest, SettingAKeyAgainReplacesTheValueAndKeepsTheFirstKey) {
    RefPtr<HashTable> table = new HashTable();
    RefPtr<String> first = String::New("name");
    // A different object with the same text, so the checks below can tell which of the two keys
    // the table kept.
    RefPtr<String> second = String::New("name");
    RefPtr<String> a = String::New("a");
    RefPtr<String> b = String::New("b");
    ASSERT_TRUE(table->Set(first, a));
    EXPECT_EQ(a->get_UseCount(), 2);
    ASSERT_TRUE(table->Set(second, b));
    EXPECT_EQ(table->get_Count(), 1);
    EXPECT_EQ(table->GetKeyByIndex(0), first.Get());
    EXPECT_EQ(table->Get(second), b.Get());
    EXPECT_EQ(a->get_UseCount(), 1) << "the old value is released";
    EXPECT_EQ(second->get_UseCount(), 1) << "the new key object is not kept";
    EXPECT_EQ(first->get_UseCount(), 2);
    // Get answers null both for a stored null and for an absent key; only IndexOfKey tells them
    // apart.
    ASSERT_TRUE(table->Set(first, nullptr));
    EXPECT_EQ(table->Get(first), nullptr);
    EXPECT_EQ(table->IndexOfKey(first), 0) << "a null value is a value";
    EXPECT_EQ(b->get_UseCount(), 1);
    // Destroys the table, which must give up its reference to the key.
    table.Reset();
    EXPECT_EQ(first->get_UseCount(), 1);
}

TEST_F(EngineHashTableTest, RemovingMovesTheLastEntryIntoTheHole) {
    RefPtr<HashTable> table = new HashTable();
    RefPtr<String> keys[] = {String::New("k0"), String::New("k1"), String::New("k2")};
    RefPtr<Int32> values[] = {Box(10), Box(11), Box(12)};
    for (int i = 0; i < 3; ++i) {
        table->Set(keys[i], values[i]);
    }
    // k2, the last entry, moves to position 0 and k1 stays at 1. Positions thus follow insertion
    // order only until something is removed, and a position remembered across a removal may name
    // another entry.
    table->Remove(String::New("k0"));
    EXPECT_EQ(table->get_Count(), 2);
    EXPECT_EQ(table->GetByIndex(0), values[2].Get());
    EXPECT_EQ(table->GetByIndex(1), values[1].Get());
    EXPECT_EQ(table->GetByIndex(2), nullptr);
    EXPECT_EQ(table->Get(keys[1]), values[1].Get());
    // The moved entry must also be found by key, so its chain has to point to the new position.
    EXPECT_EQ(table->Get(keys[2]), values[2].Get());
    EXPECT_EQ(table->Get(keys[0]), nullptr);
    EXPECT_EQ(values[0]->get_UseCount(), 1);
    EXPECT_EQ(keys[0]->get_UseCount(), 1);

    table->Remove(String::New("absent"));
    // With two entries left, 2 is just past the end; this and -1 do nothing.
    table->RemoveAt(2);
    table->RemoveAt(-1);
    EXPECT_EQ(table->get_Count(), 2);
    // Removes the entry that is itself last, so there is nothing to move and k2 stays at position
    // 0.
    table->RemoveAt(1);
    EXPECT_EQ(table->get_Count(), 1);
    EXPECT_EQ(table->GetKeyByIndex(0), keys[2].Get());
}

// The pairs as the cursor walks them, "key=value" joined by blanks.
std::string Walk(IDictionaryEnumerator* cursor) {
    std::string out;
    // Continues from wherever the cursor stands and does not reset it. MoveNext comes first
    // because a new cursor stands before the first pair. The casts need String keys and non-null
    // Int32 values.
    while (cursor->MoveNext()) {
        out += (out.empty() ? "" : " ") + std::string(static_cast<String*>(cursor->get_Key())->get_Text()) +
               "=" + std::to_string(static_cast<Int32*>(cursor->get_Value())->get_Value());
    }
    return out;
}

TEST_F(EngineHashTableTest, CursorWalksThePairsInPositionOrderAndStartsAgainOnReset) {
    RefPtr<HashTable> table = new HashTable(NoCase::get_Default());
    for (const char* key : {"b", "a", "c"}) {
        // The value is the character code of the key, hence b=98 and c=99 in the walk below.
        table->Set(String::New(key), Box(key[0]));
    }
    // The comparer ignores case, so this replaces the value of "a" and leaves its key and position
    // as they were.
    table->Set(String::New("A"), Box(1));  // a value set before the walk: no change during it
    RefPtr<IDictionaryEnumerator> cursor = table->GetEnumerator();
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->get_Key(), nullptr) << "before the first pair";
    EXPECT_EQ(cursor->get_Value(), nullptr);
    // The raw pointer stays usable after table.Reset() only because the cursor keeps the table
    // alive.
    HashTable* held = table.Get();
    table.Reset();
    EXPECT_EQ(held->get_UseCount(), 1) << "the cursor holds the table";
    EXPECT_EQ(Walk(cursor.Get()), "b=98 a=1 c=99");
    EXPECT_EQ(cursor->get_Key(), nullptr) << "after the last pair";
    EXPECT_FALSE(cursor->MoveNext());
    cursor->Reset();
    ASSERT_TRUE(cursor->MoveNext());
    EXPECT_STREQ(static_cast<String*>(cursor->get_Key())->get_Text(), "b");
    // The step above already consumed "b", so the walk goes on with the second pair.
    EXPECT_EQ(Walk(cursor.Get()), "a=1 c=99");
    EXPECT_EQ(RefPtr<HashTable>(new HashTable())->GetEnumerator()->MoveNext(), false);
}

TEST_F(EngineHashTableTest, AChangeToTheTableEndsTheWalkUntilReset) {
    // A change counts even when it only sets a value for an existing key. Calls that alter
    // nothing, such as removing an absent key, leave the walk running.
    const struct {
        const char* what;
        void (*change)(HashTable*);
        bool ends;
    } cases[] = {
        {"value set again", [](HashTable* t) { t->Set(String::New("k1"), Box(7)); }, true},
        {"entry added", [](HashTable* t) { t->Set(String::New("k9"), Box(9)); }, true},
        {"entry removed", [](HashTable* t) { t->Remove(String::New("k0")); }, true},
        {"entry removed by position", [](HashTable* t) { t->RemoveAt(2); }, true},
        {"cleared", [](HashTable* t) { t->Clear(); }, true},
        {"absent key removed", [](HashTable* t) { t->Remove(String::New("zz")); }, false},
        {"null key refused", [](HashTable* t) { t->Set(nullptr, Box(1)); }, false},
        {"position outside removed", [](HashTable* t) { t->RemoveAt(3); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RefPtr<HashTable> table = new HashTable();
        for (int i = 0; i < 3; ++i) {
            table->Set(String::New(("k" + std::to_string(i)).c_str()), Box(i));
        }
        RefPtr<IDictionaryEnumerator> cursor = table->GetEnumerator();
        // Takes one step of three, so a further pair is due. Where the table still has two or more
        // entries, a false from the next MoveNext comes from the change and not from reaching the
        // end.
        ASSERT_TRUE(cursor->MoveNext());
        c.change(table.Get());
        EXPECT_EQ(cursor->MoveNext(), !c.ends);
        EXPECT_EQ(cursor->get_Key() == nullptr, c.ends);
        EXPECT_EQ(cursor->get_Value() == nullptr, c.ends);
        cursor->Reset();
        int seen = 0;
        // After Clear the loop does not run at all, and seen correctly stays at 0.
        while (cursor->MoveNext()) {
            EXPECT_EQ(cursor->get_Key(), table->GetKeyByIndex(seen));
            ++seen;
        }
        EXPECT_EQ(seen, table->get_Count()) << "Reset walks the table as it is now";
    }
}

TEST_F(EngineHashTableTest, NullKeysAreRefusedAndNeverFound) {
    RefPtr<HashTable> table = new HashTable();
    EXPECT_FALSE(table->Set(nullptr, Box(1)));
    EXPECT_EQ(table->get_Count(), 0);
    EXPECT_EQ(table->Get(nullptr), nullptr);
    EXPECT_EQ(table->IndexOfKey(nullptr), -1);
    table->Remove(nullptr);
}

TEST_F(EngineHashTableTest, CaseInsensitiveComparerMakesOneKeyOfCaseVariants) {
    RefPtr<HashTable> table = new HashTable(NoCase::get_Default());
    RefPtr<String> mixed = String::New("InterfaceName");
    table->Set(mixed, Box(1));
    // All three spellings reach one entry: the last value, 3, wins while the key object remains
    // the first one stored.
    table->Set(String::New("INTERFACENAME"), Box(2));
    table->Set(String::New("interfacename"), Box(3));
    EXPECT_EQ(table->get_Count(), 1);
    EXPECT_EQ(table->GetKeyByIndex(0), mixed.Get());
    EXPECT_EQ(static_cast<Int32*>(table->Get(String::New("iNTERFACEnAME")))->get_Value(), 3);
    // A longer text with the same beginning is still a different key.
    EXPECT_EQ(table->Get(String::New("InterfaceName2")), nullptr);
    table->Remove(String::New("INTERFACEname"));
    EXPECT_EQ(table->get_Count(), 0);
}

TEST_F(EngineHashTableTest, ClearKeepsTheEntryStorageAndReleasesEverything) {
    RefPtr<HashTable> table = new HashTable();
    RefPtr<Int32> value = Box(7);
    for (int i = 0; i < 40; ++i) {
        table->Set(Box(i), value);
    }
    // Forty entries share the one value, plus the test's own reference.
    EXPECT_EQ(value->get_UseCount(), 41);
    table->Clear();
    EXPECT_EQ(table->get_Count(), 0);
    EXPECT_EQ(value->get_UseCount(), 1);
    // Forty entries had grown the storage to 64, and Clear keeps it for reuse.
    EXPECT_EQ(table->get_EntryCapacity(), 64);
    EXPECT_EQ(table->Get(Box(3)), nullptr);
    table->Set(Box(3), value);
    EXPECT_EQ(table->Get(Box(3)), value.Get());
    // 63 belongs to the 256 buckets reached at 32 entries; a table set back to its starting size
    // would report 15.
    EXPECT_EQ(table->get_Threshold(), 63u) << "buckets stay as they were";
}

TEST_F(EngineHashTableTest, ShortageWhileRebuildingLeavesTheTableAsItWas) {
    RefPtr<HashTable> table = new HashTable();
    // 255 entries are the most that one-byte buckets take, so the next new key forces a rebuild
    // with 1024 buckets of two bytes.
    for (int i = 0; i < 255; ++i) {
        ASSERT_TRUE(table->Set(Box(i), Box(i)));
    }
    // Created before the failure is armed, so that the shortage strikes the buckets and not this
    // allocation.
    RefPtr<Int32> key = Box(255);
    ClearMessages();
    // The 256th key needs 2,048 bytes of buckets, which come straight from the heap.
    Mem_InjectHeapFailures(1);
    EXPECT_FALSE(table->Set(key, key));
    EXPECT_EQ(Messages(), kEngineOutOfMemoryText);
    EXPECT_EQ(table->get_Count(), 255);
    EXPECT_EQ(table->get_BucketWidth(), 1);
    // Each old key must still be found at its position, which shows that the old buckets stay in
    // use until new ones exist.
    for (int i = 0; i < 255; ++i) {
        ASSERT_EQ(table->IndexOfKey(Box(i)), i);
    }
    // Passed as both key and value, so neither reference may remain after the failed Set.
    EXPECT_EQ(key->get_UseCount(), 1);
    // The one injected failure is used up, so the same call now succeeds and completes the
    // rebuild.
    EXPECT_TRUE(table->Set(key, key));
    EXPECT_EQ(table->get_BucketWidth(), 2);
    EXPECT_EQ(table->IndexOfKey(Box(255)), 255);
}

// Runs random operations on the table and on a plain list of (key, value) pairs that follows
// the same rules, comparing every position and every lookup after each step.
void RunAgainstModel(HashTable* table, unsigned seed, int keySpace, int steps) {
    // The index in the vector stands for the position in the table, so the order of the pairs
    // matters as much as their content.
    std::vector<std::pair<int, int>> model;
    std::mt19937 random(seed);
    auto find = [&](int key) {
        auto it = std::find_if(model.begin(), model.end(),
                               [key](const auto& entry) { return entry.first == key; });
        return it == model.end() ? -1 : static_cast<int>(it - model.begin());
    };
    auto removeAt = [&](int index) {
        // Follows the table's rule of filling the hole with the last entry. Erasing from the
        // middle would shift the later pairs and the positions would disagree.
        model[static_cast<size_t>(index)] = model.back();
        model.pop_back();
    };
    for (int step = 0; step < steps; ++step) {
        const int key = static_cast<int>(random() % static_cast<unsigned>(keySpace));
        // Out of 100 draws, on average 55 set a key, 30 remove by key, 14 remove by position and 1
        // clears, so the table tends to fill between clears.
        const unsigned operation = random() % 100;
        if (operation < 55) {
            const int value = static_cast<int>(random() % 1000);
            ASSERT_TRUE(table->Set(Box(key), Box(value)));
            const int at = find(key);
            if (at >= 0) {
                model[static_cast<size_t>(at)].second = value;
            } else {
                model.emplace_back(key, value);
            }
        } else if (operation < 85) {
            table->Remove(Box(key));
            if (find(key) >= 0) {
                removeAt(find(key));
            }
        } else if (operation < 99) {
            // An empty model uses index 0, which avoids a remainder by zero and also tries
            // RemoveAt on an empty table.
            const int index = model.empty() ? 0 : static_cast<int>(random() % model.size());
            table->RemoveAt(index);
            if (index < static_cast<int>(model.size())) {
                removeAt(index);
            }
        } else {
            table->Clear();
            model.clear();
        }
        // A failed ASSERT leaves only this function, so the calling test carries on with its next
        // statement.
        ASSERT_EQ(table->get_Count(), static_cast<int>(model.size())) << "step " << step;
        for (size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(static_cast<Int32*>(table->GetKeyByIndex(static_cast<int>(i)))->get_Value(),
                      model[i].first)
                << "step " << step << " position " << i;
            ASSERT_EQ(static_cast<Int32*>(table->GetByIndex(static_cast<int>(i)))->get_Value(),
                      model[i].second);
        }
        // Looks up the whole key space, so absent keys are checked to give -1 too. It runs on
        // every sixteenth step to limit the cost, while positions are compared on each step.
        if (step % 16 == 0) {
            for (int k = 0; k < keySpace; ++k) {
                ASSERT_EQ(table->IndexOfKey(Box(k)), find(k)) << "step " << step << " key " << k;
            }
        }
    }
}

TEST_F(EngineHashTableTest, FollowsAListModelThroughRandomOperations) {
    // With 40 keys most operations hit existing entries; with 700 far more of them meet absent
    // keys and add new entries.
    const struct {
        unsigned seed;
        int keySpace;
        int steps;
    } runs[] = {{1, 40, 3000}, {2, 700, 8000}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.seed);
        RefPtr<HashTable> table = new HashTable();
        RunAgainstModel(table, run.seed, run.keySpace, run.steps);
    }
}

TEST_F(EngineHashTableTest, FollowsAListModelWithACollidingComparer) {
    RefPtr<FewChains> comparer = new FewChains();
    RefPtr<HashTable> table = new HashTable(comparer);
    EXPECT_EQ(comparer->get_UseCount(), 2) << "the table holds its comparer";
    // 120 keys over three hashes make long chains, so removals often have to relink entries in the
    // middle of one.
    RunAgainstModel(table, 3, 120, 4000);
    EXPECT_GT(comparer->equalsCalls, 0);
}

}  // namespace
