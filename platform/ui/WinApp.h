// The application object, the wait cursor and opening files or addresses with the
// desktop's program for them.
#pragma once

#include <functional>

#include "platform/ui/Wnd.h"

class CWinApp {
public:
    explicit CWinApp(const char* appName = nullptr);
    virtual ~CWinApp();

    CWnd* m_pMainWnd = nullptr;
    CString m_pszAppName;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // Nothing to do on this platform: controls are always drawn in 3D.
    BOOL Enable3dControls() { return TRUE; }
    void BeginWaitCursor();
    void EndWaitCursor();
};

// The one application object (null before it is constructed).
CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

namespace fl {
// The program's start: the GUI application, then InitInstance; when that returns FALSE,
// ExitInstance's code is the program's exit code (else the message loop runs first).
int RunApplication();
// Replaces how files and addresses are opened (tests); null restores xdg-open.
using ShellOpener = std::function<bool(const CString& target)>;
ShellOpener SetShellOpener(ShellOpener opener);
// Opens the file or address with the desktop's program for it and tells `done`, from the
// message loop, whether the opener succeeded: xdg-open's exit status, which only arrives
// once it has handed the target to a viewer or given up, so the window stays live
// meanwhile. A replaced opener (tests) answers at once. An empty target fails at once.
void ShellOpenThen(const CString& target, std::function<void(bool opened)> done);
// The openers started by ShellOpenThen that have not ended yet (tests wait on it).
int RunningShellOpens();
}  // namespace fl

class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore() {}
};

// Opens the file or address with the desktop's program for it (xdg-open, the target as one
// argument, never through a shell). Returns a value above 32 on success, as the platform did.
INT_PTR ShellExecute(HWND hwnd, const char* verb, const char* file, const char* parameters, const char* directory,
                     int showCmd);
