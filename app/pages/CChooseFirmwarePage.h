// Page 7 of the upgrade road: the 9.x upgrade package. When its window is made it scans
// the package folder, verifies every package and preselects one built for the gateway's
// platform; the user may browse for another. Next accepts only a package that verifies,
// fits the platform and carries core 9.15.00 or newer.
#pragma once

#include <cstdint>

#include "app/pages/CWizPage.h"

constexpr UINT IDD_CHOOSE_FIRMWARE_PAGE = 141;
// Platforms of gateways and of packages.
enum : int { FW_PLATFORM_NONE = 0, FW_PLATFORM_IXP = 1, FW_PLATFORM_X86 = 2 };
// Core versions above this number (9.15.00 and newer) are accepted.
constexpr uint32_t kNewestRefusedCore = 9149999;

class CChooseFirmwarePage : public CWizPage {
public:
    CChooseFirmwarePage();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnBrowse();
    CString EntryLogLine() const override { return "Entered Page 7 of 9"; }

    // The folder scanned for packages: the setting PackageDir, else the parent of the
    // program's folder.
    static CString PackageFolder();
    int GetPlatform() const { return m_platform; }

    CString m_packagePath;

private:
    // Back and Next while a file exists at the path in the edit, else Back only.
    void SetButtonsByFile();
    void Refuse(const CString& text);

    int m_platform = FW_PLATFORM_NONE;
};
