// Small application functions used in several places: the shared status image list, the
// user's and computer's names, the program's folder, the folder dialog with its path
// tidying and environment expansion, and the filling of a CTabCombo with the objects of
// configuration sections.
#pragma once

#include <cstdint>

#include "platform/CArray.h"
#include "platform/CString.h"
#include "platform/WinTypes.h"
#include "platform/ui/UiTypes.h"

class CFWCfg;
class CFWCfgItem;
class CFWCfgSect;
class CImageList;
class CTabCombo;
class CWnd;

// The status images (bitmap 137): 0 group, 1 gateway, 2 gateway white, 3 two gateways,
// 4 two gateways white, 5 master, 6 master white, 7 slave, 8 slave white, 9 empty, 10 error
// mark; RGB(0, 128, 128) is transparent.
constexpr UINT IDB_STATUS_IMAGES = 137;
// The task rows' images (bitmap 148): 0 warning, 1 information, 2 error, 3 waiting,
// 4 working, 5 done.
constexpr UINT IDB_TASK_IMAGES = 148;
constexpr COLORREF kImageMaskColour = RGB(0, 128, 128);

// 0 for a null list; a list that has images already is left alone (nonzero).
BOOL CreateStatusImageList(CImageList* images);
// The platform's names; on failure the buffer holds the empty text. *size as the platform's.
BOOL GetUserNameOrEmpty(char* buffer, DWORD* size);
BOOL GetComputerNameOrEmpty(char* buffer, DWORD* size);
// The running program's folder without a trailing separator.
CString GetProgramDirectory();
// Removes trailing '/' one at a time; "/" alone stays, an empty text stays empty, a
// relative path keeps its form; nothing is cut.
void NormalizeFolderPath(CString& path);
// Replaces every %NAME% by the variable's value: 1, or 0 for an unclosed name, a name over
// 259 characters or a variable that is not set (out then holds what was built so far).
int ExpandEnvironmentVars(const char* source, CString& out);
// The folder dialog starting at the expanded, tidied path (an empty path opens the home
// folder): true and the tidied folder when one was chosen; Cancel keeps the path.
bool BrowseForFolder(CString& path, CWnd* owner, const char* title);

// Kinds of FillComboFromSection.
enum : int { COMBO_ADDRESS_OBJECTS = 0, COMBO_INTERFACE_OBJECTS = 1 };
// Add flags of the interface objects.
enum : int { COMBO_SKIP_ANY = 1, COMBO_SKIP_CORE = 2 };

// Adds the section's current objects (present, not kept as raw text); keeps `keep` in the
// list (added with no image when missing) and selects `select`. 0 for a missing section
// or an unknown kind.
int FillComboFromSection(CTabCombo* combo, CFWCfgSect* section, CFWCfgItem* keep, int kind, const char* select,
                         BOOL clear, int addFlags);
// The interface objects of the named sections in order; 0 without combo or document.
int FillComboFromSections(CFWCfg* document, CTabCombo* combo, const CStringArray& sectionNames, const char* select,
                          int addFlags, BOOL clear);
// An address object whose name is not empty, holds no ',' and begins with a letter.
int AddComboAddressObject(CTabCombo* combo, CFWCfgItem* entry, int addFlags);
// An interface object; add flags drop "any" and "core" (ASCII letter case ignored).
int AddComboInterfaceObject(CTabCombo* combo, CFWCfgItem* entry, int addFlags);
