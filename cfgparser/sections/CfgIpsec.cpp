// The IPSEC section handler: a line's first word names the kind of object and picks its
// parser; every other phase goes to all parsers in one fixed order.
#include "cfgparser/sections/CfgIpsec.h"

#include <cstdlib>
#include <cstring>

#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/sections/CfgIpsecParsers.h"
#include "cfgparser/sections/CfgSections.h"
#include "foundation/Format.h"

namespace cfgipsec {

// Passes on the result of the error call, so a parser can report and return in one statement.
int32_t Unknown(CfgParseCtx* ctx, int32_t site, const char* what, char* word) {
    return Cfg_ErrorF(ctx, site, word, "Unknown %s \"%s\"", what, Cfg_EchoWord(ctx, word));
}

// Returns 1 on success and the error call's result otherwise, the same convention the section
// parsers use.
int32_t ReadNumber(CfgParseCtx* ctx, char** cursor, int32_t site, uint32_t* value) {
    char* word = Cfg_NextToken(cursor);
    if (*word == '\0') return Cfg_Error(ctx, site, word, kEndOfLine);
    if (!Str_ParseULong(value, word, -1, nullptr, 10)) return Cfg_Error(ctx, site, word, "Expected numerical value");
    return 1;
}

// Appends to an array that starts at 4 slots and doubles when full: 4, 8, 16. On failure it
// returns false with the old array, count and capacity unchanged, because the realloc result is
// checked before it replaces the array.
bool AppendPointer(void*** array, uint32_t* count, uint32_t* capacity, void* item) {
    if (*count == *capacity) {
        // Stops before the doubled byte size could overflow. With 8-byte pointers the limit is
        // 134217727 slots, which keeps the new block under 2 GiB.
        if (*capacity > 0x3FFFFFFFu / sizeof(void*)) return false;
        uint32_t grown = *capacity ? *capacity * 2 : 4;
        auto* bigger = static_cast<void**>(std::realloc(*array, grown * sizeof(void*)));
        if (bigger == nullptr) return false;
        *array = bigger;
        *capacity = grown;
    }
    (*array)[(*count)++] = item;
    return true;
}

int32_t NeedsIkeVersion(CfgParseCtx* ctx, int32_t site, char* keyword, int version) {
    return Cfg_ErrorF(ctx, site, keyword, "This firewall is not configured to support %s (only supported in IKE v%d)",
                      Cfg_EchoWord(ctx, keyword), version);
}

}  // namespace cfgipsec

using namespace cfgipsec;

namespace {

using SubParser = int32_t (*)(int32_t phase, char* rest, char* word, CfgParseCtx* ctx);

struct Keyword {
    const char* word;
    SubParser parser;
    // The site reported when nothing follows the keyword on the line.
    int32_t missingSite;
};

const Keyword kKeywords[] = {
    {"ALGORITHM", CfgIpsec_ParseAlgorithm, 6842},
    {"AUTH", CfgIpsec_ParseAuth, 6848},
    {"CONN", CfgIpsec_ParseConn, 6854},
    {"LIFE", CfgIpsec_ParseLife, 6860},
    {"PROPOSAL", CfgIpsec_ParseProposal, 6866},
    {"PROPOSALCHAIN", CfgIpsec_ParseProposalChain, 6872},
    {"PROPOSALLIST", CfgIpsec_ParseProposalList, 6878},
    {"LDAP", CfgIpsec_ParseLdap, 6897},
    {"ID", CfgIpsec_ParseId, 6903},
    {"IDLIST", CfgIpsec_ParseIdList, 6909},
    {"REMOTE_ID", CfgIpsec_ParseRemoteId, 6919},
    {"CFGMODEPOOL", CfgIpsec_ParseConfigModePool, 6928},
};

int32_t DispatchLine(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    // Certificates receive the line untouched, with CERT still as the token. The parsers in the
    // table instead get the word after their keyword, and a cursor placed behind it.
    if (Str_EqualNoCase(token, "CERT")) return CfgSect_Certificates(phase, rest, token, ctx);
    for (const Keyword& k : kKeywords) {
        if (!Str_EqualNoCase(token, k.word)) continue;
        // REMOTE_ID is refused before any parsing unless the IKEV2 module is present; the row is
        // recognised by its parser pointer.
        if (k.parser == CfgIpsec_ParseRemoteId && !Cfg_HasModule("IKEV2")) return NeedsIkeVersion(ctx, 6917, token, 2);
        char* cursor = rest;
        char* word = Cfg_NextToken(&cursor);
        if (*word == '\0') return Cfg_Error(ctx, k.missingSite, word, kEndOfLine);
        return k.parser(phase, cursor, word, ctx);
    }
    return Unknown(ctx, 6935, "parameter", token);
}

}  // namespace

// Sends a line to one parser and any other phase to all of them, except the two global phases,
// which need no work. The first parser to fail ends the phase, so those after it do not see it.
int32_t CfgSect_Ipsec(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    if (phase == CfgPhase_GlobalInit || phase == CfgPhase_GlobalExit) return 1;
    if (IsLinePhase(phase)) return DispatchLine(phase, rest, token, ctx);
    static const SubParser before[] = {CfgIpsec_ParseAuth,          CfgIpsec_ParseLife,         CfgIpsec_ParseAlgorithm,
                                       CfgIpsec_ParseProposal,      CfgIpsec_ParseProposalChain, CfgIpsec_ParseProposalList,
                                       CfgIpsec_ParseId,            CfgIpsec_ParseIdList,       CfgIpsec_ParseConn};
    static const SubParser after[] = {CfgIpsec_ParseLdap, CfgIpsec_ParseRemoteId, CfgIpsec_ParseConfigModePool};
    for (SubParser parser : before) {
        // There is no line in these phases, so parsers get null for the text and must look at the
        // phase before using it.
        if (!parser(phase, nullptr, nullptr, ctx)) return 0;
    }
    // From here certificates get just these three phases besides their own lines; others, such as
    // Begin and Free, are not passed on to them. Their turn comes between the two parser lists.
    if (phase == CfgPhase_SectionStart || phase == CfgPhase_Comment || phase == CfgPhase_SectionEnd) {
        if (!CfgSect_Certificates(phase, nullptr, nullptr, ctx)) return 0;
    }
    for (SubParser parser : after) {
        if (!parser(phase, nullptr, nullptr, ctx)) return 0;
    }
    return 1;
}
