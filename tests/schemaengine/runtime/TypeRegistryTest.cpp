/*
 * Checks the engine's type registry against a hand-kept table, so a changed, dropped or reordered
 * registration shows up as a failing row. The first tests compare names, flags, bases and lookups.
 * The middle part takes a list of C++ classes and verifies at compile time and at run time that
 * their inheritance covers what the registry claims. The last tests create and release real
 * objects and read the live counts, pool chunks and memory report kept per type. Those counts are
 * global state, so each pool test needs to start with no engine objects alive.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/DateTime.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/HashTable.h"
#include "schemaengine/runtime/IComparer.h"
#include "schemaengine/runtime/IEnumerable.h"
#include "schemaengine/runtime/IEqualityComparer.h"
#include "schemaengine/runtime/NoCase.h"
#include "schemaengine/runtime/NodeParser.h"
#include "schemaengine/runtime/Object.h"
#include "schemaengine/runtime/ResParser.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/StringBuilder.h"
#include "schemaengine/runtime/Type.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "tests/schemaengine/runtime/RuntimeFixture.h"

namespace {

// One expected row of the registry. The position of a row in the table below matters as much as
// its content, because the test uses the row's index as the index into TypeTable.
struct Registration {
    // The id must lead to the same Type object that stands at this row's index, so the enum and
    // the table order are checked together.
    TypeId id;
    // Full dotted name, matched with case. The short name is not stored in the row because the
    // test derives it from this one.
    const char* fullName;
    // Holds kTypePooled, kTypeInterface or 0 and is compared for equality, so an extra flag on a
    // type fails just as a missing one does.
    uint8_t flags;
    // The bases exactly as registered, in order. This is not always the direct parent alone:
    // NodePropertyValueCollectionExclude lists ArrayList as well as NodePropertyValueCollection,
    // while ConditionParserAssert lists ConditionParser and reaches ConditionFilterBase only
    // through it. A base may also stand further down the table, as SchemaHelper does for SHCommon
    // in the first row.
    std::vector<const char*> bases;
};

// Every registration, in registration order.
const Registration kRegistrations[] = {
    {TypeId::SHCommon, "Norvellen.NodeEngine.SHCommon", 0, {"Norvellen.NodeEngine.SchemaHelper"}},
    {TypeId::SHWardroot, "Norvellen.NodeEngine.SHWardroot", 0, {"Norvellen.NodeEngine.SHCommon"}},
    {TypeId::SHWardhol, "Norvellen.NodeEngine.SHWardhol", 0, {"Norvellen.NodeEngine.SHCommon"}},
    {TypeId::Object, "System.Object", 0, {}},
    {TypeId::String, "System.String", kTypePooled, {}},
    {TypeId::DBNull, "System.DBNull", 0, {}},
    {TypeId::ValueType, "System.ValueType", 0, {}},
    {TypeId::Int32, "System.Int32", kTypePooled, {}},
    {TypeId::UInt32, "System.UInt32", 0, {}},
    {TypeId::Boolean, "System.Boolean", kTypePooled, {}},
    {TypeId::Char, "System.Char", kTypePooled, {}},
    {TypeId::DateTime, "System.DateTime", 0, {}},
    {TypeId::Single, "System.Single", kTypePooled, {}},
    {TypeId::IComparable, "System.Collections.IComparable", kTypeInterface, {}},
    {TypeId::EventArgs, "System.EventArgs", 0, {}},
    {TypeId::UnmanagedEventArgs, "System.UnmanagedEventArgs", 0, {}},
    {TypeId::ICollection, "System.Collections.ICollection", kTypeInterface, {}},
    {TypeId::IEnumerable, "System.Collections.IEnumerable", kTypeInterface, {}},
    {TypeId::IEnumerator, "System.Collections.IEnumerator", kTypeInterface, {}},
    {TypeId::IEqualityComparer, "System.Collections.IEqualityComparer", kTypeInterface, {}},
    {TypeId::IList, "System.Collections.IList", kTypeInterface, {}},
    {TypeId::IComparer, "System.Collections.IComparer", kTypeInterface, {}},
    {TypeId::IDictionaryEnumerator, "System.Collections.IDictionaryEnumerator", kTypeInterface, {}},
    {TypeId::CollectionBase, "System.Collections.CollectionBase", 0, {}},
    {TypeId::HashTable, "System.Collections.HashTable", kTypePooled, {}},
    {TypeId::ArrayList, "System.Collections.ArrayList", kTypePooled, {}},
    {TypeId::StringCollection,
     "System.Collections.Specialized.StringCollection",
     kTypePooled,
     {"System.Collections.ArrayList"}},
    {TypeId::NameValueCollection, "System.Collections.Specialized.NameValueCollection", 0, {}},
    {TypeId::StringBuilder, "System.Text.StringBuilder", 0, {}},
    {TypeId::ErrorCategory, "Norvellen.NodeEngine.ErrorCategory", 0, {}},
    {TypeId::ErrorCode, "Norvellen.NodeEngine.ErrorCode", kTypePooled, {}},
    {TypeId::Error, "Norvellen.NodeEngine.Error", 0, {}},
    {TypeId::ErrorCollection, "Norvellen.NodeEngine.ErrorCollection", 0, {}},
    {TypeId::IErrorFormat, "Norvellen.NodeEngine.IErrorFormat", kTypeInterface, {}},
    {TypeId::NodeBase, "Norvellen.NodeEngine.NodeBase", 0, {}},
    {TypeId::RootNode, "Norvellen.NodeEngine.RootNode", 0, {"Norvellen.NodeEngine.NodeBase"}},
    {TypeId::Node, "Norvellen.NodeEngine.Node", kTypePooled, {"Norvellen.NodeEngine.NodeBase"}},
    {TypeId::NodePropertyValueCollection,
     "Norvellen.NodeEngine.NodePropertyValueCollection",
     kTypePooled,
     {"System.Collections.ArrayList"}},
    {TypeId::NodePropertyValueCollectionExclude,
     "Norvellen.NodeEngine.NodePropertyValueCollectionExclude",
     kTypePooled,
     {"System.Collections.ArrayList", "Norvellen.NodeEngine.NodePropertyValueCollection"}},
    {TypeId::IConditionFilter, "Norvellen.NodeEngine.IConditionFilter", kTypeInterface, {}},
    {TypeId::ConditionFilterBase, "Norvellen.NodeEngine.ConditionFilterBase", 0, {}},
    {TypeId::ConditionParser,
     "Norvellen.NodeEngine.ConditionParser",
     kTypePooled,
     {"Norvellen.NodeEngine.ConditionFilterBase"}},
    {TypeId::ConditionParserAssert,
     "Norvellen.NodeEngine.ConditionParserAssert",
     kTypePooled,
     {"Norvellen.NodeEngine.ConditionParser"}},
    {TypeId::IConditionHelper, "Norvellen.NodeEngine.IConditionHelper", kTypeInterface, {}},
    {TypeId::IStringResourceEnumerator,
     "Norvellen.NodeEngine.IStringResourceEnumerator",
     kTypeInterface,
     {}},
    {TypeId::IStringResourceProvider,
     "Norvellen.NodeEngine.IStringResourceProvider",
     kTypeInterface,
     {}},
    {TypeId::NodeClass, "Norvellen.NodeEngine.NodeClass", kTypePooled, {}},
    {TypeId::NodeClassChild, "Norvellen.NodeEngine.NodeClassChild", kTypePooled, {}},
    {TypeId::NodeClassProperty, "Norvellen.NodeEngine.NodeClassProperty", 0, {}},
    {TypeId::NodeClassPropertyRef,
     "Norvellen.NodeEngine.NodeClassPropertyRef",
     kTypePooled,
     {"Norvellen.NodeEngine.NodeClassProperty"}},
    {TypeId::NodeClassPropertyBase64Binary,
     "Norvellen.NodeEngine.NodeClassPropertyBase64Binary",
     kTypePooled,
     {"Norvellen.NodeEngine.NodeClassProperty"}},
    {TypeId::NodeClassPropertyBoolean,
     "Norvellen.NodeEngine.NodeClassPropertyBoolean",
     kTypePooled,
     {"Norvellen.NodeEngine.NodeClassProperty"}},
    {TypeId::NodeClassPropertyDateTime,
     "Norvellen.NodeEngine.NodeClassPropertyDateTime",
     kTypePooled,
     {"Norvellen.NodeEngine.NodeClassProperty"}},
    {TypeId::NodeClassPropertyEthernet,
     "Norvellen.NodeEngine.NodeClassPropertyEthernet",
     0,
     {"Norvellen.NodeEngine.NodeClassProperty"}},
    {TypeId::NodeClassPropertyFloat,
     "Norvellen.NodeEngine.NodeClassPropertyFloat",
     0,
     {"Norvellen.NodeEngine.NodeClassProperty"}},
    {TypeId::NodeClassPropertyInteger,
     "Norvellen.NodeEngine.NodeClassPropertyInteger",
     kTypePooled,
     {"Norvellen.NodeEngine.NodeClassProperty"}},
    {TypeId::NodeClassPropertyIntegerRange,
     "Norvellen.NodeEngine.NodeClassPropertyIntegerRange",
     kTypePooled,
     {"Norvellen.NodeEngine.NodeClassProperty"}},
    {TypeId::NodeClassPropertyIP4,
     "Norvellen.NodeEngine.NodeClassPropertyIP4",
     kTypePooled,
     {"Norvellen.NodeEngine.NodeClassProperty"}},
    {TypeId::NodeClassPropertyString,
     "Norvellen.NodeEngine.NodeClassPropertyString",
     kTypePooled,
     {"Norvellen.NodeEngine.NodeClassProperty"}},
    {TypeId::NodeClassPropertyEnum, "Norvellen.NodeEngine.NodeClassPropertyEnum", kTypePooled, {}},
    {TypeId::NodeClassPropertyEnumCollection,
     "Norvellen.NodeEngine.NodeClassPropertyEnumCollection",
     kTypePooled,
     {}},
    {TypeId::EthernetAddress, "Norvellen.NodeEngine.EthernetAddress", 0, {}},
    {TypeId::Int32Range, "Norvellen.NodeEngine.Int32Range", kTypePooled, {}},
    {TypeId::IP4Address, "Norvellen.NodeEngine.IP4Address", kTypePooled, {}},
    {TypeId::NodeProperty, "Norvellen.NodeEngine.NodeProperty", kTypePooled, {}},
    {TypeId::NodeScope, "Norvellen.NodeEngine.NodeScope", 0, {}},
    {TypeId::NodeSet, "Norvellen.NodeEngine.NodeSet", 0, {}},
    {TypeId::NodeView, "Norvellen.NodeEngine.NodeView", 0, {}},
    {TypeId::ListView, "Norvellen.NodeEngine.ListView", 0, {}},
    {TypeId::SharedIndexComparer, "Norvellen.NodeEngine.SharedIndexComparer", 0, {}},
    {TypeId::Schema, "Norvellen.NodeEngine.Schema", 0, {}},
    {TypeId::SchemaCollection, "Norvellen.NodeEngine.SchemaCollection", 0, {}},
    {TypeId::ISchemaCache, "Norvellen.NodeEngine.ISchemaCache", kTypeInterface, {}},
    {TypeId::SchemaCache, "Norvellen.NodeEngine.SchemaCache", 0, {}},
    {TypeId::SchemaHelper, "Norvellen.NodeEngine.SchemaHelper", 0, {}},
    {TypeId::NodeClassHelper, "Norvellen.NodeEngine.NodeClassHelper", 0, {}},
    {TypeId::NodeViewChangedEventArgs,
     "Norvellen.NodeEngine.NodeViewChangedEventArgs",
     0,
     {"System.UnmanagedEventArgs"}},
    {TypeId::NodeSetChangedEventArgs,
     "Norvellen.NodeEngine.NodeSetChangedEventArgs",
     0,
     {"System.UnmanagedEventArgs"}},
    {TypeId::DummyNode, "Norvellen.NodeEngine.DummyNode", kTypePooled, {}},
    {TypeId::ConfigConverter, "Norvellen.NodeEngine.ConfigConverter", 0, {}},
    {TypeId::LocalConfigConverter,
     "Norvellen.NodeEngine.LocalConfigConverter",
     0,
     {"Norvellen.NodeEngine.ConfigConverter"}},
    {TypeId::GlobalConfigConverter,
     "Norvellen.NodeEngine.GlobalConfigConverter",
     0,
     {"Norvellen.NodeEngine.ConfigConverter"}},
    {TypeId::NodeWriter, "Norvellen.NodeEngine.NodeWriter", 0, {}},
    {TypeId::XmlNodeWriter, "Norvellen.NodeEngine.XmlNodeWriter", 0, {}},
    {TypeId::NodeParser, "Norvellen.Util.NodeParser", 0, {}},
    {TypeId::VersionNumber, "Norvellen.NodeEngine.VersionNumber", 0, {}},
    {TypeId::IndexItem, "Norvellen.Util.IndexItem", kTypePooled, {}},
    {TypeId::IndexableHashtable, "Norvellen.Util.IndexableHashtable", kTypePooled, {}},
    {TypeId::DefaultComparer,
     "Norvellen.NodeEngine.DefaultComparer",
     0,
     {"System.Collections.IComparer"}},
    {TypeId::ResParserEnumerator,
     "Norvellen.NodeEngine.ResParserEnumerator",
     0,
     {"Norvellen.NodeEngine.IStringResourceEnumerator"}},
    {TypeId::ResParser,
     "Norvellen.NodeEngine.ResParser",
     0,
     {"Norvellen.NodeEngine.IStringResourceProvider"}},
    {TypeId::NPDummy, "Norvellen.Util.NPDummy", 0, {"Norvellen.Util.NodeParser"}},
    {TypeId::NoCase, "Norvellen.Util.NoCase", 0, {"System.Collections.IEqualityComparer"}},
    {TypeId::NodeHashtable, "Norvellen.NodeEngine.NodeHashtable", 0, {}},
    {TypeId::Index, "Norvellen.NodeEngine.Index", kTypePooled, {"System.Collections.ArrayList"}},
    {TypeId::NodeCollection, "Norvellen.NodeEngine.NodeCollection", kTypePooled, {}},
};

// Walks the table and the registry side by side. A type inserted in the middle shifts the index of
// those behind it, so new rows have to go in at the same place as their registration.
TEST(EngineTypeRegistryTest, TableHoldsEveryRegistrationInOrder) {
    // Stops the test at once when the sizes differ, since the rows could then no longer be paired
    // by index and each later row would only add noise.
    ASSERT_EQ(static_cast<size_t>(TypeTable::get_Count()), std::size(kRegistrations));
    for (size_t i = 0; i < std::size(kRegistrations); ++i) {
        const Registration& row = kRegistrations[i];
        SCOPED_TRACE(row.fullName);
        const Type* type = TypeTable::GetAt(static_cast<int>(i));
        ASSERT_NE(type, nullptr);
        // Compares addresses, not contents: there is one Type object per id, and code may
        // therefore compare types by pointer.
        EXPECT_EQ(type, &TypeOf(row.id));
        EXPECT_STREQ(type->get_FullName(), row.fullName);
        EXPECT_EQ(type->get_Flags(), row.flags);
        // The count has to match before the loop, which would otherwise ask for bases that the
        // type does not have or miss surplus ones.
        ASSERT_EQ(static_cast<size_t>(type->get_BaseCount()), row.bases.size());
        for (size_t b = 0; b < row.bases.size(); ++b) {
            // Ends the test on null because the next line calls through the pointer.
            ASSERT_NE(type->GetBase(static_cast<int>(b)), nullptr);
            EXPECT_STREQ(type->GetBase(static_cast<int>(b))->get_FullName(), row.bases[b]);
        }
        // The index just past the last base yields null. For a type without bases this is
        // GetBase(0), so callers can loop until null without asking for the count.
        EXPECT_EQ(type->GetBase(static_cast<int>(row.bases.size())), nullptr);
        // The lookup by name must come back to the very same object. Two types sharing a full name
        // would fail here too, since one name can find only one of them.
        EXPECT_EQ(Type::FindByName(row.fullName), type);
        std::string full = row.fullName;
        // Takes the text behind the last dot: in System.Text.StringBuilder that dot is at index
        // 11, so the short name starts at 12. Without a dot rfind gives npos, and npos + 1 wraps
        // to 0, which keeps the whole name.
        EXPECT_EQ(type->get_Name(), full.substr(full.rfind('.') + 1));
    }
    // The index equal to the count is the first one out of range and yields null, as GetBase does.
    EXPECT_EQ(TypeTable::GetAt(TypeTable::get_Count()), nullptr);
    // A prefix of a registered name, here of System.String, must not match.
    EXPECT_EQ(Type::FindByName("System.Str"), nullptr);
    EXPECT_EQ(Type::FindByName("system.string"), nullptr) << "exact comparison";
}

// Covers names that the registry itself does not contain. A dot at the very end has no text behind
// it and is passed over, so the search goes on to the dot before: Norvellen.Util. gives Util. with
// its dot kept, and Trailing. has no earlier dot and stays whole.
TEST(EngineTypeRegistryTest, ShortNameIsTheTextBehindTheLastDotThatHasOne) {
    const struct {
        const char* fullName;
        const char* shortName;
    } cases[] = {
        {"System.Collections.Specialized.StringCollection", "StringCollection"},
        {"Norvellen.Util.", "Util."},
        {"NoDots", "NoDots"},
        {".Leading", "Leading"},
        {"Trailing.", "Trailing."},
        {"", ""},
    };
    for (const auto& c : cases) {
        // Built directly from a name with no flags, so the rule can be tried on odd names without
        // touching the expected table.
        Type type(c.fullName, 0);
        EXPECT_STREQ(type.get_Name(), c.shortName) << c.fullName;
    }
}

// The relation is strict, one-way and transitive. Node is no subclass of itself, NodeBase is none
// of Node, and siblings such as SHWardhol and SHWardroot are unrelated. ConditionParserAssert
// reaches ConditionFilterBase in two steps, through ConditionParser. Only registered bases count:
// String and Int32 register none, so the answer for Object and ValueType is false although the C++
// classes may well derive from them.
TEST(EngineTypeRegistryTest, IsSubclassOfWalksTheRegisteredBases) {
    const struct {
        TypeId type;
        TypeId base;
        bool expected;
    } cases[] = {
        {TypeId::Node, TypeId::Node, false},
        {TypeId::Node, TypeId::NodeBase, true},
        {TypeId::RootNode, TypeId::NodeBase, true},
        {TypeId::RootNode, TypeId::Node, false},
        {TypeId::NodeBase, TypeId::Node, false},
        {TypeId::ConditionParserAssert, TypeId::ConditionFilterBase, true},
        {TypeId::SHWardhol, TypeId::SchemaHelper, true},
        {TypeId::SHWardhol, TypeId::SHWardroot, false},
        {TypeId::NodePropertyValueCollectionExclude, TypeId::ArrayList, true},
        {TypeId::NodePropertyValueCollectionExclude, TypeId::NodePropertyValueCollection, true},
        {TypeId::NodeClassPropertyEnum, TypeId::NodeClassProperty, false},
        {TypeId::NodeClassPropertyString, TypeId::NodeClassProperty, true},
        {TypeId::StringCollection, TypeId::ArrayList, true},
        {TypeId::Index, TypeId::ArrayList, true},
        {TypeId::NoCase, TypeId::IEqualityComparer, true},
        {TypeId::ResParser, TypeId::IStringResourceProvider, true},
        {TypeId::NodeSetChangedEventArgs, TypeId::UnmanagedEventArgs, true},
        {TypeId::NodeSetChangedEventArgs, TypeId::EventArgs, false},
        {TypeId::NPDummy, TypeId::NodeParser, true},
        {TypeId::String, TypeId::Object, false},
        {TypeId::Int32, TypeId::ValueType, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TypeOf(c.type).IsSubclassOf(TypeOf(c.base)), c.expected)
            << TypeOf(c.type).get_Name() << " / " << TypeOf(c.base).get_Name();
    }
}

// Every engine class bound so far; a checked cast that the registry allows must be one the
// C++ classes allow too. Add each new engine class here.
template <class... Classes>
struct BoundClasses {};
using RuntimeClasses =
    BoundClasses<Object, String, StringBuilder, ArrayList, StringCollection, DBNull, HashTable,
                 HashTableEnumerator, ValueType, Char, Int32, UInt32, Boolean, Single, DateTime, NoCase,
                 ErrorCategory, ErrorCode, Error, ErrorCollection, DefaultErrorFormat, ResParser,
                 ResParserEnumerator, IndexItem, NodeParser, XmlNodeParser>;

// Checks one ordered pair, and in one direction only: what the registry calls a base must be a C++
// base, or a cast approved by the registry would yield a pointer to the wrong class.
// StringCollection registers ArrayList, for example, so it must derive from it. The reverse is
// left open, since C++ bases need not be registered.
template <class A, class B>
void ExpectRegisteredBaseIsCppBase() {
    // False when both classes report the same Type, because a type is no subclass of itself.
    // XmlNodeParser reports the Type of NodeParser, so that pair is not compared here.
    if (A::StaticType().IsSubclassOf(B::StaticType())) {
        // The extra parentheses keep the comma between the template arguments from splitting the
        // expression into two macro arguments.
        EXPECT_TRUE((std::is_base_of_v<B, A>))
            << A::StaticType().get_Name() << " registers " << B::StaticType().get_Name();
    }
}

// Compares A with each class in the list, A itself included. A is given explicitly and the pack is
// deduced from the empty BoundClasses argument, which carries no data and exists only for that
// deduction.
template <class A, class... Classes>
void ExpectRowAgrees(BoundClasses<Classes...>) {
    // Every listed class must be an engine object in C++, even though the registry does not list
    // Object as a base. Object passes its own row because is_base_of holds for a class and itself.
    EXPECT_TRUE((std::is_base_of_v<Object, A>));
    (ExpectRegisteredBaseIsCppBase<A, Classes>(), ...);
}

// Runs one row per listed class, so each ordered pair is visited. A class added to RuntimeClasses
// is therefore checked against all the others, and also against the compile-time rule below, with
// no further change.
template <class... Classes>
void ExpectCppTreeFollowsRegistrations(BoundClasses<Classes...> all) {
    // Counting alone may destroy an engine object: none can be built in automatic storage
    // except through Local<T>.
    static_assert((!std::is_destructible_v<Classes> && ...));
    // The counterpart to the assertion above: the wrapper can be destroyed where the wrapped class
    // cannot, which is what makes a scoped StringBuilder possible.
    static_assert((std::is_destructible_v<Local<StringBuilder>>));
    (ExpectRowAgrees<Classes>(all), ...);
}

// The templates compare classes with each other but would not notice a class tied to the wrong id.
// The address checks close that gap by pairing StaticType with the Type of the expected id,
// including the two classes that report a type other than their own.
TEST(EngineTypeRegistryTest, CppClassesFollowTheirRegisteredBases) {
    ExpectCppTreeFollowsRegistrations(RuntimeClasses{});
    EXPECT_EQ(&String::StaticType(), &TypeOf(TypeId::String));
    EXPECT_EQ(&StringBuilder::StaticType(), &TypeOf(TypeId::StringBuilder));
    EXPECT_EQ(&ArrayList::StaticType(), &TypeOf(TypeId::ArrayList));
    EXPECT_EQ(&StringCollection::StaticType(), &TypeOf(TypeId::StringCollection));
    EXPECT_EQ(&DBNull::StaticType(), &TypeOf(TypeId::DBNull));
    EXPECT_EQ(&HashTable::StaticType(), &TypeOf(TypeId::HashTable));
    EXPECT_EQ(&DateTime::StaticType(), &TypeOf(TypeId::DateTime));
    EXPECT_EQ(&NoCase::StaticType(), &TypeOf(TypeId::NoCase));
    EXPECT_EQ(&IndexItem::StaticType(), &TypeOf(TypeId::IndexItem));
    EXPECT_EQ(&XmlNodeParser::StaticType(), &TypeOf(TypeId::NodeParser)) << "reports its base";
    // Interfaces have a StaticType as well, so they can be asked for by type although they are
    // left out of RuntimeClasses.
    EXPECT_EQ(&IEqualityComparer::StaticType(), &TypeOf(TypeId::IEqualityComparer));
    EXPECT_EQ(&IComparer::StaticType(), &TypeOf(TypeId::IComparer));
    EXPECT_EQ(&IEnumerable::StaticType(), &TypeOf(TypeId::IEnumerable));
    EXPECT_EQ(&IEnumerator::StaticType(), &TypeOf(TypeId::IEnumerator));
    EXPECT_EQ(&IDictionaryEnumerator::StaticType(), &TypeOf(TypeId::IDictionaryEnumerator));
    EXPECT_EQ(&HashTableEnumerator::StaticType(), &TypeOf(TypeId::Object)) << "has no record of its own";
    // Interfaces are no engine objects, so the row check above cannot cover them.
    EXPECT_TRUE((std::is_base_of_v<IEqualityComparer, NoCase>));
    // This link exists in C++ only: the enumerator reports the Type of Object, so the registry
    // knows nothing of it.
    EXPECT_TRUE((std::is_base_of_v<IDictionaryEnumerator, HashTableEnumerator>));
}

// These tests compare absolute counts and pool sizes, so an object left alive by an earlier test
// would make them fail.
class EngineTypePoolTest : public RuntimeTest {};

// An object is counted under its exact type and once in the total: two strings and one list give
// 2, 1 and 3. Registered bases are not counted along, so the StringCollection leaves ArrayList at
// 0.
TEST_F(EngineTypePoolTest, LiveInstancesCountPerType) {
    Type& strings = String::StaticType();
    EXPECT_EQ(strings.get_LiveInstances(), 0u);
    RefPtr<String> a = String::New("a");
    // A string made from a literal is an instance of its own and counts like the one made by New.
    RefPtr<String> b = String::FromLiteral("b");
    RefPtr<StringCollection> list = new StringCollection();
    EXPECT_EQ(strings.get_LiveInstances(), 2u);
    EXPECT_EQ(StringCollection::StaticType().get_LiveInstances(), 1u);
    EXPECT_EQ(ArrayList::StaticType().get_LiveInstances(), 0u) << "counted by its own type";
    EXPECT_EQ(TypeTable::get_LiveInstances(), 3u);
    // Dropping the last reference takes the object off the count at once, without any trimming.
    a.Reset();
    EXPECT_EQ(strings.get_LiveInstances(), 1u);
    b.Reset();
    list.Reset();
    EXPECT_EQ(TypeTable::get_LiveInstances(), 0u);
}

// Trimming is all or nothing per pool: with one live string the call changes nothing, and once the
// pool is empty its chunks go. The pool must stay usable afterwards, which the second string
// proves.
TEST_F(EngineTypePoolTest, TrimPoolFreesTheChunksOfAnEmptyPoolOnly) {
    Type& strings = String::StaticType();
    RefPtr<String> text = String::FromLiteral("x");
    strings.TrimPool();
    EXPECT_EQ(strings.GetPool().chunkCount, 1u) << "a live instance keeps the pool";
    text.Reset();
    strings.TrimPool();
    EXPECT_EQ(strings.GetPool().chunkCount, 0u);
    EXPECT_EQ(Pool_MemoryUse(&strings.GetPool()), 0u);
    // The element size has to survive the trim, since the next allocation from this pool relies on
    // it.
    EXPECT_EQ(strings.GetPool().requestedSize, sizeof(String)) << "set up again for its size";
    // The first allocation after a trim takes a fresh chunk, bringing the count from 0 back to 1.
    text = String::FromLiteral("y");
    EXPECT_EQ(strings.GetPool().chunkCount, 1u);
}

// Leaves two objects alive on purpose, one of a pooled type and one of a type without the pooled
// flag, to show that the result covers both kinds.
TEST_F(EngineTypePoolTest, ReleaseMemoryCountsObjectsLeftAlive) {
    // Detach hands over the reference, so no RefPtr will release this string.
    String* leaked = String::FromLiteral("left").Detach();
    ASSERT_NE(leaked, nullptr);
    new StringBuilder();
    // Unlike TrimPool, this empties the String pool even though an instance is still alive. The
    // pointer above must not be used after this call.
    EXPECT_EQ(Runtime::ReleaseMemory(), 2u);
    EXPECT_EQ(String::StaticType().GetPool().chunkCount, 0u);
    // Sets the runtime up again, so that the end of this test and the tests that follow do not
    // meet a released one.
    Runtime::Initialize();
}

// Only types whose pools hold memory get a line, so a single string gives one row plus the total.
// The comparison is exact and includes padding, trailing blanks and the CR LF line ends.
TEST_F(EngineTypePoolTest, MemoryReportListsTypesWhosePoolsHoldMemory) {
    RefPtr<String> text = String::FromLiteral("x");
    // Drops anything captured earlier, so that Messages holds the report alone.
    ClearMessages();
    Type::PrintMemoryUse();
    // One string of 32 bytes in a pool that took one chunk of 2056 bytes.
    ASSERT_EQ(sizeof(String), 32u);
    ASSERT_EQ(Pool_MemoryUse(&String::StaticType().GetPool()), 2056u);
    const std::string expected =
        "                                    Type sizeof  nr   memuse (incl dbg)\r\n"
        "                                    ---- ------  --   -----------------\r\n"
        "                                  String 32      1    2056   \r\n"
        "                                                 ------ \r\n"
        "                                   Total         2056   \r\n";
    EXPECT_EQ(Messages(), expected);
}

}  // namespace
