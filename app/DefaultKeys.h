// The management and ping keys of gateways entered by hand. They are settings of the
// system (DefaultFwEKey, DefaultFwHKey, DefaultPingEKey, DefaultPingHKey) whose defaults
// are the keys the gateways ship with. Never written to a log.
#pragma once

#include "platform/CString.h"

struct DefaultManagementKeys {
    CString fwEKey;     // management encryption key
    CString fwHKey;     // management MAC key
    CString pingEKey;   // ping encryption key
    CString pingHKey;   // ping MAC key
};

// The four keys, each 32 hexadecimal digits; a setting that is not such a key gives the
// shipped key (and one log line naming the setting).
DefaultManagementKeys GetDefaultManagementKeys();
