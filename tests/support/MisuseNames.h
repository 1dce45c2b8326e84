// The names a misuse handler was told, kept for a test: the recorders of ThreadMisuse.h and
// ConversionMisuse.h derive from it, each with its own list (`Recorder` is the derived class).
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace fltest {

template <class Recorder>
class MisuseNames {
public:
    // The names told so far, in order.
    std::vector<std::string> Seen() const {
        std::lock_guard<std::mutex> lock(Mutex());
        return Names();
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(Mutex());
        Names().clear();
    }

protected:
    static void Note(const char* what) {
        std::lock_guard<std::mutex> lock(Mutex());
        Names().emplace_back(what ? what : "");
    }

private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string>& Names() {
        static std::vector<std::string> names;
        return names;
    }
};

}  // namespace fltest
