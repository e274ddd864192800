#pragma once
#include <QIdentityProxyModel>
#include <QList>
#include <QWidget>

class ImageList;
class QLabel;
class QTreeView;
class ReportList;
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
    ListPresenter(ReportList& list, const QWidget& palette, QObject* parent = nullptr);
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

// Puts a report list into a tree view that looks like a report-style list
// view: flat rows, whole-row selection, one selected row kept in step with the
// list's own selection, and the column widths that the list's columns carry.
void ShowReportList(QTreeView& view, ReportList& list, ListPresenter& presenter);

// The status bar's panels, side by side over the whole bar: each a picture
// from the small image list and a text, their widths in the proportions of
// the panels' widths, each at least as wide as its whole text.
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
    QList<QLabel*> pictures_;
    QList<QLabel*> texts_;
};
