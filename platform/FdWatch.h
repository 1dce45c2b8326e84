// Descriptor watch: runs a callback on the UI thread when a descriptor becomes readable
// or writable, in the main loop and in every nested loop (modal dialogs, message boxes,
// PumpMessages called from a handler). Watches are level-triggered: a descriptor that
// stays ready keeps firing, so a caller clears the interest it has no use for.
// UI thread only.
#pragma once

#include <functional>

namespace fl {

enum : unsigned {
    kWatchRead = 1,
    kWatchWrite = 2,
};

// ready: kWatchRead or kWatchWrite, one call per condition.
using FdWatchFn = std::function<void(int fd, unsigned ready)>;

// A new watch of fd for the conditions in `events` (kWatchRead | kWatchWrite, 0 keeps
// it quiet until SetFdWatchEvents). 0 when fd is negative or there is no loop.
int AddFdWatch(int fd, unsigned events, FdWatchFn callback);
// Changes the conditions a watch waits for; cheap when nothing changes.
void SetFdWatchEvents(int id, unsigned events);
// Ends a watch; its callback is never called again, even from a notification already
// on its way. Safe from inside the watch's own callback. Unknown ids are ignored.
void RemoveFdWatch(int id);

}  // namespace fl
