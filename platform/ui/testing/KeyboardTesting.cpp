#include "platform/ui/testing/KeyboardTesting.h"

#include <QTest>
#include <QWidget>

#include "platform/ui/WndInternal.h"

void fl::PressKeyAsKeyboard(CWnd* wnd, UINT virtualKey, UINT modifiers) {
    int key = QtKeyOf(virtualKey);
    QWidget* target = KeyTarget(wnd);
    if (!key || !target) return;
    Qt::KeyboardModifiers held;
    if (modifiers & MOD_ALT) held |= Qt::AltModifier;
    if (modifiers & MOD_CONTROL) held |= Qt::ControlModifier;
    if (modifiers & MOD_SHIFT) held |= Qt::ShiftModifier;
    if (key == Qt::Key_Tab && (modifiers & MOD_SHIFT)) key = Qt::Key_Backtab;
    // Qt Test hands the key to the window's shortcut map first, as a real key press does.
    QTest::keyClick(target, static_cast<Qt::Key>(key), held);
}
