#include "cfgparser/engine/CfgEngine.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <initializer_list>

#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgNameWords.h"
#include "cfgparser/CfgParserLock.h"
#include "cfgparser/CfgSecretText.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgPlaintext.h"
#include "cfgparser/engine/CfgReport.h"
#include "cfgparser/engine/CfgTarget.h"
#include "foundation/Ascii.h"
#include "foundation/Format.h"
#include "foundation/SecretWipe.h"
#include "foundation/StrNumber.h"

namespace {

constexpr uint32_t kPlaintextVersion = 8400000;
constexpr size_t kMaxTextLength = 0x3FFFFFFF;
constexpr int32_t kEchoRing = 8;
constexpr int32_t kEchoMax = 63;

const CfgSectionDef* s_table = nullptr;
uint32_t s_storeGeneration = 0;

// The engine's per-parse state; one parse at a time.
struct Engine {
    CfgParseCtx ctx;
    char work[kCfgLineBufferSize];
    char display[kCfgDisplaySize];
    // Characters of the current line that no message may show: quoted texts and secrets.
    bool hidden[kCfgLineBufferSize];
    bool plaintext;
    bool parsed;  // a successful parse whose stores wait for Cfg_Cleanup
};
Engine s_engine;

int32_t RowCount(const CfgSectionDef* table) {
    int32_t n = 0;
    while (table[n].handler) ++n;
    return n;
}

// The closing quote of a quoted text that starts behind `inside`, by the tokenizer's rule.
char* ClosingQuote(char* inside) {
    char* p = inside;
    while (*p && !(*p == '"' && (p == inside || p[-1] != '\\'))) ++p;
    return p;
}

// Hides characters of the current line from every message: the excerpt shows '*' there,
// and Cfg_EchoWord masks a word that touches them.
void HideRange(CfgParseCtx* ctx, size_t offset, size_t length) {
    if (ctx->text == s_engine.work) {
        for (size_t i = offset; i < offset + length && i < size_t(kCfgLineBufferSize); ++i) {
            s_engine.hidden[i] = true;
        }
    }
    if (ctx->display) {
        size_t shown = std::strlen(ctx->display);
        if (offset < shown) Secret_MaskSpan(ctx->display + offset, std::min(length, shown - offset));
    }
}

// Quoted text may hold a password with a blank in it, which handlers then see as two words:
// the inside of every quoted text of the line is hidden, in every section, whatever the
// handler later makes of it (the quotes themselves stay visible). So are the user and
// password of every URL (a route's HTTP monitor, an HTTP poster's address), quoted or not.
void MaskHiddenSpans(CfgParseCtx* ctx) {
    const char* cursor = ctx->text;
    size_t length = 0;
    while (const char* span = Cfg_NextHiddenSpan(&cursor, &length)) {
        // A quoted inside follows its quote; URL credentials follow "://".
        if (span > ctx->text && span[-1] == '"') {
            HideRange(ctx, size_t(span - ctx->text), length);
        } else {
            Cfg_MarkSecret(ctx, span, length);
        }
    }
}

bool IsListed(const char* const* list, const char* word, size_t length) {
    for (; list && *list; ++list) {
        if (Str_CompareNoCaseN(word, *list, length) == 0 && (*list)[length] == '\0') return true;
    }
    return false;
}

// Masks the values behind secret keywords before any handler sees the line, so that an
// excerpt never shows them, whichever check fails first. With `maskUnlisted` (a section's own
// lines) a misspelt keyword (such as PASWORD) may stand before a secret too, so words are read
// as keywords and values: a word of `secrets` or `keywords` is a keyword and the one word
// behind it its value, shown. Any other word in a keyword's place is shown, and every word
// behind it is masked up to the next listed keyword or quoted text.
void MaskSecretWords(CfgParseCtx* ctx, const char* const* secrets, const char* const* keywords,
                     bool maskUnlisted) {
    if (secrets == nullptr) return;
    enum { kKeyword, kListedValue, kUnlistedValue } expect = kKeyword;
    char* p = ctx->text;
    bool first = true;
    while (*p) {
        while (Ascii_IsBlank(*p) || *p == '{' || *p == '}') ++p;
        if (*p == '\0') break;
        if (*p == '"') {
            // Quoted texts are hidden already (MaskQuotedTexts).
            char* close = ClosingQuote(p + 1);
            p = *close ? close + 1 : close;
            expect = kKeyword;
            first = false;
            continue;
        }
        char* word = p;
        while (*p && !Ascii_IsBlank(*p) && *p != '=' && *p != '"' && *p != '{' && *p != '}') ++p;
        size_t n = size_t(p - word);
        if (*p == '=') ++p;
        if (first && n == 3 && Str_CompareNoCaseN(word, "REM", 3) == 0) continue;
        first = false;
        if (IsListed(secrets, word, n)) {
            expect = kKeyword;
            // The value behind a secret keyword, up to the next blank when it is not quoted.
            while (Ascii_IsBlank(*p)) ++p;
            if (*p == '"') continue;
            char* value = p;
            while (*p && !Ascii_IsBlank(*p)) ++p;
            Cfg_MarkSecret(ctx, value, size_t(p - value));
        } else if (!maskUnlisted) {
            continue;
        } else if (IsListed(keywords, word, n)) {
            expect = kListedValue;
        } else if (expect == kUnlistedValue) {
            Cfg_MarkSecret(ctx, word, n);
        } else {
            expect = expect == kListedValue ? kKeyword : kUnlistedValue;
        }
    }
}

// Hides what no report of the line may show: quoted texts and URL credentials everywhere, and
// the values behind secret keywords: a section's own, or outside sections (a line whose
// section header went missing) those of every section.
void MaskLine(CfgParseCtx* ctx, const CfgSectionDef* root) {
    MaskHiddenSpans(ctx);
    if (ctx->section != root) {
        MaskSecretWords(ctx, ctx->section->secretWords, ctx->section->keywords, true);
        return;
    }
    for (const CfgSectionDef* row = root; row->handler; ++row) {
        MaskSecretWords(ctx, row->secretWords, nullptr, false);
    }
}

// An error the engine prints itself: no report follows (message null).
int32_t EngineLine(CfgParseCtx* ctx, const char* line) {
    CfgReportRoom room;
    Cfg_Printf("%s", line);
    ctx->message = nullptr;
    return 0;
}

int32_t AbortParse(const CfgSectionDef* table, int32_t rows) {
    CfgParseCtx* ctx = &s_engine.ctx;
    if (ctx->message) Cfg_ReportError(ctx);
    for (int32_t i = rows - 1; i >= 0; --i) {
        ctx->section = &table[i];
        table[i].handler(CfgPhase_Abort, nullptr, nullptr, ctx);
    }
    Cfg_Cleanup();
    CfgReportRoom room;
    Cfg_ReportWarningSummary();
    return 0;
}

// One line outside sections: a section header, or a PLAINTEXT header.
int32_t SectionHeader(CfgParseCtx* ctx, char* word, char** cursor) {
    char name[kCfgSectionNameMax + 1];
    Str_CopyN(name, sizeof name, word, kCfgSectionNameMax);
    char* argument = Cfg_NextToken(cursor);
    if (*argument == '\0') {
        const CfgSectionDef* row = Cfg_FindSection(name);
        if (row == nullptr) return Cfg_Error(ctx, 1665, argument, "Unknown section name");
        ctx->section = row;
        return row->handler(CfgPhase_SectionStart, nullptr, nullptr, ctx);
    }
    if (!Str_EqualNoCase(argument, "PLAINTEXT")) {
        return Cfg_Error(ctx, 1641, argument, "Unknown argument to section name");
    }
    if (Cfg_GetVersion() < kPlaintextVersion) {
        return Cfg_Error(ctx, 1614, argument,
                         "This firewall is not configured to support the PLAINTEXT keyword");
    }
    char after[kCfgSectionNameMax + 1] = "";
    for (;;) {
        char* option = Cfg_NextToken(cursor);
        if (*option == '\0') break;
        if (!Str_EqualNoCase(option, "AFTER")) {
            return Cfg_Error(ctx, 1630, option, "Unknown plaintext section argument");
        }
        char* afterName = Cfg_NextToken(cursor);
        if (*afterName == '\0') return Cfg_Error(ctx, 1620, afterName, "Unexpected end of line");
        Str_CopyN(after, sizeof after, afterName, kCfgSectionNameMax);
        if (Cfg_FindSection(after) == nullptr) {
            Cfg_Warn(ctx, 1626,
                     Str_FormatTemp("Unknown section name \"%s\". This plaintext section will "
                                    "be placed last.",
                                    after));
        }
    }
    if (!Cfg_BeginPlaintextSection(ctx, name, after)) return 0;
    s_engine.plaintext = true;
    return 1;
}

// One line of the text, already copied into the working buffer.
int32_t DispatchLine(CfgParseCtx* ctx, const CfgSectionDef* root, const char* lineStart) {
    char* cursor = ctx->text;
    while (Ascii_IsBlank(*cursor)) ++cursor;

    if (s_engine.plaintext) {
        char* probe = cursor;
        if (Str_EqualNoCase(Cfg_NextToken(&probe), kCfgEndWord)) {
            s_engine.plaintext = false;
            return 1;
        }
        return Cfg_AppendPlaintextLine(ctx, ctx->display);
    }

    MaskLine(ctx, root);

    if (*cursor == '#' || *cursor == ';') {
        Cfg_AddLineIndex(lineStart, ctx->line);
        char* rest = cursor + 1;
        if (Ascii_IsBlank(*rest)) ++rest;
        return ctx->section->handler(CfgPhase_Comment, rest, cursor, ctx);
    }

    char* word = Cfg_NextToken(&cursor);
    bool rem = Str_EqualNoCase(word, kCfgRemWord);
    if (rem) word = Cfg_NextToken(&cursor);
    if (*word == '\0') return 1;
    Cfg_AddLineIndex(nullptr, ctx->line);

    if (ctx->section == root) return SectionHeader(ctx, word, &cursor);
    if (Str_EqualNoCase(word, kCfgEndWord)) {
        if (!ctx->section->handler(CfgPhase_SectionEnd, nullptr, nullptr, ctx)) return 0;
        ctx->section = root;
        return 1;
    }
    return ctx->section->handler(rem ? CfgPhase_RemLine : CfgPhase_Line, cursor, word, ctx);
}

}  // namespace

const CfgSectionDef* Cfg_SectionTable() { return s_table ? s_table : Cfg_BuiltinSectionTable(); }

void Cfg_SetSectionTable(const CfgSectionDef* table) { s_table = table; }

const CfgSectionDef* Cfg_FindSection(const char* name) {
    for (const CfgSectionDef* row = Cfg_SectionTable(); row->handler; ++row) {
        if (row->name && Str_EqualNoCase(row->name, name)) return row;
    }
    return nullptr;
}

const char* Cfg_CurrentSectionName(const CfgParseCtx* ctx) {
    return ctx && ctx->section && ctx->section->name ? ctx->section->name : "";
}

int32_t Cfg_Error(CfgParseCtx* ctx, int32_t checkSite, char* pos, const char* message) {
    if (!ctx->errorSet) {
        ctx->errorPos = pos;
        ctx->checkSite = checkSite;
        ctx->message = message;
        ctx->errorSet = 1;
    }
    return 0;
}

int32_t Cfg_ErrorF(CfgParseCtx* ctx, int32_t checkSite, char* pos, const char* format, ...) {
    if (ctx->errorSet) return 0;
    va_list args;
    va_start(args, format);
    Str_FormatV(ctx->messageBuf, sizeof ctx->messageBuf, format, args);
    va_end(args);
    return Cfg_Error(ctx, checkSite, pos, ctx->messageBuf);
}

int32_t Cfg_ErrorNoLine(CfgParseCtx* ctx, int32_t checkSite, const char* message) {
    if (!ctx->errorSet) ctx->display = nullptr;
    return Cfg_Error(ctx, checkSite, nullptr, message);
}

void Cfg_Warn(CfgParseCtx* ctx, int32_t checkSite, const char* message) {
    ctx->checkSite = checkSite;
    Cfg_ReportWarning(ctx, message, 0);
}

void Cfg_WarnSection(CfgParseCtx* ctx, int32_t checkSite, const char* message) {
    ctx->checkSite = checkSite;
    Cfg_ReportWarning(ctx, message, 1);
}

int32_t Cfg_MarkSecret(CfgParseCtx* ctx, const char* value, size_t length) {
    if (ctx->text == nullptr || value == nullptr) return 0;
    auto begin = reinterpret_cast<uintptr_t>(ctx->text);
    auto at = reinterpret_cast<uintptr_t>(value);
    if (at < begin || at - begin > size_t(ctx->lineLength)) return 0;
    size_t offset = at - begin;
    if (length > size_t(ctx->lineLength) - offset) length = size_t(ctx->lineLength) - offset;
    if (ctx->secretCount < kCfgMaxSecretSpans) {
        ctx->secrets[ctx->secretCount++] = {int32_t(offset), int32_t(length)};
    }
    HideRange(ctx, offset, length);
    return 1;
}

const char* Cfg_EchoWord(const CfgParseCtx* ctx, const char* word) {
    if (word == nullptr) return "";
    size_t length = std::strlen(word);
    bool secret = *word == '"';
    if (!secret && ctx && ctx->text) {
        auto begin = reinterpret_cast<uintptr_t>(ctx->text);
        auto at = reinterpret_cast<uintptr_t>(word);
        if (at >= begin && at - begin <= size_t(ctx->lineLength)) {
            size_t offset = at - begin;
            for (int32_t i = 0; i < ctx->secretCount && !secret; ++i) {
                const CfgSecretSpan& span = ctx->secrets[i];
                secret = offset < size_t(span.offset + span.length) &&
                         size_t(span.offset) < offset + length;
            }
            // Any part inside a quoted text or a secret: the line's hidden characters.
            if (ctx->text == s_engine.work) {
                for (size_t i = offset; i < offset + length && i < size_t(kCfgLineBufferSize) && !secret;
                     ++i) {
                    secret = s_engine.hidden[i];
                }
            }
        }
    }
    if (!secret) return word;
    static char ring[kEchoRing][kEchoMax + 1];
    static int32_t next = 0;
    char* masked = ring[next++ % kEchoRing];
    if (length > size_t(kEchoMax)) length = kEchoMax;
    Secret_MaskSpan(masked, length);
    masked[length] = '\0';
    return masked;
}

int32_t Cfg_GlobalInit() {
    const CfgSectionDef* table = Cfg_SectionTable();
    for (const CfgSectionDef* row = table; row->handler; ++row) {
        CfgParseCtx ctx = {};
        ctx.section = row;
        if (!row->handler(CfgPhase_GlobalInit, nullptr, nullptr, &ctx)) {
            // Printed into the capture so that the application can take it and log it.
            Cfg_SetCapture(1);
            Cfg_ReportError(&ctx);
            return 0;
        }
    }
    return 1;
}

void Cfg_GlobalShutdown() {
    const CfgSectionDef* table = Cfg_SectionTable();
    for (int32_t i = RowCount(table) - 1; i >= 0; --i) {
        CfgParseCtx ctx = {};
        ctx.section = &table[i];
        table[i].handler(CfgPhase_GlobalExit, nullptr, nullptr, &ctx);
    }
}

void Cfg_Cleanup() {
    const CfgSectionDef* table = Cfg_SectionTable();
    int32_t rows = RowCount(table);
    CfgParseCtx ctx = {};
    for (int32_t phase : {int32_t(CfgPhase_Release), int32_t(CfgPhase_Free)}) {
        for (int32_t i = rows - 1; i >= 0; --i) {
            ctx.section = &table[i];
            table[i].handler(phase, nullptr, nullptr, &ctx);
        }
    }
    s_engine.parsed = false;
    ++s_storeGeneration;
}

uint32_t Cfg_StoreGeneration() { return s_storeGeneration; }

void Cfg_StoresReleased() { ++s_storeGeneration; }

std::mutex& Cfg_ParserLock() {
    static std::mutex lock;
    return lock;
}

int32_t Cfg_ParseBuffer(const char* text, size_t length) {
    // A caller that never cleaned up the last parse would otherwise see its objects again.
    if (s_engine.parsed) Cfg_Cleanup();
    ++s_storeGeneration;
    Cfg_SetCapture(1);
    CfgParseCtx* ctx = &s_engine.ctx;
    std::memset(ctx, 0, sizeof *ctx);
    Cfg_ResetWarnings();
    s_engine.plaintext = false;

    const CfgSectionDef* table = Cfg_SectionTable();
    const CfgSectionDef* root = &table[0];
    int32_t rows = RowCount(table);

    for (int32_t i = 0; i < rows; ++i) {
        ctx->section = &table[i];
        if (!table[i].handler(CfgPhase_Begin, nullptr, nullptr, ctx)) return AbortParse(table, rows);
    }
    ctx->section = root;
    ctx->line = 0;

    if (text == nullptr || length > kMaxTextLength || text[length] != '\0') {
        EngineLine(ctx, "CFG ERROR: Line 0 (section {ROOT}) configuration text is missing, too "
                        "large or not terminated\r\n");
        return AbortParse(table, rows);
    }

    size_t pos = 0;
    for (;;) {
        ++ctx->line;
        if (pos >= length) {
            if (ctx->section != root) {
                EngineLine(ctx, Str_FormatTemp("CFG ERROR: Unexpected EOF at line %i (section %s)\r\n",
                                               ctx->line, Cfg_CurrentSectionName(ctx)));
                return AbortParse(table, rows);
            }
            break;
        }
        size_t end = pos;
        while (end < length && text[end] != '\r' && text[end] != '\n' && text[end] != '\0') ++end;
        if (end < length && text[end] == '\0') {
            EngineLine(ctx, Str_FormatTemp("CFG ERROR: Line %i (section %s) contains a NUL "
                                           "character\r\n",
                                           ctx->line, Cfg_CurrentSectionName(ctx)));
            return AbortParse(table, rows);
        }
        size_t next = end;
        if (end < length) {
            char first = text[end];
            next = end + 1;
            if (next < length && (text[next] == '\r' || text[next] == '\n') && text[next] != first) ++next;
        }
        if (next - pos >= size_t(kCfgLineBufferSize - 1)) {
            EngineLine(ctx, Str_FormatTemp("CFG ERROR: Line %i (section %s) was too long (more "
                                           "than %li characters)\r\n",
                                           ctx->line, Cfg_CurrentSectionName(ctx),
                                           long(kCfgLineBufferSize - 1)));
            return AbortParse(table, rows);
        }
        size_t n = end - pos;
        std::memcpy(s_engine.work, text + pos, n);
        // Trailing blanks and control characters go; bytes 128-255 are text.
        while (n > 0 && static_cast<unsigned char>(s_engine.work[n - 1]) <= 32) --n;
        s_engine.work[n] = '\0';
        size_t shown = n < size_t(kCfgDisplaySize - 1) ? n : size_t(kCfgDisplaySize - 1);
        std::memcpy(s_engine.display, s_engine.work, shown);
        s_engine.display[shown] = '\0';
        ctx->text = s_engine.work;
        ctx->display = s_engine.display;
        ctx->message = ctx->messageBuf;
        ctx->lineLength = int32_t(n);
        ctx->secretCount = 0;
        std::memset(s_engine.hidden, 0, n + 1);
        const char* lineStart = text + pos;
        pos = next;
        if (!DispatchLine(ctx, root, lineStart)) return AbortParse(table, rows);
    }

    for (int32_t phase : {int32_t(CfgPhase_Resolve), int32_t(CfgPhase_Finish)}) {
        for (int32_t i = 0; i < rows; ++i) {
            ctx->section = &table[i];
            if (!table[i].handler(phase, nullptr, nullptr, ctx)) return AbortParse(table, rows);
        }
    }
    for (int32_t i = 0; i < rows; ++i) {
        ctx->section = &table[i];
        table[i].handler(CfgPhase_Final, nullptr, nullptr, ctx);
    }
    {
        CfgReportRoom room;
        Cfg_ReportWarningSummary();
    }
    s_engine.parsed = true;
    return 1;
}

int32_t CfgSect_Root(int32_t phase, char*, char*, CfgParseCtx* ctx) {
    if (phase == CfgPhase_Begin) {
        Cfg_AddLineIndex(nullptr, -1);
        if (!Cfg_InitStores()) {
            return Cfg_ErrorNoLine(ctx, 1065,
                                   "Interface between config parser and main application failed "
                                   "to init?");
        }
        Cfg_ResetPlaintextList();
    } else if (phase == CfgPhase_Free) {
        Cfg_AddLineIndex(nullptr, -1);
        Cfg_FreePlaintextList();
        Cfg_FreeStores();
    }
    return 1;
}

int32_t CfgSect_ClusterMembership(int32_t, char*, char*, CfgParseCtx*) { return 1; }
