// IPSEC lines that build the cryptographic proposals: ALGORITHM, LIFE, PROPOSAL,
// PROPOSALCHAIN and PROPOSALLIST.
#include <cstdlib>
#include <cstring>

#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/sections/CfgIpsec.h"
#include "cfgparser/sections/CfgIpsecParsers.h"
#include "foundation/Format.h"

using namespace cfgipsec;

namespace {

// Turns five kinds of configuration line into linked records held in four file-wide stores.
// Algorithms and lifetimes are looked up by name when a proposal is read, and proposals when a
// chain or a list is read, so a name has to be defined on an earlier line than its use. The links
// are plain pointers into these stores and lose their target once its Free phase has run. Each
// parser reads its words first and then checks the finished record as a whole, since options may
// come in varying order. The parsers test counts, modes and pointers they never set, so they rely
// on records arriving zeroed.
NamedStore<CfgAlgorithm> s_algorithms;
NamedStore<CfgLifetime> s_lifetimes;
NamedStore<CfgProposal> s_proposals;
NamedStore<CfgProposalList> s_lists;

// Frees only the pointer array that the list owns; the proposals it points at belong to
// s_proposals. It also runs for lists whose line failed halfway, where entries may still be null,
// which free accepts.
void ReleaseList(CfgProposalList* list) {
    std::free(list->entries);
    list->entries = nullptr;
}

// The end of the line, where "missing" errors point.
char* EndOf(char* cursor) { return cursor + std::strlen(cursor); }

// Matches without regard to case and leaves the cursor behind the word, ready for TYPE. The kind
// stored here later decides which proposal option may name the algorithm.
int32_t ReadKind(CfgParseCtx* ctx, char** cursor, CfgAlgorithm* algorithm) {
    char* word = Cfg_NextToken(cursor);
    if (*word == '\0') return Cfg_Error(ctx, 2341, word, kEndOfLine);
    static const struct {
        const char* word;
        int32_t kind;
    } kinds[] = {{"CIPHER", CfgAlgo_Cipher}, {"HASH", CfgAlgo_Hash}, {"HMAC", CfgAlgo_Hmac}, {"IPCOMP", CfgAlgo_IpComp}};
    for (const auto& k : kinds) {
        if (Str_EqualNoCase(word, k.word)) {
            algorithm->kind = k.kind;
            return 1;
        }
    }
    return Unknown(ctx, 2352, "algorithm type", word);
}

// Key sizes of a cipher are made consistent: each adjustment is a warning.
void AdjustCipherSizes(CfgParseCtx* ctx, CfgAlgorithm* a, char* end) {
    // The sizes are judged together after the whole line is read, so the warnings point at the end
    // of the line instead of at one option. The position is cleared again below so that it does
    // not stick to later messages.
    ctx->errorPos = end;
    // The maximum is never changed and wins over the other two. With min 256, max 128 and
    // preferred 512, min drops to 128, the second test passes, and the third cuts preferred to
    // 128. The result always satisfies min <= preferred <= max.
    if (a->maxKeySize < a->minKeySize) {
        Cfg_Warn(ctx, 2531,
                 Str_FormatTemp("Min key size is larger than max key size, adjusting min key size to %lu bits",
                                static_cast<unsigned long>(a->maxKeySize)));
        a->minKeySize = a->maxKeySize;
    }
    if (a->defaultKeySize < a->minKeySize) {
        Cfg_Warn(ctx, 2538,
                 Str_FormatTemp("Preferred key size is smaller than min key size, adjusting preferred key size "
                                "to %lu bits",
                                static_cast<unsigned long>(a->minKeySize)));
        a->defaultKeySize = a->minKeySize;
    }
    if (a->maxKeySize < a->defaultKeySize) {
        Cfg_Warn(ctx, 2543,
                 Str_FormatTemp("Preferred key size is larger than max key size, adjusting preferred key size "
                                "to %lu bits",
                                static_cast<unsigned long>(a->maxKeySize)));
        a->defaultKeySize = a->maxKeySize;
    }
    ctx->errorPos = nullptr;
}

// An algorithm of the given kind, or "none" where allowed (answers null then).
int32_t ReadAlgorithm(CfgParseCtx* ctx, char** cursor, int32_t kind, bool noneAllowed, int32_t missingSite,
                      int32_t unknownSite, const char* unknownMessage, CfgAlgorithm** target) {
    char* word = Cfg_NextToken(cursor);
    if (*word == '\0') return Cfg_Error(ctx, missingSite, word, kEndOfLine);
    // Tested before the look-up, so an algorithm that is itself named "none" cannot be reached
    // where none is allowed. The null stored here looks the same as an option that was never
    // given, so CheckProposal treats "CIPHER none" as no cipher.
    if (noneAllowed && Str_EqualNoCase(word, "none")) {
        *target = nullptr;
        return 1;
    }
    CfgAlgorithm* algorithm = Cfg_FindAlgorithm(word);
    // A known name of the wrong kind gets the same error as an unknown one: CIPHER followed by the
    // name of an HMAC algorithm reports "Unknown cipher algorithm".
    if (algorithm == nullptr || algorithm->kind != kind) return Cfg_Error(ctx, unknownSite, word, unknownMessage);
    *target = algorithm;
    return 1;
}

// Shared by PROPOSAL and PROPOSALCHAIN, which pass their own error sites. The target is
// overwritten before the check, so an unknown name leaves it null in a record whose line has
// failed.
int32_t ReadLifetime(CfgParseCtx* ctx, char** cursor, int32_t missingSite, int32_t unknownSite,
                     CfgLifetime** target) {
    char* word = Cfg_NextToken(cursor);
    if (*word == '\0') return Cfg_Error(ctx, missingSite, word, kEndOfLine);
    *target = Cfg_FindLifetime(word);
    if (*target == nullptr) return Cfg_Error(ctx, unknownSite, word, "Unknown lifetime");
    return 1;
}

// Runs once all options are read, because a missing algorithm shows only at the end of the line.
// HASH, HMAC and IPCOMP are already refused for the wrong type while reading; CIPHER is not, which
// is why the AH case tests for it here.
int32_t CheckProposal(CfgParseCtx* ctx, const CfgProposal* p) {
    const char* name = p->name;
    switch (p->type) {
    case CfgProposal_Ike:
        if (!p->hash) return Cfg_ErrorF(ctx, 2773, nullptr, "HASH algorithm not set for IKE proposal %s", name);
        if (!p->cipher) return Cfg_ErrorF(ctx, 2779, nullptr, "CIPHER algorithm not set for IKE proposal %s", name);
        break;
    case CfgProposal_Ah:
        if (!p->hmac) return Cfg_ErrorF(ctx, 2786, nullptr, "HMAC algorithm not set for AH proposal %s", name);
        if (p->cipher) return Cfg_ErrorF(ctx, 2792, nullptr, "CIPHER algorithm set for AH proposal %s", name);
        break;
    case CfgProposal_Esp:
        if (!p->hmac && !p->cipher) {
            return Cfg_ErrorF(ctx, 2804, nullptr, "Neither HMAC nor CIPHER algorithm set for ESP proposal %s", name);
        }
        break;
    case CfgProposal_IpComp:
        if (!p->compression) {
            return Cfg_ErrorF(ctx, 2810, nullptr, "Compression algorithm not set for IPCOMP proposal %s", name);
        }
        break;
    default:
        break;
    }
    return 1;
}

int32_t CheckChain(CfgParseCtx* ctx, CfgProposal* chain, char* end) {
    // The chain's lifetime fills in only members that have none. It is written into the shared
    // proposal record, so it also shows wherever else that proposal is used, and a later chain
    // with a different LIFE no longer changes it.
    if (chain->lifetime) {
        for (uint32_t i = 0; i < chain->memberCount; ++i) {
            if (chain->members[i]->lifetime == nullptr) chain->members[i]->lifetime = chain->lifetime;
        }
    }
    // Has to come before the first member is read below.
    if (chain->memberCount == 0) return Cfg_Error(ctx, 2946, end, "Expected proposal name");
    bool firstIke = chain->members[0]->type == CfgProposal_Ike;
    int32_t ah = 0, esp = 0;
    for (uint32_t i = 0; i < chain->memberCount; ++i) {
        const CfgProposal* m = chain->members[i];
        // Comes before the mix test, where a chain would merely count as non-IKE. It also catches
        // a chain that names itself, which the look-up can find because the name is indexed before
        // the members are read.
        if (m->type == CfgProposal_Chain) return Cfg_Error(ctx, 2965, nullptr, "Nested proposal-chain");
        // Mode 2 (TUNNEL) beats mode 1 (TRANSPORT) whatever the order: members with modes 1, 2, 1
        // take the chain from 0 to 1 to 2, where it stays. If no member sets a mode, the chain
        // keeps 0.
        if (m->mode == 1 && chain->mode == 0) chain->mode = 1;
        if (m->mode == 2) chain->mode = 2;
        bool ike = m->type == CfgProposal_Ike;
        if (firstIke != ike) {
            return Cfg_ErrorF(ctx, firstIke ? 2984 : 2981, nullptr,
                              "IKE- and IPsec-proposals mixed in proposal-chain %s", chain->name);
        }
        // One AH and one ESP may stand together in a chain. IKE and IPCOMP members are not
        // counted, so only the member limit bounds them.
        if (m->type == CfgProposal_Ah && ++ah > 1) {
            return Cfg_ErrorF(ctx, 2994, nullptr, "More than one AH proposal in proposal-chain %s", chain->name);
        }
        if (m->type == CfgProposal_Esp && ++esp > 1) {
            return Cfg_ErrorF(ctx, 2996, nullptr, "More than one ESP proposal in proposal-chain %s", chain->name);
        }
    }
    return 1;
}

// Needs at least one entry, which the caller ensures. An entry that is still a chain has the chain
// type, so it counts as non-IKE whatever its members are.
int32_t CheckList(CfgParseCtx* ctx, const CfgProposalList* list) {
    bool ike = list->entries[0]->type == CfgProposal_Ike;
    for (uint32_t i = 0; i < list->entryCount; ++i) {
        const CfgProposal* entry = list->entries[i];
        if (i > 0 && (entry->type == CfgProposal_Ike) != ike) {
            return Cfg_ErrorF(ctx, ike ? 3166 : 3169, nullptr, "IKE- and IPsec-proposals mixed in proposal-list %s",
                              list->name);
        }
        // Looks at the entry's own lifetime, so a chain of several members needs a LIFE of its own
        // even when each member has one.
        if (entry->lifetime == nullptr) {
            return Cfg_ErrorF(ctx, 3173, nullptr, "Lifetime undefined for proposal %s", entry->name);
        }
    }
    // Reading the lifetime without a null test relies on the loop above having refused entries
    // that lack one. This only prints a warning; the line still succeeds and the stored number
    // stays as it is.
    if (ike && list->entries[0]->lifetime->hardKilobytes != 0) {
        Cfg_Printf("CFG Warning: IKE proposal list \"%s\" : Not possible to limit the IKE lifetime in kilobytes. "
                   "Ignoring setting.\r\n",
                   list->name);
    }
    return 1;
}

}  // namespace

// Expects the kind, then TYPE with a quoted string, then any number of size options. The record is
// findable by name as soon as StartNamedLine returns, before its kind is known.
int32_t CfgIpsec_ParseAlgorithm(int32_t phase, char* rest, char* name, CfgParseCtx* ctx) {
    if (!IsLinePhase(phase)) return NamedStorePhase(s_algorithms, phase, ctx, 2303);
    CfgAlgorithm* a = StartNamedLine(s_algorithms, name, ctx,
                                     {2323, 2333, "Name collides with previously defined Algorithm name"});
    if (a == nullptr) return 0;
    char* cursor = rest;
    if (!ReadKind(ctx, &cursor, a)) return 0;
    char* word = Cfg_NextToken(&cursor);
    if (*word == '\0') return Cfg_Error(ctx, 2357, word, kEndOfLine);
    if (!Str_EqualNoCase(word, "TYPE")) return Cfg_Error(ctx, 2360, word, "Expected \"TYPE\"");
    char* type = Cfg_NextQuoted(&cursor);
    if (type == nullptr) return Cfg_Error(ctx, 2362, nullptr, "Expected quoted string value");
    // A string of 31 characters passes and one of 32 fails, which leaves room for the terminator
    // in 32 bytes. The site table is indexed by kind, so a new kind needs its own slot here.
    if (std::strlen(type) >= 32) {
        static const int32_t sites[] = {0, 2368, 2418, 2433, 2448};
        return Cfg_ErrorF(ctx, sites[a->kind], type, "Algorithm name too long. Max %d characters", 32);
    }
    Str_CopyN(a->type, sizeof a->type, type, sizeof a->type - 1);
    // An empty word marks the end of the line. Options may come in any order, and a repeated one
    // overwrites the earlier value.
    for (word = Cfg_NextToken(&cursor); *word; word = Cfg_NextToken(&cursor)) {
        uint32_t* target = nullptr;
        int32_t site = 0;
        if (Str_EqualNoCase(word, "MIN_KEY_SIZE")) {
            target = &a->minKeySize;
            site = 2484;
        } else if (Str_EqualNoCase(word, "MAX_KEY_SIZE")) {
            target = &a->maxKeySize;
            site = 2497;
        } else if (Str_EqualNoCase(word, "DEFAULT_KEY_SIZE") || Str_EqualNoCase(word, "PREFERRED_KEY_SIZE")) {
            target = &a->defaultKeySize;
            site = 2508;
        } else {
            return Unknown(ctx, 2512, "parameter", word);
        }
        if (!ReadNumber(ctx, &cursor, site, target)) return 0;
    }
    // Has to wait until the loop has seen every size. Hashes, HMACs and IPCOMP algorithms keep
    // their sizes exactly as written.
    if (a->kind == CfgAlgo_Cipher) AdjustCipherSizes(ctx, a, EndOf(cursor));
    return FinishLine(a, phase, ctx);
}

int32_t CfgIpsec_ParseLife(int32_t phase, char* rest, char* name, CfgParseCtx* ctx) {
    if (!IsLinePhase(phase)) return NamedStorePhase(s_lifetimes, phase, ctx, 2200);
    CfgLifetime* life =
        StartNamedLine(s_lifetimes, name, ctx, {2218, 2227, "Name collides with previously defined LIFE name"});
    if (life == nullptr) return 0;
    char* cursor = rest;
    for (char* word = Cfg_NextToken(&cursor); *word; word = Cfg_NextToken(&cursor)) {
        if (Str_EqualNoCase(word, "SOFT")) {
            // Both SOFT numbers must be present and numeric, but they are read into locals and
            // dropped; only the HARD limits reach the record.
            uint32_t seconds = 0, kilobytes = 0;
            if (!ReadNumber(ctx, &cursor, 2243, &seconds) || !ReadNumber(ctx, &cursor, 2244, &kilobytes)) return 0;
        } else if (Str_EqualNoCase(word, "HARD")) {
            // Seconds come first, then kilobytes: "HARD 3600 0" stores hardSeconds 3600 and
            // hardKilobytes 0, and a zero there keeps CheckList from warning about IKE lists.
            if (!ReadNumber(ctx, &cursor, 2249, &life->hardSeconds) ||
                !ReadNumber(ctx, &cursor, 2250, &life->hardKilobytes)) {
                return 0;
            }
        } else {
            return Unknown(ctx, 2254, "parameter", word);
        }
    }
    return FinishLine(life, phase, ctx);
}

int32_t CfgIpsec_ParseProposal(int32_t phase, char* rest, char* name, CfgParseCtx* ctx) {
    if (!IsLinePhase(phase)) return NamedStorePhase(s_proposals, phase, ctx, 2599);
    CfgProposal* p =
        StartNamedLine(s_proposals, name, ctx, {2617, 2626, "Name collides with previously defined Proposal name"});
    if (p == nullptr) return 0;
    char* cursor = rest;
    // The type has to come first because the option checks in the loop below depend on it.
    char* type = Cfg_NextToken(&cursor);
    if (*type == '\0') return Cfg_Error(ctx, 2634, type, kEndOfLine);
    if (Str_EqualNoCase(type, "ESP")) {
        p->type = CfgProposal_Esp;
    } else if (Str_EqualNoCase(type, "AH")) {
        p->type = CfgProposal_Ah;
    } else if (Str_EqualNoCase(type, "IPCOMP")) {
        p->type = CfgProposal_IpComp;
    } else if (Str_EqualNoCase(type, "ISAKMP") || Str_EqualNoCase(type, "IKE")) {
        p->type = CfgProposal_Ike;
    } else {
        return Unknown(ctx, 2647, "proposal type", type);
    }
    for (char* word = Cfg_NextToken(&cursor); *word; word = Cfg_NextToken(&cursor)) {
        // Stays 1 for TUNNEL and TRANSPORT, which take no argument; the reading helpers set it to
        // 0 after recording their own error.
        int32_t ok = 1;
        if (Str_EqualNoCase(word, "TUNNEL")) {
            p->mode = 2;
        } else if (Str_EqualNoCase(word, "TRANSPORT")) {
            p->mode = 1;
        } else if (Str_EqualNoCase(word, "CIPHER")) {
            ok = ReadAlgorithm(ctx, &cursor, CfgAlgo_Cipher, true, 2671, 2683, "Unknown cipher algorithm", &p->cipher);
        } else if (Str_EqualNoCase(word, "HASH")) {
            if (p->type != CfgProposal_Ike) return Cfg_Error(ctx, 2695, word, "HASH specified for non-IKE proposal");
            ok = ReadAlgorithm(ctx, &cursor, CfgAlgo_Hash, false, 2697, 2701, "Unknown hash algorithm", &p->hash);
        } else if (Str_EqualNoCase(word, "HMAC")) {
            if (p->type != CfgProposal_Esp && p->type != CfgProposal_Ah) {
                return Cfg_Error(ctx, 2711, word, "HMAC specified for non-IPsec proposal");
            }
            ok = ReadAlgorithm(ctx, &cursor, CfgAlgo_Hmac, true, 2713, 2725, "Unknown HMAC algorithm", &p->hmac);
        } else if (Str_EqualNoCase(word, "IPCOMP")) {
            if (p->type != CfgProposal_IpComp) {
                return Cfg_Error(ctx, 2737, word, "IPCOMP specified for non-IPcomp proposal");
            }
            ok = ReadAlgorithm(ctx, &cursor, CfgAlgo_IpComp, false, 2739, 2743, "Unknown IPComp algorithm",
                               &p->compression);
        } else if (Str_EqualNoCase(word, "LIFE")) {
            ok = ReadLifetime(ctx, &cursor, 2753, 2757, &p->lifetime);
        } else {
            return Unknown(ctx, 2763, "parameter", word);
        }
        if (!ok) return 0;
    }
    if (!CheckProposal(ctx, p)) return 0;
    return FinishLine(p, phase, ctx);
}

int32_t CfgIpsec_ParseProposalChain(int32_t phase, char* rest, char* name, CfgParseCtx* ctx) {
    // The chains live in the proposal store, which PROPOSAL sets up and frees.
    if (!IsLinePhase(phase)) return 1;
    // Chains and plain proposals share one name space, so a chain cannot reuse a proposal's name,
    // and Cfg_FindProposal may return either kind.
    CfgProposal* chain =
        StartNamedLine(s_proposals, name, ctx, {2864, 2873, "Name collides with previously defined Proposal name"});
    if (chain == nullptr) return 0;
    chain->type = CfgProposal_Chain;
    char* cursor = rest;
    for (char* word = Cfg_NextToken(&cursor); *word; word = Cfg_NextToken(&cursor)) {
        // LIFE is a keyword only before the first member. After that the same word is looked up as
        // a proposal name, so "LIFE a p1 LIFE b" fails unless a proposal is called LIFE.
        if (chain->memberCount == 0 && Str_EqualNoCase(word, "LIFE")) {
            if (!ReadLifetime(ctx, &cursor, 2890, 2894, &chain->lifetime)) return 0;
            continue;
        }
        CfgProposal* member = Cfg_FindProposal(word);
        if (member == nullptr) return Cfg_Error(ctx, 2908, word, "Expected proposal name");
        // Checked before the write, because members is a fixed array of kCfgChainMembers slots.
        if (chain->memberCount == kCfgChainMembers) {
            return Cfg_ErrorF(ctx, 2911, nullptr, "Too many chained proposals. Max allowed is %d", kCfgChainMembers);
        }
        chain->members[chain->memberCount++] = member;
    }
    if (!CheckChain(ctx, chain, EndOf(cursor))) return 0;
    return FinishLine(chain, phase, ctx);
}

int32_t CfgIpsec_ParseProposalList(int32_t phase, char* rest, char* name, CfgParseCtx* ctx) {
    if (!IsLinePhase(phase)) return NamedStorePhase(s_lists, phase, ctx, 3046, ReleaseList);
    CfgProposalList* list =
        StartNamedLine(s_lists, name, ctx, {3081, 3090, "Name collides with previously defined Proposal list name"});
    if (list == nullptr) return 0;
    char* cursor = rest;
    for (char* word = Cfg_NextToken(&cursor); *word; word = Cfg_NextToken(&cursor)) {
        CfgProposal* entry = Cfg_FindProposal(word);
        if (entry == nullptr) return Cfg_Error(ctx, 3112, word, "Expected proposal name");
        // A chain of one is replaced by its member, which by now has taken over the chain's
        // lifetime if it had none. A chain that remains in a list therefore has at least two
        // members, and the chain's own mode is not carried over.
        if (entry->type == CfgProposal_Chain && entry->memberCount == 1) entry = entry->members[0];
        // The list owns this growing array until ReleaseList frees it, also when a later word
        // fails the line. Entries keep the order of the line, and a name given twice is stored
        // twice.
        if (!AppendPointer(reinterpret_cast<void***>(&list->entries), &list->entryCount, &list->entryCapacity, entry)) {
            return Cfg_ErrorNoLine(ctx, 3133, kOutOfMemory);
        }
    }
    // CheckList reads the first entry without testing the count, so an empty list has to stop
    // here.
    if (list->entryCount == 0) return Cfg_Error(ctx, 3143, nullptr, "Expected proposal name");
    if (!CheckList(ctx, list)) return 0;
    return FinishLine(list, phase, ctx);
}

// These look-ups give null for an unknown name and also before Begin or after Free. Records from a
// RemLine are found like any other, so a caller that cares has to test their disabled field.
CfgAlgorithm* Cfg_FindAlgorithm(const char* name) { return s_algorithms.Find(name); }
CfgLifetime* Cfg_FindLifetime(const char* name) { return s_lifetimes.Find(name); }
CfgProposal* Cfg_FindProposal(const char* name) { return s_proposals.Find(name); }
CfgProposalList* Cfg_FindProposalList(const char* name) { return s_lists.Find(name); }

// Counts disabled lists too. Valid indexes for Cfg_ProposalListAt run from 0 to this count minus
// 1, in the order the lines were read.
uint32_t Cfg_ProposalListCount() { return s_lists.Count(); }
const CfgProposalList* Cfg_ProposalListAt(uint32_t index) { return s_lists.At(index); }
