/*
 * Creates Qt widgets for the controls of a dialog layout and wraps each in a CWnd-derived object
 * that offers Win32-style calls and notifications. CreateLayoutControl chooses the widget by class
 * name, places it, sets its text and attaches the wrapper; the OnAttached methods turn Qt signals
 * into commands for the parent window. Controls must be created in layout order, because radio
 * grouping is carried from one call to the next in a property of the parent. BindLabelMnemonics
 * comes afterwards, since it needs the finished controls in that same order. Wrapper methods look
 * their widget up on each call and give a neutral or error result when it is absent or of another
 * kind.
 */
#include "platform/ui/Controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QTextBlock>

#include <vector>

#include "platform/Resources.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DC.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/ListCtrl.h"
#include "platform/ui/WndInternal.h"

namespace {

// Holds the address of the current RadioGroup as an integer on the parent widget. An unset
// property means that the next radio button begins a new group.
const char kRadioGroupProperty[] = "flRadioGroup";
// Set by WatchWizardButtonMnemonic and read by MnemonicArbiter to tell the sheet's buttons from
// those of a page.
const char kWizardButtonProperty[] = "flWizardButton";

// Two mnemonics of one window on the same letter ("&Backup package:" on a page and "< &Back"
// of the sheet) make Qt hand the key to one of them, marked ambiguous, in turn. The sheet's
// own buttons win: the key clicks the sheet's enabled, shown button of that letter. A
// disabled one leaves the key to the page.
// A label's letter gives its control the focus as Tab does: Qt's own label skips a control
// that takes the focus through a part of it (the address control's first field), and a list
// focused that way would not take the arrow keys at once.
class MnemonicArbiter : public QObject {
protected:
    // Returning true consumes the key; false leaves it to the widget's own handling.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Shortcut) return false;
        const auto* shortcut = static_cast<QShortcutEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        if (shortcut->isAmbiguous()) {
            for (QAbstractButton* button : widget->window()->findChildren<QAbstractButton*>()) {
                if (!button->property(kWizardButtonProperty).toBool() || !button->isVisible() || !button->isEnabled())
                    continue;
                if (QKeySequence::mnemonic(button->text()) != shortcut->key()) continue;
                button->click();
                return true;
            }
        }
        auto* label = qobject_cast<QLabel*>(widget);
        QWidget* buddy = label ? label->buddy() : nullptr;
        // A label that names a button keeps Qt's own handling of the key.
        if (!buddy || qobject_cast<QAbstractButton*>(buddy)) return false;
        if (buddy->isEnabled() && buddy->isVisible()) fl::GiveDialogFocus(buddy);
        // The key is consumed even when the buddy is disabled or hidden, so that the label cannot
        // move the focus there itself.
        return true;
    }
};

// One arbiter serves all watched widgets; it has no state of its own and lives until the program
// ends. Qt keeps a filter only once per object, so a button passing here twice is still filtered
// once.
void WatchMnemonic(QWidget* widget) {
    static auto* arbiter = new MnemonicArbiter;
    widget->installEventFilter(arbiter);
}

// A single-line edit whose window may paint it (an edit that shows an image when it has
// no focus, for example).
class LineEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void paintEvent(QPaintEvent* event) override {
        CWnd* wnd = CWnd::FromWidget(this);
        // The window is offered the painting only while the edit lacks the focus, so typing uses
        // the normal field. The painter ends with this block, before QLineEdit opens its own on
        // the same widget.
        if (wnd && !hasFocus()) {
            QPainter painter(this);
            CDC dc(&painter);
            if (wnd->OnPaint(&dc)) return;
        }
        QLineEdit::paintEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        if (CWnd* wnd = CWnd::FromWidget(this)) wnd->WindowProc(WM_SETFOCUS, 0, 0);
        // paintEvent chooses its painter by focus, so a focus change needs a repaint; the same
        // holds in focusOutEvent.
        update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        if (CWnd* wnd = CWnd::FromWidget(this)) wnd->WindowProc(WM_KILLFOCUS, 0, 0);
        update();
    }
};

// Draws the items of an owner-drawn combo box through its window.
class ComboDelegate : public QStyledItemDelegate {
public:
    // The combo is the delegate's Qt parent, which is what lets SetOwnerDraw recognise it as its
    // own to release.
    ComboDelegate(QComboBox* combo) : QStyledItemDelegate(combo), combo_(combo) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        auto* wnd = dynamic_cast<CComboBox*>(CWnd::FromWidget(combo_));
        // Until a CComboBox is attached there is no window to draw the item, so Qt's standard
        // painting is used.
        if (!wnd) return QStyledItemDelegate::paint(painter, option, index);
        CDC dc(painter);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_COMBOBOX;
        item.CtlID = static_cast<UINT>(wnd->GetDlgCtrlID());
        item.itemID = static_cast<UINT>(index.row());
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = (option.state & QStyle::State_Selected) ? ODS_SELECTED : 0u;
        item.hwndItem = wnd->m_hWnd;
        item.pDC = &dc;
        // QRect's right and bottom are the last pixels inside, while those of a RECT lie one past
        // them: left 0 with width 100 has right() 99 and needs 100.
        item.rcItem = RECT{option.rect.left(), option.rect.top(), option.rect.right() + 1, option.rect.bottom() + 1};
        item.itemData = static_cast<uintptr_t>(wnd->GetItemData(index.row()));
        // DrawItem may change pen, font or clipping; restoring the painter keeps that from the
        // next row.
        painter->save();
        wnd->DrawItem(&item);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        auto* wnd = dynamic_cast<CComboBox*>(CWnd::FromWidget(combo_));
        if (!wnd) return size;
        // The structure starts with Qt's own size, so a MeasureItem that changes nothing leaves
        // the row as Qt would make it.
        MEASUREITEMSTRUCT m{ODT_COMBOBOX, static_cast<UINT>(wnd->GetDlgCtrlID()), static_cast<UINT>(index.row()),
                            static_cast<UINT>(size.width()), static_cast<UINT>(size.height()), 0};
        wnd->MeasureItem(&m);
        return QSize(static_cast<int>(m.itemWidth), static_cast<int>(m.itemHeight));
    }

private:
    QComboBox* combo_;
};

class ComboWidget : public QComboBox {
public:
    // With ownerDraw false SetOwnerDraw returns at once, and the combo keeps the delegate Qt gave
    // it.
    ComboWidget(QWidget* parent, bool ownerDraw) : QComboBox(parent) { SetOwnerDraw(ownerDraw); }
    int droppedWidth = 0;

    void SetOwnerDraw(bool ownerDraw) {
        if (ownerDraw == ownerDraw_) return;
        ownerDraw_ = ownerDraw;
        QAbstractItemDelegate* old = itemDelegate();
        if (ownerDraw) setItemDelegate(new ComboDelegate(this));
        else setItemDelegate(new QStyledItemDelegate(this));
        // Only a delegate that belongs to this combo is released. deleteLater waits for the event
        // loop, so a delegate still in use further up the call stack survives until then.
        if (old && old->parent() == this) old->deleteLater();
        update();
    }

    void showPopup() override {
        // OnDropDown comes first, so the window can fill the list before it is laid out; the
        // parent hears CBN_DROPDOWN only after showPopup has returned.
        if (auto* wnd = dynamic_cast<CComboBox*>(CWnd::FromWidget(this))) wnd->OnDropDown();
        // A dropped width no larger than the field needs no minimum.
        if (droppedWidth > width()) view()->setMinimumWidth(droppedWidth);
        QComboBox::showPopup();
        Notify(CBN_DROPDOWN);
    }
    void hidePopup() override {
        QComboBox::hidePopup();
        Notify(CBN_CLOSEUP);
    }

protected:
    // An owner-drawn drop-down list draws its field like an item.
    void paintEvent(QPaintEvent* event) override {
        auto* wnd = dynamic_cast<CComboBox*>(CWnd::FromWidget(this));
        if (!ownerDraw_ || isEditable() || !wnd) return QComboBox::paintEvent(event);
        QPainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // The style paints only the frame and the arrow here; the content of the field is left to
        // DrawItem.
        option.currentText.clear();
        option.currentIcon = QIcon();
        style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);
        QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        CDC dc(&painter);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_COMBOBOX;
        item.CtlID = static_cast<UINT>(wnd->GetDlgCtrlID());
        // With no selection, index -1 becomes the largest UINT; DrawItem casts it back to int and
        // finds it negative.
        item.itemID = static_cast<UINT>(currentIndex());
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = ODS_COMBOBOXEDIT | (hasFocus() ? ODS_SELECTED | ODS_FOCUS : 0u) | (isEnabled() ? 0u : ODS_DISABLED);
        item.hwndItem = wnd->m_hWnd;
        item.pDC = &dc;
        item.rcItem = RECT{field.left(), field.top(), field.right() + 1, field.bottom() + 1};
        // Without a selection the item data is 0, not the CB_ERR value GetItemData would return.
        item.itemData = currentIndex() >= 0 ? static_cast<uintptr_t>(wnd->GetItemData(currentIndex())) : 0;
        // Clipping to the edit field keeps DrawItem from painting over the arrow and the frame.
        painter.setClipRect(field);
        wnd->DrawItem(&item);
    }

private:
    // Calls the parent's OnCommand directly, with the control id in the low word, the code in the
    // high word and the window handle as LPARAM. Without an attached window or a parent nothing is
    // sent.
    void Notify(UINT code) {
        if (auto* wnd = CWnd::FromWidget(this))
            if (CWnd* parent = wnd->GetParent())
                parent->OnCommand(MAKEWPARAM(wnd->GetDlgCtrlID(), code), reinterpret_cast<LPARAM>(wnd->m_hWnd));
    }
    bool ownerDraw_ = false;
};

// Four fields of 0-255 with dots between them, typed as one address: '.' or a third digit
// that completes a byte moves on to the next field, Backspace at the start of a field and
// the arrow keys at its edges move back and forth, and a pasted dotted address fills all
// four fields. A Tab or '.' typed right after the third digit moved on does not move again:
// "192" Tab "168" and "192." both end in the second field. A field that gets a value above
// 255 (typed or pasted) shows 255 at once and a message box says so, so the address read is
// always the one shown.
class IpAddressWidget : public QFrame {
public:
    explicit IpAddressWidget(QWidget* parent) : QFrame(parent) {
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Base);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(2, 0, 2, 0);
        row->setSpacing(0);
        for (int i = 0; i < 4; ++i) {
            if (i) row->addWidget(new QLabel(QStringLiteral("."), this));
            fields[i] = new QLineEdit(this);
            fields[i]->setFrame(false);
            fields[i]->setAlignment(Qt::AlignCenter);
            fields[i]->setMaxLength(3);
            // The validator keeps letters out but treats a three-digit number above 255 as
            // unfinished input, so 300 can be typed and reaches OnEdited, where ClampField turns
            // it into 255.
            fields[i]->setValidator(new QIntValidator(0, 255, fields[i]));
            fields[i]->installEventFilter(this);
            // textEdited comes only from the user's editing, so a field set by the program does
            // not advance the focus. textChanged covers both, so the window text follows either
            // way.
            QObject::connect(fields[i], &QLineEdit::textEdited, this, [this, i] { OnEdited(i); });
            QObject::connect(fields[i], &QLineEdit::textChanged, this, [this] { ShowText(); });
            row->addWidget(fields[i], 1);
        }
        // Giving the focus to the whole control puts it in the first field.
        setFocusProxy(fields[0]);
    }
    QLineEdit* fields[4]{};

protected:
    // Handles key presses in the four fields only. True swallows the key, false lets the field
    // process it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
        int i = 0;
        while (i < 4 && fields[i] != watched) ++i;
        if (i == 4) return QFrame::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        QLineEdit* field = fields[i];
        // Only the key right after the automatic move may be swallowed.
        const bool justMovedHere = movedOnTo == i;
        // Cleared on each key press in a field, whichever key it is, so a Tab or '.' typed later
        // works normally.
        movedOnTo = -1;
        // With Shift, Ctrl or Alt held the key is not swallowed, so Shift+Tab straight after an
        // automatic move still goes back.
        if (justMovedHere && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Period) &&
            !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
            return true;
        if (key->matches(QKeySequence::Paste)) {
            const QString text = QGuiApplication::clipboard()->text().trimmed();
            if (!text.contains(QLatin1Char('.'))) return false;   // one byte: the field's own paste
            FillFrom(text);
            return true;
        }
        // With a selection neither edge counts as reached, so Backspace and the arrows act on the
        // selected text first.
        const bool atStart = field->cursorPosition() == 0 && !field->hasSelectedText();
        const bool atEnd = field->cursorPosition() == field->text().size() && !field->hasSelectedText();
        switch (key->key()) {
        case Qt::Key_Period:
            // An empty field keeps the focus, so "192." after the third digit moved on
            // does not skip a field.
            if (!field->text().isEmpty() && i < 3) MoveTo(i + 1, true);
            // The dot is consumed in every case, even in the last field, because it is never part
            // of a field's text.
            return true;
        case Qt::Key_Backspace:
        case Qt::Key_Left:
            if (atStart && i > 0) {
                // Backspace only moves here: the previous field gets the cursor at its end and
                // loses no digit until the next press.
                MoveTo(i - 1, false);
                return true;
            }
            return false;
        case Qt::Key_Right:
            if (atEnd && i < 3) {
                MoveTo(i + 1, false);
                // MoveTo leaves the cursor at the end of the text, but moving right has to enter
                // the field at its left edge.
                fields[i + 1]->setCursorPosition(0);
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    void OnEdited(int i) {
        QLineEdit* field = fields[i];
        // Clamping comes first: a value above 255 keeps the focus in its field and must not
        // advance to the next.
        if (ClampField(i)) return;
        bool ok = false;
        field->text().toInt(&ok);
        // Moves on only when the third digit was entered at the end: "192" advances, while "25" or
        // a change in the middle of a full field does not.
        if (i < 3 && field->text().size() == 3 && ok && field->cursorPosition() == 3) {
            MoveTo(i + 1, true);
            movedOnTo = i + 1;
        }
    }
    // The field the third digit of a byte just moved on to (-1: none, or a key came since).
    int movedOnTo = -1;
    // The window text is the address as shown, "10.99.0.255" (blank fields stay empty).
    void ShowText() {
        // The three dots are always there: with only the first field filled as 10 the text is
        // "10...", and a blank control gives "...".
        QStringList shown;
        for (QLineEdit* field : fields) shown << field->text();
        fl::SetWidgetText(this, shown.join(QLatin1Char('.')));
    }
    // A field above 255 becomes 255, selected, and the user is told; true when it was.
    bool ClampField(int i) {
        bool ok = false;
        const int value = fields[i]->text().toInt(&ok);
        // An empty field does not convert to a number and counts as unchanged.
        if (!ok || value <= 255) return false;
        // The value is corrected before the box opens, because code running during the box may
        // read the address. setText does not emit textEdited, so OnEdited is not entered again.
        fields[i]->setText(QStringLiteral("255"));
        MoveTo(i, true);
        CString text;
        text.Format("%d is not a valid entry. Please specify a value between 0 and 255.", value);
        fl::ShowMessageBox(CWnd::FromWidget(this), text, nullptr, MB_OK | MB_ICONEXCLAMATION);
        return true;
    }
    void MoveTo(int i, bool selectAll) {
        fields[i]->setFocus(Qt::TabFocusReason);
        if (selectAll) fields[i]->selectAll();
        else fields[i]->setCursorPosition(fields[i]->text().size());
    }
    // A dotted address of up to four parts of at most three digits each; anything else is
    // not an address and changes nothing.
    void FillFrom(const QString& text) {
        // All parts are checked before a field changes, so rejected text leaves the address whole.
        // "10.1" fills two fields, empties the other two and puts the cursor in the second.
        const QStringList parts = text.split(QLatin1Char('.'));
        if (parts.size() > 4) return;
        for (const QString& part : parts) {
            if (part.size() > 3) return;
            for (QChar c : part)
                if (c < QLatin1Char('0') || c > QLatin1Char('9')) return;
        }
        for (int i = 0; i < 4; ++i) fields[i]->setText(i < parts.size() ? parts[i] : QString());
        MoveTo(static_cast<int>(parts.size()) - 1, false);
        // The fields were set by program, so OnEdited did not run and the limit is applied here.
        // Waiting until all four are filled means that a message box appears over the complete
        // address.
        for (int i = 0; i < 4; ++i) ClampField(i);
    }
};

// Position and size are converted separately, so controls of equal width in dialog units stay
// equal in pixels wherever they stand.
QRect DluRect(const RECT& r) {
    return QRect(fl::DluToPixelsX(r.left), fl::DluToPixelsY(r.top), fl::DluToPixelsX(r.right - r.left),
                 fl::DluToPixelsY(r.bottom - r.top));
}

QPixmap IconPixmap(const CString& name, QWidget* widget) {
    const void* data = nullptr;
    size_t size = 0;
    QPixmap pixmap;
    if (FindBinaryResource("ICON", name, &data, &size))
        pixmap.loadFromData(static_cast<const uchar*>(data), static_cast<uint>(size));
    // A missing resource and data that Qt cannot decode both leave the pixmap null and end in the
    // standard information icon.
    if (pixmap.isNull()) pixmap = widget->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32);
    return pixmap;
}

// `geometry` may be null, as in the call from CStatic::Create; then no size is adjusted and the
// caller's rectangle stands.
QWidget* CreateStatic(const fl::DialogControl& c, QWidget* parent, QRect* geometry) {
    DWORD type = c.style & SS_TYPEMASK;
    if (type == SS_ETCHEDHORZ || type == SS_ETCHEDVERT) {
        auto* line = new QFrame(parent);
        line->setFrameShape(type == SS_ETCHEDHORZ ? QFrame::HLine : QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        // An etched line is drawn 2 pixels thick, whatever thickness the layout gives it.
        if (geometry && type == SS_ETCHEDHORZ) geometry->setHeight(2);
        else if (geometry) geometry->setWidth(2);
        return line;
    }
    auto* label = new QLabel(parent);
    label->setAttribute(Qt::WA_TranslucentBackground);
    if (type == SS_ICON || type == SS_BITMAP) {
        QPixmap pixmap = IconPixmap(c.text, label);
        label->setPixmap(pixmap);
        // A layout may leave a picture's size at zero; it then takes that of the loaded image.
        if (geometry && (geometry->width() == 0 || geometry->height() == 0)) geometry->setSize(pixmap.size());
        return label;
    }
    label->setWordWrap(true);
    Qt::Alignment align = type == SS_CENTER ? Qt::AlignHCenter : type == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
    label->setAlignment(align | ((c.style & SS_CENTERIMAGE) ? Qt::AlignVCenter : Qt::AlignTop));
    return label;
}

// A group of radio buttons, from one that starts a group (WS_GROUP) up to the next control
// that is not a radio button or starts a group itself. A click checks one and clears the
// others (the program may still clear them all); the arrow keys move to the next or the
// previous button of the group, round, over disabled and hidden ones, and check it as a
// click does; the tab order reaches only the checked button (the first while none is), so
// Tab enters the group at its choice and leaves it at once.
class RadioGroup : public QObject {
public:
    explicit RadioGroup(QObject* parent) : QObject(parent) {}

    void Add(QRadioButton* radio) {
        // Qt would otherwise make all radio buttons of one parent exclude each other, across the
        // groups, and would not let the program clear the last checked one.
        radio->setAutoExclusive(false);
        radio->installEventFilter(this);
        buttons_.push_back(radio);
        // Before the control's own notification: its window sees the group's new state.
        QObject::connect(radio, &QAbstractButton::clicked, this, [this, radio] {
            // Without Qt's exclusivity, clicking a checked radio button would uncheck it; this
            // sets it again and clears the others. setChecked does not emit clicked, so the
            // handler does not call itself.
            for (QAbstractButton* b : Buttons()) b->setChecked(b == radio);
        });
        // toggled also follows changes made by the program through SetCheck, which clicked would
        // miss.
        QObject::connect(radio, &QAbstractButton::toggled, this, [this] { UpdateTabStop(); });
        UpdateTabStop();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
        int step = 0;
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Left:
            step = -1;
            break;
        case Qt::Key_Down:
        case Qt::Key_Right:
            step = 1;
            break;
        default:
            return false;
        }
        const std::vector<QAbstractButton*> buttons = Buttons();
        const int count = static_cast<int>(buttons.size());
        int at = 0;
        while (at < count && buttons[static_cast<size_t>(at)] != watched) ++at;
        if (at == count) return false;
        for (int n = 1; n < count; ++n) {
            // The added count keeps the index from going negative: of 3 buttons, at 0 with step
            // -1, it is (-1 % 3 + 3) % 3 = 2. n stops below count, so the search never comes back
            // to the starting button.
            QAbstractButton* next = buttons[static_cast<size_t>(((at + step * n) % count + count) % count)];
            if (next->isHidden() || !next->isEnabled()) continue;
            next->setFocus(Qt::TabFocusReason);
            next->click();
            break;
        }
        // Consumed even if no other button can be chosen, so Qt's own arrow-key handling does not
        // carry the focus out of the group.
        return true;
    }

private:
    std::vector<QAbstractButton*> Buttons() const {
        std::vector<QAbstractButton*> buttons;
        // The pointers become null when a button is destroyed, so a group can outlive some of its
        // members.
        for (const QPointer<QRadioButton>& b : buttons_)
            if (b) buttons.push_back(b.data());
        return buttons;
    }
    void UpdateTabStop() {
        const std::vector<QAbstractButton*> buttons = Buttons();
        QAbstractButton* stop = buttons.empty() ? nullptr : buttons.front();
        for (QAbstractButton* b : buttons)
            if (b->isChecked()) {
                stop = b;
                break;
            }
        // ClickFocus takes a button out of the tab order but still lets the mouse focus it.
        for (QAbstractButton* b : buttons) b->setFocusPolicy(b == stop ? Qt::StrongFocus : Qt::ClickFocus);
    }

    std::vector<QPointer<QRadioButton>> buttons_;
};

// Radios join the group of the radio before them unless they start a group.
void JoinRadioGroup(QRadioButton* radio, DWORD style, QWidget* parent) {
    // An unset property reads as 0, hence a null group. The group is a child of the same parent
    // that carries the property, so the stored address is valid as long as the parent can be asked
    // for it.
    auto* group = reinterpret_cast<RadioGroup*>(parent->property(kRadioGroupProperty).value<quintptr>());
    if (!group || (style & WS_GROUP)) {
        group = new RadioGroup(parent);
        parent->setProperty(kRadioGroupProperty, QVariant::fromValue(reinterpret_cast<quintptr>(group)));
    }
    group->Add(radio);
}

QWidget* CreateButton(const fl::DialogControl& c, QWidget* parent) {
    DWORD type = c.style & BS_TYPEMASK;
    if (type == BS_GROUPBOX) {
        auto* box = new QGroupBox(parent);
        // A frame created after the controls it surrounds would cover them; lowering it puts it
        // behind its siblings.
        box->lower();
        return box;
    }
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) return new QCheckBox(parent);
    if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
        auto* radio = new QRadioButton(parent);
        JoinRadioGroup(radio, c.style, parent);
        return radio;
    }
    auto* button = new QPushButton(parent);
    button->setDefault(type == BS_DEFPUSHBUTTON);
    // In a QDialog a push button is auto-default, and would take over the Enter key when focused;
    // only BS_DEFPUSHBUTTON decides here.
    button->setAutoDefault(false);
    return button;
}

QWidget* CreateMnemonicButton(const fl::DialogControl& c, QWidget* parent) {
    QWidget* widget = CreateButton(c, parent);
    // A group box is not a QAbstractButton, so it is left unwatched.
    if (qobject_cast<QAbstractButton*>(widget)) WatchMnemonic(widget);
    return widget;
}

QWidget* CreateEdit(const fl::DialogControl& c, QWidget* parent) {
    bool readOnly = c.style & ES_READONLY;
    if (c.style & ES_MULTILINE) {
        auto* edit = new QPlainTextEdit(parent);
        edit->setReadOnly(readOnly);
        edit->setVerticalScrollBarPolicy((c.style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
        return edit;
    }
    auto* edit = new LineEdit(parent);
    edit->setReadOnly(readOnly);
    if (c.style & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
    // The pattern also matches empty text, so the field can be cleared.
    if (c.style & ES_NUMBER) edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    if (readOnly) edit->setBackgroundRole(QPalette::Window);
    return edit;
}

}  // namespace

namespace fl {

// The caller owns the returned wrapper, while the widget belongs to its Qt parent. A class name
// not tested for here gets the address control. The wrapper is attached last, so setting the first
// text sends no change notification.
std::unique_ptr<CWnd> CreateLayoutControl(const DialogControl& c, QWidget* parent) {
    QRect geometry = DluRect(c.rect);
    QWidget* widget = nullptr;
    std::unique_ptr<CWnd> object;
    bool radio = false;
    if (c.controlClass == "STATIC") {
        widget = CreateStatic(c, parent, &geometry);
        object = std::make_unique<CStatic>();
    } else if (c.controlClass == "BUTTON") {
        widget = CreateMnemonicButton(c, parent);
        radio = qobject_cast<QRadioButton*>(widget) != nullptr;
        object = std::make_unique<CButton>();
    } else if (c.controlClass == "EDIT") {
        widget = CreateEdit(c, parent);
        object = std::make_unique<CEdit>();
    } else if (c.controlClass == "COMBOBOX") {
        auto* combo = new ComboWidget(parent, (c.style & CBS_OWNERDRAWFIXED) != 0);
        // The low two style bits hold the kind of combo box; only CBS_DROPDOWN gets a field to
        // type in.
        bool editable = (c.style & 3) == CBS_DROPDOWN;
        combo->setEditable(editable);
        // Replaces Qt's own field by the class that lets an attached window paint it.
        if (editable) combo->setLineEdit(new LineEdit(combo));
        // Without this, Enter in the field would add the typed text to the list.
        combo->setInsertPolicy(QComboBox::NoInsert);
        // The layout's height includes the open list; the closed box is one line.
        geometry.setHeight(combo->sizeHint().height());
        widget = combo;
        object = std::make_unique<CComboBox>();
    } else if (c.controlClass == "SysListView32") {
        widget = CreateListWidget(parent, c.style);
        object = std::make_unique<CListCtrl>();
    } else {
        widget = new IpAddressWidget(parent);
        object = std::make_unique<CIPAddressCtrl>();
    }
    // Any control other than a radio button ends the running group, so the next radio starts a new
    // one even without WS_GROUP.
    if (!radio) parent->setProperty(kRadioGroupProperty, QVariant());
    widget->setGeometry(geometry);
    if (!c.text.IsEmpty() && !(c.controlClass == "STATIC" && ((c.style & SS_TYPEMASK) == SS_ICON || (c.style & SS_TYPEMASK) == SS_BITMAP)))
        SetWidgetText(widget, ToQt(c.text));
    // Our font is wider than the one the layouts were drawn for: a check box or radio
    // button grows to show its whole text, within its dialog.
    if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) {
        // The width is limited by the parent's right edge: text needing 180 pixels at left 20 in a
        // parent 150 wide gets 130. The parent must therefore have its final width already.
        int wanted = std::min(widget->sizeHint().width(), parent->width() - geometry.left());
        if (wanted > geometry.width()) geometry.setWidth(wanted);
    }
    widget->setGeometry(geometry);
    widget->setEnabled(!(c.style & WS_DISABLED));
    widget->setVisible((c.style & WS_VISIBLE) != 0);
    if (!(c.style & WS_TABSTOP) && (c.controlClass == "STATIC")) widget->setFocusPolicy(Qt::NoFocus);
    object->Attach(widget, c.style, c.id);
    return object;
}

// layout[i] and controls[i] must describe the same control; if the lengths differ, the surplus is
// ignored.
void BindLabelMnemonics(const std::vector<DialogControl>& layout, const std::vector<std::unique_ptr<CWnd>>& controls) {
    const size_t count = std::min(layout.size(), controls.size());
    for (size_t i = 0; i < count; ++i) {
        auto* label = qobject_cast<QLabel*>(controls[i]->Widget());
        // Pictures and labels without a marked letter have no key to bind.
        if (!label || !label->pixmap().isNull() || QKeySequence::mnemonic(ToQt(layout[i].text)).isEmpty()) continue;
        // The control the label names is the next one that is not a label, a line or a frame.
        for (size_t j = i + 1; j < count; ++j) {
            const DialogControl& next = layout[j];
            if (next.controlClass == "STATIC" ||
                (next.controlClass == "BUTTON" && (next.style & BS_TYPEMASK) == BS_GROUPBOX))
                continue;
            if (QWidget* buddy = controls[j]->Widget()) {
                label->setBuddy(buddy);
                // With its control known the label draws its mnemonic and answers Alt+letter.
                SetWidgetText(label, ToQt(layout[i].text));
                WatchMnemonic(label);
            }
            // Only the first candidate after the label is tried; the search does not go on to a
            // later control.
            break;
        }
    }
}

// Both steps are needed: the property gives the button precedence, and the filter lets it see the
// ambiguous key.
void WatchWizardButtonMnemonic(QWidget* button) {
    button->setProperty(kWizardButtonProperty, true);
    WatchMnemonic(button);
}

}  // namespace fl

// Statics.

BOOL CStatic::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // A second Create on an attached object fails and leaves the present widget in place. The
    // rectangle is in pixels here, not in dialog units as in a layout.
    if (Widget() || !parent || !parent->Widget()) return FALSE;
    fl::DialogControl c;
    c.controlClass = "STATIC";
    c.style = style;
    QWidget* widget = CreateStatic(c, parent->Widget(), nullptr);
    fl::SetWidgetText(widget, fl::ToQt(text));
    widget->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    widget->setVisible((style & WS_VISIBLE) != 0);
    return Attach(widget, style, static_cast<int>(id));
}

// Buttons.

void CButton::OnAttached() {
    // clicked comes from the user and from Click, but not from setChecked, so SetCheck sends no
    // BN_CLICKED. The lambda has no receiver object that would end the connection, so it is handed
    // to TrackConnection.
    if (auto* button = qobject_cast<QAbstractButton*>(Widget()))
        fl::TrackConnection(this, QObject::connect(button, &QAbstractButton::clicked, [this] { CommandParent(BN_CLICKED); }));
}

int CButton::GetCheck() const {
    auto* button = qobject_cast<QAbstractButton*>(Widget());
    return button && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::Click() {
    if (auto* button = qobject_cast<QAbstractButton*>(Widget())) button->click();
}

// Any nonzero value checks the button. Other radio buttons of its group stay as they are, because
// RadioGroup clears them only on a click.
void CButton::SetCheck(int check) {
    auto* button = qobject_cast<QAbstractButton*>(Widget());
    if (!button) return;
    button->setCheckable(true);
    button->setChecked(check != 0);
}

// Edits.

void CEdit::OnAttached() {
    // textChanged also fires when the program sets the text, so an EN_CHANGE handler that writes
    // to its own edit is entered again.
    if (auto* line = qobject_cast<QLineEdit*>(Widget()))
        fl::TrackConnection(this, QObject::connect(line, &QLineEdit::textChanged, [this] { CommandParent(EN_CHANGE); }));
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(Widget()))
        fl::TrackConnection(this, QObject::connect(plain, &QPlainTextEdit::textChanged, [this] { CommandParent(EN_CHANGE); }));
}

BOOL CEdit::SetReadOnly(BOOL readOnly) {
    if (auto* line = qobject_cast<QLineEdit*>(Widget())) line->setReadOnly(readOnly);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(Widget())) plain->setReadOnly(readOnly);
    else return FALSE;
    // The style bit is kept in step with the widget, for code that reads m_style.
    m_style = readOnly ? (m_style | ES_READONLY) : (m_style & ~ES_READONLY);
    return TRUE;
}

BOOL CEdit::IsReadOnly() const {
    if (auto* line = qobject_cast<QLineEdit*>(Widget())) return line->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(Widget())) return plain->isReadOnly();
    return FALSE;
}

// A negative start removes the selection, and a negative end means the end of the text, so (0, -1)
// selects everything. With 5 characters, (2, 9) selects 2 to 5, and (8, 9) puts an empty selection
// at 5.
void CEdit::SetSel(int start, int end, BOOL noScroll) {
    if (auto* line = qobject_cast<QLineEdit*>(Widget())) {
        int length = static_cast<int>(line->text().size());
        if (start < 0) {
            line->deselect();
            return;
        }
        if (end < 0 || end > length) end = length;
        line->setSelection(std::min(start, length), end - std::min(start, length));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(Widget())) {
        QTextCursor cursor = plain->textCursor();
        int length = static_cast<int>(plain->toPlainText().size());
        if (start < 0) {
            cursor.clearSelection();
        } else {
            if (end < 0 || end > length) end = length;
            cursor.setPosition(std::min(start, length));
            cursor.setPosition(end, QTextCursor::KeepAnchor);
        }
        // textCursor returns a copy; the change shows only once it is put back.
        plain->setTextCursor(cursor);
        if (!noScroll) plain->ensureCursorVisible();
    }
}

void CEdit::GetSel(int& start, int& end) const {
    start = end = 0;
    if (auto* line = qobject_cast<QLineEdit*>(Widget())) {
        // Without a selection both values are the cursor position; without a usable widget both
        // stay 0.
        start = end = line->cursorPosition();
        if (line->hasSelectedText()) {
            start = line->selectionStart();
            end = line->selectionEnd();
        }
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(Widget())) {
        QTextCursor cursor = plain->textCursor();
        start = cursor.selectionStart();
        end = cursor.selectionEnd();
    }
}

// Replaces the selected text, or inserts at the cursor if nothing is selected. The second argument
// has no effect.
void CEdit::ReplaceSel(const char* text, BOOL) {
    QString t = fl::ToQt(text);
    if (auto* line = qobject_cast<QLineEdit*>(Widget())) line->insert(t);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(Widget()))
        plain->insertPlainText(t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

int CEdit::GetLineCount() const {
    // Counts paragraphs, not the lines that wrapping produces; an empty text has one.
    if (auto* plain = qobject_cast<QPlainTextEdit*>(Widget())) return plain->blockCount();
    return Widget() ? 1 : 0;
}

void CEdit::LineScroll(int lines, int chars) {
    if (auto* plain = qobject_cast<QPlainTextEdit*>(Widget())) {
        QScrollBar* v = plain->verticalScrollBar();
        // The vertical bar of a QPlainTextEdit counts lines, the horizontal one pixels, hence the
        // character width below. Qt limits both values to the bar's range.
        v->setValue(v->value() + lines);
        QScrollBar* h = plain->horizontalScrollBar();
        h->setValue(h->value() + chars * plain->fontMetrics().averageCharWidth());
    }
}

void CEdit::ScrollToEnd() {
    if (auto* plain = qobject_cast<QPlainTextEdit*>(Widget())) {
        QTextCursor cursor = plain->textCursor();
        cursor.movePosition(QTextCursor::End);
        // The cursor moves as well as the view, so text inserted next through ReplaceSel lands at
        // the end.
        plain->setTextCursor(cursor);
        plain->verticalScrollBar()->setValue(plain->verticalScrollBar()->maximum());
    }
}

// The IPv4 address control.

void CIPAddressCtrl::OnAttached() {
    if (auto* ip = dynamic_cast<IpAddressWidget*>(Widget()))
        for (QLineEdit* field : ip->fields)
            fl::TrackConnection(this, QObject::connect(field, &QLineEdit::textChanged, [this] { CommandParent(EN_CHANGE); }));
}

int CIPAddressCtrl::GetAddress(DWORD& address) const {
    address = 0;
    auto* ip = dynamic_cast<IpAddressWidget*>(Widget());
    if (!ip) return 0;
    int filled = 0;
    for (QLineEdit* field : ip->fields) {
        QString t = field->text().trimmed();
        // The widget never keeps a field above 255; a value set around it still reads 255.
        int v = t.isEmpty() ? 0 : std::min(t.toInt(), 255);
        if (!t.isEmpty()) ++filled;
        address = (address << 8) | static_cast<DWORD>(v);
    }
    return filled;
}

int CIPAddressCtrl::GetAddress(BYTE& f0, BYTE& f1, BYTE& f2, BYTE& f3) const {
    DWORD a = 0;
    int n = GetAddress(a);
    // The first field is in the top byte; each cast keeps only the low 8 bits of the shifted
    // value.
    f0 = static_cast<BYTE>(a >> 24);
    f1 = static_cast<BYTE>(a >> 16);
    f2 = static_cast<BYTE>(a >> 8);
    f3 = static_cast<BYTE>(a);
    return n;
}

void CIPAddressCtrl::SetAddress(DWORD address) {
    auto* ip = dynamic_cast<IpAddressWidget*>(Widget());
    if (!ip) return;
    // The shift runs 24, 16, 8, 0, so 0xC0A80001 fills the fields with 192, 168, 0 and 1.
    for (int i = 0; i < 4; ++i) ip->fields[i]->setText(QString::number((address >> (24 - 8 * i)) & 0xFF));
}

void CIPAddressCtrl::SetAddress(BYTE f0, BYTE f1, BYTE f2, BYTE f3) {
    SetAddress((DWORD(f0) << 24) | (DWORD(f1) << 16) | (DWORD(f2) << 8) | f3);
}

void CIPAddressCtrl::ClearAddress() {
    if (auto* ip = dynamic_cast<IpAddressWidget*>(Widget()))
        for (QLineEdit* field : ip->fields) field->clear();
}

BOOL CIPAddressCtrl::IsBlank() const {
    DWORD a;
    return GetAddress(a) == 0;
}

// The combo box.

namespace {
QComboBox* ComboOf(const CWnd* wnd) { return qobject_cast<QComboBox*>(wnd->Widget()); }
}  // namespace

void CComboBox::OnAttached() {
    QComboBox* combo = ComboOf(this);
    if (!combo) return;
    // activated is emitted for a choice by the user, not for setCurrentIndex, so SetCurSel stays
    // silent. An override of OnUserSelChange that returns TRUE keeps the choice from the parent.
    fl::TrackConnection(this, QObject::connect(combo, QOverload<int>::of(&QComboBox::activated), [this](int index) {
        if (!OnUserSelChange(index)) CommandParent(CBN_SELCHANGE);
    }));
    // Checked once, at attachment, so the widget must already have been made editable.
    if (combo->isEditable())
        fl::TrackConnection(this, QObject::connect(combo, &QComboBox::editTextChanged, [this] { CommandParent(CBN_EDITCHANGE); }));
}

BOOL CComboBox::OnUserSelChange(int) { return FALSE; }

// Acts as if a person had picked the item: an index out of range does nothing, and the parent is
// notified as for a real choice.
void fl::ChooseComboItem(CComboBox* combo, int index) {
    QComboBox* c = combo ? ComboOf(combo) : nullptr;
    if (!c || index < 0 || index >= c->count()) return;
    c->hidePopup();
    c->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, so the signal is raised by hand; it is
    // emitted even if the item was already current.
    emit c->activated(index);
}

void CComboBox::OnStyleChanged(DWORD) {
    // Switches the delegate when the owner-draw bit changes after creation; SetOwnerDraw ignores a
    // value it already has.
    if (auto* combo = dynamic_cast<ComboWidget*>(Widget())) combo->SetOwnerDraw((m_style & CBS_OWNERDRAWFIXED) != 0);
}

int CComboBox::GetCount() const {
    QComboBox* c = ComboOf(this);
    return c ? c->count() : 0;
}

int CComboBox::GetCurSel() const {
    QComboBox* c = ComboOf(this);
    return c ? c->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int index) {
    QComboBox* c = ComboOf(this);
    if (!c) return CB_ERR;
    if (index < 0 || index >= c->count()) {
        // An index out of range clears the selection, so SetCurSel(-1) does its work although it
        // returns CB_ERR.
        c->setCurrentIndex(-1);
        return CB_ERR;
    }
    c->setCurrentIndex(index);
    return index;
}

// With CBS_SORT the text goes after the last item not greater than it, ignoring case: "beta" joins
// "Alpha", "Delta" at index 1. This relies on the list being in order already. Without the style
// it is appended.
int CComboBox::AddString(const char* text) {
    QComboBox* c = ComboOf(this);
    if (!c) return CB_ERR;
    int at = c->count();
    if (m_style & CBS_SORT) {
        CString t(text);
        at = 0;
        while (at < c->count() && fl::FromQt(c->itemText(at)).CompareNoCase(t) <= 0) ++at;
    }
    return InsertString(at, text);
}

int CComboBox::InsertString(int index, const char* text) {
    QComboBox* c = ComboOf(this);
    if (!c) return CB_ERR;
    // -1 and any index past the end mean append; the index returned is the one really used.
    if (index < 0 || index > c->count()) index = c->count();
    // Inserting must not change what is shown in the field.
    int current = c->currentIndex();
    c->blockSignals(true);
    c->insertItem(index, fl::ToQt(text), QVariant::fromValue<qulonglong>(0));
    // Qt selects the first item put into an empty combo box. This restores the empty selection,
    // and the blocked signals keep the brief change from listeners.
    if (current < 0) c->setCurrentIndex(-1);
    c->blockSignals(false);
    return index;
}

int CComboBox::DeleteString(UINT index) {
    QComboBox* c = ComboOf(this);
    // A negative index passed by a caller turns into a huge UINT and is refused by the same test.
    if (!c || index >= static_cast<UINT>(c->count())) return CB_ERR;
    c->removeItem(static_cast<int>(index));
    return c->count();
}

void CComboBox::ResetContent() {
    if (QComboBox* c = ComboOf(this)) c->clear();
}

int CComboBox::GetLBText(int index, CString& text) const {
    QComboBox* c = ComboOf(this);
    // On failure `text` keeps its former content.
    if (!c || index < 0 || index >= c->count()) return CB_ERR;
    text = fl::FromQt(c->itemText(index));
    return text.GetLength();
}

int CComboBox::GetLBTextLen(int index) const {
    CString t;
    return GetLBText(index, t);
}

DWORD_PTR CComboBox::GetItemData(int index) const {
    QComboBox* c = ComboOf(this);
    // The error is CB_ERR widened to pointer size, so an item whose stored data is -1 looks the
    // same.
    if (!c || index < 0 || index >= c->count()) return static_cast<DWORD_PTR>(CB_ERR);
    return static_cast<DWORD_PTR>(c->itemData(index).value<qulonglong>());
}

int CComboBox::SetItemData(int index, DWORD_PTR data) {
    QComboBox* c = ComboOf(this);
    if (!c || index < 0 || index >= c->count()) return CB_ERR;
    c->setItemData(index, QVariant::fromValue<qulonglong>(data));
    return 0;
}

namespace {
// Searches from the item after startAfter and wraps round, testing that item last: with 4 items
// and startAfter 2 the order is 3, 0, 1, 2. -1 starts at the top, as does any value out of range.
// Case is ignored. An empty list skips the loop, so the modulo never divides by zero.
int FindItem(const CComboBox* combo, int startAfter, const char* text, bool whole) {
    int count = combo->GetCount();
    CString wanted(text);
    for (int n = 0; n < count; ++n) {
        int i = (startAfter + 1 + n) % count;
        if (startAfter < -1 || startAfter >= count) i = n;
        CString item;
        combo->GetLBText(i, item);
        // The prefix test compares as many characters as `text` has, so an empty text matches the
        // first item tried.
        if (whole ? item.CompareNoCase(wanted) == 0 : item.Left(wanted.GetLength()).CompareNoCase(wanted) == 0) return i;
    }
    return CB_ERR;
}
}  // namespace

int CComboBox::FindStringExact(int startAfter, const char* text) const { return FindItem(this, startAfter, text, true); }

int CComboBox::FindString(int startAfter, const char* text) const { return FindItem(this, startAfter, text, false); }

// Matches by prefix and keeps the present selection when nothing is found. Like SetCurSel it does
// not notify the parent.
int CComboBox::SelectString(int startAfter, const char* text) {
    int i = FindString(startAfter, text);
    if (i != CB_ERR) SetCurSel(i);
    return i;
}

BOOL CComboBox::GetDroppedState() const {
    QComboBox* c = ComboOf(this);
    return c && c->view()->isVisible();
}

void CComboBox::ShowDropDown(BOOL show) {
    if (QComboBox* c = ComboOf(this)) {
        if (show) c->showPopup();
        else c->hidePopup();
    }
}

int CComboBox::SetDroppedWidth(UINT width) {
    auto* c = dynamic_cast<ComboWidget*>(Widget());
    if (!c) return CB_ERR;
    // Only remembered here; showPopup applies it the next time the list opens.
    c->droppedWidth = static_cast<int>(width);
    return static_cast<int>(width);
}

int CComboBox::GetDroppedWidth() const {
    auto* c = dynamic_cast<ComboWidget*>(Widget());
    if (!c) return CB_ERR;
    // The list is at least as wide as the field, so a smaller stored width is not what gets
    // reported.
    return std::max(c->droppedWidth, c->width());
}

int CComboBox::SetItemHeight(int, UINT) { return 0; }

// Returns the window already bound to the field, or binds an own CEdit on first use. The combo box
// keeps ownership of that object, so callers must not delete it. A combo box without a field to
// type in gives null.
CWnd* CComboBox::GetEditField() {
    QComboBox* c = ComboOf(this);
    if (!c || !c->lineEdit()) return nullptr;
    if (CWnd* bound = CWnd::FromWidget(c->lineEdit())) return bound;
    if (!editField_) editField_ = std::make_unique<CEdit>();
    editField_->Attach(c->lineEdit(), WS_CHILD | WS_VISIBLE, 1001);
    return editField_.get();
}

void CComboBox::DrawItem(LPDRAWITEMSTRUCT item) {
    if (!item || !item->pDC) return;
    CString text;
    // Row -1, the field with nothing selected, has no text but still gets its background painted.
    if (static_cast<int>(item->itemID) >= 0) GetLBText(static_cast<int>(item->itemID), text);
    bool selected = item->itemState & ODS_SELECTED;
    item->pDC->FillSolidRect(&item->rcItem, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    item->pDC->SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    item->pDC->SetBkMode(TRANSPARENT);
    CRect r(item->rcItem);
    r.left += 2;
    // DT_NOPREFIX shows an '&' in an item as it is instead of underlining the next letter.
    item->pDC->DrawText(text, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void CComboBox::MeasureItem(LPMEASUREITEMSTRUCT) {}

// Called by ComboWidget::showPopup before the list opens; an override can fill the items there.
void CComboBox::OnDropDown() {}
