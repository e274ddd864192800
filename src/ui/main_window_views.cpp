#include "ui/main_window_views.h"

#include "core/report_list.h"
#include "core/status_bar.h"
#include "ui/images.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <cmath>

// Rounds to the nearest pixel: 1500 twips are 100 pixels at 96 dpi and 125 at 120 dpi.
int TwipsToPixels(const QWidget& widget, double twips) {
    return int(std::lround(twips * widget.logicalDpiX() / 1440.0));
}

// The result is not rounded: a pixel is 15 twips at 96 dpi and 12 at 120 dpi.
double PixelsToTwips(const QWidget& widget, int pixels) { return pixels * 1440.0 / widget.logicalDpiX(); }

ListPresenter::ListPresenter(ListModel& list, const QWidget& palette, QObject* parent)
    : QIdentityProxyModel(parent), paletteOf_(palette) {
    // Connected before the proxy is, so the mark is up before any view hears
    // of the removal, and down only after the views have dealt with it.
    connect(&list, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { removing_ = true; });
    setSourceModel(&list);
    connect(&list, &QAbstractItemModel::rowsRemoved, this, [this] { removing_ = false; });
}

void ListPresenter::setImages(const ImageList* images) {
    images_ = images;
    // An empty model has no valid corner cells to report, so nothing is emitted for it.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DecorationRole});
}

QVariant ListPresenter::data(const QModelIndex& index, int role) const {
    if (role == Qt::DecorationRole) {
        if (!images_) return {};
        const QPixmap picture = images_->picture(QIdentityProxyModel::data(index, ListModel::IconKeyRole).toString());
        return picture.isNull() ? QVariant() : QVariant(picture);
    }
    if (role == Qt::ForegroundRole) {
        const QVariant colour = QIdentityProxyModel::data(index, ListModel::ForeColorRole);
        if (!colour.isValid()) return {};
        const QPalette& p = paletteOf_.palette();
        return colour.toUInt() == ListColor::GrayText ? p.brush(QPalette::Disabled, QPalette::Text)
                                                      : p.brush(QPalette::Active, QPalette::WindowText);
    }
    return QIdentityProxyModel::data(index, role);
}

RepaintThrottle::RepaintThrottle(QWidget& widget) : QObject(&widget), widget_(widget) {
    timer_.setSingleShot(true);
    timer_.setInterval(kRepaintMs);
    connect(&timer_, &QTimer::timeout, this, [this] { widget_.setUpdatesEnabled(true); });
}

void RepaintThrottle::changed() {
    if (timer_.isActive() || !widget_.isVisible()) return;
    widget_.setUpdatesEnabled(false);
    timer_.start();
}

ReportView::ReportView(QWidget* parent) : QTableView(parent), repaint_(*this) {
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    // One height for every row, from the font: nothing is measured per row.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // By pixels: the view then finds its place from the scroll bar alone,
    // where scrolling by rows makes the row header work out where every row
    // starts after each change of the list.
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    // Tab leaves the list for the next control, as from any list.
    setTabKeyNavigation(false);
}

QModelIndex ReportView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (action == MoveHome || action == MoveEnd) modifiers |= Qt::ControlModifier;
    return QTableView::moveCursor(action, modifiers);
}

void ReportView::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    if (!model) return;
    // Connected after the view's own handlers: the view keeps its rows,
    // selection and scroll range in step at once and only the drawing waits.
    RepaintThrottle* r = &repaint_;
    connect(model, &QAbstractItemModel::rowsInserted, r, &RepaintThrottle::changed, Qt::UniqueConnection);
    connect(model, &QAbstractItemModel::rowsRemoved, r, &RepaintThrottle::changed, Qt::UniqueConnection);
    connect(model, &QAbstractItemModel::rowsMoved, r, &RepaintThrottle::changed, Qt::UniqueConnection);
    connect(model, &QAbstractItemModel::modelReset, r, &RepaintThrottle::changed, Qt::UniqueConnection);
    connect(model, &QAbstractItemModel::dataChanged, r, &RepaintThrottle::changed, Qt::UniqueConnection);
}

void ShowReportList(ReportView& view, ListModel& list, ListPresenter& presenter) {
    view.setModel(&presenter);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.header()->setStretchLastSection(false);
    view.header()->setSectionsMovable(false);
    view.header()->setSectionResizeMode(QHeaderView::Interactive);

    // The widths are set when the columns are made; a later resize of the
    // window leaves them as they are.
    auto applyWidths = [&view, &list] {
        for (int c = 0; c < list.columnCount(); ++c)
            view.header()->resizeSection(
                c, std::max(0, TwipsToPixels(view, list.headerData(c, Qt::Horizontal, ListModel::WidthRole).toDouble())));
    };
    QObject::connect(&list, &QAbstractItemModel::columnsInserted, &view, applyWidths);
    applyWidths();

    // The list's selection is the one the commands use: both ways in step.
    QObject::connect(view.selectionModel(), &QItemSelectionModel::currentRowChanged, &list,
                     [&list, &presenter](const QModelIndex& current) {
                         if (presenter.removing()) return;
                         const int row = current.isValid() ? current.row() : -1;
                         if (row != list.selected()) list.setSelected(row);
                     });
    QObject::connect(&list, &ListModel::selectionChanged, &view, [&view, &presenter](int position) {
        QItemSelectionModel* s = view.selectionModel();
        const QModelIndex wanted = position < 0 ? QModelIndex() : presenter.index(position, 0);
        if (s->currentIndex().row() == position && (position < 0 || s->isRowSelected(position))) return;
        if (!wanted.isValid()) s->clear();
        else s->setCurrentIndex(wanted, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    });
}

StatusBarView::StatusBarView(StatusBar& panels, QWidget* parent) : QWidget(parent), panels_(panels), repaint_(*this) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    connect(&panels_, &StatusBar::panelsReset, this, &StatusBarView::rebuild);
    connect(&panels_, &StatusBar::panelChanged, this, &StatusBarView::refresh);
    rebuild();
}

void StatusBarView::setImages(const ImageList* images) {
    images_ = images;
    for (int p = 1; p <= panels_.count(); ++p) refresh(p);
}

QLabel* StatusBarView::pictureOf(int position) const {
    return position >= 1 && position <= pictures_.size() ? pictures_[position - 1] : nullptr;
}

QLabel* StatusBarView::textOf(int position) const {
    return position >= 1 && position <= texts_.size() ? texts_[position - 1] : nullptr;
}

void StatusBarView::rebuild() {
    auto* row = static_cast<QHBoxLayout*>(layout());
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    pictures_.clear();
    texts_.clear();
    // The panels' widths share the bar out between them in their proportions;
    // none gets less than its picture and whole text need, so a long text
    // widens the bar (and the window's least width) instead of running under
    // the next panel.
    for (int p = 1; p <= panels_.count(); ++p) {
        auto* frame = new QFrame(this);
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setFrameShadow(QFrame::Sunken);
        frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        auto* inside = new QHBoxLayout(frame);
        inside->setContentsMargins(3, 1, 3, 1);
        inside->setSpacing(4);
        auto* picture = new QLabel(frame);
        picture->setFixedSize(16, 16);
        auto* text = new QLabel(frame);
        text->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        inside->addWidget(picture);
        inside->addWidget(text, 1);
        row->addWidget(frame, std::max(1, TwipsToPixels(*this, panels_.panel(p).width)));
        pictures_.append(picture);
        texts_.append(text);
        refresh(p);
    }
    emit leastWidthChanged(leastWidth());
}

int StatusBarView::leastWidth() const {
    // Counted from the parts, not asked of the layouts: they learn of a
    // longer text only at their next pass, and the width is wanted now.
    const auto* row = static_cast<const QHBoxLayout*>(layout());
    int width = row->spacing() * std::max<qsizetype>(0, texts_.size() - 1);
    for (int i = 0; i < texts_.size(); ++i) {
        const QLabel* text = texts_[i];
        const auto* frame = static_cast<const QFrame*>(text->parentWidget());
        const QLayout* inside = frame->layout();
        const QMargins m = inside->contentsMargins();
        width += 2 * frame->frameWidth() + m.left() + m.right() + pictures_[i]->width() + inside->spacing() +
                 std::max(text->sizeHint().width(), text->fontMetrics().horizontalAdvance(text->text()));
    }
    return width;
}

void StatusBarView::refresh(int position) {
    if (position < 1 || position > texts_.size()) return;
    repaint_.changed();
    const StatusPanel& panel = panels_.panel(position);
    QLabel* text = texts_[position - 1];
    const bool newText = text->text() != panel.text;
    if (newText) text->setText(panel.text);
    const QPixmap picture = images_ ? images_->picture(panel.picture) : QPixmap();
    pictures_[position - 1]->setPixmap(picture);
    // Only a new text changes the width the panels need. The traffic picture
    // changes with every request, and measuring the texts then cost a third
    // of a request's time under load.
    if (newText) emit leastWidthChanged(leastWidth());
}
