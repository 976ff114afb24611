#pragma once

#include "status_line.h"

#include <QWidget>

class QLineEdit;
class QPushButton;
class QScrollBar;

namespace mardo {

// The line at the foot of the window: the snapshot button Command1 "S", the
// status line Text4, the record counter Text2 and the browsing scroll bar
// HScroll1.
class BottomLine : public QWidget {
    Q_OBJECT
public:
    explicit BottomLine(QWidget* parent = nullptr);

    QPushButton* snapshotButton() const { return command1_; }
    StatusLine* statusLine() const { return text4_; }
    QLineEdit* counter() const { return text2_; }
    QScrollBar* browser() const { return hscroll1_; }

private:
    // A long count ("#1305295 / 1305295") shows whole: first in a smaller
    // face, then in a box that grows leftwards over the status line's end.
    // A count that fits keeps the counter's place and font.
    void fitCounter();

    QPushButton* command1_ = nullptr;
    StatusLine* text4_ = nullptr;
    QLineEdit* text2_ = nullptr;
    QScrollBar* hscroll1_ = nullptr;
};

} // namespace mardo
