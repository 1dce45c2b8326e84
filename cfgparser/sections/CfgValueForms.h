// The value forms that several sections read behind a keyword: numbers, booleans, addresses,
// simple network objects and bandwidths. A missing value is "Unexpected end of line" under the
// keyword's check site; each answers 1, or 0 with the error recorded.
#pragma once

#include <cstddef>
#include <cstdint>

struct CfgParseCtx;
struct CfgNetValue;

namespace cfgvalue {

char* SkipBlanks(char* p);
// The braced block behind the cursor; null with "Expected braced section" where it should begin.
char* ReadBraced(CfgParseCtx* ctx, char** cursor, int32_t site);
// A warning in the line form, its carets under `at`.
void WarnAt(CfgParseCtx* ctx, char* at, int32_t site, const char* message);
// Overwrites a stored secret before its store is freed.
void WipeText(char* text, size_t size);

// Leading decimal digits of the next word (the rest of the word is ignored).
int32_t ReadNumber(CfgParseCtx* ctx, char** cursor, int32_t site, uint32_t* value);
// The same with an optional sign.
int32_t ReadSigned(CfgParseCtx* ctx, char** cursor, int32_t site, int32_t* value);
// A whole word of at most 65535.
int32_t ReadNumber16(CfgParseCtx* ctx, char** cursor, int32_t site, uint32_t* value);
int32_t ReadBool(CfgParseCtx* ctx, char** cursor, int32_t site, int32_t* value);
// A dotted address or a network object standing for one; the word (cut to 31) is its text.
int32_t ReadAddress(CfgParseCtx* ctx, char** cursor, int32_t site, uint32_t* address, char (&text)[32]);
// A network expression that is one range or a list of ranges without privileges.
int32_t ReadSimpleNet(CfgParseCtx* ctx, char** cursor, int32_t site, CfgNetValue** target);
// Digits and a unit (none, bps, kbps, mbps, gbps) from the first 14 characters of the word.
int32_t ReadBandwidth(CfgParseCtx* ctx, char** cursor, int32_t site, uint64_t* bitsPerSecond);

}  // namespace cfgvalue
