// The throw-away datasource of a gateway entered by hand: the namespace entry, the
// gateway (and for a cluster member its cluster) with the default management keys, and
// one revision file each, in the management database's formats.
#pragma once

#include "platform/CString.h"

// Feature modules of the entries built for a hand-entered gateway.
inline constexpr char kManualEntryModules[] =
    "HA;HWM_SENSORS;FTPALG;H323ALG;HTTPALG;SMTPALG;TFTPALG;SIPALG;TLSALG;POP3ALG;USERAUTH;WEBAUTH;XAUTH;SWEBAUTH;"
    "RADIUS;DYNROUTING;MULTICAST";

// Result codes of WriteManualDatasource.
enum : int {
    MANUAL_DS_OK = 0,
    MANUAL_DS_OPEN_FAILED = 4,
    MANUAL_DS_BAD_NAME = 123,   // the name cannot become an entry file name
    MANUAL_DS_WRITE_FAILED = 2048,
    MANUAL_DS_NO_DIRECTORY = 8192,
};

// A name the upgrade road accepts for a hand-entered gateway: a letter, then letters,
// digits, '_' and '-'. The text id of the refusal (22, 23 or 24), or 0 when it passes.
int CheckManualGatewayName(const char* name);

// Writes the files into `directory` for the gateway `name`; a file that exists already is
// left as it is. Shows its own message on failure and returns the code.
int WriteManualDatasource(const char* directory, const char* name, int cluster, int slave);
