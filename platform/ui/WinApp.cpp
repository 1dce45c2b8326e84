#include "platform/ui/WinApp.h"

#include <QApplication>
#include <QCursor>
#include <QProcess>

#include <memory>
#include <mutex>

#include "platform/ui/WndInternal.h"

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
    // The process object lives until the opener ends (a viewer the opener starts outlives
    // it); its output is of no use to the user, its errors go where the program's go.
    auto* process = new QProcess();
    process->setProgram(QStringLiteral("xdg-open"));
    process->setArguments(QStringList{ToQt(target)});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(done));
    auto finish = [process, answer](bool opened) {
        if (!*answer) return;   // one answer per opener
        auto callback = std::move(*answer);
        *answer = nullptr;
        --g_runningOpens;
        process->deleteLater();
        callback(opened);
    };
    QObject::connect(process, &QProcess::finished, [finish](int code, QProcess::ExitStatus status) {
        finish(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(process, &QProcess::errorOccurred, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) finish(false);
    });
    ++g_runningOpens;
    process->start();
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
