#include <cstring>

#include "cfgparser/CfgAccessors.h"
#include "cfgparser/sections/CfgIfaceSets.h"
#include "cfgparser/sections/CfgIfaceStore.h"
#include "cfgparser/sections/CfgNetObjects.h"
#include "foundation/StrNumber.h"

namespace {

template <size_t N>
void Copy(char (&field)[N], const char* text) {
    Str_CopyN(field, N, text ? text : "", N - 1);
}

// An address text, left empty when it was written exactly as "0.0.0.0".
template <size_t N>
void CopyAddress(char (&field)[N], const char* text) {
    if (std::strcmp(text, "0.0.0.0") != 0) Copy(field, text);
}

const char* KindName(const CfgIfaceBody* body) {
    switch (body->kind) {
    case CfgAttach_Null: return "null";
    case CfgAttach_Loopback: return "loopback";
    case CfgAttach_Pppoe: return "pppoe";
    case CfgAttach_Gre: return "gre";
    case CfgAttach_Pptp: return body->server ? "pptpserver" : "pptp";
    case CfgAttach_L2tp: return body->server ? "l2tpserver" : "l2tp";
    case CfgAttach_Builtin:
    case CfgAttach_Shim: return body->driver;
    default: return "";
    }
}

const char* ValueText(const CfgNetValue* value) { return value && value->text ? value->text : nullptr; }

}  // namespace

void Cfg_ExportIfaceKind(CfgIfaceKindRec* r, const CfgIfaceBody* body) {
    r->type = body->kind;
    Copy(r->kindName, KindName(body));
    if (body->kind == CfgAttach_Builtin) r->busType = int32_t(body->busType);
    r->irq = body->irq;
    r->port = body->port;
    r->slot = uint16_t(body->slot);
    r->bus = uint16_t(body->bus);
    Copy(r->media, body->media);
    Copy(r->duplex, body->duplex == 1 ? "half" : body->duplex == 2 ? "full" : "");
    Copy(r->physIface, body->relatedIface);
    r->recvMcast = body->recvMcast;
    Copy(r->greRemoteIp, body->greRemoteText);
    Copy(r->greLocalIp, body->greLocalText);
    r->greChecksum = int32_t(body->greChecksum);
    r->greKeySet = int32_t(body->greKeySet);
    r->greKey = body->greKey;
    Copy(r->greOuterPbr, body->greOuterPbr);
    Copy(r->userName, body->userName);
    Copy(r->password, body->password);
    r->autoNames = int32_t(body->autoNames);
    r->demandDial = body->demandDial;
    r->activitySensing = body->activitySensing;
    r->idleTimeout = body->idleTimeout;
    Copy(r->ipName, body->ipName);
    Copy(r->dnsName1, body->dnsName1);
    Copy(r->dnsName2, body->dnsName2);
    Copy(r->nbnsName1, body->nbnsName1);
    Copy(r->nbnsName2, body->nbnsName2);
    r->authTypes = body->authTypes;
    r->mppe = body->mppe;
    r->noReconf = int32_t(body->noReconf);
    Copy(r->srcIp, body->srcIpText);
    Copy(r->remoteGw, body->remoteGwText);
    Copy(r->remoteGwDns, body->remoteGwDns);
    r->remoteGwByName = int32_t(body->remoteGwByName);
    r->ipPool = ValueText(body->pppPool);
    Copy(r->poolDns1, body->pppDns1Text);
    Copy(r->poolDns2, body->pppDns2Text);
    Copy(r->poolNbns1, body->pppNbns1Text);
    Copy(r->poolNbns2, body->pppNbns2Text);
    r->useUserAuth = int32_t(body->useUserAuth);
    r->serverMppe = body->pppMppe;
    Copy(r->serviceName, body->serviceName);
    r->server = body->server;
    Copy(r->serverLocalIp, body->listenText);
    r->srcIface = body->srcIf ? body->srcIf->text : nullptr;
    r->proxyArp = body->proxyArp ? body->proxyArp->text : nullptr;
    r->allowedRoutes = ValueText(body->allowedRoutes);
}

void Cfg_ExportIfaceExtra(CfgDhcpClientRec* r, const CfgDhcpClient* c) {
    if (c == nullptr) return;
    r->enabled = int32_t(c->enabled);
    r->autoNames = int32_t(c->autoNames);
    r->autoGwName = int32_t(c->autoGwName);
    Copy(r->ipName, c->ipName);
    Copy(r->netName, c->netName);
    Copy(r->brName, c->brName);
    Copy(r->gwName, c->gwName);
    Copy(r->dnsName1, c->dnsName1);
    Copy(r->dnsName2, c->dnsName2);
    Copy(r->prefIp, c->prefIpText);
    r->prefLeaseTime = int32_t(c->prefLeaseTime / 60);
    r->allowStaticRoutes = int32_t(c->allowStaticRoutes);
    r->refuseIpConflicts = int32_t(c->disallowIpConflicts);
    r->refuseNetConflicts = int32_t(c->disallowNetConflicts);
    r->leaseFilter = ValueText(c->leaseFilter);
    r->serverFilter = ValueText(c->serverFilter);
}

uint32_t Cfg_GetIfaceCount() { return Cfg_CoreIfaceCount(); }

int32_t Cfg_GetIface(CfgOrigin* origin, CfgIfaceRec* r, uint32_t index) {
    const CfgCoreIface* iface = Cfg_CoreIfaceAt(index);
    if (iface == nullptr || origin == nullptr || r == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(r, 0, sizeof *r);
    const CfgIfaceHeader& h = iface->header;
    origin->disabled = h.disabled;
    origin->line = h.line;
    Copy(r->name, h.name);
    Cfg_ExportIfaceKind(&r->kind, &iface->body);
    Copy(r->ip, h.addressText);
    Copy(r->broadcast, h.broadcastText);
    static const CfgIfaceBody kNoSlave{};
    Cfg_ExportIfaceKind(&r->slaveKind, iface->slaveBody ? iface->slaveBody : &kNoSlave);
    Copy(r->slaveIp, h.slaveAddressText);
    Copy(r->sharedIp, h.sharedAddressText);
    r->flags = h.flags;
    Cfg_ExportIfaceExtra(&r->dhcpClient, static_cast<const CfgDhcpClient*>(h.dhcpClient));
    Cfg_ExportLogOptions(&r->logOptions, h.logOptions);
    r->log = h.logging;
    r->mtu = h.mtu;
    r->routingTable = h.routingTableName;
    return 1;
}

uint32_t Cfg_GetVlanCount() { return Cfg_VlanCount(); }

int32_t Cfg_GetVlan(CfgOrigin* origin, CfgVlanRec* r, uint32_t index) {
    const CfgVlanIface* vlan = index < Cfg_VlanCount() ? Cfg_VlanAt(index) : nullptr;
    if (vlan == nullptr || origin == nullptr || r == nullptr) return 0;
    std::memset(origin, 0, sizeof *origin);
    std::memset(r, 0, sizeof *r);
    const CfgIfaceHeader& h = vlan->header;
    origin->disabled = h.disabled;
    origin->line = h.line;
    Copy(r->name, h.name);
    Copy(r->parent, vlan->parent ? vlan->parent->header.name : "");
    r->vlanId = uint16_t(vlan->vlanId);
    CopyAddress(r->ip, h.addressText);
    CopyAddress(r->broadcast, h.broadcastText);
    CopyAddress(r->slaveIp, h.slaveAddressText);
    CopyAddress(r->sharedIp, h.sharedAddressText);
    r->mtu = h.mtu;
    r->routingTable = h.routingTableName;
    return 1;
}
