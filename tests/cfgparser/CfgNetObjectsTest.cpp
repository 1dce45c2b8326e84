/*
 * Checks how address expressions in HOSTS, NETS and NETOBJECTS turn into stored values. Most tests
 * parse a text, look objects up by name and print their values as short strings to compare with
 * expected ones. A value is a single range, a list of ranges, or a composite whose sub-values keep
 * parts with privileges apart from plain ones. Two tests take generated input and expected results
 * from a Python script instead of a table. The objects live in one global store, so the fixture
 * empties it after each test and also puts back the version and the USERAUTH switch.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/engine/CfgNameSpace.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "tests/support/TestSupport.h"

namespace {

using cfgtest::Parse;

std::string RangeText(const IpRange& r) {
    return std::string(Ip_ToTextTemp(r.first)) + "-" + Ip_ToTextTemp(r.last);
}

// "mode:first-last,first-last" of a value; composites list their sub-values in brackets.
std::string Describe(const CfgNetValue* v) {
    if (v == nullptr) return "(null)";
    std::ostringstream out;
    out << int(v->mode) << ":";
    // The meaning of a depends on the mode: here it is the first address, in the other modes it is
    // the number of ranges or sub-values. Reading it without looking at the mode first would take
    // an address for a count.
    if (v->mode == CfgNet_Range) {
        out << RangeText({v->a, v->b.last});
    } else if (v->mode == CfgNet_List) {
        for (uint32_t i = 0; i < v->a; ++i) out << (i ? "," : "") << RangeText(v->b.ranges[i]);
    } else {
        for (uint32_t i = 0; i < v->a; ++i) out << (i ? "," : "") << "[" << Describe(v->b.subValues[i]) << "]";
    }
    if (v->privileges) out << " priv" << v->privilegeCount;
    return out.str();
}

// Keeps two cases apart: (unknown) means that no object has the name, (null) that the object
// exists but has no value.
std::string ValueOf(const char* name) {
    CfgNetObject* object = Cfg_FindNetObject(name);
    return object ? Describe(object->value) : "(unknown)";
}

class CfgNetObjectsTest : public ::testing::Test {
protected:
    // The version and the module switch are set apart from the parsed objects, so they are put
    // back here as well; a test that turns USERAUTH on would otherwise change what later tests
    // accept.
    void TearDown() override {
        Cfg_Cleanup();
        Cfg_SetVersion(8000000);
        Cfg_SetModule("USERAUTH", 0);
    }
};

TEST_F(CfgNetObjectsTest, ExpressionsBuildTheirValues) {
    // Must come before Parse: with the module off, the USERAUTH block of u is an error (S1986).
    Cfg_SetModule("USERAUTH", 1);
    auto parsed = Parse(
        "NETOBJECTS\n"
        "  web 10.0.0.1\n"
        "  web2 10.0.0.3\n"
        "  web0 10.0.0.0\n"
        "  lan_net 192.168.1.0/24\n"
        "  lan2 192.168.2.0/255.255.255.0\n"
        "  r 10.0.0.5 - 10.0.0.9\n"
        "  h3 web - web2\n"
        "  h5 web0/30\n"
        "  h6 web0 / 255.255.255.252\n"
        "  a 10.0.0.0/8, -10.1.0.0/16\n"
        "  b 10.0.0.0/24, -10.0.0.0/24\n"
        "  c -10.0.0.1\n"
        "  d 0.0.0.0/0, -0.0.0.0/8\n"
        "  e 0.0.0.0/0, -255.0.0.0/8\n"
        "  f 10.0.0.0/8, -10.1.0.0/16, 10.1.2.3\n"
        "  mid 10.0.0.0/24, -10.0.0.10 - 10.0.0.19, -10.0.0.100 - 10.0.0.255\n"
        "  dup web , web,r\n"
        "  l a, r\n"
        "  lx a, -r\n"
        "  srv1 10.9.0.1\n"
        "  srv2 10.9.0.2-10.9.0.3\n"
        "  g srv*\n"
        "  g1 SRV?\n"
        "  u 10.0.0.0/24 USERAUTH { admin, users }\n"
        "  cmp u, 10.0.0.9, r\n"
        "  cmp2 cmp\n"
        "END\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    // No warning is expected either, not even for b and c, whose exclusions leave them without an
    // address.
    EXPECT_EQ(parsed.output, "");
    const struct {
        const char* name;
        // The leading digit is the mode. One remaining range is stored as mode 0 even after an
        // exclusion (d and e), several as mode 1, and none as mode 1 with a count of 0, which
        // prints as "1:". Mode 2 is the composite. In d and e the cut lies at the very bottom or
        // top of the address space, so just one side may remain.
        const char* value;
    } cases[] = {
        {"web", "0:10.0.0.1-10.0.0.1"},
        {"lan_net", "0:192.168.1.0-192.168.1.255"},
        {"lan2", "0:192.168.2.0-192.168.2.255"},
        {"r", "0:10.0.0.5-10.0.0.9"},
        {"h3", "0:10.0.0.1-10.0.0.3"},
        {"h5", "0:10.0.0.0-10.0.0.3"},
        {"h6", "0:10.0.0.0-10.0.0.3"},
        {"a", "1:10.0.0.0-10.0.255.255,10.2.0.0-10.255.255.255"},
        {"b", "1:"},
        {"c", "1:"},
        {"d", "0:1.0.0.0-255.255.255.255"},
        {"e", "0:0.0.0.0-254.255.255.255"},
        {"f", "1:10.0.0.0-10.0.255.255,10.2.0.0-10.255.255.255,10.1.2.3-10.1.2.3"},
        {"mid", "1:10.0.0.0-10.0.0.9,10.0.0.20-10.0.0.99"},
        {"dup", "1:10.0.0.1-10.0.0.1,10.0.0.1-10.0.0.1,10.0.0.5-10.0.0.9"},
        {"l", "1:10.0.0.0-10.0.255.255,10.2.0.0-10.255.255.255,10.0.0.5-10.0.0.9"},
        {"lx", "1:10.0.0.0-10.0.0.4,10.2.0.0-10.255.255.255,10.0.0.10-10.0.255.255"},
        {"g", "1:10.9.0.1-10.9.0.1,10.9.0.2-10.9.0.3"},
        {"g1", "1:10.9.0.1-10.9.0.1,10.9.0.2-10.9.0.3"},
        {"u", "0:10.0.0.0-10.0.0.255 priv2"},
        {"cmp", "2:[0:10.0.0.0-10.0.0.255 priv2],[1:10.0.0.9-10.0.0.9,10.0.0.5-10.0.0.9]"},
        {"cmp2", "2:[0:10.0.0.0-10.0.0.255 priv2],[1:10.0.0.9-10.0.0.9,10.0.0.5-10.0.0.9]"},
    };
    for (const auto& c : cases) EXPECT_EQ(ValueOf(c.name), c.value) << c.name;

    // The texts as written, and the privilege list.
    const CfgNetValue* h3 = Cfg_FindNetObject("H3")->value;
    EXPECT_STREQ(h3->text, "web - web2");
    EXPECT_STREQ(Cfg_FindNetObject("dup")->value->text, "web , web,r");
    const CfgNetValue* u = Cfg_FindNetObject("u")->value;
    EXPECT_STREQ(u->text, "10.0.0.0/24");
    // The privilege text is kept as written between the braces, including the space before the
    // closing one; the address text above ends before USERAUTH.
    EXPECT_STREQ(u->privilegeText, "admin, users ");
    EXPECT_EQ(u->privilegeCount, 2);
    EXPECT_EQ(Cfg_CountComplexNetValues(u), 1u);
    // Counts the sub-values with privileges: u is one, the plain list beside it is not.
    EXPECT_EQ(Cfg_CountComplexNetValues(Cfg_FindNetObject("cmp")->value), 1u);
    EXPECT_EQ(Cfg_CountComplexNetValues(Cfg_FindNetObject("a")->value), 0u);
    EXPECT_EQ(Cfg_IsSimpleNetValue(Cfg_FindNetObject("a")->value), 1);
    // The privileges alone make u complex, although its address part is a single range.
    EXPECT_EQ(Cfg_IsSimpleNetValue(u), 0);
    EXPECT_EQ(Cfg_IsSimpleNetValue(Cfg_FindNetObject("cmp")->value), 0);

    // The resolver that address fields use.
    const struct {
        // The resolver can return a single address, a range or a list. A complex value has no such
        // form, so u and cmp are reported like the missing name nosuch. R finds r whatever the
        // case, and a wildcard works without an object of its own.
        const char* name;
        int kind;
    } kinds[] = {{"web", ADDR_SINGLE}, {"R", ADDR_RANGE}, {"a", ADDR_LIST}, {"u", ADDR_UNKNOWN},
                 {"cmp", ADDR_UNKNOWN}, {"nosuch", ADDR_UNKNOWN}, {"srv*", ADDR_LIST}};
    for (const auto& k : kinds) {
        AddrResolveResult result{};
        EXPECT_EQ(Cfg_ResolveAddrName(&result, k.name), k.kind) << k.name;
        EXPECT_EQ(result.kind, k.kind) << k.name;
    }
    AddrResolveResult result{};
    Cfg_ResolveAddrName(&result, "r");
    // For a range, a and b are the first and last address themselves.
    EXPECT_EQ(RangeText({uint32_t(result.a), uint32_t(result.b)}), "10.0.0.5-10.0.0.9");
    Cfg_ResolveAddrName(&result, "a");
    ASSERT_EQ(result.a, 2u);
    // For a list, a is the count and b holds the address of the IpRange array, hence the cast. The
    // ASSERT on the count keeps index 1 within the array.
    EXPECT_EQ(RangeText(reinterpret_cast<const IpRange*>(result.b)[1]), "10.2.0.0-10.255.255.255");
}

TEST_F(CfgNetObjectsTest, BadExpressionsFailWithTheirCheck) {
    const std::string defs = "NETOBJECTS\nweb 10.0.0.1\nweb2 10.0.0.2\nr 10.0.0.5-10.0.0.9\n";
    const std::string authDefs = defs + "u 10.0.0.0/24 USERAUTH { admin, users }\ncmp u, r\n";
    const struct {
        std::string lines;
        bool userauth;
        const char* report;
    } cases[] = {
        {"n 192.168.1.1/24\n", false, "(S675) line 5 section 'NETOBJECTS'\r\n  - Expected IP host/range/network\r\n"},
        {"h2 web/24\n", false, "(S606) line 5 section 'NETOBJECTS'\r\n  - Network base address does not match network size"},
        {"h3 web-web2\n", false, "(S420) line 5 section 'NETOBJECTS'\r\n  - Unknown symbolic netobject name"},
        {"x web/255.0.255.0\n", false, "(S582) line 5 section 'NETOBJECTS'\r\n  - Bad network mask"},
        {"x web/33\n", false, "(S593) line 5 section 'NETOBJECTS'\r\n  - Expected network mask or network size in bits"},
        {"x web - 9.0.0.0\n", false, "(S639) line 5 section 'NETOBJECTS'\r\n  - Range is inverted"},
        {"x web - nosuch\n", false, "(S635) line 5 section 'NETOBJECTS'\r\n  - Expected IP address"},
        {"x 10.0.0.1,\n", false, "(S675)"},
        {"x\n", false, "(S1961) line 5 section 'NETOBJECTS'\r\n  - Missing host/range list"},
        {"x 10.0.0.1 FOO\n", false, "(S1996) line 5 section 'NETOBJECTS'\r\n  - Unknown argument to netobject"},
        {"x 10.0.0.1 USERAUTH admin\n", true, "(S1980) line 7 section 'NETOBJECTS'\r\n  - Expected braced section"},
        {"x 10.0.0.1 USERAUTH { admin }\n", false,
         "(S1986) line 5 section 'NETOBJECTS'\r\n  - This firewall is not configured to support user authentication"},
        {"x 10.0.0.1 USERAUTH { admin,,users }\n", true,
         "(S966) line 7 section 'NETOBJECTS'\r\n  - Missing element in comma separated privilege name list"},
        {"x 10.0.0.1 USERAUTH { }\n", true, "(S966)"},
        {"x 10.0.0.1 USERAUTH { admin extra }\n", true,
         "(S1006) line 7 section 'NETOBJECTS'\r\n  - Unknown argument to userauth {} section"},
        {"web 10.0.0.7\n", false,
         "(S880) line 5 section 'NETOBJECTS'\r\n  - Name collides with previously defined network object name"},
        {"WEB2 10.0.0.7\n", false, "(S880)"},
        {"x " + std::string(128, 'n') + "\n", false, "(S415) line 5 section 'NETOBJECTS'\r\n  - Name too long"},
        {"x u, -10.0.0.5\n", true,
         "(S384) line 7 section 'NETOBJECTS'\r\n  - Cannot exclude from complex netobjects (ones using user auth, etc)"},
        {"x 10.0.0.1, -u\n", true,
         "(S481) line 7 section 'NETOBJECTS'\r\n  - Cannot exclude complex netobjects (using user auth, etc) from a netobject"},
        {"x 10.0.0.1, -cmp\n", true, "(S438)"},
        {"1x 10.0.0.1\n", false, "(S823)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        // Set for each case, since the switch stays as the previous case left it and authDefs
        // parses just with the module on.
        Cfg_SetModule("USERAUTH", c.userauth ? 1 : 0);
        auto parsed = Parse((c.userauth ? authDefs : defs) + c.lines + "END\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find(std::string("CFG ERROR ") + c.report), std::string::npos) << parsed.output;
        // A failed parse also drops the good objects before the bad line, so the loop can define
        // web again without a cleanup.
        EXPECT_EQ(Cfg_GetNetObjectCount(), 0u);
    }
}

TEST_F(CfgNetObjectsTest, ExpressionsStopAtTheirLimits) {
    // 512 ranges in one object: a line of about 7,000 characters.
    std::string p = "p ";
    for (int i = 0; i < 512; ++i) p += (i ? ",10.1." : "10.1.") + std::to_string(i / 256) + "." + std::to_string(i % 256);
    std::string half = "half ";
    for (int i = 0; i < 512; ++i) {
        half += (i ? ",10." : "10.") + std::to_string(2 + i / 256) + "." + std::to_string(i % 256) + ".0/24";
    }
    const std::string defs = "NETOBJECTS\n" + p + "\n" + half + "\n";
    {
        auto parsed = Parse(defs + "full p, half\nEND\n");
        ASSERT_EQ(parsed.ok, 1) << parsed.output.substr(0, 400);
        // 512 hosts and 512 networks fill the limit of 1024 exactly, which is still accepted.
        EXPECT_EQ(Cfg_FindNetObject("full")->value->a, 1024u);
        // Empties the store so that the next block can define p and half again.
        Cfg_Cleanup();
    }
    {
        // One host more than the 1024 that p and half already bring.
        auto parsed = Parse(defs + "big p, half, 10.0.0.1\nEND\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find("(S691) line 4 section 'NETOBJECTS'\r\n  - Too many hosts/ranges in expression. "
                                     "Limit is 1024.\r\n"),
                  std::string::npos)
            << parsed.output.substr(0, 400);
    }
    {
        // The split of a /24 needs a 1,025th slot.
        auto parsed = Parse(defs + "x p, half, -10.2.0.5\nEND\n");
        EXPECT_EQ(parsed.ok, 0);
        EXPECT_NE(parsed.output.find("(S681) line 4 section 'NETOBJECTS'\r\n  - Too many subobjects created while "
                                     "parsing exclude"),
                  std::string::npos)
            << parsed.output.substr(0, 400);
    }
}

// In none2 both yy* and xx? find nothing, yet one warning covers the whole expression, and the
// address between them is still used. A missing match is thus no error, and none1 simply ends up
// empty.
TEST_F(CfgNetObjectsTest, AWildcardWithoutMatchWarnsOncePerExpression) {
    auto parsed = Parse(
        "NETOBJECTS\n"
        "srv1 10.0.0.1\n"
        "none1 zz*\n"
        "none2 yy*, 10.0.0.2, xx?\n"
        "END\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(ValueOf("none1"), "1:");
    EXPECT_EQ(ValueOf("none2"), "0:10.0.0.2-10.0.0.2");
    // Compares the whole output, so a second warning for the same line would fail the test.
    EXPECT_EQ(parsed.output,
              "\r\nCfg Warning (S511) line 3 section 'NETOBJECTS':\r\n"
              "  - One or more netobject wildcard matches returned no hits.\r\n"
              "  none1 zz*\r\n"
              "\r\nCfg Warning (S511) line 4 section 'NETOBJECTS':\r\n"
              "  - One or more netobject wildcard matches returned no hits.\r\n"
              "  none2 yy*, 10.0.0.2, xx?\r\n");
}

TEST_F(CfgNetObjectsTest, HostsAndNetsShareTheStoreAndTheAccessors) {
    const std::string longName(40, 'n');
    auto parsed = Parse(
        "HOSTS\n"
        "  web 10.0.0.1\n"
        "END\n"
        "NETS\n"
        "  REM lan 10.0.0.0/24\n"
        "END\n"
        "NETOBJECTS\n"
        "  " + longName + " web, lan\n"
        "END\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    ASSERT_EQ(Cfg_GetNetObjectCount(), 3u);
    CfgOrigin origin;
    CfgNetObjectRec rec;
    ASSERT_EQ(Cfg_GetNetObject(&origin, &rec, 1), 1);
    EXPECT_EQ(origin.disabled, 1);
    EXPECT_EQ(origin.line, 5);
    EXPECT_STREQ(rec.name, "lan");
    EXPECT_STREQ(rec.address, "10.0.0.0/24");
    // An object without USERAUTH gives an empty string and not a null pointer, so a reader can use
    // it directly.
    ASSERT_NE(rec.userAuth, nullptr);
    EXPECT_STREQ(rec.userAuth, "");
    ASSERT_EQ(Cfg_GetNetObject(&origin, &rec, 2), 1);
    // The stored name holds 31 characters, so two names that agree in their first 31 cannot be
    // told apart by it.
    EXPECT_EQ(std::string(rec.name), longName.substr(0, 31));
    EXPECT_EQ(origin.disabled, 0);
    EXPECT_EQ(origin.line, 8);
    // A name longer than the field finds its object by the stored part.
    EXPECT_EQ(Cfg_FindNetObject(longName.c_str()), Cfg_NetObjectAt(2));
    EXPECT_EQ(Cfg_GetNetObject(&origin, &rec, 3), 0);

    Cfg_Cleanup();
    EXPECT_EQ(Cfg_GetNetObjectCount(), 0u);
    EXPECT_EQ(Cfg_GetNetObject(&origin, &rec, 0), 0);
    EXPECT_EQ(Cfg_FindNetObject("web"), nullptr);
    AddrResolveResult result{};
    EXPECT_EQ(Cfg_ResolveAddrName(&result, "web"), ADDR_UNKNOWN);

    // A failed parse leaves nothing either.
    EXPECT_EQ(Parse("NETOBJECTS\nweb 10.0.0.1\nbad\nEND\n").ok, 0);
    EXPECT_EQ(Cfg_GetNetObjectCount(), 0u);
}

TEST_F(CfgNetObjectsTest, DefinedObjectsAndTheAnyAddressValue) {
    ASSERT_EQ(Parse("NETOBJECTS\nweb 10.0.0.1, 10.0.0.2\nEND\n").ok, 1);
    // The store keeps addresses in the form Ip_FromHost returns, not as plain host-order numbers.
    uint32_t a = Ip_FromHost(0x0A000005), b = Ip_FromHost(0x0A000006);
    CfgNetObject* existing = Cfg_FindNetObject("web");
    // Defining a known name, in any case, keeps the object and replaces its value: the list of two
    // hosts becomes one range. Pointers to the object stay valid, but a value pointer taken
    // earlier should be fetched again.
    EXPECT_EQ(Cfg_DefineNetObject("WEB", a, b), existing);
    EXPECT_EQ(ValueOf("web"), "0:10.0.0.5-10.0.0.6");
    CfgNetObject* added = Cfg_DefineAddressObject("lan_ip", a);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->line, 0);
    EXPECT_EQ(ValueOf("lan_ip"), "0:10.0.0.5-10.0.0.5");
    EXPECT_EQ(Cfg_GetNetObjectCount(), 2u);
    EXPECT_STREQ(Cfg_FindNameOwner("LAN_IP"), "network object");

    CfgNetValue* any = Cfg_AnyAddressValue();
    EXPECT_EQ(Describe(any), "0:0.0.0.0-255.255.255.255");
    EXPECT_EQ(any->text, nullptr);
    // The any-address value is one shared object that is filled anew on each call: the 7 written
    // here is gone after the next call, which returns the same pointer. A caller must not keep
    // changes in it.
    any->a = 7;
    EXPECT_EQ(Cfg_AnyAddressValue(), any);
    EXPECT_EQ(any->a, 0u);
}

// An independent reference: python3's ipaddress reads the literals, and each exclusion is
// applied to the ranges collected before it.
TEST_F(CfgNetObjectsTest, GeneratedExpressionsAgreeWithPythonIpaddress) {
    // Without python3 there is nothing to compare with, so the test ends here.
    if (!fltest::RequirePeerTool("python3")) return;
    auto r = fltest::RunPython(fltest::ReadFile(fltest::SourceDir() + "/tests/cfgparser/data/netexpr_oracle.py"),
                               {"expressions", "400"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line, text = "NETOBJECTS\n";
    std::vector<std::string> expected;
    // Each output line is an expression, a tab and the expected ranges. The object is named after
    // its index in expected (o0, o1 and so on), which is how the loop below pairs a value with its
    // answer.
    while (std::getline(lines, line)) {
        size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos);
        text += "o" + std::to_string(expected.size()) + " " + line.substr(0, tab) + "\n";
        expected.push_back(line.substr(tab + 1));
    }
    // Guards against a script that ends early, which would otherwise pass with fewer comparisons.
    ASSERT_EQ(expected.size(), 400u);
    auto parsed = Parse(text + "END\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    for (size_t i = 0; i < expected.size(); ++i) {
        std::string name = "o" + std::to_string(i);
        const CfgNetValue* v = Cfg_FindNetObject(name.c_str())->value;
        std::string got;
        IpRange single;
        // A single range has no count, since a is then its first address, so it is treated as a
        // list of one. An empty list leaves got empty.
        uint32_t n = v->mode == CfgNet_Range ? 1 : v->a;
        for (uint32_t k = 0; k < n; ++k) {
            single = v->mode == CfgNet_Range ? IpRange{v->a, v->b.last} : v->b.ranges[k];
            got += (k ? "," : "") + RangeText(single);
        }
        EXPECT_EQ(got, expected[i]) << v->text;
    }
}

TEST_F(CfgNetObjectsTest, WildcardMembershipAgreesWithPythonFnmatch) {
    if (!fltest::RequirePeerTool("python3")) return;
    auto r = fltest::RunPython(fltest::ReadFile(fltest::SourceDir() + "/tests/cfgparser/data/netexpr_oracle.py"),
                               {"wildcards", "60"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line, text = "NETOBJECTS\n";
    std::vector<std::pair<std::string, std::string>> patterns;
    int objects = 0;
    while (std::getline(lines, line)) {
        // Lines starting with "N " name an object to define; the others carry a pattern, a tab and
        // its expected members behind a two-character prefix.
        if (line.rfind("N ", 0) == 0) {
            text += line.substr(2) + " 10.5.0." + std::to_string(++objects) + "\n";
        } else {
            size_t tab = line.find('\t');
            patterns.emplace_back(line.substr(2, tab - 2), line.substr(tab + 1));
        }
    }
    auto parsed = Parse(text + "END\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    ASSERT_FALSE(patterns.empty());
    for (const auto& [pattern, members] : patterns) {
        // The pattern is looked up directly, once all objects are stored, and not through an
        // object that contains it.
        const CfgNetValue* v = Cfg_LookupNetObjectValue(pattern.c_str());
        ASSERT_NE(v, nullptr) << pattern;
        std::string got;
        uint32_t n = v->mode == CfgNet_Range ? 1 : v->a;
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t first = v->mode == CfgNet_Range ? v->a : v->b.ranges[k].first;
            // Each object is one host, so the last byte of a range's start identifies the member.
            // The joined text is compared as a whole, which makes the order of the matches part of
            // the check.
            got += (k ? "," : "") + std::to_string(Ip_ToHost(first) & 0xFF);
        }
        EXPECT_EQ(got, members) << pattern;
    }
}

}  // namespace
