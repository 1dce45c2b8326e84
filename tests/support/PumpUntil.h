// Runs the program's message loop until a condition holds. The real-time bound only stops
// a broken test; no test waits for a time-out this way (they advance the injected clock).
#pragma once

#include <chrono>

#include "platform/MessageLoop.h"

namespace fltest {

template <typename Pred>
bool PumpUntil(Pred done, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    auto limit = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        fl::PumpMessages();
    }
    return true;
}

}  // namespace fltest
