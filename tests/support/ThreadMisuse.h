// Records the uses of a one-thread object from a second thread (foundation/ThreadOwner.h)
// while it lives, instead of the line written to the log.
#pragma once

#include "foundation/ThreadOwner.h"
#include "tests/support/MisuseNames.h"

namespace fltest {

class ThreadMisuseRecorder : public MisuseNames<ThreadMisuseRecorder> {
public:
    ThreadMisuseRecorder() : m_previous(ThreadOwner_SetMisuseHandler(&Note)) { Clear(); }
    ~ThreadMisuseRecorder() { ThreadOwner_SetMisuseHandler(m_previous); }
    ThreadMisuseRecorder(const ThreadMisuseRecorder&) = delete;
    ThreadMisuseRecorder& operator=(const ThreadMisuseRecorder&) = delete;

private:
    ThreadOwnerMisuseHandler m_previous;
};

}  // namespace fltest
