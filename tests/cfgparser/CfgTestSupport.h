// Helpers of the parser's tests: parsing a text and taking what the parser printed, and a
// section table whose handlers record every call.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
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

// The target a test parses for: sets the version and enables the modules for the life of the
// object, then puts the version 8000000 back and switches those modules off again (the
// parser keeps both between parses).
class TargetPreset {
public:
    TargetPreset(uint32_t version, std::vector<const char*> modules)
        : modules_(std::move(modules)) {
        Cfg_SetVersion(version);
        for (const char* m : modules_) Cfg_SetModule(m, 1);
    }
    ~TargetPreset() {
        for (const char* m : modules_) Cfg_SetModule(m, 0);
        Cfg_SetVersion(kDefaultVersion);
    }
    TargetPreset(const TargetPreset&) = delete;
    TargetPreset& operator=(const TargetPreset&) = delete;

    static constexpr uint32_t kDefaultVersion = 8000000;

private:
    std::vector<const char*> modules_;
};

// The preset of the shared fixture data/sample.cfg.
inline constexpr uint32_t kSampleVersion = 8600000;
inline const std::vector<const char*> kSampleModules = {
    "USERAUTH", "USERDB", "XAUTH", "CFGMODE", "IPSEC", "VLAN", "SNMP", "DHCP", "DHCPRELAY",
    "DHCPSERVER"};

// The planted-secret check of a parse whose secret-bearing lines also draw errors and
// warnings: no secret appears anywhere in the capture, and when `caretWord` is given, the
// carets of the error report stand under the column where that word begins in its excerpt.
inline ::testing::AssertionResult SecretsHidden(const Parsed& parsed,
                                                const std::vector<std::string>& secrets,
                                                const std::string& caretWord = "") {
    for (const std::string& secret : secrets) {
        if (!secret.empty() && parsed.output.find(secret) != std::string::npos) {
            return ::testing::AssertionFailure() << "\"" << secret << "\" shows in:\n" << parsed.output;
        }
    }
    if (caretWord.empty()) return ::testing::AssertionSuccess();
    size_t caretLine = parsed.output.rfind("^");
    if (caretLine == std::string::npos) return ::testing::AssertionFailure() << "no carets in:\n" << parsed.output;
    size_t caretStart = parsed.output.rfind("\r\n", caretLine);
    size_t excerptStart = caretStart == std::string::npos ? std::string::npos
                                                          : parsed.output.rfind("\r\n", caretStart - 1);
    if (excerptStart == std::string::npos) return ::testing::AssertionFailure() << "no excerpt in:\n" << parsed.output;
    std::string caret = parsed.output.substr(caretStart + 2, caretLine - caretStart - 1);
    std::string excerpt = parsed.output.substr(excerptStart + 2, caretStart - excerptStart - 2);
    size_t column = caret.find('^');
    if (excerpt.compare(column, caretWord.size(), caretWord) != 0) {
        return ::testing::AssertionFailure() << "carets at column " << column << " of \"" << excerpt
                                             << "\", not under \"" << caretWord << "\"";
    }
    return ::testing::AssertionSuccess();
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
