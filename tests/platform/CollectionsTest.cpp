/*
 * Drives the platform array and map classes through chains of edits and checks sizes, stored
 * values and return values after them. Each test builds its own containers, so the tests don't
 * depend on one another. Inside a test, though, every expected index and count follows from the
 * edits above it, and inserting or moving a step shifts the numbers further down. The later array
 * and map tests also cover the awkward cases: a container used as its own argument, and an entry
 * removed in the middle of a walk.
 */
#include "platform/CArray.h"
#include "platform/CMap.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(CPtrArray, AddInsertRemoveKeepIndexes) {
    int x[5];
    CPtrArray a;
    EXPECT_EQ(a.GetUpperBound(), -1);
    EXPECT_EQ(a.Add(&x[0]), 0);
    EXPECT_EQ(a.Add(&x[2]), 1);
    a.InsertAt(1, &x[1]);
    ASSERT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a[0], &x[0]);
    EXPECT_EQ(a[1], &x[1]);
    EXPECT_EQ(a[2], &x[2]);
    a.RemoveAt(0);
    EXPECT_EQ(a.GetAt(0), &x[1]);
    a.RemoveAt(1, 99);   // the part past the end is ignored
    EXPECT_EQ(a.GetSize(), 1);
    a.RemoveAt(5);
    EXPECT_EQ(a.GetSize(), 1);
}

TEST(CPtrArray, GrowingPastTheEndFillsWithNull) {
    int v;
    CPtrArray a;
    a.SetAtGrow(3, &v);
    ASSERT_EQ(a.GetSize(), 4);
    EXPECT_EQ(a[0], nullptr);
    EXPECT_EQ(a[3], &v);
    // The size is 4 here, so indexes 4 and 5 are filled with null and the two copies land at 6 and
    // 7, giving 8.
    a.InsertAt(6, &v, 2);   // grows to index 6, then inserts two
    ASSERT_EQ(a.GetSize(), 8);
    EXPECT_EQ(a[5], nullptr);
    EXPECT_EQ(a[6], &v);
    EXPECT_EQ(a[7], &v);
    a.SetSize(2);
    EXPECT_EQ(a.GetSize(), 2);
    // Index 3 held &v before the cut to two elements. Growing again must show null there, not the
    // old pointer.
    a.SetSize(4, 16);
    EXPECT_EQ(a[3], nullptr);
    a.SetAtGrow(-1, &v);
    EXPECT_EQ(a.GetSize(), 4);
}

TEST(CPtrArray, OutOfRangeIsNeverAStrayAccess) {
    CPtrArray a;
    a.Add(nullptr);
    EXPECT_EQ(a.GetAt(-1), nullptr);
    EXPECT_EQ(a.GetAt(1), nullptr);
    a.SetAt(7, &a);   // ignored
    EXPECT_EQ(a.GetSize(), 1);
    EXPECT_THROW(a[1], std::out_of_range);
    EXPECT_THROW(a.ElementAt(-1), std::out_of_range);
}

struct Node {
    int n;
};

TEST(CTypedPtrArray, HandsOutTheElementType) {
    Node n1{1}, n2{2};
    CTypedPtrArray<CPtrArray, Node*> a;
    a.Add(&n1);
    a.InsertAt(0, &n2);
    EXPECT_EQ(a.GetAt(0)->n, 2);
    EXPECT_EQ(a[1]->n, 1);
    a[1] = &n2;
    EXPECT_EQ(a.GetAt(1), &n2);
}

TEST(CStringArray, CopiesAppendsAndInsertsArrays) {
    CStringArray a;
    a.Add("one");
    a.Add(CString("two"));
    a.SetAtGrow(3, "four");
    EXPECT_EQ(a[2], "");
    CStringArray b;
    b.Copy(a);
    b[0] = "uno";
    EXPECT_EQ(a[0], "one");
    // Append returns the index of the first element it added, which is the old size, 4.
    EXPECT_EQ(b.Append(a), 4);
    EXPECT_EQ(b.GetSize(), 8);
    b.Append(b);   // appending itself doubles it
    EXPECT_EQ(b.GetSize(), 16);
    // The source is the array being changed, so its four strings must be taken as they were before
    // the insertion: "one", then all four, then the remaining three.
    a.InsertAt(1, &a);
    std::vector<std::string> got;
    for (const CString& s : a) got.push_back(s.Str());
    EXPECT_EQ(got, (std::vector<std::string>{"one", "one", "two", "", "four", "two", "", "four"}));
    a.Add(a[0]);   // an element of the array itself survives the growth
    EXPECT_EQ(a[8], "one");
    // The argument refers to an element inside the storage that has to grow from 9 to 21 elements,
    // so its text must outlive the move.
    a.SetAtGrow(20, a[1]);
    EXPECT_EQ(a[20], "one");
}

TEST(CMapStringToPtr, LookupSetRemoveAreCaseSensitive) {
    int a, b;
    CMapStringToPtr m;
    m.SetAt("Key", &a);
    m["key"] = &b;
    void* v = nullptr;
    ASSERT_TRUE(m.Lookup("Key", v));
    EXPECT_EQ(v, &a);
    ASSERT_TRUE(m.Lookup(CString("key"), v));
    EXPECT_EQ(v, &b);
    EXPECT_FALSE(m.Lookup("KEY", v));
    // Setting a key that is present replaces its value, so the count stays at 2.
    m.SetAt("Key", &b);
    EXPECT_EQ(m.GetCount(), 2);
    EXPECT_TRUE(m.RemoveKey("Key"));
    EXPECT_FALSE(m.RemoveKey("Key"));
    EXPECT_FALSE(m.Lookup("Key", v));
    EXPECT_EQ(m.GetCount(), 1);
    m.RemoveAll();
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(m.GetStartPosition(), nullptr);
}

TEST(CMapStringToString, WalksInInsertionOrderAndAllowsRemovingTheCurrentEntry) {
    CMapStringToString m;
    for (const char* k : {"delta", "alpha", "charlie", "bravo"}) m.SetAt(k, CString(k).Left(1));
    m.RemoveKey("alpha");
    m.SetAt("alpha", "A");   // re-added: now last
    std::vector<std::string> keys;
    POSITION pos = m.GetStartPosition();
    while (pos) {
        CString k, v;
        // This must move pos past the returned pair before the removal below, or the walk would go
        // on from an entry that is gone.
        m.GetNextAssoc(pos, k, v);
        keys.push_back(k.Str() + "=" + v.Str());
        if (k == "charlie") m.RemoveKey(k);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"delta=d", "charlie=c", "bravo=b", "alpha=A"}));
    EXPECT_EQ(m.GetCount(), 3);
    CString v;
    EXPECT_FALSE(m.Lookup("charlie", v));
    EXPECT_TRUE(m.Lookup("alpha", v));
    EXPECT_EQ(v, "A");
    ASSERT_NE(m.PLookup("delta"), nullptr);
    EXPECT_EQ(*m.PLookup("delta"), "d");
}

TEST(CMapPtrToPtr, KeysArePointers) {
    int a, b;
    CMapPtrToPtr m;
    m.SetAt(&a, &b);
    void* v = nullptr;
    EXPECT_TRUE(m.Lookup(&a, v));
    EXPECT_EQ(v, &b);
    EXPECT_FALSE(m.Lookup(&b, v));
    EXPECT_TRUE(m.RemoveKey(&a));
    EXPECT_TRUE(m.IsEmpty());
}

}  // namespace
