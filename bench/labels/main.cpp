// kevra_label_bench [--labels N] [--layout FILE]: prints N labels (default
// 2000) through the vendor library to one simulated ZPL printer at zero
// delay, each as the printer component prints a job whose layout is current
// (open, seven fields, one print, close), and reports the bytes and round
// trips per label that the printer saw and the labels per second.
// Needs KEVRA_BIN_DIR (the folder of printer_sim and libcomapi32.so).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "platform/comapi/comapi_loader.h"
#include "support/printer_simulator.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int labels = 2000;
    QString layoutFile = QStringLiteral(KEVRA_SOURCE_DIR "/resources/layouts/1.lbl");
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--labels")) labels = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--layout")) layoutFile = args[i + 1];
    }
    QTemporaryDir output;
    QTemporaryDir work;
    PrinterSimulator sim;
    QString error;
    if (!sim.Start({QStringLiteral("P1")}, output.path(), &error)) {
        std::fprintf(stderr, "kevra_label_bench: %s\n", qPrintable(error));
        return 1;
    }
    LibraryFolder folder({}, 3000);
    auto library = ComApiLibrary::Load(folder.path());
    const ComApiFunctions& api = library->functions();
    const QByteArray layout = QDir(work.path()).filePath(QStringLiteral("1.lbl")).toLocal8Bit();
    QFile::copy(layoutFile, QString::fromLocal8Bit(layout));
    const QByteArray port = sim.printer(QStringLiteral("P1")).Netbox().toLatin1();
    const char* fields[] = {"Kundnr 1001", "", "Anna Berg", "Order 4711", "Bj\xF6rn \xC5kesson",
                            "Storgatan 12", "123 45 V\xE4ster\xE5s"};

    // The layout once, as when the template changes.
    int32_t h = api.Printer_Open(port.constData(), "", "m");
    if (h < 1 || api.Printer_SendLayout(h, layout.constData()) < 0) {
        std::fprintf(stderr, "kevra_label_bench: the layout did not go\n");
        return 1;
    }
    api.Printer_Close(h);
    const auto traffic = [&] {
        const QStringList v = sim.Get(QStringLiteral("P1"), QStringLiteral("traffic")).split(QLatin1Char(' '));
        return std::array<double, 3>{v.value(0).toDouble(), v.value(1).toDouble(), v.value(2).toDouble()};
    };
    const auto before = traffic();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < labels; ++i) {
        h = api.Printer_Open(port.constData(), "", "m");
        for (const char* field : fields) api.Printer_SendVariable(h, field, 1);
        if (api.Printer_PrintLabel(h, 1, "i") != 1) {
            std::fprintf(stderr, "kevra_label_bench: label %d failed\n", i);
            return 1;
        }
        api.Printer_Close(h);
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    const auto after = traffic();
    std::printf("labels %d through one simulated printer at zero delay: %.0f labels/s (%.3f ms a label)\n",
                labels, labels / seconds, seconds * 1000 / labels);
    std::printf("per label with the layout current: %.0f bytes to the printer, %.0f bytes back, %.2f round trips\n",
                (after[0] - before[0]) / labels, (after[1] - before[1]) / labels,
                (after[2] - before[2]) / labels);
    return 0;
}
