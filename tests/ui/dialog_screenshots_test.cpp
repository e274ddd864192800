// Writes each dialog, as it opens at the default font, to a PNG file in
// <build>/screenshots/dialogs, for a person to look at: every control
// visible, every label readable, nothing clipped. The test fails only when a
// control lies outside its dialog or a file cannot be written.
#include "dialog_fixture_support.h"
#include "printer_fakes_support.h"
#include "printers/printer_list_port.h"
#include "printers/slots.h"
#include "core/report_list.h"
#include "ui/about_dialog.h"
#include "ui/dialog_parts.h"
#include "ui/printer_advanced_dialog.h"
#include "ui/printer_dialog.h"
#include "ui/settings_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QStyle>
#include <gtest/gtest.h>

namespace {

// The folder is found from KEVRA_BIN_DIR: with a bin folder of build/bin the pictures go to
// build/screenshots/dialogs. The result of mkpath is not looked at here; a folder that could not
// be made shows later, when Shoot fails to save its file.
QString ShotFolder() {
    const QString bin = qEnvironmentVariable("KEVRA_BIN_DIR");
    const QString folder = QDir(bin).absoluteFilePath(QStringLiteral("../screenshots/dialogs"));
    QDir().mkpath(folder);
    return folder;
}

// Every visible control lies inside the dialog, a caption fits its control,
// and the title fits the title bar.
void ExpectNothingClipped(QWidget* dialog) {
    EXPECT_GE(dialog->width(), TitleBarWidth(*dialog)) << dialog->windowTitle().toStdString();
    const QRect inside = dialog->rect();
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(dialog) || w->isWindow()) continue;
        const QRect r(w->mapTo(dialog, QPoint(0, 0)), w->size());
        EXPECT_TRUE(inside.contains(r)) << w->objectName().toStdString();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_GE(b->width(), b->minimumSizeHint().width()) << w->objectName().toStdString();
        }
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap() && !l->text().isEmpty()) {
            EXPECT_GE(l->width(), l->sizeHint().width()) << w->objectName().toStdString();
        }
    }
}

// Events are processed between showing and measuring, so that the layout has given the controls
// their final geometry before they are checked and grabbed.
void Shoot(QWidget* dialog, const QString& name) {
    dialog->show();
    QApplication::processEvents();
    ExpectNothingClipped(dialog);
    const QString file = QDir(ShotFolder()).filePath(name + QStringLiteral(".png"));
    EXPECT_TRUE(dialog->grab().save(file)) << file.toStdString();
}

TEST(DialogScreenshots, EachDialogAsItOpens) {
    DialogFixture fx;
    fx.core->g.gbAutoStartService = 1;
    NoSettings settings;
    QPointer<SettingsDialog> adj = new SettingsDialog(*fx.core, settings, &fx.owner);
    Shoot(adj, QStringLiteral("settings"));
    adj->close();

    PrinterSlots printers;
    printers.SrvInitStatusTexts(fx.core->texts);
    printers.gPrinterSlot[1].InUse = true;
    printers.gPrinterSlot[1].Id = 1;
    printers.gPrinterSlot[1].Status = PrinterStatus::Ready;
    FakeList list;
    FakeRecords records(printers);
    records.records.insert(1, NetworkRecord());
    SlowComApi api;
    PrinterDialogDeps deps{*fx.core, printers, list, records, api.source()};
    QPointer<PrinterDialog> added = PrinterDialog::SrvPrinterNew(deps, &fx.owner);
    Shoot(added, QStringLiteral("printer_new"));
    added->close();
    QPointer<PrinterDialog> changed = PrinterDialog::SrvPrinterEdit(deps, &fx.owner, 1);
    ASSERT_TRUE(changed);
    Shoot(changed, QStringLiteral("printer_change"));

    QPointer<PrinterAdvancedDialog> advanced = new PrinterAdvancedDialog(*fx.core, changed);
    advanced->SrvPrinterAdvancedShow(QStringLiteral("1;80;10"));
    Shoot(advanced, QStringLiteral("printer_advanced"));
    advanced->close();
    changed->close();

    // The program's picture, as the main window makes it the program's icon.
    const QIcon before = QApplication::windowIcon();
    QApplication::setWindowIcon(QIcon(records.imlPicture32(1)));
    QPointer<AboutDialog> about = new AboutDialog(*fx.core);
    Shoot(about, QStringLiteral("about"));
    QApplication::setWindowIcon(before);
    about->close();
}

}  // namespace
