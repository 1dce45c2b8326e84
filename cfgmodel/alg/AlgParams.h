// The ALG converters: each reads an ALG definition's 8.x parameter text into a settings record
// and writes one ALG_<type> element from it (H.323 also back to 8.x text). They take no
// section and no document; the ALG entry passes its name, comment and disabled flag.
//
// What a converter cannot carry over is given back to the caller, which raises the WARNING
// naming its entry:
// - a parse operation stops at the first line it cannot read (the values read before it
//   stay) and gives that line back in `unreadLine` (empty when every line was read);
// - an XML operation appends one text per setting it had to change to fit the 9.x element
//   (a count above the schema's signed 32-bit range, TFTP's refused commands) to `notes`.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/CString.h"

// The file-integrity and antivirus group of the FTP, HTTP, SMTP and POP3 ALGs.
struct ContentScanParams {
    int32_t antivirus = 0;  // 0 disabled, 1 audit, 2 protect
    uint32_t maxFileSizeToCache = 0;
    std::vector<CString> scanExclude;
    uint16_t compressionRatio = 20;
    uint16_t compressionRatioAction = 2;  // 0 allow, 1 scan, 2 drop
    int32_t verifyContentMimetype = 0;
    int32_t failModeAllow = 0;
    int32_t fileListAllow = 0;
    std::vector<CString> files;
    uint32_t maxDownloadSize = 0;
    int32_t resumeTransferAllow = 0;
};

struct FtpAlgParams {
    int32_t allowClientActive = 0;
    int32_t allowServerPassive = 0;
    int32_t allowSiteExec = 0;
    int32_t allowUnknownCommands = 0;
    int32_t allowHighBit = 1;
    uint16_t clientPortLow = 1024;
    uint16_t clientPortHigh = 65535;
    uint16_t serverPortLow = 1024;
    uint16_t serverPortHigh = 65535;
    uint32_t maxLineLength = 256;
    uint32_t maxCommandRate = 20;
    int32_t maxCommandRateGiven = 0;
    ContentScanParams scan;
};

struct HttpAlgParams {
    int32_t removeActiveX = 0;
    int32_t removeApplets = 0;
    int32_t removeScripts = 0;
    int32_t removeCookies = 0;
    int32_t verifyUtf8Url = 0;
    CString whitelist;  // one URL (or gathered comment line) per line, each ended by CR LF
    CString blacklist;
    ContentScanParams scan;
    int32_t categoriesGiven = 0;
    uint32_t allowedCategories = 0xffffffffu;
    uint16_t folderLevel = 2;
    int32_t auditMode = 0;
    int32_t allowReclassification = 0;
    int32_t allowOverride = 0;
    CString webPagesDir;
};

// Web-content categories: row i has the bit 1 << i. The bits are unsigned and the table has
// an end row of its own, as bit 31 cannot stand in a signed id column ended by -1.
struct WebCategory {
    uint32_t bit;
    const char* name;  // null in the end row
    int32_t stringId;
};
extern const WebCategory WebCategoryTable[33];
// The bit of the named category (any case) or of the position; 0 when there is none.
uint32_t WebCategoryBitByName(const char* name);
uint32_t WebCategoryBitAt(uint32_t position);

struct H323TranslatedNetwork {
    CString networks;
    uint32_t externalAddress = 0;
    CString externalAddressText;  // at most 31 characters
};

struct CNumberedText {
    int32_t lineNumber = 0;  // 1-based, empty lines counted
    CString text;
};

struct H323AlgParams {
    int32_t translateLogicalChannelAddresses = 0;
    int32_t allowTcpDataChannels = 0;
    uint32_t maxTcpDataChannels = 10;
    uint32_t maxGkRegLifetime = 1800;
    std::vector<H323TranslatedNetwork> translatedNetworks;
    std::vector<CNumberedText> otherLines;
};

struct SmtpAlgEmail {
    CString email;
    int32_t whitelist = 0;
    int32_t sender = 0;
};

struct SmtpAlgDnsbl {
    CString domain;
    uint32_t weight = 0;
};

struct SmtpAlgParams {
    int32_t verifySenderEmail = 0;
    uint32_t maxEmailPerMinute = 0;
    std::vector<SmtpAlgEmail> emails;
    ContentScanParams scan;
    int32_t dnsbl = 0;
    int32_t forwardBlockedMail = 0;
    CString spamTag;     // at most 255 characters
    CString dropAddress; // at most 63 characters
    uint32_t spamThreshold = 0;
    uint32_t dropThreshold = 0;
    int32_t appendTxt = 0;
    uint32_t cacheSize = 0;
    uint32_t cacheTimeout = 0;
    std::vector<SmtpAlgDnsbl> dnsblNames;
    uint32_t maxEmailSize = 0;  // bytes
};

struct TftpAlgParams {
    int32_t allowRead = 0;
    int32_t allowWrite = 0;
    int32_t blockUnknownOptions = 1;
    int32_t removeOptions = 0;
    int32_t blockDirectoryTraversal = 0;
    uint32_t maxBlocksize = 0;
    uint32_t maxFileTransferSize = 0;
    // The last ALLOW_READ / ALLOW_WRITE said no: the element cannot always keep that.
    int32_t readRefused = 0;
    int32_t writeRefused = 0;
};

struct SipAlgParams {
    uint32_t maxSessionsPerId = 5;
    uint32_t maxRegistrationTime = 3600;
    uint32_t reqRespTimeout = 180;
    uint32_t signalTimeout = 43200;
    uint32_t dataChannelTimeout = 120;
};

struct Pop3AlgParams {
    int32_t allowUnknownCommands = 0;
    int32_t blockUserPass = 0;
    int32_t hideUser = 0;
    ContentScanParams scan;
};

using AlgNotes = std::vector<CString>;

// 1 when the whole text was read; 0 when a line could not be read (given back in
// `unreadLine`) or the record is missing. The record's defaults are set first.
int ParseFtpAlgParams(const char* text, FtpAlgParams* params, CString* unreadLine = nullptr);
int ParseHttpAlgParams(const char* text, HttpAlgParams* params, CString* unreadLine = nullptr);
// Always 1: no H.323 line stops reading.
int ParseH323AlgParams(const char* text, H323AlgParams* params);
int ParseSmtpAlgParams(const char* text, SmtpAlgParams* params, CString* unreadLine = nullptr);
// 1 (0 only for a missing record): no TFTP line stops reading.
int ParseTftpAlgParams(const char* text, TftpAlgParams* params);
int ParseSipAlgParams(const char* text, SipAlgParams* params, CString* unreadLine = nullptr);
int ParsePop3AlgParams(const char* text, Pop3AlgParams* params, CString* unreadLine = nullptr);

// The element text, ended by CR LF; `firmware` is the document's 8.x version (8.80.00 is
// 8800000). Empty for a missing record.
CString GetFtpAlgXml(const FtpAlgParams* params, const char* name, const char* comment, int32_t firmware,
                     int disabled, AlgNotes* notes = nullptr);
CString GetHttpAlgXml(const HttpAlgParams* params, const char* name, const char* comment, int32_t firmware,
                      int disabled, AlgNotes* notes = nullptr);
CString GetH323AlgXml(const H323AlgParams* params, const char* name, const char* comment, int disabled,
                      AlgNotes* notes = nullptr);
CString GetSmtpAlgXml(const SmtpAlgParams* params, const char* name, const char* comment, int32_t firmware,
                      int disabled, AlgNotes* notes = nullptr);
CString GetTftpAlgXml(const TftpAlgParams* params, const char* name, const char* comment, int disabled,
                      AlgNotes* notes = nullptr);
CString GetSipAlgXml(const SipAlgParams* params, const char* name, const char* comment, int disabled);
CString GetPop3AlgXml(const Pop3AlgParams* params, const char* name, const char* comment, int disabled,
                      AlgNotes* notes = nullptr);

// The H.323 settings as 8.x parameter text (every setting, then the other lines); empty for
// a missing record.
CString GetH323AlgText(const H323AlgParams* params);

// The WARNING text of an entry whose parameter text stopped at `line`.
CString AlgUnreadLineMessage(const char* label, const CString& line);
