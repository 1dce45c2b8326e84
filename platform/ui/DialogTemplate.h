// Dialog layouts kept as data: one text per dialog in resources/dialogs, embedded as the
// resource ("DIALOG", "#id"). See resources/dialogs/README.md for the format.
#pragma once

#include <string>
#include <vector>

#include "platform/CString.h"
#include "platform/ui/UiTypes.h"

namespace fl {

struct DialogControl {
    CString controlClass;   // STATIC, BUTTON, EDIT, COMBOBOX, SysListView32, SysIPAddress32
    int id = 0;             // -1 for controls that are never addressed
    CString text;           // for an icon: the resource as "#160"
    DWORD style = 0;
    RECT rect{};            // left, top, right, bottom in dialog units
};

struct DialogLayout {
    int id = 0;
    CString caption;
    int width = 0;          // dialog units
    int height = 0;
    CString fontName;
    int fontPoints = 8;
    std::vector<DialogControl> controls;   // in tab order
};

// Parses a layout text; false and a message naming the line when it is malformed.
bool ParseDialogLayout(const char* text, size_t size, DialogLayout* layout, std::string* error);
// The layout of the dialog id from the program's resources.
bool LoadDialogLayout(int id, DialogLayout* layout, std::string* error);

}  // namespace fl
