/*
 * Checks reading and printing of IPv4 addresses, address ranges, masks, MAC addresses and
 * identifiers. Text goes through a parser and the result is printed back, so many rows test both
 * directions at once; the first test therefore compares the printer with snprintf on its own.
 * Addresses are held in network byte order, and numeric constants pass through Ip_FromHost.
 * Besides the value, the tests check where parsing stopped, since callers continue from that
 * position. Names are looked up by a resolver that the caller passes in.
 */
#include "foundation/IpAddress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Turns dotted text into a network-order address. A failed parse is reported with its text but
// does not stop the test, which goes on with whatever the parser left in a.
uint32_t Addr(const char* dotted) {
    uint32_t a = 0;
    EXPECT_EQ(Ip_ParseAddress(&a, dotted, nullptr, nullptr), 1) << dotted;
    return a;
}

std::string RangeText(const IpRange& r) {
    return std::string(Ip_ToTextTemp(r.first)) + "-" + Ip_ToTextTemp(r.last);
}

TEST(IpToText, EveryByteValueInEveryPlace) {
    for (uint32_t v = 0; v < 256; ++v) {
        for (int shift = 0; shift < 32; shift += 8) {
            // Shift 0 fills the other places, giving 1.2.3.v, while the higher shifts leave them
            // zero, as in 0.0.v.0 for shift 8.
            uint32_t h = (v << shift) | (shift ? 0 : 0x01020300u);
            char expected[16];
            std::snprintf(expected, sizeof expected, "%u.%u.%u.%u", h >> 24, (h >> 16) & 0xff, (h >> 8) & 0xff,
                          h & 0xff);
            char text[16];
            EXPECT_STREQ(Ip_ToText(text, sizeof text, Ip_FromHost(h)), expected);
        }
    }
}

// Leading zeros do not mean octal: 010 reads as 10. Parsing stops after the fourth part, so
// 1.2.3.4.5 succeeds with offset 7 and the caller has to look at the rest. On failure the end is
// the start of the text, blanks included.
TEST(IpParseAddress, ReadsFourDecimalPartsBelow256) {
    struct Case {
        const char* text;
        int ok;
        const char* dotted;
        int endOffset;
    } cases[] = {
        {"192.168.1.10", 1, "192.168.1.10", 12},
        {" \t10.0.0.1/24", 1, "10.0.0.1", 10},
        {"010.1.1.1", 1, "10.1.1.1", 9},
        {"1. 2.3.4", 1, "1.2.3.4", 8},
        {"1.2.3.4.5", 1, "1.2.3.4", 7},
        {"256.1.1.1", 0, nullptr, 0},
        {"1.2.3", 0, nullptr, 0},
        {"1.2..3", 0, nullptr, 0},
        {"host", 0, nullptr, 0},
        {"", 0, nullptr, 0},
    };
    for (const auto& c : cases) {
        uint32_t a = 0;
        const char* end = nullptr;
        EXPECT_EQ(Ip_ParseAddress(&a, c.text, &end, nullptr), c.ok) << c.text;
        EXPECT_EQ(end - c.text, c.endOffset) << c.text;
        if (c.ok) {
            EXPECT_STREQ(Ip_ToTextTemp(a), c.dotted);
        }
    }
    uint32_t a = Addr("10.0.0.1");
    EXPECT_EQ(Ip_ToHost(a), 0x0a000001u);
    EXPECT_EQ(Ip_FromHost(0x0a000001u), a);
    uint8_t bytes[4];
    // Copying the bytes shows the memory layout whatever the byte order of the host: the first
    // part, 10, comes first.
    std::memcpy(bytes, &a, 4);
    EXPECT_EQ(bytes[0], 10);  // network order in memory
}

TEST(IpParseRange, ReadsMasksPrefixesAndDashedRanges) {
    struct Case {
        const char* text;
        int ok;
        const char* range;
        const char* rest;  // text left at the end
    } cases[] = {
        {"192.168.1.0/24", 1, "192.168.1.0-192.168.1.255", ""},
        {"192.168.1.0/255.255.255.0 x", 1, "192.168.1.0-192.168.1.255", " x"},
        {"192.168.1.0/255.0.255.0", 0, nullptr, nullptr},
        {"192.168.1.5/24", 0, nullptr, nullptr},
        {"0.0.0.0/0", 1, "0.0.0.0-255.255.255.255", ""},
        {"10.0.0.1/32", 1, "10.0.0.1-10.0.0.1", ""},
        {"10.0.0.1/33", 0, nullptr, nullptr},
        {"10.0.0.0/-1", 0, nullptr, nullptr},
        {"10.0.0.0 / 8,", 1, "10.0.0.0-10.255.255.255", ","},
        {"10.0.0.5 - 10.0.0.9", 1, "10.0.0.5-10.0.0.9", ""},
        {"10.0.0.9-10.0.0.5", 0, nullptr, nullptr},
        {"10.0.0.5", 1, "10.0.0.5-10.0.0.5", ""},
        {"10.0.0.5  , 1", 1, "10.0.0.5-10.0.0.5", ", 1"},
        {"10.0.0.5-", 0, nullptr, nullptr},
        {"lan", 0, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        IpRange r{};
        const char* end = nullptr;
        EXPECT_EQ(Ip_ParseRange(&r, c.text, &end, nullptr), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(RangeText(r), c.range) << c.text;
            EXPECT_STREQ(end, c.rest) << c.text;
        } else {
            EXPECT_EQ(end, c.text);
        }
    }
}

// Static storage, because Resolve hands out its address and the parser reads the list after
// Resolve has returned.
IpRange g_list[1];

// Stands in for a caller's name lookup. The return code says how to read the result: a alone, a to
// b, or for ADDR_LIST a count in a and the address of the IpRange array in b.
int Resolve(AddrResolveResult* r, const char* name) {
    const std::string n = name;
    if (n == "web") {
        r->a = Ip_FromHost(0x0a000063);  // 10.0.0.99
        return ADDR_SINGLE;
    }
    if (n == "r") {
        r->a = Ip_FromHost(0x0a000001);
        r->b = Ip_FromHost(0x0a000014);  // 10.0.0.20
        return ADDR_RANGE;
    }
    if (n == "same") {
        r->a = r->b = Ip_FromHost(0x0a000007);
        return ADDR_RANGE;
    }
    if (n == "one-list") {
        g_list[0] = IpRange{Ip_FromHost(0x0a000030), Ip_FromHost(0x0a000030)};
        r->a = 1;
        r->b = reinterpret_cast<uintptr_t>(g_list);
        return ADDR_LIST;
    }
    return ADDR_UNKNOWN;
}

TEST(IpParse, ResolvesNamesThroughTheCallersResolver) {
    uint32_t a = 0;
    const char* end = nullptr;
    EXPECT_EQ(Ip_ParseAddress(&a, " web rest", &end, Resolve), 1);
    EXPECT_STREQ(Ip_ToTextTemp(a), "10.0.0.99");
    EXPECT_STREQ(end, " rest");
    EXPECT_EQ(Ip_ParseAddress(&a, "same", nullptr, Resolve), 1);
    EXPECT_STREQ(Ip_ToTextTemp(a), "10.0.0.7");
    EXPECT_EQ(Ip_ParseAddress(&a, "one-list", nullptr, Resolve), 1);
    EXPECT_STREQ(Ip_ToTextTemp(a), "10.0.0.48");
    const char* text = "r";
    // This name covers 20 addresses, so it cannot stand for one; the end goes back to the start of
    // the text.
    EXPECT_EQ(Ip_ParseAddress(&a, text, &end, Resolve), 0);
    EXPECT_EQ(end, text);
    EXPECT_EQ(Ip_ParseAddress(&a, "unknown", nullptr, Resolve), 0);
    EXPECT_EQ(Ip_ParseAddress(&a, "web", nullptr, nullptr), 0);
    std::string longName(200, 'a');
    EXPECT_EQ(Ip_ParseAddress(&a, longName.c_str(), nullptr, Resolve), 0);

    IpRange r{};
    EXPECT_EQ(Ip_ParseRange(&r, "r,", &end, Resolve), 1);
    EXPECT_EQ(RangeText(r), "10.0.0.1-10.0.0.20");
    EXPECT_STREQ(end, ",");
    EXPECT_EQ(Ip_ParseRange(&r, "10.0.0.1 - web", &end, Resolve), 1);
    EXPECT_EQ(RangeText(r), "10.0.0.1-10.0.0.99");
    EXPECT_EQ(Ip_ParseRange(&r, "web - 10.0.0.100", &end, Resolve), 1);
    EXPECT_EQ(RangeText(r), "10.0.0.99-10.0.0.100");
    EXPECT_EQ(Ip_ParseRange(&r, "same/32", &end, Resolve), 1);
    EXPECT_EQ(RangeText(r), "10.0.0.7-10.0.0.7");
    EXPECT_EQ(Ip_ParseRange(&r, "unknown", &end, Resolve), 0);
}

TEST(IpText, PrintsAddressesRangesAndMacs) {
    struct Case {
        const char* first;
        const char* last;
        int style;
        const char* text;
    } cases[] = {
        {"10.0.0.0", "10.0.0.255", 1, "10.0.0.0/24"},
        {"10.0.0.1", "10.0.0.20", 3, "10.0.0.1-.20"},
        {"10.0.0.1", "10.0.0.20", 1, "10.0.0.1 - 10.0.0.20"},
        {"10.0.1.1", "10.0.2.2", 3, "10.0.1.1-.2.2"},
        {"10.0.1.1", "10.1.2.2", 3, "10.0.1.1 - 10.1.2.2"},
        {"10.0.0.1", "10.0.0.1", 0, "10.0.0.1 - 10.0.0.1"},
        {"10.0.0.1", "10.0.0.1", 1, "10.0.0.1"},
        {"0.0.0.0", "255.255.255.255", 3, "0.0.0.0/0"},
        {"255.255.255.255", "255.255.255.255", 3, "255.255.255.255"},
    };
    for (const auto& c : cases) {
        IpRange r{Addr(c.first), Addr(c.last)};
        EXPECT_STREQ(Ip_RangeToTextTemp(&r, c.style), c.text);
        char cut[12];  // a short buffer holds the start of the same text
        EXPECT_EQ(std::string(c.text).substr(0, sizeof cut - 1), Ip_RangeToText(cut, sizeof cut, &r, c.style));
    }
    IpRange wide{Addr("255.255.255.255"), Addr("255.255.255.255")};
    const char* a = Ip_RangeToTextTemp(&wide, 0);
    EXPECT_STREQ(a, "255.255.255.255 - 255.255.255.255");  // 33 characters fit the 40-byte ring
    char small[8];
    EXPECT_STREQ(Ip_ToText(small, sizeof small, Addr("192.168.100.200")), "192.168");

    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0xaa, 0xbb, 0xcc};
    EXPECT_STREQ(Mac_ToTextTemp(mac), "00-11-22-aa-bb-cc");
    const uint8_t high[6] = {0xff, 0x9a, 0x0f, 0xf0, 0x5e, 0xd7};
    EXPECT_STREQ(Mac_ToTextTemp(high), "ff-9a-0f-f0-5e-d7");
    char cut[9];
    EXPECT_STREQ(Mac_ToText(cut, sizeof cut, high), "ff-9a-0f");
    // The first text must outlive three later calls, since callers print several addresses in one
    // statement.
    const char* t1 = Ip_ToTextTemp(Addr("1.1.1.1"));
    Ip_ToTextTemp(Addr("2.2.2.2"));
    Ip_ToTextTemp(Addr("3.3.3.3"));
    Ip_ToTextTemp(Addr("4.4.4.4"));
    EXPECT_STREQ(t1, "1.1.1.1");
}

TEST(IpMask, CountsTrailingZerosAndTellsContiguity) {
    struct Case {
        const char* mask;
        uint16_t prefix;
        int contiguous;
    } cases[] = {
        {"255.255.255.0", 24, 1}, {"255.0.255.0", 24, 0}, {"0.0.0.0", 0, 1},
        {"255.255.255.255", 32, 1}, {"128.0.0.0", 1, 1}, {"0.0.0.128", 25, 0},
    };
    for (const auto& c : cases) {
        // Starts at -1, which is neither answer, so a flag that was never written shows up.
        int contiguous = -1;
        EXPECT_EQ(Ip_MaskToPrefixLen(Addr(c.mask), &contiguous), c.prefix) << c.mask;
        EXPECT_EQ(contiguous, c.contiguous) << c.mask;
    }
    EXPECT_EQ(Ip_MaskToPrefixLen(Addr("255.255.0.0"), nullptr), 16);
    IpRange block{Addr("10.0.0.0"), Addr("10.0.0.127")};
    EXPECT_EQ(Ip_RangePrefixLen(&block), 25);
    // This range has 128 addresses like the one before, but it starts at .1 and is no aligned
    // block; 0xffff reports that no prefix fits.
    IpRange unaligned{Addr("10.0.0.1"), Addr("10.0.0.128")};
    EXPECT_EQ(Ip_RangePrefixLen(&unaligned), 0xffff);
    IpRange all{Addr("0.0.0.0"), Addr("255.255.255.255")};
    EXPECT_EQ(Ip_RangePrefixLen(&all), 0);
}

// Six groups of one or two hex digits or three groups of four are accepted, with one kind of
// separator throughout. A group with a digit too many fails, as 100 does at the end of the dashed
// form.
TEST(MacParse, AcceptsDashColonAndGroupForms) {
    struct Case {
        const char* text;
        int ok;
        const char* mac;
    } cases[] = {
        {"00-11-22-33-44-55", 1, "00-11-22-33-44-55"},
        {"0:11:22:33:44:55", 1, "00-11-22-33-44-55"},
        {"0011:2233:4455", 1, "00-11-22-33-44-55"},
        {"AA-bb-Cc-dd-EE-ff", 1, "aa-bb-cc-dd-ee-ff"},
        {"00-11-22-33-44", 0, nullptr},
        {"001122:3344:5566", 0, nullptr},
        {"00-11-22-33-44-100", 0, nullptr},
        {"00:11-22:33:44:55", 0, nullptr},
        {"g0-11-22-33-44-55", 0, nullptr},
    };
    for (const auto& c : cases) {
        uint8_t mac[6] = {};
        const char* end = nullptr;
        EXPECT_EQ(Mac_Parse(mac, c.text, &end), c.ok) << c.text;
        if (c.ok) {
            EXPECT_STREQ(Mac_ToTextTemp(mac), c.mac);
            EXPECT_EQ(*end, '\0');
        } else {
            EXPECT_EQ(end, c.text);
        }
    }
    const char* text = "00-11-22-33-44-55 rest";
    const char* end = nullptr;
    uint8_t mac[6];
    ASSERT_EQ(Mac_Parse(mac, text, &end), 1);
    EXPECT_STREQ(end, " rest");
}

// Leading blanks are skipped, and bytes above 0x7f count as part of a name. A name that does not
// fit returns 0 with the end at the name itself, past the blanks. An empty name still returns 1,
// so callers must check for it.
TEST(StrScanIdentifier, CopiesNamesThatFit) {
    char buf[32];
    const char* end = nullptr;
    EXPECT_EQ(Str_ScanIdentifier(buf, sizeof buf, "  lan_1.x rest", &end), 1);
    EXPECT_STREQ(buf, "lan_1.x");
    EXPECT_STREQ(end, " rest");
    const char* text = "  lan_1.x rest";
    EXPECT_EQ(Str_ScanIdentifier(buf, 4, text, &end), 0);
    EXPECT_EQ(end, text + 2);
    EXPECT_EQ(Str_ScanIdentifier(buf, sizeof buf, "caf\xc3\xa9-2,", &end), 1);
    EXPECT_STREQ(buf, "caf\xc3\xa9-2");
    EXPECT_EQ(Str_ScanIdentifier(buf, sizeof buf, " ,x", &end), 1);
    EXPECT_STREQ(buf, "");
}

}  // namespace
