// Draws the icons of the server: the nine printer types at 16 and 32 pixels,
// the six status and three traffic pictures at 16, and the three service
// pictures at 32. Everything is drawn from shapes, no text, so that each
// picture reads at 16 pixels and the result does not depend on the fonts of
// the machine that draws it.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <cstdio>
#include <functional>

namespace {

// Every picture is drawn on a 16 by 16 grid and scaled to its size.
using Drawing = std::function<void(QPainter&)>;

bool save(const QString& folder, const QString& name, int size, const Drawing& draw) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 16.0, size / 16.0);
        draw(p);
    }
    const QString path = QDir(folder).filePath(name);
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "icon_painter: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

QPen outline(const QColor& c, double width = 1.0) {
    QPen pen(c, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// What sets the nine printer types apart: the body's colour and shape, and
// one mark on the front.
struct PrinterLook {
    QColor body;
    double top;     // upper edge of the body: tall industrial bodies start higher
    double width;   // body width
    int mark;       // 0 none, 1 cutter blade, 2 dispenser tray, 3 network, 4 radio waves, 5 colour dots
};

const PrinterLook kPrinterLooks[9] = {
    {QColor(0x2f, 0x6f, 0xc8), 6.0, 14.0, 0},   // 1 desktop
    {QColor(0x1f, 0x9a, 0x9a), 6.0, 14.0, 1},   // 2 desktop with cutter
    {QColor(0x55, 0x5b, 0x66), 2.5, 14.0, 0},   // 3 industrial
    {QColor(0x2f, 0x9a, 0x3f), 6.0, 14.0, 2},   // 4 with dispenser
    {QColor(0xe0, 0x7a, 0x10), 7.0, 10.0, 0},   // 5 portable
    {QColor(0x7a, 0x4f, 0xc0), 6.0, 14.0, 3},   // 6 network
    {QColor(0x8a, 0x5a, 0x2b), 5.0, 15.5, 0},   // 7 wide
    {QColor(0xc8, 0x32, 0x32), 6.0, 14.0, 4},   // 8 RFID
    {QColor(0xc0, 0x3f, 0x9a), 6.0, 14.0, 5},   // 9 colour
};

void drawPrinter(QPainter& p, const PrinterLook& look) {
    const double left = (16.0 - look.width) / 2;
    const QRectF body(left, look.top, look.width, 12.5 - look.top);
    // The label leaving the printer: white with a bar code.
    p.setPen(outline(QColor(0x40, 0x40, 0x40), 0.7));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 11.0, 7.0, 4.5));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (double x : {5.5, 6.7, 7.4, 8.6, 9.8})
        p.drawRect(QRectF(x, 12.0, x == 6.7 || x == 9.8 ? 0.5 : 0.8, 2.6));
    // The body over it.
    p.setPen(outline(look.body.darker(160), 0.8));
    p.setBrush(look.body);
    p.drawRoundedRect(body, 1.5, 1.5);
    // The slot the label comes out of.
    p.setPen(Qt::NoPen);
    p.setBrush(look.body.darker(200));
    p.drawRect(QRectF(4.0, 10.6, 8.0, 0.9));
    // A light on the front.
    p.setBrush(QColor(0x9c, 0xf0, 0x6a));
    p.drawEllipse(QPointF(body.right() - 2.0, body.top() + 2.0), 0.9, 0.9);

    const QColor mark = Qt::white;
    switch (look.mark) {
    case 1:  // cutter: a blade across the slot
        p.setPen(outline(mark, 1.0));
        p.drawLine(QPointF(2.5, 9.3), QPointF(6.5, 7.8));
        break;
    case 2:  // dispenser: a tray below the label
        p.setPen(outline(look.body.darker(160), 1.2));
        p.drawLine(QPointF(2.0, 15.3), QPointF(14.0, 15.3));
        break;
    case 3:  // network: three linked nodes
        p.setPen(outline(mark, 0.7));
        p.drawLine(QPointF(3.2, 9.0), QPointF(5.0, 7.6));
        p.drawLine(QPointF(5.0, 7.6), QPointF(6.8, 9.0));
        p.setPen(Qt::NoPen);
        p.setBrush(mark);
        for (const QPointF& c : {QPointF(3.2, 9.0), QPointF(5.0, 7.6), QPointF(6.8, 9.0)})
            p.drawEllipse(c, 0.8, 0.8);
        break;
    case 4:  // RFID: waves
        p.setPen(outline(mark, 0.8));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(2.0, 6.8, 3.0, 3.0), -60 * 16, 120 * 16);
        p.drawArc(QRectF(1.0, 5.8, 5.0, 5.0), -60 * 16, 120 * 16);
        break;
    case 5:  // colour: three dots
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x00, 0xb7, 0xeb));
        p.drawEllipse(QPointF(3.4, 8.6), 0.9, 0.9);
        p.setBrush(QColor(0xff, 0xe0, 0x00));
        p.drawEllipse(QPointF(5.3, 8.6), 0.9, 0.9);
        p.setBrush(QColor(0x00, 0x00, 0x00));
        p.drawEllipse(QPointF(7.2, 8.6), 0.9, 0.9);
        break;
    default: break;
    }
    if (look.top < 4.0) {
        // An industrial body: a window onto the label roll.
        p.setPen(outline(look.body.darker(200), 0.6));
        p.setBrush(QColor(0xc8, 0xdc, 0xf0));
        p.drawRect(QRectF(3.5, 4.0, 6.0, 4.5));
    }
}

// A round badge with a white sign in it: the status pictures.
void drawBadge(QPainter& p, const QColor& colour, const std::function<void(QPainter&)>& sign) {
    p.setPen(outline(colour.darker(150), 0.8));
    p.setBrush(colour);
    p.drawEllipse(QRectF(1.0, 1.0, 14.0, 14.0));
    p.setPen(outline(Qt::white, 1.8));
    p.setBrush(Qt::white);
    sign(p);
}

void signWorking(QPainter& p) {  // a play triangle: printing
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF({QPointF(6.0, 4.5), QPointF(11.8, 8.0), QPointF(6.0, 11.5)}));
}
void signReady(QPainter& p) {  // a tick
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(4.5, 8.3), QPointF(7.0, 10.8), QPointF(11.5, 5.5)}));
}
void signChecking(QPainter& p) {  // a magnifying glass
    p.setPen(outline(Qt::white, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(4.3, 4.3, 5.2, 5.2));
    p.setPen(outline(Qt::white, 2.0));
    p.drawLine(QPointF(9.0, 9.0), QPointF(11.5, 11.5));
}
void signConfiguring(QPainter& p) {  // two sliders
    p.setPen(outline(Qt::white, 1.2));
    p.drawLine(QPointF(4.0, 6.0), QPointF(12.0, 6.0));
    p.drawLine(QPointF(4.0, 10.0), QPointF(12.0, 10.0));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(5.5, 4.3, 2.2, 3.4));
    p.drawRect(QRectF(8.8, 8.3, 2.2, 3.4));
}
void signError(QPainter& p) {  // a cross
    p.setPen(outline(Qt::white, 2.0));
    p.drawLine(QPointF(5.3, 5.3), QPointF(10.7, 10.7));
    p.drawLine(QPointF(10.7, 5.3), QPointF(5.3, 10.7));
}
void signPassive(QPainter& p) {  // a bar: switched off
    p.setPen(outline(Qt::white, 2.2));
    p.drawLine(QPointF(4.8, 8.0), QPointF(11.2, 8.0));
}

// Traffic: two arrows, one each way, and for a print job a label between them.
void drawArrows(QPainter& p, const QColor& colour) {
    p.setPen(outline(colour.darker(150), 0.6));
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({QPointF(1.0, 4.0), QPointF(5.5, 0.8), QPointF(5.5, 2.7), QPointF(15.0, 2.7),
                             QPointF(15.0, 5.3), QPointF(5.5, 5.3), QPointF(5.5, 7.2)}));
    p.drawPolygon(QPolygonF({QPointF(15.0, 12.0), QPointF(10.5, 8.8), QPointF(10.5, 10.7), QPointF(1.0, 10.7),
                             QPointF(1.0, 13.3), QPointF(10.5, 13.3), QPointF(10.5, 15.2)}));
}
void drawTrafficJob(QPainter& p) {
    p.setPen(outline(QColor(0x1c, 0x6e, 0x2a), 0.7));
    p.setBrush(QColor(0x3c, 0xb4, 0x4a));
    // An arrow down into a label: a job arrives.
    p.drawPolygon(QPolygonF({QPointF(5.8, 0.8), QPointF(10.2, 0.8), QPointF(10.2, 5.0), QPointF(13.2, 5.0),
                             QPointF(8.0, 10.0), QPointF(2.8, 5.0), QPointF(5.8, 5.0)}));
    p.setPen(outline(QColor(0x40, 0x40, 0x40), 0.7));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2.0, 10.5, 12.0, 4.8));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (double x : {3.5, 5.0, 6.0, 7.8, 9.0, 10.6, 12.0}) p.drawRect(QRectF(x, 11.4, 0.7, 3.0));
}

// The service pictures: the program's printer with a sign of the service.
void drawService(QPainter& p, int which) {
    drawPrinter(p, kPrinterLooks[0]);
    if (which == 1) return;
    const QRectF badge(8.2, 0.4, 7.4, 7.4);
    const QColor colour = which == 2 ? QColor(0x2e, 0xa0, 0x3c) : QColor(0xd0, 0x2c, 0x2c);
    p.setPen(outline(colour.darker(160), 0.6));
    p.setBrush(colour);
    p.drawEllipse(badge);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    if (which == 2)
        p.drawPolygon(QPolygonF({QPointF(10.9, 2.2), QPointF(14.0, 4.1), QPointF(10.9, 6.0)}));
    else
        p.drawRect(QRectF(10.4, 2.6, 3.0, 3.0));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: icon_painter FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) return 1;
    bool ok = true;
    for (int n = 1; n <= 9; ++n) {
        const Drawing d = [n](QPainter& p) { drawPrinter(p, kPrinterLooks[n - 1]); };
        ok &= save(folder, QStringLiteral("printer16_%1.png").arg(n), 16, d);
        ok &= save(folder, QStringLiteral("printer32_%1.png").arg(n), 32, d);
    }
    // In the order of the small image list: the six statuses, then traffic.
    const Drawing status[9] = {
        [](QPainter& p) { drawBadge(p, QColor(0x2f, 0x6f, 0xc8), signWorking); },
        [](QPainter& p) { drawBadge(p, QColor(0x2e, 0xa0, 0x3c), signReady); },
        [](QPainter& p) { drawBadge(p, QColor(0xe0, 0xa8, 0x10), signChecking); },
        [](QPainter& p) { drawBadge(p, QColor(0xe0, 0x6a, 0x10), signConfiguring); },
        [](QPainter& p) { drawBadge(p, QColor(0xd0, 0x2c, 0x2c), signError); },
        [](QPainter& p) { drawBadge(p, QColor(0x9a, 0x9a, 0x9a), signPassive); },
        drawTrafficJob,
        [](QPainter& p) { drawArrows(p, QColor(0xf0, 0xc0, 0x20)); },
        [](QPainter& p) { drawArrows(p, QColor(0xc8, 0xc8, 0xc8)); },
    };
    for (int n = 1; n <= 9; ++n) ok &= save(folder, QStringLiteral("status16_%1.png").arg(n), 16, status[n - 1]);
    for (int n = 1; n <= 3; ++n)
        ok &= save(folder, QStringLiteral("service32_%1.png").arg(n), 32, [n](QPainter& p) { drawService(p, n); });
    return ok ? 0 : 1;
}
