/*
 * Feeds the parser a small section table whose handlers, being plain functions, log each call into
 * the one live RecordingTable through a file-level pointer, so two such objects must not exist at
 * once.
 */
#include "CfgTestSupport.h"

namespace cfgtest {

namespace {

RecordingTable* s_active = nullptr;

int32_t Record(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    std::string row = Cfg_CurrentSectionName(ctx);
    s_active->calls.push_back({phase, row, token ? token : "(null)", rest ? rest : "(null)",
                               ctx->line});
    if (s_active->react) return s_active->react(phase, row, rest, token, ctx);
    return 1;
}

// The engine's root handler runs even when `react` answered 0, so its work is not skipped; the
// result is 1 when both answers are non-zero.
int32_t RecordRoot(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    int32_t answer = Record(phase, rest, token, ctx);
    return CfgSect_Root(phase, rest, token, ctx) && answer;
}

const char* const kBetaSecrets[] = {"KEY", nullptr};
const char* const kBetaKeywords[] = {"NAME", "MODE", "FAST", nullptr};

const CfgSectionDef kTable[] = {
    {RecordRoot, "{ROOT}", nullptr},
    {Record, "ALPHA", nullptr},
    {Record, "RULES", nullptr},
    {Record, "BETA", kBetaSecrets, kBetaKeywords},
    {Record, "{Pseudo row}", nullptr},
    {nullptr, "", nullptr},
};

}  // namespace

RecordingTable::RecordingTable() {
    s_active = this;
    Cfg_SetSectionTable(kTable);
}

RecordingTable::~RecordingTable() {
    // The table is taken out first, because Record uses the pointer without a null test.
    Cfg_SetSectionTable(nullptr);
    s_active = nullptr;
}

std::vector<Call> RecordingTable::PhaseCalls(int32_t phase) const {
    std::vector<Call> out;
    for (const Call& c : calls) {
        if (c.phase == phase) out.push_back(c);
    }
    return out;
}

std::vector<std::string> RecordingTable::RowsOf(int32_t phase) const {
    std::vector<std::string> out;
    for (const Call& c : calls) {
        if (c.phase == phase) out.push_back(c.row);
    }
    return out;
}

}  // namespace cfgtest
