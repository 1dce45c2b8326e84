/*
 * Groups helpers that keep no state of their own: results go back as return values, into the
 * caller's buffers or into the caller's controls. The folder dialog chains two others, expanding
 * %NAME% parts and trimming slashes before it opens, and trimming the choice afterwards. Combo
 * filling runs from a list of section names to one section and then to one entry, where the name
 * filters apply. Each combo item carries its entry's pointer as data, so the configuration must
 * live as long as that data is used.
 */
#include "app/AppHelpers.h"

#include "app/controls/CTabCombo.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "platform/Process.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/ListCtrl.h"

namespace {
constexpr int kMaxVariableName = 259;

// Whether the model lists the entry as a current object of its section.
bool IsCurrentObject(const CFWCfgItem* entry) { return entry->IsPresent() && !entry->HasRawText(); }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
}  // namespace

BOOL CreateStatusImageList(CImageList* images) {
    if (!images) return FALSE;
    if (images->GetImageCount() > 0) return TRUE;
    return images->Create(IDB_STATUS_IMAGES, 16, 10, kImageMaskColour);
}

BOOL GetUserNameOrEmpty(char* buffer, DWORD* size) {
    const BOOL ok = GetUserName(buffer, size);
    if (!ok && buffer && size && *size > 0) buffer[0] = '\0';
    return ok;
}

BOOL GetComputerNameOrEmpty(char* buffer, DWORD* size) {
    const BOOL ok = GetComputerName(buffer, size);
    if (!ok && buffer && size && *size > 0) buffer[0] = '\0';
    return ok;
}

CString GetProgramDirectory() {
    CString folder = fl::ProgramFolder();
    while (folder.GetLength() > 1 && folder[folder.GetLength() - 1] == '/') folder.Delete(folder.GetLength() - 1);
    return folder;
}

void NormalizeFolderPath(CString& path) {
    while (path.GetLength() > 1 && path[path.GetLength() - 1] == '/') path.Delete(path.GetLength() - 1);
}

int ExpandEnvironmentVars(const char* source, CString& out) {
    // Emptied before source is copied, so source must not point into out's own text.
    out.Empty();
    const CString text(source ? source : "");
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // For "%HOME%/x" the opening sign is at 0 and close is 5, so the name is the 4 characters
        // from 1; the index then moves to 5 and the loop goes on at the slash. The value is
        // appended unscanned, so percent signs inside it are not expanded again.
        const int close = text.Find('%', i + 1);
        if (close < 0) return 0;
        const CString name = text.Mid(i + 1, close - i - 1);
        if (name.GetLength() > kMaxVariableName) return 0;
        bool found = false;
        const CString value = fl::GetEnv(name, &found);
        if (!found) return 0;
        out += value;
        i = close;
    }
    return 1;
}

bool BrowseForFolder(CString& path, CWnd* owner, const char* title) {
    CString start;
    // A failed expansion does not stop the dialog: for "data/%NOPE%/x" with NOPE unset, start
    // holds "data/" and is then trimmed to "data".
    ExpandEnvironmentVars(path, start);
    NormalizeFolderPath(start);
    CString chosen;
    if (!fl::BrowseForFolderDialog(owner, title, start, &chosen)) return false;
    if (!chosen.IsEmpty()) {
        NormalizeFolderPath(chosen);
        path = chosen;
    }
    return true;
}

int AddComboAddressObject(CTabCombo* combo, CFWCfgItem* entry, int) {
    if (!combo || !entry) return 0;
    const CString name = entry->GetName();
    // A filtered name still returns 1; 0 means a null argument. The empty test comes first because
    // name[0] needs a character.
    if (name.IsEmpty() || name.Find(',') >= 0 || !IsAsciiLetter(name[0])) return 1;
    combo->AddItem(name, entry->GetDescription(0), reinterpret_cast<uintptr_t>(entry), -1);
    return 1;
}

int AddComboInterfaceObject(CTabCombo* combo, CFWCfgItem* entry, int addFlags) {
    if (!combo || !entry) return 0;
    const CString name = entry->GetName();
    if ((addFlags & COMBO_SKIP_ANY) && name.CompareNoCase("any") == 0) return 1;
    if ((addFlags & COMBO_SKIP_CORE) && name.CompareNoCase("core") == 0) return 1;
    combo->AddItem(name, entry->GetDescription(0), reinterpret_cast<uintptr_t>(entry), -1);
    return 1;
}

int FillComboFromSection(CTabCombo* combo, CFWCfgSect* section, CFWCfgItem* keep, int kind, const char* select,
                         BOOL clear, int addFlags) {
    if (!combo || !section || (kind != COMBO_ADDRESS_OBJECTS && kind != COMBO_INTERFACE_OBJECTS)) return 0;
    if (clear && combo->GetCount() > 0) combo->ResetContent();
    for (int i = 0; i < section->GetItemCount(); ++i) {
        CFWCfgItem* entry = section->GetItem(i);
        if (!entry || !IsCurrentObject(entry)) continue;
        if (kind == COMBO_ADDRESS_OBJECTS) AddComboAddressObject(combo, entry, addFlags);
        else AddComboInterfaceObject(combo, entry, addFlags);
    }
    // The match is by pointer, not by name. An entry the filters refused, such as an address
    // object named "10net", is added here all the same.
    if (keep) {
        bool listed = false;
        for (int i = 0; i < combo->GetItemCount() && !listed; ++i)
            listed = combo->GetItem(i)->m_data == reinterpret_cast<uintptr_t>(keep);
        if (!listed) combo->AddItem(keep->GetName(), keep->GetDescription(0), reinterpret_cast<uintptr_t>(keep), -1);
    }
    combo->SelectName(select);
    return 1;
}

int FillComboFromSections(CFWCfg* document, CTabCombo* combo, const CStringArray& sectionNames, const char* select,
                          int addFlags, BOOL clear) {
    if (!combo || !document) return 0;
    if (clear && combo->GetCount() > 0) combo->ResetContent();
    for (INT_PTR i = 0; i < sectionNames.GetSize(); ++i) {
        // Clearing was done once above; FALSE lets the sections add up instead of each wiping the
        // one before. A name without a section is skipped.
        if (CFWCfgSect* section = document->FindSection(sectionNames.GetAt(i)))
            FillComboFromSection(combo, section, nullptr, COMBO_INTERFACE_OBJECTS, nullptr, FALSE, addFlags);
    }
    combo->SelectName(select);
    return 1;
}
