/*
 * Builds the fixed line under the channel grid: four labels and an editable satellite combo box,
 * placed by Px from twip positions on a line whose top is LineTop. Only the "RX Time:" caption
 * gets its text here; the others are filled in later through the accessors. The only signal is
 * satelliteChanged, emitted for user edits and user choices alone.
 */
#include "record_line.h"

#include "twips.h"
#include "ui_fonts.h"
#include "window_colours.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace mardo {

namespace {

// The line's top, in twips; top() converts it to pixels with Px.
constexpr int LineTop = 3600;

QLabel* makeLabel(QWidget* parent, const char* name, int left, int width, bool bold)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Every label sits at y 0 of the line and is 255 twips high; only the left edge and width
    // vary.
    label->setGeometry(Px(left), 0, Px(width), Px(255));
    label->setFont(WindowFont(Px8_25pt, bold));
    return label;
}

} // namespace

int RecordLine::top()
{
    return Px(LineTop);
}

RecordLine::RecordLine(QWidget* parent) : QWidget(parent)
{
    setObjectName("RecordLine");
    setGeometry(0, top(), Px(10305), Px(315));

    // The path label is bold and drawn in PathTextBlue through the palette's WindowText role.
    label1_ = makeLabel(this, "Label1", 120, 2055, true);
    QPalette pathPalette = label1_->palette();
    pathPalette.setColor(QPalette::WindowText, PathTextBlue);
    label1_->setPalette(pathPalette);

    label4_ = makeLabel(this, "Label4", 2280, 3015, false);
    label5_ = makeLabel(this, "Label5", 5520, 855, false);
    label5_->setText("RX Time:");
    label6_ = makeLabel(this, "Label6", 6480, 1935, true);

    combo1_ = new QComboBox(this);
    combo1_->setObjectName("Combo1");
    combo1_->setEditable(true);
    // With NoInsert, pressing Return in the edit field does not add the typed text as a new entry.
    combo1_->setInsertPolicy(QComboBox::NoInsert);
    combo1_->setCompleter(nullptr); // the text is what was typed, nothing completed
    combo1_->setGeometry(Px(8640), 0, Px(1575), Px(315));
    combo1_->setFont(WindowFont());

    // Typing changes the satellite as much as choosing an entry does;
    // programmatic changes (start-up) are no user change.
    connect(combo1_->lineEdit(), &QLineEdit::textEdited, this, [this] { emit satelliteChanged(); });
    // activated is emitted only for a user's choice, and textEdited only for typing. Neither is
    // emitted for setText or setCurrentIndex calls.
    connect(combo1_, &QComboBox::activated, this, [this] { emit satelliteChanged(); });
}

} // namespace mardo
