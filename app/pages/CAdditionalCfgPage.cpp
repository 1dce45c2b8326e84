#include "app/pages/CAdditionalCfgPage.h"

#include <functional>

#include "app/AppHelpers.h"
#include "app/CWizardApp.h"
#include "app/WizSheet.h"
#include "app/pages/CAdditionalCfgBPage.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgAutoObjectsSect.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/core/CFWCfgSettingsSect.h"
#include "cfgmodel/auth/CFWCfgUserAuthRule.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/helpers/LoadStringFormat.h"
#include "cfgmodel/monitors/CFWCfgRemotes.h"
#include "link/crypto/CryptoUtil.h"
#include "mgmtdb/CGatewayEntry.h"
#include "platform/ui/CommonDialogs.h"

namespace {

enum : UINT {
    IDS_ADMIN_NOT_ADDED = 1,
    IDS_NO_ADMIN_ACCESS = 9,
    IDS_HTTP_COLLISION = 10,
    IDS_HTTPS_COLLISION = 11,
    IDS_BAD_WEBUI = 12,
    IDS_BAD_SSH = 13,
    IDS_CFG_TITLE = 14,
    IDS_CFG_SUBTITLE = 15,
    IDS_WEB_PORTS_COLLIDE = 121,
    IDS_UNKNOWN_NETWORK = 184,
};
enum : uint16_t { SETTING_YES_NO = 2, SETTING_NUMBER = 3, SETTING_TEXT = 4 };
constexpr UINT kDefaultHttpPort = 80, kDefaultHttpsPort = 443;
constexpr uint16_t kClosedHttpPort = 8080, kClosedHttpsPort = 4443;
constexpr const char kCertificateName[] = "HTTPS";

const char* const kInterfaceSections[] = {"IFACES",         "LOOPBACKIFACES",       "GREIFACES",
                                          "PPPOEIFACES",    "PPTPL2TPIFACES",       "PPTPL2TPSERVERIFACES",
                                          "VLAN",           "VPNIFACES",            "IFACEGROUPS"};

// The first enabled remote-management entry with configuration rights, or null.
CFWCfgRemoteMgmt* ConfigureRemote(CFWCfg* document) {
    auto* remotes = dynamic_cast<CFWCfgRemotesSect*>(document->FindSection("REMOTES"));
    return remotes ? remotes->FindConfigureEntry() : nullptr;
}

using ValueOf = std::function<CFWCfgSettingValue*(CFWCfgSettingsSect&)>;

// Gives a setting the sheet created in RemoteAdmin its kind, name, description and value, so
// that it is written; false when there is no setting or no value.
bool SetCreatedSetting(CFWCfgItem* item, uint16_t kind, const char* name, const char* description,
                       const ValueOf& valueOf) {
    auto* setting = dynamic_cast<CFWCfgSetting*>(item);
    auto* group = setting ? dynamic_cast<CFWCfgSettingsGroup*>(setting->GetSection()) : nullptr;
    CFWCfgSettingsSect* settings = group ? group->GetSettings() : nullptr;
    CFWCfgSettingValue* value = settings ? valueOf(*settings) : nullptr;
    if (!value) return false;
    setting->SetType(kind);
    setting->SetIsSet(1);
    setting->SetDynamic(0);
    setting->SetName(name);
    setting->SetDescriptionText(description);
    setting->SetValue(value);
    // The wizard's own value (a certificate it creates, a port the user typed): the converter
    // does not question it as it does values of the 8.x configuration.
    setting->SetProgramValue(1);
    setting->SetModified(1);
    return true;
}

// A setting an earlier Next created and this one does not want: left out of the writing.
void DropCreatedSetting(CFWCfgItem* item) {
    if (auto* setting = dynamic_cast<CFWCfgSetting*>(item)) {
        setting->SetIsSet(0);
        setting->SetDynamic(1);
        setting->SetModified(1);
    }
}

}  // namespace

CAdditionalCfgPage::CAdditionalCfgPage() : CWizPage(IDD_ADDITIONAL_CFG_PAGE) {}

void CAdditionalCfgPage::DoDataExchange(CDataExchange* pDX) {
    CWizPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_WEBUI_NETWORK, m_webNetwork);
    DDX_Control(pDX, IDC_WEBUI_INTERFACE, m_webInterface);
    DDX_Control(pDX, IDC_SSH_NETWORK, m_sshNetwork);
    DDX_Control(pDX, IDC_SSH_INTERFACE, m_sshInterface);
    DDX_Check(pDX, IDC_ALLOW_SSH, m_ssh);
    DDX_Check(pDX, IDC_ALLOW_WEBUI, m_web);
    DDX_Text(pDX, IDC_HTTP_PORT, m_httpPort);
    DDV_MinMaxUInt(pDX, m_httpPort, 1, 65535);
    DDX_Text(pDX, IDC_HTTPS_PORT, m_httpsPort);
    DDV_MinMaxUInt(pDX, m_httpsPort, 1, 65535);
}

BOOL CAdditionalCfgPage::OnInitDialog() {
    CWizPage::OnInitDialog();
    MapCommand(IDC_ALLOW_WEBUI, BN_CLICKED, [this] { OnWebUIClicked(); });
    MapCommand(IDC_ALLOW_SSH, BN_CLICKED, [this] { OnSSHClicked(); });
    TakeDocument();
    return TRUE;
}

void CAdditionalCfgPage::TakeDocument() {
    auto* sheet = dynamic_cast<WizSheet*>(GetSheet());
    CGatewayEntry* entry = sheet ? sheet->GetCurrentEntry() : nullptr;
    m_document = entry ? dynamic_cast<CFWCfg*>(entry->GetCfgDocument()) : nullptr;
    m_generation = sheet ? sheet->GetDocumentGeneration() : 0;
    m_web = m_ssh = 0;
    for (CTabCombo* combo : {&m_webNetwork, &m_webInterface, &m_sshNetwork, &m_sshInterface}) {
        combo->ResetContent();
        combo->SelectName("");
    }
    if (m_document) {
        CString network, iface;
        if (CFWCfgRemoteMgmt* remote = ConfigureRemote(m_document)) {
            m_web = m_ssh = 1;
            if (CFWCfgItem* object = remote->GetNetwork()) network = NetworkText(object);
            iface = remote->GetIfaceText();
            iface.Trim();
            // The 8.x word for every interface is the 9.x interface "any".
            if (iface.CompareNoCase("all") == 0) iface = "any";
        }
        CFWCfgSect* netObjects = m_document->FindSection("NETOBJECTS");
        CStringArray interfaceSections;
        for (const char* name : kInterfaceSections) interfaceSections.Add(name);
        for (CTabCombo* combo : {&m_webNetwork, &m_sshNetwork})
            FillComboFromSection(combo, netObjects, nullptr, COMBO_ADDRESS_OBJECTS, network, TRUE, 0);
        for (CTabCombo* combo : {&m_webInterface, &m_sshInterface})
            FillComboFromSections(m_document, combo, interfaceSections, iface, 0, TRUE);
    }
    UpdateData(FALSE);
    OnWebUIClicked();
    OnSSHClicked();
}

// The check boxes are read alone, so that a half-typed port does not bring up its range
// message when a box is clicked.
void CAdditionalCfgPage::OnWebUIClicked() {
    if (auto* box = dynamic_cast<CButton*>(GetDlgItem(IDC_ALLOW_WEBUI))) m_web = box->GetCheck() == BST_CHECKED;
    for (int id : {int(IDC_WEBUI_NETWORK), int(IDC_WEBUI_INTERFACE), int(IDC_HTTPS_PORT), int(IDC_HTTP_PORT)})
        if (CWnd* control = GetDlgItem(id)) control->EnableWindow(m_web != 0);
}

void CAdditionalCfgPage::OnSSHClicked() {
    if (auto* box = dynamic_cast<CButton*>(GetDlgItem(IDC_ALLOW_SSH))) m_ssh = box->GetCheck() == BST_CHECKED;
    for (int id : {int(IDC_SSH_NETWORK), int(IDC_SSH_INTERFACE)})
        if (CWnd* control = GetDlgItem(id)) control->EnableWindow(m_ssh != 0);
}

BOOL CAdditionalCfgPage::OnSetActive() {
    // The window outlives the document it was made with when the user picks another gateway:
    // its combos would hold the old document's objects.
    auto* sheet = dynamic_cast<WizSheet*>(GetSheet());
    if (sheet && sheet->GetDocumentGeneration() != m_generation) TakeDocument();
    ActivatePage(PSWIZB_BACK | PSWIZB_NEXT, LoadText(IDS_CFG_TITLE), LoadText(IDS_CFG_SUBTITLE), EntryLogLine());
    for (CFWCfgItem*& object : m_objects) object = nullptr;
    return CWizPage::OnSetActive();
}

CFWCfgItem* CAdditionalCfgPage::ChosenObject(CTabCombo& combo, bool network) {
    const CTabComboItem* item = combo.GetItem(combo.GetCurSel());
    if (!network) return item ? reinterpret_cast<CFWCfgItem*>(item->m_data) : nullptr;
    // The network field is typed in: the list keeps its selection when the user types over
    // it, so the selection counts only while the field still shows its name.
    CString text = combo.GetWindowTextString();
    text.Trim();
    if (item && item->m_name.CompareNoCase(text) == 0) return reinterpret_cast<CFWCfgItem*>(item->m_data);
    return text.IsEmpty() ? nullptr : m_document->FindNetObject(text, nullptr);
}

CString CAdditionalCfgPage::PortCollision() const {
    CFWCfgSect* rules = m_document->FindSection("USERAUTHRULES");
    // Rules switched off take no port and are not counted: the number is the rule's place
    // among those in force.
    int place = 0;
    for (int i = 0; rules && i < rules->GetItemCount(); ++i) {
        auto* rule = dynamic_cast<CFWCfgUserAuthRule*>(rules->GetItem(i));
        if (!rule || rule->IsDisabled()) continue;
        if (rule->GetAgent() == CFGAUTH_AGENT_HTTP && m_httpPort == kDefaultHttpPort)
            return LoadStringFormat(IDS_HTTP_COLLISION, place, rule->GetName().GetString());
        if (rule->GetAgent() == CFGAUTH_AGENT_HTTPS && m_httpsPort == kDefaultHttpsPort)
            return LoadStringFormat(IDS_HTTPS_COLLISION, place, rule->GetName().GetString());
        ++place;
    }
    return CString();
}

LRESULT CAdditionalCfgPage::OnWizardNext() {
    if (!UpdateData(TRUE)) return -1;
    auto* sheet = dynamic_cast<WizSheet*>(GetSheet());
    if (!sheet) return -1;
    auto refuse = [](UINT text, UINT icon) {
        AfxMessageBox(LoadText(text), MB_OK | icon);
        return LRESULT(-1);
    };
    if (!m_web && !m_ssh) return refuse(IDS_NO_ADMIN_ACCESS, MB_ICONSTOP);
    if (!m_document) return refuse(IDS_ADMIN_NOT_ADDED, MB_ICONSTOP);
    CFWCfgItem* objects[4] = {};
    // A typed network name that names no object: the user is told which field and why.
    auto unknownNetwork = [](CTabCombo& combo, const char* access) {
        CString text = combo.GetWindowTextString();
        text.Trim();
        if (text.IsEmpty()) return false;
        AfxMessageBox(LoadStringFormat(IDS_UNKNOWN_NETWORK, access, text.GetString()), MB_OK | MB_ICONEXCLAMATION);
        return true;
    };
    if (m_web) {
        objects[0] = ChosenObject(m_webNetwork, true);
        objects[1] = ChosenObject(m_webInterface, false);
        if (!objects[0] && unknownNetwork(m_webNetwork, "WebUI")) return -1;
        if (!objects[0] || !objects[1]) return refuse(IDS_BAD_WEBUI, MB_ICONEXCLAMATION);
        // Two web servers cannot listen on one port: the gateway would take one of them only.
        if (m_httpPort == m_httpsPort) {
            AfxMessageBox(LoadStringFormat(IDS_WEB_PORTS_COLLIDE, m_httpPort, m_httpsPort), MB_OK | MB_ICONEXCLAMATION);
            return -1;
        }
        if (m_httpPort == kDefaultHttpPort || m_httpsPort == kDefaultHttpsPort) {
            const CString collision = PortCollision();
            if (!collision.IsEmpty()) {
                AfxMessageBox(collision, MB_OK | MB_ICONEXCLAMATION);
                return -1;
            }
        }
    }
    if (m_ssh) {
        objects[2] = ChosenObject(m_sshNetwork, true);
        objects[3] = ChosenObject(m_sshInterface, false);
        if (!objects[2] && unknownNetwork(m_sshNetwork, "SSH")) return -1;
        if (!objects[2] || !objects[3]) return refuse(IDS_BAD_SSH, MB_ICONEXCLAMATION);
    }
    // With every certificate name taken nothing may be written under a duplicate name. 9.x
    // keeps certificates and pre-shared keys under one set of names.
    CString certificateName;
    if (m_web && !FreeXmlName(m_document, "Certificate", kCertificateName, certificateName))
        return refuse(IDS_ADMIN_NOT_ADDED, MB_ICONSTOP);

    WriteSettings(m_web != 0, certificateName);
    for (int i = 0; i < 4; ++i) m_objects[i] = objects[i];
    sheet->SetAdminRequests(m_web != 0, m_ssh != 0);
    sheet->SetAdminObjects(objects[0], objects[1], objects[2], objects[3]);

    CString line;
    line.Format("WEBUI %s (HTTPPORT: %s, HTTPSPORT: %s), SSH %s", m_web ? "ON" : "OFF",
                m_httpPort == kDefaultHttpPort ? "DEFAULT" : "USERDEFINED",
                m_httpsPort == kDefaultHttpsPort ? "DEFAULT" : "USERDEFINED", m_ssh ? "ON" : "OFF");
    CWizardApp::Log(line);
    return CWizPage::OnWizardNext();
}

void CAdditionalCfgPage::WriteSettings(bool web, const CString& certificateName) {
    auto* sheet = dynamic_cast<WizSheet*>(GetSheet());
    auto yes = [](CFWCfgSettingsSect& settings) { return settings.GetYesNoValue(1); };
    auto port = [](uint16_t number) {
        return [number](CFWCfgSettingsSect& settings) { return settings.GetUnsignedValue(number, 1, 65535); };
    };
    if (!SetCreatedSetting(sheet->GetWebUIBeforeRulesSetting(), SETTING_YES_NO, "WebUIBeforeRules",
                           "WebUIBeforeRules - WebUI before rules", yes))
        CWizardApp::Log("WARNING: Failed to add WebUIBeforeRules setting");

    // The certificate is this document's own, made on the first request and kept for it.
    CString fragment;
    bool certificateMade = false;
    if (web) {
        CString error;
        if (const HttpsCertificate* certificate = sheet->GetHttpsCertificate(error)) {
            fragment = "<Certificate Name=" + XmlQuote(certificateName) + " Type=\"Local\" PKAType=\"RSA\" " +
                       "CertificateData=" + XmlQuote(certificate->GetCertificateData()) + " " +
                       "PrivateKey=" + XmlQuote(certificate->GetPrivateKey()) + " /> \r\n";
            certificateMade = true;
        } else {
            CWizardApp::Log("WARNING: The HTTPS certificate could not be made: " + error);
        }
    }
    if (!SetCreatedFragment(sheet->GetAutoHttpsCertificate(), fragment)) {
        CWizardApp::Log("WARNING: Failed to add HTTPS Certificate");
        certificateMade = false;
    }
    if (fragment.GetLength() > 0) Secret_Wipe(fragment.GetBuffer(fragment.GetLength()), size_t(fragment.GetLength()));

    if (certificateMade) {
        if (!SetCreatedSetting(sheet->GetHttpsCertificateSetting(), SETTING_TEXT, "HTTPSCertificate",
                               "HTTPSCertificate - HTTPS certificate", [&](CFWCfgSettingsSect& settings) {
                                   return settings.GetTextValue(certificateName, "", 64);
                               }))
            CWizardApp::Log("WARNING: Failed to add HTTPSCertificate setting");
    } else {
        DropCreatedSetting(sheet->FindHttpsCertificateSetting());
    }
    // The name is chosen again when the XML is written, against the names the write gives the
    // certificates and keys (a key "HTTP.S" is written as "HTTPS"), and the setting follows.
    if (auto* element = dynamic_cast<CFWCfgAutoObject*>(sheet->GetAutoHttpsCertificate()))
        element->SetOwnName(kCertificateName, dynamic_cast<CFWCfgSetting*>(sheet->FindHttpsCertificateSetting()));
    if (!SetCreatedSetting(sheet->GetHttpPortSetting(), SETTING_NUMBER, "WWWSrv_HTTPPort",
                           "WWWSrv_HTTPPort - WebUI HTTP port",
                           port(web ? uint16_t(m_httpPort) : kClosedHttpPort)))
        CWizardApp::Log("WARNING: Failed to add 'WWWSrv_HTTPPort' setting");
    if (!SetCreatedSetting(sheet->GetHttpsPortSetting(), SETTING_NUMBER, "WWWSrv_HTTPSPort",
                           "WWWSrv_HTTPSPort - WebUI HTTPS port",
                           port(web ? uint16_t(m_httpsPort) : kClosedHttpsPort)))
        CWizardApp::Log("WARNING: Failed to add 'WWWSrv_HTTPSPort' setting");
    if (!SetCreatedSetting(sheet->GetSshBeforeRulesSetting(), SETTING_YES_NO, "SSHBeforeRules",
                           "SSHBeforeRules - SSH Before Rules", yes))
        CWizardApp::Log("WARNING: Failed to add 'SSHBeforeRules' setting");
}
