/*
 * Checks the counted objects beneath the engine: a new object has count 0, each RefPtr adds one,
 * and the release that brings it back to 0 destroys it. Immortal and stack objects start from
 * marker values instead, which keep counting from destroying them. Probe and ComparerImpl stand in
 * for engine classes and record their destructions in static counters. Further tests cover pools,
 * checked casts and the default operations of Object.
 */
#include <gtest/gtest.h>

#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/Memory.h"
#include "schemaengine/runtime/Object.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/StringBuilder.h"
#include "tests/schemaengine/runtime/RuntimeFixture.h"

namespace {

// Counts its destructions and may hold another object, like every engine class holding its
// parts. Bound to a registered type that has no behaviour of its own.
class Probe : public Object {
    ENGINE_OBJECT_AS(Probe, NodeWriter)

public:
    // Shared by all probes, so the fixture sets it back to 0 before each test.
    static int destroyed;

    Probe() = default;
    explicit Probe(Object* part) : m_part(part) {}

protected:
    // Protected, so a test cannot delete a probe itself; it has to end through Release or through
    // Local.
    ~Probe() override { ++destroyed; }

private:
    // Released after the destructor body has run, so destroying a probe gives back its count on
    // the part.
    RefPtr<Object> m_part;
};

int Probe::destroyed = 0;

class Comparer : public Interface {
    ENGINE_INTERFACE_AS(Comparer, IComparer)

public:
    virtual int Compare(const Object* a, const Object* b) = 0;

protected:
    // Protected, so code that holds just the interface cannot delete through it and has to release
    // the complete object.
    ~Comparer() = default;
};

// The registered DefaultComparer lists IComparer as its base; its interface part sits behind
// the object part, at another address than the complete object.
class ComparerImpl : public Object, public Comparer {
    ENGINE_OBJECT_AS(ComparerImpl, DefaultComparer)
    ENGINE_IMPLEMENTS_INTERFACES

public:
    static int destroyed;
    int Compare(const Object* a, const Object* b) override { return a == b ? 0 : 1; }

protected:
    ~ComparerImpl() override { ++destroyed; }
};

int ComparerImpl::destroyed = 0;

class EngineObjectTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        Probe::destroyed = 0;
        ComparerImpl::destroyed = 0;
    }
};

TEST_F(EngineObjectTest, NewObjectStartsAtZeroAndLastReleaseDestroysIt) {
    // Nobody owns the object yet. The first holder makes the count 1 and the second 2; after the
    // reset, second keeps it alive until the scope ends.
    Probe* probe = new Probe();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->get_UseCount(), 0);
    EXPECT_EQ(Probe::StaticType().get_LiveInstances(), 1u);
    {
        RefPtr<Probe> first = probe;
        RefPtr<Object> second = first;
        EXPECT_EQ(probe->get_UseCount(), 2);
        first.Reset();
        EXPECT_EQ(Probe::destroyed, 0);
    }
    EXPECT_EQ(Probe::destroyed, 1);
    EXPECT_EQ(Probe::StaticType().get_LiveInstances(), 0u);
}

TEST_F(EngineObjectTest, DestructionReleasesWhatTheObjectHolds) {
    // The only count on inner is the one outer holds, so releasing outer destroys both.
    Probe* inner = new Probe();
    RefPtr<Probe> outer = new Probe(inner);
    EXPECT_EQ(inner->get_UseCount(), 1);
    outer.Reset();
    EXPECT_EQ(Probe::destroyed, 2);
}

TEST_F(EngineObjectTest, SelfAssignmentKeepsTheObject) {
    RefPtr<Probe> holder = new Probe();
    Probe* raw = holder;
    // The count is 1 here. Releasing the old object before counting the new one would destroy the
    // very object being assigned.
    holder = raw;
    RefPtr<Probe>& alias = holder;
    holder = alias;
    // Moving a holder onto itself must not empty it, as taking the pointer out of the source would
    // do.
    holder = std::move(alias);
    RefPtr<Object> sameObject = holder;
    sameObject = holder;
    EXPECT_EQ(Probe::destroyed, 0);
    EXPECT_EQ(holder.Get(), raw);
    EXPECT_EQ(raw->get_UseCount(), 2) << "one count per holder";
}

TEST_F(EngineObjectTest, AssignmentReleasesTheOldObjectAfterCountingTheNewOne) {
    RefPtr<Probe> holder = new Probe();
    // The first probe had this holder alone, so it is destroyed during the assignment.
    holder = new Probe();
    EXPECT_EQ(Probe::destroyed, 1);
    holder = nullptr;
    EXPECT_EQ(Probe::destroyed, 2);
}

TEST_F(EngineObjectTest, ImmortalsSurviveAnyNumberOfReleases) {
    EXPECT_EQ(String::Empty->get_UseCount(), StaticObjectMarker);
    // Each round the holder counts up and down again, and the extra Release has no AddRef to match
    // it.
    for (int i = 0; i < 1000; ++i) {
        RefPtr<String> held = String::Empty;
        String::Empty->Release();
    }
    EXPECT_EQ(String::Empty->get_Length(), 0);
    EXPECT_STREQ(String::Empty->get_Text(), "");
    EXPECT_EQ(String::StaticType().get_LiveInstances(), 0u) << "not counted as a pool object";
}

TEST_F(EngineObjectTest, DBNullIsOneImmortalValueDistinctFromNone) {
    DBNull* value = DBNull::Value;
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->get_UseCount(), StaticObjectMarker);
    { RefPtr<Object> held = value; }
    value->Release();
    EXPECT_TRUE(value->Equals(DBNull::Value));
    // DBNull is a value that stands for a missing one, so it equals itself but not a null pointer.
    EXPECT_FALSE(value->Equals(nullptr));
    EXPECT_FALSE(value->Equals(String::Empty));
    EXPECT_FALSE(Object::Equals(value, nullptr));
    EXPECT_EQ(static_cast<uint32_t>(value->GetHashCode()), 0xdeadbeefu);
    EXPECT_EQ(value->ToString().Get(), String::Empty);
    EXPECT_EQ(DBNull::Cast(value), value);
    EXPECT_STREQ(value->GetTypeName()->get_Text(), "System.DBNull");
}

TEST_F(EngineObjectTest, LocalObjectIsNeverDestroyedByCounting) {
    {
        // Local lets a counted class live on the stack. Its memory must not be freed by counting,
        // so neither the holder's release nor the unmatched one below may end it.
        Local<Probe> local;
        EXPECT_EQ(local.get_UseCount(), StackObjectMarker);
        RefPtr<Object> holder = &local;
        holder.Reset();
        local.Release();
        EXPECT_EQ(Probe::destroyed, 0);
    }
    EXPECT_EQ(Probe::destroyed, 1) << "dies with its scope, once";
}

TEST_F(EngineObjectTest, InterfaceHolderCountsTheCompleteObject) {
    ComparerImpl* impl = new ComparerImpl();
    Comparer* part = impl;
    // Without different addresses the test would prove little: a release through the interface
    // must find the object part, not treat its own address as the object.
    ASSERT_NE(static_cast<void*>(part), static_cast<void*>(impl));
    {
        RefPtr<Comparer> viaInterface = part;
        EXPECT_EQ(impl->get_UseCount(), 1);
        RefPtr<Object> viaObject = impl;
        EXPECT_EQ(impl->get_UseCount(), 2);
        EXPECT_EQ(viaInterface->Self(), impl);
        EXPECT_EQ(&viaInterface->GetInterfaceType(), &TypeOf(TypeId::IComparer));
        // Leaves the interface holder as the last one, so the object ends through it when the
        // scope closes.
        viaObject.Reset();
        EXPECT_EQ(ComparerImpl::destroyed, 0);
    }
    EXPECT_EQ(ComparerImpl::destroyed, 1) << "the interface holder's release destroys it";
}

TEST_F(EngineObjectTest, FailedAllocationYieldsNullAndReportsTheShortage) {
    Mem_InjectHeapFailures(1);
    // A shortage makes new answer null, so creators test the pointer instead of catching an
    // exception. No instance is counted.
    Probe* probe = new Probe();
    EXPECT_EQ(probe, nullptr);
    EXPECT_EQ(Messages(), "Could not allocate memory\r\n");
    EXPECT_EQ(Probe::StaticType().get_LiveInstances(), 0u);
}

TEST_F(EngineObjectTest, PooledTypeTakesItsObjectsFromItsOwnPool) {
    RefPtr<String> text = String::FromLiteral("pooled");
    const Pool& pool = String::StaticType().GetPool();
    EXPECT_EQ(pool.liveItems, 1u);
    EXPECT_EQ(String::StaticType().get_InstanceSize(), static_cast<int>(sizeof(String)));
    RefPtr<StringBuilder> builder = new StringBuilder();
    // An unpooled type leaves its pool without chunks, yet its instances are still counted.
    EXPECT_EQ(StringBuilder::StaticType().GetPool().chunkCount, 0u) << "not pooled";
    EXPECT_EQ(StringBuilder::StaticType().get_LiveInstances(), 1u);
    text.Reset();
    EXPECT_EQ(pool.liveItems, 0u);
}

TEST_F(EngineObjectTest, CheckedCastsFollowTheRegisteredTree) {
    RefPtr<StringCollection> strings = new StringCollection();
    RefPtr<ArrayList> list = new ArrayList();
    RefPtr<String> text = String::FromLiteral("x");
    // The cast up to the base succeeds and the cast down from a plain ArrayList gives null; a null
    // pointer also casts to null.
    EXPECT_EQ(ArrayList::Cast(strings), strings.Get());
    EXPECT_EQ(StringCollection::Cast(list), nullptr);
    EXPECT_EQ(String::Cast(list), nullptr);
    EXPECT_EQ(String::Cast(nullptr), nullptr);
    EXPECT_EQ(Object::Cast(text), text.Get());
    EXPECT_EQ(ObjectCast<Object>(list), list.Get());
    static_cast<ArrayList*>(strings.Get())->Add(text);
    // Adding through the ArrayList base takes any object. The type is checked on reading, so the
    // list at index 1 is answered as null.
    static_cast<ArrayList*>(strings.Get())->Add(list);
    EXPECT_EQ(strings->get_Item(0), text.Get());
    EXPECT_EQ(strings->get_Item(1), nullptr) << "a list of Strings answers only Strings";
}

TEST_F(EngineObjectTest, StaticEqualsComparesNullsAndDelegatesOtherwise) {
    RefPtr<String> a = String::New("same");
    RefPtr<String> b = String::New("same");
    RefPtr<String> c = String::New("other");
    // Nulls are settled before any object is asked: two are equal, one is not. Otherwise a and b,
    // two objects with the same text, compare by content.
    EXPECT_TRUE(Object::Equals(nullptr, nullptr));
    EXPECT_FALSE(Object::Equals(nullptr, a));
    EXPECT_FALSE(Object::Equals(a, nullptr));
    EXPECT_TRUE(Object::Equals(a, b));
    EXPECT_FALSE(Object::Equals(a, c));
    RefPtr<Object> plain = new Object();
    RefPtr<Object> another = new Object();
    EXPECT_TRUE(Object::Equals(plain, plain));
    EXPECT_FALSE(Object::Equals(plain, another)) << "identity by default";
}

TEST_F(EngineObjectTest, DefaultOperationsOfObject) {
    RefPtr<Object> plain = new Object();
    // The default hash folds the upper half of the address into the lower: 0x112345678 gives
    // 0x12345678 ^ 1, which is 0x12345679. Widening to 64 bits first keeps the shift by 32 defined
    // where pointers have 32 bits.
    uintptr_t address = reinterpret_cast<uintptr_t>(plain.Get());
    EXPECT_EQ(static_cast<uint32_t>(plain->GetHashCode()),
              static_cast<uint32_t>(address ^ (static_cast<uint64_t>(address) >> 32)));
    EXPECT_FALSE(plain->IsValueType());
    EXPECT_EQ(plain->ToString().Get(), String::Empty);
    EXPECT_STREQ(plain->GetTypeName()->get_Text(), "System.Object");
    RefPtr<StringBuilder> builder = new StringBuilder();
    EXPECT_STREQ(builder->GetTypeName()->get_Text(), "System.Text.StringBuilder");
}

}  // namespace
