// The monitor sections: LINKMON (hosts pinged and the reaction when they stop answering),
// HWM (hardware sensors) and DEVICEMONITOR (real-time monitor alerts). Each reads its rows
// through one accessor pair of the parser and writes them back as 8.x lines or 9.x elements.
#pragma once

#include <cstdint>

#include "cfgmodel/core/CFWCfgItem.h"
#include "cfgmodel/core/CFWCfgRef.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"

// ---- LINKMON ----

class CFWCfgLinkMonitor : public CFWCfgItem {
public:
    enum : uint32_t { kReconfigure = 1, kHAFailover = 2, kHAFailoverReconfigure = 3 };

    explicit CFWCfgLinkMonitor(CFWCfgSect* section);
    ~CFWCfgLinkMonitor() override;

    bool Validate() override;
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;

    CFWCfgNetObject* GetAddresses() const { return m_addresses.GetTarget(); }
    void SetAddresses(CFWCfgObject* addresses) { m_addresses.SetTarget(addresses); }
    // The GROUP text of the row when it names nothing the model holds: kept for the 8.x line.
    const CString& GetHostsText() const { return m_hostsText; }
    void SetHostsText(const CString& text) { SetString(m_hostsText, text); }
    uint32_t GetAction() const { return m_action; }
    void SetAction(uint32_t action) { SetDword(m_action, action); }
    const CString& GetRoutingTable() const { return m_routingTable; }
    void SetRoutingTable(const CString& name) { SetString(m_routingTable, name); }
    void SetUseSharedIP(uint32_t use) { SetDword(m_useSharedIP, use != 0); }
    void SetLossBeforeDown(uint32_t value) { SetDword(m_lossBeforeDown, value); }
    void SetInitGracePeriod(uint32_t value) { SetDword(m_initGracePeriod, value); }
    void SetPingInterval(uint32_t value) { SetDword(m_pingInterval, value); }

    // "link monitor <hosts>" for messages (a monitor has no name).
    CString GetMessageLabel() const;

private:
    CFWCfgNetObjectRef m_addresses;
    CString m_hostsText;
    uint32_t m_action = kReconfigure;
    CString m_routingTable;
    uint32_t m_useSharedIP = 0;
    uint32_t m_lossBeforeDown = 7;
    uint32_t m_initGracePeriod = 45;
    uint32_t m_pingInterval = 250;
};

class CFWCfgLinkMonSect : public CFWCfgSect {
public:
    explicit CFWCfgLinkMonSect(CFWCfg* document);
    bool HasContent() override;
    bool Parse() override;
    CFWCfgItem* CreateItem() override;
};

// ---- HWM ----

class CFWCfgHWMSensor : public CFWCfgItem {
public:
    explicit CFWCfgHWMSensor(CFWCfgSect* section) : CFWCfgItem(section) {}

    bool Validate() override;
    CString GetName() const override { return m_name; }
    void SetName(const CString& name) override { StoreName(m_name, name); }
    // Trims the name and the limits in place (as Validate does), without a modified mark.
    CString GetCfgText() const override;
    // 9.x configures hardware monitoring through its global settings only: nothing, and
    // the IGNORED text once per flush.
    void AppendXml(CString& out, int flags) override;

    uint16_t GetSensor() const { return m_sensor; }
    void SetSensor(uint16_t sensor) { SetShort(m_sensor, sensor); }
    uint16_t GetType() const { return m_type; }
    void SetType(uint16_t type) { SetShort(m_type, type); }
    void SetEnabled(uint32_t enabled) { SetDword(m_enabled, enabled); }
    bool IsEnabled() const { return (m_enabled & 1) != 0; }
    // True when MIN or MAX is set but does not read as a decimal number.
    bool HasBadLimit() const;
    const CString& GetMinLimit() const { return m_min; }
    void SetMinLimit(const CString& text) { SetString(m_min, text); }
    const CString& GetMaxLimit() const { return m_max; }
    void SetMaxLimit(const CString& text) { SetString(m_max, text); }
    // "Temp", "Volt", "FanRPM", "GPIO"; "???" for another type.
    const char* GetTypeText() const;

private:
    void TrimFields();

    CString m_name;
    uint16_t m_sensor = 0;
    uint16_t m_type = 1;
    uint32_t m_enabled = 0;
    CString m_min;
    CString m_max;
};

class CFWCfgHWMSect : public CFWCfgSect {
public:
    explicit CFWCfgHWMSect(CFWCfg* document);
    bool HasContent() override;
    bool Parse() override;
    CFWCfgItem* CreateItem() override;
};

// ---- DEVICEMONITOR ----

class CFWCfgMonitorAlert : public CFWCfgItem {
public:
    explicit CFWCfgMonitorAlert(CFWCfgSect* section) : CFWCfgItem(section) {}

    bool Validate() override;
    CString GetName() const override { return m_name; }
    void SetName(const CString& name) override { StoreName(m_name, name); }
    CString GetCfgText() const override;
    void AppendXml(CString& out, int flags) override;

    void SetContinuous(uint32_t on) { SetDword(m_continuous, on != 0); }
    void SetHighThreshold(uint32_t value) { SetDword(m_high, value); }
    void SetLowThreshold(uint32_t value) { SetDword(m_low, value); }
    void SetSampleTime(uint32_t value) { SetDword(m_sampleTime, value); }
    void SetBackoff(uint32_t value) { SetDword(m_backoff, value); }
    void SetMessageId(uint32_t given, uint32_t id)
    {
        SetDword(m_messageIdGiven, given != 0);
        SetDword(m_messageId, id);
    }

private:
    CString m_name;
    uint32_t m_continuous = 0;
    uint32_t m_high = 0;
    uint32_t m_low = 0;
    uint32_t m_sampleTime = 0;
    uint32_t m_backoff = 0;
    uint32_t m_messageIdGiven = 0;
    uint32_t m_messageId = 0;
};

class CFWCfgDeviceMonitorSect : public CFWCfgSect {
public:
    explicit CFWCfgDeviceMonitorSect(CFWCfg* document);
    bool HasContent() override;
    bool Parse() override;
    CFWCfgItem* CreateItem() override;
};
