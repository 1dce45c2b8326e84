// The table of error codes: categories (the high 16 bits of a code number) and their codes
// (category << 16 | index), each with its declared argument types. ErrorTable::Build fills it
// at engine start from ErrorCodeTable.h; ErrorCategory::ReleaseAll empties it at the end.
#pragma once

#include <cstdint>

#include "schemaengine/runtime/Object.h"

class ArrayList;
class ErrorCode;
class String;

// Declared argument types; they decide how an argument object becomes text.
inline constexpr const char kErrorParamString[] = "String";
inline constexpr const char kErrorParamUInt32[] = "UInt32";
inline constexpr const char kErrorParamNode[] = "Node";
inline constexpr const char kErrorParamNodeClass[] = "NodeClass";
inline constexpr const char kErrorParamNodeProperty[] = "NodeProperty";

class ErrorCategory : public Object {
    ENGINE_OBJECT(ErrorCategory)

public:
    ErrorCategory(const char* name, uint32_t number);

    // A new category appended to the process-wide list (made on first use). Null when
    // memory runs out.
    static ErrorCategory* Register(const char* name, uint32_t number);
    static void Add(ErrorCategory* category);
    // Linear search in registration order; the first match, not counted.
    static bool Exists(uint32_t number) noexcept;
    static ErrorCategory* Find(uint32_t number) noexcept;
    static ErrorCategory* FindByName(const String* name) noexcept;
    // Releases the list and every category and code in it.
    static void ReleaseAll() noexcept;

    // A new code appended to this category; up to three declared type names. Null when
    // memory runs out.
    ErrorCode* CreateCode(const char* name, uint32_t number, const char* type0 = nullptr,
                          const char* type1 = nullptr, const char* type2 = nullptr);
    void AddCode(ErrorCode* code);
    // This category's code, not counted; null when none.
    ErrorCode* FindCode(uint32_t number) const noexcept;
    ErrorCode* FindCodeByName(const String* name) const noexcept;

    const String* get_Name() const noexcept { return m_name; }
    uint32_t get_Number() const noexcept { return m_number; }
    int get_CodeCount() const noexcept;
    ErrorCode* GetCode(int index) const noexcept;

protected:
    ~ErrorCategory() override;

private:
    RefPtr<String> m_name;
    uint32_t m_number;
    RefPtr<ArrayList> m_codes;
};

class ErrorCode : public Object {
    ENGINE_OBJECT(ErrorCode)

public:
    ErrorCode(const char* name, uint32_t number, ErrorCategory* category);

    const String* get_Name() const noexcept { return m_name; }
    uint32_t get_Number() const noexcept { return m_number; }
    ErrorCategory* get_Category() const noexcept { return m_category; }
    // "Error." followed by the code name: the key of the code's message template.
    RefPtr<String> GetResourceKey() const;
    int get_ParameterCount() const noexcept;
    // The declared type name; null outside the parameters.
    const String* GetParameterType(int index) const noexcept;

protected:
    ~ErrorCode() override;

private:
    friend class ErrorCategory;

    RefPtr<String> m_name;
    uint32_t m_number;
    ErrorCategory* m_category;  // not counted: the category owns its codes
    RefPtr<ArrayList> m_parameterTypes;
};

class ErrorTable {
public:
    // Registers the categories and creates their codes, then gives Error::NoMessage the code
    // Ignore. False when memory ran out (the table is then incomplete).
    static bool Build();
};
