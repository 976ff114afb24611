#pragma once

#include <qcustomplot.h>

#include <QVector>

namespace mardo {

// The rows of a chart in the order of their receive times (seconds since
// 1970, UTC); rows without a readable time are left out.
struct TimeOrder {
    QVector<double> keys; // rising
    QVector<int> rows;    // the row (from 1) at each key
    int leftOut = 0;
};

// rowSeconds[r - 1] is the receive time of row r, NaN when it cannot be read.
// Rows of equal time keep their order.
TimeOrder OrderByReceiveTime(const QVector<double>& rowSeconds);

// The receive times of a chart's rows, read once and kept by the records
// for every chart of the same run.
struct RowTimes {
    QVector<double> rowSeconds; // rowSeconds[r - 1]: row r, NaN when unreadable
    TimeOrder order;
};

// A row-ordered column in time order, into result (its memory reused).
void InTimeOrder(const QVector<double>& column, const TimeOrder& order, QVector<double>& result);

// The points (time, value) of a time-ordered column, into points (its memory
// reused, so a new chart of as many rows makes no fresh pages).
void TimePoints(const TimeOrder& order, const QVector<double>& values, QVector<QCPGraphData>& points);

// Records further apart than this are not joined by a line: a pass lasts
// minutes, so a longer silence is a gap in reception.
constexpr double LineGapSeconds = 600;

// The points of a line in time order with a NaN point (which breaks the
// line) in every gap longer than LineGapSeconds.
void LineWithGaps(const TimeOrder& order, const QVector<double>& values, QVector<QCPGraphData>& points);

// A UTC date-time ticker for the row axis.
QSharedPointer<QCPAxisTickerDateTime> UtcTimeTicker();

// The index range [first, last) of keys within [lower, upper].
std::pair<qsizetype, qsizetype> KeysWithin(const QVector<double>& keys, double lower, double upper);

} // namespace mardo
