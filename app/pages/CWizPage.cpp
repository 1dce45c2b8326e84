/*
 * Gives wizard pages their shared header and background. Header texts are kept in members, so they
 * can be set before the page's window exists; OnInitDialog then creates the two statics from them,
 * and later changes go straight to the windows. The notification handlers do nothing here, so a
 * page overrides just those it needs.
 */
#include "app/pages/CWizPage.h"

#include <algorithm>

#include "app/CWizardApp.h"
#include "platform/Resources.h"
#include "platform/ui/DC.h"

namespace {
// Both statics get this same id, so a lookup by id cannot tell them apart; they are reached
// through their members.
constexpr UINT kHeaderStaticId = 0xFFFF;
// Character height of both header fonts, in pixels.
constexpr int kHeaderFontHeight = -11;
const char kHeaderFontFace[] = "MS Sans Serif";
}  // namespace

CWizPage::CWizPage(UINT templateId) : CPropertyPage(templateId) {}

CWizPage::~CWizPage() = default;

void CWizPage::SetHeaderText(const char* title, const char* subtitle) {
    m_title = title;
    m_subtitle = subtitle;
    // Before OnInitDialog has made both statics the texts are only stored, and creation picks them
    // up.
    if (m_titleStatic && m_subtitleStatic && m_titleStatic->GetSafeHwnd() && m_subtitleStatic->GetSafeHwnd()) {
        m_titleStatic->SetWindowText(m_title);
        m_subtitleStatic->SetWindowText(m_subtitle);
    }
}

void CWizPage::OnEntryReleased(CGatewayEntry*) {}
void CWizPage::OnEntryChanged(CGatewayEntry*) {}
void CWizPage::OnConvertMessage(const char*) {}
void CWizPage::OnTransferEvent(XferEntryStatus*) {}

BOOL CWizPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    RECT page;
    GetClientRect(&page);
    const int left = page.left;
    const int right = page.right;
    // Pixels per horizontal dialog unit, rounded down and used for vertical distances too. With a
    // base width of 8, u is 2: on a page 600 wide with left at 0, the title spans x 28 to 572 and
    // the subtitle 64 to 386.
    const int u = LOWORD(GetDialogBaseUnits()) / 4;

    // A page made again (after it left the page list) gets new statics.
    m_titleStatic = std::make_unique<CStatic>();
    m_subtitleStatic = std::make_unique<CStatic>();
    RECT titleRect = {left + 14 * u, 5 * u, right - 2 * left - 14 * u, 23 * u};
    m_titleStatic->Create(m_title, WS_CHILD | WS_VISIBLE, titleRect, this, kHeaderStaticId);
    RECT subtitleRect = {left + 32 * u, 22 * u, right - 2 * left - 32 * u - 150, 50 * u};
    m_subtitleStatic->Create(m_subtitle, WS_CHILD | WS_VISIBLE, subtitleRect, this, kHeaderStaticId);

    // The fonts are made once and reused when the page is made again. The statics use them without
    // owning them, so the fonts must outlive the statics; the members' order in the class ensures
    // this at destruction.
    if (!m_subtitleFont) {
        m_subtitleFont = std::make_unique<CFont>();
        m_subtitleFont->CreateFont(kHeaderFontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                   CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, kHeaderFontFace);
    }
    if (!m_titleFont) {
        m_titleFont = std::make_unique<CFont>();
        m_titleFont->CreateFont(kHeaderFontHeight, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, kHeaderFontFace);
    }
    m_subtitleStatic->SetFont(m_subtitleFont.get());
    m_titleStatic->SetFont(m_titleFont.get());
    return TRUE;
}

BOOL CWizPage::OnSetActive() {
    // The sheet leaves no margin: the page fills the sheet's page area.
    return CPropertyPage::OnSetActive();
}

BOOL CWizPage::OnEraseBkgnd(CDC* dc) { return PaintBitmap(dc, IDB_HEADER, GetSysColor(COLOR_3DFACE)); }

BOOL CWizPage::PaintBitmap(CDC* dc, UINT bitmapId, COLORREF rest) {
    CBitmap bitmap;
    // On failure nothing is painted, and OnEraseBkgnd passes the FALSE on to report the background
    // as not erased.
    if (!dc || !bitmap.LoadBitmap(bitmapId)) return FALSE;
    RECT client;
    GetClientRect(&client);
    BITMAP info;
    bitmap.GetBitmap(&info);
    dc->FillSolidRect(&client, rest);
    CDC memory;
    memory.CreateCompatibleDC(dc);
    memory.SelectObject(&bitmap);
    // Copies no more than both page and picture hold. With a page 500 wide and a picture 480 wide,
    // 480 columns are copied here and the loop below repeats column 479 at x 480 to 499.
    const int width = std::min<int>(client.right - client.left, info.bmWidth);
    const int height = std::min<int>(client.bottom - client.top, info.bmHeight);
    dc->BitBlt(0, 0, width, height, &memory, 0, 0, SRCCOPY);
    // A page area wider than the picture: its last column goes on to the right edge, so a
    // band across the top (the header's) spans the whole page.
    for (int x = width; x < client.right - client.left && width > 0; ++x)
        dc->BitBlt(x, 0, 1, height, &memory, width - 1, 0, SRCCOPY);
    return TRUE;
}

void CWizPage::ActivatePage(DWORD wizardButtons, const char* title, const char* subtitle, const char* logLine) {
    // A page without a sheet still gets its header texts and log line.
    if (CPropertySheet* sheet = GetSheet()) sheet->SetWizardButtons(wizardButtons);
    SetHeaderText(title, subtitle);
    CWizardApp::Log(logLine);
}

CString LoadText(UINT id) {
    CString text;
    LoadString(id, text);
    return text;
}
