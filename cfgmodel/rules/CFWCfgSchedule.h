// SCHEDULES: named time schedules, and the time specification that schedules, rules with a
// schedule of their own and list hosts share.
#pragma once

#include <cstdint>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/rules/CFWCfgNamedRowsSect.h"
#include "platform/CString.h"

struct CfgDateTime;
struct CfgTimespecDay;

// year 0: not set.
struct CFWCfgDateTime {
    uint16_t year = 0;
    uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const CFWCfgDateTime&) const = default;
    bool IsSet() const { return year != 0; }
};

struct CFWCfgTimeRange {
    uint16_t start = 0;  // minutes from midnight, 0 to 1440
    uint16_t end = 0;
    bool operator==(const CFWCfgTimeRange&) const = default;
};

struct CFWCfgDayRecord {
    static constexpr uint32_t kMaxRanges = 12;
    CFWCfgTimeRange ranges[kMaxRanges];
    uint32_t count = 0;
    bool operator==(const CFWCfgDayRecord&) const = default;
    bool IsEmpty() const;
};

// Copies of the parser's fields, field by field; a day's count above 12 is taken as 12.
CFWCfgDateTime DateTimeFromRecord(const CfgDateTime& record);
CFWCfgDayRecord DayFromRecord(const CfgTimespecDay& record);

class CFWCfgTimeSpec {
public:
    CFWCfgTimeSpec();
    virtual ~CFWCfgTimeSpec() = default;

    void SetStart(const CFWCfgDateTime* value, int* changed);
    void SetStop(const CFWCfgDateTime* value, int* changed);
    void SetDay(const CFWCfgDayRecord* day, int index, int* changed);
    bool IsEmpty() const;
    bool IsUnset() const;
    bool IsStartEqual(const CFWCfgDateTime& value) const { return m_start == value; }
    bool IsStopEqual(const CFWCfgDateTime& value) const { return m_stop == value; }
    bool IsDayEqual(int index, const CFWCfgDayRecord* day) const;
    const CFWCfgDayRecord& GetDay(int index) const { return m_days[index]; }
    const CFWCfgDateTime& GetStart() const { return m_start; }
    const CFWCfgDateTime& GetStop() const { return m_stop; }
    bool operator==(const CFWCfgTimeSpec& other) const;

    // The 8.x TIMESPEC clause and the 9.x day and date attributes. A date the 9.x
    // configuration cannot hold files a WARNING naming `entry` (the schedule, or the rule or
    // host that owns the time specification).
    CString WriteText() const;
    CString WriteXML(const CFWCfgItem* entry) const;

    static CString RangeText(const CFWCfgDayRecord& day);
    // 8.x: "2004-09-05", "2003-01-01T12"; XML: "2004-09-05 00:00:00". Empty when not set.
    static CString DateTimeText(const CFWCfgDateTime& value, bool xml);

private:
    CFWCfgDateTime m_start;
    CFWCfgDateTime m_stop;
    CFWCfgDayRecord m_days[7];
};

class CFWCfgSchedule : public CFWCfgItem {
public:
    explicit CFWCfgSchedule(CFWCfgSect* section) : CFWCfgItem(section) {}

    bool Validate() override;
    CString GetName() const override { return m_name; }
    const char* GetNameSz() const override { return m_name; }
    void SetName(const CString& name) override { Rename(m_name, name); }
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;

    void SetStart(const CFWCfgDateTime* value);
    void SetStop(const CFWCfgDateTime* value);
    void SetDay(const CFWCfgDayRecord* day, int index);
    const CFWCfgTimeSpec& GetTimeSpec() const { return m_timeSpec; }
    bool IsSameSchedule(const CFWCfgSchedule& other) const;

private:
    CString m_name;
    CFWCfgTimeSpec m_timeSpec;
};

class CFWCfgSchedulesSect : public CFWCfgNamedRowsSect {
public:
    CFWCfgSchedulesSect(CFWCfg* document, CFWCfgSect* parentSection);

    bool HasContent() override;
    bool Parse() override;
    bool IsItemUnique(CFWCfgItem* entry) override;
    CFWCfgItem* CreateItem() override;
};
