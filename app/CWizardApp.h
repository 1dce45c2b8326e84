// The application object: brings the services up in order, runs the wizard sheet as the
// program's only message loop, brings them down again and owns the day's log.
#pragma once

#include <memory>
#include <vector>

#include "app/CLogFile.h"
#include "cfgmodel/helpers/CfgConversion.h"
#include "platform/MessageLoop.h"
#include "platform/ui/WinApp.h"

class CDataSource;
class CGatewayEntry;
class WizSheet;

// The start-up services whose failures end the program; tests replace them.
struct AppServices {
    bool (*initNodeEngine)();
    UINT_PTR (*setTimer)(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
    int (*seedInit)();
    int (*netInit)();
    // Runs the sheet's modal loop; the sheet's own DoModal unless a test drives it.
    INT_PTR (*runSheet)(WizSheet& sheet);
};
const AppServices& DefaultAppServices();

class CWizardApp : public CWinApp {
public:
    CWizardApp();
    ~CWizardApp() override;

    // Runs the whole wizard; FALSE always, so that ExitInstance follows at once.
    BOOL InitInstance() override;
    int ExitInstance() override;

    // The one entry point for log lines; nothing without a log.
    static void Log(const char* text);
    // The running application object, or null.
    static CWizardApp* Current();

    // 1 when the datasource got a root entry.
    int LoadDatasourceEntries(CDataSource* dataSource);
    // The first entry named GLOBAL taken out of the list, with its tree built below it.
    CGatewayEntry* TakeGlobalEntry(std::vector<CGatewayEntry*>& entries);
    // Moves the parent's descendants from the list into the tree.
    void AttachChildEntries(std::vector<CGatewayEntry*>& entries, CGatewayEntry* parent);

    void SetServices(const AppServices& services) { m_services = services; }
    CLogFile* GetLogFile() const { return m_logFile.get(); }

private:
    bool OpenLog(WizSheet& sheet);
    BOOL EndStartup();

    UINT_PTR m_timerId = 0;
    std::unique_ptr<CLogFile> m_logFile;
    // The handler of refused conversion messages before the run's own, given back at its end.
    CfgConversionMisuseHandler m_previousMisuseHandler = nullptr;
    AppServices m_services;
};

// The timer procedure of the 10 ms application timer: pumps the timer service.
void PumpTimersProc(HWND hwnd, UINT msg, UINT_PTR id, DWORD time);
