// A small 8.x configuration through the settings pages and the conversion page, as a user
// goes: Next through pages 3 to 6, Back to page 3 and Next through them again. The saved
// core.cfg is well-formed XML holding each page's objects and settings once, with the
// administrator's password and the web interface's key, which the day's log never shows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <string>

#include "app/WizSheet.h"
#include "cfgmodel/core/CFWCfgAutoObjectsSect.h"
#include "app/pages/CAdditionalCfgBPage.h"
#include "app/pages/CAdditionalCfgPage.h"
#include "app/pages/CConvertCfgPage.h"
#include "tests/app/ConfigFixture.h"
#include "tests/app/PrivateRegistry.h"
#include "tests/app/WizardRun.h"
#include "tests/validation/ConvertAndValidate.h"
#include "validation/NodeEngineHost.h"

namespace {

using apptest::Pump;
using apptest::Press;

enum : int { kAccessPage = 4, kAccountPage = 5, kAdvancedPage = 6, kConvertPage = 7 };

// The small configuration with an HTTP authentication rule, which holds port 80.
const std::string kConfig = std::string(apptest::kSmallConfig) +
                            "USERAUTHRULES\r\n"
                            "  NAME webauth lan lan_net HTTP { } DISALLOW\r\n"
                            "END\r\n";

const char kPassword[] = "Pl4nted<&Pw\"x";

class UpgradeSettingsEndToEndTest : public apptest::WizardTest {
protected:
    // The conversion page's four steps.
    void Convert(WizSheet& sheet) {
        auto* page = dynamic_cast<CConvertCfgPage*>(sheet.GetPage(kConvertPage));
        ASSERT_NE(page, nullptr);
        for (int i = 0; i < 4; ++i) {
            clock_.Advance(kConvertTimerMs);
            ASSERT_TRUE(apptest::PumpUntilValidated(*page));
        }
    }

    apptest::PagesDatasource datasource_;
};

TEST_F(UpgradeSettingsEndToEndTest, PagesThreeToSixTwiceGiveACoreCfgWithEachObjectOnce) {
    if (!fltest::RequirePeerTool("xmllint")) return;
    ASSERT_TRUE(InitNodeEngine());
    std::string key, firstBox;
    apptest::RunWizard([&](WizSheet& sheet) {
        CGatewayEntry* entry = apptest::PagesDatasource::Entry("gw1");
        ASSERT_NE(entry, nullptr);
        entry->SetCfgDocument(apptest::LoadConfig(kConfig).release());
        entry->m_consolePort = "COM2";
        entry->m_consoleBaud = 38400;
        sheet.SetChosenEntry(entry);
        sheet.SetActivePage(kAccessPage);
        Pump();
        auto* access = dynamic_cast<CAdditionalCfgPage*>(sheet.GetPage(kAccessPage));
        ASSERT_NE(access, nullptr);
        ASSERT_EQ(access->m_web, 1) << "preset from the configure entry";
        // The HTTP authentication rule of the configuration holds port 80.
        ASSERT_EQ(Press(sheet, ID_WIZNEXT), kAccessPage);
        ASSERT_FALSE(dialogs_.boxes.empty());
        firstBox = dialogs_.boxes.back().text.GetString();
        access->GetDlgItem(IDC_HTTP_PORT)->SetWindowText("8080");
        ASSERT_EQ(Press(sheet, ID_WIZNEXT), kAccountPage);
        CWnd* account = sheet.GetPage(kAccountPage);
        account->GetDlgItem(IDC_ADMIN_USER)->SetWindowText("root");
        account->GetDlgItem(IDC_ADMIN_PASSWORD)->SetWindowText(kPassword);
        account->GetDlgItem(IDC_ADMIN_RETYPE)->SetWindowText(kPassword);
        ASSERT_EQ(Press(sheet, ID_WIZNEXT), kAdvancedPage);
        ASSERT_EQ(Press(sheet, ID_WIZNEXT), kConvertPage);
        Convert(sheet);
        ASSERT_TRUE(sheet.GetButton(ID_WIZNEXT)->IsWindowEnabled());

        // Back to page 3 and through everything again.
        for (int page = kConvertPage - 1; page >= kAccessPage; --page) ASSERT_EQ(Press(sheet, ID_WIZBACK), page);
        for (int page = kAccountPage; page <= kConvertPage; ++page) ASSERT_EQ(Press(sheet, ID_WIZNEXT), page);
        Convert(sheet);
        EXPECT_TRUE(sheet.GetButton(ID_WIZNEXT)->IsWindowEnabled());
        auto* convert = dynamic_cast<CConvertCfgPage*>(sheet.GetPage(kConvertPage));
        for (int row = 0; row < 3; ++row) EXPECT_NE(convert->GetTaskList().GetItemImage(row), TASK_IMAGE_ERROR) << row;
        // The certificate the wizard made itself is no 8.x name to question.
        for (int row = 0; row < convert->GetTasks().GetSize(); ++row)
            EXPECT_EQ(std::string(convert->GetTasks().GetAt(row)->GetLog().GetString()).find("HTTPSCertificate"),
                      std::string::npos) << row;
        CString error;
        key = sheet.GetHttpsCertificate(error)->GetPrivateKey().GetString();
        sheet.SetChosenEntry(nullptr);
    });
    EXPECT_EQ(ExitNodeEngine(), 0);
    EXPECT_EQ(firstBox,
              "HTTP Authentication (User Authentication rule 0: 'webauth') will collide with WebUI port 80\r\n"
              "Please select another port for HTTP");

    const std::string path = datasource_.BackupFile("gw1", "core.cfg");
    const std::string core = fltest::ReadFile(path);
    ASSERT_FALSE(core.empty());
    EXPECT_EQ(fltest::XmlProblems(core), "");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const char* once :
         {"<Certificate Name=\"HTTPS\" Type=\"Local\"", "<LocalUserDatabase Name=\"AdminUsers\"", "<User Name=\"root\"",
          "<RemoteMgmtHTTP Name=\"AllowWebUI\"", "<RemoteMgmtSSH Name=\"AllowSSH\"", "<LogReceiverMemory ",
          "<COMPortDevice Port=\"COM2\" BitsPerSecond=\"38400\"", " WebUIBeforeRules=\"", " HTTPSCertificate=\"HTTPS\"",
          " WWWSrv_HTTPPort=\"8080\"", " WWWSrv_HTTPSPort=\"443\""})
        EXPECT_EQ(apptest::CountOf(core, once), 1u) << once;
    EXPECT_EQ(apptest::CountOf(core, "Password=\"plain:Pl4nted&lt;&amp;Pw&quot;x\""), 1u);
    EXPECT_EQ(apptest::CountOf(core, "Setting HTTPSCertificate: Is the enumvalue correct?"), 0u);
    ASSERT_GT(key.size(), 1000u);
    EXPECT_EQ(apptest::CountOf(core, key), 1u);

    const std::string day = DayLogText();
    EXPECT_NE(day.find("Entry Type: \"Stand-alone\"."), std::string::npos);
    for (const std::string& secret : {std::string(kPassword), std::string("Pl4nted"), key.substr(0, 32),
                                      key.substr(key.size() / 2, 32)})
        EXPECT_EQ(day.find(secret), std::string::npos) << secret;
}

// The validation's acceptance table adds the pages' objects from the hand-written
// tests/validation/data/fragments/gw-wizard.xml: pages 3 to 5 with the same choices (web and SSH
// access from lannet on lan, the default ports, user admin, memory log, console COM1 at 9600)
// create those elements byte for byte, apart from the built-in certificate and its key and the
// line ends inside an element. Page 5 adds an algorithm list only where the configuration has
// no list of that name (any case): a converted IKE list "high" and IPsec list "Medium" keep the
// page's "High" IKE list and "Medium" IPsec list out.
TEST_F(UpgradeSettingsEndToEndTest, PagesCreateTheElementsTheValidationTableAdds) {
    const std::string base = "NETOBJECTS\r\n  lannet  10.0.0.0/24\r\nEND\r\n"
                             "IFACES\r\n  lan BUILTIN { DRIVER \"e1000\" SLOT 3 } 10.0.0.1 10.0.0.255\r\n"
                             "  wan BUILTIN { DRIVER \"e1000\" SLOT 4 } 192.0.2.2 192.0.2.255\r\nEND\r\n"
                             "REMOTES\r\n  CONFIG lan lannet\r\nEND\r\n";
    const std::string lists = "IPSEC\r\n"
                              "  ALGORITHM aes CIPHER TYPE \"aes-cbc\" MIN_KEY_SIZE 128 MAX_KEY_SIZE 256 DEFAULT_KEY_SIZE 128\r\n"
                              "  ALGORITHM sha HASH TYPE \"sha1\"\r\n  ALGORITHM hsha HMAC TYPE \"hmac-sha1-96\"\r\n"
                              "  LIFE l HARD 3600 0\r\n"
                              "  PROPOSAL ike-h IKE CIPHER aes HASH sha LIFE l\r\n  PROPOSALLIST high ike-h\r\n"
                              "  PROPOSAL esp-m ESP CIPHER aes HMAC hsha LIFE l TUNNEL\r\n  PROPOSALLIST Medium esp-m\r\n"
                              "END\r\n";
    auto comparable = [](std::vector<std::string> elements) {
        static const std::regex certificate(R"((CertificateData|PrivateKey)="[^"]*")");
        for (std::string& element : elements) {
            element = std::regex_replace(element, certificate, "$1=\"...\"");
            element = std::regex_replace(element, std::regex("\r\n"), "\n");
        }
        return elements;
    };
    for (const std::string& config : {base, base + lists}) {
        SCOPED_TRACE(config);
        std::vector<std::string> created, expected;
        apptest::RunWizard([&](WizSheet& sheet) {
            CGatewayEntry* entry = apptest::PagesDatasource::Entry("gw1");
            ASSERT_NE(entry, nullptr);
            std::unique_ptr<CFWCfg> document = apptest::LoadConfig(config);
            ASSERT_NE(document, nullptr);
            expected = fltest::WizardFragments(*document);
            entry->SetCfgDocument(document.release());
            entry->m_consolePort = "COM1";
            entry->m_consoleBaud = 9600;
            sheet.SetChosenEntry(entry);
            sheet.SetActivePage(kAccessPage);
            Pump();
            ASSERT_EQ(Press(sheet, ID_WIZNEXT), kAccountPage);
            CWnd* account = sheet.GetPage(kAccountPage);
            account->GetDlgItem(IDC_ADMIN_USER)->SetWindowText("admin");
            account->GetDlgItem(IDC_ADMIN_PASSWORD)->SetWindowText("S3cret pass");
            account->GetDlgItem(IDC_ADMIN_RETYPE)->SetWindowText("S3cret pass");
            ASSERT_EQ(Press(sheet, ID_WIZNEXT), kAdvancedPage);
            ASSERT_EQ(Press(sheet, ID_WIZNEXT), kConvertPage);
            for (CFWCfgItem* item : {sheet.GetAutoHttpsCertificate(), sheet.GetAutoUserDatabase(),
                                     sheet.GetAutoRemoteMgmtHttp(), sheet.GetAutoRemoteMgmtSsh(),
                                     sheet.GetAutoMemoryLogReceiver(), sheet.GetAutoComPortDevice(),
                                     sheet.GetAutoAlgorithmLists()}) {
                auto* fragment = dynamic_cast<CFWCfgAutoObject*>(item);
                ASSERT_NE(fragment, nullptr);
                for (const std::string& element : fltest::TopLevelElements(fragment->GetXmlText().GetString())) {
                    created.push_back(element);
                }
            }
            sheet.SetChosenEntry(nullptr);
        });
        EXPECT_EQ(comparable(created), comparable(expected));
        // The algorithm lists the page added, as "element name".
        std::vector<std::string> lists;
        static const std::regex list(R"re(^<(IKEAlgorithms|IPSecAlgorithms) Name="([^"]*)")re");
        for (const std::string& element : created) {
            std::smatch match;
            if (std::regex_search(element, match, list)) lists.push_back(match[1].str() + " " + match[2].str());
        }
        const std::vector<std::string> all = {"IKEAlgorithms High", "IKEAlgorithms Medium", "IPSecAlgorithms High",
                                              "IPSecAlgorithms Medium"};
        const std::vector<std::string> some = {"IKEAlgorithms Medium", "IPSecAlgorithms High"};
        EXPECT_EQ(lists, config == base ? all : some);
    }
}

}  // namespace
