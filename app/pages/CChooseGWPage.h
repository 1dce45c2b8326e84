// Page 1 of both roads: a datasource of the management product and one of its gateways;
// to restore, also the gateway's backup package, looked up in the datasource's backup
// folder or browsed for. Rows follow their entries' status as the ping reports it.
#pragma once

#include <vector>

#include "app/controls/CListCtrlEx.h"
#include "app/controls/CTabCombo.h"
#include "app/pages/CWizPage.h"

class CDataSource;

constexpr UINT IDD_CHOOSE_GW_PAGE = 129;
enum : int {
    IDC_DATASOURCE_COMBO = 1000,
    IDC_GATEWAY_LIST = 1002,
    IDC_SHOW_INACTIVE = 1003,
    IDC_PACKAGE_MISSING_ICON = 1029,
    IDC_PACKAGE_MISSING_TEXT = 1027,
    IDC_PACKAGE_LABEL = 1028,
};
// Entries at or above this core version run 9.x.
constexpr uint32_t kFirstNineCore = 9000000;

// Row images of the status image list.
enum : int {
    GW_IMAGE_GATEWAY = 1,
    GW_IMAGE_GATEWAY_INACTIVE = 2,
    GW_IMAGE_MASTER = 5,
    GW_IMAGE_MASTER_INACTIVE = 6,
    GW_IMAGE_SLAVE = 7,
    GW_IMAGE_SLAVE_INACTIVE = 8,
};
// Overlays: 1 the entry answers or is inactive, 2 it is down.
enum : int { GW_OVERLAY_OK = 1, GW_OVERLAY_DOWN = 2 };

// The open-file dialog for a backup package, opened in the folder of `current` (or the
// nearest folder above it that exists) with its file name. True when a file was chosen and
// can be read; a file that cannot be read is reported to the user (false).
bool BrowseBackupPackage(CWnd* owner, const CString& current, CString& chosen);
// Whose backup package is judged: the selected gateway's (the gateway page), or a path the
// user typed or browsed for (the manual page, which has no list to pick from).
enum class PackageSource { selectedGateway, typedPath };
// Why the backup package at `path` cannot be restored, as a text naming the path and the
// reason (missing, not a regular file, unreadable) and what to do for that source; empty
// when it can be read. A pipe is never waited on.
CString PackageProblem(const CString& path, PackageSource source = PackageSource::selectedGateway);
// The gateway's name a backup package path gives: its file name up to the first '.', with
// backslashes trimmed from its left and dots, backslashes and slashes from its right.
CString GatewayNameOfPackage(const CString& path);

class CChooseGWPage : public CWizPage {
public:
    CChooseGWPage();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardBack() override;
    LRESULT OnWizardNext() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnEntryChanged(CGatewayEntry* entry) override;
    // A released entry's row goes: rows never point at an entry that is gone.
    void OnEntryReleased(CGatewayEntry* entry) override;
    CString EntryLogLine() const override;

    void OnDatasourceChanged();
    void OnShowInactive();
    void OnGatewayItemChanged(NMHDR* header, LRESULT* result);
    void OnBrowse();

    // Every entry under the entry, depth first, members in member order.
    static void CollectEntries(CGatewayEntry* entry, std::vector<CGatewayEntry*>& out);
    void FillGatewayList(CDataSource* dataSource);
    void RefreshRows();
    void EvaluateSelection();

    CListCtrlEx& GetGatewayList() { return m_gatewayList; }
    CTabCombo& GetDatasourceCombo() { return m_datasourceCombo; }
    CImageList& GetStatusImages() { return m_statusImages; }

    int m_showInactive = 0;
    // Restore: the package restored, as the read-only field shows it.
    CString m_packagePath;

private:
    CDataSource* SelectedDatasource() const;
    int SheetMode() const;
    void SetOverlay(int row, int overlay);
    void ShowPackageControls(bool show);
    void ShowMissingPackage(bool show);
    // The package's problem text shows every line: it grows upwards from its place above the
    // package field, and the list above it gives the room (all back as laid out when hidden).
    void FitMissingPackageText(bool shown);
    CRect ChildRect(int id) const;
    CGatewayEntry* SelectedEntry() const;
    // Nothing selected: the package field empty, its problem hidden, Back only.
    void ShowNoSelection();

    CListCtrlEx m_gatewayList;
    CTabCombo m_datasourceCombo;
    CImageList m_statusImages;
    int m_lastMode = 0;
    // Where the selected gateway's own package is (or would be): Browse starts there when
    // the field is empty.
    CString m_expectedPackagePath;
    // The gateway the user browsed a package for: its package stays until another row is
    // picked or the selection goes, also when the gateway's status changes.
    CGatewayEntry* m_browsedEntry = nullptr;
    // The layout's places of the list, the check box, the icon and the text under them.
    CRect m_listRect, m_checkRect, m_iconRect, m_textRect;
};
