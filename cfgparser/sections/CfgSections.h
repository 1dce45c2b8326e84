// Section handlers of the parser's section table.
#pragma once

#include "cfgparser/CfgSectionHandler.h"

// Declares the section handlers, which share one signature so that a single table can hold them
// all. A handler receives the phase, the rest of the line, the line's first token and the parse
// context. CfgSect_Schedules and CfgSect_Services show the pattern: Begin prepares the stores,
// Line and RemLine each add one entry, Free releases the stores, and other phases return 1 without
// doing anything. The two functions with the Cfg_ prefix are not handlers but read stored values
// by index.
int32_t CfgSect_Certificates(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);

int32_t CfgSect_Settings(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_Alg(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
// Entries from RemLine are stored and indexed too, with `disabled` set, so code that walks the
// schedules has to look at that flag.
int32_t CfgSect_Schedules(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_Ifaces(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_HighAvailability(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
// Runs after the ALG definitions it refers to, because an alg clause is looked up while its line
// is read. Group members are resolved the same way, so they must be defined before the group.
int32_t CfgSect_Services(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_Access(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_NatPool(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_AddressLists(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_Hwm(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_DeviceMonitor(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_LinkMon(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_IpPool(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_IgmpSettings(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_Pipes(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_DhcpRelay(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_DhcpServerPool(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_DhcpServer(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
// Renewal and rebinding times in seconds of a stored DHCP server row; 0 for no such row.
int32_t Cfg_DhcpServerTimes(uint32_t index, uint32_t* renewal, uint32_t* rebinding);
int32_t CfgSect_Arp(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_Remotes(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_IfaceGroups(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);

int32_t CfgSect_Nets(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_NetObjects(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_LogHosts(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_LogMsgs(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);

int32_t CfgSect_Rules(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_IgmpRules(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
// The stored translation values of an IGMP rule, which no record hands out (network order).
int32_t Cfg_IgmpRuleTranslationValues(uint32_t index, uint32_t* group, uint32_t* source);
int32_t CfgSect_Vlan(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
int32_t CfgSect_Routes(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);
