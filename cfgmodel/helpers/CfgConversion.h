// One conversion's state: what a load and a write of one document file (the five message lists,
// the sink they are handed to, the entry being written, the journal of the section being
// written) and the numbers of its generated objects and comment groups. Whoever runs a conversion
// owns one and installs it, with a Scope, on the thread that runs each step; the message and
// numbering functions (CfgMessages.h, CfgText.h) work on the conversion installed on the calling
// thread and on no other. A step on another thread installs the same object there: the hand-over
// between threads is that one call. One thread at a time uses a conversion: the innermost Scope
// makes its thread the conversion's user until it ends, and a use from any other thread (one that
// installed it before and waits for the step) is refused, so the conversion holds no lock.
//
// A message filed, or a number drawn, on a thread with no conversion installed, or by a thread
// while another thread runs a step of its conversion, is refused: nothing is filed, and the
// misuse handler is told. Without a handler the refusal is written to standard error with the
// message (messages never hold secrets), so it is never lost silently; tests install a handler
// that fails the test.
#pragma once

#include <atomic>
#include <thread>
#include <unordered_set>

#include "cfgmodel/helpers/CfgMessages.h"
#include "platform/CArray.h"
#include "platform/CString.h"

class CfgConversion {
public:
    CfgConversion() = default;
    CfgConversion(const CfgConversion&) = delete;
    CfgConversion& operator=(const CfgConversion&) = delete;

    // Installs the conversion on the calling thread while it lives, the one installed before
    // coming back after it; with a sink, the conversion's messages go to that sink meanwhile (a
    // step on a worker collects them for the window's thread). Scopes nest on a thread.
    class Scope {
    public:
        explicit Scope(CfgConversion& conversion, ICfgMessageSink* sink = nullptr);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CfgConversion& m_conversion;
        CfgConversion* m_previous;
        std::thread::id m_previousUser;
        ICfgMessageSink* m_previousSink;
        bool m_sinkSet;
    };

    // The conversion installed on the calling thread, null without one.
    static CfgConversion* Installed();
    // The installed conversion if the calling thread may use it; otherwise null, and the misuse
    // handler is told `what` (an entry point's name) and `text` (the refused message, or null).
    static CfgConversion* ForUse(const char* what, const char* text = nullptr);

    ICfgMessageSink* GetSink() const { return m_sink; }
    void SetSink(ICfgMessageSink* sink) { m_sink = sink; }

    // What the message and numbering helpers keep; only they touch it.
    struct MessageList {
        CStringArray texts;
        // The texts of the list for the once-only check, brought up to date when one is asked:
        // the first `filedCount` texts are in it.
        std::unordered_set<CString> filed;
        INT_PTR filedCount = 0;
    };
    struct State {
        MessageList lists[CFGMSG_KIND_COUNT];
        const CFWCfgItem* writingItem = nullptr;
        CfgMessageJournal* journal = nullptr;
        long autoObjectNumber = 0;
        long commentGroupId = 1;
    };
    State& Helpers() { return m_state; }

private:
    State m_state;
    ICfgMessageSink* m_sink = nullptr;
    // The thread running a step now (the innermost Scope's), so that a second thread is refused.
    std::atomic<std::thread::id> m_user{};
};

// Told of every refused use; `text` is the refused message or null. Answers the handler it
// replaces; null restores the default (standard error).
using CfgConversionMisuseHandler = void (*)(const char* what, const char* text);
CfgConversionMisuseHandler CfgConversion_SetMisuseHandler(CfgConversionMisuseHandler handler) noexcept;
