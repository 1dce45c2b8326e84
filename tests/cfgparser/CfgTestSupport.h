// Helpers of the parser's tests: parsing a text and taking what the parser printed, and a
// section table whose handlers record every call.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cfgparser/CfgParser.h"
#include "cfgparser/engine/CfgEngine.h"

namespace cfgtest {

struct Parsed {
    int32_t ok;
    std::string output;
};

inline Parsed Parse(const std::string& text) {
    int32_t ok = Cfg_ParseBuffer(text.c_str(), text.size());
    return {ok, Cfg_TakeOutput()};
}

// One handler call as a recording row saw it.
struct Call {
    int32_t phase;
    std::string row;
    std::string token;  // "(null)" when the engine passed none
    std::string rest;
    int32_t line;
    bool operator==(const Call&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Call& c) {
    return out << "{" << c.phase << ", " << c.row << ", '" << c.token << "', '" << c.rest
               << "', line " << c.line << "}";
}

// Rows: {ROOT} (the engine's root handler, recorded), ALPHA, RULES, BETA (secret word KEY;
// keywords NAME, MODE, FAST), {Pseudo row}. A row's behaviour for one phase can be replaced by setting `react`.
class RecordingTable {
public:
    RecordingTable();
    ~RecordingTable();

    std::vector<Call> calls;
    // Called after recording; its answer is the handler's answer (default: 1).
    std::function<int32_t(int32_t phase, const std::string& row, char* rest, char* token,
                          CfgParseCtx* ctx)>
        react;

    std::vector<Call> PhaseCalls(int32_t phase) const;
    std::vector<std::string> RowsOf(int32_t phase) const;
};

}  // namespace cfgtest
