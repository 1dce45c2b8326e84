// The IPSEC section: its handler, and the stores of algorithms, lifetimes, proposals (and
// proposal chains), proposal lists, identities, identity lists, authentications, remote-ID
// keys and LDAP servers. Objects refer to each other by plain pointers, valid until the Free
// phase; every store is a name space of its own.
#pragma once

#include <cstdint>

#include "cfgparser/sections/CfgCertificates.h"

struct CfgParseCtx;

enum : int32_t {
    CfgAlgo_Cipher = 1,
    CfgAlgo_Hash = 2,
    CfgAlgo_Hmac = 3,
    CfgAlgo_IpComp = 4,

    CfgProposal_Chain = 1,
    CfgProposal_Ike = 2,
    CfgProposal_Esp = 3,
    CfgProposal_Ah = 4,
    CfgProposal_IpComp = 5,

    CfgAuth_Psk = 2,
    CfgAuth_Cert = 3,
    CfgAuth_RsaSig = 4,
    CfgAuth_DssSig = 5,
    CfgAuth_RsaEncr = 6,

    CfgKey_Hex = 1,
    CfgKey_Ascii = 2,

    kCfgChainMembers = 3,
};

struct CfgAlgorithm {
    char name[32];
    int32_t kind;
    char type[32];
    uint32_t minKeySize;
    uint32_t maxKeySize;
    uint32_t defaultKeySize;
    int32_t disabled;
    int32_t line;
    CfgAlgorithm* hashNext;
};

struct CfgLifetime {
    char name[32];
    uint32_t hardSeconds;
    uint32_t hardKilobytes;
    int32_t disabled;
    int32_t line;
    CfgLifetime* hashNext;
};

// A proposal, or with type CfgProposal_Chain a chain of up to three proposals.
struct CfgProposal {
    char name[40];
    int32_t type;
    CfgAlgorithm* hash;
    CfgAlgorithm* hmac;
    CfgAlgorithm* cipher;
    CfgAlgorithm* compression;
    int32_t mode;  // 0 not given, 1 TRANSPORT, 2 TUNNEL
    CfgLifetime* lifetime;
    uint32_t memberCount;
    CfgProposal* members[kCfgChainMembers];
    int32_t disabled;
    int32_t line;
    CfgProposal* hashNext;
};

struct CfgProposalList {
    char name[40];
    uint32_t entryCount;
    CfgProposal** entries;  // owned
    uint32_t entryCapacity;
    int32_t disabled;
    int32_t line;
    CfgProposalList* hashNext;
};

struct CfgIpsecId {
    char name[32];
    int32_t type;  // 1 IP, 2 DNS, 3 EMAIL, 9 LDAP_DN
    char value[256];
    int32_t enforce;
    int32_t disabled;
    int32_t line;
    int32_t connId;
    int32_t remoteId;
    CfgIpsecId* hashNext;
};

struct CfgIdList {
    char name[32];
    uint32_t memberCount;
    CfgIpsecId** members;  // owned
    uint32_t memberCapacity;
    int32_t disabled;
    int32_t line;
    CfgIdList* hashNext;
};

struct CfgAuth {
    char name[32];
    int32_t method;
    int32_t keyFormat;  // 0 for certificates
    char* key;          // owned, wiped when freed
    CfgCert* hostCert;
    uint32_t rootCount;
    CfgCert** roots;    // owned
    uint32_t rootCapacity;
    CfgIpsecId* localId;
    CfgIdList* idList;
    CfgIpsecId* peerId;
    int32_t disabled;
    int32_t line;
    int32_t connAuth;
    CfgAuth* hashNext;
};

struct CfgRemoteIdKey {
    CfgIpsecId* id;  // null when none was given
    int32_t keyFormat;
    char* key;       // owned, wiped when freed
    int32_t disabled;
    int32_t line;
};

struct CfgLdapServer {
    int32_t addressKind;  // 1 an address, 0 a DNS name
    char server[64];
    uint16_t port;
    char bindName[32];
    char password[32];  // wiped when freed
    int32_t disabled;
    int32_t line;
};

int32_t CfgSect_Ipsec(int32_t phase, char* rest, char* token, CfgParseCtx* ctx);

// The first record of that name (any case) in store order, or null.
CfgAlgorithm* Cfg_FindAlgorithm(const char* name);
CfgLifetime* Cfg_FindLifetime(const char* name);
CfgProposal* Cfg_FindProposal(const char* name);
CfgProposalList* Cfg_FindProposalList(const char* name);
CfgIpsecId* Cfg_FindIpsecId(const char* name);
CfgIdList* Cfg_FindIdList(const char* name);
CfgAuth* Cfg_FindAuth(const char* name);

// The stores in definition order, for the accessors.
uint32_t Cfg_ProposalListCount();
const CfgProposalList* Cfg_ProposalListAt(uint32_t index);
uint32_t Cfg_IdListCount();
const CfgIdList* Cfg_IdListAt(uint32_t index);
uint32_t Cfg_AuthCount();
const CfgAuth* Cfg_AuthAt(uint32_t index);
uint32_t Cfg_RemoteIdKeyCount();
const CfgRemoteIdKey* Cfg_RemoteIdKeyAt(uint32_t index);
uint32_t Cfg_LdapServerCount();
const CfgLdapServer* Cfg_LdapServerAt(uint32_t index);
