/*
 * Turns per-row receive times into a time order (rising keys with their 1-based rows) and uses it
 * to put columns in time order and to build graph points, breaking lines at long silences. It also
 * finds the index range of keys within a shown time span. The functions that fill an output vector
 * resize it and write in place. TimePoints and LineWithGaps expect values already put in the
 * order's order.
 */
#include "chart_time_axis.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace mardo {

TimeOrder OrderByReceiveTime(const QVector<double>& rowSeconds)
{
    TimeOrder order;
    order.keys.reserve(rowSeconds.size());
    order.rows.reserve(rowSeconds.size());
    for (qsizetype i = 0; i < rowSeconds.size(); ++i) {
        // Only NaN rows are left out and counted; infinite times stay in.
        if (std::isnan(rowSeconds[i])) {
            ++order.leftOut;
            continue;
        }
        order.keys << rowSeconds[i];
        order.rows << static_cast<int>(i + 1);
    }
    // Logs come in time order: sorting is the exception.
    if (std::is_sorted(order.keys.cbegin(), order.keys.cend()))
        return order;
    QVector<int> rows = order.rows;
    // Row numbers are sorted by their times; the sort is stable, so rows of equal time keep their
    // order. Times {5, 3, 5} give rows {2, 1, 3} and keys {3, 5, 5}.
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return rowSeconds[a - 1] < rowSeconds[b - 1]; });
    order.rows = rows;
    for (qsizetype i = 0; i < rows.size(); ++i)
        order.keys[i] = rowSeconds[rows[i] - 1];
    return order;
}

void InTimeOrder(const QVector<double>& column, const TimeOrder& order, QVector<double>& result)
{
    result.resize(order.rows.size());
    double* out = result.data();
    for (int row : order.rows)
        *out++ = column.value(row - 1, NAN);
}

void TimePoints(const TimeOrder& order, const QVector<double>& values, QVector<QCPGraphData>& points)
{
    points.resize(order.keys.size());
    QCPGraphData* out = points.data();
    for (qsizetype i = 0; i < order.keys.size(); ++i)
        *out++ = QCPGraphData(order.keys[i], values[i]);
}

void LineWithGaps(const TimeOrder& order, const QVector<double>& values, QVector<QCPGraphData>& points)
{
    const QVector<double>& keys = order.keys;
    qsizetype gaps = 0;
    // The gaps are counted first so that points is resized only once.
    for (qsizetype i = 1; i < keys.size(); ++i)
        gaps += keys[i] - keys[i - 1] > LineGapSeconds;
    points.resize(keys.size() + gaps);
    QCPGraphData* out = points.data();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (i > 0 && keys[i] - keys[i - 1] > LineGapSeconds)
            *out++ = QCPGraphData((keys[i] + keys[i - 1]) / 2, NAN);
        *out++ = QCPGraphData(keys[i], values[i]);
    }
}

QSharedPointer<QCPAxisTickerDateTime> UtcTimeTicker()
{
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setTimeZone(QTimeZone::utc());
    ticker->setDateTimeFormat("HH:mm:ss\ndd.MM.yyyy");
    ticker->setTickCount(6);
    return ticker;
}

std::pair<qsizetype, qsizetype> KeysWithin(const QVector<double>& keys, double lower, double upper)
{
    // keys must be rising; lower_bound finds the first key not below lower and upper_bound the
    // first key above upper, so both ends are inclusive. Keys {1, 2, 2, 3} within [2, 2] give {1,
    // 3}.
    const auto first = std::lower_bound(keys.cbegin(), keys.cend(), lower);
    const auto last = std::upper_bound(first, keys.cend(), upper);
    return {first - keys.cbegin(), last - keys.cbegin()};
}

} // namespace mardo
