// SETTINGS: the 8.x global settings, one sub-section per group of the parser's settings
// catalogue, one entry per setting; the entries link to shared values of the section's pool.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/core/CFWCfgSettingValue.h"

class CFWCfgSettingsSect;

class CFWCfgSetting : public CFWCfgItem {
public:
    explicit CFWCfgSetting(CFWCfgSect* group) : CFWCfgItem(group) {}

    bool Validate() override;
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;
    CString GetName() const override { return m_name; }
    void SetName(const CString& name) override { StoreName(m_name, name); }
    CString GetDescription(int flags) const override;

    CString GetValueText() const;
    // Links a pooled value (null or the linked one: nothing).
    void SetValue(CFWCfgSettingValue* value);
    CFWCfgSettingValue* GetValue() const { return m_value; }
    int IsDynamic() const { return m_isSet == 0 && m_dynamic != 0 ? 1 : 0; }

    void SetDescriptionText(const CString& text) { m_description = text; }
    uint16_t GetType() const { return m_type; }
    void SetType(uint16_t type) { m_type = type; }
    uint32_t GetIsSet() const { return m_isSet; }
    void SetIsSet(uint32_t isSet) { m_isSet = isSet; }
    uint32_t GetDynamic() const { return m_dynamic; }
    void SetDynamic(uint32_t dynamic) { m_dynamic = dynamic; }
    // 1 when the value is the program's own choice (a name of an object it creates itself),
    // not a value read from the 8.x configuration: the writer has nothing to question in it.
    int IsProgramValue() const { return m_programValue; }
    void SetProgramValue(int programValue) { m_programValue = programValue ? 1 : 0; }

    // 1 when the value text equals one of the words, ignoring ASCII case; 0 for a null
    // setting or an empty value.
    static int IsValueOneOf(const CFWCfgSetting* setting, std::initializer_list<const char*> words);
    // The same over the keywords of (keyword, number) pairs; the numbers play no part.
    static int IsValueInTable(const CFWCfgSetting* setting,
                              std::initializer_list<std::pair<const char*, int32_t>> table);

private:
    CString m_name;
    CString m_description;
    uint16_t m_type = 1;
    uint32_t m_isSet = 1;
    uint32_t m_dynamic = 0;
    int m_programValue = 0;
    CFWCfgSettingValue* m_value = nullptr;  // pooled, not owned
};

class CFWCfgSettingsGroup : public CFWCfgSect {
public:
    CFWCfgSettingsGroup(CFWCfg* document, CFWCfgSettingsSect* settings, const char* shortName,
                        const char* longName);

    bool HasUsedObjects(bool withParents, CFWCfg* document) override;
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;
    bool Parse() override;
    CFWCfgItem* CreateItem() override;
    bool WantsComments() override;
    bool FindsByIndex() const override { return true; }

    const CString& GetLongName() const { return m_longName; }
    CFWCfgSettingsSect* GetSettings() const { return m_settings; }

private:
    bool ReadEntry(const uint8_t* entry);

    CString m_longName;
    CFWCfgSettingsSect* m_settings;
};

class CFWCfgSettingsSect : public CFWCfgSect {
public:
    explicit CFWCfgSettingsSect(CFWCfg* document);
    // The pool goes first, then the groups and their settings.
    ~CFWCfgSettingsSect() override;

    bool HasUsedObjects(bool withParents, CFWCfg* document) override;
    bool Write(CString& out, CFWCfgDocList& documents, int flags) override;
    bool Parse() override;
    bool WantsComments() override;

    CFWCfgValuePool& GetPool() { return m_pool; }
    CFWCfgSettingValue* GetYesNoValue(uint32_t value) { return m_pool.GetYesNoValue(value); }
    CFWCfgSettingValue* GetNumberValue(int32_t value, int32_t minimum, int32_t maximum)
    {
        return m_pool.GetNumberValue(value, minimum, maximum);
    }
    CFWCfgSettingValue* GetUnsignedValue(uint16_t value, uint16_t minimum, uint16_t maximum)
    {
        return m_pool.GetUnsignedValue(value, minimum, maximum);
    }
    CFWCfgSettingValue* GetTextValue(const char* text, const char* secondText, int32_t maxLength)
    {
        return m_pool.GetTextValue(text, secondText, maxLength);
    }
    CFWCfgChoiceOption* GetChoiceOption(const char* name, int32_t value, const char* description)
    {
        return m_pool.GetChoiceOption(name, value, description);
    }
    CFWCfgSettingValue* GetChoiceValue(int32_t current, int32_t defaultValue,
                                       const std::vector<CFWCfgChoiceOption*>& options)
    {
        return m_pool.GetChoiceValue(current, defaultValue, options);
    }

private:
    CFWCfgValuePool m_pool;
};

// The section's 9.x XML between its header and footer: the settings elements of the
// conversion table, the external elements and the summary messages.
void WriteSettingsXml(CFWCfgSettingsSect* settings, CString& out, int flags);
