/*
 * Draws a caption into an image of its own and mixes such an image into a 24-bit bitmap in memory.
 * MakeCaptionOverlay yields premultiplied ARGB, the one format BlendOverlay accepts, and
 * CopyRowsToRgb32 carries a range of the bitmap's rows into a 32-bit image of the same size. Both
 * row loops clip their range to the bitmap, so a band may start above it or end below it.
 */
#include "view/CaptionOverlay.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QStringList>
#include <algorithm>

QImage MakeCaptionOverlay(const QString &text, const QFont &font, QSize client, int bottomMargin)
{
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    if (lines.isEmpty() || client.isEmpty())
        return {};
    // The text grows with the screen: about 36 pixels on a 1080-line one.
    QFont sized = font;
    sized.setPixelSize(std::max(12, client.height() / 30));
    const QFontMetrics metrics(sized);
    const int lineHeight = metrics.lineSpacing();
    const int padding = lineHeight;
    // With a line height of 40, two lines and a margin of 20 this is 40 + 80 + 20 + 20 = 160. On a
    // lower client the band is cut to its height, and the last lines fall outside the image.
    const int height = std::min(client.height(), padding + lineHeight * int(lines.size()) +
                                                     lineHeight / 2 + std::max(0, bottomMargin));
    QImage overlay(client.width(), height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the shade is composed over what is there.
    overlay.fill(Qt::transparent);
    QPainter painter(&overlay);
    // Transparent at the top of the band, about half dark at the bottom:
    // the text reads on a bright picture without a hard edge.
    QLinearGradient shade(0, 0, 0, height);
    shade.setColorAt(0.0, QColor(0, 0, 0, 0));
    shade.setColorAt(0.45, QColor(0, 0, 0, 90));
    shade.setColorAt(1.0, QColor(0, 0, 0, 150));
    painter.fillRect(overlay.rect(), shade);
    painter.setFont(sized);
    const int widest = client.width() * 9 / 10;
    // drawText takes the baseline, not the top of the line, hence the ascent.
    int baseline = padding + metrics.ascent();
    for (const QString &line : lines) {
        const QString shown = metrics.elidedText(line, Qt::ElideRight, widest);
        const int x = (client.width() - metrics.horizontalAdvance(shown)) / 2;
        // The shadow goes first, so the white text covers it. It is one pixel off up to a line
        // height of 47, two from 48.
        const int offset = std::max(1, lineHeight / 24);
        painter.setPen(QColor(0, 0, 0, 160));
        painter.drawText(x + offset, baseline + offset, shown);
        painter.setPen(Qt::white);
        painter.drawText(x, baseline, shown);
        baseline += lineHeight;
    }
    return overlay;
}

void BlendOverlay(const QImage &overlay, int top, TBitmap24 &bitmap)
{
    if (overlay.isNull() || overlay.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    const int width = std::min(overlay.width(), bitmap.Width());
    // With top at -10 the first bitmap row is 0 and takes overlay row 10.
    const int first = std::max(0, top), last = std::min(bitmap.Height(), top + overlay.height());
    for (int y = first; y < last; ++y) {
        // Premultiplied BGRA over BGR: out = source + out * (255 - alpha) / 255.
        const auto *in = reinterpret_cast<const std::uint8_t *>(overlay.constScanLine(y - top));
        std::uint8_t *out = bitmap.Row(y);
        for (int x = 0; x < width; ++x, in += 4, out += 3) {
            // Black at alpha 150 over 200 keeps 105 parts: (200 * 105 + 127) / 255 = 82. A
            // premultiplied colour is at most its alpha, so the sum stays within 255.
            const unsigned keep = 255u - in[3];
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<std::uint8_t>(in[c] + (out[c] * keep + 127u) / 255u);
        }
    }
}

void CopyRowsToRgb32(const TBitmap24 &bitmap, int top, int rows, QImage &image)
{
    if (image.format() != QImage::Format_RGB32 || image.width() != bitmap.Width() ||
        image.height() != bitmap.Height())
        return;
    const int first = std::max(0, top), last = std::min(bitmap.Height(), top + rows);
    for (int y = first; y < last; ++y) {
        const std::uint8_t *in = bitmap.Row(y);
        auto *out = reinterpret_cast<std::uint32_t *>(image.scanLine(y));
        for (int x = 0; x < bitmap.Width(); ++x, in += 3)
            out[x] =
                0xFF000000u | (std::uint32_t(in[2]) << 16) | (std::uint32_t(in[1]) << 8) | in[0];
    }
}
