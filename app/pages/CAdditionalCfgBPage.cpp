/*
 * Turns the typed account into three XML fragments: a user database, and the web and SSH access
 * entries that refer to it by name. Which accesses are wanted, and their networks and interfaces,
 * is read from the sheet, where CAdditionalCfgPage's Next put them, so that page has to be
 * completed first. OnWizardNext checks the input, then finds free names, then builds the texts,
 * and only then stores them, so a refusal or a lack of names leaves the fragments as they were.
 * SetCreatedFragment also serves the pages before and after this one.
 */
#include "app/pages/CAdditionalCfgBPage.h"

#include "app/CWizardApp.h"
#include "app/WizSheet.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgAutoObjectsSect.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/interfaces/CFWCfgNetObject.h"
#include "mgmtdb/CGatewayEntry.h"
#include "platform/ui/CommonDialogs.h"

namespace {

enum : UINT {
    IDS_ADMIN_NOT_ADDED = 1,
    IDS_NO_USER = 2,
    IDS_NO_PASSWORD = 3,
    IDS_PASSWORDS_DIFFER = 4,
    IDS_CFGB_TITLE = 5,
    IDS_CFGB_SUBTITLE = 6,
    IDS_CONTROL_CHARACTER = 105,
    IDS_PASSWORD_BLANKS = 106,
};
constexpr const char kUserDatabaseName[] = "AdminUsers";

// Already escaped for XML, so it is inserted as it stands and must not pass through XmlQuote. The
// single %s is filled by OnWizardNext, and the blank at the end separates the attribute from the
// next one.
const char kBanner[] =
    "Banner=\"Welcome,&#13;&#10;&#13;&#10; - Type &quot;help&quot; to see a list of available commands.&#13;&#10; - To "
    "get help on a specific command, type &quot;help command&quot;.&#13;&#10; - A summary of the options for a command "
    "is displayed with &quot;command -?&quot;.&#13;&#10;&#13;&#10;Use the tab key to get a list of valid choices for "
    "the current command or option.&#13;&#10;Consult the %s CLI reference guide for more information.&#13;&#10;\" ";

// The cast to unsigned char matters: where char is signed, bytes from 0x80 up would be negative,
// compare below 0x20 and make accented letters count as control characters.
bool HasControlCharacter(const CString& text) {
    for (int i = 0; i < text.GetLength(); ++i)
        if (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F) return true;
    return false;
}

void Fragment(CFWCfgItem* item, const CString& text, const char* warning) {
    if (!SetCreatedFragment(item, text)) CWizardApp::Log(warning);
}

// The access names its interface, network and user database as the XML write names them: the
// write gives a dotted name a dot-free one ("lan.1" beside "lan1" becomes "lan11"), and the
// database its name of the write.
void NameAccessObjects(CFWCfgItem* item, CFWCfgItem* iface, CFWCfgItem* network, CFWCfgItem* database) {
    if (auto* fragment = dynamic_cast<CFWCfgAutoObject*>(item)) {
        fragment->SetNamedObject("Interface", iface);
        fragment->SetNamedObject("Network", network);
        fragment->SetNamedObject("LocalUserDatabase", database);
    }
}

}  // namespace

// A null item fails the cast as well and ends at the empty string, so callers need no test of
// their own.
CString NetworkText(CFWCfgItem* item) {
    if (auto* net = dynamic_cast<CFWCfgNetObject*>(item)) return net->GetDisplayText();
    return item ? item->GetName() : CString();
}

bool SetCreatedFragment(CFWCfgItem* item, const CString& text) {
    // The cast gives null both for a null item and for one of another type, so callers can pass
    // what the sheet returned and act on the result.
    auto* fragment = dynamic_cast<CFWCfgAutoObject*>(item);
    if (!fragment) return false;
    fragment->SetXml(text);
    fragment->SetGenerated(0);
    return true;
}

// FirstFreeSuffixedName asks the lambda whether a candidate is taken. Without a section nothing is
// taken, so the plain base is accepted.
bool UniqueItemName(CFWCfgSect* section, const char* base, bool inherited, CString& name) {
    return FirstFreeSuffixedName(
        base,
        [&](const CString& candidate) {
            return section &&
                   (inherited ? section->FindItemInherited(candidate, true) : section->FindItem(candidate)) != nullptr;
        },
        name);
}

CAdditionalCfgBPage::CAdditionalCfgBPage() : CWizPage(IDD_ADDITIONAL_CFGB_PAGE) {}

void CAdditionalCfgBPage::DoDataExchange(CDataExchange* pDX) {
    CWizPage::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_ADMIN_PASSWORD, m_password);
    DDX_Text(pDX, IDC_ADMIN_RETYPE, m_retype);
    DDX_Text(pDX, IDC_ADMIN_USER, m_user);
}

BOOL CAdditionalCfgBPage::OnSetActive() {
    auto* sheet = dynamic_cast<WizSheet*>(GetSheet());
    ActivatePage(PSWIZB_BACK | PSWIZB_NEXT, LoadText(IDS_CFGB_TITLE), LoadText(IDS_CFGB_SUBTITLE), EntryLogLine());
    // Without web or SSH access there is no account to create; the fields are disabled, and
    // OnWizardNext skips its checks of them under the same condition.
    const bool access = sheet && (sheet->IsWebAdminRequested() || sheet->IsSshAdminRequested());
    for (int id : {int(IDC_ADMIN_USER), int(IDC_ADMIN_PASSWORD), int(IDC_ADMIN_RETYPE)})
        if (CWnd* edit = GetDlgItem(id)) edit->EnableWindow(access);
    return CWizPage::OnSetActive();
}

LRESULT CAdditionalCfgBPage::OnWizardNext() {
    if (!UpdateData(TRUE)) return -1;
    auto* sheet = dynamic_cast<WizSheet*>(GetSheet());
    if (!sheet) return -1;
    const bool web = sheet->IsWebAdminRequested(), ssh = sheet->IsSshAdminRequested();
    CGatewayEntry* entry = sheet->GetCurrentEntry();
    auto* document = entry ? dynamic_cast<CFWCfg*>(entry->GetCfgDocument()) : nullptr;
    CFWCfgSect* userDatabases = document ? document->FindSection("USERDBLIST") : nullptr;
    // Tells the user that the administrator was not added, yet moves on to the next page: what is
    // missing here cannot be supplied by typing something else.
    auto notAdded = [&] {
        AfxMessageBox(LoadText(IDS_ADMIN_NOT_ADDED), MB_OK | MB_ICONEXCLAMATION);
        return CWizPage::OnWizardNext();
    };
    if (web || ssh) {
        // Of each pair, object 1 is the network and object 2 the interface, as the texts built
        // below use them; an access needs both.
        const bool webObjects = sheet->GetWebAdminObject1() && sheet->GetWebAdminObject2();
        const bool sshObjects = sheet->GetSshAdminObject1() && sheet->GetSshAdminObject2();
        if (!document || (web && !webObjects) || (ssh && !sshObjects) || !userDatabases) return notAdded();
        m_user.Trim();
        // The password is taken as typed: trimming it would change it without a word and the
        // administrator's login would fail later, so blanks at its ends are refused instead.
        CString trimmedPassword = m_password;
        // Only this copy is trimmed, to tell two cases apart: "   " becomes empty and counts as no
        // password, while " abc" differs from its trimmed form and is refused for its blanks. The
        // first refusal that applies is the one shown.
        trimmedPassword.Trim();
        UINT refusal = 0;
        if (m_user.IsEmpty()) refusal = IDS_NO_USER;
        else if (trimmedPassword.IsEmpty()) refusal = IDS_NO_PASSWORD;
        else if (trimmedPassword != m_password) refusal = IDS_PASSWORD_BLANKS;
        else if (m_password != m_retype) refusal = IDS_PASSWORDS_DIFFER;
        // An escaped attribute cannot carry a control character; dropping it would change the
        // password without a word.
        else if (HasControlCharacter(m_user) || HasControlCharacter(m_password)) refusal = IDS_CONTROL_CHARACTER;
        if (refusal) {
            AfxMessageBox(LoadText(refusal), MB_OK | MB_ICONEXCLAMATION);
            return -1;
        }
    }

    // The names are settled before any fragment is touched. A document without a REMOTES section
    // gives a null section, for which UniqueItemName returns the base name itself.
    CString database, webName, sshName;
    CFWCfgSect* remotes = document ? document->FindSection("REMOTES") : nullptr;
    // User databases are USERDBLIST's named sub-sections.
    if ((web || ssh) && (!FreeXmlName(document, "LocalUserDatabase", kUserDatabaseName, database) ||
                         (web && !UniqueItemName(remotes, "AllowWebUI", false, webName)) ||
                         (ssh && !UniqueItemName(remotes, "AllowSSH", false, sshName))))
        return notAdded();

    // A text that is not wanted stays empty and is stored all the same further down, which clears
    // what an earlier Next wrote when the user has since gone back and dropped that access.
    CString users, http, sshText;
    if (web || ssh) {
        // The prefix and the password are joined before quoting, so they form one attribute value
        // and special characters in the password are escaped with it.
        users = "<LocalUserDatabase Name=" + XmlQuote(database) + " Comments=\"Created by Ferry Lift\" >\r\n" +
                "    <User Name=" + XmlQuote(m_user) + " Password=" + XmlQuote("plain:" + m_password) +
                " Groups=\"administrators\" />\r\n  </LocalUserDatabase>\r\n";
    }
    if (web) {
        http = "<RemoteMgmtHTTP Name=" + XmlQuote(webName) +
               " AccessLevel=\"Admin\" HTTP=\"true\" HTTPS=\"true\" Interface=" +
               XmlQuote(sheet->GetWebAdminObject2()->GetName()) +
               " Network=" + XmlQuote(NetworkText(sheet->GetWebAdminObject1())) +
               " LocalUserDatabase=" + XmlQuote(database) + " Comments=\"Created by Ferry Lift\" />\r\n";
    }
    if (ssh) {
        CString banner;
        banner.Format(kBanner, "Norvellen");
        sshText = "<RemoteMgmtSSH Name=" + XmlQuote(sshName) + " Interface=" +
                  XmlQuote(sheet->GetSshAdminObject2()->GetName()) +
                  " Network=" + XmlQuote(NetworkText(sheet->GetSshAdminObject1())) +
                  " LocalUserDatabase=" + XmlQuote(database) + " " + banner + "Comments=\"Created by Ferry Lift\" />\r\n";
    }
    // A fragment that cannot be set is only logged; the remaining ones are still stored and the
    // wizard goes on.
    Fragment(sheet->GetAutoUserDatabase(), users, "WARNING: Failed to add LocalUserDatabase");
    Fragment(sheet->GetAutoRemoteMgmtHttp(), http, "WARNING: Failed to add RemoteMgmtHTTP");
    Fragment(sheet->GetAutoRemoteMgmtSsh(), sshText, "WARNING: Failed to add RemoteMgmtSSH");
    // The write chooses the database's name again, against the names it gives the databases.
    CFWCfgItem* databaseElement = sheet->GetAutoUserDatabase();
    if (auto* element = dynamic_cast<CFWCfgAutoObject*>(databaseElement)) element->SetOwnName(kUserDatabaseName);
    // For an access that is not wanted all three references are passed as null, so the entry,
    // whose text is empty by now, is not given objects of an earlier choice.
    NameAccessObjects(sheet->GetAutoRemoteMgmtHttp(), web ? sheet->GetWebAdminObject2() : nullptr,
                      web ? sheet->GetWebAdminObject1() : nullptr, web ? databaseElement : nullptr);
    NameAccessObjects(sheet->GetAutoRemoteMgmtSsh(), ssh ? sheet->GetSshAdminObject2() : nullptr,
                      ssh ? sheet->GetSshAdminObject1() : nullptr, ssh ? databaseElement : nullptr);
    // The password lives on only in the configuration it was written into.
    users.Empty();
    CWizardApp::Log("Updated configuration with WebUI/SSH parameters");
    return CWizPage::OnWizardNext();
}
