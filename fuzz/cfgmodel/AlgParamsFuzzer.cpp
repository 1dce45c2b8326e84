// The ALG converters on random parameter texts: every parse, then every element writer (and
// the H.323 8.x text). Each element must be one well-formed XML element in UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include <libxml/parser.h>

#include "cfgmodel/alg/AlgParams.h"
#include "cfgmodel/helpers/CfgConversion.h"

namespace {

void CheckElement(const CString& element)
{
    // The converter's entity table writes '#' as &num;, which the configuration's DTD declares.
    const std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                             "<!DOCTYPE algs [<!ENTITY num \"#\">]>\n<algs>\n" +
                             element.Str() + "</algs>\n";
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "alg.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
    if (!doc)
        std::abort();
    xmlFreeDoc(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CfgConversion conversion;   // each input is a conversion of its own
    CfgConversion::Scope installed(conversion);
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Embedded NULs end the C text the converters read; the rest of the input still varies the
    // versions and flags.
    const size_t pick = std::hash<std::string>{}(text);
    static const int32_t kFirmware[] = {8600000, 8700000, 8800000, 8810000};
    const int32_t firmware = kFirmware[pick & 3];
    const int disabled = static_cast<int>((pick >> 2) & 1);
    const char* name = (pick >> 3) & 1 ? "alg" : "";
    const char* comment = (pick >> 4) & 1 ? "a <comment> & \"more\"" : "";
    const char* params = text.c_str();
    CString unread;
    AlgNotes notes;

    FtpAlgParams ftp;
    ParseFtpAlgParams(params, &ftp, &unread);
    CheckElement(GetFtpAlgXml(&ftp, name, comment, firmware, disabled, &notes));
    HttpAlgParams http;
    ParseHttpAlgParams(params, &http, &unread);
    CheckElement(GetHttpAlgXml(&http, name, comment, firmware, disabled, &notes));
    H323AlgParams h323;
    ParseH323AlgParams(params, &h323);
    CheckElement(GetH323AlgXml(&h323, name, comment, disabled, &notes));
    H323AlgParams again;
    ParseH323AlgParams(GetH323AlgText(&h323), &again);
    SmtpAlgParams smtp;
    ParseSmtpAlgParams(params, &smtp, &unread);
    CheckElement(GetSmtpAlgXml(&smtp, name, comment, firmware, disabled, &notes));
    TftpAlgParams tftp;
    ParseTftpAlgParams(params, &tftp);
    CheckElement(GetTftpAlgXml(&tftp, name, comment, disabled, &notes));
    SipAlgParams sip;
    ParseSipAlgParams(params, &sip, &unread);
    CheckElement(GetSipAlgXml(&sip, name, comment, disabled));
    Pop3AlgParams pop3;
    ParsePop3AlgParams(params, &pop3, &unread);
    CheckElement(GetPop3AlgXml(&pop3, name, comment, disabled, &notes));
    return 0;
}
