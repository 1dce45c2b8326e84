// PIPES: "NAME <name> [LIMITS {...}] [USERLIMITS {...}] [PRECEDENCE {...}] [GROUPING {...}]
// [DYNAMIC {...}]", the words in any order - named traffic-shaping limits.
#include "cfgparser/sections/CfgPipes.h"

#include <cstring>
#include <iterator>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgNameIndex.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgSections.h"
#include "foundation/Format.h"
#include "foundation/StrNumber.h"

namespace {

constexpr const char* kEndOfLine = "Unexpected end of line";
constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";
constexpr const char* kBraced = "Expected braced section";
constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
// A given rate too large to store: kept apart from "no limit". No unit's factor makes it
// from a number (bits / 8 stays below 0x20000000; kbit and Mbit give multiples of 125).
constexpr uint32_t kSaturated = kNoLimit - 1;

// Pipes in definition order, those from disabled lines included. s_index refers to these records,
// so the store and the index have to be set up, filled and emptied together.
VChunk s_pipes;
const char* PipeName(const CfgPipe* pipe) { return pipe->name; }
// Rules name pipes on every line: a look-up never walks the store.
CfgNameIndex<CfgPipe, PipeName> s_index;

// `word` is `keyword` or a beginning of it at least `least` characters long (case ignored).
bool Abbreviates(const char* word, const char* keyword, size_t least) {
    // With `least` 3, "LIM" and "limits" both pass for LIMITS, while "LI" is too short and
    // "LIMITSX" is longer than the keyword.
    size_t n = std::strlen(word);
    return n >= least && n <= std::strlen(keyword) && Str_CompareNoCaseN(word, keyword, n) == 0;
}

// The number behind a keyword: 1 with *value set, or 0 after the error of `site`.
int32_t ReadNumber(char** cursor, uint32_t* value, uint32_t max, int32_t site, const char* badNumber,
                   CfgParseCtx* ctx) {
    char* text = Cfg_NextToken(cursor);
    // An empty token means the text ran out behind the keyword, which gets its own message instead
    // of the one for a bad number.
    if (*text == '\0') return Cfg_Error(ctx, site, text, kEndOfLine);
    const char* end = nullptr;
    // `end` has to reach the end of the token, so "12k" is refused and not read as 12. On failure
    // *value may already be written; callers read into a local and store it after a 1.
    if (Str_ParseULong(value, text, -1, &end, 10) == 0 || *end != '\0' || *value > max) {
        return Cfg_Error(ctx, site, text, badNumber);
    }
    return 1;
}

// Zero would be a real limit of nothing, so a cleared record still needs these entries set to the
// no-limit value.
void ClearLimits(CfgPipeLimit* limits) {
    for (int i = 0; i < 9; ++i) limits[i] = {kNoLimit, kNoLimit, kNoLimit};
}

// Grouping words; `least` 0 asks for the whole word.
uint8_t GroupingOf(const char* word) {
    // The minimum lengths keep a shortened word unambiguous: "srci" could begin both srcip and
    // srciface and yields 0, whereas "srcif" has the five characters needed and yields 7. The
    // numbers are also the positions in kGroupings of Cfg_GetPipe, so both tables must change
    // together.
    static const struct {
        const char* word;
        size_t least;
        uint8_t grouping;
    } kWords[] = {
        {"sourceport", 0, 1},      {"srcport", 0, 1},      {"sourceip", 0, 2},          {"srcip", 0, 2},
        {"sourcenet", 0, 3},       {"srcnet", 0, 3},       {"destport", 0, 4},          {"destinationport", 0, 4},
        {"dstport", 0, 4},         {"destip", 0, 5},       {"destinationip", 0, 5},     {"dstip", 0, 5},
        {"destnet", 0, 6},         {"destinationnet", 0, 6}, {"dstnet", 0, 6},          {"srciface", 5, 7},
        {"sourceiface", 8, 7},     {"destiface", 6, 8},    {"destinationiface", 13, 8}, {"dstiface", 5, 8},
    };
    for (const auto& w : kWords) {
        if (w.least == 0 ? Str_EqualNoCase(word, w.word) : Abbreviates(word, w.word, w.least)) return w.grouping;
    }
    return 0;
}

// Changes just the values that are named; the others keep what ReadLine preset (min 0, def 0, max
// 7). How the three relate is left to ReadLine, because a later word or block on the line can
// still change them.
int32_t ReadPrecedences(char** cursor, CfgPipe* pipe, CfgParseCtx* ctx) {
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 605, *cursor, kBraced);
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        uint16_t* into = nullptr;
        int32_t site = 0;
        if (Str_EqualNoCase(word, "min")) {
            into = &pipe->minPrecedence, site = 612;
        } else if (Str_EqualNoCase(word, "def")) {
            into = &pipe->defPrecedence, site = 614;
        } else if (Str_EqualNoCase(word, "max")) {
            into = &pipe->maxPrecedence, site = 616;
        } else {
            return Cfg_Error(ctx, 618, word, "Unknown pipes precedence parameter");
        }
        uint32_t value = 0;
        // The maximum of 65535 is what makes the narrowing to 16 bits below lossless.
        if (!ReadNumber(&block, &value, 65535, site, "Expected numerical 16-bit value", ctx)) return 0;
        *into = uint16_t(value);
    }
    return 1;
}

int32_t ReadGrouping(char** cursor, CfgPipe* pipe, CfgParseCtx* ctx) {
    char* block = Cfg_NextBraced(cursor);
    if (block == nullptr) return Cfg_Error(ctx, 650, *cursor, kBraced);
    // Preset before the words are read, so that a NETSIZE in the block overrides it and a block
    // without one ends up with 24.
    pipe->netSize = 24;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (Str_EqualNoCase(word, "PER")) {
            char* kind = Cfg_NextToken(&block);
            if (*kind == '\0') return Cfg_Error(ctx, 658, kind, kEndOfLine);
            uint8_t grouping = GroupingOf(kind);
            // An unknown kind is not an error: the line goes on, and the grouping stays as it was,
            // 0 unless an earlier PER set it.
            if (grouping == 0) {
                char message[128];
                Str_Format(message, sizeof message, "Unknown pipe user grouping type \"%s\"", Cfg_EchoWord(ctx, kind));
                Cfg_Warn(ctx, 676, message);
            } else {
                pipe->grouping = grouping;
            }
        } else if (Str_EqualNoCase(word, "NETSIZE")) {
            uint32_t size = 0;
            if (!ReadNumber(&block, &size, kNoLimit, 681, "Expected numerical value", ctx)) return 0;
            // Clamped before the cast: 40 becomes 32, and 256 becomes 32 too, where a bare cast to
            // 8 bits would give 0.
            pipe->netSize = uint8_t(size > 32 ? 32 : size);
        } else {
            return Cfg_Error(ctx, 688, word, "Unknown pipes grouping parameter");
        }
    }
    return 1;
}

// Builds the pipe in a local record and stores it as the last step, so a line refused at any point
// leaves the store and the index untouched. `token` is the first word of the line and `rest` the
// text behind it.
int32_t ReadLine(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    CfgPipe pipe;
    std::memset(&pipe, 0, sizeof pipe);
    // Must follow the memset, which leaves zeros in the limits, and zero there would mean a limit
    // of 0.
    ClearLimits(pipe.limits);
    ClearLimits(pipe.userLimits);
    pipe.maxPrecedence = 7;
    char* cursor = rest;
    // The first word comes from the caller, the later ones from the cursor. Each branch has to
    // leave the cursor behind whatever it consumed, or the loop would take an argument for the
    // next keyword.
    for (char* word = token; *word; word = Cfg_NextToken(&cursor)) {
        if (Abbreviates(word, "LIMITS", 3)) {
            // The parser returns null when it has already reported an error, so there is nothing
            // to add here but the 0.
            cursor = Cfg_ParsePipeLimits(cursor, pipe.limits, ctx);
            if (cursor == nullptr) return 0;
        } else if (Abbreviates(word, "PRECEDENCE", 4)) {
            if (!ReadPrecedences(&cursor, &pipe, ctx)) return 0;
        } else if (Abbreviates(word, "USERLIMITS", 7)) {
            cursor = Cfg_ParsePipeLimits(cursor, pipe.userLimits, ctx);
            if (cursor == nullptr) return 0;
        } else if (Abbreviates(word, "DYNAMIC", 3)) {
            // The block must be there, but its content is skipped unread; its presence alone sets
            // the flag.
            if (Cfg_NextBraced(&cursor) == nullptr) return Cfg_Error(ctx, 630, cursor, kBraced);
            pipe.dynamic = 1;
        } else if (Str_EqualNoCase(word, "NAME")) {
            char* name = Cfg_NextToken(&cursor);
            if (*name == '\0') return Cfg_Error(ctx, 637, name, kEndOfLine);
            // A reserved word draws a warning and is still accepted as the name.
            if (Cfg_IsReservedWord(name)) {
                char message[96];
                Str_Format(message, sizeof message, "'%s' is a reserved word", Cfg_EchoWord(ctx, name));
                Cfg_Warn(ctx, 640, message);
            }
            // Pipes of disabled lines are indexed as well, so their names are taken too.
            if (Cfg_FindPipe(name) != nullptr) {
                return Cfg_ErrorF(ctx, 642, name, "Name '%s' collides with previously defined pipe",
                                  Cfg_EchoWord(ctx, name));
            }
            Str_CopyN(pipe.name, sizeof pipe.name, name, sizeof pipe.name - 1);
        } else if (Str_EqualNoCase(word, "GROUPING")) {
            if (!ReadGrouping(&cursor, &pipe, ctx)) return 0;
        } else {
            return Cfg_Error(ctx, 693, word, "Unknown pipes parameter");
        }
    }
    char message[128];
    // These three checks wait for the end of the line because its words come in any order. They
    // warn and change nothing: PRECEDENCE {min 5} leaves def at 0, which brings the second warning
    // (0 lower than 5), and the pipe is stored with those values.
    if (pipe.minPrecedence > pipe.maxPrecedence) {
        Str_Format(message, sizeof message, "Pipe minimum precedence (%i) higher than pipe maximum precedence (%i)?",
                   int(pipe.minPrecedence), int(pipe.maxPrecedence));
        Cfg_Warn(ctx, 703, message);
    }
    if (pipe.defPrecedence < pipe.minPrecedence) {
        Str_Format(message, sizeof message, "Pipe default precedence (%i) lower than pipe minimum precedence (%i)?",
                   int(pipe.defPrecedence), int(pipe.minPrecedence));
        Cfg_Warn(ctx, 706, message);
    }
    if (pipe.defPrecedence > pipe.maxPrecedence) {
        Str_Format(message, sizeof message, "Pipe default precedence (%i) higher than pipe maximum precedence (%i)?",
                   int(pipe.defPrecedence), int(pipe.maxPrecedence));
        Cfg_Warn(ctx, 709, message);
    }
    // NAME may stand anywhere on the line, so its absence shows only once the words have run out.
    if (pipe.name[0] == '\0') return Cfg_Error(ctx, 712, token, "Pipe definition was not given a name");
    pipe.line = ctx->line;
    // A disabled line is parsed as strictly as an active one and differs in this mark alone.
    pipe.disabled = phase == CfgPhase_RemLine ? 1 : 0;
    if (!Cfg_StorePipe(&pipe)) return Cfg_ErrorNoLine(ctx, 720, kOutOfMemory);
    return 1;
}

}  // namespace

// The product is formed in 64 bits, where two 32-bit factors cannot overflow. With the Mbit factor
// 125000, 34359 gives 4294875000 and fits; 34360 gives 4295000000 and comes back as 0xFFFFFFFF.
uint32_t Cfg_SaturatingMul(uint32_t a, uint32_t b) {
    uint64_t product = uint64_t(a) * b;
    return product > kNoLimit ? kNoLimit : uint32_t(product);
}

// Writes straight into `limits` as the words are read, so after an error some entries may already
// be changed and the caller has to drop the record. Entries that no value names keep what the
// caller put there, hence ClearLimits beforehand.
char* Cfg_ParsePipeLimits(char* cursor, CfgPipeLimit* limits, CfgParseCtx* ctx) {
    char* block = Cfg_NextBraced(&cursor);
    if (block == nullptr) {
        Cfg_Error(ctx, 319, cursor, kBraced);
        return nullptr;
    }
    // The entries the following values go to: the totals, or the listed precedences.
    uint32_t targets[8] = {0};
    // Values ahead of any "precedences" or "totals" go to the totals, entry 0.
    int targetCount = 1;
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        if (Abbreviates(word, "precedences", 4) || Str_EqualNoCase(word, "precs")) {
            char* list = Cfg_NextToken(&block);
            uint32_t numbers[8];
            // The room in `numbers`; `targets` has the same eight places, so the copy below cannot
            // overrun it.
            int count = 8;
            const char* end = nullptr;
            if (*list == '\0' || !Str_ParseNumberList(numbers, &count, list, &end, 0)) {
                Cfg_Error(ctx, 336, list, "Expected comma-separated list of precedence ranges");
                return nullptr;
            }
            // The new list replaces the earlier targets. Precedence p lives in entry p + 1: of the
            // numbers 0, 3 and 9 the first two give entries 1 and 4, and 9 is dropped for being
            // above 7.
            targetCount = 0;
            for (int i = 0; i < count; ++i) {
                if (numbers[i] <= 7) targets[targetCount++] = numbers[i] + 1;
            }
            // When no number was usable, the values that follow fall back to the totals.
            if (targetCount == 0) targets[targetCount++] = 0;
            continue;
        }
        if (Abbreviates(word, "totals", 5)) {
            targets[0] = 0;
            targetCount = 1;
            continue;
        }
        // Rates are stored in bytes per second: 1000 bit / 8 = 125 for a kbit, 125000 for a Mbit.
        // Plain bps needs the divisor, since an eighth is no whole factor.
        static const struct {
            const char* unit;
            int32_t site;
            int field;  // 0 bytes, 1 packets, 2 connections
            uint32_t factor;
            uint32_t divisor;
        } kUnits[] = {
            {"bps", 345, 0, 1, 8},  {"kbps", 345, 0, 125, 1}, {"mbps", 345, 0, 125000, 1},
            {"pps", 361, 1, 1, 1},  {"kpps", 361, 1, 1000, 1}, {"conns", 373, 2, 1, 1},
        };
        const auto* unit = &kUnits[0];
        while (unit != std::end(kUnits) && !Str_EqualNoCase(word, unit->unit)) ++unit;
        // An unknown word is passed over with a warning, and reading goes on with the next one.
        if (unit == std::end(kUnits)) {
            char message[128];
            Str_Format(message, sizeof message, "Unknown pipe limit name \"%s\"; ignoring", Cfg_EchoWord(ctx, word));
            Cfg_Warn(ctx, 384, message);
            continue;
        }
        uint32_t n = 0;
        if (!ReadNumber(&block, &n, kNoLimit, unit->site, "Expected numerical value", ctx)) return nullptr;
        // Multiplying comes first. 64 kbps gives 64 * 125 = 8000, 1000 bps gives 1000 / 8 = 125,
        // and the division drops remainders, so 7 bps ends as 0.
        uint32_t value = Cfg_SaturatingMul(n, unit->factor) / unit->divisor;
        // Without this step a rate too large to store would read as no limit at all.
        if (value == kNoLimit) value = kSaturated;
        // One value goes to each current target: after the precedences 0 and 3, "kbps 64" puts
        // 8000 in entries 1 and 4 and leaves the totals alone. The targets stay in force until the
        // next "precedences" or "totals", and a repeated unit overwrites.
        for (int i = 0; i < targetCount; ++i) {
            CfgPipeLimit& entry = limits[targets[i]];
            (unit->field == 0 ? entry.bytesPerSecond : unit->field == 1 ? entry.packetsPerSecond : entry.connections) =
                value;
        }
    }
    // The words were read through `block`, so this cursor still stands where Cfg_NextBraced left
    // it, behind the braces.
    return cursor;
}

const CfgPipe* Cfg_FindPipe(const char* name) {
    if (name == nullptr || *name == '\0') return nullptr;
    return s_index.Find(name);
}

const char* Cfg_PipeName(const CfgPipe* pipe) { return pipe ? pipe->name : nullptr; }

int32_t Cfg_InitPipeStore() {
    // The index goes first, because its entries would otherwise refer to records of the previous
    // store.
    s_index.Clear();
    s_index.Init();
    return VChunk_Init(&s_pipes, sizeof(CfgPipe), 0);
}

void Cfg_FreePipeStore() {
    // The index chains run through hashNext inside the records, so it is emptied while they still
    // exist.
    s_index.Clear();
    VChunk_Free(&s_pipes);
}

int32_t Cfg_StorePipe(const CfgPipe* pipe) {
    auto* stored = static_cast<CfgPipe*>(VChunk_Alloc(&s_pipes));
    if (stored == nullptr) return 0;
    *stored = *pipe;
    // The copy brought along the caller's link, which means nothing in this store.
    stored->hashNext = nullptr;
    // The index takes a position, and the record just allocated is the last one, at count - 1.
    // Nothing may be allocated from the store between the two steps.
    s_index.Add(s_pipes, s_pipes.count - 1);
    return 1;
}

// Begin has to come before any line, as it sets up the store and the index that ReadLine uses.
// Phases without work here answer 1.
int32_t CfgSect_Pipes(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        if (!Cfg_InitPipeStore()) return Cfg_ErrorNoLine(ctx, 421, kOutOfMemory);
        return 1;
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        return ReadLine(phase, rest, token, ctx);
    case CfgPhase_Free:
        Cfg_FreePipeStore();
        return 1;
    default:
        return 1;
    }
}

void Cfg_ExportPipeLimits(CfgPipeLimitsRec* block, const CfgPipeLimit* limits) {
    if (block == nullptr) return;
    // Cleared ahead of the null check, so a call without limits yields a zeroed block.
    std::memset(block, 0, sizeof *block);
    if (limits == nullptr) return;
    for (int i = 0; i < 9; ++i) {
        // A rate that would reach the marker is lowered to the largest value below it, and bit i
        // of `saturated` tells that it was cut.
        const uint32_t packets = limits[i].packetsPerSecond;
        if (packets == kNoLimit) {
            block->packetRates[i] = kNoLimit;
        } else if (packets >= kCfgPipeNoLimit) {
            block->packetRates[i] = kCfgPipeNoLimit - 1;
            block->saturated |= 1u << i;
        } else {
            block->packetRates[i] = packets;
        }
        const uint32_t bytes = limits[i].bytesPerSecond;
        if (bytes == kNoLimit) {
            block->bitRates[i] = kCfgPipeNoLimit;
        } else {
            // Every stored rate fits below the marker once in kbit/s.
            block->bitRates[i] = bytes / 125;
            if (bytes == kSaturated)
                block->saturated |= 1u << (9 + i);
        }
    }
}

// Counts disabled pipes too; the indexes for Cfg_GetPipe run from 0 to one below this.
uint32_t Cfg_GetPipeCount() { return s_pipes.count; }

int32_t Cfg_GetPipe(CfgOrigin* origin, CfgPipeRec* record, uint32_t index) {
    const CfgPipe* pipe = VChunk_At<CfgPipe>(s_pipes, index);
    // Tested before the outputs are cleared, so a call that returns 0 leaves them as they were.
    if (pipe == nullptr || origin == nullptr || record == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(record, 0, sizeof *record);
    origin->line = pipe->line;
    origin->disabled = pipe->disabled;
    static const char* const kGroupings[] = {"None",         "Per SrcPort", "Per SrcIP",    "Per SrcNet",   "Per DestPort",
                                             "Per DestIP",   "Per DestNet", "Per SrcIface", "Per DestIface"};
    Str_CopyN(record->name, sizeof record->name, pipe->name, sizeof record->name - 1);
    Str_Format(record->minPrecedence, sizeof record->minPrecedence, "%u", unsigned(pipe->minPrecedence));
    Str_Format(record->defPrecedence, sizeof record->defPrecedence, "%u", unsigned(pipe->defPrecedence));
    Str_Format(record->maxPrecedence, sizeof record->maxPrecedence, "%u", unsigned(pipe->maxPrecedence));
    // A grouping above 8 would read past the table, so it is shown as "None".
    Str_CopyN(record->grouping, sizeof record->grouping, kGroupings[pipe->grouping <= 8 ? pipe->grouping : 0],
              sizeof record->grouping - 1);
    // The net size matters only when grouping by network, source (3) or destination (6); for the
    // others the text stays empty.
    if (pipe->grouping == 3 || pipe->grouping == 6) {
        Str_Format(record->netSize, sizeof record->netSize, "%u", unsigned(pipe->netSize));
    }
    Cfg_ExportPipeLimits(&record->limits, pipe->limits);
    Cfg_ExportPipeLimits(&record->userLimits, pipe->userLimits);
    // Three answers: -1 without grouping, otherwise 1 or 0 for whether the line had a DYNAMIC
    // block.
    record->dynamicBalancing = pipe->grouping == 0 ? -1 : int32_t(pipe->dynamic);
    return 1;
}
