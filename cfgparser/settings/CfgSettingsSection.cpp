// The SETTINGS section: "<name> <value>" lines read into the settings store, and the rules
// that tie option settings to their size validation, tested when the section ends.
#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgSecretText.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgReport.h"
#include "cfgparser/engine/CfgTarget.h"
#include "cfgparser/sections/CfgSections.h"
#include "cfgparser/settings/CfgSettings.h"
#include "foundation/Ascii.h"
#include "foundation/Format.h"
#include "foundation/StrNumber.h"

namespace {

constexpr const char* kEndOfLine = "Unexpected end of line";

// The entry a line names: a setting or an older name whose condition holds.
struct Match {
    const CfgSettingDef* def;     // how the value is read and checked
    const CfgOlderNameDef* older; // null for a setting's own name
};

// Binary search over one table that holds both current and older names, so the table must be
// sorted in the order Str_CompareNoCase gives. An empty match stands both for a name not found and
// for one whose condition fails, and ReadLine treats the two alike.
Match FindEntry(const char* token) {
    uint32_t low = 0;
    // The search range is [low, high): high itself is never read, and an empty table ends the loop
    // at once.
    uint32_t high = kCfgSettingNameCount;
    while (low < high) {
        uint32_t mid = low + (high - low) / 2;
        int order = Str_CompareNoCase(kCfgSettingNames[mid].name, token);
        if (order == 0) {
            const CfgSettingName& entry = kCfgSettingNames[mid];
            // The flag decides which table row points into: kCfgOlderNames for an older name,
            // kCfgSettingDefs otherwise.
            if (entry.older) {
                const CfgOlderNameDef* older = &kCfgOlderNames[entry.row];
                // The older name's own condition decides here, not that of the setting it stands
                // for.
                if (!Cfg_ConditionHolds(&older->condition)) return {};
                return {&kCfgSettingDefs[older->target], older};
            }
            const CfgSettingDef* def = &kCfgSettingDefs[entry.row];
            return Cfg_SettingPresent(def) ? Match{def, nullptr} : Match{};
        }
        if (order < 0) low = mid + 1; else high = mid;
    }
    return {};
}

void Warn(CfgParseCtx* ctx, int32_t site, char* word, const char* message) {
    // Once an error is recorded, its position must stay, so a later warning does not move it.
    if (!ctx->errorSet) ctx->errorPos = word;
    Cfg_Warn(ctx, site, message);
}

// The value word of a boolean, keyword or number line, or null after recording the error.
char* ValueWord(CfgParseCtx* ctx, char** cursor, int32_t site) {
    char* word = Cfg_NextToken(cursor);
    // Cfg_NextToken gives an empty word, not null, at the end of the line.
    if (*word == '\0') {
        Cfg_Error(ctx, site, word, kEndOfLine);
        return nullptr;
    }
    return word;
}

// Reads the line's value into `value`; 1, or 0 after recording an error. `store` is false for
// an older name: no range check, and the caller keeps isSet as it was.
int32_t ReadValue(CfgParseCtx* ctx, char* rest, const CfgSettingDef& def, uint32_t slotIndex,
                  int32_t site, const char* name, bool checked) {
    CfgSettingSlot* slot = Cfg_SettingSlotForWrite(slotIndex);
    char* cursor = rest;
    switch (def.type) {
    case CfgSettingType_Bool: {
        char* word = ValueWord(ctx, &cursor, site);
        if (word == nullptr) return 0;
        if (!Cfg_ParseBool(word, &slot->value)) {
            return Cfg_Error(ctx, site, word, "Expected boolean expression");
        }
        return 1;
    }
    case CfgSettingType_Enum: {
        char* word = ValueWord(ctx, &cursor, site);
        if (word == nullptr) return 0;
        for (uint32_t i = 0; i < def.keywordCount; ++i) {
            if (Str_EqualNoCase(def.keywords[i].keyword, word)) {
                // The stored value is the number the table gives the keyword, not its position in
                // the list.
                slot->value = def.keywords[i].number;
                return 1;
            }
        }
        Warn(ctx, def.keywordSite, word,
             Str_FormatTemp("Unknown %s value '%s'", name, Cfg_EchoWord(ctx, word)));
        // Neither success nor error: the slot keeps the value it had, reading goes on with the
        // next line, and ReadLine does not mark a setting given by its own name as set.
        return -1;
    }
    case CfgSettingType_Number: {
        char* word = ValueWord(ctx, &cursor, site);
        if (word == nullptr) return 0;
        int32_t number = 0;
        if (Str_ParseLong(&number, word, -1, nullptr, 10) == 0) {
            return Cfg_Error(ctx, site, word, "Expected numerical value");
        }
        // A number out of range is pulled to the nearest bound with a warning, not refused. With a
        // range of 1 to 100, 500 is stored as 100; under an older name, where checked is false, it
        // is stored as 500.
        if (checked && number < def.min) {
            Warn(ctx, site, word, Str_FormatTemp("%s minimum value is %i", name, def.min));
            number = def.min;
        }
        if (checked && number > def.max) {
            Warn(ctx, site, word, Str_FormatTemp("%s maximum value is %i", name, def.max));
            number = def.max;
        }
        slot->value = number;
        return 1;
    }
    case CfgSettingType_Short: {
        char* word = ValueWord(ctx, &cursor, site);
        if (word == nullptr) return 0;
        uint32_t number = 0;
        if (Str_ParseULong(&number, word, -1, nullptr, 10) == 0) {
            return Cfg_Error(ctx, site, word, "Expected numerical value");
        }
        // The bounds are compared as unsigned, like the number read. This clamp does not depend on
        // checked, because the value is narrowed to 16 bits below: with a maximum of 65535, 70000
        // becomes 65535, where the bare cast would give 4464.
        auto min = uint32_t(def.min);
        auto max = uint32_t(def.max);
        if (number < min) {
            Warn(ctx, site, word, Str_FormatTemp("%s minimum value is %u", name, min));
            number = min;
        }
        if (number > max) {
            Warn(ctx, site, word, Str_FormatTemp("%s maximum value is %u", name, max));
            number = max;
        }
        slot->value = int32_t(uint16_t(number));
        return 1;
    }
    case CfgSettingType_Text: {
        char* text = Cfg_NextQuoted(&cursor);
        if (text == nullptr) return Cfg_Error(ctx, site, nullptr, "Expected quoted string value");
        // The length is taken after Cfg_NextQuoted has removed the escapes, so a\"b counts as
        // three characters. A text of exactly the longest size is accepted.
        if (std::strlen(text) > def.longest) {
            return Cfg_ErrorF(ctx, site, text, "String too long; maximum size is %u characters",
                              def.longest);
        }
        char* into = Cfg_SettingTextSlot(slotIndex);
        // strncpy fills the rest with zeros, so nothing of a longer earlier text remains. The slot
        // needs room for def.longest + 1 bytes.
        std::strncpy(into, text, def.longest);
        into[def.longest] = '\0';
        return 1;
    }
    default:
        return 1;
    }
}

// Returns 0 only after an error has been recorded. An unknown name is no error: the rest of its
// line is kept as written, quotes included, and appears in the catalogue through
// AppendUnknownSettings.
int32_t ReadLine(CfgParseCtx* ctx, char* rest, char* token) {
    Match match = FindEntry(token);
    if (match.def == nullptr) {
        while (Ascii_IsBlank(*rest)) ++rest;
        // Kept for the catalogue; a value its name calls secret never shows in a message.
        if (Cfg_NameMarksSecret(token)) Cfg_MarkSecret(ctx, rest, std::strlen(rest));
        Cfg_AddUnknownSetting(token, rest);
        return 1;
    }
    // The row in kCfgSettingDefs is also the slot's index. For an older name it is the target's
    // row, so both names write the same slot and the later line wins.
    auto slotIndex = uint32_t(match.def - kCfgSettingDefs);
    if (match.older) {
        // The target's definition tells how to read the value, while the site and name are the
        // older entry's own, so messages show the name that was used in the text.
        int32_t read = ReadValue(ctx, rest, *match.def, slotIndex, match.older->site,
                                 match.older->name, false);
        if (read == 0) return 0;
        // The model drops a dynamic setting that the text did not set, and with it the limit
        // an older name gave.
        if (match.def->dynamic) Cfg_SettingSlotForWrite(slotIndex)->isSet = 1;
        return 1;
    }
    int32_t read = ReadValue(ctx, rest, *match.def, slotIndex, match.def->site, match.def->name,
                             true);
    if (read == 0) return 0;
    // An unknown keyword gives -1 and leaves isSet as it was.
    if (read > 0) Cfg_SettingSlotForWrite(slotIndex)->isSet = 1;
    return 1;
}

// An option that is validated, stripped, adjusted or logged needs its size validation (or, for
// the alternate checksum data, the request option stripped as well).
struct CrossCheck {
    CfgSettingIndex option;
    // The rule applies once the option's value reaches this number.
    int32_t atLeast;
    CfgSettingIndex requirement;
    // The rule is broken while the requirement's value is less than this, so 1 means that the
    // requirement must not be 0.
    int32_t below;
    // The first target version the rule holds for; 0 covers them all.
    uint32_t fromVersion;
    int32_t site;
    const char* message;
};

// The numbers are stored setting values. In the first row, IPOPT_SR at 4 with IPOptionSizes at 0
// is an error, while 3 with 0 or 4 with 1 passes. TCPOPT_ALTCHKDATA has two rows: from 1 it needs
// the sizes validated, and from 2 it also needs TCPOPT_ALTCHKREQ at 2 or more. When several rules
// are broken, the one listed first is reported.
constexpr CrossCheck kCrossChecks[] = {
    {CfgSetting_IPOPT_SR, 4, CfgSetting_IPOptionSizes, 1, 0, 328,
     "Setting IPOPT_SR to ValidateLog or greater implies IPOptionSizes>=ValidateSilent"},
    {CfgSetting_IPOPT_TS, 4, CfgSetting_IPOptionSizes, 1, 0, 348,
     "Setting IPOPT_TS to ValidateLog or greater implies IPOptionSizes>=ValidateSilent"},
    {CfgSetting_IPOPT_RTRALT, 4, CfgSetting_IPOptionSizes, 1, 8500000, 369,
     "Setting IPOPT_RTRALT to ValidateLog or greater implies IPOptionSizes>=ValidateSilent"},
    {CfgSetting_IPOPT_OTHER, 1, CfgSetting_IPOptionSizes, 1, 0, 385,
     "Setting IPOPT_OTHER to Log or greater implies IPOptionSizes>=ValidateSilent"},
    {CfgSetting_TCPMSSOnLow, 2, CfgSetting_TCPOptionSizes, 1, 0, 455,
     "Setting TCPMSSOnLow to Adjust or greater implies TCPOptionSizes>=ValidateSilent"},
    {CfgSetting_TCPMSSOnHigh, 2, CfgSetting_TCPOptionSizes, 1, 0, 479,
     "Setting TCPMSSOnHigh to Adjust or greater implies TCPOptionSizes>=ValidateSilent"},
    {CfgSetting_TCPOPT_WSOPT, 1, CfgSetting_TCPOptionSizes, 1, 0, 550,
     "Setting TCPOPT_WSOPT to ValidateLog or greater implies TCPOptionSizes>=ValidateSilent"},
    {CfgSetting_TCPOPT_SACK, 1, CfgSetting_TCPOptionSizes, 1, 0, 569,
     "Setting TCPOPT_SACK to ValidateLog or greater implies TCPOptionSizes>=ValidateSilent"},
    {CfgSetting_TCPOPT_TSOPT, 1, CfgSetting_TCPOptionSizes, 1, 0, 588,
     "Setting TCPOPT_TSOPT to ValidateLog or greater implies TCPOptionSizes>=ValidateSilent"},
    {CfgSetting_TCPOPT_ALTCHKREQ, 1, CfgSetting_TCPOptionSizes, 1, 0, 607,
     "Setting TCPOPT_ALTCHKREQ to ValidateLog or greater implies TCPOptionSizes>=ValidateSilent"},
    {CfgSetting_TCPOPT_ALTCHKDATA, 1, CfgSetting_TCPOptionSizes, 1, 0, 626,
     "Setting TCPOPT_ALTCHKDATA to ValidateLog or greater implies TCPOptionSizes>=ValidateSilent"},
    {CfgSetting_TCPOPT_ALTCHKDATA, 2, CfgSetting_TCPOPT_ALTCHKREQ, 2, 0, 627,
     "Setting TCPOPT_ALTCHKDATA to StripSilent or greater implies TCPOPT_ALTCHKREQ>=StripSilent"},
    {CfgSetting_TCPOPT_CC, 1, CfgSetting_TCPOptionSizes, 1, 0, 646,
     "Setting TCPOPT_CC to ValidateLog or greater implies TCPOptionSizes>=ValidateSilent"},
    {CfgSetting_TCPOPT_OTHER, 1, CfgSetting_TCPOptionSizes, 1, 0, 665,
     "Setting TCPOPT_OTHER to ValidateLog or greater implies TCPOptionSizes>=ValidateSilent"},
};

// The rules wait for the end of the section because an option and its requirement may come in
// either order, or not be in the text at all, in which case the value in the store counts. They
// are skipped when an error is already recorded.
int32_t SectionEnd(CfgParseCtx* ctx) {
    if (ctx->errorSet) return 0;
    for (const CrossCheck& rule : kCrossChecks) {
        if (Cfg_GetVersion() < rule.fromVersion) continue;
        if (Cfg_SettingValue(rule.option) >= rule.atLeast &&
            Cfg_SettingValue(rule.requirement) < rule.below) {
            // No word is passed, since the conflict lies between two settings and not at one place
            // in the text. The first broken rule ends the check, and the warning summary is then
            // not reported.
            return Cfg_Error(ctx, rule.site, nullptr, rule.message);
        }
    }
    Cfg_ReportWarningSummary();
    return 1;
}

}  // namespace

// Begin must come first: it resets the store, so that values from an earlier text do not carry
// over into this one. RemLine lines go through the same reading as ordinary ones, and phases not
// listed succeed without doing anything.
int32_t CfgSect_Settings(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        Cfg_ResetSettings();
        return 1;
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        return ReadLine(ctx, rest, token);
    case CfgPhase_SectionEnd:
        return SectionEnd(ctx);
    default:
        return 1;
    }
}
