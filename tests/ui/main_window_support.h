#pragma once
#include "core/core_context.h"
#include "printers/slots.h"
#include "server/main_lists.h"
#include "support/printer_slot.h"
#include "ui/main_window.h"

#include <QImage>
#include <QTemporaryDir>
#include <memory>

// A main window over fresh lists, built as start-up builds it: status words,
// pictures, columns and panels from the window's own geometry, captions.
class MainWindowFixture {
public:
    MainWindowFixture() {
        core = std::make_unique<CoreContext>(dir.path(), dir.filePath(QStringLiteral("settings")));
        core->g.gsAppTitle = core->texts.LangGetString(9003, QString());
        printers.SrvInitStatusTexts(core->texts);
        lists = std::make_unique<MainLists>(*core, printers);
        window = std::make_unique<frmSrvMain>(*core, *lists, printers);
        window->loadResources();
        const ListGeometry g = window->listGeometry();
        lists->SrvInitMainLists(g.printerListLeft, g.printerListWidth, g.jobListWidth, QStringLiteral("HOST7"));
        lists->SrvSetTrafficStatus(printers.gvTrafficNone);
        lists->SrvSetSilentModeText();
        window->SetCaptions();
    }

    PrinterSlot printer(qint32 id, qint32 type, const QString& display) { return PrinterInUse(id, type, display); }

    // A job row as the job store lays it out.
    static ListRow jobRow(int id, const QString& name, int copies, int printer, const QString& printerName,
                          const QString& station) {
        ListRow r;
        r.text = QString::number(id) + QLatin1Char(' ') + name;
        r.key = QStringLiteral("J%1").arg(id);
        r.tag = QString::number(id);
        r.cells = {ListCell{QString::number(copies), QStringLiteral("S1"), {}, {}, ListColor::WindowText},
                   ListCell{printerName, QStringLiteral("P%1").arg(printer), QString::number(printer), {},
                            ListColor::WindowText},
                   ListCell{station, QStringLiteral("UW|") + station, station, {}, ListColor::WindowText}};
        return r;
    }

    static QImage pixels(const QVariant& picture) { return picture.value<QPixmap>().toImage(); }
    static QImage pixels(const QPixmap& picture) { return picture.toImage(); }
    static QImage pixels(const QIcon& icon, int size) { return icon.pixmap(size, size).toImage(); }

    QTemporaryDir dir;
    std::unique_ptr<CoreContext> core;
    PrinterSlots printers;
    std::unique_ptr<MainLists> lists;
    std::unique_ptr<frmSrvMain> window;
};
