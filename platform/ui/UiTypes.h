// Geometry, colours, message numbers and notification records of the window layer, as
// plain C++ types with the values the system's window code is written against.
#pragma once

#include "platform/MessageLoop.h"
#include "platform/WinTypes.h"

// Supplies the vocabulary the window classes share: packed colours and message words, points and
// rectangles, and the numeric constants and records that travel with messages. The C++ geometry
// classes add behaviour to the plain structs without adding data, so either form can be passed to
// code expecting the struct. Numbers are reused between groups, so a value has meaning only with
// its message, field or control kind known.
typedef DWORD COLORREF;
// Red sits in the lowest byte: RGB(0x12, 0x34, 0x56) is 0x563412. Each part is cut to a byte, so
// 256 becomes 0 and does not spill into the next colour.
#define RGB(r, g, b) (static_cast<COLORREF>((BYTE)(r) | ((WORD)(BYTE)(g) << 8) | ((DWORD)(BYTE)(b) << 16)))
#define GetRValue(c) (static_cast<BYTE>((c) & 0xFF))
#define GetGValue(c) (static_cast<BYTE>(((c) >> 8) & 0xFF))
#define GetBValue(c) (static_cast<BYTE>(((c) >> 16) & 0xFF))

#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xFFFF))
// Takes bits 16 to 31 and ignores anything above them in a 64-bit value. The result is unsigned,
// so a negative coordinate must be cast back to a signed 16-bit type.
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xFFFF))
// Both halves are cut to 16 bits first. Without that, a negative low part would fill the high
// half: MAKEWPARAM(-1, 2) is 0x0002FFFF.
#define MAKEWPARAM(lo, hi) (static_cast<WPARAM>((static_cast<DWORD>(static_cast<WORD>(lo))) | (static_cast<DWORD>(static_cast<WORD>(hi)) << 16)))
#define MAKELPARAM(lo, hi) (static_cast<LPARAM>(MAKEWPARAM(lo, hi)))

struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};
// The right and bottom edges lie just outside the area, which is why a width is simply right -
// left.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;

class CPoint : public POINT {
public:
    CPoint() : POINT{0, 0} {}
    CPoint(int x0, int y0) : POINT{x0, y0} {}
};

class CSize : public SIZE {
public:
    CSize() : SIZE{0, 0} {}
    CSize(int cx0, int cy0) : SIZE{cx0, cy0} {}
};

// Holds nothing beyond the four RECT fields. Edges are not put in order, so a reversed rectangle
// has a negative width and counts as empty.
class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}   // NOLINT: the class library converts freely
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CPoint TopLeft() const { return CPoint(left, top); }
    BOOL IsRectEmpty() const { return right <= left || bottom <= top; }
    // Half-open test: with left 0 and right 10, x = 9 is inside and 10 is not, so adjoining
    // rectangles share no point.
    BOOL PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    void SetRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
    // Moves all four sides, so the width grows by twice dx.
    void InflateRect(int dx, int dy) { left -= dx; right += dx; top -= dy; bottom += dy; }
    // Same amount on opposite sides: {0, 0, 100, 50} deflated by (5, 5) is {5, 5, 95, 45}. The
    // four-argument form takes a separate amount for each side.
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    void DeflateRect(int l, int t, int r, int b) { left += l; top += t; right -= r; bottom -= b; }
    BOOL IntersectRect(const RECT& a, const RECT& b);
    // Gives a callee this rectangle's own fields, so it can fill them in place.
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }
};

inline BOOL CRect::IntersectRect(const RECT& a, const RECT& b) {
    // Each field is read just in the statement that writes it, so the target may also be one of
    // the inputs.
    left = a.left > b.left ? a.left : b.left;
    top = a.top > b.top ? a.top : b.top;
    right = a.right < b.right ? a.right : b.right;
    bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
    // Rectangles that merely touch do not intersect: right edge 10 against left edge 10 leaves
    // width 0. The result is then all zeros, not the leftover edges.
    if (IsRectEmpty()) {
        SetRectEmpty();
        return FALSE;
    }
    return TRUE;
}

// Dialog results and the wizard's button ids.
enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
    // The negative value needs the signed underlying type of this enum.
    IDC_STATIC = -1,
    ID_WIZBACK = 0x3023,
    ID_WIZNEXT = 0x3024,
    ID_WIZFINISH = 0x3025,
};

// Message boxes.
enum : UINT {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    // The three names share one value, so a switch can have a case for just one of them.
    MB_ICONSTOP = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONHAND = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONASTERISK = 0x40,
    MB_DEFBUTTON2 = 0x100,
    // The low digit is a number, not a set of flags, so mask before comparing. MB_YESNO |
    // MB_ICONQUESTION | MB_DEFBUTTON2 is 0x124: this mask gives 4, and the icon mask gives 0x20.
    MB_TYPEMASK = 0xF,
    MB_ICONMASK = 0xF0,
};

// Window messages beyond those of the message loop.
enum : UINT {
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_SETTEXT = 0x000C,
    WM_PAINT = 0x000F,
    WM_ERASEBKGND = 0x0014,
    WM_NOTIFY = 0x004E,
    WM_COMMAND = 0x0111,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    PSM_PRESSBUTTON = 0x0471,
    PSM_SETWIZBUTTONS = 0x0470,
};

// Wizard buttons (PSM_SETWIZBUTTONS lParam) and buttons to press (PSM_PRESSBUTTON wParam).
enum : DWORD {
    PSWIZB_BACK = 0x1,
    PSWIZB_NEXT = 0x2,
    PSWIZB_FINISH = 0x4,
    PSWIZB_DISABLEDFINISH = 0x8,
    // CPropertySheet::WindowProc uses these as table indexes, so they must stay in step with its
    // table.
    PSBTN_BACK = 0,
    PSBTN_NEXT = 1,
    PSBTN_FINISH = 2,
    PSBTN_CANCEL = 5,
    PSH_WIZARD = 0x20,
    PSH_HASHELP = 0x200,
    // Equal to PSH_WIZARD, so the page and sheet flags must not be mixed in one dwFlags field.
    PSP_HASHELP = 0x20,
};

// Window styles (dialog layouts and ModifyStyle).
enum : DWORD {
    // The general styles use the upper 16 bits. The groups below use the lower 16, where a bit
    // depends on the control kind: 0x100 is both SS_NOTIFY and CBS_SORT.
    WS_CHILD = 0x40000000,
    WS_VISIBLE = 0x10000000,
    WS_DISABLED = 0x08000000,
    WS_BORDER = 0x00800000,
    WS_VSCROLL = 0x00200000,
    WS_HSCROLL = 0x00100000,
    WS_GROUP = 0x00020000,
    WS_TABSTOP = 0x00010000,

    BS_PUSHBUTTON = 0x0,
    BS_DEFPUSHBUTTON = 0x1,
    BS_CHECKBOX = 0x2,
    BS_AUTOCHECKBOX = 0x3,
    BS_RADIOBUTTON = 0x4,
    BS_GROUPBOX = 0x7,
    BS_AUTORADIOBUTTON = 0x9,
    // Button types are numbers: BS_AUTOCHECKBOX (3) contains the bits of types 1 and 2, so compare
    // after masking.
    BS_TYPEMASK = 0xF,

    SS_LEFT = 0x0,
    SS_CENTER = 0x1,
    SS_RIGHT = 0x2,
    SS_ICON = 0x3,
    SS_BITMAP = 0xE,
    SS_ETCHEDHORZ = 0x10,
    SS_ETCHEDVERT = 0x11,
    // Five bits wide because of the etched types; a four-bit mask would turn SS_ETCHEDVERT (0x11)
    // into SS_CENTER.
    SS_TYPEMASK = 0x1F,
    SS_NOTIFY = 0x100,
    SS_CENTERIMAGE = 0x200,

    ES_LEFT = 0x0,
    ES_MULTILINE = 0x4,
    ES_PASSWORD = 0x20,
    ES_AUTOVSCROLL = 0x40,
    ES_AUTOHSCROLL = 0x80,
    ES_READONLY = 0x800,
    ES_WANTRETURN = 0x1000,
    ES_NUMBER = 0x2000,

    CBS_DROPDOWN = 0x2,
    // Includes the CBS_DROPDOWN bit, so testing that bit alone does not tell the two apart.
    CBS_DROPDOWNLIST = 0x3,
    CBS_OWNERDRAWFIXED = 0x10,
    CBS_AUTOHSCROLL = 0x40,
    CBS_SORT = 0x100,
    CBS_HASSTRINGS = 0x200,

    LVS_REPORT = 0x1,
    LVS_SINGLESEL = 0x4,
    LVS_SHOWSELALWAYS = 0x8,
    LVS_OWNERDRAWFIXED = 0x400,
    LVS_NOCOLUMNHEADER = 0x4000,
    LVS_NOSORTHEADER = 0x8000,
};

// Virtual keys.
enum : UINT { VK_TAB = 0x09, VK_RETURN = 0x0D, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_LEFT = 0x25, VK_UP = 0x26,
              VK_RIGHT = 0x27, VK_DOWN = 0x28 };
enum : UINT { MOD_ALT = 0x0001, MOD_CONTROL = 0x0002, MOD_SHIFT = 0x0004 };

// ShowWindow.
enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOW = 5 };

// Control notifications: WM_COMMAND codes.
enum : UINT {
    BN_CLICKED = 0,
    EN_CHANGE = 0x300,
    EN_SETFOCUS = 0x100,
    EN_KILLFOCUS = 0x200,
    // The same number as LBN_SELCHANGE, so a handler must also know which control sent the code.
    CBN_SELCHANGE = 1,
    CBN_EDITCHANGE = 5,
    CBN_DROPDOWN = 7,
    CBN_CLOSEUP = 8,
    LBN_SELCHANGE = 1,
};

// WM_NOTIFY codes (negative numbers stored unsigned, as the platform did).
enum : UINT {
    // Stored as 0xFFFFFFFE. Compare codes for equality, since an unsigned code is not below zero.
    NM_CLICK = static_cast<UINT>(-2),
    NM_DBLCLK = static_cast<UINT>(-3),
    NM_RCLICK = static_cast<UINT>(-5),
    NM_RDBLCLK = static_cast<UINT>(-6),
    LVN_ITEMCHANGING = static_cast<UINT>(-100),
    LVN_ITEMCHANGED = static_cast<UINT>(-101),
    LVN_COLUMNCLICK = static_cast<UINT>(-108),
    IPN_FIELDCHANGED = static_cast<UINT>(-860),
};

// Comes first in the larger notification records, so a handler can cast the header pointer to the
// full record once the code tells which it is.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

// Owner drawing: the item to draw and how.
enum : UINT {
    ODT_LISTVIEW = 102,
    ODT_COMBOBOX = 3,
    ODA_DRAWENTIRE = 1,
    ODS_SELECTED = 0x1,
    ODS_DISABLED = 0x4,
    ODS_FOCUS = 0x10,
    ODS_COMBOBOXEDIT = 0x1000,
};

// A forward declaration is enough for the pointer below and keeps the drawing header out of here.
class CDC;

struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;        // row or item index; -1 (as unsigned) for the empty edit field
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    CDC* pDC;           // the device context to draw into (the platform's HDC)
    RECT rcItem;
    uintptr_t itemData;
};
typedef DRAWITEMSTRUCT* LPDRAWITEMSTRUCT;

// The handler answers by writing the item's size into the record.
struct MEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    uintptr_t itemData;
};
typedef MEASUREITEMSTRUCT* LPMEASUREITEMSTRUCT;
