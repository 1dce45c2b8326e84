/*
 * Checks how CERTIFICATES sections are parsed, stored and reported. Each test hands a small
 * configuration text to Parse, then looks at its ok flag and its printed output, and reads the
 * stored definitions by index with Cfg_GetCert or by name with Cfg_FindCert. Unknown words only
 * give a warning, while malformed definitions and repeated names stop the parse with an error that
 * names the check and the line. The definitions stay in a store shared by the tests, so the
 * fixture calls Cfg_Cleanup after each one.
 */
#include <gtest/gtest.h>

#include <string>

#include "CfgTestSupport.h"
#include "cfgparser/CfgAccessors.h"
#include "cfgparser/CfgParser.h"
#include "cfgparser/sections/CfgCertificates.h"

namespace {

using cfgtest::Parse;

class CfgCertificatesTest : public ::testing::Test {
protected:
    void TearDown() override { Cfg_Cleanup(); }
};

TEST_F(CfgCertificatesTest, DefinitionsComeOutThroughTheAccessorsWithTheirOrigin) {
    const std::string text =
        "# gateway certificates\r\n"
        "CERTIFICATES\r\n"
        "  # the gateway's own\r\n"
        "  CERT gw { CERTFILE gw.cer PRIVKEYFILE gw.key TRUSTED }\r\n"
        "REM xyz Other.Ca {certfile ca.cer no_crls} ignored words\r\n"
        "END\r\n";
    auto parsed = Parse(text);
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_EQ(parsed.output, "");
    ASSERT_EQ(Cfg_GetCertCount(), 2u);

    CfgOrigin origin;
    CfgCertRec cert;
    ASSERT_EQ(Cfg_GetCert(&origin, &cert, 0), 1);
    EXPECT_EQ(origin.disabled, 0);
    EXPECT_EQ(origin.line, 4);
    EXPECT_STREQ(cert.name, "gw");
    EXPECT_STREQ(cert.certFile, "gw.cer");
    EXPECT_STREQ(cert.privKeyFile, "gw.key");
    EXPECT_EQ(cert.trusted, 1);
    EXPECT_EQ(cert.noCrls, 0);

    ASSERT_EQ(Cfg_GetCert(&origin, &cert, 1), 1);
    EXPECT_EQ(origin.disabled, 1);
    EXPECT_EQ(origin.line, 5);
    EXPECT_STREQ(cert.name, "Other.Ca");
    EXPECT_STREQ(cert.certFile, "ca.cer");
    EXPECT_STREQ(cert.privKeyFile, "");
    EXPECT_EQ(cert.trusted, 0);
    EXPECT_EQ(cert.noCrls, 1);

    EXPECT_EQ(Cfg_GetCert(&origin, &cert, 2), 0);
    // The lookup ignores case, also finds a disabled definition, and returns the stored object
    // itself, not a copy.
    EXPECT_EQ(Cfg_FindCert("OTHER.CA"), Cfg_CertAt(1));

    // The comment before the definition is found through the line index.
    const CfgLineIndex* index = Cfg_GetLineIndex();
    ASSERT_EQ(index->count, 6u);
    EXPECT_EQ(index->entries[3].line, 4);
    EXPECT_STREQ(Cfg_CommentText(index->entries[2].text), "the gateway's own");

    Cfg_Cleanup();
    EXPECT_EQ(Cfg_GetCertCount(), 0u);
    EXPECT_EQ(Cfg_GetCert(&origin, &cert, 0), 0);
    EXPECT_EQ(Cfg_FindCert("gw"), nullptr);
}

TEST_F(CfgCertificatesTest, FileNamesAreCutTo36Characters) {
    const std::string file(40, 'f');
    ASSERT_EQ(Parse("CERTIFICATES\nCERT a { CERTFILE " + file + " PRIVKEYFILE k" + file + " }\nEND\n").ok, 1);
    CfgOrigin origin;
    CfgCertRec cert;
    ASSERT_EQ(Cfg_GetCert(&origin, &cert, 0), 1);
    EXPECT_EQ(std::string(cert.certFile), file.substr(0, 36));
    // The limit holds for the whole name: k and 35 of the 40 f characters make 36. Cutting is no
    // error, as the parse still succeeds.
    EXPECT_EQ(std::string(cert.privKeyFile), "k" + file.substr(0, 35));
}

TEST_F(CfgCertificatesTest, AnUnknownWordWarnsAndReadingGoesOn) {
    auto parsed = Parse("CERTIFICATES\nCERT gw { CERTFILE a FOO \"s3cr3t NO_CRLS\" NO_CRLS }\nEND\n");
    ASSERT_EQ(parsed.ok, 1) << parsed.output;
    EXPECT_NE(parsed.output.find("\r\nCfg Warning (S771) line 2 section 'CERTIFICATES':\r\n"
                                 "  - Unknonwn CERT arg 'FOO'\r\n"),
              std::string::npos)
        << parsed.output;
    // Quoted text is never echoed as an unknown word.
    EXPECT_NE(parsed.output.find("  - Unknonwn CERT arg '*******'\r\n"), std::string::npos)
        << parsed.output;
    EXPECT_EQ(parsed.output.find("Unknonwn CERT arg '\"s3cr3t'"), std::string::npos);
    CfgOrigin origin;
    CfgCertRec cert;
    ASSERT_EQ(Cfg_GetCert(&origin, &cert, 0), 1);
    // NO_CRLS comes only after FOO, so the flag can be set only if reading went on past the first
    // unknown word.
    EXPECT_EQ(cert.noCrls, 1);
}

// An open brace that is never closed is reported like a missing block, from site 726. A missing
// CERTFILE has a site of its own, 781, but an empty block fails earlier, at 728.
TEST_F(CfgCertificatesTest, MalformedDefinitionsFailWithTheirCheck) {
    const struct {
        const char* line;
        int32_t site;
        const char* message;
    } cases[] = {
        {"CERT", 708, "Unexpected end of line"},
        {"CERT gw { PRIVKEYFILE gw.key }", 781, "Missing certificate file name"},
        {"CERT gw { }", 728, "Unexpected end of line"},
        {"CERT gw CERTFILE a", 726, "Expected braced section"},
        {"CERT gw { CERTFILE a", 726, "Expected braced section"},
        {"CERT gw { CERTFILE a CERTFILE b }", 734, "CERTFILE given multiple times!"},
        {"CERT gw { CERTFILE }", 736, "Unexpected end of line"},
        {"CERT gw { CERTFILE a PRIVKEYFILE b privkeyfile c }", 741,
         "PRIVKEYFILE given multiple times!"},
        {"CERT gw { CERTFILE a PRIVKEYFILE }", 743, "Unexpected end of line"},
        {"CERT 1gw { CERTFILE a }", 823, "Names have to begin with a letter"},
        {"CERT g/w { CERTFILE a }", 837, "Invalid character '/' in name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto parsed = Parse(std::string("CERTIFICATES\n") + c.line + "\nEND\n");
        EXPECT_EQ(parsed.ok, 0);
        std::string header = "\r\nCFG ERROR (S" + std::to_string(c.site) +
                             ") line 2 section 'CERTIFICATES'\r\n  - " + c.message + "\r\n";
        // The report must be the very first output, with no warning before it. substr gives a
        // shorter string when the output is short, so the comparison fails cleanly instead of
        // throwing.
        EXPECT_EQ(parsed.output.substr(0, header.size()), header) << parsed.output;
        // A definition that fails is not stored, not even when its CERTFILE was already read.
        EXPECT_EQ(Cfg_GetCertCount(), 0u);
    }
}

// The two names are in separate sections, so a name must be unique over the whole configuration.
// The report repeats the line indented by two blanks and marks the word at fault: 2 + 5 for "CERT
// " puts the two carets under GW.
TEST_F(CfgCertificatesTest, NamesCollideInAnyCase) {
    auto parsed = Parse(
        "CERTIFICATES\nCERT gw { CERTFILE a }\nEND\nCERTIFICATES\nCERT GW { CERTFILE b }\nEND\n");
    EXPECT_EQ(parsed.ok, 0);
    EXPECT_EQ(parsed.output,
              "\r\nCFG ERROR (S722) line 5 section 'CERTIFICATES'\r\n"
              "  - Name collides with previously defined Certificate name\r\n"
              "  CERT GW { CERTFILE b }\r\n"
              "       ^^\r\n");
}

TEST_F(CfgCertificatesTest, ManyCertificatesAreAllFoundByName) {
    std::string text = "CERTIFICATES\n";
    for (int i = 0; i < 3000; ++i) {
        text += "CERT c" + std::to_string(i) + " { CERTFILE f" + std::to_string(i) + ".cer }\n";
    }
    text += "END\n";
    ASSERT_EQ(Parse(text).ok, 1);
    ASSERT_EQ(Cfg_GetCertCount(), 3000u);
    for (uint32_t i = 0; i < 3000; ++i) {
        std::string name = "C" + std::to_string(i);
        // Comparing pointers proves that the name leads to its own definition and that indexes
        // follow the order of the text. The upper-case C makes each lookup depend on ignoring
        // case.
        ASSERT_EQ(Cfg_FindCert(name.c_str()), Cfg_CertAt(i)) << name;
    }
    EXPECT_EQ(Cfg_FindCert("c3000"), nullptr);
}

}  // namespace
