/*
 * Finds the entries whose kept texts name an interface, so that a rename touches just those. The
 * constructor walks the document once and File puts each entry under the lower-cased names in its
 * texts; Rename then changes the texts and moves the holders to the new name. The index holds
 * plain pointers, so the entries must outlive it.
 */
#include "cfgmodel/interfaces/CfgKeptIfaceTexts.h"

#include <algorithm>
#include <string_view>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/interfaces/CFWCfgIfaceGroup.h"

namespace {

std::string NameKey(std::string_view name)
{
    std::string key(name);
    for (char& c : key)
        c = fl::AsciiLower(c);
    return key;
}

}  // namespace

void ForEachEntryAtAnyDepth(CFWCfgSect* section, const std::function<void(CFWCfgItem&)>& visit)
{
    for (int i = 0; section && i < section->GetItemCount(); ++i) {
        if (CFWCfgItem* entry = section->GetItem(i))
            visit(*entry);
    }
    for (int i = 0; section && i < section->GetSubSectCount(); ++i)
        ForEachEntryAtAnyDepth(section->GetSubSect(i), visit);
}

CfgKeptIfaceTexts::CfgKeptIfaceTexts(CFWCfg& document)
{
    for (int s = 0; s < document.GetSectionCount(); ++s)
        ForEachEntryAtAnyDepth(document.GetSection(s), [this](CFWCfgItem& entry) { File(entry); });
}

void CfgKeptIfaceTexts::File(CFWCfgItem& entry)
{
    m_texts.clear();
    entry.ListKeptIfaceTexts(m_texts);
    if (m_texts.empty())
        return;
    // Once per name, though the entry's texts may hold it more than once.
    std::vector<std::string> keys;
    for (const CString* text : m_texts)
        ForEachNameInIfaceText(*text, [&keys](std::string_view name) { keys.push_back(NameKey(name)); });
    // std::unique drops only neighbouring repeats, so the sort comes first: a, b, a becomes a, a,
    // b and then a, b.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (std::string& key : keys)
        m_byName[std::move(key)].push_back(&entry);
}

void CfgKeptIfaceTexts::Rename(const CString& oldName, const CString& newName)
{
    const auto found = m_byName.find(NameKey(oldName.View()));
    if (found == m_byName.end())
        return;
    // The list is taken out before the erase destroys it. Erasing first also keeps a rename that
    // changes only letter case right, as both names share one key.
    std::vector<CFWCfgItem*> holders = std::move(found->second);
    m_byName.erase(found);
    for (CFWCfgItem* holder : holders) {
        if (auto* group = dynamic_cast<CFWCfgIfaceGroup*>(holder))
            group->RenameInOwnTexts(oldName, newName, false);
        else
            holder->RenameIfaceInKeptText(oldName, newName, false);
    }
    std::vector<CFWCfgItem*>& renamed = m_byName[NameKey(newName.View())];
    renamed.insert(renamed.end(), holders.begin(), holders.end());
}
