#include "overview_window.h"

#include "decimal_separator.h"
#include "latin1_text.h"
#include "limit_colours.h"
#include "window_colours.h"

#include "core/channel_catalogue.h"
#include "core/number_text.h"

#include <QHeaderView>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace mardo {

namespace {

QString columnCaption(int channel)
{
    const ChannelInfo& info = ChannelCatalogue.at(static_cast<std::size_t>(channel));
    QString caption = Latin1Text(info.caption);
    if (!info.unit.empty())
        caption += " [" + Latin1Text(info.unit) + "]";
    return caption;
}

// The receive time as a record keeps it: date and time of day.
QString shownTime(const std::string& rxTime)
{
    return Latin1Text(std::string_view(rxTime).substr(0, 19));
}

} // namespace

OverviewWindow::OverviewWindow(const std::vector<int>& channels, QWidget* parent) : QDialog(parent), channels_(channels)
{
    setObjectName("ConstellationOverview");
    setWindowTitle("MARDO Constellation");
    setModal(false);

    table_ = new QTableWidget(this);
    table_->setObjectName("OverviewTable");
    table_->setColumnCount(FirstChannelColumn + static_cast<int>(channels_.size()));
    QStringList captions{"Satellite", "Beacons", "Newest"};
    for (const int channel : channels_)
        captions << columnCaption(channel);
    table_->setHorizontalHeaderLabels(captions);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A value's colour is its limits' verdict: no selection paints over it.
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setFocusPolicy(Qt::StrongFocus); // arrows choose a row, Return shows its satellite
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    const auto choose = [this](int row) {
        if (const QTableWidgetItem* item = table_->item(row, 0))
            emit satelliteChosen(item->text());
    };
    connect(table_, &QTableWidget::cellDoubleClicked, this, [choose](int row, int) { choose(row); });
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* chosen = new QShortcut(QKeySequence(key), table_, nullptr, nullptr, Qt::WidgetShortcut);
        connect(chosen, &QShortcut::activated, this, [this, choose] { choose(table_->currentRow()); });
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void OverviewWindow::showRows(const std::vector<SatelliteOverview>& rows, const LimitsTable* limits)
{
    if (table_->rowCount() != static_cast<int>(rows.size()))
        table_->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t row = 0; row < rows.size(); ++row)
        showRow(static_cast<int>(row), rows[row], limits ? &limits->forSatellite(rows[row].callSign) : nullptr);
}

void OverviewWindow::showRow(int row, const SatelliteOverview& overview, const SatelliteLimits* limits)
{
    setCell(row, 0, Latin1Text(overview.callSign));
    if (!overview.hasBeacon()) {
        setCell(row, BeaconsColumn, "no beacon");
        setCell(row, NewestColumn, {});
        for (std::size_t i = 0; i < channels_.size(); ++i)
            setCell(row, channelColumn(static_cast<int>(i)), {});
        return;
    }
    setCell(row, BeaconsColumn, QString::number(overview.beacons));
    setCell(row, NewestColumn, shownTime(overview.newestRxTime));
    const char separator = DecimalSeparator();
    for (std::size_t i = 0; i < channels_.size() && i < overview.values.size(); ++i) {
        const auto channel = static_cast<std::size_t>(channels_[i]);
        const double value = overview.values[i];
        const LimitLevel level = limits ? CheckLimits((*limits)[channel], value).level : LimitLevel::Inside;
        setCell(row, channelColumn(static_cast<int>(i)),
                Latin1Text(ChannelValueText(value, ChannelCatalogue[channel].format, separator)), level);
    }
}

void OverviewWindow::setCell(int row, int column, const QString& text, LimitLevel level)
{
    QTableWidgetItem* item = table_->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        table_->setItem(row, column, item);
    }
    item->setText(text);
    if (column >= FirstChannelColumn)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    item->setData(Qt::UserRole, static_cast<int>(level));
    item->setBackground(LimitBackground(level, ValueNormal));
    item->setForeground(LimitText(level));
}

} // namespace mardo
