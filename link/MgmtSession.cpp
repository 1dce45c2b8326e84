/*
 * Runs one management command at a time against a gateway. An Arm method stores the command and
 * its reply mode, OnConnected sends it, and answers come in through OnReply, which picks a handler
 * by command and reply mode. The phase decides what the next answer means, so it has to be set
 * before a send or a wait that depends on it. Timers stand in for a silent gateway: some feed a
 * "+" into OnReply, others end the command with an error. Progress and results leave through
 * Report, whose listener may delete the session, so state is settled before a final report.
 */
#include "link/MgmtSession.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/Ascii.h"
#include "foundation/StrNumber.h"
#include "foundation/TextEscape.h"
#include "link/TypedVar.h"
#include "link/XferStream.h"
#include "link/crypto/CryptoUtil.h"
#include "link/crypto/Rng.h"
#include "link/crypto/SeedFile.h"
#include "platform/CFile.h"
#include "platform/Clock.h"

namespace {

// An upload runs Sent, Data, Verdict, and from there to Done or, if the gateway has to restart,
// through Restart, Reconnect, CfgInfo and CfgLog to Done. A key change reuses two of them: Restart
// is the wait for a link under the new keys, and Reconnect the wait for the answer to NEWKEYSOK.
enum : int {
    kPhaseNone = 0,
    kPhaseSent = 1,
    kPhaseData = 2,
    kPhaseVerdict = 3,
    kPhaseDone = 4,
    kPhaseRestart = 11,
    kPhaseCfgInfo = 12,
    kPhaseReconnect = 13,
    kPhaseCfgLog = 14,
    kPhaseStopped = 16,
};

enum : int { kTimerRestartAnswer = 1, kTimerRestartProgress = 2, kTimerReconnect = 3, kTimerHaWait = 4, kTimerDataWatch = 5 };

// The attempt time limit of a link that has none of its own.
enum : uint32_t { kDefaultAttemptSeconds = 20 };
// How long past the link's attempt limit a gateway may take to answer a command, and, for
// the verdict on an upload, one second more per this many bytes of the file (the gateway
// writes it out before it answers).
enum : uint32_t { kAnswerSeconds = 60, kVerdictBytesPerSecond = 512 * 1024 };

// Replies of the key exchange may carry key material even when they are malformed: they
// are named, never quoted.
CString KeyReplyNotShown(const char* command, uint32_t length) {
    CString text;
    text.Format("(the answer to \"%s\", %u bytes, is not shown: it may carry keys)", command, unsigned(length));
    return text;
}

// A text shorter than the prefix ends in a mismatch at its terminator, so nothing past the end of
// text is read.
bool StartsNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (Ascii_ToLower(*text) != Ascii_ToLower(*prefix)) return false;
    return true;
}

// Tries the needle at each position of text; an empty text gives false whatever the needle is.
bool ContainsNoCase(const char* text, const char* needle) {
    size_t n = std::strlen(needle);
    for (; *text; ++text)
        if (StartsNoCase(text, needle)) return true;
    (void)n;
    return false;
}

// Gateway text as it may stand in a report: its control bytes escaped.
CString FromGateway(const char* text, unsigned flags = 0) {
    std::string escaped = TextEscape_Controls(text, flags);
    return CString(escaped.c_str(), int(escaped.size()));
}

// Local file names go through here as well, so control bytes in them are escaped like those in
// gateway text.
CString Quoted(const char* reason, unsigned flags = 0) { return CString("\"") + FromGateway(reason, flags) + "\""; }

const char kParseError[] = "Unable to parse the reply from the Wardhollow.";
const char kNoContact[] = "FerryLift was unable to contact the Wardhollow.";
const char kLinkLost[] = "Connection to Wardhollow lost.";
// The gateway answered on its new connection after the restart, then its configuration report
// never came (its link lost, or no answer in time).
const char kBackWithoutReport[] = "The Wardhollow came back but did not report its configuration.";

}  // namespace

// The part after the last '/': "a/b/core.bin" gives "core.bin", and "a/b/" gives an empty string,
// as does null.
CString Xfer_BaseName(const char* path) {
    if (!path) return CString();
    const char* slash = std::strrchr(path, '/');
    return slash ? CString(slash + 1) : CString(path);
}

// Accepts the bytes 0x21 to 0x7E except the two slashes. The name stands between "UPLOAD " and "
// LEN " in a command split by blanks, so a blank or a control byte inside it would change how the
// command reads.
bool Xfer_IsSendableName(const char* name) {
    if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        if (*p <= ' ' || *p >= 0x7F || *p == '/' || *p == '\\') return false;
    return true;
}

CMgmtSession::CMgmtSession() = default;

// The session holds its own copies of old and new keys; they are wiped here so that they do not
// stay behind in freed memory.
CMgmtSession::~CMgmtSession() {
    KillAllTimers();
    FreeBuffer();
    Secret_Wipe(&m_oldMgmt, sizeof m_oldMgmt);
    Secret_Wipe(&m_oldPing, sizeof m_oldPing);
    Secret_Wipe(&m_newMgmt, sizeof m_newMgmt);
    Secret_Wipe(&m_newPing, sizeof m_newPing);
}

CXferEntry* CMgmtSession::Entry() const { return GetGatewayLink() ? GetGatewayLink()->GetEntry() : nullptr; }

// 0 stands for "no address"; the reconnect step relies on that and does not save a 0 as the
// gateway's new address.
uint32_t CMgmtSession::LinkAddress() const { return GetGatewayLink() ? GetGatewayLink()->GetAddress() : 0; }

// Wall clock time in whole seconds, used for the elapsed time shown during a restart. The data
// watch counts in GetTickCount64 instead, so setting the clock does not move its limit.
time_t CMgmtSession::Now() const {
    time_t seconds = 0;
    unsigned millis = 0;
    fl::Time().WallClock(&seconds, &millis);
    return seconds;
}

// The callers here do not look at the result: a command that was not sent shows up as silence,
// which the data watch or the restart timers deal with.
bool CMgmtSession::Send(const char* text) { return SendText(text, -1, 1) == 1; }

// Switches the link's retrying off, then reports. Phase, timers and channel stay as they are, so a
// caller that wants them stopped does that first; the report comes last because its listener may
// delete the session.
void CMgmtSession::Error(const char* text, int why) {
    if (CGatewayLink* link = GetGatewayLink()) link->SetRetry(false, 0, 0, 0);
    Report(XFER_CODE_ERROR, XFER_LEVEL_FINAL, why, text);
}

// Drops both directions at once: the malloc'ed download buffer and this session's share of the
// upload bytes, which live on if somebody else holds them. A second call finds nothing left to
// free.
void CMgmtSession::FreeBuffer() {
    std::free(m_buffer);
    m_buffer = nullptr;
    m_upload.reset();
    m_capacity = 0;
}

// Allocates one byte more than asked for, so a terminator fits behind a full buffer: for n = 100
// it takes 101 bytes and zeroes index 100. The previous buffer is gone even when this returns
// false.
bool CMgmtSession::AllocBuffer(uint32_t n) {
    FreeBuffer();
    if (n > XFER_MAX_FILE_SIZE) return false;
    m_buffer = static_cast<uint8_t*>(std::malloc(size_t(n) + 1));
    if (!m_buffer) return false;
    m_buffer[n] = 0;
    m_capacity = n;
    return true;
}

// Stores the command without sending it. Reply mode 0 leads the answers to OnDownloadReply, which
// allocates the buffer once the header has told the size.
int CMgmtSession::ArmDownload(const char* name) {
    if (IsBusy() || !name) return 0;
    m_command = CString(name).CompareNoCase("FIREWALL_CFG") == 0 ? cmdDownloadConfig : cmdDownloadOther;
    m_commandText.Format("DOWNLOAD %s", name);
    m_downloadName = name;
    m_bytesDone = 0;
    m_commandActive = true;
    FreeBuffer();
    m_replyMode = 0;
    return 1;
}

// Copies the caller's bytes, so the caller may release them on return. The limits are checked
// before the copy, and a null pointer is accepted with length 0, which arms an empty upload.
int CMgmtSession::ArmUpload(const char* target, const uint8_t* data, uint32_t length) {
    if (IsBusy() || !target || (length && !data) || length > XFER_MAX_FILE_SIZE) return 0;
    UploadBytes copy;
    try {
        copy = std::make_shared<const std::vector<uint8_t>>(data, data + length);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return ArmUpload(target, std::move(copy));
}

// Shares the caller's bytes instead of copying them; they are const, so nobody changes them while
// they are being sent. The target name picks the command id, which later decides what follows the
// gateway's verdict.
int CMgmtSession::ArmUpload(const char* target, UploadBytes data) {
    if (IsBusy() || !target || !data || data->size() > XFER_MAX_FILE_SIZE) return 0;
    const uint32_t length = uint32_t(data->size());
    // Has to come before the assignment, because FreeBuffer also drops m_upload.
    FreeBuffer();
    m_upload = std::move(data);
    m_replyMode = 1;
    CString t = target;
    if (t.CompareNoCase("FIREWALL_CFG") == 0)
        m_command = cmdUploadConfig;
    else if (t.CompareNoCase("webauth.tar") == 0)
        m_command = cmdUploadWebAuth;
    else if (t.CompareNoCase("httpalg.tar") == 0)
        m_command = cmdUploadHttpAlg;
    else if (t.CompareNoCase("FIREWALL_LICENSE") == 0) {
        m_command = cmdUploadLicense;
        // With this flag set, a good verdict leads into the restart wait instead of ending the
        // command; it stays set until Clear.
        m_restartAfterUpload = true;
    } else
        m_command = cmdUploadOther;
    // For example "UPLOAD webauth.tar LEN 2048". OnConnected cuts the name out of this text again
    // to check it, so the two must keep the same form.
    m_commandText.Format("UPLOAD %s LEN %u", target, length);
    m_expected = m_capacity = length;
    m_bytesDone = 0;
    m_commandActive = true;
    m_chunked = false;
    return 1;
}

int CMgmtSession::ArmCoreUpload(uint32_t minLoaderVersion, const char* target, const uint8_t* data, uint32_t length) {
    if (!ArmUpload(target, data, length)) return 0;
    return ArmCoreCheck(minLoaderVersion);
}

int CMgmtSession::ArmCoreUpload(uint32_t minLoaderVersion, const char* target, UploadBytes data) {
    if (!ArmUpload(target, std::move(data))) return 0;
    return ArmCoreCheck(minLoaderVersion);
}

// Puts a version query in front of an upload that ArmUpload has already armed. The UPLOAD text is
// set aside while data and length stay in place; OnCommandReply brings the text back once the
// loader is new enough. Called without an armed upload it would save the wrong command.
int CMgmtSession::ArmCoreCheck(uint32_t minLoaderVersion) {
    m_savedCommandText = m_commandText;
    m_commandText = "GETOSVER";
    m_replyMode = 1;
    m_command = cmdCoreCheck;
    m_minLoader = minLoaderVersion;
    return 1;
}

// The common base of restart, reconfigure and reboot. With no data to send, m_expected is 0 and
// the wait for the gateway's return comes to the plain 175 seconds of RebootWaitSeconds.
int CMgmtSession::ArmRestart() {
    if (IsBusy()) return 0;
    m_commandText = "SHUTDOWN RESTART 1";
    m_command = cmdRestart;
    m_replyMode = 1;
    m_chunked = false;
    m_bytesDone = m_expected = 0;
    FreeBuffer();
    m_commandActive = true;
    return 1;
}

// Text and id are set after ArmRestart, which fills in its own.
int CMgmtSession::ArmReconfigure() {
    if (!ArmRestart()) return 0;
    m_commandText = "SHUTDOWN RECONFIGURE";
    m_command = cmdReconfigure;
    return 1;
}

int CMgmtSession::ArmReboot() {
    // Answered like a restart: reply mode 1 and the restart road.
    if (!ArmRestart()) return 0;
    m_commandText = "SHUTDOWN REBOOT";
    m_command = cmdReboot;
    // Makes the progress timer report a reboot and gives the HA wait its 170 seconds.
    m_reboot = true;
    return 1;
}

// Stores nothing but the id: OnConnected builds the command text from fresh random bytes, and
// OnReply hands the answers to OnNewKeys before it looks at the reply mode.
int CMgmtSession::ArmChangeKeys() {
    if (IsBusy()) return 0;
    m_command = cmdChangeKeys;
    return 1;
}

// Source 0 is a path on disk. The file is opened when its turn comes, not here, so it has to exist
// until then.
void CMgmtSession::AddFile(const char* path) { m_files.push_back(UploadFileItem{path ? path : "", 0, 0}); }

// Source 1 is a name that m_memoryFiles is asked for when the item reaches the front of the list.
void CMgmtSession::AddMemoryFile(const char* name, uint8_t entryType) {
    m_files.push_back(UploadFileItem{name ? name : "", 1, entryType});
}

// Loads the front item whole and arms it. Loading and checking come before the session's upload
// state is touched, so an item that cannot be read or named leaves that state as it was. The item
// stays in the list until the gateway has accepted it. The first file waits for OnConnected; the
// following ones pass sendNow, as the link is already open.
int CMgmtSession::ArmFileListUpload(bool sendNow) {
    if (m_files.empty()) return 0;
    const UploadFileItem& item = m_files.front();
    std::vector<uint8_t> bytes;
    if (item.source == 1) {
        if (!m_memoryFiles || !m_memoryFiles->GetMemoryFile(item.name, &bytes)) return 0;
    } else if (item.source == 0) {
        CFile file;
        if (!file.Open(item.name, CFile::modeRead)) return 0;
        try {
            uint64_t len = file.GetLength();
            // Checked on the 64-bit length, before the casts below could cut it short.
            if (len > XFER_MAX_FILE_SIZE) return 0;
            bytes.resize(size_t(len));
            // An empty file skips the read; a read that brings fewer bytes than the length fails
            // the item.
            if (len && file.Read(bytes.data(), UINT(len)) != UINT(len)) return 0;
        } catch (const CException&) {
            return 0;
        }
    } else {
        return 0;
    }
    CString base = Xfer_BaseName(item.name);
    // Type 0 travels under its base name, so "dir/fw.bin" with 10 bytes becomes "UPLOAD fw.bin LEN
    // 10". Type 1 is sent as a boot sector, whose command carries neither name nor length.
    if (item.entryType == 0) {
        if (!Xfer_IsSendableName(base)) return 0;
        m_commandText.Format("UPLOAD %s LEN %u", base.GetString(), unsigned(bytes.size()));
    } else if (item.entryType == 1) {
        m_commandText = "NEWBOOTSECTOR PC";
    } else {
        return 0;
    }
    FreeBuffer();
    // Taken before the move below, which leaves bytes without its contents.
    const uint32_t length = uint32_t(bytes.size());
    try {
        m_upload = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    m_expected = m_capacity = length;
    m_bytesDone = 0;
    m_commandActive = true;
    m_chunked = false;
    m_replyMode = 1;
    m_command = cmdFileList;
    if (sendNow) {
        // The phase comes first: the answer is judged by it, and StartDataWatch notes it as the
        // phase to watch.
        SetPhase(kPhaseSent);
        Send(m_commandText);
        StartDataWatch();
    }
    return 1;
}

// Stops the command and closes the channel but keeps the buffers, the file list and the keys,
// which Clear drops. Since m_command and m_expected are zeroed, whatever depends on them has to be
// read before the call.
void CMgmtSession::Reset() {
    if (GetPhase() == kPhaseData) SetPhase(kPhaseStopped);
    m_commandActive = false;
    m_bytesDone = m_expected = 0;
    m_chunked = false;
    m_command = 0;
    m_commandText.Empty();
    KillAllTimers();
    CMgmtChannel::Close();
}

// Drops what the last command left behind, keys included. Timers, phase and channel are not
// touched; Reset sees to the timers and the channel.
void CMgmtSession::Clear() {
    FreeBuffer();
    m_files.clear();
    m_commandText.Empty();
    m_logText.Empty();
    m_commandActive = false;
    m_firstAddress = 0;
    m_reconnectTicks = 0;
    m_restartAfterUpload = false;
    m_reboot = false;
    Secret_Wipe(&m_oldMgmt, sizeof m_oldMgmt);
    Secret_Wipe(&m_oldPing, sizeof m_oldPing);
    Secret_Wipe(&m_newMgmt, sizeof m_newMgmt);
    Secret_Wipe(&m_newPing, sizeof m_newPing);
    m_restartTime = 0;
}

// Ends the command without a report. The phase is Done before Reset runs, so Reset does not turn
// an interrupted data phase into Stopped.
void CMgmtSession::Abort() {
    if (IsOpen() && GetPhase() != kPhaseDone) Send("-Stop");
    SetPhase(kPhaseDone);
    Reset();
}

// Called before the restart command is sent, so that its answer finds the Restart phase. After 16
// seconds of silence OnTimer supplies a "+" itself, since a gateway on its way down may not
// answer. The one-second timer reports the time elapsed since m_restartTime.
void CMgmtSession::StartRestartWait() {
    SetPhase(kPhaseRestart);
    AddTimer(kTimerRestartAnswer, 16, true);
    AddTimer(kTimerRestartProgress, 1, false);
    m_restartTime = Now();
}

// Notes the phase, the byte count and the time from which silence is measured, so call it after
// SetPhase. A further call restarts the measurement and keeps the timer that is already running.
void CMgmtSession::StartDataWatch() {
    m_watchPhase = GetPhase();
    m_watchBytes = m_bytesDone;
    m_watchTick = GetTickCount64();
    if (!FindTimer(kTimerDataWatch)) AddTimer(kTimerDataWatch, 1, false);
}

// Seconds of silence allowed in the watched phase. For the verdict on a 10 MiB upload over a link
// without a limit of its own that is 20 + 60 + 20 = 100 seconds; while data flows it is the 20
// alone, counted anew whenever bytes move.
uint32_t CMgmtSession::DataWatchSeconds() const {
    CGatewayLink* link = GetGatewayLink();
    const uint32_t attempt = link && link->GetTimeLimit() ? link->GetTimeLimit() : kDefaultAttemptSeconds;
    switch (m_watchPhase) {
        case kPhaseData:
            return attempt;
        case kPhaseVerdict:
            return attempt + kAnswerSeconds + m_expected / kVerdictBytesPerSecond;
        case kPhaseCfgInfo:
        case kPhaseCfgLog:
            // As long as the reconnect watch gives the whole wait from the reboot on: a
            // gateway that came back is cut off no earlier than before.
            return RebootWaitSeconds();
        default:
            return attempt + kAnswerSeconds;
    }
}

// Grows by one second per 1300 bytes uploaded: 1,300,000 bytes give 1000 + 175 = 1175 seconds. It
// needs m_expected to survive the restart, so Reset must not run on that road.
uint32_t CMgmtSession::RebootWaitSeconds() const { return m_expected / 1300 + 175; }

// Tells a gateway that returned and then fell silent from one that was never reached, which picks
// the error text. Callers ask before Reset, which clears m_command.
bool CMgmtSession::IsBackAwaitingReport() const {
    return m_command != cmdChangeKeys && (GetPhase() == kPhaseCfgInfo || GetPhase() == kPhaseCfgLog);
}

// Runs once a second. In phases that move no bytes the count stands still, and the check becomes a
// plain time limit on the answer.
void CMgmtSession::OnDataWatch() {
    // The wait it was started for is over (answered, or the command moved on).
    if (GetPhase() != m_watchPhase) {
        KillTimer(kTimerDataWatch);
        return;
    }
    const uint64_t now = GetTickCount64();
    if (m_bytesDone != m_watchBytes) {
        m_watchBytes = m_bytesDone;
        m_watchTick = now;
        return;
    }
    // Multiplied in 64 bits to match the millisecond ticks: 80 seconds are 80,000.
    if (now - m_watchTick < uint64_t(DataWatchSeconds()) * 1000) return;
    // Nothing moved, or no answer came, in time: the gateway is gone or hangs.
    const bool back = IsBackAwaitingReport();
    // Comes before the report, after which the session may be gone.
    Reset();
    Error(back ? kBackWithoutReport : kNoContact, XFER_ERROR_NO_CONTACT);
}

// Both a "+" and a closed link can lead here, hence the check for a running timer. Its interval
// also serves as a divisor in OnTimer, so m_reconnectTimeout must not be 0.
void CMgmtSession::StartReconnectWatch() {
    if (!FindTimer(kTimerReconnect)) AddTimer(kTimerReconnect, m_reconnectTimeout, false);
}

// Sends the armed command on a link that has just come up. A key change takes a road of its own
// and returns early; OnLinkChanged comes here again for it while it is still unanswered, and the
// command then goes out with new random bytes.
void CMgmtSession::OnConnected() {
    if (m_command == cmdChangeKeys) {
        SetPhase(kPhaseSent);
        m_keyChangeLosses = 0;
        uint8_t random[64];
        // 11 characters of "CHANGEKEYS ", two hex digits for each of the 64 random bytes, and the
        // terminator: 140 in all.
        char text[11 + 128 + 1];
        if (!Rng_GetBytes(Seed_Generator(), random, sizeof random)) {
            Error("ERROR: The Wardhollow refused to change its\r\nremote management keys.\r\n\r\n");
            return;
        }
        std::memcpy(text, "CHANGEKEYS ", 11);
        static const char kHex[] = "0123456789abcdef";
        for (int i = 0; i < 64; ++i) {
            // A first byte of 0xA7 puts 'a' at index 11 and '7' at 12; the last byte fills 137 and
            // 138, which leaves 139 for the terminator.
            text[11 + 2 * i] = kHex[random[i] >> 4];
            text[12 + 2 * i] = kHex[random[i] & 15];
        }
        text[139] = '\0';
        Sleep(10);
        // The length of 140 includes the terminator.
        SendText(text, 140, 1);
        StartDataWatch();
        // The random bytes go into the key change, so both the raw and the hex copy are wiped once
        // they have been handed over.
        Secret_Wipe(random, sizeof random);
        Secret_Wipe(text, sizeof text);
        Report(XFER_CODE_INFO, XFER_LEVEL_LOG, 0, "Connection to Wardhollow opened.");
        Report(XFER_CODE_INFO, XFER_LEVEL_LOG, 0, "Sending new Wardhollow keys.");
        return;
    }
    // Kept from the first connection, so that after a restart the session can tell whether the
    // gateway came back under another address.
    if (m_firstAddress == 0) m_firstAddress = LinkAddress();
    m_commandActive = true;
    SetPhase(kPhaseSent);
    if (m_command == cmdReconfigure || m_command == cmdRestart || m_command == cmdReboot) {
        if (m_command == cmdReconfigure)
            Report(XFER_CODE_REREADING, XFER_LEVEL_STEP, 0, "Reconfiguring Wardhollow.");
        else if (m_command == cmdRestart)
            Report(XFER_CODE_RESTARTING, XFER_LEVEL_STEP, 0, "Restarting Wardhollow.");
        else
            Report(XFER_CODE_REBOOTING, XFER_LEVEL_STEP, 0, "Rebooting Wardhollow.");
        // Moves the phase from Sent to Restart before the command goes out. In Sent, a "+" would
        // be taken as leave to send upload data.
        StartRestartWait();
    }
    if (m_command == cmdFileList && !m_files.empty()) {
        Report(XFER_CODE_INFO, XFER_LEVEL_LOG, 0, "Uploading files:\r\n\r\n");
        Report(XFER_CODE_INFO, XFER_LEVEL_LOG, 0, Xfer_BaseName(m_files.front().name) + "\r\n");
    }
    // A name that cannot travel in a command is refused before anything is sent.
    if (m_command >= cmdUploadConfig && m_command <= cmdUploadOther) {
        // Skips the 7 characters of "UPLOAD ": "UPLOAD a.bin LEN 5" is cut down to "a.bin".
        CString name = m_commandText.Mid(7);
        int len = name.Find(" LEN ");
        if (len >= 0) name = name.Left(len);
        if (!Xfer_IsSendableName(name)) {
            m_commandActive = false;
            Error(CString("FerryLift cannot send a file named ") + Quoted(name) + " to the Wardhollow.");
            return;
        }
    }
    Send(m_commandText);
    // Restart commands wait on their own timers.
    if (GetPhase() == kPhaseSent) StartDataWatch();
}

// Entry point for gateway answers and for the "+" that timers and link changes supply. The
// handlers read text as a terminated string, while length gives the size of a data message, which
// may contain zero bytes.
void CMgmtSession::OnReply(const char* text, uint32_t length) {
    if (!text) return;
    if (m_command == cmdChangeKeys) {
        OnNewKeys(text, length);
        return;
    }
    if (m_replyMode == 0)
        OnDownloadReply(text, length);
    else
        OnCommandReply(text, length);
}

// The first answer has to be a header that fixes the buffer. After it the first byte decides: 'D'
// carries data, 'E' ends a chunked transfer, '-' is a refusal, and the rest is a parse error.
void CMgmtSession::OnDownloadReply(const char* text, uint32_t length) {
    if (GetPhase() == kPhaseSent) {
        if (StartsNoCase(text, "++DATA LEN")) {
            uint32_t size = 0;
            // The number starts after the 10 characters of "++DATA LEN". A size of 0 is refused
            // just like one that cannot be read.
            if (Str_ParseULong(&size, text + 10, -1, nullptr, 10) <= 0 || size == 0) {
                Error("The Wardhollow sent invalid headers.");
                return;
            }
            if (!AllocBuffer(size)) {
                Error("FerryLift was unable to allocate enough memory for this operation.");
                return;
            }
            m_expected = size;
            m_chunked = false;
            m_bytesDone = 0;
            m_lastPercent = 0;
            Report(XFER_CODE_DOWNLOADING, XFER_LEVEL_PROGRESS, 0,
                   m_command == cmdDownloadConfig ? "Downloading configuration file from the Wardhollow."
                                                  : "Downloading file from the Wardhollow.");
            SetPhase(kPhaseData);
            StartDataWatch();
            return;
        }
        if (StartsNoCase(text, "++DATA CHUNKED")) {
            // The total is not known in advance, so a buffer of fixed capacity is taken and an 'E'
            // message marks the end. Percentages then measure how full that buffer is.
            if (!AllocBuffer(XFER_CHUNKED_CAPACITY)) {
                Error("FerryLift was unable to allocate enough memory for this operation.");
                return;
            }
            m_expected = XFER_CHUNKED_CAPACITY;
            m_chunked = true;
            m_bytesDone = 0;
            m_lastPercent = 0;
            SetPhase(kPhaseData);
            StartDataWatch();
            return;
        }
        if (text[0] == '-') {
            Error(FromGateway(text + 1), XFER_ERROR_REFUSED);
            return;
        }
        Error(kParseError);
        return;
    }
    if (text[0] == '-') {
        Error(Quoted(text + 1), XFER_ERROR_REFUSED);
        return;
    }
    if (text[0] == 'D') {
        // Data before any header has nowhere to go.
        if (!m_buffer) {
            Error(kParseError);
            return;
        }
        // The leading 'D' is not data: a message of 1001 bytes carries 1000. The test for 0 keeps
        // an empty length from wrapping around to a huge count.
        uint32_t n = length ? length - 1 : 0;
        // Added in 64 bits, so a large n cannot wrap the sum to a small value and pass the check
        // that guards the copy.
        if (uint64_t(m_bytesDone) + n > m_capacity) {
            Error(m_chunked ? "Received config file too large.\r\n" : "Received more data than expected.\r\n");
            return;
        }
        std::memcpy(m_buffer + m_bytesDone, text + 1, n);
        m_bytesDone += n;
        if (!m_chunked && m_bytesDone >= m_expected) {
            OnDownloadComplete(m_expected);
            return;
        }
        // Progress goes out when its percentage moves: a report per message cost the pages
        // more than the download itself.
        const int percent = m_expected ? int(uint64_t(m_bytesDone) * 100 / m_expected) : 0;
        if (percent == m_lastPercent) return;
        m_lastPercent = percent;
        Report(XFER_CODE_DOWNLOADING, XFER_LEVEL_PROGRESS, percent, nullptr);
        return;
    }
    if (text[0] == 'E') {
        // A download of announced length ends by its byte count, so an end message has no place
        // there.
        if (!m_chunked) {
            Error("Received malformated packet.");
            return;
        }
        // A chunked download ends here with what arrived.
        if (m_bytesDone == 0 || !m_buffer) {
            Error("Received too little data.");
            return;
        }
        OnDownloadComplete(m_bytesDone);
        return;
    }
    Error(kParseError);
}

// Expects length to be within the buffer's capacity; the terminator then lands at most on the
// spare byte from AllocBuffer. The entry is handed a pointer into m_buffer, which stays the
// session's. On success no final report is made here.
void CMgmtSession::OnDownloadComplete(uint32_t length) {
    // Stopped first, so the time spent saving cannot be taken for a silent gateway.
    KillTimer(kTimerDataWatch);
    Report(XFER_CODE_INFO, XFER_LEVEL_LOG, 0, "Download complete.");
    m_buffer[length] = 0;
    m_commandActive = false;
    SetPhase(kPhaseDone);
    CXferEntry* entry = Entry();
    CXferProgressStream* stream = GetOwner();
    const bool config = m_command == cmdDownloadConfig;
    try {
        // A missing entry is thrown like a failed save, so both end in the one error report below.
        if (!entry) throw CMemoryException();
        if (config)
            entry->OnConfigDownloaded(stream, m_buffer, length);
        else
            entry->OnFileDownloaded(stream, m_downloadName, m_buffer, length);
    } catch (const CException& e) {
        char message[256];
        // Without a message from the exception, the report ends after its opening words.
        if (!e.GetErrorMessage(message, sizeof message)) message[0] = '\0';
        Error(CString(config ? "FerryLift was unable to save the downloaded\r\nconfiguration file, due to the following error:\r\n"
                             : "FerryLift was unable to save the downloaded file,\r\ndue to the following error:\r\n") +
              message);
    }
}

// Takes uploads and restarts from one phase to the next. A "+" generally moves the command on and
// a "-" is a refusal, though after the restart a "-" is only logged and the configuration report
// is still fetched.
void CMgmtSession::OnCommandReply(const char* text, uint32_t length) {
    switch (GetPhase()) {
        case kPhaseSent:
            if (text[0] == '+' && m_command == cmdCoreCheck) {
                if (length >= 255) {
                    Reset();
                    Error("Invalid firmware version.");
                    return;
                }
                // The 22 characters follow the '+', so the version starts at index 23 and is read
                // as hexadecimal: "OSVER:1A" gives 26.
                if (std::strncmp(text + 1, "OSTYPE:Fwloader;OSVER:", 22) != 0) {
                    Reset();
                    Error("Unrecognized firmware version.");
                    return;
                }
                // Stays 0 if no number can be read, which fails a minimum above 0.
                uint32_t version = 0;
                Str_ParseULong(&version, text + 23, -1, nullptr, 16);
                if (m_minLoader > version) {
                    Reset();
                    Error("The Wardhollow core you are about to upload requires a newer version of the Wardhollow "
                          "firmware than the one currently being used.");
                    return;
                }
                // The phase remains Sent while the id changes, so the next "+" is no longer a
                // version answer but the go-ahead for the data.
                m_command = cmdCoreData;
                m_commandText = m_savedCommandText;
                Send(m_commandText);
                StartDataWatch();
                return;
            }
            if (text[0] == '+') {
                SetPhase(kPhaseData);
                StartDataWatch();
                if (m_command != cmdFileList) Report(XFER_CODE_UPLOADING, XFER_LEVEL_LOG, 0, "Uploading to Wardhollow.");
                // Sends the first batch at once; SendData stops when the link takes no more.
                SendData(MaxData());
                return;
            }
            if (text[0] == '-')
                Error(Quoted(text + 1), XFER_ERROR_REFUSED);
            else
                Error(kParseError);
            return;
        case kPhaseData:
            if (text[0] == '-') {
                // Leaving the data phase makes later SendData calls return at once.
                SetPhase(kPhaseStopped);
                Send("-STOP");
                Error("The Wardhollow aborted the operation.\r\nThis could happen if the executable file is too\r\n"
                      "large or there is something wrong with the boot\r\nmedia (read/write error, floppy removed, etc)",
                      XFER_ERROR_REFUSED);
            }
            return;
        case kPhaseVerdict:
            if (text[0] == '-') {
                Error(CString("ERROR:\r\n\r\nThe Wardhollow failed to receive the file.\r\n\r\nReason:\r\n") + Quoted(text + 1),
                      XFER_ERROR_REFUSED);
                return;
            }
            // Other text is passed over, and the data watch goes on waiting for the verdict.
            if (text[0] != '+') return;
            if (m_command == cmdFileList) {
                // The accepted file leaves the list only now. The next one is armed and sent over
                // the same link, and the final report waits until the list is empty.
                if (!m_files.empty()) m_files.erase(m_files.begin());
                SetPhase(kPhaseDone);
                if (!m_files.empty()) {
                    Report(XFER_CODE_INFO, XFER_LEVEL_LOG, 0, Xfer_BaseName(m_files.front().name) + "\r\n");
                    if (!ArmFileListUpload(true)) {
                        Error(CString("FerryLift could not read the file ") + Quoted(m_files.front().name) + ".");
                    }
                    return;
                }
                if (m_reboot) {
                    StartRestartWait();
                    Report(XFER_CODE_SUCCESS, XFER_LEVEL_STEP, 0, "Restarting Wardhollow.");
                    Send("Shutdown Reboot");
                }
                Reset();
                Report(XFER_CODE_SUCCESS, XFER_LEVEL_FINAL, 0, "Upload successful.");
                return;
            }
            // Seconds between looks at whether the gateway is back, also handed to the link's
            // retry: 24 after a core upload, 8 otherwise.
            m_reconnectTimeout = m_command == cmdCoreData ? 24 : 8;
            if (!m_restartAfterUpload) {
                SetPhase(kPhaseDone);
                Reset();
                Report(XFER_CODE_SUCCESS, XFER_LEVEL_FINAL, 0, "Upload successful.");
                return;
            }
            Report(XFER_CODE_SUCCESS, XFER_LEVEL_PROGRESS, 100, "Upload successful.");
            // Comes before the sends below, so that the answer to them meets the Restart phase.
            StartRestartWait();
            if (m_reboot) {
                Report(XFER_CODE_REBOOTING, XFER_LEVEL_STEP, 0, "Rebooting Wardhollow.");
                Send("Shutdown Reboot 1");
            } else if (m_command == cmdCoreData) {
                Report(XFER_CODE_RESTARTING, XFER_LEVEL_STEP, 0, "Restarting Wardhollow.");
                Send("Shutdown Restart 1");
            } else if (m_command >= cmdUploadConfig && m_command <= cmdUploadHttpAlg) {
                Report(XFER_CODE_REREADING, XFER_LEVEL_STEP, 0, "Re-reading configuration.");
                Send("Shutdown Reconfigure 1");
            }
            return;
        // Reached during the HA wait, by a gateway message or by the "+" of kTimerHaWait. The
        // result level kept from the configuration log goes out with the final report.
        case kPhaseDone:
            if (FindTimer(kTimerHaWait)) KillTimer(kTimerHaWait);
            if (m_haWait && (m_command == cmdUploadConfig || m_command == cmdCoreData))
                Report(m_resultLevel, XFER_LEVEL_FINAL, 0, "Done");
            return;
        case kPhaseRestart:
            // This "+" may be the gateway's own, the 16-second timer's or that of a link change;
            // each means that the restart is under way.
            if (text[0] == '+') {
                SetPhase(kPhaseReconnect);
                if (GetGatewayLink()) GetGatewayLink()->RetryNow(21, m_reconnectTimeout, 0, true);
                m_reconnectTicks = 0;
                // Left running, it would feed its "+" into the Reconnect phase, where that means
                // the gateway is back.
                KillTimer(kTimerRestartAnswer);
                StartReconnectWatch();
            } else if (text[0] == '-') {
                Error(Quoted(text + 1), XFER_ERROR_REFUSED);
            }
            return;
        case kPhaseReconnect: {
            const bool answered = text[0] == '+' || text[0] == '-';
            if (answered) {
                // The gateway answers on its new connection: it is back, and the reconnect
                // watch is over. The page hears it before anything the answer brings.
                KillTimer(kTimerReconnect);
                // The weak pointer lives on the stack and expires with the session, so it can
                // still be asked after the report, when touching a member may no longer be
                // allowed.
                const std::weak_ptr<char> alive = m_alive;
                Report(XFER_CODE_BACK, XFER_LEVEL_STEP, 0, nullptr);
                if (alive.expired()) return;
            }
            m_logText.Empty();
            uint32_t now = LinkAddress();
            // An uploaded configuration may give the gateway another address; the entry takes it
            // over so that later connections find it. 0 means not known and is not saved.
            if (now != m_firstAddress && now != 0) {
                if (CXferEntry* entry = Entry()) entry->SetIPAddress(now);
                Report(XFER_CODE_INFO, XFER_LEVEL_LOG, 0, "The new management IP address has been saved.");
            }
            if (answered) {
                SetPhase(kPhaseCfgInfo);
                StartDataWatch();
                Send("NEWCFGINFO");
                if (text[0] == '-') {
                    if (m_command == cmdUploadConfig) {
                        // Remembered for the configuration log, whose result then counts as an
                        // error whatever the log says.
                        m_bidirFailed = true;
                        Report(XFER_CODE_ERROR, XFER_LEVEL_LOG, 0, "Bi-directional verification of the Wardhollow configuration failed");
                    } else {
                        CString line;
                        line.Format("Bi-directional verification of the Wardhollow configuration failed: %s",
                                    FromGateway(text + 1).GetString());
                        Report(XFER_CODE_ERROR, XFER_LEVEL_LOG, 0, line);
                    }
                }
                return;
            }
            Error(kParseError);
            return;
        }
        case kPhaseCfgInfo:
            KillTimer(kTimerRestartProgress);
            if (text[0] == '+' || text[0] == '-') {
                // A refusal here is only a warning: the log is asked for all the same.
                if (text[0] == '-') Report(XFER_CODE_WARNING, XFER_LEVEL_LOG, 0, Quoted(text + 1));
                Report(XFER_CODE_INFO, XFER_LEVEL_LOG, 0, "Waiting for answer from Wardhollow.");
                Send("CFGLOG");
                SetPhase(kPhaseCfgLog);
                StartDataWatch();
                return;
            }
            Report(XFER_CODE_WARNING, XFER_LEVEL_FINAL, 0, "Unable to receive information from the Wardhollow.");
            return;
        case kPhaseCfgLog: {
            m_resultLevel = XFER_LEVEL_RESULT;
            if (m_haWait) {
                // 15 seconds after a configuration, 25 after a core, 170 after a reboot; for other
                // commands 0, which starts no timer.
                uint32_t seconds = m_command == cmdUploadConfig ? 15 : m_command == cmdCoreData ? 25 : (m_reboot ? 170 : 0);
                if (seconds) AddTimer(kTimerHaWait, seconds, true);
            }
            SetPhase(kPhaseDone);
            CString result;
            if (!StartsNoCase(text, "++str ")) {
                m_resultLevel = XFER_CODE_WARNING;
                m_logText += "\r\n\r\nFailed to get configuration log.\r\n";
                m_logText += FromGateway(text, TEXTESCAPE_KEEP_LINES);
                result = m_logText;
            } else {
                // The log proper starts after the 6 characters of "++str ".
                result = Quoted(text + 6, TEXTESCAPE_KEEP_LINES);
                // Errors are looked for before warnings, so a log that holds both "Cfg Warning"
                // and "Cfg Error" counts as an error.
                if (m_bidirFailed || ContainsNoCase(text + 6, "Cfg Error"))
                    m_resultLevel = XFER_CODE_ERROR;
                else if (ContainsNoCase(text + 6, "Cfg Warning"))
                    m_resultLevel = XFER_CODE_WARNING;
                else
                    m_resultLevel = XFER_CODE_SUCCESS;
            }
            // Returns with kTimerHaWait still running; the Done phase makes the final report when
            // it fires or the gateway speaks first.
            if (m_haWait && m_resultLevel != XFER_CODE_ERROR && (m_command == cmdUploadConfig || m_command == cmdCoreData)) {
                Report(XFER_CODE_INFO, XFER_LEVEL_RESULT, 0, result);
                Report(XFER_CODE_INFO, XFER_LEVEL_RESULT, 0,
                       "Waiting for this HA member to get active before uploading to next HA member.");
                return;
            }
            if (FindTimer(kTimerHaWait)) KillTimer(kTimerHaWait);
            // A listener that takes the error for the end closes the stream, which may delete
            // this session: the final report follows only while the session stands.
            const std::weak_ptr<char> alive = m_alive;
            if (m_resultLevel != XFER_CODE_SUCCESS) Report(m_resultLevel, XFER_LEVEL_LOG, 0, result);
            if (alive.expired()) return;
            Report(XFER_CODE_SUCCESS, XFER_LEVEL_FINAL, 0, result);
            return;
        }
        default:
            return;
    }
}

// Sends messages until the link's queue is full or the file is out. It picks up at m_bytesDone, so
// it can be called again whenever there is room; outside an upload's data phase it does nothing.
void CMgmtSession::SendData(uint32_t size) {
    if (!m_commandActive || m_replyMode != 1 || GetPhase() != kPhaseData || !m_upload) return;
    while (true) {
        uint32_t message = size;
        // With 4096 as the tightest limit and one byte spent on the 'D', 10,000 bytes go out as
        // 4095, 4095 and 1810.
        if (MaxData() < message) message = MaxData();
        if (message > 4096) message = 4096;
        // Also keeps the subtraction below from wrapping around.
        if (message == 0) break;
        uint32_t data = message - 1;
        uint32_t left = m_expected - m_bytesDone;
        if (data > left) data = left;
        if (!CanQueue(data + 1)) break;
        // One message buffer for the whole upload: no allocation per message.
        if (m_message.size() < size_t(data) + 1) m_message.resize(4096);
        m_message[0] = 'D';
        if (data) std::memcpy(m_message.data() + 1, m_upload->data() + m_bytesDone, data);
        if (!CChannel::Send(m_message.data(), int32_t(data + 1), 0)) break;
        // Counted only once the channel has taken the message, so after a failed send the next
        // call starts again at the same offset.
        m_bytesDone += data;
        // An empty file gets here after a single bare 'D'.
        if (m_bytesDone >= m_expected) {
            // The verdict is waited for from the last byte on.
            SetPhase(kPhaseVerdict);
            StartDataWatch();
            Report(XFER_CODE_UPLOADING, XFER_LEVEL_LOG, 0, nullptr);
            return;
        }
    }
    // Multiplied in 64 bits: 50,000,000 bytes times 100 no longer fits in 32. An expected size of
    // 0 reports 0 percent.
    Report(XFER_CODE_UPLOADING, XFER_LEVEL_PROGRESS, m_expected ? int(uint64_t(m_bytesDone) * 100 / m_expected) : 0, nullptr);
}

void CMgmtSession::OnTimer(SessionTimer* timer) {
    switch (timer->kind) {
        case kTimerRestartAnswer:
            // Silence after the restart command counts as consent.
            OnReply("+", 1);
            return;
        case kTimerRestartProgress: {
            int code = m_reboot ? XFER_CODE_REBOOTING : (m_command == cmdCoreData ? XFER_CODE_RESTARTING : XFER_CODE_REREADING);
            Report(code, XFER_LEVEL_STEP, int(Now() - m_restartTime), nullptr);
            return;
        }
        case kTimerReconnect: {
            // With nothing uploaded and 8-second ticks the limit is 175 / 8 = 21. The count starts
            // at 0 and is raised after the test, so the 23rd tick gives up, some 184 seconds after
            // the watch began.
            uint32_t limit = RebootWaitSeconds() / m_reconnectTimeout;
            if (m_reconnectTicks > limit) {
                CString text;
                CXferEntry* entry = Entry();
                text.Format("FerryLift was unable to contact the\r\nWardhollow '%s' (%s) after %s.\r\n",
                            entry ? entry->GetName().GetString() : "", entry ? entry->GetIPAddressText().GetString() : "",
                            m_command == cmdCoreData ? "Reboot" : (m_command == cmdReboot ? "Reboot" : "reconfiguration"));
                Error(text, XFER_ERROR_NO_CONTACT);
                return;
            }
            // About every two minutes the link is told to start over: 120 / 8 is each 15th tick,
            // 120 / 24 each 5th. An interval above 120 gives 0, which the test below keeps out of
            // the modulo.
            uint32_t every = 120 / m_reconnectTimeout;
            if (m_reconnectTicks != 0 && every && m_reconnectTicks % every == 0 && GetGatewayLink())
                GetGatewayLink()->RetryNow(21, m_reconnectTimeout, 0, true);
            ++m_reconnectTicks;
            return;
        }
        case kTimerHaWait:
            if (!m_haWait) KillTimer(kTimerHaWait);
            OnReply("+", 1);
            return;
        case kTimerDataWatch:
            OnDataWatch();
            return;
        default:
            return;
    }
}

// The phase decides what the change means: after a restart it is the awaited new connection,
// during the restart wait it stands for the missing answer, and elsewhere it ends the command as a
// lost link.
void CMgmtSession::OnLinkChanged() {
    if (m_command == cmdChangeKeys) {
        if (GetPhase() == kPhaseSent || GetPhase() == kPhaseData) {
            OnConnected();
        } else if (GetPhase() == kPhaseRestart) {
            if (m_keyChangeLosses >= 3) {
                Report(XFER_CODE_WARNING, XFER_LEVEL_FINAL, 0,
                       "The Wardhollow failed to change it's Wardhollow\r\nkeys and will continue communication using\r\nold keys");
                return;
            }
            SetPhase(kPhaseReconnect);
            // Goes out over the link that came up after the key switch; the answer is handled in
            // the Reconnect branch of OnNewKeys, which then saves the new keys.
            Send("NEWKEYSOK");
            StartDataWatch();
            Report(XFER_CODE_INFO, XFER_LEVEL_LOG, 0, "Rekey reconnected with new Wardhollow keys.");
        }
        return;
    }
    if (GetPhase() == kPhaseReconnect) {
        // The answer to this arrives in the Reconnect phase and is the proof that the gateway is
        // back.
        Send("BIDIROK");
    } else if (GetPhase() == kPhaseRestart) {
        OnReply("+", 1);
    } else {
        const bool back = IsBackAwaitingReport();
        Reset();
        Error(back ? kBackWithoutReport : kLinkLost, XFER_ERROR_NO_CONTACT);
    }
}

// Counts failed attempts while a key change waits for its link. The 3rd and 8th change the retry
// settings, the 8th also goes back to the old management keys, and the 15th resets the session.
// OnNewKeys starts the count at 0.
void CMgmtSession::OnRetrying() {
    if (m_command != cmdChangeKeys || GetPhase() != kPhaseRestart) return;
    ++m_keyChangeLosses;
    CGatewayLink* link = GetGatewayLink();
    if (!link) return;
    if (m_keyChangeLosses == 3) {
        link->SetRetry(true, 10, 0, 7);
    } else if (m_keyChangeLosses == 8) {
        link->SetKeyBlock(&m_oldMgmt);
        link->SetRetry(true, 10, 0, 1);
    } else if (m_keyChangeLosses == 15) {
        Reset();
    }
}

// During the restart wait a closed link is expected, as the gateway is going down, and starts the
// reconnecting. In the other phases it ends the command with an error.
void CMgmtSession::OnLinkClosed() {
    if (m_command == cmdChangeKeys) {
        KillAllTimers();
        Error(kLinkLost, XFER_ERROR_NO_CONTACT);
        return;
    }
    // An upload cut off while its data went out ends like any other lost command: left
    // stopped without a word, the page would wait for its final report for ever.
    if (GetPhase() == kPhaseData && m_commandActive && m_replyMode == 1) {
        SetPhase(kPhaseStopped);
        KillAllTimers();
        Error(kNoContact, XFER_ERROR_NO_CONTACT);
        return;
    }
    if (GetPhase() == kPhaseRestart) {
        SetPhase(kPhaseReconnect);
        if (GetGatewayLink()) GetGatewayLink()->RetryNow(21, m_reconnectTimeout, 0, true);
        m_reconnectTicks = 0;
        // As with a "+", the pending answer timer must go, or its "+" would pass for the returned
        // gateway.
        KillTimer(kTimerRestartAnswer);
        StartReconnectWatch();
        return;
    }
    KillAllTimers();
    Error(IsBackAwaitingReport() ? kBackWithoutReport : kNoContact, XFER_ERROR_NO_CONTACT);
}

// Works in two steps. The answer to CHANGEKEYS brings the keys, and the link is switched to them;
// the answer to NEWKEYSOK lets them replace the old ones in the entry. A failure in between leaves
// the entry with its old keys.
void CMgmtSession::OnNewKeys(const char* text, uint32_t length) {
    CXferEntry* entry = Entry();
    if (GetPhase() == kPhaseSent) {
        if (StartsNoCase(text, "++VAR ")) {
            // The answer is read into local copies that start from the entry's present blocks; the
            // members change only when it has been read in full. The copies are wiped on both ways
            // out.
            LinkKeyBlock mgmt = entry ? entry->GetManagementKeys() : LinkKeyBlock{};
            LinkKeyBlock ping = entry ? entry->GetPingKeys() : LinkKeyBlock{};
            if (!Var_ReadNewKeys(&mgmt, &ping, reinterpret_cast<const uint8_t*>(text), length) || !entry) {
                Secret_Wipe(&mgmt, sizeof mgmt);
                Secret_Wipe(&ping, sizeof ping);
                if (GetOwner()) GetOwner()->NotifyKeysUnreadable();
                Error("Unable to parse the keys sent from Wardhollow.");
                return;
            }
            m_newMgmt = mgmt;
            m_newPing = ping;
            Secret_Wipe(&mgmt, sizeof mgmt);
            Secret_Wipe(&ping, sizeof ping);
            Report(XFER_CODE_INFO, XFER_LEVEL_LOG, 0, "Verifying and trying to save the keys.");
            m_oldMgmt = entry->GetManagementKeys();
            m_oldPing = entry->GetPingKeys();
            // Writes the old keys back as a trial: if the entry cannot be saved, the change stops
            // here, before the link gives up keys that work.
            if (!entry->SaveKeyBlocks(&m_oldMgmt, &m_oldPing)) {
                Error("Testing to save old remote management keys failed, aborting.");
                return;
            }
            Report(XFER_CODE_NEW_KEYS, XFER_LEVEL_LOG, 0, "Trying to reconnect to verify the new keys.");
            // Set before the retry, because OnLinkChanged and OnRetrying go by this phase. It also
            // lets the data watch, started in Sent, end itself.
            SetPhase(kPhaseRestart);
            m_keyChangeLosses = 0;
            if (CGatewayLink* link = GetGatewayLink()) {
                link->SetKeyBlock(&m_newMgmt);
                link->RetryNow(7, 20, 0);
            }
            return;
        }
        if (text[0] == '-') {
            Error(CString("ERROR: The Wardhollow refused to change its\r\nremote management keys.\r\n\r\n") + Quoted(text + 1),
                  XFER_ERROR_REFUSED);
            return;
        }
        Error(CString("ERROR: The Wardhollow sent a response that FerryLift did not understand.\r\n\r\n") +
              KeyReplyNotShown("CHANGEKEYS", length));
        return;
    }
    if (GetPhase() == kPhaseReconnect) {
        if (text[0] == '+') {
            // Saved only now that the gateway has answered over the new link.
            if (entry && entry->SaveKeyBlocks(&m_newMgmt, &m_newPing)) {
                Report(XFER_CODE_SUCCESS, XFER_LEVEL_FINAL, 0, "The remote mamagement keys were sucessfully saved and verified.");
            } else {
                Error("FATAL ERROR: The keys were sent to the Wardhollow, and it accepted them.\r\n However, FerryLift was "
                      "unable to save the new keys in the \r\nmanagement database! This probably means that you will be "
                      "unable to\r\n contact the Wardhollow.");
            }
            return;
        }
        if (text[0] == '-') {
            Error(CString("ERROR: The Wardhollow refused to change its\r\nremote management keys.\r\n\r\n") + Quoted(text + 1),
                  XFER_ERROR_REFUSED);
            return;
        }
        Error(CString("ERROR: The Wardhollow sent a response that FerryLyft did not understand.\r\n\r\n") +
              KeyReplyNotShown("NEWKEYSOK", length));
    }
}
