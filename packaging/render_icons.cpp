// Renders the program's icon for the desktop's hicolor theme at build time:
// PNGs at the usual sizes and an SVG, all from the artwork the window shows.
// Usage: render_icons OUTPUT_FOLDER ICON_NAME

#include "app/artwork.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

namespace {

constexpr int PixelSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr int SvgSide = 256;

bool writePng(const QDir& top, const QString& name, int side)
{
    const QString folder = QString("%1x%1/apps").arg(side);
    return top.mkpath(folder) && mardo::ProgramIconImage(side).save(top.filePath(folder + "/" + name + ".png"), "PNG");
}

bool writeSvg(const QDir& top, const QString& name)
{
    if (!top.mkpath("scalable/apps"))
        return false;
    QSvgGenerator svg;
    svg.setFileName(top.filePath("scalable/apps/" + name + ".svg"));
    svg.setSize(QSize(SvgSide, SvgSide));
    svg.setViewBox(QRect(0, 0, SvgSide, SvgSide));
    svg.setTitle(name);
    QPainter painter;
    if (!painter.begin(&svg))
        return false;
    mardo::PaintProgramIcon(painter, SvgSide);
    return painter.end();
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: render_icons OUTPUT_FOLDER ICON_NAME\n", stderr);
        return 2;
    }
    const QDir top(QString::fromLocal8Bit(argv[1]));
    const QString name = QString::fromLocal8Bit(argv[2]);
    bool ok = writeSvg(top, name);
    for (int side : PixelSizes)
        ok = writePng(top, name, side) && ok;
    if (!ok) {
        std::fprintf(stderr, "render_icons: could not write the icons into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
