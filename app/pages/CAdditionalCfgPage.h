// Page 3 of the upgrade road: administrator access to the upgraded gateway through its web
// interface (HTTP and HTTPS) and through SSH, each from a network and an interface of the
// configuration, with the remote-administration settings and the web interface's own
// certificate that go with it.
#pragma once

#include "app/controls/CTabCombo.h"
#include "app/pages/CWizPage.h"

class CFWCfg;
class CFWCfgItem;

constexpr UINT IDD_ADDITIONAL_CFG_PAGE = 132;
enum : int {
    IDC_ALLOW_WEBUI = 1009,
    IDC_ALLOW_SSH = 1010,
    IDC_WEBUI_NETWORK = 1013,
    IDC_WEBUI_INTERFACE = 1014,
    IDC_SSH_NETWORK = 1015,
    IDC_HTTP_PORT = 1016,
    IDC_SSH_INTERFACE = 1017,
    IDC_HTTPS_PORT = 1018,
};

class CAdditionalCfgPage : public CWizPage {
public:
    CAdditionalCfgPage();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    void DoDataExchange(CDataExchange* pDX) override;
    CString EntryLogLine() const override { return "Entered Page 3 of 9"; }

    void OnWebUIClicked();
    void OnSSHClicked();

    // The objects Next chose (null before it and after each activation).
    CFWCfgItem* GetWebNetworkObject() const { return m_objects[0]; }
    CFWCfgItem* GetWebInterfaceObject() const { return m_objects[1]; }
    CFWCfgItem* GetSshNetworkObject() const { return m_objects[2]; }
    CFWCfgItem* GetSshInterfaceObject() const { return m_objects[3]; }

    CTabCombo m_webNetwork;
    CTabCombo m_webInterface;
    CTabCombo m_sshNetwork;
    CTabCombo m_sshInterface;
    int m_ssh = 0;
    int m_web = 0;
    UINT m_httpPort = 80;
    UINT m_httpsPort = 443;

private:
    // Takes the current entry's document and fills and presets the controls from it.
    void TakeDocument();
    // The item of the combo's selection; for a network only while the field shows the
    // item's name, else the object the document finds for the field's text.
    CFWCfgItem* ChosenObject(CTabCombo& combo, bool network);
    // The collision of the web ports with a user-authentication rule: its refusal text, or empty.
    CString PortCollision() const;
    void WriteSettings(bool web, const CString& certificateName);

    CFWCfg* m_document = nullptr;
    unsigned m_generation = 0;
    CFWCfgItem* m_objects[4] = {};
};
