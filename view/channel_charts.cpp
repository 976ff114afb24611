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

#include <string_view>
#include <vector>

namespace mardo {

namespace {

// The pen of series 1 in twips for each style.
constexpr float BarsPenTwips = 1;
constexpr float LinesPenTwips = 30;

// The records behind a chart of some channels: record n is row n.
class ChannelRecords : public ChartRecords {
public:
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

    QString valueText(int series, double value) const override
    {
        const auto channel = static_cast<std::size_t>(channels_.at(static_cast<std::size_t>(series)));
        return Latin1Text(ChannelValueText(value, ChannelCatalogue.at(channel).format, separator_));
    }

    std::shared_ptr<const RowTimes> rowTimes(int rows) const override
    {
        if (!times_ || times_->rowSeconds.size() != rows)
            times_ = ChartRecords::rowTimes(rows);
        return times_;
    }

private:
    const TelemetryState& state_;
    std::vector<int> channels_;
    char separator_;
    // Kept by the charts of the run, so each run reads its times once.
    std::shared_ptr<const RowTimes>& times_;
};

} // namespace

template <std::size_t N> void ChannelCharts::draw(const std::array<int, N>& channels, int labelSpacing)
{
    const int rows = state_.RecordCount;
    ChartTable table;
    table.labelSpacing = labelSpacing;
    table.keys.reserve(rows);
    table.rowLabels.reserve(rows);
    table.columns.resize(static_cast<qsizetype>(N));
    for (auto& column : table.columns)
        column.reserve(rows);
    for (int channel : channels) {
        table.legends << grid_.selector(channel)->text();
        table.units << grid_.unitLabel(channel)->text();
    }
    table.records = std::make_shared<ChannelRecords>(state_, std::vector<int>(channels.begin(), channels.end()),
                                                     rowTimes_);

    for (int row = 1; row <= rows; ++row) {
        const TelemetryRecord& record = state_.store.slot(row);
        table.keys << row;
        for (std::size_t series = 0; series < N; ++series)
            table.columns[static_cast<qsizetype>(series)]
                << record.Values.at(static_cast<std::size_t>(channels[series]));
        // Only rows with a tick show their label: the others stay empty, so a
        // chart of a million rows builds a few dozen texts.
        if (labelSpacing > 0 && (row - 1) % labelSpacing != 0) {
            table.rowLabels << QString();
            continue;
        }
        // Receive times are 8-bit text: each byte is its Latin-1 character.
        table.rowLabels << Latin1Text(RowLabel(record.RxTime));
    }

    area_.chart()->showTable(table);
}

bool ChannelCharts::chartChannel(int channel)
{
    if (state_.RecordCount == 0)
        return false;
    ChartPlot& chart = *area_.chart();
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
