// Where the parser reads a word for itself in the place of a name, and the names it defines
// itself. Stateless (library cfgtokenizer), like the reserved words: the section handlers read
// these words through it, and the configuration model, without the parse engine, refuses a
// rename to a name its 8.x text could not hold.
#pragma once

#include <cstdint>

// The first word of a line: END closes the section (and a PLAINTEXT block), REM disables the
// line. Cfg_IsLineWord: 1 for either, in any case.
inline constexpr char kCfgEndWord[] = "END";
inline constexpr char kCfgRemWord[] = "REM";
int32_t Cfg_IsLineWord(const char* word);

// An interface reference, and a route's proxy-ARP list, read "*", "any" and "all" as every
// interface of the kinds allowed there. 1 for those, in any case.
int32_t Cfg_IsEveryIfaceWord(const char* word);

// The names the parser defines itself in the one set it keeps interfaces and groups, network
// objects, services and log receivers in: its own interface and its built-in log receivers.
// Cfg_IsBuiltinName: 1 for any of them, in any case.
inline constexpr char kCfgCoreIfaceName[] = "core";
inline constexpr char kCfgNoLogReceiverName[] = "none";
inline constexpr char kCfgAllLogReceiversName[] = "all";
inline constexpr char kCfgAllFwlogReceiversName[] = "all-fwlog";
inline constexpr char kCfgAllSyslogReceiversName[] = "all-syslog";
int32_t Cfg_IsBuiltinName(const char* name);

// The kinds of a rule's service.
enum : uint32_t {
    CfgRuleService_Tcp = 1,
    CfgRuleService_Udp = 2,
    CfgRuleService_TcpUdp = 3,
    CfgRuleService_Icmp = 4,
    CfgRuleService_Standard = 7,
    CfgRuleService_Esp = 16,
    CfgRuleService_Ah = 32,
    CfgRuleService_Ipsec = 48,
    CfgRuleService_Protocol = 0x8000,
    CfgRuleService_NonStandard = 0xFFF8,
    CfgRuleService_All = 0xFFFF,
};

// A word a rule reads in the place of its service as a protocol or group, not as a SERVICES
// name; `numbered`: an IP protocol number follows the word.
struct CfgServiceWord {
    const char* word;
    uint32_t kind;
    uint8_t protocol;
    bool numbered;
};

// The row of the word (any case), or null: the rule reads it as a SERVICES name.
const CfgServiceWord* Cfg_FindServiceWord(const char* word);
