// Shared inside the window layer only: how CWnd objects find their widgets and back.
#pragma once

#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "platform/CString.h"
#include "platform/ui/UiTypes.h"

class CWnd;

namespace fl {

struct WndState {
    QPointer<QWidget> widget;
    QMetaObject::Connection destroyed;
    std::vector<QMetaObject::Connection> tracked;
};

// Text of the system (bytes, UTF-8 with a Latin-1 fallback) to Qt and back.
QString ToQt(const char* text);
CString FromQt(const QString& text);

// The key helpers of the tests: the Qt key of a virtual key (0: none), and the widget of the
// window (or inside it) that keys reach.
int QtKeyOf(UINT virtualKey);
QWidget* KeyTarget(CWnd* wnd);

// The text shown for a label: "&x" marks a mnemonic, "&&" is one ampersand.
QString WithoutMnemonics(const QString& text);

// Sets the text a control shows, as SetWindowText does, without notifying anyone.
void SetWidgetText(QWidget* widget, const QString& text);

// The font every window uses: the system's sans family at the dialog size.
QFont DialogFont();

// The dialog-unit conversion of the layouts.
int DluToPixelsX(int dlu);
int DluToPixelsY(int dlu);

// The widget's control id in its dialog (0 when none).
int ControlId(const QWidget* widget);
void SetControlId(QWidget* widget, int id);

}  // namespace fl

#include <QDialog>
#include <memory>

namespace fl {

struct DialogControl;

// The widget of a dialog or page: paints its background through the window's
// OnEraseBkgnd and routes Escape and the close box to the window.
class DialogWidget : public QDialog {
public:
    DialogWidget(QWidget* parent, std::function<void()> onReject);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    std::function<void()> onReject_;
};

// Makes the widget of one layout control inside the dialog widget, with the control object
// of its class attached to it.
std::unique_ptr<CWnd> CreateLayoutControl(const DialogControl& control, QWidget* parent);
// Makes the list widget of a SysListView32 control.
QWidget* CreateListWidget(QWidget* parent, DWORD style);
// Gives every label of the layout that marks a mnemonic ("Select &Datasource:") the control
// that follows it: the label underlines the letter and Alt+letter moves the focus there.
void BindLabelMnemonics(const std::vector<DialogControl>& layout, const std::vector<std::unique_ptr<CWnd>>& controls);
// Marks a button of the wizard sheet: its mnemonic wins over a page's one of the same letter.
void WatchWizardButtonMnemonic(QWidget* button);

// The first control of the dialog that the tab order reaches (null when none).
QWidget* FirstTabStop(QWidget* dialog);
// Gives the control the focus as the dialog manager does (a page shown, Tab, a mnemonic): a
// single-line edit shows its whole text selected, so typing replaces a preset value.
void GiveDialogFocus(QWidget* control);

// Connections that end when the window lets go of its widget.
void TrackConnection(CWnd* wnd, QMetaObject::Connection connection);

}  // namespace fl
