// The TFTP, SIP and POP3 ALG converters.
#include <string_view>

#include "cfgmodel/helpers/CfgXml.h"
#include "cfgmodel/alg/AlgParamText.h"
#include "cfgparser/CfgTokenizer.h"

namespace {

constexpr ContentScanKind kPop3Scan{30600, false, false};

// An optional boolean: missing or not a boolean counts as 1.
int32_t OptionalBool(AlgLine& line)
{
    // The 1 is set beforehand and the result of the read is ignored, so a keyword standing alone
    // switches its option on.
    int32_t value = 1;
    ReadAlgBool(Cfg_NextToken(&line.cursor), &value);
    return value;
}

}  // namespace

// Only null params gives 0. The results of the value readers are not passed on, so a line with a
// bad value neither fails the text nor stops the reading.
int ParseTftpAlgParams(const char* text, TftpAlgParams* params)
{
    if (!params)
        return 0;
    *params = TftpAlgParams();
    TftpAlgParams& p = *params;
    // No text at all allows both commands. This differs from a text without ALLOW_READ and
    // ALLOW_WRITE lines, where the two fields keep the defaults of TftpAlgParams.
    if (!text || text[0] == '\0') {
        p.allowRead = 1;
        p.allowWrite = 1;
        return 1;
    }
    ReadAlgLines(text, nullptr, [&p](AlgLine& line) -> int {
        const char* keyword = line.keyword;
        if (AlgKeywordIs(keyword, "ALLOW_READ") || AlgKeywordIs(keyword, "ALLOW_WRITE")) {
            const bool read = AlgKeywordIs(keyword, "ALLOW_READ");
            // The refusal is noted only when a boolean was really read, so GetTftpAlgXml can tell
            // an explicit refusal from a command that was never mentioned. After "ALLOW_READ no",
            // allowRead is 0 and readRefused is 1; a later "yes" clears the refusal again.
            if (ReadAlgBool(Cfg_NextToken(&line.cursor), read ? &p.allowRead : &p.allowWrite))
                (read ? p.readRefused : p.writeRefused) = read ? !p.allowRead : !p.allowWrite;
        } else if (AlgKeywordIs(keyword, "REMOVE_OPTIONS")) {
            p.removeOptions = OptionalBool(line);
        } else if (AlgKeywordIs(keyword, "ALLOW_UNKNOWN_OPTIONS")) {
            // The keyword says allow and the field says block, so the value is turned round.
            // Without a value OptionalBool gives 1 and the field becomes 0.
            p.blockUnknownOptions = !OptionalBool(line);
        } else if (AlgKeywordIs(keyword, "BLOCK_DIRECTORY_TRAVERSAL")) {
            p.blockDirectoryTraversal = OptionalBool(line);
        } else if (AlgKeywordIs(keyword, "MAX_BLOCKSIZE")) {
            ReadAlgNumber(Cfg_NextToken(&line.cursor), &p.maxBlocksize);
        } else if (AlgKeywordIs(keyword, "MAX_FILETRANSFERSIZE")) {
            ReadAlgNumber(Cfg_NextToken(&line.cursor), &p.maxFileTransferSize);
        }
        return 1;
    });
    return 1;
}

// Builds the ALG_TFTP element and, where the single AllowedCommands value cannot express the
// parsed flags, adds a note for the caller. Null params gives an empty string and no note.
CString GetTftpAlgXml(const TftpAlgParams* params, const char* name, const char* comment, int disabled,
                      AlgNotes* notes)
{
    if (!params)
        return CString();
    const TftpAlgParams& p = *params;
    std::string out;
    BeginAlgElement(out, "ALG_TFTP", name);
    // Equal flags give ReadWrite, whether both are set or neither is. Only a difference between
    // them selects one of the one-way values.
    const char* commands = p.allowRead && !p.allowWrite   ? "ReadOnly"
                           : p.allowWrite && !p.allowRead ? "WriteOnly"
                                                          : "ReadWrite";
    AppendXmlAttr(out, "AllowedCommands", commands);
    // 9.x cannot refuse both commands: say which refusal the element does not keep.
    const std::string_view written(commands);
    // A read refusal is kept only by WriteOnly, and a write refusal only by ReadOnly. With both
    // refused the value is ReadWrite, both are lost and the note says "read and write". The
    // string_view is there so that == compares the characters and not the pointers.
    const bool readLost = p.readRefused && written != "WriteOnly";
    const bool writeLost = p.writeRefused && written != "ReadOnly";
    // The notes list is optional; with a null pointer the element is the same and the message is
    // not built.
    if (notes && (readLost || writeLost)) {
        CString note;
        note.Format("AllowedCommands is written as %s although the parameters refuse %s requests.", commands,
                    readLost && writeLost ? "read and write" : readLost ? "read" : "write");
        notes->push_back(note);
    }
    if (p.removeOptions)
        AppendXmlAttr(out, "RemoveOptions", "True");
    // Written in both cases, unlike the options around it, which appear only when they are set.
    AppendXmlAttr(out, "AllowUnknownOptions", p.blockUnknownOptions ? "False" : "True");
    if (p.blockDirectoryTraversal)
        AppendXmlAttr(out, "BlockDirectoryTraversal", "True");
    if (p.maxBlocksize != 0)
        AppendAlgCountAttr(out, "MaxBlocksize", p.maxBlocksize, notes);
    if (p.maxFileTransferSize != 0)
        AppendAlgCountAttr(out, "MaxFileTransferSize", p.maxFileTransferSize, notes);
    EndAlgStartTag(out, comment, disabled, false);
    return CString(std::move(out));
}

// All known keywords take one value and go through a single ReadAlgKeywordValue table. No range is
// checked here; GetSipAlgXml does that when it writes.
int ParseSipAlgParams(const char* text, SipAlgParams* params, CString* unreadLine)
{
    if (unreadLine)
        unreadLine->Empty();
    if (!params)
        return 0;
    *params = SipAlgParams();
    SipAlgParams& p = *params;
    return ReadAlgLines(text, unreadLine, [&p](AlgLine& line) -> int {
        // A negative result means the keyword is not in the table, and the line then counts as
        // read.
        const int read = ReadAlgKeywordValue(line, {{"MAX_SESSION_PER_ID", &p.maxSessionsPerId},
                                                    {"MAX_REGISTRATION_TIME", &p.maxRegistrationTime},
                                                    {"SIP_REQRESP_TIMEOUT", &p.reqRespTimeout},
                                                    {"SIP_SIGNAL_TIMEOUT", &p.signalTimeout},
                                                    {"DATA_CHANNEL_TIMEOUT", &p.dataChannelTimeout}});
        return read >= 0 ? read : 1;
    });
}

// Takes no notes list, so a value that is left out for its range is not reported to the caller.
CString GetSipAlgXml(const SipAlgParams* params, const char* name, const char* comment, int disabled)
{
    if (!params)
        return CString();
    const SipAlgParams& p = *params;
    std::string out;
    BeginAlgElement(out, "ALG_SIP", name);
    // Values outside the 9.x ranges are left out: the gateway's default applies.
    const struct {
        const char* attribute;
        uint32_t value, low, high;
    } rows[] = {{"MaxSessionsPerId", p.maxSessionsPerId, 1, 32},
                {"MaxRegistrationTime", p.maxRegistrationTime, 180, 86900},
                {"SipSignalTmout", p.signalTimeout, 30, 4194303},
                {"DataChannelTmout", p.dataChannelTimeout, 10, 4194303}};
    for (const auto& row : rows) {
        // Both bounds are included: 32 sessions are written, while 0 and 33 are left out. The
        // highest bound is 4194303, so the cast to int32_t cannot change a value that passed.
        if (row.value >= row.low && row.value <= row.high)
            AppendXmlIntAttr(out, row.attribute, static_cast<int32_t>(row.value));
    }
    EndAlgStartTag(out, comment, disabled, false);
    return CString(std::move(out));
}

// Tries the readers in turn as the other parsers do: comments first, then scan keywords, then the
// three flags. A keyword that none of them knows is accepted.
int ParsePop3AlgParams(const char* text, Pop3AlgParams* params, CString* unreadLine)
{
    if (unreadLine)
        unreadLine->Empty();
    if (!params)
        return 0;
    *params = Pop3AlgParams();
    Pop3AlgParams& p = *params;
    return ReadAlgLines(text, unreadLine, [&p](AlgLine& line) -> int {
        // Comment lines are accepted before any keyword reader sees them.
        if (IsAlgCommentWord(line.keyword))
            return 1;
        const int scan = ReadContentScanKeyword(line, p.scan, kPop3Scan);
        if (scan >= 0)
            return scan;
        const int flag = ReadAlgKeywordValue(line, {{"ALLOW_UNKNOWN_COMMANDS", &p.allowUnknownCommands},
                                                    {"BLOCK_USERPASS", &p.blockUserPass},
                                                    {"HIDE_USER", &p.hideUser}});
        if (flag >= 0)
            return flag;
        return 1;
    });
}

// Builds the ALG_POP3 element. Flags appear only when set, so a missing attribute stands for 0.
CString GetPop3AlgXml(const Pop3AlgParams* params, const char* name, const char* comment, int disabled,
                      AlgNotes* notes)
{
    if (!params)
        return CString();
    const Pop3AlgParams& p = *params;
    std::string out;
    BeginAlgElement(out, "ALG_POP3", name);
    if (p.allowUnknownCommands)
        AppendXmlAttr(out, "AllowUnknownCommands", "True");
    if (p.blockUserPass)
        AppendXmlAttr(out, "BlockUserPass", "True");
    if (p.hideUser)
        AppendXmlAttr(out, "HideUser", "True");
    // This converter takes no firmware number, so the scan settings are handed on in every call,
    // with the same kPop3Scan that was used for parsing.
    AppendContentScanXml(out, p.scan, kPop3Scan, true, notes);
    EndAlgStartTag(out, comment, disabled, false);
    return CString(std::move(out));
}
