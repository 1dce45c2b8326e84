/*
 * Holds weekly schedules, each made of seven days of minute ranges with an optional start and stop
 * date, and writes them as TIMESPEC text or as ScheduleProfile XML. Parse converts the parser's
 * records to the model's value types and passes them through the schedule's setters, which mark a
 * modification only when a value differs. The time specification does the comparing and
 * formatting, while the schedule adds the name, the comment and the validation. On the XML path a
 * date outside a fixed range raises a warning and may be replaced by a bound.
 */
#include "cfgmodel/rules/CFWCfgSchedule.h"

#include <cstring>
#include <ctime>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgparser/CfgAccessors.h"

namespace {

const char kDescription[] =
    "################### SCHEDULES - Time schedules\r\n"
    "#Syntax:\r\n"
    "# <name> TIMESPEC {[MON <time>] [TUE <time>] [WED <time>] [THU <time>] [FRI <time>]\r\n"
    "#                  [SAT <time>] [SUN <time>] [START <date-time>] [STOP <date-time>]}\r\n"
    "#\r\n"
    "# <time> format:\r\n"
    "#   hh:mm - hh:mm, hh:mm - hh:mm\r\n"
    "# Examples:\r\n"
    "#    08-17\r\n"
    "#    08-12, 13-17\r\n"
    "#    08:30-09:30\r\n"
    "#\r\n"
    "# <date-time> format:\r\n"
    "#   YYYY:MM:DDThh:mm:ss\r\n"
    "# Examples:\r\n"
    "#    2003-01-01T12:00\r\n"
    "#    2004-09-05\r\n"
    "#\r\n";

// Both day tables share the index of m_days, 0 for Monday to 6 for Sunday, so their order must
// stay in step with it.
const char* const kDayKeywords[7] = {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};
const char* const kDayAttributes[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// Takes minutes since midnight and drops the minutes on a full hour: 510 gives "08:30", 480 gives
// "08" and 1440 gives "24".
void AppendTime(CString& text, unsigned minutes)
{
    text.AppendFormat("%02u", minutes / 60);
    if (minutes % 60)
        text.AppendFormat(":%02u", minutes % 60);
}

}  // namespace

bool CFWCfgDayRecord::IsEmpty() const
{
    // A count alone makes the day non-empty, even if its range is 0 to 0; with a count of 0 the
    // stored times still decide.
    if (count != 0)
        return false;
    for (const CFWCfgTimeRange& range : ranges) {
        if (range.start || range.end)
            return false;
    }
    return true;
}

CFWCfgDateTime DateTimeFromRecord(const CfgDateTime& record)
{
    CFWCfgDateTime value;
    value.year = record.year;
    value.month = record.month;
    value.day = record.day;
    value.hour = record.hour;
    value.minute = record.minute;
    value.second = record.second;
    return value;
}

CFWCfgDayRecord DayFromRecord(const CfgTimespecDay& record)
{
    CFWCfgDayRecord day;
    for (uint32_t i = 0; i < CFWCfgDayRecord::kMaxRanges && i < kCfgTimespecRanges; ++i) {
        day.ranges[i].start = record.ranges[i].start;
        day.ranges[i].end = record.ranges[i].end;
    }
    // The count is capped to the ranges that fit, so the loss can't be seen in the result; Parse
    // checks the record's own count to warn about it.
    day.count = record.count > CFWCfgDayRecord::kMaxRanges ? CFWCfgDayRecord::kMaxRanges : record.count;
    return day;
}

// ---- the time specification ----

CFWCfgTimeSpec::CFWCfgTimeSpec()
{
    // A new specification covers the full week, minute 0 to 1440 on each day, which is written as
    // "00-24". It is therefore not empty until its days are replaced.
    for (CFWCfgDayRecord& day : m_days) {
        day.ranges[0] = {0, 1440};
        day.count = 1;
    }
}

// A null value returns before *changed is touched, so the caller must set the flag to 0
// beforehand. SetStop and SetDay behave the same way.
void CFWCfgTimeSpec::SetStart(const CFWCfgDateTime* value, int* changed)
{
    if (!value)
        return;
    if (changed)
        *changed = 0;
    if (!(m_start == *value)) {
        m_start = *value;
        if (changed)
            *changed = 1;
    }
}

void CFWCfgTimeSpec::SetStop(const CFWCfgDateTime* value, int* changed)
{
    if (!value)
        return;
    if (changed)
        *changed = 0;
    if (!(m_stop == *value)) {
        m_stop = *value;
        if (changed)
            *changed = 1;
    }
}

void CFWCfgTimeSpec::SetDay(const CFWCfgDayRecord* day, int index, int* changed)
{
    // A bad index or a null day leaves both the stored days and *changed as they were.
    if (!day || index < 0 || index > 6)
        return;
    if (changed)
        *changed = 0;
    if (!(m_days[index] == *day)) {
        m_days[index] = *day;
        if (changed)
            *changed = 1;
    }
}

// Looks at the days only; IsUnset also takes the two dates into account.
bool CFWCfgTimeSpec::IsEmpty() const
{
    for (const CFWCfgDayRecord& day : m_days) {
        if (!day.IsEmpty())
            return false;
    }
    return true;
}

bool CFWCfgTimeSpec::IsUnset() const { return IsEmpty() && !m_start.IsSet() && !m_stop.IsSet(); }

bool CFWCfgTimeSpec::IsDayEqual(int index, const CFWCfgDayRecord* day) const
{
    return day && index >= 0 && index <= 6 && m_days[index] == *day;
}

bool CFWCfgTimeSpec::operator==(const CFWCfgTimeSpec& other) const
{
    if (!(m_start == other.m_start) || !(m_stop == other.m_stop))
        return false;
    for (int i = 0; i < 7; ++i) {
        if (!(m_days[i] == other.m_days[i]))
            return false;
    }
    return true;
}

// Each range is followed by ", " and the last separator is cut off at the end: {480, 720} and
// {780, 1020} give "08-12, 13-17". A day with a count of 0 gives an empty text, which makes both
// writers leave the day out.
CString CFWCfgTimeSpec::RangeText(const CFWCfgDayRecord& day)
{
    CString text;
    for (uint32_t i = 0; i < day.count && i < CFWCfgDayRecord::kMaxRanges; ++i) {
        AppendTime(text, day.ranges[i].start);
        text += "-";
        AppendTime(text, day.ranges[i].end);
        text += ", ";
    }
    if (!text.IsEmpty())
        text = text.Left(text.GetLength() - 2);
    return text;
}

CString CFWCfgTimeSpec::DateTimeText(const CFWCfgDateTime& value, bool xml)
{
    CString text;
    if (!value.IsSet())
        return text;
    text.Format("%u-%02u-%02u", unsigned(value.year), unsigned(value.month), unsigned(value.day));
    if (xml) {
        text.AppendFormat(" %02u:%02u:%02u", unsigned(value.hour), unsigned(value.minute), unsigned(value.second));
        return text;
    }
    // Each test includes the smaller units, so trailing zero parts are dropped but a zero before a
    // set part is kept: 12:00:00 gives "T12", 00:00:30 gives "T00:00:30", and midnight adds
    // nothing after the date. The XML form above always writes all three parts.
    if (value.hour || value.minute || value.second)
        text.AppendFormat("T%02u", unsigned(value.hour));
    if (value.minute || value.second)
        text.AppendFormat(":%02u", unsigned(value.minute));
    if (value.second)
        text.AppendFormat(":%02u", unsigned(value.second));
    return text;
}

CString CFWCfgTimeSpec::WriteText() const
{
    CString text = "TIMESPEC { ";
    for (int i = 0; i < 7; ++i) {
        CString ranges = RangeText(m_days[i]);
        if (!ranges.IsEmpty())
            text += CString(kDayKeywords[i]) + " " + ranges + " ";
    }
    if (m_start.IsSet())
        text += "START " + DateTimeText(m_start, false) + " ";
    if (m_stop.IsSet())
        text += "STOP " + DateTimeText(m_stop, false) + " ";
    text += " } ";
    return text;
}

namespace {

// The dates the 9.x configuration holds: 2000-01-01 to 2030-01-01 (UTC), its texts read in
// local time, as the validation reads them.
constexpr time_t kFirstXmlDate = 946684800;
constexpr time_t kLastXmlDate = 1893456000;

// Gives a bound in local time in the same layout as the XML date text, so the written text depends
// on the zone of the machine: one hour east of UTC the first bound reads "2000-01-01 01:00:00".
CString LocalDateText(time_t seconds)
{
    struct tm local = {};
    localtime_r(&seconds, &local);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return CString(text);
}

// The date attribute; one outside the range is written at the bound it passed (with a
// WARNING), except a start after the range, which no bound keeps: moved back it would make
// the schedule active earlier than written, so it stays and 9.x disables the schedule.
void AppendXmlDate(CString& xml, const char* name, const CFWCfgDateTime& value, bool start, const CFWCfgItem* entry)
{
    // Taken from the value itself and not from the tm below, which mktime may normalize, so
    // attribute and warnings show the date as it was entered.
    const CString text = CFWCfgTimeSpec::DateTimeText(value, true);
    struct tm local = {};
    // A tm counts years from 1900 and months from 0: September 2004 becomes 104 and 8.
    local.tm_year = value.year - 1900;
    local.tm_mon = value.month - 1;
    local.tm_mday = value.day;
    local.tm_hour = value.hour;
    local.tm_min = value.minute;
    local.tm_sec = value.second;
    // Lets mktime work out whether daylight saving time applies; a fixed 0 would put summer dates
    // an hour off in zones that use it.
    local.tm_isdst = -1;
    const time_t seconds = mktime(&local);
    // Both bounds count as inside the range. A mktime that fails returns -1, which lies below the
    // first bound and is handled as a date that is too early.
    if (seconds >= kFirstXmlDate && seconds <= kLastXmlDate) {
        AppendXmlAttr(xml, name, text);
        return;
    }
    const CString label = GetCfgItemName(entry);
    const CString first = LocalDateText(kFirstXmlDate), last = LocalDateText(kLastXmlDate);
    if (start && seconds > kLastXmlDate) {
        AddCfgMessage(CFGMSG_WARNING, LoadStringFormat(IDS_CFG_DATE_REFUSED, static_cast<const char*>(label), name,
                                                       static_cast<const char*>(text), static_cast<const char*>(last)));
        AppendXmlAttr(xml, name, text);
        return;
    }
    // What is left here is a date before the range or a stop after it, since a late start has
    // returned above. A stop in 2035 is thus written as the last bound.
    const CString& bound = seconds < kFirstXmlDate ? first : last;
    AddCfgMessage(CFGMSG_WARNING,
                  LoadStringFormat(IDS_CFG_DATE_MOVED, static_cast<const char*>(label), name,
                                   static_cast<const char*>(text), static_cast<const char*>(first),
                                   static_cast<const char*>(last), static_cast<const char*>(bound)));
    AppendXmlAttr(xml, name, bound);
}

}  // namespace

// Returns only attributes, which AppendXml places inside its element. The entry serves to name the
// schedule in the date warnings.
CString CFWCfgTimeSpec::WriteXML(const CFWCfgItem* entry) const
{
    CString xml;
    for (int i = 0; i < 7; ++i) {
        CString ranges = RangeText(m_days[i]);
        if (!ranges.IsEmpty())
            AppendXmlAttr(xml, kDayAttributes[i], ranges);
    }
    if (m_start.IsSet())
        AppendXmlDate(xml, "StartDate", m_start, true, entry);
    if (m_stop.IsSet())
        AppendXmlDate(xml, "EndDate", m_stop, false, entry);
    return xml;
}

// ---- the schedule ----

void CFWCfgSchedule::SetStart(const CFWCfgDateTime* value)
{
    // Must start at 0, because the time specification leaves the flag alone for a null value.
    // Setting an equal value does not mark the schedule as modified.
    int changed = 0;
    m_timeSpec.SetStart(value, &changed);
    if (changed)
        SetModified(1);
}

void CFWCfgSchedule::SetStop(const CFWCfgDateTime* value)
{
    int changed = 0;
    m_timeSpec.SetStop(value, &changed);
    if (changed)
        SetModified(1);
}

void CFWCfgSchedule::SetDay(const CFWCfgDayRecord* day, int index)
{
    int changed = 0;
    m_timeSpec.SetDay(day, index, &changed);
    if (changed)
        SetModified(1);
}

// Names match without regard to case while days and dates must be equal, so "Office" and "OFFICE"
// with the same times can be the same schedule.
bool CFWCfgSchedule::IsSameSchedule(const CFWCfgSchedule& other) const
{
    return IsEqual(&other) && m_name.CompareNoCase(other.m_name) == 0 && m_timeSpec == other.m_timeSpec;
}

// Stops at the first failed check and keeps its text as the error. The text is cleared first, so a
// schedule that passes does not keep the message of an earlier run.
bool CFWCfgSchedule::Validate()
{
    SetErrorText(CString());
    CString error;
    // The check gets a copy, so m_name stays unchanged whatever the call does to its argument.
    CString name = m_name;
    if (!ValidateObjectName(name, LoadStringFormat(IDS_CFG_SCHEDULE_PROFILE), 32, error, 0)) {
        SetErrorText(error);
        return false;
    }
    if (!IsUniqueInSection()) {
        SetErrorText(LoadStringFormat(IDS_CFG_NAME_USED_BY_OTHER, static_cast<const char*>(m_name)));
        return false;
    }
    // Only the days count here: a schedule with a start or stop date but no time ranges is
    // refused.
    if (m_timeSpec.IsEmpty()) {
        SetErrorText(LoadStringFormat(IDS_CFG_SCHEDULE_EMPTY));
        return false;
    }
    return true;
}

CString CFWCfgSchedule::GetCfgText() const { return m_name + " " + m_timeSpec.WriteText() + "\r\n"; }

// Builds the element apart and appends it to out in one piece. Writing can add messages, since
// WriteXML warns about dates outside the range.
void CFWCfgSchedule::AppendXml(CString& out, int)
{
    CString xml = "<ScheduleProfile ";
    if (!m_name.IsEmpty())
        AppendXmlAttr(xml, "Name", m_name);
    xml += m_timeSpec.WriteXML(this);
    if (!GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", GetOwnComment());
    AppendXmlEntryState(xml, this);
    xml += "/>\r\n";
    out += xml;
}

// ---- the section ----

CFWCfgSchedulesSect::CFWCfgSchedulesSect(CFWCfg* document, CFWCfgSect* parentSection)
    : CFWCfgNamedRowsSect(document, parentSection)
{
    SetName("SCHEDULES");
    SetDescription(kDescription);
}

CFWCfgItem* CFWCfgSchedulesSect::CreateItem() { return new CFWCfgSchedule(this); }

bool CFWCfgSchedulesSect::HasContent()
{
    CFWCfg* document = GetDocument();
    return document && HasUsedObjects(true, document);
}

// Passes IsSameSchedule as the comparison, so entries that share a name are also compared by their
// days and dates.
bool CFWCfgSchedulesSect::IsItemUnique(CFWCfgItem* entry)
{
    return IsUniqueAmongSameName(entry, &CFWCfgSchedule::IsSameSchedule);
}

bool CFWCfgSchedulesSect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    return LoadNamedRows(ParserRows<CfgScheduleRec>{Cfg_GetScheduleCount(), Cfg_GetSchedule},
                         [&](const CfgOrigin& origin, const CfgScheduleRec& record) -> RowAnswer {
        // The own time specifications of rules and list hosts are theirs, not named schedules
        // (the parser gives them the line of their rule).
        if (origin.line == 0 || record.isInline)
            return RowAnswer::LeftOut();
        auto* schedule = static_cast<CFWCfgSchedule*>(CreateItem());
        if (!schedule)
            return nullptr;
        schedule->SetDisabled(origin.disabled);
        const CString name = FieldText(record.name);
        schedule->SetName(name);
        CFWCfgDateTime start = DateTimeFromRecord(record.start), stop = DateTimeFromRecord(record.stop);
        schedule->SetStart(&start);
        schedule->SetStop(&stop);
        bool clamped = false;
        // All seven days are set, including those without ranges, because a new schedule starts
        // with full days; skipping an empty one would leave it active from 00 to 24.
        for (int d = 0; d < 7; ++d) {
            CFWCfgDayRecord day = DayFromRecord(record.days[d]);
            // Collected over the whole week, so a schedule gets one warning however many of its
            // days overflow.
            clamped = clamped || record.days[d].count > CFWCfgDayRecord::kMaxRanges;
            schedule->SetDay(&day, d);
        }
        if (clamped) {
            CString reason;
            reason.Format("SCHEDULES: %s: a day holds more than %u time ranges; the rest are left out.",
                          static_cast<const char*>(name), CFWCfgDayRecord::kMaxRanges);
            AddCfgMessage(CFGMSG_WARNING, reason);
            // The source line is reported as unconverted although the schedule is still returned
            // with the ranges that fit.
            document->AddUnconvertedLine(origin.line);
        }
        return schedule;
    });
}
