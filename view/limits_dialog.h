#pragma once

#include "core/channel_limits.h"

#include <QDialog>
#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace mardo {

// The caption of a bound's box, with the channel's unit: "Red low (mV):".
QString BoundCaption(int part, std::string_view unit);

// The four bounds as typed (red low, yellow low, yellow high, red high;
// empty for no limit, "." as decimal separator) read as a limits file reads
// them. What is wrong is said of the field: "Red low: "abc" is not a
// number"; nothing when they are good, and then bounds holds them.
QString BoundsProblem(const std::array<QString, 4>& texts, ChannelBounds& bounds);

// A channel the dialog can edit, with its bounds for the satellite shown.
struct LimitsChoice {
    int channel = 0;
    ChannelBounds bounds;
    bool satelliteHasOwn = false; // the satellite has a line of its own for it
};

// "Set Limits…": the four bounds of one channel for the satellite shown or
// for all satellites. A group chart offers its channels to choose from, the
// one clicked first; the title names the channel chosen. OK is taken only for
// bounds that a limits file would take; else the reason stays on show.
class LimitsDialog : public QDialog {
    Q_OBJECT
public:
    LimitsDialog(std::vector<LimitsChoice> choices, int chosen, const QString& satellite, QWidget* parent = nullptr);

    // The channel chosen, and its bounds entered once accepted.
    int channel() const;
    const ChannelBounds& bounds() const { return bounds_; }
    bool forAllSatellites() const;

    QLineEdit* boundBox(int part) const { return boxes_.at(static_cast<std::size_t>(part)); }
    QLabel* boundCaption(int part) const { return captions_.at(static_cast<std::size_t>(part)); }
    // Shown only with more than one channel to choose from.
    QComboBox* channelChoice() const { return channelChoice_; }
    QRadioButton* satelliteChoice() const { return forSatellite_; }
    QRadioButton* allChoice() const { return forAll_; }
    QLabel* problemLabel() const { return problem_; }

    void accept() override;

private:
    void choose(int index);

    std::vector<LimitsChoice> choices_;
    int chosen_ = 0;
    ChannelBounds bounds_;
    QComboBox* channelChoice_ = nullptr;
    std::array<QLineEdit*, 4> boxes_{};
    std::array<QLabel*, 4> captions_{};
    QRadioButton* forSatellite_ = nullptr;
    QRadioButton* forAll_ = nullptr;
    QLabel* problem_ = nullptr;
};

} // namespace mardo
