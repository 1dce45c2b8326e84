// Errors are data: a failing operation answers false or null and leaves an Error in the
// caller's error cell, on the node or property concerned, or as a reader's pending error.
// An Error holds a code, its arguments already turned into text, and the inner errors that
// explain it; it renders from the template "Error." + code name in the string resources.
//
// An error cell holding Error::NoMessage asks the operation for no message: it fails the same
// way but builds no Error (see WantsMessage).
#pragma once

#include <cstdint>

#include "schemaengine/runtime/ErrorCode.h"
#include "schemaengine/runtime/Object.h"

class ArrayList;
class Error;
class ErrorCollection;
class String;
class StringBuilder;

// How an error is laid out while it renders. Error::Format uses DefaultErrorFormat.
class IErrorFormat : public Interface {
    ENGINE_INTERFACE(IErrorFormat)

public:
    virtual RefPtr<String> FormatArgument(const Error* error, int index) = 0;
    // A replacement for the template, or null to keep it.
    virtual RefPtr<String> FormatTemplate(const Error* error, const String* pattern) = 0;
    // `error` is null around the whole text.
    virtual void BeginError(StringBuilder* builder, const Error* error) = 0;
    virtual void EndError(StringBuilder* builder, const Error* error) = 0;
    virtual void BeginInner(StringBuilder* builder, const Error* error) = 0;
    virtual void EndInner(StringBuilder* builder, const Error* error) = 0;

protected:
    ~IErrorFormat() = default;
};

// Turns an argument object of a declared engine type into text (a node's reference text, a
// property's or a class's name). The node layer installs one per type; without it the
// argument's ToString is used.
using ErrorArgumentText = RefPtr<String> (*)(const Object* argument);

class Error : public Object {
    ENGINE_OBJECT(Error)

public:
    // The shared "no message wanted" marker; it has the code Ignore once the table is built.
    static Error* const NoMessage;
    // Whether an error cell asks for a message (anything but NoMessage, null included).
    static bool WantsMessage(const Error* cell) noexcept { return cell != NoMessage; }

    // An error of the code with an empty argument list sized to its parameter count.
    explicit Error(const ErrorCode* code);

    // A new error of the code number with its arguments (null and DBNull arguments are
    // skipped, surplus ones dropped). An unknown number gives UnknownError without arguments.
    static RefPtr<Error> Create(uint32_t number);
    static RefPtr<Error> Create(uint32_t number, const Object* a0);
    static RefPtr<Error> Create(uint32_t number, const Object* a0, const Object* a1);
    static RefPtr<Error> Create(uint32_t number, const Object* a0, const Object* a1,
                                const Object* a2);

    // Looks the code up; unknown numbers leave no code.
    void SetCode(uint32_t number) noexcept;
    // Converts one argument by the declared type at the next position and appends it.
    void AddArgument(const Object* argument);
    // Appends the cause (UnknownError for a null one) to the context's inner errors and
    // returns the context, so calls nest: AddInner(ErrorInNode(n), ErrorInProperty(p)).
    static RefPtr<Error> AddInner(Error* context, Error* cause);
    void AddInnerError(Error* cause);

    const ErrorCode* get_Code() const noexcept { return m_code; }
    // Null until the first cause is added.
    ErrorCollection* get_InnerErrors() const noexcept { return m_inner; }
    int get_InnerCount() const noexcept;
    // The code's declared count, whatever was stored.
    int get_ArgumentCount() const noexcept;
    // The stored text; null out of range.
    const String* GetArgument(int index) const noexcept;
    const String* GetParameterType(int index) const noexcept;
    // Through the format when one is given, else the stored text.
    RefPtr<String> GetArgumentText(int index, IErrorFormat* format) const;

    // Renders one error (and its causes when asked) into the builder.
    static void FormatTo(const Error* error, StringBuilder* builder, bool includeInner,
                         IErrorFormat* format);
    static RefPtr<String> Format(const Error* error);
    static RefPtr<String> Format(const Error* error, bool includeInner);
    static RefPtr<String> Format(const Error* error, bool includeInner, IErrorFormat* format);
    RefPtr<String> ToString() const override;

    // Installs the text of arguments declared "Node", "NodeClass" or "NodeProperty" whose
    // object is of the matching registered type (TypeId::Node, NodeClass, NodeProperty).
    static void SetArgumentText(TypeId type, ErrorArgumentText text) noexcept;

protected:
    constexpr Error() noexcept = default;
    ~Error() override;

private:
    template <class>
    friend class Immortal;

    const ErrorCode* m_code = nullptr;  // not counted: the table outlives every Error
    ErrorCollection* m_inner = nullptr;
    ArrayList* m_arguments = nullptr;
};

class ErrorCollection : public Object {
    ENGINE_OBJECT(ErrorCollection)

public:
    ErrorCollection() = default;

    // Appends; a null error is ignored.
    void Add(Error* error);
    void AddRange(const ErrorCollection* other);
    // Not counted; null out of range.
    Error* get_Item(int index) const noexcept;
    int get_Count() const noexcept;
    void Clear() noexcept;
    // Each error's full text, joined with ",\r\n  ".
    RefPtr<String> ToString() const override;

protected:
    ~ErrorCollection() override;

private:
    ArrayList* m_list = nullptr;
};

// The plain layout: a chain of single causes on one line joined by ": ", several causes on
// lines of their own indented two blanks a level, each error ending in "." and CR LF.
class DefaultErrorFormat : public Object, public IErrorFormat {
    ENGINE_OBJECT_AS(DefaultErrorFormat, IErrorFormat)
    ENGINE_IMPLEMENTS_INTERFACES

public:
    DefaultErrorFormat() = default;

    RefPtr<String> FormatArgument(const Error* error, int index) override;
    RefPtr<String> FormatTemplate(const Error* error, const String* pattern) override;
    void BeginError(StringBuilder* builder, const Error* error) override;
    void EndError(StringBuilder* builder, const Error* error) override;
    void BeginInner(StringBuilder* builder, const Error* error) override;
    void EndInner(StringBuilder* builder, const Error* error) override;

    // "A.x/B.y" gives "y A/B": the first piece of each "/" segment, led by the name of the
    // last segment that has one.
    static RefPtr<String> FormatNodeReference(const String* text);

protected:
    ~DefaultErrorFormat() override = default;

private:
    int32_t m_depth = 0;
    bool m_lineStart = false;
};

// The factory family: Error<CodeName>(arguments in placeholder order). UInt32 arguments are
// numbers; the others are objects (a String, or the node, class or property concerned).
using ErrorArg_String = const Object*;
using ErrorArg_Node = const Object*;
using ErrorArg_NodeClass = const Object*;
using ErrorArg_NodeProperty = const Object*;
using ErrorArg_UInt32 = uint32_t;

#define ERROR_CODE_SILENT(number, Name)
#define ERROR_CODE0(number, Name) RefPtr<Error> Error##Name();
#define ERROR_CODE1(number, Name, T0) RefPtr<Error> Error##Name(ErrorArg_##T0 a0);
#define ERROR_CODE2(number, Name, T0, T1) \
    RefPtr<Error> Error##Name(ErrorArg_##T0 a0, ErrorArg_##T1 a1);
#define ERROR_CODE3(number, Name, T0, T1, T2) \
    RefPtr<Error> Error##Name(ErrorArg_##T0 a0, ErrorArg_##T1 a1, ErrorArg_##T2 a2);
#include "schemaengine/runtime/ErrorCodeTable.h"

// Code numbers by name, for callers that test an error's code: ErrorNumber::InNode.
namespace ErrorNumber {
#define ERROR_CODE_SILENT(number, Name) inline constexpr uint32_t Name = number;
#define ERROR_CODE0(number, Name) inline constexpr uint32_t Name = number;
#define ERROR_CODE1(number, Name, T0) inline constexpr uint32_t Name = number;
#define ERROR_CODE2(number, Name, T0, T1) inline constexpr uint32_t Name = number;
#define ERROR_CODE3(number, Name, T0, T1, T2) inline constexpr uint32_t Name = number;
#include "schemaengine/runtime/ErrorCodeTable.h"
}  // namespace ErrorNumber
