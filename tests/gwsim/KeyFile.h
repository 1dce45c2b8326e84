// The simulator program's keys, read from a file instead of its command line (where every
// user of the machine could read them in `ps`). One line per key pair, hexadecimal:
//
//   management ENCHEX MACHEX     the long-term management keys
//   ping ENCHEX MACHEX           the status ping's keys (and the ping is answered)
//
// Blank lines and lines starting with '#' are skipped. As ssh does with a private key, a
// file that another user could read or write, or that another user owns, is refused.
#pragma once

#include <string>

namespace gwsim {

struct KeyFile {
    std::string encKey, macKey;           // empty: no "management" line
    std::string pingEncKey, pingMacKey;   // empty: no "ping" line
    bool ping = false;
};

// The file's text for the given hexadecimal keys; a pair left empty gets no line.
std::string KeyFileText(const std::string& encHex, const std::string& macHex, const std::string& pingEncHex,
                        const std::string& pingMacHex);

// Writes a new key file of mode 0600 (never through an existing file or a link); false with
// the reason in `error` otherwise.
bool WriteKeyFile(const std::string& path, const std::string& text, std::string* error);

// Reads and checks a key file; false with a message that names the file and what is wrong.
bool ReadKeyFile(const std::string& path, KeyFile* keys, std::string* error);

}  // namespace gwsim
