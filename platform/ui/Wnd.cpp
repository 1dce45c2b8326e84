/*
 * Gives window objects in the platform's style their behaviour on top of Qt widgets. Attach ties
 * an object to a widget through a pointer kept as a widget property, and gives it a message handle
 * whose messages arrive in WindowProc. The handle map, guarded by a lock, leads from a handle back
 * to its object, and Detach undoes each of these ties. Text, state, geometry and painting calls go
 * straight to the widget and do little or nothing when there is none. Controls report to the
 * nearest parent window by direct calls, and the helpers for tests send Qt events synchronously.
 */
#include "platform/ui/Wnd.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QStyleFactory>
#include <QVariant>

#include <mutex>
#include <unordered_map>

#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DC.h"
#include "platform/ui/WndInternal.h"

namespace {

// Dynamic properties set on the widgets: the address of the bound CWnd, the control id, and the
// text as it was given, before any mnemonic marks were taken out for display.
const char kWndProperty[] = "flWnd";
const char kIdProperty[] = "flId";
const char kTextProperty[] = "flText";

std::mutex& HandleLock() {
    static std::mutex lock;
    return lock;
}

// The map is allocated once and never deleted, so a window with static lifetime can still remove
// its entry while the program exits. Hold HandleLock around each access.
std::unordered_map<HWND, CWnd*>& Handles() {
    static auto* handles = new std::unordered_map<HWND, CWnd*>;
    return *handles;
}

}  // namespace

// The layouts were drawn for an 8-point font whose average character is 6 pixels wide
// and 13 high: a dialog unit is a quarter of the one and an eighth of the other.
constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;

// With 6 and 13 the result is 13 * 65536 + 6 = 851974.
LONG GetDialogBaseUnits() { return static_cast<LONG>((kBaseUnitY << 16) | kBaseUnitX); }

namespace fl {

// QApplication keeps references to argc and argv for its whole life, which is why they are static.
// An application object that exists already is kept as it is, without this style and font; the
// message loop is ensured either way.
void EnsureUiApplication() {
    static int argc = 1;
    static char name[] = "ferrylift";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        new QApplication(argc, argv);
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QApplication::setFont(DialogFont());
    }
    EnsureMessageLoop();
}

// Text is read as UTF-8 first; if that yields a replacement character, the whole text is read
// again as Latin-1. A lone byte E9 is not valid UTF-8 and so becomes é. Null gives a null string.
QString ToQt(const char* text) {
    if (!text) return QString();
    QByteArray bytes(text);
    QString utf8 = QString::fromUtf8(bytes);
    return utf8.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(bytes) : utf8;
}

CString FromQt(const QString& text) {
    QByteArray bytes = text.toUtf8();
    return CString(bytes.constData(), static_cast<int>(bytes.size()));
}

// A single mark is dropped and the character after it copied unseen, so a doubled mark leaves one:
// "&Save" gives "Save" and "A && B" gives "A & B". A mark at the very end has nothing to follow it
// and is dropped.
QString WithoutMnemonics(const QString& text) {
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 >= text.size()) break;
            ++i;
        }
        out += text[i];
    }
    return out;
}

QFont DialogFont() {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(10);
    return font;
}

// Adding half the divisor before dividing rounds non-negative values to the nearest pixel: 7 units
// across are (42 + 2) / 4 = 11, and 14 units down are (182 + 4) / 8 = 23.
int DluToPixelsX(int dlu) { return (dlu * kBaseUnitX + 2) / 4; }
int DluToPixelsY(int dlu) { return (dlu * kBaseUnitY + 4) / 8; }

// 0 stands for "no id", both for a null widget and for one that was never given an id. GetDlgItem
// relies on this and refuses to look for 0.
int ControlId(const QWidget* widget) {
    QVariant v = widget ? widget->property(kIdProperty) : QVariant();
    return v.isValid() ? v.toInt() : 0;
}

void SetControlId(QWidget* widget, int id) { widget->setProperty(kIdProperty, id); }

}  // namespace fl

// Detach cuts the connections recorded here. A handler that captures the CWnd must be recorded, or
// it could still run after the object is gone.
void fl::TrackConnection(CWnd* wnd, QMetaObject::Connection connection) {
    wnd->State()->tracked.push_back(connection);
}

// The state exists as long as the object does, bound or not, so Widget() and Detach need no check
// for it.
CWnd::CWnd() : state_(new fl::WndState) {}

// The widget is released, not deleted; it stays with its Qt parent. DestroyWindow is the call that
// deletes it.
CWnd::~CWnd() { Detach(); }

// The lock protects the map, not the window: the pointer is good only while its owner keeps the
// object alive.
CWnd* CWnd::FromHandle(HWND hwnd) {
    std::lock_guard<std::mutex> guard(HandleLock());
    auto it = Handles().find(hwnd);
    return it == Handles().end() ? nullptr : it->second;
}

CWnd* CWnd::FromWidget(const QWidget* widget) {
    if (!widget) return nullptr;
    QVariant v = widget->property(kWndProperty);
    return v.isValid() ? reinterpret_cast<CWnd*>(v.value<quintptr>()) : nullptr;
}

QWidget* CWnd::Widget() const { return state_->widget.data(); }

// A widget has at most one CWnd: an earlier one is detached first and loses its handle, while the
// widget lives on. The style is only recorded here, not applied. OnAttached comes last so that
// overrides find widget, id and handle in place.
bool CWnd::Attach(QWidget* widget, DWORD style, int id) {
    if (!widget || Widget()) return false;
    if (CWnd* previous = FromWidget(widget)) previous->Detach();
    state_->widget = widget;
    m_style = style;
    m_id = id;
    widget->setProperty(kWndProperty, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
    if (id) fl::SetControlId(widget, id);
    // A widget destroyed with its parent takes the window with it.
    state_->destroyed = QObject::connect(widget, &QObject::destroyed, [this] {
        // The widget is already being destroyed at this point. Clearing the pointer first keeps
        // Detach from touching its properties.
        state_->widget = nullptr;
        Detach();
    });
    // WindowProc is virtual, so messages to the handle reach the override of a derived class.
    m_hWnd = fl::CreateMessageTarget([this](HWND, UINT msg, WPARAM w, LPARAM l) { return WindowProc(msg, w, l); });
    {
        std::lock_guard<std::mutex> guard(HandleLock());
        Handles()[m_hWnd] = this;
    }
    OnAttached();
    return true;
}

// Takes the control over from the CWnd that GetDlgItem finds. That object stays alive but is left
// without widget and handle, and this one goes on with the same style and id.
BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    CWnd* item = parent ? parent->GetDlgItem(static_cast<int>(id)) : nullptr;
    return item && item != this && Attach(item->Widget(), item->GetStyle(), static_cast<int>(id));
}

// The window taken over loses its message target and this object gets one of its own, so use
// m_hWnd afterwards rather than the handle passed in.
BOOL CWnd::SubclassWindow(HWND hwnd) {
    CWnd* existing = FromHandle(hwnd);
    return existing && existing != this && Attach(existing->Widget(), existing->GetStyle(), existing->GetDlgCtrlID());
}

// May be called repeatedly: the second call finds no widget, no handle and no connections. The
// destroyed signal is disconnected first, so a later deletion of the widget cannot call back into
// this object.
void CWnd::Detach() {
    QObject::disconnect(state_->destroyed);
    for (const QMetaObject::Connection& c : state_->tracked) QObject::disconnect(c);
    state_->tracked.clear();
    if (QWidget* w = state_->widget.data()) {
        // The mark is removed only if it still names this object. Setting an invalid QVariant
        // removes the property, which FromWidget reads as "no window".
        if (FromWidget(w) == this) w->setProperty(kWndProperty, QVariant());
    }
    state_->widget = nullptr;
    if (m_hWnd) {
        // The handle lock is taken only after the message target is gone, so it is not held during
        // that call.
        fl::DestroyMessageTarget(m_hWnd);
        std::lock_guard<std::mutex> guard(HandleLock());
        Handles().erase(m_hWnd);
        m_hWnd = nullptr;
    }
}

// The pointer is fetched before Detach clears it, and Detach runs before the deletion so that the
// destroyed signal finds no connection. Child widgets die with this one, and their windows detach
// through their own destroyed handlers.
BOOL CWnd::DestroyWindow() {
    QWidget* w = Widget();
    if (!w) return FALSE;
    Detach();
    delete w;
    return TRUE;
}

// Walks up past widgets without a CWnd, such as plain containers, to the nearest one that has it.
CWnd* CWnd::GetParent() const {
    QWidget* w = Widget();
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (CWnd* wnd = FromWidget(p)) return wnd;
    return nullptr;
}

// A child must have both the id and a bound CWnd to count. If several children share an id, the
// first in child order wins.
CWnd* CWnd::GetDlgItem(int id) const {
    QWidget* w = Widget();
    if (!w || id == 0) return nullptr;
    // Like the platform, only the window's own children: the sheet's buttons, not a page's.
    for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (fl::ControlId(child) == id && FromWidget(child)) return FromWidget(child);
    return nullptr;
}

int CWnd::GetDlgCtrlID() const { return m_id; }

// The text is stored unchanged before the widget shows it, because labels and group boxes may
// display it without marks: after "&Name" a group box shows "Name", yet GetWindowText returns
// "&Name". A label with a picture keeps the picture, and a combo box that is not editable keeps
// its selection; for both only the stored text changes.
void fl::SetWidgetText(QWidget* w, const QString& t) {
    w->setProperty(kTextProperty, t);
    if (auto* label = qobject_cast<QLabel*>(w)) {
        // A label that names a control keeps its mnemonic mark: it draws it underlined.
        if (label->pixmap().isNull()) label->setText(label->buddy() ? t : fl::WithoutMnemonics(t));
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(t);
    } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
        line->setText(t);
        line->setCursorPosition(0);   // the platform showed the start of a long text
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        plain->setPlainText(QString(t).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->isEditable()) combo->setEditText(t);
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
        box->setTitle(fl::WithoutMnemonics(t));
    } else {
        w->setWindowTitle(t);
    }
}

void fl::RequestClose(CWnd* wnd) {
    if (QWidget* w = wnd ? wnd->Widget() : nullptr) w->close();
}

void fl::SetToolTip(CWnd* wnd, const char* text) {
    if (QWidget* w = wnd ? wnd->Widget() : nullptr) w->setToolTip(fl::ToQt(text));
}

CString fl::GetToolTip(const CWnd* wnd) {
    QWidget* w = wnd ? wnd->Widget() : nullptr;
    return w ? fl::FromQt(w->toolTip()) : CString();
}

// For a wrapping label the answer depends on its present width, so set the width before asking.
int fl::TextHeightForWidth(const CWnd* wnd) {
    QWidget* w = wnd ? wnd->Widget() : nullptr;
    auto* label = qobject_cast<QLabel*>(w);
    if (!label || label->text().isEmpty()) return 0;
    return label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
}

// OnTextChanged runs after each call on an existing widget, even when the new text equals the old.
void CWnd::SetWindowText(const char* text) {
    QWidget* w = Widget();
    if (!w) return;
    fl::SetWidgetText(w, fl::ToQt(text));
    OnTextChanged();
}

// Controls whose text can change in use are asked directly. For the others the text stored by
// SetWidgetText comes before the window title, which keeps mnemonic marks intact.
void CWnd::GetWindowText(CString& text) const {
    QWidget* w = Widget();
    if (!w) {
        text.Empty();
        return;
    }
    QString t;
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        t = line->text();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        // Edit controls of the platform give their lines ended by CR LF.
        t = plain->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        t = combo->currentText();
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        t = button->text();
    } else if (w->property(kTextProperty).isValid()) {
        t = w->property(kTextProperty).toString();
    } else {
        t = w->windowTitle();
    }
    text = fl::FromQt(t);
}

CString CWnd::GetWindowTextString() const {
    CString text;
    GetWindowText(text);
    return text;
}

// Counts the converted text, so each line end of a multi-line edit counts as CR and LF.
int CWnd::GetWindowTextLength() const { return GetWindowTextString().GetLength(); }

void CWnd::SetDlgItemText(int id, const char* text) {
    if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
}

// A missing control empties the text, so the caller does not go on with an old value.
void CWnd::GetDlgItemText(int id, CString& text) const {
    CWnd* item = GetDlgItem(id);
    if (item)
        item->GetWindowText(text);
    else
        text.Empty();
}

// Qt also reports a widget as disabled when its parent is, so the result can be TRUE for a control
// that was not disabled itself. m_style is left alone.
BOOL CWnd::EnableWindow(BOOL enable) {
    QWidget* w = Widget();
    if (!w) return FALSE;
    BOOL wasDisabled = !w->isEnabled();
    w->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const {
    QWidget* w = Widget();
    return w && w->isEnabled();
}

// Every command except SW_HIDE shows the widget. The result looks at the widget's own hidden flag,
// as IsWindowVisible does, and m_style is left alone.
BOOL CWnd::ShowWindow(int cmd) {
    QWidget* w = Widget();
    if (!w) return FALSE;
    BOOL wasVisible = !w->isHidden();
    w->setVisible(cmd != SW_HIDE);
    return wasVisible;
}

// Visible means not hidden itself: a control of a page that is not on screen still counts.
BOOL CWnd::IsWindowVisible() const {
    QWidget* w = Widget();
    return w && !w->isHidden();
}

// The previous window must be read before the focus moves.
CWnd* CWnd::SetFocus() {
    CWnd* previous = GetFocus();
    if (QWidget* w = Widget()) w->setFocus(Qt::OtherFocusReason);
    return previous;
}

// The focus may sit in an inner widget of a control, so the search climbs to the nearest widget
// with a CWnd.
CWnd* CWnd::GetFocus() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (CWnd* wnd = FromWidget(w)) return wnd;
    return nullptr;
}

// Height and weight are copied into a new QFont, so the CFont need not outlive the call. Bold
// starts at FW_BOLD: 600 is drawn normal, 700 bold.
void CWnd::SetFont(CFont* font, BOOL redraw) {
    QWidget* w = Widget();
    if (!w || !font) return;
    QFont f = fl::DialogFont();
    f.setPixelSize(font->Height());
    f.setBold(font->Weight() >= FW_BOLD);
    w->setFont(f);
    if (redraw) w->update();
}

namespace {
// What a list or a multi-line edit paints on is its viewport, whose coordinates its items use.
QWidget* PaintTarget(QWidget* w) {
    auto* area = qobject_cast<QAbstractScrollArea*>(w);
    return area ? area->viewport() : w;
}
}  // namespace

// Only schedules a repaint; Qt merges several requests into one. UpdateWindow paints at once.
void CWnd::Invalidate(BOOL) {
    if (QWidget* w = Widget()) PaintTarget(w)->update();
}

// Qt takes a width and height where RECT has exclusive edges: {10, 20, 30, 50} becomes 20 by 30 at
// (10, 20). A null rect means the whole target.
void CWnd::InvalidateRect(LPCRECT rect, BOOL) {
    QWidget* w = Widget() ? PaintTarget(Widget()) : nullptr;
    if (!w) return;
    if (rect)
        w->update(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top));
    else
        w->update();
}

void CWnd::UpdateWindow() {
    if (QWidget* w = Widget()) PaintTarget(w)->repaint();
}

void CWnd::RedrawWindow() { UpdateWindow(); }

void CWnd::GetClientRect(LPRECT rect) const {
    // A list or edit not shown yet has not laid out its viewport (Qt does that on the resize
    // event it sends at the first show): lay it out now, so a page's OnInitDialog measures the
    // control at its size, as it does on a page shown before.
    if (QWidget* own = Widget(); own && qobject_cast<QAbstractScrollArea*>(own) &&
                                 own->testAttribute(Qt::WA_PendingResizeEvent)) {
        // The invalid old size tells the widget it had none before. The pending flag is not
        // cleared here, so another call before the first show lays out again.
        QResizeEvent resize(own->size(), QSize());
        QCoreApplication::sendEvent(own, &resize);
    }
    QWidget* w = Widget() ? PaintTarget(Widget()) : nullptr;
    *rect = w ? RECT{0, 0, w->width(), w->height()} : RECT{0, 0, 0, 0};
}

void CWnd::GetWindowRect(LPRECT rect) const {
    QWidget* w = Widget();
    if (!w) {
        *rect = RECT{0, 0, 0, 0};
        return;
    }
    QPoint p = w->mapToGlobal(QPoint(0, 0));
    *rect = RECT{p.x(), p.y(), p.x() + w->width(), p.y() + w->height()};
}

// Only the top left corner is mapped, and both corners move by the same distance, so the size
// stays. For a client area at (100, 50) on screen, {110, 60, 130, 80} becomes {10, 10, 30, 30}.
void CWnd::ScreenToClient(LPRECT rect) const {
    QWidget* w = Widget();
    if (!w) return;
    QPoint p = w->mapFromGlobal(QPoint(rect->left, rect->top));
    int dx = p.x() - rect->left, dy = p.y() - rect->top;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
}

// The position is relative to the parent widget, or to the screen for a top-level window.
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL) {
    if (QWidget* w = Widget()) w->setGeometry(x, y, width, height);
}

// The rect must not be null.
void CWnd::MoveWindow(LPCRECT rect, BOOL repaint) {
    MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

// Bits are removed before others are added, so a bit named in both ends up set. The visible and
// disabled bits are applied to the widget whenever they are named, even if unchanged, since
// ShowWindow and EnableWindow do not update m_style. Other bits have an effect only through
// OnStyleChanged, which gets the old style.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add) {
    DWORD before = m_style;
    m_style = (m_style & ~remove) | add;
    if (QWidget* w = Widget()) {
        if ((remove | add) & WS_VISIBLE) w->setVisible((m_style & WS_VISIBLE) != 0);
        if ((remove | add) & WS_DISABLED) w->setEnabled((m_style & WS_DISABLED) == 0);
    }
    if (before != m_style) OnStyleChanged(before);
    return before != m_style;
}

// The leading :: picks the free function, which the member of the same name would otherwise hide.
// Without a handle no timer starts and the result is 0.
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    return m_hWnd ? ::SetTimer(m_hWnd, id, elapseMs, proc) : 0;
}

BOOL CWnd::KillTimer(UINT_PTR id) { return m_hWnd ? ::KillTimer(m_hWnd, id) : FALSE; }

BOOL CWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) { return ::PostMessage(m_hWnd, msg, wParam, lParam); }

LRESULT CWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) { return ::SendMessage(m_hWnd, msg, wParam, lParam); }

int CWnd::MessageBox(const char* text, const char* caption, UINT type) {
    return fl::ShowMessageBox(this, text, caption, type);
}

// The widget is rendered into a pixmap, so other windows lying over it do not show in the picture.
BOOL CWnd::SaveImage(const char* pngPath) {
    QWidget* w = Widget();
    return w && w->grab().save(fl::ToQt(pngPath), "PNG");
}

// The point is in the coordinates of the viewport for lists and multi-line edits, as in
// GetClientRect. The events are handled before the call returns.
void fl::ClickAt(CWnd* wnd, POINT point, bool right, bool doubleClick, UINT modifiers) {
    QWidget* w = wnd && wnd->Widget() ? PaintTarget(wnd->Widget()) : nullptr;
    if (!w) return;
    QPoint at(point.x, point.y);
    Qt::MouseButton button = right ? Qt::RightButton : Qt::LeftButton;
    Qt::KeyboardModifiers keys;
    if (modifiers & MOD_ALT) keys |= Qt::AltModifier;
    if (modifiers & MOD_CONTROL) keys |= Qt::ControlModifier;
    if (modifiers & MOD_SHIFT) keys |= Qt::ShiftModifier;
    auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, keys);
        QApplication::sendEvent(w, &event);
    };
    // Qt expects the buttons still held after the event, so a press names the button and a release
    // names none. A double click is press, release, double click, release.
    send(QEvent::MouseButtonPress, button);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    if (doubleClick) {
        send(QEvent::MouseButtonDblClick, button);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
    }
}

// The Qt key of a virtual key the test helpers press (0: none): the named keys, letters and
// digits (a letter is its upper-case character).
int fl::QtKeyOf(UINT virtualKey) {
    static const struct {
        UINT vk;
        int key;
    } kKeys[] = {{VK_TAB, Qt::Key_Tab},   {VK_RETURN, Qt::Key_Return}, {VK_ESCAPE, Qt::Key_Escape},
                 {VK_SPACE, Qt::Key_Space}, {VK_LEFT, Qt::Key_Left},   {VK_UP, Qt::Key_Up},
                 {VK_RIGHT, Qt::Key_Right}, {VK_DOWN, Qt::Key_Down}};
    for (const auto& k : kKeys)
        if (k.vk == virtualKey) return k.key;
    // Qt's key codes for upper-case letters and digits equal their character codes, so the value
    // passes through unchanged.
    if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9')) return int(virtualKey);
    return 0;
}

// The key goes to the window's own widget wherever the focus is, without text or modifiers;
// TypeText goes to the focused control instead.
void fl::PressKey(CWnd* wnd, UINT virtualKey) {
    QWidget* w = wnd ? wnd->Widget() : nullptr;
    const int key = QtKeyOf(virtualKey);
    if (!w || !key) return;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// The widget of the window (or inside it) that keys reach. A user types into the active
// window: focus changes (Tab) reach the controls as they do on a desktop.
QWidget* fl::KeyTarget(CWnd* wnd) {
    QWidget* w = wnd ? wnd->Widget() : nullptr;
    if (!w) return nullptr;
    if (QApplication::activeWindow() != w->window()) QApplication::setActiveWindow(w->window());
    // The focus widget Qt remembers may lie outside this window, for instance in a sibling. Then
    // the window takes the focus itself, and the result is read again because a focus proxy may
    // pass it on. If it still lies outside, the window's own widget gets the keys.
    QWidget* focus = w->focusWidget();
    if (!focus || (focus != w && !w->isAncestorOf(focus))) {
        w->setFocus(Qt::OtherFocusReason);
        focus = w->focusWidget();
    }
    return focus && (focus == w || w->isAncestorOf(focus)) ? focus : w;
}

namespace {
void SendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}
}  // namespace

void fl::TypeText(CWnd* wnd, const char* text) {
    for (const char* p = text; p && *p; ++p) {
        // The focus may move while typing (an address field moves on by itself).
        QWidget* target = KeyTarget(wnd);
        if (!target) return;
        const char c = *p;
        if (c == '\b') {
            SendKey(target, Qt::Key_Backspace, Qt::NoModifier, QString());
            continue;
        }
        if (c == '\t') {
            SendKey(target, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
            continue;
        }
        // The key code ignores case while the text keeps it: 'b' is sent as Key_B with the text
        // "b". No Shift is reported for capitals.
        int key = static_cast<unsigned char>(c);
        if (c >= 'a' && c <= 'z') key = c - 'a' + Qt::Key_A;
        SendKey(target, key, Qt::NoModifier, QString(QLatin1Char(c)));
    }
}

// Replaces whatever the clipboard held, but only once a target is found. It must be filled before
// the key is sent, as the paste happens during that call. The text \x16 is the character Ctrl+V
// stands for: 'V' (0x56) less 0x40.
void fl::PasteText(CWnd* wnd, const char* text) {
    QWidget* target = KeyTarget(wnd);
    if (!target) return;
    QGuiApplication::clipboard()->setText(ToQt(text));
    SendKey(target, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
}

// DrawChildren without the background flag leaves what the context already holds visible behind
// the window.
BOOL CWnd::PrintWindow(CDC* dc) {
    QWidget* w = Widget();
    if (!w || !dc || !dc->Painter()) return FALSE;
    w->render(dc->Painter(), QPoint(0, 0), QRegion(), QWidget::DrawChildren);
    return TRUE;
}

// For WM_NOTIFY the value the handler stored is returned, not its BOOL. NotifyParent and
// CommandParent call the parent's handlers directly, so an override of this method does not see
// those notifications.
LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        return 0;
    case WM_COMMAND:
        return OnCommand(wParam, lParam);
    case WM_NOTIFY: {
        LRESULT result = 0;
        OnNotify(wParam, lParam, &result);
        return result;
    }
    default:
        return 0;
    }
}

void CWnd::OnTimer(UINT_PTR) {}

BOOL CWnd::OnCommand(WPARAM, LPARAM) { return FALSE; }

BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*) { return FALSE; }

BOOL CWnd::OnEraseBkgnd(CDC*) { return FALSE; }

BOOL CWnd::OnPaint(CDC*) { return FALSE; }

// Fills the caller's header, which may be the start of a larger structure, or a local one if none
// is given. The parent handles it before this returns, so it must not keep the pointer. Without a
// parent the result is 0.
LRESULT CWnd::NotifyParent(UINT code, NMHDR* header) {
    NMHDR local{};
    NMHDR* h = header ? header : &local;
    h->hwndFrom = m_hWnd;
    h->idFrom = static_cast<UINT_PTR>(m_id);
    h->code = code;
    CWnd* parent = GetParent();
    LRESULT result = 0;
    if (parent) parent->OnNotify(static_cast<WPARAM>(m_id), reinterpret_cast<LPARAM>(h), &result);
    return result;
}

// The id and the code share one value, 16 bits each: id 5 with code 3 gives 0x00030005.
void CWnd::CommandParent(UINT code) {
    if (CWnd* parent = GetParent())
        parent->OnCommand(MAKEWPARAM(m_id, code), reinterpret_cast<LPARAM>(m_hWnd));
}

CFont::CFont() = default;
CFont::~CFont() = default;

// Only height and weight are used; the remaining arguments, the face name among them, have no
// effect. A font already created must go through DeleteObject first.
BOOL CFont::CreateFont(int height, int, int, int, int weight, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE,
                       const char*) {
    if (created_) return FALSE;
    // The layouts' 8-point font is 11 pixels tall; ours is drawn a pixel smaller to fit.
    int pixels = height < 0 ? -height : (height > 0 ? height * 3 / 4 : 11);
    // Height -13 gives 13 and then 12; height 16 is taken as a line height, giving 12 and then 11;
    // height 0 gives 11 and then 10. The result never falls below 1, which keeps the pixel size
    // valid for Qt.
    pixelHeight_ = pixels > 1 ? pixels - 1 : 1;
    weight_ = weight ? weight : FW_NORMAL;
    created_ = true;
    return TRUE;
}

// There are 720 tenths of a point and 96 pixels to the inch: 80 gives 80 * 96 / 720 = 10, and
// CreateFont then stores 9. The minus sign selects the character height, which is not scaled by
// 3/4.
BOOL CFont::CreatePointFont(int pointSizeTenths, const char* faceName) {
    return CreateFont(-(pointSizeTenths * 96 / 720), 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, faceName);
}

// Only the flag is cleared, so CreateFont may be called again. Widgets given this font keep
// theirs, since SetFont copied the values.
BOOL CFont::DeleteObject() {
    BOOL was = created_;
    created_ = false;
    return was;
}
