#pragma once

#include "core/channel_limits.h"

#include <QDialog>

#include <array>
#include <optional>

class QLabel;
class QLineEdit;
class QRadioButton;

namespace mardo {

// "Set Limits…": the four bounds of one channel (red low, yellow low, yellow
// high, red high; empty for no limit, "." as decimal separator) for the
// satellite shown or for all satellites. OK is taken only for bounds that a
// limits file would take; else the reason stays on show.
class LimitsDialog : public QDialog {
    Q_OBJECT
public:
    LimitsDialog(int channel, const ChannelBounds& bounds, const QString& satellite, bool satelliteHasOwn,
                 QWidget* parent = nullptr);

    // The bounds entered, once accepted.
    const ChannelBounds& bounds() const { return bounds_; }
    bool forAllSatellites() const;

    QLineEdit* boundBox(int part) const { return boxes_.at(static_cast<std::size_t>(part)); }
    QRadioButton* satelliteChoice() const { return forSatellite_; }
    QRadioButton* allChoice() const { return forAll_; }
    QLabel* problemLabel() const { return problem_; }

    void accept() override;

private:
    int channel_;
    ChannelBounds bounds_;
    std::array<QLineEdit*, 4> boxes_{};
    QRadioButton* forSatellite_ = nullptr;
    QRadioButton* forAll_ = nullptr;
    QLabel* problem_ = nullptr;
};

} // namespace mardo
