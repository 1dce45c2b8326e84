// How the configuration model reads the objects of a successful parse: one pair of a count
// function and a get function per kind of object, which copies one object into a fixed record
// that the caller owns. Valid between a successful Cfg_ParseBuffer and Cfg_Cleanup; every
// count is 0 otherwise. Get functions answer 1, or 0 for an index at or above the count (the
// out-parameters must then not be read).
#pragma once

#include <cstdint>

// Where an object came from: its definition line began with REM (disabled), and its number.
struct CfgOrigin {
    int32_t disabled;
    int32_t line;
};

// A certificate of the CERTIFICATES section (or of an IPSEC CERT line).
struct CfgCertRec {
    char name[32];
    char certFile[37];
    char privKeyFile[37];  // empty: no private key
    int32_t trusted;
    int32_t noCrls;
};

uint32_t Cfg_GetCertCount();
int32_t Cfg_GetCert(CfgOrigin* origin, CfgCertRec* record, uint32_t index);

// Log options of an object: the severity's name ("emerg" ... "debug", "default"; "ERROR"
// for a number without a name) and the receiver's name (empty: none).
struct CfgLogOptionsRec {
    char severity[32];
    char receiver[32];
};

// The parser's stored log options, which the get functions of many kinds export.
struct CfgLogOptions;
// Writes the severity's name and, when the options name a receiver, its name (at most 31
// characters) into the block, which the caller has zeroed.
void Cfg_ExportLogOptions(CfgLogOptionsRec* block, const CfgLogOptions* options);

// A network object of NETOBJECTS (and of the HOSTS and NETS forms). Both texts are never
// null (empty when absent).
struct CfgNetObjectRec {
    char name[32];
    const char* address;
    const char* userAuth;
};

uint32_t Cfg_GetNetObjectCount();
int32_t Cfg_GetNetObject(CfgOrigin* origin, CfgNetObjectRec* record, uint32_t index);

// One INCLUDE or EXCLUDE filter of a log receiver, in a list in ascending id order.
struct CfgLogIdFilter {
    CfgLogIdFilter* indexNext;  // the receiver's id index
    CfgLogIdFilter* next;       // next filter in id order
    int32_t include;            // 1 INCLUDE, 0 EXCLUDE
    uint32_t id;                // category x 100000 + message number (0: the whole category)
    int32_t severity;           // INCLUDE: 0 to 7 or 100; EXCLUDE: -1
    char comment[512];
};

// A log receiver of LOGHOSTS. A group record holds only kind, name and members; the member
// array belongs to the record until Cfg_FreeLogReceiver.
struct CfgLogReceiverRec {
    int32_t kind;  // 1 FWLOG, 2 SYSLOG, 4 SNMP2C, 8 group; 0 an SNMPTRAP line
    char name[32];
    uint16_t port;
    char address[32];
    char routingTable[32];       // PBRTABLE; empty when none
    char facility[32];           // SYSLOG: "local0" ...; "ERROR" for a code without a name
    uint32_t facilityOrPort;     // SYSLOG facility code, FWLOG port, 0 for SNMP2C
    uint32_t portOrAlarmLevel;   // SYSLOG port, SNMP2C ALARMTRIGGER level (-1 NONE)
    char community[128];
    uint32_t repeat;
    int32_t defaultFilter;
    uint32_t severityFilter;     // bit n: severity n is sent
    const CfgLogIdFilter* messageFilters;  // null when none
    uint32_t memberCount;
    char (*members)[32];         // groups: the members' names, allocated
};

uint32_t Cfg_GetLogReceiverCount();
// 0 also when the member array of a group cannot be allocated.
int32_t Cfg_GetLogReceiver(CfgOrigin* origin, CfgLogReceiverRec* record, uint32_t index);
// Frees the member array of a filled record and nulls it; the member count stays.
void Cfg_FreeLogReceiver(CfgLogReceiverRec* record);

// 1 when the word is one of the parser's reserved words (compared ignoring case), else 0;
// the model refuses such words as object names.
int32_t Cfg_IsReservedWord(const char* word);
