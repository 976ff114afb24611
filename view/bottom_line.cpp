/*
 * Builds the strip at the foot of the window: a snapshot button, a grey status line, a
 * right-aligned record counter and a horizontal scroll bar, all placed from twip values passed
 * through Px. The counter and the status line share one row. Each time the counter's text changes,
 * fitCounter puts both back in their default boxes. It then shrinks the counter's font one pixel
 * at a time down to a floor. Only if the text still does not fit does it widen the counter
 * leftwards at the full font and shorten the status line to keep the gap between them.
 */
#include "bottom_line.h"

#include "status_line.h"
#include "twips.h"
#include "ui_fonts.h"
#include "window_colours.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

namespace mardo {

namespace {

// Twip positions of the row. The status line ends at 720 + 6855 = 7575, so the counter starts 225
// twips to its right; fitCounter keeps that gap when it widens the counter.
constexpr int LineTop = 9120;
constexpr int StatusLeft = 720;
constexpr int StatusWidth = 6855;
constexpr int CounterLeft = 7800;
constexpr int CounterWidth = 975;
// Below this size the digits stop being readable; the box grows instead.
constexpr int SmallestCounterPixelSize = 9;

// Line defaults to QLineEdit, and the status line passes StatusLine, so any Line must take these
// QLineEdit calls; with click focus the text can be selected, but Tab skips the line.
template <class Line = QLineEdit>
Line* makeReadOnlyLine(QWidget* parent, const char* name, int left, int width, const QColor& text)
{
    auto* line = new Line(parent);
    line->setObjectName(name);
    line->setGeometry(Px(left), 0, Px(width), Px(285));
    line->setReadOnly(true);
    line->setFrame(false);
    line->setFocusPolicy(Qt::ClickFocus);
    line->setFont(WindowFont());
    QPalette palette = line->palette();
    palette.setColor(QPalette::Base, WindowBackground);
    palette.setColor(QPalette::Text, text);
    line->setPalette(palette);
    return line;
}

} // namespace

BottomLine::BottomLine(QWidget* parent) : QWidget(parent)
{
    setObjectName("BottomLine");
    setGeometry(0, Px(LineTop), Px(10305), Px(375));

    command1_ = new QPushButton("S", this);
    command1_->setObjectName("Command1");
    command1_->setGeometry(Px(120), 0, Px(495), Px(315));
    command1_->setFont(WindowFont());

    text4_ = makeReadOnlyLine<StatusLine>(this, "Text4", StatusLeft, StatusWidth, CaptionGrey);

    // The counter's text takes the colour of menu texts.
    text2_ = makeReadOnlyLine(this, "Text2", CounterLeft, CounterWidth, palette().color(QPalette::WindowText));
    text2_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Fitting runs on every text change, including text set from code.
    connect(text2_, &QLineEdit::textChanged, this, &BottomLine::fitCounter);

    hscroll1_ = new QScrollBar(Qt::Horizontal, this);
    hscroll1_->setObjectName("HScroll1");
    hscroll1_->setGeometry(Px(8880), 0, Px(1335), Px(375));
    // Range and value both 1: the scroll bar starts with a single position.
    hscroll1_->setRange(1, 1);
    hscroll1_->setValue(1);
}

void BottomLine::fitCounter()
{
    const QString text = text2_->text();
    const auto needs = [&](const QFont& font) {
        return QFontMetrics(font).horizontalAdvance(text) + 1; // a pixel for the cursor
    };
    // Both boxes go back to their defaults first, so a short count after a long one gets its place
    // back and widening never adds up over calls.
    text2_->setGeometry(Px(CounterLeft), 0, Px(CounterWidth), text2_->height());
    text4_->resize(Px(StatusWidth), text4_->height());
    QFont font = WindowFont();
    const int room = LineEditTextRoom(*text2_);
    while (needs(font) > room && font.pixelSize() > SmallestCounterPixelSize)
        font.setPixelSize(font.pixelSize() - 1);
    // Even the smallest face is too wide. Example: the text needs 80 px and the room is 60, so
    // grow = 20; the counter moves 20 px left and becomes 20 px wider, and the status line ends
    // gap pixels before it.
    if (needs(font) > room) {
        font = WindowFont();
        const int grow = needs(font) - room;
        const int gap = Px(CounterLeft) - Px(StatusLeft + StatusWidth);
        text2_->setGeometry(Px(CounterLeft) - grow, 0, Px(CounterWidth) + grow, text2_->height());
        text4_->resize(text2_->x() - gap - Px(StatusLeft), text4_->height());
    }
    text2_->setFont(font);
    text2_->setCursorPosition(0); // right-aligned: a text that fits shows whole
}

} // namespace mardo
