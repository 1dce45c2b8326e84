// HWM ("SENSOR { <type> <number> [NAME "..."] [MIN x] [MAX y] [ENABLE|DISABLE] }") and
// DEVICEMONITOR ("NAME <name> <keyword> <value>..."), with their accessor pairs.
#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgSections.h"
#include "foundation/Format.h"
#include "foundation/StrNumber.h"

namespace {

// Parses sensor and device monitor lines into two separate chunk stores and hands the stored
// records out by index. Each section handler prepares its store at the Begin phase, passes each
// line to a reader, and drops the store at the Free phase, so the getters have data only between
// those points. The readers take a fresh record first and fill it in word by word. An error is
// reported with a site number and ends the line. Disabled lines are parsed like live ones and only
// marked, so a caller has to look at the origin's disabled field.
constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";
constexpr const char* kEndOfLine = "Unexpected end of line";

// ---- sensors ----

struct CfgHwmSensor {
    char name[32];
    char unit[32];
    uint16_t number;
    uint16_t type;
    // Each limit is held twice: as mantissa and exponent, which decide whether the sensor is on by
    // default, and as the typed text, which is what the getter returns.
    int32_t minMantissa;
    int32_t minExponent;
    int32_t maxMantissa;
    int32_t maxExponent;
    uint32_t flags;
    int32_t line;
    int32_t disabled;
    char minText[32];
    char maxText[32];
};

struct SensorType {
    const char* keyword;
    const char* unit;
};
// The order matters: a sensor's type number is its position here plus one, so TEMP is 1 and GPIO
// is 4. Inserting a row in the middle would renumber the types that callers receive.
constexpr SensorType kSensorTypes[] = {{"TEMP", "C"}, {"VOLT", "V"}, {"FANRPM", "RPM"}, {"GPIO", ""}};

VChunk s_sensors;

// Reads one limit value from the block and moves the block cursor past it. The missing and bad
// arguments are the error sites for an absent and a malformed value. False means the error is
// already recorded, so the caller just returns 0. The text buffer must hold at least 32 bytes,
// since up to 31 characters and a terminator are written.
bool ReadLimit(char** block, int32_t missing, int32_t bad, int32_t* mantissa, int32_t* exponent, char* text,
               CfgParseCtx* ctx) {
    char* word = Cfg_NextToken(block);
    if (*word == '\0') return Cfg_Error(ctx, missing, word, kEndOfLine), false;
    if (!Cfg_ParseDecimal(mantissa, exponent, word)) {
        return Cfg_ErrorF(ctx, bad, word, "Not a valid float value \"%s\"", Cfg_EchoWord(ctx, word)), false;
    }
    Str_CopyN(text, 32, word, 31);
    return true;
}

// Fills one sensor from the braced block. Words may come in any order, and a repeated keyword
// overwrites the earlier value. The checks that need the whole block, ENABLE against DISABLE and
// the required type, wait until the loop has ended.
int32_t ReadSensor(int32_t phase, char* rest, CfgParseCtx* ctx) {
    auto* sensor = static_cast<CfgHwmSensor*>(VChunk_Alloc(&s_sensors));
    if (sensor == nullptr) return Cfg_ErrorNoLine(ctx, 304, kOutOfMemory);
    char* cursor = rest;
    char* block = Cfg_NextBraced(&cursor);
    if (block == nullptr) return Cfg_Error(ctx, 316, rest, "Expected braced section");
    bool stats = false, enable = false, disable = false;
    // The tokenizer signals the end with an empty word, not a null pointer, so the loop tests the
    // first character.
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        const SensorType* type = nullptr;
        for (const SensorType& t : kSensorTypes) {
            if (Str_EqualNoCase(word, t.keyword)) type = &t;
        }
        if (type) {
            char* number = Cfg_NextToken(&block);
            uint32_t n = 0;
            if (*number == '\0') return Cfg_Error(ctx, 333, number, kEndOfLine);
            if (Str_ParseULong(&n, number, -1, nullptr, 10) == 0 || n > 0xFFFF) {
                return Cfg_Error(ctx, 333, number, "Expected numerical 16-bit value");
            }
            // The pointer difference gives the table position: for VOLT it is 1, so the type
            // becomes 2. Zero stays free to mean that no type was given, which the check after the
            // loop relies on.
            sensor->type = uint16_t(type - kSensorTypes + 1);
            sensor->number = uint16_t(n);
            Str_CopyN(sensor->unit, sizeof sensor->unit, type->unit, sizeof sensor->unit - 1);
        } else if (Str_EqualNoCase(word, "NAME")) {
            char* name = Cfg_NextQuoted(&block);
            if (name == nullptr) return Cfg_Error(ctx, 343, nullptr, "Expected quoted string value");
            Str_CopyN(sensor->name, sizeof sensor->name, name, sizeof sensor->name - 1);
        } else if (Str_EqualNoCase(word, "UNIT")) {
            // The quoted value must be present and is consumed, but it is not stored; the unit
            // comes from the type table.
            if (Cfg_NextQuoted(&block) == nullptr) return Cfg_Error(ctx, 349, nullptr, "Expected quoted string value");
            Cfg_Warn(ctx, 350, "The UNIT flag is depricated");
        } else if (Str_EqualNoCase(word, "MIN")) {
            if (!ReadLimit(&block, 354, 356, &sensor->minMantissa, &sensor->minExponent, sensor->minText, ctx)) return 0;
        } else if (Str_EqualNoCase(word, "MAX")) {
            if (!ReadLimit(&block, 354, 356, &sensor->maxMantissa, &sensor->maxExponent, sensor->maxText, ctx)) return 0;
        } else if (Str_EqualNoCase(word, "STATS")) {
            Cfg_Warn(ctx, 373, "The STATS flag is depricated");
            stats = true;
        } else if (Str_EqualNoCase(word, "ENABLE")) {
            enable = true;
        } else if (Str_EqualNoCase(word, "DISABLE")) {
            disable = true;
        } else {
            return Cfg_ErrorF(ctx, 380, word, "Unknown argument: \"%s\"", Cfg_EchoWord(ctx, word));
        }
    }
    if (enable && disable) return Cfg_Error(ctx, 385, nullptr, "ENABLE and DISABLE can not both be defined");
    // An explicit ENABLE or DISABLE decides. Without either, a nonzero limit or STATS turns the
    // sensor on: TEMP 1 MAX 80 is enabled, while TEMP 1 alone is not. The mantissas are read even
    // when no limit was given, so this counts on new records being zero-filled.
    bool enabled = enable || (!disable && (sensor->minMantissa != 0 || sensor->maxMantissa != 0 || stats));
    sensor->flags = enabled ? 1 : 0;
    if (sensor->type == 0) return Cfg_Error(ctx, 411, nullptr, "Bad SENSOR entry, missing <type> <number>");
    sensor->line = ctx->line;
    sensor->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    return 1;
}

// ---- device monitors ----

// A monitor is kept as it is handed out, with its origin.
struct CfgDevMonitor {
    CfgDevMonitorRec rec;
    int32_t line;
    int32_t disabled;
};

VChunk s_monitors;
// Counts the lines of the section, including disabled ones and those that store no monitor; it
// supplies the default message id.
uint32_t s_monitorLines = 0;

// Handles one monitor line. A line that does not start with NAME is accepted without storing
// anything, but it has already been counted.
int32_t ReadMonitor(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    ++s_monitorLines;
    if (!Str_EqualNoCase(token, "NAME")) return 1;
    auto* stored = static_cast<CfgDevMonitor*>(VChunk_Alloc(&s_monitors));
    if (stored == nullptr) return Cfg_ErrorNoLine(ctx, 198, kOutOfMemory);
    CfgDevMonitorRec* monitor = &stored->rec;
    // The default id is the line's position in the section: a monitor on the third line gets 3,
    // even if the first two lines stored nothing. MESSAGE_ID replaces it.
    monitor->messageId = s_monitorLines;
    monitor->sampleTime = 120;
    monitor->backoffSeconds = 60;
    char* cursor = rest;
    char* name = Cfg_NextToken(&cursor);
    if (*name == '\0') return Cfg_Error(ctx, 208, name, kEndOfLine);
    Str_CopyN(monitor->name, sizeof monitor->name, name, sizeof monitor->name - 1);
    for (char* word = Cfg_NextToken(&cursor); *word; word = Cfg_NextToken(&cursor)) {
        // The table is built inside the loop because its pointers lead into the current record.
        // Flag bits 1, 2 and 4 record which of the first three settings were given; a flag of 0
        // means the setting leaves no mark there.
        struct Number {
            const char* keyword;
            int32_t site;
            uint32_t* into;
            uint32_t flag;
        } numbers[] = {
            {"HIGH_THRESHOLD", 217, &monitor->highThreshold, 1}, {"LOW_THRESHOLD", 223, &monitor->lowThreshold, 2},
            {"SAMPLE_TIME", 231, &monitor->sampleTime, 4},       {"BACKOFF_SECONDS", 247, &monitor->backoffSeconds, 0},
            {"MESSAGE_ID", 252, &monitor->messageId, 0},
        };
        const Number* number = nullptr;
        for (const Number& n : numbers) {
            if (Str_EqualNoCase(word, n.keyword)) number = &n;
        }
        char* value = nullptr;
        // Known keywords all take a value, so it is fetched once here. For an unknown word the
        // value stays null, which leads to the error branch below.
        if (number || Str_EqualNoCase(word, "CONTINUOUS")) {
            value = Cfg_NextToken(&cursor);
            if (*value == '\0') return Cfg_Error(ctx, number ? number->site : 240, value, kEndOfLine);
        }
        if (number) {
            if (Str_ParseULong(number->into, value, -1, nullptr, 10) == 0) {
                return Cfg_Error(ctx, number->site, value, "Expected numerical value");
            }
            monitor->flags |= number->flag;
            // The default id is an ordinary number too, so this separate mark is what tells a
            // configured id from a counted one.
            if (number->into == &monitor->messageId) monitor->messageIdGiven = 1;
        } else if (value) {
            int32_t on = 0;
            if (!Cfg_ParseBool(value, &on)) return Cfg_Error(ctx, 240, value, "Expected boolean expression");
            // Bit 8 can be switched both ways, and the last CONTINUOUS on the line wins: flags 5
            // become 13 when on, and 5 again when a later one turns it off.
            monitor->flags = on ? (monitor->flags | 8u) : (monitor->flags & ~8u);
        } else {
            return Cfg_Error(ctx, 259, word, "DEVICEMONITOR failed to initialize due to unknown parameter");
        }
    }
    stored->line = ctx->line;
    stored->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    return 1;
}

}  // namespace

int32_t CfgSect_Hwm(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        return VChunk_Init(&s_sensors, sizeof(CfgHwmSensor), 0) ? 1 : Cfg_ErrorNoLine(ctx, 569, kOutOfMemory);
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        if (!Str_EqualNoCase(token, "SENSOR")) return Cfg_Error(ctx, 742, token, "Unknown argument");
        return ReadSensor(phase, rest, ctx);
    case CfgPhase_Free:
        VChunk_Free(&s_sensors);
        return 1;
    default:
        return 1;
    }
}

int32_t CfgSect_DeviceMonitor(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        // A store that cannot be set up shows at the first monitor line (S198).
        s_monitorLines = 0;
        VChunk_Init(&s_monitors, sizeof(CfgDevMonitor), 0);
        return 1;
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        return ReadMonitor(phase, rest, token, ctx);
    case CfgPhase_Free:
        VChunk_Free(&s_monitors);
        return 1;
    default:
        return 1;
    }
}

uint32_t Cfg_GetHwmSensorCount() { return s_sensors.count; }

// Copies the sensor into the caller's two structures, which are cleared first. It returns 0 and
// writes nothing when there is no sensor at the index or an output pointer is null.
int32_t Cfg_GetHwmSensor(CfgOrigin* origin, CfgHwmSensorRec* record, uint32_t index) {
    const CfgHwmSensor* sensor = VChunk_At<CfgHwmSensor>(s_sensors, index);
    if (sensor == nullptr || origin == nullptr || record == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(record, 0, sizeof *record);
    origin->disabled = sensor->disabled;
    origin->line = sensor->line;
    Str_CopyN(record->name, sizeof record->name, sensor->name, 31);
    Str_CopyN(record->unit, sizeof record->unit, sensor->unit, 31);
    record->number = sensor->number;
    record->type = sensor->type;
    Str_CopyN(record->min, sizeof record->min, sensor->minText, 31);
    Str_CopyN(record->max, sizeof record->max, sensor->maxText, 31);
    record->flags = sensor->flags;
    return 1;
}

uint32_t Cfg_GetDevMonitorCount() { return s_monitors.count; }

int32_t Cfg_GetDevMonitor(CfgOrigin* origin, CfgDevMonitorRec* record, uint32_t index) {
    const CfgDevMonitor* monitor = VChunk_At<CfgDevMonitor>(s_monitors, index);
    if (monitor == nullptr || origin == nullptr || record == nullptr) return 0;
    origin->disabled = monitor->disabled;
    origin->line = monitor->line;
    *record = monitor->rec;
    // Only the four bits that the reader sets, 1, 2, 4 and 8, are passed on.
    record->flags &= 0xF;
    return 1;
}
