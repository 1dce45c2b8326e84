/*
 * Turns the text of a dialog resource into a DialogLayout, one line at a time. LoadDialogLayout
 * finds the resource by id and hands its bytes to ParseDialogLayout, which splits each line into
 * words and reads it by its first word as the DIALOG line, the FONT line or a control. Styles and
 * numbers are checked as they are read, and the first bad line ends the parse with a message that
 * carries its number. On failure the layout may be partly filled, so only a true result makes it
 * usable.
 */
#include "platform/ui/DialogTemplate.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/Resources.h"

namespace fl {
namespace {

struct StyleName {
    const char* name;
    DWORD value;
};

// Every style a layout may name; one row per name.
const StyleName kStyles[] = {
    {"WS_VISIBLE", WS_VISIBLE},
    {"WS_DISABLED", WS_DISABLED},
    {"WS_BORDER", WS_BORDER},
    {"WS_VSCROLL", WS_VSCROLL},
    {"WS_HSCROLL", WS_HSCROLL},
    {"WS_GROUP", WS_GROUP},
    {"WS_TABSTOP", WS_TABSTOP},
    {"BS_PUSHBUTTON", BS_PUSHBUTTON},
    {"BS_DEFPUSHBUTTON", BS_DEFPUSHBUTTON},
    {"BS_CHECKBOX", BS_CHECKBOX},
    {"BS_AUTOCHECKBOX", BS_AUTOCHECKBOX},
    {"BS_RADIOBUTTON", BS_RADIOBUTTON},
    {"BS_GROUPBOX", BS_GROUPBOX},
    {"BS_AUTORADIOBUTTON", BS_AUTORADIOBUTTON},
    {"SS_LEFT", SS_LEFT},
    {"SS_CENTER", SS_CENTER},
    {"SS_RIGHT", SS_RIGHT},
    {"SS_ICON", SS_ICON},
    {"SS_BITMAP", SS_BITMAP},
    {"SS_ETCHEDHORZ", SS_ETCHEDHORZ},
    {"SS_ETCHEDVERT", SS_ETCHEDVERT},
    {"SS_NOTIFY", SS_NOTIFY},
    {"SS_CENTERIMAGE", SS_CENTERIMAGE},
    {"ES_LEFT", ES_LEFT},
    {"ES_MULTILINE", ES_MULTILINE},
    {"ES_PASSWORD", ES_PASSWORD},
    {"ES_AUTOVSCROLL", ES_AUTOVSCROLL},
    {"ES_AUTOHSCROLL", ES_AUTOHSCROLL},
    {"ES_READONLY", ES_READONLY},
    {"ES_WANTRETURN", ES_WANTRETURN},
    {"ES_NUMBER", ES_NUMBER},
    {"CBS_DROPDOWN", CBS_DROPDOWN},
    {"CBS_DROPDOWNLIST", CBS_DROPDOWNLIST},
    {"CBS_OWNERDRAWFIXED", CBS_OWNERDRAWFIXED},
    {"CBS_AUTOHSCROLL", CBS_AUTOHSCROLL},
    {"CBS_SORT", CBS_SORT},
    {"CBS_HASSTRINGS", CBS_HASSTRINGS},
    {"LVS_REPORT", LVS_REPORT},
    {"LVS_SINGLESEL", LVS_SINGLESEL},
    {"LVS_SHOWSELALWAYS", LVS_SHOWSELALWAYS},
    {"LVS_OWNERDRAWFIXED", LVS_OWNERDRAWFIXED},
    {"LVS_NOCOLUMNHEADER", LVS_NOCOLUMNHEADER},
    {"LVS_NOSORTHEADER", LVS_NOSORTHEADER},
};

// Class names match without regard to case, but the spelling stored is the one here, so code such
// as CDialog::RadioGroup can compare it exactly.
const char* const kClasses[] = {"STATIC", "BUTTON", "EDIT", "COMBOBOX", "SysListView32", "SysIPAddress32"};

// Limits of a layout: far beyond any real dialog, small enough to refuse garbage.
constexpr int kMaxControls = 512;
// In dialog units. It also keeps x + cx at 8192 or less, so the edges cannot overflow.
constexpr int kMaxUnits = 4096;

// Applies the names from left to right on top of the defaults, so a later piece wins:
// "WS_TABSTOP|~WS_VISIBLE" ends as WS_CHILD | WS_TABSTOP, and "0" leaves the defaults alone.
// *style is written only on success.
bool ParseStyle(const std::string& word, DWORD* style) {
    // Controls are visible unless the layout says "~WS_VISIBLE".
    DWORD value = WS_CHILD | WS_VISIBLE;
    size_t start = 0;
    // The <= gives a trailing '|' one last empty name, which matches nothing, so "WS_GROUP|" and
    // an empty word are refused.
    while (start <= word.size()) {
        size_t end = word.find('|', start);
        if (end == std::string::npos) end = word.size();
        std::string name = word.substr(start, end - start);
        bool remove = !name.empty() && name[0] == '~';
        if (remove) name.erase(0, 1);
        DWORD bits = 0;
        bool found = false;
        if (name == "0") {
            found = true;
        } else if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
            char* stop = nullptr;
            bits = static_cast<DWORD>(std::strtoul(name.c_str() + 2, &stop, 16));
            // The digits must run to the end of the name; "0x1G" stops at the G and is refused.
            found = stop && *stop == '\0';
        } else {
            for (const StyleName& s : kStyles)
                if (name == s.name) {
                    bits = s.value;
                    found = true;
                }
        }
        if (!found) return false;
        value = remove ? (value & ~bits) : (value | bits);
        start = end + 1;
    }
    *style = value;
    return true;
}

// Splits a line into words; a quoted word uses C escapes and may be empty.
bool SplitLine(const std::string& line, std::vector<std::string>* words, std::vector<bool>* quoted) {
    size_t i = 0;
    while (i < line.size()) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // A comment starts only where a word would; in a#b or inside quotes the # is plain text.
        if (c == '#') break;
        std::string word;
        if (c == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char ch = line[i++];
                if (ch == '"') {
                    closed = true;
                    break;
                }
                if (ch != '\\') {
                    word += ch;
                    continue;
                }
                if (i >= line.size()) return false;
                char e = line[i++];
                switch (e) {
                case 'n': word += '\n'; break;
                case 'r': word += '\r'; break;
                case 't': word += '\t'; break;
                case '\\': word += '\\'; break;
                case '"': word += '"'; break;
                default: return false;
                }
            }
            if (!closed) return false;
            words->push_back(word);
            // The flag lets the caller tell the keyword DIALOG from quoted text that reads the
            // same, and demand quotes where a text belongs.
            quoted->push_back(true);
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
            words->push_back(word);
            quoted->push_back(false);
        }
    }
    return true;
}

bool ToInt(const std::string& word, int low, int high, int* out) {
    // Six characters are enough for 65535 or -1 and keep strtol far from overflow. Longer words
    // are refused even when zeros pad them, as in 0000001.
    if (word.empty() || word.size() > 6) return false;
    char* stop = nullptr;
    long v = std::strtol(word.c_str(), &stop, 10);
    if (!stop || *stop != '\0' || v < low || v > high) return false;
    *out = static_cast<int>(v);
    return true;
}

}  // namespace

bool ParseDialogLayout(const char* text, size_t size, DialogLayout* layout, std::string* error) {
    *layout = DialogLayout();
    std::string all(text ? text : "", text ? size : 0);
    size_t pos = 0;
    int lineNumber = 0;
    bool haveDialog = false;
    // Always returns false, so that a check can report and leave in one statement.
    auto fail = [&](const char* what) {
        if (error) *error = "line " + std::to_string(lineNumber) + ": " + what;
        return false;
    };
    while (pos < all.size()) {
        size_t end = all.find('\n', pos);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(pos, end - pos);
        pos = end + 1;
        // Blank and comment lines count too, so the number fits the file as an editor shows it.
        ++lineNumber;
        std::vector<std::string> w;
        std::vector<bool> q;
        if (!SplitLine(line, &w, &q)) return fail("bad quoted text");
        if (w.empty()) continue;
        if (w[0] == "DIALOG" && !q[0]) {
            // DIALOG id "caption" width height
            if (haveDialog) return fail("a second DIALOG line");
            if (w.size() != 5 || !q[2]) return fail("expected DIALOG id \"caption\" width height");
            if (!ToInt(w[1], 1, 65535, &layout->id) || !ToInt(w[3], 1, kMaxUnits, &layout->width) ||
                !ToInt(w[4], 1, kMaxUnits, &layout->height))
                return fail("bad number in DIALOG");
            layout->caption = CString(w[2].c_str());
            haveDialog = true;
        } else if (w[0] == "FONT" && !q[0]) {
            // FONT points "face"
            if (w.size() != 3 || !q[2] || !ToInt(w[1], 1, 72, &layout->fontPoints))
                return fail("expected FONT points \"face\"");
            // FONT is optional and may come before DIALOG; a second one replaces the first.
            layout->fontName = CString(w[2].c_str());
        } else {
            // class id "text" style x y width height
            if (!haveDialog) return fail("a control before the DIALOG line");
            if (w.size() != 8 || !q[2]) return fail("expected class id \"text\" style x y width height");
            DialogControl c;
            bool known = false;
            for (const char* cls : kClasses)
                if (strcasecmp(cls, w[0].c_str()) == 0) {
                    c.controlClass = cls;
                    known = true;
                }
            if (!known) return fail("unknown control class");
            int x, y, cx, cy;
            if (!ToInt(w[1], -1, 65535, &c.id)) return fail("bad control id");
            if (!ParseStyle(w[3], &c.style)) return fail("unknown style");
            if (!ToInt(w[4], 0, kMaxUnits, &x) || !ToInt(w[5], 0, kMaxUnits, &y) || !ToInt(w[6], 0, kMaxUnits, &cx) ||
                !ToInt(w[7], 0, kMaxUnits, &cy))
                return fail("bad rectangle");
            c.text = CString(w[2].c_str());
            // Stored as edges, not as a size: x 10, y 20, width 50, height 14 become 10, 20, 60,
            // 34.
            c.rect = RECT{x, y, x + cx, y + cy};
            if (layout->controls.size() >= kMaxControls) return fail("too many controls");
            layout->controls.push_back(c);
        }
    }
    if (!haveDialog) {
        lineNumber = 0;
        return fail("no DIALOG line");
    }
    return true;
}

bool LoadDialogLayout(int id, DialogLayout* layout, std::string* error) {
    const void* data = nullptr;
    size_t size = 0;
    // The range is checked first because MAKEINTRESOURCE keeps only 16 bits: 65537 would otherwise
    // look up dialog 1.
    if (id <= 0 || id > 65535 || !FindBinaryResource("DIALOG", MAKEINTRESOURCE(id), &data, &size)) {
        if (error) *error = "no dialog " + std::to_string(id);
        return false;
    }
    if (!ParseDialogLayout(static_cast<const char*>(data), size, layout, error)) return false;
    // Catches a layout stored under the wrong id. The layout is already filled in at this point,
    // but the result is still false.
    if (layout->id != id) {
        if (error) *error = "dialog resource " + std::to_string(id) + " names itself " + std::to_string(layout->id);
        return false;
    }
    return true;
}

}  // namespace fl
