/*
 * Downloads a gateway's files one task row at a time and ends with a row on which the transfer
 * operations write the backup package. Activation with a new entry resets the page, StartRun
 * requests the first file, and OnRowDone then moves the run on, each finished row asking for the
 * next. m_phase carries the state between these calls: 0 before a run, 1 while downloads follow
 * one another, 2 from the request for the last file onwards.
 */
#include "app/pages/CCreateBackupPage.h"

#include "app/CWizardApp.h"
#include "app/WizSheet.h"
#include "cfgmodel/core/CFWCfg.h"
#include "mgmtdb/CGatewayEntry.h"
#include "platform/Resources.h"
#include "platform/ui/CommonDialogs.h"

namespace {

enum : UINT {
    IDS_NO_PLATFORM = 63,
    IDS_BACKUP_OBJECT = 64,
    IDS_BACKUP_TITLE = 65,
    IDS_BACKUP_SUBTITLE = 66,
    IDS_NO_TRANSFER_DOCUMENT = 100,
};

// The order is the row order, and OnRowDone relies on it: the last row is the package, written and
// not downloaded, and the one before it is the last download. A new file therefore belongs above
// these two. `required` decides in DowngradeError whether a failure counts as an error.
const struct {
    const char* name;
    int mode;
    int required;
    UINT caption;
} kBackupTasks[] = {
    {"fwcore.cfx", 0x8000, 1, 53},   {"bootmenu.cfx", 0x8000, 0, 54}, {"cli.cfx", 0x8000, 0, 55},
    {"editor.cfx", 0x8000, 0, 56},   {"fwloader.cfx", 0x8000, 1, 57}, {"fwldr.cfg", 0x4000, 0, 58},
    {"pcisupp.dat", 0x4000, 0, 59},  {"fwcore.cfg", 0x4000, 1, 60},   {"backup.pkg", 0x4000, 1, 61},
};

}  // namespace

CCreateBackupPage::CCreateBackupPage() : CTransferPage(IDD_CREATE_BACKUP_PAGE, IDC_BACKUP_LIST, IDC_BACKUP_LOG) {
    for (const auto& task : kBackupTasks) m_tasks.Add(task.name, task.mode, task.required, LoadText(task.caption));
}

BOOL CCreateBackupPage::OnInitDialog() {
    CWizPage::OnInitDialog();
    InitTaskList(IDS_BACKUP_OBJECT, 160);
    return TRUE;
}

BOOL CCreateBackupPage::OnSetActive() {
    auto* sheet = dynamic_cast<WizSheet*>(GetSheet());
    CGatewayEntry* entry = CurrentEntry();
    if (entry) entry->Ping();
    CString title = LoadText(IDS_BACKUP_TITLE), subtitle = LoadText(IDS_BACKUP_SUBTITLE);
    // Returning with the same entry keeps its rows, log and counts and starts no new download.
    if (entry == m_pageEntry) {
        ActivatePage(PSWIZB_BACK | PSWIZB_NEXT, title, subtitle, EntryLogLine());
        return CWizPage::OnSetActive();
    }
    // The previous entry's document and the sheet's created items are dropped before the page
    // turns to another entry.
    if (m_pageEntry && m_pageEntry->HasConfigDocument()) {
        m_pageEntry->SetCfgDocument(nullptr);
        if (sheet) sheet->ClearCreatedItems();
    }
    ActivatePage(0, title, subtitle, EntryLogLine());
    m_pageEntry = entry;
    // The counts must start from zero, since an error left from the previous entry would keep
    // OnRowDone from enabling Next.
    m_errors = m_warnings = 0;
    m_logText.Empty();
    m_phase = 0;
    UpdateData(FALSE);
    if (sheet) sheet->SetWorkingPage(WORKING_BACKUP);
    OnTransferEvent(nullptr);
    return CWizPage::OnSetActive();
}

void CCreateBackupPage::OnEntryReleased(CGatewayEntry* entry) {
    CTransferPage::OnEntryReleased(entry);
    // Without this, the next activation would call into an entry that is gone.
    if (entry == m_pageEntry) m_pageEntry = nullptr;
}

void CCreateBackupPage::RequestDownload(CTaskItem* item) {
    ITransferOps* ops = Ops();
    CGatewayEntry* entry = CurrentEntry();
    if (!ops || !entry || !item) return;
    ops->DownloadFile(entry, item->m_name);
    ops->SetEntry(entry);
    ops->StartPending();
}

void CCreateBackupPage::StartRun() {
    // Phase 1 means downloads are under way, so a second start is ignored.
    if (m_phase != 0 && m_phase != 2) return;
    ITransferOps* ops = Ops();
    if (!ops) return StartError(LoadText(IDS_NO_TRANSFER_DOCUMENT));
    if (!CurrentEntry() || !m_list.Widget()) return;
    m_currentRow = 0;
    FillRows();
    CTaskItem* item = ItemOfRow(0);
    CString line;
    line.Format("Start Downloading %s (%s)", item->GetCaption().GetString(), item->m_name.GetString());
    AppendItemLog(item, line);
    m_phase = 1;
    ops->CloseAll();
    RequestDownload(item);
}

bool CCreateBackupPage::DowngradeError(CTaskItem* item, const XferEventValues&, CString& prefix, int& image) {
    // A required file's failure stays an error; an optional one is turned into an information line
    // and image.
    if (!item || item->m_required) return false;
    prefix = "INFO(Was ERROR, but object not required): ";
    image = TASK_IMAGE_INFO;
    return true;
}

bool CCreateBackupPage::OnRowDone(int) {
    ITransferOps* ops = Ops();
    CGatewayEntry* entry = CurrentEntry();
    const int rows = m_list.GetItemCount();
    if (m_phase == 1) {
        FinishRowImage(m_currentRow);
        SetCurrentRow(m_currentRow + 1);
        // With the nine rows of the table, finishing row 6 makes row 7 current, and 7 >= 9 - 2
        // sets phase 2. Row 7 is still requested below; its completion then enters the package
        // branch with row 8.
        if (m_currentRow >= rows - 2) m_phase = 2;
        CTaskItem* item = ItemOfRow(m_currentRow);
        if (item) {
            CString line;
            line.Format("Start Downloading %s (%s)", item->GetCaption().GetString(), item->m_name.GetString());
            AppendItemLog(item, line);
        }
        RequestDownload(item);
        return true;
    }
    if (m_phase == 2) {
        FinishRowImage(m_currentRow);
        SetCurrentRow(m_currentRow + 1);
        CTaskItem* item = ItemOfRow(m_currentRow);
        AppendItemLog(item, "Creating Backup package");
        CString result;
        const bool written = ops && entry && ops->WriteBackupPackage(entry, result);
        if (!written) {
            CString line;
            line.Format("ERROR: %s", result.GetString());
            AppendItemLog(item, line);
            ++m_errors;
            SetRowImage(m_currentRow, TASK_IMAGE_ERROR);
        } else {
            SetRowImage(m_currentRow, TASK_IMAGE_DONE);
        }
        AppendItemLog(item, result);
        // No download ran on the package row, so its bar may not exist yet and is started before
        // being set to full.
        if (!m_list.IsProgressOn(m_currentRow, 1)) {
            m_list.StartProgress(m_currentRow, 1, 100, 1);
            m_list.SetItemText(m_currentRow, 1, LoadText(52));
        }
        m_list.SetProgress(m_currentRow, 1, 100);
        WriteTotals();
        if (ops) ops->CloseAll();
        // Activation left both buttons off; they come on only if the whole run counted no error.
        if (m_errors == 0 && GetSheet()) GetSheet()->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
        return true;
    }
    return false;
}

LRESULT CCreateBackupPage::OnWizardNext() {
    auto* sheet = dynamic_cast<WizSheet*>(GetSheet());
    CGatewayEntry* entry = CurrentEntry();
    auto* cfg = entry ? dynamic_cast<CFWCfg*>(entry->GetCfgDocument()) : nullptr;
    // A missing document is treated like one with neither capability: the message is shown and -1
    // keeps the wizard on this page.
    if (!cfg || (!cfg->HasCapability("IXP") && !cfg->HasCapability("X86"))) {
        CWizardApp::Log("Error: Could not determine platform for this Wardhollow");
        AfxMessageBox(LoadText(IDS_NO_PLATFORM), MB_OK | MB_ICONSTOP);
        return -1;
    }
    if (sheet) sheet->SetWorkingPage(WORKING_NONE);
    return CTransferPage::OnWizardNext();
}
