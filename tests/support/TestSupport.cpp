/*
 * Runs the outside programs that tests compare against, and supplies the temporary directories,
 * file reading and writing, and hex conversion around them. RunCommand starts one process per
 * call, feeds it and collects its output; RunPython builds on it. Utf8Peer instead keeps a single
 * python3 alive between calls and talks to it over a socket. The XML checks first turn a text into
 * a complete document with LintableDocument, write it into a TempDir, and then gather what the
 * peers say as readable text, where empty means no complaint.
 */
#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

// Both spawning places pass this on, so a child sees the same environment as the test program.
extern char** environ;

namespace fltest {

// An empty TMPDIR counts as unset. mkdtemp overwrites the X's in place, so it needs a writable,
// null-terminated buffer instead of the string's own text.
TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/fltest.XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

// The overload with an error code is used so that a failed removal does not throw out of a
// destructor.
TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// Makes a FIFO and bounds how long a reader may hang on it. The watching thread sleeps until the
// destructor sets stop_ or the time is up; only in the second case does it set fired_ and start
// releasing readers. lock_ guards both flags, and the waits let go of it, so Fired() can be asked
// meanwhile.
FifoGuard::FifoGuard(const std::string& path, int boundSeconds) : path_(path) {
    if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path);
    watch_ = std::thread([this, boundSeconds] {
        std::unique_lock<std::mutex> guard(lock_);
        if (done_.wait_for(guard, std::chrono::seconds(boundSeconds), [this] { return stop_; })) return;
        fired_ = true;
        // Both ends at once never block; closing them gives a waiting reader its end of file.
        for (int round = 0; round < 50 && !stop_; ++round) {
            int fd = open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) close(fd);
            // The pause between rounds lets a reader that opens the FIFO a little later be
            // released too: 50 rounds of 100 ms give about five seconds, cut short by the
            // destructor.
            done_.wait_for(guard, std::chrono::milliseconds(100), [this] { return stop_; });
        }
    });
}

// The order matters: the flag is set under the lock so the watcher cannot miss it between its test
// and its sleep, and the thread is joined before the path and the members it uses go away.
FifoGuard::~FifoGuard() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    done_.notify_all();
    watch_.join();
    unlink(path_.c_str());
}

bool FifoGuard::Fired() {
    std::lock_guard<std::mutex> guard(lock_);
    return fired_;
}

// Runs argv[0], looked up on PATH, with `input` as its stdin, and returns once both outputs have
// ended and the child is reaped. argv must hold at least the program's name. A program that cannot
// be started is reported in `err`, not thrown; only failing pipes throw.
CommandResult RunCommand(const std::vector<std::string>& argv, const std::string& input) {
    CommandResult r;
    int inPipe[2], outPipe[2], errPipe[2];
    // Close-on-exec leaves the child just the duplicates on 0, 1 and 2. If it inherited the write
    // end of its own stdin, it would never see the end of its input.
    if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC))
        throw std::runtime_error("pipe failed");

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent must drop the child's ends: while it held a write end of the outputs, reading
    // them would never reach end of file.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    // posix_spawnp returns the error number itself, so the message is made from rc and not from
    // errno.
    if (rc != 0) {
        close(inPipe[1]);
        close(outPipe[0]);
        close(errPipe[0]);
        r.err = std::string("spawn failed: ") + std::strerror(rc);
        return r;
    }

    // Feed stdin and drain both outputs together, so neither side can block the other.
    signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    int inFd = inPipe[1];
    // With nothing to send, stdin is closed at once, so a child that reads it gets end of file
    // instead of waiting.
    if (input.empty()) {
        close(inFd);
        inFd = -1;
    } else {
        // A blocking write larger than the pipe's room would hold up this loop while the child
        // waits for its own output to be read.
        fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    int fds[2] = {outPipe[0], errPipe[0]};
    std::string* sinks[2] = {&r.out, &r.err};
    bool open[2] = {true, true};
    char buf[65536];
    // Each round polls only the descriptors still open, packed to the front of `p`; idx maps a
    // slot back to its stream (0 stdout, 1 stderr, 2 stdin). Once stdout has ended, for example,
    // slot 0 is stderr and idx[0] is 1.
    while (open[0] || open[1] || inFd >= 0) {
        pollfd p[3];
        int n = 0, idx[3];
        for (int i = 0; i < 2; ++i)
            if (open[i]) { p[n] = {fds[i], POLLIN, 0}; idx[n++] = i; }
        if (inFd >= 0) { p[n] = {inFd, POLLOUT, 0}; idx[n++] = 2; }
        if (poll(p, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int k = 0; k < n; ++k) {
            // Any event counts, not only POLLIN: a closed pipe may report just POLLHUP, and the
            // read that follows then finds the end of file.
            if (!p[k].revents) continue;
            if (idx[k] == 2) {
                ssize_t w = write(inFd, input.data() + written, input.size() - written);
                if (w > 0) written += size_t(w);
                // A child may exit without reading all its input. With SIGPIPE ignored the write
                // then fails with an error, and the rest is treated as sent so that stdin closes
                // while the outputs are still drained.
                if (w < 0 && errno != EAGAIN) written = input.size();
                if (written >= input.size()) { close(inFd); inFd = -1; }
            } else {
                ssize_t got = read(p[k].fd, buf, sizeof buf);
                if (got > 0) sinks[idx[k]]->append(buf, size_t(got));
                else if (got == 0 || errno != EINTR) { close(p[k].fd); open[idx[k]] = false; }
            }
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    // A child ended by a signal gets the shell's convention: SIGKILL, signal 9, gives 137.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::string Python() {
    const char* p = std::getenv("FL_PYTHON");
    return p && *p ? p : "python3";
}

// The arguments follow the code, so the script finds them from sys.argv[1] on.
CommandResult RunPython(const std::string& code, const std::vector<std::string>& args,
                        const std::string& input) {
    std::vector<std::string> argv{Python(), "-c", code};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, input);
}

// An empty value counts as unset. Throwing here names the variable to set, where an empty path
// would fail later and less clearly.
std::string RequiredEnv(const char* name, const char* what) {
    const char* value = std::getenv(name);
    if (!value || !*value)
        throw std::runtime_error(std::string(name) + " is not set: run through ctest or set it to " + what);
    return value;
}

std::string SourceDir() { return RequiredEnv("FL_SOURCE_DIR", "the source tree"); }

std::string BinaryDir() { return RequiredEnv("FL_BINARY_DIR", "the build tree"); }

// A file that cannot be opened reads as an empty text; a caller that must tell the two apart has
// to ask for the file's existence itself.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The newline ends a line and does not start another: "a\nb" and "a\nb\n" both give two lines, and
// an empty text gives none. Blank lines in between are kept.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Replaces what the file held. Binary mode and the explicit size keep every byte as given, null
// bytes included.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string ToHex(const void* data, size_t len) {
    static const char* digits = "0123456789abcdef";
    // Unsigned bytes are needed for the shift: a negative char would index before the digits.
    const auto* p = static_cast<const unsigned char*>(data);
    std::string s;
    s.reserve(len * 2);
    for (size_t i = 0; i < len; ++i) {
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s;
}

std::string ToHex(const std::string& bytes) { return ToHex(bytes.data(), bytes.size()); }

// Characters that are not hex digits are skipped, so "0a 1B" and "0a:1b" give the same two bytes.
// A "0x" prefix does not work, as its 0 counts as a digit, and a last digit without a partner is
// dropped.
std::string FromHex(const std::string& hex) {
    auto nib = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    // -1 means that the next digit is the high half of a byte; otherwise this holds that half,
    // waiting for the low one.
    int hi = -1;
    for (char c : hex) {
        int v = nib(c);
        if (v < 0) continue;
        if (hi < 0) hi = v;
        else { out.push_back(char(hi << 4 | v)); hi = -1; }
    }
    return out;
}

bool HaveTool(const std::string& name) {
    // A tool given by its path (FL_PYTHON holds one) is not looked up on PATH.
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0;
    // Without a PATH two usual directories are searched. Empty entries in it are passed over.
    const char* path = std::getenv("PATH");
    std::stringstream ss(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(ss, dir, ':'))
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

namespace {

// One python3 for the whole test program, reading the texts to check over a socket: starting
// one per document cost most of the time of the suites that check many of them.
class Utf8Peer {
public:
    ~Utf8Peer() { Stop(); }

    // python3's complaint about the bytes as strict UTF-8, empty when they decode; false (the
    // reason in `complaint`) when the peer cannot be reached.
    bool Check(const std::string& bytes, std::string& complaint) {
        // Held for the whole exchange, since answers carry no mark of their request and are
        // matched by order alone.
        std::lock_guard<std::mutex> lock(mutex_);
        complaint.clear();
        if (fd_ < 0 && !Start(complaint)) return false;
        // The length goes first because the bytes may contain newlines: "ab\n" is sent as "3\n"
        // and then the three bytes.
        const std::string request = std::to_string(bytes.size()) + "\n" + bytes;
        if (!SendAll(request) || !ReceiveLine(complaint)) {
            complaint = "python3 stopped answering";
            // Stopping resets the descriptor, so the next Check starts a fresh python3 instead of
            // failing on the dead one.
            Stop();
            return false;
        }
        return true;
    }

private:
    // Answers one line per request, empty when the bytes decode. Newlines in a complaint are
    // replaced to keep it one line, and the flush is needed because Python buffers output that
    // does not go to a terminal, which would leave ReceiveLine waiting.
    static constexpr const char* kServer =
        "import sys\n"
        "source = sys.stdin.buffer\n"
        "for header in iter(source.readline, b''):\n"
        "    data = source.read(int(header))\n"
        "    try:\n"
        "        data.decode('utf-8', 'strict')\n"
        "        answer = ''\n"
        "    except UnicodeDecodeError as e:\n"
        "        answer = str(e).replace('\\n', ' ')\n"
        "    sys.stdout.write(answer + '\\n')\n"
        "    sys.stdout.flush()\n";

    bool Start(std::string& why) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            why = std::string("socketpair: ") + std::strerror(errno);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // One end of the socket pair serves as both stdin and stdout of the child; the other stays
        // here for sending and receiving.
        posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
        const std::string python = Python();
        std::vector<char*> argv = {const_cast<char*>(python.c_str()), const_cast<char*>("-c"),
                                   const_cast<char*>(kServer), nullptr};
        const int rc = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // Without this close our own copy would keep the connection open, and recv would wait
        // forever after python3 had died.
        close(ends[1]);
        if (rc != 0) {
            close(ends[0]);
            // A failed spawn leaves no child, and Stop must not wait for one.
            pid_ = -1;
            why = std::string("python3: spawn failed: ") + std::strerror(rc);
            return false;
        }
        fd_ = ends[0];
        // Leftovers from an earlier python3 would be taken for the answer to the next request.
        buffered_.clear();
        return true;
    }

    // The socket is closed before the wait, as python3 ends only when its input does. Both members
    // return to -1, so a second call, as from the destructor, does nothing.
    void Stop() {
        if (fd_ >= 0) close(fd_);  // its end of input: the loop ends
        fd_ = -1;
        if (pid_ > 0) {
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        }
        pid_ = -1;
    }

    // Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a vanished reader
    // into a false answer instead of a SIGPIPE.
    bool SendAll(const std::string& bytes) {
        for (size_t sent = 0; sent < bytes.size();) {
            const ssize_t n = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return true;
    }

    // Takes bytes into buffered_ until it holds a whole line, and keeps what follows the newline
    // for the next call. False means the peer closed or the read failed.
    bool ReceiveLine(std::string& line) {
        for (;;) {
            const size_t end = buffered_.find('\n');
            if (end != std::string::npos) {
                line = buffered_.substr(0, end);
                buffered_.erase(0, end + 1);
                return true;
            }
            char chunk[4096];
            const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            buffered_.append(chunk, size_t(n));
        }
    }

    std::mutex mutex_;
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string buffered_;
};

Utf8Peer& SharedUtf8Peer() {
    // Made at the first call and destroyed at program exit, which stops python3 and reaps it.
    static Utf8Peer peer;
    return peer;
}

// The document xmllint reads for a text we wrote: with the DTD that declares &num;, a fragment
// wrapped in one root element. Empty with `problem` set when the text has no usable start.
std::string LintableDocument(const std::string& xml, std::string& problem) {
    const std::string dtdTail = " [ <!ENTITY num \"#\"> ]>\n";
    if (xml.compare(0, 5, "<?xml") != 0)
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE fragment" + dtdTail + "<fragment>" + xml +
               "</fragment>\n";
    size_t declEnd = xml.find("?>");
    if (declEnd == std::string::npos) {
        problem = "no end of the XML declaration";
        return {};
    }
    declEnd += 2;
    // The root element: the first tag that is not a comment.
    size_t at = declEnd;
    // Stays empty when the first tag that is not a comment has no name here, such as "</" or "<!";
    // that is reported as a missing root.
    std::string root;
    while ((at = xml.find('<', at)) != std::string::npos) {
        if (xml.compare(at, 4, "<!--") == 0) {
            // Moving to the comment's end keeps a tag inside the comment from being taken for the
            // root.
            at = xml.find("-->", at);
            if (at == std::string::npos) break;
            continue;
        }
        size_t end = at + 1;
        while (end < xml.size() && (isalnum(static_cast<unsigned char>(xml[end])) || xml[end] == '_')) ++end;
        root = xml.substr(at + 1, end - at - 1);
        break;
    }
    if (root.empty()) {
        problem = "no root element";
        return {};
    }
    // A DOCTYPE has to stand after the declaration and before the root, and carry the root's name:
    // for a root IPRule the inserted line begins "<!DOCTYPE IPRule [".
    return xml.substr(0, declEnd) + "\n<!DOCTYPE " + root + dtdTail + xml.substr(declEnd);
}

}  // namespace

std::string XmlProblems(const std::string& xml) { return XmlProblems(std::vector<std::string>{xml}).front(); }

// Answers in the order of the input, one entry per text, empty when nothing is wrong.
std::vector<std::string> XmlProblems(const std::vector<std::string>& xmls) {
    std::vector<std::string> problems(xmls.size());
    TempDir dir;
    std::vector<std::string> lint = {"xmllint", "--noout"};
    std::vector<std::string> files, docs;
    // Maps a written file back to its text, since unusable texts get no file: if text 0 has no
    // root, text 1 becomes files[0] and ofFile[0] is 1.
    std::vector<size_t> ofFile;
    for (size_t i = 0; i < xmls.size(); ++i) {
        std::string doc = LintableDocument(xmls[i], problems[i]);
        if (!problems[i].empty()) continue;
        files.push_back(dir.file("doc" + std::to_string(i) + ".xml"));
        ofFile.push_back(i);
        WriteFile(files.back(), doc);
        docs.push_back(std::move(doc));
        lint.push_back(files.back());
    }
    if (files.empty()) return problems;
    // One run of xmllint for all texts (its complaints begin with the file's path), and the
    // program's one python3 for the strict decoding of each.
    CommandResult linted = RunCommand(lint);
    for (size_t k = 0; k < files.size(); ++k) {
        std::string& problem = problems[ofFile[k]];
        std::istringstream lines(linted.err);
        // xmllint follows a complaint with lines that show the place and carry no path; they
        // belong to the file named last, so the flag holds until another path appears.
        bool mine = false;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(dir.path() + "/", 0) == 0) mine = line.rfind(files[k] + ":", 0) == 0;
            if (mine) problem += "xmllint: " + line + "\n";
        }
        std::string complaint;
        if (!SharedUtf8Peer().Check(docs[k], complaint))
            problem += "python3: " + complaint + "\n";
        else if (!complaint.empty())
            problem += "not strict UTF-8: " + files[k] + ": " + complaint + "\n";
    }
    // A failure that names none of our files cannot be pinned on one text, so it is given to each
    // text that was submitted.
    if (linted.exitCode != 0 && linted.err.find(dir.path()) == std::string::npos)
        for (size_t i : ofFile) problems[i] += "xmllint: " + linted.err;
    return problems;
}

}  // namespace fltest

namespace fltest {

// One line per element in document order, its tag and then its attribute names, without values or
// text: <A x="1"><B/></A> gives "A x" and "B". A text without an XML declaration also shows the
// wrapping "fragment" first. On failure the answer is empty and `problem`, if given, says why; on
// success `problem` is left untouched.
std::string XmlShape(const std::string& xml, std::string* problem)
{
    std::string why;
    const std::string doc = LintableDocument(xml, why);
    if (why.empty()) {
        TempDir dir;
        WriteFile(dir.file("doc.xml"), doc);
        // A peer's parser: expat through ElementTree, which keeps the attributes in their order.
        CommandResult shape = RunPython(
            "import sys, xml.etree.ElementTree as ET\n"
            "for e in ET.parse(sys.argv[1]).getroot().iter():\n"
            "    print(' '.join([e.tag] + list(e.attrib)))\n",
            {dir.file("doc.xml")});
        if (shape.exitCode == 0) return shape.out;
        why = "python3: " + shape.err;
    }
    if (problem) *problem = why;
    return {};
}

// Checks that difficult values in `written` changed no structure: it must pass XmlProblems and
// have the same elements and attribute names, in the same order, as `plain`. `problems` is
// overwritten and ends up empty when both hold; the shape of `written` is returned either way.
std::string HostileXmlShape(const std::string& plain, const std::string& written, std::string& problems)
{
    problems = XmlProblems(written);
    std::string problem;
    const std::string shape = XmlShape(written, &problem);
    if (!problem.empty())
        problems += (problems.empty() ? "" : "\n") + problem;
    else if (shape != XmlShape(plain))
        problems += (problems.empty() ? "" : "\n") + std::string("the shape differs from the plain text's:\n") + shape;
    return shape;
}

}  // namespace fltest
