/*
 * Makes titled pictures of a chart for saving or copying: a raster image, or a PDF built in
 * memory. Each has a band at the top holding one title line, with the chart below it and
 * ChartPictureRightMargin of extra width at the right. ChartTitle joins the satellite, the
 * captions shortened by ChannelsCaption and the input file's name. ChartTitleBandHeight gives both
 * the band's size and the offset at which each export draws the chart, so title and chart never
 * overlap.
 */
#include "chart_picture.h"

#include "ui_fonts.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPdfWriter>

namespace mardo {

namespace {

const QString TitleSeparator = QStringLiteral(" \u00B7 ");
constexpr int TitlePadding = 4; // above and below the line, and at its sides

// The title line centred in the band at the top of a page `width` wide.
void drawTitle(QPainter& painter, int width, const QString& title)
{
    painter.setFont(ChartTitleFont());
    painter.setPen(Qt::black);
    const QRect band(TitlePadding, 0, width - 2 * TitlePadding, ChartTitleBandHeight());
    // Middle elision keeps both ends of a long title: the satellite at the start and the file name
    // at the end.
    const QString shown = painter.fontMetrics().elidedText(title, Qt::ElideMiddle, band.width());
    painter.drawText(band, Qt::AlignCenter, shown);
}

} // namespace

QString ChannelsCaption(const QStringList& captions)
{
    // No captions gives an empty string through value(0); a single caption is returned as it
    // stands.
    if (captions.size() < 2)
        return captions.value(0);
    // Example: "Battery voltage A" and "Battery voltage B" share the stem "Battery voltage " and
    // give "Battery voltage A, B". If any caption has more than one word after the stem, or has
    // nothing after it, the captions are joined in full.
    const qsizetype lastSpace = captions.first().lastIndexOf(' ');
    const QString stem = lastSpace > 0 ? captions.first().left(lastSpace + 1) : QString();
    bool shared = !stem.isEmpty();
    for (const QString& caption : captions)
        shared = shared && caption.startsWith(stem) && caption.size() > stem.size() &&
                 !caption.mid(stem.size()).contains(' ');
    if (!shared)
        return captions.join(", ");
    QStringList lastWords;
    for (const QString& caption : captions)
        lastWords << caption.mid(stem.size());
    return stem + lastWords.join(", ");
}

QString ChartTitle(const QString& satellite, const QStringList& captions, const QString& inputPath)
{
    QStringList parts;
    for (const QString& part : {satellite.trimmed(), ChannelsCaption(captions), QFileInfo(inputPath).fileName()}) {
        // Empty parts are skipped, so a missing satellite never leaves a doubled or leading
        // separator.
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(TitleSeparator);
}

QFont ChartTitleFont()
{
    return WindowFont(Px9_75pt, true);
}

int ChartTitleBandHeight()
{
    return QFontMetrics(ChartTitleFont()).height() + 2 * TitlePadding;
}

QImage TitledChartImage(QCustomPlot& chart, const QString& title)
{
    const QPixmap drawn = chart.toPixmap();
    // A null pixmap yields a null image, which callers can test.
    if (drawn.isNull())
        return {};
    const int band = ChartTitleBandHeight();
    // The image has no alpha and is filled white first, so the margin and the title band are
    // white.
    QImage picture(drawn.width() + ChartPictureRightMargin, drawn.height() + band, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    drawTitle(painter, picture.width(), title);
    painter.drawPixmap(0, band, drawn);
    painter.end();
    return picture;
}

QByteArray TitledChartPdf(QCustomPlot& chart, const QString& title)
{
    // As QCustomPlot's own PDF export draws it, into memory: vectors, one page
    // as large as the picture.
    const int band = ChartTitleBandHeight();
    const QSize page(chart.width() + ChartPictureRightMargin, chart.height() + band);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The page is sized in points from the widget's pixel counts, and setWindow maps painting
        // to those same counts, so the chart is drawn at its widget size.
        QPdfWriter writer(&buffer);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("mardo-telemetry"));
        writer.setResolution(chart.logicalDpiX());
        writer.setPageLayout(QPageLayout(QPageSize(page, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF()));
        QCPPainter painter;
        // If the painter cannot start on the writer, an empty array signals the failure.
        if (!painter.begin(&writer))
            return {};
        // Vectorized and without caching, so the chart is written as vectors rather than a cached
        // pixmap.
        painter.setMode(QCPPainter::pmVectorized);
        painter.setMode(QCPPainter::pmNoCaching);
        painter.setWindow(0, 0, page.width(), page.height());
        drawTitle(painter, page.width(), title);
        // Shifted down by the band, as in the image, so the chart sits below the title.
        painter.translate(0, band);
        chart.toPainter(&painter, chart.width(), chart.height());
        painter.end();
    }
    return bytes;
}

} // namespace mardo
