// Page 5 of the upgrade road: a memory log receiver, the console port device and the default
// IKE and IPsec algorithm lists go into the gateway's configuration, and the user chooses
// whether the gateway decides its advanced settings itself.
#pragma once

#include "app/pages/CWizPage.h"

class CFWCfg;

constexpr UINT IDD_ADDITIONAL_CFG2_PAGE = 146;
enum : int { IDC_USE_DEFAULT_SETTINGS = 1012, IDC_USE_MEMLOG = 1013 };

class CAdditionalCfg2Page : public CWizPage {
public:
    CAdditionalCfg2Page();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    void DoDataExchange(CDataExchange* pDX) override;
    CString EntryLogLine() const override { return "Entered Page 5 of 9"; }

    // The fragment of the four algorithm lists that the document lacks (empty when it has
    // all four or lacks either section).
    static CString AlgorithmListsXml(CFWCfg* document);

    int m_useDefaults = 1;
    int m_memlog = 1;

private:
    // The current entry's document, taken again when the sheet's document changed since.
    void TakeDocument();

    CFWCfg* m_document = nullptr;
    unsigned m_generation = 0;
};
