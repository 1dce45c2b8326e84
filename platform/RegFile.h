// The in-memory form of one registry hive and its ".reg" text format. Internal to the
// registry store (Registry.cpp); kept apart so the format can be tested on its own.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Registry.h"
#include "platform/WinTypes.h"

namespace fl::reg {

struct Value {
    std::string name;    // "" is the key's default value (written "@")
    DWORD type;
    std::string data;    // the bytes Win32 would return; REG_SZ includes its NUL
};

// A line of the file the reader did not take (a comment, a value it cannot read), as it
// stands: written back with the file so that nothing a person put there is lost.
struct KeptLine {
    std::string text;    // the line's bytes, continued lines with their '\' and line ends
    bool named = false;  // the line names a value ("name"=... or @=...)
    std::string name;
    bool dropped = false;   // the value it names was set or removed since: not written
};

struct Key {
    std::string path;    // relative to the hive's root, components joined by '\'
    bool listed = false; // created or read from the file, not only implied by a subkey
    std::vector<Value> values;   // in the order they were set; changed only through Set and Erase
    // Lines of the key's section that were not taken, written after its values; a line
    // naming a value is dropped when that value is set or removed. Added through Keep.
    std::vector<KeptLine> kept;

    Value* Find(std::string_view name);
    // Replaces the value of that name (ignoring ASCII case) or adds it at the end.
    Value& Set(std::string_view name, DWORD type, std::string data);
    // False when there is no such value.
    bool Erase(std::string_view name);
    void Keep(KeptLine line);

private:
    void DropKept(std::string_view name);

    // Positions in `values` (and of the named lines in `kept`) by a hash of the name
    // ignoring ASCII case, so a key with many values stays linear to read.
    std::unordered_multimap<size_t, size_t> index_;
    std::unordered_multimap<size_t, size_t> keptIndex_;
};

// Keys by their upper-cased path: the map order is the enumeration order.
struct Hive {
    std::map<std::string, Key> keys;
    // Lines outside the keys taken (comments before the first key, sections of other roots
    // or with unreadable headers, lines after a removal), written before the first key so
    // that they are read outside every key again.
    std::vector<std::string> head;
    // A last line continued with '\' at the end of the file: written last, where nothing
    // can continue it.
    std::string tail;
    // The numbers (from 1) of the lines of this root's keys that could not be read (a value
    // line or a key header the reader does not take): kept, but their values are ignored.
    std::vector<size_t> unreadLines;

    Key* Find(std::string_view path);
    // The key and its missing ancestors (which stay unlisted).
    Key& Ensure(std::string_view path, bool listed);
    // Removes the key and everything below it.
    void Remove(std::string_view path);
    // Names of the direct subkeys, in order.
    std::vector<std::string> Children(std::string_view path) const;
};

// Longest key path (below the root) the store keeps; a longer one is refused.
inline constexpr size_t kMaxKeyPath = 4096;

std::string UpperPath(std::string_view path);

// Reads a ".reg" text (REGEDIT4, or the UTF-16 "Windows Registry Editor Version 5.00"
// form) into the hive, taking only the keys under rootName (e.g. "HKEY_CURRENT_USER").
// Lines it does not take (comments, malformed lines, other roots) are kept as they stand
// for the next write. False when the text is not a registry file at all.
bool ParseRegFile(const std::string& text, const char* rootName, Hive& hive);

// The hive as REGEDIT4 text: listed keys and keys that hold values, with the lines kept.
std::string FormatRegFile(const Hive& hive, const char* rootName);

}  // namespace fl::reg
