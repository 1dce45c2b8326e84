#include "app/pages/CConvertCfgPage.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/CWizardApp.h"
#include "app/WizSheet.h"
#include "cfgmodel/core/CFWCfg.h"
#include "cfgmodel/core/CFWCfgSect.h"
#include "cfgmodel/helpers/CfgMessages.h"
#include "cfgmodel/helpers/CfgStringIds.h"
#include "cfgparser/CfgSecretText.h"
#include "foundation/SecretWipe.h"
#include "foundation/TextEscape.h"
#include "link/crypto/CryptoUtil.h"
#include "mgmtdb/CGatewayEntry.h"
#include "validation/NodeEngineHost.h"

namespace {

enum : UINT {
    IDS_CONVERT_CAPTION = 43,
    IDS_VALIDATE_CAPTION = 44,
    IDS_SAVE_CAPTION = 45,
    IDS_CONVERT_TITLE = 46,
    IDS_CONVERT_SUBTITLE = 47,
    IDS_ACTION = 48,
    IDS_ERROR = 50,
    IDS_WORKING = 51,
    IDS_DONE = 52,
    IDS_NOT_CONVERTED = 120,
    IDS_LINE_NOT_CONVERTED = 122,
    IDS_LINE_NOT_CONVERTED_NO_SECTION = 123,
    IDS_MORE_LINE_NOT_CONVERTED = 124,
    IDS_MORE_LINES_NOT_CONVERTED = 125,
};

constexpr int kRowConvert = 0, kRowValidate = 1, kRowSave = 2;
constexpr uint32_t kHighAvailability = 0x2;

// Emptied with its bytes overwritten: it holds the administrator's password and the web
// interface's private key.
CString& ConvertedText() {
    static CString text;
    return text;
}

void WipeText(CString& text) {
    const int length = text.GetLength();
    if (length > 0) Secret_Wipe(text.GetBuffer(length), size_t(length));
    text.Empty();
}

void WipeConvertedText() { WipeText(ConvertedText()); }

// The converter's messages of a write on the worker, kept for the window's thread.
class CollectedMessages : public ICfgMessageSink {
public:
    explicit CollectedMessages(std::vector<std::string>& messages) : m_messages(messages) {}
    void OnConvertMessage(const char* text) override { m_messages.emplace_back(text ? text : ""); }

private:
    std::vector<std::string>& m_messages;
};

class NodeEngineHostValidator : public IConfigValidator {
public:
    ValidationReport ValidateConvertedConfig(const char* text, bool clusterMember, bool ikev2,
                                             ValidationControl& control) override {
        return ::ValidateConvertedConfig(text, clusterMember, ikev2, &control);
    }
};

// The engine passes each element's node about this many times in a whole validation (the
// load, the reference resolution, the whole-tree check, accepting the changes): 6.6 on the
// generated large gateway. The bar stops short of its end until the report is there.
constexpr double kNodePassesPerElement = 6.5;
constexpr int kMostProgressBeforeReport = 95;

// The elements of an XML text: one '<' before a name each.
size_t ElementCount(std::string_view text) {
    size_t count = 0;
    for (size_t at = text.find('<'); at != std::string_view::npos && at + 1 < text.size(); at = text.find('<', at + 1)) {
        const char next = text[at + 1];
        if (next != '/' && next != '!' && next != '?') ++count;
    }
    return count;
}

}  // namespace

IConfigValidator& NodeEngineValidator() {
    static NodeEngineHostValidator validator;
    return validator;
}


const CString& CConvertCfgPage::GetConvertedText() { return ConvertedText(); }

CConvertCfgPage::CConvertCfgPage() : CTransferPage(IDD_CONVERT_CFG_PAGE, IDC_CONVERT_LIST, IDC_CONVERT_LOG) {
    m_tasks.Add("fwcore.cfg", 0x4000, 1, LoadText(IDS_CONVERT_CAPTION));
    m_tasks.Add("core.cfg", 0x4000, 1, LoadText(IDS_VALIDATE_CAPTION));
    m_tasks.Add("core.cfg", 0x4000, 1, LoadText(IDS_SAVE_CAPTION));
}

CConvertCfgPage::~CConvertCfgPage() {
    // The windows may be gone: only the worker is stopped.
    StopWorker();
}

void CConvertCfgPage::StopWorker() {
    if (m_job) m_job->control.stop = true;
    JoinWorker();
}

void CConvertCfgPage::JoinWorker() {
    m_worker.Join();
    m_documentLoan.reset();
    m_conversionLoan.reset();
}

// The text holds the administrator's password and the web interface's private key.
CConvertCfgPage::ValidationJob::~ValidationJob() { WipeText(text); }

CConvertCfgPage::SaveJob::~SaveJob() { WipeText(text); }

// The text holds them too; a message may quote a value of the document.
CConvertCfgPage::WriteJob::~WriteJob() {
    WipeText(text);
    for (std::string& message : messages) Secret_Wipe(message.data(), message.size());
    for (CStringArray& kind : loadFiled.texts) {
        for (INT_PTR i = 0; i < kind.GetSize(); ++i) WipeText(kind[i]);
    }
}

BOOL CConvertCfgPage::OnInitDialog() {
    CWizPage::OnInitDialog();
    InitTaskList(IDS_ACTION, 160);
    FillRows();
    return TRUE;
}

void CConvertCfgPage::StartRow(int row) {
    SetCurrentRow(row);
    m_list.StartProgress(row, 1, 100, 1);
    m_list.SetItemText(row, 1, LoadText(IDS_WORKING));
    SetRowImage(row, TASK_IMAGE_WORKING);
}

void CConvertCfgPage::FinishRow(int row, int image) {
    m_list.SetProgress(row, 1, 100);
    SetRowImage(row, image);
    m_list.SetItemText(row, 1, LoadText(IDS_DONE));
}

void CConvertCfgPage::StopTimer() {
    if (m_timerId) KillTimer(m_timerId);
    m_timerId = 0;
}

void CConvertCfgPage::AppendRowLog(const char* text) {
    // Every known secret the text holds is masked where it stands whole: a short password
    // inside a setting's name would mangle the name and show which letters it is.
    std::string line(text ? text : "");
    if (auto* sheet = dynamic_cast<WizSheet*>(GetSheet())) {
        for (const CString& secret : sheet->GetSecretsToMask())
            Secret_MaskWholeText(line.data(), line.size(), secret.View());
    }
    AppendItemLog(CurrentItem(), CString(line.c_str(), int(line.size())));
    Secret_Wipe(line.data(), line.size());
}

void CConvertCfgPage::NoteRowMessage(bool error) {
    if (m_currentRow != kRowConvert) return;
    if (error)
        m_messageImage = TASK_IMAGE_ERROR;
    else if (m_messageImage != TASK_IMAGE_ERROR)
        m_messageImage = TASK_IMAGE_WARNING;
}

void CConvertCfgPage::AppendParserWarnings(const CFWCfg& document) {
    ThreadOwner::Use reading(document.GetThreadOwner(), "CConvertCfgPage::AppendParserWarnings");
    if (reading.Refused()) return;
    // The document's notice of unconverted rows opens the output; it is told with the lines.
    const CString notice = LoadText(IDS_CFG_TEXT_MODE_ONLY);
    const std::string_view output = document.GetParserOutput().View();
    std::string report;
    bool warning = false, error = false;
    const auto flush = [&] {
        if (!report.empty()) AppendRowLog(report.c_str());
        report.clear();
    };
    for (size_t at = 0; at < output.size();) {
        size_t end = output.find('\n', at);
        if (end == std::string_view::npos) end = output.size();
        std::string line(output.substr(at, end - at));
        at = end + 1;
        while (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        if (document.IsTextModeOnly() && line == notice.View()) continue;
        // Line by line, as the parser hides them in its own lines: a quote left open hides the
        // rest of its line only.
        Cfg_MaskHiddenSpans(line.data());
        line = TextEscape_Controls(line);
        // A report's first line stands at the margin, its message and excerpt are indented.
        if (line[0] != ' ') {
            flush();
            warning = warning || line.rfind("Cfg Warning", 0) == 0;
            error = error || line.rfind("CFG ERROR", 0) == 0;
        } else {
            report += "\r\n";
        }
        report += line;
    }
    flush();
    if (error || warning) NoteRowMessage(error);
}

void CConvertCfgPage::AppendUnconvertedLines(const CFWCfg& document) {
    ThreadOwner::Use reading(document.GetThreadOwner(), "CConvertCfgPage::AppendUnconvertedLines");
    if (reading.Refused()) return;
    std::vector<uint32_t> lines = document.GetErrorLines();
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    if (!document.IsTextModeOnly() && lines.empty()) return;
    NoteRowMessage(false);
    if (document.IsTextModeOnly()) AppendRowLog("WARNING: " + LoadText(IDS_CFG_TEXT_MODE_ONLY));
    const size_t named = std::min(lines.size(), kMaxUnconvertedLines);
    for (size_t i = 0; i < named; ++i) {
        const CString section = document.GetErrorLineSection(lines[i]);
        CString text;
        if (section.IsEmpty())
            text.Format(LoadText(IDS_LINE_NOT_CONVERTED_NO_SECTION), static_cast<unsigned long>(lines[i]));
        else
            text.Format(LoadText(IDS_LINE_NOT_CONVERTED), static_cast<unsigned long>(lines[i]), section.GetString());
        AppendRowLog("WARNING: " + text);
    }
    if (const size_t rest = lines.size() - named) {
        CString text;
        text.Format(LoadText(rest == 1 ? IDS_MORE_LINE_NOT_CONVERTED : IDS_MORE_LINES_NOT_CONVERTED),
                    static_cast<unsigned long>(rest));
        AppendRowLog("WARNING: " + text);
    }
}

void CConvertCfgPage::FailRow(const char* line) {
    m_list.SetProgress(m_currentRow, 1, 100);
    SetRowImage(m_currentRow, TASK_IMAGE_ERROR);
    m_list.SetItemText(m_currentRow, 1, LoadText(IDS_ERROR));
    AppendRowLog(line);
    StopTimer();
}

BOOL CConvertCfgPage::OnSetActive() {
    CGatewayEntry* entry = CurrentEntry();
    const CString title = LoadText(IDS_CONVERT_TITLE), subtitle = LoadText(IDS_CONVERT_SUBTITLE);
    if (entry && entry == m_pageEntry) {
        ActivatePage(PSWIZB_BACK | PSWIZB_NEXT, title, subtitle, EntryLogLine());
        return CWizPage::OnSetActive();
    }
    ActivatePage(PSWIZB_BACK, title, subtitle, EntryLogLine());
    m_pageEntry = entry;
    m_logText.Empty();
    UpdateData(FALSE);
    StopTimer();
    StopStep();
    for (int row = 0; row < m_list.GetItemCount(); ++row) {
        if (m_list.IsProgressOn(row, 1)) m_list.StopProgress(row, 1);
        // A run before this one left its images and texts behind.
        SetRowImage(row, TASK_IMAGE_WAITING);
        m_list.SetItemText(row, 1, "");
        if (CTaskItem* item = ItemOfRow(row)) item->m_log.Empty();
    }
    if (entry && entry->GetCfgDocument()) {
        StartRow(kRowConvert);
        m_busy = 0;
        m_step = 0;
        m_timerId = SetTimer(kConvertTimerId, kConvertTimerMs);
    }
    return CWizPage::OnSetActive();
}

LRESULT CConvertCfgPage::OnWizardBack() {
    m_pageEntry = nullptr;
    StopTimer();
    StopStep();
    return CWizPage::OnWizardBack();
}

LRESULT CConvertCfgPage::OnWizardNext() {
    StopTimer();
    return CWizPage::OnWizardNext();
}

void CConvertCfgPage::OnEntryReleased(CGatewayEntry* entry) {
    CTransferPage::OnEntryReleased(entry);
    if (entry != m_pageEntry) return;
    StopTimer();
    StopStep();
    m_pageEntry = nullptr;
}

void CConvertCfgPage::OnCancel() {
    StopTimer();
    StopStep();
    CTransferPage::OnCancel();
}

LRESULT CConvertCfgPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CONVERT_VALIDATED)
        OnValidated(wParam);
    else if (msg == WM_CONVERT_WRITTEN)
        OnWritten(wParam);
    else if (msg == WM_CONVERT_SAVED)
        OnSaved(wParam);
    else
        return CTransferPage::WindowProc(msg, wParam, lParam);
    return 0;
}

void CConvertCfgPage::OnConvertMessage(const char* message) {
    CWizPage::OnConvertMessage(message);
    if (!message || !CurrentItem()) return;
    AppendRowLog(message);
    // The conversion row shows the worst of its messages, as the transfer rows do.
    const CString text(message);
    if (text.Left(6).CompareNoCase("ERROR:") == 0)
        NoteRowMessage(true);
    else if (text.Left(8).CompareNoCase("WARNING:") == 0)
        NoteRowMessage(false);
}

void CConvertCfgPage::OnTimer(UINT_PTR id) {
    if (id != m_timerId || m_timerId == 0 || m_busy) return CTransferPage::OnTimer(id);
    m_busy = 1;
    CGatewayEntry* entry = CurrentEntry();
    if (!entry || !entry->GetCfgDocument() || !dynamic_cast<CFWCfg*>(entry->GetCfgDocument())) {
        FailRow("Error: could not load configuration");
        m_busy = 0;
        return;
    }
    // The step's messages reach the log pane once, when the step is done (the write's and the
    // validation's with their answer from the worker).
    HoldLogPane();
    const bool ok = RunStep(entry);
    if (!IsWorking()) ReleaseLogPane();
    if (ok) CTransferPage::OnTimer(id);
    m_busy = 0;
}

template <class Job>
void CConvertCfgPage::StartJob(std::shared_ptr<Job>& slot, std::shared_ptr<Job> job, UINT answer, void (*work)(Job&),
                               CfgConversion* lent) {
    // A validation stopped before may still be letting go of its document.
    JoinWorker();
    if (lent) m_conversionLoan.emplace(*lent);
    job->number = ++m_jobsStarted;
    slot = job;
    m_worker.Start([running = std::move(job), page = GetSafeHwnd(), answer, work](CWorkerThread&) {
        work(*running);
        ::PostMessage(page, answer, running->number, 0);
    });
}

template <class Job>
std::shared_ptr<Job> CConvertCfgPage::TakeAnswer(std::shared_ptr<Job>& slot, WPARAM number) {
    // The answer of a job stopped before (its message was on the way) says nothing.
    if (!slot || number != slot->number) return nullptr;
    JoinWorker();
    return std::exchange(slot, nullptr);
}

void CConvertCfgPage::StartValidation(IConfigValidator* validator, bool clusterMember, bool ikev2) {
    auto job = std::make_shared<ValidationJob>();
    job->text = std::move(ConvertedText());
    job->clusterMember = clusterMember;
    job->ikev2 = ikev2;
    job->validator = validator;
    job->expectedNodes = std::max(1.0, kNodePassesPerElement * double(ElementCount(job->text.View())));
    StartJob<ValidationJob>(m_job, std::move(job), WM_CONVERT_VALIDATED, [](ValidationJob& running) {
        running.report = running.validator->ValidateConvertedConfig(running.text.GetString(), running.clusterMember,
                                                                    running.ikev2, running.control);
    });
}

void CConvertCfgPage::StopStep() {
    if (m_job) {
        m_job->control.stop = true;
        const HANDLE ends[] = {m_job->control.answered, m_worker.GetHandle()};
        WaitForMultipleObjects(2, ends, FALSE, INFINITE);
        m_job.reset();
    } else if (m_writeJob || m_saveJob) {
        // A write ends before its next section, a save before its next megabyte.
        if (m_writeJob) m_writeJob->stop = true;
        if (m_saveJob) m_saveJob->stop = true;
        JoinWorker();
        // A write that ended before it saw the stop handed the load's messages to a job that is
        // dropped now: they are pending again for the next write, as after a stopped one.
        if (m_writeJob && m_writeJob->conversion == CfgConversion::Installed()) DropCfgMessages(m_writeJob->loadFiled);
        m_writeJob.reset();
        m_saveJob.reset();
    } else {
        return;
    }
    ReleaseLogPane();
}

void CConvertCfgPage::StartWrite(CFWCfg* document, int flags, uint32_t configVersion, const char* date) {
    auto job = std::make_shared<WriteJob>();
    job->document = document;
    job->flags = flags;
    job->configVersion = configVersion;
    job->date = date;
    // What the load left pending in the conversion belongs to the write's footers: the window's
    // conversion is lent to the worker for the write.
    CfgConversion* lent = job->conversion = CfgConversion::Installed();
    if (!job->conversion) {
        job->ownConversion = std::make_unique<CfgConversion>();
        job->conversion = job->ownConversion.get();
    }
    StartJob<WriteJob>(
        m_writeJob, std::move(job), WM_CONVERT_WRITTEN,
        [](WriteJob& running) {
            CollectedMessages collected(running.messages);
            CfgConversion::Scope conversion(*running.conversion, &collected);
            running.loadFiled = PendingCfgMessages();
            running.written = running.document->Write(running.text, running.flags, running.configVersion, running.date,
                                                      nullptr, &running.stop);
            // A stopped write's messages belong to no text, the load's wait for the next write;
            // what a whole one left goes to the rows.
            if (running.stop)
                DropCfgMessages(running.loadFiled);
            else
                HandOverCfgMessagesSince(CfgMessageMark());
        },
        lent);
    // StartJob joined the worker before (ending an earlier loan); no read here until the next join.
    m_documentLoan.emplace(document->GetThreadOwner());
}

void CConvertCfgPage::OnWritten(WPARAM number) {
    const std::shared_ptr<WriteJob> job = TakeAnswer(m_writeJob, number);
    if (!job) return;
    if (ICfgMessageSink* sink = job->conversion->GetSink()) {
        for (const std::string& message : job->messages) sink->OnConvertMessage(message.c_str());
    }
    ConvertedText() = std::move(job->text);
    if (!job->written || ConvertedText().IsEmpty()) {
        // A conversion that produced nothing must not go on to be validated and saved.
        WipeConvertedText();
        FailRow(LoadText(IDS_NOT_CONVERTED));
    } else {
        AppendUnconvertedLines(*job->document);
        AppendRowLog("END converting configuration");
        FinishRow(kRowConvert, m_messageImage);
        StartRow(kRowValidate);
        m_step = 2;
    }
    ReleaseLogPane();
}

void CConvertCfgPage::ShowValidationProgress() {
    if (!m_job) return;
    const double passed = m_job->control.nodesPassed.load(std::memory_order_relaxed);
    const int percent = int(std::min<double>(kMostProgressBeforeReport, 1 + 100 * passed / m_job->expectedNodes));
    m_list.SetProgress(kRowValidate, 1, percent);
}

void CConvertCfgPage::OnValidated(WPARAM number) {
    const std::shared_ptr<ValidationJob> job = TakeAnswer(m_job, number);
    if (!job) return;
    ConvertedText() = std::move(job->text);
    if (!job->report.stopped) FinishValidation(job->report);
    ReleaseLogPane();
}

void CConvertCfgPage::FinishValidation(const ValidationReport& report) {
    // The engine's own messages never reached a row: they stay with the report.
    AppendRowLog(report.log.c_str());
    AppendRowLog("END validating configuration");
    if (!report.loaded) {
        FailRow("Validation of the converted configuration failed. See log for details.");
        return;
    }
    // The save follows on the next tick, as every step does.
    const int image = report.allEthernetDisabled  ? TASK_IMAGE_ERROR
                      : report.interfacesDisabled ? TASK_IMAGE_WARNING
                      : report.objectsDisabled    ? TASK_IMAGE_INFO
                                                  : TASK_IMAGE_DONE;
    FinishRow(kRowValidate, image);
    StartRow(kRowSave);
    m_step = 3;
}

void CConvertCfgPage::StartSave(CGatewayEntry* entry) {
    auto job = std::make_shared<SaveJob>();
    job->opened = entry->OpenSaveFolders("core.cfg", &job->folders, &job->message);
    job->text = std::move(ConvertedText());
    StartJob<SaveJob>(m_saveJob, std::move(job), WM_CONVERT_SAVED, [](SaveJob& running) {
        running.saved = running.opened && Backup_SaveFile(running.folders, "core.cfg",
                                                          reinterpret_cast<const uint8_t*>(running.text.GetString()),
                                                          uint32_t(running.text.GetLength()), &running.message,
                                                          &running.stop);
    });
}

void CConvertCfgPage::OnSaved(WPARAM number) {
    const std::shared_ptr<SaveJob> job = TakeAnswer(m_saveJob, number);
    if (!job) return;
    ConvertedText() = std::move(job->text);
    if (!job->saved) {
        CString line;
        line.Format("The file \"%s\" could not be saved.\r\n(%s)", "core.cfg", job->message.GetString());
        FailRow(line);
    } else {
        FinishRow(kRowSave, TASK_IMAGE_DONE);
        m_list.Invalidate();
        AppendRowLog(job->message);
        if (CPropertySheet* owner = GetSheet()) owner->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
        StopTimer();
    }
    ReleaseLogPane();
}

bool CConvertCfgPage::RunStep(CGatewayEntry* entry) {
    auto* sheet = dynamic_cast<WizSheet*>(GetSheet());
    auto* document = dynamic_cast<CFWCfg*>(entry->GetCfgDocument());
    const bool member = entry->GetEntryType().CompareNoCase("CLUSTER_MEMBER") == 0;
    const bool slave = member && entry->m_memberType.CompareNoCase("HA_MS_SLAVE") == 0;
    switch (m_step) {
        case 0:
            StartRow(kRowConvert);
            m_messageImage = TASK_IMAGE_DONE;
            AppendRowLog("START converting configuration");
            m_step = 1;
            return true;
        case 1: {
            if (m_writeJob) return true;
            int flags = CFGWRITE_XML | CFGWRITE_NO_DESCRIPTIONS;
            if (member) {
                entry->SetModuleBits(kHighAvailability);
                flags |= CFGWRITE_CLUSTER_MEMBER | (slave ? CFGWRITE_CLUSTER_SLAVE : CFGWRITE_CLUSTER_MASTER);
            }
            if (sheet && sheet->UseDefaultAdvancedSettings()) flags |= CFGWRITE_DEFAULT_ADVANCED;
            CString line;
            line.Format("Entry Type: \"%s\".", slave ? "HA Slave" : member ? "HA Master" : "Stand-alone");
            CWizardApp::Log(line);
            AppendParserWarnings(*document);
            WipeConvertedText();
            StartWrite(document, flags, entry->GetFWConfigVersion() + 1, entry->GetLastModified());
            return true;
        }
        case 2: {
            if (m_job) {
                ShowValidationProgress();
                return true;
            }
            AppendRowLog("START validating configuration");
            IConfigValidator* validator = sheet ? sheet->GetConfigValidator() : nullptr;
            if (!validator) {
                AppendRowLog("END validating configuration");
                FailRow("Validation of the converted configuration failed. See log for details.");
                return false;
            }
            StartValidation(validator, member, document->HasCapability("IKEV2") != 0);
            return true;
        }
        case 3:
            if (!m_saveJob) StartSave(entry);
            return true;
        default:
            StopTimer();
            return true;
    }
}
