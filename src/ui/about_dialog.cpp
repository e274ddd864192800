#include "ui/about_dialog.h"

#include "core/core_context.h"
#include "core/settings_values.h"
#include "ui/dialog_parts.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kUnavailable = QStringLiteral("System Information Is Unavailable At This Time");
const QString kViewerFile = QStringLiteral("MSINFO32.EXE");

// The viewer runs detached and goes on when the server ends. The whole string is the program and
// the argument list is empty, so a path with blanks is not split. The result only tells whether
// the process could be started.
bool Start(const QString& program) { return QProcess::startDetached(program, {}); }

// Starts the system-information viewer named by the registry, or shows the
// notice "System Information Is Unavailable At This Time".
void StartSysInfo(CoreContext& core) {
    QString path;
    bool started = false;
    // The first value names the viewer itself, the second only its folder. The folder is looked up
    // only when the first value is missing or empty; a first value whose program does not start
    // leads to the notice.
    if (GetKeyValue(core.registry, kRegMsinfoPath.key, kRegMsinfoPath.name, path)) {
        started = Start(QDir::fromNativeSeparators(path));
    } else if (GetKeyValue(core.registry, kRegMsinfoFolder.key, kRegMsinfoFolder.name, path)) {
        // On Windows a folder C:\Tools becomes C:/Tools/MSINFO32.EXE. The file is tested before
        // the start, so a stale folder ends in the notice.
        const QString viewer = QDir(QDir::fromNativeSeparators(path)).filePath(kViewerFile);
        started = QFileInfo::exists(viewer) && Start(viewer);
    }
    if (started) return;
    MessageBoxRequest box;
    box.text = kUnavailable;
    box.buttons = MsgButtons::OK;
    box.icon = MsgIcon::None;
    core.messageBox->MsgBox(box);
}

// The words of the program's own description under its title.
const QString kDescription = QStringLiteral("Skrivarserver för etikettutskrift i Kevra.");

}  // namespace

bool GetKeyValue(const Registry& registry, const QString& key, const QString& name, QString& value) {
    qint32 type = 0;
    const QString read = registry.RegReadValue(RegRoot::HKEY_LOCAL_MACHINE, key, name, type);
    if (read.isEmpty()) {
        value.clear();
        return false;
    }
    if (type == REG_SZ) {
        value = read;
    } else if (type == REG_DWORD) {
        // The number's four bytes as the query leaves them in a text buffer
        // (lowest first), a zero highest byte taken for the text's end, then
        // written from the highest kept byte down, each in hex without
        // leading zeros.
        const quint32 number = read.toUInt();
        const int kept = (number >> 24) == 0 ? 3 : 4;
        QString hex = QStringLiteral("&h");
        for (int i = kept - 1; i >= 0; --i) hex += QString::number((number >> (8 * i)) & 0xFF, 16).toUpper();
        value = hex;
    }
    return true;
}

ProgramVersion BuiltVersion() { return {KEVRA_VERSION_MAJOR, KEVRA_VERSION_MINOR, KEVRA_VERSION_PATCH}; }

AboutDialog::AboutDialog(CoreContext& core, ProgramVersion version) : QDialog(nullptr), core_(core) {
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    Texts& t = core.texts;
    const Globals& g = core.g;

    picIcon = NamedLabel(this, "picIcon", QString());
    // The program's own picture, which the main window makes the program's icon.
    picIcon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    lblTitle = NamedLabel(this, "lblTitle", g.gsProgramName);
    QFont big = lblTitle->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    lblTitle->setFont(big);
    const QStringList args{QString::number(version.major), QString::number(version.minor),
                           QString::number(version.revision), g.gsZemVersion,
                           Texts::LangCountryToCode(g.glCountryNo), t.LangCurrentName()};
    lblVersion = NamedLabel(this, "lblVersion", t.LangGetString(10081, args.join(QLatin1Char('|'))));
    lblDescription = NamedLabel(this, "lblDescription", kDescription);
    lblDescription->setWordWrap(true);
    Text1 = Named(new QPlainTextEdit(t.LangGetString(10054, QString()), this), "Text1");
    Text1->setReadOnly(true);
    Text1->setFixedHeight(Text1->fontMetrics().lineSpacing() * 5 + 12);
    cmdOK = NamedButton(this, "cmdOK", QStringLiteral("OK"));
    cmdSysInfo = NamedButton(this, "cmdSysInfo", QStringLiteral("&System Info..."));
    // Enter closes the box wherever the focus is.
    cmdOK->setDefault(true);
    cmdSysInfo->setAutoDefault(false);

    auto* texts = new QVBoxLayout;
    texts->addWidget(lblTitle);
    texts->addWidget(lblVersion);
    texts->addWidget(lblDescription);
    auto* head = new QHBoxLayout;
    head->addWidget(picIcon, 0, Qt::AlignTop);
    head->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(Text1);
    layout->addLayout(ButtonRow({cmdOK, cmdSysInfo}));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setWindowTitle(QLatin1Char(' ') + t.LangGetString(10080, g.gsProgramName));
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::close);
    connect(cmdSysInfo, &QPushButton::clicked, this, [this] { StartSysInfo(core_); });
}

void AboutDialog::showEvent(QShowEvent* event) {
    FitTitle(*this);
    QDialog::showEvent(event);
}
