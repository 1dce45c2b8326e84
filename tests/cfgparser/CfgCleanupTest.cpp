// What the clean-up after a parse keeps: every secret its store wipes is gone from the memory
// the stores give back to the C library (which keeps what a freed block held), and the next
// parse starts from nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CfgTestSupport.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/engine/CfgStore.h"

namespace {

// One configuration with a secret in every store that wipes one, and a name no store wipes
// (the check that the memory searched is the memory the stores used).
const char* const kSecrets[] = {
    "Ppp0eSecret-7Q",  // a PPPoE client's password
    "LdapSecret-7Q",   // an LDAP server's password
    "XauthSecret-7Q",  // a tunnel's XAUTH client password
    "UserSecret-7Q",   // a local user's password
    "RadiusSecret-7Q", // a RADIUS server's shared secret
    "OspfKey7Q",       // an OSPF process key
    "MonSecret7Q",     // a route monitor URL's password
};
constexpr const char* kCanary = "canary_object_7Q";

std::string Configuration() {
    return std::string(
               "NETOBJECTS\r\n") + kCanary + " 10.7.7.7\r\nEND\r\n"
           "IFACES\r\n"
           "lan BUILTIN { } 192.168.0.1 192.168.0.255\r\n"
           "wan BUILTIN { } 10.0.0.2 10.0.0.255\r\n"
           "ext PPPOE { PHYSIFACE wan USERNAME \"joe\" PASSWORD \"Ppp0eSecret-7Q\" } 0.0.0.0 0.0.0.0\r\n"
           "END\r\n"
           "ROUTES\r\n"
           "lan 192.168.0.0/16 0.0.0.0 MONITOR { HOST { PROTO HTTP URL http://joe:MonSecret7Q@srv/ } }\r\n"
           "END\r\n"
           "USERAUTHSERVERS\r\n"
           "NAME r1 RADIUS { SHAREDSECRET \"RadiusSecret-7Q\" IP 10.0.0.1 }\r\n"
           "END\r\n"
           "USERDB\r\n"
           "NAME db\r\n"
           "USERNAME \"joe\" PASSWORD \"UserSecret-7Q\"\r\n"
           "END\r\n"
           "IPSEC\r\n"
           "ALGORITHM aes CIPHER TYPE \"aes-cbc\"\r\n"
           "ALGORITHM sha HASH TYPE \"sha1\"\r\n"
           "ALGORITHM hm HMAC TYPE \"hmac-sha1-96\"\r\n"
           "LIFE l1 HARD 3600 0\r\n"
           "PROPOSAL ike1 IKE CIPHER aes HASH sha LIFE l1\r\n"
           "PROPOSAL esp1 ESP CIPHER aes HMAC hm LIFE l1\r\n"
           "PROPOSALLIST ikel ike1\r\n"
           "PROPOSALLIST ipl esp1\r\n"
           "ID me IP \"10.1.0.1\"\r\n"
           "AUTH base PSK { ASCII \"base-key-1\" }\r\n"
           "LDAP 10.0.0.9 { PASSWORD \"LdapSecret-7Q\" PORT 389 }\r\n"
           "CONN t1 LOCAL_NET 192.168.0.0/24 REMOTE_NET 10.2.0.0/24 IKEPROPLIST ikel IPSECPROPLIST ipl AUTH base "
           "XAUTHCLIENT { USERNAME \"joe\" PASSWORD \"XauthSecret-7Q\" }\r\n"
           "END\r\n"
           "OSPFROUTER\r\n"
           "AUTH TYPE authentication-key KEY OspfKey7Q\r\n"
           "AREA bb ID 0.0.0.0\r\n"
           "IFACE lan AREA bb\r\n"
           "END\r\n";
}

// The texts searched for, and which of them a chunk freed while the observer watched held.
std::vector<std::string> g_wanted;
std::vector<bool> g_found;

void SearchFreedChunk(const void* chunk, size_t bytes) {
    const char* data = static_cast<const char*>(chunk);
    for (size_t i = 0; i < g_wanted.size(); ++i) {
        const std::string& wanted = g_wanted[i];
        if (std::search(data, data + bytes, wanted.begin(), wanted.end()) != data + bytes) g_found[i] = true;
    }
}

// Also when a reader gives every store that can go early back before the clean-up.
TEST(CfgCleanup, WipedSecretsAreGoneFromTheMemoryTheStoresGiveBack) {
    cfgtest::TargetPreset preset(8700000, {"IPSEC", "USERAUTH", "USERDB", "RADIUS", "XAUTH", "DYNROUTING"});
    for (bool releasedEarlier : {false, true}) {
        SCOPED_TRACE(releasedEarlier);
        Cfg_Cleanup();
        const std::string text = Configuration();
        const cfgtest::Parsed parsed = cfgtest::Parse(text);
        ASSERT_EQ(parsed.ok, 1) << parsed.output;
        g_wanted.assign(std::begin(kSecrets), std::end(kSecrets));
        g_wanted.push_back(kCanary);
        g_found.assign(g_wanted.size(), false);
        CfgPool_SetChunkObserver(SearchFreedChunk);
        if (releasedEarlier) {
            Cfg_ReleaseNetObjects();
            Cfg_ReleaseIpPools();
            Cfg_ReleaseArpEntries();
            Cfg_ReleaseRoutes();
            Cfg_ReleaseRuleStores();
            Cfg_ReleaseServices();
            Cfg_ReleaseNatPools();
            Cfg_ReleaseIfaces();
        }
        Cfg_Cleanup();
        CfgPool_SetChunkObserver(nullptr);
        EXPECT_TRUE(g_found.back()) << kCanary;
        for (size_t i = 0; i + 1 < g_wanted.size(); ++i) EXPECT_FALSE(g_found[i]) << g_wanted[i];
    }
}

}  // namespace
