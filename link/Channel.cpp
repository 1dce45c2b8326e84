/*
 * Carries many channels over one session per link. Chan_InitPool must run before Chan_OpenLink,
 * which takes a slot and hands Chan_OnSessionEvent to the session; session events then become
 * channel and link callbacks, sending rounds and replies. Outgoing data goes straight to the
 * session when it can, otherwise into the channel's own queue, which Round and FlushFrom drain. A
 * callback may close channels or links, so code that runs one notes the record's generation first
 * and compares it afterwards. Links and nodes come from fixed-size tables shared by the whole
 * process.
 */
#include "link/Channel.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/ErrorCode.h"
#include "link/LinkLog.h"

namespace {

// A slot is free while its session is null. Its generation keeps rising across reuse, so an old
// pointer and generation pair stops matching.
ChanLink g_links[CHAN_MAX_LINKS];
ChanNode* g_pool = nullptr;   // CHAN_POOL_NODES nodes
// Unused nodes, chained through the same next field that links a channel into its link's list.
ChanNode* g_free = nullptr;
uint8_t* g_cachedQueues[CHAN_CACHED_QUEUES];
unsigned g_cachedCount = 0;
// Set while Chan_Shutdown runs, so a callback that reacts to the close cannot open a new link.
bool g_shuttingDown = false;

uint16_t LoadBe16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// Compares with the address of each slot, so a pointer into the middle of a record is refused. A
// free slot still passes; callers test the session themselves.
bool ValidLink(const ChanLink* l) {
    if (Util_IsBadPtr(l)) return false;
    for (const auto& candidate : g_links)
        if (&candidate == l) return true;
    return false;
}

// The address must fall on a node boundary inside the pool before inUse is read. A reused node
// passes too, so code that holds a node across a callback needs NodeAlive as well.
bool ValidNode(const ChanNode* c) {
    if (Util_IsBadPtr(c) || !g_pool) return false;
    uintptr_t p = reinterpret_cast<uintptr_t>(c);
    uintptr_t first = reinterpret_cast<uintptr_t>(g_pool);
    uintptr_t end = reinterpret_cast<uintptr_t>(g_pool + CHAN_POOL_NODES);
    return p >= first && p < end && (p - first) % sizeof(ChanNode) == 0 && c->inUse;
}

bool LinkAlive(const ChanLink* l, uint32_t generation) { return l->session && l->generation == generation; }
bool NodeAlive(const ChanNode* c, uint32_t generation) { return c->inUse && c->generation == generation; }

bool CanSend(const ChanLink* l) { return l->sessionOpen && Sess_CanSend(l->session) == 1; }

// False means nothing went out. Callers that need the message sent keep a pending state for Round
// to try again, or give the node back.
bool SendControl(ChanLink* l, uint8_t kind, uint8_t flags, uint16_t id) {
    if (!l->sessionOpen) return false;
    const uint8_t msg[CHAN_MSG_HEAD] = {kind, flags, uint8_t(id >> 8), uint8_t(id)};
    return Sess_Send(l->session, msg, sizeof msg) == 1;
}

// Walking the address of each next pointer treats the head like any other node. The resume
// position moves on to the following channel, so the next round does not start at a freed node.
void Unlink(ChanLink* l, ChanNode* c) {
    if (!ValidLink(l)) return;
    for (ChanNode** p = &l->channels; *p; p = &(*p)->next)
        if (*p == c) {
            *p = c->next;
            break;
        }
    if (l->resume == c) l->resume = c->next;
}

// Gives the node back to the pool; its queue buffer goes to the cache (or is freed).
void NodeFree(ChanNode* c) {
    Unlink(c->link, c);
    if (c->queue) {
        if (g_cachedCount < CHAN_CACHED_QUEUES)
            g_cachedQueues[g_cachedCount++] = c->queue;
        else
            std::free(c->queue);
    }
    // The generation outlives the wipe and goes up by one, which is how holders of the old node
    // notice that it is gone.
    uint32_t generation = c->generation;
    std::memset(static_cast<void*>(c), 0, sizeof *c);
    c->generation = generation + 1;
    c->next = g_free;
    g_free = c;
}

// Frees now, or once the channel's callback has returned.
void ReleaseNode(ChanNode* c) {
    // TellChannel still reads the node after the callback returns, so a node in its callback is
    // just marked and TellChannel frees it.
    if (c->inCallback)
        c->freeAfterCallback = true;
    else
        NodeFree(c);
}

// Does nothing for a channel without a callback or one already inside it, so callbacks of one
// channel do not nest. The event and its data are left in the node for the callback to read.
void TellChannel(ChanNode* c, uint32_t event, const uint8_t* data = nullptr, uint32_t length = 0, uint8_t flags = 0) {
    if (!c->callback || c->inCallback) return;
    const uint32_t generation = c->generation;
    c->event = event;
    c->data = data;
    c->length = length;
    c->flags = flags;
    c->inCallback = true;
    c->callback(c, c->ownerData);
    if (!NodeAlive(c, generation)) return;
    c->inCallback = false;
    ChanLink* l = c->link;
    // On a link marked closing the node stays in the list for FreeLinkRecord. Since inCallback is
    // cleared above, that function can free it at once.
    if (ValidLink(l) && l->session && l->state == CHAN_LINK_CLOSING) return;
    // Tested first: a channel released during its callback goes back to the pool without a further
    // closed event.
    if (c->freeAfterCallback) {
        NodeFree(c);
    } else if (c->closedDuringCallback) {
        c->closedDuringCallback = false;
        if (c->callback) {
            c->event = CHAN_EVENT_CLOSED;
            c->inCallback = true;
            c->callback(c, c->ownerData);
            if (!NodeAlive(c, generation)) return;
            c->inCallback = false;
        }
        NodeFree(c);
    }
}

void TellLink(ChanLink* l, uint32_t event) {
    if (!l->callback) return;
    l->event = event;
    l->inCallback = true;
    const uint32_t generation = l->generation;
    l->callback(l, l->ownerData);
    // The callback may have freed the link and the slot may already serve another one, whose flag
    // must be left alone.
    if (l->generation == generation) l->inCallback = false;
}

// Forgets the link record; channels inside their callback are freed when it returns.
void FreeLinkRecord(ChanLink* l) {
    // The list is detached before the nodes are freed. This does not close the session; callers
    // deal with that. Wiping the record clears its session pointer, which makes the slot free
    // again.
    ChanNode* c = l->channels;
    l->channels = nullptr;
    l->resume = nullptr;
    while (c) {
        // Read before NodeFree, which reuses next for the free list.
        ChanNode* next = c->next;
        c->next = nullptr;
        if (c->inCallback) {
            c->freeAfterCallback = true;
        } else {
            // With no link set, the Unlink call in NodeFree has nothing to search.
            c->link = nullptr;
            NodeFree(c);
        }
        c = next;
    }
    uint32_t generation = l->generation;
    std::memset(static_cast<void*>(l), 0, sizeof *l);
    l->generation = generation + 1;
}

void LinkClosed(ChanLink* l) {
    const uint32_t generation = l->generation;
    // Cleared before any callback runs, so channels that hear of the close can no longer send or
    // open on this link.
    l->sessionOpen = false;
    // Callbacks may close channels, so the list is walked from a snapshot.
    ChanNode* nodes[CHAN_POOL_NODES];
    uint32_t gens[CHAN_POOL_NODES];
    unsigned n = 0;
    for (ChanNode* c = l->channels; c && n < CHAN_POOL_NODES; c = c->next) {
        nodes[n] = c;
        gens[n++] = c->generation;
    }
    for (unsigned i = 0; i < n; ++i) {
        ChanNode* c = nodes[i];
        // Skips nodes that an earlier callback freed, including those since reused for another
        // channel.
        if (!NodeAlive(c, gens[i]) || c->link != l) continue;
        c->linkClosed = true;
        c->open = false;
        if (c->inCallback)
            c->closedDuringCallback = true;
        else
            TellChannel(c, CHAN_EVENT_CLOSED);
        if (!LinkAlive(l, generation)) return;
    }
    // The link's owner hears of the close after its channels. A link marked closing keeps its
    // record, which Chan_CloseLink or Chan_Shutdown then frees.
    TellLink(l, CHAN_EVENT_CLOSED);
    if (LinkAlive(l, generation) && l->state != CHAN_LINK_CLOSING) FreeLinkRecord(l);
}

ChanNode* FindChannel(ChanLink* l, uint16_t id) {
    for (ChanNode* c = l->channels; c; c = c->next)
        if (c->id == id) return c;
    return nullptr;
}

// Sends queued messages of this channel and those after it while the session can send.
void FlushFrom(ChanLink* l, ChanNode* from) {
    const uint32_t generation = l->generation;
    for (ChanNode* c = from; c && LinkAlive(l, generation); c = c->next) {
        // Each queue entry is a two-byte length followed by the message. With 30 bytes used and a
        // first message of 10, the entry takes 12; 20 bytes move down, the 18 left plus the two
        // zero bytes that end the queue, and queueUsed becomes 18.
        while (c->queueUsed && CanSend(l)) {
            uint16_t len = LoadBe16(c->queue);
            // The entry is removed after the session has taken it, so a refused message stays
            // first in the queue.
            if (Sess_Send(l->session, c->queue + 2, len) != 1) return;
            uint32_t entry = 2u + len;
            std::memmove(c->queue, c->queue + entry, c->queueUsed - entry + 2);
            c->queueUsed -= entry;
        }
        if (!CanSend(l)) return;
    }
}

unsigned ListLength(const ChanLink* l) {
    unsigned n = 0;
    // The count stops just past the pool size, so the walk ends even if the list were to loop.
    for (const ChanNode* c = l->channels; c && n <= CHAN_POOL_NODES; c = c->next) ++n;
    return n;
}

// Compares pointers without reading the wanted node, so Round can test a resume position before
// using it.
bool InList(const ChanLink* l, const ChanNode* wanted) {
    for (const ChanNode* c = l->channels; c; c = c->next)
        if (c == wanted) return true;
    return false;
}

// One sending round: one channel per turn, starting where the last round stopped.
void Round(ChanLink* l) {
    // With channels A, B, C and resume at B, the round visits B, C, A and leaves resume at B. If
    // the session fills up after B, resume is already at C, so the next round begins there and
    // early channels cannot starve later ones.
    const uint32_t generation = l->generation;
    unsigned count = ListLength(l);
    ChanNode* c = l->resume && InList(l, l->resume) ? l->resume : l->channels;
    for (unsigned step = 0; c && step < count && step < CHAN_POOL_NODES; ++step) {
        if (!LinkAlive(l, generation) || !CanSend(l)) return;
        ChanNode* next = c->next ? c->next : l->channels;
        // Noted before the callback or send below. If the next channel has gone by then, the round
        // carries on from the head of the list.
        const uint32_t nextGen = next->generation;
        l->resume = next;
        if (c->queueUsed) {
            FlushFrom(l, c);
        } else if (c->pending == CHAN_PENDING_OPEN) {
            // When the send fails the pending state stays, and a later round tries again.
            if (SendControl(l, CHAN_MSG_OPEN, CHAN_FLAG_ANSWER_AT_ONCE, c->id)) c->pending = CHAN_PENDING_NONE;
        } else if (c->pending == CHAN_PENDING_CLOSE) {
            if (SendControl(l, CHAN_MSG_CLOSE, 0, c->id)) {
                c->pending = CHAN_PENDING_NONE;
                // The close has now gone out, so the node that Chan_Close left behind can be
                // released.
                ReleaseNode(c);
            }
        } else if (c->open && c->callback && !c->inCallback) {
            // A channel is asked for more data just when it has nothing queued and no open or
            // close waiting.
            TellChannel(c, CHAN_EVENT_READY);
        }
        if (!LinkAlive(l, generation)) return;
        if (!NodeAlive(next, nextGen) || next->link != l) next = l->channels;
        c = next;
    }
}

void OnRecord(ChanLink* l, const uint8_t* p, uint32_t m) {
    const uint32_t generation = l->generation;
    // Kept in a local because a callback may wipe the link record.
    SessHandle session = l->session;
    if (m < CHAN_MSG_HEAD) {
        Sess_ReleaseRecord(session);
        return;
    }
    const uint8_t kind = p[0];
    const uint8_t flags = p[1];
    const uint16_t id = LoadBe16(p + 2);
    // Kept unreleased: the session announces it again at its next ready event.
    if ((flags & CHAN_FLAG_ANSWER_AT_ONCE) && !CanSend(l)) return;
    ChanNode* c = FindChannel(l, id);
    switch (kind) {
        case CHAN_MSG_DATA:
            if (p[m - 1] != 0) {
                LinkLog_Write("Channel: a data message without its end mark; the link is closed");
                Sess_Close(session, 1);
                l->sessionOpen = false;
                LinkClosed(l);
                return;
            }
            Sess_ReleaseRecord(session);
            if (!c) {
                // The channel is unknown here, so the other side is told to close its end.
                SendControl(l, CHAN_MSG_CLOSE, 0, id);
                return;
            }
            // A message worth delivering has at least one data byte and the end mark. With six
            // bytes after the header, the channel gets five and the mark is left out.
            if (m < CHAN_MSG_HEAD + 2 || c->inCallback || !c->callback) return;
            TellChannel(c, CHAN_EVENT_DATA, p + CHAN_MSG_HEAD, m - CHAN_MSG_HEAD - 1, flags);
            return;
        case CHAN_MSG_OPEN:
            Sess_ReleaseRecord(session);
            // Nobody here accepts channels the gateway opens.
            if (!c) SendControl(l, CHAN_MSG_CLOSE, 0, id);
            return;
        case CHAN_MSG_ACCEPTED: {
            Sess_ReleaseRecord(session);
            // A repeated accept for an open channel is ignored, so the opened event is not sent
            // twice.
            if (!c || c->open || c->inCallback) return;
            const uint32_t nodeGen = c->generation;
            c->open = true;
            TellChannel(c, CHAN_EVENT_OPENED);
            // The opened callback may have closed the channel or the link. If both remain and a
            // message of full size would be taken, the channel may start sending without waiting
            // for the next round.
            if (LinkAlive(l, generation) && NodeAlive(c, nodeGen) && c->open && Chan_CanQueue(c, Chan_MaxData(c)))
                TellChannel(c, CHAN_EVENT_READY);
            return;
        }
        case CHAN_MSG_CLOSE: {
            Sess_ReleaseRecord(session);
            if (!c) return;
            const uint32_t nodeGen = c->generation;
            c->open = false;
            c->pending = CHAN_PENDING_NONE;
            TellChannel(c, CHAN_EVENT_CLOSED);
            // If the owner closed the channel in its callback, the node has already been freed and
            // its generation has moved on; releasing it here would free it twice.
            if (NodeAlive(c, nodeGen)) ReleaseNode(c);
            return;
        }
        default:
            Sess_ReleaseRecord(session);
            // Unknown kinds with the ignorable bit are dropped; others are refused by closing the
            // channel they name.
            if (!(kind & CHAN_MSG_IGNORABLE)) SendControl(l, CHAN_MSG_CLOSE, 0, id);
            return;
    }
}

// A cached buffer still holds old bytes. Append sets queueUsed to 0 on taking it, so they are not
// read as entries.
uint8_t* TakeQueue() {
    if (g_cachedCount) return g_cachedQueues[--g_cachedCount];
    return static_cast<uint8_t*>(std::malloc(CHAN_QUEUE_BUFFER));
}

bool Append(ChanNode* c, const uint8_t* msg, uint32_t len) {
    if (len >= 32767) return false;
    if (!c->queue) {
        c->queue = TakeQueue();
        if (!c->queue) return false;
        c->queueUsed = 0;
    }
    // The two zero bytes written below lie beyond queueUsed and are overwritten by the next entry.
    // As queueUsed may reach CHAN_QUEUE_SPACE, the buffer has to be at least two bytes larger than
    // that.
    if (len + 2 > CHAN_QUEUE_SPACE - c->queueUsed) return false;
    uint8_t* at = c->queue + c->queueUsed;
    // High byte first, as LoadBe16 reads it: a length of 300 is stored as 1 and 44.
    at[0] = uint8_t(len >> 8);
    at[1] = uint8_t(len);
    std::memcpy(at + 2, msg, len);
    c->queueUsed += len + 2;
    c->queue[c->queueUsed] = 0;
    c->queue[c->queueUsed + 1] = 0;
    return true;
}

}  // namespace

int Chan_InitPool() {
    // A second call keeps the existing pool and its channels.
    if (g_pool) return 1;
    g_pool = new (std::nothrow) ChanNode[CHAN_POOL_NODES];
    if (!g_pool) return 0;
    std::memset(static_cast<void*>(g_pool), 0, sizeof(ChanNode) * CHAN_POOL_NODES);
    g_free = nullptr;
    // Pushed from the last node to the first, so the first channel opened gets g_pool[0].
    for (unsigned i = CHAN_POOL_NODES; i-- > 0;) {
        g_pool[i].next = g_free;
        g_free = &g_pool[i];
    }
    for (auto& l : g_links) {
        // Link generations continue across a shutdown and a new start, so pairs noted earlier do
        // not match again.
        uint32_t generation = l.generation;
        std::memset(static_cast<void*>(&l), 0, sizeof l);
        l.generation = generation + 1;
    }
    g_cachedCount = 0;
    return 1;
}

void Chan_Shutdown() {
    if (!g_pool) return;
    g_shuttingDown = true;
    for (auto& l : g_links) {
        if (!l.session) continue;
        const uint32_t generation = l.generation;
        SessHandle session = l.session;
        // Copied first, because LinkClosed clears sessionOpen while the session itself still has
        // to be closed below.
        const bool open = l.sessionOpen;
        if (l.state != CHAN_LINK_CLOSING && open) {
            l.state = CHAN_LINK_CLOSING;   // keeps the record while everybody hears the close
            LinkClosed(&l);
        }
        if (open) Sess_Close(session, 1);
        if (LinkAlive(&l, generation)) FreeLinkRecord(&l);
    }
    // These are buffers still attached to nodes. NodeFree clears a node's queue pointer when it
    // caches the buffer, so none is freed again with the cache below.
    for (unsigned i = 0; i < CHAN_POOL_NODES; ++i) std::free(g_pool[i].queue);
    delete[] g_pool;
    g_pool = nullptr;
    g_free = nullptr;
    for (unsigned i = 0; i < g_cachedCount; ++i) std::free(g_cachedQueues[i]);
    g_cachedCount = 0;
    g_shuttingDown = false;
}

bool Chan_IsShuttingDown() { return g_shuttingDown; }

ChanLink* Chan_OpenLink(const void* peerAddr, uint16_t port, ChanLinkCallback callback, void* ownerData,
                        const LinkKeyBlock* keys) {
    if (!g_pool || g_shuttingDown) return nullptr;
    ChanLink* l = nullptr;
    for (auto& candidate : g_links)
        if (!candidate.session) {
            l = &candidate;
            break;
        }
    if (!l) return nullptr;
    uint32_t generation = l->generation;
    std::memset(static_cast<void*>(l), 0, sizeof *l);
    l->generation = generation + 1;
    l->callback = callback;
    l->ownerData = ownerData;
    l->state = CHAN_LINK_CONNECTING;
    // Until the handle is stored below, l->session is null, so Chan_OnSessionEvent ignores events
    // raised inside this call.
    SessHandle session = Sess_Open(peerAddr, port, keys, Chan_OnSessionEvent, l);
    if (!session) {
        // The session pointer is still null, so the slot can be taken by the next Chan_OpenLink.
        l->state = CHAN_LINK_FREE;
        l->callback = nullptr;
        return nullptr;
    }
    l->session = session;
    l->sessionOpen = true;
    return l;
}

int Chan_CloseLink(ChanLink* l) {
    if (!ValidLink(l) || !l->session) return 0;
    // A link marked closing is freed here, without telling its channels. Otherwise the record
    // stays in use until the session's close event reaches LinkClosed.
    if (l->state == CHAN_LINK_CLOSING) {
        if (l->sessionOpen) Sess_Close(l->session, 1);
        FreeLinkRecord(l);
        return 1;
    }
    if (l->sessionOpen) Sess_Close(l->session, 0);   // its close event cleans the link up
    return 1;
}

// After this, LinkClosed leaves the record in place, so the caller has to follow up with
// Chan_CloseLink to free the slot.
int Chan_MarkClosing(ChanLink* l) {
    if (!ValidLink(l) || !l->session) return 0;
    l->state = CHAN_LINK_CLOSING;
    return 1;
}

bool Chan_HasSession(const ChanLink* l) { return ValidLink(l) && l->session; }

// Gives a pointer to a zero address instead of null when there is no open session, so the result
// can be read without a test.
const uint32_t* Chan_GetPeerAddress(const ChanLink* l) {
    static const uint32_t kNone = 0;
    if (!ValidLink(l) || !l->sessionOpen) return &kNone;
    const uint32_t* address = Sess_GetPeerAddress(l->session);
    return address ? address : &kNone;
}

ChanNode* Chan_Open(ChanLink* l, ChanCallback callback, void* ownerData) {
    if (!ValidLink(l) || !l->sessionOpen || Util_IsBadPtr(callback) || !g_free) return nullptr;
    uint16_t id = l->nextId;
    // Ids wrap from 65535 to 0 and skip those in use. The search gives up once all 65536 have been
    // tried.
    for (unsigned tries = 0; FindChannel(l, id); ++tries, ++id)
        if (tries > 0xFFFF) return nullptr;
    l->nextId = uint16_t(id + 1);
    ChanNode* c = g_free;
    g_free = c->next;
    uint32_t generation = c->generation;
    std::memset(static_cast<void*>(c), 0, sizeof *c);
    c->generation = generation + 1;
    c->inUse = true;
    c->id = id;
    c->link = l;
    c->callback = callback;
    c->ownerData = ownerData;
    c->next = l->channels;
    l->channels = c;
    // Before the link is established the open waits in the node, and the round that follows the
    // established event sends it. Either way Chan_Send refuses the channel until the accept
    // arrives.
    if (l->state == CHAN_LINK_ESTABLISHED && CanSend(l)) {
        if (!SendControl(l, CHAN_MSG_OPEN, CHAN_FLAG_ANSWER_AT_ONCE, id)) {
            NodeFree(c);
            return nullptr;
        }
    } else {
        c->pending = CHAN_PENDING_OPEN;
    }
    return c;
}

int Chan_Close(ChanNode* c) {
    if (!ValidNode(c)) return 0;
    ChanLink* l = c->link;
    // An open that has not gone out needs no close message, as the other side has not heard of the
    // channel; the node is simply released.
    if (c->pending != CHAN_PENDING_OPEN && ValidLink(l) && l->sessionOpen && !c->linkClosed) {
        // Cleared before sending, so the owner hears nothing more even if the node has to stay for
        // a while.
        c->callback = nullptr;
        c->open = false;
        if (!SendControl(l, CHAN_MSG_CLOSE, 0, c->id)) {
            c->pending = CHAN_PENDING_CLOSE;   // stays until the close has gone out
            return 0;
        }
    }
    c->pending = CHAN_PENDING_NONE;
    ReleaseNode(c);
    return 1;
}

int Chan_Send(ChanNode* c, const void* bytes, int32_t length, uint32_t flags) {
    if (!ValidNode(c) || !c->open || !ValidLink(c->link) || !c->link->sessionOpen || Util_IsBadPtr(bytes)) return 0;
    ChanLink* l = c->link;
    // A length of -1 means a zero-terminated string: "abc" gives 3. Other negative lengths are
    // refused on the next line, before n is used.
    size_t n = length == -1 ? std::strlen(static_cast<const char*>(bytes)) : size_t(length);
    if (length < -1 || n == 0) return 0;
    // Leaves room for the header and end mark. The copy into msg relies on Sess_MaxPayload staying
    // within SESS_BUFFER_SIZE.
    if (n + CHAN_MSG_HEAD + 1 > Sess_MaxPayload(l->session)) return 0;
    uint8_t msg[SESS_BUFFER_SIZE];
    msg[0] = CHAN_MSG_DATA;
    msg[1] = uint8_t(flags);
    msg[2] = uint8_t(c->id >> 8);
    msg[3] = uint8_t(c->id);
    std::memcpy(msg + CHAN_MSG_HEAD, bytes, n);
    msg[CHAN_MSG_HEAD + n] = 0;
    const uint32_t len = uint32_t(n + CHAN_MSG_HEAD + 1);
    // Sent directly just when the queue is empty; otherwise the new message would overtake older
    // ones of this channel.
    if (!c->queueUsed && CanSend(l)) return Sess_Send(l->session, msg, len);
    const uint32_t generation = c->generation;
    if (CanSend(l)) FlushFrom(l, l->channels);
    // The return value 1 covers both sent and queued; with CHAN_SEND_NO_QUEUE, a message that
    // cannot go out directly gives 0.
    if (!NodeAlive(c, generation) || (flags & CHAN_SEND_NO_QUEUE) || !Chan_CanQueue(c, uint32_t(n))) return 0;
    return Append(c, msg, len) ? 1 : 0;
}

uint32_t Chan_MaxData(const ChanNode* c) {
    if (!ValidNode(c) || !c->open || !ValidLink(c->link) || !c->link->sessionOpen) return 0;
    uint32_t max = Sess_MaxPayload(c->link->session);
    // The test keeps the unsigned subtraction from wrapping to a huge size when the payload cannot
    // hold even one data byte.
    return max <= CHAN_MSG_HEAD + 1 ? 0 : max - CHAN_MSG_HEAD - 1;
}

bool Chan_CanQueue(const ChanNode* c, uint32_t length) {
    if (!ValidNode(c) || !ValidLink(c->link)) return false;
    const ChanLink* l = c->link;
    if (!l->sessionOpen || l->state == CHAN_LINK_CLOSING || length > Chan_MaxData(c)) return false;
    // With the session ready the answer is yes without looking at the queue; Append still checks
    // the room itself.
    if (CanSend(l)) return true;
    // Counts header, end mark and the two length bytes, the same sum Append arrives at.
    uint32_t entry = length + CHAN_MSG_HEAD + 1 + 2;
    return entry <= CHAN_QUEUE_SPACE - c->queueUsed;
}

bool Chan_IsOpen(const ChanNode* c) {
    return ValidNode(c) && c->open && ValidLink(c->link) && c->link->sessionOpen;
}

ChanLink* Chan_GetLink(const ChanNode* c) { return ValidNode(c) ? c->link : nullptr; }

// A null callback is accepted and silences the channel: TellChannel then returns without an event.
int Chan_SetCallback(ChanNode* c, ChanCallback callback) {
    if (!ValidNode(c)) return 0;
    c->callback = callback;
    return 1;
}

int Chan_SetOwnerData(ChanNode* c, void* ownerData) {
    if (!ValidNode(c)) return 0;
    c->ownerData = ownerData;
    return 1;
}

int Chan_OnSessionEvent(SessHandle session, void* ownerData) {
    auto* l = static_cast<ChanLink*>(ownerData);
    // Late events are dropped here, such as those of a session whose slot has since gone to
    // another link.
    if (!ValidLink(l) || l->session != session || !l->sessionOpen) return 0;
    switch (session->code) {
        case SESS_EVENT_ESTABLISHED: {
            // A link already marked closing keeps that state and does not become established.
            if (l->state != CHAN_LINK_CONNECTING) break;
            const uint32_t generation = l->generation;
            l->state = CHAN_LINK_ESTABLISHED;
            TellLink(l, CHAN_EVENT_OPENED);
            // Sends the opens that were waiting for the connection and offers open channels their
            // turn.
            if (LinkAlive(l, generation)) Round(l);
            break;
        }
        case SESS_EVENT_READY:
            Round(l);
            break;
        case SESS_EVENT_CLOSED:
            LinkClosed(l);
            break;
        case SESS_EVENT_RECORD:
            OnRecord(l, session->data, session->length);
            break;
        default:
            break;
    }
    return 0;
}

// Returns free slots too, so a caller going through the table should ask Chan_HasSession for each.
ChanLink* Chan_LinkAt(unsigned index) { return index < CHAN_MAX_LINKS ? &g_links[index] : nullptr; }

// Counted by walking the free list: 0 before Chan_InitPool, and CHAN_POOL_NODES when no channel
// holds a node.
unsigned Chan_FreeNodes() {
    unsigned n = 0;
    for (ChanNode* c = g_free; c; c = c->next) ++n;
    return n;
}

void* Chan_GetOwner(const ChanNode* c) { return ValidNode(c) ? c->ownerData : nullptr; }
