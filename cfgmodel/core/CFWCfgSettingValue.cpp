/*
 * Implements the kinds of setting value and the pool that shares them. A pool getter builds a byte
 * key from a kind tag and the requested fields, looks it up in the index, and on a miss makes an
 * object and hands it to Keep. The objects turn their data into text, take text back where their
 * kind allows it, and validate themselves. Choices refer to options of the same pool and compare
 * them by pool index, so the options have to be fetched before the choice.
 */
#include "cfgmodel/core/CFWCfgSettingValue.h"

#include <cstring>

#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/LoadStringFormat.h"

namespace {

// Lets keys and comparisons treat a null text as an empty one.
const char* Text(const char* text) { return text ? text : ""; }

// Puts the length in front of the bytes so that neighbouring fields cannot run together: "ab" with
// "c" and "a" with "bc" give different keys.
void AppendField(std::string& key, const void* data, size_t length)
{
    uint64_t n = length;
    key.append(reinterpret_cast<const char*>(&n), sizeof n);
    key.append(static_cast<const char*>(data), length);
}

// Integers are widened to 64 bits first, so each takes 16 bytes in the key: 8 for the length and 8
// for the value.
void AppendInt(std::string& key, int64_t value) { AppendField(key, &value, sizeof value); }
void AppendText(std::string& key, const char* text) { AppendField(key, Text(text), std::strlen(Text(text))); }

}  // namespace

// The text must not be null; callers check that first. Reading stops at the first character that
// is not a digit, so "12abc" gives 12.
int64_t ParseSettingNumber(const char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    int64_t value = 0;
    // Below this limit, value * 10 + 9 still fits in 64 bits, so the step cannot overflow. Later
    // digits are passed over without being added: twenty nines end as eighteen nines, which is
    // still outside every int32_t range.
    constexpr int64_t kLimit = INT64_MAX / 10 - 10;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (value < kLimit)
            value = value * 10 + (*p - '0');
    }
    return negative ? -value : value;
}

CFWCfgSettingValue::~CFWCfgSettingValue() = default;

// The base answers 0 to each question, so a kind overrides just its own one and a caller may put
// any question to any value.
int CFWCfgSettingValue::MatchesChoiceOption(const char*, int32_t, const char*) const { return 0; }
int CFWCfgSettingValue::MatchesChoice(int32_t, int32_t, const std::vector<CFWCfgChoiceOption*>&) const { return 0; }
int CFWCfgSettingValue::MatchesUnsigned(uint16_t, uint16_t, uint16_t) const { return 0; }
int CFWCfgSettingValue::MatchesYesNo(uint32_t) const { return 0; }
int CFWCfgSettingValue::MatchesNumber(int32_t, int32_t, int32_t) const { return 0; }
int CFWCfgSettingValue::MatchesText(const char*, const char*, int32_t) const { return 0; }

// ---- YES/NO ----

int CFWCfgYesNoValue::MatchesYesNo(uint32_t value) const { return m_value == value; }
// Any nonzero number reads as YES, while MatchesYesNo compares the exact number: 2 gives "YES" but
// does not match 1.
CString CFWCfgYesNoValue::GetText() const { return m_value ? "YES" : "NO"; }

// Case is ignored, so "yes" stores 1. Any other word leaves the value as it was.
void CFWCfgYesNoValue::SetText(const char* text)
{
    if (!text)
        return;
    CString t(text);
    if (t.CompareNoCase("YES") == 0)
        m_value = 1;
    else if (t.CompareNoCase("NO") == 0)
        m_value = 0;
}

int CFWCfgYesNoValue::Validate(CString&) const { return 1; }

// ---- numbers ----

int CFWCfgNumberValue::MatchesNumber(int32_t value, int32_t minimum, int32_t maximum) const
{
    // The bounds belong to the identity: 5 within 0..10 and 5 within 0..20 are two different
    // values.
    return m_value == value && m_minimum == minimum && m_maximum == maximum;
}

CString CFWCfgNumberValue::GetText() const
{
    CString text;
    text.Format("%i", m_value);
    return text;
}

void CFWCfgNumberValue::SetText(const char* text)
{
    if (!text)
        return;
    // The range is checked on the 64-bit number before narrowing. "4294967297" would become 1 if
    // it were cast first; here it exceeds any int32_t maximum and the old value stays.
    int64_t number = ParseSettingNumber(text);
    if (number >= m_minimum && number <= m_maximum)
        m_value = static_cast<int32_t>(number);
}

// Both bounds are inclusive. errorText is touched only on failure and names the bound that was
// crossed.
int CFWCfgNumberValue::Validate(CString& errorText) const
{
    if (m_value < m_minimum) {
        errorText = LoadStringFormat(IDS_CFG_NUMBER_BELOW_MIN, m_minimum);
        return 0;
    }
    if (m_value > m_maximum) {
        errorText = LoadStringFormat(IDS_CFG_NUMBER_ABOVE_MAX, m_maximum);
        return 0;
    }
    return 1;
}

int CFWCfgUnsignedValue::MatchesUnsigned(uint16_t value, uint16_t minimum, uint16_t maximum) const
{
    return m_value == value && m_minimum == minimum && m_maximum == maximum;
}

CString CFWCfgUnsignedValue::GetText() const
{
    CString text;
    text.Format("%u", static_cast<unsigned>(m_value));
    return text;
}

void CFWCfgUnsignedValue::SetText(const char* text)
{
    if (!text)
        return;
    auto number = static_cast<uint16_t>(static_cast<uint64_t>(ParseSettingNumber(text)));
    if (number >= m_minimum && number <= m_maximum)
        m_value = number;
}

int CFWCfgUnsignedValue::Validate(CString& errorText) const
{
    if (m_value < m_minimum) {
        errorText = LoadStringFormat(IDS_CFG_UNSIGNED_BELOW_MIN, static_cast<unsigned>(m_minimum));
        return 0;
    }
    if (m_value > m_maximum) {
        errorText = LoadStringFormat(IDS_CFG_UNSIGNED_ABOVE_MAX, static_cast<unsigned>(m_maximum));
        return 0;
    }
    return 1;
}

// ---- texts ----

int CFWCfgTextValue::MatchesText(const char* text, const char* secondText, int32_t maxLength) const
{
    // A null text matches nothing, not even an empty value, whereas a null second text counts as
    // empty.
    if (!text || m_maxLength != maxLength || m_text.Compare(text) != 0)
        return 0;
    return m_secondText.Compare(Text(secondText)) == 0;
}

CString CFWCfgTextValue::GetText() const { return m_text; }

void CFWCfgTextValue::SetText(const char* text)
{
    // The length is not checked here; a text that is too long is stored and then reported by
    // Validate.
    if (text)
        m_text = text;
}

int CFWCfgTextValue::Validate(CString& errorText) const
{
    // A limit of -1 means no limit. With a limit of 8, eight characters pass and nine fail.
    if (m_maxLength == -1 || m_text.GetLength() <= m_maxLength)
        return 1;
    errorText = LoadStringFormat(IDS_CFG_VALUE_TOO_LONG_SETTING);
    return 0;
}

// ---- choices ----

int CFWCfgChoiceOption::MatchesChoiceOption(const char* name, int32_t value, const char* description) const
{
    return m_value == value && m_name.Compare(Text(name)) == 0 && m_description.Compare(Text(description)) == 0;
}

CString CFWCfgChoiceOption::GetText() const { return m_name; }
// An option is fixed once made; incoming text is ignored.
void CFWCfgChoiceOption::SetText(const char*) {}

int CFWCfgChoiceOption::Validate(CString& errorText) const
{
    // Both texts are needed. An option pooled with a null description holds an empty one and fails
    // here.
    if (!m_name.IsEmpty() && !m_description.IsEmpty())
        return 1;
    errorText = LoadStringFormat(IDS_CFG_SETTING_INFO_MISSING);
    return 0;
}

CFWCfgChoiceValue::CFWCfgChoiceValue(int32_t poolIndex, int32_t current, int32_t defaultValue,
                                     const std::vector<CFWCfgChoiceOption*>& options)
    : CFWCfgSettingValue(poolIndex), m_current(current), m_default(defaultValue)
{
    // Null entries are dropped, so the stored list can be shorter than the one passed in. GetText
    // relies on this and uses each option unchecked.
    for (CFWCfgChoiceOption* option : options) {
        if (option)
            m_options.push_back(option);
    }
}

int CFWCfgChoiceValue::MatchesChoice(int32_t current, int32_t defaultValue,
                                     const std::vector<CFWCfgChoiceOption*>& options) const
{
    // The size check comes first because the loop indexes both lists with the same i.
    if (m_current != current || m_default != defaultValue || m_options.size() != options.size())
        return 0;
    for (size_t i = 0; i < options.size(); ++i) {
        // Options are compared by pool index, which works only if both lists come from one pool.
        // Order counts: the same options in another order do not match.
        if (!options[i] || options[i]->GetPoolIndex() != m_options[i]->GetPoolIndex())
            return 0;
    }
    return 1;
}

CString CFWCfgChoiceValue::GetText() const
{
    // The last option of that value names it.
    CString text;
    for (CFWCfgChoiceOption* option : m_options) {
        if (option->GetValue() == m_current)
            text = option->GetText();
    }
    // Stays empty when no option carries the current value.
    return text;
}

// Text is not turned back into a choice; the current value is set by the constructor alone.
void CFWCfgChoiceValue::SetText(const char*) {}

int CFWCfgChoiceValue::Validate(CString& errorText) const
{
    if (!m_options.empty())
        return 1;
    errorText = LoadStringFormat(IDS_CFG_SETTING_NO_CHOICES);
    return 0;
}

// ---- the pool ----

CFWCfgValuePool::~CFWCfgValuePool() { Clear(); }

void CFWCfgValuePool::Clear()
{
    // The index borrows pointers to the values, so it is emptied before they are destroyed.
    m_index.clear();
    // First to last.
    for (auto& value : m_values)
        value.reset();
    // The slots are already null here. Afterwards pool indices start again at 0, and pointers
    // handed out earlier must not be used.
    m_values.clear();
}

// Takes ownership and registers the key. The raw pointer is fetched before the move empties the
// unique_ptr. Callers have already looked the key up without success, and they built the object
// with the size before this push, so its pool index equals its slot.
template <class T>
T* CFWCfgValuePool::Keep(const std::string& key, std::unique_ptr<T> value)
{
    T* raw = value.get();
    m_values.push_back(std::move(value));
    m_index.emplace(key, raw);
    return raw;
}

CFWCfgSettingValue* CFWCfgValuePool::GetYesNoValue(uint32_t value)
{
    std::string key = "Y";
    AppendInt(key, value);
    auto it = m_index.find(key);
    if (it != m_index.end())
        return it->second;
    return Keep(key, std::make_unique<CFWCfgYesNoValue>(static_cast<int32_t>(m_values.size()), value));
}

// The tag keeps kinds apart: 5 within 0..9 gives the same 48 bytes after the tag for 'N' and 'U',
// and without the tag a request for one kind could return the other.
template <class Kind, class Number>
CFWCfgSettingValue* CFWCfgValuePool::GetRanged(char tag, Number value, Number minimum, Number maximum)
{
    std::string key(1, tag);
    AppendInt(key, value);
    AppendInt(key, minimum);
    AppendInt(key, maximum);
    auto it = m_index.find(key);
    if (it != m_index.end())
        return it->second;
    return Keep(key, std::make_unique<Kind>(static_cast<int32_t>(m_values.size()), value, minimum, maximum));
}

CFWCfgSettingValue* CFWCfgValuePool::GetNumberValue(int32_t value, int32_t minimum, int32_t maximum)
{
    return GetRanged<CFWCfgNumberValue>('N', value, minimum, maximum);
}

CFWCfgSettingValue* CFWCfgValuePool::GetUnsignedValue(uint16_t value, uint16_t minimum, uint16_t maximum)
{
    return GetRanged<CFWCfgUnsignedValue>('U', value, minimum, maximum);
}

CFWCfgSettingValue* CFWCfgValuePool::GetTextValue(const char* text, const char* secondText, int32_t maxLength)
{
    // Shared by the unkeyed and the keyed path; the pool index is read when the lambda runs, just
    // before the object is stored.
    auto make = [&] {
        return std::make_unique<CFWCfgTextValue>(static_cast<int32_t>(m_values.size()), Text(text),
                                                 Text(secondText), maxLength);
    };
    if (!text) {
        // Equal to nothing, so never shared.
        m_values.push_back(make());
        return m_values.back().get();
    }
    std::string key = "T";
    AppendInt(key, maxLength);
    AppendText(key, text);
    // A null second text enters the key as empty, so null and "" lead to the same object.
    AppendText(key, secondText);
    auto it = m_index.find(key);
    if (it != m_index.end())
        return it->second;
    return Keep(key, make());
}

CFWCfgChoiceOption* CFWCfgValuePool::GetChoiceOption(const char* name, int32_t value, const char* description)
{
    std::string key = "O";
    AppendInt(key, value);
    AppendText(key, name);
    AppendText(key, description);
    // Only options are filed under the tag 'O', which is what makes the downcast of a hit correct.
    auto it = m_index.find(key);
    if (it != m_index.end())
        return static_cast<CFWCfgChoiceOption*>(it->second);
    return Keep(key, std::make_unique<CFWCfgChoiceOption>(static_cast<int32_t>(m_values.size()), Text(name), value,
                                                          Text(description)));
}

CFWCfgSettingValue* CFWCfgValuePool::GetChoiceValue(int32_t current, int32_t defaultValue,
                                                    const std::vector<CFWCfgChoiceOption*>& options)
{
    std::string key = "C";
    AppendInt(key, current);
    AppendInt(key, defaultValue);
    bool keyed = true;
    for (CFWCfgChoiceOption* option : options) {
        if (!option) {
            keyed = false;  // a list with holes equals no pooled choice
            break;
        }
        // Equal options are one pooled object, so the index can stand for the whole option. Each
        // field takes 16 bytes, so lists of different length give keys of different length: three
        // options make 1 + 5 * 16 = 81 bytes.
        AppendInt(key, option->GetPoolIndex());
    }
    if (keyed) {
        auto it = m_index.find(key);
        if (it != m_index.end())
            return it->second;
    }
    auto choice = std::make_unique<CFWCfgChoiceValue>(static_cast<int32_t>(m_values.size()), current, defaultValue,
                                                      options);
    // A list with holes is still owned by the pool but gets no index entry, so later requests
    // cannot find it.
    if (!keyed) {
        m_values.push_back(std::move(choice));
        return m_values.back().get();
    }
    return Keep(key, std::move(choice));
}
