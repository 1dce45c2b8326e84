/*
 * Drives Cfg_RememberedTable with a search function that logs its calls, so a remembered answer
 * can be told from a fresh search by how much s_searches grows. A memo holds one name at a time:
 * once b has been looked up, a must be searched for again. A failed search is remembered just as a
 * hit is, while the 80-character name is searched for both times.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfgparser/CfgParser.h"
#include "cfgparser/accessors/CfgKeyedAccess.h"

namespace {

std::vector<std::string> s_searches;
const int kTableA = 1, kTableB = 2;

const void* FindTable(const char* name) {
    s_searches.push_back(name);
    if (std::string(name) == "a") return &kTableA;
    if (std::string(name) == "b") return &kTableB;
    return nullptr;
}

TEST(CfgKeyedAccess, TheTableIsSearchedOncePerNameUntilTheStoresGo) {
    s_searches.clear();
    CfgRememberedTable memo{};
    const std::string longName(80, 'x');
    const struct {
        std::string name;
        const void* table;
        bool searches;
    } steps[] = {
        {"a", &kTableA, true}, {"a", &kTableA, false}, {"a", &kTableA, false},
        {"b", &kTableB, true}, {"a", &kTableA, true},  {"nosuch", nullptr, true},
        {"nosuch", nullptr, false}, {longName, nullptr, true}, {longName, nullptr, true},
    };
    for (const auto& step : steps) {
        size_t before = s_searches.size();
        EXPECT_EQ(Cfg_RememberedTable(&memo, step.name.c_str(), FindTable), step.table) << step.name;
        EXPECT_EQ(s_searches.size() - before, step.searches ? 1u : 0u) << step.name;
    }
    // Whatever the long name left in the memo, this call puts a back, so the next one must add no
    // search.
    EXPECT_EQ(Cfg_RememberedTable(&memo, "a", FindTable), &kTableA);
    size_t before = s_searches.size();
    EXPECT_EQ(Cfg_RememberedTable(&memo, "a", FindTable), &kTableA);
    EXPECT_EQ(s_searches.size(), before);
    Cfg_Cleanup();  // the stores are gone: what was found may be too
    EXPECT_EQ(Cfg_RememberedTable(&memo, "a", FindTable), &kTableA);
    EXPECT_EQ(s_searches.size(), before + 1);
    EXPECT_EQ(Cfg_RememberedTable(nullptr, "a", FindTable), nullptr);
}

}  // namespace
