// The base of every wizard page: a header strip with a bold title and a plain subtitle,
// and the four notifications the sheet passes on from entries, converter and transfers.
#pragma once

#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/PropertySheet.h"

class CGatewayEntry;
struct XferEntryStatus;
class CDC;

// The package path edit and its Browse button, the same on every page that has them.
enum : int { IDC_PACKAGE_PATH = 1004, IDC_BROWSE_PACKAGE = 1005 };

// A text of the string table (empty when there is none).
CString LoadText(UINT id);

// The header strip's bitmap.
constexpr UINT IDB_HEADER = 153;

class CWizPage : public CPropertyPage {
public:
    explicit CWizPage(UINT templateId);
    ~CWizPage() override;

    // Shown at once when the header exists, else when the page is first made.
    void SetHeaderText(const char* title, const char* subtitle);
    const CString& GetTitle() const { return m_title; }
    const CString& GetSubtitle() const { return m_subtitle; }

    virtual void OnEntryReleased(CGatewayEntry* entry);
    virtual void OnEntryChanged(CGatewayEntry* entry);
    virtual void OnConvertMessage(const char* message);
    // record is null when the page starts its own work.
    virtual void OnTransferEvent(XferEntryStatus* record);
    // The line the page writes to the day's log when it is entered.
    virtual CString EntryLogLine() const { return CString(); }

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnEraseBkgnd(CDC* dc) override;

    CWnd* GetTitleStatic() const { return m_titleStatic.get(); }
    CWnd* GetSubtitleStatic() const { return m_subtitleStatic.get(); }
    const CFont* GetTitleFont() const { return m_titleFont.get(); }

protected:
    // The activation every page shares: buttons, header texts, the log line.
    void ActivatePage(DWORD wizardButtons, const char* title, const char* subtitle, const char* logLine);
    // Paints the bitmap at the top-left corner, its last column continued to the right edge,
    // and the rest of the page in the colour.
    BOOL PaintBitmap(CDC* dc, UINT bitmapId, COLORREF rest);

private:
    CString m_title;
    CString m_subtitle;
    std::unique_ptr<CFont> m_titleFont;
    std::unique_ptr<CFont> m_subtitleFont;
    std::unique_ptr<CStatic> m_titleStatic;
    std::unique_ptr<CStatic> m_subtitleStatic;
};
