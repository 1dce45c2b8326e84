// The services of later subsystems that the application reaches through one header. The
// schema engine host is real now (validation/NodeEngineHost.h); what remains here comes from
// mgmtdb/.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/CString.h"

class CDataSource;
class CFWCfg;

// The gateway entries, the ping and the network start live in mgmtdb/.
#include "mgmtdb/CGatewayEntry.h"
#include "mgmtdb/GatewayPing.h"
