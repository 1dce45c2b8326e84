// Log level names, shared by the parser's log sections and the configuration model. Stateless,
// so that the model can read them without linking the parse engine.
#include "cfgparser/CfgAccessors.h"
#include "foundation/IdTable.h"

namespace {
constexpr IdTextTable kLevels{-1,
                              {{0, "emerg"},
                               {0, "emergency"},
                               {0, "panic"},
                               {1, "alert"},
                               {2, "crit"},
                               {2, "critical"},
                               {3, "err"},
                               {3, "error"},
                               {4, "warning"},
                               {4, "warn"},
                               {5, "notice"},
                               {6, "info"},
                               {7, "debug"},
                               {100, "default"}}};

}  // namespace

int32_t Cfg_LogLevelId(const char* name) { return name ? IdTable_GetIdNoCase(kLevels, name) : -1; }

const char* Cfg_LogLevelName(int32_t level) { return IdTable_GetText(kLevels, level, nullptr); }
