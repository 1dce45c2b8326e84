// The free-text, object-name and reference checks and their messages.
#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "cfgmodel/core/CfgRefChecks.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgStringIds.h"

namespace {

// Each row runs the name check once with its own flags and pins three results: the return value,
// the message and what is left in the caller's string. The check trims that string in place unless
// CFGNAME_NO_TRIM is set, so "  lan" with that flag keeps its blanks and fails the first-letter
// rule.
TEST(FieldChecks, ObjectNames)
{
    // Where a name breaks two rules, the row fixes which message wins: "1a b" starts with a digit
    // and holds a blank, and the first-letter message is expected.
    const struct {
        const char* name;
        int flags;
        const char* message;  // null: valid
        // Null here means the remaining name is not compared for that row.
        const char* left;     // the caller's name afterwards
    } cases[] = {
        {"lannet", 0, nullptr, "lannet"},
        {"  lan_net-1.x  ", 0, nullptr, "lan_net-1.x"},
        {"  lan", CFGNAME_NO_TRIM, "The name \"  lan\" has to begin with a letter.", "  lan"},
        {"", 0, "The name of this host has to be specified.", ""},
        {"   ", CFGNAME_EMPTY_OK, nullptr, ""},
        {"abcdefghijabcdefghijabcdefghija", 0, nullptr, nullptr},  // 31 characters
        {"abcdefghijabcdefghijabcdefghijab", 0, "The name of a host can not exceed 31 characters in length.", nullptr},
        {"1abc", 0, "The name \"1abc\" has to begin with a letter.", nullptr},
        {"1a b", 0, "The name \"1a b\" has to begin with a letter.", nullptr},
        {"lan net", 0, "The name \"lan net\" contains invalid characters.", nullptr},
        {"lan net", CFGNAME_BLANKS_OK, nullptr, nullptr},
        {"lan\tnet", 0, nullptr, nullptr},
        {"lan/net", CFGNAME_BLANKS_OK, "The name \"lan/net\" contains invalid characters.", nullptr},
        {"Drop", 0, "The name \"Drop\" is a reserved word.", nullptr},
        {"Drop", CFGNAME_RESERVED_OK, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        CString name(c.name);
        // The marker text shows that a valid name leaves the error string as it was.
        CString error("untouched");
        // The limit of 32 is exclusive: 31 characters pass, 32 fail, and the message quotes 31.
        int valid = ValidateObjectName(name, "host", 32, error, c.flags);
        EXPECT_EQ(c.message == nullptr, valid != 0) << c.name;
        EXPECT_STREQ(c.message ? c.message : "untouched", error) << c.name;
        if (c.left) {
            EXPECT_STREQ(c.left, name) << c.name;
        }
    }
}

TEST(FieldChecks, FreeTextIsCheckedTrimmedButNeverChanged)
{
    // Blanks at the ends are ignored while judging, so "  secret " passes with no flags, whereas
    // the inner blank of "a b" is refused.
    const struct {
        const char* value;
        int flags;
        const char* message;
    } cases[] = {
        {"secret", 0, nullptr},
        {"  secret ", 0, nullptr},
        {"", 0, "The password has to be specified."},
        {" \t", CFGSTR_EMPTY_OK, nullptr},
        {"0123456789", 0, "The password can not exceed 9 characters in length."},
        {"012345678", 0, nullptr},
        {"a\"b", 0, "The password contains invalid characters."},
        {"a\"b", CFGSTR_QUOTE_OK, nullptr},
        {"a\\b", 0, "The password contains invalid characters."},
        {"a\\b", CFGSTR_BACKSLASH_OK, nullptr},
        {"a b", 0, "The password contains invalid characters."},
        {"a\tb", CFGSTR_BLANKS_OK, nullptr},
    };
    for (const auto& c : cases) {
        CString value(c.value);
        CString error("untouched");
        // With a limit of 10, the nine characters of "012345678" pass and the ten of "0123456789"
        // fail.
        int valid = ValidateStringValue(value, "password", 10, error, c.flags);
        EXPECT_EQ(c.message == nullptr, valid != 0) << c.value;
        EXPECT_STREQ(c.message ? c.message : "untouched", error) << c.value;
        // Unlike the name check, this one must not write the trimmed text back, so "  secret "
        // keeps its outer blanks.
        EXPECT_STREQ(c.value, value) << "the stored value stays as it was";
    }
}

// A network object as far as the reference check asks.
class FakeAddress : public TestItem {
public:
    // The four flags are independent, so one object can be both a single address and a netmask.
    // Their order matters in the calls below, which pass bare booleans.
    FakeAddress(CFWCfgSect* section, const char* name, bool single, bool mask, bool group, bool userAuth)
        : TestItem(section, name), single_(single), mask_(mask), group_(group), userAuth_(userAuth)
    {
    }
    bool IsSingleAddress() const override { return single_; }
    bool IsNetmask() const override { return mask_; }
    bool HasUserAuth() const override { return userAuth_; }
    bool IsGroup() const override { return group_; }

private:
    bool single_, mask_, group_, userAuth_;
};

TEST(FieldChecks, References)
{
    CFWCfg doc;
    TestSect* sect = new TestSect(&doc, "NETOBJECTS");
    auto* host = new FakeAddress(sect, "host", true, false, false, false);
    // The empty name makes this object fail CFGREF_NAMED, while its two true flags let it pass
    // CFGREF_NETMASK and CFGREF_SINGLE_HOST together.
    auto* mask = new FakeAddress(sect, "", true, true, false, false);
    auto* group3 = new FakeAddress(sect, "three", false, false, true, false);
    auto* users = new FakeAddress(sect, "users", true, false, false, true);
    // This name is not empty, yet CFGREF_NAMED still rejects it, because a name that is just an
    // address does not count as one.
    auto* literal = new FakeAddress(sect, "10.0.0.1", true, false, false, false);

    const char* missing = "No valid IP Address is specified for this local user.";
    const char* single = "Only single hosts are allowed as IP Address for this local user.";
    const char* netmask = "Only valid netmasks are allowed as IP Address for this local user.";
    const char* auth = "The IP Address for this local user cannot contain user authentication information.";
    const struct {
        // The base pointer lets the table hold null and a section beside the addresses.
        CFWCfgObject* object;
        int flags;
        const char* message;
    } cases[] = {
        {nullptr, 0, missing},
        {nullptr, CFGREF_OPTIONAL, nullptr},
        {host, 0, nullptr},
        {literal, CFGREF_NAMED, missing},
        {mask, CFGREF_NAMED, missing},
        {group3, CFGREF_SINGLE_HOST, single},
        {group3, CFGREF_NO_GROUPS, netmask},
        {host, CFGREF_NETMASK, netmask},
        {mask, CFGREF_NETMASK | CFGREF_SINGLE_HOST, nullptr},
        {users, 0, auth},
        {users, CFGREF_USER_AUTH_OK, nullptr},
        {sect, CFGREF_SINGLE_HOST, single},  // not an address at all
    };
    for (const auto& c : cases) {
        // A valid reference empties the error string, in contrast to the two checks above, so the
        // old text must be gone even on success.
        CString error("old text");
        int valid = ValidateObjectRef(c.object, IDS_CFG_IP_ADDRESS, IDS_CFG_LOCAL_USER, error, c.flags);
        // Rows with equal flags print the same label, so a failure with 0 may come from the null,
        // host or users row.
        EXPECT_EQ(c.message == nullptr, valid != 0) << c.flags;
        EXPECT_STREQ(c.message ? c.message : "", error) << c.flags;
    }
}

}  // namespace
