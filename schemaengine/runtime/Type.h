// Type records of the schema engine: every engine class has one registered record with its
// dotted full name, its registered bases and its instance pool. Checked casts, messages and the
// memory report go by these records, so the registered tree (not the C++ one) decides what an
// object "is".
#pragma once

#include <cstddef>
#include <cstdint>

#include "schemaengine/runtime/Memory.h"

// Every registered type, in registration order (the order of the type table). The names are
// the records' short names.
enum class TypeId : uint16_t {
    SHCommon,
    SHWardroot,
    SHWardhol,
    Object,
    String,
    DBNull,
    ValueType,
    Int32,
    UInt32,
    Boolean,
    Char,
    DateTime,
    Single,
    IComparable,
    EventArgs,
    UnmanagedEventArgs,
    ICollection,
    IEnumerable,
    IEnumerator,
    IEqualityComparer,
    IList,
    IComparer,
    IDictionaryEnumerator,
    CollectionBase,
    HashTable,
    ArrayList,
    StringCollection,
    NameValueCollection,
    StringBuilder,
    ErrorCategory,
    ErrorCode,
    Error,
    ErrorCollection,
    IErrorFormat,
    NodeBase,
    RootNode,
    Node,
    NodePropertyValueCollection,
    NodePropertyValueCollectionExclude,
    IConditionFilter,
    ConditionFilterBase,
    ConditionParser,
    ConditionParserAssert,
    IConditionHelper,
    IStringResourceEnumerator,
    IStringResourceProvider,
    NodeClass,
    NodeClassChild,
    NodeClassProperty,
    NodeClassPropertyRef,
    NodeClassPropertyBase64Binary,
    NodeClassPropertyBoolean,
    NodeClassPropertyDateTime,
    NodeClassPropertyEthernet,
    NodeClassPropertyFloat,
    NodeClassPropertyInteger,
    NodeClassPropertyIntegerRange,
    NodeClassPropertyIP4,
    NodeClassPropertyString,
    NodeClassPropertyEnum,
    NodeClassPropertyEnumCollection,
    EthernetAddress,
    Int32Range,
    IP4Address,
    NodeProperty,
    NodeScope,
    NodeSet,
    NodeView,
    ListView,
    SharedIndexComparer,
    Schema,
    SchemaCollection,
    ISchemaCache,
    SchemaCache,
    SchemaHelper,
    NodeClassHelper,
    NodeViewChangedEventArgs,
    NodeSetChangedEventArgs,
    DummyNode,
    ConfigConverter,
    LocalConfigConverter,
    GlobalConfigConverter,
    NodeWriter,
    XmlNodeWriter,
    NodeParser,
    VersionNumber,
    IndexItem,
    IndexableHashtable,
    DefaultComparer,
    ResParserEnumerator,
    ResParser,
    NPDummy,
    NoCase,
    NodeHashtable,
    Index,
    NodeCollection,
    Count
};

inline constexpr size_t kTypeCount = static_cast<size_t>(TypeId::Count);
// Room of the type table; the registrations of a build stay within it.
inline constexpr size_t kTypeTableCapacity = 512;
static_assert(kTypeCount <= kTypeTableCapacity);

// Flag bits of a type record.
inline constexpr uint8_t kTypePooled = 0x01;     // instances come from the type's own pool
inline constexpr uint8_t kTypeInterface = 0x02;  // an interface, never instantiated alone

class Type {
public:
    constexpr Type(const char* fullName, uint8_t flags, const Type* base0 = nullptr,
                   const Type* base1 = nullptr) noexcept
        : m_fullName(fullName), m_bases{base0, base1, nullptr, nullptr}, m_flags(flags) {}

    Type(const Type&) = delete;
    Type& operator=(const Type&) = delete;

    // Dotted name, for example "System.String".
    const char* get_FullName() const noexcept { return m_fullName; }
    // The text behind the last '.' that is followed by at least one character, the full name
    // when there is none: "System.Collections.Specialized.StringCollection" gives
    // "StringCollection".
    const char* get_Name() const noexcept;
    uint8_t get_Flags() const noexcept { return m_flags; }
    bool IsPooled() const noexcept { return (m_flags & kTypePooled) != 0; }
    bool IsInterface() const noexcept { return (m_flags & kTypeInterface) != 0; }

    // Registered bases in registration order; null past the last one.
    const Type* GetBase(int index) const noexcept;
    int get_BaseCount() const noexcept;

    // True when `other` is a registered base of this record, directly or through the bases'
    // own bases. A record is not a subclass of itself.
    bool IsSubclassOf(const Type& other) const noexcept;

    // Size of the class's objects, known from the first instance made (0 before).
    int get_InstanceSize() const noexcept { return static_cast<int>(m_instanceSize); }
    // Instances made and not yet destroyed.
    uint32_t get_LiveInstances() const noexcept { return m_live; }
    const Pool& GetPool() const noexcept { return m_pool; }

    // Memory of one instance of a class whose objects are `classSize` bytes; `size` is what the
    // allocation asks for (larger for a subclass that has no allocator of its own). Null when
    // memory runs out.
    void* AllocInstance(size_t size, size_t classSize) noexcept;
    void FreeInstance(void* memory, size_t size, size_t classSize) noexcept;

    // For a pooled type with no live instance: frees the pool's chunks and sets it up again.
    void TrimPool() noexcept;

    // First record with exactly this full name, in registration order; null when none.
    static Type* FindByName(const char* fullName) noexcept;

    // Diagnostic report of the type pools through the message sink; returns the last printed
    // length.
    static int PrintMemoryUse();

private:
    friend class TypeTable;

    bool UsesPool(size_t size, size_t classSize) const noexcept;

    const char* m_fullName;
    const Type* m_bases[4];
    Pool m_pool{};
    uint8_t m_flags;
    uint32_t m_instanceSize = 0;
    uint32_t m_live = 0;
};

// The registered records, in registration order.
class TypeTable {
public:
    static int get_Count() noexcept { return static_cast<int>(kTypeCount); }
    static Type* GetAt(int index) noexcept;
    // Engine objects alive now, summed over every type.
    static uint32_t get_LiveInstances() noexcept;

    // Sums the live instances of every type, then releases every type pool. After this no
    // engine object may be used.
    static uint32_t ReleasePools() noexcept;
    // Gives the chunks of every type pool that has no live instance back to the C heap
    // (Type::TrimPool): after a large document has gone, its nodes' memory serves the rest of
    // the program instead of waiting in the engine's free lists for the next document.
    static void TrimPools() noexcept;
};

namespace TypeRegistry {
extern Type g_records[kTypeCount];
}

inline Type& TypeOf(TypeId id) noexcept { return TypeRegistry::g_records[static_cast<size_t>(id)]; }

class Runtime {
public:
    // Sets up the size classes. Called once by the engine's start, and by tests.
    static void Initialize();
    // Frees the size classes and every type pool; returns the number of engine objects that
    // were still alive (0 after a clean run).
    static uint32_t ReleaseMemory();
};
