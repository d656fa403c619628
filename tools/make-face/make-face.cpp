// Draws the main window's face and the pictures of its buttons, once, into
// resources/. The face is a 640 x 480 picture in the 16 standard colours whose
// yellow pixels lie outside the window; the button pictures are 24 x 24 on a
// magenta background that the window draws transparent.
//
//   make-face RESOURCES_FOLDER

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>

namespace {

// The 16 standard colours, yellow among them as the key colour.
const QVector<QRgb> Palette = {
    qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255),
};
const QColor Key(255, 255, 0);
const QColor Black(0, 0, 0), Grey(128, 128, 128), Silver(192, 192, 192), White(255, 255, 255);
const QColor Teal(0, 128, 128);

QPainterPath Outline()
{
    QPainterPath body;
    body.addRoundedRect(QRectF(28, 52, 566, 362), 28, 28);
    QPainterPath port;
    port.addEllipse(QPointF(535.5, 98.5), 64, 64);
    QPainterPath grip;
    grip.addRoundedRect(QRectF(10, 196, 40, 88), 14, 14);
    QPainterPath tab;
    tab.addRoundedRect(QRectF(348, 380, 226, 90), 18, 18);
    return body.united(port).united(grip).united(tab).simplified();
}

QImage Face()
{
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Key);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QPainterPath outline = Outline();

    // A soft dark edge: bands from black at the rim to the grey body.
    p.setPen(Qt::NoPen);
    p.setBrush(Black);
    p.drawPath(outline);
    const struct
    {
        qreal Inset;
        QColor Colour;
    } bands[] = {{1.5, Grey}, {4.5, Silver}};
    for (const auto &band : bands) {
        QPainterPathStroker stroker;
        stroker.setWidth(band.Inset * 2);
        const QPainterPath inner = outline.subtracted(stroker.createStroke(outline));
        p.setBrush(band.Colour);
        p.drawPath(inner);
    }

    // A light rim along the upper left and a shadow along the lower right
    // give the body its raised look.
    p.setPen(QPen(White, 2));
    p.drawLine(QPointF(58, 58), QPointF(470, 58));
    p.drawLine(QPointF(34, 80), QPointF(34, 190));
    p.setPen(QPen(Grey, 2));
    p.drawLine(QPointF(60, 408), QPointF(344, 408));
    p.drawLine(QPointF(588, 170), QPointF(588, 376));

    // The grip: grooves in the middle of the left edge.
    for (int y = 214; y <= 266; y += 8) {
        p.setPen(QPen(Grey, 2));
        p.drawLine(18, y, 30, y);
        p.setPen(QPen(White, 1));
        p.drawLine(18, y + 2, 30, y + 2);
    }

    // The port at the upper right where the preview sits: a white disc in a
    // dark ring.
    p.setPen(Qt::NoPen);
    p.setBrush(Grey);
    p.drawEllipse(QPointF(535.5, 98.5), 60, 60);
    p.setBrush(White);
    p.drawEllipse(QPointF(535.5, 98.5), 56, 56);

    // The tab under the body carrying Start: a teal strip framed in silver.
    p.setBrush(Teal);
    p.drawRoundedRect(QRectF(356, 456, 209, 6), 3, 3);
    p.end();
    return image.convertToFormat(QImage::Format_Indexed8, Palette,
                                 Qt::ThresholdDither | Qt::AvoidDither);
}

// Draws with smoothing on a transparent picture, then puts it on magenta with
// a hard edge, so no fringe of mixed colours turns up around the shape.
QImage OnMagenta(int size, const std::function<void(QPainter &)> &draw)
{
    QImage art(size, size, QImage::Format_ARGB32);
    art.fill(Qt::transparent);
    QPainter p(&art);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    draw(p);
    p.end();
    QImage out(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const QRgb c = art.pixel(x, y);
            out.setPixel(x, y,
                         qAlpha(c) >= 128 ? qRgb(qRed(c), qGreen(c), qBlue(c)) : qRgb(255, 0, 255));
        }
    return out;
}

QFont Bold(int pixels)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(pixels);
    font.setBold(true);
    return font;
}

QImage CloseButton()
{
    return OnMagenta(24, [](QPainter &p) {
        QLinearGradient fill(0, 2, 0, 22);
        fill.setColorAt(0, QColor(255, 170, 70));
        fill.setColorAt(1, QColor(230, 100, 10));
        p.setPen(QPen(QColor(150, 60, 0), 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(2.5, 2.5, 19, 19), 3, 3);
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 8), QPointF(16, 16));
        p.drawLine(QPointF(16, 8), QPointF(8, 16));
    });
}

QImage InfoButton()
{
    return OnMagenta(24, [](QPainter &p) {
        QPolygonF diamond(
            {QPointF(12, 0.5), QPointF(23.5, 12), QPointF(12, 23.5), QPointF(0.5, 12)});
        QLinearGradient fill(0, 0, 0, 24);
        fill.setColorAt(0, QColor(90, 150, 240));
        fill.setColorAt(1, QColor(20, 70, 190));
        p.setPen(QPen(QColor(10, 40, 120), 1));
        p.setBrush(fill);
        p.drawPolygon(diamond);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(12, 7), 1.8, 1.8);
        p.drawRoundedRect(QRectF(10.5, 10, 3, 8.5), 1, 1);
    });
}

QImage OptionsButton()
{
    return OnMagenta(24, [](QPainter &p) {
        p.setPen(QPen(QColor(40, 40, 70), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 2.5, 21, 19));
        p.setBrush(QColor(30, 80, 190));
        p.drawRect(QRectF(1.5, 2.5, 21, 4));
        for (int row = 0; row < 2; ++row) {
            const qreal y = 9.5 + row * 6;
            p.setPen(QPen(QColor(60, 60, 60), 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(4.5, y, 4, 4));
            p.setPen(QPen(QColor(0, 140, 0), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(
                QPolygonF({QPointF(5.2, y + 2), QPointF(6.4, y + 3.4), QPointF(9.5, y - 0.8)}));
            p.setPen(QPen(QColor(120, 120, 120), 1));
            p.drawLine(QPointF(11, y + 2), QPointF(19.5, y + 2));
        }
    });
}

QImage HelpButton()
{
    return OnMagenta(24, [](QPainter &p) {
        QRadialGradient fill(QPointF(9, 8), 14);
        fill.setColorAt(0, QColor(110, 170, 250));
        fill.setColorAt(1, QColor(20, 70, 190));
        p.setPen(QPen(QColor(10, 40, 120), 1));
        p.setBrush(fill);
        p.drawEllipse(QPointF(12, 12), 11, 11);
        p.setPen(Qt::white);
        p.setFont(Bold(17));
        p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("?"));
    });
}

QImage Camera()
{
    return OnMagenta(16, [](QPainter &p) {
        p.setPen(QPen(QColor(30, 30, 30), 1));
        p.setBrush(QColor(70, 70, 80));
        p.drawRoundedRect(QRectF(0.5, 4.5, 15, 10), 2, 2);
        p.drawRect(QRectF(4.5, 2.5, 5, 2));
        p.setBrush(QColor(200, 210, 230));
        p.drawEllipse(QPointF(8, 9.5), 3.3, 3.3);
        p.setBrush(QColor(40, 60, 120));
        p.drawEllipse(QPointF(8, 9.5), 1.6, 1.6);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(250, 200, 40));
        p.drawRect(QRectF(12, 6, 2, 1.5));
    });
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-face RESOURCES_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    bool ok = Face().save(folder + QStringLiteral("face.png"));
    ok &= CloseButton().save(folder + QStringLiteral("button-close.png"));
    ok &= InfoButton().save(folder + QStringLiteral("button-info.png"));
    ok &= OptionsButton().save(folder + QStringLiteral("button-options.png"));
    ok &= HelpButton().save(folder + QStringLiteral("button-help.png"));
    ok &= Camera().save(folder + QStringLiteral("camera.png"));
    return ok ? 0 : 1;
}
