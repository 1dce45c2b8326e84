// The log-severity rules shared by every entry that logs (rules, DHCP entries, routing,
// remote management): the 8.x severity keywords and the severity of an entry that names
// no log receiver.
#pragma once

#include <cstdint>

#include "platform/CString.h"

class CFWCfg;

// From this firmware on, an entry without a log receiver logs at the receiver's default.
constexpr uint32_t kReceiverDefaultSeverityFirmware = 8700000;

// The severity of an entry that names no log receiver: 5 (notice) before 8.7, else 100 (the
// receiver's own default). A document without a firmware counts as 8.0.
int32_t SeverityWithoutReceiver(const CFWCfg* document);

// The 8.x log severity of a name ("emerg" ... "debug", "default"); 100 for no name, -1 for
// a name of no severity. And the first 8.x name of a severity, empty for none.
int32_t GetCfgLogSeverity(const char* name);
CString GetCfgLogSeverityText(int32_t severity);
