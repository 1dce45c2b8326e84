// Log receivers (the LOGHOSTS section), the built-in receiver groups, the log-id filters of a
// receiver, and the log options that objects of many sections carry (LOG, XLOG { ... }).
#pragma once

#include <cstdint>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/engine/CfgStore.h"

struct CfgParseCtx;
struct CfgRoutingTable;

enum : int32_t {
    kCfgLogReceiverNameMax = 31,
    kCfgLogFirstMembers = 8,  // a group's member array at its first member; it doubles
    kCfgLogCommunityMax = 127,
    kCfgLogCommentMax = 511,
    kCfgLogLevelDefault = 100,
    kCfgVersionLogRules = 8670000,  // from here the newer log-receiver rules hold
};

enum : int16_t {
    CfgLogKind_Trap = 0,     // an SNMPTRAP line, kept but not sent to
    CfgLogKind_Fwlog = 1,
    CfgLogKind_Syslog = 2,
    CfgLogKind_Snmp2c = 4,   // alarm receiver
    CfgLogKind_Group = 8,
};

struct CfgLogReceiver {
    int16_t kind;
    uint32_t memberCount;        // 32-bit: the group "all" may hold more than 65535
    CfgLogReceiver* self;        // a single receiver's one-element member list
    CfgLogReceiver** members;    // &self, or a group's owned array (null before its first member)
    char name[kCfgLogReceiverNameMax + 1];
    uint32_t memberCapacity;     // of an owned member array
    int32_t defaultFilter;       // the severities were not chosen by SEVERITYFILTER
    CfgLogIdFilter* filters;     // ascending id order
    CfgHash* filterIndex;        // the filters by id, made with the first filter
    CfgLogIdFilter** filterOrder;  // every filter; sorted by id once the section's lines are read
    uint32_t filterCapacity;
    int32_t filtersUnsorted;     // a filter came after a higher id: sort and relink at Finish
    uint32_t severityMask;       // bit n: level n is sent
    char routingTableName[32];
    const CfgRoutingTable* routingTable;  // resolved at Resolve
    uint32_t address;            // network order
    uint32_t portOrFacility;     // FWLOG port, syslog facility, 0 for SNMP2C
    uint32_t portOrAlarmLevel;   // syslog port, SNMP2C ALARMTRIGGER level (-1 NONE, 0 not given)
    int16_t snmpPort;
    char community[kCfgLogCommunityMax + 1];
    uint32_t repeat;
    char addressText[32];
    int32_t line;
    int32_t disabled;
    CfgLogReceiver* hashNext;    // chain of the name index
};

// An object's log options: the level (0 emergency to 7 debug, 100 default) and the receiver.
struct CfgLogOptions {
    int32_t level;
    CfgLogReceiver* receiver;
};

// The shared options of objects that were given none: {100, none}.
const CfgLogOptions* Cfg_DefaultLogOptions();
// The built-in group "all" (what the keyword LOG sends to, with level 5).
CfgLogReceiver* Cfg_AllLogReceivers();

// Parses the XLOG block at the cursor into the options; the text after the block, or null
// after an error.
char* Cfg_ParseLogOptions(char* cursor, CfgLogOptions* options, CfgParseCtx* ctx);

// The receiver of that name that is not an alarm receiver, else the built-in "all",
// "all-fwlog", "all-syslog" or "none"; null when none.
CfgLogReceiver* Cfg_FindLogReceiver(const char* name);
// The alarm (SNMP2C) receiver of that name, else the alarm group for "all"; null when none.
CfgLogReceiver* Cfg_FindAlarmReceiver(const char* name);
// Adds the receiver to the group unless it is a member already; 0 when memory runs out.
int32_t Cfg_AddGroupMember(CfgLogReceiver* group, CfgLogReceiver* receiver);
// Adds an INCLUDE (include 1) or EXCLUDE filter; 1, or 0 with the error recorded.
int32_t Cfg_AddLogIdFilter(CfgParseCtx* ctx, CfgLogReceiver* receiver, int32_t include, uint32_t id,
                           int32_t severity, const char* comment);

// Syslog facility names (-1 when unknown) and the first name of a facility code (null).
int32_t Cfg_LogFacilityId(const char* name);
const char* Cfg_LogFacilityName(int32_t facility);

// Receivers in definition order, for the accessors.
uint32_t Cfg_LogReceiverCount();
const CfgLogReceiver* Cfg_LogReceiverAt(uint32_t index);
