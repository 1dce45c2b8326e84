// Typed-variable replies come from the gateway: no input may read or write
// outside its buffers.
#include <cstring>
#include <vector>

#include "link/TypedVar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LinkKeyBlock mgmt = {}, ping = {};
    Var_ReadNewKeys(&mgmt, &ping, data, size);

    // Declarations up to the first zero byte, values after it, every declared
    // variable bound to a destination of its own type.
    const uint8_t* zero = static_cast<const uint8_t*>(memchr(data, 0, size));
    if (!zero) {
        return 0;
    }
    VarList list;
    Var_ListInit(&list);
    if (Var_ParseHeader(&list, reinterpret_cast<const char*>(data)) != 1) {
        return 0;
    }
    VarBindings bindings;
    Var_BindInit(&bindings, &list);
    static uint8_t dest[VAR_LIST_MAX][64];
    for (uint32_t i = 0; i < list.count; ++i) {
        const uint16_t type = list.vars[i].type == VAR_SFLT && (i & 1) ? VAR_FLOAT : list.vars[i].type;
        Var_Bind(&bindings, list.vars[i].name, type, dest[i], uint32_t(i % 3 == 0 ? 1 : sizeof dest[i]));
    }
    const size_t offset = size_t(zero - data) + 1;
    Var_Decode(&bindings, data + offset, size - offset);
    return 0;
}
