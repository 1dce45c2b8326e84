// The checks of TestSupport.h that report to GoogleTest: kept apart, since the benchmarks
// compile TestSupport.cpp without it.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestSupport.h"

namespace fltest {

// Answers true when the tool can be run; otherwise it marks the current test skipped or failed and
// answers false. The mark does not stop the caller, which must return on false. For "python3" it
// looks for whatever Python() names, so FL_PYTHON counts here too.
bool RequirePeerTool(const std::string& name, const char* file, int line) {
    if (HaveTool(name == "python3" ? Python() : name)) return true;
    const std::string message = name + " is not installed (scripts/bootstrap installs it)";
    const char* allow = std::getenv("FL_ALLOW_MISSING_TOOLS");
    if (allow && std::string(allow) == "1") {
        // GTEST_SKIP returns from its function only: the caller returns on our answer.
        [&] { GTEST_SKIP() << message << "; skipped as FL_ALLOW_MISSING_TOOLS=1 asks"; }();
    } else {
        // Fatal, so that a fixture's SetUp that asks stops its test before the body.
        [&] {
            // The caller's file and line make the failure point at the test that asked, not at
            // this helper.
            GTEST_FAIL_AT(file, line)
                << message << "; FL_ALLOW_MISSING_TOOLS=1 skips the tests that need it";
        }();
    }
    return false;
}

std::string FirstDifference(const std::string& expected, const std::string& actual) {
    if (expected == actual) return "";
    size_t at = 0;
    size_t line = 1;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
        if (expected[at] == '\n') ++line;
        ++at;
    }
    auto lineOf = [at](const std::string& text) {
        // The search starts before the offset because the differing character may itself be the
        // newline that ends the line.
        size_t begin = text.rfind('\n', at == 0 ? 0 : at - 1);
        begin = begin == std::string::npos || at == 0 ? 0 : begin + 1;
        return text.substr(begin, text.find('\n', at) - begin);
    };
    return "line " + std::to_string(line) + "\n  expected: " + lineOf(expected) + "\n  actual:   " + lineOf(actual);
}

namespace {

// Lines added and removed from `before` to `after`: what a line diff counts (the longest
// common subsequence of lines stays).
std::pair<size_t, size_t> ChangedLines(const std::string& before, const std::string& after) {
    const std::vector<std::string> a = Lines(before), b = Lines(after);
    size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
    // The bound keeps the common tail from overlapping the common head: from "x", "x" to "x" the
    // head takes one line, the tail none, and one line counts as removed.
    size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    const size_t n = a.size() - head - tail, m = b.size() - head - tail;
    // Two rows are enough for the subsequence table: row[j] holds the longest match of the old
    // lines after i with the new lines from j. The extra last column stays 0.
    std::vector<size_t> row(m + 1, 0), next(m + 1, 0);
    for (size_t i = n; i-- > 0;) {
        for (size_t j = m; j-- > 0;)
            next[j] = a[head + i] == b[head + j] ? row[j + 1] + 1 : std::max(row[j], next[j + 1]);
        std::swap(row, next);
    }
    // From a, b, c to a, x, c the head and tail leave one line each with nothing in common, so the
    // answer is one added and one removed.
    return {m - row[0], n - row[0]};
}

}  // namespace

testing::AssertionResult Golden(const std::string& relative, const std::string& written) {
    const std::string path = SourceDir() + "/" + relative;
    const char* update = std::getenv("FL_UPDATE_GOLDENS");
    // Asked separately because ReadFile gives an empty text for a missing file as well as for an
    // empty one.
    const bool exists = access(path.c_str(), F_OK) == 0;
    const std::string golden = exists ? ReadFile(path) : "";
    if (update && *update) {
        // An unchanged golden is not rewritten or reported, so the printed lines name only files
        // that were written.
        if (exists && golden == written) return testing::AssertionSuccess();
        WriteFile(path, written);
        const auto [added, removed] = ChangedLines(golden, written);
        std::printf("golden updated: %s (+%zu -%zu lines)\n", relative.c_str(), added, removed);
        std::fflush(stdout);
        return testing::AssertionSuccess();
    }
    if (!exists) return testing::AssertionFailure() << relative << " is missing: FL_UPDATE_GOLDENS=1 writes it";
    if (golden == written) return testing::AssertionSuccess();
    return testing::AssertionFailure() << relative << " differs at " << FirstDifference(golden, written)
                                       << "\nFL_UPDATE_GOLDENS=1 writes it anew (review the diff)";
}

}  // namespace fltest
