// ALG sections: "name <name>" and "type <type>" lines, then setting lines, which the parser
// keeps as one text per definition without reading them.
#include "cfgparser/sections/CfgAlgs.h"

#include <cstdlib>
#include <cstring>

#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgNameIndex.h"
#include "cfgparser/engine/CfgPlaintext.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgSections.h"
#include "foundation/StrNumber.h"

namespace {

// Gathers each ALG section into one definition with a name, a type and a growing text of setting
// lines. CfgSect_Alg allocates the definition at the section start, and s_current points at it
// until the section ends. Lines go to ReadHeaderLine until a type line sets s_body, and from then
// on to AppendSetting, comments included. The Begin phase must have set up the store before the
// first section, and the Free phase releases the texts, the entries and the name index together.
constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";
constexpr const char* kEndOfLine = "Unexpected end of line";

// The key function of the name index, which reads the name out of the entry itself.
const char* AlgName(const CfgAlg* alg) { return alg->name; }

VChunk s_algs;
bool s_storeReady = false;
CfgNameIndex<CfgAlg, AlgName> s_index;
// Null outside a section; lines that arrive then are passed over with success.
CfgAlg* s_current = nullptr;
// Once set, a "name" line is kept as setting text like the others, so the name has to come before
// the type.
bool s_body = false;

// Room for a line of `textLength` characters, "REM " and CR LF: the buffer doubles, up to the
// PLAINTEXT cap.
bool MakeRoom(StrBuf* settings, size_t textLength) {
    size_t capacity = size_t(settings->capacity);
    // One character stays reserved for the terminator, and 6 covers "REM " and CR LF. With
    // capacity 1024 and length 1000, 23 are free; a line of 20 needs 26, so the buffer grows.
    while (capacity - size_t(settings->length) - 1 < textLength + 6) {
        // At the cap there is no further growth, and AppendSetting reports this as running out of
        // memory.
        if (capacity >= size_t(kCfgPlaintextMax)) return false;
        capacity = capacity * 2 < size_t(kCfgPlaintextMax) ? capacity * 2 : size_t(kCfgPlaintextMax);
    }
    if (capacity == size_t(settings->capacity)) return true;
    // The result goes into a separate pointer because a failed realloc leaves the old block valid,
    // and settings must still own it for FreeStore.
    auto* grown = static_cast<char*>(std::realloc(settings->data, capacity));
    if (grown == nullptr) return false;
    settings->data = grown;
    settings->capacity = int(capacity);
    return true;
}

// The whole line from its first word (for a comment, from its '#'), the words the engine cut
// apart joined again by blanks.
int32_t AppendSetting(CfgParseCtx* ctx, int32_t phase, char* start) {
    // The end comes from the recorded line length, as the zero bytes written between words would
    // stop a strlen at the first word.
    char* end = ctx->text + ctx->lineLength;
    if (start < ctx->text || start > end) return 1;
    for (char* p = start; p < end; ++p) {
        if (*p == '\0') *p = ' ';
    }
    size_t length = size_t(end - start);
    StrBuf* settings = &s_current->settings;
    // Room for the prefix, the text and the line end is made in one step, before the first append
    // changes the buffer.
    if (!MakeRoom(settings, length)) return Cfg_ErrorNoLine(ctx, 216, kOutOfMemory);
    // The prefix keeps a disabled setting distinguishable from an active one in the stored text.
    if (phase == CfgPhase_RemLine) StrBuf_AppendN(settings, "REM ", 4);
    StrBuf_AppendN(settings, start, int(length));
    StrBuf_AppendN(settings, "\r\n", 2);
    return 1;
}

// Accepts one name and one type per definition, taking a non-empty field as already given. A type
// without a name is accepted.
int32_t ReadHeaderLine(CfgParseCtx* ctx, int32_t phase, char* rest, char* token) {
    char* cursor = rest;
    if (Str_EqualNoCase(token, "name")) {
        if (s_current->name[0]) {
            return Cfg_Error(ctx, 232, token, "This ALG definition already has a name");
        }
        char* name = Cfg_NextToken(&cursor);
        if (*name == '\0') return Cfg_Error(ctx, 233, name, kEndOfLine);
        Str_CopyN(s_current->name, sizeof s_current->name, name, kCfgAlgNameMax);
        // The position and the disabled mark are those of the name line; a type line does not
        // touch them.
        s_current->line = ctx->line;
        s_current->disabled = phase == CfgPhase_RemLine ? 1 : 0;
        // The name must be in place before this call, because the index reads it through AlgName.
        // The current definition is the newest entry: with three in the store it is index 2.
        s_index.Add(s_algs, s_algs.count - 1);
        return 1;
    }
    if (Str_EqualNoCase(token, "type")) {
        if (s_current->type[0]) {
            return Cfg_Error(ctx, 242, token, "This ALG definition already has a type");
        }
        char* type = Cfg_NextToken(&cursor);
        if (*type == '\0') return Cfg_Error(ctx, 243, type, kEndOfLine);
        Str_CopyN(s_current->type, sizeof s_current->type, type, kCfgAlgNameMax);
        s_body = true;
        return 1;
    }
    return Cfg_Error(ctx, 254, token, "Unknown argument to ALG definition");
}

int32_t SectionStart(CfgParseCtx* ctx) {
    s_current = s_storeReady ? static_cast<CfgAlg*>(VChunk_Alloc(&s_algs)) : nullptr;
    if (s_current == nullptr) return Cfg_ErrorNoLine(ctx, 166, kOutOfMemory);
    s_body = false;
    auto* data = static_cast<char*>(std::malloc(kCfgAlgSettingsInitial));
    if (data == nullptr) {
        // Without a text buffer the definition must not stay current, or later lines would append
        // to it.
        s_current = nullptr;
        return Cfg_ErrorNoLine(ctx, 170, kOutOfMemory);
    }
    s_current->settings = StrBuf_Make(data, kCfgAlgSettingsInitial);
    return 1;
}

void FreeStore() {
    // The texts are separate heap blocks reachable only through the entries, so they go before the
    // chunks do.
    for (uint32_t i = 0; i < s_algs.count; ++i) std::free(VChunk_At<CfgAlg>(s_algs, i)->settings.data);
    VChunk_Free(&s_algs);
    s_index.Clear();
    s_storeReady = false;
    s_current = nullptr;
}

}  // namespace

int32_t CfgSect_Alg(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        // A store that cannot be set up shows at the first ALG section (S166).
        s_storeReady = VChunk_Init(&s_algs, sizeof(CfgAlg), 0) != 0;
        s_index.Init();
        s_current = nullptr;
        return 1;
    case CfgPhase_SectionStart:
        return SectionStart(ctx);
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        if (s_current == nullptr) return 1;
        if (s_body) return AppendSetting(ctx, phase, token);
        return ReadHeaderLine(ctx, phase, rest, token);
    // Comments ahead of the type line are dropped; later ones belong to the kept text.
    case CfgPhase_Comment:
        if (s_current == nullptr || !s_body) return 1;
        return AppendSetting(ctx, phase, token);
    case CfgPhase_SectionEnd:
        // Only the pointer is dropped; the finished definition stays in the store.
        s_current = nullptr;
        return 1;
    case CfgPhase_Free:
        FreeStore();
        return 1;
    default:
        return 1;
    }
}

// A definition without a name line was not added to the index and can be reached just by position.
int32_t Cfg_FindAlg(const char* name) { return s_index.Find(name) ? 1 : 0; }

uint32_t Cfg_AlgCount() { return s_algs.count; }

const CfgAlg* Cfg_AlgAt(uint32_t index) { return VChunk_At<CfgAlg>(s_algs, index); }
