// The parser's output capture and its report formats.
#pragma once

#include <cstdint>

struct CfgParseCtx;

enum : int32_t {
    kCfgCaptureText = 1999,     // characters of ordinary output the capture keeps
    kCfgCaptureReserve = 1024,  // further room kept for the closing report of a parse
    kCfgPrintfMax = 511,        // characters of one Cfg_Printf message
    kCfgWarningsShown = 5,
};

// On/off; switching on from off empties the capture.
void Cfg_SetCapture(int32_t on);
// Appends up to `length` characters, as many as the room allows.
void Cfg_AppendCapture(const char* text, int32_t length);

// While a closing report is printed (the error report, the engine's own error lines, the
// warning summary), the capture may use its reserve, so warnings can never crowd them out.
class CfgReportRoom {
public:
    CfgReportRoom();
    ~CfgReportRoom();
    CfgReportRoom(const CfgReportRoom&) = delete;
    CfgReportRoom& operator=(const CfgReportRoom&) = delete;

private:
    bool previous_;
};

// One warning for the context (its checkSite set by the caller); only the first five of a
// parse are printed. A nonzero sectionLevel gives the form without line and excerpt.
void Cfg_ReportWarning(CfgParseCtx* ctx, const char* message, int32_t sectionLevel);
// Prints how many warnings were not shown and starts the count again.
void Cfg_ReportWarningSummary();
// Resets the warning count without printing.
void Cfg_ResetWarnings();
// The error report of the context, with its header.
void Cfg_ReportError(const CfgParseCtx* ctx);
