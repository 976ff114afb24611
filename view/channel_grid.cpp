/*
 * Lays out the "Beacon" frame: for each channel a radio selector, a read-only value box and a unit
 * label, placed on a 12-row, 3-column grid looked up in ChannelAtPlace. The constructor builds all
 * the widgets and puts the selectors in one exclusive QButtonGroup, with the channel index as
 * button id. writeCatalogue fills in captions and units from ChannelCatalogue. Each value box gets
 * a font chosen so that its channel's lowest and highest values, written the way the grid writes
 * them, fit the box's text room.
 */
#include "channel_grid.h"

#include "decimal_separator.h"
#include "latin1_text.h"
#include "twips.h"
#include "ui_fonts.h"
#include "window_colours.h"

#include "core/beacon_decoder.h"
#include "core/number_text.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QString>

namespace mardo {

namespace {

// Channel index by row and column; the rows at 1200, 2640 and 2880 twips are
// not in index order, and the row at 2400 stays empty.
constexpr int NoChannel = -1;
// Rows 0 to 8 hold channels 0 to 26, and rows 10 and 11 hold 27 to 32, each once. Example: channel
// 12 is row 4, column 1, with top 240 + 4 × 240 = 1200 twips.
constexpr int GridRows = 12;
constexpr std::array<std::array<int, 3>, GridRows> ChannelAtPlace{{
    {0, 1, 2},
    {3, 4, 5},
    {6, 7, 8},
    {9, 10, 11},
    {13, 12, 14},
    {15, 16, 17},
    {18, 19, 20},
    {21, 22, 23},
    {24, 25, 26},
    {NoChannel, NoChannel, NoChannel},
    {29, 28, 27},
    {32, 31, 30},
}};
constexpr std::array<int, 3> ColumnLeft{120, 3480, 6840};
constexpr int FirstRowTop = 240;
// Row top = FirstRowTop + row × RowPitch. Channel 27 is row 10, column 2: left 6840, top 2640
// twips.
constexpr int RowPitch = 240;

QString numbered(const char* name, int channel)
{
    // Names such as "Option1_5": the base name, an underscore, the channel.
    return QString("%1_%2").arg(name).arg(channel);
}

QRadioButton* makeSelector(QWidget* parent, int channel, QPoint origin)
{
    auto* selector = new QRadioButton(parent);
    selector->setObjectName(numbered("Option1", channel));
    selector->setGeometry(origin.x(), origin.y(), Px(1815), Px(255));
    return selector;
}

QLineEdit* makeValueBox(QWidget* parent, int channel, QPoint origin)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(numbered("Text1", channel));
    // The value box starts 1920 twips right of the line's origin, and the unit label 2760.
    box->setGeometry(origin.x() + Px(1920), origin.y(), Px(735), Px(285));
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::ClickFocus);
    box->setTextMargins(0, 0, 0, 0);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, WindowBackground);
    box->setPalette(palette);
    return box;
}

QLabel* makeUnitLabel(QWidget* parent, int channel, QPoint origin)
{
    auto* label = new QLabel(parent);
    label->setObjectName(numbered("Label2", channel));
    label->setGeometry(origin.x() + Px(2760), origin.y(), Px(375), Px(255));
    return label;
}

} // namespace

QStringList WidestValueTexts(int channel)
{
    const ChannelValueRange range = ValueRangeOf(channel);
    const DisplayFormat format = ChannelCatalogue[static_cast<std::size_t>(channel)].format;
    QStringList texts;
    for (const double value : {range.lowest, range.highest})
        texts << Latin1Text(ChannelValueText(value, format, DecimalSeparator()));
    return texts;
}

// A linear search of ChannelAtPlace; an index found nowhere, such as 33, gives (0, 0).
QPoint ChannelGrid::cellOrigin(int channel)
{
    for (int row = 0; row < GridRows; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (ChannelAtPlace[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] == channel)
                return {Px(ColumnLeft[static_cast<std::size_t>(column)]), Px(FirstRowTop + row * RowPitch)};
        }
    }
    return {};
}

ChannelGrid::ChannelGrid(QWidget* parent) : CaptionFrame("Beacon", parent)
{
    setObjectName("Frame2");
    setGeometry(TwipsRect(120, 120, 10095, 3375));
    // Children inherit the frame's font unless given their own, so each line below sets one and
    // does not take the bold caption face.
    setFont(WindowFont(Px8_25pt, true)); // the caption's; each line sets its own
    setCaptionColour(CaptionGrey);

    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    for (int channel = 0; channel < ChannelCount; ++channel) {
        const QPoint origin = cellOrigin(channel);
        auto* selector = makeSelector(this, channel, origin);
        auto* box = makeValueBox(this, channel, origin);
        auto* unit = makeUnitLabel(this, channel, origin);
        for (QWidget* line : {static_cast<QWidget*>(selector), static_cast<QWidget*>(unit)})
            line->setFont(WindowFont());
        // LineEditTextRoom reads the box as it is now, so the geometry must be set before the font
        // is chosen.
        box->setFont(ValueFont(LineEditTextRoom(*box), WidestValueTexts(channel)));
        // The button id is the channel, so the group reports channel indices.
        group_->addButton(selector, channel);
        selectors_[static_cast<std::size_t>(channel)] = selector;
        valueBoxes_[static_cast<std::size_t>(channel)] = box;
        unitLabels_[static_cast<std::size_t>(channel)] = unit;
    }
}

void ChannelGrid::writeCatalogue()
{
    for (int channel = 0; channel < ChannelCount; ++channel) {
        const ChannelInfo& info = ChannelCatalogue[static_cast<std::size_t>(channel)];
        selector(channel)->setText(Latin1Text(info.caption));
        // A channel with no unit keeps the label's current text, which is empty from construction.
        if (!info.unit.empty())
            unitLabel(channel)->setText(Latin1Text(info.unit));
    }
}

} // namespace mardo
