#include "platform/ui/WinApp.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QProcess>

#include <memory>
#include <mutex>

#include "platform/FdWatch.h"
#include "platform/ui/WndInternal.h"

extern char** environ;

namespace {

CWinApp* g_app = nullptr;

std::mutex& OpenerLock() {
    static std::mutex lock;
    return lock;
}

fl::ShellOpener& Opener() {
    static fl::ShellOpener opener;
    return opener;
}

bool XdgOpen(const CString& target) {
    // One argument, no shell: the target cannot become a command line.
    return QProcess::startDetached(QStringLiteral("xdg-open"), QStringList{fl::ToQt(target)});
}

int g_runningOpens = 0;   // UI thread only

// xdg-open with the target as its one argument, bytes as given; no input, its output to the
// null device, its errors where the program's go. Spawned, not started through Qt's
// process class: clang 14's thread sanitizer stops in the child that class clones. The
// spawn also reports a program it could not start. The child's pid, or -1.
pid_t SpawnOpener(const CString& target) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(target.GetString()), nullptr};
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

fl::ShellOpener CurrentOpener() {
    std::lock_guard<std::mutex> guard(OpenerLock());
    return Opener();
}

}  // namespace

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName) { g_app = this; }

CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

void CWinApp::BeginWaitCursor() {
    if (QApplication::instance()) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void CWinApp::EndWaitCursor() {
    if (QApplication::instance() && QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() {
    if (g_app && g_app->m_pMainWnd) return g_app->m_pMainWnd;
    return CWnd::FromHandle(fl::GetMainWindow());
}

namespace fl {

int RunApplication() {
    EnsureUiApplication();
    CWinApp* app = AfxGetApp();
    if (!app) return 1;
    if (!app->m_pszAppName.IsEmpty()) QApplication::setApplicationDisplayName(ToQt(app->m_pszAppName));
    if (app->InitInstance()) RunMessageLoop();
    return app->ExitInstance();
}

ShellOpener SetShellOpener(ShellOpener opener) {
    std::lock_guard<std::mutex> guard(OpenerLock());
    ShellOpener old = std::move(Opener());
    Opener() = std::move(opener);
    return old;
}

void ShellOpenThen(const CString& target, std::function<void(bool opened)> done) {
    if (target.IsEmpty()) return done(false);
    if (ShellOpener opener = CurrentOpener()) return done(opener(target));
    EnsureUiApplication();
    ++g_runningOpens;
    auto answer = [done = std::move(done)](bool opened) {
        --g_runningOpens;
        done(opened);
    };
    const pid_t pid = SpawnOpener(target);
    // The opener's end is watched through its process descriptor, in the loop, so no
    // signal handler is needed.
    // (The C library's own pidfd_open is declared without C linkage in Debian 12's headers.)
    const int ended = pid > 0 ? int(syscall(SYS_pidfd_open, pid, 0)) : -1;
    if (ended < 0) {
        // Not started (no xdg-open on PATH): answered from the loop too, as an ended one is.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [answer] { answer(false); }, Qt::QueuedConnection);
        return;
    }
    auto watch = std::make_shared<int>(0);
    *watch = AddFdWatch(ended, kWatchRead, [watch, pid, answer](int fd, unsigned) {
        RemoveFdWatch(*watch);
        close(fd);
        int status = 0;
        const bool reaped = waitpid(pid, &status, 0) == pid;
        answer(reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    });
}

int RunningShellOpens() { return g_runningOpens; }

}  // namespace fl

CWaitCursor::CWaitCursor() {
    if (CWinApp* app = AfxGetApp()) app->BeginWaitCursor();
    else if (QApplication::instance()) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

CWaitCursor::~CWaitCursor() {
    if (CWinApp* app = AfxGetApp()) app->EndWaitCursor();
    else if (QApplication::instance() && QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

INT_PTR ShellExecute(HWND, const char*, const char* file, const char*, const char*, int) {
    if (!file || !*file) return 2;   // the platform's "file not found"
    fl::ShellOpener opener = CurrentOpener();
    bool ok = opener ? opener(CString(file)) : XdgOpen(CString(file));
    return ok ? 42 : 31;   // above 32 is success; 31 the platform's "no association"
}
