// The upload run of the upgrade and restore roads: the entry's temporary folder is emptied,
// a package is unpacked into it, and its files are sent to the gateway one at a time (the
// upgrade sends the converted configuration first); the last file reboots the gateway and a
// final row shows the reboot until the transfer document reports it finished. The two pages
// differ only in the data of UploadRunKind and in their buttons.
#pragma once

#include <utility>
#include <vector>

#include "app/pages/CTransferPage.h"
#include "mgmtdb/BackupFolder.h"
#include "platform/ui/CommonDialogs.h"

// A file name and the caption text id of its row.
struct UploadCaption {
    const char* name;
    UINT captionId;
};

struct UploadRunKind {
    bool restore;
    // The core version the gateway runs once the run is over.
    const char* finishedVersion;
    int workingPage;
    UINT columnTextId;
    int columnWidth;
    const UploadCaption* captions;
    int captionCount;
};

class CUploadRunPage : public CTransferPage {
public:
    CUploadRunPage(UINT templateId, int listId, int logId, const UploadRunKind& kind);

    BOOL OnInitDialog() override;
    void StartRun() override;
    // While the run changes the gateway, Cancel, Escape and the close box ask first.
    BOOL OnQueryCancel() override;
    // Cancel (or a close request) stops the streams; a restore's unpacked files go. A run
    // stopped while it changed the gateway is logged with the file it was at, and the user
    // learns what reached the gateway and which package puts it right.
    void OnCancel() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // From the first upload until the run ends (done or an error).
    bool IsChangingGateway() const { return m_changingGateway; }

    // The row caption of a file: the kind's table (names compared ignoring case), else a
    // blank and the name.
    CString CaptionOf(const char* fileName) const;
    // <datasource folder>/backup/<entry name> and its "temp" folder.
    const CString& GetBackupFolder() const { return m_backupFolder; }
    const CString& GetTempFolder() const { return m_tempFolder; }

protected:
    bool DowngradeError(CTaskItem* item, const XferEventValues& event, CString& prefix, int& image) override;
    bool OnRowDone(int image) override;
    void OnFinalNote() override;
    void OnRunError(const CString& error) override;
    // The entry records the core version of the finished run (the gateway back, and Finish).
    void RecordFinishedRun();
    // At the reboot row, the gateway is back from the run's reboot with every file in place:
    // it answered on its new connection, or an event only a gateway that is back sends came
    // (the reboot row's done event, a final note, an error it logged). The entry records the
    // road's version at once, once a run; the stop question and the run's box read the same
    // flag. Before the reboot row it does nothing.
    void OnGatewayBack() override;
    // Starts the run again when the package path differs from the last one's (byte for
    // byte: two paths that differ in case name two files here); true when it started.
    bool StartIfNewPackage(const CString& path, DWORD runningButtons);
    // The buttons of a finished run.
    virtual DWORD DoneButtons() const = 0;

    CString m_lastPackagePath;

private:
    // A refusal that ends the run before it starts: one row for the package, its log the
    // text (the page keeps showing it after the box), the error image, a stop box.
    void StopRun(const CString& text);
    // The box opens once the loop runs again: a run starts while its page is being shown,
    // and an error arrives in the middle of the transfer document's event.
    void MessageBoxLater(const CString& text, UINT type);
    CString PackagePath() const;
    // The package that puts the gateway back as it was before the run: the backup package
    // of the upgrade's start, or the one being restored.
    CString RestoringPackagePath() const;
    // The run ended while it changed the gateway: stopped by the user (no error), or by
    // the error. When files had reached the gateway, a box and the day's log list them and
    // name the package that puts the gateway right, with what to check first where the
    // reboot ended in an error the gateway reported or without contact, or that the gateway
    // refused to reboot. A gateway back whose configuration report did not come is told as
    // back, with nothing to restore after a stop.
    void ReportUnfinished(const char* error);
    // Reads the row's file from one of the backup folders and queues its upload, then logs
    // the start with the caption and the full path or the file name; false (with the row's
    // log) on failure.
    bool QueueUpload(int row, BackupFolders::Folder folder, const char* name, const char* startFormat, bool showPath);
    // The reboot row is over: its image, the totals, the document closed, the end buttons.
    void FinishRun();
    // A restore's run is over, whatever its outcome: the unpacked backup (the old
    // configuration with its keys) does not stay in the temporary folder.
    void WipeRestoreFolder();
    // The run ended: a stop question still open asks about nothing any more and closes.
    void CloseStopQuestion();

    UploadRunKind m_kind;
    // Held open for the run: files are read through them, never through a path again.
    BackupFolders m_folders;
    CString m_backupFolder;
    CString m_tempFolder;
    bool m_changingGateway = false;
    // The gateway is back from the run's reboot (and the entry recorded this run's version).
    bool m_gatewayBack = false;
    std::vector<std::pair<CString, UINT>> m_laterBoxes;
    // The stop question while it is open: the run's own boxes wait until it has closed.
    fl::MessageBoxCloser m_stopQuestion;
};

// The upgrade's page 8: converted configuration and upgrade package.
class CUploadPage : public CUploadRunPage {
public:
    CUploadPage();
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    CString EntryLogLine() const override { return "Entered Page 8 of 9"; }

protected:
    DWORD DoneButtons() const override { return PSWIZB_BACK | PSWIZB_NEXT; }
};

// The restore road's page 2: the backup package back onto the gateway. (The class name is
// the system's own.)
class CRetoreBackupPage : public CUploadRunPage {
public:
    CRetoreBackupPage();
    BOOL OnSetActive() override;
    LRESULT OnWizardBack() override;
    BOOL OnWizardFinish() override;
    CString EntryLogLine() const override { return "Entered Page 2 of 2"; }

protected:
    DWORD DoneButtons() const override { return PSWIZB_BACK | PSWIZB_FINISH; }
};
