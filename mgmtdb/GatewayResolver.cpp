/*
 * Turns host names into IPv4 addresses on a worker thread, so that slow look-ups do not hold up
 * the UI. Resolver_Queue files a request under the entry's serial number, Resolver_Wake signals
 * the worker, and Pass stores results that Resolver_GetResult hands out. The request map is shared
 * under one mutex, which is released during each look-up. Resolver_Start must have made the events
 * before a wake has any effect.
 */
#include "mgmtdb/GatewayResolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/SThread.h"
#include "mgmtdb/CGatewayEntry.h"
#include "platform/MessageLoop.h"
#include "platform/Sync.h"

namespace {

struct Request {
    uint32_t serial;
    std::string text;
    uint32_t result;
};

uint32_t SystemLookup(const char* name) {
    addrinfo hints{};
    // Asking for one socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answer = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &answer) != 0 || !answer) return RESOLVER_FAILED;
    uint32_t result = RESOLVER_FAILED;
    for (addrinfo* a = answer; a; a = a->ai_next)
        if (a->ai_family == AF_INET && a->ai_addr) {
            result = ntohl(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
            break;
        }
    freeaddrinfo(answer);
    return result;
}

struct ResolverState {
    std::mutex lock;
    std::map<uint32_t, Request> requests;
    std::atomic<bool> stop{false};
    HANDLE work = nullptr;
    HANDLE stopEvent = nullptr;
    std::atomic<ResolverLookupFn> lookup{SystemLookup};
};

ResolverState& State() {
    // Allocated and not deleted, so static destruction at exit cannot take it from under the
    // worker.
    static ResolverState* state = new ResolverState;   // used by the worker until it ends
    return *state;
}

class CResolverThread : public CSThread {
public:
    ~CResolverThread() override { Close(); }

protected:
    int Run() override {
        ResolverState& s = State();
        HANDLE events[2] = {s.work, s.stopEvent};
        while (true) {
            // When both events are set, the lower index, work, is reported. Pass then returns at
            // its first stop check and the test below ends the loop.
            DWORD r = WaitForMultipleObjects(2, events, FALSE, INFINITE);
            if (r == WAIT_OBJECT_0) Pass(s);
            if (r != WAIT_OBJECT_0 || s.stop) break;
        }
        return 0;
    }

private:
    static void Pass(ResolverState& s) {
        std::vector<std::pair<uint32_t, std::string>> copies;
        {
            std::lock_guard<std::mutex> g(s.lock);
            // The names are copied so that queueing and reading results need not wait for a
            // look-up.
            for (const auto& item : s.requests) copies.emplace_back(item.first, item.second.text);
        }
        for (const auto& copy : copies) {
            if (s.stop) return;
            // Loaded anew for each name, so a replaced look-up function takes effect within a
            // running pass.
            uint32_t result = s.lookup.load()(copy.second.c_str());
            // The map may have changed during the look-up. If "a" became "b" meanwhile, the result
            // for "a" is dropped and "b" stays unresolved until another pass.
            std::lock_guard<std::mutex> g(s.lock);
            auto it = s.requests.find(copy.first);
            // Withdrawn or replaced meanwhile: that result is lost.
            if (it != s.requests.end() && it->second.text == copy.second) it->second.result = result;
        }
    }
};

CResolverThread& Thread() {
    static CResolverThread* thread = new CResolverThread;
    return *thread;
}

}  // namespace

void Resolver_SetLookup(ResolverLookupFn lookup) { State().lookup = lookup ? lookup : SystemLookup; }

int Resolver_Start() {
    ResolverState& s = State();
    if (Thread().IsRunning()) return 1;
    if (!s.work) s.work = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (!s.stopEvent) s.stopEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (!s.work || !s.stopEvent) return 0;
    // Signals left from an earlier run are cleared before the thread starts; a leftover stop event
    // would end it at once.
    ResetEvent(s.work);
    ResetEvent(s.stopEvent);
    s.stop = false;
    return Thread().Start();
}

void Resolver_Stop() {
    ResolverState& s = State();
    // The flag is set before the event, so a worker that wakes already sees it, and a pass under
    // way stops before its next name.
    s.stop = true;
    if (s.stopEvent) SetEvent(s.stopEvent);
    // The look-up under way ends in its own time; the UI keeps answering meanwhile.
    while (Thread().IsRunning()) {
        fl::PumpMessages();
        std::this_thread::yield();
    }
    Thread().Close();
}

void Resolver_Queue(const CGatewayEntry* entry) {
    if (!entry || entry->IsAddressFixed()) return;
    ResolverState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    // Queueing an entry again resets its result to RESOLVER_NONE and does not wake the worker.
    Request& r = s.requests[entry->GetSerial()];
    r.serial = entry->GetSerial();
    r.text = entry->GetHostName().Str();
    r.result = RESOLVER_NONE;
}

void Resolver_Withdraw(const CGatewayEntry* entry) {
    if (!entry) return;
    ResolverState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.requests.erase(entry->GetSerial());
}

uint32_t Resolver_GetResult(uint32_t serial) {
    ResolverState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.requests.find(serial);
    return it == s.requests.end() ? RESOLVER_NONE : it->second.result;
}

void Resolver_Wake() {
    // The event resets itself and does not count: several wakes during one pass lead to a single
    // further pass.
    if (State().work) SetEvent(State().work);
}

bool Resolver_IsRunning() { return Thread().IsRunning(); }
