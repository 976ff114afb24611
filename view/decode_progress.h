#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace mardo {

// Over the status line while a file is decoded: "Decoding NAME: 42 %", a
// progress bar and a Cancel button. Hidden at rest.
class DecodeProgress : public QWidget {
    Q_OBJECT
public:
    explicit DecodeProgress(QWidget* parent = nullptr);

    // percent below 0: the decode is over, the widget goes.
    void setProgress(const QString& text, int percent);

    QLabel* text() const { return text_; }
    QProgressBar* bar() const { return bar_; }
    QPushButton* cancelButton() const { return cancel_; }

signals:
    void cancelClicked();

private:
    QLabel* text_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace mardo
