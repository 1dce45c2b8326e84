// The status ping of gateways, and the start and stop of the system's networking.
//
// Every 250 ms a tick pings the next entry of the ping list (one pass at most every 30 s),
// applies the resolver's results, and reads at most one reply. Replies keep each entry's
// credit, which decides whether it counts as up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

class CGatewayEntry;

// How the ping reaches the network; the default is the process's datagram socket. Tests
// install one that hands datagrams to the simulator's responder inside the process.
class IPingTransport {
public:
    virtual ~IPingTransport() = default;
    // Bytes sent, 0 when the socket would block; a CSSockException on errors.
    virtual int SendTo(const uint8_t* bytes, size_t length, uint32_t address, uint16_t port) = 0;
    // True when a datagram waits.
    virtual bool Readable() = 0;
    // Bytes received and the sender's address (network order); below 0 on error.
    virtual int Receive(uint8_t* buffer, size_t size, uint32_t* from) = 0;
};
// Null restores the socket.
void Ping_SetTransport(IPingTransport* transport);

int Net_Init();
void Net_Exit();
void Ping_Next();
// The 250 ms callback of the timer service (argument 1; 0 resets the pass timers).
void Ping_Tick(void* arg);

void Ping_AddEntry(CGatewayEntry* entry);
void Ping_RemoveEntry(CGatewayEntry* entry);
size_t Ping_ListSize();
// The wall clock in seconds, as the ping's rules read it.
time_t Ping_Now();
// The reply walk over the ping list for one received datagram (for tests and fuzzing):
// the entry that took it, or null.
CGatewayEntry* Ping_HandleReply(const uint8_t* datagram, size_t length, uint32_t from);
// Puts the pass and its timers back to rest (tests).
void Ping_ResetForTests();
// Whether an address may be sent to (not 0, not all ones, not 0.x or 127.x, below 224).
bool Ping_AddressUsable(uint32_t address);
