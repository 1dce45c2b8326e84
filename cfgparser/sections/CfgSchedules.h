// The schedule store, the SCHEDULES section and the TIMESPEC reader that the rule sections and
// the black and white lists share.
#pragma once

#include <cstdint>

#include "cfgparser/CfgAccessors.h"

struct CfgParseCtx;

// Reads "TIMESPEC { items }" into a zeroed record (start, stop and days only): `token` must be
// TIMESPEC and `text` the rest behind it. The record, or null after recording an error.
CfgScheduleRec* Cfg_ParseTimespec(CfgScheduleRec* record, char* token, char* text,
                                  CfgParseCtx* ctx);

// A new zeroed record at the end of the store, or null; Cfg_IndexSchedule enters it for
// Cfg_FindSchedule once its name is final.
CfgScheduleRec* Cfg_NewSchedule();
void Cfg_IndexSchedule(CfgScheduleRec* record);
// The first stored schedule of that name (any case), inline ones included, or null.
CfgScheduleRec* Cfg_FindSchedule(const char* name);

// Up to `*count` (12) comma-separated ranges "h[:mm] - h[:mm]"; `*count` becomes the number
// read (0 on failure) and `*end` the position behind the list. 1, or 0 for a malformed list.
int32_t Cfg_ParseDayRanges(const char* text, CfgTimespecRange* ranges, uint32_t* count,
                           const char** end);
// Sorts the day's ranges and folds those that overlap or touch.
void Cfg_MergeDayRanges(CfgTimespecDay* day);
// "yyyy[-m[-d]][T h[:m[:s]]]"; 1 with `*end` behind it, or 0 for a malformed or impossible date.
int32_t Cfg_ParseDateTime(const char* text, CfgDateTime* when, const char** end);

uint32_t Cfg_ScheduleCount();
const CfgScheduleRec* Cfg_ScheduleAt(uint32_t index);
