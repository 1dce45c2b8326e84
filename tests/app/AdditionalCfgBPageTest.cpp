// The administrator account page in a real sheet: refusals, the user database and the two
// remote-management fragments byte for byte, unique names, and outside text read back
// exactly by xmllint.
#include "app/pages/CAdditionalCfgBPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/WizSheet.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgAutoObjectsSect.h"
#include "mgmtdb/CGatewayEntry.h"
#include "tests/app/PrivateRegistry.h"
#include "tests/app/WizardRun.h"
#include "tests/cfgmodel/ModelFixture.h"

namespace {

using apptest::Pump;

// Zero-based: the five pages named here take indexes 0 to 4.
constexpr int kPage = 5;   // first, welcome, gateway, backup, settings 1
// Line breaks are written as character references because an XML parser turns a raw line break
// inside an attribute into a blank. The text ends with a blank of its own, which separates it from
// the Comments attribute that follows in the fragment.
const char kBanner[] =
    "Banner=\"Welcome,&#13;&#10;&#13;&#10; - Type &quot;help&quot; to see a list of available commands.&#13;&#10; - To "
    "get help on a specific command, type &quot;help command&quot;.&#13;&#10; - A summary of the options for a command "
    "is displayed with &quot;command -?&quot;.&#13;&#10;&#13;&#10;Use the tab key to get a list of valid choices for "
    "the current command or option.&#13;&#10;Consult the Norvellen CLI reference guide for more information.&#13;&#10;\" ";

class AdditionalCfgBPageTest : public apptest::WizardTest {
protected:
    void SetUp() override {
        apptest::WizardTest::SetUp();
        entry_.SetName("gw1");
        entry_.SetEntryType("FIREWALL");
        doc_.AddSection(new CFWCfgAutoObjectsSect(&doc_));
        // A user database is a named sub-section of USERDBLIST.
        userDatabases_->AddSubSect(new TestSubSect(&doc_, "AdminUsers"));
        // Together with the AdminUsers database above, this takes the plain name in advance, so
        // the page has to number both: AdminUsers_0 and AllowSSH_0. AllowWebUI is left free and
        // stays without a number.
        new TestItem(remotes_, "AllowSSH");
        entry_.SetCfgDocument(&doc_);
    }
    // doc_ is destroyed before entry_, being declared after it, so the entry has to release its
    // pointer first.
    void TearDown() override {
        entry_.TakeCfgDocument();
        apptest::WizardTest::TearDown();
    }
    // "(none)" stands for no fragment item at all, and "" for an item whose text was emptied, as
    // happens to the web fragment when only SSH is asked for.
    static std::string Fragment(CFWCfgItem* item) {
        auto* fragment = dynamic_cast<CFWCfgAutoObject*>(item);
        return fragment ? fragment->GetXmlText().GetString() : "(none)";
    }
    // Shows the page with page 3's choices, types the account and presses Next.
    template <typename Check>
    void Run(bool web, bool ssh, const char* user, const char* password, const char* retype, Check check) {
        apptest::RunWizard([&](WizSheet& sheet) {
            sheet.SetChosenEntry(&entry_);
            // The requests and objects are handed over before the page is activated, because its
            // fields are enabled according to them. The web and SSH objects are different pairs,
            // lannet with lan and mgmtnet with dmz, so a mix-up shows in the fragments.
            sheet.SetAdminRequests(web, ssh);
            sheet.SetAdminObjects(&net_, &iface_, &sshNet_, &sshIface_);
            sheet.SetActivePage(kPage);
            Pump();
            auto* page = dynamic_cast<CAdditionalCfgBPage*>(sheet.GetPage(kPage));
            ASSERT_NE(page, nullptr);
            // The account is needed as soon as either kind of access was requested; with neither,
            // the password box must be disabled.
            EXPECT_EQ(page->GetDlgItem(IDC_ADMIN_PASSWORD)->IsWindowEnabled() != FALSE, web || ssh);
            page->GetDlgItem(IDC_ADMIN_USER)->SetWindowText(user);
            page->GetDlgItem(IDC_ADMIN_PASSWORD)->SetWindowText(password);
            page->GetDlgItem(IDC_ADMIN_RETYPE)->SetWindowText(retype);
            sheet.OnButton(ID_WIZNEXT);
            Pump();
            // The check runs before the created items are cleared, since it reads the fragments
            // through the sheet.
            check(sheet);
            sheet.ClearCreatedItems();
            sheet.SetChosenEntry(nullptr);
        });
    }

    CGatewayEntry entry_;
    // The order of these members matters: the sections need doc_ and the four items need objects_,
    // and members are built in the order declared. On the way out the four items are destroyed
    // before the document.
    CFWCfg doc_{"gw1", "127.0.0.8", 1, "", 0, 0x100000, 8900000, nullptr, "", nullptr};
    TestGroup* userDatabases_ = new TestGroup(&doc_, "USERDBLIST");
    TestSect* remotes_ = new TestSect(&doc_, "REMOTES");
    TestSect* objects_ = new TestSect(&doc_, "OBJECTS");
    TestItem net_{objects_, "lannet"}, iface_{objects_, "lan"}, sshNet_{objects_, "mgmtnet"}, sshIface_{objects_, "dmz"};
};

TEST_F(AdditionalCfgBPageTest, AccountRefusalsKeepThePage) {
    // Names and passwords of nothing but blanks count as missing, so " " gets the "specify a
    // password" text and not the one about blanks at the ends. The comparison minds case and
    // blanks: "secret" against "secret " is a mismatch, because only the retyped text has the
    // blank.
    const struct {
        const char* user;
        const char* password;
        const char* retype;
        const char* box;
    } rows[] = {
        {"  ", "secret", "secret", "Please specify a username"},
        {"admin", " ", " ", "Please specify a password"},
        {"admin", "secret", "Secret", "The passwords you typed does not match\r\nPlease type the same password in both text boxes"},
        {"admin", "sec\tret", "sec\tret",
         "The user name and the password cannot hold control characters (such as a tab or a line break)."},
        // A password is never changed: blanks at its ends are refused, not trimmed.
        {"admin", " secret", " secret", "The password cannot begin or end with a blank. Please type it without blanks at its ends."},
        {"admin", "secret ", "secret ", "The password cannot begin or end with a blank. Please type it without blanks at its ends."},
        {"admin", "secret", "secret ", "The passwords you typed does not match\r\nPlease type the same password in both text boxes"},
    };
    for (const auto& r : rows) {
        // The recorded boxes outlast a single wizard run, so without clearing them the second row
        // would already find two where one is expected.
        dialogs_.boxes.clear();
        Run(true, false, r.user, r.password, r.retype, [&](WizSheet& sheet) {
            EXPECT_EQ(sheet.GetActiveIndex(), kPage) << r.box;
            ASSERT_EQ(dialogs_.boxes.size(), 1u) << r.box;
            EXPECT_STREQ(dialogs_.boxes[0].text, r.box);
            EXPECT_EQ(dialogs_.boxes[0].type & MB_ICONMASK, UINT(MB_ICONEXCLAMATION));
            auto* page = sheet.GetPage(kPage);
            EXPECT_STREQ(page->GetDlgItem(IDC_ADMIN_PASSWORD)->GetWindowTextString(), r.password) << "shown as typed";
        });
    }
}

TEST_F(AdditionalCfgBPageTest, TheFragmentsAreTheSystemsOwnBytesWithUniqueNames) {
    // The blanks around the user name are dropped, giving "root" in the database, unlike a
    // password, which is refused for them.
    Run(true, true, " root ", "s3cret", "s3cret", [&](WizSheet& sheet) {
        EXPECT_EQ(sheet.GetActiveIndex(), kPage + 1);
        EXPECT_TRUE(dialogs_.boxes.empty());
        EXPECT_EQ(Fragment(sheet.GetAutoUserDatabase()),
                  "<LocalUserDatabase Name=\"AdminUsers_0\" Comments=\"Created by Ferry Lift\" >\r\n"
                  "    <User Name=\"root\" Password=\"plain:s3cret\" Groups=\"administrators\" />\r\n"
                  "  </LocalUserDatabase>\r\n");
        // The database name has to be the numbered one here and in the SSH fragment; the plain
        // AdminUsers would point at the database that was there before.
        EXPECT_EQ(Fragment(sheet.GetAutoRemoteMgmtHttp()),
                  "<RemoteMgmtHTTP Name=\"AllowWebUI\" AccessLevel=\"Admin\" HTTP=\"true\" HTTPS=\"true\" "
                  "Interface=\"lan\" Network=\"lannet\" LocalUserDatabase=\"AdminUsers_0\" "
                  "Comments=\"Created by Ferry Lift\" />\r\n");
        // The leading std::string is needed because two character arrays cannot be joined with +.
        EXPECT_EQ(Fragment(sheet.GetAutoRemoteMgmtSsh()),
                  std::string("<RemoteMgmtSSH Name=\"AllowSSH_0\" Interface=\"dmz\" Network=\"mgmtnet\" "
                              "LocalUserDatabase=\"AdminUsers_0\" ") + kBanner + "Comments=\"Created by Ferry Lift\" />\r\n");
    });
    // SSH only: the web fragment is empty on this run.
    Run(false, true, "root", "s3cret", "s3cret", [&](WizSheet& sheet) {
        // Web access was not requested, yet the item is still there: its text is "" and not
        // "(none)".
        EXPECT_EQ(Fragment(sheet.GetAutoRemoteMgmtHttp()), "");
        EXPECT_NE(Fragment(sheet.GetAutoRemoteMgmtSsh()).find("AllowSSH_0"), std::string::npos);
    });
    const std::vector<std::string> log = DayLog();
    // One line for each of the two runs. Both used the same password, so the search below covers
    // both.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Updated configuration with WebUI/SSH parameters"), 2);
    for (const std::string& line : log) EXPECT_EQ(line.find("s3cret"), std::string::npos) << "the password stays out";
}

TEST_F(AdditionalCfgBPageTest, OutsideTextReadsBackExactlyAsXml) {
    // Renamed before the run, because the fragment takes the network's name when Next is pressed.
    net_.SetName("n\"et's <lan>");
    Run(true, false, "a\"b<c&", "p'w&\"d>", "p'w&\"d>", [&](WizSheet& sheet) {
        // Two fragments side by side are not one XML document, so a root element is put around
        // them. SSH is off in this run and its fragment is left out.
        const std::string xml = "<root>" + Fragment(sheet.GetAutoUserDatabase()) + Fragment(sheet.GetAutoRemoteMgmtHttp()) +
                                "</root>";
        fltest::TempDir dir;
        fltest::WriteFile(dir.file("f.xml"), xml);
        // The strings show that each value survives escaping and parsing. The count shows that no
        // quote inside a value opened another attribute: 2 on the database, 3 on the user and 8 on
        // the web management element make 13.
        const struct {
            const char* xpath;
            const char* value;
        } reads[] = {{"string(//User/@Name)", "a\"b<c&"},
                     {"string(//User/@Password)", "plain:p'w&\"d>"},
                     {"string(//RemoteMgmtHTTP/@Network)", "n\"et's <lan>"},
                     {"count(//@*)", "13"}};   // 2 + 3 + 8: no attribute more
        for (const auto& r : reads) {
            const fltest::CommandResult result = fltest::RunCommand({"xmllint", "--xpath", r.xpath, dir.file("f.xml")});
            // xmllint ends with a non-zero code when the text is not well formed, so this also
            // checks the syntax of both fragments.
            EXPECT_EQ(result.exitCode, 0) << result.err;
            std::string value = result.out;
            // The empty test comes first because back() must not be called on an empty string. At
            // most one line feed is removed, so any other difference still shows.
            if (!value.empty() && value.back() == '\n') value.pop_back();   // xmllint ends its answer with a line feed
            EXPECT_EQ(value, r.value) << r.xpath << "\n" << xml;
        }
    });
}

TEST_F(AdditionalCfgBPageTest, WithoutAUserDatabaseListTheWizardGoesOnWithoutTheAccount) {
    // This document has a place for fragments but no USERDBLIST, so the missing user database list
    // is the one thing that stops the account.
    CFWCfg bare("gw1", "127.0.0.8", 1, "", 0, 0x100000, 8900000, nullptr, "", nullptr);
    bare.AddSection(new CFWCfgAutoObjectsSect(&bare));
    entry_.TakeCfgDocument();
    entry_.SetCfgDocument(&bare);
    Run(true, true, "root", "pw", "pw", [&](WizSheet& sheet) {
        ASSERT_EQ(dialogs_.boxes.size(), 1u);
        EXPECT_STREQ(dialogs_.boxes[0].text, "Could not add administration via web user interface or SSH for this Wardhollow.");
        EXPECT_EQ(dialogs_.boxes[0].type & MB_ICONMASK, UINT(MB_ICONEXCLAMATION));
        // Unlike a refused account, this case warns and still moves to the next page.
        EXPECT_EQ(sheet.GetActiveIndex(), kPage + 1);
        // Nothing is written halfway: no web or SSH fragment may remain that names a user database
        // which was never created.
        EXPECT_EQ(bare.FindSection("AUTOCREATED_XMLOBJECTS")->GetItemCount(), 0);
    });
    // bare is a local and is gone before TearDown runs, so the entry must release it here.
    entry_.TakeCfgDocument();
}

}  // namespace
