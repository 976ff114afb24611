#pragma once

#include "core/channel_catalogue.h"

#include "caption_frame.h"

#include <QPoint>
#include <QStringList>

#include <array>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace mardo {

// The longest texts a channel's value box can be given: its lowest and
// highest value as the grid writes them.
QStringList WidestValueTexts(int channel);

// The frame "Beacon" with one line per channel: the selector Option1(i), the
// read-only value box Text1(i) and the unit label Label2(i).
class ChannelGrid : public CaptionFrame {
    Q_OBJECT
public:
    explicit ChannelGrid(QWidget* parent = nullptr);

    QRadioButton* selector(int channel) const { return selectors_.at(static_cast<std::size_t>(channel)); }
    QLineEdit* valueBox(int channel) const { return valueBoxes_.at(static_cast<std::size_t>(channel)); }
    QLabel* unitLabel(int channel) const { return unitLabels_.at(static_cast<std::size_t>(channel)); }

    // The 33 selectors as one exclusive group; button ids are channel indices.
    QButtonGroup* selectors() const { return group_; }

    // Catalogue captions into the selectors, units into the unit labels of the
    // channels that have one (the others keep their empty caption).
    void writeCatalogue();

    // Top-left of a channel's line inside the frame, in pixels.
    static QPoint cellOrigin(int channel);

private:
    std::array<QRadioButton*, ChannelCount> selectors_{};
    std::array<QLineEdit*, ChannelCount> valueBoxes_{};
    std::array<QLabel*, ChannelCount> unitLabels_{};
    QButtonGroup* group_ = nullptr;
};

} // namespace mardo
