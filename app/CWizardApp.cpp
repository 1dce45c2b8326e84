#include "app/CWizardApp.h"

#include "app/AppHelpers.h"
#include "mgmtdb/CGatewayEntry.h"
#include "mgmtdb/GatewayPing.h"
#include "app/WizSheet.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgConversion.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgparser/CfgParser.h"
#include "foundation/ErrorCode.h"
#include "foundation/ThreadOwner.h"
#include "foundation/Timer.h"
#include "link/CfgDocument.h"
#include "link/LinkLog.h"
#include "link/crypto/SeedFile.h"
#include "mgmtdb/CDataSource.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/GatewayEntryBuilder.h"
#include "mgmtdb/CRegistryKey.h"
#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "platform/Settings.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/WinApp.h"
#include "validation/NodeEngineHost.h"

namespace {

const char kAppTitle[] = "Ferry Lift";

enum : UINT {
    IDS_NO_APPDATA = 85,
    IDS_LOG_OPEN_FAILED = 86,
    IDS_NO_TIMERS = 87,
    IDS_NO_ENTROPY = 88,
    IDS_NO_NETWORK = 90,
};

INT_PTR RunSheetModal(WizSheet& sheet) { return sheet.DoModal(); }

// Database messages of the datasource list as the application's message boxes.
class DataSourceMessageBoxes : public IDataSourceMessages {
public:
    void Show(const char* text, const char* caption, Icon icon) override {
        fl::ShowMessageBox(AfxGetMainWnd(), text, caption, MB_OK | (icon == warning ? MB_ICONEXCLAMATION : MB_ICONINFORMATION));
    }
    void Log(const char* text) override { CWizardApp::Log(text); }
    CString LogPath() override {
        CWizardApp* app = CWizardApp::Current();
        CLogFile* log = app ? app->GetLogFile() : nullptr;
        return log && log->IsOpen() ? log->GetFileName() : CString();
    }
};
DataSourceMessageBoxes g_dataSourceMessages;

uint32_t AppTick() { return GetTickCount(); }

// The seed file lives in the management product's installation folder.
class AppSeedEnvironment : public SystemSeedEnvironment {
public:
    std::string InstallDir() override {
        CPellmarkRegistry product;
        CString folder;
        if (!product.ReadCString("InstallDir", folder)) return std::string();
        return folder.GetString();
    }
    // The seed record keeps 32 bytes for each name, as the platform's calls fill them.
    std::string UserName() override {
        char name[32] = {};
        DWORD size = sizeof name;
        GetUserNameOrEmpty(name, &size);
        return name;
    }
    std::string ComputerName() override {
        char name[32] = {};
        DWORD size = sizeof name;
        GetComputerNameOrEmpty(name, &size);
        return name;
    }
};
AppSeedEnvironment g_seedEnvironment;

// A settings file that could not be read whole is left as it is (the store refuses to
// write it): the user learns which file and why, and the run goes on with the defaults.
void ReportUnreadableSettings() {
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        const CString problem = fl::RegistryProblem(root);
        if (problem.IsEmpty()) continue;
        CWizardApp::Log("WARNING: The settings file was not read: " + problem +
                        ". Ferry Lift goes on with its default settings and saves none in it.");
        CString text;
        text.Format("The settings file could not be read:\r\n%s\r\n\r\nFerry Lift goes on with its default "
                    "settings and leaves the file as it is: no setting is saved until the file is mended.",
                    problem.GetString());
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }
}

// An opener started on the last page (the web interface) may answer after the sheet has
// closed: its failure is still told while the log is open. One still running after 10 s
// has handed the address to a browser that keeps it in the foreground.
void WaitForShellOpens() {
    constexpr DWORD kShellOpenWaitMs = 10000;
    const DWORD start = GetTickCount();
    while (fl::RunningShellOpens() > 0 && GetTickCount() - start < kShellOpenWaitMs) {
        fl::PumpMessages();
        ::Sleep(10);
    }
}

}  // namespace

const AppServices& DefaultAppServices() {
    static const AppServices services = {InitNodeEngine, ::SetTimer, Seed_Init, Net_Init, RunSheetModal};
    return services;
}

void PumpTimersProc(HWND, UINT, UINT_PTR, DWORD) { Timer_Pump(); }

CWizardApp::CWizardApp() : CWinApp(kAppTitle), m_services(DefaultAppServices()) {}

CWizardApp::~CWizardApp() = default;

CWizardApp* CWizardApp::Current() { return dynamic_cast<CWizardApp*>(AfxGetApp()); }

void CWizardApp::Log(const char* text) {
    CWizardApp* app = Current();
    if (!app || !app->m_logFile) return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    CString record;
    if (!CLogFile::FormatRecord(text, now, &record)) return;
    // The record is data: its percent signs are written as they stand.
    app->m_logFile->Printf("%s", record.GetString());
}

BOOL CWizardApp::EndStartup() {
    m_pMainWnd = nullptr;
    return FALSE;
}

bool CWizardApp::OpenLog(WizSheet& sheet) {
    CString directory;
    if (fl::ProgramDataFolder(directory)) {
        // Existing folders are the normal case: the results do not matter here. A fresh
        // account may lack the data folder itself, so the whole path is made.
        CreateDirectoryTree(directory);
    } else {
        directory.Empty();
        AfxMessageBox(IDS_NO_APPDATA, MB_OK | MB_ICONINFORMATION);
        if (!BrowseForFolder(directory, AfxGetMainWnd(), "Specify Log Directory")) return false;
    }
    SYSTEMTIME today;
    GetLocalTime(&today);
    CString fileName;
    fileName.Format("%s/%04d-%02d-%02d.log", directory.GetString(), int(today.wYear), int(today.wMonth), int(today.wDay));

    auto log = std::make_unique<CLogFile>();
    if (log->Open(fileName, 1)) {
        m_logFile = std::move(log);
    } else {
        CString question = LoadStringFormat(IDS_LOG_OPEN_FAILED, fileName.GetString());
        if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
    }
    sheet.SetLogFileName(fileName);
    return true;
}

BOOL CWizardApp::InitInstance() {
    WizSheet sheet;
    m_pMainWnd = &sheet;
    if (!OpenLog(sheet)) return EndStartup();
    ReportUnreadableSettings();
    // Settings lines the store keeps unread: their values were ignored, which the log says.
    fl::SetRegistryNoticeSink([](const char* notice) { CWizardApp::Log(CString("WARNING: ") + notice); });
    LinkLog_SetSink(&CWizardApp::Log);
    ThreadOwner_SetLogSink(&CWizardApp::Log);
    // A conversion message filed where no conversion runs is refused; the day's log says so.
    m_previousMisuseHandler = CfgConversion_SetMisuseHandler([](const char* what, const char* text) {
        CString line = "ERROR: ";
        line += what ? what : "?";
        line += " refused: no conversion is installed on this thread, or another runs it";
        if (text) {
            line += ": ";
            line += text;
        }
        CWizardApp::Log(line);
    });
    // Gateway entries make their configuration documents through this.
    CfgDocument_SetFactory([]() -> CCfgDocument* { return new CFWCfg; });
    if (!m_services.initNodeEngine()) {
        Log("The schema engine could not be started; Ferry Lift ends.");
        return EndStartup();
    }
    sheet.SetConfigValidator(&NodeEngineValidator());
    Enable3dControls();
    Util_Init();
    Timer_Init(TIMER_APP_MAX_BLOCKS, TIMER_APP_PER_BLOCK, TIMER_APP_TICKS_PER_SECOND, AppTick);
    m_timerId = m_services.setTimer(nullptr, 0, 10, PumpTimersProc);
    if (m_timerId == 0) {
        AfxMessageBox(IDS_NO_TIMERS, MB_OK | MB_ICONSTOP);
        return EndStartup();
    }
    Seed_SetEnvironment(&g_seedEnvironment);
    if (!m_services.seedInit()) {
        AfxMessageBox(LoadStringFormat(IDS_NO_ENTROPY, "Norvellen"), MB_OK | MB_ICONSTOP);
        return EndStartup();
    }
    if (!Cfg_GlobalInit()) {
        // Start-up goes on; the parser's report is worth keeping.
        Log(Cfg_TakeOutput());
    }
    if (!m_services.netInit()) {
        AfxMessageBox(IDS_NO_NETWORK, MB_OK | MB_ICONSTOP);
        return EndStartup();
    }
    SetDataSourceMessages(&g_dataSourceMessages);
    CDataSourceList& dataSources = GetDataSourceList();
    dataSources.Load(0);
    for (int i = 0; i < dataSources.GetCount(); ++i) LoadDatasourceEntries(dataSources.GetAt(i));
    Ping_Next();

    m_services.runSheet(sheet);
    WaitForShellOpens();
    return EndStartup();
}

int CWizardApp::ExitInstance() {
    // Every step runs, also for services that never started. The sheet has closed, so
    // releasing the roots would do nothing and leave the trees (documents and keys) to the
    // process's end: they are freed, and their keys wiped, here.
    CDataSourceList& dataSources = GetDataSourceList();
    for (int i = 0; i < dataSources.GetCount(); ++i) GatewayEntries_Free(dataSources.GetAt(i));
    Cfg_GlobalShutdown();
    ExitNodeEngine();
    Net_Exit();
    if (Seed_Generator()) Seed_Release();
    Seed_SetEnvironment(nullptr);
    fl::SetRegistryNoticeSink(nullptr);
    Timer_Exit();
    if (m_timerId != 0) {
        ::KillTimer(nullptr, m_timerId);
        m_timerId = 0;
    }
    Util_Exit();
    SetDataSourceMessages(nullptr);
    LinkLog_SetSink(nullptr);
    ThreadOwner_SetLogSink(nullptr);
    CfgConversion_SetMisuseHandler(m_previousMisuseHandler);
    CfgDocument_SetFactory(nullptr);
    if (m_logFile) {
        m_logFile->Close();
        m_logFile.reset();
    }
    return CWinApp::ExitInstance();
}

int CWizardApp::LoadDatasourceEntries(CDataSource* dataSource) { return GatewayEntries_Load(dataSource); }

CGatewayEntry* CWizardApp::TakeGlobalEntry(std::vector<CGatewayEntry*>& entries) {
    return GatewayEntries_TakeGlobal(entries);
}

void CWizardApp::AttachChildEntries(std::vector<CGatewayEntry*>& entries, CGatewayEntry* parent) {
    GatewayEntries_AttachChildren(entries, parent);
}
