// CERTIFICATES over the real parser, with certificates, requests and keys made by the openssl
// command line at test time: the fields read with OpenSSL against what openssl itself prints,
// the files embedded as base64 (checked against `base64 -w0`), file names that must stay
// inside the certificate folder, and the private key kept out of every message.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/certs/CFWCfgCertificates.h"
#include "tests/support/TestDocument.h"
#include "tests/support/TestSupport.h"

namespace {

// The flags of the XML writes in this file. The configuration text is written with 0.
constexpr int kXml = 0x102;

// Reading the messages also empties them. A test calls this once without using the result to drop
// old messages, and again to get just those of the step in between.
std::string Messages() { return FlushCfgMessages().Str(); }

// Certificates, requests and keys made once for the whole suite.
class CertificateFiles : public ::testing::Test {
protected:
    // GoogleTest runs this once before the tests of CertificateFiles and again before those of
    // CertificatesSection, which inherits it. Making keys is slow, so the tests share the files
    // and don't change them.
    static void SetUpTestSuite()
    {
        dir_ = new fltest::TempDir;
        const std::string d = dir_->path() + "/";
        // With prompt=no and an empty name section openssl asks nothing, and the subject comes
        // from -subj alone. Using this file also keeps the settings of the machine's own openssl
        // configuration out of the results.
        fltest::WriteFile(d + "req.cnf", "[req]\ndistinguished_name=dn\nprompt=no\n[dn]\n");
        // Subject texts that need it become BMPStrings.
        fltest::WriteFile(d + "bmp.cnf", "[req]\ndistinguished_name=dn\nprompt=no\nstring_mask=default\nutf8=yes\n[dn]\n");
        // The order counts: the first command makes rsa.key, which the later requests are signed
        // with, the DSA parameters come before the DSA key, and the DER files are converted from
        // PEM files made earlier.
        const std::vector<std::vector<std::string>> commands = {
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "rsa.key", "-out", d + "rsa.pem", "-days",
             "30", "-subj", "/C=SE/O=Example Org/OU=Gateways/CN=gw.example.com", "-addext",
             "subjectAltName=DNS:gw.example.com,IP:10.0.0.1,email:a@b.c"},
            {"x509", "-in", d + "rsa.pem", "-outform", "DER", "-out", d + "rsa.der"},
            {"dsaparam", "-out", d + "dsa.params", "1024"},
            {"req", "-x509", "-newkey", "dsa:" + d + "dsa.params", "-nodes", "-keyout", d + "dsa.key", "-out",
             d + "dsa.pem", "-days", "30", "-subj", "/C=DE/O=Dsa Org/OU=Unit/CN=dsa.example.com", "-addext",
             "keyUsage=digitalSignature"},
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
             d + "ec.key", "-out", d + "ec.pem", "-days", "30", "-subj", "/CN=ec.example.com"},
            {"req", "-new", "-x509", "-key", d + "rsa.key", "-out", d + "bmp.pem", "-days", "30", "-subj",
             "/CN=Gr\xc3\xbc\xc3\x9f" "e \xce\xa9", "-config", d + "bmp.cnf"},
            {"req", "-new", "-key", d + "rsa.key", "-out", d + "r0.pem", "-subj", "/CN=req0/O=Req Org"},
            {"req", "-new", "-key", d + "rsa.key", "-out", d + "r1.pem", "-subj", "/CN=req1", "-addext",
             "subjectAltName=DNS:r1.example.com,IP:10.0.0.2"},
            {"req", "-new", "-key", d + "rsa.key", "-out", d + "r2.pem", "-subj", "/CN=req2", "-addext",
             "subjectAltName=DNS:r2.example.com", "-addext", "keyUsage=digitalSignature"},
            {"req", "-in", d + "r1.pem", "-outform", "DER", "-out", d + "r1.der"},
            {"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-aes-128-cbc", "-pass",
             "pass:not-asked", "-out", d + "enc.pem"},
        };
        for (std::vector<std::string> c : commands) {
            c.insert(c.begin(), "openssl");
            // After the insert above, index 1 holds the subcommand. Only req commands without a
            // configuration of their own get req.cnf, so the command with bmp.cnf keeps its string
            // settings.
            if (c[1] == "req" && std::find(c.begin(), c.end(), "-config") == c.end()) {
                c.push_back("-config");
                c.push_back(d + "req.cnf");
            }
            const fltest::CommandResult r = fltest::RunCommand(c);
            // The first failure ends the setup, since later commands may need the file that is
            // missing. The text is kept for SetUp, which then fails each test with the cause.
            if (r.exitCode != 0) {
                failure_ = c[1] + ": " + r.err;
                return;
            }
        }
    }
    static void TearDownTestSuite()
    {
        // Deleting the folder object ends its use by this suite, and the null pointer makes clear
        // that the next one needs its own.
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        // The tool is looked for first, so a machine without openssl is not reported as a failed
        // setup. The return ends just this function, which is why the derived SetUp has to check
        // for itself.
        if (!fltest::RequirePeerTool("openssl")) return;
        ASSERT_EQ("", failure_);
    }
    static std::string File(const std::string& name) { return dir_->path() + "/" + name; }
    // Gives back what openssl prints. A failing command is recorded with its error text, but the
    // output is returned all the same, so the caller's own checks decide what follows.
    static std::string Openssl(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> c = arguments;
        c.insert(c.begin(), "openssl");
        const fltest::CommandResult r = fltest::RunCommand(c);
        EXPECT_EQ(0, r.exitCode) << r.err;
        return r.out;
    }

    // A pointer, so that the folder is made when a suite starts and not before main, and can be
    // made anew for the second suite.
    static fltest::TempDir* dir_;
    static std::string failure_;
};

fltest::TempDir* CertificateFiles::dir_ = nullptr;
std::string CertificateFiles::failure_;

std::string Bytes(const std::string& path) { return fltest::ReadFile(path); }

// Passes the length along with the bytes, because DER data may contain zero bytes and can't be
// treated as a C string.
int ReadCert(const std::string& bytes, CertificateFields* f, bool request)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    return request ? ReadRequestData(data, bytes.size(), f) : ReadCertificateData(data, bytes.size(), f);
}

// Runs each file through the reader and compares the result with the table and with openssl. Code
// 5 goes with fields read in full. The request with a keyUsage beside its names gives 4 and still
// its common name. Code 2 with empty fields comes when the bytes are not the kind asked for: a
// certificate read as a request, a request as a certificate, or a key as a certificate.
TEST_F(CertificateFiles, FieldsAndCodesAgreeWithWhatOpensslPrints)
{
    const struct {
        const char* file;
        bool request;
        int code;
        const char* cn;
        const char* o;
        const char* ou;
        const char* c;
        // The expected key flags as numbers. An EC key is neither, so both are 0 in its row.
        int rsa, dsa;
        bool san;  // the SAN text is compared with openssl's value line
    } cases[] = {
        {"rsa.pem", false, 5, "gw.example.com", "Example Org", "Gateways", "SE", 1, 0, true},
        {"rsa.der", false, 5, "gw.example.com", "Example Org", "Gateways", "SE", 1, 0, true},
        {"dsa.pem", false, 5, "dsa.example.com", "Dsa Org", "Unit", "DE", 0, 1, false},
        {"ec.pem", false, 5, "ec.example.com", "", "", "", 0, 0, false},
        {"bmp.pem", false, 5, "Gr\xc3\xbc\xc3\x9f" "e \xce\xa9", "", "", "", 1, 0, false},
        {"r0.pem", true, 5, "req0", "Req Org", "", "", 1, 0, false},
        {"r1.pem", true, 5, "req1", "", "", "", 1, 0, true},
        {"r1.der", true, 5, "req1", "", "", "", 1, 0, true},
        {"r2.pem", true, 4, "req2", "", "", "", 0, 0, false},
        {"rsa.pem", true, 2, "", "", "", "", 0, 0, false},
        {"r1.pem", false, 2, "", "", "", "", 0, 0, false},
        {"enc.pem", false, 2, "", "", "", "", 0, 0, false},
        {"rsa.key", false, 2, "", "", "", "", 0, 0, false},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(std::string(t.file) + (t.request ? " as request" : " as certificate"));
        CertificateFields f;
        ASSERT_EQ(t.code, ReadCert(Bytes(File(t.file)), &f, t.request));
        EXPECT_EQ(t.cn, f.commonName.Str());
        EXPECT_EQ(t.o, f.organisation.Str());
        EXPECT_EQ(t.ou, f.organisationalUnit.Str());
        EXPECT_EQ(t.c, f.country.Str());
        // For the other codes just the code and the subject fields are compared; the key flags and
        // the printout are not looked at.
        if (t.code != 5)
            continue;
        EXPECT_EQ(t.rsa, static_cast<int>(f.rsaKey));
        EXPECT_EQ(t.dsa, static_cast<int>(f.dsaKey));
        if (t.san) {
            // openssl prints the extension's name, then the value line indented.
            const std::string pem = std::string(t.file).substr(0, std::string(t.file).find('.')) + ".pem";
            std::string printed = t.request ? Openssl({"req", "-in", File(pem), "-noout", "-text"})
                                            : Openssl({"x509", "-in", File(pem), "-noout", "-ext", "subjectAltName"});
            size_t at = printed.find("X509v3 Subject Alternative Name:");
            ASSERT_NE(std::string::npos, at) << printed;
            // Takes the line after the one with the extension's name, skips the blanks in front
            // and stops at the line end, which leaves the bare list of names.
            size_t start = printed.find_first_not_of(' ', printed.find('\n', at) + 1);
            std::string value = printed.substr(start, printed.find('\n', start) - start);
            EXPECT_EQ(value, f.alternativeNames.Str());
        } else if (std::string(t.file) != "r0.pem") {
            EXPECT_EQ("", f.alternativeNames.Str());
        }
        // The printout: CR LF lines, the key's numbers and the signature gone, the end mark.
        const std::string text = f.certificateText.Str();
        // The end mark is seven bytes, CR LF, three dashes, CR LF. Without this check a shorter
        // text would make the subtraction below wrap around.
        ASSERT_GE(text.size(), 7u);
        EXPECT_EQ("\r\n---\r\n", text.substr(text.size() - 7));
        // Looks at each LF and wants a CR before it. The test for i > 0 keeps a text that begins
        // with LF from being read at index -1.
        for (size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1))
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << i;
        // The EC certificate is not covered here; the checks for removed numbers apply to RSA and
        // DSA keys.
        if (t.rsa || t.dsa) {
            EXPECT_EQ(std::string::npos, text.find("Signature Value")) << text;
            EXPECT_EQ(std::string::npos, text.find("Modulus")) << text;
        }
        // The short public exponent stays in the printout, while the long modulus is taken out.
        if (t.rsa) {
            EXPECT_NE(std::string::npos, text.find("Exponent: 65537")) << text;
        }
        // For DSA more goes than for RSA: the public value, the parameter G and the heading of the
        // key are all missing.
        if (t.dsa) {
            EXPECT_EQ(std::string::npos, text.find("pub:")) << text;
            EXPECT_EQ(std::string::npos, text.find("G:")) << text;
            EXPECT_EQ(std::string::npos, text.find("Public-Key:")) << text;
        }
        if (!t.request) {
            EXPECT_FALSE(f.validFrom.IsEmpty());
            EXPECT_NE(std::string::npos, text.find("Subject: ")) << text;
        }
    }
}

// Where the edit starts, what is left before it is openssl's own printout.
TEST_F(CertificateFiles, ThePrintoutIsOpensslsUpToTheKey)
{
    // Compares the start of the stored printout with what openssl prints for the same file. The
    // subject and issuer have to be printed in the same style, which is what the nameopt argument
    // is for.
    for (const char* file : {"rsa.pem", "dsa.pem"}) {
        SCOPED_TRACE(file);
        CertificateFields f;
        ASSERT_EQ(5, ReadCert(Bytes(File(file)), &f, false));
        std::string printed = Openssl({"x509", "-in", File(file), "-noout", "-text", "-nameopt", "compat"});
        const std::string mark = "Public-Key:";
        // Everything before this heading is expected unchanged. From the heading on the two texts
        // may differ, since the key's numbers are taken out of the stored one.
        const size_t cut = printed.find(mark);
        ASSERT_NE(std::string::npos, cut);
        std::string expected;
        // The stored text has CR LF line ends and openssl's has LF. The CR is added first, so that
        // the expected text also has the right length for the comparison.
        for (char c : printed.substr(0, cut)) {
            if (c == '\n')
                expected += '\r';
            expected += c;
        }
        EXPECT_EQ(expected, f.certificateText.Str().substr(0, expected.size()));
        // The extensions openssl prints after the key stay.
        EXPECT_NE(std::string::npos, f.certificateText.Str().find("X509v3 extensions:"));
    }
}

// The limit counts bytes. With 253 letters the two-byte character would end at 255, over the limit
// of 254, so it is dropped whole and 253 bytes remain. With 252 letters it ends exactly at 254 and
// stays, and the "b" after it goes. Cutting in the middle would leave invalid UTF-8. Using no
// fixture, this test runs without openssl too.
TEST(CertificateTexts, SubjectTextsAreCutOnACharacterBoundary)
{
    const std::string twoByte = "\xc3\xa9";  // one character, two bytes
    const struct {
        std::string text;
        size_t limit;
        std::string cut;
    } cases[] = {
        {std::string(300, 'a'), 254, std::string(254, 'a')},
        {std::string(253, 'a') + twoByte, 254, std::string(253, 'a')},
        {std::string(252, 'a') + twoByte + "b", 254, std::string(252, 'a') + twoByte},
        {"short", 254, "short"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.cut, CutUtf8(c.text.data(), c.text.size(), c.limit).Str()) << c.text.size();
}

// ---- the section over the real parser ----

class CertificatesSection : public CertificateFiles {
protected:
    // The skip in the base class ends just its own SetUp, so it is checked again here. The
    // database folder is new for each test, unlike the shared folder with the certificates,
    // because the tests put different files into it.
    void SetUp() override
    {
        CertificateFiles::SetUp();
        if (IsSkipped())
            return;
        root_ = std::make_unique<fltest::TempDir>();
        std::filesystem::create_directory(root_->file("Certificates"));
    }
    std::string Folder() const { return root_->path() + "/Certificates/"; }
    // Wraps the lines in a section and loads them with the test's folder as the database folder.
    // Each line has to bring its own CR LF. Old messages are dropped first, so what Messages
    // returns afterwards comes from this load or later.
    std::unique_ptr<CFWCfg> Load(const std::string& lines, uint32_t firmware = 8700000)
    {
        FlushCfgMessages();
        return fltest::LoadDocument("CERTIFICATES\r\n" + lines + "END\r\n",
                                    {.firmware = firmware, .folder = root_->path().c_str()});
    }
    // The dynamic cast gives null when the item at this index is something other than a
    // certificate, so a test can check for it before using the pointer.
    static CFWCfgCertificate* Cert(CFWCfg& doc, int i)
    {
        return dynamic_cast<CFWCfgCertificate*>(doc.FindSection("CERTIFICATES")->GetItem(i));
    }
    // The file as `base64 -w0` encodes it.
    static std::string Base64(const std::string& path)
    {
        const fltest::CommandResult r = fltest::RunCommand({"base64", "-w0", path});
        EXPECT_EQ(0, r.exitCode) << r.err;
        return r.out;
    }
    // Set by SetUp and removed with the fixture object; it stays null in a skipped test.
    std::unique_ptr<fltest::TempDir> root_;
};

TEST_F(CertificatesSection, KindsTypesAndTheEmbeddedFiles)
{
    // c1.CER and c1.pem get the same bytes. Their different kinds in the table therefore come from
    // the file extension and not from the content.
    for (const char* name : {"c1.CER", "c1.req", "c1.pem"})
        fltest::WriteFile(Folder() + name, Bytes(File(std::string(name) == "c1.req" ? "r1.pem" : "rsa.pem")));
    fltest::WriteFile(Folder() + "c1.key", Bytes(File("rsa.key")));
    // The extension decides the kind: .CER gives 0, .req gives 1 and .pem gives 3. A private key
    // turns a remote certificate into a local one, while a request stays a request. For kind 3 no
    // key algorithm is written, although the file holds an RSA certificate.
    const struct {
        const char* line;
        int kind;
        const char* status;
        const char* type;
        const char* pka;  // null: none written
    } cases[] = {
        {"CERT a { CERTFILE c1.CER }", 0, "Valid", "Remote", "RSA"},
        {"CERT a { CERTFILE c1.CER PRIVKEYFILE c1.key }", 0, "Valid", "Local", "RSA"},
        {"CERT a { CERTFILE c1.req PRIVKEYFILE c1.key }", 1, "Pending", "Request", "RSA"},
        {"CERT a { CERTFILE c1.pem }", 3, "Unknown", "Remote", nullptr},
        {"CERT a { CERTFILE c1.pem PRIVKEYFILE c1.key }", 3, "Unknown", "Local", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto doc = Load(std::string("  ") + c.line + "\r\n");
        CFWCfgCertificate* cert = Cert(*doc, 0);
        ASSERT_NE(nullptr, cert);
        EXPECT_EQ(c.kind, cert->GetKind());
        EXPECT_EQ(c.status, cert->GetStatusText().Str());
        const std::string xml = GetCfgItemXml(cert, kXml).Str();
        EXPECT_NE(std::string::npos, xml.find(std::string("Type=\"") + c.type + "\"")) << xml;
        // Compares presence with expectation in both directions, so an attribute written for kind
        // 3 fails as well as one missing for the others.
        EXPECT_EQ(c.pka != nullptr, xml.find("PKAType=") != std::string::npos) << xml;
        if (c.pka) {
            EXPECT_NE(std::string::npos, xml.find(std::string("PKAType=\"") + c.pka + "\"")) << xml;
        }
        const std::string file = Folder() + (c.kind == 1 ? "c1.req" : c.kind == 0 ? "c1.CER" : "c1.pem");
        EXPECT_NE(std::string::npos, xml.find("CertificateData=\"" + Base64(file) + "\"")) << xml;
        EXPECT_NE(std::string::npos, xml.find("NoCRLs=\"False\""));
        // Nothing may be reported for files that exist and can be read, including the key files.
        EXPECT_EQ("", Messages());
    }
}

TEST_F(CertificatesSection, TheLineIsWrittenBackWithTrustedAndNoCrls)
{
    // Folders in front of the file names are dropped when the line is written. TRUSTED and NO_CRLS
    // keep the blank that separates them even when they are absent: with neither there are three
    // blanks before the brace, and with NO_CRLS alone there are two in front of it.
    const struct {
        const char* line;
        const char* written;
        const char* noCrls;
    } cases[] = {
        {"CERT a { CERTFILE sub\\c1.cer }", "CERT a { CERTFILE c1.cer   }\r\n", "False"},
        {"CERT a { CERTFILE c1.cer NO_CRLS }", "CERT a { CERTFILE c1.cer  NO_CRLS }\r\n", "True"},
        {"CERT a { CERTFILE c1.cer TRUSTED }", "CERT a { CERTFILE c1.cer TRUSTED  }\r\n", "False"},
        {"CERT a { CERTFILE c1.cer PRIVKEYFILE k\\c1.key TRUSTED NO_CRLS }",
         "CERT a { CERTFILE c1.cer PRIVKEYFILE c1.key TRUSTED NO_CRLS }\r\n", "True"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto doc = Load(std::string("  ") + c.line + "\r\n");
        ASSERT_EQ(c.written, Cert(*doc, 0)->GetCfgText().Str());
        // Loads the written line once more. It must come out the same, so repeated loading and
        // saving doesn't change the line or lose the trusted mark.
        auto again = Load("  " + Cert(*doc, 0)->GetCfgText().Str());
        EXPECT_EQ(c.written, Cert(*again, 0)->GetCfgText().Str());
        EXPECT_EQ(Cert(*doc, 0)->IsTrusted(), Cert(*again, 0)->IsTrusted());
        // Drops what the two loads reported, so that the messages read below come from the XML
        // alone.
        Messages();
        const std::string xml = GetCfgItemXml(Cert(*doc, 0), kXml).Str();
        EXPECT_NE(std::string::npos, xml.find(std::string("NoCRLs=\"") + c.noCrls + "\"")) << xml;
        const std::string messages = Messages();
        // 9.x has no place for TRUSTED: said once.
        EXPECT_EQ(Cert(*doc, 0)->IsTrusted(), messages.find("TRUSTED") != std::string::npos) << messages;
    }
}

TEST_F(CertificatesSection, FileNamesResolveOnlyInsideTheCertificateFolder)
{
    // The folder and file are in capitals and the configuration line uses small letters and a
    // backslash, so the lookup has to handle both.
    std::filesystem::create_directory(Folder() + "SUB");
    fltest::WriteFile(Folder() + "SUB/C1.CER", Bytes(File("rsa.der")));
    fltest::WriteFile(root_->file("x.cer"), "outside");
    // The two small files lie on either side of the shortest content that is accepted: one byte is
    // refused, and two bytes are embedded.
    fltest::WriteFile(Folder() + "one.cer", "a");
    fltest::WriteFile(Folder() + "two.cer", "ab");
    // The link lies inside the certificate folder but leads out of it, so a check of the name
    // alone would let it through.
    std::filesystem::create_symlink(root_->file("x.cer"), Folder() + "link.cer");
    // Opening a FIFO for reading normally waits for a writer, and none comes here. Such a name has
    // to be refused without hanging the load or the write.
    ASSERT_EQ(0, mkfifo((Folder() + "fifo.cer").c_str(), 0600));
    auto doc = Load("  CERT a { CERTFILE sub\\c1.cer }\r\n");
    CFWCfgCertificate* cert = Cert(*doc, 0);
    // Found ignoring case, and read at load.
    EXPECT_EQ("gw.example.com", std::string(cert->GetFields().commonName.Str()));
    EXPECT_NE(std::string::npos, GetCfgItemXml(cert, kXml).Str().find("CertificateData=\"" + Base64(File("rsa.der")) + "\""));
    EXPECT_EQ("", Messages());
    // The names try to leave the folder by parent steps, an absolute path, a drive letter and
    // backslashes. The messages show the name as it was looked for, with backslashes turned into
    // slashes. In the last row the two bytes "ab" give three characters and one padding sign.
    const struct {
        const char* name;
        std::string data;     // the attribute expected; empty: none
        std::string message;  // the ERROR expected; empty: none
    } cases[] = {
        {"missing.cer", "", "ERROR: a: Could not open file \"" + Folder() + "missing.cer\""},
        {"../x.cer", "", "ERROR: a: Could not open file \"" + Folder() + "../x.cer\""},
        {"/etc/hostname", "", "ERROR: a: Could not open file \"" + Folder() + "/etc/hostname\""},
        {"C:\\x.cer", "", "ERROR: a: Could not open file \"" + Folder() + "C:/x.cer\""},
        {"a\\..\\..\\x.cer", "", "ERROR: a: Could not open file \"" + Folder() + "a/../../x.cer\""},
        {"link.cer", "", "ERROR: a: Could not open file \"" + Folder() + "link.cer\""},
        {"fifo.cer", "", "ERROR: a: Could not open file \"" + Folder() + "fifo.cer\""},
        {"one.cer", "", "ERROR: a: Failed to convert the contents of file \"" + Folder() + "one.cer\" to base64"},
        {"two.cer", "CertificateData=\"YWI=\"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reuses the loaded certificate with another file and no key. What SetFiles itself reports
        // is dropped, so the check covers the messages of the XML write.
        cert->SetFiles(c.name, "");
        Messages();
        const std::string xml = GetCfgItemXml(cert, kXml).Str();
        const std::string messages = Messages();
        if (c.data.empty()) {
            EXPECT_EQ(std::string::npos, xml.find("CertificateData")) << xml;
        } else {
            EXPECT_NE(std::string::npos, xml.find(c.data)) << xml;
        }
        EXPECT_EQ(std::string::npos, xml.find("b3V0c2lkZQ")) << xml;  // "outside"
        if (c.message.empty()) {
            EXPECT_EQ("", messages);
        } else {
            EXPECT_NE(std::string::npos, messages.find(c.message)) << messages;
        }
    }
}

// The document is made without the fixture's Load, which would give it a folder. The message then
// carries the bare file name and says that the path is unknown.
TEST_F(CertificatesSection, WithoutADatabaseFolderTheFileIsNotLookedFor)
{
    FlushCfgMessages();
    auto doc = fltest::NewDocument();
    ASSERT_EQ(1, doc->Load("CERTIFICATES\r\n  CERT a { CERTFILE c1.cer }\r\nEND\r\n"));
    GetCfgItemXml(Cert(*doc, 0), kXml);
    EXPECT_NE(std::string::npos, Messages().find("a: Could not open file \"c1.cer\". Path to database unknown."));
}

TEST_F(CertificatesSection, OlderFirmwareReadsCertificatesInTheIpsecSection)
{
    // The two versions lie on either side of the boundary. Below 8300000 the section is written
    // under the heading IPSEC, and from exactly 8300000 on under CERTIFICATES. The input uses the
    // heading CERTIFICATES in both cases.
    for (uint32_t firmware : {8200000u, 8300000u}) {
        auto doc = Load("  CERT a { CERTFILE c1.cer }\r\n", firmware);
        CString text;
        CFWCfgDocList docs;
        ASSERT_TRUE(doc->FindSection("CERTIFICATES")->Write(text, docs, 0));
        const std::string header = firmware < 8300000 ? "#\r\n\r\nIPSEC\r\n" : "#\r\n\r\nCERTIFICATES\r\n";
        EXPECT_NE(std::string::npos, text.Str().find(header)) << text.Str();
    }
}

TEST_F(CertificatesSection, ValidateAnswersFromTheFileRead)
{
    fltest::WriteFile(Folder() + "c1.cer", Bytes(File("rsa.pem")));
    // An encrypted key under a certificate's name. As the table of the first test shows, it reads
    // as code 2 with empty fields, so the validation finds no subject name.
    fltest::WriteFile(Folder() + "e.cer", Bytes(File("enc.pem")));
    auto doc = Load("  CERT good { CERTFILE c1.cer }\r\n  CERT bad { CERTFILE e.cer }\r\n");
    EXPECT_TRUE(Cert(*doc, 0)->Validate()) << Cert(*doc, 0)->GetErrorText().Str();
    EXPECT_FALSE(Cert(*doc, 1)->Validate());
    EXPECT_EQ("The 'subject name' field must be present in a valid certificate.\r\n"
              "Please fill out at least one of the subject name parameters.",
              Cert(*doc, 1)->GetErrorText().Str());
    // The alternative names come from the file as well, in openssl's own wording with "IP
    // Address:" and not the "IP:" used to request them.
    EXPECT_EQ("DNS:gw.example.com, IP Address:10.0.0.1, email:a@b.c", std::string(Cert(*doc, 0)->GetAlternativeNames().Str()));
}

TEST_F(CertificatesSection, APrivateKeyReachesOnlyItsAttribute)
{
    const std::string key = Bytes(File("rsa.key"));
    fltest::WriteFile(Folder() + "c1.cer", Bytes(File("rsa.pem")));
    fltest::WriteFile(Folder() + "c1.key", key);
    // The second certificate names a key file that doesn't exist, so that the write also produces
    // an error message, one of the places where key text could turn up.
    auto doc = Load("  # the gateway's own\r\n  CERT gw { CERTFILE c1.cer PRIVKEYFILE c1.key }\r\n"
                    "  CERT gone { CERTFILE c1.cer PRIVKEYFILE nokey.key }\r\n");
    CString xml;
    ASSERT_EQ(1, doc->Write(xml, kXml, 4, "2024-05-06 07:08", nullptr));
    const std::string encoded = Base64(File("rsa.key"));
    const std::string x = xml.Str();
    // The attribute must hold the whole key file in base64, which is the one place meant for it.
    const size_t attribute = x.find("PrivateKey=\"" + encoded + "\"");
    ASSERT_NE(std::string::npos, attribute);
    // The name, the equals sign and the quote are 12 characters, so the value starts at attribute
    // + 12. Searching from 13 passes over that start, and another hit would mean a second copy
    // further on.
    EXPECT_EQ(std::string::npos, x.find(encoded.substr(0, 40), attribute + 13));
    // Takes 40 characters of the line after the PEM heading, to catch the key written as plain
    // text and not as base64 of the file.
    const std::string keyLine = key.substr(key.find('\n') + 1, 40);
    EXPECT_EQ(std::string::npos, x.find(keyLine));
    // Goes through the XML comments one at a time, from the opening mark to the closing one, and
    // wants none of them to contain the start of the encoded key.
    for (size_t at = x.find("<!--"); at != std::string::npos; at = x.find("<!--", at + 1)) {
        const std::string comment = x.substr(at, x.find("-->", at) - at);
        EXPECT_EQ(std::string::npos, comment.find(encoded.substr(0, 40)));
    }
    EXPECT_NE(std::string::npos, x.find("gone: Could not open file")) << x;
    // The configuration text refers to the key by its file name, so the encoded key must not show
    // up there either.
    CString cfg;
    ASSERT_EQ(1, doc->Write(cfg, 0, 4, "2024-05-06 07:08", nullptr));
    EXPECT_EQ(std::string::npos, cfg.Str().find(encoded.substr(0, 40)));
}

}  // namespace
