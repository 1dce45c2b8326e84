// The run engine the transfer pages share: a task list whose rows are sent to or fetched
// from the gateway one after the other through the sheet's transfer document, each row with
// its own log shown in the page's edit box. Progress, warnings, notes and errors of the
// transfer document's events become row images, progress cells and log lines; what a page
// does when a row is done (the next download, the next upload, the package, the reboot) is
// its own.
#pragma once

#include "app/controls/CListCtrlEx.h"
#include "app/controls/CTaskList.h"
#include "app/pages/CWizPage.h"
#include "link/MgmtSession.h"

class CGatewayEntry;

// One event of the transfer document, taken out of its record before anything else
// happens (preparing the next operation deletes the record).
struct XferEventValues {
    int code = 0;
    int level = 0;
    int value = 0;
    CString text;
};


// Row images of the task images (bitmap 148).
enum : int {
    TASK_IMAGE_WARNING = 0,
    TASK_IMAGE_INFO = 1,
    TASK_IMAGE_ERROR = 2,
    TASK_IMAGE_WAITING = 3,
    TASK_IMAGE_WORKING = 4,
    TASK_IMAGE_DONE = 5,
};

// What the pages ask of the sheet's transfer document. The sheet answers null until it
// holds one; a page then refuses to start its run.
class ITransferOps {
public:
    virtual ~ITransferOps() = default;
    virtual void CloseAll() = 0;
    // Tells the gateways to stop what they are doing, then closes everything.
    virtual void StopAll() { CloseAll(); }
    virtual void DownloadFile(CGatewayEntry* entry, const char* name) = 0;
    // The document keeps its own copy of the data.
    virtual void UploadFile(CGatewayEntry* entry, const char* name, const void* data, size_t length) = 0;
    virtual void SetEntry(CGatewayEntry* entry) = 0;
    virtual void StartPending() = 0;
    virtual void SetRestartAfterUpload(int on) = 0;
    virtual void SetReboot(int on) = 0;
    // The entry writes its backup package; true on success, the result text either way.
    virtual bool WriteBackupPackage(CGatewayEntry* entry, CString& result) = 0;
    // The values of the entry's status record, which the sheet passes to the working page.
    virtual bool ReadStatus(const XferEntryStatus* record, XferEventValues& values) = 0;
};

class CTransferPage : public CWizPage {
public:
    CTransferPage(UINT templateId, int listId, int logId);

    void DoDataExchange(CDataExchange* pDX) override;
    void OnTransferEvent(XferEntryStatus* record) override;
    // Cancel while the page works: the gateway stops its transfer.
    void OnCancel() override;

    // Null starts the run; an event goes through the engine.
    virtual void StartRun() = 0;
    void HandleEvent(const XferEventValues& event);
    // Adds the text to the item's log; the edit box follows when the item's row is both
    // selected and the current row. A null item does nothing.
    void AppendItemLog(CTaskItem* item, const char* text);
    // While held, logs grow without the edit box following; the release shows the selected
    // row's log once. A step that files thousands of lines at once so costs one refresh of
    // the box, not one (of the whole text) per line.
    void HoldLogPane() { m_paneHeld = true; }
    void ReleaseLogPane();

    CTaskListCtrl& GetTaskList() { return m_list; }
    CTaskList& GetTasks() { return m_tasks; }
    int GetCurrentRow() const { return m_currentRow; }
    int GetPhase() const { return m_phase; }
    long GetErrorCount() const { return m_errors; }
    long GetWarningCount() const { return m_warnings; }

    CString m_logText;

private:
    // The box shows the selected row's log, scrolled to its end.
    void ShowSelectedLog(int selected, CTaskItem* item);
    bool m_paneHeld = false;
    bool m_paneStale = false;

public:

protected:
    // The list's styles, the task images and the two columns.
    void InitTaskList(UINT firstColumnTextId, int firstColumnWidth);
    // One row per task item with its caption and the waiting image.
    void FillRows();
    CTaskItem* ItemOfRow(int row) const;
    ITransferOps* Ops() const;
    CGatewayEntry* CurrentEntry() const;
    // Makes the row the one being worked on; the selection (and with it the log pane)
    // follows unless the user picked another row.
    void SetCurrentRow(int row);
    // A refusal before the run could start: a stop box and a line in the day's log.
    void StartError(const CString& text);
    // The run's totals as the rows show them: rows with the error image are errors, rows
    // with the warning or information image warnings.
    void WriteTotals();
    // The image a finished row keeps: a warning, note or error stays visible.
    void FinishRowImage(int row);
    void SetRowImage(int row, int image);

    // An error event: true when it counts as done (prefix and image set); false leaves
    // the engine's error handling (count, "ERROR: ", close, image 2).
    virtual bool DowngradeError(CTaskItem* item, const XferEventValues& event, CString& prefix, int& image);
    // A done event after the row's cell shows "Done"; true when the page set the rows'
    // images itself. IsFinalEvent tells whether it ends the operation on the entry.
    virtual bool OnRowDone(int image) = 0;
    bool IsFinalEvent() const { return m_eventLevel == XFER_LEVEL_FINAL; }
    // The level of the last event that ended a row or the run, and its value (an error's:
    // why the run ended, XFER_ERROR_...).
    int EventLevel() const { return m_eventLevel; }
    int EventValue() const { return m_eventValue; }
    // An error ended the run (an error event, or a refusal before it could start); the
    // error's text as the row's log holds it. The row shows the error by then.
    virtual void OnRunError(const CString& error) { (void)error; }
    // A final report that is neither done nor an error (a warning, a note): nothing more
    // comes for the entry.
    virtual void OnFinalNote() {}
    // The gateway answered on its new connection after the restart that ended its upload
    // (XFER_CODE_BACK): a page that restarts the gateway reads it.
    virtual void OnGatewayBack() {}

    CTaskListCtrl m_list;
    CImageList m_images;
    CTaskList m_tasks;
    int m_currentRow = 0;
    int m_phase = 0;
    long m_errors = 0;
    long m_warnings = 0;

private:
    int m_eventLevel = 0;
    int m_eventValue = 0;
    void OnItemChanged(NMHDR* header, LRESULT* result);
    int m_listId;
    int m_logId;
};
