// IPsec tunnels (IPSEC CONN lines) and the IKE config-mode pool (CFGMODEPOOL). A tunnel is an
// interface of kind CfgIfaceKind_Tunnel: its record begins with the common interface header,
// so the interface table, interface references and the shared name space see it.
#pragma once

#include <cstdint>

#include "cfgparser/sections/CfgIfaceTable.h"

struct CfgNetValue;
struct CfgProposalList;
struct CfgAuth;

enum : uint32_t {
    CfgSa_PerNet = 1,
    CfgSa_PerHost = 2,
    CfgSa_PerProtocol = 4,
    CfgSa_PerPort = 8,

    CfgTunnelFlag_DontVerifyPad = 2,

    kCfgMtuNotGiven = 0xFFFFFFFFu,
    kCfgTunnelTextMax = 63,  // DNS name, XAUTH client user name and password
};

enum : int32_t {
    CfgKeepalive_Off = 0,
    CfgKeepalive_Explicit = 1,
    CfgKeepalive_Auto = 2,
};

struct CfgTunnelBody {
    CfgNetValue* localNet;
    CfgNetValue* remoteNet;
    int32_t gatewayDefaulted;      // the all-addresses value stands in for the gateway
    uint32_t gatewayAddress;       // a single gateway address; 0 for a range or a list
    CfgNetValue* gateway;          // null until the end of the line, when none was given
    char gatewayDns[kCfgTunnelTextMax + 1];
    int32_t gatewayByDns;
    uint32_t mtu;                  // kCfgMtuNotGiven when not given
    int32_t keepalive;             // CfgKeepalive_*
    uint32_t keepaliveSource;
    uint32_t keepaliveDest;
    char keepaliveSourceText[32];
    char keepaliveDestText[32];
    int32_t xauth;
    int32_t xauthClient;
    char xauthUser[kCfgTunnelTextMax + 1];
    char xauthPassword[kCfgTunnelTextMax + 1];  // wiped when the tunnels are freed
    int32_t eap;
    int32_t configMode;
    int32_t dhcpOverIpsec;
    int32_t addRoute;
    int32_t natTraversal;          // 0 AUTO, 1 FORCE, 2 DISABLE
    int32_t aggressiveMode;
    uint32_t saGranularity;        // CfgSa_* bits
    int32_t ikeGroup;
    int32_t pfs;                   // 0 off, 1 PFS, 2 PFS_IDENTITY
    int32_t pfsGroup;
    int32_t encapsulation;         // 1 TRANSPORT, 2 TUNNEL
    uint32_t flags;                // CfgTunnelFlag_*
    int32_t forceOpen;
    int32_t deadPeerDetection;
    CfgProposalList* ikeProposals;
    CfgProposalList* ipsecProposals;
    CfgAuth* auth;
    uint32_t slaveAddress;
    char slaveAddressText[32];
    int32_t scip;
    uint32_t maxIpsecPerIke;
    uint32_t maxIpsecLimitViolations;
};

struct CfgTunnel {
    CfgIfaceHeader header;
    CfgTunnelBody body;
};

struct CfgConfigModePool {
    char ipPoolName[32];
    CfgNetValue* pool;
    uint32_t netmask;
    CfgNetValue* subnets;
    uint32_t dhcpServer;
    uint32_t dnsServer;
    uint32_t nbnsServer;
    char netmaskText[32];
    char dhcpServerText[32];
    char dnsServerText[32];
    char nbnsServerText[32];
    int32_t disabled;
    int32_t line;
};

// The tunnel store lives from the IPSEC row's Begin phase to its Free phase.
int32_t Cfg_InitTunnels();
// Copies header (its kind becomes CfgIfaceKind_Tunnel) and body into a new record and registers
// it; null when no record can be had or registration fails. Tunnels get no core route.
CfgTunnel* Cfg_AddTunnel(CfgIfaceHeader* header, const CfgTunnelBody* body, const void* unused);
// Takes every tunnel out of the interface table, wipes the stored passwords, frees the store.
void Cfg_FreeTunnels();

// Tunnels in line order.
uint32_t Cfg_TunnelCount();
const CfgTunnel* Cfg_TunnelAt(uint32_t index);

// The pool of the parse (all empty without a CFGMODEPOOL line) and the number of pool lines.
const CfgConfigModePool* Cfg_ConfigModePool();
uint32_t Cfg_ConfigModePoolLines();
