// The printers' rows: add, update, load, delete and the template reset,
// against a real database file.
#include <gtest/gtest.h>

#include "core/database_fixture_support.h"
#include "core/lookups.h"
#include "support/recording_printer_list.h"
#include "printers/printer_records.h"
#include "printers/slots.h"

namespace {

class PrinterRecordsTest : public DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        OpenAll();
        records = std::make_unique<PrinterRecords>(*ctx, *database, printers);
        // Printers 1 and 3 are in the demo; 2 and 4 make 3 the only gap below 5.
        OtherProgram()->Execute(QStringLiteral("DELETE FROM tbPrinter"));
        OtherProgram()->Execute(QStringLiteral(
            "INSERT INTO tbPrinter (Id, Name, PrinterTypeId, ConnectionUsed, "
            "Connection1, Connection2, Passive, CurrentTemplateId) VALUES "
            "(1, ' Lager ', 1, 1, 'COM1:#9600', NULL, 0, 7), (2, 'Kontor|ARG#3', 2, 2, NULL, ' 10.0.0.9#9100 ', 1, 8),"
            "(4, 'Fem', 1, 5, 'COM2:#9600', NULL, 0, 7)"));
        for (qint32 id : {1, 2, 4}) Load(id);
    }

    // The seek has to come first, since the reader passed on fetches fields from the row the
    // recordset stands on. If the row is missing, the assertion leaves only this helper, not
    // SetUp.
    void Load(qint32 id) {
        ASSERT_TRUE(SrvPrinterSeek(*database, id));
        records->SrvPrinterReadRecord(printers.gPrinterSlot[size_t(id)], [this](const QString& field) {
            return database->rsPrinter->Field(field);
        });
        list.SrvListAddPrinter(printers.gPrinterSlot[size_t(id)]);
    }

    // Returns the values in the order of the field names, or an empty list when the printer has no
    // row. Names must be separated by a comma and one blank, because the text is split at exactly
    // that.
    QVariantList Row(qint32 id, const QString& fields) {
        auto snapshot = OtherProgram()->OpenSnapshot(
            QStringLiteral("SELECT %1 FROM tbPrinter WHERE Id = %2").arg(fields).arg(id));
        QVariantList values;
        if (snapshot->RecordCount() == 0) return values;
        for (const QString& field : fields.split(QStringLiteral(", ")))
            values << snapshot->Field(field);
        return values;
    }

    PrinterSlots printers;
    std::unique_ptr<PrinterRecords> records;
    RecordingPrinterList list;
};

TEST_F(PrinterRecordsTest, LoadingTrimsAndKeepsTheConnectionOfAnUnknownKind) {
    const PrinterSlot& lager = printers.gPrinterSlot[1];
    EXPECT_EQ(lager.Name, QStringLiteral("Lager"));
    EXPECT_EQ(lager.DisplayText, QStringLiteral("1 Lager på COM1:"));
    EXPECT_TRUE(lager.InUse);
    EXPECT_FALSE(lager.Passive);
    EXPECT_EQ(printers.gPrinterSlot[2].ConnectionText, QStringLiteral("10.0.0.9#9100"));
    // A "|" in the name is the name's own, not an argument separator.
    EXPECT_EQ(printers.gPrinterSlot[2].DisplayText, QStringLiteral("2 Kontor|ARG#3 på 10.0.0.9"));
    EXPECT_EQ(list.list.row(1).text, QStringLiteral("2 Kontor|ARG#3 på 10.0.0.9"));
    EXPECT_TRUE(printers.gPrinterSlot[2].Passive);
    // ConnectionUsed 5 selects no stored connection: the slot keeps its text.
    EXPECT_EQ(printers.gPrinterSlot[4].ConnectionText, QString());

    // A required field that is null fails the load (a snapshot of another
    // program's rows may hold one).
    const PrinterRow nullName = [](const QString& field) {
        return field == QLatin1String("Name") ? QVariant() : QVariant(1);
    };
    EXPECT_THROW(records->SrvPrinterReadRecord(printers.gPrinterSlot[4], nullName), Failure);
}

// Printer 3 is the only gap, so both cases must get that number.
TEST_F(PrinterRecordsTest, AddTakesTheFreeSlotAndWritesTheDialogsValues) {
    const QString fields = QStringLiteral(
        "Name, PrinterTypeId, ConnectionUsed, Connection1, Connection2, Connection3, NetConnectOnly, Strobe, "
        "Speed, Passive, CutterInstalled, DispensingFeed, ReverseFeed");
    struct Case {
        const char* name;
        PrinterDialogValues dialog;
        QVariantList row;
    };
    // Nothing but the name is set, so the row shows the defaults: strobe 4, speed 2, feed 60,
    // reverse feed 0, and a null Connection2 for the empty address. The name is stored as "Ny "
    // but trimmed in the slot.
    PrinterDialogValues serialNoAddress;
    serialNoAddress.txtPrinterName = QStringLiteral("Ny ");
    PrinterDialogValues network;
    network.txtPrinterName = QStringLiteral("Nät");
    network.cboPrinterType = 2;
    // The network is selected, yet the serial choice is saved too, as COM2:#57600 in Connection1.
    // Address and port are trimmed separately and joined with a #.
    network.optConnection = {false, true};
    network.cboCOMPort = 2;
    network.cboCOMRate = 57600;
    network.txtNetIP = QStringLiteral("  10.1.2.3 ");
    network.txtNetPort = QStringLiteral(" 9100");
    network.chkNetConnectOnly = 1;
    network.cboAdjStrobe = 9;
    network.cboAdjSpeed = 0;
    network.chkPassive = 1;
    // The empty middle field falls back to feed 60, while the outer fields give cutter 1 and
    // reverse feed 35.
    network.cmdAdvancedUserData = QStringLiteral("1;;35");
    const Case cases[] = {
        {"serial, empty address and advanced text: defaults", serialNoAddress,
         {QStringLiteral("Ny "), 1, 1, QStringLiteral("COM1:#9600"), QVariant(), QVariant(), 0, 4, 2, 0, 0, 60, 0}},
        {"network with blanks around address and port", network,
         {QStringLiteral("Nät"), 2, 2, QStringLiteral("COM2:#57600"), QStringLiteral("10.1.2.3#9100"), QVariant(),
          1, 9, 0, 1, 1, 60, 35}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint32 id = records->SrvDBAddPrinter(c.dialog);
        EXPECT_EQ(id, 3);
        EXPECT_EQ(Row(3, fields), c.row);
        EXPECT_TRUE(printers.gPrinterSlot[3].InUse);
        EXPECT_EQ(printers.gPrinterSlot[3].Name, c.dialog.txtPrinterName.trimmed());
        // Row and slot are both released, so that the next case finds number 3 free again.
        OtherProgram()->Execute(QStringLiteral("DELETE FROM tbPrinter WHERE Id = 3"));
        printers.gPrinterSlot[3].InUse = false;
    }
    // Clearing InUse leaves the slot's texts alone, so those of the last case can still be checked
    // here.
    EXPECT_EQ(printers.gPrinterSlot[3].DisplayText, QStringLiteral("3 Nät på 10.1.2.3"));
}

TEST_F(PrinterRecordsTest, UpdateRewritesTheEditedPrinterAndLeavesNoEditOpen) {
    PrinterDialogValues dialog;
    dialog.txtPrinterName = QStringLiteral("Lager 2");
    dialog.cboCOMPort = 3;
    EXPECT_EQ(records->SrvDBUpdatePrinter(dialog, 1), 1);
    // CurrentTemplateId is still 7: an update from the dialog leaves the printer's template as it
    // was.
    EXPECT_EQ(Row(1, QStringLiteral("Name, PrinterTypeId, Connection1, CurrentTemplateId")),
              (QVariantList{QStringLiteral("Lager 2"), -1, QStringLiteral("COM3:#9600"), 7}));
    EXPECT_EQ(printers.gPrinterSlot[1].DisplayText, QStringLiteral("1 Lager 2 på COM3:"));

    // A printer without a row fails and changes neither the table nor the slot.
    const PrinterSlot before = printers.gPrinterSlot[3];
    EXPECT_THROW(records->SrvDBUpdatePrinter(dialog, 3), Failure);
    EXPECT_FALSE(printers.gPrinterSlot[3].InUse);
    EXPECT_EQ(printers.gPrinterSlot[3].Name, before.Name);
    // The recordset is free for the next whole operation.
    EXPECT_EQ(records->SrvDBAddPrinter(dialog), 3);
}

TEST_F(PrinterRecordsTest, DeleteAsksAndRemovesOnlyOnYes) {
    ctx->g.gsAppTitle = QStringLiteral("QelServer");
    list.list.setSelected(1);  // printer 2
    boxes.answers = {MsgAnswer::No};
    records->SrvMainPrinterDelete(list);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Vill du ta bort skrivaren '2 Kontor|ARG#3 på 10.0.0.9' ?"));
    EXPECT_EQ(boxes.shown[0].defaultButton, 2);
    EXPECT_EQ(boxes.shown[0].title, std::optional<QString>(QStringLiteral("QelServer")));
    EXPECT_EQ(list.list.count(), 3);
    EXPECT_FALSE(Row(2, QStringLiteral("Id")).isEmpty());

    boxes.answers = {MsgAnswer::Yes};
    records->SrvMainPrinterDelete(list);
    EXPECT_TRUE(Row(2, QStringLiteral("Id")).isEmpty());
    EXPECT_FALSE(printers.gPrinterSlot[2].InUse);
    EXPECT_EQ(list.list.count(), 2);
    EXPECT_EQ(list.list.findByTag(QStringLiteral("2")), -1);
    // The queued jobs stay under the printer's number.
    EXPECT_EQ(Jobs(), kJobs);
    EXPECT_EQ(records->SrvDBAddPrinter(PrinterDialogValues{}), 2);
}

// The failure ends in the log, not in an exception to the caller, and comes before the question,
// so the list keeps its three entries.
TEST_F(PrinterRecordsTest, DeleteWithoutASelectedRowLogsAndAsksNothing) {
    list.list.setSelected(-1);
    records->SrvMainPrinterDelete(list);
    EXPECT_TRUE(boxes.shown.isEmpty());
    // Must hold before last() is called, which is not allowed on an empty list.
    ASSERT_FALSE(LogLines().isEmpty());
    EXPECT_TRUE(LogLines().last().startsWith(QStringLiteral("SrvMainPrinterDelete failed. Error: 35600 ")))
        << LogLines().last().toStdString();
    EXPECT_EQ(list.list.count(), 3);
}

// Forgetting means writing 0: printers 1 and 4 held template 7 and are reset, printer 2 keeps 8.
TEST_F(PrinterRecordsTest, AChangedTemplateIsForgottenOnlyByThePrintersThatHoldIt) {
    records->SrvDBForgetTemplate(7);
    EXPECT_EQ(Row(1, QStringLiteral("CurrentTemplateId")), QVariantList{0});
    EXPECT_EQ(Row(2, QStringLiteral("CurrentTemplateId")), QVariantList{8});
    EXPECT_EQ(Row(4, QStringLiteral("CurrentTemplateId")), QVariantList{0});
}

TEST_F(PrinterRecordsTest, TheDialogReadsARowAsStoredAndTheTypesByName) {
    const std::optional<PrinterRecordFields> kontor = records->DialogRecord(2);
    ASSERT_TRUE(kontor);
    EXPECT_EQ(kontor->Name, QStringLiteral("Kontor|ARG#3"));
    EXPECT_EQ(kontor->ConnectionUsed, 2);
    EXPECT_TRUE(kontor->Connection1.isNull());
    EXPECT_EQ(kontor->Connection2, QStringLiteral(" 10.0.0.9#9100 "));  // untrimmed: the dialog shows what is stored
    EXPECT_EQ(kontor->Passive, 1);
    EXPECT_FALSE(records->DialogRecord(3));

    OtherProgram()->Execute(QStringLiteral("DELETE FROM tbPrinterType"));
    OtherProgram()->Execute(QStringLiteral("INSERT INTO tbPrinterType (Id, Name) VALUES (1, 'MP 104'), (2, 'Etikett')"));
    QStringList types;
    records->PrinterTypes([&types](const QVariant& id, const QVariant& name) {
        types << QStringLiteral("%1 %2").arg(id.toInt()).arg(name.toString());
    });
    EXPECT_EQ(types, (QStringList{QStringLiteral("2 Etikett"), QStringLiteral("1 MP 104")}));
}

}  // namespace
