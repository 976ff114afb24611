/*
 * Paints the about box's picture and the program icon with QPainter. DrawArtwork paints back to
 * front: gradient sky, a fixed star field, the Earth's limb with land clipped to it, beacon arcs
 * to a ground dish, then the satellite on top. PaintProgramIcon puts the same satellite on a dark
 * disc, and ProgramIcon gathers three icon sizes. drawSatellite saves and restores the painter, so
 * its transforms and pens do not carry over to later drawing.
 */
#include "artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace mardo {

namespace {

// A cube satellite with two solar wings and a whip antenna, centred on
// `centre`, `unit` pixels per body half-width.
void drawSatellite(QPainter& painter, QPointF centre, double unit)
{
    painter.save();
    painter.translate(centre);
    // Qt's positive angles turn clockwise on screen, so -20 tilts the craft counter-clockwise.
    painter.rotate(-20);

    const QColor panel(30, 60, 140);
    const QColor cell(70, 120, 210);
    for (int side : {-1, 1}) {
        // Left wing spans -5.2 to -1.4 units, right 1.4 to 5.2, each 1.6 units tall and centred on
        // the axis. The line drawn next joins the body edge at ±1 unit to the wing.
        const QRectF wing(side < 0 ? -5.2 * unit : 1.4 * unit, -0.8 * unit, 3.8 * unit, 1.6 * unit);
        painter.setPen(QPen(QColor(200, 200, 210), unit * 0.08));
        painter.drawLine(QPointF(side * 1.0 * unit, 0), QPointF(side * 1.4 * unit, 0));
        painter.setPen(QPen(QColor(220, 220, 230), unit * 0.1));
        painter.setBrush(panel);
        painter.drawRect(wing);
        painter.setPen(QPen(cell, unit * 0.06));
        // Three vertical lines at the quarters and one horizontal middle line split each wing into
        // eight cells.
        for (int i = 1; i < 4; ++i) {
            const double x = wing.left() + wing.width() * i / 4;
            painter.drawLine(QPointF(x, wing.top()), QPointF(x, wing.bottom()));
        }
        painter.drawLine(QPointF(wing.left(), 0), QPointF(wing.right(), 0));
    }

    QLinearGradient body(-unit, -unit, unit, unit);
    body.setColorAt(0, QColor(235, 235, 240));
    body.setColorAt(1, QColor(150, 150, 165));
    painter.setPen(QPen(QColor(90, 90, 100), unit * 0.1));
    painter.setBrush(body);
    painter.drawRect(QRectF(-unit, -unit, 2 * unit, 2 * unit));
    painter.setBrush(QColor(40, 40, 50));
    painter.drawEllipse(QPointF(0, 0), 0.35 * unit, 0.35 * unit);

    painter.setPen(QPen(QColor(230, 230, 235), unit * 0.08));
    // The antenna rises from the body's top edge, 2.6 units up and 0.3 to the side.
    painter.drawLine(QPointF(0, -unit), QPointF(0.3 * unit, -2.6 * unit));
    painter.restore();
}

void drawStars(QPainter& painter, const QSize& size)
{
    // A fixed scatter: the same sky every time.
    unsigned seed = 12345;
    // A fixed seed and a fixed linear step give the same 15-bit values, 0 to 32767, on every run.
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    painter.setPen(Qt::NoPen);
    // 70 stars, kept in the top 75% of the height, radius 0.4 to 1.3, alpha 120 to 254.
    for (int i = 0; i < 70; ++i) {
        const double x = next() % 1000 / 1000.0 * size.width();
        const double y = next() % 1000 / 1000.0 * size.height() * 0.75;
        const double r = 0.4 + next() % 10 / 10.0;
        painter.setBrush(QColor(255, 255, 255, 120 + static_cast<int>(next() % 135)));
        painter.drawEllipse(QPointF(x, y), r, r);
    }
}

} // namespace

QPixmap DrawArtwork(const QSize& size)
{
    QPixmap pixmap(size);
    const double w = size.width();
    const double h = size.height();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(5, 8, 30));
    sky.setColorAt(1, QColor(20, 40, 90));
    // The pixmap is not filled when made, so the sky must cover all of it.
    painter.fillRect(pixmap.rect(), sky);
    drawStars(painter, size);

    // The Earth's limb with a thin atmosphere.
    const QPointF earthCentre(w * 0.35, h * 2.05);
    // The centre is 2.05 heights down and the radius 1.35, so the globe's top is at 0.70 height
    // and only a cap shows in the lowest 30%.
    const double earthRadius = h * 1.35;
    QRadialGradient earth(earthCentre, earthRadius);
    // Flat colour up to 90% of the radius, then brighter towards the edge, giving the atmosphere.
    earth.setColorAt(0.90, QColor(20, 70, 150));
    earth.setColorAt(0.985, QColor(60, 140, 210));
    earth.setColorAt(1.0, QColor(150, 210, 255));
    painter.setPen(QPen(QColor(120, 190, 255, 160), 3));
    painter.setBrush(earth);
    painter.drawEllipse(earthCentre, earthRadius, earthRadius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 120, 60));
    QPainterPath land;
    land.moveTo(w * 0.05, h * 0.86);
    land.cubicTo(w * 0.18, h * 0.80, w * 0.30, h * 0.83, w * 0.42, h * 0.79);
    land.cubicTo(w * 0.50, h * 0.82, w * 0.48, h * 0.95, w * 0.30, h * 1.0);
    land.lineTo(w * 0.02, h * 1.0);
    land.closeSubpath();
    QPainterPath globe;
    // Two pixels inside the radius, so the land stays within the limb's 3-pixel outline.
    globe.addEllipse(earthCentre, earthRadius - 2, earthRadius - 2);
    painter.drawPath(land.intersected(globe));

    // The beacon: arcs from the satellite down to a ground station.
    const QPointF satellite(w * 0.70, h * 0.30);
    const QPointF station(w * 0.36, h * 0.80);
    painter.setPen(QPen(QColor(255, 210, 90), 1.6));
    painter.setBrush(Qt::NoBrush);
    // Arcs at 18%, 36%, 54% and 72% of the way to the station, radii 9 to 18. Angles are in
    // sixteenths of a degree: a 90° sweep starting at 150°.
    for (int i = 1; i <= 4; ++i) {
        const QPointF at = satellite + (station - satellite) * (0.18 * i);
        const double r = 6 + 3 * i;
        painter.drawArc(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r), 150 * 16, 90 * 16);
    }
    painter.setPen(QPen(QColor(230, 230, 230), 1.5));
    painter.drawLine(station, station + QPointF(0, 12));
    painter.setBrush(QColor(230, 230, 230));
    // A half-circle chord turned to 200° forms the dish above the mast line.
    painter.drawChord(QRectF(station.x() - 9, station.y() - 9, 18, 18), 200 * 16, 180 * 16);

    // One unit is 6% of the smaller side, so the body is 12% of it across.
    drawSatellite(painter, satellite, std::min(w, h) * 0.06);
    return pixmap;
}

void PaintProgramIcon(QPainter& painter, double side)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 40, 90));
    painter.drawEllipse(QRectF(0, 0, side, side));
    // Placed 8% of the side below centre, leaving room for the antenna; the body is 24% of the
    // side wide.
    drawSatellite(painter, QPointF(side / 2.0, side / 2.0 + side * 0.08), side * 0.12);
    painter.restore();
}

QImage ProgramIconImage(int side)
{
    // Filled transparent first, so only the disc and the satellite are opaque.
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PaintProgramIcon(painter, side);
    return image;
}

QIcon ProgramIcon()
{
    QIcon icon;
    // One icon with three pixmaps, 16, 32 and 64 pixels square.
    for (int side : {16, 32, 64})
        icon.addPixmap(QPixmap::fromImage(ProgramIconImage(side)));
    return icon;
}

} // namespace mardo
