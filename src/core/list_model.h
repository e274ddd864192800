#pragma once
#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <functional>
#include <vector>

// Colour values in the encoding where the high bit marks a system colour and
// the low bits its index.
namespace ListColor {
constexpr quint32 WindowText = 0x80000008u;  // system colour 8
constexpr quint32 GrayText = 0x80000011u;    // system colour 17, unavailable text
}  // namespace ListColor

struct ListColumn {
    QString text;
    float width = 0;
};

// What every report-style list of the main window has: its columns and one
// selected row, as a Qt table model. The model stays in QtCore: pictures and
// colours are handed out as their image keys and colour values
// (IconKeyRole, ForeColorRole), which the window turns into icons and
// brushes. Positions are 0-based.
class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        IconKeyRole = Qt::UserRole + 1,  // QString: the image key of the row or cell
        ForeColorRole,                   // quint32: a ListColor value
        KeyRole,                         // QString
        TagRole,                         // QString: the user data
        WidthRole,                       // header only: float, the column's width in twips
    };

    static constexpr qint32 kIndexOutOfBounds = 35600;

    using QAbstractTableModel::QAbstractTableModel;

    virtual int count() const = 0;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void clearColumns();
    void addColumn(const QString& text, float width);
    const QList<ListColumn>& columns() const { return columns_; }

    // The selected row; -1 for none.
    int selected() const { return selected_; }
    void setSelected(int position);

signals:
    // The list's own selection (the commands act on it); a view follows it.
    void selectionChanged(int position);

protected:
    [[noreturn]] static void outOfBounds();
    // The selection stays on the same row; a removed selected row leaves none.
    void moveSelectionForRemoved(int first, int last);
    // An empty list has no selection.
    void dropSelection() { selected_ = -1; }
    void rowChanged(int position);
    // Removes the rows at the given positions (ascending, each once, checked
    // before anything is removed): each run of neighbouring rows with one
    // notification, from the back, so that the positions of the runs still to
    // go stay as given. bury(position) takes one row out of the list's count.
    void removeRuns(const std::vector<int>& positions, const std::function<void(int position)>& bury);

private:
    QList<ListColumn> columns_;
    int selected_ = -1;
};
