// One conversion's state: what a load and a write of one document file (the five message lists,
// the sink they are handed to, the entry being written, the journal of the section being
// written) and the numbers of its generated objects and comment groups. Whoever runs a conversion
// owns one and installs it, with a Scope, on the thread that runs each step; the message and
// numbering functions (CfgMessages.h, CfgText.h) work on the conversion installed on the calling
// thread and on no other. One thread at a time uses a conversion: a Scope makes its thread the
// conversion's user (Scopes nest on that thread), and a Scope on another thread meanwhile is
// refused, so the conversion holds no lock. A step on a worker is handed over with a Loan: the
// thread that uses the conversion lends it from before the worker starts until after it is
// joined, and the worker's Scope takes it meanwhile.
//
// A caller that keeps a Scope or a Loan on the heap may end them out of order; that is told to
// the misuse handler and leaves nothing wrong behind. A Scope ended before one begun after it on
// its thread leaves the thread's stack of Scopes where it stands: the installed conversion is
// always that of the innermost Scope still open (none after the last), and a sink it set passes
// to the Scope above it. A Scope gives back only the claim it took or joined (each claim of a
// conversion has its own number), so the conversion is free once the last open Scope of its
// claim ends, whichever that is. A Loan that ends while the worker's Scope still holds the
// conversion cannot take it back: the lender's Scopes then hold nothing, the lender stays refused
// until the worker's claim ends, and that end frees the conversion. A Scope ends on the thread it
// was opened on: deleted on another while its own still runs, it is told and the program ends, as
// it cannot be taken off its thread's stack from there. A thread (not the main one, which ends
// with the process) that ends with Scopes open ends them then, each told, and gives their claims
// back; deleting them afterwards does nothing.
//
// A message filed, or a number drawn, on a thread with no conversion installed, or on one whose
// Scope was refused or whose conversion is lent, is refused: nothing is filed, and the misuse
// handler is told. So are a refused Scope, and a load or a write of a document (CFWCfg.h), which
// then answer 0 and change nothing. Without a handler the refusal is written to standard error
// with the message (messages never hold secrets), so it is never lost silently; tests install a
// handler that fails the test.
#pragma once

#include <atomic>
#include <cstdint>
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
    // coming back after it, and makes the thread its user; with a sink, the conversion's
    // messages go to that sink meanwhile (a step on a worker collects them for the window's
    // thread). Scopes nest on a thread. While another thread uses the conversion the Scope is
    // refused (the misuse handler told): it installs the conversion without its use, so that
    // every step of this thread fails instead of filing into the conversion installed before.
    class Scope {
    public:
        explicit Scope(CfgConversion& conversion, ICfgMessageSink* sink = nullptr);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

        bool Refused() const { return m_claim == 0; }

    private:
        friend class CfgConversion;
        // Takes it off its thread's stack and gives back what it holds; on its own thread only.
        void End();

        CfgConversion& m_conversion;
        Scope* m_below;   // the Scope this one was begun in on its thread, none for the outermost
        std::thread::id m_thread;   // the thread it was opened on; none once that thread ended
        ICfgMessageSink* m_previousSink = nullptr;
        uint64_t m_claim = 0;   // the claim it took or joined; 0 when refused
        bool m_sinkSet = false;
    };

    // Held by the conversion's user while a worker runs a step of it, from before the worker
    // starts until after it is joined: meanwhile the conversion is free for the worker's Scope,
    // and every use from the lending thread is refused. At its end the lender uses it again, as
    // deep as before. A thread that does not use the conversion lends nothing.
    class Loan {
    public:
        explicit Loan(CfgConversion& conversion);
        ~Loan();
        Loan(const Loan&) = delete;
        Loan& operator=(const Loan&) = delete;

    private:
        CfgConversion& m_conversion;
        uint64_t m_claim = 0;   // the lender's claim; 0 when it lent nothing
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
    // Frees the conversion; the thread calling it is its user.
    void Free();
    // Whether a Scope open on the calling thread holds this claim.
    static bool ClaimOpen(uint64_t claim);

    State m_state;
    ICfgMessageSink* m_sink = nullptr;
    // The thread whose Scopes hold the conversion (none when free), so that a second thread is
    // refused, and the number of their claim (0 when free or lent).
    std::atomic<std::thread::id> m_user{};
    std::atomic<uint64_t> m_claim{0};
    // The thread that lent it, refused meanwhile even while the conversion is free; and whether
    // its Loan ended without taking it back (the end of the claim that holds it clears both).
    std::atomic<std::thread::id> m_lender{};
    std::atomic<bool> m_unreturned{false};
};

// Told of every refused use; `text` is the refused message or null. Answers the handler it
// replaces; null restores the default (standard error).
using CfgConversionMisuseHandler = void (*)(const char* what, const char* text);
CfgConversionMisuseHandler CfgConversion_SetMisuseHandler(CfgConversionMisuseHandler handler) noexcept;
