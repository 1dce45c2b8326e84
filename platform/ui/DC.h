// A device context over QPainter, so that owner-drawn controls keep their drawing rules in
// the system's own code. It draws into a window while it paints, into a bitmap, or into
// an image of its own that tests read back pixel by pixel.
#pragma once

#include <memory>
#include <vector>

#include "platform/CString.h"
#include "platform/ui/UiTypes.h"

class QPainter;
class QImage;
class CFont;

enum : int {
    COLOR_WINDOW = 5,
    COLOR_WINDOWTEXT = 8,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_3DFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_BTNHIGHLIGHT = 20,
};
// The colours of the system's window elements (fixed, so drawing is the same everywhere).
COLORREF GetSysColor(int index);
int GetSystemMetrics(int index);
enum : int { SM_CXVSCROLL = 2, SM_CYHSCROLL = 3 };

// DrawText flags.
enum : UINT {
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_CALCRECT = 0x400,
    DT_NOPREFIX = 0x800,
    DT_END_ELLIPSIS = 0x8000,
    DT_MODIFYSTRING = 0x10000,
};
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : int { PS_SOLID = 0, PS_DOT = 2, PS_NULL = 5 };
enum : DWORD { SRCCOPY = 0x00CC0020 };

class CPen {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }
    BOOL CreatePen(int style, int width, COLORREF colour);
    int Style() const { return style_; }
    int Width() const { return width_; }
    COLORREF Colour() const { return colour_; }

private:
    int style_ = PS_SOLID;
    int width_ = 1;
    COLORREF colour_ = 0;
};

class CBrush {
public:
    CBrush() = default;
    explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
    BOOL CreateSolidBrush(COLORREF colour);
    bool IsNull() const { return null_; }
    COLORREF Colour() const { return colour_; }
    static CBrush* NullBrush();

private:
    bool null_ = true;
    COLORREF colour_ = 0;
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
};

// A picture: loaded from the program's resources (type "BITMAP", name "#id"; BMP or PNG
// bytes) or made empty to be drawn into.
class CBitmap {
public:
    CBitmap();
    ~CBitmap();
    BOOL LoadBitmap(UINT id);
    BOOL LoadFromMemory(const void* data, size_t size);
    BOOL CreateBitmap(int width, int height, COLORREF fill = RGB(255, 255, 255));
    int GetBitmap(BITMAP* info) const;
    BOOL DeleteObject();
    bool IsLoaded() const;
    QImage* Image() const { return image_.get(); }

private:
    std::unique_ptr<QImage> image_;
};

struct TEXTMETRIC {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
};

class CDC {
public:
    CDC();
    // Draws with a painter that someone else owns (a window's paint event).
    explicit CDC(QPainter* painter);
    ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // A context of its own over a new image of the given size, filled with the colour.
    BOOL CreateImage(int width, int height, COLORREF fill = RGB(255, 255, 255));
    // A memory context: SelectObject(CBitmap*) gives it something to draw on.
    BOOL CreateCompatibleDC(CDC* other);
    COLORREF GetPixel(int x, int y) const;
    BOOL SaveImage(const char* pngPath) const;

    int SaveDC();
    BOOL RestoreDC(int saved);

    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const { return textColour_; }
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const { return bkColour_; }
    int SetBkMode(int mode);
    int GetBkMode() const { return bkMode_; }

    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);

    void FillSolidRect(LPCRECT rect, COLORREF colour);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);
    void FillRect(LPCRECT rect, CBrush* brush);
    void FrameRect(LPCRECT rect, CBrush* brush);
    void DrawFocusRect(LPCRECT rect);
    CPoint MoveTo(int x, int y);
    BOOL LineTo(int x, int y);
    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop);

    // Win32's DrawText: returns the height of the text; DT_CALCRECT only measures
    // (the rectangle's right and bottom are set). DT_MODIFYSTRING is accepted and ignored.
    int DrawText(const char* text, int count, LPRECT rect, UINT format);
    int DrawText(const CString& text, LPRECT rect, UINT format);
    CSize GetTextExtent(const char* text, int count = -1) const;
    BOOL GetTextMetrics(TEXTMETRIC* metrics) const;

    // Clipping: the intersection with the current clip, or none for a null rectangle.
    int IntersectClipRect(LPCRECT rect);
    int SelectClipRect(LPCRECT rect);

    QPainter* Painter() const { return painter_; }

private:
    struct Saved;
    void ApplyPen();
    void ApplyFont();

    QPainter* painter_ = nullptr;
    std::unique_ptr<QPainter> ownPainter_;
    std::unique_ptr<QImage> ownImage_;
    CBitmap* selectedBitmap_ = nullptr;
    CPen* pen_ = nullptr;
    CBrush* brush_ = nullptr;
    CFont* font_ = nullptr;
    CPen defaultPen_;
    CBrush defaultBrush_;
    COLORREF textColour_ = RGB(0, 0, 0);
    COLORREF bkColour_ = RGB(255, 255, 255);
    int bkMode_ = OPAQUE;
    CPoint position_;
    std::vector<Saved> saved_;
};
