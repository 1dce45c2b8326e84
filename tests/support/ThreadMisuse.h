// Records the uses of a one-thread object from a second thread (foundation/ThreadOwner.h)
// while it lives, instead of the line written to the log.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "foundation/ThreadOwner.h"

namespace fltest {

class ThreadMisuseRecorder {
public:
    ThreadMisuseRecorder() : m_previous(ThreadOwner_SetMisuseHandler(&Record)) { Names().clear(); }
    ~ThreadMisuseRecorder() { ThreadOwner_SetMisuseHandler(m_previous); }
    ThreadMisuseRecorder(const ThreadMisuseRecorder&) = delete;
    ThreadMisuseRecorder& operator=(const ThreadMisuseRecorder&) = delete;

    // The entry points used from a second thread so far, in order.
    std::vector<std::string> Seen() const {
        std::lock_guard<std::mutex> lock(Mutex());
        return Names();
    }

private:
    static void Record(const char* what) {
        std::lock_guard<std::mutex> lock(Mutex());
        Names().emplace_back(what ? what : "");
    }
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string>& Names() {
        static std::vector<std::string> names;
        return names;
    }
    ThreadOwnerMisuseHandler m_previous;
};

}  // namespace fltest
