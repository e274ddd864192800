#pragma once
#include <QIdentityProxyModel>
#include <QList>
#include <QTableView>
#include <QTimer>
#include <QWidget>

class ImageList;
class QLabel;
class ListModel;
class StatusBar;

// Twips (1440 an inch) and the screen's pixels, at the widget's resolution.
int TwipsToPixels(const QWidget& widget, double twips);
double PixelsToTwips(const QWidget& widget, int pixels);

// Shows a report list in a view: the model's image keys become pictures from
// an image list (none when the list has no picture under the key, or when the
// view has no image list), its colour values the palette's window-text or
// unavailable-text colour.
class ListPresenter : public QIdentityProxyModel {
    Q_OBJECT
public:
    ListPresenter(ListModel& list, const QWidget& palette, QObject* parent = nullptr);
    // The small images; nullptr for none. The view is redrawn.
    void setImages(const ImageList* images);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Rows are being removed: a view moves its current row away from the
    // going rows then, which is no choice of the operator's.
    bool removing() const { return removing_; }

private:
    const QWidget& paletteOf_;
    bool removing_ = false;
    const ImageList* images_ = nullptr;
};

// Draws a widget's changes at most once every kRepaintMs: the first change
// holds the widget's updates back, and turning them on again when the time is
// up draws the whole widget once with everything that changed meanwhile.
// What the operator does there is drawn at once by the widget as usual.
class RepaintThrottle : public QObject {
    Q_OBJECT
public:
    static constexpr int kRepaintMs = 50;
    explicit RepaintThrottle(QWidget& widget);
    void changed();
    bool pending() const { return timer_.isActive(); }

private:
    QWidget& widget_;
    QTimer timer_;
};

// A report-style list view over a list that may hold the whole queue. Its
// work is bounded by what is on screen: rows have one height, so no row is
// ever measured or laid out, and changes of the list are drawn at most once
// every RepaintThrottle::kRepaintMs, however many a burst of requests brings.
class ReportView : public QTableView {
    Q_OBJECT
public:
    explicit ReportView(QWidget* parent = nullptr);
    // The column headers.
    QHeaderView* header() const { return horizontalHeader(); }
    void setModel(QAbstractItemModel* model) override;
    // Changes of the list waiting for their repaint.
    bool repaintPending() const { return repaint_.pending(); }

protected:
    // The keys move by rows, as in a list: Home and End go to the first and
    // the last row.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    RepaintThrottle repaint_;
};

// Puts a report list into a view that looks like a report-style list view:
// flat rows, whole-row selection, one selected row kept in step with the
// list's own selection, and the column widths that the list's columns carry.
void ShowReportList(ReportView& view, ListModel& list, ListPresenter& presenter);

// The status bar's panels, side by side over the whole bar: each a picture
// from the small image list and a text, their widths in the proportions of
// the panels' widths, each at least as wide as its whole text. The traffic
// picture changes with every request; it is drawn as the job list is, a
// bounded number of times a second.
class StatusBarView : public QWidget {
    Q_OBJECT
public:
    StatusBarView(StatusBar& panels, QWidget* parent = nullptr);
    void setImages(const ImageList* images);
    // The panel widgets, for looking at what they show.
    QLabel* pictureOf(int position) const;
    QLabel* textOf(int position) const;

signals:
    // The width the panels need to show every text whole has changed.
    void leastWidthChanged(int width);

private:
    void rebuild();
    void refresh(int position);
    int leastWidth() const;

    StatusBar& panels_;
    const ImageList* images_ = nullptr;
    RepaintThrottle repaint_;
    QList<QLabel*> pictures_;
    QList<QLabel*> texts_;
};
