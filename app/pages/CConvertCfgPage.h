// Page 6 of the upgrade road: the gateway's configuration document, extended by the
// settings pages, is written as 9.x XML, checked by the validation host and saved as
// core.cfg in the entry's backup folder. One step a timer tick, so the page repaints between
// the steps; each step is a task row with its own log, and the converter's messages land on
// the current row. The long steps, the XML write, the validation and the save, run on a worker
// thread: the window stays live, the validation row's progress bar moves, and Back, Cancel and
// closing the wizard stop them.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/pages/CTransferPage.h"
#include "cfgmodel/helpers/CfgConversion.h"
#include "foundation/ThreadOwner.h"
#include "mgmtdb/BackupFolder.h"
#include "platform/Sync.h"
#include "validation/NodeEngineHost.h"

constexpr UINT IDD_CONVERT_CFG_PAGE = 133;
enum : int { IDC_CONVERT_LOG = 1017, IDC_CONVERT_LIST = 1033 };
constexpr UINT_PTR kConvertTimerId = 1;
constexpr UINT kConvertTimerMs = 250;
// Posted by the validation's worker when its report is ready; wParam is the run's number.
constexpr UINT WM_CONVERT_VALIDATED = WM_APP + 1;
// Posted by the XML write's worker when the text is written; wParam is the run's number.
constexpr UINT WM_CONVERT_WRITTEN = WM_APP + 2;
// Posted by the save's worker when core.cfg is saved or refused; wParam is the run's number.
constexpr UINT WM_CONVERT_SAVED = WM_APP + 3;
// The unconverted lines the conversion row names one by one; the rest it counts.
constexpr size_t kMaxUnconvertedLines = 100;

class CFWCfg;

// What the conversion page asks of the validation host. The application installs the host's
// own (NodeEngineValidator) in the sheet; tests put a scripted one in their place.
class IConfigValidator {
public:
    virtual ~IConfigValidator() = default;
    // Called on the page's worker thread, one validation at a time; the text stays valid
    // until it returns. The page sets the control's stop flag when it no longer wants the
    // report, then waits for `answered` or the return, whichever comes first; it reads the
    // node count for the progress bar.
    virtual ValidationReport ValidateConvertedConfig(const char* text, bool clusterMember, bool ikev2,
                                                     ValidationControl& control) = 0;
};
// The validation host of the program (validation/NodeEngineHost.h).
IConfigValidator& NodeEngineValidator();

class CConvertCfgPage : public CTransferPage {
public:
    CConvertCfgPage();
    ~CConvertCfgPage() override;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardBack() override;
    LRESULT OnWizardNext() override;
    void OnConvertMessage(const char* message) override;
    void OnEntryReleased(CGatewayEntry* entry) override;
    void OnTimer(UINT_PTR id) override;
    void OnCancel() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    CString EntryLogLine() const override { return "Entered Page 6 of 9"; }
    // The run starts on activation, not on a transfer event.
    void StartRun() override {}

    // The entry last converted: null before, after Back and when it goes away.
    CGatewayEntry* GetPageEntry() const { return m_pageEntry; }
    UINT_PTR GetTimerId() const { return m_timerId; }
    int GetStep() const { return m_step; }
    // A validation was started and its report has not been taken yet.
    bool IsValidating() const { return m_job != nullptr; }
    // A step runs on the page's worker (the XML write, the validation or the save) and its
    // answer has not been taken yet.
    bool IsWorking() const { return m_job != nullptr || m_writeJob != nullptr || m_saveJob != nullptr; }
    // The converted 9.x text of the last run; it lives as long as the process and is wiped
    // before each conversion. While the validation or the save has it on the worker it is
    // empty here; it comes back with their answer, and a stopped step wipes it.
    static const CString& GetConvertedText();
    // Asks a running validation to stop and joins the worker (a write or a save runs to its end),
    // taking the document and the conversion back; touches no window. The sheet's end calls it
    // before the conversion lent to the write and the entries it frees go.
    void StopWorker();

protected:
    bool OnRowDone(int) override { return false; }

private:
    // A validation handed to the worker: the converted text, moved in so that a stopped job
    // still on the worker never reads a text the next conversion wiped, and what the worker
    // answers. The worker writes the report; the page reads it, and takes the text back, after
    // joining the worker. A stopped job stays with the worker until it ends.
    struct ValidationJob {
        ~ValidationJob();   // wipes the text
        CString text;
        bool clusterMember = false;
        bool ikev2 = false;
        IConfigValidator* validator = nullptr;
        // The engine's passes over the nodes a whole validation of the text takes, about.
        double expectedNodes = 1;
        ValidationControl control;
        ValidationReport report;
        WPARAM number = 0;
    };

    // The XML write handed to the worker. The document stays the entry's and is not touched
    // by this thread until the worker is joined; the converter's messages of the write are
    // collected there and passed on here, in their order.
    struct WriteJob {
        ~WriteJob();   // wipes the text and the messages
        CFWCfg* document = nullptr;
        int flags = 0;
        uint32_t configVersion = 0;
        CString date;
        CString text;
        int written = 0;
        // The conversion the load filed into (the window thread's), installed on the worker for
        // the write; the job's own where the window's thread has none.
        CfgConversion* conversion = nullptr;
        std::unique_ptr<CfgConversion> ownConversion;
        // What was pending in the conversion when the write began (the load's): a stopped write
        // gives it back, so that it reaches the next write once.
        CfgPendingMessages loadFiled;
        std::vector<std::string> messages;
        // Set when the page no longer wants the text: the write ends before its next section.
        std::atomic<bool> stop{false};
        WPARAM number = 0;
    };

    // The save of core.cfg handed to the worker, with the converted text moved in and the
    // backup folder opened on the window's thread (the datasource list is the window's): the
    // worker touches neither the entry nor the list. The page takes the answer and the text
    // back after joining the worker.
    struct SaveJob {
        ~SaveJob();   // wipes the text
        BackupFolders folders;
        int opened = 0;   // else `message` says why the folder was refused
        CString text;
        int saved = 0;
        CString message;
        // Set when the page no longer wants the file: the save ends before its next megabyte.
        std::atomic<bool> stop{false};
        WPARAM number = 0;
    };

    // Hands the job to the worker, which runs `work` on it and posts `answer` with its number;
    // `lent`, this thread's conversion, is lent to the worker until it is joined.
    template <class Job>
    void StartJob(std::shared_ptr<Job>& slot, std::shared_ptr<Job> job, UINT answer, void (*work)(Job&),
                  CfgConversion* lent = nullptr);
    // The job whose answer arrived, the worker joined; null for the late answer of a job stopped
    // before.
    template <class Job>
    std::shared_ptr<Job> TakeAnswer(std::shared_ptr<Job>& slot, WPARAM number);
    // One step of the run; false when it ended the run with an error.
    bool RunStep(CGatewayEntry* entry);
    // Step 1: the document goes to the worker, whose text arrives as WM_CONVERT_WRITTEN.
    void StartWrite(CFWCfg* document, int flags, uint32_t configVersion, const char* date);
    // The rest of step 1 with the worker's text.
    void OnWritten(WPARAM number);
    // Step 2: the text goes to the worker, whose report arrives as WM_CONVERT_VALIDATED.
    void StartValidation(IConfigValidator* validator, bool clusterMember, bool ikev2);
    // The rest of step 2 with the worker's report.
    void FinishValidation(const ValidationReport& report);
    void OnValidated(WPARAM number);
    // Step 3: the text goes to the worker, whose answer arrives as WM_CONVERT_SAVED.
    void StartSave(CGatewayEntry* entry);
    // The rest of step 3 with the worker's answer.
    void OnSaved(WPARAM number);
    // Asks a running validation to stop and waits until it has (within a node of the engine's
    // loops); its report is dropped, so nothing is said of it and nothing saved. The worker
    // still lets go of the document it made: it is joined before this thread uses the engine
    // again (the next validation, the page's end). A running XML write is asked to stop and ends
    // before its next section; its text and messages are dropped (its messages were filed on the
    // worker's thread and never reach another write): the next activation converts again. A
    // running save is asked to stop too and ends before its next megabyte, its temporary file
    // removed (a save that ends renames a whole temporary file over core.cfg, so no part of a file
    // is ever seen there): its text is wiped, its row says nothing.
    void StopStep();
    // The validation row's bar follows the engine's count of the nodes it passed.
    void ShowValidationProgress();
    void StartRow(int row);
    void FinishRow(int row, int image);
    // The current row ends the run: its log gets the line, the row "Error", the timer stops.
    void FailRow(const char* line);
    void StopTimer();
    // Adds to the current row's log with the password and key of the settings pages masked.
    void AppendRowLog(const char* text);
    // The conversion row's image follows the worst of its lines: an error, then a warning.
    void NoteRowMessage(bool error);
    // What the load of the 8.x text left to tell: the parser's warnings, on the conversion row
    // before the converter's messages.
    void AppendParserWarnings(const CFWCfg& document);
    // The rows of the 8.x text the model could not hold, after the converter's messages: the
    // document's notice and one WARNING a line (at most kMaxUnconvertedLines, then their count).
    void AppendUnconvertedLines(const CFWCfg& document);
    CTaskItem* CurrentItem() const { return ItemOfRow(m_currentRow); }

    CGatewayEntry* m_pageEntry = nullptr;
    UINT_PTR m_timerId = 0;
    int m_step = 0;
    int m_busy = 0;
    // What the messages of the conversion row make of its image: done, warning or error.
    int m_messageImage = TASK_IMAGE_DONE;
    std::shared_ptr<ValidationJob> m_job;
    std::shared_ptr<WriteJob> m_writeJob;
    std::shared_ptr<SaveJob> m_saveJob;
    WPARAM m_jobsStarted = 0;
    CWorkerThread m_worker;
    // The document is lent to the worker from the write's start until the worker is joined: a
    // read of it on this thread meanwhile is refused, whether or not the write still runs.
    std::optional<ThreadOwner::Loan> m_documentLoan;
    // The window's conversion, lent to the write's worker from before it starts until the join.
    std::optional<CfgConversion::Loan> m_conversionLoan;
    // Joins the worker and takes the document and the conversion back.
    void JoinWorker();
};
