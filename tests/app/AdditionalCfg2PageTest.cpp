// The fifth upgrade page in a real sheet: the memory logger, the console port device and the
// algorithm lists a configuration lacks become fragments of the document's automatically
// created objects, written once however often Next runs.
#include "app/pages/CAdditionalCfg2Page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/WizSheet.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgAutoObjectsSect.h"
#include "mgmtdb/BackupFolder.h"
#include "mgmtdb/CGatewayEntry.h"
#include "platform/ui/Controls.h"
#include "tests/app/PrivateRegistry.h"
#include "tests/app/WizardRun.h"
#include "tests/cfgmodel/ModelFixture.h"

namespace {

using apptest::Pump;

// Zero-based index in the sheet: the six pages named here take 0 to 5, so this page is 6, although
// its own title calls it step 5.
constexpr int kPage = 6;   // first, welcome, gateway, backup, settings 1 and 2

// This text starts without blanks while the other three start with two. The result under test has
// its leading blanks trimmed, so whichever list comes first must be compared through substr(2),
// and the later ones keep their two blanks.
const std::string kIkeHigh =
    "<IKEAlgorithms Name=\"High\" DES3Enabled=\"True\" AESEnabled=\"True\" BlowfishEnabled=\"True\" "
    "MD5Enabled=\"True\" SHA1Enabled=\"True\" Comments=\"High security\" />\r\n";
const std::string kIkeMedium =
    "  <IKEAlgorithms Name=\"Medium\" DES3Enabled=\"True\" AESEnabled=\"True\" BlowfishEnabled=\"True\" "
    "TwofishEnabled=\"True\" CAST128Enabled=\"True\" MD5Enabled=\"True\" SHA1Enabled=\"True\" "
    "Comments=\"High compatibility\" />\r\n";
const std::string kIpsecHigh =
    "  <IPSecAlgorithms Name=\"High\" DES3Enabled=\"True\" AESEnabled=\"True\" BlowfishEnabled=\"True\" "
    "MD5Enabled=\"True\" SHA1Enabled=\"True\" Comments=\"High security\" />\r\n";
const std::string kIpsecMedium =
    "  <IPSecAlgorithms Name=\"Medium\" DES3Enabled=\"True\" AESEnabled=\"True\" BlowfishEnabled=\"True\" "
    "TwofishEnabled=\"True\" CAST128Enabled=\"True\" MD5Enabled=\"True\" SHA1Enabled=\"True\" "
    "Comments=\"High compatibility\" />\r\n";

TEST(AlgorithmLists, OnlyTheMissingListsAreWrittenWithTheLeadingBlanksTrimmed) {
    // In the second row IKE has High and IPsec has Medium, so the IKE Medium list comes first,
    // without its two blanks, and the IPsec High list follows with them. The last two rows show
    // that one absent section empties the whole result, even though the other section lacks both
    // lists.
    const struct {
        std::vector<const char*> ike, ipsec;
        bool ikeSection, ipsecSection;
        std::string xml;
    } rows[] = {
        {{}, {}, true, true, kIkeHigh + kIkeMedium + kIpsecHigh + kIpsecMedium},
        {{"High"}, {"Medium"}, true, true, kIkeMedium.substr(2) + kIpsecHigh},
        {{"High", "Medium"}, {"High", "Medium"}, true, true, ""},
        {{}, {}, false, true, ""},
        {{}, {}, true, false, ""},
    };
    for (const auto& r : rows) {
        CFWCfg doc("gw", "", 0, "", 0, 0, 8900000, nullptr, "", nullptr);
        // An absent section and an empty one are different cases: an empty section gets both
        // lists, an absent one stops the output for both kinds.
        if (r.ikeSection) {
            auto* ike = new TestSect(&doc, "IKE_PROPLISTS");
            for (const char* name : r.ike) new TestItem(ike, name);
        }
        if (r.ipsecSection) {
            auto* ipsec = new TestSect(&doc, "IPSEC_PROPLISTS");
            for (const char* name : r.ipsec) new TestItem(ipsec, name);
        }
        EXPECT_EQ(std::string(CAdditionalCfg2Page::AlgorithmListsXml(&doc).GetString()), r.xml) << r.ike.size();
    }
}

class AdditionalCfg2PageTest : public apptest::WizardTest {
protected:
    void SetUp() override {
        apptest::WizardTest::SetUp();
        entry_.SetName("gw1");
        entry_.SetEntryType("FIREWALL");
        entry_.SetIPAddressText("127.0.0.8");
    }
    // The entry must let go of the document here. doc_ is declared after entry_, so it is
    // destroyed first, and the entry would be left with a pointer to a dead document.
    void TearDown() override {
        entry_.TakeCfgDocument();
        apptest::WizardTest::TearDown();
    }
    // A document with the automatically created objects (unless left out) and a High IKE list.
    void MakeDocument(bool autoObjects) {
        doc_ = std::make_unique<CFWCfg>("gw1", "127.0.0.8", 1, "", 0, 0x100000, 8900000, nullptr, "", nullptr);
        // Without this section the document has no place for fragments, which is the refusal case
        // of the last test.
        if (autoObjects) doc_->AddSection(new CFWCfgAutoObjectsSect(doc_.get()));
        // High under IKE and nothing under IPsec leaves three lists missing: IKE Medium, IPsec
        // High and IPsec Medium, in that order.
        new TestItem(new TestSect(doc_.get(), "IKE_PROPLISTS"), "High");
        new TestSect(doc_.get(), "IPSEC_PROPLISTS");
        entry_.SetCfgDocument(doc_.get());
    }
    // A null item and an item of another type both fail the cast and read "(none)". That keeps
    // them apart from "", which means a fragment is there but its text is empty.
    static std::string Fragment(CFWCfgItem* item) {
        auto* fragment = dynamic_cast<CFWCfgAutoObject*>(item);
        return fragment ? fragment->GetXmlText().GetString() : "(none)";
    }
    template <typename Drive>
    std::vector<std::string> Run(Drive drive) {
        apptest::RunWizard([&](WizSheet& sheet) {
            // The entry is chosen before the page is activated, so the page already has its
            // gateway and document when it is shown.
            sheet.SetChosenEntry(&entry_);
            sheet.SetActivePage(kPage);
            Pump();
            auto* page = dynamic_cast<CAdditionalCfg2Page*>(sheet.GetPage(kPage));
            // A failed ASSERT returns from this lambda only, not from Run, which is why the
            // assertion can stand in a function that returns a value.
            ASSERT_NE(page, nullptr);
            drive(sheet, *page);
            // The document and the entry belong to the fixture and outlive the sheet, so the sheet
            // gives up its references to both before the run ends.
            sheet.ClearCreatedItems();
            sheet.SetChosenEntry(nullptr);
        });
        // Keeps the log's own order and takes lines that start with one of the prefixes. No prefix
        // begins another, so a line is taken at most once. "WARNING" is among them so that an
        // unexpected warning breaks an exact comparison.
        std::vector<std::string> lines;
        for (const std::string& r : DayLog())
            for (const char* prefix : {"Entered Page 5", "MEMLOG", "COMPortDevice", "IKE/IPSec", "WARNING", "The additional"})
                if (r.rfind(prefix, 0) == 0) lines.push_back(r);
        return lines;
    }
    static void Next(WizSheet& sheet) {
        sheet.OnButton(ID_WIZNEXT);
        Pump();
    }

    CGatewayEntry entry_;
    std::unique_ptr<CFWCfg> doc_;
};

TEST_F(AdditionalCfg2PageTest, NextWritesEachFragmentOnceAndTheChoicesReachTheSheet) {
    MakeDocument(true);
    entry_.m_consolePort = "COM2";
    entry_.m_consoleBaud = 38400;
    const std::vector<std::string> lines = Run([&](WizSheet& sheet, CAdditionalCfg2Page& page) {
        EXPECT_STREQ(page.GetTitle(), "Additional configuration parameters. Step 5 of 9");
        EXPECT_EQ(page.m_memlog, 1);
        EXPECT_EQ(page.m_useDefaults, 1);
        Next(sheet);
        EXPECT_EQ(sheet.GetActiveIndex(), kPage + 1);
        // Counted after the first Next, when the fragments exist, as the mark for the second pass:
        // an equal count then means the entries were rewritten, not added again.
        const size_t objects = doc_->FindSection("AUTOCREATED_XMLOBJECTS")->GetItemCount();
        EXPECT_EQ(Fragment(sheet.GetAutoMemoryLogReceiver()),
                  "<LogReceiverMemory Name=\"MemoryLogger\" Comments=\"Created by Ferry Lift\" />\r\n");
        EXPECT_EQ(Fragment(sheet.GetAutoComPortDevice()),
                  "<COMPortDevice Port=\"COM2\" BitsPerSecond=\"38400\" Comments=\"Created by Ferry Lift\" />\r\n");
        EXPECT_EQ(Fragment(sheet.GetAutoAlgorithmLists()), kIkeMedium.substr(2) + kIpsecHigh + kIpsecMedium);
        EXPECT_TRUE(sheet.UseDefaultAdvancedSettings());

        // Back, both boxes cleared, Next again: the same entries change, none is added.
        sheet.SetActivePage(kPage);
        Pump();
        // Both boxes were checked above as 1, so one click each turns them off.
        dynamic_cast<CButton*>(page.GetDlgItem(IDC_USE_MEMLOG))->Click();
        dynamic_cast<CButton*>(page.GetDlgItem(IDC_USE_DEFAULT_SETTINGS))->Click();
        // The quote and the less-than sign would break an XML attribute if written raw. The
        // fragment must hold CO&quot;M&lt;1, while the log line shows the port as it stands, since
        // neither is a control character.
        entry_.m_consolePort = "CO\"M<1";
        Next(sheet);
        EXPECT_EQ(doc_->FindSection("AUTOCREATED_XMLOBJECTS")->GetItemCount(), objects);
        // Switching the logger off empties the fragment's text but keeps its item: the answer is
        // "", not "(none)", and the section's count stays the same.
        EXPECT_EQ(Fragment(sheet.GetAutoMemoryLogReceiver()), "");
        EXPECT_EQ(Fragment(sheet.GetAutoComPortDevice()),
                  "<COMPortDevice Port=\"CO&quot;M&lt;1\" BitsPerSecond=\"38400\" Comments=\"Created by Ferry Lift\" />\r\n");
        EXPECT_FALSE(sheet.UseDefaultAdvancedSettings());
    });
    // Four lines for each Next, in the order the page works. The second pass logs the port and the
    // algorithm lists again although their entries already existed.
    const std::vector<std::string> expected = {
        "Entered Page 5 of 9", "MEMLOG ON, USE_DEFAULT_SETTINGS ON", "COMPortDevice Added: Port: COM2, BaudRate: 38400",
        "IKE/IPSec Algorithms Added", "Entered Page 5 of 9", "MEMLOG OFF, USE_DEFAULT_SETTINGS OFF",
        "COMPortDevice Added: Port: CO\"M<1, BaudRate: 38400", "IKE/IPSec Algorithms Added"};
    EXPECT_EQ(lines, expected);
}

// The port comes from the gateway's loader file; a carriage return or an escape sequence in it
// reaches the day's log only escaped.
TEST_F(AdditionalCfg2PageTest, TheGatewaysPortTextIsEscapedInTheDayLog) {
    MakeDocument(true);
    // The port value holds an escape character and a lone carriage return. Only the line feed pair
    // after "Forged line" ends the value, so the baud rate on the next line is still read as
    // 19200.
    const std::string loader = "FirewallType=X86\r\nSerialConsoleComPort=COM\x1b[2J1\rForged line\r\n"
                               "SerialConsoleBaudRate=19200\r\n";
    CString model;
    Backup_ReadLoaderSettings(loader.data(), loader.size(), &model, &entry_.m_consolePort, &entry_.m_consoleBaud);
    // The raw bytes must have reached the entry, or the log check below would pass without having
    // tested any escaping.
    ASSERT_STREQ(entry_.m_consolePort, "COM\x1b[2J1\rForged line");
    const std::vector<std::string> lines = Run([&](WizSheet& sheet, CAdditionalCfg2Page&) { Next(sheet); });
    // The doubled backslashes stand for single ones in the log: the escape character becomes the
    // four characters \x1B and the carriage return \x0D, with the text around them unchanged.
    const std::string expected = "COMPortDevice Added: Port: COM\\x1B[2J1\\x0DForged line, BaudRate: 19200";
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end());
    for (const std::string& line : lines) EXPECT_EQ(line.find_first_of("\r\x1b"), std::string::npos) << line;
}

TEST_F(AdditionalCfg2PageTest, WithoutAPlaceForTheFragmentsThePageSaysSoAndStays) {
    MakeDocument(false);
    const std::vector<std::string> lines = Run([&](WizSheet& sheet, CAdditionalCfg2Page&) {
        Next(sheet);
        EXPECT_EQ(sheet.GetActiveIndex(), kPage);
        // Asserted, not just expected, because the next lines read boxes[0], which does not exist
        // when no box was shown.
        ASSERT_EQ(dialogs_.boxes.size(), 1u);
        EXPECT_STREQ(dialogs_.boxes[0].text, "The additional parameters cannot be added to this Wardhollow's configuration.");
        // The type also carries the button bits, so the mask leaves only the icon for the
        // comparison.
        EXPECT_EQ(dialogs_.boxes[0].type & MB_ICONMASK, UINT(MB_ICONSTOP));
    });
    // The text shown in the box is also logged, exactly once. It gets through Run's filter by its
    // prefix "The additional".
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "The additional parameters cannot be added to this Wardhollow's configuration."),
              1);
}

}  // namespace
