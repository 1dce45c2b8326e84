/*
 * Ties a run to its thread through t_run, so that deep loops and message code can reach it without
 * being passed a pointer.
 */
#include "schemaengine/runtime/EngineRun.h"

#include <cstring>

namespace {

thread_local EngineRun* t_run = nullptr;

}  // namespace

EngineRun::EngineRun(const std::atomic<bool>* stop, std::atomic<uint32_t>* nodesPassed) noexcept
    : m_stop(stop), m_nodesPassed(nodesPassed) {
    t_run = this;
}

EngineRun::~EngineRun() {
    // The pointer is cleared only if it still names this run.
    if (t_run == this) {
        t_run = nullptr;
    }
}

EngineRun* EngineRun::Current() noexcept { return t_run; }

bool EngineRun::PassNode() noexcept {
    // Relaxed order is enough, as the counter and the flag publish no other data. The node is
    // counted even when the answer is to stop.
    if (m_nodesPassed != nullptr) {
        m_nodesPassed->fetch_add(1, std::memory_order_relaxed);
    }
    return m_stop != nullptr && m_stop->load(std::memory_order_relaxed);
}

int EngineRun::Print(const char* text) {
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    m_messages.append(text != nullptr ? text : "", length);
    return static_cast<int>(length);
}

std::string EngineRun::TakeMessages() {
    std::string taken;
    taken.swap(m_messages);
    return taken;
}

bool Engine_StopRequested() noexcept {
    EngineRun* run = t_run;
    return run != nullptr && run->PassNode();
}
