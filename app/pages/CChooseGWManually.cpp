/*
 * Turns a name, an address, a role and a path entered by the user into a gateway entry the rest of
 * the road can work on. OnSetActive rebuilds the form for the sheet's mode; OnWizardNext checks
 * the fields in turn, reports problems through Refuse, and then has the sheet create the entry and
 * fills it in. In restore mode the name and the root folder are both derived from the package
 * path, while in upgrade mode the path itself is the root. Going back makes the sheet release the
 * manual entries again.
 */
#include "app/pages/CChooseGWManually.h"

#include <sys/stat.h>

#include "app/CWizardApp.h"
#include "app/DefaultKeys.h"
#include "app/AppHelpers.h"
#include "app/ManualDatasource.h"
#include "app/WizSheet.h"
#include "app/pages/CChooseGWPage.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "mgmtdb/CDataSourceList.h"
#include "mgmtdb/CGatewayEntry.h"
#include "platform/Resources.h"
#include "platform/ui/CommonDialogs.h"

namespace {

enum : UINT {
    IDS_NO_ADDRESS = 25,
    // Formatted with the gateway name, the folder looked for and the root, in that order.
    IDS_PACKAGE_NOT_IN_FOLDER = 26,
    IDS_NO_PATH = 27,
    IDS_NO_PACKAGE = 28,
    IDS_DATASOURCE_KNOWN = 29,
    // Formatted with the path the user gave and then the gateway name twice, for the folder and
    // the file in the expected form.
    IDS_PACKAGE_NOT_IN_FORM = 183,
    IDS_ROLE_GATEWAY = 30,
    IDS_ROLE_MASTER = 31,
    IDS_ROLE_SLAVE = 32,
    IDS_MANUAL_TITLE_UPGRADE = 33,
    IDS_MANUAL_TITLE_RESTORE = 34,
    IDS_LABEL_BACKUP_PATH = 35,
    IDS_HINT_UPGRADE = 36,
    IDS_LABEL_BACKUP_PACKAGE = 37,
    IDS_HINT_RESTORE = 38,
    IDS_MANUAL_SUBTITLE = 39,
};

// A fixed stamp given to each manual entry, in place of the time of its creation.
const char kManualLastModified[] = "2008-03-01 03:01";

bool IsFolder(const char* path) {
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The path up to its last '/' (empty when it has none).
CString Parent(const CString& path) {
    // "/ds/backup/gw/gw.pkg" gives "/ds/backup/gw"; both "/gw.pkg" and "gw.pkg" give an empty
    // string.
    const int slash = path.ReverseFind('/');
    return slash >= 0 ? path.Left(slash) : CString();
}

// The path's last component.
CString LastComponent(const CString& path) { return path.Mid(path.ReverseFind('/') + 1); }

// The four fields of a dotted address; false for anything else.
bool ParseDotted(const char* text, BYTE fields[4]) {
    unsigned a, b, c, d;
    char tail;
    if (!text || sscanf(text, "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4 || a > 255 || b > 255 || c > 255 || d > 255)
        return false;
    fields[0] = BYTE(a), fields[1] = BYTE(b), fields[2] = BYTE(c), fields[3] = BYTE(d);
    return true;
}

}  // namespace

CChooseGWManually::CChooseGWManually() : CWizPage(IDD_CHOOSE_GW_MANUALLY) {}

void CChooseGWManually::DoDataExchange(CDataExchange* pDX) {
    CWizPage::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_MANUAL_NAME, m_name);
    DDX_Control(pDX, IDC_MANUAL_ADDRESS, m_address);
    DDX_Control(pDX, IDC_MANUAL_ROLE, m_role);
    DDX_Text(pDX, IDC_PACKAGE_PATH, m_path);
}

int CChooseGWManually::SheetMode() const {
    auto* sheet = dynamic_cast<WizSheet*>(GetSheet());
    // A page that is not in a WizSheet behaves as in an upgrade.
    return sheet ? sheet->GetMode() : MODE_UPGRADE;
}

CString CChooseGWManually::EntryLogLine() const {
    return SheetMode() == MODE_RESTORE ? "Entered Page 1(b) of 2" : "Entered Page 1(b) of 9";
}

BOOL CChooseGWManually::OnInitDialog() {
    CWizPage::OnInitDialog();
    MapCommand(IDC_BROWSE_PACKAGE, BN_CLICKED, [this] { OnBrowse(); });
    return TRUE;
}

BOOL CChooseGWManually::OnSetActive() {
    auto* sheet = dynamic_cast<WizSheet*>(GetSheet());
    const int mode = SheetMode();
    CGatewayEntry* entry = sheet ? sheet->GetCurrentEntry() : nullptr;
    if (entry) {
        m_name = entry->GetName();
        BYTE f[4] = {0, 0, 0, 0};
        ParseDotted(entry->GetIPAddressText(), f);
        m_address.SetAddress(f[0], f[1], f[2], f[3]);
    }
    // This comes after the name was taken from the entry, so on a change of mode that name is
    // cleared too. A path means a folder in one mode and a package in the other, so it cannot be
    // carried over.
    if (mode != m_pageMode) {
        m_name.Empty();
        m_path.Empty();
        m_pageMode = mode;
    }

    m_role.ResetContent();
    const bool restore = mode == MODE_RESTORE;
    if (restore) {
        m_role.AddItem("", "", 0, -1);
        m_role.SetCurSel(0);
    } else {
        // The items must be added in the order of the MANUAL_ROLE values 0, 1, 2: SetCurSel below
        // and GetCurSel in OnWizardNext use those values as list positions.
        m_role.AddItem(LoadText(IDS_ROLE_GATEWAY), "", MANUAL_ROLE_GATEWAY, -1);
        m_role.AddItem(LoadText(IDS_ROLE_MASTER), "", MANUAL_ROLE_MASTER, -1);
        m_role.AddItem(LoadText(IDS_ROLE_SLAVE), "", MANUAL_ROLE_SLAVE, -1);
        // A cluster member not marked HA_MS_SLAVE is shown as master; an entry of another type, or
        // no entry, as a plain gateway.
        int role = MANUAL_ROLE_GATEWAY;
        if (entry && entry->GetEntryType().CompareNoCase("CLUSTER_MEMBER") == 0)
            role = entry->m_memberType.Compare("HA_MS_SLAVE") == 0 ? MANUAL_ROLE_SLAVE : MANUAL_ROLE_MASTER;
        m_role.SetCurSel(role);
    }
    SetDlgItemText(IDC_PACKAGE_LABEL, LoadText(restore ? IDS_LABEL_BACKUP_PACKAGE : IDS_LABEL_BACKUP_PATH));
    SetDlgItemText(IDC_MANUAL_HINT, LoadText(restore ? IDS_HINT_RESTORE : IDS_HINT_UPGRADE));
    for (int id : {int(IDC_MANUAL_STORE_HINT), int(IDC_MANUAL_KEEP_HINT)})
        if (CWnd* control = GetDlgItem(id)) control->ShowWindow(restore ? SW_HIDE : SW_SHOW);
    // In restore mode the name comes from the package and the entry is made as a plain firewall,
    // so neither field takes input.
    for (int id : {int(IDC_MANUAL_NAME), int(IDC_MANUAL_ROLE)})
        if (CWnd* control = GetDlgItem(id)) control->EnableWindow(!restore);

    UpdateData(FALSE);
    ActivatePage(PSWIZB_BACK | PSWIZB_NEXT, LoadText(restore ? IDS_MANUAL_TITLE_RESTORE : IDS_MANUAL_TITLE_UPGRADE),
                 LoadText(IDS_MANUAL_SUBTITLE), EntryLogLine());
    return CWizPage::OnSetActive();
}

LRESULT CChooseGWManually::OnWizardBack() {
    if (auto* sheet = dynamic_cast<WizSheet*>(GetSheet())) {
        // The chosen entry is cleared before the release, so the sheet is not left pointing at a
        // released entry.
        sheet->SetChosenEntry(nullptr);
        sheet->ReleaseManualEntries();
    }
    return CWizPage::OnWizardBack();
}

void CChooseGWManually::OnBrowse() {
    // Takes over what was typed, so that browsing starts from the path in the field and the later
    // UpdateData(FALSE) does not overwrite edits with old values.
    UpdateData(TRUE);
    if (SheetMode() == MODE_RESTORE) {
        CString chosen;
        if (!BrowseBackupPackage(this, m_path, chosen)) return;
        m_path = chosen;
        // This shows the name at once; OnWizardNext derives it again, since the path can still be
        // edited by hand.
        m_name = GatewayNameOfPackage(chosen);
    } else {
        BrowseForFolder(m_path, this, "Select Path to backup package");
    }
    UpdateData(FALSE);
}

LRESULT CChooseGWManually::Refuse(const CString& text, UINT icon) {
    // The day's log keeps why the page did not go on after the box is gone.
    CWizardApp::Log(text);
    AfxMessageBox(text, MB_OK | icon);
    // -1 keeps the wizard on this page, and returning it from here lets a check in OnWizardNext
    // refuse in a single return statement.
    return -1;
}

LRESULT CChooseGWManually::OnWizardNext() {
    if (!UpdateData(TRUE)) return -1;
    auto* sheet = dynamic_cast<WizSheet*>(GetSheet());
    if (!sheet) return -1;
    const int mode = SheetMode();
    const bool restore = mode == MODE_RESTORE;

    if (restore) {
        // The name field is not the user's to fill here: the name comes from the package,
        // typed or browsed alike, and without a package there is none to ask for.
        if (m_path.IsEmpty()) return Refuse(LoadText(IDS_NO_PACKAGE), MB_ICONSTOP);
        m_name = GatewayNameOfPackage(m_path);
        UpdateData(FALSE);
    }
    // The name becomes file names and contents of the manual datasource in both roads.
    if (const int nameText = CheckManualGatewayName(m_name)) return Refuse(LoadText(nameText), MB_ICONEXCLAMATION);

    BYTE f[4] = {0, 0, 0, 0};
    m_address.GetAddress(f[0], f[1], f[2], f[3]);
    if ((f[0] | f[1] | f[2] | f[3]) == 0) return Refuse(LoadText(IDS_NO_ADDRESS), MB_ICONSTOP);
    CString address;
    address.Format("%u.%u.%u.%u", f[0], f[1], f[2], f[3]);

    if (m_path.IsEmpty()) return Refuse(LoadText(restore ? IDS_NO_PACKAGE : IDS_NO_PATH), MB_ICONSTOP);
    CString root = m_path;
    if (restore) {
        // <root>/backup/<name>/<name>.pkg: a package stored elsewhere has no root to work in,
        // and the user is shown the form the path must have rather than an empty folder.
        const CString entryFolder = Parent(m_path), backupFolder = Parent(entryFolder);
        // For "/data/ds/backup/gw/gw.pkg" the entry folder is "/data/ds/backup/gw", the backup
        // folder "/data/ds/backup" and the root "/data/ds". "/backup/gw/gw.pkg" leaves an empty
        // root and is refused.
        root = Parent(backupFolder);
        if (root.IsEmpty() || LastComponent(entryFolder).CompareNoCase(m_name) != 0 ||
            LastComponent(backupFolder).CompareNoCase("backup") != 0)
            return Refuse(LoadStringFormat(IDS_PACKAGE_NOT_IN_FORM, m_path.GetString(), m_name.GetString(),
                                           m_name.GetString()),
                          MB_ICONSTOP);
        CString folder;
        // The comparison above ignores case, but this path is built with a lower-case "backup" and
        // the package's own spelling of the name. Where the file system tells case apart, a folder
        // can pass there and be refused here.
        folder.Format("%s/backup/%s", root.GetString(), m_name.GetString());
        if (!IsFolder(folder))
            return Refuse(LoadStringFormat(IDS_PACKAGE_NOT_IN_FOLDER, m_name.GetString(), folder.GetString(),
                                           root.GetString()),
                          MB_ICONSTOP);
        // A typing error is corrected here, with the path kept: past this page the restore
        // page has started and made its folders beside the path.
        const CString problem = PackageProblem(m_path, PackageSource::typedPath);
        if (!problem.IsEmpty()) return Refuse(problem, MB_ICONSTOP);
    }
    CString dataSourceName = root;
    // An upgrade path may end in a slash: "/data/ds/" gives the name "ds". For "/" nothing is
    // left, and the next check refuses it.
    dataSourceName.TrimRight("/");
    dataSourceName = LastComponent(dataSourceName);
    if (dataSourceName.IsEmpty()) return Refuse(LoadText(restore ? IDS_NO_PACKAGE : IDS_NO_PATH), MB_ICONSTOP);

    CString line;
    if (restore) {
        line.Format("Selected backup package: %s", m_path.GetString());
        sheet->SetBackupPackagePath(m_path);
    } else {
        line.Format("Selected path: %s", m_path.GetString());
        // An upgrade clears the path, so a package chosen in an earlier restore does not stay in
        // the sheet.
        sheet->SetBackupPackagePath("");
    }
    CWizardApp::Log(line);

    CDataSourceList& dataSources = GetDataSourceList();
    // The name must be free before the sheet creates a datasource under it, because datasources
    // are looked up by name.
    if (dataSources.Find(dataSourceName)) return Refuse(LoadText(IDS_DATASOURCE_KNOWN), MB_ICONSTOP);

    const int selection = m_role.GetCurSel();
    const int cluster = restore ? 0 : (selection == MANUAL_ROLE_MASTER || selection == MANUAL_ROLE_SLAVE);
    const int slave = restore ? 0 : selection == MANUAL_ROLE_SLAVE;
    CGatewayEntry* entry = sheet->CreateManualEntry(dataSourceName, root, m_name, cluster, slave);
    if (!entry) return -1;
    // The new datasource must now be in the list, since CChooseGWPage finds an entry's datasource
    // there by name. If it is not, the page stays with the same text as for a name already taken.
    if (!dataSources.Find(dataSourceName)) return Refuse(LoadText(IDS_DATASOURCE_KNOWN), MB_ICONSTOP);

    if (cluster) {
        // Type and member type use the same strings that OnSetActive reads back to preselect the
        // role.
        entry->SetEntryType("CLUSTER_MEMBER");
        entry->m_memberType = slave ? "HA_MS_SLAVE" : "HA_MS_MASTER";
    } else {
        entry->SetEntryType("FIREWALL");
        entry->m_memberType.Empty();
    }
    entry->SetIPAddressText(address);
    entry->SetParent("GLOBAL");
    entry->m_status = "ACTIVE";
    entry->SetFWConfigVersion("1");
    entry->SetDBConfigVersion("1");
    entry->SetLastModified(kManualLastModified);
    entry->SetModules("FTPALG");
    const DefaultManagementKeys keys = GetDefaultManagementKeys();
    entry->SetKeys(keys.fwEKey, keys.fwHKey, keys.pingEKey, keys.pingHKey);
    // The version follows from the chosen road and is not read from the gateway.
    entry->SetCoreVersion(restore ? "9.00.00" : "8.90.00");
    entry->AddToPingList();
    // The address and the keys have been set by now; the ping comes last so that it works on a
    // completed entry.
    entry->Ping();
    return CWizPage::OnWizardNext();
}
