// Values of the SETTINGS entries. Each value object is shared: the SETTINGS section keeps
// one pool, and asking it for a value answers the existing equal object or makes a new one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/CString.h"

// Declared ahead because the base class names it in MatchesChoice before it is defined.
class CFWCfgChoiceOption;

// Common interface of the value kinds, which lets the pool keep them in one list and a setting
// hold any of them through one pointer. A kind overrides the Matches method that fits it and
// inherits the answer 0 for the rest.
class CFWCfgSettingValue {
public:
    explicit CFWCfgSettingValue(int32_t poolIndex) : m_poolIndex(poolIndex) {}
    // Virtual because the pool destroys the values through base pointers.
    virtual ~CFWCfgSettingValue();
    // A copy would carry the pool index of the original without occupying a slot of its own.
    CFWCfgSettingValue(const CFWCfgSettingValue&) = delete;
    CFWCfgSettingValue& operator=(const CFWCfgSettingValue&) = delete;

    // The Matches methods answer 1 only if all the given fields equal the stored ones, bounds and
    // limits included.
    virtual int MatchesChoiceOption(const char* name, int32_t value, const char* description) const;
    virtual int MatchesChoice(int32_t current, int32_t defaultValue,
                              const std::vector<CFWCfgChoiceOption*>& options) const;
    virtual int MatchesUnsigned(uint16_t value, uint16_t minimum, uint16_t maximum) const;
    virtual int MatchesYesNo(uint32_t value) const;
    virtual int MatchesNumber(int32_t value, int32_t minimum, int32_t maximum) const;
    virtual int MatchesText(const char* text, const char* secondText, int32_t maxLength) const;
    virtual CString GetText() const = 0;
    // Null changes nothing in any kind. The object may be shared, so a change shows in each
    // setting that holds it.
    virtual void SetText(const char* text) = 0;
    // 1 valid; 0 with the message in errorText.
    virtual int Validate(CString& errorText) const = 0;

    // For a value made by the pool, GetAt with this index gives the same object back. Choices use
    // it to compare their options.
    int32_t GetPoolIndex() const { return m_poolIndex; }

private:
    int32_t m_poolIndex;
};

// Keeps the number it was given instead of reducing it to 0 or 1; SetText stores exactly 1 or 0.
class CFWCfgYesNoValue : public CFWCfgSettingValue {
public:
    CFWCfgYesNoValue(int32_t poolIndex, uint32_t value) : CFWCfgSettingValue(poolIndex), m_value(value) {}
    int MatchesYesNo(uint32_t value) const override;
    CString GetText() const override;
    void SetText(const char* text) override;
    int Validate(CString& errorText) const override;
    uint32_t GetValue() const { return m_value; }

private:
    uint32_t m_value;
};

class CFWCfgNumberValue : public CFWCfgSettingValue {
public:
    // Nothing is checked here, so a value outside its bounds can exist until Validate reports it.
    CFWCfgNumberValue(int32_t poolIndex, int32_t value, int32_t minimum, int32_t maximum)
        : CFWCfgSettingValue(poolIndex), m_value(value), m_minimum(minimum), m_maximum(maximum)
    {
    }
    int MatchesNumber(int32_t value, int32_t minimum, int32_t maximum) const override;
    CString GetText() const override;
    void SetText(const char* text) override;
    int Validate(CString& errorText) const override;
    int32_t GetValue() const { return m_value; }
    int32_t GetMinimum() const { return m_minimum; }
    int32_t GetMaximum() const { return m_maximum; }

private:
    int32_t m_value;
    int32_t m_minimum;
    int32_t m_maximum;
};

// The 16-bit unsigned counterpart of the number value, pooled under a tag of its own.
class CFWCfgUnsignedValue : public CFWCfgSettingValue {
public:
    CFWCfgUnsignedValue(int32_t poolIndex, uint16_t value, uint16_t minimum, uint16_t maximum)
        : CFWCfgSettingValue(poolIndex), m_value(value), m_minimum(minimum), m_maximum(maximum)
    {
    }
    int MatchesUnsigned(uint16_t value, uint16_t minimum, uint16_t maximum) const override;
    CString GetText() const override;
    void SetText(const char* text) override;
    int Validate(CString& errorText) const override;
    uint16_t GetValue() const { return m_value; }

private:
    uint16_t m_value;
    uint16_t m_minimum;
    uint16_t m_maximum;
};

// GetText, SetText and the length limit concern the first text alone. The second text is carried
// along and counts when values are compared.
class CFWCfgTextValue : public CFWCfgSettingValue {
public:
    CFWCfgTextValue(int32_t poolIndex, const char* text, const char* secondText, int32_t maxLength)
        : CFWCfgSettingValue(poolIndex), m_text(text), m_secondText(secondText), m_maxLength(maxLength)
    {
    }
    int MatchesText(const char* text, const char* secondText, int32_t maxLength) const override;
    CString GetText() const override;
    void SetText(const char* text) override;
    int Validate(CString& errorText) const override;
    // The settings group passes the default text of the catalogue entry here.
    const CString& GetSecondText() const { return m_secondText; }
    int32_t GetMaxLength() const { return m_maxLength; }

private:
    CString m_text;
    CString m_secondText;
    // -1 stands for no limit.
    int32_t m_maxLength;
};

// One selectable entry of a choice. It is pooled like any other value, so several choices can list
// the same option object.
class CFWCfgChoiceOption : public CFWCfgSettingValue {
public:
    CFWCfgChoiceOption(int32_t poolIndex, const char* name, int32_t value, const char* description)
        : CFWCfgSettingValue(poolIndex), m_value(value), m_name(name), m_description(description)
    {
    }
    int MatchesChoiceOption(const char* name, int32_t value, const char* description) const override;
    CString GetText() const override;
    void SetText(const char* text) override;
    int Validate(CString& errorText) const override;
    int32_t GetValue() const { return m_value; }
    const CString& GetDescription() const { return m_description; }

private:
    int32_t m_value;
    CString m_name;
    CString m_description;
};

// The current value is a number looked up among the options' values, not a position in the list.
class CFWCfgChoiceValue : public CFWCfgSettingValue {
public:
    CFWCfgChoiceValue(int32_t poolIndex, int32_t current, int32_t defaultValue,
                      const std::vector<CFWCfgChoiceOption*>& options);
    int MatchesChoice(int32_t current, int32_t defaultValue,
                      const std::vector<CFWCfgChoiceOption*>& options) const override;
    CString GetText() const override;
    void SetText(const char* text) override;
    int Validate(CString& errorText) const override;
    int32_t GetCurrent() const { return m_current; }
    // Stored and compared for identity; neither GetText nor Validate looks at it.
    int32_t GetDefault() const { return m_default; }
    const std::vector<CFWCfgChoiceOption*>& GetOptions() const { return m_options; }

private:
    int32_t m_current;
    int32_t m_default;
    std::vector<CFWCfgChoiceOption*> m_options;  // pooled, not owned
};

// The pool: owns its values in creation order. Each getter answers the first equal value
// (found through a key index, not a scan) or a new one.
class CFWCfgValuePool {
public:
    CFWCfgValuePool() = default;
    ~CFWCfgValuePool();
    CFWCfgValuePool(const CFWCfgValuePool&) = delete;
    CFWCfgValuePool& operator=(const CFWCfgValuePool&) = delete;

    // The pointer from a getter stays good until Clear or the pool's end: growing the list moves
    // the unique_ptrs, not the objects. The caller must not delete it.
    CFWCfgSettingValue* GetYesNoValue(uint32_t value);
    CFWCfgSettingValue* GetNumberValue(int32_t value, int32_t minimum, int32_t maximum);
    CFWCfgSettingValue* GetUnsignedValue(uint16_t value, uint16_t minimum, uint16_t maximum);
    // Null text: a new object every time (a null text equals nothing).
    CFWCfgSettingValue* GetTextValue(const char* text, const char* secondText, int32_t maxLength);
    // Returns the concrete type because the lists passed to GetChoiceValue need it.
    CFWCfgChoiceOption* GetChoiceOption(const char* name, int32_t value, const char* description);
    // The options must come from this same pool, since they are told apart by pool index. A list
    // with a null entry yields a new object on each call.
    CFWCfgSettingValue* GetChoiceValue(int32_t current, int32_t defaultValue,
                                       const std::vector<CFWCfgChoiceOption*>& options);

    size_t GetCount() const { return m_values.size(); }
    // There is no range check; index must be below GetCount().
    CFWCfgSettingValue* GetAt(size_t index) const { return m_values[index].get(); }
    // Destroys all values, so holders must let go of their pointers first.
    void Clear();

private:
    // The key must not be in the index yet, because an existing entry would not be replaced.
    template <class T>
    T* Keep(const std::string& key, std::unique_ptr<T> value);
    // Numbers with bounds, of either kind.
    template <class Kind, class Number>
    CFWCfgSettingValue* GetRanged(char tag, Number value, Number minimum, Number maximum);

    // Values are not removed one at a time, which keeps each pool index equal to its position.
    std::vector<std::unique_ptr<CFWCfgSettingValue>> m_values;
    // Borrowed pointers. Values made from a null text or from a list with holes have no entry
    // here.
    std::unordered_map<std::string, CFWCfgSettingValue*> m_index;
};

// Reads a signed decimal number as the settings do: leading blanks, an optional sign, then
// digits; 0 when no digit follows. Values beyond 64 bits saturate instead of wrapping.
int64_t ParseSettingNumber(const char* text);
