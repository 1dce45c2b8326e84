/*
 * Reads the catalogue of global settings into groups of entries and writes them out as
 * configuration text or XML. The section's Parse creates one group per short name; a group's Parse
 * then fetches the list for that name and walks its packed entries, and ReadEntry checks each one
 * and turns it into a setting. Values come from the pool of the section, which the groups reach
 * through m_settings, so the section has to outlive any use of them. Writing runs from the section
 * through its groups to the single settings.
 */
#include "cfgmodel/core/CFWCfgSettingsSect.h"

#include <cstring>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgparser/CfgAccessors.h"

namespace {

// Size of the name arrays in the section's Parse; a larger group count is refused, not cut off.
constexpr uint32_t kMaxGroups = 64;
// No catalogue entry comes near this; a larger size is a broken list.
constexpr uint32_t kMaxEntrySize = 64 * 1024;

const char kDescription[] =
    "################### SETTINGS - miscellaneous global settings\r\n#Syntax:\r\n# <settingname> <value>\r\n"
    "#\r\n# The exact contents of <value> depend on the type of the setting\r\n#\r\n";

// The fixed part of each type: header and payload.
uint32_t FixedSize(uint16_t type)
{
    // 0 marks an unknown type, which ReadEntry refuses.
    switch (type) {
    case CfgSettingType_Number: return cfgdesc::kNumberSize;
    case CfgSettingType_Bool: return cfgdesc::kBoolSize;
    case CfgSettingType_Short: return cfgdesc::kShortSize;
    case CfgSettingType_Text: return cfgdesc::kTextFixedSize;
    case CfgSettingType_Enum: return cfgdesc::kEnumFixedSize;
    default: return 0;
    }
}

// A text at a payload offset must end inside the entry.
bool TextInside(const uint8_t* entry, uint32_t size, const char* text)
{
    // An absent text passes, since the default text is optional; ReadEntry checks separately that
    // the main text exists.
    if (!text)
        return true;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    if (p < entry + cfgdesc::kPayload || p >= entry + size)
        return false;
    // The terminating zero must come before the end of the entry, or reading the text would run on
    // into the next one.
    return std::memchr(p, 0, static_cast<size_t>(entry + size - p)) != nullptr;
}

bool ValueEquals(const CFWCfgSetting* setting, const char* word)
{
    CString value = setting->GetValueText();
    return word && value.CompareNoCase(word) == 0;
}

}  // namespace

// ---- setting entries ----

CString CFWCfgSetting::GetValueText() const { return m_value ? m_value->GetText() : CString(); }

void CFWCfgSetting::SetValue(CFWCfgSettingValue* value)
{
    // The pool returns one object for equal values, so the same pointer means nothing has changed
    // and the setting is not marked as modified.
    if (!value || value == m_value)
        return;
    m_value = value;
    SetModified(1);
}

CString CFWCfgSetting::GetDescription(int) const { return m_description; }

bool CFWCfgSetting::Validate()
{
    // Clears the message of an earlier run, so a setting that passes now keeps no old error. After
    // that the first failure wins: name, then value, then the value's own check.
    SetErrorText(CString());
    if (m_name.IsEmpty()) {
        SetErrorText(LoadStringFormat(IDS_CFG_SETTING_NO_NAME));
        return false;
    }
    if (!m_value) {
        SetErrorText(LoadStringFormat(IDS_CFG_SETTING_NO_VALUE));
        return false;
    }
    CString message;
    if (!m_value->Validate(message)) {
        SetErrorText(message);
        return false;
    }
    return true;
}

CString CFWCfgSetting::GetCfgText() const
{
    CFWCfgSect* group = GetSection();
    // Text settings are quoted, except in the group SETTINGS_Unknown, whose texts go out as they
    // are. A number 5 gives NAME, two blanks and 5; a text has double quotes around it.
    bool quoted = m_type == CfgSettingType_Text &&
                  !(group && group->GetSectionName().CompareNoCase("SETTINGS_Unknown") == 0);
    CString line;
    if (quoted) {
        // Escaped, so that a double quote in the value cannot end the string early.
        line.Format("%s  \"%s\"\r\n", static_cast<const char*>(m_name),
                    static_cast<const char*>(EscapeCfgString(GetValueText(), 0)));
    } else {
        line.Format("%s  %s\r\n", static_cast<const char*>(m_name), static_cast<const char*>(GetValueText()));
    }
    return line;
}

void CFWCfgSetting::AppendXml(CString& out, int)
{
    CString value = GetValueText();
    // Quotes at either end are taken off before XmlQuote receives the value.
    value.Trim('"');
    out += m_name + "=" + XmlQuote(value) + " ";
}

int CFWCfgSetting::IsValueOneOf(const CFWCfgSetting* setting, std::initializer_list<const char*> words)
{
    // An empty value matches nothing, even if the list contains an empty word.
    if (!setting || setting->GetValueText().IsEmpty())
        return 0;
    for (const char* word : words) {
        if (ValueEquals(setting, word))
            return 1;
    }
    return 0;
}

int CFWCfgSetting::IsValueInTable(const CFWCfgSetting* setting,
                                  std::initializer_list<std::pair<const char*, int32_t>> table)
{
    if (!setting || setting->GetValueText().IsEmpty())
        return 0;
    for (const auto& row : table) {
        // Only the word of a row is compared, and the answer is 1 for a hit, not the number in the
        // row.
        if (ValueEquals(setting, row.first))
            return 1;
    }
    return 0;
}

// ---- groups ----

CFWCfgSettingsGroup::CFWCfgSettingsGroup(CFWCfg* document, CFWCfgSettingsSect* settings, const char* shortName,
                                         const char* longName)
    : CFWCfgSect(document, nullptr), m_longName(longName), m_settings(settings)
{
    SetFlags(kNamedSubSect);
    // Parse later uses this sub-section name to ask for the group's list.
    RenameSubSect(shortName);
    // The short name "Unknown" becomes "SETTINGS_Unknown", the name GetCfgText tests for when it
    // decides about quoting.
    SetName(CString("SETTINGS_") + shortName);
}

bool CFWCfgSettingsGroup::WantsComments() { return false; }

CFWCfgItem* CFWCfgSettingsGroup::CreateItem() { return new CFWCfgSetting(this); }

bool CFWCfgSettingsGroup::HasUsedObjects(bool withParents, CFWCfg* document)
{
    if (withParents && GetParentSection() && GetParentSection()->HasUsedObjects(withParents, document))
        return true;
    for (int i = 0; i < GetItemCount(); ++i) {
        auto* setting = dynamic_cast<CFWCfgSetting*>(GetItem(i));
        // One setting that is not dynamic makes the group count as used. The document argument
        // matters only to the parent's check.
        if (setting && !setting->IsDynamic())
            return true;
    }
    return false;
}

bool CFWCfgSettingsGroup::Write(CString& out, CFWCfgDocList&, int flags)
{
    // A group that holds nothing but dynamic settings writes not even its title, and that counts
    // as success.
    if (!HasUsedObjects(false, nullptr))
        return true;
    out += CString("  ### ") + m_longName + "\r\n";
    // Lives outside the loop because WriteCommentGroup carries its state from one entry to the
    // next.
    int commentState = 0;
    for (int i = 0; i < GetItemCount(); ++i) {
        CFWCfgItem* entry = GetItem(i);
        if (!entry || entry->IsAutoCreated() || WriteCommentGroup(entry, out, commentState, flags))
            continue;
        // The cast gives null for items that are not settings; those are still written.
        auto* setting = dynamic_cast<CFWCfgSetting*>(entry);
        if (setting && setting->IsDynamic())
            continue;
        out += "  ";
        // A disabled entry stays in the output behind REM, for example "  REM NAME  5".
        if (entry->IsDisabled())
            out += "REM ";
        out += entry->GetCfgText();
    }
    out += "\r\n";
    return true;
}

bool CFWCfgSettingsGroup::ReadEntry(const uint8_t* entry)
{
    CfgSettingView view = CfgSettingDesc_Read(entry);
    uint32_t fixed = FixedSize(view.type);
    // Must come before the payload is used. It also ensures a size above 0, so the walk in Parse
    // moves forward with each accepted entry.
    if (fixed == 0 || view.size < fixed || view.size > kMaxEntrySize)
        return false;
    // The static cast relies on CreateItem making a CFWCfgSetting; an override must keep to that.
    auto* setting = static_cast<CFWCfgSetting*>(CreateItem());
    if (!setting)
        return false;
    setting->SetType(view.type);
    setting->SetIsSet(view.isSet);
    setting->SetDynamic(view.dynamic);
    if (!view.name || !*view.name)
        return false;
    setting->SetName(view.name);
    CString description;
    if (view.description && *view.description)
        description.Format("%s - %s", view.name, view.description);
    else
        description = view.name;
    setting->SetDescriptionText(description);

    CFWCfgSettingValue* value = nullptr;
    switch (view.type) {
    case CfgSettingType_Number:
        value = m_settings->GetNumberValue(view.value, view.min, view.max);
        break;
    case CfgSettingType_Bool:
        value = m_settings->GetYesNoValue(static_cast<uint32_t>(view.value));
        break;
    case CfgSettingType_Short:
        value = m_settings->GetUnsignedValue(static_cast<uint16_t>(view.value), static_cast<uint16_t>(view.min),
                                             static_cast<uint16_t>(view.max));
        break;
    case CfgSettingType_Text:
        if (!view.text || !TextInside(entry, view.size, view.text) || !TextInside(entry, view.size, view.defaultText))
            return false;
        value = m_settings->GetTextValue(view.text, view.defaultText, view.maxLength);
        break;
    case CfgSettingType_Enum: {
        // Dividing the remaining room avoids the overflow that multiplying a huge count could
        // cause, and the earlier size check keeps the subtraction from wrapping. With room for
        // three keywords, a count of 4 is refused.
        if (view.keywordCount > (view.size - cfgdesc::kEnumFixedSize) / cfgdesc::kKeywordSize)
            return false;
        std::vector<CFWCfgChoiceOption*> options;
        for (uint32_t k = 0; k < view.keywordCount; ++k) {
            CfgSettingKeyword keyword = CfgSettingDesc_Keyword(entry, k);
            // Of the negative numbers only -1 is kept: from -1, 0, 1 and -2 the first three become
            // options.
            if (keyword.number < 0 && keyword.number != -1)
                continue;
            // A missing keyword gets a visible placeholder, because an option with an empty name
            // would fail its validation. A missing description is stored as empty.
            options.push_back(m_settings->GetChoiceOption(keyword.keyword ? keyword.keyword : "ERROR!!!",
                                                          keyword.number, keyword.description));
        }
        value = m_settings->GetChoiceValue(view.value, view.defaultValue, options);
        break;
    }
    // Unknown types have already been turned away by the fixed size of 0.
    default:
        return false;
    }
    setting->SetValue(value);
    setting->SetPresent(1);
    return true;
}

bool CFWCfgSettingsGroup::Parse()
{
    if (!m_settings)
        return false;
    CfgSettingsList* list = Cfg_GetSettingsList(GetSubSectName());
    // No list for this name is not an error; the group just stays empty.
    if (!list)
        return true;
    bool ok = true;
    const uint8_t* entry = list->entries;
    for (uint32_t i = 0; i < list->count && entry; ++i) {
        if (!ReadEntry(entry)) {
            ok = false;
            // Leaves the loop instead of returning, so the list is still freed. The walk cannot go
            // on, since the next entry is found through the size of this one.
            break;
        }
        // Entries lie back to back and differ in size: after sizes of 40 and 56 the third entry
        // starts at offset 96.
        entry += CfgSettingDesc_Read(entry).size;
    }
    Cfg_FreeSettingsList(list);
    return ok;
}

// ---- the section ----

CFWCfgSettingsSect::CFWCfgSettingsSect(CFWCfg* document) : CFWCfgSect(document, nullptr)
{
    SetName("SETTINGS");
    SetFlags(kGroup);
    SetDescription(kDescription);
}

// Runs before the base class destructor, so settings destroyed later must not touch their values.
CFWCfgSettingsSect::~CFWCfgSettingsSect() { m_pool.Clear(); }

bool CFWCfgSettingsSect::WantsComments() { return false; }

bool CFWCfgSettingsSect::HasUsedObjects(bool withParents, CFWCfg* document)
{
    // A domain document reports no settings in use, in line with Write, which puts out nothing for
    // it.
    if (GetDocument() && GetDocument()->IsDomain())
        return false;
    for (int i = 0; i < GetSubSectCount(); ++i) {
        if (GetSubSect(i)->HasUsedObjects(withParents, document))
            return true;
    }
    return false;
}

bool CFWCfgSettingsSect::Parse()
{
    if (!GetDocument())
        return false;
    // Checked before the call because the arrays below hold kMaxGroups names; the count that comes
    // back is checked again before it drives the loop.
    if (Cfg_GetSettingsGroupCount() > kMaxGroups)
        return false;
    const char* shortNames[kMaxGroups] = {};
    const char* longNames[kMaxGroups] = {};
    uint32_t count = Cfg_GetSettingsGroups(shortNames, longNames, kMaxGroups);
    if (count > kMaxGroups)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        // The short name is required, as it forms the section name and selects the list. A missing
        // long name just becomes empty.
        if (!shortNames[i])
            return false;
        AddSubSect(new CFWCfgSettingsGroup(GetDocument(), this, shortNames[i], longNames[i] ? longNames[i] : ""));
    }
    // Parsing starts once all groups have been added.
    return ParseSubSects();
}

bool CFWCfgSettingsSect::Write(CString& out, CFWCfgDocList& documents, int flags)
{
    if (!GetDocument())
        return false;
    // Returns before JoinWrittenDocuments is called, so a domain document adds nothing and still
    // reports success.
    if (GetDocument()->IsDomain())
        return true;
    bool own = JoinWrittenDocuments(documents) == GetDocument();
    // Header and footer appear only if the joined document is this section's own; the settings
    // between them are written either way.
    if (own)
        out += GetHeader(flags);
    // In XML mode WriteSettingsXml takes the place of the groups' own Write.
    if (flags & CFGWRITE_XML) {
        WriteSettingsXml(this, out, flags);
    } else {
        for (int i = 0; i < GetSubSectCount(); ++i)
            GetSubSect(i)->Write(out, documents, flags);
    }
    if (own)
        out += GetFooter(flags);
    return true;
}
