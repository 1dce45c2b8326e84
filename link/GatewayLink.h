// The management link of one gateway entry and the management channel with what the
// command protocol needs around it (session timers by kind, text sending, a phase, an
// owner that receives reports).
#pragma once

#include <cstdint>
#include <vector>

#include "link/LinkClasses.h"
#include "link/XferEntry.h"

enum : int { GATEWAY_LINK_MAX_OPEN = 69 };

// The gateways' management and ping port: 999. Tests point it at an unprivileged loopback
// port where the simulator listens; the program never changes it.
uint16_t Link_GatewayPort();
void Link_SetGatewayPortForTests(uint16_t port);

class CGatewayLink : public CLink {
public:
    CGatewayLink() = default;
    ~CGatewayLink() override;

    // 0 while 69 links are open.
    bool Open(const void* address, const LinkKeyBlock* keys, uint16_t port) override;
    void Close() override;
    void OnOpened() override;
    void OnClosed() override;
    void Post() override { PostCompletion(); }
    // Wakes the UI thread: WM_USER with wParam 1025 and lParam this link, to the main
    // window, or without one to the link layer's own message target.
    void PostCompletion();

    CXferEntry* GetEntry() const { return m_entry; }
    void SetEntry(CXferEntry* entry) { m_entry = entry; }

    static int OpenCount();

private:
    void Uncount();

    CXferEntry* m_entry = nullptr;
    bool m_counted = false;
};

class CMgmtChannel;

struct SessionTimer {
    CMgmtChannel* owner;
    int kind;
    bool oneShot;
};

class CMgmtChannel : public CChannel {
public:
    CMgmtChannel() = default;
    ~CMgmtChannel() override;

    void OnClosed() override;
    void OnSendReady(uint32_t size) override { m_sendSize = size; }
    virtual void SetOwner(CXferProgressStream* owner) { m_owner = owner; }
    virtual int Open();
    virtual void OnTimer(SessionTimer* /*timer*/) {}
    virtual void Close();

    void Attach(CGatewayLink* link);
    SessionTimer* AddTimer(int kind, uint32_t seconds, bool oneShot);
    SessionTimer* FindTimer(int kind) const;
    void KillTimer(int kind);
    void KillAllTimers();
    // length -1: up to the zero byte; flags -1 means 1. All or nothing.
    int SendText(const void* bytes, int32_t length = -1, int32_t flags = -1);
    int Report(int code, int level, int value, const char* text);

    CGatewayLink* GetGatewayLink() const { return m_gwLink; }
    CXferProgressStream* GetOwner() const { return m_owner; }
    using CChannel::Send;
    int GetPhase() const { return m_phase; }
    void SetPhase(int phase) { m_phase = phase; }
    uint32_t GetSendSize() const { return m_sendSize; }
    size_t TimerCount() const { return m_timers.size(); }

private:
    static void TimerProc(void* arg);

    CXferProgressStream* m_owner = nullptr;
    CGatewayLink* m_gwLink = nullptr;
    int m_phase = 0;
    std::vector<SessionTimer*> m_timers;
    uint32_t m_sendSize = 0;
};
