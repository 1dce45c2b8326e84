/*
 * Copies parsed services and access rules into caller-supplied records, looked up by index. Each
 * getter checks the lookup result and both output pointers before it writes, so a return of 0
 * leaves the outputs as they were. Names and actions are copied into the record, while definitions
 * and network texts are handed over as the store holds them.
 */
#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/sections/CfgAccess.h"
#include "cfgparser/sections/CfgIfaceSets.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgServices.h"
#include "foundation/IdTable.h"
#include "foundation/StrNumber.h"

namespace {

// The rules' action names (shared with the rule accessors).
constexpr IdTextTable kActions{-1, {{0, "Drop"}, {1, "Accept"}, {3, "Allow"}, {2, "FwdFast"},
                                    {3, "Allow"}, {4, "NAT"}, {5, "SAT"}, {6, "Expect"},
                                    {7, "Reject"}, {9, "Route"}, {10, "Pipe"}, {11, "Filter"},
                                    {12, "Goto"}, {14, "Return"}}};

}  // namespace

uint32_t Cfg_GetServiceCount() { return Cfg_ServiceCount(); }

int32_t Cfg_GetService(CfgOrigin* origin, CfgServiceRec* record, uint32_t index) {
    const CfgService* service = Cfg_ServiceAt(index);
    if (service == nullptr || origin == nullptr || record == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(record, 0, sizeof *record);
    origin->disabled = service->disabled;
    origin->line = service->line;
    Str_CopyN(record->name, sizeof record->name, service->name, sizeof record->name - 1);
    record->definition = service->definition;
    return 1;
}

uint32_t Cfg_GetAccessCount() { return Cfg_AccessRuleCount(); }

int32_t Cfg_GetAccess(CfgOrigin* origin, CfgAccessRec* record, uint32_t index) {
    const CfgAccessRule* rule = Cfg_AccessRuleAt(index);
    if (rule == nullptr || origin == nullptr || record == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(record, 0, sizeof *record);
    origin->disabled = rule->disabled;
    origin->line = rule->line;
    Str_CopyN(record->name, sizeof record->name, rule->name, sizeof record->name - 1);
    // Codes without a row in kActions, such as 8 and 13, rely on the fallback text.
    Str_CopyN(record->action, sizeof record->action, IdTable_GetText(kActions, rule->action, "UNKNOWN?"),
              sizeof record->action - 1);
    // The record borrows the rule's text instead of copying it, so it must not be used after the
    // parser's stores are released. Missing text becomes an empty string, never null.
    record->iface = rule->ifaces && rule->ifaces->text ? rule->ifaces->text : "";
    record->network = rule->network && rule->network->text ? rule->network->text : "";
    Cfg_ExportLogOptions(&record->logOptions, rule->logOptions);
    return 1;
}
