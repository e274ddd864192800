#pragma once
#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
struct CoreContext;

// The program's version as the About box shows it.
struct ProgramVersion {
    int major;
    int minor;
    int revision;
};
// The version this program was built as.
ProgramVersion BuiltVersion();

// frmAbout: title, version line and the system-information button. Modeless
// without an owner; it deletes itself when closed.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(CoreContext& core, ProgramVersion version = BuiltVersion());

    QLabel* picIcon;
    QLabel* lblTitle;
    QLabel* lblVersion;
    QLabel* lblDescription;
    QPlainTextEdit* Text1;
    QPushButton* cmdOK;
    QPushButton* cmdSysInfo;

private:
    CoreContext& core_;
};
