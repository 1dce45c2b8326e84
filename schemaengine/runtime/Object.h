// The object model of the schema engine: reference-counted objects with registered types.
//
// Counting rules:
//  - a new object starts at count 0; every holder (RefPtr, container) adds one;
//  - the release that brings the count to 0 destroys the object at once;
//  - an operation that returns an object returns a RefPtr that already holds the caller's
//    count; arguments are plain pointers, and a callee that keeps one takes its own count;
//  - a constructor never counts its own object.
//
// Engine objects live on the heap (`new`, which yields null when memory runs out). An object
// outside the heap must bear a fixed count marker so that counting never destroys it: a
// process-wide object is an Immortal<T> (StaticObjectMarker), an object in automatic storage is
// a Local<T> (StackObjectMarker). Engine classes keep their destructor protected, so a plain
// stack object does not compile.
//
// Every engine class starts its body with ENGINE_OBJECT(Class): it binds the class to its
// registered type record (TypeId::Class), supplies GetType, the checked cast and the allocator
// that takes instances from the type's pool or from Mem_Alloc and keeps the per-type live count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "schemaengine/runtime/Type.h"

class Object;
class String;
template <class T>
class RefPtr;
template <class T>
class Immortal;

// Count markers of objects that counting must never destroy.
inline constexpr int32_t StackObjectMarker = 0x24000000;
inline constexpr int32_t StaticObjectMarker = static_cast<int32_t>(0x84000000u);

// Checked cast by the registered type tree: `p` when its type is T's record or registers T as
// a (transitive) base, else null. Null stays null.
template <class T, class U>
T* ObjectCast(U* p) noexcept;

#define ENGINE_OBJECT_AS(Class, Id)                                                   \
public:                                                                               \
    static Type& StaticType() noexcept { return TypeOf(TypeId::Id); }                 \
    const Type& GetType() const noexcept override { return StaticType(); }            \
    static Class* Cast(Object* object) noexcept { return ObjectCast<Class>(object); } \
    static void* operator new(std::size_t size) noexcept {                            \
        return StaticType().AllocInstance(size, sizeof(Class));                       \
    }                                                                                 \
    static void operator delete(void* memory, std::size_t size) noexcept {            \
        StaticType().FreeInstance(memory, size, sizeof(Class));                       \
    }                                                                                 \
                                                                                      \
private:

#define ENGINE_OBJECT(Class) ENGINE_OBJECT_AS(Class, Class)

class Object {
public:
    constexpr Object() noexcept : m_useCount(0) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    static Type& StaticType() noexcept { return TypeOf(TypeId::Object); }
    static Object* Cast(Object* object) noexcept { return object; }

    virtual const Type& GetType() const noexcept;
    virtual bool IsValueType() const noexcept { return false; }
    // Identity by default.
    virtual bool Equals(const Object* other) const noexcept;
    // The object's address folded to 32 bits by default.
    virtual int32_t GetHashCode() const noexcept;
    // String::Empty by default.
    virtual RefPtr<String> ToString() const;

    // Both non-null: a.Equals(b); otherwise true only when both are null.
    static bool Equals(const Object* a, const Object* b) noexcept;
    // A copy of the registered full name of the object's type.
    RefPtr<String> GetTypeName() const;

    void AddRef() const noexcept { ++m_useCount; }
    void Release() const noexcept {
        if (--m_useCount == 0) {
            delete this;
        }
    }
    int32_t get_UseCount() const noexcept { return m_useCount; }

    static void* operator new(std::size_t size) noexcept {
        return StaticType().AllocInstance(size, sizeof(Object));
    }
    static void operator delete(void* memory, std::size_t size) noexcept {
        StaticType().FreeInstance(memory, size, sizeof(Object));
    }

protected:
    virtual ~Object() = default;
    void SetCountMarker(int32_t marker) noexcept { m_useCount = marker; }

private:
    template <class>
    friend class Immortal;

    mutable int32_t m_useCount;
};

// Base of every engine interface. A reference of interface type counts the complete object
// that implements it, reached through Self(). Interfaces are never deleted through.
class Interface {
public:
    virtual Object* Self() noexcept = 0;
    // The interface's own registered record.
    virtual const Type& GetInterfaceType() const noexcept = 0;

protected:
    constexpr Interface() noexcept = default;
    ~Interface() = default;
};

// Opens the body of an engine interface bound to TypeId::Id.
#define ENGINE_INTERFACE_AS(Class, Id)                                                \
public:                                                                               \
    static Type& StaticType() noexcept { return TypeOf(TypeId::Id); }                 \
    const Type& GetInterfaceType() const noexcept override { return StaticType(); }   \
    static Class* Cast(Object* object) noexcept { return ObjectCast<Class>(object); } \
                                                                                      \
private:

#define ENGINE_INTERFACE(Class) ENGINE_INTERFACE_AS(Class, Class)

// In a class that implements interfaces: the complete object behind every interface part.
#define ENGINE_IMPLEMENTS_INTERFACES                  \
public:                                               \
    Object* Self() noexcept override { return this; } \
                                                      \
private:

namespace engine_detail {

template <class T>
Object* CountedObject(T* p) noexcept {
    using Plain = std::remove_const_t<T>;
    if constexpr (std::is_base_of_v<Object, Plain>) {
        return const_cast<Plain*>(p);
    } else {
        static_assert(std::is_base_of_v<Interface, Plain>, "not an engine object or interface");
        return const_cast<Plain*>(p)->Self();
    }
}

}  // namespace engine_detail

// Holds one count of the designated complete object (or none when null).
template <class T>
class RefPtr {
public:
    constexpr RefPtr() noexcept = default;
    constexpr RefPtr(std::nullptr_t) noexcept {}
    RefPtr(T* p) noexcept : m_p(p) { Hold(p); }
    RefPtr(const RefPtr& other) noexcept : m_p(other.m_p) { Hold(m_p); }
    RefPtr(RefPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    RefPtr(const RefPtr<U>& other) noexcept : m_p(other.Get()) {
        Hold(m_p);
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    RefPtr(RefPtr<U>&& other) noexcept : m_p(other.Detach()) {}
    ~RefPtr() { Drop(m_p); }

    // The new object is counted before the old one is released, so assigning the object a
    // holder already holds keeps it alive.
    RefPtr& operator=(T* p) noexcept {
        Hold(p);
        T* old = m_p;
        m_p = p;
        Drop(old);
        return *this;
    }
    RefPtr& operator=(const RefPtr& other) noexcept { return *this = other.m_p; }
    RefPtr& operator=(RefPtr&& other) noexcept {
        if (this != &other) {
            T* old = m_p;
            m_p = std::exchange(other.m_p, nullptr);
            Drop(old);
        }
        return *this;
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    RefPtr& operator=(const RefPtr<U>& other) noexcept {
        return *this = static_cast<T*>(other.Get());
    }
    RefPtr& operator=(std::nullptr_t) noexcept {
        Reset();
        return *this;
    }

    void Reset() noexcept {
        T* old = m_p;
        m_p = nullptr;
        Drop(old);
    }
    // Hands the held count to the caller without releasing it.
    [[nodiscard]] T* Detach() noexcept { return std::exchange(m_p, nullptr); }

    T* Get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    operator T*() const noexcept { return m_p; }

private:
    static void Hold(T* p) noexcept {
        if (p != nullptr) {
            engine_detail::CountedObject(p)->AddRef();
        }
    }
    static void Drop(T* p) noexcept {
        if (p != nullptr) {
            engine_detail::CountedObject(p)->Release();
        }
    }

    T* m_p = nullptr;
};

template <class T, class U>
T* ObjectCast(U* p) noexcept {
    if (p == nullptr) {
        return nullptr;
    }
    Object* object = engine_detail::CountedObject(p);
    if constexpr (std::is_same_v<T, Object>) {
        return object;
    } else {
        const Type& actual = object->GetType();
        const Type& wanted = T::StaticType();
        if (&actual == &wanted || actual.IsSubclassOf(wanted)) {
            // The C++ tree is checked as well, so a registration the class does not follow
            // yields null instead of a bad pointer; an object of exactly the class needs no
            // search of it.
            if constexpr (std::is_base_of_v<Object, std::remove_const_t<T>>) {
                if (typeid(*object) == typeid(T)) {
                    return static_cast<T*>(object);
                }
            }
            return dynamic_cast<T*>(object);
        }
        return nullptr;
    }
}

template <class T, class U>
T* ObjectCast(const RefPtr<U>& p) noexcept {
    return ObjectCast<T>(p.Get());
}

// A process-wide engine object: bears StaticObjectMarker, so no release destroys it, and it is
// never destroyed at exit either. It must not own engine memory, which goes away at engine exit
// while the object stays. With a constexpr constructor it is built before any dynamic
// initialisation (declare it constinit).
template <class T>
class Immortal {
public:
    template <class... Args>
    constexpr explicit Immortal(Args&&... args) : m_object(std::forward<Args>(args)...) {
        static_cast<Object&>(m_object).m_useCount = StaticObjectMarker;
    }
    ~Immortal() {}
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    constexpr T* Get() noexcept { return &m_object; }
    constexpr T* operator->() noexcept { return &m_object; }

private:
    struct Holder final : T {
        template <class... Args>
        constexpr explicit Holder(Args&&... args) : T(std::forward<Args>(args)...) {}
        ~Holder() override {}
    };
    union {
        Holder m_object;
    };
};

// An engine object in automatic storage: bears StackObjectMarker, so holders may count it
// without ever destroying it; it dies with its scope (holders must be gone by then).
template <class T>
class Local final : public T {
public:
    template <class... Args>
    explicit Local(Args&&... args) : T(std::forward<Args>(args)...) {
        this->SetCountMarker(StackObjectMarker);
    }
    ~Local() override = default;

    static void* operator new(std::size_t) = delete;
};
