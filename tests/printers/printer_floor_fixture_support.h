#pragma once
#include "comapi_fake_support.h"
#include "core/database_fixture_support.h"
#include "fake_qel_printer_support.h"
#include "support/recording_printer_list.h"
#include "support/status_words_language.h"
#include "printers/components.h"
#include "printers/slots.h"

#include <QDateTime>
#include <memory>

// The printer floor of a test: the slots, stamped by the test's clock, the
// printer list, the fake vendor library and the five component objects,
// made by the factory the test gives; the status words read differently from
// the status texts.
class PrinterFloorFixture : public DatabaseFixture {
protected:
    void MakeComponents(QelPrinterFactory factory) {
        // Status words that differ from the status texts, so that each test
        // tells which of them the code used.
        ASSERT_TRUE(WriteStatusWordsLanguage(ctx->programFolder));
        ctx->texts.giLangMode = 0;
        printers.SrvInitStatusTexts(ctx->texts);
        components = std::make_unique<PrinterComponents>(*ctx, printers, *database, list, std::move(factory),
                                                         fake.source());
    }
    FakeQelPrinter& Object(qint32 n) {
        return *static_cast<FakeQelPrinter*>(components->MainSetQelPrinterRef(nullptr, n));
    }

    QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(8, 0));
    PrinterSlots printers{[this] { return now; }};
    RecordingPrinterList list;
    ComApiFake fake;
    std::unique_ptr<PrinterComponents> components;
};
