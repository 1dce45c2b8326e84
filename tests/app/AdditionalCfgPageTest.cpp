// The administrator-access page in a real sheet: the preset from the configuration's remote
// management, its refusals, the settings and the certificate fragment it writes (once,
// however often Next runs), and the certificate read back by xmllint and openssl.
#include "app/pages/CAdditionalCfgPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/WizSheet.h"
#include "cfgmodel/core/CFWCfgAutoObjectsSect.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/core/CFWCfgSettingsSect.h"
#include "cfgmodel/auth/CFWCfgUserAuthRule.h"
#include "cfgmodel/certs/CFWCfgCertificates.h"
#include "platform/ui/DC.h"
#include "tests/app/ConfigFixture.h"
#include "tests/app/PrivateRegistry.h"
#include "tests/app/WizardRun.h"

namespace {

using apptest::Pump;

// Indexes count from zero, so the four pages named here take 0 to 3. The day log and the comments
// below use another numbering: there this page is page 3, and kPage + 2 is page 5.
constexpr int kPage = 4;   // first, welcome, gateway, backup

// Remote management from the inside network only for SSH-less console and uptime polls.
const char kNoConfigureRemote[] =
    "NETOBJECTS\r\n  lan_net  10.0.0.0/24\r\nEND\r\n"
    "IFACES\r\n  lan BUILTIN { DRIVER \"e1000\" TYPE \"PCI\" SLOT 3 BUS 1 PORT 1 } 10.0.0.1 10.0.0.255\r\nEND\r\n"
    "REMOTES\r\n  PING lan lan_net\r\n  REM CONFIG lan lan_net\r\nEND\r\n";

// Run brings up the sheet on the page, Check and Type set its controls, and Next records the box
// that came up so a test can compare its text and icon. Setting, Fragment and Xml turn what was
// written into plain strings, with marker texts in place of null pointers, so a failed expectation
// prints something readable.
class AdditionalCfgPageTest : public apptest::WizardTest {
protected:
    // Shows the page for gw1 with the document and hands page and sheet to `drive`.
    void Run(std::unique_ptr<CFWCfg> doc, const std::function<void(WizSheet&, CAdditionalCfgPage&, CFWCfg*)>& drive) {
        // A failed ASSERT returns from the lambda it stands in, here or in `drive`, and not from
        // the test. After a failure inside `drive` the clean-up below still runs, and the test
        // goes on after Run.
        apptest::RunWizard([&](WizSheet& sheet) {
            CGatewayEntry* entry = apptest::PagesDatasource::Entry("gw1");
            ASSERT_NE(entry, nullptr);
            // The raw pointer is taken before release() empties `doc`. The entry holds the
            // document from then on, and `drive` gets null when the test passed no document.
            CFWCfg* document = doc.get();
            if (doc) entry->SetCfgDocument(doc.release());
            // The entry and its document must be in place before the page is shown, because the
            // page takes its preset from them when it becomes active.
            sheet.SetChosenEntry(entry);
            sheet.SetActivePage(kPage);
            Pump();
            auto* page = dynamic_cast<CAdditionalCfgPage*>(sheet.GetPage(kPage));
            ASSERT_NE(page, nullptr);
            drive(sheet, *page, document);
            // The sheet remembers the settings and fragments it made in this document. They are
            // forgotten first and the entry is unset after that, so neither is carried past this
            // run.
            sheet.ClearCreatedItems();
            sheet.SetChosenEntry(nullptr);
        });
    }
    static void Check(CAdditionalCfgPage& page, int id, bool on) {
        auto* box = dynamic_cast<CButton*>(page.GetDlgItem(id));
        // Click toggles the box, so it is sent only when the state differs from the wanted one. A
        // click also lets the page react as it does for a user, which the tests of greyed and
        // disabled combos depend on.
        if ((box->GetCheck() == int(BST_CHECKED)) != on) box->Click();
    }
    static void Type(CAdditionalCfgPage& page, int id, const char* text) { page.GetDlgItem(id)->SetWindowText(text); }
    int Next(WizSheet& sheet) {
        // The number of boxes before the press tells whether this press raised one. Without it a
        // press that moves on quietly would report the box left by an earlier press.
        const size_t boxes = dialogs_.boxes.size();
        sheet.OnButton(ID_WIZNEXT);
        Pump();
        lastBox_ = dialogs_.boxes.size() > boxes ? dialogs_.boxes.back().text.GetString() : "";
        // The box type also carries the button flags, so the mask leaves just the icon bits to
        // compare. Zero stands for no box.
        lastIcon_ = dialogs_.boxes.size() > boxes ? dialogs_.boxes.back().type & MB_ICONMASK : 0;
        return sheet.GetActiveIndex();
    }
    // Types the two ports and presses Next: the page stays with the box, or moves on without one.
    void NextWithPorts(WizSheet& sheet, CAdditionalCfgPage& page, const char* http, const char* https,
                       const std::string& box) {
        Type(page, IDC_HTTP_PORT, http);
        Type(page, IDC_HTTPS_PORT, https);
        // An empty `box` means that the ports are accepted: the sheet must then show the next page
        // and lastBox_ must be empty. Otherwise the page stays and the box must carry the
        // exclamation icon.
        EXPECT_EQ(Next(sheet), box.empty() ? kPage + 1 : kPage);
        EXPECT_EQ(lastBox_, box);
        if (!box.empty()) {
            EXPECT_EQ(lastIcon_, UINT(MB_ICONEXCLAMATION));
        }
    }
    static std::string Fragment(CFWCfgItem* item) {
        auto* fragment = dynamic_cast<CFWCfgAutoObject*>(item);
        // A missing fragment and an emptied one give different results: "(none)" when the item is
        // null or of another type, and "" when the object is still there but its text was taken
        // out.
        return fragment ? fragment->GetXmlText().GetString() : "(none)";
    }
    static std::string Setting(CFWCfgItem* item) {
        auto* setting = dynamic_cast<CFWCfgSetting*>(item);
        if (!setting) return "(none)";
        // A dynamic setting still exists as an object, yet its attribute is not in the written
        // configuration. The marker lets a test tell that state from a setting that was not made
        // at all.
        if (setting->IsDynamic()) return "(dropped)";
        return std::string(setting->GetName()) + "=" + setting->GetValueText().GetString();
    }
    static std::string Xml(CFWCfg* doc) {
        CString out;
        // EXPECT is used because ASSERT does not compile in a function that returns a value. If
        // writing fails, the text gathered so far is still returned to the caller.
        EXPECT_EQ(doc->Write(out, 0x106, 8, "2026-11-30 10:15", nullptr), 1);
        return out.GetString();
    }

    apptest::PagesDatasource datasource_;
    std::string lastBox_;
    UINT lastIcon_ = 0;
};

TEST_F(AdditionalCfgPageTest, AConfigureRemotePresetsBothAccessesWithItsNetworkAndInterface) {
    // Both configurations name lan and lan_net in a CONFIG line, but REM switches that line off in
    // the second one and leaves just the PING entry. A remote entry of another kind must therefore
    // not preset an access.
    struct Row {
        const char* label;
        const char* config;
        bool preset;
    } rows[] = {{"configure entry", apptest::kSmallConfig, true}, {"no enabled configure entry", kNoConfigureRemote, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Run(apptest::LoadConfig(r.config), [&](WizSheet&, CAdditionalCfgPage& page, CFWCfg*) {
            EXPECT_EQ(page.m_web, r.preset ? 1 : 0);
            EXPECT_EQ(page.m_ssh, r.preset ? 1 : 0);
            for (CTabCombo* combo : {&page.m_webNetwork, &page.m_sshNetwork}) {
                EXPECT_EQ(combo->IsWindowEnabled() != FALSE, r.preset);
                // With nothing selected GetItem yields null, which is compared as the empty name.
                // That is the expected result for the row without a preset.
                const CTabComboItem* item = combo->GetItem(combo->GetCurSel());
                EXPECT_EQ(item ? std::string(item->m_name) : "", r.preset ? "lan_net" : "");
            }
            for (CTabCombo* combo : {&page.m_webInterface, &page.m_sshInterface}) {
                const CTabComboItem* item = combo->GetItem(combo->GetCurSel());
                EXPECT_EQ(item ? std::string(item->m_name) : "", r.preset ? "lan" : "");
            }
            // The port fields hold 80 and 443 in both rows. What the preset changes is whether
            // they can be edited, not what they show.
            EXPECT_EQ(page.GetDlgItem(IDC_HTTP_PORT)->IsWindowEnabled() != FALSE, r.preset);
            EXPECT_STREQ(page.GetDlgItem(IDC_HTTP_PORT)->GetWindowTextString(), "80");
            EXPECT_STREQ(page.GetDlgItem(IDC_HTTPS_PORT)->GetWindowTextString(), "443");
        });
    }
}

// The darkest pixel of a combo's text, as the page draws it (its frame and arrow left out).
int DarkestText(CWnd& combo) {
    CRect client;
    combo.GetClientRect(&client);
    CDC dc;
    // The result -1 means that nothing could be drawn. Callers must check for it first, since it
    // would otherwise pass as a very dark text in the comparison for black.
    if (!dc.CreateImage(client.Width(), client.Height()) || !combo.PrintWindow(&dc)) return -1;
    int darkest = 255;
    // The scan stops at six tenths of the width to stay clear of the arrow. For a client area 200
    // wide it covers x from 3 to 119.
    for (int x = 3; x < client.Width() * 6 / 10; ++x)
        for (int y = 3; y < client.Height() - 3; ++y) {
            const COLORREF c = dc.GetPixel(x, y);
            // The smallest of the three channels counts, so a coloured pixel is judged by its
            // weakest one: RGB(200, 30, 30) gives 30.
            darkest = std::min({darkest, int(GetRValue(c)), int(GetGValue(c)), int(GetBValue(c))});
        }
    return darkest;
}

// An access switched off greys both its combos' texts, the interface's (a list drawn by the
// page) as well as the network's (an edit field); switched on, both are black again.
TEST_F(AdditionalCfgPageTest, AnAccessSwitchedOffGreysTheTextOfBothItsCombos) {
    Run(apptest::LoadConfig(apptest::kSmallConfig), [&](WizSheet&, CAdditionalCfgPage& page, CFWCfg*) {
        const struct {
            int box;
            CTabCombo* network;
            CTabCombo* iface;
        } accesses[] = {{IDC_ALLOW_WEBUI, &page.m_webNetwork, &page.m_webInterface},
                        {IDC_ALLOW_SSH, &page.m_sshNetwork, &page.m_sshInterface}};
        for (const auto& a : accesses) {
            SCOPED_TRACE(a.box);
            // An interface combo without a selection has no text to draw. Its light background
            // would then pass the check for grey, so the selection is required before any pixel is
            // read.
            ASSERT_GE(a.iface->GetCurSel(), 0) << "the preset interface is shown";
            // The preset starts with both accesses on, so going off first makes each pass a real
            // change. The second pass also proves that the combo draws text at all, because an
            // empty one could not get below 60.
            for (const bool on : {false, true}) {
                Check(page, a.box, on);
                Pump();
                for (CTabCombo* combo : {a.network, a.iface}) {
                    const int darkest = DarkestText(*combo);
                    ASSERT_GE(darkest, 0);
                    // The two limits leave a gap on purpose of the comparison: a darkest value of
                    // 80, for example, fails as black and fails as grey too.
                    if (on) {
                        EXPECT_LT(darkest, 60) << combo->GetDlgCtrlID() << ": black text";
                    } else {
                        EXPECT_GE(darkest, 100) << combo->GetDlgCtrlID() << ": grey text ("
                                                << int(GetRValue(GetSysColor(COLOR_GRAYTEXT))) << ")";
                    }
                }
            }
        }
    });
}

TEST_F(AdditionalCfgPageTest, RefusalsKeepThePage) {
    const std::string rangeText = "Please enter an integer between 1 and 65535.";
    // The expected box text is chosen in this order: `box` if it is set, then the string resource
    // `text`, and the range message when `text` is 0. The icon is compared only when `text` is not
    // 0, so the zero icons in the two port rows state no expectation.
    struct Row {
        const char* label;
        bool document, web, ssh;
        std::function<void(CAdditionalCfgPage&)> setUp;
        UINT text;   // 0: the range message
        UINT icon;
        const char* box = nullptr;   // the text filled in, where it names what was typed
    } rows[] = {
        {"no access chosen", true, false, false, nullptr, 9, MB_ICONSTOP},
        {"no document", false, true, false, nullptr, 1, MB_ICONSTOP},
        {"web without a network", true, true, false,
         [](CAdditionalCfgPage& p) {
             // The preset selection is dropped before the text is replaced, so the preset item
             // cannot stand in for what the field shows. Two blanks must count as an empty field
             // and give message 12, not message 184 for an unknown name.
             p.m_webNetwork.SetCurSel(-1);
             p.m_webNetwork.SetWindowText("  ");
         },
         12, MB_ICONEXCLAMATION},
        {"web network text that names nothing", true, true, false,
         [](CAdditionalCfgPage& p) {
             p.m_webNetwork.SetCurSel(-1);
             p.m_webNetwork.SetWindowText("nosuch");
         },
         184, MB_ICONEXCLAMATION,
         "The WebUI Network field names no network object: \"nosuch\".\r\nPlease enter the name of a network object, "
         "or choose one from the list."},
        {"ssh without an interface", true, false, true, [](CAdditionalCfgPage& p) { p.m_sshInterface.SetCurSel(-1); }, 13,
         MB_ICONEXCLAMATION},
        {"HTTP port out of range", true, true, false, [](CAdditionalCfgPage& p) { Type(p, IDC_HTTP_PORT, "65536"); }, 0, 0},
        {"HTTPS port zero", true, true, false, [](CAdditionalCfgPage& p) { Type(p, IDC_HTTPS_PORT, "0"); }, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Run(r.document ? apptest::LoadConfig(apptest::kSmallConfig) : nullptr,
            [&](WizSheet& sheet, CAdditionalCfgPage& page, CFWCfg* doc) {
                // Both accesses start switched on by the preset when there is a document, so each
                // row sets both boxes explicitly. The row's setUp comes last, so that what it
                // spoils is what Next finds.
                Check(page, IDC_ALLOW_WEBUI, r.web);
                Check(page, IDC_ALLOW_SSH, r.ssh);
                // The first two rows have no setUp. Calling an empty std::function would throw,
                // hence the test.
                if (r.setUp) r.setUp(page);
                EXPECT_EQ(Next(sheet), kPage);
                EXPECT_EQ(lastBox_, r.box ? r.box : r.text ? std::string(LoadText(r.text).GetString()) : rangeText);
                if (r.text) {
                    EXPECT_EQ(lastIcon_, r.icon);
                }
                // A refusal must come before anything takes effect: the sheet has been told of no
                // access, and the document, where there is one, has no WebUIBeforeRules attribute.
                EXPECT_FALSE(sheet.IsWebAdminRequested() || sheet.IsSshAdminRequested());
                if (doc) {
                    EXPECT_EQ(Xml(doc).find(" WebUIBeforeRules=\""), std::string::npos);
                }
            });
    }
}

// The user types a network over the preset one: what the field shows is what is written, and a
// name that names no network object is refused (the list keeps its selection while typed over).
TEST_F(AdditionalCfgPageTest, ANetworkTypedOverThePresetIsTheOneWritten) {
    // Each row types into one field and leaves the other access at its preset. The last row
    // retypes the preset name, which must be looked up like any other and lead to the same object.
    struct Row {
        const char* label;
        bool ssh;               // typed into the SSH network, else the web one
        const char* typed;
        const char* written;    // null: refused
    } rows[] = {
        {"web: another object", false, "admin_pc", "admin_pc"},
        {"web: a name of nothing", false, "nosuch-net", nullptr},
        {"ssh: another object", true, "admin_pc", "admin_pc"},
        {"ssh: a name of nothing", true, "nosuch-net", nullptr},
        {"web: the preset retyped", false, "lan_net", "lan_net"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Run(apptest::LoadConfig(apptest::kSmallConfig), [&](WizSheet& sheet, CAdditionalCfgPage& page, CFWCfg* doc) {
            CTabCombo& combo = r.ssh ? page.m_sshNetwork : page.m_webNetwork;
            ASSERT_STREQ(combo.GetWindowTextString(), "lan_net");
            auto* field = dynamic_cast<CEdit*>(combo.GetEditField());
            ASSERT_NE(field, nullptr);
            // The text goes through the combo's edit field as typed characters instead of being
            // set on the combo. That reproduces the state in question: new text in the field with
            // the old item still selected in the list.
            field->SetFocus();
            // Selecting the whole text makes the first typed character replace it. Otherwise the
            // typed name would be added to lan_net and name nothing.
            field->SetSel(0, -1);
            fl::TypeText(field, r.typed);
            ASSERT_STREQ(combo.GetWindowTextString(), r.typed);
            const int shown = Next(sheet);
            if (!r.written) {
                EXPECT_EQ(shown, kPage);
                // The box names the field and says that no object has the name.
                EXPECT_EQ(lastBox_, std::string("The ") + (r.ssh ? "SSH" : "WebUI") +
                                        " Network field names no network object: \"" + r.typed +
                                        "\".\r\nPlease enter the name of a network object, or choose one from the list.");
                EXPECT_EQ(lastIcon_, UINT(MB_ICONEXCLAMATION));
                EXPECT_FALSE(sheet.IsWebAdminRequested() || sheet.IsSshAdminRequested());
                // This leaves the lambda only, so Run still clears the sheet's items.
                return;
            }
            ASSERT_EQ(shown, kPage + 1) << lastBox_;
            CFWCfgItem* object = r.ssh ? sheet.GetSshAdminObject1() : sheet.GetWebAdminObject1();
            // Pointers are compared, so the sheet must hold the document's own object and not
            // merely one with an equal name.
            EXPECT_EQ(object, doc->FindNetObject(r.written, nullptr));
            // The access that was not typed into keeps lan_net, which shows that the two network
            // fields do not affect each other.
            EXPECT_EQ(r.ssh ? sheet.GetWebAdminObject1() : sheet.GetSshAdminObject1(), doc->FindNetObject("lan_net", nullptr));
        });
    }
}

// Two web servers cannot share a port: refused like the other collisions, nothing written.
TEST_F(AdditionalCfgPageTest, HttpAndHttpsOnOnePortAreRefused) {
    struct Row {
        const char* ports[2];
        bool web;
        std::string box;
    } rows[] = {
        {{"443", "443"}, true, "WebUI HTTP port 443 will collide with WebUI HTTPS port 443\r\nPlease select another port for HTTP or HTTPS"},
        {{"8080", "8080"}, true, "WebUI HTTP port 8080 will collide with WebUI HTTPS port 8080\r\nPlease select another port for HTTP or HTTPS"},
        {{"8080", "8080"}, false, ""},   // without web access the ports are not written
        {{"8443", "443"}, true, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.ports[0]) + "/" + r.ports[1] + (r.web ? " web" : " ssh only"));
        Run(apptest::LoadConfig(apptest::kSmallConfig), [&](WizSheet& sheet, CAdditionalCfgPage& page, CFWCfg* doc) {
            // SSH stays on from the preset. The row without web access therefore still has an
            // access chosen and is not stopped by the refusal for choosing none.
            Check(page, IDC_ALLOW_WEBUI, r.web);
            NextWithPorts(sheet, page, r.ports[0], r.ports[1], r.box);
            if (!r.box.empty()) {
                // The collision has to be found before the settings are written, so not even the
                // HTTP port may appear in the document.
                EXPECT_EQ(Xml(doc).find(" WWWSrv_HTTPPort=\""), std::string::npos);
                EXPECT_FALSE(sheet.IsWebAdminRequested() || sheet.IsSshAdminRequested());
            }
        });
    }
}

TEST_F(AdditionalCfgPageTest, UserAuthenticationRulesOnTheDefaultPortsAreRefused) {
    // With 80 and 443 both ports collide, and the box names the HTTPS rule although the HTTP one
    // would do as well: HTTPS is reported first. The HTTP rule shows up once HTTPS has moved to
    // 4443, and with 8080 and 4443 no rule is in the way.
    struct Row {
        const char* ports[2];
        std::string box;
    } rows[] = {
        {{"80", "443"}, "HTTPS Authentication (User Authentication rule 1: 'secure') will collide with WebUI port 443\r\n"
                        "Please select another port for HTTPS"},
        {{"80", "4443"}, "HTTP Authentication (User Authentication rule 2: 'plain') will collide with WebUI port 80\r\n"
                         "Please select another port for HTTP"},
        {{"8080", "443"}, "HTTPS Authentication (User Authentication rule 1: 'secure') will collide with WebUI port 443\r\n"
                          "Please select another port for HTTPS"},
        {{"8080", "4443"}, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.ports[0]) + "/" + r.ports[1]);
        auto doc = apptest::LoadConfig(apptest::kSmallConfig);
        CFWCfgSect* rules = doc->FindSection("USERAUTHRULES");
        ASSERT_NE(rules, nullptr);
        // A rule switched off neither collides nor counts.
        const struct {
            // In the expected boxes a rule with agent 2 collides with the HTTPS port and one with
            // agent 0 with the HTTP port. The enabled 'eap' rule stands first but is not named in
            // any box. 'secure' and 'plain' are numbered 1 and 2, next to each other, although the
            // disabled 'off2' lies between them.
            const char* name;
            int agent;
            int disabled;
        } planted[] = {{"eap", 4, 0}, {"off", 2, 1}, {"secure", 2, 0}, {"off2", 0, 1}, {"plain", 0, 0}};
        for (const auto& p : planted) {
            // Constructing the rule with its section is enough to place it there; no other call
            // adds it. The order of the loop is therefore the order of the rules.
            auto* rule = new CFWCfgUserAuthRule(rules);
            rule->SetName(p.name);
            rule->SetAgent(p.agent);
            rule->SetDisabled(p.disabled);
        }
        // The rules are planted before the document is handed over, so they are already there when
        // the page is shown.
        Run(std::move(doc), [&](WizSheet& sheet, CAdditionalCfgPage& page, CFWCfg*) {
            NextWithPorts(sheet, page, r.ports[0], r.ports[1], r.box);
        });
    }
}

TEST_F(AdditionalCfgPageTest, NextWritesTheSettingsAndTheCertificateOnceAndTellsTheSheet) {
    // The key is kept outside the lambda because the log is searched for it after the sheet has
    // been closed.
    std::string key;
    Run(apptest::LoadConfig(apptest::kSmallConfig), [&](WizSheet& sheet, CAdditionalCfgPage& page, CFWCfg* doc) {
        // The network typed by hand, with blanks around it.
        page.m_webNetwork.SetCurSel(-1);
        // The blanks must be trimmed before the lookup, or the name would not match the object
        // admin_pc. The SSH network is left alone and so must still be lan_net.
        page.m_webNetwork.SetWindowText(" admin_pc ");
        Type(page, IDC_HTTPS_PORT, "8443");
        ASSERT_EQ(Next(sheet), kPage + 1) << lastBox_;
        EXPECT_TRUE(sheet.IsWebAdminRequested() && sheet.IsSshAdminRequested());
        EXPECT_EQ(sheet.GetWebAdminObject1(), doc->FindNetObject("admin_pc", nullptr));
        EXPECT_EQ(sheet.GetWebAdminObject1(), page.GetWebNetworkObject());
        EXPECT_EQ(sheet.GetWebAdminObject2(), doc->FindInterface("lan"));
        EXPECT_EQ(sheet.GetSshAdminObject1(), doc->FindNetObject("lan_net", nullptr));
        EXPECT_EQ(sheet.GetSshAdminObject2(), doc->FindInterface("lan"));
        EXPECT_EQ(Setting(sheet.GetWebUIBeforeRulesSetting()), "WebUIBeforeRules=YES");
        EXPECT_EQ(Setting(sheet.GetHttpsCertificateSetting()), "HTTPSCertificate=HTTPS");
        // The HTTP port is written although it was left at its default of 80, so the document
        // states both ports explicitly.
        EXPECT_EQ(Setting(sheet.GetHttpPortSetting()), "WWWSrv_HTTPPort=80");
        EXPECT_EQ(Setting(sheet.GetHttpsPortSetting()), "WWWSrv_HTTPSPort=8443");
        EXPECT_EQ(Setting(sheet.GetSshBeforeRulesSetting()), "SSHBeforeRules=YES");
        CString error;
        const HttpsCertificate* certificate = sheet.GetHttpsCertificate(error);
        ASSERT_NE(certificate, nullptr);
        key = certificate->GetPrivateKey().GetString();
        // The whole fragment is compared, down to the blank and the line end after the closing
        // mark. The two values come from the sheet's certificate, so the test fails if the
        // fragment was built from another pair.
        const std::string fragment = "<Certificate Name=\"HTTPS\" Type=\"Local\" PKAType=\"RSA\" CertificateData=\"" +
                                     std::string(certificate->GetCertificateData()) + "\" PrivateKey=\"" + key +
                                     "\" /> \r\n";
        EXPECT_EQ(Fragment(sheet.GetAutoHttpsCertificate()), fragment);

        // Back and Next again: the same certificate, each setting and fragment once.
        sheet.OnButton(ID_WIZBACK);
        Pump();
        ASSERT_EQ(Next(sheet), kPage + 1) << lastBox_;
        // An equal fragment means an equal private key, so the second Next reused the pair instead
        // of generating a new one.
        EXPECT_EQ(Fragment(sheet.GetAutoHttpsCertificate()), fragment);
        const std::string xml = Xml(doc);
        EXPECT_EQ(apptest::CountOf(xml, "<Certificate Name=\"HTTPS\""), 1u);
        // The name and the key are counted separately, so a second copy of the key under another
        // certificate name would be noticed too.
        EXPECT_EQ(apptest::CountOf(xml, key), 1u);
        for (const char* attribute : {" WebUIBeforeRules=\"", " HTTPSCertificate=\"", " WWWSrv_HTTPPort=\"", " WWWSrv_HTTPSPort=\""})
            EXPECT_EQ(apptest::CountOf(xml, attribute), 1u) << attribute;
        EXPECT_NE(xml.find(" WWWSrv_HTTPSPort=\"8443\""), std::string::npos);
    });
    const std::string day = DayLogText();
    // Port 80 is logged as DEFAULT and 8443 as USERDEFINED, without the numbers. Two lines are
    // expected because Next passed the page twice, and the page was likewise entered twice, at the
    // start and by Back.
    EXPECT_EQ(apptest::CountOf(day, "WEBUI ON (HTTPPORT: DEFAULT, HTTPSPORT: USERDEFINED), SSH ON"), 2u);
    EXPECT_EQ(apptest::CountOf(day, "Entered Page 3 of 9"), 2u);
    // The private key must not reach the log. Searching for its first 40 characters also finds a
    // copy that was cut short.
    EXPECT_EQ(day.find(key.substr(0, 40)), std::string::npos);
}

TEST_F(AdditionalCfgPageTest, WithoutWebAccessThePortsAreClosedAndNoCertificateIsWritten) {
    Run(apptest::LoadConfig(apptest::kSmallConfig), [&](WizSheet& sheet, CAdditionalCfgPage& page, CFWCfg* doc) {
        // The first Next runs with web access on, so there is a certificate and a setting to take
        // back. Switching web access off from the start would not exercise that path.
        ASSERT_EQ(Next(sheet), kPage + 1) << lastBox_;
        ASSERT_NE(Fragment(sheet.GetAutoHttpsCertificate()), "");
        sheet.OnButton(ID_WIZBACK);
        Pump();
        Check(page, IDC_ALLOW_WEBUI, false);
        EXPECT_FALSE(page.m_webNetwork.IsWindowEnabled());
        // The HTTP field is disabled by now, but its text can still be set. The 81 is there to
        // show which of the later results follow the field and which do not.
        Type(page, IDC_HTTP_PORT, "81");
        ASSERT_EQ(Next(sheet), kPage + 1) << lastBox_;
        EXPECT_FALSE(sheet.IsWebAdminRequested());
        EXPECT_TRUE(sheet.IsSshAdminRequested());
        EXPECT_EQ(sheet.GetWebAdminObject1(), nullptr);
        // The fragment object stays and its text is emptied, hence "" and not "(none)". The
        // matching setting is marked as dropped, and neither may appear in the written XML.
        EXPECT_EQ(Fragment(sheet.GetAutoHttpsCertificate()), "");
        EXPECT_EQ(Setting(sheet.FindHttpsCertificateSetting()), "(dropped)");
        // The field's 81 is not used: with web access off the settings become 8080 and 4443
        // whatever the fields show.
        EXPECT_EQ(Setting(sheet.GetHttpPortSetting()), "WWWSrv_HTTPPort=8080");
        EXPECT_EQ(Setting(sheet.GetHttpsPortSetting()), "WWWSrv_HTTPSPort=4443");
        const std::string xml = Xml(doc);
        EXPECT_EQ(xml.find("<Certificate "), std::string::npos);
        EXPECT_EQ(xml.find(" HTTPSCertificate=\""), std::string::npos);
    });
    const std::string day = DayLogText();
    // The log judges the fields and not the written settings. The typed 81 makes the HTTP port
    // USERDEFINED, while the HTTPS field still shows 443 and stays DEFAULT although 4443 was
    // written.
    EXPECT_NE(day.find("WEBUI OFF (HTTPPORT: USERDEFINED, HTTPSPORT: DEFAULT), SSH ON"), std::string::npos);
}

TEST_F(AdditionalCfgPageTest, ATakenCertificateNameGivesTheFirstFreeNumberedOne) {
    // The plain name HTTPS is tried first, then HTTPS_0, HTTPS_1 and so on, and a name counts as
    // taken in the document, in its parent or among the pre-shared keys. With HTTPS and HTTPS_0
    // here and HTTPS_1 in the parent the result is HTTPS_2. The key "https" blocks HTTPS as well,
    // so letter case does not matter.
    struct Row {
        const char* label;
        std::vector<std::string> local, inherited;
        const char* name;   // "" for the refusal
        std::vector<std::string> keys = {};   // pre-shared keys: 9.x names them with the certificates
    } rows[] = {
        {"taken here", {"HTTPS"}, {}, "HTTPS_0"},
        {"taken by the parent", {}, {"HTTPS"}, "HTTPS_0"},
        {"two taken", {"HTTPS", "HTTPS_0"}, {"HTTPS_1"}, "HTTPS_2"},
        {"taken by a key", {}, {}, "HTTPS_0", {"https"}},
        {"taken by a certificate and a key", {"HTTPS"}, {}, "HTTPS_1", {"HTTPS_0"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        CFWCfg parent("GLOBAL", "", 1, "", 1, 0x11, 8700000, nullptr, "", nullptr);
        // The sections must exist before the next line, which looks up CERTIFICATES and passes it
        // to the certificate's constructor.
        parent.CreateDefaultSections();
        for (const std::string& name : r.inherited) (new CFWCfgCertificate(parent.FindSection("CERTIFICATES")))->SetName(name.c_str());
        auto doc = apptest::LoadConfig(apptest::kSmallConfig, "gw1", "127.0.0.8", &parent);
        for (const std::string& name : r.local) (new CFWCfgCertificate(doc->FindSection("CERTIFICATES")))->SetName(name.c_str());
        for (const std::string& name : r.keys) doc->FindSection("PSK")->CreateItem()->SetName(name.c_str());
        Run(std::move(doc), [&](WizSheet& sheet, CAdditionalCfgPage&, CFWCfg*) {
            ASSERT_EQ(Next(sheet), kPage + 1) << lastBox_;
            EXPECT_EQ(Setting(sheet.GetHttpsCertificateSetting()), std::string("HTTPSCertificate=") + r.name);
            // rfind with position 0 can match at the very start and nowhere else, so the fragment
            // has to begin with this name.
            EXPECT_EQ(Fragment(sheet.GetAutoHttpsCertificate()).rfind(std::string("<Certificate Name=\"") + r.name + "\"", 0), 0u);
        });
    }
}

// A certificate the conversion brought along takes the name as well.
TEST_F(AdditionalCfgPageTest, AConvertedHttpsCertificateGivesTheNextName) {
    // Here the certificate arrives in the configuration text and passes through the loader,
    // whereas the test above plants its certificates in a document already loaded.
    Run(apptest::LoadConfig(std::string(apptest::kSmallConfig) + "CERTIFICATES\r\n  CERT HTTPS { CERTFILE h.cer }\r\nEND\r\n"),
        [&](WizSheet& sheet, CAdditionalCfgPage&, CFWCfg*) {
            ASSERT_EQ(Next(sheet), kPage + 1) << lastBox_;
            EXPECT_EQ(Setting(sheet.GetHttpsCertificateSetting()), "HTTPSCertificate=HTTPS_0");
        });
}

// The fragment as the gateway reads it: xmllint takes the two values out, openssl reads them.
TEST_F(AdditionalCfgPageTest, TheCertificateFragmentHoldsAPairOpensslAccepts) {
    // The test needs both tools and ends here if either is not available.
    if (!fltest::RequirePeerTool("xmllint") || !fltest::RequirePeerTool("openssl")) return;
    std::string fragment;
    Run(apptest::LoadConfig(apptest::kSmallConfig), [&](WizSheet& sheet, CAdditionalCfgPage&, CFWCfg*) {
        ASSERT_EQ(Next(sheet), kPage + 1) << lastBox_;
        fragment = Fragment(sheet.GetAutoHttpsCertificate());
    });
    fltest::TempDir dir;
    fltest::WriteFile(dir.file("f.xml"), fragment);
    // xmllint reads the attribute as an XML parser does, so a badly quoted fragment fails at this
    // step. strip() removes the newline printed after the value, and validate=True makes Python
    // reject characters outside the base64 alphabet, which it would otherwise skip silently.
    auto value = [&](const char* attribute) {
        const fltest::CommandResult r =
            fltest::RunCommand({"xmllint", "--xpath", std::string("string(/Certificate/@") + attribute + ")", dir.file("f.xml")});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const fltest::CommandResult decoded =
            fltest::RunPython("import base64,sys; sys.stdout.buffer.write(base64.b64decode(sys.stdin.read().strip(), validate=True))",
                              {}, r.out);
        EXPECT_EQ(decoded.exitCode, 0) << decoded.err;
        return decoded.out;
    };
    fltest::WriteFile(dir.file("c.der"), value("CertificateData"));
    fltest::WriteFile(dir.file("k.der"), value("PrivateKey"));
    // Both output streams are joined because openssl prints some of its messages on the error
    // stream. The arguments are taken by value, so the program name is inserted into a private
    // copy.
    auto openssl = [](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "openssl");
        const fltest::CommandResult r = fltest::RunCommand(arguments);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out + r.err;
    };
    const std::string text = openssl({"x509", "-inform", "DER", "-in", dir.file("c.der"), "-noout", "-text"});
    // Subject and issuer are the same, so the certificate is self-signed. The two blanks in the
    // dates belong there: openssl pads a day of one digit.
    for (const char* part : {"Public-Key: (2048 bit)", "Not Before: Jan  1 23:00:00 2008 GMT",
                             "Not After : Jan  1 23:00:00 2035 GMT", "Subject: CN = 127.0.0.8, O = Ferry Lift",
                             "Issuer: CN = 127.0.0.8, O = Ferry Lift"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    // The copy in PEM form is needed because -CAfile reads PEM and not DER.
    openssl({"x509", "-inform", "DER", "-in", dir.file("c.der"), "-out", dir.file("c.pem")});
    // A self-signed certificate can be verified only against itself, so the same file serves as
    // the trusted one and as the one to check.
    EXPECT_NE(openssl({"verify", "-x509_strict", "-CAfile", dir.file("c.pem"), dir.file("c.pem")}).find("OK"),
              std::string::npos);
    EXPECT_NE(openssl({"rsa", "-inform", "DER", "-in", dir.file("k.der"), "-check", "-noout"}).find("RSA key ok"),
              std::string::npos);
    // Each half may be valid alone and still not belong to the other. Equal moduli show that the
    // private key fits the certificate's public key.
    EXPECT_EQ(openssl({"rsa", "-inform", "DER", "-in", dir.file("k.der"), "-noout", "-modulus"}),
              openssl({"x509", "-inform", "DER", "-in", dir.file("c.der"), "-noout", "-modulus"}));
    const std::string layout = openssl({"asn1parse", "-inform", "DER", "-in", dir.file("k.der")});
    // A bare RSA private key is a sequence of nine integers: the version, the modulus, two
    // exponents, two primes and three values for the Chinese remainder theorem. A PKCS#8 wrapper
    // would also name the algorithm, so rsaEncryption must not occur.
    EXPECT_EQ(apptest::CountOf(layout, "INTEGER"), 9u) << layout;
    EXPECT_EQ(layout.find("rsaEncryption"), std::string::npos);
}

// The user goes back and picks another gateway: the backup page drops the old document and
// the sheet's created items. Pages 3 and 5 keep their windows and take the new document.
TEST_F(AdditionalCfgPageTest, AnotherDocumentIsTakenWhenTheSheetsDocumentChanged) {
    Run(apptest::LoadConfig(apptest::kSmallConfig), [&](WizSheet& sheet, CAdditionalCfgPage& page, CFWCfg*) {
        // Page 5 must have its window before the document changes. A window created later would
        // take the new document anyway and prove nothing.
        sheet.SetActivePage(kPage + 2);   // page 5 gets its window too
        Pump();
        CGatewayEntry* entry = sheet.GetCurrentEntry();
        // These two calls stand in for the backup page. The document is then read back from the
        // entry, because the lookups below have to run in the new one.
        entry->SetCfgDocument(apptest::LoadConfig(kNoConfigureRemote).release());
        sheet.ClearCreatedItems();
        auto* doc = dynamic_cast<CFWCfg*>(entry->GetCfgDocument());

        sheet.SetActivePage(kPage);
        Pump();
        // The old document presets both accesses and the new one none, so two zeros show that the
        // preset was worked out again.
        EXPECT_EQ(page.m_web, 0);
        EXPECT_EQ(page.m_ssh, 0);
        // The old configuration has admin_pc as well as lan_net. A list that was kept, or filled
        // without clearing, would hold more than one item.
        ASSERT_EQ(page.m_webNetwork.GetItemCount(), 1);
        EXPECT_STREQ(page.m_webNetwork.GetItem(0)->m_name, "lan_net");
        Check(page, IDC_ALLOW_SSH, true);
        // The new document gives no preset, so network and interface are chosen by hand before
        // Next can succeed.
        page.m_sshNetwork.SetCurSel(0);
        page.m_sshInterface.SelectName("lan");
        ASSERT_EQ(Next(sheet), kPage + 1) << lastBox_;
        EXPECT_EQ(sheet.GetSshAdminObject1(), doc->FindNetObject("lan_net", nullptr));
        EXPECT_EQ(sheet.GetSshAdminObject2(), doc->FindInterface("lan"));

        sheet.SetActivePage(kPage + 2);
        Pump();
        ASSERT_EQ(Next(sheet), kPage + 3) << lastBox_;
        CFWCfgItem* memlog = sheet.GetAutoMemoryLogReceiver();
        ASSERT_NE(memlog, nullptr);
        // The receiver must sit in the new document's section. A section pointer remembered by
        // page 5 from the old document would fail this comparison.
        EXPECT_EQ(memlog->GetSection(), doc->FindSection("AUTOCREATED_XMLOBJECTS"));
        EXPECT_NE(Xml(doc).find("<LogReceiverMemory "), std::string::npos);
    });
}

// The manual gateway page releases its entries when the user goes back or names another
// gateway; the released entry's document is deleted without the backup page seeing it. What
// was made in it is forgotten, and page 3 takes the next gateway's document.
TEST_F(AdditionalCfgPageTest, AReleasedEntrysDocumentIsLetGo) {
    fltest::TempDir first, second;
    // The wizard is driven directly here, since Run takes its entry from the datasource and this
    // test needs entries that the sheet creates and releases itself.
    apptest::RunWizard([&](WizSheet& sheet) {
        sheet.SetMode(MODE_UPGRADE, 1);
        CGatewayEntry* entry = sheet.CreateManualEntry("ReleasedEntryA", first.path().c_str(), "gw1", 0, 0);
        ASSERT_NE(entry, nullptr);
        entry->SetCfgDocument(apptest::LoadConfig(apptest::kSmallConfig).release());
        sheet.SetActivePage(kPage);
        Pump();
        auto* page = dynamic_cast<CAdditionalCfgPage*>(sheet.GetPage(kPage));
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(Next(sheet), kPage + 1) << lastBox_;
        ASSERT_NE(sheet.FindHttpsCertificateSetting(), nullptr);
        // The generation has to change with the release. An address could not tell the two
        // documents apart reliably, because a new document may be placed where the deleted one
        // was.
        const unsigned generation = sheet.GetDocumentGeneration();

        // The entry is unset before it is released, so the sheet does not keep a deleted entry as
        // its chosen one.
        sheet.SetChosenEntry(nullptr);
        sheet.ReleaseManualEntries();
        EXPECT_EQ(sheet.FindHttpsCertificateSetting(), nullptr);
        EXPECT_NE(sheet.GetDocumentGeneration(), generation);

        entry = sheet.CreateManualEntry("ReleasedEntryB", second.path().c_str(), "gw2", 0, 0);
        ASSERT_NE(entry, nullptr);
        CFWCfg* doc = apptest::LoadConfig(kNoConfigureRemote, "gw2").release();
        entry->SetCfgDocument(doc);
        sheet.SetActivePage(kPage);
        Pump();
        // The page object is the same as before the release, and its list must now come from the
        // second gateway's configuration with its single network object.
        ASSERT_EQ(page->m_webNetwork.GetItemCount(), 1);
        Check(*page, IDC_ALLOW_WEBUI, true);
        Check(*page, IDC_ALLOW_SSH, false);
        page->m_webNetwork.SetCurSel(0);
        page->m_webInterface.SelectName("lan");
        ASSERT_EQ(Next(sheet), kPage + 1) << lastBox_;
        EXPECT_EQ(sheet.GetWebAdminObject1(), doc->FindNetObject("lan_net", nullptr));
        ASSERT_NE(sheet.GetHttpsCertificateSetting(), nullptr);
        // The setting has to be a new one made in the second document, not the one remembered from
        // the first.
        EXPECT_EQ(sheet.GetHttpsCertificateSetting()->GetDocument(), doc);
        // Run's clean-up does not apply here, so the created items are forgotten by hand while the
        // sheet is still open.
        sheet.ClearCreatedItems();
    });
}

}  // namespace
