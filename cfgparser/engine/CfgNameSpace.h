// The stores that share one name space: each answers the kind text of its object that uses
// the name (any case), or null. Cfg_FindNameOwner asks them in this order.
#pragma once

#include "foundation/IpAddress.h"

const char* Cfg_NetObjectNameOwner(const char* name);     // "network object"
const char* Cfg_IfaceNameOwner(const char* name);         // "interface", "IPsec tunnel", "VLAN interface"
const char* Cfg_IfaceGroupNameOwner(const char* name);    // "iface group"
const char* Cfg_ServiceNameOwner(const char* name);       // "service definition"
const char* Cfg_LogReceiverNameOwner(const char* name);   // "log receiver"

// Where an address is expected a network object's name may stand: the resolver that the
// address readers pass to Ip_ParseRange.
int Cfg_ResolveAddrName(AddrResolveResult* result, const char* name);
