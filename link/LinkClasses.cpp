#include "link/LinkClasses.h"

#include <cstring>

#include "foundation/Timer.h"
#include "platform/Clock.h"

namespace {

struct ResultQueue {
    CLinkResult* head = nullptr;
    CLinkResult* tail = nullptr;
    ~ResultQueue() {
        while (head) {
            CLinkResult* next = head->next;
            delete head;
            head = next;
        }
    }
};

ResultQueue g_queue;

// Drops, without handling, every queued result that names this object.
template <typename Pred>
void PurgeResults(Pred names) {
    CLinkResult** p = &g_queue.head;
    g_queue.tail = nullptr;
    while (*p) {
        if (names(*p)) {
            CLinkResult* dead = *p;
            *p = dead->next;
            delete dead;
        } else {
            g_queue.tail = *p;
            p = &(*p)->next;
        }
    }
}

}  // namespace

CLinkResult::~CLinkResult() {
    if (ownsData) delete[] data;
}

void Link_QueueResult(CLinkResult* result) {
    if (!result) return;
    result->next = nullptr;
    if (g_queue.tail)
        g_queue.tail->next = result;
    else
        g_queue.head = result;
    g_queue.tail = result;
}

CLinkResult* Link_PopResult() {
    CLinkResult* r = g_queue.head;
    if (!r) return nullptr;
    g_queue.head = r->next;
    if (!g_queue.head) g_queue.tail = nullptr;
    r->next = nullptr;
    return r;
}

void Link_DrainEvents() {
    // Handlers may queue new results; the same loop handles them.
    while (CLinkResult* r = Link_PopResult()) {
        if (r->ownsData) {
            if (r->channel) r->channel->HandleResult(r);
        } else if (r->link) {
            r->link->HandleResult(r);
        }
        delete r;
    }
}

unsigned Link_QueuedResults() {
    unsigned n = 0;
    for (CLinkResult* r = g_queue.head; r; r = r->next) ++n;
    return n;
}

// --- CLink ---------------------------------------------------------------------------

CLink::CLink() = default;

CLink::~CLink() {
    Close();
    while (m_channels) m_channels->Detach();
    PurgeResults([this](CLinkResult* r) { return !r->ownsData && r->link == this; });
}

bool CLink::Open(const void* address, const LinkKeyBlock* keys, uint16_t port) {
    if (!address || !keys) return false;
    std::memcpy(&m_address, address, 4);
    m_port = port;
    m_keys = *keys;
    m_maxAttempts = 3;
    m_timeLimit = 20;
    m_pause = 0;
    m_paced = false;
    m_attempts = 0;
    m_reconnecting = false;
    KillRetryTimers();
    m_link = Chan_OpenLink(&m_address, m_port, OnLinkEvent, this, &m_keys);
    if (!m_link) return false;
    // The session sets no limit of its own: without this a gateway that accepts and never
    // answers would keep the first attempt waiting for ever.
    Timer_Set(m_timeLimit, 0, 1, AttemptTimerProc, this);
    return true;
}

void CLink::Close() {
    // A link waiting between reconnection attempts has no connection, but its timer would
    // start the next: it ends here too.
    m_retryEnabled = false;
    m_retryActive = false;
    m_reconnecting = false;
    KillRetryTimers();
    if (!m_link) return;
    ChanLink* link = m_link;
    link->callback = nullptr;   // later events of that link are ignored
    link->ownerData = nullptr;
    m_link = nullptr;
    Chan_CloseLink(link);
    KillRetryTimers();
}

CLinkResult* CLink::MakeResult(ChanLink* link) {
    if (!m_link) return nullptr;
    auto* r = new CLinkResult;
    r->event = link->event;
    r->value = link->state;
    r->link = this;
    return r;
}

void CLink::SetRetry(bool enable, int32_t maxAttempts, uint32_t timeLimitSeconds, uint32_t pauseSeconds) {
    // Settings given while the link reconnects (from the loss on, whoever gives them) are that
    // reconnection's: it goes on with the new allowance, of which an attempt under way is the
    // first. Made inactive, it would end at its next failed attempt (the key change gives its
    // settings at such losses). Off still ends it.
    m_attempts = m_reconnecting && m_link ? 1 : 0;
    m_retryEnabled = enable;
    m_retryActive = enable && (IsOpen() || m_reconnecting);
    if (maxAttempts) m_maxAttempts = maxAttempts;
    if (timeLimitSeconds) m_timeLimit = timeLimitSeconds;
    m_pause = pauseSeconds;
}

int CLink::RetryNow(int32_t maxAttempts, uint32_t timeLimitSeconds, uint32_t pauseSeconds, bool paced) {
    // A link reconnecting with no link of its own (its loss still queued, as when a gateway
    // answers its reboot command and drops the link at once, or the pause before an attempt)
    // takes the settings for the attempt that follows; there is nothing to close.
    if (!IsOpen() && !m_reconnecting) return 0;
    SetRetry(true, maxAttempts, timeLimitSeconds, pauseSeconds);
    m_paced = paced;
    if (m_link) {
        // The session or the attempt closed here is none of the new allowance: the attempt
        // its loss starts is the first.
        m_attempts = 0;
        Chan_CloseLink(m_link);
    }
    return 1;
}

void CLink::Reconnect(const void* address, uint16_t port) {
    if (address) std::memcpy(&m_address, address, 4);
    m_port = port;
    if (m_channels) RetryNow(3, 20, 0);
}

void CLink::SetKeyBlock(const LinkKeyBlock* keys) {
    if (keys) m_keys = *keys;
}

bool CLink::ShouldRetry() const { return !Chan_IsShuttingDown() && m_retryActive && m_attempts < m_maxAttempts; }

uint32_t CLink::GetAddress() const { return IsOpen() ? *Chan_GetPeerAddress(m_link) : 0; }

CChannel* CLink::GetNextChannel(const CChannel* channel) const { return channel ? channel->m_nextInLink : nullptr; }

void CLink::KillRetryTimers() {
    Timer_Kill(AttemptTimerProc, this);
    Timer_Kill(PauseTimerProc, this);
}

void CLink::Forget() {
    m_link = nullptr;
    KillRetryTimers();
}

void CLink::GiveUp() {
    Forget();
    m_reconnecting = false;
    OnClosed();
}

int CLink::OnLinkEvent(ChanLink* link, void* ownerData) {
    auto* self = static_cast<CLink*>(ownerData);
    if (!self || self->m_link != link) return 0;
    if (link->event == CHAN_EVENT_CLOSED && !self->ShouldRetry()) {
        self->GiveUp();
        return 0;
    }
    CLinkResult* r = self->MakeResult(link);
    if (!r) return 0;
    if (r->event == CHAN_EVENT_CLOSED) {
        // The reconnection begins at the loss itself, so that settings given before the link
        // takes it (by a channel told of it first, or RetryNow) are already its own. The
        // channel layer lets go of the lost link when this returns.
        self->m_link = nullptr;
        self->m_reconnecting = true;
    }
    Link_QueueResult(r);
    self->Post();
    return 0;
}

void CLink::HandleResult(CLinkResult* r) {
    if (r->event == CHAN_EVENT_OPENED) {
        m_retryActive = m_retryEnabled;
        m_attempts = 0;
        m_paced = false;
        KillRetryTimers();
        const bool reconnected = m_reconnecting;
        // A session lost already (no link left: its loss is queued) stays in the reconnection
        // that loss began.
        if (m_link) m_reconnecting = false;
        if (reconnected) {
            OnReconnected();
        } else {
            OnOpened();
        }
        return;
    }
    if (r->event != CHAN_EVENT_CLOSED) return;
    if (ShouldRetry() && m_address && m_port) {
        OnRetrying();
        KillRetryTimers();
        const uint64_t limitMs = uint64_t(m_timeLimit) * 1000;
        const uint64_t spent = GetTickCount64() - m_attemptStart;
        if (m_paced && r->value != CHAN_LINK_ESTABLISHED && spent < limitMs) {
            // A refused attempt (its link never got through) waits out its time: the next may
            // meet a peer that is ready.
            const uint64_t rest = limitMs - spent;
            Timer_Set(uint32_t(rest / 1000), uint32_t(rest % 1000) * 1000, 1, PauseTimerProc, this);
        } else if (m_pause > 0) {
            Timer_Set(m_pause, 0, 1, PauseTimerProc, this);
        } else {
            StartAttempt();
        }
        return;
    }
    GiveUp();
}

void CLink::StartAttempt() {
    ++m_attempts;
    m_link = Chan_OpenLink(&m_address, m_port, OnLinkEvent, this, &m_keys);
    if (!m_link) {
        GiveUp();
        return;
    }
    m_attemptStart = GetTickCount64();
    KillRetryTimers();
    Timer_Set(m_timeLimit, 0, 1, AttemptTimerProc, this);
    for (CChannel* c = m_channels; c; c = c->m_nextInLink) c->Reopen();
}

void CLink::AttemptTimerProc(void* arg) {
    auto* self = static_cast<CLink*>(arg);
    // An attempt that has not got through in time is closed; its close event decides
    // whether another follows.
    if (self->m_link && !self->IsOpen()) Chan_CloseLink(self->m_link);
}

void CLink::PauseTimerProc(void* arg) {
    auto* self = static_cast<CLink*>(arg);
    // Reconnection switched off while the link waited (its user gave up): the link gives up
    // instead of knocking once more.
    if (!self->m_retryEnabled) {
        self->GiveUp();
        return;
    }
    self->StartAttempt();
}

// --- CChannel ------------------------------------------------------------------------

CChannel::CChannel() = default;

CChannel::~CChannel() {
    Detach();
    if (m_channel) {
        Chan_SetOwnerData(m_channel, nullptr);
        Chan_SetCallback(m_channel, nullptr);
        Chan_Close(m_channel);
        m_channel = nullptr;
    }
    PurgeResults([this](CLinkResult* r) { return r->ownsData && r->channel == this; });
}

void CChannel::Attach(CLink* link) {
    if (m_link == link) return;
    Detach();
    m_link = link;
    if (!link) return;
    m_nextInLink = link->m_channels;
    link->m_channels = this;
}

void CChannel::Detach() {
    if (!m_link) return;
    for (CChannel** p = &m_link->m_channels; *p; p = &(*p)->m_nextInLink)
        if (*p == this) {
            *p = m_nextInLink;
            break;
        }
    m_nextInLink = nullptr;
    m_link = nullptr;
}

int CChannel::Open() {
    if (!m_link || !m_link->m_link) return 0;
    m_channel = Chan_Open(m_link->m_link, OnChannelEvent, this);
    return 1;
}

int CChannel::Send(const void* bytes, int32_t length, uint32_t flags) {
    if (!IsOpen() || !bytes || length == 0) return 0;
    uint32_t n = length == -1 ? uint32_t(std::strlen(static_cast<const char*>(bytes))) : uint32_t(length);
    if (length < -1 || !Chan_CanQueue(m_channel, n)) return 0;
    return Chan_Send(m_channel, bytes, length, flags);
}

bool CChannel::IsOpen() const { return m_channel && Chan_IsOpen(m_channel) && Chan_GetOwner(m_channel) == this; }

bool CChannel::CanQueue(uint32_t length) const { return IsOpen() && Chan_CanQueue(m_channel, length); }

uint32_t CChannel::MaxData() const { return IsOpen() ? Chan_MaxData(m_channel) : 0; }

void CChannel::Close() {
    if (m_channel && Chan_GetOwner(m_channel) == this) Chan_Close(m_channel);
    m_channel = nullptr;
}

int CChannel::Reopen() {
    m_reopening = true;
    return Open();
}

void CChannel::DeleteLater() {
    auto* r = new CLinkResult;
    r->ownsData = true;
    r->event = LINK_RESULT_DELETE_CHANNEL;
    r->source = m_channel;
    r->channel = this;
    Link_QueueResult(r);
    if (m_link) m_link->Post();
}

CLinkResult* CChannel::MakeResult(ChanNode* node) {
    auto* r = new CLinkResult;
    r->ownsData = true;
    r->event = node->event;
    r->value = node->linkClosed ? 1 : 0;
    r->flags = node->flags;
    r->source = node;
    r->channel = this;
    if (node->event == CHAN_EVENT_DATA && node->length) {
        r->data = new uint8_t[node->length + 1];
        std::memcpy(r->data, node->data, node->length);
        r->data[node->length] = 0;
        r->length = node->length;
    }
    return r;
}

int CChannel::OnChannelEvent(ChanNode* node, void* ownerData) {
    auto* self = static_cast<CChannel*>(ownerData);
    if (!self) return 0;
    Link_QueueResult(self->MakeResult(node));
    if (self->m_link) self->m_link->Post();
    return 0;
}

void CChannel::HandleResult(CLinkResult* r) {
    if (r->event == LINK_RESULT_DELETE_CHANNEL) {
        Close();
        delete this;
        return;
    }
    if (!m_channel || r->source != m_channel) return;
    switch (r->event) {
        case CHAN_EVENT_OPENED:
            if (m_reopening) {
                m_reopening = false;
                OnReopened();
            } else {
                OnOpened();
            }
            break;
        case CHAN_EVENT_CLOSED:
            if (m_link && m_link->ShouldRetry()) {
                if (r->value) {
                    // The link itself was lost: the link reopens every channel. The old node
                    // is gone, and nothing more of it may reach this object.
                    m_channel = nullptr;
                    OnRetrying();
                } else {
                    m_channel = nullptr;   // the closed node is released; a link lost meanwhile takes none
                    Open();
                    if (m_channel) {
                        m_reopening = true;
                        OnRetrying();
                    }
                }
                break;
            }
            m_reopening = false;
            m_channel = nullptr;
            OnClosed();
            break;
        case CHAN_EVENT_DATA:
            OnData(r->data, r->length);
            break;
        case CHAN_EVENT_READY:
            OnSendReady(MaxData());
            break;
        default:
            break;
    }
}
