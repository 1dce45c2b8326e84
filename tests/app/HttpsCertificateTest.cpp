// The web interface's certificate, read back by the openssl command: a 2048-bit RSA key in
// PKCS #1 form matching a self-signed certificate with the fixed dates, names and extensions,
// and a fresh key every time.
#include "app/HttpsCertificate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/WizSheet.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgBase64.h"
#include "mgmtdb/CGatewayEntry.h"
#include "platform/ui/WinApp.h"
#include "tests/app/PrivateRegistry.h"
#include "tests/support/TestSupport.h"

namespace {

using fltest::TempDir;

// The buffer starts as long as the text, which is always enough because base64 turns every four
// characters into at most three bytes; it is then cut to the count the decoder returns. A count of
// zero or less records a failure and gives an empty string, so the calling test carries on.
std::string Decode(const CString& text) {
    std::string bytes(size_t(text.GetLength()), '\0');
    const int n = Base64Decode(bytes.data(), bytes.size(), text, text.GetLength());
    EXPECT_GT(n, 0);
    bytes.resize(n > 0 ? size_t(n) : 0);
    return bytes;
}

// Joins standard output and standard error, so callers can search for a message without knowing
// which stream openssl used for it. A non-zero exit is recorded as a failure but does not stop the
// test, and the output is still returned.
std::string OpenSsl(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"openssl"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const fltest::CommandResult r = fltest::RunCommand(command);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out + r.err;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(HttpsCertificate, OpensslReadsAMatchingSelfSignedPairWithTheFixedFields) {
    TempDir dir;
    HttpsCertificate made;
    CString error;
    ASSERT_TRUE(made.Make("192.0.2.8", "gw1", error)) << error.GetString();
    for (const CString* text : {&made.GetCertificateData(), &made.GetPrivateKey()})
        EXPECT_EQ(std::string(text->GetString()).find_first_of("\r\n "), std::string::npos) << "one line";
    // The decoded bytes are written as DER, so each openssl call that reads them has to say
    // -inform DER.
    fltest::WriteFile(dir.file("c.der"), Decode(made.GetCertificateData()));
    fltest::WriteFile(dir.file("k.der"), Decode(made.GetPrivateKey()));

    const std::string text = OpenSsl({"x509", "-inform", "DER", "-in", dir.file("c.der"), "-noout", "-text"});
    // Each part is matched exactly as openssl prints it, down to the two spaces in "Jan  1".
    for (const char* part : {"Version: 3 (0x2)", "Signature Algorithm: sha256WithRSAEncryption", "Public-Key: (2048 bit)",
                             "Not Before: Jan  1 23:00:00 2008 GMT", "Not After : Jan  1 23:00:00 2035 GMT",
                             "Subject: CN = 192.0.2.8, O = Ferry Lift", "Issuer: CN = 192.0.2.8, O = Ferry Lift",
                             "X509v3 Basic Constraints: critical", "CA:FALSE", "IP Address:192.0.2.8"})
        EXPECT_TRUE(Has(text, part)) << part << "\n" << text;

    // The -CAfile option of verify reads PEM, hence the conversion first.
    OpenSsl({"x509", "-inform", "DER", "-in", dir.file("c.der"), "-out", dir.file("c.pem")});
    // The certificate is its own issuer, so the same file serves as the CA and as the certificate
    // to verify.
    EXPECT_TRUE(Has(OpenSsl({"verify", "-x509_strict", "-CAfile", dir.file("c.pem"), dir.file("c.pem")}), "OK"));
    EXPECT_TRUE(Has(OpenSsl({"rsa", "-inform", "DER", "-in", dir.file("k.der"), "-check", "-noout"}), "RSA key ok"));
    // An RSA key and its certificate share the modulus, so equal output from both commands shows
    // that they belong together.
    EXPECT_EQ(OpenSsl({"rsa", "-inform", "DER", "-in", dir.file("k.der"), "-noout", "-modulus"}),
              OpenSsl({"x509", "-inform", "DER", "-in", dir.file("c.der"), "-noout", "-modulus"}));
    // PKCS #1: a sequence of nine integers, no algorithm identifier (that would be PKCS #8).
    const std::string layout = OpenSsl({"asn1parse", "-inform", "DER", "-in", dir.file("k.der")});
    EXPECT_FALSE(Has(layout, "rsaEncryption")) << layout;
    size_t integers = 0;
    // Searching on from at + 1 steps past the match just counted. The nine are the version,
    // modulus, two exponents, two primes and three CRT values.
    for (size_t at = layout.find("INTEGER"); at != std::string::npos; at = layout.find("INTEGER", at + 1)) ++integers;
    EXPECT_EQ(integers, 9u) << layout;
}

TEST(HttpsCertificate, EveryCertificateHasAKeyOfItsOwnAndAGatewayWithoutAddressItsName) {
    HttpsCertificate first, second;
    CString error;
    ASSERT_TRUE(first.Make("192.0.2.8", "gw1", error));
    ASSERT_TRUE(second.Make("0.0.0.0", "branch-7", error));
    // This is the check that proves a fresh key: the certificates below would differ by their
    // names alone.
    EXPECT_NE(first.GetPrivateKey(), second.GetPrivateKey());
    EXPECT_NE(first.GetCertificateData(), second.GetCertificateData());
    TempDir dir;
    fltest::WriteFile(dir.file("c.der"), Decode(second.GetCertificateData()));
    const std::string text = OpenSsl({"x509", "-inform", "DER", "-in", dir.file("c.der"), "-noout", "-text"});
    EXPECT_TRUE(Has(text, "Subject: CN = branch-7, O = Ferry Lift")) << text;
    EXPECT_FALSE(Has(text, "Subject Alternative Name")) << "no address, no IP name";
}

}  // namespace

namespace {

TEST(HttpsCertificate, TheSheetKeepsOnePairPerDocumentUntilTheDocumentChanges) {
    fl::EnsureUiApplication();
    WizSheet sheet;
    CGatewayEntry entry;
    entry.SetName("gw1");
    entry.SetIPAddressText("192.0.2.8");
    CString error;
    sheet.SetChosenEntry(&entry);
    EXPECT_EQ(sheet.GetHttpsCertificate(error), nullptr) << "no document, no certificate";

    entry.SetCfgDocument(new CFWCfg("gw1", "192.0.2.8", 1, "", 0, 0x100000, 8900000, nullptr, "", nullptr));
    const HttpsCertificate* first = sheet.GetHttpsCertificate(error);
    ASSERT_NE(first, nullptr) << error.GetString();
    // Copied into a std::string, because the comparison after the document change needs the old
    // text even if the sheet has replaced the pair behind first.
    const std::string key = first->GetPrivateKey().GetString();
    EXPECT_EQ(sheet.GetHttpsCertificate(error)->GetPrivateKey().GetString(), key) << "a repeated Next reuses it";

    // The backup page replaces the document and clears the created items: a new pair.
    entry.SetCfgDocument(new CFWCfg("gw1", "192.0.2.8", 2, "", 0, 0x100000, 8900000, nullptr, "", nullptr));
    sheet.ClearCreatedItems();
    const HttpsCertificate* second = sheet.GetHttpsCertificate(error);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(std::string(second->GetPrivateKey().GetString()), key);
    // The entry is declared after the sheet and so destroyed before it; clearing the choice keeps
    // the sheet from holding a pointer to a dead entry.
    sheet.SetChosenEntry(nullptr);
}

}  // namespace
