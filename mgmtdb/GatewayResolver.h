// The host-name resolver: a worker thread that resolves the host names of gateway entries,
// keyed by the entry's serial number. Look-ups run only when the ping's tick wakes the
// thread (every 300 s); results stay until withdrawn and are read by the UI thread.
#pragma once

#include <cstdint>

class CGatewayEntry;

enum : uint32_t {
    RESOLVER_NONE = 0,                // not resolved yet
    RESOLVER_FAILED = 0xFFFFFFFFu,    // the name did not resolve
};

// The blocking look-up: the first IPv4 address of the name in host byte order, or
// RESOLVER_FAILED. Tests replace it (null restores getaddrinfo).
typedef uint32_t (*ResolverLookupFn)(const char* name);
void Resolver_SetLookup(ResolverLookupFn lookup);

// 0 when the thread's events cannot be made.
int Resolver_Start();
// Asks the thread to stop and keeps the UI thread dispatching messages until it has ended.
void Resolver_Stop();
// Queues (or replaces) the entry's request with its host name; not for fixed addresses.
void Resolver_Queue(const CGatewayEntry* entry);
void Resolver_Withdraw(const CGatewayEntry* entry);
// The result for a serial number (host byte order), RESOLVER_NONE when there is none.
uint32_t Resolver_GetResult(uint32_t serial);
void Resolver_Wake();
bool Resolver_IsRunning();
