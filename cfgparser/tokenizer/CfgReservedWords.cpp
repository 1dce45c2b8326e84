// The parser's reserved words. Stateless, so that the configuration model can check names
// against them without linking the parse engine.
#include <algorithm>
#include <array>
#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "foundation/Ascii.h"

namespace {

constexpr size_t kReservedMax = 64;  // a word this long is never reserved

// Held in any order; three words occur twice.
constexpr std::array<const char*, 128> kReservedWords = {
    "*", ".", "<core>", "accept", "accept", "addr", "address", "aggressive_mode", "ah",
    "algorithm", "all", "all", "all-fwlog", "all-syslog", "allow", "any", "auth", "begin",
    "block_size", "builtin", "cert", "cert_dsssig", "cert_rsaencr", "cert_rsasig", "cipher",
    "conn", "copy_df", "default", "default_key_size", "default_life", "deny", "disable",
    "dont_verify_pad", "drop", "enable", "end", "esp", "forward", "fwd", "fwdfast", "grant",
    "gre", "group", "hard", "hash", "hmac", "hostcert", "hwaddr", "hwaddress", "icmp", "id",
    "idlist", "ifgroup", "ifgrp", "ifobject", "ikegroup", "ikeproplist", "interval", "ipgroup",
    "ipgrp", "ipip", "ipobject", "ipproto", "ipsec", "ipsecproplist", "isakmp", "keepalive",
    "key_increment", "known", "life", "local_net", "log", "main_mode", "master", "max_key_size",
    "min_key_size", "name", "nat", "netobject", "none", "nonew", "nonstandard", "nonstd",
    "nontcpudpicmp", "pbrtable", "pfs", "pfs_identity", "pfsgroup", "port", "ports", "proposal",
    "proposalchain", "proposallist", "proto", "protocol", "psk", "range", "rem", "remote_gw",
    "remote_net", "sa_per_host", "sa_per_net", "sa_per_port", "sa_per_protocol", "sat",
    "secure", "service", "serviceobject", "shared", "slave", "soft", "standard", "std",
    "stealth", "synrelay", "tcp", "tcpudpicmp", "transport", "trust", "trustlevel", "tunnel",
    "type", "udp", "unknown", "usercert", "usercert", "via", "xlog",
};

// Sorts a copy on the first call and keeps it; the language runs this initialisation once, even
// with several threads. The list above can therefore be edited in any order, but its size must
// match the number of words: with fewer, the remaining elements would be null and strcmp would
// read through them.
const std::array<const char*, 128>& SortedReservedWords() {
    static const std::array<const char*, 128> sorted = [] {
        std::array<const char*, 128> words = kReservedWords;
        // Must be the same order as in the search below, or words would be missed. Duplicates end
        // up side by side and do not change a yes or no answer.
        std::sort(words.begin(), words.end(),
                  [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
        return words;
    }();
    return sorted;
}

}  // namespace

// Looks up a lowercase copy, which makes the test independent of case because the words in the
// table are all lowercase. New words must be added in lowercase too. The whole word has to match:
// "TCP" is reserved, "tcp1" is not.
int32_t Cfg_IsReservedWord(const char* word) {
    if (word == nullptr) return 0;
    char lower[kReservedMax];
    size_t n = 0;
    for (; word[n]; ++n) {
        // Leaves room for the terminator: 63 characters still fit, and the 64th ends the test with
        // 0.
        if (n + 1 >= kReservedMax) return 0;
        lower[n] = char(Ascii_ToLower(word[n]));
    }
    lower[n] = '\0';
    const auto& words = SortedReservedWords();
    return std::binary_search(words.begin(), words.end(), static_cast<const char*>(lower),
                              [](const char* a, const char* b) { return std::strcmp(a, b) < 0; })
               ? 1
               : 0;
}

