// IPv4 and Ethernet properties and values, against python3's ipaddress module and a python3
// normaliser of hardware addresses.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "schemaengine/runtime/String.h"
#include "schemaengine/schema/EthernetAddress.h"
#include "schemaengine/schema/IP4Address.h"
#include "schemaengine/schema/NodeClassProperty.h"
#include "tests/schemaengine/schema/EngineFixture.h"
#include "tests/support/TestSupport.h"

using namespace enginetest;

namespace {

class AddressPropertyTest : public PropertyTest {
protected:
    // Gives "=" and the value's text when the property accepts the text, otherwise the error
    // message; the tables below use both forms.
    static std::string Value(NodeClassProperty* definition, const std::string& text) {
        return ParseAndCheck(definition, text);
    }
    // "kind text" of an address text, or "FAIL".
    static std::string Address(const std::string& text) {
        // The kind is part of the answer because the text alone does not show how an address was
        // classed. The tables use 1 for a host, 2 for a network, 4 for a range and 8 for a name.
        RefPtr<IP4Address> address;
        if (!IP4Address::TryParse(S(text.c_str()), &address)) {
            return "FAIL";
        }
        return std::to_string(address->GetKind()) + " " + Text(address->ToString());
    }
};

TEST_F(AddressPropertyTest, ReadsHostsNetworksRangesAndNames) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"10.0.0.1", "1 10.0.0.1"},
        {" 10.0.0.1 ", "1 10.0.0.1"},
        {"255.255.255.255", "1 255.255.255.255"},
        {"0.0.0.0", "1 0.0.0.0"},
        {"100.99.10.9", "1 100.99.10.9"},
        {"10.0.0.0/24", "2 10.0.0.0/24"},
        {"10.0.0.0/255.255.255.0", "2 10.0.0.0/24"},
        {"10.0.0.0 / 24", "2 10.0.0.0/24"},
        {"10.0.0.1/24", "FAIL"},
        {"10.0.0.0/33", "FAIL"},
        {"10.0.0.0/-1", "FAIL"},
        {"10.0.0.0/255.0.255.0", "FAIL"},
        {"10.0.0.5/32", "1 10.0.0.5"},
        {"10.0.0.0/24/junk", "2 10.0.0.0/24"},
        {"10.0.0.0-10.0.0.255", "2 10.0.0.0/24"},
        {"10.0.0.1-10.0.0.9", "4 10.0.0.1-10.0.0.9"},
        {"10.0.0.9-10.0.0.1", "FAIL"},
        {"10.0.0.1-10.0.0.9-junk", "4 10.0.0.1-10.0.0.9"},
        {"0.0.0.0/0", "2 0.0.0.0/0"},
        {"0.0.0.0/0.0.0.0", "2 0.0.0.0/0"},
        {"1.0.0.0/0", "FAIL"},
        {"dns:gw.example.org", "8 dns:gw.example.org"},
        {"dns:", "8 dns:"},
        {"DNS:gw.example.org", "FAIL"},
        {"256.1.1.1", "FAIL"},
        {"1.2.3", "FAIL"},
        {"1.2.3.4.5", "FAIL"},
        {"", "FAIL"},
        // A piece is read as a 32-bit number (blanks and a sign before it, leading zeros).
        {"+1.2.3.4", "1 1.2.3.4"},
        {"1. 2.3.4", "1 1.2.3.4"},
        {"1 .2.3.4", "FAIL"},
        {"01.002.3.4", "1 1.2.3.4"},
        {"-0.1.2.3", "1 0.1.2.3"},
        {"1..2.3", "FAIL"},
        {"1.2.3.4.", "FAIL"},
        {"0x1.2.3.4", "FAIL"},
        {"1.2.3.00000000004", "1 1.2.3.4"},
        {"\t1.2.3.4\n", "1 1.2.3.4"},
        {"10.0.0.0 / 255.255.255.0 ", "2 10.0.0.0/24"},
        {"10.0.0.0/+24", "2 10.0.0.0/24"},
        {"10.0.0.0/024", "2 10.0.0.0/24"},
        {"10.0.0.0/24.0", "FAIL"},
        {"10.0.0.0/", "FAIL"},
        {"/24", "FAIL"},
        {" 10.0.0.1 - 10.0.0.9 ", "4 10.0.0.1-10.0.0.9"},
        {"1.2.3.4-", "FAIL"},
        {"-1.2.3.4", "FAIL"},
        {"dns:1.2.3.4/24", "8 dns:1.2.3.4/24"},
        {"dns:a-b", "8 dns:a-b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Address(c.text), c.expected) << c.text;
    }
}

TEST_F(AddressPropertyTest, AcceptedKindsFollowIp4TypeAndAllowDns) {
    struct Case {
        const char* element;
        const char* text;
        const char* expected;
    };
    // Names pass unless allowDNS is "0" together with a known ip4Type; with an unknown or absent
    // type they still pass. The type's case does not matter, as the "HOST" row shows. Ethernet
    // addresses need six groups of two digits or three of four, and come out in capitals with '-'
    // between pairs.
    const Case cases[] = {
        {"<ip4 name=\"a\" ip4Type=\"host\"/>", "10.0.0.0/24", "InvalidValueIp4Host(10.0.0.0/24).\r\n"},
        {"<ip4 name=\"a\" ip4Type=\"host\"/>", "dns:x", "=dns:x"},
        {"<ip4 name=\"a\" ip4Type=\"HOST\"/>", "10.0.0.1-10.0.0.3",
         "InvalidValueIp4Range(10.0.0.1-10.0.0.3).\r\n"},
        {"<ip4 name=\"a\" ip4Type=\"net\" allowDNS=\"0\"/>", "10.0.0.1-10.0.0.3",
         "InvalidValueIp4Range(10.0.0.1-10.0.0.3).\r\n"},
        {"<ip4 name=\"a\" ip4Type=\"net\" allowDNS=\"0\"/>", "dns:x", "InvalidValueIPDNS(dns:x).\r\n"},
        {"<ip4 name=\"a\" ip4Type=\"net\" allowDNS=\"0\"/>", "10.0.0.0/8", "=10.0.0.0/8"},
        {"<ip4 name=\"a\" ip4Type=\"range\" allowDNS=\"0\"/>", "10.0.0.1-10.0.0.3",
         "=10.0.0.1-10.0.0.3"},
        {"<ip4 name=\"a\" ip4Type=\"other\" allowDNS=\"0\"/>", "dns:x", "=dns:x"},
        {"<ip4 name=\"a\" allowDNS=\"0\"/>", "dns:x", "=dns:x"},
        {"<ip4 name=\"a\"/>", "1.2.3", "InvalidValueIp4(1.2.3).\r\n"},
        {"<ethernet name=\"a\"/>", "00-0a-95-9D-68-16", "=00-0A-95-9D-68-16"},
        {"<ethernet name=\"a\"/>", "00:0A:95:9D:68:16", "=00-0A-95-9D-68-16"},
        {"<ethernet name=\"a\"/>", "000a.959d.6816", "=00-0A-95-9D-68-16"},
        {"<ethernet name=\"a\"/>", "000a-959d-6816", "=00-0A-95-9D-68-16"},
        {"<ethernet name=\"a\"/>", "0:a:95:9d:68:16", "InvalidValueEthernet(0:a:95:9d:68:16).\r\n"},
        {"<ethernet name=\"a\"/>", "00-0A-95-9D-68", "InvalidValueEthernet(00-0A-95-9D-68).\r\n"},
        {"<ethernet name=\"a\"/>", "000a.959d.68", "InvalidValueEthernet(000a.959d.68).\r\n"},
        {"<ethernet name=\"a\"/>", "000a959d6816", "InvalidValueEthernet(000a959d6816).\r\n"},
        {"<ethernet name=\"a\"/>", "gg-0a-95-9d-68-16",
         "InvalidValueEthernet(gg-0a-95-9d-68-16).\r\n"},
    };
    for (const Case& c : cases) {
        RefPtr<NodeClassProperty> definition = MustRead(c.element);
        // Stops before the definition is used, since an element that could not be read gives null.
        ASSERT_NE(definition, nullptr) << c.element;
        EXPECT_EQ(Value(definition, c.text), c.expected) << c.element << " with " << c.text;
    }
    RefPtr<Error> error;
    // The named type has to exist before the next property can refer to it by name.
    EXPECT_NE(ReadNamedType("<ip4 name=\"HostOnly\" ip4Type=\"host\" allowDNS=\"0\"/>", &error),
              nullptr);
    RefPtr<NodeClassProperty> copy = MustRead("<property name=\"b\" type=\"HostOnly\"/>");
    // The property names no ip4Type itself, so a network passes although HostOnly is limited to
    // hosts.
    EXPECT_EQ(Value(copy, "10.0.0.0/8"), "=10.0.0.0/8") << "a copy reads its own ip4Type";
}

TEST_F(AddressPropertyTest, OrdersByKindThenAddress) {
    RefPtr<NodeClassProperty> definition = MustRead("<ip4 name=\"a\"/>");
    const char* ordered[] = {"1.0.0.1",     "200.0.0.1",  "0.0.0.0/0",          "10.0.0.0/24",
                             "10.0.0.0/8", "1.0.0.1-1.0.0.3", "1.0.0.1-1.0.0.4", "dns:a",
                             "dns:b"};
    // Compares the eight neighbouring pairs, both ways round, so a comparison that ignores the
    // order of its arguments fails.
    for (size_t i = 0; i + 1 < sizeof ordered / sizeof ordered[0]; ++i) {
        RefPtr<Object> a;
        RefPtr<Object> b;
        ASSERT_TRUE(definition->ParseValueText(S(ordered[i]), &a, nullptr));
        ASSERT_TRUE(definition->ParseValueText(S(ordered[i + 1]), &b, nullptr));
        EXPECT_LT(definition->CompareValue(a, b), 0) << ordered[i] << " < " << ordered[i + 1];
        EXPECT_GT(definition->CompareValue(b, a), 0) << ordered[i + 1] << " > " << ordered[i];
        EXPECT_FALSE(a->Equals(b.Get()));
    }
    RefPtr<Object> net;
    RefPtr<Object> same;
    ASSERT_TRUE(definition->ParseValueText(S("10.0.0.0/24"), &net, nullptr));
    // Written as a range but read as the same network. Equal values must also have equal hash
    // codes, or a hash table would keep both.
    ASSERT_TRUE(definition->ParseValueText(S("10.0.0.0-10.0.0.255"), &same, nullptr));
    EXPECT_TRUE(net->Equals(same.Get()));
    EXPECT_EQ(net->GetHashCode(), same->GetHashCode());
    // CreateValue gives a separate object with an equal value, whereas CopyValue answers null for
    // an address.
    RefPtr<Object> copy = definition->CreateValue(net);
    EXPECT_NE(copy.Get(), net.Get());
    EXPECT_TRUE(copy->Equals(net.Get()));
    EXPECT_EQ(definition->CopyValue(net), nullptr);
}

// A small deterministic generator for address texts.
struct Generator {
    // Each test starts its own generator from this fixed state, so a test's texts do not depend on
    // which tests ran before it.
    uint32_t state = 12345;
    uint32_t Next() {
        // Unsigned arithmetic wraps at 32 bits, which the generator relies on. The low bits of
        // such a sequence repeat after few steps, so the lowest eight are dropped and 24 bits are
        // returned.
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
    std::string Dotted(uint32_t v) {
        return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 255) + "." +
               std::to_string((v >> 8) & 255) + "." + std::to_string(v & 255);
    }
};

TEST_F(AddressPropertyTest, AgreesWithPythonIpaddress) {
    Generator g;
    std::vector<std::string> texts;
    for (int i = 0; i < 400; ++i) {
        // One draw has 24 bits, so two are combined to fill all 32 of an address.
        const uint32_t address = (g.Next() << 8) ^ g.Next();
        // Gives 0 to 33; 33 is one too many and makes texts that must be refused.
        const uint32_t prefix = g.Next() % 34;
        // Shifting a 32-bit number by 32 or more is undefined, so those prefixes get their mask
        // directly. For 24 the shift leaves 0xff and the mask is 0xffffff00; for 0 the mask is 0.
        const uint32_t mask = prefix >= 32 ? 0xffffffffu : ~(0xffffffffu >> prefix);
        const uint32_t aligned = address & mask;
        switch (i % 6) {
            case 0:
                texts.push_back(g.Dotted(aligned) + "/" + std::to_string(prefix));
                break;
            case 1:
                // The address is not aligned, so it usually has host bits set and is refused; this
                // supplies many of the failures counted at the end.
                texts.push_back(g.Dotted(address) + "/" + std::to_string(prefix));
                break;
            case 2:
                texts.push_back(g.Dotted(aligned) + "/" + g.Dotted(mask ^ (g.Next() % 3 == 0 ? 0x00ff0000u : 0)));
                break;
            case 3: {
                // The distance from the first to the last address of the block, 255 for /24, so
                // that the range covers the block exactly and must come back as a network. For 32
                // and 33 it is 1, which gives a pair: a network when the first address is even,
                // otherwise a range.
                const uint32_t size = prefix >= 32 ? 1 : (0xffffffffu >> prefix);
                texts.push_back(g.Dotted(aligned) + "-" + g.Dotted(aligned + size));
                break;
            }
            case 4: {
                // Between 2,500 below and 2,499 above, so about half of these ranges run backwards
                // and are refused. Near either end of the address space the sum wraps round.
                const uint32_t other = address + (g.Next() % 5000) - 2500;
                texts.push_back(g.Dotted(address) + "-" + g.Dotted(other));
                break;
            }
            default:
                texts.push_back(g.Dotted(address));
                break;
        }
    }
    std::string input;
    for (const std::string& text : texts) {
        input += text + "\n";
    }
    const char* oracle = R"(
import ipaddress, sys
def contiguous(m):
    v = int(ipaddress.IPv4Address(m)); inv = (~v) & 0xffffffff
    return inv & (inv + 1) == 0
for line in sys.stdin.read().split('\n')[:-1]:
    try:
        if '/' in line:
            a, m = line.split('/')
            if '.' in m and not contiguous(m):
                raise ValueError
            n = ipaddress.ip_network(line, strict=True)
            print('1 ' + str(n.network_address) if n.prefixlen == 32 else '2 ' + str(n))
        elif '-' in line:
            a, b = (ipaddress.IPv4Address(x) for x in line.split('-'))
            if a > b:
                raise ValueError
            nets = list(ipaddress.summarize_address_range(a, b))
            if a == b:
                print('1 ' + str(a))
            elif len(nets) == 1:
                print('2 ' + str(nets[0]))
            else:
                print('4 %s-%s' % (a, b))
        else:
            print('1 ' + str(ipaddress.IPv4Address(line)))
    except ValueError:
        print('FAIL')
)";
    fltest::CommandResult python = fltest::RunPython(oracle, {}, input);
    // If the script failed there would be no lines to compare, and its own error text says more
    // than a wrong count.
    ASSERT_EQ(python.exitCode, 0) << python.err;
    std::istringstream expected(python.out);
    std::string line;
    size_t i = 0;
    int failures = 0;
    for (; std::getline(expected, line) && i < texts.size(); ++i) {
        EXPECT_EQ(Address(texts[i]), line) << texts[i];
        failures += line == "FAIL" ? 1 : 0;
    }
    // Output that stops early ends the loop without a mismatch, and this count is what notices it.
    EXPECT_EQ(i, texts.size());
    EXPECT_GT(failures, 20) << "the generated texts include refused ones";
}

TEST_F(AddressPropertyTest, EthernetFormsAgreeWithAPythonNormaliser) {
    Generator g;
    std::vector<std::string> texts;
    // Ten digits and six letters in each case, 22 in all, which is the divisor used below.
    const char* digits = "0123456789abcdefABCDEF";
    for (int i = 0; i < 300; ++i) {
        std::string hex;
        for (int k = 0; k < 12; ++k) {
            hex.push_back(digits[g.Next() % 22]);
        }
        // Drawn for both layouts, so groups of four are also tried with '-' and ':', not only with
        // the usual '.'.
        const char separator = "-:."[g.Next() % 3];
        std::string text;
        if (i % 2 == 0) {
            for (int k = 0; k < 6; ++k) {
                // No separator before the first pair; the pair k starts at digit 2 * k.
                text += (k ? std::string(1, separator) : "") + hex.substr(2 * k, 2);
            }
        } else {
            for (int k = 0; k < 3; ++k) {
                text += (k ? std::string(1, separator) : "") + hex.substr(4 * k, 4);
            }
        }
        // Takes one character out of every seventh text. A lost digit leaves a group too short and
        // a lost separator leaves a group too few, so each of these is refused.
        if (i % 7 == 3) {
            text.erase(g.Next() % text.size(), 1);
        }
        texts.push_back(text);
    }
    std::string input;
    for (const std::string& text : texts) {
        input += text + "\n";
    }
    // Splits at one kind of separator, the first of '-', ':' and '.' that occurs, and cuts three
    // groups of four into six pairs. Both layouts then go through one check and come out in the
    // engine's form.
    const char* normaliser = R"(
import re, sys
for t in sys.stdin.read().split('\n')[:-1]:
    sep = next((s for s in '-:.' if s in t), None)
    parts = t.split(sep) if sep else []
    if len(parts) == 3 and all(len(p) == 4 for p in parts):
        parts = [p[i:i+2] for p in parts for i in (0, 2)]
    ok = len(parts) == 6 and all(re.fullmatch('[0-9a-fA-F]{2}', p) for p in parts)
    print('-'.join(p.upper() for p in parts) if ok else 'FAIL')
)";
    fltest::CommandResult python = fltest::RunPython(normaliser, {}, input);
    ASSERT_EQ(python.exitCode, 0) << python.err;
    std::istringstream expected(python.out);
    std::string line;
    size_t i = 0;
    for (; std::getline(expected, line) && i < texts.size(); ++i) {
        RefPtr<EthernetAddress> address;
        // The address is read only after TryParse has succeeded; a refusal becomes the same word
        // the script prints.
        const std::string ours = EthernetAddress::TryParse(S(texts[i].c_str()), &address)
                                     ? Text(address->ToString())
                                     : "FAIL";
        EXPECT_EQ(ours, line) << texts[i];
    }
    EXPECT_EQ(i, texts.size());
}

}  // namespace
