// The line parsers of the IPSEC section and what they share: each owns one store, created in
// the Begin phase and freed in the Free phase; a line appends its record before it checks
// anything, so a failed line leaves a half-filled record behind (the parse aborts anyway).
#pragma once

#include <cstdint>

#include "cfgparser/CfgSectionHandler.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgNameIndex.h"
#include "cfgparser/engine/CfgStore.h"
#include "foundation/StrNumber.h"

// Sub-parsers: (phase, rest of the line behind the word, the word after the keyword, context)
// in the line phases; (phase, null, null, context) in the others.
int32_t CfgIpsec_ParseAlgorithm(int32_t phase, char* rest, char* name, CfgParseCtx* ctx);
int32_t CfgIpsec_ParseLife(int32_t phase, char* rest, char* name, CfgParseCtx* ctx);
int32_t CfgIpsec_ParseProposal(int32_t phase, char* rest, char* name, CfgParseCtx* ctx);
int32_t CfgIpsec_ParseProposalChain(int32_t phase, char* rest, char* name, CfgParseCtx* ctx);
int32_t CfgIpsec_ParseProposalList(int32_t phase, char* rest, char* name, CfgParseCtx* ctx);
int32_t CfgIpsec_ParseId(int32_t phase, char* rest, char* name, CfgParseCtx* ctx);
int32_t CfgIpsec_ParseIdList(int32_t phase, char* rest, char* name, CfgParseCtx* ctx);
int32_t CfgIpsec_ParseAuth(int32_t phase, char* rest, char* name, CfgParseCtx* ctx);
int32_t CfgIpsec_ParseRemoteId(int32_t phase, char* rest, char* keyType, CfgParseCtx* ctx);
int32_t CfgIpsec_ParseLdap(int32_t phase, char* rest, char* server, CfgParseCtx* ctx);
int32_t CfgIpsec_ParseConn(int32_t phase, char* rest, char* name, CfgParseCtx* ctx);
int32_t CfgIpsec_ParseConfigModePool(int32_t phase, char* rest, char* word, CfgParseCtx* ctx);

namespace cfgipsec {

constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";
constexpr const char* kEndOfLine = "Unexpected end of line";

// One store and, for named kinds, its index.
template <class Rec>
struct Store {
    VChunk records{};
    bool setUp = false;

    Rec* Append() { return setUp ? static_cast<Rec*>(VChunk_Alloc(&records)) : nullptr; }
    uint32_t Count() const { return records.count; }
    Rec* At(uint32_t i) const { return VChunk_At<Rec>(records, i); }
};

template <class Rec>
const char* NameOf(const Rec* record) {
    return record->name;
}

// A look-up compares the whole word with the stored (cut) name, so a name longer than its
// field can be defined but never named.
template <class Rec>
struct NamedStore : Store<Rec> {
    CfgNameIndex<Rec, NameOf<Rec>> index;
    Rec* Find(const char* name) const { return this->setUp ? index.Find(name) : nullptr; }
};

// The non-line phases of a stored kind: Begin creates the store, Free frees it after
// `release` has freed what each record owns. Other phases succeed.
template <class Rec>
int32_t StorePhase(Store<Rec>& store, int32_t phase, CfgParseCtx* ctx, int32_t createSite,
                   void (*release)(Rec*) = nullptr) {
    if (phase == CfgPhase_Begin) {
        if (!VChunk_Init(&store.records, sizeof(Rec), 0)) return Cfg_ErrorNoLine(ctx, createSite, kOutOfMemory);
        store.setUp = true;
        return 1;
    }
    if (phase == CfgPhase_Free) {
        for (uint32_t i = 0; release && i < store.records.count; ++i) release(store.At(i));
        VChunk_Free(&store.records);
        store.setUp = false;
    }
    return 1;
}

template <class Rec>
int32_t NamedStorePhase(NamedStore<Rec>& store, int32_t phase, CfgParseCtx* ctx, int32_t createSite,
                        void (*release)(Rec*) = nullptr) {
    if (phase == CfgPhase_Begin) store.index.Init();
    if (phase == CfgPhase_Free) store.index.Clear();
    return StorePhase<Rec>(store, phase, ctx, createSite, release);
}

struct NameChecks {
    int32_t appendSite;
    int32_t collisionSite;
    const char* collisionMessage;
};

// The start of a named line: the record is appended, the name checked and looked up in its own
// store, then stored (cut to the field) and indexed. Null with the error recorded.
template <class Rec>
Rec* StartNamedLine(NamedStore<Rec>& store, char* name, CfgParseCtx* ctx, const NameChecks& checks,
                    int32_t (*preCheck)(char* name, CfgParseCtx* ctx) = nullptr) {
    Rec* record = store.Append();
    if (record == nullptr) {
        Cfg_ErrorNoLine(ctx, checks.appendSite, kOutOfMemory);
        return nullptr;
    }
    if (preCheck && !preCheck(name, ctx)) return nullptr;
    if (!Cfg_CheckName(name, ctx)) return nullptr;
    if (store.Find(name)) {
        Cfg_Error(ctx, checks.collisionSite, name, checks.collisionMessage);
        return nullptr;
    }
    Str_CopyN(record->name, sizeof record->name, name, sizeof record->name - 1);
    store.index.Add(store.records, store.records.count - 1);
    return record;
}

template <class Rec>
int32_t FinishLine(Rec* record, int32_t phase, CfgParseCtx* ctx) {
    record->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    record->line = ctx->line;
    return 1;
}

inline bool IsLinePhase(int32_t phase) { return phase == CfgPhase_Line || phase == CfgPhase_RemLine; }

// "Unknown %s \"%s\"" without echoing a quoted or secret word.
int32_t Unknown(CfgParseCtx* ctx, int32_t site, const char* what, char* word);
// A decimal number behind an option: "Unexpected end of line" or "Expected numerical value".
int32_t ReadNumber(CfgParseCtx* ctx, char** cursor, int32_t site, uint32_t* value);
// Appends to an owned pointer array that grows geometrically; false when memory runs out.
bool AppendPointer(void*** array, uint32_t* count, uint32_t* capacity, void* item);
// "This firewall is not configured to support %s (only supported in IKE v%d)".
int32_t NeedsIkeVersion(CfgParseCtx* ctx, int32_t site, char* keyword, int version);

}  // namespace cfgipsec
