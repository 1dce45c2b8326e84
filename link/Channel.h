// Channels: numbered, bidirectional message streams multiplexed over one secure session
// (a link). The layer turns the session's one record in flight into per-channel queues
// and shares the session between channels one record per turn. UI thread only.
#pragma once

#include <cstdint>

#include "link/Session.h"

enum : uint32_t {
    CHAN_MAX_LINKS = 70,   // as many as sessions
    CHAN_POOL_NODES = 325,
    CHAN_QUEUE_BUFFER = 32768,
    CHAN_QUEUE_SPACE = 32764,   // entries and their 2-byte lengths
    CHAN_CACHED_QUEUES = 8,
    CHAN_MSG_HEAD = 4,
    CHAN_SEND_NO_QUEUE = 0x100,
};

// Link states.
enum : uint32_t {
    CHAN_LINK_FREE = 0,
    CHAN_LINK_CONNECTING = 1,
    CHAN_LINK_ESTABLISHED = 3,
    CHAN_LINK_CLOSING = 4,
};

// Events: to a channel 1 opened, 2 closed, 3 data, 4 ready to send; to a link's owner
// 1 established, 2 closed.
enum : uint32_t {
    CHAN_EVENT_OPENED = 1,
    CHAN_EVENT_CLOSED = 2,
    CHAN_EVENT_DATA = 3,
    CHAN_EVENT_READY = 4,
};

// Message kinds; a kind with the top bit set is ignored by a receiver that does not know it.
enum : uint8_t {
    CHAN_MSG_DATA = 0,
    CHAN_MSG_OPEN = 1,
    CHAN_MSG_ACCEPTED = 2,
    CHAN_MSG_CLOSE = 3,
    CHAN_MSG_IGNORABLE = 0x80,
};

// Message flag: the receiver handles it only while its link can send an answer at once.
enum : uint8_t { CHAN_FLAG_ANSWER_AT_ONCE = 1 };

struct ChanLink;
struct ChanNode;
typedef int (*ChanLinkCallback)(ChanLink* link, void* ownerData);
typedef int (*ChanCallback)(ChanNode* channel, void* ownerData);

struct ChanLink {
    uint32_t event;
    uint32_t state;
    SessHandle session;     // non-null while the record is taken
    bool sessionOpen;       // the session is still there (a closing link keeps its record)
    ChanLinkCallback callback;
    void* ownerData;
    ChanCallback acceptCallback;   // never set by this system: the peer's open requests are refused
    void* acceptData;
    ChanNode* resume;
    ChanNode* channels;     // newest first
    uint16_t nextId;
    bool inCallback;
    uint32_t generation;
};

struct ChanNode {
    uint32_t event;
    bool linkClosed;
    uint16_t id;
    const uint8_t* data;
    uint32_t length;
    uint8_t flags;
    bool open;
    ChanLink* link;
    ChanCallback callback;
    void* ownerData;
    bool freeAfterCallback;
    bool closedDuringCallback;
    bool inCallback;
    ChanNode* next;
    uint8_t pending;        // 0 none, 1 open request, 2 close
    uint8_t* queue;         // CHAN_QUEUE_BUFFER bytes, taken on first use
    uint32_t queueUsed;     // bytes of entries (lengths included)
    bool inUse;
    uint32_t generation;
};

enum : uint8_t { CHAN_PENDING_NONE = 0, CHAN_PENDING_OPEN = 1, CHAN_PENDING_CLOSE = 2 };

// 0 when the node pool cannot be had.
int Chan_InitPool();
void Chan_Shutdown();
bool Chan_IsShuttingDown();

ChanLink* Chan_OpenLink(const void* peerAddr, uint16_t port, ChanLinkCallback callback, void* ownerData,
                        const LinkKeyBlock* keys);
int Chan_CloseLink(ChanLink* link);
int Chan_MarkClosing(ChanLink* link);
bool Chan_HasSession(const ChanLink* link);
const uint32_t* Chan_GetPeerAddress(const ChanLink* link);

ChanNode* Chan_Open(ChanLink* link, ChanCallback callback, void* ownerData);
int Chan_Close(ChanNode* channel);
// length -1: up to the zero byte. Only the low 8 bits of the flags travel; 0x100 means
// "do not queue".
int Chan_Send(ChanNode* channel, const void* bytes, int32_t length, uint32_t flags);
uint32_t Chan_MaxData(const ChanNode* channel);
bool Chan_CanQueue(const ChanNode* channel, uint32_t length);
bool Chan_IsOpen(const ChanNode* channel);
ChanLink* Chan_GetLink(const ChanNode* channel);
int Chan_SetCallback(ChanNode* channel, ChanCallback callback);
int Chan_SetOwnerData(ChanNode* channel, void* ownerData);

// The session callback of every link (exposed for the fuzz target).
int Chan_OnSessionEvent(SessHandle session, void* ownerData);
// For tests: the link record at an index, the number of free nodes.
ChanLink* Chan_LinkAt(unsigned index);
unsigned Chan_FreeNodes();

// The owner data of a live channel, or null (lets an object check a node is still its own).
void* Chan_GetOwner(const ChanNode* channel);
