// SCHEDULES: "<name> TIMESPEC { MON 8-17 ... START <date-time> STOP <date-time> }".
#include "cfgparser/sections/CfgSchedules.h"

#include <cstring>

#include "cfgparser/CfgTokenizer.h"
#include "cfgparser/engine/CfgEngine.h"
#include "cfgparser/engine/CfgNameIndex.h"
#include "cfgparser/engine/CfgStore.h"
#include "cfgparser/sections/CfgSections.h"
#include "foundation/Ascii.h"
#include "foundation/Format.h"
#include "foundation/StrNumber.h"

namespace {

// Reads the SCHEDULES section into a store of named weekly time tables and offers the TIMESPEC
// reader to other sections. CfgSect_Schedules sets up the store at Begin, sends each entry to
// ReadScheduleLine and drops everything at Free. An entry is allocated, named and indexed first,
// then Cfg_ParseTimespec fills its days, start and stop through the range and date readers, which
// work in place on the braced text and report where they stopped. The chunk s_schedules owns the
// records and s_index finds them by name, so Begin has to come before any line and both are
// released together.
constexpr const char* kOutOfMemory = "Out of memory allocating configuration data";
constexpr uint16_t kMinutesPerDay = 1440;

// The stored form: the exported record first, so that a record pointer is the schedule.
struct CfgSchedule {
    CfgScheduleRec rec;
    CfgSchedule* hashNext;
};

const char* ScheduleName(const CfgSchedule* schedule) { return schedule->rec.name; }

VChunk s_schedules;
CfgNameIndex<CfgSchedule, ScheduleName> s_index;

struct DayKeyword {
    const char* keyword;
    const char* shown;
    // Number handed to Cfg_Error when this day's range list is malformed, so that each day reports
    // its own.
    int32_t site;
};

constexpr DayKeyword kDays[7] = {
    {"MON", "Mon", 244}, {"TUE", "Tue", 248}, {"WED", "Wed", 252}, {"THU", "Thu", 256},
    {"FRI", "Fri", 260}, {"SAT", "Sat", 264}, {"SUN", "Sun", 268},
};

const char* SkipBlanks(const char* p) {
    while (Ascii_IsBlank(*p)) ++p;
    return p;
}

// One or two decimal digits after optional blanks, at most `max`.
bool ReadSmall(const char** at, uint32_t max, uint32_t* value) {
    const char* p = SkipBlanks(*at);
    if (!Ascii_IsDigit(*p)) return false;
    uint32_t v = uint32_t(*p++ - '0');
    // A third digit is not refused here but left for the caller: "123" with a max of 59 yields 12
    // and leaves "3" at *at. On failure neither *value nor *at changes.
    if (Ascii_IsDigit(*p)) v = v * 10 + uint32_t(*p++ - '0');
    if (v > max) return false;
    *value = v;
    *at = p;
    return true;
}

// "h" or "h:mm" (no blank around the colon); 24 takes no minutes.
bool ReadTime(const char** at, uint16_t* minutes) {
    uint32_t hour = 0;
    uint32_t minute = 0;
    const char* p = *at;
    // Times become minutes since midnight: "8:30" gives 8 * 60 + 30 = 510. Hour 24 is allowed so
    // that a range can run to the end of the day, "18-24" being 1080 to 1440.
    if (!ReadSmall(&p, 24, &hour)) return false;
    if (*p == ':') {
        ++p;
        if (!ReadSmall(&p, 59, &minute)) return false;
    }
    if (hour == 24 && minute != 0) return false;
    *minutes = uint16_t(hour * 60 + minute);
    *at = p;
    return true;
}

bool LeapYear(uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 0 to 12, which the caller ensures through ReadSmall, since it indexes the
// table directly. February gives 29 in 2024 and 2000, but 28 in 1900.
uint32_t DaysIn(uint32_t month, uint32_t year) {
    static const uint8_t kDaysIn[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 0) return 99;  // no month, no limit
    return month == 2 && LeapYear(year) ? 29 : kDaysIn[month - 1];
}

// Start later than stop, field by field.
bool Later(const CfgDateTime& a, const CfgDateTime& b) {
    const uint32_t left[] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
    const uint32_t right[] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
    // The first field that differs decides, from year down to second, and equal times are not
    // later.
    for (size_t i = 0; i < 6; ++i) {
        if (left[i] != right[i]) return left[i] > right[i];
    }
    return false;
}

int32_t ReadScheduleLine(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    CfgScheduleRec* rec = Cfg_NewSchedule();
    if (rec == nullptr) return Cfg_ErrorNoLine(ctx, 889, kOutOfMemory);
    if (!Cfg_CheckName(token, ctx)) return 0;
    Str_CopyN(rec->name, sizeof rec->name, token, sizeof rec->name - 1);
    // The name goes into the index before the TIMESPEC is read, so an entry that fails further on
    // can still be found by name.
    Cfg_IndexSchedule(rec);
    char* cursor = rest;
    char* keyword = Cfg_NextToken(&cursor);
    if (*keyword == '\0') return Cfg_Error(ctx, 903, keyword, "Unexpected end of line");
    if (Cfg_ParseTimespec(rec, keyword, cursor, ctx) == nullptr) return 0;
    rec->line = uint32_t(ctx->line);
    // A RemLine entry is parsed and checked like a normal one and differs only in this flag.
    rec->disabled = phase == CfgPhase_RemLine ? 1 : 0;
    return 1;
}

}  // namespace

int32_t Cfg_ParseDayRanges(const char* text, CfgTimespecRange* ranges, uint32_t* count,
                           const char** end) {
    // On entry *count is the room in `ranges`, on return the number read. A caller that reuses the
    // variable must set it again before each call.
    uint32_t capacity = *count;
    std::memset(ranges, 0, sizeof *ranges * capacity);
    *count = 0;
    const char* p = text;
    for (uint32_t n = 0; n < capacity;) {
        uint16_t from = 0;
        uint16_t to = 0;
        if (!ReadTime(&p, &from)) break;
        p = SkipBlanks(p);
        if (*p != '-') break;
        ++p;
        // A range may not run backwards, so one that crosses midnight has to be split: "22-6" is
        // refused, "0-6, 22-24" is accepted. Equal ends pass.
        if (!ReadTime(&p, &to) || from > to) break;
        ranges[n++] = {from, to};
        p = SkipBlanks(p);
        if (*p == ',') {
            ++p;
            // With room left, a comma demands another range, so "8-12," fails. Once the array is
            // full the list ends successfully behind the comma and the remaining text is the
            // caller's.
            if (n < capacity) continue;
        }
        *count = n;
        *end = p;
        return 1;
    }
    // Ranges read before the fault are wiped too, so a failed list leaves no partial day behind.
    std::memset(ranges, 0, sizeof *ranges * capacity);
    *end = p;
    return 0;
}

void Cfg_MergeDayRanges(CfgTimespecDay* day) {
    uint32_t n = day->count < kCfgTimespecRanges ? day->count : kCfgTimespecRanges;
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (uint32_t i = 1; i < n; ++i) {
            // The comparison must stay strict: swapping equal starts would set `swapped` on every
            // pass and the loop would not end.
            if (day->ranges[i].start < day->ranges[i - 1].start) {
                CfgTimespecRange t = day->ranges[i];
                day->ranges[i] = day->ranges[i - 1];
                day->ranges[i - 1] = t;
                swapped = true;
            }
        }
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) {
        CfgTimespecRange r = day->ranges[i];
        // Sorted starts mean only the last kept range can meet the next one. 12-13, 8-12 and 13-17
        // sort to 480-720, 720-780 and 780-1020 and fold into 480-1020. The end grows only if the
        // new one is later, so a range inside another does not shorten it.
        if (kept && r.start <= day->ranges[kept - 1].end) {
            if (r.end > day->ranges[kept - 1].end) day->ranges[kept - 1].end = r.end;
        } else {
            day->ranges[kept++] = r;
        }
    }
    for (uint32_t i = kept; i < n; ++i) day->ranges[i] = {0, 0};
    day->count = kept;
}

int32_t Cfg_ParseDateTime(const char* text, CfgDateTime* when, const char** end) {
    *when = {};
    // Parts collect in a local copy, so a malformed date leaves *when zeroed rather than half
    // filled, and *end untouched.
    CfgDateTime out{};
    const char* p = SkipBlanks(text);
    uint32_t year = 0;
    for (int i = 0; i < 4; ++i, ++p) {
        if (!Ascii_IsDigit(*p)) return 0;
        year = year * 10 + uint32_t(*p - '0');
    }
    if (Ascii_IsDigit(*p)) return 0;
    out.year = uint16_t(year);
    p = SkipBlanks(p);
    if (*p == '-') {
        ++p;
        uint32_t month = 0;
        if (!ReadSmall(&p, 12, &month)) return 0;
        out.month = uint8_t(month);
        p = SkipBlanks(p);
        if (*p == '-') {
            ++p;
            uint32_t day = 0;
            // The day limit follows the month and year just read: "2024-2-29" passes, "2023-2-29"
            // does not.
            if (!ReadSmall(&p, DaysIn(month, year), &day)) return 0;
            out.day = uint8_t(day);
            p = SkipBlanks(p);
        }
        // A time is looked for only after a month, so for "2024T10" the date ends at the T and
        // *end points there.
        if (*p == 'T' || *p == 't') {
            ++p;
            uint32_t hour = 0, minute = 0, second = 0;
            if (!ReadSmall(&p, 23, &hour)) return 0;
            p = SkipBlanks(p);
            if (*p == ':') {
                ++p;
                if (!ReadSmall(&p, 59, &minute)) return 0;
                p = SkipBlanks(p);
                if (*p == ':') {
                    ++p;
                    if (!ReadSmall(&p, 59, &second)) return 0;
                    p = SkipBlanks(p);
                }
            }
            out.hour = uint8_t(hour);
            out.minute = uint8_t(minute);
            out.second = uint8_t(second);
        }
    }
    *when = out;
    *end = p;
    return 1;
}

CfgScheduleRec* Cfg_ParseTimespec(CfgScheduleRec* record, char* token, char* text,
                                  CfgParseCtx* ctx) {
    if (!Str_EqualNoCase(token, "TIMESPEC")) {
        Cfg_Error(ctx, 215, token, "Expected TIMESPEC");
        return nullptr;
    }
    char* cursor = text;
    char* block = Cfg_NextBraced(&cursor);
    if (block == nullptr) {
        Cfg_Error(ctx, 222, text, "Expected braced section");
        return nullptr;
    }
    for (char* word = Cfg_NextToken(&block); *word; word = Cfg_NextToken(&block)) {
        int day = -1;
        for (int d = 0; d < 7 && day < 0; ++d) {
            if (Str_EqualNoCase(word, kDays[d].keyword)) day = d;
        }
        const char* end = block;
        if (day >= 0) {
            CfgTimespecDay& into = record->days[day];
            // The count is reset to the full room and the reader clears the array, so a day named
            // twice keeps only its last list.
            into.count = kCfgTimespecRanges;
            if (!Cfg_ParseDayRanges(block, into.ranges, &into.count, &end)) {
                Cfg_Error(ctx, kDays[day].site, word,
                          Str_FormatTemp("Failed to parse schedule for %s", kDays[day].shown));
                return nullptr;
            }
            Cfg_MergeDayRanges(&into);
        } else if (Str_EqualNoCase(word, "START") || Str_EqualNoCase(word, "STOP")) {
            bool start = Str_EqualNoCase(word, "START");
            if (!Cfg_ParseDateTime(block, start ? &record->start : &record->stop, &end)) {
                Cfg_Error(ctx, start ? 274 : 281, word,
                          start ? "Failed to parse start date" : "Failed to parse end date");
                return nullptr;
            }
        } else {
            Cfg_Error(ctx, 285, word, "Unknown parameter in TIMESPEC section");
            return nullptr;
        }
        // The range and date readers take raw text straight from the block, not tokens, so the
        // tokenizer has to resume where they stopped.
        block = const_cast<char*>(end);
    }
    if (Later(record->start, record->stop)) {
        Cfg_Warn(ctx, 344,
                 "Schedule start date is greater then schedule end date, this schedule will "
                 "never trigger");
    }
    return record;
}

CfgScheduleRec* Cfg_NewSchedule() {
    auto* schedule = static_cast<CfgSchedule*>(VChunk_Alloc(&s_schedules));
    return schedule ? &schedule->rec : nullptr;
}

void Cfg_IndexSchedule(CfgScheduleRec* record) {
    // The index takes a position in the chunk, not a pointer. Searching from the end finds a
    // record just made on the first step; a pointer not in the store is ignored.
    for (uint32_t i = s_schedules.count; i-- > 0;) {
        if (&VChunk_At<CfgSchedule>(s_schedules, i)->rec == record) {
            s_index.Add(s_schedules, i);
            return;
        }
    }
}

CfgScheduleRec* Cfg_FindSchedule(const char* name) {
    CfgSchedule* schedule = s_index.Find(name);
    return schedule ? &schedule->rec : nullptr;
}

uint32_t Cfg_ScheduleCount() { return s_schedules.count; }

const CfgScheduleRec* Cfg_ScheduleAt(uint32_t index) {
    const CfgSchedule* schedule = VChunk_At<CfgSchedule>(s_schedules, index);
    return schedule ? &schedule->rec : nullptr;
}

int32_t CfgSect_Schedules(int32_t phase, char* rest, char* token, CfgParseCtx* ctx) {
    switch (phase) {
    case CfgPhase_Begin:
        s_index.Init();
        if (!VChunk_Init(&s_schedules, sizeof(CfgSchedule), 0)) {
            return Cfg_ErrorNoLine(ctx, 581, kOutOfMemory);
        }
        return 1;
    case CfgPhase_Line:
    case CfgPhase_RemLine:
        return ReadScheduleLine(phase, rest, token, ctx);
    case CfgPhase_Free:
        // The index refers to entries of the chunk, so neither may outlive the other. Record
        // pointers handed out earlier end here as well.
        VChunk_Free(&s_schedules);
        s_index.Clear();
        return 1;
    default:
        return 1;
    }
}
