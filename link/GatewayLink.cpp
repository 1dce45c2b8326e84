/*
 * Builds the gateway's management link and channel on the general link and channel classes. The
 * link keeps a process-wide count against a fixed limit and wakes the UI thread by a posted
 * message, whose handler drains the result queue. The channel requires a link with a session to
 * open, and keeps its timers as heap records whose addresses identify them to the timer service.
 */
#include "link/GatewayLink.h"

#include <cstring>

#include "foundation/Timer.h"
#include "link/XferStream.h"
#include "platform/MessageLoop.h"

namespace {

uint16_t g_gatewayPort = 999;
int g_openLinks = 0;
HWND g_linkTarget = nullptr;

// Without a main window the link layer drains its own queue.
HWND LinkTarget() {
    if (!g_linkTarget || !fl::IsMessageTarget(g_linkTarget))
        g_linkTarget = fl::CreateMessageTarget([](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            if (msg == WM_USER && (w == LINK_EVENTS_QUEUED || WPARAM(l) == LINK_EVENTS_QUEUED)) Link_DrainEvents();
            return 0;
        });
    return g_linkTarget;
}

}  // namespace

uint16_t Link_GatewayPort() { return g_gatewayPort; }

void Link_SetGatewayPortForTests(uint16_t port) { g_gatewayPort = port ? port : 999; }

// Drains while this class's overrides still work; the base destructor's own Close would not give
// back the count.
CGatewayLink::~CGatewayLink() {
    Link_DrainEvents();
    Close();
}

int CGatewayLink::OpenCount() { return g_openLinks; }

// At the limit even a link already counted is refused; below it, m_counted keeps a reopened link
// from counting twice.
bool CGatewayLink::Open(const void* address, const LinkKeyBlock* keys, uint16_t port) {
    if (g_openLinks >= GATEWAY_LINK_MAX_OPEN) return false;
    if (!CLink::Open(address, keys, port)) return false;
    if (!m_counted) {
        m_counted = true;
        ++g_openLinks;
    }
    return true;
}

void CGatewayLink::Uncount() {
    if (!m_counted) return;
    m_counted = false;
    --g_openLinks;
}

void CGatewayLink::Close() {
    CLink::Close();
    Uncount();
}

// Zeros leave the attempt and time limits as they are, but do set the pause to zero.
void CGatewayLink::OnOpened() { SetRetry(true, 0, 0, 0); }

void CGatewayLink::OnClosed() {
    SetRetry(false, 0, 0, 0);
    Uncount();
}

void CGatewayLink::PostCompletion() {
    HWND main = fl::GetMainWindow();
    LPARAM self = reinterpret_cast<LPARAM>(this);
    // Falls back to the link layer's own window also when posting to the main one fails.
    if (!main || !PostMessage(main, WM_USER, LINK_EVENTS_QUEUED, self)) PostMessage(LinkTarget(), WM_USER, LINK_EVENTS_QUEUED, self);
}

CMgmtChannel::~CMgmtChannel() {
    KillAllTimers();
    Link_DrainEvents();
}

void CMgmtChannel::OnClosed() { KillAllTimers(); }

int CMgmtChannel::Open() {
    if (!m_gwLink || !m_gwLink->GetChanLink() || !Chan_HasSession(m_gwLink->GetChanLink())) return 0;
    return CChannel::Open();
}

void CMgmtChannel::Close() {
    KillAllTimers();
    CChannel::Close();
}

void CMgmtChannel::Attach(CGatewayLink* link) {
    m_gwLink = link;
    CChannel::Attach(link);
}

void CMgmtChannel::TimerProc(void* arg) {
    auto* timer = static_cast<SessionTimer*>(arg);
    // The handler may kill this timer, so the record must not be touched afterwards.
    timer->owner->OnTimer(timer);
}

// A fired one-shot stays listed until it is killed.
SessionTimer* CMgmtChannel::AddTimer(int kind, uint32_t seconds, bool oneShot) {
    auto* timer = new SessionTimer{this, kind, oneShot};
    m_timers.push_back(timer);
    Timer_Set(seconds, 0, oneShot ? 1 : 0, TimerProc, timer);
    return timer;
}

SessionTimer* CMgmtChannel::FindTimer(int kind) const {
    for (auto it = m_timers.rbegin(); it != m_timers.rend(); ++it)
        if ((*it)->kind == kind) return *it;
    return nullptr;
}

void CMgmtChannel::KillTimer(int kind) {
    for (auto it = m_timers.rbegin(); it != m_timers.rend(); ++it)
        if ((*it)->kind == kind) {
            SessionTimer* timer = *it;
            // A reverse iterator's base lies one past its element: for index 2, it.base() is 3 and
            // next(it).base() is 2.
            m_timers.erase(std::next(it).base());
            Timer_Kill(TimerProc, timer);
            delete timer;
            return;
        }
}

void CMgmtChannel::KillAllTimers() {
    std::vector<SessionTimer*> timers;
    timers.swap(m_timers);
    for (SessionTimer* timer : timers) {
        Timer_Kill(TimerProc, timer);
        delete timer;
    }
}

int CMgmtChannel::SendText(const void* bytes, int32_t length, int32_t flags) {
    if (!bytes) return 0;
    uint32_t n = length == -1 ? uint32_t(std::strlen(static_cast<const char*>(bytes))) : uint32_t(length);
    // Rejects lengths such as -5, which the cast above turned into a huge count.
    if (length < -1 || !CanQueue(n)) return 0;
    if (!Send(bytes, int32_t(n), flags == -1 ? 1u : uint32_t(flags))) return 0;
    // Stays zero until the next ready event reports a size.
    m_sendSize = 0;
    return 1;
}

int CMgmtChannel::Report(int code, int level, int value, const char* text) {
    return m_owner ? m_owner->Report(code, level, value, text) : 0;
}
