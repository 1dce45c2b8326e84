// A page of the wizard whose own work is not in this build yet: it has its place in the
// page list and its header, says plainly that the step is not available, and stops the
// wizard there (Back and Cancel only), so that no run can look finished without having
// done the step. The real pages replace it.
#pragma once

#include "app/pages/CWizPage.h"

// The plain page layout the stand-ins share.
constexpr UINT IDD_STAND_IN_PAGE = 9001;

// The subtitle and the log line of a step that is not built.
extern const char kStepNotAvailable[];

class CStandInPage : public CWizPage {
public:
    // step: the page's number in its road; suffix: "" or "(b)" for the manual gateway page;
    // the header title's string ids by mode.
    CStandInPage(int step, const char* suffix, UINT upgradeTitleId, UINT restoreTitleId);
    BOOL OnSetActive() override;
    // The step cannot be done, so the wizard does not go past it.
    LRESULT OnWizardNext() override { return -1; }

    // "Entered Page <step><suffix> of <9 or 2>", by the sheet's mode.
    CString EntryLogLine() const override;

    // What reached the page from the sheet; the sheet's tests read it.
    struct Heard {
        int entryChanged = 0;
        int entryReleased = 0;
        int convertMessages = 0;
        int transfers = 0;
        XferEntryStatus* lastTransfer = nullptr;
    };
    const Heard& GetHeard() const { return m_heard; }
    void OnEntryChanged(CGatewayEntry*) override { ++m_heard.entryChanged; }
    void OnEntryReleased(CGatewayEntry*) override { ++m_heard.entryReleased; }
    void OnConvertMessage(const char*) override { ++m_heard.convertMessages; }
    void OnTransferEvent(XferEntryStatus* record) override {
        ++m_heard.transfers;
        m_heard.lastTransfer = record;
    }

private:
    int m_step;
    CString m_suffix;
    UINT m_upgradeTitleId;
    UINT m_restoreTitleId;
    Heard m_heard;
};
