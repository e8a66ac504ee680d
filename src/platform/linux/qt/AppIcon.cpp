/*
 * Draws the application icon with QPainter at six pixel sizes from one 64-unit design and gathers
 * them in a QIcon, so a desktop can take the nearest size.
 */
#include "qt/AppIcon.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <array>

namespace {

// One rendering on a 64 x 64 design grid, scaled to `size` pixels.
QPixmap Render(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // Filled transparent, so everything outside the shapes stays see-through.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Coordinates below are on the 64-unit grid: at size 16 the scale is 0.25, so the 60-unit
    // bezel is 15 pixels wide.
    painter.scale(size / 64.0, size / 64.0);

    // The panel's bezel.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x26, 0x32, 0x40));
    painter.drawRoundedRect(QRectF(2, 6, 60, 52), 8, 8);

    // Its screen.
    QLinearGradient screen(QPointF(0, 11), QPointF(0, 53));
    screen.setColorAt(0.0, QColor(0x5d, 0xb6, 0xf0));
    screen.setColorAt(1.0, QColor(0x17, 0x5f, 0xa8));
    painter.setBrush(screen);
    painter.drawRoundedRect(QRectF(8, 11, 48, 42), 4, 4);

    // The firmware going in.
    painter.setBrush(Qt::white);
    const std::array<QPointF, 7> arrow{QPointF(27, 15), QPointF(37, 15), QPointF(37, 28), QPointF(44, 28),
                                       QPointF(32, 40), QPointF(20, 28), QPointF(27, 28)};
    painter.drawPolygon(arrow.data(), static_cast<int>(arrow.size()));

    // A progress bar two-thirds full.
    painter.setBrush(QColor(0x0d, 0x2c, 0x4d));
    painter.drawRoundedRect(QRectF(13, 44, 38, 5), 2, 2);
    painter.setBrush(QColor(0x6c, 0xe0, 0x7a));
    // Drawn over the track from the same origin; 25 of 38 units gives the two-thirds.
    painter.drawRoundedRect(QRectF(13, 44, 25, 5), 2, 2);
    painter.end();
    return QPixmap::fromImage(image);
}

}  // namespace

QIcon ApplicationIcon() {
    QIcon icon;
    // Each size is drawn afresh rather than scaled from one bitmap.
    for (const int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(Render(size));
    return icon;
}
