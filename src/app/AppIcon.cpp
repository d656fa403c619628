/*
 * Paints the icon from shapes on a 48 by 48 grid, back to front, scaling the grid to each wanted
 * size so that no size is resampled from another.
 */
#include "app/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QImage ApplicationIconImage(int size)
{
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with uninitialised pixels.
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    // At size 16 the factor is 1/3, and the 42-unit frame comes out 14 pixels wide.
    const qreal s = size / 48.0;
    p.scale(s, s);
    // Slide frame.
    p.setPen(QPen(QColor(40, 40, 60), 1.5));
    p.setBrush(QColor(245, 245, 240));
    p.drawRoundedRect(QRectF(3, 7, 42, 34), 3, 3);
    // Picture: sky, sun, mountains.
    const QRectF picture(8, 12, 32, 24);
    QLinearGradient sky(picture.topLeft(), picture.bottomLeft());
    sky.setColorAt(0, QColor(40, 110, 200));
    sky.setColorAt(1, QColor(170, 210, 250));
    p.setPen(Qt::NoPen);
    p.fillRect(picture, sky);
    p.setBrush(QColor(255, 210, 40));
    p.drawEllipse(QPointF(33, 18), 3.5, 3.5);
    QPainterPath mountains;
    mountains.moveTo(8, 36);
    mountains.lineTo(17, 22);
    mountains.lineTo(23, 29);
    mountains.lineTo(29, 20);
    mountains.lineTo(40, 36);
    mountains.closeSubpath();
    p.setBrush(QColor(50, 120, 60));
    p.drawPath(mountains);
    p.setBrush(Qt::white);
    // The cap stays inside the left peak: at y 26 the mountain runs from about 14.4 to 20.4, the
    // snow from 14.5 to 19.5.
    QPainterPath snow;
    snow.moveTo(17, 22);
    snow.lineTo(19.5, 26);
    snow.lineTo(14.5, 26);
    snow.closeSubpath();
    p.drawPath(snow);
    p.end();
    return icon;
}

QIcon ApplicationIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(ApplicationIconImage(size)));
    return icon;
}
