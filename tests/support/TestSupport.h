// Helpers shared by the tests: temporary folders, running an outside peer
// (python3, openssl, xmllint, tar) and reading the test environment.
#pragma once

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

// Top of the source tree (FL_SOURCE_DIR), for fixtures kept in tests/.
std::string SourceDir();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

std::string ToHex(const void* data, size_t len);
std::string ToHex(const std::string& bytes);
std::string FromHex(const std::string& hex);

// True when an outside tool can be found on PATH, or at its path when the name has a '/'
// (tests skip with a message otherwise).
bool HaveTool(const std::string& name);

// What is wrong with an XML text that we wrote: xmllint's complaints (a DTD declaring the
// converter's &num; is put in front; a fragment without declaration is wrapped in one root
// element) and whether python3 decodes it as strict UTF-8. Empty when it is sound. Callers
// skip with a message when xmllint is missing.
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
