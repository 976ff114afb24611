/*
 * Builds and fills the constellation overview dialog: a read-only table with one row per satellite
 * (call sign, beacon count, newest receive time, then one column per overview channel) and a note
 * label under it that stays hidden while empty. The constructor sets up the headers, row selection
 * and the double-click and Return handlers that emit satelliteChosen, then fitColumns sizes every
 * column to the widest text it can hold and the window to the screen. Each showRows call sets the
 * row count and passes every row to showRow, which writes through setCell; setCell reuses existing
 * items and colours them by their limit check. showEvent moves the window beside the main window
 * once, on its first show with a parent.
 */
#include "overview_window.h"

#include "channel_grid.h"
#include "decimal_separator.h"
#include "latin1_text.h"
#include "limit_colours.h"
#include "window_colours.h"

#include "core/channel_catalogue.h"
#include "core/number_text.h"
#include "core/receive_time.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace mardo {

namespace {

// Room beside a cell's text: the item's margins and the grid line.
constexpr int CellPadding = 16;
// Rows shown without scrolling when the screen has room: the eight satellites.
constexpr int RowsShown = 8;

// The header text of a channel column: the catalogue caption, followed by the unit in brackets
// when there is one, so caption "Battery" with unit "V" gives "Battery [V]". at() throws for a
// channel outside the catalogue.
QString columnCaption(int channel)
{
    const ChannelInfo& info = ChannelCatalogue.at(static_cast<std::size_t>(channel));
    QString caption = Latin1Text(info.caption);
    if (!info.unit.empty())
        caption += " [" + Latin1Text(info.unit) + "]";
    return caption;
}

// The pixel width of the widest text in the list, or 0 for an empty list.
int widestOf(const QFontMetrics& metrics, const QStringList& texts)
{
    int widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    return widest;
}

} // namespace

QString OverviewTimeText(std::string_view rxTime)
{
    // A time ReceiveTimeSeconds can read is written again in UTC; any other text is shown raw, cut
    // to 19 characters (the length of "yyyy-MM-dd HH:mm:ss"). Shorter text is shown whole.
    if (const auto seconds = ReceiveTimeSeconds(rxTime))
        return QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss");
    return Latin1Text(rxTime.substr(0, 19));
}

QString UnknownOverviewChannelsText(std::string_view captions)
{
    // Read as the overview reads them: between commas, blanks around cut.
    QStringList unknown;
    for (const QString& part : Latin1Text(captions).split(',')) {
        const QString caption = part.trimmed();
        // Empty pieces, such as those from ",," or a trailing comma, are skipped and not reported.
        // Each caption is looked up in its Latin-1 form.
        if (!caption.isEmpty() && !ChannelByCaption(caption.toLatin1().toStdString()))
            unknown << "\"" + caption + "\"";
    }
    if (unknown.isEmpty())
        return {};
    // %1 is the quoted list and %2 the verb. One unknown caption gives "names" and several give
    // "name", as in "\"A\", \"B\" name no channel of the CSV header".
    return QString("OVERVIEW_CHANNELS in conf.ini: %1 %2 no channel of the CSV header; left out")
        .arg(unknown.join(", "), unknown.size() == 1 ? "names" : "name");
}

QPoint PlaceBeside(const QRect& beside, const QSize& size, const QRect& screen)
{
    // QRect::right() is left + width - 1, so right() + 1 is the first pixel past the frame. For
    // example, with beside spanning x 0 to 799, a width of 400 and a screen 1920 wide, x is 800
    // and fits. On a screen only 1100 wide, 1200 overflows and the left side has no room (0 - 400
    // < 0), so x becomes 1100 - 400 = 700.
    int x = beside.right() + 1;
    if (x + size.width() > screen.right() + 1)
        x = beside.left() - size.width() >= screen.left() ? beside.left() - size.width()
                                                          : screen.right() + 1 - size.width();
    x = std::max(x, screen.left());
    // The top is aligned with the main window, then clamped so the bottom stays on screen. The
    // inner max keeps the upper bound at or above screen.top(), as std::clamp requires, when the
    // window is taller than the screen; y is then the screen's top.
    const int y = std::clamp(beside.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    return {x, y};
}

OverviewWindow::OverviewWindow(const std::vector<int>& channels, QWidget* parent) : QDialog(parent), channels_(channels)
{
    setObjectName("ConstellationOverview");
    setWindowTitle("MARDO Constellation");
    setModal(false);
    setSizeGripEnabled(true);

    table_ = new QTableWidget(this);
    table_->setObjectName("OverviewTable");
    // There are three fixed columns (Satellite, Beacons, Newest), followed by one column per
    // overview channel.
    table_->setColumnCount(FirstChannelColumn + static_cast<int>(channels_.size()));
    QStringList captions{"Satellite", "Beacons", "Newest"};
    for (const int channel : channels_)
        captions << columnCaption(channel);
    table_->setHorizontalHeaderLabels(captions);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A chosen row shows as selected; arrows choose a row, Return shows its satellite.
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setFocusPolicy(Qt::StrongFocus);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Header captions of the numeric columns are aligned right to match their cells, which setCell
    // aligns. The Newest column is skipped.
    for (int column = BeaconsColumn; column < table_->columnCount(); ++column)
        if (column != NewestColumn)
            table_->horizontalHeaderItem(column)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Column 0 holds the call sign. A row without an item, such as currentRow() of -1 when no row
    // is current, emits nothing.
    const auto choose = [this](int row) {
        if (const QTableWidgetItem* item = table_->item(row, 0))
            emit satelliteChosen(item->text());
    };
    connect(table_, &QTableWidget::cellDoubleClicked, this, [choose](int row, int) { choose(row); });
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        // WidgetShortcut makes the shortcut fire only while the table has focus. Key_Enter is the
        // keypad key and Key_Return the main one.
        auto* chosen = new QShortcut(QKeySequence(key), table_, nullptr, nullptr, Qt::WidgetShortcut);
        connect(chosen, &QShortcut::activated, this, [this, choose] { choose(table_->currentRow()); });
    }

    note_ = new QLabel(this);
    note_->setObjectName("OverviewNote");
    note_->setWordWrap(true);
    note_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addWidget(note_);
    // Runs after the layout is set, so fitColumns counts its real margins instead of the 9-pixel
    // fallback.
    fitColumns();
}

void OverviewWindow::fitColumns()
{
    // Each column as wide as the widest text it can ever hold, so that no
    // beacon changes the window's width.
    const QFontMetrics cells(table_->font());
    const QFontMetrics header(table_->horizontalHeader()->font());
    const auto headerWidth = [&](int column) {
        return header.horizontalAdvance(table_->horizontalHeaderItem(column)->text()) + CellPadding;
    };
    QStringList callSigns;
    for (const std::string_view callSign : MardoSatellites)
        callSigns << Latin1Text(callSign);
    // Sample texts for the fixed columns: every call sign; "no beacon" or an eight-digit count;
    // and a time in the shape OverviewTimeText produces. Channel columns take theirs from
    // WidestValueTexts.
    QStringList widths[3] = {callSigns, {"no beacon", "99999999"}, {"0000-00-00 00:00:00"}};
    QHeaderView* columns = table_->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    int total = 0;
    for (int column = 0; column < table_->columnCount(); ++column) {
        const QStringList texts =
            column < FirstChannelColumn
                ? widths[column]
                : WidestValueTexts(channels_[static_cast<std::size_t>(column - FirstChannelColumn)]);
        // Each column gets the larger of its header width and its widest cell text, each with
        // CellPadding added.
        const int width = std::max(headerWidth(column), widestOf(cells, texts) + CellPadding);
        columns->resizeSection(column, width);
        total += width;
    }

    // The whole table where the screen has room, else as much as fits: the
    // rest scrolls.
    const int frame = 2 * table_->frameWidth();
    const int rowHeight = table_->verticalHeader()->defaultSectionSize();
    // The height covers the header plus RowsShown rows of the default height. The frame is added
    // on both sides in each direction.
    QSize wanted(total + frame, columns->sizeHint().height() + RowsShown * rowHeight + frame);
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins(9, 9, 9, 9);
    wanted += QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QScreen* shown = parentWidget() ? parentWidget()->screen() : screen();
    if (shown) {
        const QRect room = shown->availableGeometry();
        // For example, a screen 1920 pixels wide allows at most 1824. A wider table first gains
        // the height of a horizontal scroll bar, and is then cut to that width and to 90% of the
        // screen height.
        const int widest = room.width() * 95 / 100;
        // A scroll bar under the columns takes room from the rows.
        if (wanted.width() > widest)
            wanted.rheight() += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table_);
        wanted = wanted.boundedTo(QSize(widest, room.height() * 9 / 10));
    }
    resize(wanted);
}

void OverviewWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // placed_ is set only on the first show that has a parent. Later shows leave the window
    // wherever the user has moved it.
    if (placed_ || !parentWidget())
        return;
    placed_ = true;
    // Beside the main window, not over it: both can be watched.
    const QWidget* main = parentWidget()->window();
    if (const QScreen* shown = main->screen())
        move(PlaceBeside(main->frameGeometry(), frameGeometry().size(), shown->availableGeometry()));
}

void OverviewWindow::setNote(const QString& note)
{
    note_->setText(note);
    note_->setVisible(!note.isEmpty());
}

void OverviewWindow::showRows(const std::vector<SatelliteOverview>& rows, const LimitsTable* limits)
{
    // The row count is set only when it changes, so existing items survive and setCell rewrites
    // them in place.
    if (table_->rowCount() != static_cast<int>(rows.size()))
        table_->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t row = 0; row < rows.size(); ++row)
        showRow(static_cast<int>(row), rows[row], limits ? &limits->forSatellite(rows[row].callSign) : nullptr);
}

void OverviewWindow::showRow(int row, const SatelliteOverview& overview, const SatelliteLimits* limits)
{
    setCell(row, 0, Latin1Text(overview.callSign));
    // For a satellite with no beacon, the time and channel cells are blanked with a default
    // LimitCheck, which also resets their colours and tooltips.
    if (!overview.hasBeacon()) {
        setCell(row, BeaconsColumn, "no beacon");
        setCell(row, NewestColumn, {});
        for (std::size_t i = 0; i < channels_.size(); ++i)
            setCell(row, channelColumn(static_cast<int>(i)), {});
        return;
    }
    setCell(row, BeaconsColumn, QString::number(overview.beacons));
    setCell(row, NewestColumn, OverviewTimeText(overview.newestRxTime));
    const char separator = DecimalSeparator();
    // The loop stops at the shorter of channels_ and values. Channel columns past the end of
    // values are not touched.
    for (std::size_t i = 0; i < channels_.size() && i < overview.values.size(); ++i) {
        const auto channel = static_cast<std::size_t>(channels_[i]);
        const double value = overview.values[i];
        // values[i] belongs to overview channel i, but the limits are indexed by catalogue channel
        // number, so the lookup goes through channels_[i].
        const LimitCheck check = limits ? CheckLimits((*limits)[channel], value) : LimitCheck{};
        setCell(row, channelColumn(static_cast<int>(i)),
                Latin1Text(ChannelValueText(value, ChannelCatalogue[channel].format, separator)), check);
    }
}

void OverviewWindow::setCell(int row, int column, const QString& text, const LimitCheck& check)
{
    QTableWidgetItem* item = table_->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        table_->setItem(row, column, item);
    }
    item->setText(text);
    // Numbers to the right, so that their digits line up.
    if (column == BeaconsColumn || column >= FirstChannelColumn)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The check level is stored as an int under Qt::UserRole, next to the colours derived from it.
    item->setData(Qt::UserRole, static_cast<int>(check.level));
    item->setBackground(LimitBackground(check.level, ValueNormal));
    item->setForeground(LimitText(check.level));
    // A tooltip appears only for a value outside its bounds. An empty tooltip clears one left from
    // an earlier value.
    item->setToolTip(check.outside() ? Latin1Text(LimitCheckText(check, DecimalSeparator())) : QString());
}

} // namespace mardo
