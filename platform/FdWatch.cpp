#include "platform/FdWatch.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <memory>
#include <unordered_map>

#include "platform/MessageLoop.h"

namespace {

struct Watch {
    int fd = -1;
    unsigned events = 0;
    std::shared_ptr<fl::FdWatchFn> callback;
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
};

// Only the UI thread touches the table, so it needs no lock.
std::unordered_map<int, Watch>& Watches() {
    static auto* watches = new std::unordered_map<int, Watch>;
    return *watches;
}

int g_nextId = 1;

void Fire(int id, unsigned ready) {
    auto& watches = Watches();
    auto it = watches.find(id);
    if (it == watches.end() || !(it->second.events & ready)) return;
    // The callback may remove this watch (and so the table entry) while it runs.
    std::shared_ptr<fl::FdWatchFn> callback = it->second.callback;
    int fd = it->second.fd;
    (*callback)(fd, ready);
}

// Notifiers are made on demand and only disabled, never deleted, while a watch lives:
// deleting a notifier from inside its own signal is not allowed.
void Apply(int id, Watch& w) {
    bool wantRead = (w.events & fl::kWatchRead) != 0;
    bool wantWrite = (w.events & fl::kWatchWrite) != 0;
    if (wantRead && !w.read) {
        w.read = new QSocketNotifier(w.fd, QSocketNotifier::Read);
        QObject::connect(w.read, &QSocketNotifier::activated, [id] { Fire(id, fl::kWatchRead); });
    }
    if (wantWrite && !w.write) {
        w.write = new QSocketNotifier(w.fd, QSocketNotifier::Write);
        QObject::connect(w.write, &QSocketNotifier::activated, [id] { Fire(id, fl::kWatchWrite); });
    }
    if (w.read && w.read->isEnabled() != wantRead) w.read->setEnabled(wantRead);
    if (w.write && w.write->isEnabled() != wantWrite) w.write->setEnabled(wantWrite);
}

void Dispose(QSocketNotifier* n) {
    if (!n) return;
    n->setEnabled(false);
    n->disconnect();
    n->deleteLater();
}

}  // namespace

namespace fl {

int AddFdWatch(int fd, unsigned events, FdWatchFn callback) {
    if (fd < 0 || !callback || !QCoreApplication::instance() || !IsUiThread()) return 0;
    int id = g_nextId++;
    if (g_nextId <= 0) g_nextId = 1;
    Watch& w = Watches()[id];
    w.fd = fd;
    w.events = events & (kWatchRead | kWatchWrite);
    w.callback = std::make_shared<FdWatchFn>(std::move(callback));
    Apply(id, w);
    return id;
}

void SetFdWatchEvents(int id, unsigned events) {
    auto& watches = Watches();
    auto it = watches.find(id);
    if (it == watches.end()) return;
    events &= kWatchRead | kWatchWrite;
    if (it->second.events == events) return;
    it->second.events = events;
    Apply(id, it->second);
}

void RemoveFdWatch(int id) {
    auto& watches = Watches();
    auto it = watches.find(id);
    if (it == watches.end()) return;
    Dispose(it->second.read);
    Dispose(it->second.write);
    watches.erase(it);
}

}  // namespace fl
