/*
 * Stands in for what the printer dialog works against: a printer list that can refuse a status,
 * and a services object that answers reads from preset members and turns saves into slot changes.
 * A test fills the public members, drives the dialog, and then reads back saved, calls and
 * pictures. The slots are held by reference, so a save shows at once to whoever else holds the
 * same PrinterSlots, which must outlive the fake.
 */
#pragma once
#include "core/error.h"
#include "printers/slots.h"
#include "support/recording_printer_list.h"
#include "ui/images.h"
#include "ui/printer_dialog.h"

#include <QHash>
#include <QPixmap>
#include <QStringList>
#include <functional>
#include <vector>

// The printer list, the printer records and a stored row for the printer
// dialog's tests.

// The recorded printer list; with fails set, showing any status but
// Configuring throws.
class FakeList : public RecordingPrinterList {
public:
    // The throw comes before the base class is called, so a refused status is not passed on to it.
    void SrvListSetPrinterStatus(qint32 id, const QString& key, const QString& text) override {
        if (fails && key != QStringLiteral("Konfigurerar")) throw Failure(35600, QStringLiteral("Index out of bounds"));
        RecordingPrinterList::SrvListSetPrinterStatus(id, key, text);
    }
    bool fails = false;
};

// The printer records: a new printer takes the lowest free slot, and every
// save is written down with the fields it was given.
class FakeRecords : public PrinterDialogServices {
public:
    explicit FakeRecords(PrinterSlots& printers) : printers_(printers) {}

    // The rows are handed over before the failure, so with typesFail set the reader already holds
    // the types when the exception arrives.
    void SrvReadPrinterTypes(const std::function<void(const QVariant&, const QVariant&)>& row) override {
        for (const auto& [id, name] : types) row(id, name);
        if (typesFail) throw Failure(3021, QStringLiteral("No current record."));
    }
    std::optional<PrinterRecordFields> SrvPrinterReadRecord(qint32 id) override {
        if (!records.contains(id)) return std::nullopt;
        return records.value(id);
    }
    // onSave runs before the failure check and before a slot is taken, so a test can look at the
    // state in mid-save. A failed add leaves the slots, saved and calls untouched.
    qint32 SrvDBAddPrinter(const PrinterDialogValues& f) override {
        if (onSave) onSave();
        if (saveFails) throw Failure(3022, QStringLiteral("Duplicate key."));
        const qint32 slot = printers_.SrvGetFreePrinterSlot();
        Load(slot, f);
        saved.push_back(f);
        calls << QStringLiteral("add %1").arg(slot);
        return slot;
    }
    // Keeps the slot it is given; neither onSave nor saveFails has a part in an update.
    qint32 SrvDBUpdatePrinter(qint32 slot, const PrinterDialogValues& f) override {
        Load(slot, f);
        saved.push_back(f);
        calls << QStringLiteral("update %1").arg(slot);
        return slot;
    }
    void SrvInitPrinterAfterConfig(qint32 slot) override { calls << QStringLiteral("check %1").arg(slot); }
    void SrvInitPrinterPassive(qint32 slot) override { calls << QStringLiteral("passive %1").arg(slot); }
    // The program's own type pictures, as the window hands them out.
    QPixmap imlPicture32(qint32 position) override {
        pictures << position;
        // Loaded on the first request, and again only while the list is still empty.
        if (images.imlPicture32.count() == 0) images.Form_Load(printers_);
        return images.imlPicture32.picture(position);
    }

    // Id 2 comes before id 1, so row order and id order differ.
    QList<std::pair<QVariant, QVariant>> types{{2, QStringLiteral("Etikett 104")}, {1, QStringLiteral("MP 104")}};
    bool typesFail = false;
    bool saveFails = false;
    std::function<void()> onSave;
    QHash<qint32, PrinterRecordFields> records;
    std::vector<PrinterDialogValues> saved;
    QStringList calls;
    QList<qint32> pictures;
    frmSrvResource images;

private:
    // The slot gets the trimmed name, while saved keeps the name as the dialog passed it. Any
    // chkPassive above 0 counts as passive.
    void Load(qint32 slot, const PrinterDialogValues& f) {
        PrinterSlot& s = printers_.gPrinterSlot[size_t(slot)];
        s.Id = slot;
        s.InUse = true;
        s.SetName(f.txtPrinterName.trimmed());
        s.Passive = f.chkPassive > 0;
    }
    PrinterSlots& printers_;
};

// Both connections are filled and ConnectionUsed picks the second, the network one. ReverseFeed is
// a null value, not 0.
inline PrinterRecordFields NetworkRecord() {
    PrinterRecordFields r;
    r.Name = QStringLiteral("Lager");
    r.PrinterTypeId = 2;
    r.ConnectionUsed = 2;
    r.Connection1 = QStringLiteral("COM3:#57600");
    r.Connection2 = QStringLiteral("10.0.0.7#9100");
    r.NetConnectOnly = 1;
    r.Strobe = 7;
    r.Speed = 0;
    r.Passive = 0;
    r.CutterInstalled = 1;
    r.DispensingFeed = 80;
    r.ReverseFeed = QVariant();
    return r;
}
