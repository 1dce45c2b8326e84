/*
 * Answers the calls that schema conditions make about the gateway, the class of the object under
 * test and the length of a pre-shared key. CallFunction finds the name in a constant table, checks
 * the argument count against the row it found and then switches on the row's enum value. In a type
 * check the answer needs just the right type, so neither the document nor the object decides it. A
 * failure comes back as none, and the helpers put the reason in the caller's error cell. No state
 * is kept between calls.
 */
#include "validation/SHCommon.h"

#include "schemaengine/nodes/Node.h"
#include "schemaengine/nodes/NodeSet.h"
#include "schemaengine/runtime/ArrayList.h"
#include "schemaengine/runtime/DBNull.h"
#include "schemaengine/runtime/Error.h"
#include "schemaengine/runtime/String.h"
#include "schemaengine/runtime/ValueTypes.h"
#include "schemaengine/schema/NodeClass.h"
#include "validation/HostHelpers.h"

namespace validation {

// What the cell holds on entry decides whether the error is stored: with no cell, or with content
// that WantsMessage turns down, the error is dropped and the none result is the sole sign of
// failure.
RefPtr<Object> FailCall(RefPtr<Error>* cell, RefPtr<Error> error) {
    if (cell != nullptr && Error::WantsMessage(cell->Get())) {
        *cell = std::move(error);
    }
    return nullptr;
}

bool CheckArgumentCount(const String* name, ArrayList* arguments, uint32_t expected,
                        RefPtr<Error>* cell) {
    // A null list counts as empty, so a function without arguments may be called with no list at
    // all. In turn, success with a nonzero `expected` proves that the list exists.
    const uint32_t count = arguments == nullptr ? 0 : static_cast<uint32_t>(arguments->get_Count());
    if (count == expected) {
        return true;
    }
    FailCall(cell, ErrorInvalidNumberOfParameters(name, expected));
    return false;
}

// Hands out the shared True and False objects instead of making new ones, which suits code that
// tests a value by comparing its pointer with Boolean::True.
RefPtr<Object> BooleanResult(bool value) {
    return RefPtr<Object>(value ? Boolean::True : Boolean::False);
}

}  // namespace validation

using namespace validation;

namespace {

// Ties a table row to its case in CallFunction. A new function needs an enumerator, a row and a
// case; without the case the call ends in the none at the bottom of the switch.
enum class Function {
    IsUTM,
    Supports,
    GetOEM,
    GetPlatform,
    Model,
    HardwareModel,
    MinLength,
    ProxyARPAllowed,
    DHCPAllowed,
    ARPAllowed,
    L2TPServerInterface,
};

struct FunctionEntry {
    const char* name;
    Function function;
    // The exact count, not a minimum: one argument too many is refused just like one too few.
    uint32_t arguments;
};

constexpr FunctionEntry kFunctions[] = {
    {"IsUTM", Function::IsUTM, 0},
    {"Supports", Function::Supports, 1},
    {"GetOEM", Function::GetOEM, 0},
    {"GetPlatform", Function::GetPlatform, 0},
    {"Model", Function::Model, 0},
    {"HardwareModel", Function::HardwareModel, 0},
    {"MinLength", Function::MinLength, 1},
    {"ProxyARPAllowed", Function::ProxyARPAllowed, 0},
    {"DHCPAllowed", Function::DHCPAllowed, 0},
    {"ARPAllowed", Function::ARPAllowed, 0},
    {"L2TPServerInterface", Function::L2TPServerInterface, 0},
};

// Compares the class's own name, ignoring case, and does not look at base classes. The class is
// dereferenced unchecked, so callers must rule out null first.
bool NameIsOneOf(const NodeClass* nodeClass, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (String::Compare(nodeClass->get_Name(), name, true) == 0) {
            return true;
        }
    }
    return false;
}

// The class of the object passed in (the candidate of a reference condition); none without one.
NodeClass* ClassOfNode(Object* node) {
    Node* object = ObjectCast<Node>(node);
    return object != nullptr ? object->get_NodeClass() : nullptr;
}

// Gives -1 for a value that is not a text, so that an absent key stays distinct from an empty one
// of length 0.
int32_t TextLength(const Object* value) {
    const String* text = ObjectCast<String>(const_cast<Object*>(value));
    return text != nullptr ? text->get_Length() : -1;
}

// Why a key of `bits` bits is refused where `wanted` bits are the least.
RefPtr<Error> KeyTooShort(int32_t bits, int32_t wanted) {
    return ErrorCustom(String::Format("The pre-shared key has {0} bits, and this reference takes a key of at least "
                                      "{1} bits",
                                      Int32::ToString(bits), Int32::ToString(wanted)));
}

// Whether a pre-shared key offered to a reference is at least `bytes` long; `reason` receives
// why not when the key has a length that is too short.
bool PSKLongEnough(NodeClass* nodeClass, Node* node, int32_t bytes, RefPtr<Error>* reason) {
    // The length rule concerns the PSK class alone; objects of other classes, or a missing class,
    // pass.
    if (nodeClass == nullptr || String::Compare(nodeClass->get_Name(), "PSK", false) != 0) {
        return true;
    }
    if (node == nullptr) {
        return false;
    }
    RefPtr<Object> type = GetCurrentValueByName(node, "Type");
    // A key whose type is not filled in yet cannot be measured and is let through here.
    if (!HasValue(type)) {
        return true;
    }
    const String* typeText = ObjectCast<String>(type.Get());
    if (typeText == nullptr) {
        return false;
    }
    // An absent key is not long enough. A text is at most 16 MiB, so its bits fit.
    int32_t bits = -1;
    // An ASCII character counts 8 bits and a hex digit 4, so 20 characters give 160 bits and 64
    // digits give 256. A type that is neither leaves -1, which misses a minimum of zero or more.
    if (String::Compare(typeText, "ASCII", false) == 0) {
        const int32_t length = TextLength(GetCurrentValueByName(node, "PSKAscii"));
        bits = length >= 0 ? 8 * length : -1;
    } else if (String::Compare(typeText, "HEX", false) == 0) {
        const int32_t length = TextLength(GetCurrentValueByName(node, "PSKHex"));
        bits = length >= 0 ? 4 * length : -1;
    }
    // Widened to 64 bits so that the product cannot overflow. With `bytes` at 32 the limit is 256:
    // a key of 160 bits is refused, one of 256 passes.
    if (int64_t{bits} >= int64_t{8} * bytes) {
        return true;
    }
    if (bits >= 0 && reason != nullptr) {
        *reason = KeyTooShort(bits, bytes * 8);
    }
    return false;
}

}  // namespace

RefPtr<Object> SHCommon::CallFunction(const String* name, NodeSet* document, NodeClass* nodeClass,
                                      Object* node, ArrayList* arguments, bool typeCheckOnly,
                                      RefPtr<Error>* error) {
    const FunctionEntry* entry = nullptr;
    for (const FunctionEntry& candidate : kFunctions) {
        if (String::Compare(name, candidate.name, true) == 0) {
            entry = &candidate;
            break;
        }
    }
    if (entry == nullptr) {
        return nullptr;
    }
    if (!CheckArgumentCount(name, arguments, entry->arguments, error)) {
        return nullptr;
    }
    // The count check above guarantees that the list and its first item exist whenever the row
    // asks for an argument.
    Object* argument = entry->arguments > 0 ? arguments->get_Item(0) : nullptr;
    // A function that examines the object answers false when there is none.
    NodeClass* objectClass = ClassOfNode(node);
    switch (entry->function) {
    case Function::IsUTM:
        return BooleanResult(true);
    case Function::Supports: {
        // The argument's type is tested in a type check too, so a wrong type is reported before
        // the condition is ever evaluated.
        const String* option = ObjectCast<String>(argument);
        if (option == nullptr) {
            return FailCall(error, ErrorBadParameterType(name, 1, String::New("String").Get()));
        }
        return BooleanResult(typeCheckOnly || (document != nullptr && document->HasOption(option)));
    }
    case Function::GetOEM:
    case Function::Model:
    case Function::HardwareModel:
        return typeCheckOnly ? RefPtr<Object>(String::Empty) : RefPtr<Object>(String::New("Unknown"));
    case Function::GetPlatform:
        return typeCheckOnly ? RefPtr<Object>(String::Empty) : RefPtr<Object>(String::New("Tarnwick"));
    case Function::MinLength: {
        if (typeCheckOnly) {
            return BooleanResult(true);
        }
        const Int32* bits = ObjectCast<Int32>(argument);
        // The argument is in bits and must fill whole bytes: 256 becomes 32 bytes, while 20 leaves
        // a remainder of 4 and is refused as a bad parameter.
        if (bits == nullptr || bits->get_Value() % 8 != 0) {
            return FailCall(error, ErrorBadParameterType(name, 1, String::New("Int32").Get()));
        }
        // A key too short says how long it is and how long it must be.
        return BooleanResult(PSKLongEnough(nodeClass, ObjectCast<Node>(node), bits->get_Value() / 8, error));
    }
    case Function::ProxyARPAllowed:
        return BooleanResult(typeCheckOnly ||
                             (DerivesFrom(objectClass, "InterfaceBase") &&
                              NameIsOneOf(objectClass, {"Ethernet", "VLAN", "InterfaceGroup"})));
    case Function::DHCPAllowed:
        // This list names the exceptions, so a new class derived from InterfaceBase is allowed
        // until it is added here. The proxy ARP list above works the other way round.
        return BooleanResult(typeCheckOnly ||
                             (DerivesFrom(objectClass, "InterfaceBase") &&
                              !NameIsOneOf(objectClass, {"PPPoETunnel", "L2TPClient"})));
    case Function::ARPAllowed:
        return BooleanResult(typeCheckOnly ||
                             (objectClass != nullptr &&
                              NameIsOneOf(objectClass, {"Ethernet", "VLAN", "InterfaceGroup",
                                                        "LoopbackInterface", "GRETunnel"})));
    case Function::L2TPServerInterface:
        return BooleanResult(typeCheckOnly ||
                             (DerivesFrom(objectClass, "InterfaceBase") &&
                              !NameIsOneOf(objectClass, {"L2TPServer", "L2TPClient"})));
    }
    return nullptr;
}
