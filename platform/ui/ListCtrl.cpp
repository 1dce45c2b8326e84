/*
 * Presents a report-view list control with Win32-style calls on top of a Qt tree widget, together
 * with the image lists that supply its icons. The tree holds the rows: a row's data, image,
 * overlay and last reported state travel with its item, while selection and focus are read live
 * from Qt. User input enters through the widget's event handlers, which ask permission before a
 * selection change. A Qt selection signal then queues a report that compares each row with what
 * the parent last heard. Calls from the program change the tree directly, and SetItemState reports
 * before it returns. notifying_ holds back the queued report during such work, so it must be
 * cleared again afterwards.
 */
#include "platform/ui/ListCtrl.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

#include "platform/ui/WndInternal.h"

namespace {

// These roles are kept on column 0 of each item, so they stay put when InsertColumn and
// DeleteColumn shift the texts.
constexpr int kDataRole = Qt::UserRole;          // item data (pointer-sized)
constexpr int kImageRole = Qt::UserRole + 1;     // image index, -1 none
constexpr int kOverlayRole = Qt::UserRole + 2;   // overlay bits of the state
// Comparing this with the live state is what makes a report; SortItems also uses it to restore the
// selection.
constexpr int kNotifiedRole = Qt::UserRole + 3;  // the state last reported to the parent

// Asks the list before the user changes its selection (LVN_ITEMCHANGING); the list or its
// parent may refuse. Changes made by the program are not asked about, as on the platform.
class ListSelectionModel : public QItemSelectionModel {
public:
    // The list is passed as the parent too, so Qt destroys this model together with the widget.
    ListSelectionModel(QAbstractItemModel* model, QWidget* list) : QItemSelectionModel(model, list), list_(list) {}
    // Set by ListWidget::AsUser just for the time Qt handles an input event; while it is false,
    // changes go through without a question.
    bool userAction = false;

    // Qt's base method calls the virtual select() for any command other than NoUpdate. deciding_
    // lets that inner call pass, so one click asks once and not twice. A refusal returns before
    // either focus or selection has moved.
    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override {
        if (!Allowed(index)) return;
        deciding_ = true;
        QItemSelectionModel::setCurrentIndex(index, command);
        deciding_ = false;
    }
    void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override {
        if (deciding_ || Allowed(index)) QItemSelectionModel::select(index, command);
    }
    // A range is asked about once, by its top left row. An empty selection has no such row and is
    // asked about as item -1 with new state 0.
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override {
        QModelIndex first = selection.isEmpty() ? QModelIndex() : QModelIndex(selection.first().topLeft());
        if (deciding_ || Allowed(first)) QItemSelectionModel::select(selection, command);
    }

private:
    // The answer is that of RaiseNotify: zero allows the change and anything else refuses it. A
    // click on row 4 asks with iItem 4 and uNewState 3, which is selected (2) plus focused (1).
    // Without a CListCtrl attached to the widget there is nobody to ask, and the change is
    // allowed.
    bool Allowed(const QModelIndex& index) {
        if (!userAction) return true;
        auto* wnd = dynamic_cast<CListCtrl*>(CWnd::FromWidget(list_));
        if (!wnd) return true;
        NMLISTVIEW info{};
        info.iItem = index.isValid() ? index.row() : -1;
        info.uChanged = LVIF_STATE;
        info.uNewState = index.isValid() ? LVIS_SELECTED | LVIS_FOCUSED : 0;
        return wnd->RaiseNotify(LVN_ITEMCHANGING, &info.hdr) == 0;
    }
    QWidget* list_;
    bool deciding_ = false;
};

// The widget of a report-view list.
class ListWidget : public QTreeWidget {
public:
    ListWidget(QWidget* parent, DWORD style) : QTreeWidget(parent) {
        // AsUser casts the selection model to this type without a check, so no other model may be
        // installed later.
        setSelectionModel(new ListSelectionModel(model(), this));
        setRootIsDecorated(false);
        setUniformRowHeights(true);
        setAllColumnsShowFocus(true);
        setItemsExpandable(false);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        header()->setSectionsMovable(false);
        header()->setStretchLastSection(false);
        // Qt keeps this one column even while the control has none; formats, not columnCount(),
        // tells how many columns the program has inserted.
        setColumnCount(1);
        headerItem()->setText(0, QString());
        // A bar that is always there is disabled while every row fits.
        connect(verticalScrollBar(), &QScrollBar::rangeChanged, this,
                [this](int min, int max) { verticalScrollBar()->setEnabled(max > min); });
        // rangeChanged fires on a change only, so an empty list needs its starting state set by
        // hand.
        verticalScrollBar()->setEnabled(false);
        ApplyStyle(style);
    }

    // Runs from the constructor and again on each style change, so every setting is derived afresh
    // from the bits. The palette starts from the parent's each time; otherwise the
    // LVS_SHOWSELALWAYS colours would remain after the bit is cleared.
    void ApplyStyle(DWORD style) {
        style_ = style;
        setSelectionMode((style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                 : QAbstractItemView::ExtendedSelection);
        setHeaderHidden((style & LVS_NOCOLUMNHEADER) != 0);
        header()->setSectionsClickable(!(style & LVS_NOSORTHEADER));
        QPalette p = parentWidget() ? parentWidget()->palette() : QApplication::palette();
        if (style & LVS_SHOWSELALWAYS) {
            p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
            p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
        }
        setPalette(p);
        setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
        // The owner-draw bit is looked up only while a row is painted, so a change of it shows
        // after a repaint.
        viewport()->update();
    }

    // Its size is the column count against which the CListCtrl methods check their column
    // arguments.
    std::vector<UINT> formats;   // one per column; empty: no column yet
    // Asked of the selection model: the items' own flags do not follow a model of ours.
    bool IsItemSelected(QTreeWidgetItem* item) const { return selectionModel()->isSelected(indexFromItem(item)); }
    bool ownerDraw() const { return style_ & LVS_OWNERDRAWFIXED; }

protected:
    // Owner-drawn rows go to CListCtrl::PaintRow; others, and those of a widget with no CListCtrl
    // attached, are painted by Qt.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        auto* wnd = dynamic_cast<CListCtrl*>(CWnd::FromWidget(this));
        if (!ownerDraw() || !wnd) return QTreeWidget::drawRow(painter, option, index);
        CDC dc(painter);
        // Saved and restored so that colours, fonts or clipping set by a DrawItem do not carry
        // over into the next row.
        painter->save();
        // QRect's right and bottom are the last pixels inside, RECT's are one past them: a row 200
        // wide from 0 has right() 199 and needs 200 here.
        wnd->PaintRow(&dc, index.row(), RECT{option.rect.left(), option.rect.top(), option.rect.right() + 1,
                                             option.rect.bottom() + 1});
        painter->restore();
    }

    // The list's window hears of the mouse first (WM_LBUTTONDOWN ...), then the selection
    // changes, then the parent hears of the click.
    void mousePressEvent(QMouseEvent* event) override {
        // Any button other than the right one is reported as the left.
        bool right = event->button() == Qt::RightButton;
        Mouse(event, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN);
        AsUser([&] { QTreeWidget::mousePressEvent(event); });
        Click(event, right ? NM_RCLICK : NM_CLICK);
    }
    // Here the order is the reverse of a press: Qt finishes its selection work first, then the
    // window gets the button-up message.
    void mouseReleaseEvent(QMouseEvent* event) override {
        AsUser([&] { QTreeWidget::mouseReleaseEvent(event); });
        Mouse(event, event->button() == Qt::RightButton ? WM_RBUTTONUP : WM_LBUTTONUP);
    }
    // Dragging can extend the selection, so it counts as a user action and is asked about as well.
    void mouseMoveEvent(QMouseEvent* event) override {
        AsUser([&] { QTreeWidget::mouseMoveEvent(event); });
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        bool right = event->button() == Qt::RightButton;
        Mouse(event, right ? WM_RBUTTONDBLCLK : WM_LBUTTONDBLCLK);
        AsUser([&] { QTreeWidget::mouseDoubleClickEvent(event); });
        Click(event, right ? NM_RDBLCLK : NM_DBLCLK);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // With no row selected an arrow key selects the row with the focus (the first when
        // none has it) instead of moving past a row the user never saw chosen.
        const bool arrow = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
        // The keypad modifier is masked out because Qt may set it on plain arrow keys. With Shift,
        // Ctrl or Alt held, the key goes to Qt's own handling.
        if (arrow && !(event->modifiers() & ~Qt::KeypadModifier) && topLevelItemCount() > 0 &&
            !selectionModel()->hasSelection()) {
            QModelIndex row = currentIndex().isValid() ? currentIndex() : indexFromItem(topLevelItem(0));
            // Goes through the same question as a click. If the list refuses, nothing is selected,
            // yet the key is still used up.
            AsUser([&] { selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows); });
            return;
        }
        AsUser([&] { QTreeWidget::keyPressEvent(event); });
    }

    // The help position is in viewport coordinates, which is what ToolTipTextAt expects. Returning
    // true keeps Qt from looking for a tip of its own.
    bool viewportEvent(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* wnd = dynamic_cast<CListCtrl*>(CWnd::FromWidget(this));
            auto* help = static_cast<QHelpEvent*>(event);
            CString text = wnd ? wnd->ToolTipTextAt(POINT{help->pos().x(), help->pos().y()}) : CString();
            if (text.IsEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), fl::ToQt(text), viewport());
            return true;
        }
        return QTreeWidget::viewportEvent(event);
    }

private:
    // f must do its work before it returns, because the flag is dropped right after; work that Qt
    // postpones would count as the program's.
    template <typename F>
    void AsUser(F f) {
        auto* model = static_cast<ListSelectionModel*>(selectionModel());
        model->userAction = true;
        f();
        model->userAction = false;
    }
    // The position is packed into lParam in viewport coordinates and wParam stays 0. The window's
    // result is ignored, so Qt handles the event in any case.
    void Mouse(QMouseEvent* event, UINT msg) {
        if (CWnd* wnd = CWnd::FromWidget(this))
            wnd->WindowProc(msg, 0, MAKELPARAM(event->position().toPoint().x(), event->position().toPoint().y()));
    }
    // The window is looked up again here, after the message and the selection change have run
    // other code. A click below the last row reports item -1 and subitem 0.
    void Click(QMouseEvent* event, UINT code) {
        auto* wnd = dynamic_cast<CListCtrl*>(CWnd::FromWidget(this));
        if (!wnd) return;
        QModelIndex index = indexAt(event->position().toPoint());
        NMITEMACTIVATE info{};
        info.iItem = index.isValid() ? index.row() : -1;
        info.iSubItem = index.isValid() ? index.column() : 0;
        wnd->RaiseNotify(code, &info.hdr);
    }

    DWORD style_ = 0;
};

// Null when the window has no widget or one of another kind; callers check for that before they
// touch the tree.
ListWidget* ListOf(const CWnd* wnd) { return dynamic_cast<ListWidget*>(wnd->Widget()); }

// Null for a row out of range, -1 included. A non-null item also proves that ListOf(wnd) is
// non-null, which several methods below rely on.
QTreeWidgetItem* ItemOf(const CWnd* wnd, int index) {
    ListWidget* list = ListOf(wnd);
    return list && index >= 0 && index < list->topLevelItemCount() ? list->topLevelItem(index) : nullptr;
}

// The stored part is the overlay bits; selection and focus are taken from Qt at each call, so they
// cannot go stale.
UINT StateOf(ListWidget* list, QTreeWidgetItem* item) {
    UINT state = item->data(0, kOverlayRole).toUInt() & LVIS_OVERLAYMASK;
    if (list->IsItemSelected(item)) state |= LVIS_SELECTED;
    if (list->currentItem() == item) state |= LVIS_FOCUSED;
    return state;
}

}  // namespace

// The Qt parent owns the widget; with a null parent the caller does.
QWidget* fl::CreateListWidget(QWidget* parent, DWORD style) { return new ListWidget(parent, style); }

// Image lists.

struct CImageList::Images {
    std::vector<QImage> images;
    // Indexed directly by the overlay numbers 1 to 4, so slot 0 stays unused; -1 means no image is
    // assigned.
    int overlays[5] = {-1, -1, -1, -1, -1};
};

// Constructor and destructor are defined here because destroying images_ needs the complete Images
// type.
CImageList::CImageList() = default;
CImageList::~CImageList() = default;

// Replaces whatever the list held, overlays included. Sizes must be positive: Add steps through a
// strip by cx_ and would not come to an end with zero.
BOOL CImageList::Create(int cx, int cy, UINT, int, int) {
    if (cx <= 0 || cy <= 0) return FALSE;
    images_ = std::make_unique<Images>();
    cx_ = cx;
    cy_ = cy;
    return TRUE;
}

// The image height is that of the bitmap. The bitmap must load first, since its height is read in
// the same condition. A strip narrower than cx yields no image and gives FALSE.
BOOL CImageList::Create(UINT bitmapId, int cx, int, COLORREF mask) {
    CBitmap bitmap;
    if (!bitmap.LoadBitmap(bitmapId) || !Create(cx, bitmap.Image()->height(), ILC_COLOR24 | ILC_MASK, 0, 0)) return FALSE;
    return Add(&bitmap, mask) >= 0;
}

// Cuts the strip into images from left to right and returns the index of the first new one, or -1
// if none fits. With cx_ 16 a strip 50 wide gives three, at 0, 16 and 32; the last 2 pixels are
// dropped.
int CImageList::Add(CBitmap* bitmap, COLORREF mask) {
    if (!images_ || !bitmap || !bitmap->IsLoaded()) return -1;
    const QImage& strip = *bitmap->Image();
    int first = static_cast<int>(images_->images.size());
    QRgb maskRgb = qRgb(GetRValue(mask), GetGValue(mask), GetBValue(mask));
    for (int x = 0; x + cx_ <= strip.width(); x += cx_) {
        // The format needs an alpha channel, because the mask colour is replaced by the fully
        // transparent pixel 0 below.
        QImage image = strip.copy(x, 0, cx_, std::min(cy_, strip.height())).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int i = 0; i < image.width(); ++i)
                if ((image.pixel(i, y) & 0xFFFFFF) == (maskRgb & 0xFFFFFF)) image.setPixel(i, y, 0);
        images_->images.push_back(image);
    }
    return static_cast<int>(images_->images.size()) > first ? first : -1;
}

// Copies the images and the overlay table, so later changes to either list do not reach the other.
BOOL CImageList::Copy(const CImageList& other) {
    if (!other.images_) return FALSE;
    images_ = std::make_unique<Images>(*other.images_);
    cx_ = other.cx_;
    cy_ = other.cy_;
    return TRUE;
}

int CImageList::GetImageCount() const { return images_ ? static_cast<int>(images_->images.size()) : 0; }

// The index is checked here so that Draw can use the table without checking its upper bound again.
// Images are not removed singly, so an accepted index stays valid as long as the table does.
BOOL CImageList::SetOverlayImage(int image, int overlay) {
    if (!images_ || overlay < 1 || overlay > 4 || image < 0 || image >= GetImageCount()) return FALSE;
    images_->overlays[overlay] = image;
    return TRUE;
}

BOOL CImageList::Draw(CDC* dc, int image, POINT point, UINT style) const {
    if (!dc || !dc->Painter() || image < 0 || image >= GetImageCount()) return FALSE;
    dc->Painter()->drawImage(QPoint(point.x, point.y), images_->images[static_cast<size_t>(image)]);
    // Bits 8 to 11 carry the overlay number, in the same place as in an item's state: 0x200 asks
    // for overlay 2. The overlay is drawn on top of the image, and number 0 draws none.
    int overlay = static_cast<int>((style >> 8) & 0xF);
    if (overlay >= 1 && overlay <= 4 && images_->overlays[overlay] >= 0)
        dc->Painter()->drawImage(QPoint(point.x, point.y), images_->images[static_cast<size_t>(images_->overlays[overlay])]);
    return TRUE;
}

BOOL CImageList::DeleteImageList() {
    BOOL had = images_ != nullptr;
    images_.reset();
    return had;
}

// The list control.

CListCtrl::CListCtrl() = default;
CListCtrl::~CListCtrl() = default;

void CListCtrl::OnAttached() {
    ListWidget* list = ListOf(this);
    if (!list) return;
    // Selection and focus change in two steps; the parent hears of both at once, as the
    // platform reported a click (new state 3).
    auto changed = [this, list] {
        // One click can raise several signals; the first queues a report and the rest find it
        // pending. Signals raised under notifying_ queue nothing.
        if (notifying_ || reportPending_) return;
        reportPending_ = true;
        // A zero delay runs the report once control is back in the event loop. With the list as
        // context, Qt drops the call if the widget is destroyed first. The window is looked up
        // again because it may no longer be attached by then.
        QTimer::singleShot(0, list, [list] {
            if (auto* wnd = dynamic_cast<CListCtrl*>(CWnd::FromWidget(list))) {
                wnd->reportPending_ = false;
                wnd->ReportStateChanges();
            }
        });
    };
    fl::TrackConnection(this, QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, changed));
    fl::TrackConnection(this, QObject::connect(list->selectionModel(), &QItemSelectionModel::currentChanged, changed));
    fl::TrackConnection(this, QObject::connect(list->header(), &QHeaderView::sectionClicked, [this](int column) {
        NMLISTVIEW info{};
        // A heading belongs to no row, hence -1; the column goes into iSubItem.
        info.iItem = -1;
        info.iSubItem = column;
        RaiseNotify(LVN_COLUMNCLICK, &info.hdr);
    }));
}

// Sends one LVN_ITEMCHANGED for each row whose selected or focused bit differs from the last
// report. When a click moves both from row 2 to row 5, row 2 goes from 3 to 0 and row 5 from 0 to
// 3, in row order.
void CListCtrl::ReportStateChanges() {
    ListWidget* l = ListOf(this);
    if (!l || notifying_) return;
    notifying_ = true;
    for (int row = 0; row < l->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = l->topLevelItem(row);
        UINT now = StateOf(l, item) & (LVIS_SELECTED | LVIS_FOCUSED);
        UINT before = item->data(0, kNotifiedRole).toUInt();
        if (now == before) continue;
        // Recorded before the parent is told, so a report started from within its handler does not
        // repeat this row.
        item->setData(0, kNotifiedRole, now);
        NMLISTVIEW info{};
        info.iItem = row;
        info.uNewState = now;
        info.uOldState = before;
        info.uChanged = LVIF_STATE;
        info.lParam = static_cast<LPARAM>(item->data(0, kDataRole).value<qulonglong>());
        RaiseNotify(LVN_ITEMCHANGED, &info.hdr);
        // The handler may have destroyed the widget, so it is fetched again. Neither the old item
        // nor the old row count is used after the call.
        l = ListOf(this);
        if (!l) break;
    }
    notifying_ = false;
}

// Completes the header and offers the notification to the control itself first; the parent gets it
// only if OnReflectNotify declines. The header has to be the first part of the structure that
// belongs to the code, as receivers cast back to it.
LRESULT CListCtrl::RaiseNotify(UINT code, NMHDR* header) {
    header->hwndFrom = m_hWnd;
    header->idFrom = static_cast<UINT_PTR>(m_id);
    header->code = code;
    LRESULT result = 0;
    if (OnReflectNotify(header, &result)) return result;
    return NotifyParent(code, header);
}

// The argument is not used; m_style has to hold the new style already.
void CListCtrl::OnStyleChanged(DWORD) {
    if (ListWidget* list = ListOf(this)) list->ApplyStyle(m_style);
}

BOOL CListCtrl::OnReflectNotify(NMHDR*, LRESULT*) { return FALSE; }

// A position past the end appends: column 9 in a list of three becomes 3, and the real position is
// returned.
int CListCtrl::InsertColumn(int column, const char* heading, int format, int width, int) {
    ListWidget* list = ListOf(this);
    if (!list || column < 0) return -1;
    int count = static_cast<int>(list->formats.size());
    if (column > count) column = count;
    // Qt's columns are moved by copying their texts one place to the right.
    list->formats.insert(list->formats.begin() + column, static_cast<UINT>(format));
    list->setColumnCount(count + 1);
    QTreeWidgetItem* header = list->headerItem();
    // Runs from the right so that no text is overwritten before it is copied. An insert at 1 among
    // three columns copies 2 to 3, then 1 to 2. For the first column the loop does not run, since
    // Qt's column 0 already exists.
    for (int c = count; c > column; --c) {
        header->setText(c, header->text(c - 1));
        list->setColumnWidth(c, list->columnWidth(c - 1));
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            list->topLevelItem(row)->setText(c, list->topLevelItem(row)->text(c - 1));
    }
    header->setText(column, fl::WithoutMnemonics(fl::ToQt(heading)));
    // The two low bits of the format hold the alignment; other bits are kept in formats but do not
    // matter here.
    Qt::Alignment align = (format & 3) == LVCFMT_RIGHT ? Qt::AlignRight : (format & 3) == LVCFMT_CENTER ? Qt::AlignHCenter : Qt::AlignLeft;
    header->setTextAlignment(column, align | Qt::AlignVCenter);
    for (int row = 0; row < list->topLevelItemCount(); ++row) list->topLevelItem(row)->setText(column, QString());
    // A negative width stands for a default of 80 pixels.
    list->setColumnWidth(column, width >= 0 ? width : 80);
    return column;
}

BOOL CListCtrl::DeleteColumn(int column) {
    ListWidget* list = ListOf(this);
    int count = list ? static_cast<int>(list->formats.size()) : 0;
    if (column < 0 || column >= count) return FALSE;
    QTreeWidgetItem* header = list->headerItem();
    // Runs from the left, the opposite of InsertColumn, for the same reason. Just texts and widths
    // move, so deleting column 0 leaves the rows' data and images alone.
    for (int c = column; c + 1 < count; ++c) {
        header->setText(c, header->text(c + 1));
        list->setColumnWidth(c, list->columnWidth(c + 1));
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            list->topLevelItem(row)->setText(c, list->topLevelItem(row)->text(c + 1));
    }
    list->formats.erase(list->formats.begin() + column);
    // Qt's column 0 is kept even when the last column goes, because the items' roles live on it.
    list->setColumnCount(std::max(1, count - 1));
    return TRUE;
}

// The result alone tells whether the column exists, and info may be null. DrawItem uses this to
// end its loop.
BOOL CListCtrl::GetColumn(int column, LVCOLUMN* info) const {
    ListWidget* list = ListOf(this);
    if (!list || column < 0 || column >= static_cast<int>(list->formats.size())) return FALSE;
    if (info) {
        info->fmt = static_cast<int>(list->formats[static_cast<size_t>(column)]);
        info->cx = list->columnWidth(column);
        info->iSubItem = column;
        if ((info->mask & LVCF_TEXT) && info->pszText && info->cchTextMax > 0) {
            CString text = fl::FromQt(list->headerItem()->text(column));
            // One byte is kept back for the terminator: a buffer of 8 receives at most 7 bytes of
            // the heading.
            int n = std::min(text.GetLength(), info->cchTextMax - 1);
            memcpy(info->pszText, text.GetString(), static_cast<size_t>(n));
            info->pszText[n] = '\0';
        }
    }
    return TRUE;
}

int CListCtrl::GetColumnWidth(int column) const {
    ListWidget* list = ListOf(this);
    return list && column >= 0 && column < static_cast<int>(list->formats.size()) ? list->columnWidth(column) : 0;
}

BOOL CListCtrl::SetColumnWidth(int column, int width) {
    ListWidget* list = ListOf(this);
    if (!list || column < 0 || column >= static_cast<int>(list->formats.size())) return FALSE;
    list->setColumnWidth(column, width);
    return TRUE;
}

int CListCtrl::GetItemCount() const {
    ListWidget* list = ListOf(this);
    return list ? list->topLevelItemCount() : 0;
}

namespace {
// A Qt item shows a single icon, so image and overlay are painted together into one. Must be
// called again whenever the image index, the overlay bits or the image list changes. An index
// outside the list clears the icon.
void RefreshIcon(const CListCtrl* wnd, QTreeWidgetItem* item) {
    CImageList* images = wnd->GetImageList(LVSIL_SMALL);
    int image = item->data(0, kImageRole).toInt();
    if (!images || image < 0 || image >= images->GetImageCount()) {
        item->setIcon(0, QIcon());
        return;
    }
    QImage canvas(images->Width(), images->Height(), QImage::Format_ARGB32);
    // A new QImage has undefined contents; without the fill, stray pixels would show through the
    // transparent parts.
    canvas.fill(Qt::transparent);
    {
        // The inner block ends the painter before the canvas is converted to a pixmap.
        QPainter painter(&canvas);
        CDC on(&painter);
        images->Draw(&on, image, POINT{0, 0}, item->data(0, kOverlayRole).toUInt() & LVIS_OVERLAYMASK);
    }
    item->setIcon(0, QIcon(QPixmap::fromImage(canvas)));
}
}  // namespace

int CListCtrl::InsertItem(int index, const char* text, int image) {
    ListWidget* list = ListOf(this);
    if (!list || index < 0) return -1;
    // An index past the end appends, so callers should go on with the returned index and not their
    // own.
    index = std::min(index, list->topLevelItemCount());
    auto* item = new QTreeWidgetItem;
    item->setText(0, fl::ToQt(text));
    item->setData(0, kDataRole, QVariant::fromValue<qulonglong>(0));
    item->setData(0, kImageRole, image);
    item->setData(0, kOverlayRole, 0u);
    // Zero means neither selected nor focused, so a new row is reported only once it gains one of
    // the two.
    item->setData(0, kNotifiedRole, 0u);
    for (size_t c = 0; c < list->formats.size(); ++c) {
        UINT f = list->formats[c] & 3;
        item->setTextAlignment(static_cast<int>(c), (f == LVCFMT_RIGHT ? Qt::AlignRight : f == LVCFMT_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    list->insertTopLevelItem(index, item);
    RefreshIcon(this, item);
    return index;
}

BOOL CListCtrl::DeleteItem(int index) {
    QTreeWidgetItem* item = ItemOf(this, index);
    if (!item) return FALSE;
    // Deleting a QTreeWidgetItem takes it out of its tree. The item data is a plain number here,
    // and whatever it may refer to is not freed.
    delete item;
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
    ListWidget* list = ListOf(this);
    if (!list) return FALSE;
    // Removes the rows only; columns and headings stay.
    list->clear();
    return TRUE;
}

BOOL CListCtrl::SetItemText(int index, int subItem, const char* text) {
    QTreeWidgetItem* item = ItemOf(this, index);
    ListWidget* list = ListOf(this);
    // At least one column is accepted, so the text of column 0 can be set before any column is
    // inserted.
    if (!item || subItem < 0 || subItem >= std::max<int>(1, static_cast<int>(list->formats.size()))) return FALSE;
    item->setText(subItem, fl::ToQt(text));
    return TRUE;
}

CString CListCtrl::GetItemText(int index, int subItem) const {
    QTreeWidgetItem* item = ItemOf(this, index);
    return item && subItem >= 0 ? fl::FromQt(item->text(subItem)) : CString();
}

BOOL CListCtrl::SetItemData(int index, DWORD_PTR data) {
    QTreeWidgetItem* item = ItemOf(this, index);
    if (!item) return FALSE;
    item->setData(0, kDataRole, QVariant::fromValue<qulonglong>(data));
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int index) const {
    QTreeWidgetItem* item = ItemOf(this, index);
    return item ? static_cast<DWORD_PTR>(item->data(0, kDataRole).value<qulonglong>()) : 0;
}

// Changes only the bits named in mask; index -1 means every row. On an empty list -1 gives the
// range 0 to -1, which does nothing and still succeeds.
BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask) {
    ListWidget* list = ListOf(this);
    if (!list) return FALSE;
    int first = index, last = index;
    if (index == -1) {
        first = 0;
        last = list->topLevelItemCount() - 1;
    } else if (!ItemOf(this, index)) {
        return FALSE;
    }
    // Holds back the queued report while several rows change. The direct call after the loop then
    // tells the parent before this method returns.
    notifying_ = true;
    for (int row = first; row <= last; ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        if (mask & LVIS_OVERLAYMASK) {
            // Old bits outside the mask stay and those inside come from state: old 0x100 with
            // state 0x200 and mask 0xF00 gives 0x200.
            UINT overlay = (item->data(0, kOverlayRole).toUInt() & ~mask) | (state & mask & LVIS_OVERLAYMASK);
            item->setData(0, kOverlayRole, overlay);
            RefreshIcon(this, item);
        }
        if (mask & LVIS_FOCUSED) {
            if (state & LVIS_FOCUSED)
                list->selectionModel()->setCurrentIndex(list->model()->index(row, 0), QItemSelectionModel::NoUpdate);
            else if (list->currentItem() == item)
                list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        }
        if (mask & LVIS_SELECTED) item->setSelected((state & LVIS_SELECTED) != 0);
    }
    notifying_ = false;
    ReportStateChanges();
    return TRUE;
}

UINT CListCtrl::GetItemState(int index, UINT mask) const {
    QTreeWidgetItem* item = ItemOf(this, index);
    return item ? StateOf(ListOf(this), item) & mask : 0;
}

BOOL CListCtrl::SetItemImage(int index, int image) {
    QTreeWidgetItem* item = ItemOf(this, index);
    if (!item) return FALSE;
    // The index is stored even if the image list has no such image; the icon then appears once a
    // list that has it is set.
    item->setData(0, kImageRole, image);
    RefreshIcon(this, item);
    return TRUE;
}

int CListCtrl::GetItemImage(int index) const {
    QTreeWidgetItem* item = ItemOf(this, index);
    return item ? item->data(0, kImageRole).toInt() : -1;
}

// The search begins after start, so -1 includes row 0 and passing the last result continues it.
// With both flags a row must satisfy both; with neither the next row is returned.
int CListCtrl::GetNextItem(int start, UINT flags) const {
    ListWidget* list = ListOf(this);
    if (!list) return -1;
    for (int row = start + 1; row < list->topLevelItemCount(); ++row) {
        UINT state = StateOf(list, list->topLevelItem(row));
        if ((flags & LVNI_SELECTED) && !(state & LVIS_SELECTED)) continue;
        if ((flags & LVNI_FOCUSED) && !(state & LVIS_FOCUSED)) continue;
        return row;
    }
    return -1;
}

int CListCtrl::GetSelectedCount() const {
    ListWidget* list = ListOf(this);
    return list ? static_cast<int>(list->selectionModel()->selectedRows().size()) : 0;
}

BOOL CListCtrl::EnsureVisible(int index, BOOL) {
    QTreeWidgetItem* item = ItemOf(this, index);
    if (!item) return FALSE;
    ListOf(this)->scrollToItem(item);
    return TRUE;
}

BOOL CListCtrl::GetItemRect(int index, LPRECT rect, UINT area) const {
    CRect r;
    if (!GetSubItemRect(index, 0, area, r)) return FALSE;
    // The bounds of an item are the whole row, so the cell of column 0 is widened to all columns.
    // The left edge turns negative when the list is scrolled sideways.
    if (area == LVIR_BOUNDS) {
        ListWidget* list = ListOf(this);
        r.left = list->header()->sectionViewportPosition(0);
        r.right = r.left + list->header()->length();
    }
    *rect = r;
    return TRUE;
}

// Gives the cell in viewport coordinates, with right and bottom exclusive.
BOOL CListCtrl::GetSubItemRect(int index, int subItem, UINT area, CRect& rect) const {
    ListWidget* list = ListOf(this);
    QTreeWidgetItem* item = ItemOf(this, index);
    if (!item || subItem < 0 || subItem >= std::max<int>(1, static_cast<int>(list->formats.size()))) return FALSE;
    QRect row = list->visualItemRect(item);
    int left = list->header()->sectionViewportPosition(subItem);
    int width = list->columnWidth(subItem);
    rect = CRect(left, row.top(), left + width, row.bottom() + 1);
    // Column 0 is shared by icon and label. In a cell from 0 to 100 with icons 16 wide, LVIR_ICON
    // gives 0 to 16 and the label areas 16 to 100.
    if (subItem == 0 && area != LVIR_BOUNDS) {
        int icon = smallImages_ ? smallImages_->Width() : 0;
        if (area == LVIR_ICON) rect.right = rect.left + icon;
        else rect.left += icon;
    }
    return TRUE;
}

int CListCtrl::HitTest(POINT point) const {
    ListWidget* list = ListOf(this);
    if (!list) return -1;
    QModelIndex index = list->indexAt(QPoint(point.x, point.y));
    return index.isValid() ? index.row() : -1;
}

// A miss sets the subitem to -1 as well; subItem may be null.
int CListCtrl::SubItemHitTest(POINT point, int* subItem) const {
    ListWidget* list = ListOf(this);
    if (!list) return -1;
    QModelIndex index = list->indexAt(QPoint(point.x, point.y));
    if (subItem) *subItem = index.isValid() ? index.column() : -1;
    return index.isValid() ? index.row() : -1;
}

// compare receives the two rows' item data, not their indexes, so the data must be set for a
// useful order. Rows that compare equal keep their order.
BOOL CListCtrl::SortItems(PFNLVCOMPARE compare, DWORD_PTR sortData) {
    ListWidget* list = ListOf(this);
    if (!list || !compare) return FALSE;
    // The items are taken out and put back, not recreated, so this pointer and the data stored on
    // them stay valid.
    QTreeWidgetItem* current = list->currentItem();
    std::vector<QTreeWidgetItem*> rows;
    while (list->topLevelItemCount() > 0) rows.push_back(list->takeTopLevelItem(0));
    std::stable_sort(rows.begin(), rows.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return compare(static_cast<LPARAM>(a->data(0, kDataRole).value<qulonglong>()),
                       static_cast<LPARAM>(b->data(0, kDataRole).value<qulonglong>()), static_cast<LPARAM>(sortData)) < 0;
    });
    notifying_ = true;   // the rows keep their states; nothing changed for the parent
    for (QTreeWidgetItem* item : rows) {
        // Taking a row out loses its selection in Qt, so it is restored from the state last
        // reported.
        bool selected = item->data(0, kNotifiedRole).toUInt() & LVIS_SELECTED;
        list->addTopLevelItem(item);
        item->setSelected(selected);
    }
    if (current) list->selectionModel()->setCurrentIndex(list->indexFromItem(current), QItemSelectionModel::NoUpdate);
    notifying_ = false;
    return TRUE;
}

// Stores the pointer without taking ownership, so the image list must outlive its use here. Null
// removes the icons from the rows. The previous list is returned so the caller can deal with it.
CImageList* CListCtrl::SetImageList(CImageList* list, int kind) {
    if (kind != LVSIL_SMALL) return nullptr;
    CImageList* old = smallImages_;
    smallImages_ = list;
    if (ListWidget* l = ListOf(this)) {
        if (list) l->setIconSize(QSize(list->Width(), list->Height()));
        for (int row = 0; row < l->topLevelItemCount(); ++row) RefreshIcon(this, l->topLevelItem(row));
    }
    return old;
}

CImageList* CListCtrl::GetImageList(int kind) const { return kind == LVSIL_SMALL ? smallImages_ : nullptr; }

DWORD CListCtrl::SetExtendedStyle(DWORD style) {
    DWORD old = exStyle_;
    exStyle_ = style;
    return old;
}

BOOL CListCtrl::ShowScrollBar(UINT bar, BOOL show) {
    ListWidget* list = ListOf(this);
    if (!list || bar != SB_VERT) return FALSE;
    // Holds until the next style change, when ApplyStyle sets the policy again from WS_VSCROLL.
    list->setVerticalScrollBarPolicy(show ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    return TRUE;
}

BOOL CListCtrl::GetScrollBarState(UINT bar, BOOL* shown, BOOL* enabled) const {
    ListWidget* list = ListOf(this);
    if (!list || bar != SB_VERT) return FALSE;
    QScrollBar* scroll = list->verticalScrollBar();
    // isVisibleTo answers for the bar relative to the list, so the result does not depend on the
    // list itself being on screen.
    if (shown) *shown = scroll->isVisibleTo(list) || list->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    if (enabled) *enabled = scroll->isEnabled();
    return TRUE;
}

void CListCtrl::EnableToolTips(BOOL enable) { tooltips_ = enable != FALSE; }

// Gives a tip only for texts that do not fit their cell, and none for column 0.
CString CListCtrl::ToolTipTextAt(POINT point) const {
    ListWidget* list = ListOf(this);
    if (!list || !tooltips_) return CString();
    int column = -1;
    int row = SubItemHitTest(point, &column);
    if (row < 0 || column <= 0) return CString();
    // The text is shortened before it is measured, so the width compared is that of the tip and
    // not of a longer original.
    CString text = GetItemText(row, column).Left(80);
    CRect cell;
    GetSubItemRect(row, column, LVIR_BOUNDS, cell);
    int width = list->fontMetrics().horizontalAdvance(fl::ToQt(text));
    // Twelve pixels are allowed for margins: in a cell 100 wide a text of 88 gives no tip, one of
    // 89 does.
    return cell.Width() >= width + 12 ? CString() : text;
}

// Called for each visible row of an owner-drawn list. It packs the row, its live state and its
// item data into the structure that DrawItem expects.
void CListCtrl::PaintRow(CDC* dc, int row, const RECT& rect) {
    QTreeWidgetItem* item = ItemOf(this, row);
    if (!item) return;
    ListWidget* list = ListOf(this);
    DRAWITEMSTRUCT info{};
    info.CtlType = ODT_LISTVIEW;
    info.CtlID = static_cast<UINT>(m_id);
    info.itemID = static_cast<UINT>(row);
    info.itemAction = ODA_DRAWENTIRE;
    UINT state = StateOf(list, item);
    info.itemState = ((state & LVIS_SELECTED) ? ODS_SELECTED : 0u) | ((state & LVIS_FOCUSED) ? ODS_FOCUS : 0u);
    info.hwndItem = m_hWnd;
    info.pDC = dc;
    info.rcItem = rect;
    info.itemData = static_cast<uintptr_t>(item->data(0, kDataRole).value<qulonglong>());
    DrawItem(&info);
}

// Without a drawing of its own an owner-drawn list shows its texts plainly.
void CListCtrl::DrawItem(LPDRAWITEMSTRUCT item) {
    if (!item || !item->pDC) return;
    bool selected = item->itemState & ODS_SELECTED;
    // The whole row is filled before the texts are drawn, so the gaps between cells have the row's
    // colour too.
    item->pDC->FillSolidRect(&item->rcItem, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    item->pDC->SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    item->pDC->SetBkMode(TRANSPARENT);
    // The mask is zero, so GetColumn copies no heading; it is called just to find out where the
    // columns end.
    LVCOLUMN column{};
    for (int c = 0; GetColumn(c, &column); ++c) {
        CRect cell;
        // The label area leaves the icon's space in column 0 free, although no icon is drawn here.
        GetSubItemRect(static_cast<int>(item->itemID), c, LVIR_LABEL, cell);
        cell.DeflateRect(4, 0);
        item->pDC->DrawText(GetItemText(static_cast<int>(item->itemID), c), &cell,
                            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
}
