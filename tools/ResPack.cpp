// respack MANIFEST OUTPUT
//
// Packs the schema engine's resource container at build time: "RESFILE", 0x01, 0x00, then
// for each entry its name, a zero byte, the data length as 4 bytes big-endian and the data.
// The manifest lists the entries in the order they are packed:
//   file NAME PATH    one entry holding the bytes of PATH
//   strings PATH      one entry per "key=text" line of PATH (the text runs to the line end)
// Paths are relative to the manifest's folder; empty lines and lines starting with '#' are
// skipped. Names are 1 to 255 bytes and unique ignoring ASCII case, since the engine's reader
// would let a later entry silently replace an earlier one. On any error nothing is written.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxNameLength = 255;

struct Entry {
    std::string name;
    std::string data;
};

struct PackError {
    std::string message;
};

std::string Where(const std::string& file, int line) {
    return file + ":" + std::to_string(line) + ": ";
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string ReadBytes(const std::string& path, const std::string& where) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw PackError{where + "cannot read " + path + ": " + std::strerror(errno)};
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) {
        throw PackError{where + "cannot read " + path};
    }
    return bytes.str();
}

// The lines of a text file without their line ends (LF or CR LF).
std::vector<std::string> ReadLines(const std::string& path, const std::string& where) {
    std::vector<std::string> lines;
    std::istringstream in(ReadBytes(path, where));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

bool Skipped(const std::string& line) { return line.empty() || line[0] == '#'; }

std::string FoldCase(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return folded;
}

class Packer {
public:
    void Add(Entry entry, const std::string& where) {
        if (entry.name.empty() || entry.name.size() > kMaxNameLength) {
            throw PackError{where + "a name must be 1 to 255 bytes: \"" + entry.name + "\""};
        }
        if (entry.name.find('\0') != std::string::npos) {
            throw PackError{where + "a name must not hold a zero byte"};
        }
        if (entry.data.size() > UINT32_MAX) {
            throw PackError{where + "\"" + entry.name + "\" is larger than 4 GB"};
        }
        if (!m_names.insert(FoldCase(entry.name)).second) {
            throw PackError{where + "duplicate name \"" + entry.name + "\" (names ignore case)"};
        }
        m_entries.push_back(std::move(entry));
    }

    void AddStrings(const std::string& path, const std::string& where) {
        std::vector<std::string> lines = ReadLines(path, where);
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            if (Skipped(line)) {
                continue;
            }
            std::string here = Where(path, static_cast<int>(i + 1));
            size_t equals = line.find('=');
            if (equals == std::string::npos) {
                throw PackError{here + "expected key=text"};
            }
            Add({line.substr(0, equals), line.substr(equals + 1)}, here);
        }
    }

    std::string Container() const {
        std::string out("RESFILE\x01\x00", 9);
        for (const Entry& e : m_entries) {
            out += e.name;
            out += '\0';
            uint32_t length = static_cast<uint32_t>(e.data.size());
            for (int shift = 24; shift >= 0; shift -= 8) {
                out += static_cast<char>((length >> shift) & 0xff);
            }
            out += e.data;
        }
        return out;
    }

private:
    std::vector<Entry> m_entries;
    std::set<std::string> m_names;
};

std::string Pack(const std::string& manifest) {
    Packer packer;
    std::string folder = FolderOf(manifest);
    std::vector<std::string> lines = ReadLines(manifest, "");
    for (size_t i = 0; i < lines.size(); ++i) {
        if (Skipped(lines[i])) {
            continue;
        }
        std::string where = Where(manifest, static_cast<int>(i + 1));
        std::istringstream words(lines[i]);
        std::string kind, first, second, extra;
        words >> kind >> first >> second >> extra;
        if (kind == "file" && !second.empty() && extra.empty()) {
            packer.Add({first, ReadBytes(folder + "/" + second, where)}, where);
        } else if (kind == "strings" && !first.empty() && second.empty()) {
            packer.AddStrings(folder + "/" + first, where);
        } else {
            throw PackError{where + "expected \"file NAME PATH\" or \"strings PATH\""};
        }
    }
    return packer.Container();
}

// Written beside the target and renamed, so a failed run never leaves half a container.
void WriteAtomically(const std::string& path, const std::string& bytes) {
    std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            throw PackError{"cannot write " + temporary};
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw PackError{"cannot rename " + temporary + " to " + path + ": " + std::strerror(errno)};
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: respack MANIFEST OUTPUT\n";
        return 2;
    }
    try {
        WriteAtomically(argv[2], Pack(argv[1]));
    } catch (const PackError& error) {
        std::cerr << "respack: " << error.message << "\n";
        return 1;
    }
    return 0;
}
