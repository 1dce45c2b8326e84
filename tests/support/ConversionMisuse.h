// Records the uses refused for want of a conversion (cfgmodel/helpers/CfgConversion.h) while it
// lives, instead of the test's failure: for a test that provokes the refusal.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "cfgmodel/helpers/CfgConversion.h"

namespace fltest {

class ConversionMisuseRecorder {
public:
    ConversionMisuseRecorder() : m_previous(CfgConversion_SetMisuseHandler(&Record)) { Clear(); }
    ~ConversionMisuseRecorder() { CfgConversion_SetMisuseHandler(m_previous); }
    ConversionMisuseRecorder(const ConversionMisuseRecorder&) = delete;
    ConversionMisuseRecorder& operator=(const ConversionMisuseRecorder&) = delete;

    // The refused entry points so far, in order.
    std::vector<std::string> Seen() const {
        std::lock_guard<std::mutex> lock(Mutex());
        return Names();
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(Mutex());
        Names().clear();
    }

private:
    static void Record(const char* what, const char*) {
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
    CfgConversionMisuseHandler m_previous;
};

}  // namespace fltest
