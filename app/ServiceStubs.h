// Stand-ins for services that later subsystems provide: the schema engine host. Each has
// the name and signature of the real one and keeps the program running until that one
// replaces it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/CString.h"

class CDataSource;
class CFWCfg;

// Schema engine host: starts (true) and stops the engine.
bool InitNodeEngine();
int ExitNodeEngine();

// The gateway entries, the ping and the network start live in mgmtdb/.
#include "mgmtdb/CGatewayEntry.h"
#include "mgmtdb/GatewayPing.h"
