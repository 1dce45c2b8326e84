/*
 * Makes, writes and loads the small text file that carries the simulator's keys. KeyFileText lays
 * out the lines, WriteKeyFile puts them into a file it must create itself, and ReadKeyFile parses
 * the same layout back into raw key bytes. The reader judges the file's kind, owner, mode and size
 * before it reads any content, and stops at the first line it cannot accept. It collects keys in a
 * local result and hands that over only once the whole file has passed, so a refusal leaves the
 * caller's KeyFile as it was.
 */
#include "KeyFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace gwsim {
namespace {

// A key file holds two short lines; anything much larger is not one.
constexpr size_t kMaxKeyFileBytes = 16 * 1024;

// Decodes hexadecimal digits (an even, non-zero number of them); false for anything else.
bool DecodeHex(const std::string& hex, std::string* out) {
    if (hex.empty() || hex.size() % 2 != 0) return false;
    // A bad digit further on leaves the bytes decoded so far in out, so a caller must not use out
    // after false.
    out->clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        int value = 0;
        for (size_t k = i; k < i + 2; ++k) {
            const char ch = hex[k];
            int digit;
            if (ch >= '0' && ch <= '9')
                digit = ch - '0';
            else if (ch >= 'a' && ch <= 'f')
                digit = ch - 'a' + 10;
            else if (ch >= 'A' && ch <= 'F')
                digit = ch - 'A' + 10;
            else
                return false;
            // The first digit ends up as the high half: "4f" gives 4, then 4 * 16 + 15 = 79.
            value = value * 16 + digit;
        }
        out->push_back(char(value));
    }
    return true;
}

// Overwrites the characters in place and keeps the length. OPENSSL_cleanse is used because a
// compiler may drop a plain memset on memory that is not read again.
void Wipe(std::string& text) {
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
}

}  // namespace

std::string KeyFileText(const std::string& encHex, const std::string& macHex, const std::string& pingEncHex,
                        const std::string& pingMacHex) {
    std::string text;
    // A pair with one half missing still gets its line; ReadKeyFile then refuses it, because
    // DecodeHex turns down the empty word.
    if (!encHex.empty() || !macHex.empty()) text += "management " + encHex + " " + macHex + "\n";
    if (!pingEncHex.empty() || !pingMacHex.empty()) text += "ping " + pingEncHex + " " + pingMacHex + "\n";
    return text;
}

bool WriteKeyFile(const std::string& path, const std::string& text, std::string* error) {
    // O_EXCL makes an existing path fail with EEXIST, so the mode given here holds from the file's
    // first moment; the umask can only take bits away.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = "cannot create the key file " + path + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    // close comes first in the condition so that the descriptor is released even after a short
    // write, and because it can report a write error that came late.
    const bool ok = close(fd) == 0 && done == text.size();
    if (!ok) *error = "cannot write the key file " + path;
    return ok;
}

bool ReadKeyFile(const std::string& path, KeyFile* keys, std::string* error) {
    // Opened first and checked through the open descriptor, so the file checked is the file read.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = "cannot read the key file " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    // O_NONBLOCK above keeps the open from waiting for a writer when the path is a FIFO; the FIFO
    // is then turned away here.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *error = "the key file " + path + " is not a regular file";
        return false;
    }
    // The effective user counts, so even root is refused a file that another user owns.
    if (st.st_uid != geteuid()) {
        close(fd);
        *error = "the key file " + path + " belongs to another user (uid " + std::to_string(st.st_uid) +
                 "); keys must be in a file of your own";
        return false;
    }
    // Any group or other bit is enough, execute included: 0640 & 0077 leaves 0040, while 0600 and
    // 0400 leave nothing.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        close(fd);
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        *error = "the key file " + path + " can be read or written by others (mode " + mode +
                 "); keys must be private: chmod 600 " + path;
        return false;
    }
    if (st.st_size > off_t(kMaxKeyFileBytes)) {
        close(fd);
        *error = "the key file " + path + " is too large to be a key file";
        return false;
    }
    std::string text(size_t(st.st_size), '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    close(fd);
    // Drops the zero bytes at the end if the file became shorter after fstat.
    text.resize(got);

    KeyFile read;
    bool management = false, ok = true;
    std::istringstream lines(text);
    std::string line;
    // Skipped lines are counted too, so the number in a message matches what an editor shows.
    for (int number = 1; ok && std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string kind, enc, mac, more;
        // Words that are missing stay empty and fail in DecodeHex; a fourth word lands in more and
        // makes the line invalid.
        words >> kind >> enc >> mac >> more;
        if (kind.empty() || kind[0] == '#') continue;
        std::string* encOut = kind == "management" ? &read.encKey : kind == "ping" ? &read.pingEncKey : nullptr;
        std::string* macOut = kind == "management" ? &read.macKey : kind == "ping" ? &read.pingMacKey : nullptr;
        // Refers to the flag of the line's own kind, which is how a second line of the same kind
        // is caught. An unknown kind borrows management, but its null encOut is tested first.
        bool& seen = kind == "ping" ? read.ping : management;
        if (encOut == nullptr || !more.empty() || seen || !DecodeHex(enc, encOut) || !DecodeHex(mac, macOut)) {
            // The line itself is not repeated: it may hold a key.
            *error = "the key file " + path + ", line " + std::to_string(number) +
                     ": expected \"management ENCHEX MACHEX\" or \"ping ENCHEX MACHEX\", each once";
            ok = false;
        }
        seen = true;
        Wipe(line);
        Wipe(enc);
        Wipe(mac);
    }
    Wipe(text);
    if (ok && !management && !read.ping) {
        *error = "the key file " + path + " holds no keys (\"management ENCHEX MACHEX\", \"ping ENCHEX MACHEX\")";
        ok = false;
    }
    if (ok) *keys = std::move(read);
    // After a refusal these still hold the keys decoded before the bad line.
    Wipe(read.encKey);
    Wipe(read.macKey);
    Wipe(read.pingEncKey);
    Wipe(read.pingMacKey);
    return ok;
}

}  // namespace gwsim
