// The one message loop of the program, on Qt's event loop (headless: QCoreApplication).
//
// Message targets stand for windows: each has a handler that runs on the UI thread (the
// thread that owns the Qt application). PostMessage may be called from any thread;
// messages to one target arrive in the order they were posted. Window-less timers
// (SetTimer(NULL, 0, ms, proc)) and window timers (WM_TIMER to a target) read the
// installed time source and fire in every loop running on the UI thread, nested ones
// (modal dialogs, message boxes) included.
#pragma once

#include <functional>

#include "platform/WinTypes.h"

typedef struct FlWindow* HWND;
typedef void (*TIMERPROC)(HWND hwnd, UINT msg, UINT_PTR idEvent, DWORD time);

enum : UINT {
    WM_NULL = 0x0000,
    WM_CLOSE = 0x0010,
    WM_TIMER = 0x0113,
    WM_USER = 0x0400,
    WM_APP = 0x8000,
};

namespace fl {

using MessageHandler = std::function<LRESULT(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)>;

// Makes sure a Qt application exists (a headless QCoreApplication when none was made)
// and that the calling thread is its thread. Call once on the UI thread before use.
void EnsureMessageLoop();
bool IsUiThread();

// A new target whose messages go to the handler; destroying it drops its pending
// messages and kills its timers.
HWND CreateMessageTarget(MessageHandler handler);
void DestroyMessageTarget(HWND hwnd);
bool IsMessageTarget(HWND hwnd);

// The main window (the wizard sheet); null until set.
void SetMainWindow(HWND hwnd);
HWND GetMainWindow();

// Runs the loop until PostQuitMessage; returns its code.
int RunMessageLoop();
// Handles what is pending (messages, due timers) without waiting.
void PumpMessages();

}  // namespace fl

// FALSE when the target does not exist or there is no loop yet.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Runs the handler directly on the UI thread; from another thread it waits until the UI
// thread has handled it. 0 for an unknown target.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

// With a null hwnd: a window-less timer; idEvent 0 (or an id not in use) gives a new id,
// the id of a running window-less timer restarts it. With a target: WM_TIMER with
// wParam = idEvent to its handler, or the proc when given. 0 on failure.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR idEvent, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR idEvent);
