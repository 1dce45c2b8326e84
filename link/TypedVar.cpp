/*
 * Turns a text header that declares named, typed variables into a list, then decodes packed values
 * that follow in the same order into variables bound by name. The order of calls is Var_ListInit,
 * Var_ParseHeader until it answers 1, Var_BindInit, Var_Bind for each wanted name and then
 * Var_Decode. The bindings point at the list rather than copying it, so the list must outlive
 * them. Var_ReadNewKeys runs the whole chain on one message to replace two key blocks.
 */
#include "link/TypedVar.h"

#include <cstring>

#include "foundation/Ascii.h"
#include "foundation/ErrorCode.h"
#include "foundation/ScaledNumber.h"
#include "link/crypto/CryptoUtil.h"

namespace {

// size says how a value is laid out: 0 is text up to a zero byte, 0xFFFF a two-byte length
// followed by that many bytes, and another number a fixed width.
struct VarTypeRow {
    const char* name;
    uint16_t id;
    uint16_t size;
};

const VarTypeRow kVarTypes[] = {
    {"str", VAR_STR, 0},     {"u16", VAR_U16, 2},   {"u32", VAR_U32, 4},   {"u64", VAR_U64, 8},
    {"i16", VAR_I16, 2},     {"i32", VAR_I32, 4},   {"i64", VAR_I64, 8},   {"bool", VAR_BOOL, 1},
    {"bin", VAR_BIN, 0xFFFF}, {"ip4", VAR_IP4, 4},  {"ip4r", VAR_IP4R, 8}, {"enet", VAR_ENET, 6},
    {"sflt", VAR_SFLT, 2},
};

const VarTypeRow* FindType(const char* name, size_t len)
{
    for (const VarTypeRow& row : kVarTypes) {
        if (strlen(row.name) == len && memcmp(row.name, name, len) == 0) {
            return &row;
        }
    }
    return nullptr;
}

// Blanks and control characters may stand around every element.
inline bool IsGap(char c) { return c != 0 && static_cast<unsigned char>(c) <= 0x20; }

const char* SkipGap(const char* p)
{
    while (IsGap(*p)) {
        ++p;
    }
    return p;
}

void CopyCut(char* dst, const char* src, size_t len)
{
    const size_t n = len < VAR_NAME_MAX ? len : VAR_NAME_MAX;
    memcpy(dst, src, n);
    dst[n] = 0;
}

// One declaration at p; answers the position after its size, or null.
const char* ParseDecl(const char* p, VarDecl* d)
{
    // The parts are a name, a quoted description, a type and a size, as in: port "local port" u16
    // 2.
    const char* start = p;
    while (*p != 0 && !IsGap(*p)) {
        ++p;
    }
    if (p == start) {
        return nullptr;
    }
    CopyCut(d->name, start, size_t(p - start));
    p = SkipGap(p);

    if (*p != '"') {
        return nullptr;
    }
    if (p[1] == '"') {
        d->description[0] = 0;
        p += 2;
    } else {
        const char* close = strchr(p + 1, '"');
        if (!close || !Ascii_IsBlank(close[1])) {
            return nullptr;
        }
        CopyCut(d->description, p + 1, size_t(close - (p + 1)));
        p = close + 1;
    }
    p = SkipGap(p);

    start = p;
    while (*p != 0 && !IsGap(*p)) {
        ++p;
    }
    const VarTypeRow* type = FindType(start, size_t(p - start));
    // An unknown type is accepted as VAR_NONE: it cannot be bound, but its size still lets
    // Var_Decode step over the value.
    d->type = type ? type->id : VAR_NONE;
    p = SkipGap(p);

    const bool negative = *p == '-';
    if (negative) {
        ++p;
    }
    if (!Ascii_IsDigit(*p)) {
        return nullptr;
    }
    uint32_t value = 0;
    while (Ascii_IsDigit(*p)) {
        value = value * 10 + uint32_t(*p - '0');
        // Checked after each digit, which keeps the next multiplication by ten within 32 bits.
        if (value > 0xFFFFFFu) {
            return nullptr;  // no declared size is anywhere near this
        }
        ++p;
    }
    if (*p != 0 && *p != ',' && !IsGap(*p)) {
        return nullptr;
    }
    // A written size of -1 becomes 0xFFFF here and so matches the bin row; a known type is refused
    // unless the result equals its row's size.
    d->size = uint16_t(negative ? 0u - value : value);
    if (type && d->size != type->size) {
        return nullptr;
    }
    return p;
}

inline uint16_t LoadBe16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

// A declared integer as a signed or unsigned 64-bit value.
bool IntegerValue(uint16_t declared, const uint8_t* v, size_t len, int64_t* out)
{
    switch (declared) {
    case VAR_U16:
        if (len < 2) return false;
        *out = LoadBe16(v);
        return true;
    // The cast through int16_t carries the sign: the bytes FF FE give -2, where u16 gives 65534.
    case VAR_I16:
        if (len < 2) return false;
        *out = int16_t(LoadBe16(v));
        return true;
    case VAR_U32:
        if (len < 4) return false;
        *out = Crypto_LoadBe32(v);
        return true;
    case VAR_I32:
        if (len < 4) return false;
        *out = int32_t(Crypto_LoadBe32(v));
        return true;
    default:
        return false;
    }
}

template <typename T>
void Put(void* dest, T value)
{
    memcpy(dest, &value, sizeof value);
}

// A longer value is cut to the capacity and a shorter one leaves the rest of dest untouched;
// valueLen in the binding keeps the full length either way.
void PutRaw(const VarBinding& b, const uint8_t* v, size_t len)
{
    memcpy(b.dest, v, len < b.capacity ? len : b.capacity);
}

// Var_Bind has already settled that the declared type can become b.type. Two bytes are written for
// u16 and i16, four for i32, u32, float and bool, in host order. A false result ends the whole
// Var_Decode.
bool Store(const VarBinding& b, uint16_t declared, const uint8_t* v, size_t len)
{
    int64_t n = 0;
    switch (b.type) {
    case VAR_STR: {
        // The capacity includes the terminator.
        if (len == 0 || b.capacity == 0) {
            return false;
        }
        // With a capacity of 8, ten characters are cut to 7 plus the terminator.
        const size_t take = len < b.capacity - 1 ? len : b.capacity - 1;
        memcpy(b.dest, v, take);
        static_cast<char*>(b.dest)[take] = 0;
        return true;
    }
    case VAR_U16:
    case VAR_I16:
        if (!IntegerValue(declared, v, len, &n)) return false;
        Put(b.dest, uint16_t(n));
        return true;
    case VAR_I32:
        if (!IntegerValue(declared, v, len, &n)) return false;
        Put(b.dest, int32_t(n));
        return true;
    case VAR_U32:
        if (declared == VAR_SFLT) {
            uint32_t scaled = 0;
            if (len < 2 || !Num_DecodeScaled16(&scaled, v[0], v[1])) return false;
            Put(b.dest, scaled);
            return true;
        }
        if (!IntegerValue(declared, v, len, &n)) return false;
        // A negative source wraps here, so an i16 of -1 arrives as 4294967295.
        Put(b.dest, uint32_t(n));
        return true;
    case VAR_FLOAT:
        if (declared == VAR_SFLT) {
            if (len < 2) return false;
            double d = 0;
            Num_DecodeScaled16ToDouble(&d, v[0], v[1]);
            Put(b.dest, float(d));
            return true;
        }
        if (!IntegerValue(declared, v, len, &n)) return false;
        Put(b.dest, float(n));
        return true;
    case VAR_BOOL:
        if (len < 1) return false;
        Put(b.dest, int32_t(v[0] != 0 ? 1 : 0));
        return true;
    case VAR_BIN:
    case VAR_IP4:
    case VAR_IP4R:
    case VAR_ENET:
    case VAR_SFLT:
        PutRaw(b, v, len);
        return true;
    default:  // u64 and i64 receive nothing
        return true;
    }
}

// A type goes into its own kind, and the numeric ones also into u32 and float. So an i16 can fill
// a float, but a u16 cannot fill an i32.
bool Convertible(uint16_t declared, uint16_t dest)
{
    if (declared == dest) {
        return true;
    }
    const bool numeric = declared == VAR_U16 || declared == VAR_U32 || declared == VAR_I16 ||
                         declared == VAR_I32 || declared == VAR_SFLT;
    return numeric && (dest == VAR_U32 || dest == VAR_FLOAT);
}

}  // namespace

void Var_ListInit(VarList* list)
{
    if (!Util_IsBadPtr(list)) {
        memset(list, 0, sizeof *list);
    }
}

// Answers 1 when the text ends after a declaration, 2 when it ends after a comma and the next call
// must go on with the list, and 0 on an error, which leaves the declarations read so far in place.
// A declaration cannot be split between two texts, and a complete list takes no more text.
int Var_ParseHeader(VarList* list, const char* text)
{
    if (Util_IsBadPtr(list) || Util_IsBadPtr(text)) {
        Err_Set(ERR_BADARG);
        return 0;
    }
    if (list->complete) {
        return 0;
    }
    const char* p = SkipGap(text);
    if (*p == 0) {
        list->complete = 1;
        return 1;
    }
    for (;;) {
        if (list->count >= VAR_LIST_MAX) {
            return 0;
        }
        VarDecl decl = {};
        p = ParseDecl(p, &decl);
        if (!p) {
            return 0;
        }
        list->vars[list->count++] = decl;
        p = SkipGap(p);
        if (*p == 0) {
            list->complete = 1;
            return 1;
        }
        if (*p != ',') {
            return 0;
        }
        p = SkipGap(p + 1);
        if (*p == 0) {
            return 2;
        }
    }
}

void Var_BindInit(VarBindings* bindings, const VarList* list)
{
    if (!Util_IsBadPtr(bindings)) {
        memset(bindings, 0, sizeof *bindings);
        bindings->list = list;
    }
}

int Var_Bind(VarBindings* bindings, const char* name, uint16_t type, void* dest, uint32_t capacity)
{
    if (Util_IsBadPtr(bindings) || Util_IsBadPtr(bindings->list) || Util_IsBadPtr(name) ||
        Util_IsBadPtr(dest)) {
        Err_Set(ERR_BADARG);
        return 0;
    }
    if (bindings->count >= VAR_BIND_MAX || type == VAR_NONE) {
        return 0;
    }
    const VarList* list = bindings->list;
    for (uint32_t i = 0; i < list->count; ++i) {
        if (strcmp(list->vars[i].name, name) == 0) {
            if (!Convertible(list->vars[i].type, type)) {
                return 0;
            }
            VarBinding& b = bindings->entries[bindings->count++];
            memset(&b, 0, sizeof b);
            CopyCut(b.name, name, strlen(name));
            b.type = type;
            b.dest = dest;
            b.capacity = capacity;
            return 1;
        }
    }
    return 0;
}

// Walks every declaration, bound or not, since a value's position depends on those before it.
// Running short answers 0, but destinations filled before that point keep their new contents.
// Bytes after the last declared value are ignored.
int Var_Decode(VarBindings* bindings, const uint8_t* values, size_t len)
{
    if (Util_IsBadPtr(bindings) || Util_IsBadPtr(bindings->list) || (len != 0 && Util_IsBadPtr(values))) {
        Err_Set(ERR_BADARG);
        return 0;
    }
    for (uint32_t i = 0; i < bindings->count; ++i) {
        bindings->entries[i].found = 0;
        bindings->entries[i].valueLen = 0;
    }
    const VarList* list = bindings->list;
    size_t pos = 0;
    for (uint32_t i = 0; i < list->count; ++i) {
        const VarDecl& decl = list->vars[i];
        // pos never passes len, because each branch below checks left before taking bytes, so this
        // cannot wrap.
        const size_t left = len - pos;
        const uint8_t* value = values + pos;
        size_t valueLen;
        size_t take;
        if (decl.size == 0) {
            const void* zero = left ? memchr(value, 0, left) : nullptr;
            if (!zero) {
                return 0;
            }
            valueLen = size_t(static_cast<const uint8_t*>(zero) - value);
            take = valueLen + 1;
        } else if (decl.size == 0xFFFF) {
            // The bytes 00 03 61 62 63 give a length of 3 and take 5; the prefix must be there
            // before it is read.
            if (left < 2 || left - 2 < LoadBe16(value)) {
                return 0;
            }
            valueLen = LoadBe16(value);
            value += 2;
            take = valueLen + 2;
        } else {
            if (left < decl.size) {
                return 0;
            }
            valueLen = decl.size;
            take = valueLen;
        }
        pos += take;
        for (uint32_t j = 0; j < bindings->count; ++j) {
            VarBinding& b = bindings->entries[j];
            if (strcmp(b.name, decl.name) == 0) {
                b.found = 1;
                b.valueLen = uint32_t(valueLen);
                if (!Store(b, decl.type, value, valueLen)) {
                    return 0;
                }
                break;
            }
        }
    }
    return 1;
}

int Var_ReadNewKeys(LinkKeyBlock* mgmt, LinkKeyBlock* ping, const uint8_t* msg, size_t len)
{
    if (Util_IsBadPtr(mgmt) || Util_IsBadPtr(ping) || Util_IsBadPtr(msg)) {
        Err_Set(ERR_BADARG);
        return 0;
    }
    static const char kPrefix[] = "++VAR ";
    const size_t prefixLen = sizeof kPrefix - 1;
    if (len < prefixLen + 1) {
        return 0;
    }
    for (size_t i = 0; i < prefixLen; ++i) {
        if (Ascii_ToLower(msg[i]) != Ascii_ToLower(kPrefix[i])) {
            return 0;
        }
    }
    // The terminator must lie inside the message before the text may be parsed as a C string.
    const void* zero = memchr(msg + prefixLen, 0, len - prefixLen);
    if (!zero) {
        return 0;
    }
    const size_t marker = size_t(static_cast<const uint8_t*>(zero) - msg) + 1;
    if (marker >= len || msg[marker] != 'I' || len - marker - 1 < 3) {
        return 0;
    }
    VarList list;
    Var_ListInit(&list);
    if (Var_ParseHeader(&list, reinterpret_cast<const char*>(msg + prefixLen)) != 1) {
        return 0;
    }

    // Decoded into temporaries: the key blocks change only when all four are good.
    static const char* const kNames[4] = {"fwekey", "fwhkey", "pingekey", "pinghkey"};
    uint8_t keys[4][16];
    VarBindings bindings;
    Var_BindInit(&bindings, &list);
    int ok = 1;
    for (int i = 0; i < 4 && ok; ++i) {
        ok = Var_Bind(&bindings, kNames[i], VAR_BIN, keys[i], sizeof keys[i]);
    }
    ok = ok && Var_Decode(&bindings, msg + marker + 1, len - marker - 1);
    for (int i = 0; i < 4 && ok; ++i) {
        // entries[i] belongs to keys[i] because Var_Bind appends in order. The length is checked
        // as well, since a 20-byte value would be cut to 16 and a 10-byte one would leave the rest
        // of the key unset.
        ok = bindings.entries[i].found && bindings.entries[i].valueLen == sizeof keys[i];
    }
    if (ok) {
        memcpy(mgmt->encKey, keys[0], 16);
        memcpy(mgmt->macKey, keys[1], 16);
        memcpy(ping->encKey, keys[2], 16);
        memcpy(ping->macKey, keys[3], 16);
        mgmt->encKeyLen = mgmt->macKeyLen = 16;
        ping->encKeyLen = ping->macKeyLen = 16;
    }
    // The steps since the binding clear ok instead of returning, so the temporary keys are wiped
    // after a failure too.
    Secret_Wipe(keys, sizeof keys);
    Secret_Wipe(&bindings, sizeof bindings);
    return ok;
}
