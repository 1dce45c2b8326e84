// Windows of the class library on Qt 6 Widgets: every CWnd stands for one widget and has a
// message-loop handle, so PostMessage, window timers and WM_USER reach it on the UI thread.
#pragma once

#include <memory>

#include "platform/CString.h"
#include "platform/ui/UiTypes.h"

class QWidget;
class CDC;
class CFont;
class CWnd;

namespace fl {
// Makes the Qt GUI application (before anything else makes a headless one) and starts the
// message loop on it. Call once on the UI thread before the first window.
void EnsureUiApplication();
struct WndState;
// Clicks the window at a point of its client area as the user would (tests of pages), with
// the keys of `modifiers` held (MOD_CONTROL: a Ctrl+click).
void ClickAt(CWnd* wnd, POINT point, bool right = false, bool doubleClick = false, UINT modifiers = 0);
// Presses and releases a key (VK_RETURN, VK_ESCAPE, VK_TAB, VK_SPACE, the arrows, a letter
// or digit) in the window itself.
void PressKey(CWnd* wnd, UINT virtualKey);
// Types the text into the control of the window that has the focus (the window's own
// focus control when none has), one key per character; '\b' is Backspace, '\t' Tab.
void TypeText(CWnd* wnd, const char* text);
// Pastes the text there as the user would: onto the clipboard, then Ctrl+V.
void PasteText(CWnd* wnd, const char* text);
// Asks the window to close as its title bar's close box does (tests).
void RequestClose(CWnd* wnd);
// The text shown while the pointer rests on the window (empty: none).
void SetToolTip(CWnd* wnd, const char* text);
CString GetToolTip(const CWnd* wnd);
// The height in pixels the window's text needs at the window's present width: every line of
// a label that wraps (0 for a window without text).
int TextHeightForWidth(const CWnd* wnd);
}  // namespace fl

class CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    static CWnd* FromHandle(HWND hwnd);

    CWnd* GetParent() const;
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;

    void SetWindowText(const char* text);
    void GetWindowText(CString& text) const;
    CString GetWindowTextString() const;
    int GetWindowTextLength() const;
    void SetDlgItemText(int id, const char* text);
    void GetDlgItemText(int id, CString& text) const;

    BOOL EnableWindow(BOOL enable = TRUE);   // the previous state: nonzero when it was disabled
    BOOL IsWindowEnabled() const;
    BOOL ShowWindow(int cmd);                 // nonzero when it was visible
    BOOL IsWindowVisible() const;
    CWnd* SetFocus();
    static CWnd* GetFocus();
    void SetFont(CFont* font, BOOL redraw = TRUE);

    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
    void UpdateWindow();
    void RedrawWindow();

    void GetClientRect(LPRECT rect) const;
    void GetWindowRect(LPRECT rect) const;   // in screen coordinates
    void ScreenToClient(LPRECT rect) const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);

    DWORD GetStyle() const { return m_style; }
    BOOL ModifyStyle(DWORD remove, DWORD add);

    // Window timers: OnTimer(id) every elapse ms on the installed time source.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr);
    BOOL KillTimer(UINT_PTR id);

    BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);

    BOOL DestroyWindow();
    // Saves what the window shows as a PNG file (tests and screenshots).
    BOOL SaveImage(const char* pngPath);
    // Draws what the window shows into the context at its origin.
    BOOL PrintWindow(CDC* dc);

    // Window messages that reach this window (posted, sent, timers).
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual void OnTimer(UINT_PTR id);
    // A control of this window: LOWORD(wParam) the id, HIWORD(wParam) the notification code.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Background painting; FALSE lets the window paint its default background.
    virtual BOOL OnEraseBkgnd(CDC* dc);
    // Painting of controls that draw themselves; FALSE leaves it to the control.
    virtual BOOL OnPaint(CDC* dc);

    // The widget behind the window; null when the window does not exist.
    QWidget* Widget() const;
    // Binds this object to an existing widget (dialog controls); false when it is bound already.
    bool Attach(QWidget* widget, DWORD style, int id);
    void Detach();
    // The class library's names for binding to a dialog's control.
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    BOOL SubclassWindow(HWND hwnd);
    static CWnd* FromWidget(const QWidget* widget);
    fl::WndState* State() const { return state_.get(); }

protected:
    // Called after Attach, for controls that must hook their widget.
    virtual void OnAttached() {}
    // Called after SetWindowText changed the text.
    virtual void OnTextChanged() {}
    // Called after ModifyStyle changed the style bits.
    virtual void OnStyleChanged(DWORD) {}
    // Sends a notification to the parent's OnNotify; the parent's result.
    LRESULT NotifyParent(UINT code, NMHDR* header = nullptr);
    void CommandParent(UINT code);

    DWORD m_style = 0;
    int m_id = 0;

private:
    std::unique_ptr<fl::WndState> state_;
};

// A font of the system's sans family with the given height (negative: character height in
// pixels, as the platform took it) and weight (400 normal, 700 bold).
// The dialog base units of the layouts' font: average character width (low word) and
// height (high word) in pixels.
LONG GetDialogBaseUnits();

class CFont {
public:
    CFont();
    ~CFont();
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                    BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                    BYTE quality, BYTE pitchAndFamily, const char* faceName);
    BOOL CreatePointFont(int pointSizeTenths, const char* faceName);
    BOOL DeleteObject();
    bool IsCreated() const { return created_; }
    int Height() const { return pixelHeight_; }
    int Weight() const { return weight_; }

private:
    bool created_ = false;
    int pixelHeight_ = 11;
    int weight_ = 400;
};

enum : int { FW_NORMAL = 400, FW_BOLD = 700 };
enum : BYTE { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, OUT_DEFAULT_PRECIS = 0, CLIP_DEFAULT_PRECIS = 0,
              DEFAULT_QUALITY = 0, DEFAULT_PITCH = 0, FF_SWISS = 0x20 };
