// Page 2 of the upgrade road: the gateway's firmware files and 8.x configuration are
// downloaded one after the other, then the entry writes the backup package. Each file and
// the package are one row of the task list.
#pragma once

#include "app/pages/CTransferPage.h"

constexpr UINT IDD_CREATE_BACKUP_PAGE = 134;
enum : int { IDC_BACKUP_LOG = 1006, IDC_BACKUP_LIST = 1032 };

class CCreateBackupPage : public CTransferPage {
public:
    CCreateBackupPage();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    void OnEntryReleased(CGatewayEntry* entry) override;
    CString EntryLogLine() const override { return "Entered Page 2 of 9"; }
    void StartRun() override;

    CGatewayEntry* GetPageEntry() const { return m_pageEntry; }

protected:
    bool DowngradeError(CTaskItem* item, const XferEventValues& event, CString& prefix, int& image) override;
    bool OnRowDone(int image) override;

private:
    // Asks the transfer document for the row's file.
    void RequestDownload(CTaskItem* item);

    CGatewayEntry* m_pageEntry = nullptr;
};
