#pragma once

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>

class QCustomPlot;

namespace mardo {

// The channels of a chart in a few words: one caption as it is; captions
// that differ only in their last word share the rest once
// ("Temp Solar #1, #2, #3"); any others one after the other.
QString ChannelsCaption(const QStringList& captions);

// The line over a saved chart: satellite, channels and the input's file
// name, "T1OFK · Battery Voltage · pass.kss"; a part that is not known is
// left out.
QString ChartTitle(const QString& satellite, const QStringList& captions, const QString& inputPath);

// White beside the chart's right edge in a picture, as the window has it
// beside its frame.
constexpr int ChartPictureRightMargin = 12;

// The chart as the window draws it, under a band with its title line, with
// a white margin at its right.
QImage TitledChartImage(QCustomPlot& chart, const QString& title);
// The same as a PDF page of vectors, the title as text and as the
// document's title. Empty when it could not be drawn.
QByteArray TitledChartPdf(QCustomPlot& chart, const QString& title);

// The title line's font, and the height of the band it stands in.
QFont ChartTitleFont();
int ChartTitleBandHeight();

} // namespace mardo
