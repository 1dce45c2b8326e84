// The generated definitions against the rules they must keep, and every definition driven
// through the SETTINGS handler: range ends, unknown keywords, keywords in any case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/engine/CfgTarget.h"
#include "cfgparser/settings/CfgSettings.h"

namespace {

using cfgtest::Parse;
using cfgtest::TargetPreset;

// Every feature module of the module table.
std::vector<const char*> AllModules() {
    // The name table has no separate count here; the index runs until Cfg_ModuleName returns null,
    // which has to mark the end of the table and not a gap in it.
    std::vector<const char*> all;
    for (uint32_t i = 0; Cfg_ModuleName(i); ++i) all.push_back(Cfg_ModuleName(i));
    return all;
}
// Filled during static initialisation, before main, so Cfg_ModuleName must be able to answer
// without any setup.
const std::vector<const char*> kAllModules = AllModules();

// Settings whose condition names a module the table does not have.
const std::set<std::string> kNeverRecognised = {
    "NATPoolAutoProxyARP", "NATPoolStateKeepAlive", "NATPoolMaxStates", "Profile_ANY",
    "Profile_stateEngine", "Profile_IDP", "Profile_LogTimeout", "SIPConnections",
    "HADeactivateBeforeReconf", "LocalSessionTimeout", "TolvexSessionTimeout",
    "WebUIBeforeRules", "WebUISessionTimeout", "WWWSrv_HTTPPort", "WWWSrv_HTTPSPort",
    "WWWSrv_CertFile", "WWWSrv_KeyFile", "SSHBeforeRules", "CfgWarn_NetobjWildcardMisses",
    "Ringsize_bne2_rx", "Ringsize_bne2_tx", "Ringsize_yukonii_rx", "Ringsize_yukonii_tx",
    "Ringsize_yukon_rx", "Ringsize_yukon_tx", "OptimizeForVmware", "Ringsize_pcnet32_rx",
    "Ringsize_pcnet32_tx", "WatchdogTimerTime"};

// Versions at which some condition changes; every reachable setting exists at one of them.
const uint32_t kVersions[] = {7990000, 8000000, 8000600, 8100000, 8300100, 8300200, 8400000,
                              8500000, 8600300, 8650800, 8660000, 8670000, 8700100, 8700800,
                              8800300, 8810200};

// The cast is needed because std::tolower is undefined for a negative char.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The word with its letters' case flipped one by one, so it matches only ignoring case.
std::string OddCase(const std::string& word) {
    std::string out = word;
    bool upper = true;
    for (char& c : out) {
        // Digits and underscores are copied and do not advance the alternation, so WWWSrv_KeyFile
        // becomes WwWsRv_KeYfIlE.
        if (!std::isalpha(static_cast<unsigned char>(c))) continue;
        c = char(upper ? std::toupper(static_cast<unsigned char>(c))
                       : std::tolower(static_cast<unsigned char>(c)));
        upper = !upper;
    }
    return out;
}

// Tells whether the settings list of a group contains the name, compared with its case. The
// entries are packed one after another with varying sizes, so the next one is found by adding the
// size that CfgSettingDesc_Read reports; they cannot be indexed.
bool Listed(const char* group, const char* name) {
    CfgSettingsList* list = Cfg_GetSettingsList(group);
    bool found = false;
    const uint8_t* e = list ? list->entries : nullptr;
    for (uint32_t i = 0; list && i < list->count; ++i) {
        CfgSettingView v = CfgSettingDesc_Read(e);
        found = found || std::string(v.name) == name;
        e += v.size;
    }
    // Freed only after the last entry is read, since the views point into the list. This call is
    // also reached with a null list, for a group that has none, and has to accept it.
    Cfg_FreeSettingsList(list);
    return found;
}

// Checks the generated tables without parsing anything. The fixed totals have to move together: a
// new setting changes the setting count, the count of its type and both name counts, and possibly
// the group count.
TEST(CfgSettingTableTest, TheDefinitionsKeepTheirRules) {
    std::map<uint16_t, int> kinds;
    std::set<std::string> names;
    std::set<int32_t> sites;
    int siteCount = 0;
    for (const CfgSettingDef& def : kCfgSettingDefs) {
        SCOPED_TRACE(def.name);
        ++kinds[def.type];
        names.insert(Lower(def.name));
        sites.insert(def.site);
        ++siteCount;
        // Ranges are checked by type. A Short has to fit 16 unsigned bits, and a Text needs
        // longest to be below capacity so that the terminating zero still has room. An Enum must
        // have keywords, its default must be the number of one of them, and no number may be
        // negative.
        switch (def.type) {
        case CfgSettingType_Number:
        case CfgSettingType_Short:
            EXPECT_LE(def.min, def.defaultValue);
            EXPECT_LE(def.defaultValue, def.max);
            if (def.type == CfgSettingType_Short) {
                EXPECT_GE(def.min, 0);
                EXPECT_LE(def.max, 65535);
            }
            break;
        case CfgSettingType_Bool:
            EXPECT_TRUE(def.defaultValue == 0 || def.defaultValue == 1);
            break;
        case CfgSettingType_Text:
            EXPECT_LE(std::string(def.defaultText).size(), def.longest);
            EXPECT_LT(def.longest, def.capacity);
            break;
        case CfgSettingType_Enum: {
            // An Enum has two check sites, one for the setting and one for an unknown keyword, so
            // it adds two to the count.
            sites.insert(def.keywordSite);
            ++siteCount;
            ASSERT_GT(def.keywordCount, 0u);
            bool found = false;
            for (uint32_t k = 0; k < def.keywordCount; ++k) {
                found = found || def.keywords[k].number == def.defaultValue;
                EXPECT_GE(def.keywords[k].number, 0);
            }
            EXPECT_TRUE(found) << "default keyword not in the list";
            break;
        }
        default:
            ADD_FAILURE() << "unknown type " << def.type;
        }
    }
    for (const CfgOlderNameDef& older : kCfgOlderNames) {
        names.insert(Lower(older.name));
        sites.insert(older.site);
        ++siteCount;
    }
    EXPECT_EQ(kCfgSettingCount, 312u);
    EXPECT_EQ(kinds[CfgSettingType_Number], 94);
    EXPECT_EQ(kinds[CfgSettingType_Enum], 88);
    EXPECT_EQ(kinds[CfgSettingType_Bool], 72);
    EXPECT_EQ(kinds[CfgSettingType_Short], 41);
    EXPECT_EQ(kinds[CfgSettingType_Text], 17);
    // The five type counts add up to 312, one per setting; the older names bring the distinct
    // lower-cased names to 321.
    EXPECT_EQ(names.size(), 321u);
    // A set drops repeats, so its size equals the running count only if no S-number occurs twice.
    EXPECT_EQ(int(sites.size()), siteCount) << "an S-number is used twice";

    // The index holds every name once, in the order its search relies on.
    ASSERT_EQ(kCfgSettingNameCount, 321u);
    // Strictly rising neighbours prove both the order and the absence of repeats. The names are
    // folded to lower case first, which matters for the underscore: in ASCII it sorts before the
    // lower-case letters but after the upper-case ones.
    for (uint32_t i = 1; i < kCfgSettingNameCount; ++i) {
        EXPECT_LT(Lower(kCfgSettingNames[i - 1].name), Lower(kCfgSettingNames[i].name));
    }
    // Groups cover the slots in order.
    uint32_t next = 0;
    for (const CfgSettingsGroupDef& group : kCfgSettingsGroups) {
        // Each group has to start where the one before it ended: a first group of 5 slots makes
        // the second start at 5. Together with the total below, this rules out gaps and overlaps.
        EXPECT_EQ(group.first, next) << group.shortName;
        next += group.count;
    }
    EXPECT_EQ(next, kCfgSettingCount);
    EXPECT_EQ(kCfgSettingsGroupCount, 43u);
    EXPECT_EQ(kAllModules.size(), 50u);
}

// Works in two directions. The first part gives the listed settings to the parser at each version
// with every module present, and they must stay unknown, unlisted and unset. The second part
// derives the unreachable settings from the definitions and compares them with the list.
TEST(CfgSettingTableTest, SettingsGatedByAModuleTheTableLacksAreNeverRecognised) {
    std::set<std::string> unreachable;
    for (uint32_t version : kVersions) {
        TargetPreset target(version, kAllModules);
        std::string lines;
        for (const CfgSettingDef& def : kCfgSettingDefs) {
            if (kNeverRecognised.count(def.name)) lines += std::string(def.name) + " 1\r\n";
        }
        auto parsed = Parse("SETTINGS\r\n" + lines + "END\r\n");
        ASSERT_EQ(parsed.ok, 1) << parsed.output;
        EXPECT_EQ(parsed.output, "");
        // Unknown settings are collected without any message, which is why the output is empty
        // while the count has to match the 29 names.
        EXPECT_EQ(Cfg_UnknownSettings()->count, kNeverRecognised.size());
        for (const CfgSettingsGroupDef& group : kCfgSettingsGroups) {
            // Goes through the groups because Listed needs a group name; this finds all settings
            // because the groups cover the slots without gaps.
            for (uint32_t i = group.first; i < group.first + group.count; ++i) {
                const char* name = kCfgSettingDefs[i].name;
                if (kNeverRecognised.count(name)) {
                    EXPECT_FALSE(Listed(group.shortName, name)) << name << " at " << version;
                    // Text settings are left out of the slot check; their value is read through
                    // Cfg_SettingText instead.
                    EXPECT_EQ(kCfgSettingDefs[i].type == CfgSettingType_Text
                                  ? 0
                                  : Cfg_SettingSlot(CfgSettingIndex(i))->isSet,
                              0);
                }
            }
        }
        Cfg_Cleanup();
    }
    // And these are all the settings that no version reaches.
    for (const CfgSettingDef& def : kCfgSettingDefs) {
        bool reachable = false;
        for (uint32_t version : kVersions) {
            TargetPreset target(version, kAllModules);
            reachable = reachable || Cfg_SettingPresent(&def);
        }
        if (!reachable) unreachable.insert(def.name);
    }
    // Fails if a listed setting becomes reachable, and also if a setting exists only at a version
    // that kVersions lacks. A new version condition therefore needs an entry in kVersions.
    EXPECT_EQ(unreachable, kNeverRecognised);
}

std::string WarningText(int32_t site, const std::string& message) {
    return "\r\nCfg Warning (S" + std::to_string(site) + ") line 2 section 'SETTINGS':\r\n  - " +
           message + "\r\n";
}

class EverySetting : public ::testing::Test {
protected:
    void TearDown() override { Cfg_Cleanup(); }

    // Parses one SETTINGS line at a target where the setting exists.
    cfgtest::Parsed ParseLine(const std::string& line) {
        // Clears the values of the previous line first, so that isSet and the stored value come
        // from this line alone.
        Cfg_Cleanup();
        return Parse("SETTINGS\r\n" + line + "\r\nEND\r\n");
    }
};

TEST_F(EverySetting, IsReadCheckedAndStoredByItsDefinition) {
    TargetPreset target(8000000, kAllModules);
    uint32_t checked = 0;
    for (uint32_t index = 0; index < kCfgSettingCount; ++index) {
        const CfgSettingDef& def = kCfgSettingDefs[index];
        if (kNeverRecognised.count(def.name)) continue;
        // The search has a side effect that the rest of the loop body relies on: it stops at the
        // first version where the setting exists, and that version stays set for the parses that
        // follow.
        SCOPED_TRACE(def.name);
        // A version at which the setting exists.
        const uint32_t* version = std::find_if(std::begin(kVersions), std::end(kVersions),
                                               [&](uint32_t v) {
                                                   Cfg_SetVersion(v);
                                                   return Cfg_SettingPresent(&def) != 0;
                                               });
        ASSERT_NE(version, std::end(kVersions));
        const std::string name = def.name;
        // The pointer is kept across several parses and cleanups, so the slot of a setting must
        // keep its address.
        const CfgSettingSlot* slot = Cfg_SettingSlot(CfgSettingIndex(index));
        // Gives a value outside the range and expects a warning, not an error: the nearest limit
        // is stored and the setting counts as set. The value is 64 bits wide so that one below a
        // minimum or one above a maximum cannot overflow, even at the ends of int32_t.
        auto clamps = [&](int64_t given, int32_t stored, const std::string& message) {
            auto parsed = ParseLine(OddCase(name) + " " + std::to_string(given));
            EXPECT_EQ(parsed.ok, 1) << parsed.output;
            EXPECT_NE(parsed.output.find(WarningText(def.site, message)), std::string::npos)
                << parsed.output;
            EXPECT_EQ(slot->value, stored);
            EXPECT_EQ(slot->isSet, 1);
        };
        ++checked;
        switch (def.type) {
        case CfgSettingType_Number:
            clamps(int64_t(def.min) - 1, def.min, name + " minimum value is " + std::to_string(def.min));
            // A maximum of INT32_MAX is not stepped over; only the lower limit is tried for such a
            // setting.
            if (def.max < INT32_MAX) {
                clamps(int64_t(def.max) + 1, def.max,
                       name + " maximum value is " + std::to_string(def.max));
            }
            break;
        case CfgSettingType_Short:
            // With a minimum of 0 the next lower value would be negative, and that case is not
            // tried for a Short.
            if (def.min > 0) {
                clamps(def.min - 1, def.min, name + " minimum value is " + std::to_string(def.min));
            }
            clamps(int64_t(def.max) + 1, def.max, name + " maximum value is " + std::to_string(def.max));
            break;
        case CfgSettingType_Bool: {
            // Writes the opposite of the default, so the check cannot pass on a value that was
            // merely left untouched. The mixed case of the two words is deliberate input as well.
            auto parsed = ParseLine(name + " " + (def.defaultValue ? "No" : "YES"));
            EXPECT_EQ(parsed.ok, 1) << parsed.output;
            EXPECT_EQ(slot->value, def.defaultValue ? 0 : 1);
            EXPECT_EQ(slot->isSet, 1);
            break;
        }
        case CfgSettingType_Text: {
            // Tries both sides of the limit: a text of exactly longest characters is stored
            // unchanged, and one character more is an error that fails the parse, unlike a number
            // out of range.
            const std::string longest(def.longest, 't');
            auto parsed = ParseLine(name + " \"" + longest + "\"");
            EXPECT_EQ(parsed.ok, 1) << parsed.output;
            EXPECT_EQ(Cfg_SettingText(CfgSettingIndex(index)), longest);
            parsed = ParseLine(name + " \"" + longest + "t\"");
            EXPECT_EQ(parsed.ok, 0);
            EXPECT_NE(parsed.output.find("CFG ERROR (S" + std::to_string(def.site) +
                                         ") line 2 section 'SETTINGS'\r\n  - String too long; "
                                         "maximum size is " +
                                         std::to_string(def.longest) + " characters\r\n"),
                      std::string::npos)
                << parsed.output;
            break;
        }
        case CfgSettingType_Enum: {
            auto parsed = ParseLine(name + " NoSuchWord");
            EXPECT_EQ(parsed.ok, 1) << parsed.output;
            EXPECT_NE(parsed.output.find(WarningText(
                          def.keywordSite, "Unknown " + name + " value 'NoSuchWord'")),
                      std::string::npos)
                << parsed.output;
            // An unknown word is only a warning; the default remains and the setting does not
            // count as set.
            EXPECT_EQ(slot->value, def.defaultValue);
            EXPECT_EQ(slot->isSet, 0);
            for (uint32_t k = 0; k < def.keywordCount; ++k) {
                // The value is stored before the rules at END may refuse the combination.
                parsed = ParseLine(name + " " + OddCase(def.keywords[k].keyword));
                // The parse result is not asserted here, only that the word was recognised,
                // because END may still refuse the value.
                EXPECT_EQ(parsed.output.find("Unknown"), std::string::npos) << parsed.output;
                EXPECT_EQ(slot->value, def.keywords[k].number) << def.keywords[k].keyword;
                EXPECT_EQ(slot->isSet, 1);
            }
            break;
        }
        default:
            break;
        }
    }
    // Guards against settings being skipped unnoticed: 312 definitions less the 29 unreachable
    // ones leave 283 to check.
    EXPECT_EQ(checked, kCfgSettingCount - kNeverRecognised.size());
}

}  // namespace
