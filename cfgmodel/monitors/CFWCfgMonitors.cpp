/*
 * Turns parser records into model items for three sections and writes the items back as 8.x text
 * or 9.x elements. Parse hands the row loader a callback that creates an item through CreateItem
 * and fills it through its setters; link monitors and sensors also mark source lines the model
 * cannot fully take. From then on an item works from its own fields: Validate leaves its reason in
 * the error text, GetCfgText rebuilds the line, and AppendXml adds an element or reports messages.
 * A new setting therefore has to be carried through the callback and both writers, or it is lost
 * on the way.
 */
#include "cfgmodel/monitors/CFWCfgMonitors.h"

#include <string>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CfgAutoObjects.h"
#include "cfgmodel/core/CfgRefChecks.h"
#include "cfgmodel/helpers/CfgFieldChecks.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/core/CfgRowLoader.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgmodel/helpers/CfgText.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/interfaces/CFWCfgIfaceBase.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "cfgmodel/monitors/MonitorStringIds.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgTokenizer.h"

namespace {

// The sections below write only when one of their entries is used by the document.
bool HasOwnContent(CFWCfgSect& section) { return section.GetDocument() && section.HasUsedObjects(true, nullptr); }

// Ends with the self-closing mark of the element, so this must be the last append: an attribute
// added afterwards would land outside the tag.
void AppendCommentAndState(std::string& xml, const CFWCfgItem* entry)
{
    // The row's own comment (GetComment is the merged text of comment entries, escaped).
    if (!entry->GetOwnComment().IsEmpty())
        AppendXmlAttr(xml, "Comments", entry->GetOwnComment());
    AppendXmlEntryState(xml, entry);
    xml += "/>\r\n";
}

}  // namespace

// ---- LINKMON ----

CFWCfgLinkMonitor::CFWCfgLinkMonitor(CFWCfgSect* section) : CFWCfgItem(section), m_addresses(this) {}
CFWCfgLinkMonitor::~CFWCfgLinkMonitor() = default;

// Takes the text of the resolved object when there is one and the kept GROUP text otherwise, so a
// monitor whose hosts were not found can still be told apart in messages.
CString CFWCfgLinkMonitor::GetMessageLabel() const
{
    const CFWCfgNetObject* addresses = GetAddresses();
    return LoadStringFormat(IDS_CFG_LINK_MONITOR) + " " + (addresses ? addresses->GetDisplayText() : m_hostsText);
}

bool CFWCfgLinkMonitor::Validate()
{
    // The empty text is stored first, so that a reason from an earlier run does not outlive a
    // check that now passes.
    CString error;
    SetErrorText(error);
    if (!ValidateObjectRef(GetAddresses(), IDS_CFG_NETWORK, IDS_CFG_LINK_MONITOR, error, 0)) {
        SetErrorText(error);
        return false;
    }
    return true;
}

CString CFWCfgLinkMonitor::GetCfgText() const
{
    const CFWCfgNetObject* addresses = GetAddresses();
    const CString hosts = addresses ? addresses->GetDisplayText() : m_hostsText;
    // A line without hosts would have nothing after GROUP, so a monitor with neither an object nor
    // kept text gives an empty string.
    if (hosts.IsEmpty())
        return CString();
    // The numbers compared below equal the initial values of the fields in the class, and a
    // setting at its default is left out. With loss 7, grace period 45 and interval 500, only
    // "PINGINTERVAL 500" is written. A default changed in one place alone would make this line
    // drop a value the class no longer starts with.
    CString line = "GROUP  " + hosts + "  ";
    if (m_useSharedIP)
        line += "USESHAREDIP  ";
    // Unsigned, as the parser reads them.
    if (m_lossBeforeDown != 7)
        line.AppendFormat("LOSSBEFOREDOWN %u  ", m_lossBeforeDown);
    if (m_initGracePeriod != 45)
        line.AppendFormat("INITGRACEPERIOD %u  ", m_initGracePeriod);
    if (m_pingInterval != 250)
        line.AppendFormat("PINGINTERVAL %u  ", m_pingInterval);
    // From 8900000 on the action is written even when it is the plain reconfigure; older firmware
    // gets no ACTION word. A value other than the two failover actions falls to RECONFIGURE, the
    // same fallback AppendXml uses.
    if (FirmwareOf(GetDocument()) > 8899999) {
        line += "ACTION  ";
        line += m_action == kHAFailoverReconfigure ? "HAFAILOVER_RECONFIGURE  "
                : m_action == kHAFailover         ? "HAFAILOVER  "
                                                  : "RECONFIGURE  ";
    }
    if (!m_routingTable.IsEmpty())
        line += "PBRTABLE " + m_routingTable + " ";
    line += "\r\n";
    return line;
}

void CFWCfgLinkMonitor::AppendXml(CString& out, int)
{
    std::string xml = "<LinkMonitor ";
    AppendXmlAttr(xml, "Action",
                  m_action == kHAFailoverReconfigure ? "HAFailoverReconfigure"
                  : m_action == kHAFailover         ? "HAFailover"
                                                    : "Reconfigure");
    if (const CFWCfgNetObject* addresses = GetAddresses()) {
        AppendXmlAttr(xml, "Addresses", AddAutoNetObject(addresses->GetDisplayText(), GetDocument(), true));
    } else if (!m_hostsText.IsEmpty()) {
        AddCfgMessage(CFGMSG_ERROR, LoadStringFormat(IDS_CFG_LINKMON_UNRESOLVED,
                                                     static_cast<const char*>(GetMessageLabel()),
                                                     static_cast<const char*>(m_hostsText)));
    }
    AppendXmlLimitAttr(xml, "MaxLoss", m_lossBeforeDown, this);
    AppendXmlLimitAttr(xml, "InitGracePeriod", m_initGracePeriod, this);
    AppendXmlAttr(xml, "UseSharedIP", m_useSharedIP ? "True" : "False");
    AppendXmlLimitAttr(xml, "PingInterval", m_pingInterval, this);
    // An empty name stands for the main table: the 8.x line then has no PBRTABLE word, while the
    // element spells out "main".
    AppendXmlAttr(xml, "RoutingTable",
                  m_routingTable.IsEmpty() ? CString("main") : XmlRoutingTableText(GetDocument(), m_routingTable));
    AppendCommentAndState(xml, this);
    out += std::string_view(xml);
}

CFWCfgLinkMonSect::CFWCfgLinkMonSect(CFWCfg* document) : CFWCfgSect(document, nullptr)
{
    // The same literal names the section and looks up its description, so the two calls have to
    // change together.
    SetName("LINKMON");
    SetDescription(Cfg_GetSectionDescription("LINKMON"));
}

bool CFWCfgLinkMonSect::HasContent() { return HasOwnContent(*this); }
CFWCfgItem* CFWCfgLinkMonSect::CreateItem() { return new CFWCfgLinkMonitor(this); }

bool CFWCfgLinkMonSect::Parse()
{
    CFWCfg* document = GetDocument();
    if (!document)
        return false;
    // The loader gets the count accessor, the row accessor and a callback that turns one record
    // into one item. The callback captures locals by reference, so it is usable only while this
    // call runs.
    return LoadParserRows(*this, Cfg_GetLinkMonCount, Cfg_GetLinkMon,
                          [&](const CfgOrigin& origin, const CfgLinkMonRec& record) -> CFWCfgItem* {
        // The cast is unchecked and relies on this section's CreateItem making a
        // CFWCfgLinkMonitor.
        auto* monitor = static_cast<CFWCfgLinkMonitor*>(CreateItem());
        if (!monitor)
            return nullptr;
        monitor->SetDisabled(origin.disabled);
        CString hosts(record.hosts ? record.hosts : "");
        hosts.Trim();
        if (!hosts.IsEmpty()) {
            // Three outcomes follow. An object with a status other than 2 is simply linked; an
            // object with status 2 is linked and its source line is marked; no object marks the
            // line and keeps the text as well. GetCfgText prefers the object, so the text is
            // needed only in the last case.
            int status = 1;
            CFWCfgItem* addresses = document->FindNetObject(hosts, &status);
            monitor->SetAddresses(addresses);
            // Hosts the model cannot hold keep their text for the 8.x line, and the line is
            // marked: leaving both out lost the monitor.
            if (!addresses || status == 2) {
                document->AddUnconvertedLine(static_cast<uint32_t>(origin.line));
                if (!addresses)
                    monitor->SetHostsText(hosts);
            }
        }
        monitor->SetUseSharedIP(static_cast<uint32_t>(record.useSharedIp));
        monitor->SetLossBeforeDown(record.lossBeforeDown);
        monitor->SetInitGracePeriod(record.initGracePeriod);
        monitor->SetPingInterval(record.pingInterval);
        if (record.routingTable && *record.routingTable)
            monitor->SetRoutingTable(record.routingTable);
        monitor->SetAction(static_cast<uint32_t>(record.action));
        return monitor;
    });
}

// ---- HWM ----

const char* CFWCfgHWMSensor::GetTypeText() const
{
    static const char* const kTypes[] = {"Temp", "Volt", "FanRPM", "GPIO"};
    return m_type >= 1 && m_type <= 4 ? kTypes[m_type - 1] : "???";
}

void CFWCfgHWMSensor::TrimFields()
{
    // The name is trimmed on a copy and goes through StoreName, as in SetName, only if that
    // changed it. The limits are trimmed directly, bypassing SetString.
    CString name = m_name;
    name.Trim();
    if (name != m_name)
        StoreName(m_name, name);
    m_min.Trim();
    m_max.Trim();
}

bool CFWCfgHWMSensor::Validate()
{
    CString error;
    SetErrorText(error);
    if (!ValidateObjectName(m_name, LoadStringFormat(IDS_CFG_HWM), 32, error, CFGNAME_EMPTY_OK | CFGNAME_BLANKS_OK)) {
        SetErrorText(error);
        return false;
    }
    // Of two clashing sensors only the later one reports. Sensors without a name do not
    // clash: the name is optional.
    CFWCfgSect* section = GetSection();
    for (int i = 0; section && i < section->GetItemCount(); ++i) {
        auto* earlier = dynamic_cast<CFWCfgHWMSensor*>(section->GetItem(i));
        if (earlier == this)
            break;
        if (!earlier)
            continue;
        // Number and type must both match for a clash: Temp 1 and Volt 1 can stand side by side,
        // while a second Temp 1 is refused. The loop ends at this sensor, so it is compared only
        // with those before it.
        if (earlier->m_sensor == m_sensor && earlier->m_type == m_type) {
            SetErrorText(LoadStringFormat(IDS_CFG_HWM_SENSOR_IN_USE));
            return false;
        }
        if (!m_name.IsEmpty() && earlier->m_name == m_name) {
            SetErrorText(LoadStringFormat(IDS_CFG_NAME_USED_BY_OTHER, static_cast<const char*>(m_name)));
            return false;
        }
    }
    TrimFields();
    int32_t mantissa = 0;
    int32_t exponent = 0;
    // The entries refer to the fields themselves and carry the label that names the limit in the
    // message. An empty limit means "not set" and passes. The parsed mantissa and exponent are
    // thrown away, since only the success of the parse matters here.
    const struct {
        const CString& text;
        UINT label;
    } limits[] = {{m_min, IDS_CFG_HWM_MIN_LIMIT}, {m_max, IDS_CFG_HWM_MAX_LIMIT}};
    for (const auto& limit : limits) {
        if (!limit.text.IsEmpty() && !Cfg_ParseDecimal(&mantissa, &exponent, limit.text)) {
            SetErrorText(LoadStringFormat(IDS_CFG_HWM_BAD_FLOAT, static_cast<const char*>(LoadStringFormat(limit.label))));
            return false;
        }
    }
    return true;
}

// Optional parts appear only when set, and the state word only from 8700000 on. An unnamed,
// enabled sensor 2 of type 1 with MIN 10 gives "SENSOR { Temp 2 MIN 10 ENABLE }" there, and the
// same without ENABLE on older firmware.
CString CFWCfgHWMSensor::GetCfgText() const
{
    const_cast<CFWCfgHWMSensor*>(this)->TrimFields();
    CString line;
    line.Format("SENSOR { %s %ld ", GetTypeText(), static_cast<long>(m_sensor));
    if (!m_name.IsEmpty())
        line += "NAME " + QuoteCfgString(m_name, 1) + " ";
    if (!m_min.IsEmpty())
        line += "MIN " + m_min + " ";
    if (!m_max.IsEmpty())
        line += "MAX " + m_max + " ";
    if (FirmwareOf(GetDocument()) >= 8700000)
        line += IsEnabled() ? "ENABLE " : "DISABLE ";
    line += "}\r\n";
    return line;
}

namespace {

// A limit the tokenizer cannot read as a decimal number (an empty limit is "not set").
bool IsBadLimit(const CString& text)
{
    // Works on a copy so that the const HasBadLimit leaves the fields as they were read. A limit
    // of blanks only becomes empty and counts as not set.
    CString trimmed = text;
    trimmed.Trim();
    int32_t mantissa = 0;
    int32_t exponent = 0;
    return !trimmed.IsEmpty() && !Cfg_ParseDecimal(&mantissa, &exponent, trimmed);
}

}  // namespace

bool CFWCfgHWMSensor::HasBadLimit() const { return IsBadLimit(m_min) || IsBadLimit(m_max); }

void CFWCfgHWMSensor::AppendXml(CString&, int)
{
    // A comment row is no sensor, so it leaves before the message that hardware monitoring is
    // ignored.
    if (IsComment())
        return;
    AddCfgMessage(CFGMSG_IGNORED, LoadStringFormat(IDS_CFG_HWM_IGNORED));
    // The sensor stays in the 8.x text as read; a limit that is no number is named, not kept silently.
    if (HasBadLimit()) {
        CString label;
        label.Format("HWM: sensor %s %ld", GetTypeText(), static_cast<long>(m_sensor));
        if (!m_name.IsEmpty())
            label += " \"" + m_name + "\"";
        AddCfgMessage(CFGMSG_WARNING, label + ": a MIN or MAX limit is not a number (MIN \"" + m_min + "\", MAX \"" +
                                          m_max + "\"); the sensor is kept in the 8.x text only.");
    }
}

CFWCfgHWMSect::CFWCfgHWMSect(CFWCfg* document) : CFWCfgSect(document, nullptr)
{
    SetName("HWM");
    SetDescription(Cfg_GetSectionDescription("HWM"));
}

bool CFWCfgHWMSect::HasContent() { return HasOwnContent(*this); }
CFWCfgItem* CFWCfgHWMSect::CreateItem() { return new CFWCfgHWMSensor(this); }

bool CFWCfgHWMSect::Parse()
{
    if (!GetDocument())
        return false;
    return LoadParserRows(*this, Cfg_GetHwmSensorCount, Cfg_GetHwmSensor,
                          [&](const CfgOrigin& origin, const CfgHwmSensorRec& record) -> CFWCfgItem* {
        auto* sensor = static_cast<CFWCfgHWMSensor*>(CreateItem());
        if (!sensor)
            return nullptr;
        sensor->SetDisabled(origin.disabled);
        sensor->SetName(FieldText(record.name));
        sensor->SetSensor(record.number);
        sensor->SetType(record.type);
        // The whole flag word is stored and IsEnabled looks at its lowest bit: 3 reads as enabled,
        // 2 as disabled. This is separate from SetDisabled, which carries the state of the row
        // itself.
        sensor->SetEnabled(record.flags);
        sensor->SetMinLimit(FieldText(record.min));
        sensor->SetMaxLimit(FieldText(record.max));
        // The test has to follow both limit setters, because it reads the stored fields. A bad
        // limit marks the source line, but the sensor is still returned and keeps its text.
        if (sensor->HasBadLimit())
            GetDocument()->AddUnconvertedLine(static_cast<uint32_t>(origin.line));
        return sensor;
    });
}

// ---- DEVICEMONITOR ----

bool CFWCfgMonitorAlert::Validate()
{
    CString error;
    SetErrorText(error);
    // Unlike the sensor's name check, this one passes no flag that permits an empty name. The
    // uniqueness test runs only after the text has passed, so one failure is reported at a time.
    if (!ValidateStringValue(m_name, LoadStringFormat(IDS_CFG_MONITOR_ALERT), 64, error, 0)) {
        SetErrorText(error);
        return false;
    }
    if (!IsUniqueInSection()) {
        SetErrorText(LoadStringFormat(IDS_CFG_NAME_USED_BY_OTHER, static_cast<const char*>(m_name)));
        return false;
    }
    return true;
}

// Zero thresholds are left out, while a zero sample time is written. An alert named X with sample
// time 0, low 0, high 80 and backoff 60 gives "NAME X SAMPLE_TIME 0 HIGH_THRESHOLD 80 CONTINUOUS
// no BACKOFF_SECONDS 60".
CString CFWCfgMonitorAlert::GetCfgText() const
{
    // Unsigned, as the parser reads them. Sample time and backoff are written also when 0:
    // the parser takes 120 and 60 for a missing one, so leaving a 0 out changed it.
    CString line = "NAME " + m_name + " ";
    line.AppendFormat("SAMPLE_TIME %u ", m_sampleTime);
    if (m_low)
        line.AppendFormat("LOW_THRESHOLD %u ", m_low);
    if (m_high)
        line.AppendFormat("HIGH_THRESHOLD %u ", m_high);
    line += m_continuous ? "CONTINUOUS yes " : "CONTINUOUS no ";
    line.AppendFormat("BACKOFF_SECONDS %u ", m_backoff);
    if (m_messageIdGiven && m_messageId)
        line.AppendFormat("MESSAGE_ID %u ", m_messageId);
    line += "\r\n";
    return line;
}

void CFWCfgMonitorAlert::AppendXml(CString& out, int)
{
    std::string xml = "<RealTimeMonitorAlert ";
    AppendXmlAttr(xml, "Monitor", m_name);
    // The schema's integers are signed: thresholds and times above its maximum are written
    // as the maximum (WARNING), a message id is left out (ERROR); never a negative number.
    const struct {
        const char* attribute;
        uint32_t value;
    } numbers[] = {{"SampleTime", m_sampleTime}, {"LowThreshold", m_low}, {"HighThreshold", m_high},
                   {"BackoffInterval", m_backoff}};
    for (const auto& number : numbers) {
        if (number.value)
            AppendXmlLimitAttr(xml, number.attribute, number.value, this);
    }
    AppendXmlAttr(xml, "Continuous", m_continuous ? "True" : "False");
    // An id counts only when it was given and is not 0, the same test as in GetCfgText. It takes
    // the key helper because an id cut to the maximum would point to a different message.
    if (m_messageIdGiven && m_messageId)
        AppendXmlKeyAttr(xml, "LogMessageID", m_messageId, this);
    AppendCommentAndState(xml, this);
    out += std::string_view(xml);
}

CFWCfgDeviceMonitorSect::CFWCfgDeviceMonitorSect(CFWCfg* document) : CFWCfgSect(document, nullptr)
{
    SetName("DEVICEMONITOR");
    SetDescription(Cfg_GetSectionDescription("DEVICEMONITOR"));
}

bool CFWCfgDeviceMonitorSect::HasContent() { return HasOwnContent(*this); }
CFWCfgItem* CFWCfgDeviceMonitorSect::CreateItem() { return new CFWCfgMonitorAlert(this); }

bool CFWCfgDeviceMonitorSect::Parse()
{
    if (!GetDocument())
        return false;
    return LoadParserRows(*this, Cfg_GetDevMonitorCount, Cfg_GetDevMonitor,
                          [&](const CfgOrigin& origin, const CfgDevMonitorRec& record) -> CFWCfgItem* {
        auto* alert = static_cast<CFWCfgMonitorAlert*>(CreateItem());
        if (!alert)
            return nullptr;
        alert->SetDisabled(origin.disabled);
        alert->SetName(FieldText(record.name));
        alert->SetHighThreshold(record.highThreshold);
        alert->SetLowThreshold(record.lowThreshold);
        alert->SetSampleTime(record.sampleTime);
        // Bit 3 of the flags holds the continuous setting: flags 8 give 1, flags 7 give 0.
        alert->SetContinuous((record.flags >> 3) & 1);
        alert->SetBackoff(record.backoffSeconds);
        alert->SetMessageId(record.messageIdGiven, record.messageId);
        return alert;
    });
}
