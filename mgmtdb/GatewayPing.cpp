/*
 * Sends sealed status requests to gateways one at a time from a timer tick and matches the
 * datagrams that come back to entries by sender address. Net_Init brings up the layers below and
 * sets the timer last; from then on Ping_Tick drives Ping_Next, which calls CGatewayEntry::Ping,
 * and ReceiveOne, which hands a datagram to Ping_HandleReply. The list, pass, timers and transport
 * live in one PingState without a lock, so these functions belong on one thread. The list holds
 * bare pointers, so an entry must leave through Ping_RemoveEntry before it is deleted.
 */
#include "mgmtdb/GatewayPing.h"

#include <arpa/inet.h>
#include <cstring>
#include <vector>

#include "foundation/Timer.h"
#include "link/Channel.h"
#include "link/GatewayLink.h"
#include "link/SSock.h"
#include "link/SealedDgram.h"
#include "link/Session.h"
#include "link/SockLayer.h"
#include "link/crypto/CryptoUtil.h"
#include "link/crypto/Rng.h"
#include "link/crypto/SeedFile.h"
#include "mgmtdb/CGatewayEntry.h"
#include "mgmtdb/GatewayResolver.h"
#include "platform/Clock.h"

namespace {

enum : uint32_t {
    kRequestPayload = 32,
    kSealedMax = 1016,
    kReplyMax = 1400,
    kOpenedMax = 1500,
    kPassSeconds = 29,      // a new pass after more than this
    kResolverSeconds = 299, // the resolver is woken after more than this
    kRequestGapSeconds = 3,
};

class SocketTransport : public IPingTransport {
public:
    int SendTo(const uint8_t* bytes, size_t length, uint32_t address, uint16_t port) override {
        return sock.SendTo(bytes, int(length), address, port);
    }
    bool Readable() override {
        // Poll sets the readiness bits; the base class's hooks do nothing.
        return sock.GetHandle() >= 0 && sock.Poll(CSSock::pollRead) > 0 && (sock.GetFlags() & CSSock::flagReadable);
    }
    int Receive(uint8_t* buffer, size_t size, uint32_t* from) override {
        int n = sock.Receive(buffer, int(size));
        *from = sock.GetFromAddress().sin_addr.s_addr;
        return n;
    }
    CSSock sock;
};

struct PingState {
    std::vector<CGatewayEntry*> list;
    // Below list.size() whenever passRunning is true; Ping_Next indexes the list with it
    // unchecked.
    size_t cursor = 0;   // position of the next entry to ping
    bool passRunning = false;
    time_t lastTick = 0;
    time_t passStart = 0;
    time_t resolverWake = 0;
    time_t lastEntropy = 0;
    SocketTransport* socket = nullptr;
    IPingTransport* transport = nullptr;
};

PingState& S() {
    static PingState state;
    return state;
}

IPingTransport* Transport() {
    PingState& s = S();
    // An installed transport wins over the socket. With neither, before Net_Init, the result is
    // null and callers give up quietly.
    if (s.transport) return s.transport;
    return s.socket;
}

// Applies a resolver result to an entry that waits for one.
void ApplyResolved(CGatewayEntry* e) {
    uint32_t result = Resolver_GetResult(e->GetSerial());
    // Neither value is an address. After a failed look-up the entry keeps the address it had.
    if (result == RESOLVER_NONE || result == RESOLVER_FAILED) return;
    // The resolver works in host byte order, while entries and sender addresses are in network
    // order.
    uint32_t address = htonl(result);
    if (address != e->GetIPAddress()) e->SetResolvedAddress(address);
}

void FeedEntropy() {
    PingState& s = S();
    time_t now = Ping_Now();
    // At most one contribution per second: two datagrams read in the same second feed the
    // generator once.
    if (now == s.lastEntropy) return;
    s.lastEntropy = now;
    RngContext* rng = Seed_Generator();
    if (!rng) return;
    uint32_t value = 0;
    uint8_t bytes[4];
    if (Rng_ReadTimestamp(&value)) {
        Crypto_StoreBe32(bytes, value);
        Rng_AddEntropy(rng, 1, bytes, 4, 4);
    } else {
        Crypto_StoreBe32(bytes, GetTickCount());
        Rng_AddEntropy(rng, 1, bytes, 4, 1);
    }
}

void ReceiveOne() {
    IPingTransport* t = Transport();
    if (!t) return;
    try {
        if (!t->Readable()) return;
        FeedEntropy();
        uint8_t buffer[kReplyMax] = {};
        uint32_t from = 0;
        int n = t->Receive(buffer, sizeof buffer, &from);
        // A datagram that fills the buffer may have been cut, so 1399 bytes is the longest that
        // goes on.
        if (n < 0 || n >= int(kReplyMax)) return;
        CGatewayEntry* entry = Ping_HandleReply(buffer, size_t(n), from);
        (void)entry;
    } catch (const CException&) {
        // Socket trouble: the next tick carries on.
    }
}

}  // namespace

void Ping_SetTransport(IPingTransport* transport) { S().transport = transport; }

time_t Ping_Now() {
    time_t seconds = 0;
    unsigned millis = 0;
    fl::Time().WallClock(&seconds, &millis);
    return seconds;
}

bool Ping_AddressUsable(uint32_t address) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
    return address != 0 && address != 0xFFFFFFFFu && b[0] != 0 && b[0] != 127 && b[0] < 224;
}

void Ping_AddEntry(CGatewayEntry* entry) {
    if (entry) S().list.push_back(entry);
}

void Ping_RemoveEntry(CGatewayEntry* entry) {
    PingState& s = S();
    for (size_t i = 0; i < s.list.size(); ++i)
        if (s.list[i] == entry) {
            // The indexes behind the erased entry drop by one. With the cursor at 2, erasing index
            // 0 moves it to 1, so the entry that was next stays next; erasing index 2 leaves the
            // cursor on the entry that followed.
            s.list.erase(s.list.begin() + long(i));
            // The cursor moves on with the list; past the end the pass is over.
            if (s.passRunning && i < s.cursor) --s.cursor;
            if (s.passRunning && s.cursor >= s.list.size()) s.passRunning = false;
            return;
        }
}

size_t Ping_ListSize() { return S().list.size(); }

void Ping_ResetForTests() {
    PingState& s = S();
    // The list and the installed transport stay as they are.
    s.passRunning = false;
    s.cursor = 0;
    s.lastTick = s.passStart = s.resolverWake = s.lastEntropy = 0;
}

void Ping_Next() {
    PingState& s = S();
    if (s.list.empty()) return;
    if (!s.passRunning) {
        s.passRunning = true;
        s.cursor = 0;
    }
    CGatewayEntry* entry = s.list[s.cursor];
    // The cursor moves on before the entry is pinged, so the pass state is already settled if the
    // ping changes the list. An entry without valid keys still uses up its turn.
    ++s.cursor;
    if (s.cursor >= s.list.size()) s.passRunning = false;
    if (entry->HasValidKeys()) entry->Ping();
}

int CGatewayEntry::Ping() {
    if (IsInactive()) return 0;
    time_t now = Ping_Now();
    // Zero means no request yet. With the last request at 100, a call at 102 is refused and one at
    // 103 goes out; a clock set back to 50 does not block the entry until it catches up.
    if (m_lastRequest && now - m_lastRequest < kRequestGapSeconds && now >= m_lastRequest) return 0;
    // Time and OnPingSent are booked before the steps that can fail, so a failed attempt also
    // counts against the gap.
    m_lastRequest = now;
    OnPingSent();
    uint8_t payload[kRequestPayload];
    if (!Rng_FillBytes(payload, sizeof payload)) return 0;
    // The entry keeps the random payload because Ping_HandleReply later compares the echoed bytes
    // with it through CheckChallenge. This must come before the wipe below.
    KeepChallenge(payload);
    uint8_t datagram[8 + kSealedMax];
    // The first 8 bytes stay free for the plain tag, which tells the two request forms apart; the
    // sealed payload follows it.
    uint32_t sealed = Dgram_Seal(datagram + 8, kSealedMax, payload, sizeof payload, &m_pingKeys);
    Secret_Wipe(payload, sizeof payload);
    if (!sealed) return 0;
    std::memcpy(datagram, GetCoreVersionNumber() < 9000000 ? "pingreq2" : "pingreq3", 8);
    if (!Ping_AddressUsable(m_address)) return 0;
    IPingTransport* t = Transport();
    if (!t) return 0;
    try {
        t->SendTo(datagram, sealed + 8, m_address, Link_GatewayPort());
        Sleep(30);
    } catch (const CException&) {
        return 0;
    }
    return 1;
}

CGatewayEntry* Ping_HandleReply(const uint8_t* datagram, size_t length, uint32_t from) {
    if (!datagram || length < 8) return nullptr;
    bool v3;
    if (strncasecmp(reinterpret_cast<const char*>(datagram), "pingrep2", 8) == 0)
        v3 = false;
    else if (strncasecmp(reinterpret_cast<const char*>(datagram), "pingrep3", 8) == 0)
        v3 = true;
    else
        return nullptr;
    const uint8_t* payload = datagram + 8;
    const size_t payloadLen = length - 8;
    // The walk may not outlive an entry that a notification releases: a copy of the list.
    std::vector<CGatewayEntry*> list = S().list;
    // Several entries may share an address. The walk goes on past one that cannot take the
    // datagram and ends at the first that does.
    for (CGatewayEntry* e : list) {
        if (e->IsInactive()) continue;
        // A host-name entry takes its resolved address first, then is matched like any other.
        if (!e->IsAddressFixed()) ApplyResolved(e);
        if (e->GetIPAddress() == 0 || e->GetIPAddress() != from) continue;
        bool changed = false;
        if (v3) {
            if (e->GetCoreVersionNumber() < 9000000) e->SetCoreVersionFromPing("9.00.00");
            e->StampReply();
            changed = e->OnPingReply() == 1;
        } else {
            uint8_t opened[kOpenedMax];
            uint8_t copy[kOpenedMax];
            size_t n = payloadLen < sizeof copy ? payloadLen : sizeof copy;
            // Each entry tries its keys on a fresh copy, so a failed attempt leaves the datagram
            // intact for the next entry.
            std::memcpy(copy, payload, n);
            uint32_t got = Dgram_Open(copy, uint32_t(n), opened, sizeof opened, &e->GetPingKeys());
            if (!got) continue;
            char core[100] = {};
            char modules[1024] = {};
            uint8_t echo[4] = {};
            PingReply reply{};
            reply.text2 = core;
            reply.text2Cap = sizeof core;
            reply.text4 = modules;
            reply.text4Cap = sizeof modules;
            reply.bytes5 = echo;
            reply.bytes5Cap = sizeof echo;
            if (!PingReply_Parse(opened, got, &reply)) continue;
            static const uint8_t kNone[4] = {0, 0, 0, 0};
            bool accepted = reply.bytes5Len < 4 || std::memcmp(echo, kNone, 4) == 0 || e->CheckChallenge(echo, 4);
            if (!accepted) continue;
            e->StampReply();
            changed |= e->SetModulesFromPing(modules) == 1;
            changed |= e->SetCoreVersionFromPing(core) == 1;
            changed |= e->OnPingReply() == 1;
        }
        // Listeners hear of a reply only if it altered something, not on each answered ping.
        if (changed)
            if (IGatewayEntryEvents* events = GetGatewayEntryEvents()) events->EntryChanged(e);
        return e;
    }
    return nullptr;
}

void Ping_Tick(void* arg) {
    PingState& s = S();
    time_t now = Ping_Now();
    // A null argument or a clock that went backwards clears both start times. The differences
    // below are then large, so the resolver wakes at once and a new pass may begin, instead of
    // waiting for the old time to return.
    if (!arg || now < s.lastTick) {
        s.passStart = 0;
        s.resolverWake = 0;
    }
    s.lastTick = now;
    if (now - s.resolverWake > kResolverSeconds) {
        Resolver_Wake();
        s.resolverWake = now;
    }
    // A running pass takes one entry per tick, whatever its age; the interval counts from its
    // start, not its end.
    if (s.passRunning) {
        Ping_Next();
    } else if (now - s.passStart > kPassSeconds) {
        // With passStart at 100 the next pass begins at 130, the first second where the difference
        // exceeds 29. Seven entries take seven ticks, about 1.75 s, and the rest of the interval
        // sends nothing.
        s.passStart = now;
        Ping_Next();
    }
    // A copy, so that the loop stays valid if applying an address changes the ping list.
    std::vector<CGatewayEntry*> list = s.list;
    for (CGatewayEntry* e : list)
        if (!e->IsAddressFixed()) ApplyResolved(e);
    ReceiveOne();
}

int Net_Init() {
    CSSock::Startup(1, 1);
    Rng_Startup();
    if (!Sock_Init()) return 0;
    Sess_Init();
    if (!Chan_InitPool()) return 0;
    Resolver_Start();
    PingState& s = S();
    // The object is made once and outlives Net_Exit, which just closes it; a later Net_Init
    // creates the socket in it again.
    if (!s.socket) s.socket = new SocketTransport;
    s.socket->sock.Create(CSSock::flagDatagram);
    Timer_Set(0, 250000, 0, Ping_Tick, reinterpret_cast<void*>(1));
    return 1;
}

void Net_Exit() {
    Resolver_Stop();
    // Function and argument must be the pair given to Timer_Set. The timer goes before the
    // generator and the socket, since a tick uses both.
    Timer_Kill(Ping_Tick, reinterpret_cast<void*>(1));
    Rng_Cleanup();
    Chan_Shutdown();
    Sess_Shutdown();
    Sock_Exit();
    PingState& s = S();
    if (s.socket) s.socket->sock.Close();
}
