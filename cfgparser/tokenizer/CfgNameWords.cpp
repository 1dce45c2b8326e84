// The words the parser reads for itself where a name could stand, and its own names.
#include "cfgparser/CfgNameWords.h"

#include <cstring>

#include "foundation/StrNumber.h"

namespace {

// Compared without regard to case, so ANY and Any count too.
constexpr const char* kEveryIfaceWords[] = {"*", "any", "all"};

constexpr const char* kBuiltinNames[] = {kCfgCoreIfaceName, kCfgNoLogReceiverName, kCfgAllLogReceiversName,
                                         kCfgAllFwlogReceiversName, kCfgAllSyslogReceiversName};

// Several words may lead to the same service, as PORTS and TCPUDP do. Rows with
// CfgRuleService_Protocol carry a protocol number, so "gre" gives 47; IPPROTO has 0 there and is
// the one row whose last field is true. The first match wins, so a word should stand here only
// once.
constexpr CfgServiceWord kServiceWords[] = {
    {"TCP", CfgRuleService_Tcp, 0, false},          {"UDP", CfgRuleService_Udp, 0, false},
    {"PORTS", CfgRuleService_TcpUdp, 0, false},     {"TCPUDP", CfgRuleService_TcpUdp, 0, false},
    {"ICMP", CfgRuleService_Icmp, 0, false},        {"ESP", CfgRuleService_Esp, 0, false},
    {"AH", CfgRuleService_Ah, 0, false},            {"IPSEC", CfgRuleService_Ipsec, 0, false},
    {"KNOWN", CfgRuleService_Standard, 0, false},   {"STANDARD", CfgRuleService_Standard, 0, false},
    {"STD", CfgRuleService_Standard, 0, false},     {"TCPUDPICMP", CfgRuleService_Standard, 0, false},
    {"UNKNOWN", CfgRuleService_NonStandard, 0, false}, {"NONSTANDARD", CfgRuleService_NonStandard, 0, false},
    {"NONSTD", CfgRuleService_NonStandard, 0, false},  {"NONTCPUDPICMP", CfgRuleService_NonStandard, 0, false},
    {"ALL", CfgRuleService_All, 0, false},          {"GRE", CfgRuleService_Protocol, 47, false},
    {"SKIP", CfgRuleService_Protocol, 57, false},   {"OSPF", CfgRuleService_Protocol, 89, false},
    {"IPIP", CfgRuleService_Protocol, 94, false},   {"IPCOMP", CfgRuleService_Protocol, 108, false},
    {"L2TP", CfgRuleService_Protocol, 115, false},  {"IPPROTO", CfgRuleService_Protocol, 0, true},
};

// The list's length is deduced from the array, so words can be added above without keeping a
// count. Null matches nothing.
template <size_t N>
bool AnyEqual(const char* const (&words)[N], const char* word) {
    if (word == nullptr) return false;
    for (const char* each : words) {
        if (Str_EqualNoCase(each, word)) return true;
    }
    return false;
}

}  // namespace

// The null test comes first and guards both comparisons; null gives 0.
int32_t Cfg_IsLineWord(const char* word) {
    return word && (Str_EqualNoCase(word, kCfgEndWord) || Str_EqualNoCase(word, kCfgRemWord)) ? 1 : 0;
}

int32_t Cfg_IsEveryIfaceWord(const char* word) { return AnyEqual(kEveryIfaceWords, word) ? 1 : 0; }

int32_t Cfg_IsBuiltinName(const char* name) { return AnyEqual(kBuiltinNames, name) ? 1 : 0; }

// Returns a pointer to the table's own row, which lives as long as the program and must not be
// freed. Null means that the word names no service.
const CfgServiceWord* Cfg_FindServiceWord(const char* word) {
    if (word == nullptr) return nullptr;
    for (const CfgServiceWord& row : kServiceWords) {
        if (Str_EqualNoCase(row.word, word)) return &row;
    }
    return nullptr;
}
