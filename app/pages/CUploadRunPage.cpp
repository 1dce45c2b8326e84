#include "app/pages/CUploadRunPage.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "app/CWizardApp.h"
#include "app/WizSheet.h"
#include "app/pages/CVerifyUpgradePage.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "link/MgmtSession.h"
#include "link/packages/CPackage.h"
#include "mgmtdb/CDataSource.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/CGatewayEntry.h"
#include "platform/CFile.h"
#include "platform/FileSystem.h"
#include "platform/Resources.h"
#include "platform/SafeFile.h"
#include "platform/ui/CommonDialogs.h"

namespace {

enum : UINT {
    IDS_RESTORE_OBJECT = 67,
    IDS_RESTORE_TITLE = 68,
    IDS_RESTORE_SUBTITLE = 69,
    IDS_REBOOT_ROW = 72,
    IDS_UPLOAD_TITLE = 75,
    IDS_UPLOAD_SUBTITLE = 76,
    IDS_UPGRADE_OBJECT = 77,
    IDS_CONVERTED_CFG = 78,
    IDS_NO_TRANSFER_DOCUMENT = 100,
    IDS_BAD_FOLDER_NAME = 101,
    IDS_FOLDER_NOT_MADE = 102,
    IDS_FOLDER_NOT_EMPTIED = 103,
    IDS_STOP_QUESTION = 160,
    IDS_STOPPED_BY_USER = 161,
    IDS_BACKUP_RESTORES = 162,
    IDS_ENDED_BY_USER = 163,
    IDS_ENDED_BY_ERROR = 164,
    IDS_STOP_QUESTION_REBOOT = 165,
    IDS_SOME_FILES_REACHED = 166,
    IDS_STOPPED_IN_REBOOT_WAIT = 167,
    IDS_RESTORE_AGAIN = 168,
    IDS_ENDED_IN_REBOOT = 169,
    IDS_NOT_BACK_FROM_REBOOT = 170,
    IDS_BACK_WITH_ERROR = 185,
    IDS_RESTORE_MEETS_ERROR = 186,
    IDS_LOOK_INTO_ERROR = 187,
    IDS_MAY_BE_RESTARTING = 188,
    IDS_REFUSED_REBOOT = 192,
    IDS_STOPPED_AT_REBOOT = 193,
    IDS_BACK_WITHOUT_REPORT = 194,
    IDS_CHECK_CONFIGURATION = 195,
    IDS_STOP_QUESTION_BACK = 196,
    IDS_STOPPED_AT_REBOOT_ROW = 197,
};

// Posted to the page itself: the boxes kept for later open.
constexpr UINT WM_UPLOAD_LATER_BOXES = WM_APP + 20;
// The most of an error's text a box repeats (a gateway's configuration log can be long;
// the row keeps it whole).
constexpr int kMaxErrorInBox = 400;

// A row caption without the blank the captions start with.
CString Trimmed(CString caption) {
    caption.Trim(" ");
    return caption;
}

// An error's text on one line: its lines trimmed, the empty ones left out, at most
// kMaxErrorInBox bytes.
CString OneLine(const CString& text) {
    CString line;
    int at = 0;
    for (CString part = text.Tokenize("\r\n", at); at >= 0; part = text.Tokenize("\r\n", at)) {
        part.Trim(" \t");
        if (part.IsEmpty()) continue;
        if (!line.IsEmpty()) line += ' ';
        line += part;
    }
    if (line.GetLength() > kMaxErrorInBox) line = line.Left(kMaxErrorInBox) + "...";
    return line;
}

// An error on one line without the word the row's log puts before it: a refusal's reason as
// the gateway gave it.
CString Reason(const char* error) {
    CString line = OneLine(error);
    return line.Left(7) == "ERROR: " ? line.Mid(7) : line;
}

const char kIgnoredVerification[] =
    "Bi-directional verification of the Wardhollow configuration failed: Bidirectional verification already done or "
    "no new configuration seen.";

const UploadCaption kUpgradeCaptions[] = {
    {"fwcore.cfx", 53}, {"device.cfg", 79}, {"fwcore.exe", 80}, {"fwloader.cfx", 57},
    {"bootmenu.cfx", 54}, {"WebUI.rc", 70}, {"fwldr.cfg", 58},   {"pcisupp.dat", 59},
};
const UploadCaption kRestoreCaptions[] = {
    {"fwcore.cfx", 53}, {"fwloader.cfx", 57}, {"bootmenu.cfx", 54}, {"WebUI.rc", 70}, {"fwldr.cfg", 58},
    {"fwcore.cfg", 60}, {"license.lic", 71},  {"cli.cfx", 55},      {"editor.cfx", 56}, {"pcisupp.dat", 59},
};

const UploadRunKind kUpgradeRun = {false,           kUpgradedCoreVersion, WORKING_UPLOAD,
                                   IDS_UPGRADE_OBJECT, 190,               kUpgradeCaptions,
                                   int(sizeof kUpgradeCaptions / sizeof kUpgradeCaptions[0])};
const UploadRunKind kRestoreRun = {true,               kRestoredCoreVersion, WORKING_RESTORE,
                                   IDS_RESTORE_OBJECT, 170,                  kRestoreCaptions,
                                   int(sizeof kRestoreCaptions / sizeof kRestoreCaptions[0])};

}  // namespace

CUploadRunPage::CUploadRunPage(UINT templateId, int listId, int logId, const UploadRunKind& kind)
    : CTransferPage(templateId, listId, logId), m_kind(kind) {}

BOOL CUploadRunPage::OnInitDialog() {
    CWizPage::OnInitDialog();
    InitTaskList(m_kind.columnTextId, m_kind.columnWidth);
    return TRUE;
}

CString CUploadRunPage::CaptionOf(const char* fileName) const {
    for (int i = 0; i < m_kind.captionCount; ++i)
        if (CString(fileName).CompareNoCase(m_kind.captions[i].name) == 0) return LoadText(m_kind.captions[i].captionId);
    CString caption = " ";
    caption += fileName;
    return caption;
}

void CUploadRunPage::OnRunError(const CString& error) {
    const bool changed = m_changingGateway;
    m_changingGateway = false;
    CloseStopQuestion();
    // A restore that ends in an error must leave the user a way out.
    if (m_kind.restore && GetSheet()) GetSheet()->EnableCancel(TRUE);
    WipeRestoreFolder();
    // Only a gateway that is back logs an error (its verification or its configuration log); a
    // final error shows nothing of the kind.
    if (EventLevel() == XFER_LEVEL_LOG) OnGatewayBack();
    if (changed) ReportUnfinished(error);
}

BOOL CUploadRunPage::OnQueryCancel() {
    if (!m_changingGateway) return CTransferPage::OnQueryCancel();
    // The run goes on while the box is open: the answer applies to where it is then.
    // Waiting for the reboot, every file is on the gateway already; once it is back, only its
    // configuration report is still to come.
    const CTaskItem* item = ItemOfRow(m_currentRow);
    const CString question =
        m_gatewayBack ? LoadText(IDS_STOP_QUESTION_BACK)
                      : LoadStringFormat(m_phase >= 3 ? IDS_STOP_QUESTION_REBOOT : IDS_STOP_QUESTION,
                                         item ? Trimmed(item->GetCaption()).GetString() : "");
    const int answer = fl::ShowMessageBox(nullptr, question, nullptr, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2,
                                          &m_stopQuestion);
    // The run's boxes that waited for the question open now, over the page it ended on.
    if (!m_laterBoxes.empty()) PostMessage(WM_UPLOAD_LATER_BOXES);
    if (answer != IDYES) return FALSE;
    // A run that ended while the box was open closed it (its answer is No): the page stays and
    // shows how it ended (a finished restore still wants its Finish).
    return m_changingGateway;
}

void CUploadRunPage::CloseStopQuestion() { m_stopQuestion.Close(IDNO); }

void CUploadRunPage::OnCancel() {
    const bool stopped = m_changingGateway;
    m_changingGateway = false;
    // Nothing of the stopped run reaches the page any more: a report already queued would
    // otherwise start the next upload.
    if (auto* sheet = dynamic_cast<WizSheet*>(GetSheet()); sheet && stopped) sheet->SetWorkingPage(WORKING_NONE);
    CTransferPage::OnCancel();
    WipeRestoreFolder();
    if (stopped) ReportUnfinished(nullptr);
}

void CUploadRunPage::RecordFinishedRun() { SaveEntryCoreVersion(CurrentEntry(), m_kind.finishedVersion); }

void CUploadRunPage::OnGatewayBack() {
    if (m_gatewayBack || m_phase < 3) return;
    m_gatewayBack = true;
    // The gateway runs what the run put on it, whatever the user does next (Back leaves this
    // page, and the road's last page may never be finished).
    RecordFinishedRun();
}

void CUploadRunPage::MessageBoxLater(const CString& text, UINT type) {
    m_laterBoxes.emplace_back(text, type);
    if (!PostMessage(WM_UPLOAD_LATER_BOXES)) AfxMessageBox(text, type);
}

LRESULT CUploadRunPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_UPLOAD_LATER_BOXES) return CTransferPage::WindowProc(msg, wParam, lParam);
    // Never over the stop question: it is closing, and posts this again once it has.
    if (m_stopQuestion.IsOpen()) return 0;
    std::vector<std::pair<CString, UINT>> boxes;
    boxes.swap(m_laterBoxes);
    for (const auto& [text, type] : boxes) AfxMessageBox(text, type);
    return 0;
}

CString CUploadRunPage::PackagePath() const {
    auto* sheet = dynamic_cast<WizSheet*>(GetSheet());
    if (!sheet) return CString();
    return m_kind.restore ? sheet->GetBackupPackagePath() : sheet->GetUpgradePackagePath();
}

CString CUploadRunPage::RestoringPackagePath() const {
    if (m_kind.restore) return PackagePath();
    CGatewayEntry* entry = CurrentEntry();
    return entry ? m_backupFolder + "/" + entry->GetName() + ".pkg" : CString();
}

void CUploadRunPage::ReportUnfinished(const char* error) {
    CTaskItem* item = ItemOfRow(m_currentRow);
    const CString caption = item ? Trimmed(item->GetCaption()) : CString();
    const CString file = item ? item->m_name : CString();
    // The reboot row stands for no file: its line names it as the user sees it.
    if (!error)
        AppendItemLog(item, m_phase >= 3 ? LoadStringFormat(IDS_STOPPED_AT_REBOOT_ROW, caption.GetString())
                                         : LoadStringFormat(IDS_STOPPED_BY_USER, caption.GetString(), file.GetString()));
    // Every row before the current one was done: those files are on the gateway (at the
    // reboot row, all of them).
    CString reached;
    for (int row = 0; row < m_currentRow && row < m_list.GetItemCount(); ++row)
        if (const CTaskItem* done = ItemOfRow(row)) reached += "    " + done->m_name + "\r\n";
    if (reached.IsEmpty()) return;
    // An upgrade is undone by the backup of its start; a restore is finished by its own
    // package.
    const CString package = RestoringPackagePath();
    CString advice = LoadStringFormat(m_kind.restore ? IDS_RESTORE_AGAIN : IDS_BACKUP_RESTORES, package.GetString());
    CString text;
    if (m_phase >= 3) {
        // The reboot row stands for no file: the box names the row as the user sees it.
        text = error ? LoadStringFormat(IDS_ENDED_IN_REBOOT, caption.GetString(), OneLine(error).GetString())
                     : LoadStringFormat(IDS_STOPPED_AT_REBOOT, caption.GetString());
        text += "\r\n";
        // Whether the gateway is to be checked before anything is restored: no contact is no
        // proof of a gateway gone, nor is a stopped wait (a slow one comes back later), and one
        // that came back may still be busy with its configuration.
        bool checkFirst = true;
        if (m_gatewayBack && error && EventLevel() == XFER_LEVEL_LOG) {
            // The gateway is back with the files and reported the error itself: the same
            // package would most likely meet it again, so the error is looked into first.
            text += LoadStringFormat(IDS_BACK_WITH_ERROR, reached.GetString());
            advice = m_kind.restore ? LoadStringFormat(IDS_RESTORE_MEETS_ERROR, package.GetString())
                                    : LoadText(IDS_LOOK_INTO_ERROR) + "\r\n" + advice;
            checkFirst = false;
        } else if (m_gatewayBack && !error) {
            // Stopped by the user once back, it runs what the run put on it: nothing is to be
            // restored, only the configuration it did not report is to be checked.
            text += LoadStringFormat(IDS_BACK_WITHOUT_REPORT, reached.GetString());
            advice = LoadText(IDS_CHECK_CONFIGURATION);
            checkFirst = false;
        } else if (m_gatewayBack) {
            // Back, then its configuration report lost with the link or its wait.
            text += LoadStringFormat(IDS_BACK_WITHOUT_REPORT, reached.GetString());
        } else if (!error) {
            text += LoadStringFormat(IDS_STOPPED_IN_REBOOT_WAIT, reached.GetString());
        } else if (EventValue() == XFER_ERROR_REFUSED) {
            // It never went down: the files wait on its disk under the firmware it ran before.
            text += LoadStringFormat(IDS_REFUSED_REBOOT, Reason(error).GetString(), reached.GetString());
            checkFirst = false;
        } else {
            text += LoadStringFormat(IDS_NOT_BACK_FROM_REBOOT, reached.GetString());
            // A reply the link could not read came from a gateway that answered.
            checkFirst = EventValue() == XFER_ERROR_NO_CONTACT;
        }
        if (checkFirst) advice = LoadText(IDS_MAY_BE_RESTARTING) + "\r\n" + advice;
    } else {
        text = error ? LoadStringFormat(IDS_ENDED_BY_ERROR, caption.GetString(), file.GetString(),
                                        OneLine(error).GetString())
                     : LoadStringFormat(IDS_ENDED_BY_USER, caption.GetString(), file.GetString());
        text += "\r\n";
        text += LoadStringFormat(IDS_SOME_FILES_REACHED, reached.GetString());
    }
    text += "\r\n";
    text += advice;
    CWizardApp::Log(text);
    // A stop closes the wizard right after: its box cannot wait.
    if (error) MessageBoxLater(text, MB_OK | MB_ICONEXCLAMATION);
    else AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

void CUploadRunPage::WipeRestoreFolder() {
    // The document keeps its own copies of what it still sends: the files are not needed.
    // Through the folder held open: a path could lead through a link planted since.
    if (!m_kind.restore || !m_folders.Has(BackupFolders::temp)) return;
    if (!fl::SafeWipeFolderAt(m_folders.Fd(BackupFolders::temp)))
        CWizardApp::Log(LoadStringFormat(IDS_FOLDER_NOT_EMPTIED, m_tempFolder.GetString(), strerror(errno)));
}

void CUploadRunPage::StopRun(const CString& text) {
    ++m_errors;
    // The text stays on the page after its box is closed: the row of the package keeps it.
    CString name = PackagePath();
    name = name.Mid(name.ReverseFind('/') + 1);
    m_list.DeleteAllItems();
    m_tasks.RemoveAll();
    m_tasks.Add(name, 0x4000, 1, CaptionOf(name));
    FillRows();
    SetRowImage(0, TASK_IMAGE_ERROR);
    AppendItemLog(ItemOfRow(0), text);
    // The box follows the page it belongs to onto the screen.
    MessageBoxLater(text, MB_OK | MB_ICONSTOP);
    OnRunError(text);
}

bool CUploadRunPage::QueueUpload(int row, BackupFolders::Folder folder, const char* name, const char* startFormat,
                                 bool showPath) {
    CTaskItem* item = ItemOfRow(row);
    ITransferOps* ops = Ops();
    CGatewayEntry* entry = CurrentEntry();
    if (!item || !ops || !entry) return false;
    const CString path = m_folders.Path(folder) + name;
    std::string data;
    CString reason;
    if (!m_folders.Read(folder, name, &data, XFER_MAX_FILE_SIZE, &reason)) {
        CString line;
        line.Format("Failed to open %s (%s). Reason:\r\n%s", item->GetCaption().GetString(), path.GetString(),
                    reason.GetString());
        AppendItemLog(item, line);
        ++m_errors;
        OnRunError(line);
        return false;
    }
    ops->UploadFile(entry, item->m_name, data.data(), data.size());
    ops->SetEntry(entry);
    CString line;
    line.Format(startFormat, item->GetCaption().GetString(), showPath ? path.GetString() : item->m_name.GetString());
    AppendItemLog(item, line);
    return true;
}

void CUploadRunPage::StartRun() {
    m_errors = m_warnings = 0;
    m_changingGateway = false;
    m_gatewayBack = false;
    m_tempFolder.Empty();
    m_folders.Close();
    CGatewayEntry* entry = CurrentEntry();
    if (!entry || !m_list.Widget()) return;
    ITransferOps* ops = Ops();
    if (!ops) return StopRun(LoadText(IDS_NO_TRANSFER_DOCUMENT));
    CDataSource* ds = GetDataSourceList().Find(entry->GetDataSourceName());
    if (!ds) {
        CString text;
        text.Format("Error: Failed to find datasource \"%s\"", entry->GetDataSourceName().GetString());
        return StopRun(text);
    }
    // The entry's name becomes a folder name: one plain component only.
    if (!fl::IsPlainFileName(entry->GetName()))
        return StopRun(LoadStringFormat(IDS_BAD_FOLDER_NAME, entry->GetName().GetString()));
    CString root = ds->GetDirectory().GetText();
    root.TrimRight("/");
    m_backupFolder.Format("%s/backup/%s", root.GetString(), entry->GetName().GetString());
    m_tempFolder = m_backupFolder + "/temp";
    CString refused;
    if (!entry->OpenBackupFolders(&m_folders, true, &refused))
        return StopRun(LoadStringFormat(IDS_FOLDER_NOT_MADE, refused.GetString()));

    // Rows never show items that are gone.
    m_list.DeleteAllItems();
    m_tasks.RemoveAll();
    if (!m_kind.restore) m_tasks.Add("core.cfg", 0x4000, 1, LoadText(IDS_CONVERTED_CFG));
    if (!fl::SafeWipeFolderAt(m_folders.Fd(BackupFolders::temp)))
        return StopRun(LoadStringFormat(IDS_FOLDER_NOT_EMPTIED, m_tempFolder.GetString(), strerror(errno)));
    std::string device;
    CString reason;
    if (!m_kind.restore && m_folders.Read(BackupFolders::entry, "device.cfg", &device, XFER_MAX_FILE_SIZE, &reason) &&
        !m_folders.Store(BackupFolders::temp, "device.cfg", device, &reason))
        return StopRun(reason);

    const CString packagePath = PackagePath();
    CPackage package;
    const bool extracted =
        package.Create(packagePath, FALSE, 0) &&
        package.ExtractAt(m_folders.Fd(BackupFolders::temp), m_tempFolder,
                          m_kind.restore ? PackageTrust::Backup : PackageTrust::Signed);
    const CString packageError = package.GetErrorText();
    package.Reset(FALSE);
    if (!extracted) {
        CString text;
        text.Format(m_kind.restore ? "Error: Failed to extract backup package %s to %s\r\n"
                                   : "Error: Failed to extract upgrade package %s to %s\r\n",
                    packagePath.GetString(), m_tempFolder.GetString());
        text += packageError;
        return StopRun(text);
    }

    std::vector<CString> names;
    fl::SafeListFolder(m_folders.Fd(BackupFolders::temp), &names);
    for (const CString& name : names) m_tasks.Add(name, 0x4000, 1, CaptionOf(name));
    m_tasks.Add("RebootWHW", 0x4000, 1, LoadText(IDS_REBOOT_ROW));
    if (m_kind.restore && m_tasks.GetSize() < 2) return StopRun("Error: Expected more then one file to restore");
    FillRows();

    m_currentRow = 0;
    m_phase = 1;
    ops->CloseAll();
    const bool queued = m_kind.restore
                            ? QueueUpload(0, BackupFolders::temp, ItemOfRow(0)->m_name, "Start Restoring file %s (%s)",
                                          true)
                            : QueueUpload(0, BackupFolders::entry, "core.cfg", "Start Upgrading %s (%s)", true);
    if (!queued) {
        m_phase = 0;
        return;
    }
    m_changingGateway = true;
    ops->StartPending();
}

bool CUploadRunPage::DowngradeError(CTaskItem*, const XferEventValues& event, CString& prefix, int& image) {
    if (m_phase != 3 || event.text.CompareNoCase(kIgnoredVerification) != 0) return false;
    prefix = "INFO: Ignored the error: ";
    image = TASK_IMAGE_DONE;
    return true;
}

bool CUploadRunPage::OnRowDone(int) {
    ITransferOps* ops = Ops();
    const int rows = m_list.GetItemCount();
    switch (m_phase) {
        case 1: {
            FinishRowImage(m_currentRow);
            SetCurrentRow(m_currentRow + 1);
            if (m_currentRow > rows - 2) {
                const char* const error = "Error: Expected more files to upgrade";
                AppendItemLog(ItemOfRow(m_currentRow), error);
                ++m_errors;
                OnRunError(error);
                return true;
            }
            CTaskItem* item = ItemOfRow(m_currentRow);
            if (!item ||
                !QueueUpload(m_currentRow, BackupFolders::temp, item->m_name, "Start Uploading %s (%s)", false))
                return true;
            if (m_currentRow >= rows - 2 && ops) {
                ops->SetRestartAfterUpload(1);
                ops->SetReboot(1);
                m_phase = 2;
            }
            if (ops) ops->StartPending();
            return true;
        }
        case 2:
            FinishRowImage(m_currentRow);
            SetCurrentRow(m_currentRow + 1);
            m_phase = 3;
            return true;
        case 3:
            OnGatewayBack();
            m_phase = 4;
            // A gateway that passed the verification sends no note before its final report:
            // nothing follows that report, so the reboot row ends with it.
            if (!IsFinalEvent()) return false;
            FinishRun();
            return true;
        case 4:
            FinishRun();
            return true;
        default:
            return false;
    }
}

void CUploadRunPage::OnFinalNote() {
    // The gateway came back but could not tell how its configuration went: no report follows.
    OnGatewayBack();
    if (m_gatewayBack) FinishRun();
}

void CUploadRunPage::FinishRun() {
    m_changingGateway = false;
    CloseStopQuestion();
    m_phase = 4;
    FinishRowImage(m_currentRow);
    WriteTotals();
    if (ITransferOps* ops = Ops()) ops->CloseAll();
    WipeRestoreFolder();
    if (GetSheet()) GetSheet()->SetWizardButtons(DoneButtons());
}

bool CUploadRunPage::StartIfNewPackage(const CString& path, DWORD runningButtons) {
    if (path == m_lastPackagePath) return false;
    if (GetSheet()) GetSheet()->SetWizardButtons(runningButtons);
    m_lastPackagePath = path;
    m_phase = 0;
    m_logText.Empty();
    m_errors = m_warnings = 0;
    UpdateData(FALSE);
    if (auto* sheet = dynamic_cast<WizSheet*>(GetSheet())) sheet->SetWorkingPage(m_kind.workingPage);
    OnTransferEvent(nullptr);
    return true;
}

CUploadPage::CUploadPage() : CUploadRunPage(135, 1033, 1020, kUpgradeRun) {}

BOOL CUploadPage::OnSetActive() {
    auto* sheet = dynamic_cast<WizSheet*>(GetSheet());
    ActivatePage(0, LoadText(IDS_UPLOAD_TITLE), LoadText(IDS_UPLOAD_SUBTITLE), EntryLogLine());
    if (!StartIfNewPackage(sheet ? sheet->GetUpgradePackagePath() : CString(), 0) && GetSheet())
        GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return CWizPage::OnSetActive();
}

LRESULT CUploadPage::OnWizardNext() {
    if (auto* sheet = dynamic_cast<WizSheet*>(GetSheet())) sheet->SetWorkingPage(WORKING_NONE);
    return CUploadRunPage::OnWizardNext();
}

CRetoreBackupPage::CRetoreBackupPage() : CUploadRunPage(142, 1033, 1006, kRestoreRun) {}

BOOL CRetoreBackupPage::OnSetActive() {
    auto* sheet = dynamic_cast<WizSheet*>(GetSheet());
    ActivatePage(PSWIZB_DISABLEDFINISH, LoadText(IDS_RESTORE_TITLE), LoadText(IDS_RESTORE_SUBTITLE), EntryLogLine());
    if (sheet) sheet->EnableCancel(FALSE);
    if (!StartIfNewPackage(sheet ? sheet->GetBackupPackagePath() : CString(), PSWIZB_DISABLEDFINISH) && sheet)
        sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    return CWizPage::OnSetActive();
}

LRESULT CRetoreBackupPage::OnWizardBack() {
    if (CPropertySheet* sheet = GetSheet()) sheet->EnableCancel(TRUE);
    return CUploadRunPage::OnWizardBack();
}

BOOL CRetoreBackupPage::OnWizardFinish() {
    auto* sheet = dynamic_cast<WizSheet*>(GetSheet());
    if (sheet) sheet->SetWorkingPage(WORKING_NONE);
    RecordFinishedRun();
    return CUploadRunPage::OnWizardFinish();
}
