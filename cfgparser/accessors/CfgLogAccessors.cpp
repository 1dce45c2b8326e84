/*
 * Exports log receivers by index and also fills the log option block that the OSPF and rule
 * accessors put in their records. A receiver record is a plain copy except for a group, whose
 * member names are allocated on the heap. A caller must therefore pass each record it got to
 * Cfg_FreeLogReceiver before reusing it, since the next get clears the pointer.
 */
#include <cstdlib>
#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/sections/CfgLogReceivers.h"
#include "foundation/StrNumber.h"

namespace {

void CopyName(char* field, size_t size, const char* text) { Str_CopyN(field, size, text, size - 1); }

}  // namespace

// Does not clear the block: without options or a receiver the fields keep what they held, so
// callers zero the enclosing record first.
void Cfg_ExportLogOptions(CfgLogOptionsRec* block, const CfgLogOptions* options) {
    if (block == nullptr || options == nullptr) return;
    const char* name = Cfg_LogLevelName(options->level);
    CopyName(block->severity, sizeof block->severity, name ? name : "ERROR");
    if (options->receiver) CopyName(block->receiver, sizeof block->receiver, options->receiver->name);
}

uint32_t Cfg_GetLogReceiverCount() { return Cfg_LogReceiverCount(); }

int32_t Cfg_GetLogReceiver(CfgOrigin* origin, CfgLogReceiverRec* record, uint32_t index) {
    const CfgLogReceiver* r = Cfg_LogReceiverAt(index);
    if (r == nullptr || origin == nullptr || record == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(record, 0, sizeof *record);
    origin->disabled = r->disabled;
    origin->line = r->line;
    record->kind = r->kind;
    CopyName(record->name, sizeof record->name, r->name);
    if (r->kind == CfgLogKind_Group) {
        record->memberCount = r->memberCount;
        // A request for zero elements may make calloc answer null, which the test below would take
        // for a failure.
        if (r->memberCount == 0) return 1;
        // One row of 32 bytes per member, the row size that the record's pointer type fixes.
        record->members = static_cast<char(*)[32]>(std::calloc(r->memberCount, 32));
        if (record->members == nullptr) return 0;
        for (uint32_t i = 0; i < r->memberCount; ++i) CopyName(record->members[i], 32, r->members[i]->name);
        return 1;
    }
    CopyName(record->address, sizeof record->address, r->addressText);
    CopyName(record->routingTable, sizeof record->routingTable, r->routingTableName);
    switch (r->kind) {
    case CfgLogKind_Syslog: {
        // For syslog the port sits in portOrAlarmLevel, as portOrFacility holds the facility; a
        // Fwlog receiver has its port in portOrFacility instead.
        record->port = uint16_t(r->portOrAlarmLevel);
        const char* facility = Cfg_LogFacilityName(int32_t(r->portOrFacility));
        CopyName(record->facility, sizeof record->facility, facility ? facility : "ERROR");
        break;
    }
    case CfgLogKind_Fwlog:
        record->port = uint16_t(r->portOrFacility);
        break;
    case CfgLogKind_Snmp2c:
        record->port = uint16_t(r->snmpPort);
        break;
    default:
        break;
    }
    // The two shared fields also go out raw, whatever the kind, next to the decoded port and
    // facility.
    record->facilityOrPort = r->portOrFacility;
    record->portOrAlarmLevel = r->portOrAlarmLevel;
    CopyName(record->community, sizeof record->community, r->community);
    record->repeat = r->repeat;
    record->defaultFilter = r->defaultFilter;
    record->severityFilter = r->severityMask;
    record->messageFilters = r->filters;
    return 1;
}

// Resetting the pointer makes a second call harmless, and free accepts the null of a record that
// is not a group. The record must have been zeroed or filled by a get beforehand.
void Cfg_FreeLogReceiver(CfgLogReceiverRec* record) {
    if (record == nullptr) return;
    std::free(record->members);
    record->members = nullptr;
}
