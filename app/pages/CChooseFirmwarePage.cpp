/*
 * Finds an upgrade package that fits the current gateway, preselects it and lets the user take
 * another. CheckPackage is the common core: the folder scan, the browse button and Next each pass
 * a path through it and act on the step it reached, so a file is opened and verified anew every
 * time. OnInitDialog must set m_platform from the entry's configuration before it scans, because
 * the preselection compares against it. m_packagePath carries the choice between the methods and
 * is exchanged with the edit by UpdateData. Next hands it to the sheet after its checks have
 * passed.
 */
#include "app/pages/CChooseFirmwarePage.h"

#include <sys/stat.h>

#include "app/AppHelpers.h"
#include "app/CWizardApp.h"
#include "mgmtdb/CGatewayEntry.h"
#include "app/WizSheet.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "link/packages/CPackage.h"
#include "platform/FileSystem.h"
#include "platform/Resources.h"
#include "platform/Settings.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/WinApp.h"

namespace {

enum : UINT {
    // The open and verify texts are formatted with the path and the package's error text, the
    // other-platform text with the path alone; the not-compatible text is loaded as it stands. A
    // changed string must keep matching these arguments.
    IDS_PACKAGE_OPEN_FAILED = 16,
    IDS_PACKAGE_VERIFY_FAILED = 17,
    IDS_PACKAGE_OTHER_PLATFORM = 18,
    IDS_FIRMWARE_TITLE = 19,
    IDS_FIRMWARE_SUBTITLE = 20,
    IDS_PACKAGE_NOT_COMPATIBLE = 21,
};

const char kTooOld[] = "Error: Core version to old in package %s.\r\n9.15.00 or newer required";
const char kFilter[] = "Upgrade Packages (*.upg)|*.upg|All Files (*.*)|*.*||";

bool IsFile(const char* path) {
    // stat follows symbolic links, so a link to a regular file counts as a file; a null or empty
    // path, a folder or a failed stat does not.
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool EndsWithUpg(const CString& name) {
    // Case is ignored, so "A.UPG" passes as well as "a.upg".
    return name.GetLength() >= 4 && name.Right(4).CompareNoCase(".upg") == 0;
}

CString TooOldText(const char* path) {
    CString text;
    text.Format(kTooOld, path);
    return text;
}

// One package looked at: opened, verified, its platform and core version read.
struct PackageCheck {
    enum Step { openFailed, verifyFailed, verified } step = openFailed;
    CString error;
    // -1 is none of the FW_PLATFORM values, so a platform never filled in cannot match a gateway,
    // not even FW_PLATFORM_NONE, which is 0.
    int platform = -1;
    uint32_t core = 0;
};

// Each exit after a failed or finished check resets the package first, so callers get plain values
// and no open package. The version is only read here; comparing it with kNewestRefusedCore is left
// to the caller.
PackageCheck CheckPackage(const char* path, bool logOpened) {
    PackageCheck check;
    CPackage package;
    if (!package.Create(path, FALSE, 0)) {
        check.error = package.GetErrorText();
        package.Reset(FALSE);
        return check;
    }
    if (logOpened) {
        CString line;
        line.Format("Upgrade Package \"%s\" initialized", path);
        CWizardApp::Log(line);
    }
    CString models;
    int kind = 0;
    DWORD extra = 0;
    if (!package.Verify(models, check.platform, kind, extra)) {
        check.step = PackageCheck::verifyFailed;
        check.error = package.GetErrorText();
        package.Reset(FALSE);
        return check;
    }
    check.step = PackageCheck::verified;
    check.core = CGatewayEntry::ParseCoreVersion(package.GetVersion());
    package.Reset(FALSE);
    return check;
}

}  // namespace

CChooseFirmwarePage::CChooseFirmwarePage() : CWizPage(IDD_CHOOSE_FIRMWARE_PAGE) {}

void CChooseFirmwarePage::DoDataExchange(CDataExchange* pDX) {
    CWizPage::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_PACKAGE_PATH, m_packagePath);
}

CString CChooseFirmwarePage::PackageFolder() {
    // An installed program's parent folder is a system folder: the setting may name another.
    CString folder = GetProgramDirectory();
    // The result is not normalised: a program folder "/opt/app" gives the default "/opt/app/..".
    if (folder.IsEmpty() || folder[folder.GetLength() - 1] != '/') folder += "/";
    folder += "..";
    return fl::GetSettingString(fl::kSettingPackageDir, folder);
}

BOOL CChooseFirmwarePage::OnInitDialog() {
    CWizPage::OnInitDialog();
    MapCommand(IDC_BROWSE_PACKAGE, BN_CLICKED, [this] { OnBrowse(); });
    MapCommand(IDC_PACKAGE_PATH, EN_CHANGE, [this] { SetButtonsByFile(); });
    CWaitCursor wait;

    // IXP is asked first, so a configuration with both capabilities counts as IXP. Without a
    // sheet, an entry or a CFWCfg document the platform stays FW_PLATFORM_NONE.
    m_platform = FW_PLATFORM_NONE;
    auto* sheet = dynamic_cast<WizSheet*>(GetSheet());
    CGatewayEntry* entry = sheet ? sheet->GetCurrentEntry() : nullptr;
    if (CFWCfg* cfg = entry ? dynamic_cast<CFWCfg*>(entry->GetCfgDocument()) : nullptr) {
        if (cfg->HasCapability("IXP")) m_platform = FW_PLATFORM_IXP;
        else if (cfg->HasCapability("X86")) m_platform = FW_PLATFORM_X86;
    }

    // The listing comes sorted, so "a later match" is the same on every machine.
    CFileFind finder;
    BOOL more = finder.FindFile(PackageFolder() + "/*");
    while (more) {
        // FindNextFile steps to a file and tells whether another follows, so the body must still
        // handle the file for which it returns FALSE.
        more = finder.FindNextFile();
        if (finder.IsDirectory() || !EndsWithUpg(finder.GetFileName())) continue;
        const CString path = finder.GetFilePath();
        const PackageCheck check = CheckPackage(path, true);
        if (check.step == PackageCheck::openFailed) {
            CWizardApp::Log(LoadStringFormat(IDS_PACKAGE_OPEN_FAILED, path.GetString(), check.error.GetString()));
            continue;
        }
        if (check.step == PackageCheck::verifyFailed) {
            CWizardApp::Log(LoadStringFormat(IDS_PACKAGE_VERIFY_FAILED, path.GetString(), check.error.GetString()));
            continue;
        }
        if (check.core > kNewestRefusedCore) {
            CString line;
            line.Format("Upgrade Package \"%s\" verified ok", path.GetString());
            CWizardApp::Log(line);
            line.Format("Upgrade Package \"%s\" cleaned up", path.GetString());
            CWizardApp::Log(line);
            // Each match replaces the one before: if a.upg and b.upg both fit, b.upg stays
            // selected. Packages for another platform are logged as verified but not selected.
            if (check.platform == m_platform) m_packagePath = path;
        } else {
            CWizardApp::Log(TooOldText(path));
        }
    }
    UpdateData(FALSE);
    return TRUE;
}

void CChooseFirmwarePage::SetButtonsByFile() {
    CPropertySheet* sheet = GetSheet();
    if (!sheet) return;
    CString path;
    // The text is read from the control and not from m_packagePath, which lags behind while the
    // user types.
    GetDlgItemText(IDC_PACKAGE_PATH, path);
    sheet->SetWizardButtons(IsFile(path) ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
}

BOOL CChooseFirmwarePage::OnSetActive() {
    CString title, subtitle;
    LoadString(IDS_FIRMWARE_TITLE, title);
    LoadString(IDS_FIRMWARE_SUBTITLE, subtitle);
    ActivatePage(IsFile(m_packagePath) ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK, title, subtitle, EntryLogLine());
    return CWizPage::OnSetActive();
}

void CChooseFirmwarePage::Refuse(const CString& text) {
    CWizardApp::Log(text);
    AfxMessageBox(text, MB_OK | MB_ICONSTOP);
}

void CChooseFirmwarePage::OnBrowse() {
    // Fetches a path typed by hand, so that the dialog starts from it.
    if (!UpdateData(TRUE)) return;
    CString folder, name = m_packagePath;
    const int slash = m_packagePath.ReverseFind('/');
    // "/pkgs/a.upg" splits into folder "/pkgs" and name "a.upg"; a path without a slash stays
    // whole as the name and sets no initial folder.
    if (slash >= 0) {
        folder = m_packagePath.Left(slash);
        name = m_packagePath.Mid(slash + 1);
    }
    // The dialog opens in the package's folder; the process's own folder stays as it is.
    CFileDialog dialog(TRUE, "upg", name, OFN_HIDEREADONLY, kFilter, this);
    if (!folder.IsEmpty()) dialog.SetInitialFolder(folder);
    if (dialog.DoModal() != IDOK) return;
    const CString chosen = dialog.GetPathName();

    const PackageCheck check = CheckPackage(chosen, false);
    if (check.step == PackageCheck::openFailed)
        return Refuse(LoadStringFormat(IDS_PACKAGE_OPEN_FAILED, chosen.GetString(), check.error.GetString()));
    if (check.step == PackageCheck::verifyFailed)
        return Refuse(LoadStringFormat(IDS_PACKAGE_VERIFY_FAILED, chosen.GetString(), check.error.GetString()));
    // Like the refusals above, this one returns before m_packagePath is assigned, so the previous
    // path stays in place.
    if (check.platform != m_platform) {
        CString text;
        LoadString(IDS_PACKAGE_NOT_COMPATIBLE, text);
        return Refuse(text);
    }
    // The version is checked on Next.
    m_packagePath = chosen;
    // The edit must hold the new path before SetButtonsByFile runs, because that method reads the
    // control.
    UpdateData(FALSE);
    SetButtonsByFile();
}

LRESULT CChooseFirmwarePage::OnWizardNext() {
    if (!UpdateData(TRUE)) return -1;
    // The path may have been typed, or the file changed since it was chosen, so no earlier result
    // is reused. Each -1 below keeps the wizard on this page.
    const PackageCheck check = CheckPackage(m_packagePath, false);
    if (check.step == PackageCheck::openFailed) {
        Refuse(LoadStringFormat(IDS_PACKAGE_OPEN_FAILED, m_packagePath.GetString(), check.error.GetString()));
        return -1;
    }
    if (check.step == PackageCheck::verifyFailed) {
        Refuse(LoadStringFormat(IDS_PACKAGE_VERIFY_FAILED, m_packagePath.GetString(), check.error.GetString()));
        return -1;
    }
    if (check.platform != m_platform) {
        Refuse(LoadStringFormat(IDS_PACKAGE_OTHER_PLATFORM, m_packagePath.GetString()));
        return -1;
    }
    // The limit itself is refused: 9149999 stops here, 9150000 goes on.
    if (check.core <= kNewestRefusedCore) {
        Refuse(TooOldText(m_packagePath));
        return -1;
    }
    if (auto* sheet = dynamic_cast<WizSheet*>(GetSheet())) sheet->SetUpgradePackagePath(m_packagePath);
    CString line;
    line.Format("FIRMWARE: %s", m_packagePath.GetString());
    CWizardApp::Log(line);
    return CWizPage::OnWizardNext();
}
