#include "printers/printer_records.h"

#include "core/core_context.h"
#include "core/database.h"
#include "core/db_failure.h"
#include "core/helpers.h"
#include "core/lookups.h"
#include "core/report_list.h"
#include "core/strings.h"
#include "printers/printer_list_port.h"
#include "printers/slots.h"

namespace {

const QString kConnectionFields[] = {QStringLiteral("Connection1"), QStringLiteral("Connection2"),
                                     QStringLiteral("Connection3"), QStringLiteral("Connection4")};

// The loader's required fields: a null there is a failure of the load, not a
// default, as it would be for the optional ones.
QVariant Required(const PrinterRow& row, const QString& field) {
    QVariant value = row(field);
    if (value.isNull())
        throw Failure(94, QStringLiteral("Invalid use of Null (%1)").arg(field));
    return value;
}

// A null fails in Required before the conversion is tried; a value that is present but does not
// convert to a whole number fails here as a type mismatch.
qint32 RequiredLong(const PrinterRow& row, const QString& field) {
    const QVariant value = Required(row, field);
    bool ok = false;
    const qint32 n = value.toInt(&ok);
    if (!ok) throw Failure(ErrorNumber::TypeMismatch, QStringLiteral("Type mismatch (%1)").arg(field));
    return n;
}

// The recordset's edit is cancelled on any failure before it is stored, so
// that no edit outlives the operation.
template <class Body>
void InEdit(db::TableRecordset& rs, Body&& body) {
    try {
        body();
    } catch (...) {
        // A failure of the cancel itself is swallowed, so that the caller receives the error that
        // broke the edit and not a second one that follows from it.
        try {
            rs.CancelUpdate();
        } catch (...) {
        }
        throw;
    }
}

db::TableRecordset& Printers(Database& database) {
    if (!database.rsPrinter)
        throw Failure(ErrorNumber::ObjectRequired, QStringLiteral("Object required"));
    return *database.rsPrinter;
}

}  // namespace

void PrinterRecords::SrvPrinterReadRecord(PrinterSlot& slot, const PrinterRow& row) {
    slot.Id = RequiredLong(row, QStringLiteral("Id"));
    slot.SetName(Required(row, QStringLiteral("Name")).toString());
    slot.PrinterTypeId = RequiredLong(row, QStringLiteral("PrinterTypeId"));
    slot.ConnectionUsed = RequiredLong(row, QStringLiteral("ConnectionUsed"));
    if (slot.ConnectionUsed >= 1 && slot.ConnectionUsed <= 4)
        slot.SetConnectionText(NullToStr(row(kConnectionFields[slot.ConnectionUsed - 1]), QString()));
    slot.ConnectionText = TrimBlanks(slot.ConnectionText);
    slot.Name = TrimBlanks(slot.Name);
    slot.SetDisplayText(core_.texts.LangGetStringArgs(
        12056, {QString::number(slot.Id), slot.Name, StrGetField(slot.ConnectionText, QStringLiteral("#"), 1)}));
    slot.InUse = true;
    slot.Passive = NullToLong(row(QStringLiteral("Passive")), 0) > 0;
}

// Needs the recordset to be in edit already, and does not store the row itself. Serial and network
// settings are both written whichever connection is chosen, so switching the kind later does not
// lose the serial values. Lists without a selection take the defaults given here, for example COM1
// at 9600.
void PrinterRecords::WriteFields(const PrinterDialogValues& dialog) {
    db::TableRecordset& rs = *database_.rsPrinter;
    const auto set = [&rs](const char* field, const QVariant& value) {
        rs.SetField(QString::fromLatin1(field), value);
    };
    const QString address = TrimBlanks(dialog.txtNetIP);
    const QString advanced = dialog.cmdAdvancedUserData;
    // The three advanced values share one text and are numbered from 1: "1;45;10" stores
    // CutterInstalled 1, DispensingFeed 45 and ReverseFeed 10.
    const QString semicolon = QStringLiteral(";");
    set("Name", dialog.txtPrinterName);
    set("ConnectionUsed", dialog.optConnection[0] ? 1 : 2);
    set("Connection1", QStringLiteral("COM%1:#%2")
                           .arg(dialog.cboCOMPort.value_or(1))
                           .arg(dialog.cboCOMRate.value_or(9600)));
    set("Connection2", address.isEmpty()
                           ? QVariant()
                           : QVariant(address + QLatin1Char('#') + TrimBlanks(dialog.txtNetPort)));
    set("Connection3", QVariant());
    set("Connection4", QVariant());
    set("NetConnectOnly", dialog.chkNetConnectOnly);
    set("Strobe", dialog.cboAdjStrobe.value_or(4));
    set("Speed", dialog.cboAdjSpeed.value_or(2));
    set("Passive", dialog.chkPassive);
    set("CutterInstalled", NullToLong(StrGetField(advanced, semicolon, 1), 0));
    set("DispensingFeed", NullToLong(StrGetField(advanced, semicolon, 2), 60));
    set("ReverseFeed", NullToLong(StrGetField(advanced, semicolon, 3), 0));
}

qint32 PrinterRecords::SrvDBAddPrinter(const PrinterDialogValues& dialog) {
    const qint32 slot = printers_.SrvGetFreePrinterSlot();
    // The search answers -1 when slots 1 to 5 are all taken. Testing this before AddNew means that
    // there is no started row to cancel.
    if (slot < 1) throw Failure(ErrorNumber::Overflow, QStringLiteral("No free printer slot"));
    db::TableRecordset& rs = Printers(database_);
    rs.AddNew();
    InEdit(rs, [&] {
        rs.SetField(QStringLiteral("Id"), slot);
        rs.SetField(QStringLiteral("PrinterTypeId"), dialog.cboPrinterType.value_or(1));
        WriteFields(dialog);
        // The copy is loaded from the row while it is still in edit, so a null or unreadable
        // required field throws before Update and nothing is stored.
        PrinterSlot loaded = printers_.gPrinterSlot[size_t(slot)];
        SrvPrinterReadRecord(loaded, [&rs](const QString& field) { return rs.Field(field); });
        rs.Update();
        // The slot changes only once the row is stored: a failed add leaves
        // no printer in the table that has no row.
        printers_.gPrinterSlot[size_t(slot)] = loaded;
    });
    return slot;
}

qint32 PrinterRecords::SrvDBUpdatePrinter(const PrinterDialogValues& dialog, qint32 editSlot) {
    // The number indexes the slot array further down, so it is checked first; index 0 and index 6
    // exist in the array but are not printers.
    if (editSlot < 1 || editSlot >= PrinterSlots::kUpperIndex)
        throw Failure(ReportList::kIndexOutOfBounds, QStringLiteral("Subscript out of range"));
    if (!SrvPrinterSeek(database_, editSlot))
        throw Failure(3021, QStringLiteral("No current record."));
    db::TableRecordset& rs = *database_.rsPrinter;
    rs.Edit();
    qint32 id = 0;
    InEdit(rs, [&] {
        rs.SetField(QStringLiteral("PrinterTypeId"), dialog.cboPrinterType.value_or(-1));
        WriteFields(dialog);
        PrinterSlot loaded = printers_.gPrinterSlot[size_t(editSlot)];
        SrvPrinterReadRecord(loaded, [&rs](const QString& field) { return rs.Field(field); });
        id = loaded.Id;
        rs.Update();
        printers_.gPrinterSlot[size_t(editSlot)] = loaded;
    });
    return id;
}

void PrinterRecords::SrvMainPrinterDelete(PrinterListPort& list) {
    try {
        ReportList& rows = list.printerList();
        SetStatusBarText(core_, QString(), MousePointer::Default);
        // The printer is fixed by its number before the question: the list
        // may change while the box is open, and the operator said Yes to this
        // printer, not to whichever row is selected afterwards.
        const ListRow& selected = rows.row(rows.selected());
        const QString text = selected.text;
        const qint32 id = NullToLong(selected.tag, -1);
        MessageBoxRequest question;
        question.text = core_.texts.LangGetStringArgs(12040, {text});
        question.buttons = MsgButtons::YesNo;
        question.icon = MsgIcon::Question;
        question.defaultButton = 2;
        question.title = core_.g.gsAppTitle;
        if (core_.messageBox->MsgBox(question) != MsgAnswer::Yes) return;
        SetStatusBarText(core_, core_.texts.LangGetString(10082, QString()), MousePointer::Hourglass);

        if (SrvPrinterSeek(database_, id)) {
            database_.rsPrinter->Delete();
            database_.rsPrinter->MoveFirst();
        }
        if (id >= 1 && id < PrinterSlots::kUpperIndex) printers_.gPrinterSlot[size_t(id)].InUse = false;
        const int position = rows.findByTag(QString::number(id));
        if (position >= 0) rows.removeAt(position);
    } catch (...) {
        core_.log.LogWrite(QStringLiteral("SrvMainPrinterDelete failed. Error: ") + CaughtErrorText());
    }
}

void PrinterRecords::SrvDBSetCurrentTemplate(qint32 printerId, qint32 templateId) {
    if (!SrvPrinterSeek(database_, printerId)) return;
    db::TableRecordset& rs = *database_.rsPrinter;
    DBRefreshRecordset(rs);
    rs.Edit();
    InEdit(rs, [&] {
        rs.SetField(QStringLiteral("CurrentTemplateId"), templateId);
        rs.Update();
    });
}

// Goes through the stored rows by number and does not ask whether a slot is in use. Template 0
// stands for none, and a null is read as 0. An error is passed on at once, so printers with higher
// numbers then keep their entry.
void PrinterRecords::SrvDBForgetTemplate(qint32 templateId) {
    for (qint32 n = 1; n < PrinterSlots::kUpperIndex; ++n) {
        if (!SrvPrinterSeek(database_, n)) continue;
        db::TableRecordset& rs = *database_.rsPrinter;
        DBRefreshRecordset(rs);
        if (NullToLong(rs.Field(QStringLiteral("CurrentTemplateId")), 0) != templateId) continue;
        rs.Edit();
        InEdit(rs, [&rs] {
            rs.SetField(QStringLiteral("CurrentTemplateId"), 0);
            rs.Update();
        });
    }
}

std::optional<PrinterRecordFields> PrinterRecords::DialogRecord(qint32 id) {
    if (!SrvPrinterSeek(database_, id)) return std::nullopt;
    const db::TableRecordset& rs = *database_.rsPrinter;
    auto f = [&rs](const char* name) { return rs.Field(QLatin1String(name)); };
    // The values are matched to PrinterRecordFields by position, so this order must follow the
    // order of its members; all are QVariant, and the compiler would not notice a swap.
    return PrinterRecordFields{f("Name"),        f("PrinterTypeId"),   f("ConnectionUsed"), f("Connection1"),
                               f("Connection2"), f("NetConnectOnly"),  f("Strobe"),         f("Speed"),
                               f("Passive"),     f("CutterInstalled"), f("DispensingFeed"), f("ReverseFeed")};
}

// Reads through a snapshot of its own, so the position of the shared printer recordset does not
// change.
void PrinterRecords::PrinterTypes(const std::function<void(const QVariant& id, const QVariant& name)>& row) {
    auto types = database_.dbMain->OpenSnapshot(QStringLiteral("SELECT Id, Name FROM tbPrinterType ORDER BY Name"));
    for (types->MoveFirst(); !types->Eof(); types->MoveNext())
        row(types->Field(QStringLiteral("Id")), types->Field(QStringLiteral("Name")));
}
