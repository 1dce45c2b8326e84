// The generated 8.x texts the parser benchmarks share.
#pragma once

#include <cstdint>
#include <string>

// About `lines` lines in groups of 50: comments, a CERTIFICATES section and a PLAINTEXT block
// (version 8.4 or later).
std::string CfgBench_WholeFileText(int lines);

// `n` network objects and `n` rules naming them, with interfaces, a hundred services, 300
// pipes and 200 schedules (version 8.6).
std::string CfgBench_RulesText(int n);

// A rules-heavy gateway of about `lines` lines (version 8.6): network objects and groups
// naming them, services and service groups, pipes, schedules, routes to objects and rules
// naming all of these; every count grows with the text.
std::string CfgBench_RulesHeavyText(int lines);

int64_t CfgBench_Lines(const std::string& text);
