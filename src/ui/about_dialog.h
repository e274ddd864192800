#pragma once
#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class Registry;
struct CoreContext;

// The program's version as the About box shows it.
struct ProgramVersion {
    int major;
    int minor;
    int revision;
};
// The version this program was built as.
ProgramVersion BuiltVersion();

// Reads one registry value. REG_SZ comes back as its text, REG_DWORD as "&h"
// and its value in hexadecimal; false, with an empty value, when there is none.
bool GetKeyValue(const Registry& registry, const QString& key, const QString& name, QString& value);

// Starts the system-information viewer named by the registry, or shows the
// notice "System Information Is Unavailable At This Time".
void StartSysInfo(CoreContext& core);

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
