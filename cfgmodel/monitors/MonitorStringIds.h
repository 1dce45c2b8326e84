// String-table ids of the monitors, remote management and dynamic routing policies (texts in
// resources/strings/cfgmodel-monitors.txt).
#pragma once

enum : unsigned {
    IDS_CFG_REMOTE_NO_IFACE = 29035,
    IDS_CFG_REMOTE_ENTRY = 29183,        // "remote entry"
    IDS_CFG_LINK_MONITOR = 29190,        // "link monitor"
    IDS_CFG_HWM = 29390,                 // "hardware monitor"
    IDS_CFG_HWM_BAD_FLOAT = 29391,       // "%s: Please enter a valid float value"
    IDS_CFG_HWM_MIN_LIMIT = 29392,       // "Min Limit"
    IDS_CFG_HWM_MAX_LIMIT = 29393,       // "Max Limit"
    IDS_CFG_HWM_SENSOR_IN_USE = 29394,
    IDS_CFG_MONITOR_ALERT = 29900,       // "Real-Time Monitor Alert Object"
    IDS_CFG_HWM_IGNORED = 30150,         // sensors have no 9.x form
    IDS_CFG_REMOTE_LOG_IGNORED = 30151,  // remote-management logging has no 9.x form
    IDS_CFG_REMOTE_LOG_LEFT_OUT = 30157, // a row's own log receiver and severity, not converted
    IDS_CFG_REMOTE_NOT_WRITTEN = 30152,  // a second management-protocol entry
    IDS_CFG_LINKMON_UNRESOLVED = 30153,  // hosts the model cannot hold
    IDS_CFG_ENTRY_UNRESOLVED = 30154,    // a name the model cannot hold: the entry is left out
    IDS_CFG_REMOTE_SHORT_KEY = 30156,    // a remote-management key below 9.x's minimum length
    // Dynamic routing policies.
    IDS_CFG_DRP_NO_SOURCE = 29254,
    IDS_CFG_DRA_ROUTING = 29257,         // "Routing Actions"
    IDS_CFG_DRP_NO_AS = 29269,
    IDS_CFG_DRA_OSPF = 29271,            // "OSPF Actions"
    IDS_CFG_DRP_NAMES_DROPPED = 30155,   // tables or interfaces left out of an action
};
