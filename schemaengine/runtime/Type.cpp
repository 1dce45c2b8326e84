/*
 * Answers questions about the registered type records and hands out the memory of engine objects.
 * A record takes an object's memory from its own pool or from the general allocator and counts it
 * in m_live; the release makes the same choice again from the sizes it is given, so both calls
 * need equal sizes. The table functions walk the global record array to find, count, trim or
 * release. Runtime::ReleaseMemory ends the life of that memory and reports how many objects were
 * still counted.
 */
#include "schemaengine/runtime/Type.h"

#include <cstring>

#include "schemaengine/runtime/EngineMessages.h"

const char* Type::get_Name() const noexcept {
    const char* name = m_fullName;
    for (const char* p = m_fullName; *p != '\0'; ++p) {
        // A dot at the very end starts no new name: "a.b." gives "b.", not an empty text.
        if (*p == '.' && p[1] != '\0') {
            name = p + 1;
        }
    }
    return name;
}

const Type* Type::GetBase(int index) const noexcept {
    return index >= 0 && index < 4 ? m_bases[index] : nullptr;
}

int Type::get_BaseCount() const noexcept {
    int count = 0;
    // Bases fill the array from the front, so the first null ends the count.
    while (count < 4 && m_bases[count] != nullptr) {
        ++count;
    }
    return count;
}

bool Type::IsSubclassOf(const Type& other) const noexcept {
    for (const Type* base : m_bases) {
        if (base == nullptr) {
            break;
        }
        // Records are compared by address. The bases must form no cycle, or the search for an
        // absent type would not end.
        if (base == &other || base->IsSubclassOf(other)) {
            return true;
        }
    }
    return false;
}

// Only objects of exactly the registered class come from the pool; a subclass without an
// allocator of its own asks for more and takes general memory. The pool's size never changes
// while instances live, so allocation and release always agree.
bool Type::UsesPool(size_t size, size_t classSize) const noexcept {
    return IsPooled() && size == classSize &&
           (m_pool.requestedSize == 0 || size <= m_pool.requestedSize);
}

void* Type::AllocInstance(size_t size, size_t classSize) noexcept {
    void* memory = UsesPool(size, classSize) ? Pool_Alloc(&m_pool, static_cast<uint32_t>(classSize))
                                             : Mem_Alloc(size);
    if (memory != nullptr) {
        // Takes classSize, not size, so a larger subclass coming first does not distort the
        // figure.
        if (m_instanceSize == 0) {
            m_instanceSize = static_cast<uint32_t>(classSize);
        }
        ++m_live;
    }
    return memory;
}

void Type::FreeInstance(void* memory, size_t size, size_t classSize) noexcept {
    if (memory == nullptr) {
        return;
    }
    // UsesPool also agrees while requestedSize is 0; memory released in that state goes to
    // Mem_Free instead.
    if (UsesPool(size, classSize) && m_pool.requestedSize != 0) {
        Pool_Free(&m_pool, memory);
    } else {
        Mem_Free(memory);
    }
    --m_live;
}

void Type::TrimPool() noexcept {
    if (!IsPooled() || m_pool.liveItems != 0) {
        return;
    }
    // Read before the release, so the pool can be set up again for the same item size.
    uint32_t size = m_pool.requestedSize;
    Pool_Release(&m_pool);
    if (size != 0) {
        Pool_Init(&m_pool, size);
    }
}

Type* Type::FindByName(const char* fullName) noexcept {
    if (fullName == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < TypeTable::get_Count(); ++i) {
        Type* type = TypeTable::GetAt(i);
        if (strcmp(type->m_fullName, fullName) == 0) {
            return type;
        }
    }
    return nullptr;
}

int Type::PrintMemoryUse() {
    Engine_Printf("%40s %-7s %-4s %-7s\r\n", "Type", "sizeof", "nr", "memuse (incl dbg)");
    Engine_Printf("%40s %-7s %-4s %-7s\r\n", "----", "------", "--", "-----------------");
    unsigned long total = 0;
    for (int i = 0; i < TypeTable::get_Count(); ++i) {
        const Type* type = TypeTable::GetAt(i);
        unsigned long use = Pool_MemoryUse(&type->m_pool);
        // A type without pool memory gets no row, even if its objects live in general memory.
        if (use == 0) {
            continue;
        }
        Engine_Printf("%40s %-7lu %-4lu %-7lu\r\n", type->get_Name(),
                      static_cast<unsigned long>(type->get_InstanceSize()),
                      static_cast<unsigned long>(type->m_live), use);
        total += use;
    }
    Engine_Printf("%40s %-7s %-7s\r\n", "", "", "------");
    return Engine_Printf("%40s %-7s %-7lu\r\n", "Total", "", total);
}

Type* TypeTable::GetAt(int index) noexcept {
    if (index < 0 || index >= get_Count()) {
        return nullptr;
    }
    return &TypeRegistry::g_records[index];
}

uint32_t TypeTable::get_LiveInstances() noexcept {
    uint32_t live = 0;
    for (const Type& type : TypeRegistry::g_records) {
        live += type.m_live;
    }
    return live;
}

uint32_t TypeTable::ReleasePools() noexcept {
    uint32_t live = 0;
    for (Type& type : TypeRegistry::g_records) {
        live += type.m_live;
        // Cleared once counted, so a second call does not report the same objects again.
        type.m_live = 0;
        Pool_Release(&type.m_pool);
    }
    return live;
}

void TypeTable::TrimPools() noexcept {
    for (Type& type : TypeRegistry::g_records) {
        type.TrimPool();
    }
}

void Runtime::Initialize() { Mem_InitSizeClasses(); }

uint32_t Runtime::ReleaseMemory() {
    Mem_ReleaseAll();
    return TypeTable::ReleasePools();
}
