/*
 * Turns telemetry records into a ChartTable for the chart area's plot. chartChannel and
 * chartChannelGroup set colours, and chartChannel also sets a style from the check box; then draw
 * copies the chosen channels' values for records 1 to RecordCount into one column per series.
 * Legends and units come from the grid's selector and unit label texts. A ChannelRecords object on
 * the table answers per-row questions (receive time, row label, value text) when asked. The
 * receive times of a run are cached in rowTimes_, shared by each table drawn from it, and
 * recordsChanged drops them.
 */
#include "channel_charts.h"

#include "channel_grid.h"
#include "chart_area.h"
#include "chart_plot.h"
#include "chart_rules.h"
#include "decimal_separator.h"
#include "latin1_text.h"

#include "core/number_text.h"
#include "core/receive_time.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace mardo {

namespace {

// The pen of series 1 in twips for each style.
constexpr float BarsPenTwips = 1;
// A thin pen for bars, a wide one for lines.
constexpr float LinesPenTwips = 30;

// The records behind a chart of some channels: record n is row n.
class ChannelRecords : public ChartRecords {
public:
    // times refers to ChannelCharts::rowTimes_, so every table of a run shares one cache; the
    // ChannelCharts must outlive any table that holds these records.
    ChannelRecords(const TelemetryState& state, std::vector<int> channels, std::shared_ptr<const RowTimes>& times)
        : state_(state), channels_(std::move(channels)), separator_(DecimalSeparator()), times_(times)
    {
    }

    QString receiveTime(int row) const override
    {
        const std::string_view rxTime = state_.store.slot(row).RxTime;
        return Latin1Text(rxTime);
    }

    std::optional<std::int64_t> receiveSeconds(int row) const override
    {
        return ReceiveTimeSeconds(state_.store.slot(row).RxTime);
    }

    QString rowLabel(int row) const override
    {
        // Receive times are 8-bit text: each byte is its Latin-1 character.
        return Latin1Text(RowLabel(state_.store.slot(row).RxTime));
    }

    QString valueText(int series, double value) const override
    {
        // Series index s is channels_[s]; .at throws for a series or channel outside the lists.
        const auto channel = static_cast<std::size_t>(channels_.at(static_cast<std::size_t>(series)));
        return Latin1Text(ChannelValueText(value, ChannelCatalogue.at(channel).format, separator_));
    }

    // times_ is a reference, so this const method can still replace the shared cache. It is
    // rebuilt only when empty or sized for another row count; otherwise the same object is
    // returned.
    std::shared_ptr<const RowTimes> rowTimes(int rows) const override
    {
        if (!times_ || times_->rowSeconds.size() != rows)
            times_ = ChartRecords::rowTimes(rows);
        return times_;
    }

private:
    const TelemetryState& state_;
    std::vector<int> channels_;
    // Read once here: the value texts of this table keep that separator.
    char separator_;
    // Kept by the charts of the run, so each run reads its times once.
    std::shared_ptr<const RowTimes>& times_;
};

} // namespace

template <std::size_t N> void ChannelCharts::draw(const std::array<int, N>& channels, int labelSpacing)
{
    const int rows = state_.RecordCount;
    ChartTable table;
    table.rows = rows;
    table.labelSpacing = labelSpacing;
    table.columns = area_.chart()->takeColumns();
    table.columns.resize(static_cast<qsizetype>(N));
    std::array<double*, N> columns{};
    for (std::size_t series = 0; series < N; ++series) {
        QVector<double>& column = table.columns[static_cast<qsizetype>(series)];
        column.resize(rows);
        // Raw pointers into the columns stay valid because table.columns is not resized again
        // before the copy ends.
        columns[series] = column.data();
    }
    for (int channel : channels) {
        table.legends << grid_.selector(channel)->text();
        table.units << grid_.unitLabel(channel)->text();
    }
    table.records =
        std::make_shared<ChannelRecords>(state_, std::vector<int>(channels.begin(), channels.end()), rowTimes_);

    // A million records do not fit any cache: the records a few steps ahead
    // are asked for while the current one is read, so the reads overlap.
    constexpr std::size_t Ahead = 8;
    // Channel indices are checked once here, because the copy loop indexes Values unchecked.
    std::array<std::size_t, N> at{};
    for (std::size_t series = 0; series < N; ++series) {
        at[series] = static_cast<std::size_t>(channels[series]);
        if (at[series] >= ChannelCount)
            throw std::out_of_range("no such channel");
    }
    // row is 1-based and column index row - 1. The store hands out contiguous runs starting at
    // row, and the loop copies each run and moves past it until all rows are in.
    for (int row = 1; row <= rows;) {
        const std::span<const TelemetryRecord> run = state_.store.run(row, rows - row + 1);
        for (std::size_t i = 0; i < run.size(); ++i) {
            if (i + Ahead < run.size())
                __builtin_prefetch(&run[i + Ahead].Values[at[0]]);
            const TelemetryRecord& record = run[i];
            for (std::size_t series = 0; series < N; ++series)
                columns[series][static_cast<std::size_t>(row - 1) + i] = record.Values[at[series]];
        }
        row += static_cast<int>(run.size());
    }

    area_.chart()->showTable(table);
}

bool ChannelCharts::chartChannel(int channel)
{
    // Returns before any colour or style is touched, so the chart stays as it was.
    if (state_.RecordCount == 0)
        return false;
    ChartPlot& chart = *area_.chart();
    chart.setSeriesColour(1, SingleChartColour);
    if (area_.styleBox()->isChecked()) {
        chart.setChartStyle(ChartStyle::Bars);
        chart.setSeriesPenTwips(BarsPenTwips);
    } else {
        chart.setChartStyle(ChartStyle::Lines);
        chart.setSeriesPenTwips(LinesPenTwips);
    }
    draw(std::array{channel}, RowLabelSpacing(state_.RecordCount, SingleChartLabels));
    return true;
}

bool ChannelCharts::chartChannelGroup(int first, int second, int third)
{
    if (state_.RecordCount == 0)
        return false;
    ChartPlot& chart = *area_.chart();
    // Series are numbered 1 to 3 and GroupColours from 0; the style is not set here.
    for (int series = 1; series <= 3; ++series)
        chart.setSeriesColour(series, GroupColours.at(static_cast<std::size_t>(series - 1)));
    draw(std::array{first, second, third}, RowLabelSpacing(state_.RecordCount, GroupChartLabels));
    return true;
}

void ChannelCharts::clear()
{
    area_.chart()->clearTable("No record of this satellite in the file: File > Decoder Log tells what was read.");
}

} // namespace mardo
