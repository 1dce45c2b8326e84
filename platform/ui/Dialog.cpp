/*
 * Builds a dialog window from a layout resource and moves values between its controls and the
 * dialog's members. CreateDialogWindow loads the layout, makes the widget and one control object
 * per layout entry, then runs OnInitDialog, whose UpdateData(FALSE) fills the controls. On OK,
 * UpdateData(TRUE) runs the same DoDataExchange the other way; a refused value leaves it by an
 * exception that UpdateData turns into FALSE, so the dialog stays open. OnCommand and OnNotify
 * look up handlers by id and code. DoModal adds a Qt event loop that ends through EndDialog.
 */
#include "platform/ui/Dialog.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <cstdlib>

#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DC.h"
#include "platform/ui/WndInternal.h"

namespace {

// Ends a data exchange that refused a value.
struct DataExchangeFailure {};

const char kNotANumber[] = "Please enter a positive whole number.";
const char kOutOfRange[] = "Please enter an integer between %u and %u.";
const char kTooLong[] = "Please enter no more than %d characters.";

// Shows the message before Fail moves the focus to the control. It does not return, and the
// callers rely on that to leave their member unwritten after a bad number.
void RefuseValue(CDataExchange* pDX, const CString& message) {
    AfxMessageBox(message, MB_ICONEXCLAMATION | MB_OK);
    pDX->Fail();
}

bool ParseUnsigned(const CString& text, UINT* value) {
    CString t = text;
    t.Trim();
    // 4294967295, the largest value, has ten digits, so longer text is refused even when it only
    // has leading zeros. Ten digits cannot overflow the 64-bit parse, which leaves 4294967296 to
    // the check below.
    if (t.IsEmpty() || t.GetLength() > 10) return false;
    for (int i = 0; i < t.GetLength(); ++i)
        if (t[i] < '0' || t[i] > '9') return false;
    unsigned long long v = std::strtoull(t.GetString(), nullptr, 10);
    if (v > 0xFFFFFFFFull) return false;
    *value = static_cast<UINT>(v);
    return true;
}

}  // namespace

namespace fl {

DialogWidget::DialogWidget(QWidget* parent, std::function<void()> onReject)
    : QDialog(parent), onReject_(std::move(onReject)) {
    // A QDialog is a window of its own even with a parent. Plain widget flags embed it, as a page
    // needs; DoModal puts the dialog flag back.
    if (parent) setWindowFlags(Qt::Widget);
}

void DialogWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    CDC dc(&painter);
    CWnd* wnd = CWnd::FromWidget(this);
    if (!wnd || !wnd->OnEraseBkgnd(&dc)) painter.fillRect(rect(), palette().window());
}

// Enter in a page presses the sheet's default button (Next or Finish).
void DialogWidget::keyPressEvent(QKeyEvent* event) {
    bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && window() != this) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DialogWidget::reject() {
    // Escape in a page is meant for the sheet around it.
    auto* top = qobject_cast<QDialog*>(window());
    if (top && top != this) {
        top->reject();
        return;
    }
    // The callback leads to OnCancel, which closes through done() and not reject(), so this does
    // not call itself again.
    if (onReject_)
        onReject_();
    else
        QDialog::reject();
}

QWidget* FirstTabStop(QWidget* dialog) {
    // The focus chain is a ring through the whole window, so it can pass widgets outside this
    // dialog, and the search ends on coming back to it. isVisibleTo is asked because isVisible
    // would be false while the dialog is not shown yet.
    for (QWidget* w = dialog->nextInFocusChain(); w && w != dialog; w = w->nextInFocusChain()) {
        if (!dialog->isAncestorOf(w) || w->focusProxy()) continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(dialog)) return w;
    }
    return nullptr;
}

void GiveDialogFocus(QWidget* control) {
    control->setFocus(Qt::TabFocusReason);
    QWidget* focused = control;
    while (focused->focusProxy()) focused = focused->focusProxy();
    // Also when the window is not active (it then hears of the focus only later).
    if (auto* line = qobject_cast<QLineEdit*>(focused)) line->selectAll();
}

}  // namespace fl

CWnd* CDataExchange::PrepareCtrl(int id) {
    m_idLastControl = id;
    return m_pDlgWnd ? m_pDlgWnd->GetDlgItem(id) : nullptr;
}

// Leaves the exchange by an exception that UpdateData catches, so call it only from within
// DoDataExchange. With no control prepared the id is still 0 and the focus stays where it is.
void CDataExchange::Fail() {
    if (m_pDlgWnd && m_idLastControl) {
        if (CWnd* control = m_pDlgWnd->GetDlgItem(m_idLastControl)) {
            control->SetFocus();
            if (auto* edit = dynamic_cast<CEdit*>(control)) edit->SetSel(0, -1);
        }
    }
    throw DataExchangeFailure();
}

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
    CWnd* control = pDX->PrepareCtrl(id);
    if (!control) return;
    if (pDX->m_bSaveAndValidate)
        control->GetWindowText(value);
    else
        control->SetWindowText(value);
}

void DDX_Text(CDataExchange* pDX, int id, UINT& value) {
    CWnd* control = pDX->PrepareCtrl(id);
    if (!control) return;
    if (pDX->m_bSaveAndValidate) {
        UINT parsed = 0;
        if (!ParseUnsigned(control->GetWindowTextString(), &parsed)) RefuseValue(pDX, kNotANumber);
        value = parsed;
    } else {
        CString text;
        text.Format("%u", value);
        control->SetWindowText(text);
    }
}

void DDX_Text(CDataExchange* pDX, int id, int& value) {
    CWnd* control = pDX->PrepareCtrl(id);
    if (!control) return;
    if (pDX->m_bSaveAndValidate) {
        CString t = control->GetWindowTextString();
        t.Trim();
        // The sign is split off before the digits are parsed: "-5" gives magnitude 5, and 0u - 5
        // cast to int is -5. The negative limit is one larger, so -2147483648 passes while
        // 2147483648 is refused. A lone "-" leaves empty text and is refused.
        bool negative = !t.IsEmpty() && t[0] == '-';
        UINT magnitude = 0;
        if (!ParseUnsigned(negative ? t.Mid(1) : t, &magnitude) || magnitude > (negative ? 0x80000000u : 0x7FFFFFFFu))
            RefuseValue(pDX, "Please enter a whole number.");
        value = negative ? static_cast<int>(0u - magnitude) : static_cast<int>(magnitude);
    } else {
        CString text;
        text.Format("%d", value);
        control->SetWindowText(text);
    }
}

// Call this straight after the DDX_Text of the same control, because Fail focuses the last id
// prepared. The member already holds the new value by then, and a refusal does not put the old one
// back.
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minValue, UINT maxValue) {
    if (!pDX->m_bSaveAndValidate || (value >= minValue && value <= maxValue)) return;
    CString message;
    message.Format(kOutOfRange, minValue, maxValue);
    RefuseValue(pDX, message);
}

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int maxChars) {
    if (!pDX->m_bSaveAndValidate || value.GetLength() <= maxChars) return;
    CString message;
    message.Format(kTooLong, maxChars);
    RefuseValue(pDX, message);
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
    auto* button = dynamic_cast<CButton*>(pDX->PrepareCtrl(id));
    if (!button) return;
    if (pDX->m_bSaveAndValidate)
        value = button->GetCheck();
    else
        button->SetCheck(value);
}

void DDX_Radio(CDataExchange* pDX, int id, int& value) {
    pDX->PrepareCtrl(id);
    std::vector<CWnd*> group = pDX->m_pDlgWnd ? pDX->m_pDlgWnd->RadioGroup(id) : std::vector<CWnd*>();
    if (group.empty()) return;
    if (pDX->m_bSaveAndValidate) {
        // -1 remains when no button is checked. In the other direction -1 matches no index and
        // clears the whole group.
        value = -1;
        for (size_t i = 0; i < group.size(); ++i)
            if (static_cast<CButton*>(group[i])->GetCheck()) value = static_cast<int>(i);
    } else {
        for (size_t i = 0; i < group.size(); ++i) static_cast<CButton*>(group[i])->SetCheck(static_cast<int>(i) == value);
    }
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
    if (control.Widget()) return;   // bound already
    pDX->PrepareCtrl(id);
    control.SubclassDlgItem(static_cast<UINT>(id), pDX->m_pDlgWnd);
}

CDialog::CDialog(UINT templateId, CWnd* parent) : templateId_(templateId), parent_(parent) {}

CDialog::~CDialog() {
    QWidget* w = Widget();
    controls_.clear();
    if (w) {
        Detach();
        delete w;
    }
}

bool CDialog::CreateDialogWindow(QWidget* parent) {
    // A second call keeps the existing window and does not run OnInitDialog again.
    if (Widget()) return true;
    std::string error;
    if (!fl::LoadDialogLayout(static_cast<int>(templateId_), &layout_, &error)) {
        qWarning("dialog %u: %s", templateId_, error.c_str());
        return false;
    }
    fl::EnsureUiApplication();
    auto* widget = new fl::DialogWidget(parent, [this] { OnCancel(); });
    widget->setWindowTitle(fl::ToQt(layout_.caption));
    widget->resize(fl::DluToPixelsX(layout_.width), fl::DluToPixelsY(layout_.height));
    Attach(widget, WS_CHILD | WS_VISIBLE, 0);
    controls_.clear();
    // One entry per layout control, in the same order: RadioGroup uses one index for both lists,
    // so none may be skipped here.
    for (const fl::DialogControl& c : layout_.controls) controls_.push_back(fl::CreateLayoutControl(c, widget));
    fl::BindLabelMnemonics(layout_.controls, controls_);
    // Focus is set before OnInitDialog so that an override can still move it.
    if (QWidget* first = fl::FirstTabStop(widget)) fl::GiveDialogFocus(first);
    OnInitDialog();
    return true;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

// Returns FALSE when there is no window or a value was refused. Members exchanged before the
// refusal keep their new values.
BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    if (!Widget()) return FALSE;
    CDataExchange dx(this, saveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const DataExchangeFailure&) {
        return FALSE;
    }
    return TRUE;
}

INT_PTR CDialog::DoModal() {
    if (!CreateDialogWindow(parent_ ? parent_->Widget() : nullptr)) return -1;
    auto* dialog = static_cast<QDialog*>(Widget());
    if (parent_ && parent_->Widget()) {
        // The constructor made a parented dialog an embedded widget. Reparenting it with
        // Qt::Dialog turns it into a window of its own before exec shows it.
        dialog->setParent(parent_->Widget()->window(), Qt::Dialog);
    }
    modalResult_ = IDCANCEL;
    int result = dialog->exec();
    DestroyWindow();
    controls_.clear();
    return result;
}

void CDialog::EndDialog(int result) {
    modalResult_ = result;
    if (auto* dialog = qobject_cast<QDialog*>(Widget())) dialog->done(result);
}

void CDialog::OnOK() {
    if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::CheckDlgButton(int id, UINT check) {
    if (auto* button = dynamic_cast<CButton*>(GetDlgItem(id))) button->SetCheck(static_cast<int>(check));
}

UINT CDialog::IsDlgButtonChecked(int id) const {
    auto* button = dynamic_cast<CButton*>(GetDlgItem(id));
    return button ? static_cast<UINT>(button->GetCheck()) : 0;
}

void CDialog::CheckRadioButton(int firstId, int lastId, int checkId) {
    for (int id = firstId; id <= lastId; ++id) CheckDlgButton(id, id == checkId);
}

int CDialog::GetCheckedRadioButton(int firstId, int lastId) const {
    for (int id = firstId; id <= lastId; ++id)
        if (IsDlgButtonChecked(id)) return id;
    return 0;
}

void CDialog::GotoDlgCtrl(CWnd* control) {
    if (control) control->SetFocus();
}

std::vector<CWnd*> CDialog::RadioGroup(int firstId) const {
    std::vector<CWnd*> group;
    bool inGroup = false;
    for (size_t i = 0; i < layout_.controls.size(); ++i) {
        const fl::DialogControl& c = layout_.controls[i];
        bool radio = c.controlClass == "BUTTON" &&
                     ((c.style & BS_TYPEMASK) == BS_AUTORADIOBUTTON || (c.style & BS_TYPEMASK) == BS_RADIOBUTTON);
        // The group runs until a control that is no radio button, or until the next WS_GROUP. With
        // radios 10, 11, 12 and then 13 carrying WS_GROUP, RadioGroup(10) yields the first three,
        // and 11 has index 1. The first button's own WS_GROUP does not end the group, as inGroup
        // is still false there.
        if (inGroup && (!radio || (c.style & WS_GROUP))) break;
        if (!inGroup && c.id == firstId && radio) inGroup = true;
        if (inGroup) {
            // The bound object, when a member took the control over.
            CWnd* wnd = controls_[i]->Widget() ? controls_[i].get() : GetDlgItem(c.id);
            if (dynamic_cast<CButton*>(wnd)) group.push_back(wnd);
        }
    }
    return group;
}

void CDialog::MapCommand(int id, UINT code, std::function<void()> handler) { commands_[{id, code}] = std::move(handler); }

void CDialog::MapNotify(int id, UINT code, std::function<void(NMHDR*, LRESULT*)> handler) {
    notifies_[{id, code}] = std::move(handler);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM) {
    int id = LOWORD(wParam);
    UINT code = HIWORD(wParam);
    // Mapped handlers come first, so one for IDOK or IDCANCEL with BN_CLICKED replaces the default
    // call of OnOK or OnCancel. FALSE tells the caller that nothing handled the command.
    auto it = commands_.find({id, code});
    if (it != commands_.end()) {
        it->second();
        return TRUE;
    }
    if (code == BN_CLICKED && id == IDOK) {
        OnOK();
        return TRUE;
    }
    if (code == BN_CLICKED && id == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

BOOL CDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    auto it = notifies_.find({static_cast<int>(wParam), header ? header->code : 0});
    if (it == notifies_.end() || !header) return FALSE;
    it->second(header, result);
    return TRUE;
}
