// The H.323 and SMTP ALG converters.
#include <algorithm>
#include <cstring>
#include <string>

#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/alg/AlgParamText.h"
#include "cfgparser/CfgTokenizer.h"
#include "foundation/IpAddress.h"
#include "foundation/StrNumber.h"

namespace {

constexpr ContentScanKind kSmtpScan{30720, false, false};

// NETWORK_ADDRESSES_TO_TRANSLATE: network words, and EXT with an address as the last two.
H323TranslatedNetwork ReadTranslatedNetwork(AlgLine& line)
{
    // Gathers the words of one line into a row. EXT counts as the marker only when at most one
    // word follows it; otherwise it is a network word like the others. An EXT at the very end
    // leaves the external address empty.
    H323TranslatedNetwork row;
    for (char* word = Cfg_NextToken(&line.cursor); word[0] != '\0'; word = Cfg_NextToken(&line.cursor)) {
        if (AlgKeywordIs(word, "EXT")) {
            // The look ahead runs on copies of the cursor, so line.cursor moves only once it is
            // clear what EXT means. In "netA EXT addr" nothing follows addr, so it is the address.
            // In "netA EXT netB netC" a second word follows, so both go back and EXT joins the
            // networks.
            char* rest = line.cursor;
            char* address = Cfg_NextToken(&rest);
            char* after = rest;
            if (Cfg_NextToken(&after)[0] == '\0') {
                // At most 31 characters are kept, and the parsing below sees this cut text.
                row.externalAddressText = CString(address, static_cast<int>(std::min<size_t>(std::strlen(address), 31)));
                const char* end = nullptr;
                uint32_t value = 0;
                // The numeric address is set only when the parser used up the whole text. A text
                // such as an address with trailing letters stays in externalAddressText, which is
                // what both writers use, and leaves the number at its default.
                if (Ip_ParseAddress(&value, row.externalAddressText, &end, nullptr) && end && *end == '\0')
                    row.externalAddress = value;
                break;
            }
            // Both looked-at words go back (their terminators become blanks again).
            Cfg_PutBackToken(address, &after);
            line.cursor = after;
        }
        row.networks += word;
        row.networks += ' ';
    }
    row.networks.Trim();
    return row;
}

}  // namespace

// Never reports failure: null params and unreadable values give 1 too. Known keywords fill fields
// and other lines are stored whole with their number, so that GetH323AlgText can put them back
// into the text.
int ParseH323AlgParams(const char* text, H323AlgParams* params)
{
    if (!params)
        return 1;
    *params = H323AlgParams();
    H323AlgParams& p = *params;
    // The results of the readers are ignored and each line gives 1, so one bad value does not keep
    // later lines from being read.
    ReadAlgLines(text, nullptr, [&p](AlgLine& line) -> int {
        if (AlgKeywordIs(line.keyword, "TRANSLATE_LOGICAL_CHANNEL_ADDRESSES"))
            ReadAlgBool(Cfg_NextToken(&line.cursor), &p.translateLogicalChannelAddresses);
        else if (AlgKeywordIs(line.keyword, "ALLOW_TCP_DATA_CHANNELS"))
            ReadAlgBool(Cfg_NextToken(&line.cursor), &p.allowTcpDataChannels);
        else if (AlgKeywordIs(line.keyword, "MAX_TCP_DATA_CHANNELS"))
            ReadAlgNumber(Cfg_NextToken(&line.cursor), &p.maxTcpDataChannels);
        else if (AlgKeywordIs(line.keyword, "MAX_GKREG_LIFETIME"))
            ReadAlgNumber(Cfg_NextToken(&line.cursor), &p.maxGkRegLifetime);
        else if (AlgKeywordIs(line.keyword, "NETWORK_ADDRESSES_TO_TRANSLATE"))
            p.translatedNetworks.push_back(ReadTranslatedNetwork(line));
        else
            p.otherLines.push_back(CNumberedText{line.number, CString(line.text)});
        return 1;
    });
    return 1;
}

// Writes the parameters back as text that ParseH323AlgParams understands. The order is fixed and
// does not follow the input: known keywords come first, and the unknown lines are gathered at the
// end in the order they were read.
CString GetH323AlgText(const H323AlgParams* params)
{
    if (!params)
        return CString();
    const H323AlgParams& p = *params;
    CString text;
    // The casts are needed because %lu expects an unsigned long, whose size can differ from that
    // of the 32-bit fields.
    text.Format("ALLOW_TCP_DATA_CHANNELS %s\r\nMAX_TCP_DATA_CHANNELS %lu\r\nTRANSLATE_LOGICAL_CHANNEL_ADDRESSES %s\r\n",
                p.allowTcpDataChannels ? "yes" : "no", static_cast<unsigned long>(p.maxTcpDataChannels),
                p.translateLogicalChannelAddresses ? "yes" : "no");
    for (const H323TranslatedNetwork& row : p.translatedNetworks) {
        text += "NETWORK_ADDRESSES_TO_TRANSLATE ";
        text += row.networks;
        text += ' ';
        // EXT is written only with an address. Networks "netA" and address "addr" give "netA  EXT
        // addr" with two blanks, one from the line above and one from the text added here. Without
        // an address the line ends in a single blank.
        if (!row.externalAddressText.IsEmpty()) {
            text += " EXT ";
            text += row.externalAddressText;
        }
        text += "\r\n";
    }
    text.AppendFormat("MAX_GKREG_LIFETIME %lu\r\n", static_cast<unsigned long>(p.maxGkRegLifetime));
    for (const CNumberedText& line : p.otherLines) {
        text += line.text;
        text += "\r\n";
    }
    return text;
}

// Builds the ALG_H323 element from the fields alone; the lines kept in otherLines are not written
// here.
CString GetH323AlgXml(const H323AlgParams* params, const char* name, const char* comment, int disabled,
                      AlgNotes* notes)
{
    if (!params)
        return CString();
    const H323AlgParams& p = *params;
    std::string out;
    BeginAlgElement(out, "ALG_H323", name);
    if (p.allowTcpDataChannels)
        AppendXmlAttr(out, "AllowTCPDataChannels", "True");
    AppendAlgCountAttr(out, "MaxTCPDataChannels", p.maxTcpDataChannels, notes);
    AppendAlgCountAttr(out, "MaxGKRegLifeTime", p.maxGkRegLifetime, notes);
    // No network line at all means automatic translation. TranslateLogicalChannelAddresses is then
    // left out, so its value reaches the XML only together with specific networks.
    if (p.translatedNetworks.empty()) {
        AppendXmlAttr(out, "TranslateAddresses", "Automatic");
    } else {
        AppendXmlAttr(out, "TranslateAddresses", "Specific");
        std::string rows;
        for (const H323TranslatedNetwork& row : p.translatedNetworks) {
            CString networks = row.networks;
            networks.Trim();
            // One row becomes "{networks;address},". Two rows, the second without an address, give
            // "{netA;addr},{netB;}" once the last comma is gone. The semicolon stays even when the
            // address is empty.
            rows += '{';
            rows.append(networks.View());
            rows += ';';
            rows.append(row.externalAddressText.View());
            rows += "},";
        }
        // Removes the separator left by the last row. The inner commas are kept, since each is
        // followed by a brace.
        while (!rows.empty() && rows.back() == ',')
            rows.pop_back();
        AppendXmlAttr(out, "NetworkAddressesToTranslate", rows.c_str());
        AppendXmlAttr(out, "TranslateLogicalChannelAddresses", AlgFlagText(p.translateLogicalChannelAddresses));
    }
    EndAlgStartTag(out, comment, disabled, false);
    return CString(std::move(out));
}

// --- SMTP

namespace {

CString Cut(const char* text, size_t most)
{
    // Takes the shorter of the text and the limit, so short texts pass whole. The text must be a
    // terminated string and not null, because strlen reads it.
    return CString(text, static_cast<int>(std::min(std::strlen(text), most)));
}

// A number read straight into its field; `bad` refuses a value that was read.
template <class Bad>
int ReadStraight(AlgLine& line, uint32_t& field, Bad bad)
{
    // The field is filled before the value is tested, so a refused value makes the line fail but
    // stays in the field.
    return ReadAlgNumber(Cfg_NextToken(&line.cursor), &field) && !bad(field) ? 1 : 0;
}

int ReadSmtpEmail(AlgLine& line, SmtpAlgParams& p, int32_t sender)
{
    const char* email = Cfg_NextToken(&line.cursor);
    const char* list = Cfg_NextToken(&line.cursor);
    // Both the address and the list word are required; nothing is stored when one is missing. A
    // list word other than "white" counts as black, unlike the URL lines of the HTTP converter,
    // where it must say "black".
    if (email[0] == '\0' || list[0] == '\0')
        return 0;
    p.emails.push_back(SmtpAlgEmail{CString(email), AlgKeywordIs(list, "white") ? 1 : 0, sender});
    return 1;
}

// A word of two (any case) into the flag; a missing or other word fails the line.
int ReadWordFlag(AlgLine& line, const char* on, const char* off, int32_t& flag)
{
    // The flag is written only for one of the two words, so a failed line leaves its earlier
    // value.
    const char* word = Cfg_NextToken(&line.cursor);
    if (AlgKeywordIs(word, on))
        flag = 1;
    else if (AlgKeywordIs(word, off))
        flag = 0;
    else
        return 0;
    return 1;
}

}  // namespace

// Resets the struct and reads it line by line as the FTP and HTTP parsers do. Several keywords are
// checked or limited here, while GetSmtpAlgXml decides which of the stored values are written.
int ParseSmtpAlgParams(const char* text, SmtpAlgParams* params, CString* unreadLine)
{
    if (unreadLine)
        unreadLine->Empty();
    if (!params)
        return 0;
    *params = SmtpAlgParams();
    SmtpAlgParams& p = *params;
    // Tests for ReadStraight: "never" takes any number, and "zero" refuses a 0, which
    // GetSmtpAlgXml treats as a threshold that is not set.
    const auto never = [](uint32_t) { return false; };
    const auto zero = [](uint32_t value) { return value == 0; };
    return ReadAlgLines(text, unreadLine, [&](AlgLine& line) -> int {
        if (IsAlgCommentWord(line.keyword))
            return 1;
        const int scan = ReadContentScanKeyword(line, p.scan, kSmtpScan);
        if (scan >= 0)
            return scan;
        const char* keyword = line.keyword;
        if (AlgKeywordIs(keyword, "VERIFY_SENDER_EMAIL"))
            return ReadAlgBool(Cfg_NextToken(&line.cursor), &p.verifySenderEmail) ? 1 : 0;
        if (AlgKeywordIs(keyword, "MAX_EMAIL_PER_MIN")) {
            const int read = ReadStraight(line, p.maxEmailPerMinute, never);
            // Numbers out of range are pulled in and not refused: 0 becomes 1 and 70000 becomes
            // 65535. This is done only for a number that was read.
            if (read) {
                if (p.maxEmailPerMinute == 0)
                    p.maxEmailPerMinute = 1;
                else if (p.maxEmailPerMinute > 65535)
                    p.maxEmailPerMinute = 65535;
            }
            return read;
        }
        if (AlgKeywordIs(keyword, "MAX_EMAIL_SIZE")) {
            uint32_t kilobytes = 0;
            const int read = ReadStraight(line, kilobytes, never);
            // The text gives kilobytes and the field holds bytes. The limit comes before the
            // multiplication: 4194303 * 1024 is 4294966272 and just fits in 32 bits, while 4194304
            // * 1024 would wrap to 0. A given 0 stays 0 and is later left out of the XML.
            p.maxEmailSize = std::min<uint32_t>(kilobytes, 4194303) * 1024;
            return read;
        }
        if (AlgKeywordIs(keyword, "SNDR_EMAIL"))
            return ReadSmtpEmail(line, p, 1);
        if (AlgKeywordIs(keyword, "RCPT_EMAIL"))
            return ReadSmtpEmail(line, p, 0);
        if (AlgKeywordIs(keyword, "DNSBL"))
            return ReadWordFlag(line, "enable", "disable", p.dnsbl);
        if (AlgKeywordIs(keyword, "DNSBL_THRES_SPAM"))
            return ReadStraight(line, p.spamThreshold, zero);
        if (AlgKeywordIs(keyword, "DNSBL_THRES_DROP"))
            return ReadStraight(line, p.dropThreshold, zero);
        if (AlgKeywordIs(keyword, "DNSBL_TAG")) {
            const char* tag = Cfg_NextQuoted(&line.cursor);
            if (!tag)
                return 0;
            // Longer tags are shortened to 255 characters without failing the line.
            p.spamTag = Cut(tag, 255);
            return 1;
        }
        if (AlgKeywordIs(keyword, "DNSBL_DROP_MAIL")) {
            const char* address = Cfg_NextToken(&line.cursor);
            if (address[0] == '\0')
                return 0;
            p.dropAddress = Cut(address, 63);
            // Giving a drop address is what turns forwarding on; no other keyword here sets the
            // flag. The address itself is cut to 63 characters.
            p.forwardBlockedMail = 1;
            return 1;
        }
        if (AlgKeywordIs(keyword, "DNSBL_APPEND_TXT"))
            return ReadWordFlag(line, "yes", "no", p.appendTxt);
        if (AlgKeywordIs(keyword, "DNSBL_CACHE")) {
            // The line carries two numbers in this order: a size from 1 to 500 and a timeout from
            // 600 to 86400. "500 600" passes. With "0 600" the size already fails, so the timeout
            // is not read and keeps its value.
            return ReadStraight(line, p.cacheSize, [](uint32_t size) { return size == 0 || size > 500; }) &&
                           ReadStraight(line, p.cacheTimeout,
                                        [](uint32_t timeout) { return timeout < 600 || timeout > 86400; })
                       ? 1
                       : 0;
        }
        if (AlgKeywordIs(keyword, "DNSBL_NAME")) {
            const char* domain = Cfg_NextToken(&line.cursor);
            uint32_t weight = 0;
            // A row is added only when both the domain and a readable weight are there. Repeated
            // lines add further rows, and a weight of 0 is stored as it is.
            if (domain[0] == '\0' || !ReadAlgNumber(Cfg_NextToken(&line.cursor), &weight))
                return 0;
            p.dnsblNames.push_back(SmtpAlgDnsbl{CString(domain), weight});
            return 1;
        }
        // Unknown keywords are skipped and do not fail the text.
        return 1;
    });
}

// Writes the ALG_SMTP start tag, one child for each email row, and the end tag. Zero means "not
// set" for the counts, so those attributes are left out and not written as 0.
CString GetSmtpAlgXml(const SmtpAlgParams* params, const char* name, const char* comment, int32_t firmware,
                      int disabled, AlgNotes* notes)
{
    if (!params)
        return CString();
    const SmtpAlgParams& p = *params;
    std::string out;
    BeginAlgElement(out, "ALG_SMTP", name);
    if (p.verifySenderEmail)
        AppendXmlAttr(out, "VerifySenderEmail", "True");
    if (p.maxEmailPerMinute != 0)
        AppendAlgCountAttr(out, "MaxEmailPerMinute", p.maxEmailPerMinute, notes);
    if (p.maxEmailSize != 0)
        AppendAlgCountAttr(out, "MaxEmailSize", p.maxEmailSize, notes);
    // Unlike the FTP and HTTP converters, this one makes the call for every firmware and passes
    // the comparison with 8810000 as an argument.
    AppendContentScanXml(out, p.scan, kSmtpScan, firmware >= 8810000, notes);
    // Everything up to the end of this block depends on the DNSBL switch. Thresholds, tag, cache
    // values and list names parsed from the text are not written while it is off.
    if (p.dnsbl) {
        AppendXmlAttr(out, "DNSBL", "True");
        if (p.spamThreshold != 0)
            AppendAlgCountAttr(out, "SpamThreshold", p.spamThreshold, notes);
        if (p.dropThreshold != 0)
            AppendAlgCountAttr(out, "DropThreshold", p.dropThreshold, notes);
        if (!p.spamTag.IsEmpty())
            AppendXmlAttr(out, "SpamTag", p.spamTag);
        AppendXmlAttr(out, "ForwardBlockedMail", AlgFlagText(p.forwardBlockedMail));
        if (p.forwardBlockedMail && !p.dropAddress.IsEmpty())
            AppendXmlAttr(out, "DropAddress", p.dropAddress);
        AppendXmlAttr(out, "AppendTXT", AlgFlagText(p.appendTxt));
        if (p.cacheSize != 0)
            AppendAlgCountAttr(out, "CacheSize", p.cacheSize, notes);
        // Matches the lowest timeout the parser accepts: 600 is written, 599 and less are left
        // out.
        if (p.cacheTimeout > 599)
            AppendAlgCountAttr(out, "CacheTimeout", p.cacheTimeout, notes);
        if (!p.dnsblNames.empty()) {
            std::string lists;
            for (const SmtpAlgDnsbl& row : p.dnsblNames) {
                lists += '{';
                lists.append(row.domain.View());
                lists += ';';
                // A weight of 0 is written as 1, so rows "a" with 0 and "b" with 5 give "{a;1},
                // {b;5}".
                lists += std::to_string(row.weight <= 1 ? 1u : row.weight);
                lists += "}, ";
            }
            // Cuts the ", " behind the last row. The subtraction cannot wrap because the check
            // above ensures at least one row.
            lists.resize(lists.size() - 2);
            AppendXmlAttr(out, "DNSBlackLists", lists.c_str());
        }
    }
    EndAlgStartTag(out, comment, disabled, true);
    // The rows become child elements, so they must come after the start tag is ended and before
    // the element is closed. They keep the order of the text, with senders and recipients mixed.
    for (const SmtpAlgEmail& row : p.emails) {
        out += "    <ALG_SMTP_Email ";
        AppendXmlAttr(out, "Type", row.sender ? "Sender" : "Recipient");
        AppendXmlAttr(out, "Action", row.whitelist ? "Whitelist" : "Blacklist");
        AppendXmlAttr(out, "Email", row.email);
        EndAlgChild(out, disabled);
    }
    CloseAlgElement(out, "ALG_SMTP");
    return CString(std::move(out));
}
