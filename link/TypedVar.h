// Typed-variable replies of the gateway: "++VAR " + text declarations of
// named, typed variables + a zero byte + 'I' + their values in binary.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/LinkKeyBlock.h"

// Type ids of the variables.
constexpr uint16_t VAR_NONE = 0;  // unknown type name
constexpr uint16_t VAR_STR = 1;
constexpr uint16_t VAR_U16 = 2;
constexpr uint16_t VAR_U32 = 3;
constexpr uint16_t VAR_U64 = 4;
constexpr uint16_t VAR_I16 = 5;
constexpr uint16_t VAR_I32 = 6;
constexpr uint16_t VAR_I64 = 7;
constexpr uint16_t VAR_BOOL = 8;
constexpr uint16_t VAR_BIN = 9;
constexpr uint16_t VAR_IP4 = 10;
constexpr uint16_t VAR_IP4R = 11;
constexpr uint16_t VAR_ENET = 12;
constexpr uint16_t VAR_SFLT = 13;
constexpr uint16_t VAR_FLOAT = 100;  // destination only: a 32-bit float

constexpr size_t VAR_NAME_MAX = 64;  // characters kept of a name or a description
constexpr uint32_t VAR_LIST_MAX = 31;
constexpr uint32_t VAR_BIND_MAX = 32;

struct VarDecl {
    char name[VAR_NAME_MAX + 1];
    char description[VAR_NAME_MAX + 1];
    uint16_t type;  // VAR_NONE when the type name is unknown
    uint16_t size;  // declared size: 0 text, 0xFFFF length-prefixed
};

struct VarList {
    VarDecl vars[VAR_LIST_MAX];
    uint32_t count;
    int complete;
};

struct VarBinding {
    char name[VAR_NAME_MAX + 1];
    uint16_t type;  // destination type
    void* dest;
    uint32_t capacity;  // bytes at dest for str (terminator included), bin and raw types
    int found;          // set by Var_Decode when the value was present
    uint32_t valueLen;  // its length on the wire (without a text's zero byte)
};

struct VarBindings {
    const VarList* list;
    VarBinding entries[VAR_BIND_MAX];
    uint32_t count;
};

void Var_ListInit(VarList* list);
// 1 the list is complete, 2 the text ended after a comma (more may follow in
// another call), 0 error.
int Var_ParseHeader(VarList* list, const char* text);

void Var_BindInit(VarBindings* bindings, const VarList* list);
// 0 when the bindings are full, the name is not declared, the type is 0 or
// the declared type cannot be stored as the destination type.
int Var_Bind(VarBindings* bindings, const char* name, uint16_t type, void* dest, uint32_t capacity);
// Decodes every declared value in order into its binding; 1 when all were
// present and stored, 0 when the values end early or one is unusable.
int Var_Decode(VarBindings* bindings, const uint8_t* values, size_t len);

// Reads the reply to a key change: the four new keys "fwekey", "fwhkey",
// "pingekey" and "pinghkey", each exactly 16 bytes. The key blocks change
// only when the whole reply is valid; 1 then, else 0.
int Var_ReadNewKeys(LinkKeyBlock* mgmt, LinkKeyBlock* ping, const uint8_t* msg, size_t len);
