// The names the settings pages write, through pages 3 to 6 as a user goes: the converted
// configuration's dotted names are written dot-free (numbered where that is taken), and the
// pages' own elements must name, and be named, as the saved core.cfg names its elements. The
// validation host must disable nothing; xmllint reads the attributes back.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/WizSheet.h"
#include "app/pages/CAdditionalCfgBPage.h"
#include "app/pages/CAdditionalCfgPage.h"
#include "app/pages/CConvertCfgPage.h"
#include "cfgmodel/core/CFWCfgAutoObjectsSect.h"
#include "tests/app/ConfigFixture.h"
#include "tests/app/PrivateRegistry.h"
#include "tests/app/WizardRun.h"
#include "validation/NodeEngineHost.h"

namespace {

using apptest::Pump;
using apptest::Press;

enum : int { kAccessPage = 4, kAccountPage = 5, kAdvancedPage = 6, kConvertPage = 7 };

// Dotted interfaces and network objects beside the names their dot-free forms would take.
std::string Interfaces(const std::string& remote) {
    return "NETOBJECTS\r\n"
           "  lannet     10.0.0.0/24\r\n"
           "  adm.net    10.10.6.0/24\r\n"
           "  all-ne.ts  10.10.5.0/24\r\n"
           "END\r\n"
           "IFACES\r\n"
           "  lan  BUILTIN { DRIVER \"e1000\" TYPE \"PCI\" SLOT 3 BUS 1 PORT 1 } 10.0.0.1 10.0.0.255\r\n"
           "  lan1 BUILTIN { DRIVER \"e1000\" TYPE \"PCI\" SLOT 7 BUS 0 PORT 1 } 10.10.8.1 10.10.8.255\r\n"
           "END\r\n"
           "VLAN\r\n"
           "  lan.1  lan 1 10.10.20.1 10.10.20.255\r\n"
           "  mg.t   lan 2 10.10.30.1 10.10.30.255\r\n"
           "END\r\n"
           "IFACEGROUPS\r\n"
           "  inside   lan, lan1\r\n"
           "  insi.de  lan1\r\n"
           "END\r\n"
           "REMOTES\r\n"
           "  CONFIG " + remote + "\r\n"
           "END\r\n";
}

// The plain base of the names cases, with a text of their own after it.
std::string Office(const std::string& more) {
    return "NETOBJECTS\r\n  lannet  10.0.0.0/24\r\nEND\r\n"
           "IFACES\r\n  lan BUILTIN { DRIVER \"e1000\" SLOT 3 } 10.0.0.1 10.0.0.255\r\n"
           "  wan BUILTIN { DRIVER \"e1000\" SLOT 4 } 198.51.100.2 198.51.100.255\r\nEND\r\n" +
           more + "REMOTES\r\n  CONFIG lan lannet\r\nEND\r\n";
}

// An IPSEC section with proposal lists of those names and a tunnel over the key.
std::string Ipsec(const char* ikeList, const char* ipsecList, const char* key) {
    return std::string("IPSEC\r\n"
                       "  ALGORITHM aes CIPHER TYPE \"aes-cbc\" MIN_KEY_SIZE 128 MAX_KEY_SIZE 256 DEFAULT_KEY_SIZE 128\r\n"
                       "  ALGORITHM sha HASH TYPE \"sha1\"\r\n  ALGORITHM hsha HMAC TYPE \"hmac-sha1-96\"\r\n"
                       "  LIFE l HARD 3600 0\r\n"
                       "  PROPOSAL ike-h IKE CIPHER aes HASH sha LIFE l\r\n  PROPOSALLIST ") + ikeList + " ike-h\r\n" +
           "  PROPOSAL esp-m ESP CIPHER aes HMAC hsha LIFE l TUNNEL\r\n  PROPOSALLIST " + ipsecList + " esp-m\r\n" +
           "  AUTH " + key + " PSK { ASCII \"branch key\" }\r\n"
           "  CONN branch LOCAL_NET lannet REMOTE_NET 172.17.0.0/16 REMOTE_GW 203.0.113.8 IKEPROPLIST " + ikeList +
           " IPSECPROPLIST " + ipsecList + " AUTH " + key + "\r\n" +
           "END\r\n";
}

std::string UserDatabase(const char* name) {
    return std::string("USERDB\r\n  NAME ") + name +
           "\r\n  USERNAME \"guest\" PASSWORD \"crypt1:AQIDBPr7/P0=:7MXUeRXAq3c=\"\r\nEND\r\n";
}

// What the road left: the saved core.cfg, every line of the conversion page's rows, and the
// access fragments as page 4 made them.
struct Road {
    std::string core, rows, httpMade, sshMade;
};

class WizardNamesEndToEndTest : public apptest::WizardTest {
protected:
    // Pages 3 to 6 over the text with web and SSH access: page 3 as `choose` leaves it (the
    // preset of the text's REMOTES, or objects picked from its lists).
    Road Drive(const std::string& text, const std::function<void(CAdditionalCfgPage&)>& choose) {
        Road road;
        // A run that saves nothing must not be judged by an earlier run's file.
        std::remove(datasource_.BackupFile("gw1", "core.cfg").c_str());
        // The wizard's end shuts the validation engine down.
        if (!InitNodeEngine()) {
            ADD_FAILURE() << "the validation engine does not start";
            return road;
        }
        apptest::RunWizard([&](WizSheet& sheet) {
            CGatewayEntry* entry = apptest::PagesDatasource::Entry("gw1");
            ASSERT_NE(entry, nullptr);
            std::unique_ptr<CFWCfg> document = apptest::LoadConfig(text);
            ASSERT_NE(document, nullptr);
            entry->SetCfgDocument(document.release());
            sheet.SetChosenEntry(entry);
            sheet.SetActivePage(kAccessPage);
            Pump();
            auto* access = dynamic_cast<CAdditionalCfgPage*>(sheet.GetPage(kAccessPage));
            ASSERT_NE(access, nullptr);
            ASSERT_EQ(access->m_web, 1) << "preset from the configure entry";
            choose(*access);
            ASSERT_EQ(Press(sheet, ID_WIZNEXT), kAccountPage) << (dialogs_.boxes.empty() ? "" : dialogs_.boxes.back().text.GetString());
            CWnd* account = sheet.GetPage(kAccountPage);
            account->GetDlgItem(IDC_ADMIN_USER)->SetWindowText("admin");
            account->GetDlgItem(IDC_ADMIN_PASSWORD)->SetWindowText("S3cret pass");
            account->GetDlgItem(IDC_ADMIN_RETYPE)->SetWindowText("S3cret pass");
            ASSERT_EQ(Press(sheet, ID_WIZNEXT), kAdvancedPage);
            ASSERT_EQ(Press(sheet, ID_WIZNEXT), kConvertPage);
            auto* convert = dynamic_cast<CConvertCfgPage*>(sheet.GetPage(kConvertPage));
            ASSERT_NE(convert, nullptr);
            for (int i = 0; i < 4; ++i) {
                clock_.Advance(kConvertTimerMs);
                ASSERT_TRUE(apptest::PumpUntilValidated(*convert));
            }
            for (int row = 0; row < convert->GetTasks().GetSize(); ++row)
                road.rows += std::string(convert->GetTasks().GetAt(row)->GetLog().GetString()) + "\n";
            for (auto [item, made] : {std::pair{sheet.GetAutoRemoteMgmtHttp(), &road.httpMade},
                                      std::pair{sheet.GetAutoRemoteMgmtSsh(), &road.sshMade}})
                if (auto* fragment = dynamic_cast<CFWCfgAutoObject*>(item)) *made = fragment->GetXmlText().GetString();
            sheet.SetChosenEntry(nullptr);
        });
        road.core = fltest::ReadFile(datasource_.BackupFile("gw1", "core.cfg"));
        return road;
    }
    // xmllint's answer to the XPath over core.cfg.
    std::string Read(const std::string& xpath) {
        const fltest::CommandResult result =
            fltest::RunCommand({"xmllint", "--xpath", xpath, datasource_.BackupFile("gw1", "core.cfg")});
        std::string value = result.out;
        if (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    }
    // The names of the elements of those classes in core.cfg.
    std::vector<std::string> Names(const std::vector<std::string>& elements) {
        std::string any;
        for (const std::string& element : elements) any += (any.empty() ? "//" : " | //") + element;
        const std::string text = Read("(" + any + ")/@Name");
        std::vector<std::string> names;
        for (size_t at = text.find("Name=\""); at != std::string::npos; at = text.find("Name=\"", at + 1))
            names.push_back(text.substr(at + 6, text.find('"', at + 6) - at - 6));
        return names;
    }
    // No two elements of one 9.x name space share a name, in any letters.
    void ExpectNamesOnce(const std::vector<std::string>& elements) {
        std::set<std::string> seen;
        for (std::string name : Names(elements)) {
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_TRUE(seen.insert(name).second) << elements.front() << " " << name << " twice";
        }
    }

    apptest::PagesDatasource datasource_;
};

// Web UI and SSH access on dotted interfaces and networks, from the preset and from the lists:
// the access elements name the elements the objects became, so the validation keeps them.
TEST_F(WizardNamesEndToEndTest, AccessNamesTheInterfaceAndNetworkAsTheXmlNamesThem) {
    if (!fltest::RequirePeerTool("xmllint")) return;
    auto pick = [](const char* webIface, const char* webNet, const char* sshIface, const char* sshNet) {
        return [=](CAdditionalCfgPage& page) {
            page.m_webInterface.SelectName(webIface);
            page.m_webNetwork.SelectName(webNet);
            page.m_sshInterface.SelectName(sshIface);
            page.m_sshNetwork.SelectName(sshNet);
        };
    };
    const struct {
        const char* label;
        const char* remote;   // the REMOTES line's interface and network
        std::function<void(CAdditionalCfgPage&)> choose;
        const char* web[2];   // Interface, Network of each access as core.cfg must name them
        const char* ssh[2];
        bool plain = false;   // every name chosen is plain
    } rows[] = {
        {"the preset of a dotted network", "lan all-ne.ts", [](CAdditionalCfgPage&) {}, {"lan", "all-nets1"},
         {"lan", "all-nets1"}},
        {"picked: a VLAN beside an Ethernet, a group beside a group", "lan lannet",
         pick("lan.1", "adm.net", "insi.de", "all-ne.ts"), {"lan11", "admnet"}, {"inside1", "all-nets1"}},
        {"picked: a dotted VLAN alone, the Ethernet beside the dotted VLAN", "lan lannet",
         pick("mg.t", "lannet", "lan1", "adm.net"), {"mgt", "lannet"}, {"lan1", "admnet"}},
        {"picked: plain names", "lan lannet", pick("lan", "lannet", "inside", "lannet"), {"lan", "lannet"},
         {"inside", "lannet"}, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const Road road = Drive(Interfaces(r.remote), r.choose);
        ASSERT_FALSE(road.core.empty()) << road.rows;
        EXPECT_EQ(fltest::XmlProblems(road.core), "");
        EXPECT_EQ(road.rows.find("disabled"), std::string::npos) << road.rows;
        for (const auto& [element, names] : {std::pair{"RemoteMgmtHTTP", r.web}, std::pair{"RemoteMgmtSSH", r.ssh}}) {
            const std::string access = std::string("//") + element;
            EXPECT_EQ(Read("string(" + access + "/@Interface)"), names[0]) << element;
            EXPECT_EQ(Read("string(" + access + "/@Network)"), names[1]) << element;
            // The elements so named are the interface and the address object of the choice.
            EXPECT_EQ(Read("count((//Ethernet | //VLAN | //InterfaceGroup)[@Name='" + std::string(names[0]) + "'])"), "1")
                << names[0];
            EXPECT_EQ(Read("count(//IP4Address[@Name='" + std::string(names[1]) + "'])"), "1") << names[1];
            EXPECT_EQ(Read("string(" + access + "/@LocalUserDatabase)"), "AdminUsers") << element;
        }
        // Plain names are written byte for byte as page 4 made them (the line end is the saved
        // file's).
        if (r.plain) {
            for (std::string made : {road.httpMade, road.sshMade}) {
                ASSERT_TRUE(made.size() > 2 && made.compare(made.size() - 2, 2, "\r\n") == 0) << made;
                made.resize(made.size() - 2);
                EXPECT_EQ(apptest::CountOf(road.core, "  " + made + "\r"), 1u) << made;
            }
        }
    }
}

// The pages name their user database, certificate and algorithm lists in the name spaces of
// the converted configuration as it is written: no name twice, the access elements and the
// HTTPSCertificate setting naming the pages' own elements.
TEST_F(WizardNamesEndToEndTest, ThePagesOwnElementsTakeNamesTheXmlLeavesFree) {
    if (!fltest::RequirePeerTool("xmllint")) return;
    const struct {
        const char* label;
        std::string text;
        const char* database;      // the page's LocalUserDatabase
        const char* certificate;   // the page's Certificate
        std::vector<std::string> lists;   // the page's algorithm lists, as "element name"
    } rows[] = {
        {"a user database AdminUsers", Office(UserDatabase("AdminUsers")), "AdminUsers_0", "HTTPS",
         {"IKEAlgorithms High", "IKEAlgorithms Medium", "IPSecAlgorithms High", "IPSecAlgorithms Medium"}},
        {"a user database AdminUser.s", Office(UserDatabase("AdminUser.s")), "AdminUsers_0", "HTTPS",
         {"IKEAlgorithms High", "IKEAlgorithms Medium", "IPSecAlgorithms High", "IPSecAlgorithms Medium"}},
        {"a key HTTPS", Office(Ipsec("ike-list", "esp-list", "HTTPS")), "AdminUsers", "HTTPS_0",
         {"IKEAlgorithms High", "IKEAlgorithms Medium", "IPSecAlgorithms High", "IPSecAlgorithms Medium"}},
        {"a key HTTP.S", Office(Ipsec("ike-list", "esp-list", "HTTP.S")), "AdminUsers", "HTTPS_0",
         {"IKEAlgorithms High", "IKEAlgorithms Medium", "IPSecAlgorithms High", "IPSecAlgorithms Medium"}},
        {"proposal lists Hi.gh and Me.dium", Office(Ipsec("Hi.gh", "Me.dium", "branch")), "AdminUsers", "HTTPS",
         {"IKEAlgorithms Medium", "IPSecAlgorithms High"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const Road road = Drive(r.text, [](CAdditionalCfgPage&) {});
        ASSERT_FALSE(road.core.empty()) << road.rows;
        EXPECT_EQ(fltest::XmlProblems(road.core), "");
        EXPECT_EQ(road.rows.find("disabled"), std::string::npos) << road.rows;
        ExpectNamesOnce({"LocalUserDatabase"});
        ExpectNamesOnce({"Certificate", "PSK"});
        ExpectNamesOnce({"IKEAlgorithms"});
        ExpectNamesOnce({"IPsecAlgorithms", "IPSecAlgorithms"});
        EXPECT_EQ(Read("string(//LocalUserDatabase[@Comments='Created by Ferry Lift']/@Name)"), r.database);
        EXPECT_EQ(Read("string(//RemoteMgmtHTTP/@LocalUserDatabase)"), r.database);
        EXPECT_EQ(Read("string(//RemoteMgmtSSH/@LocalUserDatabase)"), r.database);
        EXPECT_EQ(Read("string(//Certificate[@Type='Local' and not(@NoCRLs)]/@Name)"), r.certificate);
        EXPECT_EQ(Read("string(//@HTTPSCertificate)"), r.certificate);
        // The converted lists say whether they take the null cipher; the page's do not.
        std::vector<std::string> lists;
        for (const char* element : {"IKEAlgorithms", "IPSecAlgorithms"})
            for (const std::string& name : Names({std::string(element) + "[not(@NULLEnabled)]"}))
                lists.push_back(std::string(element) + " " + name);
        EXPECT_EQ(lists, r.lists);
    }
}

}  // namespace
