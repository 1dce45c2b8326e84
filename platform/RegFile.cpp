/*
 * Converts between ".reg" text and a Hive, and implements the lookups and edits of Key and Hive.
 * ParseRegFile decodes the text, joins continued lines and gives each value line to the current
 * key through ParseData; what it does not take goes to that key's kept lines or to the hive's head
 * or tail. FormatRegFile walks the map and writes it all back in a form the parser reads again.
 * Names and paths ignore ASCII case, by folded hashes and upper-cased map keys. The hash indexes
 * hold positions in the vectors, so a vector and its index must change together.
 */
#include "platform/RegFile.h"

#include <cstdio>
#include <cstring>

#include "platform/CString.h"

namespace fl::reg {

namespace {

// UTF-16LE (after its byte-order mark) to UTF-8.
std::string FromUtf16(const std::string& in) {
    std::string out;
    // Starts after the two bytes of the mark; an odd byte at the end is dropped.
    for (size_t i = 2; i + 1 < in.size(); i += 2) {
        uint32_t c = static_cast<unsigned char>(in[i]) | (static_cast<unsigned char>(in[i + 1]) << 8);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < in.size()) {
            uint32_t lo = static_cast<unsigned char>(in[i + 2]) | (static_cast<unsigned char>(in[i + 3]) << 8);
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra step skips
            // the low half. A surrogate without its partner is encoded by itself as three bytes.
            if (lo >= 0xDC00 && lo < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            }
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Reads a quoted text at s[pos] == '"' with the format's two escapes (\\ and \").
bool ReadQuoted(std::string_view s, size_t& pos, std::string& out) {
    out.clear();
    // On success pos moves behind the closing quote. Without a closing quote the result is false,
    // pos stays, and out holds what was read so far.
    for (size_t i = pos + 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            pos = i + 1;
            return true;
        }
        // A '\' before any other character stands for itself and is kept.
        if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) c = s[++i];
        out += c;
    }
    return false;
}

// The inverse of ReadQuoted: C:\a is written as "C:\\a" and reads back as C:\a.
std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = fl::AsciiLower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads pairs of hex digits; a run of commas and blanks counts as one separator. "01,02," gives
// two bytes, "0102" fails for want of a separator, and an empty text is valid data of no bytes.
bool ParseHexBytes(std::string_view s, std::string& out) {
    out.clear();
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == ',')) ++i;
        if (i >= s.size()) break;
        if (i + 1 >= s.size()) return false;
        int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        if (i < s.size() && s[i] != ',' && s[i] != ' ' && s[i] != '\t') return false;
    }
    return true;
}

// Parses the data after '=': fills type and bytes; `remove` for "-".
bool ParseData(std::string_view s, DWORD& type, std::string& data, bool& remove) {
    remove = false;
    if (s == "-") {
        remove = true;
        return true;
    }
    if (!s.empty() && s[0] == '"') {
        size_t pos = 0;
        std::string text;
        // Anything after the closing quote makes the whole line unreadable, so it is kept and not
        // half taken.
        if (!ReadQuoted(s, pos, text) || pos != s.size()) return false;
        type = REG_SZ;
        data = text + '\0';
        return true;
    }
    // Only the start is lower-cased: it is enough to tell the forms apart, and long hex data is
    // not copied.
    std::string lower(s.substr(0, std::min<size_t>(s.size(), 16)));
    for (char& c : lower) c = fl::AsciiLower(c);
    if (lower.rfind("dword:", 0) == 0) {
        std::string_view digits = s.substr(6);
        // At most eight digits, so v cannot overflow its 32 bits.
        if (digits.empty() || digits.size() > 8) return false;
        uint32_t v = 0;
        for (char c : digits) {
            int d = HexDigit(c);
            if (d < 0) return false;
            v = v * 16 + static_cast<uint32_t>(d);
        }
        type = REG_DWORD;
        data.assign(4, '\0');
        // Stored lowest byte first: dword:0000012c becomes 2c 01 00 00. FormatData puts it
        // together in the reverse order.
        for (int i = 0; i < 4; ++i) data[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return true;
    }
    if (lower.rfind("hex:", 0) == 0) {
        type = REG_BINARY;
        return ParseHexBytes(s.substr(4), data);
    }
    if (lower.rfind("hex(", 0) == 0) {
        size_t close = s.find("):");
        // The digits start at 4, so a close from 5 to 12 means one to eight of them, which fit t.
        // "hex(2):" has its close at 5; "hex():" is refused.
        if (close == std::string_view::npos || close <= 4 || close > 12) return false;
        uint32_t t = 0;
        for (char c : s.substr(4, close - 4)) {
            int d = HexDigit(c);
            if (d < 0) return false;
            t = t * 16 + static_cast<uint32_t>(d);
        }
        type = t;
        return ParseHexBytes(s.substr(close + 2), data);
    }
    return false;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The general form: it carries the type number and the raw bytes, so a value that fits neither the
// dword nor the quoted form still reads back unchanged. The data stays on one line, however long.
std::string HexData(const Value& v) {
    std::string out = v.type == REG_BINARY ? "hex:" : fl::Format("hex(%x):", static_cast<unsigned>(v.type));
    for (size_t i = 0; i < v.data.size(); ++i)
        out += fl::Format(i ? ",%02x" : "%02x", static_cast<unsigned char>(v.data[i]));
    return out;
}

std::string FormatData(const Value& v) {
    // A REG_DWORD of any other length falls through to the hex form, since "dword:" can express
    // four bytes only.
    if (v.type == REG_DWORD && v.data.size() == 4) {
        uint32_t x = 0;
        for (int i = 3; i >= 0; --i) x = (x << 8) | static_cast<unsigned char>(v.data[static_cast<size_t>(i)]);
        return fl::Format("dword:%08x", x);
    }
    // The quoted form implies exactly one NUL, at the end. Text without it, with a NUL inside or
    // with control characters goes out as hex; a line break inside the quotes would split the line
    // when read back.
    if (v.type == REG_SZ && !v.data.empty() && v.data.back() == '\0') {
        std::string_view text(v.data.data(), v.data.size() - 1);
        bool plain = text.find('\0') == std::string_view::npos;
        for (char c : text) plain = plain && static_cast<unsigned char>(c) >= 0x20 && c != 0x7f;
        if (plain) return Quote(text);
    }
    return HexData(v);
}

}  // namespace

std::string UpperPath(std::string_view path) {
    std::string out(path);
    for (char& c : out) c = fl::AsciiUpper(c);
    return out;
}

namespace {

// FNV-1a over the upper-cased bytes.
size_t FoldedHash(std::string_view name) {
    uint64_t h = 14695981039346656037ull;
    for (char c : name) h = (h ^ static_cast<unsigned char>(fl::AsciiUpper(c))) * 1099511628211ull;
    return static_cast<size_t>(h);
}

}  // namespace

// The hash only narrows the search; different names may share one, so each candidate is compared.
// The pointer leads into values and is good only until a value is added or erased.
Value* Key::Find(std::string_view name) {
    auto range = index_.equal_range(FoldedHash(name));
    for (auto it = range.first; it != range.second; ++it)
        if (fl::CompareNoCase(values[it->second].name, name) == 0) return &values[it->second];
    return nullptr;
}

void Key::Keep(KeptLine line) {
    // Taken before the push, kept.size() is the position the line is about to get.
    if (line.named) keptIndex_.emplace(FoldedHash(line.name), kept.size());
    kept.push_back(std::move(line));
}

void Key::DropKept(std::string_view name) {
    auto range = keptIndex_.equal_range(FoldedHash(name));
    for (auto it = range.first; it != range.second;) {
        if (fl::CompareNoCase(kept[it->second].name, name) == 0) {
            // The line is only marked, not erased, so the positions of the other kept lines in
            // keptIndex_ stay right.
            kept[it->second].dropped = true;
            it = keptIndex_.erase(it);
        } else {
            ++it;
        }
    }
}

Value& Key::Set(std::string_view name, DWORD type, std::string data) {
    // An unreadable line for this name gives way to the new value; otherwise both would be written
    // and the file would name the value twice.
    DropKept(name);
    if (Value* v = Find(name)) {
        // Replacing in place keeps the value's position, so the index and the enumeration order do
        // not change.
        v->type = type;
        v->data = std::move(data);
        return *v;
    }
    index_.emplace(FoldedHash(name), values.size());
    values.push_back(Value{std::string(name), type, std::move(data)});
    return values.back();
}

bool Key::Erase(std::string_view name) {
    // Done even when no such value is found below, so a name known only from an unreadable line
    // goes too, although the result is then false.
    DropKept(name);
    auto range = index_.equal_range(FoldedHash(name));
    for (auto it = range.first; it != range.second; ++it) {
        if (fl::CompareNoCase(values[it->second].name, name) != 0) continue;
        const size_t at = it->second;
        index_.erase(it);
        values.erase(values.begin() + static_cast<std::ptrdiff_t>(at));
        // The later values have moved down by one: erasing position 1 of four turns the entries 2
        // and 3 into 1 and 2. This makes an erase linear in the number of values.
        for (auto& entry : index_)
            if (entry.second > at) --entry.second;
        return true;
    }
    return false;
}

Key* Hive::Find(std::string_view path) {
    auto it = keys.find(UpperPath(path));
    return it == keys.end() ? nullptr : &it->second;
}

Key& Hive::Ensure(std::string_view path, bool listed) {
    // The root and every ancestor exist (unlisted) once a key does.
    keys[std::string()];
    // For A\B\C this creates A and A\B. The spelling that first created a key stays in its path;
    // later calls with other case find the same entry.
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '\\') continue;
        Key& ancestor = keys[UpperPath(path.substr(0, i))];
        if (ancestor.path.empty()) ancestor.path = std::string(path.substr(0, i));
    }
    Key& k = keys[UpperPath(path)];
    if (k.path.empty()) k.path = std::string(path);
    // Once listed, a key stays listed, even if it is later ensured only as an ancestor.
    k.listed = k.listed || listed;
    return k;
}

void Hive::Remove(std::string_view path) {
    std::string upper = UpperPath(path);
    keys.erase(upper);
    // The added '\' keeps a sibling such as AB when A is removed. An empty path gives an empty
    // prefix, which matches and removes every key.
    std::string prefix = upper.empty() ? std::string() : upper + "\\";
    // The map is sorted, so all keys with the prefix stand in one run from here.
    auto it = keys.lower_bound(prefix);
    while (it != keys.end() && it->first.compare(0, prefix.size(), prefix) == 0) it = keys.erase(it);
}

std::vector<std::string> Hive::Children(std::string_view path) const {
    std::vector<std::string> out;
    std::string prefix = path.empty() ? std::string() : UpperPath(path) + "\\";
    for (auto it = keys.lower_bound(prefix); it != keys.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        if (it->first.size() == prefix.size()) continue;   // the root itself
        if (it->first.find('\\', prefix.size()) != std::string::npos) continue;
        out.push_back(it->second.path.substr(it->second.path.size() - (it->first.size() - prefix.size())));
    }
    return out;
}

bool ParseRegFile(const std::string& raw, const char* rootName, Hive& hive) {
    std::string text = raw.size() >= 2 && raw[0] == '\xff' && raw[1] == '\xfe' ? FromUtf16(raw) : raw;
    if (text.rfind("\xef\xbb\xbf", 0) == 0) text.erase(0, 3);
    std::string root = UpperPath(rootName);
    Key* current = nullptr;
    bool header = false;
    size_t pos = 0;
    size_t lineNumber = 0;
    // Whether the line just read was still continued when the file ended.
    bool continuedAtEnd = false;
    // A line not taken stays as it stands: in its key, else before every key; one still
    // continued at the end of the file goes last, where no line written after it can
    // continue it.
    const auto keep = [&](size_t from, size_t to, bool named, const std::string& name) {
        // Cut from the file's text and not from the joined line, so a continued line keeps its
        // breaks. Only the last '\n' goes, because the writer adds it again; a '\r' before it
        // stays.
        std::string_view stands = std::string_view(text).substr(from, to - from);
        if (!stands.empty() && stands.back() == '\n') stands.remove_suffix(1);
        if (continuedAtEnd) {
            hive.tail = std::string(stands);
        } else if (current) {
            current->Keep(KeptLine{std::string(stands), named, name});
        } else {
            hive.head.emplace_back(stands);
        }
    };
    while (pos < text.size()) {
        const size_t start = pos;
        const size_t firstLine = ++lineNumber;
        size_t eol = text.find('\n', pos);
        std::string line(text, pos, eol == std::string::npos ? std::string::npos : eol - pos);
        pos = eol == std::string::npos ? text.size() : eol + 1;
        // Hex data may go on over lines ending in '\'; each piece is appended once, so a
        // long value reads in time linear in its length.
        for (;;) {
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
            // Worked out anew for each piece joined, so it describes the last one: a '\' with no
            // text left to follow it.
            continuedAtEnd = !line.empty() && line.back() == '\\' && pos >= text.size();
            if (line.empty() || line.back() != '\\' || pos >= text.size()) break;
            line.pop_back();
            // Joined lines count too, while firstLine keeps the number where the entry began,
            // which is the one reported.
            ++lineNumber;
            eol = text.find('\n', pos);
            line += Trim(std::string_view(text).substr(pos, eol == std::string::npos ? std::string::npos : eol - pos));
            pos = eol == std::string::npos ? text.size() : eol + 1;
        }
        std::string_view s = Trim(line);
        if (s.empty()) continue;
        // Checked before the header, so comments may stand above it.
        if (s[0] == ';') {
            keep(start, pos, false, std::string());
            continue;
        }
        if (!header) {
            // The first line that is neither blank nor a comment must be the header. On failure
            // comments may already be in the hive, so the caller has to discard it.
            if (s != "REGEDIT4" && s != "Windows Registry Editor Version 5.00") return false;
            header = true;
            continue;
        }
        if (s[0] == '[') {
            // Cleared first, because a removal may erase the very key it points to. If the header
            // is not taken, the value lines after it then follow it into head, in order.
            current = nullptr;
            std::string_view name = s.substr(1, s.size() - 1);
            bool taken = s.back() == ']';
            if (taken) name.remove_suffix(1);
            bool remove = !name.empty() && name[0] == '-';
            if (remove) name.remove_prefix(1);
            std::string upper = UpperPath(name);
            std::string sub;
            if (taken && upper != root) {
                // The character after the root must be '\', so a longer name that merely starts
                // like the root is another hive. The root alone leaves sub empty and is taken.
                if (upper.size() > root.size() && upper.compare(0, root.size(), root) == 0 && upper[root.size()] == '\\')
                    sub = std::string(name.substr(root.size() + 1));
                else
                    taken = false;   // another hive
            }
            // A key of this root that cannot be taken: its header lacks its ']' or its path is too long.
            const bool ours = upper.compare(0, root.size(), root) == 0;
            if ((taken && sub.size() > kMaxKeyPath) || (ours && s.back() != ']')) hive.unreadLines.push_back(firstLine);
            taken = taken && sub.size() <= kMaxKeyPath;
            if (!taken)
                keep(start, pos, false, std::string());
            else if (remove)
                hive.Remove(sub);
            else
                current = &hive.Ensure(sub, true);
            continue;
        }
        std::string name;
        size_t p = 0;
        bool named = true;
        if (s[0] == '@') {
            p = 1;
        } else if (s[0] != '"' || !ReadQuoted(s, p, name)) {
            named = false;
        }
        std::string_view rest = named ? Trim(s.substr(p)) : std::string_view();
        DWORD type = REG_NONE;
        std::string data;
        bool remove = false;
        // The order of the tests matters: ParseData runs only inside a taken key and after an '='.
        // Lines outside such a key are kept without being reported as unread.
        if (!current || rest.empty() || rest[0] != '=' || !ParseData(Trim(rest.substr(1)), type, data, remove)) {
            if (current) hive.unreadLines.push_back(firstLine);
            // Marked as naming a value only when an '=' follows the name; a later Set or Erase of
            // that name then drops the line.
            keep(start, pos, named && !rest.empty() && rest[0] == '=', name);
            continue;
        }
        if (remove)
            current->Erase(name);
        else
            current->Set(name, type, std::move(data));
    }
    // Still false when the text held nothing but blank lines and comments.
    return header;
}

std::string FormatRegFile(const Hive& hive, const char* rootName) {
    std::string out = "REGEDIT4\n";
    for (const std::string& line : hive.head) out += line + '\n';
    for (const auto& item : hive.keys) {
        const Key& k = item.second;
        // A key that is only implied needs no section: reading its subkey creates it again.
        if (!k.listed && k.values.empty() && k.kept.empty()) continue;
        out += "\n[";
        out += rootName;
        if (!k.path.empty()) out += "\\" + k.path;
        out += "]\n";
        for (const Value& v : k.values) {
            out += v.name.empty() ? std::string("@") : Quote(v.name);
            out += '=';
            out += FormatData(v);
            out += '\n';
        }
        for (const KeptLine& line : k.kept)
            if (!line.dropped) out += line.text + '\n';
    }
    if (!hive.tail.empty()) out += "\n" + hive.tail + '\n';
    return out;
}

}  // namespace fl::reg
