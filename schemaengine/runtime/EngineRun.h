// One run of the engine on the calling thread, for a host that uses the engine off its main
// thread (still one thread at a time). While a run is current on a thread:
// - the long loops over nodes (the XML load's element loops, the reference resolution and the
//   whole-tree check when checks are switched on, disabling objects with errors, accepting
//   changes) ask it before each node whether to stop, and count the nodes they pass, so that
//   another thread can show how far the run is;
// - the engine's messages (Engine_Printf) go to the run's own text instead of the installed
//   sink, so the host's main thread and the run never write to one sink.
// A run asked to stop leaves its document in no particular state: the host only lets go of it.
// Runs do not nest; a run ends on the thread that started it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class EngineRun {
public:
    // Both may be null. They belong to the host, outlive the run, and may be set and read
    // from other threads while it runs.
    EngineRun(const std::atomic<bool>* stop, std::atomic<uint32_t>* nodesPassed) noexcept;
    ~EngineRun();
    EngineRun(const EngineRun&) = delete;
    EngineRun& operator=(const EngineRun&) = delete;

    // The run current on the calling thread, or null.
    static EngineRun* Current() noexcept;
    // Counts a node; true once the host asked the run to stop.
    bool PassNode() noexcept;
    // Keeps a finished message; answers its length.
    int Print(const char* text);
    // The messages kept so far, in order; the run keeps none afterwards.
    std::string TakeMessages();

private:
    const std::atomic<bool>* m_stop;
    std::atomic<uint32_t>* m_nodesPassed;
    std::string m_messages;
};

// Asked by a long loop before each node: counts it for the calling thread's run and answers
// whether that run was asked to stop. Always false on a thread without a run.
bool Engine_StopRequested() noexcept;
