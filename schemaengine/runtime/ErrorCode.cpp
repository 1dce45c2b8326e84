/*
 * Builds and searches the process-wide table of error codes. ErrorTable::Build turns two constant
 * row arrays into objects: the categories go into g_categories first, then each code goes to the
 * category found from the high half of its number. Lookups walk these lists linearly and hand out
 * uncounted pointers, which must not be used after ReleaseAll has dropped the list. Nothing here
 * takes a lock, so building and releasing must not overlap with lookups on other threads.
 */
#include "schemaengine/runtime/ErrorCode.h"

#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/String.h"

namespace {

// Plain pointer holding one count: released by ReleaseAll, never by a destructor at exit.
ArrayList* g_categories = nullptr;

struct CategoryRow {
    const char* name;
    uint32_t number;
};

// Needs a row for the category of each code in the table: Build looks it up by number and reports
// an incomplete table when it is missing.
constexpr CategoryRow kCategories[] = {
    {"Common", 0},      {"XmlParsing", 1},   {"SchemaParsing", 2}, {"ConfigParsing", 3},
    {"Node", 4},        {"NodeProperty", 5}, {"NodeChild", 6},     {"ConditionParsing", 7},
};

// `types` is filled from the left and the rest stays null, which is how CreateCode learns how many
// arguments a code declares.
struct CodeRow {
    uint32_t number;
    const char* name;
    const char* types[3];
};

// The macros turn each line of the shared table into one row. kErrorParam##T0 picks the type name,
// so T0 = Node becomes kErrorParamNode; a type word without such a constant does not compile.
constexpr CodeRow kCodes[] = {
#define ERROR_CODE_SILENT(number, Name) {number, #Name, {}},
#define ERROR_CODE0(number, Name) {number, #Name, {}},
#define ERROR_CODE1(number, Name, T0) {number, #Name, {kErrorParam##T0}},
#define ERROR_CODE2(number, Name, T0, T1) {number, #Name, {kErrorParam##T0, kErrorParam##T1}},
#define ERROR_CODE3(number, Name, T0, T1, T2) \
    {number, #Name, {kErrorParam##T0, kErrorParam##T1, kErrorParam##T2}},
#include "schemaengine/runtime/ErrorCodeTable.h"
};

bool EnsureCategoryList() {
    if (g_categories == nullptr) {
        g_categories = new ArrayList(8);
        if (g_categories == nullptr) {
            return false;
        }
        g_categories->AddRef();
    }
    return true;
}

}  // namespace

ErrorCategory::ErrorCategory(const char* name, uint32_t number)
    : m_name(String::New(name)), m_number(number) {}

// Defaulted here because the header only forward-declares String and ArrayList, and releasing the
// RefPtr members needs the full types.
ErrorCategory::~ErrorCategory() = default;

ErrorCategory* ErrorCategory::Register(const char* name, uint32_t number) {
    RefPtr<ErrorCategory> category = new ErrorCategory(name, number);
    if (category.Get() == nullptr) {
        return nullptr;
    }
    Add(category);
    return category.Get();
}

void ErrorCategory::Add(ErrorCategory* category) {
    if (category != nullptr && EnsureCategoryList()) {
        g_categories->Add(category);
    }
}

bool ErrorCategory::Exists(uint32_t number) noexcept { return Find(number) != nullptr; }

ErrorCategory* ErrorCategory::Find(uint32_t number) noexcept {
    int count = g_categories == nullptr ? 0 : g_categories->get_Count();
    for (int i = 0; i < count; ++i) {
        auto* category = static_cast<ErrorCategory*>(g_categories->get_Item(i));
        if (category->m_number == number) {
            return category;
        }
    }
    return nullptr;
}

ErrorCategory* ErrorCategory::FindByName(const String* name) noexcept {
    int count = g_categories == nullptr ? 0 : g_categories->get_Count();
    for (int i = 0; i < count; ++i) {
        auto* category = static_cast<ErrorCategory*>(g_categories->get_Item(i));
        if (name != nullptr && String::Compare(category->m_name, name, true) == 0) {
            return category;
        }
    }
    return nullptr;
}

void ErrorCategory::ReleaseAll() noexcept {
    ArrayList* list = g_categories;
    // Cleared before anything is released, so a lookup made from here on finds no table.
    g_categories = nullptr;
    // The shared marker must not keep pointing into the released table.
    Error::NoMessage->SetCode(0);
    if (list != nullptr) {
        list->Release();
    }
}

// The code is completed before it joins the category, so a failure while its types are built
// leaves the category as it was and the local RefPtr frees the half-made code.
ErrorCode* ErrorCategory::CreateCode(const char* name, uint32_t number, const char* type0,
                                     const char* type1, const char* type2) {
    RefPtr<ErrorCode> code = new ErrorCode(name, number, this);
    if (code.Get() == nullptr) {
        return nullptr;
    }
    const char* types[] = {type0, type1, type2};
    int count = 0;
    // Counting stops at the first null: "Node", "String", null gives 2. A type placed after a null
    // would be ignored.
    while (count < 3 && types[count] != nullptr) {
        ++count;
    }
    if (count > 0) {
        code->m_parameterTypes = new ArrayList(count);
        if (code->m_parameterTypes.Get() == nullptr) {
            return nullptr;
        }
        for (int i = 0; i < count; ++i) {
            RefPtr<String> type = String::New(types[i]);
            int before = code->m_parameterTypes->get_Count();
            // An Add that answers the old count is taken as a failed append.
            if (type.Get() == nullptr || code->m_parameterTypes->Add(type) == before) {
                return nullptr;
            }
        }
    }
    int before = get_CodeCount();
    AddCode(code);
    // AddCode reports nothing, so a higher count is the proof that the code was stored.
    return get_CodeCount() > before ? code.Get() : nullptr;
}

void ErrorCategory::AddCode(ErrorCode* code) {
    if (code == nullptr) {
        return;
    }
    // The list is made with the first code; until then get_CodeCount answers 0 and GetCode null.
    if (m_codes.Get() == nullptr) {
        m_codes = new ArrayList();
        if (m_codes.Get() == nullptr) {
            return;
        }
    }
    m_codes->Add(code);
}

int ErrorCategory::get_CodeCount() const noexcept {
    return m_codes.Get() == nullptr ? 0 : m_codes->get_Count();
}

ErrorCode* ErrorCategory::GetCode(int index) const noexcept {
    return m_codes.Get() == nullptr ? nullptr : static_cast<ErrorCode*>(m_codes->get_Item(index));
}

// Compares the whole number, category bits included: 3 does not find the code 0x40003.
ErrorCode* ErrorCategory::FindCode(uint32_t number) const noexcept {
    for (int i = 0; i < get_CodeCount(); ++i) {
        if (GetCode(i)->m_number == number) {
            return GetCode(i);
        }
    }
    return nullptr;
}

ErrorCode* ErrorCategory::FindCodeByName(const String* name) const noexcept {
    for (int i = 0; i < get_CodeCount() && name != nullptr; ++i) {
        if (String::Compare(GetCode(i)->m_name, name, true) == 0) {
            return GetCode(i);
        }
    }
    return nullptr;
}

ErrorCode::ErrorCode(const char* name, uint32_t number, ErrorCategory* category)
    : m_name(String::New(name)), m_number(number), m_category(category) {}

ErrorCode::~ErrorCode() = default;

RefPtr<String> ErrorCode::GetResourceKey() const {
    RefPtr<String> prefix = String::FromLiteral("Error.");
    return String::Concat(prefix, m_name);
}

int ErrorCode::get_ParameterCount() const noexcept {
    return m_parameterTypes.Get() == nullptr ? 0 : m_parameterTypes->get_Count();
}

const String* ErrorCode::GetParameterType(int index) const noexcept {
    return m_parameterTypes.Get() == nullptr
               ? nullptr
               : static_cast<const String*>(m_parameterTypes->get_Item(index));
}

bool ErrorTable::Build() {
    bool complete = true;
    for (const CategoryRow& row : kCategories) {
        // The call stands left of `&& complete` so that it still runs after an earlier row has
        // failed; the other way round, one failure would skip the remaining rows.
        complete = ErrorCategory::Register(row.name, row.number) != nullptr && complete;
    }
    for (const CodeRow& row : kCodes) {
        // For example 0x50003 >> 16 is 5, the category NodeProperty.
        ErrorCategory* category = ErrorCategory::Find(row.number >> 16);
        complete = category != nullptr &&
                   category->CreateCode(row.name, row.number, row.types[0], row.types[1],
                                        row.types[2]) != nullptr &&
                   complete;
    }
    // Comes last because Ignore can be looked up only once its row has become a code.
    Error::NoMessage->SetCode(ErrorNumber::Ignore);
    return complete;
}
