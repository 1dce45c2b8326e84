// The tunnels and the config-mode pool as the model reads them: each tunnel flattened with what
// it names (proposal lists, its AUTH entry, certificates, local ID) into one record.
#include <cstdlib>
#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/sections/CfgIpsec.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "cfgparser/sections/CfgTunnels.h"
#include "foundation/StrNumber.h"

namespace {

// N is deduced from the destination array, so the limit follows the field's declared size and a
// plain pointer won't compile. Null text is stored as an empty string.
template <size_t N>
void Copy(char (&field)[N], const char* text) {
    Str_CopyN(field, N, text ? text : "", N - 1);
}

// Returns the stored text itself, not a copy, and never null; the result must not be freed.
const char* TextOf(const CfgNetValue* value) { return value && value->text ? value->text : ""; }

int32_t SaGranularityCode(uint32_t bits) {
    switch (bits) {
    case CfgSa_PerHost: return 1;
    case CfgSa_PerProtocol: return 2;
    case CfgSa_PerPort: return 3;
    default: return 0;  // SA_PER_NET, or a combination with no code of its own
    }
}

// Local ID types: IP, DNS, EMAIL and the distinguished name.
int32_t LocalIdCode(int32_t stored, int32_t* code) {
    // A type outside these four returns 0 with *code unchanged, which makes ExportAuth, and with
    // it Cfg_GetTunnel, fail.
    switch (stored) {
    case 1: *code = 0; return 1;
    case 2: *code = 1; return 1;
    case 3: *code = 2; return 1;
    case 9: *code = 5; return 1;
    default: return 0;
    }
}

// Expects a zeroed record, since names that are absent are simply not written. On success with a
// certificate method the caller owns rootCerts; on failure no list stays allocated.
int32_t ExportAuth(CfgTunnelAuthRec* out, const CfgAuth* auth) {
    if (auth == nullptr) return 0;
    // The other branch accepts a range, so it depends on the order of the enum: a method added
    // between CfgAuth_Cert and CfgAuth_RsaEncr would be exported as kind 1.
    if (auth->method == CfgAuth_Psk) {
        out->kind = 0;
        Copy(out->entryName, auth->name);
    } else if (auth->method >= CfgAuth_Cert && auth->method <= CfgAuth_RsaEncr) {
        out->kind = 1;
        if (auth->hostCert) Copy(out->hostCert, auth->hostCert->name);
        // Set before the list is filled so that Cfg_FreeTunnel walks all the slots if a later step
        // fails.
        out->rootCertCount = auth->rootCount;
        // One slot is requested even for zero roots, because calloc may return null for a size of
        // zero and that would read as out of memory. The zeroed slots also let a half-filled list
        // be freed.
        out->rootCerts = static_cast<char**>(std::calloc(auth->rootCount ? auth->rootCount : 1, sizeof(char*)));
        if (out->rootCerts == nullptr) return 0;
        for (uint32_t i = 0; i < auth->rootCount; ++i) {
            out->rootCerts[i] = Str_Dup(auth->roots[i]->name);
            if (out->rootCerts[i] == nullptr) {
                // With three roots and a failure on the second, slot 0 is freed and slots 1 and 2
                // are still null, which free ignores.
                Cfg_FreeTunnel(out);
                return 0;
            }
        }
    } else {
        return 0;
    }
    out->connAuth = auth->connAuth;
    if (auth->idList) Copy(out->idList, auth->idList->name);
    if (auth->localId) {
        if (!LocalIdCode(auth->localId->type, &out->localIdType)) {
            Cfg_FreeTunnel(out);  // no list is left behind a failing get
            return 0;
        }
        Copy(out->localIdValue, auth->localId->value);
        out->localIdEnforce = auth->localId->enforce;
    }
    return 1;
}

}  // namespace

uint32_t Cfg_GetTunnelCount() { return Cfg_TunnelCount(); }

// After a successful call the caller releases the certificate list by passing the record's auth
// member to Cfg_FreeTunnel. A failure in ExportAuth returns 0 with origin and record already
// partly written.
int32_t Cfg_GetTunnel(CfgOrigin* origin, CfgTunnelRec* record, uint32_t index) {
    const CfgTunnel* tunnel = Cfg_TunnelAt(index);
    if (tunnel == nullptr || origin == nullptr || record == nullptr) return 0;
    const CfgIfaceHeader& header = tunnel->header;
    const CfgTunnelBody& body = tunnel->body;
    *origin = {header.disabled, header.line};
    // Many fields below are set only under a condition and count on this zero. It also overwrites
    // rootCerts without freeing it, so a record being reused must be released first.
    std::memset(record, 0, sizeof *record);
    record->natTraversal = body.natTraversal;
    record->aggressiveMode = body.aggressiveMode;
    record->saGranularity = SaGranularityCode(body.saGranularity);
    // Any other stored value leaves both pfs and pfsGroup at 0, so a group is never reported
    // without its mode.
    if (body.pfs == 1 || body.pfs == 2) {
        record->pfs = body.pfs;
        record->pfsGroup = body.pfsGroup;
    }
    record->dontVerifyPad = (body.flags & CfgTunnelFlag_DontVerifyPad) ? 1 : 0;
    record->dhcpOverIpsec = body.dhcpOverIpsec ? 1 : 0;
    record->addRoute = body.addRoute ? 1 : 0;
    if (body.keepalive == CfgKeepalive_Explicit) {
        record->keepalive = 2;
        Copy(record->keepaliveSource, body.keepaliveSourceText);
        Copy(record->keepaliveDest, body.keepaliveDestText);
    } else if (body.keepalive == CfgKeepalive_Auto) {
        record->keepalive = 1;
    }
    // The only step that allocates, and the last that can fail, so no later return can lose the
    // list.
    if (!ExportAuth(&record->auth, body.auth)) return 0;
    record->ikeGroup = body.ikeGroup;
    Copy(record->name, header.name);
    if (body.ikeProposals) Copy(record->ikeProposalList, body.ikeProposals->name);
    if (body.ipsecProposals) Copy(record->ipsecProposalList, body.ipsecProposals->name);
    record->xauth = body.xauth;
    record->xauthClient = body.xauthClient;
    Copy(record->xauthUser, body.xauthUser);
    Copy(record->xauthPassword, body.xauthPassword);
    // Exactly one form is given: a DNS name is copied and gateway is null, otherwise gateway is
    // non-null text, empty when it was defaulted.
    if (body.gatewayByDns) {
        record->gatewayByDns = 1;
        Copy(record->gatewayDns, body.gatewayDns);
        record->gateway = nullptr;
    } else {
        record->gateway = body.gatewayDefaulted ? "" : TextOf(body.gateway);
    }
    // Only a stored 1 stays 1; everything else, including 0, is reported as 2.
    record->encapsulation = body.encapsulation == 1 ? 1 : 2;
    Copy(record->localIp, header.addressText);
    Copy(record->slaveLocalIp, header.slaveAddressText);
    Copy(record->sharedLocalIp, header.sharedAddressText);
    record->configMode = body.configMode;
    record->forceOpen = body.forceOpen;
    record->deadPeerDetection = body.deadPeerDetection;
    record->localNet = TextOf(body.localNet);
    record->remoteNet = TextOf(body.remoteNet);
    record->mtu = body.mtu;
    record->routingTable = header.routingTableName;
    record->eap = body.eap;
    record->scip = body.scip;
    record->maxIpsecPerIke = body.maxIpsecPerIke;
    record->maxIpsecLimitViolations = body.maxIpsecLimitViolations;
    return 1;
}

// Clearing the pointer makes a second call harmless. rootCertCount keeps its old value, so test
// rootCerts before walking the list.
void Cfg_FreeTunnel(CfgTunnelAuthRec* auth) {
    if (auth == nullptr || auth->rootCerts == nullptr) return;
    for (uint32_t i = 0; i < auth->rootCertCount; ++i) std::free(auth->rootCerts[i]);
    std::free(auth->rootCerts);
    auth->rootCerts = nullptr;
}

int32_t Cfg_GetConfigModePool(CfgOrigin* origin, CfgConfigModePoolRec* record) {
    if (origin == nullptr || record == nullptr) return 0;
    std::memset(record, 0, sizeof *record);
    *origin = {0, 0};
    // No pool lines is not an error: the caller gets 1 with an all-zero origin and record.
    if (Cfg_ConfigModePoolLines() == 0) return 1;
    const CfgConfigModePool* pool = Cfg_ConfigModePool();
    *origin = {pool->disabled, pool->line};
    Copy(record->ipPoolName, pool->ipPoolName);
    // Null means no pool value was stored, while an empty string means a value without text;
    // subnets follows the same rule.
    record->pool = pool->pool ? TextOf(pool->pool) : nullptr;
    Copy(record->netmask, pool->netmaskText);
    record->subnets = pool->subnets ? TextOf(pool->subnets) : nullptr;
    Copy(record->dhcpServer, pool->dhcpServerText);
    Copy(record->dnsServer, pool->dnsServerText);
    Copy(record->nbnsServer, pool->nbnsServerText);
    return 1;
}
