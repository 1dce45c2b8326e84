/*
 * Runs Win32 messages and timers on Qt's event loop. PostMessage and cross-thread SendMessage put
 * a Pending in one shared queue and post a wake-up to the Dispatcher, which takes the front
 * message and calls the target's handler on the application's thread. Timers are table entries
 * with a due time, and a single QTimer is armed for the earliest. One mutex guards targets, timers
 * and queue; it is released before a handler runs, so handlers can call back in. EnsureMessageLoop
 * must come first, as nothing can be queued without a dispatcher.
 */
#include "platform/MessageLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <climits>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/Clock.h"

namespace {

const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kTimerCheckEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// A posted message waits in the loop's own queue; Qt only carries a wake-up per message,
// so the message data crosses threads under our lock.
struct Pending {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    std::promise<LRESULT>* reply;   // set for SendMessage from another thread
};

struct Timer {
    UINT elapse;
    uint64_t due;
    TIMERPROC proc;
};

class Dispatcher;

struct Loop {
    std::mutex lock;
    std::unordered_map<HWND, std::shared_ptr<fl::MessageHandler>> targets;
    uintptr_t nextHandle = 0x10000;   // handles are never reused and never dereferenced
    HWND mainWindow = nullptr;
    std::map<std::pair<HWND, UINT_PTR>, Timer> timers;
    std::deque<Pending> queue;
    UINT_PTR nextTimerId = 1;
    std::atomic<Dispatcher*> dispatcher{nullptr};
    std::atomic<bool> checkPending{false};
};

Loop& TheLoop() {
    static Loop* loop = new Loop;   // used until the very end by worker threads
    return *loop;
}

// Hands out shared ownership, so a handler that destroys its own target lives on until its call
// returns.
std::shared_ptr<fl::MessageHandler> HandlerOf(HWND hwnd) {
    Loop& l = TheLoop();
    std::lock_guard<std::mutex> guard(l.lock);
    auto it = l.targets.find(hwnd);
    return it == l.targets.end() ? nullptr : it->second;
}

LRESULT Deliver(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<fl::MessageHandler> handler = HandlerOf(hwnd);
    return handler && *handler ? (*handler)(hwnd, msg, wParam, lParam) : 0;
}

void RequestTimerCheck();

class Dispatcher : public QObject {
public:
    Dispatcher() : wakeup_(new QTimer(this)) {
        wakeup_->setSingleShot(true);
        QObject::connect(wakeup_, &QTimer::timeout, this, [this] { CheckTimers(); });
    }

    // Fires every due timer once, then sleeps until the next one is due.
    void CheckTimers() {
        Loop& l = TheLoop();
        // Cleared before the clock is read, so time that moves during this check posts another
        // one.
        l.checkPending = false;
        uint64_t now = fl::Time().NowMs();
        std::vector<std::pair<HWND, UINT_PTR>> due;
        {
            std::lock_guard<std::mutex> guard(l.lock);
            for (auto& item : l.timers)
                if (item.second.due <= now) due.push_back(item.first);
        }
        for (const auto& key : due) {
            TIMERPROC proc = nullptr;
            {
                std::lock_guard<std::mutex> guard(l.lock);
                auto it = l.timers.find(key);
                if (it == l.timers.end() || it->second.due > now) continue;   // killed or restarted meanwhile
                // Rescheduled before the callback, so killing the timer in there sticks. Missed
                // ticks are dropped: with a period of 50, due at 100 and now 260, it fires once
                // and is next due at 310.
                it->second.due = now + it->second.elapse;
                proc = it->second.proc;
            }
            if (proc)
                proc(key.first, WM_TIMER, key.second, static_cast<DWORD>(now));
            else
                Deliver(key.first, WM_TIMER, key.second, 0);
        }
        Arm();
    }

    void Arm() {
        Loop& l = TheLoop();
        uint64_t next = UINT64_MAX;
        {
            std::lock_guard<std::mutex> guard(l.lock);
            for (auto& item : l.timers) next = std::min(next, item.second.due);
        }
        if (next == UINT64_MAX) {
            wakeup_->stop();
            return;
        }
        uint64_t now = fl::Time().NowMs();
        uint64_t wait = next > now ? next - now : 0;
        // The QTimer runs on real time, the due times on the source's. Waking early, through the
        // clamp or a manual clock standing still, only makes CheckTimers find nothing due and arm
        // again.
        wakeup_->start(static_cast<int>(std::min<uint64_t>(wait, INT_MAX)));
    }

protected:
    void customEvent(QEvent* e) override {
        Loop& l = TheLoop();
        Pending next{};
        bool have = false;
        QEvent::Type type;
        {
            // Taking the lock first orders this read after the poster's writes.
            std::lock_guard<std::mutex> guard(l.lock);
            type = e->type();
            // A wake-up is not tied to its message but takes the front one. If two threads queue A
            // then B and post their wake-ups the other way round, A is still delivered first.
            if (type == kMessageEvent && !l.queue.empty()) {
                next = l.queue.front();
                l.queue.pop_front();
                have = true;
            }
        }
        if (have) {
            LRESULT r = Deliver(next.hwnd, next.msg, next.wParam, next.lParam);
            // Answered even if the target has gone meanwhile: Deliver then gives 0 and the waiting
            // sender is released.
            if (next.reply) next.reply->set_value(r);
        } else if (type == kTimerCheckEvent) {
            CheckTimers();
        }
    }

private:
    QTimer* wakeup_;   // a child, so it follows the dispatcher's thread
};

void PostTimerCheck(Loop& l, Dispatcher* d) {
    if (l.checkPending.exchange(true)) return;
    auto* e = new QEvent(kTimerCheckEvent);
    { std::lock_guard<std::mutex> guard(l.lock); }   // publishes the event to the UI thread's read
    QCoreApplication::postEvent(d, e);
}

void RequestTimerCheck() {
    Loop& l = TheLoop();
    Dispatcher* d = l.dispatcher.load();
    if (!d) return;
    // A QTimer may only be started from its own thread, so others post instead. Callers must have
    // released the lock, since Arm takes it and it is not recursive.
    if (QThread::currentThread() == d->thread()) {
        d->Arm();
        return;
    }
    PostTimerCheck(l, d);
}

// Posts even on the UI thread, so timer callbacks run from the loop and not inside the call that
// moved the clock.
void OnClockAdvanced(void*) {
    Loop& l = TheLoop();
    if (Dispatcher* d = l.dispatcher.load()) PostTimerCheck(l, d);
}

}  // namespace

namespace fl {

void EnsureMessageLoop() {
    // Static because QCoreApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "ferrylift";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    Loop& l = TheLoop();
    if (!l.dispatcher.load()) {
        auto* d = new Dispatcher;
        // The caller may be on another thread; the move makes events and the child timer run on
        // the application's. Other threads see the pointer only afterwards.
        d->moveToThread(QCoreApplication::instance()->thread());
        l.dispatcher = d;
        AddClockListener(OnClockAdvanced, nullptr);
    }
}

bool IsUiThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

HWND CreateMessageTarget(MessageHandler handler) {
    Loop& l = TheLoop();
    std::lock_guard<std::mutex> guard(l.lock);
    HWND hwnd = reinterpret_cast<HWND>(l.nextHandle++);
    l.targets[hwnd] = std::make_shared<MessageHandler>(std::move(handler));
    return hwnd;
}

// Messages already queued for the target stay and later find no handler; its timers go at once.
void DestroyMessageTarget(HWND hwnd) {
    Loop& l = TheLoop();
    std::lock_guard<std::mutex> guard(l.lock);
    l.targets.erase(hwnd);
    if (l.mainWindow == hwnd) l.mainWindow = nullptr;
    for (auto it = l.timers.begin(); it != l.timers.end();) it = it->first.first == hwnd ? l.timers.erase(it) : std::next(it);
}

bool IsMessageTarget(HWND hwnd) {
    Loop& l = TheLoop();
    std::lock_guard<std::mutex> guard(l.lock);
    return l.targets.count(hwnd) != 0;
}

void SetMainWindow(HWND hwnd) {
    Loop& l = TheLoop();
    std::lock_guard<std::mutex> guard(l.lock);
    l.mainWindow = hwnd;
}

HWND GetMainWindow() {
    Loop& l = TheLoop();
    std::lock_guard<std::mutex> guard(l.lock);
    return l.mainWindow;
}

int RunMessageLoop() {
    EnsureMessageLoop();
    return QCoreApplication::exec();
}

// Delivers queued messages first, then due timers without waiting for the QTimer, then whatever
// else is ready. It does not wait for new events.
void PumpMessages() {
    if (!QCoreApplication::instance()) return;
    QCoreApplication::sendPostedEvents();
    if (Dispatcher* d = TheLoop().dispatcher.load()) d->CheckTimers();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace fl

namespace {

// Queues the message and posts one wake-up for it.
bool Enqueue(const Pending& p) {
    Loop& l = TheLoop();
    Dispatcher* d = l.dispatcher.load();
    if (!d) return false;
    auto* wake = new QEvent(kMessageEvent);
    {
        std::lock_guard<std::mutex> guard(l.lock);
        if (!l.targets.count(p.hwnd)) {
            delete wake;
            return false;
        }
        l.queue.push_back(p);
    }
    // Posted after the push: a wake-up that ran earlier would find the queue empty and leave the
    // message stranded.
    QCoreApplication::postEvent(d, wake);
    return true;
}

}  // namespace

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return Enqueue(Pending{hwnd, msg, wParam, lParam, nullptr});
}

// On the UI thread the handler is called directly, ahead of posted messages. Another thread queues
// behind them and blocks until the reply, so it must not hold a lock the handler needs.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Dispatcher* d = TheLoop().dispatcher.load();
    if (!d || QThread::currentThread() == d->thread()) return Deliver(hwnd, msg, wParam, lParam);
    std::promise<LRESULT> reply;
    std::future<LRESULT> result = reply.get_future();
    if (!Enqueue(Pending{hwnd, msg, wParam, lParam, &reply})) return 0;
    return result.get();
}

// Queued, so it may come from another thread, and events already posted are handled before the
// loop ends.
void PostQuitMessage(int exitCode) {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR idEvent, UINT elapseMs, TIMERPROC proc) {
    Loop& l = TheLoop();
    {
        std::lock_guard<std::mutex> guard(l.lock);
        if (hwnd && !l.targets.count(hwnd)) return 0;
        // A window-less timer keeps the given id only if it already exists, which restarts it;
        // otherwise a free id is chosen. Asking for 7 with no such timer may return 1, so callers
        // must use the result.
        if (!hwnd && (idEvent == 0 || !l.timers.count({nullptr, idEvent}))) {
            while (l.timers.count({nullptr, l.nextTimerId}) || l.nextTimerId == 0) ++l.nextTimerId;
            idEvent = l.nextTimerId++;
        }
        l.timers[{hwnd, idEvent}] = Timer{elapseMs, fl::Time().NowMs() + elapseMs, proc};
    }
    RequestTimerCheck();
    return idEvent;
}

// On the UI thread no tick follows a kill: even a timer already collected as due is looked up
// again before it fires.
BOOL KillTimer(HWND hwnd, UINT_PTR idEvent) {
    Loop& l = TheLoop();
    bool removed;
    {
        std::lock_guard<std::mutex> guard(l.lock);
        removed = l.timers.erase({hwnd, idEvent}) != 0;
    }
    if (removed) RequestTimerCheck();
    return removed;
}
