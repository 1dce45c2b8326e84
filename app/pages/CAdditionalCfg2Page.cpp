/*
 * Puts the memory log receiver, the console port device and the missing algorithm lists into the
 * configuration as XML fragments held by objects the sheet supplies. The page caches the current
 * entry's document with the sheet's generation number; OnSetActive compares that number and takes
 * the document again when it differs, so OnWizardNext works on the document of the chosen gateway.
 * Next first checks that it has a document, then sets each fragment through SetCreatedFragment,
 * and last hands the choice about default settings to the sheet.
 */
#include "app/pages/CAdditionalCfg2Page.h"

#include "app/CWizardApp.h"
#include "app/WizSheet.h"
#include "app/pages/CAdditionalCfgBPage.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgAutoObjectsSect.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgXml.h"
#include "foundation/TextEscape.h"
#include "mgmtdb/CGatewayEntry.h"
#include "platform/ui/CommonDialogs.h"

namespace {

enum : UINT { IDS_CFG2_TITLE = 7, IDS_CFG2_SUBTITLE = 8, IDS_CANNOT_ADD_PARAMETERS = 104 };

// Each list is a whole line with two leading blanks and its own line end, so that
// AlgorithmListsXml can join any selection of them by plain appending.
const char* const kIkeHigh =
    "  <IKEAlgorithms Name=\"High\" DES3Enabled=\"True\" AESEnabled=\"True\" BlowfishEnabled=\"True\" "
    "MD5Enabled=\"True\" SHA1Enabled=\"True\" Comments=\"High security\" />\r\n";
const char* const kIkeMedium =
    "  <IKEAlgorithms Name=\"Medium\" DES3Enabled=\"True\" AESEnabled=\"True\" BlowfishEnabled=\"True\" "
    "TwofishEnabled=\"True\" CAST128Enabled=\"True\" MD5Enabled=\"True\" SHA1Enabled=\"True\" "
    "Comments=\"High compatibility\" />\r\n";
const char* const kIpsecHigh =
    "  <IPSecAlgorithms Name=\"High\" DES3Enabled=\"True\" AESEnabled=\"True\" BlowfishEnabled=\"True\" "
    "MD5Enabled=\"True\" SHA1Enabled=\"True\" Comments=\"High security\" />\r\n";
const char* const kIpsecMedium =
    "  <IPSecAlgorithms Name=\"Medium\" DES3Enabled=\"True\" AESEnabled=\"True\" BlowfishEnabled=\"True\" "
    "TwofishEnabled=\"True\" CAST128Enabled=\"True\" MD5Enabled=\"True\" SHA1Enabled=\"True\" "
    "Comments=\"High compatibility\" />\r\n";

}  // namespace

CAdditionalCfg2Page::CAdditionalCfg2Page() : CWizPage(IDD_ADDITIONAL_CFG2_PAGE) {}

void CAdditionalCfg2Page::DoDataExchange(CDataExchange* pDX) {
    CWizPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_USE_DEFAULT_SETTINGS, m_useDefaults);
    DDX_Check(pDX, IDC_USE_MEMLOG, m_memlog);
}

// Stores the generation even when there is no entry or the document is of another type; m_document
// is then null, and OnWizardNext refuses to go on.
void CAdditionalCfg2Page::TakeDocument() {
    auto* sheet = dynamic_cast<WizSheet*>(GetSheet());
    CGatewayEntry* entry = sheet ? sheet->GetCurrentEntry() : nullptr;
    m_document = entry ? dynamic_cast<CFWCfg*>(entry->GetCfgDocument()) : nullptr;
    m_generation = sheet ? sheet->GetDocumentGeneration() : 0;
}

BOOL CAdditionalCfg2Page::OnInitDialog() {
    CWizPage::OnInitDialog();
    TakeDocument();
    return TRUE;
}

BOOL CAdditionalCfg2Page::OnSetActive() {
    // The window outlives the document it was made with when the user picks another gateway.
    auto* sheet = dynamic_cast<WizSheet*>(GetSheet());
    if (sheet && sheet->GetDocumentGeneration() != m_generation) TakeDocument();
    ActivatePage(PSWIZB_BACK | PSWIZB_NEXT, LoadText(IDS_CFG2_TITLE), LoadText(IDS_CFG2_SUBTITLE), EntryLogLine());
    return CWizPage::OnSetActive();
}

CString CAdditionalCfg2Page::AlgorithmListsXml(CFWCfg* document) {
    // Both sections are looked up before anything is built: a document with just one of them gets
    // no lists at all, not half of the set.
    CFWCfgSect* ike = document ? document->FindSection("IKE_PROPLISTS") : nullptr;
    CFWCfgSect* ipsec = document ? document->FindSection("IPSEC_PROPLISTS") : nullptr;
    if (!ike || !ipsec) return CString();
    CString text;
    // A name counts per element type: a document that has an IKEAlgorithms "High" but no
    // IPSecAlgorithms "High" still gets the IPsec list of that name. The constants must keep the
    // names tested here.
    if (!IsXmlNameTaken(document, "IKEAlgorithms", "High")) text += kIkeHigh;
    if (!IsXmlNameTaken(document, "IKEAlgorithms", "Medium")) text += kIkeMedium;
    if (!IsXmlNameTaken(document, "IPSecAlgorithms", "High")) text += kIpsecHigh;
    if (!IsXmlNameTaken(document, "IPSecAlgorithms", "Medium")) text += kIpsecMedium;
    // Takes the indent off the first list only; the later ones follow a line end and keep their
    // two blanks.
    text.TrimLeft(' ');
    return text;
}

LRESULT CAdditionalCfg2Page::OnWizardNext() {
    // Fills m_useDefaults and m_memlog from the check boxes; the tests below rely on the new
    // values. Returning -1 keeps the user on the page.
    if (!UpdateData(TRUE)) return -1;
    auto* sheet = dynamic_cast<WizSheet*>(GetSheet());
    if (!sheet) return -1;
    // The section for created objects is demanded only when the memory log is wanted; with the box
    // cleared, having a document is enough.
    if (!m_document || (m_memlog && !m_document->FindSection("AUTOCREATED_XMLOBJECTS"))) {
        // The page used to stay without a word: say why.
        const CString text = LoadText(IDS_CANNOT_ADD_PARAMETERS);
        CWizardApp::Log(text);
        AfxMessageBox(text, MB_OK | MB_ICONSTOP);
        return -1;
    }

    // Called with the box cleared too: the empty text then replaces the receiver that an earlier
    // Next may have set, so going back and clearing the box takes effect.
    const bool memlogSet = SetCreatedFragment(
        sheet->GetAutoMemoryLogReceiver(),
        m_memlog ? "<LogReceiverMemory Name=\"MemoryLogger\" Comments=\"Created by Ferry Lift\" />\r\n" : "");
    CString line;
    line.Format("MEMLOG %s, USE_DEFAULT_SETTINGS %s", m_memlog ? "ON" : "OFF", m_useDefaults ? "ON" : "OFF");
    CWizardApp::Log(line);
    if (!memlogSet) CWizardApp::Log("WARNING: Failed to add MEMLOG");

    CGatewayEntry* entry = sheet->GetCurrentEntry();
    if (entry && !entry->m_consolePort.IsEmpty()) {
        // The port text comes from the gateway's loader configuration: quoted as data (with its quotes).
        const long speed = static_cast<long>(entry->m_consoleBaud);
        CString fragment;
        // XmlQuote supplies the quotes around the port, so the format has none there: port COM1 at
        // 9600 gives Port="COM1" BitsPerSecond="9600".
        fragment.Format("<COMPortDevice Port=%s BitsPerSecond=\"%ld\" Comments=\"Created by Ferry Lift\" />\r\n",
                        XmlQuote(entry->m_consolePort).GetString(), speed);
        if (SetCreatedFragment(sheet->GetAutoComPortDevice(), fragment)) {
            // The same text in the day's log: its control bytes escaped, so it cannot forge a line.
            line.Format("COMPortDevice Added: Port: %s, BaudRate: %ld",
                        TextEscape_Controls(entry->m_consolePort.GetString()).c_str(), speed);
            CWizardApp::Log(line);
        } else {
            CWizardApp::Log("WARNING: Failed to add COMPortDevice");
        }
    }

    const CString algorithms = AlgorithmListsXml(m_document);
    if (!algorithms.IsEmpty()) {
        CFWCfgItem* lists = sheet->GetAutoAlgorithmLists();
        if (SetCreatedFragment(lists, algorithms)) {
            // A list the write names "High" or "Medium" (a dotted "Hi.gh" is written "High")
            // keeps the page's list of that name out, as one of that name read does here.
            if (auto* element = dynamic_cast<CFWCfgAutoObject*>(lists)) element->SetLeftOutWhereNamed(true);
            CWizardApp::Log("IKE/IPSec Algorithms Added");
        } else {
            CWizardApp::Log("WARNING: Failed to add IKE/IPSec Algorithms");
        }
    }
    // Reached even when a fragment could not be set: those failures are logged as warnings and do
    // not hold the user on the page.
    sheet->SetUseDefaultAdvancedSettings(m_useDefaults != 0);
    return CWizPage::OnWizardNext();
}
