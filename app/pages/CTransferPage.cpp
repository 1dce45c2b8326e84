/*
 * Turns transfer events into what the user sees of a run: a null event starts it, and others
 * become a log line, a progress cell and an image. An event is applied to the row that is current
 * when it arrives, so a derived page must advance the current row before the next operation
 * reports. Derived pages take over through virtual calls when a row is done, fails or gets a final
 * note. The selection decides which log the edit box shows, and it moves with the current row only
 * while the user leaves it there.
 */
#include "app/pages/CTransferPage.h"

#include <algorithm>

#include "app/AppHelpers.h"
#include "app/CWizardApp.h"
#include "app/WizSheet.h"
#include "platform/Resources.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DC.h"

namespace {

enum : UINT { IDS_PROGRESS = 49, IDS_WORKING = 51, IDS_DONE = 52, IDS_SECOND = 73, IDS_SECONDS = 74 };

}  // namespace

CTransferPage::CTransferPage(UINT templateId, int listId, int logId)
    : CWizPage(templateId), m_listId(listId), m_logId(logId) {}

void CTransferPage::DoDataExchange(CDataExchange* pDX) {
    CWizPage::DoDataExchange(pDX);
    DDX_Text(pDX, m_logId, m_logText);
    DDX_Control(pDX, m_listId, m_list);
}

void CTransferPage::InitTaskList(UINT firstColumnTextId, int firstColumnWidth) {
    MapNotify(m_listId, LVN_ITEMCHANGED, [this](NMHDR* header, LRESULT* result) { OnItemChanged(header, result); });
    m_images.Create(IDB_TASK_IMAGES, 16, 6, kImageMaskColour);
    m_list.SetImageList(&m_images, LVSIL_SMALL);
    m_list.ModifyStyle(0, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_VSCROLL);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    m_list.SetScrollBarOption(TRUE);
    CRect client;
    m_list.GetClientRect(&client);
    // The progress column takes the rest of the width, but never less than its bar and
    // "100%" need: the first column gives way.
    const int rest = client.Width() - GetSystemMetrics(SM_CXVSCROLL);
    // With rest 500, a first column of 190 and a cell width of 120, the columns get 190 and 310.
    // With rest 250 they get 130 and 120. Below 120 the first column drops to 0 and the second
    // takes just rest, so the two always fill rest exactly.
    const int progressWidth = std::max(rest - firstColumnWidth, CTaskListCtrl::GetProgressCellWidth());
    firstColumnWidth = std::max(rest - progressWidth, 0);
    m_list.InsertColumn(0, LoadText(firstColumnTextId), LVCFMT_LEFT, firstColumnWidth);
    m_list.InsertColumn(1, LoadText(IDS_PROGRESS), LVCFMT_LEFT, rest - firstColumnWidth);
}

void CTransferPage::FillRows() {
    m_list.DeleteAllItems();
    for (int i = 0; i < m_tasks.GetSize(); ++i) {
        CTaskItem* item = m_tasks.GetAt(i);
        const int row = m_list.InsertRow(m_list.GetItemCount(), item->GetCaption(), TASK_IMAGE_WAITING);
        // The row holds a pointer to the task item, so the rows must go before m_tasks is emptied.
        if (row >= 0) m_list.SetRowObject(row, item);
    }
    // Current row and selection both start at 0, so SetCurrentRow moves the selection along until
    // the user picks another row.
    m_currentRow = 0;
    // The pane shows the first row's log from the start, not only after a click.
    if (m_list.GetItemCount() > 0) m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void CTransferPage::SetCurrentRow(int row) {
    const int selected = m_list.GetNextItem(-1, LVNI_SELECTED);
    // Compared before m_currentRow changes: going from row 2 to 3 moves the selection if row 2 was
    // selected, and leaves it if the user had picked row 0.
    const bool following = selected < 0 || selected == m_currentRow;
    m_currentRow = row;
    if (!following || selected == row || row < 0 || row >= m_list.GetItemCount()) return;
    if (selected >= 0) m_list.SetItemState(selected, 0, LVIS_SELECTED | LVIS_FOCUSED);
    // OnItemChanged refreshes the pane only for a new state of exactly these two bits, so both are
    // set in one call.
    m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_list.EnsureVisible(row, FALSE);
}

CTaskItem* CTransferPage::ItemOfRow(int row) const {
    return row >= 0 && row < m_list.GetItemCount() ? m_list.GetRowObject(row) : nullptr;
}

ITransferOps* CTransferPage::Ops() const {
    auto* sheet = dynamic_cast<WizSheet*>(GetSheet());
    return sheet ? sheet->GetTransferOps() : nullptr;
}

CGatewayEntry* CTransferPage::CurrentEntry() const {
    auto* sheet = dynamic_cast<WizSheet*>(GetSheet());
    return sheet ? sheet->GetCurrentEntry() : nullptr;
}

void CTransferPage::StartError(const CString& text) {
    CWizardApp::Log(text);
    AfxMessageBox(text, MB_OK | MB_ICONSTOP);
}

void CTransferPage::WriteTotals() {
    long errors = 0, warnings = 0;
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        const int image = m_list.GetItemImage(row);
        // A comparison adds 0 or 1, so a row counts once by its last image: three warnings on one
        // row add 1 here but 3 to m_warnings.
        errors += image == TASK_IMAGE_ERROR;
        warnings += image == TASK_IMAGE_WARNING || image == TASK_IMAGE_INFO;
    }
    CString line;
    line.Format("Total: %ld error(s),  %ld warning(s)\r\n", errors, warnings);
    CWizardApp::Log(line);
}

void CTransferPage::SetRowImage(int row, int image) {
    if (row >= 0 && row < m_list.GetItemCount()) m_list.SetItemImage(row, image);
}

void CTransferPage::FinishRowImage(int row) {
    // A row out of range gives -1, which passes the test below and is then dropped by SetRowImage.
    const int image = row >= 0 && row < m_list.GetItemCount() ? m_list.GetItemImage(row) : -1;
    if (image != TASK_IMAGE_WARNING && image != TASK_IMAGE_INFO && image != TASK_IMAGE_ERROR)
        SetRowImage(row, TASK_IMAGE_DONE);
}

void CTransferPage::AppendItemLog(CTaskItem* item, const char* text) {
    if (!item) return;
    item->AppendLog(text);
    // The pane shows the selected row's log as it grows, whichever row that is.
    const int selected = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (selected < 0 || ItemOfRow(selected) != item) return;
    // The item already has the text, so a flag is enough while the pane is held: the release shows
    // the whole log.
    if (m_paneHeld) {
        m_paneStale = true;
        return;
    }
    ShowSelectedLog(selected, item);
}

void CTransferPage::ShowSelectedLog(int selected, CTaskItem* item) {
    m_logText = item->GetLog();
    SetDlgItemText(m_logId, m_logText);
    if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(m_logId))) {
        // Only the row being worked on pulls the focus to the box; while another row is selected
        // the focus stays where it is.
        if (selected == m_currentRow) edit->SetFocus();
        edit->ScrollToEnd();
    }
}

void CTransferPage::ReleaseLogPane() {
    m_paneHeld = false;
    if (!m_paneStale) return;
    m_paneStale = false;
    // The selection is read at the release, since the user may have picked another row while the
    // pane was held.
    const int selected = m_list.GetNextItem(-1, LVNI_SELECTED);
    if (CTaskItem* item = selected < 0 ? nullptr : ItemOfRow(selected)) ShowSelectedLog(selected, item);
}

void CTransferPage::OnItemChanged(NMHDR* header, LRESULT* result) {
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    // Deselecting a row or moving only the focus gives another state and is skipped. The box is
    // filled without taking the focus, so the user can go on moving through the list.
    if (change->uNewState == (LVIS_FOCUSED | LVIS_SELECTED)) {
        if (CTaskItem* item = ItemOfRow(m_list.GetNextItem(-1, LVNI_SELECTED))) {
            m_logText = item->GetLog();
            SetDlgItemText(m_logId, m_logText);
        }
    }
    *result = 0;
}

void CTransferPage::OnTransferEvent(XferEntryStatus* record) {
    CWizPage::OnTransferEvent(record);
    if (!record) return StartRun();
    // The values are taken out first: the next operation deletes the record.
    XferEventValues event;
    ITransferOps* ops = Ops();
    if (ops && ops->ReadStatus(record, event)) HandleEvent(event);
}

void CTransferPage::OnCancel() {
    // Stopped before the base class acts on the cancel, because Ops() reaches the transfers
    // through the sheet.
    if (ITransferOps* ops = Ops()) ops->StopAll();
    CWizPage::OnCancel();
}

bool CTransferPage::DowngradeError(CTaskItem*, const XferEventValues&, CString&, int&) { return false; }

void CTransferPage::HandleEvent(const XferEventValues& event) {
    if (!CurrentEntry() || !m_list.Widget()) return;
    // Kept in a local because OnRowDone may advance m_currentRow, while the rest of this call
    // still belongs to the event's row.
    const int row = m_currentRow;
    CTaskItem* item = ItemOfRow(row);
    int image = row < m_list.GetItemCount() ? m_list.GetItemImage(row) : -1;
    CString prefix;
    int code = event.code;
    bool failed = false;
    switch (code) {
        case XFER_CODE_ERROR:
            // A downgraded error leaves m_errors alone and takes the success branch below, so the
            // run goes on through OnRowDone. The second switch therefore tests code, not
            // event.code.
            if (DowngradeError(item, event, prefix, image)) {
                code = XFER_CODE_SUCCESS;
            } else {
                ++m_errors;
                prefix = "ERROR: ";
                if (ITransferOps* ops = Ops()) ops->CloseAll();
                image = TASK_IMAGE_ERROR;
                failed = true;
            }
            break;
        case XFER_CODE_WARNING:
            ++m_warnings;
            prefix = "WARNING: ";
            image = TASK_IMAGE_WARNING;
            break;
        case XFER_CODE_ENTRY_INFO:
            prefix = "INFO: ";
            image = TASK_IMAGE_INFO;
            break;
        default:
            break;
    }
    // The gateway's text is data, never a format. A text that already opens with the
    // prefix's word (the link's own "ERROR:" texts) does not get it twice.
    CString word = prefix;
    // "ERROR: " becomes "ERROR:", so a text such as "error: disk full" matches on its first six
    // characters and is logged as it came. With the blank kept, a text without one after the colon
    // would get the word twice.
    word.TrimRight(" ");
    if (!word.IsEmpty() && event.text.Left(word.GetLength()).CompareNoCase(word) == 0) prefix.Empty();
    CString line = prefix;
    line += event.text;
    // An event with neither prefix nor text, such as a bare progress value, adds no line.
    if (!line.IsEmpty()) AppendItemLog(item, line);

    switch (code) {
        case XFER_CODE_CONNECTING:
        case XFER_CODE_UPLOADING:
        case XFER_CODE_DOWNLOADING: {
            // The first working event of a row starts the bar; later ones only move it.
            if (!m_list.IsProgressOn(row, 1)) {
                m_list.StartProgress(row, 1, 100, 1);
                m_list.SetItemText(row, 1, LoadText(IDS_WORKING));
            }
            // The notice that every byte went out carries no text; the one announcing the
            // data ("Uploading to Wardhollow.") comes before any byte: the bar shows 0.
            const bool finished = code == XFER_CODE_UPLOADING && event.level == XFER_LEVEL_LOG && event.value == 0 &&
                                  event.text.IsEmpty();
            m_list.SetProgress(row, 1, finished ? 100 : event.value);
            image = TASK_IMAGE_WORKING;
            break;
        }
        case XFER_CODE_REBOOTING: {
            // The cell changes from a bar to a countdown text, where 0 and 1 take the singular
            // word and 2 or more the plural.
            if (m_list.IsProgressOn(row, 1)) m_list.StopProgress(row, 1);
            CString text;
            text.Format("%d %s", event.value, LoadText(event.value <= 1 ? IDS_SECOND : IDS_SECONDS).GetString());
            m_list.SetItemText(row, 1, text);
            image = TASK_IMAGE_WORKING;
            break;
        }
        case XFER_CODE_SUCCESS:
            m_list.SetProgress(row, 1, 100);
            m_list.SetItemText(row, 1, LoadText(IDS_DONE));
            // The row keeps what this event made of its image until the page finishes it.
            if (image != m_list.GetItemImage(row)) SetRowImage(row, image);
            // Stored before OnRowDone, since the page may ask IsFinalEvent() there.
            m_eventLevel = event.level;
            m_eventValue = event.value;
            // Once the page has set the images, the local image is out of date: a row read as
            // working (4) and finished as done (5) would be set back to 4 further down.
            if (OnRowDone(image)) return;
            break;
        case XFER_CODE_BACK:
            OnGatewayBack();
            break;
        default:
            break;
    }
    if (row < m_list.GetItemCount() && image != m_list.GetItemImage(row)) SetRowImage(row, image);
    // The page hears of the error once the row shows it, and of the level it came at.
    if (failed) {
        // Stored before OnRunError, where a page reads them through EventLevel() and EventValue()
        // to tell how the run ended.
        m_eventLevel = event.level;
        m_eventValue = event.value;
        return OnRunError(line);
    }
    // A success whose OnRowDone returned false also gets here, and the test on code keeps it from
    // being reported as a note.
    if (event.level == XFER_LEVEL_FINAL && code != XFER_CODE_SUCCESS && code != XFER_CODE_ERROR) OnFinalNote();
}
