/*
 * ChartExplorer adds mouse and keyboard handling to a ChartPlot and ties it to the browsing scroll
 * bar, whose value is the current record. One event filter on both widgets handles several things:
 * the wheel zooms (Ctrl zooms the value axis), a click picks the record under the pointer, double
 * click and Escape show the full view, and browse keys step through records. It also handles hover
 * and the context menu. Hover tracers, a label and the red record line live on an overlay layer
 * that is redrawn alone; each chart redraw hides the hover and places the line again. The menu
 * switches the x axis between rows and time, saves the chart as PNG or PDF, and copies it.
 */
#include "chart_interaction.h"

#include "chart_picture.h"
#include "chart_plot.h"
#include "chart_rules.h"

#include "core/file_error.h"
#include "export/atomic_file.h"
#include "export/output_place.h"

#include <QActionGroup>
#include <QBuffer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mardo {

namespace {

// One wheel notch shows this share of the range before it.
constexpr double ZoomPerNotch = 0.8;
// The row axis shows at least this much: two rows, or ten seconds.
constexpr double SmallestRowRange = 2;
constexpr double SmallestTimeRange = 10;
// A press and release closer than this is a click, not a drag.
constexpr int ClickSlack = 3;
// On the time axis a click or hover further from every record finds none.
constexpr double PickDistance = 12;
// Pixels between the pointer and the hover label.
constexpr int LabelOffset = 12;

// The chart must have a layer of this name; refreshOverlay uses it without a check.
const char* const OverlayLayer = "overlay";

// Records a browse key moves by; 0 for other keys. Home and End go to the ends.
constexpr int PageRecords = 10;

// Home and End give the int limits; browse adds them in long long and clamps, so they land on the
// scroll bar's minimum and maximum without overflow.
int browseStep(int key)
{
    switch (key) {
    case Qt::Key_Left:
        return -1;
    case Qt::Key_Right:
        return 1;
    case Qt::Key_PageUp:
        return -PageRecords;
    case Qt::Key_PageDown:
        return PageRecords;
    case Qt::Key_Home:
        return std::numeric_limits<int>::min();
    case Qt::Key_End:
        return std::numeric_limits<int>::max();
    default:
        return 0;
    }
}

} // namespace

ChartExplorer::ChartExplorer(ChartPlot& chart, QScrollBar& browser, QObject* parent)
    : QObject(parent), chart_(chart), browser_(browser)
{
    // Dragging is QCustomPlot's own; the wheel is ours, for Ctrl and the limits.
    chart_.setInteractions(QCP::iRangeDrag);
    chart_.axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    // Tracking delivers moves with no button held, which hover needs.
    chart_.setMouseTracking(true);
    chart_.setFocusPolicy(Qt::StrongFocus);
    // The scroll bar browses with the same keys once it has the focus.
    browser_.setFocusPolicy(Qt::StrongFocus);
    // One filter serves both widgets; eventFilter tells them apart.
    chart_.installEventFilter(this);
    browser_.installEventFilter(this);

    // Hover marks and the record line live on the buffered top layer, so
    // moving them redraws that layer alone, not a million rows.
    for (QCPItemTracer*& tracer : tracers_) {
        tracer = new QCPItemTracer(&chart_);
        tracer->setLayer(OverlayLayer);
        tracer->setStyle(QCPItemTracer::tsCircle);
        tracer->setSize(7);
        tracer->setPen(QPen(Qt::black));
        tracer->setBrush(Qt::white);
        tracer->setVisible(false);
    }
    label_ = new QCPItemText(&chart_);
    label_->setLayer(OverlayLayer);
    // Absolute position: the label is placed in widget pixels taken straight from the pointer.
    label_->position->setType(QCPItemPosition::ptAbsolute);
    label_->setTextAlignment(Qt::AlignLeft);
    label_->setPadding(QMargins(4, 2, 4, 2));
    label_->setPen(QPen(QColor(128, 128, 128)));
    label_->setBrush(QColor(255, 255, 240, 230));
    label_->setFont(chart_.xAxis->tickLabelFont());
    label_->setVisible(false);
    // A straight line through two points at the same key runs vertically across the whole plot,
    // whatever the value range.
    marker_ = new QCPItemStraightLine(&chart_);
    marker_->setLayer(OverlayLayer);
    marker_->setPen(QPen(QColor(200, 0, 0, 170), 1));
    marker_->setVisible(false);

    buildMenu();
    // After a redraw the hovered row may no longer be under the pointer, and keys change with the
    // axis, so the record line is placed again.
    connect(&chart_, &ChartPlot::redrawn, this, [this] {
        hideHover();
        markRecord();
    });
    // markRecord only moves the item; refreshOverlay repaints the overlay so the move shows.
    connect(&browser_, &QScrollBar::valueChanged, this, [this] {
        markRecord();
        refreshOverlay();
    });
}

void ChartExplorer::buildMenu()
{
    menu_ = new QMenu(&chart_);
    menu_->setObjectName("ChartMenu");
    auto* axes = new QActionGroup(menu_);
    rows_ = menu_->addAction("Rows");
    rows_->setObjectName("ChartAxisRows");
    time_ = menu_->addAction("Time");
    time_->setObjectName("ChartAxisTime");
    for (QAction* axis : {rows_, time_}) {
        axis->setCheckable(true);
        // The action group is exclusive, so only one axis entry is checked.
        axes->addAction(axis);
    }
    menu_->addSeparator();
    save_ = menu_->addAction("&Save Chart…");
    save_->setObjectName("SaveChart");
    copy_ = menu_->addAction("&Copy Chart");
    copy_->setObjectName("CopyChart");
    // Ctrl+C where the chart has the focus, shown in its menu.
    copy_->setShortcut(QKeySequence::Copy);
    // Ctrl+C copies only while the focus is in the chart or its children; the action is added to
    // the chart for that.
    copy_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    chart_.addAction(copy_);

    // The check mark follows the chart's current axis each time the menu opens.
    connect(menu_, &QMenu::aboutToShow, this,
            [this] { (chart_.chartAxis() == ChartAxis::Rows ? rows_ : time_)->setChecked(true); });
    connect(rows_, &QAction::triggered, this, [this] { chart_.setChartAxis(ChartAxis::Rows); });
    connect(time_, &QAction::triggered, this, [this] { chart_.setChartAxis(ChartAxis::Time); });
    connect(save_, &QAction::triggered, this, &ChartExplorer::askAndSave);
    connect(copy_, &QAction::triggered, this, &ChartExplorer::copyChart);
}

bool ChartExplorer::eventFilter(QObject* watched, QEvent* event)
{
    // On the scroll bar, browse keys are consumed so the bar does not step again; other keys pass
    // on.
    if (watched == &browser_ && event->type() == QEvent::KeyPress)
        return browse(static_cast<QKeyEvent*>(event)->key());
    if (watched != &chart_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        zoom(wheel->position(), wheel->angleDelta().y(), wheel->modifiers().testFlag(Qt::ControlModifier));
        // Consumed: QCustomPlot never sees the wheel.
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        pressed_ = mouse->button() == Qt::LeftButton;
        pressPos_ = mouse->position();
        hideHover();
        // Only a left press arms the click test; the press still goes on to the plot.
        break; // QCustomPlot starts its drag
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A click if press and release are at most ClickSlack pixels apart in Manhattan distance:
        // 2 right and 1 down is a click, 4 right is a drag.
        if (pressed_ && mouse->button() == Qt::LeftButton &&
            (mouse->position() - pressPos_).manhattanLength() <= ClickSlack) {
            if (const int row = rowAt(mouse->position()); row > 0) {
                // The first click of a double click already moves the record; beforeClick_ lets
                // the double click undo that.
                beforeClick_ = browser_.value();
                browser_.setValue(row);
            }
        }
        pressed_ = false;
        break;
    }
    case QEvent::MouseButtonDblClick:
        // The full view comes back, and the record from before the first click is restored if one
        // was kept.
        if (beforeClick_ > 0)
            browser_.setValue(beforeClick_);
        beforeClick_ = 0;
        chart_.showFullView();
        return true;
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // No hover while a button is held, as during a drag.
        if (mouse->buttons() == Qt::NoButton)
            hover(mouse->position());
        break;
    }
    case QEvent::Leave:
        hideHover();
        refreshOverlay();
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            chart_.showFullView();
            return true;
        }
        if (browse(key->key()))
            return true;
        break;
    }
    case QEvent::ContextMenu:
        menu_->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool ChartExplorer::browse(int key)
{
    const int step = browseStep(key);
    if (step == 0)
        return false;
    // long long, because a Home or End step added to the value would overflow int.
    const long long target = static_cast<long long>(browser_.value()) + step;
    browser_.setValue(static_cast<int>(std::clamp<long long>(target, browser_.minimum(), browser_.maximum())));
    return true;
}

void ChartExplorer::zoom(const QPointF& pos, int angle, bool valueAxis)
{
    // A horizontal wheel (angle 0) or an empty chart does nothing.
    if (angle == 0 || chart_.rowCount() == 0)
        return;
    QCPAxis* axis = valueAxis ? chart_.yAxis : chart_.xAxis;
    // 120 units per notch: one notch forward gives 0.8 (80% of the range), one back 1.25, two
    // forward 0.64.
    const double factor = std::pow(ZoomPerNotch, angle / 120.0);
    const double centre = axis->pixelToCoord(valueAxis ? pos.y() : pos.x());
    // The value axis has no minimum range.
    const double smallest = valueAxis                               ? 0
                            : chart_.chartAxis() == ChartAxis::Rows ? SmallestRowRange
                                                                    : SmallestTimeRange;
    QCPRange range = axis->range();
    // On the row axis a range of 2.4 × 0.8 = 1.92 is below 2, so it is scaled by 2 / 2.4 to
    // exactly 2. At 2 or less the wheel does nothing more.
    if (range.size() * factor < smallest) {
        if (range.size() <= smallest)
            return;
        axis->scaleRange(smallest / range.size(), centre);
    } else {
        axis->scaleRange(factor, centre);
    }
    hideHover();
    // A queued replot merges a burst of wheel events into one redraw.
    chart_.replot(QCustomPlot::rpQueuedReplot);
}

int ChartExplorer::rowAt(const QPointF& pos) const
{
    if (!chart_.axisRect()->rect().contains(pos.toPoint()))
        return 0;
    const int row = chart_.rowNearest(chart_.xAxis->pixelToCoord(pos.x()));
    // On the rows axis the nearest row always counts. On the time axis it must be within
    // PickDistance pixels, since records can lie far apart.
    if (row == 0 || chart_.chartAxis() == ChartAxis::Rows)
        return row;
    const double distance = std::abs(chart_.xAxis->coordToPixel(chart_.keyOfRow(row)) - pos.x());
    return distance <= PickDistance ? row : 0;
}

void ChartExplorer::hover(const QPointF& pos)
{
    const int row = rowAt(pos);
    if (row == 0) {
        if (hoveredRow_ != 0) {
            hideHover();
            refreshOverlay();
        }
        return;
    }
    const ChartTable& table = chart_.table();
    QStringList lines;
    lines << QString("#%1  %2").arg(row).arg(table.records ? table.records->receiveTime(row) : QString());
    // Series shown: the smaller of the table's column count and the tracer count; spare tracers
    // are hidden.
    const int series = std::min<int>(static_cast<int>(table.columns.size()), static_cast<int>(tracers_.size()));
    const double key = chart_.keyOfRow(row);
    for (int s = 0; s < static_cast<int>(tracers_.size()); ++s) {
        QCPItemTracer* tracer = tracers_.at(static_cast<std::size_t>(s));
        tracer->setVisible(s < series);
        if (s >= series)
            continue;
        const double value = chart_.valueOf(s, row);
        tracer->position->setCoords(key, value);
        tracer->setBrush(chart_.seriesColour(s + 1));
        QString text = table.records ? table.records->valueText(s, value) : QString::number(value);
        const QString unit = table.units.value(s);
        if (!unit.isEmpty())
            text += " " + unit;
        // Legend names prefix the values only when there are several series.
        lines << (series > 1 ? table.legends.value(s) + "  " + text : text);
    }
    label_->setText(lines.join('\n'));

    // Beside the pointer, inside the plot: to its left near the right edge.
    const QRect area = chart_.axisRect()->rect();
    const QFontMetrics metrics(label_->font());
    // The text size plus the label's padding (4 + 4 and 2 + 2) and two pixels.
    const QSize size = metrics.boundingRect(QRect(), 0, label_->text()).size() + QSize(10, 6);
    // The label flips to the pointer's left when it would cross the plot's right edge.
    const bool toLeft = pos.x() + LabelOffset + size.width() > area.right();
    const double x = toLeft ? pos.x() - LabelOffset : pos.x() + LabelOffset;
    // Centred on the pointer and kept inside the plot; the max keeps the upper bound at least the
    // lower when the label is taller than the plot, as std::clamp needs.
    const double y = std::clamp(pos.y() - size.height() / 2.0, static_cast<double>(area.top() + 2),
                                std::max<double>(area.top() + 2, area.bottom() - size.height() - 2));
    label_->setPositionAlignment((toLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    label_->position->setCoords(x, y);
    label_->setVisible(true);
    // Kept so that moves over empty places redraw the overlay only once after leaving a row.
    hoveredRow_ = row;
    refreshOverlay();
}

void ChartExplorer::hideHover()
{
    hoveredRow_ = 0;
    label_->setVisible(false);
    for (QCPItemTracer* tracer : tracers_)
        tracer->setVisible(false);
}

QString ChartExplorer::hoverText() const
{
    return label_->visible() ? label_->text() : QString();
}

void ChartExplorer::markRecord()
{
    // A non-finite key, as for a record with no place on the axis, hides the line.
    const double key = chart_.keyOfRow(browser_.value());
    marker_->setVisible(std::isfinite(key));
    if (std::isfinite(key)) {
        marker_->point1->setCoords(key, 0);
        marker_->point2->setCoords(key, 1);
    }
}

double ChartExplorer::markedKey() const
{
    // NaN while the line is hidden.
    return marker_->visible() ? marker_->point1->coords().x() : NAN;
}

void ChartExplorer::refreshOverlay()
{
    chart_.layer(OverlayLayer)->replot();
}

bool ChartExplorer::saveChart(const QString& path)
{
    // The hover label is hidden so it is not drawn into the picture.
    hideHover();
    // Only a .pdf suffix, in any case, gives PDF; every other name gets PNG bytes.
    const bool pdf = QFileInfo(path).suffix().compare("pdf", Qt::CaseInsensitive) == 0;
    const std::string file = QFile::encodeName(path).toStdString();
    try {
        const QByteArray bytes = pdf ? TitledChartPdf(chart_, pictureTitle()) : pngBytes();
        // An empty result, as from a failed PNG encode, becomes a write error.
        if (bytes.isEmpty())
            throw FileError(FileError::Kind::Write, file, "the chart could not be drawn");
        const std::string_view content(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        // The status names the path that WriteFileAtomically returns.
        const std::string written =
            WriteFileAtomically(file, content, inputPath_ ? inputPath_() : std::string{}, OutputMarkOf(content));
        emit statusText(QFile::decodeName(QByteArray::fromStdString(written)) + " has been written");
        return true;
    } catch (const FileError& error) {
        emit statusText(QFile::decodeName(error.what()));
        return false;
    }
}

QByteArray ChartExplorer::pngBytes()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!TitledChartImage(chart_, pictureTitle()).save(&buffer, "PNG"))
        return {};
    return bytes;
}

QString ChartExplorer::pictureTitle() const
{
    const std::string input = inputPath_ ? inputPath_() : std::string();
    const std::string satellite = satellite_ ? satellite_() : std::string();
    // Missing callbacks give an empty satellite and input in the title.
    return ChartTitle(QString::fromLatin1(satellite), chart_.table().legends,
                      QFile::decodeName(QByteArray::fromStdString(input)));
}

QString ChartExplorer::proposedFileName() const
{
    const std::string input = inputPath_ ? inputPath_() : std::string();
    const QString caption = chart_.table().legends.value(0);
    // The proposed name always ends in ".png", even when the user then picks the PDF filter.
    return QString::fromLatin1(ChartFileStem(input, caption.toLatin1().toStdString(), chart_.seriesCount() > 1)) +
           ".png";
}

void ChartExplorer::askAndSave()
{
    QString filter;
    // Before the first save: the folder of the input the chart shows.
    QString folder = saveFolder_;
    // Order: the folder of the last save, else the input's folder, else an empty folder, which
    // QDir takes as the current one.
    if (const std::string input = inputPath_ ? inputPath_() : std::string(); folder.isEmpty() && !input.empty())
        folder = QFileInfo(QFile::decodeName(QByteArray::fromStdString(input))).absolutePath();
    QString path = QFileDialog::getSaveFileName(&chart_, "Save Chart", QDir(folder).filePath(proposedFileName()),
                                                "PNG picture (*.png);;PDF document (*.pdf)", &filter);
    if (path.isEmpty())
        return;
    // A name without a suffix gets one from the chosen filter.
    if (QFileInfo(path).suffix().isEmpty())
        path += filter.startsWith("PDF") ? ".pdf" : ".png";
    // Remembered before saving, so a failed save still sets the next dialog's folder.
    saveFolder_ = QFileInfo(path).absolutePath();
    saveChart(path);
}

void ChartExplorer::copyChart()
{
    hideHover();
    // The hover label is hidden first, as for saving.
    QGuiApplication::clipboard()->setImage(TitledChartImage(chart_, pictureTitle()));
    emit statusText("chart copied");
}

} // namespace mardo
