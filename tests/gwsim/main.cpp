// gwsim: the gateway simulator as a program, for tests inside a network namespace and
// for trying the wizard by hand. Prints "port N" once listening; runs until standard
// input ends, it gets SIGINT or SIGTERM, or it vanishes (--vanish-after-bytes).
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <openssl/evp.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "GwSim.h"
#include "KeyFile.h"

namespace {

// Writes a whole buffer to a descriptor; false on an error.
bool WriteAll(int fd, const std::string& bytes) {
    // A write may take fewer bytes than offered, so each round goes on from done. An interrupted
    // call wrote nothing and is simply repeated.
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Bytes a journal line cannot hold plainly (control bytes, the backslash, bytes above 126)
// as \xHH, so one event stays one line.
std::string Printable(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: a negative char would pass for a control byte and give a wrong
    // index into digits. A newline comes out as \x0a and a backslash as \x5c, so an escape cannot
    // be confused with text that was there before; a space stays a space.
    for (unsigned char ch : text) {
        if (ch < 0x20 || ch > 0x7e || ch == '\\') {
            out += "\\x";
            out.push_back(digits[ch >> 4]);
            out.push_back(digits[ch & 15]);
        } else {
            out.push_back(char(ch));
        }
    }
    return out;
}

// Gives 64 lowercase hex digits, or "?" if the digest fails, so the journal line keeps the same
// number of fields either way.
std::string Sha256Hex(const std::string& bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr) != 1) return "?";
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < n; ++i) {
        hex.push_back(digits[md[i] >> 4]);
        hex.push_back(digits[md[i] & 15]);
    }
    return hex;
}

// A name from the wire that may stand as one file name in the upload folder.
bool IsPlainName(const std::string& name) {
    // Refusing separators and the two dot names keeps the file inside the upload folder. Bytes
    // from 0x80 up are let through, so UTF-8 names keep their spelling.
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char ch : name)
        if (ch < 0x20 || ch == 0x7f || ch == '/' || ch == '\\') return false;
    return true;
}

// What the program records for another process to wait on: one line per event, written
// at once (the file is opened for appending, and each line goes out in one write).
class Journal {
public:
    bool Open(const std::string& path) {
        // An existing journal is kept and added to; the 0600 applies only when this call creates
        // the file.
        fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        return fd_ >= 0;
    }
    // Does nothing while no journal is open, so callers need not ask whether --journal was given.
    // The newline is joined on before the write, so that text and line end go out together.
    void Line(const std::string& text) {
        if (fd_ >= 0) WriteAll(fd_, text + "\n");
    }

private:
    int fd_ = -1;
};

// Each upload stored byte for byte as "NNNN-name" (0600), numbered in arrival order; a
// number already taken (an earlier run into the same folder) is skipped. Answers the file
// name, or "" when it could not be stored.
std::string StoreUpload(const std::string& folder, size_t* next, const std::string& name, const std::string& bytes) {
    // With *next at 1 and 0001-a.txt present, an upload named a.txt becomes 0002-a.txt and leaves
    // *next at 3. The limit on tries ends the search in a crowded folder.
    for (int tries = 0; tries < 10000; ++tries, ++*next) {
        char number[16];
        std::snprintf(number, sizeof number, "%04zu", *next);
        // An upload whose name is not plain is still stored, under its number alone, such as
        // "0007".
        const std::string file = std::string(number) + (IsPlainName(name) ? "-" + name : std::string());
        // O_EXCL is what detects a taken name: the check and the creation are one step, so an
        // earlier file is never overwritten.
        int fd = open((folder + "/" + file).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return "";
        const bool written = WriteAll(fd, bytes);
        close(fd);
        // The number is used up even when the write failed, so the next upload does not run into
        // the partial file.
        ++*next;
        return written ? file : "";
    }
    return "";
}

// Every regular file of a folder, served under its own name.
bool ServeFolder(const std::string& folder, std::map<std::string, std::string>* files) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return false;
    bool ok = true;
    while (dirent* entry = readdir(dir)) {
        const std::string path = folder + "/" + entry->d_name;
        struct stat st;
        // lstat does not follow links, so symbolic links are passed over along with subfolders,
        // "." and "..".
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            // One unreadable file makes the result false, but the remaining entries are still
            // loaded.
            ok = false;
            continue;
        }
        (*files)[entry->d_name].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    closedir(dir);
    return ok;
}

// The journal line of an event, "" for events it leaves out (data, handshake steps, records).
std::string JournalText(const gwsim::Event& e) {
    using K = gwsim::EventKind;
    const std::string conn = std::to_string(e.connection);
    switch (e.kind) {
        case K::Connected: return "connect " + conn + " " + e.address;
        case K::Down: return "down " + conn;
        case K::Failed: return "fail " + conn + " " + Printable(e.data);
        case K::Command: return "command " + conn + " " + Printable(e.data);
        case K::Restarted: return "restart " + conn + " " + Printable(e.data);
        case K::Refused: return "refuse " + conn + " " + Printable(e.data);
        case K::Reset: return "reset " + conn;
        case K::PeerReset: return "peer-reset " + conn;
        case K::Stalled: return "stall " + conn + " " + std::to_string(e.bytes);
        case K::Vanished: return "vanish " + std::to_string(e.bytes);
        // Uploaded events end up here too; the observer in main builds their line itself, since it
        // needs the file's content.
        default: return "";
    }
}

// Returns 2 so that main can write "return Usage()"; a bad command line thus differs from the
// status 1 given for a file, folder or start that failed.
int Usage() {
    std::fprintf(stderr,
                 "usage: gwsim [--address A]... [--port N] [--refuse | --silent]\n"
                 "             [--mode sink|echo|send:N|reset:N|gateway] [--no-finish] [--one-byte]\n"
                 "             [--key-file FILE] [--core-version V] [--modules M]\n"
                 "             [--ping-v3] [--channels] [--commands] [--file NAME=PATH]... [--serve DIR]\n"
                 "             [--upload-dir DIR] [--journal FILE] [--after-restart-version V]\n"
                 "             [--after-restart-modules M] [--down-attempts N] [--down-reset]\n"
                 "             [--refuse-upload-after N] [--refuse-download NAME]...\n"
                 "             [--silent-to WORD[,WORD...]]... [--drop-after-command WORD]\n"
                 "             [--vanish-after-bytes N[:upload|:download]]\n"
                 "             [--stall-after-bytes N[:upload|:download]]\n");
    return 2;
}

// A count: decimal digits only.
bool ParseCount(const std::string& text, unsigned long long* n) {
    // strtoull by itself would accept leading blanks and a sign, and would turn "-1" into a huge
    // count.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    // strtoull sets errno to ERANGE on overflow but does not clear it on success, so an old value
    // would look like a failure.
    errno = 0;
    *n = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0;
}

// "N" (a transfer either way), "N:upload" or "N:download".
bool ParseFault(const std::string& text, size_t* bytes, gwsim::Config::Direction* direction) {
    // Without a colon this is npos, and substr(0, npos) below yields the whole text. "4096:upload"
    // splits into 4096 and ":upload"; "4096:" leaves ":" and is refused.
    const size_t colon = text.find(':');
    unsigned long long n = 0;
    if (!ParseCount(text.substr(0, colon), &n) || n == 0) return false;
    std::string rest = colon == std::string::npos ? std::string() : text.substr(colon);
    if (rest.empty())
        *direction = gwsim::Config::Direction::Any;
    else if (rest == ":upload")
        *direction = gwsim::Config::Direction::Upload;
    else if (rest == ":download")
        *direction = gwsim::Config::Direction::Download;
    else
        return false;
    *bytes = static_cast<size_t>(n);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    gwsim::Config cfg;
    bool addressGiven = false;
    std::string uploadDir, journalPath, afterVersion, afterModules;
    bool switchPing = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and moves i past it, so it must be called exactly once for an
        // option with a value. At the end of the command line it gives an empty string.
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--address") {
            // The first --address replaces the addresses that Config starts with; later ones add
            // to the list.
            if (!addressGiven) cfg.addresses.clear();
            addressGiven = true;
            cfg.addresses.push_back(value());
        } else if (a == "--port") {
            cfg.port = static_cast<uint16_t>(std::strtoul(value().c_str(), nullptr, 10));
        } else if (a == "--refuse") {
            cfg.listen = gwsim::ListenMode::Refuse;
        } else if (a == "--silent") {
            cfg.listen = gwsim::ListenMode::Silent;
        } else if (a == "--mode") {
            std::string m = value();
            if (m == "sink") {
                cfg.stream = gwsim::StreamMode::Sink;
            } else if (m == "echo") {
                cfg.stream = gwsim::StreamMode::Echo;
            } else if (m == "gateway") {
                cfg.stream = gwsim::StreamMode::Gateway;
            } else if (m.rfind("send:", 0) == 0) {
                cfg.stream = gwsim::StreamMode::SendThenFinish;
                cfg.sendBytes = std::strtoull(m.c_str() + 5, nullptr, 10);
            } else if (m.rfind("reset:", 0) == 0) {
                cfg.stream = gwsim::StreamMode::ResetAfter;
                cfg.resetAfterBytes = std::strtoull(m.c_str() + 6, nullptr, 10);
            } else {
                return Usage();
            }
        } else if (a == "--key-file") {
            // Keys never stand on the command line, where every user can read them.
            gwsim::KeyFile keys;
            std::string error;
            if (!gwsim::ReadKeyFile(value(), &keys, &error)) {
                std::fprintf(stderr, "gwsim: %s\n", error.c_str());
                return 1;
            }
            // A pair that the file lacks leaves the configuration alone, so a file with only a
            // ping line does not clear the management keys.
            if (!keys.encKey.empty()) {
                cfg.encKey = keys.encKey;
                cfg.macKey = keys.macKey;
            }
            if (keys.ping) {
                cfg.ping = true;
                cfg.pingConfig.encKey = keys.pingEncKey;
                cfg.pingConfig.macKey = keys.pingMacKey;
            }
        } else if (a == "--core-version") {
            cfg.pingConfig.coreVersion = value();
        } else if (a == "--modules") {
            cfg.pingConfig.modules = value();
        } else if (a == "--ping-v3") {
            cfg.pingConfig.answerV3 = true;
        } else if (a == "--channels") {
            cfg.channels = true;
        } else if (a == "--commands") {
            cfg.channels = cfg.commands = true;
        } else if (a == "--file") {
            std::string spec = value();
            // The split is at the first '=', so the path may contain more of them but the served
            // name cannot.
            size_t eq = spec.find('=');
            if (eq == std::string::npos || eq == 0) return Usage();
            std::ifstream in(spec.substr(eq + 1), std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "gwsim: cannot read %s\n", spec.c_str() + eq + 1);
                return 1;
            }
            cfg.files[spec.substr(0, eq)].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else if (a == "--serve") {
            const std::string folder = value();
            // Shares its map with --file, so when both give the same name, the option that comes
            // later wins.
            if (!ServeFolder(folder, &cfg.files)) {
                std::fprintf(stderr, "gwsim: cannot read the folder %s\n", folder.c_str());
                return 1;
            }
        } else if (a == "--upload-dir") {
            uploadDir = value();
            struct stat st;
            // Checked before the simulator starts, so a mistyped folder ends the program at once
            // instead of showing up at the first upload. stat follows links, so a link to a folder
            // is accepted.
            if (stat(uploadDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                std::fprintf(stderr, "gwsim: no folder %s\n", uploadDir.c_str());
                return 1;
            }
        } else if (a == "--journal") {
            journalPath = value();
        } else if (a == "--after-restart-version") {
            afterVersion = value();
            switchPing = true;
        } else if (a == "--after-restart-modules") {
            afterModules = value();
            switchPing = true;
        } else if (a == "--down-attempts") {
            std::string n = value();
            unsigned long long count = 0;
            // Handled apart because ParseCount takes digits only. The bound below keeps the count
            // well within an int.
            if (n == "-1") {
                cfg.downAttempts = -1;
            } else if (ParseCount(n, &count) && count < 1000000) {
                cfg.downAttempts = int(count);
            } else {
                return Usage();
            }
        } else if (a == "--down-reset") {
            cfg.downSilent = false;
        } else if (a == "--refuse-upload-after") {
            unsigned long long n = 0;
            if (!ParseCount(value(), &n) || n == 0) return Usage();
            cfg.refuseUploadAfter = size_t(n);
        } else if (a == "--refuse-download") {
            cfg.refuseDownloads.insert(value());
        } else if (a == "--silent-to") {
            // Repeatable, and a comma-separated list of command words.
            const std::string words = value();
            // The <= gives an empty last word its turn: for "a," the second round starts at 2,
            // equal to the size, finds an empty word and ends in Usage. For "a,b" the last step
            // sets at to 4, past the size of 3, and the loop ends.
            for (size_t at = 0; at <= words.size();) {
                const size_t comma = std::min(words.find(',', at), words.size());
                const std::string word = words.substr(at, comma - at);
                if (word.empty() || word.find(' ') != std::string::npos) return Usage();
                cfg.silentTo.insert(word);
                at = comma + 1;
            }
        } else if (a == "--drop-after-command") {
            cfg.dropAfterCommand = value();
            if (cfg.dropAfterCommand.empty() || cfg.dropAfterCommand.find(' ') != std::string::npos) return Usage();
        } else if (a == "--vanish-after-bytes") {
            if (!ParseFault(value(), &cfg.vanishAfterBytes, &cfg.vanishDirection)) return Usage();
        } else if (a == "--stall-after-bytes") {
            if (!ParseFault(value(), &cfg.stallAfterBytes, &cfg.stallDirection)) return Usage();
        } else if (a == "--no-finish") {
            cfg.finishWhenPeerFinishes = false;
        } else if (a == "--one-byte") {
            cfg.oneByteAtATime = true;
        } else {
            return Usage();
        }
    }
    // Done after all options are read, so --core-version, --modules or --key-file count for the
    // copy wherever they stand on the command line.
    if (switchPing) {
        // Back from a restart as another version: the same keys and answers otherwise.
        cfg.switchPingOnRestart = true;
        cfg.pingAfterRestart = cfg.pingConfig;
        if (!afterVersion.empty()) cfg.pingAfterRestart.coreVersion = afterVersion;
        if (!afterModules.empty()) cfg.pingAfterRestart.modules = afterModules;
    }
    // Declared before sim and therefore destroyed after it, as the observer writes to it.
    Journal journal;
    if (!journalPath.empty() && !journal.Open(journalPath)) {
        std::fprintf(stderr, "gwsim: cannot write %s\n", journalPath.c_str());
        return 1;
    }
    // The stop signals are blocked in every thread (the loop's thread inherits the mask) and
    // read here from a descriptor: a handler could run on the loop's thread and leave this
    // one waiting on its input for ever.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    // Must come before sim.Start: a thread that already runs keeps its own mask and could still be
    // ended by the signal's default action. signalfd also relies on the signals being blocked.
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    int signals = signalfd(-1, &stops, SFD_CLOEXEC);
    // A write to a connection or pipe closed at the other end then fails with EPIPE instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    gwsim::Simulator sim(cfg);
    // A vanished gateway ends the program, as a power cut would.
    const int vanished = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Kept here and captured by reference, so the numbering runs on over all connections.
    size_t nextFile = 1;
    // Set before Start so that the first events are not missed.
    sim.SetObserver([&](const gwsim::Event& e) {
        if (e.kind == gwsim::EventKind::Uploaded) {
            const std::pair<std::string, std::string> file = sim.UploadedAt(e.seq);
            std::string line = "upload " + std::to_string(e.connection) + " " + Printable(file.first) + " " +
                               std::to_string(file.second.size()) + " " + Sha256Hex(file.second);
            if (!uploadDir.empty()) {
                // The file is written and closed before its line goes out, so a process that waits
                // for the line finds the file ready.
                const std::string stored = StoreUpload(uploadDir, &nextFile, file.first, file.second);
                line += " " + (stored.empty() ? std::string("(not stored)") : stored);
            }
            journal.Line(line);
            return;
        }
        const std::string line = JournalText(e);
        if (!line.empty()) journal.Line(line);
        // The journal line is already written when main is woken, so "vanish" comes before "exit".
        if (e.kind == gwsim::EventKind::Vanished && vanished >= 0) {
            // An eventfd takes a full 8-byte value; anything above zero makes it readable.
            uint64_t one = 1;
            ssize_t n = write(vanished, &one, sizeof one);
            (void)n;
        }
    });
    std::string error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "gwsim: %s\n", error.c_str());
        return 1;
    }
    std::printf("port %u\n", static_cast<unsigned>(sim.Port()));
    // Standard output to a pipe is buffered, and a parent waiting for the port would otherwise not
    // see the line while the program runs.
    std::fflush(stdout);
    journal.Line("start " + std::to_string(sim.Port()));
    while (true) {
        // poll ignores a negative descriptor, so if signalfd or eventfd failed, its entry just
        // never reports anything.
        pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {signals, POLLIN, 0}, {vanished, POLLIN, 0}};
        int rc = poll(fds, 3, -1);
        if (rc < 0) continue;
        // Looked at before the input, so a stop wins when both are ready.
        if (fds[1].revents || fds[2].revents) break;
        // Any flag counts, since a closed pipe may report POLLHUP without POLLIN.
        if (fds[0].revents) {
            char buf[256];
            // Input is read only to be thrown away; 0 is its end, and an error is treated the
            // same.
            if (read(STDIN_FILENO, buf, sizeof buf) <= 0) break;
        }
    }
    sim.Stop();
    // Reached when the input ends, on a stop signal or after a vanish; a process that is killed
    // outright leaves no such line.
    journal.Line("exit");
    return 0;
}
