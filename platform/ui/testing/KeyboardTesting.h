// A key pressed as the keyboard presses it, for the tests only: it goes through Qt Test, which
// the program itself does not link.
#pragma once

#include "platform/ui/Wnd.h"

namespace fl {

// Presses a key in the window as the keyboard does: the window's mnemonics and shortcuts take
// it first (Alt+B presses "< &Back"), else the control of the window that has the focus gets
// it. A letter or digit is its upper-case character ('B'); modifiers are MOD_ALT, MOD_CONTROL
// and MOD_SHIFT (Shift+Tab goes back).
void PressKeyAsKeyboard(CWnd* wnd, UINT virtualKey, UINT modifiers = 0);

}  // namespace fl
