/*
 * Carries out GDI-style drawing with Qt: pens, brushes, bitmaps and a device context that turns
 * its calls into QPainter operations. A CDC draws through a painter handed to its constructor, or
 * through one it owns on an image from CreateImage or on a selected bitmap; without a painter,
 * drawing calls do nothing. Colours, modes and selected objects are kept in the CDC and mostly
 * reach the painter when something is drawn, while the font is passed on at once by ApplyFont.
 * Selected pens, brushes, fonts and bitmaps are borrowed, so they must outlive their selection.
 */
#include "platform/ui/DC.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "platform/Resources.h"
#include "platform/ui/Wnd.h"
#include "platform/ui/WndInternal.h"

namespace {

QColor ToColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The right and bottom edges of a RECT lie just outside it, while QRect::right() and bottom() name
// the last pixel inside: a RECT from 10 to 20 gives right() 19.
QRect ToQRect(LPCRECT r) { return QRect(r->left, r->top, r->right - r->left, r->bottom - r->top); }

// "&x" marks a mnemonic and "&&" is one ampersand; the drawn text shows neither mark.
QString WithoutPrefixes(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        // Skips the mark and copies the next character unseen, so "&Save" gives "Save" and "R&&D"
        // gives "R&D". A lone mark at the end of the text is dropped.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        else if (text[i] == QLatin1Char('&')) continue;
        out += text[i];
    }
    return out;
}

}  // namespace

COLORREF GetSysColor(int index) {
    switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(48, 140, 198);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(239, 239, 239);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(120, 120, 120);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    // An unlisted index gives black, not an error.
    default: return RGB(0, 0, 0);
    }
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 16;
    default: return 0;
    }
}

BOOL CPen::CreatePen(int style, int width, COLORREF colour) {
    style_ = style;
    // Zero or negative widths become one pixel, so LineTo takes its thin-line branch for them.
    width_ = width < 1 ? 1 : width;
    colour_ = colour;
    return TRUE;
}

BOOL CBrush::CreateSolidBrush(COLORREF colour) {
    null_ = false;
    colour_ = colour;
    return TRUE;
}

// One object shared by all callers; calling CreateSolidBrush on it would give every one of them a
// solid brush.
CBrush* CBrush::NullBrush() {
    static CBrush brush;
    return &brush;
}

CBitmap::CBitmap() = default;
CBitmap::~CBitmap() = default;

BOOL CBitmap::LoadBitmap(UINT id) {
    const void* data = nullptr;
    size_t size = 0;
    if (!FindBinaryResource("BITMAP", MAKEINTRESOURCE(id), &data, &size)) return FALSE;
    return LoadFromMemory(data, size);
}

BOOL CBitmap::LoadFromMemory(const void* data, size_t size) {
    auto image = std::make_unique<QImage>();
    // Decoding goes into a local image first, so a failed load leaves the earlier picture in
    // place.
    if (!image->loadFromData(static_cast<const uchar*>(data), static_cast<int>(size))) return FALSE;
    image_ = std::make_unique<QImage>(image->convertToFormat(QImage::Format_RGB32));
    return TRUE;
}

BOOL CBitmap::CreateBitmap(int width, int height, COLORREF fill) {
    if (width <= 0 || height <= 0) return FALSE;
    image_ = std::make_unique<QImage>(width, height, QImage::Format_RGB32);
    image_->fill(ToColor(fill));
    return TRUE;
}

int CBitmap::GetBitmap(BITMAP* info) const {
    if (!image_ || !info) return 0;
    *info = BITMAP{0, image_->width(), image_->height()};
    return static_cast<int>(sizeof(BITMAP));
}

BOOL CBitmap::DeleteObject() {
    BOOL had = image_ != nullptr;
    image_.reset();
    return had;
}

bool CBitmap::IsLoaded() const { return image_ && !image_->isNull(); }

// What SaveDC keeps on the CDC's side. The line position and the selected bitmap are not part of
// it, so RestoreDC leaves them alone.
struct CDC::Saved {
    COLORREF text;
    COLORREF bk;
    int mode;
    CPen* pen;
    CBrush* brush;
    CFont* font;
};

CDC::CDC() = default;

CDC::CDC(QPainter* painter) : painter_(painter) { ApplyFont(); }

// Ends only an owned painter, and does so while its image still exists, as a QPainter must not
// outlive what it paints on. A painter from the constructor stays with its owner.
CDC::~CDC() {
    if (ownPainter_) ownPainter_->end();
}

BOOL CDC::CreateImage(int width, int height, COLORREF fill) {
    if (width <= 0 || height <= 0 || painter_) return FALSE;
    ownImage_ = std::make_unique<QImage>(width, height, QImage::Format_RGB32);
    ownImage_->fill(ToColor(fill));
    ownPainter_ = std::make_unique<QPainter>(ownImage_.get());
    painter_ = ownPainter_.get();
    ApplyFont();
    return TRUE;
}

// Creates nothing: it only reports that no painter is attached yet. Drawing becomes possible once
// a loaded bitmap is selected.
BOOL CDC::CreateCompatibleDC(CDC*) { return painter_ == nullptr; }

// A CDC that merely wraps an outside painter has no image to read, so it answers 0xFFFFFFFF, just
// as a point outside the image does.
COLORREF CDC::GetPixel(int x, int y) const {
    const QImage* image = ownImage_ ? ownImage_.get() : (selectedBitmap_ ? selectedBitmap_->Image() : nullptr);
    if (!image || x < 0 || y < 0 || x >= image->width() || y >= image->height()) return 0xFFFFFFFF;
    QRgb p = image->pixel(x, y);   // the raster painter draws straight into the image
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

BOOL CDC::SaveImage(const char* pngPath) const {
    const QImage* image = ownImage_ ? ownImage_.get() : (selectedBitmap_ ? selectedBitmap_->Image() : nullptr);
    return image && image->save(fl::ToQt(pngPath), "PNG");
}

// Returns the new depth of the stack, so the first save is number 1; RestoreDC takes that number.
int CDC::SaveDC() {
    if (painter_) painter_->save();
    saved_.push_back(Saved{textColour_, bkColour_, bkMode_, pen_, brush_, font_});
    return static_cast<int>(saved_.size());
}

BOOL CDC::RestoreDC(int saved) {
    // A negative number counts back from the newest save: with three saved, -1 becomes 3 and -3
    // becomes 1. Zero, or a number beyond the stack, is refused.
    if (saved < 0) saved = static_cast<int>(saved_.size()) + 1 + saved;
    if (saved < 1 || saved > static_cast<int>(saved_.size())) return FALSE;
    // Also drops the saves made after the wanted one, undoing one painter save for each entry. The
    // fields must be copied before pop_back, which ends the life of s.
    while (static_cast<int>(saved_.size()) >= saved) {
        const Saved& s = saved_.back();
        textColour_ = s.text;
        bkColour_ = s.bk;
        bkMode_ = s.mode;
        pen_ = s.pen;
        brush_ = s.brush;
        font_ = s.font;
        saved_.pop_back();
        if (painter_) painter_->restore();
    }
    ApplyFont();
    return TRUE;
}

COLORREF CDC::SetTextColor(COLORREF colour) {
    COLORREF old = textColour_;
    textColour_ = colour;
    return old;
}

COLORREF CDC::SetBkColor(COLORREF colour) {
    COLORREF old = bkColour_;
    bkColour_ = colour;
    return old;
}

int CDC::SetBkMode(int mode) {
    int old = bkMode_;
    bkMode_ = mode;
    return old;
}

// With nothing selected, the default pen is returned instead of null, so a caller can always
// select the result again afterwards.
CPen* CDC::SelectObject(CPen* pen) {
    CPen* old = pen_ ? pen_ : &defaultPen_;
    pen_ = pen;
    return old;
}

CBrush* CDC::SelectObject(CBrush* brush) {
    CBrush* old = brush_ ? brush_ : &defaultBrush_;
    brush_ = brush;
    return old;
}

// Returns null when no font was selected; passing that null back brings the dialog font back
// through ApplyFont.
CFont* CDC::SelectObject(CFont* font) {
    CFont* old = font_;
    font_ = font;
    ApplyFont();
    return old;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    CBitmap* old = selectedBitmap_;
    // The old painter must end before a new one starts, since an image takes one painter at a time
    // and the same bitmap may be selected again. Selecting null or an empty bitmap afterwards
    // leaves the CDC without a painter.
    if (ownPainter_) {
        ownPainter_->end();
        ownPainter_.reset();
        painter_ = nullptr;
    }
    selectedBitmap_ = bitmap;
    if (bitmap && bitmap->Image()) {
        ownPainter_ = std::make_unique<QPainter>(bitmap->Image());
        painter_ = ownPainter_.get();
        ApplyFont();
    }
    return old;
}

// The face is the dialog font's in every case; a selected CFont adds only its height and whether
// it is bold. Later changes to that CFont show only after this runs again.
void CDC::ApplyFont() {
    if (!painter_) return;
    QFont f = fl::DialogFont();
    if (font_ && font_->IsCreated()) {
        f.setPixelSize(font_->Height());
        f.setBold(font_->Weight() >= FW_BOLD);
    }
    painter_->setFont(f);
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF colour) {
    if (painter_ && rect) painter_->fillRect(ToQRect(rect), ToColor(colour));
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour) {
    if (painter_) painter_->fillRect(QRect(x, y, cx, cy), ToColor(colour));
}

void CDC::FillRect(LPCRECT rect, CBrush* brush) {
    if (brush && !brush->IsNull()) FillSolidRect(rect, brush->Colour());
}

// Four bars one pixel thick, all inside the rectangle, so the frame never spills over its right or
// bottom edge.
void CDC::FrameRect(LPCRECT rect, CBrush* brush) {
    if (!painter_ || !rect || !brush || brush->IsNull()) return;
    QColor c = ToColor(brush->Colour());
    QRect r = ToQRect(rect);
    painter_->fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
    painter_->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c);
    painter_->fillRect(QRect(r.left(), r.top(), 1, r.height()), c);
    painter_->fillRect(QRect(r.right(), r.top(), 1, r.height()), c);
}

void CDC::DrawFocusRect(LPCRECT rect) {
    if (!painter_ || !rect) return;
    painter_->save();
    painter_->setPen(QPen(QColor(0, 0, 0), 1, Qt::DotLine));
    painter_->setBrush(Qt::NoBrush);
    // Qt's outline covers one pixel more than the given width and height, hence the -1: a RECT
    // from 0 to 10 is outlined on pixels 0 to 9. It is painted plainly, not inverted, so drawing
    // it twice does not erase it.
    painter_->drawRect(QRect(rect->left, rect->top, rect->right - rect->left - 1, rect->bottom - rect->top - 1));
    painter_->restore();
}

CPoint CDC::MoveTo(int x, int y) {
    CPoint old = position_;
    position_ = CPoint(x, y);
    return old;
}

// The caller must have checked painter_. Styles other than PS_NULL and PS_DOT draw solid.
void CDC::ApplyPen() {
    const CPen* pen = pen_ ? pen_ : &defaultPen_;
    if (pen->Style() == PS_NULL) {
        painter_->setPen(Qt::NoPen);
        return;
    }
    QPen qpen(ToColor(pen->Colour()), pen->Width(), pen->Style() == PS_DOT ? Qt::DotLine : Qt::SolidLine);
    qpen.setCapStyle(Qt::FlatCap);
    painter_->setPen(qpen);
}

// Like the platform, a line leaves out its end point.
BOOL CDC::LineTo(int x, int y) {
    if (!painter_) return FALSE;
    ApplyPen();
    const CPen* pen = pen_ ? pen_ : &defaultPen_;
    if (pen->Width() <= 1) {
        // Qt's flat cap leaves out the last pixel of a thin line, as the platform did.
        if (x != position_.x || y != position_.y) painter_->drawLine(position_.x, position_.y, x, y);
    } else {
        // A wide pen is centred on the line, as the platform drew it.
        painter_->drawLine(QPointF(position_.x + 0.5, position_.y + 0.5), QPointF(x + 0.5, y + 0.5));
    }
    position_ = CPoint(x, y);
    return TRUE;
}

// The raster operation is ignored; the pixels are drawn as a plain copy. The source needs an image
// of its own or a loaded bitmap, otherwise the result is FALSE.
BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD) {
    if (!painter_ || !source) return FALSE;
    const QImage* image =
        source->ownImage_ ? source->ownImage_.get() : (source->selectedBitmap_ ? source->selectedBitmap_->Image() : nullptr);
    if (!image) return FALSE;
    painter_->drawImage(QPoint(x, y), *image, QRect(xSrc, ySrc, width, height));
    return TRUE;
}

int CDC::DrawText(const CString& text, LPRECT rect, UINT format) {
    return DrawText(text.GetString(), text.GetLength(), rect, format);
}

int CDC::DrawText(const char* text, int count, LPRECT rect, UINT format) {
    if (!rect || !text) return 0;
    // The count applies to the text as passed, with its "&" marks, so the cut comes before they
    // are removed. A negative count means up to the terminating null.
    QString s = fl::ToQt(count < 0 ? CString(text).GetString() : CString(text, count).GetString());
    if (!(format & DT_NOPREFIX)) s = WithoutPrefixes(s);
    QFont f = fl::DialogFont();
    if (painter_) f = painter_->font();
    QFontMetrics fm(f);
    QRect r = ToQRect(rect);
    bool single = format & DT_SINGLELINE;
    // Joins the lines into one: "a\r\nb" becomes "a b".
    if (single) s.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
    int flags = (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    if (single)
        flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : (format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    else
        flags |= Qt::AlignTop;
    if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
    if (format & DT_CALCRECT) {
        // Measures only: left and top stay, nothing is painted, and no ellipsis is applied yet.
        // The width limits the text only when wrapping; 1 << 20 stands for unlimited room.
        QRect bound = fm.boundingRect(QRect(r.left(), r.top(), (format & DT_WORDBREAK) ? r.width() : 1 << 20, 1 << 20),
                                      flags & ~(Qt::AlignVCenter | Qt::AlignBottom), s);
        rect->right = rect->left + bound.width();
        rect->bottom = rect->top + bound.height();
        return bound.height();
    }
    if (format & DT_END_ELLIPSIS) {
        if (single || !(format & DT_WORDBREAK)) s = fm.elidedText(s, Qt::ElideRight, r.width());
    }
    if (!painter_) return 0;
    QRect bound = fm.boundingRect(r, flags, s);
    // The opaque background covers just the text's bounds within the rectangle, not the whole
    // rectangle.
    if (bkMode_ == OPAQUE) painter_->fillRect(bound.intersected(r), ToColor(bkColour_));
    // Replaces the painter's pen; LineTo is unaffected because it applies its own pen before each
    // line.
    painter_->setPen(ToColor(textColour_));
    painter_->drawText(r, flags, s);
    return bound.height();
}

// Unlike DrawText, this counts "&" marks as visible characters. The height is the font's line
// height, whatever the text.
CSize CDC::GetTextExtent(const char* text, int count) const {
    QString s = fl::ToQt(count < 0 ? CString(text ? text : "").GetString() : CString(text, count).GetString());
    QFontMetrics fm(painter_ ? painter_->font() : fl::DialogFont());
    return CSize(fm.horizontalAdvance(s), fm.height());
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* metrics) const {
    if (!metrics) return FALSE;
    QFontMetrics fm(painter_ ? painter_->font() : fl::DialogFont());
    metrics->tmHeight = fm.height();
    metrics->tmAscent = fm.ascent();
    metrics->tmDescent = fm.descent();
    metrics->tmAveCharWidth = fm.averageCharWidth();
    metrics->tmMaxCharWidth = fm.maxWidth();
    return TRUE;
}

int CDC::IntersectClipRect(LPCRECT rect) {
    if (!painter_ || !rect) return 0;
    // Without an active clip there is nothing to intersect, so the rectangle becomes the clip.
    // Later calls can only narrow it; SelectClipRect or RestoreDC widens it again.
    painter_->setClipRect(ToQRect(rect), painter_->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    return 1;
}

int CDC::SelectClipRect(LPCRECT rect) {
    if (!painter_) return 0;
    if (rect)
        painter_->setClipRect(ToQRect(rect));
    else
        painter_->setClipping(false);
    return 1;
}
