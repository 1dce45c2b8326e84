// Random and mutated 8.x configurations through the whole model: Load, then Write as 9.x XML
// (the wizard's flags) and as 8.x text. A loaded document must write XML that libxml2 reads as
// well-formed (with the converter's "&num;" declared) and that is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include <libxml/parser.h>

#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/helpers/CfgConversion.h"

namespace {

bool IsUtf8(const std::string& text)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t code;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= n)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        if ((extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000) || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

bool WellFormed(const std::string& xml)
{
    std::string wrapped = "<!DOCTYPE SecurityGateway [<!ENTITY num \"#\">]>\n";
    // The declaration must come first; the converter's text starts with it.
    size_t declEnd = xml.find("?>");
    std::string text = declEnd != std::string::npos && xml.compare(0, 5, "<?xml") == 0
                           ? xml.substr(0, declEnd + 2) + "\n" + wrapped + xml.substr(declEnd + 2)
                           : wrapped + xml;
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "converted.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
    if (!doc)
        return false;
    xmlFreeDoc(doc);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CfgConversion conversion;   // each input is a conversion of its own
    CfgConversion::Scope installed(conversion);
    std::string text(reinterpret_cast<const char*>(data), size);
    // The gateway follows from the text, so mutations reach the loaders' paths with and
    // without VPN and HA, with and without the authentication agents and IKEv2, on both sides
    // of the firmware versions the converter tells apart and on the last 8.x versions.
    static const uint32_t kCapabilities[] = {0x10, 0x11, 0x12, 0x13};
    static const uint32_t kFirmware[] = {8499999, 8500000, 8699999, 8700000, 8800000, 8900000};
    size_t pick = std::hash<std::string>{}(text);
    uint32_t capabilities = kCapabilities[pick & 3];
    if ((pick >> 7) & 1)
        capabilities |= 0x20 | 0x40 | 0x80 | 0x100;  // web and HTTPS login, XAUTH, RADIUS
    if ((pick >> 8) & 1)
        capabilities |= 0x1000;  // IKEv2
    CFWCfg doc("gw", "192.0.2.1", 3, "2024-05-06 07:08", 0, capabilities,
               kFirmware[((pick >> 2) & 3) + ((pick >> 9) & 1 ? 2 : 0)], nullptr, "", nullptr);
    doc.CreateDefaultSections();
    if (doc.Load(text.c_str(), text.size()) != 1)
        return 0;
    CString xml;
    // The wizard's flags: standalone, default advanced settings, or (with HA) a cluster member.
    int flags = 0x102;
    if ((pick >> 4) & 1)
        flags = 0x106;
    else if ((capabilities & 0x2) && (pick >> 5) & 1)
        flags = (pick >> 6) & 1 ? 0x6102 : 0x5102;
    if (doc.Write(xml, flags, 4, "2024-05-06 07:08", nullptr) == 1) {
        if (!IsUtf8(xml.Str()) || !WellFormed(xml.Str()))
            std::abort();
    }
    CString cfg;
    doc.Write(cfg, 0, 4, "2024-05-06 07:08", nullptr);
    return 0;
}
