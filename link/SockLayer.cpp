/*
 * Runs non-blocking TCP connections for their owners out of one fixed slot table. A pass polls the
 * open sockets, moves bytes between them and the slots' buffers and reports events through the
 * owners' callbacks; the poll timer, the descriptor watches and Sock_PollOnce start passes.
 * Callbacks may call back into the layer and close or reconnect slots, so a pass compares handles
 * and generations before it touches a slot again. Owners read recvBuf and then call Sock_Consume,
 * and send through Sock_Send. Sock_Init must succeed before the other calls have any effect.
 */
#include "link/SockLayer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "foundation/ErrorCode.h"
#include "link/SockCalls.h"
#include "platform/FdWatch.h"

namespace {

// A pass that reported events is followed by at most this many more before the loop
// turns again (readiness-driven passes only; the timer runs one).
constexpr int kPassBudget = 8;

struct Layer {
    SockSlot slots[SOCK_SLOT_COUNT];
    UINT_PTR timer = 0;
    int depth = 0;
    bool running = false;
};

Layer g_layer;

// Accepts only the exact start of a table entry. It says nothing about the slot's state, so
// callers test that themselves.
bool ValidSlot(const SockSlot* slot) {
    if (Util_IsBadPtr(slot) || !g_layer.running) return false;
    uintptr_t p = reinterpret_cast<uintptr_t>(slot);
    uintptr_t first = reinterpret_cast<uintptr_t>(&g_layer.slots[0]);
    uintptr_t end = reinterpret_cast<uintptr_t>(&g_layer.slots[SOCK_SLOT_COUNT]);
    return p >= first && p < end && (p - first) % sizeof(SockSlot) == 0;
}

// A zero linger time makes close discard unsent bytes and reset a connection that is still open,
// instead of finishing it in the background.
void CloseAbortively(int fd) {
    linger lg{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    Sock_Calls().close(fd);
}

// Write interest lasts only while bytes are queued or a drained event is owed, since an idle
// connection is nearly always writable. For a peer that finished early, read interest returns in
// the send-shut state, because the next empty read must then close the slot.
unsigned WantedWatch(const SockSlot* s) {
    if (s->handle < 0) return 0;
    if (s->state == SOCK_STATE_CONNECTING) return fl::kWatchWrite;
    if (s->state != SOCK_STATE_CONNECTED && s->state != SOCK_STATE_SEND_SHUT) return 0;
    unsigned events = 0;
    // A full buffer and a finished peer stay readable; the timer's passes report them.
    if (s->recvCount < SOCK_BUFFER_SIZE && !(s->state == SOCK_STATE_CONNECTED && s->peerFinishedReported))
        events |= fl::kWatchRead;
    if (s->sendCount > 0 || (s->state == SOCK_STATE_CONNECTED && !s->drainedReported)) events |= fl::kWatchWrite;
    return events;
}

void RunPasses();

void UpdateWatch(SockSlot* s) {
    if (s->handle < 0) {
        if (s->watchId) fl::RemoveFdWatch(s->watchId);
        s->watchId = 0;
        s->watchEvents = 0;
        return;
    }
    unsigned want = WantedWatch(s);
    if (!s->watchId) {
        s->watchId = fl::AddFdWatch(s->handle, want, [](int, unsigned) { RunPasses(); });
        s->watchEvents = want;
    } else if (want != s->watchEvents) {
        fl::SetFdWatchEvents(s->watchId, want);
        s->watchEvents = want;
    }
}

// The watch goes before the descriptor is closed, as the system may hand the same number to the
// next socket.
void DropSocket(SockSlot* s) {
    if (s->watchId) fl::RemoveFdWatch(s->watchId);
    s->watchId = 0;
    s->watchEvents = 0;
    if (s->handle >= 0) CloseAbortively(s->handle);
    s->handle = -1;
}

void Report(SockSlot* s, uint32_t event) {
    s->event = event;
    if (s->callback) s->callback(s, s->ownerData);
}

// Closes the slot and tells its owner; afterwards the slot has no owner.
void CloseAndReport(SockSlot* s, uint32_t reason) {
    // While the callback runs in the closing state, Sock_Send and Sock_Disconnect refuse the slot
    // and TakeSlot passes over it.
    s->state = SOCK_STATE_CLOSING;
    s->reason = reason;
    DropSocket(s);
    Report(s, SOCK_EVENT_CLOSED);
    // The callback may have closed the slot itself; it stays free either way.
    s->callback = nullptr;
    s->state = SOCK_STATE_FREE;
}

// Clears everything but the two buffers, which are kept for reuse, and the generation, which moves
// on so that a pass in progress notices the change. drainedReported starts true because nothing
// has been sent that could drain.
void ResetSlot(SockSlot* s, uint16_t index) {
    uint8_t* recvBuf = s->recvBuf;
    uint8_t* sendBuf = s->sendBuf;
    uint32_t generation = s->generation;
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    s->recvBuf = recvBuf;
    s->sendBuf = sendBuf;
    s->index = index;
    s->handle = -1;
    s->drainedReported = true;
    s->generation = generation + 1;
}

void RecordLocal(SockSlot* s) {
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (getsockname(s->handle, reinterpret_cast<sockaddr*>(&local), &len) == 0) {
        s->localAddr = local.sin_addr.s_addr;
        s->localPort = ntohs(local.sin_port);
    }
}

int SocketError(int fd) {
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    return err;
}

uint32_t ReasonOf(int err) {
    switch (err) {
        case ECONNRESET:
        case ENETRESET: return SOCK_REASON_RESET;
        case ETIMEDOUT: return SOCK_REASON_TIMEOUT;
        default: return SOCK_REASON_OTHER;
    }
}

// Sends what is queued; errors leave the bytes for the next pass.
void FlushPending(SockSlot* s) {
    ssize_t n = Sock_Calls().send(s->handle, s->sendBuf, s->sendCount, MSG_NOSIGNAL);
    if (n <= 0) return;
    // The kernel may take only part: of 5000 queued bytes with 2000 sent, 3000 move to the front
    // and wait for a later writable pass.
    s->sendCount -= static_cast<uint32_t>(n);
    if (s->sendCount) std::memmove(s->sendBuf, s->sendBuf + n, s->sendCount);
    if (!s->sendCount && s->shutdownDeferred) {
        s->shutdownDeferred = false;
        Sock_Calls().shutdown(s->handle, SHUT_WR);
    }
}

enum class SlotResult { Quiet, Reported, EndPass };

SlotResult ServeSlot(SockSlot* s, short revents) {
    const uint32_t generation = s->generation;
    bool reported = false;
    // A closed slot has handle -1 and a retaken one a new generation; in both cases the remaining
    // revents belong to a socket that is gone.
    auto changed = [&] { return s->generation != generation || s->handle < 0; };

    // A failed connection is the one condition that ends a pass.
    if (s->state == SOCK_STATE_CONNECTING) {
        bool failed = s->connectFailed || (revents & (POLLERR | POLLHUP)) ||
                      ((revents & POLLOUT) && SocketError(s->handle) != 0);
        if (failed) {
            CloseAndReport(s, SOCK_REASON_CONNECT_FAILED);
            return SlotResult::EndPass;
        }
    }

    // Urgent data stays in-line, so a priority condition is read as ordinary data.
    if ((s->state == SOCK_STATE_CONNECTED || s->state == SOCK_STATE_SEND_SHUT) &&
        (revents & (POLLIN | POLLPRI | POLLERR | POLLHUP))) {
        // Nothing can be read into a full buffer, so the owner is reminded of the waiting bytes
        // until Sock_Consume makes room.
        if (s->recvCount >= SOCK_BUFFER_SIZE) {
            Report(s, SOCK_EVENT_DATA);
            reported = true;
        } else {
            ssize_t n = Sock_Calls().recv(s->handle, s->recvBuf + s->recvCount, SOCK_BUFFER_SIZE - s->recvCount, 0);
            if (n > 0) {
                s->recvCount += static_cast<uint32_t>(n);
                Report(s, SOCK_EVENT_DATA);
                reported = true;
            } else if (n < 0) {
                int err = errno;
                if (err != EAGAIN && err != EINTR) {
                    CloseAndReport(s, ReasonOf(err));
                    return SlotResult::Reported;
                }
            } else if (s->state == SOCK_STATE_CONNECTED) {
                // An empty read means the peer has finished sending. While this side may still
                // send, the connection stays open and the owner hears of it once, although later
                // reads answer the same.
                if (!s->peerFinishedReported) {
                    s->peerFinishedReported = true;
                    Report(s, SOCK_EVENT_PEER_FINISHED);
                    reported = true;
                }
            } else {
                CloseAndReport(s, SOCK_REASON_NORMAL);
                return SlotResult::Reported;
            }
        }
        if (changed()) return reported ? SlotResult::Reported : SlotResult::Quiet;
    }

    // One writable condition does one thing, so a pass that flushes the last queued bytes leaves
    // the drained event to a following pass.
    if (revents & POLLOUT) {
        if (s->state == SOCK_STATE_CONNECTING) {
            RecordLocal(s);
            s->state = SOCK_STATE_CONNECTED;
            Report(s, SOCK_EVENT_CONNECTED);
            reported = true;
        } else if (s->sendCount > 0 && (s->state == SOCK_STATE_CONNECTED || s->state == SOCK_STATE_SEND_SHUT)) {
            FlushPending(s);
        } else if (s->state == SOCK_STATE_CONNECTED && !s->drainedReported) {
            s->drainedReported = true;
            Report(s, SOCK_EVENT_DRAINED);
            reported = true;
        }
    }
    return reported ? SlotResult::Reported : SlotResult::Quiet;
}

// Snapshots the open slots, polls them without waiting and serves those with a condition. The
// index and generation arrays tie each poll entry to the slot as it was then. A callback that runs
// a nested message loop can start another pass inside this one, which is what the depth limit
// bounds.
bool Pass() {
    if (!g_layer.running || g_layer.depth >= static_cast<int>(SOCK_MAX_PASS_DEPTH)) return false;
    ++g_layer.depth;
    pollfd fds[SOCK_SLOT_COUNT];
    uint16_t index[SOCK_SLOT_COUNT];
    uint32_t generation[SOCK_SLOT_COUNT];
    nfds_t n = 0;
    bool pendingFailure = false;
    for (uint16_t i = 0; i < SOCK_SLOT_COUNT; ++i) {
        SockSlot* s = &g_layer.slots[i];
        if (s->handle < 0) continue;
        fds[n] = pollfd{s->handle, POLLIN | POLLPRI | POLLOUT, 0};
        index[n] = i;
        generation[n] = s->generation;
        pendingFailure |= s->connectFailed;
        ++n;
    }
    bool reported = false;
    int ready = n ? Sock_Calls().poll(fds, n, 0) : 0;
    if (ready > 0 || pendingFailure) {
        for (nfds_t k = 0; k < n; ++k) {
            SockSlot* s = &g_layer.slots[index[k]];
            // A callback may have closed or reused the slot since the poll.
            if (s->generation != generation[k] || s->handle < 0) continue;
            short revents = ready > 0 ? fds[k].revents : 0;
            if (!revents && !s->connectFailed) continue;
            SlotResult r = ServeSlot(s, revents);
            if (r != SlotResult::Quiet) reported = true;
            if (r == SlotResult::EndPass) break;
        }
    }
    for (auto& s : g_layer.slots) UpdateWatch(&s);
    --g_layer.depth;
    return reported;
}

void RunPasses() {
    // Stops at the first pass that reported nothing; the budget counts the first pass too, so one
    // wake runs at most eight.
    for (int i = 0; i < kPassBudget; ++i)
        if (!Pass()) break;
}

// Takes the lowest free slot. With none free it gives up a connection that is already send-shut,
// whose owner then hears that it closed. The slot comes back still marked free, so the caller must
// set its state.
SockSlot* TakeSlot() {
    for (uint16_t i = 0; i < SOCK_SLOT_COUNT; ++i) {
        SockSlot* s = &g_layer.slots[i];
        if (s->state == SOCK_STATE_FREE) {
            ResetSlot(s, i);
            return s;
        }
    }
    for (uint16_t i = 0; i < SOCK_SLOT_COUNT; ++i) {
        SockSlot* s = &g_layer.slots[i];
        if (s->state != SOCK_STATE_SEND_SHUT) continue;
        Sock_Disconnect(s);
        // The owner's callback may have taken the freed slot again.
        if (s->state != SOCK_STATE_FREE) return nullptr;
        ResetSlot(s, i);
        return s;
    }
    return nullptr;
}

}  // namespace

int Sock_Init() {
    if (g_layer.running) return 1;
    for (uint16_t i = 0; i < SOCK_SLOT_COUNT; ++i) {
        SockSlot* s = &g_layer.slots[i];
        std::memset(static_cast<void*>(s), 0, sizeof *s);
        s->handle = -1;
        s->index = i;
        s->recvBuf = static_cast<uint8_t*>(std::malloc(SOCK_BUFFER_SIZE));
        s->sendBuf = static_cast<uint8_t*>(std::malloc(SOCK_BUFFER_SIZE));
        if (!s->recvBuf || !s->sendBuf) {
            // Sock_Exit does nothing unless running is set, and it is what frees the buffers made
            // so far; the null pointers of later slots are harmless to free.
            g_layer.running = true;
            Sock_Exit();
            return 0;
        }
    }
    g_layer.running = true;
    g_layer.timer = SetTimer(nullptr, 0, 10, Sock_PollTimer);
    if (!g_layer.timer) {
        Sock_Exit();
        return 0;
    }
    return 1;
}

void Sock_Exit() {
    if (!g_layer.running) return;
    if (g_layer.timer) KillTimer(nullptr, g_layer.timer);
    g_layer.timer = 0;
    for (auto& s : g_layer.slots) {
        if (s.state != SOCK_STATE_FREE) Sock_Close(&s);
        std::free(s.recvBuf);
        std::free(s.sendBuf);
        s.recvBuf = s.sendBuf = nullptr;
    }
    // Cleared last, because Sock_Close refuses its slots once the layer is not running.
    g_layer.running = false;
}

// Returns before the outcome is reported, so the owner can store the pointer before its first
// event. TakeSlot may, however, run another owner's callback on the way.
SockSlot* Sock_Connect(const void* peerAddr, uint16_t peerPort, SockCallback callback, void* ownerData) {
    if (!g_layer.running || Util_IsBadPtr(peerAddr)) return nullptr;
    SockSlot* s = TakeSlot();
    if (!s) return nullptr;
    int fd = Sock_Calls().socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;   // the slot is still free
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
    std::memcpy(&s->peerAddr, peerAddr, 4);
    s->peerPort = peerPort;
    s->callback = callback;
    s->ownerData = ownerData;
    s->handle = fd;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(peerPort);
    to.sin_addr.s_addr = s->peerAddr;
    int rc = Sock_Calls().connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // Whether the connection fails at once (a refused loopback peer) or later, the
    // owner hears it from the next pass, so every failure looks the same.
    if (rc != 0 && errno != EINPROGRESS && errno != EINTR) s->connectFailed = true;
    RecordLocal(s);
    s->state = SOCK_STATE_CONNECTING;
    UpdateWatch(s);
    return s;
}

// Tries the kernel first only when the queue is empty; otherwise the bytes must go behind those
// already waiting. A request that does not fit whole is refused: with 30000 bytes queued, 2768
// more fit and 3000 do not.
int32_t Sock_Send(SockSlot* slot, const void* bytes, int32_t length) {
    if (!ValidSlot(slot) || slot->state != SOCK_STATE_CONNECTED || Util_IsBadPtr(bytes) || length == 0) return 0;
    size_t len = length == -1 ? std::strlen(static_cast<const char*>(bytes)) : static_cast<size_t>(length);
    if (length < -1 || len == 0 || len > SOCK_BUFFER_SIZE - slot->sendCount) return 0;
    // Even bytes the kernel takes at once earn a drained event, sent by a later pass once the
    // queue is empty.
    slot->drainedReported = false;
    if (slot->sendCount == 0) {
        ssize_t n = Sock_Calls().send(slot->handle, bytes, len, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno != EAGAIN) {
                UpdateWatch(slot);
                return 0;
            }
            n = 0;
        }
        size_t rest = len - static_cast<size_t>(n);
        std::memcpy(slot->sendBuf, static_cast<const uint8_t*>(bytes) + n, rest);
        slot->sendCount = static_cast<uint32_t>(rest);
    } else {
        std::memcpy(slot->sendBuf + slot->sendCount, bytes, len);
        slot->sendCount += static_cast<uint32_t>(len);
    }
    UpdateWatch(slot);
    return static_cast<int32_t>(len);
}

// What remains moves to the front, so pointers into recvBuf are stale afterwards: consuming 30 of
// 100 bytes puts byte 30 at offset 0. Making room in a full buffer also turns the read watch back
// on.
int Sock_Consume(SockSlot* slot, uint32_t count) {
    if (!ValidSlot(slot)) return 0;
    if (count == 0) return 1;
    if (count >= slot->recvCount) {
        slot->recvCount = 0;
    } else {
        std::memmove(slot->recvBuf, slot->recvBuf + count, slot->recvCount - count);
        slot->recvCount -= count;
    }
    UpdateWatch(slot);
    return 1;
}

int Sock_IsWritable(SockSlot* slot) {
    if (!ValidSlot(slot) || slot->state != SOCK_STATE_CONNECTED) return 0;
    // A zero-length send puts nothing on the stream but fails on a broken connection. Would-block
    // counts as writable because Sock_Send can still queue; Sock_SendSpace tells how much.
    ssize_t n = Sock_Calls().send(slot->handle, "", 0, MSG_NOSIGNAL);
    return n == 0 || (n < 0 && errno == EAGAIN) ? 1 : 0;
}

uint32_t Sock_SendSpace(SockSlot* slot) {
    return Sock_IsWritable(slot) ? SOCK_BUFFER_SIZE - slot->sendCount : 0;
}

int Sock_SetOwnerData(SockSlot* slot, void* ownerData) {
    if (!ValidSlot(slot)) return 0;
    slot->ownerData = ownerData;
    return 1;
}

int Sock_Disconnect(SockSlot* slot) {
    if (!ValidSlot(slot)) return 0;
    switch (slot->state) {
        case SOCK_STATE_CONNECTED:
            slot->state = SOCK_STATE_SEND_SHUT;
            // Bytes still queued go out first; the pass shuts the side down after them.
            if (slot->sendCount)
                slot->shutdownDeferred = true;
            else
                Sock_Calls().shutdown(slot->handle, SHUT_WR);
            UpdateWatch(slot);
            return 1;
        case SOCK_STATE_CONNECTING:
        case SOCK_STATE_SEND_SHUT:
            // A second call on a connected slot ends up here, and closes it without waiting for
            // the peer or for queued bytes.
            CloseAndReport(slot, SOCK_REASON_OWNER);
            return 1;
        default:
            return 0;
    }
}

// Bytes still queued are dropped with the socket. The generation stays as it is; a pass in
// progress notices the handle of -1 instead.
int Sock_Close(SockSlot* slot) {
    if (!ValidSlot(slot) || slot->state == SOCK_STATE_FREE) return 0;
    DropSocket(slot);
    slot->state = SOCK_STATE_FREE;
    return 1;
}

void Sock_PollTimer(HWND, UINT, UINT_PTR, DWORD) { Pass(); }

bool Sock_PollOnce() { return Pass(); }

SockSlot* Sock_SlotAt(unsigned index) {
    return g_layer.running && index < SOCK_SLOT_COUNT ? &g_layer.slots[index] : nullptr;
}
