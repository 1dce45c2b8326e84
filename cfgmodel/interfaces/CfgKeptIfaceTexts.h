// The interface texts the document keeps as written (lists, patterns and texts 9.x cannot
// hold, of IFACEGROUPS and of every holder: RenameIfaceInKeptText), filed by the names they
// hold, so that a rename the XML pass makes reaches the texts that name the interface without
// asking every entry of the document.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/CString.h"

class CFWCfg;
class CFWCfgItem;
class CFWCfgSect;

// Each entry of the section and of its sub-sections (routing tables' routes, dynamic routing
// actions), at every depth.
void ForEachEntryAtAnyDepth(CFWCfgSect* section, const std::function<void(CFWCfgItem&)>& visit);

class CfgKeptIfaceTexts {
public:
    // Files every entry of the document that keeps an interface text (ListKeptIfaceTexts), by
    // each name its texts hold in any letters: one walk of the document.
    explicit CfgKeptIfaceTexts(CFWCfg& document);

    // The XML pass renamed an interface or group (to its dot-free name, or back): each kept
    // text that names it names it by the new name, nothing refitted, as the rename of every
    // text would. Only the entries filed under the old name are asked; they are then filed
    // under the new one. The renames of one section's pass all go one way, dotted to dot-free
    // or back, so no rename's new name is the old name of another: no text is renamed twice.
    void Rename(const CString& oldName, const CString& newName);
    // The entry's texts changed otherwise (an auto entry of IFACEGROUPS, named by its text, took
    // or gave back a name of the pass): it is filed under the names they hold now too.
    void File(CFWCfgItem& entry);

private:
    std::unordered_map<std::string, std::vector<CFWCfgItem*>> m_byName;
    std::vector<const CString*> m_texts;  // the texts of the entry being filed
};
