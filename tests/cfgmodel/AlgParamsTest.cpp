// The ALG converters: parameter text to settings record to element text, with what they give
// back to the entry (the line they stopped at, values changed to fit the 9.x element).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cfgmodel/alg/AlgParams.h"
#include "tests/support/TestSupport.h"

namespace {

// Feeds 8.x parameter texts to the ALG converters and compares the element text that comes out. A
// small adapter for each protocol parses the text into a fresh settings record and turns that
// record into XML, and since the adapters share one signature, a table of cases can be run through
// each of them. Beside the element, the tests check two things handed back to the caller: the line
// at which reading stopped, and the notes about values changed to fit the 9.x schema. The last
// test sends markup characters and broken UTF-8 through the converters and has the results checked
// as XML.
struct Case {
    const char* text;
    // The 8.x version as one number: 8700000 is 8.70.00 and 8810000 is 8.81.00. Adapters whose
    // converter does not depend on it ignore the field, and their cases give 0.
    int32_t firmware;
    std::string expected;  // the element text
    // Empty when the text was read to its end. Otherwise it is the line that could not be read,
    // and lines after it leave no trace in the expected element.
    const char* unread;    // the line given back
};

// Parsing starts from a fresh record, so settings the text does not mention come out with the
// record's defaults. The name is fixed to "f", the comment is empty and the entry is enabled,
// which keeps the expected elements short.
std::string Ftp(const char* text, int32_t firmware, CString* unread = nullptr, AlgNotes* notes = nullptr)
{
    FtpAlgParams p;
    ParseFtpAlgParams(text, &p, unread);
    return GetFtpAlgXml(&p, "f", "", firmware, 0, notes).Str();
}
// Takes the disabled flag as an argument of its own, because that flag also marks the URL
// children. The table cases go through Http, which has the shared signature and passes 0.
std::string HttpOf(const char* text, int32_t firmware, CString* unread, AlgNotes* notes, int disabled)
{
    HttpAlgParams p;
    ParseHttpAlgParams(text, &p, unread);
    return GetHttpAlgXml(&p, "h", "", firmware, disabled, notes).Str();
}
std::string Http(const char* text, int32_t firmware, CString* unread = nullptr, AlgNotes* notes = nullptr)
{
    return HttpOf(text, firmware, unread, notes, 0);
}
std::string Smtp(const char* text, int32_t firmware, CString* unread = nullptr, AlgNotes* notes = nullptr)
{
    SmtpAlgParams p;
    ParseSmtpAlgParams(text, &p, unread);
    return GetSmtpAlgXml(&p, "s", "", firmware, 0, notes).Str();
}
// The firmware argument is there only to fit the Converter signature. The POP3 element does not
// depend on it, so antivirus settings appear even for firmware 0.
std::string Pop3(const char* text, int32_t, CString* unread = nullptr, AlgNotes* notes = nullptr)
{
    Pop3AlgParams p;
    ParsePop3AlgParams(text, &p, unread);
    return GetPop3AlgXml(&p, "p", "", 0, notes).Str();
}
// Neither the firmware nor the notes reach the SIP converter. A caller that passes notes finds
// them as it left them, because SIP numbers out of range are dropped without a note.
std::string Sip(const char* text, int32_t, CString* unread = nullptr, AlgNotes* = nullptr)
{
    SipAlgParams p;
    ParseSipAlgParams(text, &p, unread);
    return GetSipAlgXml(&p, "s", "", 0).Str();
}
// The TFTP parser has no way to give a line back, so a line it cannot use never stops reading. The
// adapter empties the string itself, because ExpectCases fills it beforehand and compares it
// afterwards, and it expects the parser to answer 1 for any text it is given.
std::string Tftp(const char* text, int32_t, CString* unread = nullptr, AlgNotes* notes = nullptr)
{
    if (unread)
        unread->Empty();
    TftpAlgParams p;
    EXPECT_EQ(ParseTftpAlgParams(text, &p), 1);
    return GetTftpAlgXml(&p, "t", "", 0, notes).Str();
}
// Works as the TFTP adapter does: H.323 lines that are not understood are kept in the record
// rather than refused, so there is no line to give back.
std::string H323(const char* text, int32_t, CString* unread = nullptr, AlgNotes* notes = nullptr)
{
    if (unread)
        unread->Empty();
    H323AlgParams p;
    EXPECT_EQ(ParseH323AlgParams(text, &p), 1);
    return GetH323AlgXml(&p, "v", "", 0, notes).Str();
}

using Converter = std::string (*)(const char*, int32_t, CString*, AlgNotes*);

// Runs each case through one converter and prints the parameter text on a failure, since that is
// what tells the cases of a table apart. Notes are not asked for here; the tests that need them
// call the adapters directly.
void ExpectCases(Converter convert, const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        // The filler text shows that a parser empties the string when it reads everything. With an
        // empty string at the start, a parser that left it alone would pass unnoticed.
        CString unread("not emptied");
        EXPECT_EQ(convert(c.text, c.firmware, &unread, nullptr), c.expected) << c.text;
        EXPECT_EQ(unread.Str(), c.unread) << c.text;
    }
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

}  // namespace

// The rules all converters share, seen through FTP, HTTP and POP3.
TEST(AlgParams, SharedLineAndContentScanRules)
{
    // Needed in front of the cache size lines below, because the size is written only while
    // antivirus is on.
    const std::string avOn = "ANTIVIRUS ENABLE\r\n";
    // Some results are easy to miss. Scan excludes are joined by "," alone ("zip,gz"), while FILE
    // values are joined by ", ". The unknown action "maybe" leaves the earlier "scan" in force and
    // does not end reading. A cache size of 0 becomes 30600 for POP3. With antivirus off, neither
    // the excludes, the ratio nor the cache size is written, whatever the order of the lines.
    ExpectCases(Pop3, {
        // ANTIVIRUS without a value is ignored; reading goes on.
        {"ANTIVIRUS ENABLE\r\nANTIVIRUS\r\nHIDE_USER yes", 0,
         "<ALG_POP3 Name=\"p\" HideUser=\"True\" Antivirus=\"Protect\" CompressionRatio=\"20\" "
         "CompressionRatioAction=\"Drop\" />\r\n", ""},
        // COMP_RATIO without a value, or above 65535, ends reading and keeps the earlier ratio.
        {"ANTIVIRUS AUDIT\r\nCOMP_RATIO 30\r\nCOMP_RATIO\r\nHIDE_USER yes", 0,
         "<ALG_POP3 Name=\"p\" Antivirus=\"Audit\" CompressionRatio=\"30\" CompressionRatioAction=\"Drop\" />\r\n",
         "COMP_RATIO"},
        {"ANTIVIRUS ENABLE\nCOMP_RATIO 65536\nHIDE_USER yes", 0,
         "<ALG_POP3 Name=\"p\" Antivirus=\"Protect\" CompressionRatio=\"20\" CompressionRatioAction=\"Drop\" />\r\n",
         "COMP_RATIO 65536"},
        // Two FILE lines joined by ", "; FILE_LIST_TYPE alone writes nothing.
        {"FILE exe\r\nFILE_LIST_TYPE allow\r\nFILE com", 0,
         "<ALG_POP3 Name=\"p\" FileListType=\"Allow\" File=\"exe, com\" />\r\n", ""},
        {"FILE_LIST_TYPE ALLOW\r\nFAIL_MODE_BEHAVIOUR allow\r\nVERIFY_CONTENT_MIMETYPE yes", 0,
         "<ALG_POP3 Name=\"p\" VerifyContentMimetype=\"True\" FailModeBehavior=\"Allow\" />\r\n", ""},
        // Antivirus off hides its followers.
        {"ANTIVIRUS_SCAN_EXCLUDE zip\r\nCOMP_RATIO 5\r\nMAX_FILE_SIZE_TO_CACHE 100\r\nANTIVIRUS DISABLE", 0,
         "<ALG_POP3 Name=\"p\" />\r\n", ""},
        {"ANTIVIRUS_SCAN_EXCLUDE zip\r\nANTIVIRUS_SCAN_EXCLUDE gz\r\nCOMP_RATIO_ACTION scan\r\nCOMP_RATIO_ACTION "
         "maybe\r\nANTIVIRUS ENABLE\r\nMAX_FILE_SIZE_TO_CACHE 0",
         0,
         "<ALG_POP3 Name=\"p\" Antivirus=\"Protect\" MaxFileSizeToCache=\"30600\" ScanExclude=\"zip,gz\" "
         "CompressionRatio=\"20\" CompressionRatioAction=\"Scan\" />\r\n",
         ""},
        {"FILE_LIST_TYPE\r\nHIDE_USER yes", 0, "<ALG_POP3 Name=\"p\" />\r\n", "FILE_LIST_TYPE"},
        {"ANTIVIRUS_SCAN_EXCLUDE", 0, "<ALG_POP3 Name=\"p\" />\r\n", "ANTIVIRUS_SCAN_EXCLUDE"},
        // LF CR reads like CR LF; lone CRs and LFs end lines too; comment lines are skipped.
        {"HIDE_USER yes\n\rBLOCK_USERPASS yes\rALLOW_UNKNOWN_COMMANDS y\n#HIDE_USER x", 0,
         "<ALG_POP3 Name=\"p\" AllowUnknownCommands=\"True\" BlockUserPass=\"True\" HideUser=\"True\" />\r\n", ""},
    });
    // MAX_FILE_SIZE_TO_CACHE 0 gives the converter's limit: 30660 in HTTP, 30720 in SMTP.
    EXPECT_NE(Http((avOn + "MAX_FILE_SIZE_TO_CACHE 0").c_str(), 8800000).find("MaxFileSizeToCache=\"30660\""),
              std::string::npos);
    // A size above the limit is brought down to it as well: 99999 is written as 30720.
    EXPECT_NE(Smtp((avOn + "MAX_FILE_SIZE_TO_CACHE 99999").c_str(), 8800000).find("MaxFileSizeToCache=\"30720\""),
              std::string::npos);

    // A line of 1500 characters is read as its first 1023; the next line still follows.
    const std::string longExt = Repeat('x', 1500);
    // The word FILE and its space take 5 of the 1023 characters kept, which leaves 1018 of the
    // 1500.
    const std::string text = "FILE " + longExt + "\r\nFILE b";
    const std::string xml = Pop3(text.c_str(), 0);
    EXPECT_NE(xml.find("File=\"" + Repeat('x', 1018) + ", b\""), std::string::npos);
    // Together with the check before it this fixes the cut exactly: 1018 characters are there, and
    // a run of 1019 is not.
    EXPECT_EQ(xml.find(Repeat('x', 1019)), std::string::npos);
    // The line given back is the line as it was read (cut).
    CString unread;
    // The number is far above 65535 even after the cut, so the line is refused and handed back.
    Pop3(("COMP_RATIO " + Repeat('9', 1500)).c_str(), 0, &unread);
    // "COMP_RATIO " is 11 characters long, so 1023 - 11 = 1012 nines remain.
    EXPECT_EQ(unread.Str(), "COMP_RATIO " + Repeat('9', 1012));
}

TEST(AlgParams, Ftp)
{
    // What an FTP definition at 8.70.00 gives when nothing in it changes the element. Cases expect
    // it also when reading stops at once, or when a setting is read but hidden, such as a port
    // range whose ALLOW line is missing.
    const char* empty87 = "<ALG_FTP Name=\"f\" MaxLineLength=\"256\" Allow8BitStrings=\"True\" />\r\n";
    // Port ranges are written only with their ALLOW line. Equal ends shrink to one number (2000
    // 2000 gives "2000"), and 0 0 gives 0 - 65535 for the server side but 1024 - 65535 for the
    // client side. A later range replaces an earlier one, so HIGH followed by ALL ends as 0 -
    // 65535. A number is read up to its first other character: 12ab is 12. From 8.80.00 on
    // AllowResumeTransfer is written even for an empty text, and the cache size given there does
    // not appear in the FTP element.
    ExpectCases(Ftp, {
        {"", 8700000, empty87, ""},
        {"", 8800000, "<ALG_FTP Name=\"f\" MaxLineLength=\"256\" Allow8BitStrings=\"True\" AllowResumeTransfer=\"False\" />\r\n", ""},
        {"ALLOW_SERVER_PASSIVE yes\r\nSERVER_PORT_RANGE 2000 2000", 8700000,
         "<ALG_FTP Name=\"f\" AllowServerPassive=\"True\" ServerPorts=\"2000\" MaxLineLength=\"256\" Allow8BitStrings=\"True\" />\r\n", ""},
        {"ALLOW_SERVER_PASSIVE yes\r\nSERVER_PORT_RANGE 2000 3000", 8700000,
         "<ALG_FTP Name=\"f\" AllowServerPassive=\"True\" ServerPorts=\"2000 - 3000\" MaxLineLength=\"256\" Allow8BitStrings=\"True\" />\r\n", ""},
        {"SERVER_PORT_RANGE 0 0\r\nCLIENT_PORT_RANGE 0 0\r\nALLOW_CLIENT_ACTIVE on\r\nALLOW_SERVER_PASSIVE on", 8700000,
         "<ALG_FTP Name=\"f\" AllowServerPassive=\"True\" ServerPorts=\"0 - 65535\" AllowClientActive=\"True\" "
         "ClientPorts=\"1024 - 65535\" MaxLineLength=\"256\" Allow8BitStrings=\"True\" />\r\n", ""},
        {"SERVER_PORT_RANGE HIGH\r\nCLIENT_PORT_RANGE 5 6\r\nALLOW_CLIENT_ACTIVE on\r\nALLOW_SERVER_PASSIVE on\r\n"
         "SERVER_PORT_RANGE ALL", 8700000,
         "<ALG_FTP Name=\"f\" AllowServerPassive=\"True\" ServerPorts=\"0 - 65535\" AllowClientActive=\"True\" "
         "ClientPorts=\"5 - 6\" MaxLineLength=\"256\" Allow8BitStrings=\"True\" />\r\n", ""},
        // A reversed range stops reading with the low port stored; the later line is not read.
        {"CLIENT_PORT_RANGE 3000 2000\r\nALLOW_CLIENT_ACTIVE yes", 8700000, empty87, "CLIENT_PORT_RANGE 3000 2000"},
        {"ALLOW_CLIENT_ACTIVE yes\r\nCLIENT_PORT_RANGE 3000 2000", 8700000,
         "<ALG_FTP Name=\"f\" AllowClientActive=\"True\" ClientPorts=\"3000 - 2000\" MaxLineLength=\"256\" Allow8BitStrings=\"True\" />\r\n",
         "CLIENT_PORT_RANGE 3000 2000"},
        {"CLIENT_PORT_RANGE 70000 80000", 8700000, empty87, "CLIENT_PORT_RANGE 70000 80000"},
        {"SERVER_PORT_RANGE", 8700000, empty87, "SERVER_PORT_RANGE"},
        {"MAX_CMD_RATE 20", 8700000,
         "<ALG_FTP Name=\"f\" MaxLineLength=\"256\" MaxCommandRate=\"20\" Allow8BitStrings=\"True\" />\r\n", ""},
        {"ALLOW_HIGH_BIT no\r\nALLOW_SITE_EXEC yes\r\nALLOW_UNKNOWN_COMMANDS yes\r\nMAX_LINE_LENGTH 12ab", 8700000,
         "<ALG_FTP Name=\"f\" AllowUnknownCommands=\"True\" AllowSITEEXEC=\"True\" MaxLineLength=\"12\" />\r\n", ""},
        // A number refused is stored as far as it was read ("straight into the field").
        {"MAX_LINE_LENGTH words\r\nALLOW_HIGH_BIT no", 8700000,
         "<ALG_FTP Name=\"f\" MaxLineLength=\"0\" Allow8BitStrings=\"True\" />\r\n", "MAX_LINE_LENGTH words"},
        {"ALLOW_HIGH_BIT maybe", 8700000, empty87, "ALLOW_HIGH_BIT maybe"},
        // Content scan only from 8.80.00; RESUME_TRANSFER is FTP's own.
        {"ANTIVIRUS AUDIT\r\nRESUME_TRANSFER allow\r\nFILE exe\r\nMAX_FILE_SIZE_TO_CACHE 5", 8700000, empty87, ""},
        {"ANTIVIRUS AUDIT\r\nRESUME_TRANSFER allow\r\nFILE exe\r\nMAX_FILE_SIZE_TO_CACHE 5", 8800000,
         "<ALG_FTP Name=\"f\" MaxLineLength=\"256\" Allow8BitStrings=\"True\" FileListType=\"Block\" File=\"exe\" "
         "AllowResumeTransfer=\"True\" Antivirus=\"Audit\" CompressionRatio=\"20\" CompressionRatioAction=\"Drop\" />\r\n", ""},
    });
}

TEST(AlgParams, Http)
{
    // With filtering on, the start tag breaks after the name and goes on in a new line. Without
    // filtering there is no such break, which is why the other cases spell out their own
    // beginning.
    const std::string head = "<ALG_HTTP Name=\"h\" \r\n    WebContentFilteringMode=";
    // An ALLOWED list is turned round into the list of blocked categories. Allowing NEWS and
    // position 16 leaves the 29 names here; position 16 is the gap between POLITICS and
    // WWW_EMAIL_SITES.
    const std::string allButNewsSports =
        "FilteringCategories=\"ADULT_CONTENT, JOB_SEARCH, GAMBLING, TRAVEL_TOURISM, SHOPPING, ENTERTAINMENT, "
        "CHATROOMS, DATING_SITES, GAMES_SITES, INVESTMENT_SITES, E_BANKING, CRIME_TERRORISM, "
        "PERSONAL_BELIEFS_CULTS, POLITICS, WWW_EMAIL_SITES, VIOLENCE_UNDESIRABLE, MALICIOUS, SEARCH_SITES, "
        "HEALTH_SITES, CLUBS_AND_SOCIETIES, MUSIC_DOWNLOAD, BUSINESS_ORIENTED, GOVERNMENT_BLOCKING_LIST, "
        "EDUCATIONAL, ADVERTISING, DRUGS_ALCOHOL, COMPUTING_IT, SWIMSUIT_LINGERIE_MODELS, SPAM\" ";
    // These two attributes belong to the "Enabled" mode and are written there even when False. The
    // "Audit" case below has neither of them.
    const std::string off = "AllowFilteringOverride=\"False\" AllowFilteringReclassification=\"False\" ";
    // The HTTP element has an end tag of its own even without URL children, unlike the FTP and
    // POP3 elements, which close themselves.
    const std::string end = ">\r\n  </ALG_HTTP>\r\n";
    // Position 0 is not a named category but the switch for non-managed sites: BLOCKED { 0 } gives
    // NonManagedAction "Block" and no category list. ALLOWED works by inversion, so allowing 0 to
    // 30 blocks only 31, which is SPAM, and lets non-managed sites through, while an ALLOWED list
    // without 0 blocks them. Unknown names and positions add nothing and do not end reading. A
    // banner name must be quoted; its outer spaces go and each inner space becomes an underscore,
    // so " my  pages " gives my__pages.
    ExpectCases(Http, {
        {"CATEGORIES ALLOWED { NEWS 16 }", 8700000,
         head + "\"Enabled\" " + allButNewsSports + "NonManagedAction=\"Block\" " + off + end, ""},
        {"CATEGORIES BLOCKED { ADULT_CONTENT gambling }", 8700000,
         head + "\"Enabled\" FilteringCategories=\"ADULT_CONTENT, GAMBLING\" NonManagedAction=\"Allow\" " + off + end, ""},
        {"CATEGORIES BLOCKED { 0 } ALLOW_OVERRIDE ALLOW_RECLASSIFICATION", 8700000,
         head + "\"Enabled\" NonManagedAction=\"Block\" AllowFilteringOverride=\"True\" "
                "AllowFilteringReclassification=\"True\" " + end, ""},
        // Position 31 is bit 1 << 31 (SPAM); positions of 32 and more name nothing.
        {"CATEGORIES BLOCKED { 31 32 65536 99999999999 NOSUCH }", 8700000,
         head + "\"Enabled\" FilteringCategories=\"SPAM\" NonManagedAction=\"Allow\" " + off + end, ""},
        {"CATEGORIES AUDIT_MODE SERVER { 1.2.3.4 } LOG { x } BLOCKED { SPAM }", 8700000,
         head + "\"Audit\" FilteringCategories=\"SPAM\" NonManagedAction=\"Allow\" " + end, ""},
        // A later ALLOWED starts again from nothing.
        {"CATEGORIES BLOCKED { SPAM } ALLOWED { 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 }",
         8700000, head + "\"Enabled\" FilteringCategories=\"SPAM\" NonManagedAction=\"Allow\" " + off + end, ""},
        // A failed CATEGORIES line has still switched filtering on, blocking nothing.
        {"CATEGORIES BLOCKED { SPAM\r\nREMOVE_COOKIES", 8700000,
         head + "\"Enabled\" NonManagedAction=\"Allow\" " + off + end, "CATEGORIES BLOCKED { SPAM"},
        {"CATEGORIES FOLDER_LEVEL 70000\r\nREMOVE_COOKIES", 8700000,
         head + "\"Enabled\" NonManagedAction=\"Allow\" " + off + end, "CATEGORIES FOLDER_LEVEL 70000"},
        // Nothing of filtering or banners at 8.60.00.
        {"CATEGORIES BLOCKED { SPAM }\r\nWEBPAGES \"my pages\"", 8600000, "<ALG_HTTP Name=\"h\" " + end, ""},
        {"WEBPAGES \" my  pages \"", 8700000, "<ALG_HTTP Name=\"h\" HTTPBanners=\"my__pages\" " + end, ""},
        {"WEBPAGES mypages\r\nREMOVE_SCRIPTS", 8700000, "<ALG_HTTP Name=\"h\" " + end, "WEBPAGES mypages"},
        {"REMOVE_ACTIVEX\r\nREMOVE_APPLETS\r\nREMOVE_SCRIPTS\r\nREMOVE_COOKIES\r\nUTF8VERIFYURL\r\nLOG { a b }", 8000000,
         "<ALG_HTTP Name=\"h\" RemoveCookies=\"True\" RemoveScripts=\"True\" RemoveApplets=\"True\" "
         "RemoveActiveX=\"True\" VerifyUTF8URL=\"True\" " + end, ""},
        {"LOG\r\nREMOVE_COOKIES", 8000000, "<ALG_HTTP Name=\"h\" " + end, "LOG"},
        // URL list words in any case; without one nothing is added. Comment lines and the
        // markers write nothing.
        {"URL a.example WHITE\r\nURL b.example black\r\nURL c.example\r\nURL d.example grey\r\n"
         "#@BEGIN_WHITELIST@\r\n# e.example\r\n#@END_WHITELIST@",
         8000000,
         "<ALG_HTTP Name=\"h\" >\r\n    <ALG_HTTP_URL Action=\"Whitelist\" URL=\"a.example\" />\r\n"
         "    <ALG_HTTP_URL Action=\"Blacklist\" URL=\"b.example\" />\r\n  </ALG_HTTP>\r\n", ""},
        {"ANTIVIRUS ENABLE\r\nMAX_DOWNLOAD_SIZE 4000\r\nVERIFY_CONTENT_MIMETYPE yes\r\nFILE exe", 8800000,
         "<ALG_HTTP Name=\"h\" VerifyContentMimetype=\"True\" MaxDownloadSize=\"4000\" FileListType=\"Block\" "
         "File=\"exe\" Antivirus=\"Protect\" CompressionRatio=\"20\" CompressionRatioAction=\"Drop\" " + end, ""},
        {"ANTIVIRUS ENABLE\r\nMAX_DOWNLOAD_SIZE 4000", 8700000, "<ALG_HTTP Name=\"h\" " + end, ""},
        {"RESUME_TRANSFER\r\nREMOVE_COOKIES", 8000000, "<ALG_HTTP Name=\"h\" RemoveCookies=\"True\" " + end, ""},
    });
    // A disabled entry marks the element and every URL child.
    EXPECT_EQ(HttpOf("URL a white\r\nURL b black", 8000000, nullptr, nullptr, 1),
              "<ALG_HTTP Name=\"h\"  disabled=\"1\" >\r\n"
              "    <ALG_HTTP_URL Action=\"Whitelist\" URL=\"a\"  disabled=\"1\" />\r\n"
              "    <ALG_HTTP_URL Action=\"Blacklist\" URL=\"b\"  disabled=\"1\" />\r\n  </ALG_HTTP>\r\n");
    // The comment text and the category table's own lookups.
    HttpAlgParams p;
    ParseHttpAlgParams("", &p);
    // The Comments attribute appears only for a comment that is not empty; the cases above pass an
    // empty one and expect no attribute.
    EXPECT_EQ(GetHttpAlgXml(&p, "h", "a note", 8000000, 0).Str(),
              "<ALG_HTTP Name=\"h\" Comments=\"a note\" >\r\n  </ALG_HTTP>\r\n");
    // The top bit of a 32-bit mask, hence the unsigned constant.
    EXPECT_EQ(WebCategoryBitAt(31), 0x80000000u);
    // Out of range answers 0 and so adds nothing to a mask. A plain shift by 32 would be undefined
    // for a 32-bit value.
    EXPECT_EQ(WebCategoryBitAt(32), 0u);
    // Names are found in any case, which is what lets "gambling" stand beside "ADULT_CONTENT" in a
    // list.
    EXPECT_EQ(WebCategoryBitByName("spam"), 0x80000000u);
    // A name that is not in the table gives 0, just as a position out of range does.
    EXPECT_EQ(WebCategoryBitByName("none"), 0u);
}

TEST(AlgParams, H323)
{
    // Without a network line the translation is "Automatic", and TranslateLogicalChannelAddresses
    // is left out. The first network line switches to "Specific" and brings that attribute in,
    // even when it is False.
    const char* defaults = "<ALG_H323 Name=\"v\" MaxTCPDataChannels=\"10\" MaxGKRegLifeTime=\"1800\" "
                           "TranslateAddresses=\"Automatic\" />\r\n";
    // Each network line becomes one {networks;address} group, joined by a bare comma, and an
    // address that is missing leaves the part after the semicolon empty. A value such as "maybe"
    // for a yes/no setting counts as not set.
    ExpectCases(H323, {
        {"", 0, defaults, ""},
        {"NETWORK_ADDRESSES_TO_TRANSLATE lan dmz EXT 10.0.0.1", 0,
         "<ALG_H323 Name=\"v\" MaxTCPDataChannels=\"10\" MaxGKRegLifeTime=\"1800\" TranslateAddresses=\"Specific\" "
         "NetworkAddressesToTranslate=\"{lan dmz;10.0.0.1}\" TranslateLogicalChannelAddresses=\"False\" />\r\n", ""},
        // EXT followed by two words is a network word; EXT last gives no address.
        {"NETWORK_ADDRESSES_TO_TRANSLATE lan EXT a b c EXT d\r\nNETWORK_ADDRESSES_TO_TRANSLATE wan EXT\r\n"
         "TRANSLATE_LOGICAL_CHANNEL_ADDRESSES yes\r\nALLOW_TCP_DATA_CHANNELS maybe",
         0,
         "<ALG_H323 Name=\"v\" MaxTCPDataChannels=\"10\" MaxGKRegLifeTime=\"1800\" TranslateAddresses=\"Specific\" "
         "NetworkAddressesToTranslate=\"{lan EXT a b c;d},{wan;}\" TranslateLogicalChannelAddresses=\"True\" />\r\n", ""},
        // A word as a number gives 0 and reading goes on.
        {"MAX_TCP_DATA_CHANNELS many\r\nALLOW_TCP_DATA_CHANNELS yes\r\nMAX_GKREG_LIFETIME 60", 0,
         "<ALG_H323 Name=\"v\" AllowTCPDataChannels=\"True\" MaxTCPDataChannels=\"0\" MaxGKRegLifeTime=\"60\" "
         "TranslateAddresses=\"Automatic\" />\r\n", ""},
    });
    H323AlgParams p;
    // The input has leading and repeated spaces, a blank line, a comment, an unknown setting and
    // an address of five parts, so that both the clean-up and the keeping of unknown lines can be
    // seen in the record.
    ParseH323AlgParams("  NETWORK_ADDRESSES_TO_TRANSLATE  a   b EXT 192.168.1.1\r\n\r\n# kept\r\nSOMETHING else  \r\n"
                       "NETWORK_ADDRESSES_TO_TRANSLATE c EXT 1.2.3.4.5\r\nMAX_GKREG_LIFETIME 90",
                       &p);
    ASSERT_EQ(p.translatedNetworks.size(), 2u);
    EXPECT_EQ(p.translatedNetworks[0].networks.Str(), "a b");
    // Only non-zero is asked for, so the check does not depend on the byte order in which the
    // address is held.
    EXPECT_NE(p.translatedNetworks[0].externalAddress, 0u);
    EXPECT_EQ(p.translatedNetworks[1].externalAddress, 0u);  // not a dotted address
    // The word stays as text even though it gives no numeric address; the rebuilt text further
    // down needs it to write the line back unchanged.
    EXPECT_EQ(p.translatedNetworks[1].externalAddressText.Str(), "1.2.3.4.5");
    ASSERT_EQ(p.otherLines.size(), 2u);
    EXPECT_EQ(p.otherLines[0].lineNumber, 3);
    // The two spaces at the end of the line are gone.
    EXPECT_EQ(p.otherLines[1].text.Str(), "SOMETHING else");
    // The rebuilt 8.x text: every setting, the other lines after MAX_GKREG_LIFETIME.
    const CString text = GetH323AlgText(&p);
    // Settings the input never mentioned are written with their defaults, here the 10 data
    // channels and both "no" values. The order is fixed and does not follow the input, and two
    // spaces stand before EXT.
    EXPECT_EQ(text.Str(), "ALLOW_TCP_DATA_CHANNELS no\r\nMAX_TCP_DATA_CHANNELS 10\r\n"
                          "TRANSLATE_LOGICAL_CHANNEL_ADDRESSES no\r\n"
                          "NETWORK_ADDRESSES_TO_TRANSLATE a b  EXT 192.168.1.1\r\n"
                          "NETWORK_ADDRESSES_TO_TRANSLATE c  EXT 1.2.3.4.5\r\n"
                          "MAX_GKREG_LIFETIME 90\r\n# kept\r\nSOMETHING else\r\n");
    // Read again, it gives the same record.
    H323AlgParams again;
    // The doubled space before EXT does not pile up, because the network words are joined again
    // with single spaces.
    ParseH323AlgParams(text, &again);
    EXPECT_EQ(GetH323AlgText(&again).Str(), text.Str());
    // A null record gives an empty text.
    EXPECT_EQ(GetH323AlgText(nullptr).Str(), "");
}

TEST(AlgParams, Smtp)
{
    const std::string end = ">\r\n  </ALG_SMTP>\r\n";
    // Sizes go from units of 1024 to bytes: 1024 becomes 1048576. The rate per minute is held
    // between 1 and 65535. An address line needs an action word, and without one reading stops, so
    // d@x is lost; any word other than white means "Blacklist". In DNSBL_CACHE the size is stored
    // before the timeout is checked, so "100 300" keeps 100 while "0 3600" keeps neither. A list
    // weight of 0 is written as 1. Faulty DNSBL lines stop reading even when DNSBL itself is off.
    ExpectCases(Smtp, {
        {"MAX_EMAIL_SIZE 1024", 8800000, "<ALG_SMTP Name=\"s\" MaxEmailSize=\"1048576\" " + end, ""},
        {"MAX_EMAIL_PER_MIN 0", 8800000, "<ALG_SMTP Name=\"s\" MaxEmailPerMinute=\"1\" " + end, ""},
        {"MAX_EMAIL_PER_MIN 100000\r\nVERIFY_SENDER_EMAIL yes", 8800000,
         "<ALG_SMTP Name=\"s\" VerifySenderEmail=\"True\" MaxEmailPerMinute=\"65535\" " + end, ""},
        {"MAX_EMAIL_PER_MIN x\r\nVERIFY_SENDER_EMAIL yes", 8800000, "<ALG_SMTP Name=\"s\" " + end,
         "MAX_EMAIL_PER_MIN x"},
        {"SNDR_EMAIL a@x White\r\nRCPT_EMAIL b@x grey\r\nSNDR_EMAIL c@x\r\nRCPT_EMAIL d@x white", 8800000,
         "<ALG_SMTP Name=\"s\" >\r\n    <ALG_SMTP_Email Type=\"Sender\" Action=\"Whitelist\" Email=\"a@x\" />\r\n"
         "    <ALG_SMTP_Email Type=\"Recipient\" Action=\"Blacklist\" Email=\"b@x\" />\r\n  </ALG_SMTP>\r\n",
         "SNDR_EMAIL c@x"},
        {"DNSBL enable\r\nDNSBL_CACHE 100 300", 8800000,
         "<ALG_SMTP Name=\"s\" DNSBL=\"True\" ForwardBlockedMail=\"False\" AppendTXT=\"False\" CacheSize=\"100\" " + end,
         "DNSBL_CACHE 100 300"},
        {"DNSBL enable\r\nDNSBL_CACHE 0 3600", 8800000,
         "<ALG_SMTP Name=\"s\" DNSBL=\"True\" ForwardBlockedMail=\"False\" AppendTXT=\"False\" " + end,
         "DNSBL_CACHE 0 3600"},
        {"DNSBL ENABLE\r\nDNSBL_THRES_SPAM 5\r\nDNSBL_THRES_DROP 9\r\nDNSBL_TAG \"[spam] \\\"x\\\"\"\r\n"
         "DNSBL_DROP_MAIL drop@x\r\nDNSBL_APPEND_TXT YES\r\nDNSBL_CACHE 200 3600\r\nDNSBL_NAME a.example 0\r\n"
         "DNSBL_NAME b.example 3",
         8800000,
         "<ALG_SMTP Name=\"s\" DNSBL=\"True\" SpamThreshold=\"5\" DropThreshold=\"9\" SpamTag=\"[spam] &quot;x&quot;\" "
         "ForwardBlockedMail=\"True\" DropAddress=\"drop@x\" AppendTXT=\"True\" CacheSize=\"200\" "
         "CacheTimeout=\"3600\" DNSBlackLists=\"{a.example;1}, {b.example;3}\" " + end, ""},
        // DNSBL off (or absent) hides everything of it.
        {"DNSBL_THRES_SPAM 5\r\nDNSBL_NAME a.example 2\r\nDNSBL disable", 8800000, "<ALG_SMTP Name=\"s\" " + end, ""},
        {"DNSBL maybe", 8800000, "<ALG_SMTP Name=\"s\" " + end, "DNSBL maybe"},
        {"DNSBL_THRES_SPAM 0", 8800000, "<ALG_SMTP Name=\"s\" " + end, "DNSBL_THRES_SPAM 0"},
        {"DNSBL_TAG spam", 8800000, "<ALG_SMTP Name=\"s\" " + end, "DNSBL_TAG spam"},
        {"DNSBL_NAME a.example", 8800000, "<ALG_SMTP Name=\"s\" " + end, "DNSBL_NAME a.example"},
        // Compression from 8.81.00 only; the rest of the group always.
        {"ANTIVIRUS ENABLE\r\nANTIVIRUS_SCAN_EXCLUDE zip", 8800000,
         "<ALG_SMTP Name=\"s\" Antivirus=\"Protect\" ScanExclude=\"zip\" " + end, ""},
        {"ANTIVIRUS ENABLE\r\nANTIVIRUS_SCAN_EXCLUDE zip", 8810000,
         "<ALG_SMTP Name=\"s\" Antivirus=\"Protect\" ScanExclude=\"zip\" CompressionRatio=\"20\" "
         "CompressionRatioAction=\"Drop\" " + end, ""},
    });
}

TEST(AlgParams, TftpSipPop3)
{
    // AllowedCommands follows what is granted: only reading gives "ReadOnly", only writing gives
    // "WriteOnly", and when neither is granted the element still says "ReadWrite". The option
    // words count as set when they stand alone, and BLOCK_DIRECTORY_TRAVERSAL does so even with
    // the value x. Numbers end at the first other character, so 9z is 9.
    ExpectCases(Tftp, {
        {"", 0, "<ALG_TFTP Name=\"t\" AllowedCommands=\"ReadWrite\" AllowUnknownOptions=\"False\" />\r\n", ""},
        {"ALLOW_WRITE no", 0, "<ALG_TFTP Name=\"t\" AllowedCommands=\"ReadWrite\" AllowUnknownOptions=\"False\" />\r\n", ""},
        {"ALLOW_READ yes\r\nALLOW_WRITE no", 0,
         "<ALG_TFTP Name=\"t\" AllowedCommands=\"ReadOnly\" AllowUnknownOptions=\"False\" />\r\n", ""},
        {"ALLOW_WRITE yes\r\nALLOW_READ maybe", 0,
         "<ALG_TFTP Name=\"t\" AllowedCommands=\"WriteOnly\" AllowUnknownOptions=\"False\" />\r\n", ""},
        {"ALLOW_UNKNOWN_OPTIONS", 0, "<ALG_TFTP Name=\"t\" AllowedCommands=\"ReadWrite\" AllowUnknownOptions=\"True\" />\r\n", ""},
        {"ALLOW_UNKNOWN_OPTIONS no\r\nREMOVE_OPTIONS\r\nBLOCK_DIRECTORY_TRAVERSAL x\r\nMAX_BLOCKSIZE 512\r\n"
         "MAX_FILETRANSFERSIZE 9z",
         0,
         "<ALG_TFTP Name=\"t\" AllowedCommands=\"ReadWrite\" RemoveOptions=\"True\" AllowUnknownOptions=\"False\" "
         "BlockDirectoryTraversal=\"True\" MaxBlocksize=\"512\" MaxFileTransferSize=\"9\" />\r\n", ""},
    });
    // A number out of range removes its attribute instead of falling back to the default, and
    // reading goes on. The cases sit at the edges: 32 sessions are taken and 40 are not, 86900
    // seconds are taken and 86901 are not, a signal timeout of 30 is taken and 29 is not. The
    // default is written only for a setting the text leaves alone. SIP_REQRESP_TIMEOUT is read
    // without effect on the element.
    ExpectCases(Sip, {
        {"", 0, "<ALG_SIP Name=\"s\" MaxSessionsPerId=\"5\" MaxRegistrationTime=\"3600\" SipSignalTmout=\"43200\" "
                "DataChannelTmout=\"120\" />\r\n", ""},
        {"MAX_SESSION_PER_ID 40\r\nSIP_REQRESP_TIMEOUT 7\r\nMAX_REGISTRATION_TIME 86900\r\nSIP_SIGNAL_TIMEOUT 29\r\n"
         "DATA_CHANNEL_TIMEOUT 4194304",
         0, "<ALG_SIP Name=\"s\" MaxRegistrationTime=\"86900\" />\r\n", ""},
        {"MAX_REGISTRATION_TIME 86901\r\nMAX_SESSION_PER_ID 32\r\nSIP_SIGNAL_TIMEOUT 30\r\nDATA_CHANNEL_TIMEOUT 10", 0,
         "<ALG_SIP Name=\"s\" MaxSessionsPerId=\"32\" SipSignalTmout=\"30\" DataChannelTmout=\"10\" />\r\n", ""},
        {"MAX_REGISTRATION_TIME 179", 0,
         "<ALG_SIP Name=\"s\" MaxSessionsPerId=\"5\" SipSignalTmout=\"43200\" DataChannelTmout=\"120\" />\r\n", ""},
        // A word ends reading; the later line is not read.
        {"MAX_REGISTRATION_TIME soon\r\nMAX_SESSION_PER_ID 7", 0,
         "<ALG_SIP Name=\"s\" MaxSessionsPerId=\"5\" SipSignalTmout=\"43200\" DataChannelTmout=\"120\" />\r\n",
         "MAX_REGISTRATION_TIME soon"},
    });
    // Switching antivirus on is enough to bring in the compression defaults of 20 and "Drop". A
    // HIDE_USER without a value ends reading here, while in TFTP a bare option word means yes.
    ExpectCases(Pop3, {
        {"", 0, "<ALG_POP3 Name=\"p\" />\r\n", ""},
        {"ANTIVIRUS ENABLE", 0,
         "<ALG_POP3 Name=\"p\" Antivirus=\"Protect\" CompressionRatio=\"20\" CompressionRatioAction=\"Drop\" />\r\n", ""},
        {"HIDE_USER\r\nBLOCK_USERPASS yes", 0, "<ALG_POP3 Name=\"p\" />\r\n", "HIDE_USER"},
    });
}

// What the converters give back so that the entry can raise its WARNING.
TEST(AlgParams, WhatCannotBeConvertedIsGivenBack)
{
    // A line in the middle of a definition stops reading; the entry's message names it.
    CString unread;
    // The refused word leaves 0 in the field, and that 0 is written, although a definition without
    // MAX_CMD_RATE shows no such attribute. ALLOW_CLIENT_ACTIVE comes after the stop and is
    // missing. The server ports show the default range of a definition without a SERVER_PORT_RANGE
    // line.
    EXPECT_EQ(Ftp("ALLOW_SERVER_PASSIVE yes\r\nMAX_CMD_RATE fast\r\nALLOW_CLIENT_ACTIVE yes", 8700000, &unread),
              "<ALG_FTP Name=\"f\" AllowServerPassive=\"True\" ServerPorts=\"1024 - 65535\" MaxLineLength=\"256\" "
              "MaxCommandRate=\"0\" Allow8BitStrings=\"True\" />\r\n");
    // Uses the line left by the call above, so it has to come before the next parse, which empties
    // the string.
    EXPECT_EQ(AlgUnreadLineMessage("ALG ftp1", unread).Str(),
              "ALG ftp1: the parameter line \"MAX_CMD_RATE fast\" could not be read; it and the lines after it are "
              "not converted.");
    FtpAlgParams ftp;
    EXPECT_EQ(ParseFtpAlgParams("ALLOW_SITE_EXEC yes", &ftp, &unread), 1);
    EXPECT_EQ(unread.Str(), "");
    // Without a record to fill the parser answers 0 instead of 1.
    EXPECT_EQ(ParseFtpAlgParams("x", nullptr, &unread), 0);

    // Counts above the schema's signed 32-bit integers: the maximum, and a note naming them.
    struct Capped {
        std::string xml;
        const char* attribute;
        std::vector<std::string> notes;
    };
    // Each call starts with an empty list of notes, so the texts returned belong to that one
    // conversion. The line given back is not asked for, which also shows that a converter accepts
    // a null pointer there.
    const auto run = [](Converter convert, const char* text, int32_t firmware) {
        AlgNotes notes;
        const std::string xml = convert(text, firmware, nullptr, &notes);
        std::vector<std::string> texts;
        for (const CString& note : notes)
            texts.push_back(note.Str());
        return std::make_pair(xml, texts);
    };
    // Both values fit an unsigned 32-bit field but lie above 2147483647, so the record holds them
    // exactly and the cap comes only when the element is written. That is why the notes can still
    // name the original numbers, in the order of the attributes.
    auto [ftpXml, ftpNotes] = run(Ftp, "MAX_LINE_LENGTH 3000000000\r\nMAX_CMD_RATE 4294967295", 8700000);
    EXPECT_NE(ftpXml.find("MaxLineLength=\"2147483647\" MaxCommandRate=\"2147483647\""), std::string::npos);
    EXPECT_EQ(ftpNotes, (std::vector<std::string>{
                            "MaxLineLength 3000000000 is above the 9.x maximum; written as 2147483647.",
                            "MaxCommandRate 4294967295 is above the 9.x maximum; written as 2147483647."}));
    // One above the maximum, the smallest value that is capped.
    auto [httpXml, httpNotes] = run(Http, "MAX_DOWNLOAD_SIZE 2147483648", 8800000);
    EXPECT_NE(httpXml.find("MaxDownloadSize=\"2147483647\""), std::string::npos);
    EXPECT_EQ(httpNotes.size(), 1u);
    // 4194304 * 1024 is 4294967296, one more than 32 bits can hold. The note names 4294966272,
    // which is 4194303 * 1024, so the count is limited before it is multiplied and does not wrap
    // round to 0.
    auto [smtpXml, smtpNotes] = run(Smtp, "MAX_EMAIL_SIZE 4194304", 8800000);
    EXPECT_NE(smtpXml.find("MaxEmailSize=\"2147483647\""), std::string::npos);
    EXPECT_EQ(smtpNotes, std::vector<std::string>{"MaxEmailSize 4294966272 is above the 9.x maximum; written as 2147483647."});
    // The largest count that needs no cap: 2097151 * 1024 = 2147482624, just under 2147483647, so
    // no note is given.
    auto [smtpOk, smtpOkNotes] = run(Smtp, "MAX_EMAIL_SIZE 2097151", 8800000);
    EXPECT_NE(smtpOk.find("MaxEmailSize=\"2147482624\""), std::string::npos);
    EXPECT_TRUE(smtpOkNotes.empty());
    // The first value is one above the maximum and is capped; the second is the maximum itself and
    // passes unchanged. Hence both attributes read the same but there is only one note.
    auto [h323Xml, h323Notes] = run(H323, "MAX_TCP_DATA_CHANNELS 2147483648\r\nMAX_GKREG_LIFETIME 2147483647", 0);
    EXPECT_NE(h323Xml.find("MaxTCPDataChannels=\"2147483647\" MaxGKRegLifeTime=\"2147483647\""), std::string::npos);
    EXPECT_EQ(h323Notes.size(), 1u);
    // The H.323 8.x text keeps the exact value.
    H323AlgParams h323;
    ParseH323AlgParams("MAX_TCP_DATA_CHANNELS 4000000000", &h323);
    EXPECT_NE(GetH323AlgText(&h323).Find("MAX_TCP_DATA_CHANNELS 4000000000\r\n"), -1);
    auto [tftpXml, tftpNotes] = run(Tftp, "MAX_BLOCKSIZE 4294967295", 0);
    EXPECT_NE(tftpXml.find("MaxBlocksize=\"2147483647\""), std::string::npos);
    EXPECT_EQ(tftpNotes.size(), 1u);

    // TFTP: a refusal the element cannot keep is said; one it keeps is not.
    const std::vector<std::pair<const char*, std::vector<std::string>>> tftp = {
        {"ALLOW_WRITE no", {"AllowedCommands is written as ReadWrite although the parameters refuse write requests."}},
        {"ALLOW_READ no\r\nALLOW_WRITE false",
         {"AllowedCommands is written as ReadWrite although the parameters refuse read and write requests."}},
        {"ALLOW_READ no\r\nALLOW_WRITE yes", {}},
        {"ALLOW_READ yes\r\nALLOW_WRITE no", {}},
        {"ALLOW_READ no\r\nALLOW_READ yes", {}},
        {"REMOVE_OPTIONS", {}},
    };
    // A note is due only when the element grants more than the text did. Refusing reads while
    // allowing writes fits "WriteOnly", so nothing is said. In the case with two ALLOW_READ lines
    // the later yes replaces the earlier no, and no refusal is left to report.
    for (const auto& [text, expected] : tftp) {
        auto [xml, notes] = run(Tftp, text, 0);
        EXPECT_EQ(notes, expected) << text;
    }
}

// Hostile values from the parameter text stay inside their attribute values: every element
// is well-formed XML and strict UTF-8, and no tag comes from the text.
TEST(AlgParams, HostileValuesStayInsideAttributes)
{
    if (!fltest::RequirePeerTool("xmllint")) return;
    // Holds no space, so it passes as a single word wherever the parameter text expects one. It
    // carries the characters that matter in XML, a double hyphen, and bytes that do not form valid
    // UTF-8.
    const std::string bad = "a\"b<c>&d--e'#\xe9\xff\x80";
    const std::string name = "n\"<&--\xfc";
    // Contains both a comment opener and a comment closer, which would change the structure of the
    // document if they were copied as they are.
    const std::string comment = "c--<!-- x -->\xe4";
    HttpAlgParams http;
    // Puts the value in each place where HTTP keeps text from the definition: URL, banner name,
    // file list and scan excludes. As a category name it is unknown and should simply add nothing.
    ParseHttpAlgParams(("URL " + bad + " white\r\nWEBPAGES \"" + bad + " x\"\r\nCATEGORIES BLOCKED { " + bad +
                        " }\r\nFILE " + bad + "\r\nANTIVIRUS ENABLE\r\nANTIVIRUS_SCAN_EXCLUDE " + bad)
                           .c_str(),
                       &http);
    SmtpAlgParams smtp;
    // DNSBL is switched on first because its tag, drop address and list names are otherwise left
    // out of the element, and the values would never be put to the test.
    ParseSmtpAlgParams(("DNSBL enable\r\nDNSBL_TAG \"" + bad + "\"\r\nDNSBL_DROP_MAIL " + bad + "\r\nDNSBL_NAME " + bad +
                        " 2\r\nSNDR_EMAIL " + bad + " white\r\nFILE " + bad)
                           .c_str(),
                       &smtp);
    H323AlgParams h323;
    // As an address the value is not a dotted one, so it reaches the element as text, inside the
    // same attribute as the network words.
    ParseH323AlgParams(("NETWORK_ADDRESSES_TO_TRANSLATE " + bad + " EXT " + bad).c_str(), &h323);
    FtpAlgParams ftp;
    ParseFtpAlgParams(("FILE " + bad + "\r\nANTIVIRUS AUDIT\r\nANTIVIRUS_SCAN_EXCLUDE " + bad).c_str(), &ftp);
    Pop3AlgParams pop3;
    ParsePop3AlgParams(("FILE " + bad).c_str(), &pop3);
    TftpAlgParams tftp;
    ParseTftpAlgParams("ALLOW_READ yes", &tftp);
    SipAlgParams sip;
    ParseSipAlgParams("", &sip);
    const char* n = name.c_str();
    const char* c = comment.c_str();
    // Each element is paired with the number of "<" it may contain. The firmware numbers are high
    // enough for the content scan attributes to be written, and the HTTP entry is disabled so that
    // its extra marker is checked as well.
    const std::vector<std::pair<std::string, int>> elements = {
        {GetHttpAlgXml(&http, n, c, 8800000, 1).Str(), 3},  // start, one URL, end tag
        {GetSmtpAlgXml(&smtp, n, c, 8810000, 0).Str(), 3},
        {GetH323AlgXml(&h323, n, c, 0).Str(), 1},
        {GetFtpAlgXml(&ftp, n, c, 8800000, 0).Str(), 1},
        {GetPop3AlgXml(&pop3, n, c, 0).Str(), 1},
        {GetTftpAlgXml(&tftp, n, c, 0).Str(), 1},
        {GetSipAlgXml(&sip, n, c, 0).Str(), 1},
    };
    // Collected in the order of the elements, so that the index of a problem below also finds the
    // text it belongs to.
    std::vector<std::string> texts;
    for (const auto& [xml, tags] : elements) {
        texts.push_back(xml);
        // Counting "<" catches a value that forms a tag of its own, which could still be
        // well-formed XML and pass the check that follows.
        EXPECT_EQ(std::count(xml.begin(), xml.end(), '<'), tags) << xml;
    }
    // One call checks the whole batch and answers one entry for each text, an empty one where
    // there is nothing to report.
    const std::vector<std::string> problems = fltest::XmlProblems(texts);
    for (size_t i = 0; i < problems.size(); ++i)
        EXPECT_EQ(problems[i], "") << texts[i];
}
