// Helpers shared by the tests: temporary folders, running an outside peer
// (python3, openssl, xmllint, tar) and reading the test environment.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fltest {

// How often `part` stands in `text` (overlapping places counted).
inline size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A fresh folder under $TMPDIR, removed with everything in it when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A named pipe (FIFO) where a file is expected, with a guard for code that still waits on
// it: after `bound` of real time the guard opens the pipe's other ends and closes them, so
// a blocked open or read returns and the test fails (Fired) instead of hanging. The bound
// only stops a broken test; code that refuses the pipe never meets it.
class FifoGuard {
public:
    explicit FifoGuard(const std::string& path, int boundSeconds = 20);
    ~FifoGuard();
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;

    const std::string& path() const { return path_; }
    // True when the guard had to release something waiting on the pipe.
    bool Fired();

private:
    std::string path_;
    std::mutex lock_;
    std::condition_variable done_;
    bool stop_ = false;
    bool fired_ = false;
    std::thread watch_;
};

struct CommandResult {
    int exitCode = -1;         // exit status, or 128+signal
    std::string out;           // standard output
    std::string err;           // standard error
};

// Runs argv[0] (looked up on PATH) with the given arguments, feeding `input`
// to its standard input. No shell is involved.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input = "");

// The python3 the build chose (FL_PYTHON), falling back to "python3".
std::string Python();

// Runs a python3 snippet: python3 -c code args..., with `input` on stdin.
CommandResult RunPython(const std::string& code, const std::vector<std::string>& args = {},
                        const std::string& input = "");

// The value of an environment variable the test program needs; when it is not set, throws an
// error naming it: "<name> is not set: run through ctest or set it to <what>" (a program run
// by hand would otherwise fail later and far from the cause, with an empty document).
std::string RequiredEnv(const char* name, const char* what);

// Top of the source tree (FL_SOURCE_DIR), for fixtures kept in tests/.
std::string SourceDir();
// Top of the build tree (FL_BINARY_DIR), for the programs the build makes.
std::string BinaryDir();

// The lines of a text, without their line feeds.
std::vector<std::string> Lines(const std::string& text);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

std::string ToHex(const void* data, size_t len);
std::string ToHex(const std::string& bytes);
std::string FromHex(const std::string& hex);

// True when an outside tool can be found on PATH, or at its path when the name has a '/'.
// Tests do not ask it themselves: they go through RequirePeerTool.
bool HaveTool(const std::string& name);

// Whether a test may go on with the peer tool `name` ("xmllint", "python3" (the build's
// FL_PYTHON), "openssl", "tar"). scripts/bootstrap installs them all, so a missing one fails the
// test, naming the tool; a run that sets FL_ALLOW_MISSING_TOOLS=1 marks the test skipped instead,
// with the same message. Use as `if (!fltest::RequirePeerTool("xmllint")) return;`.
// The failure names the caller's line (the compilers' builtins: clang 14's library has no
// std::source_location).
bool RequirePeerTool(const std::string& name, const char* file = __builtin_FILE(), int line = __builtin_LINE());

// Compares `written`, byte for byte (CR LF kept), with the golden file `relative` (its path under
// the source tree, e.g. "tests/cfgmodel/golden/x.xml"), naming the first line that differs. A run
// with FL_UPDATE_GOLDENS=1 writes the golden instead and prints, for a golden it changed,
// "golden updated: <relative> (+<added> -<removed> lines)", and nothing for one it left as it
// was, so the regenerated goldens are reviewed, not waved through.
testing::AssertionResult Golden(const std::string& relative, const std::string& written);

// Where two texts first differ: "line N" with the expected and the actual line; empty when equal.
std::string FirstDifference(const std::string& expected, const std::string& actual);

// What is wrong with an XML text that we wrote: xmllint's complaints (a DTD declaring the
// converter's &num; is put in front; a fragment without declaration is wrapped in one root
// element) and whether python3 decodes it as strict UTF-8. Empty when it is sound. Callers
// ask RequirePeerTool("xmllint") first.
std::string XmlProblems(const std::string& xml);
// The same for several texts at once (one run of each peer), in their order.
std::vector<std::string> XmlProblems(const std::vector<std::string>& xmls);

// The shape of an XML text that we wrote, read by python3's parser (the converter's &num;
// declared, a fragment wrapped in one root element): one line per element, its name and its
// attribute names in their order. A text written from hostile names and comments has the
// shape of the same text written from plain ones: escaping added no attribute or element.
// Empty, with the reason in `problem`, when the text cannot be read.
std::string XmlShape(const std::string& xml, std::string* problem = nullptr);

// The shape of a text written from hostile names and comments (`written`), checked against the
// same text written from plain ones: `problems` gets what xmllint or python3 found, or the
// difference of shapes (empty when none).
std::string HostileXmlShape(const std::string& plain, const std::string& written, std::string& problems);

}  // namespace fltest
