/*
 * Opens encrypted sessions to a gateway over sockets and carries records between the socket and
 * the owner's callback. Socket events enter through OnSocket, and RunMachine steps a session
 * through sending the key-block list, reading the answer, loading the derived keys and sending a
 * header record; after that the owner is told it may send. Incoming records are decrypted,
 * verified and handed over one at a time, and one outgoing data record is in flight at a time.
 * Sessions live in a fixed table, and since a callback may release its own session, code that goes
 * on using one afterwards compares its generation first.
 */
#include "link/Session.h"

#include <cstdio>
#include <cstring>

#include "cfgparser/CfgTokenizer.h"
#include "foundation/ErrorCode.h"
#include "foundation/Timer.h"
#include "link/LinkLog.h"
#include "link/crypto/CryptoUtil.h"
#include "link/crypto/Rng.h"

// The position in this table is also the index into a session's ownHalves. Key blocks and sealed
// datagrams are written in this order, and Dgram_Open takes the first copy it knows, so an earlier
// entry is preferred there.
const SessSuite g_sessSuites[SESS_SUITE_COUNT] = {
    {"cast-128-cbc-sha1-128-128-2", CAST128_BLOCK_LEN, Cast128_CbcCrypt, {64, 20, MAC_HMAC_SHA1}, 16, 16, 16},
    {"cast-128-cbc-sha1-128-128", CAST128_BLOCK_LEN, Cast128_CbcCrypt, {64, 20, MAC_KEYED_SHA1}, 16, 16, 16},
};

namespace {

// What drives the handshake machine.
enum MachineEvent { EV_CONNECTED = 1, EV_CLOSED = 2, EV_DATA = 3, EV_DRAINED = 4 };

// A session handle is the address of the event member of one of these entries, so the entries must
// not move.
LinkSession g_sessions[SESS_MAX_SESSIONS];
bool g_started = false;

uint16_t LoadBe16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
void StoreBe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

// Release and Sess_Open both raise the generation. If a caller noted 5 and a callback released the
// entry and opened it anew, the entry now holds 7, and the caller sees that its session is gone
// although inUse is true again.
bool Alive(const LinkSession* s, uint32_t generation) { return s->inUse && s->generation == generation; }

// The pointer must point into g_sessSuites, as those from Sess_FindSuite do.
unsigned SuiteIndex(const SessSuite* suite) { return unsigned(suite - g_sessSuites); }

// Forgets everything secret and frees the session.
void Release(LinkSession* s) {
    // The socket is not closed here; callers close or detach the slot first. Members not reset
    // here, such as toldEstablished, are cleared when Sess_Open takes the entry again.
    Secret_Wipe(&s->longTerm, sizeof s->longTerm);
    Secret_Wipe(&s->sessionKeys, sizeof s->sessionKeys);
    Secret_Wipe(&s->peerHalves, sizeof s->peerHalves);
    Secret_Wipe(s->ownHalves, sizeof s->ownHalves);
    Secret_Wipe(&s->cipher, sizeof s->cipher);
    Secret_Wipe(s->sendBuf, sizeof s->sendBuf);
    Secret_Wipe(s->recvBuf, sizeof s->recvBuf);
    Mac_Clear(&s->mac);
    s->inUse = false;
    s->callback = nullptr;
    s->slot = nullptr;
    s->sending = false;
    s->held = false;
    s->keysReady = false;
    ++s->generation;
}

// Event 2 goes to the owner at most once: the owner is forgotten before it hears it.
void TellOwner(LinkSession* s, uint16_t code, const uint8_t* data = nullptr, uint32_t length = 0) {
    // The callback may close the session, so a caller that touches it afterwards checks Alive with
    // a generation noted before the call. The event structure is reused, so its contents last
    // until the next event.
    SessCallback callback = s->callback;
    if (!callback) return;
    if (code == SESS_EVENT_CLOSED) s->callback = nullptr;
    s->event.code = code;
    s->event.data = data;
    s->event.length = length;
    callback(&s->event, s->ownerData);
}

void Abort(LinkSession* s) {
    SockSlot* slot = s->slot;
    // Detached before the close: OwnerOf matches on the slot, so an event raised by closing it no
    // longer finds this session.
    s->slot = nullptr;
    if (slot) Sock_Close(slot);
    uint32_t generation = s->generation;
    TellOwner(s, SESS_EVENT_CLOSED);
    if (Alive(s, generation)) Release(s);
}

bool SetCipherKey(Cast128Key* ks, const uint8_t* key, uint16_t len) { return Cast128_SetKey(ks, key, len) == 1; }

// CAST-128-CBC over len bytes in place, from a zero chaining value.
bool Crypt(const Cast128Key* ks, uint8_t* bytes, uint32_t len, int encrypt) {
    uint8_t iv[CAST128_BLOCK_LEN] = {0};
    return Cast128_CbcCrypt(ks, bytes, len, bytes, len, iv, encrypt) == 1;
}

// Hands as much of the pending bytes to the socket as it has room for.
bool PumpSend(LinkSession* s, bool dataRecord) {
    uint32_t remaining = s->sendLen - s->sendDone;
    // The socket may have room for part of the bytes. sendDone marks how far they got, and a later
    // event calls again for the rest.
    uint32_t space = Sock_SendSpace(s->slot);
    uint32_t n = remaining < space ? remaining : space;
    if (n > 0) {
        if (Sock_Send(s->slot, s->sendBuf + s->sendDone, int32_t(n)) != int32_t(n)) return false;
        s->sendDone += n;
    }
    if (s->sendDone == s->sendLen) {
        // A data record stays in flight until the slot's next drain tells the owner it
        // may send again: one record per turn.
        if (dataRecord)
            s->readyDue = true;
        else
            s->sending = false;
    }
    return true;
}

bool StartSend(LinkSession* s, uint32_t len, bool dataRecord) {
    // The bytes must already be in sendBuf, and an earlier send must be finished, since its
    // progress is overwritten here.
    s->sendLen = len;
    s->sendDone = 0;
    s->sending = true;
    return PumpSend(s, dataRecord);
}

bool ProcessRecords(LinkSession* s) {
    const uint32_t generation = s->generation;
    while (Alive(s, generation) && s->slot && s->slot->recvCount >= 4) {
        // While the owner holds a record, recvBuf is in use, so further bytes wait in the socket's
        // own buffer.
        if (s->held) return true;
        SockSlot* slot = s->slot;
        uint16_t type = LoadBe16(slot->recvBuf);
        uint32_t len = LoadBe16(slot->recvBuf + 2);
        // The length covers the four-byte head, and a record larger than recvBuf could never be
        // taken in whole.
        if (len < 4 || len > SESS_BUFFER_SIZE) return false;
        if (slot->recvCount < len) return true;
        std::memcpy(s->recvBuf, slot->recvBuf, len);
        s->held = true;
        Sock_Consume(slot, len);
        // Too short for the record's head, or not whole cipher blocks: it cannot be genuine.
        if (len < SESS_RECORD_HEAD + 2 || (len - 4) % CAST128_BLOCK_LEN != 0) return false;
        if (!Crypt(&s->cipher, s->recvBuf + 4, len - 4, 0)) return false;
        // The MAC covers the whole record, including the type and length that travel unencrypted.
        // It is checked before the payload length and sequence number are used, as those mean
        // nothing until it matches.
        if (Mac_Compute(&s->mac, s->recvBuf + 4, SESS_MAC_LEN, s->recvBuf, len, 1) != 1) return false;
        uint32_t payloadLen = LoadBe16(s->recvBuf + 32);
        if (payloadLen > len - SESS_RECORD_HEAD) return false;
        if (!(type & REC_TYPE_IGNORABLE)) {
            uint32_t seq = Crypto_LoadBe32(s->recvBuf + 28);
            // Numbers must follow without a gap: the first accepted record carries 1, the next 2.
            // Keep-alives and headers count as well; a record with the ignorable bit neither is
            // checked nor moves the count.
            if (seq != s->recvSeq + 1 || seq > SESS_MAX_SEQUENCE) return false;
            ++s->recvSeq;
        }
        const uint8_t* payload = s->recvBuf + SESS_RECORD_HEAD;
        if (type == REC_TYPE_DATA) {
            if (payloadLen == 0) {   // the keep-alive
                s->held = false;
                continue;
            }
            s->heldLen = payloadLen;
            // Held until the owner releases it; a release inside the callback lets the
            // loop go on at once.
            TellOwner(s, SESS_EVENT_RECORD, payload, payloadLen);
        } else if (type == REC_TYPE_HEADER) {
            if (!Rec_OnHeader(s, payload, payloadLen)) return false;
            s->held = false;
        } else if (type & REC_TYPE_IGNORABLE) {
            s->held = false;
        } else {
            return false;
        }
    }
    return true;
}

bool OnSendList(LinkSession* s, int) {
    // Offers one key block per suite and ends the list with a zero length. With 16-byte halves and
    // a 16-byte MAC the blocks take 78 and 76 bytes, so the list is 156 bytes long.
    uint32_t len = 0;
    for (unsigned i = 0; i < SESS_SUITE_COUNT; ++i) {
        uint32_t n = Hs_WriteKeyBlock(s, i, s->sendBuf + len, SESS_BUFFER_SIZE - len);
        if (!n) return false;
        len += n;
    }
    StoreBe16(s->sendBuf + len, 0);
    len += 2;
    if (!StartSend(s, len, false)) return false;
    s->state = HS_WAIT_ANSWER;
    return true;
}

bool OnWaitAnswer(LinkSession* s, int event) {
    if (s->sending && !PumpSend(s, false)) return false;
    if (s->sending || event == EV_CLOSED) return true;   // the list is not out yet
    SockSlot* slot = s->slot;
    unsigned index = 0;
    uint32_t used = 0;
    int r = Hs_ReadKeyBlock(s, slot->recvBuf, slot->recvCount, &index, &used);
    // An incomplete block is left in the socket's buffer, and the next event reads it again from
    // its start.
    if (r == HS_READ_MORE) return true;
    if (r != HS_READ_OK) {
        LinkLog_Write("Session: the gateway's answer key block was refused");
        return false;
    }
    // Our own halves coming back would mean talking to ourselves: a reflected offer
    // passes the MAC check, since it was sealed under the same long-term keys.
    const LinkKeyBlock& own = s->ownHalves[index];
    if (Crypto_EqualConst(s->peerHalves.encKey, own.encKey, SESS_HALF_LEN) &&
        Crypto_EqualConst(s->peerHalves.macKey, own.macKey, SESS_HALF_LEN)) {
        LinkLog_Write("Session: the answer key block repeats this side's own halves");
        return false;
    }
    // The answer names one of the offered suites, and its index picks the own halves that were
    // sent with that offer. The peer is the acceptor in the derivation.
    s->suite = &g_sessSuites[index];
    if (!Hs_DeriveKeys(&s->peerHalves, &own, &s->sessionKeys)) return false;
    // Just the key block is taken; records that arrived right behind it stay in the slot for
    // ProcessRecords.
    Sock_Consume(slot, used);
    s->state = HS_ESTABLISHED;
    return true;
}

bool OnSendHeader(LinkSession* s, int event) {
    if (event == EV_DATA) s->dataDuringHeader = true;
    if (!s->headerSent) {
        static const char kHeaderFormat[] = "MaxPacketSize: %lu\r\n";
        char text[64];
        // Formatted with a fixed width type, then the final line feed dropped: 20 bytes.
        int n = std::snprintf(text, sizeof text, kHeaderFormat, static_cast<unsigned long>(SESS_OWN_PACKET_SIZE));
        if (n < 2) return false;
        uint32_t len = Rec_Seal(s, REC_TYPE_HEADER, text, uint32_t(n - 1), s->sendBuf, SESS_BUFFER_SIZE);
        if (!len) return false;
        s->maxPacket = SESS_OWN_PACKET_SIZE;   // the payload limit waits for the peer's header
        s->headerSent = true;
        if (!StartSend(s, len, false)) return false;
    } else if (s->sending && !PumpSend(s, false)) {
        return false;
    }
    if (s->sending) return true;
    // State and flag are set before the callback because Sess_Send tests both, so the owner can
    // send from inside the established event. RunMachine then runs OnEstablished with the same
    // event, which picks up records that came in during the header.
    s->state = HS_ESTABLISHED;
    s->toldEstablished = true;
    TellOwner(s, SESS_EVENT_ESTABLISHED);
    return true;
}

bool OnEstablished(LinkSession* s, int event) {
    // This state is entered twice. The first pass loads the derived keys and moves on to the
    // header, because Rec_Seal refuses to work until keysReady is set; the second pass, after the
    // header is out, is the working state.
    if (!s->keysReady) {
        if (!SetCipherKey(&s->cipher, s->sessionKeys.encKey, s->sessionKeys.encKeyLen)) return false;
        if (Mac_SetKey(&s->mac, s->sessionKeys.macKey, s->sessionKeys.macKeyLen, &s->suite->mac) != 1) return false;
        s->keysReady = true;
        s->maxPacket = SESS_START_PACKET_SIZE;
        s->maxPayload = Sess_PayloadFor(s->maxPacket);
        s->state = HS_SEND_HEADER;
        return true;
    }
    const uint32_t generation = s->generation;
    switch (event) {
        case EV_CLOSED:
            TellOwner(s, SESS_EVENT_CLOSED);
            return true;
        case EV_DRAINED:
            // If this hands over the last bytes, readyDue is set and the block below reports it
            // within the same drain.
            if (s->sending && s->sendDone < s->sendLen && !PumpSend(s, true)) return false;
            if (s->sending && s->sendDone == s->sendLen && s->readyDue) {
                // Cleared before the callback so that the owner can send its next record from
                // inside the ready event.
                s->sending = false;
                s->readyDue = false;
                TellOwner(s, SESS_EVENT_READY);
                if (!Alive(s, generation)) return true;
                // A record the owner has not released is offered again after the ready event, so
                // an owner that had to put it off gets another chance.
                if (s->held && s->heldLen) TellOwner(s, SESS_EVENT_RECORD, s->recvBuf + SESS_RECORD_HEAD, s->heldLen);
                if (!Alive(s, generation)) return true;
            }
            return ProcessRecords(s);
        default:
            return ProcessRecords(s);
    }
}

struct StateRow {
    uint16_t state;
    bool (*handler)(LinkSession* s, int event);
};

// The opener's states; the acceptor's (2, 3) belong to the gateway.
const StateRow kStates[] = {
    {HS_SEND_LIST, OnSendList},
    {HS_WAIT_ANSWER, OnWaitAnswer},
    {HS_ESTABLISHED, OnEstablished},
    {HS_SEND_HEADER, OnSendHeader},
};

void RunMachine(LinkSession* s, int event) {
    // When the answer arrives, one data event can run OnWaitAnswer, OnEstablished, OnSendHeader
    // and OnEstablished again, provided the socket takes the whole header at once. The loop ends
    // when a handler leaves the state as it was.
    const uint32_t generation = s->generation;
    // Each state change runs the new state's handler at once; the table has no cycle
    // longer than a few steps, so the bound only guards against a broken table.
    for (int step = 0; step < 16; ++step) {
        const StateRow* row = nullptr;
        for (const auto& r : kStates)
            if (r.state == s->state) row = &r;
        uint16_t before = s->state;
        bool ok = row && row->handler(s, event);
        // Tested before the result: if a callback released the session, there is nothing left to
        // abort.
        if (!Alive(s, generation)) return;
        if (!ok) {
            Abort(s);
            return;
        }
        if (s->state == before) return;
    }
}

LinkSession* OwnerOf(SockSlot* slot, void* data) {
    // The pointer is compared with the table entries before it is used, and the slot must be the
    // one the session now holds, so events of a slot it has given up are dropped.
    for (auto& s : g_sessions)
        if (&s == data) return s.inUse && s.slot == slot ? &s : nullptr;
    return nullptr;
}

int OnSocket(SockSlot* slot, void* data) {
    LinkSession* s = OwnerOf(slot, data);
    if (!s) return 0;
    switch (slot->event) {
        case SOCK_EVENT_CONNECTED:
            s->state = HS_SEND_LIST;
            RunMachine(s, EV_CONNECTED);
            break;
        case SOCK_EVENT_DATA:
            RunMachine(s, EV_DATA);
            break;
        case SOCK_EVENT_DRAINED:
            RunMachine(s, EV_DRAINED);
            break;
        case SOCK_EVENT_PEER_FINISHED:
            Sock_Disconnect(slot);
            break;
        case SOCK_EVENT_CLOSED: {
            // Cleared first so that owner calls made during the closing event find no slot to use.
            // After a soft Sess_Close the callback is already gone, and this step just frees the
            // entry.
            s->slot = nullptr;
            uint32_t generation = s->generation;
            if (!s->toldEstablished)
                TellOwner(s, SESS_EVENT_CLOSED);
            else
                OnEstablished(s, EV_CLOSED);
            if (Alive(s, generation)) Release(s);
            break;
        }
        default:
            break;
    }
    return 0;
}

}  // namespace

const SessSuite* Sess_FindSuite(const char* name) {
    if (!name) return nullptr;
    for (const auto& suite : g_sessSuites)
        if (std::strcmp(suite.name, name) == 0) return &suite;
    return nullptr;
}

uint32_t Sess_PayloadFor(uint32_t packetSize) {
    // With 8-byte blocks and a 16-byte MAC the overhead is 42, which covers the 34-byte head and
    // up to 7 bytes of padding. A packet size of 1000 allows 958 bytes, and sealing those gives 34
    // + 958 + 4 = 996.
    const uint32_t overhead = 2 * CAST128_BLOCK_LEN + SESS_MAC_LEN + 10;
    return packetSize < overhead ? 0 : packetSize - overhead;
}

int Sess_Init() {
    if (g_started) return 1;
    for (auto& s : g_sessions) {
        // Generations outlive the clearing, so a number noted before a restart does not match
        // afterwards.
        uint32_t generation = s.generation;
        std::memset(static_cast<void*>(&s), 0, sizeof s);
        s.generation = generation + 1;
    }
    g_started = true;
    return Timer_Set(SESS_KEEPALIVE_SECONDS, 0, 0, Sess_KeepAlive, nullptr);
}

void Sess_Shutdown() {
    for (auto& s : g_sessions) {
        if (!s.inUse) continue;
        if (s.slot) Sock_Close(s.slot);
        Release(&s);
    }
    Timer_Kill(Sess_KeepAlive, nullptr);
    g_started = false;
}

LinkSession* Sess_FromHandle(SessHandle session) {
    if (Util_IsBadPtr(session)) return nullptr;
    // The handle is looked up by address and not read through. Entries are reused, so a handle
    // kept after its session ended names whichever session takes the entry next; owners drop it at
    // the closed event.
    for (auto& s : g_sessions)
        if (&s.event == session) return s.inUse ? &s : nullptr;
    return nullptr;
}

// Returns the entry whether or not it is in use, so the caller checks inUse.
LinkSession* Sess_At(unsigned index) { return index < SESS_MAX_SESSIONS ? &g_sessions[index] : nullptr; }

SessHandle Sess_Open(const void* peerAddr, uint16_t port, const LinkKeyBlock* keys, SessCallback callback,
                     void* ownerData) {
    if (!g_started || Util_IsBadPtr(peerAddr) || Util_IsBadPtr(keys) || Util_IsBadPtr(callback)) return nullptr;
    // The lengths are checked before the keys are copied into the session's fixed arrays. As the
    // session keeps its own copy, the caller's keys need not outlive this call.
    if (keys->encKeyLen > LINK_KEY_MAX || keys->macKeyLen > LINK_KEY_MAX) return nullptr;
    LinkSession* s = nullptr;
    for (auto& candidate : g_sessions)
        if (!candidate.inUse) {
            s = &candidate;
            break;
        }
    if (!s) return nullptr;
    uint32_t generation = s->generation;
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    s->generation = generation + 1;
    s->inUse = true;
    s->maxPacket = SESS_START_PACKET_SIZE;
    s->longTerm.encKeyLen = keys->encKeyLen;
    s->longTerm.macKeyLen = keys->macKeyLen;
    std::memcpy(s->longTerm.encKey, keys->encKey, keys->encKeyLen);
    std::memcpy(s->longTerm.macKey, keys->macKey, keys->macKeyLen);
    s->callback = callback;
    s->ownerData = ownerData;
    // Connected last, when the callback, keys and generation are in place for the events that
    // follow.
    s->slot = Sock_Connect(peerAddr, port, OnSocket, s);
    if (!s->slot) {
        Release(s);
        return nullptr;
    }
    return &s->event;
}

int Sess_Close(SessHandle session, int hard) {
    LinkSession* s = Sess_FromHandle(session);
    if (!s) return 0;
    // A hard close drops the callback first and frees the entry at once, so the owner hears
    // nothing. A soft close raises the closed event from inside this call and keeps the entry
    // until the slot has closed.
    if (hard) {
        s->callback = nullptr;
        if (s->slot) Sock_Close(s->slot);
        s->slot = nullptr;
        Release(s);
        return 1;
    }
    const uint32_t generation = s->generation;
    TellOwner(s, SESS_EVENT_CLOSED);
    if (!Alive(s, generation)) return 1;
    s->callback = nullptr;
    if (s->slot)
        Sock_Disconnect(s->slot);   // the session goes when the slot reports its close
    else
        Release(s);
    return 1;
}

int Sess_Send(SessHandle session, const void* payload, uint32_t length) {
    LinkSession* s = Sess_FromHandle(session);
    // A result of 0 can mean "not now", which leaves the session as it was. If sealing or sending
    // fails further down, the session is aborted and the owner has heard the closed event before
    // this returns.
    if (!s || !s->slot || !s->toldEstablished || s->state != HS_ESTABLISHED || s->sending) return 0;
    if (length > s->maxPayload || (length && Util_IsBadPtr(payload))) return 0;
    uint32_t len = Rec_Seal(s, REC_TYPE_DATA, payload, length, s->sendBuf, SESS_BUFFER_SIZE);
    if (!len || !StartSend(s, len, true)) {
        Abort(s);
        return 0;
    }
    return 1;
}

int Sess_CanSend(SessHandle session) {
    LinkSession* s = Sess_FromHandle(session);
    return s && s->slot && s->toldEstablished && !s->sending && Sock_IsWritable(s->slot) ? 1 : 0;
}

uint32_t Sess_MaxPayload(SessHandle session) {
    LinkSession* s = Sess_FromHandle(session);
    return s ? s->maxPayload : 0;
}

int Sess_ReleaseRecord(SessHandle session) {
    LinkSession* s = Sess_FromHandle(session);
    if (!s) return 0;
    // This clears the marks and reads nothing. Outside the record callback, the next record is
    // taken at the next socket event or through Rec_ProcessWaiting. The payload pointer must not
    // be used after this, since recvBuf may be refilled.
    s->held = false;
    s->heldLen = 0;
    return 1;
}

int Sess_SetOwnerData(SessHandle session, void* ownerData) {
    LinkSession* s = Sess_FromHandle(session);
    if (!s) return 0;
    s->ownerData = ownerData;
    return 1;
}

const uint32_t* Sess_GetPeerAddress(SessHandle session) {
    LinkSession* s = Sess_FromHandle(session);
    // Points into the slot rather than to a copy, so it must not be kept beyond the slot's life.
    return s && s->slot ? &s->slot->peerAddr : nullptr;
}

// An empty data record serves as the keep-alive. It takes a sequence number and occupies the
// single send place until a drain, and the owner then gets a ready event for it too.
void Sess_KeepAlive(void*) {
    for (auto& s : g_sessions)
        if (s.inUse && s.toldEstablished && Sess_CanSend(&s.event)) Sess_Send(&s.event, nullptr, 0);
}

uint32_t Hs_WriteKeyBlock(LinkSession* s, unsigned suiteIndex, uint8_t* out, uint32_t cap) {
    if (!s || suiteIndex >= SESS_SUITE_COUNT || Util_IsBadPtr(out)) return 0;
    const SessSuite& suite = g_sessSuites[suiteIndex];
    const uint32_t k = uint32_t(std::strlen(suite.name));
    const uint32_t sealedFrom = k + 3;
    uint32_t body = SESS_MAC_LEN + suite.encHalfLen + suite.macHalfLen;
    // Unlike a datagram copy, a key block may need no padding: 16 + 16 + 16 is 48, already six
    // whole blocks.
    uint32_t pad = (CAST128_BLOCK_LEN - body % CAST128_BLOCK_LEN) % CAST128_BLOCK_LEN;
    uint32_t n = sealedFrom + body + pad;
    if (n > cap || n > SESS_MAX_KEY_BLOCK) return 0;
    StoreBe16(out, uint16_t(n));
    std::memcpy(out + 2, suite.name, k + 1);
    uint8_t* mac = out + sealedFrom;
    uint8_t* encHalf = mac + SESS_MAC_LEN;
    uint8_t* macHalf = encHalf + suite.encHalfLen;
    if (!Rng_FillBytes(encHalf, suite.encHalfLen + suite.macHalfLen + pad)) return 0;
    LinkKeyBlock& own = s->ownHalves[suiteIndex];
    own.encKeyLen = suite.encHalfLen;
    own.macKeyLen = suite.macHalfLen;
    // The halves are saved before the block is encrypted in place, as OnWaitAnswer needs the plain
    // values for the derivation.
    std::memcpy(own.encKey, encHalf, suite.encHalfLen);
    std::memcpy(own.macKey, macHalf, suite.macHalfLen);
    MacState state;
    Cast128Key ks;
    // The MAC goes in first, over the whole block with its length and name, and encryption then
    // starts at the MAC. Hs_ReadKeyBlock undoes the steps in reverse.
    bool ok = Mac_SetKey(&state, s->longTerm.macKey, s->longTerm.macKeyLen, &suite.mac) == 1 &&
              Mac_Compute(&state, mac, SESS_MAC_LEN, out, n, 0) == 1 &&
              SetCipherKey(&ks, s->longTerm.encKey, s->longTerm.encKeyLen) && Crypt(&ks, mac, n - sealedFrom, 1);
    Mac_Clear(&state);
    Secret_Wipe(&ks, sizeof ks);
    return ok ? n : 0;
}

int Hs_ReadKeyBlock(LinkSession* s, const uint8_t* in, uint32_t available, unsigned* suiteIndex, uint32_t* used) {
    if (!s || Util_IsBadPtr(in) || !suiteIndex || !used) return HS_READ_FAILED;
    if (available < 2) return HS_READ_MORE;
    uint32_t n = LoadBe16(in);
    // The range is tested before waiting for more, so an impossible length fails at once and does
    // not stall the handshake.
    if (n < SESS_MIN_KEY_BLOCK || n > SESS_MAX_KEY_BLOCK) return HS_READ_FAILED;
    if (n > available) return HS_READ_MORE;
    *used = n;
    // Finding the zero inside the block keeps the name lookup within it. The encrypted part starts
    // right behind that zero.
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(in + 2, 0, n - 2));
    if (!end) return HS_READ_FAILED;
    const SessSuite* suite = Sess_FindSuite(reinterpret_cast<const char*>(in + 2));
    if (!suite) return HS_READ_UNKNOWN_SUITE;
    const uint32_t sealedFrom = uint32_t(end - in) + 1;
    const uint32_t halves = suite->encHalfLen + suite->macHalfLen;
    if (n < sealedFrom + SESS_MAC_LEN + halves || (n - sealedFrom) % CAST128_BLOCK_LEN != 0) return HS_READ_FAILED;
    uint8_t block[SESS_MAX_KEY_BLOCK];
    std::memcpy(block, in, n);
    MacState state;
    Cast128Key ks;
    bool ok = SetCipherKey(&ks, s->longTerm.encKey, s->longTerm.encKeyLen) && Crypt(&ks, block + sealedFrom, n - sealedFrom, 0) &&
              Mac_SetKey(&state, s->longTerm.macKey, s->longTerm.macKeyLen, &suite->mac) == 1 &&
              Mac_Compute(&state, block + sealedFrom, SESS_MAC_LEN, block, n, 1) == 1;
    // The session's peer halves are replaced after the MAC has matched; a refused block leaves
    // them unchanged.
    if (ok) {
        const uint8_t* encHalf = block + sealedFrom + SESS_MAC_LEN;
        s->peerHalves.encKeyLen = suite->encHalfLen;
        s->peerHalves.macKeyLen = suite->macHalfLen;
        std::memcpy(s->peerHalves.encKey, encHalf, suite->encHalfLen);
        std::memcpy(s->peerHalves.macKey, encHalf + suite->encHalfLen, suite->macHalfLen);
        *suiteIndex = SuiteIndex(suite);
    }
    Mac_Clear(&state);
    Secret_Wipe(&ks, sizeof ks);
    Secret_Wipe(block, n);
    return ok ? HS_READ_OK : HS_READ_FAILED;
}

int Hs_DeriveKeys(const LinkKeyBlock* acceptor, const LinkKeyBlock* opener, LinkKeyBlock* out) {
    // Both sides must pass the roles in the same way, since swapping them gives different keys.
    // The cipher key is the opener's half encrypted under the acceptor's; the MAC key is the
    // acceptor's half followed by the opener's, so two 16-byte halves give 32 bytes.
    if (!acceptor || !opener || !out || opener->encKeyLen != SESS_HALF_LEN || acceptor->encKeyLen != SESS_HALF_LEN ||
        acceptor->macKeyLen + opener->macKeyLen > LINK_KEY_MAX)
        return 0;
    Cast128Key ks;
    if (!SetCipherKey(&ks, acceptor->encKey, acceptor->encKeyLen)) return 0;
    std::memcpy(out->encKey, opener->encKey, SESS_HALF_LEN);
    bool ok = Crypt(&ks, out->encKey, SESS_HALF_LEN, 1);
    Secret_Wipe(&ks, sizeof ks);
    out->encKeyLen = SESS_HALF_LEN;
    std::memcpy(out->macKey, acceptor->macKey, acceptor->macKeyLen);
    std::memcpy(out->macKey + acceptor->macKeyLen, opener->macKey, opener->macKeyLen);
    out->macKeyLen = uint16_t(acceptor->macKeyLen + opener->macKeyLen);
    return ok ? 1 : 0;
}

uint32_t Rec_Seal(LinkSession* s, uint16_t type, const void* payload, uint32_t length, uint8_t* out, uint32_t cap) {
    if (!s || !s->keysReady || Util_IsBadPtr(out) || (length && Util_IsBadPtr(payload))) return 0;
    // The first four bytes stay unencrypted, so the padding fills the rest to whole blocks. An
    // empty payload leaves 30 bytes, gets 2 of padding and makes a 36-byte record.
    uint32_t pad = (CAST128_BLOCK_LEN - (SESS_RECORD_HEAD - 4 + length) % CAST128_BLOCK_LEN) % CAST128_BLOCK_LEN;
    uint64_t len = uint64_t(SESS_RECORD_HEAD) + length + pad;
    if (len > cap || len > SESS_BUFFER_SIZE) return 0;
    // The first record is number 1. The test for 0 catches a counter that wrapped; at the limit
    // sealing fails, and Sess_Send then aborts the session.
    uint32_t seq = s->sendSeq + 1;
    if (seq > SESS_MAX_SEQUENCE || seq == 0) return 0;
    StoreBe16(out, type);
    StoreBe16(out + 2, uint16_t(len));
    // Encryption starts from a zero chaining value for each record. These random bytes feed the
    // MAC, which fills the first encrypted blocks, so equal payloads do not give equal ciphertext.
    if (!Rng_FillBytes(out + 20, 8)) return 0;
    Crypto_StoreBe32(out + 28, seq);
    StoreBe16(out + 32, uint16_t(length));
    if (length) std::memmove(out + SESS_RECORD_HEAD, payload, length);
    if (pad && !Rng_FillBytes(out + SESS_RECORD_HEAD + length, pad)) return 0;
    if (Mac_Compute(&s->mac, out + 4, SESS_MAC_LEN, out, uint32_t(len), 0) != 1) return 0;
    if (!Crypt(&s->cipher, out + 4, uint32_t(len) - 4, 1)) return 0;
    // The number is used up when the record is complete; a failed attempt leaves the counter
    // alone.
    s->sendSeq = seq;
    return uint32_t(len);
}

int Rec_ProcessWaiting(LinkSession* s) {
    if (!s || !s->inUse || !s->keysReady) return 0;
    // A result of 1 says that no record was refused. The owner's callback may still have closed
    // the session meanwhile, so the caller looks it up again before using it.
    if (ProcessRecords(s)) return 1;
    if (s->inUse) Abort(s);
    return 0;
}

int Rec_OnHeader(LinkSession* s, const uint8_t* payload, uint32_t length) {
    if (!s || (length && Util_IsBadPtr(payload))) return 0;
    uint32_t pos = 0;
    while (pos < length) {
        const uint8_t* nl = static_cast<const uint8_t*>(std::memchr(payload + pos, '\n', length - pos));
        uint32_t lineLen = nl ? uint32_t(nl - (payload + pos)) : length - pos;
        uint32_t start = pos;
        pos += lineLen + (nl ? 1 : 0);
        // A line of 1023 characters or more (its line feed counted) is skipped; a last line
        // without a line feed counts only from 3 characters on.
        if (lineLen + (nl ? 1 : 0) >= 1023) continue;
        if (!nl && lineLen < 3) continue;
        char line[1024];
        std::memcpy(line, payload + start, lineLen);
        line[lineLen] = '\0';
        char* colon = std::strchr(line, ':');
        if (!colon) continue;
        *colon = '\0';
        char* cursor = line;
        char* name = Cfg_NextToken(&cursor);
        cursor = colon + 1;
        char* value = Cfg_NextToken(&cursor);
        if (std::strcmp(name, "MaxPacketSize") != 0 || value[0] < '0' || value[0] > '9') continue;
        uint64_t v = 0;
        for (const char* p = value; *p >= '0' && *p <= '9'; ++p) {
            v = v * 10 + uint64_t(*p - '0');
            if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;   // saturate rather than wrap
        }
        // A size of zero makes the whole header invalid, and ProcessRecords then has the session
        // aborted. Unknown names and values that do not start with a digit are skipped.
        if (v == 0) return 0;
        uint32_t size = uint32_t(v);
        // The smaller size wins, so a repeated header can lower the packet size but not raise it.
        // A peer size of 900 gives a payload limit of 858 if this side's own limit is no lower;
        // below 43 the limit is 0 and just keep-alives can go out.
        s->maxPacket = s->maxPacket == 0 || size < s->maxPacket ? size : s->maxPacket;
        uint32_t payloadMax = Sess_PayloadFor(s->maxPacket);
        uint32_t fits = Sess_PayloadFor(SESS_OWN_PACKET_SIZE);
        s->maxPayload = payloadMax < fits ? payloadMax : fits;
    }
    return 1;
}
