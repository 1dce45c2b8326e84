// NETOBJECTS, HOSTS and NETS: <name> <expression> [USERAUTH { <privilege list> }], and the
// expression parser that most sections use for their address fields.
#include "cfgparser/sections/CfgNetObjects.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "cfgparser/CfgParser.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgNameIndex.h"
#include "cfgparser/engine/CfgNameSpace.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgIfaceSets.h"
#include "cfgparser/sections/CfgSections.h"
#include "cfgparser/settings/CfgSettings.h"
#include "foundation/Ascii.h"
#include "foundation/Format.h"
#include "foundation/StrNumber.h"

namespace {

// Parses address expressions into CfgNetValue records and keeps the named objects that those
// expressions can refer to. A section line reaches ReadObjectLine, which has Cfg_ParseNetExpr
// collect operands in the static s_work lists; BuildValue then turns them into one range, a list
// or a composite. Names inside an expression go back through Cfg_LookupNetObjectValue, so an
// object must be defined before it is used. Memory comes from the store that s_store selects, and
// values are given back by whole stores. The Begin phase must run before anything else here can
// make a value, and the static state allows one parse at a time.
constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";
constexpr const char* kTooManyExcluded = "Too many subobjects created while parsing exclude";
// Counting privileged parts stops here: composites share sub-values, so an unbounded count
// could take exponential time.
constexpr uint32_t kComplexCountCap = 0xFFFF;
// A wildcard summary holding more ranges than this is refused as out of memory.
constexpr uint64_t kMaxSummaryRanges = 1u << 24;
// Object records in a chunk of the store (about 56 KiB).
constexpr uint32_t kObjectsPerChunk = 1024;

VChunk s_objects;
// Values with their texts as written and their arrays (ranges, sub-values, privilege offsets).
CfgItemStore s_shared;
// The values of rule lines, which only their rules point to: given back with the rules.
CfgItemStore s_ruleValues;
// The values of NETOBJECTS lines: other values take them as sub-values, but only while the
// text is parsed (the accessors read a value's own text), so they go back with the records.
CfgItemStore s_objectValues;
// Where NewValue, CopyText and NewArray take their memory. It is s_objectValues during a
// NETOBJECTS line, s_ruleValues inside a CfgRuleValuesScope and s_shared otherwise; code that
// switches it has to switch it back.
CfgItemStore* s_store = &s_shared;
// True between the Begin and Free phases of NETOBJECTS. While it is false the allocators and
// look-ups return null instead of touching stores that are not set up.
bool s_setUp = false;

// The working lists of one expression: fixed buffers, one expression at a time. The range
// list has one slot beyond the limit, so that the item that passes it can be reported.
struct WorkLists {
    IpRange ranges[kCfgNetMaxRanges + 1];
    uint32_t rangeCount;
    // Upper halves of ranges split by ExcludeRange. Each collected range gives at most one, so the
    // same size as the range list is enough.
    IpRange uppers[kCfgNetMaxRanges + 1];
    CfgNetValue* subValues[kCfgNetMaxSubValues];
    uint32_t subCount;
};
WorkLists s_work;

// Handed out by Cfg_AnyAddressValue; it belongs to no store.
CfgNetValue s_anyAddress;

// ---- the name index ----

const char* ObjectName(const CfgNetObject* object) { return object->name; }

CfgNameIndex<CfgNetObject, ObjectName> s_index;

// Stored names are cut to 31 characters; look-ups compare the same cut.
void IndexKey(char* key, const char* name) { Str_CopyN(key, kCfgNetObjectNameMax + 1, name, kCfgNetObjectNameMax); }

// Enters the object appended last, once named; the first definition of a name stays the one found.
void IndexObject() { s_index.Add(s_objects, s_objects.count - 1); }

// ---- values ----

CfgNetValue* NewValue() {
    // Tested even when s_store is the rule store, so rule values also need the Begin phase of
    // NETOBJECTS.
    if (!s_setUp) return nullptr;
    return static_cast<CfgNetValue*>(CfgPool_Alloc(&s_store->items));
}

// A value that cannot be written as plain ranges: it has sub-values or carries privileges of its
// own. Such values can only become sub-values of another value.
bool IsComplex(const CfgNetValue* value) {
    return value->mode == CfgNet_Composite || value->privileges != nullptr;
}

bool HasWildcard(const char* name) { return std::strpbrk(name, "*?") != nullptr; }

char* CopyText(const char* begin, const char* end) {
    if (!s_setUp) return nullptr;
    return CfgTextArena_Copy(&s_store->texts, begin, size_t(end - begin));
}

// A zeroed array of `count` items of a value, in the parse's arena; null when memory ran out.
template <typename T>
T* NewArray(size_t count) {
    // The division keeps sizeof(T) * count from wrapping to a small size that the caller would
    // then write past.
    if (!s_setUp || count > SIZE_MAX / sizeof(T)) return nullptr;
    return static_cast<T*>(CfgTextArena_Alloc(&s_store->texts, sizeof(T) * count));
}

// Fills a value with the given ranges: one range inline, several in an owned array.
bool SetRanges(CfgNetValue* value, const IpRange* ranges, uint32_t count) {
    if (count == 1) {
        value->mode = CfgNet_Range;
        value->a = ranges[0].first;
        value->b.last = ranges[0].last;
        return true;
    }
    value->mode = CfgNet_List;
    value->a = count;
    value->b.ranges = nullptr;
    // An empty list is valid, for example when every collected address was excluded. It has no
    // array, so readers must go by the count in a.
    if (count == 0) return true;
    value->b.ranges = NewArray<IpRange>(count);
    if (value->b.ranges == nullptr) {
        // Leaves a consistent empty list, so that a count without an array is never seen.
        value->a = 0;
        return false;
    }
    std::memcpy(value->b.ranges, ranges, sizeof(IpRange) * count);
    return true;
}

// The ranges of a simple value: the inline one or the list.
const IpRange* RangesOf(const CfgNetValue* value, IpRange* single, uint32_t* count) {
    // Only for mode Range or List; a composite keeps sub-value pointers in the same union. For an
    // inline range the result points to the caller's single, which must live as long as the result
    // is used.
    if (value->mode == CfgNet_Range) {
        *single = {value->a, value->b.last};
        *count = 1;
        return single;
    }
    *count = value->a;
    return value->b.ranges;
}

// A summary value of every object matching the pattern, in definition order.
CfgNetValue* LookupWildcard(const char* pattern) {
    // The first pass only counts, so that the limit is checked and all vector space reserved
    // before anything is copied. Both passes must skip the same objects, or the reserved sizes no
    // longer fit.
    uint64_t rangeCount = 0;
    uint64_t complexCount = 0;
    for (uint32_t i = 0; i < s_objects.count; ++i) {
        auto* object = VChunk_At<CfgNetObject>(s_objects, i);
        // An object whose line is still being read has no name yet: it is not defined.
        if (object->name[0] == '\0' || object->value == nullptr) continue;
        if (!Str_MatchWildcard(object->name, pattern, "*", "?")) continue;
        if (IsComplex(object->value)) {
            ++complexCount;
        } else {
            rangeCount += object->value->mode == CfgNet_Range ? 1 : object->value->a;
        }
    }
    if (rangeCount > kMaxSummaryRanges || complexCount > kMaxSummaryRanges) return nullptr;
    CfgNetValue* summary = NewValue();
    if (summary == nullptr) return nullptr;
    std::vector<IpRange> ranges;
    std::vector<CfgNetValue*> complexes;
    try {
        ranges.reserve(size_t(rangeCount));
        // One slot more for the holder that collects the plain ranges. With the space reserved
        // inside the try block, the later push_back and insert calls do not allocate and so cannot
        // throw.
        complexes.reserve(size_t(complexCount) + 1);
    } catch (...) {
        return nullptr;
    }
    for (uint32_t i = 0; i < s_objects.count; ++i) {
        auto* object = VChunk_At<CfgNetObject>(s_objects, i);
        if (object->name[0] == '\0' || object->value == nullptr) continue;
        if (!Str_MatchWildcard(object->name, pattern, "*", "?")) continue;
        if (IsComplex(object->value)) {
            complexes.push_back(object->value);
            continue;
        }
        IpRange single;
        uint32_t n = 0;
        const IpRange* list = RangesOf(object->value, &single, &n);
        ranges.insert(ranges.end(), list, list + n);
    }
    // No match at all also ends here and gives an empty list, not null; ReadNameOperand relies on
    // that to tell a miss from a failure.
    if (complexes.empty()) {
        return SetRanges(summary, ranges.data(), uint32_t(ranges.size())) ? summary : nullptr;
    }
    // A composite holds only sub-values, so the plain ranges go into one value of their own,
    // placed last. Three plain hosts and one USERAUTH object give two sub-values: the USERAUTH
    // object's value and a list of three ranges.
    if (!ranges.empty()) {
        CfgNetValue* holder = NewValue();
        if (holder == nullptr || !SetRanges(holder, ranges.data(), uint32_t(ranges.size()))) return nullptr;
        complexes.push_back(holder);
    }
    auto* subs = NewArray<CfgNetValue*>(complexes.size());
    if (subs == nullptr) return nullptr;
    std::memcpy(subs, complexes.data(), sizeof(CfgNetValue*) * complexes.size());
    summary->mode = CfgNet_Composite;
    summary->a = uint32_t(complexes.size());
    summary->b.subValues = subs;
    return summary;
}

// ---- the expression parser ----

// Removes [x, y] (host order) from every range collected so far. A range split in two keeps
// its lower part in place; the upper parts follow the collected ranges. False when the
// result would not fit.
bool ExcludeRange(uint32_t x, uint32_t y) {
    uint32_t kept = 0;
    uint32_t uppers = 0;
    for (uint32_t i = 0; i < s_work.rangeCount; ++i) {
        uint32_t f = Ip_ToHost(s_work.ranges[i].first);
        uint32_t l = Ip_ToHost(s_work.ranges[i].last);
        if (l < x || f > y) {
            s_work.ranges[kept++] = s_work.ranges[i];
            continue;
        }
        // x - 1 cannot wrap, since f < x means x is above 0; in the same way l > y keeps y + 1
        // from overflowing. A range lying wholly inside [x, y] passes neither test and disappears.
        if (f < x) s_work.ranges[kept++] = {Ip_FromHost(f), Ip_FromHost(x - 1)};
        if (l > y) {
            IpRange upper = {Ip_FromHost(y + 1), Ip_FromHost(l)};
            if (f < x) {
                s_work.uppers[uppers++] = upper;
            } else {
                s_work.ranges[kept++] = upper;
            }
        }
    }
    // Checked before the copy, and against the plain limit rather than the extra slot. On false
    // the front of the list is already rewritten, so the expression has to be given up.
    if (kept + uppers > kCfgNetMaxRanges) return false;
    std::memcpy(s_work.ranges + kept, s_work.uppers, sizeof(IpRange) * uppers);
    s_work.rangeCount = kept + uppers;
    return true;
}

int32_t TooManyRanges(CfgParseCtx* ctx, char* at) {
    return Cfg_ErrorF(ctx, 691, at, "Too many hosts/ranges in expression. Limit is %u.",
                      unsigned(kCfgNetMaxRanges));
}

// Adds one range to the working list, or takes it away from what was collected before.
int32_t TakeRange(CfgParseCtx* ctx, const IpRange& range, bool exclude, int32_t excludeSite,
                  char* at) {
    // Exclusion works on what stands to the left: in "a, -b, c" nothing is taken from c, and
    // addresses of b that c contains are back in the result. The excludeSite number is used only
    // for the error of this branch.
    if (exclude) {
        if (!ExcludeRange(Ip_ToHost(range.first), Ip_ToHost(range.last))) {
            return Cfg_Error(ctx, excludeSite, at, kTooManyExcluded);
        }
        return 1;
    }
    // Lets the count reach the limit plus one; Cfg_ParseNetExpr reports that after the operand.
    // This test stops a single operand that brings several ranges from running past the array.
    if (s_work.rangeCount > kCfgNetMaxRanges) return TooManyRanges(ctx, at);
    s_work.ranges[s_work.rangeCount++] = range;
    return 1;
}

int32_t AddSubValue(CfgParseCtx* ctx, CfgNetValue* value, int32_t site, const char* format, char* at) {
    if (s_work.subCount >= kCfgNetMaxSubValues) {
        return Cfg_ErrorF(ctx, site, at, format, unsigned(kCfgNetMaxSubValues));
    }
    s_work.subValues[s_work.subCount++] = value;
    return 1;
}

// Decides which parser an operand goes to: these characters lead to ReadNameOperand, all others to
// Ip_ParseRange.
bool IsNameStart(char c) { return Ascii_IsAlpha(c) || c == '*' || c == '?'; }

// The minus sign is part of a name, so "a-b" is one name; a range from a to b needs a blank before
// the sign. The slash is not, so "net/24" ends the name at the slash.
bool IsNameChar(char c) {
    return Ascii_IsAlnum(c) || c == '-' || c == '.' || c == '_' || c == '*' || c == '?' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// The "/mask" or "- last" behind a name that stands for one address.
int32_t ReadSuffix(CfgParseCtx* ctx, char** cursor, IpRange* range, int32_t* excludeSite) {
    char* p = *cursor;
    while (Ascii_IsBlank(*p)) ++p;
    if (*p == '/') {
        char* at = p + 1;
        const char* after = at;
        uint32_t mask = 0;
        if (Ip_ParseAddress(&mask, at, &after, nullptr)) {
            int contiguous = 0;
            // A mask is accepted only when its one bits are unbroken from the top, because the
            // range computed below would be wrong for a mask with gaps.
            Ip_MaskToPrefixLen(mask, &contiguous);
            if (!contiguous) return Cfg_Error(ctx, 582, at, "Bad network mask");
        } else {
            uint32_t bits = 0;
            if (!Str_ParseULong(&bits, at, 3, &after, 10) || bits > 32 || Ascii_IsDigit(*after)) {
                return Cfg_Error(ctx, 593, at, "Expected network mask or network size in bits");
            }
            // Zero bits need their own case, since shifting a 32-bit value by 32 is undefined in
            // C++. For 24 bits the shift is 8 and the mask 255.255.255.0.
            mask = Ip_FromHost(bits == 0 ? 0 : ~uint32_t(0) << (32 - bits));
        }
        uint32_t host = Ip_ToHost(range->first);
        uint32_t hostMask = Ip_ToHost(mask);
        if (host & ~hostMask) {
            return Cfg_Error(ctx, 606, at, "Network base address does not match network size");
        }
        range->last = Ip_FromHost(host | ~hostMask);
        *cursor = const_cast<char*>(after);
        *excludeSite = 620;
        return 1;
    }
    if (*p == '-') {
        char* at = p + 1;
        const char* after = at;
        uint32_t last = 0;
        if (!Ip_ParseAddress(&last, at, &after, Cfg_ResolveAddrName)) {
            return Cfg_Error(ctx, 635, at, "Expected IP address");
        }
        // Compared in host order; the stored network-order numbers do not sort like addresses on a
        // little-endian machine.
        if (Ip_ToHost(last) < Ip_ToHost(range->first)) {
            return Cfg_Error(ctx, 639, at, "Range is inverted");
        }
        range->last = last;
        *cursor = const_cast<char*>(after);
        *excludeSite = 645;
        return 1;
    }
    // Without a suffix the cursor stays right behind the name and the range remains one address.
    return 1;
}

// A name operand at *cursor.
int32_t ReadNameOperand(CfgParseCtx* ctx, char** cursor, bool exclude, bool* warnedMiss) {
    char* start = *cursor;
    char* p = start;
    while (IsNameChar(*p)) ++p;
    size_t length = size_t(p - start);
    // Keeps room for the terminating null in the buffer below, so the longest accepted name has
    // 127 characters.
    if (length >= kCfgNetNameLimit) return Cfg_Error(ctx, 415, start, "Name too long");
    char name[kCfgNetNameLimit];
    std::memcpy(name, start, length);
    name[length] = '\0';
    *cursor = p;
    bool wildcard = HasWildcard(name);
    CfgNetValue* value = Cfg_LookupNetObjectValue(name);
    if (value == nullptr) return Cfg_Error(ctx, 420, start, "Unknown symbolic netobject name");

    // Composites are taken apart where possible, so that nesting stays shallow. Their sub-values
    // are shared with the object they come from, not copied.
    if (value->mode == CfgNet_Composite) {
        if (exclude) {
            return Cfg_Error(ctx, 438, start,
                             "Cannot exclude complex netobjects (using user auth, etc) from a netobject");
        }
        // A composite with privileges stays whole, because its privileges belong to the value
        // itself and would be lost with it. The sum is made in 64 bits so that it cannot wrap.
        if (uint64_t(s_work.subCount) + value->a > kCfgNetSpreadLimit || value->privileges) {
            return AddSubValue(ctx, value, 449, "Too many sububjects; limit is %u.", start);
        }
        for (uint32_t i = 0; i < value->a; ++i) {
            if (!AddSubValue(ctx, value->b.subValues[i], 460, "Too many sububjects; limit is %u.", start)) {
                return 0;
            }
        }
        return 1;
    }
    // Plain ranges with privileges must not be merged into the range list, which has no place for
    // privileges, so the value is linked as a sub-value.
    if (value->privileges) {
        if (exclude) {
            return Cfg_Error(ctx, 481, start,
                             "Cannot exclude complex netobjects (using user auth, etc) from a netobject");
        }
        return AddSubValue(ctx, value, 485, "Too many subobjects; limit is %u.", start);
    }
    if (value->mode == CfgNet_List) {
        // A pattern without a match adds nothing and is no error. The warning depends on a setting
        // and comes at most once per expression, as warnedMiss lives in Cfg_ParseNetExpr.
        if (value->a == 0 && wildcard && !*warnedMiss && Cfg_SettingValue(CfgSetting_CfgWarn_NetobjWildcardMisses)) {
            *warnedMiss = true;
            Cfg_Warn(ctx, 511, "One or more netobject wildcard matches returned no hits.");
        }
        int32_t site = wildcard ? 552 : 525;
        for (uint32_t i = 0; i < value->a; ++i) {
            if (!TakeRange(ctx, value->b.ranges[i], exclude, site, start)) return 0;
        }
        return 1;
    }
    IpRange range = {value->a, value->b.last};
    int32_t site = 660;
    // Only a name that stands for a single address may have a suffix. Behind a wider range the
    // text is left for the caller, which goes on only at a comma.
    if (range.first == range.last && !ReadSuffix(ctx, cursor, &range, &site)) return 0;
    return TakeRange(ctx, range, exclude, site, start);
}

// Builds the value from the working lists.
int32_t BuildValue(CfgParseCtx* ctx, CfgNetValue* value) {
    if (s_work.subCount == 0) {
        if (!SetRanges(value, s_work.ranges, s_work.rangeCount)) return Cfg_ErrorNoLine(ctx, 768, kOutOfMemory);
        return 1;
    }
    // One more slot when plain ranges were collected beside the sub-values. Two sub-values and
    // three ranges give n = 3, with a list of three ranges in the last place, wherever the ranges
    // stood in the text.
    uint32_t n = s_work.subCount + (s_work.rangeCount ? 1 : 0);
    auto* subs = NewArray<CfgNetValue*>(n);
    if (subs == nullptr) return Cfg_ErrorNoLine(ctx, 716, kOutOfMemory);
    std::memcpy(subs, s_work.subValues, sizeof(CfgNetValue*) * s_work.subCount);
    if (s_work.rangeCount) {
        CfgNetValue* holder = NewValue();
        if (holder == nullptr) return Cfg_ErrorNoLine(ctx, 735, kOutOfMemory);
        if (!SetRanges(holder, s_work.ranges, s_work.rangeCount)) return Cfg_ErrorNoLine(ctx, 740, kOutOfMemory);
        subs[n - 1] = holder;
    }
    value->mode = CfgNet_Composite;
    value->a = n;
    value->b.subValues = subs;
    return 1;
}

// The arrays stay in the arena until the value store is freed.
void FreeArrays(CfgNetValue* value) { value->b.last = 0; }

int32_t ReadObjectLine(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    if (!Cfg_CheckNewName(token, rest, ctx)) return 0;
    // The record is appended before its value is parsed, and IndexObject enters the record
    // appended last. So nothing may append to s_objects between here and that call.
    auto* object = static_cast<CfgNetObject*>(s_setUp ? VChunk_Alloc(&s_objects) : nullptr);
    if (object == nullptr) return Cfg_ErrorNoLine(ctx, 1951, kOutOfMemory);
    CfgNetValue* value = NewValue();
    if (value == nullptr) return Cfg_ErrorNoLine(ctx, 1954, kOutOfMemory);
    char* cursor = rest;
    while (Ascii_IsBlank(*cursor)) ++cursor;
    if (*cursor == '\0') return Cfg_Error(ctx, 1961, token, "Missing host/range list");
    if (!Cfg_ParseNetExpr(value, &cursor, ctx)) return 0;
    // The name is set only after the expression was read, which keeps a line from referring to its
    // own object. It must be in place before IndexObject, since the index reads it from the
    // record.
    IndexKey(object->name, token);
    object->value = value;
    IndexObject();
    for (char* word = Cfg_NextToken(&cursor); *word; word = Cfg_NextToken(&cursor)) {
        if (!Str_EqualNoCase(word, "USERAUTH")) {
            return Cfg_Error(ctx, 1996, word, "Unknown argument to netobject");
        }
        char* blockAt = cursor;
        char* block = Cfg_NextBraced(&cursor);
        if (block == nullptr) return Cfg_Error(ctx, 1980, blockAt, "Expected braced section");
        // Asked after the block was read, so a malformed block is reported first, with or without
        // the module.
        if (!Cfg_HasModule("USERAUTH")) {
            return Cfg_Error(ctx, 1986, word,
                             "This firewall is not configured to support user authentication");
        }
        // A second USERAUTH block replaces the list of the first, since the list is set up anew
        // each time.
        if (!Cfg_ParsePrivilegeList(block, ctx, value)) return 0;
    }
    object->line = ctx->line;
    // Disabled objects are indexed like others; look-ups do not test this mark.
    object->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    return 1;
}

}  // namespace

CfgNetValue* Cfg_ParseNetExpr(CfgNetValue* value, char** cursor, CfgParseCtx* ctx) {
    if (cursor == nullptr || *cursor == nullptr) return nullptr;
    if (value) {
        // Clears whatever the value held, privileges included. Composites that already point to
        // this value will see its new contents.
        Cfg_FreeNetValue(value);
    } else {
        value = NewValue();
        if (value == nullptr) {
            Cfg_ErrorNoLine(ctx, 1568, kOutOfMemory);
            return nullptr;
        }
    }
    // The working lists are shared by all calls, so nothing called from the loop below may parse
    // another expression. The name look-ups reached from here leave them alone.
    s_work.rangeCount = 0;
    s_work.subCount = 0;
    bool warnedMiss = false;
    char* p = *cursor;
    while (Ascii_IsBlank(*p)) ++p;
    char* textStart = p;
    char* itemEnd = p;
    for (;;) {
        while (Ascii_IsBlank(*p)) ++p;
        bool exclude = false;
        // A minus sign at the start of an item excludes; one behind a name or address is read by
        // the operand parsers as part of a range.
        if (*p == '-') {
            // Exclusion can only cut the collected ranges, not the addresses inside sub-values. It
            // is therefore refused once a complex item was read, but allowed before one.
            if (s_work.subCount) {
                Cfg_Error(ctx, 384, p, "Cannot exclude from complex netobjects (ones using user auth, etc)");
                return nullptr;
            }
            exclude = true;
            ++p;
            while (Ascii_IsBlank(*p)) ++p;
        }
        char* operand = p;
        if (IsNameStart(*p)) {
            if (!ReadNameOperand(ctx, &p, exclude, &warnedMiss)) return nullptr;
        } else {
            IpRange range;
            const char* after = p;
            if (!Ip_ParseRange(&range, p, &after, Cfg_ResolveAddrName)) {
                Cfg_Error(ctx, 675, operand, "Expected IP host/range/network");
                return nullptr;
            }
            p = const_cast<char*>(after);
            if (!TakeRange(ctx, range, exclude, 681, operand)) return nullptr;
        }
        // Catches the range that went into the extra slot: the 1025th is stored and then reported
        // here with its operand.
        if (s_work.rangeCount > kCfgNetMaxRanges) {
            TooManyRanges(ctx, operand);
            return nullptr;
        }
        itemEnd = p;
        while (itemEnd > textStart && Ascii_IsBlank(itemEnd[-1])) --itemEnd;
        // Looks past blanks for a comma without moving p, so that the cursor and the stored text
        // end at the last item and not at the blanks behind it.
        char* next = p;
        while (Ascii_IsBlank(*next)) ++next;
        if (*next != ',') break;
        p = next + 1;
    }
    *cursor = itemEnd;
    if (!BuildValue(ctx, value)) return nullptr;
    value->text = CopyText(textStart, itemEnd);
    if (value->text == nullptr) {
        Cfg_ErrorNoLine(ctx, 1584, kOutOfMemory);
        return nullptr;
    }
    return value;
}

uint32_t Cfg_CountComplexNetValues(const CfgNetValue* value) {
    if (value == nullptr) return 0;
    uint32_t count = 0;
    uint32_t visits = 0;
    // An explicit stack instead of recursion, so deep nesting cannot exhaust the call stack. A
    // sub-value reached by two paths is counted twice. The walk follows sub-value pointers, so it
    // has to run before Cfg_ReleaseNetObjects gives the objects' values back.
    std::vector<const CfgNetValue*> pending{value};
    while (!pending.empty() && visits < kComplexCountCap) {
        const CfgNetValue* each = pending.back();
        pending.pop_back();
        ++visits;
        if (each->privileges) ++count;
        if (each->mode == CfgNet_Composite) {
            for (uint32_t i = each->a; i-- > 0;) pending.push_back(each->b.subValues[i]);
        }
    }
    return count;
}

int32_t Cfg_IsSimpleNetValue(const CfgNetValue* value) {
    return value && value->mode != CfgNet_Composite && value->privileges == nullptr ? 1 : 0;
}

int32_t Cfg_NormalizeNetValue(CfgNetValue* value) {
    if (value == nullptr) return 0;
    if (value->mode == CfgNet_Range) return 1;
    if (value->mode != CfgNet_List || value->a != 1 || value->privileges) return 0;
    // Copied out first, because writing b.last below overwrites the array pointer in the same
    // union. The array itself stays in its arena.
    IpRange range = value->b.ranges[0];
    value->mode = CfgNet_Range;
    value->a = range.first;
    value->b.last = range.last;
    return 1;
}

CfgNetObject* Cfg_FindNetObject(const char* name) {
    if (!s_setUp || name == nullptr) return nullptr;
    char key[kCfgNetObjectNameMax + 1];
    // The name is cut like the stored ones, so two names that agree in their first 31 characters
    // find the same object.
    IndexKey(key, name);
    return s_index.Find(key);
}

CfgNetValue* Cfg_LookupNetObjectValue(const char* name) {
    if (!s_setUp || name == nullptr) return nullptr;
    // Each look-up of a pattern builds a new summary in the current store, while a plain name
    // gives the object's own value, which callers share.
    if (HasWildcard(name)) return LookupWildcard(name);
    CfgNetObject* object = Cfg_FindNetObject(name);
    if (object == nullptr) return nullptr;
    Cfg_NormalizeNetValue(object->value);
    return object->value;
}

int Cfg_ResolveAddrName(AddrResolveResult* result, const char* name) {
    result->kind = ADDR_UNKNOWN;
    CfgNetValue* value = Cfg_LookupNetObjectValue(name);
    // Complex values count as unknown, since the result can carry only addresses and would drop
    // the privileges.
    if (value == nullptr || IsComplex(value)) return ADDR_UNKNOWN;
    Cfg_NormalizeNetValue(value);
    if (value->mode == CfgNet_Range) {
        result->kind = value->a == value->b.last ? ADDR_SINGLE : ADDR_RANGE;
        result->a = value->a;
        result->b = value->b.last;
    } else {
        result->kind = ADDR_LIST;
        result->a = value->a;
        // Lends the value's own array, which is valid only as long as the store that holds it.
        result->b = reinterpret_cast<uintptr_t>(value->b.ranges);
    }
    return result->kind;
}

const char* Cfg_NetObjectNameOwner(const char* name) {
    return Cfg_FindNetObject(name) ? "network object" : nullptr;
}

CfgNetObject* Cfg_DefineNetObject(const char* name, uint32_t first, uint32_t last) {
    if (!s_setUp || name == nullptr) return nullptr;
    CfgNetObject* object = Cfg_FindNetObject(name);
    if (object == nullptr) {
        object = static_cast<CfgNetObject*>(VChunk_Alloc(&s_objects));
        if (object == nullptr) return nullptr;
        // Taken from s_shared whatever s_store selects, so the value does not go away with the
        // rules or the NETOBJECTS values. If this fails, the record stays without a name and
        // look-ups pass over it.
        object->value = static_cast<CfgNetValue*>(CfgPool_Alloc(&s_shared.items));
        if (object->value == nullptr) return nullptr;
        IndexKey(object->name, name);
        IndexObject();
    }
    FreeArrays(object->value);
    object->value->mode = CfgNet_Range;
    object->value->a = first;
    object->value->b.last = last;
    return object;
}

CfgNetObject* Cfg_DefineAddressObject(const char* name, uint32_t address) {
    return Cfg_DefineNetObject(name, address, address);
}

CfgNetValue* Cfg_AnyAddressValue() {
    std::memset(&s_anyAddress, 0, sizeof s_anyAddress);
    s_anyAddress.mode = CfgNet_Range;
    s_anyAddress.a = 0;
    // All ones read the same in network and host order, as does zero, so no conversion is needed.
    s_anyAddress.b.last = 0xFFFFFFFFu;
    return &s_anyAddress;
}

int32_t Cfg_ParsePrivilegeList(char* text, CfgParseCtx* ctx, CfgNetValue* value) {
    if (text == nullptr || value == nullptr) return 0;
    // One element more than there are commas; the count must fit the 16-bit privilegeCount, hence
    // the limit below.
    uint32_t count = 1;
    for (const char* c = text; *c; ++c) count += *c == ',';
    if (count > 0xFFFF) return Cfg_Error(ctx, 966, text, "Missing element in comma separated privilege name list");
    value->privilegeText = nullptr;  // the arena's
    value->privilegeCount = 0;
    value->privileges = NewArray<uint16_t>(count);
    if (value->privileges == nullptr) return Cfg_ErrorNoLine(ctx, 952, kOutOfMemory);
    value->privilegeCount = uint16_t(count);
    char* p = text;
    while (Ascii_IsBlank(*p)) ++p;
    // Offsets count from here, and the text is copied from here, so both leave out leading blanks.
    // For "staff, admins" they are 0 and 7. The copy is not cut into strings; a name ends at a
    // blank, a comma or the end.
    char* listStart = p;
    uint32_t read = 0;
    for (;;) {
        while (Ascii_IsBlank(*p)) ++p;
        char* element = p;
        while ((*p > ' ' && *p < 0x7F && *p != ',') || static_cast<unsigned char>(*p) >= 0x80) ++p;
        if (p == element) {
            return Cfg_Error(ctx, 966, element, "Missing element in comma separated privilege name list");
        }
        if (read < count) value->privileges[read++] = uint16_t(element - listStart);
        while (Ascii_IsBlank(*p)) ++p;
        if (*p != ',') break;
        ++p;
    }
    value->privilegeText = CopyText(listStart, p);
    if (value->privilegeText == nullptr) return Cfg_ErrorNoLine(ctx, 992, kOutOfMemory);
    // The loop also ends at a second word without a comma: "staff admins" stops at the a of admins
    // and is refused here.
    if (*p != '\0') return Cfg_Error(ctx, 1006, p, "Unknown argument to userauth {} section");
    return int32_t(count);
}

void Cfg_FreeNetValue(CfgNetValue* value) {
    if (value == nullptr) return;
    // The texts and arrays belong to the parse's arena.
    std::memset(value, 0, sizeof *value);
}

void Cfg_RuleValuesInit() {
    s_store = &s_shared;
    CfgItemStore_Init(&s_ruleValues, sizeof(CfgNetValue));
}

void Cfg_RuleValuesFree() {
    // Switched back first, so that no later value is taken from the store being freed.
    s_store = &s_shared;
    CfgItemStore_Free(&s_ruleValues);
}

CfgRuleValuesScope::CfgRuleValuesScope() {
    // A slotSize of zero means Cfg_RuleValuesInit has not set up the store; values then go on to
    // s_shared.
    if (s_ruleValues.items.slotSize) s_store = &s_ruleValues;
    Cfg_UseRuleIfaceSets(true);
}

CfgRuleValuesScope::~CfgRuleValuesScope() {
    // Goes back to s_shared, not to the store selected before, so an inner scope would also end
    // the effect of an outer one.
    s_store = &s_shared;
    Cfg_UseRuleIfaceSets(false);
}

void Cfg_ReleaseNetObjects() {
    // Values in s_shared stay and s_setUp remains true, so the Free phase still has to follow.
    // Pointers to objects or to their NETOBJECTS values are invalid after this call.
    if (!s_setUp) return;
    CfgItemStore_Free(&s_objectValues);
    VChunk_Free(&s_objects);
    s_index.Clear();
    Cfg_StoresReleased();
}

uint32_t Cfg_NetObjectCount() { return s_objects.count; }

// Includes records whose expression failed to parse; these have an empty name.
const CfgNetObject* Cfg_NetObjectAt(uint32_t index) { return VChunk_At<CfgNetObject>(s_objects, index); }

int32_t CfgSect_NetObjects(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        s_index.Init();
        // Records in chunks of many pages: they go back before the clean-up (Cfg_ReleaseNetObjects),
        // and the later entries that take their place then fill whole pages instead of small holes
        // between the values' chunks, which stay until the clean-up and would leave those pages
        // resident with the model.
        if (!VChunk_Init(&s_objects, sizeof(CfgNetObject), kObjectsPerChunk)) {
            return Cfg_ErrorNoLine(ctx, 1685, kOutOfMemory);
        }
        s_store = &s_shared;
        CfgItemStore_Init(&s_shared, sizeof(CfgNetValue));
        CfgItemStore_Init(&s_objectValues, sizeof(CfgNetValue));
        s_setUp = true;
        return 1;
    case CfgPhase_Line:
    case CfgPhase_RemLine: {
        s_store = &s_objectValues;
        const int32_t read = ReadObjectLine(phase, rest, token, ctx);
        // Reached after failed lines too, as ReadObjectLine returns its errors instead of leaving
        // in another way.
        s_store = &s_shared;
        return read;
    }
    case CfgPhase_Free:
        CfgItemStore_Free(&s_shared);  // with the values' arrays and texts
        CfgItemStore_Free(&s_objectValues);
        VChunk_Free(&s_objects);
        s_index.Clear();
        s_setUp = false;
        return 1;
    default:
        return 1;
    }
}

int32_t CfgSect_Nets(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    // Only lines are passed on. The stores belong to NETOBJECTS, and a second Begin or Free from
    // these sections would reset or drop the objects already read.
    if (phase == CfgPhase_Line || phase == CfgPhase_RemLine) return CfgSect_NetObjects(phase, rest, token, ctx);
    return 1;
}
