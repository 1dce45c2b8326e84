// NATPOOL: keyword and value pairs - NAME, IPRANGE or IPPOOL {...}, TYPE, PROXYARP, EXPIRE,
// MAXSTATES - in any order.
#include "cfgparser/sections/CfgNatPools.h"

#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgNameIndex.h"
#include "cfgparser/engine/CfgReport.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgIfaceSets.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgSections.h"
#include "foundation/Ascii.h"
#include "foundation/StrNumber.h"

namespace {

// Turns each NAT pool line into a record in a chunk store and enters the finished pool in a name
// index. The line reader walks the keywords and leaves the IPPOOL block to a helper; both record
// where the pool's addresses come from, which is how a second source is noticed. Lookups by name
// go through the index, while access by position reads the store. Begin must run before any line,
// and store and index are released together.
constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";
constexpr const char* kEndOfLine = "Unexpected end of line";
constexpr const char* kOneSource = "Only one IPRANGE or one IPPOOL can be configured per NATPool";
constexpr const char* k16Bit = "Expected numerical 16-bit value";

const char* PoolName(const CfgNatPool* pool) { return pool->name; }

VChunk s_pools;
CfgNameIndex<CfgNatPool, PoolName> s_index;

// Reads the next word as a number from 0 to 65535, so 65536 is refused. The target is written only
// on success and otherwise keeps its earlier value, such as a default.
bool Value16(char** cursor, int32_t site, uint16_t* into, CfgParseCtx* ctx) {
    char* word = Cfg_NextToken(cursor);
    uint32_t n = 0;
    if (*word == '\0') return Cfg_Error(ctx, site, word, kEndOfLine), false;
    if (Str_ParseULong(&n, word, -1, nullptr, 10) == 0 || n > 0xFFFF) return Cfg_Error(ctx, site, word, k16Bit), false;
    *into = uint16_t(n);
    return true;
}

bool ReadIpPool(CfgNatPool* pool, char** cursor, CfgParseCtx* ctx) {
    char* at = *cursor;
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 279, at, "Expected braced section"), false;
    pool->flags |= CfgNatPool_FromIpPool;
    char* word = Cfg_NextToken(&block);
    if (*word == '\0') return Cfg_Error(ctx, 283, word, kEndOfLine), false;
    for (; *word; word = Cfg_NextToken(&block)) {
        if (Str_EqualNoCase(word, "NAME")) {
            if (pool->source != CfgNatPoolAddresses::None) return Cfg_Error(ctx, 291, word, kOneSource), false;
            char* name = Cfg_NextToken(&block);
            if (*name == '\0') return Cfg_Error(ctx, 293, name, kEndOfLine), false;
            Str_CopyN(pool->ipPoolName, sizeof pool->ipPoolName, name, sizeof pool->ipPoolName - 1);
        } else if (Str_EqualNoCase(word, "NUM")) {
            if (!Value16(&block, 299, &pool->count, ctx)) return false;
        }
        // Any other word is skipped.
    }
    // Zero covers both a block without NUM and an explicit NUM 0.
    if (pool->count == 0) {
        return Cfg_Error(ctx, 307, nullptr, "The number of IP Addresses to retrieve from IPPool must be specified"), false;
    }
    // The source is set only once the block has passed its checks; an IPRANGE later on the line is
    // then refused.
    pool->source = CfgNatPoolAddresses::IpPool;
    pool->range = nullptr;
    return true;
}

// Parses one pool line. The loop starts with the token already split off by the caller and goes on
// in the rest of the line, so the first keyword gets the same treatment as the others.
int32_t ReadLine(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    auto* pool = static_cast<CfgNatPool*>(VChunk_Alloc(&s_pools));
    if (pool == nullptr) return Cfg_ErrorNoLine(ctx, 246, kOutOfMemory);
    pool->flags = CfgNatPool_Created;
    // Defaults come before the loop so that EXPIRE and MAXSTATES can overwrite them.
    pool->expire = 180;
    pool->maxStates = 16368;
    char* cursor = rest;
    for (char* word = token; *word; word = Cfg_NextToken(&cursor)) {
        if (Str_EqualNoCase(word, "NAME")) {
            char* name = Cfg_NextToken(&cursor);
            if (*name == '\0') return Cfg_Error(ctx, 262, name, kEndOfLine);
            Str_CopyN(pool->name, sizeof pool->name, name, sizeof pool->name - 1);
        } else if (Str_EqualNoCase(word, "IPRANGE")) {
            if (pool->source != CfgNatPoolAddresses::None) return Cfg_Error(ctx, 269, word, kOneSource);
            while (Ascii_IsBlank(*cursor)) ++cursor;
            // The expression parser moves the cursor, so the start is kept to let the error point
            // at the expression.
            char* at = cursor;
            CfgNetValue* range = Cfg_ParseNetExpr(nullptr, &cursor, ctx);
            if (range == nullptr) return 0;
            if (!Cfg_IsSimpleNetValue(range)) return Cfg_Error(ctx, 271, at, "Expected 'simple' network object");
            pool->range = range;
            pool->source = CfgNatPoolAddresses::Range;
        } else if (Str_EqualNoCase(word, "IPPOOL")) {
            if (!ReadIpPool(pool, &cursor, ctx)) return 0;
        } else if (Str_EqualNoCase(word, "TYPE")) {
            char* type = Cfg_NextToken(&cursor);
            if (*type == '\0') return Cfg_Error(ctx, 318, type, kEndOfLine);
            // Type bits are added to the flags, which already hold the created mark, so they must
            // be ORed in and not assigned.
            if (Str_EqualNoCase(type, "FIXED")) pool->flags |= CfgNatPool_Fixed;
            else if (Str_EqualNoCase(type, "STATELESS")) pool->flags |= CfgNatPool_Stateless;
            else if (Str_EqualNoCase(type, "STATEFUL")) pool->flags |= CfgNatPool_Stateful;
            else return Cfg_Error(ctx, 327, type, "NATPool must be of type FIXED|STATELESS|STATEFUL");
        } else if (Str_EqualNoCase(word, "EXPIRE")) {
            // Only the words read so far count: TYPE STATEFUL has to stand before EXPIRE to avoid
            // the warning. The value is read in either case, since otherwise the number would be
            // taken for the next keyword.
            if (!(pool->flags & CfgNatPool_Stateful)) {
                Cfg_Warn(ctx, 333, "EXPIRE setting makes only sense on STATEFUL pool. Ignoring...");
            }
            if (!Value16(&cursor, 335, &pool->expire, ctx)) return 0;
        } else if (Str_EqualNoCase(word, "PROXYARP")) {
            pool->proxyArp = Cfg_ParseIfaceRef(nullptr, -1, &cursor, ctx);
            if (pool->proxyArp == nullptr) return 0;
        } else if (Str_EqualNoCase(word, "MAXSTATES")) {
            if (!(pool->flags & CfgNatPool_Stateful)) {
                Cfg_Warn(ctx, 346, "MAXSTATES setting makes only sense on STATEFUL pool. Ignoring...");
            }
            char* value = Cfg_NextToken(&cursor);
            if (*value == '\0') return Cfg_Error(ctx, 348, value, kEndOfLine);
            // Parsed directly and not through the 16-bit helper, so values above 65535 are
            // accepted here.
            if (Str_ParseULong(&pool->maxStates, value, -1, nullptr, 10) == 0) {
                return Cfg_Error(ctx, 348, value, "Expected numerical value");
            }
        } else {
            return Cfg_Error(ctx, 353, word, "Unknown argument");
        }
    }
    pool->line = ctx->line;
    pool->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    // Indexing comes last, so a line that failed earlier cannot be found by name. The new record
    // is the last in the store: with three pools its position is 2. Disabled pools are indexed as
    // well, so a caller of the lookup must check the disabled field.
    s_index.Add(s_pools, s_pools.count - 1);
    return 1;
}

}  // namespace

CfgNatPool* Cfg_FindNatPool(const char* name) { return s_index.Find(name); }

uint32_t Cfg_NatPoolCount() { return s_pools.count; }

const CfgNatPool* Cfg_NatPoolAt(uint32_t index) { return VChunk_At<CfgNatPool>(s_pools, index); }

int32_t CfgSect_NatPool(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        s_index.Init();
        return VChunk_Init(&s_pools, sizeof(CfgNatPool), 0) ? 1 : Cfg_ErrorNoLine(ctx, 124, kOutOfMemory);
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        return ReadLine(phase, rest, token, ctx);
    case CfgPhase_Free:
        Cfg_ReleaseNatPools();
        return 1;
    default:
        return 1;
    }
}

// The index was built over the records in this store, so it is cleared along with them; otherwise
// a later lookup could reach a freed pool.
void Cfg_ReleaseNatPools() {
    VChunk_Free(&s_pools);
    s_index.Clear();
    Cfg_StoresReleased();
}
