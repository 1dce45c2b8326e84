// The management protocol's record layer: a session is one TCP connection to a gateway
// on which both ends prove knowledge of the long-term keys through an exchange of sealed
// key blocks, derive fresh session keys and then exchange records sealed with a 16-byte
// keyed MAC and encrypted with CAST-128-CBC.
//
// The system only opens sessions. Everything runs on the UI thread, driven by the socket
// layer's events and by the timer service's 60-second keep-alive. Records are taken from
// the slot's receive buffer, so tests can feed a session bytes without a network.
#pragma once

#include <cstdint>

#include "link/LinkKeyBlock.h"
#include "link/SockLayer.h"
#include "link/crypto/Cast128.h"
#include "link/crypto/KeyedMac.h"

enum : uint32_t {
    SESS_MAX_SESSIONS = 70,       // one per socket slot, so the gateway link's own limit is the one that bites
    SESS_BUFFER_SIZE = 4096,
    SESS_SUITE_COUNT = 2,
    SESS_HALF_LEN = 16,
    SESS_MAC_LEN = 16,
    SESS_RECORD_HEAD = 34,            // type, length, MAC, random block, sequence, payload length
    SESS_MIN_KEY_BLOCK = 16,
    SESS_MAX_KEY_BLOCK = 1024,
    SESS_MAX_SEQUENCE = 0xFFFF0000u,
    SESS_START_PACKET_SIZE = 1024,
    SESS_OWN_PACKET_SIZE = 4096,
    SESS_KEEPALIVE_SECONDS = 60,
};

// Events to the owner.
enum : uint16_t {
    SESS_EVENT_ESTABLISHED = 1,
    SESS_EVENT_CLOSED = 2,
    SESS_EVENT_RECORD = 3,
    SESS_EVENT_READY = 4,
};

// Record types; the top bit marks a type a receiver may skip when it does not know it.
enum : uint16_t {
    REC_TYPE_DATA = 0,
    REC_TYPE_HEADER = 1,
    REC_TYPE_IGNORABLE = 0x8000,
};

// Handshake states. 2 and 3 are the accepting side's, which this system never plays.
enum : uint16_t {
    HS_SEND_LIST = 1,
    HS_WAIT_LIST = 2,
    HS_SEND_ANSWER = 3,
    HS_WAIT_ANSWER = 4,
    HS_ESTABLISHED = 5,
    HS_SEND_HEADER = 6,
};

struct SessSuite {
    char name[80];
    uint16_t blockSize;
    Cast128ModeFn cipher;
    MacDesc mac;
    uint16_t encHalfLen;
    uint16_t macHalfLen;
    uint16_t macLen;
};

// The suites in order of preference.
extern const SessSuite g_sessSuites[SESS_SUITE_COUNT];
// The suite of that exact name, or null.
const SessSuite* Sess_FindSuite(const char* name);

// The record handed to the owner; a pointer to it is the session handle.
struct SessEvent {
    uint16_t code;
    const uint8_t* data;
    uint32_t length;
};
typedef SessEvent* SessHandle;
typedef int (*SessCallback)(SessHandle session, void* ownerData);

struct LinkSession {
    SessEvent event;   // first: the handle points here
    SessCallback callback;
    void* ownerData;
    SockSlot* slot;
    bool inUse;
    bool toldEstablished;
    bool headerSent;
    bool dataDuringHeader;
    bool keysReady;
    bool readyDue;     // a record was handed over; the owner hears event 4 on the next drain
    uint16_t state;
    uint32_t maxPacket;
    uint32_t maxPayload;
    uint8_t sendBuf[SESS_BUFFER_SIZE];
    bool sending;
    uint32_t sendDone;
    uint32_t sendLen;
    uint8_t recvBuf[SESS_BUFFER_SIZE];
    bool held;
    uint32_t heldLen;  // payload length of the held data record, announced again on a drain
    const SessSuite* suite;
    LinkKeyBlock longTerm;
    LinkKeyBlock sessionKeys;
    LinkKeyBlock peerHalves;
    LinkKeyBlock ownHalves[SESS_SUITE_COUNT];
    uint32_t recvSeq;
    uint32_t sendSeq;
    MacState mac;
    Cast128Key cipher;
    uint8_t chain[CAST128_BLOCK_LEN];
    uint32_t generation;   // changes whenever the session is taken or released
};

// Clears the table and registers the keep-alive (the timer service must run for it).
int Sess_Init();
// Closes every session's slot without telling anybody and kills the keep-alive.
void Sess_Shutdown();

SessHandle Sess_Open(const void* peerAddr, uint16_t port, const LinkKeyBlock* keys, SessCallback callback,
                     void* ownerData);
// hard 0: the owner hears event 2 now, the slot closes in orderly fashion. hard 1: no
// event, the slot closes at once.
int Sess_Close(SessHandle session, int hard);
int Sess_Send(SessHandle session, const void* payload, uint32_t length);
int Sess_CanSend(SessHandle session);
uint32_t Sess_MaxPayload(SessHandle session);
int Sess_ReleaseRecord(SessHandle session);
int Sess_SetOwnerData(SessHandle session, void* ownerData);
const uint32_t* Sess_GetPeerAddress(SessHandle session);
// The keep-alive: an empty data record on every established session that can send.
void Sess_KeepAlive(void* arg);

// Maximum payload per record for a packet size: P - 42 with the suites above, 0 below.
uint32_t Sess_PayloadFor(uint32_t packetSize);

// Pieces of the exchange, open for tests and fuzzing.
// Seals one key block of the suite into out; the length, or 0.
uint32_t Hs_WriteKeyBlock(LinkSession* s, unsigned suiteIndex, uint8_t* out, uint32_t cap);
enum HsReadResult { HS_READ_FAILED = -1, HS_READ_MORE = 0, HS_READ_OK = 1, HS_READ_UNKNOWN_SUITE = 2 };
// Opens one key block from `available` bytes: the peer's halves and the suite on success;
// *used is the block's length.
int Hs_ReadKeyBlock(LinkSession* s, const uint8_t* in, uint32_t available, unsigned* suiteIndex, uint32_t* used);
// Derives the session keys from the acceptor's and the opener's halves.
int Hs_DeriveKeys(const LinkKeyBlock* acceptor, const LinkKeyBlock* opener, LinkKeyBlock* out);
// Seals one record into out (at most cap bytes); its length, or 0.
uint32_t Rec_Seal(LinkSession* s, uint16_t type, const void* payload, uint32_t length, uint8_t* out, uint32_t cap);
// Processes the records waiting in the session's slot, as a data event does; 0 when the
// session was aborted (for the fuzz target of the record layer).
int Rec_ProcessWaiting(LinkSession* s);
// Reads a header record's payload; 0 when the session must abort.
int Rec_OnHeader(LinkSession* s, const uint8_t* payload, uint32_t length);

// The session behind a handle, or null.
LinkSession* Sess_FromHandle(SessHandle session);
// For tests: the session at a table index.
LinkSession* Sess_At(unsigned index);
