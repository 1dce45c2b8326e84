// The object face of the channel layer: a CLink owns one link to a gateway and reconnects
// it by a retry policy; a CChannel owns one channel on a CLink and reopens it after a
// reconnection. Library events never run protocol code: each becomes a CLinkResult in the
// process-wide queue, the link is asked to wake the UI thread (CLink::Post), and
// Link_DrainEvents hands the results to their objects outside any library callback.
#pragma once

#include <cstdint>

#include "link/Channel.h"

class CLink;
class CChannel;

// The window message parameter that says link results are queued (WM_USER, wParam).
enum : uintptr_t { LINK_EVENTS_QUEUED = 1025 };
// A channel result that deletes its CChannel when handled.
enum : uint32_t { LINK_RESULT_DELETE_CHANNEL = 1025 };

class CLinkResult {
public:
    virtual ~CLinkResult();

    bool ownsData = false;     // channel results: the data is a copy
    uint32_t event = 0;
    uint32_t value = 0;        // link results: the link state; channel results: the link-closed mark
    uint8_t* data = nullptr;   // a copy with a zero byte appended (channel results)
    uint32_t length = 0;
    uint8_t flags = 0;
    ChanNode* source = nullptr;
    CChannel* channel = nullptr;
    CLink* link = nullptr;
    CLinkResult* next = nullptr;
};

// Appends to the process-wide queue / takes its first result (null when empty).
void Link_QueueResult(CLinkResult* result);
CLinkResult* Link_PopResult();
// Hands every queued result to its object, oldest first, and deletes it.
void Link_DrainEvents();
// Results still queued (for tests).
unsigned Link_QueuedResults();

class CLink {
public:
    CLink();
    virtual ~CLink();
    CLink(const CLink&) = delete;
    CLink& operator=(const CLink&) = delete;

    virtual bool Open(const void* address, const LinkKeyBlock* keys, uint16_t port);
    virtual void Close();
    virtual CLinkResult* MakeResult(ChanLink* link);
    virtual void OnOpened() {}
    virtual void OnClosed() {}
    virtual void OnReconnected() {}
    virtual void OnRetrying() {}
    virtual void Post() = 0;

    void SetRetry(bool enable, int32_t maxAttempts, uint32_t timeLimitSeconds, uint32_t pauseSeconds);
    // With `paced`, an attempt that ends before its time limit (a refused connection) starts
    // the next only once that limit has passed, so the attempts span the same time whether
    // the peer is silent or refusing; a reconnection that succeeds ends the pacing.
    int RetryNow(int32_t maxAttempts, uint32_t timeLimitSeconds, uint32_t pauseSeconds, bool paced = false);
    void Reconnect(const void* address, uint16_t port);
    void SetKeyBlock(const LinkKeyBlock* keys);
    bool ShouldRetry() const;
    bool IsClosed() const { return m_link == nullptr; }
    bool IsOpen() const { return m_link && m_link->state == CHAN_LINK_ESTABLISHED && m_link->sessionOpen; }
    bool IsReconnecting() const { return m_reconnecting; }
    uint32_t GetAddress() const;
    // Where the link connects (network order) and its port, also while it is closed.
    uint32_t GetTargetAddress() const { return m_address; }
    uint16_t GetTargetPort() const { return m_port; }
    CChannel* GetFirstChannel() const { return m_channels; }
    CChannel* GetNextChannel(const CChannel* channel) const;
    ChanLink* GetChanLink() const { return m_link; }

    void HandleResult(CLinkResult* result);

    int32_t GetAttempts() const { return m_attempts; }
    int32_t GetMaxAttempts() const { return m_maxAttempts; }
    uint32_t GetTimeLimit() const { return m_timeLimit; }
    uint32_t GetPause() const { return m_pause; }
    bool IsRetryEnabled() const { return m_retryEnabled; }
    bool IsRetryActive() const { return m_retryActive; }
    bool IsPaced() const { return m_paced; }

protected:
    static int OnLinkEvent(ChanLink* link, void* ownerData);

private:
    friend class CChannel;
    static void AttemptTimerProc(void* arg);
    static void PauseTimerProc(void* arg);
    void KillRetryTimers();
    void StartAttempt();
    void Forget();
    // No further attempt: the link is forgotten and its owner told it closed.
    void GiveUp();

    CChannel* m_channels = nullptr;
    ChanLink* m_link = nullptr;
    uint32_t m_address = 0;
    uint16_t m_port = 0;
    LinkKeyBlock m_keys{};
    bool m_retryEnabled = false;
    bool m_retryActive = false;
    // From a loss with a retry due (set where the channel layer reports it) until a session is
    // established again, the link gives up or it is closed: the loss queued, the pause before
    // an attempt and the attempt alike. No link is held meanwhile but an attempt's.
    bool m_reconnecting = false;
    // Attempts started under the current allowance.
    int32_t m_attempts = 0;
    int32_t m_maxAttempts = 3;
    uint32_t m_timeLimit = 20;
    uint32_t m_pause = 0;
    bool m_paced = false;
    // When the current reconnection attempt started (milliseconds of the tick source).
    uint64_t m_attemptStart = 0;
};

class CChannel {
public:
    CChannel();
    virtual ~CChannel();
    CChannel(const CChannel&) = delete;
    CChannel& operator=(const CChannel&) = delete;

    virtual CLinkResult* MakeResult(ChanNode* channel);
    virtual void OnOpened() {}
    virtual void OnClosed() {}
    virtual void OnData(const uint8_t* /*bytes*/, uint32_t /*length*/) {}
    virtual void OnSendReady(uint32_t /*size*/) {}
    virtual void OnReopened() {}
    virtual void OnRetrying() {}

    void Attach(CLink* link);
    int Open();
    int Send(const void* bytes, int32_t length, uint32_t flags);
    bool IsOpen() const;
    bool CanQueue(uint32_t length) const;
    uint32_t MaxData() const;
    void Close();
    int Reopen();
    // Queues a result that deletes this object once the queue reaches it.
    void DeleteLater();

    void HandleResult(CLinkResult* result);
    CLink* GetLink() const { return m_link; }
    ChanNode* GetChanNode() const { return m_channel; }
    bool IsReopening() const { return m_reopening; }

protected:
    static int OnChannelEvent(ChanNode* channel, void* ownerData);

private:
    friend class CLink;
    void Detach();

    CLink* m_link = nullptr;
    ChanNode* m_channel = nullptr;
    bool m_reopening = false;
    CChannel* m_nextInLink = nullptr;
};
