#pragma once
#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class Registry;
struct CoreContext;

// Reads one value under HKEY_LOCAL_MACHINE: a text as its text, a number as
// "&h" and the hex of its bytes from the highest kept one down (a zero
// highest byte is dropped: 5 reads "&h005"). False, with an empty value,
// when there is none or it is empty.
bool GetKeyValue(const Registry& registry, const QString& key, const QString& name, QString& value);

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

protected:
    void showEvent(QShowEvent* event) override;

private:
    CoreContext& core_;
};
