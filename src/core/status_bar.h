#pragma once
#include <QList>
#include <QObject>
#include <QString>

// One panel of the status bar. Panels are addressed by position (1-based);
// their keys are labels only.
struct StatusPanel {
    QString key;
    float width = 0;
    QString text;
    QString tag;      // user data
    int picture = 0;  // 1-based position in the small image list; 0 for none
};

// The main window's status bar: a row of text panels. A Qt view shows it
// through the change signals.
class StatusBar : public QObject {
    Q_OBJECT
public:
    static constexpr qint32 kIndexOutOfBounds = 35600;

    explicit StatusBar(QObject* parent = nullptr);

    void clear();
    // Appends a panel and returns its position.
    int add(const StatusPanel& panel);
    int count() const { return int(panels_.size()); }
    // A position outside 1..count raises Failure kIndexOutOfBounds.
    const StatusPanel& panel(int position) const;
    void setText(int position, const QString& text);
    void setPicture(int position, int picture);

signals:
    void panelsReset();
    void panelChanged(int position);

private:
    StatusPanel& at(int position);
    QList<StatusPanel> panels_;
};
