// IPv4 address, range and netmask texts and Ethernet (MAC) addresses.
//
// An address is a uint32_t in network byte order (its bytes in memory are the octets, first
// octet first, as in struct in_addr); comparisons use its host-order value (Ip_ToHost). The *Temp forms write into small per-thread rings: a result stays intact during the
// next 3 calls of the same ring (range texts: the next call).
#pragma once

#include <cstddef>
#include <cstdint>

// First and last address, inclusive, each in network order.
struct IpRange {
    uint32_t first;
    uint32_t last;
};

// What a name resolver answers.
enum : int {
    ADDR_UNKNOWN = 0,  // no such name
    ADDR_SINGLE = 1,   // a = the address
    ADDR_RANGE = 2,    // a = first, b = last
    ADDR_LIST = 3,     // a = number of ranges, b = pointer to an IpRange array
};
// Addresses in a and b are in network byte order, like every address here.
struct AddrResolveResult {
    int kind;
    uintptr_t a;
    uintptr_t b;
};
// Turns a name into addresses (fills the result, answers its kind); supplied by the caller of
// the parsers, for instance to accept network object names.
using AddrResolveFn = int (*)(AddrResolveResult* result, const char* name);

// Host-order value of an address (10.0.0.1 is 0x0a000001) and back.
uint32_t Ip_ToHost(uint32_t address);
uint32_t Ip_FromHost(uint32_t host);

// "%u.%u.%u.%u"; returns the buffer.
char* Ip_ToText(char* buffer, size_t size, uint32_t address);
const char* Ip_ToTextTemp(uint32_t address);

// style >= 1: a single address alone, an aligned block as "a.b.c.d/n"; style >= 3: a range
// within one /24 as '10.0.0.1-.20', within one /16 as '10.0.1.1-.2.2'; otherwise
// "first - last".
char* Ip_RangeToText(char* buffer, size_t size, const IpRange* range, int style);
const char* Ip_RangeToTextTemp(const IpRange* range, int style);

// "%02x-%02x-%02x-%02x-%02x-%02x".
char* Mac_ToText(char* buffer, size_t size, const uint8_t mac[6]);
const char* Mac_ToTextTemp(const uint8_t mac[6]);

// 32 minus the trailing zero bits of the mask (0 for 0.0.0.0). `contiguous`, when given,
// becomes 1 when every bit above them is set.
uint16_t Ip_MaskToPrefixLen(uint32_t mask, int* contiguous);
// n when the range is exactly one aligned block of prefix length n, else 0xffff.
uint16_t Ip_RangePrefixLen(const IpRange* range);

// Skips blanks and copies a name of letters, digits, "-", ".", "_" and bytes from 0x80 on.
// 0 (the end at the name) when the name and its NUL do not fit; an empty name succeeds.
int Str_ScanIdentifier(char* buffer, size_t size, const char* text, const char** end);

// A dotted address (each part a decimal number below 256) or, with a resolver, a name that
// stands for one address. Text after the address is left to the caller. 1 or 0; on failure
// `end` is the text as given.
int Ip_ParseAddress(uint32_t* address, const char* text, const char** end, AddrResolveFn resolve);
// An address, "addr/len", "addr/dotted-mask" (aligned, contiguous), "first - last", or with a
// resolver a name (also as the last of a range). 1 or 0; on failure `end` is the text.
int Ip_ParseRange(IpRange* range, const char* text, const char** end, AddrResolveFn resolve);
// Six hexadecimal bytes joined by "-" or ":", or three ":"-joined groups ('0011:2233:4455').
int Mac_Parse(uint8_t mac[6], const char* text, const char** end);
