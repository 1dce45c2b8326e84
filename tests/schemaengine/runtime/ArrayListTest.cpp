/*
 * Exercises ArrayList, and briefly StringCollection, through growth, editing, copying and sorting,
 * using reference counts as evidence of who holds each item. ListOf builds lists of Int32 boxes
 * from plain integers and Values turns them back, so a test can state its expectation as a vector.
 * The sorting tests pass a ByValue comparer, which records what it sees in each call for the test
 * to check after Sort returns. Expected use counts include the test's own RefPtr, so an extra
 * local reference to an item changes them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/IComparer.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "tests/schemaengine/runtime/RuntimeFixture.h"

namespace {

// Orders Int32 boxes by value, optionally only by value / 10 so that many items tie; counts
// its calls and checks that it is kept alive while it works.
class ByValue : public Object, public IComparer {
    ENGINE_OBJECT_AS(ByValue, DefaultComparer)
    ENGINE_IMPLEMENTS_INTERFACES

public:
    explicit ByValue(int divisor = 1) : m_divisor(divisor) {}

    int calls = 0;
    // Starts far above any real count, so the first Compare call replaces it.
    int lowestUseCount = 1 << 30;

    int Compare(Object* first, Object* second) override {
        ++calls;
        // Sampled inside the call, because the count has dropped back by the time Sort returns. A
        // value of 2 means the test's RefPtr plus one reference held by the running sort.
        lowestUseCount = std::min(lowestUseCount, get_UseCount());
        // The sign of the difference gives the order. Subtraction cannot overflow here because the
        // tests use only small non-negative values.
        return Key(first) - Key(second);
    }
    int Key(const Object* item) const {
        return static_cast<const Int32*>(item)->get_Value() / m_divisor;
    }

protected:
    ~ByValue() override = default;

private:
    // Must not be zero, since Key divides by it. With 10, the values 11, 12 and 13 all get key 1
    // and tie.
    int m_divisor;
};

using EngineArrayListTest = RuntimeTest;

// Casts each item without a check, so the list may hold nothing but Int32 boxes.
std::vector<int> Values(const ArrayList* list) {
    std::vector<int> values;
    for (int i = 0; i < list->get_Count(); ++i) {
        values.push_back(static_cast<Int32*>(list->get_Item(i))->get_Value());
    }
    return values;
}

RefPtr<ArrayList> ListOf(const std::vector<int>& values) {
    RefPtr<ArrayList> list = new ArrayList();
    for (int value : values) {
        // The local reference ends with each iteration, leaving the list as the only holder. Tests
        // rely on this when they expect a count of 2 after one copy.
        RefPtr<Int32> box = new Int32(value);
        list->Add(box);
    }
    return list;
}

TEST_F(EngineArrayListTest, CapacityGrowsTo16ThenDoubles) {
    RefPtr<ArrayList> list = new ArrayList();
    EXPECT_EQ(list->get_Capacity(), 16);
    RefPtr<Int32> item = new Int32(1);
    // Add returns the new count, not the position of the item.
    EXPECT_EQ(list->Add(item), 1);
    EXPECT_EQ(list->Add(item), 2);
    // Brings the count from 2 to exactly 16, which still fits; the seventeenth item is the one
    // that doubles the capacity.
    for (int i = 2; i < 16; ++i) {
        list->Add(item);
    }
    EXPECT_EQ(list->get_Capacity(), 16);
    EXPECT_EQ(list->Add(item), 17);
    EXPECT_EQ(list->get_Capacity(), 32);

    RefPtr<ArrayList> empty = new ArrayList(0);
    EXPECT_EQ(empty->get_Capacity(), 0);
    RefPtr<ArrayList> clone = empty->Clone();
    EXPECT_EQ(clone->get_Capacity(), 0);
    EXPECT_EQ(clone->Add(item), 1);
    // Doubling zero would stay at zero, so growth from an empty capacity goes to 16.
    EXPECT_EQ(clone->get_Capacity(), 16);

    // Insert grows one item earlier than Add: when count + 1 reaches the capacity.
    RefPtr<ArrayList> inserted = new ArrayList();
    for (int i = 0; i < 14; ++i) {
        inserted->Add(item);
    }
    // From 14 items, 14 + 1 is below 16 and nothing grows. The next Insert sees 15 + 1 = 16 and
    // grows to 32, although the item would still have fitted.
    EXPECT_EQ(inserted->Insert(0, item), 15);
    EXPECT_EQ(inserted->get_Capacity(), 16);
    EXPECT_EQ(inserted->Insert(15, item), 16);
    EXPECT_EQ(inserted->get_Capacity(), 32);

    list->Clear();
    EXPECT_EQ(list->get_Capacity(), 0);
    EXPECT_EQ(list->get_Count(), 0);
    // The test's own reference, one from clone and sixteen from inserted (14 added, 2 inserted).
    // The seventeen that list held are gone after Clear.
    EXPECT_EQ(item->get_UseCount(), 1 + 1 + 16);
}

TEST_F(EngineArrayListTest, EditingOperationsKeepOrderAndCounts) {
    RefPtr<ArrayList> list = ListOf({0, 1, 2, 3});
    RefPtr<Int32> x = new Int32(9);
    EXPECT_EQ(list->Insert(2, x), 5);
    // A position equal to the count is valid and appends; 7 is refused below because the count is
    // then 6.
    EXPECT_EQ(list->Insert(5, x), 6);
    EXPECT_EQ(list->Insert(7, x), 6) << "beyond the count: nothing";
    EXPECT_EQ(list->Insert(-1, x), 6);
    EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 9, 2, 3, 9}));
    EXPECT_EQ(x->get_UseCount(), 3);

    EXPECT_EQ(list->RemoveAt(0), 5);
    // After the first removal the valid positions are 0 to 4, so 5 removes nothing and the
    // unchanged count comes back.
    EXPECT_EQ(list->RemoveAt(5), 5);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 9, 2, 3, 9}));

    RefPtr<Int32> seven = new Int32(7);
    // Replaces one of the two references to x, so its count falls from 3 to 2. Position 5 lies
    // past the end, so the second call stores nothing and takes no reference to seven.
    list->set_Item(1, seven);
    list->set_Item(5, seven);
    EXPECT_EQ(x->get_UseCount(), 2);
    EXPECT_EQ(seven->get_UseCount(), 2);
    EXPECT_EQ(list->get_Item(5), nullptr);
    EXPECT_EQ(list->get_Item(-1), nullptr);

    // Int32 equality is by value: an equal box finds the item, the first of equal ones wins.
    EXPECT_EQ(list->IndexOf(RefPtr<Int32>(new Int32(9))), 4);
    EXPECT_EQ(list->IndexOf(RefPtr<UInt32>(new UInt32(9))), -1) << "another type never equals";
    EXPECT_EQ(list->IndexOf(nullptr), -1);
    EXPECT_TRUE(list->Contains(seven));
    EXPECT_EQ(list->Remove(RefPtr<Int32>(new Int32(42))), 5) << "absent: count unchanged";
    EXPECT_EQ(list->Remove(RefPtr<Int32>(new Int32(7))), 4);
    EXPECT_EQ(seven->get_UseCount(), 1);
    list->Reverse();
    EXPECT_EQ(Values(list), (std::vector<int>{9, 3, 2, 1}));
}

TEST_F(EngineArrayListTest, PlainObjectsAreFoundOnlyThemselvesStringsByText) {
    RefPtr<ArrayList> first = new ArrayList();
    RefPtr<ArrayList> second = new ArrayList();
    RefPtr<StringCollection> list = new StringCollection();
    RefPtr<String> text = String::New("eth0");
    list->Add(text);
    // The call through the base class lets a non-String into the collection. IndexOf still finds
    // it at position 1, while the collection's own get_Item answers null for it.
    static_cast<ArrayList*>(list.Get())->Add(first);
    EXPECT_EQ(list->IndexOf(String::New("eth0")), 0);
    EXPECT_EQ(list->IndexOf(String::New("ETH0")), -1);
    EXPECT_EQ(list->IndexOf(first), 1);
    // Both lists are empty, yet second is not found: objects without value equality match by
    // identity.
    EXPECT_EQ(list->IndexOf(second), -1);
    EXPECT_EQ(list->get_Item(0), text.Get());
    EXPECT_EQ(list->get_Item(1), nullptr) << "a StringCollection answers only Strings";
}

TEST_F(EngineArrayListTest, CopiesHoldTheSameItemsCounted) {
    RefPtr<ArrayList> source = ListOf({5, 6, 7});
    RefPtr<ArrayList> copy = new ArrayList(source.Get());
    // The copy is sized to the three items, not to the source's capacity of 16.
    EXPECT_EQ(copy->get_Capacity(), 3);
    EXPECT_EQ(Values(copy), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(copy->get_Item(0), source->get_Item(0));
    EXPECT_EQ(source->get_Item(0)->get_UseCount(), 2);

    // A null source gives the same result as the default constructor: no items and room for 16.
    RefPtr<ArrayList> fromNull = new ArrayList(static_cast<const ArrayList*>(nullptr));
    EXPECT_EQ(fromNull->get_Capacity(), 16);
    EXPECT_EQ(fromNull->get_Count(), 0);

    RefPtr<ArrayList> clone = source->Clone();
    EXPECT_EQ(clone->get_Capacity(), 3);
    EXPECT_EQ(Values(clone), Values(source));
    // Held once each by source, copy and clone.
    EXPECT_EQ(source->get_Item(2)->get_UseCount(), 3);

    // The result is the number of items copied, not the new count of 6. The number has to be
    // settled before appending, or a list copied onto itself would keep meeting its own new items.
    EXPECT_EQ(source->CopyTo(source), 3);
    EXPECT_EQ(Values(source), (std::vector<int>{5, 6, 7, 5, 6, 7})) << "onto itself: once";
    EXPECT_EQ(source->CopyTo(nullptr), 0);
}

TEST_F(EngineArrayListTest, SortGivesTheComparersOrderOnBothSortingPaths) {
    RefPtr<ByValue> order = new ByValue();
    // A fixed seed makes the same lists on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // 8 items and fewer are ordered by selection, more by partitioning.
    for (int size : {0, 1, 2, 7, 8, 9, 10, 17, 64, 257, 1000}) {
        // A spread of 3 fills the lists with duplicates, while 1000 leaves most values distinct in
        // the short ones.
        for (int spread : {3, 1000}) {
            std::vector<int> values;
            for (int i = 0; i < size; ++i) {
                values.push_back(static_cast<int>(random() % static_cast<unsigned>(spread)));
            }
            RefPtr<ArrayList> list = ListOf(values);
            // Records the box addresses, because equal values alone would not show that a box was
            // lost or stored twice.
            std::vector<Object*> before(list->get_Count());
            for (int i = 0; i < list->get_Count(); ++i) {
                before[static_cast<size_t>(i)] = list->get_Item(i);
            }
            list->Sort(order);
            std::sort(values.begin(), values.end());
            EXPECT_EQ(Values(list), values) << size << " items";
            std::vector<Object*> after(before.size());
            for (int i = 0; i < list->get_Count(); ++i) {
                after[static_cast<size_t>(i)] = list->get_Item(i);
            }
            // Both address lists are put in the same order, so the comparison asks only whether
            // they hold the same boxes.
            std::sort(before.begin(), before.end());
            std::sort(after.begin(), after.end());
            EXPECT_EQ(before, after) << "the same objects, reordered";
        }
    }
    EXPECT_GE(order->lowestUseCount, 2) << "the sort holds its comparer";
    EXPECT_EQ(order->get_UseCount(), 1);
}

TEST_F(EngineArrayListTest, SortOfAlreadyOrderedInputStaysFast) {
    RefPtr<ByValue> order = new ByValue();
    std::vector<int> values;
    for (int i = 0; i < 4096; ++i) {
        values.push_back(i);
    }
    for (bool reversed : {false, true}) {
        RefPtr<ArrayList> list = ListOf(values);
        if (reversed) {
            list->Reverse();
        }
        order->calls = 0;
        list->Sort(order);
        EXPECT_EQ(Values(list), values);
        // 4096 * 24 is 98,304 calls, twice 4096 * log2(4096) = 49,152. A quadratic sort would need
        // about 8.4 million.
        EXPECT_LT(order->calls, 4096 * 24) << "the middle pivot avoids the quadratic case";
    }
}

// Selection moves the first of equal largest items to the end; partitioning starts from the
// middle item. Ties therefore land in a fixed, documented order.
TEST_F(EngineArrayListTest, SortPlacesTiesInTheClassicOrder) {
    RefPtr<ByValue> tens = new ByValue(10);
    // The keys are 1, 1, 0, 1. 11 is the first largest and swaps with 13, giving 13, 12, 5, 11;
    // then 13 swaps with 5, giving 5, 12, 13, 11. 12 is already in place.
    RefPtr<ArrayList> few = ListOf({11, 12, 5, 13});
    few->Sort(tens);
    EXPECT_EQ(Values(few), (std::vector<int>{5, 12, 13, 11}));

    // Nine items are one too many for selection alone, so partitioning starts around the middle
    // item, 25. The seven items with key 1 end up before it and 31 after it.
    RefPtr<ArrayList> many = ListOf({31, 12, 13, 14, 25, 16, 17, 18, 19});
    many->Sort(tens);
    EXPECT_EQ(Values(many), (std::vector<int>{12, 13, 14, 19, 16, 17, 18, 25, 31}));
}

TEST_F(EngineArrayListTest, RangedSortTouchesOnlyItsRange) {
    RefPtr<ByValue> order = new ByValue();
    RefPtr<ArrayList> list = ListOf({9, 8, 7, 6, 5, 4});
    // Start 1 and count 4 cover 8, 7, 6, 5; the 9 and the 4 outside stay put.
    list->Sort(1, 4, order);
    EXPECT_EQ(Values(list), (std::vector<int>{9, 5, 6, 7, 8, 4}));
    // 3 + 4 reaches past the six items, so the whole call is refused rather than cut short. A
    // negative start and a null comparer likewise leave the list alone.
    list->Sort(3, 4, order);
    list->Sort(-1, 2, order);
    list->Sort(nullptr);
    EXPECT_EQ(Values(list), (std::vector<int>{9, 5, 6, 7, 8, 4})) << "bad ranges do nothing";
}

}  // namespace
