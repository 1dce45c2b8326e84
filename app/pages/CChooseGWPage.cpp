/*
 * Lists the gateways of an open datasource and offers Next only when the road can go on with the
 * selected one. FillGatewayList walks the entry tree and stores plain entry pointers as row data,
 * which SelectedEntry reads back, so OnEntryReleased has to remove the rows of an entry that goes
 * away. Refills, selection changes, entry changes and browsing lead to EvaluateSelection, which
 * sets the package field, the warning and the wizard buttons. In a restore it derives the package
 * path from the datasource's folder and the gateway's name, unless m_browsedEntry records that the
 * user picked a package for that gateway. The free functions that browse for, check and name a
 * package also serve CChooseGWManually.
 */
#include "app/pages/CChooseGWPage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/AppHelpers.h"
#include "app/CWizardApp.h"
#include "app/WizSheet.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "mgmtdb/CDataSource.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/CGatewayEntry.h"
#include "platform/CFile.h"
#include "platform/Resources.h"
#include "platform/SafeFile.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DC.h"

namespace {

enum : UINT {
    IDS_GW_TITLE_UPGRADE = 40,
    IDS_GW_TITLE_RESTORE = 41,
    IDS_GW_SUBTITLE = 42,
};

// The texts of a package that cannot be restored, by source: missing, not a regular file,
// unreadable (with the system's reason).
struct PackageProblemTexts {
    // The constants below are initialised in this field order. The first two texts are formatted
    // with the path, the unreadable one with the path and the system's reason.
    UINT missing, notRegular, unreadable;
};
constexpr PackageProblemTexts kSelectedGatewayTexts = {180, 181, 182};
constexpr PackageProblemTexts kTypedPathTexts = {189, 190, 191};

const char kPackageFilter[] = "Backup Packages (*.pkg)|*.pkg|All Files (*.*)|*.*||";

// An entry of another type gets no row, but its members are still walked by CollectEntries and can
// be listed.
bool IsListedType(const CString& type) {
    return type.CompareNoCase("CLUSTER") == 0 || type.CompareNoCase("FIREWALL") == 0 ||
           type.CompareNoCase("CLUSTER_MEMBER") == 0;
}

bool IsSlave(const CGatewayEntry* entry) { return entry->m_memberType.CompareNoCase("HA_MS_SLAVE") == 0; }

bool IsFolder(const char* path) {
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// An inactive gateway shows no status even when it is down. RowOverlay uses the empty text as its
// sign for the OK mark, so the column and the mark cannot disagree.
CString StatusText(const CGatewayEntry* entry) { return !entry->IsInactive() && entry->IsDown() ? "Down" : ""; }

CString AddressText(const CGatewayEntry* entry) {
    // A numeric address of 0 is taken as no address, and the host name is shown instead.
    return entry->GetIPAddress() != 0 ? entry->GetIPAddressText() : entry->GetHostName();
}

// The image tells role and inactivity; whether the gateway is down is left to the overlay. A
// cluster member that is not a slave is drawn as master.
int RowImage(const CGatewayEntry* entry) {
    const bool inactive = entry->IsInactive();
    if (entry->GetEntryType().CompareNoCase("CLUSTER_MEMBER") == 0) {
        if (IsSlave(entry)) return inactive ? GW_IMAGE_SLAVE_INACTIVE : GW_IMAGE_SLAVE;
        return inactive ? GW_IMAGE_MASTER_INACTIVE : GW_IMAGE_MASTER;
    }
    return inactive ? GW_IMAGE_GATEWAY_INACTIVE : GW_IMAGE_GATEWAY;
}

int RowOverlay(const CGatewayEntry* entry) { return StatusText(entry).IsEmpty() ? GW_OVERLAY_OK : GW_OVERLAY_DOWN; }

}  // namespace

// Returns true with the path in chosen only if the user confirmed a file that could be opened. On
// a cancel or a failed open chosen is not touched, so callers can keep what they had.
bool BrowseBackupPackage(CWnd* owner, const CString& current, CString& chosen) {
    CString folder, name = current;
    const int slash = current.ReverseFind('/');
    if (slash >= 0) {
        folder = current.Left(slash);
        name = current.Mid(slash + 1);
    }
    // A gateway without a backup yet has no folder of its own: the nearest one above it
    // that exists (the datasource's backup folder, say) is where to look.
    while (!folder.IsEmpty() && !IsFolder(folder)) {
        // Each pass drops one component: "/ds/backup/gw" becomes "/ds/backup", then "/ds", then
        // "/". The root exists as a folder and a relative path ends as an empty string, so the
        // loop stops in both cases.
        const int up = folder.ReverseFind('/');
        folder = up > 0 ? folder.Left(up) : up == 0 ? CString("/") : CString();
    }
    // The dialog opens in the package's folder; the process's own folder stays as it is.
    CFileDialog dialog(TRUE, "pkg", name, OFN_HIDEREADONLY, kPackageFilter, owner);
    if (!folder.IsEmpty()) dialog.SetInitialFolder(folder);
    if (dialog.DoModal() != IDOK) return false;
    const CString path = dialog.GetPathName();
    CFile test;
    CFileException error;
    // A trial open that is closed again at once: a file that cannot be read is reported here,
    // while the user is still choosing.
    if (!test.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error)) {
        AfxMessageBox(error.GetErrorMessage(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    test.Close();
    chosen = path;
    return true;
}

// An empty result means the package could be opened as a regular file at this moment. The source
// only selects which set of texts describes a failure.
CString PackageProblem(const CString& path, PackageSource source) {
    int fd = -1;
    const fl::SafeResult opened = fl::OpenRegularFile(AT_FDCWD, path, O_RDONLY, &fd);
    // errno is saved straight away, because the calls that follow, such as close or the loading of
    // a text, may change it before strerror needs it.
    const int err = errno;
    if (opened == fl::SafeResult::ok) {
        close(fd);
        return CString();
    }
    const PackageProblemTexts& texts =
        source == PackageSource::typedPath ? kTypedPathTexts : kSelectedGatewayTexts;
    if (opened == fl::SafeResult::notFound) return LoadStringFormat(texts.missing, path.GetString());
    if (opened == fl::SafeResult::notRegular) return LoadStringFormat(texts.notRegular, path.GetString());
    return LoadStringFormat(texts.unreadable, path.GetString(), strerror(err));
}

CString GatewayNameOfPackage(const CString& path) {
    CString name = path.Mid(path.ReverseFind('/') + 1);
    // The cut is at the first dot: "/ds/backup/gw1/gw1.pkg" gives "gw1", and so does
    // "gw1.old.pkg". A file name that starts with a dot gives an empty name.
    const int dot = name.Find('.');
    if (dot >= 0) name = name.Left(dot);
    name.TrimLeft("\\");
    name.TrimRight(".\\/");
    return name;
}

CChooseGWPage::CChooseGWPage() : CWizPage(IDD_CHOOSE_GW_PAGE) {}

void CChooseGWPage::DoDataExchange(CDataExchange* pDX) {
    CWizPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_GATEWAY_LIST, m_gatewayList);
    DDX_Control(pDX, IDC_DATASOURCE_COMBO, m_datasourceCombo);
    DDX_Text(pDX, IDC_PACKAGE_PATH, m_packagePath);
    DDX_Check(pDX, IDC_SHOW_INACTIVE, m_showInactive);
}

int CChooseGWPage::SheetMode() const {
    auto* sheet = dynamic_cast<WizSheet*>(GetSheet());
    return sheet ? sheet->GetMode() : MODE_UPGRADE;
}

CString CChooseGWPage::EntryLogLine() const {
    return SheetMode() == MODE_RESTORE ? "Entered Page 1 of 2" : "Entered Page 1 of 9";
}

BOOL CChooseGWPage::OnInitDialog() {
    CWizPage::OnInitDialog();
    MapCommand(IDC_DATASOURCE_COMBO, CBN_SELCHANGE, [this] { OnDatasourceChanged(); });
    MapCommand(IDC_SHOW_INACTIVE, BN_CLICKED, [this] { OnShowInactive(); });
    MapCommand(IDC_BROWSE_PACKAGE, BN_CLICKED, [this] { OnBrowse(); });
    MapNotify(IDC_GATEWAY_LIST, LVN_ITEMCHANGED, [this](NMHDR* header, LRESULT* result) {
        OnGatewayItemChanged(header, result);
    });

    m_gatewayList.ModifyStyle(0, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    m_gatewayList.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    m_gatewayList.SetScrollBarOption(TRUE);
    CreateStatusImageList(&m_statusImages);
    // Images 9 and 10 of the list must be registered as overlays before SetOverlay can refer to
    // them by their overlay numbers.
    m_statusImages.SetOverlayImage(9, GW_OVERLAY_OK);
    m_statusImages.SetOverlayImage(10, GW_OVERLAY_DOWN);
    m_gatewayList.SetImageList(&m_statusImages, LVSIL_SMALL);
    // The positions are recorded before anything is moved. FitMissingPackageText computes from
    // these originals, so repeated calls do not add up.
    m_listRect = ChildRect(IDC_GATEWAY_LIST);
    m_checkRect = ChildRect(IDC_SHOW_INACTIVE);
    m_iconRect = ChildRect(IDC_PACKAGE_MISSING_ICON);
    m_textRect = ChildRect(IDC_PACKAGE_MISSING_TEXT);
    CRect client;
    m_gatewayList.GetClientRect(&client);
    m_gatewayList.InsertColumn(0, "Name", LVCFMT_LEFT, 110);
    m_gatewayList.InsertColumn(1, "Status", LVCFMT_LEFT, 50);
    m_gatewayList.InsertColumn(2, "IP Address", LVCFMT_LEFT, 85);
    // 245 is the sum of the three widths above (110 + 50 + 85). The last column takes what is left
    // beside a vertical scroll bar: a client width of 400 and a bar of 16 give 139.
    m_gatewayList.InsertColumn(3, "Core Version", LVCFMT_LEFT, client.Width() - GetSystemMetrics(SM_CXVSCROLL) - 245);

    CDataSourceList& dataSources = GetDataSourceList();
    for (int i = 0; i < dataSources.GetCount(); ++i) {
        CDataSource* ds = dataSources.GetAt(i);
        // Only open datasources are offered. The item data holds the pointer itself, which
        // SelectedDatasource casts back.
        if (ds && ds->IsOpen()) m_datasourceCombo.AddItem(ds->GetName(), "", reinterpret_cast<uintptr_t>(ds), 0);
    }
    if (m_datasourceCombo.GetCount() > 0) {
        m_datasourceCombo.SetCurSel(0);
        // Selecting an item from code sends no CBN_SELCHANGE, so the first fill has to be called
        // here.
        FillGatewayList(SelectedDatasource());
    }
    return TRUE;
}

CDataSource* CChooseGWPage::SelectedDatasource() const {
    // The result is null while the combo has no widget or no selected item, so callers have to
    // test it.
    if (!m_datasourceCombo.Widget()) return nullptr;
    const int index = m_datasourceCombo.GetCurSel();
    const CTabComboItem* item = m_datasourceCombo.GetItem(index);
    return item ? reinterpret_cast<CDataSource*>(item->m_data) : nullptr;
}

// Each entry is added before its own members, so the list keeps the order of the tree. The
// starting entry is not added, and a null one adds nothing.
void CChooseGWPage::CollectEntries(CGatewayEntry* entry, std::vector<CGatewayEntry*>& out) {
    if (!entry) return;
    for (CGatewayEntry* m = entry->GetFirstMember(); m; m = entry->GetNextMember(m)) {
        out.push_back(m);
        CollectEntries(m, out);
    }
}

void CChooseGWPage::SetOverlay(int row, int overlay) {
    const UINT bits = INDEXTOOVERLAYMASK(overlay);
    // The state is written only when it differs, which spares the list needless changes and their
    // notifications on each refresh.
    if (m_gatewayList.GetItemState(row, LVIS_OVERLAYMASK) != bits)
        m_gatewayList.SetItemState(row, bits, LVIS_OVERLAYMASK);
}

void CChooseGWPage::FillGatewayList(CDataSource* dataSource) {
    if (!dataSource) return;
    m_gatewayList.DeleteAllItems();
    std::vector<CGatewayEntry*> entries;
    CollectEntries(dataSource->m_root, entries);
    const int mode = SheetMode();
    for (CGatewayEntry* entry : entries) {
        if (!IsListedType(entry->GetEntryType())) continue;
        // The check box lifts the version filter as well as the inactive one. With it set, an
        // upgrade also lists gateways from kFirstNineCore on, and EvaluateSelection then withholds
        // Next for them.
        if (!m_showInactive) {
            const uint32_t core = entry->GetCoreVersionNumber();
            if (mode == MODE_UPGRADE && core >= kFirstNineCore) continue;
            if (mode == MODE_RESTORE && core < kFirstNineCore) continue;
        }
        // A cluster is chosen through its members.
        if (entry->GetEntryType().CompareNoCase("CLUSTER") == 0) continue;
        if (entry->IsInactive() && !m_showInactive) continue;
        const int row = m_gatewayList.InsertItem(m_gatewayList.GetItemCount(), entry->GetName(), RowImage(entry));
        if (row < 0) continue;
        m_gatewayList.SetItemText(row, 1, StatusText(entry));
        m_gatewayList.SetItemText(row, 2, AddressText(entry));
        m_gatewayList.SetItemText(row, 3, entry->GetCoreVersion());
        // The row does not own the entry; the pointer is valid only until OnEntryReleased is
        // called for it.
        m_gatewayList.SetItemData(row, reinterpret_cast<DWORD_PTR>(entry));
        SetOverlay(row, RowOverlay(entry));
    }
    // A refill drops the selection: Next must not outlive the row it was offered for.
    if (GetSheet() && GetSheet()->GetActivePage() == this) EvaluateSelection();
}

// Rewrites the rows in place, which keeps the selection. It neither adds nor removes rows, so an
// entry that no longer fits the filters stays until the next FillGatewayList.
void CChooseGWPage::RefreshRows() {
    for (int row = 0; row < m_gatewayList.GetItemCount(); ++row) {
        auto* entry = reinterpret_cast<CGatewayEntry*>(m_gatewayList.GetItemData(row));
        if (!entry || !IsListedType(entry->GetEntryType())) continue;
        const bool cluster = entry->GetEntryType().CompareNoCase("CLUSTER") == 0;
        m_gatewayList.SetItemText(row, 0, entry->GetName());
        m_gatewayList.SetItemText(row, 1, StatusText(entry));
        m_gatewayList.SetItemText(row, 2, AddressText(entry));
        m_gatewayList.SetItemText(row, 3, cluster ? CString() : entry->GetCoreVersion());
        m_gatewayList.SetItemData(row, reinterpret_cast<DWORD_PTR>(entry));
        SetOverlay(row, RowOverlay(entry));
    }
}

void CChooseGWPage::ShowPackageControls(bool show) {
    for (int id : {int(IDC_PACKAGE_LABEL), int(IDC_PACKAGE_PATH), int(IDC_BROWSE_PACKAGE)})
        if (CWnd* control = GetDlgItem(id)) control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CChooseGWPage::ShowMissingPackage(bool show) {
    // Called for hiding too, because that puts the list and the other controls back to their
    // recorded places.
    FitMissingPackageText(show);
    for (int id : {int(IDC_PACKAGE_MISSING_ICON), int(IDC_PACKAGE_MISSING_TEXT)})
        if (CWnd* control = GetDlgItem(id)) control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

CRect CChooseGWPage::ChildRect(int id) const {
    CRect rect;
    if (CWnd* control = GetDlgItem(id)) {
        control->GetWindowRect(&rect);
        // MoveWindow takes a child's position in the parent's client coordinates, so the screen
        // rectangle is converted. A missing control gives an empty rectangle.
        ScreenToClient(&rect);
    }
    return rect;
}

void CChooseGWPage::FitMissingPackageText(bool shown) {
    CWnd* text = GetDlgItem(IDC_PACKAGE_MISSING_TEXT);
    CWnd* check = GetDlgItem(IDC_SHOW_INACTIVE);
    CWnd* icon = GetDlgItem(IDC_PACKAGE_MISSING_ICON);
    if (!text || !check || !icon || m_textRect.IsRectEmpty()) return;
    // Its last line says what to do, and a long datasource path wraps into more lines.
    text->MoveWindow(&m_textRect, FALSE);
    const int needed = shown ? fl::TextHeightForWidth(text) : 0;
    // With a text height of 26 and a list height of 120, a need of 60 grows the text by 34, while
    // a need of 100 is held at 60, half the list. When the text is hidden the need is 0, and the
    // original layout returns.
    const int grow = std::min(std::max(0, needed - m_textRect.Height()), m_listRect.Height() / 2);
    CRect list = m_listRect, box = m_checkRect, mark = m_iconRect, place = m_textRect;
    // The list gives up the space at its bottom, the check box and the icon move up by the same
    // amount, and the text grows upwards with its lower edge fixed.
    list.bottom -= grow;
    box.OffsetRect(0, -grow);
    mark.OffsetRect(0, -grow);
    place.top -= grow;
    m_gatewayList.MoveWindow(&list);
    check->MoveWindow(&box);
    icon->MoveWindow(&mark);
    text->MoveWindow(&place);
}

BOOL CChooseGWPage::OnSetActive() {
    const int mode = SheetMode();
    if (CDataSource* ds = SelectedDatasource()) {
        // In the same mode the rows are only refreshed, which keeps the selection. A change of
        // mode needs a refill, because the version filter depends on it.
        if (mode == m_lastMode) RefreshRows();
        else FillGatewayList(ds);
    }
    // The warning starts hidden; the evaluation at the end of this method shows it again if it
    // still applies.
    ShowMissingPackage(false);
    ShowPackageControls(mode == MODE_RESTORE);
    m_lastMode = mode;
    // The buttons follow the rows as they are now: a refill may have dropped the selection.
    const DWORD buttons = m_gatewayList.GetNextItem(-1, LVNI_SELECTED) >= 0 ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK;
    CString title, subtitle;
    LoadString(mode == MODE_RESTORE ? IDS_GW_TITLE_RESTORE : IDS_GW_TITLE_UPGRADE, title);
    LoadString(IDS_GW_SUBTITLE, subtitle);
    ActivatePage(buttons, title, subtitle, EntryLogLine());
    // A row still selected is judged again, as a click would: coming back to a gateway whose
    // package is missing must not offer Next with an empty package.
    if (SelectedEntry()) EvaluateSelection();
    return CWizPage::OnSetActive();
}

LRESULT CChooseGWPage::OnWizardBack() {
    if (auto* sheet = dynamic_cast<WizSheet*>(GetSheet())) sheet->SetChosenEntry(nullptr);
    return CWizPage::OnWizardBack();
}

LRESULT CChooseGWPage::OnWizardNext() {
    auto* sheet = dynamic_cast<WizSheet*>(GetSheet());
    CGatewayEntry* entry = SelectedEntry();
    // The rest of the road works on the chosen gateway; without one there is nothing to start.
    if (!entry) {
        // Next is withdrawn as well, and -1 keeps the wizard on this page.
        if (sheet) sheet->SetWizardButtons(PSWIZB_BACK);
        return -1;
    }
    if (sheet) sheet->SetChosenEntry(entry);
    CString line;
    if (CDataSource* ds = SelectedDatasource())
        line.Format("Selected datasource: %s (%s)", ds->GetName().GetText(), ds->GetDirectory().GetText());
    else
        line = "Selected datasource: NULL";
    CWizardApp::Log(line);
    const char* entryName = entry->GetName().GetString();
    if (SheetMode() == MODE_RESTORE) {
        if (sheet) sheet->SetBackupPackagePath(m_packagePath);
        line.Format("Restore selected, backup package: %s, Entry: %s", m_packagePath.GetString(), entryName);
    } else {
        if (sheet) sheet->SetBackupPackagePath("");
        line.Format("Upgrade selected, Entry: %s", entryName);
    }
    CWizardApp::Log(line);
    return CWizPage::OnWizardNext();
}

void CChooseGWPage::OnEntryChanged(CGatewayEntry* entry) {
    CWizPage::OnEntryChanged(entry);
    if (!SelectedDatasource()) return;
    // The rows are updated first and the selection is then judged again, so a gateway that has
    // gone down loses Next. The buttons belong to the whole sheet, so they are touched only while
    // this page is the active one.
    RefreshRows();
    if (GetSheet() && GetSheet()->GetActivePage() == this) EvaluateSelection();
}

void CChooseGWPage::OnEntryReleased(CGatewayEntry* entry) {
    CWizPage::OnEntryReleased(entry);
    // The pointer must not outlive the entry: a later entry at the same address would be taken for
    // the one the user browsed for.
    if (entry == m_browsedEntry) m_browsedEntry = nullptr;
    // Going from the last row up keeps the numbers of the rows still to be visited unchanged after
    // a deletion.
    for (int row = m_gatewayList.GetItemCount() - 1; row >= 0; --row)
        if (m_gatewayList.GetItemData(row) == reinterpret_cast<DWORD_PTR>(entry)) m_gatewayList.DeleteItem(row);
}

void CChooseGWPage::OnDatasourceChanged() {
    UpdateData(TRUE);
    // Next is withdrawn before the refill, since the selected row belonged to the datasource just
    // left.
    if (GetSheet()) GetSheet()->SetWizardButtons(PSWIZB_BACK);
    if (CDataSource* ds = SelectedDatasource()) FillGatewayList(ds);
}

void CChooseGWPage::OnShowInactive() {
    UpdateData(TRUE);
    if (CDataSource* ds = SelectedDatasource()) FillGatewayList(ds);
}

void CChooseGWPage::OnGatewayItemChanged(NMHDR* header, LRESULT* result) {
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    // Other state changes, such as a new overlay, send the same notification; only a row that
    // gains focus and selection together, or one that loses its selection, is acted on.
    const bool deselected = (change->uOldState & LVIS_SELECTED) && !(change->uNewState & LVIS_SELECTED);
    if (change->uNewState == (LVIS_FOCUSED | LVIS_SELECTED) || deselected) {
        // A row left without a selection takes Next and its package with it.
        if (m_gatewayList.GetNextItem(-1, LVNI_SELECTED) >= 0) EvaluateSelection();
        else ShowNoSelection();
    }
    *result = 0;
}

CGatewayEntry* CChooseGWPage::SelectedEntry() const {
    const int row = m_gatewayList.GetNextItem(-1, LVNI_SELECTED);
    return row >= 0 ? reinterpret_cast<CGatewayEntry*>(m_gatewayList.GetItemData(row)) : nullptr;
}

void CChooseGWPage::ShowNoSelection() {
    // No gateway, no package: an earlier row's path or problem would read as the next one's.
    // Only the field is written; the other controls stay as the user left them. A package
    // browsed for goes with the field, so a row chosen again shows its own.
    m_browsedEntry = nullptr;
    m_packagePath.Empty();
    SetDlgItemText(IDC_PACKAGE_PATH, m_packagePath);
    ShowMissingPackage(false);
    if (GetSheet()) GetSheet()->SetWizardButtons(PSWIZB_BACK);
}

void CChooseGWPage::EvaluateSelection() {
    CPropertySheet* sheet = GetSheet();
    if (!sheet) return;
    CGatewayEntry* entry = SelectedEntry();
    // A browsed package counts only for the gateway it was chosen for; selecting another row drops
    // it.
    if (entry != m_browsedEntry) m_browsedEntry = nullptr;
    if (!entry) return ShowNoSelection();
    CDataSource* ds = GetDataSourceList().Find(entry->GetDataSourceName());
    if (!ds) return sheet->SetWizardButtons(PSWIZB_BACK);
    const int mode = SheetMode();
    if (mode == MODE_UPGRADE && entry->GetCoreVersionNumber() >= kFirstNineCore)
        return sheet->SetWizardButtons(PSWIZB_BACK);

    // A gateway that is down can be selected but not taken further.
    const bool canGoOn = entry->GetEntryType().CompareNoCase("CLUSTER") != 0 && !entry->IsDown();
    bool packageFound = true;
    if (mode == MODE_RESTORE) {
        CString directory = ds->GetDirectory().GetText();
        // A trailing slash is dropped so that the path has no double one: "/data/ds/" and "gw1"
        // give "/data/ds/backup/gw1/gw1.pkg".
        if (!directory.IsEmpty() && directory[directory.GetLength() - 1] == '/')
            directory = directory.Left(directory.GetLength() - 1);
        m_expectedPackagePath.Format("%s/backup/%s/%s.pkg", directory.GetString(), entry->GetName().GetString(),
                                     entry->GetName().GetString());
        // A package the user browsed for this gateway is the one to restore.
        if (!m_browsedEntry) {
            m_packagePath = m_expectedPackagePath;
            // The package is not checked for a gateway that cannot go on: Next stays closed
            // anyway, and no warning about a package is shown.
            const CString problem = canGoOn ? PackageProblem(m_packagePath) : CString();
            if (!problem.IsEmpty()) {
                packageFound = false;
                // The field is emptied so that no unusable path can be taken for a choice.
                // m_expectedPackagePath keeps the path, and OnBrowse starts from it.
                m_packagePath.Empty();
                if (CWnd* text = GetDlgItem(IDC_PACKAGE_MISSING_TEXT)) {
                    text->SetWindowText(problem);
                    // The tip carries the whole text, as the room the label can grow into is
                    // limited.
                    fl::SetToolTip(text, problem);
                }
            }
        }
        UpdateData(FALSE);
    }
    ShowPackageControls(mode == MODE_RESTORE);
    // This has to follow SetWindowText above, because the height is measured from the text the
    // control holds.
    ShowMissingPackage(!packageFound);
    sheet->SetWizardButtons(canGoOn && packageFound ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
    sheet->RedrawWindow();
}

void CChooseGWPage::OnBrowse() {
    UpdateData(TRUE);
    CString chosen;
    // A cancelled dialog or an unreadable file leaves the path, the warning and the buttons as
    // they were.
    if (!BrowseBackupPackage(this, m_packagePath.IsEmpty() ? m_expectedPackagePath : m_packagePath, chosen)) return;
    m_packagePath = chosen;
    UpdateData(FALSE);
    // The page's own advice for a missing package is to browse for one: a package that was
    // chosen and can be read is the selected gateway's, and the page lets it go on.
    m_browsedEntry = SelectedEntry();
    if (m_browsedEntry && SheetMode() == MODE_RESTORE) EvaluateSelection();
}
