#pragma once
#include <QAbstractItemModelTester>
#include <QStringList>

// Runs Qt's model checker over a list and turns every complaint into a test
// failure: the checker reports through qWarning.
class CheckedModel {
public:
    explicit CheckedModel(QAbstractItemModel& list)
        : tester_(&list, QAbstractItemModelTester::FailureReportingMode::Warning) {
        previous_ = qInstallMessageHandler(&CheckedModel::collect);
    }
    ~CheckedModel() { qInstallMessageHandler(previous_); }
    static inline QStringList complaints;

private:
    static void collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg) complaints << text;
    }
    QAbstractItemModelTester tester_;
    QtMessageHandler previous_ = nullptr;
};
