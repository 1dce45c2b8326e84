// The process's resident memory as the kernel counts it (/proc/self/status), for benchmarks
// whose figure is a peak: VmHWM rises only, so a step's own peak is read after a reset to the
// resident size (/proc/self/clear_refs "5") and after malloc has given its free pages back.
#pragma once

#include <functional>
#include <string>

// A field of /proc/self/status in MB ("VmRSS", "VmHWM"), or a negative figure when /proc
// cannot tell it.
double StatusMb(const char* field);

// Gives malloc's free pages back to the system and sets the peak resident size to the resident
// size now; false when the kernel refuses the reset (the peak read next would be the process's).
bool StartPeakHere();

// Runs `work` in a child process of its own (a fork of this one, so it starts with everything
// made before) and answers the text it returned; a child that died answers "failed: ...".
// The caller must have no other threads.
std::string RunInChild(const std::function<std::string()>& work);
