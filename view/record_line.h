#pragma once

#include <QWidget>

class QComboBox;
class QLabel;

namespace mardo {

// The line below the channel grid: the record's path text (Label1), on-board
// time (Label4), the caption "RX Time:" (Label5), the receive time (Label6)
// and the satellite list Combo1.
class RecordLine : public QWidget {
    Q_OBJECT
public:
    explicit RecordLine(QWidget* parent = nullptr);

    QLabel* pathLabel() const { return label1_; }
    QLabel* obcTimeLabel() const { return label4_; }
    QLabel* rxCaptionLabel() const { return label5_; }
    QLabel* rxTimeLabel() const { return label6_; }
    QComboBox* satelliteList() const { return combo1_; }

    // The line's top inside the client area, in pixels.
    static int top();

signals:
    // The user typed into the satellite list or chose an entry of it.
    void satelliteChanged();

private:
    QLabel* label1_ = nullptr;
    QLabel* label4_ = nullptr;
    QLabel* label5_ = nullptr;
    QLabel* label6_ = nullptr;
    QComboBox* combo1_ = nullptr;
};

} // namespace mardo
