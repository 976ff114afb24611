#include "bottom_line.h"

#include "status_line.h"
#include "twips.h"
#include "ui_fonts.h"
#include "window_colours.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

namespace mardo {

namespace {

constexpr int LineTop = 9120;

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

    text4_ = makeReadOnlyLine<StatusLine>(this, "Text4", 720, 6855, CaptionGrey);

    // The counter's text takes the colour of menu texts.
    text2_ = makeReadOnlyLine(this, "Text2", 7800, 975, palette().color(QPalette::WindowText));
    text2_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    hscroll1_ = new QScrollBar(Qt::Horizontal, this);
    hscroll1_->setObjectName("HScroll1");
    hscroll1_->setGeometry(Px(8880), 0, Px(1335), Px(375));
    hscroll1_->setRange(1, 1);
    hscroll1_->setValue(1);
}

} // namespace mardo
