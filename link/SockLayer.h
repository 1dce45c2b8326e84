// The link's TCP layer: a fixed table of 70 slots, each with a 32 KB receive buffer and a
// 32 KB send buffer over a non-blocking socket. A pass polls every open slot and tells
// each slot's owner what happened through its one callback, on the UI thread only.
//
// Passes run from a 10 ms window-less timer (also in nested loops, at most 10 deep) and,
// so that a busy connection is not held to one buffer per tick, whenever the loop's
// descriptor watch sees one of the slots ready; a pass that reported something may be
// followed at once by a few more before the loop turns again.
#pragma once

#include <cstdint>

#include "platform/MessageLoop.h"

enum : uint32_t {
    SOCK_EVENT_CONNECTED = 2,
    SOCK_EVENT_DATA = 4,
    SOCK_EVENT_PEER_FINISHED = 8,
    SOCK_EVENT_CLOSED = 16,
    SOCK_EVENT_DRAINED = 32,
};

enum : uint32_t {
    SOCK_STATE_FREE = 0,
    SOCK_STATE_CLOSING = 1,
    SOCK_STATE_CONNECTING = 3,
    SOCK_STATE_CONNECTED = 4,
    SOCK_STATE_SEND_SHUT = 5,
};

// Why a slot closed (with SOCK_EVENT_CLOSED).
enum : uint32_t {
    SOCK_REASON_NORMAL = 0,
    SOCK_REASON_RESET = 2,
    SOCK_REASON_OWNER = 3,
    SOCK_REASON_TIMEOUT = 5,
    SOCK_REASON_CONNECT_FAILED = 6,
    SOCK_REASON_OTHER = 7,
};

enum : uint32_t {
    SOCK_SLOT_COUNT = 70,
    SOCK_BUFFER_SIZE = 32768,
    SOCK_MAX_PASS_DEPTH = 10,
};

struct SockSlot;
// The owner's callback: the event stands in slot->event; the result is ignored.
typedef int (*SockCallback)(SockSlot* slot, void* ownerData);

struct SockSlot {
    uint32_t event;
    uint32_t reason;
    uint32_t localAddr;   // network byte order
    uint32_t peerAddr;    // network byte order
    uint16_t localPort;   // host byte order
    uint16_t peerPort;    // host byte order
    uint8_t* recvBuf;     // SOCK_BUFFER_SIZE bytes
    uint32_t recvCount;   // bytes waiting at the front of recvBuf
    uint32_t state;
    SockCallback callback;
    void* ownerData;
    uint8_t* sendBuf;     // SOCK_BUFFER_SIZE bytes
    uint32_t sendCount;   // bytes waiting to be sent
    int handle;           // -1 when none
    uint16_t index;
    bool drainedReported;
    bool peerFinishedReported;

    // Bookkeeping of the layer, not for owners.
    uint32_t generation;     // changes whenever the slot is taken, so a pass notices reuse
    bool connectFailed;      // connect(2) failed at once; the next pass reports it
    bool shutdownDeferred;   // the owner shut down its side while bytes were still queued
    int watchId;
    unsigned watchEvents;
};

// Starts the layer: buffers, the 10 ms poll timer, the descriptor watches. 1 on success;
// 0 leaves the layer stopped.
int Sock_Init();
// Stops the poll timer, closes every open slot without telling owners, frees buffers.
void Sock_Exit();

// Starts a connection to the IPv4 address (4 bytes, network order) and port (host
// order). The result comes to the callback: event 2, or event 16 with reason 6. Null when
// no slot can be had or no socket made.
SockSlot* Sock_Connect(const void* peerAddr, uint16_t peerPort, SockCallback callback, void* ownerData);
// Queues or sends bytes, all or nothing, in state 4 only; length -1 sends up to the
// terminating zero. The length, or 0.
int32_t Sock_Send(SockSlot* slot, const void* bytes, int32_t length);
// Drops bytes from the front of the receive buffer (all of them when count is larger).
int Sock_Consume(SockSlot* slot, uint32_t count);
int Sock_IsWritable(SockSlot* slot);
uint32_t Sock_SendSpace(SockSlot* slot);
int Sock_SetOwnerData(SockSlot* slot, void* ownerData);
// Orderly close: state 4 shuts down the sending side (state 5) once queued bytes are
// out; states 3 and 5 close at once and tell the owner (event 16, reason 3).
int Sock_Disconnect(SockSlot* slot);
// Closes without telling the owner.
int Sock_Close(SockSlot* slot);

// One poll pass; the poll timer's procedure.
void Sock_PollTimer(HWND hwnd, UINT msg, UINT_PTR idEvent, DWORD time);
// One pass, for tests and callers that must not wait for the timer: true when it
// reported at least one event.
bool Sock_PollOnce();
// The slot with this index (0..69) while the layer runs, for tests; null otherwise.
SockSlot* Sock_SlotAt(unsigned index);
