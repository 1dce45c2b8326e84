/*
 * Builds errors from a number and its arguments and renders them, with their nested causes, as
 * text. The factory functions generated at the end call Create, which finds the code and has
 * AddArgument turn each argument into a String straight away. Causes are hung beneath an error
 * through AddInnerError. Format opens a builder and FormatTo walks the tree, calling the
 * IErrorFormat hooks in a fixed order on which DefaultErrorFormat bases its indentation. Node
 * arguments get their special text only if SetArgumentText was called before the error was
 * created.
 */
#include "schemaengine/runtime/Error.h"

#include <cstring>

#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/NodeEngine.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/StringBuilder.h"
#include "schemaengine/runtime/ValueTypes.h"

namespace {

constinit Immortal<Error> g_noMessage;

// The engine types whose argument text the node layer supplies, with the declared type name
// that selects each.
struct ArgumentTextSlot {
    TypeId type;
    const char* declared;
    ErrorArgumentText text;
};

// The functions start out null; until SetArgumentText installs one, arguments of that type fall
// back to their own ToString.
ArgumentTextSlot g_argumentText[] = {
    {TypeId::Node, kErrorParamNode, nullptr},
    {TypeId::NodeClass, kErrorParamNodeClass, nullptr},
    {TypeId::NodeProperty, kErrorParamNodeProperty, nullptr},
};

// The type itself and anything derived from it both count as a match.
bool IsOfType(const Object* object, TypeId id) noexcept {
    const Type& actual = object->GetType();
    return &actual == &TypeOf(id) || actual.IsSubclassOf(TypeOf(id));
}

// Declared types are compared by name; a parameter without a type matches nothing.
bool IsDeclared(const String* type, const char* name) noexcept {
    return type != nullptr && std::strcmp(type->get_Text(), name) == 0;
}

ErrorCode* FindCode(uint32_t number) noexcept {
    // The upper 16 bits select the category, which is then searched with the whole number:
    // 0x00030005 is looked up as 0x00030005 in category 3.
    ErrorCategory* category = ErrorCategory::Find(number >> 16);
    return category == nullptr ? nullptr : category->FindCode(number);
}

}  // namespace

Error* const Error::NoMessage = g_noMessage.Get();

// The argument list exists only for a code with parameters. The member is a raw pointer, so the
// count taken here is the one the destructor gives back.
Error::Error(const ErrorCode* code) : m_code(code) {
    int count = code == nullptr ? 0 : code->get_ParameterCount();
    if (count > 0) {
        m_arguments = new ArrayList(count);
        if (m_arguments != nullptr) {
            m_arguments->AddRef();
        }
    }
}

Error::~Error() {
    if (m_arguments != nullptr) {
        m_arguments->Release();
    }
    if (m_inner != nullptr) {
        m_inner->Release();
    }
}

namespace {

RefPtr<Error> CreateError(uint32_t number, int count, const Object* const* arguments) {
    ErrorCode* code = FindCode(number);
    if (code == nullptr) {
        // An unknown number becomes UnknownError; its arguments mean nothing for that code.
        count = 0;
        // Should this lookup fail too, the error is created with a null code, which the accessors
        // and FormatTo handle.
        code = FindCode(ErrorNumber::UnknownError);
    }
    RefPtr<Error> error = new Error(code);
    if (error.Get() == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        error->AddArgument(arguments[i]);
    }
    return error;
}

}  // namespace

RefPtr<Error> Error::Create(uint32_t number) { return CreateError(number, 0, nullptr); }

RefPtr<Error> Error::Create(uint32_t number, const Object* a0) {
    const Object* arguments[] = {a0};
    return CreateError(number, 1, arguments);
}

RefPtr<Error> Error::Create(uint32_t number, const Object* a0, const Object* a1) {
    const Object* arguments[] = {a0, a1};
    return CreateError(number, 2, arguments);
}

RefPtr<Error> Error::Create(uint32_t number, const Object* a0, const Object* a1,
                            const Object* a2) {
    const Object* arguments[] = {a0, a1, a2};
    return CreateError(number, 3, arguments);
}

// Only the code is exchanged; stored arguments stay. An unknown number leaves the code null here,
// whereas Create falls back to UnknownError.
void Error::SetCode(uint32_t number) noexcept { m_code = FindCode(number); }

// Stores the text of one argument for the next free parameter, whose declared type decides how the
// text is made. Null, DBNull and anything beyond the declared count are not stored and take no
// position. The sources are tried in order: an installed function for the type, the String itself,
// the argument's ToString, and last the empty string.
void Error::AddArgument(const Object* argument) {
    int declared = get_ArgumentCount();
    if (declared == 0 || m_arguments == nullptr || argument == nullptr ||
        argument == DBNull::Value || m_arguments->get_Count() >= declared) {
        return;
    }
    const String* type = m_code->GetParameterType(m_arguments->get_Count());
    RefPtr<String> text;
    for (const ArgumentTextSlot& slot : g_argumentText) {
        // Both must agree: the parameter has to be declared with this slot's name and the object
        // has to be of its type. A node passed for a string parameter therefore goes on to
        // ToString.
        if (slot.text != nullptr && IsDeclared(type, slot.declared) &&
            IsOfType(argument, slot.type)) {
            text = slot.text(argument);
        }
    }
    if (text.Get() == nullptr && IsDeclared(type, kErrorParamString) &&
        IsOfType(argument, TypeId::String)) {
        text = const_cast<String*>(static_cast<const String*>(argument));
    }
    // A UInt32 box prints its decimal text; anything else its own text too.
    if (text.Get() == nullptr) {
        text = argument->ToString();
    }
    if (text.Get() == nullptr) {
        // An argument that yields no text still fills its position, so the ones after it keep
        // matching their parameters.
        text = String::Empty;
    }
    m_arguments->Add(text);
}

// Hands the context back so that a caller can wrap a cause and return the result in one
// expression. Without a context the answer is null and the cause is not kept.
RefPtr<Error> Error::AddInner(Error* context, Error* cause) {
    if (context != nullptr) {
        context->AddInnerError(cause);
    }
    return context;
}

void Error::AddInnerError(Error* cause) {
    // Holds the substitute error until the collection has taken its own reference.
    RefPtr<Error> unknown;
    if (cause == nullptr) {
        unknown = ErrorUnknownError();
        cause = unknown;
    }
    if (m_inner == nullptr) {
        // The collection is created with the first cause, so an error without causes carries only
        // a null pointer.
        m_inner = new ErrorCollection();
        if (m_inner == nullptr) {
            return;
        }
        m_inner->AddRef();
    }
    m_inner->Add(cause);
}

int Error::get_InnerCount() const noexcept { return m_inner == nullptr ? 0 : m_inner->get_Count(); }

int Error::get_ArgumentCount() const noexcept {
    return m_code == nullptr ? 0 : m_code->get_ParameterCount();
}

const String* Error::GetArgument(int index) const noexcept {
    // The cast holds because AddArgument puts nothing but Strings into the list.
    return m_arguments == nullptr ? nullptr
                                  : static_cast<const String*>(m_arguments->get_Item(index));
}

const String* Error::GetParameterType(int index) const noexcept {
    return m_code == nullptr ? nullptr : m_code->GetParameterType(index);
}

// A format may reword an argument; without one the stored text is returned as it is.
RefPtr<String> Error::GetArgumentText(int index, IErrorFormat* format) const {
    if (format != nullptr) {
        return format->FormatArgument(this, index);
    }
    return const_cast<String*>(GetArgument(index));
}

// Appends one error and then, if asked, its causes by recursion. The hooks run as BeginError,
// message, EndError, BeginInner, causes, EndInner; a format that keeps state between them relies
// on this order.
void Error::FormatTo(const Error* error, StringBuilder* builder, bool includeInner,
                     IErrorFormat* format) {
    if (error == nullptr || builder == nullptr || format == nullptr) {
        return;
    }
    const ErrorCode* code = error->m_code;
    RefPtr<String> key = code == nullptr ? nullptr : code->GetResourceKey();
    format->BeginError(builder, error);
    RefPtr<String> pattern;
    if (NodeEngine::GetStringResource(key, &pattern)) {
        RefPtr<String> replacement = format->FormatTemplate(error, pattern);
        // A null answer from the format means that the resource pattern stays in use.
        if (replacement.Get() != nullptr) {
            pattern = replacement;
        }
        int count = error->get_ArgumentCount();
        // Patterns are filled in for one to four parameters, the size of the arrays below; with
        // any other count the pattern is appended unformatted.
        if (count >= 1 && count <= 4) {
            // texts holds bare pointers, so held keeps each argument text alive until FormatCore
            // has used it.
            RefPtr<String> held[4];
            const String* texts[4];
            for (int i = 0; i < count; ++i) {
                held[i] = error->GetArgumentText(i, format);
                texts[i] = held[i];
            }
            builder->Append(String::FormatCore(pattern->get_Text(), count, texts));
        } else {
            builder->Append(pattern);
        }
    } else {
        // Without a pattern the error is written like a call, for example Name(first, second),
        // using the arguments actually stored and not the declared count.
        builder->Append(code == nullptr ? "UnknownError" : code->get_Name()->get_Text());
        builder->Append("(");
        int stored = error->m_arguments == nullptr ? 0 : error->m_arguments->get_Count();
        for (int i = 0; i < stored; ++i) {
            if (i > 0) {
                builder->Append(", ");
            }
            builder->Append(error->GetArgumentText(i, format));
        }
        builder->Append(")");
    }
    format->EndError(builder, error);
    if (includeInner) {
        format->BeginInner(builder, error);
        for (int i = 0; i < error->get_InnerCount(); ++i) {
            // Each cause brings its own causes along, so the whole tree is written depth first.
            FormatTo(error->m_inner->get_Item(i), builder, true, format);
        }
        format->EndInner(builder, error);
    }
}

RefPtr<String> Error::Format(const Error* error) { return Format(error, true); }

RefPtr<String> Error::Format(const Error* error, bool includeInner) {
    // A fresh format for each call matters because the default one carries its depth and line
    // state from hook to hook.
    Local<DefaultErrorFormat> format;
    return Format(error, includeInner, &format);
}

RefPtr<String> Error::Format(const Error* error, bool includeInner, IErrorFormat* format) {
    if (error == nullptr) {
        RefPtr<Error> unknown = ErrorUnknownError();
        if (unknown.Get() == nullptr) {
            // The literal is the last resort when not even the substitute error can be created.
            return String::FromLiteral("Unknown error");
        }
        return Format(unknown, true);
    }
    if (format == nullptr) {
        return Format(error, includeInner);
    }
    Local<StringBuilder> builder;
    // A null error marks the start and end of the whole text, as opposed to a single error;
    // DefaultErrorFormat ignores both calls.
    format->BeginError(&builder, nullptr);
    FormatTo(error, &builder, includeInner, format);
    format->EndError(&builder, nullptr);
    return builder.ToString();
}

RefPtr<String> Error::ToString() const { return Format(this); }

// Replaces the function for a type listed in the table; other types are ignored. Errors that
// already exist keep the texts they were given when their arguments were added.
void Error::SetArgumentText(TypeId type, ErrorArgumentText text) noexcept {
    for (ArgumentTextSlot& slot : g_argumentText) {
        if (slot.type == type) {
            slot.text = text;
        }
    }
}

ErrorCollection::~ErrorCollection() { Clear(); }

void ErrorCollection::Add(Error* error) {
    if (error == nullptr) {
        return;
    }
    // The list is created on the first Add, so the accessors treat a null list as an empty
    // collection.
    if (m_list == nullptr) {
        m_list = new ArrayList(2);
        if (m_list == nullptr) {
            return;
        }
        m_list->AddRef();
    }
    m_list->Add(error);
}

void ErrorCollection::AddRange(const ErrorCollection* other) {
    // The count is taken first, so adding a collection to itself ends.
    int count = other == nullptr ? 0 : other->get_Count();
    for (int i = 0; i < count; ++i) {
        Add(other->get_Item(i));
    }
}

Error* ErrorCollection::get_Item(int index) const noexcept {
    // Add accepts only Error pointers, which makes this downcast valid.
    return m_list == nullptr ? nullptr : static_cast<Error*>(m_list->get_Item(index));
}

int ErrorCollection::get_Count() const noexcept {
    return m_list == nullptr ? 0 : m_list->get_Count();
}

void ErrorCollection::Clear() noexcept {
    // The member is cleared before the release, because destroying the errors may run code that
    // looks at this collection.
    ArrayList* list = m_list;
    m_list = nullptr;
    if (list != nullptr) {
        list->Release();
    }
}

RefPtr<String> ErrorCollection::ToString() const {
    Local<StringBuilder> builder;
    for (int i = 0; i < get_Count(); ++i) {
        if (i > 0) {
            builder.Append(",\r\n  ");
        }
        builder.Append(Error::Format(get_Item(i)));
    }
    return builder.ToString();
}

RefPtr<String> DefaultErrorFormat::FormatArgument(const Error* error, int index) {
    const String* text = error == nullptr ? nullptr : error->GetArgument(index);
    // Only parameters declared as a node hold a path to rearrange; other texts pass through
    // unchanged.
    if (error == nullptr || !IsDeclared(error->GetParameterType(index), kErrorParamNode)) {
        return const_cast<String*>(text);
    }
    return FormatNodeReference(text);
}

// Splits the path at slashes, keeps what precedes the first dot of each segment, and puts the last
// usable suffix in front. For a.T/b.U the segments give a with T and b with U, so the result is "U
// a/b".
RefPtr<String> DefaultErrorFormat::FormatNodeReference(const String* text) {
    if (text == nullptr) {
        return nullptr;
    }
    Local<StringBuilder> joined;
    const char* name = nullptr;
    int nameLength = 0;
    const char* p = text->get_Text();
    const char* end = p + text->get_Length();
    bool first = true;
    while (true) {
        // Searches are bounded by length, and an empty segment is allowed: for "a/" the second
        // round has nothing to scan and the joined text ends in the slash.
        const char* segmentEnd = static_cast<const char*>(std::memchr(p, '/', end - p));
        if (segmentEnd == nullptr) {
            segmentEnd = end;
        }
        const char* dot = static_cast<const char*>(std::memchr(p, '.', segmentEnd - p));
        const char* firstEnd = dot == nullptr ? segmentEnd : dot;
        if (!first) {
            joined.Append("/");
        }
        joined.Append(p, static_cast<int>(firstEnd - p));
        // Only a segment with exactly one dot supplies the name. One such as c.x.y adds c to the
        // path and leaves the name found earlier in place.
        if (dot != nullptr && std::memchr(dot + 1, '.', segmentEnd - dot - 1) == nullptr) {
            name = dot + 1;
            nameLength = static_cast<int>(segmentEnd - name);
        }
        first = false;
        if (segmentEnd == end) {
            break;
        }
        p = segmentEnd + 1;
    }
    // No segment gave a name, or the last one given was empty, so the path stands alone without a
    // leading blank.
    if (nameLength == 0) {
        return joined.ToString();
    }
    Local<StringBuilder> result;
    result.Append(name, nameLength);
    result.Append(" ");
    result.Append(joined.get_Text(), joined.get_Length());
    return result.ToString();
}

RefPtr<String> DefaultErrorFormat::FormatTemplate(const Error*, const String* pattern) {
    return const_cast<String*>(pattern);
}

void DefaultErrorFormat::BeginError(StringBuilder* builder, const Error* error) {
    // Only an error that begins a line is indented, two blanks for each level; one that follows ":
    // " continues its parent's line.
    if (error != nullptr && m_lineStart) {
        m_lineStart = false;
        for (int i = 0; i < m_depth; ++i) {
            builder->Append("  ");
        }
    }
}

void DefaultErrorFormat::EndError(StringBuilder* builder, const Error* error) {
    // An error with causes is not finished yet: BeginInner adds the colon, and the causes at the
    // bottom end the lines.
    if (error == nullptr || error->get_InnerCount() != 0) {
        return;
    }
    m_lineStart = true;
    int length = builder->get_Length();
    if (length != 0 && builder->get_Chars(length - 1) != '.') {
        builder->Append(".\r\n");
    }
}

void DefaultErrorFormat::BeginInner(StringBuilder* builder, const Error* error) {
    int count = error == nullptr ? 0 : error->get_InnerCount();
    if (count == 0) {
        return;
    }
    // The depth grows for a single cause too, although it stays on the line. If R has the one
    // cause A, and A has B and C, the text is "R: A:" followed by B and C on their own lines, each
    // indented by four blanks.
    ++m_depth;
    // Several causes each get a line of their own, while a single one is joined on with a colon.
    if (count > 1) {
        m_lineStart = true;
        builder->Append(":\r\n");
    } else {
        builder->Append(": ");
    }
}

void DefaultErrorFormat::EndInner(StringBuilder*, const Error* error) {
    // The same condition as in BeginInner keeps the depth balanced.
    if (error != nullptr && error->get_InnerCount() != 0) {
        --m_depth;
    }
}

namespace {

// A factory argument as an object: a number is boxed, held for the call.
struct FactoryArgument {
    // Keeps the boxed number alive while object points to it; the factories use the pair as a
    // temporary that lasts until Create has returned.
    RefPtr<UInt32> box;
    const Object* object;
};

FactoryArgument Arg(const Object* object) { return {nullptr, object}; }

FactoryArgument Arg(uint32_t value) {
    // If the box cannot be allocated, object ends up null and AddArgument passes over it.
    FactoryArgument argument{new UInt32(value), nullptr};
    argument.object = argument.box.Get();
    return argument;
}

}  // namespace

// Codes listed as silent expand to nothing and so get no factory function.
#define ERROR_CODE_SILENT(number, Name)
#define ERROR_CODE0(number, Name) \
    RefPtr<Error> Error##Name() { return Error::Create(number); }
// The parameter type is formed from the table entry, and it selects the Arg overload that either
// passes an object on or boxes a number.
#define ERROR_CODE1(number, Name, T0) \
    RefPtr<Error> Error##Name(ErrorArg_##T0 a0) { return Error::Create(number, Arg(a0).object); }
#define ERROR_CODE2(number, Name, T0, T1)                                      \
    RefPtr<Error> Error##Name(ErrorArg_##T0 a0, ErrorArg_##T1 a1) {            \
        return Error::Create(number, Arg(a0).object, Arg(a1).object);          \
    }
#define ERROR_CODE3(number, Name, T0, T1, T2)                                       \
    RefPtr<Error> Error##Name(ErrorArg_##T0 a0, ErrorArg_##T1 a1, ErrorArg_##T2 a2) { \
        return Error::Create(number, Arg(a0).object, Arg(a1).object, Arg(a2).object); \
    }
#include "schemaengine/runtime/ErrorCodeTable.h"
