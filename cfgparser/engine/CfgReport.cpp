/*
 * Formats warnings and the error report of a parse and gathers them in one fixed capture buffer.
 * Text passes through Cfg_Printf into Cfg_AppendCapture, which cuts off what no longer fits, and
 * Cfg_TakeOutput hands out the buffer. Nothing is kept unless capture was switched on first. A
 * part of the buffer is held back for error reports, so that a flood of earlier output cannot
 * crowd them out.
 */
#include "cfgparser/engine/CfgReport.h"

#include <cstdarg>
#include <cstring>

#include "cfgparser/CfgParser.h"
#include "cfgparser/engine/CfgEngine.h"
#include "foundation/Ascii.h"
#include "foundation/Format.h"
#include "foundation/StrBuf.h"
#include "foundation/StrNumber.h"

namespace {

char s_captureData[kCfgCaptureText + 1 + kCfgCaptureReserve];
StrBuf s_capture = {s_captureData, int32_t(sizeof s_captureData), 0};
bool s_captureOn = false;
bool s_reportRoom = false;
int32_t s_warnings = 0;

constexpr char kCarets[] = "^^^^^^^^^^";
constexpr int32_t kMaxCarets = 10;
constexpr int32_t kExcerptCompact = 119;  // characters of a warning's line excerpt
constexpr int32_t kExcerptShown = 70;     // characters of an error's line excerpt
constexpr int32_t kExcerptCutColumn = 30; // beyond this column the excerpt starts later
constexpr int32_t kExcerptLead = 25;      // characters shown before the error when cut

const char* SectionName(const CfgParseCtx* ctx) {
    return ctx->section && ctx->section->name ? ctx->section->name : "";
}

const char* LineBreakUnlessEnded(const char* message) {
    size_t n = std::strlen(message);
    return n && message[n - 1] == '\n' ? "" : "\r\n";
}

}  // namespace

void Cfg_SetCapture(int32_t on) {
    // Only the change from off to on clears the buffer; switching on twice keeps the text gathered
    // so far.
    if (on && !s_captureOn) StrBuf_Clear(&s_capture);
    s_captureOn = on != 0;
}

void Cfg_AppendCapture(const char* text, int32_t length) {
    int32_t limit = s_reportRoom ? s_capture.capacity - 1 : kCfgCaptureText;
    // Negative once a report has used the reserve and ordinary text follows; length then turns
    // negative as well and nothing is appended.
    int32_t room = limit - s_capture.length;
    if (length > room) length = room;
    if (length > 0) StrBuf_AppendN(&s_capture, text, length);
}

const char* Cfg_TakeOutput() {
    s_captureOn = false;
    // The pointer leads into the static buffer, so the text lasts only until capture is switched
    // on again and new output overwrites it.
    return s_capture.data;
}

int32_t Cfg_Printf(const char* format, ...) {
    if (!s_captureOn) return 0;
    char buffer[kCfgPrintfMax + 1];
    va_list args;
    va_start(args, format);
    int32_t n = Str_FormatV(buffer, sizeof buffer, format, args);
    va_end(args);
    // Keeps the copy inside the buffer should the formatter give a length greater than what it
    // stored.
    if (n > kCfgPrintfMax) n = kCfgPrintfMax;
    if (n <= 0) return 0;
    Cfg_AppendCapture(buffer, n);
    return n;
}

// The former setting is saved so that the end of a nested scope does not close the reserve for the
// outer one.
CfgReportRoom::CfgReportRoom() : previous_(s_reportRoom) { s_reportRoom = true; }
CfgReportRoom::~CfgReportRoom() { s_reportRoom = previous_; }

void Cfg_ReportWarning(CfgParseCtx* ctx, const char* message, int32_t sectionLevel) {
    // Warnings past the limit are still counted, because the summary works out from the total how
    // many were left out.
    if (++s_warnings > kCfgWarningsShown) return;
    const char* section = SectionName(ctx);
    if (!sectionLevel) {
        Cfg_Printf("\r\nCfg Warning (S%i) line %i section '%s':\r\n", ctx->checkSite, ctx->line,
                   section);
    } else if (*section && !Str_EqualNoCase(section, "{ROOT}")) {
        Cfg_Printf("\r\nCfg Warning (S%i) section '%s':\r\n", ctx->checkSite, section);
    } else {
        Cfg_Printf("\r\nCfg Warning (S%i):\r\n", ctx->checkSite);
    }
    if (message && *message) Cfg_Printf("  - %s%s", message, LineBreakUnlessEnded(message));
    if (sectionLevel || ctx->display == nullptr) return;

    // The excerpt on one line: every run of control characters and blanks becomes one blank.
    char compact[kExcerptCompact + 1];
    int32_t n = 0;
    const char* p = ctx->display;
    while (Ascii_IsBlank(*p)) ++p;
    while (*p && n < kExcerptCompact) {
        // Read as unsigned so that bytes from 128 up are kept; as negative values they would pass
        // the test for blanks.
        auto c = static_cast<unsigned char>(*p++);
        if (c <= 32) {
            compact[n++] = ' ';
            while (Ascii_IsBlank(*p)) ++p;
        } else {
            compact[n++] = char(c);
        }
    }
    compact[n] = '\0';
    Cfg_Printf("  %s\r\n", compact);
}

void Cfg_ReportWarningSummary() {
    if (s_warnings > kCfgWarningsShown) {
        int32_t more = s_warnings - kCfgWarningsShown;
        Cfg_Printf("... there %s %i more warning%s.\r\n", more > 1 ? "were" : "was", more,
                   more > 1 ? "s" : "");
    }
    s_warnings = 0;
}

void Cfg_ResetWarnings() { s_warnings = 0; }

void Cfg_ReportError(const CfgParseCtx* ctx) {
    CfgReportRoom room;
    int32_t column = -1;
    int32_t carets = 0;
    if (ctx->text && ctx->display && ctx->errorPos) {
        auto pos = reinterpret_cast<uintptr_t>(ctx->errorPos);
        auto begin = reinterpret_cast<uintptr_t>(ctx->text);
        size_t shown = std::strlen(ctx->display);
        // Addresses are compared as integers because errorPos may lie outside the line. A position
        // before the text or at or past the end of the display copy gets no carets.
        if (pos >= begin && pos - begin < shown) {
            column = int32_t(pos - begin);
            // Handlers cut the working copy up in place, so the length runs to the next cut, or to
            // the end of the line if there is none. It is held between 1 and 10.
            size_t word = std::strlen(ctx->errorPos);
            carets = word < 1 ? 1 : word > size_t(kMaxCarets) ? kMaxCarets : int32_t(word);
        }
    }
    Cfg_Printf("\r\nCFG ERROR (S%i) line %i section '%s'\r\n", ctx->checkSite, ctx->line,
               SectionName(ctx));
    if (ctx->message && *ctx->message) {
        Cfg_Printf("  - %s%s", ctx->message, LineBreakUnlessEnded(ctx->message));
    }
    if (ctx->display == nullptr) return;

    const char* excerpt = ctx->display;
    const char* prefix = "";
    if (column > kExcerptCutColumn) {
        // For an error at column 40 the excerpt starts at column 15, behind the dots.
        excerpt = ctx->display + column - kExcerptLead;
        prefix = "...";
    }
    // The 70 in the format has to match kExcerptShown, which decides whether the closing dots
    // appear.
    Cfg_Printf("  %s%.70s%s\r\n", prefix, excerpt,
               std::strlen(excerpt) > size_t(kExcerptShown) ? "..." : "");
    if (column < 0) return;

    // Blanks under what the excerpt line shows before the error; tabs stay tabs so that the
    // carets line up under the same characters.
    char pad[kExcerptCutColumn + 1];
    int32_t n = 0;
    for (const char* p = prefix; *p; ++p) pad[n++] = ' ';
    for (const char* p = excerpt; p < ctx->display + column; ++p) pad[n++] = *p == '\t' ? '\t' : ' ';
    pad[n] = '\0';
    // Starting further into the caret string leaves the wanted number: for 3 carets it begins at
    // offset 7 of 10.
    Cfg_Printf("  %s%s\r\n", pad, kCarets + (kMaxCarets - carets));
}
